/*
 * Renders synthetic Korean licence plates, single glyphs and road scenes, each fully decided by a
 * seed, together with the true boxes of the plate and of every character. A seeded Rng draws a
 * PlateStyle, LayOut places the character slots in whole output pixels, and DrawPlate draws the
 * plate K times larger before reducing it by exactly K. RenderSequence adds a road, a vehicle
 * patch with the plate pasted in, and an affine warp per frame, then light, blur, noise and a JPEG
 * round trip; Project maps the boxes into the frame. Glyph masters are shared through one
 * mutex-guarded cache, and the order of rng draws is what keeps a seed's output the same.
 */
#include "PlateRender.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <utility>

#include <opencv2/freetype.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "PlateCode.h"
#include "ZorLpr.h"

namespace plate_render {
namespace {

// ---------------------------------------------------------------------------
// Randomness: raw std::mt19937 words (the same words on every standard library) with our
// own mapping, so results do not depend on the library's distributions.

class Rng {
 public:
  explicit Rng(uint32_t seed) : gen_(seed) {}
  uint32_t Next() { return static_cast<uint32_t>(gen_()); }
  // The 32-bit word is scaled by 2^-32, so the largest value is (2^32 - 1) / 2^32, just under 1.
  double Unit() { return Next() * (1.0 / 4294967296.0); }  // [0, 1)
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  double Signed(double magnitude) { return Range(-magnitude, magnitude); }
  int Int(int lo, int hi) {  // inclusive
    // Modulo mapping, which needs hi >= lo. For example, Int(0, 2) with the word 7 gives 7 % 3 =
    // 1.
    return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1));
  }
  bool Chance(double p) { return Unit() < p; }

 private:
  std::mt19937 gen_;
};

// ---------------------------------------------------------------------------
// Code tables (the API's english/hangul).

const int kProvinceCount = 16;

// Indices below kProvinceCount (0..15) are provinces, these two ranges are usage syllables, and
// every other index is kOther.
bool IsUsageIndex(int i) { return (i >= 16 && i <= 29) || (i >= 41 && i <= 67); }

// Linear search over the code table; -1 when the token is absent.
int CodeIndex(const std::string& code) {
  for (int i = 0; i < kPlateCodeCount; ++i)
    if (code == english[i]) return i;
  return -1;
}

bool IsDigitToken(const std::string& t) { return t.size() == 1 && t[0] >= '0' && t[0] <= '9'; }

enum class Kind { kDigit, kProvince, kUsage, kOther };

Kind KindOf(const std::string& token) {
  // Digits are tested first, so "0".."9" count as digits whatever the table holds.
  if (IsDigitToken(token)) return Kind::kDigit;
  const int i = CodeIndex(token);
  if (i >= 0 && i < kProvinceCount) return Kind::kProvince;
  if (i >= 0 && IsUsageIndex(i)) return Kind::kUsage;
  return Kind::kOther;
}

std::string TokenUtf8(const std::string& token) {
  if (IsDigitToken(token)) return token;
  const int i = CodeIndex(token);
  // An unknown code throws instead of drawing nothing.
  if (i < 0) throw std::invalid_argument("plate_render: unknown code \"" + token + "\"");
  return hangul[i];
}

// Token kinds of each layout, upper row first, and the row of each token.
struct Pattern {
  std::vector<Kind> kinds;
  std::vector<int> rows;
};

Pattern PatternOf(Layout layout) {
  const Kind D = Kind::kDigit, U = Kind::kUsage, P = Kind::kProvince;
  switch (layout) {
    // kinds and rows are parallel: entry i gives the kind and the row of token i.
    case Layout::kOneRow7: return {{D, D, U, D, D, D, D}, {0, 0, 0, 0, 0, 0, 0}};
    case Layout::kOneRow8: return {{D, D, D, U, D, D, D, D}, {0, 0, 0, 0, 0, 0, 0, 0}};
    case Layout::kTwoRowUsageUpper: return {{D, D, U, D, D, D, D}, {0, 0, 0, 1, 1, 1, 1}};
    case Layout::kTwoRowProvince: return {{P, D, D, U, D, D, D, D}, {0, 0, 0, 1, 1, 1, 1, 1}};
  }
  // Reached only for a value outside the enumerators listed above.
  throw std::invalid_argument("plate_render: unknown layout");
}

bool TwoRows(Layout layout) {
  return layout == Layout::kTwoRowUsageUpper || layout == Layout::kTwoRowProvince;
}

std::vector<std::string> PlateTokens(Rng& rng, Layout layout, const std::string& fixed) {
  const Pattern pattern = PatternOf(layout);
  std::vector<std::string> tokens;
  for (Kind kind : pattern.kinds) {
    // Always draw, so that a fixed text leaves the rest of the plate as it was.
    const uint32_t r = rng.Next();
    if (kind == Kind::kDigit) {
      tokens.push_back(std::string(1, static_cast<char>('0' + r % 10)));
    } else if (kind == Kind::kProvince) {
      tokens.push_back(english[r % kProvinceCount]);
    } else {
      std::vector<int> usage;
      for (int i = 0; i < kPlateCodeCount; ++i)
        if (IsUsageIndex(i)) usage.push_back(i);
      // The usage list is rebuilt on each call, and r modulo its size picks an entry.
      tokens.push_back(english[usage[r % usage.size()]]);
    }
  }
  if (fixed.empty()) return tokens;
  tokens = SplitCodes(fixed);
  bool ok = tokens.size() == pattern.kinds.size();
  // Fixed text must split into exactly as many tokens as the layout has slots, each of the same
  // kind in the same position; otherwise it throws.
  for (size_t i = 0; ok && i < tokens.size(); ++i) ok = KindOf(tokens[i]) == pattern.kinds[i];
  if (!ok) throw std::invalid_argument("plate_render: \"" + fixed + "\" does not fit the layout");
  return tokens;
}

// ---------------------------------------------------------------------------
// Fonts and glyph masters.

struct FaceSpec {
  const char* path;
  int face;
  const char* name;
};

// Only the files present on disk enter Fonts(), in this order. Font indices therefore count into
// Fonts(), not into this table.
const FaceSpec kFaces[] = {
    {"/usr/share/fonts/truetype/nanum/NanumGothic.ttf", 0, "NanumGothic"},
    {"/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf", 0, "NanumGothicBold"},
    {"/usr/share/fonts/truetype/nanum/NanumBarunGothic.ttf", 0, "NanumBarunGothic"},
    {"/usr/share/fonts/truetype/nanum/NanumBarunGothicBold.ttf", 0, "NanumBarunGothicBold"},
    {"/usr/share/fonts/truetype/nanum/NanumSquareR.ttf", 0, "NanumSquareR"},
    {"/usr/share/fonts/truetype/nanum/NanumSquareB.ttf", 0, "NanumSquareB"},
    {"/usr/share/fonts/truetype/nanum/NanumSquareRoundR.ttf", 0, "NanumSquareRoundR"},
    {"/usr/share/fonts/truetype/nanum/NanumSquareRoundB.ttf", 0, "NanumSquareRoundB"},
    // Face 1 of the CJK collections is the Korean one.
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 1, "NotoSansCJK-Regular KR"},
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 1, "NotoSansCJK-Bold KR"},
};

const int kGlyphPx = 256;  // freetype size of the glyph masters

// A glyph drawn large: coverage (255 full ink) cropped to its ink, and the
// typical stroke width in its pixels.
struct Master {
  cv::Mat cov;
  double stroke;
};

