// Plate locator: finds the places in a grey image where plate text stands
// and hands them on as TextRawRegion candidates, best first. Also the
// locator's records: plate groups, candidate regions and score/index pairs.
#ifndef ZIZ_URO_QELPRLOCATEPLATE_H
#define ZIZ_URO_QELPRLOCATEPLATE_H

#include <climits>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>

#include "Array.h"
#include "ByteArray.h"
#include "DWordArray.h"
#include "FindConnectedRegion.h"
#include "KeptBuffer.h"
#include "MyTypes.h"
#include "ObjectDefine.h"
#include "qelLPRDetectResult.h"

// ---------------------------------------------------------------------------
// One plate group: character regions chained into one or two text lines.
class GroupCharacter {
 public:
  unsigned short m_nLineCount;  // text lines joined into the group (1 or 2)
  float m_fCharHeight;          // character height of the group
  float m_fCharWidth;           // character width of the group
  union {
    float m_measure[15];  // group measures; only words 8, 9 and 12 are used
    struct {
      float m_fMeasureHead[8];
      float m_fMeanError;  // word 8: mean member error
      float m_fScore;      // word 9: candidate score, higher is better
      float m_fMeasureMid[2];
      float m_fMaxLineHeight;  // word 12: larger line height of a two-line group
      float m_fMeasureTail[2];
    };
  };
  int m_nLeft;   // box of the members, inclusive; empty box INT_MAX, INT_MIN, INT_MAX, INT_MIN
  int m_nRight;
  int m_nTop;
  int m_nBottom;
  int m_nTopOffset;    // mean top of the members minus the box top (set when widened)
  CRect m_rcPlate;     // zero in the locator's records; the segmentation keeps its plate rectangle here
  int m_nRegionCount;  // member count (set when widened)
  CDWordArray m_arrRegionID;        // member indices into the candidate list, in the order added
  CArray<CRect, CRect&> m_arrRect;  // member boxes as rectangles, sorted by left
  CRect m_rcScratch;                // result buffer of GetRect; never copied

  // Both lists empty with the automatic growth step; the numbers start at zero.
  GroupCharacter()
      : m_nLineCount(0),
        m_fCharHeight(0.0f),
        m_fCharWidth(0.0f),
        m_measure(),
        m_nLeft(0),
        m_nRight(0),
        m_nTop(0),
        m_nBottom(0),
        m_nTopOffset(0),
        m_rcPlate(0, 0, 0, 0),
        m_nRegionCount(0),
        m_rcScratch(0, 0, 0, 0) {
    m_arrRegionID.SetSize(0, 0);
    m_arrRect.SetSize(0, 0);
  }
  ~GroupCharacter() {}

  GroupCharacter(const GroupCharacter&) = delete;

  // Copies everything but m_rcScratch; a record must not be assigned to itself.
  GroupCharacter& operator=(const GroupCharacter& src) {
    m_nLineCount = src.m_nLineCount;
    m_fCharHeight = src.m_fCharHeight;
    m_fCharWidth = src.m_fCharWidth;
    for (int i = 0; i < 15; i++) m_measure[i] = src.m_measure[i];
    m_nLeft = src.m_nLeft;
    m_nRight = src.m_nRight;
    m_nTop = src.m_nTop;
    m_nBottom = src.m_nBottom;
    m_nTopOffset = src.m_nTopOffset;
    m_rcPlate = src.m_rcPlate;
    m_nRegionCount = src.m_nRegionCount;
    m_arrRegionID.Copy(src.m_arrRegionID);
    m_arrRect.Copy(src.m_arrRect);
    return *this;
  }

  // The box as {left, top, right, bottom} in m_rcScratch, or {0, 0, 0, 0}
  // when it is inverted.
  CRect& GetRect() {
    if (m_nTop <= m_nBottom && m_nLeft <= m_nRight)
      m_rcScratch = CRect(m_nLeft, m_nTop, m_nRight, m_nBottom);
    else
      m_rcScratch = CRect(0, 0, 0, 0);
    return m_rcScratch;
  }
};

class ArrayGroupCharacter : public CArray<GroupCharacter, GroupCharacter&> {};

