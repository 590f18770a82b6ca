// Builders of the plate-rule tests: character objects with readings and row
// errors, rows, and plate images holding drawn characters in both the grey
// and the binary working images of a segmenter.
#ifndef TESTS_SEGMENTATION_RULESTESTUTIL_H
#define TESTS_SEGMENTATION_RULESTESTUTIL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ObjectDefine.h"
#include "RecognizerDouble.h"
#include "Segmentation.h"

namespace rulestest {

// An object on the inclusive box with one reading and a row error; the
// pixel count fills the box unless given.
inline CCharacterObj Obj(int left, int top, int right, int bottom, const char* reading = "5", float error = 1.0f,
                         int pixels = -1) {
  CCharacterObj o;
  o.m_nLeft = static_cast<short>(left);
  o.m_nRight = static_cast<short>(right);
  o.m_nTop = static_cast<short>(top);
  o.m_nBottom = static_cast<short>(bottom);
  o.m_nPixelCount = pixels >= 0 ? pixels : (right - left + 1) * (bottom - top + 1);
  o.m_nCandidate = 0;
  o.AddOCRCandidate(reading, 10);
  o.m_fError = error;
  o.GetRect();
  return o;
}

inline void Add(CCharacterObjArr& row, const CCharacterObj& o) {
  CCharacterObj copy = o;
  row.SetAtGrow(row.GetSize(), copy);
}

// Fills row with n objects of w x h, gap pixels apart, from (left, top),
// reading the digits of `readings` (cycled) with error 1.0; the row's typical
// size is set to w x h.
inline void FillRow(CCharacterObjArr& row, int n, int left, int top, int w, int h, int gap,
                    const std::string& readings = "0123456789") {
  row.Empty();
  for (int i = 0; i < n; ++i) {
    const int l = left + i * (w + gap);
    const char text[2] = {readings[static_cast<size_t>(i) % readings.size()], '\0'};
    Add(row, Obj(l, top, l + w - 1, top + h - 1, text));
  }
  row.m_fCharWidth = static_cast<float>(w);
  row.m_fCharHeight = static_cast<float>(h);
}

inline std::vector<int> Lefts(const CCharacterObjArr& row) {
  std::vector<int> v;
  for (int i = 0; i < row.GetSize(); ++i) v.push_back(row[i].m_nLeft);
  return v;
}

// Best readings of the row, separated by blanks.
inline std::string Texts(const CCharacterObjArr& row) {
  std::string s;
  for (int i = 0; i < row.GetSize(); ++i) {
    if (i > 0) s += ' ';
    s += row[i].m_best.m_szText;
  }
  return s;
}

inline int RowCount(CCharacterObjGroupArr& rows) { return rows.m_ArrPtrCharObjArr.GetSize(); }

// A plate of w x h: light grey ground, no ink. Characters drawn with Ink
// appear dark in the grey images and as ink (0) in the binary images.
struct PlateImages {
  int w;
  int h;
  std::vector<unsigned char> grey;
  std::vector<unsigned char> binary;

  PlateImages(int width, int height)
      : w(width), h(height), grey(static_cast<size_t>(width) * height, 200),
        binary(static_cast<size_t>(width) * height, 255) {}

  // Solid character on the inclusive box.
  void Ink(int left, int top, int right, int bottom) {
    for (int y = std::max(top, 0); y <= std::min(bottom, h - 1); ++y)
      for (int x = std::max(left, 0); x <= std::min(right, w - 1); ++x) {
        grey[static_cast<size_t>(y) * w + x] = 40;
        binary[static_cast<size_t>(y) * w + x] = 0;
      }
  }
  // Hollow character (a frame of the given stroke) on the inclusive box.
  void InkBox(int left, int top, int right, int bottom, int stroke) {
    Ink(left, top, right, top + stroke - 1);
    Ink(left, bottom - stroke + 1, right, bottom);
    Ink(left, top, left + stroke - 1, bottom);
    Ink(right - stroke + 1, top, right, bottom);
  }

  // Faint character: darker than the ground in the grey images only (the
  // plate's binarisation missed it).
  void Faint(int left, int top, int right, int bottom, unsigned char value = 150) {
    for (int y = std::max(top, 0); y <= std::min(bottom, h - 1); ++y)
      for (int x = std::max(left, 0); x <= std::min(right, w - 1); ++x) grey[static_cast<size_t>(y) * w + x] = value;
  }
  void FaintBox(int left, int top, int right, int bottom, int stroke) {
    Faint(left, top, right, top + stroke - 1);
    Faint(left, bottom - stroke + 1, right, bottom);
    Faint(left, top, left + stroke - 1, bottom);
    Faint(right - stroke + 1, top, right, bottom);
  }

  // Makes these the working images of seg, as after preprocessing.
  void LoadInto(CSegmentation& seg) {
    seg.InitMemory(grey.data(), w, h);
    std::memcpy(seg.m_pBinary, binary.data(), binary.size());
    std::memcpy(seg.m_pBinaryChar, binary.data(), binary.size());
  }
};

// Recognizer answer by the shape of the image read: images at least
// `wideFrom` columns wide read as `wide`, others as `narrow`.
inline void ReadByWidth(int wideFrom, const std::string& wide, const std::string& narrow) {
  recog_double::SetReader([=](const recog_double::Call& c) {
    return recog_double::Reading{c.width >= wideFrom ? wide : narrow, 10};
  });
}

// A segmenter with a scripted recognizer that is configured with defaults.
class RulesTest : public ::testing::Test {
 protected:
  RulesTest() {
    recog_double::ScriptLoad(1);
    std::string ini = "[CharRecog]\n";
    seg.ReadIniFile(&ini[0], static_cast<int>(ini.size()));
  }

  recog_double::Guard guard;
  CSegmentation seg;
};

}  // namespace rulestest

#endif
