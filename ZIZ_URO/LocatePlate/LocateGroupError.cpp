// How well each plate group looks like a row of evenly spaced, equally sized
// characters between two straight lines: the mean member error.
#include <cmath>

#include "MySort.h"
#include "qeLPRLocatePlate.h"

int CLocatePlate::GetErrorObjectIngroup(ArrayGroupCharacter& groups, RegionObjArr& regions) {
  if (groups.GetSize() == 0) return 1;
  // The mode comes from the first group's score only: exactly 1.0f gives mode 4 and edge weight c
  // 2, and any other score gives mode 1 and c 5.
  const int mode = groups[0].m_fScore == 1.0f ? 4 : 1;
  const float c = mode == 4 ? 2.0f : 5.0f;

  for (int gi = 0; gi < groups.GetSize(); gi++) {
    GroupCharacter& g = groups[gi];
    g.m_arrRect.SetSize(0);
    const int nIds = g.m_arrRegionID.GetSize();
    for (int i = 0; i < nIds; i++) {
      RegionObj& r = regions[static_cast<int>(g.m_arrRegionID[i])];
      // Boxes with inverted extents become empty rectangles, so later widths and heights are zero
      // rather than negative.
      if (r.m_nTop <= r.m_nBottom && r.m_nLeft <= r.m_nRight)
        r.m_rcBox = CRect(r.m_nLeft, r.m_nTop, r.m_nRight, r.m_nBottom);
      else
        r.m_rcBox = CRect(0, 0, 0, 0);
      g.m_arrRect.Add(r.m_rcBox);
    }
    const int n = g.m_arrRect.GetSize();
    // The gap, width and edge-line helpers below read neighbours by index, so this ordering must
    // come before them.
    if (n > 1) MyQsort(g.m_arrRect.GetData(), static_cast<size_t>(n), sizeof(CRect), Rect_Horz_Compare__);

    float dis = GetDisCharR(g);
    float angleTop = 0.0f, angleBottom = 0.0f;
    CPoint ptTop(0, 0), ptBottom(0, 0);
    CalcuAngle_Top(angleTop, ptTop, g.m_arrRect.GetData(), n);
    CalcuAngle_Bottom(angleBottom, ptBottom, g.m_arrRect.GetData(), n);
    g.m_fCharWidth = GetWidthChar(g.m_arrRect.GetData(), n);

    const float hgt = g.m_fCharHeight;
    const float hh = hgt > 1.0f ? hgt : 1.0f;
    const float cw = g.m_fCharWidth > 1.0f ? g.m_fCharWidth : 1.0f;
    float sum = 0.0f;
    for (int k = 0; k < n; k++) {
      const CRect& rk = g.m_arrRect[k];
      float gapTerm;
      // End boxes use their one gap; inner boxes keep the better of their two gaps. Example: dis
      // 4, gaps 4 and 10, hh 20 give eL 0 and eR 6, so gapTerm is 0.
      if (k == 0) {
        int gapR = g.m_arrRect[k + 1].left - rk.right;
        if (gapR < 0) gapR = 0;
        gapTerm = 4.0f * std::fabs(static_cast<float>(gapR) - dis) / hh;
      } else if (k == n - 1) {
        int gapL = rk.left - g.m_arrRect[k - 1].right;
        if (gapL < 0) gapL = 0;
        gapTerm = 4.0f * std::fabs(static_cast<float>(gapL) - dis) / hh;
      } else {
        int gapL = rk.left - g.m_arrRect[k - 1].right;
        int gapR = g.m_arrRect[k + 1].left - rk.right;
        if (gapL < 0) gapL = 0;
        if (gapR < 0) gapR = 0;
        float eL = std::fabs(static_cast<float>(gapL) - dis), eR = std::fabs(static_cast<float>(gapR) - dis);
        gapTerm = 4.0f * (eL < eR ? eL : eR) / hh;
      }
      const float wk = static_cast<float>(rk.right - rk.left);
      const float hk = static_cast<float>(rk.bottom - rk.top);
      const int cx = (rk.left + rk.right) / 2;
      // Example: a box 10 wide and 20 high gives 0.2 * 0.5 = 0.1.
      float shapeTerm = 0.2f * std::fabs(1.0f - wk / hk);
      float widthTerm = std::fabs(1.0f - wk / cw);
      float heightTerm = std::fabs(hk - hgt) / hh;
      // Edge-line height at the box centre. Example: ptTop (50,10), angleTop 0.1 and cx 70 give
      // 12.5, so a top of 12 adds c * 0.5 / (hgt + 1).
      float topLine = static_cast<float>(ptTop.y) + angleTop * static_cast<float>(cx - ptTop.x) + 0.5f;
      float topTerm = c * std::fabs(topLine - static_cast<float>(rk.top)) / (hgt + 1.0f);
      float bottomLine = static_cast<float>(ptBottom.y) + angleBottom * static_cast<float>(cx - ptBottom.x) + 0.5f;
      float bottomTerm = c * std::fabs(bottomLine - static_cast<float>(rk.bottom)) / (hgt + 1.0f);
      sum += gapTerm + shapeTerm + widthTerm + heightTerm + topTerm + bottomTerm;
    }
    // One fill term per region. Example: mode 1 and 60 pixels in a 10 by 20 box give |0.5 - 0.3| =
    // 0.2. A non-positive area counts as 1.
    for (int i = 0; i < nIds; i++) {
      const RegionObj& r = regions[static_cast<int>(g.m_arrRegionID[i])];
      int area = (r.m_nRight - r.m_nLeft) * (r.m_nBottom - r.m_nTop);
      if (area <= 0) area = 1;
      sum += std::fabs(0.5f - static_cast<float>(mode * r.m_nPixelCount) / static_cast<float>(area));
    }
    g.m_fMeanError = sum / static_cast<float>(nIds > 1 ? nIds : 1);
  }
  return 1;
}

