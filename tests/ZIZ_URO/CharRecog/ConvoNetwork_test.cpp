// Convolutional network: layers, files, in-memory form and prediction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ConvoNetwork.h"
#include "ModelFile.h"
#include "ModelFixtures.h"

namespace {

using ModelFile::AllocArray4;
using ModelFile::AllocMatrix;
using ModelFile::FreeArray4;
using ModelFile::FreeMatrix;

TEST(ConvolutionAndRelu, ZeroPaddingAtTheBorder) {
  // A 3 by 3 kernel of ones over a 4 by 4 image of ones counts the kernel
  // positions inside the image: 4 at a corner, 6 on an edge, 9 inside.
  float**** in = AllocArray4(1, 4, 4, 1);
  float**** kernel = AllocArray4(3, 3, 1, 2);
  float**** out = AllocArray4(1, 4, 4, 2);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) in[0][y][x][0] = 1.0f;
  for (int dy = 0; dy < 3; ++dy)
    for (int dx = 0; dx < 3; ++dx) {
      kernel[dy][dx][0][0] = 1.0f;
      kernel[dy][dx][0][1] = -1.0f;
    }
  float bias[2] = {0.0f, 5.0f};
  ConvolutionAndRelu(in, kernel, bias, out, 1, 4, 4, 1, 2, 3, 3);
  const float expected[4][4] = {{4, 6, 6, 4}, {6, 9, 9, 6}, {6, 9, 9, 6}, {4, 6, 6, 4}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(expected[y][x], out[0][y][x][0]) << y << "," << x;
      // Second channel: 5 - count, rectified.
      EXPECT_EQ(std::max(0.0f, 5.0f - expected[y][x]), out[0][y][x][1]) << y << "," << x;
    }
  FreeArray4(in);
  FreeArray4(kernel);
  FreeArray4(out);
}

TEST(Max_Pool_2x2, TakesTheLargestOfFourFromZero) {
  float**** in = AllocArray4(1, 4, 4, 1);
  float**** out = AllocArray4(1, 2, 2, 1);
  const float v[4][4] = {{1, 2, -1, -2}, {3, 0, -3, -4}, {0, 0, 5, 1}, {0, 7, 1, 1}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) in[0][y][x][0] = v[y][x];
  Max_Pool_2x2(in, 1, 4, 4, 1, out, 2, 2);
  EXPECT_EQ(3.0f, out[0][0][0][0]);
  EXPECT_EQ(0.0f, out[0][0][1][0]);
  EXPECT_EQ(7.0f, out[0][1][0][0]);
  EXPECT_EQ(5.0f, out[0][1][1][0]);
  FreeArray4(in);
  FreeArray4(out);
}

