// Region scaling and plate border: the cut of the bright plate body out of a
// dark-character crop, the narrowing of the plate rectangle to the plate
// border, the class's rectangle copy and a text-column search.
#include <cstring>
#include <vector>

#include "ImageFilter.h"
#include "Segmentation.h"

namespace {

// Cache of the utility object handed to the box-mean filters.
const int kFilterCache = 1;

int MaxInt(int a, int b) { return a > b ? a : b; }
int MinInt(int a, int b) { return a < b ? a : b; }

}  // namespace

int CSegmentation::ScalImageByFindRegion(unsigned char* img, int w, int h, unsigned char*& out, int& outW,
                                         int& outH) {
  // 1. Light plates are not cut.
  if (m_bPlateWhite) return 0;
  const size_t n = (w > 0 && h > 0) ? (size_t)w * h : 0;
  if (n == 0) return 0;
  CImageUtility* util = m_pImageUtility;
  const float charH = m_pGroupChar->m_fCharHeight;

  // 2. Smoothed inverse: the bright plate body becomes dark.
  Scratch inv(*this, n);
  for (size_t i = 0; i < n; i++) inv[i] = (unsigned char)(255 - img[i]);
  Krio_AverGrayRadius(inv.data(), w, h, 2, inv.data(), util->m_arrDataAver[kFilterCache], m_integral.Get(n));

  // 3. Percent curve of the 64-bin histogram of four grey levels per bin.
  int hist[256];
  int count = 0;
  util->Krio_GetData_Total(inv.data(), nullptr, w, h, 0, w, 0, h, hist, count);
  int hist64[64], S[64];
  for (int k = 0; k < 64; k++) {
    hist64[k] = hist[4 * k] + hist[4 * k + 1] + hist[4 * k + 2] + hist[4 * k + 3];
    S[k] = (k > 0 ? S[k - 1] : 0) + hist64[k];
  }
  int thr[100];
  int walkBin = 0, walkSum = 0;
  for (int p = 0; p < 100; p++) Krio_GetThreshByPercent_Total_Optial(hist64, count, p, thr[p], 64, walkBin, walkSum);
  int lo, hi, start;
  if (util->UseEngineColor == 0) {
    lo = thr[30];
    hi = thr[90];
    start = 30;
  } else {
    lo = thr[60];
    hi = thr[80];
    start = 60;
  }

  // 4. Plateau search between the two percents.
  int cand = start, best = 10000;
  const int tEnd = MinInt(hi, 61);
  for (int t = lo; t < tEnd; t++) {
    int d = S[t + 3] - S[t];
    if (util->SelectThreshNew != 0) {
      if (d <= best) {
        cand = t + 3;
        best = d;
      }
    } else if (d <= best + best / 20) {
      cand = t + 3;
      best = d;
    }
  }
  const int T = MaxInt(lo, MinInt(cand, hi));

  // 5. Bright areas of the plate are the 0 pixels.
  Scratch bright(*this, n, 255);
  util->Krio_MonoImageByThresh_Total(inv.data(), nullptr, w, h, bright.data(), MaxInt(4 * T, 1) % 256,
                                     (unsigned char*)nullptr);

  // 6. Bright regions; the largest one by pixel count.
  CCharacterObjArr regions;
  RegionsGrow_Recdetect(regions, bright.data(), w, h, 0, 0, w, 0, h, h + 1, (int)(0.25 * h), w + 1);
  const int nRegions = regions.GetSize();
  int iBest = -1;
  int largest = 0;
  for (int k = 0; k < nRegions; k++) {
    if (regions[k].m_nPixelCount > largest) {
      largest = regions[k].m_nPixelCount;
      iBest = k;
    }
  }

  // 7.-8. Several regions: the one holding the best character row wins.
  if (nRegions >= 2) {
    Scratch chars(*this, n, 255);
    float fp = 0.2f * charH;
    int percent = fp < 5.0f ? 5 : (fp > 20.0f ? 20 : (int)fp);
    float fr = 0.5f * charH;
    int radius = fr < 12.0f ? 12 : (int)fr;
    util->Krio_MonoImage_Throught(img, w, h, percent, radius, chars.data());

    float bestV = 0.0f;
    for (int k = 0; k < nRegions; k++) {
      const CCharacterObj& o = regions[k];
      int l = o.m_nLeft, r = o.m_nRight, t = o.m_nTop, b = o.m_nBottom;
      int H = b - t + 1, W = r - l + 1, cnt = o.m_nPixelCount;
      int e = GetErrorObjectInRect(chars.data(), w, h, 2 * H / 3, H / 6, l, r, t, b);
      float ratio = (float)W / (float)H;
      float v = 3.0f * (float)cnt / (float)MaxInt(largest, 1) + (ratio < 5.0f ? ratio : 5.0f) +
                2.0f * (float)cnt / (float)(W * H) - 30.0f / (float)H + (float)e;
      if (v > bestV) {
        bestV = v;
        iBest = k;
      }
    }
  }

  // 9. No bright region.
  if (iBest < 0) return 0;

  // 10. A region covering the plate, too narrow or too sparse is not cut out.
  CCharacterObj& reg = regions[iBest];
  const int l = reg.m_nLeft, r = reg.m_nRight, t = reg.m_nTop, b = reg.m_nBottom;
  const int W = r - l + 1, H = b - t + 1;
  if (W >= w / 1.2 && H >= h / 1.2) return 2;
  if ((float)W / (float)H <= 1.4f) return 2;
  if ((float)reg.m_nPixelCount / (float)(W * H) <= 0.5f || W <= 0.25f * w) return 2;

  // 11. Plate rectangle from the region box.
  m_rcPlate = CRect(MaxInt(l, 0), MaxInt(t, 0), MinInt(r, w), MinInt(b, h));
  reg.m_rcBox = CRect(l, t, r, b);

  // 12. Cut window with a margin around the region.
  const int mx = (r - l > 9) ? (r - l) / 10 : 1;
  const int my = (b - t > 4) ? (b - t) / 5 : 1;
  const int x0 = (l - mx >= 0) ? l - mx : 0;
  const int x1 = MinInt(r + mx, w);
  const int y0 = MaxInt(t - my, 0);
  const int y1 = MinInt(b + my, h);
  if (x1 - x0 >= w && y1 - y0 >= h) return 2;

  // 13. Cut, then move the plate rectangle and the group into the cut's coordinates.
  Krio_GetDataInRectOfImage(img, w, h, CRect(x0, y0, x1, y1), outW, outH, out);
  m_nRegionX = x0;
  m_nRegionY = y0;
  m_rcPlate.left -= x0;
  m_rcPlate.right -= x0;
  m_rcPlate.top -= y0;
  m_rcPlate.bottom -= y0;
  CImageUtility::Krio_StandarRect(&m_rcPlate, 0, 0, outW - 1, outH - 1);
  m_pGroupChar->m_rcPlate = m_rcPlate;
  m_pGroupChar->m_nLeft = l;
  m_pGroupChar->m_nRight = r;
  m_pGroupChar->m_nTop = t;
  m_pGroupChar->m_nBottom = b;
  return 1;
}

