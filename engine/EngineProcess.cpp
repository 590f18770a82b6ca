/*
 * Builds and configures the engine and runs its live frame step. The constructor creates the
 * locator and the segmentation; ReadIniFile then configures them, together with the member
 * tracker, from one INI text kept in m_pIniText. Until that loading succeeds, m_bNeedIni stops the
 * frame steps. RunEngine_v1p3_SpdUp cuts and scales a region into the kept working buffer, locates
 * and reads each candidate, and maps every plate back to frame coordinates with even values. It
 * passes the readings to the tracker, whose reports accumulate in m_vecDetectResult until
 * SetTrackArea_MultiRoi empties it; GetResult copies them out.
 */
#include "EngineProcess.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "MyIniFile.h"
#include "TimeText.h"

namespace {

// Rounds to the nearest integer (halves to the even neighbour), then clears
// the lowest bit, so every mapped value is even (7 -> 6, -3 -> -4).
int RoundEven(double v) {
  // NaN and values below INT_MIN become INT_MIN, and values above INT_MAX become INT_MAX, so the
  // cast is always defined.
  double r = std::nearbyint(v);
  if (!(r >= static_cast<double>(INT_MIN))) r = INT_MIN;  // also NaN
  if (r > static_cast<double>(INT_MAX)) r = INT_MAX;
  // Clearing the lowest bit moves odd values down, also for negatives in two's complement: 5.5
  // rounds to 6 and stays 6, while 4.6 rounds to 5 and becomes 4.
  return static_cast<int>(r) & ~1;
}

// Side of the working image cv::resize makes for side * scale.
long long ScaledSide(int side, double scale) {
  // Example: a side of 641 at scale 0.5 gives 320.5, which rounds to 320. Zero, negative and NaN
  // results give 0, which tells the caller to skip the resize.
  const double v = std::nearbyint(static_cast<double>(side) * scale);
  if (!(v >= 0.0)) return 0;
  if (v > static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<long long>(v);
}

}  // namespace

CEngineProcess::CEngineProcess()
    : m_pLocatePlate(nullptr),
      m_pSegmentation(nullptr),
      m_bNeedIni(true),
      m_nIniSize(0),
      m_pIniText(nullptr),
      m_bAddToPosPro(false) {
  // The path stays empty until ReadIniFile(path) copies one.
  m_szIniPath[0] = '\0';
  m_pLocatePlate = new CLocatePlate();
  m_pSegmentation = new CSegmentation();
}

CEngineProcess::~CEngineProcess() {
  delete m_pLocatePlate;
  m_pLocatePlate = nullptr;
  delete m_pSegmentation;
  m_pSegmentation = nullptr;
  delete[] m_pIniText;
  m_pIniText = nullptr;
  m_arrTextRegion.RemoveAll();
}

bool CEngineProcess::IniPathFits(const char* path) {
  // m_szIniPath holds at most 262 characters.
  return path != nullptr && std::strlen(path) < sizeof m_szIniPath;
}

int CEngineProcess::ReadIniFile(const char* path) {
  // Once the file is loaded, this returns 0, the same value as a failure. IsIniLoaded tells the
  // two apart.
  if (!m_bNeedIni) return 0;
  // A path the engine cannot keep is refused like a file that cannot be read.
  if (!IniPathFits(path)) {
    std::puts("Load Ini Failed");
    return 0;
  }
  // strcpy cannot overrun here, because IniPathFits has checked that the length is below the array
  // size.
  std::strcpy(m_szIniPath, path);
  // The path is stored before loading, so LoadIniOnDemand can retry with it after a failure.
  const int loaded = ReadIniFile(m_szIniPath, m_pIniText, m_nIniSize);
  if (loaded == 0) return 0;
  m_bNeedIni = false;
  return loaded;
}

int CEngineProcess::ReadIniFile(const char* path, char*& text, int& size) {
  // The chain stops at the first stage that refuses the text. Stages before it have already read
  // the text by then.
  if (path == nullptr || !ReadFileBinray(path, text, size)) {
    std::puts("Load Ini Failed");
    return 0;
  }
  if (m_pLocatePlate->ReadIniFile(text, size) == 0) {
    std::puts("Load Raw Ini Failed");
    return 0;
  }
  if (m_pSegmentation->ReadIniFile(text, size) == 0) {
    std::puts("Load Segment Ini Failed");
    return 0;
  }
  if (m_tracker.ReadIniFile(text, size) == 0) {
    std::puts("Load Tracker Ini Failed");
    return 0;
  }
  return 1;
}

// Returns a copy and leaves the list as it is, so repeated calls return the same reports.
std::vector<qelLPRDetectResult> CEngineProcess::GetResult() { return m_vecDetectResult; }

void CEngineProcess::SetTrackArea_MultiRoi(std::vector<cv::Rect>& rois) {
  m_vecDetectResult.clear();
  m_tracker.SetTrackingArea_MultiRoi(rois);
}

int CEngineProcess::SetHeightAndDistance_v1p3(float cameraHeight, int row1, float distance1,
                                              int row2, float distance2) {
  return m_tracker.PrepareCalcSpeed_v1p3(cameraHeight, row1, distance1, row2, distance2);
}

void CEngineProcess::SetAddToPosPro(bool add) { m_bAddToPosPro = add; }

void CEngineProcess::EndChecking() {}

void CEngineProcess::ResetEngine() {}

std::string CEngineProcess::GetTime_pretty(bool withMillis) { return CurrentTimeText(withMillis); }

int CEngineProcess::RunEngine_v1p3_SpdUp(cv::Mat& grey, unsigned char* colour, int pixelFormat,
                                         cv::Rect roi, double scale, int roiIndex) {
  if (m_bNeedIni) {
    std::puts("error: need to be loaded INI file first.");
    return 0;
  }

  // Working image: the region, copied at scale 1.0, else resized with the
  // size OpenCV derives from the factors. An empty region or an empty
  // rescaled size leaves it empty, and only the tracker runs. Its pixels go
  // into the engine's kept buffer (OpenCV takes a buffer of its own only
  // when the sizes it derives differ).
  cv::Mat work;
  // An empty region, or one of negative size, leaves work empty.
  if (roi.width > 0 && roi.height > 0) {
    const cv::Mat part = grey(roi);
    // The exact comparison with 1.0 decides between a plain copy into the kept buffer and a
    // resize.
    if (scale == 1.0) {
      work = cv::Mat(roi.height, roi.width, CV_8UC1,
                     m_workImage.Get(static_cast<size_t>(roi.width) * static_cast<size_t>(roi.height)));
      part.copyTo(work);
    } else if (ScaledSide(roi.width, scale) > 0 && ScaledSide(roi.height, scale) > 0) {
      const long long sw = ScaledSide(roi.width, scale), sh = ScaledSide(roi.height, scale);
      work = cv::Mat(static_cast<int>(sh), static_cast<int>(sw), CV_8UC1,
                     m_workImage.Get(static_cast<size_t>(sw) * static_cast<size_t>(sh)));
      cv::resize(part, work, cv::Size(), scale, scale, cv::INTER_LINEAR);
    }
  }

  m_arrTextRegion.RemoveAll();
  std::vector<qelLPRDetectResult> readings;
  if (!work.empty()) {
    if (!work.isContinuous()) work = work.clone();
    const int w = work.cols;
    const int h = work.rows;
    unsigned char* scratch = m_scratch.Get(static_cast<size_t>(w) * static_cast<size_t>(h));

    m_pLocatePlate->DetectText(m_arrTextRegion, work.data, scratch, w, h);

    const int candidates = m_arrTextRegion.GetSize();
    // There is one reading per candidate, so unread candidates reach the tracker as default
    // records.
    readings.resize(static_cast<size_t>(candidates));
    CArray<SegmentText, SegmentText&> segments;
    for (int i = 0; i < candidates; ++i) {
      if (m_pSegmentation->TextSegmentation(work.data, w, h, m_arrTextRegion[i], segments) == 0)
        continue;
      const SegmentText& seg = segments.ElementAt(0);
      qelLPRDetectResult& reading = readings[static_cast<size_t>(i)];
      reading.m_strText.assign(seg.m_szText, strnlen(seg.m_szText, sizeof seg.m_szText));
      reading.m_nSegValue = seg.m_nSegValue;
      if (reading.m_strText.empty()) continue;
      const CRect& rc = seg.m_rcPlate;
      // Example: rc.left 100, scale 0.75 and roi.x 40 give 133.33 + 40 = 173.33, which rounds to
      // 173 and is made even: 172.
      reading.m_nX = RoundEven(static_cast<double>(rc.left) / scale + static_cast<double>(roi.x));
      reading.m_nY = RoundEven(static_cast<double>(rc.top) / scale + static_cast<double>(roi.y));
      // Width and height are only divided by scale before being made even; no offset applies to
      // them.
      reading.m_nWidth = RoundEven(static_cast<double>(rc.right - rc.left) / scale);
      reading.m_nHeight = RoundEven(static_cast<double>(rc.bottom - rc.top) / scale);
      reading.m_strTime = GetTime_pretty(true);
    }
  }

  // The tracker runs even when there are no readings, with the full grey frame and the colour
  // data.
  m_tracker.Do_v1p3(readings, roiIndex, grey, colour, pixelFormat);
  // Reports are appended behind those of earlier regions of the frame.
  while (!m_tracker.m_vecResult.empty()) {
    m_vecDetectResult.push_back(m_tracker.m_vecResult.front());
    m_tracker.m_vecResult.erase(m_tracker.m_vecResult.begin());
  }
  return 1;
}
