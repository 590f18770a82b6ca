// The older two-call frame loops: Do / GetResult for the single tracking
// area and Do_v1p2 / GetResult_v1p2 per region of interest, with their vote
// and the choice of the reported sighting by edit distance.
#include <algorithm>
#include <climits>
#include <cmath>

#include "MultiObjectTracker2.h"
#include "TrackerTextUtil.h"

using tracker_detail::MakeSighting;
using tracker_detail::PartVote;

namespace {

long long BottomOf(const CMultiObjectTracker2::SItem& item) {
  return static_cast<long long>(item.m_det.m_nY) + item.m_det.m_nHeight;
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
    // These loops take a sighting as well formed only with exactly two
    // class digits.
    SItem item;
    if (!MakeSighting(det, frame, true, item)) continue;
    item.m_det.m_matPlate = det.m_matPlate;  // shares the pixels
    const std::string key = item.m_strSerial;

    std::vector<SItem>& items = m_mapHistory[key];
    if (!items.empty() && items.size() >= m_nHistoryCap) items.erase(items.begin());
    items.push_back(item);
    if (roi >= 0 && m_mapRoiOfKey.find(key) == m_mapRoiOfKey.end()) m_mapRoiOfKey[key] = roi;

    // The smoother and its gap bridging of the live loop, without images.
    const size_t n = items.size();
    if (n >= 2) BridgeGap(SmootherAt(key, items), items[n - 2], items[n - 1]);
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

    const int reason = n >= 2 && s != 1 ? ReportReason(key, items, s, count, area) : 0;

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

  PartVote vote;
  for (int i = first;; i += step) {
    vote.Add(items[static_cast<size_t>(i)]);
    if (i == last) break;
  }

  qelLPRDetectResult record;
  record.m_strText = vote.Text(n) + items[0].m_strSerial;
  record.m_nItemCount = n;
  record.m_nWellFormedCount = vote.wf;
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
