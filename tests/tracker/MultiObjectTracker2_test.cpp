#include "MultiObjectTracker2.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Tracker, StartsEmpty) {
  CMultiObjectTracker2 tracker;
  EXPECT_EQ(tracker.m_isLastFrame, 0);
  EXPECT_TRUE(tracker.m_vecResult.empty());
}

TEST(Tracker, RegionsAreMadeEvenInTheCallersVector) {
  CMultiObjectTracker2 tracker;
  std::vector<cv::Rect> rois = {cv::Rect(11, 21, 101, 51), cv::Rect(3, 5, 101, 51),
                                cv::Rect(2, 4, 100, 50), cv::Rect(0, 0, 1, 1)};
  tracker.SetTrackingArea_MultiRoi(rois);
  EXPECT_EQ(rois[0], cv::Rect(10, 20, 100, 50));
  EXPECT_EQ(rois[1], cv::Rect(2, 4, 100, 50));
  EXPECT_EQ(rois[2], cv::Rect(2, 4, 100, 50));
  EXPECT_EQ(rois[3], cv::Rect(0, 0, 0, 0));

  std::vector<cv::Rect> none;
  tracker.SetTrackingArea_MultiRoi(none);
  EXPECT_TRUE(none.empty());
}

TEST(Tracker, ReadsItsSectionAndAlwaysSucceeds) {
  CMultiObjectTracker2 tracker;
  std::string text = "[Tracks]\nAssumedFps = 12\nFullImageOut = 1\n";
  EXPECT_EQ(tracker.ReadIniFile(&text[0], static_cast<int>(text.size())), 1);
  std::string empty;
  EXPECT_EQ(tracker.ReadIniFile(&empty[0], 0), 1);
}

TEST(Tracker, SpeedCalibrationNeedsAHeightAndTwoRows) {
  CMultiObjectTracker2 tracker;
  EXPECT_EQ(tracker.PrepareCalcSpeed_v1p3(0.0f, 1000, 10.0f, 500, 30.0f), 0);
  EXPECT_EQ(tracker.PrepareCalcSpeed_v1p3(6.0f, 700, 10.0f, 700, 30.0f), 0);
  EXPECT_EQ(tracker.PrepareCalcSpeed_v1p3(6.0f, 1000, 10.0f, 500, 30.0f), 1);
}

TEST(Tracker, FramesWithoutReadingsReportNothing) {
  CMultiObjectTracker2 tracker;
  std::vector<cv::Rect> rois = {cv::Rect(0, 0, 64, 48)};
  tracker.SetTrackingArea_MultiRoi(rois);
  cv::Mat grey(48, 64, CV_8UC1, cv::Scalar(0));
  std::vector<qelLPRDetectResult> readings;
  for (int frame = 0; frame < 5; ++frame) tracker.Do_v1p3(readings, 0, grey, nullptr, 7);
  EXPECT_TRUE(tracker.m_vecResult.empty());
}

}  // namespace
