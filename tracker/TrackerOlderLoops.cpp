// The older two-call frame loops: Do / GetResult for the single tracking
// area and Do_v1p2 / GetResult_v1p2 per region of interest, with their vote
// and the choice of the reported sighting by edit distance.
#include <algorithm>
#include <climits>
#include <cmath>

#include "MultiObjectTracker2.h"
#include "TrackerTextUtil.h"

using tracker_detail::FirstCodeIn;
using tracker_detail::IsDigit;
using tracker_detail::RoundHalfEven;
using tracker_detail::TopOf;

namespace {

// Splits the text in front of the serial into region, class digits and
// usage and normalises region and usage with english_2. These loops take a
// sighting as well formed only with exactly two class digits.
void SplitOlderPrefix(const std::string& prefix, CMultiObjectTracker2::SItem& item) {
  std::string region, cls, usage;
  size_t first = 0;
  while (first < prefix.size() && !IsDigit(prefix[first])) ++first;
  const bool hasDigit = first < prefix.size();
  if (!hasDigit) {
    region = prefix;
    usage = prefix;
  } else {
    size_t last = first;
    while (last + 1 < prefix.size() && IsDigit(prefix[last + 1])) ++last;
    region = prefix.substr(0, first);
    cls = prefix.substr(first, last - first + 1);
    usage = prefix.substr(last + 1);
  }

  if (!usage.empty()) {
    const std::string code = FirstCodeIn(usage, 16, 56);
    if (!hasDigit && !code.empty()) {
      const size_t pos = region.rfind(code);
      if (pos != std::string::npos) region.erase(pos, code.size());
    }
    usage = code;
  }

  item.m_bWellFormed = cls.size() == 2 && !usage.empty();

  if (!region.empty()) {
    std::string code = FirstCodeIn(region, 0, 15);
    if (code.empty()) code = FirstCodeIn(region, 57, 57);
    region = code;
  }

  item.m_strRegion = region;
  item.m_strClass = cls;
  item.m_strUsage = usage;
}

cv::Mat Measurement(float x, float y, float w, float h) {
  cv::Mat m(4, 1, CV_32F);
  m.at<float>(0) = (x + (x + w)) * 0.5f;
  m.at<float>(1) = (y + (y + h)) * 0.5f;
  m.at<float>(2) = w;
  m.at<float>(3) = h;
  return m;
}

long long IntersectionArea(int x, int y, int w, int h, const cv::Rect_<int>& r) {
  const long long left = std::max<long long>(x, r.x);
  const long long right =
      std::min<long long>(static_cast<long long>(x) + w, static_cast<long long>(r.x) + r.width);
  const long long top = std::max<long long>(y, r.y);
  const long long bottom =
      std::min<long long>(static_cast<long long>(y) + h, static_cast<long long>(r.y) + r.height);
  if (right <= left || bottom <= top) return 0;
  return (right - left) * (bottom - top);
}

cv::Rect_<double> BoxOf(const CMultiObjectTracker2::SItem& item) {
  return cv::Rect_<double>(item.m_det.m_nX, item.m_det.m_nY, item.m_det.m_nWidth,
                           item.m_det.m_nHeight);
}

long long BottomOf(const CMultiObjectTracker2::SItem& item) {
  return static_cast<long long>(item.m_det.m_nY) + item.m_det.m_nHeight;
}

// The texts of the last f items are equal and the newest is well formed.
bool TextIsStable(const std::vector<CMultiObjectTracker2::SItem>& items, int f) {
  if (f <= 0) return false;
  const size_t n = items.size();
  for (size_t k = 0; k + 1 < static_cast<size_t>(f); ++k)
    if (items[n - 1 - k].m_det.m_strText != items[n - 2 - k].m_det.m_strText) return false;
  return items[n - 1].m_bWellFormed;
}

// first and last index the history and step walks from one to the other.
bool ValidWalk(size_t count, int first, int last, int step) {
  if (first < 0 || last < 0 || static_cast<size_t>(first) >= count ||
      static_cast<size_t>(last) >= count)
    return false;
  if (step == 1) return first <= last;
  if (step == -1) return first >= last;
  return false;
}

}  // namespace

// ---- filing -------------------------------------------------------------------

void CMultiObjectTracker2::Do(std::vector<qelLPRDetectResult>& detections) {
  const int frame = ++m_nFrameCount;
  FileOlderDetections(detections, frame, -1);
}

void CMultiObjectTracker2::Do_v1p2(std::vector<qelLPRDetectResult>& detections, int roi) {
  if (roi < 0 || static_cast<size_t>(roi) >= m_vecRoi.size()) return;
  const int frame = ++m_vecRoiFrameCount[static_cast<size_t>(roi)];
  FileOlderDetections(detections, frame, roi);
}

