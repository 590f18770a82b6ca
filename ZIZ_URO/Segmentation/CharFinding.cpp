// Character-finding driver: turns the raw candidates of one binarised plate
// into the character rows that recognition and the plate rules read. Every
// stage it runs lives in its own source; this one fixes their order, their
// arguments and the final clean-up of the rows.
#include "Segmentation.h"

int CSegmentation::FindAllChar(CCharacterObjArr& raw, unsigned char* /*image*/, int /*w*/, int /*h*/,
                               CCharacterObjGroupArr& rows) {
  CImageUtility* u = m_pImageUtility;
  CCharacterObjGroupArr baseRows;  // base-line rows, released on every exit
  CCharacterObjArr chars;          // completed characters, released on every exit

  // Wide raw boxes lose the strokes glued to their sides.
  if (u->BoundRectByStickNoise != 0 && raw.GetSize() > 0) {
    for (int i = 0; i < raw.GetSize(); i++) {
      CCharacterObj& o = raw[i];
      const int width = o.m_nRight - o.m_nLeft + 1;
      const int height = o.m_nBottom >= o.m_nTop ? o.m_nBottom - o.m_nTop + 1 : 1;
      if (static_cast<float>(width) / static_cast<float>(height) > 1.3f) {
        CRect rc(o.m_nLeft, o.m_nTop, o.m_nRight, o.m_nBottom);
        u->TrimLeftRight(m_pBinaryChar, m_nWidth, m_nHeight, rc, 0);
        o.m_nLeft = static_cast<short>(rc.left);
        o.m_nTop = static_cast<short>(rc.top);
        o.m_nRight = static_cast<short>(rc.right);
        o.m_nBottom = static_cast<short>(rc.bottom);
      }
    }
  }

  if (GetGoodGroup2CutBaseLine(raw, baseRows) == 0) return 0;
  if (GetAllChars(baseRows, chars) == 0) return 0;
  if (CheckPlateInterSet(chars, 0) == 0) return 0;
  if (CheckPlateInterSet(chars, 1) == 0) return 0;

  const int chosen = u->ExitPlateWhite2Row == 0 ? GetGoodGroup(chars, rows, 0, 1, 1) : GetGoodGroup2Row(chars, rows, 0, 1);
  if (chosen == 0) return 0;

  if (SplitCharByBridge(rows[0]) == 0) return 0;

  float bias = u->RatioSplitChar - 0.1f;
  if (bias < 0.1f) bias = 0.1f;
  const int nChosen = rows.m_ArrPtrCharObjArr.GetSize();
  if (nChosen == 1) {
    if (SplitConnectedRegions2(rows[0], bias, 1) == 0) return 0;
    if (GetCharApart(rows[0]) == 0) return 0;
  } else if (nChosen == 2) {
    if (SplitConnectedRegions2(rows[0], bias, 0) == 0) return 0;
    if (SplitConnectedRegions2(rows[1], bias, 0) == 0) return 0;
  }

  for (int i = 0; i < rows.m_ArrPtrCharObjArr.GetSize(); i++) GetCharByBreakagain(rows[i]);

  // Drop rows too low or too short to be plate text; the count is the
  // current one, so a row left alone is held against the single-row rule.
  const float singleRowMinHeight = static_cast<float>((5 * m_nvyso_tot) / 6 - 1);
  for (int i = 0; i < rows.m_ArrPtrCharObjArr.GetSize();) {
    CCharacterObjArr& row = rows[i];
    row.m_fCharWidth = u->Krio_GetWidthChar(row);
    row.m_fCharHeight = u->Krio_GetHeightChar(row);
    const int n = rows.m_ArrPtrCharObjArr.GetSize();
    const bool remove = (n == 1 && row.m_fCharHeight < singleRowMinHeight) ||
                        (n == 2 && row.m_fCharHeight < 8.0f) ||
                        (row.GetSize() <= 2 && u->ExitPlateWhite2Row == 0);
    if (remove)
      rows.RemoveAt(i);
    else
      i++;
  }

  const int nRows = rows.m_ArrPtrCharObjArr.GetSize();
  int total = 0;
  for (int i = 0; i < nRows; i++) total += rows[i].GetSize();
  return (nRows > 0 && total > 3) ? 1 : 0;
}
