// Enhancement and binarisation of the working plate: optional contrast boost
// and background standardisation, then one global threshold from a percent
// curve of the grey histogram, counted only over the pixels that a locally
// adaptive pre-binarisation and a line filter declare worth counting.
#include <cmath>
#include <cstring>
#include <vector>

#include "ImageFilter.h"
#include "Segmentation.h"

namespace {

// Cache of the utility object handed to the background-normalisation filters.
const int kFilterCache = 1;

int MaxInt(int a, int b) { return a > b ? a : b; }
int MinInt(int a, int b) { return a < b ? a : b; }

size_t PixelCount(int w, int h) { return (w > 0 && h > 0) ? (size_t)w * h : 0; }

// Frees buf and allocates it anew with n bytes.
void Reallocate(unsigned char*& buf, size_t n) {
  delete[] buf;
  buf = new unsigned char[n > 0 ? n : 1];
}

// Window radius and percent of the local pre-binarisation for a character height.
void LocalMonoParams(float charH, int w, int h, int& radius, int& percent) {
  float c = (float)(int)charH / 2.0f;
  int m = MinInt(h / 2, w / 2) - 2;
  float k = c < 10.0f ? 10.0f : (c > 25.0f ? 25.0f : c);
  radius = ((float)m >= k) ? (int)k : m;
  percent = radius <= 13 ? 7 : (radius <= 41 ? radius / 2 : 20);
}

// Maximum width of a pre-binarisation region for a character height.
int RegionMaxWidth(float charH) { return 3.0f * charH > 100.0f ? 100 : (int)(3.0f * charH); }

}  // namespace

int CSegmentation::EnhanceImage(unsigned char* img, int w, int h) {
  const size_t n = PixelCount(w, h);
  if (n == 0) return 1;
  CImageUtility* util = m_pImageUtility;
  const float charH = m_pGroupChar->m_fCharHeight;
  const CRect rect = m_rcPlate;
  CArray<DATAAVERGRAY*, DATAAVERGRAY*>& cache = util->m_arrDataAver[kFilterCache];

  // 1. Multi-scale contrast enhancement through the enhancement table.
  if (m_nUseFilterEnhance != 0) {
    int radius = MaxInt(3, (int)(charH / 5 + 0.5));
    Scratch tmp(*this, img, n);
    DS_8Bit_Enhance(img, w, h, radius, 255, 32, 0, h, 0, w, tmp.data(), m_ppEnhanceTable);
    std::memcpy(img, tmp.data(), n);
  }

  // 2. No background standardisation.
  if (m_nUseFilterStanda == 0) return 1;

  Scratch result(*this, n);
  unsigned char* pMean = nullptr;

  // 3. Standardisation of the plate with the outside set to the plate's mean grey.
  if (m_nUseFilterReMoveBorder != 0) {
    Scratch mask(*this, n, 0);
    CImageUtility::Krio_SetMaskInRect(mask.data(), w, h, rect);
    int g = CImageUtility::Krio_GetAverGray(img, w, h, rect, mask.data());
    Scratch copy(*this, img, n);
    for (size_t i = 0; i < n; i++)
      if (mask[i] == 255) copy[i] = (unsigned char)g;
    Krio_FilterStandardImage(copy.data(), w, h, (int)charH, rect, result.data(), pMean, cache);
    delete[] pMean;
    std::memcpy(img, result.data(), n);
    return 1;
  }

  // 4. Plain standardisation.
  if (util->UseFilterRemoveMaskPlate == 0) {
    Krio_FilterStandardImage(img, w, h, (int)charH, rect, result.data(), pMean, cache);
    delete[] pMean;
    std::memcpy(img, result.data(), n);
    return 1;
  }

  // 5. Standardisation whose local mean leaves the characters out.
  Scratch mask(*this, n, 255);
  if (m_bPlateWhite) {
    util->Krio_MonoArea_Improve_Invert(img, w, h, 0, w, 0, h, 10, mask.data(), nullptr);
  } else {
    const CRect& r = util->UseEngineColor != 0 ? m_pGroupChar->m_rcPlate : rect;
    util->Krio_MonoArea_Improve_ReHeightNOMASK(img, w, h, r.left, r.right, r.top, r.bottom,
                                               util->RadiusMonoEnhance, mask.data());
  }
  if (util->TempGrayColorWhite != 0 && !m_bPlateWhite) {
    Scratch white(*this, n, 255);
    util->Krio_MonoArea_Improve_Invert(img, w, h, 0, w, 0, h, util->PerCentMonoTempWhite, white.data(), nullptr);
    for (size_t i = 0; i < n; i++)
      if (white[i] == 0) mask[i] = 0;
  }
  Krio_FilterStandardImage_RemoveMask(img, mask.data(), w, h, (int)charH, rect, result.data(), cache);
  std::memcpy(img, result.data(), n);
  return 1;
}

