// Plate localization on full-HD regions: one with a plate, one of noise.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "qeLPRLocatePlate.h"

namespace {

// RawDetect settings given to CLocatePlate as in-memory text rather than as a file.
const char kIni[] =
    "[RawDetect]\n"
    "max_num_chars_RAW = 9\nmin_num_chars_RAW = 3\nsootn_ngca_min = 10\nsootn_ngca_max = 300\n"
    "vyso_tot = 5\nvyso_tod = 40\nngag_tod = 40\nplotn_tod = 90\nplotn_tot = 10\n"
    "zazo_nhos = 150\nrazn_ca = 20\nNumRemove = 4\nskipMonoy = 2\nskipMonox = 2\n"
    "NumCharMajarity = 6\nUseOneRaw = 1\nThreshMonoRaw = 10\nMatrixMonoRaw = 24\n"
    "RatioExpandPlate = 300\n";

cv::Mat PlateRegion() {
  // Grey background of 110; the texture from randu adds 0 to 9, so pixels range from 110 to 119.
  cv::Mat img(1080, 1920, CV_8UC1, cv::Scalar(110));
  // Mild road texture (stronger texture crowds the characters out of the blob cap), then a plate.
  cv::Mat texture(img.size(), CV_8UC1);
  cv::randu(texture, cv::Scalar(0), cv::Scalar(10));
  img += texture;
  // A light 240x56 box holding seven dark Hershey characters spaced 30 pixels apart.
  cv::rectangle(img, cv::Rect(880, 600, 240, 56), cv::Scalar(230), cv::FILLED);
  const char* text = "12A3456";
  for (int i = 0; text[i] != '\0'; i++) {
    char one[2] = {text[i], '\0'};
    cv::putText(img, one, cv::Point(892 + i * 30, 646), cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(20), 3);
  }
  return img;
}

cv::Mat NoisyRegion() {
  cv::Mat img(1080, 1920, CV_8UC1);
  // Uniform noise blurred 3x3, giving local structure but no plate.
  cv::randu(img, cv::Scalar(0), cv::Scalar(256));
  cv::GaussianBlur(img, img, cv::Size(3, 3), 0);
  return img;
}

void RunDetect(benchmark::State& state, const cv::Mat& img) {
  CLocatePlate lp;
  std::string ini = kIni;
  // The string provides the writable char buffer that ReadIniFile takes.
  lp.ReadIniFile(&ini[0], static_cast<int>(ini.size()));
  // The benchmark argument selects the text passes; see the registration note.
  lp.m_ExDetechGreen = static_cast<int>(state.range(0));
  // One byte per pixel, allocated once outside the timed loop.
  std::vector<unsigned char> work(static_cast<size_t>(img.cols) * img.rows);
  int candidates = 0;
  for (auto _ : state) {
    // Built in each iteration, so its construction and growth are timed.
    CArray<TextRawRegion, TextRawRegion&> out;
    bool found = lp.DetectText(out, img.data, work.data(), img.cols, img.rows);
    benchmark::DoNotOptimize(found);
    candidates = out.GetSize();
  }
  // Shows the candidate count of the last iteration.
  state.counters["candidates"] = candidates;
}

void BM_DetectText_Plate(benchmark::State& state) {
  // The static image is built on the first call, outside the timed loop.
  static const cv::Mat img = PlateRegion();
  RunDetect(state, img);
}

void BM_DetectText_Noise(benchmark::State& state) {
  static const cv::Mat img = NoisyRegion();
  RunDetect(state, img);
}

}  // namespace

// Argument: 0 dark-text pass only, 1 with the light-text pass.
BENCHMARK(BM_DetectText_Plate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectText_Noise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
