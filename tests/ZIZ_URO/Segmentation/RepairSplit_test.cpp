// Splitting of joined characters into equal pieces that read, and the
// re-search of a row for characters it lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RepairTestUtil.h"

using repairtest::Box;
using segtest::Obj;

namespace {

class SplitTest : public repairtest::RepairTest {
 protected:
  // Ink in three of every four columns of the box (an ink share of about 0.75).
  void Stripes(int left, int top, int right, int bottom) {
    for (int x = left; x <= right; x++)
      if ((x - left) % 4 != 3) Ink(x, top, x, bottom);
  }
  std::vector<int> CallWidths() {
    std::vector<int> w;
    for (const recog_double::Call& c : recog_double::Calls()) w.push_back(c.width);
    return w;
  }
};

struct RatioCase {
  const char* name;
  int width, height;
  int mode;
  bool tried;
};

TEST_F(SplitTest, OnlyObjectsWideEnoughForTheModeAreTried) {
  const RatioCase cases[] = {
      {"ratio 2.2 in a one-row plate", 44, 20, 1, true},
      {"ratio 2.15", 43, 20, 1, false},
      {"ratio 2.26, one-row plate", 43, 19, 1, true},
      {"ratio 2.26 but under 1.1 character widths", 43, 19, 0, false},
      {"two character widths", 88, 19, 0, true},
  };
  for (const RatioCase& c : cases) {
    recog_double::Reset();
    RejectAll();
    Blank(400, 40);
    Stripes(300, 10, 300 + c.width - 1, 10 + c.height - 1);
    Load();
    // Character width 40 from three companions too narrow to split.
    CCharacterObjArr row;
    segtest::MakeRow(row, {Obj(10, 10, 49, 28), Obj(60, 10, 99, 28), Obj(110, 10, 149, 28),
                           Obj(300, 10, 300 + c.width - 1, 10 + c.height - 1)});
    EXPECT_EQ(4, seg.SplitConnectedRegions2(row, 0.5f, c.mode)) << c.name;
    EXPECT_EQ(c.tried, Reads() > 0) << c.name;
    if (c.mode == 0) {
      EXPECT_NEAR(40.0f, row.m_fCharWidth, 1.0f) << c.name;
    }
  }
}

TEST_F(SplitTest, EqualSplitReadsTheLaterPiecesFirstAndCommits) {
  Blank(100, 40);
  Stripes(10, 10, 69, 29);
  Load();
  AcceptAll();
  CCharacterObjArr row;
  segtest::MakeRow(row, {Obj(10, 10, 69, 29)});  // 60 x 20: ratio 3.0, n = 3, step 20
  EXPECT_EQ(3, seg.SplitConnectedRegions2(row, 0.5f, 1));
  // Pieces 2 and 3, then piece 1; neighbours share a column.
  EXPECT_EQ((std::vector<int>{21, 20, 21}), CallWidths());
  EXPECT_EQ((std::vector<int>{10, 10, 30, 29}), Box(row[0]));
  EXPECT_EQ((std::vector<int>{30, 10, 50, 29}), Box(row[1]));
  EXPECT_EQ((std::vector<int>{50, 10, 69, 29}), Box(row[2]));
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(1, row[i].m_nType);
    EXPECT_EQ(1200 / 3, row[i].m_nPixelCount);
  }
}

TEST_F(SplitTest, ScanGoesOnWithTheObjectAfterASplitOne) {
  Blank(200, 40);
  Stripes(10, 10, 69, 29);
  Stripes(80, 10, 123, 29);
  Load();
  AcceptAll();
  CCharacterObjArr row;
  // 60 x 20 into three, then 44 x 20 into two (step 22).
  segtest::MakeRow(row, {Obj(10, 10, 69, 29), Obj(80, 10, 123, 29)});
  EXPECT_EQ(5, seg.SplitConnectedRegions2(row, 0.5f, 1));
  EXPECT_EQ((std::vector<int>{21, 20, 21, 22, 23}), CallWidths());
  EXPECT_EQ((std::vector<int>{80, 10, 102, 29}), Box(row[3]));
  EXPECT_EQ((std::vector<int>{102, 10, 123, 29}), Box(row[4]));
}

