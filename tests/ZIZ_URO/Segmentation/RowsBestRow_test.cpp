// Best-row choice: which built row (or pair of rows) becomes the plate text,
// the marks and measures written on it, and what is left in the output when
// no row is good enough.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "SegTestUtil.h"
#include "Segmentation.h"

namespace {

using segtest::Image;
using segtest::RowCount;

// A w x h character at (left, top) with 45 % of its box inked.
CCharacterObj Ch(int left, int top, int w, int h) {
  return segtest::Obj(left, top, left + w - 1, top + h - 1, static_cast<int>(0.45 * (w * h + 1)));
}

// Objects drawn as dark boxes into a grey plate; the segmenter's images are
// loaded from it, as the scoring of the rows reads them.
class RowsBestRow : public ::testing::Test {
 protected:
  CSegmentation seg;
  Image grey{200, 160, 200};
  CCharacterObjArr objs;
  CCharacterObjGroupArr out;

  void Add(const CCharacterObj& o) {
    segtest::Append(objs, o);
    grey.FillRect(o.m_nLeft, o.m_nTop, o.m_nRight, o.m_nBottom, 40);
  }
  // n characters of w x h, pitch apart, from (left, top).
  void AddRow(int n, int left, int top, int w, int h, int pitch) {
    for (int i = 0; i < n; i++) Add(Ch(left + i * pitch, top, w, h));
  }
  void Load() { LoadInto(seg); }
  // Loads grey and its binarisation into the working images of s.
  void LoadInto(CSegmentation& s) {
    segtest::LoadImages(s, grey);
    Image bin = segtest::Binarise(grey);
    std::memcpy(s.m_pBinary, bin.data(), bin.px.size());
    std::memcpy(s.m_pBinaryChar, bin.data(), bin.px.size());
  }
  // A marker row standing in out before the call.
  void PrefillOut() {
    CCharacterObjArr marker;
    segtest::Append(marker, Ch(0, 0, 3, 3));
    marker.m_nPlateRowMark = 7;
    out.Add(marker);
  }
  bool OutIsMarkerOnly() { return RowCount(out) == 1 && out[0].m_nPlateRowMark == 7 && out[0].GetSize() == 1; }
  static float MeanError(CCharacterObjArr& row) {
    float s = 0.0f;
    for (int i = 0; i < row.GetSize(); i++) s += row[i].m_fError;
    return s / static_cast<float>(row.GetSize());
  }
};

TEST_F(RowsBestRow, DuplicateRowsKeepTheTallerRowOrTheContainingOne) {
  // Tall objects, each overlapping one short object that starts a column
  // later: two rows, every object of the first overlapping the second.
  AddRow(3, 0, 0, 10, 50, 15);
  AddRow(3, 1, 15, 10, 20, 15);
  Load();

  CCharacterObjArr copy;
  copy.Copy(objs);
  ASSERT_EQ(seg.GetGoodGroup2CutBaseLine(copy, out), 1);
  ASSERT_EQ(RowCount(out), 1);
  EXPECT_EQ(out[0].m_nLeft, 1) << "the contained (first) row is removed";
  EXPECT_FLOAT_EQ(out[0].m_fCharHeight, 19.0f);
  EXPECT_FLOAT_EQ(seg.m_pGroupChar->m_fCharWidth, out[0].m_fCharWidth);

  copy.Copy(objs);
  ASSERT_EQ(seg.GetGoodGroup(copy, out, 0, 1, 1), 1);
  ASSERT_EQ(RowCount(out), 1);
  EXPECT_EQ(out[0].m_nLeft, 0) << "the row of taller characters stays";
  EXPECT_FLOAT_EQ(out[0].m_fCharHeight, 49.0f);
  EXPECT_EQ(out[0].m_nPlateRowMark, 200);
  EXPECT_GT(out[0][0].m_fFeature[7], 0.0f);
  EXPECT_FLOAT_EQ(out[0][0].m_fFeature[7], MeanError(out[0]));
}

TEST_F(RowsBestRow, CountTermPrefersTheUsualLengthAndTheCountBlindScoreMoreObjects) {
  AddRow(8, 10, 70, 15, 30, 20);
  AddRow(6, 20, 120, 15, 30, 20);
  Load();

  CCharacterObjArr copy;
  copy.Copy(objs);
  ASSERT_EQ(seg.GetGoodGroup(copy, out, 0, 1, 1), 1);
  ASSERT_EQ(RowCount(out), 1);
  EXPECT_EQ(out[0].GetSize(), 6);
  EXPECT_EQ(out[0].m_nPlateRowMark, 200);
  EXPECT_FLOAT_EQ(out[0][0].m_fFeature[7], MeanError(out[0]));

  copy.Copy(objs);
  ASSERT_EQ(seg.GetGoodGroup_DontCareCount(copy, out, 0, 0), 1);
  ASSERT_EQ(RowCount(out), 1);
  EXPECT_EQ(out[0].GetSize(), 8);
  EXPECT_FLOAT_EQ(out[0].m_fCharHeight, 30.0f) << "sizes measured again over the objects";

  // Any pick but 1 returns every row.
  copy.Copy(objs);
  ASSERT_EQ(seg.GetGoodGroup(copy, out, 0, 1, 0), 1);
  ASSERT_EQ(RowCount(out), 2);
  EXPECT_EQ(out[0].GetSize(), 8);
  EXPECT_EQ(out[1].GetSize(), 6);
  EXPECT_EQ(out[0].m_nPlateRowMark, 200);
  EXPECT_EQ(out[1].m_nPlateRowMark, 200);
}

TEST_F(RowsBestRow, LoneRowIsTakenUnscoredButCompetingRowsMustScoreBelowTheLimit) {
  // Characters 4 x 4: the size term alone is 2 x 25 / 3.
  AddRow(6, 10, 20, 4, 4, 6);
  Load();
  CCharacterObjArr copy;
  copy.Copy(objs);
  PrefillOut();
  ASSERT_EQ(seg.GetGoodGroup(copy, out, 0, 1, 1), 1);
  ASSERT_EQ(RowCount(out), 1);
  EXPECT_EQ(out[0].GetSize(), 6);

  AddRow(6, 10, 60, 4, 4, 6);
  Load();
  struct Call {
    const char* what;
    int (*run)(CSegmentation&, CCharacterObjArr&, CCharacterObjGroupArr&);
  } calls[] = {
      {"GetGoodGroup", [](CSegmentation& s, CCharacterObjArr& o, CCharacterObjGroupArr& g) {
         return s.GetGoodGroup(o, g, 0, 1, 1);
       }},
      {"GetGoodGroup_DontCareCount", [](CSegmentation& s, CCharacterObjArr& o, CCharacterObjGroupArr& g) {
         return s.GetGoodGroup_DontCareCount(o, g, 0, 0);
       }},
      {"GetGoodGroup2Row", [](CSegmentation& s, CCharacterObjArr& o, CCharacterObjGroupArr& g) {
         return s.GetGoodGroup2Row(o, g, 0, 1);
       }},
      {"GetGoodGroup_Throught", [](CSegmentation& s, CCharacterObjArr& o, CCharacterObjGroupArr& g) {
         return s.GetGoodGroup_Throught(o, g, 0, 0, 3, 10, 6.0f);
       }},
  };
  for (const Call& c : calls) {
    out.RemoveAll();
    PrefillOut();
    copy.Copy(objs);
    EXPECT_EQ(c.run(seg, copy, out), 0) << c.what;
    EXPECT_TRUE(OutIsMarkerOnly()) << c.what << ": a refusal leaves the output as it was";
  }
}

TEST_F(RowsBestRow, NoRowLeavesTheOutputUntouchedExceptForTheBaseLineStage) {
  AddRow(2, 10, 20, 10, 20, 15);
  Load();
  CCharacterObjArr copy;
  copy.Copy(objs);
  PrefillOut();
  EXPECT_EQ(seg.GetGoodGroup(copy, out, 0, 1, 1), 0);
  EXPECT_TRUE(OutIsMarkerOnly());

  // The base-line stage builds straight into its output.
  EXPECT_EQ(seg.GetGoodGroup2CutBaseLine(copy, out), 1) << "two objects are enough there";
  CCharacterObjArr one;
  segtest::Append(one, Ch(10, 20, 10, 20));
  EXPECT_EQ(seg.GetGoodGroup2CutBaseLine(one, out), 0);
  EXPECT_EQ(RowCount(out), 0);
}

TEST_F(RowsBestRow, TwoRowPlateNeedsSmallerUpperCharacters) {
  seg.m_pImageUtility->MaxRaw1 = 5;
  seg.m_pImageUtility->MaxRaw2 = 6;
  // Upper characters 11 high over lower ones 20 high: (10 + 1) / (19 + 1) = 0.55.
  AddRow(3, 20, 2, 8, 11, 14);
  AddRow(4, 10, 16, 10, 20, 15);
  Load();
  CCharacterObjArr copy;
  copy.Copy(objs);
  ASSERT_EQ(seg.GetGoodGroup2Row(copy, out, 0, 1), 1);
  ASSERT_EQ(RowCount(out), 2);
  EXPECT_EQ(out[0].GetSize(), 3);
  EXPECT_EQ(out[0].m_nPlateRowMark, 100);
  EXPECT_EQ(out[1].GetSize(), 4);
  EXPECT_EQ(out[1].m_nPlateRowMark, 0);

  // Rows of equal character height never pair: the better single row wins.
  CSegmentation seg2;
  seg2.m_pImageUtility->MaxRaw1 = 5;
  seg2.m_pImageUtility->MaxRaw2 = 6;
  grey = Image(200, 160, 200);
  objs.RemoveAll();
  AddRow(3, 20, 0, 10, 20, 15);
  AddRow(4, 10, 28, 10, 20, 15);
  segtest::LoadImages(seg2, grey);
  Image bin = segtest::Binarise(grey);
  std::memcpy(seg2.m_pBinaryChar, bin.data(), bin.px.size());
  copy.Copy(objs);
  ASSERT_EQ(seg2.GetGoodGroup2Row(copy, out, 0, 1), 1);
  ASSERT_EQ(RowCount(out), 1);
  EXPECT_EQ(out[0].GetSize(), 4);
  EXPECT_EQ(out[0].m_nPlateRowMark, 200);
}

TEST_F(RowsBestRow, LoneRowOfTheTwoRowSearchDependsOnTheSettingAndTheLightPlate) {
  const struct {
    int setting;
    int plateWhite;
    int n;
    int result;
  } cases[] = {
      {0, 0, 3, 0}, {0, 0, 4, 1},  // off: more than three objects
      {1, 1, 2, 0}, {1, 0, 2, 1}, {1, 1, 3, 1},  // on: refused only for two on a light plate
      {2, 1, 2, 1},  // any other value takes it
  };
  for (const auto& c : cases) {
    CSegmentation s;
    s.m_pImageUtility->ExitPlateWhite2Row = c.setting;
    s.m_bPlateWhite = c.plateWhite;
    CCharacterObjArr row;
    for (int i = 0; i < c.n; i++) segtest::Append(row, Ch(10 + 15 * i, 20, 10, 20));
    out.RemoveAll();
    PrefillOut();
    EXPECT_EQ(s.GetGoodGroup2Row(row, out, 0, 1), c.result) << c.setting << "/" << c.plateWhite << "/" << c.n;
    if (c.result == 1) {
      ASSERT_EQ(RowCount(out), 1);
      EXPECT_EQ(out[0].GetSize(), c.n);
      EXPECT_EQ(out[0].m_nPlateRowMark, 200);
    } else {
      EXPECT_TRUE(OutIsMarkerOnly());
    }
  }
}

TEST_F(RowsBestRow, ThroughtHandsOnEveryGoodRowWhenTwoRowPlatesAreOn) {
  AddRow(4, 10, 10, 10, 20, 15);
  AddRow(4, 10, 50, 10, 20, 15);
  AddRow(4, 10, 90, 10, 20, 15);
  Load();
  CCharacterObjArr copy;

  seg.m_pImageUtility->ExitPlateWhite2Row = 1;
  copy.Copy(objs);
  PrefillOut();
  ASSERT_EQ(seg.GetGoodGroup_Throught(copy, out, 0, 0, 3, 10, 6.0f), 1);
  ASSERT_EQ(RowCount(out), 4) << "appended to what out held";
  EXPECT_EQ(out[0].m_nPlateRowMark, 7);
  for (int r = 1; r < 4; r++) {
    EXPECT_EQ(out[r].m_nPlateRowMark, 100);
    EXPECT_EQ(out[r].m_nTop, 10 + 40 * (r - 1));
  }

  seg.m_pImageUtility->ExitPlateWhite2Row = 0;
  copy.Copy(objs);
  ASSERT_EQ(seg.GetGoodGroup_Throught(copy, out, 0, 0, 3, 10, 6.0f), 1);
  ASSERT_EQ(RowCount(out), 1);
  EXPECT_EQ(out[0].m_nPlateRowMark, 200);
}

TEST_F(RowsBestRow, ThroughtAppendsALoneGoodRowWithoutAMark) {
  AddRow(4, 10, 10, 10, 20, 15);
  AddRow(6, 10, 60, 4, 4, 6);  // too small to score below the limit
  Load();
  seg.m_pImageUtility->ExitPlateWhite2Row = 1;
  CCharacterObjArr copy;
  copy.Copy(objs);
  PrefillOut();
  ASSERT_EQ(seg.GetGoodGroup_Throught(copy, out, 0, 0, 3, 10, 6.0f), 1);
  ASSERT_EQ(RowCount(out), 2);
  EXPECT_EQ(out[1].GetSize(), 4);
  EXPECT_EQ(out[1].m_nPlateRowMark, 0);
}

}  // namespace

