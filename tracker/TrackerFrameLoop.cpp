// The live frame loop: filing of the readings per plate key, the smoother
// and images of every key, the report decision, and the per-part vote.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "MultiObjectTracker2.h"
#include "TrackerTextUtil.h"

using tracker_detail::BoxOf;
using tracker_detail::IntersectionArea;
using tracker_detail::MakeSighting;
using tracker_detail::Measurement;
using tracker_detail::PartVote;
using tracker_detail::RoundHalfEven;
using tracker_detail::TextIsStable;

namespace {

// Bytes of colour data a frame of rows x cols carries in the pixel format.
size_t ColourBytes(int format, int rows, int cols) {
  // Sizes the colour data by format code: codes 1 to 4 give half the pixel count, 5 the pixel
  // count, 6 three times it, and any other code 0. For example, 640 x 480 in format 1 gives 153600
  // bytes. The product is taken in size_t, so large frames do not overflow int.
  const size_t pixels = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  switch (format) {
    case 1:
    case 2:
    case 3:
    case 4:
      return pixels / 2;
    case 5:
      return pixels;
    case 6:
      return 3 * pixels;
    default:
      return 0;
  }
}

// Float to int, truncated toward zero; out-of-range values saturate.
int TruncToInt(float v) {
  // Only NaN compares unequal to itself, so NaN maps to 0.
  if (v != v) return 0;
  // Written as a negated comparison so that every value at or below -2147483648 saturates to
  // INT_MIN.
  if (!(v > -2147483648.0f)) return INT_MIN;
  // 2147483648.0f is exactly 2^31, so every value from there up saturates; what remains fits in an
  // int.
  if (v >= 2147483648.0f) return INT_MAX;
  return static_cast<int>(v);
}

}  // namespace

void CMultiObjectTracker2::Do_v1p3(std::vector<qelLPRDetectResult>& detections, int roi,
                                   cv::Mat& grey, unsigned char* colour, int format) {
  // A region index outside m_vecRoi is ignored, and its frame counter is not advanced.
  if (roi < 0 || static_cast<size_t>(roi) >= m_vecRoi.size()) return;
  // The per-region counter is pre-incremented, so the first call for a region stamps its sightings
  // with frame 1.
  const int frame = ++m_vecRoiFrameCount[static_cast<size_t>(roi)];

  for (const qelLPRDetectResult& det : detections) {
    SItem item;
    // Detections that MakeSighting rejects are skipped entirely and leave no history.
    if (!MakeSighting(det, frame, false, item)) continue;
    const std::string key = item.m_strSerial;

    // operator[] creates an empty history the first time a key is seen.
    std::vector<SItem>& items = m_mapHistory[key];
    // At the cap the oldest sighting is dropped before the push, so the history never grows past
    // the cap. With a cap of 0 it still holds one sighting.
    if (!items.empty() && items.size() >= m_nHistoryCap) items.erase(items.begin());
    items.push_back(item);
    // A key keeps the region of its first sighting. Sightings from other regions are still
    // appended, but the report decision runs only in that first region.
    if (m_mapRoiOfKey.find(key) == m_mapRoiOfKey.end()) m_mapRoiOfKey[key] = roi;

    // The smoother needs two sightings to measure a frame gap, so a key's first sighting only
    // fills the history.
    if (items.size() >= 2) UpdateSmoother(key, items, grey, colour, format);
  }

  // Report decision for the keys of this region, in ascending key order.
  const int count = m_vecRoiFrameCount[static_cast<size_t>(roi)];
  const cv::Rect_<int>& area = m_vecRoi[static_cast<size_t>(roi)];
  std::vector<std::string> drops;
  // Keys are only collected here and forgotten after the loop, because erasing from m_mapHistory
  // while iterating over it would invalidate the loop iterator.
  for (auto& entry : m_mapHistory) {
    const std::string& key = entry.first;
    std::vector<SItem>& items = entry.second;
    const auto roiOfKey = m_mapRoiOfKey.find(key);
    if (roiOfKey == m_mapRoiOfKey.end() || roiOfKey->second != roi) continue;
    if (items.empty()) continue;

    const size_t n = items.size();
    const auto stateOfKey = m_mapState.find(key);
    // A key with no stored state counts as state 0. ReportReason yields states 1 to 3, and 99
    // marks a dropped key.
    const int s = stateOfKey == m_mapState.end() ? 0 : stateOfKey->second;
    const SItem& last = items[n - 1];

    // State 1 is final for reporting: a leaving plate is never reported again, only aged out
    // below.
    if (n >= 2 && s != 1) {
      const int reason = ReportReason(key, items, s, count, area);
      if (reason != 0) {
        m_mapState[key] = reason;
        // A plate already reported for its stable text changes state silently.
        if (s != 3) {
          qelLPRDetectResult record;
          BuildReport(key, items, roi, reason, format, record);
          m_vecResult.push_back(record);
        }
        // A key whose state changed this frame skips the drop check until the next frame.
        continue;
      }
    }

    // Counts frames since the newest sighting. For example, with 25 assumed fps, a leaving key is
    // dropped after 25 unseen frames and any other key after 125.
    const float unseen = static_cast<float>(count - last.m_nFrame);
    if ((s == 1 && unseen >= m_fAssumedFps) || unseen >= 5.0f * m_fAssumedFps) {
      m_mapState[key] = 99;
      drops.push_back(key);
    }
  }
  for (const std::string& key : drops) ForgetKey(key);
}

