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
    bool m_bWellFormed = false;  // at least two class digits and a usage code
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

 private:
  static const int kRowCount = 2160;

  void ApplySettings(int assumedFps, int enlargeHeight, int fullImageOut);
  void BuildKalmanTemplates();
  int FramesPerSecond() const;
  void ForgetKey(const std::string& key);
  void ForgetRegion(int roi);
  void UpdateSmoother(const std::string& key, std::vector<SItem>& items, cv::Mat& grey,
                      unsigned char* colour, int format);
  void BuildReport(const std::string& key, std::vector<SItem>& items, int roi, int reason,
                   int format, qelLPRDetectResult& record);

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
