/*
 * Builds the fixed-layout local time text from seconds and microseconds, given by the caller or
 * read from the system clock.
 */
#include "TimeText.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

std::string FormatTimeText(long seconds, long microseconds, bool withMillis) {
  time_t t = static_cast<time_t>(seconds);
  struct tm local;
  char buf[100];
  buf[0] = '\0';
  // When localtime_r fails the date part stays empty; 123456 microseconds append "_123".
  if (localtime_r(&t, &local) != nullptr) strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &local);
  std::string text = buf;
  if (withMillis) {
    char ms[16];
    std::snprintf(ms, sizeof ms, "_%03d", static_cast<int>(microseconds / 1000));
    text += ms;
  }
  return text;
}

std::string CurrentTimeText(bool withMillis) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return FormatTimeText(static_cast<long>(tv.tv_sec), static_cast<long>(tv.tv_usec), withMillis);
}
