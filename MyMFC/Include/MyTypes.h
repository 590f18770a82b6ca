// Basic value types of the support library: fixed-width element types,
// the integer point and rectangle, and the element hooks through which
// CArray constructs, destroys and assigns its elements.
#ifndef MYMFC_MYTYPES_H
#define MYMFC_MYTYPES_H

#include <cstring>
#include <new>

#include "MyAssert.h"

typedef unsigned char BYTE;    // 8-bit unsigned
typedef unsigned short WORD;   // 16-bit unsigned
typedef unsigned int DWORD;    // 32-bit unsigned
typedef unsigned int UINT;

static_assert(sizeof(WORD) == 2, "WORD must be 16 bits");
static_assert(sizeof(DWORD) == 4, "DWORD must be 32 bits");

// Plain point record; runs of points are passed as arrays of it.
struct tagPOINT {
  int x;
  int y;
};

// Integer point with the layout of tagPOINT. Default construction sets
// nothing; CPoint p{} value-initialises to (0, 0).
class CPoint : public tagPOINT {
 public:
  CPoint() = default;
  CPoint(int initX, int initY) {
    x = initX;
    y = initY;
  }
};

// Integer rectangle {left, top, right, bottom}. It never normalises
// itself: right < left (or bottom < top) marks an empty or reset box.
// Default construction sets nothing; CRect r{} gives (0, 0, 0, 0).
class CRect {
 public:
  int left;
  int top;
  int right;
  int bottom;

  CRect() = default;
  CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

static_assert(sizeof(CPoint) == sizeof(tagPOINT), "CPoint must keep the layout of tagPOINT");
static_assert(sizeof(CRect) == 4 * sizeof(int), "CRect holds four ints");

// Zero-fills nCount elements, then default-constructs each in place, so a
// fresh array element has zero in every field its constructor leaves alone.
template <class TYPE>
inline void ConstructElements(TYPE* pElements, int nCount) {
  MY_ASSERT(nCount>=0);
  if (nCount <= 0) return;
  std::memset(static_cast<void*>(pElements), 0, static_cast<size_t>(nCount) * sizeof(TYPE));
  for (; nCount--; pElements++) ::new (static_cast<void*>(pElements)) TYPE;
}

// Runs the destructor of nCount elements.
template <class TYPE>
inline void DestructElements(TYPE* pElements, int nCount) {
  MY_ASSERT(nCount >=0);
  for (; nCount-- > 0; pElements++) pElements->~TYPE();
}

// Assigns nCount elements one by one with the element type's assignment.
template <class TYPE>
inline void CopyElements(TYPE* pDest, const TYPE* pSrc, int nCount) {
  MY_ASSERT(nCount >=0);
  for (; nCount-- > 0; pDest++, pSrc++) *pDest = *pSrc;
}

#endif
