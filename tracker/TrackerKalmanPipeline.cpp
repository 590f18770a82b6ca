// Multi-object pipeline: one Kalman filter per track, detections matched to
// tracks by an optimal assignment on box overlap, a running vote of the
// plate text per track, and merging or reporting of tracks that end.
#include <algorithm>

#include "AssignmentProblemSolver.h"
#include "MultiObjectTracker2.h"
#include "TrackerTextUtil.h"

using tracker_detail::FirstCodeIn;
using tracker_detail::IsDigit;
using tracker_detail::RoundHalfEven;
using tracker_detail::TopOf;

namespace {

// Rounds each float field with RoundHalfEven into an integer box.
cv::Rect RoundBox(const cv::Rect_<float>& box) {
  return cv::Rect(RoundHalfEven(box.x), RoundHalfEven(box.y), RoundHalfEven(box.width),
                  RoundHalfEven(box.height));
}

// Appends one entry to the five per-entry vectors of a track.
void AddEntry(CMultiObjectTracker2::STrackInfo& track, const cv::Rect_<float>& box,
              const std::string& text, const cv::Mat& image, const std::string& time) {
  // The five vectors grow together, so index k in each belongs to the same sighting.
  // TerminateTrack and SelectBestSnapshot rely on this.
  track.m_vecTexts.push_back(text);
  track.m_vecImages.push_back(image);
  track.m_vecBoxes.push_back(RoundBox(box));
  track.m_vecTimes.push_back(time);
  track.m_vecStamps.push_back(CMultiObjectTracker2::Util_GetTimeStamp());
}

// Reads state entries 0 to 3 as centre x, centre y, width and height.
void SetFromState(CMultiObjectTracker2::STrackInfo& track, const cv::Mat& state) {
  const float cx = state.at<float>(0);
  const float cy = state.at<float>(1);
  const float w = state.at<float>(2);
  const float h = state.at<float>(3);
  track.m_ptCenter = cv::Point2f(cx, cy);
  track.m_rcBox = cv::Rect2f(cx - w / 2, cy - h / 2, w, h);
}

// The size check comes first so that the subtraction cannot wrap around.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void CMultiObjectTracker2::Track(const std::vector<cv::Rect_<float> >& boxes,
                                 const std::vector<std::string>& texts,
                                 const std::vector<cv::Mat>& images,
                                 const std::vector<std::string>& times) {
  // If the four inputs differ in length, the whole frame is ignored: no prediction and no ageing.
  if (texts.size() != boxes.size() || images.size() != boxes.size() || times.size() != boxes.size())
    return;
  // The order matters. Matching uses predicted boxes, and updates use assignment indices before
  // DeleteLostTracks erases and shifts tracks. New tracks are added after deletion, so they are
  // not aged this frame.
  PredictNewLocationOfTracks();
  AssignmentDetectionToTrack(boxes);
  UpdateAssignedTracks(boxes, texts, images, times);
  UpdateUnassignedTracks();
  DeleteLostTracks();
  CreateNewTracks(boxes, texts, images, times);
  SaveTrajectory();
}

void CMultiObjectTracker2::PredictNewLocationOfTracks() {
  // A tracking area with zero area turns the leave check off.
  const bool useArea =
      static_cast<long long>(m_rcTrackingArea.width) * m_rcTrackingArea.height != 0;
  const float areaX = static_cast<float>(m_rcTrackingArea.x);
  const float areaY = static_cast<float>(m_rcTrackingArea.y);
  const float areaW = static_cast<float>(m_rcTrackingArea.width);
  const float areaH = static_cast<float>(m_rcTrackingArea.height);

  for (size_t i = 0; i < m_vecTracks.size();) {
    STrackInfo& track = m_vecTracks[i];
    const cv::Mat predicted = track.m_kf.predict();
    // The centre is saved before SetFromState overwrites it with the prediction.
    track.m_ptPrevCenter = track.m_ptCenter;
    SetFromState(track, predicted);

    if (useArea) {
      const cv::Rect2f& box = track.m_rcBox;
      const float left = std::max(box.x, areaX);
      const float top = std::max(box.y, areaY);
      const float width = std::min(box.x + box.width, areaX + areaW) - left;
      const float height = std::min(box.y + box.height, areaY + areaH) - top;
      // The negated comparisons also catch NaN sizes, so a NaN box counts as having left.
      if (!(width > 0.0f) || !(height > 0.0f) || width * height == 0.0f) {
        // Left the tracking area.
        TerminateTrack(i);
        m_vecTracks.erase(m_vecTracks.begin() + static_cast<long>(i));
        // i is not advanced, because the erase moved the next track into slot i.
        continue;
      }
    }
    ++i;
  }
}

