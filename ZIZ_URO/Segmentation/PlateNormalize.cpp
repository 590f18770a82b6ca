// First preprocessing stage of a candidate: resampling to the standard pixel
// aspect, the light-plate test (light characters on a dark ground are turned
// into dark ones with the lighting evened out), the character height
// estimate, the region cut and the de-skew.
#include <cmath>
#include <cstring>
#include <vector>

#include "ImageFilter.h"
#include "MySort.h"
#include "Segmentation.h"

namespace {

// Cache of the utility object that the plateau binarisation of the light-plate test fills.
const int kLightTestCache = 14;

int MaxInt(int a, int b) { return a > b ? a : b; }

// Mean row error e (sum of the objects' errors over max(n, 1)).
float MeanRowError(CCharacterObjArr& row) {
  float sum = 0.0f;
  int n = row.GetSize();
  for (int i = 0; i < n; i++) sum += row[i].m_fError;
  return sum / (float)MaxInt(n, 1);
}

}  // namespace

int CSegmentation::NormalizeImage(unsigned char* img, int w, int h, unsigned char*& /*out*/, int& /*outW*/,
                                  int& /*outH*/) {
  // 1. Resampling: halve the rows of tall or very wide crops, otherwise double the width.
  int newW, newH;
  bool halveRows;
  if (h > 220) {
    halveRows = true;
  } else if (w / MaxInt(h, 1) <= 4) {
    halveRows = false;
  } else if (w > 350 && h > 80) {
    halveRows = true;
  } else {
    halveRows = false;
  }
  if (halveRows) {
    newW = w;
    newH = (h + 1) / 2;
  } else {
    newW = 2 * w - 1;
    newH = h;
  }
  if (newW < 0) newW = 0;
  if (newH < 0) newH = 0;
  {
    size_t n = (size_t)newW * (size_t)newH;
    Scratch res(*this, n, 255);
    if (n > 0) {
      if (halveRows)
        m_pImageUtility->Gian_Anh12(img, w, h, res.data(), newW, newH);
      else
        m_pImageUtility->Gian_Anh2(img, w, h, res.data(), newW, newH);
    }
    // img is m_pGrayCopy: RemakeMemory overwrites it, so it is not read past this point.
    RemakeMemory(res.data(), newW, newH);
  }
  w = m_nWidth;
  h = m_nHeight;

  // 2. Per-candidate reset of the angles, the group and the plate rectangle.
  m_fAngleRotate = 0.0f;
  m_fAngleShear = 0.0f;
  GroupCharacter* group = m_pGroupChar;
  group->m_nLeft = 0;
  group->m_nRight = w;
  group->m_nTop = 0;
  group->m_nBottom = h;
  group->m_fCharHeight = (float)(h / 4);
  m_rcPlate = CRect(1, 1, w - 1, h - 1);
  group->m_rcPlate = m_rcPlate;

  // 3. Light-plate test (may invert the image and set the plate rectangle).
  CRect rcLocal(1, 1, w - 1, h - 1);
  CheckPlateWhite(m_pGray, w, h, (int)group->m_fCharWidth, (int)group->m_fCharHeight, group, rcLocal);

  // 4. The copy follows the possibly inverted image.
  if (w > 0 && h > 0) std::memcpy(m_pGrayCopy, m_pGray, (size_t)w * h);

  // 5. Region cut.
  unsigned char* pCut = nullptr;
  int cutW = 0, cutH = 0;
  int nCut = ScalImageByFindRegion(m_pGray, w, h, pCut, cutW, cutH);
  if (nCut == 1) {
    m_nRegionCutW = w - cutW;
    m_nRegionCutH = h - cutH;
    RemakeMemory(pCut, cutW, cutH);
  } else {
    m_nRegionCutW = 0;
    m_nRegionCutH = 0;
  }
  delete[] pCut;
  pCut = nullptr;

  // 6. Character height of the plate.
  FindCharHeightandFixPlateByLight(m_pGray, m_nWidth, m_nHeight, (int)(2.0f * group->m_fCharHeight),
                                   (int)group->m_fCharHeight, group, m_rcPlate, nCut);

  // 7. De-skew.
  w = m_nWidth;
  h = m_nHeight;
  unsigned char* pRot = nullptr;
  int rotW = 0, rotH = 0;
  int nRot = RotateAndPush(m_pGray, w, h, 3, 40, pRot, rotW, rotH, m_bRotated, m_bSheared, m_fAngleRotate,
                           m_fAngleShear, 1, 1, 0);

  // 8. Size before the de-skew over size after.
  m_dRatioX = (double)w / (double)rotW;
  m_dRatioY = (double)h / (double)rotH;

  // 9. The corrected image becomes the working image.
  if (nRot != 0 && pRot != nullptr) RemakeMemory(pRot, rotW, rotH);
  delete[] pRot;
  return 1;
}

