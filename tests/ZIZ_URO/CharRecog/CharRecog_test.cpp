// Character recognizer front: INI key forms, network slots and the
// confidence of one reading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "CharRecog.h"
#include "ModelFixtures.h"
#include "PlaceholderModel.h"

namespace {

// A classifier that answers with a fixed label and score.
class StubNetwork : public CNetWork {
 public:
  // With predicts set to false, PredictMono16 returns 0 and writes none of its outputs. When
  // deletions is given, the destructor counts into it, so the test can see which networks the
  // recognizer deletes.
  StubNetwork(const char* label, float score, bool predicts = true, int* deletions = nullptr)
      : m_label(label), m_score(score), m_predicts(predicts), m_deletions(deletions) {}
  ~StubNetwork() override {
    if (m_deletions) ++*m_deletions;
  }
  int PredictMono16(unsigned char*, int, int, char* text, int& classIndex, float& score) override {
    if (!m_predicts) return 0;
    // The 32 bytes are cleared before the label is copied, so the label must fit in 32 bytes with
    // its terminator.
    memset(text, 0, 32);
    strcpy(text, m_label.c_str());
    classIndex = 0;
    score = m_score;
    return 1;
  }

 private:
  std::string m_label;
  float m_score;
  bool m_predicts;
  int* m_deletions;
};

struct Reading {
  int result;
  std::string text;
  int confidence;
};

Reading Recognize(CCharRecog& recog, int alt, int idx, const char* preset = "untouched") {
  // The values -1 and -3 are markers that show whether RecognizeChar wrote the result and the
  // confidence.
  Reading r{-1, "", -3};
  char text[32] = {0};
  // The preset text lets a test see whether the recognizer overwrote the buffer, and what it read
  // from it when nothing was predicted.
  strcpy(text, preset);
  std::vector<unsigned char> img = Image16(0);
  r.result = recog.RecognizeChar(img.data(), 16, 16, text, nullptr, r.confidence, alt, idx);
  r.text = text;
  return r;
}

TEST(CCharRecogReading, ConfidenceIsFourTimesTheScore) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* label;
    float score;
    bool predicts;
    int alt;
    const char* preset;
    int result;
    int confidence;
  };
  // The table shows that confidence is 4 × score cut down to an int: 17.49 gives 69.96, which
  // becomes 69. With alt 0, result 1 comes only for finite scores below 17.5. NaN, infinity and an
  // empty prediction all give 800, which is 4 × 200. With alt 0, a text that starts with '!' gives
  // result 0 and confidence 200 whatever the score.
  const Case cases[] = {
      {"7", 17.5f, true, 0, "", 0, 70},      {"7", 17.25f, true, 0, "", 1, 69},
      {"7", 17.49f, true, 0, "", 1, 69},     {"7", 0.0f, true, 0, "", 1, 0},
      {"7", 100.0f, true, 0, "", 0, 400},    {"7", nan, true, 0, "", 0, 800},
      {"7", inf, true, 0, "", 0, 800},       {"!", 10.0f, true, 0, "", 0, 200},
      {"!", 10.0f, true, 1, "", 1, 40},      // through alt: no rejection rule
      {"7", 0.0f, false, 0, "Q", 0, 800},    // nothing predicted: score stays 200
      {"7", 0.0f, false, 0, "!x", 0, 200},   // the '!' test reads the buffer as it is
      {"7", 0.0f, false, 1, "!x", 0, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " score " + std::to_string(c.score) + " alt " + std::to_string(c.alt));
    CCharRecog recog;
    // The recognizer takes ownership of the raw pointer and deletes it in its destructor; idx 1
    // reads slot 0.
    recog.m_pNetwork[0] = new StubNetwork(c.label, c.score, c.predicts);
    Reading r = Recognize(recog, c.alt, 1, c.preset);
    EXPECT_EQ(c.result, r.result);
    EXPECT_EQ(c.confidence, r.confidence);
  }
}

TEST(CCharRecogReading, SlotNumbersChooseTheNetwork) {
  CCharRecog recog;
  recog.m_pNetwork[0] = new StubNetwork("a", 1.0f);
  recog.m_pNetwork[1] = new StubNetwork("b", 2.0f);
  recog.m_pNetwork[3] = new StubNetwork("d", 3.0f);
  // idx counts slots from 1: idx 1 reads slot 0, idx 2 reads slot 1, and idx 4 reads slot 3.
  EXPECT_EQ("a", Recognize(recog, 0, 1).text);
  EXPECT_EQ("b", Recognize(recog, 0, 2).text);
  EXPECT_EQ("d", Recognize(recog, 0, 4).text);
  // A nonzero alt picks the slot itself: alt 2 reaches slot 1 even though idx is 1. Its score of 2
  // gives confidence 8.
  Reading viaAlt = Recognize(recog, 2, 1);
  EXPECT_EQ("b", viaAlt.text);
  EXPECT_EQ(8, viaAlt.confidence);
}

