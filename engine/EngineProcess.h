// The recognition engine behind CZorLpr: owns the plate locator, the
// segmentation and the tracker, loads their configuration from one INI file
// and runs them region by region on every frame.
#ifndef ENGINE_ENGINEPROCESS_H
#define ENGINE_ENGINEPROCESS_H

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Array.h"
#include "MultiObjectTracker2.h"
#include "ObjectDefine.h"
#include "Segmentation.h"
#include "qeLPRLocatePlate.h"
#include "qelLPRDetectResult.h"

class CEngineProcess {
 public:
  CEngineProcess();
  ~CEngineProcess();

  // Loads the INI file once: 1 when this call loaded it, 0 when loading
  // failed (the next call tries again) or the file was already loaded.
  int ReadIniFile(const char* path);
  // The loading chain: reads the file into text and size, then hands the
  // text to the locator, the segmentation and the tracker, in this order.
  int ReadIniFile(const char* path, char*& text, int& size);

  // Copy of the reports collected since the last SetTrackArea_MultiRoi.
  std::vector<qelLPRDetectResult> GetResult();
  // Empties the reports and gives the regions of the coming frame to the
  // tracker, which makes every value of the caller's rectangles even.
  void SetTrackArea_MultiRoi(std::vector<cv::Rect>& rois);
  // Speed calibration; 0 when the tracker refuses it.
  int SetHeightAndDistance_v1p3(float cameraHeight, int row1, float distance1, int row2,
                                float distance2);
  void SetAddToPosPro(bool add);
  void EndChecking();
  void ResetEngine();
  std::string GetTime_pretty(bool withMillis);

  // One region of one frame: locate, read every candidate, hand the
  // readings to the tracker and collect its reports. 1 when processed,
  // 0 when no INI file is loaded.
  int RunEngine_v1p3_SpdUp(cv::Mat& grey, unsigned char* colour, int pixelFormat, cv::Rect roi,
                           double scale, int roiIndex);

 private:
  CEngineProcess(const CEngineProcess&) = delete;
  CEngineProcess& operator=(const CEngineProcess&) = delete;

  CLocatePlate* m_pLocatePlate;
  CSegmentation* m_pSegmentation;
  CMultiObjectTracker2 m_tracker;
  std::vector<qelLPRDetectResult> m_vecDetectResult;
  bool m_bNeedIni;
  char m_szIniPath[263];
  int m_nIniSize;
  char* m_pIniText;
  bool m_bAddToPosPro;
  CArray<TextRawRegion, TextRawRegion&> m_arrTextRegion;
};

#endif
