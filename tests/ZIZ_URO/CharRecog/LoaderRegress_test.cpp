// Model files are named by the configuration, which is outside input: paths
// that name a folder or a FIFO, headers that announce what the file cannot
// hold, negative counts, and file names too long for their buffer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CharRecog.h"
#include "ConvoNetwork.h"
#include "ModelFixtures.h"
#include "NeuralNetwork.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

std::string FcText(const std::string& header, int values) {
  std::string s = header + "\n";
  for (int i = 0; i < values; ++i) s += "0.5 ";
  return s;
}

std::string FcBinary(std::vector<int32_t> header, size_t values) {
  std::string s;
  for (int32_t v : header)
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
  s.append(values * 8, '\0');
  return s;
}

// A header line padded with blanks to exactly 'length' bytes.
std::string Padded(const std::string& header, size_t length) {
  std::string s = header + "\n";
  s.resize(length, ' ');
  return s;
}

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace

TEST(LoaderPaths, FoldersAndFifosAreNotModelFiles) {
  TempDir dir;
  const std::string folder = dir.File("model.cnn"), fifo = dir.File("fifo.txt");
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  WriteBiasNetwork(dir, "n", 0, 0);
  const std::string w = dir.File("n.txt"), m = dir.File("n_map.txt");
  CNeuralNetwork text;
  ASSERT_EQ(1, text.LoadWeights(w.c_str(), m.c_str()));
  const std::string wb = dir.File("n.bin"), mb = dir.File("n_map.bin");
  ASSERT_EQ(1, text.SaveWeightsBinary(wb.c_str(), mb.c_str()));
  const std::string cw = dir.Write("c.cnn", TinyConvoText()), cm = dir.Write("c_map.txt", "C\nK\n");

  for (const std::string& bad : {folder, fifo}) {
    SCOPED_TRACE(bad);
    CNeuralNetwork fc;
    EXPECT_EQ(0, fc.LoadWeights(bad.c_str(), m.c_str()));
    EXPECT_EQ(0, fc.LoadWeights(w.c_str(), bad.c_str()));
    EXPECT_EQ(0, fc.LoadWeightsBinary(bad.c_str(), mb.c_str()));
    EXPECT_EQ(0, fc.m_bLoaded);
    // A binary model whose map cannot be opened loads without labels.
    EXPECT_EQ(1, fc.LoadWeightsBinary(wb.c_str(), bad.c_str()));
    EXPECT_STREQ("!", fc.m_ppLabel[0]);
    CConvoNetwork cnn;
    EXPECT_EQ(0, cnn.LoadWeights(bad.c_str(), cm.c_str()));
    EXPECT_EQ(0, cnn.LoadWeights(cw.c_str(), bad.c_str()));
    EXPECT_EQ(0, cnn.m_bLoaded);
  }
  // Through the configuration: a weight key naming a folder ending in .cnn.
  std::string ini = "[CharRecog]\nWeight_OCR_FileName = " + folder + "\nMap_OCR_FileName = " + cm + "\n";
  CCharRecog recog;
  EXPECT_EQ(0, recog.ReadIniFile(&ini[0], 0));
}

