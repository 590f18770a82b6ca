#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "MultiObjectTracker2.h"
#include "TrackerScene.h"

namespace {

using trackertest::Reading;

// A tracker driven through the older two-call loop, Do then GetResult, with
// the single tracking area covering a 640 x 480 frame unless a test says
// otherwise.
class OlderScene {
 public:
  explicit OlderScene(const std::string& ini = std::string(), bool area = true) {
    if (!ini.empty()) {
      std::string text = ini;
      m_tracker.ReadIniFile(&text[0], static_cast<int>(text.size()));
    }
    if (area) {
      cv::Rect frame(0, 0, 640, 480);
      m_tracker.SetTrackingArea(frame);
    }
  }

  // One frame: returns the reports; m_returned holds GetResult's value.
  std::vector<qelLPRDetectResult> Step(const std::vector<qelLPRDetectResult>& readings) {
    std::vector<qelLPRDetectResult> in = readings;
    m_tracker.Do(in);
    m_returned = m_tracker.GetResult();
    return Collect();
  }

  // One frame of region roi through Do_v1p2 and GetResult_v1p2.
  std::vector<qelLPRDetectResult> StepRoi(const std::vector<qelLPRDetectResult>& readings,
                                          int roi) {
    std::vector<qelLPRDetectResult> in = readings;
    m_tracker.Do_v1p2(in, roi);
    m_returned = m_tracker.GetResult_v1p2(roi);
    return Collect();
  }

  std::vector<qelLPRDetectResult> Repeat(const qelLPRDetectResult& reading, int times) {
    std::vector<qelLPRDetectResult> all;
    for (int i = 0; i < times; ++i) {
      const std::vector<qelLPRDetectResult> got = Step({reading});
      all.insert(all.end(), got.begin(), got.end());
    }
    return all;
  }

  std::vector<qelLPRDetectResult> Idle(int times) {
    std::vector<qelLPRDetectResult> all;
    for (int i = 0; i < times; ++i) {
      const std::vector<qelLPRDetectResult> got = Step({});
      all.insert(all.end(), got.begin(), got.end());
    }
    return all;
  }

  CMultiObjectTracker2 m_tracker;
  int m_returned = 0;

