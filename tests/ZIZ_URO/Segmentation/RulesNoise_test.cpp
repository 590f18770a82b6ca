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
