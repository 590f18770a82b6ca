// Deterministic drawing of Korean licence plates, alone or on a vehicle in a
// road scene, with the exact truth of every character. For training data,
// reading tests, benchmarks and the demo; not part of libzorlpr.
//
// All randomness comes from the seed: the same seed and options give the same
// bytes on one machine. Only the faces of Debian's fonts-nanum and
// fonts-noto-cjk are used. Bad arguments throw std::invalid_argument; a
// missing or broken font throws std::runtime_error.
#ifndef TOOLS_RENDER_PLATERENDER_H
#define TOOLS_RENDER_PLATERENDER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace plate_render {

// kOneRow7 "12가3456", kOneRow8 "123가4567", kTwoRowUsageUpper "12가" over
// "3456", kTwoRowProvince "서울12" over "가3456".
enum class Layout { kOneRow7, kOneRow8, kTwoRowUsageUpper, kTwoRowProvince };
// kWhite: dark on white; kDarkOnLight: dark on yellow, orange or light blue;
// kLightOnDark: light on green or blue.
enum class Colours { kWhite, kDarkOnLight, kLightOnDark };

struct Font {
  std::string path;
  int face;          // face index inside the file
  std::string name;
};
// The usable faces found on this machine, in a fixed order; empty when the
// font packages are missing.
const std::vector<Font>& Fonts();

// One character (a digit, a syllable, or the two-syllable province word).
// box: the fixed character box; ink: the bound of its ink (coverage >= 1/2).
// After warps both are axis-aligned bounds of the transformed shapes.
struct CharTruth {
  std::string utf8, code;
  int row;           // 0 upper or only row, 1 lower row
  cv::Rect box, ink;
};

struct PlateTruth {
  Layout layout;
  Colours colours;
  std::string utf8, codes;   // whole text, upper row first
  cv::Rect plate;            // bound of the plate outline
  int charHeight;            // box height of the lower/only row before warps, px
  std::vector<CharTruth> chars;
  int font;                  // index into Fonts()
};

struct PlateOptions {
  int charHeight = 40;               // RenderPlate only; scenes draw it from their range
  int font = -1;                     // index into Fonts(); -1 random
  std::optional<Colours> colours;    // random when empty
  std::string codes;                 // fixed text in recognizer codes; random when empty
};

// The plate alone (BGR, the plate's bounding rectangle; the rounded corners
// show a dark holder), truth in plate pixels.
cv::Mat RenderPlate(uint32_t seed, Layout layout, const PlateOptions& options, PlateTruth& truth);

// Each effect is drawn per seed between none and its given strength; 0 turns it off.
struct SceneOptions {
  cv::Size frame{1280, 720};
  int charHeightMin = 20, charHeightMax = 60;  // lower-row character height at the nearest point
  int frames = 8;
  double maxRotateDeg = 4.0;   // rotation of the vehicle and plate
  double maxShear = 0.08;      // horizontal shear, dx per dy
  double blur = 1.0;           // largest Gaussian sigma, px
  double noise = 4.0;          // largest sensor noise sigma, grey levels
  double light = 0.5;          // uneven light (gradient, shadow), 0..1
  int jpegQuality = 60;        // lowest JPEG quality (drawn up to 95); 0 no JPEG
  std::optional<bool> movingUp;  // random when empty
  bool vehicle = true;         // false: the empty road; every draw is made as with
                               // the vehicle, so the frames differ from the vehicle's
                               // only where it stood, and the truth tells where it was
  PlateOptions plate;          // font, colours, codes
};

struct Frame {
  cv::Mat bgr;
  PlateTruth truth;   // frame pixels; may reach outside the frame when !inView
  bool inView;        // the whole plate lies inside the frame
};

struct Sequence {
  std::vector<Frame> frames;
  cv::Rect lane;      // lane region of interest: inside the frame, >= 15 character
                      // heights tall, holding the plate of every frame in view
  bool movingUp;      // away from the camera (up the image, shrinking)
};

Sequence RenderSequence(uint32_t seed, Layout layout, const SceneOptions& options);

// One glyph (a digit or a Korean code) fitted into a box as on a plate: grey
// 8-bit, dark ink on light paper. The seed varies the grey levels and the
// stroke weight, not the placement.
cv::Mat RenderGlyph(const std::string& code, int font, cv::Size box, uint32_t seed);

// Recognizer codes of the code table's usage syllables and of its province
// words, in table order: what the layouts draw besides digits.
const std::vector<std::string>& UsageCodes();
const std::vector<std::string>& ProvinceCodes();
// True for the code of a province word (drawn two syllables wide).
bool IsProvinceCode(const std::string& code);

// Plate text in recognizer codes to UTF-8 Korean (the API's conversion).
std::string CodesToUtf8(const std::string& codes);
// Tokens of a code text: each digit alone, each Korean code whole (two-letter
// codes first). Throws std::invalid_argument on anything else.
std::vector<std::string> SplitCodes(const std::string& codes);

}  // namespace plate_render

#endif
