// Upper-row search of a lone lower row: a one-row candidate of 4 or 5
// objects is taken as the lower row of a two-row plate, its syllable is
// looked for at its left, and the upper row (two digits and one more
// character) is searched above it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "PlateRuleUtil.h"
#include "Segmentation.h"

using namespace plate_rules;

namespace {

// The two attempts differ in their windows, binarisation and candidate tests.
enum SearchKind { kFirstAttempt, kSecondAttempt };

// Keeps a candidate read above the lower row when it looks like an upper-row digit.
bool KeepDigitCandidate(CSegmentation& seg, CCharacterObj& x, int Hi, SearchKind kind) {
  const int w = ObjWidth(x);
  const int h = ObjHeight(x);
  if (w < Hi / 8) return false;
  if (kind == kFirstAttempt) {
    // Something glued to its side is a frame part or a bolt, not a digit.
    seg.FindPercentbystickNear(seg.m_pBinaryChar, seg.m_nWidth, seg.m_nHeight, 0.6f * Hi, x);
    if (x.m_nStickLeft > 0 || x.m_nStickRight > 0) return false;
  } else if (w < h / 2) {
    return false;
  }
  if (seg.FilterOneCharacter(seg.m_pGrayCopy, seg.m_nWidth, seg.m_nHeight, &x, 1) == 0) return false;

  const char t = Reading(x);
  if (IsDigit(t)) return true;
  if (kind == kFirstAttempt && t >= 'A' && t <= 'Z') return true;
  if (t != '!') return false;
  // A rejected reading still counts when it is a solid, upright stroke.
  const float fill = static_cast<float>(x.m_nPixelCount) / static_cast<float>(std::max(w * h, 1));
  const float shape = static_cast<float>(h) / static_cast<float>(w < 2 ? 1 : w);
  // For example, a 6x18 stroke with 80 ink pixels has fill 0.74 and shape 3, so it is kept.
  return fill > 0.7f && shape > 1.75f && shape < 4.5f;
}

// Works on rows[0], which must hold 4 or 5 objects, and returns 1 only when an upper row was
// built, leaving rows as that upper row followed by the lower row. Two steps change rows even when
// a later test still returns 0: dropping a first object, and adding a syllable, which also
// discards every row but the first. Both attempts share this path and differ only where kind is
// tested. m_dLineAngle is overwritten along the way.
int SearchUpperRow(CSegmentation& seg, CCharacterObjGroupArr& rows, SearchKind kind) {
  CImageUtility& util = *seg.m_pImageUtility;
  const int width = seg.m_nWidth;
  const int height = seg.m_nHeight;

  if (rows.m_ArrPtrCharObjArr.GetSize() == 0) return 0;
  CCharacterObjArr R;
  R.Copy(rows[0]);
  int n = R.GetSize();
  if (n != 4 && n != 5) return 0;

  const float W0 = util.Krio_GetWidthChar(R);
  const float H0 = util.Krio_GetHeightChar(R);
  R.m_fCharWidth = W0;
  R.m_fCharHeight = H0;
  const int Wi = static_cast<int>(W0);
  const int Hi = static_cast<int>(H0);
  int pixels = 0;
  CRect B = GetRectBound_(&R, pixels);
  float gap = util.Krio_GetDisChar(R, 0);

  // The first of five objects must be a wide enough syllable.
  if (kind == kFirstAttempt && n == 5) {
    const char t = Reading(R[0]);
    // A first object narrower than 0.75 character widths, or read as '~', '!' or a digit, is not
    // taken as the syllable and is dropped from both the copy and rows[0].
    if (static_cast<float>(ObjWidth(R[0])) < 0.75f * W0 || t == '~' || t == '!' || IsDigit(t)) {
      R.RemoveAt(0);
      rows[0].RemoveAt(0);
      B = GetRectBound_(&R, pixels);
      gap = util.Krio_GetDisChar(R, 0);
      n = 4;
    }
  }

  // Four digits: look for the syllable to their left.
  if (n == 4) {
    const int x1 = B.left > 3 ? B.left - 3 : 0;
    float fx0 = 0.0f;
    if (seg.m_bPlateWhite == 1) {
      const char t = Reading(R[0]);
      const float k = (t == '!' || t == '1') ? 1.8f : 1.6f;
      // For example, on a white plate with x1 = 100, W0 = 20 and a gap of 5, a first object not
      // read as '!' or '1' gives 100 - 32 - 5.5, so x0 is 62 in the first attempt.
      fx0 = static_cast<float>(x1) - k * W0 - (kind == kFirstAttempt ? 1.1f : 1.2f) * gap;
    } else if (kind == kFirstAttempt) {
      fx0 = static_cast<float>(x1) - 1.33f * std::max(W0, H0) - gap;
    } else {
      fx0 = static_cast<float>(x1) - 1.5f * W0 - gap;
    }
    int x0 = static_cast<int>(fx0);
    if (x0 <= 0) x0 = 0;
    const int y0 = B.top > 4 ? B.top - 4 : 0;
    const int y1 = B.bottom;

    float angle = 0.0f;
    util.Krio_CalcuAngle_Bottom(angle, seg.m_ptBottomLine, R, 4, -1);
    util.Krio_CalcuAngle_Top(angle, seg.m_ptTopLine, R, n, -1);
    // Whatever the bottom and top angle calls leave in angle becomes the shared m_dLineAngle.
    seg.m_dLineAngle = angle;

    CSegmentation::Scratch image(seg, ImageBytes(width, height));
    image.CopyFrom(seg.m_pBinaryChar);
    CCharacterObjArr found;
    seg.GetBrokenRectOfRect(image.data(), width, height, Hi, static_cast<int>(1.5 * Wi), found, x0, x1, y0, y1,
                            kind == kFirstAttempt ? 3 : 1);
    // Exactly one candidate must be found. It is accepted when FilterOneCharacter succeeds and it
    // does not read as a digit, then tagged type 101 and sorted into the row.
    if (found.GetSize() == 1) {
      CCharacterObj candidate(found[0]);
      if (seg.FilterOneCharacter(seg.m_pGrayCopy, width, height, &candidate, 0) != 0 && !ReadsDigit(candidate)) {
        candidate.m_nType = 101;
        R.Add(candidate);
        SortByLeft(R);
        // rows then holds only this row; any further rows are dropped.
        rows.RemoveAll();
        rows.Add(R);
      }
    }
  }

  // The lower row as it now stands.
  R.Copy(rows[0]);
  n = R.GetSize();
  const float Ws = R.m_fCharWidth;

  // Window of the upper row's two digits.
  const int y1 = B.top > 1 ? B.top - 1 : 0;
  // B still bounds the row without the added syllable, so the upper window ends one row above that
  // bound and reaches up one character height.
  const int y0 = std::max(y1 - Hi, 0);
  int x0 = 0;
  int x1 = 0;
  // Above five objects, the digits are sought between two-thirds of a width past R[2] and the left
  // edge of R[4]. Above four objects, they are sought from a quarter width inside R[0] to a
  // quarter width past R[2], plus 4 columns.
  if (n == 5) {
    x0 = R[2].m_nRight + 2 * ObjWidth(R[2]) / 3;
    x1 = R[4].m_nLeft;
  } else {
    const int reach = R[2].m_nRight + ObjWidth(R[2]) / 4;
    x0 = std::max(R[0].m_nRight - ObjWidth(R[0]) / 4, kind == kFirstAttempt ? 0 : 1);
    int end = reach + 4;
    // When a gap separates R[3] from R[2]'s reach, the second attempt stretches the window to 2
    // columns into R[3].
    if (kind == kSecondAttempt && reach + 1 < R[3].m_nLeft) end = R[3].m_nLeft + 2;
    x1 = std::min(end, width - 1);
  }

  CSegmentation::Scratch image(seg, ImageBytes(width, height));
  if (kind == kFirstAttempt) {
    image.CopyFrom(seg.m_pBinaryChar);
  } else {
    // The second attempt does not reuse m_pBinaryChar: the scratch image is cleared, and only the
    // band is binarised again from m_pGray. The level comes from the plate colour and, on white
    // plates, from the lower row's mean ink share.
    std::memset(image.data(), 0, image.size());
    int x0b = x0;
    int x1b = x1;
    if (n == 5) {
      // For five objects, the binarised band starts half the Krio_DisTanceArRect distance past
      // R[0], well left of the search window.
      const int D = util.Krio_DisTanceArRect(R);
      x0b = R[0].m_nRight + D / 2;
      x1b = R[4].m_nLeft;
    }
    const float g = seg.m_bPlateWhite == 1 ? seg.GetPercenAverGroup(R) : 0.0f;
    util.Krio_MonoArea_Improve_InRegion(seg.m_pGray, width, height, x0b, x1b, y0, y1,
                                        LightPlateLevel(seg.m_bPlateWhite, g), image.data(), nullptr);
  }
  // Horizontal lines longer than 1.5 (first attempt) or 1.3 (second attempt) character widths are
  // removed across the whole width, down to y1, before the digits are grown.
  const int lineLength = static_cast<int>((kind == kFirstAttempt ? 1.5f : 1.3f) * Ws);
  util.Krio_EliminateHorzLineMinusSome(image.data(), width, height, lineLength, 0, width, 0, y1,
                                       static_cast<unsigned char>(0), static_cast<unsigned char>(255));

  CCharacterObjArr candidates;
  seg.RegionsGrow_Recdetect(candidates, image.data(), width, height, 0, x0, x1, y0, y1, static_cast<int>(0.7f * Hi),
                            static_cast<int>(0.3f * Hi), static_cast<int>(0.9f * Wi));
  SortByLeft(candidates);
  // Candidates failing KeepDigitCandidate are removed in place, and i advances only past kept
  // ones.
  for (int i = 0; i < candidates.GetSize();) {
    if (KeepDigitCandidate(seg, candidates[i], Hi, kind))
      ++i;
    else
      candidates.RemoveAt(i);
  }
  if (candidates.GetSize() == 0) return 0;

  CCharacterObjGroupArr grouped;
  // The kept candidates must form exactly one group, and the second attempt needs at least two
  // objects in it.
  if (seg.FindGroupCharHaveAllInfor(candidates, 5.5f, 2, 4, grouped, 0) == 0) return 0;
  if (grouped.m_ArrPtrCharObjArr.GetSize() != 1) return 0;
  CCharacterObjArr& digitRow = grouped[0];
  if (digitRow.GetSize() == 0) return 0;
  if (kind == kSecondAttempt && digitRow.GetSize() < 2) return 0;

  // The upper row's digits: the row's first two objects.
  CCharacterObjArr U;
  // Only the group's first two objects become the upper digits; in the first attempt, a single one
  // is enough.
  U.Add(digitRow[0]);
  if (digitRow.GetSize() > 1) U.Add(digitRow[1]);
  SortByLeft(U);
  const CRect BU = GetRectBound_(&U, pixels);
  const float WU = util.Krio_GetWidthChar(U);
  const float HU = util.Krio_GetHeightChar(U);
  U.m_fCharWidth = WU;
  U.m_fCharHeight = HU;

  // Third character: right of the digits above four objects, left of them above five.
  const int ty0 = BU.top > 4 ? BU.top - 4 : 0;
  // The third character's rows span 4 above and below the digits but stop one row above the lower
  // row's bound.
  const int ty1 = std::min(BU.bottom + 4, B.top - 1);
  const int expectedH = static_cast<int>(1.1f * HU);
  int tx0 = 0;
  int tx1 = 0;
  int expectedW = 0;
  if (n == 4) {
    tx0 = U[U.GetSize() - 1].m_nRight + 4;
    tx1 = R[n - 1].m_nLeft;
    // Above four objects, the expected width is 1.2 times the larger of the widest digit and the
    // mean width; above five, it is the whole gap between R[0] and the first digit.
    expectedW = static_cast<int>(1.2f * static_cast<float>(std::max(WidestObject(U), static_cast<int>(WU))));
  } else {
    tx0 = R[0].m_nRight;
    tx1 = U[0].m_nLeft;
    expectedW = tx1 - tx0;
  }

  float bottomAngle = 0.0f;
  float topAngle = 0.0f;
  util.Krio_CalcuAngle_Bottom(bottomAngle, seg.m_ptBottomLine, U, U.GetSize(), -1);
  util.Krio_CalcuAngle_Top(topAngle, seg.m_ptTopLine, U, U.GetSize(), -1);
  seg.m_dLineAngle = std::min(bottomAngle, topAngle);

  // The first attempt restores the binary image, because line removal has already altered it; the
  // second keeps its re-binarised band. Lines are then removed again, down to ty1.
  if (kind == kFirstAttempt) image.CopyFrom(seg.m_pBinaryChar);
  util.Krio_EliminateHorzLineMinusSome(image.data(), width, height, lineLength, 0, width, 0, ty1,
                                       static_cast<unsigned char>(0), static_cast<unsigned char>(255));
  CCharacterObjArr found;
  seg.GetBrokenRectOfRect(image.data(), width, height, expectedH, expectedW, found, tx0, tx1, ty0, ty1, 0);
  // As with the syllable, exactly one candidate that passes FilterOneCharacter and does not read
  // as a digit completes the upper row.
  if (found.GetSize() != 1) return 0;

  CCharacterObj candidate(found[0]);
  if (seg.FilterOneCharacter(seg.m_pGrayCopy, width, height, &candidate, 0) == 0) return 0;
  if (ReadsDigit(candidate)) return 0;
  candidate.m_nType = 101;
  U.Add(candidate);
  SortByLeft(U);

  CCharacterObjArr lower;
  // lower copies rows[0] before rows is cleared, so the result is the upper row and then the lower
  // row, with the upper one marked 100.
  lower.Copy(rows[0]);
  rows.RemoveAll();
  rows.Add(U);
  rows.Add(lower);
  rows[0].m_nPlateRowMark = 100;
  return 1;
}

}  // namespace

// Runs the upper-row search with the first attempt's windows and tests, on the existing binary
// image.
int CSegmentation::GetGroupmissKorea(CCharacterObjGroupArr& rows) { return SearchUpperRow(*this, rows, kFirstAttempt); }

// Runs the upper-row search with the second attempt's re-binarised band and stricter digit tests.
int CSegmentation::GetGroupmissKorea_re(CCharacterObjGroupArr& rows) {
  return SearchUpperRow(*this, rows, kSecondAttempt);
}
