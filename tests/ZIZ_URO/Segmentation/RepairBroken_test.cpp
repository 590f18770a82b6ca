// Broken-character reassembly: standard characters of a row, gathering of
// pieces in the row and window forms, and the flood-fill check of a group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RepairTestUtil.h"

using repairtest::Box;
using segtest::Obj;

namespace {

class BrokenTest : public repairtest::RepairTest {
 protected:
  // A 200 x 50 plate with four whole characters of 16 x 20 at rows 10..29
  // (columns 20, 40, 80 and 100) and the pieces of a fifth between 60 and 71.
  void Plate(const std::vector<CRect>& pieces) {
    Blank(200, 50);
    for (int x : {20, 40, 80, 100}) Ink(x, 10, x + 15, 29);
    for (const CRect& p : pieces) Ink(p.left, p.top, p.right, p.bottom);
    Load();
    segtest::MakeRow(row, {Obj(20, 10, 35, 29), Obj(40, 10, 55, 29), Obj(80, 10, 95, 29), Obj(100, 10, 115, 29)});
  }
  void Repair() {
    CRect window(0, 10, 200, 29);
    seg.GetBrokenRect(seg.m_pBinaryChar, 200, 50, 20, row, work, window);
  }
  // Vertical slivers 2 wide with 1-pixel gaps from column 60.
  static std::vector<CRect> Slivers(int n) {
    std::vector<CRect> s;
    for (int i = 0; i < n; i++) s.emplace_back(60 + 3 * i, 10, 61 + 3 * i, 29);
    return s;
  }

