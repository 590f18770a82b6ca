// The multi-pass reading with the real tracker behind it: readings scripted
// into the locator and segmentation doubles come back as one report.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace {

using stagescript::Get;

using ForcedRealTracker = EngineStepTest;

TEST_F(ForcedRealTracker, PlateReadInThePassesIsReported) {
  // The plate is read in every pass, or only in the first: a plate the
  // tracker holds is reported by the last pass at the latest.
  for (int passesRead : {18, 1}) {
    SCOPED_TRACE(passesRead);
    stagescript::Reset();
    CEngineProcess engine;
    Load(engine);
    cv::Mat source = Grey(640, 480);
    cv::Mat plates = Colour(640, 480);
    const cv::Rect region(100, 40, 400, 200);
    for (int i = 0; i < 18; ++i) {
      Get().candidates.push_back(1);
      // The plate box scales with the pass factor, so it stays put in the frame.
      const double f = i < 6 ? 0.5 : i < 12 ? 0.8 : 1.0;
      const int l = static_cast<int>(100 * f), t = static_cast<int>(50 * f);
      const int r = static_cast<int>(220 * f), b = static_cast<int>(90 * f);
      if (i < passesRead)
        Get().segments.push_back({1, "ZI12A3456", CRect(l, t, r, b), 1});
      else
        Get().segments.push_back({0, "", CRect(0, 0, 0, 0), 1});
    }
    Capture();
    const int result = engine.RunEngine_force(source, plates, region, 1.0, false);
    Captured();
    EXPECT_EQ(result, 1);
    const std::vector<qelLPRDetectResult> reports = engine.GetResult();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].m_strText, "ZI12A3456");
    EXPECT_EQ(cv::Rect(reports[0].m_nX, reports[0].m_nY, reports[0].m_nWidth, reports[0].m_nHeight),
              cv::Rect(200, 90, 120, 40));
    EXPECT_FALSE(reports[0].m_matPlate.empty());
    if (passesRead == 1) {
      EXPECT_EQ(Get().locateCalls.size(), 18u);
    }
  }
}

}  // namespace
