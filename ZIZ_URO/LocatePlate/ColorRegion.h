// CColorRegion: finds the connected regions of one grey value inside a window
// of an 8-bit image (row-major, stride = width) and reports each region's
// inclusive bounding box and sample count. Only every skipX-th column and
// skipY-th row is looked at; regions are 8-connected on that sampling grid.
//
// Two engines:
//  - the run-length pass (RegionsGrowFast_Improve and the two record-array
//    forms of RegionsGrowFast), which only reads the image;
//  - the interval pass (the POINT_INTER form of RegionsGrowFast), which keeps
//    a region table from call to call and reports at most one region. It
//    changes pixels of the last sampled column during the call and restores
//    them before returning.
// Coordinates are stored in 16 bits: images must be at most 32767 pixels wide
// and high.
#ifndef ZIZ_URO_COLORREGION_H
#define ZIZ_URO_COLORREGION_H

#include "KeptBuffer.h"

class RegionObjArr;
class CCharacterObjArr;

// One run of the run-length pass: consecutive samples equal to the value.
struct GrowRun {
  short nFirst;  // x of its first sample
  short nLast;   // x of its last sample (inclusive)
  short nY;      // row
  int nCount;    // number of samples
};

// One region record of the run-length pass.
struct GrowRegion {
  short nLeft;  // inclusive sample coordinates
  short nTop;
  short nRight;
  short nBottom;
  unsigned char byFlag;  // 0 live; 1 merged into another record or removed by the size rule
  int nCount;            // number of samples
  unsigned int nLink;    // record it was merged into (32-bit: large noisy crops exceed 65,536 records)
};

// Interval pass: a region's rectangle (left, top, right, bottom) and count.
struct POINT_INTER {
  unsigned short* pRect;
  int* pCounts;
};

// Share of region records per interval entry for a w x h image (at most 1.4).
float GetMemEx(int w, int h);

class CColorRegion {
 public:
  CColorRegion();
  ~CColorRegion();

  CColorRegion(const CColorRegion&) = delete;
  CColorRegion& operator=(const CColorRegion&) = delete;

  // Output pair of the interval pass: a zero rectangle and a zero count.
  void InitArrRectOut();
  void DeleteArrRectOut();

  // Run-length buffers for a w x h image; they only grow. Returns 1.
  int ExpandSomeMem(int width, int height);
  // Interval-pass buffers; replaced when too small. Returns 1.
  int ExpandSomeMemFast(int width, int height, int step);

  // Run-length pass over the window x0 <= x < x1, y0 <= y < y1 (clipped).
  // nRegions = records created, nKept = records that passed the size rule
  // minHeight < height < maxHeight and right - left <= maxWidth.
  // skipX and skipY must be at least 1.
  void RegionsGrowFast_Improve(int& nRegions, int& nKept, unsigned char* image, int width, int height,
                               int value, int x0, int x1, int y0, int y1, int maxHeight, int minHeight,
                               int maxWidth, int skipX, int skipY);

  // Record-array forms: out holds the regions that passed, in creation order.
  void RegionsGrowFast(RegionObjArr& out, unsigned char* image, int width, int height, int value, int x0,
                       int x1, int y0, int y1, int maxHeight, int minHeight, int maxWidth, int skipX,
                       int skipY);
  void RegionsGrowFast(CCharacterObjArr& out, unsigned char* image, int width, int height, int value,
                       int x0, int x1, int y0, int y1, int maxHeight, int minHeight, int maxWidth,
                       int skipX, int skipY);

  // Interval pass: out refers to the object's output pair, nOut is 0 or 1.
  void RegionsGrowFast(POINT_INTER*& out, int& nOut, unsigned char* image, int width, int height,
                       int value, int x0, int x1, int y0, int y1, int maxHeight, int minHeight,
                       int maxWidth, int skipX, int skipY);

  unsigned char** m_ppChangedPixel;  // interval pass: pixels changed during a call
  unsigned short* m_pArrRect;        // interval pass: 4 per record (left, top, right, bottom)
  int* m_pArrCount;                  // interval pass: count per record (target record once merged)
  int m_nSizeInter;                  // entries of m_pArrInter
  int m_nUsedInter;                  // entries a table reset refills
  POINT_INTER* m_pArrRegion;         // interval pass: one per record
  POINT_INTER** m_pArrInter;         // interval pass: region of every sampled pixel
  int* m_pLabel;                     // run-length pass: label of every run
  GrowRegion* m_pRegionRec;          // run-length pass: region records
  int m_nFromRegion;                 // interval pass: first record of the current call
  int m_nToRegion;                   // interval pass: next free record
  float m_fRatio;                    // interval pass: records per entry
  POINT_INTER m_ArrRectOut;          // output pair of the interval pass
  int m_nCountOut;                   // regions in the output pair (0 or 1)
  int m_nSizeLabel;                  // capacity of m_pLabel

  int m_nSizeRegionRec;    // capacity of m_pRegionRec
  int m_nSizeChanged;      // capacity of m_ppChangedPixel
  int m_nSizeRegionTable;  // records of m_pArrRect, m_pArrCount and m_pArrRegion

 private:
  CKeptBuffer<GrowRun> m_runs;  // run-length pass: the previous and the current row's runs

  // Interval pass helpers (record indices into the region table).
  int RootOf(int rec) const;
  bool EntryHasRegion(const POINT_INTER* entry) const;
  void MergeInto(int from, int into);
};

#endif
