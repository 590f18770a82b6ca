#include "MultiObjectTracker2.h"

#include "MyIniFile.h"

CMultiObjectTracker2::CMultiObjectTracker2()
    : m_isLastFrame(0), m_fAssumedFps(0.0f), m_nEnlargeHeight(0), m_nFullImageOut(0) {}

CMultiObjectTracker2::~CMultiObjectTracker2() {}

int CMultiObjectTracker2::ReadIniFile(char* text, int /*size*/) {
  m_fAssumedFps =
      static_cast<float>(static_cast<unsigned int>(MyGetPrivateProfileInt("Tracks", "AssumedFps", 7, text)));
  m_nEnlargeHeight = MyGetPrivateProfileInt("Tracks", "EnlargeHeight", 3, text);
  m_nFullImageOut = MyGetPrivateProfileInt("Tracks", "FullImageOut", 0, text);
  return 1;
}

void CMultiObjectTracker2::SetTrackingArea_MultiRoi(std::vector<cv::Rect>& rois) {
  for (cv::Rect& r : rois) {
    r.x &= ~1;
    r.y &= ~1;
    r.width &= ~1;
    r.height &= ~1;
  }
  const size_t count = rois.size();
  for (size_t i = 0; i < count && i < m_vecRoi.size(); ++i) {
    if (m_vecRoi[i] != rois[i]) {
      m_vecRoi[i] = rois[i];
      m_vecRoiFrameCount[i] = 0;
    }
  }
  for (size_t i = m_vecRoi.size(); i < count; ++i) {
    m_vecRoi.push_back(rois[i]);
    m_vecRoiFrameCount.push_back(0);
  }
  m_vecRoi.resize(count);
  m_vecRoiFrameCount.resize(count);
}

int CMultiObjectTracker2::Do_v1p3(std::vector<qelLPRDetectResult>& /*readings*/, int roiIndex,
                                  cv::Mat& /*grey*/, unsigned char* /*colour*/,
                                  int /*pixelFormat*/) {
  if (roiIndex >= 0 && static_cast<size_t>(roiIndex) < m_vecRoiFrameCount.size())
    ++m_vecRoiFrameCount[roiIndex];
  return 1;
}

int CMultiObjectTracker2::PrepareCalcSpeed_v1p3(float cameraHeight, int row1, float /*distance1*/,
                                                int row2, float /*distance2*/) {
  if (cameraHeight == 0.0f || row1 == row2) return 0;
  return 1;
}