float CLocatePlate::GetDisCharR(GroupCharacter& group) {
  const int n = group.m_arrRect.GetSize();
  // Fewer than two boxes have no gap and give 0. Example: gaps 4, 6 and -2 over four boxes give 10
  // / 4 = 2.5, and the overlap adds nothing.
  if (n < 2) return 0.0f;
  int sum = 0;
  for (int k = 1; k < n; k++) {
    int gap = group.m_arrRect[k].left - group.m_arrRect[k - 1].right;
    if (gap > 0) sum += gap;
  }
  // Divided by the number of rectangles, not of gaps.
  return static_cast<float>(sum) / static_cast<float>(n);
}

// Mean width of the boxes lying within 30% of the overall mean, plus one. Example: widths 10, 10,
// 12 and 20 have mean 13; 20 lies outside 13 ± 3.9, so the result is 32 / 3 + 1 ≈ 11.67.
float CLocatePlate::GetWidthChar(CRect* rects, int n) {
  if (n < 2) return 0.0f;
  float total = 0.0f;
  for (int k = 0; k < n; k++) total += static_cast<float>(rects[k].right - rects[k].left);
  const float mean = total / static_cast<float>(n);
  float kept = 0.0f;
  int count = 0;
  for (int k = 0; k < n; k++) {
    float wk = static_cast<float>(rects[k].right - rects[k].left);
    if (std::fabs(mean - wk) <= 0.3f * mean) {
      kept += wk;
      count++;
    }
  }
  // When no width lies in the band, the plain mean is returned without the added one.
  if (count == 0) return mean;
  return kept / static_cast<float>(count) + 1.0f;
}

namespace {

// Line fit through one edge of a run of rectangles sorted by left: the slope
// is a weighted mean of neighbouring slopes, each pair weighted by how well
// the two agree; the line passes through the weighted mean of the outer
// rectangles' edge centres. edgeOf selects the top or the bottom.
template <class EDGE>
int FitEdgeLine(const float* expTable, float& angle, CPoint& point, CRect* rects, int n, EDGE edgeOf) {
  angle = 0.0f;
  point = CPoint(0, 0);
  if (n < 1) return 0;
  if (n == 1) {
    // A single box gives the centre of its chosen edge and slope 0.
    point = CPoint((rects[0].left + rects[0].right) / 2, edgeOf(rects[0]));
    return 1;
  }
  auto slope = [&](int k) {
    int dx = rects[k + 1].left - rects[k].left;
    float num = static_cast<float>(edgeOf(rects[k + 1]) - edgeOf(rects[k]));
    // The slope is the edge change over the left-edge change; boxes with equal lefts divide by 1.
    return dx == 0 ? num / 1.0f : num / static_cast<float>(dx);
  };
  if (n == 2) {
    point = CPoint((rects[0].left + rects[0].right) / 2, edgeOf(rects[0]));
    angle = slope(0);
    return 1;
  }
  float* s = new float[n];
  float* wt = new float[n];
  for (int k = 0; k <= n - 2; k++) s[k] = slope(k);
  for (int k = 0; k <= n - 3; k++) {
    // Disagreement between neighbouring slopes indexes the table filled by InitExpArr. A
    // difference of 0.03 gives index 3, so pairs that agree weigh most; differences from 2.545 up
    // use entry 255.
    float d = std::fabs(s[k + 1] - s[k]) * 100.0f + 0.5f;
    int index = d >= 255.0f ? 255 : static_cast<int>(d);
    wt[k] = expTable[index];
  }
  float num = 0.0f, den = 0.0f, X = 0.0f, Y = 0.0f;
  for (int k = 0; k <= n - 3; k++) {
    // Each triple adds both of its slopes under one weight, so dividing by the sum of 2 * wt gives
    // a weighted mean. The point is the weighted mean of the centres of boxes k and k+2.
    num += wt[k] * (s[k] + s[k + 1]);
    den += 2.0f * wt[k];
    float cx0 = static_cast<float>(rects[k].left + rects[k].right) * 0.5f;
    float cx2 = static_cast<float>(rects[k + 2].left + rects[k + 2].right) * 0.5f;
    X += wt[k] * (cx0 + cx2);
    Y += wt[k] * static_cast<float>(edgeOf(rects[k]) + edgeOf(rects[k + 2]));
  }
  // When the weights sum to zero, angle takes num unscaled and the point uses the sums divided by
  // 1.
  angle = den == 0.0f ? num : num / den;
  float W = den == 0.0f ? 1.0f : den;
  point = CPoint(static_cast<int>(static_cast<double>(X / W) + 0.5), static_cast<int>(static_cast<double>(Y / W) + 0.5));
  delete[] s;
  delete[] wt;
  return 1;
}

}  // namespace

int CLocatePlate::CalcuAngle_Top(float& angle, CPoint& point, CRect* rects, int n) {
  return FitEdgeLine(m_fExpTable, angle, point, rects, n, [](const CRect& r) { return r.top; });
}

int CLocatePlate::CalcuAngle_Bottom(float& angle, CPoint& point, CRect* rects, int n) {
  return FitEdgeLine(m_fExpTable, angle, point, rects, n, [](const CRect& r) { return r.bottom; });
}
