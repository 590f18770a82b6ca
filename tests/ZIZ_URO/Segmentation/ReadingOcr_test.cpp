// Character recognition pass and the single-object reading operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ReadingTestUtil.h"

using readingtest::ContainerOf;
using readingtest::ReadingTest;
using recog_double::Calls;
using recog_double::Reading;
using segtest::Append;
using segtest::Obj;
using segtest::SetReading;

namespace {

// Ink-0 image of w x h from rows of '#' (ink) and '.'.
std::vector<unsigned char> Picture(const std::vector<std::string>& rows) {
  std::vector<unsigned char> img;
  for (const std::string& r : rows)
    for (char c : r) img.push_back(c == '#' ? 0 : 255);
  return img;
}

class WeWhTest : public ReadingTest {
 protected:
  int Check(const std::vector<std::string>& rows) {
    std::vector<unsigned char> img = Picture(rows);
    return seg.Check_WE_Or_WH(img.data(), (int)rows[0].size(), (int)rows.size());
  }
};

// Upper part with straight sides (a square top) above a thin middle row.
const std::vector<std::string> kSquareTop = {
    "#########", "#.......#", "#.......#", "#.......#", "#########", ".........",
    "...###...", "..#...#..", "..#...#..", "...###...",
};
// The same lower part under a ring whose sides bend.
const std::vector<std::string> kRingTop = {
    "...###...", ".##...##.", "#.......#", ".##...##.", "...###...", ".........",
    "...###...", "..#...#..", "..#...#..", "...###...",
};

TEST_F(WeWhTest, StraightUpperSidesAreSquareAndBentOnesARing) {
  EXPECT_EQ(Check(kSquareTop), 1);
  EXPECT_EQ(Check(kRingTop), 0);
}

TEST_F(WeWhTest, UndecidedForOneRowAndForNoInkAboveTheSplit) {
  EXPECT_EQ(Check({"#.#.#"}), -1);
  EXPECT_EQ(Check({".....", ".....", "..#..", "#####", "#####", "#####", "#####", "#####"}), -1);
}

class RecognizeRectTest : public ReadingTest {};

TEST_F(RecognizeRectTest, RectangleWiderThan200IsNotRead) {
  recog_double::ReadInOrder({{"7", 10}});
  std::vector<unsigned char> img(201 * 2, 1);
  char out[32] = "keep";
  int conf = 55;
  EXPECT_EQ(seg.RecognizeCharacterRect(img.data(), CRect(0, 0, 200, 1), out, conf, 0, 1), 0);
  EXPECT_STREQ(out, "keep");
  EXPECT_EQ(conf, 55);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(RecognizeRectTest, WhReadingOfASquareTopBecomesWeWithoutChangingTheResult) {
  struct Case {
    const std::vector<std::string>* shape;
    Reading reading;
    const char* text;
    int result;
  } cases[] = {
      {&kSquareTop, {"WH", 20}, "WE", 1},
      {&kSquareTop, {"WH", 90}, "WE", 0},
      {&kRingTop, {"WE", 20}, "WH", 1},
      {&kRingTop, {"7", 20}, "7", 1},
  };
  for (const Case& c : cases) {
    recog_double::ReadInOrder({c.reading});
    // Container form: 1 = ink.
    std::vector<unsigned char> img = Picture(*c.shape);
    for (unsigned char& v : img) v = v == 0 ? 1 : 0;
    const int w = (int)(*c.shape)[0].size(), h = (int)c.shape->size();
    char out[32] = "";
    int conf = 0;
    EXPECT_EQ(seg.RecognizeCharacterRect(img.data(), CRect(10, 10, 10 + w - 1, 10 + h - 1), out, conf, 0, 1),
              c.result);
    EXPECT_STREQ(out, c.text);
    EXPECT_EQ(conf, c.reading.confidence);
  }
}

// A recognition pass over rows of solid boxes drawn in the binary image.
class PassTest : public ReadingTest {
 protected:
  void Build(const std::vector<std::vector<CRect>>& rowBoxes) {
    std::vector<CRect> all;
    for (const auto& r : rowBoxes) all.insert(all.end(), r.begin(), r.end());
    LoadBoxes(200, 60, all);
    for (const auto& r : rowBoxes) {
      CCharacterObjArr row;
      for (const CRect& b : r) Append(row, Obj(b));
      rows.Add(row);
    }
  }
  CCharacterObjGroupArr rows;
};

TEST_F(PassTest, EmptyRowSetIsNotRead) {
  recog_double::ReadInOrder({});
  EXPECT_EQ(seg.RecognizeOCR(rows), 0);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(PassTest, WholeBoxReadingIsRecordedAsTheOnlyCandidate) {
  Build({{CRect(10, 10, 19, 29), CRect(25, 10, 34, 29)}});
  recog_double::ReadInOrder({{"5", 12}, {"AB", 30}});
  SetReading(rows[0][0], "x", 1);
  SetReading(rows[0][0], "y", 2);

  EXPECT_EQ(seg.RecognizeOCR(rows), 1);

  CCharacterObj& a = rows[0][0];
  EXPECT_EQ(a.m_nCandidate, 1);
  EXPECT_STREQ(a.m_best.m_szText, "5");
  EXPECT_EQ(a.m_best.m_nScore, 12);
  EXPECT_EQ(a.m_nBestIndex, 0);
  EXPECT_EQ(a.m_arrCandidate[0].m_nUsed, 1);
  EXPECT_EQ(a.m_nOcrPass, 0);
  EXPECT_EQ(a.m_nType, 0);
  EXPECT_EQ(rows[0][1].m_nType, 9);  // two-letter code
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0].width, 10);
  EXPECT_EQ(Calls()[0].height, 20);
  EXPECT_EQ(Calls()[0].InkCount(), 200);
}

// Row of 7 boxes 10 x 20 with one wider box at index `wide`: the typical
// width stays 10, so the wide box is cropped.
std::vector<CRect> SevenWithWide(int wide, int wideWidth) {
  std::vector<CRect> boxes;
  int x = 2;
  for (int i = 0; i < 7; i++) {
    const int w = i == wide ? wideWidth : 10;
    boxes.emplace_back(x, 10, x + w - 1, 29);
    x += w + 4;
  }
  return boxes;
}

TEST_F(PassTest, WideObjectsTryTheirCropsInAnOrderSetByTheirHalfOfTheRow) {
  // Left half (index 2): first the crop without d = 4 columns at the left
  // (10 wide); right half (index 3): first columns 0..10 (11 wide).
  for (int wide : {2, 3}) {
    rows.RemoveAll();
    Build({SevenWithWide(wide, 14)});
    recog_double::Guard g;
    recog_double::ReadBySize({{10, 20, {"8", 30}}, {11, 20, {"9", 30}}});
    seg.RecognizeOCR(rows);
    const CCharacterObj& o = rows[0][wide];
    const CRect box = SevenWithWide(wide, 14)[wide];
    if (wide == 2) {
      EXPECT_EQ(o.m_nOcrPass, 2);
      EXPECT_EQ(o.m_fFeature[4], 1.0f);
      EXPECT_STREQ(o.m_best.m_szText, "8");
      EXPECT_EQ(o.m_nLeft, box.left + 4);
      EXPECT_EQ(o.m_nRight, box.right);
    } else {
      EXPECT_EQ(o.m_nOcrPass, 3);
      EXPECT_EQ(o.m_fFeature[4], 0.0f);
      EXPECT_STREQ(o.m_best.m_szText, "9");
      EXPECT_EQ(o.m_nLeft, box.left);
      EXPECT_EQ(o.m_nRight, box.left + 10);
    }
    // 280 pixels over 14 x 20 scaled to the new area.
    EXPECT_EQ(o.m_nPixelCount, 280 * (o.m_nRight - o.m_nLeft + 1) * 20 / 280);
    EXPECT_EQ(o.m_pContainer[0], 1);
  }
}

TEST_F(PassTest, WidthAndHeightTestsAreStrict) {
  // Width exactly 1.1 x 10 = 11 and height exactly 1.05 x 20 = 21: one reading each.
  std::vector<CRect> boxes = SevenWithWide(6, 11);
  boxes[5] = CRect(boxes[5].left, 10, boxes[5].right, 30);
  Build({boxes});
  rows[0].m_fCharWidth = 10;
  recog_double::ReadInOrder({});
  // The typical height of the row stays 20 (one taller box of seven).
  seg.RecognizeOCR(rows);
  EXPECT_EQ(Calls().size(), 7u);
}

TEST_F(PassTest, TallObjectTriesTheTopCropThenTheBottomCrop) {
  // Seven 10 x 20 boxes and one 10 x 26 (index 3): H1 drops 7 rows at the top, H2 6 at the bottom.
  std::vector<CRect> boxes = SevenWithWide(-1, 10);
  boxes[3] = CRect(boxes[3].left, 10, boxes[3].right, 35);
  Build({boxes});
  recog_double::ReadBySize({{10, 20, {"4", 25}}}, 0, {"!", 200});
  // Only the second height crop (10 x 20) is accepted, the first (10 x 19) is rejected.
  seg.RecognizeOCR(rows);
  const CCharacterObj& o = rows[0][3];
  EXPECT_EQ(o.m_nOcrPass, 5);
  EXPECT_EQ(o.m_nTop, 10);
  EXPECT_EQ(o.m_nBottom, 29);
  EXPECT_STREQ(o.m_best.m_szText, "4");
  // Whole box, then H1 and H2 for the tall object; once for every other.
  ASSERT_EQ(Calls().size(), 9u);
  EXPECT_EQ(Calls()[4].height, 19);
  EXPECT_EQ(Calls()[5].height, 20);
}

TEST_F(PassTest, CropsAreTrimmedToTheirInkBeforeTheyAreRead) {
  // Index 1 (14 x 20, left half): its 4 left columns run the full height, the
  // other 10 hold ink in box rows 3..17 only, so the crop without the left
  // columns is read as 10 x 15, three rows lower.
  // Index 4 (10 x 26, too tall): box rows 0..19 hold ink in columns 1..8 only,
  // rows 20..25 across the box; the top crop (10 x 19) is rejected and the
  // bottom crop is read without its blank side columns as 8 x 20.
  std::vector<CRect> boxes = SevenWithWide(1, 14);
  boxes[4].bottom = boxes[4].top + 25;
  Build({boxes});
  const CRect w = boxes[1], t = boxes[4];
  bin_.FillRect(w.left, w.top, w.right, w.bottom, 255);
  bin_.FillRect(w.left, w.top, w.left + 3, w.bottom, 0);
  bin_.FillRect(w.left + 4, w.top + 3, w.right, w.top + 17, 0);
  bin_.FillRect(t.left, t.top, t.right, t.bottom, 255);
  bin_.FillRect(t.left + 1, t.top, t.right - 1, t.top + 19, 0);
  bin_.FillRect(t.left, t.top + 20, t.right, t.bottom, 0);
  Load(grey_, bin_);
  recog_double::ReadBySize({{10, 15, {"8", 30}}, {8, 20, {"4", 25}}}, 0, {"!", 200});

  seg.RecognizeOCR(rows);

  const CCharacterObj& a = rows[0][1];
  EXPECT_EQ(a.m_nOcrPass, 2);
  EXPECT_STREQ(a.m_best.m_szText, "8");
  EXPECT_EQ(a.m_nLeft, w.left + 4);
  EXPECT_EQ(a.m_nRight, w.right);
  EXPECT_EQ(a.m_nTop, w.top + 3);
  EXPECT_EQ(a.m_nBottom, w.top + 17);
  EXPECT_EQ(a.m_nPixelCount, (4 * 20 + 10 * 15) * 150 / 280);
  EXPECT_EQ(ContainerOf(a), std::vector<unsigned char>(150, 1));

  const CCharacterObj& b = rows[0][4];
  EXPECT_EQ(b.m_nOcrPass, 5);
  EXPECT_STREQ(b.m_best.m_szText, "4");
  EXPECT_EQ(b.m_nLeft, t.left + 1);
  EXPECT_EQ(b.m_nRight, t.right - 1);
  EXPECT_EQ(b.m_nTop, t.top);
  EXPECT_EQ(b.m_nBottom, t.top + 19);
  EXPECT_EQ(b.m_nPixelCount, (8 * 20 + 10 * 6) * 160 / 260);
  EXPECT_EQ(ContainerOf(b), std::vector<unsigned char>(160, 1));

  // Whole box, then the accepted crop for index 1; whole box, H1 and H2 for index 4.
  std::vector<std::pair<int, int>> sizes;
  for (const recog_double::Call& c : Calls()) sizes.emplace_back(c.width, c.height);
  const std::vector<std::pair<int, int>> expect = {{10, 20}, {14, 20}, {10, 15}, {10, 20}, {10, 20},
                                                   {10, 26}, {10, 19}, {8, 20},  {10, 20}, {10, 20}};
  EXPECT_EQ(sizes, expect);
}

TEST_F(PassTest, FailedCropsKeepTheBoxAndRecordTheLastReading) {
  std::vector<CRect> boxes = SevenWithWide(0, 14);
  Build({boxes});
  recog_double::ReadInOrder({{"!", 0}, {"3", 90}, {"2", 95}});
  seg.RecognizeOCR(rows);
  const CCharacterObj& o = rows[0][0];
  EXPECT_EQ(o.m_nLeft, boxes[0].left);
  EXPECT_EQ(o.m_nRight, boxes[0].right);
  EXPECT_EQ(o.m_nOcrPass, 0);
  EXPECT_EQ(o.m_nPixelCount, 280);
  EXPECT_STREQ(o.m_best.m_szText, "2");
  EXPECT_EQ(o.m_best.m_nScore, 95);
  // Unreadable objects keep the reject reading.
  EXPECT_STREQ(rows[0][1].m_best.m_szText, "!");
  EXPECT_EQ(rows[0][1].m_best.m_nScore, 200);
}

TEST_F(PassTest, SecondRowSizesDriveTheCropsOfBothRows) {
  // Row 0 has boxes 14 wide, row 1 boxes 10 wide: with row 1's width 10 the
  // row-0 boxes are cropped although they match their own row.
  std::vector<CRect> r0, r1;
  for (int i = 0; i < 3; i++) r0.emplace_back(2 + 18 * i, 2, 15 + 18 * i, 21);
  for (int i = 0; i < 3; i++) r1.emplace_back(2 + 14 * i, 30, 11 + 14 * i, 49);
  Build({r0, r1});
  recog_double::ReadBySize({{10, 20, {"6", 20}}}, 0, {"!", 200});
  seg.RecognizeOCR(rows);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(rows[0][i].m_nRight - rows[0][i].m_nLeft + 1, 10) << i;
    EXPECT_STREQ(rows[0][i].m_best.m_szText, "6");
  }
}

