// Common body of the typed arrays (CByteArray, CWordArray, CDWordArray,
// CUIntArray, CPtrArray): the layout, growth rule and operations of CArray,
// with the elements treated as plain bytes (zero-filled, never constructed
// or destroyed). CHECKED selects whether the index and size preconditions
// are asserted; CUIntArray leaves them to its callers.
#ifndef MYMFC_TYPEDARRAY_H
#define MYMFC_TYPEDARRAY_H

#include <cstring>

#include "MyAssert.h"
#include "MyTypes.h"

// When CHECKED is false the condition sits under if (false) and is never evaluated; the macro
// names CHECKED, so it only works inside CTypedArray's members.
#define MYMFC_TYPED_CHECK(cond) \
  do {                          \
    if (CHECKED) MY_ASSERT(cond); \
  } while (0)

// Elements live in one block of raw bytes allocated as a BYTE array, growth copies them with
// memcpy and every fresh slot is zero-filled, so TYPE must be a plain type for which all-zero
// bytes are a valid value.
template <class TYPE, bool CHECKED>
class CTypedArray {
 public:
  CTypedArray() : m_pData(nullptr), m_nSize(0), m_nMaxSize(0), m_nGrowBy(0) {}
  // The block was allocated as a BYTE array, so it is released as one; a null m_pData deletes
  // nothing.
  ~CTypedArray() { delete[] reinterpret_cast<BYTE*>(m_pData); }

  // Owning storage: a shallow copy would free it twice.
  CTypedArray(const CTypedArray&) = delete;
  CTypedArray& operator=(const CTypedArray&) = delete;

  int GetSize() const { return m_nSize; }
  int GetUpperBound() const { return m_nSize - 1; }
  const TYPE* GetData() const { return m_pData; }
  TYPE* GetData() { return m_pData; }

  // An nGrowBy of -1 keeps the current growth step; any other value replaces it before the size
  // changes.
  void SetSize(int nNewSize, int nGrowBy = -1);
  void FreeExtra();
  void RemoveAll() { SetSize(0, -1); }

  TYPE GetAt(int nIndex) const {
    MYMFC_TYPED_CHECK(nIndex >= 0 && nIndex < m_nSize);
    return m_pData[nIndex];
  }
  void SetAt(int nIndex, TYPE newElement) {
    MYMFC_TYPED_CHECK(nIndex >= 0 && nIndex < m_nSize);
    m_pData[nIndex] = newElement;
  }
  TYPE& ElementAt(int nIndex) {
    MYMFC_TYPED_CHECK(nIndex >= 0 && nIndex < m_nSize);
    return m_pData[nIndex];
  }
  TYPE operator[](int nIndex) const { return GetAt(nIndex); }
  TYPE& operator[](int nIndex) { return ElementAt(nIndex); }

  // The element arrives by value, so growth that frees the old block cannot invalidate it; an
  // index past the end grows the array and zero-fills the gap.
  void SetAtGrow(int nIndex, TYPE newElement) {
    MYMFC_TYPED_CHECK(nIndex >= 0);
    if (nIndex >= m_nSize) SetSize(nIndex + 1, -1);
    m_pData[nIndex] = newElement;
  }
  int Add(TYPE newElement) {
    int nIndex = m_nSize;
    SetAtGrow(nIndex, newElement);
    return nIndex;
  }
  int Append(const CTypedArray& src);
  void Copy(const CTypedArray& src);

  void InsertAt(int nIndex, TYPE newElement, int nCount = 1);
  void InsertAt(int nStartIndex, CTypedArray* pNewArray);
  void RemoveAt(int nIndex, int nCount = 1);

  TYPE* m_pData;   // element storage, null when empty
  int m_nSize;     // elements in use
  int m_nMaxSize;  // capacity in elements
  int m_nGrowBy;   // growth step; 0 = automatic (size / 8 within 4..1024)
};

