// Korean rules of a two-row plate: lower-row clean-up, the character at the
// left end of the upper row and the rebuilding of the upper row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RulesTestUtil.h"

using namespace rulestest;

namespace {

// A 160 x 80 dark-ground-free plate: upper row on rows 15..30, lower row of
// four 10 x 20 digits on rows 40..59 at lefts 20, 34, 48, 62.
class TwoRowKorea : public RulesTest {
 protected:
  TwoRowKorea() : plate(160, 80) { seg.m_bPlateWhite = 0; }

  static void LowerRow(CCharacterObjArr& row, int n) {
    row.Empty();
    for (int i = 0; i < n; ++i) {
      const int l = 20 + 14 * i;
      Add(row, Obj(l, 40, l + 9, 59, std::string(1, static_cast<char>('2' + i)).c_str()));
    }
    row.m_fCharWidth = 10.0f;
    row.m_fCharHeight = 20.0f;
  }
  // Upper-row objects 10 x 16 on rows 15..30 at the given lefts.
  static void UpperRow(CCharacterObjArr& row, const std::vector<int>& lefts) {
    row.Empty();
    for (int l : lefts) Add(row, Obj(l, 15, l + 9, 30, "1"));
    row.m_fCharWidth = 10.0f;
    row.m_fCharHeight = 16.0f;
    row.m_nPlateRowMark = 7;
  }
  static void MakeRows(CCharacterObjGroupArr& rows, const std::vector<int>& upperLefts, int lowerCount) {
    CCharacterObjArr upper, lower;
    UpperRow(upper, upperLefts);
    LowerRow(lower, lowerCount);
    rows.Add(upper);
    rows.Add(lower);
  }
  static void ReadAll(const char* text) {
    const std::string t = text;
    recog_double::SetReader([t](const recog_double::Call&) { return recog_double::Reading{t, 10}; });
  }

  PlateImages plate;
};

TEST_F(TwoRowKorea, LeftEndSearchNeedsExactlyTwoRows) {
  plate.LoadInto(seg);
  for (int count : {1, 3}) {
    CCharacterObjGroupArr rows;
    for (int i = 0; i < count; ++i) {
      CCharacterObjArr row;
      LowerRow(row, 4);
      rows.Add(row);
    }
    EXPECT_EQ(seg.GetGroupmissObjKorea(rows), 0);
    EXPECT_EQ(RowCount(rows), count);
    EXPECT_TRUE(recog_double::Calls().empty());
  }
  CCharacterObjGroupArr one;
  CCharacterObjArr row;
  LowerRow(row, 4);
  one.Add(row);
  EXPECT_EQ(seg.GetObjectKorea(one), 0);
}

TEST_F(TwoRowKorea, CharacterLeftOfTheUpperRowIsAdded) {
  // Window left of the upper row: columns 29..56, rows 11..25.
  plate.InkBox(40, 15, 51, 24, 2);
  plate.LoadInto(seg);
  ReadAll("ga");
  CCharacterObjGroupArr rows;
  MakeRows(rows, {60, 74}, 4);

  EXPECT_EQ(seg.GetGroupmissObjKorea(rows), 1);
  ASSERT_EQ(RowCount(rows), 2);
  EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{40, 60, 74}));
  EXPECT_EQ(rows[0][0].m_nType, 101);
  EXPECT_EQ(std::string(rows[0][0].m_best.m_szText), "ga");
  EXPECT_EQ(rows[0].m_nPlateRowMark, 100);
  EXPECT_EQ(rows[1].GetSize(), 4);
}

TEST_F(TwoRowKorea, LeftEndSearchRejectsADigit) {
  plate.InkBox(40, 15, 51, 24, 2);
  plate.LoadInto(seg);
  ReadAll("7");
  CCharacterObjGroupArr rows;
  MakeRows(rows, {60, 74}, 4);
  EXPECT_EQ(seg.GetGroupmissObjKorea(rows), 0);
  EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{60, 74}));
  EXPECT_EQ(rows[0].m_nPlateRowMark, 7);
}