// A plate group as it leaves the locator. Constructed and destroyed in the
// empty state (all numbers 0, the empty box, both lists empty).
class TextRawRegion : public GroupCharacter {
 public:
  TextRawRegion() { SetEmpty(); }
  ~TextRawRegion() { SetEmpty(); }

  using GroupCharacter::operator=;
  TextRawRegion& operator=(const TextRawRegion& src) {
    GroupCharacter::operator=(src);
    return *this;
  }

 private:
  void SetEmpty() {
    m_nLineCount = 0;
    m_fCharHeight = 0.0f;
    m_fCharWidth = 0.0f;
    for (int i = 0; i < 15; i++) m_measure[i] = 0.0f;
    m_nLeft = INT_MAX;
    m_nRight = INT_MIN;
    m_nTop = INT_MAX;
    m_nBottom = INT_MIN;
    m_nTopOffset = 0;
    m_rcPlate = CRect(0, 0, 0, 0);
    m_nRegionCount = 0;
    m_arrRegionID.SetSize(0);
    m_arrRect.SetSize(0);
  }
};

// A score with the index of the record it belongs to, for sorting by score.
struct DATARAWPOS {
  float m_fScore;
  int m_nIndex;
};

// True when the rectangles overlap (more than a shared row or column) and the
// overlap covers more than ratio of the smaller one (sizes counted inclusively).
bool IsSubRect(CRect& a, CRect& b, float ratio);

// Percentile stretch of src into dst; 1 when dst was written, 0 for a flat image.
int NormalizeHis(unsigned char* src, int w, int h, unsigned char* dst, int percent);

// Whether two stacked rectangles fill more than half of their union.
bool SetRelationRect_Container(CRect a, CRect b, int, int);

// ---------------------------------------------------------------------------
class CLocatePlate {
 public:
  CLocatePlate();
  ~CLocatePlate();

  CLocatePlate(const CLocatePlate&) = delete;
  CLocatePlate& operator=(const CLocatePlate&) = delete;

  // Configuration from section "RawDetect" of the NUL-terminated INI text
  // (length is not used). Always returns 1.
  int ReadIniFile(char* text, int length);
  void InitExpArr();

  // Plate candidates of a w x h grey image (rows of exactly w bytes) appended
  // to out, de-duplicated and ordered best first (at most four). work is a
  // w x h buffer that the call overwrites. True when out holds a candidate.
  bool DetectText(CArray<TextRawRegion, TextRawRegion&>& out, unsigned char* gray, unsigned char* work, int w,
                  int h);
  // One pass on the binary image mono (ink 0); out must be empty.
  int SearchRawText(unsigned char* gray, unsigned char* mono, int w, int h,
                    CArray<TextRawRegion, TextRawRegion&>& out, bool light);

  // Image-in entry point: grey conversion, detection, one detection record
  // per candidate; the candidates also go to *pOut when given.
  void Process(cv::Mat& image, CArray<TextRawRegion, TextRawRegion&>* pOut);
  std::vector<qelLPRDetectResult> GetResult();

  // Binarisation.
  int FilterExpansionsprings(unsigned char* image, int w, int h, float darkFraction, float brightFraction);
  void MonoImage(unsigned char* src, int w, int h, int window, int threshold, int stepX, int stepY,
                 unsigned char* dst);
  void MonoRawImage(unsigned char* src, int w, int h, int window, int threshold, int stepX, int stepY,
                    unsigned char* dst);
  void MonoImageWhite(unsigned char* src, long w, long h, int threshold, int window, int stepX, int stepY,
                      unsigned char* dst);
  void RemovePixels(unsigned char* src, int w, int h, double edgeThreshold, double runThreshold,
                    double edgeCount, int rowStep, unsigned char*& dst);

  // Blob collection and statistics filters.
  void FindAllChars(RegionObjArr& out, unsigned char* mono, int w, int h, int stepX, int stepY);
  void Remove_Base_Statistic(int maxKeep, int strongKeep, int minHeight, int maxHeight, float ratioLow,
                             float ratioHigh, float fillLow, float fillHigh, int stepX, int stepY);
  void Remove_weight_Statistic(int minKeep, int, int sizeRef);
  int ToMarkDifference(RegionObj a, RegionObj b, int, int sizeRef);

  // Text lines.
  bool FindAllCandidateGroup(WordImgArr& lines, int w, int h);
  bool TheSameObj(WordImg& line, RegionObjArr& regions);
  bool TheSameObjH(WordImg& line, RegionObjArr& regions);

