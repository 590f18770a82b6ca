// Re-binarisation of one character from the grey image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ReadingTestUtil.h"

using readingtest::ReadingTest;
using recog_double::Calls;
using segtest::Obj;

namespace {

class RebinariseTest : public ReadingTest {
 protected:
  // Grey image of 40 x 40 with a W x H box at (5, 5): two opposite corners at
  // grey 10, so every cut keeps the whole box, and the other pixels at
  // distinct levels from 20 up, so the ink of a cut grows with its fraction.
  void DrawBox(int W, int H) {
    grey_ = segtest::Image(40, 40, 230);
    int level = 20;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const bool corner = (x == 0 && y == 0) || (x == W - 1 && y == H - 1);
        grey_.at(5 + x, 5 + y) = corner ? 10 : (unsigned char)(level < 220 ? level++ : 220);
      }
    seg.m_pImageUtility->EmptyDataarrDataAver();
  }
  int Run(CCharacterObj& o, int flag = 0) {
    return seg.FilterOneCharacter(grey_.data(), grey_.w, grey_.h, &o, flag);
  }
};

TEST_F(RebinariseTest, InkFractionsFollowTheObjectsOwnDensity) {
  // 10 x 10 box: P sets the density d; the cuts are read at d + offset.
  struct Case {
    int P;
    int steps;
    float first;
    float last;
  } cases[] = {
      {50, 7, 0.4f, 0.7f},   // 0.4 <= d: offsets -0.1 .. 0.2
      {59, 7, 0.49f, 0.79f},
      {60, 5, 0.4f, 0.6f},   // 0.6f lies above 0.6: offsets -0.2 .. 0.0
      {40, 7, 0.3f, 0.6f},
      {20, 5, 0.3f, 0.5f},   // below 0.4: offsets 0.1 .. 0.3
      {90, 5, 0.6f, 0.8f},   // above 0.8: offsets -0.3 .. -0.1
  };
  for (const Case& c : cases) {
    recog_double::Guard g;
    recog_double::ReadInOrder({}, {"7", 90});
    DrawBox(10, 10);
    CCharacterObj o = Obj(5, 5, 14, 14, c.P);
    EXPECT_EQ(Run(o), 0) << c.P;
    ASSERT_EQ((int)Calls().size(), c.steps) << c.P;
    // The darkest share of the 100 pixels is ink in each cut.
    EXPECT_NEAR(Calls().front().InkCount(), 100 * c.first, 1.5) << c.P;
    EXPECT_NEAR(Calls().back().InkCount(), 100 * c.last, 1.5) << c.P;
    for (const recog_double::Call& call : Calls()) {
      EXPECT_EQ(call.alt, 1);
      EXPECT_EQ(call.idx, 1);
      EXPECT_EQ(call.width, 10);
      EXPECT_EQ(call.height, 10);
    }
  }
}

TEST_F(RebinariseTest, MostFrequentReadingWinsWithItsLatestScore) {
  // Steps at fractions 0.4, 0.45, 0.5, 0.55, ...: "8" at 0.45 and 0.5, "B" at 0.55.
  DrawBox(10, 10);
  recog_double::ReadInOrder({{"!", 200}, {"8", 20}, {"8", 30}, {"B", 10}}, {"3", 95});
  CCharacterObj o = Obj(5, 5, 14, 14, 50);
  segtest::SetReading(o, "x", 1);
  segtest::SetReading(o, "y", 2);
  ASSERT_EQ(o.m_nCandidate, 1);
  EXPECT_EQ(Run(o), 1);
  EXPECT_EQ(o.m_nCandidate, 1);
  EXPECT_STREQ(o.m_best.m_szText, "8");
  EXPECT_EQ(o.m_best.m_nScore, 30);
  EXPECT_EQ(o.m_arrCandidate[0].m_nUsed, 0);
  EXPECT_EQ(o.m_nType, 0);
  // The box is not changed.
  EXPECT_EQ(o.m_nLeft, 5);
  EXPECT_EQ(o.m_nBottom, 14);
}

TEST_F(RebinariseTest, TwoLetterReadingSetsTheMultiLetterType) {
  DrawBox(10, 10);
  recog_double::ReadInOrder({{"GA", 15}});
  CCharacterObj o = Obj(5, 5, 14, 14, 50);
  EXPECT_EQ(Run(o), 1);
  EXPECT_STREQ(o.m_best.m_szText, "GA");
  EXPECT_EQ(o.m_nType, 9);
}