int CSegmentation::CheckPlateWhite(unsigned char* img, int w, int h, int charW, int charH, GroupCharacter* group,
                                   CRect& rect) {
  const size_t n = (w > 0 && h > 0) ? (size_t)w * h : 0;
  if (n == 0) return 0;
  CArray<DATAAVERGRAY*, DATAAVERGRAY*>& cache = m_pImageUtility->m_arrDataAver[kLightTestCache];

  // 1. Plateau binarisation of the inverted image: light characters become ink.
  // The inverted image stays allocated until the end, since the plateau
  // binarisation memoises its histogram by image address.
  Scratch inv(*this, n), mono(*this, n, 255);
  for (size_t i = 0; i < n; i++) inv[i] = (unsigned char)(255 - img[i]);
  int thr = 0;
  MonoImage_MinMaxGray(inv.data(), w, h, mono.data(), thr, cache, 1);

  // 2. Character regions of the inverted plate.
  const int minH1 = MaxInt(charH / 3, m_nvyso_tot);
  const int maxW1 = MaxInt(MaxInt(2 * charH, charW), 4 * h / 3);
  CCharacterObjArr regions;
  RegionsGrow_Recdetect(regions, mono.data(), w, h, 0, 0, w, 0, h, h, minH1, maxW1);

  // 3. Few regions: a second attempt with long horizontal lines kept out of the threshold.
  if (regions.GetSize() <= 3) {
    m_pImageUtility->Krio_MonoArea_Improve_Invert(img, w, h, rect.left, rect.right, rect.top, rect.bottom, 25,
                                                  mono.data(), nullptr);
    Scratch tmp(*this, mono.data(), n);
    int runLen = MaxInt(40, (int)(3.5f * group->m_fCharHeight));
    m_pImageUtility->Krio_EliminateHorzLineMinusSome(tmp.data(), w, h, runLen, 0, w, 0, h, (unsigned char)0,
                                                     (unsigned char)128);
    m_pImageUtility->Krio_MonoArea_Improve_Invert(img, w, h, rect.left, rect.right, rect.top, rect.bottom, 30,
                                                  mono.data(), tmp.data());
    regions.RemoveAll();
    int minH2 = MaxInt(charH / 4, m_nvyso_tot);
    int maxW2 = (2.5f * charW > 2.5f * charH) ? (int)(2.5f * charW) : (int)(2.5f * charH);
    RegionsGrow_Recdetect(regions, mono.data(), w, h, 0, 1, w, 0, h, h, minH2, maxW2);
  }

  // 4. Rows of light characters.
  CCharacterObjGroupArr rows;
  if (!GetGoodGroup_Throught(regions, rows, 0, 0, 3, 9, 5.0f)) return 0;
  const int nRows = rows.m_ArrPtrCharObjArr.GetSize();
  if (nRows < 1) return 0;

  // 5. Score of the rows as a light plate.
  GetErrorObjectIngroup_Throught(rows, 0, 0, 0);
  float s = 0.0f;
  int nObjects = 0;
  for (int k = 0; k < nRows; k++) {
    CCharacterObjArr& row = rows[k];
    float e = MeanRowError(row);
    row.m_fCharHeight = m_pImageUtility->Krio_GetHeightChar(row);
    row.m_fCharWidth = m_pImageUtility->Krio_GetWidthChar(row);
    float H = row.m_fCharHeight, W = row.m_fCharWidth;
    float tH = H > 1.0f ? 25.0f / H : 25.0f;
    float tW = W > 1.0f ? 25.0f / W : 25.0f;
    s += e + tH + tW;
    nObjects += row.GetSize();
  }
  const double countTerm = std::fabs(1.0 - (double)nObjects / m_pImageUtility->NumCharMajarity) * 7.0;
  const float score = (float)((countTerm + s) / nRows);

  // 6. Not a good enough light plate.
  if (score > 13.0f) return 0;

  // 7. Dark test: a good row of dark characters means the plate is not light.
  {
    Scratch mono2(*this, n, 255);
    int thr2 = 0;
    MonoImage_MinMaxGray(img, w, h, mono2.data(), thr2, cache, 1);
    CCharacterObjArr darkRegions;
    RegionsGrow_Recdetect(darkRegions, mono2.data(), w, h, 0, 0, w, 0, h, h, minH1, maxW1);
    CCharacterObjGroupArr darkRows;
    if (GetGoodGroup_Throught(darkRegions, darkRows, 0, 0, 4, 10, 5.0f)) {
      m_bPlateWhite = 0;
      return 0;
    }
  }

  // 8. Light plate: even out the lighting along the row, then invert around
  // the mean grey of the characters.
  CCharacterObjArr& row0 = rows[0];
  rect = CRect(row0.m_nLeft, row0.m_nTop, row0.m_nRight, row0.m_nBottom);
  FixPlateByLight(img, mono.data(), w, h, row0, 1);
  int g = CImageUtility::Krio_GetAverGray(img, w, h, rect, mono.data());
  for (size_t i = 0; i < n; i++) {
    int v = g - img[i];
    img[i] = (unsigned char)(v > 0 ? v : 0);
  }

  // 9. The group takes the row's sizes; the plate rectangle is the row's box.
  group->m_fCharWidth = row0.m_fCharWidth;
  group->m_fCharHeight = row0.m_fCharHeight;
  m_rcPlate = rect;
  m_bPlateWhite = 1;
  return 1;
}