class GlyphCache {
 public:
  // Holds the lock for the lookup and for any drawing. The returned reference stays valid after
  // the lock is released because std::map never moves its entries and none are removed.
  const Master& Get(int font, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto key = std::make_pair(font, text);
    auto it = masters_.find(key);
    if (it != masters_.end()) return it->second;
    return masters_.emplace(key, Draw(font, text)).first->second;
  }

 private:
  Master Draw(int font, const std::string& text) {
    const std::vector<Font>& fonts = Fonts();
    // The freetype face for a font index is created on first use and kept.
    if (faces_.size() < fonts.size()) faces_.resize(fonts.size());
    if (faces_[font].empty()) {
      faces_[font] = cv::freetype::createFreeType2();
      faces_[font]->loadFontData(fonts[font].path, fonts[font].face);
    }
    int letters = 0;  // UTF-8 sequences
    // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx). A two-syllable word of 6
    // bytes gives 2 letters and a canvas 3 * 256 wide.
    for (unsigned char ch : text) letters += (ch & 0xC0) != 0x80;
    cv::Mat canvas(2 * kGlyphPx, (letters + 1) * kGlyphPx, CV_8UC3, cv::Scalar::all(0));
    faces_[font]->putText(canvas, text, cv::Point(kGlyphPx / 2, kGlyphPx / 2), kGlyphPx, cv::Scalar::all(255),
                          -1, cv::LINE_AA, false);
    cv::Mat cov;
    // The text is drawn in grey, so channel 0 alone holds the coverage.
    cv::extractChannel(canvas, cov, 0);
    // The bound of the non-zero pixels is the glyph's ink.
    const cv::Rect ink = cv::boundingRect(cov);
    if (ink.area() == 0)
      throw std::runtime_error("plate_render: " + fonts[font].name + " draws no ink for \"" + text + "\"");
    // Ink that touches the canvas border may be clipped, so the font is refused for this text.
    if (ink.x == 0 || ink.y == 0 || ink.br().x == canvas.cols || ink.br().y == canvas.rows)
      throw std::runtime_error("plate_render: " + fonts[font].name + " draws \"" + text + "\" off its canvas");
    Master m;
    m.cov = cov(ink).clone();
    // Stroke width of long strokes: area / (perimeter / 2).
    cv::Mat solid = m.cov >= 128;
    std::vector<std::vector<cv::Point> > contours;
    cv::findContours(solid, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    double perimeter = 0.0;
    for (const auto& c : contours) perimeter += cv::arcLength(c, true);
    // For a long 100 x 10 bar, the area is 1000 and the perimeter is about 220, so 2 * 1000 / 220
    // = 9.1, close to the stroke width of 10.
    m.stroke = perimeter > 0.0 ? 2.0 * cv::countNonZero(solid) / perimeter : 0.0;
    return m;
  }

  std::mutex mutex_;
  std::vector<cv::Ptr<cv::freetype::FreeType2> > faces_;
  std::map<std::pair<int, std::string>, Master> masters_;  // entries are never removed
};

GlyphCache& Cache() {
  // A function-local static shared by every caller; GlyphCache's mutex serialises access to it.
  static GlyphCache cache;
  return cache;
}

void CheckFont(int font) {
  // Having no fonts at all is a runtime error; an index outside the list is an invalid argument.
  if (Fonts().empty()) throw std::runtime_error("plate_render: no fonts (install fonts-nanum and fonts-noto-cjk)");
  if (font < 0 || font >= static_cast<int>(Fonts().size()))
    throw std::invalid_argument("plate_render: font index out of range");
}

// The glyph fitted into a box as plates are made: it fills the box height;
// it fills the box width too unless that would widen it, in which case it
// keeps its own proportions and is centred. Squeezed glyphs get their
// vertical strokes thickened by `weight` (0..1) of the width they lose.
cv::Mat FitGlyph(const Master& m, cv::Size box, double weight) {
  cv::Mat src = m.cov;
  const double sy = static_cast<double>(box.height) / src.rows;
  double sx = static_cast<double>(box.width) / src.cols;
  // The glyph is squeezed when sx < sy. Its strokes are widened by r on each side, where r = 0.5 *
  // weight * stroke * (sy / sx - 1). With stroke 30, sy / sx = 1.5 and weight 0.6, r = lround(4.5)
  // = 5.
  if (weight > 0.0 && sx < sy) {
    const int r = static_cast<int>(std::lround(0.5 * weight * m.stroke * (sy / sx - 1.0)));
    if (r > 0) {
      cv::Mat padded;
      // The padding keeps the widened edge strokes from being cut off. The wider source then needs
      // sx recomputed.
      cv::copyMakeBorder(src, padded, 0, 0, r, r, cv::BORDER_CONSTANT, cv::Scalar(0));
      cv::dilate(padded, src, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 1)));
      sx = static_cast<double>(box.width) / src.cols;
    }
  }
  int w = box.width;
  if (sx > sy) w = std::clamp(static_cast<int>(std::lround(src.cols * sy)), 1, box.width);
  cv::Mat fitted;
  cv::resize(src, fitted, cv::Size(w, box.height), 0, 0, cv::INTER_AREA);
  cv::Mat out = cv::Mat::zeros(box, CV_8U);
  fitted.copyTo(out(cv::Rect((box.width - w) / 2, 0, w, box.height)));
  return out;
}

// ---------------------------------------------------------------------------
// The plate. Laid out in whole output pixels, drawn K times larger and
// reduced by exactly K, so that every box edge falls on a pixel edge.

const int kEnlargedChar = 160;  // least character height of the enlarged drawing, px

// lround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int Round(double v) { return static_cast<int>(std::lround(v)); }

struct Slot {
  std::string code;
  int row;
  cv::Rect box;
};

struct Geometry {
  cv::Size size;
  std::vector<Slot> slots;
  std::vector<cv::Point2d> bolts;  // decorations in output pixels
  double boltRadius, cornerRadius, rimInset, rimWidth;
};

