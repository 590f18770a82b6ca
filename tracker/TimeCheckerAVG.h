// Monotonic clock readings for timing measurements.
#ifndef TRACKER_TIMECHECKERAVG_H
#define TRACKER_TIMECHECKERAVG_H

#include <cstdint>

class CTimeCheckerAVG {
 public:
  // Nanoseconds of the monotonic clock.
  static int64_t getTickCount();
  // Ticks per second: 1e9.
  static double getTickFrequency();
};

#endif