TEST_F(SplitTest, PieceWithTooMuchInkIsDroppedFromACommittedSplit) {
  Blank(100, 40);
  Stripes(10, 10, 49, 29);
  Ink(51, 10, 69, 29);  // piece 3 (50..69): 19 of 20 columns inked
  Load();
  AcceptAll();
  CCharacterObjArr row;
  segtest::MakeRow(row, {Obj(10, 10, 69, 29)});
  EXPECT_EQ(2, seg.SplitConnectedRegions2(row, 0.5f, 1));
  EXPECT_EQ((std::vector<int>{10, 10, 30, 29}), Box(row[0]));
  EXPECT_EQ((std::vector<int>{30, 10, 50, 29}), Box(row[1]));
}

TEST_F(SplitTest, PiecesKeepAnInkShareFromAQuarterToNineTenthsInclusive) {
  // Piece 3 spans columns 50..69 (400 pixels); its first `inked` columns are ink.
  const struct {
    int inked;
    bool kept;
  } cases[] = {{18, true}, {19, false}, {5, true}, {4, false}};
  for (const auto& c : cases) {
    Blank(100, 40);
    Stripes(10, 10, 49, 29);
    Ink(50, 10, 50 + c.inked - 1, 29);
    Load();
    util->EmptyDataarrDataAver();  // the ink shares are memoised per image, as within one candidate
    AcceptAll();
    CCharacterObjArr row;
    segtest::MakeRow(row, {Obj(10, 10, 69, 29)});
    EXPECT_EQ(c.kept ? 3 : 2, seg.SplitConnectedRegions2(row, 0.5f, 1)) << c.inked << " columns";
  }
}

TEST_F(SplitTest, PieceInkedOverLessThanThreeQuartersOfItsHeightStopsTheBuilding) {
  // Piece 3 (columns 50..69) holds ink on its top `rows` rows only: 15 of 20
  // still reads, 14 is unusable and only pieces 2 and 1 are committed.
  for (int rows : {15, 14}) {
    Blank(100, 40);
    Stripes(10, 10, 49, 29);
    Stripes(50, 10, 69, 10 + rows - 1);
    Load();
    util->EmptyDataarrDataAver();
    AcceptAll();
    CCharacterObjArr row;
    segtest::MakeRow(row, {Obj(10, 10, 69, 29)});
    EXPECT_EQ(rows == 15 ? 3 : 2, seg.SplitConnectedRegions2(row, 0.5f, 1)) << rows << " rows";
  }
}

TEST_F(SplitTest, AtMostSixPieces) {
  // 120 x 20: ratio 6 plus the bias makes 6 pieces; 130 x 20 would make 7.
  for (int width : {120, 130}) {
    Blank(200, 40);
    Stripes(10, 10, 10 + width - 1, 29);
    Load();
    util->EmptyDataarrDataAver();
    AcceptAll();
    CCharacterObjArr row;
    segtest::MakeRow(row, {Obj(10, 10, 10 + width - 1, 29)});
    EXPECT_EQ(width == 120 ? 6 : 1, seg.SplitConnectedRegions2(row, 0.5f, 1)) << width;
  }
}

TEST_F(SplitTest, FailedSplitOfAVeryWideObjectIsRetriedWithOneMorePiece) {
  // Bias 0.1: ratios 3.5 and 3.0 both give 3 pieces; only pieces 18 wide read.
  for (int width : {70, 60}) {
    recog_double::Reset();
    Blank(100, 40);
    Stripes(10, 10, 10 + width - 1, 29);
    Load();
    util->EmptyDataarrDataAver();
    AcceptSize(18, 20);
    CCharacterObjArr row;
    segtest::MakeRow(row, {Obj(10, 10, 10 + width - 1, 29)});
    int n = seg.SplitConnectedRegions2(row, 0.1f, 1);
    if (width == 70) {
      // Step 70 / 4 = 17 after the 24-wide second piece of the first split failed.
      EXPECT_EQ((std::vector<int>{24, 18, 18, 18, 18}), CallWidths());
      ASSERT_EQ(4, n);
      EXPECT_EQ((std::vector<int>{10, 10, 27, 29}), Box(row[0]));
      EXPECT_EQ((std::vector<int>{61, 10, 78, 29}), Box(row[3]));
      EXPECT_EQ(1400 / 4, row[0].m_nPixelCount);
    } else {
      EXPECT_EQ((std::vector<int>{21}), CallWidths());
      EXPECT_EQ(1, n);
      EXPECT_EQ((std::vector<int>{10, 10, 69, 29}), Box(row[0]));
    }
  }
}

