// Korean rules of a two-row plate: clean the lower row, complete the upper
// row at its left end, and rebuild the upper row (two digits and a third
// character) from what stands above the lower row.
#include <algorithm>
#include <vector>

#include "PlateRuleUtil.h"
#include "Segmentation.h"

using namespace plate_rules;

namespace {

int RowCount(CCharacterObjGroupArr& rows) { return rows.m_ArrPtrCharObjArr.GetSize(); }

// Lines through the row's bottoms and tops; the row's slope is the smaller one.
void FitRowLines(CSegmentation& seg, CCharacterObjArr& row) {
  float bottomAngle = 0.0f;
  float topAngle = 0.0f;
  seg.m_pImageUtility->Krio_CalcuAngle_Bottom(bottomAngle, seg.m_ptBottomLine, row, row.GetSize(), -1);
  seg.m_pImageUtility->Krio_CalcuAngle_Top(topAngle, seg.m_ptTopLine, row, row.GetSize(), -1);
  seg.m_dLineAngle = std::min(bottomAngle, topAngle);
}

// Removes the objects outside x0..x1, then a last object glued to something
// at its right side. Returns the count left.
int KeepInsideWindow(CCharacterObjArr& upper, int x0, int x1) {
  for (int i = 0; i < upper.GetSize();) {
    if (upper[i].m_nLeft < x0 || upper[i].m_nRight > x1)
      upper.RemoveAt(i);
    else
      ++i;
  }
  const int last = upper.GetSize() - 1;
  if (last >= 0 && upper[last].m_nStickRight > 15) upper.RemoveAt(last);
  return upper.GetSize();
}

// Searches the third character of the upper row next to its two digits and,
// on success, rebuilds the upper row from the digits and that character.
// image is a private binary image the search may change; minWidthRule asks
// the found character to be wider than the layout's minimum width.
int FindThirdCharacter(CSegmentation& seg, CCharacterObjArr& upper, unsigned char* image, int x0, int x1, int flag,
                       int lowerCharWidth, bool minWidthRule) {
  CImageUtility& util = *seg.m_pImageUtility;
  const int n = upper.GetSize();

  // The two digits: the first two above a four-object lower row, the last two
  // above a five-object lower row.
  CCharacterObjArr digits;
  const int first = flag == 0 ? 0 : n - 2;
  digits.Add(upper[first]);
  digits.Add(upper[first + 1]);
  int pixels = 0;
  const CRect box = GetRectBound_(&digits, pixels);
  const float WA = util.Krio_GetWidthChar(digits);
  const float HA = util.Krio_GetHeightChar(digits);
  digits.m_fCharWidth = WA;
  digits.m_fCharHeight = HA;

  const int y0 = box.top > 4 ? box.top - 4 : 0;
  const int y1 = box.bottom + 4;
  const int expectedH = static_cast<int>(1.1f * HA);
  int wx0 = 0;
  int wx1 = 0;
  int expectedW = 0;
  float minWidth = 0.0f;
  if (flag == 0) {
    wx0 = digits[1].m_nRight + 2;
    wx1 = x1;
    expectedW = std::max(WidestObject(digits), static_cast<int>(1.3f * WA));
    minWidth = 0.8f * WA;
  } else {
    wx0 = x0;
    wx1 = static_cast<int>(static_cast<float>(digits[0].m_nLeft) - 2.0f -
                           std::max(0.25f * util.Krio_GetDisChar(digits, 0), 2.0f));
    expectedW = wx1 - wx0;
    minWidth = 1.8f * WA;
  }

  FitRowLines(seg, digits);

  util.Krio_EliminateHorzLineMinusSome(image, seg.m_nWidth, seg.m_nHeight, static_cast<int>(1.1f * lowerCharWidth),
                                       0, seg.m_nWidth, 0, y1, static_cast<unsigned char>(0),
                                       static_cast<unsigned char>(255));
  CCharacterObjArr found;
  seg.GetBrokenRectOfRect(image, seg.m_nWidth, seg.m_nHeight, expectedH, expectedW, found, wx0, wx1, y0, y1, 2);
  if (found.GetSize() != 1) return 0;

  CCharacterObj candidate(found[0]);
  if (seg.FilterOneCharacter(seg.m_pGrayCopy, seg.m_nWidth, seg.m_nHeight, &candidate, 0) == 0) return 0;
  if (minWidthRule && !(static_cast<float>(ObjWidth(candidate)) > minWidth)) return 0;
  if (ReadsDigit(candidate)) return 0;

  candidate.m_nType = 101;
  upper.Empty();
  upper.Add(candidate);
  upper.Add(digits[0]);
  upper.Add(digits[1]);
  SortByLeft(upper);
  return 1;
}

}  // namespace

