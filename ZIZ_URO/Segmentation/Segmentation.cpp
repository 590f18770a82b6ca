// Segmentation object: construction, release of everything it owns, the
// working-image buffers, the configuration and the small helpers without a
// stage of their own.
#include "Segmentation.h"

#include <cstring>

#include "MyIniFile.h"

// Read as eight (dx, dy) pairs: neighbour i has dx at index 2*i and dy at index 2*i+1, so i = 3 is
// (-1, 0).
const int g_PixBoundS[16] = {-1, -1, 0, -1, 1, -1, -1, 0, 1, 0, -1, 1, 0, 1, 1, 1};

bool isSameObject(char a, char b) {
  // The lambda tests both orders, so ('7', 'Z') and ('Z', '7') both match. Equal letters such as
  // ('E', 'E') match no pair and give false.
  const auto pair = [a, b](char x, char y) { return (a == x && b == y) || (a == y && b == x); };
  return pair('E', 'F') || pair('Z', '7') || pair('2', '7');
}

// Every owned pointer starts null and every size starts at zero, so Empty can delete all of them.
// The constructor body then creates the work buffer, the character containers, the utility, the
// character group and the region labeller. The recognizer is left for ReadIniFile.
CSegmentation::CSegmentation()
    : m_pGray(nullptr),
      m_pGrayCopy(nullptr),
      m_pBinary(nullptr),
      m_pBinaryChar(nullptr),
      m_nWidth(0),
      m_nHeight(0),
      m_nBufWidth(0),
      m_nCropWidth(0),
      m_nBufHeight(0),
      m_nCropHeight(0),
      m_fConfidence(0.0f),
      m_nSegValue(1),
      m_pCharRecog(nullptr),
      m_pImageUtility(nullptr),
      m_pFindConnectedRegion(nullptr),
      m_nPlateLeft(0),
      m_nPlateRight(0),
      m_nMaxRawHeight(160),
      m_nvyso_tot(10),
      m_pRawImage(nullptr),
      m_pGroupChar(nullptr),
      m_ppEnhanceTable(nullptr),
      m_pCutImage(nullptr),
      m_pMonoPlate(nullptr),
      m_pMaskUnCare(nullptr),
      m_pWorkBuf(nullptr),
      m_pCharContainers(nullptr),
      m_rcPlate(0, 0, 0, 0),
      m_rcPlateSrc(0, 0, 0, 0),
      m_nRegionX(0),
      m_nRegionY(0),
      m_nRegionCutH(0),
      m_nRegionCutW(0),
      m_dRatioX(1.0),
      m_dRatioY(1.0),
      m_dLineAngle(0.0),
      // The ten settings start at their INI defaults (vyso_tot excepted) until
      // the configuration is read.
      m_nmin_num_chars(6),
      m_nmax_num_chars(9),
      m_nMinCountCharRow1(3),
      m_nMaxCountCharRow1(4),
      m_nMinCountCharRow2(4),
      m_nMaxCountCharRow2(5),
      m_bPlateWhite(0),
      m_fAngleRotate(0.0f),
      m_fAngleShear(0.0f),
      // No stage assigns the mask mode; 0 binarises without an ignore-mask.
      m_nMaskMode(0),
      m_nUseFilterReMoveBorder(0),
      m_szPlateText(),
      m_nUseFilterEnhance(0),
      m_nUseFilterStanda(0),
      m_bRotated(0),
      m_bSheared(0),
      m_nInvertHint(-1),
      m_nImageCapacity(0),
      m_nRawImageCapacity(0),
      m_nCutImageCapacity(0),
      m_nMonoPlateCapacity(0) {
  m_pWorkBuf = new unsigned char[kWorkBufSize];
  m_pCharContainers = new unsigned char[kContainerSlots * kContainerSlotSize];
  m_pImageUtility = new CImageUtility();
  m_pImageUtility->Krio_InitExpArr();
  m_pGroupChar = new GroupCharacter();
  m_pFindConnectedRegion = new CFindConnectedRegion();
}

CSegmentation::~CSegmentation() {
  // Empty frees the owned memory first; the raw object list is emptied after it.
  Empty();
  m_arrRawObj.RemoveAll();
  // The result strings are released by their own destructors.
}

