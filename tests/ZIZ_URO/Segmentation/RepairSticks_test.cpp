// Stick measures, row ink share, threshold of a box, joining ink at the
// neighbours' height, and splitting objects joined by thin bridges.
#include <gtest/gtest.h>

#include <vector>

#include "RepairTestUtil.h"

using repairtest::Box;
using segtest::Obj;
using segtest::SetReading;

namespace {

class SticksTest : public repairtest::RepairTest {};

struct StickCase {
  const char* name;
  int barTop, barBottom;  // a bar at columns 12..14, the only ink
  unsigned char type;
  int top, bottom;        // expected overhangs in percent of H = 20
};

TEST_F(SticksTest, StickOverhangOfTheTallestRegionAroundTheObject) {
  // Object rows 10..29; the search window runs from row 4 to row 34.
  const StickCase cases[] = {
      {"bar starting 5 below the top", 15, 32, 0, 25, 15},
      {"the same for a found object", 15, 32, 3, 0, 15},
      {"the same for a rebuilt object", 15, 32, 4, 0, 15},
      {"the same for a two-letter reading", 15, 32, 9, 0, 15},
      {"bar above the top", 6, 32, 3, 20, 15},
      {"bar ending above the bottom", 6, 25, 0, 20, 20},
      {"bar ending above the bottom, found object", 6, 25, 3, 20, 0},
  };
  for (const StickCase& c : cases) {
    Blank(60, 60);
    Ink(12, c.barTop, 14, c.barBottom);
    Load();
    CCharacterObj o = Obj(10, 10, 19, 29, -1, c.type);
    EXPECT_EQ(1, seg.FindPercentbystick(seg.m_pBinaryChar, 60, 60, 20.0f, o)) << c.name;
    EXPECT_EQ(c.top, o.m_nStickTop) << c.name;
    EXPECT_EQ(c.bottom, o.m_nStickBottom) << c.name;
    EXPECT_EQ(1.0f, o.m_fFeature[0]) << c.name;
  }
}

TEST_F(SticksTest, StickOfAnObjectThatIsItsOwnTallestRegionIsZero) {
  Blank(60, 60);
  Ink(10, 10, 19, 29);
  Ink(30, 12, 32, 20);  // outside the window
  Load();
  CCharacterObj o = Obj(10, 10, 19, 29);
  o.m_nStickTop = o.m_nStickBottom = 77;
  seg.FindPercentbystick(seg.m_pBinaryChar, 60, 60, 25.0f, o);
  EXPECT_EQ(0, o.m_nStickTop);
  EXPECT_EQ(0, o.m_nStickBottom);

  // Nothing to measure: the object is left as it was.
  Blank(60, 60);
  Load();
  CCharacterObj none = Obj(10, 10, 19, 29);
  none.m_nStickTop = none.m_nStickBottom = 77;
  seg.FindPercentbystick(seg.m_pBinaryChar, 60, 60, 25.0f, none);
  EXPECT_EQ(77, none.m_nStickTop);
  EXPECT_EQ(77, none.m_nStickBottom);
  EXPECT_EQ(0.0f, none.m_fFeature[0]);
}

TEST_F(SticksTest, NearStickMeasuresAllFourSidesAgainstTheObjectHeight) {
  // Object columns 2..11, rows 10..29 at the left border; a larger block of
  // ink 1..13 x 12..33 and a small blob in the window.
  Blank(60, 60);
  Ink(1, 12, 13, 33);
  Ink(5, 4, 6, 8);
  Load();
  for (unsigned char type : {0, 3}) {
    CCharacterObj o = Obj(2, 10, 11, 29, -1, type);
    seg.FindPercentbystickNear(seg.m_pBinaryChar, 60, 60, 99.0f, o);
    EXPECT_EQ(type == 3 ? 0 : 10, o.m_nStickTop) << int(type);  // 2 rows of 20
    EXPECT_EQ(20, o.m_nStickBottom) << int(type);
    EXPECT_EQ(5, o.m_nStickLeft) << int(type);
    EXPECT_EQ(10, o.m_nStickRight) << int(type);
    EXPECT_EQ(1.0f, o.m_fFeature[0]);
  }
}

TEST_F(SticksTest, RowInkShareLeavesOutRejectsAndOnes) {
  Blank(100, 40);
  Ink(0, 0, 9, 19);    // A: full
  Ink(20, 0, 29, 9);   // B: half of its box
  Ink(40, 0, 49, 19);  // '1'
  Load();
  CCharacterObjArr row;
  segtest::MakeRow(row, {Obj(0, 0, 9, 19), Obj(20, 0, 29, 19), Obj(40, 0, 49, 19), Obj(60, 0, 69, 19)});
  SetReading(row[0], "A", 10);
  SetReading(row[1], "B", 10);
  SetReading(row[2], "1", 10);
  SetReading(row[3], "!", 200);
  EXPECT_FLOAT_EQ(0.75f, seg.GetPercenAverGroup(row));
  row.RemoveAt(0, 2);
  EXPECT_FLOAT_EQ(0.5f, seg.GetPercenAverGroup(row));
}

struct GreyCase {
  const char* name;
  std::vector<std::pair<int, int>> levels;  // (grey, pixels) of the 10 x 10 box, row by row
  int threshold;
};

TEST_F(SticksTest, GreyThresholdSeparatesTheClassMeansBest) {
  const GreyCase cases[] = {
      {"uniform light", {{200, 100}}, 128},
      {"uniform dark", {{10, 100}}, 128},
      {"ink and ground", {{40, 40}, {200, 60}}, 40},
      {"ink, grey bridge and ground", {{40, 30}, {100, 20}, {200, 50}}, 100},
  };
  for (const GreyCase& c : cases) {
    Blank(30, 30);
    int i = 0;
    for (const auto& lv : c.levels)
      for (int k = 0; k < lv.second; k++, i++) grey.at(5 + i % 10, 5 + i / 10) = (unsigned char)lv.first;
    bin.FillRect(5, 5, 14, 8, 0);  // 40 % ink in the binary handed in
    Load();
    CCharacterObj o = Obj(5, 5, 14, 14);
    int threshold = -1;
    float share = -1.0f;
    int* hist = nullptr;
    EXPECT_EQ(1, seg.GetGrayForMonoRegion(seg.m_pBinary, 30, 30, o, threshold, share, hist)) << c.name;
    EXPECT_EQ(c.threshold, threshold) << c.name;
    EXPECT_FLOAT_EQ(0.4f, share) << c.name;
    ASSERT_NE(nullptr, hist);
    EXPECT_EQ(c.levels[0].second, hist[c.levels[0].first]) << c.name;
  }
}

// Two full characters (12 x 24) around a short one (12 x 16) whose top stroke
// came off: the piece lies in its columns at the neighbours' height.
class CharApartTest : public SticksTest {
 protected:
  void Build(CCharacterObjArr& row) {
    Blank(80, 45);
    Ink(10, 10, 21, 33);
    Ink(30, 18, 41, 33);
    Ink(32, 11, 39, 15);
    Ink(50, 10, 61, 33);
    Load();
    segtest::MakeRow(row, {Obj(10, 10, 21, 33), Obj(30, 18, 41, 33), Obj(50, 10, 61, 33)});
    row.m_fCharWidth = 12.0f;
    row.m_fCharHeight = 24.0f;
  }
};

TEST_F(CharApartTest, ShortObjectTakesTheInkAboveItWhenTheUnionReadsBetter) {
  CCharacterObjArr row;
  Build(row);
  AcceptSize(12, 23);  // only the joined box reads
  EXPECT_EQ(3, seg.GetCharApart(row));
  EXPECT_EQ((std::vector<int>{30, 11, 41, 33}), Box(row[1]));
  EXPECT_EQ(4, row[1].m_nType);
  // Its own ink as found in the window (columns 30..40, rows 18..32) and the
  // stroke add to its count.
  EXPECT_EQ(12 * 16 + 11 * 15 + 8 * 5, row[1].m_nPixelCount);
  EXPECT_EQ((std::vector<int>{10, 10, 21, 33}), Box(row[0]));
  EXPECT_EQ(0, row[0].m_nType);
}

TEST_F(CharApartTest, ShortObjectAlreadyReadStaysWhenTheUnionDoesNotRead) {
  CCharacterObjArr row;
  Build(row);
  row[1].m_fFeature[6] = 0.1f;  // read before: no second reading
  RejectAll();
  EXPECT_EQ(3, seg.GetCharApart(row));
  EXPECT_EQ((std::vector<int>{30, 18, 41, 33}), Box(row[1]));
  EXPECT_EQ(1u, Reads());

  CCharacterObjArr two;
  segtest::MakeRow(two, {Obj(10, 10, 21, 33), Obj(30, 18, 41, 33)});
  two.m_fCharWidth = 12.0f;
  two.m_fCharHeight = 24.0f;
  EXPECT_EQ(2, seg.GetCharApart(two));
  EXPECT_EQ((std::vector<int>{30, 18, 41, 33}), Box(two[1]));
  EXPECT_EQ(1u, Reads());
}

TEST_F(SticksTest, BridgeSplittingIsOffByDefault) {
  Blank(120, 40);
  Ink(60, 10, 91, 29);
  Load();
  CCharacterObjArr row;
  segtest::EvenRow(row, 5, 2, 10, 10, 20, 2);
  segtest::Append(row, Obj(60, 10, 91, 29));
  row.m_fCharWidth = 99.0f;
  EXPECT_EQ(6, seg.SplitCharByBridge(row));
  EXPECT_EQ(99.0f, row.m_fCharWidth);
  EXPECT_EQ((std::vector<int>{60, 10, 91, 29}), Box(row[5]));
}

TEST_F(SticksTest, BridgeSplittingPutsTheCharacterPiecesAtTheFront) {
  util->BoundRectByStickNoise = 1;
  // Three dark characters joined by lighter one-column bridges: all ink in
  // the binary, apart at a lower ink share of the grey.
  Blank(120, 40);
  for (int i = 0; i < 5; i++) Ink(2 + 11 * i, 10, 11 + 11 * i, 29, 40);
  Ink(60, 10, 69, 29, 40);
  Ink(71, 10, 80, 29, 40);
  Ink(82, 10, 91, 29, 40);
  Ink(70, 18, 70, 20, 120);
  Ink(81, 18, 81, 20, 120);
  Load();
  CCharacterObjArr row;
  segtest::EvenRow(row, 5, 2, 10, 10, 20, 1);
  segtest::Append(row, Obj(60, 10, 91, 29));

  EXPECT_EQ(8, seg.SplitCharByBridge(row));
  EXPECT_EQ((std::vector<int>{82, 10, 91, 29}), Box(row[0]));
  EXPECT_EQ((std::vector<int>{71, 10, 80, 29}), Box(row[1]));
  EXPECT_EQ((std::vector<int>{60, 10, 69, 29}), Box(row[2]));
  EXPECT_EQ((std::vector<int>{2, 10, 11, 29}), Box(row[3]));
  for (int i = 3; i < 8; i++) EXPECT_NE(60, row[i].m_nLeft);
}

}  // namespace
