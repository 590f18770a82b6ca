// Whole detections on drawn scenes: dark and light plates, empty images,
// repeatability, and the image-in entry point.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qeLPRLocatePlate.h"

namespace {

// Configuration text handed to ReadIniFile by Detector and by the Process tests. The candidate
// counts, region counts and boxes asserted below were all checked against these values, so
// changing any of them can break those expectations.
const char kIni[] =
    "[RawDetect]\n"
    "max_num_chars_RAW = 9\nmin_num_chars_RAW = 3\nsootn_ngca_min = 10\nsootn_ngca_max = 300\n"
    "vyso_tot = 5\nvyso_tod = 40\nngag_tod = 40\nplotn_tod = 90\nplotn_tot = 10\n"
    "LimitAboveForDetection = 0\nLimitUnderForDetection = 0\nzazo_nhos = 150\nrazn_ca = 20\n"
    "NumRemove = 4\nskipMonoy = 2\nskipMonox = 2\nNumCharMajarity = 6\nsl_poter_cha = 0\n"
    "MonoCutTopBottom = 1\nUseOneRaw = 1\nThreshMonoRaw = 10\nMatrixMonoRaw = 24\n"
    "ExDetechGreen = 0\nRatioExpandPlate = 300\n";

// Characters of the drawn plate span this rectangle (x 212..~420, y 170..198).
const cv::Rect kTextArea(212, 170, 200, 29);

// A seven-character plate drawn into a 640 x 360 grey scene.
cv::Mat PlateScene(int background, int plate, int ink) {
  // A freshly allocated single-channel Mat is continuous. DetectText is given only width and
  // height, so its stride must equal its width.
  cv::Mat img(360, 640, CV_8UC1, cv::Scalar(background));
  // The plate rectangle covers x 200..439 and y 150..205. That leaves a margin around kTextArea,
  // so the plate's edges stay apart from the characters.
  cv::rectangle(img, cv::Rect(200, 150, 240, 56), cv::Scalar(plate), cv::FILLED);
  const char* text = "12A3456";
  for (int i = 0; text[i] != '\0'; i++) {
    char one[2] = {text[i], '\0'};
    // Each character is drawn on its own at a 30-pixel pitch, so the seventh starts at 212 + 6 *
    // 30 = 392. The tests expect one region per character, seven in all.
    cv::putText(img, one, cv::Point(212 + i * 30, 196), cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(ink), 3);
  }
  return img;
}

// Wraps a configured locator. lightPass sets m_ExDetechGreen, and the light-plate test shows that
// this enables the pass that finds light characters.
struct Detector {
  CLocatePlate lp;
  explicit Detector(bool lightPass = false) {
    std::string ini = kIni;
    lp.ReadIniFile(&ini[0], static_cast<int>(ini.size()));
    lp.m_ExDetechGreen = lightPass ? 1 : 0;
  }
  // The work buffer is filled with 7, a value that is neither 0 nor 255. The first test can then
  // tell that DetectText rewrote every byte. Passing a caller's buffer exposes that binary image
  // after the call.
  bool Run(const cv::Mat& img, CArray<TextRawRegion, TextRawRegion&>& out, std::vector<unsigned char>* work = nullptr) {
    std::vector<unsigned char> local;
    std::vector<unsigned char>& buf = work ? *work : local;
    buf.assign(static_cast<size_t>(img.cols) * img.rows, 7);
    // clone gives a continuous copy whose stride equals cols. This matters for views and crops,
    // because DetectText receives only a pointer, width and height.
    cv::Mat copy = img.clone();
    return lp.DetectText(out, copy.data, buf.data(), img.cols, img.rows);
  }
};

// Uses inclusive bounds: the region must cover columns x..x+width-1 and rows y..y+height-1. For
// kTextArea that is 212..411 and 170..198.
bool Contains(const TextRawRegion& r, const cv::Rect& area) {
  return r.m_nLeft <= area.x && r.m_nTop <= area.y && r.m_nRight >= area.x + area.width - 1 &&
         r.m_nBottom >= area.y + area.height - 1;
}

// Builds one row per candidate so that two runs can be compared with a single EXPECT_EQ on whole
// vectors.
std::vector<std::vector<int>> Summary(CArray<TextRawRegion, TextRawRegion&>& out) {
  std::vector<std::vector<int>> v;
  for (int i = 0; i < out.GetSize(); i++) {
    const TextRawRegion& r = out[i];
    std::vector<int> row = {r.m_nLeft, r.m_nTop, r.m_nRight, r.m_nBottom, r.m_nTopOffset, r.m_nRegionCount,
                            r.m_arrRegionID.GetSize(), r.m_arrRect.GetSize()};
    float s = r.m_fScore;
    int bits;
    // Copying the score's bits instead of converting its value makes two runs compare equal only
    // when their scores are bit-identical.
    std::memcpy(&bits, &s, sizeof(bits));
    row.push_back(bits);
    v.push_back(row);
  }
  return v;
}

// Dark ink (20) on a light plate (230), found without the light pass.
TEST(DetectText, DarkPlateIsTheFirstCandidate) {
  Detector d;
  CArray<TextRawRegion, TextRawRegion&> out;
  std::vector<unsigned char> work;
  cv::Mat img = PlateScene(120, 230, 20);
  const cv::Mat before = img.clone();
  ASSERT_TRUE(d.Run(img, out, &work));
  ASSERT_GE(out.GetSize(), 1);
  // At most four candidates are kept per image, and the noisy-scene test checks the same limit.
  EXPECT_LE(out.GetSize(), 4);
  EXPECT_TRUE(Contains(out[0], kTextArea));
  EXPECT_EQ(out[0].m_nRegionCount, 7);
  EXPECT_EQ(out[0].m_arrRegionID.GetSize(), 7);
  EXPECT_EQ(out[0].m_arrRect.GetSize(), 7);
  for (int i = 0; i < out.GetSize(); i++) {
    // Every candidate must score at least 10, lie inside the 640 x 360 image, and come in
    // non-increasing score order, so out[0] is the best.
    EXPECT_GE(out[i].m_fScore, 10.0f);
    EXPECT_GE(out[i].m_nLeft, 0);
    EXPECT_LE(out[i].m_nRight, 639);
    EXPECT_GE(out[i].m_nTop, 0);
    EXPECT_LE(out[i].m_nBottom, 359);
    if (i > 0) {
      EXPECT_GE(out[i - 1].m_fScore, out[i].m_fScore);
    }
  }
  // The work buffer holds the dark-text binary image: ink only on the grid.
  int ink = 0;
  // Walks the whole work buffer after the call. Every byte must now be 0 or 255, which replaces
  // the 7 that Run wrote.
  for (int y = 0; y < 360; y++)
    for (int x = 0; x < 640; x++) {
      unsigned char v = work[static_cast<size_t>(y) * 640 + x];
      ASSERT_TRUE(v == 0 || v == 255);
      if (v == 0) {
        ink++;
        // Zeros appear only where x and y are both even, the sampling grid of the binarisation.
        EXPECT_TRUE(x % 2 == 0 && y % 2 == 0);
      }
    }
  EXPECT_GT(ink, 0);
  // The grey image is only read.
  EXPECT_EQ(cv::countNonZero(img != before), 0);
}

TEST(DetectText, LightPlateWithTheLightPass) {
  // Light ink (220) on a dark plate (40), which the dark pass alone is not relied on to find.
  cv::Mat img = PlateScene(120, 40, 220);
  Detector d(true);
  CArray<TextRawRegion, TextRawRegion&> out;
  ASSERT_TRUE(d.Run(img, out));
  bool found = false;
  for (int i = 0; i < out.GetSize(); i++) found = found || Contains(out[i], kTextArea);
  EXPECT_TRUE(found);

  // The light pass on its own finds the light characters.
  std::vector<unsigned char> mono(640 * 360);
  // Runs the white-text binarisation directly, with threshold 20, the configured matrix size and
  // steps 2 and 2, into a separate buffer.
  d.lp.MonoImageWhite(img.data, 640, 360, 20, d.lp.m_MatrixMonoRaw, 2, 2, mono.data());
  CArray<TextRawRegion, TextRawRegion&> light;
  // The final true selects the light search. On this binary image it must return exactly one
  // candidate holding all seven characters.
  d.lp.SearchRawText(img.data, mono.data(), 640, 360, light, true);
  ASSERT_EQ(light.GetSize(), 1);
  EXPECT_TRUE(Contains(light[0], kTextArea));
  EXPECT_EQ(light[0].m_arrRegionID.GetSize(), 7);

  // Both passes see the same plate here; only one candidate is kept.
  int overlapping = 0;
  for (int i = 0; i < out.GetSize(); i++) {
    CRect a = out[i].GetRect(), b = light[0].GetRect();
    // IsSubRect with 0.5 is the overlap test used here. Exactly one kept candidate overlaps the
    // light pass's plate, so candidates from the two passes on the same plate are not both kept.
    if (IsSubRect(a, b, 0.5f)) overlapping++;
  }
  EXPECT_EQ(overlapping, 1);
}

TEST(DetectText, NothingInBlankOrUniformImages) {
  Detector d(true);
  // Uniform images at the extremes and the middle: DetectText must return false and leave the
  // output empty.
  for (int value : {0, 128, 255}) {
    cv::Mat img(360, 640, CV_8UC1, cv::Scalar(value));
    CArray<TextRawRegion, TextRawRegion&> out;
    EXPECT_FALSE(d.Run(img, out)) << value;
    EXPECT_EQ(out.GetSize(), 0);
  }
  // Tiny and empty images.
  CArray<TextRawRegion, TextRawRegion&> out;
  cv::Mat small(3, 3, CV_8UC1, cv::Scalar(10));
  EXPECT_FALSE(d.Run(small, out));
  unsigned char dummy = 0;
  // With zero width and height, DetectText must return false. The single byte only supplies
  // non-null pointers that are never large enough to read as an image.
  EXPECT_FALSE(d.lp.DetectText(out, &dummy, &dummy, 0, 0));
}

TEST(DetectText, SameImageTwiceGivesTheSameCandidates) {
  Detector d(true);
  cv::Mat img = PlateScene(120, 230, 20);
  cv::Mat noise(img.size(), CV_8UC1);
  cv::randu(noise, cv::Scalar(0), cv::Scalar(40));
  // Adds noise in 0..39 with saturating arithmetic, so plate pixels at 230 can reach at most 255.
  // The plate stays detectable, and ties in scores become unlikely.
  img = img + noise;
  CArray<TextRawRegion, TextRawRegion&> first, second;
  d.Run(img, first);
  // The second run reuses the same locator. Its result must match the first exactly, so nothing a
  // call leaves behind may change the next call's candidates.
  d.Run(img, second);
  ASSERT_GT(first.GetSize(), 0);
  EXPECT_EQ(Summary(first), Summary(second));
  // A fresh locator agrees with a reused one.
  Detector fresh(true);
  CArray<TextRawRegion, TextRawRegion&> third;
  fresh.Run(img, third);
  EXPECT_EQ(Summary(first), Summary(third));
}

// Seven narrow "H" glyphs, 12 x 26 with strokes of 3, on a light plate.
cv::Mat GlyphScene() {
  cv::Mat img(360, 640, CV_8UC1, cv::Scalar(120));
  cv::rectangle(img, cv::Rect(200, 150, 240, 56), cv::Scalar(230), cv::FILLED);
  for (int i = 0; i < 7; i++) {
    // Glyph i spans x 212+18i..223+18i and y 163..188. Its bars sit at x and x+9, with the
    // crossbar at y+12. The seventh glyph ends at x 331.
    const int x = 212 + 18 * i, y = 163;
    cv::rectangle(img, cv::Rect(x, y, 3, 26), cv::Scalar(20), cv::FILLED);
    cv::rectangle(img, cv::Rect(x + 9, y, 3, 26), cv::Scalar(20), cv::FILLED);
    cv::rectangle(img, cv::Rect(x, y + 12, 12, 3), cv::Scalar(20), cv::FILLED);
  }
  return img;
}

TEST(DetectText, UnconfiguredLocatorRunsWithItsConstructorValues) {
  // The constructor values written out as a configuration. Only the
  // configuration builds the weight table of the line fit, so the
  // configured locator's table is cleared again: then both must do the same.
  const char constructorValues[] =
      "[RawDetect]\n"
      "max_num_chars_RAW = 9\nmin_num_chars_RAW = 6\nsootn_ngca_min = 10\nsootn_ngca_max = 300\n"
      "vyso_tot = 15\nvyso_tod = 35\nngag_tod = 18\nplotn_tod = 85\nplotn_tot = 10\n"
      "LimitAboveForDetection = 0\nLimitUnderForDetection = 0\nzazo_nhos = 150\nrazn_ca = 20\n"
      "NumRemove = 10\nskipMonoy = 2\nskipMonox = 2\nNumCharMajarity = 7\nsl_poter_cha = 0\n"
      "MonoCutTopBottom = 0\nUseOneRaw = 1\nThreshMonoRaw = 10\nMatrixMonoRaw = 32\n"
      "ExDetechGreen = 0\nRatioExpandPlate = 300\n";
  CLocatePlate configured;
  std::string ini = constructorValues;
  configured.ReadIniFile(&ini[0], 0);
  std::fill(configured.m_fExpTable, configured.m_fExpTable + 256, 0.0f);

  cv::Mat img = GlyphScene();
  CLocatePlate unconfigured;
  // Two separate buffers, so that the binary images left by both locators can be compared at the
  // end.
  std::vector<unsigned char> workA(640 * 360), workB(640 * 360);
  CArray<TextRawRegion, TextRawRegion&> a, b;
  // Both locators read the same image data. Their return values must match, and so must every
  // candidate and both binary images.
  EXPECT_EQ(unconfigured.DetectText(a, img.data, workA.data(), 640, 360),
            configured.DetectText(b, img.data, workB.data(), 640, 360));
  EXPECT_EQ(Summary(a), Summary(b));
  EXPECT_EQ(workA, workB);  // the dark-text binary images
  // The pass found the glyphs and made a group of them.
  ASSERT_EQ(unconfigured.m_arrCandidates.GetSize(), 7);
  ASSERT_EQ(unconfigured.m_arrGroups.GetSize(), 1);
  ASSERT_EQ(configured.m_arrGroups.GetSize(), 1);
  EXPECT_EQ(unconfigured.m_arrGroups[0].m_arrRegionID.GetSize(), 7);
  // Exact float equality: with the same table and values, the fit must give identical numbers.
  EXPECT_EQ(unconfigured.m_arrGroups[0].m_fMeanError, configured.m_arrGroups[0].m_fMeanError);
  EXPECT_EQ(unconfigured.m_arrGroups[0].m_fScore, configured.m_arrGroups[0].m_fScore);

  // Configured with the reader's defaults and its table, the same glyphs
  // make a plate candidate.
  CLocatePlate defaults;
  char none[] = "";
  // An empty text read with length 0 leaves the reader's defaults and builds its table. Unlike the
  // comparison above, which only needs the two locators to agree, this case must produce a
  // candidate.
  defaults.ReadIniFile(none, 0);
  CArray<TextRawRegion, TextRawRegion&> c;
  // workA is reused as scratch. Its earlier contents do not matter, because the first test shows
  // the call rewrites every byte.
  EXPECT_TRUE(defaults.DetectText(c, img.data, workA.data(), 640, 360));
  EXPECT_EQ(c[0].m_arrRegionID.GetSize(), 7);
}

TEST(DetectText, NoisySceneKeepsAtMostFourSeparateCandidates) {
  Detector d(true);
  cv::Mat img(360, 640, CV_8UC1);
  // The upper bound of randu is exclusive, so pixels take every value 0..255 before the blur.
  cv::randu(img, cv::Scalar(0), cv::Scalar(256));
  cv::GaussianBlur(img, img, cv::Size(3, 3), 0);
  CArray<TextRawRegion, TextRawRegion&> out;
  d.Run(img, out);
  EXPECT_LE(out.GetSize(), 4);
  for (int i = 0; i < out.GetSize(); i++)
    for (int j = i + 1; j < out.GetSize(); j++) {
      CRect a = out[i].GetRect(), b = out[j].GetRect();
      // No kept candidate may overlap another under IsSubRect at 0.5, so overlapping detections of
      // one area collapse to a single candidate.
      EXPECT_FALSE(IsSubRect(a, b, 0.5f));
    }
}

// Every number of every candidate, and the dark-text binary image.
std::vector<int> Everything(CArray<TextRawRegion, TextRawRegion&>& out, const std::vector<unsigned char>& work) {
  // Flattens every field of every candidate, with floats as raw bits, followed by the whole work
  // buffer. One EXPECT_EQ then covers candidates and binary image together.
  std::vector<int> v;
  auto bits = [](float f) {
    int i;
    std::memcpy(&i, &f, sizeof i);
    return i;
  };
  for (int i = 0; i < out.GetSize(); i++) {
    const TextRawRegion& r = out[i];
    v.insert(v.end(), {r.m_nLineCount, bits(r.m_fCharHeight), bits(r.m_fCharWidth), r.m_nLeft, r.m_nTop,
                       r.m_nRight, r.m_nBottom, r.m_nTopOffset, r.m_nRegionCount});
    for (float m : r.m_measure) v.push_back(bits(m));
    for (int k = 0; k < r.m_arrRegionID.GetSize(); k++) v.push_back(static_cast<int>(r.m_arrRegionID[k]));
    for (int k = 0; k < r.m_arrRect.GetSize(); k++) {
      const CRect& b = r.m_arrRect[k];
      v.insert(v.end(), {b.left, b.top, b.right, b.bottom});
    }
  }
  v.insert(v.end(), work.begin(), work.end());
  return v;
}

// A large noisy scene, a small one cut around the plate, and a light plate.
struct Scenes {
  Scenes() {
    // The large scene is the full 640 x 360 plate scene with noise in 0..39 added.
    large = PlateScene(120, 230, 20);
    cv::Mat noise(large.size(), CV_8UC1);
    cv::randu(noise, cv::Scalar(0), cv::Scalar(40));
    large = large + noise;
    // The crop at x 150 holds the plate at x 50..289 within 340 columns and at y 30..85 within 120
    // rows, so the whole plate survives. clone makes it continuous.
    small = PlateScene(120, 230, 20)(cv::Rect(150, 120, 340, 120)).clone();
    // A 420 x 160 crop of the light-plate scene. It needs the light pass, which every Detector in
    // these tests enables.
    light = PlateScene(120, 40, 220)(cv::Rect(100, 100, 420, 160)).clone();
  }
  cv::Mat large, small, light;
};

std::vector<int> DetectFresh(const cv::Mat& img) {
  // A new locator for every image, giving the reference answer that a reused locator must match.
  Detector fresh(true);
  CArray<TextRawRegion, TextRawRegion&> out;
  std::vector<unsigned char> work;
  fresh.Run(img, out, &work);
  return Everything(out, work);
}

TEST(DetectText, KeptBuffersGiveWhatAFreshLocatorGivesForLargerAndSmallerImages) {
  Scenes s;
  // Alternates large, small and light images, so a kept locator meets both a larger and a smaller
  // image after each size. Buffers sized or filled by one call must not show in the next.
  const cv::Mat* steps[] = {&s.large, &s.small, &s.large, &s.light, &s.small, &s.large};
  Detector used(true);
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
    CArray<TextRawRegion, TextRawRegion&> out;
    std::vector<unsigned char> work;
    // Every scene in the sequence must yield at least one candidate.
    EXPECT_TRUE(used.Run(*steps[i], out, &work)) << i;
    EXPECT_EQ(Everything(out, work), DetectFresh(*steps[i])) << "step " << i;
  }
}

