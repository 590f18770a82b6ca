// Region growing over a sampling grid: the run-length pass with its
// record-array front ends, and the interval pass with its persistent table.
#include "ColorRegion.h"

#include <algorithm>
#include <cstring>

#include "FindConnectedRegion.h"
#include "MyAssert.h"
#include "ObjectDefine.h"

namespace {

// Smallest multiple of step that is not below v (v >= 0, step >= 1).
inline int FirstOnGrid(int v, int step) { return ((v + step - 1) / step) * step; }

// Turns one sampled row into runs of samples equal to value.
int MakeRuns(const unsigned char* row, int y, int xF, int nCols, int skipX, int value, GrowRun* runs) {
  // Runs come out in increasing x. nFirst and nLast are pixel columns on the grid (xF + i*skipX),
  // while nCount counts samples, so a run over columns 8..16 with skipX 4 has nCount 3. The
  // caller's buffer must hold (nCols+1)/2 runs.
  int n = 0;
  int i = 0;
  while (i < nCols) {
    if (row[xF + i * skipX] != value) {
      i++;
      continue;
    }
    int start = i;
    while (i < nCols && row[xF + i * skipX] == value) i++;
    GrowRun& r = runs[n++];
    r.nFirst = static_cast<short>(xF + start * skipX);
    r.nLast = static_cast<short>(xF + (i - 1) * skipX);
    r.nY = static_cast<short>(y);
    r.nCount = i - start;
  }
  return n;
}

// Writes the live records of a run-length pass into consecutive elements.
template <class REC>
void WriteLiveRecords(const GrowRegion* recs, int nRegions, REC* out) {
  // k advances only for records still flagged live, so out must hold exactly that many elements;
  // after the size rule that count is nKept.
  int k = 0;
  for (int i = 0; i < nRegions; i++) {
    const GrowRegion& g = recs[i];
    if (g.byFlag != 0) continue;
    REC& o = out[k++];
    o.m_nLeft = g.nLeft;
    o.m_nRight = g.nRight;
    o.m_nTop = g.nTop;
    o.m_nBottom = g.nBottom;
    o.m_nPixelCount = g.nCount;
  }
}

}  // namespace

// m_fRatio starts at 1.8, but ExpandSomeMemFast replaces it with GetMemEx's value before any
// interval table is built.
CColorRegion::CColorRegion()
    : m_ppChangedPixel(nullptr),
      m_pArrRect(nullptr),
      m_pArrCount(nullptr),
      m_nSizeInter(0),
      m_nUsedInter(0),
      m_pArrRegion(nullptr),
      m_pArrInter(nullptr),
      m_pLabel(nullptr),
      m_pRegionRec(nullptr),
      m_nFromRegion(0),
      m_nToRegion(0),
      m_fRatio(1.8f),
      m_nCountOut(0),
      m_nSizeLabel(0),
      m_nSizeRegionRec(0),
      m_nSizeChanged(0),
      m_nSizeRegionTable(0) {
  // Both pointers are nulled first because InitArrRectOut begins by deleting them.
  m_ArrRectOut.pRect = nullptr;
  m_ArrRectOut.pCounts = nullptr;
  // The output pair exists from construction, so the interval pass can always hand it out.
  InitArrRectOut();
}

CColorRegion::~CColorRegion() {
  delete[] m_ppChangedPixel;
  delete[] m_pArrRect;
  delete[] m_pArrCount;
  delete[] m_pArrRegion;
  delete[] m_pArrInter;
  delete[] m_pLabel;
  delete[] m_pRegionRec;
  DeleteArrRectOut();
}

// Through DeleteArrRectOut this also leaves m_nCountOut at 0, next to a zeroed rectangle and
// count.
void CColorRegion::InitArrRectOut() {
  DeleteArrRectOut();
  m_ArrRectOut.pRect = new unsigned short[4]();
  m_ArrRectOut.pCounts = new int[1]();
}

void CColorRegion::DeleteArrRectOut() {
  m_nCountOut = 0;
  delete[] m_ArrRectOut.pRect;
  delete[] m_ArrRectOut.pCounts;
  m_ArrRectOut.pRect = nullptr;
  m_ArrRectOut.pCounts = nullptr;
}

