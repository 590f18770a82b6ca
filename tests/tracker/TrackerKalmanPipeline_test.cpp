#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "MultiObjectTracker2.h"
#include "TimeCheckerAVG.h"
#include "TrackerScene.h"

namespace {

using Track = CMultiObjectTracker2::STrackInfo;

struct Det {
  cv::Rect_<float> box;
  std::string text;
};

// A tracker driven frame by frame through the multi-object pipeline. Each
// detection gets the time text "F<frame>_<index>" and a plate image whose
// grey value is the frame number.
class Pipeline {
 public:
  explicit Pipeline(const std::string& ini = std::string()) {
    if (!ini.empty()) {
      std::string text = ini;
      m_tracker.ReadIniFile(&text[0], static_cast<int>(text.size()));
    }
  }

  std::vector<qelLPRDetectResult> Frame(const std::vector<Det>& dets) {
    ++m_frame;
    std::vector<cv::Rect_<float> > boxes;
    std::vector<std::string> texts, times;
    std::vector<cv::Mat> images;
    for (size_t i = 0; i < dets.size(); ++i) {
      boxes.push_back(dets[i].box);
      texts.push_back(dets[i].text);
      times.push_back(TimeText(m_frame, static_cast<int>(i)));
      images.push_back(cv::Mat(20, 100, CV_8UC1, cv::Scalar(m_frame % 256)));
    }
    m_tracker.Track(boxes, texts, images, times);
    std::vector<qelLPRDetectResult> out = m_tracker.m_vecResult;
    m_tracker.m_vecResult.clear();
    return out;
  }

  std::vector<qelLPRDetectResult> Repeat(const std::vector<Det>& dets, int times) {
    std::vector<qelLPRDetectResult> all;
    for (int i = 0; i < times; ++i) {
      const std::vector<qelLPRDetectResult> got = Frame(dets);
      all.insert(all.end(), got.begin(), got.end());
    }
    return all;
  }

  std::vector<Track> Tracks() {
    std::vector<Track> tracks;
    m_tracker.CopyTrackedInfo(tracks);
    return tracks;
  }

  static std::string TimeText(int frame, int index) { return cv::format("F%d_%d", frame, index); }

