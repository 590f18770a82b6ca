// The engine's earlier frame steps: one region of a frame or one whole image
// through the locator, the segmentation and, optionally, the tracker's older
// loops.
#include <cstdio>
#include <cstring>

#include "EngineProcess.h"
#include "EngineStepUtil.h"

using engine_steps::CropCopy;
using engine_steps::MakeGrey;
using engine_steps::MapEven;
using engine_steps::MapPlain;
using engine_steps::PlateFromNV21;
using engine_steps::Unmapped;
using engine_steps::WorkingImage;

namespace {

// Copies a cv::Rect into the record's four position fields.
void SetRect(qelLPRDetectResult& record, const cv::Rect& r) {
  record.m_nX = r.x;
  record.m_nY = r.y;
  record.m_nWidth = r.width;
  record.m_nHeight = r.height;
}

// Moves the tracker's reports, in its order, behind the engine's.
void Collect(CMultiObjectTracker2& tracker, std::vector<qelLPRDetectResult>& out) {
  // Takes reports from the front until the tracker's list is empty, so each report is collected
  // once and the tracker keeps none.
  while (!tracker.m_vecResult.empty()) {
    out.push_back(tracker.m_vecResult.front());
    tracker.m_vecResult.erase(tracker.m_vecResult.begin());
  }
}

}  // namespace

// m_bNeedIni is cleared only on success. A failing call therefore leaves the flag set, and the
// next call retries the whole loading chain with the remembered path.
bool CEngineProcess::LoadIniOnDemand() {
  if (!m_bNeedIni) return true;
  if (ReadIniFile(m_szIniPath, m_pIniText, m_nIniSize) != 0) {
    m_bNeedIni = false;
    return true;
  }
  std::fputs("Load Ini Faild", stdout);
  return false;
}

CEngineProcess::CandidateReading CEngineProcess::ReadCandidate(
    unsigned char* image, int width, int height, int index,
    CArray<SegmentText, SegmentText&>& segments) {
  // A default reading has read false, segValue 1 and an empty plate. It is returned as is when the
  // segmentation yields 0.
  CandidateReading out;
  if (m_pSegmentation->TextSegmentation(image, width, height, m_arrTextRegion[index], segments) ==
      0)
    return out;
  // Only segment 0 is kept; any further segments of the candidate are ignored.
  const SegmentText& seg = segments.ElementAt(0);
  out.read = true;
  // strnlen stops at the end of the fixed array, so a text that fills the array without a
  // terminator is taken up to its end.
  out.text.assign(seg.m_szText, strnlen(seg.m_szText, sizeof seg.m_szText));
  out.segValue = seg.m_nSegValue;
  out.plate = seg.m_rcPlate;
  return out;
}

std::vector<CEngineProcess::CandidateReading> CEngineProcess::LocateAndRead(unsigned char* image,
                                                                            int width, int height) {
  // The previous image's candidates are dropped even when this image is rejected. This keeps
  // m_arrTextRegion in step with the last image given, which is what ReadCandidate's index refers
  // to.
  m_arrTextRegion.RemoveAll();
  std::vector<CandidateReading> found;
  if (image == nullptr || width <= 0 || height <= 0) return found;
  // The scratch buffer is sized width x height and kept by m_scratch from call to call.
  unsigned char* scratch = m_scratch.Get(static_cast<size_t>(width) * static_cast<size_t>(height));
  m_pLocatePlate->DetectText(m_arrTextRegion, image, scratch, width, height);
  const int candidates = m_arrTextRegion.GetSize();
  found.reserve(static_cast<size_t>(candidates));
  CArray<SegmentText, SegmentText&> segments;
  for (int i = 0; i < candidates; ++i)
    found.push_back(ReadCandidate(image, width, height, i, segments));
  return found;
}

int CEngineProcess::RunEngine_v1p2(cv::Mat& grey, cv::Mat& plateSource, cv::Rect_<int> roi,
                                   double scale, int roiIndex) {
  if (m_bNeedIni) {
    std::puts("error: need to be loaded INI file first.");
    return 0;
  }
  cv::Mat work = WorkingImage(grey, roi, scale, false);
  const std::vector<CandidateReading> found = LocateAndRead(work.data, work.cols, work.rows);
  // There is one reading per candidate, so indices match and unread candidates stay default
  // records. The tracker receives those as well.
  std::vector<qelLPRDetectResult> readings(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    if (!found[i].read) continue;
    qelLPRDetectResult& reading = readings[i];
    reading.m_strText = found[i].text;
    reading.m_nSegValue = found[i].segValue;
    // A reading with empty text keeps its text and segValue but gets no rectangle, plate image or
    // time.
    if (reading.m_strText.empty()) continue;
    // The plate is mapped from working-image pixels back to frame pixels, using scale and the
    // region's origin.
    const cv::Rect r = MapPlain(found[i].plate, scale, roi.x, roi.y);
    SetRect(reading, r);
    reading.m_matPlate = CropCopy(plateSource, r);
    reading.m_strTime = GetTime_pretty(true);
  }
  // roiIndex selects one of the regions set by SetTrackArea_MultiRoi.
  m_tracker.Do_v1p2(readings, roiIndex);
  m_tracker.GetResult_v1p2(roiIndex);
  // Reports are appended. Only SetTrackArea_MultiRoi empties the list, so reports of several
  // regions accumulate for one frame.
  Collect(m_tracker, m_vecDetectResult);
  return 1;
}

