// Row error of character objects: how badly each object fits its row
// (spacing, alignment with the row's top and bottom lines, size, shape, ink
// density, stick gaps, grey level and reading), in five variants tuned for
// their callers; plus the row measures taken over the read objects only.
#include <cmath>
#include <cstring>

#include "Segmentation.h"

namespace {

// Scoring variants; each differs from the base in the weights of its terms.
enum ErrorVariant {
  kBase,      // GetErrorObjectIngroup with three flags
  kTwoFlag,   // GetErrorObjectIngroup with two flags (best-row choice)
  kThrought,  // GetErrorObjectIngroup_Throught (lighting checks)
  kInApply,   // GetErrorObjectIngroup_InApply (plate rules)
  kOneRow,    // GetErrorObjectIngroup of one row
};

// Type of the characters that the plate rules insert.
const int kTypeInserted = 101;

// Smallest candidate score of an object, starting from 200.
int SmallestScore(const CCharacterObj& obj) {
  // The search starts at 200, so an object with no candidates returns 200, and the caller counts
  // that as unread; scores of 15, 40 and 22 give 15.
  int m = 200;
  int n = obj.m_nCandidate;
  // Only the first kMaxCandidates entries are scanned, even when m_nCandidate claims more.
  if (n > CCharacterObj::kMaxCandidates) n = CCharacterObj::kMaxCandidates;
  for (int k = 0; k < n; k++)
    if (obj.m_arrCandidate[k].m_nScore < m) m = obj.m_arrCandidate[k].m_nScore;
  return m;
}

}  // namespace

