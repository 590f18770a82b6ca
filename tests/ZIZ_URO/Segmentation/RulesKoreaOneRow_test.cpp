// Korean rules of a one-row plate: the syllable slot and the leading-digit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RulesTestUtil.h"

using namespace rulestest;

namespace {

// A 200 x 50 plate whose row of 10 x 20 characters stands on rows 15..34.
class OneRowKorea : public RulesTest {
 protected:
  OneRowKorea() : plate(200, 50) {
    seg.m_ptTopLine = CPoint(0, 15);
    seg.m_ptBottomLine = CPoint(0, 34);
    seg.m_dLineAngle = 0.0;
  }

  // Row of objects on the given left edges, reading the given texts.
  static void MakeRow(CCharacterObjArr& row, const std::vector<int>& lefts, const std::string& readings) {
    row.Empty();
    for (size_t i = 0; i < lefts.size(); ++i) {
      const char text[2] = {readings[i], '\0'};
      Add(row, Obj(lefts[i], 15, lefts[i] + 9, 34, text));
    }
    row.m_fCharWidth = 10.0f;
    row.m_fCharHeight = 20.0f;
  }

  // A syllable-sized hollow character on columns left..left+13.
  void DrawSyllable(int left) { plate.InkBox(left, 15, left + 13, 34, 2); }

