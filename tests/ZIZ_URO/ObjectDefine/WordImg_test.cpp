/*
 * Tests for WordImg, a text line that keeps member IDs and rectangles in two parallel lists
 * ordered by left edge while tracking the line box and running mean character width and height,
 * and for the arrays that own such records. ResetLine sets up the inverted box that AddRectToGroup
 * extends, and Reset is checked to give the same state. Other tests check that assignment, moves
 * inside WordImgArr and destruction copy the lists by content and release each one once.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "ObjectDefine.h"

namespace {

// A line as the locator prepares it: box reset, means zero.
void ResetLine(WordImg& line) {
  line.m_fCharHeight = 0;
  line.m_fCharWidth = 0;
  line.m_fLineExtra = 0;
  line.m_nLineExtra1 = 0;
  line.m_nLineExtra2 = 0;
  // The box starts inverted, low edges at INT_MAX and high edges at INT_MIN, so the first added
  // rectangle sets all four.
  line.m_nLeft = INT_MAX;
  line.m_nRight = INT_MIN;
  line.m_nTop = INT_MAX;
  line.m_nBottom = INT_MIN;
  line.m_byFlag = 0;
}

std::vector<int> Lefts(const WordImg& line) {
  std::vector<int> out;
  for (int i = 0; i < line.m_arrRect.GetSize(); i++) out.push_back(line.m_arrRect[i].left);
  return out;
}

std::vector<int> Ids(const WordImg& line) {
  std::vector<int> out;
  for (int i = 0; i < line.m_arrID.GetSize(); i++) out.push_back(static_cast<int>(line.m_arrID[i]));
  return out;
}

TEST(WordImg, ConstructionLeavesBothListsEmptyWithStep20) {
  WordImg line;
  EXPECT_EQ(line.m_arrID.GetSize(), 0);
  EXPECT_EQ(line.m_arrRect.GetSize(), 0);
  // Both lists use grow step 20 from construction.
  EXPECT_EQ(line.m_arrID.m_nGrowBy, 20);
  EXPECT_EQ(line.m_arrRect.m_nGrowBy, 20);
}

TEST(WordImg, FirstMemberSetsMeansAndBox) {
  WordImg line;
  ResetLine(line);
  line.AddRectToGroup(4, 0, CRect(10, 5, 19, 24));
  // Sizes are inclusive: CRect(10, 5, 19, 24) counts as 10 wide and 20 tall.
  EXPECT_EQ(line.m_fCharWidth, 10.0f);
  EXPECT_EQ(line.m_fCharHeight, 20.0f);
  EXPECT_EQ(line.m_nLeft, 10);
  EXPECT_EQ(line.m_nRight, 19);
  EXPECT_EQ(line.m_nTop, 5);
  EXPECT_EQ(line.m_nBottom, 24);
  EXPECT_EQ(Ids(line), (std::vector<int>{4}));
  EXPECT_EQ(line.m_arrRect.m_nMaxSize, 1);  // first allocation is exact, then step 20

  line.AddRectToGroup(5, 0, CRect(30, 0, 49, 19));  // width 20
  // Mean width (10 + 20) / 2 = 15; the height stays 20 because the new rectangle is also 20 tall.
  EXPECT_EQ(line.m_fCharWidth, 15.0f);
  EXPECT_EQ(line.m_fCharHeight, 20.0f);
  EXPECT_EQ(line.m_nRight, 49);
  EXPECT_EQ(line.m_nTop, 0);
  // The second add grows capacity by the step, 1 + 20 = 21.
  EXPECT_EQ(line.m_arrRect.m_nMaxSize, 21);
}

TEST(WordImg, MembersAreOrderedByLeftEdgeWithEqualEdgesInArrivalOrder) {
  WordImg line;
  ResetLine(line);
  line.AddRectToGroup(30, 0, CRect(30, 0, 35, 10));
  line.AddRectToGroup(10, 0, CRect(10, 0, 15, 10));
  line.AddRectToGroup(20, 0, CRect(20, 0, 25, 10));
  // ID 21 has the same left 20 as ID 20 and is placed after it.
  line.AddRectToGroup(21, 0, CRect(20, 0, 22, 10));
  EXPECT_EQ(Lefts(line), (std::vector<int>{10, 20, 20, 30}));
  EXPECT_EQ(Ids(line), (std::vector<int>{10, 20, 21, 30}));
  EXPECT_EQ(line.m_nLeft, 10);
  // The line's right edge is the largest right seen, 35 from ID 30.
  EXPECT_EQ(line.m_nRight, 35);
}

TEST(WordImg, RunningMeansAreSinglePrecision) {
  WordImg line;
  ResetLine(line);
  const int widths[] = {3, 4, 4};
  // The right edge w - 1 makes each inclusive width exactly w.
  for (int w : widths) line.AddRectToGroup(0, 0, CRect(0, 0, w - 1, 0));
  float expected = 3.0f;
  // The expected mean is rebuilt in float as (count × mean + new) / (count + 1), step by step, so
  // it matches the stored value bit for bit.
  expected = (1.0f * expected + 4.0f) / 2.0f;
  expected = (2.0f * expected + 4.0f) / 3.0f;
  EXPECT_EQ(line.m_fCharWidth, expected);
}

TEST(WordImg, AssignmentCopiesFieldsAndListsByContent) {
  WordImg a, b;
  ResetLine(a);
  ResetLine(b);
  a.AddRectToGroup(1, 0, CRect(1, 2, 3, 4));
  a.AddRectToGroup(2, 0, CRect(5, 6, 7, 8));
  a.m_byFlag = 3;
  a.m_nLineExtra2 = 9;
  b.AddRectToGroup(7, 0, CRect(0, 0, 0, 0));
  // b's own single member is replaced, not added to.
  b = a;
  EXPECT_EQ(Ids(b), (std::vector<int>{1, 2}));
  EXPECT_EQ(Lefts(b), (std::vector<int>{1, 5}));
  // Separate buffers show the lists were copied by content.
  EXPECT_NE(b.m_arrRect.GetData(), a.m_arrRect.GetData());
  EXPECT_EQ(b.m_byFlag, 3);
  EXPECT_EQ(b.m_nLineExtra2, 9);
  EXPECT_EQ(b.m_nBottom, 8);
  EXPECT_EQ(b.m_fCharWidth, a.m_fCharWidth);
}

TEST(WordImgDeathTest, SelfAssignmentIsRefused) {
  WordImg line;
  WordImg& same = line;
  // Self-assignment hits an assertion.
  EXPECT_DEATH(line = same, "Assertion `this != &src' failed");
}

// Lines in an array own their lists; growing, removing and destroying the
// array must neither leak nor free a list twice (checked by the sanitizers).
TEST(WordImgArr, LinesSurviveRelocationAndAreFreedWithTheArray) {
  WordImgArr lines;
  WordImg proto;
  ResetLine(proto);
  for (int i = 0; i < 30; i++) {
    // proto gains one member per pass, so line i holds i + 1 members.
    proto.AddRectToGroup(static_cast<unsigned int>(i), 0, CRect(i, 0, i + 1, 1));
    lines.Add(proto);
  }
  EXPECT_EQ(lines[29].m_arrID.GetSize(), 30);
  EXPECT_EQ(lines[0].m_arrID.GetSize(), 1);
  // Removing the first 10 lines makes the 11-member line the new first.
  lines.RemoveAt(0, 10);
  EXPECT_EQ(lines[0].m_arrID.GetSize(), 11);
  // Growing to 40 adds lines built by the array, with empty lists at step 20.
  lines.SetSize(40);
  EXPECT_EQ(lines[39].m_arrID.GetSize(), 0);
  EXPECT_EQ(lines[39].m_arrID.m_nGrowBy, 20);
  EXPECT_EQ(lines[39].m_nLeft, 0);  // array-made lines start at zero
}

TEST(SegmentText, ArrayMadeRecordsHoldTheDefaults) {
  CArray<SegmentText, SegmentText&> results;
  // The record is built inside the array; segment value 1 is its only non-zero default among the
  // fields checked.
  results.SetSize(1);
  SegmentText& s = results[0];
  EXPECT_EQ(s.m_nSegValue, 1);
  EXPECT_EQ(s.m_fConfidence, 0.0f);
  EXPECT_STREQ(s.m_szText, "");
  EXPECT_STREQ(s.m_szTextCopy, "");
  EXPECT_EQ(s.m_pBuffer1, nullptr);
  EXPECT_EQ(s.m_rcPlate.left, 0);
  EXPECT_EQ(s.m_rcPlate.bottom, 0);
  EXPECT_EQ(s.m_byBlock2[399], 0);

  // Owned buffers and characters are released when records are destroyed.
  s.m_pBuffer2 = new unsigned char[16];
  CCharacterObj o;
  s.m_arrChar.Add(o);
  // Growing to 3 and shrinking back to 1 destroys records 1 and 2, releasing record 2's buffer,
  // while record 0 keeps its character.
  results.SetSize(3);
  results[2].m_pBuffer1 = new unsigned char[8];
  EXPECT_EQ(results[0].m_arrChar.GetSize(), 1);
  results.SetSize(1);
  EXPECT_EQ(results[0].m_nSegValue, 1);
}

}  // namespace

TEST(WordImg, ResetEmptiesTheListsAndTheBox) {
  WordImg line;
  line.AddRectToGroup(3, 0, CRect(10, 5, 20, 25));
  line.m_fLineExtra = 1.5f;
  line.m_nLineExtra1 = 7;
  line.m_byFlag = 1;
  // Reset sets the same inverted box and zero values that ResetLine sets, and empties both lists.
  line.Reset();
  EXPECT_EQ(line.m_arrID.GetSize(), 0);
  EXPECT_EQ(line.m_arrRect.GetSize(), 0);
  EXPECT_EQ(line.m_fCharHeight, 0.0f);
  EXPECT_EQ(line.m_fLineExtra, 0.0f);
  EXPECT_EQ(line.m_nLineExtra1, 0);
  EXPECT_EQ(line.m_byFlag, 0);
  EXPECT_EQ(line.m_nLeft, INT_MAX);
  EXPECT_EQ(line.m_nRight, INT_MIN);
  EXPECT_EQ(line.m_nTop, INT_MAX);
  EXPECT_EQ(line.m_nBottom, INT_MIN);
  // The step of 20 survives: the line grows again as a new one would.
  line.AddRectToGroup(4, 0, CRect(1, 2, 3, 4));
  EXPECT_EQ(line.m_arrID.m_nGrowBy, 20);
  EXPECT_EQ(line.m_nLeft, 1);
}
