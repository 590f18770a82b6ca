// model_trace: one rendered vehicle through the locator and the
// segmentation, frame by frame: each candidate with its cover of the plate,
// its rows, every object the recognizer read (row, reading, box) and the
// plate text when the rules accepted it, and the stage that lost the frame.
//
//   model_trace INI SEED LAYOUT [FRAMES]
#include <cstdio>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "RoadCheck.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: model_trace INI SEED LAYOUT(0..3) [FRAMES]\n");
    return 2;
  }
  roadcheck::StageReader reader;
  if (!reader.Load(argv[1])) return 1;
  const int layout = std::atoi(argv[3]);
  if (layout < 0 || layout > 3) return 2;
  plate_render::SceneOptions so;
  if (argc == 5) so.frames = std::atoi(argv[4]);
  const plate_render::Sequence seq = plate_render::RenderSequence(
      static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)), static_cast<plate_render::Layout>(layout), so);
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
      std::printf("  candidate %d,%d,%dx%d cover %.2f, %d rows, %s:", c.rect.x, c.rect.y, c.rect.width,
                  c.rect.height, roadcheck::CoverOfPlate(c.rect, f.truth.plate), c.rows,
                  c.accepted ? ("accepted " + c.text).c_str() : "refused");
      for (const roadcheck::ObjectSeen& o : c.objects)
        std::printf(" [%d %s %d,%d,%dx%d]", o.row, o.text.c_str(), o.box.x, o.box.y, o.box.width, o.box.height);
      std::printf("\n");
    }
  }
  return 0;
}