int CSegmentation::GetObjectKorea(CCharacterObjGroupArr& rows) {
  if (RowCount(rows) < 2) return 0;

  RemoveCharByOverLap_1(rows[1]);

  // A five-object lower row starts with the syllable; anything else there is dropped.
  {
    CCharacterObjArr& lower = rows[1];
    if (lower.GetSize() == 5) {
      const char t = Reading(lower[0]);
      if (static_cast<float>(ObjWidth(lower[0])) < 0.75f * lower.m_fCharWidth || t == '~' || t == '!' ||
          IsDigit(t)) {
        lower.RemoveAt(0);
        GetGroupmissObjKorea(rows);
        if (rows[1].GetSize() == 4) GetGroupmissObjKorea(rows);
      }
    } else if (lower.GetSize() == 4) {
      GetGroupmissObjKorea(rows);
    }
  }

  // The area above the lower row where the upper row's digits stand.
  CCharacterObjArr& lower = rows[1];
  const int D = m_pImageUtility->Krio_DisTanceArRect(lower);
  int x0 = 0;
  int x1 = 0;
  int flag = 0;
  if (lower.GetSize() == 4) {
    x0 = std::max(lower[0].m_nRight - ObjWidth(lower[0]) / 4, 1);
    x1 = std::min(lower[3].m_nLeft + ObjWidth(lower[3]) / 2 + 4, m_nWidth - 1);
  } else if (lower.GetSize() == 5) {
    x0 = lower[0].m_nRight + D / 2;
    x1 = lower[4].m_nLeft + ObjWidth(lower[4]) / 4;
    flag = 1;
  }
  int pixels = 0;
  const CRect box = GetRectBound_(&lower, pixels);
  const int y1 = box.top;
  const int y0 = std::max(2 * box.top - box.bottom, 1);
  const int lowerCharWidth = static_cast<int>(lower.m_fCharWidth);

  // Without a layout (a lower row of neither 4 nor 5 objects) the window is
  // empty and the rebuilding would only strip the upper row: keep it as it is.
  if (lower.GetSize() != 4 && lower.GetSize() != 5) return 1;

  if (GetObjectAboveKorea(rows[0], x0, x1, flag, lowerCharWidth) != 0) return 1;
  const float g = GetPercenAverGroup(rows[1]);
  if (GetObjectAboveKorea_Re(rows[0], x0, x1, y0, y1, flag, lowerCharWidth, g) != 0) return 1;
  // The plate stands even when its upper row could not be rebuilt.
  return RowCount(rows) > 1 ? 1 : 0;
}

