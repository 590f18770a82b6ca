// Forced readings: a plate rectangle named by the caller, a stored candidate
// read again, and the multi-pass reading of a still picture.
#include <cmath>
#include <cstdio>
#include <memory>

#include <opencv2/imgproc.hpp>

#include "EngineProcess.h"
#include "EngineStepUtil.h"

using engine_steps::CropCopy;
using engine_steps::MakeGrey;
using engine_steps::MapPlain;
using engine_steps::RoundHalfEven;
using engine_steps::Unmapped;

namespace {

// The 18 passes of RunEngine_force: each factor first on the inverted
// picture with the three gammas, then in its own polarity.
const int kPassCount = 18;
const double kPassGamma[kPassCount] = {0.8, 1.0, 1.25, 0.8, 1.0, 1.25, 0.8, 1.0, 1.25,
                                       0.8, 1.0, 1.25, 0.8, 1.0, 1.25, 0.8, 1.0, 1.25};
const double kPassFactor[kPassCount] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.8, 0.8, 0.8,
                                        0.8, 0.8, 0.8, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
const int kPassInvert[kPassCount] = {1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0};

void SetRect(qelLPRDetectResult& record, const cv::Rect& r) {
  record.m_nX = r.x;
  record.m_nY = r.y;
  record.m_nWidth = r.width;
  record.m_nHeight = r.height;
}

// Entry k = (k / 255)^gamma * 255, rounded half to even, within 0..255.
cv::Mat GammaTable(double gamma) {
  cv::Mat table(1, 256, CV_8UC1);
  for (int k = 0; k < 256; ++k) {
    int v = RoundHalfEven(std::pow(static_cast<double>(k) / 255.0, gamma) * 255.0);
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    table.at<unsigned char>(0, k) = static_cast<unsigned char>(v);
  }
  return table;
}

}  // namespace

int CEngineProcess::RunEngine_forcedLocalization(cv::Mat& image, cv::Rect_<int>& rect) {
  // Without a configuration the segmentation holds no classifier: the call
  // ends here.
  if (!LoadIniOnDemand()) return 1;
  m_arrTextRegion.RemoveAll();
  std::vector<unsigned char> grey;
  const bool searchable = MakeGrey(image, grey);
  m_vecDetectResult.clear();
  // An empty rectangle (also one of negative size) or an image of another
  // layout has nothing to read.
  if (rect.width <= 0 || rect.height <= 0 || !searchable) return 1;

  m_arrTextRegion.SetSize(1);
  TextRawRegion& candidate = m_arrTextRegion[0];
  candidate.m_nLeft = rect.x;
  candidate.m_nRight = rect.x + rect.width;
  candidate.m_nTop = rect.y;
  candidate.m_nBottom = rect.y + rect.height;

  qelLPRDetectResult result;
  SetRect(result, cv::Rect(candidate.m_nLeft, candidate.m_nTop, candidate.m_nRight - candidate.m_nLeft,
                           candidate.m_nBottom - candidate.m_nTop));
  m_vecDetectResult.push_back(result);

  CArray<SegmentText, SegmentText&> segments;
  const CandidateReading found = ReadCandidate(grey.data(), image.cols, image.rows, 0, segments);
  if (found.read) {
    qelLPRDetectResult& record = m_vecDetectResult.back();
    record.m_strText = found.text;
    SetRect(record, Unmapped(found.plate));
  }
  return 1;
}

int CEngineProcess::RunEngine(cv::Mat& image, int index, qelLPRDetectResult& record) {
  if (!LoadIniOnDemand()) return 0;
  if (index < 0 || index >= m_arrTextRegion.GetSize()) return 0;
  // The stored candidates are re-read on a colour image only.
  if (image.channels() != 3) return 0;
  std::vector<unsigned char> grey;
  if (!MakeGrey(image, grey)) return 0;
  CArray<SegmentText, SegmentText&> segments;
  const CandidateReading found =
      ReadCandidate(grey.data(), image.cols, image.rows, index, segments);
  if (!found.read) return 0;
  record.m_strText = found.text;
  SetRect(record, Unmapped(found.plate));
  return 1;
}

int CEngineProcess::RunEngine_force(cv::Mat& source, cv::Mat& plateSource, cv::Rect_<int> region,
                                    double scale, bool) {
  if (m_bNeedIni) {
    std::puts("error: need to be loaded INI file first.");
    return 0;
  }
  // A tracker of this call only; the engine's own keeps its histories.
  std::unique_ptr<CMultiObjectTracker2> tracker(new CMultiObjectTracker2());
  if (tracker->ReadIniFile(m_pIniText, 0) == 0) {
    std::fputs("Load Tracker Ini Faild", stdout);
    return 1;
  }
  m_vecDetectResult.clear();

  const cv::Mat part = source(region);
  for (int i = 0; i < kPassCount; ++i) {
    const double f = kPassFactor[i] * scale;
    cv::Mat pass;
    if (engine_steps::ScaledSide(part.cols, f) > 0 && engine_steps::ScaledSide(part.rows, f) > 0)
      cv::resize(part, pass, cv::Size(), f, f, cv::INTER_LINEAR);
    if (!pass.empty()) {
      cv::LUT(pass, GammaTable(kPassGamma[i]), pass);
      if (pass.channels() > 1) cv::cvtColor(pass, pass, cv::COLOR_BGR2GRAY);
    }
    m_pSegmentation->m_nInvertHint = kPassInvert[i];
    if (kPassInvert[i] == 1 && !pass.empty()) cv::bitwise_not(pass, pass);
    if (!pass.isContinuous()) pass = pass.clone();

    const std::vector<CandidateReading> found = LocateAndRead(pass.data, pass.cols, pass.rows);
    std::vector<qelLPRDetectResult> readings(found.size());
    for (size_t c = 0; c < found.size(); ++c) {
      if (!found[c].read) continue;
      qelLPRDetectResult& reading = readings[c];
      reading.m_strText = found[c].text;
      reading.m_nSegValue = found[c].segValue;
      if (reading.m_strText.empty()) continue;
      const cv::Rect r = MapPlain(found[c].plate, f, region.x, region.y);
      SetRect(reading, r);
      reading.m_matPlate = CropCopy(plateSource, r);
      reading.m_strTime = GetTime_pretty(true);
    }

    tracker->m_isLastFrame = i == kPassCount - 1 ? 1 : 0;
    tracker->SetTrackingArea(region);
    tracker->Do(readings);
    tracker->GetResult();
    if (!tracker->m_vecResult.empty()) {
      m_vecDetectResult.push_back(tracker->m_vecResult.front());
      tracker->m_vecResult.erase(tracker->m_vecResult.begin());
      return 1;
    }
    if (i == kPassCount - 1) {
      if (!readings.empty()) m_vecDetectResult.push_back(readings.front());
      return 0;
    }
  }
  return 0;
}