template <class TYPE, bool CHECKED>
void CTypedArray<TYPE, CHECKED>::SetSize(int nNewSize, int nGrowBy) {
  MYMFC_TYPED_CHECK(nNewSize >= 0);

  if (nGrowBy != -1) m_nGrowBy = nGrowBy;

  // Size 0 frees the block outright, so an emptied array keeps no capacity.
  if (nNewSize == 0) {
    delete[] reinterpret_cast<BYTE*>(m_pData);
    m_pData = nullptr;
    m_nSize = m_nMaxSize = 0;
  } else if (m_pData == nullptr) {
    m_pData = reinterpret_cast<TYPE*>(new BYTE[static_cast<size_t>(nNewSize) * sizeof(TYPE)]);
    std::memset(static_cast<void*>(m_pData), 0, static_cast<size_t>(nNewSize) * sizeof(TYPE));
    m_nSize = m_nMaxSize = nNewSize;
  } else if (nNewSize <= m_nMaxSize) {
    // Growing within capacity zero-fills only the new slots; shrinking leaves the old bytes past
    // m_nSize, which a later regrow zeroes again.
    if (nNewSize > m_nSize)
      std::memset(static_cast<void*>(&m_pData[m_nSize]), 0,
                  static_cast<size_t>(nNewSize - m_nSize) * sizeof(TYPE));
    m_nSize = nNewSize;
  } else {
    // With step 0, size 40 and capacity 40, SetSize(41) gives a step of 40/8 = 5 and a capacity of
    // 45; size 8 gives 1, raised to 4; size 10000 gives 1250, cut to 1024. A request beyond
    // capacity plus step is allocated exactly.
    int nStep = m_nGrowBy;
    if (nStep == 0) {
      nStep = m_nSize / 8;
      nStep = (nStep < 4) ? 4 : ((nStep > 1024) ? 1024 : nStep);
    }
    int nNewMax;
    if (nNewSize < m_nMaxSize + nStep)
      nNewMax = m_nMaxSize + nStep;
    else
      nNewMax = nNewSize;

    MYMFC_TYPED_CHECK(nNewMax >= m_nMaxSize);
    TYPE* pNewData = reinterpret_cast<TYPE*>(new BYTE[static_cast<size_t>(nNewMax) * sizeof(TYPE)]);
    if (m_nSize > 0)
      std::memcpy(static_cast<void*>(pNewData), static_cast<const void*>(m_pData),
                  static_cast<size_t>(m_nSize) * sizeof(TYPE));

    MYMFC_TYPED_CHECK(nNewSize > m_nSize);
    std::memset(static_cast<void*>(&pNewData[m_nSize]), 0,
                static_cast<size_t>(nNewSize - m_nSize) * sizeof(TYPE));

    // The old block is freed only after its bytes have been copied.
    delete[] reinterpret_cast<BYTE*>(m_pData);
    m_pData = pNewData;
    m_nSize = nNewSize;
    m_nMaxSize = nNewMax;
  }
}

// Reallocates to exactly m_nSize elements; with no elements the block is freed and m_pData becomes
// null.
template <class TYPE, bool CHECKED>
void CTypedArray<TYPE, CHECKED>::FreeExtra() {
  if (m_nSize == m_nMaxSize) return;
  TYPE* pNewData = nullptr;
  if (m_nSize != 0) {
    pNewData = reinterpret_cast<TYPE*>(new BYTE[static_cast<size_t>(m_nSize) * sizeof(TYPE)]);
    std::memcpy(static_cast<void*>(pNewData), static_cast<const void*>(m_pData),
                static_cast<size_t>(m_nSize) * sizeof(TYPE));
  }
  delete[] reinterpret_cast<BYTE*>(m_pData);
  m_pData = pNewData;
  m_nMaxSize = m_nSize;
}

