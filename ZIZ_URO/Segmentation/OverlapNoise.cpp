// Pruning of a character row: duplicate and container boxes, strongly
// overlapping neighbours, noise at the ends of the lower row of a two-row
// plate, and the text column limits of the base-line cut.
#include <algorithm>
#include <cstring>

#include "Segmentation.h"

namespace {

int BoxWidth(const CCharacterObj& o) { return o.m_nRight - o.m_nLeft + 1; }
int BoxHeight(const CCharacterObj& o) { return o.m_nBottom - o.m_nTop + 1; }
int BoxArea(const CCharacterObj& o) { return BoxWidth(o) * BoxHeight(o); }

// Ink pixels per box pixel; a box without area divides by 1.
float Fill(const CCharacterObj& o) {
  int area = BoxArea(o);
  return area <= 0 ? (float)o.m_nPixelCount / 1.0f : (float)o.m_nPixelCount / (float)area;
}

// First character of the object's best reading.
char Reading(const CCharacterObj& o) { return o.m_best.m_szText[0]; }

// '!' or '1': the reading with bit 4 cleared is '!'.
bool IsBangOrOne(const CCharacterObj& o) { return ((unsigned char)Reading(o) & 0xEF) == '!'; }

bool IsDigit(const CCharacterObj& o) { return Reading(o) >= '0' && Reading(o) <= '9'; }

// Index of the end object with the larger error: the last one when its error
// is strictly greater than the first one's, else the first. Row not empty.
int WorseEnd(CCharacterObjArr& row) {
  int last = row.GetSize() - 1;
  return row[last].m_fError > row[0].m_fError ? last : 0;
}

}  // namespace

int CSegmentation::CheckPlateInterSet(CCharacterObjArr& row, int mode) {
  if (mode == 0) {
    // Duplicates: of a set of nearly equal boxes the last one stays.
    int i = 0;
    while (i < row.GetSize()) {
      CRect rc = row[i].GetRect();
      int index;
      if (m_pImageUtility->Krio_isTheSameRect(rc, row, i, index))
        row.RemoveAt(i, 1);
      else
        i++;
    }
    return row.GetSize();
  }

  // Containers: a wide unreadable box holding two or more later objects.
  int i = 0;
  while (i < row.GetSize() - 1) {
    CCharacterObj& o = row[i];
    float t = 0.2f * (float)BoxHeight(o);
    int inside = 0;
    for (int j = i + 1; j < row.GetSize(); j++) {
      const CCharacterObj& p = row[j];
      if (p.m_nLeft + t >= o.m_nLeft && p.m_nTop + t >= o.m_nTop && p.m_nRight - t <= o.m_nRight &&
          p.m_nBottom - t <= o.m_nBottom)
        inside++;
    }
    if (inside >= 2) {
      float error = GetErrorOCR(o, 0);
      float h = o.m_nBottom >= o.m_nTop ? (float)BoxHeight(o) : 1.0f;
      float ratio = (float)BoxWidth(o) / h;
      if (error > 5.0f && ratio > 1.75f) {
        row.RemoveAt(i, 1);
        continue;
      }
    }
    i++;
  }
  return row.GetSize();
}

int CSegmentation::RemoveCharByOverLap(CCharacterObjArr& row) {
  if (row.GetSize() <= 1) return row.GetSize();
  int i = 0;
  while (i + 1 < row.GetSize()) {
    CCharacterObj& a = row[i];
    CCharacterObj& b = row[i + 1];
    int P = m_pImageUtility->Krio_GetPointRect(a.GetRect(), b.GetRect());
    int areaA = BoxArea(a), areaB = BoxArea(b);
    int S = areaA < areaB ? areaA : areaB;
    bool removeOne;
    if (P <= S / 4)
      removeOne = false;
    else if (P > S / 2)
      removeOne = true;
    else  // a '7' followed by a '4' may overlap that much
      removeOne = P > S / 2.5 && !(Reading(a) == '7' && Reading(b) == '4');
    if (removeOne)
      row.RemoveAt(b.m_fError < a.m_fError ? i : i + 1, 1);
    else
      i++;
  }
  return row.GetSize();
}

int CSegmentation::RemoveCharByOverLap_1(CCharacterObjArr& row) {
  if (row.GetSize() <= 1) return row.GetSize();
  int i = 0;
  while (i + 1 < row.GetSize()) {
    CCharacterObj& a = row[i];
    CCharacterObj& b = row[i + 1];
    int P = m_pImageUtility->Krio_GetPointRect(a.GetRect(), b.GetRect());
    int areaA = BoxArea(a), areaB = BoxArea(b);
    int S = areaA < areaB ? areaA : areaB;
    if (P > S / 4)
      row.RemoveAt(b.m_fError < a.m_fError ? i : i + 1, 1);
    else
      i++;
  }
  return row.GetSize();
}

