// Re-binarisation of one character from the grey image: the box is cut at a
// series of ink fractions around its own ink density, each cut is trimmed and
// read, and the reading found most often and most confidently is adopted.
#include <cstring>
#include <vector>

#include "Segmentation.h"

namespace {

// One distinct reading text met while re-binarising a character.
struct InforOBJChar {
  char m_szText[32];        // reading in recognizer codes
  int m_nScore;             // confidence of the latest reading with that text
  int m_nCount;             // number of steps that produced that text
  int m_nThresh;            // grey threshold of the latest such reading
  unsigned char* m_pImage;  // work image of the reading (not owned)
  int m_rc[4];              // read crop when created, the object's box when updated
  float m_fPercent;         // ink fraction of the latest such reading
};

}  // namespace

int CSegmentation::FilterOneCharacter(unsigned char* gray, int w, int h, CCharacterObj* obj, int thinFlag) {
  if (obj->m_nRight - obj->m_nLeft > 198 || obj->m_nBottom - obj->m_nTop > 198) return 0;
  const int W0 = obj->m_nRight - obj->m_nLeft + 1;
  const int H0 = obj->m_nBottom - obj->m_nTop + 1;
  const int P = obj->m_nPixelCount;

  // Ink-fraction offsets around the object's own ink density.
  const float d = (float)P / (W0 * H0);
  float start = 0.1f, end = 0.3f;
  if (d > 0.8) {
    start = -0.3f;
    end = -0.1f;
  } else if (d > 0.6) {
    start = -0.2f;
    end = 0.0f;
  } else if (d >= 0.4) {
    start = -0.1f;
    end = 0.2f;
  }

  const CRect box(obj->m_nLeft, obj->m_nTop, obj->m_nRight, obj->m_nBottom);
  int* hist = nullptr;
  m_pImageUtility->Krio_AnalyseGrayRect(gray, w, h, box, hist, 256);

  // The cut covers the box clamped to the image; outside 2 .. 190 pixels there is none.
  CRect clamped = box;
  CImageUtility::Krio_StandarRect(&clamped, 0, 0, w - 1, h - 1);
  const int cutW = clamped.right - clamped.left + 1;
  const int cutH = clamped.bottom - clamped.top + 1;
  const bool cuttable = cutW >= 2 && cutW <= 190 && cutH >= 2 && cutH <= 190;

  const float r1 = thinFlag ? 1.0f : 1.6f;
  const float kInk = thinFlag ? 0.65f : 0.75f;
  const float step = m_pImageUtility->StepLevelFilterOneChar;

  std::vector<unsigned char> scratch((size_t)W0 * H0);
  CArray<InforOBJChar, InforOBJChar&> records;

  for (float o = start; o <= end && cuttable; o += step) {
    const float p = d + o;
    int t = 0;
    GetCharContainerFromImage(gray, w, h, p, box, hist, 256, m_pWorkBuf, t);

    // Trim empty rows, then empty columns.
    int Wc = cutW, Hc = cutH, c0 = 0, c1 = 0;
    if (!m_pImageUtility->Krio_FilterCharStickTopBottom(m_pWorkBuf, Wc, Hc, c0, c1, Wc, scratch.data()))
      std::memcpy(scratch.data(), m_pWorkBuf, (size_t)Wc * Hc);
    const int stride = Wc;
    if (!m_pImageUtility->Krio_FilterCharStickleftright(scratch.data(), Wc, Hc, c0, c1, stride, m_pWorkBuf))
      std::memcpy(m_pWorkBuf, scratch.data(), (size_t)Wc * Hc);

    if (Wc < 0.8f * W0 || Hc < 0.8f * H0) continue;

    char text[32] = {0};
    int conf = 0;
    RecognizeCharacterRect(m_pWorkBuf, CRect(0, 0, Wc - 1, Hc - 1), text, conf, 1, 1);

    if (std::strcmp(text, "!") == 0) {
      const float ratio = (float)Hc / (Wc > 1 ? Wc : 1);
      const int area = Wc * Hc;
      const float ink = (float)P / (area > 1 ? area : 1);
      if (!(ratio > r1 && ratio < 3.0f && ink > kInk)) continue;
      std::strcpy(text, "1");
    }
    if (conf > 69) continue;

    int found = -1;
    for (int k = 0; k < records.GetSize(); k++)
      if (std::strcmp(records[k].m_szText, text) == 0) {
        found = k;
        break;
      }
    if (found >= 0) {
      InforOBJChar& rec = records[found];
      rec.m_nScore = conf;
      rec.m_nCount++;
      rec.m_nThresh = t;
      rec.m_rc[0] = box.left;
      rec.m_rc[1] = box.top;
      rec.m_rc[2] = box.right;
      rec.m_rc[3] = box.bottom;
      rec.m_fPercent = p;
    } else {
      InforOBJChar rec;
      std::memset(&rec, 0, sizeof(rec));
      std::strcpy(rec.m_szText, text);
      rec.m_nScore = conf;
      rec.m_nCount = 1;
      rec.m_nThresh = t;
      rec.m_pImage = m_pWorkBuf;
      rec.m_rc[0] = 0;
      rec.m_rc[1] = 0;
      rec.m_rc[2] = Wc - 1;
      rec.m_rc[3] = Hc - 1;
      rec.m_fPercent = p;
      records.Add(rec);
    }
  }

  // Most frequent and most confident reading; only a positive value counts.
  int best = -1;
  double bestValue = 0.0;
  for (int k = 0; k < records.GetSize(); k++) {
    const InforOBJChar& rec = records[k];
    const double v = (100 - rec.m_nScore) / 10 + 5 * rec.m_nCount - 5 * (0.6 - rec.m_fPercent);
    if (v > 0 && (best < 0 || v > bestValue)) {
      best = k;
      bestValue = v;
    }
  }
  if (best < 0) return 0;

  const InforOBJChar& chosen = records[best];
  obj->m_nCandidate = 0;
  obj->AddOCRCandidate(chosen.m_szText, chosen.m_nScore);
  obj->m_arrCandidate[0].m_nUsed = 0;
  obj->m_best.m_nUsed = 0;
  if (std::strlen(chosen.m_szText) >= 2) obj->m_nType = 9;
  return 1;
}

int CSegmentation::FiterArrChar(CCharacterObjArr& row) {
  if (row.GetSize() != 7) return 1;
  for (int i = 0; i < row.GetSize(); i++) {
    CCharacterObj copy(row[i]);
    FilterOneCharacter(m_pGrayCopy, m_nWidth, m_nHeight, &copy, 0);
  }
  return 1;
}