int CColorRegion::ExpandSomeMem(int width, int height) {
  // m_pLabel takes one label per run across all sampled rows of a call, indexed cumulatively. A
  // non-positive dimension gives 0 and allocates nothing.
  int nLabel = (width > 0 && height > 0) ? width * height : 0;
  if (nLabel > m_nSizeLabel) {
    delete[] m_pLabel;
    m_pLabel = nullptr;
    // The pointer is nulled before new, so a throwing allocation leaves no freed pointer behind,
    // and the size is recorded only after success.
    m_pLabel = new int[nLabel];
    m_nSizeLabel = nLabel;
  }
  // Example: a 640 x 480 image asks for 641*481/4 = 77080 records.
  int nRec = (width > 0 && height > 0) ? (width + 1) * (height + 1) / 4 : 0;
  if (nRec > m_nSizeRegionRec) {
    delete[] m_pRegionRec;
    m_pRegionRec = nullptr;
    m_pRegionRec = new GrowRegion[nRec];
    m_nSizeRegionRec = nRec;
  }
  return 1;
}

void CColorRegion::RegionsGrowFast_Improve(int& nRegions, int& nKept, unsigned char* image, int width,
                                           int height, int value, int x0, int x1, int y0, int y1,
                                           int maxHeight, int minHeight, int maxWidth, int skipX,
                                           int skipY) {
  nRegions = 0;
  nKept = 0;
  // Buffers are sized from the full image before the window is clipped.
  ExpandSomeMem(width, height);
  int xS = std::max(x0, 0), xE = std::min(x1, width);
  int yS = std::max(y0, 0), yE = std::min(y1, height);
  if (xS >= xE || yS >= yE) return;

  // The grid is anchored at multiples of the steps; a last step that would
  // fall short of the window's end is not taken.
  int xF = FirstOnGrid(xS, skipX), yF = FirstOnGrid(yS, skipY);
  // Example: xS 5, xE 20 and skipX 4 give xF 8 and nCols (20-8)/4 = 3, the samples at 8, 12 and
  // 16.
  int nCols = xE > xF ? (xE - xF) / skipX : 0;
  int nRows = yE > yF ? (yE - yF) / skipY : 0;
  // Records are created only while a row is the previous row of the loop below, so at least two
  // sampled rows are needed.
  if (nCols <= 0 || nRows <= 1) return;

  // The two run rows (previous and current) are kept with the object.
  const size_t maxRuns = static_cast<size_t>(nCols + 1) / 2;
  // Runs in a row are separated by at least one other sample, so nCols samples give at most
  // (nCols+1)/2 runs. The block is split into a previous half and a current half, which the swap
  // at the end of each row exchanges without copying.
  GrowRun* runs = m_runs.Get(2 * maxRuns);
  GrowRun* prev = runs;
  GrowRun* cur = runs + maxRuns;

  int nPrev = MakeRuns(image + static_cast<long>(yF) * width, yF, xF, nCols, skipX, value, prev);
  // Labels of each row sit in m_pLabel at consecutive slots from that row's offset; -1 marks a run
  // not yet joined to a record.
  int prevOff = 0;
  for (int i = 0; i < nPrev; i++) m_pLabel[prevOff + i] = -1;
  int curOff = nPrev;
  int nRec = 0;

  for (int r = 1; r < nRows; r++) {
    int y = yF + r * skipY;
    int nCur = MakeRuns(image + static_cast<long>(y) * width, y, xF, nCols, skipX, value, cur);
    for (int i = 0; i < nCur; i++) m_pLabel[curOff + i] = -1;

    int j = 0;
    for (int ip = 0; ip < nPrev; ip++) {
      const GrowRun& p = prev[ip];
      int& pLabel = m_pLabel[prevOff + ip];
      // A previous run that is still unlabeled was reached by no run above it, so it opens a new
      // record that links to itself.
      if (pLabel < 0) {
        if (nRec == m_nSizeRegionRec) {
          // Defensive: the image bound on records should make this unreachable.
          int nNew = m_nSizeRegionRec * 2 + 16;
          GrowRegion* pNew = new GrowRegion[nNew];
          std::memcpy(static_cast<void*>(pNew), m_pRegionRec, sizeof(GrowRegion) * nRec);
          delete[] m_pRegionRec;
          m_pRegionRec = pNew;
          m_nSizeRegionRec = nNew;
        }
        GrowRegion& g = m_pRegionRec[nRec];
        g.nLeft = p.nFirst;
        g.nRight = p.nLast;
        g.nTop = p.nY;
        g.nBottom = p.nY;
        g.byFlag = 0;
        g.nCount = p.nCount;
        g.nLink = static_cast<unsigned int>(nRec);
        pLabel = nRec++;
      } else {
        while (m_pRegionRec[pLabel].byFlag != 0) pLabel = static_cast<int>(m_pRegionRec[pLabel].nLink);
      }
      // By here pLabel holds a live root: either the new record, or the root reached by following
      // nLink, which the reference writes back into the run's label.
      int a = pLabel;
      GrowRegion& A = m_pRegionRec[a];

      // Current runs that overlap p or touch it at a diagonal.
      int reachLo = p.nFirst - skipX, reachHi = p.nLast + skipX;
      while (j < nCur && cur[j].nLast < reachLo) j++;
      // Both rows' runs are sorted by x, so j only moves forward and each pair of rows is scanned
      // in linear time. Example: p over 8..16 with skipX 4 reaches current runs with nLast >= 4
      // and nFirst <= 20.
      int k = j;
      for (; k < nCur && cur[k].nFirst <= reachHi; k++) {
        const GrowRun& c = cur[k];
        int& cLabel = m_pLabel[curOff + k];
        // An unlabeled current run simply widens A; its top is not touched because the run lies
        // below.
        if (cLabel < 0) {
          A.nLeft = std::min(A.nLeft, c.nFirst);
          A.nRight = std::max(A.nRight, c.nLast);
          A.nBottom = static_cast<short>(y);
          A.nCount += c.nCount;
        } else {
          // A run already labeled by an earlier previous run means two regions meet here. B's root
          // is folded into A, flagged, and linked to a, so later lookups reach A.
          int b = cLabel;
          while (m_pRegionRec[b].byFlag != 0) b = static_cast<int>(m_pRegionRec[b].nLink);
          if (b != a) {
            GrowRegion& B = m_pRegionRec[b];
            A.nCount += B.nCount;
            A.nLeft = std::min(A.nLeft, B.nLeft);
            A.nRight = std::max(A.nRight, B.nRight);
            A.nTop = std::min(A.nTop, B.nTop);
            A.nBottom = static_cast<short>(y);
            B.byFlag = 1;
            B.nLink = static_cast<unsigned int>(a);
          }
        }
        // Every reached run ends up labeled with the live root a.
        cLabel = a;
      }
      // The last run reached may also reach the next previous run.
      if (k > j) j = k - 1;
    }

    // Swapping the halves makes this row the previous one. Labels keep accumulating, so the
    // current offset advances by the runs just written.
    std::swap(prev, cur);
    nPrev = nCur;
    prevOff = curOff;
    curOff += nCur;
  }

  // Only live roots are tested. Heights count sampled pixel rows inclusively: top 8 and bottom 20
  // give 13, which is kept with minHeight 10 and maxHeight 40. Width uses right - left without the
  // +1. Records that fail are flagged, so WriteLiveRecords skips them.
  for (int i = 0; i < nRec; i++) {
    GrowRegion& g = m_pRegionRec[i];
    if (g.byFlag != 0) continue;
    int h = g.nBottom - g.nTop + 1;
    if (h <= minHeight || h >= maxHeight || g.nRight - g.nLeft > maxWidth)
      g.byFlag = 1;
    else
      nKept++;
  }
  // nRegions counts every record created, merged or not, and serves as the bound for scanning
  // m_pRegionRec.
  nRegions = nRec;
}

