/*
 * Wraps one CEngineProcess, owned by each CZorLpr, behind the public recognizer API. SetIniFile
 * hands the configuration file to the engine and sets the process-wide debug flag from it. RunLPR
 * clamps and checks each region, builds a grey image and a colour pointer for the pixel format,
 * registers the accepted regions with the tracker, and then runs the engine on each one. GetResult
 * turns the engine's reports into output records with Korean text and a JPEG. GetEngineMessage
 * reads the sizes that RunLPR and GetResult leave in the shared globals, so its answer depends on
 * those calls coming first.
 */
#include "ZorLpr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "EngineProcess.h"
#include "MyIniFile.h"
#include "TimeText.h"
#include "ZorLprGlobals.h"

int g_latestWidthRoi = 0;
int g_latestHeightRoi = 0;
int g_latestWidthPlate = 0;
int g_isPrintCount = 0;
bool g_isEnableDayNightMode = false;
int g_nModeDayNight = 0;

namespace {

const int kMaxOutputs = 10;
const int kJpegMaxWidth = 200;
const int kJpegMaxHeight = 65;
// The later stages keep boxes in 16-bit fields.
const double kMaxScaledSide = 32767.0;

// Side of a region after cv::resize by scale (OpenCV rounds to nearest).
double ScaledSide(int side, double scale) {
  // Example: 640 at scale 1.5 gives 960, and 333 at 0.5 gives 166.5, which becomes 166 under the
  // default round-to-nearest-even mode.
  return std::nearbyint(static_cast<double>(side) * scale);
}

void ReportException(const char* call, const char* what) {
  std::printf("error: %s failed (%s)\n", call, what);
}

}  // namespace

// Each construction reseeds the one C library generator that every CZorLpr of the process shares.
CZorLpr::CZorLpr() : m_pEngine(new CEngineProcess()) {
  std::srand(static_cast<unsigned int>(std::time(nullptr)));
}

CZorLpr::~CZorLpr() { delete m_pEngine; }

// The result is only what the engine's ReadIniFile reports, forced to 0 when either read throws;
// the debug flag is set apart from it.
int CZorLpr::SetIniFile(const char* path) {
  // Whether the engine reads the file in this call (it then says why it
  // refuses the file, and the read of the debug flag below keeps silent).
  const bool engineReads = !m_pEngine->IsIniLoaded() && CEngineProcess::IniPathFits(path);
  int loaded = 0;
  try {
    loaded = m_pEngine->ReadIniFile(path);
  } catch (const std::exception& e) {
    ReportException("SetIniFile", e.what());
    loaded = 0;
  }

  // The debug flag follows the file at every call.
  char* text = nullptr;
  int size = 0;
  try {
    std::string reason;
    const bool read = path != nullptr && (engineReads ? ReadFileBinray(path, text, size, reason)
                                                      : ReadFileBinray(path, text, size));
    // A null path or a failed read leaves the flag at 0, which turns off the vote counts that
    // GetResult appends.
    if (read)
      g_isPrintCount = MyGetPrivateProfileInt("DebugMode", "UseDebugMsg", 0, text);
    else
      g_isPrintCount = 0;
  } catch (const std::exception& e) {
    ReportException("SetIniFile", e.what());
    g_isPrintCount = 0;
    loaded = 0;
  }
  // text stays null unless the read set it, and delete[] of null does nothing.
  delete[] text;
  return loaded;
}

int CZorLpr::SetDistLine(_tagZorLprDistLine* distLine) {
  if (distLine == nullptr) {
    std::puts("error: SetDistLine params");
    return 0;
  }
  // Checks beyond the null record are left to the engine, whose result is returned as it is.
  return m_pEngine->SetHeightAndDistance_v1p3(distLine->cameraHeight, distLine->row1,
                                              distLine->distance1, distLine->row2,
                                              distLine->distance2);
}

void CZorLpr::SetModeDayNight(bool enable, int mode) {
  g_isEnableDayNightMode = enable;
  // A disabled call keeps the last stored mode and changes only the flag.
  if (enable) g_nModeDayNight = mode;
}

void CZorLpr::Reserved1(void*) {}
void CZorLpr::Reserved2(void*) {}
void CZorLpr::Reserved3(void*) {}