// Reasons are checked in the order leaving (1), standing still (2), then stable text (3). It
// returns 0 when none applies, and the caller treats 0 as no report.
int CMultiObjectTracker2::ReportReason(const std::string& key, const std::vector<SItem>& items,
                                       int state, int count, const cv::Rect_<int>& area) {
  const size_t n = items.size();
  const SItem& last = items[n - 1];
  const int f = FramesPerSecond();

  // Leaving: the box moved on to the current frame and one frame more.
  float dx = 0.0f, dy = 0.0f;
  const auto smoother = m_mapSmoother.find(key);
  if (smoother != m_mapSmoother.end()) {
    dx = smoother->second.m_fDx;
    dy = smoother->second.m_fDy;
  }
  // Projects the newest box g + 1 steps ahead, up to the current frame and one beyond. For
  // example, a plate last seen at frame 10 with count 12 and dx 3 advances x by 9.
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
  // The projected box counts as leaving as soon as any part of it falls outside the region. Width
  // times height is formed in long long so it compares with the intersection area without
  // overflow.
  if (IntersectionArea(RoundHalfEven(x), RoundHalfEven(y), w, h, area) !=
      static_cast<long long>(w) * h)
    return 1;

  // still is five seconds of frames. With f = 25 and n = 130, it compares items[6] with
  // items[129], the box still - 1 sightings back against the newest.
  const long long still = 5LL * f;
  if (f >= 1 && static_cast<long long>(n) >= still && state != 2 &&
      Util_CalcIOURate(BoxOf(items[n + 1 - static_cast<size_t>(still)]), BoxOf(items[n - 1]), -1) >
          0.9) {
    // A still plate whose text also holds over f sightings is upgraded to 3 once. Otherwise it is
    // reported as 2, and state 2 is never reported still again.
    if (static_cast<long long>(n) >= f && state != 3 && TextIsStable(items, f)) return 3;
    return 2;
  }
  // Stable text is reported once. It does not apply after a still report, which already covered
  // it.
  if (static_cast<long long>(n) >= f && state != 2 && state != 3 && TextIsStable(items, f))
    return 3;
  return 0;
}

void CMultiObjectTracker2::UpdateSmoother(const std::string& key, std::vector<SItem>& items,
                                          cv::Mat& grey, unsigned char* colour, int format) {
  const size_t n = items.size();
  // SmootherAt must run first, because BridgeGap below needs the filter it creates or returns.
  STrackInfo2& s = SmootherAt(key, items);
  SItem& last = items[n - 1];

  const cv::Rect_<int> box(last.m_det.m_nX, last.m_det.m_nY, last.m_det.m_nWidth,
                           last.m_det.m_nHeight);
  // Without full-image output, only the plate crop of the newest sighting is kept, written into
  // that sighting's m_matPlate.
  if (m_nFullImageOut == 0) {
    ConvertYUV2BGR_v1p3(grey, colour, format, box, last.m_det.m_matPlate);
  } else {
    // A null colour pointer gives 0 bytes, so the assigns below copy an empty range.
    const size_t bytes = colour != nullptr ? ColourBytes(format, grey.rows, grey.cols) : 0;
    // The second sighting stores the first snapshot. Every later sighting overwrites the latest
    // one, which BuildReport reads from the third sighting on.
    if (n == 2) {
      s.m_matFirst = grey.clone();
      s.m_pFirstColour.assign(colour, colour + bytes);
    } else {
      grey.copyTo(s.m_matLatest);
      // Sized for the current frame and format.
      s.m_pLatestColour.assign(colour, colour + bytes);
    }
  }

  BridgeGap(s, items[n - 2], last);
}