 private:
  std::vector<qelLPRDetectResult> Collect() {
    std::vector<qelLPRDetectResult> out = m_tracker.m_vecResult;
    m_tracker.m_vecResult.clear();
    return out;
  }
};

std::string TimeOf(int i) { return cv::format("20240307_080509_%03d", i); }

// ---- reports of the single-area loop -------------------------------------------

TEST(TrackerOlderLoop, StableTextIsReportedAndItsReasonReturned) {
  struct Case {
    const char* ini;
    int sightings;
  };
  const Case cases[] = {{"", 7}, {"[Tracks]\nAssumedFps = 3\n", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    OlderScene scene(c.ini);
    std::vector<qelLPRDetectResult> got;
    for (int i = 0; i < c.sightings; ++i) {
      got = scene.Step({Reading("ZI12A3456", 100, 200, 120, 40, 1, TimeOf(i))});
      if (i + 1 < c.sightings) {
        ASSERT_TRUE(got.empty()) << i;
        EXPECT_EQ(scene.m_returned, 0);
      }
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(scene.m_returned, 3);
    const qelLPRDetectResult& rep = got[0];
    EXPECT_EQ(rep.m_strText, "ZI12A3456");
    EXPECT_EQ(rep.m_nItemCount, c.sightings);
    EXPECT_EQ(rep.m_nWellFormedCount, c.sightings);
    // The record carries no reason, speed, direction or region.
    EXPECT_EQ(rep.m_nReason, 0);
    EXPECT_EQ(rep.m_nSpeed, 0);
    EXPECT_EQ(rep.m_nDirection, 0);
    EXPECT_EQ(rep.m_nRoiIndex, 0);
    EXPECT_EQ(rep.m_nSegValue, 1);
    EXPECT_EQ(cv::Rect(rep.m_nX, rep.m_nY, rep.m_nWidth, rep.m_nHeight),
              cv::Rect(100, 200, 120, 40));
    EXPECT_EQ(rep.m_strTime, TimeOf(0));  // standing: walked from the oldest
    EXPECT_TRUE(scene.Repeat(Reading("ZI12A3456", 100, 200, 120, 40), 20).empty());
    EXPECT_EQ(scene.m_returned, 0);
  }
}

struct OlderSplitCase {
  const char* prefix;
  const char* voted;  // text of two sightings reported as leaving
  int wellFormed;
};
// Failures name the case, not its bytes.
void PrintTo(const OlderSplitCase& c, std::ostream* os) { *os << "'" << c.prefix << "'"; }

class TrackerOlderSplit : public ::testing::TestWithParam<OlderSplitCase> {};

TEST_P(TrackerOlderSplit, WellFormedNeedsExactlyTwoClassDigits) {
  const OlderSplitCase& c = GetParam();
  OlderScene scene;
  const std::string text = std::string(c.prefix) + "3456";
  EXPECT_TRUE(scene.Step({Reading(text, 537, 200, 100, 40)}).empty());
  const std::vector<qelLPRDetectResult> got = scene.Step({Reading(text, 539, 200, 100, 40)});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(scene.m_returned, 1);
  EXPECT_EQ(got[0].m_strText, c.voted);
  EXPECT_EQ(got[0].m_nWellFormedCount, c.wellFormed);
  EXPECT_EQ(got[0].m_nItemCount, 2);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, TrackerOlderSplit,
                         ::testing::Values(OlderSplitCase{"ZA12WA", "ZA12WA3456", 2},
                                           OlderSplitCase{"ZA123WA", "ZA123WA3456", 0},
                                           OlderSplitCase{"12A", "12A3456", 2},
                                           OlderSplitCase{"1A", "1A3456", 0},
                                           OlderSplitCase{"12O", "12#3456", 0},
                                           OlderSplitCase{"XYZ", "Z##X3456", 0}),
                         [](const ::testing::TestParamInfo<OlderSplitCase>& info) {
                           return trackertest::CaseName(info.param.prefix);
                         });

TEST(TrackerOlderLoop, ThreeClassDigitsNeverReadStably) {
  // The live loop reports this plate for its text at the seventh sighting.
  OlderScene scene;
  EXPECT_TRUE(scene.Repeat(Reading("ZA123WA1234", 100, 200, 120, 40), 34).empty());
  const std::vector<qelLPRDetectResult> got =
      scene.Step({Reading("ZA123WA1234", 100, 200, 120, 40)});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(scene.m_returned, 2);  // only standing still reports it
}

TEST(TrackerOlderLoop, LeavingIsJudgedAgainstTheTrackingArea) {
  enum Area { kNone, kFrame, kTwiceHalfFrame, kHalfFrame };
  struct Case {
    const char* name;
    Area area;
    int prevX, idle, lastX;
    bool leaves;
  };
  // Width 100 at y = 200, height 40; the next box starts at
  // lastX + (lastX - prevX) / (idle + 1).
  const Case cases[] = {
      {"no area set", kNone, 100, 0, 100, true},
      {"inside", kFrame, 100, 0, 100, false},
      {"one pixel out", kFrame, 537, 0, 539, true},
      {"touching the border", kFrame, 536, 0, 538, false},
      {"gap of two frames stays", kFrame, 520, 1, 530, false},
      {"gap of two frames leaves", kFrame, 520, 1, 537, true},  // 545.5 -> 546
      {"scaled area 640 wide", kTwiceHalfFrame, 440, 0, 440, false},
      {"scaled area 320 wide", kHalfFrame, 250, 0, 250, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OlderScene scene("", c.area == kFrame);
    if (c.area == kTwiceHalfFrame) scene.m_tracker.SetTrackingArea(320, 240, 2.0);
    if (c.area == kHalfFrame) scene.m_tracker.SetTrackingArea(320, 240, 1.0);
    EXPECT_TRUE(scene.Step({Reading("12A3456", c.prevX, 200, 100, 40)}).empty());
    EXPECT_TRUE(scene.Idle(c.idle).empty());
    const std::vector<qelLPRDetectResult> got =
        scene.Step({Reading("12A3456", c.lastX, 200, 100, 40)});
    if (!c.leaves) {
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(scene.m_returned, 0);
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(scene.m_returned, 1);
    EXPECT_EQ(got[0].m_nItemCount, 2);
  }
}

TEST(TrackerOlderLoop, StandingPlateWithChangingTextIsReportedAtFiveTimesFps) {
  OlderScene scene;
  const qelLPRDetectResult a = Reading("12A3456", 100, 200, 120, 40);
  const qelLPRDetectResult b = Reading("12B3456", 100, 200, 120, 40);
  for (int i = 1; i < 35; ++i) ASSERT_TRUE(scene.Step({i % 2 ? a : b}).empty()) << i;
  const std::vector<qelLPRDetectResult> got = scene.Step({a});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(scene.m_returned, 2);
  EXPECT_EQ(got[0].m_strText, "12A3456");  // usage A 18 times, B 17 times
  EXPECT_EQ(got[0].m_nItemCount, 35);
  // Once reported standing, a stable text no longer reports.
  EXPECT_TRUE(scene.Repeat(a, 20).empty());
}

TEST(TrackerOlderLoop, ReturnsTheReasonOfTheLastReportOfTheCall) {
  struct Case {
    const char* stable;
    const char* leaving;
    int returned;
  };
  // Reports follow key order; the later key's reason is returned.
  const Case cases[] = {{"12A1000", "12A9000", 1}, {"12A9000", "12A1000", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stable);
    OlderScene scene;
    const qelLPRDetectResult stable = Reading(c.stable, 100, 100, 100, 40);
    EXPECT_TRUE(scene.Repeat(stable, 5).empty());
    EXPECT_TRUE(scene.Step({stable, Reading(c.leaving, 537, 300, 100, 40)}).empty());
    const std::vector<qelLPRDetectResult> got =
        scene.Step({stable, Reading(c.leaving, 539, 300, 100, 40)});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].m_strText, "12A1000");
    EXPECT_EQ(got[1].m_strText, "12A9000");
    EXPECT_EQ(scene.m_returned, c.returned);
  }

  // A plate reported for its text that leaves changes state without a record.
  OlderScene scene;
  ASSERT_EQ(scene.Repeat(Reading("12A3456", 100, 200, 120, 40), 7).size(), 1u);
  EXPECT_TRUE(scene.Step({Reading("12A3456", 560, 200, 120, 40)}).empty());
  EXPECT_EQ(scene.m_returned, 0);
}

TEST(TrackerOlderLoop, ReportTakesTheSightingNearestToTheVotedText) {
  struct Case {
    const char* name;
    std::vector<const char*> texts;
    int x0, dx, y0, dy;  // sighting i at (x0 + i dx, y0 + i dy)
    int chosen;
  };
  // All equal distances: the first in walking order, from the newest when
  // the plate moved down, else from the oldest.
  const Case cases[] = {
      {"moving down", std::vector<const char*>(7, "12A3456"), 100, 0, 100, 2, 6},
      {"moving up", std::vector<const char*>(7, "12A3456"), 100, 0, 300, -2, 0},
      {"standing", std::vector<const char*>(7, "12A3456"), 100, 0, 200, 0, 0},
      {"nearest is the newest", {"12B3456", "12A3456"}, 537, 2, 200, 0, 1},
      {"nearest is the oldest", {"12A3456", "12B3456"}, 537, 2, 200, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OlderScene scene;
    std::vector<cv::Mat> plates;
    std::vector<qelLPRDetectResult> got;
    for (size_t i = 0; i < c.texts.size(); ++i) {
      const int k = static_cast<int>(i);
      qelLPRDetectResult r =
          Reading(c.texts[i], c.x0 + k * c.dx, c.y0 + k * c.dy, 100, 40, 1, TimeOf(k));
      r.m_matPlate = cv::Mat(40, 100, CV_8UC3, cv::Scalar(k, k, k));
      plates.push_back(r.m_matPlate);
      got = scene.Step({r});
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].m_strText, "12A3456");
    EXPECT_EQ(got[0].m_nX, c.x0 + c.chosen * c.dx);
    EXPECT_EQ(got[0].m_nY, c.y0 + c.chosen * c.dy);
    EXPECT_EQ(got[0].m_strTime, TimeOf(c.chosen));
    // The reading's own plate image, shared.
    EXPECT_EQ(got[0].m_matPlate.data, plates[static_cast<size_t>(c.chosen)].data);
    EXPECT_TRUE(got[0].m_matRaw.empty());
  }
}

// ---- forced reports and forgetting ------------------------------------------------

TEST(TrackerOlderLoop, LastFrameReportsEveryPlateNotReportedForItsText) {
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    OlderScene scene;
    const qelLPRDetectResult stable = Reading("12A3000", 100, 100, 100, 40);
    std::vector<qelLPRDetectResult> got;
    for (int frame = 1; frame <= 7; ++frame) {
      std::vector<qelLPRDetectResult> readings = {stable};
      if (frame <= 2)
        readings.push_back(Reading("12A2000", 535 + 2 * frame, 200, 100, 40));    // leaves
      if (frame >= 5) readings.push_back(Reading("12A4000", 100, 300, 100, 40));  // no reason yet
      if (frame == 7) readings.push_back(Reading("12A1000", 300, 400, 100, 40));  // one sighting
      got = scene.Step(readings);
      if (frame == 2) {
        ASSERT_EQ(got.size(), 1u);
      }
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].m_strText, "12A3000");

    scene.m_tracker.m_isLastFrame = flag;
    got = scene.Step({});
    EXPECT_EQ(scene.m_tracker.m_isLastFrame, flag);  // left to the caller
    if (flag == 0) {
      EXPECT_TRUE(got.empty());
      EXPECT_EQ(scene.m_returned, 0);
      continue;
    }
    // Every key but the one reported for its text, in key order.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(scene.m_returned, 1);
    const char* texts[3] = {"12A1000", "12A2000", "12A4000"};
    const int counts[3] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(got[static_cast<size_t>(i)].m_strText, texts[i]);
      EXPECT_EQ(got[static_cast<size_t>(i)].m_nItemCount, counts[i]);
      EXPECT_EQ(got[static_cast<size_t>(i)].m_nReason, 0);
    }
  }
}