void CMultiObjectTracker2::FileOlderDetections(std::vector<qelLPRDetectResult>& detections,
                                               int frame, int roi) {
  for (const qelLPRDetectResult& det : detections) {
    if (static_cast<long long>(det.m_nWidth) * det.m_nHeight == 0) continue;
    if (det.m_strText.size() < 4) continue;

    // The last four characters must be digits; a segmentation value above 4
    // lets up to two rejected characters stand for '1'.
    std::string text = det.m_strText;
    const bool mayRepair = det.m_nSegValue > 4;
    bool good = true;
    int repairs = 0;
    for (size_t i = text.size(); i-- > text.size() - 4;) {
      if (IsDigit(text[i])) continue;
      if (mayRepair && text[i] == '!') {
        text[i] = '1';
        ++repairs;
        continue;
      }
      good = false;
      break;
    }
    if (!good || repairs > 2) continue;
    const std::string key = text.substr(text.size() - 4);
    if (mayRepair && key == "1111") continue;

    SItem item;
    item.m_det.m_nX = det.m_nX;
    item.m_det.m_nY = det.m_nY;
    item.m_det.m_nWidth = det.m_nWidth;
    item.m_det.m_nHeight = det.m_nHeight;
    item.m_det.m_strText = text;
    item.m_det.m_strTime = det.m_strTime;
    item.m_det.m_matPlate = det.m_matPlate;  // shares the pixels
    item.m_nFrame = frame;
    SplitOlderPrefix(text.substr(0, text.size() - 4), item);
    item.m_strSerial = key;

    std::vector<SItem>& items = m_mapHistory[key];
    if (!items.empty() && items.size() >= m_nHistoryCap) items.erase(items.begin());
    items.push_back(item);
    if (roi >= 0 && m_mapRoiOfKey.find(key) == m_mapRoiOfKey.end()) m_mapRoiOfKey[key] = roi;

    if (items.size() >= 2) UpdateOlderSmoother(key, items);
  }
}

void CMultiObjectTracker2::UpdateOlderSmoother(const std::string& key, std::vector<SItem>& items) {
  const size_t n = items.size();
  const SItem& prev = items[n - 2];
  const SItem& last = items[n - 1];

  const float px = static_cast<float>(prev.m_det.m_nX);
  const float py = static_cast<float>(prev.m_det.m_nY);
  const float pw = static_cast<float>(prev.m_det.m_nWidth);
  const float ph = static_cast<float>(prev.m_det.m_nHeight);

  auto found = m_mapSmoother.find(key);
  if (n == 2 || found == m_mapSmoother.end()) {
    STrackInfo2& s = m_mapSmoother[key];
    s = STrackInfo2();
    s.m_kf.init(m_nStateSize, m_nMeasSize, 0, CV_32F);
    m_matTransitionTemplate.copyTo(s.m_kf.transitionMatrix);
    m_matMeasurementTemplate.copyTo(s.m_kf.measurementMatrix);
    m_matProcessNoiseTemplate.copyTo(s.m_kf.processNoiseCov);
    m_matMeasurementNoiseTemplate.copyTo(s.m_kf.measurementNoiseCov);
    s.m_kf.errorCovPost = cv::Mat::diag(cv::Mat::ones(m_nStateSize, 1, CV_32F));
    s.m_nId = m_nNextId++;
    s.m_nCreateTimeMillis = Util_GetTimeStamp();

    const cv::Mat m = Measurement(px, py, pw, ph);
    s.m_kf.statePost = cv::Mat::zeros(m_nStateSize, 1, CV_32F);
    for (int i = 0; i < 4; ++i) s.m_kf.statePost.at<float>(i) = m.at<float>(i);
    s.m_vecCenterTrail.push_back(cv::Point2f(m.at<float>(0), m.at<float>(1)));
    s.m_vecBoxTrail.push_back(cv::Rect2f(px, py, pw, ph));
    found = m_mapSmoother.find(key);
  }
  STrackInfo2& s = found->second;

  const int gap = last.m_nFrame - prev.m_nFrame;
  if (gap == 0) {
    s.m_fDx = s.m_fDy = s.m_fDw = s.m_fDh = 0.0f;
    return;
  }
  const float fg = static_cast<float>(gap);
  s.m_fDx = static_cast<float>(static_cast<long long>(last.m_det.m_nX) - prev.m_det.m_nX) / fg;
  s.m_fDy = static_cast<float>(static_cast<long long>(last.m_det.m_nY) - prev.m_det.m_nY) / fg;
  s.m_fDw =
      static_cast<float>(static_cast<long long>(last.m_det.m_nWidth) - prev.m_det.m_nWidth) / fg;
  s.m_fDh =
      static_cast<float>(static_cast<long long>(last.m_det.m_nHeight) - prev.m_det.m_nHeight) / fg;

  // Bridges the frames between the two sightings one step at a time.
  cv::Rect2f step(px, py, pw, ph);
  for (int k = 0; k < gap; ++k) {
    s.m_kf.predict();
    step.x += s.m_fDx;
    step.y += s.m_fDy;
    step.width += s.m_fDw;
    step.height += s.m_fDh;
    s.m_kf.correct(Measurement(step.x, step.y, step.width, step.height));
    const cv::Mat& state = s.m_kf.statePost;
    const float cx = state.at<float>(0);
    const float cy = state.at<float>(1);
    const float w = state.at<float>(2);
    const float h = state.at<float>(3);
    s.m_ptCenter = cv::Point2f(cx, cy);
    s.m_rcBox = cv::Rect2f(cx - w * 0.5f, cy - h * 0.5f, w, h);
    s.m_vecCenterTrail.push_back(s.m_ptCenter);
    s.m_vecBoxTrail.push_back(s.m_rcBox);
  }
}