TEST_F(TwoRowKorea, UpperRowIsRebuiltFromItsDigitsAndTheCharacterRightOfThem) {
  // Above four lower objects the digits stand over columns 27..71; the third
  // character right of them. An upper object outside that window goes.
  plate.Ink(28, 15, 37, 30);
  plate.Ink(42, 15, 51, 30);
  plate.InkBox(55, 15, 64, 30, 2);
  plate.LoadInto(seg);
  ReadAll("ga");
  CCharacterObjArr upper;
  UpperRow(upper, {28, 42, 90});

  EXPECT_EQ(seg.GetObjectAboveKorea(upper, 27, 71, 0, 10), 1);
  ASSERT_EQ(upper.GetSize(), 3);
  EXPECT_EQ(Lefts(upper), (std::vector<int>{28, 42, 55}));
  EXPECT_EQ(upper[2].m_nType, 101);
  EXPECT_EQ(upper.m_fCharWidth, 0.0f);
  EXPECT_EQ(upper.m_fCharHeight, 0.0f);
  EXPECT_EQ(upper.m_nPlateRowMark, 0);
}

TEST_F(TwoRowKorea, ThirdCharacterMustBeWideEnoughAndNoDigit) {
  struct Case {
    int width;
    const char* reading;
    bool rebuilt;
  } cases[] = {{10, "ga", true}, {10, "4", false}, {8, "ga", false}};  // minimum width 0.8 x 10
  for (const Case& c : cases) {
    PlateImages img(160, 80);
    img.Ink(28, 15, 37, 30);
    img.Ink(42, 15, 51, 30);
    img.InkBox(55, 15, 55 + c.width - 1, 30, 2);
    img.LoadInto(seg);
    ReadAll(c.reading);
    CCharacterObjArr upper;
    UpperRow(upper, {28, 42});
    EXPECT_EQ(seg.GetObjectAboveKorea(upper, 27, 71, 0, 10), c.rebuilt ? 1 : 0)
        << "width " << c.width << " '" << c.reading << "'";
  }
}

TEST_F(TwoRowKorea, PlateIsAcceptedWhenTheUpperRowCannotBeRebuilt) {
  plate.LoadInto(seg);
  CCharacterObjGroupArr rows;
  MakeRows(rows, {28, 42, 56}, 4);
  EXPECT_EQ(seg.GetObjectKorea(rows), 1);
  EXPECT_EQ(RowCount(rows), 2);
  EXPECT_EQ(rows[1].GetSize(), 4);
}

TEST_F(TwoRowKorea, LowerRowWithoutLayoutLeavesTheUpperRowAlone) {
  // Six lower objects give no window above the row.
  plate.LoadInto(seg);
  CCharacterObjGroupArr rows;
  MakeRows(rows, {28, 42, 56}, 6);
  EXPECT_EQ(seg.GetObjectKorea(rows), 1);
  EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{28, 42, 56}));
  EXPECT_EQ(rows[1].GetSize(), 6);
}

TEST_F(TwoRowKorea, FiveObjectLowerRowLosesAFirstObjectThatIsNoSyllable) {
  struct Case {
    const char* first;
    int width;
    int expected;
  } cases[] = {{"7", 10, 4}, {"!", 10, 4}, {"~", 10, 4}, {"ga", 10, 5}, {"ga", 7, 4}};  // narrow: below 0.75 x 10
  plate.LoadInto(seg);
  for (const Case& c : cases) {
    CCharacterObjGroupArr rows;
    MakeRows(rows, {28, 42, 56}, 5);
    CCharacterObj& o = rows[1][0];
    o.m_nCandidate = 0;
    o.AddOCRCandidate(c.first, 10);
    o.m_nRight = static_cast<short>(o.m_nLeft + c.width - 1);
    EXPECT_EQ(seg.GetObjectKorea(rows), 1);
    EXPECT_EQ(rows[1].GetSize(), c.expected) << "first '" << c.first << "' width " << c.width;
  }
}

