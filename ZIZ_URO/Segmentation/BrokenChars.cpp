// Reassembly of characters that the binarisation cut into several small
// regions: the well-formed characters of a row, gathering of neighbouring
// pieces into character-sized groups, validation of a group by a flood fill
// of its ink, and the row and window forms of the search.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Segmentation.h"

namespace {

// Boxes include both end columns, so a box from column 10 to column 19 is 10 pixels wide;
// BoxHeight counts rows the same way.
int BoxWidth(const CCharacterObj& o) { return o.m_nRight - o.m_nLeft + 1; }
int BoxHeight(const CCharacterObj& o) { return o.m_nBottom - o.m_nTop + 1; }

// Sorts the objects in place through Ds_qsort_Mode in mode 2. GatherPieces needs its pieces in
// this order, because it ends a union at the first piece that falls out of reach.
void SortByLeft(CCharacterObjArr& list) {
  Ds_qsort_Mode(list.GetData(), (unsigned int)list.GetSize(), (unsigned int)sizeof(CCharacterObj), 2);
}

// Grows u to the bounding box of u and r; the pixel count of u is left as it was, so callers add
// counts themselves.
void UniteBox(CCharacterObj& u, const CCharacterObj& r) {
  if (r.m_nLeft < u.m_nLeft) u.m_nLeft = r.m_nLeft;
  if (r.m_nTop < u.m_nTop) u.m_nTop = r.m_nTop;
  if (r.m_nRight > u.m_nRight) u.m_nRight = r.m_nRight;
  if (r.m_nBottom > u.m_nBottom) u.m_nBottom = r.m_nBottom;
}

// Differences between the row form and the window form of the gathering.
struct GatherForm {
  // stdChars is read only when this is true, so the window form can pass a null list.
  bool rowForm;                // row form: standard list, edge rule, recognition check
  int left, right, rightStd;   // horizontal limits (rightStd: right edge of the standard characters)
  int mode;                    // window form: small-seed rule
  CCharacterObjArr* stdChars;     // row form: the standard characters
  // A union of more pieces than this still passes acceptance and uses up its pieces, but it is not
  // added to the output.
  int maxPieces;               // largest union kept
};

// Gathers pieces (sorted by left edge) into character-sized unions and
// appends the accepted ones to out.
void GatherPieces(CSegmentation& seg, unsigned char* image, int width, int height, CCharacterObjArr& pieces,
                  int X, int A, const GatherForm& form, CCharacterObjArr& out) {
  const CImageUtility& util = *seg.m_pImageUtility;
  const bool high = util.HightBreakChar != 0;
  // f scales most tolerances by the break level: level 0 gives 1.0 and level 3 gives 0.7, so a
  // higher LevelBreakChar tightens every f-scaled limit.
  const float f = (float)(10 - util.LevelBreakChar) / 10.0f;
  const bool useOcr = form.rowForm && util.UseOcrForBreakChar != 0;

  // Row lines at the centre of a box.
  auto yTop = [&](const CCharacterObj& o) {
    // Evaluates the straight line through m_ptTopLine with slope m_dLineAngle at the box's centre
    // column. With the point at (0, 20), slope 0.1 and a box from 40 to 60, it gives 20 + 0.1 * 50
    // + 0.5 = 25.5.
    double cx = (o.m_nLeft + o.m_nRight) * 0.5;
    return (float)(seg.m_ptTopLine.y + seg.m_dLineAngle * (cx - seg.m_ptTopLine.x) + 0.5);
  };
  auto yBottom = [&](const CCharacterObj& o) {
    double cx = (o.m_nLeft + o.m_nRight) * 0.5;
    return (float)(seg.m_ptBottomLine.y + seg.m_dLineAngle * (cx - seg.m_ptBottomLine.x) + 0.5);
  };

  // Decides whether piece i may start a union: it must be big enough to count, smaller than a
  // whole character, and close to the row lines.
  auto isSeed = [&](int i, CCharacterObj& s) {
    int w = BoxWidth(s), h = BoxHeight(s);
    if (form.rowForm) {
      // A tall first piece within 0.2X of the left limit is taken as the row edge rather than a
      // fragment.
      if (i == 0 && s.m_nLeft - form.left < 0.2 * X && h > 0.4 * X) return false;
      if (!high && seg.IfHaveRectTheSameRect(s, *form.stdChars)) return false;
      float hr = h > 1 ? (float)h : 1.0f;
      // The height is floored at 1 so that a one-row piece cannot divide by zero; pieces more than
      // 30 times wider than tall are strips, not fragments.
      if (!((float)w / hr <= 30.0f)) return false;
      if (!(s.m_nLeft >= form.left && s.m_nRight <= form.right && s.m_nRight <= form.rightStd)) return false;
    } else {
      // The window form instead requires at least 2 by 2 pixels and an area of 6 (12 in mode 1);
      // mode 2 also rejects flat strips under 4 rows.
      if (h < 2 || w < 2 || w * h < 6) return false;
      if (form.mode == 1 && w * h < 12) return false;
      if (form.mode == 2 && h < 4 && (float)w / (float)h > 6.0f) return false;
      if (!(s.m_nLeft >= form.left && s.m_nRight <= form.right)) return false;
    }
    // (X + A) / 7 is integer division. With X = 28, A = 20 and f = 1, the limit is 48 / 7 = 6, so
    // w + h must be at least 6.
    if (!((float)(w + h) * f >= (float)((X + A) / 7))) return false;
    // With A = 20 and f = 1, the width cap is max(21, 25) = 25; a larger f never lowers a cap
    // below A + 1 or X + 1.
    if (!((float)w <= std::max((float)(A + 1), 1.25f * f * A) && (float)h <= std::max((float)(X + 1), 1.5f * f * X)))
      return false;
    // A piece already taller than X and wider than A is a whole character, not a fragment.
    if (h > X && w > A) return false;
    // d is how far the piece rises above the top line (positive when its top is above it).
    float d = yTop(s) - s.m_nTop;
    if (form.rowForm) {
      if (!(d <= std::max(0.2f * X, 3.0f) * f)) return false;
      // A rise between the 0.12X and 0.2X bands is allowed only for a piece at least a fifth of A
      // wide and a fifth of X tall.
      if (d > std::max(0.12f * X, 3.0f) * f && !(w * f >= (float)(A / 5) && h * f >= (float)(X / 5))) return false;
      if (!(s.m_nBottom - yBottom(s) <= std::max(0.15f * X, 3.0f) * f)) return false;
    } else {
      if (!(d <= std::max(0.3f * X, 3.0f) * f)) return false;
      if (!(s.m_nBottom - yBottom(s) <= std::max(0.2f * X, 3.0f) * f)) return false;
    }
    return true;
  };

  // Final check of a finished union; it works on the summed pixel count and the united box, never
  // on single pieces.
  auto accept = [&](const CCharacterObj& U) {
    int w = BoxWidth(U), h = BoxHeight(U);
    // The union needs at least X ink pixels and a width of at least h/5 and X/4, both integer
    // divisions.
    if (!(U.m_nPixelCount >= X && w >= h / 5 && w >= X / 4)) return false;
    if (!((float)w <= (high ? 4 * f * A / 3 : 1.25f * f * A))) return false;
    float yT = yTop(U), yB = yBottom(U);
    if (form.rowForm) {
      // In the row form the height must lie within f*X/3 of X on either side, e.g. 20 to 40 for X
      // = 30 and f = 1; the window form below caps only the excess over X.
      if (!((float)std::abs(h - X) <= f * X / 3)) return false;
    } else {
      if (!((float)(h - X) <= f * X / 3)) return false;
    }
    // This top tolerance is not scaled by f.
    if (!(U.m_nTop - yT <= std::max(0.3f * X, 3.0f))) return false;
    if (form.rowForm) {
      if (!(yB - U.m_nBottom <= std::max(0.4f * X, 3.0f) * f)) return false;
      if (!(U.m_nBottom - yB <= std::max(0.2f * X, 3.0f) * f)) return false;
    } else {
      if (!(yB - U.m_nBottom <= std::max(0.5f * X, 3.0f) * f)) return false;
    }
    // The union must be close to X in height (within 0.25fX) or have a plausible width between X/3
    // and 1.5fA.
    if (!((float)std::abs(h - X) <= 0.25f * f * X || (w * f >= (float)(X / 3) && (float)w <= 1.5f * f * A)))
      return false;
    if (useOcr) {
      // A union too large for one container is not read.
      if ((long)w * h > CSegmentation::kContainerSlotSize) return false;
      // The union's container is cut into the shared m_pWorkBuf, which any later use of that
      // buffer overwrites.
      seg.GetCharContainerInRect(image, width, height, seg.m_pWorkBuf,
                                 CRect(U.m_nLeft, U.m_nTop, U.m_nRight, U.m_nBottom));
      char text[32] = {0};
      int confidence = 0;
      // Only a reading with result 1 keeps the union.
      if (seg.RecognizeCharacter(seg.m_pWorkBuf, w, h, 200, text, confidence, 0, 1) != 1) return false;
    }
    return true;
  };

  const int n = pieces.GetSize();
  int i = 0;
  // Greedy left-to-right scan: each seed grows a union from the pieces that follow it.
  while (i < n) {
    CCharacterObj& s = pieces[i];
    if (!isSeed(i, s)) {
      i++;
      continue;
    }
    // U starts as the seed; E is the search window around the seed, and a joining piece must
    // satisfy TheSameRect against it.
    CCharacterObj U = s;
    CCharacterObj E;
    if (form.rowForm) {
      // A seed shorter than 0.85X gets a wider window: for A = 20, a = 28.
      int a = (float)BoxHeight(s) < 0.85f * X ? (int)(1.4f * A) : A;
      seg.ExternRect(width, height, s, E, a, X, *form.stdChars);
    } else {
      seg.ExternRectOfRect(width, height, s, E, A, X);
    }

    int count = 1, lastJoined = i;
    for (int j = i + 1; j < n; j++) {
      CCharacterObj& d = pieces[j];
      int w = BoxWidth(d), h = BoxHeight(d);
      // Pieces that are too wide or too far right of the union are skipped without ending the
      // union; a later piece may still join.
      if ((float)w > 1.5f * A || d.m_nLeft - U.m_nRight > 2 * A / 3) continue;
      CCharacterObj T = U;
      UniteBox(T, d);
      if (form.rowForm) {
        // In low mode a standard character never joins. In high mode it joins only if the union
        // stays within 1.25A by 1.2X.
        if (seg.IfHaveRectTheSameRect(d, *form.stdChars)) {
          // A standard character joins only a union that stays character-sized.
          if (!high || !((float)BoxWidth(T) <= 1.25f * A && (float)BoxHeight(T) <= 1.2f * X)) continue;
        }
      } else if (w < 2 || h < 2 || w * h < 6) {
        continue;
      }
      if (!(d.m_nLeft >= form.left && d.m_nRight <= form.right && (float)(w + h) * f >= (float)(X + A) / 7.0f &&
            (float)w <= 1.25f * f * A && yTop(d) - d.m_nTop <= std::max(4.0f, 0.15f * X) * f &&
            d.m_nBottom - yBottom(d) <= std::max(3.0f, 0.15f * X) * f))
        continue;
      // While the union is at most 5fA/6 wide, it may reach 1.25fA from its left edge, after that
      // only 7fA/6. For A = 24 and f = 1 that is 30 while the width is at most 20, then 28.
      float reach = (float)(U.m_nRight - U.m_nLeft) <= 5 * f * A / 6 ? 1.25f * f * A : 7 * f * A / 6;
      // The first piece that passes the filters but lies beyond reach or outside E ends the union.
      if (!((float)(d.m_nRight - U.m_nLeft) <= reach) || !seg.TheSameRect(E, d)) break;
      UniteBox(U, d);
      U.m_nPixelCount += d.m_nPixelCount;
      count++;
      lastJoined = j;
    }

    // A lone seed never forms a union. After an accepted union, the scan resumes past its last
    // piece, so skipped pieces in between are not tried as seeds. After a rejection it resumes at
    // the next piece, so joined pieces may seed again.
    if (count > 1 && accept(U)) {
      // A union over maxPieces is not output, yet its pieces are still consumed.
      if (count <= form.maxPieces) out.Add(U);
      i = lastJoined + 1;
    } else {
      i++;
    }
  }
}

}  // namespace

