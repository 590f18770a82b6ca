#include "TimeText.h"

#include <ctime>
#include <limits>

#include <gtest/gtest.h>

#include "EngineProcess.h"

namespace {

// Seconds since the epoch of a local date and time.
long LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return static_cast<long>(mktime(&t));
}

TEST(TimeText, FormatsLocalTimeWithAndWithoutMilliseconds) {
  const long s = LocalSeconds(2024, 3, 7, 8, 5, 9);
  EXPECT_EQ(FormatTimeText(s, 42000, true), "20240307_080509_042");
  EXPECT_EQ(FormatTimeText(s, 42000, false), "20240307_080509");
}

TEST(TimeText, MillisecondsTruncateAndNeverCarry) {
  const long s = LocalSeconds(2023, 12, 31, 23, 59, 59);
  EXPECT_EQ(FormatTimeText(s, 999999, true), "20231231_235959_999");
  EXPECT_EQ(FormatTimeText(s, 0, true), "20231231_235959_000");
  EXPECT_EQ(FormatTimeText(s, 999, true), "20231231_235959_000");
  EXPECT_EQ(FormatTimeText(s, 1000, true), "20231231_235959_001");
}

TEST(TimeText, SecondsWithoutALocalDateGiveNoDate) {
  // Far past the last year a broken-down time can hold: no date and time of
  // day, only the milliseconds when asked for.
  const long never = std::numeric_limits<long>::max();
  EXPECT_EQ(FormatTimeText(never, 42000, true), "_042");
  EXPECT_EQ(FormatTimeText(never, 42000, false), "");
}

TEST(TimeText, CurrentTimeHasTheFixedLayout) {
  CEngineProcess engine;
  const std::string t = engine.GetTime_pretty(true);
  ASSERT_EQ(t.size(), 19u);
  EXPECT_EQ(t[8], '_');
  EXPECT_EQ(t[15], '_');
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 16, 17, 18})
    EXPECT_TRUE(t[i] >= '0' && t[i] <= '9') << t;
  EXPECT_EQ(engine.GetTime_pretty(false).size(), 15u);
}

}  // namespace
