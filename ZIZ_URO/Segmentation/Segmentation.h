// Character segmentation: reads one plate candidate of the locator into at
// most one plate text with its rectangle.
//
// This build keeps the interface the engine drives and the configuration
// chain: the section "CharRecog" fills the segmentation's own settings and
// the utility object's parameter record, and the character recognizer loads
// the classifiers it names. No candidate is read yet.
#ifndef ZIZ_URO_SEGMENTATION_H
#define ZIZ_URO_SEGMENTATION_H

#include "Array.h"
#include "CharRecog.h"
#include "ImageUtilities.h"
#include "ObjectDefine.h"
#include "qeLPRLocatePlate.h"

class CSegmentation {
 public:
  CSegmentation();
  ~CSegmentation();

  CSegmentation(const CSegmentation&) = delete;
  CSegmentation& operator=(const CSegmentation&) = delete;

  // Reads section "CharRecog" of the NUL-terminated INI text (the size is
  // not used) into the settings below and the utility object's parameter
  // record, creates the character recognizer when there is none, and returns
  // its loading result: 1 when the named classifiers loaded, 0 otherwise.
  int ReadIniFile(char* text, int size);

  // Reads candidate of the width x height grey image into segments[0];
  // 1 on a reading, 0 otherwise (segments then stays as it was).
  int TextSegmentation(unsigned char* image, int width, int height, TextRawRegion& candidate,
                       CArray<SegmentText, SegmentText&>& segments);

  // Empties the utility object's memo caches.
  void Empty();

  // 1 when the caller inverted the image handed to TextSegmentation; -1 after construction.
  int m_nInvertHint;

  // Settings of section "CharRecog" kept by the segmentation itself.
  int m_nUseFilterReMoveBorder;
  int m_nvyso_tot;
  int m_nUseFilterEnhance;
  int m_nUseFilterStanda;
  int m_nmax_num_chars;
  int m_nmin_num_chars;
  int m_nMinCountCharRow1;
  int m_nMaxCountCharRow1;
  int m_nMinCountCharRow2;
  int m_nMaxCountCharRow2;

  CImageUtility* m_pImageUtility;  // owned; holds the parameter record and the memo caches
  CCharRecog* m_pCharRecog;        // owned; created by the first ReadIniFile
};

#endif