  CMultiObjectTracker2 m_tracker;
  int m_frame = 0;
};

const cv::Rect_<float> kBoxA(100, 100, 100, 20);
const cv::Rect_<float> kBoxB(400, 300, 100, 20);

// ---- life of one track ---------------------------------------------------------------

TEST(TrackerPipeline, PlateIsReportedOnceUnseenForMoreThanTwiceAssumedFps) {
  struct Case {
    const char* ini;
    int maxInvisible;
  };
  const Case cases[] = {{"", 14}, {"[Tracks]\nAssumedFps = 1\n", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    Pipeline p(c.ini);
    EXPECT_TRUE(p.Repeat({{kBoxA, "12A3456"}}, 5).empty());
    EXPECT_TRUE(p.Repeat({}, c.maxInvisible).empty());
    ASSERT_EQ(p.Tracks().size(), 1u);
    const std::vector<qelLPRDetectResult> got = p.Frame({});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(p.Tracks().empty());
    const qelLPRDetectResult& rep = got[0];
    EXPECT_EQ(rep.m_strText, "12A3456");
    EXPECT_EQ(rep.m_nItemCount, 5);  // 3 at the first election, then one per frame
    EXPECT_EQ(rep.m_nSegValue, 1);
    EXPECT_EQ(rep.m_nReason, 0);
    // Standing: the entries after the first are walked forwards.
    EXPECT_EQ(rep.m_strTime, Pipeline::TimeText(2, 0));
    EXPECT_EQ(cv::Rect(rep.m_nX, rep.m_nY, rep.m_nWidth, rep.m_nHeight),
              cv::Rect(100, 100, 100, 20));
    ASSERT_FALSE(rep.m_matPlate.empty());
    EXPECT_EQ(rep.m_matPlate.at<uchar>(0, 0), 2);
  }
}

TEST(TrackerPipeline, TrackWithoutElectedTextEndsSilently) {
  struct Case {
    const char* text;
    int sightings;
  };
  const Case cases[] = {
      {"12A3456", 1}, {"12A3456", 2},  // fewer than three votes
      {"ABC", 5},                      // no serial
      {"12A1111", 5},                  // five '1': class and serial dropped
      {"ZA3456", 5},                   // no class digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " x " + std::to_string(c.sightings));
    Pipeline p;
    EXPECT_TRUE(p.Repeat({{kBoxA, c.text}}, c.sightings).empty());
    EXPECT_TRUE(p.Repeat({}, 20).empty());
    EXPECT_TRUE(p.Tracks().empty());
  }
}

TEST(TrackerPipeline, NewTrackStartsFromTheDetectionBox) {
  Pipeline p;
  p.Frame({{cv::Rect_<float>(100.5f, 99.5f, 100, 21), "12A3456"}});
  const std::vector<Track> tracks = p.Tracks();
  ASSERT_EQ(tracks.size(), 1u);
  const Track& t = tracks[0];
  EXPECT_EQ(t.m_nId, 0);
  EXPECT_EQ(t.m_nAge, 1);
  EXPECT_EQ(t.m_nTotalVisible, 1);
  EXPECT_EQ(t.m_nInvisible, 0);
  EXPECT_EQ(t.m_ptCenter, cv::Point2f(150.5f, 110.0f));
  // Entry box to the nearest int, halves to even.
  ASSERT_EQ(t.m_vecBoxes.size(), 1u);
  EXPECT_EQ(t.m_vecBoxes[0], cv::Rect(100, 100, 100, 21));
  // Trail point: bottom centre.
  ASSERT_EQ(t.m_vecCenterTrail.size(), 1u);
  EXPECT_EQ(t.m_vecCenterTrail[0], cv::Point2f(150.5f, 120.5f));
  EXPECT_EQ(t.m_vecBoxTrail[0], cv::Rect2f(100.5f, 99.5f, 100, 21));
  EXPECT_EQ(t.m_kf.statePost.at<float>(2), 100.0f);
  EXPECT_EQ(t.m_kf.statePost.at<float>(4), 0.0f);

  Pipeline second;
  second.Frame({{kBoxA, "12A1000"}, {kBoxB, "12A2000"}});
  const std::vector<Track> two = second.Tracks();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].m_nId, 0);
  EXPECT_EQ(two[1].m_nId, 1);
  EXPECT_EQ(two[1].m_vecTexts, std::vector<std::string>{"12A2000"});
}

TEST(TrackerPipeline, InputsOfUnequalLengthAreIgnored) {
  Pipeline p;
  std::vector<cv::Rect_<float> > boxes = {kBoxA, kBoxB};
  std::vector<std::string> texts = {"12A3456"};
  std::vector<cv::Mat> images(2);
  std::vector<std::string> times(2, "t");
  p.m_tracker.Track(boxes, texts, images, times);
  EXPECT_TRUE(p.Tracks().empty());
}

// ---- vote of one track -------------------------------------------------------------

