// Character segmentation: reads one plate candidate of the locator into at
// most one plate text with its rectangle.
//
// The candidate is cut out of the grey frame, normalised, straightened,
// enhanced and binarised; character objects are found and grouped into rows,
// read through the character recognizer and checked against the Korean plate
// rules; the province mark is added and the result assembled. Every stage is a
// method of CSegmentation working on the object's images and buffers; the
// stages are grouped below by topic, each group implemented in its own source.
#ifndef ZIZ_URO_SEGMENTATION_H
#define ZIZ_URO_SEGMENTATION_H

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Array.h"
#include "CharRecog.h"
#include "FindConnectedRegion.h"
#include "ImageUtilities.h"
#include "KeptBuffer.h"
#include "MyTypes.h"
#include "ObjectDefine.h"
#include "qeLPRLocatePlate.h"

// Neighbour offsets (dx, dy) of a pixel in the order the flood fills and the
// component filters walk them: (-1,-1), (0,-1), (1,-1), (-1,0), (1,0),
// (-1,1), (0,1), (1,1).
extern const int g_PixBoundS[16];

// True when a and b are one of the look-alike pairs E/F, Z/7, 2/7 (either order).
bool isSameObject(char a, char b);

// Shape filter of raw regions, then 1 when at least 3 (mode != 0) or 4
// (mode 0) objects line up, else 0. image, width and height are not read.
int alt_distFeature(CCharacterObjArr& arr, unsigned char* image, int width, int height, int mode);

// Clamps left/right into minX..maxX and top/bottom into minY..maxY; for an
// empty range the upper bound wins for left and top, the lower for right and bottom.
void StandarRect_ImageFilterS(CRect& rect, int minX, int minY, int maxX, int maxY);

// Bounding box of the objects of list ({0,0,0,0} when empty); pixels = their pixel-count sum.
CRect GetRectBound_(CCharacterObjArr* list, int& pixels);

// Result of one recognised character of the plate.
struct SegCharResult {
  std::string m_strText;   // reading in recognizer codes
  float m_fConfidence;     // character confidence, 1 - score / 900 (higher is better)
  unsigned char m_bFirstRow;  // 1 for characters of the first row
  int m_nLeft;             // inclusive character box in working coordinates
  int m_nTop;
  int m_nRight;
  int m_nBottom;

  SegCharResult()
      : m_fConfidence(0.0f), m_bFirstRow(0), m_nLeft(0), m_nTop(0), m_nRight(0), m_nBottom(0) {}
};

class CSegmentation {
 public:
  enum {
    kResultCount = 50,              // per-character result records
    kWorkBufSize = 40200,           // broken-character and re-binarisation work buffer
    kContainerSlotSize = 40000,     // one 200 x 200 character container
    kContainerSlots = 50,           // slot 0 is never handed out
    kPlateTextSize = 128,
  };

  // ----- Entry points, object lifecycle and image buffers -----
  CSegmentation();
  ~CSegmentation();

  CSegmentation(const CSegmentation&) = delete;
  CSegmentation& operator=(const CSegmentation&) = delete;

  // A work image of the stages for the scope it lives in, lent from the
  // object's kept stack: n bytes, left as the last user left them, filled
  // with one value, or a copy of src. Memo records of what the storage held
  // before are retired, as for a freshly allocated image.
  class Scratch {
   public:
    Scratch(CSegmentation& seg, size_t n);
    Scratch(CSegmentation& seg, size_t n, unsigned char fill);
    Scratch(CSegmentation& seg, const unsigned char* src, size_t n);
    ~Scratch() { m_seg.m_scratch.Pop(); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    unsigned char* data() const { return m_pData; }
    size_t size() const { return m_nSize; }
    unsigned char& operator[](size_t i) const { return m_pData[i]; }
    // New content: a copy of size() bytes of src, or all 255 when src is
    // null; memo records of the earlier content are retired.
    void CopyFrom(const unsigned char* src);

   private:
    CSegmentation& m_seg;
    unsigned char* m_pData;
    size_t m_nSize;
  };

  // Reads section "CharRecog" of the NUL-terminated INI text into the ten own
  // settings and the utility object's parameter record, creates the
  // recognizer when there is none and returns its loading result (0 = failed).
  int ReadIniFile(char* text, int length);