TEST(FullyConnected, SumsOverTheRowsOfB) {
  float** a = AllocMatrix<float>(1, 3);
  float** b = AllocMatrix<float>(3, 2);
  float** r = AllocMatrix<float>(1, 2);
  a[0][0] = 1;
  a[0][1] = 2;
  a[0][2] = 3;
  const float bv[3][2] = {{1, -1}, {1, -1}, {1, -1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) b[i][j] = bv[i][j];
  float bias[2] = {0.5f, 1.0f};
  Multiply2Matrix(a, 1, 3, b, 3, 2, bias, r);
  EXPECT_EQ(6.5f, r[0][0]);
  EXPECT_EQ(-5.0f, r[0][1]);
  Multiply2MatrixAndRelu(a, 1, 3, b, 3, 2, bias, r);
  EXPECT_EQ(0.0f, r[0][1]);
  FreeMatrix(a);
  FreeMatrix(b);
  FreeMatrix(r);
}

TEST(FindIDMaxAccuracy, ClassAndProbability) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<float> values;
    int classIndex;
    float probability;  // -1: left untouched
  };
  const Case cases[] = {
      {{1, 3, 3, 2}, 1, -2},                     // tie: lower index; checked below
      {{0.5f, 0.5f, 0.5f, 0.5f}, 0, 0.25f},      // all equal: 1/k
      {{1000, 0}, 0, 1.0f},                      // no overflow: the maximum comes off first
      {{-1000, -1000}, 0, 0.5f},                 // no underflow to a zero sum
      {{1, nan, 2}, -1, -1},                     // not a number: no class
      {{inf, 1}, -1, -1},
  };
  for (const Case& c : cases) {
    float** m = AllocMatrix<float>(1, static_cast<int>(c.values.size()));
    for (size_t i = 0; i < c.values.size(); ++i) m[0][i] = c.values[i];
    float p = -1.0f;
    EXPECT_EQ(c.classIndex, FindIDMaxAccuracy(m, static_cast<int>(c.values.size()), p));
    if (c.probability == -2) {
      float e = static_cast<float>(std::exp(3.0) / (std::exp(1.0) + 2 * std::exp(3.0) + std::exp(2.0)));
      EXPECT_FLOAT_EQ(e, p);
    } else {
      EXPECT_FLOAT_EQ(c.probability, p);
    }
    FreeMatrix(m);
  }
  float p = -1.0f;
  EXPECT_EQ(-1, FindIDMaxAccuracy(nullptr, 0, p));
  EXPECT_EQ(-1.0f, p);
}

class ConvoNetworkTest : public testing::Test {
 protected:
  TempDir dir;
  std::string Weights(const std::string& text = TinyConvoText()) { return dir.Write("tiny.cnn", text); }
  std::string Map(const std::string& text = "C\nK\n") { return dir.Write("tiny_map.txt", text); }
};

struct ConvoPrediction {
  int result;
  std::string text;
  int classIndex;
  float score;
};

ConvoPrediction Predict(CNetWork& net, std::vector<unsigned char> img, int w, int h) {
  ConvoPrediction p{0, "", -7, -1};
  char text[32];
  memset(text, 'x', sizeof(text));
  text[31] = '\0';
  p.result = net.PredictMono16(img.data(), w, h, text, p.classIndex, p.score);
  p.text = text;
  return p;
}

TEST_F(ConvoNetworkTest, PaddingReadsAsInkForTheCornerKernel) {
  CConvoNetwork net;
  ASSERT_EQ(1, net.LoadWeights(Weights().c_str(), Map().c_str()));
  // All background: the centre channel is empty, the corner channel sees the
  // zero padding along the top row and left column (7 of the 4x4 pooled cells).
  ConvoPrediction bg = Predict(net, Image16(0), 16, 16);
  EXPECT_EQ(1, bg.result);
  EXPECT_EQ("K", bg.text);
  EXPECT_EQ(1, bg.classIndex);
  EXPECT_NEAR(200.0 / (1.0 + std::exp(7.0)), bg.score, 1e-4);
  // All ink: both channels full, a tie that the lower class wins at p = 0.5.
  ConvoPrediction ink = Predict(net, Image16(1), 16, 16);
  EXPECT_EQ("C", ink.text);
  EXPECT_EQ(0, ink.classIndex);
  EXPECT_FLOAT_EQ(100.0f, ink.score);
  // Another size goes through the mapper: an all-ink 20x20 image maps to all ink.
  EXPECT_EQ("C", Predict(net, std::vector<unsigned char>(400, 1), 20, 20).text);
}

