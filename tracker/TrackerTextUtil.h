// Small helpers shared by the frame loops and the multi-object pipeline:
// plate-code lookup, the text split of a sighting, boxes, tallies, the
// per-part vote and rounding.
#ifndef TRACKER_TRACKERTEXTUTIL_H
#define TRACKER_TRACKERTEXTUTIL_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <vector>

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

// Splits the text in front of the serial into region, class digits and
// usage, normalises region and usage with english_2 and tells whether the
// sighting is well formed: a usage code and at least two class digits, or
// exactly two with exactlyTwoDigits (the older loops).
inline void SplitPrefix(const std::string& prefix, CMultiObjectTracker2::SItem& item,
                        bool exactlyTwoDigits) {
  std::string region, cls, usage;
  size_t first = 0;
  while (first < prefix.size() && !IsDigit(prefix[first])) ++first;
  const bool hasDigit = first < prefix.size();
  if (!hasDigit) {
    region = prefix;
    usage = prefix;
  } else {
    size_t last = first;
    while (last + 1 < prefix.size() && IsDigit(prefix[last + 1])) ++last;
    region = prefix.substr(0, first);
    cls = prefix.substr(first, last - first + 1);
    usage = prefix.substr(last + 1);
  }

  if (!usage.empty()) {
    // Two-letter codes stand before the single letters they contain.
    const std::string code = FirstCodeIn(usage, 16, 56);
    if (!hasDigit && !code.empty()) {
      const size_t pos = region.rfind(code);
      if (pos != std::string::npos) region.erase(pos, code.size());
    }
    usage = code;
  }

  item.m_bWellFormed = (exactlyTwoDigits ? cls.size() == 2 : cls.size() >= 2) && !usage.empty();

  if (!region.empty()) {
    std::string code = FirstCodeIn(region, 0, 15);
    if (code.empty()) code = FirstCodeIn(region, 57, 57);
    region = code;
  }

  item.m_strRegion = region;
  item.m_strClass = cls;
  item.m_strUsage = usage;
}

// The sighting a detection is filed as in frame: its box, repaired text,
// time text, parts and serial (the history key), without images. False when
// the detection is skipped: no box, fewer than four characters, or last four
// characters that are not all digits once a segmentation value above 4 has
// let at most two '!' stand for '1' (the serial 1111 made that way too).
inline bool MakeSighting(const qelLPRDetectResult& det, int frame, bool exactlyTwoDigits,
                         CMultiObjectTracker2::SItem& item) {
  if (static_cast<long long>(det.m_nWidth) * det.m_nHeight == 0) return false;
  if (det.m_strText.size() < 4) return false;

  std::string text = det.m_strText;
  const bool mayRepair = det.m_nSegValue > 4;
  int repairs = 0;
  for (size_t i = text.size(); i-- > text.size() - 4;) {
    if (IsDigit(text[i])) continue;
    if (!mayRepair || text[i] != '!') return false;
    text[i] = '1';
    ++repairs;
  }
  if (repairs > 2) return false;
  const std::string key = text.substr(text.size() - 4);
  if (mayRepair && key == "1111") return false;

  item = CMultiObjectTracker2::SItem();
  item.m_det.m_nX = det.m_nX;
  item.m_det.m_nY = det.m_nY;
  item.m_det.m_nWidth = det.m_nWidth;
  item.m_det.m_nHeight = det.m_nHeight;
  item.m_det.m_strText = text;
  item.m_det.m_strTime = det.m_strTime;
  item.m_nFrame = frame;
  SplitPrefix(text.substr(0, text.size() - 4), item, exactlyTwoDigits);
  item.m_strSerial = key;
  return true;
}

// Kalman measurement [cx, cy, w, h] of a box.
inline cv::Mat Measurement(float x, float y, float w, float h) {
  cv::Mat m(4, 1, CV_32F);
  m.at<float>(0) = (x + (x + w)) * 0.5f;
  m.at<float>(1) = (y + (y + h)) * 0.5f;
  m.at<float>(2) = w;
  m.at<float>(3) = h;
  return m;
}

// Area of the intersection of the box (x, y, w, h) with r; 0 when empty.
inline long long IntersectionArea(int x, int y, int w, int h, const cv::Rect_<int>& r) {
  const long long left = std::max<long long>(x, r.x);
  const long long right =
      std::min<long long>(static_cast<long long>(x) + w, static_cast<long long>(r.x) + r.width);
  const long long top = std::max<long long>(y, r.y);
  const long long bottom =
      std::min<long long>(static_cast<long long>(y) + h, static_cast<long long>(r.y) + r.height);
  if (right <= left || bottom <= top) return 0;
  return (right - left) * (bottom - top);
}

inline cv::Rect_<double> BoxOf(const CMultiObjectTracker2::SItem& item) {
  return cv::Rect_<double>(item.m_det.m_nX, item.m_det.m_nY, item.m_det.m_nWidth,
                           item.m_det.m_nHeight);
}

// The texts of the last f items are equal and the newest is well formed.
inline bool TextIsStable(const std::vector<CMultiObjectTracker2::SItem>& items, int f) {
  if (f <= 0) return false;
  const size_t n = items.size();
  for (size_t k = 0; k + 1 < static_cast<size_t>(f); ++k)
    if (items[n - 1 - k].m_det.m_strText != items[n - 2 - k].m_det.m_strText) return false;
  return items[n - 1].m_bWellFormed;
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

// Tallies of the per-part vote of a report: region, class and usage over the
// items added, and over the well-formed ones among them.
struct PartVote {
  int wf = 0;
  std::map<std::string, int> region, cls, usage, wfRegion, wfClass, wfUsage;

  void Add(const CMultiObjectTracker2::SItem& item) {
    if (!item.m_strRegion.empty()) ++region[item.m_strRegion];
    if (!item.m_strClass.empty()) ++cls[item.m_strClass];
    if (!item.m_strUsage.empty()) ++usage[item.m_strUsage];
    if (!item.m_bWellFormed) return;
    ++wf;
    if (!item.m_strRegion.empty()) ++wfRegion[item.m_strRegion];
    if (!item.m_strClass.empty()) ++wfClass[item.m_strClass];
    if (!item.m_strUsage.empty()) ++wfUsage[item.m_strUsage];
  }

  // Voted region + class + usage; n is the item count the all-items
  // thresholds are taken of. A part without a value falls back to "##"
  // (region: only above five votes, else empty), "##" and "#".
  std::string Text(int n) const {
    std::string r, c, u;
    bool haveRegion = false, haveClass = false, haveUsage = false;
    std::string top;
    if (wf > 0) {
      if (TopOf(wfRegion, top) > wf / 2) {
        r = top;
        haveRegion = true;
      }
      if (TopOf(wfClass, top) > wf / 4) {
        c = top;
        haveClass = true;
      }
      if (TopOf(wfUsage, top) > wf / 4) {
        u = top;
        haveUsage = true;
      }
    }
    if (!haveRegion) {
      const int count = TopOf(region, top);
      if (count > n / 2)
        r = top;
      else
        r = count > 5 ? "##" : "";
    }
    if (!haveClass) c = TopOf(cls, top) > n / 4 ? top : "##";
    if (!haveUsage) u = TopOf(usage, top) > n / 4 ? top : "#";
    return r + c + u;
  }
};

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