  // Reads one candidate of the w x h grey frame. 1 when a plate text was
  // produced (out then holds exactly one element), else 0 (out untouched).
  int TextSegmentation(unsigned char* gray, int w, int h, TextRawRegion& region,
                       CArray<SegmentText, SegmentText&>& out);
  // The same for an OpenCV image (3-channel colour or 8-bit grey).
  int TextSegmentation(cv::Mat& image, TextRawRegion& region, CArray<SegmentText, SegmentText&>& out);

  int PreprocessSegment();  // normalise .. binarise; always 1
  int ProcessSegment();     // find, read, rules, province, result; 1 when accepted
  // The opening of TextSegmentation: empties the memo caches, builds the
  // enhancement table once, cuts the region's rectangle (crop, also written
  // into the region's scratch rectangle) out of the frame, makes it the
  // working image and runs PreprocessSegment. origin is the crop's place in
  // the frame.
  void PrepareCandidate(unsigned char* gray, int w, int h, TextRawRegion& region, CRect& crop, CPoint& origin);
  // The two halves of ProcessSegment, which tools that look at the rows
  // between them call on their own. First the plate text is cleared, the raw
  // candidates found, grouped into rows and read: 0 when no text was found.
  int FindAndReadRows(CCharacterObjArr& raw, CCharacterObjGroupArr& rows);
  // Then the plate rules, the province mark and the result: 1 when accepted.
  int ApplyRulesAndAssemble(CCharacterObjGroupArr& rows);
  void InitMemory(unsigned char* img, int w, int h);
  // Reallocates the four images at w x h and copies img into m_pGray and m_pGrayCopy.
  void RemakeMemory(unsigned char* img, int w, int h);
  // Releases everything owned; a second call does nothing.
  void Empty();

  // Stubs without callers.
  int FindCharacters(unsigned char* image, int w, int h);
  int RemoveNoise(unsigned char* image, int w, int h);
  void SaveOCRGray(unsigned char* image, int w, int h, CRect& rect, char* name);

  // ----- Plate normalisation and lighting -----
  int NormalizeImage(unsigned char* img, int w, int h, unsigned char*& out, int& outW, int& outH);
  int CheckPlateWhite(unsigned char* img, int w, int h, int charW, int charH, GroupCharacter* group,
                      CRect& rect);
  int FixPlateByLight(unsigned char* img, unsigned char* mask, int w, int h, CCharacterObjArr& row, int mode);
  int FindCharHeightandFixPlateByLight(unsigned char* img, int w, int h, int twiceCharH, int charH,
                                       GroupCharacter* group, CRect& rect, int mode);
  int GetErrorObjectInRect(unsigned char* bin, int w, int h, int charW, int charH, int x0, int x1, int y0,
                           int y1);

  // ----- Region scaling and plate border -----
  int ScalImageByFindRegion(unsigned char* img, int w, int h, unsigned char*& out, int& outW, int& outH);
  int Krio_GetDataInRectOfImage(unsigned char* img, int w, int h, CRect rect, int& outW, int& outH,
                                unsigned char*& out);
  int FindBorderPlateAndZoom();
  int FindRegionPlate(unsigned char* img, int w, int h, CRect& rect);

  // ----- Enhancement and binarisation of the plate -----
  int EnhanceImage(unsigned char* img, int w, int h);
  int MonoImage(unsigned char* grayCopy, unsigned char* gray, int w, int h, unsigned char*& out);
  void CalFilterReMovePixelUncare(unsigned char* img, int w, int h);
  int GetMaskUnCare(unsigned char* img, int w, int h, unsigned char* mask);
  int DoMonoPlate(unsigned char* grayCopy, unsigned char* gray, unsigned char* maskUnCare, int w, int h,
                  unsigned char* out, bool flag);
  int GetMaskCare(unsigned char* img, int w, int h, int percent, int radius, unsigned char* out, int flag);
  int MonoImage_Multipurpose(unsigned char* grayCopy, unsigned char* gray, unsigned char* maskUnCare, int w,
                             int h, int charH, CRect rect, CRect rect2, unsigned char*& out, unsigned char* care,
                             bool flag);
  int isRemovePlate(unsigned char* img, int w, int h);

