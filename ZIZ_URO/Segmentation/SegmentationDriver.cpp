// Candidate driver: cuts the candidate out of the frame, runs the stages in
// their fixed order and writes the one result record.
#include <cstring>

#include "ImageFilter.h"
#include "Segmentation.h"

// Returns 1 and exactly one record in out only when ProcessSegment succeeds; on every 0 return out
// is left as passed in. PrepareCandidate must run first because it fills the working buffers that
// ProcessSegment reads.
int CSegmentation::TextSegmentation(unsigned char* gray, int w, int h, TextRawRegion& region,
                                    CArray<SegmentText, SegmentText&>& out) {
  // An empty frame holds no plate.
  if (gray == nullptr || w <= 0 || h <= 0) return 0;

  CRect crop;
  CPoint origin;
  PrepareCandidate(gray, w, h, region, crop, origin);
  if (ProcessSegment() == 0) return 0;

  out.SetSize(1);
  SegmentText& seg = out[0];
  // The text is cut to one byte less than m_szText holds so the terminator written after it still
  // fits; the same length n is used for m_szTextCopy.
  const size_t n = strnlen(m_szPlateText, sizeof(seg.m_szText) - 1);
  std::memcpy(seg.m_szTextCopy, m_szPlateText, n);
  seg.m_szTextCopy[n] = '\0';
  std::memcpy(seg.m_szText, m_szPlateText, n);
  seg.m_szText[n] = '\0';
  // The plate box is kept in crop coordinates and shifted by origin into frame coordinates; e.g.
  // (10,4,90,30) with origin (100,50) gives (110,54,190,80). A box 5 pixels or less on either side
  // falls back to the whole crop.
  if (m_rcPlateSrc.right - m_rcPlateSrc.left > 5 && m_rcPlateSrc.bottom - m_rcPlateSrc.top > 5)
    seg.m_rcPlate = CRect(m_rcPlateSrc.left + origin.x, m_rcPlateSrc.top + origin.y, m_rcPlateSrc.right + origin.x,
                          m_rcPlateSrc.bottom + origin.y);
  else
    seg.m_rcPlate = crop;
  seg.m_fConfidence = m_fConfidence;
  seg.m_nSegValue = m_nSegValue;
  // The two block fields carry no data from this path and are zeroed so the record holds no
  // leftover bytes.
  std::memset(seg.m_byBlock1, 0, sizeof(seg.m_byBlock1));
  std::memset(seg.m_byBlock2, 0, sizeof(seg.m_byBlock2));
  return 1;
}

// Packs the Mat into a one-byte-per-pixel grey buffer of w*h bytes and hands it to the grey
// overload, whose result is returned unchanged.
int CSegmentation::TextSegmentation(cv::Mat& image, TextRawRegion& region, CArray<SegmentText, SegmentText&>& out) {
  const int w = image.cols;
  const int h = image.rows;
  unsigned char* bytes = nullptr;
  // The buffer filled here is released with delete[] on both the failure and the success path.
  ConvertMatToByteArray(image, bytes);
  // Only 8-bit grey and 8-bit three-channel images carry a plate.
  const int channels = image.channels();
  if (bytes == nullptr || w <= 0 || h <= 0 || (channels != 1 && channels != 3)) {
    delete[] bytes;
    return 0;
  }
  unsigned char* buf = new unsigned char[static_cast<size_t>(w) * static_cast<size_t>(h)];
  // Three-channel rows are read with the Mat's own row stride, step[0]; a grey image is copied as
  // w*h contiguous bytes.
  if (channels == 3)
    Convert2Gray(bytes, w, h, static_cast<int>(image.step[0]), buf);
  else
    std::memcpy(buf, bytes, static_cast<size_t>(w) * static_cast<size_t>(h));
  const int result = TextSegmentation(buf, w, h, region, out);
  delete[] buf;
  delete[] bytes;
  return result;
}