TEST(DetectText, TwoLocatorsTakingTurnsGiveWhatEachGivesAlone) {
  Scenes s;
  const cv::Mat* first[] = {&s.large, &s.small, &s.large, &s.light};
  const cv::Mat* second[] = {&s.small, &s.light, &s.large, &s.small};
  auto run = [](Detector& d, const cv::Mat& img) {
    CArray<TextRawRegion, TextRawRegion&> out;
    std::vector<unsigned char> work;
    d.Run(img, out, &work);
    return Everything(out, work);
  };
  std::vector<std::vector<int>> alone1, alone2;
  {
    // The reference answers come from a pair of locators, each fed its own sequence without
    // interleaving. They are destroyed before the interleaved pair is built.
    Detector a(true), b(true);
    for (const cv::Mat* img : first) alone1.push_back(run(a, *img));
    for (const cv::Mat* img : second) alone2.push_back(run(b, *img));
  }
  Detector a(true), b(true);
  for (int i = 0; i < 4; i++) {
    // Calls alternate between a and b. Equal results show that neither locator's call changes what
    // the other returns.
    EXPECT_EQ(run(a, *first[i]), alone1[i]) << "first locator, step " << i;
    EXPECT_EQ(run(b, *second[i]), alone2[i]) << "second locator, step " << i;
  }
}