  PlateImages plate;
};

// Seven objects with room for a syllable between objects 1 and 3.
const std::vector<int> kWideSlot = {10, 24, 40, 58, 72, 86, 100};

TEST_F(OneRowKorea, DigitInTheSlotOfSevenIsReplacedBySyllableFound) {
  DrawSyllable(38);
  plate.LoadInto(seg);
  recog_double::SetReader([](const recog_double::Call&) { return recog_double::Reading{"GA", 10}; });
  CCharacterObjArr row;
  MakeRow(row, kWideSlot, "1234567");

  EXPECT_EQ(seg.GetKoreaChar(row), 1);
  ASSERT_EQ(row.GetSize(), 7);
  EXPECT_EQ(Texts(row), "1 2 GA 4 5 6 7");
  EXPECT_EQ(row[2].m_nType, 101);
  EXPECT_EQ(row[2].m_nLeft, 38);
  EXPECT_EQ(row[2].m_nRight, 51);
}

TEST_F(OneRowKorea, DigitInTheSlotOfEightIsReplacedBySyllableFound) {
  // Eight objects: the slot is object 3, searched between object 2 and object 4.
  DrawSyllable(52);
  plate.LoadInto(seg);
  recog_double::SetReader([](const recog_double::Call&) { return recog_double::Reading{"GA", 10}; });
  CCharacterObjArr row;
  MakeRow(row, {10, 24, 38, 54, 72, 86, 100, 114}, "12345678");

  EXPECT_EQ(seg.GetKoreaChar(row), 1);
  ASSERT_EQ(row.GetSize(), 8);
  EXPECT_EQ(Texts(row), "OB 2 3 GA 5 6 7 8");
  EXPECT_EQ(row[3].m_nType, 101);
  EXPECT_EQ(row[3].m_nLeft, 52);
  EXPECT_EQ(row[3].m_nRight, 65);
}

TEST_F(OneRowKorea, SlotKeepsItsObjectUnlessTheSearchFindsANonDigit) {
  struct Case {
    const char* slot;    // reading of object 2
    const char* answer;  // what the re-reading of the found character gives
    std::string expected;
  } cases[] = {
      {"GA", "NA", "1 2 GA 4 5 6 7"},  // a letter code in the slot: no search
      {"3", "8", "1 2 3 4 5 6 7"},     // the found character reads a digit
      {"!", "NA", "1 2 ! 4 5 6 7"},    // "!" does not call for a search
      {"~", "NA", "1 2 NA 4 5 6 7"},   // an unread object does
      {"_", "NA", "1 2 NA 4 5 6 7"},
  };
  DrawSyllable(38);
  plate.LoadInto(seg);
  for (const Case& c : cases) {
    const std::string answer = c.answer;
    recog_double::SetReader([answer](const recog_double::Call&) { return recog_double::Reading{answer, 10}; });
    CCharacterObjArr row;
    MakeRow(row, kWideSlot, "1234567");
    row[2].m_nCandidate = 0;
    row[2].AddOCRCandidate(c.slot, 10);
    seg.GetKoreaChar(row);
    EXPECT_EQ(Texts(row), c.expected) << "slot " << c.slot << ", found " << c.answer;
  }
}

TEST_F(OneRowKorea, NarrowSlotIsNotSearched) {
  // Objects 1 and 3 only 11 pixels apart: not above gap + W.
  DrawSyllable(38);
  plate.LoadInto(seg);
  recog_double::SetReader([](const recog_double::Call&) { return recog_double::Reading{"GA", 10}; });
  CCharacterObjArr row;
  MakeRow(row, {10, 24, 34, 44, 58, 72, 86}, "1234567");
  seg.GetKoreaChar(row);
  EXPECT_EQ(Texts(row), "1 2 3 4 5 6 7");
  EXPECT_TRUE(recog_double::Calls().empty());
}

TEST_F(OneRowKorea, LeadingDigitOfEightObjectsIsCoded) {
  plate.LoadInto(seg);
  struct Case {
    int n;
    char first;
    std::string expected;
  } cases[] = {{8, '3', "OD"}, {8, '0', "OA"}, {8, '9', "OJ"}, {8, 'A', "A"}, {7, '3', "3"}};
  for (const Case& c : cases) {
    CCharacterObjArr row;
    std::vector<int> lefts;
    for (int i = 0; i < c.n; ++i) lefts.push_back(10 + 14 * i);
    MakeRow(row, lefts, std::string(1, c.first) + "1234567");
    seg.GetKoreaChar(row);
    EXPECT_EQ(std::string(row[0].m_best.m_szText), c.expected) << c.n << " objects, first " << c.first;
  }
}

TEST_F(OneRowKorea, OtherCountsAreLeftAlone) {
  plate.LoadInto(seg);
  for (int n : {5, 9}) {
    CCharacterObjArr row;
    std::vector<int> lefts;
    for (int i = n - 1; i >= 0; --i) lefts.push_back(10 + 14 * i);  // right to left
    MakeRow(row, lefts, "123456789");
    row.m_fCharWidth = 33.0f;

    EXPECT_EQ(seg.GetKoreaChar(row), 1);
    EXPECT_EQ(row.GetSize(), n);
    EXPECT_EQ(row.m_fCharWidth, 33.0f);
    EXPECT_EQ(row[0].m_nLeft, 10 + 14 * (n - 1));

    EXPECT_EQ(seg.ReGetKoreaChar(row), 1);
    ASSERT_EQ(row.GetSize(), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(row[i].m_nLeft, 10 + 14 * i);
  }
}

TEST_F(OneRowKorea, DigitInTheSlotIsDroppedAndTheWidestGapSearched) {
  // Object 2 reads "5" and goes; the syllable stands in the gap it leaves,
  // 23 pixels from object 1 to object 3 (above 2 x W and W + 2 x gap).
  DrawSyllable(38);
  plate.LoadInto(seg);
  recog_double::SetReader([](const recog_double::Call&) { return recog_double::Reading{"GA", 10}; });
  // A digit or a rejected object in the slot is dropped; a letter stays.
  for (const char* slot : {"5", "!", "x"}) {
    CCharacterObjArr row;
    MakeRow(row, {10, 24, 38, 56, 70, 84, 98}, std::string("12") + slot + "4567");

    EXPECT_EQ(seg.ReGetKoreaChar(row), 1);
    ASSERT_EQ(row.GetSize(), 7);
    if (std::string(slot) == "x") {
      EXPECT_EQ(Texts(row), "1 2 x 4 5 6 7");
    } else {
      EXPECT_EQ(Texts(row), "1 2 GA 4 5 6 7") << slot;
      EXPECT_EQ(row[2].m_nType, 101);
      EXPECT_EQ(row[2].m_nLeft, 38);
    }
  }
}

TEST_F(OneRowKorea, SixObjectsAreSearchedOnlyWhenTheWidestGapIsWideEnough) {
  // The widest gap is 25 pixels; the row's typical gap decides whether that
  // exceeds W + 2 x gap as well as 2 x W.
  struct Case {
    int gap;
    int expectedCount;
  } cases[] = {{4, 7}, {9, 6}};
  for (const Case& c : cases) {
    PlateImages img(220, 50);
    std::vector<int> lefts;
    int x = 10;
    for (int i = 0; i < 6; ++i) {
      lefts.push_back(x);
      x += 10 + (i == 2 ? 25 : c.gap);
    }
    const int a = lefts[2] + 9;
    img.InkBox(a + 6, 15, a + 19, 34, 2);
    img.LoadInto(seg);
    recog_double::SetReader([](const recog_double::Call&) { return recog_double::Reading{"GA", 10}; });
    CCharacterObjArr row;
    MakeRow(row, lefts, "123456");
    seg.ReGetKoreaChar(row);
    EXPECT_EQ(row.GetSize(), c.expectedCount) << "typical gap " << c.gap;
    for (int i = 1; i < row.GetSize(); ++i) EXPECT_LT(row[i - 1].m_nLeft, row[i].m_nLeft);
  }
}

TEST_F(OneRowKorea, LetterInTheSlotOfSevenIsOnlySorted) {
  plate.LoadInto(seg);
  CCharacterObjArr row;
  MakeRow(row, {24, 10, 38, 52, 66, 80, 94}, "21x4567");
  row[2].m_nCandidate = 0;
  row[2].AddOCRCandidate("GA", 10);
  seg.GetKoreaChar(row);
  EXPECT_EQ(Texts(row), "2 1 GA 4 5 6 7");
  seg.ReGetKoreaChar(row);
  EXPECT_EQ(Texts(row), "1 2 GA 4 5 6 7");
}

}  // namespace