TEST(TrackerOlderLoop, ForcedReportSetsTheStateBackToZero) {
  // Reported as leaving (state 1, no longer judged), then forced: with the
  // state at 0 the next sighting is judged again and leaves again.
  {
    OlderScene scene;
    EXPECT_TRUE(scene.Step({Reading("12A3456", 537, 200, 100, 40)}).empty());
    ASSERT_EQ(scene.Step({Reading("12A3456", 539, 200, 100, 40)}).size(), 1u);
    scene.m_tracker.m_isLastFrame = 1;
    ASSERT_EQ(scene.Step({}).size(), 1u);
    scene.m_tracker.m_isLastFrame = 0;
    const std::vector<qelLPRDetectResult> got = scene.Step({Reading("12A3456", 541, 200, 100, 40)});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(scene.m_returned, 1);
    EXPECT_EQ(got[0].m_nItemCount, 3);
  }
  // Reported for its stable text (state 3): the forced frame makes no record
  // but sets the state to 0, so the stable text is reported once more.
  {
    OlderScene scene;
    const qelLPRDetectResult r = Reading("12A3456", 100, 200, 120, 40);
    ASSERT_EQ(scene.Repeat(r, 7).size(), 1u);
    scene.m_tracker.m_isLastFrame = 1;
    EXPECT_TRUE(scene.Step({}).empty());
    EXPECT_EQ(scene.m_returned, 0);
    scene.m_tracker.m_isLastFrame = 0;
    const std::vector<qelLPRDetectResult> got = scene.Step({r});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(scene.m_returned, 3);
    EXPECT_EQ(got[0].m_nItemCount, 8);
  }
}

