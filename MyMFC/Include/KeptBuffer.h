// A work buffer that keeps its storage from call to call: Get(n) hands out
// room for at least n elements, allocating (without initialising) only when
// n is more than it holds, so the content is whatever the last user left.
// For buffers the next step overwrites whole; one object per owner.
#ifndef MYMFC_KEPTBUFFER_H
#define MYMFC_KEPTBUFFER_H

#include <cstddef>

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

#endif
