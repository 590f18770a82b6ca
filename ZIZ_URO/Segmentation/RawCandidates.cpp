// Raw character candidates of the binary plate: the segmenter's region
// grower with its size filter, the shape and alignment filter of raw
// regions, and the first candidate list with the plate's text limits.
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "MySort.h"
#include "Segmentation.h"

namespace {

// Inclusive sizes of an object's 16-bit box.
inline int ObjWidth(const CCharacterObj& o) { return o.m_nRight - o.m_nLeft + 1; }
inline int ObjHeight(const CCharacterObj& o) { return o.m_nBottom - o.m_nTop + 1; }

// The object's box as an int rectangle {left, top, right, bottom}.
inline CRect ObjBox(const CCharacterObj& o) { return CRect(o.m_nLeft, o.m_nTop, o.m_nRight, o.m_nBottom); }

// Removes, keeping the order of the others, every object whose size breaks
// minHeight < H < maxHeight or right - left <= maxWidth.
void DropOutOfSize(CCharacterObjArr& arr, int maxHeight, int minHeight, int maxWidth) {
  int i = 0;
  while (i < arr.GetSize()) {
    const CCharacterObj& o = arr[i];
    const int h = ObjHeight(o);
    if (h <= minHeight || h >= maxHeight || o.m_nRight - o.m_nLeft > maxWidth)
      arr.RemoveAt(i, 1);
    else
      i++;
  }
}

// Copy of the image with a one-pixel frame of 255, so that no region touches
// the image border, in the kept buffer; null for an empty image.
unsigned char* FramedCopy(const unsigned char* image, int width, int height, CKeptBuffer<unsigned char>& buf) {
  if (image == nullptr || width <= 0 || height <= 0) return nullptr;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  unsigned char* copy = buf.Get(n);
  std::memcpy(copy, image, n);
  for (int y = 0; y < height; y++) {
    copy[static_cast<size_t>(y) * width] = 255;
    copy[static_cast<size_t>(y) * width + width - 1] = 255;
  }
  std::memset(copy, 255, static_cast<size_t>(width));
  std::memset(copy + static_cast<size_t>(height - 1) * width, 255, static_cast<size_t>(width));
  return copy;
}

// A region that fills the crop's height and is much wider than high: a
// frame or a dark band rather than a character.
inline bool IsFullHeightBlob(const CCharacterObj& o, int imageHeight) {
  const int h = ObjHeight(o);
  return h >= imageHeight - 2 && o.m_nBottom - o.m_nTop > 24 &&
         static_cast<float>(ObjWidth(o)) / static_cast<float>(h) > 1.5f;
}

// Appends a fresh candidate carrying only the region's type, pixel count and box.
void AppendCandidate(CCharacterObjArr& out, const CCharacterObj& region, unsigned char type) {
  CCharacterObj c;
  c.m_nType = type;
  c.m_nPixelCount = region.m_nPixelCount;
  c.m_nPixelCount2 = region.m_nPixelCount;
  c.m_nLeft = region.m_nLeft;
  c.m_nRight = region.m_nRight;
  c.m_nTop = region.m_nTop;
  c.m_nBottom = region.m_nBottom;
  out.Add(c);
}

// One entry of the alignment test's distance table.
struct DistEntry {
  float d;  // distance first: the sort compares the leading float
  int j;
};

}  // namespace

void CSegmentation::RegionsGrow_Recdetect(CCharacterObjArr& arr, unsigned char* image, int width, int height,
                                          int value, int x0, int x1, int y0, int y1, int maxHeight,
                                          int minHeight, int maxWidth) {
  // Fresh records: the finder only writes the pixel count and the box.
  arr.RemoveAll();
  // The copy goes to the region finder only, which keeps nothing of it.
  unsigned char* copy = FramedCopy(image, width, height, m_framed);
  if (copy == nullptr) return;
  m_pFindConnectedRegion->FindConnectedRegion(arr, copy, width, height, value, x0, x1, y0, y1, maxHeight,
                                              minHeight, maxWidth, 1, 1);
  DropOutOfSize(arr, maxHeight, minHeight, maxWidth);
}

