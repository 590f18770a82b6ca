// Runs plate_render as a process and checks what it writes against the library.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "PlateRender.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream s(text);
  std::string part;
  while (std::getline(s, part, sep)) parts.push_back(part);
  return parts;
}

std::string Rect(const cv::Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height);
}

class PlateRenderTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fails the test with the binary's path as the message when that path cannot be executed.
    ASSERT_EQ(access(PLATE_RENDER_PATH, X_OK), 0) << PLATE_RENDER_PATH;
    // The pid suffix keeps concurrently running test processes apart; the directory is not created
    // here, only passed to the tool as --out, and the last test creates it with mkdir when it is
    // still absent.
    dir_ = ::testing::TempDir() + "plate_render_" + std::to_string(getpid());
  }
  // Only files registered in written_ are unlinked, and rmdir succeeds only on an empty directory,
  // so every file a test expects the tool to write has to be pushed onto written_.
  void TearDown() override {
    for (const std::string& f : written_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }

  // Exit status of plate_render with args; stdout and stderr into out_ and err_.
  int Run(const std::vector<std::string>& args) {
    // The capture files sit beside the output directory rather than inside it, so they never mix
    // with the frames and TSV files the tool writes there.
    const std::string outPath = dir_ + ".out", errPath = dir_ + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 of the child are opened on the capture files with O_TRUNC, so nothing
    // from an earlier Run is left in them.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv[0] is the binary path and the list ends with a null pointer; the const_casts are needed
    // because posix_spawn takes char* const[], and the strings of args outlive the call.
    std::vector<char*> argv{const_cast<char*>(PLATE_RENDER_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // environ hands the test's own environment to the child.
    const int spawned = posix_spawn(&pid, PLATE_RENDER_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn returns -1, which matches no status the tests expect, and leaves out_ and
    // err_ as the previous Run set them.
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    out_ = ReadFile(outPath);
    err_ = ReadFile(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    // A child ended by a signal also reports -1, so only a normal exit code can equal an expected
    // status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_, out_, err_;
  std::vector<std::string> written_;
};

// Runs the tool with --count 2 from seed 5, so seeds 5 and 6, then renders each seed in-process
// with the same layout and options and compares every TSV row and frame file with the library's
// result.
TEST_F(PlateRenderTool, WritesTheFramesAndTruthOfTheLibrary) {
  ASSERT_EQ(Run({"--seed", "5", "--layout", "3", "--frames", "3", "--size", "640x480", "--out", dir_, "--count", "2"}),
            0)
      << err_;
  plate_render::SceneOptions options;
  options.frame = cv::Size(640, 480);
  options.frames = 3;
  for (uint32_t seed : {5u, 6u}) {
    SCOPED_TRACE(seed);
    const plate_render::Sequence s = plate_render::RenderSequence(seed, plate_render::Layout::kTwoRowProvince, options);
    const std::string stem = dir_ + "/s" + std::to_string(seed);
    written_.push_back(stem + ".tsv");
    // Split drops nothing but a trailing newline, so the file must hold a header line starting
    // with '#' and exactly one row per frame: four lines for three frames.
    const std::vector<std::string> lines = Split(ReadFile(stem + ".tsv"), '\n');
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0][0], '#');
    for (size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const plate_render::Frame& f = s.frames[k];
      const std::string file = "s" + std::to_string(seed) + "_f" + std::to_string(k) + ".png";
      written_.push_back(dir_ + "/" + file);
      const std::vector<std::string> col = Split(lines[k + 1], '\t');
      // Ten fixed columns come first, then one column per character holding "code,row,box,ink",
      // with both rectangles formatted by Rect as "x,y,width,height".
      ASSERT_EQ(col.size(), 10u + f.truth.chars.size());
      EXPECT_EQ(col[0], file);
      EXPECT_EQ(col[1], f.truth.codes);
      EXPECT_EQ(col[2], f.truth.utf8);
      // The layout column repeats the number passed with --layout.
      EXPECT_EQ(col[3], "3");
      EXPECT_EQ(col[4], std::to_string(static_cast<int>(f.truth.colours)));
      EXPECT_EQ(col[5], s.movingUp ? "up" : "down");
      EXPECT_EQ(col[6], f.inView ? "1" : "0");
      EXPECT_EQ(col[7], std::to_string(f.truth.charHeight));
      EXPECT_EQ(col[8], Rect(f.truth.plate));
      EXPECT_EQ(col[9], Rect(s.lane));
      for (size_t i = 0; i < f.truth.chars.size(); ++i) {
        const plate_render::CharTruth& c = f.truth.chars[i];
        EXPECT_EQ(col[10 + i], c.code + "," + std::to_string(c.row) + "," + Rect(c.box) + "," + Rect(c.ink));
      }
      const cv::Mat png = cv::imread(dir_ + "/" + file, cv::IMREAD_COLOR);
      ASSERT_EQ(png.size(), f.bgr.size());
      // PNG is lossless, so the largest per-channel difference between the file and the library
      // frame must be zero.
      EXPECT_EQ(cv::norm(png, f.bgr, cv::NORM_INF), 0.0);
    }
  }
}

// --jpeg 90 switches the frame files to .jpg; the qualities 0, 101 and a non-number are each
// refused with status 2.
TEST_F(PlateRenderTool, WritesJpegFramesOnRequest) {
  ASSERT_EQ(Run({"--seed", "9", "--layout", "0", "--frames", "2", "--size", "640x480", "--out", dir_, "--jpeg", "90"}),
            0)
      << err_;
  plate_render::SceneOptions options;
  options.frame = cv::Size(640, 480);
  options.frames = 2;
  const plate_render::Sequence s = plate_render::RenderSequence(9, plate_render::Layout::kOneRow7, options);
  written_.push_back(dir_ + "/s9.tsv");
  const std::vector<std::string> lines = Split(ReadFile(dir_ + "/s9.tsv"), '\n');
  ASSERT_EQ(lines.size(), 3u);
  for (size_t k = 0; k < 2; ++k) {
    const std::string file = "s9_f" + std::to_string(k) + ".jpg";
    written_.push_back(dir_ + "/" + file);
    EXPECT_EQ(Split(lines[k + 1], '\t')[0], file);
    const cv::Mat jpg = cv::imread(dir_ + "/" + file, cv::IMREAD_COLOR);
    ASSERT_EQ(jpg.size(), s.frames[k].bgr.size());
    // Lossy, but the same picture: a small mean difference.
    EXPECT_LT(cv::norm(jpg, s.frames[k].bgr, cv::NORM_L1) / jpg.total() / 3, 4.0);
  }
  for (const char* q : {"0", "101", "x"}) {
    EXPECT_EQ(Run({"--seed", "9", "--layout", "0", "--frames", "1", "--size", "640x480", "--out", dir_, "--jpeg", q}),
              2)
        << q;
  }
}

// Each bad case is appended after an otherwise valid base; the tests expect status 2 and a message
// starting with "plate_render: " on stderr for each one.
TEST_F(PlateRenderTool, BadOptionsAreRefused) {
  ASSERT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out_.find("usage: plate_render"), std::string::npos);

  const std::vector<std::string> base = {"--seed", "1", "--layout", "0", "--frames", "2", "--size", "640x480"};
  const std::vector<std::vector<std::string> > bad = {
      {"--layout", "4"},          {"--frames", "0"},          {"--size", "640"},
      {"--size", "640x"},         {"--seed", "-1"},           {"--count", "0"},
      {"--seed", "4294967295", "--count", "2"},               {"--bogus", "1"},
      {"--size", "640x200"},  // too low for a lane of 15 character heights
  };
  for (const auto& change : bad) {
    std::vector<std::string> args = base;
    args.insert(args.end(), change.begin(), change.end());
    args.insert(args.end(), {"--out", dir_});
    // Every bad case has at least two items, so change[1] exists.
    EXPECT_EQ(Run(args), 2) << change[0] << " " << change[1];
    EXPECT_NE(err_.find("plate_render: "), std::string::npos) << err_;
  }
  EXPECT_EQ(Run(base), 2);  // no --out
  // Seed 4294967295, the largest uint32, renders on its own, while the same seed with --count 2
  // was refused above.
  std::vector<std::string> last = base;  // the last seed is still one
  last.insert(last.end(), {"--seed", "4294967295", "--out", dir_});
  EXPECT_EQ(Run(last), 0) << err_;
  // Two frames from the base options give the _f0 and _f1 PNG files next to the TSV.
  for (const char* f : {"/s4294967295.tsv", "/s4294967295_f0.png", "/s4294967295_f1.png"}) {
    written_.push_back(dir_ + f);
    EXPECT_EQ(access((dir_ + f).c_str(), R_OK), 0) << f;
  }
  // A flag given without its value is refused as well.
  EXPECT_EQ(Run({"--seed"}), 2);

  // An output path that is a file.
  mkdir(dir_.c_str(), 0755);  // the frame-size case above has made it already
  struct stat st;
  // The directory must exist now, before a plain file is put inside it to serve as a bad --out.
  ASSERT_EQ(stat(dir_.c_str(), &st), 0);
  const std::string file = dir_ + "/file";
  written_.push_back(file);
  std::ofstream(file) << "x";
  std::vector<std::string> args = base;
  args.insert(args.end(), {"--out", file});
  // An --out path naming an existing file exits with status 1, unlike the status 2 of refused
  // options.
  EXPECT_EQ(Run(args), 1);
}

}  // namespace
