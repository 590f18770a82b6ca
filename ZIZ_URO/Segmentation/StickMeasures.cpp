// Measures and repairs of single character objects against their
// surroundings in the binary plate: how far the dominant ink region around an
// object overhangs its box, the mean ink share of a row, joining ink found at
// the neighbours' height to a too-short object, and splitting objects joined
// by a thin bridge through a second binarisation.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CharShapeScore.h"
#include "MySort.h"
#include "Segmentation.h"

namespace {

// Box sizes count both edge pixels, so left 5 and right 14 give width 10.
int BoxWidth(const CCharacterObj& o) { return o.m_nRight - o.m_nLeft + 1; }
int BoxHeight(const CCharacterObj& o) { return o.m_nBottom - o.m_nTop + 1; }

// Types whose overhang counts only outward (found, rebuilt or multi-letter objects).
bool OutwardOnly(const CCharacterObj& o) { return o.m_nType == 3 || o.m_nType == 4 || o.m_nType == 9; }

// Percentage 100 * d / ref, truncated from single precision.
int Percent(int d, float ref) { return (int)((float)(100 * d) / ref); }

// Grows u to the bounding box of u and r; the other fields of u are untouched.
void UniteBox(CCharacterObj& u, const CCharacterObj& r) {
  if (r.m_nLeft < u.m_nLeft) u.m_nLeft = r.m_nLeft;
  if (r.m_nTop < u.m_nTop) u.m_nTop = r.m_nTop;
  if (r.m_nRight > u.m_nRight) u.m_nRight = r.m_nRight;
  if (r.m_nBottom > u.m_nBottom) u.m_nBottom = r.m_nBottom;
}

}  // namespace

// Measures how far the tallest ink region grown around o reaches above and below its box, as
// truncated percentages of the reference height H, and stores them in m_nStickTop and
// m_nStickBottom. It returns 1 on every path. m_fFeature[0] is set to 1 only when a region was
// found, so early returns leave the measures and the flag unchanged.
int CSegmentation::FindPercentbystick(unsigned char* image, int width, int height, float H, CCharacterObj& o) {
  // A non-positive reference height gives no measure.
  if (!(H > 0.0f)) return 1;
  int w = o.m_nRight - o.m_nLeft;
  int hh = BoxHeight(o);
  int maxWidth = (int)(1.2f * (float)(w + 1));
  // The width limit is 1.2 box widths but never less than the width plus 4: a 10-column box (w =
  // 9) gets 14, and a 40-column box gets 48.
  if (maxWidth <= w + 5) maxWidth = w + 5;
  CCharacterObjArr regions;
  // The search band runs from one column left of the box to two columns right of it, and 0.3 H
  // above and below it.
  RegionsGrow_Recdetect(regions, image, width, height, 0, o.m_nLeft - 1, o.m_nRight + 2,
                        (int)(o.m_nTop - 0.3f * H), (int)(o.m_nBottom + 0.3f * H), (int)(hh + 0.8f * H),
                        (int)(0.2f * hh), maxWidth);
  if (regions.GetSize() == 0) return 1;

  // The tallest region; the later one on equal heights.
  int best = 0;
  for (int i = 1; i < regions.GetSize(); i++)
    if (BoxHeight(regions[i]) >= BoxHeight(regions[best])) best = i;
  const CCharacterObj& R = regions[best];

  // Outward-only types score 0 where the region lies inside the box, while other types also count
  // a region that stops short. For example, with H = 20, a region top 7 rows below the box top
  // gives 0 here but 35 in the other branch.
  if (OutwardOnly(o)) {
    o.m_nStickTop = Percent(std::max(o.m_nTop - R.m_nTop, 0), H);
    o.m_nStickBottom = Percent(std::max(R.m_nBottom - o.m_nBottom, 0), H);
  } else {
    o.m_nStickTop = Percent(std::abs(R.m_nTop - o.m_nTop), H);
    o.m_nStickBottom = Percent(std::abs(R.m_nBottom - o.m_nBottom), H);
  }
  o.m_fFeature[0] = 1.0f;
  return 1;
}