void CColorRegion::RegionsGrowFast(RegionObjArr& out, unsigned char* image, int width, int height, int value,
                                   int x0, int x1, int y0, int y1, int maxHeight, int minHeight,
                                   int maxWidth, int skipX, int skipY) {
  // Runs the run-length pass, then copies the surviving records into out in creation order.
  int nRegions = 0, nKept = 0;
  RegionsGrowFast_Improve(nRegions, nKept, image, width, height, value, x0, x1, y0, y1, maxHeight, minHeight,
                          maxWidth, skipX, skipY);
  if (nKept == 0) {
    out.SetSize(0);
    return;
  }
  // out gets exactly nKept elements, matching what WriteLiveRecords writes.
  out.SetSize(nKept);
  RegionObj* pArRegGrowTmp = out.GetData();
  MY_ASSERT(pArRegGrowTmp != __null);
  WriteLiveRecords(m_pRegionRec, nRegions, pArRegGrowTmp);
}

void CColorRegion::RegionsGrowFast(CCharacterObjArr& out, unsigned char* image, int width, int height,
                                   int value, int x0, int x1, int y0, int y1, int maxHeight, int minHeight,
                                   int maxWidth, int skipX, int skipY) {
  // Same as the RegionObjArr form, with character objects as the output element.
  int nRegions = 0, nKept = 0;
  RegionsGrowFast_Improve(nRegions, nKept, image, width, height, value, x0, x1, y0, y1, maxHeight, minHeight,
                          maxWidth, skipX, skipY);
  if (nKept == 0) {
    out.SetSize(0);
    return;
  }
  out.SetSize(nKept);
  CCharacterObj* pArRegGrow = out.GetData();
  MY_ASSERT(pArRegGrow != __null);
  WriteLiveRecords(m_pRegionRec, nRegions, pArRegGrow);
}

