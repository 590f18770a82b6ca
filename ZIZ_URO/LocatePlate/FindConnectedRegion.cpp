// The connected-region finder (its own run-length grower, kept) and the
// union-find labeller over 2 x 2 blocks of samples.
#include "FindConnectedRegion.h"

#include <algorithm>

#include "ColorRegion.h"

void CFindConnectedRegion::FindConnectedRegion(RegionObjArr& out, unsigned char* image, int width, int height,
                                               int value, int x0, int x1, int y0, int y1, int maxHeight,
                                               int minHeight, int maxWidth, int skipX, int skipY) {
  // Steps below 1 are raised to 1, so the grower never receives a zero or negative step.
  if (skipX < 1) skipX = 1;
  if (skipY < 1) skipY = 1;
  m_grower.RegionsGrowFast(out, image, width, height, value, x0, x1, y0, y1, maxHeight, minHeight, maxWidth,
                           skipX, skipY);
}

void CFindConnectedRegion::FindConnectedRegion(CCharacterObjArr& out, unsigned char* image, int width,
                                               int height, int value, int x0, int x1, int y0, int y1,
                                               int maxHeight, int minHeight, int maxWidth, int skipX,
                                               int skipY) {
  // Steps below 1 are raised to 1 here as in the RegionObjArr overload; only the output record
  // type differs.
  if (skipX < 1) skipX = 1;
  if (skipY < 1) skipY = 1;
  m_grower.RegionsGrowFast(out, image, width, height, value, x0, x1, y0, y1, maxHeight, minHeight, maxWidth,
                           skipX, skipY);
}

// ---------------------------------------------------------------------------
// Union-find labeller

unsigned int set_union(unsigned int* table, unsigned int a, unsigned int b) {
  // Walks from a to its root. Every entry points to a label no greater than itself, and a root
  // points to itself, so the walk stops at the first label where table[ra] <= ra.
  unsigned int ra = a;
  while (ra > table[ra]) ra = table[ra];
  unsigned int root = ra;
  if (b != a) {
    unsigned int rb = b;
    while (rb > table[rb]) rb = table[rb];
    // The smaller root wins, which keeps every entry at or below its own index. The loop
    // conditions here and the resolve pass in FindCCRegionT rely on that.
    root = std::min(ra, rb);
    // Rewrites every entry on b's path, including rb itself, to the common root; this both
    // compresses the path and hangs b's tree under root. next is read before each overwrite.
    unsigned int i = b;
    for (;;) {
      unsigned int next = table[i];
      table[i] = root;
      if (i == rb) break;
      i = next;
    }
  }
  // Same compression for a's path. When b equals a, only this loop runs. Example: table[1]=1,
  // table[2]=1, table[3]=3 and set_union(table, 2, 3) give ra=1 and rb=3, then table[3]=1 and
  // table[2]=1, and the call returns 1.
  unsigned int i = a;
  for (;;) {
    unsigned int next = table[i];
    table[i] = root;
    if (i == ra) break;
    i = next;
  }
  return root;
}

namespace {

// Geometry of the sampling grid and its 2 x 2 blocks.
struct BlockGrid {
  int xS, yS, skipX, skipY;
  int nCols, nRows;    // sampled columns and rows
  int nBCols, nBRows;  // blocks per row and per column
  int width;

