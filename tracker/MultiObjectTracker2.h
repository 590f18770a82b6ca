// Plate tracker: groups the readings of each plate across frames, votes one
// text per vehicle and reports vehicles through m_vecResult.
//
// This build keeps the interface the engine drives and the region handling;
// the frame loop reports nothing yet.
#ifndef TRACKER_MULTIOBJECTTRACKER2_H
#define TRACKER_MULTIOBJECTTRACKER2_H

#include <vector>

#include <opencv2/core.hpp>

#include "qelLPRDetectResult.h"

class CMultiObjectTracker2 {
 public:
  CMultiObjectTracker2();
  ~CMultiObjectTracker2();

  // Reads section "Tracks" (AssumedFps, EnlargeHeight, FullImageOut) of the
  // NUL-terminated INI text; the size is not used. Always 1.
  int ReadIniFile(char* text, int size);

  // Clears the lowest bit of x, y, width and height of every rectangle in
  // the caller's vector, then makes them the regions of the coming frame.
  // A region that changes or disappears restarts its frame count.
  void SetTrackingArea_MultiRoi(std::vector<cv::Rect>& rois);

  // Adds the readings of region roiIndex of the current frame; counts the
  // frame of that region. Called also with no reading.
  int Do_v1p3(std::vector<qelLPRDetectResult>& readings, int roiIndex, cv::Mat& grey,
              unsigned char* colour, int pixelFormat);

  // Speed calibration: 0 when cameraHeight is 0 or the rows are equal, else 1.
  int PrepareCalcSpeed_v1p3(float cameraHeight, int row1, float distance1, int row2,
                            float distance2);

  int m_isLastFrame;                            // report every plate at the next decision
  std::vector<qelLPRDetectResult> m_vecResult;  // reports, oldest first; emptied by the engine

 private:
  float m_fAssumedFps;
  int m_nEnlargeHeight;
  int m_nFullImageOut;
  std::vector<int> m_vecRoiFrameCount;  // one frame counter per region
  std::vector<cv::Rect> m_vecRoi;       // the regions, all values even
};

#endif