void CMultiObjectTracker2::AssignmentDetectionToTrack(const std::vector<cv::Rect_<float> >& boxes) {
  m_vecAssignment.clear();
  m_vecUnassignedTracks.clear();
  m_vecUnassignedDetections.clear();

  const size_t tracks = m_vecTracks.size();
  const size_t detections = boxes.size();
  // held marks detections taken by some track, and the rest become new tracks.
  std::vector<char> held(detections, 0);

  if (tracks > 0) {
    // Tracks are matched with their box grown by EnlargeHeight box heights
    // above and below.
    const float e = static_cast<float>(m_nEnlargeHeight);
    // The grown box spans 2e + 1 heights. For example, with e = 1, a box at y 100 with height 20
    // is matched as y 80 with height 60.
    const float grow = static_cast<float>(2 * static_cast<long long>(m_nEnlargeHeight) + 1);
    std::vector<std::vector<double> > cost(tracks, std::vector<double>(detections, 0.0));
    for (size_t t = 0; t < tracks; ++t) {
      const cv::Rect2f& box = m_vecTracks[t].m_rcBox;
      const cv::Rect_<double> grown(box.x, box.y - e * box.height, box.width, grow * box.height);
      for (size_t d = 0; d < detections; ++d) {
        const cv::Rect_<double> det(boxes[d].x, boxes[d].y, boxes[d].width, boxes[d].height);
        // The cost is 1 - IoU against the grown box, so a larger overlap is cheaper.
        cost[t][d] = 1.0 - Util_CalcIOURate(grown, det, -1);
      }
    }

    AssignmentProblemSolver solver;
    std::vector<int> assignment;
    solver.Solve(cost, assignment, AssignmentProblemSolver::optimal);

    for (size_t t = 0; t < tracks; ++t) {
      // A track with no entry in the solver's result, or with a negative entry, stays unassigned.
      const int d = t < assignment.size() ? assignment[t] : -1;
      // Even an optimal pair is rejected unless its cost is below m_fCostLimit. For example, a
      // limit of 0.8 needs an IoU above 0.2.
      if (d >= 0 && cost[t][static_cast<size_t>(d)] < m_fCostLimit) {
        m_vecAssignment.push_back(std::make_pair(static_cast<int>(t), d));
        held[static_cast<size_t>(d)] = 1;
      } else {
        m_vecUnassignedTracks.push_back(static_cast<int>(t));
      }
    }
  }

  for (size_t d = 0; d < detections; ++d)
    if (!held[d]) m_vecUnassignedDetections.push_back(static_cast<int>(d));
}

void CMultiObjectTracker2::UpdateAssignedTracks(const std::vector<cv::Rect_<float> >& boxes,
                                                const std::vector<std::string>& texts,
                                                const std::vector<cv::Mat>& images,
                                                const std::vector<std::string>& times) {
  for (const std::pair<int, int>& pair : m_vecAssignment) {
    STrackInfo& track = m_vecTracks[static_cast<size_t>(pair.first)];
    const size_t d = static_cast<size_t>(pair.second);
    const cv::Rect_<float>& box = boxes[d];

    // The measurement is centre x, centre y, width and height, matching the state layout
    // SetFromState reads.
    cv::Mat measurement(4, 1, CV_32F);
    measurement.at<float>(0) = box.x + box.width / 2;
    measurement.at<float>(1) = box.y + box.height / 2;
    measurement.at<float>(2) = box.width;
    measurement.at<float>(3) = box.height;
    SetFromState(track, track.m_kf.correct(measurement));

    ++track.m_nTotalVisible;
    ++track.m_nAge;
    // One visible frame resets the invisible count, so DeleteLostTracks only counts consecutive
    // misses.
    track.m_nInvisible = 0;

    // The text only grows up to the history cap.
    if (static_cast<long long>(track.m_nTotalVisible) <= static_cast<long long>(m_nHistoryCap)) {
      AddEntry(track, box, texts[d], images[d], times[d]);
      DecomposeVoting(track);
    }
  }
}

