// Plate tracker: files the readings of every plate across frames under the
// plate's last four characters, smooths its box, votes one text per vehicle,
// measures its speed and reports it through m_vecResult when it leaves its
// region of interest, stands still or reads stably.
#ifndef TRACKER_MULTIOBJECTTRACKER2_H
#define TRACKER_MULTIOBJECTTRACKER2_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include "qelLPRDetectResult.h"

// Plate codes of the tracker's text split, 58 entries: 0-15 and 57 are
// region (province) codes, 16-56 usage codes. hangul_2[i] is the UTF-8 text
// of english_2[i].
extern const std::vector<std::string> english_2;
extern const std::vector<std::string> hangul_2;

class CMultiObjectTracker2 {
 public:
  // One sighting of a plate.
  struct SItem {
    qelLPRDetectResult m_det;  // box, repaired text, time text, plate crop
    int m_nFrame = 0;          // the region's frame number of the sighting
    bool m_bWellFormed = false;  // class digits: 2+ (older loops: exactly 2), and a usage code
    std::string m_strRegion;   // normalised region code or empty
    std::string m_strClass;    // class digits
    std::string m_strUsage;    // normalised usage code or empty
    std::string m_strSerial;   // last four characters: the history key
  };

  // Per-plate smoother with its trails and snapshots. The snapshots and
  // colour buffers are owned by value: a copy gets its own pixels.
  struct STrackInfo2 {
    cv::KalmanFilter m_kf;  // [cx, cy, w, h, vcx, vcy, vw, vh] from [cx, cy, w, h]
    cv::Point2f m_ptCenter;
    cv::Rect2f m_rcBox;
    std::vector<cv::Point2f> m_vecCenterTrail;
    std::vector<cv::Rect2f> m_vecBoxTrail;
    int m_nId = 0;
    float m_fDx = 0.0f;  // per-frame change between the last two sightings
    float m_fDy = 0.0f;
    float m_fDw = 0.0f;
    float m_fDh = 0.0f;
    int64_t m_nCreateTimeMillis = 0;
    cv::Mat m_matFirst;                    // luma of the second sighting's frame
    std::vector<uint8_t> m_pFirstColour;   // its colour data
    cv::Mat m_matLatest;                   // luma of the latest sighting's frame
    std::vector<uint8_t> m_pLatestColour;  // its colour data

    STrackInfo2() = default;
    STrackInfo2(const STrackInfo2& o) { *this = o; }
    STrackInfo2& operator=(const STrackInfo2& o) {
      if (this == &o) return *this;
      m_kf = o.m_kf;  // the filter matrices are shared
      m_ptCenter = o.m_ptCenter;
      m_rcBox = o.m_rcBox;
      m_vecCenterTrail = o.m_vecCenterTrail;
      m_vecBoxTrail = o.m_vecBoxTrail;
      m_nId = o.m_nId;
      m_fDx = o.m_fDx;
      m_fDy = o.m_fDy;
      m_fDw = o.m_fDw;
      m_fDh = o.m_fDh;
      m_nCreateTimeMillis = o.m_nCreateTimeMillis;
      m_matFirst = o.m_matFirst.clone();
      m_pFirstColour = o.m_pFirstColour;
      m_matLatest = o.m_matLatest.clone();
      m_pLatestColour = o.m_pLatestColour;
      return *this;
    }
    ~STrackInfo2() = default;
  };

  // One track of the multi-object pipeline.
  struct STrackInfo {
    int m_nId = 0;
    int m_nAge = 0;
    int m_nTotalVisible = 0;
    int m_nInvisible = 0;
    cv::Rect2f m_rcBox;
    cv::Point2f m_ptCenter;
    cv::Point2f m_ptPrevCenter;
    cv::KalmanFilter m_kf;
    std::vector<cv::Point2f> m_vecCenterTrail;  // bottom-centre point per frame
    std::vector<cv::Rect2f> m_vecBoxTrail;
    std::vector<std::string> m_vecTexts;  // the five per-entry vectors share length and order
    std::vector<cv::Mat> m_vecImages;
    std::vector<cv::Rect> m_vecBoxes;
    std::vector<std::string> m_vecTimes;
    std::vector<int64_t> m_vecStamps;
    std::map<std::string, int> m_mapRegionVotes;
    std::map<std::string, int> m_mapClassVotes;
    std::map<std::string, int> m_mapUsageVotes;
    std::map<std::string, int> m_mapSerialVotes;
    qelLPRDetectResult m_result;
  };

  // Settings of an INI text without a "Tracks" section; the Kalman templates
  // are built, so a frame step before configuration works.
  CMultiObjectTracker2();
  ~CMultiObjectTracker2();