// ---------------------------------------------------------------------------
// Interval pass

float GetMemEx(int w, int h) {
  // Example: 640 x 480 gives a = 307200, c = 13440 and h2 = 153602; since c < h2, the ratio is
  // 16*13440/307200 = 0.7. A 10 x 10 image gives c = 240 > h2 = 52, so the ratio is 4*52/100 =
  // 2.08, capped at 1.4.
  int a = w * h;
  int c = 12 * (w + h);
  int h2 = a / 2 + 2;
  if (a <= 0) return 1.4f;
  float ratio = static_cast<float>(c < h2 ? 16 * c : 4 * h2) / static_cast<float>(a);
  return ratio > 1.4f ? 1.4f : ratio;
}

int CColorRegion::ExpandSomeMemFast(int width, int height, int step) {
  // With step 2, a 640 x 480 image needs 153602 entries and, at ratio 0.7, 107521 records.
  int n = width * height;
  if (step > 1) n = width * height / step + 2;
  if (n < 1) n = 1;
  // The changed-pixel list must hold one entry per sampled row of this image,
  // whatever image sized the other buffers.
  if (n <= m_nSizeInter && m_pArrRect != nullptr && height + 2 <= m_nSizeChanged) return 1;

  m_fRatio = GetMemEx(width, height);
  m_nSizeInter = n;
  m_nUsedInter = n;
  int m = static_cast<int>(static_cast<float>(n) * m_fRatio);
  if (m < 1) m = 1;

  delete[] m_ppChangedPixel;
  m_ppChangedPixel = nullptr;
  // At least 2 entries, even for a non-positive height.
  m_nSizeChanged = std::max(height + 2, 2);
  m_ppChangedPixel = new unsigned char*[m_nSizeChanged];

  delete[] m_pArrRect;
  delete[] m_pArrCount;
  delete[] m_pArrRegion;
  delete[] m_pArrInter;
  m_pArrRect = nullptr;
  m_pArrCount = nullptr;
  m_pArrRegion = nullptr;
  m_pArrInter = nullptr;
  m_nSizeRegionTable = 0;
  m_pArrRect = new unsigned short[4 * static_cast<size_t>(m)]();
  m_pArrCount = new int[m]();
  m_pArrRegion = new POINT_INTER[m];
  // Each record's POINT_INTER points at its own rectangle and count, so an entry's record index is
  // its offset from m_pArrRegion.
  for (int i = 0; i < m; i++) {
    m_pArrRegion[i].pRect = &m_pArrRect[4 * i];
    m_pArrRegion[i].pCounts = &m_pArrCount[i];
  }
  m_nSizeRegionTable = m;
  m_pArrInter = new POINT_INTER*[n];
  // Every entry starts at record 0, whose zero rectangle and zero count read as no region; real
  // records are numbered from 1.
  for (int i = 0; i < n; i++) m_pArrInter[i] = &m_pArrRegion[0];
  m_nFromRegion = 1;
  m_nToRegion = 1;
  return 1;
}

// A merged record has left = 0xFFFF and holds the record it went into in its
// count slot; following these links leads to a live record.
int CColorRegion::RootOf(int rec) const {
  while (m_pArrRect[4 * rec] == 0xFFFF) rec = m_pArrCount[rec];
  return rec;
}

bool CColorRegion::EntryHasRegion(const POINT_INTER* entry) const {
  // Record 0 and records cleared at the end of a call have a zero left and a zero count, so
  // entries still pointing at them read as empty. Merged records count as holding a region because
  // their root does.
  int rec = static_cast<int>(entry - m_pArrRegion);
  return m_pArrRect[4 * rec] == 0xFFFF || m_pArrCount[rec] > 0;
}

