// Runs the host program as a process and checks its output and exit status.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// status is the child's exit code, or -1 when it did not exit normally, for example when a signal
// ended it.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Reads the whole file. A missing file yields an empty string, because nothing can be read.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs lpr_host with args in the source directory.
Outcome RunHost(const std::vector<std::string>& args) {
  const std::string host = LPR_HOST_PATH;
  // Per process: ctest runs the test cases in parallel.
  const std::string stem = ::testing::TempDir() + "lpr_host_" + std::to_string(getpid());
  const std::string outPath = stem + ".out";
  const std::string errPath = stem + ".err";
  // execv needs the program path first and a null pointer at the end. The strings behind these
  // pointers live until the call returns.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(host.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child sends stdout and stderr to the two files and moves to LPR_SOURCE_DIR so the relative
  // data/ paths resolve, then runs the host. Any failure ends it through _exit with 127, which
  // skips the exit handlers and buffers it inherited from the test process.
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (chdir(LPR_SOURCE_DIR) != 0) _exit(127);
    execv(host.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // Blocks until the child ends, so both files are complete before they are read.
  waitpid(pid, &status, 0);
  Outcome o;
  // An exit(2) in the host gives 2, and a child that could not exec the host gives 127.
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = Slurp(outPath);
  o.err = Slurp(errPath);
  // The files are removed once read, so the next run cannot see stale output.
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return o;
}

// A file removed when the test case leaves its scope, also on a failed assertion.
struct TempFile {
  std::string path;
  ~TempFile() { std::remove(path.c_str()); }
};

class LprHostTest : public ::testing::Test {
 protected:
  // Stops every test case early when the host binary is missing or not executable.
  void SetUp() override { ASSERT_EQ(access(LPR_HOST_PATH, X_OK), 0) << LPR_HOST_PATH; }
};

TEST_F(LprHostTest, RefusesBadOptionsAndUnreadableInputWithStatus2) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus", "data/sample.png"}, "unknown option '--bogus'"},
      {{"--format", "8", "data/sample.png"}, "--format wants 1 to 7, got '8'"},
      {{"--format", "x", "data/sample.png"}, "--format wants 1 to 7"},
      {{"--roi", "1,2,3", "data/sample.png"}, "--roi wants x,y,w,h[,scale]"},
      {{"--roi", "1,2,3,4,fast", "data/sample.png"}, "--roi wants x,y,w,h[,scale]"},
      {{"--distline", "6,1000,10,500", "data/sample.png"}, "--distline wants h,row1,d1,row2,d2"},
      {{"--repeat", "0", "data/sample.png"}, "--repeat wants a count of at least 1"},
      {{"--interval-ms", "-5", "data/sample.png"}, "--interval-ms wants a non-negative number"},
      {{"--ini"}, "option --ini needs a value"},
      {{}, "no input file given"},
      {{"data/no_such_picture.png"}, "cannot read 'data/no_such_picture.png'"},
      {{"data"}, "cannot read 'data': not a regular file"},
      {{"--save-jpeg", "/nonexistent/dir", "data/sample.png"}, "--save-jpeg: '/nonexistent/dir' is not a directory"},
  };
  // Each case must end with status 2 and its message on stderr. No "frame " line may appear,
  // meaning no frame was processed.
  for (const auto& c : cases) {
    const Outcome o = RunHost(c.args);
    EXPECT_EQ(o.status, 2) << c.message;
    // A substring match, so the message may be followed by more detail.
    EXPECT_NE(o.err.find(std::string("lpr_host: ") + c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("frame "), std::string::npos) << o.out;
  }
}

TEST_F(LprHostTest, HelpDescribesTheOptions) {
  const Outcome o = RunHost({"--help"});
  EXPECT_EQ(o.status, 0);
  for (const char* option : {"--ini", "--format", "--roi", "--distline", "--repeat", "--interval-ms",
                             "--save-jpeg"})
    EXPECT_NE(o.out.find(option), std::string::npos) << option;
}