  // Reads section "Tracks" (AssumedFps, EnlargeHeight, FullImageOut) of the
  // NUL-terminated INI text and rebuilds the Kalman templates; the size is
  // not used. Always 1.
  int ReadIniFile(char* text, int size);

  // Wall-clock time in milliseconds since the epoch.
  static int64_t Util_GetTimeStamp();

  // Clears the lowest bit of x, y, width and height of every rectangle in
  // the caller's vector, then makes them the regions of the coming frame.
  // A region that changes or disappears forgets its plates and restarts its
  // frame count; an unchanged one keeps both.
  void SetTrackingArea_MultiRoi(std::vector<cv::Rect_<int> >& rois);

  // The single tracking area of the older frame loops.
  void SetTrackingArea(cv::Rect_<int>& area);
  // (0, 0, width * scale, height * scale), truncated.
  void SetTrackingArea(int width, int height, double scale);

  // One frame of region roi: files the detections, updates the smoothers
  // and images, and appends the plates due for reporting to m_vecResult in
  // ascending key order. colour is the frame's colour data for the pixel
  // format (1-4 the chroma after the luma, 5 the chroma plane of the packed
  // frame, 6 the BGR frame, 7 none). A roi outside the region list does
  // nothing.
  void Do_v1p3(std::vector<qelLPRDetectResult>& detections, int roi, cv::Mat& grey,
               unsigned char* colour, int format);

  // Overlap of a and b: mode -1 intersection over union, 0 over the area
  // of a, 1 over the area of b; 0 without overlap, -1 for another mode.
  static double Util_CalcIOURate(cv::Rect_<double> a, cv::Rect_<double> b, int mode);

  // Votes region, class and usage over the history (non-empty) and writes
  // the text, m_nItemCount and m_nWellFormedCount of the record.
  void Voting_v1p3(std::vector<SItem>& items, qelLPRDetectResult& record);

  // Builds the ground distance of every image row from a camera height and
  // two rows with their distances. 0 (nothing changed) when the height is
  // 0 or the rows are equal, else 1.
  int PrepareCalcSpeed_v1p3(float cameraHeight, int row1, float distance1, int row2,
                            float distance2);
  // Ground distance of an image row; 0 without calibration or outside 0-2159.
  float LUT_Y2RealDist_v1p3(int row);
  // Milliseconds from the first time text to the second; any change of date
  // counts as one day; 0 when a text is shorter than 16 characters.
  static int CalcMilliSecondGapStrTime_v1p3(std::string& first, std::string& second);

  // Colour (BGR) image of the box cut from the frame in the pixel format
  // (grey for format 7). The box is clipped to the frame and made even; an
  // empty box, or no colour data for formats 1-6, gives an empty image; an
  // unknown format leaves out unchanged.
  static void ConvertYUV2BGR_v1p3(cv::Mat& grey, unsigned char* colour, int format,
                                  cv::Rect_<int> box, cv::Mat& out);

  // Older two-call loop for the single tracking area: Do files one frame's
  // detections (counting the frame; the items keep the detections' own
  // plate images), GetResult then decides the reports. GetResult returns the
  // reason of the last report it made (1 for a report forced by
  // m_isLastFrame), 0 when it made none.
  void Do(std::vector<qelLPRDetectResult>& detections);
  int GetResult();
  // The same for region roi of the list set by SetTrackingArea_MultiRoi; a
  // roi outside the list does nothing (GetResult_v1p2 gives 0).
  void Do_v1p2(std::vector<qelLPRDetectResult>& detections, int roi);
  int GetResult_v1p2(int roi);

  // Votes region, class and usage over items first to last (both included,
  // walked by step, +1 or -1), picks the sighting closest to the voted text
  // and appends the record to m_vecResult. A range outside the history does
  // nothing.
  void Voting(std::vector<SItem>& items, int first, int last, int step);
  // Copies box, time text and plate image of the item, walked from first to
  // last by step, whose text is nearest to the record's text (the earlier
  // in walking order on equal distance; item 0 when none has a text).
  void SelectBestSnapshot2(std::vector<SItem>& items, qelLPRDetectResult& record, int first,
                           int last, int step);
  // Levenshtein distance: insertion, deletion and substitution cost 1.
  static int Util_CalcEditDistance(const std::string& a, const std::string& b);

