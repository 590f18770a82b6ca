// Skew and shear correction of the grey plate crop: a rotation levels the
// text line (measured on long frame bars, or on the best-aligned character
// row), then a horizontal shear straightens the slanted character strokes
// (measured on the tallest strokes). Also the per-object slope measure, the
// largest-piece filter of a cut-out box, the plate contrast measure and a
// rectangle clamp.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ImageFilter.h"
#include "MySort.h"
#include "Segmentation.h"

namespace {

// Degrees of a slope by the arc tangent, with the constant 3.14, rounded half up.
int RoundedDegrees(float slope) {
  // Truncation after adding 0.5 rounds negatives toward zero: slope 0.1 gives 5.715 degrees, so 6,
  // while -0.1 gives -5.215, so -5.
  return static_cast<int>(std::atan(static_cast<double>(slope)) * 180.0 / 3.14 + 0.5);
}

// Counts both edge rows: top 3 and bottom 10 give 8.
int InclusiveHeight(const CCharacterObj& o) { return o.m_nBottom - o.m_nTop + 1; }

// Replaces buf by a new copy of n bytes of src.
void ReplaceWithCopy(unsigned char*& buf, const unsigned char* src, int n) {
  // The old buffer is freed before src is read, so src must not point into buf; n of 0 or less
  // leaves a zero-length array.
  delete[] buf;
  buf = new unsigned char[n > 0 ? n : 0];
  if (n > 0) std::memcpy(buf, src, static_cast<size_t>(n));
}

}  // namespace

// Each edge is clamped on its own and the edges are not reordered, so the result can be empty;
// e.g. (-5,2,300,40) in bounds 0,0,200,30 becomes (0,2,200,30).
void StandarRect_ImageFilterS(CRect& rect, int minX, int minY, int maxX, int maxY) {
  if (rect.left < minX) rect.left = minX;
  if (rect.left > maxX) rect.left = maxX;
  if (rect.top < minY) rect.top = minY;
  if (rect.top > maxY) rect.top = maxY;
  if (rect.right > maxX) rect.right = maxX;
  if (rect.right < minX) rect.right = minX;
  if (rect.bottom > maxY) rect.bottom = maxY;
  if (rect.bottom < minY) rect.bottom = minY;
}

// Contrast is the integer mean of the absolute difference between each pixel in rect and its local
// average of radius r.
int CSegmentation::Krio_GetConTrassImage(unsigned char* image, int w, int h, int charHeight, CRect rect,
                                         CArray<DATAAVERGRAY*, DATAAVERGRAY*>& cache) {
  // Radius is half the character height, raised to at least 15 and kept below half the image
  // height, with 32 as the upper limit: charHeight 20 gives 10, then 15, then 11 when h is 25.
  int r = static_cast<int>(charHeight * 0.5);
  const int half = (h - 1) / 2;
  if (r < 32) {
    if (r < 15) r = 15;
    if (half <= r) r = half - 1;
  } else {
    r = half > 32 ? 32 : half - 1;
  }

  const int n = w * h > 0 ? w * h : 0;
  Scratch mean(*this, static_cast<size_t>(n));
  Krio_AverGrayRadius(image, w, h, r, mean.data(), cache, m_integral.Get(static_cast<size_t>(n)));

  // rect is a by-value copy, so clamping does not reach the caller; no rows returns 0, and no
  // columns leaves count 0, which is raised to 1 so the result is 0.
  StandarRect_ImageFilterS(rect, 0, 0, w, h);
  if (rect.top >= rect.bottom) return 0;

  int sum = 0;
  int count = 0;
  for (int y = rect.top; y < rect.bottom; y++) {
    for (int x = rect.left; x < rect.right; x++) {
      const int i = y * w + x;
      sum += std::abs(static_cast<int>(image[i]) - static_cast<int>(mean[static_cast<size_t>(i)]));
      count++;
    }
  }
  if (count < 1) count = 1;
  return sum / count;
}