// Fills stdList with the row's well-formed characters and leaves their average width in A. The
// caller must zero A first, since widths are added to it. The height band is [0.92X, 1.2X + 1);
// the width must be under 1.4M. When B is 0, a character must be at least 2h/3 and 3M/4 wide;
// otherwise at least B and h/3. Returns 0 when none qualify.
int CSegmentation::GetStdReg(CCharacterObjArr& row, CCharacterObjArr& stdList, int& A, int& X, int& B) {
  if (stdList.GetSize() > 0) stdList.RemoveAt(0, stdList.GetSize());
  int maxH = (int)(1.2 * X);
  int minH = (int)(0.92 * X);
  int M = std::max(X, (int)m_pImageUtility->Krio_GetWidthChar(row));
  int maxW = (int)(1.4 * M);

  // The loop runs from the last object back, so stdList holds the characters in reverse order.
  for (int i = row.GetSize() - 1; i >= 0; i--) {
    CCharacterObj& o = row[i];
    int w = BoxWidth(o), h = BoxHeight(o);
    if (!(o.m_nBottom - o.m_nTop < maxH && h >= minH && o.m_nRight - o.m_nLeft < maxW)) continue;
    bool wideEnough = B == 0 ? (w >= 2 * h / 3 && w >= 3 * M / 4) : (w >= B && w >= h / 3);
    if (!wideEnough) continue;
    stdList.Add(o);
    A += w;
  }

  int count = stdList.GetSize();
  if (count == 0) return 0;
  if (count == 1) {
    // A single standard character is not trusted for width; 0.9X is used instead.
    A = (int)(0.9 * X);
  } else {
    A = A / count;
    // On the first pass (B = 0) the average is never below M.
    if (B == 0 && A < M) A = M;
  }
  return 1;
}

