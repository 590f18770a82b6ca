// Character containers: slots, contents, trimming, the component filter and
// the grey-threshold cutter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ReadingTestUtil.h"

using readingtest::ContainerOf;
using readingtest::ReadingTest;
using segtest::Append;
using segtest::Obj;

namespace {

// Adds nothing to ReadingTest; it groups the container tests and is the base that
// ComponentFilterTest extends.
class ContainerTest : public ReadingTest {};

TEST_F(ContainerTest, SlotsAreHandedOutFromOneOverAllRowsAndRunOutAfterFortyNine) {
  // 50 objects of 3 x 4 in two rows: 30 in the first, 20 in the second.
  std::vector<CRect> boxes;
  // Each box spans 3 columns and 4 rows, with a 2-column blank between neighbours; the second row
  // lies 10 pixels lower.
  for (int i = 0; i < 30; i++) boxes.emplace_back(2 + 5 * i, 2, 4 + 5 * i, 5);
  for (int i = 0; i < 20; i++) boxes.emplace_back(2 + 5 * i, 12, 4 + 5 * i, 15);
  LoadBoxes(160, 20, boxes);
  CCharacterObjGroupArr rows;
  CCharacterObjArr r0, r1;
  for (int i = 0; i < 30; i++) Append(r0, Obj(boxes[i]));
  for (int i = 30; i < 50; i++) Append(r1, Obj(boxes[i]));
  rows.Add(r0);
  rows.Add(r1);

  seg.GetInforConnectedRegions(rows);

  // Slots lie 40000 bytes apart and are counted across rows: object i of row 0 gets slot i + 1, so
  // slot 0 is not handed out here.
  for (int i = 0; i < 30; i++) EXPECT_EQ(rows[0][i].m_pContainer, seg.m_pCharContainers + 40000 * (i + 1)) << i;
  // Row 1 carries on from slot 31; its last object would need slot 50 and is left without a
  // container.
  for (int i = 0; i < 19; i++) EXPECT_EQ(rows[1][i].m_pContainer, seg.m_pCharContainers + 40000 * (i + 31)) << i;
  EXPECT_EQ(rows[1][19].m_pContainer, nullptr);
  // A second pass hands the slots out again from slot 1.
  seg.GetInforConnectedRegions(rows);
  EXPECT_EQ(rows[0][0].m_pContainer, seg.m_pCharContainers + 40000);
}

TEST_F(ContainerTest, ContainerHoldsInkCountAndMeanGreyOfTheBox) {
  // An L shape in a 4 x 5 box; the grey under the ink varies.
  grey_ = segtest::Image(20, 20, 200);
  bin_ = segtest::Image(20, 20, 255);
  // The vertical stroke and the bottom bar share pixel (5, 9), so the L holds 5 + 4 - 1 = 8 ink
  // pixels.
  bin_.FillRect(5, 5, 5, 9, 0);
  bin_.FillRect(5, 9, 8, 9, 0);
  grey_.FillRect(5, 5, 5, 9, 50);
  grey_.FillRect(6, 9, 8, 9, 53);  // sum 5 x 50 + 3 x 53 = 409 over 8 pixels: 51
  Load(grey_, bin_);
  CCharacterObjGroupArr rows;
  CCharacterObjArr row;
  Append(row, Obj(5, 5, 8, 9, 99));
  rows.Add(row);

  seg.GetInforConnectedRegions(rows);

  CCharacterObj& o = rows[0][0];
  EXPECT_EQ(o.m_nPixelCount, 8);
  // The mean grey is 409 / 8 = 51.125, which comes out as 51.
  EXPECT_EQ(o.m_nMeanGray, 51);
  // The container is row-major, 4 wide and 5 high, with 1 per ink pixel: column 0 is inked in
  // every row, and the last row is inked across.
  const std::vector<unsigned char> expect = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  EXPECT_EQ(ContainerOf(o), expect);
}

TEST_F(ContainerTest, ObjectsWiderThan198AreRemovedAfterTheRowIsMeasured) {
  // The boxes are 10, 199 and 10 pixels wide.
  LoadBoxes(260, 30, {CRect(2, 2, 11, 21), CRect(14, 2, 212, 21), CRect(220, 2, 229, 21)});
  CCharacterObjGroupArr rows;
  CCharacterObjArr row;
  Append(row, Obj(2, 2, 11, 21));
  Append(row, Obj(14, 2, 212, 21));  // 199 pixels wide
  Append(row, Obj(220, 2, 229, 21));
  CCharacterObjArr measured;
  measured.Copy(row);
  rows.Add(row);
  // The expected row size is measured on a copy that still holds the wide object, so the row
  // measures must be taken before that object is removed.
  const float expectW = seg.m_pImageUtility->Krio_GetWidthChar(measured);
  const float expectH = seg.m_pImageUtility->Krio_GetHeightChar(measured);

  seg.GetInforConnectedRegions(rows);

  ASSERT_EQ(rows[0].GetSize(), 2);
  EXPECT_EQ(rows[0][0].m_nLeft, 2);
  EXPECT_EQ(rows[0][1].m_nLeft, 220);
  // The object after the removed one takes slot 2, not 3, so the wide object holds no slot.
  EXPECT_EQ(rows[0][1].m_pContainer, seg.m_pCharContainers + 2 * 40000);
  EXPECT_FLOAT_EQ(rows[0].m_fCharWidth, expectW);
  EXPECT_FLOAT_EQ(rows[0].m_fCharHeight, expectH);
}

TEST_F(ContainerTest, TrimDropsEmptyRowsAtTopAndBottomButKeepsASingleInkRow) {
  // Object 0: box rows 2..11, ink in rows 5..9. Object 1: one ink row.
  grey_ = segtest::Image(30, 14, 200);
  bin_ = segtest::Image(30, 14, 255);
  bin_.FillRect(3, 5, 5, 9, 0);
  bin_.FillRect(12, 6, 16, 6, 0);
  Load(grey_, bin_);
  CCharacterObjGroupArr rows;
  CCharacterObjArr row;
  Append(row, Obj(2, 2, 6, 11));
  Append(row, Obj(11, 2, 17, 11));
  rows.Add(row);

  seg.SetOCRInfor(rows);

  CCharacterObj& a = rows[0][0];
  EXPECT_EQ(a.m_nTop, 5);
  EXPECT_EQ(a.m_nBottom, 9);
  // Trimming keeps the box's columns: each of the five kept rows spans the full 5-wide box, with
  // ink in box columns 1 to 3.
  std::vector<unsigned char> rowInk = {0, 1, 1, 1, 0};
  std::vector<unsigned char> expect;
  for (int i = 0; i < 5; i++) expect.insert(expect.end(), rowInk.begin(), rowInk.end());
  EXPECT_EQ(ContainerOf(a), expect);

  CCharacterObj& b = rows[0][1];
  // With a single ink row, the box keeps its rows 2..11 untrimmed.
  EXPECT_EQ(b.m_nTop, 2);
  EXPECT_EQ(b.m_nBottom, 11);
  // Ink at y = 6 and x = 12 sits at box row 6 - 2 = 4 and column 12 - 11 = 1 of a 7-wide
  // container.
  EXPECT_EQ(b.m_pContainer[4 * 7 + 1], 1);  // the line stays in container row 4
}

// A dark 20-high box holding a tall stroke and a separate speck.
class ComponentFilterTest : public ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    grey_ = segtest::Image(30, 30, 200);
    bin_ = segtest::Image(30, 30, 255);
    bin_.FillRect(5, 5, 7, 24, 0);    // stroke 3 x 20
    bin_.FillRect(11, 10, 12, 11, 0);  // speck 2 x 2
    // The whole grey image is 40, so the object's grey is 40 against every limit tried.
    grey_.FillRect(0, 0, 29, 29, 40);
    Load(grey_, bin_);
  }
  // The limit is set before the objects are measured, and the row is appended to rows, so any
  // caller that runs more than once clears rows first.
  CCharacterObj& Run(int grayMax, unsigned char type) {
    seg.m_pImageUtility->GrayMaxForFilterTwoStick = grayMax;
    CCharacterObjArr row;
    Append(row, Obj(5, 5, 12, 24, -1, type));
    rows.Add(row);
    seg.GetInforConnectedRegions(rows);
    return rows[0][0];
  }
  CCharacterObjGroupArr rows;
};

