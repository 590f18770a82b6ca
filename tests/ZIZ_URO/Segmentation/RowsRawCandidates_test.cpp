// Raw character candidates: the segmenter's region grower, the shape and
// alignment filter of raw regions, and the candidate passes over a binary
// plate.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "SegTestUtil.h"
#include "Segmentation.h"

namespace {

using segtest::Image;

struct Box {
  int left, top, right, bottom;
  bool operator==(const Box& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator<(const Box& o) const { return left < o.left || (left == o.left && top < o.top); }
};

std::vector<Box> Boxes(CCharacterObjArr& arr, bool sorted = true) {
  std::vector<Box> v;
  for (int i = 0; i < arr.GetSize(); i++) v.push_back({arr[i].m_nLeft, arr[i].m_nTop, arr[i].m_nRight, arr[i].m_nBottom});
  if (sorted) std::sort(v.begin(), v.end());
  return v;
}

void Fill(Image& img, const Box& b) { img.FillRect(b.left, b.top, b.right, b.bottom, 0); }

// ---------------------------------------------------------------------------
// Region grower

// Solid ink blocks of 9 columns at x = 5, 20, ... with the given heights
// (top at row 5), plus one 10 and one 11 columns wide.
struct SizeFixture {
  Image img{140, 30, 255};
  SizeFixture() {
    const int heights[] = {5, 6, 9, 10};
    for (int i = 0; i < 4; i++) Fill(img, {5 + 15 * i, 5, 13 + 15 * i, 4 + heights[i]});
    Fill(img, {65, 5, 74, 12});   // dw 9
    Fill(img, {80, 5, 90, 12});   // dw 10
  }
};

TEST(RowsRegionGrower, SizeLimitsAreExclusiveAndTheWidthLimitInclusive) {
  SizeFixture f;
  CSegmentation seg;
  CCharacterObjArr arr;
  // Kept: minHeight 5 < H < maxHeight 10 and right - left <= 9.
  seg.RegionsGrow_Recdetect(arr, f.img.data(), f.img.w, f.img.h, 0, 0, f.img.w, 0, f.img.h, 10, 5, 9);
  EXPECT_EQ(Boxes(arr), (std::vector<Box>{{20, 5, 28, 10}, {35, 5, 43, 13}, {65, 5, 74, 12}}));
  for (int i = 0; i < arr.GetSize(); i++)
    EXPECT_EQ(arr[i].m_nPixelCount, (arr[i].m_nRight - arr[i].m_nLeft + 1) * (arr[i].m_nBottom - arr[i].m_nTop + 1));

  int count = -1;
  CCharacterObjArr counted;
  seg.RegionsGrow_Recdetect_CountOBJ(counted, f.img.data(), f.img.w, f.img.h, 0, 0, f.img.w, 0, f.img.h, 10, 5, 9,
                                     count);
  EXPECT_EQ(count, 6) << "regions before the size filter";
  EXPECT_EQ(Boxes(counted), Boxes(arr));
}

TEST(RowsRegionGrower, FramesTheImageCopyAndReplacesTheArray) {
  Image img(40, 30, 255);
  Fill(img, {0, 0, 6, 9});      // touches the top-left corner
  Fill(img, {30, 20, 39, 29});  // touches the bottom-right corner
  Fill(img, {15, 10, 20, 15});  // inside
  const Image before = img;

  CSegmentation seg;
  CCharacterObjArr arr;
  CCharacterObj stale = segtest::Obj(1, 1, 2, 2, 4, 7);
  stale.m_fError = 5.0f;
  stale.m_fFeature[1] = 3.0f;
  segtest::Append(arr, stale);
  segtest::Append(arr, stale);
  segtest::Append(arr, stale);
  segtest::Append(arr, stale);

  seg.RegionsGrow_Recdetect(arr, img.data(), img.w, img.h, 0, 0, img.w, 0, img.h, 100, 0, 100);
  EXPECT_EQ(Boxes(arr), (std::vector<Box>{{1, 1, 6, 9}, {15, 10, 20, 15}, {30, 20, 38, 28}}));
  EXPECT_EQ(img.px, before.px) << "the image is not modified";
  for (int i = 0; i < arr.GetSize(); i++) {
    EXPECT_EQ(arr[i].m_nType, 0);
    EXPECT_EQ(arr[i].m_fError, 0.0f);
    EXPECT_EQ(arr[i].m_fFeature[1], 0.0f);
    EXPECT_EQ(arr[i].m_nBestIndex, -1);
  }

  // Nothing in the window: the old contents are gone all the same.
  seg.RegionsGrow_Recdetect(arr, img.data(), img.w, img.h, 0, 8, 12, 18, 28, 100, 0, 100);
  EXPECT_EQ(arr.GetSize(), 0);
}

// ---------------------------------------------------------------------------
// Shape and alignment filter

struct Objects : CCharacterObjArr {
  explicit Objects(const std::vector<Box>& boxes) {
    for (const Box& b : boxes) segtest::Append(*this, segtest::Obj(b.left, b.top, b.right, b.bottom));
  }
};

TEST(RowsAlignment, ShapeFilterComparesTheSinglePrecisionRatioInDouble) {
  // Every box has the size (dw, dh) at its own x.
  const struct {
    int dw, dh, mode;
    bool kept;
  } cases[] = {
      {3, 20, 1, false},   // too thin
      {4, 20, 1, true},
      {9, 7, 1, false},    // too low
      {9, 8, 1, true},
      {9, 15, 0, false},
      {9, 16, 0, true},
      {4, 40, 1, true},    // 0.1f lies above 0.1
      {4, 41, 1, false},
      {32, 10, 1, false},  // 3.2f lies above 3.2
      {31, 10, 1, true},
      {26, 16, 0, true},   // 1.625
      {27, 16, 0, false},  // 1.6875
      {3, 20, 0, false},
      {4, 26, 0, true},    // 0.1538
      {4, 27, 0, false},   // 0.1481
  };
  for (const auto& c : cases) {
    Objects arr({{100, 10, 100 + c.dw, 10 + c.dh}});
    alt_distFeature(arr, nullptr, 0, 0, c.mode);
    EXPECT_EQ(arr.GetSize(), c.kept ? 1 : 0) << c.dw << "x" << c.dh << " mode " << c.mode;
  }
}

TEST(RowsAlignment, ClusterOfNearestObjectsMustLineUp) {
  const struct {
    const char* what;
    std::vector<Box> boxes;
    int mode;
    int result;
    int left;  // objects left after the shape filter
  } cases[] = {
      {"three in line", {{0, 10, 9, 29}, {15, 10, 24, 29}, {30, 10, 39, 29}}, 1, 1, 3},
      {"mode 0 needs four", {{0, 10, 9, 29}, {15, 10, 24, 29}, {30, 10, 39, 29}}, 0, 0, 3},
      {"four in line", {{0, 10, 9, 29}, {15, 10, 24, 29}, {30, 10, 39, 29}, {45, 10, 54, 29}}, 0, 1, 4},
      // spread of tops plus spread of bottoms against the mean height 10
      {"spread equals height", {{0, 0, 5, 10}, {15, 0, 20, 10}, {30, 5, 35, 15}}, 1, 1, 3},
      {"spread above height", {{0, 0, 5, 10}, {15, 0, 20, 10}, {30, 6, 35, 16}}, 1, 0, 3},
      {"shape filter leaves two", {{0, 10, 9, 29}, {15, 10, 24, 29}, {30, 10, 32, 29}}, 1, 0, 2},
      // The line of three wins over the scattered ones, which stay in the array.
      {"noise around a line",
       {{0, 10, 9, 29}, {15, 40, 24, 69}, {30, 10, 39, 29}, {45, 0, 60, 12}, {60, 10, 69, 29}},
       1, 1, 5},
      // Two clusters with the same sums of distances: the low one (A, tops
      // 10, 10, 22, 20 high) spreads 24 over 20 and fails, the tall one (B,
      // 40 high) 24 over 40 and passes. The first of the equal sums decides;
      // a lone object C at index 0 is never the winner.
      {"equal sums, the failing cluster first",
       {{0, 0, 10, 10}, {20, 10, 30, 30}, {40, 10, 50, 30}, {60, 22, 70, 42}, {80, 10, 90, 50}, {100, 10, 110, 50},
        {120, 22, 130, 62}},
       1, 0, 7},
      {"equal sums, the passing cluster first",
       {{0, 0, 10, 10}, {80, 10, 90, 50}, {100, 10, 110, 50}, {120, 22, 130, 62}, {20, 10, 30, 30}, {40, 10, 50, 30},
        {60, 22, 70, 42}},
       1, 1, 7},
  };
  for (const auto& c : cases) {
    Objects arr(c.boxes);
    EXPECT_EQ(alt_distFeature(arr, nullptr, 0, 0, c.mode), c.result) << c.what;
    EXPECT_EQ(arr.GetSize(), c.left) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Candidate passes

class RowsRawCandidates : public ::testing::Test {
 protected:
  CSegmentation seg;
  CCharacterObjArr out;

  int Find(Image& img, float charH, const CRect& plate) {
    seg.m_pGroupChar->m_fCharHeight = charH;
    seg.m_rcPlate = plate;
    return seg.FindGroupRaw(img.data(), img.w, img.h, out);
  }
  static CRect Inner(const Image& img) { return CRect(2, 2, img.w - 3, img.h - 3); }
};

TEST_F(RowsRawCandidates, NoAlignedTextMeansNoCandidate) {
  const struct {
    const char* what;
    int chars;
    float charH;
  } cases[] = {
      {"two characters", 2, 20.0f},
      {"zero character height leaves no width", 5, 0.0f},
  };
  for (const auto& c : cases) {
    Image img(200, 40, 255);
    for (int i = 0; i < c.chars; i++) Fill(img, {40 + 18 * i, 10, 49 + 18 * i, 29});
    segtest::Append(out, segtest::Obj(1, 1, 5, 5));
    EXPECT_EQ(Find(img, c.charH, Inner(img)), 0) << c.what;
    EXPECT_EQ(out.GetSize(), 0) << c.what;
    EXPECT_EQ(seg.m_nPlateLeft, 0) << c.what;
    EXPECT_EQ(seg.m_nPlateRight, 200) << c.what;
    EXPECT_EQ(seg.m_pRawImage, nullptr) << c.what;
  }
}

TEST_F(RowsRawCandidates, PlainRowGivesFreshFirstPassCandidates) {
  Image img(200, 40, 255);
  for (int i = 0; i < 5; i++) Fill(img, {40 + 18 * i, 10, 49 + 18 * i, 29});
  img.FillRect(45, 12, 46, 14, 255);  // a hole: the pixel count is not the box area
  Fill(img, {150, 30, 151, 31});      // a speck, removed by the size filter
  const Image before = img;

  ASSERT_EQ(Find(img, 20.0f, Inner(img)), 5);
  EXPECT_EQ(Boxes(out, false), (std::vector<Box>{{40, 10, 49, 29}, {58, 10, 67, 29}, {76, 10, 85, 29},
                                                 {94, 10, 103, 29}, {112, 10, 121, 29}}));
  for (int i = 0; i < out.GetSize(); i++) {
    EXPECT_EQ(out[i].m_nType, 0);
    EXPECT_EQ(out[i].m_nPixelCount, i == 0 ? 194 : 200);
    EXPECT_EQ(out[i].m_nPixelCount2, out[i].m_nPixelCount);
    EXPECT_EQ(out[i].m_fError, 0.0f);
    EXPECT_EQ(out[i].m_nBestIndex, -1);
  }
  EXPECT_EQ(seg.m_arrRawObj.GetSize(), 5);
  EXPECT_EQ(img.px, before.px);
  ASSERT_NE(seg.m_pRawImage, nullptr);
  EXPECT_TRUE(std::equal(before.px.begin(), before.px.end(), seg.m_pRawImage));
  // Nothing narrows the text: the limits are one column inside the image.
  EXPECT_EQ(seg.m_nPlateLeft, 1);
  EXPECT_EQ(seg.m_nPlateRight, 199);
}

TEST_F(RowsRawCandidates, FullHeightBlobIsNeverACandidate) {
  // A dark band over the plate's height beside three characters; it is a
  // blob when it is more than 1.5 times as wide as high (38 rows).
  const struct {
    int width;
    bool candidate;
  } cases[] = {{58, false}, {57, true}};
  for (const auto& c : cases) {
    Image img(200, 40, 255);
    for (int i = 0; i < 3; i++) Fill(img, {20 + 15 * i, 10, 29 + 15 * i, 29});
    const Box band = {120, 1, 120 + c.width - 1, 38};
    Fill(img, band);
    ASSERT_EQ(Find(img, 20.0f, Inner(img)), c.candidate ? 4 : 3) << c.width;
    const std::vector<Box> boxes = Boxes(out);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), band), c.candidate ? 1 : 0) << c.width;
  }
}

TEST_F(RowsRawCandidates, RefusedRegionComesBackAsTypeOneAndATallBarNarrowsTheLimits) {
  // A large blob (dw 108 of an image 216 wide) is refused by the first pass
  // and let in by a later one, whether or not the text limits are narrow. A
  // bar taller than 1.5 character heights left of the text sets the left limit.
  for (int withBar = 0; withBar < 2; withBar++) {
    Image img(216, 44, 255);
    for (int i = 0; i < 3; i++) Fill(img, {30 + 15 * i, 12, 39 + 15 * i, 31});
    const Box blob = {100, 4, 208, 38};
    Fill(img, blob);
    const Box bar = {20, 2, 25, 41};
    if (withBar) Fill(img, bar);
    const int n = Find(img, 24.0f, Inner(img));
    const std::vector<Box> boxes = Boxes(out, false);
    ASSERT_EQ(n, withBar ? 5 : 4) << withBar;
    EXPECT_EQ(boxes.back(), blob) << "appended after the first-pass candidates";
    EXPECT_EQ(out[n - 1].m_nType, 1);
    for (int i = 0; i < n - 1; i++) EXPECT_EQ(out[i].m_nType, 0) << i;
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), bar), withBar);
    EXPECT_EQ(seg.m_nPlateLeft, withBar ? 26 : 1);
    EXPECT_EQ(seg.m_nPlateRight, 215);
  }
}

