// Fully connected network: files, prediction and its analytic results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ModelFixtures.h"
#include "NeuralNetwork.h"

namespace {

// Return value and outputs of one PredictMono16 call.
struct Prediction {
  int result;
  std::string text;
  int classIndex;
  float score;
};

// The text buffer is filled with 'x' and the class and score get the sentinels -7 and -1 before
// the call, so a test can tell whether PredictMono16 wrote them at all.
Prediction Predict(CNetWork& net, std::vector<unsigned char> image, int width, int height) {
  Prediction p{0, "", -7, -1.0f};
  char text[32];
  memset(text, 'x', sizeof(text));
  // With the terminator at the end, an untouched buffer reads back as 31 'x' characters.
  text[31] = '\0';
  p.result = net.PredictMono16(image.data(), width, height, text, p.classIndex, p.score);
  p.text = text;
  return p;
}

// One hidden unit keyed on pixel (0, 0): it is about 1 when the input there is
// 1.0 and about 0 when it is 0.0. Class "BG" wins when the unit is on, "INK"
// when it is off.
void MakePixelNetwork(CNeuralNetwork& net) {
  // The hidden unit's input is 20 * in0 - 10, so +10 or -10. Output 0 is 10 * 1024 times the unit
  // with no bias, output 1 is fixed at 5 * 1024; after the division by 1024 that is about 10
  // against 5 with the unit on and 0 against 5 with it off.
  MakeBiasNetwork(net, 0.0, 5.0 * 1024, "BG", "INK");
  net.m_ppWeightHidden[0][0] = 20.0;
  net.m_ppWeightHidden[0][256] = -10.0;
  net.m_ppWeightOutput[0][0] = 10.0 * 1024;
}

// Pixels map inverted: value 1 becomes input 0.0 and value 0 becomes 1.0. An all-zero image
// therefore turns the hidden unit on and gives "BG".
TEST(NeuralNetworkPrediction, InkIsZeroAndBackgroundOne) {
  CNeuralNetwork net;
  MakePixelNetwork(net);
  net.m_bLoaded = 1;
  std::vector<unsigned char> img = Image16(0);
  EXPECT_EQ("BG", Predict(net, img, 16, 16).text);
  img[0] = 1;
  Prediction ink = Predict(net, img, 16, 16);
  EXPECT_EQ(1, ink.result);
  EXPECT_EQ("INK", ink.text);
  EXPECT_EQ(1, ink.classIndex);
  // After a prediction, m_ppInput[0] holds the scaled inputs, and index 256 holds the constant 1.0
  // that multiplies each row's bias weight.
  EXPECT_DOUBLE_EQ(0.0, net.m_ppInput[0][0]);
  EXPECT_DOUBLE_EQ(1.0, net.m_ppInput[0][1]);
  EXPECT_DOUBLE_EQ(1.0, net.m_ppInput[0][256]);
  // A 0/255 image: 255 becomes 254, read as 254/255, background-like.
  img[0] = 255;
  EXPECT_EQ("BG", Predict(net, img, 16, 16).text);
  // Input 254/255 gives the hidden unit about 20 * 0.996 - 10 = 9.9, still on.
  EXPECT_DOUBLE_EQ(254.0 / 255.0, net.m_ppInput[0][0]);
  // Images of other sizes go through the mapper: ink at the top left corner.
  std::vector<unsigned char> wide(20 * 24, 0);
  // Four ink pixels at the top left of a 20 by 24 image are enough for the mapped pixel (0, 0) to
  // read as ink.
  wide[0] = wide[1] = wide[20] = wide[21] = 1;
  EXPECT_EQ("INK", Predict(net, wide, 20, 24).text);
}

// The score is 200 * (1 - p) for the winning class, so lower means surer. For example, bias 1024 *
// ln 19 against 0 gives softmax odds 19 : 1, p = 0.95 and score 10; an output of 3e6 / 1024 must
// come out as p = 1 and score 0, not overflow.
TEST(NeuralNetworkPrediction, ScoreFollowsTheSoftmax) {
  struct Case {
    double bias0, bias1;
    int classIndex;
    float score;
  };
  const Case cases[] = {
      {1024 * std::log(19.0), 0.0, 0, 10.0f},  // p = 0.95
      {1024 * std::log(9.0), 0.0, 0, 20.0f},   // p = 0.9
      {0.0, 1024 * std::log(3.0), 1, 50.0f},   // p = 0.75 for the second class
      {512.0, 512.0, 0, 100.0f},               // a tie: the lower index, p = 0.5
      {3.0e6, 0.0, 0, 0.0f},                   // large outputs stay finite
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bias0);
    CNeuralNetwork net;
    MakeBiasNetwork(net, c.bias0, c.bias1);
    net.m_bLoaded = 1;
    Prediction p = Predict(net, Image16(0), 16, 16);
    EXPECT_EQ(1, p.result);
    EXPECT_EQ(c.classIndex, p.classIndex);
    EXPECT_NEAR(c.score, p.score, 1e-4);
  }
}