  // Plate groups.
  bool FindGoodPlate_RI_New(WordImgArr& lines, ArrayGroupCharacter& groups, unsigned char* mono, int w, int h);
  bool IsRelation_Special_RI_New3(CRect const& a, CRect const& b, double avrH, double avrW, int, int,
                                  double slope);
  bool IsRelation_Special_LEFT_RI_New3(CRect const& a, CRect const& b, double avrH, double avrW, int, int,
                                       double slope);
  bool SetRelationRect(CRect a, CRect b, int, int);
  int GetNumRegionInRect_RI_New(CRect rc, int k);
  void ScoreGroup(RegionObjArr& regions, ArrayGroupCharacter& groups, unsigned char* mono, int w, int h,
                  int* scores);

  // Member errors and line fit.
  int GetErrorObjectIngroup(ArrayGroupCharacter& groups, RegionObjArr& regions);
  float GetDisCharR(GroupCharacter& group);
  int CalcuAngle_Top(float& angle, CPoint& point, CRect* rects, int n);
  int CalcuAngle_Bottom(float& angle, CPoint& point, CRect* rects, int n);
  float GetWidthChar(CRect* rects, int n);

  // Widening for segmentation.
  int ExpentForSegment(unsigned char* mono, int w, int h, RegionObjArr& candidates, GroupCharacter& group);
  int SmartExpandForCut(unsigned char* mono, int w, int h, CRect box, float size);

  // The first four members are written directly by the engine's parameter setter.
  float m_sootn_ngca_max;  // largest width/height ratio of a character blob
  int m_vyso_tot;          // smallest character height (times 0.8)
  int m_vyso_tod;          // height limit of the region finder
  int m_ngag_tod;          // width limit of the region finder (at most 150)
  unsigned char* m_pMatBytes;  // image bytes of the last Process
  unsigned char* m_pGray;      // grey image of the last Process
  unsigned char* m_pWork;      // work buffer of the last Process
  CByteArray m_arrRegionFlag;  // one byte per candidate region (text lines, then groups)
  int m_nWidth;
  int m_nHeight;
  float m_plotn_tot;       // smallest fill ratio (times 0.25)
  float m_plotn_tod;       // read, not used
  float m_sootn_ngca_min;  // smallest width/height ratio (times 1.5)
  int m_LimitUnderForDetection;  // percent of the height excluded at the bottom
  int m_LimitAboveForDetection;  // percent of the height excluded at the top
  float m_zazo_nhos;  // gap allowance factor of the text lines
  float m_razn_ca;    // vertical tolerance of the text lines
  int m_NumRemove;    // consecutive misses that end a text line
  int m_skipMonoy;    // vertical sampling step
  int m_skipMonox;    // horizontal sampling step
  int m_NumCharMajarity;  // line length from which the tighter limits apply
  int m_ExDetechGreen;    // non-zero enables the light-text pass
  float m_fLineTolerance;
  int m_max_num_chars_RAW;
  int m_min_num_chars_RAW;
  int m_sl_poter_cha;
  int m_nLineSlack;
  int m_MonoCutTopBottom;  // read, not used
  int m_UseOneRaw;
  int m_ThreshMonoRaw;  // threshold of the dark-text binarisation
  int m_MatrixMonoRaw;  // window of both binarisations
  float m_RatioExpandPlate;  // vertical expansion factor
  RegionObjArr m_arrCandidates;  // candidate character blobs of the current pass
  RegionObjArr m_arrRawRegions;  // every region the finder produced in the current pass
  ArrayGroupCharacter m_arrGroups;  // plate groups of the current pass
  CFindConnectedRegion* m_pFinder;
  char m_szIniText[260];  // configuration text used by Process when never configured
  int m_nIniTextLen;
  unsigned char m_bIniNotRead;
  float m_fExpTable[256];  // entry i = 1 / e^(i * 0.75 / 25.5)
  std::vector<qelLPRDetectResult> m_vecResults;

 private:
  // DetectText's working images, kept with the object: the contrast-stretched
  // copy of the grey image and the light-text pass's binary image.
  CKeptBuffer<unsigned char> m_stretched;
  CKeptBuffer<unsigned char> m_lightMono;
};

#endif
