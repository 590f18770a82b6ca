/*
 * Checks the tracker's state and helpers outside the frame loop. A fresh tracker has no results,
 * and region rectangles are rounded down to even values in the caller's own vector. Configuration
 * is read from a [Tracks] section, and a later read replaces an earlier one. The time stamp is
 * wall-clock milliseconds since the epoch.
 */
#include "MultiObjectTracker2.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TrackerScene.h"

namespace {

using trackertest::Reading;
using trackertest::Scene;

TEST(Tracker, StartsEmpty) {
  CMultiObjectTracker2 tracker;
  EXPECT_EQ(tracker.m_isLastFrame, 0);
  EXPECT_TRUE(tracker.m_vecResult.empty());
}

// Each odd value drops to the even value below it, negative ones included: -3 becomes -4 and -1
// becomes -2, while 9 becomes 8. A 1 x 1 box collapses to zero size.
TEST(Tracker, RegionsAreMadeEvenInTheCallersVector) {
  CMultiObjectTracker2 tracker;
  std::vector<cv::Rect> rois = {cv::Rect(11, 21, 101, 51), cv::Rect(3, 5, 101, 51),
                                cv::Rect(2, 4, 100, 50), cv::Rect(0, 0, 1, 1),
                                cv::Rect(-3, -1, 7, 9)};
  // The vector is taken by reference and rewritten in place, so the expectations read the caller's
  // own elements afterwards.
  tracker.SetTrackingArea_MultiRoi(rois);
  EXPECT_EQ(rois[0], cv::Rect(10, 20, 100, 50));
  EXPECT_EQ(rois[1], cv::Rect(2, 4, 100, 50));
  EXPECT_EQ(rois[2], cv::Rect(2, 4, 100, 50));
  EXPECT_EQ(rois[3], cv::Rect(0, 0, 0, 0));
  EXPECT_EQ(rois[4], cv::Rect(-4, -2, 6, 8));

  std::vector<cv::Rect> none;
  tracker.SetTrackingArea_MultiRoi(none);
  EXPECT_TRUE(none.empty());
}

TEST(Tracker, ReadsItsSectionAndAlwaysSucceeds) {
  CMultiObjectTracker2 tracker;
  std::string text = "[Tracks]\nAssumedFps = 12\nFullImageOut = 1\n";
  // A return of 1 is expected for real text, for empty text and for a null buffer alike.
  EXPECT_EQ(tracker.ReadIniFile(&text[0], static_cast<int>(text.size())), 1);
  std::string empty;
  EXPECT_EQ(tracker.ReadIniFile(&empty[0], 0), 1);
  EXPECT_EQ(tracker.ReadIniFile(nullptr, 0), 1);
}

TEST(Tracker, LaterConfigurationReplacesTheEarlierOne) {
  // AssumedFps 2 then a text without the section: back to 7.
  Scene scene("[Tracks]\nAssumedFps = 2\n");
  std::string text = "[RawDetect]\nAssumedFps = 2\n";
  scene.m_tracker.ReadIniFile(&text[0], static_cast<int>(text.size()));
  // Seven repeats of one reading give exactly one report with a count of 7, which only the default
  // threshold explains, not the 2 read first.
  const std::vector<qelLPRDetectResult> got = scene.Repeat(Reading("12A3456", 100, 200, 120, 40), 7);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].m_nItemCount, 7);
}

TEST(Tracker, FramesWithoutReadingsReportNothing) {
  Scene scene;
  EXPECT_TRUE(scene.Idle(50).empty());
  scene.Regions({});
  EXPECT_TRUE(scene.Idle(5).empty());  // no region: nothing to count
}

TEST(Tracker, TimeStampFollowsTheWallClock) {
  const int64_t before =
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::system_clock::now().time_since_epoch())
          .count();
  const int64_t stamp = CMultiObjectTracker2::Util_GetTimeStamp();
  const int64_t after =
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::system_clock::now().time_since_epoch())
          .count();
  // The stamp must fall between two system_clock readings taken around the call.
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

}  // namespace