// ---------------------------------------------------------------------------
// Image-in entry point

TEST(Process, GreyAndColourImagesGiveTheSameRecords) {
  CLocatePlate lp;
  std::string ini = kIni;
  lp.ReadIniFile(&ini[0], 0);
  cv::Mat grey = PlateScene(120, 230, 20);
  cv::Mat colour;
  // A three-channel copy with equal channels. Process must yield the same positions and widths as
  // from the grey image.
  cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);

  CArray<TextRawRegion, TextRawRegion&> regions;
  // With a non-null array, Process also fills the raw regions, one per result record and in the
  // same order.
  lp.Process(grey, &regions);
  std::vector<qelLPRDetectResult> a = lp.GetResult();
  ASSERT_GT(a.size(), 0u);
  ASSERT_EQ(static_cast<int>(a.size()), regions.GetSize());
  for (size_t i = 0; i < a.size(); i++) {
    const TextRawRegion& r = regions[static_cast<int>(i)];
    EXPECT_EQ(a[i].m_nX, r.m_nLeft);
    EXPECT_EQ(a[i].m_nY, r.m_nTop);
    EXPECT_EQ(a[i].m_nWidth, r.m_nRight - r.m_nLeft);  // exclusive differences
    EXPECT_EQ(a[i].m_nHeight, r.m_nBottom - r.m_nTop);
    // Every record carries segment value 1 and empty text.
    EXPECT_EQ(a[i].m_nSegValue, 1);
    EXPECT_TRUE(a[i].m_strText.empty());
  }
  // Process records the size of the last image it handled.
  EXPECT_EQ(lp.m_nWidth, 640);
  EXPECT_EQ(lp.m_nHeight, 360);

  // A null region array is accepted, and only the result records are produced.
  lp.Process(colour, nullptr);
  std::vector<qelLPRDetectResult> b = lp.GetResult();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) {
    EXPECT_EQ(a[i].m_nX, b[i].m_nX);
    EXPECT_EQ(a[i].m_nWidth, b[i].m_nWidth);
  }
}

