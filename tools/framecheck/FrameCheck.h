// A fixed set of rendered camera frames and the hashes of what the library
// makes of them, for the frame-rate benchmark and the test that keeps every
// output bit for bit as it was.
//
// A case is a frame size, a choice of regions of interest (the vehicle's
// lane, the whole frame, or four lanes side by side), a content (a vehicle
// with its plate, the empty road, or a vehicle among many small signs of
// text) and a character network. Its frames are rendered per seed with
// tools/render and handed to CZorLpr as camera frames. Two hashes describe
// the results:
//  - the report hash: every record GetResult hands out (text, rectangle,
//    speed, direction, region, JPEG bytes, snapshot bytes; not the time);
//  - the stage hash: the same frames through a locator and a segmentation of
//    their own, stage by stage: the locator's binary image, regions, groups
//    and candidates; per candidate the segmentation's result, images, raw
//    objects and character readings; and the stage reader's objects with
//    their containers and readings.
#ifndef TOOLS_FRAMECHECK_FRAMECHECK_H
#define TOOLS_FRAMECHECK_FRAMECHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace framecheck {

enum class Regions { kLane, kWhole, kFour };
enum class Content { kPlate, kEmpty, kCluttered };
enum class Network { kFullyConnected, kConvolutional };

const char* NameOf(Regions r);   // "lane", "whole", "four"
const char* NameOf(Content c);   // "plate", "empty", "clutter"
const char* NameOf(Network n);   // "fc", "cnn"

struct Case {
  cv::Size size;
  Regions regions;
  Content content;
  Network network;
};
// "1920x1080 lane plate fc"
std::string NameOf(const Case& c);

struct SetOptions {
  int vehicles = 4;         // clips per case; the plate layouts in turn
  int frames = 8;           // frames per clip that count
  int flush = 6;            // frames of the road alone after a clip with a vehicle
  uint32_t seed = 300000;   // clip v is rendered with seed + v
  int format = 1;           // pixel layout handed to RunLPR: 1..4 (4:2:0) or 7 (grey)
};

// One vehicle passing (or the empty road), as camera frames in the layout.
struct Clip {
  std::vector<std::vector<unsigned char> > frames;  // the frames that count
  std::vector<std::vector<unsigned char> > flush;   // the road after the vehicle has gone
  cv::Rect lane;                                    // the vehicle's lane
};

// The clips of a content at a frame size; the same for every region choice
// and network. Throws std::invalid_argument for an unusable option.
std::vector<Clip> RenderClips(cv::Size size, Content content, const SetOptions& options);

// Regions of interest of a clip, each with even coordinates inside the frame.
std::vector<cv::Rect> RegionsOf(Regions regions, const Clip& clip, cv::Size size);

// The configuration text: the file at iniPath as it stands for the fully
// connected network (the configured one), with the convolutional network
// data/models/ocr.cnn as weight file for the other. Empty when the file
// cannot be read.
std::string ConfigText(Network network, const std::string& iniPath = "data/zorlpr.ini");

// 64-bit FNV-1a over the bytes fed in, with helpers for the record fields.
class Hash {
 public:
  void Bytes(const void* data, size_t n);
  void Int(long long v);
  void Float(float v);    // its bit pattern
  void Double(double v);  // its bit pattern
  void Text(const std::string& s);  // length, then the bytes
  uint64_t Value() const { return m_nValue; }

 private:
  uint64_t m_nValue = 14695981039346656037ULL;
};

// "%016llx"
std::string Hex(uint64_t v);

// Called around every RunLPR + GetResult of a frame that counts.
class FrameProbe {
 public:
  virtual ~FrameProbe() = default;
  virtual void Begin() = 0;
  virtual void End() = 0;
};

struct ReportRun {
  uint64_t hash = 0;  // of every record handed out, frame by frame
  int reports = 0;    // records handed out
  int frames = 0;     // frames that counted
};

// The clips through one CZorLpr configured for the case's network, clip
// after clip (the tracker's state carries over, as on a camera). probe may
// be null. False (with a line on standard error) when the configuration
// does not load.
bool RunReports(const Case& c, const std::vector<Clip>& clips, const SetOptions& options, FrameProbe* probe,
                ReportRun& out);

// The same frames stage by stage (see above). False when the configuration
// does not load.
bool RunStages(const Case& c, const std::vector<Clip>& clips, const SetOptions& options, uint64_t& hash);

}  // namespace framecheck

#endif
