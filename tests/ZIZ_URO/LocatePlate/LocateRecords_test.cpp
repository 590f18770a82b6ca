// Locator records, configuration and the rectangle overlap test.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ostream>
#include <string>

#include "qeLPRLocatePlate.h"

namespace {

// A `GroupCharacter` made by an array starts with an all-zero box. `GetRect` turns a box whose
// left exceeds its right (`INT_MAX` over `INT_MIN`) into a zero rectangle. A one-pixel box keeps
// equal left and right. The returned reference is the record's own `m_rcScratch`, so a later
// `GetRect` call overwrites what an earlier caller holds.
TEST(GroupCharacter, GetRectRefreshesTheScratchRectangleOnly) {
  ArrayGroupCharacter groups;
  groups.SetSize(1);
  GroupCharacter& g = groups[0];
  // An array-made group reads as all zero, box included.
  EXPECT_EQ(g.m_nLeft, 0);
  EXPECT_EQ(g.m_nBottom, 0);
  EXPECT_EQ(g.m_fScore, 0.0f);

  g.m_nLeft = INT_MAX;
  g.m_nRight = INT_MIN;
  g.m_nTop = INT_MAX;
  g.m_nBottom = INT_MIN;
  CRect empty = g.GetRect();
  EXPECT_EQ(empty.left, 0);
  EXPECT_EQ(empty.right, 0);

  g.m_nLeft = g.m_nRight = 5;
  g.m_nTop = g.m_nBottom = 7;
  // Bound as a reference so the next check can compare addresses with `m_rcScratch`.
  CRect& one = g.GetRect();
  EXPECT_EQ(&one, &g.m_rcScratch);
  EXPECT_EQ(one.left, 5);
  EXPECT_EQ(one.top, 7);
  EXPECT_EQ(one.right, 5);
  EXPECT_EQ(one.bottom, 7);
}

// Assigning a `GroupCharacter` into a `TextRawRegion` copies counts, sizes, measures, box, plate
// and both lists, but leaves the destination's scratch rectangle as it was.
TEST(GroupCharacter, CopyTakesEverythingButTheScratchRectangle) {
  GroupCharacter src;
  src.m_nLineCount = 2;
  src.m_fCharHeight = 20.5f;
  src.m_fCharWidth = 9.0f;
  for (int i = 0; i < 15; i++) src.m_measure[i] = static_cast<float>(i);
  src.m_nLeft = 1;
  src.m_nRight = 2;
  src.m_nTop = 3;
  src.m_nBottom = 4;
  src.m_nTopOffset = 6;
  src.m_rcPlate = CRect(1, 1, 9, 9);
  src.m_nRegionCount = 3;
  src.m_arrRegionID.Add(4);
  src.m_arrRegionID.Add(8);
  CRect r(10, 11, 12, 13);
  src.m_arrRect.Add(r);
  src.m_rcScratch = CRect(7, 7, 7, 7);

  // Pre-set so the check on `m_rcScratch.left` can tell a kept value from a copied one.
  TextRawRegion dst;
  dst.m_rcScratch = CRect(1, 2, 3, 4);
  dst = src;
  EXPECT_EQ(dst.m_nLineCount, 2);
  EXPECT_EQ(dst.m_fCharHeight, 20.5f);
  // The loop filled `m_measure` with its own indices, so these three checks expect the named
  // fields to read back slots 8, 9 and 12 of `m_measure`.
  EXPECT_EQ(dst.m_fMeanError, 8.0f);
  EXPECT_EQ(dst.m_fScore, 9.0f);
  EXPECT_EQ(dst.m_fMaxLineHeight, 12.0f);
  EXPECT_EQ(dst.m_measure[14], 14.0f);
  EXPECT_EQ(dst.m_nBottom, 4);
  EXPECT_EQ(dst.m_nTopOffset, 6);
  EXPECT_EQ(dst.m_rcPlate.right, 9);
  EXPECT_EQ(dst.m_nRegionCount, 3);
  ASSERT_EQ(dst.m_arrRegionID.GetSize(), 2);
  EXPECT_EQ(dst.m_arrRegionID[1], 8u);
  ASSERT_EQ(dst.m_arrRect.GetSize(), 1);
  EXPECT_EQ(dst.m_arrRect[0].bottom, 13);
  EXPECT_EQ(dst.m_rcScratch.left, 1);

  // An empty rectangle list in the source frees the destination's.
  GroupCharacter none;
  dst = none;
  EXPECT_EQ(dst.m_arrRect.GetSize(), 0);
  EXPECT_EQ(dst.m_arrRect.m_pData, nullptr);
}

// Self-assignment trips an assertion whose message contains "this != &src", so the process dies
// instead of copying a record onto itself.
TEST(GroupCharacterDeathTest, SelfAssignmentIsRefused) {
  GroupCharacter g;
  GroupCharacter& alias = g;
  EXPECT_DEATH(g = alias, "this != &src");
}

// Unlike `GroupCharacter`, a `TextRawRegion` made by an array starts with an inverted box, so any
// real point widens it. `Append` returns the index where the appended items begin: 2 after adding
// nothing to two records, 0 when the target was empty.
TEST(TextRawRegion, ArraysMakeEmptyRecordsAndAppendCopies) {
  CArray<TextRawRegion, TextRawRegion&> arr;
  arr.SetSize(2);
  EXPECT_EQ(arr[1].m_nLeft, INT_MAX);
  EXPECT_EQ(arr[1].m_nRight, INT_MIN);
  EXPECT_EQ(arr[1].m_nTop, INT_MAX);
  EXPECT_EQ(arr[1].m_nBottom, INT_MIN);
  EXPECT_EQ(arr[1].m_arrRegionID.GetSize(), 0);
  arr[0].m_arrRegionID.Add(3);
  arr[0].m_fScore = 12.0f;

  CArray<TextRawRegion, TextRawRegion&> empty;
  EXPECT_EQ(arr.Append(empty), 2);
  EXPECT_EQ(arr.GetSize(), 2);

  CArray<TextRawRegion, TextRawRegion&> more;
  EXPECT_EQ(more.Append(arr), 0);
  ASSERT_EQ(more.GetSize(), 2);
  EXPECT_EQ(more[0].m_fScore, 12.0f);
  ASSERT_EQ(more[0].m_arrRegionID.GetSize(), 1);
  // Distinct buffers show the appended records got their own region-ID list rather than sharing
  // the source's.
  EXPECT_NE(more[0].m_arrRegionID.m_pData, arr[0].m_arrRegionID.m_pData);
}

// One overlap check: two boxes, the ratio passed to `IsSubRect`, and whether the call should
// report overlap.
struct OverlapCase {
  const char* name;
  CRect a, b;
  float ratio;
  bool expected;
};
// Failures name the case, not its bytes.
void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

// Parameterised fixture, so each case runs and reports under its own name.
class SubRect : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(SubRect, OverlapAgainstTheSmallerBox) {
  OverlapCase c = GetParam();
  EXPECT_EQ(IsSubRect(c.a, c.b, c.ratio), c.expected);
}

// Boxes count their right and bottom edges, so `CRect(0, 0, 9, 9)` covers 10 by 10 pixels. In
// "MoreThanHalf", columns 4 to 9 overlap, giving 6 by 10 = 60 of 100 pixels of the smaller box.
// That is above 0.5, while 50 of 100 in "ExactlyHalf" is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubRect,
    ::testing::Values(
        // A shared border column or row is no overlap.
        OverlapCase{"SharedColumn", CRect(0, 0, 10, 10), CRect(10, 0, 20, 10), 0.0f, false},
        OverlapCase{"SharedRow", CRect(0, 0, 10, 10), CRect(0, 10, 10, 20), 0.0f, false},
        // Small box inside a big one: 11 x 11 overlap of an 11 x 11 box.
        OverlapCase{"SmallInsideBig", CRect(0, 0, 100, 100), CRect(10, 10, 20, 20), 0.99f, true},
        // Half of the smaller box exactly is not more than half.
        OverlapCase{"ExactlyHalf", CRect(0, 0, 9, 9), CRect(5, 0, 14, 9), 0.5f, false},
        OverlapCase{"MoreThanHalf", CRect(0, 0, 9, 9), CRect(4, 0, 13, 9), 0.5f, true},
        OverlapCase{"Apart", CRect(0, 0, 10, 10), CRect(20, 20, 30, 30), 0.0f, false}),
    [](const ::testing::TestParamInfo<OverlapCase>& info) { return std::string(info.param.name); });

