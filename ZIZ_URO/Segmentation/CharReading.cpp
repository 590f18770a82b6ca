// Character recognition pass and the single-character reading operations of
// the segmentation: every reading is made on a 0/1 character container
// (1 = ink) through the character recognizer.
#include <cstring>
#include <vector>

#include "Segmentation.h"

namespace {

// Side limit of a rectangle handed to the recognizer.
const int kMaxReadSide = 200;

// Candidate list of obj replaced by one reading (count 1, best = slot 0) with
// the given used mark of slot 0.
void RecordReading(CCharacterObj& obj, const char* text, int score, int used) {
  obj.m_nCandidate = 0;
  obj.AddOCRCandidate(text, score);
  obj.m_arrCandidate[0].m_nUsed = used;
  obj.m_best.m_nUsed = used;
}

// Size of the container that CImageUtility::Krio_GetCharContainerFromRect
// cuts for a rectangle it has already clamped: a side reaching the image's
// full extent is one pixel shorter.
void ContainerSize(const CRect& rc, int w, int h, int& cw, int& ch) {
  cw = rc.right - rc.left + 1;
  ch = rc.bottom - rc.top + 1;
  if (cw >= w) cw = w - 1;
  if (ch >= h) ch = h - 1;
}

// First and last ink column (value 0) of one row of an ink-0 image; false when
// the row holds no ink.
bool RowInkSpan(const unsigned char* row, int w, int& first, int& last) {
  first = -1;
  last = -1;
  for (int x = 0; x < w; x++) {
    if (row[x] == 0) {
      if (first < 0) first = x;
      last = x;
    }
  }
  return first >= 0;
}

}  // namespace

int CSegmentation::RecognizeCharacter(unsigned char* img, int w, int h, int /*size*/, char* out, int& conf,
                                      int alt, int idx) {
  // Without a recognizer (configuration never read) nothing can be read.
  if (m_pCharRecog == nullptr) return 0;
  int scratch[32] = {0};
  return m_pCharRecog->RecognizeChar(img, w, h, out, scratch, conf, alt, idx);
}

int CSegmentation::RecognizeCharacterRect(unsigned char* img, CRect rc, char* out, int& conf, int alt, int idx) {
  int w = rc.right - rc.left + 1;
  int h = rc.bottom - rc.top + 1;
  if (w > kMaxReadSide || h > kMaxReadSide || w < 0 || h < 0) return 0;

  char text[32] = {0};
  int ok = RecognizeCharacter(img, w, h, 200, text, conf, alt, idx);
  text[31] = '\0';
  std::strcpy(out, text);

  // "WE" and "WH" differ only in the upper half: settle them by its outline.
  if (std::strcmp(out, "WE") == 0 || std::strcmp(out, "WH") == 0) {
    std::vector<unsigned char> ink((size_t)w * h);
    for (size_t i = 0; i < ink.size(); i++) ink[i] = img[i] == 1 ? 0 : 255;
    int v = Check_WE_Or_WH(ink.data(), w, h);
    if (v == 1)
      std::strcpy(out, "WE");
    else if (v == 0)
      std::strcpy(out, "WH");
  }
  return ok ? 1 : 0;
}

int CSegmentation::Check_WE_Or_WH(unsigned char* img, int w, int h) {
  if (h < 1 || w < 1) return -1;
  std::vector<int> count(h, 0);
  for (int y = 0; y < h; y++) {
    const unsigned char* row = img + (size_t)y * w;
    for (int x = 0; x < w; x++)
      if (row[x] == 0) count[y]++;
  }

  // Split row: the thinnest row of the middle half (rows full of ink do not count).
  int q = h / 4;
  int s = -1;
  for (int y = q; y <= h - q - 1; y++) {
    if (count[y] >= w) continue;
    if (s < 0 || count[y] < count[s]) s = y;
  }
  if (s < 0) s = q;
  if (s == 0) return -1;

  // Upper part without its sparse rows.
  std::vector<unsigned char> upper(img, img + (size_t)s * w);
  for (int y = 0; y < s; y++)
    if (count[y] <= w / 4) std::memset(upper.data() + (size_t)y * w, 255, w);

  int L = w - 1, R = 0;
  for (int y = 0; y < s; y++) {
    int first, last;
    if (!RowInkSpan(upper.data() + (size_t)y * w, w, first, last)) continue;
    if (first < L) L = first;
    if (last > R) R = last;
  }

  int n = 0, sum = 0;
  int half = w / 2;
  for (int y = 0; y < s; y++) {
    int first, last;
    if (!RowInkSpan(upper.data() + (size_t)y * w, w, first, last)) continue;
    if (first <= half) {
      sum += first - L;
      n++;
    }
    if (last > half) {
      sum += R - last;
      n++;
    }
  }
  if (n == 0) return -1;
  int d = R - L;
  if (d < 1) d = 1;
  int den = n * d;
  if (den < 1) den = 1;
  int v = (100 * sum) / den;
  return v <= 7.5 ? 1 : 0;
}

