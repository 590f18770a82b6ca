// Regions after base-line cuts: the band of a row in the cut image is searched
// again and character-like regions join the completed characters, possibly
// replacing a worse object.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SegTestUtil.h"

using segtest::Image;

namespace {

constexpr int kW = 200;
constexpr int kH = 70;

// A hollow character box (strokes 3 pixels) of the inclusive box.
void HollowBox(Image& img, int l, int t, int r, int b) {
  img.FillRect(l, t, r, b, 0);
  img.FillRect(l + 3, t + 3, r - 3, b - 3, 255);
}

int InkIn(const Image& img, int l, int t, int r, int b) { return img.Count(l, t, r, b, 0); }

class FindingCutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recog_double::ScriptLoad(1);
    ASSERT_EQ(segtest::Configure(seg, segtest::IniText()), 1);
    grey = Image(kW, kH, 200);
    segtest::LoadImages(seg, grey);
    seg.m_pCutImage = new unsigned char[kW * kH];
    cut = Image(kW, kH, 255);
    binary = Image(kW, kH, 255);
    seg.m_nPlateLeft = 5;
    seg.m_nPlateRight = kW - 5;
  }

  // Copies the test images into the cut image and the binary plate.
  void Load() {
    std::memcpy(seg.m_pCutImage, cut.px.data(), cut.px.size());
    std::memcpy(seg.m_pBinaryChar, binary.px.data(), binary.px.size());
  }
  // Draws a character into both images and returns its object (tag 1).
  CCharacterObj Character(int l, int t, int r, int b) {
    HollowBox(cut, l, t, r, b);
    HollowBox(binary, l, t, r, b);
    CCharacterObj o = segtest::Obj(l, t, r, b, InkIn(cut, l, t, r, b));
    o.m_fFeature[1] = 1.0f;
    return o;
  }
  // Base-line row of the objects (row tag 1) and the completed characters holding them.
  void MakeRow(const std::vector<CCharacterObj>& objs) {
    for (const CCharacterObj& o : objs) {
      segtest::Append(row, o);
      segtest::Append(chars, o);
    }
    segtest::Measure(row);
  }

  recog_double::Guard guard;
  CSegmentation seg;
  Image grey, cut, binary;
  CCharacterObjArr row;
  CCharacterObjArr chars;
};

}  // namespace

TEST_F(FindingCutsTest, EmptyRowGivesZero) {
  Load();
  segtest::Append(chars, segtest::Obj(10, 10, 20, 30));
  EXPECT_EQ(seg.GetConnectedRegionsAfterCutBaseline_FixValue(row, chars), 0);
  EXPECT_EQ(chars.GetSize(), 1);
}

TEST_F(FindingCutsTest, RegionsOfExistingObjectsAreSkippedWithoutReading) {
  MakeRow({Character(20, 20, 31, 39), Character(40, 20, 51, 39), Character(60, 20, 71, 39)});
  Load();
  // Every reading would be logged, and would find a better character.
  recog_double::SetReader([](const recog_double::Call&) { return recog_double::Reading{"5", 10}; });
  EXPECT_EQ(seg.GetConnectedRegionsAfterCutBaseline_FixValue(row, chars), 3);
  EXPECT_EQ(chars.GetSize(), 3);
  EXPECT_EQ(seg.m_arrRawObj.GetSize(), 3);  // the regions of the search
  EXPECT_TRUE(recog_double::Calls().empty());
}

