// Best-row choice: builds candidate rows from the character objects, scores
// every row from its objects' row errors, its character size and its object
// count, and keeps the row (or the pair of rows of a two-row plate) that is
// the plate text.
#include <cmath>

#include "MySort.h"
#include "Segmentation.h"

namespace {

inline int RowCount(CCharacterObjGroupArr& g) { return g.m_ArrPtrCharObjArr.GetSize(); }

void SortByLeft(CCharacterObjArr& objs) {
  const int n = objs.GetSize();
  if (n > 1) MyQsort(objs.GetData(), static_cast<size_t>(n), sizeof(CCharacterObj), CharObj_Horz_Compare);
}

// Mean row error of the row's objects.
float MeanError(CCharacterObjArr& row) {
  const int n = row.GetSize();
  float sum = 0.0f;
  for (int i = 0; i < n; i++) sum += row[i].m_fError;
  return n > 0 ? sum / static_cast<float>(n) : 0.0f;
}

// Size term: small characters score high.
float SizeTerm(const CCharacterObjArr& row, float k) {
  const float h = row.m_fCharHeight > 1.0f ? k / row.m_fCharHeight : k;
  const float w = row.m_fCharWidth > 1.0f ? k / row.m_fCharWidth : k;
  return h + w;
}

// Count term: distance of the object count from the usual plate length.
double CountTerm(const CCharacterObjArr& row, int majority) {
  return 10.0 * std::fabs(1.0 - static_cast<double>(row.GetSize()) / majority);
}

// Basic score of a row: size term, mean error and count term.
float BasicScore(CCharacterObjArr& row, int majority) {
  return static_cast<float>(SizeTerm(row, 25.0f) + MeanError(row) + CountTerm(row, majority));
}

// Replaces out by one copy of row carrying the given mark.
void SetSingle(CCharacterObjGroupArr& out, CCharacterObjArr& row, int mark) {
  row.m_nPlateRowMark = mark;
  out.RemoveAll();
  out.Add(row);
}

// Removes rows that are the same text line as an earlier or later row.
// removeFirst(a, b, flag) decides which of a pair found the same (flag as
// reported by Krio_isSameGroup) goes: true removes a, false removes b.
template <class Decide>
void MergeDuplicates(CImageUtility& u, CCharacterObjGroupArr& g, Decide removeFirst) {
  int i = 0;
  while (i < RowCount(g)) {
    bool removedA = false;
    int j = i + 1;
    while (j < RowCount(g)) {
      int flag = 0;
      if (!u.Krio_isSameGroup(g[i], g[j], flag)) {
        j++;
        continue;
      }
      if (removeFirst(g[i], g[j], flag)) {
        g.RemoveAt(i);
        removedA = true;
        break;
      }
      g.RemoveAt(j);
    }
    if (!removedA) i++;
  }
}

}  // namespace

int CSegmentation::GetGoodGroup2CutBaseLine(CCharacterObjArr& objs, CCharacterObjGroupArr& out) {
  CImageUtility& u = *m_pImageUtility;
  if (FindGroupCharHaveAllInfor(objs, 6.0f, 2, 15, out, 0) == 0) return 0;

  // A contained row goes; of two rows sharing enough objects the later goes.
  MergeDuplicates(u, out, [](CCharacterObjArr&, CCharacterObjArr&, int flag) { return flag == 1; });

  if (RowCount(out) == 1) {
    m_pGroupChar->m_fCharWidth = out[0].m_fCharWidth;
    return 1;
  }

  GetErrorObjectIngroup(out, 0, 1, 0);
  int best = -1;
  float bestScore = 0.0f;
  int r = 0;
  while (r < RowCount(out)) {
    CCharacterObjArr& row = out[r];
    const float s = MeanError(row) + SizeTerm(row, 25.0f);
    if (s > 12.0f) {
      out.RemoveAt(r);
      continue;
    }
    if (best < 0 || s < bestScore) {
      best = r;
      bestScore = s;
    }
    r++;
  }
  if (best < 0) return 0;
  m_pGroupChar->m_fCharWidth = out[best].m_fCharWidth;
  return 1;
}