TEST_F(SplitTest, UnusableFirstPieceEndsTheWholeScan) {
  Blank(200, 40);
  Stripes(31, 10, 69, 29);
  Ink(10, 10, 29, 13);  // piece 1 of the first object (10..30): 4 inked rows of 20
  Stripes(110, 10, 169, 29);
  Load();
  AcceptAll();
  CCharacterObjArr row;
  segtest::MakeRow(row, {Obj(10, 10, 69, 29), Obj(110, 10, 169, 29)});
  EXPECT_EQ(2, seg.SplitConnectedRegions2(row, 0.5f, 1));
  EXPECT_EQ(2u, Reads());  // pieces 2 and 3 of the first object only
  EXPECT_EQ((std::vector<int>{10, 10, 69, 29}), Box(row[0]));
  EXPECT_EQ((std::vector<int>{110, 10, 169, 29}), Box(row[1]));
}

TEST_F(SplitTest, WithoutImagesTheRowIsOnlySorted) {
  RejectAll();
  CCharacterObjArr row;
  segtest::MakeRow(row, {Obj(50, 0, 149, 19), Obj(0, 0, 9, 19)});
  EXPECT_EQ(2, seg.SplitConnectedRegions2(row, 0.5f, 1));
  EXPECT_EQ(0, row[0].m_nLeft);
  EXPECT_EQ(0u, Reads());
}

class BreakAgainTest : public SplitTest {
 protected:
  // A hollow character 10 wide (20 high: ink share 0.52), as the row lost it.
  void Ring(int left, int top, int bottom = -1) {
    if (bottom < 0) bottom = top + 19;
    Ink(left, top, left + 9, bottom);
    bin.FillRect(left + 2, top + 2, left + 7, bottom - 2, 255);
    grey.FillRect(left + 2, top + 2, left + 7, bottom - 2, 200);
  }
  // Loads the plate and searches the row of the given boxes again.
  int Search(CCharacterObjArr& row, const std::vector<CRect>& boxes) {
    Load();
    seg.m_nPlateLeft = 0;
    seg.m_nPlateRight = 200;
    segtest::MakeRow(row, boxes);
    EXPECT_EQ(6, util->Krio_DisTanceArRect(row));
    return seg.GetCharByBreakagain(row);
  }
};

TEST_F(BreakAgainTest, LostCharactersInAWideGapAndRightOfTheRowAreAdded) {
  // Six characters 10 wide with gaps of 6, one gap of 22 holding a lost
  // character, and one more lost character after the last.
  Blank(200, 40);
  std::vector<CRect> boxes;
  int x = 20;
  for (int i = 0; i < 6; i++) {
    boxes.emplace_back(x, 10, x + 9, 29);
    Ink(x, 10, x + 9, 29);
    x += i == 2 ? 31 : 15;  // gaps (left - right) of 6, one of 22
  }
  Ring(boxes[2].right + 6, 10);
  Ring(boxes[5].right + 7, 10);
  CCharacterObjArr row;
  EXPECT_EQ(8, Search(row, boxes));
  const int gapLeft = boxes[2].right + 6, rightLeft = boxes[5].right + 7;
  EXPECT_EQ((std::vector<int>{gapLeft, 10, gapLeft + 9, 29}), Box(row[3]));
  EXPECT_EQ((std::vector<int>{rightLeft, 10, rightLeft + 9, 29}), Box(row[7]));
  EXPECT_EQ(4, row[3].m_nType);
  EXPECT_EQ(4, row[7].m_nType);
  EXPECT_EQ(200 - 96, row[3].m_nPixelCount);
  for (int i = 1; i < 8; i++) EXPECT_LT(row[i - 1].m_nLeft, row[i].m_nLeft);
}

