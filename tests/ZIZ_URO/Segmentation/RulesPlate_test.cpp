// Plate rules: which row lists make a plate, and how they are marked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RulesTestUtil.h"

using namespace rulestest;

namespace {

// A blank 200 x 80 plate: no search finds anything, so only the counts and
// the clean-up decide.
class PlateRule : public RulesTest {
 protected:
  PlateRule() : plate(200, 80) {
    seg.m_bPlateWhite = 0;
    plate.LoadInto(seg);
  }

  // n digits of 10 x 20 on rows `top`.., 4 pixels apart, from column 20.
  static void AddRow(CCharacterObjGroupArr& rows, int n, int top, const std::string& readings = "2345678923") {
    CCharacterObjArr row;
    FillRow(row, n, 20, top, 10, 20, 4, readings);
    rows.Add(row);
  }

  PlateImages plate;
};

TEST_F(PlateRule, OnlyOneOrTwoRowsCanBeAPlate) {
  for (int count : {0, 3}) {
    CCharacterObjGroupArr rows;
    for (int i = 0; i < count; ++i) AddRow(rows, 7, 5 + 24 * i);
    EXPECT_EQ(seg.ApplyPlateRule(rows), 0) << count << " rows";
    ASSERT_EQ(RowCount(rows), count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(rows[i].GetSize(), 7);
  }
}

TEST_F(PlateRule, OneRowWithoutUpperRowNeedsMoreThanThreeObjects) {
  struct Case {
    int n;
    int result;
  } cases[] = {{3, 0}, {4, 4}, {7, 6}};  // seven digits lose the digit in the syllable slot
  for (const Case& c : cases) {
    CCharacterObjGroupArr rows;
    AddRow(rows, c.n, 40);
    EXPECT_EQ(seg.ApplyPlateRule(rows), c.result) << c.n << " objects";
    ASSERT_EQ(RowCount(rows), 1);
    EXPECT_EQ(rows[0].m_nPlateRowMark, 0);
  }
}

TEST_F(PlateRule, RowOfRejectedReadingsIsAcceptedWithoutItsLastObject) {
  // The rules test the readings only at the ends: a rejected first object
  // may begin a plate, the last must be a digit. Nothing else asks for a
  // recognised character, so six rejected objects remain a plate.
  CCharacterObjGroupArr rows;
  AddRow(rows, 7, 40, "!!!!!!!");
  EXPECT_EQ(seg.ApplyPlateRule(rows), 6);
  ASSERT_EQ(RowCount(rows), 1);
  EXPECT_EQ(Texts(rows[0]), "! ! ! ! ! !");
  EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{20, 34, 48, 62, 76, 90}));
}

TEST_F(PlateRule, MinimumCountOfOneRowHasNoInfluence) {
  std::vector<int> results;
  for (int minimum : {0, 6, 100}) {
    seg.m_nmin_num_chars = minimum;
    CCharacterObjGroupArr rows;
    AddRow(rows, 4, 40);
    results.push_back(seg.ApplyPlateRule(rows));
  }
  EXPECT_EQ(results, (std::vector<int>{4, 4, 4}));
}

TEST_F(PlateRule, TwoRowPlateNeedsALowerRowOfTheAllowedCount) {
  struct Case {
    int lower;
    int maxLower;  // MaxCountCharRow2
    int result;
    int lowerAfter;
  } cases[] = {{3, 5, 0, 3}, {4, 5, 1, 4}, {6, 6, 1, 6}};
  for (const Case& c : cases) {
    seg.m_nMaxCountCharRow2 = c.maxLower;
    CCharacterObjGroupArr rows;
    AddRow(rows, 3, 10);
    AddRow(rows, c.lower, 40);
    EXPECT_EQ(seg.ApplyPlateRule(rows), c.result) << c.lower << " lower objects";
    ASSERT_EQ(RowCount(rows), 2);
    EXPECT_EQ(rows[1].GetSize(), c.lowerAfter);
    EXPECT_EQ(rows[0].m_nPlateRowMark, c.result ? 100 : 0);
    EXPECT_EQ(rows[1].m_nPlateRowMark, c.result ? 100 : 0);
  }
}