// Works like FindPercentbystick with four differences: H is ignored and the object's own height is
// the reference, the band reaches 0.3 box widths sideways (clamped to the image), the largest-area
// region is chosen, and all four sides are measured. As there, the measures and m_fFeature[0]
// change only when a region was found.
int CSegmentation::FindPercentbystickNear(unsigned char* image, int width, int height, float /*H*/,
                                          CCharacterObj& o) {
  int w = o.m_nRight - o.m_nLeft;
  int hh = BoxHeight(o);
  // The object's own height is the reference; an empty box gives no measure.
  if (hh < 1) return 1;
  int x0 = std::max((int)(o.m_nLeft - 0.3f * (float)(w + 1)), 0);
  int x1 = std::min((int)(o.m_nRight + 0.3f * (float)(w + 1)), width - 1);
  // Regions up to 5.2 box widths wide are allowed, far wider than the object itself.
  int maxWidth = (int)(5.2f * (float)(w + 1));
  if (maxWidth <= w + 5) maxWidth = w + 5;
  CCharacterObjArr regions;
  RegionsGrow_Recdetect(regions, image, width, height, 0, x0, x1, (int)(o.m_nTop - 0.3f * hh),
                        (int)(o.m_nBottom + 0.3f * hh), (int)(1.8f * hh), (int)(0.2f * hh), maxWidth);
  if (regions.GetSize() == 0) return 1;

  // The region with the largest box; the later one on equal areas.
  int best = 0;
  for (int i = 1; i < regions.GetSize(); i++)
    if (BoxWidth(regions[i]) * BoxHeight(regions[i]) >= BoxWidth(regions[best]) * BoxHeight(regions[best]))
      best = i;
  const CCharacterObj& R = regions[best];
  float ref = (float)hh;

  if (OutwardOnly(o)) {
    o.m_nStickTop = Percent(std::max(o.m_nTop - R.m_nTop, 0), ref);
    o.m_nStickBottom = Percent(std::max(R.m_nBottom - o.m_nBottom, 0), ref);
  } else {
    o.m_nStickTop = Percent(std::abs(R.m_nTop - o.m_nTop), ref);
    o.m_nStickBottom = Percent(std::abs(R.m_nBottom - o.m_nBottom), ref);
  }
  // Sideways overhang is always the absolute difference, whatever the type: with a 20-row object,
  // a region starting 3 columns further left gives 15.
  o.m_nStickLeft = Percent(std::abs(R.m_nLeft - o.m_nLeft), ref);
  o.m_nStickRight = Percent(std::abs(R.m_nRight - o.m_nRight), ref);
  o.m_fFeature[0] = 1.0f;
  return 1;
}

// Returns the mean ink share of the row's objects on m_pBinaryChar, with each percentage divided
// by 100. Objects read as '!' or '1' are left out, and when none remain the result is 0.5.
float CSegmentation::GetPercenAverGroup(CCharacterObjArr& row) {
  float sum = 0.0f;
  int count = 0;
  for (int i = 0; i < row.GetSize(); i++) {
    CCharacterObj& o = row[i];
    char c = o.m_best.m_szText[0];
    if (c == '!' || c == '1') continue;
    float p;
    m_pImageUtility->GetPercentInRect(m_pBinaryChar, m_nWidth, m_nHeight, o.GetRect(), p);
    sum += p / 100;
    count++;
  }
  return count > 0 ? sum / count : 0.5f;
}

// Sets inkShare from o's box in image and fills histogram with the 256-level gray histogram of the
// same box in m_pGrayCopy. It then sets threshold to a gray level searched between the 30th and
// 60th percentiles of that histogram. threshold stays 128 when the histogram is empty or no split
// in that range qualifies, and the return value is 1 either way.
int CSegmentation::GetGrayForMonoRegion(unsigned char* image, int width, int height, CCharacterObj& o,
                                        int& threshold, float& inkShare, int*& histogram) {
  CRect rc = o.GetRect();
  float p;
  m_pImageUtility->GetPercentInRect(image, width, height, rc, p);
  inkShare = p / 100;
  m_pImageUtility->Krio_AnalyseGrayRect(m_pGrayCopy, width, height, rc, histogram, 256);
  threshold = 128;

  // Percentile table of the histogram folded into 64 bins of 4 levels.
  int total = 0;
  for (int g = 0; g < 256; g++) total += histogram[g];
  if (total <= 0) return 1;
  int P[100];
  std::memset(P, 0, sizeof(P));
  int cumulative = 0;
  for (int bin = 0; bin < 64; bin++) {
    cumulative += histogram[4 * bin] + histogram[4 * bin + 1] + histogram[4 * bin + 2] + histogram[4 * bin + 3];
    int q = (int)(100.0f * (float)cumulative / (float)total + 0.5f);
    if (q > 99) q = 99;
    // Percent values only grow with the bin, so a percent reached by several bins keeps the last
    // of them. For example, if bins 9 and 10 both round to 30, P[30] is 10 and lo becomes 40.
    P[q] = bin;
  }
  // Percent values skipped by a jump in the cumulative count inherit the previous entry, so P[30]
  // and P[60] name the last bin reached at or before that share.
  for (int q = 1; q <= 98; q++)
    if (P[q] == 0) P[q] = P[q - 1];

  int lo = 4 * P[30];
  // The search never stops below level 40, even for a very dark box.
  int hi = std::max(4 * P[60], 40);

  // Two classes split at t; the threshold maximises the distance of their means.
  int lowCount = 0, highCount = 0;
  double lowSum = 0.0, highSum = 0.0;
  // At first, levels below lo form the low class. Each step of the next loop moves level t from
  // the high class to the low, so at step t the classes are levels up to t and levels above it.
  for (int g = 0; g < 256; g++) {
    if (g < lo) {
      lowCount += histogram[g];
      lowSum += (double)g * histogram[g];
    } else {
      highCount += histogram[g];
      highSum += (double)g * histogram[g];
    }
  }
  float bestDistance = 0.0f;
  for (int t = lo; t < hi && t < 256; t++) {
    lowCount += histogram[t];
    lowSum += (double)t * histogram[t];
    highCount -= histogram[t];
    highSum -= (double)t * histogram[t];
    // Steps with no weight left above t, or nothing below it, are skipped, so neither mean is
    // taken over an empty class.
    if (!(highSum > 0.0) || lowCount <= 0) continue;
    float highMean = (float)highSum / (float)std::max(highCount, 1);
    float lowMean = (float)lowSum / (float)std::max(lowCount, 1);
    float d = highMean - lowMean;
    if (d > bestDistance) {
      bestDistance = d;
      threshold = t;
    }
  }
  return 1;
}

