// Row completion after the base-line cut: filtering of the base-line rows,
// merging of rows found twice, ordering by length and collection of the
// characters with their row tags.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SegTestUtil.h"

using segtest::Image;

namespace {

constexpr int kW = 240;
constexpr int kH = 120;

class FindingCompletionTest : public ::testing::Test {
 protected:
  // A fresh segmenter with the given settings and an empty binary plate.
  void Configure(const std::vector<std::string>& lines = {}) {
    segPtr.reset(new CSegmentation);
    rows.RemoveAll();
    chars.RemoveAll();
    recog_double::ScriptLoad(1);
    ASSERT_EQ(segtest::Configure(seg(), segtest::IniText(lines)), 1);
    recog_double::ReadInOrder({});  // every reading is rejected
    grey = Image(kW, kH, 200);
    segtest::LoadImages(seg(), grey);
    binary = Image(kW, kH, 255);
    seg().m_pGroupChar->m_fCharHeight = 20.0f;
    seg().m_nPlateLeft = 1;
    seg().m_nPlateRight = kW - 1;
    seg().m_bPlateWhite = 0;
  }

  // A row of hollow boxes of the given heights (12 wide, 8 apart, bottoms
  // aligned at `bottom`), drawn into the binary plate.
  void DrawRow(CCharacterObjArr& row, int left, int bottom, const std::vector<int>& heights, int width = 12) {
    int x = left;
    for (int h : heights) {
      const int t = bottom - h + 1;
      binary.FillRect(x, t, x + width - 1, bottom, 0);
      binary.FillRect(x + 3, t + 3, x + width - 4, bottom - 3, 255);
      segtest::Append(row, segtest::Obj(x, t, x + width - 1, bottom, binary.Count(x, t, x + width - 1, bottom, 0)));
      x += width + 8;
    }
    segtest::Measure(row);
  }
  // Draws the row and appends it to the base-line rows.
  void AddRow(int left, int bottom, const std::vector<int>& heights, int width = 12) {
    CCharacterObjArr row;
    DrawRow(row, left, bottom, heights, width);
    rows.Add(row);
  }

  CSegmentation& seg() { return *segPtr; }

  int Run() {
    std::memcpy(seg().m_pBinaryChar, binary.px.data(), binary.px.size());
    return seg().GetAllChars(rows, chars);
  }

  // Left edges of the completed characters, and their row tags.
  std::vector<int> Lefts() const {
    std::vector<int> v;
    for (int i = 0; i < chars.GetSize(); ++i) v.push_back(chars[i].m_nLeft);
    return v;
  }
  std::vector<float> Tags() const {
    std::vector<float> v;
    for (int i = 0; i < chars.GetSize(); ++i) v.push_back(chars[i].m_fFeature[1]);
    return v;
  }

  recog_double::Guard guard;
  std::unique_ptr<CSegmentation> segPtr;
  Image grey, binary;
  CCharacterObjGroupArr rows;
  CCharacterObjArr chars;
};

}  // namespace

TEST_F(FindingCompletionTest, EveryRowOfTwoOrMoreObjectsIsCollectedWithItsTag) {
  Configure();
  AddRow(10, 29, {20, 20, 20, 20});
  AddRow(10, 64, {20});  // one object: the row goes
  AddRow(10, 99, {20, 20, 20});
  segtest::Append(chars, segtest::Obj(0, 0, 3, 3));  // emptied first
  const std::vector<unsigned char> before = binary.px;

  EXPECT_EQ(Run(), 7);
  EXPECT_EQ(Lefts(), (std::vector<int>{10, 30, 50, 70, 10, 30, 50}));
  EXPECT_EQ(Tags(), (std::vector<float>{1, 1, 1, 1, 2, 2, 2}));
  ASSERT_EQ(segtest::RowCount(rows), 2);
  EXPECT_EQ(rows[0].m_nTop, 10);
  EXPECT_EQ(rows[1].m_nTop, 80);
  // The binary plate is the same afterwards; the cut images are fresh copies of it.
  EXPECT_EQ(std::vector<unsigned char>(seg().m_pBinaryChar, seg().m_pBinaryChar + kW * kH), before);
  EXPECT_EQ(std::vector<unsigned char>(seg().m_pRawImage, seg().m_pRawImage + kW * kH), before);
}