TEST(TrackerOlderRegions, NoReportIsForcedInARegion) {
  OlderScene scene;
  std::vector<cv::Rect> rois = {cv::Rect(0, 0, 640, 480)};
  scene.m_tracker.SetTrackingArea_MultiRoi(rois);
  // One plate seen twice without a reason, one seen once.
  const qelLPRDetectResult twice = Reading("12A1000", 100, 100, 120, 40);
  EXPECT_TRUE(scene.StepRoi({twice}, 0).empty());
  EXPECT_TRUE(scene.StepRoi({twice, Reading("12A2000", 100, 300, 120, 40)}, 0).empty());
  scene.m_tracker.m_isLastFrame = 1;
  EXPECT_TRUE(scene.StepRoi({}, 0).empty());
  EXPECT_EQ(scene.m_returned, 0);
  // The same plates in the single-area loop are forced out.
  OlderScene single;
  single.Step({twice});
  single.Step({twice, Reading("12A2000", 100, 300, 120, 40)});
  single.m_tracker.m_isLastFrame = 1;
  EXPECT_EQ(single.Step({}).size(), 2u);
}

TEST(TrackerOlderLoop, PlatesAreForgottenUnlessTheLastFrameComesFirst) {
  struct Case {
    const char* name;
    bool left;  // reported as leaving (state 1) or seen once
    int idle;   // frames without the plate before the last frame
    bool held;  // still held, so the last frame reports it
  };
  // Seen once: forgotten after 5 x AssumedFps frames unseen; left: after
  // AssumedFps frames. The forced call itself drops nothing.
  const Case cases[] = {{"seen once, 34 frames", false, 34, true},
                        {"seen once, 35 frames", false, 35, false},
                        {"left, 6 frames", true, 6, true},
                        {"left, 7 frames", true, 7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OlderScene scene;
    if (c.left) {
      EXPECT_TRUE(scene.Step({Reading("12A3456", 537, 200, 100, 40)}).empty());
      ASSERT_EQ(scene.Step({Reading("12A3456", 539, 200, 100, 40)}).size(), 1u);
    } else {
      EXPECT_TRUE(scene.Step({Reading("12A3456", 100, 200, 100, 40)}).empty());
    }
    EXPECT_TRUE(scene.Idle(c.idle).empty());
    scene.m_tracker.m_isLastFrame = 1;
    const std::vector<qelLPRDetectResult> got = scene.Step({});
    if (!c.held) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].m_nItemCount, c.left ? 2 : 1);
  }
}