  // Multi-object pipeline: one frame of detection boxes with their plate
  // texts, images and time texts (all of the same length; otherwise the
  // frame is ignored). Tracks that leave the tracking area or stay unseen
  // too long are merged into a track of the same serial or reported in
  // m_vecResult.
  void Track(const std::vector<cv::Rect_<float> >& boxes, const std::vector<std::string>& texts,
             const std::vector<cv::Mat>& images, const std::vector<std::string>& times);
  // Appends a copy of every track of the pipeline.
  void CopyTrackedInfo(std::vector<STrackInfo>& out);
  // Appends a copy of every per-key smoother, in key order.
  void CopyTrackedInfo2(std::vector<STrackInfo2>& out);
  // Draws nothing.
  void DrawResult(cv::Mat& image);

 private:
  static const int kRowCount = 2160;

  void ApplySettings(int assumedFps, int enlargeHeight, int fullImageOut);
  void BuildKalmanTemplates();
  int FramesPerSecond() const;
  void ForgetKey(const std::string& key);
  void ForgetRegion(int roi);
  void UpdateSmoother(const std::string& key, std::vector<SItem>& items, cv::Mat& grey,
                      unsigned char* colour, int format);
  // The key's smoother, made afresh at the second sighting (or when it is
  // missing) and started from the previous sighting's box.
  STrackInfo2& SmootherAt(const std::string& key, const std::vector<SItem>& items);
  // Per-frame deltas between the last two sightings and the Kalman steps
  // that bridge the frames between them.
  void BridgeGap(STrackInfo2& s, const SItem& prev, const SItem& last);
  // Reason to report a key with two or more sightings that is not in state
  // 1, judged in a frame count of its region (or tracking area): 1 left the
  // area, 2 stood still, 3 stable text, 0 none.
  int ReportReason(const std::string& key, const std::vector<SItem>& items, int state, int count,
                   const cv::Rect_<int>& area);
  void BuildReport(const std::string& key, std::vector<SItem>& items, int roi, int reason,
                   int format, qelLPRDetectResult& record);

  // Older loops.
  void FileOlderDetections(std::vector<qelLPRDetectResult>& detections, int frame, int roi);
  int DecideOlderReports(int roi);
  void VoteInTravelOrder(std::vector<SItem>& items);

  // Multi-object pipeline, in the order Track runs them.
  void PredictNewLocationOfTracks();
  void AssignmentDetectionToTrack(const std::vector<cv::Rect_<float> >& boxes);
  void UpdateAssignedTracks(const std::vector<cv::Rect_<float> >& boxes,
                            const std::vector<std::string>& texts,
                            const std::vector<cv::Mat>& images,
                            const std::vector<std::string>& times);
  void UpdateUnassignedTracks();
  void DeleteLostTracks();
  void CreateNewTracks(const std::vector<cv::Rect_<float> >& boxes,
                       const std::vector<std::string>& texts, const std::vector<cv::Mat>& images,
                       const std::vector<std::string>& times);
  void SaveTrajectory();
  void ConfigureKalmanFilter(STrackInfo& track);
  void TerminateTrack(size_t index);
  void DecomposeVoting(STrackInfo& track);
  void Election(STrackInfo& track);
  void SelectBestSnapshot(STrackInfo& track, const std::string& text);

  int m_nFrameCount;  // frame counter of the older single-area loop

 public:
  int m_isLastFrame;  // set by the forced-reporting caller

 private:
  std::map<std::string, STrackInfo2> m_mapSmoother;         // per key, from the second sighting
  std::map<std::string, std::vector<SItem> > m_mapHistory;  // per key, oldest first
  std::map<std::string, int> m_mapState;                    // per key: 0, 1, 2, 3 or 99
  std::map<std::string, int> m_mapRoiOfKey;                 // per key: region of its first sighting
  float m_fRowDist[kRowCount];                              // ground distance per image row

 public:
  std::vector<qelLPRDetectResult> m_vecResult;  // reports, oldest first; emptied by the engine

 private:
  bool m_bRowDistSet;  // m_fRowDist holds a calibration
  std::vector<STrackInfo> m_vecTracks;
  std::vector<std::pair<int, int> > m_vecAssignment;
  std::vector<int> m_vecUnassignedTracks;
  std::vector<int> m_vecUnassignedDetections;
  int m_nNextId;
  float m_fCostLimit;
  unsigned int m_nMaxInvisible;
  unsigned int m_nHistoryCap;
  int m_nStateSize;
  int m_nMeasSize;
  cv::Mat m_matTransitionTemplate;
  cv::Mat m_matMeasurementTemplate;
  cv::Mat m_matProcessNoiseTemplate;
  cv::Mat m_matMeasurementNoiseTemplate;
  cv::Rect_<int> m_rcTrackingArea;
  float m_fAssumedFps;
  int m_nEnlargeHeight;
  int m_nFullImageOut;
  std::vector<int> m_vecRoiFrameCount;
  std::vector<cv::Rect_<int> > m_vecRoi;
};

#endif
