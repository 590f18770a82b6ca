// CArray: the library's dynamic array template {data, size, capacity,
// growth step}. Elements are relocated as raw bytes (never copy-constructed),
// so an element type may own heap storage but must not point into itself.
// Elements are created, destroyed and assigned through the hooks of MyTypes.h.
#ifndef MYMFC_ARRAY_H
#define MYMFC_ARRAY_H

#include <cstring>
#include <functional>
#include <memory>

#include "MyAssert.h"
#include "MyTypes.h"

template <class TYPE, class ARG_TYPE>
class CArray {
 public:
  CArray() : m_pData(nullptr), m_nSize(0), m_nMaxSize(0), m_nGrowBy(0) {}
  ~CArray();

  // Owning storage: a shallow copy would free it twice.
  CArray(const CArray&) = delete;
  CArray& operator=(const CArray&) = delete;

  int GetSize() const { return m_nSize; }
  int GetUpperBound() const { return m_nSize - 1; }
  const TYPE* GetData() const { return m_pData; }
  TYPE* GetData() { return m_pData; }

  void SetSize(int nNewSize, int nGrowBy = -1);
  void RemoveAll() { SetSize(0, -1); }

  const TYPE& GetAt(int nIndex) const {
    MY_ASSERT(nIndex >= 0 && nIndex < m_nSize);
    return m_pData[nIndex];
  }
  void SetAt(int nIndex, ARG_TYPE newElement) {
    MY_ASSERT(nIndex >= 0 && nIndex < m_nSize);
    m_pData[nIndex] = newElement;
  }
  TYPE& ElementAt(int nIndex) {
    MY_ASSERT(nIndex >= 0 && nIndex < m_nSize);
    return m_pData[nIndex];
  }
  const TYPE& operator[](int nIndex) const { return GetAt(nIndex); }
  TYPE& operator[](int nIndex) { return ElementAt(nIndex); }

  void SetAtGrow(int nIndex, ARG_TYPE newElement);
  int Add(ARG_TYPE newElement) {
    int nIndex = m_nSize;
    SetAtGrow(nIndex, newElement);
    return nIndex;
  }
  int Append(const CArray& src);
  void Copy(const CArray& src);

  void InsertAt(int nIndex, ARG_TYPE newElement, int nCount = 1);
  void RemoveAt(int nIndex, int nCount = 1);
  // Removes every element for which remove(element) is true, in one pass:
  // the others keep their order and are relocated as RemoveAt relocates
  // them; the capacity stays. remove sees each element once, in index
  // order, before anything after it has moved. Returns the number removed.
  template <class Pred>
  int RemoveIf(Pred remove);

  TYPE* m_pData;   // element storage (raw bytes from array new), null when empty
  int m_nSize;     // elements in use
  int m_nMaxSize;  // capacity in elements
  int m_nGrowBy;   // growth step; 0 = automatic (size / 8 within 4..1024)

 private:
  // True when p points into this array's storage (a store argument that
  // would move or be freed while the array grows or shifts).
  bool PointsIntoStorage(const TYPE* p) const {
    std::less<const TYPE*> lt;
    return m_pData != nullptr && !lt(p, m_pData) && lt(p, m_pData + m_nMaxSize);
  }
};