void CSegmentation::PrepareCandidate(unsigned char* gray, int w, int h, TextRawRegion& region, CRect& crop,
                                     CPoint& origin) {
  // Cached averaging data is cleared per candidate so values from the previous candidate are not
  // reused.
  m_pImageUtility->EmptyDataarrDataAver();

  // The 256 by 256 enhance table is built once, on first use, and kept across calls.
  if (m_ppEnhanceTable == nullptr) {
    m_ppEnhanceTable = new unsigned char*[256];
    for (int i = 0; i < 256; i++) m_ppEnhanceTable[i] = new unsigned char[256];
    CalculateExitValue(m_ppEnhanceTable, 255, 10);
  }

  // An inverted region (top below bottom or left right of right) leaves crop as the empty
  // rectangle (0,0,0,0).
  crop = CRect(0, 0, 0, 0);
  if (region.m_nTop <= region.m_nBottom && region.m_nLeft <= region.m_nRight)
    crop = CRect(region.m_nLeft, region.m_nTop, region.m_nRight, region.m_nBottom);
  // m_rcScratch receives the unclamped crop.
  region.m_rcScratch = crop;

  int cropW = 0, cropH = 0;
  unsigned char* cropBuf = nullptr;
  GetDataInRectOfImage(gray, w, h, crop, cropW, cropH, cropBuf);
  // Origin of the crop in the frame: the clamped rectangle's corner, or 0
  // when the rectangle held nothing and the whole frame was taken.
  CRect clamped = crop;
  StandarRect(clamped, 0, 0, w, h);
  const bool wholeFrame = clamped.right - clamped.left <= 0 || clamped.bottom - clamped.top <= 0;
  origin = wholeFrame ? CPoint(0, 0) : CPoint(clamped.left, clamped.top);

  // The working images are copies: the crop is not needed after this.
  InitMemory(cropBuf, cropW, cropH);
  delete[] cropBuf;
  PreprocessSegment();
  // Reset after preprocessing so that, unless a later stage sets it, TextSegmentation falls back
  // to the crop rectangle.
  m_rcPlateSrc = CRect(0, 0, 0, 0);
}

// Resets the per-candidate state, then runs its steps in a fixed order: normalise, find character
// height and plate by light, plate border, enhance, binarise. It always returns 1.
int CSegmentation::PreprocessSegment() {
  m_fConfidence = 0.0f;
  m_nCropHeight = m_nBufHeight;
  m_nCropWidth = m_nBufWidth;
  m_bPlateWhite = 0;
  m_nRegionX = m_nRegionY = 0;

  NormalizeImage(m_pGrayCopy, m_nBufWidth, m_nBufHeight, m_pGray, m_nWidth, m_nHeight);
  // Character height is read from m_pGroupChar and passed as two truncated ints; e.g. 14.6 gives
  // 29 and 14.
  const float charH = m_pGroupChar->m_fCharHeight;
  FindCharHeightandFixPlateByLight(m_pGray, m_nWidth, m_nHeight, static_cast<int>(2.0f * charH),
                                   static_cast<int>(charH), m_pGroupChar, m_rcPlate, 0);
  FindBorderPlateAndZoom();
  EnhanceImage(m_pGray, m_nWidth, m_nHeight);
  MonoImage(m_pGrayCopy, m_pGray, m_nWidth, m_nHeight, m_pBinary);
  // m_pBinaryChar keeps its own copy of the binary image as produced here.
  std::memcpy(m_pBinaryChar, m_pBinary, static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight));
  return 1;
}

// Returns 0 when no rows are found or the plate rule rejects them, otherwise lpSizePredictor's
// result; both local arrays are emptied before returning.
int CSegmentation::ProcessSegment() {
  CCharacterObjArr raw;
  CCharacterObjGroupArr rows;
  int result = 0;
  if (FindAndReadRows(raw, rows) != 0) result = ApplyRulesAndAssemble(rows);
  rows.RemoveAll();
  raw.RemoveAll();
  return result;
}

int CSegmentation::FindAndReadRows(CCharacterObjArr& raw, CCharacterObjGroupArr& rows) {
  // Cleared first so a failed search leaves an empty plate text.
  std::memset(m_szPlateText, 0, sizeof(m_szPlateText));
  if (FindGroupRaw(m_pBinary, m_nWidth, m_nHeight, raw) == 0) return 0;
  FindAllChar(raw, m_pBinary, m_nWidth, m_nHeight, rows);
  RecognizeOCR(rows);
  return 1;
}

int CSegmentation::ApplyRulesAndAssemble(CCharacterObjGroupArr& rows) {
  // Province detection runs only on rows that passed the plate rule.
  if (ApplyPlateRule(rows) == 0) return 0;
  DetectAndRecognizeProvince(rows, m_pGray, m_nWidth, m_nHeight);
  return lpSizePredictor(rows);
}