int CSegmentation::Krio_GetDataInRectOfImage(unsigned char* img, int w, int h, CRect rect, int& outW, int& outH,
                                             unsigned char*& out) {
  CImageUtility::Krio_StandarRect(&rect, 0, 0, w, h);
  outW = rect.right - rect.left;
  outH = rect.bottom - rect.top;
  if (out != nullptr) {
    delete[] out;
    out = nullptr;
  }
  // An empty or inverted rectangle (in either direction or both) copies the whole image.
  if (outW < 1 || outH < 1) {
    outW = w;
    outH = h;
    size_t n = (w > 0 && h > 0) ? (size_t)w * h : 0;
    out = new unsigned char[n > 0 ? n : 1];
    if (n > 0) std::memcpy(out, img, n);
    return 1;
  }
  out = new unsigned char[(size_t)outW * outH];
  for (int y = 0; y < outH; y++)
    std::memcpy(out + (size_t)y * outW, img + (size_t)(rect.top + y) * w + rect.left, (size_t)outW);
  return 1;
}

int CSegmentation::FindBorderPlateAndZoom() {
  if (m_bPlateWhite) {
    CImageUtility::Krio_StandarRect(&m_rcPlate, 0, 0, m_nWidth - 1, m_nHeight - 1);
  } else if (m_pImageUtility->UseNewBorder == 0) {
    m_pImageUtility->Krio_GetBorderPlate(m_pGray, m_nWidth, m_nHeight, m_rcPlate, m_fAngleRotate);
  }
  return 1;
}

int CSegmentation::FindRegionPlate(unsigned char* img, int w, int h, CRect& rect) {
  const size_t n = (w > 0 && h > 0) ? (size_t)w * h : 0;
  if (n == 0) return 1;
  CImageUtility* util = m_pImageUtility;
  const int W = rect.right - rect.left;
  const int H = rect.bottom - rect.top;

  // Level-30 binarisation of the rectangle (light characters count as ink on a light plate).
  Scratch bin(*this, n, 255);
  if (m_bPlateWhite)
    util->Krio_MonoArea_Improve_Invert(img, w, h, rect.left, rect.right, rect.top, rect.bottom, 30, bin.data(),
                                       nullptr);
  else
    util->Krio_MonoArea_Improve_ReHeightNOMASK(img, w, h, rect.left, rect.right, rect.top, rect.bottom, 30,
                                               bin.data());

  // Background regions of the rectangle; the one with the largest box.
  CCharacterObjArr regions;
  const int minH = H > 75 ? H / 4 : 18;
  const int maxW = (W - 29 > W / 3) ? W - 30 : W / 3;
  RegionsGrow_Recdetect(regions, bin.data(), w, h, 255, rect.left, rect.right, rect.top, rect.bottom, H + 1, minH,
                        maxW);
  int iBest = -1;
  long long bestArea = 0;
  for (int k = 0; k < regions.GetSize(); k++) {
    const CCharacterObj& o = regions[k];
    long long area = (long long)(o.m_nRight - o.m_nLeft + 1) * (o.m_nBottom - o.m_nTop + 1);
    if (iBest < 0 || area > bestArea) {
      bestArea = area;
      iBest = k;
    }
  }
  if (iBest < 0 || bestArea <= 600) return 1;

  // The region box, with its sides refined from the column ink profile.
  const CCharacterObj& o = regions[iBest];
  rect = CRect(o.m_nLeft, o.m_nTop, o.m_nRight, o.m_nBottom);
  const int W2 = rect.right - rect.left;
  const int H2 = rect.bottom - rect.top;
  std::vector<int> profile((size_t)w, 0);
  util->Krio_AnalyseWave_FULL(bin.data(), w, h, rect.left, rect.right, rect.top, rect.bottom, profile.data());
  int nLeft = rect.left, nRight = rect.right;
  util->Krio_FindLeftRight_FULL(profile.data(), MaxInt(H2 / 3, W2 / 10), H2 / 2, rect.left, rect.right, nLeft,
                                nRight);
  rect.left = nLeft;
  rect.right = nRight;
  return 1;
}
