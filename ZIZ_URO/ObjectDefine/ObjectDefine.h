// Object model of the recognition library: character objects and their rows
// and groups, text lines under construction, segmentation results, and the
// sorting routines over these records.
#ifndef ZOR_OBJECTDEFINE_H
#define ZOR_OBJECTDEFINE_H

#include <cstddef>
#include <cstring>

#include "Array.h"
#include "DWordArray.h"
#include "MyAssert.h"
#include "MyTypes.h"
#include "PtrArray.h"

// ---------------------------------------------------------------------------
// Boxed-record head: the leading fields that a character object and a
// connected-region record share, at the same offsets. The boxed-record
// comparators and the region grower read and write either kind of record
// through this layout. Field names here are generic; each record keeps its
// own names and pins the layout with BOXED_RECORD_HEAD_LAYOUT.
struct BoxedRecordHead {
  unsigned char m_byType;  // type / mark byte
  unsigned char m_byAux1;
  unsigned char m_byAux2;
  int m_nPixelCount;
  short m_nLeft;    // inclusive 16-bit box, stored left, right, top, bottom
  short m_nRight;
  short m_nTop;
  short m_nBottom;
  int m_nExtra;     // -1 by default
};

// Copy of the head of any boxed record (read bytewise, so the record's own
// type does not matter).
inline BoxedRecordHead ReadBoxedHead(const void* pRecord) {
  BoxedRecordHead head;
  std::memcpy(&head, pRecord, sizeof(head));
  return head;
}