int CSegmentation::GetGroupmissObjKorea(CCharacterObjGroupArr& rows) {
  if (RowCount(rows) != 2) return 0;
  CImageUtility& util = *m_pImageUtility;

  CCharacterObjArr upper;
  upper.Copy(rows[0]);
  const float WU = util.Krio_GetWidthChar(upper);
  const float HU = util.Krio_GetHeightChar(upper);
  upper.m_fCharWidth = WU;
  upper.m_fCharHeight = HU;
  int pixels = 0;
  const CRect box = GetRectBound_(&upper, pixels);
  const float gap = util.Krio_GetDisChar(upper, 0);

  // Window left of the upper row, one character plus a gap wide.
  const int x1 = box.left > 3 ? box.left - 3 : 0;
  const float size = std::max(WU, HU);
  float fx0 = 0.0f;
  if (m_bPlateWhite == 1) {
    const char t = upper.GetSize() > 0 ? Reading(upper[0]) : '\0';
    const float k = (t == '!' || t == '1') ? 1.7f : 1.4f;
    fx0 = static_cast<float>(x1) - k * size - 1.3f * gap;
  } else {
    fx0 = static_cast<float>(x1) - 1.33f * size - 1.2f * gap;
  }
  int x0 = static_cast<int>(fx0);
  if (x0 <= 0) x0 = 0;
  const int y0 = box.top > 4 ? box.top - 4 : 0;
  const int y1 = box.bottom - 4;

  float angle = 0.0f;
  util.Krio_CalcuAngle_Bottom(angle, m_ptBottomLine, upper, upper.GetSize(), -1);
  util.Krio_CalcuAngle_Top(angle, m_ptTopLine, upper, upper.GetSize(), -1);
  m_dLineAngle = angle;

  Scratch image(*this, ImageBytes(m_nWidth, m_nHeight));
  image.CopyFrom(m_pBinaryChar);
  CCharacterObjArr found;
  GetBrokenRectOfRect(image.data(), m_nWidth, m_nHeight, static_cast<int>(HU),
                      static_cast<int>(1.5 * static_cast<int>(WU)), found, x0, x1, y0, y1, 3);
  if (found.GetSize() != 1) return 0;

  CCharacterObj candidate(found[0]);
  if (FilterOneCharacter(m_pGrayCopy, m_nWidth, m_nHeight, &candidate, 0) == 0) return 0;
  if (ReadsDigit(candidate)) return 0;

  candidate.m_nType = 101;
  upper.Add(candidate);
  SortByLeft(upper);
  upper.m_nPlateRowMark = 100;
  CCharacterObjArr lower;
  lower.Copy(rows[1]);
  rows.RemoveAll();
  rows.Add(upper);
  rows.Add(lower);
  return 1;
}

int CSegmentation::GetObjectAboveKorea(CCharacterObjArr& upper, int x0, int x1, int layout, int lowerCharWidth) {
  for (int i = 0; i < upper.GetSize(); ++i)
    FindPercentbystickNear(m_pBinaryChar, m_nWidth, m_nHeight, upper.m_fCharHeight, upper[i]);
  if (KeepInsideWindow(upper, x0, x1) < 2) return 0;

  Scratch image(*this, ImageBytes(m_nWidth, m_nHeight));
  image.CopyFrom(m_pBinaryChar);
  return FindThirdCharacter(*this, upper, image.data(), x0, x1, layout, lowerCharWidth, true);
}

int CSegmentation::GetObjectAboveKorea_Re(CCharacterObjArr& upper, int x0, int x1, int y0, int y1, int layout,
                                          int lowerCharWidth, float lowerGrey) {
  CImageUtility& util = *m_pImageUtility;

  // Binarise the area above the lower row afresh.
  Scratch image(*this, ImageBytes(m_nWidth, m_nHeight), 0);
  util.Krio_MonoArea_Improve_InRegion(m_pGrayCopy, m_nWidth, m_nHeight, x0, x1, y0, y1,
                                      LightPlateLevel(m_bPlateWhite, lowerGrey), image.data(), nullptr);

  // Digit-sized regions of that area.
  const int hb = y1 - y0 - 2;
  CCharacterObjArr regions;
  RegionsGrow_Recdetect(regions, image.data(), m_nWidth, m_nHeight, 0, x0, x1, y0, y1, static_cast<int>(0.9f * hb),
                        hb / 4, static_cast<int>(1.3f * hb));
  for (int i = 0; i < regions.GetSize();) {
    if (ObjWidth(regions[i]) < hb / 5)
      regions.RemoveAt(i);
    else
      ++i;
  }
  if (regions.GetSize() < 2) return 0;
  SortByLeft(regions);

  CCharacterObjArr digits;
  for (int i = 0; i < regions.GetSize(); ++i) {
    CCharacterObj candidate(regions[i]);
    if (FilterOneCharacter(m_pGrayCopy, m_nWidth, m_nHeight, &candidate, 0) != 0 && ReadsDigit(candidate)) {
      candidate.m_nType = 101;
      digits.Add(candidate);
    }
  }

  CCharacterObjGroupArr grouped;
  if (FindGroupCharHaveAllInfor(digits, 6.0f, 2, 3, grouped, 0) == 0) return 0;
  if (RowCount(grouped) > 0) upper.Copy(grouped[0]);

  if (KeepInsideWindow(upper, x0, x1) < 2) return 0;
  return FindThirdCharacter(*this, upper, image.data(), x0, x1, layout, lowerCharWidth, false);
}
