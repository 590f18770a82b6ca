// Model files are outside input: each malformed file is refused cleanly
// (result 0, network unloaded, nothing predicted), never read out of bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ConvoNetwork.h"
#include "ModelFixtures.h"
#include "NeuralNetwork.h"

namespace {

// Picks the loader under test: the text or binary file for the fully connected network, a text
// file for the convolutional one, or a convolutional blob passed from memory.
enum class Kind { FcText, FcBinary, ConvoText, ConvoMemory };

// One model to load: its weight bytes, its label text (or kAbsent) and the expected outcome, 1 for
// loaded and 0 for refused. The same value is checked against the load result, m_bLoaded and
// PredictMono16.
struct Case {
  const char* name;
  Kind kind;
  std::string weights;
  std::string map;  // "<absent>": no map file / no label text
  int expected;
};

// Compared with Case::map. When it matches, file loaders get the path of a file that is never
// written, and the memory loader gets a null label pointer.
const char kAbsent[] = "<absent>";

// Writes the header line, then `values` copies of "0.5 ", then `tail`. With kFcValues - 1 values
// and a tail of "1e30", the count is complete and only the last value is huge. With a tail of "abc
// 0 0", a non-number follows ten values.
std::string FcText(const std::string& header, int values, const std::string& tail = "") {
  std::ostringstream s;
  s << header << "\n";
  for (int i = 0; i < values; ++i) s << "0.5 ";
  s << tail;
  return s.str();
}

// 256-1-2 model: 257 hidden values and 2 x 2 output values.
const int kFcValues = 257 + 4;

// Little-endian, lowest byte first: -3 becomes fd ff ff ff. This matches the layout the binary
// loaders are fed.
void PutInt(std::string& s, int32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}

// A 20-byte header of five ints followed by 8 zero bytes per value. substr(0, 12) therefore cuts
// the file inside its header, and values 0 leaves the header alone.
std::string FcBinary(int32_t w, int32_t h, int32_t in, int32_t hid, int32_t out, long long values) {
  std::string s;
  for (int32_t v : {w, h, in, hid, out}) PutInt(s, v);
  s.append(static_cast<size_t>(values) * 8, '\0');
  return s;
}

// Builds a valid blob by loading the text fixture and saving it as binary. EXPECT is used rather
// than ASSERT because this helper returns a value, so a failed save still yields whatever ReadAll
// finds, and the test reports the failure.
std::string ConvoBlob() {
  TempDir dir;
  CConvoNetwork net;
  std::string w = dir.Write("t.cnn", TinyConvoText()), m = dir.Write("m.txt", "C\nK\n");
  EXPECT_EQ(1, net.LoadWeights(w.c_str(), m.c_str()));
  EXPECT_EQ(1, net.SaveWeightsBinary(dir.File("b.bin").c_str(), dir.File("bm.txt").c_str()));
  return ReadAll(dir.File("b.bin"));
}

// Replaces only the first match. A missing pattern is reported, so a fixture change cannot
// silently turn a malformed case into the unchanged valid model.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Overwrites one int in place. In the blob, offset 8 is the int right after the two leading 16s,
// and offset 12 is the next one.
std::string WithInt(std::string blob, size_t offset, int32_t v) {
  std::string b;
  PutInt(b, v);
  blob.replace(offset, 4, b);
  return blob;
}

// Rebuilt on every call; ConvoBlob writes and reads its own temporary files. The 32-character
// label is expected to be refused as over-long by every loader.
std::vector<Case> Cases() {
  const std::string longLabel = std::string(32, 'L');
  const std::string convo = TinyConvoText();
  const std::string blob = ConvoBlob();
  return {
      {"fc text valid", Kind::FcText, FcText("16 16 256 1 2", kFcValues), "A\nB\n", 1},
      {"fc text truncated values", Kind::FcText, FcText("16 16 256 1 2", kFcValues - 1), "A\nB\n", 0},
      {"fc text truncated header", Kind::FcText, "16 16 256", "A\nB\n", 0},
      {"fc text empty", Kind::FcText, "", "A\nB\n", 0},
      {"fc text negative count", Kind::FcText, FcText("16 16 256 -1 2", kFcValues), "A\nB\n", 0},
      {"fc text zero hidden", Kind::FcText, FcText("16 16 256 0 10", kFcValues), "A\nB\n", 0},
      {"fc text zero width", Kind::FcText, FcText("0 16 256 1 2", kFcValues), "A\nB\n", 0},
      {"fc text huge count", Kind::FcText, FcText("16 16 256 2147483647 2", kFcValues), "A\nB\n", 0},
      {"fc text count overflows int", Kind::FcText, FcText("16 16 256 99999999999 2", kFcValues), "A\nB\n", 0},
      {"fc text product too large", Kind::FcText, FcText("16 16 65536 65536 2", kFcValues), "A\nB\n", 0},
      {"fc text more values than the file", Kind::FcText, FcText("16 16 256 60000 2", kFcValues), "A\nB\n", 0},
      {"fc text not a number", Kind::FcText, FcText("16 16 256 1 2", 10, "abc 0 0"), "A\nB\n", 0},
      {"fc text over-long label", Kind::FcText, FcText("16 16 256 1 2", kFcValues), "A\n" + longLabel + "\n", 0},
      {"fc text missing map", Kind::FcText, FcText("16 16 256 1 2", kFcValues), kAbsent, 0},

      {"fc binary valid", Kind::FcBinary, FcBinary(16, 16, 256, 1, 2, kFcValues), "A\nB\n", 1},
      {"fc binary empty", Kind::FcBinary, "", "A\nB\n", 0},
      {"fc binary shorter than its header", Kind::FcBinary, FcBinary(16, 16, 256, 1, 2, 0).substr(0, 12), "A\nB\n",
       0},
      {"fc binary one value short", Kind::FcBinary, FcBinary(16, 16, 256, 1, 2, kFcValues - 1), "A\nB\n", 0},
      {"fc binary header only", Kind::FcBinary, FcBinary(16, 16, 256, 1, 2, 0), "A\nB\n", 0},
      {"fc binary negative count", Kind::FcBinary, FcBinary(16, 16, -256, 1, 2, kFcValues), "A\nB\n", 0},
      {"fc binary huge count", Kind::FcBinary, FcBinary(16, 16, 256, 0x7fffffff, 2, kFcValues), "A\nB\n", 0},
      {"fc binary over-long label", Kind::FcBinary, FcBinary(16, 16, 256, 1, 2, kFcValues), longLabel + "\nB\n",
       0},
      {"fc binary labels run out", Kind::FcBinary, FcBinary(16, 16, 256, 1, 2, kFcValues), "A", 0},

      {"cnn text valid", Kind::ConvoText, convo, "C\nK\n", 1},
      {"cnn text truncated", Kind::ConvoText, convo.substr(0, convo.size() - 2), "C\nK\n", 0},
      {"cnn text header only", Kind::ConvoText, "16 16\n3 3 1 2\n", "C\nK\n", 0},
      {"cnn text negative dimension", Kind::ConvoText, Replace(convo, "3 3 1 2\n", "3 -3 1 2\n"), "C\nK\n", 0},
      {"cnn text huge dimensions", Kind::ConvoText, Replace(convo, "3 3 1 2\n", "65536 65536 1 2\n"), "C\nK\n", 0},
      {"cnn text even kernel", Kind::ConvoText,
       Replace(convo, "\n1 1 2 2\n1 0 0 1 ", "\n2 1 2 2\n1 0 0 1 0 0 0 0 "), "C\nK\n", 0},
      {"cnn text channels do not chain", Kind::ConvoText,
       Replace(convo, "\n1 1 2 2\n1 0 0 1 ", "\n1 1 1 4\n1 0 0 1 "), "C\nK\n", 0},
      {"cnn text bias count mismatch", Kind::ConvoText, Replace(convo, "\n2\n1 1 ", "\n1\n1 "), "C\nK\n", 0},
      {"cnn text fc1 rows mismatch", Kind::ConvoText,
       Replace(convo, "\n32 2\n", "\n31 2\n"), "C\nK\n", 0},
      {"cnn text no classes", Kind::ConvoText,
       Replace(convo, "\n2 2\n1 0 0 1 \n2\n0 0 ", "\n2 0\n\n0\n"), "C\nK\n", 0},
      {"cnn text over-long label", Kind::ConvoText, convo, "C\n" + longLabel + "\n", 0},
      {"cnn text missing map", Kind::ConvoText, convo, kAbsent, 0},

      {"cnn memory valid", Kind::ConvoMemory, blob, "C\nK\n", 1},
      {"cnn memory empty", Kind::ConvoMemory, "", "C\nK\n", 0},
      {"cnn memory shorter than its header", Kind::ConvoMemory, blob.substr(0, 6), "C\nK\n", 0},
      {"cnn memory one value short", Kind::ConvoMemory, blob.substr(0, blob.size() - 4), "C\nK\n", 0},
      {"cnn memory huge dimension", Kind::ConvoMemory, WithInt(blob, 8, 0x7fffffff), "C\nK\n", 0},
      {"cnn memory negative dimension", Kind::ConvoMemory, WithInt(blob, 12, -3), "C\nK\n", 0},
      {"cnn memory labels run out", Kind::ConvoMemory, blob, "C", 0},
      {"cnn memory over-long label", Kind::ConvoMemory, blob, "C " + longLabel, 0},
      {"cnn memory no label text", Kind::ConvoMemory, blob, kAbsent, 0},
  };
}

// Each case gets a fresh TempDir, so the fixed names "w" and "m" never see a previous case's file.
TEST(MalformedModels, AreRefusedWithoutReadingPastTheirEnd) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const bool absent = c.map == kAbsent;
    const std::string w = dir.Write("w", c.weights);
    const std::string m = absent ? dir.File("none") : dir.Write("m", c.map);
    CNeuralNetwork fc;
    CConvoNetwork cnn;
    // Both networks are built, but only the one this kind uses is loaded. m_bLoaded and
    // PredictMono16 are then read from that same object through the CNetWork pointer.
    CNetWork* net = (c.kind == Kind::FcText || c.kind == Kind::FcBinary) ? static_cast<CNetWork*>(&fc) : &cnn;
    int result = -1;
    switch (c.kind) {
      case Kind::FcText:
      case Kind::ConvoText:
        // Both text kinds share one call through the base pointer; the binary kinds need the
        // concrete types, whose LoadWeightsBinary signatures differ.
        result = net->LoadWeights(w.c_str(), m.c_str());
        break;
      case Kind::FcBinary:
        result = fc.LoadWeightsBinary(w.c_str(), m.c_str());
        break;
      case Kind::ConvoMemory: {
        // The blob lives in a buffer of its exact size.
        std::vector<char> exact(c.weights.begin(), c.weights.end());
        // An empty vector's data() may be null. Passing "" keeps the pointer valid and leaves the
        // emptiness to the size alone.
        result = cnn.LoadWeightsBinary(exact.empty() ? "" : exact.data(), exact.size(),
                                       absent ? nullptr : c.map.c_str());
        break;
      }
    }
    EXPECT_EQ(c.expected, result);
    EXPECT_EQ(c.expected, net->m_bLoaded);
    // Pre-filled so that a refused model that still wrote a label or class would show up. The
    // comparison is made only when a refusal is expected.
    char text[32] = "unchanged";
    int cls = -5;
    float score = -1;
    std::vector<unsigned char> img(256, 0);
    // An all-zero 16 x 16 image. The prediction succeeds exactly when the load did, so a refused
    // model must also be unusable.
    EXPECT_EQ(c.expected, net->PredictMono16(img.data(), 16, 16, text, cls, score));
    if (!c.expected) {
      EXPECT_STREQ("unchanged", text);
    }
  }
}

// The 261st value, the last one in the file, is 1e30 and the model still loads. The fixed-point
// copy at entry 1 * 2 + 0 must hold the int32 maximum instead of a wrapped or undefined
// conversion.
TEST(MalformedModels, FixedPointCopyOfHugeWeightsSaturates) {
  TempDir dir;
  std::string w = dir.Write("w", FcText("16 16 256 1 2", kFcValues - 1, "1e30"));
  CNeuralNetwork net;
  ASSERT_EQ(1, net.LoadWeights(w.c_str(), dir.Write("m", "A B").c_str()));
  EXPECT_EQ(2147483647, net.m_pFixWeightOutput[1 * 2 + 0]);
}

}  // namespace