TEST_F(PassTest, ObjectsWithoutAContainerAreLeftUnread) {
  std::vector<CRect> boxes;
  for (int i = 0; i < 50; i++) boxes.emplace_back(1 + 3 * (i % 60), 2 + 10 * (i / 60), 2 + 3 * (i % 60), 6);
  Build({boxes});
  SetReading(rows[0][49], "Q", 3);
  recog_double::ReadInOrder({}, {"1", 5});
  seg.RecognizeOCR(rows);
  EXPECT_STREQ(rows[0][48].m_best.m_szText, "1");
  EXPECT_EQ(rows[0][49].m_pContainer, nullptr);
  EXPECT_STREQ(rows[0][49].m_best.m_szText, "Q");
}

// Single-object readings against the binary image.
class SingleReadTest : public ReadingTest {
 protected:
  void SetUp() override {
    ReadingTest::SetUp();
    LoadBoxes(220, 200, {CRect(10, 10, 19, 29)});
  }
};

TEST_F(SingleReadTest, IsOcrRemembersAcceptanceAndRejection) {
  recog_double::ReadInOrder({{"A", 40}, {"!", 0}});
  CCharacterObj o = Obj(10, 10, 19, 29);
  EXPECT_EQ(seg.isOCR(seg.m_pBinaryChar, 220, 200, o), 1.0f);
  EXPECT_EQ(seg.isOCR(seg.m_pBinaryChar, 220, 200, o), 1.0f);
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_FLOAT_EQ(o.m_fFeature[6], 4.0f);
  EXPECT_STREQ(o.m_best.m_szText, "A");
  EXPECT_EQ(o.m_arrCandidate[0].m_nUsed, 0);

  CCharacterObj r = Obj(10, 10, 19, 29);
  EXPECT_EQ(seg.isOCR(seg.m_pBinaryChar, 220, 200, r), 0.0f);
  EXPECT_EQ(seg.isOCR(seg.m_pBinaryChar, 220, 200, r), 0.0f);
  EXPECT_EQ(Calls().size(), 2u);
  EXPECT_EQ(r.m_fFeature[6], 10.0f);
  EXPECT_STREQ(r.m_best.m_szText, "~");
  EXPECT_EQ(r.m_best.m_nScore, 100);
}

