// Small builders shared by the segmentation tests: grey and binary images
// with drawn characters, plate images, character objects, rows, row groups,
// plate candidates and configuration texts.
#ifndef TESTS_SEGMENTATION_SEGTESTUTIL_H
#define TESTS_SEGMENTATION_SEGTESTUTIL_H

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "ObjectDefine.h"
#include "RecognizerDouble.h"
#include "Segmentation.h"
#include "qeLPRLocatePlate.h"

namespace segtest {

// 8-bit image, row-major, stride = width.
struct Image {
  int w = 0;
  int h = 0;
  std::vector<unsigned char> px;

  Image() = default;
  Image(int width, int height, unsigned char fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}

  unsigned char* data() { return px.data(); }
  unsigned char& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
  unsigned char at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }

  // Paints the inclusive box (clipped to the image).
  void FillRect(int left, int top, int right, int bottom, unsigned char value) {
    for (int y = std::max(top, 0); y <= std::min(bottom, h - 1); ++y)
      for (int x = std::max(left, 0); x <= std::min(right, w - 1); ++x) at(x, y) = value;
  }
  // Pixels equal to value inside the inclusive box.
  int Count(int left, int top, int right, int bottom, unsigned char value) const {
    int n = 0;
    for (int y = std::max(top, 0); y <= std::min(bottom, h - 1); ++y)
      for (int x = std::max(left, 0); x <= std::min(right, w - 1); ++x) n += at(x, y) == value ? 1 : 0;
    return n;
  }
};

// ---------------------------------------------------------------------------
// Glyphs on a 5 x 7 grid. Digits '0'..'9' in two fonts: Classic (strokes
// with diagonals, whose pieces may touch at corners only) and Segment (segment
// style, every digit one 4-connected piece). In both: 'M', a one-piece
// syllable (a box joined to a bar on its right); 'K', a two-piece syllable (a
// left hook and a right bar with a stub, not touching); '#', a solid block.
// Any other character leaves a gap.
enum class Font { Classic, Segment };

