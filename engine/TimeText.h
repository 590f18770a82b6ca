// Time texts of readings and reports: local "%Y%m%d_%H%M%S", optionally
// followed by "_" and three digits of milliseconds. The tracker reads the
// fields at fixed character positions, so the layout is fixed.
#ifndef ENGINE_TIMETEXT_H
#define ENGINE_TIMETEXT_H

#include <string>

// Formats seconds since the epoch (local time of the process) and the
// microseconds within that second.
std::string FormatTimeText(long seconds, long microseconds, bool withMillis);

// The current time, read with microsecond resolution.
std::string CurrentTimeText(bool withMillis);

#endif
