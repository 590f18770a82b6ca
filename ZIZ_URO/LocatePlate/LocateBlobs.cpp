// Character-like blobs of a binary image: collection by size, shape, fill and
// position, then rating against the expected character statistics.
#include <algorithm>
#include <cstdlib>

#include "MySort.h"
#include "qeLPRLocatePlate.h"

void CLocatePlate::FindAllChars(RegionObjArr& out, unsigned char* mono, int w, int h, int stepX, int stepY) {
  // The width limit for the grower is capped at 150.
  int maxW = m_ngag_tod < 150 ? m_ngag_tod : 150;
  // Collects the ink regions (value 0) of the whole image, with no lower height limit, into the
  // reusable m_arrRawRegions.
  m_pFinder->FindConnectedRegion(m_arrRawRegions, mono, w, h, 0, 0, w, 0, h, m_vyso_tod, 0, maxW, stepX, stepY);
  out.RemoveAt(0, out.GetSize());  // storage stays allocated

  const float leastHeight = static_cast<float>(m_vyso_tot) * 0.8f;
  const float leastFill = m_plotn_tot * 0.25f;
  const float leastRatio = m_sootn_ngca_min * 1.5f;
  // The detection margins are given as percentages of the image height.
  const int topLimit = m_LimitAboveForDetection * h / 100;
  const int bottomLimit = h - m_LimitUnderForDetection * h / 100;
  const int tallHeight = h / 15;

  for (int i = 0; i < m_arrRawRegions.GetSize(); i++) {
    RegionObj& r = m_arrRawRegions[i];
    int H = r.m_nBottom - r.m_nTop + 1;
    int Wd = r.m_nRight - r.m_nLeft + 1;
    if (leastHeight > static_cast<float>(H)) continue;
    float ratio = static_cast<float>(Wd) / static_cast<float>(H);
    // A tall blob must be twice as wide, relative to its height, as a short one.
    if (H > tallHeight) {
      if (ratio < 2.0f * leastRatio) continue;
    } else if (ratio < leastRatio) {
      continue;
    }
    if (ratio > m_sootn_ngca_max) continue;
    // The fill counts grid samples against the full pixel box, so with steps above 1 it comes out
    // lower than the true pixel fill. Example: H=20, Wd=10, count 50 gives 0.25.
    float fill = static_cast<float>(r.m_nPixelCount) / static_cast<float>(H * Wd);
    if (leastFill > fill) continue;
    if (!(r.m_nTop >= topLimit && r.m_nBottom <= bottomLimit)) continue;
    out.SetAtGrow(out.GetSize(), r);
  }
}

namespace {

// Score 0..10 of a value against the range [low, high].
float RangeScore(float v, float low, float high) {
  // Below low, the score climbs linearly from 0 at low/3 to 10 at low. Above high, it falls from
  // 10 to 0 at 2.5 times high. Example: low=0.6, v=0.4 gives t=0.2, d=0.4, score 5.
  if (v >= low && v <= high) return 10.0f;
  if (v < low) {
    float t = v - low / 3.0f;
    // Values at or below low/3 score 0, which also keeps the result from going negative.
    if (!(t > 0.0f)) return 0.0f;
    float d = (low + low) / 3.0f;
    if (d < 0.1f) d = 0.1f;
    return t * 10.0f / d;
  }
  float q = high * 3.0f * 0.5f;
  float s = q < 0.1f ? 10.0f - (v - high) * 10.0f / 0.1f : 10.0f - (v - high) * 10.0f / q;
  return s > 0.0f ? s : 0.0f;
}

// Score 0..10 of a height against [minHeight, maxHeight].
float HeightScore(int H, int minHeight, int maxHeight) {
  // Integer version of the same ramps. Example: minHeight=20, H=12 gives num 12 - 6 = 6 and d =
  // 13, so the score is 60/13, about 4.6.
  if (H >= minHeight && H <= maxHeight) return 10.0f;
  if (H < minHeight) {
    int num = H - minHeight / 3;
    if (num < 0) num = 0;
    float d = static_cast<float>(2 * minHeight / 3);
    if (d < 0.1f) d = 0.1f;
    return static_cast<float>(num * 10) / d;
  }
  float r = static_cast<float>(3 * maxHeight / 2);
  if (r < 0.1f) r = 0.1f;
  float s = 10.0f - static_cast<float>((H - maxHeight) * 10) / r;
  return s > 0.0f ? s : 0.0f;
}

void KeepFirst(RegionObjArr& arr, int n) {
  if (n < arr.GetSize()) arr.RemoveAt(n, arr.GetSize() - n);
}

}  // namespace

