// Scripted stand-ins of the locator, the segmentation and the tracker,
// linked in place of the real stages. A test fills the script with what the
// stages answer and reads back what reached them.
#ifndef TESTS_ENGINE_STAGESCRIPT_H
#define TESTS_ENGINE_STAGESCRIPT_H

#include <deque>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "MyTypes.h"
#include "qelLPRDetectResult.h"

namespace stagescript {

// Answer of one TextSegmentation call.
struct SegmentReply {
  int result;        // 0: no reading
  std::string text;  // recognizer codes
  CRect plate;       // in pixels of the image handed to the segmentation
  int segValue;
};

struct LocateCall {
  int width;
  int height;
  std::vector<unsigned char> image;  // copy of the image handed over
  bool hasWork;                      // a scratch buffer was given
};

struct SegmentCall {
  int candidate;  // index of the candidate in the locator's answer
  int width;
  int height;
  int invertHint;                    // the segmentation's m_nInvertHint at the call
  CRect box;                         // the candidate's box {left, top, right, bottom}
  std::vector<unsigned char> image;  // copy of the image handed over
};

struct TrackCall {
  std::string entry;              // "Do_v1p3", "Do" or "Do_v1p2"
  const void* tracker;            // the tracker called
  int isLastFrame;                // its m_isLastFrame at the call
  std::vector<qelLPRDetectResult> readings;
  int roiIndex;
  cv::Mat grey;                   // the frame's grey image (shared)
  const unsigned char* colour;    // pointer as handed over
  std::vector<unsigned char> colourPlane;  // first width*height colour bytes (format 5 only)
  int pixelFormat;
};

struct DistLineCall {
  float cameraHeight;
  int row1;
  float distance1;
  int row2;
  float distance2;
};

struct Script {
  // Answers.
  int locatorIni = 1;
  int segmentationIni = 1;
  int trackerIni = 1;
  int distLineResult = 1;
  std::deque<int> candidates;                // per DetectText call; 0 when exhausted
  std::deque<SegmentReply> segments;         // per TextSegmentation call; failure when exhausted
  // Appended to m_vecResult per Do_v1p3, GetResult or GetResult_v1p2 call.
  std::deque<std::vector<qelLPRDetectResult> > reports;
  bool throwInDo = false;                    // Do_v1p3 throws a cv::Exception

  // What reached the stages.
  std::vector<std::string> iniReaders;       // "locator", "segmentation", "tracker" in call order
  std::vector<LocateCall> locateCalls;
  std::vector<SegmentCall> segmentCalls;
  std::vector<TrackCall> trackCalls;
  std::vector<std::vector<cv::Rect> > roiLists;  // as handed to the tracker, before it evens them
  std::vector<DistLineCall> distLines;
  // Calls of the older tracker loops in order: "SetTrackingArea x,y,w,h",
  // "Do", "GetResult", "Do_v1p2 <roi>", "GetResult_v1p2 <roi>".
  std::vector<std::string> trackerLog;
  std::vector<const void*> trackersMade;  // every tracker constructed, in order
  int locatorsAlive = 0;
  int segmentationsAlive = 0;
  int trackersAlive = 0;
  void* locator = nullptr;       // the CLocatePlate constructed last
  void* segmentation = nullptr;  // the CSegmentation constructed last
};

Script& Get();
void Reset();

// A report as the tracker would make it.
qelLPRDetectResult Report(const std::string& text, int x, int y, int width, int height);

}  // namespace stagescript

#endif