TEST_F(BreakAgainTest, LeftSearchNeedsRoomForAGapAndACharacterHeight) {
  // Gap 10 and height about 20: the left edge must exceed (g + H) / 2.
  for (int first : {15, 16}) {
    Blank(200, 40);
    std::vector<CRect> boxes;
    for (int i = 0; i < 5; i++) {
      boxes.emplace_back(first + 19 * i, 10, first + 19 * i + 9, 29);
      Ink(first + 19 * i, 10, first + 19 * i + 9, 29);
    }
    Ring(3, 10);
    Load();
    seg.m_nPlateRight = 200;
    CCharacterObjArr row;
    segtest::MakeRow(row, boxes);
    const float H = util->Krio_GetHeightChar(row);
    ASSERT_EQ(10, util->Krio_DisTanceArRect(row));
    ASSERT_GE(0.5f * (10 + H), 15.0f);
    ASSERT_LT(0.5f * (10 + H), 16.0f);
    EXPECT_EQ(first == 16 ? 6 : 5, seg.GetCharByBreakagain(row)) << first;
    EXPECT_EQ(first == 16 ? 3 : first, row[0].m_nLeft) << first;
  }
}

TEST_F(BreakAgainTest, SearchWindowsReachJustAboveAndBelowTheRow) {
  // Five characters 10 x 20 with tops at `top`, gaps of 6 but one of 22.
  // Lost characters taller than the row: left of the row from 2 rows above
  // the mean top, right of it from 3 rows above the last top (never above
  // row 1: the image's edge rows are no ink for the grower); in the gap one
  // moved by (dTop, dBottom), whose offset from its neighbours must stay
  // below 0.3 x H = 6. The gap's window runs from 3 rows above the row to 2
  // rows below it.
  const struct {
    int top;
    int gapTop, gapBottom;
    bool gapKept;
  } cases[] = {
      {10, -3, -2, true},   // offset 5
      {10, -3, -3, false},  // offset 6
      {10, 0, 2, true},     // down to the window's last row
      {3, 0, 0, true},      // left window from row 1, right one from row 0
      {2, 0, 0, true},
      {1, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.top) + ": gap " + std::to_string(c.gapTop) + "/" + std::to_string(c.gapBottom));
    Blank(200, 50);
    std::vector<CRect> boxes;
    int x = 30;
    for (int i = 0; i < 5; i++) {
      boxes.emplace_back(x, c.top, x + 9, c.top + 19);
      Ink(x, c.top, x + 9, c.top + 19);
      x += i == 1 ? 31 : 15;
    }
    const int leftL = 14, gapL = boxes[1].right + 7, rightL = boxes[4].right + 7;
    Ring(leftL, c.top - 2, c.top + 19);
    Ring(gapL, c.top + c.gapTop, c.top + 19 + c.gapBottom);
    Ring(rightL, c.top - 3, c.top + 19);
    CCharacterObjArr row;
    ASSERT_EQ(c.gapKept ? 8 : 7, Search(row, boxes));
    EXPECT_EQ((std::vector<int>{leftL, std::max(c.top - 2, 1), leftL + 9, c.top + 19}), Box(row[0]));
    if (c.gapKept) {
      EXPECT_EQ((std::vector<int>{gapL, c.top + c.gapTop, gapL + 9, c.top + 19 + c.gapBottom}), Box(row[3]));
    }
    EXPECT_EQ((std::vector<int>{rightL, std::max(c.top - 3, 1), rightL + 9, c.top + 19}), Box(row[row.GetSize() - 1]));
  }
}

TEST_F(BreakAgainTest, RowsOutsideTwoToFortyNineObjectsAreNotTouched) {
  Blank(1200, 40);
  Load();
  for (int n : {49, 50, 1}) {
    CCharacterObjArr row;
    std::vector<CRect> boxes;
    for (int i = 0; i < n; i++) boxes.emplace_back(20 * (n - i), 10, 20 * (n - i) + 9, 29);  // right to left
    segtest::MakeRow(row, boxes);
    EXPECT_EQ(n, seg.GetCharByBreakagain(row)) << n;
    // Only a searched row comes back sorted.
    EXPECT_EQ(n == 49 ? 20 : 20 * n, row[0].m_nLeft) << n;
  }
}

}  // namespace
