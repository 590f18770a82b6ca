// plate_render: writes rendered plate sequences as PNG frames with one truth
// file per sequence.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "PlateRender.h"

namespace {

// Status for an output that cannot be created or written, and for any renderer failure other than
// std::invalid_argument, such as a missing font.
const int kExitFailure = 1;
const int kExitUsage = 2;

void PrintUsage(FILE* out) {
  std::fprintf(out,
      "usage: plate_render --seed N --layout L --frames F --size WxH --out DIR [--count K]\n"
      "                    [--jpeg Q]\n"
      "Renders K sequences (seeds N, N+1, ...) of one vehicle with a Korean plate moving\n"
      "through a road scene, and writes DIR/s<seed>_f<k>.png and DIR/s<seed>.tsv.\n"
      "\n"
      "options:\n"
      "  --seed N        first seed, 0..4294967295\n"
      "  --layout L      0 one row of 7 (12가3456), 1 one row of 8 (123가4567),\n"
      "                  2 two rows 12가 over 3456, 3 two rows 서울12 over 가3456\n"
      "  --frames F      frames per sequence, 1..1000\n"
      "  --size WxH      frame size, e.g. 1280x720 (64..8192 each; H at least 15\n"
      "                  character heights of 20 px, so 315 or more)\n"
      "  --out DIR       output directory (created when missing)\n"
      "  --count K       number of sequences (default 1)\n"
      "  --jpeg Q        write the frames as JPEG of quality Q (1..100), .jpg\n"
      "  --help          show this text\n"
      "\n"
      "truth file: one line per frame, tab-separated:\n"
      "  file codes utf8 layout colours direction in_view char_height plate lane char...\n"
      "  layout 0..3; colours 0 white, 1 dark on light, 2 light on dark; direction up|down;\n"
      "  in_view 1 when the whole plate is inside the frame; char_height of the lower row;\n"
      "  plate and lane as x,y,w,h; one column per character, upper row first:\n"
      "  code,row,box x,y,w,h,ink x,y,w,h (row 0 upper or only, 1 lower).\n"
      "  Lines starting with # are comments.\n"
      "Exit status: 0 done, 1 a file could not be written, 2 bad options.\n");
}

// Prints line (already prefixed) and the hint, and exits with the usage status.
[[noreturn]] void Refuse(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fprintf(stderr, "Try 'plate_render --help'.\n");
  std::exit(kExitUsage);
}

// Adds the program prefix to the option errors found here, and every one of them ends the run with
// status 2 before anything is written.
[[noreturn]] void Fail(const std::string& message) { Refuse("plate_render: " + message); }

// A leading digit is required because strtoull would also accept leading spaces, a plus sign or a
// minus sign, and a minus wraps to a huge value. The whole text must be consumed, and errno
// catches overflow: "12x" fails at end, and "4294967296" with max 4294967295 fails the bound. On
// failure value is left unchanged.
bool ParseULong(const std::string& text, unsigned long long max, unsigned long long& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v > max) return false;
  value = v;
  return true;
}

// Gives the truth file's x,y,w,h form: a 30x40 rectangle at 10,20 becomes 10,20,30,40.
std::string RectText(const cv::Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height);
}

}  // namespace