// Leaves row unchanged when it has no standard characters. Otherwise row becomes: the standard
// characters, then the accepted gathered unions, then the remaining original objects.
void CSegmentation::GetBrokenRect(unsigned char* image, int width, int height, int X, CCharacterObjArr& row,
                                  CCharacterObjArr& work, CRect& window) {
  CCharacterObjArr S;
  S.Copy(row);
  int A = 0, B = 0;
  GetStdReg(row, S, A, X, B);
  // With more than 3 standards, a second pass requires two thirds of the first average width. For
  // example, A = 24 gives B = 16, and A is rebuilt from zero.
  if (S.GetSize() > 3) {
    B = 4 * A / 6;
    A = 0;
    GetStdReg(row, S, A, X, B);
  }
  int nStd = S.GetSize();
  if (nStd == 0) return;

  // Search limits: a margin beyond the leftmost and the rightmost standard
  // character (S runs right to left here, so its ends are taken by position).
  int m = nStd <= 3 ? 3 * A : 3 * A / 2;
  int stdLeft = S[0].m_nLeft, stdRight = S[0].m_nRight;
  for (int k = 1; k < nStd; k++) {
    stdLeft = std::min<int>(stdLeft, S[k].m_nLeft);
    stdRight = std::max<int>(stdRight, S[k].m_nRight);
  }
  // For example, with A = 20 the margin is 60 for up to 3 standards and 30 for more; both limits
  // are clipped to the window.
  int L = std::max(stdLeft - m, window.left);
  int R = std::min(stdRight + m, window.right);

  // Regrows the ink regions of the whole image into work with limits from X and A. Gom_ky_tu_dut
  // then replaces work with the accepted unions.
  RegionsGrow_Recdetect(work, image, width, height, 0, 0, width, 0, height, (int)(1.5f * X), X / 12, 4 * A);
  SortByLeft(work);
  SortByLeft(S);
  Gom_ky_tu_dut(image, width, height, work, S, X, A, L, R);

  const bool high = m_pImageUtility->HightBreakChar != 0;
  for (int k = 0; k < work.GetSize(); k++) {
    CCharacterObj& g = work[k];
    CRect rc(g.m_nLeft, g.m_nTop, g.m_nRight, g.m_nBottom);
    // The flood fill only decides whether g is kept; g keeps its gathered box.
    if (!CheckNiceRect_ByLoang(image, width, height, A, X, rc)) continue;
    if (!high) {
      if (IfHaveRectNotDistanceRect(g, S)) continue;
    } else {
      IfHaveRectMergeRect(g, S);
    }
    if (g.m_nBottom - g.m_nTop < 2 * X / 3) continue;
    // Type 4 marks gathered characters; the container cutter skips its dark-character filter for
    // them.
    g.m_nType = 4;
    int same = GetIDRectTheSameInArray(g, row);
    if (same >= 0) {
      // Too little gained over a character the row already has.
      int base = row[same].m_nPixelCount;
      // A union overlapping an existing character must add at least 15% ink. With a base of 100
      // pixels, 110 is dropped and 120 kept; a base of 0 never blocks.
      if (base != 0 && (double)((float)(g.m_nPixelCount - base) / (float)base) < 0.15) continue;
    }
    S.Add(g);
  }

  for (int k = 0; k < row.GetSize(); k++)
    if (!IfHaveRectTheSameRect(row[k], S)) S.Add(row[k]);

  row.Copy(S);
}