// Constructor values differ from the reader's defaults in the next test (e.g. `vyso_tot` 15
// against 5). This shows they are set before any file is read and are replaced by a read.
// `m_bIniNotRead` starts at 1 until a read succeeds.
TEST(LocatePlateConfig, ConstructorValuesAreUsable) {
  CLocatePlate lp;
  EXPECT_EQ(lp.m_sootn_ngca_max, 3.0f);
  EXPECT_EQ(lp.m_vyso_tot, 15);
  EXPECT_EQ(lp.m_vyso_tod, 35);
  EXPECT_EQ(lp.m_ngag_tod, 18);
  EXPECT_EQ(lp.m_skipMonox, 2);
  EXPECT_EQ(lp.m_skipMonoy, 2);
  EXPECT_EQ(lp.m_RatioExpandPlate, 3.0f);
  EXPECT_EQ(lp.m_min_num_chars_RAW, 6);
  EXPECT_EQ(lp.m_MatrixMonoRaw, 32);
  EXPECT_EQ(lp.m_bIniNotRead, 1);
  EXPECT_NE(lp.m_pFinder, nullptr);
}

// Text without a "[RawDetect]" section still counts as read: the call returns 1 and clears
// `m_bIniNotRead`. Each key takes the reader default, so the stray `vyso_tot` of 99 under another
// section is ignored and 5 wins.
TEST(LocatePlateConfig, MissingSectionGivesTheReaderDefaults) {
  CLocatePlate lp;
  char text[] = "[Other]\nvyso_tot = 99\n";
  EXPECT_EQ(lp.ReadIniFile(text, 0), 1);
  EXPECT_EQ(lp.m_bIniNotRead, 0);
  EXPECT_EQ(lp.m_max_num_chars_RAW, 9);
  EXPECT_EQ(lp.m_min_num_chars_RAW, 3);
  EXPECT_FLOAT_EQ(lp.m_sootn_ngca_min, 0.1f);
  EXPECT_FLOAT_EQ(lp.m_sootn_ngca_max, 3.0f);
  EXPECT_EQ(lp.m_vyso_tot, 5);
  EXPECT_EQ(lp.m_vyso_tod, 40);
  EXPECT_EQ(lp.m_ngag_tod, 40);
  EXPECT_FLOAT_EQ(lp.m_plotn_tod, 0.9f);
  EXPECT_FLOAT_EQ(lp.m_plotn_tot, 0.1f);
  EXPECT_FLOAT_EQ(lp.m_zazo_nhos, 1.5f);
  EXPECT_FLOAT_EQ(lp.m_razn_ca, 0.2f);
  EXPECT_EQ(lp.m_NumRemove, 4);
  EXPECT_EQ(lp.m_NumCharMajarity, 6);
  EXPECT_EQ(lp.m_MonoCutTopBottom, 1);
  EXPECT_EQ(lp.m_UseOneRaw, 1);
  EXPECT_EQ(lp.m_ThreshMonoRaw, 10);
  EXPECT_EQ(lp.m_MatrixMonoRaw, 24);
  EXPECT_EQ(lp.m_ExDetechGreen, 0);
  EXPECT_FLOAT_EQ(lp.m_RatioExpandPlate, 3.0f);
}

