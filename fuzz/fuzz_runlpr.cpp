// RunLPR on small arbitrary frames: any of the seven pixel layouts (and
// codes outside them), arbitrary regions of interest and scales, one to
// three frames per input through one recognizer loaded with the bundled
// configuration. Input: configuration variant, width, height, pixel format,
// frame count, optional speed calibration, regions, then the pixel bytes
// (repeated to fill the frame; each later frame is shifted by one row).
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "ZorLpr.h"

namespace {

const int kMaxWidth = 160;
const int kMaxHeight = 120;
std::vector<std::string> g_ini;  // paths of the configuration variants

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Scales: the refused ones, and factors up to 4 (larger ones only make the
// crops bigger).
double Scale(uint8_t v) {
  switch (v % 8) {
    case 0: return 0.0;
    case 1: return -1.0;
    case 2: return std::numeric_limits<double>::quiet_NaN();
    case 3: return std::numeric_limits<double>::infinity();
    default: return 0.25 + 3.75 * (v / 255.0);
  }
}

size_t FrameBytes(int format, size_t pixels) {
  switch (format) {
    case 1: case 2: case 3: case 4: return pixels * 3 / 2;
    case 5: return pixels * 2;
    case 7: return pixels;
    default: return pixels * 3;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string data = ZOR_FUZZ_DATA_DIR;
  std::string ini = fuzz::ReadFile(data + "/zorlpr.ini");
  if (ini.empty()) return 1;
  ini = Replace(ini, "data/models/", data + "/models/");
  const std::string full = Replace(ini, "FullImageOut = 0", "FullImageOut = 1");
  const std::string variants[] = {ini, full, Replace(full, "AssumedFps = 7", "AssumedFps = 1"),
                                  Replace(ini, "AssumedFps = 7", "AssumedFps = 2")};
  for (size_t i = 0; i < sizeof variants / sizeof variants[0]; ++i) {
    g_ini.push_back(fuzz::TempDir() + "/zorlpr" + std::to_string(i) + ".ini");
    if (!fuzz::WriteFile(g_ini.back(), variants[i])) return 1;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  const std::string& ini = g_ini[in.U8() % g_ini.size()];
  const int width = in.Range(1, kMaxWidth);
  const int height = in.Range(1, kMaxHeight);
  _tagZorLprParam param;
  param.pixelFormat = in.Range(0, 8);
  const int frames = in.Range(1, 3);
  const bool calibrate = in.Bit();
  _tagZorLprDistLine line;
  line.cameraHeight = in.F32();
  line.row1 = in.I16();
  line.distance1 = in.F32();
  line.row2 = in.I16();
  line.distance2 = in.F32();
  const int rois = in.Range(0, 3);
  for (int i = 0; i < rois; ++i) {
    _tagZorLprRoi r;
    r.x = in.I16();
    r.y = in.I16();
    r.width = in.I16();
    r.height = in.I16();
    r.scale = Scale(in.U8());
    param.rois.push_back(r);
  }
  const std::string pixels = in.Rest();
  const size_t bytes = FrameBytes(param.pixelFormat, static_cast<size_t>(width) * height);
  std::vector<unsigned char> frame(bytes + width);

  CZorLpr lpr;
  FUZZ_CHECK(lpr.SetIniFile(ini.c_str()) == 1);
  if (calibrate) lpr.SetDistLine(&line);
  for (int f = 0; f < frames; ++f) {
    for (size_t i = 0; i < frame.size(); ++i)
      frame[i] = pixels.empty() ? 0 : static_cast<unsigned char>(pixels[(i + f * width) % pixels.size()]);
    const int r = lpr.RunLPR(frame.data(), width, height, &param);
    FUZZ_CHECK(r == 0 || r == 1);
    std::vector<_tagZorLprOutput> out;
    int count = -1;
    lpr.GetResult(out, count);
    FUZZ_CHECK(count >= 0 && count <= 10 && out.size() == 10);
    int code = -1, detail = -1;
    lpr.GetEngineMessage(code, detail);
  }
  return 0;
}