// Scores every object of one row with the given variant.
static void ScoreRow(CSegmentation& seg, CCharacterObjArr& row, int variant, int ocr, int stick, int extra) {
  CImageUtility* util = seg.m_pImageUtility;
  const int n = row.GetSize();
  if (n == 0) return;
  const float ch = row.m_fCharHeight;
  const float cw = row.m_fCharWidth;
  // Both divisors are clamped to 1 so later terms never divide by zero or by a tiny size; a row
  // height of 0.5 gives chd = 1. The height uses <= 1 and the width uses < 1, so a height of
  // exactly 1 and a width of exactly 1 both end up as 1.
  const float chd = ch <= 1 ? 1.0f : ch;
  const float cwd = cw < 1 ? 1.0f : cw;
  const bool charWidthSmall = util->CharWidthSmall != 0;

  // Row preparation: typical gap and the two lines, in the rule variants
  // without the inserted characters.
  float dis = 0.0f;
  float aT = 0.0f, aB = 0.0f;
  CPoint pT(0, 0), pB(0, 0);
  // kInApply and kOneRow measure the gap and the two lines on a copy without inserted characters,
  // so inserted characters do not shift the measures; the other variants measure the whole row.
  if (variant == kInApply || variant == kOneRow) {
    CCharacterObjArr src;
    src.Copy(row);
    // The loop walks backwards so that RemoveAt does not skip the element that moves into the
    // freed index.
    for (int i = src.GetSize() - 1; i >= 0; i--)
      if (src[i].m_nType == kTypeInserted) src.RemoveAt(i, 1);
    dis = util->Krio_GetDisChar(src, 0);
    util->Krio_CalcuAngle_Top(aT, pT, src, 0, -1);
    util->Krio_CalcuAngle_Bottom(aB, pB, src, 0, -1);
  } else {
    dis = util->Krio_GetDisChar(row, 0);
    util->Krio_CalcuAngle_Top(aT, pT, row, 0, -1);
    util->Krio_CalcuAngle_Bottom(aB, pB, row, 0, -1);
  }
  // The foreground grey is measured once per row and only when stick is set; otherwise it stays 0
  // and the grey term below is never reached.
  int fg = 0;
  if (stick)
    fg = util->Krio_GetForeGroundArrChar(seg.m_pGrayCopy, seg.m_pBinaryChar, seg.m_nWidth, seg.m_nHeight, row, -1,
                                         -1);

  for (int i = 0; i < n; i++) {
    CCharacterObj& obj = row[i];
    // kTwoFlag and kOneRow leave an inserted character's m_fError untouched, and kInApply fixes it
    // at 1.0. kBase and kThrought score it like any other object.
    if (obj.m_nType == kTypeInserted) {
      if (variant == kTwoFlag || variant == kOneRow) continue;
      if (variant == kInApply) {
        obj.m_fError = 1.0f;
        continue;
      }
    }
    const int W = obj.m_nRight - obj.m_nLeft + 1;
    const int H = obj.m_nBottom - obj.m_nTop + 1;
    const int P = obj.m_nPixelCount;
    float err = 0.0f;

    // Spacing to the neighbours.
    if (n > 1) {
      float dL = 0.0f, dR = 0.0f;
      if (i > 0) {
        // Overlapping neighbours clamp the gap to 0, so the term measures how far the gap falls
        // from the typical gap dis. With dis = 6 and a gap of 10, dL = 4.
        int g = obj.m_nLeft - row[i - 1].m_nRight;
        if (g < 0) g = 0;
        dL = std::fabs(g - dis);
      }
      if (i < n - 1) {
        int g = row[i + 1].m_nLeft - obj.m_nRight;
        if (g < 0) g = 0;
        dR = std::fabs(g - dis);
      }
      const bool base = variant == kBase || variant == kThrought;
      float wFirst = 4.0f, wMid = 4.0f, wLast = 4.0f;
      if (!base) {
        wFirst = util->colechtrai != 0 ? 1.0f : 4.0f;
        wMid = 2.0f;
        wLast = 2.0f;
      }
      // The first object is judged only by its right gap and the last only by its left gap; a
      // middle object takes the smaller deviation. In base weights, dL = 4, dR = 1 and ch = 20 add
      // 4*1/20 = 0.2.
      if (i == 0)
        err += wFirst * dR / chd;
      else if (i == n - 1)
        err += wLast * dL / chd;
      else
        err += wMid * (dL < dR ? dL : dR) / chd;
    }

    // Stick gaps and grey level.
    float stickSum = 0.0f;
    if (stick) {
      // An object whose m_fFeature[0] is 1 keeps its stored stick values unless the variant forces
      // a new FindPercentbystick run; kInApply always reruns it.
      const bool measured = obj.m_fFeature[0] == 1.0f;
      bool compute = false;
      switch (variant) {
        case kBase:
        case kThrought:
          compute = obj.m_nType != 0 && !measured;
          break;
        case kTwoFlag:
          compute = obj.m_nType != 0 && (!measured || obj.m_nOcrPass > 1);
          break;
        case kInApply:
          compute = true;
          break;
        case kOneRow:
          compute = obj.m_nType != 0 && obj.m_nType != 9 && (!measured || obj.m_nOcrPass > 1);
          break;
      }
      if (compute) seg.FindPercentbystick(seg.m_pBinaryChar, seg.m_nWidth, seg.m_nHeight, ch, obj);
      const int st = obj.m_nStickTop;
      const int sb = obj.m_nStickBottom;
      // The stick weight rises from 2.5 to 4 only when the top stick exceeds 5 and the bottom
      // stick is at least 6.
      const float f = (st > 5 && sb >= 6) ? 4.0f : 2.5f;
      const bool noSticks = variant == kOneRow && obj.m_nType == 9;
      // stickSum counts each stick at 5% whatever the variant, and is stored into m_fFeature[9] at
      // the end. For example, st = 20 and sb = 10 give 1.0 + 0.5 = 1.5.
      if (!noSticks) stickSum = 5.0f * st / 100 + 5.0f * sb / 100;
      switch (variant) {
        case kBase:
          err += 2.0f * st / 100 + 2.0f * sb / 100;
          // In base weights, an object with both sticks nonzero pays 5% per stick in total instead
          // of 2%.
          if (st > 0 && sb > 0) err += 3.0f * st / 100 + 3.0f * sb / 100;
          break;
        case kTwoFlag:
        case kThrought:
          if (st > 5) err += 5.0f * st / 100;
          if (sb > 5) err += 5.0f * sb / 100;
          break;
        case kInApply:
          if (st > 5) err += f * st / 100;
          if (sb > 5) err += f * sb / 100;
          // An object narrower than three quarters of the row width pays its stick weight again,
          // with no threshold of 5.
          if (W < 0.75f * cw) err += f * st / 100 + f * sb / 100;
          break;
        case kOneRow:
          if (!noSticks) {
            if (st > 5) err += f * st / 100;
            if (sb > 5) err += f * sb / 100;
          }
          break;
      }

      const int mean = obj.m_nMeanGray;
      const int top = mean > fg ? mean : fg;
      // top is the larger of the object's mean grey and the row foreground, and diff is their
      // distance. Each variant except kBase needs top above its threshold before the term counts.
      const int diff = mean > fg ? mean - fg : fg - mean;
      bool grey = true;
      if (variant == kTwoFlag || variant == kOneRow)
        grey = top > 30;
      else if (variant == kThrought)
        grey = top > 15;
      else if (variant == kInApply)
        grey = (top > 30 && diff > 20) || (top > 60 && diff > 10);
      // For example, mean 80 and foreground 60 give 4*20/61, about 1.31; the +1 keeps a zero
      // foreground from dividing by zero.
      if (grey) err += 4.0f * diff / (fg + 1);
    }
    // The sticks are read again here so that the later terms see any values recomputed above, or
    // the stored ones when stick is off.
    const int st = obj.m_nStickTop;
    const int sb = obj.m_nStickBottom;

    // Shape.
    const float shape = std::fabs(1.0f - (float)W / H);
    switch (variant) {
      case kBase:
        err += shape;
        if (obj.m_nType == 3) err += 1.0f;
        break;
      case kTwoFlag:
        // In kTwoFlag, the row's end objects weigh shape at 5, while a middle object with only a
        // bottom stick weighs it at 0.2.
        if (i == 0 || i == n - 1)
          err += 5.0f * shape;
        else if (st == 0 && sb != 0)
          err += 0.2f * shape;
        else
          err += 3.0f * shape;
        break;
      case kThrought:
        err += (charWidthSmall ? 4.0f : 5.0f) * shape;
        // H / 2 is an integer division, so H = 21 compares W against 10.
        if (W < H / 2) err += 2.0f;
        break;
      case kInApply:
        err += (charWidthSmall ? 0.2f : 1.0f) * shape;
        break;
      case kOneRow:
        err += shape;
        break;
    }

    // Reading and ink density.
    const float D = std::fabs(0.5f - (float)P / (W * H + 1));
    if (ocr) {
      const int m = SmallestScore(obj);
      const bool unread = obj.m_nCandidate <= 0 || m == 200;
      if (variant == kInApply) {
        // kInApply adds a small reading cost for a good score (19 or less). For narrow objects
        // stuck above and below by more than 10%, it adds more read and density costs, and doubles
        // them past 20%. Weak or unread objects start at 1.
        if (obj.m_nCandidate > 0 && m <= 19) {
          err += m / 60.0f;
          if (sb > 10 && st > 10 && W < 0.75f * cw) {
            err += m / 40.0f + 4.0f * D;
            if (sb > 20 && st > 20) err += 8.0f * D;
          }
        } else {
          err += 1.0f;
          if (sb > 10 && st > 10) {
            err += 2.0f + 4.0f * D;
            if (sb > 20 && st > 20) err += 8.0f * D;
          }
        }
      } else if (variant == kOneRow) {
        err += unread ? 1.0f : m / 60.0f;
      } else {
        // m / 30 is an integer division, so the term rises in whole steps: scores 0 to 29 add 0,
        // and 45 adds 1. kOneRow instead uses the smooth m / 60.
        err += unread ? 1.0f : (float)(m / 30);
      }
    }
    switch (variant) {
      case kBase:
      case kOneRow:
        err += 2.0f * D;
        break;
      case kTwoFlag:
        err += D;
        break;
      case kThrought:
        err += (charWidthSmall ? 4.0f : 5.0f) * D;
        break;
      case kInApply:
        err += (charWidthSmall ? 1.0f : 2.0f) * D;
        break;
    }

    // Objects that are not plain.
    if (obj.m_nType != 0) {
      const bool half = variant == kInApply || variant == kOneRow;
      err += half ? 0.5f : 1.0f;
      // kTwoFlag always receives extra as 0 from its wrapper, and is excluded here as well.
      if (extra && variant != kTwoFlag) err += 1.0f;
    }

    // Width and height against the row's typical size.
    const float widthTerm = std::fabs(1.0f - W / cwd);
    if (variant == kTwoFlag)
      err += 0.2f * widthTerm;
    else if (variant == kThrought || variant == kInApply)
      err += (charWidthSmall ? 0.2f : 1.0f) * widthTerm;
    else
      err += widthTerm;
    // The height gap is truncated to an int: H = 18 and ch = 20.5 give 2.
    const int dh = std::abs((int)(H - ch));
    if (variant == kThrought)
      err += 10.0f * dh / (ch + 1);
    else
      err += 5.0f * dh / chd;

    // Alignment with the row's top and bottom lines.
    const int cx = (obj.m_nLeft + obj.m_nRight) / 2;
    const float yT = pT.y + (cx - pT.x) * aT;
    const float yB = pB.y + (cx - pB.x) * aB;
    const float devT = std::fabs(yT + 0.5f - obj.m_nTop);
    const float devB = std::fabs(yB + 0.5f - obj.m_nBottom);
    float L;
    if (variant == kBase) {
      L = 5.0f * devT / chd + 5.0f * devB / chd;
    } else {
      float wLine = 5.0f;
      if (variant == kThrought || variant == kOneRow) wLine = 10.0f;
      if (variant == kInApply && util->ModeRemoveNoiseOneRow != 0) wLine = 10.0f;
      L = wLine * devT / (ch + 1) + wLine * devB / (ch + 1);
      // The limit is a quarter of the row height but at least 3. When the object misses both lines
      // by more than the limit, the line term doubles, except in kThrought.
      float limit = ch / 4;
      if (limit < 3.0f) limit = 3.0f;
      if (variant != kThrought && devT > limit && devB > limit) L *= 2.0f;
    }
    err += L;

    obj.m_fError = err;
    // Every variant but kBase leaves the line term plus stickSum in m_fFeature[9] for later use.
    if (variant != kBase) obj.m_fFeature[9] = L + stickSum;
  }
}

