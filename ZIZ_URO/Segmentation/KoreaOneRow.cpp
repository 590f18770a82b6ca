// Korean rules of a one-row plate: find the Hangul syllable in its slot
// between the digit groups and code the leading digit of an eight-object row.
#include <algorithm>

#include "PlateRuleUtil.h"
#include "Segmentation.h"

using namespace plate_rules;

namespace {

// Readings that may stand where the syllable belongs and call for a search.
bool IsSlotFiller(char c) { return IsDigit(c) || c == '~' || c == ' ' || c == '_'; }

// Looks for the syllable between x0 and x1 at the row's height: exactly one
// gathered character that re-reads as something other than a digit. On
// success found holds it, typed as an inserted character.
bool SearchSyllableSlot(CSegmentation& seg, CCharacterObjArr& row, int x0, int x1, CCharacterObj& found) {
  CImageUtility& util = *seg.m_pImageUtility;
  const int top = util.Krio_GetAverMiny(row);
  const int bottom = util.Krio_GetAverMaxy(row);
  const int charH = static_cast<int>(row.m_fCharHeight);
  const int charW = static_cast<int>(1.5 * static_cast<int>(row.m_fCharWidth));

  CCharacterObjArr result;
  seg.GetBrokenRectOfRect(seg.m_pBinaryChar, seg.m_nWidth, seg.m_nHeight, charH, charW, result, x0, x1, top,
                          bottom, 0);
  if (result.GetSize() != 1) return false;

  CCharacterObj candidate(result[0]);
  if (seg.FilterOneCharacter(seg.m_pGrayCopy, seg.m_nWidth, seg.m_nHeight, &candidate, 0) == 0) return false;
  if (ReadsDigit(candidate)) return false;
  candidate.m_nType = 101;
  found = candidate;
  return true;
}

// Measures the row's typical character size into the row; returns the
// typical gap between neighbours as a whole number.
int MeasureRow(CImageUtility& util, CCharacterObjArr& row) {
  row.m_fCharWidth = util.Krio_GetWidthChar(row);
  row.m_fCharHeight = util.Krio_GetHeightChar(row);
  return static_cast<int>(util.Krio_GetDisChar(row, 0));
}

}  // namespace

int CSegmentation::GetKoreaChar(CCharacterObjArr& row) {
  const int n = row.GetSize();
  if (n != 7 && n != 8) return n > 0 ? 1 : 0;

  const int gap = MeasureRow(*m_pImageUtility, row);
  const float W = row.m_fCharWidth;

  // Seven objects: syllable at index 2; eight objects: at index 3.
  const int slot = n == 7 ? 2 : 3;
  if (IsSlotFiller(Reading(row[slot])) &&
      static_cast<float>(row[slot + 1].m_nLeft - row[1].m_nRight) > static_cast<float>(gap) + W) {
    const int x0 = row[slot - 1].m_nRight + gap / 2;
    const int x1 = row[slot + 1].m_nLeft - gap;
    CCharacterObj found;
    if (SearchSyllableSlot(*this, row, x0, x1, found)) {
      row.RemoveAt(slot);
      row.InsertAt(slot, found);
    }
  }

  // The leading digit of an eight-object row is carried as a two-letter code.
  if (n == 8) {
    char* text = row[0].m_best.m_szText;
    if (IsDigit(text[0])) {
      const char d = text[0];
      text[0] = 'O';
      text[1] = static_cast<char>(d + 0x11);
      text[2] = '\0';
    }
  }
  return row.GetSize() > 0 ? 1 : 0;
}

int CSegmentation::ReGetKoreaChar(CCharacterObjArr& row) {
  int n = row.GetSize();
  // A digit or a rejected object in the syllable slot of seven objects is dropped.
  if (n == 7) {
    const char t = Reading(row[2]);
    if (IsDigit(t) || t == '!') {
      row.RemoveAt(2);
      n = 6;
    }
  }

  // Six objects: the syllable is missing; look for it in the widest gap.
  if (n == 6) {
    const int gap = MeasureRow(*m_pImageUtility, row);
    const float W = row.m_fCharWidth;
    int widest = 0;
    int k = 1;
    for (int i = 1; i < n; ++i) {
      const int d = row[i].m_nLeft - row[i - 1].m_nRight;
      if (d > widest) {
        widest = d;
        k = i;
      }
    }
    const int a = row[k - 1].m_nRight;
    const int b = row[k].m_nLeft;
    const float d = static_cast<float>(widest);
    if (d > 2.0f * W && d > std::max(W + 2.0f * static_cast<float>(gap), 10.0f)) {
      float bottomAngle = 0.0f;
      float topAngle = 0.0f;
      m_pImageUtility->Krio_CalcuAngle_Bottom(bottomAngle, m_ptBottomLine, row, n, -1);
      m_pImageUtility->Krio_CalcuAngle_Top(topAngle, m_ptTopLine, row, n, -1);
      m_dLineAngle = std::min(bottomAngle, topAngle);
      CCharacterObj found;
      if (SearchSyllableSlot(*this, row, a + 2, b - 2, found)) row.InsertAt(0, found);
    }
  }

  if (row.GetSize() > 1)
    Ds_qsort_Mode(row.GetData(), static_cast<unsigned int>(row.GetSize()), sizeof(CCharacterObj), 2);
  return row.GetSize() > 0 ? 1 : 0;
}