TEST(NeuralNetworkPrediction, ClassZeroUnlessAnOutputBeatsTheStartingBest) {
  // Outputs of about -2.9e9, both below the starting best of -2147483647:
  // no output replaces it and the class stays the first one.
  CNeuralNetwork low;
  // After the 1024 scaling, class 1's output is higher by 1, yet class 0 is reported.
  MakeBiasNetwork(low, -3.0e12, -3.0e12 + 1024);
  low.m_bLoaded = 1;
  Prediction p = Predict(low, Image16(0), 16, 16);
  EXPECT_EQ(1, p.result);
  EXPECT_EQ(0, p.classIndex);
  EXPECT_EQ("A", p.text);
  // Without working arrays the forward pass reports class 0, probability 0.
  CNeuralNetwork empty;
  int classIndex = 5;
  double probability = 0.5;
  // Both outputs are overwritten (from 5 and 0.5), not left as they were.
  empty.FeedForward(classIndex, probability);
  EXPECT_EQ(0, classIndex);
  EXPECT_EQ(0.0, probability);
}

// Each of the four models is refused for its own reason: never marked loaded, a height of 12
// against a width of 16, 255 inputs instead of 16 * 16, and no working arrays at all.
TEST(NeuralNetworkPrediction, RefusesUnusableModelsAndInputs) {
  CNeuralNetwork unloaded;
  MakeBiasNetwork(unloaded, 0, 0);
  CNeuralNetwork notSquare;
  MakeBiasNetwork(notSquare, 0, 0);
  notSquare.m_bLoaded = 1;
  notSquare.m_nInHeight = 12;
  CNeuralNetwork wrongInputs(255, 1, 2);
  wrongInputs.m_nInWidth = wrongInputs.m_nInHeight = 16;
  wrongInputs.m_bLoaded = 1;
  CNeuralNetwork empty;
  empty.m_bLoaded = 1;
  empty.m_nInWidth = empty.m_nInHeight = 16;
  empty.m_nInput = 256;
  for (CNeuralNetwork* net : {&unloaded, &notSquare, &wrongInputs, &empty}) {
    Prediction p = Predict(*net, Image16(0), 16, 16);
    // On refusal every output keeps Predict's sentinel, so nothing is written before the checks
    // fail.
    EXPECT_EQ(0, p.result);
    EXPECT_EQ(std::string(31, 'x'), p.text);
    EXPECT_EQ(-7, p.classIndex);
    EXPECT_EQ(-1.0f, p.score);
  }
  CNeuralNetwork good;
  MakeBiasNetwork(good, 0, 0);
  good.m_bLoaded = 1;
  // A usable model still refuses a zero width or a negative height.
  EXPECT_EQ(0, Predict(good, Image16(0), 0, 16).result);
  EXPECT_EQ(0, Predict(good, Image16(0), 16, -1).result);
}

TEST(NeuralNetworkPrediction, TextBufferIsClearedBeforeTheLabel) {
  CNeuralNetwork net;
  MakeBiasNetwork(net, 100, 0, "Z");
  net.m_bLoaded = 1;
  char text[32];
  memset(text, 'x', sizeof(text));
  int cls = 0;
  float score = 0;
  ASSERT_EQ(1, net.PredictMono16(Image16(0).data(), 16, 16, text, cls, score));
  EXPECT_EQ('Z', text[0]);
  // All 31 bytes after the label are zero, so the whole buffer is cleared before the label is
  // copied in, not merely terminated.
  for (int i = 1; i < 32; ++i) EXPECT_EQ('\0', text[i]) << i;
}

