// Province mark: when the mark is searched, which readings are accepted and
// where the mark goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SegTestUtil.h"

namespace {

using recog_double::Reading;
using segtest::AddRow;
using segtest::EvenBoxes;
using segtest::Image;

// A 200 x 100 grey plate. Row characters are 14 x 28 boxes 4 pixels apart;
// the one-row plate starts at x 60, y 20. Marks are drawn as dark blocks
// small enough for every binarisation level of the search to find them.
class ProvinceMark : public ::testing::Test {
 protected:
  void Configure(int networks = 1, unsigned char convo = 0) {
    recog_double::ScriptLoad(1, networks, convo);
    ASSERT_EQ(segtest::Configure(seg, segtest::IniText()), 1);
  }
  void Answer(std::vector<Reading> readings) { recog_double::ReadInOrder(std::move(readings)); }
  int Detect(CCharacterObjGroupArr& rows) { return seg.DetectAndRecognizeProvince(rows, gray.data(), gray.w, gray.h); }
  static int Calls() { return static_cast<int>(recog_double::Calls().size()); }

  recog_double::Guard guard;
  CSegmentation seg;
  Image gray{200, 100, 200};
};

TEST_F(ProvinceMark, OneRowMarkIsReadLeftOfTheFirstDigitAndInserted) {
  Configure();
  Answer({{"ZI", 12}});
  gray.FillRect(34, 25, 43, 44, 40);
  CCharacterObjGroupArr rows;
  AddRow(rows, EvenBoxes(7, 60, 20, 14, 28, 4), {"1", "2", "K", "3", "4", "5", "6"});

  EXPECT_EQ(Detect(rows), 1);
  ASSERT_EQ(rows[0].GetSize(), 8);
  const CCharacterObj& mark = rows[0][0];
  EXPECT_STREQ(mark.m_best.m_szText, "ZI");
  EXPECT_EQ(mark.m_best.m_nScore, 12);
  EXPECT_EQ(mark.m_nCandidate, 1);
  EXPECT_EQ(mark.m_nType, 9);
  EXPECT_EQ(mark.m_nLeft, 34);
  EXPECT_EQ(mark.m_nTop, 25);
  EXPECT_EQ(mark.m_nRight, 43);
  EXPECT_EQ(mark.m_nBottom, 44);
  EXPECT_EQ(mark.m_nPixelCount, 10 * 20);
  EXPECT_STREQ(rows[0][1].m_best.m_szText, "1");
  ASSERT_EQ(Calls(), 1);
  const recog_double::Call& call = recog_double::Calls()[0];
  EXPECT_EQ(call.width, 10);
  EXPECT_EQ(call.height, 20);
  EXPECT_EQ(call.InkCount(), 10 * 20);
  EXPECT_EQ(call.idx, 1);
  EXPECT_EQ(call.alt, 0);
}

TEST_F(ProvinceMark, OneRowSearchNeedsALeadingDigitAndAUsageLetterThird) {
  Configure();
  gray.FillRect(34, 25, 43, 44, 40);
  const struct {
    std::vector<std::string> texts;
    bool searched;
  } cases[] = {
      {{"1", "2", "K", "3", "4", "5", "6"}, true},   {{"1", "2", "C", "3"}, true},
      {{"1", "2", "WK", "3", "4", "5", "6"}, true},  {{"1", "2", "Z", "3", "4"}, true},
      {{"K", "2", "K", "3", "4", "5", "6"}, false},  // first character a letter
      {{"1", "2", "3", "4", "5", "6", "7"}, false},  // third character a digit
      {{"1", "2", "A", "3", "4", "5", "6"}, false},  // a letter outside the usage letters
      {{"1", "2", "WA", "3", "4", "5", "6"}, false}, {{"1", "2", "K"}, false},  // fewer than 4 characters
  };
  for (const auto& c : cases) {
    recog_double::Reset();
    Answer({});
    CCharacterObjGroupArr rows;
    AddRow(rows, EvenBoxes(static_cast<int>(c.texts.size()), 60, 20, 14, 28, 4), c.texts);
    Detect(rows);
    EXPECT_EQ(Calls() > 0, c.searched) << c.texts[0] << c.texts[2];
  }
}

TEST_F(ProvinceMark, OneRowAcceptsTheNamedMarksOrAnyReadingOfAConvolutionalNetwork) {
  gray.FillRect(34, 25, 43, 44, 40);
  const struct {
    int networks;
    unsigned char convo;
    std::vector<Reading> readings;
    int calls;
    const char* mark;  // nullptr: none inserted
  } cases[] = {
      {1, 0, {{"ZA", 10}, {"!", 200}, {"7", 10}}, 3, nullptr},  // three levels tried, none accepted
      {1, 0, {{"zb", 10}}, 1, "zb"},                            // compared without regard to case
      {1, 0, {{"!", 200}, {"!", 200}, {"ZO", 30}}, 3, "ZO"},
      {1, 0, {{"ZK", 150}}, 1, "ZK"},  // the confidence is not consulted
      {2, 1, {{"ZA", 10}}, 1, "ZA"},
      {2, 1, {{"!", 200}, {"!", 200}, {"!", 200}, {"ZA", 10}}, 3, nullptr},
      {2, 0, {{"ZC", 10}}, 3, nullptr},  // a second network that is not convolutional
  };
  for (const auto& c : cases) {
    recog_double::Reset();
    Configure(c.networks, c.convo);
    Answer(c.readings);
    CCharacterObjGroupArr rows;
    AddRow(rows, EvenBoxes(7, 60, 20, 14, 28, 4), {"1", "2", "K", "3", "4", "5", "6"});
    Detect(rows);
    EXPECT_EQ(Calls(), c.calls) << c.readings[0].text;
    for (const recog_double::Call& call : recog_double::Calls()) EXPECT_EQ(call.idx, c.networks);
    if (c.mark == nullptr) {
      EXPECT_EQ(rows[0].GetSize(), 7) << c.readings[0].text;
    } else {
      ASSERT_EQ(rows[0].GetSize(), 8) << c.readings[0].text;
      EXPECT_STREQ(rows[0][0].m_best.m_szText, c.mark);
    }
  }
}

// Two-row plate: upper row of 14 x 20 boxes from x 70, y 10; lower row of
// 16 x 30 boxes from x 50, y 40. Marks: left of the upper row's digits (the
// window reaches 4 character heights left of the digits' gap) and left of the
// lower row's first character.
class TwoRowMark : public ProvinceMark {
 protected:
  void SetUp() override {
    Configure();
    gray.FillRect(20, 12, 34, 27, 40);  // upper mark
    gray.FillRect(30, 44, 44, 66, 40);  // lower mark
  }
  void AddRows(CCharacterObjGroupArr& rows, const std::vector<std::string>& upper,
               const std::vector<std::string>& lower = {"1", "2", "3", "4"}) {
    AddRow(rows, EvenBoxes(static_cast<int>(upper.size()), 70, 10, 14, 20, 4), upper);
    AddRow(rows, EvenBoxes(static_cast<int>(lower.size()), 50, 40, 16, 30, 4), lower);
  }
};

TEST_F(TwoRowMark, UpperMarkReplacesTheLeadingObjectsThenTheLowerMarkFollows) {
  Answer({{"ZI", 20}, {"ZB", 25}});
  CCharacterObjGroupArr rows;
  AddRows(rows, {"7", "1", "2", "K"});
  // The pair (1, 2) wins: its second object has the smallest row error.
  const float errors[] = {5.0f, 3.0f, 0.5f, 0.1f};
  for (int j = 0; j < 4; j++) rows[0][j].m_fError = errors[j];

  EXPECT_EQ(Detect(rows), 1);
  ASSERT_EQ(rows[0].GetSize(), 4);
  EXPECT_EQ(segtest::Readings(rows), "ZI12K|ZB1234");
  EXPECT_EQ(rows[0][0].m_nType, 9);
  EXPECT_EQ(rows[0][0].m_nLeft, 20);
  EXPECT_EQ(rows[0][0].m_nTop, 12);
  EXPECT_EQ(rows[1][0].m_nLeft, 30);
  EXPECT_EQ(rows[1][0].m_nBottom, 66);
  ASSERT_EQ(Calls(), 2);
  for (const recog_double::Call& call : recog_double::Calls()) EXPECT_EQ(call.idx, 1);
}

TEST_F(TwoRowMark, SearchesThatRunAndTheirAcceptance) {
  const struct {
    const char* name;
    std::vector<std::string> upper, lower;
    std::vector<Reading> readings;
    const char* result;
    int calls;
  } cases[] = {
      // then four rejected readings for the lower row
      {"upper mark compared without regard to case", {"1", "2", "K"}, {"1", "2", "3", "4"}, {{"zi", 9}},
       "zi12K|1234", 5},
      {"upper mark rejected at four levels ends the stage",
       {"1", "2", "K"}, {"1", "2", "3", "4"}, {{"ZB", 9}, {"ZB", 9}, {"ZB", 9}, {"ZB", 9}, {"ZA", 9}}, "12K|1234", 4},
      {"upper row already led by a mark", {"ZA", "1", "2"}, {"1", "2", "3", "4"}, {{"ZC", 9}}, "ZA12|ZC1234", 1},
      {"no digit pair in the upper row", {"1", "K", "2"}, {"1", "2", "3", "4"}, {{"ZI", 9}}, "1K2|1234", 0},
      {"lower row led by a rejected character", {"ZA", "1", "2"}, {"!", "2", "3", "4"}, {{"ZD", 9}}, "ZA12|ZD!234", 1},
      {"lower row led by a letter", {"ZA", "1", "2"}, {"K", "2", "3", "4"}, {{"ZD", 9}}, "ZA12|K234", 0},
      {"lower mark must be Z and a capital", {"ZA", "1", "2"}, {"1", "2", "3", "4"},
       {{"Zb", 9}, {"ZI", 9}}, "ZA12|ZI1234", 2},
  };
  for (const auto& c : cases) {
    recog_double::Reset();
    Configure();
    Answer(c.readings);
    CCharacterObjGroupArr rows;
    AddRows(rows, c.upper, c.lower);
    Detect(rows);
    EXPECT_EQ(segtest::Readings(rows), c.result) << c.name;
    EXPECT_EQ(Calls(), c.calls) << c.name;
  }
}

TEST_F(ProvinceMark, NoSearchWithoutRowsOrWithMoreThanTwo) {
  Configure();
  Answer({});
  gray.FillRect(34, 25, 43, 44, 40);
  CCharacterObjGroupArr none;
  EXPECT_EQ(Detect(none), 0);

  CCharacterObjGroupArr three;
  for (int r = 0; r < 3; r++) AddRow(three, EvenBoxes(4, 60, 20 + 25 * r, 14, 20, 4), {"1", "2", "K", "3"});
  EXPECT_EQ(Detect(three), 1);
  EXPECT_EQ(Calls(), 0);
  EXPECT_EQ(segtest::Readings(three), "12K3|12K3|12K3");
}

TEST_F(ProvinceMark, WindowWithoutWidthMakesNoSearch) {
  // A reference character at the left border leaves a window of width 0
  // (one-row and lower-row searches; the upper row begins with a mark, so
  // only its lower row is searched); an upper-row pair so close to the
  // border that its gap takes xr to 0 does the same. Dark blobs elsewhere on
  // the plate would be found if the whole image were read.
  Configure();
  gray.FillRect(150, 10, 159, 29, 40);
  gray.FillRect(150, 60, 159, 79, 40);
  const struct {
    const char* what;
    std::vector<std::vector<CRect>> rows;
    std::vector<std::vector<std::string>> texts;
  } cases[] = {
      {"one row", {EvenBoxes(7, 0, 40, 14, 28, 4)}, {{"1", "2", "K", "3", "4", "5", "6"}}},
      {"upper row", {EvenBoxes(3, 2, 10, 14, 20, 8), EvenBoxes(4, 30, 40, 14, 28, 4)},
       {{"1", "2", "K"}, {"3", "4", "5", "6"}}},
      {"lower row", {EvenBoxes(3, 30, 10, 14, 20, 8), EvenBoxes(4, 0, 40, 14, 28, 4)},
       {{"ZA", "1", "2"}, {"3", "4", "5", "6"}}},
  };
  for (const auto& c : cases) {
    recog_double::Reset();
    Answer({{"ZI", 12}, {"ZI", 12}, {"ZI", 12}, {"ZI", 12}, {"ZI", 12}, {"ZI", 12}, {"ZI", 12}, {"ZI", 12}});
    CCharacterObjGroupArr rows;
    for (size_t r = 0; r < c.rows.size(); ++r) AddRow(rows, c.rows[r], c.texts[r]);
    EXPECT_EQ(Detect(rows), 1) << c.what;
    EXPECT_EQ(Calls(), 0) << c.what;
    EXPECT_EQ(rows[0].GetSize(), static_cast<int>(c.rows[0].size())) << c.what;
    if (c.rows.size() > 1) {
      EXPECT_EQ(rows[1].GetSize(), 4) << c.what;
    }
  }
}

TEST(ProvinceMarkUnconfigured, OneRowSearchWithoutARecognizerReadsNothing) {
  recog_double::Guard guard;
  recog_double::ReadInOrder({{"ZI", 12}});
  CSegmentation seg;  // configuration never read: no recognizer
  Image gray(200, 100, 200);
  gray.FillRect(34, 25, 43, 44, 40);
  CCharacterObjGroupArr rows;
  AddRow(rows, EvenBoxes(7, 60, 20, 14, 28, 4), {"1", "2", "K", "3", "4", "5", "6"});
  EXPECT_EQ(seg.DetectAndRecognizeProvince(rows, gray.data(), gray.w, gray.h), 1);
  EXPECT_EQ(rows[0].GetSize(), 7);
  EXPECT_TRUE(recog_double::Calls().empty());
}

TEST_F(ProvinceMark, EmptyWindowReadsNothing) {
  Configure();
  Answer({{"ZI", 9}});
  CCharacterObjGroupArr rows;
  AddRow(rows, EvenBoxes(7, 60, 20, 14, 28, 4), {"1", "2", "K", "3", "4", "5", "6"});
  Detect(rows);
  EXPECT_EQ(Calls(), 0) << "no ink left of the row, so no container to read";
  EXPECT_EQ(rows[0].GetSize(), 7);
}

}  // namespace