namespace {

TEST_F(RowsBestRow, BaseLineRowsScoringAbove12AreDropped) {
  // A row of five 10 x 20 characters (score 5.3) and a row of four small
  // ones below it: 5 x 8 scores 12.0 (mean error plus 25 / 7 + 25 / 4), 6 x 6
  // scores 12.3 and 4 x 4 specks more than 16.
  const struct {
    int w, h;
    int rows;
  } cases[] = {{5, 8, 2}, {6, 6, 1}, {4, 4, 1}};
  for (const auto& c : cases) {
    CSegmentation s;
    grey = Image(200, 160, 200);
    objs.RemoveAll();
    AddRow(5, 20, 60, 10, 20, 15);
    AddRow(4, 10, 120, c.w, c.h, c.w + 4);
    LoadInto(s);
    out.RemoveAll();
    ASSERT_EQ(s.GetGoodGroup2CutBaseLine(objs, out), 1) << c.w << "x" << c.h;
    ASSERT_EQ(RowCount(out), c.rows) << c.w << "x" << c.h;
    EXPECT_EQ(out[c.rows - 1].m_nTop, 60) << "the small row, when kept, is the first (its objects start further left)";
    // The character width is the best row's.
    EXPECT_FLOAT_EQ(s.m_pGroupChar->m_fCharWidth, 9.0f);
  }

  // Only small rows: none is left.
  grey = Image(200, 160, 200);
  objs.RemoveAll();
  AddRow(4, 10, 10, 4, 4, 8);
  AddRow(4, 10, 120, 6, 6, 10);
  Load();
  CCharacterObjArr copy;
  copy.Copy(objs);
  EXPECT_EQ(seg.GetGoodGroup2CutBaseLine(copy, out), 0);
  EXPECT_EQ(RowCount(out), 0);
}

TEST_F(RowsBestRow, SharpTextSettingMakesRowsHighOnTheImagePayUnlessTheirCharactersAreMuchTaller) {
  // A row of 7 low in the image (count term 1.67) and, starting further
  // right, a row of 6 whose middle (row 55 or so) lies above a third of the
  // image's width (80) (count term 0). With
  // CharStateVeryClear set the upper row pays 3.0 more, unless its
  // characters are at least 1.5 times as tall as those of the best row so far.
  const struct {
    int veryClear;
    int upperHeight;  // box height of the upper row's characters; the lower ones are 21 high
    int winnerCount;
  } cases[] = {{0, 21, 6}, {1, 21, 7}, {2, 21, 7}, {1, 31, 6}, {1, 30, 7}};
  for (const auto& c : cases) {
    CSegmentation s;
    s.m_pImageUtility->NumCharMajarity = 6;
    s.m_pImageUtility->CharStateVeryClear = c.veryClear;
    grey = Image(240, 160, 200);
    objs.RemoveAll();
    AddRow(7, 5, 110, 10, 21, 15);
    AddRow(6, 12, 45, 10, c.upperHeight, 15);
    LoadInto(s);
    CCharacterObjArr copy;
    copy.Copy(objs);
    out.RemoveAll();
    ASSERT_EQ(s.GetGoodGroup(copy, out, 0, 1, 1), 1) << c.veryClear << "/" << c.upperHeight;
    ASSERT_EQ(RowCount(out), 1);
    EXPECT_EQ(out[0].GetSize(), c.winnerCount) << c.veryClear << "/" << c.upperHeight;
  }
}

TEST_F(RowsBestRow, SharpTextSettingDropsASmallerHigherRowFoundTogetherWithATallerOne) {
  // Row a: six 8 x 9 characters on rows 20..28 (middle 24); row b: three
  // 22-wide characters from row 24, each over two of a's (a's first is
  // left of them, so b is not covered). Normally b goes; with
  // CharStateVeryClear 1, a goes when its middle lies above b's by more than
  // 0.3 x 9 and its characters are less than 0.75 as tall as b's.
  const struct {
    int veryClear;
    int bHeight;
    int kept;  // objects of the chosen row
  } cases[] = {
      {0, 40, 6}, {2, 40, 6},
      {1, 40, 3},  // middle 43; 9 < 0.75 x 40
      {1, 13, 3},  // middle 30 > 24 + 2.7; 9 < 0.75 x 13
      {1, 12, 6},  // 9 is not below 0.75 x 12
  };
  for (const auto& c : cases) {
    CSegmentation s;
    s.m_pImageUtility->CharStateVeryClear = c.veryClear;
    grey = Image(240, 100, 200);
    objs.RemoveAll();
    AddRow(6, 2, 20, 8, 9, 14);
    AddRow(3, 14, 24, 22, c.bHeight, 28);
    LoadInto(s);
    CCharacterObjArr copy;
    copy.Copy(objs);
    out.RemoveAll();
    ASSERT_EQ(s.GetGoodGroup(copy, out, 0, 1, 1), 1) << c.veryClear << "/" << c.bHeight;
    ASSERT_EQ(RowCount(out), 1);
    EXPECT_EQ(out[0].GetSize(), c.kept) << c.veryClear << "/" << c.bHeight;
  }
}

}  // namespace