  CCharacterObjArr row, work;
};

TEST_F(BrokenTest, StandardCharactersAndTheirWidth) {
  CCharacterObjArr std;
  segtest::MakeRow(std, {Obj(0, 0, 5, 5)});  // emptied by every call
  int A = 0, X = 20;

  // Heights 18..24 and widths of at least 3/4 of max(X, typical width) = 15.
  CCharacterObjArr row;
  segtest::MakeRow(row, {Obj(0, 10, 13, 29), Obj(20, 10, 35, 29), Obj(40, 10, 57, 29), Obj(60, 10, 79, 34)});
  int B = 0;
  EXPECT_EQ(1, seg.GetStdReg(row, std, A, X, B));
  ASSERT_EQ(2, std.GetSize());
  EXPECT_EQ(40, std[0].m_nLeft);  // right to left
  EXPECT_EQ(20, std[1].m_nLeft);
  EXPECT_EQ(20, A);  // mean 17, raised to M = 20

  // With a minimum width the 3/4 rule gives way and the mean is kept.
  A = 0;
  B = 10;
  EXPECT_EQ(1, seg.GetStdReg(row, std, A, X, B));
  EXPECT_EQ(3, std.GetSize());
  EXPECT_EQ(16, A);

  // A single standard character: 0.9 X whatever its width.
  CCharacterObjArr one;
  segtest::MakeRow(one, {Obj(0, 10, 4, 15), Obj(20, 10, 45, 29)});
  A = 0;
  B = 0;
  EXPECT_EQ(1, seg.GetStdReg(one, std, A, X, B));
  EXPECT_EQ(1, std.GetSize());
  EXPECT_EQ(18, A);

  CCharacterObjArr none;
  segtest::MakeRow(none, {Obj(0, 10, 4, 15), Obj(20, 10, 25, 29)});
  A = 0;
  EXPECT_EQ(0, seg.GetStdReg(none, std, A, X, B));
  EXPECT_EQ(0, std.GetSize());
}

TEST_F(BrokenTest, CharacterBrokenInTwoHalvesIsAddedAsOneObject) {
  Plate({CRect(60, 10, 64, 29), CRect(67, 10, 71, 29)});
  Repair();
  ASSERT_EQ(5, row.GetSize());
  const CCharacterObj& g = row[4];
  EXPECT_EQ((std::vector<int>{60, 10, 71, 29}), Box(g));
  EXPECT_EQ(200, g.m_nPixelCount);
  EXPECT_EQ(4, g.m_nType);
  for (int i = 0; i < 4; i++) EXPECT_EQ(0, row[i].m_nType);
  // The row lines were fitted through the standard characters.
  EXPECT_EQ(10, seg.m_ptTopLine.y);
  EXPECT_EQ(29, seg.m_ptBottomLine.y);
}

TEST_F(BrokenTest, GroupsOfFiveOrMorePiecesAreNeverAdded) {
  // Four slivers make one character; five are one group too many, and the
  // walk goes on after them rather than starting a smaller group inside.
  for (int n : {4, 5}) {
    Plate(Slivers(n));
    Repair();
    ASSERT_EQ(n == 4 ? 5 : 4, row.GetSize()) << n;
    if (n == 4) {
      EXPECT_EQ((std::vector<int>{60, 10, 70, 29}), Box(row[4]));
    }
  }
}

TEST_F(BrokenTest, ARowWithoutStandardCharactersIsLeftAlone) {
  Plate({CRect(60, 10, 64, 29), CRect(67, 10, 71, 29)});
  segtest::MakeRow(row, {Obj(20, 10, 29, 29), Obj(40, 10, 49, 29)});  // too narrow
  Repair();
  ASSERT_EQ(2, row.GetSize());
  EXPECT_EQ(20, row[0].m_nLeft);
  EXPECT_EQ(40, row[1].m_nLeft);
}

TEST_F(BrokenTest, GroupAddingLittleToAnObjectOfTheRowIsNotAddedAgain) {
  for (int pixels : {190, 150}) {
    Plate({CRect(60, 10, 64, 29), CRect(67, 10, 71, 29)});
    // The row already holds the character's box (too narrow to be standard).
    segtest::MakeRow(row, {Obj(20, 10, 35, 29), Obj(40, 10, 55, 29), Obj(60, 10, 71, 29, pixels),
                           Obj(80, 10, 95, 29), Obj(100, 10, 115, 29)});
    Repair();
    ASSERT_EQ(5, row.GetSize()) << pixels;
    // 200 against 190 gains 5 %: the row's object stays; against 150 the group replaces it.
    const CCharacterObj& kept = row[4];
    EXPECT_EQ((std::vector<int>{60, 10, 71, 29}), Box(kept)) << pixels;
    EXPECT_EQ(pixels == 190 ? 190 : 200, kept.m_nPixelCount) << pixels;
    EXPECT_EQ(pixels == 190 ? 0 : 4, kept.m_nType) << pixels;
  }
}

TEST_F(BrokenTest, SearchStartsAMarginLeftOfTheStandardCharactersInsideTheWindow) {
  // Four standard characters 16 x 20 from column 60, 20 apart; a character
  // broken in two halves 5 wide (`left` .. left + 11) left of them, and a dot
  // at the far left so that the halves are not the first region. With more
  // than three standard characters the search starts at
  // max(60 - 3 x 16 / 2, window left).
  const struct {
    int standard;
    int windowLeft;
    int left;
    bool added;
  } cases[] = {
      {4, 0, 36, true},
      {4, 0, 35, false},
      {4, 37, 36, false},
      {4, 37, 37, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.standard) + " standard, window from " + std::to_string(c.windowLeft) +
                 ", halves from " + std::to_string(c.left));
    Blank(200, 50);
    std::vector<CRect> boxes;
    for (int i = 0; i < c.standard; i++) {
      const int x = 60 + 20 * i;
      Ink(x, 10, x + 15, 29);
      boxes.emplace_back(x, 10, x + 15, 29);
    }
    Ink(c.left, 10, c.left + 4, 29);
    Ink(c.left + 7, 10, c.left + 11, 29);
    Ink(2, 40, 3, 42);
    Load();
    segtest::MakeRow(row, boxes);
    CRect window(c.windowLeft, 10, 200, 29);
    seg.GetBrokenRect(seg.m_pBinaryChar, 200, 50, 20, row, work, window);
    ASSERT_EQ(c.standard + (c.added ? 1 : 0), row.GetSize());
    if (c.added) {
      bool found = false;
      for (int i = 0; i < row.GetSize(); i++)
        if (row[i].m_nType == 4) {
          found = true;
          EXPECT_EQ((std::vector<int>{c.left, 10, c.left + 11, 29}), Box(row[i]));
        }
      EXPECT_TRUE(found);
    }
  }
}

TEST_F(BrokenTest, LevelBreakCharNarrowsTheReach) {
  // f = 0.5: the second half lies beyond 1.25 f A = 10 columns of the first.
  util->LevelBreakChar = 5;
  Plate({CRect(60, 10, 64, 29), CRect(67, 10, 71, 29)});
  Repair();
  EXPECT_EQ(4, row.GetSize());
}

TEST_F(BrokenTest, RecognitionCheckRejectsGroupsThatDoNotRead) {
  util->UseOcrForBreakChar = 1;
  for (bool reads : {false, true}) {
    recog_double::Reset();
    if (reads)
      AcceptSize(12, 20);
    else
      RejectAll();
    Plate({CRect(60, 10, 64, 29), CRect(67, 10, 71, 29)});
    Repair();
    EXPECT_EQ(reads ? 5 : 4, row.GetSize()) << reads;
    ASSERT_EQ(1u, Reads());
    // The container holds the ink of both halves and the gap between them.
    EXPECT_EQ(200, recog_double::Calls()[0].InkCount());
  }
}

