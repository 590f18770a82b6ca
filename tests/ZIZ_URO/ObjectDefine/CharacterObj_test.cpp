/*
 * Unit tests for the character record CCharacterObj, its row array CCharacterObjArr and the row
 * group CCharacterObjGroupArr. The first half checks a single record: its default values, how its
 * inclusive short box becomes a CRect, the candidate list that keeps the lowest-scoring reading as
 * best, what assignment and Empty keep, and the common head that ReadBoxedHead reads. The second
 * half builds rows with MakeRow and checks that Empty and Copy also cover the row-level box
 * fields, and that the group stores its own deep copies of added rows. Death tests pin the
 * assertion messages for bad indices and for self-copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjectDefine.h"

namespace {

// Sets the inclusive box directly, in the order left, right, top, bottom; the ints are narrowed to
// short, so arguments must fit the short range.
CCharacterObj MakeObj(int left, int right, int top, int bottom) {
  CCharacterObj o;
  o.m_nLeft = static_cast<short>(left);
  o.m_nRight = static_cast<short>(right);
  o.m_nTop = static_cast<short>(top);
  o.m_nBottom = static_cast<short>(bottom);
  return o;
}

// Checks each edge on its own so a failure names the wrong one; the arguments follow CRect order
// (left, top, right, bottom), not MakeObj order.
void ExpectRect(const CRect& r, int left, int top, int right, int bottom) {
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.bottom, bottom);
}

TEST(CharacterObj, NewObjectHasEmptyBoxAndNoReading) {
  CCharacterObj o;
  // The box starts inverted, with left and top at the largest short and right and bottom at the
  // smallest, which is what the test treats as an empty box.
  EXPECT_EQ(o.m_nLeft, 32767);
  EXPECT_EQ(o.m_nRight, -32768);
  EXPECT_EQ(o.m_nTop, 32767);
  EXPECT_EQ(o.m_nBottom, -32768);
  EXPECT_EQ(o.m_nExtraIndex, -1);
  EXPECT_EQ(o.m_pContainer, nullptr);
  EXPECT_EQ(o.m_nCandidate, 0);
  EXPECT_EQ(o.m_nBestIndex, -1);
  // With no reading, m_best and every candidate slot hold score 1000 and code 126 with empty text,
  // and each slot's used flag is 0.
  EXPECT_EQ(o.m_best.m_nScore, 1000);
  for (const OcrCandidate& c : o.m_arrCandidate) {
    EXPECT_EQ(c.m_nScore, 1000);
    EXPECT_EQ(c.m_nCode, 126);
    EXPECT_STREQ(c.m_szText, "");
    EXPECT_EQ(c.m_nUsed, 0);
  }
  for (float f : o.m_fFeature) EXPECT_EQ(f, 0.0f);
  // GetRect turns the inverted default box into an all-zero rectangle, not into the sentinel
  // edges.
  ExpectRect(o.GetRect(), 0, 0, 0, 0);
}

TEST(CharacterObj, GetRectConvertsTheInclusiveBox) {
  CCharacterObj one = MakeObj(5, 5, 7, 7);
  // GetRect copies the edges unchanged, so a one-pixel box (left 5 equal to right 5) gives a
  // rectangle whose left and right are both 5.
  ExpectRect(one.GetRect(), 5, 7, 5, 7);
  EXPECT_EQ(one.m_rcBox.Width(), 0);

  CCharacterObj box = MakeObj(3, 10, 2, 20);
  ExpectRect(box.GetRect(), 3, 2, 10, 20);
  // When right < left or bottom < top, the result is all zero, whatever the other pair holds.
  ExpectRect(MakeObj(3, 2, 0, 5).GetRect(), 0, 0, 0, 0);  // inverted horizontally
  ExpectRect(MakeObj(0, 5, 6, 5).GetRect(), 0, 0, 0, 0);  // inverted vertically
}

TEST(CharacterObj, AddOcrCandidateKeepsTheLowestScoreAndTheEarlierOfEqualScores) {
  struct Case {
    std::vector<int> scores;
    int bestIndex;
  };
  // Each case lists scores in arrival order and the index that must end up best; for {50, 20, 20,
  // 10} best moves 0 to 1, stays at 1 on the tied second 20, then moves to 3.
  const Case cases[] = {
      {{40}, 0}, {{40, 60}, 0}, {{40, 30}, 1}, {{40, 40}, 0}, {{50, 20, 20, 10}, 3},
  };
  for (const Case& c : cases) {
    CCharacterObj o;
    // Each reading's text is its own index, so the best text can be checked against bestIndex.
    for (size_t i = 0; i < c.scores.size(); i++) o.AddOCRCandidate(std::to_string(i).c_str(), c.scores[i]);
    SCOPED_TRACE(::testing::PrintToString(c.scores));
    EXPECT_EQ(o.m_nCandidate, static_cast<int>(c.scores.size()));
    EXPECT_EQ(o.m_nBestIndex, c.bestIndex);
    EXPECT_EQ(o.m_best.m_nScore, c.scores[c.bestIndex]);
    EXPECT_STREQ(o.m_best.m_szText, std::to_string(c.bestIndex).c_str());
    // The best copy carries the used flag that was set on the chosen candidate.
    EXPECT_EQ(o.m_best.m_nUsed, 1);
  }

  CCharacterObj o;
  o.AddOCRCandidate("7", 40);
  EXPECT_EQ(o.m_arrCandidate[0].m_nScore, 40);
  // Adding a reading fills score, text and used flag but leaves the code at its default, and the
  // next slot stays unused.
  EXPECT_EQ(o.m_arrCandidate[0].m_nCode, 126);
  EXPECT_STREQ(o.m_arrCandidate[0].m_szText, "7");
  EXPECT_EQ(o.m_arrCandidate[0].m_nUsed, 1);
  EXPECT_EQ(o.m_arrCandidate[1].m_nUsed, 0);
}

TEST(CharacterObj, ReadingsAreBoundedToTheRecord) {
  CCharacterObj o;
  const std::string longText(40, 'K');
  // A 40-character reading is cut to its first 31 characters.
  o.AddOCRCandidate(longText.c_str(), 10);
  EXPECT_EQ(std::string(o.m_arrCandidate[0].m_szText), std::string(31, 'K'));

  // After the score-10 reading, four score-5 readings arrive but only three fit; the list stops at
  // 4 and the first score-5 reading, at index 1, becomes best.
  for (int i = 0; i < 4; i++) o.AddOCRCandidate("A", 5);
  EXPECT_EQ(o.m_nCandidate, 4);  // the fifth reading is ignored
  EXPECT_EQ(o.m_nBestIndex, 1);
  EXPECT_EQ(o.m_best.m_nScore, 5);
}

TEST(CharacterObj, AssignmentCopiesEveryFieldButTheTwoRectangles) {
  CCharacterObj src = MakeObj(1, 9, 2, 8);
  src.m_nType = 3;
  src.m_nMeanGray = 77;
  src.m_nPixelCount = 123;
  src.m_nStickLeft = 11;
  src.m_nStickRight = 22;
  src.m_fFeature[6] = 0.5f;
  src.m_nExtraValues[3] = 4;
  src.AddOCRCandidate("ZA", 15);
  // Different rectangles on src and dst show which side survives the assignment.
  src.m_rcBox = CRect(100, 100, 100, 100);
  src.m_rcScratch = CRect(200, 200, 200, 200);

  CCharacterObj dst;
  dst.m_rcBox = CRect(1, 2, 3, 4);
  dst.m_rcScratch = CRect(5, 6, 7, 8);
  dst = src;
  EXPECT_EQ(dst.m_nType, 3);
  EXPECT_EQ(dst.m_nMeanGray, 77);
  EXPECT_EQ(dst.m_nPixelCount, 123);
  EXPECT_EQ(dst.m_nLeft, 1);
  EXPECT_EQ(dst.m_nBottom, 8);
  EXPECT_EQ(dst.m_nStickLeft, 11);
  EXPECT_EQ(dst.m_nStickRight, 22);
  EXPECT_EQ(dst.m_fFeature[6], 0.5f);
  EXPECT_EQ(dst.m_nExtraValues[3], 4);
  EXPECT_EQ(dst.m_nCandidate, 1);
  EXPECT_STREQ(dst.m_best.m_szText, "ZA");
  // dst keeps its own two rectangles while every other field checked above comes from src.
  ExpectRect(dst.m_rcBox, 1, 2, 3, 4);
  ExpectRect(dst.m_rcScratch, 5, 6, 7, 8);
}

TEST(CharacterObj, EmptyRestoresDefaultsButKeepsRectanglesAndUsedFlags) {
  CCharacterObj o = MakeObj(1, 2, 3, 4);
  o.m_nPixelCount = 9;
  o.m_fError = 2.0f;
  o.AddOCRCandidate("B", 3);
  o.m_rcBox = CRect(1, 1, 1, 1);
  // Empty brings box, counts, error and candidates back to the defaults, but each used flag stays
  // 1 and m_rcBox is untouched.
  o.Empty();
  EXPECT_EQ(o.m_nLeft, 32767);
  EXPECT_EQ(o.m_nBottom, -32768);
  EXPECT_EQ(o.m_nPixelCount, 0);
  EXPECT_EQ(o.m_fError, 0.0f);
  EXPECT_EQ(o.m_nCandidate, 0);
  EXPECT_EQ(o.m_nBestIndex, -1);
  EXPECT_EQ(o.m_arrCandidate[0].m_nScore, 1000);
  EXPECT_STREQ(o.m_arrCandidate[0].m_szText, "");
  EXPECT_EQ(o.m_arrCandidate[0].m_nUsed, 1);
  EXPECT_EQ(o.m_best.m_nUsed, 1);
  ExpectRect(o.m_rcBox, 1, 1, 1, 1);
}

TEST(CharacterObj, ArrayElementsStartWithZeroRectangles) {
  CCharacterObjArr row;
  // Elements made by SetSize get the default box and zeroed rectangles.
  row.SetSize(2);
  EXPECT_EQ(row[1].m_nLeft, 32767);
  ExpectRect(row[1].m_rcBox, 0, 0, 0, 0);
  ExpectRect(row[1].m_rcScratch, 0, 0, 0, 0);
}

// A record of another kind that shares the boxed-record head.
struct RegionLike {
  unsigned char m_nMark;
  unsigned char m_byAux1;
  unsigned char m_byAux2;
  int m_nPixelCount;
  short m_nLeft, m_nRight, m_nTop, m_nBottom;
  int m_nExtra;
  CRect m_rcBox;
};
// The macro names the RegionLike members that fill the head's type, auxiliary and extra slots, so
// the head readers can take a RegionLike as well as a CCharacterObj.
BOXED_RECORD_HEAD_LAYOUT(RegionLike, m_nMark, m_byAux1, m_byAux2, m_nExtra);

TEST(CharacterObj, BoxedHeadReadsCharacterObjectsAndOtherBoxedRecordsAlike) {
  CCharacterObj o = MakeObj(4, 14, 6, 26);
  o.m_nType = 9;
  o.m_nPixelCount = 55;
  // The head gives the type as m_byType; m_nExtra reads -1 here, the value m_nExtraIndex holds by
  // default.
  BoxedRecordHead h = ReadBoxedHead(&o);
  EXPECT_EQ(h.m_byType, 9);
  EXPECT_EQ(h.m_nPixelCount, 55);
  EXPECT_EQ(h.m_nLeft, 4);
  EXPECT_EQ(h.m_nRight, 14);
  EXPECT_EQ(h.m_nTop, 6);
  EXPECT_EQ(h.m_nBottom, 26);
  EXPECT_EQ(h.m_nExtra, -1);

  RegionLike r{};
  r.m_nLeft = 3;
  // Mixed record kinds compare by left edge: the region's left 3 is before the object's left 4.
  EXPECT_EQ(RegGrow_Horz_Compare(&r, &o), -1);
  EXPECT_EQ(RegGrow_Horz_Compare(&o, &r), 1);
}

// ---------------------------------------------------------------------------
// Rows and groups

CCharacterObjArr* MakeRow(CCharacterObjArr& row, std::vector<int> lefts, int boxLeft) {
  // Empty comes first, so one row object can be refilled by several calls without piling up
  // objects; each object is 5 wide and the row box is 50 wide starting at boxLeft.
  row.Empty();
  for (int l : lefts) {
    CCharacterObj o = MakeObj(l, l + 5, 0, 10);
    row.Add(o);
  }
  row.m_nLeft = boxLeft;
  row.m_nRight = boxLeft + 50;
  row.m_nTop = 1;
  row.m_nBottom = 11;
  row.m_fCharHeight = 10.5f;
  row.m_nPlateRowMark = 100;
  row.m_nRowExtra2 = 2;
  return &row;
}

TEST(CharacterRow, EmptyFreesObjectsAndZeroesTheRowFields) {
  CCharacterObjArr row;
  MakeRow(row, {1, 2, 3}, 7);
  // Grow step 6 is set so the test can show that Empty frees the buffer but keeps the step.
  row.SetSize(3, 6);
  row.Empty();
  EXPECT_EQ(row.GetSize(), 0);
  EXPECT_EQ(row.m_pData, nullptr);
  EXPECT_EQ(row.m_nGrowBy, 6);
  EXPECT_EQ(row.m_nLeft, 0);
  EXPECT_EQ(row.m_nRight, 0);
  EXPECT_EQ(row.m_nTop, 0);
  EXPECT_EQ(row.m_nBottom, 0);
  EXPECT_EQ(row.m_fCharHeight, 0.0f);
  EXPECT_EQ(row.m_nPlateRowMark, 0);
  EXPECT_EQ(row.m_nRowExtra2, 0);
}

TEST(CharacterRow, CopyCopiesObjectsAndRowFields) {
  CCharacterObjArr a, b;
  MakeRow(a, {10, 20}, 5);
  MakeRow(b, {1, 2, 3, 4}, 9);
  // Copy replaces b's four objects with a's two and takes a's row box, height and mark.
  b.Copy(a);
  ASSERT_EQ(b.GetSize(), 2);
  EXPECT_EQ(b[1].m_nLeft, 20);
  EXPECT_EQ(b.m_nLeft, 5);
  EXPECT_EQ(b.m_nRight, 55);
  EXPECT_EQ(b.m_fCharHeight, 10.5f);
  EXPECT_EQ(b.m_nPlateRowMark, 100);
}

TEST(CharacterGroup, AddStoresDeepCopiesAndRemoveAtShiftsTheRows) {
  CCharacterObjGroupArr group;
  CCharacterObjArr row;
  // The same row object is refilled on every pass, so the three rows differ only if Add copies
  // deeply.
  for (int i = 0; i < 3; i++) group.Add(*MakeRow(row, {i * 10}, i));
  row.Empty();  // the group's rows do not share the caller's storage
  ASSERT_EQ(group.m_ArrPtrCharObjArr.GetSize(), 3);
  EXPECT_EQ(group[2][0].m_nLeft, 20);

  // Removing row 0 moves the later rows down: the row with box left 1 is now at index 0.
  group.RemoveAt(0);
  ASSERT_EQ(group.m_ArrPtrCharObjArr.GetSize(), 2);
  EXPECT_EQ(group[0].m_nLeft, 1);
  EXPECT_EQ(group[1].m_nLeft, 2);
  EXPECT_EQ(group[1][0].m_nLeft, 20);

  group.RemoveAll();
  EXPECT_EQ(group.m_ArrPtrCharObjArr.GetSize(), 0);
  EXPECT_EQ(group.m_ArrPtrCharObjArr.m_pData, nullptr);
  group.Add(row);  // rows left at destruction are freed by the group
}

TEST(CharacterGroupDeathTest, IndexChecks) {
  CCharacterObjGroupArr group;
  // An empty group fails the size check before any range check.
  EXPECT_DEATH(group[0], "Assertion `m_ArrPtrCharObjArr\\.GetSize\\(\\)' failed");
  CCharacterObjArr row;
  group.Add(row);
  EXPECT_DEATH(group[1], "Assertion `nIndex >= 0 && nIndex < m_nSize' failed");
  EXPECT_DEATH(group.RemoveAt(-1), "Assertion `nIndex >= 0 && nIndex < m_nSize' failed");
  // Copy refuses to copy a row onto itself.
  EXPECT_DEATH(row.Copy(row), "Assertion `this != &src' failed");
}

}  // namespace