TEST_F(ComponentFilterTest, DarkObjectIsReducedToItsMainComponent) {
  CCharacterObj& o = Run(100, 0);
  EXPECT_EQ(o.m_nLeft, 5);
  EXPECT_EQ(o.m_nRight, 7);
  EXPECT_EQ(o.m_nTop, 5);
  EXPECT_EQ(o.m_nBottom, 24);
  // The box shrinks to the 3 x 20 stroke, and its container is repacked as 60 ink bytes.
  EXPECT_EQ(ContainerOf(o), std::vector<unsigned char>(60, 1));
}

TEST_F(ComponentFilterTest, FilterIsOffByDefaultForTypesFourAndFiveAndForLightObjects) {
  struct Case {
    int grayMax;
    unsigned char type;
  } cases[] = {{0, 0}, {100, 4}, {100, 5}, {40, 0}};
  for (const Case& c : cases) {
    rows.RemoveAll();
    CCharacterObj& o = Run(c.grayMax, c.type);
    EXPECT_EQ(o.m_nRight, 12) << c.grayMax << " " << int(c.type);
    // The 60 stroke pixels plus the 4 speck pixels.
    EXPECT_EQ(o.m_nPixelCount, 64);
  }
}

// Container of w x h with the given inclusive boxes painted as ink.
std::vector<unsigned char> Boxes(int w, int h, const std::vector<CRect>& boxes) {
  // The buffer is row-major, index y * w + x, and rects are inclusive on all sides.
  std::vector<unsigned char> c((size_t)w * h, 0);
  for (const CRect& b : boxes)
    for (int y = b.top; y <= b.bottom; y++)
      for (int x = b.left; x <= b.right; x++) c[(size_t)y * w + x] = 1;
  return c;
}