TEST(TrackerOlderLoop, ReadingsAreFiledUnderTheirRepairedSerial) {
  struct Case {
    const char* text;
    int segValue;
    int width;
    const char* filed;  // empty: skipped
  };
  const Case cases[] = {
      {"12A12!4", 5, 100, "12A1214"}, {"12A12!4", 1, 100, ""},        {"12A1!!!", 5, 100, ""},
      {"12A1111", 5, 100, ""},        {"12A1111", 1, 100, "12A1111"}, {"456", 1, 100, ""},
      {"12A3456", 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.segValue));
    OlderScene scene;
    scene.m_tracker.m_isLastFrame = 1;  // reports whatever was filed
    const std::vector<qelLPRDetectResult> got =
        scene.Step({Reading(c.text, 100, 200, c.width, 40, c.segValue)});
    if (c.filed[0] == '\0') {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].m_strText, c.filed);
  }
}

TEST(TrackerOlderLoop, SmoothersComeFromTheSecondSightingWithoutSnapshots) {
  // Snapshots are not taken by these loops, whatever FullImageOut says.
  OlderScene scene("[Tracks]\nFullImageOut = 1\n");
  const std::vector<qelLPRDetectResult> readings = {Reading("12A9000", 100, 100, 100, 40),
                                                    Reading("12A1000", 100, 300, 100, 40)};
  std::vector<CMultiObjectTracker2::STrackInfo2> smoothers;
  scene.Step(readings);
  scene.m_tracker.CopyTrackedInfo2(smoothers);
  EXPECT_TRUE(smoothers.empty());

  scene.Step(readings);
  scene.m_tracker.CopyTrackedInfo2(smoothers);
  ASSERT_EQ(smoothers.size(), 2u);
  // Key order; ids in the order of creation.
  EXPECT_EQ(smoothers[0].m_nId, 1);
  EXPECT_EQ(smoothers[1].m_nId, 0);
  for (const CMultiObjectTracker2::STrackInfo2& s : smoothers) {
    EXPECT_EQ(s.m_vecCenterTrail.size(), 2u);  // the first sighting and one step
    EXPECT_TRUE(s.m_matFirst.empty());
    EXPECT_TRUE(s.m_pFirstColour.empty());
  }
  EXPECT_EQ(smoothers[0].m_vecCenterTrail[0], cv::Point2f(150, 320));
  EXPECT_EQ(smoothers[0].m_rcBox, cv::Rect2f(100, 300, 100, 40));

  // Appends to what the caller holds.
  scene.m_tracker.CopyTrackedInfo2(smoothers);
  EXPECT_EQ(smoothers.size(), 4u);
}