int CSegmentation::MonoImage(unsigned char* grayCopy, unsigned char* gray, int w, int h, unsigned char*& out) {
  CalFilterReMovePixelUncare(grayCopy, w, h);
  DoMonoPlate(grayCopy, gray, m_pMaskUnCare, w, h, out, false);
  return 1;
}

void CSegmentation::CalFilterReMovePixelUncare(unsigned char* img, int w, int h) {
  const size_t n = PixelCount(w, h);
  if (m_nMaskMode == 1) {
    Reallocate(m_pMaskUnCare, n);
    GetMaskUnCare(img, w, h, m_pMaskUnCare);
  } else if (m_nMaskMode == 2) {
    Reallocate(m_pMaskUnCare, n);
    const int maxGray = m_pImageUtility->MaxGrayforMono;
    for (size_t i = 0; i < n; i++) m_pMaskUnCare[i] = img[i] > maxGray ? 255 : 0;
  }
}

int CSegmentation::GetMaskUnCare(unsigned char* img, int w, int h, unsigned char* mask) {
  const size_t n = PixelCount(w, h);
  if (n == 0) return 1;
  CImageUtility* util = m_pImageUtility;
  const float charH = m_pGroupChar->m_fCharHeight;

  // 1. Local pre-binarisation.
  std::memset(mask, 0, n);
  int radius, percent;
  LocalMonoParams(charH, w, h, radius, percent);
  std::vector<unsigned char> bin(n, 255);
  util->Krio_MonoImage_Throught(img, w, h, percent, radius, bin.data());

  // 2. Raw regions of the pre-binarisation, and a copy for the row search.
  m_arrRawObj.RemoveAll();
  RegionsGrow_Recdetect(m_arrRawObj, bin.data(), w, h, 0, 0, w, 0, h, m_nMaxRawHeight, (int)(0.8f * m_nvyso_tot),
                        RegionMaxWidth(charH));
  CCharacterObjArr regions;
  regions.Copy(m_arrRawObj);
  for (int k = 0; k < regions.GetSize(); k++) regions[k].GetRect();

  // 3. The box of the best row, or the plate rectangle.
  CRect box = m_rcPlate;
  CCharacterObjGroupArr rows;
  if (GetGoodGroup(regions, rows, 0, 0, 1) && rows.m_ArrPtrCharObjArr.GetSize() > 0) {
    int l = box.left, r = box.right, t = box.top, b = box.bottom;
    util->Krio_GetOverPound(rows[0], l, r, t, b, -1);
    box = CRect(l, t, r, b);
  }

  // 4. Mean grey of the ink inside the box.
  CImageUtility::Krio_StandarRect(&box, 0, 0, w, h);
  long long sum = 0;
  long long cnt = 0;
  for (int y = box.top; y < box.bottom; y++) {
    for (int x = box.left; x < box.right; x++) {
      size_t i = (size_t)y * w + x;
      if (bin[i] < 255) {
        sum += img[i];
        cnt++;
      }
    }
  }
  int g = cnt > 0 ? (int)(sum / cnt) : 15;
  g = MaxInt(15, g);

  // 5. Pixels clearly brighter than the characters are ignored.
  const int limit = MinInt(250, g + util->ExpandGrayThresh);
  for (size_t i = 0; i < n; i++)
    if (img[i] >= limit) mask[i] = 255;
  return 1;
}

