/*
 * Checks SetParamAlgorithm, which writes eight integers in array order into the locator and into
 * the segmentation's image utility record. Entry 0 is a ratio in hundredths, and the other seven
 * are copied unchanged. The fixture reaches both objects through pointers held in the stagescript
 * state and reads the eight fields back as one Values for comparison.
 */
#include <climits>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "ImageUtilities.h"
#include "Segmentation.h"
#include "qeLPRLocatePlate.h"

namespace {

using stagescript::Get;

class ParamOverrideTest : public EngineStepTest {
 protected:
  // Casts the stored pointers back to the engine's own locator and segmentation objects.
  CLocatePlate& Locator() { return *static_cast<CLocatePlate*>(Get().locator); }
  CSegmentation& Segmentation() { return *static_cast<CSegmentation*>(Get().segmentation); }
  CImageUtility& Record() { return *Segmentation().m_pImageUtility; }

  // The eight targets in the order of the input array; operator== compares all of them, the ratio
  // as a float.
  struct Values {
    float ratio;
    int vysoTot, vysoTod, ngagTod, maxWidth, majority, maxGray, maxLength;
    bool operator==(const Values& o) const {
      return ratio == o.ratio && vysoTot == o.vysoTot && vysoTod == o.vysoTod && ngagTod == o.ngagTod &&
             maxWidth == o.maxWidth && majority == o.majority && maxGray == o.maxGray &&
             maxLength == o.maxLength;
    }
  };
  Values Current() {
    return {Locator().m_sootn_ngca_max, Locator().m_vyso_tot, Locator().m_vyso_tod,
            Locator().m_ngag_tod,       Record().MaxWidthForGetChar, Record().NumCharMajarity,
            Record().MaxGrayforMono,    Record().MaxLenghtForCut};
  }
};

TEST_F(ParamOverrideTest, WritesEightValuesInIndexOrder) {
  CEngineProcess engine;  // no configuration needed
  // The same keys of the other stage keep their own copies.
  Locator().m_NumCharMajarity = 11;
  Segmentation().m_nvyso_tot = 13;

  int values[8] = {250, 21, 42, 99, 170, 8, 200, 70};
  EXPECT_EQ(engine.SetParamAlgorithm(values), 1);
  EXPECT_EQ(Current(), (Values{2.5f, 21, 42, 99, 170, 8, 200, 70}));
  EXPECT_EQ(Locator().m_NumCharMajarity, 11);
  EXPECT_EQ(Segmentation().m_nvyso_tot, 13);

  // The built-in locator values and the record's defaults.
  const CImageUtility fresh;
  // 300 hundredths is 3.0, and the last four equal a default-built CImageUtility, as the checks
  // below confirm.
  int defaults[8] = {300, 15, 35, 18, 150, 6, 255, 65};
  EXPECT_EQ(engine.SetParamAlgorithm(defaults), 1);
  EXPECT_EQ(Current(), (Values{3.0f, 15, 35, 18, fresh.MaxWidthForGetChar, fresh.NumCharMajarity,
                               fresh.MaxGrayforMono, fresh.MaxLenghtForCut}));
  EXPECT_EQ(fresh.MaxWidthForGetChar, 150);
  EXPECT_EQ(fresh.NumCharMajarity, 6);
  EXPECT_EQ(fresh.MaxGrayforMono, 255);
  EXPECT_EQ(fresh.MaxLenghtForCut, 65);
}

TEST_F(ParamOverrideTest, RatioIsSignedHundredthsAndNothingIsRangeChecked) {
  struct Case {
    int entry;
    float ratio;
  };
  const Case cases[] = {{5, 0.05f}, {-100, -1.0f}, {250, 2.5f}, {0, 0.0f}, {1, 0.01f}};
  CEngineProcess engine;
  for (const Case& c : cases) {
    // Negative and extreme entries are stored as given, so no value is clamped.
    int values[8] = {c.entry, -1, INT_MIN, INT_MAX, -5, 0, 1000, -65};
    EXPECT_EQ(engine.SetParamAlgorithm(values), 1);
    EXPECT_EQ(Current(), (Values{c.ratio, -1, INT_MIN, INT_MAX, -5, 0, 1000, -65})) << c.entry;
  }
}

TEST_F(ParamOverrideTest, NullPointerChangesNothing) {
  CEngineProcess engine;
  Load(engine);
  int values[8] = {120, 1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(engine.SetParamAlgorithm(values), 1);
  // A null array returns 0 and leaves the earlier values, 120 having become 1.2.
  EXPECT_EQ(engine.SetParamAlgorithm(nullptr), 0);
  EXPECT_EQ(Current(), (Values{1.2f, 1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