TEST(NeuralNetworkPrediction, OwnRecognizeCharComparesTruncatedScore) {
  CNeuralNetwork net;
  // ln 3 odds give p = 0.75, so the score is 200 * 0.25 = 50.
  MakeBiasNetwork(net, 1024 * std::log(3.0), 0);  // score 50
  net.m_bLoaded = 1;
  char text[32];
  int conf = -1;
  // RecognizeChar returns 1 when the integer score is below the threshold (50 < 51) and 0 when it
  // equals it.
  EXPECT_EQ(1, net.RecognizeChar(Image16(0).data(), 16, 16, text, nullptr, conf, 51, 0, 0, 0));
  EXPECT_EQ(50, conf);
  EXPECT_EQ(0, net.RecognizeChar(Image16(0).data(), 16, 16, text, nullptr, conf, 50, 0, 0, 0));
  // Nothing predicted: the confidence is the untouched score of 200.
  net.m_bLoaded = 0;
  EXPECT_EQ(1, net.RecognizeChar(Image16(0).data(), 16, 16, text, nullptr, conf, 900, 0, 0, 0));
  EXPECT_EQ(200, conf);
}

// The model is saved and read back with LoadWeights first, because the fixed-point weights used by
// PredictMono16Opt are filled when weights are loaded.
TEST(NeuralNetworkPrediction, FixedPointVariantAgreesOnMappedImages) {
  CNeuralNetwork net;
  MakePixelNetwork(net);
  TempDir dir;
  std::string w = dir.File("w.txt"), m = dir.File("m.txt");
  ASSERT_EQ(1, net.SaveWeightsText(w.c_str(), m.c_str()));
  CNeuralNetwork loaded;
  ASSERT_EQ(1, loaded.LoadWeights(w.c_str(), m.c_str()));
  std::vector<unsigned char> img(20 * 24, 0);
  char text[32];
  int cls = -1;
  float score = -1;
  ASSERT_EQ(1, loaded.PredictMono16Opt(img.data(), 20, 24, text, cls, score));
  EXPECT_STREQ("BG", text);
  // The fixed-point score must stay within 0.05 of the floating-point path on the same mapped
  // image.
  EXPECT_NEAR(Predict(loaded, img, 20, 24).score, score, 0.05);
  img[0] = img[1] = img[20] = img[21] = 1;
  ASSERT_EQ(1, loaded.PredictMono16Opt(img.data(), 20, 24, text, cls, score));
  EXPECT_STREQ("INK", text);
  EXPECT_EQ(1, cls);
}

TEST(NeuralNetworkStatistics, MeanAndStandardDeviation) {
  const unsigned char bytes[] = {1, 2, 3};
  EXPECT_DOUBLE_EQ(2.0, Mean(bytes, 3));
  // The result is sqrt((1 + 0 + 1) / 2) = 1, so the sum is divided by n - 1. With one byte (value
  // 1 about mean 0) the result is 1.0, so that case does not divide by zero.
  EXPECT_DOUBLE_EQ(1.0, StandardDeviation(bytes, 3, 2.0));
  EXPECT_DOUBLE_EQ(0.0, Mean(bytes, 0));
  EXPECT_DOUBLE_EQ(0.0, StandardDeviation(bytes, 0, 0.0));
  EXPECT_DOUBLE_EQ(1.0, StandardDeviation(bytes, 1, 0.0));
}

// Each test gets a fresh directory with text paths w and m and binary paths wb and mb.
class NeuralNetworkFiles : public testing::Test {
 protected:
  TempDir dir;
  std::string w = dir.File("w.txt"), m = dir.File("m.txt");
  std::string wb = dir.File("w.bin"), mb = dir.File("m.bin");
};

TEST_F(NeuralNetworkFiles, TextFormatLayout) {
  CNeuralNetwork net(1, 1, 1);
  net.m_nInWidth = 1;
  net.m_nInHeight = 1;
  net.m_ppWeightHidden[0][0] = 0.25;  // weight
  net.m_ppWeightHidden[0][1] = -1.5;  // bias
  net.m_ppWeightOutput[0][0] = 2.0;
  net.m_ppWeightOutput[0][1] = 0.125;
  strcpy(net.m_ppLabel[0], "Q");
  ASSERT_EQ(1, net.SaveWeightsText(w.c_str(), m.c_str()));
  // The header is width, height, inputs, hidden and outputs; each row is written bias first with
  // 15 decimals, although the bias is stored last in memory.
  EXPECT_EQ("1 1 1 1 1\n-1.500000000000000 0.250000000000000\n0.125000000000000 2.000000000000000\n", ReadAll(w));
  EXPECT_EQ("Q\n", ReadAll(m));
}

