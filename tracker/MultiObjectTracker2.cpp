/*
 * Holds the plate-code tables and the tracker's setup and region bookkeeping. The constructor and
 * ReadIniFile both run ApplySettings, which derives the invisibility limit and history cap from
 * the frames-per-second setting, and then BuildKalmanTemplates, which builds the 8-state,
 * 4-measurement filter matrices. SetTrackingArea_MultiRoi keeps m_vecRoi and m_vecRoiFrameCount
 * the same length. Through ForgetRegion and ForgetKey it drops every per-key entry filed under a
 * region that changes or is removed. Util_CalcIOURate gives the overlap of two boxes in one of
 * three ratios.
 */
#include "MultiObjectTracker2.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "MyIniFile.h"

const std::vector<std::string> english_2 = {
    "ZA", "ZB", "ZC", "ZD", "ZE", "ZF", "ZG", "ZH", "ZI", "ZJ", "ZK", "ZL", "ZM", "ZN", "ZO",
    "ZP", "WA", "WB", "WC", "WD", "WE", "WF", "WG", "WH", "WI", "WJ", "WK", "WL", "ZU", "ZV",
    "A",  "B",  "C",  "D",  "E",  "ZQ", "ZR", "ZS", "ZT", "F",  "G",  "H",  "I",  "J",  "K",
    "L",  "M",  "N",  "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "X",  "Y",  "Z"};

const std::vector<std::string> hangul_2 = {
    "강원", "경기", "경남", "경북", "광주", "대구", "대전", "부산", "서울", "울산",
    "인천", "전남", "전북", "제주", "충남", "충북", "구",   "누",   "두",   "루",
    "무",   "부",   "수",   "우",   "주",   "허",   "하",   "호",   "배",   "육",
    "가",   "나",   "다",   "라",   "마",   "바",   "사",   "아",   "자",   "거",
    "너",   "더",   "러",   "머",   "버",   "서",   "어",   "저",   "고",   "노",
    "도",   "로",   "모",   "보",   "소",   "오",   "조",   "세종"};

namespace {

// Float to unsigned, truncated toward zero; out-of-range values saturate.
unsigned int TruncToUnsigned(float v) {
  // Written as a negated comparison so that NaN also lands here and gives 0.
  if (!(v > 0.0f)) return 0;
  // 4294967296 is 2^32; converting a float at or above it to unsigned is undefined, so it
  // saturates instead.
  if (v >= 4294967296.0f) return UINT_MAX;
  return static_cast<unsigned int>(v);
}

}  // namespace

CMultiObjectTracker2::CMultiObjectTracker2()
    : m_nFrameCount(0),
      m_isLastFrame(0),
      m_bRowDistSet(false),
      m_nNextId(0),
      m_fCostLimit(0.95f),
      m_nMaxInvisible(0),
      m_nHistoryCap(0),
      m_nStateSize(8),
      m_nMeasSize(4),
      m_rcTrackingArea(0, 0, 0, 0),
      m_fAssumedFps(0.0f),
      m_nEnlargeHeight(0),
      m_nFullImageOut(0) {
  std::fill(m_fRowDist, m_fRowDist + kRowCount, 0.0f);
  ApplySettings(7, 3, 0);
  BuildKalmanTemplates();
}

CMultiObjectTracker2::~CMultiObjectTracker2() {}

void CMultiObjectTracker2::ApplySettings(int assumedFps, int enlargeHeight, int fullImageOut) {
  m_fAssumedFps = static_cast<float>(static_cast<unsigned int>(assumedFps));
  m_nEnlargeHeight = enlargeHeight;
  m_nFullImageOut = fullImageOut;
  // Example: an fps of 7 gives 14 unseen frames allowed and a history cap of 70.
  m_nMaxInvisible = TruncToUnsigned(m_fAssumedFps + m_fAssumedFps);
  m_nHistoryCap = TruncToUnsigned(m_fAssumedFps * 10.0f);
}

void CMultiObjectTracker2::BuildKalmanTemplates() {
  // Constant velocity: each of cx, cy, w, h advances by its rate per step.
  m_matTransitionTemplate = cv::Mat::eye(8, 8, CV_32F);
  // Entry (i, i + 4) adds each rate to its quantity once per step, so cx grows by vcx, cy by vcy,
  // and so on.
  for (int i = 0; i < 4; ++i) m_matTransitionTemplate.at<float>(i, i + 4) = 1.0f;

  m_matMeasurementTemplate = cv::Mat::zeros(4, 8, CV_32F);
  // The measurement picks the first four states, cx, cy, w and h, and leaves the rates unobserved.
  for (int i = 0; i < 4; ++i) m_matMeasurementTemplate.at<float>(i, i) = 1.0f;

  // The cx and cy rates get 0.1, letting them change much more freely than the w and h rates or
  // the positions at 0.001.
  static const float kProcessNoise[8] = {0.001f, 0.001f, 0.001f, 0.001f,
                                         0.1f,   0.1f,   0.001f, 0.001f};
  m_matProcessNoiseTemplate = cv::Mat::zeros(8, 8, CV_32F);
  for (int i = 0; i < 8; ++i) m_matProcessNoiseTemplate.at<float>(i, i) = kProcessNoise[i];

  // The centre is measured as far more certain (0.01) than width and height (1.0).
  static const float kMeasurementNoise[4] = {0.01f, 0.01f, 1.0f, 1.0f};
  m_matMeasurementNoiseTemplate = cv::Mat::zeros(4, 4, CV_32F);
  for (int i = 0; i < 4; ++i) m_matMeasurementNoiseTemplate.at<float>(i, i) = kMeasurementNoise[i];
}

int CMultiObjectTracker2::ReadIniFile(char* text, int /*size*/) {
  // A null text is read as an empty INI text.
  const char* ini = text != nullptr ? text : "";
  ApplySettings(MyGetPrivateProfileInt("Tracks", "AssumedFps", 7, ini),
                MyGetPrivateProfileInt("Tracks", "EnlargeHeight", 3, ini),
                MyGetPrivateProfileInt("Tracks", "FullImageOut", 0, ini));
  BuildKalmanTemplates();
  return 1;
}

int CMultiObjectTracker2::FramesPerSecond() const {
  // Truncated toward zero; values beyond int saturate.
  if (!(m_fAssumedFps > -2147483648.0f)) return INT_MIN;
  if (m_fAssumedFps >= 2147483648.0f) return INT_MAX;
  return static_cast<int>(m_fAssumedFps);
}

int64_t CMultiObjectTracker2::Util_GetTimeStamp() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // Whole nanoseconds divided by 1,000,000 give milliseconds, truncated.
  return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() /
                              1000000);
}