TEST(Process, SecondCallReplacesTheRecords) {
  CLocatePlate lp;
  cv::Mat plate = PlateScene(120, 230, 20);
  // Process configures an unconfigured locator by itself and clears m_bIniNotRead.
  lp.Process(plate, nullptr);  // never configured: reads its own (empty) text
  EXPECT_EQ(lp.m_bIniNotRead, 0);
  EXPECT_GT(lp.GetResult().size(), 0u);
  cv::Mat blank(100, 200, CV_8UC1, cv::Scalar(200));
  CArray<TextRawRegion, TextRawRegion&> regions;
  // The array is pre-sized to 3, so the test sees Process empty it rather than just leave it
  // empty.
  regions.SetSize(3);
  // A uniform image of a different size replaces the earlier records with none, and the regions
  // with none.
  lp.Process(blank, &regions);
  EXPECT_EQ(lp.GetResult().size(), 0u);
  EXPECT_EQ(regions.GetSize(), 0);
}

TEST(Process, UnsupportedImagesClearTheResults) {
  CLocatePlate lp;
  cv::Mat plate = PlateScene(120, 230, 20);
  lp.Process(plate, nullptr);
  ASSERT_GT(lp.GetResult().size(), 0u);
  // 16-bit, two-channel, four-channel and float three-channel images each clear both the records
  // and the region array.
  for (int type : {CV_16UC1, CV_8UC2, CV_8UC4, CV_32FC3}) {
    cv::Mat img(50, 60, type, cv::Scalar::all(0));
    CArray<TextRawRegion, TextRawRegion&> regions;
    regions.SetSize(1);
    lp.Process(img, &regions);
    EXPECT_EQ(lp.GetResult().size(), 0u) << type;
    EXPECT_EQ(regions.GetSize(), 0) << type;
    // Refills the results before the next type, so each unsupported call starts from a non-empty
    // state.
    lp.Process(plate, nullptr);
  }
  cv::Mat empty;
  // An empty Mat also clears the results.
  lp.Process(empty, nullptr);
  EXPECT_EQ(lp.GetResult().size(), 0u);
}

