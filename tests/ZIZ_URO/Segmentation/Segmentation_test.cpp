/*
 * Checks how CSegmentation takes its configuration and how one segmentation call treats a blank
 * candidate. ReadIni hands ReadIniFile a writable copy of an INI text, and the tests compare the
 * return value and the public members, including the m_pImageUtility record, against the keys they
 * set. Each test builds a fresh CSegmentation, so no setting carries over from another test. Tests
 * that hold a recog_double::Guard script or count what the character recognizer does, and the
 * guard limits that to the test's scope.
 */
#include "Segmentation.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "SegTestUtil.h"

namespace {

// Directory of the placeholder model files that the loading cases point their weight and map keys
// at.
const std::string kModels = std::string(ZOR_TEST_SOURCE_DIR) + "/data/models/";

std::string TempFile(const std::string& name, const std::string& content) {
  // The process id in the name keeps test processes that run at the same time from writing the
  // same file.
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // its path is returned.
  std::ofstream(path) << content;
  return path;
}

int ReadIni(CSegmentation& seg, const std::string& ini) {
  std::string text = ini;
  // ReadIniFile takes a non-const char pointer, so the text is copied first; for the empty case,
  // &text[0] still points at the string's terminator and the size passed is 0.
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
  // A new CSegmentation per case, so a recognizer loaded by an earlier case cannot decide a later
  // result.
  for (const auto& c : cases) {
    CSegmentation seg;
    EXPECT_EQ(ReadIni(seg, c.ini), c.result) << c.ini;
    // ASSERT stops the loop at the first case without a recognizer, because the cases after it
    // would not show anything new.
    ASSERT_NE(seg.m_pCharRecog, nullptr) << "the recognizer is created whatever it loads";
  }
  // The file is removed only after every case has run, because the third case reads it.
  std::remove(notAModel.c_str());
}

TEST(Segmentation, ConfigurationFillsOwnSettingsAndTheParameterRecord) {
  CSegmentation seg;
  EXPECT_EQ(seg.m_nmax_num_chars, 9);
  EXPECT_EQ(seg.m_nMaxCountCharRow2, 5);
  EXPECT_EQ(seg.m_nvyso_tot, 10) << "the constructor's tolerance until the key is read";
  ReadIni(seg,
          "[CharRecog]\nmax_num_chars = 8\nMinCountCharRow1 = 2\nvyso_tot = 7\n"
          "PerCentWidthFindCol = 35\nmaxObjobjectForRotate = 150\n");
  EXPECT_EQ(seg.m_nmax_num_chars, 8);
  EXPECT_EQ(seg.m_nMinCountCharRow1, 2);
  EXPECT_EQ(seg.m_nvyso_tot, 7);
  // Setting max_num_chars to 8 leaves min_num_chars at its default of 6; it is not derived from
  // the maximum.
  EXPECT_EQ(seg.m_nmin_num_chars, 6);
  // The key's percentage is stored as a fraction: 35 becomes 0.35.
  EXPECT_FLOAT_EQ(seg.m_pImageUtility->PerCentWidthFindCol, 0.35f);
  EXPECT_EQ(seg.m_pImageUtility->maxObjobjectForRotate, 150);
}

TEST(Segmentation, EmptySectionGivesTheKeyDefaults) {
  CSegmentation seg;
  // Settings changed first, so that the defaults have to be written back.
  ReadIni(seg,
          "[CharRecog]\nUseFilterReMoveBorder = 3\nvyso_tot = 8\nUseFilterEnhance = 1\nUseFilterStanda = 1\n"
          "max_num_chars = 4\nmin_num_chars = 2\nMinCountCharRow1 = 7\nMaxCountCharRow1 = 7\n"
          "MinCountCharRow2 = 7\nMaxCountCharRow2 = 7\nmaxObjobjectForRotate = 9\nMaxRaw1 = 9\n");
  // An empty section has to overwrite every value from the first read, so each member below holds
  // its key's default. vyso_tot becomes 5 here, not the constructor's 10.
  ReadIni(seg, "[CharRecog]\n");
  EXPECT_EQ(seg.m_nUseFilterReMoveBorder, 0);
  EXPECT_EQ(seg.m_nvyso_tot, 5);
  EXPECT_EQ(seg.m_nUseFilterEnhance, 0);
  EXPECT_EQ(seg.m_nUseFilterStanda, 0);
  EXPECT_EQ(seg.m_nmax_num_chars, 9);
  EXPECT_EQ(seg.m_nmin_num_chars, 6);
  EXPECT_EQ(seg.m_nMinCountCharRow1, 3);
  EXPECT_EQ(seg.m_nMaxCountCharRow1, 4);
  EXPECT_EQ(seg.m_nMinCountCharRow2, 4);
  EXPECT_EQ(seg.m_nMaxCountCharRow2, 5);
  EXPECT_EQ(seg.m_pImageUtility->maxObjobjectForRotate, 200) << "the key's default, not the record's 50";
  EXPECT_EQ(seg.m_pImageUtility->MaxRaw1, 5);
  EXPECT_FLOAT_EQ(seg.m_pImageUtility->PerCentWidthFindCol, 0.2f);
}

// Each key is checked in its own object, through a pointer to its member; the value 77 appears in
// no default, so a key that filled the wrong member shows up in the inner loop.
TEST(Segmentation, EachOwnSettingIsReadFromItsKey) {
  const struct {
    const char* key;
    int CSegmentation::*member;
  } keys[] = {
      {"UseFilterReMoveBorder", &CSegmentation::m_nUseFilterReMoveBorder},
      {"vyso_tot", &CSegmentation::m_nvyso_tot},
      {"UseFilterEnhance", &CSegmentation::m_nUseFilterEnhance},
      {"UseFilterStanda", &CSegmentation::m_nUseFilterStanda},
      {"max_num_chars", &CSegmentation::m_nmax_num_chars},
      {"min_num_chars", &CSegmentation::m_nmin_num_chars},
      {"MinCountCharRow1", &CSegmentation::m_nMinCountCharRow1},
      {"MaxCountCharRow1", &CSegmentation::m_nMaxCountCharRow1},
      {"MinCountCharRow2", &CSegmentation::m_nMinCountCharRow2},
      {"MaxCountCharRow2", &CSegmentation::m_nMaxCountCharRow2},
  };
  for (const auto& k : keys) {
    CSegmentation seg;
    ReadIni(seg, std::string("[CharRecog]\n") + k.key + " = 77\n");
    // The .* operator reads the member that this row's pointer names.
    EXPECT_EQ(seg.*k.member, 77) << k.key;
    for (const auto& other : keys) {
      if (other.member != k.member) {
        EXPECT_NE(seg.*other.member, 77) << k.key << " also set " << other.key;
      }
    }
  }
}

TEST(Segmentation, SecondConfigurationKeepsTheRecognizer) {
  recog_double::Guard guard;
  CSegmentation seg;
  const std::string ini = "[CharRecog]\nWeight_OCR_FileName = " + kModels +
                          "placeholder_fc.txt\nMap_OCR_FileName = " + kModels + "placeholder_map.txt\n";
  // Uses the same placeholder model pair as the first loading case, so both reads load.
  EXPECT_EQ(ReadIni(seg, ini), 1);
  CCharRecog* first = seg.m_pCharRecog;
  EXPECT_EQ(ReadIni(seg, ini), 1);
  // The second read keeps the recognizer object from the first read and does not replace it.
  EXPECT_EQ(seg.m_pCharRecog, first);
  EXPECT_EQ(recog_double::ReadIniCalls(), 2) << "the kept recognizer reads its keys again";
}

TEST(Segmentation, BlankCandidateGivesNoReadingAndLeavesTheResultsAlone) {
  recog_double::Guard guard;
  // The recognizer's results are scripted before the segmentation object is built and configured.
  recog_double::ScriptLoad(1);
  recog_double::ReadInOrder({}, {"1", 10});
  CSegmentation seg;
  EXPECT_EQ(seg.m_nInvertHint, -1);
  ASSERT_EQ(segtest::Configure(seg, segtest::IniText()), 1);

  segtest::Image frame(120, 60, 200);
  TextRawRegion candidate;
  segtest::SetRegion(candidate, 10, 8, 100, 40, 20.0f, 10.0f);
  CArray<SegmentText, SegmentText&> segments;
  // The two entries are filled beforehand so that any write by the call would show up in the
  // checks below.
  segments.SetSize(2);
  std::strcpy(segments[0].m_szText, "earlier");
  segments[1].m_nSegValue = 7;

  // A return of 0 means no reading was made.
  EXPECT_EQ(seg.TextSegmentation(frame.data(), frame.w, frame.h, candidate, segments), 0);
  ASSERT_EQ(segments.GetSize(), 2);
  EXPECT_STREQ(segments[0].m_szText, "earlier");
  EXPECT_EQ(segments[1].m_nSegValue, 7);
  // The crop rectangle is left in the candidate's scratch rectangle.
  EXPECT_EQ(candidate.m_rcScratch.left, 10);
  EXPECT_EQ(candidate.m_rcScratch.top, 8);
  EXPECT_EQ(candidate.m_rcScratch.right, 100);
  EXPECT_EQ(candidate.m_rcScratch.bottom, 40);
  // The working images are the crop, without the box's last column and row.
  EXPECT_EQ(seg.m_nCropWidth, 90);
  EXPECT_EQ(seg.m_nCropHeight, 32);
}

}  // namespace
