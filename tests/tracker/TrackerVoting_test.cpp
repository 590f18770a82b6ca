#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TrackerScene.h"

namespace {

using trackertest::Reading;
using trackertest::Scene;

// ---- split of the text before the serial ------------------------------------

struct SplitCase {
  const char* prefix;
  const char* voted;  // report text of two identical sightings
  int wellFormed;     // well-formed sightings among the two
};
// Failures name the case, not its bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << "'" << c.prefix << "'"; }

class TrackerTextSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(TrackerTextSplit, PartsAreNormalisedAndVoted) {
  const SplitCase& c = GetParam();
  Scene scene;
  const std::string text = std::string(c.prefix) + "3456";
  // The second sighting's next box ends one pixel outside: reported at once.
  EXPECT_TRUE(scene.Step({Reading(text, 537, 200, 100, 40)}).empty());
  const std::vector<qelLPRDetectResult> got = scene.Step({Reading(text, 539, 200, 100, 40)});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].m_strText, c.voted);
  EXPECT_EQ(got[0].m_nWellFormedCount, c.wellFormed);
  EXPECT_EQ(got[0].m_nItemCount, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, TrackerTextSplit,
    ::testing::Values(SplitCase{"ZA12WA", "ZA12WA3456", 2},   // region, class, usage
                      SplitCase{"12A", "12A3456", 2},         // no region
                      SplitCase{"1A", "1A3456", 0},           // one class digit
                      SplitCase{"ZA123WA", "ZA123WA3456", 2}, // three class digits
                      SplitCase{"12", "12#3456", 0},          // no usage
                      SplitCase{"12O", "12#3456", 0},         // letter outside the usage codes
                      SplitCase{"12ZQ", "12ZQ3456", 2},       // two-letter code before its letters
                      SplitCase{"12WAA", "12WA3456", 2},
                      SplitCase{"ZA1B2C", "ZA1B3456", 0},     // first digit run only
                      SplitCase{"QZB12A", "ZB12A3456", 2},    // other region text dropped
                      SplitCase{"ZAZB12A", "ZA12A3456", 2},   // first province in table order
                      SplitCase{"Z12A", "Z12A3456", 2},       // the Sejong code
                      SplitCase{"WA", "##WA3456", 0},         // no digit: usage taken out of the region
                      SplitCase{"XYZ", "Z##X3456", 0},
                      SplitCase{"ZA", "Z##A3456", 0},         // no digit: "A" is taken as the usage
                      SplitCase{"", "###3456", 0}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return trackertest::CaseName(info.param.prefix); });

// ---- the per-part vote ---------------------------------------------------------

struct VoteItem {
  int times;
  const char* region;
  const char* cls;
  const char* usage;
  bool wellFormed;
};

struct VoteCase {
  const char* name;
  std::vector<VoteItem> items;
  const char* text;
  int count;
  int wellFormed;
};
// Failures name the case, not its bytes.
void PrintTo(const VoteCase& c, std::ostream* os) { *os << c.name; }

class TrackerVote : public ::testing::TestWithParam<VoteCase> {};

TEST_P(TrackerVote, VotesEachPartSeparately) {
  const VoteCase& c = GetParam();
  std::vector<CMultiObjectTracker2::SItem> items;
  for (const VoteItem& v : c.items) {
    for (int i = 0; i < v.times; ++i) {
      CMultiObjectTracker2::SItem item;
      item.m_strRegion = v.region;
      item.m_strClass = v.cls;
      item.m_strUsage = v.usage;
      item.m_bWellFormed = v.wellFormed;
      item.m_strSerial = "3456";
      items.push_back(item);
    }
  }
  CMultiObjectTracker2 tracker;
  qelLPRDetectResult record;
  tracker.Voting_v1p3(items, record);
  EXPECT_EQ(record.m_strText, c.text);
  EXPECT_EQ(record.m_nItemCount, c.count);
  EXPECT_EQ(record.m_nWellFormedCount, c.wellFormed);
}

INSTANTIATE_TEST_SUITE_P(
    Histories, TrackerVote,
    ::testing::Values(
        VoteCase{"class_by_majority", {{8, "", "12", "A", true}, {2, "", "13", "A", true}}, "12A3456", 10, 10},
        VoteCase{"no_region", {{3, "", "12", "A", true}}, "12A3456", 3, 3},
        VoteCase{"region_minority_left_out", {{3, "ZA", "12", "A", false}, {4, "", "12", "A", false}}, "12A3456", 7, 0},
        VoteCase{"region_above_five_unsure", {{6, "ZA", "12", "A", false}, {6, "", "12", "A", false}}, "##12A3456", 12, 0},
        VoteCase{"two_usages_order_decides", {{1, "", "12", "A", true}, {1, "", "12", "B", true}}, "12A3456", 2, 2},
        VoteCase{"well_formed_vote_first", {{4, "ZB", "12", "B", true}, {6, "ZA", "12", "A", false}}, "ZB12B3456", 10, 4},
        VoteCase{"weak_well_formed_vote_falls_back",
                 {{1, "ZA", "12", "A", true}, {1, "ZB", "12", "A", true}, {3, "ZC", "12", "", false}},
                 "ZC12A3456", 5, 2},
        VoteCase{"scattered_parts_fall_back",
                 {{1, "", "1", "A", false}, {1, "", "2", "B", false}, {1, "", "3", "C", false},
                  {1, "", "4", "D", false}, {1, "", "5", "E", false}, {1, "", "6", "F", false},
                  {1, "", "7", "G", false}, {1, "", "8", "H", false}},
                 "###3456", 8, 0},
        VoteCase{"equal_counts_smaller_value", {{2, "ZB", "13", "A", true}, {2, "ZA", "12", "A", true}}, "12A3456", 4, 4}),
    [](const ::testing::TestParamInfo<VoteCase>& info) { return std::string(info.param.name); });

}  // namespace