// Percent keys are stored divided by 100 (250 gives 2.5). Negative values behave differently per
// key, as the checks below show.
TEST(LocatePlateConfig, KeysAreReadWithTheirConversions) {
  CLocatePlate lp;
  char text[] =
      "[RawDetect]\n"
      "max_num_chars_RAW = 12\nsootn_ngca_min = -100\nsootn_ngca_max = 250\nvyso_tot = 7\n"
      "LimitAboveForDetection = 10\nLimitUnderForDetection = 20\nRatioExpandPlate = -150\n"
      "skipMonox = 0\nskipMonoy = -2\nMatrixMonoRaw = 1\nExDetechGreen = 1\nUseOneRaw = 0\n";
  lp.ReadIniFile(text, 0);
  EXPECT_EQ(lp.m_max_num_chars_RAW, 12);
  // Percent keys wrap as unsigned numbers; RatioExpandPlate keeps its sign.
  EXPECT_FLOAT_EQ(lp.m_sootn_ngca_min, static_cast<float>(4294967196u) / 100.0f);
  EXPECT_FLOAT_EQ(lp.m_sootn_ngca_max, 2.5f);
  EXPECT_FLOAT_EQ(lp.m_RatioExpandPlate, -1.5f);
  EXPECT_EQ(lp.m_vyso_tot, 7);
  EXPECT_EQ(lp.m_LimitAboveForDetection, 10);
  EXPECT_EQ(lp.m_LimitUnderForDetection, 20);
  EXPECT_EQ(lp.m_ExDetechGreen, 1);
  EXPECT_EQ(lp.m_UseOneRaw, 0);
  // Steps below 1 are raised when read; a window of 1 is used as given.
  EXPECT_EQ(lp.m_skipMonox, 1);
  EXPECT_EQ(lp.m_skipMonoy, 1);
  EXPECT_EQ(lp.m_MatrixMonoRaw, 1);
}

