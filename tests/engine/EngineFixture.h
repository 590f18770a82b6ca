// Fixture of the engine-step tests: a scripted stage set, an INI file and
// frames whose pixels tell where they came from.
#ifndef TESTS_ENGINE_ENGINEFIXTURE_H
#define TESTS_ENGINE_ENGINEFIXTURE_H

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "EngineProcess.h"
#include "StageScript.h"

class EngineStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stagescript::Reset();
    // Per process: ctest runs the test cases in parallel.
    m_ini = ::testing::TempDir() + std::to_string(getpid()) + "_engine_steps.ini";
    std::ofstream(m_ini, std::ios::binary | std::ios::trunc) << "[Tracks]\nAssumedFps = 7\n";
  }
  void TearDown() override { std::remove(m_ini.c_str()); }

  // Loads the configuration and forgets what the loading left in the script.
  void Load(CEngineProcess& engine) {
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(engine.ReadIniFile(m_ini.c_str()), 1);
    ::testing::internal::GetCapturedStdout();
    stagescript::Get().iniReaders.clear();
  }

  // Grey frame whose pixel (x, y) is (x + 3 * y) & 255.
  static cv::Mat Grey(int width, int height) {
    cv::Mat m(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) m.at<unsigned char>(y, x) = static_cast<unsigned char>((x + 3 * y) & 255);
    return m;
  }

  // Colour frame whose channels at (x, y) are x, y and x + y (each & 255).
  static cv::Mat Colour(int width, int height) {
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<unsigned char>(x & 255), static_cast<unsigned char>(y & 255),
                                          static_cast<unsigned char>((x + y) & 255));
    return m;
  }

  static std::vector<unsigned char> Bytes(const cv::Mat& m) {
    const cv::Mat c = m.isContinuous() ? m : m.clone();
    return std::vector<unsigned char>(c.data, c.data + c.total() * c.elemSize());
  }

  static cv::Rect RectOf(const qelLPRDetectResult& r) { return cv::Rect(r.m_nX, r.m_nY, r.m_nWidth, r.m_nHeight); }

  static std::string Captured() { return ::testing::internal::GetCapturedStdout(); }
  static void Capture() { ::testing::internal::CaptureStdout(); }

  std::string m_ini;
};

#endif