void CLocatePlate::Remove_Base_Statistic(int maxKeep, int strongKeep, int minHeight, int maxHeight,
                                         float ratioLow, float ratioHigh, float fillLow, float fillHigh,
                                         int stepX, int stepY) {
  RegionObjArr& c = m_arrCandidates;
  for (int i = 0; i < c.GetSize(); i++) {
    RegionObj& r = c[i];
    int wp = r.m_nRight - r.m_nLeft;
    int hp = r.m_nBottom - r.m_nTop;
    // The aspect ratio is height over width, with the width floored at 1 to avoid dividing by
    // zero.
    float aspect = static_cast<float>(hp) / static_cast<float>(wp > 1 ? wp : 1);
    float shape = RangeScore(aspect, ratioLow, ratioHigh);
    // Multiplying by stepX*stepY turns the sample count into an estimated pixel count.
    float fill = static_cast<float>(r.m_nPixelCount * (stepX * stepY)) / static_cast<float>((wp + 1) * (hp + 1));
    float fillScore = RangeScore(fill, fillLow, fillHigh);
    float height = HeightScore(hp + 1, minHeight, maxHeight);
    // The three 0..10 scores give at most 1000/3, about 333, so the rating is clamped to 255.
    float rating = height * shape * fillScore / 3.0f;
    r.m_nMark = rating >= 255.0f ? 255 : static_cast<unsigned char>(static_cast<int>(rating));
  }

  // Sorted by mark, largest first, so every cut below keeps the best records.
  if (c.GetSize() > 1) MyQsort(c.GetData(), static_cast<size_t>(c.GetSize()), sizeof(RegionObj), Region_Horz_Compare1);
  KeepFirst(c, maxKeep);
  int strong = 0;
  while (strong < c.GetSize() && c[strong].m_nMark > 199) strong++;
  if (strong > strongKeep) KeepFirst(c, strongKeep);
  // Because the marks are sorted, p + 1 is the number of records marked above 100.
  int p = -1;
  for (int i = 0; i < c.GetSize(); i++)
    if (c[i].m_nMark > 100) p = i;
  // With fewer than strongKeep records above 100, up to strongKeep records are kept regardless of
  // mark; otherwise every record above 100 stays.
  if (p < strongKeep)
    KeepFirst(c, std::min(c.GetSize(), strongKeep));
  else
    KeepFirst(c, p + 1);
}

void CLocatePlate::Remove_weight_Statistic(int minKeep, int, int sizeRef) {
  RegionObjArr& c = m_arrCandidates;
  const int n = c.GetSize();
  for (int i = 0; i < n; i++) {
    RegionObj& ri = c[i];
    int wi = ri.m_nRight - ri.m_nLeft;
    int hi = ri.m_nBottom - ri.m_nTop;
    int reach = 3 * hi;
    int weight = 0;
    for (int j = 0; j < n; j++) {
      RegionObj& rj = c[j];
      // The scan stops at the first record whose right edge lies past the reach, so later records
      // are never weighed.
      if (rj.m_nRight > ri.m_nRight + reach) break;
      if (!(rj.m_nLeft >= ri.m_nLeft - reach && rj.m_nBottom <= ri.m_nBottom + reach &&
            rj.m_nTop >= ri.m_nTop - reach))
        continue;
      int hj = rj.m_nBottom - rj.m_nTop;
      int wj = rj.m_nRight - rj.m_nLeft;
      // When i is at least one row tall, i itself lands in this branch and passes the size test,
      // so each such record costs itself one point.
      if (ri.m_nTop + hi / 2 < rj.m_nBottom && ri.m_nBottom - hi / 2 > rj.m_nTop) {
        // j reaches into the middle band of i's rows.
        if (j != i && ToMarkDifference(ri, rj, 0, sizeRef) <= 4)
          weight--;
        else if (hj <= 3 * hi / 2 && hi <= 3 * hj / 2)
          weight--;
      } else {
        // Outside the middle band, a record much shorter than i (below three fifths of its height)
        // neither adds nor costs.
        if (3 * hi / 5 > hj) continue;
        if (3 * wi >= wj || wj <= 2 * hj) weight++;
      }
    }
    // Negative weights are clamped to 0.
    ri.m_nMark = static_cast<unsigned char>(weight > 0 ? weight : 0);
  }
  if (n > 1) MyQsort(c.GetData(), static_cast<size_t>(n), sizeof(RegionObj), RegGrow_Horz_Compare2);
  int zeros = 0;
  while (zeros < n && c[zeros].m_nMark == 0) zeros++;
  // At least minKeep records are kept.
  KeepFirst(c, std::max(zeros, minKeep));
}

int CLocatePlate::ToMarkDifference(RegionObj a, RegionObj b, int, int sizeRef) {
  int wa = a.m_nRight - a.m_nLeft + 1, ha = a.m_nBottom - a.m_nTop + 1;
  int wb = b.m_nRight - b.m_nLeft + 1, hb = b.m_nBottom - b.m_nTop + 1;
  // The slack is a tenth of a's size, capped at sizeRef/80. Example: wa=20, wb=16, ha=hb=40,
  // sizeRef=800 give 10*6/22 + 10*4/44 = 2 + 0 = 2.
  int dw = std::min(wa / 10, sizeRef / 80);
  int dh = std::min(ha / 10, sizeRef / 80);
  int dwDiv = std::max(wa, wb) + dw;
  int dhDiv = std::max(ha, hb) + dh;
  if (dwDiv == 0) dwDiv = 1;
  if (dhDiv == 0) dhDiv = 1;
  return 10 * (std::abs(wa - wb) + dw) / dwDiv + 10 * (std::abs(ha - hb) + dh) / dhDiv;
}