void CMultiObjectTracker2::UpdateUnassignedTracks() {
  for (int t : m_vecUnassignedTracks) {
    STrackInfo& track = m_vecTracks[static_cast<size_t>(t)];
    ++track.m_nAge;
    // Unmatched tracks keep their predicted box and only age.
    ++track.m_nInvisible;
  }
}

void CMultiObjectTracker2::DeleteLostTracks() {
  for (size_t i = 0; i < m_vecTracks.size();) {
    // The test is strictly greater. With a maximum of 3, a track is removed on its fourth
    // consecutive miss.
    if (static_cast<long long>(m_vecTracks[i].m_nInvisible) >
        static_cast<long long>(m_nMaxInvisible)) {
      TerminateTrack(i);
      m_vecTracks.erase(m_vecTracks.begin() + static_cast<long>(i));
      continue;
    }
    ++i;
  }
}

void CMultiObjectTracker2::CreateNewTracks(const std::vector<cv::Rect_<float> >& boxes,
                                           const std::vector<std::string>& texts,
                                           const std::vector<cv::Mat>& images,
                                           const std::vector<std::string>& times) {
  for (int index : m_vecUnassignedDetections) {
    const size_t d = static_cast<size_t>(index);
    const cv::Rect_<float>& box = boxes[d];
    STrackInfo track;
    // Ids come from the same counter as the smoother ids.
    track.m_nId = m_nNextId++;
    track.m_nAge = 1;
    track.m_nTotalVisible = 1;
    track.m_nInvisible = 0;
    track.m_rcBox = box;
    track.m_ptCenter =
        cv::Point2f((box.x + (box.x + box.width)) * 0.5f, (box.y + (box.y + box.height)) * 0.5f);
    AddEntry(track, box, texts[d], images[d], times[d]);
    DecomposeVoting(track);
    // This must follow the setting of the centre and box, because ConfigureKalmanFilter seeds the
    // state from them.
    ConfigureKalmanFilter(track);
    m_vecTracks.push_back(track);
  }
}

void CMultiObjectTracker2::SaveTrajectory() {
  // Runs after every other step, so each surviving track gains exactly one trail point per call.
  for (STrackInfo& track : m_vecTracks) {
    // Bottom centre of the box.
    track.m_vecCenterTrail.push_back(
        cv::Point2f(track.m_ptCenter.x, track.m_ptCenter.y + track.m_rcBox.height / 2));
    track.m_vecBoxTrail.push_back(track.m_rcBox);
  }
}

void CMultiObjectTracker2::ConfigureKalmanFilter(STrackInfo& track) {
  track.m_kf.init(m_nStateSize, m_nMeasSize, 0, CV_32F);
  // copyTo gives each filter its own matrix data, so correcting one track never changes another.
  m_matTransitionTemplate.copyTo(track.m_kf.transitionMatrix);
  m_matMeasurementTemplate.copyTo(track.m_kf.measurementMatrix);
  m_matProcessNoiseTemplate.copyTo(track.m_kf.processNoiseCov);
  m_matMeasurementNoiseTemplate.copyTo(track.m_kf.measurementNoiseCov);
  track.m_kf.errorCovPost = cv::Mat::diag(cv::Mat::ones(m_nStateSize, 1, CV_32F));
  // Entries past the fourth stay zero, so a new track starts with no motion.
  track.m_kf.statePost = cv::Mat::zeros(m_nStateSize, 1, CV_32F);
  track.m_kf.statePost.at<float>(0) = track.m_ptCenter.x;
  track.m_kf.statePost.at<float>(1) = track.m_ptCenter.y;
  track.m_kf.statePost.at<float>(2) = track.m_rcBox.width;
  track.m_kf.statePost.at<float>(3) = track.m_rcBox.height;
}