int CSegmentation::DoMonoPlate(unsigned char* grayCopy, unsigned char* gray, unsigned char* maskUnCare, int w, int h,
                               unsigned char* out, bool flag) {
  const size_t n = PixelCount(w, h);
  const float charH = m_pGroupChar->m_fCharHeight;

  // 1. Work buffer of the care mask, kept with the object.
  KeepRoom(m_pMonoPlate, m_nMonoPlateCapacity, n);
  if (n > 0) std::memset(m_pMonoPlate, 255, n);

  // 2. Local window and percent.
  int radius, percent;
  LocalMonoParams(charH, w, h, radius, percent);

  // 3. Plate rectangles inside the image.
  CImageUtility::Krio_StandarRect(&m_rcPlate, 0, 0, w, h);
  CImageUtility::Krio_StandarRect(&m_pGroupChar->m_rcPlate, 0, 0, w, h);

  // 4. Pixels that count for the threshold.
  GetMaskCare(gray, w, h, percent, radius, m_pMonoPlate, 0);

  // 5. Global threshold.
  unsigned char* pOut = out;
  return MonoImage_Multipurpose(grayCopy, gray, maskUnCare, w, h, (int)charH, m_rcPlate, m_rcPlate, pOut,
                                m_pMonoPlate, flag);
}

int CSegmentation::GetMaskCare(unsigned char* img, int w, int h, int percent, int radius, unsigned char* out,
                               int /*flag*/) {
  const size_t n = PixelCount(w, h);
  if (n == 0) return 1;
  CImageUtility* util = m_pImageUtility;
  const float charH = m_pGroupChar->m_fCharHeight;

  // 1. Local pre-binarisation.
  util->Krio_MonoImage_Throught(img, w, h, percent, radius, out);

  // 2. Rows of the pre-binarisation.
  CCharacterObjArr regions;
  RegionsGrow_Recdetect(regions, out, w, h, 0, 0, w, 0, h, m_nMaxRawHeight, (int)(0.8f * m_nvyso_tot),
                        RegionMaxWidth(charH));
  for (int k = 0; k < regions.GetSize(); k++) regions[k].m_nType = 0;
  CCharacterObjGroupArr rows;
  int found = GetGoodGroup_DontCareCount(regions, rows, 0, 0);

  // 3. A wide enough row replaces the plate rectangle.
  if (found && rows.m_ArrPtrCharObjArr.GetSize() > 0) {
    CCharacterObjArr& row = rows[0];
    int l = m_rcPlate.left, r = m_rcPlate.right, t = m_rcPlate.top, b = m_rcPlate.bottom;
    util->Krio_GetOverPound(row, l, r, t, b, -1);
    if ((float)(r - l) / row.m_fCharHeight > 1.5f) m_rcPlate = CRect(l, t, r, b);
  }

  // 4. Background pixels brighter than the mean of the ink also count.
  long long sum = 0;
  long long cnt = 0;
  for (size_t i = 0; i < n; i++) {
    if (out[i] < 255) {
      sum += img[i];
      cnt++;
    }
  }
  const long long g = sum / (1 + cnt);
  for (size_t i = 0; i < n; i++)
    if (out[i] != 0 && img[i] > g) out[i] = 0;

  // 5. Long horizontal lines of the plate do not count.
  CRect rect = m_rcPlate;
  CImageUtility::Krio_StandarRect(&rect, 0, 0, w, h);
  Scratch tmp(*this, n, 255);
  util->Krio_MonoArea_Improve_ReHeightNOMASK(img, w, h, rect.left, rect.right, rect.top, rect.bottom, 30,
                                             tmp.data());
  float fLen = 3.5f * charH;
  if ((float)util->MaxLenghtForCut < fLen) fLen = (float)util->MaxLenghtForCut;
  const int runLen = MaxInt(50, (int)fLen);
  util->Krio_EliminateHorzLineMinusSome(tmp.data(), w, h, runLen, 0, w, 0, h, (unsigned char)0, (unsigned char)128);
  for (size_t i = 0; i < n; i++)
    if (tmp[i] == 128) out[i] = 255;
  return 1;
}

