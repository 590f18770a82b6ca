/*
 * Feeds readings to the tracker frame by frame through Scene and checks when it reports a plate
 * and why. Reason 3 comes once a well-formed text has been seen AssumedFps times. Reason 2 comes
 * when a plate stands still for five times AssumedFps sightings. Reason 1 comes when the predicted
 * next box leaves the region. Readings are filed per region under a key built from their repaired
 * last four digits, and records unseen for long enough are forgotten. Each report carries the
 * chosen sighting's box, time, direction, speed and plate crop, and what was already reported
 * decides whether a later report follows.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TrackerScene.h"

namespace {

using trackertest::Reading;
using trackertest::Scene;

// ---- reporting a stable text --------------------------------------------

TEST(TrackerFrameLoop, StableTextIsReportedOnceAfterAssumedFpsSightings) {
  // The case pairs configuration text with the number of identical sightings after which the
  // single report is expected.
  struct Case {
    const char* ini;
    int sightings;
  };
  // Only AssumedFps inside a [Tracks] section changes the threshold; another section or another
  // key keeps 7.
  const Case cases[] = {
      {"", 7},  // constructor defaults, no configuration read
      {"[Tracks]\nAssumedFps = 3\n", 3},
      {"[Other]\nAssumedFps = 3\n", 7},
      {"[Tracks]\nEnlargeHeight = 9\n", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    Scene scene(c.ini);
    const qelLPRDetectResult r = Reading("ZI12A3456", 100, 200, 120, 40);
    // Every sighting before the threshold must report nothing, and the failing index is printed.
    for (int i = 1; i < c.sightings; ++i) EXPECT_TRUE(scene.Step({r}).empty()) << i;
    const std::vector<qelLPRDetectResult> got = scene.Step({r});
    ASSERT_EQ(got.size(), 1u);
    const qelLPRDetectResult& rep = got[0];
    // Item and well-formed counts both equal the number of sightings, since every reading here is
    // well formed.
    EXPECT_EQ(rep.m_nReason, 3);
    EXPECT_EQ(rep.m_strText, "ZI12A3456");
    EXPECT_EQ(rep.m_nItemCount, c.sightings);
    EXPECT_EQ(rep.m_nWellFormedCount, c.sightings);
    EXPECT_EQ(rep.m_nDirection, 0);
    EXPECT_EQ(rep.m_nSpeed, 0);
    EXPECT_EQ(rep.m_nRoiIndex, 0);
    EXPECT_EQ(rep.m_nSegValue, 1);
    EXPECT_EQ(cv::Rect(rep.m_nX, rep.m_nY, rep.m_nWidth, rep.m_nHeight), cv::Rect(100, 200, 120, 40));
    // The time of the report is the time Reading gives by default, passed through unchanged.
    EXPECT_EQ(rep.m_strTime, "20240307_080509_042");
    // Reported for its text: further sightings report nothing.
    EXPECT_TRUE(scene.Repeat(r, 40).empty());
  }
}

TEST(TrackerFrameLoop, StableTextMustBeWellFormed) {
  for (const char* text : {"1A3456", "12O3456", "ZA3456"}) {
    SCOPED_TRACE(text);
    Scene scene;
    // Each text is seen 20 times, far past the 7 needed, and still never reported, so the count
    // alone does not decide a report.
    EXPECT_TRUE(scene.Repeat(Reading(text, 100, 200, 120, 40), 20).empty());
  }
}

TEST(TrackerFrameLoop, ReportsOfOneCallFollowKeyOrder) {
  Scene scene;
  const std::vector<qelLPRDetectResult> readings = {Reading("12A9000", 300, 100, 100, 40),
                                                    Reading("12A1000", 100, 100, 100, 40),
                                                    Reading("12A5000", 100, 300, 100, 40)};
  // The readings go in as 9000, 1000, 5000, but the three reports come out sorted by key, the last
  // four digits, so input order is not kept.
  for (int i = 1; i < 7; ++i) EXPECT_TRUE(scene.Step(readings).empty());
  const std::vector<qelLPRDetectResult> got = scene.Step(readings);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].m_strText, "12A1000");
  EXPECT_EQ(got[1].m_strText, "12A5000");
  EXPECT_EQ(got[2].m_strText, "12A9000");
}

// ---- standing still --------------------------------------------------------

TEST(TrackerFrameLoop, StandingPlateWithChangingTextIsReportedAtFiveTimesFps) {
  Scene scene;
  const qelLPRDetectResult a = Reading("12A3456", 100, 200, 120, 40);
  const qelLPRDetectResult b = Reading("12B3456", 100, 200, 120, 40);
  // A and B alternate on one box, so neither text gets 7 in a row and only the standing rule can
  // fire; odd i gives A.
  for (int i = 1; i < 35; ++i) ASSERT_TRUE(scene.Step({i % 2 ? a : b}).empty()) << i;
  const std::vector<qelLPRDetectResult> got = scene.Step({a});
  ASSERT_EQ(got.size(), 1u);
  // Reason 2 comes on the 35th sighting, five times the default 7, and reports the text seen most
  // often.
  EXPECT_EQ(got[0].m_nReason, 2);
  EXPECT_EQ(got[0].m_strText, "12A3456");  // usage A 18 times, B 17 times
  EXPECT_EQ(got[0].m_nItemCount, 35);
  EXPECT_EQ(got[0].m_nWellFormedCount, 35);

  // Once reported standing, a stable text no longer reports ...
  EXPECT_TRUE(scene.Repeat(a, 20).empty());
  // ... but leaving the region does.
  const std::vector<qelLPRDetectResult> left = scene.Step({Reading("12A3456", 560, 200, 120, 40)});
  ASSERT_EQ(left.size(), 1u);
  // Leaving still gives reason 1 after a standing report, and the count covers all 35 + 20 + 1 =
  // 56 sightings.
  EXPECT_EQ(left[0].m_nReason, 1);
  EXPECT_EQ(left[0].m_nItemCount, 56);
}

// Standing is judged on the overlap of boxes. If the second sighting is the one 30 pixels off, the
// report comes one sighting later, at 36; an offset first sighting changes nothing.
TEST(TrackerFrameLoop, StandstillComparesTheSecondSightingWithTheNewest) {
  struct Case {
    int x0, x1;      // the first two sightings; all later ones stand at 100
    int reportedAt;  // sighting that reports standing
  };
  // Boxes 30 pixels apart overlap by 0.6 only.
  const Case cases[] = {{130, 100, 35}, {100, 130, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x1);
    Scene scene;
    for (int i = 0; i < c.reportedAt; ++i) {
      // Only sightings 0 and 1 take the case's x values, and the alternating text keeps the
      // stable-text rule from firing.
      const int x = i == 0 ? c.x0 : i == 1 ? c.x1 : 100;
      const std::vector<qelLPRDetectResult> got =
          scene.Step({Reading(i % 2 ? "12A3456" : "12B3456", x, 200, 120, 40)});
      // Every sighting before reportedAt must be silent, and the one at reportedAt must be a
      // standing report.
      if (i + 1 < c.reportedAt) {
        ASSERT_TRUE(got.empty()) << i;
        continue;
      }
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].m_nReason, 2);
      EXPECT_EQ(got[0].m_nItemCount, c.reportedAt);
    }
  }
}

TEST(TrackerFrameLoop, MovingPlateIsNotTakenAsStanding) {
  Scene scene;
  // One pixel per frame: boxes 33 frames apart overlap by about half.
  for (int i = 0; i < 80; ++i) {
    const char* text = i % 2 ? "12A3456" : "12B3456";
    ASSERT_TRUE(scene.Step({Reading(text, i, 200, 100, 40)}).empty()) << i;
  }
  // After 80 one-pixel steps the plate jumps out of the region and leaves with reason 1. It was
  // never taken as standing, although it was seen more than 35 times.
  const std::vector<qelLPRDetectResult> got = scene.Step({Reading("12A3456", 560, 200, 100, 40)});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].m_nReason, 1);
  // The history holds at most 10 x AssumedFps sightings.
  EXPECT_EQ(got[0].m_nItemCount, 70);
}

// ---- leaving the region ----------------------------------------------------

TEST(TrackerFrameLoop, PlatePredictedOnePixelOutsideLeavesAtOnce) {
  struct Case {
    int prevX, lastX;
    bool leaves;
  };
  // Width 100 in a region 640 wide: the next predicted box ends at
  // lastX + (lastX - prevX) + 100.
  const Case cases[] = {{537, 539, true}, {536, 538, false}, {300, 260, false}, {40, -2, true}};
  // Traced: 539 + 2 + 100 = 641 passes 640 and leaves, while 538 + 2 + 100 = 640 stays. Moving
  // left, the box at 260 is predicted at 220 and stays, and -2 - 42 = -44 starts before 0 and
  // leaves.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastX);
    Scene scene;
    EXPECT_TRUE(scene.Step({Reading("12A3456", c.prevX, 200, 100, 40)}).empty());
    const std::vector<qelLPRDetectResult> got =
        scene.Step({Reading("12A3456", c.lastX, 200, 100, 40)});
    if (!c.leaves) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].m_nReason, 1);
    // Leaving is reported after only two sightings, well below the 7 a stable text needs.
    EXPECT_EQ(got[0].m_nItemCount, 2);
    EXPECT_EQ(got[0].m_nX, c.lastX);  // two sightings: the second is chosen
    EXPECT_EQ(got[0].m_strText, "12A3456");
  }
}

TEST(TrackerFrameLoop, PredictedBoxIsRoundedToNearestHalfToEven) {
  struct Case {
    int prevX, lastX, gap, width;
    bool leaves;
  };
  // Region 640 wide; the next box starts at lastX + (lastX - prevX) / gap.
  const Case cases[] = {
      {539, 540, 2, 100, false},  // 540.5 -> 540, ends at 640
      {538, 539, 2, 101, true},   // 539.5 -> 540, ends at 641
      {540, 539, 2, 101, false},  // 538.5 -> 538
      {537, 540, 4, 100, true},   // 540.75 -> 541
      {543, 540, 4, 100, false},  // 539.25 -> 539
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(cv::format("%d -> %d over %d frames, width %d", c.prevX, c.lastX, c.gap, c.width));
    Scene scene;
    EXPECT_TRUE(scene.Step({Reading("12A3456", c.prevX, 200, c.width, 40)}).empty());
    // The idle frames make the two sightings gap frames apart, so the per-frame step is the
    // difference divided by gap before rounding.
    EXPECT_TRUE(scene.Idle(c.gap - 1).empty());
    const std::vector<qelLPRDetectResult> got =
        scene.Step({Reading("12A3456", c.lastX, 200, c.width, 40)});
    if (!c.leaves) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].m_nReason, 1);
  }
}

TEST(TrackerFrameLoop, PlateReportedForItsTextLeavesWithoutSecondReport) {
  struct Case {
    int idle;     // frames without the plate after it left
    bool again;   // a fresh history reports it again
  };
  // With 6 idle frames the record that has left survives, so seven more sightings stay silent.
  // With 7, AssumedFps, it is dropped, and the same seven sightings report anew with reason 3.
  const Case cases[] = {{6, false}, {7, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idle);
    Scene scene;
    const qelLPRDetectResult inside = Reading("12A3456", 100, 200, 120, 40);
    const qelLPRDetectResult outside = Reading("12A3456", 560, 200, 120, 40);
    ASSERT_EQ(scene.Repeat(inside, 7).size(), 1u);
    // This outside sighting would be a leave, but a record already reported for its text stays
    // silent.
    EXPECT_TRUE(scene.Step({outside}).empty());
    // Left: never judged again, standing or leaving.
    EXPECT_TRUE(scene.Repeat(inside, 40).empty());
    EXPECT_TRUE(scene.Step({outside}).empty());
    // Forgotten after AssumedFps frames unseen.
    EXPECT_TRUE(scene.Idle(c.idle).empty());
    const std::vector<qelLPRDetectResult> got = scene.Repeat(inside, 7);
    if (c.again) {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].m_nReason, 3);
      EXPECT_EQ(got[0].m_nItemCount, 7);
    } else {
      EXPECT_TRUE(got.empty());
    }
  }
}

TEST(TrackerFrameLoop, UnreportedPlateIsForgottenAfterFiveTimesFpsUnseenFrames) {
  struct Case {
    int idle;
    int reportedAt;  // sighting after the pause that reports
    int items;
  };
  // Kept: the stable run reaches 7 once the odd text is out of the last 7.
  const Case cases[] = {{34, 6, 9}, {35, 7, 7}};
  // With 34 idle frames the A, B, A record survives: the sixth new sighting leaves seven A's as
  // the last seven, and its count is 3 + 6 = 9. With 35, five times AssumedFps, the record is
  // dropped and a fresh one reports at its seventh sighting with 7.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idle);
    Scene scene;
    EXPECT_TRUE(scene.Step({Reading("12A3456", 100, 200, 120, 40)}).empty());
    EXPECT_TRUE(scene.Step({Reading("12B3456", 100, 200, 120, 40)}).empty());
    EXPECT_TRUE(scene.Step({Reading("12A3456", 100, 200, 120, 40)}).empty());
    EXPECT_TRUE(scene.Idle(c.idle).empty());
    for (int i = 1; i <= 7; ++i) {
      const std::vector<qelLPRDetectResult> got = scene.Step({Reading("12A3456", 100, 200, 120, 40)});
      if (i != c.reportedAt) {
        EXPECT_TRUE(got.empty()) << i;
        continue;
      }
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].m_nItemCount, c.items);
    }
  }
}

// ---- filing of the readings ------------------------------------------------

TEST(TrackerFrameLoop, ReadingsAreKeyedByTheirRepairedLastFourDigits) {
  struct Case {
    const char* text;
    int segValue;
    const char* reported;  // empty: never filed
  };
  // With segment value 5, a '!' in the last four digits is reported as '1', yet the plain 12A1111
  // is not filed. With value 1, only plain digits are filed. The six- and three-character texts
  // and the one with '~' are never filed.
  const Case cases[] = {
      {"12A12!4", 5, "12A1214"}, {"12A12!4", 1, ""},        {"12A1!!!", 5, ""},
      {"12A3!!6", 5, "12A3116"}, {"12A1111", 5, ""},        {"12A1111", 1, "12A1111"},
      {"12A345", 1, ""},         {"456", 1, ""},            {"12A34~6", 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.segValue));
    Scene scene;
    const std::vector<qelLPRDetectResult> got =
        scene.Repeat(Reading(c.text, 100, 200, 120, 40, c.segValue), 7);
    // An empty expected text marks a case that must give no report even after seven sightings.
    if (c.reported[0] == '\0') {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].m_strText, c.reported);
  }

  // A repaired reading and a plain one share the key and the text.
  Scene scene;
  std::vector<qelLPRDetectResult> got;
  // Alternating the repaired and the plain form builds one record with a count of 7, so both are
  // filed under the same key.
  for (int i = 0; i < 7; ++i) {
    const qelLPRDetectResult r = i % 2 ? Reading("12A1214", 100, 200, 120, 40, 1)
                                       : Reading("12A12!4", 100, 200, 120, 40, 5);
    const std::vector<qelLPRDetectResult> step = scene.Step({r});
    got.insert(got.end(), step.begin(), step.end());
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].m_nItemCount, 7);
}

TEST(TrackerFrameLoop, ReadingsWithoutAreaAreSkipped) {
  Scene scene;
  // A zero width or a zero height drops the reading, so ten sightings give nothing.
  EXPECT_TRUE(scene.Repeat(Reading("12A3456", 100, 200, 0, 40), 10).empty());
  EXPECT_TRUE(scene.Repeat(Reading("12A3456", 100, 200, 120, 0), 10).empty());
}

TEST(TrackerFrameLoop, RegionIndexOutsideTheListHasNoEffect) {
  Scene scene;
  const qelLPRDetectResult r = Reading("12A3456", 100, 200, 120, 40);
  // Six sightings in region 0 leave the record one short. The steps with region index 1, -1 and 5
  // are outside the single-region list and add nothing, so the next sighting in region 0 reports
  // with a count of exactly 7.
  EXPECT_TRUE(scene.Repeat(r, 6).empty());
  EXPECT_TRUE(scene.Step({r}, 1).empty());
  EXPECT_TRUE(scene.Step({r}, -1).empty());
  EXPECT_TRUE(scene.Step({r}, 5).empty());
  const std::vector<qelLPRDetectResult> got = scene.Step({r});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].m_nItemCount, 7);
}

// ---- regions ----------------------------------------------------------------

TEST(TrackerFrameLoop, KeyOfAnotherRegionIsNeitherJudgedNorDropped) {
  Scene scene;
  scene.Regions({cv::Rect(0, 0, 320, 240), cv::Rect(320, 240, 320, 240)});
  const qelLPRDetectResult r = Reading("12A3456", 400, 300, 120, 40);
  EXPECT_TRUE(scene.Repeat(r, 6, 1).empty());
  // Judged against region 0 it would leave at once; counted there it would be dropped.
  EXPECT_TRUE(scene.Idle(100, 0).empty());
  // The record built in region 1 survives 100 empty frames of region 0 and reports on its seventh
  // sighting there.
  const std::vector<qelLPRDetectResult> got = scene.Step({r}, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].m_nReason, 3);
  EXPECT_EQ(got[0].m_nItemCount, 7);
  EXPECT_EQ(got[0].m_nRoiIndex, 1);
}

TEST(TrackerFrameLoop, ChangedOrRemovedRegionsForgetTheirPlates) {
  const cv::Rect r0(0, 0, 200, 480), r1(200, 0, 200, 480), r2(400, 0, 240, 480);
  const std::vector<cv::Rect> all = {r0, r1, r2};
  struct Case {
    const char* name;
    std::vector<cv::Rect> change;
    bool kept[3];
  };
  const Case cases[] = {
      {"same list", all, {true, true, true}},
      {"shrink to one", {r0}, {true, false, false}},
      {"shrink to two", {r0, r1}, {true, true, false}},
      {"region 0 moved by two", {cv::Rect(2, 0, 200, 480), r1, r2}, {false, true, true}},
      {"region 1 one pixel off, evened away", {r0, cv::Rect(201, 0, 201, 480), r2}, {true, true, true}},
  };
  const qelLPRDetectResult plates[3] = {Reading("12A1000", 40, 200, 100, 40),
                                        Reading("12A2000", 240, 200, 100, 40),
                                        Reading("12A3000", 440, 200, 100, 40)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.Regions(all);
    // Six sightings of each plate in its own region leave every one of them one sighting short of
    // a report.
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(scene.Repeat(plates[k], 6, k).empty());
    // The changed list is applied and then the full one restored, so a plate is kept only if its
    // region came through unchanged after evening. (201, 0, 201, 480) evens to r1 itself, while a
    // 2-pixel move of region 0 is a real change.
    scene.Regions(c.change);
    std::vector<cv::Rect> after = c.change;
    while (after.size() < 3) after.push_back(all[after.size()]);
    scene.Regions(after);
    for (int k = 0; k < 3; ++k) {
      const std::vector<qelLPRDetectResult> got = scene.Step({plates[k]}, k);
      if (c.kept[k]) {
        ASSERT_EQ(got.size(), 1u) << k;
        EXPECT_EQ(got[0].m_nItemCount, 7);
        EXPECT_EQ(got[0].m_nRoiIndex, k);
      } else {
        EXPECT_TRUE(got.empty()) << k;
      }
    }
  }
}

// ---- chosen sighting and direction -----------------------------------------

TEST(TrackerFrameLoop, ReportTakesSecondSightingWhenMovingUpElseTheLast) {
  struct Case {
    int y0, dy;
    int direction;
    int chosen;  // sighting index
  };
  const Case cases[] = {{300, -4, 1, 1}, {200, 4, 0, 6}, {200, 0, 0, 6}};
  // Moving up by 4 rows per frame gives direction 1 and reports the second sighting. Moving down
  // or standing gives direction 0 and reports the latest, sighting 6.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dy);
    Scene scene;
    std::vector<qelLPRDetectResult> got;
    for (int i = 0; i < 7; ++i) {
      scene.m_grey.setTo(cv::Scalar(10 * (i + 1)));  // each frame its own grey value
      got = scene.Step({Reading("12A3456", 100, c.y0 + c.dy * i, 120, 40)});
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].m_nDirection, c.direction);
    EXPECT_EQ(got[0].m_nY, c.y0 + c.dy * c.chosen);
    // Crop mode: the plate image is the chosen sighting's crop, no snapshot.
    const cv::Mat& plate = got[0].m_matPlate;
    ASSERT_EQ(plate.size(), cv::Size(120, 40));
    ASSERT_EQ(plate.type(), CV_8UC1);  // grey frames give grey crops
    // Every byte of the crop must equal 10 x (chosen + 1), the grey value of the chosen sighting's
    // frame, which proves which frame it was cut from.
    EXPECT_EQ(cv::countNonZero(plate != 10 * (c.chosen + 1)), 0);
    EXPECT_TRUE(got[0].m_matRaw.empty());
  }
}

TEST(TrackerFrameLoop, SpeedComesFromFirstAndLastSighting) {
  struct Case {
    bool calibrated;
    int speed;
  };
  const Case cases[] = {{true, 36}, {false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calibrated);
    Scene scene("", 1280, 1200);
    if (c.calibrated) {
      // Calibration must succeed (return 1) before any sighting; without it the speed stays 0.
      ASSERT_EQ(scene.m_tracker.PrepareCalcSpeed_v1p3(6.0f, 1000, 10.0f, 500, 30.0f), 1);
    }
    // The rows fall from 1000 to 500, so the plate moves up. The report takes the second sighting,
    // row 900, and its time. Speed uses the first and last times, 2000 ms apart: 10 m/s is 36 in
    // km/h.
    const int rows[7] = {1000, 900, 800, 700, 600, 550, 500};
    const char* times[7] = {"20240101_120000_000", "20240101_120000_300", "20240101_120000_600",
                            "20240101_120001_000", "20240101_120001_300", "20240101_120001_600",
                            "20240101_120002_000"};
    std::vector<qelLPRDetectResult> got;
    for (int i = 0; i < 7; ++i) got = scene.Step({Reading("12A3456", 100, rows[i], 120, 40, 1, times[i])});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].m_nSpeed, c.speed);  // 20 m in 2000 ms
    EXPECT_EQ(got[0].m_nDirection, 1);
    EXPECT_EQ(got[0].m_nY, 900);
    EXPECT_EQ(got[0].m_strTime, "20240101_120000_300");
  }
}

}  // namespace