// ---- report decision ----------------------------------------------------------

int CMultiObjectTracker2::GetResult() { return DecideOlderReports(-1); }

int CMultiObjectTracker2::GetResult_v1p2(int roi) {
  if (roi < 0 || static_cast<size_t>(roi) >= m_vecRoi.size()) return 0;
  return DecideOlderReports(roi);
}

// roi -1: every key, judged against the single tracking area and the frame
// count of Do, with reports forced by m_isLastFrame; otherwise the keys of
// region roi against its rectangle and frame count.
int CMultiObjectTracker2::DecideOlderReports(int roi) {
  const bool single = roi < 0;
  const int count = single ? m_nFrameCount : m_vecRoiFrameCount[static_cast<size_t>(roi)];
  const cv::Rect_<int> area = single ? m_rcTrackingArea : m_vecRoi[static_cast<size_t>(roi)];
  const bool forced = single && m_isLastFrame == 1;
  const int f = FramesPerSecond();

  int result = 0;
  std::vector<std::string> drops;
  for (auto& entry : m_mapHistory) {
    const std::string& key = entry.first;
    std::vector<SItem>& items = entry.second;
    if (!single) {
      const auto roiOfKey = m_mapRoiOfKey.find(key);
      if (roiOfKey == m_mapRoiOfKey.end() || roiOfKey->second != roi) continue;
    }
    if (items.empty()) continue;

    const size_t n = items.size();
    const auto stateOfKey = m_mapState.find(key);
    const int s = stateOfKey == m_mapState.end() ? 0 : stateOfKey->second;
    const SItem& last = items[n - 1];

    int reason = 0;
    if (n >= 2 && s != 1) {
      // Leaving: the box moved on to the current frame and one frame more.
      float dx = 0.0f, dy = 0.0f;
      const auto smoother = m_mapSmoother.find(key);
      if (smoother != m_mapSmoother.end()) {
        dx = smoother->second.m_fDx;
        dy = smoother->second.m_fDy;
      }
      const int g = count - last.m_nFrame;
      float x = static_cast<float>(last.m_det.m_nX);
      float y = static_cast<float>(last.m_det.m_nY);
      if (g >= 0) {
        for (int k = 0; k <= g; ++k) {
          x += dx;
          y += dy;
        }
      }
      const int w = last.m_det.m_nWidth;
      const int h = last.m_det.m_nHeight;
      if (IntersectionArea(RoundHalfEven(x), RoundHalfEven(y), w, h, area) !=
          static_cast<long long>(w) * h)
        reason = 1;

      if (reason == 0) {
        const long long still = 5LL * f;
        if (f >= 1 && static_cast<long long>(n) >= still && s != 2 &&
            Util_CalcIOURate(BoxOf(items[n + 1 - static_cast<size_t>(still)]), BoxOf(items[n - 1]),
                             -1) > 0.9) {
          reason = 2;
          if (static_cast<long long>(n) >= f && s != 3 && TextIsStable(items, f)) reason = 3;
        } else if (static_cast<long long>(n) >= f && s != 2 && s != 3 && TextIsStable(items, f)) {
          reason = 3;
        }
      }
    }

    if (reason != 0) {
      m_mapState[key] = reason;
      // A plate already reported for its stable text changes state silently.
      if (s != 3) {
        VoteInTravelOrder(items);
        result = reason;
      }
      continue;
    }

    if (forced) {
      // The caller's last frame: every plate still held is reported.
      m_mapState[key] = 0;
      if (s != 3) {
        VoteInTravelOrder(items);
        result = 1;
      }
      continue;
    }

    const float unseen = static_cast<float>(count - last.m_nFrame);
    if ((s == 1 && unseen >= m_fAssumedFps) || unseen >= 5.0f * m_fAssumedFps) {
      m_mapState[key] = 99;
      drops.push_back(key);
    }
  }

  for (const std::string& key : drops) {
    if (single) {
      m_mapState.erase(key);
      m_mapHistory.erase(key);
      m_mapSmoother.erase(key);
    } else {
      ForgetKey(key);
    }
  }
  return result;
}