  // ----- Result assembly -----
  int lpSizePredictor(CCharacterObjGroupArr& rows);
  CRect ReverseRect(CRect rect, double scaleX, double scaleY);

  // ----- Province mark -----
  int DetectAndRecognizeProvince(CCharacterObjGroupArr& rows, unsigned char* gray, int w, int h);

  // ----- Raw character candidates -----
  int FindGroupRaw(unsigned char* image, int imageWidth, int imageHeight, CCharacterObjArr& out);
  void RegionsGrow_Recdetect(CCharacterObjArr& arr, unsigned char* image, int width, int height, int value,
                             int x0, int x1, int y0, int y1, int maxHeight, int minHeight, int maxWidth);
  void RegionsGrow_Recdetect_CountOBJ(CCharacterObjArr& arr, unsigned char* image, int width, int height,
                                      int value, int x0, int x1, int y0, int y1, int maxHeight, int minHeight,
                                      int maxWidth, int& count);

  // ----- Row grouping -----
  int FindGroupCharHaveAllInfor(CCharacterObjArr& objs, float maxCost, int minCount, int maxCount,
                                CCharacterObjGroupArr& rows, int flag);
  int FindGroupCharHaveAllInfor_Angle(CCharacterObjArr& objs, float maxCost, int minCount, int maxCount,
                                      CCharacterObjGroupArr& rows);

  // ----- Best-row choice -----
  int GetGoodGroup2CutBaseLine(CCharacterObjArr& objs, CCharacterObjGroupArr& out);
  int GetGoodGroup(CCharacterObjArr& objs, CCharacterObjGroupArr& out, int e1, int e2, int pick);
  int GetGoodGroup2Row(CCharacterObjArr& objs, CCharacterObjGroupArr& out, int e1, int e2);
  int GetGoodGroup_DontCareCount(CCharacterObjArr& objs, CCharacterObjGroupArr& out, int e1, int e2);
  int GetGoodGroup_Throught(CCharacterObjArr& objs, CCharacterObjGroupArr& out, int e1, int e2, int minCount,
                            int maxCount, float maxCost);

  // ----- Skew and shear correction -----
  int RotateAndPush(unsigned char* image, int w, int h, int unused1, int unused2, unsigned char*& out, int& outW,
                    int& outH, int& rotated, int& sheared, float& angleRotate, float& angleShear, int doRotate,
                    int doShear, int matrixBias);
  int GetAnglefromObject(unsigned char* binary, int w, int h, CCharacterObj& obj, int mode, float& slope,
                         CPoint& anchor, int& count, int flag, int* extra);
  void FilterCharacter(unsigned char* container, int W, int H, CRect& rect);
  int Krio_GetConTrassImage(unsigned char* image, int w, int h, int charHeight, CRect rect,
                            CArray<DATAAVERGRAY*, DATAAVERGRAY*>& cache);

  // ----- Character-finding driver -----
  int FindAllChar(CCharacterObjArr& raw, unsigned char* image, int w, int h, CCharacterObjGroupArr& rows);

  // ----- Row completion after the base-line cut -----
  int GetAllChars(CCharacterObjGroupArr& rows, CCharacterObjArr& chars);

  // ----- Regions after base-line cuts -----
  int GetConnectedRegionsAfterCutBaseline_FixValue(CCharacterObjArr& row, CCharacterObjArr& chars);
  int GetConnectedRegionsAfterCutBottomOrTop(CCharacterObjArr& row, CCharacterObjArr& chars, int side);
  int GetConnectedRegionsAfterCutBaseline(CCharacterObjArr& row, CCharacterObjArr& chars);

  // ----- Splitting of joined characters -----
  int SplitConnectedRegions2(CCharacterObjArr& row, float bias, int mode);
  int GetCharByBreakagain(CCharacterObjArr& row);