// Character boxes of real plates: digits about twice as high as wide, the
// syllable a tenth wider than a digit, the province word two syllables wide;
// small even gaps between digits and a larger one around Korean tokens.
Geometry LayOut(Layout layout, const std::vector<std::string>& tokens, int h) {
  const Pattern pattern = PatternOf(layout);
  const bool two = TwoRows(layout);
  const double aspect = layout == Layout::kOneRow8 ? 0.49 : 0.52;  // digit width / height
  const double gapDigit = two ? 0.08 : 0.06, gapKorean = two ? 0.14 : 0.12;
  // On two-row plates the upper row is 0.6 h high: h = 50 gives 30 above and 50 below.
  const int rowHeight[2] = {two ? std::max(1, Round(0.6 * h)) : h, h};

  // Widths and x positions within each row, starting at 0.
  std::vector<int> x(tokens.size()), w(tokens.size());
  int rowWidth[2] = {0, 0};
  for (size_t i = 0; i < tokens.size(); ++i) {
    const int r = pattern.rows[i], rh = rowHeight[r];
    // For one row with h = 50, a digit is Round(26) = 26 wide, a syllable Round(28.6) = 29, and a
    // province word 58.
    const int digit = std::max(1, Round(aspect * rh)), syllable = std::max(1, Round(1.1 * aspect * rh));
    w[i] = pattern.kinds[i] == Kind::kDigit ? digit : pattern.kinds[i] == Kind::kUsage ? syllable : 2 * syllable;
    if (i > 0 && pattern.rows[i - 1] == r) {
      const bool korean = pattern.kinds[i] != Kind::kDigit || pattern.kinds[i - 1] != Kind::kDigit;
      const int digitGap = std::max(1, Round(gapDigit * rh));
      // Two digits get digitGap, which is 3 for h = 50. A gap next to any Korean token gets at
      // least digitGap + 1, here Round(6) = 6.
      rowWidth[r] += korean ? std::max(digitGap + 1, Round(gapKorean * rh)) : digitGap;
    }
    x[i] = rowWidth[r];
    rowWidth[r] += w[i];
  }

  Geometry g;
  const int marginY = Round((two ? 0.12 : 0.17) * h);
  const int marginX = Round((two ? 0.45 : 0.62) * h);
  const int rowGap = Round(0.1 * h);
  const int widest = std::max(rowWidth[0], rowWidth[1]);
  const int height = two ? 2 * marginY + rowHeight[0] + rowGap + rowHeight[1] : 2 * marginY + h;
  int width = widest + 2 * marginX;
  // A two-row plate is never narrower than 1.95 times its height.
  if (two) width = std::max(width, Round(1.95 * height));
  g.size = cv::Size(width, height);
  const int rowTop[2] = {marginY, marginY + rowHeight[0] + rowGap};
  for (size_t i = 0; i < tokens.size(); ++i) {
    const int r = pattern.rows[i];
    // Each row is centred on its own; integer division puts an odd leftover pixel on the right.
    const int left = (width - rowWidth[r]) / 2;
    g.slots.push_back({tokens[i], r, cv::Rect(left + x[i], rowTop[r], w[i], rowHeight[r])});
  }
  const double boltY = two ? rowTop[0] + rowHeight[0] / 2.0 : height / 2.0;
  // Bolts sit halfway across the free margin beside the upper row, at that row's middle height.
  const double freeX = (width - rowWidth[0]) / 2.0;  // beside the upper or only row
  g.bolts = {cv::Point2d(freeX / 2, boltY), cv::Point2d(width - freeX / 2, boltY)};
  g.boltRadius = 0.06 * h;
  g.cornerRadius = 0.09 * h;
  g.rimInset = 0.035 * h;
  g.rimWidth = 0.022 * h;
  return g;
}

// Outline of a rounded rectangle, integer points.
std::vector<cv::Point> RoundedRect(cv::Rect r, int radius) {
  // The radius is clamped to 0..half the shorter side, so the four corner arcs cannot cross.
  radius = std::max(0, std::min(radius, std::min(r.width, r.height) / 2));
  std::vector<cv::Point> out, arc;
  const int x0 = r.x + radius, y0 = r.y + radius;
  const int x1 = r.x + r.width - 1 - radius, y1 = r.y + r.height - 1 - radius;
  const cv::Point centres[4] = {{x1, y1}, {x0, y1}, {x0, y0}, {x1, y0}};
  for (int k = 0; k < 4; ++k) {
    // The arcs go in 10-degree steps from bottom-right through bottom-left and top-left to
    // top-right. Each quarter continues where the last one ended, giving one closed outline.
    cv::ellipse2Poly(centres[k], cv::Size(radius, radius), 0, 90 * k, 90 * (k + 1), 10, arc);
    out.insert(out.end(), arc.begin(), arc.end());
  }
  return out;
}

// Everything the seed decides about a plate, whatever its size.
struct PlateStyle {
  Layout layout;
  Colours colours;
  int font;
  std::vector<std::string> tokens;
  std::string codes, utf8;
  double widthMm;  // real width of this plate kind
  cv::Vec3d paper, ink;
  double weight, gradient, metal;
  bool rim, bolts;
};

PlateStyle DrawPlateStyle(Rng& rng, Layout layout, const PlateOptions& options) {
  PlateStyle st;
  st.layout = layout;
  st.widthMm = TwoRows(layout) ? 335.0 : 520.0;
  // This throws before the font draw is taken modulo an empty list's size.
  if (Fonts().empty()) CheckFont(0);
  if (options.font < -1) throw std::invalid_argument("plate_render: font index out of range");
  // Both words are drawn even when options fix the font or colours, so tokens and palette keep
  // their place in the seed's stream.
  const uint32_t fontDraw = rng.Next(), colourDraw = rng.Next();
  st.font = options.font >= 0 ? options.font : static_cast<int>(fontDraw % Fonts().size());
  CheckFont(st.font);
  // colourDraw % 3 picks one of the first three Colours values.
  st.colours = options.colours ? *options.colours : static_cast<Colours>(colourDraw % 3);
  st.tokens = PlateTokens(rng, layout, options.codes);
  for (const std::string& t : st.tokens) st.codes += t;
  st.utf8 = CodesToUtf8(st.codes);

  // Palette, BGR.
  const int shade = rng.Int(0, 2);
  const double bright = rng.Range(0.92, 1.03);
  switch (st.colours) {
    case Colours::kWhite:
      st.paper = cv::Vec3d(244, 246, 246) * bright;
      st.ink = cv::Vec3d(22, 22, 24);
      break;
    case Colours::kDarkOnLight: {
      const cv::Vec3d papers[3] = {{28, 196, 246}, {40, 140, 236}, {236, 206, 150}};  // yellow, orange, light blue
      st.paper = papers[shade] * bright;
      st.ink = shade == 2 ? cv::Vec3d(70, 36, 20) : cv::Vec3d(24, 24, 26);
      break;
    }
    case Colours::kLightOnDark: {
      const cv::Vec3d papers[3] = {{62, 112, 34}, {48, 88, 26}, {120, 62, 20}};  // green, dark green, blue
      st.paper = papers[shade] * bright;
      st.ink = cv::Vec3d(236, 240, 238);
      break;
    }
  }
  st.weight = rng.Range(0.4, 0.8);
  st.rim = rng.Chance(0.6);
  st.bolts = rng.Chance(0.5);
  st.gradient = rng.Signed(0.06);
  st.metal = rng.Range(130, 200);
  return st;
}

struct DrawnPlate {
  cv::Mat bgr, alpha;  // alpha 255 inside the outline
  std::vector<Slot> slots;
  std::vector<std::vector<cv::Point2d> > inkHull;  // per slot: pixel corners, edge coordinates
};

