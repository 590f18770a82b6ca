// Whole candidates through the engine-facing interface: drawn plates in a
// frame, read by the scripted recognizer (each character image is read as the
// glyph it shows).
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "SegTestUtil.h"

namespace {

using segtest::Image;

// A frame of mid grey holding one drawn plate, and a candidate box around
// the plate's characters.
struct Scene {
  Scene(const std::string& text, int plateX, int plateY, int margin = 4, int frameW = 240, int frameH = 110)
      : plate(segtest::DrawPlate(text, Style())), frame(frameW, frameH, 120) {
    segtest::Paste(frame, plate.img, plateX, plateY);
    textBox = CRect(plateX + plate.textBox.left, plateY + plate.textBox.top, plateX + plate.textBox.right,
                    plateY + plate.textBox.bottom);
    segtest::SetRegion(region, textBox.left - margin, textBox.top - margin, textBox.right + margin,
                       textBox.bottom + margin, 28.0f, 15.0f);
  }
  // Segment-style digits: every character is one connected piece.
  static segtest::PlateStyle Style() {
    segtest::PlateStyle style;
    style.font = segtest::Font::Segment;
    return style;
  }
  segtest::Plate plate;
  Image frame;
  CRect textBox;  // the characters' box in the frame
  TextRawRegion region;
};

class DriverScene : public ::testing::Test {
 protected:
  void SetUp() override {
    recog_double::ScriptLoad(1, 1, 0);
    recog_double::SetReader([](const recog_double::Call& c) {
      return segtest::ReadGlyph(c, "0123456789KM", 1, segtest::Font::Segment);
    });
    ASSERT_EQ(segtest::Configure(seg, segtest::IniText()), 1);
  }
  int Read(Scene& s, CArray<SegmentText, SegmentText&>& out) {
    return seg.TextSegmentation(s.frame.data(), s.frame.w, s.frame.h, s.region, out);
  }
  static bool Zero(const unsigned char* block, size_t n) {
    for (size_t i = 0; i < n; i++)
      if (block[i] != 0) return false;
    return true;
  }
  recog_double::Guard guard;
  CSegmentation seg;
};

TEST_F(DriverScene, DrawnPlateGivesOneReading) {
  Scene s("12M3456", 40, 30);
  CArray<SegmentText, SegmentText&> out;
  ASSERT_EQ(Read(s, out), 1);
  ASSERT_EQ(out.GetSize(), 1);
  EXPECT_STREQ(out[0].m_szText, "12M3456");
  EXPECT_STREQ(out[0].m_szTextCopy, "12M3456");
  EXPECT_FLOAT_EQ(out[0].m_fConfidence, 1.0f - 10.0f / 4.5f / 200.0f);
  EXPECT_EQ(out[0].m_nSegValue, 1);
  // The plate rectangle widens the characters' box beyond this tight
  // candidate, so it is clamped to the crop: the box without its last
  // column and row.
  const CRect& r = out[0].m_rcPlate;
  EXPECT_EQ(r.left, s.region.m_nLeft);
  EXPECT_EQ(r.top, s.region.m_nTop);
  EXPECT_EQ(r.right, s.region.m_nRight);
  EXPECT_EQ(r.bottom, s.region.m_nBottom);
  EXPECT_EQ(s.region.m_rcScratch.left, s.region.m_nLeft);
  EXPECT_EQ(s.region.m_rcScratch.bottom, s.region.m_nBottom);
}

TEST_F(DriverScene, PlateRectangleFollowsTheCropOrigin) {
  // Wide candidates, so that the plate rectangle is not clamped.
  Scene a("12M3456", 30, 35, 40, 300, 160);
  Scene b("12M3456", 70, 60, 40, 300, 160);
  CArray<SegmentText, SegmentText&> outA, outB;
  ASSERT_EQ(Read(a, outA), 1);
  ASSERT_EQ(Read(b, outB), 1);
  EXPECT_STREQ(outB[0].m_szText, "12M3456");
  const CRect& ra = outA[0].m_rcPlate;
  const CRect& rb = outB[0].m_rcPlate;
  EXPECT_EQ(rb.left - ra.left, 40);
  EXPECT_EQ(rb.right - ra.right, 40);
  EXPECT_EQ(rb.top - ra.top, 25);
  EXPECT_EQ(rb.bottom - ra.bottom, 25);
  // The rectangle holds the characters and stays inside the candidate.
  EXPECT_LT(ra.left, a.textBox.left);
  EXPECT_GT(ra.right, a.textBox.right);
  EXPECT_LT(ra.top, a.textBox.top);
  EXPECT_GT(ra.bottom, a.textBox.bottom);
  EXPECT_GE(ra.left, a.region.m_nLeft);
  EXPECT_LE(ra.right, a.region.m_nRight);
}

TEST_F(DriverScene, BoxPastTheFrameEdgeIsCutAtTheEdge) {
  // The same plate, once with a box reaching past the left and top edges and
  // once with that box cut at the edges: the crops are the same pixels.
  Scene past("12M3456", 10, 5, 30);
  Scene cut("12M3456", 10, 5, 30);
  ASSERT_LT(past.region.m_nLeft, 0);
  ASSERT_LT(past.region.m_nTop, 0);
  cut.region.m_nLeft = 0;
  cut.region.m_nTop = 0;
  CArray<SegmentText, SegmentText&> outPast, outCut;
  ASSERT_EQ(Read(past, outPast), 1);
  ASSERT_EQ(Read(cut, outCut), 1);
  EXPECT_STREQ(outPast[0].m_szText, "12M3456");
  EXPECT_EQ(outPast[0].m_rcPlate.left, outCut[0].m_rcPlate.left);
  EXPECT_EQ(outPast[0].m_rcPlate.top, outCut[0].m_rcPlate.top);
  EXPECT_EQ(outPast[0].m_rcPlate.right, outCut[0].m_rcPlate.right);
  EXPECT_EQ(outPast[0].m_rcPlate.bottom, outCut[0].m_rcPlate.bottom);
}

TEST_F(DriverScene, BoxWithoutAreaReadsTheWholeFrameUnmoved) {
  Scene whole("12M3456", 30, 25);
  segtest::SetRegion(whole.region, 0, 0, whole.frame.w, whole.frame.h);
  CArray<SegmentText, SegmentText&> ref;
  ASSERT_EQ(Read(whole, ref), 1);

  const struct {
    const char* name;
    int left, top, right, bottom;
  } boxes[] = {
      {"inverted left and right", 200, 20, 20, 80},
      {"inverted top and bottom", 20, 80, 200, 20},
      {"no width", 50, 20, 50, 80},
      {"no height", 20, 50, 200, 50},
  };
  for (const auto& b : boxes) {
    Scene s("12M3456", 30, 25);
    segtest::SetRegion(s.region, b.left, b.top, b.right, b.bottom);
    CArray<SegmentText, SegmentText&> out;
    ASSERT_EQ(Read(s, out), 1) << b.name;
    EXPECT_STREQ(out[0].m_szText, "12M3456") << b.name;
    EXPECT_EQ(out[0].m_rcPlate.left, ref[0].m_rcPlate.left) << b.name;
    EXPECT_EQ(out[0].m_rcPlate.top, ref[0].m_rcPlate.top) << b.name;
    EXPECT_EQ(out[0].m_rcPlate.right, ref[0].m_rcPlate.right) << b.name;
    EXPECT_EQ(out[0].m_rcPlate.bottom, ref[0].m_rcPlate.bottom) << b.name;
  }
}

TEST_F(DriverScene, EarlierResultsAreReplacedByExactlyOneRecord) {
  Scene s("18M7654", 40, 30);
  CArray<SegmentText, SegmentText&> out;
  out.SetSize(3);
  std::strcpy(out[0].m_szText, "earlier text");
  std::strcpy(out[0].m_szTextCopy, "earlier text");
  out[0].m_nSegValue = 2;
  out[0].m_fConfidence = -3.0f;
  out[0].m_rcPlate = CRect(1, 2, 3, 4);
  std::memset(out[0].m_byBlock1, 7, sizeof(out[0].m_byBlock1));
  std::memset(out[0].m_byBlock2, 7, sizeof(out[0].m_byBlock2));

  ASSERT_EQ(Read(s, out), 1);
  ASSERT_EQ(out.GetSize(), 1);
  EXPECT_STREQ(out[0].m_szText, "18M7654");
  EXPECT_STREQ(out[0].m_szTextCopy, "18M7654");
  EXPECT_EQ(out[0].m_nSegValue, 1);
  EXPECT_GT(out[0].m_fConfidence, 0.9f);
  EXPECT_EQ(out[0].m_rcPlate.left, s.region.m_nLeft);
  EXPECT_TRUE(Zero(out[0].m_byBlock1, sizeof(out[0].m_byBlock1)));
  EXPECT_TRUE(Zero(out[0].m_byBlock2, sizeof(out[0].m_byBlock2)));
}

TEST_F(DriverScene, PlateTheRulesRejectGivesNothingAndLeavesTheOutputAsItWas) {
  // Three characters line up well enough to be read, but a one-row plate
  // needs more than three.
  Scene s("123", 40, 30);
  CArray<SegmentText, SegmentText&> out;
  out.SetSize(2);
  std::strcpy(out[0].m_szText, "earlier");
  std::strcpy(out[1].m_szText, "other");
  out[0].m_fConfidence = 0.5f;
  out[0].m_rcPlate = CRect(1, 2, 3, 4);
  EXPECT_EQ(Read(s, out), 0);
  ASSERT_EQ(out.GetSize(), 2);
  EXPECT_STREQ(out[0].m_szText, "earlier");
  EXPECT_STREQ(out[1].m_szText, "other");
  EXPECT_EQ(out[0].m_fConfidence, 0.5f);
  EXPECT_EQ(out[0].m_rcPlate.left, 1);
  EXPECT_EQ(out[0].m_rcPlate.bottom, 4);
  EXPECT_FALSE(recog_double::Calls().empty()) << "the characters were read before the rules refused them";
}

TEST_F(DriverScene, CandidatesOfOneObjectDoNotShareState) {
  Scene first("12M3456", 40, 30);
  Scene second("70M8211", 20, 40, 10);
  Scene again("12M3456", 40, 30);
  CArray<SegmentText, SegmentText&> out;
  ASSERT_EQ(Read(first, out), 1);
  ASSERT_EQ(Read(second, out), 1);
  EXPECT_STREQ(out[0].m_szText, "70M8211");
  CArray<SegmentText, SegmentText&> outAgain;
  ASSERT_EQ(Read(again, outAgain), 1);
  EXPECT_STREQ(outAgain[0].m_szText, "12M3456");
  EXPECT_EQ(outAgain[0].m_rcPlate.left, again.region.m_nLeft);
}

// What one candidate leaves: the result, every reading with its characters,
// and the object's images and raw regions, each as a list of numbers.
struct Outcome {
  int result = 0;
  std::vector<int> readings;  // per reading: confidence bits, value, rectangle, texts, blocks, characters
  std::string text;           // first reading's text, for messages
  int w = 0, h = 0;
  std::vector<unsigned char> gray, grayCopy, binary, binaryChar;
  std::vector<int> raw;
  bool operator==(const Outcome& o) const {
    return result == o.result && readings == o.readings && w == o.w && h == o.h && gray == o.gray &&
           grayCopy == o.grayCopy && binary == o.binary && binaryChar == o.binaryChar && raw == o.raw;
  }
};

int Bits(float f) {
  int i = 0;
  std::memcpy(&i, &f, sizeof i);
  return i;
}

void AddCharacter(std::vector<int>& v, const CCharacterObj& c) {
  v.insert(v.end(), {c.m_nType, c.m_nMeanGray, c.m_nPixelCount, c.m_nLeft, c.m_nTop, c.m_nRight, c.m_nBottom,
                     c.m_nStickTop, c.m_nStickBottom, c.m_nStickLeft, c.m_nStickRight, c.m_nPixelCount2,
                     Bits(c.m_fError), c.m_nOcrPass, c.m_nCandidate, c.m_nBestIndex, c.m_best.m_nScore,
                     c.m_best.m_nCode});
  for (float f : c.m_fFeature) v.push_back(Bits(f));
  v.insert(v.end(), c.m_best.m_szText, c.m_best.m_szText + sizeof c.m_best.m_szText);
}

Outcome ReadWith(CSegmentation& seg, Scene& s) {
  Outcome o;
  CArray<SegmentText, SegmentText&> out;
  o.result = seg.TextSegmentation(s.frame.data(), s.frame.w, s.frame.h, s.region, out);
  for (int i = 0; i < out.GetSize(); i++) {
    const SegmentText& t = out[i];
    std::vector<int>& v = o.readings;
    v.insert(v.end(), {Bits(t.m_fConfidence), t.m_nSegValue, t.m_rcPlate.left, t.m_rcPlate.top, t.m_rcPlate.right,
                       t.m_rcPlate.bottom, t.m_arrChar.GetSize()});
    v.insert(v.end(), t.m_szText, t.m_szText + sizeof t.m_szText);
    v.insert(v.end(), t.m_szTextCopy, t.m_szTextCopy + sizeof t.m_szTextCopy);
    v.insert(v.end(), t.m_byBlock1, t.m_byBlock1 + sizeof t.m_byBlock1);
    v.insert(v.end(), t.m_byBlock2, t.m_byBlock2 + sizeof t.m_byBlock2);
    for (int k = 0; k < t.m_arrChar.GetSize(); k++) AddCharacter(v, t.m_arrChar[k]);
  }
  if (out.GetSize() > 0) o.text = out[0].m_szText;
  o.w = seg.m_nWidth;
  o.h = seg.m_nHeight;
  const size_t n = static_cast<size_t>(o.w) * static_cast<size_t>(o.h);
  o.gray.assign(seg.m_pGray, seg.m_pGray + n);
  o.grayCopy.assign(seg.m_pGrayCopy, seg.m_pGrayCopy + n);
  o.binary.assign(seg.m_pBinary, seg.m_pBinary + n);
  o.binaryChar.assign(seg.m_pBinaryChar, seg.m_pBinaryChar + n);
  for (int i = 0; i < seg.m_arrRawObj.GetSize(); i++) AddCharacter(o.raw, seg.m_arrRawObj[i]);
  return o;
}

// Candidates of very different sizes: a wide box in a large frame, a tight
// one in a small frame, another plate in a wide box.
struct Candidates {
  Scene large{"12M3456", 30, 20, 24, 300, 150};
  Scene small{"70M8211", 20, 40, 3};
  Scene large2{"45K6789", 26, 24, 30, 300, 150};
  Scene small2{"12M3456", 40, 30, 5};
};

Outcome ReadFresh(Scene& s) {
  CSegmentation fresh;
  EXPECT_EQ(segtest::Configure(fresh, segtest::IniText()), 1);
  return ReadWith(fresh, s);
}

TEST_F(DriverScene, KeptBuffersGiveWhatAFreshObjectGivesForLargerAndSmallerCandidates) {
  // Larger, smaller, the larger again, then other plates of both sizes: each
  // candidate read by the object that read the ones before and by an object
  // of its own.
  Candidates c;
  Scene* steps[] = {&c.large, &c.small, &c.large, &c.large2, &c.small2, &c.small};
  int step = 0;
  for (Scene* s : steps) {
    const Outcome used = ReadWith(seg, *s);
    EXPECT_EQ(used.result, 1) << step;
    EXPECT_FALSE(used.readings.empty()) << step;
    EXPECT_TRUE(used == ReadFresh(*s)) << "step " << step << " " << used.text;
    step++;
  }
}

TEST_F(DriverScene, TwoObjectsTakingTurnsGiveWhatEachGivesAlone) {
  Candidates c;
  Scene* first[] = {&c.large, &c.small, &c.large, &c.small2};
  Scene* second[] = {&c.small, &c.large2, &c.small2, &c.large};
  std::vector<Outcome> alone1, alone2;
  {
    CSegmentation a, b;
    ASSERT_EQ(segtest::Configure(a, segtest::IniText()), 1);
    ASSERT_EQ(segtest::Configure(b, segtest::IniText()), 1);
    for (Scene* s : first) alone1.push_back(ReadWith(a, *s));
    for (Scene* s : second) alone2.push_back(ReadWith(b, *s));
  }
  CSegmentation a, b;
  ASSERT_EQ(segtest::Configure(a, segtest::IniText()), 1);
  ASSERT_EQ(segtest::Configure(b, segtest::IniText()), 1);
  for (int i = 0; i < 4; i++) {
    EXPECT_TRUE(ReadWith(a, *first[i]) == alone1[i]) << "first object, step " << i;
    EXPECT_TRUE(ReadWith(b, *second[i]) == alone2[i]) << "second object, step " << i;
  }
}

TEST_F(DriverScene, ImageFormReadsGreyAndColourImages) {
  Scene s("12M3456", 40, 30);
  cv::Mat grey(s.frame.h, s.frame.w, CV_8UC1, s.frame.data());
  cv::Mat colour;
  cv::Mat channels[] = {grey, grey, grey};
  cv::merge(channels, 3, colour);
  // A region view of a larger image: rows of the view are not packed.
  cv::Mat wide(s.frame.h, s.frame.w + 13, CV_8UC3, cv::Scalar(0, 0, 0));
  colour.copyTo(wide(cv::Rect(0, 0, s.frame.w, s.frame.h)));
  cv::Mat view = wide(cv::Rect(0, 0, s.frame.w, s.frame.h));

  for (cv::Mat* m : {&grey, &colour, &view}) {
    CArray<SegmentText, SegmentText&> out;
    TextRawRegion region;
    segtest::SetRegion(region, s.region.m_nLeft, s.region.m_nTop, s.region.m_nRight, s.region.m_nBottom);
    ASSERT_EQ(seg.TextSegmentation(*m, region, out), 1) << m->channels();
    EXPECT_STREQ(out[0].m_szText, "12M3456") << m->channels();
    EXPECT_EQ(out[0].m_rcPlate.left, s.region.m_nLeft);
  }
}

TEST_F(DriverScene, ImageFormRefusesImagesWithoutGreyBytes) {
  Scene s("12M3456", 40, 30);
  cv::Mat four(s.frame.h, s.frame.w, CV_8UC4, cv::Scalar(200, 200, 200, 255));
  cv::Mat deep(s.frame.h, s.frame.w, CV_16UC1, cv::Scalar(200));
  cv::Mat empty;
  for (cv::Mat* m : {&four, &deep, &empty}) {
    CArray<SegmentText, SegmentText&> out;
    out.SetSize(1);
    std::strcpy(out[0].m_szText, "kept");
    EXPECT_EQ(seg.TextSegmentation(*m, s.region, out), 0);
    EXPECT_STREQ(out[0].m_szText, "kept");
  }
}

}  // namespace