// Each row is scored on its own with base weights, and the method always returns 1.
int CSegmentation::GetErrorObjectIngroup(CCharacterObjGroupArr& rows, int ocr, int stick, int extra) {
  for (int r = 0; r < rows.m_ArrPtrCharObjArr.GetSize(); r++) ScoreRow(*this, rows[r], kBase, ocr, stick, extra);
  return 1;
}

// This two-flag form passes extra as 0 to the kTwoFlag weights.
int CSegmentation::GetErrorObjectIngroup(CCharacterObjGroupArr& rows, int ocr, int stick) {
  for (int r = 0; r < rows.m_ArrPtrCharObjArr.GetSize(); r++) ScoreRow(*this, rows[r], kTwoFlag, ocr, stick, 0);
  return 1;
}

int CSegmentation::GetErrorObjectIngroup_Throught(CCharacterObjGroupArr& rows, int ocr, int stick, int extra) {
  for (int r = 0; r < rows.m_ArrPtrCharObjArr.GetSize(); r++)
    ScoreRow(*this, rows[r], kThrought, ocr, stick, extra);
  return 1;
}

int CSegmentation::GetErrorObjectIngroup_InApply(CCharacterObjGroupArr& rows, int ocr, int stick, int extra) {
  for (int r = 0; r < rows.m_ArrPtrCharObjArr.GetSize(); r++)
    ScoreRow(*this, rows[r], kInApply, ocr, stick, extra);
  return 1;
}