template <class TYPE, class ARG_TYPE>
CArray<TYPE, ARG_TYPE>::~CArray() {
  if (m_pData != nullptr) {
    DestructElements<TYPE>(m_pData, m_nSize);
    delete[] reinterpret_cast<BYTE*>(m_pData);
  }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetSize(int nNewSize, int nGrowBy) {
  MY_ASSERT(nNewSize >= 0);

  if (nGrowBy != -1) m_nGrowBy = nGrowBy;

  if (nNewSize == 0) {
    if (m_pData != nullptr) {
      DestructElements<TYPE>(m_pData, m_nSize);
      delete[] reinterpret_cast<BYTE*>(m_pData);
      m_pData = nullptr;
    }
    m_nSize = m_nMaxSize = 0;
  } else if (m_pData == nullptr) {
    m_pData = reinterpret_cast<TYPE*>(new BYTE[static_cast<size_t>(nNewSize) * sizeof(TYPE)]);
    ConstructElements<TYPE>(m_pData, nNewSize);
    m_nSize = m_nMaxSize = nNewSize;
  } else if (nNewSize <= m_nMaxSize) {
    if (nNewSize > m_nSize) {
      ConstructElements<TYPE>(&m_pData[m_nSize], nNewSize - m_nSize);
    } else if (m_nSize > nNewSize) {
      DestructElements<TYPE>(&m_pData[nNewSize], m_nSize - nNewSize);
    }
    m_nSize = nNewSize;
  } else {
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

    MY_ASSERT(nNewMax >= m_nMaxSize);
    TYPE* pNewData = reinterpret_cast<TYPE*>(new BYTE[static_cast<size_t>(nNewMax) * sizeof(TYPE)]);
    if (m_nSize > 0)
      std::memcpy(static_cast<void*>(pNewData), static_cast<const void*>(m_pData),
                  static_cast<size_t>(m_nSize) * sizeof(TYPE));

    MY_ASSERT(nNewSize > m_nSize);
    ConstructElements<TYPE>(&pNewData[m_nSize], nNewSize - m_nSize);

    delete[] reinterpret_cast<BYTE*>(m_pData);
    m_pData = pNewData;
    m_nSize = nNewSize;
    m_nMaxSize = nNewMax;
  }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAtGrow(int nIndex, ARG_TYPE newElement) {
  MY_ASSERT(nIndex >= 0);

  if (nIndex >= m_nSize) {
    if (nIndex >= m_nMaxSize && PointsIntoStorage(std::addressof(newElement))) {
      // The value lives in the storage that growth frees: store a copy.
      alignas(TYPE) BYTE buf[sizeof(TYPE)];
      TYPE* pTmp = reinterpret_cast<TYPE*>(buf);
      ConstructElements<TYPE>(pTmp, 1);
      *pTmp = newElement;
      SetSize(nIndex + 1, -1);
      m_pData[nIndex] = *pTmp;
      DestructElements<TYPE>(pTmp, 1);
      return;
    }
    SetSize(nIndex + 1, -1);
  }
  m_pData[nIndex] = newElement;
}

template <class TYPE, class ARG_TYPE>
int CArray<TYPE, ARG_TYPE>::Append(const CArray& src) {
  MY_ASSERT(this != &src);
  int nOldSize = m_nSize;
  SetSize(m_nSize + src.m_nSize, -1);
  CopyElements<TYPE>(m_pData + nOldSize, src.m_pData, src.m_nSize);
  return nOldSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Copy(const CArray& src) {
  MY_ASSERT(this != &src);
  SetSize(src.m_nSize, -1);
  CopyElements<TYPE>(m_pData, src.m_pData, src.m_nSize);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(int nIndex, ARG_TYPE newElement, int nCount) {
  MY_ASSERT(nIndex >= 0);
  MY_ASSERT(nCount > 0);

  if (PointsIntoStorage(std::addressof(newElement))) {
    // The value would be moved or freed by the insertion: insert a copy.
    alignas(TYPE) BYTE buf[sizeof(TYPE)];
    TYPE* pTmp = reinterpret_cast<TYPE*>(buf);
    ConstructElements<TYPE>(pTmp, 1);
    *pTmp = newElement;
    InsertAt(nIndex, *pTmp, nCount);
    DestructElements<TYPE>(pTmp, 1);
    return;
  }

  if (nIndex >= m_nSize) {
    SetSize(nIndex + nCount, -1);
  } else {
    int nOldSize = m_nSize;
    SetSize(m_nSize + nCount, -1);
    // The slots at the end are overwritten by the move: destroy them first.
    DestructElements<TYPE>(&m_pData[nOldSize], nCount);
    std::memmove(static_cast<void*>(&m_pData[nIndex + nCount]), static_cast<const void*>(&m_pData[nIndex]),
                 static_cast<size_t>(nOldSize - nIndex) * sizeof(TYPE));
    ConstructElements<TYPE>(&m_pData[nIndex], nCount);
  }

  MY_ASSERT(nIndex + nCount <= m_nSize);
  while (nCount--) m_pData[nIndex++] = newElement;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAt(int nIndex, int nCount) {
  MY_ASSERT(nIndex >= 0);
  MY_ASSERT(nCount >= 0);
  MY_ASSERT(nIndex + nCount <= m_nSize);

  int nMoveCount = m_nSize - (nIndex + nCount);
  DestructElements<TYPE>(&m_pData[nIndex], nCount);
  if (nMoveCount > 0)
    std::memmove(static_cast<void*>(&m_pData[nIndex]), static_cast<const void*>(&m_pData[nIndex + nCount]),
                 static_cast<size_t>(nMoveCount) * sizeof(TYPE));
  m_nSize -= nCount;
}

template <class TYPE, class ARG_TYPE>
template <class Pred>
int CArray<TYPE, ARG_TYPE>::RemoveIf(Pred remove) {
  int nKept = 0;
  for (int i = 0; i < m_nSize; i++) {
    if (remove(static_cast<const TYPE&>(m_pData[i]))) {
      DestructElements<TYPE>(&m_pData[i], 1);
      continue;
    }
    if (nKept != i)
      std::memcpy(static_cast<void*>(&m_pData[nKept]), static_cast<const void*>(&m_pData[i]), sizeof(TYPE));
    nKept++;
  }
  const int nRemoved = m_nSize - nKept;
  m_nSize = nKept;
  return nRemoved;
}

// Rectangle list of the text-line records.
class CRectArrayEX : public CArray<CRect, CRect&> {};

// Integer work list of the group search.
class CInitArrayEX : public CArray<int, int> {};

#endif
