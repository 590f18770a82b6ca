// Geometric relations between character boxes: overlap tests between two
// objects and between an object and a list, the expected box of a whole
// character around a seed piece, the 0/1 container of a rectangle and the
// bounding box of a row.
#include <algorithm>
#include <cstring>

#include "Segmentation.h"

namespace {

// Overlap of a and b with exclusive extents, and the exclusive area of b.
// False when the boxes share no more than one row or column of pixels.
bool ExclusiveOverlap(const CCharacterObj& a, const CCharacterObj& b, int& overlap, int& refArea) {
  int L = std::max<int>(a.m_nLeft, b.m_nLeft);
  int R = std::min<int>(a.m_nRight, b.m_nRight);
  int T = std::max<int>(a.m_nTop, b.m_nTop);
  int B = std::min<int>(a.m_nBottom, b.m_nBottom);
  if (T >= B || L >= R) return false;
  overlap = (B - T) * (R - L);
  refArea = (b.m_nRight - b.m_nLeft) * (b.m_nBottom - b.m_nTop);
  return true;
}

// Top line of the current row at column x, rounded to the nearest row.
int TopLineAt(const CSegmentation& seg, int x) {
  return (int)(seg.m_ptTopLine.y + seg.m_dLineAngle * (x - seg.m_ptTopLine.x) + 0.5);
}

void SetBox(CCharacterObj& o, int left, int top, int right, int bottom) {
  o.m_nLeft = (short)left;
  o.m_nTop = (short)top;
  o.m_nRight = (short)right;
  o.m_nBottom = (short)bottom;
}

}  // namespace

bool CSegmentation::TheSameRect(CCharacterObj& a, CCharacterObj& b) {
  int overlap, refArea;
  if (!ExclusiveOverlap(a, b, overlap, refArea)) return false;
  return overlap > (3 * refArea) / 4;
}

bool CSegmentation::IsMergeRect(CCharacterObj& a, CCharacterObj& b) {
  int overlap, refArea;
  if (!ExclusiveOverlap(a, b, overlap, refArea)) return false;
  return overlap > refArea / 2;
}

int CSegmentation::IfHaveRectTheSameRect(CCharacterObj& o, CCharacterObjArr& list) {
  for (int i = 0; i < list.GetSize(); i++)
    if (TheSameRect(list[i], o)) return 1;
  return 0;
}

int CSegmentation::IfHaveRectNotDistanceRect(CCharacterObj& o, CCharacterObjArr& list) {
  for (int i = 0; i < list.GetSize(); i++)
    if (IsMergeRect(list[i], o)) return 1;
  return 0;
}

int CSegmentation::IfHaveRectMergeRect(CCharacterObj& o, CCharacterObjArr& list) {
  for (int i = 0; i < list.GetSize(); i++) {
    CCharacterObj& e = list[i];
    if (TheSameRect(e, o)) {
      SetBox(e, o.m_nLeft, o.m_nTop, o.m_nRight, o.m_nBottom);
      return 1;
    }
  }
  return 0;
}

int CSegmentation::GetIDRectTheSameInArray(CCharacterObj& o, CCharacterObjArr& list) {
  for (int i = 0; i < list.GetSize(); i++)
    if (TheSameRect(o, list[i])) return i;
  return -1;
}

bool CSegmentation::ExternRect(int /*width*/, int /*height*/, CCharacterObj c, CCharacterObj& E, int A, int X,
                               CCharacterObjArr& stdList) {
  int yT = TopLineAt(*this, (c.m_nLeft + c.m_nRight) / 2);
  // A seed that is itself one of the outer standard characters gets the
  // larger reach; an empty list matches nothing.
  int n = stdList.GetSize();
  bool matches = n > 0 && (TheSameRect(stdList[0], c) || TheSameRect(stdList[n - 1], c));

  int reach, topOffset, boxHeight;
  if (m_pImageUtility->HightBreakChar == 0) {
    if (matches) {
      reach = 12 * A / 11;
      topOffset = X / 7;
      boxHeight = 8 * X / 7;
    } else {
      reach = 10 * A / 9;
      topOffset = X / 6;
      boxHeight = 7 * X / 6;
    }
  } else {
    reach = matches ? 10 * A / 9 : 9 * A / 8;
    topOffset = X / 6;
    boxHeight = 7 * X / 6;
  }

  int left = c.m_nLeft;
  int right = std::max<int>(c.m_nLeft + reach, c.m_nRight);
  int top = std::min<int>(yT - topOffset, c.m_nTop);
  if (top < 1) top = 1;
  int bottom = top + boxHeight;
  SetBox(E, left, top, right, bottom);
  return c.m_nBottom <= bottom && c.m_nTop >= top;
}

bool CSegmentation::ExternRectOfRect(int /*width*/, int /*height*/, CCharacterObj c, CCharacterObj& E, int A,
                                     int X) {
  int yT = TopLineAt(*this, (c.m_nLeft + c.m_nRight) / 2);
  int left = c.m_nLeft;
  int right = std::max<int>(c.m_nLeft + 10 * A / 9, c.m_nRight);
  int top = std::max(std::min<int>(yT - X / 6, c.m_nTop), 1);
  int bottom = top + 9 * X / 6;
  SetBox(E, left, top, right, bottom);
  return c.m_nBottom <= bottom && c.m_nTop >= top;
}

void CSegmentation::GetCharContainerInRect(unsigned char* image, int width, int height, unsigned char* dst,
                                           CRect rc) {
  int wR = rc.right - rc.left + 1;
  int hR = rc.bottom - rc.top + 1;
  if (wR > 0 && hR > 0) {
    // Never clear past one container, whatever rectangle is asked for.
    long n = (long)wR * hR;
    if (n > kContainerSlotSize) n = kContainerSlotSize;
    std::memset(dst, 0, (size_t)n);
  }
  if (rc.right - rc.left > 189 || rc.bottom - rc.top > 189) return;
  // Pixels outside the image count as background.
  for (int y = std::max(rc.top, 0); y <= rc.bottom && y < height; y++) {
    const unsigned char* src = image + (size_t)y * width;
    unsigned char* out = dst + (size_t)(y - rc.top) * wR;
    for (int x = std::max(rc.left, 0); x <= rc.right && x < width; x++)
      if (src[x] == 0) out[x - rc.left] = 1;
  }
}

CRect GetRectBound_(CCharacterObjArr* list, int& pixels) {
  pixels = 0;
  if (list == nullptr || list->GetSize() == 0) return CRect(0, 0, 0, 0);
  int left = 1000000, top = 1000000, right = 0, bottom = 0;
  for (int i = 0; i < list->GetSize(); i++) {
    const CCharacterObj& o = (*list)[i];
    if (o.m_nLeft < left) left = o.m_nLeft;
    if (o.m_nTop < top) top = o.m_nTop;
    if (o.m_nRight > right) right = o.m_nRight;
    if (o.m_nBottom > bottom) bottom = o.m_nBottom;
    pixels += o.m_nPixelCount;
  }
  return CRect(left, top, right, bottom);
}
