/*
 * Checks the plate rendering library in-process: its fonts, single glyphs, whole plates, code
 * text, option checks and multi-frame scenes. GroupOf classifies a token by its index in the
 * shared code table, and ExpectedOf turns each layout into the group and row every character must
 * have, so generated text can be checked against its layout. InkBound thresholds a grey image a
 * third of the way from paper to ink, so the ink and character boxes the renderer reports as truth
 * are compared with the pixels it drew. Determinism is checked by comparing raw bytes of renders
 * from equal seeds.
 */
#include "PlateRender.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "PlateCode.h"

namespace {

using namespace plate_render;

// All four layouts, looped over by the geometry, ink and code tests.
const Layout kLayouts[] = {Layout::kOneRow7, Layout::kOneRow8, Layout::kTwoRowUsageUpper, Layout::kTwoRowProvince};

// kOther covers table codes outside the province and usage ranges as well as tokens the table
// lacks.
enum Group { kDigit, kProvince, kUsage, kOther };

// Group of a token by the code table: provinces 0..15, usage 16..29 and 41..67.
Group GroupOf(const std::string& token) {
  // Single digits are decided first and never reach the table lookup.
  if (token.size() == 1 && token[0] >= '0' && token[0] <= '9') return kDigit;
  for (int i = 0; i < kPlateCodeCount; ++i)
    if (token == english[i]) return i < 16 ? kProvince : ((i <= 29) || (i >= 41 && i <= 67)) ? kUsage : kOther;
  return kOther;
}

// Per character in order: its group, and the row it sits on, 0 for the upper and 1 for the lower
// row.
struct Expected {
  std::vector<Group> groups;
  std::vector<int> rows;
};

// kTwoRowProvince expects eight characters, the province and two digits on row 0 and the usage
// syllable and four digits on row 1; the empty result is reached only by a value outside the four
// layouts.
Expected ExpectedOf(Layout layout) {
  switch (layout) {
    case Layout::kOneRow7: return {{kDigit, kDigit, kUsage, kDigit, kDigit, kDigit, kDigit}, {0, 0, 0, 0, 0, 0, 0}};
    case Layout::kOneRow8:
      return {{kDigit, kDigit, kDigit, kUsage, kDigit, kDigit, kDigit, kDigit}, {0, 0, 0, 0, 0, 0, 0, 0}};
    case Layout::kTwoRowUsageUpper:
      return {{kDigit, kDigit, kUsage, kDigit, kDigit, kDigit, kDigit}, {0, 0, 0, 1, 1, 1, 1}};
    case Layout::kTwoRowProvince:
      return {{kProvince, kDigit, kDigit, kUsage, kDigit, kDigit, kDigit, kDigit}, {0, 0, 0, 1, 1, 1, 1, 1}};
  }
  return {};
}

// Needs equal size, equal type and continuous storage on both sides, so a submatrix view must be
// cloned before comparing, as the empty-road test does.
bool SameBytes(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && a.isContinuous() && b.isContinuous() &&
         std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
}

// A rectangle counts as inside another when intersecting the two leaves it unchanged.
bool Inside(const cv::Rect& inner, const cv::Rect& outer) { return (inner & outer) == inner; }

cv::Mat Grey(const cv::Mat& bgr) {
  cv::Mat g;
  cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
  return g;
}

// Bound of the pixels of grey inside area a third or more of the way from the
// paper level to the ink level (thin strokes of small glyphs stay grey).
cv::Rect InkBound(const cv::Mat& grey, cv::Rect area, int paper, int ink) {
  // Clipping keeps the region valid for boxes that reach past the image.
  area &= cv::Rect(0, 0, grey.cols, grey.rows);
  // With paper 240 and ink 22, (22 - 240) / 3 truncates to -72, giving mid 168, so pixels below
  // 168 count as ink.
  const int mid = paper + (ink - paper) / 3;
  // The comparison follows the polarity, so dark ink on light paper and light ink on dark paper
  // both yield a mask of ink pixels.
  cv::Mat mask = ink < paper ? grey(area) < mid : grey(area) > mid;
  cv::Rect r = cv::boundingRect(mask);
  // boundingRect works in the region's own coordinates; adding its top-left corner moves the bound
  // back into image coordinates.
  return r + area.tl();
}

// ---------------------------------------------------------------------------

TEST(PlateRenderFonts, TheDebianFacesAreFoundInAFixedOrder) {
  // Expects exactly ten faces with fixed first and last names, each file under one of two system
  // font directories, with face index 1 for files of the second directory and 0 for the first.
  const std::vector<Font>& fonts = Fonts();
  ASSERT_EQ(fonts.size(), 10u) << "fonts-nanum and fonts-noto-cjk are installed by scripts/setup";
  EXPECT_EQ(fonts.front().name, "NanumGothic");
  EXPECT_EQ(fonts.back().name, "NotoSansCJK-Bold KR");
  for (const Font& f : fonts) {
    const bool nanum = f.path.rfind("/usr/share/fonts/truetype/nanum/", 0) == 0;
    const bool noto = f.path.rfind("/usr/share/fonts/opentype/noto/NotoSansCJK-", 0) == 0;
    EXPECT_TRUE(nanum || noto) << f.path;
    EXPECT_EQ(f.face, noto ? 1 : 0) << f.path;
  }
}

// Every digit and every table code in every font must render at 24x48 with real contrast and with
// ink reaching within one pixel of the box's top and bottom edges.
TEST(PlateRenderFonts, EveryFontDrawsEveryCode) {
  std::vector<std::string> codes;
  for (char d = '0'; d <= '9'; ++d) codes.push_back(std::string(1, d));
  for (int i = 0; i < kPlateCodeCount; ++i) codes.push_back(english[i]);
  const cv::Size box(24, 48);
  for (size_t font = 0; font < Fonts().size(); ++font)
    for (const std::string& code : codes) {
      const cv::Mat g = RenderGlyph(code, static_cast<int>(font), box, 1);
      double lo = 0, hi = 0;
      cv::minMaxLoc(g, &lo, &hi);
      // The light background level hi is passed as paper and the dark level lo as ink.
      const cv::Rect ink = InkBound(g, cv::Rect(cv::Point(0, 0), box), static_cast<int>(hi), static_cast<int>(lo));
      // More than a twentieth of the box, 57 of its 1152 pixels, must be darker than halfway
      // between the extremes.
      EXPECT_GT(cv::countNonZero(g < (lo + hi) / 2), box.area() / 20) << Fonts()[font].name << " " << code;
      EXPECT_GT(hi - lo, 100) << Fonts()[font].name << " " << code;
      EXPECT_LE(ink.y, 1) << Fonts()[font].name << " " << code;
      EXPECT_GE(ink.br().y, box.height - 1) << Fonts()[font].name << " " << code;
    }
}

// ---------------------------------------------------------------------------

TEST(PlateRenderDeterminism, SameSeedSameBytesOtherSeedOtherPicture) {
  // The same seed twice must give identical bytes and truth, while the neighbouring seed must
  // change the picture.
  PlateOptions po;
  PlateTruth a, b, c;
  const cv::Mat p1 = RenderPlate(5, Layout::kOneRow8, po, a);
  const cv::Mat p2 = RenderPlate(5, Layout::kOneRow8, po, b);
  EXPECT_TRUE(SameBytes(p1, p2));
  EXPECT_EQ(a.codes, b.codes);
  ASSERT_EQ(a.chars.size(), b.chars.size());
  for (size_t i = 0; i < a.chars.size(); ++i) EXPECT_EQ(a.chars[i].ink, b.chars[i].ink);
  const cv::Mat p3 = RenderPlate(6, Layout::kOneRow8, po, c);
  EXPECT_FALSE(SameBytes(p1, p3));

  SceneOptions so;  // every effect on, JPEG included
  so.frame = cv::Size(640, 480);
  so.frames = 4;
  // Seed 9 twice must agree frame by frame in bytes and plate box, and every frame of seed 10 must
  // differ from seed 9's.
  const Sequence s1 = RenderSequence(9, Layout::kTwoRowProvince, so);
  const Sequence s2 = RenderSequence(9, Layout::kTwoRowProvince, so);
  const Sequence s3 = RenderSequence(10, Layout::kTwoRowProvince, so);
  ASSERT_EQ(s1.frames.size(), 4u);
  ASSERT_EQ(s2.frames.size(), 4u);
  EXPECT_EQ(s1.lane, s2.lane);
  for (size_t k = 0; k < s1.frames.size(); ++k) {
    EXPECT_TRUE(SameBytes(s1.frames[k].bgr, s2.frames[k].bgr)) << k;
    EXPECT_EQ(s1.frames[k].truth.plate, s2.frames[k].truth.plate) << k;
    EXPECT_FALSE(SameBytes(s1.frames[k].bgr, s3.frames[k].bgr)) << k;
  }

  // Glyph rendering gives identical bytes for an equal code, font, size and final argument.
  EXPECT_TRUE(SameBytes(RenderGlyph("ZU", 3, cv::Size(20, 40), 7), RenderGlyph("ZU", 3, cv::Size(20, 40), 7)));
}

// ---------------------------------------------------------------------------

// The geometry of real plates, for every layout, several seeds and two sizes.
TEST(PlateRenderGeometry, BoxesFollowThePlateRules) {
  // Four layouts times two heights times six seeds give 48 plates.
  for (Layout layout : kLayouts)
    for (int height : {20, 40})
      for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(::testing::Message() << "layout " << static_cast<int>(layout) << " height " << height
                                          << " seed " << seed);
        PlateOptions o;
        o.charHeight = height;
        PlateTruth t;
        const cv::Mat plate = RenderPlate(seed, layout, o, t);
        const Expected e = ExpectedOf(layout);
        ASSERT_EQ(t.chars.size(), e.groups.size());
        // The plate truth covers the whole returned image, starting at the origin.
        EXPECT_EQ(t.plate, cv::Rect(0, 0, plate.cols, plate.rows));
        EXPECT_EQ(t.charHeight, height);
        // The last expected row index plus one: 1 row for the one-row layouts, 2 for the two-row
        // ones.
        const int rows = e.rows.back() + 1;
        int rowHeight[2] = {0, 0};
        for (int r = 0; r < rows; ++r) {
          std::vector<const CharTruth*> row;
          for (size_t i = 0; i < t.chars.size(); ++i)
            if (t.chars[i].row == r) row.push_back(&t.chars[i]);
          ASSERT_FALSE(row.empty());
          // The first character's box height becomes the row height, and the loop below requires
          // every other box of the row to match it.
          rowHeight[r] = row[0]->box.height;
          // 1 << 30 marks that no gap of that kind has been seen yet; both checks below test for
          // it before comparing.
          int digitWidth = 0, maxDigitGap = 0, minDigitGap = 1 << 30, minKoreanGap = 1 << 30;
          for (const CharTruth* c : row)
            if (GroupOf(c->code) == kDigit) digitWidth = std::max(digitWidth, c->box.width);
          for (size_t i = 0; i < row.size(); ++i) {
            const CharTruth& c = *row[i];
            EXPECT_EQ(c.box.y, row[0]->box.y) << c.code;
            EXPECT_EQ(c.box.height, row[0]->box.height) << c.code;
            EXPECT_TRUE(Inside(c.box, t.plate)) << c.code;
            EXPECT_TRUE(Inside(c.ink, c.box)) << c.code;
            EXPECT_GE(c.ink.height, 0.9 * c.box.height) << c.code;
            const Group g = GroupOf(c.code);
            if (g == kDigit) {
              // For a 40-pixel box the ratio window of 1.75 to 2.25 allows digit widths of 18 to
              // 22 pixels.
              const double ratio = static_cast<double>(c.box.height) / c.box.width;
              EXPECT_GE(ratio, 1.75) << c.code;
              EXPECT_LE(ratio, 2.25) << c.code;
            } else if (g == kUsage) {
              EXPECT_GE(c.box.width, digitWidth) << c.code;
              EXPECT_LE(c.box.width, 1.2 * digitWidth) << c.code;
            } else if (g == kProvince) {
              EXPECT_GE(c.box.width, 1.8 * digitWidth) << c.code;
              EXPECT_LE(c.box.width, 2.4 * digitWidth) << c.code;
            }
            if (i > 0) {
              // br().x is one past the previous box's right edge, so this is the number of empty
              // columns between the two boxes, which must be at least one.
              const int gap = c.box.x - row[i - 1]->box.br().x;
              EXPECT_GE(gap, 1) << c.code;
              // A gap counts as a digit gap only when both neighbours are digits; any gap next to
              // a syllable or province goes to the other minimum.
              if (g == kDigit && GroupOf(row[i - 1]->code) == kDigit) {
                maxDigitGap = std::max(maxDigitGap, gap);
                minDigitGap = std::min(minDigitGap, gap);
              } else {
                minKoreanGap = std::min(minKoreanGap, gap);
              }
            }
          }
          if (maxDigitGap > 0) {
            // Digit gaps within a row may differ by at most one pixel.
            EXPECT_LE(maxDigitGap - minDigitGap, 1);
          }
          if (maxDigitGap > 0 && minKoreanGap < (1 << 30)) {
            // Checked only when the row has both kinds: every gap next to a syllable must be wider
            // than the widest digit gap.
            EXPECT_GT(minKoreanGap, maxDigitGap);
          }
        }
        // In two-row layouts the lower row carries the requested height and the upper row is 0.55
        // to 0.65 of it, for example 22 to 26 pixels when the height is 40.
        if (rows == 2) {
          EXPECT_EQ(rowHeight[1], height);
          const double upper = static_cast<double>(rowHeight[0]) / rowHeight[1];
          EXPECT_GE(upper, 0.55);
          EXPECT_LE(upper, 0.65);
        } else {
          EXPECT_EQ(rowHeight[0], height);
        }
      }
}