// Groups equal-valued non-255 pixels by breadth-first growth over the eight offsets in
// g_PixBoundS. The piece with the largest bounding box (box area, not pixel count) is kept, and on
// equal area the piece found first wins.
void CSegmentation::FilterCharacter(unsigned char* container, int W, int H, CRect& rect) {
  if (W < 1 || H < 1) return;
  const int n = W * H;
  // Region label of every pixel (0 = not visited); the largest box wins.
  std::vector<int> label(static_cast<size_t>(n), 0);
  std::vector<int> queue(static_cast<size_t>(n));
  int nextLabel = 0;
  int bestLabel = 0;
  int bestArea = -1;
  int bL = 0, bT = 0, bR = 0, bB = 0;

  for (int start = 0; start < n; start++) {
    if (container[start] == 255 || label[static_cast<size_t>(start)] != 0) continue;
    const unsigned char value = container[start];
    nextLabel++;
    label[static_cast<size_t>(start)] = nextLabel;
    int head = 0, tail = 0;
    queue[static_cast<size_t>(tail++)] = start;
    int l = start % W, r = l, t = start / W, b = t;
    while (head < tail) {
      const int p = queue[static_cast<size_t>(head++)];
      const int px = p % W, py = p / W;
      if (px < l) l = px;
      if (px > r) r = px;
      if (py < t) t = py;
      if (py > b) b = py;
      for (int k = 0; k < 8; k++) {
        const int nx = px + g_PixBoundS[2 * k];
        const int ny = py + g_PixBoundS[2 * k + 1];
        if (nx < 0 || nx >= W || ny < 0 || ny >= H) continue;
        const int q = ny * W + nx;
        if (label[static_cast<size_t>(q)] != 0 || container[q] != value) continue;
        label[static_cast<size_t>(q)] = nextLabel;
        queue[static_cast<size_t>(tail++)] = q;
      }
    }
    const int area = (r - l + 1) * (b - t + 1);
    if (area > bestArea) {
      bestArea = area;
      bestLabel = nextLabel;
      bL = l;
      bT = t;
      bR = r;
      bB = b;
    }
  }
  // A container that is all 255 is left untouched.
  if (bestLabel == 0) return;

  // The winner's box span must be within tolerance of H, otherwise nothing changes: H 30 gives
  // tolerance 10, and H 9 gives 3.
  const int tolerance = H > 11 ? H / 3 : 3;
  if (std::abs(H - (bB - bT)) > tolerance) return;

  // The winner alone, moved so that its box starts at the top-left corner.
  std::vector<unsigned char> mask(static_cast<size_t>(n), 255);
  // Only the winner's own pixels are copied; other pieces lying inside its box become 255.
  for (int y = bT; y <= bB; y++)
    for (int x = bL; x <= bR; x++)
      if (label[static_cast<size_t>(y * W + x)] == bestLabel)
        mask[static_cast<size_t>((y - bT) * W + (x - bL))] = 0;
  std::memcpy(container, mask.data(), static_cast<size_t>(n));

  // rect moves by the winner's offset; its right and bottom are left plus span, so both stay
  // inclusive edges.
  rect.left += bL;
  rect.top += bT;
  rect.right = rect.left + (bR - bL);
  rect.bottom = rect.top + (bB - bT);
}

// Returns 0 with slope 0 for a box that reaches outside the image, otherwise 1. mode 0 selects the
// horizontal measure; any other mode selects the other measure, which also fills count and takes
// flag. anchor and count are written only by those calls.
int CSegmentation::GetAnglefromObject(unsigned char* binary, int w, int h, CCharacterObj& obj, int mode,
                                      float& slope, CPoint& anchor, int& count, int flag, int* extra) {
  CRect rc(obj.m_nLeft, obj.m_nTop, obj.m_nRight, obj.m_nBottom);
  const int W = rc.right - rc.left + 1;
  const int H = rc.bottom - rc.top + 1;
  // Only a box that lies inside the image can be cut out.
  if (W < 1 || H < 1 || rc.left < 0 || rc.top < 0 || rc.right >= w || rc.bottom >= h) {
    slope = 0.0f;
    return 0;
  }
  std::vector<unsigned char> container(static_cast<size_t>((W + 1) * (H + 1)), 255);
  m_pImageUtility->Krio_GetCharContainerFromRectSpecial(binary, w, h, rc, container.data());
  FilterCharacter(container.data(), W, H, rc);

  if (mode == 0) {
    // fromRight is 1 when the object's centre lies left of the image middle; e.g. w 200 and
    // columns 20 to 60 give centre 40, so 1.
    const int fromRight = (obj.m_nLeft + obj.m_nRight) / 2 < w / 2 ? 1 : 0;
    Krio_GetAnglefromCharcontainer_Hor(container.data(), W, H, slope, anchor, fromRight, 0.8f, 1.2f, 3, extra);
  } else {
    Krio_GetAnglefromCharcontainer(container.data(), W, H, slope, anchor, count, flag);
  }
  return 1;
}