struct DecomposeCase {
  const char* text;
  const char* region;  // "" = no vote
  const char* cls;
  const char* usage;
  const char* serial;
};
// Failures name the case, not its bytes.
void PrintTo(const DecomposeCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class TrackerPipelineDecompose : public ::testing::TestWithParam<DecomposeCase> {};

std::map<std::string, int> Votes(const char* key) {
  std::map<std::string, int> m;
  if (key[0] != '\0') m[key] = 1;
  return m;
}

TEST_P(TrackerPipelineDecompose, EachPartGetsOneVote) {
  const DecomposeCase& c = GetParam();
  Pipeline p;
  p.Frame({{kBoxA, c.text}});
  const std::vector<Track> tracks = p.Tracks();
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].m_mapRegionVotes, Votes(c.region));
  EXPECT_EQ(tracks[0].m_mapClassVotes, Votes(c.cls));
  EXPECT_EQ(tracks[0].m_mapUsageVotes, Votes(c.usage));
  EXPECT_EQ(tracks[0].m_mapSerialVotes, Votes(c.serial));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TrackerPipelineDecompose,
    ::testing::Values(DecomposeCase{"ZA12WA3456", "ZA", "12", "WA", "3456"},
                      DecomposeCase{"12A3456", "", "12", "A", "3456"},
                      DecomposeCase{"ZBZA12A3456", "ZA", "12", "A", "3456"},  // table order
                      DecomposeCase{"QZ12A3456", "Z", "12", "A", "3456"},
                      DecomposeCase{"XY12Q3456", "XY", "12", "Q", "3456"},  // unknown region kept
                      DecomposeCase{"12O3456", "", "12", "O", "3456"},      // unknown usage kept
                      DecomposeCase{"12WAA3456", "", "12", "WA", "3456"},
                      DecomposeCase{"ZA12WA12345", "ZA", "12", "WA", "2345"},  // serial of four
                      DecomposeCase{"ZA1B2C3456", "ZA", "1", "B", "3456"},     // first digit run
                      DecomposeCase{"12A34", "", "12", "A", "34"},
                      DecomposeCase{"12345678", "", "1234", "", "5678"},
                      DecomposeCase{"AB3456", "", "", "", "3456"},  // prefix without digits
                      DecomposeCase{"ABC", "", "", "", ""}, DecomposeCase{"", "", "", "", ""},
                      DecomposeCase{"12A1111", "", "", "A", ""},  // five '1'
                      DecomposeCase{"11A1101", "", "", "A", ""},
                      DecomposeCase{"21A1101", "", "21", "A", "1101"}),  // four '1'
    [](const ::testing::TestParamInfo<DecomposeCase>& info) { return trackertest::CaseName(info.param.text); });

TEST(TrackerPipeline, RegionIsElectedWhileItHoldsMoreThanAFifthOfTheItems) {
  Pipeline p;
  for (int frame = 1; frame <= 16; ++frame) {
    SCOPED_TRACE(frame);
    p.Frame({{kBoxA, frame <= 3 ? "ZA12A3456" : "12A3456"}});
    const std::vector<Track> tracks = p.Tracks();
    ASSERT_EQ(tracks.size(), 1u);
    const qelLPRDetectResult& result = tracks[0].m_result;
    if (frame < 3) {
      EXPECT_EQ(result.m_strText, "");
      EXPECT_EQ(result.m_nItemCount, 0);
      continue;
    }
    EXPECT_EQ(result.m_nItemCount, frame);
    // Three region votes against 0.2 x the items counted before the frame.
    EXPECT_EQ(result.m_strText, frame <= 15 ? "ZA12A3456" : "12A3456");
  }
}

TEST(TrackerPipeline, APartIsElectedFromThreeVotesOn) {
  struct Case {
    const char* name;
    std::vector<const char*> texts;
    const char* elected;
    int items;
  };
  const Case cases[] = {
      {"region of two votes", {"ZA12A3456", "ZA12A3456", "12A3456"}, "12A3456", 3},
      {"region of three votes", {"ZA12A3456", "ZA12A3456", "ZA12A3456"}, "ZA12A3456", 3},
      {"class of two votes", {"12A3456", "12A3456", "34A3456"}, "A3456", 3},
      // A serial of two votes elects nothing: the text stays empty.
      {"serial of two votes", {"12A3456", "12A3456", "12A7777"}, "", 0},
      {"serial of three votes", {"12A3456", "12A3456", "12A7777", "12A3456"}, "12A3456", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipeline p;
    for (const char* text : c.texts) p.Frame({{kBoxA, text}});
    const std::vector<Track> tracks = p.Tracks();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].m_result.m_strText, c.elected);
    EXPECT_EQ(tracks[0].m_result.m_nItemCount, c.items);
  }
}

