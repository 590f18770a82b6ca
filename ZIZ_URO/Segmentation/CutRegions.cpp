// Regions after base-line cuts: once a row's text limits have moved, or a
// line above or below it has been cut off, the row's band of the cut image is
// searched again for connected regions; those that look like a character of
// the row join the completed characters, replacing an existing object when
// they are clearly the better character at that place.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "MySort.h"
#include "Segmentation.h"

namespace {

enum CutSearch {
  kAfterLimits,       // the text limits moved (row completion)
  kAfterTopOrBottom,  // a line above or below the row was cut off
  kAfterBaseline,     // the general form without a caller
};

float MaxF(float a, float b) { return a > b ? a : b; }

CRect BoxOf(const CCharacterObj& o) { return CRect(o.m_nLeft, o.m_nTop, o.m_nRight, o.m_nBottom); }

int InclusiveArea(const CCharacterObj& o) { return (o.m_nRight - o.m_nLeft + 1) * (o.m_nBottom - o.m_nTop + 1); }

// Shape error without the stick terms: width and height against the row's
// character size and the ink share against 0.45.
float ShapeError(const CCharacterObj& o, float W1, float H1) {
  const int ow = o.m_nRight - o.m_nLeft + 1;
  const int oh = o.m_nBottom - o.m_nTop + 1;
  const int area = ow * oh;
  const float fill = area != 0 ? static_cast<float>(o.m_nPixelCount) / static_cast<float>(area)
                               : static_cast<float>(o.m_nPixelCount) / 1.0f;
  float e = 3.0f * std::fabs(1.0f - ow / W1);
  e += 5.0f * std::fabs(1.0f - oh / H1);
  e += std::fabs(0.45f - fill);
  return e;
}

// The single character of a reading, or 0 when it is not exactly one character.
char SingleReading(const CCharacterObj& o) {
  const char* t = o.m_best.m_szText;
  return (t[0] != 0 && t[1] == 0) ? t[0] : 0;
}

}  // namespace

