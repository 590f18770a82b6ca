// Character-finding driver: from the raw candidates of a binarised plate to
// the character rows, with the box trimming before the grouping and the
// clean-up of the rows at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SegTestUtil.h"

using segtest::Image;

namespace {

class FindingDriverTest : public ::testing::Test {
 protected:
  void Configure(const std::vector<std::string>& lines = {}) {
    recog_double::ScriptLoad(1);
    ASSERT_EQ(segtest::Configure(seg, segtest::IniText(lines)), 1);
    recog_double::ReadInOrder({});  // every reading is rejected
  }

  // Loads the plate's grey image and its binarisation as the preprocessing leaves them.
  void Load(Image& grey, const Image& bin, float charHeight) {
    segtest::LoadImages(seg, grey);
    std::memcpy(seg.m_pBinary, bin.px.data(), bin.px.size());
    std::memcpy(seg.m_pBinaryChar, bin.px.data(), bin.px.size());
    seg.m_pGroupChar->m_fCharHeight = charHeight;
    seg.m_rcPlate = CRect(1, 1, grey.w - 1, grey.h - 1);
    seg.m_bPlateWhite = 0;
  }

  // Draws the text (characters 15 x 28), finds its raw candidates and runs the driver.
  int FindText(const std::string& text) {
    plate = segtest::DrawPlate(text);
    bin = segtest::Binarise(plate.img);
    Load(plate.img, bin, 28.0f);
    CCharacterObjArr raw;
    seg.FindGroupRaw(seg.m_pBinary, plate.img.w, plate.img.h, raw);
    return seg.FindAllChar(raw, seg.m_pBinary, plate.img.w, plate.img.h, rows);
  }

  recog_double::Guard guard;
  CSegmentation seg;
  segtest::Plate plate;
  Image bin;
  CCharacterObjGroupArr rows;
};

}  // namespace

TEST_F(FindingDriverTest, CleanPlateGivesOneRowOfItsCharacters) {
  Configure();
  ASSERT_NE(FindText("1234567"), 0);
  ASSERT_EQ(segtest::RowCount(rows), 1);
  CCharacterObjArr& row = rows[0];
  ASSERT_EQ(row.GetSize(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(row[i].m_nLeft, plate.boxes[i].left) << i;
    EXPECT_EQ(row[i].m_nRight, plate.boxes[i].right) << i;
    EXPECT_EQ(row[i].m_nTop, plate.boxes[i].top) << i;
    EXPECT_EQ(row[i].m_nBottom, plate.boxes[i].bottom) << i;
  }
  // The row's size is refreshed from its objects.
  EXPECT_EQ(row.m_fCharHeight, seg.m_pImageUtility->Krio_GetHeightChar(row));
  EXPECT_EQ(row.m_fCharWidth, seg.m_pImageUtility->Krio_GetWidthChar(row));
}

TEST_F(FindingDriverTest, NoCandidatesFail) {
  Configure();
  Image grey(100, 40, 200);
  Image blank(100, 40, 255);
  Load(grey, blank, 20.0f);
  CCharacterObjArr raw;
  EXPECT_EQ(seg.FindAllChar(raw, seg.m_pBinary, 100, 40, rows), 0);
  EXPECT_EQ(segtest::RowCount(rows), 0);
}

TEST_F(FindingDriverTest, ThreeCharactersAreTooFewButTheRowStays) {
  Configure();
  EXPECT_EQ(FindText("123"), 0);
  ASSERT_EQ(segtest::RowCount(rows), 1);
  EXPECT_EQ(rows[0].GetSize(), 3);
}

TEST_F(FindingDriverTest, SingleRowMustReachTheHeightOfTheSizeTolerance) {
  // Characters are 28 high; a single row needs (5 x vyso_tot) / 6 - 1.
  for (int vyso : {35, 36}) {
    SCOPED_TRACE(vyso);
    rows.RemoveAll();
    Configure({"vyso_tot = " + std::to_string(vyso)});
    const int result = FindText("1234567");
    if (vyso == 35) {  // 28 is not below 28
      EXPECT_NE(result, 0);
      EXPECT_EQ(segtest::RowCount(rows), 1);
    } else {  // 28 is below 29
      EXPECT_EQ(result, 0);
      EXPECT_EQ(segtest::RowCount(rows), 0);
    }
  }
}

TEST_F(FindingDriverTest, RowOfTwoSurvivesTheCleanUpOfATwoRowPlate) {
  // Two characters do not line up enough for the raw search, so the
  // candidates are their drawn boxes.
  Configure({"ExitPlateWhite2Row = 1"});
  plate = segtest::DrawPlate("12");
  bin = segtest::Binarise(plate.img);
  Load(plate.img, bin, 28.0f);
  CCharacterObjArr raw;
  for (const CRect& b : plate.boxes) segtest::Append(raw, segtest::Obj(b, bin.Count(b.left, b.top, b.right, b.bottom, 0)));
  EXPECT_EQ(seg.FindAllChar(raw, seg.m_pBinary, plate.img.w, plate.img.h, rows), 0);  // two objects are too few
  ASSERT_EQ(segtest::RowCount(rows), 1);
  EXPECT_EQ(rows[0].GetSize(), 2);
}

TEST_F(FindingDriverTest, WideRawBoxesAreTrimmedOnlyWhenAsked) {
  // Two hollow characters 15 x 30 with a bar glued to their right side at
  // mid-height, far apart so that no row forms and the raw boxes stay.
  // A bar of 24 makes the box exactly 1.3 times as wide as high, 25 wider.
  const struct {
    int bar;
    int setting;
    bool trimmed;
  } cases[] = {{25, 0, false}, {25, 1, true}, {24, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bar) + " / " + std::to_string(c.setting));
    rows.RemoveAll();
    Configure({"BoundRectByStickNoise = " + std::to_string(c.setting)});
    Image grey(200, 120, 200);
    Image b(200, 120, 255);
    auto draw = [&](int l, int t) {
      b.FillRect(l, t, l + 14, t + 29, 0);
      b.FillRect(l + 3, t + 3, l + 11, t + 26, 255);
      b.FillRect(l + 15, t + 13, l + 14 + c.bar, t + 16, 0);
    };
    draw(10, 5);
    draw(120, 80);
    Load(grey, b, 30.0f);
    CCharacterObjArr raw;
    segtest::Append(raw, segtest::Obj(10, 5, 24 + c.bar, 34));
    segtest::Append(raw, segtest::Obj(120, 80, 134 + c.bar, 109));
    EXPECT_EQ(seg.FindAllChar(raw, seg.m_pBinary, 200, 120, rows), 0);
    ASSERT_EQ(raw.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
      const int left = i == 0 ? 10 : 120;
      EXPECT_EQ(raw[i].m_nLeft, left);
      EXPECT_EQ(raw[i].m_nTop, i == 0 ? 5 : 80);
      if (c.trimmed)
        EXPECT_LT(raw[i].m_nRight, left + 14 + c.bar);
      else
        EXPECT_EQ(raw[i].m_nRight, left + 14 + c.bar);
    }
  }
}

