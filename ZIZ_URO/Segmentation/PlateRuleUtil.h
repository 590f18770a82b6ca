// Small measures of character objects shared by the plate rules.
#ifndef ZIZ_URO_SEGMENTATION_PLATERULEUTIL_H
#define ZIZ_URO_SEGMENTATION_PLATERULEUTIL_H

#include <cstddef>
#include <vector>

#include "MySort.h"
#include "ObjectDefine.h"

namespace plate_rules {

// Inclusive width and height of an object's box.
inline int ObjWidth(const CCharacterObj& o) { return o.m_nRight - o.m_nLeft + 1; }
inline int ObjHeight(const CCharacterObj& o) { return o.m_nBottom - o.m_nTop + 1; }

// First character of the best reading: '!' rejected, '~' not read.
inline char Reading(const CCharacterObj& o) { return o.m_best.m_szText[0]; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool ReadsDigit(const CCharacterObj& o) { return IsDigit(Reading(o)); }

// Index of the end object with the larger row error; the first on ties.
// The row must not be empty.
inline int EndCandidate(const CCharacterObjArr& row) {
  const int last = row.GetSize() - 1;
  return row[0].m_fError >= row[last].m_fError ? 0 : last;
}

// Widest inclusive box width of the row's objects (0 for an empty row).
inline int WidestObject(const CCharacterObjArr& row) {
  int widest = 0;
  for (int i = 0; i < row.GetSize(); ++i)
    if (ObjWidth(row[i]) > widest) widest = ObjWidth(row[i]);
  return widest;
}

// Orders the row by left edge.
inline void SortByLeft(CCharacterObjArr& row) {
  if (row.GetSize() > 1)
    MyQsort(row.GetData(), static_cast<size_t>(row.GetSize()), sizeof(CCharacterObj), CharObj_Horz_Compare);
}

// Bytes of a w x h image (0 for a negative side).
inline size_t ImageBytes(int w, int h) {
  return static_cast<size_t>(w > 0 ? w : 0) * static_cast<size_t>(h > 0 ? h : 0);
}

// Binarisation level of an area re-binarised on a light plate, from the
// mean ink share g of the row's characters; dark plates always use 20.
inline int LightPlateLevel(int plateWhite, float g) {
  if (plateWhite != 1) return 20;
  if (g > 0.7f) return 20;
  if (g > 0.65f) return 25;
  if (g > 0.6f) return 30;
  if (g > 0.54f) return 35;
  if (g > 0.45f) return 40;
  return 45;
}

}  // namespace plate_rules

#endif