DrawnPlate DrawPlate(const PlateStyle& st, int h) {
  const Geometry g = LayOut(st.layout, st.tokens, h);
  // K = ceil(160 / h), at least 1. h = 50 gives K = 4, an enlarged height of 200, while h = 200
  // gives K = 1.
  const int K = std::max(1, (kEnlargedChar + h - 1) / h);
  const cv::Size size = g.size * K;
  DrawnPlate p;
  p.slots = g.slots;
  cv::Mat cover = cv::Mat::zeros(size, CV_8U);
  for (const Slot& s : g.slots) {
    const cv::Rect box(s.box.tl() * K, s.box.size() * K);
    const cv::Mat glyph = FitGlyph(Cache().Get(st.font, TokenUtf8(s.code)), box.size(), st.weight);
    glyph.copyTo(cover(box));
    std::vector<cv::Point> inkPixels, hull;
    // Ink is coverage of at least 128, in enlarged pixels.
    cv::findNonZero(glyph >= 128, inkPixels);
    if (inkPixels.empty())
      throw std::runtime_error("plate_render: " + Fonts()[st.font].name + " leaves no ink for " + s.code);
    cv::convexHull(inkPixels, hull);
    std::vector<cv::Point2d> corners;
    // Each hull pixel gives its four corners, divided by K. With K = 4, pixel (9, 3) of a box at
    // the origin spans 2.25..2.5 by 0.75..1.0 in output edge coordinates.
    for (const cv::Point& q : hull)
      for (int dy = 0; dy <= 1; ++dy)
        for (int dx = 0; dx <= 1; ++dx)
          corners.emplace_back(static_cast<double>(box.x + q.x + dx) / K, static_cast<double>(box.y + q.y + dy) / K);
    p.inkHull.push_back(corners);
  }
  const int corner = Round(g.cornerRadius * K);
  // The rim is drawn into the coverage, so it takes the ink colour. Its corner radius is reduced
  // by the inset so it follows the outline.
  if (st.rim) {
    const int in = Round(g.rimInset * K);
    const std::vector<cv::Point> rimLine =
        RoundedRect(cv::Rect(in, in, size.width - 2 * in, size.height - 2 * in), std::max(1, corner - in));
    cv::polylines(cover, std::vector<std::vector<cv::Point> >{rimLine}, true, cv::Scalar(255),
                  std::max(1, Round(g.rimWidth * K)), cv::LINE_AA);
  }

  cv::Mat bgr(size, CV_8UC3);
  for (int y = 0; y < size.height; ++y) {
    // Paper brightness runs from 1 - gradient / 2 at the top row to nearly 1 + gradient / 2 at the
    // bottom.
    const cv::Vec3d base = st.paper * (1.0 + st.gradient * (static_cast<double>(y) / size.height - 0.5));
    const uchar* c = cover.ptr<uchar>(y);
    cv::Vec3b* out = bgr.ptr<cv::Vec3b>(y);
    for (int x = 0; x < size.width; ++x) {
      const double a = c[x] / 255.0;
      // Each pixel is paper blended toward ink by its coverage.
      for (int k = 0; k < 3; ++k) out[x][k] = cv::saturate_cast<uchar>(base[k] * (1.0 - a) + st.ink[k] * a);
    }
  }
  if (st.bolts) {
    const int r = std::max(1, Round(g.boltRadius * K));
    for (const cv::Point2d& b : g.bolts) {
      const cv::Point c(Round(b.x * K), Round(b.y * K));
      cv::circle(bgr, c, r, cv::Scalar::all(st.metal), cv::FILLED, cv::LINE_AA);
      cv::circle(bgr, c, r, cv::Scalar::all(st.metal * 0.55), std::max(1, r / 4), cv::LINE_AA);
      cv::circle(bgr, c - cv::Point(r / 3, r / 3), std::max(1, r / 4), cv::Scalar::all(std::min(255.0, st.metal * 1.3)),
                 cv::FILLED, cv::LINE_AA);
    }
  }
  cv::Mat alpha = cv::Mat::zeros(size, CV_8U);
  // Alpha is the anti-aliased rounded outline; outside it the caller shows its own background.
  cv::fillPoly(alpha, std::vector<std::vector<cv::Point> >{RoundedRect(cv::Rect(cv::Point(0, 0), size), corner)},
               cv::Scalar(255), cv::LINE_AA);
  if (K == 1) {
    p.bgr = bgr;
    p.alpha = alpha;
  } else {
    // The enlarged size is exactly g.size * K. INTER_AREA therefore averages whole K x K blocks,
    // and every slot edge lands on an output pixel edge.
    cv::resize(bgr, p.bgr, g.size, 0, 0, cv::INTER_AREA);
    cv::resize(alpha, p.alpha, g.size, 0, 0, cv::INTER_AREA);
  }
  return p;
}

// Axis-aligned bound, in whole pixels, of points (edge coordinates) mapped by A.
cv::Rect BoundOf(const std::vector<cv::Point2d>& points, const cv::Matx23d& A) {
  // Each point is mapped by A, and the extremes are rounded to the nearest edge with floor(v +
  // 0.5). x0 = 3.4 and x1 = 10.6 give left 3 and width 8.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const cv::Point2d& p : points) {
    const double x = A(0, 0) * p.x + A(0, 1) * p.y + A(0, 2);
    const double y = A(1, 0) * p.x + A(1, 1) * p.y + A(1, 2);
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  const int l = static_cast<int>(std::floor(x0 + 0.5)), t = static_cast<int>(std::floor(y0 + 0.5));
  return cv::Rect(l, t, static_cast<int>(std::floor(x1 + 0.5)) - l, static_cast<int>(std::floor(y1 + 0.5)) - t);
}

std::vector<cv::Point2d> Corners(cv::Rect r) {
  // These are edge coordinates: x + width is the right edge of the last pixel, not a pixel centre.
  return {cv::Point2d(r.x, r.y), cv::Point2d(r.x + r.width, r.y), cv::Point2d(r.x, r.y + r.height),
          cv::Point2d(r.x + r.width, r.y + r.height)};
}

// Truth of a drawn plate mapped by A (plate edge coordinates to output edge coordinates).
PlateTruth Project(const PlateStyle& st, const DrawnPlate& p, const cv::Matx23d& A, int charHeight) {
  PlateTruth t;
  t.layout = st.layout;
  t.colours = st.colours;
  t.utf8 = st.utf8;
  t.codes = st.codes;
  t.font = st.font;
  t.charHeight = charHeight;
  // The plate box bounds the whole drawn image, corners included, not the rounded outline.
  t.plate = BoundOf(Corners(cv::Rect(cv::Point(0, 0), p.bgr.size())), A);
  for (size_t i = 0; i < p.slots.size(); ++i) {
    const Slot& s = p.slots[i];
    // Per slot there are two bounds: the full slot box and the mapped convex hull of the glyph's
    // ink.
    t.chars.push_back({TokenUtf8(s.code), s.code, s.row, BoundOf(Corners(s.box), A), BoundOf(p.inkHull[i], A)});
  }
  return t;
}

void CheckCharHeight(int h) {
  // Character heights outside 6..1000 pixels are refused by every entry point that takes one.
  if (h < 6 || h > 1000) throw std::invalid_argument("plate_render: character height out of range (6..1000)");
}

// ---------------------------------------------------------------------------
// Scene.

// Affine map in edge coordinates (pixel i spans [i, i+1)) to the pixel-centre
// form that cv::warpAffine takes, shifted by the destination origin.
cv::Matx23d CentreForm(const cv::Matx23d& A, cv::Point origin) {
  cv::Matx23d M = A;
  // Edge pixel u spans u..u+1, with its centre at u + 0.5. Mapping the centre and subtracting 0.5
  // adds 0.5 * (a00 + a01) - 0.5 to the offset. The roi origin is subtracted so the warp writes an
  // roi-sized image.
  M(0, 2) += 0.5 * (A(0, 0) + A(0, 1)) - 0.5 - origin.x;
  M(1, 2) += 0.5 * (A(1, 0) + A(1, 1)) - 0.5 - origin.y;
  return M;
}

// C(p) = A(B(p)); the 2 x 2 parts multiply and B's offset is carried through A.
cv::Matx23d Compose(const cv::Matx23d& A, const cv::Matx23d& B) {  // A after B
  cv::Matx23d C;
  for (int r = 0; r < 2; ++r) {
    C(r, 0) = A(r, 0) * B(0, 0) + A(r, 1) * B(1, 0);
    C(r, 1) = A(r, 0) * B(0, 1) + A(r, 1) * B(1, 1);
    C(r, 2) = A(r, 0) * B(0, 2) + A(r, 1) * B(1, 2) + A(r, 2);
  }
  return C;
}

struct VehicleStyle {
  cv::Vec3d body;
  double widthMm;
  bool rear;          // seen from behind (moving away)
  bool slats;         // grille with horizontal slats
  bool holder;        // dark plate holder around the plate
  cv::Vec3d lamp;
  double sheen;       // brighter at the top, darker at the bottom
};