TEST_F(FindingDriverTest, TwoRowPlateSplitsTheJoinedCharactersOfBothRows) {
  // Upper row "1 2 00" of 20 x 14 glyphs, lower row "3 4 00 5" of 35 x 28
  // glyphs; each "00" is two glyphs drawn without a gap, one object more
  // than twice as wide as high. The two-row choice keeps both rows and the
  // splitting (with a plate's bias 0.5) cuts both pairs into two.
  Configure({"ExitPlateWhite2Row = 1"});
  recog_double::SetReader([](const recog_double::Call&) { return recog_double::Reading{"5", 10}; });
  Image grey(240, 110, 200);
  auto draw = [&](int x, int y, const std::string& text, int sx, int sy, int gap) {
    for (char ch : text) {
      if (ch == ' ') {
        x += gap;
        continue;
      }
      segtest::DrawGlyph(grey, x, y, ch, sx, sy, 40);
      x += 5 * sx;
    }
  };
  draw(70, 8, "1 2 00", 4, 2, 10);
  draw(10, 40, "3 4 00 5", 7, 4, 10);
  bin = segtest::Binarise(grey);
  Load(grey, bin, 28.0f);
  CCharacterObjArr raw;
  ASSERT_GT(seg.FindGroupRaw(seg.m_pBinary, grey.w, grey.h, raw), 0);
  EXPECT_NE(seg.FindAllChar(raw, seg.m_pBinary, grey.w, grey.h, rows), 0);
  ASSERT_EQ(segtest::RowCount(rows), 2);
  std::vector<int> upper, lower, pieces;
  for (int i = 0; i < rows[0].GetSize(); ++i) upper.push_back(rows[0][i].m_nLeft);
  for (int i = 0; i < rows[1].GetSize(); ++i) lower.push_back(rows[1][i].m_nLeft);
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < rows[r].GetSize(); ++i)
      if (rows[r][i].m_nType == 1) pieces.push_back(rows[r][i].m_nLeft);
  EXPECT_EQ(upper, (std::vector<int>{74, 100, 130, 150}));
  EXPECT_EQ(lower, (std::vector<int>{10, 55, 100, 135, 180}));
  EXPECT_EQ(pieces, (std::vector<int>{130, 150, 100, 135})) << "the pieces of the two splits";
}