TEST_F(LprHostTest, PrintsOneLinePerFrameInEveryLayout) {
  // Runs the seven layouts, each with two repeats and two rois. stdout must show the configuration
  // result, one line per frame with its size and RunLPR result, and the frame count.
  for (int format = 1; format <= 7; ++format) {
    const Outcome o = RunHost({"--ini", "data/zorlpr.ini", "--format", std::to_string(format),
                               "--repeat", "2", "--roi", "0,0,320,240", "--roi", "10,150,300,80,0.5",
                               "data/sample.png"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find("SetIniFile data/zorlpr.ini: "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("frame 0 "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("frame 1 "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(" 320x240: RunLPR="), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("frames processed: 2\n"), std::string::npos) << o.out;
  }
}

// A configuration that does not load ends the run before any frame, with
// status 1 and one line naming the file: a missing file, an empty file, and
// a file that reads but lacks what the recognizer needs.
TEST_F(LprHostTest, ConfigurationThatDoesNotLoadExitsWithStatus1BeforeAnyFrame) {
  const std::string stem = ::testing::TempDir() + "lpr_host_" + std::to_string(getpid());
  const TempFile empty{stem + "_empty.ini"};
  // Opening with trunc creates an empty file. The "_missing" file is never created at all.
  std::ofstream(empty.path, std::ios::binary | std::ios::trunc);
  const TempFile partial{stem + "_partial.ini"};
  // Reads as a configuration but holds only a debug section.
  std::ofstream(partial.path, std::ios::binary | std::ios::trunc) << "[DebugMode]\nUseDebugMsg = 0\n";
  for (const std::string& ini : {stem + "_missing.ini", empty.path, partial.path}) {
    SCOPED_TRACE(ini);
    const Outcome o = RunHost({"--ini", ini, "--distline", "6.0,500,10.0,100,25.0", "data/sample.png"});
    EXPECT_EQ(o.status, 1) << o.err;
    const std::string line = "lpr_host: configuration '" + ini + "' did not load\n";
    ASSERT_GE(o.err.size(), line.size()) << o.err;
    // Only the end of stderr is compared, so earlier lines may come before the message.
    EXPECT_EQ(o.err.substr(o.err.size() - line.size()), line) << o.err;
    // The host prints SetIniFile's result, 0 here, before it stops.
    EXPECT_NE(o.out.find("SetIniFile " + ini + ": 0\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("frame "), std::string::npos) << o.out;
    // The host never gets to the distance line, so the configuration is checked first.
    EXPECT_EQ(o.out.find("SetDistLine"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("frames processed"), std::string::npos) << o.out;
  }
}

// A binary PPM picture of the given size whose channels vary with x and y.
std::string WritePicture(int width, int height) {
  // Named by process and size so parallel runs and the two sizes use separate files.
  const std::string path = ::testing::TempDir() + "lpr_host_" + std::to_string(getpid()) + "_" +
                           std::to_string(width) + "x" + std::to_string(height) + ".ppm";
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  // P6 header, then width * height RGB triples. Values past 255 wrap modulo 256, so 3 * 100 = 300
  // is written as 44.
  f << "P6\n" << width << " " << height << "\n255\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const char px[3] = {static_cast<char>(3 * x), static_cast<char>(5 * y), static_cast<char>(x + y)};
      f.write(px, 3);
    }
  return path;
}

TEST_F(LprHostTest, OddPictureSizesLoseTheirLastColumnAndRowInTheSubsampledLayouts) {
  const char* names[8] = {"", "I420", "YV12", "NV12", "NV21", "UYVY", "BGR", "GREY"};
  const TempFile oddFile{WritePicture(321, 241)};
  const std::string& odd = oddFile.path;
  for (int format = 1; format <= 7; ++format) {
    SCOPED_TRACE(names[format]);
    const Outcome o = RunHost({"--ini", "data/zorlpr.ini", "--format", std::to_string(format), odd});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    // Formats 1 to 5 drop the odd last column and row, so 321 x 241 becomes 320 x 240. BGR and
    // grey keep the full size.
    const std::string size = format <= 5 ? "320x240" : "321x241";
    EXPECT_NE(o.out.find(std::string("frame 0 ") + names[format] + " " + size + ": RunLPR=1 reports=0"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("frames processed: 1\n"), std::string::npos) << o.out;
  }

  // A single pixel: nothing is left in the subsampled layouts.
  const TempFile oneFile{WritePicture(1, 1)};
  const std::string& one = oneFile.path;
  for (int format = 1; format <= 7; ++format) {
    SCOPED_TRACE(names[format]);
    const Outcome o = RunHost({"--ini", "data/zorlpr.ini", "--format", std::to_string(format), one});
    // Removing the odd row and column from 1 x 1 leaves 0 x 0, so the subsampled layouts exit with
    // status 2.
    if (format <= 5) {
      EXPECT_EQ(o.status, 2);
      EXPECT_NE(o.err.find("lpr_host: frame 0 is too small"), std::string::npos) << o.err;
    } else {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_NE(o.out.find(std::string("frame 0 ") + names[format] + " 1x1: "), std::string::npos) << o.out;
    }
  }
}

}  // namespace

namespace {

// The demo's vehicles, through the shipped libzorlpr.so with the default
// configuration and models, as scripts/demo hands them over.
TEST(LprHostDemo, ReadsTheBundledVehicles) {
  // One roi and one distance line for the whole run. Each of the two vehicles contributes 8 frames
  // of its own followed by 6 copies of road.jpg, 28 inputs in all.
  std::vector<std::string> args = {"--ini", "data/zorlpr.ini", "--format", "1", "--roi", "342,0,588,510",
                                   "--distline", "6.0,500,10.0,100,25.0"};
  for (const char* vehicle : {"s12", "s15"}) {
    for (int k = 0; k < 8; ++k) args.push_back(std::string("data/demo/") + vehicle + "_f" + std::to_string(k) + ".jpg");
    for (int k = 0; k < 6; ++k) args.push_back("data/demo/road.jpg");
  }
  const Outcome o = RunHost(args);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("plate=73마9380 "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("plate=대구74다1993 "), std::string::npos) << o.out;
  // One report per vehicle; the first drives down the image, the second up.
  EXPECT_NE(o.out.find("direction=0"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("direction=1"), std::string::npos) << o.out;
  size_t reports = 0;
  // Counts the lines starting with two spaces and "report ". The search resumes one character past
  // each match, so no match is counted twice.
  for (size_t p = o.out.find("  report "); p != std::string::npos; p = o.out.find("  report ", p + 1)) ++reports;
  EXPECT_EQ(reports, 2u) << o.out;
}

}  // namespace