// Indices 0..3 of a rectangle are left, top, right and bottom. The marker 0xFFFF never collides
// with a real left, because coordinates stay at most 32767.
void CColorRegion::MergeInto(int from, int into) {
  unsigned short* q = &m_pArrRect[4 * from];
  unsigned short* p = &m_pArrRect[4 * into];
  p[0] = std::min(p[0], q[0]);
  p[1] = std::min(p[1], q[1]);
  p[2] = std::max(p[2], q[2]);
  p[3] = std::max(p[3], q[3]);
  m_pArrCount[into] += m_pArrCount[from];
  // Once the counts are added, the count slot of from is reused to hold the target index.
  q[0] = 0xFFFF;
  m_pArrCount[from] = into;
}

void CColorRegion::RegionsGrowFast(POINT_INTER*& out, int& nOut, unsigned char* image, int width, int height,
                                   int value, int x0, int x1, int y0, int y1, int maxHeight, int minHeight,
                                   int maxWidth, int skipX, int skipY) {
  out = nullptr;
  nOut = 0;
  // The table is sized for the whole image at this row step, independent of the window.
  ExpandSomeMemFast(width, height, skipY);
  if (skipX < 1) skipX = 1;
  if (skipY < 1) skipY = 1;

  const int w = width;
  const int wh = width * height;
  // m_nUsedInter remembers the most entries any call may have touched, so a reset restores all of
  // them to record 0.
  if (m_nUsedInter < wh / skipY) m_nUsedInter = wh / skipY;
  int nMaxSizeEx = static_cast<int>(static_cast<float>(m_nSizeInter) * m_fRatio);
  if (nMaxSizeEx > m_nSizeRegionTable) nMaxSizeEx = m_nSizeRegionTable;
  // If the records left might not cover one call's worst case, bounded like GetMemEx by
  // min(12(w+h), wh/2+2), the whole table is reset. Numbering restarts at 1, record 0 is zeroed
  // again, and the used entries point back to it.
  if (nMaxSizeEx <= std::min(12 * (width + height), wh / 2 + 2) + m_nToRegion) {
    m_nToRegion = 1;
    m_pArrRect[0] = m_pArrRect[1] = m_pArrRect[2] = m_pArrRect[3] = 0;
    m_pArrCount[0] = 0;
    int nFill = std::min(m_nUsedInter, m_nSizeInter);
    for (int i = 0; i < nFill; i++) m_pArrInter[i] = &m_pArrRegion[0];
  }
  // Records from m_nFromRegion on belong to this call and are cleared at its end.
  m_nFromRegion = m_nToRegion;
  m_nCountOut = 0;

  const int xS = std::max(x0, 0), xE = std::min(x1, width);
  const int yS = std::max(y0, 0), yE = std::min(y1, height);
  // Rows are counted rounding up: yS 0, yE 10 and skipY 4 give 3 rows, at 0, 4 and 8.
  const int nRows = yE > yS ? (yE - yS + skipY - 1) / skipY : 0;
  // Outside these limits the pass finds nothing: at least two sampled
  // columns, one sampled row, and the rows' entries inside the table.
  bool ok = image != nullptr && xS + skipX < xE && yS < yE &&
            static_cast<long long>(nRows) * w <= static_cast<long long>(wh / skipY) &&
            static_cast<long long>(nRows) * w <= m_nSizeInter;
  int nChanged = 0;

  if (ok) {
    // xL is the last sampled column, anchored at xS: xS 0, xE 10 and skipX 4 give xL 8.
    const int xL = xS + skipX * ((xE - xS - 1) / skipX);
    // Writing the opposite value into column xL makes every rightward scan of the interior stop at
    // or before xL.
    const int opposite = (value == 0) ? 1 : 0;
    bool stop = false;

    // Columns use full-width pixel indices, while rows use the sampled index k.
    auto entry = [&](int k, int x) -> POINT_INTER*& { return m_pArrInter[k * w + x]; };
    auto pix = [&](int x, int y) -> unsigned char& { return image[static_cast<long>(y) * w + x]; };
    auto rec = [&](const POINT_INTER* e) { return static_cast<int>(e - m_pArrRegion); };
    auto rectOf = [&](int r) { return &m_pArrRect[4 * r]; };
    // Starts a region at (x, y) in sampled row k; false when no record is free.
    auto newRegion = [&](int k, int x, int y) -> bool {
      // One record is held in reserve below nMaxSizeEx. When records run out, the whole pass
      // stops.
      if (!(m_nToRegion + 1 < nMaxSizeEx)) return false;
      int r = m_nToRegion++;
      unsigned short* rc = rectOf(r);
      rc[0] = rc[2] = static_cast<unsigned short>(x);
      rc[1] = rc[3] = static_cast<unsigned short>(y);
      m_pArrCount[r] = 1;
      entry(k, x) = &m_pArrRegion[r];
      return true;
    };
    auto join = [&](int k, int x, int r) {
      m_pArrCount[r] += 1;
      entry(k, x) = &m_pArrRegion[r];
    };

    // First row; the corner pixel is not examined, the last column has its own step.
    for (int x = xS + skipX; x < xL && !stop; x += skipX) {
      // Only the left neighbour exists in the first row, so a joined pixel extends the region's
      // right edge.
      if (pix(x, yS) != value) continue;
      POINT_INTER* left = entry(0, x - skipX);
      if (EntryHasRegion(left)) {
        int r = RootOf(rec(left));
        rectOf(r)[2] = static_cast<unsigned short>(x);
        join(0, x, r);
      } else if (!newRegion(0, x, yS)) {
        stop = true;
      }
    }

    // First column.
    for (int k = 1; k < nRows && !stop; k++) {
      int y = yS + k * skipY;
      if (pix(xS, y) != value) continue;
      // Up is preferred; joining through up-right can move the region's left edge back to xS.
      POINT_INTER* up = entry(k - 1, xS);
      POINT_INTER* upRight = entry(k - 1, xS + skipX);
      if (EntryHasRegion(up)) {
        int r = RootOf(rec(up));
        rectOf(r)[3] = static_cast<unsigned short>(y);
        join(k, xS, r);
      } else if (EntryHasRegion(upRight)) {
        int r = RootOf(rec(upRight));
        unsigned short* rc = rectOf(r);
        rc[3] = static_cast<unsigned short>(y);
        rc[0] = std::min<unsigned short>(rc[0], static_cast<unsigned short>(xS));
        join(k, xS, r);
      } else if (!newRegion(k, xS, y)) {
        stop = true;
      }
    }

    // Last column: hidden from the interior as background until restored.
    for (int k = 0; k < nRows && !stop; k++) {
      int y = yS + k * skipY;
      unsigned char& p = pix(xL, y);
      if (p != value) continue;
      MY_ASSERT(nChanged < m_nSizeChanged);
      // Each changed pixel's address is kept so it can be restored. There is one per sampled row,
      // which fits within m_nSizeChanged = height + 2.
      m_ppChangedPixel[nChanged++] = &p;
      p = static_cast<unsigned char>(opposite);
      // In the first row the last column can only join its left neighbour; it opens no region of
      // its own there.
      if (k == 0) {
        POINT_INTER* left = entry(0, xL - skipX);
        if (EntryHasRegion(left)) {
          int r = RootOf(rec(left));
          rectOf(r)[2] = std::max<unsigned short>(rectOf(r)[2], static_cast<unsigned short>(xL));
          join(0, xL, r);
        }
      } else {
        POINT_INTER* up = entry(k - 1, xL);
        if (EntryHasRegion(up)) {
          int r = RootOf(rec(up));
          rectOf(r)[3] = std::max<unsigned short>(rectOf(r)[3], static_cast<unsigned short>(y));
          join(k, xL, r);
        } else if (!newRegion(k, xL, y)) {
          stop = true;
        }
      }
    }

    // Interior, row by row.
    const int yInnerEnd = yS + skipY * ((yE - yS) / skipY);
    for (int k = 1; !stop && yS + k * skipY < yInnerEnd; k++) {
      int y = yS + k * skipY;
      int x = xS + skipX;
      while (x < xL) {
        if (pix(x, y) != value) {
          x += skipX;
          continue;
        }
        int P;
        POINT_INTER* up = entry(k - 1, x);
        POINT_INTER* upRight = entry(k - 1, x + skipX);
        POINT_INTER* upLeft = entry(k - 1, x - skipX);
        POINT_INTER* left = entry(k, x - skipX);
        // Neighbours in the row above are tried first. Up touches both diagonals, while up-left
        // and up-right do not touch each other, so when both of those hold regions they are merged
        // here.
        if (EntryHasRegion(up)) {
          P = RootOf(rec(up));
          rectOf(P)[3] = std::max<unsigned short>(rectOf(P)[3], static_cast<unsigned short>(y));
          join(k, x, P);
        } else if (EntryHasRegion(upRight)) {
          P = RootOf(rec(upRight));
          unsigned short* rc = rectOf(P);
          rc[3] = std::max<unsigned short>(rc[3], static_cast<unsigned short>(y));
          rc[0] = std::min<unsigned short>(rc[0], static_cast<unsigned short>(x));
          if (EntryHasRegion(upLeft)) {
            int Q = RootOf(rec(upLeft));
            if (Q != P) MergeInto(Q, P);
          }
          join(k, x, P);
        } else if (EntryHasRegion(upLeft)) {
          P = RootOf(rec(upLeft));
          // The joining pixel lies one sampled row below the region.
          rectOf(P)[3] = std::max<unsigned short>(rectOf(P)[3], static_cast<unsigned short>(y));
          join(k, x, P);
        } else if (EntryHasRegion(left)) {
          P = RootOf(rec(left));
          join(k, x, P);
        } else {
          if (!newRegion(k, x, y)) {
            stop = true;
            break;
          }
          // The new record is the one just taken, m_nToRegion - 1.
          P = m_nToRegion - 1;
        }

        // Follow the run to the right.
        int v = x + skipX;
        for (;;) {
          if (pix(v, y) != value) break;
          if (pix(v, y - skipY) == value) {
            while (pix(v, y - skipY) == value) {
              if (pix(v, y) == value) join(k, v, P);
              v += skipX;
            }
            if (pix(v, y) != value) break;
          }
          join(k, v, P);
          v += skipX;
          bool restart = false;
          while (pix(v, y) == value) {
            join(k, v, P);
            if (pix(v, y - skipY) == value) {
              int Q = RootOf(rec(entry(k - 1, v)));
              if (EntryHasRegion(entry(k - 1, v)) && Q != P) MergeInto(Q, P);
              v += skipX;
              restart = true;
              break;
            }
            v += skipX;
          }
          if (!restart) break;
        }
        // The opposite value written at xL ensures the scan ended there or earlier.
        MY_ASSERT(v <= xL);
        unsigned short* rc = rectOf(P);
        // v is the first sample that is not the value, so the run's right end is v - skipX.
        rc[2] = std::max<unsigned short>(rc[2], static_cast<unsigned short>(v - skipX));
        // The sample above v is diagonal to the run's last sample, so its region is merged as
        // well.
        POINT_INTER* above = entry(k - 1, v);
        if (EntryHasRegion(above)) {
          int Q = RootOf(rec(above));
          if (Q != P) MergeInto(Q, P);
        }
        // v itself is not the value, so scanning resumes one step past it.
        x = v + skipX;
      }
    }
  }

  // Pixels of the last column get their value back, also after a stopped pass.
  for (int i = 0; i < nChanged; i++) *m_ppChangedPixel[i] = static_cast<unsigned char>(value);

  // The first live record of this call that passes the size rule.
  for (int r = m_nFromRegion; r < m_nToRegion; r++) {
    unsigned short* rc = &m_pArrRect[4 * r];
    if (m_nCountOut == 0 && m_pArrCount[r] > 0 && rc[0] != 0xFFFF) {
      int hgt = rc[3] - rc[1] + 1;
      int wid = rc[2] - rc[0] + 1;
      if (minHeight < hgt && hgt < maxHeight && wid < maxWidth) {
        std::memcpy(m_ArrRectOut.pRect, rc, 4 * sizeof(unsigned short));
        *m_ArrRectOut.pCounts = m_pArrCount[r];
        m_nCountOut = 1;
      }
    }
  }
  // Clearing this call's records makes entries that still point at them read as empty later.
  // m_nToRegion stays, so the next call numbers on from here until the table is reset.
  for (int r = m_nFromRegion; r < m_nToRegion; r++) {
    m_pArrRect[4 * r] = 0;
    m_pArrCount[r] = 0;
  }
  // out points at the member pair, which the next call overwrites.
  out = &m_ArrRectOut;
  nOut = m_nCountOut;
}