VehicleStyle DrawStyle(Rng& rng, bool rear) {
  const cv::Vec3d bodies[8] = {{232, 232, 230}, {188, 188, 182}, {118, 118, 114}, {30, 30, 32},
                               {96, 44, 22},    {32, 32, 160},   {150, 186, 204}, {48, 78, 40}};
  VehicleStyle s;
  // Int(0, 7) indexes the eight body colours, and the range draw varies their brightness.
  s.body = bodies[rng.Int(0, 7)] * rng.Range(0.9, 1.05);
  s.widthMm = rng.Range(1650, 1850);
  s.rear = rear;
  s.slats = rng.Chance(0.6);
  s.holder = rng.Chance(0.6);
  // Tail lamps are red (channel 2 of BGR); headlamps are a light grey.
  s.lamp = rear ? cv::Vec3d(40, 40, rng.Range(150, 200)) : cv::Vec3d::all(rng.Range(185, 225));
  s.sheen = rng.Range(0.0, 0.3);
  return s;
}

// Draws the vehicle into patch (colour, premultiplied over black) and mask,
// in millimetres around the plate centre c (patch edge coordinates).
class VehiclePainter {
 public:
  VehiclePainter(cv::Mat& bgr, cv::Mat& mask, cv::Point2d c, double pxmm) : bgr_(bgr), mask_(mask), c_(c), k_(pxmm) {}

  void Poly(const std::vector<cv::Point2d>& mm, const cv::Vec3d& colour, int alpha = 255) {
    std::vector<cv::Point> pts;
    for (const cv::Point2d& p : mm)
      pts.emplace_back(Round(((c_.x + p.x * k_) - 0.5) * 16), Round(((c_.y + p.y * k_) - 0.5) * 16));
    const std::vector<std::vector<cv::Point> > polys{pts};
    // Colour is premultiplied by alpha / 255. Later shapes overwrite both images rather than
    // compositing, so each draw replaces what lies under it.
    cv::fillPoly(bgr_, polys, cv::Scalar(colour[0], colour[1], colour[2]) * (alpha / 255.0), cv::LINE_AA, 4);
    cv::fillPoly(mask_, polys, cv::Scalar(alpha), cv::LINE_AA, 4);
  }
  void Box(double x0, double y0, double x1, double y1, const cv::Vec3d& colour, int alpha = 255) {
    Poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, colour, alpha);
  }

 private:
  cv::Mat& bgr_;
  cv::Mat& mask_;
  cv::Point2d c_;
  double k_;
};

// Patch extents in millimetres around the plate centre: 1300 above it, 480 below it, and 80 beyond
// each side of the body.
const double kPatchTopMm = -1300, kPatchBottomMm = 480, kPatchSideMm = 80;

void DrawVehicle(VehiclePainter& p, const VehicleStyle& s, double plateWmm, double plateHmm) {
  const double hw = s.widthMm / 2;
  const cv::Vec3d dark(28, 28, 30), glass(58, 52, 48);
  // Drawing order decides what shows: each later box or polygon replaces the earlier ones where
  // they overlap.
  p.Box(-hw - 40, 250, hw + 40, 460, cv::Vec3d(0, 0, 0), 150);              // shadow on the road
  p.Box(-hw + 20, 140, -hw + 240, 420, cv::Vec3d(22, 22, 22));             // tyres
  p.Box(hw - 240, 140, hw - 20, 420, cv::Vec3d(22, 22, 22));
  p.Poly({{-hw + 60, -760}, {hw - 60, -760}, {hw, -600}, {hw, 200}, {hw - 60, 280}, {-hw + 60, 280}, {-hw, 200},
          {-hw, -600}},
         s.body);                                                           // body
  p.Poly({{-hw + 70, -760}, {hw - 70, -760}, {hw - 260, -1300}, {-hw + 260, -1300}}, s.body * 0.9);  // pillars, roof
  p.Poly({{-hw + 130, -790}, {hw - 130, -790}, {hw - 300, -1280}, {-hw + 300, -1280}}, glass);       // window
  p.Box(-hw + 40, -740, hw - 40, -360, s.body * 1.06);                      // hood or boot lid
  if (s.rear) {
    p.Box(-hw + 30, -430, -hw + 330, -250, s.lamp);                         // tail lamps
    p.Box(hw - 330, -430, hw - 30, -250, s.lamp);
  } else {
    p.Box(-hw + 30, -340, -hw + 380, -200, s.lamp);                         // headlamps
    p.Box(hw - 380, -340, hw - 30, -200, s.lamp);
    p.Box(-400, -300, 400, -110, dark);                                     // grille
    if (s.slats)
      for (double y = -280; y < -120; y += 40) p.Box(-390, y, 390, y + 12, dark * 2.4);
  }
  p.Box(-hw + 10, -90, hw - 10, 250, s.body * 0.9);                         // bumper
  p.Box(-hw + 300, 150, hw - 300, 230, dark);                               // lower intake
  // The recess or holder reaches 6 or 18 mm beyond the plate width and 5 or 14 mm beyond its
  // height.
  const double hx = plateWmm / 2 + (s.holder ? 18 : 6), hy = plateHmm / 2 + (s.holder ? 14 : 5);
  p.Box(-hx, -hy, hx, hy, s.holder ? dark : s.body * 0.7);                  // plate recess or holder
}

// Road seen by the camera; marks converge on the vanishing point (vx, vy).
struct Road {
  double vx, vy;          // vanishing point
  double xNear, yNear;    // a point of the vehicle's path (plate centre, nearest)
  double halfLaneNear;    // half lane width at yNear, px
  double pxmmNear;
};

