// Small helpers shared by the older frame loops and the multi-object
// pipeline: plate-code lookup, tallies and rounding.
#ifndef TRACKER_TRACKERTEXTUTIL_H
#define TRACKER_TRACKERTEXTUTIL_H

#include <climits>
#include <cmath>
#include <map>
#include <string>

#include "MultiObjectTracker2.h"

namespace tracker_detail {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first english_2 entry of the index range [first, last] that occurs in
// text, or an empty string.
inline std::string FirstCodeIn(const std::string& text, int first, int last) {
  for (int i = first; i <= last; ++i)
    if (text.find(english_2[static_cast<size_t>(i)]) != std::string::npos)
      return english_2[static_cast<size_t>(i)];
  return std::string();
}

// The value with the highest count (on equal counts the smaller value) and
// its count; 0 for an empty tally.
inline int TopOf(const std::map<std::string, int>& tally, std::string& value) {
  int best = 0;
  for (const auto& entry : tally) {
    if (entry.second > best) {
      best = entry.second;
      value = entry.first;
    }
  }
  return best;
}

// Nearest int, halves to the even neighbour; out-of-range values saturate.
inline int RoundHalfEven(float v) {
  if (v != v) return 0;
  const float r = std::nearbyint(v);
  if (!(r > -2147483648.0f)) return INT_MIN;
  if (r >= 2147483648.0f) return INT_MAX;
  return static_cast<int>(r);
}

}  // namespace tracker_detail

#endif
