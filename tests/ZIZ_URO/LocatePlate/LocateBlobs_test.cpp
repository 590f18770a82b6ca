// Blob collection and the statistics filters of the locator.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "qeLPRLocatePlate.h"

namespace {

RegionObj Region(int left, int top, int w, int h, int count) {
  RegionObj r;
  r.m_nLeft = static_cast<short>(left);
  r.m_nTop = static_cast<short>(top);
  r.m_nRight = static_cast<short>(left + w);
  r.m_nBottom = static_cast<short>(top + h);
  r.m_nPixelCount = count;
  return r;
}

struct BlobCase {
  const char* name;
  int w, h;        // inclusive size of the blob
  int top;
  bool diagonal;   // a one-pixel diagonal line instead of a filled box
  int limitAbove;  // percent
  bool kept;
};
// Failures name the case, not its bytes.
void PrintTo(const BlobCase& c, std::ostream* os) { *os << c.name; }

class FindAllCharsFilter : public ::testing::TestWithParam<BlobCase> {};

TEST_P(FindAllCharsFilter, KeepsCharacterLikeBlobs) {
  const BlobCase& c = GetParam();
  const int W = 300, H = 300;  // tall blobs are those above 300 / 15 = 20 rows
  std::vector<unsigned char> mono(W * H, 255);
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++)
      if (!c.diagonal || x == y) mono[(c.top + y) * W + 100 + x] = 0;
  CLocatePlate lp;
  lp.m_vyso_tot = 10;  // least height 8
  lp.m_vyso_tod = 100;
  lp.m_ngag_tod = 100;
  lp.m_sootn_ngca_min = 0.1f;  // least ratio 0.15, 0.3 for tall blobs
  lp.m_sootn_ngca_max = 3.0f;
  lp.m_plotn_tot = 0.1f;  // least fill 0.025
  lp.m_LimitAboveForDetection = c.limitAbove;
  lp.m_LimitUnderForDetection = 0;
  RegionObjArr out;
  lp.FindAllChars(out, mono.data(), W, H, 1, 1);
  EXPECT_EQ(lp.m_arrRawRegions.GetSize(), 1);
  EXPECT_EQ(out.GetSize(), c.kept ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindAllCharsFilter,
    ::testing::Values(BlobCase{"LeastHeight", 4, 8, 50, false, 0, true},
                      BlobCase{"BelowLeastHeight", 4, 7, 50, false, 0, false},
                      BlobCase{"RatioAtMaximum", 30, 10, 50, false, 0, true},
                      BlobCase{"RatioAboveMaximum", 31, 10, 50, false, 0, false},
                      BlobCase{"ShortNarrow", 4, 20, 50, false, 0, true},
                      BlobCase{"ShortRatioAtLeast", 3, 20, 50, false, 0, true},  // 3 / 20 = 0.15
                      BlobCase{"TallRatioAtLeast", 9, 30, 50, false, 0, true},   // 9 / 30 = 0.3
                      BlobCase{"TallNarrow", 6, 30, 50, false, 0, false},
                      BlobCase{"TallWideEnough", 10, 30, 50, false, 0, true},
                      BlobCase{"SparseFill", 50, 50, 50, true, 0, false},
                      BlobCase{"FillAtLeast", 40, 40, 50, true, 0, true},  // 40 / 1600 = 0.025
                      BlobCase{"FillBelowLeast", 41, 41, 50, true, 0, false},
                      BlobCase{"TopAtLimit", 4, 10, 30, false, 10, true},
                      BlobCase{"TopAboveLimit", 4, 10, 29, false, 10, false}),
    [](const ::testing::TestParamInfo<BlobCase>& info) { return std::string(info.param.name); });

TEST(FindAllChars, BottomBandAndFinderLimits) {
  const int W = 100, H = 100;
  std::vector<unsigned char> mono(W * H, 255);
  auto box = [&](int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++) mono[y * W + x] = 0;
  };
  box(10, 10, 5, 12);  // kept
  box(30, 80, 5, 12);  // bottom 91 > 100 - 10
  box(50, 10, 5, 40);  // too tall for the finder (vyso_tod 40)
  box(70, 10, 5, 12);  // kept
  box(90, 79, 5, 12);  // bottom 90 = 100 - 10: kept
  CLocatePlate lp;
  char text[] = "[RawDetect]\nLimitUnderForDetection = 10\n";
  lp.ReadIniFile(text, 0);
  RegionObjArr out;
  lp.FindAllChars(out, mono.data(), W, H, 1, 1);
  EXPECT_EQ(lp.m_arrRawRegions.GetSize(), 4);
  ASSERT_EQ(out.GetSize(), 3);
  EXPECT_EQ(out[0].m_nLeft, 10);
  EXPECT_EQ(out[1].m_nLeft, 70);
  EXPECT_EQ(out[2].m_nLeft, 90);
}

