// Count and size rule of a one-row plate.
#include <gtest/gtest.h>

#include <vector>

#include "RulesTestUtil.h"

using namespace rulestest;

namespace {

class OneRowNoise : public RulesTest {
 protected:
  int Clean(CCharacterObjArr& row, int maxCount = 9, float errorLimit = 6.0f, int minCount = 6) {
    return seg.RemoveObjectNoiseOneRow(row, minCount, maxCount, errorLimit);
  }
};

TEST_F(OneRowNoise, CleanPlateRowIsKept) {
  CCharacterObjArr row;
  FillRow(row, 7, 10, 10, 10, 20, 4);
  EXPECT_EQ(Clean(row), 7);
  EXPECT_EQ(Texts(row), "0 1 2 3 4 5 6");
}

TEST_F(OneRowNoise, ObjectsWiderThanOneAndThreeQuarterCharactersGo) {
  // Row of 10 x 20 characters: the limit is 1.75 x 20 = 35 pixels.
  for (int wide : {35, 36}) {
    CCharacterObjArr row;
    FillRow(row, 6, 10, 10, 10, 20, 4);
    row[5].m_nRight = static_cast<short>(row[5].m_nLeft + wide - 1);
    EXPECT_EQ(Clean(row), wide > 35 ? 5 : 6) << "width " << wide;
  }
}

TEST_F(OneRowNoise, EndsOfALongRowMustBeDigits) {
  struct Case {
    int n;
    std::string readings;
    std::string expected;
  } cases[] = {
      {5, "A1234", "1 2 3 4"},  // a letter in front goes
      {5, "!1234", "! 1 2 3 4"},  // a rejected first object stays
      {5, "0123B", "0 1 2 3"},  // a letter at the end goes
      {5, "0123!", "0 1 2 3"},  // the last object must be a digit, "!" is not
      {4, "A12B", "A 1 2 B"},   // four objects: no end test
  };
  for (const Case& c : cases) {
    CCharacterObjArr row;
    FillRow(row, c.n, 10, 10, 10, 20, 4, c.readings);
    Clean(row);
    EXPECT_EQ(Texts(row), c.expected) << c.readings;
  }
}

TEST_F(OneRowNoise, CountLimitRemovesTheWorstInnerObjectOnlyAboveTheEndsAndTwo) {
  struct Case {
    float innerError;  // error of object 5
    float lastError;   // error of object 10
    std::vector<int> removed;
  } cases[] = {
      {3.0f, 1.0f, {5, 0}},   // inner worse than the ends and above 2.0 goes first
      {1.8f, 1.0f, {0, 1}},   // inner worse than the ends but not above 2.0: the ends go (first on ties)
      {3.0f, 4.0f, {10, 5}},  // the last end is worse than the inner object, then the inner one goes
      {1.0f, 1.0f, {0, 1}},   // all equal: the first object twice
  };
  for (const Case& c : cases) {
    CCharacterObjArr row;
    FillRow(row, 11, 10, 10, 10, 20, 4);
    row[5].m_fError = c.innerError;
    row[10].m_fError = c.lastError;
    std::vector<int> expected;
    for (int i = 0; i < 11; ++i)
      if (std::find(c.removed.begin(), c.removed.end(), i) == c.removed.end()) expected.push_back(10 + i * 14);
    EXPECT_EQ(Clean(row), 9);
    EXPECT_EQ(Lefts(row), expected) << "inner " << c.innerError << " last " << c.lastError;
  }
}

TEST_F(OneRowNoise, MinimumCountTakesPartInNoRule) {
  std::vector<int> first;
  for (int minCount : {0, 6, 100}) {
    CCharacterObjArr row;
    FillRow(row, 11, 10, 10, 10, 20, 4);
    row[5].m_fError = 3.0f;
    EXPECT_EQ(Clean(row, 9, 6.0f, minCount), 9);
    if (first.empty()) first = Lefts(row);
    EXPECT_EQ(Lefts(row), first) << "minimum " << minCount;
  }
}

TEST_F(OneRowNoise, NoCountLimitEmptiesTheRowWithoutLooping) {
  for (int maxCount : {0, -1}) {
    CCharacterObjArr row;
    FillRow(row, 5, 10, 10, 10, 20, 4);
    EXPECT_EQ(Clean(row, maxCount), 0);
    EXPECT_EQ(row.GetSize(), 0);
  }
}

TEST_F(OneRowNoise, RowEmptiedBeforeTheMajorityTestsEndsTheCleanUp) {
  // A majority below zero lets the majority tests run on the emptied row;
  // they find no object to test and the row stays empty.
  seg.m_pImageUtility->NumCharMajarity = -1;
  CCharacterObjArr row;
  FillRow(row, 5, 10, 10, 10, 20, 4);
  EXPECT_EQ(Clean(row, 0), 0);
  EXPECT_EQ(row.GetSize(), 0);
}

TEST_F(OneRowNoise, OverlappingNeighboursLoseTheWorseWhenItsErrorIsHigh) {
  struct Case {
    float e0;
    float e1;
    std::vector<int> kept;
  } cases[] = {
      {6.0f, 1.0f, {15, 40}},
      {1.0f, 6.0f, {10, 40}},
      {6.0f, 6.0f, {10, 40}},      // equal errors: the right one of the pair goes
      {5.0f, 5.0f, {10, 15, 40}},  // not above 5.0: both stay
  };
  for (const Case& c : cases) {
    CCharacterObjArr row;
    Add(row, Obj(10, 10, 19, 29, "1", c.e0));
    Add(row, Obj(15, 10, 24, 29, "2", c.e1));
    Add(row, Obj(40, 10, 49, 29, "3"));
    row.m_fCharWidth = 10.0f;
    row.m_fCharHeight = 20.0f;
    Clean(row);
    EXPECT_EQ(Lefts(row), c.kept) << c.e0 << " " << c.e1;
  }
}

TEST_F(OneRowNoise, ShortObjectsGoOnlyInTheStrictHeightMode) {
  for (int strict : {0, 1}) {
    seg.m_pImageUtility->ModeRemoveNoiseOneRow = strict;
    CCharacterObjArr row;
    FillRow(row, 5, 10, 10, 10, 20, 4);
    row[2].m_nBottom = static_cast<short>(row[2].m_nTop + 12);  // 13 high, below 0.7 x 20
    EXPECT_EQ(Clean(row), strict ? 4 : 5) << "strict " << strict;
  }
}

TEST_F(OneRowNoise, EndTrimmingOfSliversAndThinStrokes) {
  // Two 20 x 10 characters and an end object of the given width, reading and
  // error; the row's size is 20 x 10.
  struct Case {
    int smallWidth;  // CharWidthSmall
    int width;
    const char* reading;
    float error;
    unsigned char type;
    bool removed;
  } cases[] = {
      {1, 1, "5", 2.0f, 0, true},    // below 0.1 W
      {1, 2, "5", 2.0f, 0, false},
      {0, 2, "5", 2.0f, 0, true},    // below 0.15 W
      {0, 5, "1", 3.5f, 0, true},    // thin "1" below 0.3 W with error above 3
      {0, 5, "1", 3.5f, 9, false},   // a multi-letter reading is exempt
      {1, 5, "1", 3.5f, 0, false},   // CharWidthSmall: only "L" and "T" below 0.2 W
      {1, 3, "T", 3.5f, 0, true},
      {1, 3, "T", 2.9f, 0, false},
      {0, 9, "~", 6.5f, 0, true},    // unread, below half a character, error above 6
      {0, 9, "~", 6.0f, 0, false},
  };
  for (const Case& c : cases) {
    seg.m_pImageUtility->CharWidthSmall = c.smallWidth;
    CCharacterObjArr row;
    Add(row, Obj(10, 10, 29, 19, "1"));
    Add(row, Obj(34, 10, 53, 19, "2"));
    CCharacterObj end = Obj(58, 10, 58 + c.width - 1, 19, c.reading, c.error);
    end.m_nType = c.type;
    Add(row, end);
    row.m_fCharWidth = 20.0f;
    row.m_fCharHeight = 10.0f;
    Clean(row);
    EXPECT_EQ(row.GetSize(), c.removed ? 2 : 3)
        << "small " << c.smallWidth << " width " << c.width << " '" << c.reading << "' error " << c.error;
  }
}

TEST_F(OneRowNoise, TwoObjectRowPassesEndTrimmingUntouched) {
  CCharacterObjArr row;
  Add(row, Obj(10, 10, 29, 19, "1"));
  Add(row, Obj(34, 10, 34, 19, "~", 7.0f));
  row.m_fCharWidth = 20.0f;
  row.m_fCharHeight = 10.0f;
  EXPECT_EQ(Clean(row), 2);
}

TEST_F(OneRowNoise, LongRowLosesANonDigitFirstObject) {
  // "!" survives the end test of the first object; a row still longer than
  // NumCharMajarity then drops it.
  for (int majority : {6, 8}) {
    seg.m_pImageUtility->NumCharMajarity = majority;
    CCharacterObjArr row;
    FillRow(row, 8, 10, 10, 10, 20, 4, "!1234567");
    Clean(row);
    EXPECT_EQ(Texts(row), majority == 6 ? "1 2 3 4 5 6 7" : "! 1 2 3 4 5 6 7") << "majority " << majority;
  }
}

TEST_F(OneRowNoise, ErrorOutliersAtTheEnds) {
  // Four objects with error 1.0 except the tested end.
  struct Case {
    bool last;
    const char* reading;
    float error;
    bool removed;
  } cases[] = {
      {false, "A", 6.0f, true},
      {false, "A", 6.5f, true},
      {false, "A", 4.0f, false},   // not above 4.0
      {false, "AB", 6.0f, false},  // a two-character text is exempt
      {false, "~", 6.0f, true},
      {false, "5", 6.0f, false},
      {true, "4", 6.0f, true},
      {true, "~", 6.0f, false},    // "~" counts only at the front
  };
  for (const Case& c : cases) {
    CCharacterObjArr row;
    FillRow(row, 4, 10, 10, 10, 20, 4);
    CCharacterObj& o = row[c.last ? 3 : 0];
    o.m_nCandidate = 0;
    o.AddOCRCandidate(c.reading, 10);
    o.m_fError = c.error;
    Clean(row);
    EXPECT_EQ(row.GetSize(), c.removed ? 3 : 4)
        << (c.last ? "last '" : "first '") << c.reading << "' error " << c.error;
  }
}

TEST_F(OneRowNoise, FinalStickTests) {
  {
    // Tall strokes above and below a narrow first object.
    for (int stick : {20, 21}) {
      CCharacterObjArr row;
      FillRow(row, 4, 10, 10, 10, 20, 4);
      row[0].m_nRight = static_cast<short>(row[0].m_nLeft + 5);
      row[0].m_nStickTop = row[0].m_nStickBottom = stick;
      Clean(row);
      EXPECT_EQ(row.GetSize(), stick > 20 ? 3 : 4) << "stick " << stick;
    }
  }
  {
    // Thin "1" readings at the end: at most two go.
    CCharacterObjArr row;
    FillRow(row, 6, 10, 10, 10, 20, 4, "123111");
    for (int i = 3; i < 6; ++i) {
      row[i].m_nRight = static_cast<short>(row[i].m_nLeft + 5);
      row[i].m_nStickTop = row[i].m_nStickBottom = 6;
    }
    Clean(row);
    EXPECT_EQ(Texts(row), "1 2 3 1");
  }
}

}  // namespace

