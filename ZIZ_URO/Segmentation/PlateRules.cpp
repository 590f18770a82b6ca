// Plate rules: decide whether the recognised rows form a one-row plate or a
// two-row plate, cleaning the rows and running the Korean rules on the way.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "PlateRuleUtil.h"
#include "Segmentation.h"

using namespace plate_rules;

namespace {

// Overlap allowance of an object against its neighbour.
long long OverlapLimit(const CCharacterObj& o) {
  const long long w = ObjWidth(o);
  const long long h = ObjHeight(o);
  return std::max(w * h / 6, h + 1);
}

// Ink fill of the object's box; a box without area counts as area 1.
float Fill(const CCharacterObj& o) {
  int area = ObjWidth(o) * ObjHeight(o);
  if (area <= 0) area = 1;
  return static_cast<float>(o.m_nPixelCount) / static_cast<float>(area);
}

bool OneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Removes the first object, then the last one, of a non-empty row when the
// test holds for it.
template <class Test>
void TrimEnds(CCharacterObjArr& row, Test test) {
  if (row.GetSize() > 0 && test(row[0])) row.RemoveAt(0);
  const int last = row.GetSize() - 1;
  if (last >= 0 && test(row[last])) row.RemoveAt(last);
}

// Both rows of an accepted two-row plate carry the mark 100.
int AcceptPlate(CCharacterObjGroupArr& rows) {
  if (rows.m_ArrPtrCharObjArr.GetSize() == 2) {
    rows[1].m_nPlateRowMark = 100;
    rows[0].m_nPlateRowMark = 100;
  }
  return 1;
}

}  // namespace

int CSegmentation::ApplyPlateRule(CCharacterObjGroupArr& rows) {
  GetErrorObjectIngroup_InApply(rows, 1, 1, 0);

  const int rowCount = rows.m_ArrPtrCharObjArr.GetSize();
  if (rowCount == 1) {
    RemoveObjectNoiseOneRow(rows[0], m_nmin_num_chars, m_nmax_num_chars, 6.0f);
    if (RemoveCharByOverLap(rows[0]) == 0) return 0;
    GetKoreaChar(rows[0]);
    ReGetKoreaChar(rows[0]);
    // A row of 4 or 5 objects may be the lower row of a two-row plate.
    if (GetGroupmissKorea(rows) != 0 || GetGroupmissKorea_re(rows) != 0) return AcceptPlate(rows);
    const int n = rows[0].GetSize();
    return n > 3 ? n : 0;
  }
  if (rowCount != 2) return 0;

  CImageUtility& util = *m_pImageUtility;
  CCharacterObjArr& upper = rows[0];
  upper.m_fCharWidth = static_cast<float>(static_cast<int>(util.Krio_GetWidthChar(upper)));
  upper.m_fCharHeight = static_cast<float>(static_cast<int>(util.Krio_GetHeightChar(upper)));

  CCharacterObjArr& lower = rows[1];
  const int k = RemoveObjectNoise(lower, m_nMinCountCharRow2, m_nMaxCountCharRow2, 6.0f);
  lower.m_fCharWidth = static_cast<float>(static_cast<int>(util.Krio_GetWidthChar(lower)));
  lower.m_fCharHeight = static_cast<float>(static_cast<int>(util.Krio_GetHeightChar(lower)));
  if (k < m_nMinCountCharRow2 || k > m_nMaxCountCharRow2) return 0;

  if (GetObjectKorea(rows) == 0) return 0;
  return AcceptPlate(rows);
}