TEST_F(BrokenTest, FloodFillCheckShrinksToTheInkOfTheRectangle) {
  Blank(50, 50);
  Ink(15, 12, 30, 38);
  bin.FillRect(23, 12, 30, 38, 128);  // anything but 255 is ink
  bin.at(38, 11) = 0;                 // a speck narrower than a sixth of the rectangle
  Load();
  CRect rc(10, 10, 40, 40);
  EXPECT_TRUE(seg.CheckNiceRect_ByLoang(seg.m_pBinaryChar, 50, 50, 0, 30, rc));
  EXPECT_EQ((std::vector<int>{15, 12, 30, 38}), (std::vector<int>{rc.left, rc.top, rc.right, rc.bottom}));

  // Too short for the height: false, but the rectangle has shrunk.
  rc = CRect(10, 10, 40, 40);
  EXPECT_FALSE(seg.CheckNiceRect_ByLoang(seg.m_pBinaryChar, 50, 50, 0, 40, rc));
  EXPECT_EQ(15, rc.left);

  // Rectangles must lie inside the image with right and bottom below its size.
  rc = CRect(10, 10, 50, 40);
  EXPECT_FALSE(seg.CheckNiceRect_ByLoang(seg.m_pBinaryChar, 50, 50, 0, 30, rc));
  EXPECT_EQ(50, rc.right);
  rc = CRect(10, 10, 40, 50);
  EXPECT_FALSE(seg.CheckNiceRect_ByLoang(seg.m_pBinaryChar, 50, 50, 0, 30, rc));
  EXPECT_EQ(50, rc.bottom);
  rc = CRect(10, 10, 49, 49);
  EXPECT_TRUE(seg.CheckNiceRect_ByLoang(seg.m_pBinaryChar, 50, 50, 0, 30, rc));
  EXPECT_EQ(30, rc.right);

  // Too little ink for the rectangle: 135 pixels of 900.
  Blank(50, 50);
  Ink(15, 12, 19, 38);
  Load();
  rc = CRect(10, 10, 40, 40);
  EXPECT_FALSE(seg.CheckNiceRect_ByLoang(seg.m_pBinaryChar, 50, 50, 0, 30, rc));
  EXPECT_EQ((std::vector<int>{15, 12, 19, 38}), (std::vector<int>{rc.left, rc.top, rc.right, rc.bottom}));

  // No ink at all: false and the rectangle stays.
  Blank(50, 50);
  Load();
  rc = CRect(10, 10, 40, 40);
  EXPECT_FALSE(seg.CheckNiceRect_ByLoang(seg.m_pBinaryChar, 50, 50, 0, 30, rc));
  EXPECT_EQ(10, rc.left);
}

TEST_F(BrokenTest, WindowSearchGathersPiecesOrFallsBackToTheLargestRegion) {
  seg.m_ptTopLine = CPoint(0, 10);
  seg.m_ptBottomLine = CPoint(0, 29);
  seg.m_dLineAngle = 0.0;
  CCharacterObjArr out;

  // Two halves of one character.
  Blank(120, 50);
  Ink(60, 10, 64, 29);
  Ink(67, 10, 71, 29);
  Load();
  segtest::MakeRow(out, {Obj(0, 0, 1, 1)});
  seg.GetBrokenRectOfRect(seg.m_pBinaryChar, 120, 50, 20, 16, out, 50, 90, 5, 35, 0);
  ASSERT_EQ(1, out.GetSize());
  EXPECT_EQ((std::vector<int>{60, 10, 71, 29}), Box(out[0]));
  EXPECT_EQ(200, out[0].m_nPixelCount);

  // Too far apart to gather: the larger region, being half a character wide.
  Blank(120, 50);
  Ink(55, 10, 66, 29);
  Ink(75, 10, 80, 29);
  Load();
  seg.GetBrokenRectOfRect(seg.m_pBinaryChar, 120, 50, 20, 16, out, 50, 90, 5, 35, 0);
  ASSERT_EQ(1, out.GetSize());
  EXPECT_EQ((std::vector<int>{55, 10, 66, 29}), Box(out[0]));

  // A lone region under half a character wide gives nothing.
  Blank(120, 50);
  Ink(75, 10, 80, 29);
  Load();
  seg.GetBrokenRectOfRect(seg.m_pBinaryChar, 120, 50, 20, 16, out, 50, 90, 5, 35, 0);
  EXPECT_EQ(0, out.GetSize());
}

}  // namespace
