/*
 * Checks the defaults of qelLPRDetectResult and how it copies. A default record has zero geometry
 * and counters, empty texts and images, and a segmentation value of 1. Copying or assigning a
 * record shares the reference-counted cv::Mat pixel buffers, while each copy gets its own strings.
 */
#include "qelLPRDetectResult.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(DetectResult, DefaultRecordCarriesNoPlate) {
  const qelLPRDetectResult r;
  EXPECT_EQ(r.m_nX, 0);
  EXPECT_EQ(r.m_nY, 0);
  EXPECT_EQ(r.m_nWidth, 0);
  EXPECT_EQ(r.m_nHeight, 0);
  EXPECT_TRUE(r.m_strText.empty());
  EXPECT_TRUE(r.m_strTime.empty());
  EXPECT_TRUE(r.m_matPlate.empty());
  EXPECT_TRUE(r.m_matRaw.empty());
  // The segmentation value is the only field that defaults to something other than zero.
  EXPECT_EQ(r.m_nSegValue, 1);
  EXPECT_EQ(r.m_nSpeed, 0);
  EXPECT_EQ(r.m_nDirection, 0);
  EXPECT_EQ(r.m_nRoiIndex, 0);
  EXPECT_EQ(r.m_nItemCount, 0);
  EXPECT_EQ(r.m_nWellFormedCount, 0);
  EXPECT_EQ(r.m_nReason, 0);
}

TEST(DetectResult, CopiesShareImagesAndOwnTheirTexts) {
  std::vector<qelLPRDetectResult> copies;
  {
    qelLPRDetectResult source;
    source.m_strText = "ZI12A3456";
    source.m_matPlate = cv::Mat(4, 6, CV_8UC1, cv::Scalar(10));
    source.m_matRaw = cv::Mat(2, 2, CV_8UC1, cv::Scalar(20));
    source.m_nSpeed = 55;
    copies.push_back(source);

    // A cv::Mat copy shares its buffer, so writing through the source changes the pixel the copy
    // sees.
    source.m_matPlate.at<unsigned char>(1, 1) = 99;  // visible through the copy
    source.m_strText[0] = 'X';                       // not visible
    qelLPRDetectResult assigned;
    assigned = source;
    // Assignment shares the image buffer in the same way.
    EXPECT_EQ(assigned.m_matRaw.data, source.m_matRaw.data);
    EXPECT_EQ(assigned.m_strText, "XI12A3456");
  }
  // The source is gone; the copy's images are still valid.
  const qelLPRDetectResult& c = copies[0];
  EXPECT_EQ(c.m_strText, "ZI12A3456");
  EXPECT_EQ(c.m_nSpeed, 55);
  // The shared buffer outlives the source because the copy still holds a reference to it.
  EXPECT_EQ(c.m_matPlate.at<unsigned char>(1, 1), 99);
  EXPECT_EQ(c.m_matPlate.at<unsigned char>(0, 0), 10);
  EXPECT_EQ(c.m_matRaw.at<unsigned char>(1, 1), 20);
}

}  // namespace