int CSegmentation::RemoveObjectNoise(CCharacterObjArr& row, int nMin, int nMax, float fMaxError) {
  // 1. Shape: thin '!'/'1' blobs and letters taller than twice their width.
  int i = 0;
  while (i < row.GetSize()) {
    CCharacterObj& o = row[i];
    bool remove;
    if ((double)Fill(o) < 0.27 && IsBangOrOne(o)) {
      remove = true;
    } else {
      remove = false;
      if (!IsDigit(o) && Reading(o) != '!') {
        float w = o.m_nRight >= o.m_nLeft ? (float)BoxWidth(o) : 1.0f;
        remove = (float)BoxHeight(o) / w > 2.0f;
      }
    }
    if (remove)
      row.RemoveAt(i, 1);
    else
      i++;
  }

  // 2. Down to the allowed count, the worse end first (the first on a tie).
  while (row.GetSize() > nMax && row.GetSize() > 0) {
    int last = row.GetSize() - 1;
    row.RemoveAt(row[0].m_fError >= row[last].m_fError ? 0 : last, 1);
  }

  // 3. At most one noisy end object.
  if (row.GetSize() <= nMin || row.GetSize() == 0) return row.GetSize();
  {
    int k = WorseEnd(row);
    CCharacterObj& E = row[k];
    float e = E.m_fError;
    bool remove =
        e > fMaxError || (e > 4.1f && E.m_nStickTop > 10 && E.m_nStickBottom > 10 && IsBangOrOne(E)) ||
        (e > 3.5f && ((float)BoxWidth(E) > 1.3f * row.m_fCharWidth || Fill(E) > 0.8f) &&
         (E.m_nStickBottom > 8 || E.m_nStickTop > 8)) ||
        (e > 3.5f && (float)BoxHeight(E) < std::max(0.85f * row.m_fCharHeight, 1.0f) && k != 0);
    if (remove) row.RemoveAt(k, 1);
  }

  // 4. Further end checks without count limits.
  if (row.GetSize() <= nMin || row.GetSize() == 0) return row.GetSize();

  int k = WorseEnd(row);
  if (row[k].m_fError > fMaxError) row.RemoveAt(k, 1);
  if (row.GetSize() == 0) return 0;

  k = WorseEnd(row);
  float r;
  {
    CCharacterObj& E = row[k];
    float h = E.m_nBottom > E.m_nTop ? (float)BoxHeight(E) : 1.0f;
    r = (float)BoxWidth(E) / h;
    if ((E.m_nStickTop > 10 || E.m_nStickBottom > 10 || r > 0.75f) && IsBangOrOne(E)) row.RemoveAt(k, 1);
  }
  if (row.GetSize() == 0) return 0;

  // r stays the ratio measured above, even when that object has just gone.
  k = WorseEnd(row);
  if (Fill(row[k]) < 0.5f && r < 0.25f && IsBangOrOne(row[k])) row.RemoveAt(k, 1);
  if (row.GetSize() == 0) return 0;

  k = row.GetSize() - 1;
  if ((row[k].m_fError > row[0].m_fError || k == 0) && Reading(row[k]) != '!' && !IsDigit(row[k])) {
    row.RemoveAt(k, 1);
    k = row.GetSize() - 1;
    if (k < 0) return 0;
  }

  // A '!' or '1' standing out of the lines fitted through the others goes.
  float slopeB, slopeT;
  CPoint ptB(0, 0), ptT(0, 0);
  m_pImageUtility->Krio_CalcuAngle_Bottom(slopeB, ptB, row, row.GetSize(), k);
  m_pImageUtility->Krio_CalcuAngle_Top(slopeT, ptT, row, row.GetSize(), k);
  if (IsBangOrOne(row[k])) {
    float H = m_pImageUtility->Krio_GetHeightChar(row);
    row.m_fCharHeight = H;
    CCharacterObj& o = row[k];
    int cx = (o.m_nLeft + o.m_nRight) / 2;
    float yT = ptT.y + (cx - ptT.x) * slopeT + 0.5f;
    float yB = ptB.y + (cx - ptB.x) * slopeB + 0.5f;
    if (yT - o.m_nTop > std::max(0.1f * H, 3.0f))
      row.RemoveAt(k, 1);
    else if (o.m_nBottom - yB > std::max(0.2f * H, 3.0f))
      row.RemoveAt(k, 1);
  }
  return row.GetSize();
}

int CSegmentation::CutByBaseLine(int /*unused*/, tagPOINT* /*points*/, CCharacterObjArr& row, int mode,
                                 CCharacterObjArr& /*other*/) {
  int left = 0, right = m_nWidth;
  if (m_pRawImage != nullptr)
    m_pImageUtility->FindLeftRight(m_pRawImage, m_nWidth, m_nHeight, row, left, right, 1);
  m_nPlateLeft = left;
  m_nPlateRight = right;
  if (m_pImageUtility->dinhbien != 0) {
    m_nPlateLeft = left + 1;
    m_nPlateRight = right - 1;
  }
  // Objects outside the found limits go; the narrowed limits are not used here.
  if (mode == 1) {
    int i = 0;
    while (i < row.GetSize()) {
      if (row[i].m_nLeft < left || row[i].m_nRight > right)
        row.RemoveAt(i, 1);
      else
        i++;
    }
  }
  if (m_pCutImage != nullptr && m_pBinaryChar != nullptr)
    std::memcpy(m_pCutImage, m_pBinaryChar, (size_t)m_nWidth * m_nHeight);
  return CutLinefromGroup(row, m_pCutImage, m_nWidth, m_nHeight, m_nPlateLeft, m_nPlateRight);
}

int CSegmentation::CutLinefromGroup(CCharacterObjArr& /*row*/, unsigned char* /*image*/, int /*width*/,
                                    int /*height*/, int /*left*/, int /*right*/) {
  return 0;
}

int CSegmentation::CutLinefromGroup_Top(CCharacterObjArr& /*row*/, unsigned char* /*image*/, int /*width*/,
                                        int /*height*/, int /*left*/, int /*right*/) {
  return 0;
}

int CSegmentation::CutLinefromGroup_Bottom(CCharacterObjArr& /*row*/, unsigned char* /*image*/, int /*width*/,
                                           int /*height*/, int /*left*/, int /*right*/) {
  return 0;
}
