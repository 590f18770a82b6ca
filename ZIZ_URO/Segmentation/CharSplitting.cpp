// Row repairs after bridge splitting: cutting an object much wider than high
// into equal pieces that each read as a character, and searching the row's
// margins and wide gaps for characters it lost.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "MySort.h"
#include "Segmentation.h"

namespace {

int BoxWidth(const CCharacterObj& o) { return o.m_nRight - o.m_nLeft + 1; }
int BoxHeight(const CCharacterObj& o) { return o.m_nBottom - o.m_nTop + 1; }

void SortByLeft(CCharacterObjArr& row) {
  MyQsort(row.GetData(), (size_t)row.GetSize(), sizeof(CCharacterObj), CharObj_Horz_Compare);
}

enum PieceOutcome { kPieceUnusable, kPieceRejected, kPieceRead };

// Reads the box of one piece in the character binary: unusable when no
// container can be cut or the inked rows are too few, else read or rejected
// by the recognizer.
PieceOutcome ReadPiece(CSegmentation& seg, int left, int top, int right, int bottom) {
  CRect rc = (top > bottom || left > right) ? CRect(0, 0, 0, 0) : CRect(left, top, right, bottom);
  unsigned char* container = nullptr;
  if (!seg.m_pImageUtility->Krio_GetCharContainerFromRect(seg.m_pBinaryChar, seg.m_nWidth, seg.m_nHeight, &rc,
                                                          container))
    return kPieceUnusable;
  // Container size as the cut made it (the rectangle was clamped to the image).
  int w = std::min(rc.right - rc.left + 1, seg.m_nWidth - 1);
  int h = std::min(rc.bottom - rc.top + 1, seg.m_nHeight - 1);
  int cutTop = 0, cutBottom = 0;
  unsigned char* image = container;
  if (seg.m_pImageUtility->Krio_FilterCharStickTopBottom(container, w, h, cutTop, cutBottom, w, seg.m_pWorkBuf))
    image = seg.m_pWorkBuf;
  if ((float)h < 0.75f * (float)(bottom - top + 1)) return kPieceUnusable;
  char text[32] = {0};
  int confidence = 0;
  return seg.RecognizeCharacter(image, w, h, 200, text, confidence, 0, 1) == 1 ? kPieceRead : kPieceRejected;
}

enum SplitOutcome { kSplitNone, kSplitAbandoned, kSplitStop, kSplitCommitted };

// One equal split of object o (a copy of row[index]) into n pieces of step s.
// kSplitNone: no piece survived (a retry may follow); kSplitAbandoned: the
// first piece was rejected; kSplitStop: the first piece was unusable and the
// whole scan ends; kSplitCommitted: o was replaced, inserted reports the
// number of pieces put at the front of the row.
SplitOutcome TrySplit(CSegmentation& seg, CCharacterObjArr& row, int index, const CCharacterObj& o, int n, int s,
                      int& inserted) {
  inserted = 0;
  CCharacterObjArr pieces;
  CCharacterObj piece = o;
  piece.m_nPixelCount = o.m_nPixelCount / n;
  piece.m_nType = 1;

  // Pieces 2..n first; piece 1 only once the others are read.
  for (int k = 2; k <= n; k++) {
    int left = o.m_nLeft + (k - 1) * s;
    int right = std::min(o.m_nLeft + k * s, (int)o.m_nRight);
    PieceOutcome r = ReadPiece(seg, left, o.m_nTop, right, o.m_nBottom);
    if (r == kPieceUnusable) break;
    if (r == kPieceRejected) {
      pieces.RemoveAll();
      break;
    }
    piece.m_nLeft = (short)left;
    piece.m_nRight = (short)right;
    pieces.Add(piece);
  }
  if (pieces.GetSize() == 0) return kSplitNone;

  PieceOutcome first = ReadPiece(seg, o.m_nLeft, o.m_nTop, o.m_nLeft + s, o.m_nBottom);
  if (first == kPieceUnusable) return kSplitStop;
  if (first == kPieceRejected) return kSplitAbandoned;
  piece.m_nLeft = o.m_nLeft;
  piece.m_nRight = (short)(o.m_nLeft + s);
  pieces.Add(piece);

  // Commit: pieces with a plausible ink share go to the front of the row.
  row.RemoveAt(index, 1);
  for (int k = 0; k < pieces.GetSize(); k++) {
    float percent;
    seg.m_pImageUtility->GetPercentInRect(seg.m_pBinaryChar, seg.m_nWidth, seg.m_nHeight, pieces[k].GetRect(),
                                          percent);
    float share = percent / 100;
    if (share >= 0.25f && share <= 0.9f) {
      row.InsertAt(0, pieces[k]);
      inserted++;
    }
  }
  return kSplitCommitted;
}

}  // namespace