int CSegmentation::FixPlateByLight(unsigned char* img, unsigned char* mask, int w, int h, CCharacterObjArr& row,
                                   int /*mode*/) {
  const int n = row.GetSize();
  if (n < 2) return 0;

  MyQsort(row.GetData(), (size_t)n, sizeof(CCharacterObj), CharObj_Horz_Compare);

  // Mean grey (over the mask's 0 pixels) and centre column of every object.
  std::vector<int> mean(n), centre(n);
  for (int k = 0; k < n; k++) {
    CCharacterObj& o = row[k];
    int x0 = o.m_nLeft, x1 = o.m_nRight, y0 = o.m_nTop, y1 = o.m_nBottom;
    // Only pixels inside the image are read.
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > w) x1 = w;
    if (y1 > h) y1 = h;
    long long sum = 0;
    int cnt = 0;
    for (int y = y0; y < y1; y++) {
      for (int x = x0; x < x1; x++) {
        size_t i = (size_t)y * w + x;
        if (mask[i] == 0) {
          sum += img[i];
          cnt++;
        }
      }
    }
    mean[k] = cnt > 0 ? (int)(sum / cnt) : 0;
    centre[k] = (o.m_nLeft + o.m_nRight) / 2;
  }

  // Brightness slope along the row from every pair of objects.
  CArray<float, float> slopes;
  for (int k = 0; k < n; k++) {
    for (int j = k + 1; j < n; j++) {
      int d = centre[j] - centre[k];
      if (d > 0) slopes.Add((float)(mean[j] - mean[k]) / (float)d);
    }
  }
  float a = CImageUtility::Krio_GetValueAver_Angle(slopes, 1.2f, 0.8f, 3);
  if (a == 0.0f) return 1;

  int maxMean = 0;
  float sumB = 0.0f;
  for (int k = 0; k < n; k++) {
    if (mean[k] > maxMean) maxMean = mean[k];
    sumB += (float)mean[k] - a * (float)centre[k];
  }
  const int M = maxMean < 255 ? maxMean : 255;
  const float b = sumB / (float)n;

  // Every column is scaled so that the fitted brightness line becomes flat.
  for (int x = 0; x < w; x++) {
    float e = b + a * (float)x;
    if (e == 0.0f) continue;
    for (int y = 0; y < h; y++) {
      size_t i = (size_t)y * w + x;
      float v = (float)(img[i] * M) / e;
      // Clamped before the conversion so that out-of-range quotients stay defined.
      int q = v >= 255.0f ? 255 : (v > 0.0f ? (int)v : 0);
      img[i] = (unsigned char)q;
    }
  }
  return 1;
}