// On return, pieces holds only the accepted unions; the original pieces are gone.
void CSegmentation::Gom_ky_tu_dut(unsigned char* image, int width, int height, CCharacterObjArr& pieces,
                                  CCharacterObjArr& stdList, int X, int A, int L, int R) {
  // When a grey copy exists, the foreground of the pieces is recomputed before gathering.
  if (m_pGrayCopy != nullptr)
    m_pImageUtility->Krio_GetForeGroundArrChar(m_pGrayCopy, image, width, height, pieces, -1, -1);
  int Rs = R;
  // With 3 or more standards, the row lines are refitted through them; otherwise the lines already
  // on the object are used.
  if (stdList.GetSize() >= 3) {
    // Row lines through the standard characters.
    float slope = 0.0f;
    m_pImageUtility->Krio_CalcuAngle_Bottom(slope, m_ptBottomLine, stdList, stdList.GetSize(), -1);
    m_pImageUtility->Krio_CalcuAngle_Top(slope, m_ptTopLine, stdList, stdList.GetSize(), -1);
    m_dLineAngle = slope;
    // After the sort, this is the standard character with the largest sort key, and no seed may
    // extend past its right edge.
    Rs = stdList[stdList.GetSize() - 1].m_nRight;
  }
  GatherForm form;
  form.rowForm = true;
  form.left = L;
  form.right = R;
  form.rightStd = Rs;
  form.mode = 0;
  form.stdChars = &stdList;
  form.maxPieces = 4;
  CCharacterObjArr G;
  GatherPieces(*this, image, width, height, pieces, X, A, form, G);
  pieces.Copy(G);
}

