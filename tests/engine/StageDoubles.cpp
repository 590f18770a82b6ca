// Link-time doubles of the three stages the engine drives.
#include "StageScript.h"

#include <cstdio>
#include <string>

#include "MultiObjectTracker2.h"
#include "Segmentation.h"
#include "qeLPRLocatePlate.h"

namespace stagescript {

// A function-local static, so every double and every test shares one Script. It is built on first
// use, whatever order the translation units initialise in.
Script& Get() {
  static Script script;
  return script;
}

void Reset() {
  // The copy is taken before the reset overwrites the script. The live counts and the last locator
  // and segmentation survive, so an object built before Reset and destroyed after it still
  // balances its count: two live trackers stay at 2 instead of dropping to 0 and later reaching
  // -2. The list in trackersMade is not kept.
  const Script kept = Get();
  Get() = Script();
  Get().locatorsAlive = kept.locatorsAlive;
  Get().segmentationsAlive = kept.segmentationsAlive;
  Get().trackersAlive = kept.trackersAlive;
  Get().locator = kept.locator;
  Get().segmentation = kept.segmentation;
}

// Only the text and the box are set. Every other field keeps its default, and the time text is
// fixed, so a test does not depend on the clock.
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
CLocatePlate::CLocatePlate() {
  ++Get().locatorsAlive;
  // Tests reach the live instance through this pointer, and each new construction replaces it.
  Get().locator = this;
}

CLocatePlate::~CLocatePlate() { --Get().locatorsAlive; }

// Logs its name so a test can check the order in which the stages read the file. Returns the
// scripted result, 1 unless a test changes it.
int CLocatePlate::ReadIniFile(char*, int) {
  Get().iniReaders.push_back("locator");
  return Get().locatorIni;
}

// Records a copy of the w * h grey bytes, so gray must hold at least that many. Each call takes
// one count from candidates, and an empty queue counts as 0. The call returns true only when at
// least one candidate was added.
bool CLocatePlate::DetectText(CArray<TextRawRegion, TextRawRegion&>& out, unsigned char* gray,
                              unsigned char* work, int w, int h) {
  stagescript::LocateCall call;
  call.width = w;
  call.height = h;
  // The multiplication is done in size_t rather than int.
  call.image.assign(gray, gray + static_cast<size_t>(w) * h);
  call.hasWork = work != nullptr;
  Get().locateCalls.push_back(call);
  int n = 0;
  if (!Get().candidates.empty()) {
    n = Get().candidates.front();
    Get().candidates.pop_front();
  }
  // Grows out by n while keeping the entries it already holds, then numbers every entry by its
  // index. If out held 2 entries and n is 1, the indices become 0, 1 and 2. TextSegmentation
  // reports that index as SegmentCall::candidate.
  out.SetSize(out.GetSize() + n);
  for (int i = 0; i < out.GetSize(); ++i) out[i].m_nRegionCount = i;  // remembers its index
  return n > 0;
}

// ---- segmentation ----------------------------------------------------------

// The segmentation owns the parameter record, which the engine's parameter
// override writes.
CSegmentation::CSegmentation() : m_pImageUtility(new CImageUtility()), m_nInvertHint(-1) {
  // The image utility allocated in the initialiser is freed in the destructor. The invert hint
  // starts at -1 until the engine writes it.
  ++Get().segmentationsAlive;
  Get().segmentation = this;
}

CSegmentation::~CSegmentation() {
  delete m_pImageUtility;
  --Get().segmentationsAlive;
}

int CSegmentation::ReadIniFile(char*, int) {
  Get().iniReaders.push_back("segmentation");
  return Get().segmentationIni;
}

// Records the candidate's index, the sizes, the box and a copy of the width * height image. Then
// it consumes one scripted reply and fills exactly one SegmentText when that reply has a reading.
int CSegmentation::TextSegmentation(unsigned char* image, int width, int height,
                                    TextRawRegion& candidate,
                                    CArray<SegmentText, SegmentText&>& segments) {
  stagescript::SegmentCall call;
  call.candidate = candidate.m_nRegionCount;
  call.width = width;
  call.height = height;
  // The hint is read at call time, so each record shows what the engine had set just before that
  // call.
  call.invertHint = m_nInvertHint;
  call.box = CRect(candidate.m_nLeft, candidate.m_nTop, candidate.m_nRight, candidate.m_nBottom);
  call.image.assign(image, image + static_cast<size_t>(width) * height);
  Get().segmentCalls.push_back(call);
  // The emptiness check has to come before front() and pop_front(), which are not allowed on an
  // empty deque. When the script is empty, segments stays untouched.
  if (Get().segments.empty()) return 0;
  const stagescript::SegmentReply reply = Get().segments.front();
  Get().segments.pop_front();
  // The reply is consumed even when it gives no reading, so every call uses exactly one entry: 18
  // passes need 18 replies.
  if (reply.result == 0) return 0;
  segments.SetSize(1);
  SegmentText& s = segments[0];
  // snprintf cuts text longer than the field and always ends it with a NUL.
  std::snprintf(s.m_szText, sizeof s.m_szText, "%s", reply.text.c_str());
  std::snprintf(s.m_szTextCopy, sizeof s.m_szTextCopy, "%s", reply.text.c_str());
  s.m_rcPlate = reply.plate;
  s.m_nSegValue = reply.segValue;
  return reply.result;
}

// ---- tracker ---------------------------------------------------------------

CMultiObjectTracker2::CMultiObjectTracker2() : m_isLastFrame(0) {
  ++Get().trackersAlive;
  // Every construction is kept in order, so a test can tell which tracker each TrackCall went to.
  Get().trackersMade.push_back(this);
}

CMultiObjectTracker2::~CMultiObjectTracker2() { --Get().trackersAlive; }

int CMultiObjectTracker2::ReadIniFile(char*, int) {
  Get().iniReaders.push_back("tracker");
  return Get().trackerIni;
}

void CMultiObjectTracker2::SetTrackingArea_MultiRoi(std::vector<cv::Rect>& rois) {
  // The list is recorded before the evening below, so roiLists holds the caller's values.
  Get().roiLists.push_back(rois);
  // The engine relies on the tracker making the caller's rectangles even.
  for (cv::Rect& r : rois) {
    // Clearing bit 0 rounds an odd value down, for example 341 to 340 and 401 to 400. An even
    // value is left unchanged.
    r.x &= ~1;
    r.y &= ~1;
    r.width &= ~1;
    r.height &= ~1;
  }
}

void CMultiObjectTracker2::Do_v1p3(std::vector<qelLPRDetectResult>& readings, int roiIndex,
                                   cv::Mat& grey, unsigned char* colour, int pixelFormat) {
  // The throw happens before anything is recorded, so a failed call leaves no TrackCall behind.
  if (Get().throwInDo) CV_Error(cv::Error::StsError, "scripted failure");
  stagescript::TrackCall call;
  call.entry = "Do_v1p3";
  call.tracker = this;
  call.isLastFrame = m_isLastFrame;
  call.readings = readings;
  call.roiIndex = roiIndex;
  call.grey = grey;
  call.colour = colour;
  // The plane holds grey.total() bytes, that is rows * cols: 640 * 480 = 307200.
  if (pixelFormat == 5 && colour != nullptr)
    call.colourPlane.assign(colour, colour + grey.total());
  call.pixelFormat = pixelFormat;
  Get().trackCalls.push_back(call);
  if (!Get().reports.empty()) {
    // The scripted reports are appended to the tracker's results rather than replacing them. An
    // empty queue adds nothing.
    for (const qelLPRDetectResult& r : Get().reports.front()) m_vecResult.push_back(r);
    Get().reports.pop_front();
  }
}

int CMultiObjectTracker2::PrepareCalcSpeed_v1p3(float cameraHeight, int row1, float distance1,
                                                int row2, float distance2) {
  // Stores the five values as given and returns the scripted result, 1 by default.
  Get().distLines.push_back({cameraHeight, row1, distance1, row2, distance2});
  return Get().distLineResult;
}

// The older loops: Do files the readings, GetResult makes the scripted reports.
namespace {

// The older loops hand over no image, so the colour is null, the pixel format is 0 and the grey
// image stays empty.
void RecordDo(CMultiObjectTracker2* tracker, const char* entry,
              std::vector<qelLPRDetectResult>& readings, int roi) {
  stagescript::TrackCall call;
  call.entry = entry;
  call.tracker = tracker;
  call.isLastFrame = tracker->m_isLastFrame;
  call.readings = readings;
  call.roiIndex = roi;
  call.colour = nullptr;
  call.pixelFormat = 0;
  Get().trackCalls.push_back(call);
}

// Returns 0 without touching out when nothing is scripted. Otherwise it appends one batch and
// returns the m_nReason of out's last entry, which comes from an earlier batch if this batch is
// empty.
int ReportScripted(std::vector<qelLPRDetectResult>& out) {
  if (Get().reports.empty()) return 0;
  for (const qelLPRDetectResult& r : Get().reports.front()) out.push_back(r);
  Get().reports.pop_front();
  return out.empty() ? 0 : out.back().m_nReason;
}

}  // namespace

void CMultiObjectTracker2::SetTrackingArea(cv::Rect_<int>& area) {
  // Only logged. Nothing goes to trackCalls.
  Get().trackerLog.push_back("SetTrackingArea " + std::to_string(area.x) + "," +
                             std::to_string(area.y) + "," + std::to_string(area.width) + "," +
                             std::to_string(area.height));
}

void CMultiObjectTracker2::Do(std::vector<qelLPRDetectResult>& detections) {
  Get().trackerLog.push_back("Do");
  // A roi index of -1 marks the loop that has no roi.
  RecordDo(this, "Do", detections, -1);
}

int CMultiObjectTracker2::GetResult() {
  Get().trackerLog.push_back("GetResult");
  // Logs the call and also fills the tracker's results from the script.
  return ReportScripted(m_vecResult);
}

void CMultiObjectTracker2::Do_v1p2(std::vector<qelLPRDetectResult>& detections, int roi) {
  Get().trackerLog.push_back("Do_v1p2 " + std::to_string(roi));
  RecordDo(this, "Do_v1p2", detections, roi);
}

int CMultiObjectTracker2::GetResult_v1p2(int roi) {
  Get().trackerLog.push_back("GetResult_v1p2 " + std::to_string(roi));
  // Shares the script with GetResult: the roi only goes into the log.
  return ReportScripted(m_vecResult);
}