TEST_F(NeuralNetworkFiles, TextAndBinaryRoundTripsPredictAlike) {
  CNeuralNetwork net(256, 3, 4);
  net.m_nInWidth = net.m_nInHeight = 16;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k <= 256; ++k) net.m_ppWeightHidden[j][k] = std::sin(0.37 * (j * 257 + k)) * 0.3;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k <= 3; ++k) net.m_ppWeightOutput[i][k] = std::cos(1.3 * (i * 4 + k)) * 3000.0;
  const char* labels[4] = {"0", "ZA", "ga", "9"};
  for (int i = 0; i < 4; ++i) strcpy(net.m_ppLabel[i], labels[i]);
  ASSERT_EQ(1, net.SaveWeightsText(w.c_str(), m.c_str()));

  CNeuralNetwork text;
  ASSERT_EQ(1, text.LoadWeights(w.c_str(), m.c_str()));
  EXPECT_EQ(1, text.m_bLoaded);
  // Weights come back to single precision with the bias last in each row.
  EXPECT_EQ(static_cast<double>(static_cast<float>(net.m_ppWeightHidden[2][256])), text.m_ppWeightHidden[2][256]);
  EXPECT_EQ(static_cast<double>(static_cast<float>(net.m_ppWeightOutput[3][0])), text.m_ppWeightOutput[3][0]);
  // Fixed-point output weights are the float weight times 8192, truncated by the int cast, at
  // index class * (hidden + 1) + input, here 3 * 4 + 3.
  EXPECT_EQ(static_cast<int>(static_cast<float>(net.m_ppWeightOutput[3][3]) * 8192.0f),
            text.m_pFixWeightOutput[3 * 4 + 3]);
  ASSERT_EQ(1, text.SaveWeightsBinary(wb.c_str(), mb.c_str()));
  // 20 header bytes plus 8 bytes per weight: 3 hidden rows of 256 + 1 and 4 output rows of 3 + 1
  // give 20 + 8 * 787 = 6316.
  EXPECT_EQ(20u + 8u * (3 * 257 + 4 * 4), ReadAll(wb).size());

  CNeuralNetwork binary;
  ASSERT_EQ(1, binary.LoadWeightsBinary(wb.c_str(), mb.c_str()));
  CNeuralNetwork text2;
  ASSERT_EQ(1, text.SaveWeightsText(dir.File("w2.txt").c_str(), dir.File("m2.txt").c_str()));
  ASSERT_EQ(1, text2.LoadWeights(dir.File("w2.txt").c_str(), dir.File("m2.txt").c_str()));

  for (int seed = 0; seed < 12; ++seed) {
    std::vector<unsigned char> img(256);
    // About three pixels in seven are ink, the pattern shifting with the seed.
    for (int i = 0; i < 256; ++i) img[i] = ((i * 31 + seed * 17) % 7) < 3 ? 1 : 0;
    Prediction a = Predict(text, img, 16, 16);
    Prediction b = Predict(binary, img, 16, 16);
    Prediction c = Predict(text2, img, 16, 16);
    EXPECT_EQ(1, a.result);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.classIndex, b.classIndex);
    // Scores must match exactly, not just the class, so all three load paths must produce
    // identical weights.
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.text, c.text);
    EXPECT_EQ(a.score, c.score);
  }
}

TEST_F(NeuralNetworkFiles, BinaryFileLengthFollowsTheCounts) {
  CNeuralNetwork net(256, 40, 35);
  net.m_nInWidth = net.m_nInHeight = 16;
  ASSERT_EQ(1, net.SaveWeightsBinary(wb.c_str(), mb.c_str()));
  // 40 * 257 + 35 * 41 = 11715 weights, so 20 + 8 * 11715 = 93740 bytes.
  EXPECT_EQ(20u + 8u * (40 * 257 + 35 * 41), ReadAll(wb).size());
}

TEST_F(NeuralNetworkFiles, MapFileVariants) {
  WriteBiasNetwork(dir, "n", 0, 0);
  std::string weights = dir.File("n.txt");
  CNeuralNetwork net;
  // Labels separated by blanks on one line.
  ASSERT_EQ(1, net.LoadWeights(weights.c_str(), dir.Write("one_line.txt", "ab  cd").c_str()));
  EXPECT_STREQ("ab", net.m_ppLabel[0]);
  EXPECT_STREQ("cd", net.m_ppLabel[1]);
  // Fewer labels than classes: the missing ones are "!".
  ASSERT_EQ(1, net.LoadWeights(weights.c_str(), dir.Write("short.txt", "ab\n").c_str()));
  EXPECT_STREQ("!", net.m_ppLabel[1]);
  // 31 characters fit; 32 fail the load.
  ASSERT_EQ(1, net.LoadWeights(weights.c_str(), dir.Write("l31.txt", std::string(31, 'q') + "\nx\n").c_str()));
  EXPECT_EQ(std::string(31, 'q'), net.m_ppLabel[0]);
  // A 32-character label leaves no room for the terminator in its 32-byte slot, so the load fails
  // and the network is marked unloaded.
  EXPECT_EQ(0, net.LoadWeights(weights.c_str(), dir.Write("l32.txt", std::string(32, 'q') + "\nx\n").c_str()));
  EXPECT_EQ(0, net.m_bLoaded);
}