TEST(TrackerPipeline, EntriesAndVotesStopAtTheHistoryCap) {
  Pipeline p("[Tracks]\nAssumedFps = 1\n");  // cap 10, lost after 2 unseen frames
  EXPECT_TRUE(p.Repeat({{kBoxA, "12A3456"}}, 14).empty());
  std::vector<Track> tracks = p.Tracks();
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].m_vecTexts.size(), 10u);
  EXPECT_EQ(tracks[0].m_vecStamps.size(), 10u);
  EXPECT_EQ(tracks[0].m_mapSerialVotes.at("3456"), 10);
  EXPECT_EQ(tracks[0].m_nTotalVisible, 14);
  EXPECT_EQ(tracks[0].m_nAge, 14);
  EXPECT_EQ(tracks[0].m_vecBoxTrail.size(), 14u);
  const std::vector<qelLPRDetectResult> got = p.Repeat({}, 3);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].m_nItemCount, 10);
}

TEST(TrackerPipeline, ResultTakesTheEntryNearestToTheElectedText) {
  struct Case {
    const char* name;
    int dy;      // per frame
    int odd;     // entry read as 12B3456, -1 for none
    int chosen;  // entry index
  };
  // Six entries: the middle four are walked, backwards for a plate that
  // moved down; the first walked wins on equal distance.
  const Case cases[] = {{"moving down", 1, -1, 4},
                        {"moving up", -1, -1, 1},
                        {"standing", 0, -1, 1},
                        {"standing, nearest later", 0, 1, 2},
                        {"moving down, nearest earlier", 1, 4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipeline p;
    for (int i = 0; i < 6; ++i)
      p.Frame({{cv::Rect_<float>(100, static_cast<float>(200 + c.dy * i), 100, 20),
                i == c.odd ? "12B3456" : "12A3456"}});
    const std::vector<Track> tracks = p.Tracks();
    ASSERT_EQ(tracks.size(), 1u);
    const qelLPRDetectResult& result = tracks[0].m_result;
    EXPECT_EQ(result.m_strText, "12A3456");
    EXPECT_EQ(result.m_strTime, Pipeline::TimeText(c.chosen + 1, 0));
    EXPECT_EQ(result.m_nY, 200 + c.dy * c.chosen);
    EXPECT_EQ(result.m_matPlate.at<uchar>(0, 0), c.chosen + 1);
  }
}

// ---- matching ------------------------------------------------------------------------

TEST(TrackerPipeline, DetectionsAreMatchedWithTheTrackBoxGrownVertically) {
  struct Case {
    int enlarge;
    float y;  // detection of height 10 for a track box (100, 100, 100, 10)
    bool sameTrack;
  };
  const Case cases[] = {
      {3, 75, true},                    // inside the grown box (y 70, height 70)
      {0, 75, false},                   // no overlap with the box itself
      {3, 60, false},                   // ends where the grown box starts
      {3, 135, true},                   // overlap 1/15: cost 0.933
      {3, 138, false},                  // overlap 1/39: cost 0.974
      {0, 100, true},  {0, 109, true},  // overlap 1/19: cost 0.947, just below 0.95
      {0, 110, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(cv::format("E %d, y %.0f", c.enlarge, c.y));
    Pipeline p(cv::format("[Tracks]\nEnlargeHeight = %d\n", c.enlarge));
    p.Frame({{cv::Rect_<float>(100, 100, 100, 10), "12A3456"}});
    p.Frame({{cv::Rect_<float>(100, c.y, 100, 10), "12A3456"}});
    const std::vector<Track> tracks = p.Tracks();
    ASSERT_EQ(tracks.size(), c.sameTrack ? 1u : 2u);
    EXPECT_EQ(tracks[0].m_nTotalVisible, c.sameTrack ? 2 : 1);
    EXPECT_EQ(tracks[0].m_nInvisible, c.sameTrack ? 0 : 1);
  }
}

TEST(TrackerPipeline, ACostOfExactlyTheLimitStartsANewTrack) {
  // Without growth the track box is the first detection's, 64 x 64. A
  // detection inside it of width 838861 / 65536 and height 16 has the IoU
  // 838861 / 2^24, so the cost is 15938355 / 2^24, the float limit 0.95
  // itself; a detection one step of 2^-16 wider costs less.
  const float w = 838861.0f / 65536.0f;
  for (float width : {w, w + 1.0f / 65536.0f}) {
    SCOPED_TRACE(width);
    Pipeline p("[Tracks]\nEnlargeHeight = 0\n");
    p.Frame({{cv::Rect_<float>(100, 100, 64, 64), "12A3456"}});
    p.Frame({{cv::Rect_<float>(100, 100, width, 16), "12A3456"}});
    const std::vector<Track> tracks = p.Tracks();
    const bool matched = width > w;
    ASSERT_EQ(tracks.size(), matched ? 1u : 2u);
    EXPECT_EQ(tracks[0].m_nTotalVisible, matched ? 2 : 1);
    EXPECT_EQ(tracks[0].m_nInvisible, matched ? 0 : 1);
  }
}

TEST(TrackerPipeline, EachPlateKeepsItsTrackWhateverTheDetectionOrder) {
  Pipeline p;
  const Det a = {cv::Rect_<float>(100, 100, 100, 20), "12A1000"};
  const Det b = {cv::Rect_<float>(150, 100, 100, 20), "34B2000"};  // overlaps a
  for (int i = 0; i < 8; ++i) p.Frame(i % 2 ? std::vector<Det>{b, a} : std::vector<Det>{a, b});
  const std::vector<Track> tracks = p.Tracks();
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].m_vecTexts, std::vector<std::string>(8, "12A1000"));
  EXPECT_EQ(tracks[1].m_vecTexts, std::vector<std::string>(8, "34B2000"));
  EXPECT_EQ(tracks[0].m_result.m_strText, "12A1000");
  EXPECT_EQ(tracks[1].m_result.m_strText, "34B2000");
}