void CSegmentation::Empty() {
  delete[] m_pGray;
  m_pGray = nullptr;
  delete[] m_pGrayCopy;
  m_pGrayCopy = nullptr;
  delete[] m_pBinary;
  m_pBinary = nullptr;
  delete[] m_pBinaryChar;
  m_pBinaryChar = nullptr;
  // A zero capacity makes the next RemakeMemory allocate again, whatever size it is given.
  m_nImageCapacity = 0;

  delete m_pCharRecog;
  m_pCharRecog = nullptr;

  delete[] m_pCutImage;
  m_pCutImage = nullptr;
  m_nCutImageCapacity = 0;
  delete[] m_pRawImage;
  m_pRawImage = nullptr;
  m_nRawImageCapacity = 0;
  delete[] m_pMonoPlate;
  m_pMonoPlate = nullptr;
  m_nMonoPlateCapacity = 0;
  delete[] m_pMaskUnCare;
  m_pMaskUnCare = nullptr;
  delete[] m_pCharContainers;
  m_pCharContainers = nullptr;
  delete[] m_pWorkBuf;
  m_pWorkBuf = nullptr;

  delete m_pFindConnectedRegion;
  m_pFindConnectedRegion = nullptr;

  // The utility's averaged-grey records are emptied before the utility itself is deleted.
  if (m_pImageUtility != nullptr) {
    m_pImageUtility->EmptyDataarrDataAver();
    delete m_pImageUtility;
    m_pImageUtility = nullptr;
  }

  if (m_pGroupChar != nullptr) {
    m_pGroupChar->m_arrRegionID.RemoveAll();
    m_pGroupChar->m_arrRect.RemoveAll();
    delete m_pGroupChar;
    m_pGroupChar = nullptr;
  }

  if (m_ppEnhanceTable != nullptr) {
    // The enhancement table is 256 rows, each allocated on its own, so each row is freed before
    // the row array.
    for (int i = 0; i < 256; i++) delete[] m_ppEnhanceTable[i];
    delete[] m_ppEnhanceTable;
    m_ppEnhanceTable = nullptr;
  }

  m_nWidth = 0;
  m_nHeight = 0;
  m_nBufWidth = 0;
  m_nBufHeight = 0;
}

void CSegmentation::InitMemory(unsigned char* img, int w, int h) { RemakeMemory(img, w, h); }

void CSegmentation::RemakeMemory(unsigned char* img, int w, int h) {
  // The logical size is always updated, even when the storage is kept. For example, a 200 x 50
  // image (10000 bytes) after a capacity of 12000 reuses the buffers. The two binary images are
  // then not cleared.
  m_nWidth = m_nBufWidth = w;
  m_nHeight = m_nBufHeight = h;
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Storage only grows: a smaller image keeps the larger buffers and their capacity.
  if (m_pGray == nullptr || size > m_nImageCapacity) {
    // The new images are made before the old ones go, so img may be one of them.
    unsigned char* gray = new unsigned char[size];
    unsigned char* grayCopy = new unsigned char[size];
    // gray and grayCopy are both filled from img before any old buffer is freed.
    std::memcpy(gray, img, size);
    std::memcpy(grayCopy, img, size);
    delete[] m_pGray;
    delete[] m_pGrayCopy;
    delete[] m_pBinary;
    delete[] m_pBinaryChar;
    m_pGray = gray;
    m_pGrayCopy = grayCopy;
    m_pBinary = new unsigned char[size];
    m_pBinaryChar = new unsigned char[size];
    m_nImageCapacity = size;
  } else {
    // The images keep their storage; img may be one of them.
    if (img != m_pGray) std::memmove(m_pGray, img, size);
    // This copies from m_pGray, which already holds img, so it works even when img was
    // m_pGrayCopy's own storage. memmove allows img to overlap the target.
    if (img != m_pGrayCopy) std::memmove(m_pGrayCopy, m_pGray, size);
  }
  // New images: what the memo caches hold of the old ones no longer applies.
  if (m_pImageUtility != nullptr) {
    // Each buffer's records are retired over the whole capacity, not only the w x h bytes now in
    // use.
    m_pImageUtility->RetireImageRecords(m_pGray, m_nImageCapacity);
    m_pImageUtility->RetireImageRecords(m_pGrayCopy, m_nImageCapacity);
    m_pImageUtility->RetireImageRecords(m_pBinary, m_nImageCapacity);
    m_pImageUtility->RetireImageRecords(m_pBinaryChar, m_nImageCapacity);
  }
}

