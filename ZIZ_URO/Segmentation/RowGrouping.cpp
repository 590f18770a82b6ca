// Row grouping: greedy chains of character objects, left to right, that sit
// on one line, have similar sizes and follow each other at character
// spacing. One builder serves the best-row choice and the Korean rules; a
// lighter twin serves the skew estimation.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "MySort.h"
#include "Segmentation.h"

namespace {

inline int RectH(const CRect& r) { return r.bottom - r.top + 1; }
inline int RectW(const CRect& r) { return r.right - r.left + 1; }
inline int ObjH(const CCharacterObj& o) { return o.m_nBottom - o.m_nTop + 1; }
inline int ObjW(const CCharacterObj& o) { return o.m_nRight - o.m_nLeft + 1; }

// An object that overlaps a member of the row under construction.
struct PendingPair {
  int obj;     // index of the waiting object
  int member;  // index into the row's member list
};

// Fill, stick and found-object terms of a continuation cost.
float ObjectTerms(const CCharacterObj& o) {
  const int h = ObjH(o);
  const int w = ObjW(o);
  float c = 2.0f * std::fabs(0.45f - static_cast<float>(o.m_nPixelCount) / static_cast<float>(h * w + 1));
  if (o.m_nStickTop >= 0) c += static_cast<float>(o.m_nStickTop) / 100.0f;
  if (o.m_nStickBottom >= 0) c += static_cast<float>(o.m_nStickBottom) / 100.0f;
  if (o.m_nType == 3) {
    // A found object pays its stick gaps five times.
    if (o.m_nStickTop > 0) c += 4.0f * static_cast<float>(o.m_nStickTop) / 100.0f;
    if (o.m_nStickBottom > 0) c += 4.0f * static_cast<float>(o.m_nStickBottom) / 100.0f;
  }
  return c;
}

// Penalty for a gap of more than twice the object's height.
float AddWideGap(float cost, int gap, int h) {
  if (gap > 2 * h) cost = static_cast<float>(cost + gap * 1.5 / (3.5 * h + 1));
  return cost;
}

// Line value of the alignment term: the offsets of the object's top and
// bottom from the top and bottom lines fitted to the rectangles.
double LineOffsets(CImageUtility& u, CRect* rects, int n, const CCharacterObj& o, float weight, float denom) {
  float sT = 0.0f, sB = 0.0f;
  CPoint pT(0, 0), pB(0, 0);
  u.Krio_CalcuAngle_Top(sT, pT, rects, n);
  u.Krio_CalcuAngle_Bottom(sB, pB, rects, n);
  const int cx = (o.m_nLeft + o.m_nRight) / 2;
  const double yT = pT.y + static_cast<double>(sT) * (cx - pT.x);
  const double yB = pB.y + static_cast<double>(sB) * (cx - pB.x);
  return weight * std::fabs(yT + 0.5 - o.m_nTop) / denom + weight * std::fabs(yB + 0.5 - o.m_nBottom) / denom;
}

// Cost of object o continuing the row (the builder's join test).
float JoinCost(CImageUtility& u, WordImg& row, const CCharacterObj& o, bool twin) {
  const int n = row.m_arrRect.GetSize();
  const float cH = row.m_fCharHeight;
  const float cW = row.m_fCharWidth;
  const int h = ObjH(o);
  const int w = ObjW(o);
  const float D = (static_cast<float>(n) * cH + static_cast<float>(h) + 1.0f) / static_cast<float>(n + 1) + 1.0f;

  float cost = 0.3f * static_cast<float>(std::abs(o.m_nLeft - row.m_nRight) + 1) / D;

  if (n < 2) {
    const float f = twin ? 2.0f : 6.0f;
    cost += f * static_cast<float>(std::abs(o.m_nTop - row.m_nTop)) / D +
            f * static_cast<float>(std::abs(o.m_nBottom - row.m_nBottom)) / D;
  } else {
    const double lineValue = LineOffsets(u, row.m_arrRect.GetData(), n, o, 6.0f, D);
    const CRect& last = row.m_arrRect[n - 1];
    const float lastValue = 6.0f * static_cast<float>(std::abs(o.m_nTop - last.top)) / D +
                            6.0f * static_cast<float>(std::abs(o.m_nBottom - last.bottom)) / D;
    cost += lineValue < lastValue ? static_cast<float>(lineValue) : lastValue;
  }

  const float hRatio = std::fabs(1.0f - static_cast<float>(h + 1) / (cH + 1.0f));
  const float wRatio = std::fabs(1.0f - static_cast<float>(w + 1) / (cW + 1.0f));
  if (twin) {
    cost += 5.0f * hRatio + 0.5f * wRatio;
    return cost;
  }
  cost += 3.0f * hRatio + 0.5f * wRatio + static_cast<float>(h + 1) * 0.5f / 22.0f +
          static_cast<float>(w + 1) * 0.1f / 25.0f;
  cost += ObjectTerms(o);
  return AddWideGap(cost, o.m_nLeft - row.m_nRight, h);
}

// Cost of object o following prev directly (the second chance).
float PairCost(const CCharacterObj& prev, const CCharacterObj& o) {
  const int hp = ObjH(prev);
  const int wp = ObjW(prev);
  const int h = ObjH(o);
  const int w = ObjW(o);
  const float D2 = static_cast<float>(hp + h) * 0.5f + 1.0f;

  float cost = 0.3f * static_cast<float>(std::abs(o.m_nLeft - prev.m_nRight) + 1) / D2;
  cost += 6.0f * static_cast<float>(std::abs(o.m_nTop - prev.m_nTop)) / D2 +
          6.0f * static_cast<float>(std::abs(o.m_nBottom - prev.m_nBottom)) / D2;
  cost += 3.0f * std::fabs(1.0f - static_cast<float>(h + 1) / static_cast<float>(hp + 1)) +
          0.5f * std::fabs(1.0f - static_cast<float>(w + 1) / static_cast<float>(wp + 1)) +
          static_cast<float>(h + 1) * 0.5f / 22.0f + static_cast<float>(w + 1) * 0.1f / 25.0f;
  cost += ObjectTerms(o);
  return AddWideGap(cost, o.m_nLeft - prev.m_nRight, h);
}

// Cost of o as a member of a finished row: its size against the row's
// typical size and its offsets from the lines fitted to the other members.
float MemberCost(CImageUtility& u, CRect* others, int nOthers, const CCharacterObj& o, float cH, float cW,
                 bool twin) {
  const int h = ObjH(o);
  const int w = ObjW(o);
  if (twin) {
    return 0.2f * std::fabs(1.0f - static_cast<float>(w + 1) / (cW + 1.0f)) +
           3.0f * std::fabs(1.0f - static_cast<float>(h + 1) / (cH + 1.0f));
  }
  const float mW = cW > 1.0f ? cW : 1.0f;
  const float mH = cH > 1.0f ? cH : 1.0f;
  float cost = 0.2f * std::fabs(1.0f - static_cast<float>(w + 1) / mW) +
               3.0f * std::fabs(1.0f - static_cast<float>(h + 1) / mH) + static_cast<float>(h + 1) * 0.5f / 22.0f +
               static_cast<float>(w + 1) * 0.1f / 25.0f +
               2.0f * std::fabs(0.45f - static_cast<float>(o.m_nPixelCount) / static_cast<float>(h * w + 1));
  cost = static_cast<float>(cost + LineOffsets(u, others, nOthers, o, 6.0f, mH));
  return cost;
}

// The builder and its twin (twin = the lighter form of the skew estimation).
int BuildRows(CImageUtility& u, CCharacterObjArr& objs, float maxCost, int minCount, int maxCount,
              CCharacterObjGroupArr& rows, bool twin) {
  const int N = objs.GetSize();
  if (N > 1) MyQsort(objs.GetData(), static_cast<size_t>(N), sizeof(CCharacterObj), CharObj_Horz_Compare);
  rows.RemoveAll();

  std::vector<unsigned char> used(static_cast<size_t>(N), 0);
  CArray<int, int> members;  // object indices of all kept rows, in the order kept
  std::vector<PendingPair> pending;
  std::vector<CRect> others;
  WordImg row;

  for (int i = 0; i < N; i++) {
    if (used[i]) continue;
    used[i] = 1;
    row.Reset();
    row.AddRectToGroup(static_cast<unsigned int>(i), 0, objs[i].GetRect());
    pending.clear();

    for (int j = i + 1; j < N; j++) {
      if (twin && used[j]) continue;
      CCharacterObj& oj = objs[j];
      const int n = row.m_arrRect.GetSize();
      const float left = static_cast<float>(oj.m_nLeft);
      const float right = static_cast<float>(row.m_nRight);

      // Stop once the object lies too far to the right.
      if (twin) {
        if (left > right + 2.5f * row.m_fCharWidth) break;
      } else {
        const float m = row.m_fCharHeight > row.m_fCharWidth ? row.m_fCharHeight : row.m_fCharWidth;
        if (n < 2) {
          if (left > right + 3.5f * m) break;
        } else {
          if (left > right + 6.0f * m) break;
          const int hLast = RectH(row.m_arrRect[n - 1]);
          const int hj = ObjH(oj);
          const int hMax = hLast > hj ? hLast : hj;
          if (left > right + 3.5f * m &&
              static_cast<float>(std::abs(hLast - hj)) > 0.2f * static_cast<float>(hMax))
            break;
        }
      }

      // An object overlapping a member waits for the row to be complete.
      CRect box = oj.GetRect();
      int k = -1;
      if (u.Krio_isRectInterArrayRect(box, row.m_arrRect.GetData(), n, k)) {
        if (!used[j]) {
          pending.push_back(PendingPair{j, k});
          used[j] = 1;
        }
        continue;
      }

      const float cost = JoinCost(u, row, oj, twin);
      if (cost > maxCost) {
        if (twin || n < 2) continue;
        // Second chance: the object may follow the member before the last
        // one, past a noise blob that ended the row.
        const CCharacterObj& prev = objs[static_cast<int>(row.m_arrID[n - 2])];
        const int hp = ObjH(prev);
        const int hj = ObjH(oj);
        const float reach = 3.5f * static_cast<float>(hp > hj ? hp : hj);
        if (left > static_cast<float>(prev.m_nLeft) + reach) continue;
        if (PairCost(prev, oj) > 3.5f) continue;
      }
      // Objects of earlier rows may join as well: rows can share objects.
      row.AddRectToGroup(static_cast<unsigned int>(j), 0, box);
      used[j] = 1;
    }

    const int nRow = row.m_arrRect.GetSize();
    if (nRow < minCount || nRow > maxCount) {
      for (const PendingPair& p : pending) used[p.obj] = 0;
      continue;
    }

    if (!twin) {
      row.m_fCharWidth = u.Krio_GetWidthChar(row.m_arrRect);
      row.m_fCharHeight = u.Krio_GetHeightChar(row.m_arrRect);
    }

    // A waiting object replaces the member it overlaps when it fits the
    // finished row better.
    int lastReplaced = -1;
    for (const PendingPair& pp : pending) {
      const int p = pp.obj;
      const int k = pp.member;
      const int n = row.m_arrRect.GetSize();
      if (k >= n) {
        // The member is gone (the row was reset to one object).
        used[p] = 0;
        continue;
      }
      const int m = static_cast<int>(row.m_arrID[k]);
      others.clear();
      for (int r = 0; r < n; r++)
        if (r != k) others.push_back(row.m_arrRect[r]);
      CRect* pOthers = others.empty() ? nullptr : others.data();
      const int nOthers = static_cast<int>(others.size());
      const float cH = row.m_fCharHeight;
      const float cW = row.m_fCharWidth;
      const float costM = MemberCost(u, pOthers, nOthers, objs[m], cH, cW, twin);
      const float costP = MemberCost(u, pOthers, nOthers, objs[p], cH, cW, twin);
      if (costM <= costP) {
        used[p] = 0;
        continue;
      }
      used[p] = 1;
      used[m] = 0;
      CRect boxP = objs[p].GetRect();
      if (k == lastReplaced) {
        row.AddRectToGroup(static_cast<unsigned int>(p), 0, boxP);
      } else if (n < 2) {
        row.Reset();
        row.AddRectToGroup(static_cast<unsigned int>(p), 0, boxP);
      } else {
        if (twin) {
          // Running means: m's size out, p's in.
          row.m_fCharHeight = (row.m_fCharHeight * static_cast<float>(n) - static_cast<float>(ObjH(objs[m])) +
                               static_cast<float>(RectH(boxP))) / static_cast<float>(n);
          row.m_fCharWidth = (row.m_fCharWidth * static_cast<float>(n) - static_cast<float>(ObjW(objs[m])) +
                              static_cast<float>(RectW(boxP))) / static_cast<float>(n);
        }
        row.m_arrRect[k] = boxP;
        row.m_arrID[k] = static_cast<DWORD>(p);
        if (boxP.left < row.m_nLeft) row.m_nLeft = boxP.left;
        if (boxP.right > row.m_nRight) row.m_nRight = boxP.right;
        if (boxP.top < row.m_nTop) row.m_nTop = boxP.top;
        if (boxP.bottom > row.m_nBottom) row.m_nBottom = boxP.bottom;
      }
      if (!twin) {
        row.m_fCharWidth = u.Krio_GetWidthChar(row.m_arrRect);
        row.m_fCharHeight = u.Krio_GetHeightChar(row.m_arrRect);
      }
      lastReplaced = k;
    }

    // The kept row: copies of the members in member order.
    CCharacterObjArr out;
    out.m_fCharHeight = row.m_fCharHeight;
    out.m_fCharWidth = row.m_fCharWidth;
    out.m_nLeft = row.m_nLeft;
    out.m_nRight = row.m_nRight;
    out.m_nTop = row.m_nTop;
    out.m_nBottom = row.m_nBottom;
    for (int r = 0; r < row.m_arrID.GetSize(); r++) {
      const int id = static_cast<int>(row.m_arrID[r]);
      objs[id].m_fFeature[1] = static_cast<float>(i);
      out.Add(objs[id]);
      members.Add(id);
    }
    rows.Add(out);
  }

  if (rows.m_ArrPtrCharObjArr.GetSize() > 0) u.Krio_RemoveObjectNotUse(objs, members);
  return rows.m_ArrPtrCharObjArr.GetSize();
}

}  // namespace

int CSegmentation::FindGroupCharHaveAllInfor(CCharacterObjArr& objs, float maxCost, int minCount, int maxCount,
                                             CCharacterObjGroupArr& rows, int /*flag*/) {
  return BuildRows(*m_pImageUtility, objs, maxCost, minCount, maxCount, rows, false);
}

int CSegmentation::FindGroupCharHaveAllInfor_Angle(CCharacterObjArr& objs, float maxCost, int minCount,
                                                   int maxCount, CCharacterObjGroupArr& rows) {
  return BuildRows(*m_pImageUtility, objs, maxCost, minCount, maxCount, rows, true);
}
