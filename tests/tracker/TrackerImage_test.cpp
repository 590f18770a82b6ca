/*
 * Checks the tracker's image outputs for every pixel format it accepts. Frame builds a random
 * frame in one format together with OpenCV's conversion of the whole frame. The crop tests compare
 * ConvertYUV2BGR_v1p3 on a box with the same box of that reference. SnapshotScene turns on
 * full-image output in a 320 x 240 region, so reports carry a raw snapshot and a plate image,
 * checked against RawOf and the reference. The last test checks that copies of STrackInfo2 own
 * their image and colour buffers.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "TrackerScene.h"

namespace {

using trackertest::Reading;

bool SameBytes(const cv::Mat& a, const cv::Mat& b) {
  // Size and type are compared first, because OpenCV rejects an element comparison of mats that
  // differ in either. The reshape to one channel lets countNonZero handle multi-channel
  // differences.
  if (a.size() != b.size() || a.type() != b.type()) return false;
  const cv::Mat diff = a != b;
  return cv::countNonZero(diff.reshape(1)) == 0;
}

// A frame in one pixel format as the API hands it to the tracker: the
// luma, the colour data, and the whole frame converted to BGR (grey for
// format 7) for reference.
struct Frame {
  // The numbering follows the conversion codes below: 1 to 4 are the 4:2:0 layouts, 5 is packed
  // UYVY, 6 is BGR and anything else is grey.
  int format = 7;
  cv::Mat raw;     // the frame buffer as the camera delivers it
  cv::Mat grey;    // the luma plane
  cv::Mat chroma;  // format 5: the plane of the first bytes of every pair
  // It points into raw for formats 1 to 4 and 6, and into the separate chroma plane for 5. For
  // grey frames it stays null, which RawOf relies on.
  unsigned char* colour = nullptr;
  cv::Mat whole;   // reference conversion of the whole frame

  Frame(int fmt, int rows, int cols, unsigned seed) : format(fmt) {
    cv::RNG rng(seed);
    switch (format) {
      case 1:
      case 2:
      case 3:
      case 4: {
        // A 4:2:0 buffer is rows x 3 / 2 lines of bytes: the luma rows followed by the colour
        // bytes. grey is a header over the top rows, and colour starts just past them.
        raw.create(rows * 3 / 2, cols, CV_8UC1);
        rng.fill(raw, cv::RNG::UNIFORM, 0, 256);
        grey = cv::Mat(rows, cols, CV_8UC1, raw.data);
        colour = raw.data + static_cast<size_t>(rows) * cols;
        const int codes[] = {cv::COLOR_YUV2BGR_I420, cv::COLOR_YUV2BGR_YV12, cv::COLOR_YUV2BGR_NV12,
                             cv::COLOR_YUV2BGR_NV21};
        // codes is indexed by format - 1, so its order must match formats 1 to 4.
        cv::cvtColor(raw, whole, codes[format - 1]);
        break;
      }
      case 5: {
        raw.create(rows, cols, CV_8UC2);
        rng.fill(raw, cv::RNG::UNIFORM, 0, 256);
        std::vector<cv::Mat> planes;
        // UYVY puts a chroma byte first and a luma byte second in every pair, so split yields
        // chroma as plane 0 and luma as plane 1, each in its own buffer.
        cv::split(raw, planes);
        chroma = planes[0];
        grey = planes[1];
        colour = chroma.data;
        cv::cvtColor(raw, whole, cv::COLOR_YUV2BGR_UYVY);
        break;
      }
      case 6:
        raw.create(rows, cols, CV_8UC3);
        rng.fill(raw, cv::RNG::UNIFORM, 0, 256);
        // BGR frames take their luma from OpenCV's grey conversion, and the colour pointer is the
        // BGR data itself.
        cv::cvtColor(raw, grey, cv::COLOR_BGR2GRAY);
        colour = raw.data;
        whole = raw;
        break;
      default:
        raw.create(rows, cols, CV_8UC1);
        rng.fill(raw, cv::RNG::UNIFORM, 0, 256);
        grey = raw;
        whole = raw;
        break;
    }
  }
};

// ---- crops -----------------------------------------------------------------

class TrackerCrop : public ::testing::TestWithParam<int> {};

TEST_P(TrackerCrop, BoxEqualsTheSameBoxOfTheWholeFrameConversion) {
  Frame f(GetParam(), 48, 64, 7u + GetParam());
  struct Case {
    cv::Rect box;
    cv::Rect expected;  // empty: no image
  };
  // Boxes are clipped to the 64 x 48 frame and then evened. (-4, 40, 20, 20) becomes (0, 40, 16,
  // 8), and (50, 30, 30, 30) keeps width 14 and height 18. A box outside the frame, of zero width,
  // or of width 1 that evens to 0 gives an empty output.
  const Case cases[] = {
      {{10, 6, 20, 12}, {10, 6, 20, 12}},
      {{0, 0, 64, 48}, {0, 0, 64, 48}},
      {{11, 7, 21, 13}, {10, 6, 20, 12}},   // odd values made even
      {{-4, 40, 20, 20}, {0, 40, 16, 8}},   // clipped to the frame first
      {{50, 30, 30, 30}, {50, 30, 14, 18}},
      {{70, 0, 10, 10}, {}},                // outside
      {{10, 6, 0, 12}, {}},
      {{10, 6, 1, 12}, {}},                 // nothing left once even
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(cv::format("box %d %d %d %d", c.box.x, c.box.y, c.box.width, c.box.height));
    // out starts filled and non-empty, so an empty result can only come from the call itself.
    cv::Mat out(3, 3, CV_8UC1, cv::Scalar(1));
    CMultiObjectTracker2::ConvertYUV2BGR_v1p3(f.grey, f.colour, f.format, c.box, out);
    if (c.expected.area() == 0) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    // A byte-for-byte match means converting a box gives the same pixels as converting the whole
    // frame and then cropping.
    EXPECT_TRUE(SameBytes(out, f.whole(c.expected)));
  }
}

std::string FormatName(const ::testing::TestParamInfo<int>& info) {
  // Entry 0 is never used, since Range(1, 8) yields formats 1 to 7.
  static const char* const names[8] = {"", "I420", "YV12", "NV12", "NV21", "UYVY", "BGR", "Grey"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, TrackerCrop, ::testing::Range(1, 8), FormatName);

TEST(TrackerCrop, UnknownFormatLeavesTheOutputAlone) {
  Frame f(7, 48, 64, 3u);
  // Formats 0, 8 and -1 are not handled: out must keep both its buffer and its value of 9.
  for (int format : {0, 8, -1}) {
    cv::Mat out(3, 3, CV_8UC1, cv::Scalar(9));
    const cv::Mat before = out;
    CMultiObjectTracker2::ConvertYUV2BGR_v1p3(f.grey, f.colour, format, cv::Rect(0, 0, 10, 10), out);
    EXPECT_EQ(out.data, before.data);
    EXPECT_EQ(out.at<unsigned char>(1, 1), 9);
  }
}

// ---- snapshots ---------------------------------------------------------------

const char* const kSnapshotIni = "[Tracks]\nFullImageOut = 1\n";

// The configuration turns full-image output on, and the single region is 320 x 240, so a box
// predicted to end past x 320 leaves.
class SnapshotScene {
 public:
  SnapshotScene() {
    std::string text = kSnapshotIni;
    m_tracker.ReadIniFile(&text[0], static_cast<int>(text.size()));
    std::vector<cv::Rect> rois = {cv::Rect(0, 0, 320, 240)};
    m_tracker.SetTrackingArea_MultiRoi(rois);
  }

  std::vector<qelLPRDetectResult> Step(Frame& f, const std::vector<qelLPRDetectResult>& readings) {
    std::vector<qelLPRDetectResult> in = readings;
    // Readings, region index 0 and the frame's luma, colour pointer and format go in. Reports
    // collect in m_vecResult, which is emptied here so each call returns only its own reports.
    m_tracker.Do_v1p3(in, 0, f.grey, f.colour, f.format);
    std::vector<qelLPRDetectResult> out = m_tracker.m_vecResult;
    m_tracker.m_vecResult.clear();
    return out;
  }

  CMultiObjectTracker2 m_tracker;
};

// The raw snapshot: the luma, then the first rows x cols / 2 colour bytes.
cv::Mat RawOf(const Frame& f) {
  // The colour half is always rows x cols / 2 bytes, whatever the format, and stays zero when the
  // frame has no colour pointer.
  cv::Mat raw = cv::Mat::zeros(f.grey.rows * 3 / 2, f.grey.cols, CV_8UC1);
  const size_t pixels = f.grey.total();
  std::memcpy(raw.data, f.grey.data, pixels);
  if (f.colour != nullptr) std::memcpy(raw.data + pixels, f.colour, pixels / 2);
  return raw;
}

TEST(TrackerSnapshot, TwoSightingsReportTheFirstSnapshot) {
  for (int format = 1; format <= 7; ++format) {
    SCOPED_TRACE(format);
    SnapshotScene scene;
    Frame f1(format, 240, 320, 1u), f2(format, 240, 320, 2u);
    EXPECT_TRUE(scene.Step(f1, {Reading("12A3456", 214, 100, 100, 40)}).empty());
    // Next box ends at 322: leaves at once.
    const std::vector<qelLPRDetectResult> got = scene.Step(f2, {Reading("12A3456", 218, 100, 100, 40)});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].m_nReason, 1);
    // The leaving report carries the second frame's raw snapshot and a plate crop that matches the
    // reference conversion of that frame.
    EXPECT_TRUE(SameBytes(got[0].m_matRaw, RawOf(f2)));
    EXPECT_TRUE(SameBytes(got[0].m_matPlate, f2.whole(cv::Rect(218, 100, 100, 40))));
  }
}

TEST(TrackerSnapshot, ReportTakesTheSnapshotOfTheChosenSighting) {
  struct Case {
    int dy;
    int frame;  // 2: the first snapshot (second sighting), 7: the latest
  };
  // Moving up by 4 rows per frame picks the second sighting, so frame 2 supplies the snapshot.
  // Standing still or moving down picks the latest, frame 7.
  const Case cases[] = {{0, 7}, {4, 7}, {-4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dy);
    SnapshotScene scene;
    std::vector<Frame> frames;
    // All frames are format 1 with different seeds, so a snapshot from the wrong frame would
    // differ in its bytes.
    for (unsigned i = 1; i <= 7; ++i) frames.emplace_back(1, 240, 320, 10u + i);
    std::vector<qelLPRDetectResult> got;
    for (int i = 0; i < 7; ++i)
      got = scene.Step(frames[i], {Reading("12A3456", 100, 100 + c.dy * i, 100, 40)});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].m_nReason, 3);
    const Frame& f = frames[c.frame - 1];
    const cv::Rect box(got[0].m_nX, got[0].m_nY, got[0].m_nWidth, got[0].m_nHeight);
    EXPECT_EQ(box.y, 100 + c.dy * (c.frame - 1));
    EXPECT_TRUE(SameBytes(got[0].m_matRaw, RawOf(f)));
    EXPECT_TRUE(SameBytes(got[0].m_matPlate, f.whole(box)));
  }
}

TEST(TrackerSnapshot, FrameSizeMayChangeBetweenSightings) {
  const cv::Size sizes[][7] = {
      {{320, 240}, {320, 240}, {640, 480}, {640, 480}, {320, 240}, {640, 480}, {640, 480}},
      {{640, 480}, {640, 480}, {640, 480}, {320, 240}, {640, 480}, {320, 240}, {320, 240}},
  };
  // Frame size switches between 320 x 240 and 640 x 480 across sightings in formats 1, 5 and 6.
  // The report must still hold the last frame's snapshot and crop at that frame's own size.
  for (const auto& run : sizes) {
    for (int format : {1, 5, 6}) {
      SCOPED_TRACE(format);
      SnapshotScene scene;
      std::vector<Frame> frames;
      for (int i = 0; i < 7; ++i) frames.emplace_back(format, run[i].height, run[i].width, 30u + i);
      std::vector<qelLPRDetectResult> got;
      for (int i = 0; i < 7; ++i) got = scene.Step(frames[i], {Reading("12A3456", 100, 100, 100, 40)});
      ASSERT_EQ(got.size(), 1u);
      EXPECT_TRUE(SameBytes(got[0].m_matRaw, RawOf(frames[6])));
      EXPECT_TRUE(SameBytes(got[0].m_matPlate, frames[6].whole(cv::Rect(100, 100, 100, 40))));
    }
  }
}

TEST(TrackerSnapshot, SnapshotWithoutColourIsPaddedForTheReportFormat) {
  SnapshotScene scene;
  Frame g1(7, 240, 320, 41u), g2(7, 240, 320, 42u), colourFrame(1, 240, 320, 43u);
  EXPECT_TRUE(scene.Step(g1, {Reading("12A3456", 180, 100, 100, 40)}).empty());
  EXPECT_TRUE(scene.Step(g2, {Reading("12A3456", 200, 100, 100, 40)}).empty());
  // Without a reading the plate moves on and leaves, in a colour frame.
  const std::vector<qelLPRDetectResult> got = scene.Step(colourFrame, {});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].m_nReason, 1);
  // The grey snapshot of the second sighting with empty (zero) chroma.
  cv::Mat expectRaw = cv::Mat::zeros(360, 320, CV_8UC1);
  g2.grey.copyTo(expectRaw(cv::Rect(0, 0, 320, 240)));
  // The report comes in a format 1 frame, but its snapshot is the second grey sighting, whose
  // colour half is zero-filled. The plate is then that padded buffer converted as I420.
  EXPECT_TRUE(SameBytes(got[0].m_matRaw, expectRaw));
  cv::Mat expectPlate;
  cv::cvtColor(expectRaw, expectPlate, cv::COLOR_YUV2BGR_I420);
  EXPECT_TRUE(SameBytes(got[0].m_matPlate, expectPlate(cv::Rect(200, 100, 100, 40))));
}

TEST(TrackerSnapshot, GreyFramesKeepNoColour) {
  SnapshotScene scene;
  Frame f1(7, 240, 320, 51u), f2(7, 240, 320, 52u);
  EXPECT_TRUE(scene.Step(f1, {Reading("12A3456", 214, 100, 100, 40)}).empty());
  const std::vector<qelLPRDetectResult> got = scene.Step(f2, {Reading("12A3456", 218, 100, 100, 40)});
  ASSERT_EQ(got.size(), 1u);
  // Format 7 has no colour pointer, so the plate is a one-channel crop of the luma rather than a
  // BGR image.
  EXPECT_TRUE(SameBytes(got[0].m_matRaw, RawOf(f2)));  // colour half all zero
  EXPECT_TRUE(SameBytes(got[0].m_matPlate, f2.grey(cv::Rect(218, 100, 100, 40))));
}

TEST(TrackerSnapshot, OddFrameHeightKeepsTheRawSnapshotInBounds) {
  SnapshotScene scene;
  Frame f1(6, 241, 320, 61u), f2(6, 241, 320, 62u);
  EXPECT_TRUE(scene.Step(f1, {Reading("12A3456", 214, 100, 100, 40)}).empty());
  const std::vector<qelLPRDetectResult> got = scene.Step(f2, {Reading("12A3456", 218, 100, 100, 40)});
  ASSERT_EQ(got.size(), 1u);
  const cv::Mat& raw = got[0].m_matRaw;
  // 241 rows give a raw snapshot of 241 x 3 / 2 = 361 rows, 120 of them for colour. That is 120 x
  // 320 = 38400 bytes, short of the 38560 that half the pixels would fill.
  ASSERT_EQ(raw.size(), cv::Size(320, 361));
  EXPECT_EQ(std::memcmp(raw.data, f2.grey.data, f2.grey.total()), 0);
  // The colour half takes what fits of the first rows x cols / 2 bytes.
  EXPECT_EQ(std::memcmp(raw.data + f2.grey.total(), f2.colour, 120 * 320), 0);
}

// ---- records own their buffers --------------------------------------------------

TEST(TrackerRecords, CopiedSmootherOwnsItsOwnSnapshots) {
  CMultiObjectTracker2::STrackInfo2 a;
  a.m_nId = 4;
  a.m_matFirst = cv::Mat(4, 6, CV_8UC1, cv::Scalar(11));
  a.m_matLatest = cv::Mat(4, 6, CV_8UC1, cv::Scalar(22));
  a.m_pFirstColour.assign(12, 33);
  a.m_pLatestColour.assign(12, 44);
  a.m_vecCenterTrail.push_back(cv::Point2f(1.5f, 2.5f));

  // Copy construction and assignment are both checked: each copy must have its own data pointer,
  // equal bytes and equal colour vectors.
  CMultiObjectTracker2::STrackInfo2 b(a);
  CMultiObjectTracker2::STrackInfo2 c;
  c = a;
  for (CMultiObjectTracker2::STrackInfo2* copy : {&b, &c}) {
    EXPECT_EQ(copy->m_nId, 4);
    EXPECT_NE(copy->m_matFirst.data, a.m_matFirst.data);
    EXPECT_TRUE(SameBytes(copy->m_matFirst, a.m_matFirst));
    EXPECT_TRUE(SameBytes(copy->m_matLatest, a.m_matLatest));
    EXPECT_EQ(copy->m_pFirstColour, a.m_pFirstColour);
    EXPECT_EQ(copy->m_pLatestColour, a.m_pLatestColour);
    EXPECT_EQ(copy->m_vecCenterTrail, a.m_vecCenterTrail);
    // Both copies are written to, yet a keeps 22 and 44, so no buffer is shared with the source.
    copy->m_matLatest.setTo(cv::Scalar(99));
    copy->m_pLatestColour[0] = 99;
  }
  // The source keeps its buffers untouched.
  EXPECT_EQ(a.m_matLatest.at<unsigned char>(0, 0), 22);
  EXPECT_EQ(a.m_pLatestColour[0], 44);
  ASSERT_EQ(a.m_pFirstColour.size(), 12u);
}

}  // namespace