void CMultiObjectTracker2::ForgetKey(const std::string& key) {
  m_mapState.erase(key);
  m_mapHistory.erase(key);
  m_mapSmoother.erase(key);
  m_mapRoiOfKey.erase(key);
}

void CMultiObjectTracker2::ForgetRegion(int roi) {
  // Keys are collected first because ForgetKey erases from m_mapRoiOfKey, and erasing while
  // iterating it would invalidate the loop.
  std::vector<std::string> keys;
  for (const auto& entry : m_mapRoiOfKey)
    if (entry.second == roi) keys.push_back(entry.first);
  for (const std::string& key : keys) ForgetKey(key);
}

void CMultiObjectTracker2::SetTrackingArea_MultiRoi(std::vector<cv::Rect_<int> >& rois) {
  // The caller crops with these even values afterwards.
  for (cv::Rect_<int>& r : rois) {
    // Example: 7 becomes 6, and -3 becomes -4 in two's complement.
    r.x &= ~1;
    r.y &= ~1;
    r.width &= ~1;
    r.height &= ~1;
  }

  const size_t count = rois.size();
  const size_t old = m_vecRoi.size();
  if (count > old) {
    // New regions start with frame count 0.
    for (size_t i = old; i < count; ++i) {
      m_vecRoi.push_back(rois[i]);
      m_vecRoiFrameCount.push_back(0);
    }
  } else {
    for (size_t k = 0; k < old - count; ++k) {
      // The last region's keys are forgotten before it is popped, while its index still matches
      // the one its keys were filed under.
      ForgetRegion(static_cast<int>(m_vecRoi.size() - 1));
      m_vecRoi.pop_back();
      m_vecRoiFrameCount.pop_back();
    }
  }

  const size_t common = std::min(count, old);
  // For regions kept in both lists, only a changed rectangle resets its count and forgets its
  // keys.
  for (size_t i = 0; i < common; ++i) {
    if (m_vecRoi[i] == rois[i]) continue;
    m_vecRoi[i] = rois[i];
    m_vecRoiFrameCount[i] = 0;
    ForgetRegion(static_cast<int>(i));
  }
}

void CMultiObjectTracker2::SetTrackingArea(cv::Rect_<int>& area) { m_rcTrackingArea = area; }

void CMultiObjectTracker2::SetTrackingArea(int width, int height, double scale) {
  m_rcTrackingArea = cv::Rect_<int>(0, 0, static_cast<int>(width * scale),
                                    static_cast<int>(height * scale));
}

double CMultiObjectTracker2::Util_CalcIOURate(cv::Rect_<double> a, cv::Rect_<double> b, int mode) {
  const double left = std::max(a.x, b.x);
  const double right = std::min(a.x + a.width, b.x + b.width);
  const double top = std::max(a.y, b.y);
  const double bottom = std::min(a.y + a.height, b.y + b.height);
  // Disjoint or merely touching boxes return 0 before any division, so a zero area is never
  // divided by here.
  if (right - left <= 0.0 || bottom - top <= 0.0) return 0.0;
  const double inter = (right - left) * (bottom - top);
  const double areaA = a.width * a.height;
  const double areaB = b.width * b.height;
  switch (mode) {
    case -1:
      // Example: two 10x10 boxes sharing a 5x10 strip give 50 / (100 + 100 - 50) = 0.333. Mode 0
      // gives 50 / 100 = 0.5.
      return inter / (areaA + areaB - inter);
    case 0:
      return inter / areaA;
    case 1:
      return inter / areaB;
    default:
      return -1.0;
  }
}