  // ----- Character rectangle relations -----
  bool TheSameRect(CCharacterObj& a, CCharacterObj& b);
  bool IsMergeRect(CCharacterObj& a, CCharacterObj& b);
  int IfHaveRectTheSameRect(CCharacterObj& o, CCharacterObjArr& list);
  int IfHaveRectNotDistanceRect(CCharacterObj& o, CCharacterObjArr& list);
  int IfHaveRectMergeRect(CCharacterObj& o, CCharacterObjArr& list);
  int GetIDRectTheSameInArray(CCharacterObj& o, CCharacterObjArr& list);
  bool ExternRect(int width, int height, CCharacterObj c, CCharacterObj& E, int A, int X, CCharacterObjArr& std);
  bool ExternRectOfRect(int width, int height, CCharacterObj c, CCharacterObj& E, int A, int X);
  void GetCharContainerInRect(unsigned char* image, int width, int height, unsigned char* dst, CRect rc);

  // ----- Broken-character reassembly -----
  void GetBrokenRect(unsigned char* image, int width, int height, int X, CCharacterObjArr& row,
                     CCharacterObjArr& work, CRect& window);
  int GetStdReg(CCharacterObjArr& row, CCharacterObjArr& std, int& A, int& X, int& B);
  void Gom_ky_tu_dut(unsigned char* image, int width, int height, CCharacterObjArr& pieces, CCharacterObjArr& std,
                     int X, int A, int L, int R);
  bool CheckNiceRect_ByLoang(unsigned char* image, int width, int height, int A, int X, CRect& rc);
  void GetBrokenRectOfRect(unsigned char* image, int width, int height, int X, int A, CCharacterObjArr& out,
                           int x0, int x1, int y0, int y1, int mode);
  void Gom_ky_tu_dutOfRect(unsigned char* image, int width, int height, CCharacterObjArr& pieces,
                           CCharacterObjArr& out, int X, int A, int x0, int x1, int mode);

  // ----- Overlap and noise removal -----
  int CheckPlateInterSet(CCharacterObjArr& row, int mode);
  int RemoveCharByOverLap(CCharacterObjArr& row);
  int RemoveCharByOverLap_1(CCharacterObjArr& row);
  int RemoveObjectNoise(CCharacterObjArr& row, int nMin, int nMax, float fMaxError);
  int CutByBaseLine(int unused, tagPOINT* points, CCharacterObjArr& row, int mode, CCharacterObjArr& other);
  int CutLinefromGroup(CCharacterObjArr& row, unsigned char* image, int width, int height, int left, int right);
  int CutLinefromGroup_Top(CCharacterObjArr& row, unsigned char* image, int width, int height, int left,
                           int right);
  int CutLinefromGroup_Bottom(CCharacterObjArr& row, unsigned char* image, int width, int height, int left,
                              int right);

  // ----- Stick measures and bridge splitting -----
  int FindPercentbystick(unsigned char* image, int width, int height, float H, CCharacterObj& o);
  int FindPercentbystickNear(unsigned char* image, int width, int height, float H, CCharacterObj& o);
  float GetPercenAverGroup(CCharacterObjArr& row);
  int GetGrayForMonoRegion(unsigned char* image, int width, int height, CCharacterObj& o, int& threshold,
                           float& inkShare, int*& histogram);
  int GetCharApart(CCharacterObjArr& row);
  int SplitCharByBridge(CCharacterObjArr& row);

  // ----- Character rectangle smoothing -----
  int SmoothOneCharByCutAboveUnder(CCharacterObj* o, int W, int Hc);
  void SmoothRect_BC(unsigned char* grey, unsigned char* binary, int width, int height, float f, int mode,
                     CCharacterObjArr& row);
  void SmoothRect(unsigned char* grey, unsigned char* binary, int width, int height, float f, int mode,
                  CCharacterObjArr& row);

  // ----- Character recognition pass -----
  int RecognizeOCR(CCharacterObjGroupArr& rows);
  int RecognizeCharacter(unsigned char* img, int w, int h, int size, char* out, int& conf, int alt, int idx);
  int RecognizeCharacterRect(unsigned char* img, CRect rc, char* out, int& conf, int alt, int idx);
  int Check_WE_Or_WH(unsigned char* img, int w, int h);
  float isOCR(unsigned char* img, int w, int h, CCharacterObj& obj);
  float GetErrorOCR(CCharacterObj& obj, int unused);
  int RecognizeOneCharacter(unsigned char* img, int w, int h, CCharacterObj* obj);