int CZorLpr::RunLPR(const unsigned char* frame, int width, int height, _tagZorLprParam* param) {
  if (param == nullptr || frame == nullptr || width <= 0 || height <= 0) {
    std::puts("error: RunLPR params");
    return 0;
  }
  const int format = param->pixelFormat;
  if (format < 1 || format > 7) {
    std::puts("error: Wrong Pixel format");
    return 0;
  }

  try {
    int result = 1;
    std::vector<cv::Rect> rects;
    std::vector<double> scales;
    for (const _tagZorLprRoi& roi : param->rois) {
      // x and y are pinned into [0, width] and [0, height], and the width and height are cut at
      // the frame edges. Example: region (1900, 1000, 100, 200) on 1920x1080 gives w 20 and h 80.
      const int x = std::min(std::max(roi.x, 0), width);
      const int y = std::min(std::max(roi.y, 0), height);
      const int w = std::max(std::min(roi.width, width - x), 0);
      const int h = std::min(roi.height, height - y);
      // A region whose height is not positive after clipping is printed with height 0 and skipped.
      // The call then returns 0, but the remaining regions still run.
      if (h <= 0) {
        std::printf("error: Wrong ROI (%d %d %d %d)\n", x, y, w, 0);
        result = 0;
        continue;
      }
      // After clamping, this mainly catches a zero width, for example when x was pinned to the
      // right edge.
      if (static_cast<long long>(w) * h == 0 || x < 0 || y < 0 || x + w > width ||
          y + h > height) {
        std::printf("error: Wrong ROI (%d %d %d %d)\n", x, y, w, h);
        result = 0;
        continue;
      }
      // The frame step rescales the region after the tracker has made its
      // sizes even, so the bound applies to the even sizes.
      const double s = roi.scale;
      // Example: width 1001 is checked as 1000, and at scale 40 that gives 40000 > 32767, so it is
      // refused. A NaN scale fails s > 0.
      if (!(s > 0.0) || !std::isfinite(s) || ScaledSide(w & ~1, s) > kMaxScaledSide ||
          ScaledSide(h & ~1, s) > kMaxScaledSide) {
        std::printf("error: Wrong Scaling (%.6lf)\n", s);
        result = 0;
        continue;
      }
      // Only the size of the last accepted region remains for GetEngineMessage.
      g_latestWidthRoi = w;
      g_latestHeightRoi = h;
      // k is the region's index among the accepted ones, and it becomes roiIndex; it can differ
      // from its index in param->rois.
      rects.push_back(cv::Rect(x, y, w, h));
      scales.push_back(s);
    }

    // Grey image and colour data by pixel format.
    unsigned char* data = const_cast<unsigned char*>(frame);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    cv::Mat grey;
    cv::Mat chroma;  // format 5: the plane of the first bytes, alive until return
    unsigned char* colour = nullptr;
    switch (format) {
      case 1:
      case 2:
      case 3:
      case 4:
        // In these layouts the first width*height bytes are luma, and the chroma data follows
        // them.
        grey = cv::Mat(height, width, CV_8UC1, data).clone();
        colour = data + pixels;
        break;
      case 5: {
        std::vector<cv::Mat> planes;
        // Seen as two-channel pixels, channel 1 is Y and channel 0 alternates U and V, giving one
        // width x height chroma plane.
        cv::split(cv::Mat(height, width, CV_8UC2, data), planes);
        grey = planes[1];
        chroma = planes[0];
        colour = chroma.data;
        break;
      }
      case 6:
        cv::cvtColor(cv::Mat(height, width, CV_8UC3, data), grey, cv::COLOR_BGR2GRAY);
        colour = data;
        break;
      case 7:
        grey = cv::Mat(height, width, CV_8UC1, data).clone();
        colour = nullptr;
        break;
    }

    // The tracker learns all accepted regions before any of them is run.
    m_pEngine->SetTrackArea_MultiRoi(rects);
    for (size_t k = 0; k < rects.size(); ++k) {
      // A failure on one region does not stop the others.
      if (m_pEngine->RunEngine_v1p3_SpdUp(grey, colour, format, rects[k], scales[k],
                                          static_cast<int>(k)) == 0)
        result = 0;
    }
    return result;
  } catch (const std::exception& e) {
    ReportException("RunLPR", e.what());
    return 0;
  } catch (...) {
    ReportException("RunLPR", "unknown exception");
    return 0;
  }
}

