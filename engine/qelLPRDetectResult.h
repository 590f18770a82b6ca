// One plate as it travels through the engine: a reading of one candidate in
// one frame, or a vehicle the tracker has decided to report. Header-only, so
// any stage can create and copy these records with just an include path.
#ifndef ENGINE_QELLPRDETECTRESULT_H
#define ENGINE_QELLPRDETECTRESULT_H

#include <string>

#include <opencv2/core.hpp>

struct qelLPRDetectResult {
  int m_nX;                // plate rectangle, frame pixels
  int m_nY;
  int m_nWidth;            // width * height == 0: the record carries no plate
  int m_nHeight;
  std::string m_strText;   // plate text in recognizer codes
  std::string m_strTime;   // "%Y%m%d_%H%M%S_mmm"
  cv::Mat m_matPlate;      // plate image (reports)
  cv::Mat m_matRaw;        // snapshot (reports, when configured)
  int m_nSegValue;         // value carried over from the segmentation result
  int m_nSpeed;            // km/h, 0 = not measured
  int m_nDirection;        // 1 = moved up the image
  int m_nRoiIndex;         // index among the valid regions of the frame
  int m_nItemCount;        // readings voted for the report
  int m_nWellFormedCount;  // well-formed readings among them
  int m_nReason;           // 1 left its region, 2 stood still, 3 stable text, 0 forced

  qelLPRDetectResult()
      : m_nX(0), m_nY(0), m_nWidth(0), m_nHeight(0), m_nSegValue(1), m_nSpeed(0),
        m_nDirection(0), m_nRoiIndex(0), m_nItemCount(0), m_nWellFormedCount(0),
        m_nReason(0) {}

  // Member-wise: strings are copied, the two images share their pixels.
  qelLPRDetectResult(const qelLPRDetectResult&) = default;
  qelLPRDetectResult& operator=(const qelLPRDetectResult&) = default;
  ~qelLPRDetectResult() = default;
};

#endif
