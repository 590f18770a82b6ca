// Row completion after the base-line cut: the base-line rows become one flat
// list of character objects. Objects that do not fit their row are dropped,
// broken characters are reassembled, rows found twice are merged, the rows
// are ordered longest first, and each row's text limits are fixed, with the
// regions that the new limits reveal added to the list.
#include <cmath>
#include <cstring>
#include <vector>

#include "MySort.h"
#include "Segmentation.h"

namespace {

int RowCount(CCharacterObjGroupArr& rows) { return rows.m_ArrPtrCharObjArr.GetSize(); }

void SortByLeft(CCharacterObjArr& row) {
  if (row.GetSize() > 1)
    MyQsort(row.GetData(), static_cast<size_t>(row.GetSize()), sizeof(CCharacterObj), CharObj_Horz_Compare);
}

float MaxF(float a, float b) { return a > b ? a : b; }

}  // namespace

// Builds the flat object list `chars` from the base-line rows and returns its size. Each row is
// filtered and repaired, then tagged and collected. After that, duplicate rows go, the rows are
// reordered, and each row of three or more objects gets new text limits and top/bottom cuts, whose
// routines receive `chars`. It changes `m_nPlateLeft`, `m_nPlateRight`, `m_dLineAngle`,
// `m_ptTopLine` and `m_ptBottomLine` along the way.
int CSegmentation::GetAllChars(CCharacterObjGroupArr& rows, CCharacterObjArr& chars) {
  CImageUtility* u = m_pImageUtility;
  // A non-positive product clamps to 0, so every copy below is given a zero length.
  const int nPixels = m_nWidth * m_nHeight > 0 ? m_nWidth * m_nHeight : 0;

  // Scratch images of the cuts, fresh copies of the binary plate.
  KeepCopy(m_pRawImage, m_nRawImageCapacity, m_pBinaryChar, static_cast<size_t>(nPixels));
  // `m_pRawImage` feeds `FindLeftRight` further down; `m_pCutImage` is refilled before each cut.
  KeepCopy(m_pCutImage, m_nCutImageCapacity, m_pBinaryChar, static_cast<size_t>(nPixels));

  // Both rows of a two-row plate take the size of all their objects together.
  if (RowCount(rows) == 2 && u->ExitPlateWhite2Row == 1) {
    CCharacterObjArr both;
    both.Append(rows[0]);
    both.Append(rows[1]);
    // Truncated to whole pixels through the int cast, e.g. 23.7 becomes 23.0, and both rows get
    // the same pair.
    const float W = static_cast<float>(static_cast<int>(u->Krio_GetWidthChar(both)));
    const float H = static_cast<float>(static_cast<int>(u->Krio_GetHeightChar(both)));
    for (int r = 0; r < 2; r++) {
      rows[r].m_fCharWidth = W;
      rows[r].m_fCharHeight = H;
    }
  }

  chars.RemoveAll();
  // `i` advances only past a kept row; `RemoveAt(i)` slides the next row into `i`.
  for (int i = 0; i < RowCount(rows);) {
    CCharacterObjArr& row = rows[i];

    if (u->RemoveObjectNotGoodBeforBaseline != 0) {
      int c = 0;
      CPoint topAnchor(0, 0), bottomAnchor(0, 0);
      float topSlope = 0.0f, bottomSlope = 0.0f;
      if (u->ExitPlateWhite2Row == 0) {
        row.m_fCharHeight = u->Krio_GetHeightChar(row);
        row.m_fCharWidth = u->Krio_GetWidthChar(row);
        // `c` stays 0 on two-row plates, which sends every object to the `minY`/`maxY` test below.
        c = GetWithGroupandHeightGroupHaveOCR_AND_Angle(row, topAnchor, bottomAnchor, topSlope, bottomSlope);
      }
      row.m_fCharHeight = u->Krio_GetHeightChar(row);
      row.m_fCharWidth = u->Krio_GetWidthChar(row);
      int minY = u->Krio_GetAverMiny(row);
      int maxY = u->Krio_GetAverMaxy(row);
      GetAverMinYandAverMaxYGroupHaveOCR(row, minY, maxY);

      // `j` is not advanced after a removal, because the next object takes its place.
      for (int j = 0; j < row.GetSize();) {
        const CCharacterObj& o = row[j];
        // `H` and `W` are read again for every object, so whatever the refresh calls below store
        // applies to the objects after them.
        const float H = row.m_fCharHeight;
        const float W = row.m_fCharWidth;
        const int oh = o.m_nBottom - o.m_nTop + 1;
        const int ow = o.m_nRight - o.m_nLeft + 1;
        // With `H` = 20 on a one-row plate the tolerance is 3, so heights 17 to 23 stay and 24
        // goes; on a two-row plate it is 7.
        const float tol = u->ExitPlateWhite2Row == 0 ? MaxF(0.15f * H, 2.0f) : MaxF(0.35f * H, 2.0f);
        if (std::fabs(static_cast<float>(oh) - H) > tol) {
          row.RemoveAt(j, 1);
          GetWithGroupandHeightGroupHaveOCR(m_pBinaryChar, m_nWidth, m_nHeight, row);
          GetAverMinYandAverMaxYGroupHaveOCR(row, minY, maxY);
          continue;
        }
        if (u->RemoveObjectNotGoodBeforBaseline == 2) {
          bool remove = false;
          if (c == 2) {
            const float cx = (o.m_nLeft + o.m_nRight) * 0.5f;
            // Edge lines through the anchors, evaluated at the object's centre column.
            const float yT = topAnchor.y + (cx - topAnchor.x) * topSlope;
            const float yB = bottomAnchor.y + (cx - bottomAnchor.x) * bottomSlope;
            const float dT = std::fabs(o.m_nTop - yT);
            const float dB = std::fabs(o.m_nBottom - yB);
            // With `H` = 20, a narrow object (under 6 wide) goes when either edge is off by more
            // than 4. Any object goes when its top is off by more than 5 or its bottom by more
            // than 4.
            if (ow < 0.3f * H && (dT > MaxF(0.2f * H, 2.0f) || dB > MaxF(0.2f * H, 2.0f))) remove = true;
            if (dT > MaxF(0.25f * H, 2.0f) || dB > MaxF(0.2f * H, 2.0f)) remove = true;
          } else {
            // The band tolerance is the row height, but at least 2.
            const float T = H < 2.0f ? 2.0f : H;
            if (ow < 0.2f * H || std::fabs(static_cast<float>(o.m_nTop - minY)) > T ||
                std::fabs(static_cast<float>(o.m_nBottom - maxY)) > T)
              remove = true;
          }
          // With `W` = 12 and `H` = 20, an object wider than 30 is removed.
          if (!remove && u->BoundRectByStickNoise == 0 && ow > 1.5f * MaxF(W, H)) remove = true;
          if (remove) {
            row.RemoveAt(j, 1);
            continue;
          }
        }
        j++;
      }
    }

    // Rows left with zero or one object leave `rows` and add nothing to `chars`.
    if (row.GetSize() <= 1) {
      rows.RemoveAt(i);
      continue;
    }

    if (u->GetCharByReakeTooMuch != 0) {
      if (row.GetSize() == 2) {
        // Not collected, but tagged with its position all the same: a later
        // same-line discard of this row must not name another row's objects
        // by a tag left over from the row builder.
        for (int j = 0; j < row.GetSize(); j++) row[j].m_fFeature[1] = static_cast<float>(i + 1);
        i++;
        continue;
      }
      // Broken-character pass inside the row's band.
      float slope = 0.0f;
      u->Krio_CalcuAngle_Bottom(slope, m_ptBottomLine, row, row.GetSize(), -1);
      u->Krio_CalcuAngle_Top(slope, m_ptTopLine, row, row.GetSize(), -1);
      // `m_dLineAngle` takes `slope` as the two calls leave it; together with `m_ptTopLine` it is
      // what `TopLineAt` reads in `ExternRect`.
      m_dLineAngle = slope;

      Scratch copy(*this, m_pBinaryChar, static_cast<size_t>(nPixels));
      // Clamped to 50..100: a char height of 8 gives 50, 15 gives 67, and 30 gives 100.
      float len = 4.5f * m_pGroupChar->m_fCharHeight;
      if (len < 50.0f) len = 50.0f;
      if (len > 100.0f) len = 100.0f;
      // Line removal runs on `copy.data()`, never on `m_pBinaryChar`.
      u->Krio_EliminateHorzLineMinusSome(copy.data(), m_nWidth, m_nHeight, static_cast<int>(len), 0, m_nWidth, 0,
                                         m_nHeight, static_cast<unsigned char>(0), static_cast<unsigned char>(255));
      SortByLeft(row);
      CCharacterObjArr work;
      // The text limits bound the search horizontally, and the row's band bounds it vertically.
      CRect window(m_nPlateLeft, row.m_nTop, m_nPlateRight, row.m_nBottom);
      GetBrokenRect(copy.data(), m_nWidth, m_nHeight, static_cast<int>(row.m_fCharHeight), row, work, window);
      // Sorted again, since `GetBrokenRect` gets the row by reference.
      SortByLeft(row);
    }

    for (int j = 0; j < row.GetSize(); j++) {
      // The tag is `i` + 1, distinct for every kept row, because `i` moves only after tagging.
      // `discard` matches `chars` to rows by it.
      row[j].m_fFeature[1] = static_cast<float>(i + 1);
      chars.Add(row[j]);
    }
    i++;
  }

  // Rows that are the same text line: one of each pair goes, and the objects
  // collected from it leave the list.
  if (RowCount(rows) >= 2) {
    CArray<float, float> discarded;
    // Keeps the tag of the row's first object, then drops the row.
    auto discard = [&](int index) {
      CCharacterObjArr& gone = rows[index];
      if (gone.GetSize() > 0) discarded.Add(gone[0].m_fFeature[1]);
      rows.RemoveAt(index);
    };
    int a = 0;
    // When row `a` goes, the same index is tried again with the row that slid in. When row `b`
    // goes, `b` stays put for the same reason.
    while (a < RowCount(rows) - 1) {
      bool restart = false;
      int b = a + 1;
      while (b < RowCount(rows)) {
        int k = 0;
        if (!u->Krio_isSameGroup(rows[a], rows[b], k)) {
          b++;
          continue;
        }
        bool dropA;
        if (k == 1) {
          dropA = true;
        } else if (u->CharStateVeryClear == 1) {
          CCharacterObjArr& ra = rows[a];
          CCharacterObjArr& rb = rows[b];
          const int midA = (u->Krio_GetAverMiny(ra) + u->Krio_GetAverMaxy(ra)) / 2;
          GetWithGroupandHeightGroupHaveOCR(m_pBinaryChar, m_nWidth, m_nHeight, ra);
          const int midB = (u->Krio_GetAverMiny(rb) + u->Krio_GetAverMaxy(rb)) / 2;
          rb.m_fCharWidth = u->Krio_GetWidthChar(rb);
          rb.m_fCharHeight = u->Krio_GetHeightChar(rb);
          // E.g. `ra` height 12, `rb` height 20, `midA` 10, `midB` 20: 10 < 14 and 12 < 15, so `a`
          // goes.
          dropA = midA < midB - 0.5f * ra.m_fCharHeight && ra.m_fCharHeight < 0.75f * rb.m_fCharHeight;
        } else {
          dropA = false;
        }
        if (dropA) {
          discard(a);
          restart = true;
          break;
        }
        discard(b);
      }
      if (!restart) a++;
    }
    // Exact float comparison works here, since the tags are small whole numbers.
    for (int j = 0; j < chars.GetSize();) {
      bool gone = false;
      for (int d = 0; d < discarded.GetSize(); d++)
        if (chars[j].m_fFeature[1] == discarded[d]) gone = true;
      if (gone)
        chars.RemoveAt(j, 1);
      else
        j++;
    }
  }

  // Longest rows first; rows of equal length keep their order.
  {
    const int n = RowCount(rows);
    std::vector<CCharacterObjArr*> copies;
    int longest = 0;
    // The rows come back in passes from the longest length down. Sizes 3, 7, 3 return as 7, 3, 3,
    // with the two 3s in their old order.
    for (int r = 0; r < n; r++) {
      CCharacterObjArr* c = new CCharacterObjArr;
      c->Copy(rows[r]);
      if (c->GetSize() > longest) longest = c->GetSize();
      copies.push_back(c);
    }
    rows.RemoveAll();
    for (int m = longest; m >= 1; m--) {
      for (size_t r = 0; r < copies.size(); r++) {
        if (copies[r] != nullptr && copies[r]->GetSize() >= m) {
          rows.Add(*copies[r]);
          delete copies[r];
          copies[r] = nullptr;
        }
      }
    }
    // A copy not re-added (a row with no objects) is freed here.
    for (size_t r = 0; r < copies.size(); r++) delete copies[r];
  }

  // Text limits of every row of three or more objects, and what the new
  // limits or a cut line reveal.
  Scratch saved(*this, m_pBinaryChar, static_cast<size_t>(nPixels));
  for (int r = 0; r < RowCount(rows); r++) {
    CCharacterObjArr& row = rows[r];
    if (row.GetSize() <= 2) continue;

    u->Krio_GetOverPound(row, row.m_nLeft, row.m_nRight, row.m_nTop, row.m_nBottom, -1);
    row.m_fCharHeight = u->Krio_GetHeightChar(row);
    row.m_fCharWidth = u->Krio_GetWidthChar(row);
    GetWithGroupandHeightGroupHaveOCR(m_pBinaryChar, m_nWidth, m_nHeight, row);
    SortByLeft(row);

    CCharacterObjArr unused;
    CutByBaseLine(0, nullptr, row, 1, unused);

    bool skipCuts = false;
    // The limits come from the raw copy, measured with half the row's char width.
    if (u->ExitPlateWhite2Row == 0 && m_bPlateWhite == 0) {
      CCharacterObjArr half;
      half.Copy(row);
      half.m_fCharWidth = row.m_fCharWidth / 2;
      int left = 0;
      int right = m_nWidth - 1;
      u->FindLeftRight(m_pRawImage, m_nWidth, m_nHeight, half, left, right, 1);
      // The limits change only when a side lies more than 2 pixels outside them, e.g.
      // `m_nPlateLeft` 10 and `left` 7 gives 8. Later rows compare against the updated limits.
      if (left < m_nPlateLeft - 2 || right > m_nPlateRight + 2) {
        m_nPlateLeft = left + 1;
        m_nPlateRight = right - 1;
        // When the reveal returns 0, this row gets no top or bottom cut.
        if (GetConnectedRegionsAfterCutBaseline_FixValue(row, chars) == 0) skipCuts = true;
      }
    }
    if (skipCuts) continue;

    // Each cut starts from the unchanged binary plate, not from the other cut's result.
    if (nPixels > 0) std::memcpy(m_pCutImage, m_pBinaryChar, static_cast<size_t>(nPixels));
    if (CutLinefromGroup_Top(row, m_pCutImage, m_nWidth, m_nHeight, m_nPlateLeft, m_nPlateRight) != 0) {
      // When the top cut's reveal returns 0, the bottom cut is skipped too.
      if (GetConnectedRegionsAfterCutBottomOrTop(row, chars, 0) == 0) continue;
    }
    if (nPixels > 0) std::memcpy(m_pCutImage, m_pBinaryChar, static_cast<size_t>(nPixels));
    if (CutLinefromGroup_Bottom(row, m_pCutImage, m_nWidth, m_nHeight, m_nPlateLeft, m_nPlateRight) != 0)
      GetConnectedRegionsAfterCutBottomOrTop(row, chars, 1);
  }
  // `m_pBinaryChar` is written back from `saved.data()` once every row is done.
  if (nPixels > 0) std::memcpy(m_pBinaryChar, saved.data(), static_cast<size_t>(nPixels));

  // The count includes the regions that the limit changes and cuts added.
  return chars.GetSize();
}