void CZorLpr::GetResult(std::vector<_tagZorLprOutput>& out, int& count) {
  count = 0;
  try {
    // If an exception is thrown later, the records may still hold earlier data while count is 0.
    out.resize(kMaxOutputs);
    const std::vector<qelLPRDetectResult> reports = m_pEngine->GetResult();
    int n = 0;
    for (const qelLPRDetectResult& r : reports) {
      if (n >= kMaxOutputs) break;
      // A report without a rectangle is not handed out.
      if (static_cast<long long>(r.m_nWidth) * r.m_nHeight <= 0) continue;
      _tagZorLprOutput& o = out[static_cast<size_t>(n)];

      std::string code = r.m_strText;
      std::string text = ConvertEngToKor(code);
      // Example: m_nWellFormedCount 5 and m_nItemCount 7 append "(5!7)".
      if (g_isPrintCount != 0)
        text += "(" + std::to_string(r.m_nWellFormedCount) + "!" + std::to_string(r.m_nItemCount) +
                ")";
      o.plateText = text;
      o.timeString = r.m_strTime;
      o.x = r.m_nX;
      o.y = r.m_nY;
      o.width = r.m_nWidth;
      o.height = r.m_nHeight;
      // This is overwritten per report, so GetEngineMessage sees the width of the last record
      // written.
      g_latestWidthPlate = r.m_nWidth;

      // JPEG of the plate, squeezed to exactly 200 x 65 when it is larger.
      o.jpegImage.clear();
      if (!r.m_matPlate.empty()) {
        cv::Mat plate;
        // The aspect ratio is not kept: a 400x100 plate becomes 200x65, and a 150x60 plate is
        // copied unchanged.
        if (r.m_matPlate.rows > kJpegMaxHeight || r.m_matPlate.cols > kJpegMaxWidth)
          cv::resize(r.m_matPlate, plate, cv::Size(kJpegMaxWidth, kJpegMaxHeight), 0, 0,
                     cv::INTER_LINEAR);
        else
          plate = r.m_matPlate.clone();
        // A failed encode leaves an empty JPEG instead of partial bytes.
        if (!cv::imencode(".jpg", plate, o.jpegImage)) o.jpegImage.clear();
      }

      // Snapshot bytes, rows x columns of them from the start of its pixels.
      const size_t elements = r.m_matRaw.total();
      if (r.m_matRaw.data != nullptr && elements != 0) {
        // The clone makes the rows contiguous, so a single copy from data covers them.
        const cv::Mat raw = r.m_matRaw.isContinuous() ? r.m_matRaw : r.m_matRaw.clone();
        o.rawImage.assign(raw.data, raw.data + elements);
      } else {
        o.rawImage.clear();
      }

      o.speed = r.m_nSpeed;
      o.direction = r.m_nDirection;
      o.roiIndex = r.m_nRoiIndex;
      ++n;
    }
    count = n;
  } catch (const std::exception& e) {
    ReportException("GetResult", e.what());
    count = 0;
  } catch (...) {
    ReportException("GetResult", "unknown exception");
    count = 0;
  }
}

void CZorLpr::GetEngineMessage(int& code, int& detail) {
  code = 0;
  detail = 0;
  // A plate width up to 99 gives 1/0 and a width over 300 gives 1/1; either resets the width so it
  // is reported once. Widths from 100 to 300 say nothing.
  if (g_latestWidthPlate != 0) {
    if (g_latestWidthPlate <= 99) {
      code = 1;
      detail = 0;
      g_latestWidthPlate = 0;
    } else if (g_latestWidthPlate > 300) {
      code = 1;
      detail = 1;
      g_latestWidthPlate = 0;
    }
  }
  // This overrides the plate message and is never reset. A region narrower than 200 or lower than
  // 80 is reported at every call until a larger region is accepted.
  if (g_latestWidthRoi != 0 && (g_latestWidthRoi <= 199 || g_latestHeightRoi <= 79)) {
    code = 2;
    detail = 0;
  }
}

std::string GetTime_pretty(bool withMillis) { return CurrentTimeText(withMillis); }