TEST_F(TwoRowKorea, RebuiltUpperRowThroughTheTwoRowRule) {
  plate.Ink(28, 15, 37, 30);
  plate.Ink(42, 15, 51, 30);
  plate.InkBox(55, 15, 64, 30, 2);
  plate.LoadInto(seg);
  ReadAll("ga");
  CCharacterObjGroupArr rows;
  MakeRows(rows, {28, 42}, 4);
  EXPECT_EQ(seg.GetObjectKorea(rows), 1);
  EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{28, 42, 55}));
  EXPECT_EQ(rows[1].GetSize(), 4);
}

TEST_F(TwoRowKorea, FaintUpperRowIsRebuiltFromTheAreaBinarisedAgain) {
  // Digits and the third character above the lower row (thin outlines) are
  // too faint for the binary plate, and the upper row holds only an object far from
  // them: the rebuild from the upper row's objects fails, the second one
  // binarises the area above the lower row (columns 27..71, rows 21..40)
  // again and finds the two digits and the character right of them.
  plate.FaintBox(28, 24, 34, 35, 1);
  plate.FaintBox(42, 24, 48, 35, 1);
  plate.FaintBox(55, 24, 62, 35, 1);
  plate.LoadInto(seg);
  ReadByWidth(8, "ga", "5");
  {
    CCharacterObjArr upper;
    UpperRow(upper, {140});
    EXPECT_EQ(seg.GetObjectAboveKorea(upper, 27, 71, 0, 10), 0);
  }
  CCharacterObjGroupArr rows;
  CCharacterObjArr upper, lower;
  UpperRow(upper, {140});
  upper[0].m_nTop = 62;
  upper[0].m_nBottom = 75;
  LowerRow(lower, 4);
  rows.Add(upper);
  rows.Add(lower);

  EXPECT_EQ(seg.GetObjectKorea(rows), 1);
  ASSERT_EQ(RowCount(rows), 2);
  ASSERT_EQ(rows[0].GetSize(), 3);
  EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{28, 42, 55}));
  EXPECT_EQ(Texts(rows[0]), "5 5 ga");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[0][i].m_nType, 101) << i;
  EXPECT_EQ(rows[1].GetSize(), 4);
}

TEST_F(TwoRowKorea, UpperRowAboveFiveObjectsIsRebuiltWithTheCharacterLeftOfItsDigits) {
  // A lower row of five (a syllable, then four digits at lefts 34..76): the
  // upper row's digits stand over objects 2..4 and its third character left
  // of them, over columns 31..51. That character is made of three upright
  // strokes (the search first erases horizontal runs a lower character wide);
  // it must be wider than 1.8 upper characters: three strokes make 19
  // columns, two only 11.
  for (int strokes : {3, 2}) {
    SCOPED_TRACE(strokes);
    PlateImages img(160, 80);
    img.Ink(56, 15, 65, 30);
    img.Ink(69, 15, 78, 30);
    for (int k = 0; k < strokes; ++k) img.Ink(32 + 8 * k, 15, 34 + 8 * k, 30);
    img.LoadInto(seg);
    ReadByWidth(11, "ga", "5");
    CCharacterObjGroupArr rows;
    CCharacterObjArr upper, lower;
    UpperRow(upper, {56, 69});
    LowerRow(lower, 5);
    lower[0].m_nCandidate = 0;
    lower[0].AddOCRCandidate("ga", 10);
    rows.Add(upper);
    rows.Add(lower);

    EXPECT_EQ(seg.GetObjectKorea(rows), 1);
    ASSERT_EQ(RowCount(rows), 2);
    EXPECT_EQ(rows[1].GetSize(), 5);
    if (strokes == 3) {
      ASSERT_EQ(rows[0].GetSize(), 3);
      EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{32, 56, 69}));
      EXPECT_EQ(rows[0][0].m_nRight, 50);
      EXPECT_EQ(Texts(rows[0]), "ga 1 1");
      EXPECT_EQ(rows[0][0].m_nType, 101);
    } else {
      EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{56, 69}));
    }
  }
}

}  // namespace
