// Small hand-built models and file helpers shared by the classifier tests.
#ifndef TESTS_CHARRECOG_MODELFIXTURES_H
#define TESTS_CHARRECOG_MODELFIXTURES_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "NeuralNetwork.h"

// A directory of its own per test case, removed afterwards.
class TempDir {
 public:
  TempDir() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info ? info->test_suite_name() : "t") + "_" + (info ? info->name() : "t");
    for (char& c : name)
      if (c == '/') c = '_';
    m_path = std::filesystem::temp_directory_path() / ("charrecog_" + std::to_string(getpid()) + "_" + name);
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  std::string File(const std::string& name) const { return (m_path / name).string(); }
  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream out(File(name), std::ios::binary);
    out << content;
    return File(name);
  }

 private:
  std::filesystem::path m_path;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 16 by 16 image (one byte per pixel, ink 1) filled with value.
inline std::vector<unsigned char> Image16(unsigned char value = 0) { return std::vector<unsigned char>(256, value); }

// 256-1-2 network, all weights zero except the output biases: the classes
// get the probabilities of a softmax over (bias0, bias1) / 1024.
inline void MakeBiasNetwork(CNeuralNetwork& net, double bias0, double bias1, const char* label0 = "A",
                            const char* label1 = "B") {
  net.m_nInput = 256;
  net.m_nHidden = 1;
  net.m_nOutput = 2;
  net.InitMem();
  net.m_nInWidth = 16;
  net.m_nInHeight = 16;
  net.m_ppWeightOutput[0][1] = bias0;
  net.m_ppWeightOutput[1][1] = bias1;
  snprintf(net.m_ppLabel[0], 32, "%s", label0);
  snprintf(net.m_ppLabel[1], 32, "%s", label1);
}

// Writes a bias network's text weight and map files; returns the weight path.
inline std::string WriteBiasNetwork(const TempDir& dir, const std::string& stem, double bias0, double bias1,
                                    const char* label0 = "A", const char* label1 = "B") {
  CNeuralNetwork net(256, 1, 2);
  MakeBiasNetwork(net, bias0, bias1, label0, label1);
  std::string w = dir.File(stem + ".txt"), m = dir.File(stem + "_map.txt");
  EXPECT_EQ(1, net.SaveWeightsText(w.c_str(), m.c_str()));
  return w;
}

// Text form of a tiny convolutional model over 16 by 16 inputs:
// conv1 3x3, 2 channels: channel 0 the centre kernel (1 - pixel: ink
// indicator), channel 1 the corner kernel (1 - pixel up and left, so zero
// padding reads as ink along the top row and left column);
// conv2 1x1 identity; fc1 sums each channel over the 4x4 pooled map;
// fc2 identity to classes "C" and "K".
inline std::string TinyConvoText(int width = 16, int height = 16) {
  std::ostringstream s;
  s << width << " " << height << "\n";
  s << "3 3 1 2\n";
  for (int dy = 0; dy < 3; ++dy)
    for (int dx = 0; dx < 3; ++dx) {
      float centre = (dy == 1 && dx == 1) ? -1.0f : 0.0f;
      float corner = (dy == 0 && dx == 0) ? -1.0f : 0.0f;
      s << centre << " " << corner << " ";
    }
  s << "\n2\n1 1 ";
  s << "\n1 1 2 2\n1 0 0 1 ";
  s << "\n2\n0 0 ";
  const int flat = (width / 4) * (height / 4) * 2;
  s << "\n" << flat << " 2\n";
  for (int r = 0; r < flat; ++r) s << (r % 2 == 0 ? "1 0 " : "0 1 ");
  s << "\n2\n0 0 ";
  s << "\n2 2\n1 0 0 1 ";
  s << "\n2\n0 0 ";
  return s.str();
}

#endif
