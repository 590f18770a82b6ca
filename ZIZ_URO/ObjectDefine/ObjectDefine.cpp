/*
 * Gives the recognizer's records their resets, copies and upkeep. A character object collects up
 * to four recognizer readings through AddOCRCandidate and keeps a copy of the lowest-scoring one
 * in m_best. Empty returns the object to its constructor defaults before reuse. A row copies its
 * objects element by element and then its ten row fields, and a group holds each row as a heap
 * copy that RemoveAt, RemoveAll and the destructor delete. A text line grows one member at a time:
 * members stay ordered by left edge, and the line keeps running mean sizes and a box that only
 * widens.
 */
#include "ObjectDefine.h"

#include <climits>
#include <cstring>

// ---------------------------------------------------------------------------
// CCharacterObj

CCharacterObj::CCharacterObj()
    : m_nType(0),
      m_byExtra(0),
      m_nMeanGray(0),
      m_nPixelCount(0),
      m_nLeft(32767),
      m_nRight(-32768),
      m_nTop(32767),
      m_nBottom(-32768),
      m_nExtraIndex(-1),
      m_pContainer(nullptr),
      m_byExtraA(0),
      m_byExtraB(0),
      m_nStickTop(0),
      m_nStickBottom(0),
      m_nStickLeft(0),
      m_nStickRight(0),
      m_nPixelCount2(0),
      m_fError(0),
      m_byExtraC(0),
      m_byExtraD(0),
      m_nExtraValues(),
      m_nOcrPass(0),
      m_nExtraValue(0),
      m_fFeature(),
      m_nCandidate(0),
      m_nBestIndex(-1) {}

void CCharacterObj::Empty() {
  m_nType = 0;
  m_byExtra = 0;
  m_nMeanGray = 0;
  m_nPixelCount = 0;
  // The box goes back to the empty 16-bit box, so GetRect returns (0,0,0,0) until a member's edges
  // are written.
  m_nLeft = 32767;
  m_nRight = -32768;
  m_nTop = 32767;
  m_nBottom = -32768;
  m_nExtraIndex = -1;
  m_pContainer = nullptr;
  m_byExtraA = 0;
  m_byExtraB = 0;
  m_nStickTop = 0;
  m_nStickBottom = 0;
  m_nStickLeft = 0;
  m_nStickRight = 0;
  m_nPixelCount2 = 0;
  m_fError = 0;
  m_byExtraC = 0;
  m_byExtraD = 0;
  std::memset(m_nExtraValues, 0, sizeof(m_nExtraValues));
  m_nOcrPass = 0;
  m_nExtraValue = 0;
  std::memset(m_fFeature, 0, sizeof(m_fFeature));
  // The m_nUsed flags of the slots and of the best reading stay as they are.
  for (int i = 0; i < kMaxCandidates; i++) {
    // Each slot goes back to score 1000 (no reading), code 126 and blank text. Because
    // m_nCandidate is reset to 0 just after, AddOCRCandidate refills from slot 0.
    m_arrCandidate[i].m_nScore = 1000;
    m_arrCandidate[i].m_nCode = 126;
    std::memset(m_arrCandidate[i].m_szText, 0, sizeof(m_arrCandidate[i].m_szText));
  }
  m_nCandidate = 0;
  m_best.m_nScore = 1000;
  m_best.m_nCode = 126;
  std::memset(m_best.m_szText, 0, sizeof(m_best.m_szText));
  m_nBestIndex = -1;
}

CCharacterObj& CCharacterObj::operator=(const CCharacterObj& src) {
  if (this == &src) return *this;
  m_nType = src.m_nType;
  m_byExtra = src.m_byExtra;
  m_nMeanGray = src.m_nMeanGray;
  m_nPixelCount = src.m_nPixelCount;
  m_nLeft = src.m_nLeft;
  m_nRight = src.m_nRight;
  m_nTop = src.m_nTop;
  m_nBottom = src.m_nBottom;
  m_nExtraIndex = src.m_nExtraIndex;
  m_pContainer = src.m_pContainer;
  m_byExtraA = src.m_byExtraA;
  m_byExtraB = src.m_byExtraB;
  m_nStickTop = src.m_nStickTop;
  m_nStickBottom = src.m_nStickBottom;
  m_nStickLeft = src.m_nStickLeft;
  m_nStickRight = src.m_nStickRight;
  m_nPixelCount2 = src.m_nPixelCount2;
  m_fError = src.m_fError;
  m_byExtraC = src.m_byExtraC;
  m_byExtraD = src.m_byExtraD;
  // Fixed arrays are copied as raw bytes. Reading slots are copied by OcrCandidate assignment,
  // which also carries each slot's m_nUsed flag.
  std::memcpy(m_nExtraValues, src.m_nExtraValues, sizeof(m_nExtraValues));
  m_nOcrPass = src.m_nOcrPass;
  m_nExtraValue = src.m_nExtraValue;
  std::memcpy(m_fFeature, src.m_fFeature, sizeof(m_fFeature));
  for (int i = 0; i < kMaxCandidates; i++) m_arrCandidate[i] = src.m_arrCandidate[i];
  m_nCandidate = src.m_nCandidate;
  m_best = src.m_best;
  m_nBestIndex = src.m_nBestIndex;
  return *this;
}

