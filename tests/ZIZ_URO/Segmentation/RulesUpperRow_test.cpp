// Upper-row search above a lone row of 4 or 5 objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RulesTestUtil.h"

using namespace rulestest;

namespace {

// A 140 x 70 plate; the lone row holds 10 x 20 objects on rows 40..59 at
// lefts 40, 54, 68, 82 (and 96 for a fifth one).
class UpperRowSearch : public RulesTest {
 protected:
  UpperRowSearch() : plate(140, 70) { seg.m_bPlateWhite = 0; }

  static void LoneRow(CCharacterObjGroupArr& rows, int n, const std::string& readings = "2345678") {
    CCharacterObjArr row;
    for (int i = 0; i < n; ++i) {
      const int l = 40 + 14 * i;
      const char text[2] = {readings[static_cast<size_t>(i)], '\0'};
      Add(row, Obj(l, 40, l + 9, 59, text));
    }
    row.m_fCharWidth = 10.0f;
    row.m_fCharHeight = 20.0f;
    rows.Add(row);
  }

  // Upper row above four objects: two solid 7 x 12 digits over objects 0..2
  // and a hollow 9 x 12 character right of them.
  void DrawUpperRow() {
    plate.Ink(50, 24, 56, 35);
    plate.Ink(62, 24, 68, 35);
    plate.InkBox(73, 24, 81, 35, 2);
  }

  PlateImages plate;
};

TEST_F(UpperRowSearch, OtherRowSizesAreLeftToTheOneRowRules) {
  plate.LoadInto(seg);
  for (int n : {3, 6, 7}) {
    CCharacterObjGroupArr rows;
    LoneRow(rows, n, "A234567");
    EXPECT_EQ(seg.GetGroupmissKorea(rows), 0);
    EXPECT_EQ(seg.GetGroupmissKorea_re(rows), 0);
    ASSERT_EQ(RowCount(rows), 1);
    EXPECT_EQ(rows[0].GetSize(), n);
    EXPECT_EQ(rows[0].m_fCharWidth, 10.0f);
  }
  EXPECT_TRUE(recog_double::Calls().empty());
}

TEST_F(UpperRowSearch, FirstOfFiveMustBeAWideSyllable) {
  plate.LoadInto(seg);
  struct Case {
    const char* first;
    int width;
    int kept;  // objects in the caller's row after the first attempt
  } cases[] = {{"3", 10, 4}, {"!", 10, 4}, {"~", 10, 4}, {"ga", 10, 5}, {"ga", 7, 4}};
  for (const Case& c : cases) {
    CCharacterObjGroupArr rows;
    LoneRow(rows, 5);
    CCharacterObj& o = rows[0][0];
    o.m_nCandidate = 0;
    o.AddOCRCandidate(c.first, 10);
    o.m_nRight = static_cast<short>(o.m_nLeft + c.width - 1);
    EXPECT_EQ(seg.GetGroupmissKorea(rows), 0);
    ASSERT_EQ(RowCount(rows), 1);
    EXPECT_EQ(rows[0].GetSize(), c.kept) << "first '" << c.first << "' width " << c.width;
  }
}

TEST_F(UpperRowSearch, SecondAttemptKeepsTheFirstOfFive) {
  plate.LoadInto(seg);
  CCharacterObjGroupArr rows;
  LoneRow(rows, 5, "3234567");
  EXPECT_EQ(seg.GetGroupmissKorea_re(rows), 0);
  ASSERT_EQ(RowCount(rows), 1);
  EXPECT_EQ(rows[0].GetSize(), 5);
}

TEST_F(UpperRowSearch, UpperRowAboveFourDigitsMakesATwoRowPlate) {
  DrawUpperRow();
  plate.LoadInto(seg);
  ReadByWidth(9, "ga", "5");  // the hollow character is the widest image read
  CCharacterObjGroupArr rows;
  LoneRow(rows, 4);

  EXPECT_EQ(seg.GetGroupmissKorea(rows), 1);
  ASSERT_EQ(RowCount(rows), 2);
  EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{50, 62, 73}));
  EXPECT_EQ(Texts(rows[0]), "5 5 ga");
  EXPECT_EQ(rows[0][2].m_nType, 101);
  EXPECT_EQ(rows[0].m_nPlateRowMark, 100);
  EXPECT_EQ(Lefts(rows[1]), (std::vector<int>{40, 54, 68, 82}));
  EXPECT_EQ(Texts(rows[1]), "2 3 4 5");
}