// Tries to grow each object that is 0.65 to 1.1 of the row's character width and 0.6 to 0.9 of its
// height, by joining the ink found in its own columns at its neighbours' height. W and H are read
// from row.m_fCharWidth and m_fCharHeight, so these must be set before the call. Objects are
// replaced in place, and the count never changes.
int CSegmentation::GetCharApart(CCharacterObjArr& row) {
  int n = row.GetSize();
  if (n <= 2) return n;
  for (int i = 0; i < n; i++) {
    CCharacterObj& o = row[i];
    float W = row.m_fCharWidth, H = row.m_fCharHeight;
    int ow = BoxWidth(o), oh = BoxHeight(o);
    if (!(0.65f * W < ow && ow < 1.1f * W && 0.6f * H < oh && oh < 0.9f * H)) continue;

    // Columns of the object at the height of its neighbours.
    int x0, x1, y0, y1;
    // The first and last objects take their single neighbour's rows, widened by one each way,
    // while a middle object takes only the rows shared by both neighbours. Columns never go past a
    // neighbour's near edge.
    if (i == 0) {
      const CCharacterObj& next = row[1];
      x0 = o.m_nLeft;
      x1 = std::min(o.m_nRight, next.m_nLeft);
      y0 = next.m_nTop - 1;
      y1 = next.m_nBottom + 1;
    } else if (i == n - 1) {
      const CCharacterObj& prev = row[i - 1];
      x0 = std::max(o.m_nLeft, prev.m_nRight);
      x1 = o.m_nRight;
      y0 = prev.m_nTop - 1;
      y1 = prev.m_nBottom + 1;
    } else {
      const CCharacterObj& prev = row[i - 1];
      const CCharacterObj& next = row[i + 1];
      x0 = std::max(o.m_nLeft, prev.m_nRight);
      x1 = std::min(o.m_nRight, next.m_nLeft);
      y0 = std::max(prev.m_nTop, next.m_nTop);
      y1 = std::min(prev.m_nBottom, next.m_nBottom);
    }
    CCharacterObjArr regions;
    RegionsGrow_Recdetect(regions, m_pBinaryChar, m_nWidth, m_nHeight, 0, x0, x1, y0, y1,
                          (o.m_nBottom - o.m_nTop) + 2, 1, (o.m_nRight - o.m_nLeft) + 2);

    CCharacterObj U = o;
    for (int r = 0; r < regions.GetSize(); r++) {
      UniteBox(U, regions[r]);
      U.m_nPixelCount += regions[r].m_nPixelCount;
    }
    // Only a union that adds height to the object goes on to be scored.
    if (BoxHeight(U) <= oh) continue;

    float errorU = GetErrorOCR(U, 0);
    // A nonzero m_fFeature[6] serves as the object's cached recognition error instead of running
    // recognition again.
    float errorO = o.m_fFeature[6] != 0.0f ? o.m_fFeature[6] : GetErrorOCR(o, 0);
    // A lower CharShapeScore marks the better shape, so the union replaces the object only when it
    // scores strictly lower. Type 4 makes later overhang measures count outward only.
    if (CharShapeScore(o, W, H, errorO) > CharShapeScore(U, W, H, errorU)) {
      U.m_nType = 4;
      row[i] = U;
    }
  }
  return row.GetSize();
}