void CSegmentation::KeepRoom(unsigned char*& buf, size_t& cap, size_t n) {
  // Growing discards the old contents; a request that fits keeps both the storage and its bytes.
  if (buf == nullptr || n > cap) {
    delete[] buf;
    // buf and cap are reset before new, so a failed allocation leaves a null buffer with zero
    // capacity, not a freed pointer.
    buf = nullptr;
    cap = 0;
    // n = 0 still allocates one byte but records capacity 0. A later call with n = 0 keeps that
    // byte, because buf is then non-null and 0 > 0 is false.
    buf = new unsigned char[n > 0 ? n : 1];
    cap = n;
  }
  // Records are retired on every call, including when the storage was kept.
  if (m_pImageUtility != nullptr) m_pImageUtility->RetireImageRecords(buf, cap);
}

void CSegmentation::KeepCopy(unsigned char*& buf, size_t& cap, const unsigned char* src, size_t n) {
  KeepRoom(buf, cap, n);
  if (n > 0) std::memcpy(buf, src, n);
}

CSegmentation::Scratch::Scratch(CSegmentation& seg, size_t n)
    : m_seg(seg), m_pData(seg.m_scratch.Push(n > 0 ? n : 1)), m_nSize(n) {
  if (seg.m_pImageUtility != nullptr) seg.m_pImageUtility->RetireImageRecords(m_pData, n);
}

CSegmentation::Scratch::Scratch(CSegmentation& seg, size_t n, unsigned char fill) : Scratch(seg, n) {
  if (n > 0) std::memset(m_pData, fill, n);
}

CSegmentation::Scratch::Scratch(CSegmentation& seg, const unsigned char* src, size_t n) : Scratch(seg, n) {
  if (n > 0) std::memcpy(m_pData, src, n);
}

void CSegmentation::Scratch::CopyFrom(const unsigned char* src) {
  // An empty scratch returns at once, without retiring records.
  if (m_nSize == 0) return;
  if (src != nullptr)
    std::memcpy(m_pData, src, m_nSize);
  else
    std::memset(m_pData, 255, m_nSize);
  if (m_seg.m_pImageUtility != nullptr) m_seg.m_pImageUtility->RetireImageRecords(m_pData, m_nSize);
}

int CSegmentation::ReadIniFile(char* text, int length) {
  const char* sec = "CharRecog";
  m_nUseFilterReMoveBorder = MyGetPrivateProfileInt(sec, "UseFilterReMoveBorder", 0, text);
  // An absent key gives 5 here, replacing the constructor's 10.
  m_nvyso_tot = MyGetPrivateProfileInt(sec, "vyso_tot", 5, text);
  m_nUseFilterEnhance = MyGetPrivateProfileInt(sec, "UseFilterEnhance", 0, text);
  m_nUseFilterStanda = MyGetPrivateProfileInt(sec, "UseFilterStanda", 0, text);
  m_nmax_num_chars = MyGetPrivateProfileInt(sec, "max_num_chars", 9, text);
  m_nmin_num_chars = MyGetPrivateProfileInt(sec, "min_num_chars", 6, text);
  m_nMinCountCharRow1 = MyGetPrivateProfileInt(sec, "MinCountCharRow1", 3, text);
  m_nMaxCountCharRow1 = MyGetPrivateProfileInt(sec, "MaxCountCharRow1", 4, text);
  m_nMinCountCharRow2 = MyGetPrivateProfileInt(sec, "MinCountCharRow2", 4, text);
  m_nMaxCountCharRow2 = MyGetPrivateProfileInt(sec, "MaxCountCharRow2", 5, text);
  // The 42 keys of the parameter record.
  m_pImageUtility->ReadSegParamIni(text);

  // The recognizer is created only once; later calls reload the same object.
  if (m_pCharRecog == nullptr) m_pCharRecog = new CCharRecog();
  return m_pCharRecog->ReadIniFile(text, length);
}

int CSegmentation::FindCharacters(unsigned char* /*image*/, int /*w*/, int /*h*/) { return 1; }

int CSegmentation::RemoveNoise(unsigned char* /*image*/, int /*w*/, int /*h*/) { return 1; }

void CSegmentation::SaveOCRGray(unsigned char* /*image*/, int /*w*/, int /*h*/, CRect& /*rect*/, char* /*name*/) {}