int CSegmentation::SplitConnectedRegions2(CCharacterObjArr& row, float bias, int mode) {
  if (mode == 0) row.m_fCharWidth = m_pImageUtility->Krio_GetWidthChar(row);
  if (m_pGray == nullptr || m_pBinaryChar == nullptr || row.GetSize() == 0) {
    SortByLeft(row);
    return row.GetSize();
  }

  int i = 0;
  while (i < row.GetSize()) {
    CCharacterObj o = row[i];
    int ow = BoxWidth(o), oh = BoxHeight(o);
    float ratio = (float)ow / (float)std::max(oh, 1);
    if ((double)ratio < 2.2) {
      i++;
      continue;
    }
    int n;
    if (mode == 0) {
      if ((double)ow < 1.1 * (double)row.m_fCharWidth) {
        i++;
        continue;
      }
      n = (int)((double)ow / std::max(1.5 * oh, 1.0) + (double)bias);
    } else {
      n = (int)(ratio + bias);
    }
    if (n < 2 || n > 6) {
      i++;
      continue;
    }

    int inserted = 0;
    SplitOutcome r = TrySplit(*this, row, i, o, n, (int)((float)ow / (float)n + 0.5f), inserted);
    // A wide object that does not split evenly may split into one more piece.
    if (r == kSplitNone && n > 2 &&
        ((ratio > 3.05f && n == 3) || (ratio > 4.05f && n == 4) || (ratio > 5.05f && n == 5)))
      r = TrySplit(*this, row, i, o, n + 1, ow / (n + 1), inserted);

    if (r == kSplitStop) break;
    if (r == kSplitCommitted)
      i += inserted;  // the object after the split one
    else
      i++;
  }
  SortByLeft(row);
  return row.GetSize();
}