// A track that ends is merged into the first other track whose elected
// text ends in the same serial, else its result is reported. A track that
// never elected a text longer than three characters ends silently.
void CMultiObjectTracker2::TerminateTrack(size_t index) {
  STrackInfo& ended = m_vecTracks[index];
  const std::string& text = ended.m_result.m_strText;
  // The serial is the last four characters of the elected text.
  if (text.size() <= 3) return;
  const std::string serial = text.substr(text.size() - 4);

  // Only the first other track whose text ends in that serial receives the merge.
  for (size_t j = 0; j < m_vecTracks.size(); ++j) {
    if (j == index) continue;
    STrackInfo& into = m_vecTracks[j];
    if (into.m_result.m_strText.size() <= 3 || !EndsWith(into.m_result.m_strText, serial)) continue;

    // Entries go in front of the first entry that is not earlier; those
    // later than the survivor's last entry are not carried over.
    for (size_t k = 0; k < ended.m_vecStamps.size(); ++k) {
      const int64_t stamp = ended.m_vecStamps[k];
      size_t pos = 0;
      while (pos < into.m_vecStamps.size() && into.m_vecStamps[pos] < stamp) ++pos;
      if (pos == into.m_vecStamps.size()) continue;
      const long at = static_cast<long>(pos);
      // Inserting at the same position in all five vectors keeps them parallel.
      into.m_vecTexts.insert(into.m_vecTexts.begin() + at, ended.m_vecTexts[k]);
      into.m_vecImages.insert(into.m_vecImages.begin() + at, ended.m_vecImages[k]);
      into.m_vecBoxes.insert(into.m_vecBoxes.begin() + at, ended.m_vecBoxes[k]);
      into.m_vecTimes.insert(into.m_vecTimes.begin() + at, ended.m_vecTimes[k]);
      into.m_vecStamps.insert(into.m_vecStamps.begin() + at, stamp);
    }
    // Votes are summed, but the survivor's elected text is not recomputed here. It can change at
    // its next DecomposeVoting.
    for (const auto& vote : ended.m_mapRegionVotes)
      into.m_mapRegionVotes[vote.first] += vote.second;
    for (const auto& vote : ended.m_mapClassVotes) into.m_mapClassVotes[vote.first] += vote.second;
    for (const auto& vote : ended.m_mapUsageVotes) into.m_mapUsageVotes[vote.first] += vote.second;
    for (const auto& vote : ended.m_mapSerialVotes)
      into.m_mapSerialVotes[vote.first] += vote.second;
    into.m_result.m_nItemCount += ended.m_result.m_nItemCount;
    into.m_nAge += ended.m_nAge;
    into.m_nInvisible += ended.m_nInvisible;
    into.m_nTotalVisible += ended.m_nTotalVisible;
    // A merged track produces no report of its own.
    return;
  }
  m_vecResult.push_back(ended.m_result);
}

// Splits the newest text into region, class, usage and serial and adds one
// vote per non-empty part, then elects.
void CMultiObjectTracker2::DecomposeVoting(STrackInfo& track) {
  if (track.m_vecTexts.empty()) return;
  const std::string& text = track.m_vecTexts.back();
  if (text.empty()) return;

  // Serial: the trailing digits, at most four.
  size_t start = text.size();
  while (start > 0 && text.size() - start < 4 && IsDigit(text[start - 1])) --start;
  std::string serial = text.substr(start);
  const std::string prefix = text.substr(0, start);

  std::string region, cls, usage;
  size_t first = 0;
  while (first < prefix.size() && !IsDigit(prefix[first])) ++first;
  // A prefix with no digit leaves region, class and usage all empty.
  if (first < prefix.size()) {
    size_t last = first;
    while (last + 1 < prefix.size() && IsDigit(prefix[last + 1])) ++last;
    region = prefix.substr(0, first);
    cls = prefix.substr(first, last - first + 1);
    usage = prefix.substr(last + 1);
  }

  // A run of ones is more likely noise than a plate.
  const long ones =
      std::count(cls.begin(), cls.end(), '1') + std::count(serial.begin(), serial.end(), '1');
  // For example, class "11" with serial "1111" holds six ones, so both are cleared before voting.
  if (ones > 4) {
    cls.clear();
    serial.clear();
  }

  // A code FirstCodeIn finds in the region, searched first in 0 to 15 and then in 57, replaces the
  // raw region. The usage is searched in 16 to 56. When nothing is found, the raw text is kept.
  std::string code = FirstCodeIn(region, 0, 15);
  if (code.empty()) code = FirstCodeIn(region, 57, 57);
  if (!code.empty()) region = code;
  code = FirstCodeIn(usage, 16, 56);
  if (!code.empty()) usage = code;

  if (!region.empty()) ++track.m_mapRegionVotes[region];
  if (!cls.empty()) ++track.m_mapClassVotes[cls];
  if (!usage.empty()) ++track.m_mapUsageVotes[usage];
  if (!serial.empty()) ++track.m_mapSerialVotes[serial];

  Election(track);
}

