// lpr_host: feeds pictures or a video through CZorLpr the way the camera's
// video application does, and prints what the recognizer reports.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "FrameLayout.h"
#include "ZorLpr.h"

namespace {

// The exit codes match the help text: 2 for a bad option or unreadable input, 1 when the
// configuration does not load.
const int kExitUsage = 2;
const int kExitNoConfiguration = 1;

// An empty rois list means the whole frame at scale 1.0 for each frame; distLine is sent only when
// hasDistLine is set.
struct Options {
  std::string ini = "data/zorlpr.ini";
  int format = framelayout::kI420;
  std::vector<_tagZorLprRoi> rois;
  bool hasDistLine = false;
  _tagZorLprDistLine distLine = {0.0f, 0, 0.0f, 0, 0.0f};
  long repeat = 1;
  long intervalMs = 0;
  std::string jpegDir;
  std::vector<std::string> inputs;
};

void PrintUsage(FILE* out) {
  std::fprintf(out,
      "usage: lpr_host [options] INPUT...\n"
      "Feeds image files or one or more video files frame by frame to the plate\n"
      "recognizer and prints one line per frame and one line per reported plate.\n"
      "\n"
      "options:\n"
      "  --ini PATH               configuration file (default data/zorlpr.ini)\n"
      "  --format N               pixel layout of the frames handed over (default 1):\n"
      "                           1 I420, 2 YV12, 3 NV12, 4 NV21, 5 UYVY, 6 BGR, 7 grey;\n"
      "                           layouts 1-5 drop an odd last column or row\n"
      "  --roi x,y,w,h[,scale]    region of interest, repeatable (default: the whole\n"
      "                           frame at scale 1.0)\n"
      "  --distline h,row1,d1,row2,d2\n"
      "                           speed calibration: camera height, two image rows and\n"
      "                           their ground distances\n"
      "  --repeat N               run the whole input N times (default 1)\n"
      "  --interval-ms N          wait N milliseconds between frames (default 0)\n"
      "  --save-jpeg DIR          write the JPEG of every reported plate into DIR\n"
      "  --help                   show this text\n"
      "\n"
      "frame line:  frame N LAYOUT WxH: RunLPR=R reports=C message=CODE,DETAIL\n"
      "report line:   report I: roi=K time=T plate=TEXT rect=x,y,w,h speed=S direction=D jpeg=BYTES\n"
      "Exit status: 0 when all input was processed, 1 when the configuration did not\n"
      "load (no frame is fed), 2 on a bad option or unreadable input.\n");
}

// Flushing stdout first keeps the frame lines written so far ahead of the error when both streams
// go to the same place; decode and frame errors also exit with the usage code.
[[noreturn]] void Fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "lpr_host: %s\n", message.c_str());
  std::fprintf(stderr, "Try 'lpr_host --help'.\n");
  std::exit(kExitUsage);
}

// Fails on empty text, on any trailing character and on overflow (errno is cleared first because
// strtol only sets it on error); value is left unchanged on failure.
bool ParseLong(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  value = v;
  return true;
}

bool ParseDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0') return false;
  value = v;
  return true;
}

// Always returns at least one part: "" gives one empty part and "1,,2" gives "1", "", "2", so
// empty fields fail later in the number parsers.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

bool ParseInt(const std::string& text, int& value) {
  long v;
  // Narrows a long to the int range, so "3000000000" is rejected instead of wrapping.
  if (!ParseLong(text, v) || v < -2147483647L - 1 || v > 2147483647L) return false;
  value = static_cast<int>(v);
  return true;
}

_tagZorLprRoi ParseRoi(const std::string& text) {
  const std::vector<std::string> parts = SplitCommas(text);
  // With four parts the scale keeps this default of 1.0.
  _tagZorLprRoi roi = {0, 0, 0, 0, 1.0};
  if ((parts.size() != 4 && parts.size() != 5) || !ParseInt(parts[0], roi.x) ||
      !ParseInt(parts[1], roi.y) || !ParseInt(parts[2], roi.width) ||
      !ParseInt(parts[3], roi.height) || (parts.size() == 5 && !ParseDouble(parts[4], roi.scale)))
    Fail("--roi wants x,y,w,h[,scale] with integers and a number, got '" + text + "'");
  return roi;
}