TEST(TrackerPipeline, TrackPredictedOutsideTheTrackingAreaEndsAtOnce) {
  struct Case {
    bool area;
    int dx;
    int reportedAfter;  // unseen frames until the report
  };
  const Case cases[] = {{false, 20, 15}, {true, 0, 15}, {true, 20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(cv::format("area %d, dx %d", c.area, c.dx));
    Pipeline p;
    if (c.area) {
      cv::Rect frame(0, 0, 640, 480);
      p.m_tracker.SetTrackingArea(frame);
    }
    for (int i = 0; i <= 10; ++i)
      ASSERT_TRUE(
          p.Frame({{cv::Rect_<float>(static_cast<float>(600 - 10 * c.dx + c.dx * i), 100, 100, 20),
                    "12A3456"}})
              .empty())
          << i;
    int unseen = 0;
    std::vector<qelLPRDetectResult> got;
    while (got.empty() && unseen < 20) {
      got = p.Frame({});
      ++unseen;
    }
    ASSERT_EQ(got.size(), 1u);
    if (c.reportedAfter > 0) {
      EXPECT_EQ(unseen, c.reportedAfter);
    } else {
      // Last seen at x = 600 moving 20 per frame: the predicted box starts
      // at x = 640 two frames later.
      EXPECT_GE(unseen, 2);
      EXPECT_LE(unseen, 3);
    }
    EXPECT_EQ(got[0].m_nItemCount, 11);
    EXPECT_TRUE(p.Tracks().empty());
  }
}

// ---- tracks of one serial -----------------------------------------------------------

TEST(TrackerPipeline, EndedTrackMergesIntoTheLiveTrackOfItsSerial) {
  Pipeline p;
  // Track 0 at A all along; track 1 at B seen three times, lost after 15
  // more frames and merged into track 0, which has passed the lost test.
  for (int frame = 1; frame <= 3; ++frame) p.Frame({{kBoxA, "12A3456"}, {kBoxB, "12A3456"}});
  for (int frame = 4; frame <= 17; ++frame) ASSERT_TRUE(p.Frame({{kBoxA, "12A3456"}}).empty());
  ASSERT_EQ(p.Tracks().size(), 2u);
  ASSERT_TRUE(p.Frame({{kBoxA, "12A3456"}}).empty());

  const std::vector<Track> tracks = p.Tracks();
  ASSERT_EQ(tracks.size(), 1u);
  const Track& t = tracks[0];
  EXPECT_EQ(t.m_nId, 0);
  EXPECT_EQ(t.m_result.m_nItemCount, 18 + 3);
  EXPECT_EQ(t.m_nTotalVisible, 18 + 3);
  EXPECT_EQ(t.m_nAge, 18 + 18);
  EXPECT_EQ(t.m_nInvisible, 15);
  EXPECT_EQ(t.m_mapSerialVotes.at("3456"), 21);
  EXPECT_EQ(t.m_mapClassVotes.at("12"), 21);
  EXPECT_EQ(t.m_mapUsageVotes.at("A"), 21);
  EXPECT_TRUE(t.m_mapRegionVotes.empty());

  // The other track's entries are carried over in time order, each entry's
  // fields kept together.
  ASSERT_EQ(t.m_vecTexts.size(), 21u);
  ASSERT_EQ(t.m_vecImages.size(), 21u);
  ASSERT_EQ(t.m_vecBoxes.size(), 21u);
  ASSERT_EQ(t.m_vecTimes.size(), 21u);
  ASSERT_EQ(t.m_vecStamps.size(), 21u);
  EXPECT_TRUE(std::is_sorted(t.m_vecStamps.begin(), t.m_vecStamps.end()));
  int fromB = 0;
  for (size_t i = 0; i < 21; ++i) {
    const bool isB = t.m_vecTimes[i].back() == '1';
    fromB += isB ? 1 : 0;
    EXPECT_EQ(t.m_vecBoxes[i], isB ? cv::Rect(kBoxB) : cv::Rect(kBoxA)) << t.m_vecTimes[i];
    const int frame = std::atoi(t.m_vecTimes[i].c_str() + 1);
    EXPECT_EQ(t.m_vecImages[i].at<uchar>(0, 0), frame) << t.m_vecTimes[i];
  }
  EXPECT_EQ(fromB, 3);

  // Seen again, the survivor lives on and is reported once with all items.
  EXPECT_TRUE(p.Repeat({{kBoxA, "12A3456"}}, 2).empty());
  EXPECT_TRUE(p.Repeat({}, 14).empty());
  const std::vector<qelLPRDetectResult> got = p.Frame({});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].m_strText, "12A3456");
  EXPECT_EQ(got[0].m_nItemCount, 23);
}

