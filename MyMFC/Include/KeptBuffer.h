// A work buffer that keeps its storage from call to call: Get(n) hands out
// room for at least n elements, allocating (without initialising) only when
// n is more than it holds, so the content is whatever the last user left.
// For buffers the next step overwrites whole; one object per owner.
#ifndef MYMFC_KEPTBUFFER_H
#define MYMFC_KEPTBUFFER_H

#include <cstddef>
#include <memory>
#include <vector>

#include "MyAssert.h"

template <class T>
class CKeptBuffer {
 public:
  CKeptBuffer() : m_pData(nullptr), m_nCapacity(0) {}
  ~CKeptBuffer() { delete[] m_pData; }
  CKeptBuffer(const CKeptBuffer&) = delete;
  CKeptBuffer& operator=(const CKeptBuffer&) = delete;

  T* Get(size_t n) {
    if (n > m_nCapacity) {
      delete[] m_pData;
      m_pData = nullptr;
      m_nCapacity = 0;
      m_pData = new T[n];
      m_nCapacity = n;
    }
    return m_pData;
  }
  size_t Capacity() const { return m_nCapacity; }

 private:
  T* m_pData;
  size_t m_nCapacity;
};

// Work buffers of one owner lent out in nested scopes, the last taken given
// back first: level k of the stack is the buffer of the k-th scope open at
// once, and keeps its storage, so a call path that asks for the same sizes
// again allocates nothing. Contents are whatever the level's last user left.
template <class T>
class CKeptStack {
 public:
  CKeptStack() : m_nTop(0) {}
  CKeptStack(const CKeptStack&) = delete;
  CKeptStack& operator=(const CKeptStack&) = delete;

  // Room for n elements at the next level.
  T* Push(size_t n) {
    if (m_nTop == m_levels.size()) m_levels.emplace_back(new CKeptBuffer<T>());
    return m_levels[m_nTop++]->Get(n);
  }
  // Gives the innermost level back.
  void Pop() {
    MY_ASSERT(m_nTop > 0);
    m_nTop--;
  }
  size_t Depth() const { return m_nTop; }

 private:
  std::vector<std::unique_ptr<CKeptBuffer<T> > > m_levels;
  size_t m_nTop;
};

#endif
