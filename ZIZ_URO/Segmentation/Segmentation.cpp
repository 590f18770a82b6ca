#include "Segmentation.h"

#include "MyIniFile.h"

CSegmentation::CSegmentation()
    : m_nInvertHint(-1),
      m_nUseFilterReMoveBorder(0),
      m_nvyso_tot(5),
      m_nUseFilterEnhance(0),
      m_nUseFilterStanda(0),
      m_nmax_num_chars(9),
      m_nmin_num_chars(6),
      m_nMinCountCharRow1(3),
      m_nMaxCountCharRow1(4),
      m_nMinCountCharRow2(4),
      m_nMaxCountCharRow2(5),
      m_pImageUtility(new CImageUtility()),
      m_pCharRecog(nullptr) {
  m_pImageUtility->Krio_InitExpArr();
}

CSegmentation::~CSegmentation() {
  Empty();
  delete m_pImageUtility;
  m_pImageUtility = nullptr;
  delete m_pCharRecog;
  m_pCharRecog = nullptr;
}

void CSegmentation::Empty() {
  if (m_pImageUtility != nullptr) m_pImageUtility->EmptyDataarrDataAver();
}

int CSegmentation::ReadIniFile(char* text, int size) {
  const char* sec = "CharRecog";
  m_nUseFilterReMoveBorder = MyGetPrivateProfileInt(sec, "UseFilterReMoveBorder", 0, text);
  m_nvyso_tot = MyGetPrivateProfileInt(sec, "vyso_tot", 5, text);
  m_nUseFilterEnhance = MyGetPrivateProfileInt(sec, "UseFilterEnhance", 0, text);
  m_nUseFilterStanda = MyGetPrivateProfileInt(sec, "UseFilterStanda", 0, text);
  m_nmax_num_chars = MyGetPrivateProfileInt(sec, "max_num_chars", 9, text);
  m_nmin_num_chars = MyGetPrivateProfileInt(sec, "min_num_chars", 6, text);
  m_nMinCountCharRow1 = MyGetPrivateProfileInt(sec, "MinCountCharRow1", 3, text);
  m_nMaxCountCharRow1 = MyGetPrivateProfileInt(sec, "MaxCountCharRow1", 4, text);
  m_nMinCountCharRow2 = MyGetPrivateProfileInt(sec, "MinCountCharRow2", 4, text);
  m_nMaxCountCharRow2 = MyGetPrivateProfileInt(sec, "MaxCountCharRow2", 5, text);
  m_pImageUtility->ReadSegParamIni(text);

  if (m_pCharRecog == nullptr) m_pCharRecog = new CCharRecog();
  return m_pCharRecog->ReadIniFile(text, size);
}

int CSegmentation::TextSegmentation(unsigned char* /*image*/, int /*width*/, int /*height*/,
                                    TextRawRegion& /*candidate*/,
                                    CArray<SegmentText, SegmentText&>& /*segments*/) {
  // Every memo cache starts empty for each candidate.
  Empty();
  return 0;
}