TEST(TrackerPipeline, OlderSurvivorTakesTheEndedTracksEarlierEntriesInTimeOrder) {
  // Track 0 reads at A in frames 1, 3 and 5, track 1 at B in frames 2, 3, 4,
  // 6 and 7; frames are some milliseconds apart, so their time stamps
  // differ, while the two entries of frame 3 share theirs. Before frame 8
  // the tracking area shrinks to leave B outside: track 1 ends and merges
  // into track 0. Its entries go in front of the first entry not earlier
  // than theirs (frame 3's in front of track 0's entry of frame 3); those
  // after track 0's last entry (frames 6 and 7) are not carried over.
  const std::vector<std::vector<Det> > frames = {
      {{kBoxA, "12A3456"}}, {{kBoxB, "12A3456"}}, {{kBoxA, "12A3456"}, {kBoxB, "12A3456"}},
      {{kBoxB, "12A3456"}}, {{kBoxA, "12A3456"}}, {{kBoxB, "12A3456"}}, {{kBoxB, "12A3456"}}};
  for (int attempt = 0;; ++attempt) {
    // Two entries made in one frame may straddle a millisecond; then the
    // scene is run again.
    ASSERT_LT(attempt, 5) << "no run gave the time stamps the scene needs";
    Pipeline p;
    cv::Rect area(0, 0, 640, 480);
    p.m_tracker.SetTrackingArea(area);
    for (const std::vector<Det>& dets : frames) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      ASSERT_TRUE(p.Frame(dets).empty());
    }
    std::vector<Track> before = p.Tracks();
    ASSERT_EQ(before.size(), 2u);
    const std::vector<int64_t>& a = before[0].m_vecStamps;
    const std::vector<int64_t>& b = before[1].m_vecStamps;
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 5u);
    if (a[1] != b[1]) continue;
    ASSERT_TRUE(a[0] < b[0] && b[0] < a[1] && b[1] < b[2] && b[2] < a[2] && a[2] < b[3]);
    ASSERT_EQ(before[0].m_result.m_strText, "12A3456");
    ASSERT_EQ(before[1].m_result.m_strText, "12A3456");

    cv::Rect smaller(0, 0, 320, 240);
    p.m_tracker.SetTrackingArea(smaller);
    EXPECT_TRUE(p.Frame({}).empty());
    const std::vector<Track> after = p.Tracks();
    ASSERT_EQ(after.size(), 1u);
    const Track& t = after[0];
    EXPECT_EQ(t.m_nId, 0);
    EXPECT_EQ(t.m_vecTimes, (std::vector<std::string>{"F1_0", "F2_0", "F3_1", "F3_0", "F4_0", "F5_0"}));
    EXPECT_EQ(t.m_vecStamps, (std::vector<int64_t>{a[0], b[0], b[1], a[1], b[2], a[2]}));
    ASSERT_EQ(t.m_vecBoxes.size(), 6u);
    EXPECT_EQ(t.m_vecBoxes[2], cv::Rect(kBoxB));
    EXPECT_EQ(t.m_vecBoxes[3], cv::Rect(kBoxA));
    EXPECT_EQ(t.m_vecImages[2].at<uchar>(0, 0), 3);
    // Every vote and count of the ended track is added.
    EXPECT_EQ(t.m_mapSerialVotes.at("3456"), 8);
    EXPECT_EQ(t.m_result.m_nItemCount, 3 + 5);
    EXPECT_EQ(t.m_nTotalVisible, 3 + 5);
    EXPECT_EQ(t.m_nAge, 7 + 6 + 1);
    EXPECT_EQ(t.m_nInvisible, 2 + 0 + 1);
    break;
  }
}