TEST(LoaderHeaders, MalformedHeadersLeaveTheNetworkAsItWas) {
  TempDir dir;
  const std::string map = dir.Write("map.txt", "A\nB\n");
  const std::string good = WriteBiasNetwork(dir, "good", 100, 0);
  struct Case {
    const char* name;
    bool binary;
    std::string weights;
  };
  const Case cases[] = {
      {"negative hidden count", false, FcText("16 16 256 -1 2", 261)},
      {"negative width", false, FcText("-16 16 256 1 2", 261)},
      // 40 hidden units need 10362 values; the file can hold at most half its length.
      {"more values than the file", false, FcText("16 16 256 40 2", 261)},
      // 1-1-10 needs 22 values; 42 bytes hold at most 21 (a value and a separator each).
      {"one value more than the file holds", false, Padded("1 1 1 1 10", 42)},
      {"binary negative count", true, FcBinary({16, 16, -256, 1, 2}, 261)},
      {"binary more values than the file", true, FcBinary({16, 16, 256, 1, 2}, 260)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNeuralNetwork net;
    ASSERT_EQ(1, net.LoadWeights(good.c_str(), map.c_str()));
    const std::string w = dir.Write("w", c.weights);
    CaptureStderr();
    EXPECT_EQ(0, c.binary ? net.LoadWeightsBinary(w.c_str(), map.c_str()) : net.LoadWeights(w.c_str(), map.c_str()));
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(1, Lines(err)) << err;
    EXPECT_NE(std::string::npos, err.find(w)) << err;
    // Still the model loaded before: loaded, same counts, same reading.
    EXPECT_EQ(1, net.m_bLoaded);
    EXPECT_EQ(1, net.m_nHidden);
    char text[32];
    int cls = -1;
    float score = -1;
    std::vector<unsigned char> img(256, 0);
    EXPECT_EQ(1, net.PredictMono16(img.data(), 16, 16, text, cls, score));
    EXPECT_EQ(0, cls);
    EXPECT_STREQ("A", text);
  }
  // The boundary: exactly the values the header announces load.
  CNeuralNetwork exact;
  EXPECT_EQ(1, exact.LoadWeights(dir.Write("exact", FcText("16 16 256 1 2", 261)).c_str(), map.c_str()));
  EXPECT_EQ(1, exact.LoadWeightsBinary(dir.Write("exact.bin", FcBinary({16, 16, 256, 1, 2}, 261)).c_str(),
                                       map.c_str()));
  // 43 bytes can hold the 22 values: the header passes and the missing
  // values refuse the file afterwards, silently, unloaded.
  CaptureStderr();
  EXPECT_EQ(0, exact.LoadWeights(dir.Write("room", Padded("1 1 1 1 10", 43)).c_str(), map.c_str()));
  EXPECT_EQ("", GetCapturedStderr());
  EXPECT_EQ(0, exact.m_bLoaded);
  // A zero count is not malformed in this sense: refused with the header kept, unloaded.
  CaptureStderr();
  EXPECT_EQ(0, exact.LoadWeights(dir.Write("zero", "16 16 256 0 10\n").c_str(), map.c_str()));
  EXPECT_EQ("", GetCapturedStderr());
  EXPECT_EQ(0, exact.m_nHidden);
  EXPECT_EQ(0, exact.m_bLoaded);
}

TEST(LoaderHeaders, ConvolutionalRefusalsKeepTheLoadedModel) {
  TempDir dir;
  const std::string map = dir.Write("map.txt", "C\nK\n");
  const std::string text = TinyConvoText();
  CConvoNetwork net;
  ASSERT_EQ(1, net.LoadWeights(dir.Write("t.cnn", text).c_str(), map.c_str()));
  ASSERT_EQ(1, net.SaveWeightsBinary(dir.File("b.bin").c_str(), dir.File("bm.txt").c_str()));
  const std::string blob = ReadAll(dir.File("b.bin"));

  std::string negative = text;
  negative.replace(negative.find("3 3 1 2\n"), 8, "3 -3 1 2\n");
  // A first kernel of 3 x 3 x 1 x 200 needs 1800 values in a file of a few hundred bytes.
  std::string larger = text;
  larger.replace(larger.find("3 3 1 2\n"), 8, "3 3 1 200\n");
  for (const std::string& bad : {negative, larger}) {
    const std::string w = dir.Write("bad.cnn", bad);
    CaptureStderr();
    EXPECT_EQ(0, net.LoadWeights(w.c_str(), map.c_str()));
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(1, Lines(err)) << err;
    EXPECT_NE(std::string::npos, err.find(w)) << err;
    EXPECT_EQ(1, net.m_bLoaded);
    EXPECT_EQ(2, net.m_nConv1Dim[3]);
  }
  // The blob cut short by one value, and a negative dimension in it.
  std::vector<char> shorter(blob.begin(), blob.end() - 4);
  CaptureStderr();
  EXPECT_EQ(0, net.LoadWeightsBinary(shorter.data(), shorter.size(), "C\nK\n"));
  EXPECT_EQ(1, Lines(GetCapturedStderr()));
  EXPECT_EQ(1, net.m_bLoaded);
  std::vector<char> exact(blob.begin(), blob.end());
  EXPECT_EQ(1, net.LoadWeightsBinary(exact.data(), exact.size(), "C\nK\n"));
  exact[12] = '\xfd';  // first kernel width
  exact[13] = exact[14] = exact[15] = '\xff';
  CaptureStderr();
  EXPECT_EQ(0, net.LoadWeightsBinary(exact.data(), exact.size(), "C\nK\n"));
  EXPECT_EQ(1, Lines(GetCapturedStderr()));
  EXPECT_EQ(1, net.m_bLoaded);
}

TEST(LoaderPaths, FileNamesTooLongForTheirBufferAreRefusedWhole) {
  TempDir dir;
  WriteBiasNetwork(dir, "n", 0, 0);
  const std::string map = dir.File("n_map.txt");
  const std::string model = ReadAll(dir.File("n.txt"));
  // A model whose path is exactly 259 characters, the most the buffer holds.
  std::string path = dir.File("");
  while (path.size() < 259 - 10) {
    path += std::string(std::min<size_t>(100, 259 - 10 - path.size()), 'd');
    ASSERT_EQ(0, mkdir(path.c_str(), 0700));
    path += "/";
  }
  path += std::string(259 - path.size(), 'm');
  ASSERT_EQ(259u, path.size());
  { std::ofstream(path) << model; }

  std::string fits = "[CharRecog]\nWeight_OCR_FileName = " + path + "\nMap_OCR_FileName = " + map + "\n";
  CCharRecog recog;
  EXPECT_EQ(1, recog.ReadIniFile(&fits[0], 0));
  // One character more: the cut would name the model above; it is refused.
  std::string longer = "[CharRecog]\nWeight_OCR_FileName = " + path + "x\nMap_OCR_FileName = " + map + "\n";
  CCharRecog other;
  CaptureStderr();
  EXPECT_EQ(0, other.ReadIniFile(&longer[0], 0));
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(1, Lines(err)) << err;
  EXPECT_NE(std::string::npos, err.find("Weight_OCR_FileName")) << err;
  EXPECT_EQ(nullptr, other.m_pNetwork[0]);
  // The same in the list form.
  std::string list = "[CharRecog]\nWeight_OCR0_FileName = " + path + "x\nMap_OCR0_FileName = " + map + "\n";
  CCharRecog third;
  CaptureStderr();
  EXPECT_EQ(0, third.ReadIniFile(&list[0], 0));
  EXPECT_EQ(1, Lines(GetCapturedStderr()));
  EXPECT_EQ(nullptr, third.m_pNetwork[0]);
}

TEST(LoaderLabels, ATokenHoldingANulByteIsRefused) {
  TempDir dir;
  WriteBiasNetwork(dir, "n", 0, 0);
  const std::string w = dir.File("n.txt"), cw = dir.Write("c.cnn", TinyConvoText());
  const std::string nul = dir.Write("nul.txt", std::string("C\n\0K\n", 5));
  const std::string good = dir.Write("good.txt", "C\nK\n");
  CNeuralNetwork fc;
  EXPECT_EQ(1, fc.LoadWeights(w.c_str(), good.c_str()));
  EXPECT_EQ(0, fc.LoadWeights(w.c_str(), nul.c_str()));
  CConvoNetwork cnn;
  EXPECT_EQ(1, cnn.LoadWeights(cw.c_str(), good.c_str()));
  EXPECT_EQ(0, cnn.LoadWeights(cw.c_str(), nul.c_str()));
  EXPECT_EQ(0, cnn.m_bLoaded);
}

TEST(LoaderPaths, ModelsLoadOnDescriptorZero) {
  // A host that closed its standard input: the first file opened gets
  // descriptor 0, and every loader must still read its model.
  TempDir dir;
  const std::string w = WriteBiasNetwork(dir, "n", 100, 0), m = dir.File("n_map.txt");
  const std::string wb = dir.File("n.bin"), mb = dir.File("n_map.bin");
  {
    CNeuralNetwork net;
    ASSERT_EQ(1, net.LoadWeights(w.c_str(), m.c_str()));
    ASSERT_EQ(1, net.SaveWeightsBinary(wb.c_str(), mb.c_str()));
  }
  const std::string cw = dir.Write("c.cnn", TinyConvoText()), cm = dir.Write("c_map.txt", "C\nK\n");
  std::string ini = "[CharRecog]\nWeight_OCR_FileName = " + cw + "\nMap_OCR_FileName = " + cm + "\n";

  const int saved = dup(0);
  ASSERT_GE(saved, 0);
  struct Load {
    const char* name;
    std::function<int()> run;
  };
  const Load loads[] = {
      {"fc text", [&] { CNeuralNetwork n; return n.LoadWeights(w.c_str(), m.c_str()); }},
      {"fc binary", [&] { CNeuralNetwork n; return n.LoadWeightsBinary(wb.c_str(), mb.c_str()); }},
      {"cnn text", [&] { CConvoNetwork n; return n.LoadWeights(cw.c_str(), cm.c_str()); }},
      {"configuration", [&] { CCharRecog r; return r.ReadIniFile(&ini[0], 0); }},
  };
  for (const Load& l : loads) {
    SCOPED_TRACE(l.name);
    ASSERT_EQ(0, close(0));
    EXPECT_EQ(1, l.run());
    // Descriptor 0 is free again: the loader closed what it opened.
    const int probe = open("/dev/null", O_RDONLY);
    EXPECT_EQ(0, probe);
    if (probe > 0) close(probe);
  }
  ASSERT_EQ(0, dup2(saved, 0));
  close(saved);
}

namespace {

// A convolutional blob over 16 x 16 inputs whose only large layer is the
// output matrix fc1Cols x classes: 1 x 1 kernels of one channel, fc1 16 x fc1Cols.
std::string ConvoBlobWithOutputLayer(int fc1Cols, int classes) {
  std::string s;
  auto put = [&s](int32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
  };
  auto zeros = [&s](long long n) { s.append(static_cast<size_t>(n) * 4, '\0'); };
  put(16), put(16);
  put(1), put(1), put(1), put(1), zeros(1);  // conv1
  put(1), zeros(1);
  put(1), put(1), put(1), put(1), zeros(1);  // conv2
  put(1), zeros(1);
  put(16), put(fc1Cols), zeros(16LL * fc1Cols);
  put(fc1Cols), zeros(fc1Cols);
  put(fc1Cols), put(classes), zeros(static_cast<long long>(fc1Cols) * classes);
  put(classes), zeros(classes);
  return s;
}

}  // namespace

TEST(LoaderLimits, LayerAtTheElementAndDimensionLimits) {
  // At most 1 << 24 values in one layer and 65536 in one dimension.
  const struct {
    const char* name;
    int fc1Cols, classes;
    int loaded;
  } cases[] = {
      {"1 << 24 values", 256, 65536, 1},
      {"one value more: 257 x 65281", 257, 65281, 0},
      {"65536 classes", 1, 65536, 1},
      {"65537 classes", 1, 65537, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string labels;
    for (int i = 0; i < c.classes; ++i) labels += "A\n";
    CConvoNetwork net;
    {
      const std::string blob = ConvoBlobWithOutputLayer(c.fc1Cols, c.classes);
      EXPECT_EQ(c.loaded, net.LoadWeightsBinary(blob.data(), blob.size(), labels.c_str()));
    }
    EXPECT_EQ(c.loaded, net.m_bLoaded);
    if (c.loaded) {
      EXPECT_EQ(c.fc1Cols, net.m_nFc2Rows);
      EXPECT_EQ(c.classes, net.m_nFc2Cols);
    }
  }
}