void CSegmentation::RegionsGrow_Recdetect_CountOBJ(CCharacterObjArr& arr, unsigned char* image, int width,
                                                   int height, int value, int x0, int x1, int y0, int y1,
                                                   int maxHeight, int minHeight, int maxWidth, int& count) {
  arr.RemoveAll();
  count = 0;
  unsigned char* copy = FramedCopy(image, width, height, m_framed);
  if (copy == nullptr) return;
  // Every region first (no size rule), so that the count includes the ones
  // the size rule then removes; the order is the same either way.
  m_pFindConnectedRegion->FindConnectedRegion(arr, copy, width, height, value, x0, x1, y0, y1, INT_MAX,
                                              INT_MIN, INT_MAX, 1, 1);
  count = arr.GetSize();
  DropOutOfSize(arr, maxHeight, minHeight, maxWidth);
}

int alt_distFeature(CCharacterObjArr& arr, unsigned char* /*image*/, int /*width*/, int /*height*/, int mode) {
  const int k = mode != 0 ? 3 : 4;
  const int minDh = mode != 0 ? 7 : 15;
  const double minRatio = mode != 0 ? 0.1 : 0.15;
  const double maxRatio = mode != 0 ? 3.2 : 1.65;

  // Shape filter.
  arr.RemoveIf([&](const CCharacterObj& o) {
    const int dw = o.m_nRight - o.m_nLeft;
    const int dh = o.m_nBottom - o.m_nTop;
    if (dw <= 3 || dh <= minDh) return true;
    const float ratio = static_cast<float>(dw) / static_cast<float>(dh);
    return static_cast<double>(ratio) < minRatio || static_cast<double>(ratio) > maxRatio;
  });

  const int n = arr.GetSize();
  if (n < k) return 0;

  // Row i of the table: the distances of every object from object i.
  std::vector<DistEntry> table(static_cast<size_t>(n) * static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    const CCharacterObj& a = arr[i];
    const int dhA = a.m_nBottom - a.m_nTop;
    for (int j = 0; j < n; j++) {
      const CCharacterObj& b = arr[j];
      const int dT = a.m_nTop - b.m_nTop;
      const int dB = a.m_nBottom - b.m_nBottom;
      float d = static_cast<float>(std::sqrt(static_cast<double>(dT * dT + dB * dB)));
      const int dhB = b.m_nBottom - b.m_nTop;
      if (dhA != dhB)
        d *= static_cast<float>(std::abs(dhA - dhB));
      else
        d *= 0.5f;
      DistEntry& e = table[static_cast<size_t>(i) * n + j];
      e.d = d;
      e.j = j;
    }
  }

  // The object whose k nearest objects (itself included) lie closest.
  float best = 99.0f;
  int winner = -1;
  for (int i = 0; i < n; i++) {
    DistEntry* rowI = &table[static_cast<size_t>(i) * n];
    MyQsort(rowI, static_cast<size_t>(n), sizeof(DistEntry), alt_Array);
    float sum = 0.0f;
    for (int m = 0; m < k; m++) sum += rowI[m].d;
    if (sum < best) {
      best = sum;
      winner = i;
    }
  }
  if (winner < 0) return 0;

  // Spread of the cluster's tops and bottoms against its mean height.
  const DistEntry* cluster = &table[static_cast<size_t>(winner) * n];
  int minB = INT_MAX, maxB = INT_MIN, minT = INT_MAX, maxT = INT_MIN;
  int sumB = 0, sumT = 0;
  for (int m = 0; m < k; m++) {
    const CCharacterObj& o = arr[cluster[m].j];
    if (o.m_nBottom < minB) minB = o.m_nBottom;
    if (o.m_nBottom > maxB) maxB = o.m_nBottom;
    if (o.m_nTop < minT) minT = o.m_nTop;
    if (o.m_nTop > maxT) maxT = o.m_nTop;
    sumB += o.m_nBottom;
    sumT += o.m_nTop;
  }
  const double meanDh = sumB == sumT ? 0.0001 / k : static_cast<double>(sumB - sumT) / k;
  const double v = static_cast<double>((maxB - minB) + (maxT - minT)) / meanDh;
  return (v < 99.0 && v <= 1.0) ? 1 : 0;
}