TEST(TrackerPipeline, SurvivorTakingOverTheUnseenFramesIsLostInTheSameFrame) {
  Pipeline p;
  // Track 0 at A three times; the plate then reads at B (too far: track 1).
  // Track 0 ends after 15 unseen frames and merges into track 1, which takes
  // over its unseen count and, walked after it, is reported at once.
  for (int frame = 1; frame <= 3; ++frame) p.Frame({{kBoxA, "12A3456"}});
  for (int frame = 4; frame <= 17; ++frame) ASSERT_TRUE(p.Frame({{kBoxB, "12A3456"}}).empty());
  const std::vector<qelLPRDetectResult> got = p.Frame({{kBoxB, "12A3456"}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].m_strText, "12A3456");
  EXPECT_EQ(got[0].m_nItemCount, 15 + 3);
  EXPECT_TRUE(p.Tracks().empty());

  p.Frame({{kBoxB, "12A3456"}});
  const std::vector<Track> tracks = p.Tracks();
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].m_nId, 2);
}

TEST(TrackerPipeline, TracksOfOtherSerialsAreNotMerged) {
  Pipeline p;
  for (int frame = 1; frame <= 3; ++frame) p.Frame({{kBoxA, "12A3456"}, {kBoxB, "12A3457"}});
  EXPECT_TRUE(p.Repeat({{kBoxA, "12A3456"}}, 14).empty());
  const std::vector<qelLPRDetectResult> got = p.Frame({{kBoxA, "12A3456"}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].m_strText, "12A3457");
  EXPECT_EQ(got[0].m_nItemCount, 3);
  ASSERT_EQ(p.Tracks().size(), 1u);
  EXPECT_EQ(p.Tracks()[0].m_result.m_nItemCount, 18);
}

TEST(TrackerPipeline, DrawingChangesNothing) {
  Pipeline p;
  p.Frame({{kBoxA, "12A3456"}});
  cv::Mat image(480, 640, CV_8UC3, cv::Scalar(1, 2, 3));
  const cv::Mat before = image.clone();
  p.m_tracker.DrawResult(image);
  EXPECT_EQ(cv::norm(image, before, cv::NORM_INF), 0.0);
}

TEST(TimeChecker, CountsNanosecondsOfTheMonotonicClock) {
  EXPECT_EQ(CTimeCheckerAVG::getTickFrequency(), 1e9);
  const int64_t before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
  const int64_t tick = CTimeCheckerAVG::getTickCount();
  const int64_t after = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
  EXPECT_GE(tick, before);
  EXPECT_LE(tick, after);
}

}  // namespace