void CMultiObjectTracker2::Election(STrackInfo& track) {
  // No election runs until class, usage and serial all hold a vote. Region may have none.
  if (track.m_mapClassVotes.empty() || track.m_mapUsageVotes.empty() ||
      track.m_mapSerialVotes.empty())
    return;
  // For example, an item count of 20 gives a limit of 4, so a part needs at least 5 votes.
  const double limit = 0.2 * track.m_result.m_nItemCount;

  std::string elected, top;
  int count = TopOf(track.m_mapRegionVotes, top);
  if (count > 2 && count > limit) elected += top;
  count = TopOf(track.m_mapClassVotes, top);
  if (count > 2 && count > limit) elected += top;
  // Usage is appended at any vote count.
  TopOf(track.m_mapUsageVotes, top);
  elected += top;
  count = TopOf(track.m_mapSerialVotes, top);
  // Only a serial that passes both thresholds updates the result, through SelectBestSnapshot.
  if (count > 2 && count > limit) {
    elected += top;
    SelectBestSnapshot(track, elected);
  }
}

// Takes the elected text and the entry whose text is nearest to it; the
// first and last entries are never chosen.
void CMultiObjectTracker2::SelectBestSnapshot(STrackInfo& track, const std::string& text) {
  const size_t n = track.m_vecTexts.size();
  // With fewer than three entries, the elected text is not stored at all.
  if (n < 3) return;
  qelLPRDetectResult& result = track.m_result;
  // The item count starts at 2 and is incremented on every election, so the first election leaves
  // 3.
  if (result.m_nItemCount < 1) result.m_nItemCount = 2;
  result.m_strText = text;
  ++result.m_nItemCount;

  const cv::Rect& firstBox = track.m_vecBoxes[0];
  const cv::Rect& lastBox = track.m_vecBoxes[n - 1];
  // A plate moving down is walked from the newest entry backwards.
  const bool movedDown = static_cast<long long>(firstBox.y) + firstBox.height <
                         static_cast<long long>(lastBox.y) + lastBox.height;
  int best = 999;
  size_t winner = 0;
  // Visits indices 1 to n - 2, newest first for a plate moving down and oldest first otherwise.
  for (size_t k = 0; k + 2 < n; ++k) {
    const size_t i = movedDown ? n - 2 - k : 1 + k;
    const std::string& entry = track.m_vecTexts[i];
    if (entry.empty()) continue;
    const int d = Util_CalcEditDistance(entry, text);
    // The strict comparison lets the first entry visited win a tie.
    if (d < best) {
      best = d;
      winner = i;
    }
  }

  const cv::Rect& box = track.m_vecBoxes[winner];
  result.m_nX = box.x;
  result.m_nY = box.y;
  result.m_nWidth = box.width;
  result.m_nHeight = box.height;
  result.m_strTime = track.m_vecTimes[winner];
  result.m_matPlate = track.m_vecImages[winner];
}

void CMultiObjectTracker2::CopyTrackedInfo(std::vector<STrackInfo>& out) {
  // Appends copies of the tracks without clearing out.
  out.insert(out.end(), m_vecTracks.begin(), m_vecTracks.end());
}

void CMultiObjectTracker2::CopyTrackedInfo2(std::vector<STrackInfo2>& out) {
  // Appends a copy of each smoother in key order.
  for (const auto& entry : m_mapSmoother) out.push_back(entry.second);
}

void CMultiObjectTracker2::DrawResult(cv::Mat& /*image*/) {}
