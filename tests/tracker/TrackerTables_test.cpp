/*
 * Checks the two 58-entry code tables: english_2 must list the region and usage codes in a fixed
 * order, and each hangul_2 entry must equal the hangul entry stored for the same code in the
 * larger table of kPlateCodeCount entries.
 */
#include <string>

#include <gtest/gtest.h>

#include "MultiObjectTracker2.h"
#include "PlateCode.h"

namespace {

TEST(TrackerTables, CodesAreTheRegionAndUsageCodesInTheirOrder) {
  ASSERT_EQ(english_2.size(), 58u);
  ASSERT_EQ(hangul_2.size(), 58u);
  const char* const expected[58] = {
      "ZA", "ZB", "ZC", "ZD", "ZE", "ZF", "ZG", "ZH", "ZI", "ZJ", "ZK", "ZL", "ZM", "ZN", "ZO",
      "ZP", "WA", "WB", "WC", "WD", "WE", "WF", "WG", "WH", "WI", "WJ", "WK", "WL", "ZU", "ZV",
      "A",  "B",  "C",  "D",  "E",  "ZQ", "ZR", "ZS", "ZT", "F",  "G",  "H",  "I",  "J",  "K",
      "L",  "M",  "N",  "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "X",  "Y",  "Z"};
  for (size_t i = 0; i < 58; ++i) EXPECT_EQ(english_2[i], expected[i]) << i;
}

TEST(TrackerTables, KoreanTextsMatchTheApiTableForEveryCode) {
  for (size_t i = 0; i < english_2.size(); ++i) {
    int found = -1;
    // The scan keeps the last matching index. A value of -1 means the code is absent, which fails
    // the assertion that follows.
    for (int k = 0; k < kPlateCodeCount; ++k)
      if (english_2[i] == english[k]) found = k;
    ASSERT_GE(found, 0) << english_2[i];
    EXPECT_EQ(hangul_2[i], hangul[found]) << english_2[i];
  }
}

}  // namespace
