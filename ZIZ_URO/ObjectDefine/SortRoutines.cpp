/*
 * Supplies qsort-style three-way comparators and sorts for segmentation records: character
 * objects, rows of them, word lines, rectangles, points and plain numbers. Most comparators reduce
 * to Ascending, and swapping its arguments gives the descending ones. Ds_qsort_Mode is an in-place
 * quicksort whose comparator is Ds_comp_Mode chosen by an integer mode, with DS_shortsort_VC8
 * finishing short ranges and Ds_swap exchanging bytes. The two SortArrGroup routines instead order
 * a CPtrArray of rows by exchanging row contents, leaving each pointer in its slot.
 */
#include <climits>
#include <cstring>

#include "ObjectDefine.h"

namespace {

// Field readers that copy the bytes out, so any record with the matching
// layout can be compared whatever its declared type.
template <class T>
T ReadAt(const void* p, size_t offset) {
  // memcpy rather than a pointer cast lets offset point at any byte, so the read needs no
  // alignment for T.
  T v;
  std::memcpy(&v, static_cast<const char*>(p) + offset, sizeof(T));
  return v;
}

// The rectangle is taken from the first bytes of the record, so the record must begin with CRect's
// layout.
CRect ReadRect(const void* p) { return ReadAt<CRect>(p, 0); }

template <class T>
int Ascending(T a, T b) {
  // Only the sign is returned, never a - b, so extreme ints cannot overflow; when neither a < b
  // nor a > b holds, as with NaN floats, the result is 0.
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

// These three casts read in place, unlike ReadAt, so p must really point at an object of the named
// type.
const CCharacterObj& Obj(const void* p) { return *static_cast<const CCharacterObj*>(p); }
const CCharacterObjArr& Row(const void* p) { return *static_cast<const CCharacterObjArr*>(p); }
const WordImg& Line(const void* p) { return *static_cast<const WordImg*>(p); }

int BoxLeft(const void* p) { return ReadBoxedHead(p).m_nLeft; }
int BoxTop(const void* p) { return ReadBoxedHead(p).m_nTop; }
int BoxWidth(const void* p) {
  BoxedRecordHead h = ReadBoxedHead(p);
  // Width and height carry no +1: a box with left 5 and right 9 has width 4.
  return h.m_nRight - h.m_nLeft;
}
int BoxHeight(const void* p) {
  BoxedRecordHead h = ReadBoxedHead(p);
  return h.m_nBottom - h.m_nTop;
}

}  // namespace

// ---------------------------------------------------------------------------
// Mode sort

int Ds_comp_Mode(const void* a, const void* b, int mode) {
  // Modes 0 to 3 read the boxed head and modes 4 to 7 read a CRect at the record's start; any
  // other mode makes all elements compare equal.
  switch (mode) {
    case 0: return Ascending(BoxWidth(a), BoxWidth(b));
    case 1: return Ascending(BoxHeight(a), BoxHeight(b));
    case 2: return Ascending(BoxLeft(a), BoxLeft(b));
    case 3: return Ascending(BoxTop(a), BoxTop(b));
    case 4: return Ascending(ReadRect(a).Width(), ReadRect(b).Width());
    case 5: return Ascending(ReadRect(a).Height(), ReadRect(b).Height());
    case 6: return Ascending(ReadRect(a).left, ReadRect(b).left);
    case 7: return Ascending(ReadRect(a).top, ReadRect(b).top);
    default: return 0;
  }
}

void Ds_swap(char* a, char* b, unsigned int width) {
  // Swapping an element with itself is skipped; the byte-by-byte exchange needs no type, so it
  // serves any element width.
  if (a == b) return;
  while (width--) {
    char tmp = *a;
    *a++ = *b;
    *b++ = tmp;
  }
}

void DS_shortsort_VC8(char* lo, char* hi, unsigned int width, int mode) {
  // Selection sort: each pass moves the largest element of lo..hi to hi and then shrinks hi by one
  // element, so lo..hi is sorted when hi reaches lo.
  while (hi > lo) {
    char* max = lo;
    for (char* p = lo + width; p <= hi; p += width) {
      if (Ds_comp_Mode(p, max, mode) > 0) max = p;  // first of equal maxima stays
    }
    Ds_swap(max, hi, width);
    hi -= width;
  }
}

void Ds_qsort_Mode(void* base, unsigned int num, unsigned int width, int mode) {
  enum { kStackSize = 30, kCutoff = 8 };
  char* lostk[kStackSize];
  char* histk[kStackSize];
  int stkptr = 0;

  // Fewer than two elements are already sorted; a zero width is rejected because the size
  // computation below divides by it.
  if (num < 2 || width == 0) return;

  char* lo = static_cast<char*>(base);
  // hi points at the last element, not one past it, and stays inclusive throughout.
  char* hi = static_cast<char*>(base) + static_cast<size_t>(width) * (num - 1);

  for (;;) {
    // This is the element count of lo..hi inclusive: width 12 with hi - lo of 84 gives 8, which
    // still goes to the short sort.
    size_t size = static_cast<size_t>(hi - lo) / width + 1;
    bool pushed = false;  // true when a partition is to be sorted next without popping

    if (size <= kCutoff) {
      DS_shortsort_VC8(lo, hi, width, mode);
    } else {
      // Median of three: first, middle and last element.
      char* mid = lo + (size / 2) * width;
      // After these three compare-and-swaps lo <= mid <= hi, so mid holds the median of the three
      // and lo and hi bound the scans.
      if (Ds_comp_Mode(lo, mid, mode) > 0) Ds_swap(lo, mid, width);
      if (Ds_comp_Mode(lo, hi, mode) > 0) Ds_swap(lo, hi, width);
      if (Ds_comp_Mode(mid, hi, mode) > 0) Ds_swap(mid, hi, width);

      char* loguy = lo;
      char* higuy = hi;

      // Each cursor steps once before its first test.
      for (;;) {
        // loguy first runs up to mid over elements not above the pivot, then on past mid towards
        // hi; higuy runs down while elements exceed the pivot.
        if (mid > loguy) {
          do {
            loguy += width;
          } while (loguy < mid && Ds_comp_Mode(loguy, mid, mode) <= 0);
        }
        if (mid <= loguy) {
          do {
            loguy += width;
          } while (loguy <= hi && Ds_comp_Mode(loguy, mid, mode) <= 0);
        }
        do {
          higuy -= width;
        } while (higuy > mid && Ds_comp_Mode(higuy, mid, mode) > 0);

        // Once the cursors have crossed, lo..higuy holds elements not above the pivot and
        // loguy..hi holds elements not below it.
        if (higuy < loguy) break;

        Ds_swap(loguy, higuy, width);
        // Comparisons are made against the element at mid, so when the pivot itself is swapped
        // away, mid must follow it to its new place.
        if (mid == higuy) mid = loguy;  // the pivot moved
      }

      // Leave the elements equal to the pivot out of both parts.
      higuy += width;
      if (mid < higuy) {
        do {
          higuy -= width;
        } while (higuy > mid && Ds_comp_Mode(higuy, mid, mode) == 0);
      }
      // When higuy has reached mid, the scan continues below it down towards lo, still dropping
      // elements equal to the pivot.
      if (mid >= higuy) {
        do {
          higuy -= width;
        } while (higuy > lo && Ds_comp_Mode(higuy, mid, mode) == 0);
      }

      // Push the larger part, go on with the smaller one.
      if (higuy - lo >= hi - loguy) {
        // Stacking the larger part and continuing with the smaller keeps the stack depth at about
        // log2 of num.
        if (lo < higuy) {
          lostk[stkptr] = lo;
          histk[stkptr] = higuy;
          ++stkptr;
        }
        if (loguy < hi) {
          lo = loguy;
          pushed = true;
        }
      } else {
        if (loguy < hi) {
          lostk[stkptr] = loguy;
          histk[stkptr] = hi;
          ++stkptr;
        }
        if (lo < higuy) {
          hi = higuy;
          pushed = true;
        }
      }
    }

    // Otherwise work resumes with the most recently pushed part, and an empty stack ends the sort.
    if (pushed) continue;
    if (--stkptr < 0) return;
    lo = lostk[stkptr];
    hi = histk[stkptr];
  }
}

// ---------------------------------------------------------------------------
// Comparison functions

int CharObj_Horz_Compare(const void* a, const void* b) { return Ascending(Obj(a).m_nLeft, Obj(b).m_nLeft); }

int CharObj_LengWidth(const void* a, const void* b) {
  // The arguments are swapped, so wider objects sort first; CharObj_LengHeight does the same for
  // height.
  return Ascending(Obj(b).m_nRight - Obj(b).m_nLeft, Obj(a).m_nRight - Obj(a).m_nLeft);
}

int CharObj_LengHeight(const void* a, const void* b) {
  return Ascending(Obj(b).m_nBottom - Obj(b).m_nTop, Obj(a).m_nBottom - Obj(a).m_nTop);
}

int RegGrow_Horz_Compare(const void* a, const void* b) { return Ascending(BoxLeft(a), BoxLeft(b)); }

// For example, a = INT_MAX and b = -1 give d = 2^31, which is clamped to INT_MAX, whereas an int
// subtraction would wrap to a negative value.
int max_Change(const void* a, const void* b) {
  // a - b, kept within int so that extreme values keep their sign.
  long long d = static_cast<long long>(*static_cast<const int*>(a)) - *static_cast<const int*>(b);
  if (d > INT_MAX) return INT_MAX;
  if (d < INT_MIN) return INT_MIN;
  return static_cast<int>(d);
}

int alt_Array(const void* a, const void* b) {
  // Values that do not compare (NaN) count as equal.
  return Ascending(*static_cast<const float*>(a), *static_cast<const float*>(b));
}

int AC_Compare_Text(const void* a, const void* b) {
  // This sorts in descending order by the float at offset 0 of each record, read through ReadAt so
  // the record's type does not matter.
  return Ascending(ReadAt<float>(b, 0), ReadAt<float>(a, 0));
}

int Rect_Horz_Compare__(const void* a, const void* b) { return Ascending(ReadRect(a).left, ReadRect(b).left); }

int CPoint_Horz_Compare(const void* a, const void* b) {
  return Ascending(ReadAt<tagPOINT>(a, 0).x, ReadAt<tagPOINT>(b, 0).x);
}

int Compare_BYTE(const void* a, const void* b) {
  // This sorts in descending order by the first byte; RegGrow_Horz_Compare2 below is its ascending
  // twin.
  return Ascending(*static_cast<const unsigned char*>(b), *static_cast<const unsigned char*>(a));
}

int RegGrow_Horz_Compare2(const void* a, const void* b) {
  return Ascending(*static_cast<const unsigned char*>(a), *static_cast<const unsigned char*>(b));
}

int RegSeg_Horz_Compare2(const void* a, const void* b) { return RegGrow_Horz_Compare2(a, b); }

int RegGrowObj_COMPAREX(const void* a, const void* b) { return Ascending(BoxLeft(a), BoxLeft(b)); }
int RegSegObj_COMPAREX(const void* a, const void* b) { return Ascending(BoxLeft(a), BoxLeft(b)); }
int RegSeg_Horz_Compare(const void* a, const void* b) { return Ascending(BoxLeft(a), BoxLeft(b)); }

int RegGrowObj_COMPARE_HEIGHT(const void* a, const void* b) { return Ascending(BoxHeight(a), BoxHeight(b)); }
int RegSegObj_COMPARE_HEIGHT(const void* a, const void* b) { return Ascending(BoxHeight(a), BoxHeight(b)); }
int RegGrow_Height_Compare(const void* a, const void* b) { return Ascending(BoxHeight(a), BoxHeight(b)); }
int RegSeg_Height_Compare(const void* a, const void* b) { return Ascending(BoxHeight(a), BoxHeight(b)); }

int RegGrow_Width_Compare(const void* a, const void* b) { return Ascending(BoxWidth(a), BoxWidth(b)); }
int RegSeg_Width_Compare(const void* a, const void* b) { return Ascending(BoxWidth(a), BoxWidth(b)); }

int RegSeg_Vert_Compare(const void* a, const void* b) { return Ascending(BoxTop(a), BoxTop(b)); }
int CharObj_Verz_Compare(const void* a, const void* b) { return Ascending(BoxTop(a), BoxTop(b)); }
int min_Change(const void* a, const void* b) { return Ascending(BoxTop(a), BoxTop(b)); }

int RegGrow_Vert_Compare(const void* a, const void* b) {
  int r = Ascending(BoxTop(a), BoxTop(b));
  return r != 0 ? r : Ascending(BoxLeft(a), BoxLeft(b));
}

int RegGrow_Vert_Compare1(const void* a, const void* b) {
  int ta = BoxTop(a), tb = BoxTop(b);
  // Tops within 2 pixels count as one line and fall back to comparing left: tops 10 and 12 compare
  // by left, while tops 10 and 13 give -1.
  if (ta + 2 < tb) return -1;
  if (ta > tb + 2) return 1;
  return Ascending(BoxLeft(a), BoxLeft(b));
}

int RegGrow_Vert_Word(const void* a, const void* b) { return Ascending(Line(a).m_nTop, Line(b).m_nTop); }
int RegSeg_Vert_Word(const void* a, const void* b) { return Ascending(Line(a).m_nTop, Line(b).m_nTop); }

int CharObjArr_Vert_Compare(const void* a, const void* b) {
  int r = Ascending(Row(a).m_nTop, Row(b).m_nTop);
  return r != 0 ? r : Ascending(Row(a).m_nLeft, Row(b).m_nLeft);
}

// This sorts in descending order by left, so the rightmost row comes first.
int CharObjArr_Horz_Compare(const void* a, const void* b) { return Ascending(Row(b).m_nLeft, Row(a).m_nLeft); }

int CCharObjArr_CountCompare(const void* a, const void* b) {
  // Rows with more objects sort first.
  return Ascending(Row(b).GetSize(), Row(a).GetSize());
}

int CharObj_Cout_Compare(const void* a, const void* b) {
  // This sorts in descending order by pixel count.
  return Ascending(Obj(b).m_nPixelCount, Obj(a).m_nPixelCount);
}

int CharObj_Error_Compare(const void* a, const void* b) { return Ascending(Obj(a).m_fError, Obj(b).m_fError); }

int Rect_COMPARE_LEFT(const void* a, const void* b) { return Ascending(ReadRect(a).left, ReadRect(b).left); }
int Rect_COMPARE_RIGHT(const void* a, const void* b) { return Ascending(ReadRect(a).right, ReadRect(b).right); }
int Rect_COMPARE_Width(const void* a, const void* b) {
  return Ascending(ReadRect(a).Width(), ReadRect(b).Width());
}
int Rect_COMPARE_Height(const void* a, const void* b) {
  return Ascending(ReadRect(a).Height(), ReadRect(b).Height());
}

int Int_Increase(const void* a, const void* b) {
  return Ascending(*static_cast<const int*>(a), *static_cast<const int*>(b));
}

// ---------------------------------------------------------------------------
// Exchange sorts over a group's rows

namespace {

// ElementAt gives the stored void pointer, which must point to a CCharacterObjArr.
CCharacterObjArr* RowAt(CPtrArray& rows, int i) { return static_cast<CCharacterObjArr*>(rows.ElementAt(i)); }

// Swaps the contents (objects and row fields) of two rows.
void ExchangeRows(CCharacterObjArr* a, CCharacterObjArr* b) {
  // Three copies through a temporary rewrite both rows' contents while the pointers held in the
  // CPtrArray stay in their slots.
  CCharacterObjArr tmp;
  tmp.Copy(*a);
  a->Copy(*b);
  b->Copy(tmp);
}

}  // namespace

void SortArrGroupCharObj_Horz_Compare(void* rows) {
  CPtrArray& arr = *static_cast<CPtrArray*>(rows);
  const int n = arr.GetSize();
  // This is an exchange sort: the row at i is compared with each later row j, and their contents
  // are swapped when j should come first, so positions are settled front to back.
  for (int i = 0; i < n - 1; i++) {
    for (int j = i + 1; j < n; j++) {
      CCharacterObjArr* a = RowAt(arr, i);
      CCharacterObjArr* b = RowAt(arr, j);
      bool leftOf = b->m_nRight < a->m_nLeft;
      // This holds when a.left lies between one width of b left of b.left and b.right, and a sits
      // lower: b spanning 10..30 covers any a.left in -9..30, and a larger a.top then moves b in
      // front.
      bool overlapHigher = 2 * b->m_nLeft - b->m_nRight < a->m_nLeft && a->m_nLeft <= b->m_nRight &&
                           a->m_nTop > b->m_nTop;
      if (leftOf || overlapHigher) ExchangeRows(a, b);
    }
  }
}

void SortArrGroupCharObj_Ver_Compare(void* rows) {
  CPtrArray& arr = *static_cast<CPtrArray*>(rows);
  const int n = arr.GetSize();
  for (int i = 0; i < n - 1; i++) {
    for (int j = i + 1; j < n; j++) {
      CCharacterObjArr* a = RowAt(arr, i);
      CCharacterObjArr* b = RowAt(arr, j);
      // half is half of b's height: b with top 100 and bottom 140 gives 20, so a.top 125 counts as
      // lower and swaps, while a.top 110 swaps only if a lies right of b.
      int half = (b->m_nBottom - b->m_nTop) / 2;
      bool lower = a->m_nTop > b->m_nTop + half;
      bool sameBandRight = b->m_nTop - half < a->m_nTop && a->m_nTop <= b->m_nTop + half && a->m_nLeft > b->m_nLeft;
      if (lower || sameBandRight) ExchangeRows(a, b);
    }
  }
}

void Dis_Swap(int& a, int& b) {
  int tmp = a;
  a = b;
  b = tmp;
}