void CCharacterObj::AddOCRCandidate(const char* text, int score) {
  // m_nCandidate is the next free slot, so readings fill slots in the order they arrive.
  int k = m_nCandidate;
  if (k < 0 || k >= kMaxCandidates) return;  // the record holds four readings

  OcrCandidate& slot = m_arrCandidate[k];
  slot.m_nScore = score;
  size_t n = std::strlen(text);
  // The text is cut so the terminator fits: a 40-character reading keeps only its first 31
  // characters.
  if (n > sizeof(slot.m_szText) - 1) n = sizeof(slot.m_szText) - 1;
  std::memcpy(slot.m_szText, text, n);
  slot.m_szText[n] = '\0';
  slot.m_nUsed = 1;
  m_nCandidate = k + 1;

  // Ties keep the earlier best reading.
  if (k == 0 || m_best.m_nScore > score) {
    // The first reading always becomes best, and a later one replaces it only with a strictly
    // lower score; scores 50, 30, 30 leave slot 1 as best.
    m_best = slot;
    m_nBestIndex = k;
  }
}

CRect& CCharacterObj::GetRect() {
  // An inverted box, such as the one Empty leaves, yields (0,0,0,0) instead of a rectangle with
  // negative size.
  if (m_nLeft <= m_nRight && m_nTop <= m_nBottom)
    m_rcBox = CRect(m_nLeft, m_nTop, m_nRight, m_nBottom);
  else
    m_rcBox = CRect(0, 0, 0, 0);
  return m_rcBox;
}

// ---------------------------------------------------------------------------
// CCharacterObjArr

CCharacterObjArr::CCharacterObjArr()
    : m_fCharHeight(0),
      m_fCharWidth(0),
      m_nLeft(0),
      m_nRight(0),
      m_nTop(0),
      m_nBottom(0),
      m_nPlateRowMark(0),
      m_fRowExtra(0),
      m_nRowExtra1(0),
      m_nRowExtra2(0) {}

void CCharacterObjArr::Empty() {
  // RemoveAll frees the object storage before the row fields are cleared.
  RemoveAll();
  m_fCharHeight = 0;
  m_fCharWidth = 0;
  m_nLeft = 0;
  m_nRight = 0;
  m_nTop = 0;
  m_nBottom = 0;
  m_nPlateRowMark = 0;
  m_fRowExtra = 0;
  m_nRowExtra1 = 0;
  m_nRowExtra2 = 0;
}

void CCharacterObjArr::Copy(const CCharacterObjArr& src) {
  // The base copy replaces the objects first; the row's own fields follow, so the result matches
  // src exactly.
  CArray<CCharacterObj, CCharacterObj&>::Copy(src);
  m_fCharHeight = src.m_fCharHeight;
  m_fCharWidth = src.m_fCharWidth;
  m_nLeft = src.m_nLeft;
  m_nRight = src.m_nRight;
  m_nTop = src.m_nTop;
  m_nBottom = src.m_nBottom;
  m_nPlateRowMark = src.m_nPlateRowMark;
  m_fRowExtra = src.m_fRowExtra;
  m_nRowExtra1 = src.m_nRowExtra1;
  m_nRowExtra2 = src.m_nRowExtra2;
}

// ---------------------------------------------------------------------------
// CCharacterObjGroupArr

CCharacterObjGroupArr::~CCharacterObjGroupArr() { RemoveAll(); }

void CCharacterObjGroupArr::Add(const CCharacterObjArr& row) {
  // The row is copied onto the heap, so the group owns it apart from the caller's row, and
  // removing rows moves only pointers.
  CCharacterObjArr* pRow = new CCharacterObjArr;
  pRow->Copy(row);
  m_ArrPtrCharObjArr.Add(pRow);
}

CCharacterObjArr& CCharacterObjGroupArr::operator[](int i) {
  MY_ASSERT(m_ArrPtrCharObjArr.GetSize());
  // The cast from void* relies on every slot holding a row created by Add.
  return *static_cast<CCharacterObjArr*>(m_ArrPtrCharObjArr.ElementAt(i));
}

void CCharacterObjGroupArr::RemoveAt(int i) {
  void*& slot = m_ArrPtrCharObjArr.ElementAt(i);
  // The row is deleted while its slot is still reachable, then the slot is removed, so later rows
  // shift down by one.
  delete static_cast<CCharacterObjArr*>(slot);
  slot = nullptr;
  m_ArrPtrCharObjArr.RemoveAt(i, 1);
}