int CSegmentation::GetGoodGroup(CCharacterObjArr& objs, CCharacterObjGroupArr& out, int e1, int e2, int pick) {
  CImageUtility& u = *m_pImageUtility;
  SortByLeft(objs);
  CCharacterObjGroupArr g;
  if (FindGroupCharHaveAllInfor(objs, 6.0f, 3, 13, g, 0) == 0) return 0;

  // The one-row answer: its mean error goes into its first object.
  auto takeOnlyRow = [&]() -> int {
    if (g[0].GetSize() <= 2) return 0;
    GetErrorObjectIngroup(g, e1, e2, 1);
    for (int r = 0; r < RowCount(g); r++) g[r][0].m_fFeature[7] = MeanError(g[r]);
    SetSingle(out, g[0], 200);
    return 1;
  };

  if (RowCount(g) == 1) return takeOnlyRow();

  const int veryClear = u.CharStateVeryClear;
  MergeDuplicates(u, g, [&](CCharacterObjArr& a, CCharacterObjArr& b, int flag) {
    if (flag == 1) return b.m_fCharHeight > a.m_fCharHeight;
    if (veryClear != 1) return false;
    // A row of much smaller characters well above the other is a sticker
    // or the upper text of a frame.
    a.m_fCharWidth = u.Krio_GetWidthChar(a);
    a.m_fCharHeight = u.Krio_GetHeightChar(a);
    b.m_fCharWidth = u.Krio_GetWidthChar(b);
    b.m_fCharHeight = u.Krio_GetHeightChar(b);
    const int ca = (u.Krio_GetAverMiny(a) + u.Krio_GetAverMaxy(a)) / 2;
    const int cb = (u.Krio_GetAverMiny(b) + u.Krio_GetAverMaxy(b)) / 2;
    return static_cast<float>(ca) < static_cast<float>(cb) - 0.3f * a.m_fCharHeight &&
           a.m_fCharHeight < 0.75f * b.m_fCharHeight;
  });

  if (pick != 1) {
    out.RemoveAll();
    for (int r = 0; r < RowCount(g); r++) {
      g[r].m_nPlateRowMark = 200;
      out.Add(g[r]);
    }
    return RowCount(out) > 0 ? 1 : 0;
  }

  if (RowCount(g) == 1) return takeOnlyRow();

  GetErrorObjectIngroup(g, e1, e2, 1);
  const int majority = u.NumCharMajarity;
  int best = -1;
  float bestScore = 2147483648.0f;
  float bestError = 0.0f;
  for (int r = 0; r < RowCount(g); r++) {
    CCharacterObjArr& row = g[r];
    const float e = MeanError(row);
    float score = BasicScore(row, majority);
    // Rows in the upper third of the image pay extra unless their characters are much taller.
    if (veryClear != 0 && best >= 0 && m_nWidth / 3 > (row.m_nTop + row.m_nBottom) / 2 &&
        !(row.m_fCharHeight >= 1.5f * g[best].m_fCharHeight))
      score += 3.0f;
    if (score < bestScore && (best < 0 || e / 1.5f < bestError)) {
      best = r;
      bestScore = score;
      bestError = e;
    }
  }
  if (best < 0 || !(bestScore < 13.0f)) return 0;
  g[best][0].m_fFeature[7] = bestError;
  SetSingle(out, g[best], 200);
  return 1;
}

int CSegmentation::GetGoodGroup_DontCareCount(CCharacterObjArr& objs, CCharacterObjGroupArr& out, int e1,
                                              int e2) {
  CImageUtility& u = *m_pImageUtility;
  SortByLeft(objs);
  CCharacterObjGroupArr g;
  if (FindGroupCharHaveAllInfor(objs, 6.0f, 3, 13, g, 0) == 0) return 0;

  if (RowCount(g) == 1) {
    if (g[0].GetSize() <= 2) return 0;
    GetErrorObjectIngroup(g, e1, e2, 1);
    for (int r = 0; r < RowCount(g); r++) {
      CCharacterObjArr& row = g[r];
      row.m_fCharWidth = u.Krio_GetWidthChar(row);
      row.m_fCharHeight = u.Krio_GetHeightChar(row);
      row[0].m_fFeature[7] = MeanError(row);
    }
    SetSingle(out, g[0], 200);
    return 1;
  }

  GetErrorObjectIngroup(g, e1, e2, 1);
  const int majority = u.NumCharMajarity;
  int best = -1;
  float bestScore = 0.0f;
  for (int r = 0; r < RowCount(g); r++) {
    CCharacterObjArr& row = g[r];
    row.m_fCharWidth = u.Krio_GetWidthChar(row);
    row.m_fCharHeight = u.Krio_GetHeightChar(row);
    const int n = row.GetSize();
    float score = SizeTerm(row, 25.0f) + MeanError(row) + 10.0f * static_cast<float>(majority) / static_cast<float>(n);
    if (n <= 3 || n > 8) score += 1.0f;
    if (m_nWidth / 3 > (row.m_nTop + row.m_nBottom) / 2) score += 3.0f;
    if (best < 0 || score < bestScore) {
      best = r;
      bestScore = score;
    }
  }
  if (best < 0 || !(bestScore < 13.0f)) return 0;
  g[best][0].m_fFeature[7] = MeanError(g[best]);
  SetSingle(out, g[best], 200);
  return 1;
}