CMultiObjectTracker2::STrackInfo2& CMultiObjectTracker2::SmootherAt(
    const std::string& key, const std::vector<SItem>& items) {
  const size_t n = items.size();
  auto found = m_mapSmoother.find(key);
  // At n == 2 the smoother is always rebuilt with a fresh id, even if one exists. With a history
  // cap of 2, n stays 2, so every sighting rebuilds it.
  if (n != 2 && found != m_mapSmoother.end()) return found->second;

  // The filter is seeded from the previous sighting. The newest one reaches it through BridgeGap's
  // corrections.
  const SItem& prev = items[n - 2];
  const float px = static_cast<float>(prev.m_det.m_nX);
  const float py = static_cast<float>(prev.m_det.m_nY);
  const float pw = static_cast<float>(prev.m_det.m_nWidth);
  const float ph = static_cast<float>(prev.m_det.m_nHeight);

  STrackInfo2& s = m_mapSmoother[key];
  // Resetting clears trails, snapshots and deltas left from an earlier smoother of the same key.
  s = STrackInfo2();
  s.m_kf.init(m_nStateSize, m_nMeasSize, 0, CV_32F);
  m_matTransitionTemplate.copyTo(s.m_kf.transitionMatrix);
  m_matMeasurementTemplate.copyTo(s.m_kf.measurementMatrix);
  m_matProcessNoiseTemplate.copyTo(s.m_kf.processNoiseCov);
  m_matMeasurementNoiseTemplate.copyTo(s.m_kf.measurementNoiseCov);
  s.m_kf.errorCovPost = cv::Mat::diag(cv::Mat::ones(m_nStateSize, 1, CV_32F));
  // Ids come from m_nNextId, the same counter the track pipeline uses, so the two kinds of id
  // never collide.
  s.m_nId = m_nNextId++;
  s.m_nCreateTimeMillis = Util_GetTimeStamp();

  const cv::Mat m = Measurement(px, py, pw, ph);
  s.m_kf.statePost = cv::Mat::zeros(m_nStateSize, 1, CV_32F);
  // Only the first four state entries are seeded, and the rest stay zero. Entries 0 and 1 of the
  // measurement also start the centre trail.
  for (int i = 0; i < 4; ++i) s.m_kf.statePost.at<float>(i) = m.at<float>(i);
  s.m_vecCenterTrail.push_back(cv::Point2f(m.at<float>(0), m.at<float>(1)));
  s.m_vecBoxTrail.push_back(cv::Rect2f(px, py, pw, ph));
  return s;
}

void CMultiObjectTracker2::BridgeGap(STrackInfo2& s, const SItem& prev, const SItem& last) {
  const int gap = last.m_nFrame - prev.m_nFrame;
  // Two sightings in the same frame give zero deltas and no steps, which avoids dividing by a zero
  // gap.
  if (gap == 0) {
    s.m_fDx = s.m_fDy = s.m_fDw = s.m_fDh = 0.0f;
    return;
  }
  const float fg = static_cast<float>(gap);
  // Differences are taken in long long so extreme coordinates cannot overflow int before the
  // division.
  s.m_fDx = static_cast<float>(static_cast<long long>(last.m_det.m_nX) - prev.m_det.m_nX) / fg;
  s.m_fDy = static_cast<float>(static_cast<long long>(last.m_det.m_nY) - prev.m_det.m_nY) / fg;
  s.m_fDw =
      static_cast<float>(static_cast<long long>(last.m_det.m_nWidth) - prev.m_det.m_nWidth) / fg;
  s.m_fDh =
      static_cast<float>(static_cast<long long>(last.m_det.m_nHeight) - prev.m_det.m_nHeight) / fg;

  // Bridges the frames between the two sightings one step at a time.
  cv::Rect2f step(static_cast<float>(prev.m_det.m_nX), static_cast<float>(prev.m_det.m_nY),
                  static_cast<float>(prev.m_det.m_nWidth), static_cast<float>(prev.m_det.m_nHeight));
  // Each skipped frame gets one predict and one correct, fed with a linearly interpolated box. For
  // example, x = 100 at frame 5 and x = 130 at frame 8 give dx = 10 and measured x values 110, 120
  // and 130.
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
    // State entries 0 and 1 are read as the centre, so the box's top-left corner is the centre
    // minus half the size.
    s.m_rcBox = cv::Rect2f(cx - w * 0.5f, cy - h * 0.5f, w, h);
    s.m_vecCenterTrail.push_back(s.m_ptCenter);
    s.m_vecBoxTrail.push_back(s.m_rcBox);
  }
}