_tagZorLprDistLine ParseDistLine(const std::string& text) {
  const std::vector<std::string> parts = SplitCommas(text);
  double h, d1, d2;
  _tagZorLprDistLine line = {0.0f, 0, 0.0f, 0, 0.0f};
  if (parts.size() != 5 || !ParseDouble(parts[0], h) || !ParseInt(parts[1], line.row1) ||
      !ParseDouble(parts[2], d1) || !ParseInt(parts[3], line.row2) || !ParseDouble(parts[4], d2))
    Fail("--distline wants h,row1,d1,row2,d2, got '" + text + "'");
  // The numbers are parsed as doubles and narrowed to float; the two rows stay integers.
  line.cameraHeight = static_cast<float>(h);
  line.distance1 = static_cast<float>(d1);
  line.distance2 = static_cast<float>(d2);
  return line;
}

Options ParseOptions(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The lambda moves i on to the value it returns, so the loop does not read that value as an
    // option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("option " + arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      std::exit(0);
    } else if (arg == "--ini") {
      opt.ini = value();
    } else if (arg == "--format") {
      const std::string v = value();
      long f;
      if (!ParseLong(v, f) || f < 1 || f > 7) Fail("--format wants 1 to 7, got '" + v + "'");
      opt.format = static_cast<int>(f);
    } else if (arg == "--roi") {
      opt.rois.push_back(ParseRoi(value()));
    } else if (arg == "--distline") {
      opt.distLine = ParseDistLine(value());
      opt.hasDistLine = true;
    } else if (arg == "--repeat") {
      const std::string v = value();
      if (!ParseLong(v, opt.repeat) || opt.repeat < 1)
        Fail("--repeat wants a count of at least 1, got '" + v + "'");
    } else if (arg == "--interval-ms") {
      const std::string v = value();
      if (!ParseLong(v, opt.intervalMs) || opt.intervalMs < 0)
        Fail("--interval-ms wants a non-negative number, got '" + v + "'");
    } else if (arg == "--save-jpeg") {
      opt.jpegDir = value();
    } else if (arg == "--") {
      // After "--" every remaining argument is an input, even if it starts with '-'.
      for (++i; i < argc; ++i) opt.inputs.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      Fail("unknown option '" + arg + "'");
    } else {
      opt.inputs.push_back(arg);
    }
  }
  if (opt.inputs.empty()) Fail("no input file given");
  return opt;
}

// Fails on a missing path, on anything that is not a regular file, and on a file the process may
// not read.
void CheckReadable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) Fail("cannot read '" + path + "': " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) Fail("cannot read '" + path + "': not a regular file");
  if (access(path.c_str(), R_OK) != 0) Fail("cannot read '" + path + "': " + std::strerror(errno));
}

class Host {
 public:
  // Keeps a reference to the options, so opt must outlive the Host; main's local does.
  explicit Host(const Options& opt) : m_opt(opt) {}

  void Start() {
    const int loaded = m_lpr.SetIniFile(m_opt.ini.c_str());
    std::printf("SetIniFile %s: %d\n", m_opt.ini.c_str(), loaded);
    // A result of 0 ends the run with exit status 1 before any frame is fed.
    if (loaded == 0) {
      // Every frame would only be refused: stop before the first.
      std::fflush(stdout);
      std::fprintf(stderr, "lpr_host: configuration '%s' did not load\n", m_opt.ini.c_str());
      std::exit(kExitNoConfiguration);
    }
    if (m_opt.hasDistLine) {
      // The call takes a pointer, so a local copy of the const option is passed.
      _tagZorLprDistLine line = m_opt.distLine;
      std::printf("SetDistLine: %d\n", m_lpr.SetDistLine(&line));
    }
    std::fflush(stdout);
  }