// ---- the per-region loop ----------------------------------------------------------

TEST(TrackerOlderRegions, KeyOfAnotherRegionIsNeitherJudgedNorDropped) {
  OlderScene scene;
  std::vector<cv::Rect> rois = {cv::Rect(0, 0, 320, 240), cv::Rect(320, 240, 320, 240)};
  scene.m_tracker.SetTrackingArea_MultiRoi(rois);
  const qelLPRDetectResult r = Reading("12A3456", 400, 300, 120, 40);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(scene.StepRoi({r}, 1).empty());
  // Judged against region 0 it would leave at once; counted there it would
  // be dropped; forced reports do not apply to regions.
  scene.m_tracker.m_isLastFrame = 1;
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(scene.StepRoi({}, 0).empty());
  const std::vector<qelLPRDetectResult> got = scene.StepRoi({r}, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(scene.m_returned, 3);
  EXPECT_EQ(got[0].m_nItemCount, 7);
  EXPECT_EQ(got[0].m_nRoiIndex, 0);  // the vote sets no region
}

TEST(TrackerOlderRegions, LeavingIsJudgedAgainstTheRegion) {
  struct Case {
    int x;
    bool leaves;
  };
  const Case cases[] = {{200, false}, {221, true}, {320, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    OlderScene scene;
    std::vector<cv::Rect> rois = {cv::Rect(0, 0, 320, 480)};
    scene.m_tracker.SetTrackingArea_MultiRoi(rois);
    EXPECT_TRUE(scene.StepRoi({Reading("12A3456", c.x, 200, 100, 40)}, 0).empty());
    const std::vector<qelLPRDetectResult> got =
        scene.StepRoi({Reading("12A3456", c.x, 200, 100, 40)}, 0);
    EXPECT_EQ(got.size(), c.leaves ? 1u : 0u);
    EXPECT_EQ(scene.m_returned, c.leaves ? 1 : 0);
  }
}

TEST(TrackerOlderRegions, DroppedKeyIsFiledAnewInTheRegionOfItsNextSighting) {
  OlderScene scene;
  std::vector<cv::Rect> rois = {cv::Rect(0, 0, 320, 480), cv::Rect(320, 0, 320, 480)};
  scene.m_tracker.SetTrackingArea_MultiRoi(rois);
  EXPECT_TRUE(scene.StepRoi({Reading("12A3456", 100, 200, 100, 40)}, 0).empty());
  for (int i = 0; i < 35; ++i) EXPECT_TRUE(scene.StepRoi({}, 0).empty());
  // Forgotten in every map: the key now belongs to region 1.
  const qelLPRDetectResult r = Reading("12A3456", 400, 200, 100, 40);
  std::vector<qelLPRDetectResult> got;
  for (int i = 0; i < 7; ++i) got = scene.StepRoi({r}, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].m_nItemCount, 7);
}

TEST(TrackerOlderRegions, RegionIndexOutsideTheListHasNoEffect) {
  OlderScene scene;
  std::vector<cv::Rect> rois = {cv::Rect(0, 0, 640, 480)};
  scene.m_tracker.SetTrackingArea_MultiRoi(rois);
  const qelLPRDetectResult r = Reading("12A3456", 100, 200, 120, 40);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(scene.StepRoi({r}, 0).empty());
  for (int roi : {1, -1, 5}) {
    EXPECT_TRUE(scene.StepRoi({r}, roi).empty());
    EXPECT_EQ(scene.m_returned, 0);
  }
  const std::vector<qelLPRDetectResult> got = scene.StepRoi({r}, 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].m_nItemCount, 7);
}