int CSegmentation::RecognizeOCR(CCharacterObjGroupArr& rows) {
  int nRows = rows.m_ArrPtrCharObjArr.GetSize();
  if (nRows == 0) return 0;

  SetOCRInfor(rows);

  Scratch work(*this, kWorkBufSize, 0);
  unsigned char* buf = work.data();
  CCharacterObjArr& sizeRow = nRows >= 2 ? rows[1] : rows[0];
  const float cw = sizeRow.m_fCharWidth;
  const float ch = sizeRow.m_fCharHeight;

  for (int r = 0; r < nRows; r++) {
    CCharacterObjArr& row = rows[r];
    const int n = row.GetSize();
    for (int i = 0; i < n; i++) {
      CCharacterObj& obj = row[i];
      unsigned char* cont = obj.m_pContainer;
      if (cont == nullptr) continue;
      const int W = obj.m_nRight - obj.m_nLeft + 1;
      const int H = obj.m_nBottom - obj.m_nTop + 1;
      const CRect box(obj.m_nLeft, obj.m_nTop, obj.m_nRight, obj.m_nBottom);

      char text[32] = {0};
      int conf = 0;
      std::memcpy(buf, cont, (size_t)W * H);
      bool done = RecognizeCharacterRect(buf, box, text, conf, 0, 1) != 0;

      // The crop that was read, when one succeeds.
      CRect rcRead = box;
      int pass = 0;

      // The size limits are compared in double precision, so that a box of
      // exactly 1.1 x cw (1.05 x ch) is never taken as too large.
      if (!done && W > 1.1 * cw) {
        int d = (int)(W - cw);
        if (d < 1) d = 1;
        const int k = (int)cw;
        // Width crops: W1 drops d columns at the left (pass 2), W2 keeps columns 0..k (pass 3).
        const bool leftHalf = i < n / 2;
        for (int t = 0; t < 2 && !done; t++) {
          const bool cropW1 = (t == 0) == leftHalf;
          const int x0 = cropW1 ? d : 0;
          const int x1 = cropW1 ? W - 1 : k;
          const int cropW = x1 - x0 + 1;
          if (cropW < 1) continue;
          for (int y = 0; y < H; y++) std::memcpy(buf + (size_t)y * cropW, cont + (size_t)y * W + x0, cropW);
          int tw = cropW, th = H, c = 0, e = 0;
          m_pImageUtility->Krio_FilterCharStickTopBottom(buf, tw, th, c, e, cropW, buf);
          CRect rc(box.left + x0, box.top + c, box.left + x1, box.bottom - e);
          if (RecognizeCharacterRect(buf, rc, text, conf, 0, 1)) {
            done = true;
            rcRead = rc;
            pass = cropW1 ? 2 : 3;
          }
        }
      }

      if (!done && H > 1.05 * ch) {
        // Height crops: H1 drops rows at the top (pass 4), H2 at the bottom (pass 5).
        for (int t = 0; t < 2 && !done; t++) {
          int d = t == 0 ? (int)(H - ch + 1.0) : (int)(H - ch);
          if (d < 1) d = 1;
          const int y0 = t == 0 ? d : 0;
          const int y1 = t == 0 ? H - 1 : H - 1 - d;
          int th = y1 - y0 + 1;
          if (th < 1) continue;
          int tw = W, a = 0, b = 0;
          // Fewer than two ink columns left: nothing sensible to read.
          if (!m_pImageUtility->Krio_FilterCharStickleftright(cont + (size_t)y0 * W, tw, th, a, b, W, buf))
            continue;
          CRect rc(box.left + a, box.top + y0, box.right - b, box.top + y1);
          if (RecognizeCharacterRect(buf, rc, text, conf, 0, 1)) {
            done = true;
            rcRead = rc;
            pass = t == 0 ? 4 : 5;
          }
        }
      }

      if (pass != 0) {
        // The object takes the crop that was read.
        const int newW = rcRead.right - rcRead.left + 1;
        const int newH = rcRead.bottom - rcRead.top + 1;
        const long long oldArea = (long long)W * H;
        obj.m_nPixelCount = (int)((long long)obj.m_nPixelCount * newW * newH / (oldArea > 0 ? oldArea : 1));
        obj.m_nLeft = (short)rcRead.left;
        obj.m_nTop = (short)rcRead.top;
        obj.m_nRight = (short)rcRead.right;
        obj.m_nBottom = (short)rcRead.bottom;
        std::memcpy(cont, buf, (size_t)newW * newH);
        obj.m_nOcrPass = pass;
        if (pass == 2) obj.m_fFeature[4] = 1.0f;
      }

      RecordReading(obj, text, conf, 1);
      if (std::strlen(text) >= 2) obj.m_nType = 9;
    }
  }
  return 1;
}