  void Feed(const cv::Mat& picture) {
    // There is no wait before the first frame; m_frameIndex runs on across files and repeats, so
    // the wait also falls between inputs.
    if (m_frameIndex > 0 && m_opt.intervalMs > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(m_opt.intervalMs));

    cv::Mat pic = picture;
    if (framelayout::NeedsEvenSize(m_opt.format))
      pic = picture(cv::Rect(0, 0, picture.cols & ~1, picture.rows & ~1));
    if (pic.empty()) Fail("frame " + std::to_string(m_frameIndex) + " is too small");

    std::string error;
    if (!framelayout::BuildFrame(pic, m_opt.format, m_frame, error))
      Fail("frame " + std::to_string(m_frameIndex) + ": " + error);

    _tagZorLprParam param;
    param.pixelFormat = m_opt.format;
    param.rois = m_opt.rois;
    // The default region is the whole cropped frame, so it always matches the size passed to
    // RunLPR.
    if (param.rois.empty()) param.rois.push_back(_tagZorLprRoi{0, 0, pic.cols, pic.rows, 1.0});

    const int result = m_lpr.RunLPR(m_frame.data(), pic.cols, pic.rows, &param);
    int count = 0;
    // m_out is reused for every frame; only its first count entries are printed.
    m_lpr.GetResult(m_out, count);
    int code = 0, detail = 0;
    m_lpr.GetEngineMessage(code, detail);
    std::fflush(stdout);

    std::printf("frame %d %s %dx%d: RunLPR=%d reports=%d message=%d,%d\n", m_frameIndex,
                framelayout::FormatName(m_opt.format), pic.cols, pic.rows, result, count, code,
                detail);
    for (int i = 0; i < count; ++i) {
      const _tagZorLprOutput& r = m_out[i];
      std::printf("  report %d: roi=%d time=%s plate=%s rect=%d,%d,%d,%d speed=%d direction=%d "
                  "jpeg=%zu\n",
                  i, r.roiIndex, r.timeString.c_str(), r.plateText.c_str(), r.x, r.y, r.width,
                  r.height, r.speed, r.direction, r.jpegImage.size());
      // The file name uses the frame index before it is incremented, so it matches this frame's
      // "frame N" line.
      if (!m_opt.jpegDir.empty()) SaveJpeg(r, i);
    }
    std::fflush(stdout);
    ++m_frameIndex;
  }

  int FrameCount() const { return m_frameIndex; }

 private:
  void SaveJpeg(const _tagZorLprOutput& r, int index) {
    char name[64];
    // Gives e.g. "/frame000012_report0.jpg"; the leading slash joins it to the directory.
    std::snprintf(name, sizeof name, "/frame%06d_report%d.jpg", m_frameIndex, index);
    const std::string path = m_opt.jpegDir + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(r.jpegImage.data()),
               static_cast<std::streamsize>(r.jpegImage.size()));
    // A failed write only warns; the run goes on.
    if (!file) std::fprintf(stderr, "lpr_host: cannot write '%s'\n", path.c_str());
  }

  const Options& m_opt;
  CZorLpr m_lpr;
  std::vector<unsigned char> m_frame;
  std::vector<_tagZorLprOutput> m_out;
  int m_frameIndex = 0;
};

void FeedInput(Host& host, const std::string& path) {
  // A file some OpenCV image decoder accepts is fed as a single frame; anything else is tried as a
  // video.
  if (cv::haveImageReader(path)) {
    // IMREAD_COLOR always yields a 3-channel BGR picture, even from a grey file.
    const cv::Mat picture = cv::imread(path, cv::IMREAD_COLOR);
    if (picture.empty()) Fail("cannot decode image '" + path + "'");
    host.Feed(picture);
    return;
  }
  cv::VideoCapture video(path);
  if (!video.isOpened()) Fail("cannot read '" + path + "' as an image or a video");
  cv::Mat picture;
  int frames = 0;
  while (video.read(picture)) {
    if (picture.empty()) break;
    host.Feed(picture);
    ++frames;
  }
  // A video that opens but yields no frame is an error, as an unreadable image is.
  if (frames == 0) Fail("no frame could be read from '" + path + "'");
}

}  // namespace

int main(int argc, char** argv) {
  const Options opt = ParseOptions(argc, argv);
  // Every input is checked before the configuration loads, so a bad path ends the run with status
  // 2 before any frame.
  for (const std::string& path : opt.inputs) CheckReadable(path);
  if (!opt.jpegDir.empty()) {
    struct stat st;
    // The JPEG directory must already exist; it is not created.
    if (stat(opt.jpegDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      Fail("--save-jpeg: '" + opt.jpegDir + "' is not a directory");
  }

  Host host(opt);
  host.Start();
  // Each repeat feeds the full input list again; frame numbers keep counting up across repeats.
  for (long rep = 0; rep < opt.repeat; ++rep)
    for (const std::string& path : opt.inputs) FeedInput(host, path);
  std::printf("frames processed: %d\n", host.FrameCount());
  return 0;
}