inline const char* const* GlyphRows(char c, Font font = Font::Classic) {
  static const char* const kClassic[10][7] = {
      {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},
      {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
      {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
      {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},
      {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
      {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
      {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},
      {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
      {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
      {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},
  };
  static const char* const kSegment[10][7] = {
      {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"},
      {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
      {"#####", "....#", "....#", "#####", "#....", "#....", "#####"},
      {"#####", "....#", "....#", "#####", "....#", "....#", "#####"},
      {"#...#", "#...#", "#...#", "#####", "....#", "....#", "....#"},
      {"#####", "#....", "#....", "#####", "....#", "....#", "#####"},
      {"#####", "#....", "#....", "#####", "#...#", "#...#", "#####"},
      {"#####", "....#", "....#", "....#", "....#", "....#", "....#"},
      {"#####", "#...#", "#...#", "#####", "#...#", "#...#", "#####"},
      {"#####", "#...#", "#...#", "#####", "....#", "....#", "#####"},
  };
  static const char* const kOnePiece[7] = {"###.#", "#.#.#", "#.###", "#.#.#", "###.#", "....#", "....#"};
  static const char* const kTwoPiece[7] = {"##..#", ".#..#", ".#.##", ".#..#", "##..#", "....#", "....#"};
  static const char* const kBlock[7] = {"#####", "#####", "#####", "#####", "#####", "#####", "#####"};
  if (c >= '0' && c <= '9') return font == Font::Segment ? kSegment[c - '0'] : kClassic[c - '0'];
  if (c == 'M') return kOnePiece;
  if (c == 'K') return kTwoPiece;
  if (c == '#') return kBlock;
  return nullptr;
}

// Draws one glyph with its grid cell scaled to sx x sy pixels, top-left at
// (x, y), in the ink value; returns the inclusive box of the ink drawn.
inline CRect DrawGlyph(Image& img, int x, int y, char c, int sx, int sy, unsigned char ink,
                       Font font = Font::Classic) {
  CRect box(x + 5 * sx, y + 7 * sy, x - 1, y - 1);
  const char* const* rows = GlyphRows(c, font);
  if (rows == nullptr) return CRect(0, 0, 0, 0);
  for (int gy = 0; gy < 7; ++gy)
    for (int gx = 0; gx < 5; ++gx) {
      if (rows[gy][gx] != '#') continue;
      const int l = x + gx * sx, t = y + gy * sy, r = l + sx - 1, b = t + sy - 1;
      img.FillRect(l, t, r, b, ink);
      box.left = std::min(box.left, l);
      box.top = std::min(box.top, t);
      box.right = std::max(box.right, r);
      box.bottom = std::max(box.bottom, b);
    }
  return box;
}

// A plate: light ground, dark characters in one row (text, ' ' for a gap).
struct Plate {
  Image img;
  std::vector<CRect> boxes;  // inclusive ink box of each drawn character
  CRect textBox;             // inclusive box of all characters
};

struct PlateStyle {
  int sx = 3;               // glyph cell size: characters are 5 sx wide and 7 sy high
  int sy = 4;
  int gap = 5;              // pixels between neighbouring characters
  int marginX = 12;         // ground around the text
  int marginY = 10;
  unsigned char ground = 200;
  unsigned char ink = 40;
  int frame = 0;            // width of a dark frame on the plate edge (0: none)
  Font font = Font::Classic;
};

inline Plate DrawPlate(const std::string& text, const PlateStyle& s = PlateStyle()) {
  const int cw = 5 * s.sx, ch = 7 * s.sy;
  const int n = static_cast<int>(text.size());
  const int w = 2 * s.marginX + n * cw + (n > 0 ? (n - 1) * s.gap : 0);
  const int h = 2 * s.marginY + ch;
  Plate p;
  p.img = Image(w, h, s.ground);
  if (s.frame > 0) {
    p.img.FillRect(0, 0, w - 1, s.frame - 1, s.ink);
    p.img.FillRect(0, h - s.frame, w - 1, h - 1, s.ink);
    p.img.FillRect(0, 0, s.frame - 1, h - 1, s.ink);
    p.img.FillRect(w - s.frame, 0, w - 1, h - 1, s.ink);
  }
  p.textBox = CRect(w, h, -1, -1);
  for (int i = 0; i < n; ++i) {
    const int x = s.marginX + i * (cw + s.gap);
    if (text[i] == ' ') continue;
    const CRect b = DrawGlyph(p.img, x, s.marginY, text[i], s.sx, s.sy, s.ink, s.font);
    p.boxes.push_back(b);
    p.textBox.left = std::min(p.textBox.left, b.left);
    p.textBox.top = std::min(p.textBox.top, b.top);
    p.textBox.right = std::max(p.textBox.right, b.right);
    p.textBox.bottom = std::max(p.textBox.bottom, b.bottom);
  }
  return p;
}

// Reads a recognizer call as the glyph of the font its container looks like: the
// container (1 = ink) is laid on each glyph's inked cells and the glyph with
// the fewest mismatching cells wins; more than maxMismatch gives a rejection.
// Glyphs read as their own character ("0".."9", "K", "M"); some Segment digits
// differ in two cells only, so the default tolerance is one cell.
inline recog_double::Reading ReadGlyph(const recog_double::Call& call, const std::string& glyphs = "0123456789KM",
                                       int maxMismatch = 1, Font font = Font::Classic) {
  if (call.width < 2 || call.height < 2 || call.image.empty()) return {"!", 200};
  int best = -1, bestMismatch = 1 << 30;
  for (size_t g = 0; g < glyphs.size(); ++g) {
    const char* const* rows = GlyphRows(glyphs[g], font);
    if (rows == nullptr) continue;
    int gx0 = 5, gx1 = -1, gy0 = 7, gy1 = -1;
    for (int gy = 0; gy < 7; ++gy)
      for (int gx = 0; gx < 5; ++gx)
        if (rows[gy][gx] == '#') {
          gx0 = std::min(gx0, gx);
          gx1 = std::max(gx1, gx);
          gy0 = std::min(gy0, gy);
          gy1 = std::max(gy1, gy);
        }
    const int nx = gx1 - gx0 + 1, ny = gy1 - gy0 + 1;
    int mismatch = 0;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const int x0 = i * call.width / nx, x1 = std::max(x0 + 1, (i + 1) * call.width / nx);
        const int y0 = j * call.height / ny, y1 = std::max(y0 + 1, (j + 1) * call.height / ny);
        int ink = 0, all = 0;
        for (int y = y0; y < y1 && y < call.height; ++y)
          for (int x = x0; x < x1 && x < call.width; ++x) {
            ink += call.image[static_cast<size_t>(y) * call.width + x] != 0 ? 1 : 0;
            ++all;
          }
        const bool cellInk = 2 * ink > all;
        if (cellInk != (rows[gy0 + j][gx0 + i] == '#')) ++mismatch;
      }
    if (mismatch < bestMismatch) {
      bestMismatch = mismatch;
      best = static_cast<int>(g);
    }
  }
  if (best < 0 || bestMismatch > maxMismatch) return {"!", 200};
  return {std::string(1, glyphs[best]), 10};
}

// Copies src into dst with its top-left corner at (x, y) (clipped).
inline void Paste(Image& dst, const Image& src, int x, int y) {
  for (int yy = 0; yy < src.h; ++yy)
    for (int xx = 0; xx < src.w; ++xx) {
      const int tx = x + xx, ty = y + yy;
      if (tx >= 0 && ty >= 0 && tx < dst.w && ty < dst.h) dst.at(tx, ty) = src.at(xx, yy);
    }
}

// Binary image of a grey one: 0 (ink) where grey < threshold, else 255.
inline Image Binarise(const Image& grey, int threshold = 128) {
  Image b(grey.w, grey.h, 255);
  for (size_t i = 0; i < grey.px.size(); ++i) b.px[i] = grey.px[i] < threshold ? 0 : 255;
  return b;
}

// ---------------------------------------------------------------------------
// Character objects, rows and groups.

// An object with the inclusive box; pixels < 0 counts the whole box.
inline CCharacterObj Obj(int left, int top, int right, int bottom, int pixels = -1, unsigned char type = 0) {
  CCharacterObj o;
  o.m_nType = type;
  o.m_nLeft = static_cast<short>(left);
  o.m_nRight = static_cast<short>(right);
  o.m_nTop = static_cast<short>(top);
  o.m_nBottom = static_cast<short>(bottom);
  o.m_nPixelCount = pixels >= 0 ? pixels : (right - left + 1) * (bottom - top + 1);
  o.GetRect();
  return o;
}
inline CCharacterObj Obj(const CRect& box, int pixels = -1, unsigned char type = 0) {
  return Obj(box.left, box.top, box.right, box.bottom, pixels, type);
}

// Gives the object exactly one reading, as the recognition pass stores it.
inline void SetReading(CCharacterObj& o, const char* text, int score) {
  o.m_nCandidate = 0;
  o.AddOCRCandidate(text, score);
}

// Appends o to the row (the row's box and sizes are not touched).
inline void Append(CCharacterObjArr& row, const CCharacterObj& o) {
  CCharacterObj copy = o;
  row.SetAtGrow(row.GetSize(), copy);
}

// Refreshes the row's box and its typical sizes (plain means of the inclusive sizes).
inline void Measure(CCharacterObjArr& row) {
  const int n = row.GetSize();
  if (n == 0) return;
  int l = 1 << 30, t = 1 << 30, r = -(1 << 30), b = -(1 << 30);
  float sw = 0.0f, sh = 0.0f;
  for (int i = 0; i < n; ++i) {
    CCharacterObj& o = row[i];
    l = std::min(l, static_cast<int>(o.m_nLeft));
    t = std::min(t, static_cast<int>(o.m_nTop));
    r = std::max(r, static_cast<int>(o.m_nRight));
    b = std::max(b, static_cast<int>(o.m_nBottom));
    sw += static_cast<float>(o.m_nRight - o.m_nLeft + 1);
    sh += static_cast<float>(o.m_nBottom - o.m_nTop + 1);
  }
  row.m_nLeft = l;
  row.m_nTop = t;
  row.m_nRight = r;
  row.m_nBottom = b;
  row.m_fCharWidth = sw / static_cast<float>(n);
  row.m_fCharHeight = sh / static_cast<float>(n);
}

// Rows cannot be copied or returned (CCharacterObjArr has no copy), so the
// row builders fill the caller's row, which they empty first:
//   CCharacterObjArr row;
//   segtest::Row(row, {segtest::Obj(0, 0, 9, 19), segtest::Obj(12, 0, 21, 19)});

// row = a measured row of the given objects.
inline void Row(CCharacterObjArr& row, std::initializer_list<CCharacterObj> objs) {
  row.Empty();
  for (const CCharacterObj& o : objs) Append(row, o);
  Measure(row);
}
// row = a measured row of objects on the given boxes.
inline void RowOfBoxes(CCharacterObjArr& row, const std::vector<CRect>& boxes) {
  row.Empty();
  for (const CRect& b : boxes) Append(row, Obj(b));
  Measure(row);
}
// The same builders under one name.
inline void MakeRow(CCharacterObjArr& row, std::initializer_list<CCharacterObj> objs) { Row(row, objs); }
inline void MakeRow(CCharacterObjArr& row, const std::vector<CRect>& boxes) { RowOfBoxes(row, boxes); }
// Boxes of n equal characters of w x h, gap pixels apart, from (left, top).
inline std::vector<CRect> EvenBoxes(int n, int left, int top, int w, int h, int gap) {
  std::vector<CRect> boxes;
  for (int i = 0; i < n; ++i) {
    const int l = left + i * (w + gap);
    boxes.emplace_back(l, top, l + w - 1, top + h - 1);
  }
  return boxes;
}
// row = a measured row of n equal boxes of w x h, gap pixels apart, from (left, top).
inline void EvenRow(CCharacterObjArr& row, int n, int left, int top, int w, int h, int gap) {
  RowOfBoxes(row, EvenBoxes(n, left, top, w, h, gap));
}
// Appends a measured row of objects on the boxes, read as texts (when given), to the group.
inline void AddRow(CCharacterObjGroupArr& rows, const std::vector<CRect>& boxes,
                   const std::vector<std::string>& texts = {}, int score = 10);

// Gives the objects of the row the readings of text, one character each.
inline void SetReadings(CCharacterObjArr& row, const std::vector<std::string>& texts, int score = 10) {
  for (int i = 0; i < row.GetSize() && i < static_cast<int>(texts.size()); ++i)
    SetReading(row[i], texts[i].c_str(), score);
}

inline void AddRow(CCharacterObjGroupArr& rows, const std::vector<CRect>& boxes,
                   const std::vector<std::string>& texts, int score) {
  CCharacterObjArr row;
  RowOfBoxes(row, boxes);
  SetReadings(row, texts, score);
  rows.Add(row);
}

// Plate text of a group: the first character of every object's best reading, rows in order.
inline std::string Readings(CCharacterObjGroupArr& rows) {
  std::string s;
  for (int r = 0; r < rows.m_ArrPtrCharObjArr.GetSize(); ++r) {
    CCharacterObjArr& row = rows[r];
    for (int i = 0; i < row.GetSize(); ++i) s += row[i].m_best.m_szText;
    if (r + 1 < rows.m_ArrPtrCharObjArr.GetSize()) s += '|';
  }
  return s;
}

inline int RowCount(CCharacterObjGroupArr& rows) { return rows.m_ArrPtrCharObjArr.GetSize(); }

// ---------------------------------------------------------------------------
// Plate candidates and configuration.

// A locator candidate with the inclusive box and the group's character size.
inline void SetRegion(TextRawRegion& region, int left, int top, int right, int bottom, float charH = 0.0f,
                      float charW = 0.0f) {
  region.m_nLeft = left;
  region.m_nTop = top;
  region.m_nRight = right;
  region.m_nBottom = bottom;
  region.m_fCharHeight = charH;
  region.m_fCharWidth = charW;
}

// Configuration text: section "CharRecog" with the given "key = value" lines.
inline std::string IniText(const std::vector<std::string>& lines = {}) {
  std::string s = "[CharRecog]\n";
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// Reads the configuration into seg (the text is copied, so it may be a temporary).
inline int Configure(CSegmentation& seg, const std::string& ini) {
  std::string text = ini;
  return seg.ReadIniFile(&text[0], static_cast<int>(text.size()));
}

// Loads the working images of seg with img, as the candidate driver does.
inline void LoadImages(CSegmentation& seg, Image& img) { seg.InitMemory(img.data(), img.w, img.h); }

}  // namespace segtest

#endif