float CSegmentation::isOCR(unsigned char* img, int w, int h, CCharacterObj& obj) {
  const float state = obj.m_fFeature[6];
  if (state == 10.0f) return 0.0f;
  if (state != 0.0f) return obj.m_best.m_szText[0] == '~' ? 0.0f : 1.0f;

  if (obj.m_nRight - obj.m_nLeft <= 0) return 0.0f;
  obj.GetRect();
  unsigned char* cont = nullptr;
  if (!m_pImageUtility->Krio_GetCharContainerFromRect(img, w, h, &obj.m_rcBox, cont)) return 0.0f;
  int cw, ch;
  ContainerSize(obj.m_rcBox, w, h, cw, ch);

  char text[32] = {0};
  int conf = 0;
  if (RecognizeCharacter(cont, cw, ch, 200, text, conf, 0, 1)) {
    obj.m_fFeature[6] = conf / 10.0f;
    RecordReading(obj, text, conf, 0);
    return 1.0f;
  }
  obj.m_fFeature[6] = 10.0f;
  RecordReading(obj, "~", 100, 0);
  return 0.0f;
}

float CSegmentation::GetErrorOCR(CCharacterObj& obj, int /*unused*/) {
  if (obj.m_nRight - obj.m_nLeft > 178 || obj.m_nBottom - obj.m_nTop > 178) return 10.0f;

  CRect rc(obj.m_nLeft, obj.m_nTop, obj.m_nRight, obj.m_nBottom);
  CImageUtility::Krio_StandarRect(&rc, 0, 0, m_nWidth - 1, m_nHeight - 1);
  unsigned char* cont = nullptr;
  if (!m_pImageUtility->Krio_GetCharContainerFromRect(m_pBinaryChar, m_nWidth, m_nHeight, &rc, cont)) {
    obj.m_fFeature[6] = 10.0f;
    return 10.0f;
  }
  int cw, ch;
  ContainerSize(rc, m_nWidth, m_nHeight, cw, ch);

  char text[32] = {0};
  int conf = 0;
  if (!RecognizeCharacter(cont, cw, ch, 200, text, conf, 0, 1)) {
    obj.m_fFeature[6] = 10.0f;
    return 10.0f;
  }
  text[31] = '\0';
  std::strcpy(obj.m_best.m_szText, text);
  obj.m_best.m_nScore = 1;
  obj.m_fFeature[6] = 0.1f;
  return 0.1f;
}

int CSegmentation::RecognizeOneCharacter(unsigned char* img, int w, int h, CCharacterObj* obj) {
  if (obj->m_nRight - obj->m_nLeft <= 0) return 1;
  obj->GetRect();
  unsigned char* cont = nullptr;
  if (!m_pImageUtility->Krio_GetCharContainerFromRect(img, w, h, &obj->m_rcBox, cont)) return 0;
  int cw, ch;
  ContainerSize(obj->m_rcBox, w, h, cw, ch);

  char text[32] = {0};
  int conf = 0;
  if (RecognizeCharacter(cont, cw, ch, 200, text, conf, 0, 1)) {
    obj->m_fFeature[6] = conf / 10.0f;
    RecordReading(*obj, text, conf, 0);
    return 1;
  }
  obj->m_fFeature[6] = 10.0f;
  RecordReading(*obj, "~", 1000, 0);
  return 0;
}