int CSegmentation::GetCharByBreakagain(CCharacterObjArr& row) {
  int n = row.GetSize();
  if (n < 2 || n > 49) return n;

  SortByLeft(row);
  CImageUtility& util = *m_pImageUtility;
  int g = util.Krio_DisTanceArRect(row);
  float H = util.Krio_GetHeightChar(row);
  float W = util.Krio_GetWidthChar(row);
  row.m_fCharHeight = H;
  row.m_fCharWidth = W;
  int mT = 0, mB = 0;
  util.GetyAverTopBottom(row, mT, mB);

  const int maxHeight = (int)(1.3f * H);
  const int minHeight = H / 6 > 2.0f ? (int)(H / 6) : 2;
  const int maxWidth = (int)(2.0f * W);
  const bool stickNoise = util.BoundRectByStickNoise != 0;

  CCharacterObjArr found;

  // Grows the ink regions of the region window, drops the narrow ones (and,
  // in a gap, flat ones inside the band) and picks the best candidate of the
  // candidate window; true when one passes the fill test.
  auto search = [&](int rx0, int rx1, int cx0, int cx1, int y0, int y1, bool gap, CCharacterObj& cand) {
    CCharacterObjArr regions;
    RegionsGrow_Recdetect(regions, m_pBinaryChar, m_nWidth, m_nHeight, 0, rx0, rx1, y0, y1, maxHeight, minHeight,
                          maxWidth);
    int k = 0;
    while (k < regions.GetSize()) {
      const CCharacterObj& r = regions[k];
      bool drop = (float)BoxWidth(r) < H / 5;
      if (!drop && gap && stickNoise)
        drop = r.m_nTop > mT + 0.25f * W && r.m_nBottom < mB - 0.25f * W && (float)BoxHeight(r) < 0.5f * H;
      if (drop)
        regions.RemoveAt(k, 1);
      else
        k++;
    }
    MyQsort(regions.GetData(), (size_t)regions.GetSize(), sizeof(CCharacterObj), RegGrow_Horz_Compare);
    for (k = 0; k < regions.GetSize(); k++) regions[k].m_nType = 0;
    if (!util.Krio_FindObject(regions, cx0, cx1, y0, y1, (int)W, (int)(H + 0.5f), cand)) return false;
    int area = BoxWidth(cand) * BoxHeight(cand);
    float fill = area > 0 ? (float)cand.m_nPixelCount / (float)area : (float)cand.m_nPixelCount;
    return fill > 0.3f && fill < 0.9f;
  };

  // Left of the first object.
  const CCharacterObj first = row[0];
  if (first.m_nLeft > 0.5f * (g + H)) {
    int start = std::max((int)(first.m_nLeft - g - H), 0);
    int y0 = mT <= 1 ? 0 : mT - 2;
    int y1 = mB + 1 >= m_nHeight ? m_nHeight : mB + 2;
    CCharacterObj cand;
    if (search(std::max(m_nPlateLeft, start) + 1, first.m_nLeft - 1, start, first.m_nLeft - 1, y0, y1, false,
               cand)) {
      cand.m_nType = 4;
      found.Add(cand);
    }
  }

  // Wide gaps between neighbours, against the row as it came in.
  for (int j = 1; j < n; j++) {
    const CCharacterObj& a = row[j - 1];
    const CCharacterObj& b = row[j];
    int d = b.m_nLeft - a.m_nRight;
    if (!((double)d > 0.8 * g && d - g / 2 > 0.3f * (int)W)) continue;
    int y0 = std::min(a.m_nTop, b.m_nTop) - 3;
    int y1 = std::max(a.m_nBottom, b.m_nBottom) + 3;
    CCharacterObj cand;
    if (!search(a.m_nRight + 2, b.m_nLeft - 1, a.m_nRight + 2, b.m_nLeft - 1, y0, y1, true, cand)) continue;
    // The candidate must sit at the neighbours' height.
    float offset = (a.m_nTop + b.m_nTop) / 2.0f - cand.m_nTop + (a.m_nBottom + b.m_nBottom) / 2.0f - cand.m_nBottom;
    if ((float)std::abs((int)offset) < std::max(0.3f * H, 2.0f)) {
      cand.m_nType = 4;
      found.Add(cand);
    }
  }

  // Right of the last object.
  const CCharacterObj last = row[n - 1];
  if (last.m_nRight + 0.5f * (g + H) < m_nWidth) {
    int end = (int)std::min((float)(m_nWidth - 1), last.m_nRight + g + H);
    int y0 = last.m_nTop <= 2 ? 0 : last.m_nTop - 3;
    int y1 = last.m_nBottom + 2 >= m_nHeight ? m_nHeight : last.m_nBottom + 3;
    CCharacterObj cand;
    if (search(last.m_nRight + 2, std::min(m_nPlateRight, end), last.m_nRight + 1, end, y0, y1, false, cand)) {
      cand.m_nType = 4;
      found.Add(cand);
    }
  }

  if (found.GetSize() > 0 && row.GetSize() + found.GetSize() < 50) {
    row.Append(found);
    SortByLeft(row);
  }
  return row.GetSize();
}