// ---- the vote over a walk -----------------------------------------------------------

CMultiObjectTracker2::SItem Item(const char* region, const char* cls, const char* usage,
                                 bool wellFormed, const char* text, int y) {
  CMultiObjectTracker2::SItem item;
  item.m_strRegion = region;
  item.m_strClass = cls;
  item.m_strUsage = usage;
  item.m_bWellFormed = wellFormed;
  item.m_strSerial = "3456";
  item.m_det.m_strText = text;
  item.m_det.m_nY = y;
  item.m_det.m_nWidth = 100;
  item.m_det.m_nHeight = 40;
  return item;
}

TEST(TrackerOlderVoting, CountsTheWalkedItemsAgainstTheWholeHistory) {
  CMultiObjectTracker2 tracker;
  std::vector<CMultiObjectTracker2::SItem> items = {
      Item("ZA", "12", "A", true, "ZA12A3456", 0), Item("ZB", "34", "B", false, "ZB34B3456", 1),
      Item("ZB", "34", "B", false, "ZB34B3456", 2), Item("ZA", "12", "A", true, "ZA12A3456", 3)};
  // Two of four items: the region needs more than 4 / 2 votes.
  tracker.Voting(items, 1, 2, 1);
  ASSERT_EQ(tracker.m_vecResult.size(), 1u);
  EXPECT_EQ(tracker.m_vecResult[0].m_strText, "34B3456");
  EXPECT_EQ(tracker.m_vecResult[0].m_nItemCount, 4);
  EXPECT_EQ(tracker.m_vecResult[0].m_nWellFormedCount, 0);
  EXPECT_EQ(tracker.m_vecResult[0].m_nY, 1);

  // Backwards over everything; equal distances: the first walked wins.
  tracker.Voting(items, 3, 0, -1);
  ASSERT_EQ(tracker.m_vecResult.size(), 2u);
  EXPECT_EQ(tracker.m_vecResult[1].m_strText, "ZA12A3456");
  EXPECT_EQ(tracker.m_vecResult[1].m_nWellFormedCount, 2);
  EXPECT_EQ(tracker.m_vecResult[1].m_nY, 3);

  // Walks that do not lead from first to last inside the history.
  tracker.Voting(items, 0, 4, 1);
  tracker.Voting(items, 2, 1, 1);
  tracker.Voting(items, 0, 3, 0);
  tracker.Voting(items, -1, 2, 1);
  EXPECT_EQ(tracker.m_vecResult.size(), 2u);
}

TEST(TrackerEditDistance, CountsInsertionsDeletionsAndSubstitutions) {
  struct Case {
    const char* a;
    const char* b;
    int distance;
  };
  const Case cases[] = {
      {"kitten", "mitten", 1},
      {"flaw", "lawn", 2},
      {"", "abc", 3},
      {"abc", "", 3},
      {"", "", 0},
      {"12A3456", "12A3456", 0},
      {"kitten", "sitting", 3},
      {"12A3456", "ZA12A3456", 2},
      {"##A3456", "12A3456", 2},
      {"abcdefghijklmnopqrstuvwxyz0123", "bcdefghijklmnopqrstuvwxyz01234", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CMultiObjectTracker2::Util_CalcEditDistance(c.a, c.b), c.distance)
        << c.a << " / " << c.b;
    EXPECT_EQ(CMultiObjectTracker2::Util_CalcEditDistance(c.b, c.a), c.distance)
        << c.b << " / " << c.a;
  }
}

}  // namespace
