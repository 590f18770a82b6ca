// Result assembly, the working-image buffers and the look-alike pairs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SegTestUtil.h"

namespace {

using segtest::AddRow;
using segtest::EvenBoxes;

// A segmentation whose preprocessing left the plate unchanged: crop and
// working image 200 x 100, no resampling, cut, shear or rotation.
class Assembly : public ::testing::Test {
 protected:
  void SetUp() override {
    seg.m_nCropWidth = seg.m_nWidth = 200;
    seg.m_nCropHeight = seg.m_nHeight = 100;
    seg.m_dRatioX = seg.m_dRatioY = 1.0;
    seg.m_nRegionCutW = seg.m_nRegionCutH = 0;
    seg.m_nRegionX = seg.m_nRegionY = 0;
    seg.m_bSheared = seg.m_bRotated = 0;
    seg.m_fAngleShear = seg.m_fAngleRotate = 0.0f;
    seg.m_fConfidence = 0.0f;
    std::memset(seg.m_szPlateText, 0, sizeof(seg.m_szPlateText));
  }
  std::string Rect() const {
    const CRect& r = seg.m_rcPlateSrc;
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }
  CSegmentation seg;
};

TEST_F(Assembly, TextConfidenceAndCharacterRecords) {
  CCharacterObjGroupArr rows;
  // Scores 0, 900, 1800, 90, 45: confidences 1, 0, -1, 0.9, 0.95.
  AddRow(rows, EvenBoxes(3, 50, 10, 10, 20, 2), {"OC", "7", "OB"});
  AddRow(rows, EvenBoxes(2, 40, 40, 12, 24, 3), {"OD", "3"});
  const int scores[2][3] = {{0, 900, 1800}, {90, 45, 0}};
  for (int g = 0; g < 2; g++)
    for (int j = 0; j < rows[g].GetSize(); j++) segtest::SetReading(rows[g][j], rows[g][j].m_best.m_szText, scores[g][j]);

  EXPECT_EQ(seg.lpSizePredictor(rows), 1);
  // Only the first object of the first row turns a leading-digit code back into its digit.
  EXPECT_STREQ(seg.m_szPlateText, "27OBOD3");
  EXPECT_FLOAT_EQ(seg.m_fConfidence, (1.0f + 0.0f - 1.0f + 0.9f + 0.95f) / 5.0f);

  EXPECT_EQ(seg.m_Result[0].m_strText, "") << "records start at index 1";
  const struct {
    const char* text;
    float conf;
    int firstRow, left, top, right, bottom;
  } want[] = {{"2", 1.0f, 1, 50, 10, 59, 29},  {"7", 0.0f, 1, 62, 10, 71, 29}, {"OB", -1.0f, 1, 74, 10, 83, 29},
              {"OD", 0.9f, 0, 40, 40, 51, 63}, {"3", 0.95f, 0, 55, 40, 66, 63}};
  for (int k = 0; k < 5; k++) {
    const SegCharResult& r = seg.m_Result[k + 1];
    EXPECT_EQ(r.m_strText, want[k].text) << k;
    EXPECT_FLOAT_EQ(r.m_fConfidence, want[k].conf) << k;
    EXPECT_EQ(r.m_bFirstRow, want[k].firstRow) << k;
    EXPECT_EQ(r.m_nLeft, want[k].left) << k;
    EXPECT_EQ(r.m_nTop, want[k].top) << k;
    EXPECT_EQ(r.m_nRight, want[k].right) << k;
    EXPECT_EQ(r.m_nBottom, want[k].bottom) << k;
  }
}

TEST_F(Assembly, OnlyALeadingDigitCodeTurnsBackIntoItsDigit) {
  // "O" + 'A'..'J' is the leading-digit code; any other character after an
  // "O" leaves the pair as it is.
  const struct {
    const char* first;
    const char* text;
  } cases[] = {{"OA", "0123"}, {"OJ", "9123"}, {"OK", "OK123"}, {"O@", "O@123"},
               {"O1", "O1123"}, {"Oa", "Oa123"}, {"O", "O123"}};
  for (const auto& c : cases) {
    SetUp();
    CCharacterObjGroupArr rows;
    AddRow(rows, EvenBoxes(4, 50, 10, 10, 20, 2), {c.first, "1", "2", "3"});
    seg.lpSizePredictor(rows);
    EXPECT_STREQ(seg.m_szPlateText, c.text) << c.first;
    EXPECT_EQ(seg.m_Result[1].m_strText, std::string(c.text).substr(0, std::strlen(c.text) - 3)) << c.first;
  }
}

TEST_F(Assembly, LongPlateFillsTheLastRecordAndCapsTheText) {
  CCharacterObjGroupArr rows;
  std::vector<std::string> texts(70, "AB");
  AddRow(rows, EvenBoxes(70, 0, 10, 2, 20, 0), texts, 90);
  EXPECT_EQ(seg.lpSizePredictor(rows), 1);
  EXPECT_EQ(std::strlen(seg.m_szPlateText), 127u);
  EXPECT_NEAR(seg.m_fConfidence, 0.9f, 1e-4) << "every character counts in the mean";
  EXPECT_EQ(seg.m_Result[49].m_nLeft, 96) << "record 49 holds the 49th character";
}

TEST_F(Assembly, NoRowsGiveAnEmptyPlate) {
  CCharacterObjGroupArr rows;
  seg.m_rcPlateSrc = CRect(1, 2, 3, 4);
  EXPECT_EQ(seg.lpSizePredictor(rows), 1);
  EXPECT_EQ(Rect(), "0,0,0,0");
  EXPECT_STREQ(seg.m_szPlateText, "");
  EXPECT_EQ(seg.m_fConfidence, 0.0f);
}

// The characters span x 50..83 and y 40..59; the plate rectangle adds 22 % of
// the width on each side and 88 % of the height above and below, after
// mapping the box back through shear, resampling, rotation and region cut.
TEST_F(Assembly, PlateRectangleIsMappedBackIntoTheCrop) {
  const struct {
    const char* name;
    int cropW, width, height, regionX, regionY, cutW, cutH;
    double ratioX;
    int sheared, rotated;
    float shear, rotate;
    const char* rect;
  } cases[] = {
      {"identity", 200, 200, 100, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, "43,24,90,75"},
      {"width doubled by the resampling", 100, 200, 100, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, "22,24,44,75"},
      {"region cut", 200, 180, 90, 10, 5, 20, 10, 1.0, 0, 0, 0, 0, "53,29,100,80"},
      {"de-skew ratio", 200, 100, 100, 0, 0, 0, 0, 2.0, 0, 0, 0, 0, "86,24,180,75"},
      {"shear to the right", 200, 200, 100, 0, 0, 0, 0, 1.0, 1, 0, 10.0f, 0, "51,24,88,75"},
      {"shear to the left", 200, 200, 100, 0, 0, 0, 0, 1.0, 1, 0, -10.0f, 0, "42,24,97,75"},
      {"shear angle without the flag", 200, 200, 100, 0, 0, 0, 0, 1.0, 0, 0, 10.0f, 0, "43,24,90,75"},
      {"rotation", 200, 200, 100, 0, 0, 0, 0, 1.0, 0, 1, 0, 5.0f, "43,16,90,82"},
      {"rotation the other way", 200, 200, 100, 0, 0, 0, 0, 1.0, 0, 1, 0, -5.0f, "43,16,90,82"},
  };
  for (const auto& c : cases) {
    seg.m_nCropWidth = c.cropW;
    seg.m_nWidth = c.width;
    seg.m_nHeight = c.height;
    seg.m_nRegionX = c.regionX;
    seg.m_nRegionY = c.regionY;
    seg.m_nRegionCutW = c.cutW;
    seg.m_nRegionCutH = c.cutH;
    seg.m_dRatioX = c.ratioX;
    seg.m_bSheared = c.sheared;
    seg.m_bRotated = c.rotated;
    seg.m_fAngleShear = c.shear;
    seg.m_fAngleRotate = c.rotate;
    CCharacterObjGroupArr rows;
    AddRow(rows, EvenBoxes(3, 50, 40, 10, 20, 2), {"1", "2", "3"});
    seg.lpSizePredictor(rows);
    EXPECT_EQ(Rect(), c.rect) << c.name;
  }
}

TEST_F(Assembly, PlateRectangleIsClampedToTheCrop) {
  CCharacterObjGroupArr rows;
  AddRow(rows, {CRect(2, 3, 20, 95)}, {"1"});
  seg.lpSizePredictor(rows);
  EXPECT_EQ(Rect(), "0,0,23,100");
}

TEST(Segmentation, LookAlikePairs) {
  const struct {
    char a, b;
    bool same;
  } cases[] = {{'E', 'F', true}, {'F', 'E', true}, {'7', 'Z', true}, {'Z', '7', true}, {'2', '7', true},
               {'7', '2', true}, {'E', 'E', false}, {'Z', '2', false}, {'7', '7', false}, {'1', '7', false}};
  for (const auto& c : cases) EXPECT_EQ(isSameObject(c.a, c.b), c.same) << c.a << c.b;
}

TEST(Segmentation, RemakeMemoryCopiesTheImageIntoBothGreyBuffers) {
  CSegmentation seg;
  segtest::Image img(7, 5, 0);
  for (size_t i = 0; i < img.px.size(); i++) img.px[i] = static_cast<unsigned char>(i);
  seg.InitMemory(img.data(), img.w, img.h);
  EXPECT_EQ(seg.m_nWidth, 7);
  EXPECT_EQ(seg.m_nBufWidth, 7);
  EXPECT_EQ(seg.m_nHeight, 5);
  EXPECT_EQ(seg.m_nBufHeight, 5);
  EXPECT_EQ(std::memcmp(seg.m_pGray, img.data(), 35), 0);
  EXPECT_EQ(std::memcmp(seg.m_pGrayCopy, img.data(), 35), 0);
  ASSERT_NE(seg.m_pBinary, nullptr);
  ASSERT_NE(seg.m_pBinaryChar, nullptr);

  // A stage may hand the working image itself back at a new size.
  seg.RemakeMemory(seg.m_pGray, 3, 2);
  EXPECT_EQ(seg.m_nWidth, 3);
  EXPECT_EQ(seg.m_nHeight, 2);
  EXPECT_EQ(std::memcmp(seg.m_pGrayCopy, img.data(), 6), 0);
}

// The memo caches key their records by image address: an image that a kept
// buffer takes later is a new image and must not meet what was recorded of
// the one before, as if each had storage of its own.
TEST(Segmentation, KeptImagesAreNewImagesToTheMemoCaches) {
  CSegmentation seg;
  segtest::Image ink(8, 6, 0), paper(8, 6, 255);
  const CRect all(0, 0, 7, 5);
  float percent = -1.0f;

  seg.InitMemory(ink.data(), ink.w, ink.h);
  seg.m_pImageUtility->GetPercentInRect(seg.m_pGray, 8, 6, all, percent);
  EXPECT_FLOAT_EQ(percent, 100.0f);
  seg.RemakeMemory(paper.data(), paper.w, paper.h);
  seg.m_pImageUtility->GetPercentInRect(seg.m_pGray, 8, 6, all, percent);
  EXPECT_FLOAT_EQ(percent, 0.0f);

  // Scratch images of the stages, one after the other at the same size.
  {
    CSegmentation::Scratch a(seg, 48, 0);
    seg.m_pImageUtility->GetPercentInRect(a.data(), 8, 6, all, percent);
    EXPECT_FLOAT_EQ(percent, 100.0f);
  }
  {
    CSegmentation::Scratch b(seg, 48, 255);
    seg.m_pImageUtility->GetPercentInRect(b.data(), 8, 6, all, percent);
    EXPECT_FLOAT_EQ(percent, 0.0f);
    b.CopyFrom(ink.data());
    seg.m_pImageUtility->GetPercentInRect(b.data(), 8, 6, all, percent);
    EXPECT_FLOAT_EQ(percent, 100.0f);
  }
  seg.m_pImageUtility->EmptyDataarrDataAver();
}

TEST(Segmentation, ScratchImagesNestAndKeepTheirLevels) {
  CSegmentation seg;
  unsigned char* outer = nullptr;
  unsigned char* inner = nullptr;
  {
    CSegmentation::Scratch a(seg, 100, 7);
    CSegmentation::Scratch b(seg, a.data(), 50);
    outer = a.data();
    inner = b.data();
    EXPECT_NE(outer, inner);
    EXPECT_EQ(b[49], 7);
    EXPECT_EQ(b.size(), 50u);
  }
  // The same levels again: the same storage, filled as asked.
  CSegmentation::Scratch a(seg, 80, 1);
  CSegmentation::Scratch b(seg, 40, 2);
  EXPECT_EQ(a.data(), outer);
  EXPECT_EQ(b.data(), inner);
  EXPECT_EQ(a[79], 1);
  EXPECT_EQ(b[0], 2);
}

TEST(Segmentation, EmptyReleasesEverythingOnce) {
  recog_double::Guard guard;
  recog_double::ScriptLoad(1);
  CSegmentation seg;
  segtest::Configure(seg, segtest::IniText());
  segtest::Image img(4, 4, 9);
  segtest::LoadImages(seg, img);
  seg.Empty();
  EXPECT_EQ(seg.m_pGray, nullptr);
  EXPECT_EQ(seg.m_pCharRecog, nullptr);
  EXPECT_EQ(seg.m_pImageUtility, nullptr);
  EXPECT_EQ(seg.m_pGroupChar, nullptr);
  EXPECT_EQ(seg.m_pCharContainers, nullptr);
  EXPECT_EQ(seg.m_nWidth, 0);
  EXPECT_EQ(seg.m_nBufHeight, 0);
  seg.Empty();  // and once more through the destructor
}

}  // namespace