TEST_F(ConvoNetworkTest, TextAndBinaryRoundTripsPredictAlike) {
  CConvoNetwork net;
  // Give the weights values that do not print exactly.
  std::string text = TinyConvoText();
  text.replace(text.find("\n2\n1 1 "), 7, "\n2\n0.7310585 1.1 ");
  ASSERT_EQ(1, net.LoadWeights(Weights(text).c_str(), Map("C\nK\n").c_str()));
  const std::string w2 = dir.File("again.cnn"), m2 = dir.File("again_map.txt");
  ASSERT_EQ(1, net.SaveWeightsText(w2.c_str(), m2.c_str()));
  CConvoNetwork again;
  ASSERT_EQ(1, again.LoadWeights(w2.c_str(), m2.c_str()));
  EXPECT_EQ(net.m_pConv1Bias[0], again.m_pConv1Bias[0]);
  EXPECT_EQ(net.m_pConv1Bias[1], again.m_pConv1Bias[1]);

  const std::string wb = dir.File("blob.bin"), mb = dir.File("blob_map.txt");
  ASSERT_EQ(1, net.SaveWeightsBinary(wb.c_str(), mb.c_str()));
  const std::string blob = ReadAll(wb);
  // 18 header integers (size, 2 x 4 kernel dimensions, 4 bias counts, 2 x 2
  // layer sizes) and 18 + 2 + 4 + 2 + 64 + 2 + 4 + 2 values, 4 bytes each.
  EXPECT_EQ(4u * (18 + 98), blob.size());
  CConvoNetwork fromMemory;
  ASSERT_EQ(1, fromMemory.LoadWeightsBinary(blob.data(), blob.size(), ReadAll(mb).c_str()));

  for (int seed = 0; seed < 10; ++seed) {
    std::vector<unsigned char> img(256);
    for (int i = 0; i < 256; ++i) img[i] = ((i * 13 + seed * 29) % 5) < 2 ? 1 : 0;
    ConvoPrediction a = Predict(net, img, 16, 16);
    ConvoPrediction b = Predict(again, img, 16, 16);
    ConvoPrediction c = Predict(fromMemory, img, 16, 16);
    EXPECT_EQ(1, a.result);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.text, c.text);
    EXPECT_EQ(a.score, c.score);
  }
}

TEST_F(ConvoNetworkTest, InMemoryLabels) {
  CConvoNetwork net;
  ASSERT_EQ(1, net.LoadWeights(Weights().c_str(), Map().c_str()));
  const std::string wb = dir.File("blob.bin"), mb = dir.File("blob_map.txt");
  ASSERT_EQ(1, net.SaveWeightsBinary(wb.c_str(), mb.c_str()));
  const std::string blob = ReadAll(wb);
  CConvoNetwork m;
  ASSERT_EQ(1, m.LoadWeightsBinary(blob.data(), blob.size(), "first\nsecond\nthird\n"));
  EXPECT_STREQ("first", m.m_ppLabel[0]);
  EXPECT_STREQ("second", m.m_ppLabel[1]);
  EXPECT_EQ(0, m.LoadWeightsBinary(blob.data(), blob.size(), "only\n"));
  EXPECT_EQ(0, m.m_bLoaded);
  EXPECT_EQ(0, m.LoadWeightsBinary(blob.data(), blob.size(), nullptr));
  EXPECT_EQ(0, m.LoadWeightsBinary(nullptr, 0, "a b"));
  // Without a length the in-memory form refuses.
  EXPECT_EQ(0, static_cast<CNetWork&>(m).LoadWeightsBinary(blob.data(), "a b"));
}

TEST_F(ConvoNetworkTest, LabelsFromTheMapFile) {
  CConvoNetwork net;
  ASSERT_EQ(1, net.LoadWeights(Weights().c_str(), Map("onlyone\n").c_str()));
  EXPECT_STREQ("onlyone", net.m_ppLabel[0]);
  EXPECT_STREQ("!", net.m_ppLabel[1]);
  EXPECT_EQ(0, net.LoadWeights(Weights().c_str(), Map(std::string(40, 'L') + "\nK\n").c_str()));
  EXPECT_EQ(0, net.m_bLoaded);
}

TEST_F(ConvoNetworkTest, NotSixteenBySixteenNeverPredicts) {
  CConvoNetwork net;
  ASSERT_EQ(1, net.LoadWeights(Weights(TinyConvoText(16, 12)).c_str(), Map().c_str()));
  EXPECT_EQ(1, net.m_bLoaded);
  ConvoPrediction p = Predict(net, Image16(0), 16, 16);
  EXPECT_EQ(0, p.result);
  EXPECT_EQ(std::string(31, 'x'), p.text);
  EXPECT_EQ(-7, p.classIndex);
  EXPECT_EQ(-1.0f, p.score);
}