TEST_F(RebinariseTest, RejectMarkOfATallDenseCharacterIsReadAsOne) {
  // Every cut reads "!" with confidence 20; the box shape and the object's
  // ink share decide whether that is a "1".
  struct Case {
    int W, H, P, flag;
    bool one;
  } cases[] = {
      {8, 16, 100, 0, true},    // ratio 2, ink 0.78
      {8, 16, 90, 0, false},    // ink 0.70 is not above 0.75
      {8, 16, 90, 1, true},     // the thin-character rule takes 0.65
      {10, 12, 110, 0, false},  // ratio 1.2 is not above 1.6
      {10, 12, 110, 1, true},   // the thin-character rule takes 1.0
      {6, 21, 120, 1, false},   // ratio 3.5 is never a "1"
      {6, 18, 100, 1, false},   // ratio 3.0: the limit is strict
  };
  for (const Case& c : cases) {
    recog_double::Guard g;
    recog_double::ReadInOrder({}, {"!", 20});
    DrawBox(c.W, c.H);
    CCharacterObj o = Obj(5, 5, 5 + c.W - 1, 5 + c.H - 1, c.P);
    EXPECT_EQ(Run(o, c.flag), c.one ? 1 : 0) << c.W << "x" << c.H << " P=" << c.P << " flag " << c.flag;
    if (c.one) {
      EXPECT_STREQ(o.m_best.m_szText, "1");
      EXPECT_EQ(o.m_best.m_nScore, 20);
    } else {
      EXPECT_EQ(o.m_nCandidate, 0);
    }
  }
}

TEST_F(RebinariseTest, CutsThatLoseAFifthOfTheBoxOrAreNotRecognisedGiveNothing) {
  // 10 x 10 box: a dark block of `cols` columns at the left, the rest light.
  struct Case {
    int cols;
    int calls;
  } cases[] = {{7, 0}, {8, 5}};
  for (const Case& c : cases) {
    recog_double::Guard g;
    recog_double::ReadInOrder({}, {"5", 70});
    grey_ = segtest::Image(40, 40, 230);
    grey_.FillRect(5, 5, 5 + c.cols - 1, 14, 10);
    seg.m_pImageUtility->EmptyDataarrDataAver();
    CCharacterObj o = Obj(5, 5, 14, 14, 30);
    EXPECT_EQ(Run(o), 0);
    EXPECT_EQ((int)Calls().size(), c.calls) << c.cols;
    EXPECT_EQ(o.m_nCandidate, 0);
  }
}

TEST_F(RebinariseTest, EveryCutIsReadTrimmedToItsInk) {
  // 10 x 10 box whose first `top` rows and first `left` columns are never
  // ink; in the rest two corners at grey 10 and the other pixels at rising
  // levels in raster order. Each cut is trimmed to the rest: the reader sees
  // the corners at its own corners, the darkest levels as its first row and
  // no ink in its last row but the corner.
  const struct {
    int top, left;
  } cases[] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.top) + " light rows, " + std::to_string(c.left) + " light columns");
    recog_double::Guard g;
    recog_double::ReadInOrder({}, {"7", 90});
    grey_ = segtest::Image(40, 40, 230);
    const int nW = 10 - c.left, nH = 10 - c.top;
    int level = 20;
    for (int y = 0; y < nH; y++)
      for (int x = 0; x < nW; x++) {
        const bool corner = (x == 0 && y == 0) || (x == nW - 1 && y == nH - 1);
        grey_.at(5 + c.left + x, 5 + c.top + y) = corner ? 10 : (unsigned char)level++;
      }
    seg.m_pImageUtility->EmptyDataarrDataAver();
    CCharacterObj o = Obj(5, 5, 14, 14, 30);  // fractions 0.4 .. 0.6
    EXPECT_EQ(Run(o), 0);
    ASSERT_EQ((int)Calls().size(), 5);
    for (const recog_double::Call& call : Calls()) {
      ASSERT_EQ(call.width, nW);
      ASSERT_EQ(call.height, nH);
      auto ink = [&](int x, int y) { return call.image[(size_t)y * nW + x]; };
      for (int x = 0; x < nW; x++) EXPECT_EQ(ink(x, 0), 1) << x;
      for (int x = 0; x < nW - 1; x++) EXPECT_EQ(ink(x, nH - 1), 0) << x;
      EXPECT_EQ(ink(nW - 1, nH - 1), 1);
    }
  }
}

TEST_F(RebinariseTest, BoxesTooLargeForACutAreNotRead) {
  recog_double::ReadInOrder({}, {"5", 5});
  grey_ = segtest::Image(220, 30, 100);
  for (CCharacterObj o : {Obj(0, 0, 199, 20, 2000), Obj(0, 0, 191, 20, 2000)}) {
    EXPECT_EQ(seg.FilterOneCharacter(grey_.data(), grey_.w, grey_.h, &o, 0), 0);
    EXPECT_EQ(o.m_nCandidate, 0);
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(RebinariseTest, RowVariantReadsCopiesOfASevenObjectRowOnly) {
  LoadBoxes(40, 40, {});
  DrawBox(10, 10);
  std::memcpy(seg.m_pGrayCopy, grey_.px.data(), grey_.px.size());
  for (int n : {6, 7}) {
    recog_double::Guard g;
    recog_double::ReadInOrder({}, {"8", 10});
    CCharacterObjArr row;
    for (int i = 0; i < n; i++) segtest::Append(row, Obj(5, 5, 14, 14, 50));
    EXPECT_EQ(seg.FiterArrChar(row), 1);
    EXPECT_EQ((int)Calls().size(), n == 7 ? 7 * 7 : 0);
    for (int i = 0; i < n; i++) EXPECT_EQ(row[i].m_nCandidate, 0);
  }
}

}  // namespace
