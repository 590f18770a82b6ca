/*
 * Tests MY_ASSERT through one checked helper: a failing check must print file, line, function and
 * condition, then end the process; a passing check returns its index.
 */
#include "MyAssert.h"

#include <gtest/gtest.h>

namespace {

int CheckedIndex(int nIndex, int nSize) {
  MY_ASSERT(nIndex >= 0 && nIndex < nSize);
  return nIndex;
}

}  // namespace

TEST(MyAssertDeathTest, FailedCheckReportsConditionFileLineAndFunctionThenAborts) {
  EXPECT_DEATH(CheckedIndex(-1, 3),
               "MyAssert_test\\.cpp:[0-9]+: .*CheckedIndex.*Assertion `nIndex >= 0 && nIndex < nSize' failed");
}

TEST(MyAssertTest, PassingCheckHasNoEffectInReleaseBuilds) {
#ifndef NDEBUG
  // Runs only when NDEBUG is defined; otherwise the test is reported as skipped.
  GTEST_SKIP() << "release build expected";
#endif
  EXPECT_EQ(CheckedIndex(2, 3), 2);
}