TEST_F(ConvoNetworkTest, UnloadedOrBadInputNeverPredicts) {
  CConvoNetwork net;
  EXPECT_EQ(0, Predict(net, Image16(0), 16, 16).result);
  ASSERT_EQ(1, net.LoadWeights(Weights().c_str(), Map().c_str()));
  EXPECT_EQ(0, Predict(net, Image16(0), 0, 16).result);
  EXPECT_EQ(0, Predict(net, Image16(0), 16, 0).result);
}

TEST_F(ConvoNetworkTest, NoClassGivesRejectionWithWorstScore) {
  std::string text = TinyConvoText();
  // An output bias that is not a number: the softmax finds no class.
  size_t last = text.rfind("\n2\n0 0 ");
  text.replace(last, 7, "\n2\nnan 0 ");
  CConvoNetwork net;
  ASSERT_EQ(1, net.LoadWeights(Weights(text).c_str(), Map().c_str()));
  ConvoPrediction p = Predict(net, Image16(0), 16, 16);
  EXPECT_EQ(1, p.result);
  EXPECT_EQ("!", p.text);
  EXPECT_EQ(-1, p.classIndex);
  EXPECT_EQ(200.0f, p.score);
}

TEST_F(ConvoNetworkTest, UnsupportedOperationsAnswerZero) {
  CConvoNetwork net;
  ASSERT_EQ(1, net.LoadWeights(Weights().c_str(), Map().c_str()));
  EXPECT_EQ(0, net.GetID("C"));
  EXPECT_EQ(0, net.GetID("nothing"));
  char text[32];
  int cls = 0, conf = 0;
  float score = 0;
  EXPECT_EQ(0, net.PredictMono16Opt(Image16(0).data(), 16, 16, text, cls, score));
  EXPECT_EQ(0, net.RecognizeChar(Image16(0).data(), 16, 16, text, nullptr, conf, 100, 0, 0, 0));
}

}  // namespace

// The layer outputs are kept from prediction to prediction: every prediction
// of one network, through models of a smaller, a larger, the smaller and the
// larger input again, gives what a fresh network with the same model gives.
TEST_F(ConvoNetworkTest, KeptLayerOutputsGiveWhatAFreshNetworkGives) {
  const std::string large = Weights(TinyConvoText(16, 16));
  const std::string small = dir.Write("small.cnn", TinyConvoText(8, 8));
  const std::string map = Map();
  CConvoNetwork used;
  const std::string* models[] = {&small, &large, &small, &large};
  for (const std::string* model : models) {
    ASSERT_EQ(1, used.LoadWeights(model->c_str(), map.c_str()));
    const int side = used.m_nInWidth;
    for (int seed = 0; seed < 6; ++seed) {
      CConvoNetwork fresh;
      ASSERT_EQ(1, fresh.LoadWeights(model->c_str(), map.c_str()));
      std::vector<float> input(static_cast<size_t>(side * side));
      // Background, ink, then blocks of ink of growing size.
      for (int i = 0; i < side * side; ++i) {
        const int x = i % side, y = i / side, b = seed - 1;
        input[i] = seed == 0 ? 0.0f : seed == 1 ? 1.0f : ((x / b + y / b) % 2 == 0 ? 1.0f : 0.0f);
      }
      int usedClass = -2, freshClass = -2;
      float usedP = -1.0f, freshP = -1.0f;
      used.RecognizeObject(input.data(), side, side, usedClass, usedP);
      fresh.RecognizeObject(input.data(), side, side, freshClass, freshP);
      EXPECT_EQ(usedClass, freshClass) << side << " " << seed;
      EXPECT_EQ(usedP, freshP) << side << " " << seed;
    }
  }
}