TEST_F(FindingCompletionTest, NoRowsGiveZero) {
  Configure();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(chars.GetSize(), 0);
}

TEST_F(FindingCompletionTest, HeightFilterTolerance) {
  // Nine characters of one height and one odd one (the last).
  const struct {
    int height, odd;
    bool twoRowPlate;
    bool kept;
  } cases[] = {
      {20, 23, false, true},   // tolerance max(0.15 x H, 2)
      {20, 24, false, false},
      {20, 26, true, true},    // two-row plates: max(0.35 x H, 2)
      {20, 27, true, true},
      {20, 28, true, false},
      {10, 12, false, true},   // the floor of 2 pixels, not 1.5
      {10, 13, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + "/" + std::to_string(c.odd) + (c.twoRowPlate ? " two-row" : ""));
    std::vector<std::string> keys = {"RemoveObjectNotGoodBeforBaseline = 1"};
    if (c.twoRowPlate) keys.push_back("ExitPlateWhite2Row = 1");
    Configure(keys);
    std::vector<int> heights(9, c.height);
    heights.push_back(c.odd);
    AddRow(10, 40, heights, 10);
    Run();
    EXPECT_EQ(chars.GetSize(), c.kept ? 10 : 9);
  }
}

TEST_F(FindingCompletionTest, PositionTestsRunOnlyInTheFullMode) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    Configure({"RemoveObjectNotGoodBeforBaseline = " + std::to_string(mode)});
    CCharacterObjArr row;
    DrawRow(row, 10, 40, {20, 20, 20, 20, 20, 20});
    // The fourth object sits 30 rows lower than the others: its top is more
    // than H away from the row's mean top.
    CCharacterObj& low = row[3];
    binary.FillRect(low.m_nLeft, low.m_nTop, low.m_nRight, low.m_nBottom, 255);
    low.m_nTop += 30;
    low.m_nBottom += 30;
    binary.FillRect(low.m_nLeft, low.m_nTop, low.m_nRight, low.m_nBottom, 0);
    segtest::Measure(row);
    rows.Add(row);
    Run();
    EXPECT_EQ(chars.GetSize(), mode == 2 ? 5 : 6);
  }
}

TEST_F(FindingCompletionTest, PositionTestsFollowTheFittedLinesOnceThreeCharactersRead) {
  // Six hollow boxes 12 x 20 (rows 21..40); the fourth is moved by (dTop,
  // dBottom) and may be narrower, the second is as much shorter as the
  // fourth is taller (from the top), so that H stays 20. Once three
  // characters read, the lines fitted through them decide: an object leaves
  // when its top is more than max(0.25 H, 2) = 5 off the top line (4 for one
  // under 0.3 H = 6 wide) or its bottom more than 4 off the bottom line.
  // Unread rows only test the edges against H from their means.
  const struct {
    bool read;
    int dTop, dBottom, width;
    bool kept;
  } cases[] = {
      {true, 4, 4, 12, true},   {true, 5, 5, 12, false}, {false, 5, 5, 12, true}, {true, -5, -2, 12, true},
      {true, -5, -2, 6, true},  {true, -5, -2, 5, false}, {true, -4, -1, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.read ? "read" : "unread") + " " + std::to_string(c.dTop) + "/" +
                 std::to_string(c.dBottom) + " width " + std::to_string(c.width));
    Configure({"RemoveObjectNotGoodBeforBaseline = 2"});
    // Only the 12 x 20 boxes in place read, so the lines run through rows 21 and 40.
    if (c.read) recog_double::ReadBySize({{12, 20, {"5", 10}}});
    const int taller = c.dBottom - c.dTop;
    CCharacterObjArr row;
    for (int i = 0; i < 6; i++) {
      const int x = 10 + 20 * i;
      int t = 21, b = 40, w = 12;
      if (i == 1) t += taller;
      if (i == 3) t += c.dTop, b += c.dBottom, w = c.width;
      binary.FillRect(x, t, x + w - 1, b, 0);
      if (w > 6) binary.FillRect(x + 3, t + 3, x + w - 4, b - 3, 255);
      segtest::Append(row, segtest::Obj(x, t, x + w - 1, b, binary.Count(x, t, x + w - 1, b, 0)));
    }
    segtest::Measure(row);
    rows.Add(row);
    Run();
    EXPECT_EQ(chars.GetSize(), c.kept ? 6 : 5);
  }
}

