// Link-time doubles of the three stages the engine drives.
#include "StageScript.h"

#include <cstdio>

#include "MultiObjectTracker2.h"
#include "Segmentation.h"
#include "qeLPRLocatePlate.h"

namespace stagescript {

Script& Get() {
  static Script script;
  return script;
}

void Reset() {
  const int locators = Get().locatorsAlive;
  const int segmentations = Get().segmentationsAlive;
  Get() = Script();
  Get().locatorsAlive = locators;
  Get().segmentationsAlive = segmentations;
}

qelLPRDetectResult Report(const std::string& text, int x, int y, int width, int height) {
  qelLPRDetectResult r;
  r.m_strText = text;
  r.m_nX = x;
  r.m_nY = y;
  r.m_nWidth = width;
  r.m_nHeight = height;
  r.m_strTime = "20240307_080509_042";
  return r;
}

}  // namespace stagescript

using stagescript::Get;

// ---- locator ---------------------------------------------------------------

// The doubles leave the stages' own members alone: the engine reads none of them.
CLocatePlate::CLocatePlate() { ++Get().locatorsAlive; }

CLocatePlate::~CLocatePlate() { --Get().locatorsAlive; }

int CLocatePlate::ReadIniFile(char*, int) {
  Get().iniReaders.push_back("locator");
  return Get().locatorIni;
}

bool CLocatePlate::DetectText(CArray<TextRawRegion, TextRawRegion&>& out, unsigned char* gray,
                              unsigned char* work, int w, int h) {
  stagescript::LocateCall call;
  call.width = w;
  call.height = h;
  call.image.assign(gray, gray + static_cast<size_t>(w) * h);
  call.hasWork = work != nullptr;
  Get().locateCalls.push_back(call);
  int n = 0;
  if (!Get().candidates.empty()) {
    n = Get().candidates.front();
    Get().candidates.pop_front();
  }
  out.SetSize(out.GetSize() + n);
  for (int i = 0; i < out.GetSize(); ++i) out[i].m_nRegionCount = i;  // remembers its index
  return n > 0;
}

// ---- segmentation ----------------------------------------------------------

CSegmentation::CSegmentation() : m_nInvertHint(-1) { ++Get().segmentationsAlive; }

CSegmentation::~CSegmentation() { --Get().segmentationsAlive; }

int CSegmentation::ReadIniFile(char*, int) {
  Get().iniReaders.push_back("segmentation");
  return Get().segmentationIni;
}

int CSegmentation::TextSegmentation(unsigned char*, int width, int height, TextRawRegion& candidate,
                                    CArray<SegmentText, SegmentText&>& segments) {
  Get().segmentCalls.push_back({candidate.m_nRegionCount, width, height});
  if (Get().segments.empty()) return 0;
  const stagescript::SegmentReply reply = Get().segments.front();
  Get().segments.pop_front();
  if (reply.result == 0) return 0;
  segments.SetSize(1);
  SegmentText& s = segments[0];
  std::snprintf(s.m_szText, sizeof s.m_szText, "%s", reply.text.c_str());
  std::snprintf(s.m_szTextCopy, sizeof s.m_szTextCopy, "%s", reply.text.c_str());
  s.m_rcPlate = reply.plate;
  s.m_nSegValue = reply.segValue;
  return reply.result;
}

// ---- tracker ---------------------------------------------------------------

CMultiObjectTracker2::CMultiObjectTracker2() : m_isLastFrame(0) {}

CMultiObjectTracker2::~CMultiObjectTracker2() {}

int CMultiObjectTracker2::ReadIniFile(char*, int) {
  Get().iniReaders.push_back("tracker");
  return Get().trackerIni;
}

void CMultiObjectTracker2::SetTrackingArea_MultiRoi(std::vector<cv::Rect>& rois) {
  Get().roiLists.push_back(rois);
  // The engine relies on the tracker making the caller's rectangles even.
  for (cv::Rect& r : rois) {
    r.x &= ~1;
    r.y &= ~1;
    r.width &= ~1;
    r.height &= ~1;
  }
}

void CMultiObjectTracker2::Do_v1p3(std::vector<qelLPRDetectResult>& readings, int roiIndex,
                                   cv::Mat& grey, unsigned char* colour, int pixelFormat) {
  if (Get().throwInDo) CV_Error(cv::Error::StsError, "scripted failure");
  stagescript::TrackCall call;
  call.readings = readings;
  call.roiIndex = roiIndex;
  call.grey = grey;
  call.colour = colour;
  if (pixelFormat == 5 && colour != nullptr)
    call.colourPlane.assign(colour, colour + grey.total());
  call.pixelFormat = pixelFormat;
  Get().trackCalls.push_back(call);
  if (!Get().reports.empty()) {
    for (const qelLPRDetectResult& r : Get().reports.front()) m_vecResult.push_back(r);
    Get().reports.pop_front();
  }
}

int CMultiObjectTracker2::PrepareCalcSpeed_v1p3(float cameraHeight, int row1, float distance1,
                                                int row2, float distance2) {
  Get().distLines.push_back({cameraHeight, row1, distance1, row2, distance2});
  return Get().distLineResult;
}