int CSegmentation::FindCharHeightandFixPlateByLight(unsigned char* img, int w, int h, int twiceCharH, int charH,
                                                    GroupCharacter* group, CRect& /*rect*/, int mode) {
  const size_t n = (w > 0 && h > 0) ? (size_t)w * h : 0;
  if (n == 0) return 0;

  // 1. Level-35 binarisation of the plate (or of the group's inner rectangle).
  Scratch bin(*this, n, 255);
  if (mode == 1) {
    const CRect& r = group->m_rcPlate;
    m_pImageUtility->Krio_MonoArea_Improve_ReHeightNOMASK(img, w, h, r.left, r.right, r.top, r.bottom, 35,
                                                          bin.data());
  } else {
    m_pImageUtility->Krio_MonoArea_Improve_ReHeightNOMASK(img, w, h, 1, w - 1, 1, h - 1, 35, bin.data());
  }

  // 2.-3. Regions and the best row.
  CCharacterObjArr regions;
  RegionsGrow_Recdetect(regions, bin.data(), w, h, 0, 1, w, 0, h, h, MaxInt(charH / 2, m_nvyso_tot),
                        MaxInt(2 * charH, 2 * twiceCharH));
  CCharacterObjGroupArr rows;
  if (!GetGoodGroup_Throught(regions, rows, 0, 0, 3, 8, 4.0f)) return 0;
  if (rows.m_ArrPtrCharObjArr.GetSize() < 1) return 0;

  // 4. Score of row 0.
  GetErrorObjectIngroup_Throught(rows, 0, 0, 0);
  CCharacterObjArr& row = rows[0];
  float e = MeanRowError(row);
  float H = m_pImageUtility->Krio_GetHeightChar(row);
  float W = m_pImageUtility->Krio_GetWidthChar(row);
  float score = (float)(std::fabs(1.0 - (double)row.GetSize() / m_pImageUtility->NumCharMajarity) * 7.0 + e +
                        25.0f / (H + 1.0f) + 25.0f / (W + 1.0f));

  // 5. A good row sets the character height.
  if (score <= 12.6) {
    group->m_fCharHeight = H;
    return 1;
  }
  return 0;
}

int CSegmentation::GetErrorObjectInRect(unsigned char* bin, int w, int h, int charW, int charH, int x0, int x1,
                                        int y0, int y1) {
  CCharacterObjArr regions;
  RegionsGrow_Recdetect(regions, bin, w, h, 0, x0, x1, y0, y1, h, MaxInt(charH / 2, m_nvyso_tot),
                        MaxInt(2 * charH, 2 * charW));
  CCharacterObjGroupArr rows;
  if (!GetGoodGroup_Throught(regions, rows, 0, 0, 3, 10, 6.0f)) return 0;
  if (rows.m_ArrPtrCharObjArr.GetSize() < 1) return 0;

  GetErrorObjectIngroup_Throught(rows, 0, 0, 0);
  CCharacterObjArr& row = rows[0];
  float e = MeanRowError(row);
  float H = m_pImageUtility->Krio_GetHeightChar(row);
  float W = m_pImageUtility->Krio_GetWidthChar(row);
  float score = (float)(std::fabs(1.0 - (double)row.GetSize() / m_pImageUtility->NumCharMajarity) * 7.0 + e +
                        50.0f / (H + 1.0f) + 50.0f / (W + 1.0f));
  return (int)(100.0f - score);
}