TEST_F(UpperRowSearch, SyllableLeftOfFourDigitsJoinsTheLowerRow) {
  // The lower row's syllable left of the digits (window columns 5..36, rows
  // 36..58), then the upper row above the five-object row: its narrow digits
  // between object 2 and object 4 (columns 69..81) and its third character
  // left of them, above object 0. That character fills at least half of its
  // window (columns 35..69) and holds no horizontal stroke long enough to be
  // taken for a frame line.
  plate.InkBox(22, 40, 35, 57, 2);
  plate.Ink(70, 24, 73, 35);
  plate.Ink(78, 24, 81, 35);
  for (int x : {48, 56, 64}) plate.Ink(x, 24, x + 2, 35);
  plate.Ink(48, 24, 58, 25);
  plate.Ink(56, 34, 66, 35);
  plate.LoadInto(seg);
  ReadByWidth(11, "ga", "5");
  CCharacterObjGroupArr rows;
  LoneRow(rows, 4);

  EXPECT_EQ(seg.GetGroupmissKorea(rows), 1);
  ASSERT_EQ(RowCount(rows), 2);
  EXPECT_EQ(Lefts(rows[1]), (std::vector<int>{22, 40, 54, 68, 82}));
  EXPECT_EQ(rows[1][0].m_nType, 101);
  EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{48, 70, 78}));
  EXPECT_EQ(Texts(rows[0]), "ga 5 5");
}

TEST_F(UpperRowSearch, FailedUpperSearchKeepsTheSyllableFoundOnTheLeft) {
  plate.InkBox(22, 40, 35, 57, 2);
  plate.LoadInto(seg);
  ReadByWidth(11, "ga", "5");
  CCharacterObjGroupArr rows;
  LoneRow(rows, 4);

  EXPECT_EQ(seg.GetGroupmissKorea(rows), 0);
  ASSERT_EQ(RowCount(rows), 1);
  EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{22, 40, 54, 68, 82}));
}

TEST_F(UpperRowSearch, UpperCharacterReadAsADigitIsNoPlate) {
  DrawUpperRow();
  plate.LoadInto(seg);
  ReadByWidth(9, "8", "5");
  CCharacterObjGroupArr rows;
  LoneRow(rows, 4);
  EXPECT_EQ(seg.GetGroupmissKorea(rows), 0);
  ASSERT_EQ(RowCount(rows), 1);
  EXPECT_EQ(rows[0].GetSize(), 4);
}

TEST_F(UpperRowSearch, FaintUpperRowIsFoundOnlyByTheSecondAttempt) {
  // The upper row of DrawUpperRow as thin outlines too faint for the plate's binarisation:
  // the first attempt, which searches the binary plate, finds nothing; the
  // second binarises the area above the row afresh and reads it.
  plate.FaintBox(50, 24, 56, 35, 1);
  plate.FaintBox(62, 24, 68, 35, 1);
  plate.FaintBox(72, 24, 79, 35, 1);
  plate.LoadInto(seg);
  ReadByWidth(8, "ga", "5");
  CCharacterObjGroupArr rows;
  LoneRow(rows, 4);

  EXPECT_EQ(seg.GetGroupmissKorea(rows), 0);
  ASSERT_EQ(RowCount(rows), 1);
  EXPECT_EQ(rows[0].GetSize(), 4);

  EXPECT_EQ(seg.GetGroupmissKorea_re(rows), 1);
  ASSERT_EQ(RowCount(rows), 2);
  ASSERT_EQ(rows[0].GetSize(), 3);
  EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{50, 62, 72}));
  EXPECT_EQ(Texts(rows[0]), "5 5 ga");
  EXPECT_EQ(rows[0][2].m_nType, 101);
  EXPECT_EQ(rows[0].m_nPlateRowMark, 100);
  EXPECT_EQ(Lefts(rows[1]), (std::vector<int>{40, 54, 68, 82}));
}