// Glyphs are scaled into their boxes: wide digits fill the box, the narrow "1"
// keeps its own width, centred.
TEST(PlateRenderGeometry, NarrowGlyphsStayNarrowAndCentred) {
  PlateOptions o;
  o.charHeight = 60;
  o.font = 0;
  // A fixed text with four "1"s among wider digits and a syllable, drawn in font 0.
  o.codes = "18A1881";
  PlateTruth t;
  RenderPlate(2, Layout::kOneRow7, o, t);
  ASSERT_EQ(t.chars.size(), 7u);
  for (const CharTruth& c : t.chars) {
    SCOPED_TRACE(c.code);
    if (c.code == "1") {
      // A "1" keeps at most 0.6 of its box width, and its left and right margins differ by at most
      // one pixel.
      EXPECT_LE(c.ink.width, 0.6 * c.box.width);
      EXPECT_LE(std::abs((c.ink.x - c.box.x) - (c.box.br().x - c.ink.br().x)), 1);
    } else {
      // Every other glyph's ink spans its box width to within one pixel.
      EXPECT_GE(c.ink.width, c.box.width - 1);
    }
  }
}

// The truth ink boxes are where the ink is drawn, for every colour scheme.
TEST(PlateRenderGeometry, InkBoxesMatchThePicture) {
  for (int colours = 0; colours < 3; ++colours)
    for (Layout layout : kLayouts) {
      SCOPED_TRACE(::testing::Message() << "layout " << static_cast<int>(layout) << " colours " << colours);
      PlateOptions o;
      o.charHeight = 40;
      o.colours = static_cast<Colours>(colours);
      PlateTruth t;
      // Each colour scheme uses its own seed, 30, 31 or 32.
      const cv::Mat grey = Grey(RenderPlate(30 + colours, layout, o, t));
      EXPECT_EQ(static_cast<int>(t.colours), colours);
      // All grey values are flattened and sorted, and the median is taken as the paper level.
      cv::Mat sorted = grey.reshape(1, 1).clone();
      cv::sort(sorted, sorted, cv::SORT_ASCENDING);
      const int paper = sorted.at<uchar>(0, sorted.cols / 2);  // the paper covers most of the plate
      for (const CharTruth& c : t.chars) {
        double lo = 0, hi = 0;
        cv::minMaxLoc(grey(c.box), &lo, &hi);
        // The ink level is whichever extreme inside the box lies farther from the paper: the
        // brightest for light-on-dark plates, the darkest otherwise.
        const int ink = std::abs(lo - paper) > std::abs(hi - paper) ? static_cast<int>(lo) : static_cast<int>(hi);
        if (colours == static_cast<int>(Colours::kLightOnDark)) {
          EXPECT_GT(ink, paper + 60) << c.code;
        } else {
          EXPECT_LT(ink, paper - 60) << c.code;
        }
        // The measured ink bound must match the truth ink box within one pixel on every side.
        const cv::Rect drawn = InkBound(grey, c.box, paper, ink);
        EXPECT_LE(std::abs(drawn.x - c.ink.x), 1) << c.code;
        EXPECT_LE(std::abs(drawn.y - c.ink.y), 1) << c.code;
        EXPECT_LE(std::abs(drawn.br().x - c.ink.br().x), 1) << c.code;
        EXPECT_LE(std::abs(drawn.br().y - c.ink.br().y), 1) << c.code;
      }
    }
}