int CEngineProcess::RunEngine_SpdUp(cv::Mat& grey, unsigned char* chroma, int format,
                                    cv::Rect_<int> roi, double scale) {
  if (m_bNeedIni) {
    std::puts("error: need to be loaded INI file first.");
    return 0;
  }
  cv::Mat work = WorkingImage(grey, roi, scale, true);
  const std::vector<CandidateReading> found = LocateAndRead(work.data, work.cols, work.rows);
  std::vector<qelLPRDetectResult> readings(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    if (!found[i].read) continue;
    qelLPRDetectResult& reading = readings[i];
    reading.m_strText = found[i].text;
    reading.m_nSegValue = found[i].segValue;
    if (reading.m_strText.empty()) continue;
    const cv::Rect r = MapEven(found[i].plate, scale, roi.x, roi.y);
    SetRect(reading, r);
    // Format 6 is this step's own code for a frame with an NV21 chroma plane.
    reading.m_matPlate = format == 6 ? PlateFromNV21(grey, chroma, r) : CropCopy(grey, r);
    reading.m_strTime = GetTime_pretty(true);
  }
  // Unlike the other older steps, this one empties the list, so only this frame's reports remain.
  m_vecDetectResult.clear();
  m_tracker.SetTrackingArea(roi);
  m_tracker.Do(readings);
  m_tracker.GetResult();
  Collect(m_tracker, m_vecDetectResult);
  return 1;
}

int CEngineProcess::RunEngine_v1p1(cv::Mat& grey, cv::Mat& plateSource, cv::Rect_<int> roi,
                                   double scale, bool useTracker) {
  if (m_bNeedIni) {
    std::puts("error: need to be loaded INI file first.");
    return 0;
  }
  cv::Mat work = WorkingImage(grey, roi, scale, false);
  const std::vector<CandidateReading> found = LocateAndRead(work.data, work.cols, work.rows);
  std::vector<qelLPRDetectResult> readings(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    if (!found[i].read) continue;
    qelLPRDetectResult& reading = readings[i];
    reading.m_strText = found[i].text;
    reading.m_nSegValue = found[i].segValue;
    if (reading.m_strText.empty()) continue;
    const cv::Rect r = MapPlain(found[i].plate, scale, roi.x, roi.y);
    SetRect(reading, r);
    reading.m_matPlate = CropCopy(plateSource, r);
    reading.m_strTime = GetTime_pretty(true);
  }
  // Without the tracker, every reading is appended, default records of unread candidates included.
  if (useTracker) {
    m_tracker.SetTrackingArea(roi);
    m_tracker.Do(readings);
    m_tracker.GetResult();
    Collect(m_tracker, m_vecDetectResult);
  } else {
    m_vecDetectResult.insert(m_vecDetectResult.end(), readings.begin(), readings.end());
  }
  return 1;
}

int CEngineProcess::RunEngine(cv::Mat& image, bool useTracker) {
  // Without a configuration the stages hold no settings and no classifier:
  // the call ends here.
  if (!LoadIniOnDemand()) return 1;
  m_arrTextRegion.RemoveAll();
  std::vector<unsigned char> grey;
  const bool searchable = MakeGrey(image, grey);
  // The list is emptied on every call, so only this image's reports are returned.
  m_vecDetectResult.clear();

  // An image of another layout or of no pixels has no candidates; the
  // tracker still counts the frame.
  const std::vector<CandidateReading> found =
      searchable ? LocateAndRead(grey.data(), image.cols, image.rows)
                 : std::vector<CandidateReading>();
  std::vector<qelLPRDetectResult> readings(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    if (!found[i].read) continue;
    qelLPRDetectResult& reading = readings[i];
    reading.m_strText = found[i].text;
    // The rectangle stays in image pixels, with no scale or offset applied.
    const cv::Rect r = Unmapped(found[i].plate);
    SetRect(reading, r);
    // This step sets neither segValue nor a time text.
    reading.m_matPlate = CropCopy(image, r);
  }
  if (useTracker) {
    // No tracking area is set here; the tracker keeps the one it was last given.
    m_tracker.Do(readings);
    m_tracker.GetResult();
    Collect(m_tracker, m_vecDetectResult);
  } else {
    m_vecDetectResult.insert(m_vecDetectResult.end(), readings.begin(), readings.end());
  }
  return 1;
}

int CEngineProcess::RunEngine(unsigned char const* pixels, int width, int height,
                              cv::Rect_<int> const& rect, double scale) {
  // The buffer is wrapped, not copied; a null or sizeless buffer is an empty image.
  cv::Mat whole;
  // The wrapped buffer must stay valid for the whole call. Rows are taken as exactly width bytes
  // apart.
  if (pixels != nullptr && width > 0 && height > 0)
    whole = cv::Mat(height, width, CV_8UC1, const_cast<unsigned char*>(pixels),
                    static_cast<size_t>(width));
  cv::Mat image;
  // A rectangle with zero width or height, such as (0, 0, 0, 0), reads the whole buffer.
  if (rect.width == 0 || rect.height == 0)
    image = whole;
  else if (scale != 1.0)
    image = WorkingImage(whole, rect, scale, false);
  else
    image = whole(rect);
  // The image step's result is not used: this overload always returns 1.
  RunEngine(image, true);
  return 1;
}
