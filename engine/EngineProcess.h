// The recognition engine behind CZorLpr: owns the plate locator, the
// segmentation and the tracker, loads their configuration from one INI file
// and runs them region by region on every frame.
#ifndef ENGINE_ENGINEPROCESS_H
#define ENGINE_ENGINEPROCESS_H

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Array.h"
#include "KeptBuffer.h"
#include "MultiObjectTracker2.h"
#include "ObjectDefine.h"
#include "Segmentation.h"
#include "qeLPRLocatePlate.h"
#include "qelLPRDetectResult.h"

class CEngineProcess {
 public:
  CEngineProcess();
  ~CEngineProcess();

  // Loads the INI file once: 1 when this call loaded it, 0 when loading
  // failed (the next call tries again) or the file was already loaded.
  int ReadIniFile(const char* path);
  // The loading chain: reads the file into text and size, then hands the
  // text to the locator, the segmentation and the tracker, in this order.
  int ReadIniFile(const char* path, char*& text, int& size);
  // True once the configuration is loaded: ReadIniFile(path) then reads nothing.
  bool IsIniLoaded() const { return !m_bNeedIni; }
  // True when ReadIniFile(path) can take the path: not null and short enough
  // for the engine's copy of it. Any other path is refused unread.
  static bool IniPathFits(const char* path);

  // Copy of the reports collected since the last SetTrackArea_MultiRoi.
  std::vector<qelLPRDetectResult> GetResult();
  // Empties the reports and gives the regions of the coming frame to the
  // tracker, which makes every value of the caller's rectangles even.
  void SetTrackArea_MultiRoi(std::vector<cv::Rect>& rois);
  // Speed calibration; 0 when the tracker refuses it.
  int SetHeightAndDistance_v1p3(float cameraHeight, int row1, float distance1, int row2,
                                float distance2);
  void SetAddToPosPro(bool add);
  void EndChecking();
  void ResetEngine();
  std::string GetTime_pretty(bool withMillis);

  // One region of one frame: locate, read every candidate, hand the
  // readings to the tracker and collect its reports. 1 when processed,
  // 0 when no INI file is loaded.
  int RunEngine_v1p3_SpdUp(cv::Mat& grey, unsigned char* colour, int pixelFormat, cv::Rect roi,
                           double scale, int roiIndex);

  // Earlier frame steps, for a host that drives the engine directly. Each
  // leaves its reports at the end of m_vecDetectResult.
  //
  // One region of a grey frame, always resampled by scale; plate images cut
  // from plateSource at frame coordinates; the tracker's region roiIndex of
  // the list set by SetTrackArea_MultiRoi. 1; 0 when no INI file is loaded.
  int RunEngine_v1p2(cv::Mat& grey, cv::Mat& plateSource, cv::Rect_<int> roi, double scale,
                     int roiIndex);
  // One region of a grey frame with the single tracking area; format 6
  // takes colour plate images from the NV21 chroma plane (one row of W
  // interleaved V/U bytes per two frame rows). Empties the reports before
  // the tracker runs. 1; 0 when no INI file is loaded.
  int RunEngine_SpdUp(cv::Mat& grey, unsigned char* chroma, int format, cv::Rect_<int> roi,
                      double scale);
  // As RunEngine_v1p2 with the single tracking area, or without tracker:
  // then every reading, unread ones included, becomes a report. 1; 0 when no
  // INI file is loaded.
  int RunEngine_v1p1(cv::Mat& grey, cv::Mat& plateSource, cv::Rect_<int> roi, double scale,
                     bool useTracker);
  // One whole 8-bit image of one or three channels: rectangles in image
  // pixels, plate images cut from the image, no time text. Loads the INI
  // file itself when needed. Always 1.
  int RunEngine(cv::Mat& image, bool useTracker);
  // A grey buffer of width x height bytes, cut to rect (unless its area is
  // 0) and resampled by scale, handed to RunEngine(image, true). Always 1.
  int RunEngine(unsigned char const* pixels, int width, int height, cv::Rect_<int> const& rect,
                double scale);

  // Forced readings. The caller's rectangle becomes the only candidate; the
  // result vector receives one record (the rectangle, or the plate read in
  // it). Loads the INI file itself when needed. Always 1.
  int RunEngine_forcedLocalization(cv::Mat& image, cv::Rect_<int>& rect);
  // Reads stored candidate index on a three-channel image into the caller's
  // record (text and rectangle only). 1 when read, else 0.
  int RunEngine(cv::Mat& image, int index, qelLPRDetectResult& record);
  // Up to 18 passes over one region of a still picture, each with its own
  // resize factor, gamma and polarity, fed as frames to a private tracker
  // until it reports a plate. 1 when it did; 0 when no INI file is loaded
  // or no pass made it report (the result vector then holds at most the
  // first reading of the last pass). The bool has no effect.
  int RunEngine_force(cv::Mat& source, cv::Mat& plateSource, cv::Rect_<int> region, double scale,
                      bool unused);

  // Overwrites four locator settings (sootn_ngca_max in hundredths,
  // vyso_tot, vyso_tod, ngag_tod) and four fields of the segmentation
  // parameter record (MaxWidthForGetChar, NumCharMajarity, MaxGrayforMono,
  // MaxLenghtForCut) from eight values. 0 for a null pointer, else 1.
  int SetParamAlgorithm(int* values);

 private:
  CEngineProcess(const CEngineProcess&) = delete;
  CEngineProcess& operator=(const CEngineProcess&) = delete;

  // Loading of the steps that load the INI file themselves, with the path
  // remembered by ReadIniFile: true when the configuration is loaded.
  bool LoadIniOnDemand();
  // Segment 0 of one candidate's reading.
  struct CandidateReading {
    bool read;         // the segmentation gave a reading
    std::string text;  // its text in recognizer codes
    int segValue;
    CRect plate;       // in pixels of the image read
    CandidateReading() : read(false), segValue(1), plate(0, 0, 0, 0) {}
  };
  // Empties m_arrTextRegion, fills it with the locator's candidates of the
  // width x height grey image and reads each of them, in order (nothing for
  // a null or empty image).
  std::vector<CandidateReading> LocateAndRead(unsigned char* image, int width, int height);
  // Reads candidate index of m_arrTextRegion on the width x height grey
  // image; segments is the array that serves every candidate in turn.
  CandidateReading ReadCandidate(unsigned char* image, int width, int height, int index,
                                 CArray<SegmentText, SegmentText&>& segments);

  CLocatePlate* m_pLocatePlate;
  CSegmentation* m_pSegmentation;
  CMultiObjectTracker2 m_tracker;
  std::vector<qelLPRDetectResult> m_vecDetectResult;
  bool m_bNeedIni;
  char m_szIniPath[263];
  int m_nIniSize;
  char* m_pIniText;
  bool m_bAddToPosPro;
  CArray<TextRawRegion, TextRawRegion&> m_arrTextRegion;
  // Kept from frame to frame: the working image of the live frame step and
  // the locator's scratch buffer (it holds the binary image afterwards).
  CKeptBuffer<unsigned char> m_workImage;
  CKeptBuffer<unsigned char> m_scratch;
};

#endif