// ---------------------------------------------------------------------------

TEST(PlateRenderCodes, EveryLayoutsTextFollowsItsPattern) {
  // Two fixed conversions first; the loop then renders seeds 0 to 39 for each layout.
  EXPECT_EQ(CodesToUtf8("ZI12A3456"), "서울12가3456");
  EXPECT_EQ(CodesToUtf8("12ZQ3456"), "12바3456");
  for (Layout layout : kLayouts) {
    const Expected e = ExpectedOf(layout);
    std::vector<std::string> usageSeen, provincesSeen;
    for (uint32_t seed = 0; seed < 40; ++seed) {
      PlateOptions o;
      o.charHeight = 12;
      PlateTruth t;
      RenderPlate(seed, layout, o, t);
      SCOPED_TRACE(t.codes);
      // SplitCodes gives one token per character, and their number must match the layout's
      // pattern.
      const std::vector<std::string> tokens = SplitCodes(t.codes);
      ASSERT_EQ(tokens.size(), e.groups.size());
      ASSERT_EQ(t.chars.size(), e.groups.size());
      std::string codes, utf8;
      for (size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(GroupOf(tokens[i]), e.groups[i]) << i;
        EXPECT_EQ(t.chars[i].code, tokens[i]);
        EXPECT_EQ(t.chars[i].row, e.rows[i]);
        EXPECT_EQ(t.chars[i].utf8, CodesToUtf8(tokens[i]));
        codes += t.chars[i].code;
        utf8 += t.chars[i].utf8;
        if (e.groups[i] == kUsage) usageSeen.push_back(tokens[i]);
        if (e.groups[i] == kProvince) provincesSeen.push_back(tokens[i]);
      }
      // Joining the per-character code and UTF-8 strings must rebuild the plate's whole strings.
      EXPECT_EQ(codes, t.codes);
      EXPECT_EQ(utf8, t.utf8);
      EXPECT_EQ(t.utf8, CodesToUtf8(t.codes));
    }
    std::sort(usageSeen.begin(), usageSeen.end());
    // Over the 40 seeds at least 10 distinct usage syllables and, for the province layout, at
    // least 8 distinct provinces must appear.
    EXPECT_GE(std::unique(usageSeen.begin(), usageSeen.end()) - usageSeen.begin(), 10);
    if (layout == Layout::kTwoRowProvince) {
      std::sort(provincesSeen.begin(), provincesSeen.end());
      EXPECT_GE(std::unique(provincesSeen.begin(), provincesSeen.end()) - provincesSeen.begin(), 8);
    }
  }
}