int main(int argc, char** argv) {
  // These are unsigned long long so that seed + count - 1 cannot overflow, since it is at most
  // 4294967295 + 99999. count defaults to 1, and jpeg 0 means PNG files.
  unsigned long long seed = 0, layout = 0, frames = 0, count = 1, jpeg = 0;
  bool haveSeed = false, haveLayout = false, haveFrames = false;
  cv::Size size;
  std::string out;
  // Every option but --help takes the next argument as its value, whatever it looks like. A
  // repeated option keeps its last value, and --help answers only if no earlier option has failed.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      PrintUsage(stdout);
      return 0;
    }
    if (i + 1 >= argc) Fail("missing value for " + arg);
    const std::string value = argv[++i];
    if (arg == "--seed") {
      if (!ParseULong(value, 4294967295ULL, seed)) Fail("bad seed: " + value);
      haveSeed = true;
    } else if (arg == "--layout") {
      if (!ParseULong(value, 3, layout)) Fail("bad layout (0..3): " + value);
      haveLayout = true;
    } else if (arg == "--frames") {
      // ParseULong accepts 0, so each lower bound is checked separately.
      if (!ParseULong(value, 1000, frames) || frames < 1) Fail("bad frame count (1..1000): " + value);
      haveFrames = true;
    } else if (arg == "--jpeg") {
      if (!ParseULong(value, 100, jpeg) || jpeg < 1) Fail("bad JPEG quality (1..100): " + value);
    } else if (arg == "--count") {
      if (!ParseULong(value, 100000, count) || count < 1) Fail("bad count (1..100000): " + value);
    } else if (arg == "--size") {
      // Splits at the first x, so "1280x720" gives 1280 and 720 while "1280x720x" fails on the
      // height. A width or height of 0 passes here and is refused by the required-options check;
      // the help text's other lower limits are left to RenderSequence.
      const size_t x = value.find('x');
      unsigned long long w = 0, h = 0;
      if (x == std::string::npos || !ParseULong(value.substr(0, x), 8192, w) ||
          !ParseULong(value.substr(x + 1), 8192, h))
        Fail("bad size (WxH): " + value);
      size = cv::Size(static_cast<int>(w), static_cast<int>(h));
    } else if (arg == "--out") {
      if (value.empty()) Fail("empty output directory");
      out = value;
    } else {
      Fail("unknown option " + arg);
    }
  }
  // A --size that was never given leaves the default 0x0, so area 0 also catches a missing --size.
  if (!haveSeed || !haveLayout || !haveFrames || size.area() == 0 || out.empty())
    Fail("--seed, --layout, --frames, --size and --out are required");
  // Seeds are 32-bit: seed 4294967290 with count 10 would reach 4294967299 and wrap to 0..3 at the
  // cast, so it is refused here.
  if (seed + count - 1 > 4294967295ULL) Fail("seed + count - 1 passes 4294967295");

  struct stat st;
  // Only the last path component is created, so mkdir fails when a parent is missing; an existing
  // path must be a directory.
  if (stat(out.c_str(), &st) != 0) {
    if (mkdir(out.c_str(), 0755) != 0) {
      std::fprintf(stderr, "plate_render: cannot create %s: %s\n", out.c_str(), std::strerror(errno));
      return kExitFailure;
    }
  } else if (!S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "plate_render: %s is not a directory\n", out.c_str());
    return kExitFailure;
  }

  // Only the frame size and count are set. Plate text, font, colours and direction stay random per
  // seed, and the scene's own JPEG degradation keeps its default whatever --jpeg says, since
  // --jpeg only picks the file format.
  plate_render::SceneOptions options;
  options.frame = size;
  options.frames = static_cast<int>(frames);
  for (unsigned long long n = 0; n < count; ++n) {
    const uint32_t s = static_cast<uint32_t>(seed + n);
    plate_render::Sequence sequence;
    // Any failure ends the run, and the files of earlier sequences stay written.
    try {
      sequence = plate_render::RenderSequence(s, static_cast<plate_render::Layout>(layout), options);
    } catch (const std::invalid_argument& e) {
      Refuse(e.what());  // the renderer's messages carry the prefix
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return kExitFailure;
    }
    // Names come from the seed: seed 7 writes s7.tsv, s7_f0.png, s7_f1.png and so on, overwriting
    // the files of an earlier run.
    const std::string base = "s" + std::to_string(s);
    const std::string truthPath = out + "/" + base + ".tsv";
    // The open is not checked here; a failed open turns the writes into no-ops and shows in the
    // stream state after the flush.
    std::ofstream truth(truthPath);
    truth << "# file\tcodes\tutf8\tlayout\tcolours\tdirection\tin_view\tchar_height\tplate\tlane\t"
             "code,row,box,ink...\n";
    for (size_t k = 0; k < sequence.frames.size(); ++k) {
      const plate_render::Frame& f = sequence.frames[k];
      const std::string file = base + "_f" + std::to_string(k) + (jpeg ? ".jpg" : ".png");
      const std::vector<int> params = {cv::IMWRITE_JPEG_QUALITY, static_cast<int>(jpeg)};
      if (!cv::imwrite(out + "/" + file, f.bgr, jpeg ? params : std::vector<int>())) {
        std::fprintf(stderr, "plate_render: cannot write %s/%s\n", out.c_str(), file.c_str());
        return kExitFailure;
      }
      // layout and colours are written as enum ordinals, which match the help text's numbering by
      // declaration order. Direction and lane belong to the sequence and are repeated on every
      // line.
      truth << file << '\t' << f.truth.codes << '\t' << f.truth.utf8 << '\t' << static_cast<int>(f.truth.layout)
            << '\t' << static_cast<int>(f.truth.colours) << '\t' << (sequence.movingUp ? "up" : "down") << '\t'
            << (f.inView ? 1 : 0) << '\t' << f.truth.charHeight << '\t' << RectText(f.truth.plate) << '\t'
            << RectText(sequence.lane);
      // Each character takes one tab column of ten comma-separated fields: code, row, then box and
      // ink as x,y,w,h.
      for (const plate_render::CharTruth& c : f.truth.chars)
        truth << '\t' << c.code << ',' << c.row << ',' << RectText(c.box) << ',' << RectText(c.ink);
      truth << '\n';
    }
    truth.flush();
    // Checked once per sequence, after all its images; a failed image write has already returned
    // before this point.
    if (!truth) {
      std::fprintf(stderr, "plate_render: cannot write %s\n", truthPath.c_str());
      return kExitFailure;
    }
  }
  return 0;
}
