// Runs the model exporter as a process on small hand-made trainer outputs.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Appends v as four bytes, least significant first, whatever the host's byte order: 256 becomes 00
// 01 00 00.
void PutInt(std::string& s, int32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}

// A trainer's output folder: a 256-1-2 fully connected network and a tiny
// convolutional one, all weights 0 (both give class 0 to every pattern),
// two labels and `patterns` held-back patterns of class 0.
struct TrainerOutput {
  std::filesystem::path dir;
  explicit TrainerOutput(int patterns) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // The pid, the test name and the pattern count go into the folder name, so the two outputs
    // made in one test and runs in parallel processes each get their own folder; remove_all clears
    // one left over from an earlier run.
    dir = std::filesystem::temp_directory_path() /
          ("model_export_" + std::to_string(getpid()) + "_" + info->name() + "_" + std::to_string(patterns));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "out");
    std::string fc;
    for (int32_t v : {16, 16, 256, 1, 2}) PutInt(fc, v);
    // (257 + 2 * 2) = 261 values of eight zero bytes each follow the five header ints.
    fc.append((257 + 2 * 2) * 8, '\0');
    Write("fc.bin", fc);
    std::string cnn;
    auto zeros = [&cnn](int n) { cnn.append(static_cast<size_t>(n) * 4, '\0'); };
    PutInt(cnn, 16), PutInt(cnn, 16);
    for (int k = 0; k < 2; ++k) {  // two 1 x 1 kernels of one channel, one bias each
      for (int d = 0; d < 4; ++d) PutInt(cnn, 1);
      zeros(1);
      PutInt(cnn, 1), zeros(1);
    }
    PutInt(cnn, 16), PutInt(cnn, 2), zeros(32);
    PutInt(cnn, 2), zeros(2);
    PutInt(cnn, 2), PutInt(cnn, 2), zeros(4);
    PutInt(cnn, 2), zeros(2);
    Write("cnn.bin", cnn);
    Write("labels.txt", "A\nB\n");
    std::string held = "ZHLD";
    PutInt(held, patterns);
    for (int i = 0; i < patterns; ++i) {
      // Pattern i is 256 bytes, all 255 for even i and all 0 for odd i, followed by three zero
      // ints; with 2 patterns, one is white and one is black.
      held.append(256, static_cast<char>(i % 2 ? 0 : 255));
      for (int k = 0; k < 3; ++k) PutInt(held, 0);
    }
    Write("heldout.bin", held);
  }
  ~TrainerOutput() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir, ec);
  }
  void Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream flushes and closes at the end of this statement, so the file is
    // complete before the exporter runs.
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
};

struct Outcome {
  int status;
  std::string out, err;
};

Outcome Export(const TrainerOutput& t) {
  // Both streams go into files inside dir, so they are removed along with it.
  const std::string outPath = (t.dir / "stdout").string(), errPath = (t.dir / "stderr").string();
  const std::string cmd = std::string(MODEL_EXPORT_PATH) + " --from " + t.dir.string() + " --to " +
                          (t.dir / "out").string() + " >" + outPath + " 2>" + errPath;
  const int status = std::system(cmd.c_str());
  auto slurp = [](const std::string& p) {
    std::stringstream s;
    s << std::ifstream(p, std::ios::binary).rdbuf();
    return s.str();
  };
  // std::system returns a wait status; an exporter that was killed rather than exiting reads as
  // -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(outPath), slurp(errPath)};
}

TEST(ModelExport, ProvesTheExportOnTheHeldBackPatternsAndRefusesWithoutThem) {
  {
    const TrainerOutput t(2);
    const Outcome o = Export(t);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("convolutional: 2 of 2 held-back patterns give the trainer's class"), std::string::npos)
        << o.out;
    EXPECT_TRUE(std::filesystem::exists(t.dir / "out" / "ocr.cnn"));
  }
  {
    // With 0 patterns, heldout.bin holds only "ZHLD" and the count 0.
    const TrainerOutput t(0);
    const Outcome o = Export(t);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "model_export: " + t.dir.string() +
                         "/heldout.bin holds no held-back patterns: nothing to prove the export on\n");
    EXPECT_EQ(o.out, "");
    // The refusal must come before ocr.cnn is written.
    EXPECT_FALSE(std::filesystem::exists(t.dir / "out" / "ocr.cnn")) << "nothing is written";
  }
}

}  // namespace
