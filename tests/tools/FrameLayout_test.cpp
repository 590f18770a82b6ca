/*
 * Checks that BuildFrame turns a BGR or grey picture into each raw frame layout and that
 * FrameBytes gives the byte count each layout needs. The I420 frame is compared with OpenCV's own
 * conversion, and the YV12, NV12, NV21 and UYVY frames are then checked byte by byte against those
 * I420 planes. The grey and BGR frames are compared with the picture's own bytes. The last case
 * covers the inputs BuildFrame refuses: odd sizes in the subsampled layouts, an unknown layout, a
 * float picture and an empty one.
 */
#include "FrameLayout.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

using namespace framelayout;

// A 6 x 4 BGR picture with distinct colours.
cv::Mat Picture() {
  // 4 rows by 6 columns. Every channel value stays within 0 to 255, with blue 0 to 100, green 0 to
  // 150 and red 95 to 200, so no pixel wraps and a byte moved to the wrong place shows up.
  cv::Mat m(4, 6, CV_8UC3);
  for (int y = 0; y < m.rows; ++y)
    for (int x = 0; x < m.cols; ++x)
      m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<unsigned char>(20 * x), static_cast<unsigned char>(50 * y),
                                        static_cast<unsigned char>(200 - 15 * x - 10 * y));
  return m;
}

// EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value. A
// failed build still returns whatever frame holds, and the size check flags it as well.
std::vector<unsigned char> Build(const cv::Mat& picture, int format) {
  std::vector<unsigned char> frame;
  std::string error;
  EXPECT_TRUE(BuildFrame(picture, format, frame, error)) << error;
  EXPECT_EQ(frame.size(), FrameBytes(format, picture.cols, picture.rows));
  return frame;
}

TEST(FrameLayout, SizesOfEveryLayout) {
  // For 6 x 4 pixels, formats 1 to 4 need 24 luma bytes plus two 3 x 2 chroma planes (36). Format
  // 5 needs 2 bytes per pixel (48), format 6 needs 3 (72) and format 7 needs 1 (24). Formats 0 and
  // 8 give 0.
  const size_t expected[] = {0, 36, 36, 36, 36, 48, 72, 24, 0};
  for (int format = 0; format <= 8; ++format) EXPECT_EQ(FrameBytes(format, 6, 4), expected[format]) << format;
  // A zero width gives no bytes at all.
  EXPECT_EQ(FrameBytes(1, 0, 4), 0u);
}

TEST(FrameLayout, SemiPlanarAndPackedLayoutsRepackTheI420Planes) {
  const cv::Mat pic = Picture();
  const std::vector<unsigned char> i420 = Build(pic, kI420);
  cv::Mat reference;
  cv::cvtColor(pic, reference, cv::COLOR_BGR2YUV_I420);
  ASSERT_EQ(i420, std::vector<unsigned char>(reference.data, reference.data + reference.total()));

  const unsigned char* y = i420.data();
  // The Y plane holds 6 * 4 = 24 bytes, so U starts at 24 and V at 24 + 6 = 30.
  const unsigned char* u = y + 24;
  const unsigned char* v = u + 6;

  // YV12 keeps the I420 luma but stores V before U.
  const std::vector<unsigned char> yv12 = Build(pic, kYV12);
  EXPECT_TRUE(std::equal(y, y + 24, yv12.begin()));
  EXPECT_TRUE(std::equal(v, v + 6, yv12.begin() + 24));
  EXPECT_TRUE(std::equal(u, u + 6, yv12.begin() + 30));

  const std::vector<unsigned char> nv12 = Build(pic, kNV12);
  const std::vector<unsigned char> nv21 = Build(pic, kNV21);
  EXPECT_TRUE(std::equal(y, y + 24, nv12.begin()));
  EXPECT_TRUE(std::equal(y, y + 24, nv21.begin()));
  // After the luma, NV12 interleaves the chroma pairs as U then V, and NV21 as V then U.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(nv12[24 + 2 * i], u[i]);
    EXPECT_EQ(nv12[24 + 2 * i + 1], v[i]);
    EXPECT_EQ(nv21[24 + 2 * i], v[i]);
    EXPECT_EQ(nv21[24 + 2 * i + 1], u[i]);
  }

  // UYVY: every pixel pair is U Y0 V Y1, each chroma row serving two picture rows.
  const std::vector<unsigned char> uyvy = Build(pic, kUYVY);
  // Each picture row takes 6 * 2 = 12 bytes. Rows 2 and 3 share chroma row 1, so for row 3, pair 2
  // the chroma index is 1 * 3 + 2 = 5.
  for (int row = 0; row < 4; ++row)
    for (int pair = 0; pair < 3; ++pair) {
      const unsigned char* p = &uyvy[row * 12 + pair * 4];
      EXPECT_EQ(p[0], u[(row / 2) * 3 + pair]);
      EXPECT_EQ(p[1], y[row * 6 + 2 * pair]);
      EXPECT_EQ(p[2], v[(row / 2) * 3 + pair]);
      EXPECT_EQ(p[3], y[row * 6 + 2 * pair + 1]);
    }
}

TEST(FrameLayout, BgrAndGreyLayouts) {
  const cv::Mat pic = Picture();
  // The picture was freshly allocated, so its 72 bytes are contiguous and the BGR frame must equal
  // them unchanged.
  EXPECT_EQ(Build(pic, kBGR), std::vector<unsigned char>(pic.data, pic.data + pic.total() * 3));
  cv::Mat grey;
  cv::cvtColor(pic, grey, cv::COLOR_BGR2GRAY);
  // The grey layout must match OpenCV's BGR to grey conversion.
  EXPECT_EQ(Build(pic, kGrey), std::vector<unsigned char>(grey.data, grey.data + grey.total()));
  // A grey picture goes in as well.
  EXPECT_EQ(Build(grey, kGrey), std::vector<unsigned char>(grey.data, grey.data + grey.total()));
}

TEST(FrameLayout, RefusesWhatALayoutCannotHold) {
  std::vector<unsigned char> frame;
  std::string error;
  // The height is 5. The subsampled layouts need even sizes, and BGR and grey do not.
  const cv::Mat odd(5, 6, CV_8UC3, cv::Scalar(1, 2, 3));
  for (int format = kI420; format <= kUYVY; ++format) {
    EXPECT_FALSE(BuildFrame(odd, format, frame, error)) << format;
    EXPECT_NE(error.find("even"), std::string::npos) << error;
  }
  EXPECT_TRUE(BuildFrame(odd, kBGR, frame, error));
  EXPECT_TRUE(BuildFrame(odd, kGrey, frame, error));
  // Layout 8 has no size (FrameBytes gave 0 above), so it is refused just like a float or empty
  // picture.
  EXPECT_FALSE(BuildFrame(Picture(), 8, frame, error));
  EXPECT_FALSE(BuildFrame(cv::Mat(4, 6, CV_32FC1, cv::Scalar(0)), kGrey, frame, error));
  EXPECT_FALSE(BuildFrame(cv::Mat(), kGrey, frame, error));
}

}  // namespace
