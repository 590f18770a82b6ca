// Region growing: the run-length grower behind the finder, the finder's size
// rule and record reuse, the interval pass and the union-find labeller.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ColorRegion.h"
#include "FindConnectedRegion.h"
#include "LocateTestUtil.h"

namespace {

// Far larger than any image here, so used as a height or width limit it rejects nothing.
const int kNoLimit = 10000;

// One grower case: the art rows, a window, the sampling steps, and the boxes in the order the
// finder reports them.
struct GrowCase {
  const char* name;
  std::vector<std::string> rows;
  // Window bounds are exclusive at x1 and y1. The Window case, with 1..4, yields a box of 1..3.
  int x0, x1, y0, y1;  // window; -1 for x1/y1 means the whole image
  int skipX, skipY;
  std::vector<Box> expected;
};
// Failures name the case, not its bytes.
void PrintTo(const GrowCase& c, std::ostream* os) { *os << c.name; }

// Parameterised over the GrowCase list below.
class RunLengthGrowth : public ::testing::TestWithParam<GrowCase> {};

TEST_P(RunLengthGrowth, FindsRegionsOnTheSamplingGrid) {
  const GrowCase& c = GetParam();
  ArtImage img(c.rows);
  // -1 expands to the image's width or height, giving the whole image.
  int x1 = c.x1 < 0 ? img.w : c.x1, y1 = c.y1 < 0 ? img.h : c.y1;
  CFindConnectedRegion finder;
  RegionObjArr out;
  // The limits come in the order maximum height, least height, maximum width, as the size-rule
  // test shows. kNoLimit, 0 and kNoLimit keep every region.
  finder.FindConnectedRegion(out, img.data(), img.w, img.h, 0, c.x0, x1, c.y0, y1, kNoLimit, 0, kNoLimit, c.skipX,
                             c.skipY);
  EXPECT_EQ(BoxesOf(out), c.expected);

  // The character-record form reports the same regions.
  CCharacterObjArr chars;
  // The character-record overload must report the same boxes, in the same order, as the
  // region-record overload.
  finder.FindConnectedRegion(chars, img.data(), img.w, img.h, 0, c.x0, x1, c.y0, y1, kNoLimit, 0, kNoLimit,
                             c.skipX, c.skipY);
  EXPECT_EQ(BoxesOf(chars), c.expected);
}

// CornerTouch shows that diagonal neighbours join (8-connectivity). SkipX2 samples columns 0, 2
// and 4 in both rows, giving 6 pixels joined as neighbours on the grid. SkipX3 samples columns 0
// and 3, and only column 0 holds ink, giving 2. Skip2NoShortLastStep counts only (0,0), (2,0),
// (0,2) and (2,2). ClippedWindow is cut to the image. EmptyWindow has x0 equal to x1.
INSTANTIATE_TEST_SUITE_P(
    Examples, RunLengthGrowth,
    ::testing::Values(
        GrowCase{"CornerTouch", {"#..", ".#.", "..."}, 0, -1, 0, -1, 1, 1, {Box(0, 0, 1, 1, 2)}},
        // (2,2) lies in the last sampled row and no run above reaches it.
        GrowCase{"LastRowLost", {"#..", "...", "..#"}, 0, -1, 0, -1, 1, 1, {Box(0, 0, 0, 0, 1)}},
        GrowCase{"UShape", {"#.#", "###"}, 0, -1, 0, -1, 1, 1, {Box(0, 0, 2, 1, 5)}},
        // The merge keeps the record of the run being linked (the right arm),
        // so the outline comes after the single pixel created before it.
        GrowCase{"OutlineAfterDot",
                 {"#....", "#.#.#", "#...#", "#####", "....."},
                 0, -1, 0, -1, 1, 1,
                 {Box(2, 1, 2, 1, 1), Box(0, 0, 4, 3, 10)}},
        GrowCase{"Skip2NoShortLastStep",
                 {"#####", "#####", "#####", "#####", "#####"},
                 0, -1, 0, -1, 2, 2,
                 {Box(0, 0, 2, 2, 4)}},
        GrowCase{"SkipX2", {"#.#.#.", "#.#.#."}, 0, -1, 0, -1, 2, 1, {Box(0, 0, 4, 1, 6)}},
        GrowCase{"SkipX3", {"#.#.#.", "#.#.#."}, 0, -1, 0, -1, 3, 1, {Box(0, 0, 0, 1, 2)}},
        GrowCase{"Window", {"#####", "#####", "#####", "#####"}, 1, 4, 1, 4, 1, 1, {Box(1, 1, 3, 3, 9)}},
        // The grid is anchored at multiples of the step, not at the window.
        GrowCase{"GridAnchoredAtMultiples", {"#.#.#", "#.#.#", "#.#.#"}, 1, 5, 0, 3, 2, 1, {Box(2, 0, 2, 2, 3)}},
        GrowCase{"ClippedWindow", {"##", "##"}, -5, 50, -5, 50, 1, 1, {Box(0, 0, 1, 1, 4)}},
        GrowCase{"EmptyWindow", {"##", "##"}, 1, 1, 0, 2, 1, 1, {}},
        GrowCase{"SingleSampledRow", {"###", "###"}, 0, 3, 0, 1, 1, 1, {}},
        GrowCase{"ZeroStepsCountAsOne", {"#.", ".#"}, 0, -1, 0, -1, 0, -3, {Box(0, 0, 1, 1, 2)}}),
    [](const ::testing::TestParamInfo<GrowCase>& info) { return std::string(info.param.name); });

// One size-limit case and whether the 3 x 3 block survives it.
struct SizeCase {
  const char* name;
  int maxHeight, minHeight, maxWidth;
  bool kept;
};
// Failures name the case, not its bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class FinderSizeRule : public ::testing::TestWithParam<SizeCase> {};

// A 3 x 3 block: height 3 (bottom - top + 1) and width 2 (right - left).
TEST_P(FinderSizeRule, KeepsOnlyRegionsWithinTheLimits) {
  // The block measures height 3 and width 2 (right 3 minus left 1).
  const SizeCase& c = GetParam();
  ArtImage img({".....", ".###.", ".###.", ".###.", "....."});
  CFindConnectedRegion finder;
  RegionObjArr out;
  // Steps of 1 and a whole-image window, so only the size limits decide.
  finder.FindConnectedRegion(out, img.data(), img.w, img.h, 0, 0, img.w, 0, img.h, c.maxHeight, c.minHeight,
                             c.maxWidth, 1, 1);
  EXPECT_EQ(out.GetSize(), c.kept ? 1 : 0);
  if (!c.kept) {
    // A rejected region leaves the array emptied with its storage released, not merely sized to
    // zero.
    EXPECT_EQ(out.m_pData, nullptr);  // emptied with its storage
  }
}

// Together the cases show the rule: least height < height < maximum height, and width <= maximum
// width. Heights 3 against 2 and 4 pass. A least height of 3 or a maximum height of 3 rejects, and
// so does a maximum width of 1 against width 2.
INSTANTIATE_TEST_SUITE_P(Limits, FinderSizeRule,
                         ::testing::Values(SizeCase{"WithinAll", 4, 2, 2, true},
                                           SizeCase{"NotAboveLeastHeight", 4, 3, 2, false},
                                           SizeCase{"NotBelowMostHeight", 3, 0, 2, false},
                                           SizeCase{"WiderThanMostWidth", 4, 2, 1, false},
                                           SizeCase{"NoLimits", kNoLimit, 0, kNoLimit, true}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// When records are reused, only the box and count are rewritten. Fields the finder does not set
// survive a second call, and the array keeps its capacity when it shrinks.
TEST(FindConnectedRegion, ReusedRecordsKeepTheirOtherFields) {
  ArtImage three({"#.#.#", "#.#.#"});
  CFindConnectedRegion finder;
  RegionObjArr out;
  finder.FindConnectedRegion(out, three.data(), three.w, three.h, 0, 0, three.w, 0, three.h, kNoLimit, 0, kNoLimit,
                             1, 1);
  ASSERT_EQ(out.GetSize(), 3);
  for (int i = 0; i < 3; i++) {
    out[i].m_nMark = static_cast<unsigned char>(100 + i);
    out[i].m_nExtra = 7;
  }
  const int capacity = out.m_nMaxSize;

  ArtImage one({"..#..", "..#.."});
  // The second image has one region. The first record is overwritten and the other two are dropped
  // from the size.
  finder.FindConnectedRegion(out, one.data(), one.w, one.h, 0, 0, one.w, 0, one.h, kNoLimit, 0, kNoLimit, 1, 1);
  ASSERT_EQ(out.GetSize(), 1);
  EXPECT_EQ(BoxesOf(out), (std::vector<Box>{Box(2, 0, 2, 1, 2)}));
  EXPECT_EQ(out[0].m_nMark, 100);
  EXPECT_EQ(out[0].m_nExtra, 7);
  EXPECT_EQ(out.m_nMaxSize, capacity);

  // Records the resize creates carry the defaults.
  RegionObjArr fresh;
  finder.FindConnectedRegion(fresh, three.data(), three.w, three.h, 0, 0, three.w, 0, three.h, kNoLimit, 0,
                             kNoLimit, 1, 1);
  EXPECT_EQ(fresh[2].m_nMark, 0);
  EXPECT_EQ(fresh[2].m_nExtra, -1);
}

// Compare1 puts the higher mark first (200 before 100 gives -1), Compare2 the lower. Horz orders
// by left and Vert by top, both ascending.
TEST(RegionComparators, OrderByMarkAndByLeft) {
  RegionObj a, b;
  a.m_nMark = 200;
  b.m_nMark = 100;
  EXPECT_EQ(Region_Horz_Compare1(&a, &b), -1);
  EXPECT_EQ(Region_Horz_Compare2(&a, &b), 1);
  EXPECT_EQ(Region_Horz_Compare1(&a, &a), 0);
  a.m_nLeft = -5;
  b.m_nLeft = 3;
  EXPECT_EQ(Region_Horz_Compare(&a, &b), -1);
  EXPECT_EQ(Region_Horz_Compare(&b, &a), 1);
  a.m_nTop = 9;
  b.m_nTop = 2;
  EXPECT_EQ(Region_Vert_Compare(&a, &b), 1);
}

// The default box is inverted: left and top at 32767, right and bottom at -32768. The first
// pixel's min and max then set all four sides.
TEST(RegionObj, DefaultIsTheEmptyRegionAndCopiesSkipTheScratchBox) {
  RegionObj r;
  EXPECT_EQ(r.m_nMark, 0);
  EXPECT_EQ(r.m_nPixelCount, 0);
  EXPECT_EQ(r.m_nLeft, 32767);
  EXPECT_EQ(r.m_nRight, -32768);
  EXPECT_EQ(r.m_nTop, 32767);
  EXPECT_EQ(r.m_nBottom, -32768);
  EXPECT_EQ(r.m_nExtra, -1);
  EXPECT_EQ(r.m_rcBox.left, 0);

  RegionObj src;
  src.m_nMark = 9;
  src.m_byAux2 = 3;
  src.m_nLeft = 4;
  src.m_rcBox = CRect(1, 2, 3, 4);
  RegionObj dst;
  dst.m_rcBox = CRect(5, 6, 7, 8);
  // Assignment copies every field except m_rcBox, which keeps the destination's own value of 5.
  dst = src;
  EXPECT_EQ(dst.m_nMark, 9);
  EXPECT_EQ(dst.m_byAux2, 3);
  EXPECT_EQ(dst.m_nLeft, 4);
  EXPECT_EQ(dst.m_rcBox.left, 5);
}

// Ink at every even column of every even row below h-2 gives 600 * 249 = 149400 isolated samples.
// Pixels two apart do not touch, so each needs its own record. That is more than 16-bit indices
// can address.
TEST(RunLengthPass, NoisyCropNeedsMoreThanSixteenBitsOfRecords) {
  // Isolated samples on every second column and row: one record each.
  const int w = 1200, h = 500;
  std::vector<unsigned char> img(static_cast<size_t>(w) * h, 255);
  for (int y = 0; y < h - 2; y += 2)
    for (int x = 0; x < w; x += 2) img[static_cast<size_t>(y) * w + x] = 0;
  CColorRegion grower;
  int nRegions = 0, nKept = 0;
  // With steps of 1 the white pixels between samples keep every sample separate, so every created
  // record is kept.
  grower.RegionsGrowFast_Improve(nRegions, nKept, img.data(), w, h, 0, 0, w, 0, h, kNoLimit, 0, kNoLimit, 1, 1);
  EXPECT_EQ(nRegions, (w / 2) * ((h - 2) / 2));
  EXPECT_GT(nRegions, 65536);
  EXPECT_EQ(nKept, nRegions);

  // A merge across the whole crop still resolves through the long chains.
  for (int x = 0; x < w; x++) img[static_cast<size_t>(h - 3) * w + x] = 0;
  for (int y = 0; y < h - 2; y++) img[static_cast<size_t>(y) * w] = 0;
  grower.RegionsGrowFast_Improve(nRegions, nKept, img.data(), w, h, 0, 0, w, 0, h, kNoLimit, 0, kNoLimit, 1, 1);
  EXPECT_GT(nRegions, 65536);
  // nRegions still counts every record created, while nKept drops those merged into others.
  EXPECT_LT(nKept, nRegions);
}

TEST(RunLengthPass, AgreesWithTheLabellerOnRandomImages) {
  // Both find the 8-connected regions of the grid; the run-length pass loses
  // only the regions that lie wholly in the last sampled row.
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 40; trial++) {
    const int w = 30, h = 20, skip = 1 + trial % 2;
    std::bernoulli_distribution ink(0.2 + 0.02 * (trial % 10));
    std::vector<unsigned char> img(w * h);
    for (auto& p : img) p = ink(rng) ? 0 : 255;

    RegionObjArr grown;
    CFindConnectedRegion finder;
    finder.FindConnectedRegion(grown, img.data(), w, h, 0, 0, w, 0, h, kNoLimit, 0, kNoLimit, skip, skip);
    // FindCCRegion allocates the label image with new[], so it is released with delete[].
    unsigned int* labels = nullptr;
    RegionObjArr labelled;
    FindCCRegion(img.data(), w, h, 0, 0, w, 0, h, labels, labelled, skip, skip);
    delete[] labels;

    // The last sampled row: for h 20 it is 19 with step 1 and 18 with step 2. Labelled regions
    // whose top and bottom both lie there are the ones the run-length pass drops.
    const int lastRow = ((h - 1) / skip) * skip;
    std::vector<Box> expected;
    for (const Box& b : BoxesOf(labelled))
      if (!(std::get<1>(b) == lastRow && std::get<3>(b) == lastRow)) expected.push_back(b);
    std::vector<Box> got = BoxesOf(grown);
    std::sort(expected.begin(), expected.end());
    // The labeller's order and the grower's order differ, so both lists are sorted before
    // comparison.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected) << "trial " << trial;
  }
}

TEST(RunLengthPass, AKeptFinderAnswersAsAFreshOneWhateverCameBefore) {
  // One finder over images that grow, shrink and grow again, with windows
  // and steps that change: its kept buffers hold the previous call's runs
  // and records, which must never show through.
  struct Call {
    int w, h, x0, x1, y0, y1, skip;
    double ink;
  };
  const Call calls[] = {{8, 6, 0, 8, 0, 6, 1, 0.5},     {60, 40, 0, 60, 0, 40, 1, 0.45},
                        {90, 70, 5, 80, 3, 66, 2, 0.3},  {31, 17, 2, 29, 1, 16, 1, 0.6},
                        {120, 90, 0, 120, 0, 90, 2, 0.5}, {12, 9, 0, 12, 0, 9, 1, 0.2}};
  std::mt19937 rng(777);
  CFindConnectedRegion kept;
  for (const Call& c : calls) {
    std::bernoulli_distribution ink(c.ink);
    std::vector<unsigned char> img(static_cast<size_t>(c.w) * c.h);
    for (auto& p : img) p = ink(rng) ? 0 : 255;
    RegionObjArr got, want;
    CCharacterObjArr gotChars, wantChars;
    kept.FindConnectedRegion(got, img.data(), c.w, c.h, 0, c.x0, c.x1, c.y0, c.y1, kNoLimit, 0, kNoLimit, c.skip,
                             c.skip);
    // A second call with real limits, through the character-record overload, runs the size rule on
    // the kept buffers too.
    kept.FindConnectedRegion(gotChars, img.data(), c.w, c.h, 0, c.x0, c.x1, c.y0, c.y1, 30, 1, 20, c.skip,
                             c.skip);
    // Two new finders per call, one for each overload, as the reference.
    CFindConnectedRegion fresh, fresh2;
    fresh.FindConnectedRegion(want, img.data(), c.w, c.h, 0, c.x0, c.x1, c.y0, c.y1, kNoLimit, 0, kNoLimit, c.skip,
                              c.skip);
    fresh2.FindConnectedRegion(wantChars, img.data(), c.w, c.h, 0, c.x0, c.x1, c.y0, c.y1, 30, 1, 20, c.skip,
                               c.skip);
    EXPECT_EQ(BoxesOf(got), BoxesOf(want)) << c.w << "x" << c.h;
    EXPECT_EQ(BoxesOf(gotChars), BoxesOf(wantChars)) << c.w << "x" << c.h;
    // Each random image has regions, so the comparisons cannot pass vacuously.
    EXPECT_FALSE(BoxesOf(want).empty()) << c.w << "x" << c.h;
  }
}

// ---------------------------------------------------------------------------
// Interval pass

struct IntervalResult {
  // nOut is the number of regions reported, which is 0 or 1 in these tests.
  int nOut;
  std::vector<int> rect;  // left, top, right, bottom, count
};

// RegionsGrowFast reports through a pointer and a count. The box and count are copied out only
// when exactly one region is reported.
IntervalResult RunInterval(CColorRegion& grower, ArtImage& img, int minHeight = 0, int maxHeight = kNoLimit,
                           int maxWidth = kNoLimit, int skipX = 1, int skipY = 1) {
  POINT_INTER* out = nullptr;
  // Starts at -1, so a call that fails to set the count shows up as -1.
  int nOut = -1;
  grower.RegionsGrowFast(out, nOut, img.data(), img.w, img.h, 0, 0, img.w, 0, img.h, maxHeight, minHeight,
                         maxWidth, skipX, skipY);
  IntervalResult r{nOut, {}};
  // The output points at the grower's own member, so it stays valid only until the next call on
  // that grower.
  EXPECT_EQ(out, &grower.m_ArrRectOut);
  if (nOut == 1)
    r.rect = {out->pRect[0], out->pRect[1], out->pRect[2], out->pRect[3], *out->pCounts};
  return r;
}

TEST(IntervalPass, FindsTheBlockAndRestoresTheImage) {
  ArtImage img({".....", ".##..", ".##..", "....."});
  const std::vector<unsigned char> before = img.px;
  CColorRegion grower;
  IntervalResult r = RunInterval(grower, img);
  EXPECT_EQ(r.nOut, 1);
  EXPECT_EQ(r.rect, (std::vector<int>{1, 1, 2, 2, 4}));
  // The pass may alter pixels while it works, but the image must be exactly as before once it
  // returns.
  EXPECT_EQ(img.px, before);
}

TEST(IntervalPass, CornerPixelIsNotExamined) {
  ArtImage img({"##...", ".....", "....."});
  CColorRegion grower;
  IntervalResult r = RunInterval(grower, img);
  EXPECT_EQ(r.nOut, 1);
  // Pixel (0,0) is left out, so only (1,0) counts: box 1..1 by 0..0 with count 1.
  EXPECT_EQ(r.rect, (std::vector<int>{1, 0, 1, 0, 1}));
}

TEST(IntervalPass, LastColumnIsLinkedFromAboveAndRestored) {
  // The right column joins through the first row; its pixels are hidden
  // from the interior scan and put back afterwards.
  ArtImage img({".####", "....#", "....#", "....."});
  const std::vector<unsigned char> before = img.px;
  CColorRegion grower;
  IntervalResult r = RunInterval(grower, img);
  EXPECT_EQ(r.nOut, 1);
  // Four pixels in row 0 plus two in column 4 give count 6 and box x 1..4, y 0..2.
  EXPECT_EQ(r.rect, (std::vector<int>{1, 0, 4, 2, 6}));
  EXPECT_EQ(img.px, before);
}

TEST(IntervalPass, DiagonalJoinExtendsTheBoxDownwards) {
  ArtImage img({"......", ".#....", "..#...", "......"});
  CColorRegion grower;
  IntervalResult r = RunInterval(grower, img);
  EXPECT_EQ(r.nOut, 1);
  // The diagonal neighbour in the next row joins the first pixel, so the box grows to bottom 2
  // with count 2.
  EXPECT_EQ(r.rect, (std::vector<int>{1, 1, 2, 2, 2}));
}

TEST(IntervalPass, SizeRuleChoosesTheFirstPassingRegion) {
  ArtImage img({"......", ".#..#.", "....#.", "....#.", "......"});
  CColorRegion grower;
  // The single pixel is created first; with minHeight 1 only the bar passes.
  EXPECT_EQ(RunInterval(grower, img).rect, (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(RunInterval(grower, img, 1).rect, (std::vector<int>{4, 1, 4, 3, 3}));
  EXPECT_EQ(RunInterval(grower, img, 3).nOut, 0);
  // Width right - left + 1 must stay below maxWidth.
  EXPECT_EQ(RunInterval(grower, img, 0, kNoLimit, 1).nOut, 0);
}

TEST(IntervalPass, RepeatedCallsMatchAFreshObjectAcrossTableResets) {
  // 12 x 9 with many single-pixel regions: the table runs short and resets.
  ArtImage img({"............", ".#.#.#.#.#..", "............", ".#.#.#.#.#..", "............",
                ".#.#.#.#.#..", "............", ".#.#.#.#.#..", "............"});
  CColorRegion reused;
  IntervalResult first = RunInterval(reused, img, 0);
  // 108 is 12 * 9, and the ratio is GetMemEx(12, 9).
  EXPECT_EQ(reused.m_nSizeInter, 108);
  EXPECT_FLOAT_EQ(reused.m_fRatio, 1.4f);
  bool sawReset = false;
  for (int call = 0; call < 12; call++) {
    int before = reused.m_nToRegion;
    IntervalResult again = RunInterval(reused, img, 0);
    CColorRegion fresh;
    EXPECT_EQ(again.rect, RunInterval(fresh, img, 0).rect);
    EXPECT_EQ(again.rect, first.rect);
    // m_nToRegion dropping between calls marks a table reset. Resets happen only when it had
    // reached at least 95, and results must match a new grower whether or not one happens.
    if (reused.m_nToRegion < before) {
      sawReset = true;
      EXPECT_GE(before, 95);
    } else {
      EXPECT_LT(before, 95);
    }
  }
  EXPECT_TRUE(sawReset);
}

TEST(IntervalPass, OutsideItsLimitsFindsNothing) {
  CColorRegion grower;
  ArtImage narrow({"#", "#", "#"});
  // A one-column image yields nothing.
  EXPECT_EQ(RunInterval(grower, narrow).nOut, 0);
  // Three sampled rows of an image five rows high do not fit the step-2 table.
  ArtImage odd({".....", ".##..", ".##..", ".##..", "....."});
  // With a step of 2, the 5-row image yields no region even though it holds a 3 x 3 block.
  EXPECT_EQ(RunInterval(grower, odd, 0, kNoLimit, kNoLimit, 1, 2).nOut, 0);
}

TEST(IntervalPass, TallerImageAfterAWideOneGetsAFullChangeList) {
  CColorRegion grower;
  std::vector<std::string> wide(2, std::string(40, '.'));
  ArtImage first(wide);
  RunInterval(grower, first);
  // Same pixel count, many more rows: every last-column pixel must be restored.
  std::vector<std::string> tall(40, std::string(".#"));
  ArtImage second(tall);
  const std::vector<unsigned char> before = second.px;
  RunInterval(grower, second);
  EXPECT_EQ(second.px, before);
}

TEST(IntervalPass, RandomImagesKeepBoxesAroundTheirSamples) {
  std::mt19937 rng(777);
  CColorRegion reused;
  for (int trial = 0; trial < 60; trial++) {
    const int w = 8 + trial % 9, h = 6 + trial % 7;
    std::bernoulli_distribution ink(0.15 + 0.01 * (trial % 30));
    std::vector<std::string> rows(h, std::string(w, '.'));
    for (auto& r : rows)
      for (auto& c : r) c = ink(rng) ? '#' : '.';
    ArtImage img(rows);
    const std::vector<unsigned char> before = img.px;
    IntervalResult r = RunInterval(reused, img);
    // Every random image must be restored exactly, whatever the pass changed while it ran.
    EXPECT_EQ(img.px, before);
    if (r.nOut == 1) {
      // Every sample counted lies inside the box.
      int inside = 0;
      // Counts the ink pixels inside the reported box. The reported count, which covers only
      // sampled pixels, cannot exceed them.
      for (int y = r.rect[1]; y <= r.rect[3]; y++)
        for (int x = r.rect[0]; x <= r.rect[2]; x++) inside += img.px[y * w + x] == 0;
      EXPECT_LE(r.rect[4], inside) << "trial " << trial;
    }
    CColorRegion fresh;
    // A reused grower must match a new one for each random size, including after table resets.
    IntervalResult f = RunInterval(fresh, img);
    EXPECT_EQ(r.nOut, f.nOut);
    EXPECT_EQ(r.rect, f.rect);
  }
}

TEST(IntervalPass, GetMemExRatio) {
  // For 12 x 9 the formula gives 16 * 12 * 21 / 108, about 37.3, so 1.4 is the smaller bound. For
  // 1000 x 1000 the formula gives 0.384.
  EXPECT_FLOAT_EQ(GetMemEx(12, 9), 1.4f);
  // 16 * 12 * (w + h) / (w * h) when that is the smaller bound.
  EXPECT_FLOAT_EQ(GetMemEx(1000, 1000), 16.0f * 12.0f * 2000.0f / 1e6f);
}

// ---------------------------------------------------------------------------
// Union-find labeller

struct LabelCase {
  const char* name;
  std::vector<std::string> rows;
  // The return value is one more than the number of regions in every case listed.
  int result;
  std::vector<Box> regions;
  // Labels are numbered from 1 in raster order of each region's first block, and background is 0.
  std::vector<unsigned> labels;  // row-major, empty: not checked
};
// Failures name the case, not its bytes.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class UnionFindLabeller : public ::testing::TestWithParam<LabelCase> {};

TEST_P(UnionFindLabeller, LabelsRegionsInRasterOrderOfTheirFirstBlock) {
  const LabelCase& c = GetParam();
  ArtImage img(c.rows);
  // Holds a pointer the call replaces with its own label image. The final one is released with
  // delete[] at the end.
  unsigned int* labels = new unsigned int[3];  // replaced by the call
  RegionObjArr out;
  EXPECT_EQ(FindCCRegion(img.data(), img.w, img.h, 0, 0, img.w, 0, img.h, labels, out, 1, 1), c.result);
  EXPECT_EQ(BoxesOf(out), c.regions);
  if (!c.labels.empty()) {
    std::vector<unsigned> got(labels, labels + img.w * img.h);
    EXPECT_EQ(got, c.labels);
  }
  CCharacterObjArr chars;
  // The second call receives the label pointer left by the first.
  EXPECT_EQ(FindCCRegion(img.data(), img.w, img.h, 0, 0, img.w, 0, img.h, labels, chars, 1, 1), c.result);
  EXPECT_EQ(BoxesOf(chars), c.regions);
  delete[] labels;
}

// In ThreeRegions the top-left block is label 1, the right column 2 and the lone pixel 3,
// following the raster order of their first blocks.
INSTANTIATE_TEST_SUITE_P(
    Examples, UnionFindLabeller,
    ::testing::Values(
        LabelCase{"ThreeRegions",
                  {"##..#", "#...#", "..#..", "....."},
                  4,
                  {Box(0, 0, 1, 1, 3), Box(4, 0, 4, 1, 2), Box(2, 2, 2, 2, 1)},
                  {1, 1, 0, 0, 2, 1, 0, 0, 0, 2, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}},
        LabelCase{"OddSquare", {"###", "###", "###"}, 2, {Box(0, 0, 2, 2, 9)}, {}},
        LabelCase{"TwoColumns", {"#.#", "#.#"}, 3, {Box(0, 0, 0, 1, 2), Box(2, 0, 2, 1, 2)}, {}},
        // Joined only through the above-right block at the start of the second block row.
        LabelCase{"JoinedAboveRight", {"......", "....#.", "...#..", "......"}, 2, {Box(3, 1, 4, 2, 2)}, {}},
        LabelCase{"Nothing", {"...", "..."}, 1, {}, {0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

TEST(UnionFindLabeller, RingJoinsLabelsMadeApart) {
  // Two arms labelled separately meet at the bottom: one region.
  ArtImage img({"#....#", "#....#", "#....#", "######"});
  unsigned int* labels = nullptr;
  RegionObjArr out;
  // The arms receive different labels on the first rows, and the bottom row joins them. After
  // resolution every ink pixel carries label 1.
  EXPECT_EQ(FindCCRegion(img.data(), img.w, img.h, 0, 0, img.w, 0, img.h, labels, out, 1, 1), 2);
  EXPECT_EQ(BoxesOf(out), (std::vector<Box>{Box(0, 0, 5, 3, 12)}));
  for (int i = 0; i < img.w * img.h; i++) EXPECT_EQ(labels[i], img.px[i] == 0 ? 1u : 0u);
  delete[] labels;
}

TEST(UnionFindLabeller, EmptyWindowGivesZeroLabels) {
  ArtImage img({"##", "##"});
  unsigned int* labels = nullptr;
  RegionObjArr out;
  // x0 of 2 and x1 of 1 give an empty window. The call returns 1, finds no regions, and still
  // writes zero labels for all four pixels.
  EXPECT_EQ(FindCCRegion(img.data(), img.w, img.h, 0, 2, 1, 0, 2, labels, out, 1, 1), 1);
  EXPECT_EQ(out.GetSize(), 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(labels[i], 0u);
  delete[] labels;
}

TEST(UnionFindLabeller, SetUnionKeepsTheSmallerRootAndCompresses) {
  // A parent table in which every entry starts as its own root.
  unsigned int table[4] = {0, 1, 2, 3};
  // Joining 3 and 2 makes 2 the root of 3 and returns it, because the smaller root wins.
  EXPECT_EQ(set_union(table, 3, 2), 2u);
  EXPECT_EQ(std::vector<unsigned>(table, table + 4), (std::vector<unsigned>{0, 1, 2, 2}));
  // Joining 3 with 1 leaves 1 as the root of 2 and 3, so later lookups from 3 reach 1 directly.
  EXPECT_EQ(set_union(table, 3, 1), 1u);
  EXPECT_EQ(std::vector<unsigned>(table, table + 4), (std::vector<unsigned>{0, 1, 1, 1}));
  // Joining 2 with itself returns its root, now 1, and changes nothing.
  EXPECT_EQ(set_union(table, 2, 2), 1u);
}

}  // namespace
