/*
 * Reads the monotonic clock as a nanosecond count, so a tick difference divided by the frequency
 * gives seconds.
 */
#include "TimeCheckerAVG.h"

#include <time.h>

int64_t CTimeCheckerAVG::getTickCount() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000LL + static_cast<int64_t>(now.tv_nsec);
}

double CTimeCheckerAVG::getTickFrequency() { return 1e9; }