TEST(CCharRecogReading, EmptyOrOutOfRangeSlotsWriteNothing) {
  CCharRecog recog;
  recog.m_pNetwork[0] = new StubNetwork("a", 1.0f);
  // The pairs cover idx out of range 1 to 4, an empty slot 1 through idx 2, alt out of range, and
  // alt 3 reaching the empty slot 2. Each one returns 0 and leaves the text and the confidence as
  // they were.
  const int slots[][2] = {{0, 0}, {0, 5}, {0, -1}, {0, 2}, {5, 1}, {-2, 1}, {3, 1}};
  for (const auto& s : slots) {
    SCOPED_TRACE("alt " + std::to_string(s[0]) + " idx " + std::to_string(s[1]));
    Reading r = Recognize(recog, s[0], s[1]);
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(-3, r.confidence);
    EXPECT_EQ("untouched", r.text);
  }
}

TEST(CCharRecogLifecycle, DestructorDeletesEveryNetwork) {
  int deletions = 0;
  {
    CCharRecog recog;
    // A new recognizer already reports one network before any slot is filled.
    EXPECT_EQ(1, recog.m_nNetworkCount);
    EXPECT_EQ(0, recog.m_bSlot1Convo);
    recog.m_pNetwork[0] = new StubNetwork("a", 0, true, &deletions);
    recog.m_pNetwork[2] = new StubNetwork("c", 0, true, &deletions);
    recog.m_pNetwork[3] = new StubNetwork("d", 0, true, &deletions);
  }
  // Slots 0, 2 and 3 are filled and slot 1 stays null. Three deletions means each filled slot is
  // deleted once.
  EXPECT_EQ(3, deletions);
}

class CCharRecogFiles : public testing::Test {
 protected:
  void SetUp() override {
    fc = WriteBiasNetwork(dir, "fc", 1024 * std::log(19.0), 0.0);  // p = 0.95 for "A"
    fcMap = dir.File("fc_map.txt");
    weak = WriteBiasNetwork(dir, "weak", 1024 * std::log(9.0), 0.0);  // p = 0.9
    weakMap = dir.File("weak_map.txt");
    cnn = dir.Write("tiny.cnn", TinyConvoText());
    cnnMap = dir.Write("tiny_map.txt", "C\nK\n");
    missing = dir.File("missing.txt");
  }
  std::string Ini(const std::vector<std::pair<std::string, std::string>>& keys,
                  const std::string& section = "CharRecog") {
    // Each INI starts with an [Other] section whose slot-0 key names a valid network. A reader
    // that ignored section names would load it, and the last check of IniKeyForms relies on that.
    std::string text = "[Other]\nWeight_OCR_FileName = " + fc + "\n[" + section + "]\n";
    for (const auto& k : keys) text += k.first + " = " + k.second + "\n";
    return text;
  }
  // ReadIniFile takes a writable buffer and a length; ini is passed by value, so the caller's
  // string is left unchanged.
  int Read(CCharRecog& recog, std::string ini) { return recog.ReadIniFile(&ini[0], static_cast<int>(ini.size())); }

  TempDir dir;
  std::string fc, fcMap, weak, weakMap, cnn, cnnMap, missing;
};