TEST(FindAllChars, WidthLimitIsCappedAt150) {
  // ngag_tod 200, but the finder drops every blob whose right - left exceeds 150.
  for (int width : {151, 152}) {
    SCOPED_TRACE(width);
    const int W = 400, H = 200;
    std::vector<unsigned char> mono(W * H, 255);
    for (int y = 20; y < 80; y++)
      for (int x = 10; x < 10 + width; x++) mono[y * W + x] = 0;
    CLocatePlate lp;
    char text[] = "[RawDetect]\nngag_tod = 200\nvyso_tod = 100\n";
    lp.ReadIniFile(text, 0);
    RegionObjArr out;
    lp.FindAllChars(out, mono.data(), W, H, 1, 1);
    EXPECT_EQ(out.GetSize(), width <= 151 ? 1 : 0);
  }
}

// Candidates of known ratings with steps 1 (sizes are right - left, bottom - top).
RegionObj Perfect(int i) { return Region(i * 20, 0, 10, 24, 137); }   // 10 x 10 x 10 / 3 -> 255
RegionObj Medium(int i) { return Region(i * 20, 0, 4, 11, 30); }     // height score 5 -> 166
RegionObj Low(int i) { return Region(i * 20, 0, 2, 8, 13); }         // rated below 100

struct MarkCase {
  const char* name;
  RegionObj region;
  int mark;
};
// Failures name the case, not its bytes.
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class BaseStatisticRating : public ::testing::TestWithParam<MarkCase> {};

TEST_P(BaseStatisticRating, RatesHeightShapeAndFill) {
  CLocatePlate lp;
  lp.m_arrCandidates.SetSize(1);
  lp.m_arrCandidates[0] = GetParam().region;
  lp.Remove_Base_Statistic(90, 80, 18, 70, 1.8f, 3.0f, 0.40001f, 0.60002f, 1, 1);
  ASSERT_EQ(lp.m_arrCandidates.GetSize(), 1);
  EXPECT_EQ(lp.m_arrCandidates[0].m_nMark, GetParam().mark);
}

