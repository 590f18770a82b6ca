#include "Segmentation.h"

#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

const std::string kModels = std::string(ZOR_TEST_SOURCE_DIR) + "/data/models/";

std::string TempFile(const std::string& name, const std::string& content) {
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
  std::ofstream(path) << content;
  return path;
}

int ReadIni(CSegmentation& seg, const std::string& ini) {
  std::string text = ini;
  return seg.ReadIniFile(&text[0], static_cast<int>(text.size()));
}

TEST(Segmentation, ConfigurationResultIsTheRecognizerLoadingResult) {
  const std::string weights = kModels + "placeholder_fc.txt";
  const std::string map = kModels + "placeholder_map.txt";
  const std::string notAModel = TempFile("not_a_model.txt", "1\n");
  const struct {
    std::string ini;
    int result;
  } cases[] = {
      {"[CharRecog]\nWeight_OCR_FileName = " + weights + "\nMap_OCR_FileName = " + map + "\n", 1},
      {"[CharRecog]\nWeight_OCR0_FileName = " + weights + "\nMap_OCR0_FileName = " + map + "\n", 1},
      // a readable file that is no model does not load
      {"[CharRecog]\nWeight_OCR_FileName = " + notAModel + "\nMap_OCR_FileName = " + map + "\n", 0},
      {"[charrecog]\nWeight_OCR_FileName = /nonexistent/weights.txt\nMap_OCR_FileName = " + map + "\n", 0},
      {"[CharRecog]\nvyso_tot = 5\n", 0},
      {"[Other]\nWeight_OCR_FileName = " + weights + "\nMap_OCR_FileName = " + map + "\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    CSegmentation seg;
    EXPECT_EQ(ReadIni(seg, c.ini), c.result) << c.ini;
    ASSERT_NE(seg.m_pCharRecog, nullptr) << "the recognizer is created whatever it loads";
  }
}

TEST(Segmentation, ConfigurationFillsOwnSettingsAndTheParameterRecord) {
  CSegmentation seg;
  EXPECT_EQ(seg.m_nmax_num_chars, 9);
  EXPECT_EQ(seg.m_nMaxCountCharRow2, 5);
  ReadIni(seg,
          "[CharRecog]\nmax_num_chars = 8\nMinCountCharRow1 = 2\nvyso_tot = 7\n"
          "PerCentWidthFindCol = 35\nmaxObjobjectForRotate = 150\n");
  EXPECT_EQ(seg.m_nmax_num_chars, 8);
  EXPECT_EQ(seg.m_nMinCountCharRow1, 2);
  EXPECT_EQ(seg.m_nvyso_tot, 7);
  EXPECT_EQ(seg.m_nmin_num_chars, 6);
  EXPECT_FLOAT_EQ(seg.m_pImageUtility->PerCentWidthFindCol, 0.35f);
  EXPECT_EQ(seg.m_pImageUtility->maxObjobjectForRotate, 150);
}

TEST(Segmentation, SecondConfigurationKeepsTheRecognizer) {
  CSegmentation seg;
  const std::string ini = "[CharRecog]\nWeight_OCR_FileName = " + kModels +
                          "placeholder_fc.txt\nMap_OCR_FileName = " + kModels + "placeholder_map.txt\n";
  EXPECT_EQ(ReadIni(seg, ini), 1);
  CCharRecog* first = seg.m_pCharRecog;
  EXPECT_EQ(ReadIni(seg, ini), 1);
  EXPECT_EQ(seg.m_pCharRecog, first);
}

TEST(Segmentation, ReadsNoCandidateYet) {
  CSegmentation seg;
  EXPECT_EQ(seg.m_nInvertHint, -1);
  unsigned char image[16 * 8] = {0};
  TextRawRegion candidate;
  CArray<SegmentText, SegmentText&> segments;
  EXPECT_EQ(seg.TextSegmentation(image, 16, 8, candidate, segments), 0);
  EXPECT_EQ(segments.GetSize(), 0);
}

}  // namespace