// The code lists the model builder draws its glyphs from: every table entry
// of the group, in table order, and nothing else.
TEST(PlateRenderCodes, UsageAndProvinceListsHoldTheirTableGroups) {
  // The expected lists come from the table through GroupOf, so their sizes follow from its index
  // ranges: 14 plus 27 usage codes make 41, and indices 0 to 15 make 16 provinces.
  std::vector<std::string> usage, provinces;
  for (int i = 0; i < kPlateCodeCount; ++i) {
    if (GroupOf(english[i]) == kUsage) usage.push_back(english[i]);
    if (GroupOf(english[i]) == kProvince) provinces.push_back(english[i]);
  }
  EXPECT_EQ(UsageCodes(), usage);
  EXPECT_EQ(UsageCodes().size(), 41u);
  EXPECT_EQ(ProvinceCodes(), provinces);
  EXPECT_EQ(ProvinceCodes().size(), 16u);
  for (const char* code : {"ZA", "ZI", "ZP"}) EXPECT_TRUE(IsProvinceCode(code)) << code;
  for (const char* code : {"ZQ", "ZU", "ZX", "Z", "A", "5", ""}) EXPECT_FALSE(IsProvinceCode(code)) << code;
}

TEST(PlateRenderCodes, FixedTextsAndTheirErrors) {
  PlateOptions o;
  o.codes = "ZI12A3456";
  PlateTruth t;
  // On the province layout the province and the first two digits land on row 0, and the syllable
  // and the remaining digits on row 1.
  RenderPlate(1, Layout::kTwoRowProvince, o, t);
  EXPECT_EQ(t.utf8, "서울12가3456");
  ASSERT_EQ(t.chars.size(), 8u);
  EXPECT_EQ(t.chars[0].utf8, "서울");
  EXPECT_EQ(t.chars[0].row, 0);
  EXPECT_EQ(t.chars[3].utf8, "가");
  EXPECT_EQ(t.chars[3].row, 1);

  // A fixed text changes only the text: the rest of the plate stays as the seed draws it.
  PlateTruth drawn;
  // The same seed without a fixed text must pick the same font and colours.
  RenderPlate(1, Layout::kTwoRowProvince, PlateOptions(), drawn);
  EXPECT_EQ(drawn.font, t.font);
  EXPECT_EQ(drawn.colours, t.colours);

  o.codes = "123ZU4567";
  RenderPlate(1, Layout::kOneRow8, o, t);
  EXPECT_EQ(t.utf8, "123배4567");

  const std::pair<Layout, const char*> wrong[] = {
      {Layout::kOneRow7, "123A4567"},          // one row of 8
      {Layout::kTwoRowProvince, "12A3456"},    // no province
      {Layout::kTwoRowProvince, "ZX12A3456"},  // diplomatic word in the province place
      {Layout::kOneRow7, "12ZI3456"},          // province in the usage place
      {Layout::kOneRow7, "12Z3456"},           // Sejong is no usage syllable
      {Layout::kOneRow7, "12A345"},            // too short
      {Layout::kOneRow7, "12!3456"},           // no code
  };
  // Each text is refused for its layout with std::invalid_argument.
  for (const auto& w : wrong) {
    o.codes = w.second;
    EXPECT_THROW(RenderPlate(1, w.first, o, t), std::invalid_argument) << w.second;
  }

  // A two-character code is read as one token, while "A" stands alone as a single token.
  EXPECT_EQ(SplitCodes("ZI12ZU3456"), (std::vector<std::string>{"ZI", "1", "2", "ZU", "3", "4", "5", "6"}));
  EXPECT_EQ(SplitCodes("12A3"), (std::vector<std::string>{"1", "2", "A", "3"}));
  // An empty text gives no tokens rather than an error.
  EXPECT_TRUE(SplitCodes("").empty());
  EXPECT_THROW(SplitCodes("12W3"), std::invalid_argument);  // "W" alone is no code
  EXPECT_THROW(SplitCodes("12~3"), std::invalid_argument);
}