cv::Mat DrawRoad(Rng& rng, cv::Size size, const Road& road) {
  const double grey = rng.Range(72, 135);
  const cv::Vec3d tint(rng.Signed(4), rng.Signed(4), rng.Signed(4));
  // Noise at 1/32 size, blurred and upscaled with cubic interpolation, makes broad blotches; grain
  // varies per pixel.
  cv::Mat low(std::max(2, size.height / 32), std::max(2, size.width / 32), CV_32F), grain(size, CV_32F);
  // The texture generator is seeded from rng, so the asphalt also follows the scene seed.
  cv::RNG texture(rng.Next());
  texture.fill(low, cv::RNG::UNIFORM, -1.0, 1.0);
  texture.fill(grain, cv::RNG::UNIFORM, -1.0, 1.0);
  cv::GaussianBlur(low, low, cv::Size(0, 0), 1.0);
  cv::resize(low, low, size, 0, 0, cv::INTER_CUBIC);
  const double lowAmp = rng.Range(6, 16), grainAmp = rng.Range(3, 9), haze = rng.Range(0, 18);
  const double foreshortening = rng.Range(0.25, 0.5);  // image rows per ground millimetre, against columns
  cv::Mat out(size, CV_8UC3);
  for (int y = 0; y < size.height; ++y) {
    const float* l = low.ptr<float>(y);
    const float* g = grain.ptr<float>(y);
    cv::Vec3b* o = out.ptr<cv::Vec3b>(y);
    // haze brightens the road toward the top row.
    const double base = grey + haze * (1.0 - static_cast<double>(y) / size.height);
    for (int x = 0; x < size.width; ++x) {
      const double v = base + lowAmp * l[x] + grainAmp * g[x];
      for (int k = 0; k < 3; ++k) o[x][k] = cv::saturate_cast<uchar>(v + tint[k]);
    }
  }
  // Lane marks: the vehicle's lane boundaries and the next ones, dashed or solid.
  const double scaleNear = road.yNear - road.vy;
  for (int side = -1; side <= 1; side += 2) {
    // Lane offsets 1 and 3 half-widths mark the vehicle's own lane boundaries and the next ones
    // out, on both sides.
    for (int lane = 1; lane <= 3; lane += 2) {
      const bool dashed = rng.Chance(0.7), yellow = rng.Chance(0.15);
      const double bright = rng.Range(170, 235), phase = rng.Unit();
      const cv::Vec3d colour = yellow ? cv::Vec3d(40, bright * 0.8, bright) : cv::Vec3d::all(bright);
      auto xAt = [&](double y) {
        const double k = (y - road.vy) / scaleNear;
        // At y = vy the mark is at vx. At yNear it is at xNear ± lane * halfLaneNear.
        return road.vx + (road.xNear - road.vx) * k + side * lane * road.halfLaneNear * k;
      };
      auto halfWidthAt = [&](double y) { return 75.0 * road.pxmmNear * (y - road.vy) / scaleNear; };
      double y = 0.0;
      bool on = true;
      // Image rows per ground millimetre. The max keeps it positive above the vanishing row, so
      // every dash has a length and the loop advances.
      auto rowsPerMm = [&](double y) { return foreshortening * road.pxmmNear * std::max(1.0, y - road.vy) / scaleNear; };
      // Dashes start at a random phase above the frame, so their pattern does not begin at the top
      // row.
      if (dashed) y = -phase * 8000.0 * rowsPerMm(0.0);
      while (y < size.height) {
        // Dashes are 3 m and gaps 5 m on the ground; a solid mark is one piece down to the bottom.
        const double len = (on ? 3000.0 : 5000.0) * rowsPerMm(y);
        const double y1 = dashed ? y + len : size.height;
        if (on) {
          const double a = std::max(0.0, y), b = std::min<double>(size.height, y1);
          if (b > a) {
            std::vector<cv::Point> quad = {
                cv::Point(Round((xAt(a) - halfWidthAt(a)) * 16), Round(a * 16)),
                cv::Point(Round((xAt(a) + halfWidthAt(a)) * 16), Round(a * 16)),
                cv::Point(Round((xAt(b) + halfWidthAt(b)) * 16), Round(b * 16)),
                cv::Point(Round((xAt(b) - halfWidthAt(b)) * 16), Round(b * 16))};
            cv::fillConvexPoly(out, quad, cv::Scalar(colour[0], colour[1], colour[2]), cv::LINE_AA, 4);
          }
        }
        y = y1;
        if (dashed) on = !on;
      }
    }
  }
  return out;
}

// Uneven light as a factor per pixel (3 channels): a linear gradient and,
// sometimes, a soft shadow band across the road.
cv::Mat LightMap(Rng& rng, cv::Size size, double strength) {
  // All shadow parameters are drawn whether or not a shadow is made, so later draws stay put.
  const double angle = rng.Range(0, 2 * CV_PI), amplitude = strength * rng.Range(0.15, 0.4);
  const bool shadow = rng.Chance(0.6);
  const double depth = strength * rng.Range(0.25, 0.55);
  const double s0 = rng.Unit(), s1 = rng.Unit(), s2 = rng.Range(0.1, 0.35), tilt = rng.Signed(0.3);
  // The map is built at 1/8 size and upscaled linearly, which keeps it smooth.
  const cv::Size low(std::max(2, size.width / 8), std::max(2, size.height / 8));
  cv::Mat map(low, CV_32F), band = cv::Mat::zeros(low, CV_32F);
  if (shadow) {
    const double top = s0 * low.height, w = s2 * low.height;
    const std::vector<cv::Point> quad = {
        cv::Point(0, Round(top)), cv::Point(low.width, Round(top + tilt * low.width)),
        cv::Point(low.width, Round(top + tilt * low.width + w)), cv::Point(0, Round(top + w))};
    cv::fillConvexPoly(band, quad, cv::Scalar(1.0), cv::LINE_AA);
    cv::GaussianBlur(band, band, cv::Size(0, 0), 1.0 + 3.0 * s1);
  }
  const double diag = std::hypot(low.width, low.height);
  for (int y = 0; y < low.height; ++y) {
    float* m = map.ptr<float>(y);
    const float* b = band.ptr<float>(y);
    for (int x = 0; x < low.width; ++x) {
      const double along = ((x - low.width / 2.0) * std::cos(angle) + (y - low.height / 2.0) * std::sin(angle)) / diag;
      // Gradient factor times shadow factor. With amplitude 0.3, along 0.5, depth 0.4 and band 1:
      // 1.3 * 0.6 = 0.78.
      m[x] = static_cast<float>((1.0 + 2.0 * amplitude * along) * (1.0 - depth * b[x]));
    }
  }
  cv::resize(map, map, size, 0, 0, cv::INTER_LINEAR);
  cv::Mat map3;
  cv::merge(std::vector<cv::Mat>{map, map, map}, map3);
  return map3;
}

// Blends a warped premultiplied patch into the float frame.
void Blend(cv::Mat& frame, cv::Rect roi, const cv::Mat& colour, const cv::Mat& alpha) {
  for (int y = 0; y < roi.height; ++y) {
    cv::Vec3f* f = frame.ptr<cv::Vec3f>(roi.y + y) + roi.x;
    const cv::Vec3b* c = colour.ptr<cv::Vec3b>(y);
    const uchar* a = alpha.ptr<uchar>(y);
    for (int x = 0; x < roi.width; ++x) {
      // Premultiplied "over": the frame keeps 1 - alpha, and the already premultiplied colour is
      // added.
      const float keep = 1.0f - a[x] / 255.0f;
      for (int k = 0; k < 3; ++k) f[x][k] = f[x][k] * keep + c[x][k];
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------

const std::vector<Font>& Fonts() {
  // Built once on first call, with a thread-safe local static, from the kFaces files that open.
  static const std::vector<Font> fonts = [] {
    std::vector<Font> found;
    for (const FaceSpec& f : kFaces)
      if (std::ifstream(f.path).good()) found.push_back({f.path, f.face, f.name});
    return found;
  }();
  return fonts;
}

const std::vector<std::string>& UsageCodes() {
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kPlateCodeCount; ++i)
      if (IsUsageIndex(i)) out.push_back(english[i]);
    return out;
  }();
  return codes;
}

const std::vector<std::string>& ProvinceCodes() {
  static const std::vector<std::string> codes(english, english + kProvinceCount);
  return codes;
}

bool IsProvinceCode(const std::string& code) { return KindOf(code) == Kind::kProvince; }

std::string CodesToUtf8(const std::string& codes) {
  // ConvertEngToKor gets a local copy, so the caller's codes string is never passed on.
  std::string copy = codes;
  return ConvertEngToKor(copy);
}

std::vector<std::string> SplitCodes(const std::string& codes) {
  std::vector<std::string> tokens;
  // Greedy split: a digit first, then a two-character code in preference to a one-character one,
  // then a one-character code. Anything else throws.
  for (size_t i = 0; i < codes.size();) {
    if (IsDigitToken(codes.substr(i, 1))) {
      tokens.push_back(codes.substr(i++, 1));
    } else if (i + 1 < codes.size() && CodeIndex(codes.substr(i, 2)) >= 0) {
      tokens.push_back(codes.substr(i, 2));
      i += 2;
    } else if (CodeIndex(codes.substr(i, 1)) >= 0) {
      tokens.push_back(codes.substr(i++, 1));
    } else {
      throw std::invalid_argument("plate_render: \"" + codes + "\" is no code text");
    }
  }
  return tokens;
}

// A single plate with no scene: the outside of the rounded outline is blended to a flat dark
// holder grey. The truth uses the identity map.
cv::Mat RenderPlate(uint32_t seed, Layout layout, const PlateOptions& options, PlateTruth& truth) {
  CheckCharHeight(options.charHeight);
  Rng rng(seed);
  const PlateStyle style = DrawPlateStyle(rng, layout, options);
  const DrawnPlate s = DrawPlate(style, options.charHeight);
  cv::Mat out(s.bgr.size(), CV_8UC3);
  const cv::Vec3d holder(58, 58, 60);
  for (int y = 0; y < out.rows; ++y)
    for (int x = 0; x < out.cols; ++x) {
      const double a = s.alpha.at<uchar>(y, x) / 255.0;
      const cv::Vec3b p = s.bgr.at<cv::Vec3b>(y, x);
      for (int k = 0; k < 3; ++k) out.at<cv::Vec3b>(y, x)[k] = cv::saturate_cast<uchar>(p[k] * a + holder[k] * (1 - a));
    }
  truth = Project(style, s, cv::Matx23d(1, 0, 0, 0, 1, 0), options.charHeight);
  return out;
}

cv::Mat RenderGlyph(const std::string& code, int font, cv::Size box, uint32_t seed) {
  CheckFont(font);
  if (box.width < 2 || box.height < 2) throw std::invalid_argument("plate_render: glyph box too small");
  const std::vector<std::string> tokens = SplitCodes(code);
  if (tokens.size() != 1) throw std::invalid_argument("plate_render: \"" + code + "\" is not one code");
  Rng rng(seed);
  // ink is drawn from 0..70 and paper from 175..255. Full coverage gives ink, no coverage gives
  // paper, and 128 gives about halfway.
  const double ink = rng.Range(0, 70), paper = rng.Range(175, 255), weight = rng.Range(0.4, 0.8);
  const cv::Mat cov = FitGlyph(Cache().Get(font, TokenUtf8(tokens[0])), box, weight);
  cv::Mat out(box, CV_8U);
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x)
      out.at<uchar>(y, x) = cv::saturate_cast<uchar>(paper - (paper - ink) * cov.at<uchar>(y, x) / 255.0);
  return out;
}