// Walks the sightings from the newest when the plate moved down (the bottom
// edge of the first lies above that of the newest), else from the oldest.
void CMultiObjectTracker2::VoteInTravelOrder(std::vector<SItem>& items) {
  const int n = static_cast<int>(items.size());
  if (BottomOf(items[0]) < BottomOf(items[static_cast<size_t>(n - 1)]))
    Voting(items, n - 1, 0, -1);
  else
    Voting(items, 0, n - 1, 1);
}

// ---- vote -----------------------------------------------------------------------

void CMultiObjectTracker2::Voting(std::vector<SItem>& items, int first, int last, int step) {
  if (!ValidWalk(items.size(), first, last, step)) return;
  const int n = static_cast<int>(items.size());

  int wf = 0;
  std::map<std::string, int> region, cls, usage, wfRegion, wfClass, wfUsage;
  for (int i = first;; i += step) {
    const SItem& item = items[static_cast<size_t>(i)];
    if (!item.m_strRegion.empty()) ++region[item.m_strRegion];
    if (!item.m_strClass.empty()) ++cls[item.m_strClass];
    if (!item.m_strUsage.empty()) ++usage[item.m_strUsage];
    if (item.m_bWellFormed) {
      ++wf;
      if (!item.m_strRegion.empty()) ++wfRegion[item.m_strRegion];
      if (!item.m_strClass.empty()) ++wfClass[item.m_strClass];
      if (!item.m_strUsage.empty()) ++wfUsage[item.m_strUsage];
    }
    if (i == last) break;
  }

  std::string r, c, u;
  bool haveRegion = false, haveClass = false, haveUsage = false;
  std::string top;
  if (wf > 0) {
    if (TopOf(wfRegion, top) > wf / 2) {
      r = top;
      haveRegion = true;
    }
    if (TopOf(wfClass, top) > wf / 4) {
      c = top;
      haveClass = true;
    }
    if (TopOf(wfUsage, top) > wf / 4) {
      u = top;
      haveUsage = true;
    }
  }
  if (!haveRegion) {
    const int topCount = TopOf(region, top);
    if (topCount > n / 2)
      r = top;
    else
      r = topCount > 5 ? "##" : "";
  }
  if (!haveClass) c = TopOf(cls, top) > n / 4 ? top : "##";
  if (!haveUsage) u = TopOf(usage, top) > n / 4 ? top : "#";

  qelLPRDetectResult record;
  record.m_strText = r + c + u + items[0].m_strSerial;
  record.m_nItemCount = n;
  record.m_nWellFormedCount = wf;
  SelectBestSnapshot2(items, record, first, last, step);
  m_vecResult.push_back(record);
}

void CMultiObjectTracker2::SelectBestSnapshot2(std::vector<SItem>& items,
                                               qelLPRDetectResult& record, int first, int last,
                                               int step) {
  if (!ValidWalk(items.size(), first, last, step)) return;
  int best = 999;
  size_t winner = 0;
  for (int i = first;; i += step) {
    const std::string& text = items[static_cast<size_t>(i)].m_det.m_strText;
    if (!text.empty()) {
      const int d = Util_CalcEditDistance(text, record.m_strText);
      if (d < best) {
        best = d;
        winner = static_cast<size_t>(i);
      }
    }
    if (i == last) break;
  }
  const qelLPRDetectResult& pick = items[winner].m_det;
  record.m_nX = pick.m_nX;
  record.m_nY = pick.m_nY;
  record.m_nWidth = pick.m_nWidth;
  record.m_nHeight = pick.m_nHeight;
  record.m_strTime = pick.m_strTime;
  record.m_matPlate = pick.m_matPlate;
}

int CMultiObjectTracker2::Util_CalcEditDistance(const std::string& a, const std::string& b) {
  // Two rows of the (|a| + 1) x (|b| + 1) table.
  std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const int substitute = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min(std::min(prev[j] + 1, cur[j - 1] + 1), substitute);
    }
    prev.swap(cur);
  }
  return prev[b.size()];
}
