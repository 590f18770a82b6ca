// Connected regions of one grey value inside a window of an 8-bit image:
// the region record RegionObj and its array, the qsort comparators over
// region records, the finder CFindConnectedRegion (a run-length region grower
// behind a size rule) and the union-find labeller FindCCRegion.
//
// RegionObj and RegionObjArr are complete in this header, so other units can
// use them through the include path alone.
#ifndef ZIZ_URO_FINDCONNECTEDREGION_H
#define ZIZ_URO_FINDCONNECTEDREGION_H

#include <cstring>

#include "Array.h"
#include "ColorRegion.h"
#include "MyTypes.h"
#include "ObjectDefine.h"

// One connected region. The head (mark byte up to m_nExtra) has the layout
// of the boxed-record head that CCharacterObj shares.
struct RegionObj {
  unsigned char m_nMark;   // 0 from construction; the locator stores a 0..255 rating here
  unsigned char m_byAux1;  // carried with the record
  unsigned char m_byAux2;  // value byte of the text-line search; carried with the record
  int m_nPixelCount;       // samples of the region on the sampling grid
  short m_nLeft;           // inclusive box; empty box is 32767, -32768, 32767, -32768
  short m_nRight;
  short m_nTop;
  short m_nBottom;
  int m_nExtra;            // -1 by default; carried with the record
  CRect m_rcBox;           // box as a rectangle, written by its users; not copied

  RegionObj() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    m_nLeft = 32767;
    m_nRight = -32768;
    m_nTop = 32767;
    m_nBottom = -32768;
    m_nExtra = -1;
  }
  RegionObj(const RegionObj&) = default;

  // Copies every field but the scratch rectangle m_rcBox.
  RegionObj& operator=(const RegionObj& src) {
    m_nMark = src.m_nMark;
    m_byAux1 = src.m_byAux1;
    m_byAux2 = src.m_byAux2;
    m_nPixelCount = src.m_nPixelCount;
    m_nLeft = src.m_nLeft;
    m_nRight = src.m_nRight;
    m_nTop = src.m_nTop;
    m_nBottom = src.m_nBottom;
    m_nExtra = src.m_nExtra;
    return *this;
  }
};

BOXED_RECORD_HEAD_LAYOUT(RegionObj, m_nMark, m_byAux1, m_byAux2, m_nExtra);

class RegionObjArr : public CArray<RegionObj, RegionObj&> {};

// Comparators over RegionObj records (for MyQsort, element size one record).
// Larger mark first.
inline int Region_Horz_Compare1(const void* a, const void* b) {
  unsigned char ma = static_cast<const RegionObj*>(a)->m_nMark;
  unsigned char mb = static_cast<const RegionObj*>(b)->m_nMark;
  return ma > mb ? -1 : (ma < mb ? 1 : 0);
}
// Smaller mark first.
inline int Region_Horz_Compare2(const void* a, const void* b) {
  unsigned char ma = static_cast<const RegionObj*>(a)->m_nMark;
  unsigned char mb = static_cast<const RegionObj*>(b)->m_nMark;
  return ma < mb ? -1 : (ma > mb ? 1 : 0);
}
// Smaller top first.
inline int Region_Vert_Compare(const void* a, const void* b) {
  short ta = static_cast<const RegionObj*>(a)->m_nTop;
  short tb = static_cast<const RegionObj*>(b)->m_nTop;
  return ta < tb ? -1 : (ta > tb ? 1 : 0);
}
// Smaller left first.
inline int Region_Horz_Compare(const void* a, const void* b) {
  short la = static_cast<const RegionObj*>(a)->m_nLeft;
  short lb = static_cast<const RegionObj*>(b)->m_nLeft;
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

// Finds the connected regions of pixels equal to value (8-connected on the
// sampling grid) inside the window x0 <= x < x1, y0 <= y < y1 and keeps those
// with minHeight < height < maxHeight (height = bottom - top + 1) and
// right - left <= maxWidth. Steps below 1 count as 1. The output array is
// resized to the number of regions without being emptied first, so fields
// other than the pixel count and the box keep what reused records held.
// The finder keeps its region grower, and with it the grower's buffers, for
// its whole life.
class CFindConnectedRegion {
 public:
  CFindConnectedRegion() {}
  ~CFindConnectedRegion() {}
  CFindConnectedRegion(const CFindConnectedRegion&) = delete;
  CFindConnectedRegion& operator=(const CFindConnectedRegion&) = delete;

  void FindConnectedRegion(RegionObjArr& out, unsigned char* image, int width, int height, int value, int x0,
                           int x1, int y0, int y1, int maxHeight, int minHeight, int maxWidth, int skipX,
                           int skipY);
  void FindConnectedRegion(CCharacterObjArr& out, unsigned char* image, int width, int height, int value,
                           int x0, int x1, int y0, int y1, int maxHeight, int minHeight, int maxWidth,
                           int skipX, int skipY);

 private:
  CColorRegion m_grower;
};

// Union-find labeller over blocks of 2 x 2 samples. labels is replaced by a
// new width x height image (the old one is freed): 0 everywhere except at the
// sampled pixels equal to value, which hold their region's label 1, 2, ...
// out receives one record per region in label order. Returns the number of
// regions + 1.
int FindCCRegion(unsigned char* image, int width, int height, int value, int x0, int x1, int y0, int y1,
                 unsigned int*& labels, RegionObjArr& out, int skipX, int skipY);
int FindCCRegion(unsigned char* image, int width, int height, int value, int x0, int x1, int y0, int y1,
                 unsigned int*& labels, CCharacterObjArr& out, int skipX, int skipY);

// Joins the classes of a and b in the equivalence table; the smaller root
// wins and both paths are compressed. Returns the common root.
unsigned int set_union(unsigned int* table, unsigned int a, unsigned int b);

// First pass of FindCCRegion: gives every block holding a value pixel a
// provisional label (at the block's top-left sample) and records the joins.
void LabelBlocks(unsigned char* image, int width, int value, int xS, int xE, int yS, int yE,
                 unsigned int* labels, unsigned int* table, unsigned int& nextLabel, int skipX, int skipY);

#endif