#define ZOR_HEAD_FIELD_(T, field, headField)                                          \
  static_assert(offsetof(T, field) == offsetof(BoxedRecordHead, headField) &&         \
                    sizeof(static_cast<T*>(nullptr)->field) ==                         \
                        sizeof(static_cast<BoxedRecordHead*>(nullptr)->headField),     \
                #T "::" #field " does not match the boxed-record head")

// Pins the head layout of record type T: its type byte, its two bytes and its
// -1 word are named by the caller; pixel count and box use the common names.
#define BOXED_RECORD_HEAD_LAYOUT(T, typeByte, aux1, aux2, extraWord) \
  ZOR_HEAD_FIELD_(T, typeByte, m_byType);                            \
  ZOR_HEAD_FIELD_(T, aux1, m_byAux1);                                \
  ZOR_HEAD_FIELD_(T, aux2, m_byAux2);                                \
  ZOR_HEAD_FIELD_(T, m_nPixelCount, m_nPixelCount);                  \
  ZOR_HEAD_FIELD_(T, m_nLeft, m_nLeft);                              \
  ZOR_HEAD_FIELD_(T, m_nRight, m_nRight);                            \
  ZOR_HEAD_FIELD_(T, m_nTop, m_nTop);                                \
  ZOR_HEAD_FIELD_(T, m_nBottom, m_nBottom);                          \
  ZOR_HEAD_FIELD_(T, extraWord, m_nExtra)

// ---------------------------------------------------------------------------
// One reading of the character recognizer.
struct OcrCandidate {
  int m_nScore;       // lower is better; 1000 = no reading
  int m_nCode;        // 126 ('~') by default; carried with the slot
  char m_szText[32];  // reading as recognizer code text, NUL-terminated (at most 31 characters)
  int m_nUsed;        // 1 in a slot filled by AddOCRCandidate

  OcrCandidate() : m_nScore(1000), m_nCode(126), m_szText(), m_nUsed(0) {}
};

// One character or blob candidate. Owns nothing, so arrays move it as bytes.
class CCharacterObj {
 public:
  enum { kMaxCandidates = 4 };

  unsigned char m_nType;      // 0 ordinary, 1 removed/piece, 2 kept, 3 found, 4/5 stick-exempt, 9 multi-letter
  unsigned char m_byExtra;
  unsigned char m_nMeanGray;  // mean grey of the ink pixels
  int m_nPixelCount;          // ink pixels
  short m_nLeft;              // inclusive box; empty box is 32767, -32768, 32767, -32768
  short m_nRight;
  short m_nTop;
  short m_nBottom;
  int m_nExtraIndex;          // -1 by default
  CRect m_rcScratch;          // users' scratch; neither set by construction nor copied
  unsigned char* m_pContainer;  // 0/1 character container, not owned
  unsigned char m_byExtraA;
  unsigned char m_byExtraB;
  int m_nStickTop;     // tallest stick's top distance, percent of the given character height
  int m_nStickBottom;  // tallest stick's bottom distance, same unit
  int m_nStickLeft;    // left-edge distance to the nearby stick, percent of the object's height
  int m_nStickRight;   // right-edge distance, same unit
  int m_nPixelCount2;  // second pixel count (merges and zooms)
  float m_fError;      // error within the row
  unsigned char m_byExtraC;
  unsigned char m_byExtraD;
  int m_nExtraValues[4];
  int m_nOcrPass;      // clean-up pass that produced the kept reading (0 none)
  int m_nExtraValue;
  float m_fFeature[10];  // [0] = 1.0 once stick distances are measured, [6] = recognition error
  OcrCandidate m_arrCandidate[kMaxCandidates];  // readings in the order added
  int m_nCandidate;      // number of readings added
  OcrCandidate m_best;   // copy of the best (lowest-score) reading
  int m_nBestIndex;      // slot of the best reading, -1 when none
  CRect m_rcBox;         // box as an int rectangle, written by GetRect; not copied

  CCharacterObj();
  CCharacterObj(const CCharacterObj&) = default;
  ~CCharacterObj() {}

  // Restores every default except m_rcScratch, m_rcBox and the m_nUsed flags.
  void Empty();
  // Copies every field except m_rcScratch and m_rcBox, which keep their values.
  CCharacterObj& operator=(const CCharacterObj& src);
  // Adds one reading (text cut to 31 characters); a fifth reading is ignored.
  void AddOCRCandidate(const char* text, int score);
  // Writes m_rcBox from the 16-bit box ((0,0,0,0) for an inverted box) and returns it.
  CRect& GetRect();
};

BOXED_RECORD_HEAD_LAYOUT(CCharacterObj, m_nType, m_byExtra, m_nMeanGray, m_nExtraIndex);

// One text row: character objects plus the row's typical size and box.
class CCharacterObjArr : public CArray<CCharacterObj, CCharacterObj&> {
 public:
  float m_fCharHeight;  // typical character height
  float m_fCharWidth;   // typical character width
  int m_nLeft;          // row box
  int m_nRight;
  int m_nTop;
  int m_nBottom;
  int m_nPlateRowMark;  // 100 on both rows of an accepted two-row plate
  float m_fRowExtra;
  int m_nRowExtra1;
  int m_nRowExtra2;

  CCharacterObjArr();

  // Removes all objects (storage freed, growth step kept) and zeroes every row field.
  void Empty();
  // Element-wise copy of the objects, then all ten row fields.
  void Copy(const CCharacterObjArr& src);
};

// Owning list of rows, held by pointer so that removing a row moves pointers only.
class CCharacterObjGroupArr {
 public:
  CPtrArray m_ArrPtrCharObjArr;  // CCharacterObjArr* rows allocated with new, owned

  CCharacterObjGroupArr() {}
  ~CCharacterObjGroupArr();

  CCharacterObjGroupArr(const CCharacterObjGroupArr&) = delete;
  CCharacterObjGroupArr& operator=(const CCharacterObjGroupArr&) = delete;

  // Appends a deep copy of row.
  void Add(const CCharacterObjArr& row);
  // Row i; the group must not be empty and i must be a valid index.
  CCharacterObjArr& operator[](int i);
  // Deletes row i; the following rows move down by one.
  void RemoveAt(int i);
  // Deletes every row and frees the pointer storage.
  void RemoveAll();
};

// ---------------------------------------------------------------------------
// A text line being assembled: member ids and rectangles ordered by left
// edge, running mean size and the line's box.
class WordImg {
 public:
  CDWordArrayEX m_arrID;   // ids of the member blobs, parallel to m_arrRect
  CRectArrayEX m_arrRect;  // member rectangles (inclusive), ordered by left edge
  float m_fCharHeight;     // running mean of the members' inclusive heights
  float m_fCharWidth;      // running mean of the members' inclusive widths
  float m_fLineExtra;
  int m_nLineExtra1;
  int m_nLineExtra2;
  int m_nLeft;             // line box
  int m_nRight;
  int m_nTop;
  int m_nBottom;
  unsigned char m_byFlag;

  // Both lists empty with growth step 20; the other fields are left unset.
  WordImg();
  ~WordImg();

  WordImg& operator=(const WordImg& src);

  // Starts the line afresh: both lists empty, the empty box, the other fields 0.
  void Reset();

  // Adds one member: updates the running means, inserts (id, rect) before the
  // first member with a greater left edge and grows the box. The int is unused.
  void AddRectToGroup(unsigned int id, int, CRect rect);
};

class WordImgArr : public CArray<WordImg, WordImg&> {};

// The reading of one plate candidate. Records live only as array elements
// and are moved as bytes; they have no copy of their own.
class SegmentText {
 public:
  unsigned char* m_pBuffer1;  // owned buffers (array new), freed on destruction
  unsigned char* m_pBuffer2;
  unsigned char* m_pBuffer3;
  float m_fConfidence;        // confidence of the reading
  int m_nSegValue;            // segmentation value handed on to the detection record (1 by default)
  CRect m_rcPlate;            // plate rectangle in the coordinates of the segmented image
  CCharacterObjArr m_arrChar; // characters of the plate
  char m_szTextCopy[100];     // plate text in recognizer codes
  char m_szText[100];         // the same text; the copy the engine reads
  unsigned char m_byBlock1[400];
  unsigned char m_byBlock2[400];

  SegmentText();
  ~SegmentText();

  SegmentText(const SegmentText&) = delete;
  SegmentText& operator=(const SegmentText&) = delete;
};

// ---------------------------------------------------------------------------
// Sorting routines.

// Non-recursive quicksort of num elements of width bytes, ascending by
// Ds_comp_Mode with the given mode; partitions of up to 8 elements are
// finished by selection sort. Not stable.
void Ds_qsort_Mode(void* base, unsigned int num, unsigned int width, int mode);
// Selection sort of the elements lo..hi (both inclusive).
void DS_shortsort_VC8(char* lo, char* hi, unsigned int width, int mode);
// Exchanges two elements byte by byte.
void Ds_swap(char* a, char* b, unsigned int width);
// -1, 0 or 1 by the key of the mode: 0..3 the 16-bit box of a character
// object (width, height, left, top), 4..7 a CRect at the element's start
// (width, height, left, top); other modes compare every pair equal.
int Ds_comp_Mode(const void* a, const void* b, int mode);

// Comparison functions for MyQsort; each returns -1, 0 or 1 unless noted.
// "Boxed record": any record with the boxed-record head.
int CharObj_Horz_Compare(const void* a, const void* b);        // CCharacterObj, left, ascending
int CharObj_LengWidth(const void* a, const void* b);           // CCharacterObj, right - left, descending
int CharObj_LengHeight(const void* a, const void* b);          // CCharacterObj, bottom - top, descending
int RegGrow_Horz_Compare(const void* a, const void* b);        // boxed record, left, ascending
int max_Change(const void* a, const void* b);                  // int, ascending, returns a - b
int alt_Array(const void* a, const void* b);                   // float, ascending (unordered = equal)
int AC_Compare_Text(const void* a, const void* b);             // leading float score, descending
int Rect_Horz_Compare__(const void* a, const void* b);         // CRect, left, ascending
int CPoint_Horz_Compare(const void* a, const void* b);         // CPoint, x, ascending
int Compare_BYTE(const void* a, const void* b);                // byte, descending
int RegGrow_Horz_Compare2(const void* a, const void* b);       // first byte, unsigned, ascending
int RegSeg_Horz_Compare2(const void* a, const void* b);        // first byte, unsigned, ascending
int RegGrowObj_COMPAREX(const void* a, const void* b);         // boxed record, left, ascending
int RegSegObj_COMPAREX(const void* a, const void* b);          // boxed record, left, ascending
int RegSeg_Horz_Compare(const void* a, const void* b);         // boxed record, left, ascending
int RegGrowObj_COMPARE_HEIGHT(const void* a, const void* b);   // boxed record, bottom - top, ascending
int RegSegObj_COMPARE_HEIGHT(const void* a, const void* b);    // boxed record, bottom - top, ascending
int RegGrow_Height_Compare(const void* a, const void* b);      // boxed record, bottom - top, ascending
int RegSeg_Height_Compare(const void* a, const void* b);       // boxed record, bottom - top, ascending
int RegGrow_Width_Compare(const void* a, const void* b);       // boxed record, right - left, ascending
int RegSeg_Width_Compare(const void* a, const void* b);        // boxed record, right - left, ascending
int RegSeg_Vert_Compare(const void* a, const void* b);         // boxed record, top, ascending
int CharObj_Verz_Compare(const void* a, const void* b);        // boxed record, top, ascending
int min_Change(const void* a, const void* b);                  // boxed record, top, ascending
int RegGrow_Vert_Compare(const void* a, const void* b);        // boxed record, top then left, ascending
int RegGrow_Vert_Compare1(const void* a, const void* b);       // boxed record, top within 2, then left
int RegGrow_Vert_Word(const void* a, const void* b);           // WordImg, m_nTop, ascending
int RegSeg_Vert_Word(const void* a, const void* b);            // WordImg, m_nTop, ascending
int CharObjArr_Vert_Compare(const void* a, const void* b);     // CCharacterObjArr, top then left, ascending
int CharObjArr_Horz_Compare(const void* a, const void* b);     // CCharacterObjArr, left, descending
int CCharObjArr_CountCompare(const void* a, const void* b);    // CCharacterObjArr, object count, descending
int CharObj_Cout_Compare(const void* a, const void* b);        // CCharacterObj, pixel count, descending
int CharObj_Error_Compare(const void* a, const void* b);       // CCharacterObj, m_fError, ascending
int Rect_COMPARE_LEFT(const void* a, const void* b);           // CRect, left, ascending
int Rect_COMPARE_RIGHT(const void* a, const void* b);          // CRect, right, ascending
int Rect_COMPARE_Width(const void* a, const void* b);          // CRect, right - left, ascending
int Rect_COMPARE_Height(const void* a, const void* b);         // CRect, bottom - top, ascending
int Int_Increase(const void* a, const void* b);                // int, ascending

// Exchange sorts over the rows of a group (rows: the CPtrArray of
// CCharacterObjArr pointers); rows' contents are swapped, not the pointers.
void SortArrGroupCharObj_Horz_Compare(void* rows);  // left to right, higher first when overlapping
void SortArrGroupCharObj_Ver_Compare(void* rows);   // top to bottom, left first within a band

// Exchanges two ints.
void Dis_Swap(int& a, int& b);

#endif