namespace {

// One object of a noise-removal case: reading, box size, row error and the
// measures the passes read. Objects stand 16 pixels apart from column 10,
// tops on row 10.
struct NoiseObj {
  const char* reading = "5";
  int w = 10;
  int h = 20;
  float error = 1.0f;
  int stickTop = 0;
  int stickBottom = 0;
  float fill = 1.0f;   // ink share of the box
  float align = 0.0f;  // alignment error (feature 9)
  int left = -1;       // box placed here when given
  int top = 10;
};

NoiseObj D(const char* r, float e = 1.0f) {
  NoiseObj o;
  o.reading = r;
  o.error = e;
  return o;
}
NoiseObj Sized(const char* r, int w, int h, float e) {
  NoiseObj o = D(r, e);
  o.w = w;
  o.h = h;
  return o;
}
NoiseObj At(NoiseObj o, int left, int top) {
  o.left = left;
  o.top = top;
  return o;
}
NoiseObj Aligned(const char* r, float e, float align) {
  NoiseObj o = D(r, e);
  o.align = align;
  return o;
}
NoiseObj Stuck(const char* r, int top, int bottom, float fill, float e = 1.0f, int w = 10, int h = 20) {
  NoiseObj o = Sized(r, w, h, e);
  o.stickTop = top;
  o.stickBottom = bottom;
  o.fill = fill;
  return o;
}

// n digits "1".."9" cycled, all with the given error.
std::vector<NoiseObj> Digits(int n, float e = 1.0f) {
  std::vector<NoiseObj> v;
  static const char* const kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  for (int i = 0; i < n; ++i) v.push_back(D(kDigits[(i + 1) % 9], e));
  return v;
}
std::vector<NoiseObj> Join(std::vector<NoiseObj> a, const std::vector<NoiseObj>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct NoiseCase {
  const char* what;
  std::vector<NoiseObj> objs;
  std::vector<int> kept;  // indices of the objects that stay
  int maxCount = 9;
  float W = 10.0f;
  float H = 20.0f;
};

}  // namespace

TEST_F(OneRowNoise, PassesThatDecideTheObjectsOfAOneRowPlate) {
  // NumCharMajarity 6 and CharWidthSmall 1 (the defaults); error limit 6.0.
  const NoiseCase cases[] = {
      // 3: rejected or unread objects above error 5.0 go, all of them, while
      // the row is longer than the maximum count.
      {"3: two rejected objects", Join(Join(Digits(3), {D("!", 5.5f), D("~", 5.5f)}), Digits(5)),
       {0, 1, 2, 5, 6, 7, 8, 9}},
      {"3: error 5.0 is not above", Join(Join(Digits(3), {D("!", 5.5f), D("~", 5.0f)}), Digits(5)),
       {0, 1, 2, 4, 5, 6, 7, 8, 9}},
      {"3: not longer than the maximum", Join(Join(Digits(3), {D("!", 5.5f), D("~", 5.5f)}), Digits(4)),
       {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      // 4: an overlap is judged against max(w x h / 6, h + 1) of either object.
      // (overlaps measured with exclusive extents: (r - l) x (b - t))
      {"4: 17 x 13 boxes overlapping by 3 x 12 = 36 = 221 / 6",
       {Sized("1", 17, 13, 1.0f), At(Sized("2", 17, 13, 6.0f), 23, 10), At(D("3"), 50, 10), At(D("4"), 66, 10)},
       {0, 1, 2, 3}},
      {"4: 3 x 21 object overlapping by 2 x 11 = 22 is within its floor h + 1",
       {D("1"), At(Sized("2", 3, 21, 6.0f), 17, 18), D("3"), D("4")}, {0, 1, 2, 3}},
      // 8: a "1" wider than a character at either end of a row longer than 6.
      {"8: wide 1 at both ends", Join(Join({Sized("1", 11, 20, 1.0f)}, Digits(5)), {Sized("1", 11, 20, 1.0f)}),
       {1, 2, 3, 4, 5}},
      {"8: a 1 as wide as a character stays", Join({Sized("1", 10, 20, 1.0f)}, Digits(6)), {0, 1, 2, 3, 4, 5, 6}},
      {"8: six objects are not too many", Join({Sized("1", 11, 20, 1.0f)}, Digits(5)), {0, 1, 2, 3, 4, 5}},
      // 9.2: the worse end goes by its error with an unread reading, the
      // alignment error or a narrow box (other errors 3.0 keep pass 10 away).
      {"9.2: unread first end above the error limit",
       Join({D("~", 7.0f), D("~", 7.0f), D("~", 7.0f)}, Digits(6, 3.0f)), {3, 4, 5, 6, 7, 8}},
      {"9.2: unread first end at the error limit", Join({D("~", 6.0f), D("~", 6.0f), D("~", 6.0f)}, Digits(6, 3.0f)),
       {2, 3, 4, 5, 6, 7, 8}},
      {"9.2: error above 6.5 and alignment above 2", Join(Digits(6, 3.0f), {Aligned("5", 7.0f, 2.5f)}),
       {0, 1, 2, 3, 4, 5}},
      {"9.2: error 6.5 is not above", Join(Digits(6, 3.0f), {Aligned("5", 6.5f, 2.5f)}), {0, 1, 2, 3, 4, 5, 6}},
      {"9.2: alignment 2.0 is not above", Join(Digits(6, 3.0f), {Aligned("5", 6.8f, 2.0f)}), {0, 1, 2, 3, 4, 5, 6}},
      {"9.2: error above 5 and alignment above 3", Join(Digits(6, 3.0f), {Aligned("5", 5.5f, 3.5f)}),
       {0, 1, 2, 3, 4, 5}},
      {"9.2: error 5.0 is not above", Join(Digits(6, 3.0f), {Aligned("5", 5.0f, 3.5f)}), {0, 1, 2, 3, 4, 5, 6}},
      {"9.2: alignment 3.0 is not above", Join(Digits(6, 3.0f), {Aligned("5", 5.5f, 3.0f)}), {0, 1, 2, 3, 4, 5, 6}},
      {"9.2: error above 4 and narrower than 0.3 W", Join(Digits(6, 3.0f), {Sized("5", 2, 20, 4.5f)}),
       {0, 1, 2, 3, 4, 5}},
      {"9.2: error 4.0 is not above", Join(Digits(6, 3.0f), {Sized("5", 2, 20, 4.0f)}), {0, 1, 2, 3, 4, 5, 6}},
      {"9.2: width 0.3 W is not below", Join(Digits(6, 3.0f), {Sized("5", 3, 20, 4.5f)}), {0, 1, 2, 3, 4, 5, 6}},
      {"9.2: error above 3.5, taller than 1.1 H and narrow", Join(Digits(6, 3.0f), {Sized("5", 2, 23, 3.8f)}),
       {0, 1, 2, 3, 4, 5}},
      {"9.2: 1.1 H is not taller", Join(Digits(6, 3.0f), {Sized("5", 2, 22, 3.8f)}), {0, 1, 2, 3, 4, 5, 6}},
      // 9.3: a second wide "1" in front, after pass 8 took the first.
      {"9.3: a 1 wider than 1.1 W", Join({Sized("1", 12, 20, 1.0f), Sized("1", 12, 20, 1.0f)}, Digits(7)),
       {2, 3, 4, 5, 6, 7, 8}},
      {"9.3: 1.1 W is not wider", Join({Sized("1", 11, 20, 1.0f), Sized("1", 11, 20, 1.0f)}, Digits(7)),
       {1, 2, 3, 4, 5, 6, 7, 8}},
      // 9.4: a rejected solid end with a stick, once 9.1 took the first "!".
      {"9.4: stick above 15 and fill above 0.85",
       Join({D("!"), Stuck("!", 16, 0, 0.9f)}, Join(Digits(6), {Stuck("!", 0, 16, 0.9f), D("!")})),
       {2, 3, 4, 5, 6, 7}},
      {"9.4: stick 15 and fill 0.85 are not above",
       Join({D("!"), Stuck("!", 15, 0, 0.9f)}, Join(Digits(6), {Stuck("!", 0, 16, 0.85f), D("!")})),
       {1, 2, 3, 4, 5, 6, 7, 8}},
      // 10: an outlier error above 6.0 needs only 2.5 x the robust mean (2.0 here).
      {"10: error 6.5 is above 2.5 x 2", Join({D("4", 6.5f)}, Digits(5, 2.0f)), {1, 2, 3, 4, 5}},
      {"10: error 6.0 needs 3.5 x 2", Join({D("4", 6.0f)}, Digits(5, 2.0f)), {0, 1, 2, 3, 4, 5}},
      {"10: at the end", Join(Digits(5, 2.0f), {D("4", 6.5f)}), {0, 1, 2, 3, 4}},
      // 11.3: narrow and bad: below 0.3 x min(W, H) = 3 with an error above 5.
      {"11.3: first and last", Join(Join({Sized("5", 2, 20, 5.5f)}, Digits(4)), {Sized("5", 2, 20, 5.5f)}),
       {1, 2, 3, 4}},
      {"11.3: width 3 is not below", Join({Sized("5", 3, 20, 5.5f)}, Digits(4)), {0, 1, 2, 3, 4}},
      {"11.3: 0.3 x min(20, 20) = 6", Join({Sized("5", 5, 20, 5.5f)}, Digits(4)), {1, 2, 3, 4}, 9, 20.0f, 20.0f},
      {"11.3: error 5.0 is not above", Join({Sized("5", 2, 20, 5.0f)}, Digits(4)), {0, 1, 2, 3, 4}},
      // 11.4: slivers below 0.12 x min(W, H).
      {"11.4: below 1.2", Join(Join({Sized("5", 1, 20, 1.0f)}, Digits(4)), {Sized("5", 1, 20, 1.0f)}), {1, 2, 3, 4}},
      {"11.4: 0.12 x 25 = 3 is not below", Join({Sized("5", 3, 40, 1.0f)}, Digits(4)), {0, 1, 2, 3, 4}, 9, 25.0f,
       40.0f},
      // 11.5: off-height, bad, narrow and with a stick.
      {"11.5: first and last", Join(Join({Stuck("5", 16, 0, 1.0f, 4.5f, 3, 25)}, Digits(4)),
                                    {Stuck("5", 0, 16, 1.0f, 4.5f, 3, 15)}),
       {1, 2, 3, 4}},
      {"11.5: height off by 0.2 H only", Join({Stuck("5", 16, 0, 1.0f, 4.5f, 3, 24)}, Digits(4)), {0, 1, 2, 3, 4}},
      {"11.5: error 4.0", Join({Stuck("5", 16, 0, 1.0f, 4.0f, 3, 25)}, Digits(4)), {0, 1, 2, 3, 4}},
      {"11.5: width 0.4 x min(W, H)", Join({Stuck("5", 16, 0, 1.0f, 4.5f, 4, 25)}, Digits(4)), {0, 1, 2, 3, 4}},
      {"11.5: stick 15", Join({Stuck("5", 15, 15, 1.0f, 4.5f, 3, 25)}, Digits(4)), {0, 1, 2, 3, 4}},
  };
  for (const NoiseCase& c : cases) {
    CCharacterObjArr row;
    std::vector<int> lefts;
    for (size_t i = 0; i < c.objs.size(); ++i) {
      const NoiseObj& d = c.objs[i];
      const int l = d.left >= 0 ? d.left : 10 + 16 * static_cast<int>(i);
      CCharacterObj o = Obj(l, d.top, l + d.w - 1, d.top + d.h - 1, d.reading, d.error,
                            static_cast<int>(d.fill * static_cast<float>(d.w * d.h)));
      o.m_nStickTop = d.stickTop;
      o.m_nStickBottom = d.stickBottom;
      o.m_fFeature[9] = d.align;
      Add(row, o);
      lefts.push_back(l);
    }
    row.m_fCharWidth = c.W;
    row.m_fCharHeight = c.H;
    std::vector<int> expected;
    for (int k : c.kept) expected.push_back(lefts[static_cast<size_t>(k)]);
    EXPECT_EQ(Clean(row, c.maxCount), static_cast<int>(expected.size())) << c.what;
    EXPECT_EQ(Lefts(row), expected) << c.what;
  }
}