// Requires rc to lie strictly inside the image with at least two columns and two rows. Finds the
// ink regions (any value other than 255) inside rc, keeps those wide and heavy enough, and shrinks
// rc to their joint box. rc is rewritten whenever any region is kept, even if the result is false.
bool CSegmentation::CheckNiceRect_ByLoang(unsigned char* image, int width, int height, int /*A*/, int X,
                                          CRect& rc) {
  if (!(0 <= rc.left && rc.left < rc.right && rc.right < width && 0 <= rc.top && rc.top < rc.bottom &&
        rc.bottom < height))
    return false;
  // area0 uses the inclusive-minus-one sides: a 30 by 40 box gives 29 * 39 = 1131, so a region
  // needs more than 22.6 pixels (2%) and a width of at least 29 / 6 = 4.
  const int area0 = (rc.right - rc.left) * (rc.bottom - rc.top);
  const int rw = rc.right - rc.left + 1, rh = rc.bottom - rc.top + 1;
  const int minWidth = (rc.right - rc.left) / 6;

  // One zeroed byte per pixel of rc marks pixels already filled.
  Scratch visited(*this, (size_t)rw * rh, 0);
  // The point lists keep their storage with the object.
  std::vector<CPoint>& frontier = m_floodFrontier;
  std::vector<CPoint>& next = m_floodNext;
  frontier.clear();
  next.clear();
  frontier.reserve((size_t)10 * (width + height));
  next.reserve((size_t)10 * (width + height));

  bool any = false;
  int uLeft = 0, uTop = 0, uRight = 0, uBottom = 0, sum = 0;
  for (int y = rc.top; y <= rc.bottom; y++) {
    for (int x = rc.left; x <= rc.right; x++) {
      size_t at = (size_t)(y - rc.top) * rw + (x - rc.left);
      if (visited[at] || image[(size_t)y * width + x] == 255) continue;
      // Breadth-first fill of one ink region inside rc.
      visited[at] = 1;
      int left = x, right = x, top = y, bottom = y, count = 1;
      frontier.clear();
      frontier.push_back(CPoint(x, y));
      while (!frontier.empty()) {
        next.clear();
        for (const CPoint& p : frontier) {
          for (int k = 0; k < 8; k++) {
            // g_PixBoundS holds eight (dx, dy) pairs, giving 8-connectivity; the fill never leaves
            // rc.
            int nx = p.x + g_PixBoundS[2 * k], ny = p.y + g_PixBoundS[2 * k + 1];
            if (nx < rc.left || nx > rc.right || ny < rc.top || ny > rc.bottom) continue;
            size_t nat = (size_t)(ny - rc.top) * rw + (nx - rc.left);
            if (visited[nat] || image[(size_t)ny * width + nx] == 255) continue;
            visited[nat] = 1;
            next.push_back(CPoint(nx, ny));
            count++;
            if (nx < left) left = nx;
            if (nx > right) right = nx;
            if (ny < top) top = ny;
            if (ny > bottom) bottom = ny;
          }
        }
        frontier.swap(next);
      }
      if (right - left + 1 >= minWidth && (float)count > 0.02f * area0) {
        if (!any) {
          uLeft = left;
          uTop = top;
          uRight = right;
          uBottom = bottom;
        } else {
          uLeft = std::min(uLeft, left);
          uTop = std::min(uTop, top);
          uRight = std::max(uRight, right);
          uBottom = std::max(uBottom, bottom);
        }
        sum += count;
        any = true;
      }
    }
  }
  if (!any) return false;
  rc = CRect(uLeft, uTop, uRight, uBottom);
  // The kept regions must span at least 0.7X in height and hold at least 20% of area0.
  return uBottom - uTop >= (int)(0.7f * X) && (float)sum >= 0.2f * area0;
}