void CMultiObjectTracker2::BuildReport(const std::string& key, std::vector<SItem>& items, int roi,
                                       int reason, int format, qelLPRDetectResult& record) {
  const size_t n = items.size();
  const SItem& first = items[0];
  const SItem& last = items[n - 1];

  record = qelLPRDetectResult();
  // Direction is 1 when the plate's y decreased from the first to the newest sighting, and 0
  // otherwise, including when y is unchanged.
  record.m_nDirection = first.m_det.m_nY > last.m_det.m_nY ? 1 : 0;

  const float d0 = LUT_Y2RealDist_v1p3(first.m_det.m_nY);
  const float d1 = LUT_Y2RealDist_v1p3(last.m_det.m_nY);
  std::string t0 = first.m_det.m_strTime;
  std::string t1 = last.m_det.m_strTime;
  const int t = CalcMilliSecondGapStrTime_v1p3(t0, t1);
  // Speed equals |d0 - d1| * 3600 / t. For example, a distance difference of 10 over t = 1000
  // gives 36. A zero or negative time gap gives 0.
  record.m_nSpeed =
      t > 0 ? TruncToInt(((std::fabs(d0 - d1) * 1000.0f / static_cast<float>(t)) * 3600.0f) / 1000.0f)
            : 0;

  // The newest sighting of a plate that did not move up, else the second.
  const size_t chosen = (first.m_det.m_nY <= last.m_det.m_nY && n > 2) ? n - 1 : 1;
  const SItem& pick = items[chosen];
  record.m_nX = pick.m_det.m_nX;
  record.m_nY = pick.m_det.m_nY;
  record.m_nWidth = pick.m_det.m_nWidth;
  record.m_nHeight = pick.m_det.m_nHeight;
  record.m_strTime = pick.m_det.m_strTime;

  if (m_nFullImageOut == 0) {
    record.m_matPlate = pick.m_det.m_matPlate;
  } else {
    const auto found = m_mapSmoother.find(key);
    if (found != m_mapSmoother.end()) {
      STrackInfo2& s = found->second;
      // The latest snapshot exists from the third sighting on.
      const bool latest = chosen == n - 1 && !s.m_matLatest.empty();
      const cv::Mat& snapshot = latest ? s.m_matLatest : s.m_matFirst;
      std::vector<uint8_t>& buffer = latest ? s.m_pLatestColour : s.m_pFirstColour;
      if (!snapshot.empty()) {
        const int rows = snapshot.rows;
        const int cols = snapshot.cols;
        const size_t pixels = static_cast<size_t>(rows) * static_cast<size_t>(cols);
        const size_t need = ColourBytes(format, rows, cols);
        // The stored colour buffer may be shorter than this size and format need, so it is padded
        // with zeros first.
        if (buffer.size() < need) buffer.resize(need, 0);

        // The raw image is the grey plane followed by half as many rows again. rows * 1.5
        // truncates, so 481 rows give 721.
        record.m_matRaw = cv::Mat::zeros(static_cast<int>(rows * 1.5), cols, CV_8UC1);
        const size_t total = record.m_matRaw.total();
        // The grey plane goes first, and the colour bytes follow it.
        std::memcpy(record.m_matRaw.data, snapshot.data, pixels);
        if (need > 0) {
          // The colour half holds what fits (an odd row count leaves less room).
          const size_t colourBytes = std::min(pixels / 2, total - pixels);
          std::memcpy(record.m_matRaw.data + pixels, buffer.data(), colourBytes);
        }
        cv::Mat frame = snapshot;
        // The plate crop uses the chosen sighting's box on the chosen snapshot. An empty buffer
        // passes null colour.
        ConvertYUV2BGR_v1p3(frame, buffer.empty() ? nullptr : buffer.data(), format,
                            cv::Rect_<int>(record.m_nX, record.m_nY, record.m_nWidth,
                                           record.m_nHeight),
                            record.m_matPlate);
      }
    }
  }

  Voting_v1p3(items, record);
  record.m_nReason = reason;
  record.m_nRoiIndex = roi;
}

void CMultiObjectTracker2::Voting_v1p3(std::vector<SItem>& items, qelLPRDetectResult& record) {
  if (items.empty()) return;
  const int n = static_cast<int>(items.size());
  PartVote vote;
  for (const SItem& item : items) vote.Add(item);
  // The voted text is followed by the serial of the oldest sighting kept.
  record.m_strText = vote.Text(n) + items[0].m_strSerial;
  record.m_nItemCount = n;
  record.m_nWellFormedCount = vote.wf;
}