// out always starts as a copy of image, so it holds the input even when neither step applies.
// Shearing works on the possibly rotated out at its new size, and the return value is 1 if either
// step took effect.
int CSegmentation::RotateAndPush(unsigned char* image, int w, int h, int /*unused1*/, int /*unused2*/,
                                 unsigned char*& out, int& outW, int& outH, int& rotated, int& sheared,
                                 float& angleRotate, float& angleShear, int doRotate, int doShear,
                                 int matrixBias) {
  CImageUtility* u = m_pImageUtility;

  ReplaceWithCopy(out, image, w * h);
  outW = w;
  outH = h;
  rotated = 0;
  sheared = 0;
  angleRotate = 0.0f;
  angleShear = 0.0f;

  // contrast stays 0 unless it is measured in the rotation step; the shear step chooses its window
  // from it.
  int contrast = 0;

  if (doRotate != 0) {
    // Contrast tuning of the vertical binarisation.
    int t = u->ThreshMonoVerRot;
    int m = u->MatricMonoVerRot;
    // A contrast of 0 leaves the defaults from the utility object in place.
    if (u->CheckGrayForRotateAndPush != 0 && m_bPlateWhite == 0) {
      contrast = Krio_GetConTrassImage(image, w, h, 20, CRect(0, 0, w, h), u->m_arrDataAver[0]);
      if (contrast >= 1 && contrast <= 7) {
        t = 1;
        m = 5;
      } else if (contrast >= 8 && contrast <= 11) {
        t = 2;
        m = 5;
      } else if (contrast >= 12 && contrast <= 29) {
        t = 4;
        m = 3;
      } else if (contrast >= 30) {
        t = 5;
        m = 2;
      }
    }

    const int n = w * h;
    Scratch src(*this, image, static_cast<size_t>(n));
    Scratch bin(*this, static_cast<size_t>(n), 255);
    Krio_DS_8Bit_Gray_MonoImage_Ver(src.data(), w, h, t, m - matrixBias, u->ThresDiffPercentVerRot, bin.data());

    // Regions of the vertical binarisation, widest first.
    m_arrRawObj.RemoveAll();
    RegionsGrow_Recdetect(m_arrRawObj, bin.data(), w, h, 0, 1, w, 0, h, h, 0, w);
    // Regions with right-left of 3 or less are dropped. When StickSymBolTop is 2, only elongated
    // regions stay: width/height of at least 7 in the upper half and at least 4 in the lower half.
    m_arrRawObj.RemoveIf([&](const CCharacterObj& o) {
      if (o.m_nRight - o.m_nLeft <= 3) return true;
      if (u->StickSymBolTop != 2) return false;
      const float ratio = static_cast<float>(o.m_nRight - o.m_nLeft + 1) / static_cast<float>(o.m_nBottom - o.m_nTop + 1);
      return o.m_nTop < h / 2 ? ratio < 7.0f : ratio < 4.0f;
    });
    if (m_arrRawObj.GetSize() > 1)
      MyQsort(m_arrRawObj.GetData(), static_cast<size_t>(m_arrRawObj.GetSize()), sizeof(CCharacterObj),
              CharObj_LengWidth);

    // Bars: the leading regions at least minWide pixels wide.
    const int minWide = w / 9 > 45 ? w / 9 : 45;
    int nBars = 0;
    while (nBars < m_arrRawObj.GetSize() &&
           m_arrRawObj[nBars].m_nRight - m_arrRawObj[nBars].m_nLeft >= minWide - 1)
      nBars++;

    bool measured = false;
    float slope = 0.0f;
    if (nBars > 0) {
      measured = true;
      bool lowBar = false;
      for (int i = 0; i < nBars; i++)
        if (m_arrRawObj[i].m_nTop > h / 2) lowBar = true;
      // This applies with StickSymBolTop 1, at least two bars and one bar in the lower half; upper
      // bars steeper than 5 degrees are then skipped.
      const bool dropSteepUpper = u->StickSymBolTop == 1 && nBars >= 2 && lowBar;
      int bestCount = 0;
      bool found = false;
      for (int i = 0; i < nBars; i++) {
        CCharacterObj bar = m_arrRawObj[i];
        const bool upper = bar.m_nTop < h / 2;
        const int flag = (u->StickSymBolTop == 1 && upper) ? 1 : 0;
        float barSlope = 0.0f;
        CPoint anchor(0, 0);
        int count = 0;
        GetAnglefromObject(bin.data(), w, h, bar, 1, barSlope, anchor, count, flag, nullptr);
        if (dropSteepUpper && upper && std::abs(RoundedDegrees(barSlope)) > 5) continue;
        // The bar with the largest count above minWide-6 gives the slope, and on a tie the first
        // such bar wins. If no bar qualifies, slope stays 0 yet rotation is still attempted.
        if (count > minWide - 6 && (!found || count > bestCount)) {
          found = true;
          bestCount = count;
          slope = barSlope;
        }
      }
    } else if (m_arrRawObj.GetSize() < u->maxObjobjectForRotate) {
      CCharacterObjGroupArr rows;
      FindGroupCharHaveAllInfor_Angle(m_arrRawObj, 6.0f, 4, 20, rows);
      const int nRows = rows.m_ArrPtrCharObjArr.GetSize();
      if (nRows > 0) {
        int best = 0;
        // For every pair in a row, each of top and bottom adds 1 when the later object lies higher
        // and -1 otherwise; three steadily rising objects score 6. The row with the largest
        // absolute vote wins, and on a tie the earlier row wins.
        if (nRows > 1) {
          int bestVote = -1;
          for (int r = 0; r < nRows; r++) {
            CCharacterObjArr& row = rows[r];
            int vote = 0;
            for (int i = 0; i < row.GetSize(); i++)
              for (int j = i + 1; j < row.GetSize(); j++) {
                vote += row[j].m_nTop < row[i].m_nTop ? 1 : -1;
                vote += row[j].m_nBottom < row[i].m_nBottom ? 1 : -1;
              }
            if (std::abs(vote) > bestVote) {
              bestVote = std::abs(vote);
              best = r;
            }
          }
        }
        CCharacterObjArr& row = rows[best];
        CPoint anchor(0, 0);
        u->Krio_CalcuAngle_Bottom(slope, anchor, row, row.GetSize(), -1);
        measured = true;
      }
    }

    if (measured) {
      CRect rcIn(0, 0, w, h);
      CRect rcOut(0, 0, w, h);
      unsigned char* rot = nullptr;
      int W = 0, H = 0;
      float angle = 0.0f;
      // On success the image size changes, so w and h are updated before shearing; rot is freed on
      // both outcomes.
      if (Krio_RotatePlate_Release_FULL_2(image, w, h, nullptr, rcIn, rcOut, slope, rot, W, H, 1, angle, 0,
                                          u->MaxAngle2MovePlateLine, u->AngleMinforRotate, u->MaxAngleForRaw)) {
        ReplaceWithCopy(out, rot, W * H);
        w = W;
        h = H;
        rotated = 1;
        angleRotate = angle;
      }
      delete[] rot;
    }
  }

  if (doShear != 0) {
    // Window and parameters of the horizontal binarisation.
    const int s = std::abs(static_cast<int>(std::tan(angleRotate * 3.14 / 180) * h + 0.5));
    int x0, x1, t, m;
    if (contrast > 0) {
      const int M = w - s;
      int margin;
      if (contrast <= 12) {
        margin = 7; t = 1; m = 5;
      } else if (contrast <= 16) {
        margin = 6; t = 2; m = 4;
      } else if (contrast <= 24) {
        margin = 5; t = 4; m = 3;
      } else if (contrast <= 30) {
        margin = 5; t = 5; m = 3;
      } else {
        margin = 4; t = 5; m = 2;
      }
      // e.g. contrast 20, w 200 and s 4 give margin 5, so the window is 9 to 191.
      x0 = s + margin < w - 1 ? s + margin : w - 1;
      x1 = M - margin > 0 ? M - margin : 0;
    } else if (rotated != 0) {
      x0 = s + u->MatricMonoHorRot + 2 < w - 1 ? s + u->MatricMonoHorRot + 2 : w - 1;
      x1 = w - s - u->MatricMonoHorRot > 2 ? w - s - u->MatricMonoHorRot - 2 : 0;
      t = u->ThreshMonoHorRot;
      m = u->MatricMonoHorRot;
    } else {
      // Without contrast or rotation the window is the middle 23/25 of the width: w 200 gives 8 to
      // 192.
      x0 = w / 25;
      x1 = 24 * w / 25;
      t = u->ThreshMonoHorRot;
      m = u->MatricMonoHorRot;
    }

    const int n = w * h;
    Scratch src(*this, out, static_cast<size_t>(n));
    Scratch binH(*this, static_cast<size_t>(n), 255);
    Krio_DS_Gray_MonoImage_Hor(src.data(), w, h, t, m - matrixBias, u->ThresDiffPercentHorRot, binH.data());

    // Strokes: tall regions of the horizontal binarisation.
    int minH = h > 27 ? h / 4 : 7;
    if (m_bPlateWhite == 0) {
      minH = static_cast<int>(1.2f * m_pGroupChar->m_fCharHeight - 1.0f);
      if (minH < 7) minH = 7;
    }
    m_arrRawObj.RemoveAll();
    RegionsGrow_Recdetect(m_arrRawObj, binH.data(), w, h, 0, x0 + 1, x1, 1, h - 1, h, minH,
                          u->ModeRotateAndPush != 0 ? w / 3 : w / 6);
    if (m_bPlateWhite == 1)
      m_arrRawObj.RemoveIf([this](const CCharacterObj& o) {
        return o.m_nLeft > m_rcPlate.left && o.m_nRight < m_rcPlate.right;
      });
    if (m_arrRawObj.GetSize() > 1)
      MyQsort(m_arrRawObj.GetData(), static_cast<size_t>(m_arrRawObj.GetSize()), sizeof(CCharacterObj),
              CharObj_LengHeight);
    // Only the six tallest regions are kept, so nReg is at most 6 below.
    if (m_arrRawObj.GetSize() > 6) m_arrRawObj.SetSize(6, -1);

    const int nReg = m_arrRawObj.GetSize();
    int meanH = 0;
    if (nReg > 0) {
      int sumH = 0;
      for (int i = 0; i < nReg; i++) sumH += InclusiveHeight(m_arrRawObj[i]);
      meanH = sumH / nReg;
    }
    CCharacterObjArr byLeft;
    byLeft.Copy(m_arrRawObj);
    if (nReg > 1)
      MyQsort(byLeft.GetData(), static_cast<size_t>(nReg), sizeof(CCharacterObj), CharObj_Horz_Compare);

    auto strokeSlope = [&](CCharacterObj obj) {
      float value = 0.0f;
      CPoint anchor(0, 0);
      int count = 0;
      GetAnglefromObject(binH.data(), w, h, obj, 0, value, anchor, count, 0, nullptr);
      return value;
    };

    float slope = 0.0f;
    bool decided = false;
    // a is the last of the first two regions in byLeft taller than 1.3 times meanH, and b likewise
    // among the last two; with meanH 20 the limit is 26. When nReg is 2, a and b can be the same
    // region.
    if (nReg >= 2) {
      const float tall = 1.3f * meanH;
      int a = -1, b = -1;
      for (int i = 0; i < 2; i++)
        if (InclusiveHeight(byLeft[i]) > tall) a = i;
      for (int i = nReg - 2; i < nReg; i++)
        if (InclusiveHeight(byLeft[i]) > tall) b = i;
      if (a >= 0 && b >= 0) {
        slope = (strokeSlope(byLeft[a]) + strokeSlope(byLeft[b])) / 2;
        decided = true;
      } else if (InclusiveHeight(byLeft[0]) >= 0.95f * meanH && InclusiveHeight(byLeft[nReg - 1]) >= 0.95f * meanH) {
        const float p = strokeSlope(byLeft[0]);
        const float q = strokeSlope(byLeft[nReg - 1]);
        // End slopes within 3 degrees are averaged. When matrixBias is 1 and they disagree, the
        // slope of smaller magnitude is taken.
        if (std::abs(RoundedDegrees(p) - RoundedDegrees(q)) <= 3) {
          slope = (p + q) / 2;
          decided = true;
        } else if (matrixBias == 1) {
          slope = std::fabs(q) < std::fabs(p) ? q : p;
          decided = true;
        }
      }
    }
    if (!decided) {
      // Vote over the slopes of all strokes, tallest first.
      CArray<float, float> slopes;
      int zeros = 0;
      int vote = 0;
      for (int i = 0; i < nReg; i++) {
        const float v = strokeSlope(m_arrRawObj[i]);
        slopes.Add(v);
        // The int cast truncates, so any slope of magnitude below 1 counts as zero.
        if (static_cast<int>(v) == 0)
          zeros++;
        else
          vote += v < 0 ? 1 : -1;
      }
      // With at most six regions this threshold is always 2.
      const int zMin = nReg <= 5 ? 2 : nReg / 3;
      if (zeros >= zMin) {
        slope = 0.0f;
      } else if (vote == 0) {
        slope = CImageUtility::Krio_GetValueAver(slopes, 1.2f, 0.8f);
      } else if (std::abs(vote) <= (nReg > 3 ? nReg / 4 : 1)) {
        // A weak vote averages the slopes of the two tallest strokes, and m_arrRawObj itself is
        // cut to two entries.
        if (m_arrRawObj.GetSize() > 2) m_arrRawObj.SetSize(2, -1);
        const int k = nReg < 2 ? nReg : 2;
        float sum = 0.0f;
        for (int i = 0; i < k; i++) sum += slopes[i];
        slope = k > 0 ? sum / k : 0.0f;
      } else {
        // A positive vote means negative slopes were the majority. Up to three slopes of that sign
        // are averaged, taken from strokes at least 0.85 times the tallest, and the loop stops at
        // the first shorter stroke.
        const bool wantNegative = vote > 0;
        const float tallest = static_cast<float>(nReg > 0 ? InclusiveHeight(m_arrRawObj[0]) : 0);
        float sum = 0.0f;
        int k = 0;
        for (int i = 0; i < nReg && k < 3; i++) {
          if (!(InclusiveHeight(m_arrRawObj[i]) > 0.85f * tallest)) break;
          const float v = slopes[i];
          if (wantNegative ? v < 0 : v > 0) {
            sum += v;
            k++;
          }
        }
        slope = k > 0 ? sum / k : 0.0f;
      }
    }

    CRect rcIn(0, 0, w, h);
    CRect rcOut(0, 0, w, h);
    unsigned char* moved = nullptr;
    int W = 0, H = 0;
    float angle = 0.0f;
    // The shear uses the negated slope; on success out and the size are replaced, and moved is
    // freed on both outcomes.
    if (Krio_MoveLine_FULL_2(out, w, h, nullptr, -slope, W, H, moved, rcIn, rcOut, 1, angle,
                             static_cast<int>(angleRotate), 0, u->MaxAngle2MovePlateLine, u->AngleMinforRotate, 0,
                             20)) {
      ReplaceWithCopy(out, moved, W * H);
      w = W;
      h = H;
      sheared = 1;
      angleShear = angle;
    }
    delete[] moved;
  }

  outW = w;
  outH = h;
  return (rotated != 0 || sheared != 0) ? 1 : 0;
}