int CSegmentation::MonoImage_Multipurpose(unsigned char* /*grayCopy*/, unsigned char* gray, unsigned char* maskUnCare,
                                          int w, int h, int /*charH*/, CRect rect, CRect /*rect2*/,
                                          unsigned char*& out, unsigned char* care, bool flag) {
  CImageUtility* util = m_pImageUtility;

  // 1. Percent curve of the cared-for pixels, 64 bins of four grey levels.
  int hist[256];
  int count = 0;
  util->Krio_GetData_Total(gray, care, w, h, rect.left, rect.right, rect.top, rect.bottom, hist, count);
  int hist64[64], S[64];
  for (int k = 0; k < 64; k++) {
    hist64[k] = hist[4 * k] + hist[4 * k + 1] + hist[4 * k + 2] + hist[4 * k + 3];
    S[k] = (k > 0 ? S[k - 1] : 0) + hist64[k];
  }
  int thr[100];
  for (int p = 0; p < 100; p++) util->Krio_GetThreshByPercent_Total(hist64, count, p, thr[p], 64);

  // 2. Percent window.
  int lo, hi;
  if (util->checkdownpercenmono != 0 && (flag || m_bPlateWhite)) {
    lo = thr[5];
    hi = thr[30];
  } else {
    lo = thr[10];
    hi = thr[35];
  }

  // 3. Plateau search.
  int cand = lo, best = 10000;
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

  // 4. Threshold value.
  int v = MinInt(4 * T, util->MaxGrayforMono);
  v = v < 1 ? 1 : v % 256;

  // 5. Binary plate; ignored pixels become background.
  util->Krio_MonoImageByThresh_Total(gray, nullptr, w, h, out, v, maskUnCare);
  return 1;
}

int CSegmentation::isRemovePlate(unsigned char* img, int w, int h) {
  const size_t n = PixelCount(w, h);
  if (n == 0) return 1;
  CImageUtility* util = m_pImageUtility;
  const float charH = m_pGroupChar->m_fCharHeight;
  const int minH = (int)(0.8f * m_nvyso_tot);
  const int maxW = RegionMaxWidth(charH);

  // Local binarisation and its region count.
  float fh = 0.5f * charH;
  int percent = fh < 5.0f ? 5 : (fh > 20.0f ? 20 : (int)fh);
  int radius = fh < 12.0f ? 12 : (int)fh;
  std::vector<unsigned char> bin(n, 255);
  util->Krio_MonoImage_Throught(img, w, h, percent, radius, bin.data());
  CCharacterObjArr regions;
  int count = 0;
  RegionsGrow_Recdetect_CountOBJ(regions, bin.data(), w, h, 0, 0, w, 0, h, m_nMaxRawHeight, minH, maxW, count);
  if (count > 80) return 1;

  // Best rows, then a level-35 binarisation of the area they span.
  CRect area = m_rcPlate;
  {
    CCharacterObjGroupArr rows;
    if (GetGoodGroup(regions, rows, 0, 0, 1) && rows.m_ArrPtrCharObjArr.GetSize() > 0) {
      int l = area.left, r = area.right, t = area.top, b = area.bottom;
      util->Krio_GetOverPound(rows[0], l, r, t, b, -1);
      area = CRect(l, t, r, b);
    }
  }
  CImageUtility::Krio_StandarRect(&area, 0, 0, w, h);
  std::vector<unsigned char> bin2(n, 255);
  util->Krio_MonoArea_Improve_ReHeightNOMASK(img, w, h, area.left, area.right, area.top, area.bottom, 35,
                                             bin2.data());
  CCharacterObjArr regions2;
  int count2 = 0;
  RegionsGrow_Recdetect_CountOBJ(regions2, bin2.data(), w, h, 0, area.left, area.right, area.top, area.bottom,
                                 m_nMaxRawHeight, minH, maxW, count2);
  if (count2 > 80) return 1;
  CCharacterObjGroupArr rows2;
  if (!GetGoodGroup(regions2, rows2, 0, 0, 1) || rows2.m_ArrPtrCharObjArr.GetSize() < 1) return 1;

  // Quality of the row as plate text.
  CCharacterObjArr& row = rows2[0];
  const int nObj = row.GetSize();
  float sumErr = 0.0f;
  for (int k = 0; k < nObj; k++)
    if (row[k].m_fError > 0.0f) sumErr += row[k].m_fError;
  const float H = row.m_fCharHeight, W = row.m_fCharWidth;
  float score = sumErr / (float)MaxInt(nObj, 1) + (H <= 1.0f ? 5.0f : 20.0f / H * 0.25f) +
                (W <= 1.0f ? 5.0f : 20.0f / W * 0.25f) +
                (float)std::fabs(1.0 - (double)nObj / util->NumCharMajarity);
  if (score > 10.0f) return 1;

  int l = 0, r = 0, t = 0, b = 0;
  util->Krio_GetOverPound(row, l, r, t, b, -1);
  m_pGroupChar->m_rcPlate = CRect(l, t, r, b);
  return 0;
}
