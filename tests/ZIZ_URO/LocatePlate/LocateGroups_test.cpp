// Text lines, plate groups, member errors and the widening for segmentation.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "qeLPRLocatePlate.h"

namespace {

RegionObj Region(int left, int top, int w, int h, int count = 0) {
  RegionObj r;
  r.m_nLeft = static_cast<short>(left);
  r.m_nTop = static_cast<short>(top);
  r.m_nRight = static_cast<short>(left + w);
  r.m_nBottom = static_cast<short>(top + h);
  r.m_nPixelCount = count;
  return r;
}

// A locator configured from the given "RawDetect" lines (the reader's
// defaults for the others) with the given candidate regions.
struct Locator {
  CLocatePlate lp;
  explicit Locator(const std::vector<RegionObj>& regions, const std::string& keys = "") {
    std::string text = "[RawDetect]\n" + keys + "\n";
    lp.ReadIniFile(&text[0], 0);
    SetCandidates(regions);
  }
  void SetCandidates(const std::vector<RegionObj>& regions) {
    lp.m_arrCandidates.SetSize(static_cast<int>(regions.size()));
    for (size_t i = 0; i < regions.size(); i++) lp.m_arrCandidates[static_cast<int>(i)] = regions[i];
  }
};

std::vector<RegionObj> Row(int n, int left, int top, int w, int h, int pitch) {
  std::vector<RegionObj> v;
  for (int i = 0; i < n; i++) v.push_back(Region(left + i * pitch, top, w, h));
  return v;
}

std::vector<unsigned> Ids(const CDWordArray& a) {
  std::vector<unsigned> v;
  for (int i = 0; i < a.GetSize(); i++) v.push_back(a.GetAt(i));
  return v;
}

// ---------------------------------------------------------------------------
// Text lines

TEST(FindAllCandidateGroup, ChainsARowOfLikeRegions) {
  std::vector<RegionObj> row = Row(7, 100, 50, 10, 20, 18);
  // Sorted by left, as the pass hands them over; index 1 lies in another row.
  std::vector<RegionObj> regions = {row[0], Region(105, 200, 10, 20)};
  regions.insert(regions.end(), row.begin() + 1, row.end());
  Locator t(regions);
  WordImgArr lines;
  ASSERT_TRUE(t.lp.FindAllCandidateGroup(lines, 0, 0));
  ASSERT_EQ(lines.GetSize(), 1);
  EXPECT_EQ(Ids(lines[0].m_arrID), (std::vector<unsigned>{0, 2, 3, 4, 5, 6, 7}));
  EXPECT_FLOAT_EQ(lines[0].m_fCharHeight, 20.0f);
  EXPECT_EQ(lines[0].m_nLeft, 100);
  EXPECT_EQ(lines[0].m_nRight, 218);
  EXPECT_EQ(lines[0].m_nTop, 50);
  EXPECT_EQ(lines[0].m_nBottom, 70);
  EXPECT_EQ(t.lp.m_arrRegionFlag.GetSize(), 8);
  EXPECT_EQ(t.lp.m_arrRegionFlag[1], 0);  // the far region
  EXPECT_EQ(t.lp.m_arrRegionFlag[6], 1);
}

TEST(FindAllCandidateGroup, TooFewRegions) {
  Locator none({});
  WordImgArr lines;
  EXPECT_FALSE(none.lp.FindAllCandidateGroup(lines, 0, 0));
  Locator one({Region(0, 0, 10, 20)});
  EXPECT_FALSE(one.lp.FindAllCandidateGroup(lines, 0, 0));
  EXPECT_EQ(lines.GetSize(), 0);
}

TEST(FindAllCandidateGroup, LeastCountIsInclusive) {
  Locator t(Row(3, 0, 0, 10, 20, 18));
  WordImgArr lines;
  EXPECT_TRUE(t.lp.FindAllCandidateGroup(lines, 0, 0));
  t.lp.m_min_num_chars_RAW = 4;
  EXPECT_FALSE(t.lp.FindAllCandidateGroup(lines, 0, 0));
  t.lp.m_sl_poter_cha = 1;  // widens the range downwards
  EXPECT_TRUE(t.lp.FindAllCandidateGroup(lines, 0, 0));
}

TEST(FindAllCandidateGroup, TwoWideRegionsNeedABoxWiderThan47) {
  Locator wide({Region(0, 0, 20, 10), Region(28, 0, 20, 10)});
  WordImgArr lines;
  ASSERT_TRUE(wide.lp.FindAllCandidateGroup(lines, 0, 0));
  EXPECT_EQ(lines[0].m_arrID.GetSize(), 2);

  Locator exact({Region(0, 0, 20, 10), Region(27, 0, 20, 10)});
  EXPECT_FALSE(exact.lp.FindAllCandidateGroup(lines, 0, 0));

  // Narrow regions fail the two-region test whatever the box.
  Locator narrow({Region(0, 0, 10, 20), Region(40, 0, 10, 20)});
  EXPECT_FALSE(narrow.lp.FindAllCandidateGroup(lines, 0, 0));
}

TEST(FindAllCandidateGroup, SecondPassAcceptsWiderHeightRatios) {
  // 42 is more than twice 20: the first pass never joins them; the second
  // pass (heights 0.4 to 2.5 apart) does.
  Locator t({Region(0, 0, 10, 20), Region(18, 0, 10, 42), Region(36, 0, 10, 20)});
  WordImgArr lines;
  ASSERT_TRUE(t.lp.FindAllCandidateGroup(lines, 0, 0));
  ASSERT_EQ(lines.GetSize(), 1);
  EXPECT_EQ(Ids(lines[0].m_arrID), (std::vector<unsigned>{0, 1, 2}));
}

TEST(FindAllCandidateGroup, SmallMismatchesDoNotEndTheLine) {
  // Tiny specks between the characters fail the height test; at an eighth of
  // the seed's area or less they are passed over instead of counted as misses.
  std::vector<RegionObj> regions;
  for (int i = 0; i < 4; i++) {
    regions.push_back(Region(i * 18, 0, 10, 20));
    for (int k = 0; k < 6; k++) regions.push_back(Region(i * 18 + 11 + k, 8, 1, 2));
  }
  Locator t(regions);
  t.lp.m_NumRemove = 2;
  WordImgArr lines;
  ASSERT_TRUE(t.lp.FindAllCandidateGroup(lines, 0, 0));
  EXPECT_EQ(lines[0].m_arrID.GetSize(), 4);
}

// Top-edge allowance of the first pass: seed and k regions 20 high and 10
// wide on row 0 (other sizes where a case says so), then one region
// "offset" rows lower. It is like the last region when their widths differ
// by less than its width and their heights by less than a fifth of its
// height. With the INI tolerances (T = 0.35) and height 20 the allowance is
// 9 while at most 3 regions were added and the region is unlike the last,
// 11 when it is like it, 11 and 5 later on; floors of 3 for small heights.
TEST(FindAllCandidateGroup, FirstPassTopEdgeAllowance) {
  struct Case {
    const char* name;
    int h, k;
    int tw, th;  // size of the tested region; 0: that of the others
    int allowance;
  };
  const Case cases[] = {
      {"early, unlike the last", 20, 2, 3, 0, 9},
      {"early, like the last", 20, 2, 0, 0, 11},
      {"third added region: still early", 20, 3, 3, 0, 9},
      {"later, like the last", 20, 4, 0, 0, 11},
      {"later, unlike the last", 20, 4, 3, 0, 5},
      {"later, unlike, at the floor", 8, 4, 1, 0, 3},
      {"early, at the floor", 2, 2, 1, 0, 3},
      {"widths apart by the region's width: unlike", 20, 2, 5, 0, 9},
      {"widths apart by less: like", 20, 2, 6, 0, 11},
      {"heights apart by a fifth: unlike", 20, 2, 0, 25, 9},
      {"heights apart by less: like", 20, 2, 0, 23, 11},
  };
  for (const Case& c : cases) {
    for (int offset : {c.allowance, c.allowance + 1}) {
      SCOPED_TRACE(std::string(c.name) + ", offset " + std::to_string(offset));
      const int w = std::max(c.h / 2, 2);
      std::vector<RegionObj> regions = Row(c.k + 1, 0, 0, w, c.h, w + 2);
      regions.push_back(Region((c.k + 1) * (w + 2), offset, c.tw ? c.tw : w, c.th ? c.th : c.h));
      Locator t(regions);
      WordImgArr lines;
      ASSERT_TRUE(t.lp.FindAllCandidateGroup(lines, 0, 0));
      ASSERT_EQ(lines.GetSize(), 1);
      const bool joined = offset <= c.allowance;
      EXPECT_EQ(lines[0].m_arrID.GetSize(), c.k + (joined ? 2 : 1));
    }
  }
}

TEST(FindAllCandidateGroup, ConfiguredToleranceAndGapFactor) {
  // Three regions 10 x 20, 2 apart (box right 34), and a fourth one: shifted
  // down by `offset` (3 wide, so unlike the last: allowance 2 + T x 20 with
  // T = (razn_ca + 0.2 + 0.3) / 2), or level at `gap` columns from the box
  // (the line ends beyond 2 x 3 x zazo_nhos x 20, or the reach of 90).
  const struct {
    const char* keys;
    int offset, gap;
    bool joined;
  } cases[] = {
      {"", 9, 2, true},
      {"", 10, 2, false},
      {"razn_ca = 100", 17, 2, true},
      {"razn_ca = 100", 18, 2, false},
      {"", 0, 61, true},
      {"zazo_nhos = 50", 0, 60, true},
      {"zazo_nhos = 50", 0, 61, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.keys + "' offset " + std::to_string(c.offset) + " gap " +
                 std::to_string(c.gap));
    std::vector<RegionObj> regions = Row(3, 0, 0, 10, 20, 12);
    regions.push_back(Region(34 + c.gap, c.offset, c.offset ? 3 : 10, 20));
    Locator t(regions, c.keys);
    WordImgArr lines;
    ASSERT_TRUE(t.lp.FindAllCandidateGroup(lines, 0, 0));
    ASSERT_EQ(lines.GetSize(), 1);
    EXPECT_EQ(lines[0].m_arrID.GetSize(), c.joined ? 4 : 3);
  }
}

// Second pass: allowance 0.6 x the height while at most 3 regions were
// added, half of it from the fourth on, never below 3. Regions 60 high and
// 200 apart are beyond the first pass's reach (3.2 x 60) but within the
// second's (4.5 x 60); two narrow regions fail the first pass's two-region
// rule but make a line of the second when two regions are enough.
TEST(FindAllCandidateGroup, SecondPassTopEdgeAllowance) {
  struct Case {
    const char* name;
    int h, before, after, allowance, fewest;
  };
  const Case cases[] = {
      {"first region", 60, 1, 1, 36, 3},
      {"fifth region: halved", 60, 5, 0, 18, 3},
      {"small regions: the floor of 3", 4, 1, 0, 3, 2},
  };
  for (const Case& c : cases) {
    for (int offset : {c.allowance, c.allowance + 1}) {
      SCOPED_TRACE(std::string(c.name) + ", offset " + std::to_string(offset));
      const int w = c.h / 2;
      const int pitch = c.h == 60 ? 230 : w + 2;
      std::vector<RegionObj> regions = Row(c.before, 0, 0, w, c.h, pitch);
      regions.push_back(Region(c.before * pitch, offset, w, c.h));
      for (int i = 0; i < c.after; i++) regions.push_back(Region((c.before + 1 + i) * pitch, 0, w, c.h));
      Locator t(regions);
      t.lp.m_min_num_chars_RAW = c.fewest;
      WordImgArr lines;
      const bool joined = offset <= c.allowance;
      const int n = c.before + (joined ? 1 + c.after : 0);
      EXPECT_EQ(t.lp.FindAllCandidateGroup(lines, 0, 0), n >= c.fewest);
      if (n < c.fewest) {
        EXPECT_EQ(lines.GetSize(), 0);
        continue;
      }
      ASSERT_EQ(lines.GetSize(), 1);
      EXPECT_EQ(lines[0].m_arrID.GetSize(), n);
    }
  }
}

// Height test of the first pass against the line's integer running mean:
// regions 10 wide, 2 apart, all on row 0, with the given heights; the ids
// that end up in the one line. While fewer than NumCharMajarity (6) regions
// are in the line a candidate needs 0.5 x its height <= hInt <= 2 x its
// height, from then on 0.7 x and 1.5 x. A refused candidate is a miss and the
// regions after it still join.
TEST(FindAllCandidateGroup, FirstPassHeightBandAgainstTheRunningMean) {
  struct Case {
    const char* name;
    std::vector<int> heights;
    std::vector<unsigned> ids;
  };
  const Case cases[] = {
      {"twice the mean: joins", {20, 20, 40, 20}, {0, 1, 2, 3}},
      {"more than twice: refused", {20, 20, 41, 20}, {0, 1, 3}},
      {"half the mean: joins", {20, 20, 10, 20}, {0, 1, 2, 3}},
      {"less than half: refused", {20, 20, 9, 20}, {0, 1, 3}},
      // 10, then 20 and 20: the mean grows to (10 + 20) / 2 = 15 and
      // (2 x 15 + 20) / 3 = 16, so a region 32 high fits.
      {"running mean: 32 after 10, 20, 20", {10, 20, 20, 32, 20}, {0, 1, 2, 3, 4}},
      {"running mean: 34 after 10, 20, 20", {10, 20, 20, 34, 20}, {0, 1, 2, 4}},
      {"six in the line: 1.5 x the height", {30, 30, 30, 30, 30, 30, 20, 30}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"six in the line: above 1.5 x", {30, 30, 30, 30, 30, 30, 19, 30}, {0, 1, 2, 3, 4, 5, 7}},
      {"six in the line: 0.7 x the height", {14, 14, 14, 14, 14, 14, 20, 14}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"six in the line: below 0.7 x", {14, 14, 14, 14, 14, 14, 21, 14}, {0, 1, 2, 3, 4, 5, 7}},
      {"five in the line: the wide band", {30, 30, 30, 30, 30, 19, 30}, {0, 1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RegionObj> regions;
    for (size_t i = 0; i < c.heights.size(); i++) regions.push_back(Region(static_cast<int>(i) * 12, 0, 10, c.heights[i]));
    Locator t(regions);
    WordImgArr lines;
    ASSERT_TRUE(t.lp.FindAllCandidateGroup(lines, 0, 0));
    ASSERT_EQ(lines.GetSize(), 1);
    EXPECT_EQ(Ids(lines[0].m_arrID), c.ids);
  }
}

// A region already in a line joins a later line only when it matches the
// region added last (to any line) closely: with the line's height H = 20,
// heights and the sum of the top and bottom offsets at most 0.15 x H = 3
// apart, top and bottom each at most 0.1 x H = 2. Region 0 starts a line with
// regions 2 and 3; region 1 is 12 rows lower than 0 and starts the second
// line. When region 2 matches region 3 (the last added), the second line
// takes 2 and 3 as well; otherwise it passes 2 over, takes only 3 and, with
// two narrow regions, is released.
TEST(FindAllCandidateGroup, UsedRegionJoinsOnlyWhenItMatchesTheLastAdded) {
  struct Case {
    const char* name;
    int top3, height3;  // region 3; region 2 is at row 6, 20 high
    bool shared;
  };
  const Case cases[] = {
      {"same box", 6, 20, true},
      {"height 3 apart, top 1 and bottom 2 off", 5, 23, true},
      {"top 2 off", 4, 22, true},
      {"top 3 off", 3, 23, false},
      {"bottom 3 off", 6, 23, false},
      {"top and bottom 2 off: sum 4", 8, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Locator t({Region(0, 0, 10, 20), Region(12, 12, 10, 20), Region(24, 6, 10, 20), Region(36, c.top3, 10, c.height3)});
    WordImgArr lines;
    ASSERT_TRUE(t.lp.FindAllCandidateGroup(lines, 0, 0));
    ASSERT_EQ(lines.GetSize(), c.shared ? 2 : 1);
    EXPECT_EQ(Ids(lines[0].m_arrID), (std::vector<unsigned>{0, 2, 3}));
    if (c.shared) {
      EXPECT_EQ(Ids(lines[1].m_arrID), (std::vector<unsigned>{1, 2, 3}));
    }
  }
}

// A line of max_num_chars_RAW + sl_poter_cha + 2 + 2 = 13 regions is kept, a
// longer one is not. In the first pass a line of 14 is released and the next
// seed makes a line of the 13 after it; in the second pass (regions 60 high,
// 200 apart: beyond the first pass's reach) it is dropped with its regions.
TEST(FindAllCandidateGroup, MostCountIsInclusive) {
  struct Case {
    const char* name;
    int count, height, pitch;
    const char* keys;
    int firstId, lineCount;  // of the one line; -1: none
  };
  const Case cases[] = {
      {"first pass, 13", 13, 20, 12, "", 0, 13},
      {"first pass, 14", 14, 20, 12, "", 1, 13},
      {"first pass, 14 with sl_poter_cha 1", 14, 20, 12, "sl_poter_cha = 1", 0, 14},
      {"first pass, 15 with sl_poter_cha 1", 15, 20, 12, "sl_poter_cha = 1", 1, 14},
      {"second pass, 13", 13, 60, 230, "", 0, 13},
      {"second pass, 14", 14, 60, 230, "", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Locator t(Row(c.count, 0, 0, c.height / 2, c.height, c.pitch), c.keys);
    WordImgArr lines;
    EXPECT_EQ(t.lp.FindAllCandidateGroup(lines, 0, 0), c.firstId >= 0);
    if (c.firstId < 0) {
      EXPECT_EQ(lines.GetSize(), 0);
      continue;
    }
    ASSERT_EQ(lines.GetSize(), 1);
    EXPECT_EQ(lines[0].m_arrID.GetSize(), c.lineCount);
    EXPECT_EQ(lines[0].m_arrID[0], static_cast<DWORD>(c.firstId));
  }
}

// Second pass on regions 60 high and 30 wide at a given gap: the line ends
// when a region lies more than 4.5 x 60 = 270 columns beyond its box, or
// more than 2 x G, G = trunc(60 x 3 x zazo_nhos) while at most 3 regions were
// added and trunc(60 x 2 x zazo_nhos) from the fourth on. With zazo_nhos 1.0:
// 360, then 240. Every gap is beyond the first pass's reach (3.2 x 60), and a
// second-pass line needs 3 regions.
TEST(FindAllCandidateGroup, SecondPassReachAndGapAllowance) {
  struct Case {
    const char* name;
    const char* keys;
    int gap;
    int lineCount;  // ids of the first line; 0: no line
  };
  const Case cases[] = {
      {"reach 270", "", 270, 6},
      {"beyond the reach", "", 271, 0},
      {"gap 240: within the later allowance", "zazo_nhos = 100", 240, 6},
      {"gap 241: three added, the fourth refused", "zazo_nhos = 100", 241, 4},
      {"gap 250: three added, the fourth refused", "zazo_nhos = 100", 250, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Locator t(Row(6, 0, 0, 30, 60, 30 + c.gap), c.keys);
    WordImgArr lines;
    EXPECT_EQ(t.lp.FindAllCandidateGroup(lines, 0, 0), c.lineCount > 0);
    if (c.lineCount == 0) {
      EXPECT_EQ(lines.GetSize(), 0);
      continue;
    }
    ASSERT_GE(lines.GetSize(), 1);
    EXPECT_EQ(Ids(lines[0].m_arrID).size(), static_cast<size_t>(c.lineCount));
    EXPECT_EQ(lines[0].m_arrID[0], 0u);
  }
}

struct PairCase {
  const char* name;
  RegionObj a, b;
  bool same, sameH;
};
// Failures name the case, not its bytes.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class TwoRegionTests : public ::testing::TestWithParam<PairCase> {};

TEST_P(TwoRegionTests, WideRegionsOfSimilarWidth) {
  const PairCase& c = GetParam();
  Locator t({c.a, c.b});
  WordImg line;
  line.m_arrID.Add(0);
  line.m_arrID.Add(1);
  EXPECT_EQ(t.lp.TheSameObj(line, t.lp.m_arrCandidates), c.same);
  EXPECT_EQ(t.lp.TheSameObjH(line, t.lp.m_arrCandidates), c.sameH);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TwoRegionTests,
    ::testing::Values(PairCase{"BothTwiceAsWide", Region(0, 0, 40, 20), Region(50, 0, 44, 20), true, true},
                      PairCase{"OnlyAsWideAsHigh", Region(0, 0, 20, 20), Region(50, 0, 20, 20), false, true},
                      PairCase{"WiderThanSevenHalves", Region(0, 0, 71, 20), Region(80, 0, 71, 20), false, true},
                      PairCase{"WidthsFarApart", Region(0, 0, 40, 20), Region(50, 0, 29, 10), false, true},
                      PairCase{"NarrowA", Region(0, 0, 10, 20), Region(50, 0, 40, 20), false, false}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Plate groups

TEST(SetRelationRect, SideBySideOnOneRow) {
  CLocatePlate lp;
  CRect a(0, 0, 100, 20);
  EXPECT_TRUE(lp.SetRelationRect(a, CRect(103, 0, 200, 20), 0, 0));   // pH -15
  EXPECT_FALSE(lp.SetRelationRect(a, CRect(104, 0, 200, 20), 0, 0));  // pH -20
  EXPECT_FALSE(lp.SetRelationRect(a, CRect(50, 17, 150, 37), 0, 0));  // 3 of 20 rows: pV 15
  EXPECT_TRUE(lp.SetRelationRect(a, CRect(20, 15, 80, 35), 0, 0));    // half the height, well inside
}

TEST(RelationTests, HeightOverlapAndLevel) {
  CLocatePlate lp;
  CRect a(0, 0, 10, 20);
  EXPECT_TRUE(lp.IsRelation_Special_RI_New3(a, CRect(15, 0, 25, 20), 20, 10, 0, 0, 0.0));
  EXPECT_FALSE(lp.IsRelation_Special_RI_New3(a, CRect(15, 0, 25, 9), 20, 10, 0, 0, 0.0));   // ratio 0.45
  EXPECT_FALSE(lp.IsRelation_Special_RI_New3(a, CRect(15, 0, 25, 36), 20, 10, 0, 0, 0.0));  // ratio 1.8
  EXPECT_FALSE(lp.IsRelation_Special_RI_New3(a, CRect(6, 0, 16, 20), 20, 10, 0, 0, 0.0));   // overlaps by 4
  EXPECT_FALSE(lp.IsRelation_Special_RI_New3(a, CRect(15, 16, 25, 36), 20, 10, 0, 0, 0.0)); // 16 off
  // A slope widens the band: e = 15 * 0.5 = 7.5, band 22.5.
  EXPECT_TRUE(lp.IsRelation_Special_RI_New3(a, CRect(15, 16, 25, 36), 20, 10, 0, 0, 0.5));
  // The left form refuses first a candidate whose top is 2/3 of a height away.
  EXPECT_FALSE(lp.IsRelation_Special_LEFT_RI_New3(CRect(-15, 14, -5, 34), a, 20, 10, 0, 0, 1.0));
  EXPECT_TRUE(lp.IsRelation_Special_LEFT_RI_New3(CRect(-15, 9, -5, 29), a, 20, 10, 0, 0, 0.0));
}

// Each test on its edge. The right form asks whether b (the candidate) can
// follow a; the left form whether a (the candidate) can precede b. Boxes are
// {left, top, right, bottom}; avrW is 10 throughout.
TEST(RelationTests, EachTestOnItsEdge) {
  struct Case {
    const char* name;
    bool leftForm;
    CRect a, b;
    double avrH, slope;
    bool related;
  };
  const CRect line(0, 0, 10, 20);
  const Case cases[] = {
      {"right: candidate half the mean height", false, line, CRect(15, 0, 25, 10), 20, 0.0, true},
      {"right: candidate 1.75 x the mean height", false, line, CRect(15, 0, 25, 35), 20, 0.0, true},
      {"right: overlap of a third of the wider box", false, CRect(0, 0, 12, 20), CRect(8, 0, 20, 20), 20, 0.0, true},
      {"right: overlap beyond a third", false, CRect(0, 0, 12, 20), CRect(7, 0, 19, 20), 20, 0.0, false},
      // No slope: the band is 3 x 5 = 15 around a's top and bottom.
      {"right: top and bottom 15 off", false, line, CRect(15, 15, 25, 35), 20, 0.0, true},
      {"right: top 15 off, bottom 17", false, line, CRect(15, 15, 25, 37), 20, 0.0, true},
      {"right: top 17 off, bottom 15", false, line, CRect(15, 17, 25, 35), 20, 0.0, true},
      {"right: both 16 off", false, line, CRect(15, 16, 25, 36), 20, 0.0, false},
      // Rising: e = 15 x 0.2 = 3 stays below the floor of 5.
      {"right: rising slope, band 15", false, line, CRect(15, 12, 25, 32), 20, 0.2, true},
      // Falling: e = -1.5, band 3 x 3 = 9; e = -3, band 9; e = -6, band 18.
      {"right: falling slope, 9 off", false, line, CRect(15, 9, 25, 29), 20, -0.1, true},
      {"right: falling slope, 10 off", false, line, CRect(15, 10, 25, 30), 20, -0.1, false},
      {"right: falling slope -0.2, 12 off", false, line, CRect(15, 12, 25, 32), 20, -0.2, false},
      {"right: steep falling slope, 18 off", false, line, CRect(15, 18, 25, 38), 20, -0.4, true},
      {"right: steep falling slope, 19 off", false, line, CRect(15, 19, 25, 39), 20, -0.4, false},
      // Left form: tops at most 2 x avrH / 3 apart (14 with avrH 21) first.
      {"left: tops 14 apart, avrH 21", true, CRect(-15, 14, -5, 35), line, 21, 1.0, true},
      {"left: tops 15 apart, avrH 21", true, CRect(-15, 15, -5, 36), line, 21, 1.0, false},
      {"left: candidate half the mean height", true, CRect(-15, 0, -5, 10), line, 20, 0.0, true},
      {"left: candidate below half", true, CRect(-15, 0, -5, 9), line, 20, 0.0, false},
      {"left: candidate 1.75 x the mean height", true, CRect(-15, 0, -5, 35), line, 20, 0.0, true},
      {"left: candidate above 1.75 x", true, CRect(-15, 0, -5, 36), line, 20, 0.0, false},
      {"left: overlap of a third of the wider box", true, CRect(-8, 0, 4, 20), line, 20, 0.0, true},
      {"left: overlap beyond a third", true, CRect(-7, 0, 5, 20), line, 20, 0.0, false},
      // Band 3 x max(|e|, 3): 9 without slope, 22.5 with e = -7.5.
      {"left: top 9 off, bottom 11", true, CRect(-15, 9, -5, 31), line, 20, 0.0, true},
      {"left: top 10 off, bottom 9", true, CRect(-15, 10, -5, 29), line, 20, 0.0, true},
      {"left: both 10 off", true, CRect(-15, 10, -5, 30), line, 20, 0.0, false},
      {"left: falling slope widens the band", true, CRect(-15, 12, -5, 32), line, 20, -0.5, true},
  };
  for (const Case& c : cases) {
    CLocatePlate lp;
    const bool got = c.leftForm ? lp.IsRelation_Special_LEFT_RI_New3(c.a, c.b, c.avrH, 10, 0, 0, c.slope)
                                : lp.IsRelation_Special_RI_New3(c.a, c.b, c.avrH, 10, 0, 0, c.slope);
    EXPECT_EQ(got, c.related) << c.name;
  }
}

TEST(RelationTestsDeathTest, MeansMustBePositive) {
  CLocatePlate lp;
  CRect a(0, 0, 10, 20), b(15, 0, 25, 20);
  EXPECT_DEATH(lp.IsRelation_Special_RI_New3(a, b, 20, 0, 0, 0, 0.0), "avrW > 0");
  EXPECT_DEATH(lp.IsRelation_Special_RI_New3(a, b, 0, 10, 0, 0, 0.0), "avrH > 0");
}

TEST(SetRelationRectContainer, StackedBoxesFillingTheirUnion) {
  EXPECT_TRUE(SetRelationRect_Container(CRect(0, 0, 100, 20), CRect(0, 22, 100, 42), 0, 0));
  EXPECT_FALSE(SetRelationRect_Container(CRect(0, 0, 100, 20), CRect(101, 0, 200, 20), 0, 0));
  EXPECT_FALSE(SetRelationRect_Container(CRect(0, 0, 100, 20), CRect(0, 50, 100, 70), 0, 0));
  // Small box stacked under a long one: far less than half of the union.
  EXPECT_FALSE(SetRelationRect_Container(CRect(0, 0, 200, 20), CRect(0, 30, 10, 50), 0, 0));
}

TEST(FindGoodPlate, OneLineOfSevenBecomesOneGroup) {
  Locator t(Row(7, 100, 50, 10, 20, 18));
  t.lp.m_arrRawRegions.Copy(t.lp.m_arrCandidates);
  WordImgArr lines;
  ASSERT_TRUE(t.lp.FindAllCandidateGroup(lines, 0, 0));
  ASSERT_TRUE(t.lp.FindGoodPlate_RI_New(lines, t.lp.m_arrGroups, nullptr, 0, 0));
  ASSERT_EQ(t.lp.m_arrGroups.GetSize(), 1);
  GroupCharacter& g = t.lp.m_arrGroups[0];
  EXPECT_EQ(g.m_nLineCount, 1);
  EXPECT_FLOAT_EQ(g.m_fCharHeight, 20.0f);
  EXPECT_EQ(g.m_arrRegionID.GetSize(), 7);
  EXPECT_EQ(g.m_nLeft, 100);
  EXPECT_EQ(g.m_nRight, 218);
  EXPECT_EQ(g.m_nTop, 50);
  EXPECT_EQ(g.m_nBottom, 70);
  EXPECT_EQ(g.m_fMaxLineHeight, 0.0f);
  EXPECT_EQ(t.lp.m_arrGroups.m_nGrowBy, 50);
}

TEST(FindGoodPlate, ClutteredGroupIsDropped) {
  Locator t(Row(7, 100, 50, 10, 20, 18));
  // 91 single regions around the plate: more than 10 x 9, and since they are
  // all one-pixel regions beyond 9 / 2 of them, they count in full.
  t.lp.m_arrRawRegions.Copy(t.lp.m_arrCandidates);
  for (int i = 0; i < 91; i++) {
    RegionObj r = Region(100 + i, 50 + i % 20, 0, 0, 1);
    t.lp.m_arrRawRegions.SetAtGrow(t.lp.m_arrRawRegions.GetSize(), r);
  }
  WordImgArr lines;
  t.lp.FindAllCandidateGroup(lines, 0, 0);
  EXPECT_FALSE(t.lp.FindGoodPlate_RI_New(lines, t.lp.m_arrGroups, nullptr, 0, 0));
  EXPECT_EQ(t.lp.m_arrGroups.GetSize(), 0);
}

TEST(FindGoodPlate, LinesSideBySideJoinIntoATwoLineGroup) {
  std::vector<RegionObj> regions = Row(4, 0, 0, 10, 20, 18);
  std::vector<RegionObj> right = Row(4, 67, 0, 10, 20, 18);
  regions.insert(regions.end(), right.begin(), right.end());
  Locator t(regions);
  t.lp.m_arrRawRegions.Copy(t.lp.m_arrCandidates);
  WordImgArr lines;
  lines.SetSize(2);
  for (int l = 0; l < 2; l++) {
    WordImg& w = lines[l];
    w.m_fCharHeight = 20.0f;
    w.m_byFlag = 0;
    for (int i = 0; i < 4; i++) w.m_arrID.Add(static_cast<DWORD>(l * 4 + i));
    w.m_nLeft = l == 0 ? 0 : 67;
    w.m_nRight = w.m_nLeft + 64;
    w.m_nTop = 0;
    w.m_nBottom = 20;
  }
  ASSERT_TRUE(t.lp.FindGoodPlate_RI_New(lines, t.lp.m_arrGroups, nullptr, 0, 0));
  ASSERT_EQ(t.lp.m_arrGroups.GetSize(), 1);
  GroupCharacter& g = t.lp.m_arrGroups[0];
  EXPECT_EQ(g.m_nLineCount, 2);
  EXPECT_EQ(g.m_arrRegionID.GetSize(), 8);
  EXPECT_EQ(g.m_nLeft, 0);
  EXPECT_EQ(g.m_nRight, 131);
  EXPECT_FLOAT_EQ(g.m_fMaxLineHeight, 20.0f);
}

// Lines built by hand: every id in the given order, box and height from the members.
void SetLine(WordImg& line, const std::vector<RegionObj>& regions, const std::vector<unsigned>& ids) {
  line.m_arrID.SetSize(0);
  line.m_arrRect.SetSize(0);
  line.m_byFlag = 0;
  line.m_fCharWidth = 0.0f;
  line.m_fLineExtra = 0.0f;
  line.m_nLineExtra1 = line.m_nLineExtra2 = 0;
  line.m_nLeft = line.m_nTop = INT_MAX;
  line.m_nRight = line.m_nBottom = INT_MIN;
  float sum = 0.0f;
  for (unsigned id : ids) {
    const RegionObj& r = regions[id];
    line.m_arrID.Add(id);
    sum += static_cast<float>(r.m_nBottom - r.m_nTop);
    line.m_nLeft = std::min<int>(line.m_nLeft, r.m_nLeft);
    line.m_nRight = std::max<int>(line.m_nRight, r.m_nRight);
    line.m_nTop = std::min<int>(line.m_nTop, r.m_nTop);
    line.m_nBottom = std::max<int>(line.m_nBottom, r.m_nBottom);
  }
  line.m_fCharHeight = sum / static_cast<float>(ids.size());
}

TEST(FindGoodPlate, InnerScanRestartsWithAnEmptyLine) {
  // Triple P, M, N (ids 1..3) whose members never relate (M and N are too low
  // against the mean height 18). The inner scan tries every start member in
  // turn; member 4 starts the line (its left is P's) but nothing follows it,
  // so the scan moves on to the last member and empties the line again. With
  // the line empty, the left and right neighbours (ids 0 and 5) lie beyond the
  // gap allowance, the rebuilt line holds nothing and the line is dropped.
  std::vector<RegionObj> regions = {
      Region(60, 0, 10, 20),   // left neighbour
      Region(100, 0, 10, 40),  // P
      Region(120, 0, 10, 8),   // M
      Region(140, 0, 10, 8),   // N
      Region(100, 0, 10, 80),  // starts on P's left edge, relates to nothing
      Region(160, 0, 10, 20),  // right neighbour
  };
  Locator t(regions);
  WordImgArr lines;
  lines.SetSize(1);
  SetLine(lines[0], regions, {0, 1, 2, 3, 4, 5});
  EXPECT_FALSE(t.lp.FindGoodPlate_RI_New(lines, t.lp.m_arrGroups, nullptr, 0, 0));
  EXPECT_EQ(lines.GetSize(), 0);
  EXPECT_EQ(t.lp.m_arrGroups.GetSize(), 0);
}

TEST(FindGoodPlate, LeftScanFollowsEachNewMember) {
  // Six regions 20 high, 6 apart. The two on the left are wider and step
  // down by 8 rows each, so the triple of least cost is ids 2, 3, 4 (the
  // tie with 3, 4, 5 goes to the first). The left scan compares id 1 with P
  // (tops 8 apart) and then id 0 with id 1 (8 apart), not with P (16 apart,
  // beyond 2 x 20 / 3). The rebuilt ids: inner scan, left scan right to
  // left, right scan.
  std::vector<RegionObj> regions = {
      Region(0, 16, 14, 20), Region(20, 8, 12, 20), Region(38, 0, 10, 20),
      Region(54, 0, 10, 20), Region(70, 0, 10, 20), Region(86, 0, 10, 20),
  };
  Locator t(regions);
  t.lp.m_arrRawRegions.Copy(t.lp.m_arrCandidates);
  WordImgArr lines;
  lines.SetSize(1);
  SetLine(lines[0], regions, {0, 1, 2, 3, 4, 5});
  ASSERT_TRUE(t.lp.FindGoodPlate_RI_New(lines, t.lp.m_arrGroups, nullptr, 0, 0));
  ASSERT_EQ(lines.GetSize(), 1);
  EXPECT_EQ(Ids(lines[0].m_arrID), (std::vector<unsigned>{2, 3, 4, 1, 0, 5}));
  EXPECT_EQ(lines[0].m_nLeft, 0);
  EXPECT_EQ(lines[0].m_nBottom, 36);
  ASSERT_EQ(t.lp.m_arrGroups.GetSize(), 1);
  EXPECT_EQ(Ids(t.lp.m_arrGroups[0].m_arrRegionID), (std::vector<unsigned>{2, 3, 4, 1, 0, 5}));
}

TEST(FindGoodPlate, RebuiltLineStartsWithTheWholeBoxOfItsFirstMember) {
  // P reaches higher and lower than M and N: the rebuilt line's box and
  // height include P's. Box 46 wide, height (24 + 20 + 20) / 3: A > 2.
  std::vector<RegionObj> regions = {Region(0, 48, 10, 24), Region(18, 50, 10, 20), Region(36, 50, 10, 20)};
  Locator t(regions);
  t.lp.m_arrRawRegions.Copy(t.lp.m_arrCandidates);
  WordImgArr lines;
  lines.SetSize(1);
  SetLine(lines[0], regions, {0, 1, 2});
  lines[0].m_nTop = 0;  // the line's own box is not taken over
  ASSERT_TRUE(t.lp.FindGoodPlate_RI_New(lines, t.lp.m_arrGroups, nullptr, 0, 0));
  ASSERT_EQ(lines.GetSize(), 1);
  const WordImg& L = lines[0];
  EXPECT_EQ(Ids(L.m_arrID), (std::vector<unsigned>{0, 1, 2}));
  EXPECT_EQ(L.m_nLeft, 0);
  EXPECT_EQ(L.m_nRight, 46);
  EXPECT_EQ(L.m_nTop, 48);
  EXPECT_EQ(L.m_nBottom, 72);
  EXPECT_FLOAT_EQ(L.m_fCharHeight, 64.0f / 3.0f);
  ASSERT_EQ(t.lp.m_arrGroups.GetSize(), 1);
  EXPECT_EQ(t.lp.m_arrGroups[0].m_nTop, 48);
  EXPECT_EQ(t.lp.m_arrGroups[0].m_nBottom, 72);
}

// Verdict on a rebuilt line W, with bw its box width and A = bw / its
// height: at most 2 regions removes the line; bw > 31 and A > 2.0 replaces
// it; otherwise a line of at most 4 members or with A <= 2.0 is removed and
// a longer one kept as it was. Rows on row 0 unless a case moves a region.
TEST(FindGoodPlate, VerdictOnTheRebuiltLine) {
  struct Case {
    const char* name;
    std::vector<RegionObj> regions;
    int lines;
  };
  const Case cases[] = {
      {"bw 40, height 20: A = 2.0", Row(3, 0, 0, 10, 20, 15), 0},
      {"bw 41, height 20", {Region(0, 0, 10, 20), Region(15, 0, 10, 20), Region(31, 0, 10, 20)}, 1},
      {"bw 31, height 15", Row(3, 0, 0, 9, 15, 11), 0},
      {"bw 32, height 15", {Region(0, 0, 9, 15), Region(11, 0, 9, 15), Region(23, 0, 9, 15)}, 1},
      {"four members, bw 29", Row(4, 0, 0, 5, 10, 8), 0},
      {"five members, bw 28: kept as it was", Row(5, 0, 0, 4, 8, 6), 1},
      {"five members, bw 40, height 20: A = 2.0", Row(5, 0, 0, 4, 20, 9), 0},
      {"two related members, bw 40", {Region(0, 0, 10, 15), Region(30, 0, 10, 15), Region(45, 40, 10, 15)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Locator t(c.regions);
    t.lp.m_arrRawRegions.Copy(t.lp.m_arrCandidates);
    WordImgArr lines;
    lines.SetSize(1);
    std::vector<unsigned> ids;
    for (size_t i = 0; i < c.regions.size(); i++) ids.push_back(static_cast<unsigned>(i));
    SetLine(lines[0], c.regions, ids);
    t.lp.FindGoodPlate_RI_New(lines, t.lp.m_arrGroups, nullptr, 0, 0);
    ASSERT_EQ(lines.GetSize(), c.lines);
    if (c.lines == 1) {
      EXPECT_EQ(Ids(lines[0].m_arrID), ids);
    }
  }
}

TEST(FindGoodPlate, ManyCharactersWithoutOneRowKeepsOnlyTheBest) {
  std::vector<RegionObj> regions = Row(5, 0, 0, 10, 20, 18);
  std::vector<RegionObj> lower = Row(5, 0, 100, 14, 30, 24);
  regions.insert(regions.end(), lower.begin(), lower.end());
  Locator t(regions);
  t.lp.m_arrRawRegions.Copy(t.lp.m_arrCandidates);
  t.lp.m_max_num_chars_RAW = 12;
  t.lp.m_UseOneRaw = 0;
  WordImgArr lines;
  ASSERT_TRUE(t.lp.FindAllCandidateGroup(lines, 0, 0));
  ASSERT_EQ(lines.GetSize(), 2);
  ASSERT_TRUE(t.lp.FindGoodPlate_RI_New(lines, t.lp.m_arrGroups, nullptr, 0, 0));
  ASSERT_EQ(t.lp.m_arrGroups.GetSize(), 1);
  EXPECT_EQ(t.lp.m_arrGroups[0].m_nTop, 100);  // the taller characters score higher

  t.lp.m_UseOneRaw = 1;
  t.lp.FindAllCandidateGroup(lines, 0, 0);
  t.lp.FindGoodPlate_RI_New(lines, t.lp.m_arrGroups, nullptr, 0, 0);
  EXPECT_EQ(t.lp.m_arrGroups.GetSize(), 2);
}

TEST(FindGoodPlate, SevenMemberGroupWinsTheScoreAndMovesToTheFront) {
  std::vector<RegionObj> regions = Row(5, 0, 0, 10, 20, 18);
  std::vector<RegionObj> lower = Row(7, 0, 100, 10, 20, 18);
  regions.insert(regions.end(), lower.begin(), lower.end());
  for (RegionObj& r : regions) r.m_nMark = 200;
  Locator t(regions);
  t.lp.m_arrRawRegions.Copy(t.lp.m_arrCandidates);
  WordImgArr lines;
  ASSERT_TRUE(t.lp.FindAllCandidateGroup(lines, 0, 0));
  ASSERT_TRUE(t.lp.FindGoodPlate_RI_New(lines, t.lp.m_arrGroups, nullptr, 0, 0));
  ASSERT_EQ(t.lp.m_arrGroups.GetSize(), 2);
  EXPECT_EQ(t.lp.m_arrGroups[0].m_arrRegionID.GetSize(), 7);
  EXPECT_EQ(t.lp.m_arrGroups[1].m_arrRegionID.GetSize(), 5);
}

TEST(ScoreGroup, SevenRegionsAreDividedByOneOnly) {
  std::vector<RegionObj> regions;
  for (int i = 0; i < 7; i++) {
    RegionObj r = Region(i * 20, 0, 10, 20);
    r.m_nMark = i < 6 ? 85 : 0;  // sum 510
    regions.push_back(r);
  }
  Locator t(regions);
  ArrayGroupCharacter groups;
  groups.SetSize(2);
  for (int i = 0; i < 7; i++) groups[0].m_arrRegionID.Add(static_cast<DWORD>(i));
  for (int i = 0; i < 6; i++) groups[1].m_arrRegionID.Add(static_cast<DWORD>(i));
  int scores[2] = {-1, -1};
  t.lp.ScoreGroup(t.lp.m_arrCandidates, groups, nullptr, 0, 0, scores);
  EXPECT_EQ(scores[0], 200);
  EXPECT_EQ(scores[1], 100 * (510 / 6) / 255);
}

TEST(GetNumRegionInRect, SingleSamplesCountOnlyWhenMany) {
  CLocatePlate lp;
  lp.m_arrRawRegions.SetSize(6);
  for (int i = 0; i < 6; i++) lp.m_arrRawRegions[i] = Region(i * 5, 0, 2, 2, i < 3 ? 1 : 9);
  lp.m_arrRawRegions[5].m_nMark = 1;  // set aside
  CRect rc(0, 0, 100, 10);
  EXPECT_EQ(lp.GetNumRegionInRect_RI_New(rc, 6), 2);  // 3 singles <= 6 / 2: left out
  EXPECT_EQ(lp.GetNumRegionInRect_RI_New(rc, 5), 5);  // 3 singles > 5 / 2: counted
  EXPECT_EQ(lp.GetNumRegionInRect_RI_New(CRect(200, 0, 300, 10), 5), 0);
}

TEST(GetNumRegionInRect, RegionsTouchingAnEdgeAreIn) {
  // The rectangle 10..50 x 10..30 against a 5 x 5 region on each side: one
  // that reaches the edge row or column counts, one a pixel short does not.
  const struct {
    int left, top;
    int count;
  } cases[] = {
      {5, 15, 1},  {4, 15, 0},   // right edge on column 10
      {50, 15, 1}, {51, 15, 0},  // left edge on column 50
      {20, 5, 1},  {20, 4, 0},   // bottom on row 10
      {20, 30, 1}, {20, 31, 0},  // top on row 30
  };
  for (const auto& c : cases) {
    CLocatePlate lp;
    lp.m_arrRawRegions.SetSize(1);
    lp.m_arrRawRegions[0] = Region(c.left, c.top, 5, 5, 9);
    EXPECT_EQ(lp.GetNumRegionInRect_RI_New(CRect(10, 10, 50, 30), 4), c.count) << c.left << "," << c.top;
  }
}

// ---------------------------------------------------------------------------
// Member errors and line fit

TEST(GroupMeasures, GapAndWidth) {
  CLocatePlate lp;
  GroupCharacter g;
  CRect r0(0, 0, 10, 20), r1(20, 0, 30, 20), r2(40, 0, 50, 20);
  g.m_arrRect.Add(r0);
  g.m_arrRect.Add(r1);
  g.m_arrRect.Add(r2);
  EXPECT_FLOAT_EQ(lp.GetDisCharR(g), 20.0f / 3.0f);  // divided by the rectangle count
  CRect over(5, 0, 15, 20);
  g.m_arrRect[1] = over;  // overlap contributes a gap of 0
  EXPECT_FLOAT_EQ(lp.GetDisCharR(g), 25.0f / 3.0f);

  CRect a[2] = {CRect(0, 0, 10, 5), CRect(20, 0, 50, 5)};
  EXPECT_FLOAT_EQ(lp.GetWidthChar(a, 2), 20.0f);  // nothing near the mean: plain mean
  CRect b[3] = {CRect(0, 0, 10, 5), CRect(20, 0, 31, 5), CRect(40, 0, 52, 5)};
  EXPECT_FLOAT_EQ(lp.GetWidthChar(b, 3), 12.0f);  // trimmed mean + 1
  EXPECT_FLOAT_EQ(lp.GetWidthChar(b, 1), 0.0f);
}

TEST(LineFit, SlopesWeightedByAgreement) {
  CLocatePlate lp;
  char text[] = "";
  lp.ReadIniFile(text, 0);
  float angle = -1.0f;
  CPoint pt(-1, -1);

  EXPECT_EQ(lp.CalcuAngle_Top(angle, pt, nullptr, 0), 0);
  EXPECT_EQ(angle, 0.0f);

  CRect one[1] = {CRect(10, 5, 21, 30)};
  EXPECT_EQ(lp.CalcuAngle_Bottom(angle, pt, one, 1), 1);
  EXPECT_EQ(pt.x, 15);
  EXPECT_EQ(pt.y, 30);

  CRect same[2] = {CRect(10, 5, 20, 30), CRect(10, 9, 20, 30)};
  lp.CalcuAngle_Top(angle, pt, same, 2);
  EXPECT_FLOAT_EQ(angle, 4.0f);  // equal lefts divide by 1

  CRect rising[3] = {CRect(0, 0, 10, 20), CRect(20, 2, 30, 22), CRect(40, 4, 50, 24)};
  lp.CalcuAngle_Top(angle, pt, rising, 3);
  EXPECT_FLOAT_EQ(angle, 0.1f);
  EXPECT_EQ(pt.x, 25);
  EXPECT_EQ(pt.y, 2);

  // Slopes 0, 0, 3: the disagreeing pair gets the last table weight.
  CRect kink[4] = {CRect(0, 0, 10, 20), CRect(10, 0, 20, 20), CRect(20, 0, 30, 20), CRect(30, 30, 40, 50)};
  lp.CalcuAngle_Top(angle, pt, kink, 4);
  float w = lp.m_fExpTable[255];
  EXPECT_FLOAT_EQ(angle, (w * 3.0f) / (2.0f + 2.0f * w));
  lp.CalcuAngle_Bottom(angle, pt, kink, 4);
  EXPECT_FLOAT_EQ(angle, (w * 3.0f) / (2.0f + 2.0f * w));
}

TEST(GetErrorObjectIngroup, MeanErrorOfTwoMembersInBothModes) {
  // Two 10 x 20 members 10 apart, half filled.
  Locator t({Region(0, 0, 10, 20, 100), Region(20, 0, 10, 20, 100)});
  ArrayGroupCharacter groups;
  groups.SetSize(1);
  groups[0].m_fCharHeight = 20.0f;
  groups[0].m_arrRegionID.Add(1);
  groups[0].m_arrRegionID.Add(0);
  EXPECT_EQ(t.lp.GetErrorObjectIngroup(groups, t.lp.m_arrCandidates), 1);
  // Per member: gap 4 * |10 - 5| / 20, shape 0.2 * 0.5, width |1 - 10 / 11|,
  // height 0, top and bottom 5 * 0.5 / 21; fill |0.5 - 0.5|.
  float per = 1.0f + 0.1f + (1.0f - 10.0f / 11.0f) + 2.0f * (5.0f * 0.5f / 21.0f);
  EXPECT_NEAR(groups[0].m_fMeanError, per, 1e-5f);
  EXPECT_FLOAT_EQ(groups[0].m_fCharWidth, 11.0f);
  ASSERT_EQ(groups[0].m_arrRect.GetSize(), 2);
  EXPECT_EQ(groups[0].m_arrRect[0].left, 0);  // sorted by left
  EXPECT_EQ(t.lp.m_arrCandidates[1].m_rcBox.left, 20);

  // A first score of exactly 1.0 switches every group to the mode factor 4.
  groups[0].m_fScore = 1.0f;
  t.lp.GetErrorObjectIngroup(groups, t.lp.m_arrCandidates);
  float per4 = 1.0f + 0.1f + (1.0f - 10.0f / 11.0f) + 2.0f * (2.0f * 0.5f / 21.0f) + 1.5f;
  EXPECT_NEAR(groups[0].m_fMeanError, per4, 1e-5f);
}

// ---------------------------------------------------------------------------
// Widening for segmentation

struct ExpandFixture {
  CLocatePlate lp;
  RegionObjArr candidates;
  GroupCharacter g;
  std::vector<unsigned char> mono;
  int w, h;

  ExpandFixture(int nMembers, int left, int top, int right, int bottom, float charHeight, int w_ = 1000,
                int h_ = 400)
      : w(w_), h(h_) {
    char text[] = "";
    lp.ReadIniFile(text, 0);
    mono.assign(static_cast<size_t>(w) * h, 255);
    candidates.SetSize(nMembers);
    for (int i = 0; i < nMembers; i++) {
      candidates[i] = Region(left + i * 10, top + (i % 2), 8, bottom - top - 1);
      g.m_arrRegionID.Add(static_cast<DWORD>(i));
    }
    g.m_fCharHeight = charHeight;
    g.m_nLeft = left;
    g.m_nRight = right;
    g.m_nTop = top;
    g.m_nBottom = bottom;
  }
  int Run() { return lp.ExpentForSegment(mono.data(), w, h, candidates, g); }
};

TEST(ExpentForSegment, MarginsFromTheCharacterSize) {
  // 5 members of height 20 (c = 26), 9 characters expected: side factor 4.
  ExpandFixture f(5, 300, 100, 400, 120, 20.0f);
  EXPECT_EQ(f.Run(), 1);
  EXPECT_EQ(f.g.m_nRegionCount, 5);
  EXPECT_EQ(f.g.m_nLeft, 300 - 104);
  EXPECT_EQ(f.g.m_nRight, 400 + 104);
  EXPECT_EQ(f.g.m_nTop, 100 - 13);
  EXPECT_EQ(f.g.m_nBottom, 120 + 13);
  // Member tops 100, 101, 100, 101, 100: mean 100.4 rounds to 100.
  EXPECT_EQ(f.g.m_nTopOffset, 13);
}

TEST(ExpentForSegment, ClampedToTheImage) {
  ExpandFixture f(5, 20, 5, 120, 25, 20.0f, 200, 40);
  f.Run();
  EXPECT_EQ(f.g.m_nLeft, 0);
  EXPECT_EQ(f.g.m_nRight, 199);
  EXPECT_EQ(f.g.m_nTop, 0);
  EXPECT_EQ(f.g.m_nBottom, 38);
  EXPECT_EQ(f.g.m_nTopOffset, 5);
}

TEST(ExpentForSegment, FlatLongGroupsAndSmallCharacters) {
  // Seven members in a 200 x 30 box: wide, side 1.5 x c with c = 36.
  ExpandFixture flat(7, 300, 100, 500, 130, 30.0f);
  flat.Run();
  EXPECT_EQ(flat.g.m_nLeft, 300 - 54);
  EXPECT_EQ(flat.g.m_nTop, 100 - 18);
  EXPECT_EQ(flat.g.m_nBottom, 130 + 18);
  // Eight or more members: side factor 2; character height 2 gives c = 12.
  ExpandFixture tiny(8, 300, 100, 360, 130, 2.0f);
  tiny.Run();
  EXPECT_EQ(tiny.g.m_nLeft, 300 - 24);
  EXPECT_EQ(tiny.g.m_nBottom, 130 + 6);
}

TEST(ExpentForSegment, StructureAboveTheBoxGivesALargerTopMargin) {
  ExpandFixture f(5, 300, 100, 400, 120, 20.0f);
  // Vertical strokes in the band above the box, nothing below.
  for (int y = 80; y < 100; y++)
    for (int x = 300; x < 400; x += 8) f.mono[static_cast<size_t>(y) * f.w + x] = 0;
  CRect box(300, 100, 400, 120);
  EXPECT_EQ(f.lp.SmartExpandForCut(f.mono.data(), f.w, f.h, box, 26.0f), 1);
  f.Run();
  EXPECT_EQ(f.g.m_nLeft, 300 - 39);  // side 1.5
  EXPECT_EQ(f.g.m_nTop, 100 - 39);   // R x c x 0.5
  EXPECT_EQ(f.g.m_nBottom, 120 + 13);
}

TEST(SmartExpandForCut, BandsAlikeOrEmpty) {
  CLocatePlate lp;
  const int w = 100, h = 100;
  std::vector<unsigned char> mono(w * h, 255);
  CRect box(0, 40, 80, 60);
  EXPECT_EQ(lp.SmartExpandForCut(mono.data(), w, h, box, 20.0f), 0);  // two empty bands
  for (int x = 0; x < w; x += 8) {
    mono[32 * w + x] = 0;
    mono[62 * w + x] = 0;
  }
  EXPECT_EQ(lp.SmartExpandForCut(mono.data(), w, h, box, 20.0f), 0);  // equal counts
  // Box starting at column 0 or 1: the scan starts at column 2.
  CRect edge(1, 40, 80, 60);
  EXPECT_EQ(lp.SmartExpandForCut(mono.data(), w, h, edge, 20.0f), 0);
  for (int x = 0; x < w; x++) mono[62 * w + x] = 255;  // strokes above only
  EXPECT_EQ(lp.SmartExpandForCut(mono.data(), w, h, box, 20.0f), 1);
}

TEST(SmartExpandForCut, BandsReachHalfTheSizeAboveAndBelow) {
  // Box rows 40..60, size 20: every second row from 30 up to 68 is scanned.
  // Strokes on one row only: inside a band they make the bands unlike.
  for (int row : {28, 30, 68, 70}) {
    CLocatePlate lp;
    const int w = 100, h = 100;
    std::vector<unsigned char> mono(w * h, 255);
    for (int x = 0; x < w; x += 8) mono[row * w + x] = 0;
    CRect box(0, 40, 80, 60);
    EXPECT_EQ(lp.SmartExpandForCut(mono.data(), w, h, box, 20.0f), row == 30 || row == 68 ? 1 : 0) << row;
  }
}

TEST(SmartExpandForCut, BandAboveStartsOnAnEvenRowAndNeverAboveTheImage) {
  // Box 21 rows high, size 20 (half 10); strokes on one row above the box.
  // A box whose top is 4 has its band from row 0 (4 - 10 is below 0); a top
  // of 41 gives 31, rounded down to the even row 30. Odd rows are never read.
  struct Case {
    int top, strokeRow, expect;
  } cases[] = {{4, 0, 1}, {4, 2, 1}, {4, 1, 0}, {41, 30, 1}, {41, 31, 0}, {41, 29, 0}};
  for (const Case& c : cases) {
    CLocatePlate lp;
    const int w = 100, h = 100;
    std::vector<unsigned char> mono(w * h, 255);
    for (int x = 0; x < w; x += 8) mono[c.strokeRow * w + x] = 0;
    CRect box(0, c.top, 80, c.top + 20);
    EXPECT_EQ(lp.SmartExpandForCut(mono.data(), w, h, box, 20.0f), c.expect) << c.top << " row " << c.strokeRow;
  }
}

}  // namespace
