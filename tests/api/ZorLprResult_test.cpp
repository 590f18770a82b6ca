/*
 * Tests the result, engine-message and configuration calls of CZorLpr on the scripted stages of
 * ApiTest. Each result test queues the tracker reports for one frame, runs a 640x480 frame through
 * Run and reads the records back with GetResult. The tests check how GetResult sizes and fills the
 * caller's vector, which reports it skips, how the plate image is re-encoded and how fields from
 * an earlier vehicle are cleared. GetEngineMessage is driven both through the g_latest* globals
 * directly and after a run. The configuration tests cover the load-once rule of SetIniFile, its
 * refusals and messages, and the smaller setters.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "ApiFixture.h"

namespace {

using stagescript::Get;
using stagescript::Report;

class ResultTest : public ApiTest {
 protected:
  // Runs one frame whose tracker reports the given records, then collects.
  int Collect(CZorLpr& lpr, const std::vector<qelLPRDetectResult>& reports,
              std::vector<_tagZorLprOutput>& out) {
    // The queued vector is what the scripted tracker returns for the next frame that Run
    // processes.
    Get().reports.push_back(reports);
    // Static, so every call shares one uniform buffer of value 90 holding one byte per pixel.
    static std::vector<unsigned char> frame(640 * 480, 90);
    _tagZorLprParam p;
    p.pixelFormat = 7;
    // One region covering the whole frame.
    p.rois.push_back({0, 0, 640, 480, 1.0});
    int result = -1;
    Run(lpr, frame.data(), 640, 480, &p, &result);
    EXPECT_EQ(result, 1);
    int count = -1;
    // count starts at -1 so that a call which never writes it is caught.
    lpr.GetResult(out, count);
    return count;
  }
};

TEST_F(ResultTest, NoReportLeavesTheCallersRecordsAsTheyWere) {
  CZorLpr lpr;
  Load(lpr);
  std::vector<_tagZorLprOutput> out(3);
  out[1].plateText = "kept";
  out[1].speed = 55;
  EXPECT_EQ(Collect(lpr, {}, out), 0);
  // GetResult always resizes the caller's vector to ten records: growing it from 3 keeps the first
  // three as they were and default-builds the other seven.
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out[1].plateText, "kept");
  EXPECT_EQ(out[1].speed, 55);
  EXPECT_TRUE(out[9].plateText.empty());
  EXPECT_EQ(out[9].x, 0);

  // Shrinking from 14 records to 10 drops records 10 to 13, the one marked dropped among them,
  // while count stays 0.
  std::vector<_tagZorLprOutput> many(14);
  many[12].plateText = "dropped";
  int count = -1;
  lpr.GetResult(many, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(many.size(), 10u);
}

TEST_F(ResultTest, WritesAtMostTenReportsAndRepeatsThemUntilTheNextFrame) {
  CZorLpr lpr;
  Load(lpr);
  std::vector<qelLPRDetectResult> reports;
  // Texts run from 12A3410 to 12A3421 and x from 0 to 11, so either one shows which report filled
  // a record.
  for (int i = 0; i < 12; ++i) reports.push_back(Report("12A34" + std::to_string(10 + i), i, 0, 120, 40));
  std::vector<_tagZorLprOutput> out;
  // Only ten of the twelve reports are written; the last two are dropped.
  EXPECT_EQ(Collect(lpr, reports, out), 10);
  EXPECT_EQ(out[0].plateText, "12가3410");
  EXPECT_EQ(out[9].plateText, "12가3419");
  EXPECT_EQ(out[9].x, 9);

  // Without a new Run, a second GetResult hands back the same ten records.
  std::vector<_tagZorLprOutput> again;
  int count = -1;
  lpr.GetResult(again, count);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(again[0].plateText, "12가3410");
}

TEST_F(ResultTest, ReportsWithoutRectangleAreSkippedUntouched) {
  CZorLpr lpr;
  Load(lpr);
  // Width 0 means no rectangle, so this report is skipped.
  qelLPRDetectResult none = Report("ZA11B1111", 1, 2, 0, 30);
  qelLPRDetectResult wide = Report("ZI12A3456", 10, 20, 120, 40);
  wide.m_nSpeed = 42;
  wide.m_nDirection = 1;
  wide.m_nRoiIndex = 3;
  wide.m_strTime = "20240307_080509_042";
  qelLPRDetectResult narrow = Report("12B3456", 30, 40, 80, 30);
  // Height -1 is skipped as well, even though its time is set.
  qelLPRDetectResult flat = Report("ZB22C2222", 5, 5, 60, -1);
  flat.m_strTime = "20240101_000000_000";
  std::vector<_tagZorLprOutput> out(10);
  out[2].plateText = "kept";
  out[2].timeString = "kept time";
  out[2].speed = 9;
  // Of four reports two are written, and the skipped ones take no slot: the narrow report lands in
  // record 1, directly after the wide one.
  EXPECT_EQ(Collect(lpr, {none, wide, narrow, flat}, out), 2);
  // The skipped last report wrote nothing into the record after the written ones.
  EXPECT_EQ(out[2].plateText, "kept");
  EXPECT_EQ(out[2].timeString, "kept time");
  EXPECT_EQ(out[2].speed, 9);
  // Every field of the wide report is copied, and its text comes back in converted form.
  EXPECT_EQ(out[0].plateText, "서울12가3456");
  EXPECT_EQ(out[0].timeString, "20240307_080509_042");
  EXPECT_EQ(out[0].x, 10);
  EXPECT_EQ(out[0].y, 20);
  EXPECT_EQ(out[0].width, 120);
  EXPECT_EQ(out[0].height, 40);
  EXPECT_EQ(out[0].speed, 42);
  EXPECT_EQ(out[0].direction, 1);
  EXPECT_EQ(out[0].roiIndex, 3);
  EXPECT_EQ(out[1].plateText, "12나3456");
  // The stored plate width is that of the last written report (80), not that of the last report,
  // which was skipped.
  EXPECT_EQ(g_latestWidthPlate, 80);

  // 80 is below the plate lower bound of 100 (see the table below), so the first call gives 1/0
  // and clears the width, and the second call has nothing left to judge.
  int code = -1, detail = -1;
  lpr.GetEngineMessage(code, detail);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(detail, 0);
  lpr.GetEngineMessage(code, detail);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(detail, 0);
}

TEST_F(ResultTest, PlateJpegIsSqueezedToAtMost200By65) {
  // A plate wider than 200 or higher than 65 is resized to exactly 200x65 with its aspect ratio
  // lost (201x40 and 120x66 both end up 200x65); a plate that fits both limits is encoded at its
  // own size.
  const struct {
    int cols, rows, channels;
    int jpegCols, jpegRows;
  } cases[] = {
      {300, 100, 3, 200, 65},
      {150, 50, 3, 150, 50},
      {201, 40, 1, 200, 65},
      {200, 65, 3, 200, 65},
      {120, 66, 1, 200, 65},
  };
  for (const auto& c : cases) {
    // A fresh script and engine for each case, so each Collect sees only this case's report.
    stagescript::Reset();
    CZorLpr lpr;
    Load(lpr);
    qelLPRDetectResult r = Report("12A3456", 0, 0, 120, 40);
    r.m_matPlate = cv::Mat(c.rows, c.cols, CV_8UC(c.channels), cv::Scalar(200, 100, 50));
    std::vector<_tagZorLprOutput> out;
    ASSERT_EQ(Collect(lpr, {r}, out), 1);
    // IMREAD_UNCHANGED keeps the channel count, so a grey plate has to decode as one channel.
    const cv::Mat decoded = cv::imdecode(out[0].jpegImage, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(decoded.empty()) << c.cols << "x" << c.rows;
    EXPECT_EQ(decoded.cols, c.jpegCols) << c.cols << "x" << c.rows;
    EXPECT_EQ(decoded.rows, c.jpegRows) << c.cols << "x" << c.rows;
    EXPECT_EQ(decoded.channels(), c.channels);
  }
}

TEST_F(ResultTest, ReusedRecordsCarryNothingOfAnEarlierVehicle) {
  CZorLpr lpr;
  Load(lpr);
  qelLPRDetectResult first = Report("12A3456", 0, 0, 120, 40);
  first.m_nSpeed = 55;
  first.m_matPlate = cv::Mat(40, 120, CV_8UC1, cv::Scalar(30));
  first.m_matRaw = cv::Mat(3, 4, CV_8UC1);
  for (int i = 0; i < 12; ++i) first.m_matRaw.data[i] = static_cast<unsigned char>(i + 1);
  std::vector<_tagZorLprOutput> out;
  ASSERT_EQ(Collect(lpr, {first}, out), 1);
  EXPECT_EQ(out[0].speed, 55);
  // The raw snapshot is copied byte by byte, in row order.
  EXPECT_EQ(out[0].rawImage, std::vector<unsigned char>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_FALSE(out[0].jpegImage.empty());

  // The next vehicle has no speed, no snapshot and no plate image.
  ASSERT_EQ(Collect(lpr, {Report("34B5678", 0, 0, 120, 40)}, out), 1);
  // Collect reuses out, so the speed, the raw image and the JPEG must be reset and not left over
  // from the first vehicle.
  EXPECT_EQ(out[0].plateText, "34나5678");
  EXPECT_EQ(out[0].speed, 0);
  EXPECT_TRUE(out[0].rawImage.empty());
  EXPECT_TRUE(out[0].jpegImage.empty());
}

TEST_F(ResultTest, DebugFlagAddsTheVoteCounts) {
  // The section is spelled in lower case here and as DebugMode elsewhere; both spellings set the
  // flag.
  const std::string ini = WriteTempFile("api_debug.ini", "[debugmode]\nUseDebugMsg = 1\n");
  CZorLpr lpr;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(lpr.SetIniFile(ini.c_str()), 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_isPrintCount, 1);
  qelLPRDetectResult r = Report("ZI12A3456", 0, 0, 120, 40);
  r.m_nWellFormedCount = 7;
  r.m_nItemCount = 9;
  std::vector<_tagZorLprOutput> out;
  ASSERT_EQ(Collect(lpr, {r}, out), 1);
  // With the flag on, the counts are appended after the converted text: the well-formed count 7,
  // then the item count 9.
  EXPECT_EQ(out[0].plateText, "서울12가3456(7!9)");
}

TEST_F(ResultTest, EngineMessageJudgesThePlateOnceAndTheRegionAlways) {
  struct Case {
    int plateWidth, roiWidth, roiHeight;
    int code, detail;
    int plateAfter;  // g_latestWidthPlate after the call
  };
  // Plate widths from 100 to 300 pass and are kept. A width below 100 gives 1/0, one above 300
  // gives 1/1, and both are cleared. A region under 200 wide or 80 high gives 2/0. An all-zero
  // case gives no verdict.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0},
      {99, 640, 480, 1, 0, 0},
      {100, 640, 480, 0, 0, 100},
      {300, 640, 480, 0, 0, 300},
      {301, 640, 480, 1, 1, 0},
      {0, 199, 500, 2, 0, 0},
      {50, 199, 500, 2, 0, 0},  // the region verdict replaces the plate verdict
      {0, 640, 79, 2, 0, 0},
      {0, 200, 80, 0, 0, 0},
  };
  CZorLpr lpr;
  for (const Case& c : cases) {
    // The globals are set directly, so this part needs no load.
    g_latestWidthPlate = c.plateWidth;
    g_latestWidthRoi = c.roiWidth;
    g_latestHeightRoi = c.roiHeight;
    int code = -1, detail = -1;
    lpr.GetEngineMessage(code, detail);
    EXPECT_EQ(code, c.code) << c.plateWidth << " " << c.roiWidth << "x" << c.roiHeight;
    EXPECT_EQ(detail, c.detail) << c.plateWidth << " " << c.roiWidth << "x" << c.roiHeight;
    // A rejected width is used up and reset to 0; an accepted one stays and is judged again on the
    // next call.
    EXPECT_EQ(g_latestWidthPlate, c.plateAfter);
  }

  // A small region accepted by RunLPR is reported at every call.
  Load(lpr);
  std::vector<unsigned char> frame(640 * 600, 0);
  _tagZorLprParam p;
  p.pixelFormat = 7;
  // 199 is one short of the region's 200-pixel minimum width.
  p.rois.push_back({0, 0, 199, 500, 1.0});
  int result = -1;
  Run(lpr, frame.data(), 640, 600, &p, &result);
  // The region globals are not cleared, so code 2 comes back on each of the three calls.
  for (int i = 0; i < 3; ++i) {
    int code = -1, detail = -1;
    lpr.GetEngineMessage(code, detail);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(detail, 0);
  }
}

// ---- configuration calls ---------------------------------------------------

TEST_F(ApiTest, SetIniFileLoadsOnceButRereadsTheDebugFlag) {
  const std::string ini = WriteTempFile("api_twice.ini", "[DebugMode]\nUseDebugMsg = 1\n");
  CZorLpr lpr;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(lpr.SetIniFile(ini.c_str()), 1);
  EXPECT_EQ(g_isPrintCount, 1);
  WriteTempFile("api_twice.ini", "[DebugMode]\nUseDebugMsg = 0\n");
  // The engine is already loaded, so the call returns 0, but the debug flag is still read again
  // from the rewritten file.
  EXPECT_EQ(lpr.SetIniFile(ini.c_str()), 0);
  EXPECT_EQ(g_isPrintCount, 0);
  WriteTempFile("api_twice.ini", "[DebugMode]\nUseDebugMsg = 3\n");
  EXPECT_EQ(lpr.SetIniFile(ini.c_str()), 0);
  // The flag keeps the number that was written, not just on or off.
  EXPECT_EQ(g_isPrintCount, 3);
  // A path that cannot be read turns the flag off.
  EXPECT_EQ(lpr.SetIniFile("/nonexistent/zorlpr.ini"), 0);
  EXPECT_EQ(g_isPrintCount, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Get().iniReaders.size(), 3u);  // the stages read the file once
}

// With the segmentation stage scripted to refuse, the engine does not count as loaded.
TEST_F(ApiTest, FailedLoadIsRetriedByTheNextSetIniFile) {
  CZorLpr lpr;
  Get().segmentationIni = 0;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(lpr.SetIniFile(m_ini.c_str()), 0);
  EXPECT_EQ(lpr.SetIniFile(nullptr), 0);
  Get().segmentationIni = 1;
  // The earlier failures left the engine unloaded, so this call loads it and returns 1.
  EXPECT_EQ(lpr.SetIniFile(m_ini.c_str()), 1);
  // Over all three calls stdout holds only these two lines; the successful call adds nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Load Segment Ini Failed\nLoad Ini Failed\n");
}

// A configuration path naming a FIFO, a folder or a device fails at once
// (the alarm ends a blocked test program) and leaves the debug flag off.
TEST_F(ApiTest, SetIniFileRefusesWhatIsNotARegularFile) {
  // A temporary file is created only to reserve a name, then replaced by a FIFO.
  const std::string fifo = WriteTempFile("api_fifo_dir", "");
  ASSERT_EQ(unlink(fifo.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO, a directory, a symbolic link to a directory and a device.
  for (const std::string& path : {fifo, ::testing::TempDir(), std::string("/proc/self"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    CZorLpr lpr;
    g_isPrintCount = 1;
    alarm(10);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(lpr.SetIniFile(path.c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Load Ini Failed\n");
    alarm(0);
    // The flag was set to 1 before the call, so this shows the refusal cleared it.
    EXPECT_EQ(g_isPrintCount, 0);
    // No stage read anything.
    EXPECT_TRUE(Get().iniReaders.empty());
  }
  unlink(fifo.c_str());
}

// Why a configuration file is refused is said once per call: by the engine's
// read while it still loads, else by the API's own read of the debug flag
// (the engine has loaded already, or the path does not fit the engine).
TEST_F(ApiTest, SetIniFileSaysOnceWhyTheFileIsRefused) {
  // The process id keeps parallel test processes from sharing a name.
  const std::string missing = ::testing::TempDir() + "api_missing_" + std::to_string(getpid()) + ".ini";
  // The path goes through a directory that does not exist, so the reason reported is still ENOENT.
  const std::string longPath = ::testing::TempDir() + std::string(200, 'd') + "/" + std::string(100, 'e') + ".ini";
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {missing, std::strerror(ENOENT)},
      {WriteTempFile("api_empty.ini", ""), "empty file"},
      {WriteTempFile("api_nul.ini", std::string("[A]\0k = 1\n", 10)), "NUL byte at offset 3"},
      {::testing::TempDir(), "not a regular file"},
      {longPath, std::strerror(ENOENT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // stderr must get exactly one line: the path, a colon and the reason.
    const std::string line = c.path + ": " + c.reason + "\n";
    // Each path is tried on a fresh engine and on an engine that is already loaded. Only the fresh
    // engine prints Load Ini Failed on stdout, but both write the same stderr line and clear the
    // flag.
    for (const bool loadedBefore : {false, true}) {
      SCOPED_TRACE(loadedBefore ? "loaded before" : "first call");
      CZorLpr lpr;
      if (loadedBefore) Load(lpr);
      g_isPrintCount = 1;
      ::testing::internal::CaptureStdout();
      ::testing::internal::CaptureStderr();
      const int loaded = lpr.SetIniFile(c.path.c_str());
      const std::string err = ::testing::internal::GetCapturedStderr();
      const std::string out = ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(loaded, 0);
      EXPECT_EQ(err, line);
      EXPECT_EQ(out, loadedBefore ? "" : "Load Ini Failed\n");
      EXPECT_EQ(g_isPrintCount, 0);
    }
  }
}

TEST_F(ApiTest, SetDistLineHandsTheFiveValuesOn) {
  CZorLpr lpr;
  ::testing::internal::CaptureStdout();
  // A null argument is refused with a message and never reaches the stage.
  EXPECT_EQ(lpr.SetDistLine(nullptr), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error: SetDistLine params\n");
  EXPECT_TRUE(Get().distLines.empty());

  _tagZorLprDistLine line = {6.0f, 1000, 10.0f, 500, 30.0f};
  // The return value is whatever the stage answers: 1 here, then 0.
  Get().distLineResult = 1;
  EXPECT_EQ(lpr.SetDistLine(&line), 1);
  Get().distLineResult = 0;
  EXPECT_EQ(lpr.SetDistLine(&line), 0);
  // Both calls reached the stage, including the one that failed.
  ASSERT_EQ(Get().distLines.size(), 2u);
  EXPECT_EQ(Get().distLines[0].cameraHeight, 6.0f);
  EXPECT_EQ(Get().distLines[0].row1, 1000);
  EXPECT_EQ(Get().distLines[0].distance1, 10.0f);
  EXPECT_EQ(Get().distLines[0].row2, 500);
  EXPECT_EQ(Get().distLines[0].distance2, 30.0f);
}

TEST_F(ApiTest, DayNightModeIsStoredOnlyWhenEnabled) {
  CZorLpr lpr;
  lpr.SetModeDayNight(true, 2);
  EXPECT_TRUE(g_isEnableDayNightMode);
  EXPECT_EQ(g_nModeDayNight, 2);
  // Disabling clears the switch but keeps the stored mode 2, ignoring 5.
  lpr.SetModeDayNight(false, 5);
  EXPECT_FALSE(g_isEnableDayNightMode);
  EXPECT_EQ(g_nModeDayNight, 2);
  // The reserved entry points are only called, with null and non-null arguments; nothing they do
  // is checked.
  lpr.Reserved1(nullptr);
  lpr.Reserved2(&lpr);
  lpr.Reserved3(nullptr);
}

TEST_F(ApiTest, ConstructionSeedsTheRandomGeneratorWithTheTime) {
  // The first number after construction is the first of a generator seeded
  // with the time of one of the seconds the construction took, not of the
  // seed the process had before.
  std::srand(12345u);
  const std::time_t before = std::time(nullptr);
  CZorLpr lpr;
  const int first = std::rand();
  const std::time_t after = std::time(nullptr);
  std::set<int> seeded;
  // Construction may cross a second boundary, so every second from before to after is tried as a
  // seed.
  for (std::time_t t = before; t <= after; t++) {
    std::srand(static_cast<unsigned int>(t));
    seeded.insert(std::rand());
  }
  EXPECT_EQ(seeded.count(first), 1u);
}

TEST_F(ApiTest, TheFreeTimeTextHasTheEngineLayout) {
  // The text built with true has 19 characters, the same length as the engine's record time
  // strings; the one built with false has 15.
  EXPECT_EQ(GetTime_pretty(true).size(), 19u);
  EXPECT_EQ(GetTime_pretty(false).size(), 15u);
}

}  // namespace