  // ----- Character containers -----
  int SetOCRInfor(CCharacterObjGroupArr& rows);
  int GetInforConnectedRegions(CCharacterObjGroupArr& rows);
  int GetInforConnectedRegions(CCharacterObjArr& row, unsigned char* binary, int w, int h,
                               unsigned char*& slotCursor);
  int Filternoisefromcharcontainer(CCharacterObjGroupArr& rows);
  void FilterCharacter(unsigned char* container, CRect& rc, float divisor);
  void GetCharContainerFromGray(unsigned char* gray, int w, int h, CRect& rc, unsigned char* out, int threshold);
  void GetCharContainerFromImage(unsigned char* gray, int w, int h, float inkFraction, CRect rc, int* hist,
                                 int bins, unsigned char* out, int& threshold);
  int CheckInLeftLowerRight(unsigned char* binary, int w, int h, CCharacterObj& obj);

  // ----- Character re-binarisation -----
  int FilterOneCharacter(unsigned char* gray, int w, int h, CCharacterObj* obj, int thinFlag);
  int FiterArrChar(CCharacterObjArr& row);

  // ----- Group error scoring -----
  int GetErrorObjectIngroup(CCharacterObjGroupArr& rows, int ocr, int stick, int extra);
  int GetErrorObjectIngroup(CCharacterObjGroupArr& rows, int ocr, int stick);
  int GetErrorObjectIngroup_Throught(CCharacterObjGroupArr& rows, int ocr, int stick, int extra);
  int GetErrorObjectIngroup_InApply(CCharacterObjGroupArr& rows, int ocr, int stick, int extra);
  int GetErrorObjectIngroup(CCharacterObjArr& row, int ocr, int stick, int extra);
  int GetAverMinYandAverMaxYGroupHaveOCR(CCharacterObjArr& row, int& minY, int& maxY);
  int GetWithGroupandHeightGroupHaveOCR(unsigned char* img, int w, int h, CCharacterObjArr& row);
  int GetWithGroupandHeightGroupHaveOCR_AND_Angle(CCharacterObjArr& row, CPoint& topAnchor,
                                                  CPoint& bottomAnchor, float& topSlope, float& bottomSlope);
  int CalAnglebyOCR(CCharacterObjArr& row, CPoint& topAnchor, CPoint& bottomAnchor, float& topSlope,
                    float& bottomSlope);

  // ----- Plate rules -----
  int ApplyPlateRule(CCharacterObjGroupArr& rows);
  int RemoveObjectNoiseOneRow(CCharacterObjArr& row, int minCount, int maxCount, float errorLimit);

  // ----- One-row Korean rules -----
  int GetKoreaChar(CCharacterObjArr& row);
  int ReGetKoreaChar(CCharacterObjArr& row);

  // ----- Two-row Korean rules -----
  int GetObjectKorea(CCharacterObjGroupArr& rows);
  int GetGroupmissObjKorea(CCharacterObjGroupArr& rows);
  int GetObjectAboveKorea(CCharacterObjArr& upper, int x0, int x1, int layout, int lowerCharWidth);
  int GetObjectAboveKorea_Re(CCharacterObjArr& upper, int x0, int x1, int y0, int y1, int layout,
                             int lowerCharWidth, float lowerGrey);

  // ----- Upper-row search of a lone lower row -----
  int GetGroupmissKorea(CCharacterObjGroupArr& rows);
  int GetGroupmissKorea_re(CCharacterObjGroupArr& rows);

  // ----- Working images and sizes -----
  unsigned char* m_pGray;        // working grey plate image, m_nWidth x m_nHeight
  unsigned char* m_pGrayCopy;    // second grey image of the same size
  unsigned char* m_pBinary;      // binary plate: 0 ink, 255 background
  unsigned char* m_pBinaryChar;  // copy of m_pBinary taken at the end of preprocessing
  int m_nWidth;
  int m_nHeight;
  int m_nBufWidth;    // width handed to the last RemakeMemory
  int m_nCropWidth;   // crop size taken at the start of PreprocessSegment
  int m_nBufHeight;   // height handed to the last RemakeMemory
  int m_nCropHeight;

  // ----- Result of the candidate -----
  float m_fConfidence;  // mean character confidence of the plate
  int m_nSegValue;      // handed to SegmentText::m_nSegValue
  SegCharResult m_Result[kResultCount];  // per-character results, written from index 1 on