int CSegmentation::GetGoodGroup2Row(CCharacterObjArr& objs, CCharacterObjGroupArr& out, int e1, int e2) {
  CImageUtility& u = *m_pImageUtility;
  SortByLeft(objs);
  CCharacterObjGroupArr g;
  if (FindGroupCharHaveAllInfor(objs, 6.0f, 2, 11, g, 0) == 0) return 0;

  if (RowCount(g) == 1) {
    const int n = g[0].GetSize();
    const int twoRow = u.ExitPlateWhite2Row;
    bool take;
    if (twoRow == 0)
      take = n > 3;
    else if (twoRow == 1)
      take = !(m_bPlateWhite == 1 && n <= 2);
    else
      take = true;
    if (!take) return 0;
    SetSingle(out, g[0], 200);
    return 1;
  }

  // The best pair of an upper row of small characters over a lower row.
  int bestU = -1, bestL = -1;
  float bestPairError = 0.0f;
  for (int i = 0; i < RowCount(g); i++) {
    for (int j = i + 1; j < RowCount(g); j++) {
      const int up = g[i].m_nTop < g[j].m_nTop ? i : j;
      const int low = up == i ? j : i;
      if (!u.Krio_isOnePlate(g[up], g[low], 3, u.MaxRaw1 + 2, 3, u.MaxRaw2 + 2, 0.4f, 1.25f, 1)) continue;
      const float err = u.Krio_GetError2Group(g[up], g[low]);
      if (bestU < 0 || err <= bestPairError) {
        bestU = up;
        bestL = low;
        bestPairError = err;
      }
    }
  }

  GetErrorObjectIngroup(g, e1, e2);

  const int majority = u.NumCharMajarity;
  int best = -1;
  float bestScore = 0.0f;
  for (int r = 0; r < RowCount(g); r++) {
    if (r == bestU || r == bestL) continue;
    const float score = BasicScore(g[r], majority);
    if (best < 0 || score < bestScore) {
      best = r;
      bestScore = score;
    }
  }

  if (bestU >= 0) {
    CCharacterObjArr& U = g[bestU];
    CCharacterObjArr& L = g[bestL];
    float mean = (U.m_fCharHeight + L.m_fCharHeight) / 2;
    if (mean < 1.0f) mean = 1.0f;
    double sum = MeanError(U);
    sum += SizeTerm(U, 12.0f);
    sum += MeanError(L);
    sum += SizeTerm(L, 25.0f);
    sum += 0.1 * L.m_fCharHeight * std::fabs(1.0 - std::fabs(L.m_fCharHeight) / mean);
    sum += 0.1 * U.m_fCharHeight * std::fabs(1.0 - std::fabs(U.m_fCharHeight) / mean);
    sum += 10.0 * std::fabs(1.0 - static_cast<double>(U.GetSize() + L.GetSize()) / majority);
    const double P = 0.5 * sum;
    if ((best < 0 || P < bestScore) && P < 16.0) {
      U.m_nPlateRowMark = 100;
      out.RemoveAll();
      out.Add(U);
      out.Add(L);
      return 1;
    }
  }

  if (best < 0 || !(bestScore < 12.0f)) return 0;
  SetSingle(out, g[best], 200);
  return 1;
}

int CSegmentation::GetGoodGroup_Throught(CCharacterObjArr& objs, CCharacterObjGroupArr& out, int e1, int e2,
                                         int minCount, int maxCount, float maxCost) {
  CImageUtility& u = *m_pImageUtility;
  SortByLeft(objs);
  CCharacterObjGroupArr g;
  if (FindGroupCharHaveAllInfor(objs, maxCost, minCount, maxCount, g, 0) == 0) return 0;

  if (RowCount(g) == 1) {
    SetSingle(out, g[0], 200);
    return 1;
  }

  GetErrorObjectIngroup(g, e1, e2, 1);
  const int majority = u.NumCharMajarity;
  if (u.ExitPlateWhite2Row == 0) {
    int best = -1;
    float bestScore = 0.0f;
    for (int r = 0; r < RowCount(g); r++) {
      const float score = BasicScore(g[r], majority);
      if (best < 0 || score < bestScore) {
        best = r;
        bestScore = score;
      }
    }
    if (best < 0 || !(bestScore < 13.0f)) return 0;
    SetSingle(out, g[best], 200);
    return 1;
  }

  // Two-row plates possible: every good row is handed on, appended to out.
  CArray<int, int> good;
  for (int r = 0; r < RowCount(g); r++)
    if (BasicScore(g[r], majority) < 13.0f) good.Add(r);
  if (good.GetSize() == 0) return 0;
  if (good.GetSize() == 1) {
    out.Add(g[good[0]]);
    return 1;
  }
  for (int k = 0; k < good.GetSize(); k++) {
    CCharacterObjArr& row = g[good[k]];
    row.m_nPlateRowMark = 100;
    out.Add(row);
  }
  return 1;
}