int CSegmentation::RemoveObjectNoiseOneRow(CCharacterObjArr& row, int /*minCount*/, int maxCount,
                                           float errorLimit) {
  const float W = row.m_fCharWidth;
  const float H = row.m_fCharHeight;
  const float maxWH = std::max(W, H);
  const float minWH = std::min(W, H);
  const int ncm = m_pImageUtility->NumCharMajarity;
  const bool smallWidth = m_pImageUtility->CharWidthSmall != 0;
  auto w = [](const CCharacterObj& o) { return static_cast<float>(ObjWidth(o)); };
  auto h = [](const CCharacterObj& o) { return static_cast<float>(ObjHeight(o)); };

  // 1. Objects far wider than a character.
  for (int i = 0; i < row.GetSize();) {
    if (w(row[i]) > 1.75f * maxWH)
      row.RemoveAt(i);
    else
      ++i;
  }

  // 2. Ends that cannot begin or end a plate.
  if (row.GetSize() > 4) {
    const char first = Reading(row[0]);
    if (first != '!' && !IsDigit(first)) row.RemoveAt(0);
    const int last = row.GetSize() - 1;
    if (!ReadsDigit(row[last])) row.RemoveAt(last);
  }

  // 3. Rejected or unread objects with a bad row error, when there are too many.
  if (row.GetSize() > maxCount) {
    for (int i = 0; i < row.GetSize();) {
      const char c = Reading(row[i]);
      if ((c == '!' || c == '~') && row[i].m_fError > 5.0f)
        row.RemoveAt(i);
      else
        ++i;
    }
  }

  // 4. Overlapping neighbours: the worse of a pair goes when its error is high.
  if (row.GetSize() > 1) {
    for (int i = 1; i < row.GetSize();) {
      CCharacterObj& cur = row[i];
      CCharacterObj& prev = row[i - 1];
      const CRect rcCur = cur.GetRect();
      const CRect rcPrev = prev.GetRect();
      const long long ov = m_pImageUtility->GetPointRect(rcCur, rcPrev);
      if (ov > OverlapLimit(cur) || ov > OverlapLimit(prev)) {
        const int worse = prev.m_fError > cur.m_fError ? i - 1 : i;
        if (row[worse].m_fError > 5.0f) {
          row.RemoveAt(worse);
          continue;
        }
      }
      ++i;
    }
  }

  // 5. Objects too short for the row, only in the strict height mode.
  if (m_pImageUtility->ModeRemoveNoiseOneRow == 1) {
    for (int i = 0; i < row.GetSize();) {
      if (h(row[i]) < 0.7f * H)
        row.RemoveAt(i);
      else
        ++i;
    }
  }

  // 6. Count limit: drop the worst inner object or the worse end.
  while (row.GetSize() > 0 && row.GetSize() > maxCount) {
    const int n = row.GetSize();
    const int end = EndCandidate(row);
    float worst = row[end].m_fError;
    int inner = -1;
    for (int i = 1; i <= n - 2; ++i) {
      if (row[i].m_fError > worst) {
        worst = row[i].m_fError;
        inner = i;
      }
    }
    row.RemoveAt((inner >= 0 && worst > 2.0f) ? inner : end);
  }

  // 7. End trimming of slivers and thin strokes.
  while (row.GetSize() > 2) {
    const int end = EndCandidate(row);
    const CCharacterObj& x = row[end];
    const char t = Reading(x);
    const float e = x.m_fError;
    bool remove = (t == '~' && w(x) < 0.5f * W && e > 6.0f) || w(x) < (smallWidth ? 0.1f : 0.15f) * W;
    if (!remove && e > 3.0f && x.m_nType != 9) {
      if (smallWidth)
        remove = w(x) < 0.2f * W && (t == 'L' || t == 'T');
      else
        remove = w(x) < 0.3f * W && (t == '1' || t == 'I' || t == 'T');
    }
    if (!remove) break;
    row.RemoveAt(end);
  }

  // 8. A wide "1" at either end of a row that is still too long.
  if (row.GetSize() > ncm)
    TrimEnds(row, [&](const CCharacterObj& o) { return Reading(o) == '1' && w(o) > W; });

  // 9. Further end tests for a row that is still too long.
  if (row.GetSize() > ncm) {
    if (row.GetSize() > 0 && !ReadsDigit(row[0])) row.RemoveAt(0);

    if (row.GetSize() > 0) {
      const int end = EndCandidate(row);
      const CCharacterObj& x = row[end];
      const float e = x.m_fError;
      const float align = x.m_fFeature[9];
      if ((e > errorLimit && Reading(x) == '~') || (e > 6.5f && align > 2.0f) || (e > 5.0f && align > 3.0f) ||
          (e > 4.0f && w(x) < 0.3f * W) || (e > 3.5f && h(x) > 1.1f * H && w(x) < 0.3f * W))
        row.RemoveAt(end);
    }

    if (row.GetSize() > ncm)
      TrimEnds(row, [&](const CCharacterObj& o) { return Reading(o) == '1' && w(o) > 1.1f * W; });

    if (row.GetSize() > ncm) {
      TrimEnds(row, [&](const CCharacterObj& o) {
        return (o.m_nStickTop > 15 || o.m_nStickBottom > 15) && OneOf(Reading(o), "_~!") && Fill(o) > 0.85f;
      });
    }
  }

  // 10. Error outliers at the ends, measured against the row's robust mean error.
  if (row.GetSize() > 3) {
    CArray<float, float> errors;
    for (int i = 0; i < row.GetSize(); ++i) errors.SetAtGrow(i, row[i].m_fError);
    const float m = CImageUtility::Krio_GetValueAver(errors, 1.5f, 0.5f);
    auto outlier = [m](const CCharacterObj& o, const char* readings) {
      const float e = o.m_fError;
      const float k = e > 6.0f ? 2.5f : 3.5f;
      return std::strlen(o.m_best.m_szText) != 2 && e > 4.0f && e > k * m && OneOf(Reading(o), readings);
    };
    if (outlier(row[0], "P~4IJ1A")) row.RemoveAt(0);
    if (row.GetSize() > 3) {
      const int last = row.GetSize() - 1;
      if (outlier(row[last], "P4IJ1A")) row.RemoveAt(last);
    }
  }

  // 11. Final tests, each started only while more than 2 objects remain.
  if (row.GetSize() >= 3) {
    if (row.GetSize() > 2) {
      TrimEnds(row, [&](const CCharacterObj& o) {
        return o.m_nStickBottom > 20 && o.m_nStickTop > 20 && w(o) < 0.65f * W;
      });
    }
    if (row.GetSize() > 2) {
      auto thinOne = [&](const CCharacterObj& o) {
        return o.m_nStickBottom > 5 && o.m_nStickTop > 5 && w(o) < 0.65f * W && Reading(o) == '1';
      };
      for (int pass = 0; pass < 2 && row.GetSize() > 0; ++pass) {
        const int last = row.GetSize() - 1;
        if (!thinOne(row[last])) break;
        row.RemoveAt(last);
      }
    }
    if (row.GetSize() > 2) {
      const float s = 0.3f * minWH;
      TrimEnds(row, [&](const CCharacterObj& o) { return w(o) < s && o.m_fError > 5.0f; });
    }
    if (row.GetSize() > 2) {
      const float s = 0.12f * minWH;
      TrimEnds(row, [&](const CCharacterObj& o) { return w(o) < s; });
    }
    if (row.GetSize() > 2) {
      TrimEnds(row, [&](const CCharacterObj& o) {
        return std::fabs(h(o) - H) > 0.2f * H && o.m_fError > 4.0f && w(o) < 0.4f * minWH &&
               (o.m_nStickBottom > 15 || o.m_nStickTop > 15);
      });
    }
  }

  return row.GetSize();
}