TEST(Process, RegionOfInterestViewsAreReadRowByRow) {
  CLocatePlate lp;
  std::string ini = kIni;
  lp.ReadIniFile(&ini[0], 0);
  // A larger colour canvas whose rows are 800 * 3 bytes apart, wider than the 640-pixel view cut
  // from it.
  cv::Mat big(400, 800, CV_8UC3, cv::Scalar::all(90));
  cv::Mat scene = PlateScene(120, 230, 20);
  cv::Mat sceneColour;
  cv::cvtColor(scene, sceneColour, cv::COLOR_GRAY2BGR);
  // Pastes the scene at (100, 20). It ends at 740 x 380, inside the 800 x 400 canvas.
  sceneColour.copyTo(big(cv::Rect(100, 20, 640, 360)));
  cv::Mat view = big(cv::Rect(100, 20, 640, 360));
  // The view is not continuous. Process must follow its row step to match the boxes found in the
  // contiguous scene.
  lp.Process(view, nullptr);
  std::vector<qelLPRDetectResult> fromView = lp.GetResult();
  lp.Process(scene, nullptr);
  std::vector<qelLPRDetectResult> fromScene = lp.GetResult();
  ASSERT_EQ(fromView.size(), fromScene.size());
  ASSERT_GT(fromView.size(), 0u);
  EXPECT_EQ(fromView[0].m_nX, fromScene[0].m_nX);
  EXPECT_EQ(fromView[0].m_nY, fromScene[0].m_nY);
}

}  // namespace
