// model_trace: one rendered vehicle through the locator and the
// segmentation, frame by frame: each candidate with its cover of the plate,
// its rows, every object the recognizer read (row, reading, box) and the
// plate text when the rules accepted it, and the stage that lost the frame.
//
//   model_trace INI SEED LAYOUT [FRAMES]
// Exit status: 0 done, 1 the configuration or the renderer failed, 2 bad
// arguments (with a line saying which).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

#include "RoadCheck.h"

namespace {

// A whole number lo..hi written in decimal digits only.
bool ParseWhole(const char* text, unsigned long long lo, unsigned long long hi, unsigned long long& value) {
  if (text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  value = v;
  return true;
}

int Refuse(const std::string& line) {
  std::fprintf(stderr, "model_trace: %s\nusage: model_trace INI SEED LAYOUT(0..3) [FRAMES]\n", line.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) return Refuse(argc < 4 ? "too few arguments" : "too many arguments");
  unsigned long long seed = 0, layout = 0, frames = static_cast<unsigned long long>(plate_render::SceneOptions().frames);
  if (!ParseWhole(argv[2], 0, 4294967295ULL, seed)) return Refuse(std::string("bad seed (0..4294967295): ") + argv[2]);
  if (!ParseWhole(argv[3], 0, 3, layout)) return Refuse(std::string("bad layout (0..3): ") + argv[3]);
  if (argc == 5 && !ParseWhole(argv[4], 1, 1000, frames))
    return Refuse(std::string("bad frame count (1..1000): ") + argv[4]);
  roadcheck::StageReader reader;
  if (!reader.Load(argv[1])) return 1;
  plate_render::SceneOptions so;
  so.frames = static_cast<int>(frames);
  plate_render::Sequence seq;
  try {
    seq = plate_render::RenderSequence(static_cast<uint32_t>(seed), static_cast<plate_render::Layout>(layout), so);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "model_trace: %s\n", e.what());
    return 1;
  }
  for (size_t k = 0; k < seq.frames.size(); ++k) {
    const plate_render::Frame& f = seq.frames[k];
    cv::Mat grey;
    cv::cvtColor(f.bgr, grey, cv::COLOR_BGR2GRAY);
    const std::vector<roadcheck::CandidateSeen> seen = reader.Trace(grey, seq.lane);
    const std::string lost = roadcheck::LostAt(seen, f.truth);
    std::printf("frame %zu: %s plate %d,%d,%dx%d, characters %d px: %s\n", k, f.truth.codes.c_str(), f.truth.plate.x,
                f.truth.plate.y, f.truth.plate.width, f.truth.plate.height, f.truth.charHeight,
                lost.empty() ? "read" : ("lost at " + lost).c_str());
    for (const roadcheck::CandidateSeen& c : seen) {
      std::printf("  candidate %d,%d,%dx%d cover %.2f%s%s, %d rows, %s:", c.rect.x, c.rect.y, c.rect.width,
                  c.rect.height, roadcheck::CoverOfPlate(c.rect, f.truth.plate), c.rotated ? ", rotated" : "",
                  c.sheared ? ", sheared" : "", c.rows, c.accepted ? ("accepted " + c.text).c_str() : "refused");
      for (const roadcheck::ObjectSeen& o : c.objects)
        std::printf(" [%d %s %d,%d,%dx%d]", o.row, o.text.c_str(), o.box.x, o.box.y, o.box.width, o.box.height);
      std::printf("\n");
    }
  }
  return 0;
}