INSTANTIATE_TEST_SUITE_P(
    Ratings, BaseStatisticRating,
    ::testing::Values(MarkCase{"Perfect", Perfect(0), 255},                  // capped, not 333
                      MarkCase{"Medium", Medium(0), 166},                    // H = 12: (12 - 6) * 10 / 12 = 5
                      MarkCase{"Height6", Region(0, 0, 2, 5, 9), 0},         // H = 6: height score 0
                      MarkCase{"Height100", Region(0, 0, 40, 99, 2050), 238},  // H = 100: 10 - 300 / 105
                      MarkCase{"Height175", Region(0, 0, 70, 174, 6212), 0},   // H = 175: 0
                      MarkCase{"Square", Region(0, 0, 24, 24, 312), 111},    // aspect 1.0: (1 - 0.6) * 10 / 1.2
                      MarkCase{"SparseFill", Region(0, 0, 10, 24, 20), 0}),  // fill 0.07: below a third of the floor
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

struct CutCase {
  const char* name;
  int perfect, medium, low;
  int kept;
};
// Failures name the case, not its bytes.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class BaseStatisticCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(BaseStatisticCut, KeepsTheBestRated) {
  const CutCase& c = GetParam();
  CLocatePlate lp;
  int i = 0;
  for (int k = 0; k < c.low; k++, i++) {
    RegionObj r = Low(i);
    lp.m_arrCandidates.SetAtGrow(i, r);
  }
  for (int k = 0; k < c.medium; k++, i++) {
    RegionObj r = Medium(i);
    lp.m_arrCandidates.SetAtGrow(i, r);
  }
  for (int k = 0; k < c.perfect; k++, i++) {
    RegionObj r = Perfect(i);
    lp.m_arrCandidates.SetAtGrow(i, r);
  }
  lp.Remove_Base_Statistic(90, 80, 18, 70, 1.8f, 3.0f, 0.40001f, 0.60002f, 1, 1);
  EXPECT_EQ(lp.m_arrCandidates.GetSize(), c.kept);
  for (int k = 1; k < lp.m_arrCandidates.GetSize(); k++)
    EXPECT_GE(lp.m_arrCandidates[k - 1].m_nMark, lp.m_arrCandidates[k].m_nMark);
}

INSTANTIATE_TEST_SUITE_P(Cuts, BaseStatisticCut,
                         ::testing::Values(CutCase{"ManyStrong", 85, 0, 15, 80},
                                           CutCase{"FiftyAboveHundred", 25, 25, 50, 80},
                                           CutCase{"MoreThanStrongKeepAboveHundred", 0, 86, 14, 86},
                                           CutCase{"CapAtMostKept", 0, 95, 5, 90},
                                           CutCase{"Few", 3, 2, 1, 6}),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST(ToMarkDifference, ComparesInclusiveSizes) {
  CLocatePlate lp;
  RegionObj small = Region(0, 0, 8, 8, 1);  // 9 x 9 inclusive
  EXPECT_EQ(lp.ToMarkDifference(small, small, 0, 800), 0);
  RegionObj big = Region(0, 0, 19, 29, 1);  // 20 x 30: biases 2 and 3
  EXPECT_EQ(lp.ToMarkDifference(big, big, 0, 800), 0);
  RegionObj other = Region(5, 5, 9, 29, 1);  // 10 x 30
  EXPECT_EQ(lp.ToMarkDifference(big, other, 0, 800), 10 * (10 + 2) / 22 + 10 * 3 / 33);
}

TEST(RemoveWeightStatistic, BlobsBelowARowRiseAndAreCut) {
  CLocatePlate lp;
  // Three blobs of one row see each other in their middle bands with equal
  // shapes, so their weights fall to 0. A short blob below the row counts
  // them as neighbours of fitting size and rises.
  lp.m_arrCandidates.SetSize(4);
  lp.m_arrCandidates[0] = Region(0, 0, 10, 20, 1);
  lp.m_arrCandidates[1] = Region(15, 0, 10, 20, 1);
  lp.m_arrCandidates[2] = Region(18, 25, 6, 10, 1);
  lp.m_arrCandidates[3] = Region(30, 0, 10, 20, 1);
  lp.Remove_weight_Statistic(2, 0, 800);
  ASSERT_EQ(lp.m_arrCandidates.GetSize(), 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(lp.m_arrCandidates[i].m_nMark, 0);
    EXPECT_EQ(lp.m_arrCandidates[i].m_nTop, 0);
  }

  // The least-kept count wins over the number of zero marks.
  lp.m_arrCandidates.SetSize(4);
  lp.m_arrCandidates[3] = Region(18, 25, 6, 10, 1);
  lp.Remove_weight_Statistic(4, 0, 800);
  EXPECT_EQ(lp.m_arrCandidates.GetSize(), 4);
  EXPECT_EQ(lp.m_arrCandidates[3].m_nMark, 2);
}

}  // namespace