TEST_F(RowsRawCandidates, ThirdPassReplacesAMuchWiderCandidateThatSwallowedACharacter) {
  // A U-shaped bit of the plate frame around a character, beside three characters.
  // The character is 8 wide: the frame piece goes once its right - left reaches 40.
  const struct {
    const char* what;
    int uWidth;
    Box inner;
    bool replaced;
  } cases[] = {
      {"far more than five times as wide", 60, {125, 10, 132, 25}, true},
      {"exactly five times as wide", 41, {115, 10, 122, 25}, true},
      {"less than five times", 40, {115, 10, 122, 25}, false},
      {"character too thin", 60, {125, 10, 129, 26}, false},
  };
  for (const auto& c : cases) {
    Image img(200, 40, 255);
    for (int i = 0; i < 3; i++) Fill(img, {20 + 15 * i, 10, 29 + 15 * i, 29});
    const int l = 100, r = 100 + c.uWidth - 1;
    Fill(img, {l, 6, l + 2, 33});
    Fill(img, {r - 2, 6, r, 33});
    Fill(img, {l, 31, r, 33});
    Fill(img, c.inner);
    const Box u = {l, 6, r, 33};

    const int n = Find(img, 20.0f, Inner(img));
    const std::vector<Box> boxes = Boxes(out, false);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), u), c.replaced ? 0 : 1) << c.what;
    if (c.replaced) {
      // The character stays where the first pass put it and comes once more at the end.
      ASSERT_EQ(n, 5) << c.what;
      EXPECT_EQ(boxes.back(), c.inner) << c.what;
      EXPECT_EQ(out[4].m_nType, 1) << c.what;
      EXPECT_EQ(std::count(boxes.begin(), boxes.end(), c.inner), 2) << c.what;
    } else {
      EXPECT_EQ(n, 5) << c.what;
      EXPECT_EQ(std::count(boxes.begin(), boxes.end(), c.inner), 1) << c.what;
    }
  }
}

}  // namespace
