// The reading tools run as processes: a bad argument ends them with one line
// naming it and the usage status, before any work is done.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Outcome {
  // Stays -1 when the spawn fails or the child does not exit normally.
  int status = -1;
  std::string err;
};

// Runs program with args in the source tree (the configuration's model
// paths are relative to it), standard error into a file.
Outcome RunTool(const char* program, const std::vector<std::string>& args) {
  // The file name includes the pid, so concurrent test processes do not share a file.
  const std::string errPath = ::testing::TempDir() + "reading_tools_" + std::to_string(getpid()) + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output is discarded; only standard error is compared.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // O_TRUNC empties the file, so nothing left from an earlier run can reach err.
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // posix_spawn takes char* const[]; the strings in args outlive the spawn, so their c_str
  // pointers stay valid.
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Outcome o;
  pid_t pid = 0;
  // posix_spawn uses program as a path with no PATH search. If it fails, status stays -1 and err
  // holds whatever the file holds, possibly nothing.
  if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The file is read only after waitpid, when the child has finished writing.
  std::ifstream f(errPath);
  std::stringstream s;
  s << f.rdbuf();
  o.err = s.str();
  unlink(errPath.c_str());
  return o;
}

struct BadArgs {
  const char* name;
  std::vector<std::string> args;
  const char* line;  // the first line on standard error
};

std::ostream& operator<<(std::ostream& os, const BadArgs& c) { return os << c.name; }

class ReadingToolArgs : public ::testing::TestWithParam<BadArgs> {
 protected:
  // Runs once per suite and changes the whole process's directory, so the relative data/zorlpr.ini
  // in the cases resolves.
  static void SetUpTestSuite() {
    const char* src = std::getenv("ZOR_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(chdir(src), 0);
  }
};

TEST_P(ReadingToolArgs, RefusedWithALineNamingTheArgument) {
  const BadArgs& c = GetParam();
  // The first arg picks the tool and is not passed on; the remaining args are. An empty path means
  // the tool is not built, and the case is skipped.
  const char* program = c.args[0] == "bench_read" ? BENCH_READ_PATH : MODEL_TRACE_PATH;
  if (program[0] == '\0') GTEST_SKIP() << "bench_read is not built here";
  const Outcome o = RunTool(program, std::vector<std::string>(c.args.begin() + 1, c.args.end()));
  // Status 2 is the usage status the tools end with.
  EXPECT_EQ(o.status, 2) << o.err;
  // If err has no newline, find gives npos and substr keeps the whole text.
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.line);
}

// The name lambda uses each case's name field in the test names, so those names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Tools, ReadingToolArgs,
    ::testing::Values(
        BadArgs{"TraceWithoutLayout", {"model_trace", "data/zorlpr.ini", "5"}, "model_trace: too few arguments"},
        BadArgs{"TraceNegativeSeed", {"model_trace", "data/zorlpr.ini", "-1", "1"},
                "model_trace: bad seed (0..4294967295): -1"},
        BadArgs{"TraceLayoutPastThree", {"model_trace", "data/zorlpr.ini", "5", "4"},
                "model_trace: bad layout (0..3): 4"},
        BadArgs{"TraceNoFrames", {"model_trace", "data/zorlpr.ini", "5", "1", "0"},
                "model_trace: bad frame count (1..1000): 0"},
        BadArgs{"TraceFramesWithTail", {"model_trace", "data/zorlpr.ini", "5", "1", "3x"},
                "model_trace: bad frame count (1..1000): 3x"},
        BadArgs{"BenchVehiclesNotANumber", {"bench_read", "--vehicles", "many"},
                "bench_read: bad vehicle count (0..100000): many"},
        BadArgs{"BenchVehiclesWithoutValue", {"bench_read", "--vehicles"}, "bench_read: missing value for --vehicles"},
        BadArgs{"BenchNoFrames", {"bench_read", "--frames", "0"}, "bench_read: bad frame count (1..1000): 0"}),
    [](const ::testing::TestParamInfo<BadArgs>& info) { return std::string(info.param.name); });

}  // namespace
