// Province mark: looks for the regional mark left of a chosen character,
// reads it and inserts it at the front of its row.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Segmentation.h"

namespace {

// Search window left of a reference object; xr is its right edge.
CRect MarkWindow(const CCharacterObj& ref, int xr, float kx, float ky, int h) {
  const int H = ref.m_nBottom - ref.m_nTop + 1;
  int left = static_cast<int>(static_cast<float>(xr) - kx * static_cast<float>(H));
  int top = static_cast<int>(static_cast<float>(ref.m_nTop) - ky * static_cast<float>(H));
  int bottom = static_cast<int>(static_cast<float>(ref.m_nBottom) + ky * static_cast<float>(H));
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (bottom > h - 1) bottom = h - 1;
  return CRect(left, top, xr, bottom);
}

bool BeginsWithDigit(const char* text) { return std::isdigit(static_cast<unsigned char>(text[0])) != 0; }

// A 'Z' code of two or more letters.
bool IsZCode(const char* text) { return text[0] == 'Z' && std::strlen(text) >= 2; }

}  // namespace

// Reads the window of gray at level L and, when the reading is accepted,
// makes the mark object. accept decides on the reading's text.
template <class Accept>
static bool ReadMark(CSegmentation& seg, unsigned char* gray, int w, int h, const CRect& window, int H, int level,
                     int idx, Accept accept, CCharacterObj& mark) {
  // A window without width or height would be read as the whole image: no search.
  CRect clamped = window;
  StandarRect(clamped, 0, 0, w, h);
  if (clamped.right - clamped.left <= 0 || clamped.bottom - clamped.top <= 0) return false;

  int cw = 0, ch = 0;
  unsigned char* crop = nullptr;
  GetDataInRectOfImage(gray, w, h, window, cw, ch, crop);
  unsigned char* bin = new unsigned char[static_cast<size_t>(cw) * static_cast<size_t>(ch)];
  std::memset(bin, 255, static_cast<size_t>(cw) * static_cast<size_t>(ch));
  seg.m_pImageUtility->Krio_MonoArea_Improve_InRegion(crop, cw, ch, 0, cw, 0, ch, level, bin, nullptr);

  seg.m_arrRawObj.RemoveAll();
  seg.RegionsGrow_Recdetect(seg.m_arrRawObj, bin, cw, ch, 0, 1, cw, 0, ch, seg.m_nMaxRawHeight,
                            static_cast<int>(0.15f * static_cast<float>(H)), cw);

  // Narrow regions are dropped; the others make up the mark.
  CRect box(cw - 1, ch - 1, 0, 0);
  int pixels = 0;
  const float minWidth = 0.15f * static_cast<float>(H);
  for (int i = 0; i < seg.m_arrRawObj.GetSize();) {
    CCharacterObj& o = seg.m_arrRawObj[i];
    if (static_cast<float>(o.m_nRight - o.m_nLeft + 1) < minWidth) {
      seg.m_arrRawObj.RemoveAt(i, 1);
      continue;
    }
    if (o.m_nLeft < box.left) box.left = o.m_nLeft;
    if (o.m_nTop < box.top) box.top = o.m_nTop;
    if (o.m_nRight > box.right) box.right = o.m_nRight;
    if (o.m_nBottom > box.bottom) box.bottom = o.m_nBottom;
    pixels += o.m_nPixelCount;
    i++;
  }

  bool accepted = false;
  unsigned char* container = nullptr;
  if (seg.m_pImageUtility->Krio_GetCharContainerFromRect(bin, cw, ch, &box, container)) {
    char text[32] = {0};
    int score = 0;
    seg.RecognizeCharacterRect(container, box, text, score, 0, idx);
    if (accept(text)) {
      mark = CCharacterObj();
      mark.m_nLeft = static_cast<short>(box.left + window.left);
      mark.m_nRight = static_cast<short>(box.right + window.left);
      mark.m_nTop = static_cast<short>(box.top + window.top);
      mark.m_nBottom = static_cast<short>(box.bottom + window.top);
      mark.m_nPixelCount = pixels;
      mark.m_nCandidate = 0;
      mark.AddOCRCandidate(text, score);
      if (std::strlen(text) >= 2) mark.m_nType = 9;
      accepted = true;
    }
  }
  delete[] bin;
  delete[] crop;
  return accepted;
}