// This scores a single row with the kOneRow weights, where inserted characters are skipped.
int CSegmentation::GetErrorObjectIngroup(CCharacterObjArr& row, int ocr, int stick, int extra) {
  ScoreRow(*this, row, kOneRow, ocr, stick, extra);
  return 1;
}

int CSegmentation::GetAverMinYandAverMaxYGroupHaveOCR(CCharacterObjArr& row, int& minY, int& maxY) {
  const int n = row.GetSize();
  CArray<int, int> leaveOut;
  leaveOut.SetSize(n, -1);
  int confirmed = 0;
  for (int i = 0; i < n; i++) {
    const CCharacterObj& obj = row[i];
    // An object counts as read only when m_fFeature[0] is 1 and its best text is non-empty.
    const bool read = obj.m_fFeature[0] == 1.0f && obj.m_best.m_szText[0] != '\0';
    leaveOut[i] = read ? 0 : 1;
    if (read) confirmed++;
  }
  // The test n / 3.0 is in floating point, so 7 objects need 3 reads. When it fails, minY and maxY
  // keep the caller's values. An empty row passes, because 0 >= 0.
  if (confirmed >= n / 3.0) {
    minY = m_pImageUtility->Krio_GetAverMiny(row, leaveOut);
    maxY = m_pImageUtility->Krio_GetAverMaxy(row, leaveOut);
  }
  return n;
}