  // Grid sample (gx, gy) lies at pixel row yS + gy*skipY and column xS + gx*skipX, and the product
  // is formed in long. Example: xS=10, yS=4, skips 2, width 100, gx=3, gy=1 gives 6*100 + 16 =
  // 616.
  long PixelIndex(int gx, int gy) const {
    return static_cast<long>(yS + gy * skipY) * width + (xS + gx * skipX);
  }
};

// Whether any value sample of block (bx, by) is 8-adjacent on the grid to a
// value sample of block (nx, ny).
bool BlocksTouch(const unsigned char* image, int value, const BlockGrid& g, int bx, int by, int nx, int ny) {
  for (int dy = 0; dy < 2; dy++) {
    int gy = 2 * by + dy;
    if (gy >= g.nRows) break;
    for (int dx = 0; dx < 2; dx++) {
      int gx = 2 * bx + dx;
      if (gx >= g.nCols) break;
      if (image[g.PixelIndex(gx, gy)] != value) continue;
      for (int ey = 0; ey < 2; ey++) {
        int hy = 2 * ny + ey;
        if (hy >= g.nRows) break;
        // Samples count as touching when they are at most one grid step apart on both axes.
        // Samples past the last grid row or column are cut off by the breaks, since the edge
        // blocks can be partial.
        if (hy - gy > 1 || gy - hy > 1) continue;
        for (int ex = 0; ex < 2; ex++) {
          int hx = 2 * nx + ex;
          if (hx >= g.nCols) break;
          if (hx - gx > 1 || gx - hx > 1) continue;
          if (image[g.PixelIndex(hx, hy)] == value) return true;
        }
      }
    }
  }
  return false;
}

bool BlockHasValue(const unsigned char* image, int value, const BlockGrid& g, int bx, int by) {
  for (int dy = 0; dy < 2 && 2 * by + dy < g.nRows; dy++)
    for (int dx = 0; dx < 2 && 2 * bx + dx < g.nCols; dx++)
      if (image[g.PixelIndex(2 * bx + dx, 2 * by + dy)] == value) return true;
  return false;
}

BlockGrid MakeGrid(int width, int xS, int xE, int yS, int yE, int skipX, int skipY) {
  BlockGrid g;
  g.xS = xS;
  g.yS = yS;
  g.skipX = skipX;
  g.skipY = skipY;
  g.width = width;
  // Counts the samples from xS up to but not including xE, rounding up. Example: xS=0, xE=7,
  // skipX=2 gives (7+1)/2 = 4 samples, at 0, 2, 4 and 6.
  g.nCols = xE > xS ? (xE - xS + skipX - 1) / skipX : 0;
  g.nRows = yE > yS ? (yE - yS + skipY - 1) / skipY : 0;
  // Rounds up, so an odd sample count leaves a last block one sample wide. For example, 5 columns
  // give 3 blocks.
  g.nBCols = (g.nCols + 1) / 2;
  g.nBRows = (g.nRows + 1) / 2;
  return g;
}

template <class ARR>
int FindCCRegionT(unsigned char* image, int width, int height, int value, int x0, int x1, int y0, int y1,
                  unsigned int*& labels, ARR& out, int skipX, int skipY) {
  if (skipX < 1) skipX = 1;
  if (skipY < 1) skipY = 1;
  delete[] labels;
  labels = nullptr;
  long nPix = (width > 0 && height > 0) ? static_cast<long>(width) * height : 0;
  // The () zero-fills the image, so pixels off the sampling grid stay 0. At least one element is
  // allocated even when the image is empty.
  labels = new unsigned int[nPix > 0 ? nPix : 1]();

  int xS = std::max(x0, 0), xE = std::min(x1, width);
  int yS = std::max(y0, 0), yE = std::min(y1, height);
  BlockGrid g = MakeGrid(width, xS, xE, yS, yE, skipX, skipY);
  bool empty = xS >= xE || yS >= yE;

  // A block gets at most one provisional label, so nBlocks + 1 entries suffice; entry 0 stands for
  // the background.
  long nBlocks = empty ? 0 : static_cast<long>(g.nBCols) * g.nBRows;
  unsigned int* table = new unsigned int[nBlocks + 1];
  table[0] = 0;
  unsigned int nextLabel = 1;
  LabelBlocks(image, width, value, xS, xE, yS, yE, labels, table, nextLabel, skipX, skipY);

  // Roots become the final labels 1, 2, ... in increasing order.
  unsigned int nFinal = 0;
  // Labels are resolved in increasing order. A non-root points to a smaller label whose entry is
  // already final, so one lookup suffices. Example: table[1]=1, table[2]=1, table[3]=3 become 1, 1
  // and 2.
  for (unsigned int p = 1; p < nextLabel; p++) {
    if (table[p] == p)
      table[p] = ++nFinal;
    else
      table[p] = table[table[p]];
  }
  // One slot beyond the region count holds background label 0, and it is dropped before returning.
  int k = static_cast<int>(nFinal) + 1;

  out.SetSize(0);
  out.SetSize(k);
  // Each box starts inverted (left at xE, right at xS), so the first sample's min and max set it.
  for (int i = 0; i < k; i++) {
    out[i].m_nLeft = static_cast<short>(xE);
    out[i].m_nRight = static_cast<short>(xS);
    out[i].m_nTop = static_cast<short>(yE);
    out[i].m_nBottom = static_cast<short>(yS);
  }

  // Second pass. The provisional label stored at each block's top-left sample is mapped to its
  // final label. Only value samples get that label; the block's other samples, including the
  // top-left one, are cleared.
  for (int by = 0; by < g.nBRows; by++) {
    for (int bx = 0; bx < g.nBCols; bx++) {
      long topLeft = g.PixelIndex(2 * bx, 2 * by);
      unsigned int p = labels[topLeft];
      unsigned int lab = p > 0 ? table[p] : 0;
      for (int dy = 0; dy < 2 && 2 * by + dy < g.nRows; dy++) {
        for (int dx = 0; dx < 2 && 2 * bx + dx < g.nCols; dx++) {
          long idx = g.PixelIndex(2 * bx + dx, 2 * by + dy);
          if (lab > 0 && image[idx] == value) {
            labels[idx] = lab;
            auto& r = out[static_cast<int>(lab)];
            short x = static_cast<short>(xS + (2 * bx + dx) * skipX);
            short y = static_cast<short>(yS + (2 * by + dy) * skipY);
            r.m_nPixelCount += 1;
            r.m_nLeft = std::min(r.m_nLeft, x);
            r.m_nRight = std::max(r.m_nRight, x);
            r.m_nTop = std::min(r.m_nTop, y);
            r.m_nBottom = std::max(r.m_nBottom, y);
          } else {
            labels[idx] = 0;
          }
        }
      }
    }
  }

  delete[] table;
  // Dropping slot 0 leaves the region with label L at index L - 1, while the return value still
  // counts the background slot.
  out.RemoveAt(0);
  return k;
}

}  // namespace