template <class TYPE, bool CHECKED>
int CTypedArray<TYPE, CHECKED>::Append(const CTypedArray& src) {
  MYMFC_TYPED_CHECK(this != &src);
  int nOldSize = m_nSize;
  // SetSize zero-fills the new tail, then the source bytes overwrite it; the result is the index
  // of the first appended element.
  SetSize(m_nSize + src.m_nSize, -1);
  if (src.m_nSize > 0)
    std::memcpy(static_cast<void*>(m_pData + nOldSize), static_cast<const void*>(src.m_pData),
                static_cast<size_t>(src.m_nSize) * sizeof(TYPE));
  return nOldSize;
}

template <class TYPE, bool CHECKED>
void CTypedArray<TYPE, CHECKED>::Copy(const CTypedArray& src) {
  MYMFC_TYPED_CHECK(this != &src);
  SetSize(src.m_nSize, -1);
  if (src.m_nSize > 0)
    std::memcpy(static_cast<void*>(m_pData), static_cast<const void*>(src.m_pData),
                static_cast<size_t>(src.m_nSize) * sizeof(TYPE));
}

template <class TYPE, bool CHECKED>
void CTypedArray<TYPE, CHECKED>::InsertAt(int nIndex, TYPE newElement, int nCount) {
  MYMFC_TYPED_CHECK(nIndex >= 0);
  MYMFC_TYPED_CHECK(nCount > 0);

  // An index at or past the end grows the array with zeroed slots before nIndex; otherwise the
  // tail shifts right by nCount. For example, size 3 with InsertAt(1, v, 2) gives size 5: elements
  // 1..2 move to 3..4, and slots 1..2 get v.
  if (nIndex >= m_nSize) {
    SetSize(nIndex + nCount, -1);
  } else {
    int nOldSize = m_nSize;
    SetSize(m_nSize + nCount, -1);
    std::memmove(static_cast<void*>(&m_pData[nIndex + nCount]), static_cast<const void*>(&m_pData[nIndex]),
                 static_cast<size_t>(nOldSize - nIndex) * sizeof(TYPE));
    // The gap still holds the moved bytes; it is zeroed here, then filled by the loop below.
    std::memset(static_cast<void*>(&m_pData[nIndex]), 0, static_cast<size_t>(nCount) * sizeof(TYPE));
  }

  MYMFC_TYPED_CHECK(nIndex + nCount <= m_nSize);
  while (nCount-- > 0) m_pData[nIndex++] = newElement;
}

// The first call opens a gap filled with element 0, then each slot is set from the source in
// order.
template <class TYPE, bool CHECKED>
void CTypedArray<TYPE, CHECKED>::InsertAt(int nStartIndex, CTypedArray* pNewArray) {
  MYMFC_TYPED_CHECK(pNewArray != __null);
  MYMFC_TYPED_CHECK(nStartIndex >= 0);

  if (pNewArray->GetSize() > 0) {
    InsertAt(nStartIndex, pNewArray->GetAt(0), pNewArray->GetSize());
    for (int i = 0; i < pNewArray->GetSize(); i++) SetAt(nStartIndex + i, pNewArray->GetAt(i));
  }
}

// Elements after the removed run shift left; the capacity stays and nothing is zeroed.
template <class TYPE, bool CHECKED>
void CTypedArray<TYPE, CHECKED>::RemoveAt(int nIndex, int nCount) {
  MYMFC_TYPED_CHECK(nIndex >= 0);
  MYMFC_TYPED_CHECK(nCount >= 0);
  MYMFC_TYPED_CHECK(nIndex + nCount <= m_nSize);

  int nMoveCount = m_nSize - (nIndex + nCount);
  if (nMoveCount > 0)
    std::memmove(static_cast<void*>(&m_pData[nIndex]), static_cast<const void*>(&m_pData[nIndex + nCount]),
                 static_cast<size_t>(nMoveCount) * sizeof(TYPE));
  m_nSize -= nCount;
}

#endif