  // ----- Owned helpers -----
  CCharRecog* m_pCharRecog;                      // created by ReadIniFile
  CImageUtility* m_pImageUtility;                // holds the parameter record and the memo caches
  CFindConnectedRegion* m_pFindConnectedRegion;  // region labeller of the raw-candidate search

  // ----- Raw objects, text limits and settings -----
  int m_nPlateLeft;   // x limits of the text in the binary plate
  int m_nPlateRight;
  CCharacterObjArr m_arrRawObj;  // raw connected regions of the binary plate
  int m_nMaxRawHeight;           // exclusive upper limit of a raw region's height
  int m_nvyso_tot;               // key "vyso_tot": character-size tolerance
  unsigned char* m_pRawImage;    // copy of the binary plate kept for the later cuts
  GroupCharacter* m_pGroupChar;  // the candidate's own character group (m_rcPlate is its inner rectangle)

  // ----- Tables and buffers -----
  unsigned char** m_ppEnhanceTable;  // 256 rows of 256 bytes, built on the first TextSegmentation
  unsigned char* m_pCutImage;        // buffer of the row completion
  unsigned char* m_pMonoPlate;       // work buffer of DoMonoPlate
  unsigned char* m_pMaskUnCare;      // ignore-mask of CalFilterReMovePixelUncare
  unsigned char* m_pWorkBuf;         // kWorkBufSize bytes
  unsigned char* m_pCharContainers;  // kContainerSlots containers of kContainerSlotSize bytes

  // ----- Plate geometry, row lines and angles -----
  CRect m_rcPlate;     // plate rectangle in working coordinates
  CRect m_rcPlateSrc;  // plate rectangle in crop coordinates
  int m_nRegionX;      // origin of the region cut out by ScalImageByFindRegion
  int m_nRegionY;
  int m_nRegionCutH;   // height and width removed by that cut
  int m_nRegionCutW;
  double m_dRatioX;    // size before de-skew divided by size after
  double m_dRatioY;
  CPoint m_ptTopLine;     // anchors of the current row's top and bottom lines
  CPoint m_ptBottomLine;
  double m_dLineAngle;    // slope (dy per dx) of the current row's lines

  // ----- Settings of section "CharRecog" kept here, and plate state -----
  int m_nmin_num_chars;
  int m_nmax_num_chars;
  int m_nMinCountCharRow1;
  int m_nMaxCountCharRow1;
  int m_nMinCountCharRow2;
  int m_nMaxCountCharRow2;
  int m_bPlateWhite;     // 1 for light characters on a dark ground
  float m_fAngleRotate;  // degrees applied by RotateAndPush
  float m_fAngleShear;
  int m_nMaskMode;       // ignore-mask mode of CalFilterReMovePixelUncare
  int m_nUseFilterReMoveBorder;
  char m_szPlateText[kPlateTextSize];  // plate text in recognizer codes
  int m_nUseFilterEnhance;
  int m_nUseFilterStanda;
  int m_bRotated;  // non-zero when RotateAndPush rotated / sheared the image
  int m_bSheared;

  // 1 when the caller inverted the image handed to TextSegmentation; -1 after construction.
  int m_nInvertHint;

 private:
  // buf becomes a copy of n bytes of src; its storage (cap bytes) is kept
  // when it holds n, and memo records of what it held are retired.
  void KeepCopy(unsigned char*& buf, size_t& cap, const unsigned char* src, size_t n);
  // buf holds at least n bytes (contents as they were when it held enough).
  void KeepRoom(unsigned char*& buf, size_t& cap, size_t n);

  // Storage kept from candidate to candidate: the bytes each of the four
  // working images holds, those of m_pRawImage, m_pCutImage and m_pMonoPlate
  // (DoMonoPlate's care mask), the region grower's framed copy, the flood
  // fill's point lists, the stages' scratch images and the box-mean filter's
  // integral plane.
  size_t m_nImageCapacity;
  size_t m_nRawImageCapacity;
  size_t m_nCutImageCapacity;
  size_t m_nMonoPlateCapacity;
  CKeptBuffer<unsigned char> m_framed;
  std::vector<CPoint> m_floodFrontier, m_floodNext;
  CKeptStack<unsigned char> m_scratch;
  CKeptBuffer<int> m_integral;
};

#endif