// ---------------------------------------------------------------------------

TEST(PlateRenderOptions, BadArgumentsThrow) {
  PlateTruth t;
  PlateOptions o;
  // Font indices are refused one past the end and at -2, while -1 is accepted; a charHeight of 5
  // throws and 6 renders.
  o.font = static_cast<int>(Fonts().size());
  EXPECT_THROW(RenderPlate(1, Layout::kOneRow7, o, t), std::invalid_argument);
  o.font = -2;
  EXPECT_THROW(RenderPlate(1, Layout::kOneRow7, o, t), std::invalid_argument);
  o.font = -1;
  o.charHeight = 5;
  EXPECT_THROW(RenderPlate(1, Layout::kOneRow7, o, t), std::invalid_argument);
  o.charHeight = 6;
  EXPECT_NO_THROW(RenderPlate(1, Layout::kOneRow7, o, t));

  // RenderGlyph refuses an unknown code, two codes at once, a box one pixel wide, and font -1,
  // which RenderPlate accepts.
  EXPECT_THROW(RenderGlyph("W", 0, cv::Size(20, 40), 1), std::invalid_argument);
  EXPECT_THROW(RenderGlyph("12", 0, cv::Size(20, 40), 1), std::invalid_argument);
  EXPECT_THROW(RenderGlyph("1", 0, cv::Size(1, 40), 1), std::invalid_argument);
  EXPECT_THROW(RenderGlyph("1", -1, cv::Size(20, 40), 1), std::invalid_argument);

  // The lane of 15 character heights must fit: 300 rows hold charHeightMin 20, 299 do not.
  SceneOptions s;
  s.frames = 1;
  s.movingUp = true;  // the one frame is the nearest point
  s.charHeightMin = 20;
  s.charHeightMax = 60;
  s.frame = cv::Size(640, 300);
  const Sequence fits = RenderSequence(1, Layout::kOneRow7, s);
  EXPECT_EQ(fits.frames[0].truth.charHeight, 20);
  // 15 times 20 is 300, so the lane takes all 300 rows of the frame.
  EXPECT_GE(fits.lane.height, 300);
  s.frame = cv::Size(640, 299);
  EXPECT_THROW(RenderSequence(1, Layout::kOneRow7, s), std::invalid_argument);
  s.frame = cv::Size(640, 480);
  // Zero frames, light above 1, and a maximum character height below the minimum each throw.
  s.frames = 0;
  EXPECT_THROW(RenderSequence(1, Layout::kOneRow7, s), std::invalid_argument);
  s.frames = 2;
  s.light = 1.5;
  EXPECT_THROW(RenderSequence(1, Layout::kOneRow7, s), std::invalid_argument);
  s.light = 0.5;
  s.charHeightMax = 19;
  EXPECT_THROW(RenderSequence(1, Layout::kOneRow7, s), std::invalid_argument);
}