TEST_F(SingleReadTest, IsOcrReadsAgainAfterACertainReadingAndTrustsTheTildeMark) {
  recog_double::ReadInOrder({{"A", 0}, {"A", 0}});
  CCharacterObj o = Obj(10, 10, 19, 29);
  seg.isOCR(seg.m_pBinaryChar, 220, 200, o);
  seg.isOCR(seg.m_pBinaryChar, 220, 200, o);
  EXPECT_EQ(Calls().size(), 2u);

  CCharacterObj t = Obj(10, 10, 19, 29);
  SetReading(t, "~", 100);
  t.m_fFeature[6] = 3.0f;
  EXPECT_EQ(seg.isOCR(seg.m_pBinaryChar, 220, 200, t), 0.0f);
  EXPECT_EQ(Calls().size(), 2u);
}

TEST_F(SingleReadTest, IsOcrLeavesBoxesWithoutWidthOrContainerUnread) {
  recog_double::ReadInOrder({}, {"A", 5});
  CCharacterObj flat = Obj(10, 10, 10, 29);
  CCharacterObj huge = Obj(0, 0, 210, 29);
  EXPECT_EQ(seg.isOCR(seg.m_pBinaryChar, 220, 200, flat), 0.0f);
  EXPECT_EQ(seg.isOCR(seg.m_pBinaryChar, 220, 200, huge), 0.0f);
  EXPECT_EQ(flat.m_fFeature[6], 0.0f);
  EXPECT_EQ(huge.m_fFeature[6], 0.0f);
  EXPECT_EQ(huge.m_nCandidate, 0);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(SingleReadTest, GetErrorOcrWritesOnlyTheBestReading) {
  recog_double::ReadInOrder({{"K", 30}, {"!", 0}});
  CCharacterObj o = Obj(10, 10, 19, 29);
  SetReading(o, "x", 77);
  EXPECT_FLOAT_EQ(seg.GetErrorOCR(o, 0), 0.1f);
  EXPECT_STREQ(o.m_best.m_szText, "K");
  EXPECT_EQ(o.m_best.m_nScore, 1);
  EXPECT_STREQ(o.m_arrCandidate[0].m_szText, "x");
  EXPECT_EQ(o.m_nCandidate, 1);
  EXPECT_FLOAT_EQ(o.m_fFeature[6], 0.1f);

  EXPECT_FLOAT_EQ(seg.GetErrorOCR(o, 0), 10.0f);
  EXPECT_EQ(o.m_fFeature[6], 10.0f);
  EXPECT_STREQ(o.m_best.m_szText, "K");
}

TEST_F(SingleReadTest, GetErrorOcrDoesNotTouchAnObjectOver179Pixels) {
  recog_double::ReadInOrder({}, {"K", 5});
  CCharacterObj o = Obj(10, 10, 189, 29);
  EXPECT_FLOAT_EQ(seg.GetErrorOCR(o, 0), 10.0f);
  EXPECT_EQ(o.m_fFeature[6], 0.0f);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(SingleReadTest, RecognizeOneCharacterReadsEveryTimeAndMarksRejectionWith1000) {
  recog_double::ReadInOrder({{"B", 20}, {"!", 0}});
  CCharacterObj o = Obj(10, 10, 19, 29);
  EXPECT_EQ(seg.RecognizeOneCharacter(seg.m_pBinaryChar, 220, 200, &o), 1);
  EXPECT_STREQ(o.m_best.m_szText, "B");
  EXPECT_EQ(seg.RecognizeOneCharacter(seg.m_pBinaryChar, 220, 200, &o), 0);
  EXPECT_STREQ(o.m_best.m_szText, "~");
  EXPECT_EQ(o.m_best.m_nScore, 1000);
  CCharacterObj flat = Obj(10, 10, 10, 29);
  EXPECT_EQ(seg.RecognizeOneCharacter(seg.m_pBinaryChar, 220, 200, &flat), 1);
  EXPECT_EQ(flat.m_nCandidate, 0);
  EXPECT_EQ(Calls().size(), 2u);
}

TEST(ReadingWithoutConfiguration, NothingIsReadBeforeTheRecognizerExists) {
  recog_double::Guard guard;
  recog_double::ReadInOrder({}, {"5", 5});
  CSegmentation seg;
  std::vector<unsigned char> img(100, 1);
  char out[32] = "keep";
  int conf = 7;
  EXPECT_EQ(seg.RecognizeCharacter(img.data(), 10, 10, 200, out, conf, 0, 1), 0);
  EXPECT_STREQ(out, "keep");
  EXPECT_EQ(conf, 7);
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