void CCharacterObjGroupArr::RemoveAll() {
  // Every owned row is deleted before the pointer storage is released.
  for (int i = 0; i < m_ArrPtrCharObjArr.GetSize(); i++) {
    void*& slot = m_ArrPtrCharObjArr.ElementAt(i);
    delete static_cast<CCharacterObjArr*>(slot);
    slot = nullptr;
  }
  m_ArrPtrCharObjArr.RemoveAll();
}

// ---------------------------------------------------------------------------
// WordImg

WordImg::WordImg() {
  // A growth step of 20 lets a line gather members without reallocating on each add.
  m_arrID.SetSize(0, 20);
  m_arrRect.SetSize(0, 20);
}

WordImg::~WordImg() {
  m_arrID.RemoveAll();
  m_arrRect.RemoveAll();
}

WordImg& WordImg::operator=(const WordImg& src) {
  m_fCharHeight = src.m_fCharHeight;
  m_fCharWidth = src.m_fCharWidth;
  m_nLeft = src.m_nLeft;
  m_nRight = src.m_nRight;
  m_nTop = src.m_nTop;
  m_nBottom = src.m_nBottom;
  m_byFlag = src.m_byFlag;
  m_arrID.Copy(src.m_arrID);  // refuses self-assignment
  m_arrRect.Copy(src.m_arrRect);
  m_fLineExtra = src.m_fLineExtra;
  m_nLineExtra1 = src.m_nLineExtra1;
  m_nLineExtra2 = src.m_nLineExtra2;
  return *this;
}

void WordImg::Reset() {
  m_arrID.RemoveAll();
  m_arrRect.RemoveAll();
  m_fCharHeight = 0.0f;
  m_fCharWidth = 0.0f;
  m_fLineExtra = 0.0f;
  m_nLineExtra1 = 0;
  m_nLineExtra2 = 0;
  // INT_MAX and INT_MIN make the first AddRectToGroup take the member's edges directly as the box.
  m_nLeft = INT_MAX;
  m_nRight = INT_MIN;
  m_nTop = INT_MAX;
  m_nBottom = INT_MIN;
  m_byFlag = 0;
}

void WordImg::AddRectToGroup(unsigned int id, int, CRect rect) {
  const int n = m_arrRect.GetSize();
  // Sizes are inclusive: a rect with left 10 and right 19 counts as width 10.
  const int w = rect.right - rect.left + 1;
  const int h = rect.bottom - rect.top + 1;
  if (n == 0) {
    // The old means do not count (they may be unset).
    m_fCharWidth = static_cast<float>(w);
    m_fCharHeight = static_cast<float>(h);
  } else {
    // Incremental mean. With two members averaging width 10 and a new member of width 13, the mean
    // becomes (2*10+13)/3 = 11.
    m_fCharWidth = (static_cast<float>(n) * m_fCharWidth + static_cast<float>(w)) / static_cast<float>(n + 1);
    m_fCharHeight = (static_cast<float>(n) * m_fCharHeight + static_cast<float>(h)) / static_cast<float>(n + 1);
  }

  int k = -1;
  // This finds the first member with a strictly greater left. Equal lefts go after existing ones:
  // with lefts 5, 12, 20, a new left of 12 is inserted at index 2.
  for (int i = 0; i < n; i++) {
    if (m_arrRect[i].left > rect.left) {
      k = i;
      break;
    }
  }
  if (k < 0) {
    m_arrID.Add(id);
    m_arrRect.Add(rect);
  } else {
    m_arrID.InsertAt(k, id);
    m_arrRect.InsertAt(k, rect);
  }

  // The box only ever widens; removing members is not reflected here.
  if (rect.left < m_nLeft) m_nLeft = rect.left;
  if (rect.right > m_nRight) m_nRight = rect.right;
  if (rect.top < m_nTop) m_nTop = rect.top;
  if (rect.bottom > m_nBottom) m_nBottom = rect.bottom;
}

// ---------------------------------------------------------------------------
// SegmentText

SegmentText::SegmentText()
    : m_pBuffer1(nullptr),
      m_pBuffer2(nullptr),
      m_pBuffer3(nullptr),
      m_fConfidence(0),
      m_nSegValue(1),
      m_byBlock1(),
      m_byBlock2() {
  // Both text buffers start as empty strings.
  m_szTextCopy[0] = '\0';
  m_szText[0] = '\0';
}

SegmentText::~SegmentText() {
  // delete[] on a null pointer does nothing, so buffers that were never allocated need no check.
  delete[] m_pBuffer1;
  delete[] m_pBuffer2;
  delete[] m_pBuffer3;
  m_arrChar.RemoveAll();
}