TEST_F(PlateRule, NegativeLowerRowCountsEmptyTheLowerRowWithoutStopping) {
  // The lower-row limits come from the configuration unchecked; a negative
  // one empties the lower row (maximum) or lets the end checks run on until
  // the row is empty (minimum). The noise removal stops at the empty row; the
  // empty row's count 0 then decides as any count does.
  struct Case {
    int minLower, maxLower;
    float lastError;  // error of the lower row's only object
    int result;
  } cases[] = {{4, -1, 1.0f, 0}, {-1, -1, 1.0f, 0}, {-1, 5, 7.0f, 1}, {-3, 5, 1.0f, 1}};
  for (const Case& c : cases) {
    seg.m_nMinCountCharRow2 = c.minLower;
    seg.m_nMaxCountCharRow2 = c.maxLower;
    CCharacterObjGroupArr rows;
    AddRow(rows, 3, 10);
    AddRow(rows, 1, 40, "A");
    rows[1][0].m_fError = c.lastError;
    EXPECT_EQ(seg.ApplyPlateRule(rows), c.result) << c.minLower << ".." << c.maxLower;
    ASSERT_EQ(RowCount(rows), 2);
    EXPECT_EQ(rows[1].GetSize(), 0) << c.minLower << ".." << c.maxLower;
  }
}

TEST_F(PlateRule, TwoRowSizesAreStoredAsWholeNumbers) {
  CCharacterObjGroupArr rows;
  AddRow(rows, 3, 10);
  AddRow(rows, 4, 40);
  rows[0][1].m_nRight = static_cast<short>(rows[0][1].m_nRight + 1);  // widths 10, 11, 10
  rows[0].m_fCharWidth = 10.5f;
  rows[1].m_fCharHeight = 20.5f;
  seg.ApplyPlateRule(rows);
  ASSERT_EQ(RowCount(rows), 2);
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(rows[r].m_fCharWidth, static_cast<float>(static_cast<int>(rows[r].m_fCharWidth)));
    EXPECT_EQ(rows[r].m_fCharHeight, static_cast<float>(static_cast<int>(rows[r].m_fCharHeight)));
  }
  EXPECT_EQ(rows[1].m_fCharHeight, 20.0f);
}

TEST_F(PlateRule, LoneLowerRowWithItsUpperRowIsMarkedAsTwoRows) {
  // Four digits on rows 40..59 at lefts 40..82; above them two narrow digits
  // and a wider character right of them.
  PlateImages img(140, 70);
  img.Ink(50, 24, 56, 35);
  img.Ink(62, 24, 68, 35);
  img.InkBox(73, 24, 81, 35, 2);
  img.LoadInto(seg);
  ReadByWidth(9, "ga", "5");
  CCharacterObjGroupArr rows;
  CCharacterObjArr row;
  FillRow(row, 4, 40, 40, 10, 20, 4, "2345");
  rows.Add(row);

  EXPECT_EQ(seg.ApplyPlateRule(rows), 1);
  ASSERT_EQ(RowCount(rows), 2);
  EXPECT_EQ(rows[0].GetSize(), 3);
  EXPECT_EQ(rows[1].GetSize(), 4);
  EXPECT_EQ(rows[0].m_nPlateRowMark, 100);
  EXPECT_EQ(rows[1].m_nPlateRowMark, 100);
}

TEST_F(PlateRule, LowerRowLosesAnEndObjectWhoseErrorExceedsSix) {
  // Five lower digits, the last one 12 rows too tall; its ink count moves
  // its row error just above or just below the limit 6.0 (the scoring that
  // the rules run first is run on a copy to show where it lies).
  struct Case {
    int pixels;
    float errorFrom, errorTo;  // exclusive, inclusive
    std::vector<int> lowerAfter;
  } cases[] = {
      {40, 6.0f, 6.1f, {20, 34, 48, 62}},
      // Kept: five objects go on to the two-row rules, which drop a digit in the syllable's place.
      {80, 5.9f, 6.0f, {34, 48, 62, 76}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixels);
    CCharacterObjGroupArr rows;
    AddRow(rows, 3, 10);
    AddRow(rows, 5, 40);
    rows[1][4].m_nBottom = static_cast<short>(rows[1][4].m_nBottom + 12);
    rows[1][4].m_nPixelCount = c.pixels;
    CCharacterObjGroupArr scored;
    scored.Add(rows[0]);
    scored.Add(rows[1]);
    seg.GetErrorObjectIngroup_InApply(scored, 1, 1, 0);
    ASSERT_GT(scored[1][4].m_fError, c.errorFrom);
    ASSERT_LE(scored[1][4].m_fError, c.errorTo);
    ASSERT_LT(scored[1][0].m_fError, 2.0f);

    EXPECT_EQ(seg.ApplyPlateRule(rows), 1);
    ASSERT_EQ(RowCount(rows), 2);
    EXPECT_EQ(Lefts(rows[1]), c.lowerAfter);
  }
}

}  // namespace