void LabelBlocks(unsigned char* image, int width, int value, int xS, int xE, int yS, int yE,
                 unsigned int* labels, unsigned int* table, unsigned int& nextLabel, int skipX, int skipY) {
  if (yS >= yE || xS >= xE) return;
  BlockGrid g = MakeGrid(width, xS, xE, yS, yE, skipX, skipY);
  // Blocks before this one that border on it: left, above-left, above, above-right.
  static const int kNeighbour[4][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  for (int by = 0; by < g.nBRows; by++) {
    for (int bx = 0; bx < g.nBCols; bx++) {
      if (!BlockHasValue(image, value, g, bx, by)) continue;
      unsigned int lab = 0;
      for (const auto& d : kNeighbour) {
        int nx = bx + d[0], ny = by + d[1];
        // The above-right neighbour of the last block column falls outside the grid and is
        // skipped.
        if (nx < 0 || ny < 0 || nx >= g.nBCols) continue;
        // Neighbouring blocks are joined only when their value samples really touch; being next to
        // each other is not enough.
        if (!BlocksTouch(image, value, g, bx, by, nx, ny)) continue;
        // A touching neighbour holds a value sample, so it was given a label at its top-left
        // sample earlier in this pass.
        unsigned int nl = labels[g.PixelIndex(2 * nx, 2 * ny)];
        // The first touching neighbour's label is adopted, and each later different one is merged
        // into it. lab then follows the merged root.
        if (lab == 0)
          lab = nl;
        else if (nl != lab)
          lab = set_union(table, lab, nl);
      }
      if (lab == 0) {
        lab = nextLabel++;
        table[lab] = lab;
      }
      // The label goes on the top-left sample even when that sample is not value, because the
      // resolve pass reads it there.
      labels[g.PixelIndex(2 * bx, 2 * by)] = lab;
    }
  }
}

int FindCCRegion(unsigned char* image, int width, int height, int value, int x0, int x1, int y0, int y1,
                 unsigned int*& labels, RegionObjArr& out, int skipX, int skipY) {
  return FindCCRegionT(image, width, height, value, x0, x1, y0, y1, labels, out, skipX, skipY);
}

int FindCCRegion(unsigned char* image, int width, int height, int value, int x0, int x1, int y0, int y1,
                 unsigned int*& labels, CCharacterObjArr& out, int skipX, int skipY) {
  return FindCCRegionT(image, width, height, value, x0, x1, y0, y1, labels, out, skipX, skipY);
}