// Window form of the search: gathers broken pieces inside x0..x1 and y0..y1 into out. If no union
// is accepted, it falls back to the largest single region.
void CSegmentation::GetBrokenRectOfRect(unsigned char* image, int width, int height, int X, int A,
                                        CCharacterObjArr& out, int x0, int x1, int y0, int y1, int mode) {
  out.RemoveAll();
  CCharacterObjArr P;
  RegionsGrow_Recdetect(P, image, width, height, 0, x0, x1, y0, y1, (int)(1.5f * X), X / 12, 2 * A);

  int k = 0;
  while (k < P.GetSize()) {
    // Drops specks whose box is at most 2 by 2 pixels.
    if (P[k].m_nRight - P[k].m_nLeft <= 1 && P[k].m_nBottom - P[k].m_nTop <= 1)
      P.RemoveAt(k, 1);
    else
      k++;
  }
  // For modes above 2, any region with a nonzero stick count on any side is dropped.
  if (mode > 2) {
    // Only regions that stand free of any larger ink around them.
    for (k = 0; k < P.GetSize(); k++) FindPercentbystickNear(image, width, height, 0.6f * X, P[k]);
    k = 0;
    while (k < P.GetSize()) {
      const CCharacterObj& r = P[k];
      if (r.m_nStickTop > 0 || r.m_nStickBottom > 0 || r.m_nStickLeft > 0 || r.m_nStickRight > 0)
        P.RemoveAt(k, 1);
      else
        k++;
    }
  }

  SortByLeft(P);
  Gom_ky_tu_dutOfRect(image, width, height, P, out, X, A, x0, x1, mode);

  if (out.GetSize() == 0 && P.GetSize() > 0) {
    // No group: the largest region, when it is at least half a character wide.
    int best = 0;
    // Compares box areas, not pixel counts; on a tie the earlier region is kept.
    for (k = 1; k < P.GetSize(); k++)
      if (BoxWidth(P[k]) * BoxHeight(P[k]) > BoxWidth(P[best]) * BoxHeight(P[best])) best = k;
    // The fallback is added only if its width (right minus left) is at least A/2.
    if (P[best].m_nRight - P[best].m_nLeft >= A / 2) out.Add(P[best]);
  }
}

void CSegmentation::Gom_ky_tu_dutOfRect(unsigned char* image, int width, int height, CCharacterObjArr& pieces,
                                        CCharacterObjArr& out, int X, int A, int x0, int x1, int mode) {
  if (m_pGrayCopy != nullptr)
    m_pImageUtility->Krio_GetForeGroundArrChar(m_pGrayCopy, image, width, height, pieces, -1, -1);
  GatherForm form;
  form.rowForm = false;
  form.left = x0;
  form.right = x1;
  // Giving rightStd the window's right edge means the window limits alone bound the seeds.
  form.rightStd = x1;
  form.mode = mode;
  form.stdChars = nullptr;
  // Unions of up to 15 pieces are output here, against 4 in the row form.
  form.maxPieces = 15;
  GatherPieces(*this, image, width, height, pieces, X, A, form, out);
}