TEST_F(CCharRecogFiles, IniKeyForms) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
    int count;
    int result;
  };
  auto list = [&](int i, const std::string& w, const std::string& m) {
    return std::vector<std::pair<std::string, std::string>>{
        {"Weight_OCR" + std::to_string(i) + "_FileName", w}, {"Map_OCR" + std::to_string(i) + "_FileName", m}};
  };
  auto join = [](std::initializer_list<std::vector<std::pair<std::string, std::string>>> parts) {
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // There are two key forms. The first is an unnumbered Weight_OCR/Map_OCR pair for slot 0, with
  // an optional OCRprov pair for slot 1. The second is a numbered list from 0 that stops at a gap.
  // Result 1 needs slot 0 to load, and a failed province pair still leaves count 1 and result 1.
  const Case cases[] = {
      {"pair, slot 0 fails", {{"Weight_OCR_FileName", missing}, {"Map_OCR_FileName", fcMap}}, 1, 0},
      {"pair, no province map", {{"Weight_OCR_FileName", fc}, {"Map_OCR_FileName", fcMap}}, 1, 1},
      {"pair, province fails",
       {{"Weight_OCR_FileName", fc}, {"Map_OCR_FileName", fcMap}, {"Weight_OCRprov_FileName", missing},
        {"Map_OCRprov_FileName", fcMap}},
       1,
       1},
      {"pair, both load",
       {{"Weight_OCR_FileName", fc}, {"Map_OCR_FileName", fcMap}, {"Weight_OCRprov_FileName", cnn},
        {"Map_OCRprov_FileName", cnnMap}},
       2,
       1},
      {"list, no keys", {}, 0, 0},
      {"list, map 0 empty", {{"Weight_OCR0_FileName", fc}}, 0, 0},
      {"list, slot 0 fails", list(0, missing, fcMap), 0, 0},
      {"list, weight 0 empty", list(0, "", fcMap), 0, 0},
      {"list, one then none", list(0, fc, fcMap), 1, 1},
      {"list, two then none", join({list(0, fc, fcMap), list(1, cnn, cnnMap)}), 2, 1},
      {"list, three then none", join({list(0, fc, fcMap), list(1, fc, fcMap), list(2, weak, weakMap)}), 3, 1},
      {"list, one then a failure", join({list(0, fc, fcMap), list(1, missing, fcMap)}), 1, 1},
      {"list, two then a failure", join({list(0, fc, fcMap), list(1, fc, fcMap), list(2, fc, missing)}), 2, 1},
      {"list, three then a failure",
       join({list(0, fc, fcMap), list(1, fc, fcMap), list(2, fc, fcMap), list(3, missing, fcMap)}), 2, 1},
      {"list, four", join({list(0, fc, fcMap), list(1, cnn, cnnMap), list(2, fc, fcMap), list(3, weak, weakMap)}),
       4, 1},
      {"list, a gap ends the list", join({list(0, fc, fcMap), list(2, fc, fcMap)}), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCharRecog recog;
    EXPECT_EQ(c.result, Read(recog, Ini(c.keys)));
    // The constructor sets the count to 1; "list, no keys" expects 0, so reading replaces that
    // starting value.
    EXPECT_EQ(c.count, recog.m_nNetworkCount);
  }
  // Keys of another section do not count.
  CCharRecog recog;
  // Under the section CharRecogX nothing loads, and the slot-0 key in [Other] is not used either.
  EXPECT_EQ(0, Read(recog, Ini({{"Weight_OCR_FileName", fc}, {"Map_OCR_FileName", fcMap}}, "CharRecogX")));
  EXPECT_EQ(0, recog.m_nNetworkCount);
}

TEST_F(CCharRecogFiles, WeightExtensionChoosesTheNetwork) {
  struct Case {
    std::string path;
    bool convo;
  };
  const Case cases[] = {
      {cnn, true},
      {dir.File("a.cnn.bak"), false},
      {dir.File("a.CNN"), false},
      {dir.File("a.cnn.txt"), false},
      {dir.File("noext"), false},
      {dir.File("dir.cnn/digits"), false},
      {fc, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CCharRecog recog;
    std::string w = c.path, m = c.convo ? cnnMap : fcMap;
    // Only an exact lowercase ".cnn" at the end of the path makes a convolutional network; ".CNN",
    // ".cnn.bak" and a directory named dir.cnn do not. A network object is put in the slot even
    // when the file does not exist.
    recog.InitAndLoadWegiht(&w[0], &m[0], 2);
    ASSERT_NE(nullptr, recog.m_pNetwork[2]);
    EXPECT_EQ(c.convo, dynamic_cast<CConvoNetwork*>(recog.m_pNetwork[2]) != nullptr);
    EXPECT_EQ(!c.convo, dynamic_cast<CNeuralNetwork*>(recog.m_pNetwork[2]) != nullptr);
    // Loading into slot 2 never sets the slot-1 flag.
    EXPECT_EQ(0, recog.m_bSlot1Convo);
  }
}

TEST_F(CCharRecogFiles, SlotOneFlagMeansALoadedConvolutionalNetwork) {
  CCharRecog recog;
  std::string c = cnn, cm = cnnMap, f = fc, fm = fcMap, bad = dir.File("absent.cnn");
  EXPECT_EQ(1, recog.InitAndLoadWegiht(&c[0], &cm[0], 1));
  EXPECT_EQ(1, recog.m_bSlot1Convo);
  // A failed convolutional load clears it; the failed network stays.
  EXPECT_EQ(0, recog.InitAndLoadWegiht(&bad[0], &cm[0], 1));
  EXPECT_EQ(0, recog.m_bSlot1Convo);
  EXPECT_NE(nullptr, recog.m_pNetwork[1]);
  EXPECT_EQ(1, recog.InitAndLoadWegiht(&c[0], &cm[0], 1));
  // Reloading slot 1 with a fully connected network clears the flag again.
  EXPECT_EQ(1, recog.InitAndLoadWegiht(&f[0], &fm[0], 1));
  EXPECT_EQ(0, recog.m_bSlot1Convo);
  // Slots 4 and -1 lie outside 0 to 3, and loading into them returns 0.
  EXPECT_EQ(0, recog.InitAndLoadWegiht(&f[0], &fm[0], 4));
  EXPECT_EQ(0, recog.InitAndLoadWegiht(&f[0], &fm[0], -1));

  CCharRecog fromIni;
  ASSERT_EQ(1, Read(fromIni, Ini({{"Weight_OCR_FileName", fc},
                                  {"Map_OCR_FileName", fcMap},
                                  {"Weight_OCRprov_FileName", cnn},
                                  {"Map_OCRprov_FileName", cnnMap}})));
  // The OCRprov pair loads into slot 1, so a .cnn file there sets the flag.
  EXPECT_EQ(1, fromIni.m_bSlot1Convo);
}

TEST_F(CCharRecogFiles, AnalyticNetworksThroughTheRecognizer) {
  CCharRecog recog;
  ASSERT_EQ(1, Read(recog, Ini({{"Weight_OCR0_FileName", fc},
                                {"Map_OCR0_FileName", fcMap},
                                {"Weight_OCR1_FileName", weak},
                                {"Map_OCR1_FileName", weakMap},
                                {"Weight_OCR2_FileName", cnn},
                                {"Map_OCR2_FileName", cnnMap}})));
  ASSERT_EQ(3, recog.m_nNetworkCount);
  // All three readings fit score = 200 × (1 − p). For the strong network, p = 0.95 gives a score
  // of 10 and confidence 40. For the weak one, p = 0.9 gives 20, which is past 17.5, so the result
  // is 0 and the confidence is 80.
  Reading strong = Recognize(recog, 0, 1);
  EXPECT_EQ(1, strong.result);
  EXPECT_EQ("A", strong.text);
  EXPECT_EQ(40, strong.confidence);
  Reading rejected = Recognize(recog, 0, 2);
  EXPECT_EQ(0, rejected.result);
  EXPECT_EQ("A", rejected.text);
  EXPECT_EQ(80, rejected.confidence);
  // The tiny convolutional network reads a blank image as "K" at p = 1 / (1 + e^-7).
  Reading convo = Recognize(recog, 0, 3);
  EXPECT_EQ(1, convo.result);
  EXPECT_EQ("K", convo.text);
  // The expected value repeats the recognizer's own steps: a float score, times 4, then cut down
  // to an int.
  EXPECT_EQ(static_cast<int>(static_cast<float>(200.0 / (1.0 + std::exp(7.0))) * 4.0f), convo.confidence);
}

class PlaceholderModel : public testing::Test {
 protected:
  std::string Source(const std::string& rel) {
    // ZOR_SOURCE_DIR locates the committed model files; without it, the paths are taken from the
    // working directory.
    const char* root = getenv("ZOR_SOURCE_DIR");
    return std::string(root ? root : ".") + "/" + rel;
  }
  const std::string weights = Source("data/models/placeholder_fc.txt");
  const std::string map = Source("data/models/placeholder_map.txt");
};

TEST_F(PlaceholderModel, CommittedFilesLoadAndRejectEveryCharacter) {
  std::string ini = "[CharRecog]\nWeight_OCR_FileName = " + weights + "\nMap_OCR_FileName = " + map + "\n";
  CCharRecog recog;
  ASSERT_EQ(1, recog.ReadIniFile(&ini[0], static_cast<int>(ini.size())));
  EXPECT_EQ(1, recog.m_nNetworkCount);
  std::vector<unsigned char> wide(20 * 30, 1);
  for (int alt : {0, 1}) {
    SCOPED_TRACE(alt);
    char text[32] = "";
    int conf = -1;
    EXPECT_EQ(0, recog.RecognizeChar(wide.data(), 20, 30, text, nullptr, conf, alt, 1));
    EXPECT_STREQ("!", text);
    // The placeholder reads every character as "!" with result 0. Its confidence is 200 through
    // alt 0, by the '!' rule, and 400 through alt 1.
    EXPECT_EQ(alt == 0 ? 200 : 400, conf);
  }
}

TEST_F(PlaceholderModel, CommittedFilesMatchTheGenerator) {
  TempDir dir;
  CNeuralNetwork net;
  BuildPlaceholderNetwork(net);
  // Regenerating the placeholder and saving it as text must match the committed files byte for
  // byte, so those files have to be rewritten whenever the generator changes.
  ASSERT_EQ(1, net.SaveWeightsText(dir.File("w").c_str(), dir.File("m").c_str()));
  EXPECT_EQ(ReadAll(dir.File("w")), ReadAll(weights));
  EXPECT_EQ(ReadAll(dir.File("m")), ReadAll(map));
}

}  // namespace
