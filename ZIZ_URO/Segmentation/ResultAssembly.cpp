// Result assembly: plate text, per-character records, mean confidence and
// the plate rectangle mapped back into the crop's coordinates.
#include <cmath>
#include <cstring>

#include "Segmentation.h"

namespace {

// Degrees to radians.
const double kDegToRad = 0.01745329251994278;

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

int CSegmentation::lpSizePredictor(CCharacterObjGroupArr& rows) {
  int minLeft = 99000, minTop = 99000, maxRight = 0, maxBottom = 0;
  int k = 0;
  const int nRows = rows.m_ArrPtrCharObjArr.GetSize();
  size_t textLen = std::strlen(m_szPlateText);

  for (int g = 0; g < nRows; g++) {
    CCharacterObjArr& row = rows[g];
    for (int j = 0; j < row.GetSize(); j++) {
      CCharacterObj& obj = row[j];
      if (obj.m_nLeft < minLeft) minLeft = obj.m_nLeft;
      if (obj.m_nTop < minTop) minTop = obj.m_nTop;
      if (obj.m_nRight > maxRight) maxRight = obj.m_nRight;
      if (obj.m_nBottom > maxBottom) maxBottom = obj.m_nBottom;

      char* text = obj.m_best.m_szText;
      // The leading digit travels as "O" + ('A' + d) through the plate rules;
      // any other letter after an "O" is left as it stands.
      if (g == 0 && j == 0 && text[0] == 'O' && text[1] >= 'A' && text[1] <= 'J') {
        text[0] = static_cast<char>(text[1] - 17);
        text[1] = '\0';
      }
      // Appended as far as the 127 characters of the plate text allow.
      for (const char* p = text; *p != '\0' && textLen < kPlateTextSize - 1; ++p) m_szPlateText[textLen++] = *p;
      m_szPlateText[textLen] = '\0';

      const float conf = 1.0f - static_cast<float>(obj.m_best.m_nScore) / 4.5f / 200.0f;
      m_fConfidence += conf;

      k = k + 1;
      if (k < kResultCount) {
        SegCharResult& rec = m_Result[k];
        rec.m_strText = text;
        rec.m_fConfidence = conf;
        rec.m_bFirstRow = g == 0 ? 1 : 0;
        rec.m_nLeft = obj.m_nLeft;
        rec.m_nTop = obj.m_nTop;
        rec.m_nRight = obj.m_nRight;
        rec.m_nBottom = obj.m_nBottom;
      }
    }
  }
  if (k > 0) m_fConfidence = m_fConfidence / static_cast<float>(k);

  if (nRows == 0) {
    m_rcPlateSrc = CRect(0, 0, 0, 0);
    return 1;
  }

  // Undo the shear, the de-skew resampling, the rotation, the region cut and
  // the resampling of the normalisation, in this order.
  if (m_bSheared) {
    const double dx = static_cast<double>(maxBottom - minTop) * std::tan(static_cast<double>(m_fAngleShear) * kDegToRad);
    if (dx > 0)
      minLeft = static_cast<int>(minLeft + 2 * dx);
    else if (dx < 0)
      maxRight = static_cast<int>(maxRight - 2 * dx);
  }
  const int left = static_cast<int>(minLeft * m_dRatioX);
  const int right = static_cast<int>(maxRight * m_dRatioX);
  if (m_bRotated) {
    const double dy = static_cast<double>(right - left) * std::tan(static_cast<double>(m_fAngleRotate) * kDegToRad);
    minTop = static_cast<int>(minTop - std::fabs(dy));
    maxBottom = static_cast<int>(maxBottom + std::fabs(dy));
  }
  const int top = static_cast<int>(minTop * m_dRatioY);
  const int bottom = static_cast<int>(maxBottom * m_dRatioY);

  const double scaleX = m_nCropWidth / (m_nWidth * m_dRatioX + m_nRegionCutW);
  const double scaleY = m_nCropHeight / (m_nHeight * m_dRatioY + m_nRegionCutH);
  const int L = static_cast<int>((left + m_nRegionX) * scaleX);
  const int R = static_cast<int>((right + m_nRegionX) * scaleX);
  const int T = static_cast<int>((top + m_nRegionY) * scaleY);
  const int B = static_cast<int>((bottom + m_nRegionY) * scaleY);

  // The characters' box widened to the whole plate.
  const int my = static_cast<int>((B - T) * 0.88);
  const int mx = static_cast<int>((R - L) * 0.22);
  m_rcPlateSrc = CRect(ClampInt(L - mx, 0, m_nCropWidth), ClampInt(T - my, 0, m_nCropHeight),
                       ClampInt(R + mx, 0, m_nCropWidth), ClampInt(B + my, 0, m_nCropHeight));
  return 1;
}

CRect CSegmentation::ReverseRect(CRect rect, double scaleX, double scaleY) {
  // Corners: top-left, top-right, bottom-left, bottom-right.
  int xs[4] = {rect.left, rect.right, rect.left, rect.right};
  int ys[4] = {rect.top, rect.top, rect.bottom, rect.bottom};

  if (m_bSheared) {
    const int s = static_cast<int>(512.0 * std::tan(m_fAngleShear * 3.14 / 180.0));
    // A positive shear moved the upper corners; a negative one the lower ones.
    for (int i = 0; i < 4; i++) {
      const bool moved = s > 0 ? (i < 2) : (i >= 2);
      if (s != 0 && moved) xs[i] += (ys[i] * s) >> 9;
    }
  }
  if (m_bRotated) {
    const double a = std::atan(m_fAngleRotate * 3.14 / 180.0);
    const double c = std::cos(a), sn = std::sin(a);
    if (a > 0) {
      const double ox = static_cast<int>(m_nWidth * std::tan(a));
      for (int i = 0; i < 4; i++) {
        const double x = xs[i] - ox, y = ys[i];
        xs[i] = static_cast<int>(x * c - y * sn + ox);
        ys[i] = static_cast<int>(x * sn + y * c);
      }
    } else {
      for (int i = 0; i < 4; i++) {
        const double x = xs[i], y = ys[i];
        xs[i] = static_cast<int>(x * c - y * sn);
        ys[i] = static_cast<int>(x * sn + y * c);
      }
    }
  }
  int l = xs[0], r = xs[0], t = ys[0], b = ys[0];
  for (int i = 1; i < 4; i++) {
    if (xs[i] < l) l = xs[i];
    if (xs[i] > r) r = xs[i];
    if (ys[i] < t) t = ys[i];
    if (ys[i] > b) b = ys[i];
  }
  CRect out(static_cast<int>((l + m_nRegionX) * scaleX), static_cast<int>((t + m_nRegionY) * scaleY),
            static_cast<int>((r + m_nRegionX) * scaleX), static_cast<int>((b + m_nRegionY) * scaleY));
  if (m_nSegValue == 1) {
    const int height = out.bottom - out.top;
    if (height > 0 && static_cast<float>(out.right - out.left) / static_cast<float>(height) < 3.8f) m_nSegValue = 2;
  }
  return out;
}