TEST_F(ContainerTest, FilterCharacterNeedsAComponentReachingTwoThirdsOfTheHeight) {
  // 30-high box: a component 22 high is kept alone, one 21 high is not.
  for (int height : {21, 22}) {
    // The tall component spans rows 2..1 + height in columns 1..3; the 2 x 2 speck sits apart at
    // columns 7..8.
    std::vector<unsigned char> c = Boxes(10, 30, {CRect(1, 2, 3, 1 + height), CRect(7, 5, 8, 6)});
    const std::vector<unsigned char> before = c;
    CRect rc(100, 50, 109, 79);
    seg.FilterCharacter(c.data(), rc, 3.0f);
    if (height == 22) {
      // The kept component moves rc by its offsets: left 100 + 1, top 50 + 2, right 100 + 3,
      // bottom 50 + 23.
      EXPECT_EQ(rc.left, 101);
      EXPECT_EQ(rc.top, 52);
      EXPECT_EQ(rc.right, 103);
      EXPECT_EQ(rc.bottom, 73);
      // The kept component is packed to the front of the buffer as a 3 x 22 block of 66 ink bytes.
      EXPECT_EQ(std::vector<unsigned char>(c.begin(), c.begin() + 66), std::vector<unsigned char>(66, 1));
    } else {
      EXPECT_EQ(rc.left, 100);
      EXPECT_EQ(rc.bottom, 79);
      // At 21 high, neither the buffer nor rc changes.
      EXPECT_EQ(c, before);
    }
  }
}

TEST_F(ContainerTest, FilterCharacterKeepsTheFirstOfTwoEqualComponents) {
  // Two 2 x 7 bars in an 8-high box; the right one reaches row 0, so it is
  // seeded first in row-major order and wins the tie.
  std::vector<unsigned char> c = Boxes(8, 8, {CRect(5, 0, 6, 6), CRect(1, 1, 2, 7)});
  CRect rc(0, 0, 7, 7);
  seg.FilterCharacter(c.data(), rc, 3.0f);
  // rc starts at 0,0, so the new bounds equal the right bar's own container coordinates.
  EXPECT_EQ(rc.left, 5);
  EXPECT_EQ(rc.right, 6);
  EXPECT_EQ(rc.top, 0);
  EXPECT_EQ(rc.bottom, 6);
  EXPECT_EQ(std::vector<unsigned char>(c.begin(), c.begin() + 14), std::vector<unsigned char>(14, 1));
}