// ---------------------------------------------------------------------------

struct SceneCase {
  Layout layout;
  int width, height;
  int frames;
};

// The two cases wider than 1000 pixels run seeds 1 and 2, the others seeds 1 to 5.
const SceneCase kScenes[] = {
    {Layout::kOneRow7, 640, 480, 6},
    {Layout::kOneRow8, 1280, 720, 8},
    {Layout::kTwoRowUsageUpper, 640, 480, 12},
    {Layout::kTwoRowProvince, 1920, 1080, 4},
};

TEST(PlateRenderScene, TruthLaneAndPathAreConsistent) {
  int up = 0, down = 0, outOfView = 0;
  for (const SceneCase& sc : kScenes)
    for (uint32_t seed = 1; seed <= (sc.width > 1000 ? 2u : 5u); ++seed) {
      SCOPED_TRACE(::testing::Message() << "layout " << static_cast<int>(sc.layout) << " " << sc.width << "x"
                                        << sc.height << " seed " << seed);
      SceneOptions o;
      o.frame = cv::Size(sc.width, sc.height);
      o.frames = sc.frames;
      const Sequence s = RenderSequence(seed, sc.layout, o);
      ASSERT_EQ(static_cast<int>(s.frames.size()), sc.frames);
      const cv::Rect frameRect(0, 0, sc.width, sc.height);
      EXPECT_TRUE(Inside(s.lane, frameRect)) << s.lane;
      int tallest = 0, inView = 0;
      for (const Frame& f : s.frames) tallest = std::max(tallest, f.truth.charHeight);
      // The lane is at least 15 times the tallest character height, and that tallest may exceed
      // charHeightMax by one.
      EXPECT_GE(s.lane.height, 15 * tallest);
      EXPECT_GE(tallest, o.charHeightMin);
      EXPECT_LE(tallest, o.charHeightMax + 1);
      (s.movingUp ? up : down)++;
      for (size_t k = 0; k < s.frames.size(); ++k) {
        const Frame& f = s.frames[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(f.bgr.size(), frameRect.size());
        EXPECT_EQ(f.bgr.type(), CV_8UC3);
        EXPECT_EQ(f.truth.codes, s.frames[0].truth.codes);
        // inView means exactly that the plate box lies wholly inside the frame, and the plate box
        // always overlaps the frame at least partly.
        EXPECT_EQ(f.inView, Inside(f.truth.plate, frameRect));
        EXPECT_FALSE((f.truth.plate & frameRect).empty());
        if (k > 0) {
          const Frame& prev = s.frames[k - 1];
          // The plate centre moves up as characters shrink or stay equal when movingUp, and moves
          // down as they grow or stay equal otherwise.
          const double y = f.truth.plate.y + f.truth.plate.height / 2.0;
          const double yPrev = prev.truth.plate.y + prev.truth.plate.height / 2.0;
          if (s.movingUp) {
            EXPECT_LT(y, yPrev);
            EXPECT_LE(f.truth.charHeight, prev.truth.charHeight);
          } else {
            EXPECT_GT(y, yPrev);
            EXPECT_GE(f.truth.charHeight, prev.truth.charHeight);
          }
        }
        if (!f.inView) {
          ++outOfView;
          continue;
        }
        ++inView;
        // In-view plates lie inside the lane; their ink must reach 0.8 of the box height here,
        // against 0.9 on a bare plate.
        EXPECT_TRUE(Inside(f.truth.plate, s.lane)) << f.truth.plate << " " << s.lane;
        for (const CharTruth& c : f.truth.chars) {
          EXPECT_TRUE(Inside(c.box, f.truth.plate)) << c.code;
          EXPECT_TRUE(Inside(c.ink, c.box)) << c.code;
          EXPECT_GE(c.ink.height, 0.8 * c.box.height) << c.code;
        }
      }
      EXPECT_GT(inView, 0);
    }
  EXPECT_GT(up, 0);
  EXPECT_GT(down, 0);
  EXPECT_GT(outOfView, 0);  // some plates enter or leave the frame

  // Short sequences keep their plate in view.
  SceneOptions o;
  o.frame = cv::Size(640, 480);
  // With one or two frames, seeds 1 to 8 must show the plate in view at least once.
  for (int frames : {1, 2}) {
    o.frames = frames;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
      const Sequence s = RenderSequence(seed, Layout::kOneRow8, o);
      bool seen = false;
      for (const Frame& f : s.frames) seen = seen || f.inView;
      EXPECT_TRUE(seen) << frames << " frames, seed " << seed;
    }
  }

  o.frames = 2;
  // An explicitly set movingUp is carried into the result.
  for (bool movingUp : {false, true}) {
    o.movingUp = movingUp;
    EXPECT_EQ(RenderSequence(3, Layout::kOneRow7, o).movingUp, movingUp);
  }
}

