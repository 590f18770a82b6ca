// model_harvest: collects training patterns for the character classifiers.
//
// Rendered road scenes go through the library's own locator and segmentation
// up to the recognition pass, so every pattern is exactly what the recognizer
// receives at run time (the plate's normalisation, binarisation, trimming and
// 16 x 16 mapping included). Each character object is labelled by its overlap
// with the true character boxes: the true code for a whole character, "!" for
// pieces, pairs, borders and blobs; objects that fit none of these are left
// out. Rendered glyphs alone can be added as well.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "MappingChar.h"
#include "PlateRender.h"
#include "RoadCheck.h"

namespace {

// One record of a sample file: label, source (0 scene, 1 glyph), layout,
// group (the scene's seed, so held-back samples never share a scene with
// training ones) and the 256-byte pattern (ink 0, background 255).
#pragma pack(push, 1)
struct Record {
  char label[8];
  uint8_t source;
  uint8_t layout;
  uint16_t pad;
  uint32_t group;
  uint8_t pattern[256];
};
#pragma pack(pop)
static_assert(sizeof(Record) == 272, "sample record layout");

class SampleFile {
 public:
  explicit SampleFile(const std::string& path) : m_path(path), m_file(std::fopen(path.c_str(), "wb")) {
    if (m_file) WriteHeader();
  }
  ~SampleFile() {
    if (m_file) {
      std::fseek(m_file, 0, SEEK_SET);
      WriteHeader();
      std::fclose(m_file);
    }
  }
  bool ok() const { return m_file != nullptr; }
  void Add(const std::string& label, int source, int layout, uint32_t group, const unsigned char* pattern) {
    Record r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.label, label.c_str(), sizeof r.label - 1);
    r.source = static_cast<uint8_t>(source);
    r.layout = static_cast<uint8_t>(layout);
    r.group = group;
    std::memcpy(r.pattern, pattern, 256);
    if (std::fwrite(&r, sizeof r, 1, m_file) == 1) ++m_count;
  }
  uint32_t count() const { return m_count; }

 private:
  void WriteHeader() {
    const uint32_t head[2] = {1, m_count};
    std::fwrite("ZSMP", 1, 4, m_file);
    std::fwrite(head, sizeof head, 1, m_file);
  }
  std::string m_path;
  FILE* m_file;
  uint32_t m_count = 0;
};

// The pattern a network makes of a 0/1 character image (ink 1) of w x h.
void PatternOf(unsigned char* image, int w, int h, unsigned char* pattern) {
  if (w == 16 && h == 16) {
    for (int i = 0; i < 256; ++i) pattern[i] = static_cast<unsigned char>(image[i] - 1);
  } else {
    MappingCharTo16x16(image, w, h, pattern);
  }
}

double Area(const cv::Rect& r) { return static_cast<double>(r.width) * r.height; }

// Label of an object box (frame pixels) against the true characters; empty
// when the object is left out.
std::string LabelOf(const cv::Rect& box, const plate_render::PlateTruth& truth) {
  if (box.width <= 0 || box.height <= 0) return std::string();
  int best = -1, touched = 0;
  double bestInter = 0.0;
  for (size_t k = 0; k < truth.chars.size(); ++k) {
    const cv::Rect& ink = truth.chars[k].ink;
    const double inter = Area(box & ink);
    if (inter > 0.3 * Area(ink)) ++touched;
    if (inter > bestInter) {
      bestInter = inter;
      best = static_cast<int>(k);
    }
  }
  if (best < 0) {
    // No character under it: a border, a bolt, a blob of the scene.
    return "!";
  }
  const plate_render::CharTruth& c = truth.chars[static_cast<size_t>(best)];
  const double coverChar = bestInter / Area(c.ink);
  const double coverObj = bestInter / Area(box);
  if (touched >= 2) return "!";  // a pair or more
  const bool word = plate_render::IsProvinceCode(c.code);
  if (coverChar >= 0.75 && coverObj >= 0.6) return c.code;
  if (coverChar < 0.5 && coverObj >= 0.8) return word ? std::string() : "!";  // a piece
  return std::string();
}

struct Options {
  std::string ini = "data/zorlpr.ini";
  std::string out;
  int seedFirst = 1, seedLast = 100;
  int glyphs = 0;
  bool scenes = true;
  int frames = 6;
  // The lane holds 15 character heights, so the renderer draws the nearest
  // characters at most a fifteenth of the frame height: 900 rows let them
  // reach the 60 px of its range.
  cv::Size frame = cv::Size(1600, 900);
};

struct Stats {
  long scenes = 0, frames = 0, candidates = 0, onPlate = 0, objects = 0, kept = 0, rejects = 0, read = 0;
};