TEST_F(ContainerTest, FilterCharacterNeverChoosesASinglePixel) {
  // A 3-high box holding single pixels only: T = 3, a pixel would leave gap 3.
  std::vector<unsigned char> c = Boxes(5, 3, {CRect(0, 0, 0, 0), CRect(2, 1, 2, 1), CRect(4, 2, 4, 2)});
  const std::vector<unsigned char> before = c;
  CRect rc(0, 0, 4, 2);
  seg.FilterCharacter(c.data(), rc, 3.0f);
  // No component is chosen, so the buffer and rc stay as given.
  EXPECT_EQ(c, before);
  EXPECT_EQ(rc.right, 4);
}

TEST_F(ContainerTest, GreyCutterTakesTheDarkestShareAndBacksOffWhenItWouldTakeAll) {
  // 10 x 10 box: n dark pixels at grey 40, the rest at grey 200.
  struct Case {
    int dark;
    int thresh;
    int ink;
  } cases[] = {{20, 199, 20}, {30, 40, 30}};
  for (const Case& c : cases) {
    segtest::Image g(10, 10, 200);
    for (int i = 0; i < c.dark; i++) g.px[i] = 40;
    int* hist = nullptr;
    // hist starts null and is set by this analysis before the cutter reads it.
    seg.m_pImageUtility->Krio_AnalyseGrayRect(g.data(), 10, 10, CRect(0, 0, 9, 9), hist, 256);
    // The output is prefilled with 7, so any byte the cutter skips would show in the sum.
    std::vector<unsigned char> out(100, 7);
    int t = -1;
    seg.GetCharContainerFromImage(g.data(), 10, 10, 0.25f, CRect(0, 0, 9, 9), hist, 256, out.data(), t);
    EXPECT_EQ(t, c.thresh);
    int ink = 0;
    for (unsigned char v : out) ink += v;
    EXPECT_EQ(ink, c.ink);
    seg.m_pImageUtility->EmptyDataarrDataAver();
  }
}

TEST_F(ContainerTest, GreyCutterThresholdIsZeroWhenTheFirstBinAloneExceedsTheShare) {
  segtest::Image g(4, 4, 0);
  int hist[256] = {0};
  hist[0] = 16;
  std::vector<unsigned char> out(16, 7);
  int t = -1;
  seg.GetCharContainerFromImage(g.data(), 4, 4, 0.5f, CRect(0, 0, 3, 3), hist, 256, out.data(), t);
  // Bin 0 alone holds all 16 pixels, more than the share of 8. t stays 0 and every pixel becomes
  // ink, with no back-off.
  EXPECT_EQ(t, 0);
  EXPECT_EQ(out, std::vector<unsigned char>(16, 1));
}

TEST_F(ContainerTest, GreyContainerOutsideItsSizeLimitsLeavesTheOutputUntouched) {
  segtest::Image g(200, 10, 0);
  // A rect 191 columns wide, one column wide or one row high each fall outside the limits.
  for (CRect rc : {CRect(0, 0, 190, 5), CRect(0, 0, 0, 5), CRect(0, 0, 5, 0)}) {
    std::vector<unsigned char> out(200 * 10, 7);
    seg.GetCharContainerFromGray(g.data(), 200, 10, rc, out.data(), 100);
    EXPECT_EQ(out, std::vector<unsigned char>(200 * 10, 7)) << rc.right << "," << rc.bottom;
  }
  std::vector<unsigned char> out(190 * 2, 7);
  CRect ok(0, 0, 189, 1);
  seg.GetCharContainerFromGray(g.data(), 200, 10, ok, out.data(), 100);
  // A rect of 190 x 2 passes; at grey 0 against 100, every one of the 380 bytes is written as ink.
  EXPECT_EQ(out, std::vector<unsigned char>(190 * 2, 1));
}

TEST_F(ComponentFilterTest, UnusedLeftLowerRightCheckCutsTheBoxToTheMainComponent) {
  CCharacterObj o = Obj(5, 5, 12, 24);
  // Working on the binary plate with the object's box, the check returns 0 and narrows the box to
  // the 3 x 20 stroke, dropping the speck.
  EXPECT_EQ(seg.CheckInLeftLowerRight(seg.m_pBinaryChar, 30, 30, o), 0);
  EXPECT_EQ(o.m_nLeft, 5);
  EXPECT_EQ(o.m_nRight, 7);
  EXPECT_EQ(o.m_nTop, 5);
  EXPECT_EQ(o.m_nBottom, 24);
}

}  // namespace