TEST_F(FindingCutsTest, NewCharacterInTheBandIsAddedAndNothingIsLost) {
  MakeRow({Character(20, 20, 31, 39), Character(40, 20, 51, 39), Character(80, 20, 91, 39)});
  HollowBox(cut, 60, 20, 71, 39);     // revealed by the cut
  HollowBox(binary, 60, 20, 71, 39);
  cut.FillRect(110, 20, 121, 39, 0);  // a solid block (fill above 0.9) is no character
  binary.FillRect(110, 20, 121, 39, 0);
  Load();
  ASSERT_EQ(seg.GetConnectedRegionsAfterCutBaseline_FixValue(row, chars), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(chars[i].m_nLeft, row[i].m_nLeft);
  const CCharacterObj& added = chars[3];
  EXPECT_EQ(added.m_nLeft, 60);
  EXPECT_EQ(added.m_nTop, 20);
  EXPECT_EQ(added.m_nRight, 71);
  EXPECT_EQ(added.m_nBottom, 39);
  EXPECT_EQ(added.m_nPixelCount, InkIn(cut, 60, 20, 71, 39));
  EXPECT_EQ(added.m_nType, 3);
  EXPECT_EQ(added.m_fFeature[1], 1.0f);  // the row's tag
  EXPECT_EQ(added.m_nStickTop, 0);       // its own region is the only one around it
  EXPECT_EQ(added.m_nStickBottom, 0);
  EXPECT_EQ(added.m_fFeature[0], 1.0f);
}

TEST_F(FindingCutsTest, PoorlyShapedRegionIsNotAdded) {
  // A region 5 characters wide, one band high (rows 19..40) and 72 % inked
  // scores 3.2 by its shape. In the binary plate, sticks above and below it
  // add 2 x 5 x gap / 100, the gap in percent of 21: 6 rows (28) give 6.0,
  // still added; 8 rows (38) give 7.0, above 6.5, and the region stays out.
  for (int stick : {0, 6, 8}) {
    SCOPED_TRACE(stick);
    cut = Image(kW, kH, 255);
    binary = Image(kW, kH, 255);
    row.Empty();
    chars.RemoveAll();
    MakeRow({Character(20, 20, 31, 39), Character(40, 20, 51, 39), Character(140, 20, 151, 39)});
    for (Image* img : {&cut, &binary}) {
      img->FillRect(60, 19, 119, 40, 0);
      img->FillRect(67, 26, 112, 33, 255);
    }
    if (stick > 0) binary.FillRect(88, 19 - stick, 90, 40 + stick, 0);
    Load();
    const bool added = stick < 8;
    EXPECT_EQ(seg.GetConnectedRegionsAfterCutBaseline_FixValue(row, chars), added ? 4 : 3);
    if (added) {
      ASSERT_EQ(chars.GetSize(), 4);
      EXPECT_EQ(chars[3].m_nLeft, 60);
      EXPECT_EQ(chars[3].m_nRight, 119);
      EXPECT_EQ(chars[3].m_nStickTop, stick == 0 ? 0 : 28);
    }
  }
}

TEST_F(FindingCutsTest, RegionAboveTheFittedTopLineIsNeverAdded) {
  // The row falls steeply to the left: the top line between the first two
  // objects lies near row 34.
  MakeRow({Character(20, 40, 31, 59), Character(50, 33, 61, 52), Character(80, 26, 91, 45),
           Character(110, 19, 121, 38)});
  HollowBox(cut, 36, 19, 47, 32);  // between the first two objects, wholly above the line
  HollowBox(binary, 36, 19, 47, 32);
  Load();
  EXPECT_EQ(seg.GetConnectedRegionsAfterCutBaseline_FixValue(row, chars), 4);

  // The same shape lower down, across the line, is taken.
  cut = Image(kW, kH, 255);
  binary = Image(kW, kH, 255);
  row.Empty();
  chars.RemoveAll();
  MakeRow({Character(20, 40, 31, 59), Character(50, 33, 61, 52), Character(80, 26, 91, 45),
           Character(110, 19, 121, 38)});
  HollowBox(cut, 36, 37, 47, 54);
  HollowBox(binary, 36, 37, 47, 54);
  Load();
  EXPECT_EQ(seg.GetConnectedRegionsAfterCutBaseline_FixValue(row, chars), 5);
}

TEST_F(FindingCutsTest, StickGapsCarryOverToRegionsWithoutOneStickRegion) {
  MakeRow({Character(20, 20, 31, 39), Character(100, 20, 111, 39)});
  // First new region: in the binary plate a stick joins it and reaches 5 rows higher.
  HollowBox(cut, 40, 20, 51, 39);
  HollowBox(binary, 40, 20, 51, 39);
  binary.FillRect(44, 15, 46, 19, 0);
  // Second new region: whole in the cut image, two full-height halves in the binary plate.
  HollowBox(cut, 60, 20, 71, 39);
  binary.FillRect(60, 20, 64, 39, 0);
  binary.FillRect(67, 20, 71, 39, 0);
  Load();
  ASSERT_EQ(seg.GetConnectedRegionsAfterCutBaseline_FixValue(row, chars), 4);
  const int gap = static_cast<int>(100.0f * 5 / (row.m_fCharHeight + 1.0f));
  ASSERT_GT(gap, 0);
  EXPECT_EQ(chars[2].m_nLeft, 40);
  EXPECT_EQ(chars[2].m_nStickTop, gap);
  EXPECT_EQ(chars[2].m_nStickBottom, 0);
  EXPECT_EQ(chars[3].m_nLeft, 60);
  EXPECT_EQ(chars[3].m_nStickTop, gap);  // measured on the region before it
  EXPECT_EQ(chars[3].m_nStickBottom, 0);
}

class FindingCutsReplaceTest : public FindingCutsTest {
 protected:
  // Row of three characters; chars also holds object k, a 30 x 20 box at
  // columns 55..84 whose ink is only the character at 60..71 (which the
  // first region search missed). The recognizer reads 12 x 20 images as "5"
  // and rejects 30 x 20 ones.
  void Prepare(float tagK) {
    MakeRow({Character(20, 20, 31, 39), Character(40, 20, 51, 39), Character(100, 20, 111, 39)});
    HollowBox(cut, 60, 20, 71, 39);
    HollowBox(binary, 60, 20, 71, 39);
    CCharacterObj k = segtest::Obj(55, 20, 84, 39, InkIn(cut, 60, 20, 71, 39));
    k.m_fFeature[1] = tagK;
    chars.InsertAt(0, k, 1);  // the first object the region overlaps
    Load();
    recog_double::ReadBySize({{12, 20, {"5", 10}}, {30, 20, {"!", 200}}});
  }
  bool HasBox(int l, int r) {
    for (int i = 0; i < chars.GetSize(); ++i)
      if (chars[i].m_nLeft == l && chars[i].m_nRight == r) return true;
    return false;
  }
};

TEST_F(FindingCutsReplaceTest, ClearlyBetterRegionReplacesTheObjectOfItsRow) {
  Prepare(1.0f);
  EXPECT_EQ(seg.GetConnectedRegionsAfterCutBaseline_FixValue(row, chars), 4);
  EXPECT_FALSE(HasBox(55, 84));
  EXPECT_TRUE(HasBox(60, 71));
}

TEST_F(FindingCutsReplaceTest, RegionCoveringASecondObjectReplacesNothing) {
  Prepare(1.0f);
  segtest::Append(chars, segtest::Obj(63, 24, 68, 35));  // a small piece inside the region
  const int before = chars.GetSize();
  EXPECT_EQ(seg.GetConnectedRegionsAfterCutBaseline_FixValue(row, chars), before);
  EXPECT_TRUE(HasBox(55, 84));
  EXPECT_FALSE(HasBox(60, 71));
}

TEST_F(FindingCutsReplaceTest, ObjectOfAnotherRowStaysAndTheRegionJoins) {
  Prepare(2.0f);
  EXPECT_EQ(seg.GetConnectedRegionsAfterCutBaseline_FixValue(row, chars), 5);
  EXPECT_TRUE(HasBox(55, 84));
  EXPECT_TRUE(HasBox(60, 71));
}

TEST_F(FindingCutsReplaceTest, RegionThatReadsNoBetterIsSkipped) {
  Prepare(1.0f);
  recog_double::ReadBySize({{12, 20, {"!", 200}}, {30, 20, {"5", 10}}});
  EXPECT_EQ(seg.GetConnectedRegionsAfterCutBaseline_FixValue(row, chars), 4);
  EXPECT_TRUE(HasBox(55, 84));
  EXPECT_FALSE(HasBox(60, 71));
}