// Unlike the text loader, the binary loader accepts a missing map file but fails on one that holds
// fewer labels than classes.
TEST_F(NeuralNetworkFiles, BinaryLoaderLabels) {
  WriteBiasNetwork(dir, "n", 0, 0);
  CNeuralNetwork text;
  ASSERT_EQ(1, text.LoadWeights(dir.File("n.txt").c_str(), dir.File("n_map.txt").c_str()));
  ASSERT_EQ(1, text.SaveWeightsBinary(wb.c_str(), mb.c_str()));
  CNeuralNetwork net;
  // Without a map file the network loads and every label is "!".
  ASSERT_EQ(1, net.LoadWeightsBinary(wb.c_str(), dir.File("absent.txt").c_str()));
  EXPECT_STREQ("!", net.m_ppLabel[0]);
  EXPECT_STREQ("!", net.m_ppLabel[1]);
  ASSERT_EQ(1, net.LoadWeightsBinary(wb.c_str(), dir.Write("two.txt", "x1\nyy").c_str()));
  EXPECT_STREQ("x1", net.m_ppLabel[0]);
  EXPECT_STREQ("yy", net.m_ppLabel[1]);
  // The label text running out before the last class fails.
  EXPECT_EQ(0, net.LoadWeightsBinary(wb.c_str(), dir.Write("one.txt", "x1\n").c_str()));
  EXPECT_EQ(0, net.m_bLoaded);
}

TEST_F(NeuralNetworkFiles, WritersReportUnwritableFiles) {
  CNeuralNetwork net;
  MakeBiasNetwork(net, 0, 0);
  const std::string bad = dir.File("no/such/dir/x");
  // Each writer returns 0 when either of its two files cannot be opened.
  EXPECT_EQ(0, net.SaveWeightsText(bad.c_str(), m.c_str()));
  EXPECT_EQ(0, net.SaveWeightsText(w.c_str(), bad.c_str()));
  EXPECT_EQ(0, net.SaveWeightsBinary(bad.c_str(), mb.c_str()));
  EXPECT_EQ(0, net.SaveWeightsBinary(wb.c_str(), bad.c_str()));
  CNeuralNetwork empty;
  // A network with no arrays writes nothing and also returns 0.
  EXPECT_EQ(0, empty.SaveWeightsText(w.c_str(), m.c_str()));
}

TEST_F(NeuralNetworkFiles, FailedReloadLeavesTheNetworkUnloaded) {
  std::string weights = WriteBiasNetwork(dir, "n", 100, 0);
  CNeuralNetwork net;
  ASSERT_EQ(1, net.LoadWeights(weights.c_str(), dir.File("n_map.txt").c_str()));
  // A failed load clears m_bLoaded even after an earlier success, and prediction is refused from
  // then on.
  EXPECT_EQ(0, net.LoadWeights(dir.File("absent.txt").c_str(), dir.File("n_map.txt").c_str()));
  EXPECT_EQ(0, net.m_bLoaded);
  EXPECT_EQ(0, Predict(net, Image16(0), 16, 16).result);
  // A rejected header keeps the values read and refuses to predict.
  EXPECT_EQ(0, net.LoadWeights(dir.Write("zero.txt", "16 16 256 0 10\n").c_str(), dir.File("n_map.txt").c_str()));
  EXPECT_EQ(0, net.m_nHidden);
  EXPECT_EQ(0, Predict(net, Image16(0), 16, 16).result);
  EXPECT_EQ(0, net.SaveWeightsText(w.c_str(), m.c_str()));
}

// GetID compares whole labels in class order: with duplicate labels the lower index wins, a longer
// string is not matched by prefix, and a network without labels finds nothing.
TEST(NeuralNetworkLabels, GetIDFindsTheFirstMatch) {
  CNeuralNetwork net;
  MakeBiasNetwork(net, 0, 0, "7", "7");
  EXPECT_EQ(0, net.GetID("7"));
  EXPECT_EQ(-1, net.GetID("77"));
  EXPECT_EQ(-1, net.GetID(""));
  CNeuralNetwork empty;
  EXPECT_EQ(-1, empty.GetID("7"));
}

}  // namespace