Sequence RenderSequence(uint32_t seed, Layout layout, const SceneOptions& o) {
  const cv::Size frame = o.frame;
  if (frame.width < 64 || frame.height < 64 || frame.width > 8192 || frame.height > 8192)
    throw std::invalid_argument("plate_render: frame size out of range (64..8192)");
  if (o.frames < 1 || o.frames > 1000) throw std::invalid_argument("plate_render: frames out of range (1..1000)");
  CheckCharHeight(o.charHeightMin);
  CheckCharHeight(o.charHeightMax);
  if (o.charHeightMax < o.charHeightMin) throw std::invalid_argument("plate_render: charHeightMax < charHeightMin");
  if (o.maxRotateDeg < 0 || o.maxShear < 0 || o.blur < 0 || o.noise < 0 || o.light < 0 || o.light > 1 ||
      o.jpegQuality < 0 || o.jpegQuality > 100)
    throw std::invalid_argument("plate_render: effect strength out of range");
  // The lane must be 15 character heights tall and fit in the frame.
  const int cap = frame.height / 15;
  if (cap < o.charHeightMin)
    throw std::invalid_argument("plate_render: frame too low for a lane of 15 character heights");

  Rng rng(seed);
  // Character heights are whole pixels: the nearest one is at most cap.
  const double hNear = rng.Range(o.charHeightMin, std::min(o.charHeightMax, cap));
  const PlateStyle plateStyle = DrawPlateStyle(rng, layout, o.plate);
  // The nearest plate's width wNear is the scale for the margins and the lane.
  const cv::Size plateNear = LayOut(layout, plateStyle.tokens, Round(hNear)).size;
  const double wNear = plateNear.width, plateAspect = static_cast<double>(plateNear.height) / plateNear.width;
  if (frame.width < 1.5 * wNear) throw std::invalid_argument("plate_render: frame too narrow for the plate");

  const bool upDraw = rng.Chance(0.5);
  Sequence seq;
  // upDraw is taken even when movingUp is fixed, keeping the stream aligned.
  seq.movingUp = o.movingUp ? *o.movingUp : upDraw;
  const double growth = rng.Range(1.05, 1.25);
  const double hFar = hNear / growth;
  const double theta = rng.Signed(o.maxRotateDeg) * CV_PI / 180.0, shear = rng.Signed(o.maxShear);
  bool farOut = rng.Chance(0.5), nearOut = rng.Chance(0.5);
  // With fewer than 3 frames, no plate is drawn partly out of view.
  if (o.frames < 3) farOut = nearOut = false;
  const double pFar = rng.Range(0.2, 0.5), pNear = rng.Range(0.2, 0.5);
  const double marginTop = rng.Range(0.02, 0.2) * frame.height, marginBottom = rng.Range(0.02, 0.2) * frame.height;
  const double xDraw = rng.Unit(), drift = rng.Signed(0.25);
  const double laneWidthDraw = rng.Range(1.0, 1.2), laneXDraw = rng.Range(0.6, 1.5), laneYDraw = rng.Range(0.3, 1.0);
  const VehicleStyle style = DrawStyle(rng, seq.movingUp);
  const double blurSigma = o.blur * rng.Unit(), noiseSigma = o.noise * rng.Range(0.3, 1.0);
  const int jpegDraw = rng.Int(0, 1000);
  // With jpegQuality 80 and jpegDraw 37: 80 + 37 % 16 = 85. At 95 or above the quality stays as
  // given, and 0 means no JPEG.
  const int quality = o.jpegQuality > 0 ? o.jpegQuality + jpegDraw % (std::max(o.jpegQuality, 95) - o.jpegQuality + 1) : 0;

  // Rotation after shear, about the plate centre.
  const double c = std::cos(theta), s = std::sin(theta);
  // Rotation times shear: [[c, -s], [s, c]] times [[1, shear], [0, 1]].
  const cv::Matx22d L(c, c * shear - s, s, s * shear + c);
  // Half extents of the warped plate at character height h.
  auto halfHeight = [&](double h) {
    // Half of the axis-aligned bound of the warped plate at height h, with the plate width scaled
    // from wNear, plus 2 pixels.
    return (std::abs(L(1, 0)) + std::abs(L(1, 1)) * plateAspect) * wNear * h / Round(hNear) / 2 + 2;
  };
  auto halfWidth = [&](double h) {
    return (std::abs(L(0, 0)) + std::abs(L(0, 1)) * plateAspect) * wNear * h / Round(hNear) / 2 + 2;
  };
  const double eyFar = halfHeight(hFar), eyNear = halfHeight(hNear);
  // An out-of-view fraction p puts the centre at ey * (1 - 2p). With ey = 20 and p = 0.3 the
  // centre is at 8 and the top at -12, so 12 of 40 rows are cut.
  const double yFar = farOut ? eyFar * (1 - 2 * pFar) : eyFar + marginTop;
  double yNear = nearOut ? frame.height - eyNear * (1 - 2 * pNear) : frame.height - eyNear - marginBottom;
  // Keeps the near row below the far one, so the vanishing row below stays finite.
  yNear = std::max(yNear, yFar + 1.0);
  // Keep most of the vehicle in the frame when there is room for it.
  const double pxmmNear = wNear / plateStyle.widthMm;
  // Leaves room for the warped plate plus 0.3 of its width, or for 40% of the car's width if that
  // is more. When there is no room the path is centred.
  const double xLo = std::max(halfWidth(hNear) + 0.3 * wNear + 2, 0.4 * style.widthMm * pxmmNear);
  const double xHi = frame.width - xLo;
  const double xNear = xHi > xLo ? xLo + (xHi - xLo) * xDraw : frame.width / 2.0;
  const double xFar = std::clamp(xNear + drift * wNear, halfWidth(hFar) + 2, frame.width - halfWidth(hFar) - 2);
  // Sizes grow linearly with the image row: the vanishing row is where they would be zero.
  const double vy = yFar - (yNear - yFar) / (growth - 1.0);
  // vx lies on the line through the far and near plate centres.
  const double vx = xNear + (xFar - xNear) * (vy - yNear) / (yFar - yNear);
  Road road{vx, vy, xNear, yNear, laneWidthDraw * 1750.0 * pxmmNear, pxmmNear};
  const cv::Mat background = DrawRoad(rng, frame, road);
  // The light map's draws occur only when o.light > 0, which shifts the per-frame noise seeds.
  const cv::Mat light = o.light > 0 ? LightMap(rng, frame, o.light) : cv::Mat();

  for (int k = 0; k < o.frames; ++k) {
    const double t = o.frames > 1 ? static_cast<double>(k) / (o.frames - 1) : 0.0;
    // The vehicle advances from far to near, or the other way when moving up.
    const double near = seq.movingUp ? 1.0 - t : t;
    const int h = std::max(6, Round(hFar + (hNear - hFar) * near));
    const cv::Point2d centre(xFar + (xNear - xFar) * near, yFar + (yNear - yFar) * near);
    const DrawnPlate plate = DrawPlate(plateStyle, h);
    // Pixels per millimetre follow the plate actually drawn for this frame.
    const double pxmm = plate.bgr.cols / plateStyle.widthMm;

    // Vehicle patch, the plate pasted in at a whole-pixel offset.
    const double sideMm = style.widthMm / 2 + kPatchSideMm;
    const cv::Size patchSize(Round(2 * sideMm * pxmm) + 1, Round((kPatchBottomMm - kPatchTopMm) * pxmm) + 1);
    // The plate goes in at a whole-pixel offset, so it is not resampled before the single warp.
    const cv::Point platePos(Round(sideMm * pxmm - plate.bgr.cols / 2.0), Round(-kPatchTopMm * pxmm - plate.bgr.rows / 2.0));
    const cv::Point2d plateCentre(platePos.x + plate.bgr.cols / 2.0, platePos.y + plate.bgr.rows / 2.0);
    cv::Mat patch = cv::Mat::zeros(patchSize, CV_8UC3), mask = cv::Mat::zeros(patchSize, CV_8U);
    VehiclePainter painter(patch, mask, plateCentre, pxmm);
    DrawVehicle(painter, style, plateStyle.widthMm, plateStyle.widthMm * plate.bgr.rows / plate.bgr.cols);
    // Rows are scaled by 1 + sheen * (0.5 - y / H): brighter at the top, darker at the bottom.
    for (int y = 0; y < patchSize.height; ++y)  // sky light from above
      patch.row(y) *= 1.0 + style.sheen * (0.5 - static_cast<double>(y) / patchSize.height);
    const cv::Rect plateRect(platePos, plate.bgr.size());
    for (int y = 0; y < plateRect.height; ++y)
      for (int x = 0; x < plateRect.width; ++x) {
        const double a = plate.alpha.at<uchar>(y, x) / 255.0;
        cv::Vec3b& dst = patch.at<cv::Vec3b>(plateRect.y + y, plateRect.x + x);
        const cv::Vec3b src = plate.bgr.at<cv::Vec3b>(y, x);
        for (int ch = 0; ch < 3; ++ch) dst[ch] = cv::saturate_cast<uchar>(dst[ch] * (1 - a) + src[ch] * a);
      }

    // Patch to frame: about the plate centre, then to its place on the path.
    const cv::Matx23d toFrame(L(0, 0), L(0, 1), centre.x - L(0, 0) * plateCentre.x - L(0, 1) * plateCentre.y,
                              L(1, 0), L(1, 1), centre.y - L(1, 0) * plateCentre.x - L(1, 1) * plateCentre.y);
    cv::Mat f32;
    background.convertTo(f32, CV_32FC3);
    const cv::Rect roi =
        BoundOf(Corners(cv::Rect(cv::Point(0, 0), patchSize)), toFrame) & cv::Rect(cv::Point(0, 0), frame);
    if (o.vehicle && roi.area() > 0) {
      cv::Mat colour, alpha;
      const cv::Matx23d M = CentreForm(toFrame, roi.tl());
      cv::warpAffine(patch, colour, M, roi.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
      cv::warpAffine(mask, alpha, M, roi.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
      Blend(f32, roi, colour, alpha);
    }
    // Light, blur and noise are applied after the vehicle, so they fall on it as well as on the
    // road.
    if (!light.empty()) f32 = f32.mul(light);
    if (blurSigma > 0.05) cv::GaussianBlur(f32, f32, cv::Size(0, 0), blurSigma);
    // Drawn every frame, even with no noise, so the stream advances the same way.
    const uint32_t noiseSeed = rng.Next();
    if (noiseSigma > 0) {
      cv::Mat noise(frame, CV_32FC3);
      cv::RNG sensor(noiseSeed);
      sensor.fill(noise, cv::RNG::NORMAL, 0.0, noiseSigma);
      f32 += noise;
    }
    Frame out;
    // convertTo saturates to 0..255.
    f32.convertTo(out.bgr, CV_8UC3);
    if (quality > 0) {
      std::vector<uchar> jpeg;
      // A JPEG round trip at the drawn quality adds compression artefacts.
      cv::imencode(".jpg", out.bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, quality});
      out.bgr = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    }
    const cv::Matx23d plateToFrame = Compose(toFrame, cv::Matx23d(1, 0, platePos.x, 0, 1, platePos.y));
    // The last slot lies in the lower or only row, whose height is this frame's h.
    out.truth = Project(plateStyle, plate, plateToFrame, plate.slots.back().box.height);
    // A frame counts as in view only if the whole plate box lies inside the frame.
    out.inView = (out.truth.plate & cv::Rect(cv::Point(0, 0), frame)) == out.truth.plate;
    seq.frames.push_back(out);
  }

  // Lane region of interest: around the plates in view, widened to the lane
  // and stretched to 15 character heights.
  cv::Rect seen;
  int tallest = 0;
  for (const Frame& f : seq.frames) {
    tallest = std::max(tallest, f.truth.charHeight);
    if (f.inView) seen = seen.area() ? (seen | f.truth.plate) : f.truth.plate;
  }
  if (seen.area() == 0)
    for (const Frame& f : seq.frames) seen |= f.truth.plate & cv::Rect(cv::Point(0, 0), frame);
  const int mx = Round(laneXDraw * wNear), my = Round(laneYDraw * hNear);
  int x0 = std::max(0, seen.x - mx), x1 = std::min(frame.width, seen.br().x + mx);
  int y0 = std::max(0, seen.y - my), y1 = std::min(frame.height, seen.br().y + my);
  const int need = 15 * tallest;
  // A lane shorter than 15 * tallest is padded evenly and shifted back inside. With tallest 40 and
  // 400 rows, it gets 100 more above and below. Since tallest <= cap, need never exceeds the frame
  // height.
  if (y1 - y0 < need) {
    const int extra = need - (y1 - y0);
    y0 -= extra / 2;
    y1 += extra - extra / 2;
    if (y0 < 0) y1 -= y0, y0 = 0;
    if (y1 > frame.height) y0 -= y1 - frame.height, y1 = frame.height;
    y0 = std::max(0, y0);
  }
  seq.lane = cv::Rect(x0, y0, x1 - x0, y1 - y0);
  return seq;
}

}  // namespace plate_render