// Member pointers let one table drive both writing the text and checking the result. A key stored
// into the wrong member then fails on that key's name.
TEST(LocatePlateConfig, EveryKeyIsReadIntoItsOwnMember) {
  // Every key of the section at a value unlike its reader default, its
  // constructor value and the other keys' values.
  struct IntKey {
    const char* key;
    int value;
    int CLocatePlate::*member;
  };
  struct PercentKey {
    const char* key;
    int value;
    float CLocatePlate::*member;
  };
  const IntKey ints[] = {
      {"max_num_chars_RAW", 11, &CLocatePlate::m_max_num_chars_RAW},
      {"min_num_chars_RAW", 4, &CLocatePlate::m_min_num_chars_RAW},
      {"vyso_tot", 8, &CLocatePlate::m_vyso_tot},
      {"vyso_tod", 41, &CLocatePlate::m_vyso_tod},
      {"ngag_tod", 39, &CLocatePlate::m_ngag_tod},
      {"LimitAboveForDetection", 12, &CLocatePlate::m_LimitAboveForDetection},
      {"LimitUnderForDetection", 13, &CLocatePlate::m_LimitUnderForDetection},
      {"NumRemove", 5, &CLocatePlate::m_NumRemove},
      {"skipMonoy", 3, &CLocatePlate::m_skipMonoy},
      {"skipMonox", 6, &CLocatePlate::m_skipMonox},
      {"NumCharMajarity", 14, &CLocatePlate::m_NumCharMajarity},
      {"sl_poter_cha", 2, &CLocatePlate::m_sl_poter_cha},
      {"MonoCutTopBottom", 16, &CLocatePlate::m_MonoCutTopBottom},
      {"UseOneRaw", 0, &CLocatePlate::m_UseOneRaw},
      {"ThreshMonoRaw", 17, &CLocatePlate::m_ThreshMonoRaw},
      {"MatrixMonoRaw", 25, &CLocatePlate::m_MatrixMonoRaw},
      {"ExDetechGreen", 1, &CLocatePlate::m_ExDetechGreen},
  };
  const PercentKey percents[] = {
      {"sootn_ngca_min", 11, &CLocatePlate::m_sootn_ngca_min},
      {"sootn_ngca_max", 301, &CLocatePlate::m_sootn_ngca_max},
      {"plotn_tod", 91, &CLocatePlate::m_plotn_tod},
      {"plotn_tot", 12, &CLocatePlate::m_plotn_tot},
      {"zazo_nhos", 151, &CLocatePlate::m_zazo_nhos},
      {"razn_ca", 21, &CLocatePlate::m_razn_ca},
      {"RatioExpandPlate", 302, &CLocatePlate::m_RatioExpandPlate},
  };
  // Integer keys first, then percent keys, all in one "[RawDetect]" section.
  std::string text = "[RawDetect]\n";
  for (const IntKey& k : ints) text += std::string(k.key) + " = " + std::to_string(k.value) + "\n";
  for (const PercentKey& k : percents) text += std::string(k.key) + " = " + std::to_string(k.value) + "\n";
  CLocatePlate lp;
  // `&text[0]` passes the string's buffer as a writable char pointer, as the char arrays do in the
  // other tests.
  lp.ReadIniFile(&text[0], 0);
  for (const IntKey& k : ints) EXPECT_EQ(lp.*k.member, k.value) << k.key;
  // Each percent value comes back divided by 100, e.g. 301 as 3.01.
  for (const PercentKey& k : percents) EXPECT_EQ(lp.*k.member, static_cast<float>(k.value) / 100.0f) << k.key;
}

// `MatrixMonoRaw` falls back to 2 only for values below 1. That is neither the reader default of
// 24 nor the raise-to-1 used for the skip steps; 1 itself is kept.
TEST(LocatePlateConfig, OnlyWindowsBelowOneFallBack) {
  struct Case {
    const char* value;
    int window;
  };
  const Case cases[] = {{"2", 2}, {"1", 1}, {"0", 2}, {"-5", 2}};
  for (const Case& c : cases) {
    CLocatePlate lp;
    std::string text = std::string("[RawDetect]\nMatrixMonoRaw = ") + c.value + "\n";
    lp.ReadIniFile(&text[0], 0);
    EXPECT_EQ(lp.m_MatrixMonoRaw, c.window) << c.value;
  }
}

// Reading even empty text fills the 256-entry weight table. It starts at exactly 1 and falls
// strictly from each entry to the next.
TEST(LocatePlateConfig, ExponentialWeightTable) {
  CLocatePlate lp;
  char text[] = "";
  lp.ReadIniFile(text, 0);
  EXPECT_EQ(lp.m_fExpTable[0], 1.0f);
  // Tolerances are tight enough to catch a table built with a different scale.
  EXPECT_NEAR(lp.m_fExpTable[34], 0.3679f, 1e-4f);
  EXPECT_NEAR(lp.m_fExpTable[255], 0.000553f, 1e-6f);
  for (int i = 1; i < 256; i++) EXPECT_LT(lp.m_fExpTable[i], lp.m_fExpTable[i - 1]);
}

}  // namespace