// The three searches share one body; `form` selects the differences.
static int SearchRegionsAfterCut(CSegmentation& seg, CCharacterObjArr& row, CCharacterObjArr& chars, int form,
                                 int side) {
  if (row.GetSize() == 0) return 0;
  CImageUtility* u = seg.m_pImageUtility;
  const float H = row.m_fCharHeight;
  const float W = row.m_fCharWidth;
  const float H1 = MaxF(H, 1.0f);
  const float W1 = MaxF(W, 1.0f);
  const int T = static_cast<int>(row[0].m_fFeature[1]);

  // Search window of the row's band.
  int x0, x1, y0, y1, maxHeight, minHeight, maxWidth;
  if (form == kAfterLimits) {
    x0 = seg.m_nPlateLeft + 1;
    x1 = seg.m_nPlateRight;
    y0 = row.m_nTop - 1;
    y1 = row.m_nBottom + 1;
    maxHeight = static_cast<int>(1.5f * H);
    minHeight = static_cast<int>(0.65f * H);
    maxWidth = 5.0f * W > 150 ? 150 : static_cast<int>(5.0f * W);
  } else {
    const int cap = form == kAfterTopOrBottom ? 150 : u->MaxWidthForGetChar;
    const float big = MaxF(W, H);
    maxHeight = static_cast<int>(1.5f * H);
    if (u->UseFilterRemoveMaskPlate != 0 && u->dinhbien != 0) {
      x0 = seg.m_nPlateLeft + 1;
      x1 = seg.m_nPlateRight;
      y0 = static_cast<int>(row.m_nTop - 0.5f * W);
      y1 = static_cast<int>(row.m_nBottom + 0.5f * W);
      minHeight = static_cast<int>(0.65f * H);
      const int wide = static_cast<int>(5.0f * big);
      maxWidth = wide < cap ? wide : cap;
    } else {
      x0 = static_cast<int>(seg.m_nPlateLeft + 0.2f * W) + 1;
      x1 = static_cast<int>(seg.m_nPlateRight - 0.2f * W);
      y0 = static_cast<int>(row.m_nTop - 0.25f * W);
      y1 = static_cast<int>(row.m_nBottom + 0.25f * W);
      minHeight = static_cast<int>(0.75f * H);
      const int wide = static_cast<int>(4.0f * big);
      maxWidth = wide < cap ? wide : cap;
    }
  }

  seg.m_arrRawObj.RemoveAll();
  seg.RegionsGrow_Recdetect(seg.m_arrRawObj, seg.m_pCutImage, seg.m_nWidth, seg.m_nHeight, 0, x0, x1, y0, y1,
                            maxHeight, minHeight, maxWidth);
  if (seg.m_arrRawObj.GetSize() == 0) return chars.GetSize();

  if (form != kAfterLimits) {
    if (u->BoundRectByStickNoise != 0) {
      const int mode = (form == kAfterTopOrBottom && u->BoundRectByStickNoise == 2) ? 1 : 0;
      for (int r = 0; r < seg.m_arrRawObj.GetSize(); r++) {
        CCharacterObj& reg = seg.m_arrRawObj[r];
        const int ow = reg.m_nRight - reg.m_nLeft + 1;
        const int oh = reg.m_nBottom - reg.m_nTop + 1;
        if (static_cast<float>(ow) / static_cast<float>(oh) > 1.3f) {
          CRect rc = BoxOf(reg);
          u->TrimLeftRight(seg.m_pCutImage, seg.m_nWidth, seg.m_nHeight, rc, mode);
          reg.m_nLeft = static_cast<short>(rc.left);
          reg.m_nRight = static_cast<short>(rc.right);
        }
      }
    }
    if (seg.m_arrRawObj.GetSize() > 1)
      MyQsort(seg.m_arrRawObj.GetData(), static_cast<size_t>(seg.m_arrRawObj.GetSize()), sizeof(CCharacterObj),
              CharObj_Horz_Compare);
  }

  // Lines through the row's tops and bottoms.
  float sB = 0.0f, sT = 0.0f;
  CPoint pB(0, 0), pT(0, 0);
  u->Krio_CalcuAngle_Bottom(sB, pB, row, row.GetSize(), -1);
  u->Krio_CalcuAngle_Top(sT, pT, row, row.GetSize(), -1);

  // The candidate record lives for the whole call: its stick gaps stay from
  // the last region they were measured on.
  CCharacterObj cand;
  auto addRegion = [&](CCharacterObj& reg) {
    if (form != kAfterLimits)
      seg.SmoothOneCharByCutAboveUnder(&reg, static_cast<int>(W), static_cast<int>(H));
    cand.m_nLeft = reg.m_nLeft;
    cand.m_nRight = reg.m_nRight;
    cand.m_nTop = reg.m_nTop;
    cand.m_nBottom = reg.m_nBottom;
    cand.m_nPixelCount = reg.m_nPixelCount;
    cand.m_nType = 3;
    cand.m_fFeature[1] = static_cast<float>(T);
    chars.Add(cand);
  };

  for (int r = 0; r < seg.m_arrRawObj.GetSize(); r++) {
    CCharacterObj reg = seg.m_arrRawObj[r];
    const int left = reg.m_nLeft, right = reg.m_nRight, top = reg.m_nTop, bottom = reg.m_nBottom;

    // Entirely above the top line or entirely below the bottom line.
    const int cx = (left + right) / 2;
    const float yT = pT.y + (cx - pT.x) * sT + 0.5f;
    const float yB = pB.y + (cx - pB.x) * sB + 0.5f;
    if (yT > bottom || yB < top) continue;

    CRect rc = BoxOf(reg);
    int k = -1;
    int overlap = u->Krio_isRectInterArrayRect_forCut(rc, chars, k);
    if (overlap == 1) {
      CRect rk = BoxOf(chars[k]);
      if (form == kAfterLimits) {
        if (u->Krio_isTheSameArea(&rc, &rk, 0.2f)) continue;
        seg.GetErrorOCR(chars[k], 0);
      } else {
        const float ocrK = seg.GetErrorOCR(chars[k], 0);
        if (u->ExitPlateWhite2Row == 1) {
          if (u->Krio_isTheSameArea(&rc, &rk, form == kAfterTopOrBottom ? 0.05f : 0.08f)) continue;
        } else if (u->Krio_isTheSameArea(&rc, &rk, 0.1f) && ocrK < 5.0f) {
          if (form == kAfterBaseline) continue;
          const bool reaches = side == 0 ? bottom > chars[k].m_nBottom : top < chars[k].m_nTop;
          if (!reaches) continue;
        }
      }
      overlap = 2;
    }

    // Shape score of the region.
    const int ow = right - left + 1;
    const int oh = bottom - top + 1;
    const int area = ow * oh;
    const float fill = static_cast<float>(reg.m_nPixelCount) / static_cast<float>(area + 1);
    if ((form == kAfterLimits || u->CharWidthSmall == 0) && fill > 0.9f) continue;
    if (static_cast<float>(ow) < MaxF(0.2f * W, 3.0f)) continue;

    CCharacterObjArr sticks;
    seg.RegionsGrow_Recdetect(sticks, seg.m_pBinaryChar, seg.m_nWidth, seg.m_nHeight, 0, left, right + 1,
                              static_cast<int>(top - 0.4f * H), static_cast<int>(bottom + 0.4f * H),
                              static_cast<int>(oh + H), static_cast<int>(0.8f * oh), static_cast<int>(1.2f * ow));
    if (sticks.GetSize() == 1) {
      cand.m_fFeature[0] = 1.0f;
      cand.m_nStickTop = static_cast<int>(100.0f * std::abs(sticks[0].m_nTop - top) / (H + 1.0f));
      cand.m_nStickBottom = static_cast<int>(100.0f * std::abs(sticks[0].m_nBottom - bottom) / (H + 1.0f));
    }

    const float scoreW = form == kAfterLimits ? W1 : W;
    const float scoreH = form == kAfterLimits ? H1 : H;
    const float heightWeight = (form != kAfterLimits && u->ExitPlateWhite2Row == 1) ? 15.0f : 5.0f;
    float E = 2.0f * std::fabs(0.35f - fill);
    E += 0.5f * std::fabs(1.0f - ow / scoreW);
    E += heightWeight * std::fabs(1.0f - oh / scoreH);
    E += 5.0f * cand.m_nStickTop / 100.0f;
    E += 5.0f * cand.m_nStickBottom / 100.0f;
    if (form != kAfterLimits && u->ExitPlateWhite2Row == 1 && E > 3.0f && oh < 0.85f * H) continue;
    if (E > 6.5f) continue;

    if (overlap == 0) {
      addRegion(reg);
      continue;
    }

    // Replacement test against object k.
    CCharacterObj& ok = chars[k];
    if (ok.m_nRight - ok.m_nLeft < right - left && u->BoundRectByStickNoise == 0) continue;
    float En = ShapeError(reg, W1, H1);
    float Eo = ShapeError(ok, W1, H1);
    if (Eo < En + 3.0f) continue;
    float Tn = En + seg.GetErrorOCR(reg, 0);
    const float stateK = ok.m_fFeature[6];
    float To = Eo + (stateK != 0.0f ? stateK : seg.GetErrorOCR(ok, 0));

    if (form == kAfterTopOrBottom && std::fabs(To - Tn) <= 1.5f) {
      CCharacterObj probe = reg;
      seg.FindPercentbystick(seg.m_pBinaryChar, seg.m_nWidth, seg.m_nHeight, H, probe);
      if (probe.m_nStickTop > 20 || probe.m_nStickBottom > 20) continue;
    }
    if (form == kAfterBaseline) {
      CRect rk = BoxOf(ok);
      if (u->Krio_IsSameRect(&rc, &rk, 0.2f)) continue;
      if (r + 1 < seg.m_arrRawObj.GetSize()) {
        CRect rn = BoxOf(seg.m_arrRawObj[r + 1]);
        if (u->Krio_IsSameRect(&rc, &rn, 0.2f)) continue;
      }
      const char a = SingleReading(reg);
      const char b = SingleReading(ok);
      if (a != 0 && b != 0 && isSameObject(a, b)) continue;
    }

    bool better;
    const int owK = ok.m_nRight - ok.m_nLeft + 1;
    if (std::fabs(To - Tn) >= 0.5f) {
      better = To > Tn;
    } else {
      Tn = Tn + 5.0f * std::fabs(1.0f - ow / W1);
      To = To + 5.0f * std::fabs(1.0f - owK / W1);
      better = Tn < To;
    }
    const bool sameRow = static_cast<int>(ok.m_fFeature[1]) == T;
    if (!better || !sameRow) {
      if (sameRow) continue;
      if (Tn <= 15.0f) addRegion(reg);
      continue;
    }

    // Better, and object k belongs to this row: replace it unless the
    // region also covers a second object.
    int covered = 0;
    const int halfRegion = ((right - left) * (bottom - top)) / 2;
    for (int j = 0; j < chars.GetSize(); j++) {
      const int p = u->Krio_GetPointRect(rc, BoxOf(chars[j]));
      if (p > InclusiveArea(chars[j]) / 2 || p > halfRegion) covered++;
    }
    if (covered > 1) continue;
    chars.RemoveAt(k, 1);
    addRegion(reg);
  }
  return chars.GetSize();
}

int CSegmentation::GetConnectedRegionsAfterCutBaseline_FixValue(CCharacterObjArr& row, CCharacterObjArr& chars) {
  return SearchRegionsAfterCut(*this, row, chars, kAfterLimits, 0);
}

int CSegmentation::GetConnectedRegionsAfterCutBottomOrTop(CCharacterObjArr& row, CCharacterObjArr& chars, int side) {
  return SearchRegionsAfterCut(*this, row, chars, kAfterTopOrBottom, side);
}

int CSegmentation::GetConnectedRegionsAfterCutBaseline(CCharacterObjArr& row, CCharacterObjArr& chars) {
  return SearchRegionsAfterCut(*this, row, chars, kAfterBaseline, 0);
}