// With the effects off the truth is where the ink is in the frame; with
// rotation and shear the ink stays centred in its truth box.
TEST(PlateRenderScene, FrameTruthMatchesThePicture) {
  SceneOptions o;
  o.frame = cv::Size(640, 480);
  o.frames = 5;
  // Blur, noise, light and JPEG are off and the white scheme fixes the polarity, so the fixed grey
  // levels below apply to every frame.
  o.blur = o.noise = o.light = 0;
  o.jpegQuality = 0;
  o.maxRotateDeg = o.maxShear = 0;
  o.charHeightMin = 24;
  o.plate.colours = Colours::kWhite;
  for (Layout layout : kLayouts)
    for (bool warped : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "layout " << static_cast<int>(layout) << " warped " << warped);
      o.maxRotateDeg = warped ? 4.0 : 0.0;
      o.maxShear = warped ? 0.08 : 0.0;
      const Sequence s = RenderSequence(40 + static_cast<uint32_t>(layout), layout, o);
      for (const Frame& f : s.frames) {
        if (!f.inView) continue;
        const cv::Mat grey = Grey(f.bgr);
        for (const CharTruth& c : f.truth.chars) {
          if (!warped) {
            // With levels 240 and 22 InkBound thresholds at 168, and the bound must match the
            // truth within one pixel on every side.
            const cv::Rect drawn = InkBound(grey, c.box, 240, 22);
            EXPECT_LE(std::abs(drawn.x - c.ink.x), 1) << c.code;
            EXPECT_LE(std::abs(drawn.y - c.ink.y), 1) << c.code;
            EXPECT_LE(std::abs(drawn.br().x - c.ink.br().x), 1) << c.code;
            EXPECT_LE(std::abs(drawn.br().y - c.ink.br().y), 1) << c.code;
          } else {
            // Warped frames are only required to be centred: dark pixels must cover more than an
            // eighth of the ink box, with their centroid within 20% of its size from the box
            // centre.
            const cv::Mat dark = grey(c.ink) < 167;
            EXPECT_GT(cv::countNonZero(dark), c.ink.area() / 8) << c.code;
            const cv::Moments m = cv::moments(dark, true);
            ASSERT_GT(m.m00, 0) << c.code;
            // m10/m00 and m01/m00 are the mean x and y of the mask, measured from the ink box's
            // corner.
            EXPECT_NEAR(m.m10 / m.m00, c.ink.width / 2.0, 0.2 * c.ink.width) << c.code;
            EXPECT_NEAR(m.m01 / m.m00, c.ink.height / 2.0, 0.2 * c.ink.height) << c.code;
          }
        }
      }
    }
}

