// Trimming of character boxes that picked up a bar or a smear: a too-wide
// object tried again without its top rows, and the row-wide re-binarisation
// of moderately wide objects.
#include <algorithm>
#include <cstring>

#include "CharShapeScore.h"
#include "Segmentation.h"

namespace {

int BoxWidth(const CCharacterObj& o) { return o.m_nRight - o.m_nLeft + 1; }
int BoxHeight(const CCharacterObj& o) { return o.m_nBottom - o.m_nTop + 1; }

// Memo cache of the utility object that keeps the re-binarised regions of a box.
const int kSmoothCache = 11;

// Regions of the box of o re-binarised from the grey image at a share a
// little below its ink share, with intersecting regions merged.
void RebinariseRegions(CSegmentation& seg, unsigned char* grey, unsigned char* binary, int width, int height,
                       CCharacterObj& o, unsigned char* buffer, CCharacterObjArr& regions) {
  CImageUtility& util = *seg.m_pImageUtility;
  std::memset(buffer, 255, (size_t)width * height);
  CRect rc = o.GetRect();
  float percent;
  util.GetPercentInRect(binary, width, height, rc, percent);
  float p = percent / 100;
  int* hist = nullptr;
  util.Krio_AnalyseGrayRect(grey, width, height, rc, hist, 256);
  float q = std::min(std::max(p - 0.1f, 0.3f), 0.5f);
  if (q > p) q = p;
  util.GetCharContainerFromImage_RAW(grey, width, height, q, 255, rc, hist, 256, buffer);
  seg.RegionsGrow_Recdetect(regions, buffer, width, height, 0, o.m_nLeft, o.m_nRight + 1, o.m_nTop - 1,
                            o.m_nBottom + 1, 100, (int)(0.75f * BoxHeight(o)), (o.m_nRight - o.m_nLeft) + 3);
  int count = regions.GetSize();
  util.PLCheckRectIntersect(regions, count);
}

// Both row-wide smoothers; memo = true keeps each box's regions in the
// utility object's cache and reuses them on a repeated request.
void SmoothRow(CSegmentation& seg, unsigned char* grey, unsigned char* binary, int width, int height, int mode,
               CCharacterObjArr& row, bool memo) {
  CImageUtility& util = *seg.m_pImageUtility;
  row.m_fCharWidth = util.Krio_GetWidthChar(row);
  unsigned char* buffer = new unsigned char[(size_t)width * height];
  for (int i = 0; i < row.GetSize(); i++) {
    CCharacterObj& o = row[i];
    int oh = BoxHeight(o);
    if (oh < seg.m_nvyso_tot) continue;
    float ref = mode != 0 ? row.m_fCharWidth : (float)oh;
    if (ref < 1.0f) ref = 1.0f;
    float ratio = (float)BoxWidth(o) / ref;
    if (!(1.25f < ratio && ratio < 1.9f)) continue;

    CCharacterObjArr local;
    CCharacterObjArr* regions = &local;
    if (memo) {
      CRect key = o.GetRect();
      CArray<DATAAVERGRAY*, DATAAVERGRAY*>& cache = util.m_arrDataAver[kSmoothCache];
      DATAAVERGRAY* rec = nullptr;
      for (int k = 0; k < cache.GetSize() && rec == nullptr; k++) {
        DATAAVERGRAY* p = cache[k];
        if (p->m_nWidth == width && p->m_nHeight == height && p->m_pImage == grey && p->m_rcKey.left == key.left &&
            p->m_rcKey.top == key.top && p->m_rcKey.right == key.right && p->m_rcKey.bottom == key.bottom)
          rec = p;
      }
      if (rec == nullptr) {
        rec = new DATAAVERGRAY();
        rec->m_nWidth = width;
        rec->m_nHeight = height;
        rec->m_pImage = grey;
        rec->m_pData = nullptr;
        rec->m_nKey = -1;
        rec->m_rcKey = key;
        rec->m_fValue = 0.0f;
        rec->m_pContainer = nullptr;
        rec->m_pDataEx = nullptr;
        RebinariseRegions(seg, grey, binary, width, height, o, buffer, rec->m_arrData);
        cache.Add(rec);
      }
      regions = &rec->m_arrData;
    } else {
      RebinariseRegions(seg, grey, binary, width, height, o, buffer, local);
    }

    if (regions->GetSize() == 1) {
      const CCharacterObj& r = (*regions)[0];
      o.m_nLeft = r.m_nLeft;
      o.m_nRight = r.m_nRight;
      o.m_nTop = r.m_nTop;
      o.m_nBottom = r.m_nBottom;
    }
  }
  delete[] buffer;
}

}  // namespace

int CSegmentation::SmoothOneCharByCutAboveUnder(CCharacterObj* o, int W, int Hc) {
  int ow = BoxWidth(*o);
  if ((float)ow <= 1.1f * W) return 1;
  int cut = Hc < 78 ? Hc / 13 : 5;
  int oh = BoxHeight(*o);

  // One attempt without the top k rows; true when the trimmed region replaced o.
  auto attempt = [&](int k) {
    CCharacterObjArr regions;
    RegionsGrow_Recdetect(regions, m_pBinaryChar, m_nWidth, m_nHeight, 0, o->m_nLeft, o->m_nRight, o->m_nTop + k,
                          o->m_nBottom + 1, oh, oh / 2, (o->m_nRight - o->m_nLeft) + 2);
    if (regions.GetSize() != 1) return false;
    CCharacterObj& R = regions[0];
    if (!((float)BoxWidth(R) < 0.87f * ow)) return false;
    float errorR = GetErrorOCR(R, 0);
    float errorO = o->m_fFeature[6] != 0.0f ? o->m_fFeature[6] : GetErrorOCR(*o, 0);
    if (!(CharShapeScore(*o, (float)W, (float)Hc, errorO) > CharShapeScore(R, (float)W, (float)Hc, errorR)))
      return false;
    o->m_nLeft = R.m_nLeft;
    o->m_nRight = R.m_nRight;
    o->m_nTop = R.m_nTop;
    o->m_nBottom = R.m_nBottom;
    o->m_nPixelCount = R.m_nPixelCount;
    return true;
  };

  if (!attempt(cut) && cut != 2) attempt(2);
  return 1;
}

void CSegmentation::SmoothRect_BC(unsigned char* grey, unsigned char* binary, int width, int height, float /*f*/,
                                  int mode, CCharacterObjArr& row) {
  SmoothRow(*this, grey, binary, width, height, mode, row, false);
}

void CSegmentation::SmoothRect(unsigned char* grey, unsigned char* binary, int width, int height, float /*f*/,
                               int mode, CCharacterObjArr& row) {
  SmoothRow(*this, grey, binary, width, height, mode, row, true);
}
