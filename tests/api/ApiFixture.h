// Shared set-up of the API tests: scripted stages, reset globals, an INI file.
#ifndef TESTS_API_APIFIXTURE_H
#define TESTS_API_APIFIXTURE_H

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "StageScript.h"
#include "ZorLpr.h"
#include "ZorLprGlobals.h"

// Paths WriteTempFile made in the running test; ApiTest removes them at its end.
inline std::set<std::string>& TempFiles() {
  static std::set<std::string> paths;
  return paths;
}

inline std::string WriteTempFile(const std::string& name, const std::string& content) {
  // Per process: ctest runs the test cases in parallel.
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  TempFiles().insert(path);
  return path;
}

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stagescript::Reset();
    g_latestWidthRoi = 0;
    g_latestHeightRoi = 0;
    g_latestWidthPlate = 0;
    g_isPrintCount = 0;
    g_isEnableDayNightMode = false;
    g_nModeDayNight = 0;
    m_ini = WriteTempFile("api_test.ini", "[DebugMode]\nUseDebugMsg = 0\n");
  }
  void TearDown() override {
    for (const std::string& path : TempFiles()) std::remove(path.c_str());
    TempFiles().clear();
  }

  // A recognizer whose configuration is loaded.
  void Load(CZorLpr& lpr) {
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(lpr.SetIniFile(m_ini.c_str()), 1);
    ::testing::internal::GetCapturedStdout();
  }

  // Runs one frame and returns what RunLPR printed.
  static std::string Run(CZorLpr& lpr, const unsigned char* frame, int width, int height,
                         _tagZorLprParam* param, int* result) {
    ::testing::internal::CaptureStdout();
    *result = lpr.RunLPR(frame, width, height, param);
    return ::testing::internal::GetCapturedStdout();
  }

  std::string m_ini;
};

#endif