// The empty road of a seed is its vehicle's frames without the vehicle: the
// same pixels far from it, other ones on the plate, the same lane and truth.
TEST(PlateRenderScene, EmptyRoadIsTheSceneWithoutTheVehicle) {
  SceneOptions o;
  o.frame = cv::Size(640, 480);
  o.frames = 3;
  o.blur = 0;
  o.jpegQuality = 0;  // both spread changes beyond the vehicle
  const Sequence with = RenderSequence(77, Layout::kOneRow7, o);
  o.vehicle = false;
  const Sequence without = RenderSequence(77, Layout::kOneRow7, o);
  // Turning off the vehicle leaves the lane and every plate box unchanged.
  EXPECT_EQ(with.lane, without.lane);
  ASSERT_EQ(with.frames.size(), without.frames.size());
  for (size_t k = 0; k < with.frames.size(); ++k) {
    const cv::Rect plate = with.frames[k].truth.plate;
    EXPECT_EQ(plate, without.frames[k].truth.plate);
    // Columns left of the vehicle (it is at most 4 plates wide) are untouched.
    const int left = plate.x - 2 * plate.width;
    if (left > 0) {
      const cv::Rect road(0, 0, left, o.frame.height);
      // clone makes both regions continuous, as SameBytes requires.
      EXPECT_TRUE(SameBytes(with.frames[k].bgr(road).clone(), without.frames[k].bgr(road).clone())) << k;
    }
    if (!with.frames[k].inView) continue;
    cv::Mat diff;
    cv::absdiff(with.frames[k].bgr(plate), without.frames[k].bgr(plate), diff);
    // More than a quarter of the plate's pixels must differ by more than 30 grey levels between
    // the two sequences.
    EXPECT_GT(cv::countNonZero(Grey(diff) > 30), plate.area() / 4) << k;
  }
}

// ---------------------------------------------------------------------------

TEST(PlateRenderGlyph, FillsItsBoxAsOnAPlate) {
  // A digit, a letter, a two-letter code and the narrow "1" are each rendered into a 20x40 box.
  const cv::Size box(20, 40);
  struct Case {
    const char* code;
    bool narrow;
  } cases[] = {{"8", false}, {"A", false}, {"ZI", false}, {"1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The final argument 1 against 2 must change the grey levels but not the ink placement.
    const cv::Mat a = RenderGlyph(c.code, 0, box, 1), b = RenderGlyph(c.code, 0, box, 2);
    ASSERT_EQ(a.size(), box);
    ASSERT_EQ(a.type(), CV_8UC1);
    EXPECT_FALSE(SameBytes(a, b));  // other grey levels
    double lo = 0, hi = 0;
    cv::minMaxLoc(a, &lo, &hi);
    EXPECT_GT(hi - lo, 100);
    const cv::Rect inkA = InkBound(a, cv::Rect(cv::Point(0, 0), box), static_cast<int>(hi), static_cast<int>(lo));
    cv::minMaxLoc(b, &lo, &hi);
    const cv::Rect inkB = InkBound(b, cv::Rect(cv::Point(0, 0), box), static_cast<int>(hi), static_cast<int>(lo));
    EXPECT_EQ(inkA.y, inkB.y);  // same placement
    EXPECT_EQ(inkA.height, inkB.height);
    EXPECT_LE(inkA.y, 1);
    EXPECT_GE(inkA.br().y, box.height - 1);
    if (c.narrow) {
      // A narrow glyph keeps its ink within 12 of the 20 columns and centred within a pixel; the
      // others span the box width within one pixel.
      EXPECT_LE(inkA.width, 0.6 * box.width);
      EXPECT_LE(std::abs(inkA.x - (box.width - inkA.br().x)), 1);
    } else {
      EXPECT_LE(inkA.x, 1);
      EXPECT_GE(inkA.br().x, box.width - 1);
    }
  }
}

}  // namespace
