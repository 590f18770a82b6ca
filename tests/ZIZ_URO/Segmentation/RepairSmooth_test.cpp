// Character box smoothing: trimming a bar off the top of a too-wide object,
// and the row-wide re-binarisation of moderately wide objects.
#include <gtest/gtest.h>

#include <vector>

#include "RepairTestUtil.h"

using repairtest::Box;
using segtest::Obj;

namespace {

class SmoothTest : public repairtest::RepairTest {
 protected:
  // Object 10..39 x 10..40 (30 x 31): a character of the given width in its
  // middle (columns 18..31 for 14) under a bar of `bar` rows across the object.
  CCharacterObj BarOverChar(int bar, int charWidth = 14) {
    Blank(60, 60);
    const int left = 10 + (30 - charWidth) / 2;
    Ink(left, 10, left + charWidth - 1, 40);
    if (bar > 0) Ink(10, 10, 39, 10 + bar - 1);
    Load();
    return Obj(10, 10, 39, 40);
  }
};

struct CutCase {
  const char* name;
  int bar, Hc;
  int top;  // -1: unchanged
};

TEST_F(SmoothTest, TopRowsAreCutByTheHeightRuleAndOnceMoreByTwo) {
  const CutCase cases[] = {
      {"Hc 26 cuts 2 rows", 2, 26, 12},
      {"Hc 26 makes a single attempt", 3, 26, -1},
      {"Hc 100 cuts 5 rows", 2, 100, 15},
      {"Hc 39 cuts 3 rows first", 2, 39, 13},
      {"Hc 39 then 2 rows", 4, 39, -1},
      {"Hc 12 cuts nothing, then 2 rows", 2, 12, 12},
  };
  for (const CutCase& c : cases) {
    recog_double::Reset();
    AcceptAll();
    CCharacterObj o = BarOverChar(c.bar);
    EXPECT_EQ(1, seg.SmoothOneCharByCutAboveUnder(&o, 14, c.Hc)) << c.name;
    if (c.top < 0) {
      EXPECT_EQ((std::vector<int>{10, 10, 39, 40}), Box(o)) << c.name;
      EXPECT_EQ(30 * 31, o.m_nPixelCount) << c.name;
    } else {
      EXPECT_EQ((std::vector<int>{18, c.top, 31, 40}), Box(o)) << c.name;
      EXPECT_EQ(14 * (41 - c.top), o.m_nPixelCount) << c.name;
    }
  }
}

TEST_F(SmoothTest, TrimmedRegionMustBeNarrowerAndScoreBetter) {
  // Not wider than 1.1 W: nothing is tried.
  RejectAll();
  CCharacterObj o = BarOverChar(2);
  seg.SmoothOneCharByCutAboveUnder(&o, 28, 26);
  EXPECT_EQ(10, o.m_nLeft);
  EXPECT_EQ(0u, Reads());

  // A trimmed region of at least 0.87 of the width is not read.
  o = BarOverChar(2, 27);
  seg.SmoothOneCharByCutAboveUnder(&o, 14, 26);
  EXPECT_EQ(10, o.m_nLeft);
  EXPECT_EQ(0u, Reads());

  // The region does not read while the object did: the object stays.
  o = BarOverChar(2);
  o.m_fFeature[6] = 0.1f;
  seg.SmoothOneCharByCutAboveUnder(&o, 14, 26);
  EXPECT_EQ((std::vector<int>{10, 10, 39, 40}), Box(o));
  EXPECT_EQ(1u, Reads());  // the region only; the object's reading is remembered
}

// A 30 x 20 object: a dark character 15..30 and a lighter smear 31..39, all
// ink in the binary; re-binarised at half its box it keeps the character.
class SmoothRowTest : public SmoothTest {
 protected:
  void Build(CCharacterObjArr& row) {
    Blank(120, 40);
    Ink(15, 10, 30, 29, 40);
    Ink(31, 10, 39, 29, 120);
    Load();
    segtest::MakeRow(row, {Obj(10, 10, 39, 29, 77)});
  }
};

TEST_F(SmoothRowTest, ModeratelyWideObjectTakesTheBoxOfItsSingleRegion) {
  CCharacterObjArr row;
  Build(row);
  seg.SmoothRect_BC(seg.m_pGrayCopy, seg.m_pBinaryChar, 120, 40, 0.0f, 0, row);
  EXPECT_EQ((std::vector<int>{15, 10, 30, 29}), Box(row[0]));
  EXPECT_EQ(77, row[0].m_nPixelCount);

  // Against the row's character width (10, from its companions) the object
  // is over 1.9 characters wide and stays.
  Build(row);
  row.m_fCharWidth = 0.0f;
  for (int x : {45, 60, 75}) segtest::Append(row, Obj(x, 10, x + 9, 29));
  seg.SmoothRect_BC(seg.m_pGrayCopy, seg.m_pBinaryChar, 120, 40, 0.0f, 1, row);
  EXPECT_EQ((std::vector<int>{10, 10, 39, 29}), Box(row[0]));
  EXPECT_NEAR(10.0f, row.m_fCharWidth, 1.0f);
}

TEST_F(SmoothRowTest, MemoisedFormReusesTheRegionsOfTheSameBox) {
  CCharacterObjArr row;
  Build(row);
  seg.SmoothRect(seg.m_pGrayCopy, seg.m_pBinaryChar, 120, 40, 0.0f, 0, row);
  EXPECT_EQ((std::vector<int>{15, 10, 30, 29}), Box(row[0]));
  EXPECT_EQ(1, util->m_arrDataAver[11].GetSize());

  // The grey changes but the same box is answered from the cache.
  grey.FillRect(15, 10, 39, 29, 40);
  std::memcpy(seg.m_pGrayCopy, grey.px.data(), grey.px.size());
  segtest::MakeRow(row, {Obj(10, 10, 39, 29, 77)});
  seg.SmoothRect(seg.m_pGrayCopy, seg.m_pBinaryChar, 120, 40, 0.0f, 0, row);
  EXPECT_EQ((std::vector<int>{15, 10, 30, 29}), Box(row[0]));
  EXPECT_EQ(1, util->m_arrDataAver[11].GetSize());

  // Without the cache the new grey gives one region over the whole box.
  segtest::MakeRow(row, {Obj(10, 10, 39, 29, 77)});
  seg.SmoothRect_BC(seg.m_pGrayCopy, seg.m_pBinaryChar, 120, 40, 0.0f, 0, row);
  EXPECT_EQ((std::vector<int>{15, 10, 39, 29}), Box(row[0]));

  util->EmptyDataarrDataAver();
  EXPECT_EQ(0, util->m_arrDataAver[11].GetSize());
}

}  // namespace