// Splits objects 2.8 to 4 character widths wide into the pieces found after binarising their box
// again at a lower ink share. It does nothing when BoundRectByStickNoise is 0; otherwise W and H
// are stored in the row first. If any adjacent sorted pieces overlap, the whole pass ends at once,
// leaving that object and all later ones unchanged while earlier splits stay.
int CSegmentation::SplitCharByBridge(CCharacterObjArr& row) {
  if (m_pImageUtility->BoundRectByStickNoise == 0) return row.GetSize();

  float W = m_pImageUtility->Krio_GetWidthChar(row);
  // H is floored at 1 so the height term of the piece score never divides by zero.
  float H = std::max(m_pImageUtility->Krio_GetHeightChar(row), 1.0f);
  row.m_fCharWidth = W;
  row.m_fCharHeight = H;
  // One image-sized buffer is reused for every object and is freed on both exits.
  size_t size = (size_t)m_nWidth * m_nHeight;
  unsigned char* buffer = new unsigned char[size];

  for (int i = 0; i < row.GetSize(); i++) {
    CCharacterObj o = row[i];
    int ow = BoxWidth(o);
    if (!(2.8f * W < ow && ow < 4.0f * W)) continue;

    // Binarise the box again at a lower ink share, capped at its best threshold.
    int t;
    float s;
    int* hist = nullptr;
    GetGrayForMonoRegion(m_pBinary, m_nWidth, m_nHeight, o, t, s, hist);
    // q is the smaller of s and max(s - 0.2, 0.28): s = 0.6 gives 0.4, s = 0.4 gives 0.28, and s =
    // 0.25 stays 0.25, so the new share never exceeds the measured one.
    float q = std::max(s - 0.2f, 0.28f) > s ? s : std::max(s - 0.2f, 0.28f);
    // Only the box is written: everything around it reads as background.
    std::memset(buffer, 255, size);
    m_pImageUtility->GetCharContainerFromImage_RAW(m_pGrayCopy, m_nWidth, m_nHeight, q, t, o.GetRect(), hist, 256,
                                                   buffer);
    // The pieces go into the member m_arrRawObj, which the checks below read.
    RegionsGrow_Recdetect(m_arrRawObj, buffer, m_nWidth, m_nHeight, 0, o.m_nLeft, o.m_nRight + 1, o.m_nTop - 1,
                          o.m_nBottom + 1, (int)(1.2f * H), (int)(0.8f * H), (int)(2.2f * W));
    // After sorting with CharObj_Horz_Compare, the overlap test compares each piece only with the
    // next one.
    MyQsort(m_arrRawObj.GetData(), (size_t)m_arrRawObj.GetSize(), sizeof(CCharacterObj), CharObj_Horz_Compare);

    // Pieces that still overlap strongly mean the bridge did not break.
    for (int k = 0; k + 1 < m_arrRawObj.GetSize(); k++) {
      if (m_pImageUtility->Krio_GetAreaRect(m_arrRawObj[k].GetRect(), m_arrRawObj[k + 1].GetRect()) != 0) {
        delete[] buffer;
        return row.GetSize();
      }
    }

    W = m_pImageUtility->Krio_GetWidthChar(row, i);
    row.m_fCharWidth = W;

    bool removed = false;
    for (int k = 0; k < m_arrRawObj.GetSize(); k++) {
      const CCharacterObj& p = m_arrRawObj[k];
      float pw = (float)BoxWidth(p), ph = (float)BoxHeight(p);
      float score = 0.0f;
      // Each piece is scored against one, two and three character widths, stopping at the first
      // multiple that scores 4 or less. With W = 10 and H = 20, an 11x19 piece scores 1.75 at one
      // width, and a 21x20 piece scores 16.5 at one width but 0.75 at two.
      for (int mult = 1; mult <= 3; mult++) {
        score = 15.0f * std::fabs(1.0f - pw / std::max(mult * W, 1.0f)) +
                5.0f * std::fabs(1.0f - ph / std::max(H, 1.0f));
        if (!(score > 4.0f)) break;
      }
      // A score of exactly 4 ends the loop but is not accepted.
      if (score < 4.0f) {
        if (!removed) {
          // The original object is removed once, on the first accepted piece; if no piece is
          // accepted, it stays in the row.
          row.RemoveAt(i, 1);
          removed = true;
        }
        // Each accepted piece goes to index 0, so the pieces end up at the front of the row in
        // reverse of their sorted order.
        row.InsertAt(0, m_arrRawObj[k]);
      }
    }
  }
  delete[] buffer;
  return row.GetSize();
}