void HarvestScenes(const Options& o, SampleFile& out, Stats& st) {
  roadcheck::StageReader reader;
  if (!reader.Load(o.ini)) std::exit(1);
  plate_render::SceneOptions so;
  so.frame = o.frame;
  so.frames = o.frames;
  for (int seed = o.seedFirst; seed <= o.seedLast; ++seed) {
    const int layout = seed % 4;
    const plate_render::Sequence seq =
        plate_render::RenderSequence(static_cast<uint32_t>(seed), static_cast<plate_render::Layout>(layout), so);
    ++st.scenes;
    for (const plate_render::Frame& f : seq.frames) {
      ++st.frames;
      cv::Mat grey;
      cv::cvtColor(f.bgr, grey, cv::COLOR_BGR2GRAY);
      for (roadcheck::CandidateSeen& c : reader.Trace(grey, seq.lane)) {
        ++st.candidates;
        const bool onPlate = roadcheck::CoverOfPlate(c.rect, f.truth.plate) > 0.3;
        st.onPlate += onPlate ? 1 : 0;
        if (onPlate && c.accepted && c.text == f.truth.codes) ++st.read;
        for (roadcheck::ObjectSeen& obj : c.objects) {
          if (obj.container.empty()) continue;
          ++st.objects;
          const std::string label = onPlate ? LabelOf(obj.box, f.truth) : std::string("!");
          if (label.empty()) continue;
          unsigned char pattern[256];
          PatternOf(obj.container.data(), obj.width, obj.height, pattern);
          out.Add(label, 0, layout, static_cast<uint32_t>(seed), pattern);
          ++st.kept;
          if (label == "!") ++st.rejects;
        }
      }
    }
    if (seed % 50 == 0) std::fprintf(stderr, "model_harvest: scene %d, %u samples\n", seed, out.count());
  }
}

// Rendered glyphs alone: binarised, trimmed to their ink and mapped.
void HarvestGlyphs(const Options& o, const std::vector<std::string>& codes, SampleFile& out) {
  const int fonts = static_cast<int>(plate_render::Fonts().size());
  uint32_t seed = static_cast<uint32_t>(o.seedFirst) * 7919u;
  for (int n = 0; n < o.glyphs; ++n) {
    for (const std::string& code : codes) {
      ++seed;
      const bool word = plate_render::IsProvinceCode(code);  // two syllables wide
      const int h = 18 + static_cast<int>(seed % 40);
      const int w = word ? h : h / 2 + static_cast<int>((seed / 7) % 5);
      cv::Mat g = plate_render::RenderGlyph(code, static_cast<int>(seed % fonts), cv::Size(w, h), seed);
      cv::Mat bin;
      cv::threshold(g, bin, 0, 1, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
      cv::Mat pts;
      cv::findNonZero(bin, pts);
      if (pts.empty()) continue;
      cv::Mat ink = bin(cv::boundingRect(pts)).clone();
      unsigned char pattern[256];
      PatternOf(ink.data, ink.cols, ink.rows, pattern);
      out.Add(code, 1, 255, 0x80000000u + static_cast<uint32_t>(n), pattern);
    }
  }
}

bool ParseRange(const char* text, int& a, int& b) {
  return std::sscanf(text, "%d-%d", &a, &b) == 2 && a >= 0 && b >= a;
}

int Usage() {
  std::fprintf(stderr,
               "usage: model_harvest --out FILE [--ini INI] [--seeds A-B] [--frames N]\n"
               "                     [--size WxH] [--glyphs N] [--no-scenes]\n"
               "Renders one vehicle sequence per seed (layout = seed mod 4), runs the\n"
               "locator and the segmentation with the models the INI names, and writes\n"
               "every labelled character pattern; --glyphs adds N rounds of rendered\n"
               "glyphs of every class. Frames are 1600x900 unless --size says otherwise\n"
               "(the nearest characters are at most a fifteenth of the frame height).\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (more && a == "--out") o.out = argv[++i];
    else if (more && a == "--ini") o.ini = argv[++i];
    else if (more && a == "--seeds") {
      if (!ParseRange(argv[++i], o.seedFirst, o.seedLast)) return Usage();
    } else if (more && a == "--frames") o.frames = std::atoi(argv[++i]);
    else if (more && a == "--glyphs") o.glyphs = std::atoi(argv[++i]);
    else if (a == "--no-scenes") o.scenes = false;
    else if (more && a == "--size") {
      if (std::sscanf(argv[++i], "%dx%d", &o.frame.width, &o.frame.height) != 2) return Usage();
    } else return Usage();
  }
  if (o.out.empty() || o.frames < 1) return Usage();
  if (plate_render::Fonts().empty()) {
    std::fprintf(stderr, "model_harvest: no font found (fonts-nanum, fonts-noto-cjk)\n");
    return 1;
  }
  SampleFile out(o.out);
  if (!out.ok()) {
    std::fprintf(stderr, "model_harvest: cannot write %s\n", o.out.c_str());
    return 1;
  }
  Stats st;
  if (o.scenes) HarvestScenes(o, out, st);
  if (o.glyphs > 0) {
    std::vector<std::string> codes;
    for (int d = 0; d < 10; ++d) codes.push_back(std::string(1, static_cast<char>('0' + d)));
    for (const std::vector<std::string>* group : {&plate_render::UsageCodes(), &plate_render::ProvinceCodes()})
      codes.insert(codes.end(), group->begin(), group->end());
    HarvestGlyphs(o, codes, out);
  }
  std::printf("scenes %ld, frames %ld, candidates %ld (%ld on the plate), objects %ld, kept %ld (%ld \"!\"), "
              "plates read right %ld; %u samples in %s\n",
              st.scenes, st.frames, st.candidates, st.onPlate, st.objects, st.kept, st.rejects, st.read,
              out.count(), o.out.c_str());
  return 0;
}