TEST_F(FindingCompletionTest, TwoObjectRowsStayOutOfTheListWhenBrokenCharactersAreSought) {
  Configure({"GetCharByReakeTooMuch = 1"});
  AddRow(10, 29, {20, 20, 20, 20});
  AddRow(10, 99, {20, 20});
  EXPECT_EQ(Run(), 4);
  EXPECT_EQ(Tags(), (std::vector<float>{1, 1, 1, 1}));
  ASSERT_EQ(segtest::RowCount(rows), 2);  // the short row itself stays
  EXPECT_EQ(rows[1].GetSize(), 2);
}

TEST_F(FindingCompletionTest, DiscardedShortRowTakesOnlyItsOwnObjectsOut) {
  // The two-object row is not collected; the row builder left the tag 1 on
  // its objects, the tag of the first collected row. When the row is then
  // discarded as a part of the third row, the first row's objects stay.
  Configure({"GetCharByReakeTooMuch = 1"});
  AddRow(10, 29, {20, 20, 20, 20});
  CCharacterObjArr full;
  DrawRow(full, 10, 99, {20, 20, 20});
  rows.Add(full);
  CCharacterObjArr part;
  part.Copy(full);
  part.RemoveAt(2, 1);
  segtest::Measure(part);
  for (int i = 0; i < part.GetSize(); ++i) part[i].m_fFeature[1] = 1.0f;
  rows.Add(part);
  EXPECT_EQ(Run(), 7);
  EXPECT_EQ(Tags(), (std::vector<float>{1, 1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(segtest::RowCount(rows), 2);
}

TEST_F(FindingCompletionTest, RowFoundTwiceIsCollectedOnce) {
  Configure();
  CCharacterObjArr full;
  DrawRow(full, 10, 29, {20, 20, 20});
  CCharacterObjArr part;
  part.Copy(full);
  part.RemoveAt(2, 1);
  segtest::Measure(part);
  {
    // The later row is covered: it goes, and its objects leave the list.
    rows.Add(full);
    rows.Add(part);
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(Tags(), (std::vector<float>{1, 1, 1}));
    ASSERT_EQ(segtest::RowCount(rows), 1);
    EXPECT_EQ(rows[0].GetSize(), 3);
  }
  {
    // The earlier row is covered by the later one: the earlier one goes.
    rows.RemoveAll();
    rows.Add(part);
    rows.Add(full);
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(Tags(), (std::vector<float>{2, 2, 2}));
    ASSERT_EQ(segtest::RowCount(rows), 1);
    EXPECT_EQ(rows[0].GetSize(), 3);
  }
}

TEST_F(FindingCompletionTest, SharpTextDropsTheSmallerHigherOfTwoSameLineRows) {
  // Row a: four small boxes (10 high, tops at 20); row b: two boxes whose first
  // one covers two of them, so the rows are one line with row b covered.
  // Normally row b goes; with CharStateVeryClear 1 row a goes instead when it
  // lies above row b's middle by half its height and is less than 3/4 as high.
  // Row a's middle is 24 and its height 10.
  const struct {
    int veryClear;
    int bTop, bBottom;
    bool aKept;
  } cases[] = {
      {0, 20, 49, true},
      {2, 20, 49, true},   // only the value 1 counts
      {1, 20, 49, false},  // mid 24 < 34 - 5 and 10 < 0.75 x 29
      {1, 20, 32, true},   // mid 24 is not below 26 - 5
      {1, 20, 38, true},   // mid 24 is not below 29 - 5 (the boundary)
      {1, 24, 36, true},   // mid 24 < 30 - 5, but 10 is not below 0.75 x 12
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.veryClear) + ": " + std::to_string(c.bTop) + ".." + std::to_string(c.bBottom));
    Configure({"CharStateVeryClear = " + std::to_string(c.veryClear)});
    AddRow(20, 29, {10, 10, 10, 10}, 10);
    CCharacterObjArr b;
    segtest::Append(b, segtest::Obj(18, c.bTop, 47, c.bBottom));
    segtest::Append(b, segtest::Obj(100, c.bTop, 129, c.bBottom));
    segtest::Measure(b);
    rows.Add(b);
    if (c.aKept) {
      EXPECT_EQ(Run(), 4);
      EXPECT_EQ(Lefts(), (std::vector<int>{20, 38, 56, 74}));
      EXPECT_EQ(Tags(), (std::vector<float>{1, 1, 1, 1}));
    } else {
      EXPECT_EQ(Run(), 2);
      EXPECT_EQ(Lefts(), (std::vector<int>{18, 100}));
      EXPECT_EQ(Tags(), (std::vector<float>{2, 2}));
    }
    EXPECT_EQ(segtest::RowCount(rows), 1);
  }
}

TEST_F(FindingCompletionTest, CutStageMovesTheLimitsOutAndAddsTheCharacterItFinds) {
  // A frame bar at columns 2..9, a character X at 12..23 that no row holds,
  // a 4-pixel bar at 40..43 and a row of six: a first object at 26..37 and
  // five level ones from column 50 (rows 40..59). With the first object low,
  // the lines through the whole row make the thin bar cross them: the base-line
  // cut takes it as the text's left limit and drops the first object. The
  // lines of the rest no longer let the bar pass (it starts on row 38), so the
  // re-check with half the character width finds the frame bar, moves the
  // limits out and adds X. A bar starting on row 36 passes both times, and a
  // level first object never makes the bar a limit.
  const struct {
    int firstTop, barTop;
    std::vector<std::string> lines;
    int plateWhite;
    int left;
    bool added;
  } cases[] = {
      {60, 38, {}, 0, 10, true},
      {60, 36, {}, 0, 43, false},
      {40, 38, {}, 0, 9, false},
      {60, 38, {"ExitPlateWhite2Row = 1"}, 0, 43, false},
      {60, 38, {}, 1, 43, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstTop) + "/" + std::to_string(c.barTop) + "/" + std::to_string(c.plateWhite) +
                 (c.lines.empty() ? "" : " two-row"));
    Configure(c.lines);
    seg().m_bPlateWhite = c.plateWhite;
    auto hollow = [&](int l, int t) {
      binary.FillRect(l, t, l + 11, t + 19, 0);
      binary.FillRect(l + 3, t + 3, l + 8, t + 16, 255);
    };
    binary.FillRect(2, 0, 9, kH - 1, 0);
    hollow(12, 40);
    binary.FillRect(40, c.barTop, 43, c.barTop + 44, 0);
    CCharacterObjArr row;
    auto add = [&](int l, int t) {
      hollow(l, t);
      segtest::Append(row, segtest::Obj(l, t, l + 11, t + 19, binary.Count(l, t, l + 11, t + 19, 0)));
    };
    add(26, c.firstTop);
    for (int i = 0; i < 5; ++i) add(50 + 20 * i, 40);
    segtest::Measure(row);
    rows.Add(row);

    EXPECT_EQ(Run(), c.added ? 7 : 6);
    EXPECT_EQ(seg().m_nPlateLeft, c.left);
    ASSERT_EQ(segtest::RowCount(rows), 1);
    if (c.added) {
      ASSERT_EQ(chars.GetSize(), 7);
      const CCharacterObj& x = chars[6];
      EXPECT_EQ(x.m_nLeft, 12);
      EXPECT_EQ(x.m_nTop, 40);
      EXPECT_EQ(x.m_nRight, 23);
      EXPECT_EQ(x.m_nBottom, 59);
      EXPECT_EQ(x.m_nType, 3);
      EXPECT_EQ(x.m_fFeature[1], 1.0f);
    }
  }
}

TEST_F(FindingCompletionTest, RowsComeBackLongestFirstInTheirOrder) {
  Configure();
  AddRow(10, 29, {20, 20, 20});
  AddRow(10, 64, {20, 20, 20, 20, 20, 20, 20});
  AddRow(10, 99, {20, 20, 20, 20, 20, 20, 20});
  EXPECT_EQ(Run(), 17);
  ASSERT_EQ(segtest::RowCount(rows), 3);
  EXPECT_EQ(rows[0].m_nTop, 45);
  EXPECT_EQ(rows[1].m_nTop, 80);
  EXPECT_EQ(rows[2].m_nTop, 10);
  // Tags follow the positions the rows had when they were collected.
  EXPECT_EQ(Tags(), (std::vector<float>{1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3}));
}