int CSegmentation::GetWithGroupandHeightGroupHaveOCR(unsigned char* img, int w, int h, CCharacterObjArr& row) {
  const int n = row.GetSize();
  CArray<int, int> leaveOut;
  leaveOut.SetSize(n, -1);
  int confirmed = 0;
  for (int i = 0; i < n; i++) {
    CCharacterObj& obj = row[i];
    const int W = obj.m_nRight - obj.m_nLeft + 1;
    bool read = false;
    // Objects narrower than half the row height are never read, so they are left out.
    if (!(W < row.m_fCharHeight / 2)) read = isOCR(img, w, h, obj) != 0.0f;
    leaveOut[i] = read ? 0 : 1;
    if (read) confirmed++;
  }
  // This n / 3 is an integer division, so 7 objects need only 2 reads, unlike the 3 in the minimum
  // and maximum version above.
  if (confirmed >= n / 3) {
    row.m_fCharWidth = m_pImageUtility->Krio_GetWidthChar(row, leaveOut);
    row.m_fCharHeight = m_pImageUtility->Krio_GetHeightChar(row, leaveOut);
  }
  return n;
}

// Objects of row read by isOCR on the binary plate, apart from thin or short
// ones: flags (1 = left out) and a copy of the read ones in order.
static int SelectReadObjects(CSegmentation& seg, CCharacterObjArr& row, CArray<int, int>& leaveOut,
                             CCharacterObjArr& read) {
  const int n = row.GetSize();
  leaveOut.SetSize(n, -1);
  int confirmed = 0;
  for (int i = 0; i < n; i++) {
    CCharacterObj& obj = row[i];
    const int W = obj.m_nRight - obj.m_nLeft + 1;
    const int H = obj.m_nBottom - obj.m_nTop + 1;
    bool ok = false;
    // Objects thinner than half their height, or shorter than 65% of the row height, are skipped
    // without calling isOCR.
    if (!(W < H / 2.0f || H < 0.65f * row.m_fCharHeight))
      ok = seg.isOCR(seg.m_pBinaryChar, seg.m_nWidth, seg.m_nHeight, obj) != 0.0f;
    leaveOut[i] = ok ? 0 : 1;
    if (ok) {
      read.Add(obj);
      confirmed++;
    }
  }
  return confirmed;
}

int CSegmentation::GetWithGroupandHeightGroupHaveOCR_AND_Angle(CCharacterObjArr& row, CPoint& topAnchor,
                                                               CPoint& bottomAnchor, float& topSlope,
                                                               float& bottomSlope) {
  const int n = row.GetSize();
  CArray<int, int> leaveOut;
  CCharacterObjArr read;
  const int confirmed = SelectReadObjects(*this, row, leaveOut, read);
  // Width and height are refreshed with the n / 3 rule before the line fit, but the line fit
  // itself uses only the read copy.
  if (confirmed >= n / 3) {
    row.m_fCharWidth = m_pImageUtility->Krio_GetWidthChar(row, leaveOut);
    row.m_fCharHeight = m_pImageUtility->Krio_GetHeightChar(row, leaveOut);
  }
  // With fewer than three read objects the slopes and anchors are left as the caller passed them,
  // and the method returns 1; a full fit returns 2.
  if (confirmed < 3) return 1;
  m_pImageUtility->Krio_CalcuAngle_Bottom(bottomSlope, bottomAnchor, read, 0, -1);
  m_pImageUtility->Krio_CalcuAngle_Top(topSlope, topAnchor, read, 0, -1);
  return 2;
}

int CSegmentation::CalAnglebyOCR(CCharacterObjArr& row, CPoint& topAnchor, CPoint& bottomAnchor, float& topSlope,
                                 float& bottomSlope) {
  CArray<int, int> leaveOut;
  CCharacterObjArr read;
  const int confirmed = SelectReadObjects(*this, row, leaveOut, read);
  // The flatter-slope step below runs even when no new fit was made, so it equalises whatever
  // slopes the caller passed in.
  int result = 1;
  if (confirmed >= 3) {
    m_pImageUtility->Krio_CalcuAngle_Bottom(bottomSlope, bottomAnchor, read, 0, -1);
    m_pImageUtility->Krio_CalcuAngle_Top(topSlope, topAnchor, read, 0, -1);
    result = 2;
  }
  // Both lines take the flatter slope.
  if (std::fabs(bottomSlope) < std::fabs(topSlope))
    topSlope = bottomSlope;
  else
    bottomSlope = topSlope;
  // For example, top -0.05 and bottom 0.02 both become 0.02. When the magnitudes are equal, the
  // top slope is copied to the bottom.
  return result;
}