int CSegmentation::FindGroupRaw(unsigned char* image, int imageWidth, int imageHeight, CCharacterObjArr& out) {
  m_nPlateLeft = 0;
  m_nPlateRight = imageWidth;
  out.RemoveAll();
  m_arrRawObj.RemoveAll();

  const float hc = m_pGroupChar->m_fCharHeight;
  const int minHeight = static_cast<int>(0.4f * static_cast<float>(m_nvyso_tot));
  const int maxWidth = 5.0f * hc > 180.0f ? 180 : static_cast<int>(5.0f * hc);
  RegionsGrow_Recdetect(m_arrRawObj, image, imageWidth, imageHeight, 0, 1, imageWidth, 0, imageHeight,
                        m_nMaxRawHeight, minHeight, maxWidth);

  if (alt_distFeature(m_arrRawObj, image, imageWidth, imageHeight, 1) == 0) return 0;

  // First pass: the well-shaped regions.
  for (int i = 0; i < m_arrRawObj.GetSize(); i++) {
    const CCharacterObj& o = m_arrRawObj[i];
    const int dw = o.m_nRight - o.m_nLeft;
    if (IsFullHeightBlob(o, imageHeight)) continue;
    if (static_cast<float>(ObjWidth(o)) > 4.0f * hc && dw >= imageWidth / 3) continue;
    if (dw >= imageWidth / 2) continue;
    AppendCandidate(out, o, 0);
  }

  // Text limits from the ink column profile inside the plate rectangle.
  if (image == nullptr || imageWidth <= 0 || imageHeight <= 0) {
    delete[] m_pRawImage;
    m_pRawImage = nullptr;
    m_nRawImageCapacity = 0;
  } else {
    const size_t n = static_cast<size_t>(imageWidth) * static_cast<size_t>(imageHeight);
    KeepCopy(m_pRawImage, m_nRawImageCapacity, image, n);
    CCharacterObjArr area;
    area.m_fCharHeight = hc;
    area.m_fCharWidth = hc;
    area.m_nLeft = m_rcPlate.left;
    area.m_nRight = m_rcPlate.right;
    area.m_nTop = m_rcPlate.top;
    area.m_nBottom = m_rcPlate.bottom;
    int left = 0;
    int right = imageWidth;
    m_pImageUtility->FindLeftRight(m_pRawImage, imageWidth, imageHeight, area, left, right, 0);
    m_nPlateLeft = left + 1;
    m_nPlateRight = right - 1;
  }

  // Second pass, when the text stops short of the plate's sides: regions
  // that only the margin tests let in.
  if (m_nPlateLeft > imageWidth / 15 || m_nPlateRight < (14 * imageWidth) / 15) {
    for (int i = 0; i < m_arrRawObj.GetSize(); i++) {
      CCharacterObj& o = m_arrRawObj[i];
      const int w = ObjWidth(o);
      const int h = ObjHeight(o);
      if (static_cast<float>(w) / static_cast<float>(h > 1 ? h : 1) > 4.0f) continue;
      if (w < 2) continue;
      if (m_pImageUtility->Krio_isRectInterArrayRect(ObjBox(o), out) != 0) continue;
      if (IsFullHeightBlob(o, imageHeight)) continue;
      AppendCandidate(out, o, 1);
    }
  }

  // Third pass: narrow regions fill gaps or replace a much wider candidate
  // that swallowed them.
  for (int i = 0; i < m_arrRawObj.GetSize(); i++) {
    CCharacterObj& o = m_arrRawObj[i];
    const int w = ObjWidth(o);
    const int h = ObjHeight(o);
    if (IsFullHeightBlob(o, imageHeight) || w < 2) continue;
    CRect box = ObjBox(o);
    int idx = -1;
    m_pImageUtility->Krio_isRectInterArrayRect_forCut(box, out, idx);
    if (idx < 0) {
      AppendCandidate(out, o, 1);
      continue;
    }
    CRect other = ObjBox(out[idx]);
    if (m_pImageUtility->Krio_isTheSameArea(&box, &other, 0.2f)) continue;
    if (static_cast<float>(w) / static_cast<float>(h) < 0.3f) continue;
    const int otherDw = out[idx].m_nRight - out[idx].m_nLeft;
    const int wide = 5 * w > 10 ? 5 * w : 10;
    if (otherDw >= wide) {
      out.RemoveAt(idx, 1);
      AppendCandidate(out, o, 1);
    }
  }

  return out.GetSize();
}