TEST_F(UpperRowSearch, TheTwoAttemptsTestTheirCandidatesDifferently) {
  // An upper row of thin outlines above four digits (digits 7 wide, the
  // third character 8 wide) that both attempts read; then the ways in which
  // only one of them does.
  enum Variant { kBoth, kGluedBar, kCapitals, kNarrow };
  const struct {
    Variant v;
    const char* what;
    int first, second;
  } cases[] = {
      {kBoth, "thin outlines", 1, 1},
      {kGluedBar, "a stroke glued to the first digit's left side: only the first attempt asks for free sides", 0, 1},
      {kCapitals, "digits read as a capital letter: only the first attempt keeps them", 1, 0},
      {kNarrow, "digits narrower than half their height: only the second attempt drops them", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int attempt : {1, 2}) {
      PlateImages img(140, 70);
      const int digitRight = c.v == kNarrow ? 4 : 6;
      img.InkBox(50, 24, 50 + digitRight, 35, 1);
      img.InkBox(62, 24, 62 + digitRight, 35, 1);
      img.InkBox(72, 24, 79, 35, 1);
      if (c.v == kGluedBar) img.Ink(40, 30, 49, 30);
      img.LoadInto(seg);
      // The third character (8 columns) reads as a syllable, anything else as a digit (or a capital).
      const std::string digit = c.v == kCapitals ? "B" : "5";
      recog_double::SetReader([digit](const recog_double::Call& call) {
        return recog_double::Reading{call.width == 8 ? "ga" : digit, 10};
      });
      CCharacterObjGroupArr rows;
      LoneRow(rows, 4);
      const int result = attempt == 1 ? seg.GetGroupmissKorea(rows) : seg.GetGroupmissKorea_re(rows);
      EXPECT_EQ(result, attempt == 1 ? c.first : c.second) << "attempt " << attempt;
      ASSERT_EQ(RowCount(rows), result ? 2 : 1) << "attempt " << attempt;
      if (result) {
        EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{50, 62, 72})) << "attempt " << attempt;
      }
    }
  }
}

TEST_F(UpperRowSearch, SyllableWithATailBelowTheRowIsFoundOnlyByTheSecondAttempt) {
  // The syllable left of the four digits has a stroke reaching below the
  // row: the first attempt's gatherer drops pieces that run on beyond the
  // window, the second's does not. No upper row is found, but the second
  // attempt leaves the syllable in the row.
  for (int attempt : {1, 2}) {
    PlateImages img(140, 70);
    img.InkBox(22, 40, 35, 57, 2);
    img.Ink(28, 58, 29, 64);
    img.LoadInto(seg);
    ReadByWidth(11, "ga", "5");
    CCharacterObjGroupArr rows;
    LoneRow(rows, 4);
    const int result = attempt == 1 ? seg.GetGroupmissKorea(rows) : seg.GetGroupmissKorea_re(rows);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(RowCount(rows), 1);
    EXPECT_EQ(rows[0].GetSize(), attempt == 1 ? 4 : 5) << "attempt " << attempt;
  }
}

TEST_F(UpperRowSearch, SecondAttemptBinarisesAboveTheSyllableOfFive) {
  // A faint upper row above a five-object row (a 14 wide syllable, then four
  // digits): two 6 x 12 digit outlines between object 2 and object 4 and a
  // third character above object 0. The second attempt binarises from half
  // a gap right of the syllable on, so that it sees the third character too.
  PlateImages img(140, 70);
  img.FaintBox(70, 24, 75, 35, 1);
  img.FaintBox(79, 24, 84, 35, 1);
  for (int x : {48, 56, 64}) img.Faint(x, 24, x + 2, 35);
  img.Faint(48, 24, 58, 25);
  img.Faint(56, 34, 66, 35);
  img.LoadInto(seg);
  ReadByWidth(11, "ga", "5");
  CCharacterObjGroupArr rows;
  CCharacterObjArr row;
  for (int l : {22, 40, 54, 68, 88}) Add(row, Obj(l, 40, l == 22 ? 35 : l + 9, 59, l == 22 ? "ga" : "5"));
  row.m_fCharWidth = 10.0f;
  row.m_fCharHeight = 20.0f;
  rows.Add(row);

  EXPECT_EQ(seg.GetGroupmissKorea_re(rows), 1);
  ASSERT_EQ(RowCount(rows), 2);
  EXPECT_EQ(Lefts(rows[0]), (std::vector<int>{48, 70, 79}));
  EXPECT_EQ(Texts(rows[0]), "ga 5 5");
  EXPECT_EQ(Lefts(rows[1]), (std::vector<int>{22, 40, 54, 68, 88}));
}

}  // namespace
