// Reading rendered vehicles through the library, for the model builder, the
// reading tests and the reading benchmark.
//
// Vehicle level: a rendered sequence goes through CZorLpr frame by frame in
// a pixel layout, with the sequence's lane as region of interest, and the
// reports are collected. Stage level: one frame's lane goes through the
// locator and, candidate by candidate, through the segmentation's stages up
// to the recognition pass and the plate rules, so that every character object
// the recognizer read can be seen with its box in frame pixels.
#ifndef TOOLS_ROADCHECK_ROADCHECK_H
#define TOOLS_ROADCHECK_ROADCHECK_H

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "PlateRender.h"
#include "ZorLpr.h"

class CSegmentation;

namespace roadcheck {

// ---- vehicle level ----

struct Report {
  std::string utf8;  // plate text as GetResult gives it
  int direction = 0;
  int speed = 0;
};

struct VehicleRun {
  std::vector<Report> reports;
  int frames = 0;          // frames of the sequence handed to RunLPR
  double seconds = 0.0;    // time spent in RunLPR and GetResult on them
};

// Runs the sequence through lpr (already configured) in the pixel layout
// (1..7), then empty road frames until the vehicle has had time to be
// reported. The tracker's state carries over between calls, as on a camera.
VehicleRun RunVehicle(CZorLpr& lpr, const plate_render::Sequence& seq, int format, int flushFrames = 12);

// The first report that carries the truth's text, or null.
const Report* ReportOf(const VehicleRun& run, const plate_render::PlateTruth& truth);
// True when one of the reports carries the truth's text.
bool ReadRight(const VehicleRun& run, const plate_render::PlateTruth& truth);

// ---- stage level ----

struct ObjectSeen {
  cv::Rect box;                         // frame pixels, the de-skew undone
  int row = 0;                          // row index among the candidate's rows
  int width = 0, height = 0;            // container size
  std::vector<unsigned char> container; // 0/1, ink 1, as the recognizer read it
  std::string text;                     // the reading
};

struct CandidateSeen {
  cv::Rect rect;                    // locator's candidate, frame pixels
  int rows = 0;                     // character rows found
  bool sheared = false, rotated = false;  // the segmentation's de-skew, undone in the boxes
  std::vector<ObjectSeen> objects;  // after the recognition pass, in row order
  bool accepted = false;            // the plate rules accepted the rows
  int finalObjects = -1;            // objects of the accepted rows (province mark included)
  std::string text;                 // plate text in recognizer codes when accepted
};

class StageReader {
 public:
  StageReader();
  ~StageReader();
  // Loads the locator's and the segmentation's settings and models; false
  // (with a line on standard error) when the file or its models do not load.
  bool Load(const std::string& iniPath);
  // Candidates of the lane of a grey frame, each through the stages.
  std::vector<CandidateSeen> Trace(const cv::Mat& grey, const cv::Rect& lane);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// A box of the segmentation's working image (after the de-skew) in the
// pixels of the crop the segmentation was handed, from the de-skew, region
// cut and resampling the segmentation recorded for its last candidate.
cv::Rect WorkingToCrop(const CSegmentation& seg, const cv::Rect& box);

// True when the candidate's objects are the plate's characters in number:
// those of the accepted rows, or for rows the rules refused those of the
// recognition pass (the province word, searched for later, left out on both
// sides).
bool CountRight(const CandidateSeen& c, const plate_render::PlateTruth& truth);

// The stage that lost a frame's plate, for messages: "locator" (no candidate
// covers the plate), "province" (a covering candidate was accepted with the
// plate's text but for its province word, which the mark search did not
// find), "finder" (a covering candidate's object count differs from the
// plate's characters), "rules" (the count is right but the rules rejected the
// rows), "reader" (the count is right, the text read wrong) or "" when read
// right.
std::string LostAt(const std::vector<CandidateSeen>& seen, const plate_render::PlateTruth& truth);

// Area of the intersection over the plate's area.
double CoverOfPlate(const cv::Rect& candidate, const cv::Rect& plate);

}  // namespace roadcheck

#endif
