// The detection driver with scripted stages: how the group score is formed,
// the score floor, the caps per pass and per detection, the duplicate rule
// and what the binarisations and passes are given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LocateDriverScript.h"
#include "qeLPRLocatePlate.h"

namespace {

using locatescript::Get;
using locatescript::Group;

const int kW = 64, kH = 48;

class LocateDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    locatescript::Reset();
    Configure("");
  }

  // Configures the locator from a "RawDetect" section holding the given keys.
  void Configure(const std::string& keys) {
    std::string text = "[RawDetect]\n" + keys;
    m_lp.ReadIniFile(&text[0], static_cast<int>(text.size()));
  }

  // One detection on a flat grey image; the tags of the candidates in order.
  std::vector<int> Detect() {
    m_grey.assign(static_cast<size_t>(kW) * kH, 40);
    m_work.assign(static_cast<size_t>(kW) * kH, 0);
    m_out.SetSize(0);
    m_found = m_lp.DetectText(m_out, m_grey.data(), m_work.data(), kW, kH);
    std::vector<int> tags;
    for (int i = 0; i < m_out.GetSize(); i++) tags.push_back(m_out[i].m_nLineCount);
    return tags;
  }

  CLocatePlate m_lp;
  std::vector<unsigned char> m_grey, m_work;
  CArray<TextRawRegion, TextRawRegion&> m_out;
  bool m_found = false;
};

// A group 10 rows high whose box is wide enough for the capped ratio term
// and whose member error adds nothing: its score is charHeight / 10 + 5.
Group Scored(int tag, float charHeight, int left, int right) {
  return Group{charHeight, 4, left, right, 50, 60, 20.0f, tag};
}

// ---- the group score ---------------------------------------------------------

