/*
 * Checks the speed helpers of CMultiObjectTracker2: a calibration that fills a table mapping image
 * rows to ground distance, lookups into that table, the millisecond gap between two time texts,
 * and the overlap rate of two boxes under each mode.
 */
#include <string>

#include <gtest/gtest.h>

#include "MultiObjectTracker2.h"

namespace {

TEST(TrackerSpeed, CalibrationMapsRowsToGroundDistance) {
  CMultiObjectTracker2 tracker;
  ASSERT_EQ(tracker.PrepareCalcSpeed_v1p3(6.0f, 1000, 10.0f, 500, 30.0f), 1);
  EXPECT_NEAR(tracker.LUT_Y2RealDist_v1p3(1000), 10.0f, 1e-4f);
  EXPECT_NEAR(tracker.LUT_Y2RealDist_v1p3(500), 30.0f, 1e-4f);
  // Interpolating in a straight line between the two pinned rows would give 10 + (300 / 500) x 20
  // = 22 at row 700, so the expected 17.26 shows that the mapping is not linear.
  EXPECT_NEAR(tracker.LUT_Y2RealDist_v1p3(700), 17.26f, 0.01f);
  // Past the right angle the tangent turns negative; returned as it is.
  EXPECT_LT(tracker.LUT_Y2RealDist_v1p3(0), 0.0f);
  EXPECT_LT(tracker.LUT_Y2RealDist_v1p3(200), 0.0f);
  // Outside the table.
  EXPECT_EQ(tracker.LUT_Y2RealDist_v1p3(-1), 0.0f);
  // The table covers rows 0 to 2159, so 2160 is the first row past its end and reads 0.
  EXPECT_EQ(tracker.LUT_Y2RealDist_v1p3(2160), 0.0f);
  EXPECT_NE(tracker.LUT_Y2RealDist_v1p3(2159), 0.0f);
}

TEST(TrackerSpeed, RefusedCalibrationKeepsTheTable) {
  CMultiObjectTracker2 tracker;
  EXPECT_EQ(tracker.LUT_Y2RealDist_v1p3(700), 0.0f);  // never calibrated
  // A call with a zero first argument is refused with 0, and so is a calibration whose two rows
  // are equal.
  EXPECT_EQ(tracker.PrepareCalcSpeed_v1p3(0.0f, 1000, 10.0f, 500, 30.0f), 0);
  EXPECT_EQ(tracker.PrepareCalcSpeed_v1p3(6.0f, 700, 10.0f, 700, 30.0f), 0);
  EXPECT_EQ(tracker.LUT_Y2RealDist_v1p3(700), 0.0f);

  ASSERT_EQ(tracker.PrepareCalcSpeed_v1p3(6.0f, 1000, 10.0f, 500, 30.0f), 1);
  const float before = tracker.LUT_Y2RealDist_v1p3(700);
  // A refused call keeps the earlier table, so row 700 still reads the value from the accepted
  // calibration.
  EXPECT_EQ(tracker.PrepareCalcSpeed_v1p3(0.0f, 100, 1.0f, 50, 3.0f), 0);
  EXPECT_EQ(tracker.LUT_Y2RealDist_v1p3(700), before);
}

TEST(TrackerSpeed, CalibrationWithZeroAtRowZeroStaysSet) {
  CMultiObjectTracker2 tracker;
  // Row 0 at distance 0 makes the first table entry exactly 0.
  ASSERT_EQ(tracker.PrepareCalcSpeed_v1p3(6.0f, 0, 0.0f, 500, 30.0f), 1);
  EXPECT_EQ(tracker.LUT_Y2RealDist_v1p3(0), 0.0f);
  EXPECT_NEAR(tracker.LUT_Y2RealDist_v1p3(500), 30.0f, 1e-3f);
}

TEST(TrackerSpeed, TimeGapOfTwoTimeTexts) {
  struct Case {
    const char* first;
    const char* second;
    int gap;
  };
  // The gap is the second time minus the first, so swapping the two texts flips the sign. A
  // millisecond field shorter than three digits is read as written: 0 and 5 give 1000 + 5 = 1005.
  const Case cases[] = {
      {"20240101_235959_900", "20240102_000000_100", 200},  // across midnight
      {"20240307_080509_042", "20240307_080510_542", 1500},
      {"20240307_080510_542", "20240307_080509_042", -1500},
      {"20240307_080509_042", "20240307_080509_042", 0},
      {"20240101_120000_000", "20240305_120000_000", 86400000},  // any date change is one day
      {"20240307_100000_000", "20240307_113015_250", 5415250},
      {"20240307_080509_0", "20240307_080510_5", 1005},
      {"20240307_080509_", "20240307_080510_", 1000},  // 16 characters: no milliseconds
      {"20240307_080509", "20240307_080510_542", 0},   // too short
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " -> " + c.second);
    std::string a = c.first;
    std::string b = c.second;
    EXPECT_EQ(CMultiObjectTracker2::CalcMilliSecondGapStrTime_v1p3(a, b), c.gap);
  }
}

TEST(TrackerSpeed, OverlapRates) {
  struct Case {
    cv::Rect_<double> a, b;
    int mode;
    double rate;
  };
  // Mode -1 divides the intersection by the union (50 / 150), mode 0 by the first box's area (50 /
  // 100) and mode 1 by the second box's area (50 / 200), while mode 2 gives -1.
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 0, 10, 10}, -1, 50.0 / 150.0},
      {{0, 0, 10, 10}, {5, 0, 10, 10}, 0, 0.5},
      {{0, 0, 10, 10}, {5, 0, 20, 10}, 1, 50.0 / 200.0},
      {{0, 0, 10, 10}, {5, 0, 10, 10}, 2, -1.0},
      {{0, 0, 10, 10}, {10, 0, 10, 10}, -1, 0.0},  // edges touch only
      {{0, 0, 10, 10}, {0, 10, 10, 10}, 7, 0.0},   // no overlap wins over the mode
      {{2, 2, 4, 4}, {0, 0, 10, 10}, 0, 1.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(CMultiObjectTracker2::Util_CalcIOURate(c.a, c.b, c.mode), c.rate);
}

}  // namespace
