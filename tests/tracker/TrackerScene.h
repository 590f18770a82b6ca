// A tracker driven frame by frame over scripted readings, with helpers to
// build readings and collect the reports of each call.
#ifndef TESTS_TRACKER_TRACKERSCENE_H
#define TESTS_TRACKER_TRACKERSCENE_H

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "MultiObjectTracker2.h"

namespace trackertest {

// Name of a parameterised case from a plate text: its letters and digits,
// "Empty" for an empty text.
inline std::string CaseName(const std::string& text) {
  std::string name;
  for (char c : text)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) name += c;
  return name.empty() ? "Empty" : name;
}

inline qelLPRDetectResult Reading(const std::string& text, int x, int y, int width, int height,
                                  int segValue = 1,
                                  const std::string& time = "20240307_080509_042") {
  qelLPRDetectResult r;
  r.m_strText = text;
  r.m_nX = x;
  r.m_nY = y;
  r.m_nWidth = width;
  r.m_nHeight = height;
  r.m_nSegValue = segValue;
  r.m_strTime = time;
  return r;
}

// One tracker over a grey 640 x 480 frame (pixel format 7) with one region
// covering the frame, unless a test sets other regions.
class Scene {
 public:
  explicit Scene(const std::string& ini = std::string(), int width = 640, int height = 480)
      : m_grey(height, width, CV_8UC1, cv::Scalar(0)) {
    if (!ini.empty()) {
      std::string text = ini;
      m_tracker.ReadIniFile(&text[0], static_cast<int>(text.size()));
    }
    Regions({cv::Rect(0, 0, width, height)});
  }

  void Regions(std::vector<cv::Rect> rois) { m_tracker.SetTrackingArea_MultiRoi(rois); }

  // Runs one call for the region and returns the reports it made.
  std::vector<qelLPRDetectResult> Step(const std::vector<qelLPRDetectResult>& readings,
                                       int roi = 0) {
    std::vector<qelLPRDetectResult> in = readings;
    m_tracker.Do_v1p3(in, roi, m_grey, nullptr, 7);
    std::vector<qelLPRDetectResult> out = m_tracker.m_vecResult;
    m_tracker.m_vecResult.clear();
    return out;
  }

  // Runs calls with the same reading and returns every report made.
  std::vector<qelLPRDetectResult> Repeat(const qelLPRDetectResult& reading, int times,
                                         int roi = 0) {
    std::vector<qelLPRDetectResult> all;
    for (int i = 0; i < times; ++i) {
      const std::vector<qelLPRDetectResult> got = Step({reading}, roi);
      all.insert(all.end(), got.begin(), got.end());
    }
    return all;
  }

  // Runs calls without readings and returns every report made.
  std::vector<qelLPRDetectResult> Idle(int times, int roi = 0) {
    std::vector<qelLPRDetectResult> all;
    for (int i = 0; i < times; ++i) {
      const std::vector<qelLPRDetectResult> got = Step({}, roi);
      all.insert(all.end(), got.begin(), got.end());
    }
    return all;
  }

  CMultiObjectTracker2 m_tracker;
  cv::Mat m_grey;
};

}  // namespace trackertest

#endif