TEST_F(LocateDriver, GroupScoreTermsAndTheFloor) {
  struct Case {
    const char* name;
    Group group;
    float score;  // 0: removed by the floor
  };
  // Character height 30, box 120 x 30 and error 5 give 3 + bonuses + 2 + 5.
  const Case cases[] = {
      {"three members: no bonus, kept at exactly 10", {30, 3, 100, 220, 50, 80, 5.0f, 1}, 10.0f},
      {"four members: bonus 3", {30, 4, 100, 220, 50, 80, 5.0f, 1}, 13.0f},
      {"ten members: no large-group bonus", {30, 10, 100, 220, 50, 80, 5.0f, 1}, 13.0f},
      {"eleven members: both bonuses", {30, 11, 100, 220, 50, 80, 5.0f, 1}, 15.0f},
      {"error above 20 adds nothing, never less", {30, 12, 100, 220, 50, 80, 26.0f, 1}, 10.0f},
      {"error of exactly 20 adds nothing", {60, 4, 100, 220, 50, 80, 20.0f, 1}, 11.0f},
      {"error 17 adds one", {60, 4, 100, 220, 50, 80, 17.0f, 1}, 12.0f},
      {"ratio below the cap", {60, 4, 100, 145, 50, 80, 20.0f, 1}, 10.5f},
      {"box of no height: the width is the ratio", {60, 4, 100, 101, 50, 50, 20.0f, 1}, 10.0f},
      {"box of no height: the width capped at 2", {60, 4, 100, 105, 50, 50, 20.0f, 1}, 11.0f},
      {"just below the floor", {30, 3, 100, 220, 50, 80, 5.003f, 1}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    locatescript::Reset();
    Get().passes = {{c.group}};
    const std::vector<int> tags = Detect();
    if (c.score == 0.0f) {
      EXPECT_TRUE(tags.empty());
      EXPECT_FALSE(m_found);
      continue;
    }
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_TRUE(m_found);
    EXPECT_FLOAT_EQ(m_out[0].m_fScore, c.score);
  }
}

// ---- how many candidates leave a pass and a detection -------------------------------

TEST_F(LocateDriver, APassWidensAndHandsOnOnlyItsThreeBestGroups) {
  // Scores 11, 15, 13, 17, 12.
  Get().passes = {{Scored(1, 60, 0, 30), Scored(2, 100, 40, 70), Scored(3, 80, 80, 110),
                   Scored(4, 120, 120, 150), Scored(5, 70, 160, 190)}};
  EXPECT_EQ(Detect(), (std::vector<int>{4, 2, 3}));
  EXPECT_EQ(Get().widened, (std::vector<int>{4, 2, 3}));
  // Each is the widened group.
  for (int i = 0; i < m_out.GetSize(); i++) {
    EXPECT_EQ(m_out[i].m_nTopOffset, 77);
    EXPECT_EQ(m_out[i].m_nRegionCount, 4);
  }
}

TEST_F(LocateDriver, TwoPassesGiveAtMostFourCandidatesBestFirst) {
  Configure("ExDetechGreen = 1\n");
  // Dark pass 20, 18, 16; light pass 19, 17, 15; no two overlap.
  Get().passes = {{Scored(1, 150, 0, 30), Scored(2, 130, 40, 70), Scored(3, 110, 80, 110)},
                  {Scored(4, 140, 120, 150), Scored(5, 120, 160, 190), Scored(6, 100, 200, 230)}};
  EXPECT_EQ(Detect(), (std::vector<int>{1, 4, 2, 5}));
  EXPECT_EQ(Get().widened.size(), 6u);
  EXPECT_FLOAT_EQ(m_out[3].m_fScore, 17.0f);
}

// ---- duplicates -----------------------------------------------------------------

TEST_F(LocateDriver, OfTwoOverlappingCandidatesTheLowerOrTheLaterGoes) {
  struct Case {
    const char* name;
    std::vector<Group> dark, light;
    std::vector<int> kept;
    std::vector<int> widened;
  };
  const Case cases[] = {
      {"equal scores: the later one goes", {Scored(1, 70, 100, 200)}, {Scored(2, 70, 110, 210)}, {1}, {1, 2}},
      {"a higher later score wins", {Scored(1, 70, 100, 200)}, {Scored(2, 80, 110, 210)}, {2}, {1, 2}},
      {"no overlap: both stay", {Scored(1, 70, 100, 200)}, {Scored(2, 80, 201, 300)}, {2, 1}, {1, 2}},
      // Boxes 100 columns wide sharing 55 or 50 of them.
      {"overlap just over half", {Scored(1, 70, 100, 199)}, {Scored(2, 70, 145, 244)}, {1}, {1, 2}},
      {"overlap of exactly half", {Scored(1, 70, 100, 199)}, {Scored(2, 60, 150, 249)}, {1, 2}, {1, 2}},
      // The dark pass leaves 1 (11) and 3 (10), the light one 2 (12) over both:
      // 2 removes 1, and 3, which moved into 1's place, is compared with 2 again.
      {"the region moving into a freed place is compared again",
       {Scored(1, 60, 100, 140), Scored(3, 50, 150, 190)},
       {Scored(2, 70, 100, 190)},
       {2},
       {1, 3, 2}},
      // Inside one pass the lower of two overlapping groups goes after both were widened.
      {"inside one pass", {Scored(1, 100, 100, 200), Scored(2, 70, 105, 205)}, {}, {1}, {1, 2}},
      // 3 (13) goes inside the light pass, under 2 (15), so it no longer
      // removes 1 (12), which it overlaps and 2 does not.
      {"a group removed inside its pass removes nothing later",
       {Scored(1, 70, 190, 290)},
       {Scored(2, 100, 100, 200), Scored(3, 80, 150, 250)},
       {2, 1},
       {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    locatescript::Reset();
    Configure("ExDetechGreen = 1\n");
    Get().passes = {c.dark, c.light};
    EXPECT_EQ(Detect(), c.kept);
    EXPECT_EQ(Get().widened, c.widened);
  }
}

// ---- what the stages are given ------------------------------------------------------

TEST_F(LocateDriver, BinarisationsAndPassesTakeTheirSettings) {
  // A window of 1 is used as given.
  Configure("MatrixMonoRaw = 1\nThreshMonoRaw = 13\nskipMonox = 3\nskipMonoy = 2\nExDetechGreen = 1\n");
  EXPECT_TRUE(Detect().empty());
  EXPECT_FALSE(m_found);
  EXPECT_EQ(Get().stretchFractions, (std::vector<float>{0.02f, 0.05f}));
  ASSERT_EQ(Get().binarisations.size(), 2u);
  const locatescript::BinariseCall& dark = Get().binarisations[0];
  EXPECT_FALSE(dark.white);
  EXPECT_EQ(dark.window, 1);
  EXPECT_EQ(dark.threshold, 13);
  EXPECT_EQ(dark.stepX, 3);
  EXPECT_EQ(dark.stepY, 2);
  EXPECT_EQ(dark.firstSource, 41);  // the stretched copy
  const locatescript::BinariseCall& light = Get().binarisations[1];
  EXPECT_TRUE(light.white);
  EXPECT_EQ(light.window, 1);
  EXPECT_EQ(light.threshold, 20);
  EXPECT_EQ(light.stepX, 3);
  EXPECT_EQ(light.stepY, 2);
  EXPECT_EQ(light.firstSource, 40);  // the grey image itself
  EXPECT_EQ(m_grey, std::vector<unsigned char>(static_cast<size_t>(kW) * kH, 40));

  // The dark pass searches the work buffer, the light pass its own image.
  EXPECT_EQ(Get().searchedFirst, (std::vector<unsigned char>{0x11, 0x22}));
  EXPECT_EQ(Get().searchSteps, (std::vector<int>{3, 2, 3, 2}));
  EXPECT_EQ(m_work, std::vector<unsigned char>(static_cast<size_t>(kW) * kH, 0x11));
  ASSERT_EQ(Get().statistics.size(), 2u);
  for (int pass = 0; pass < 2; pass++) {
    const locatescript::StatisticCall& s = Get().statistics[static_cast<size_t>(pass)];
    EXPECT_EQ(s.maxKeep, 90);
    EXPECT_EQ(s.strongKeep, 80);
    EXPECT_EQ(s.minHeight, 18);
    EXPECT_EQ(s.maxHeight, 70);
    EXPECT_FLOAT_EQ(s.ratioLow, pass == 0 ? 1.8f : 1.0f);
    EXPECT_FLOAT_EQ(s.ratioHigh, pass == 0 ? 3.0f : 2.0f);
    EXPECT_EQ(s.fillLow, 0.40001f);
    EXPECT_EQ(s.fillHigh, 0.60002f);
    EXPECT_EQ(s.stepX, 3);
    EXPECT_EQ(s.stepY, 2);
  }

  // Without the light pass there is one binarisation and one pass.
  locatescript::Reset();
  Configure("");
  Detect();
  ASSERT_EQ(Get().binarisations.size(), 1u);
  EXPECT_EQ(Get().binarisations[0].window, 24);
  EXPECT_EQ(Get().searchedFirst.size(), 1u);
}

}  // namespace