int CSegmentation::DetectAndRecognizeProvince(CCharacterObjGroupArr& rows, unsigned char* gray, int w, int h) {
  const int nRows = rows.m_ArrPtrCharObjArr.GetSize();
  if (nRows == 0) return 0;
  CCharacterObj mark;

  if (nRows == 1) {
    CCharacterObjArr& row = rows[0];
    if (row.GetSize() < 4) return 1;
    const char* first = row[0].m_best.m_szText;
    const char* third = row[2].m_best.m_szText;
    if (!BeginsWithDigit(first)) return 1;
    if (std::strchr("CEKLMNZ", third[0]) == nullptr || third[0] == '\0') {
      if (std::strncmp(third, "WK", 2) != 0) return 1;
    }
    // Without a recognizer (configuration never read) nothing can be read.
    if (m_pCharRecog == nullptr) return 1;
    const int idx = m_pCharRecog->m_nNetworkCount;
    const bool convo = m_pCharRecog->m_bSlot1Convo != 0;
    const auto accept = [convo](const char* t) {
      // A call that read nothing leaves the text empty: no mark then.
      if (convo) return t[0] != '\0' && std::strcmp(t, "!") != 0;
      return strcasecmp(t, "ZI") == 0 || strcasecmp(t, "ZB") == 0 || strcasecmp(t, "ZK") == 0 ||
             strcasecmp(t, "ZO") == 0;
    };
    const CCharacterObj ref = row[0];
    const CRect window = MarkWindow(ref, ref.m_nLeft, 1.5f, 0.15f, h);
    const int H = ref.m_nBottom - ref.m_nTop + 1;
    for (int level : {20, 35, 50}) {
      if (ReadMark(*this, gray, w, h, window, H, level, idx, accept, mark)) {
        row.InsertAt(0, mark, 1);
        break;
      }
    }
    return 1;
  }

  if (nRows != 2) return 1;

  // Upper row: the mark stands left of the pair of digits best placed in the row.
  CCharacterObjArr& upper = rows[0];
  int best = -1;
  float bestError = 1000.0f;
  for (int j = 0; j + 1 < upper.GetSize(); j++) {
    if (!BeginsWithDigit(upper[j].m_best.m_szText) || !BeginsWithDigit(upper[j + 1].m_best.m_szText)) continue;
    if (upper[j + 1].m_fError < bestError) {
      bestError = upper[j + 1].m_fError;
      best = j;
    }
  }
  if (best < 0) return 1;

  if (!(upper.GetSize() > 2 && IsZCode(upper[0].m_best.m_szText))) {
    const CCharacterObj ref = upper[best];
    const int gap = std::abs(upper[best + 1].m_nLeft - ref.m_nRight);
    int xr = ref.m_nLeft - gap;
    if (xr < 0) xr = 0;
    const CRect window = MarkWindow(ref, xr, 4.0f, 0.125f, h);
    const int H = ref.m_nBottom - ref.m_nTop + 1;
    const auto accept = [](const char* t) { return strcasecmp(t, "ZI") == 0; };
    bool found = false;
    for (int level : {20, 30, 40, 50}) {
      if (ReadMark(*this, gray, w, h, window, H, level, 1, accept, mark)) {
        found = true;
        break;
      }
    }
    if (!found) return 1;
    if (best > 0) upper.RemoveAt(0, best);
    upper.InsertAt(0, mark, 1);
  }

  // Lower row: a mark before its first character.
  CCharacterObjArr& lower = rows[1];
  if (lower.GetSize() == 0) return 1;
  const char* first = lower[0].m_best.m_szText;
  if (!BeginsWithDigit(first) && std::strcmp(first, "!") != 0) return 1;
  const CCharacterObj ref = lower[0];
  const CRect window = MarkWindow(ref, ref.m_nLeft, 1.5f, 0.15f, h);
  const int H = ref.m_nBottom - ref.m_nTop + 1;
  const auto accept = [](const char* t) { return t[0] == 'Z' && t[1] >= 'A' && t[1] <= 'Z'; };
  for (int level : {20, 30, 40, 50}) {
    if (ReadMark(*this, gray, w, h, window, H, level, 1, accept, mark)) {
      lower.InsertAt(0, mark, 1);
      break;
    }
  }
  return 1;
}
