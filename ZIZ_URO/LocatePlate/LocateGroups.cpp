// Plate groups: text lines straightened around their most regular run of
// three characters, paired when they lie side by side on one row, thinned
// by height and clutter, and the best group moved to the front.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "MyAssert.h"
#include "qeLPRLocatePlate.h"

namespace {

inline int RW(const RegionObj& r) { return r.m_nRight - r.m_nLeft; }
inline int RH(const RegionObj& r) { return r.m_nBottom - r.m_nTop; }
inline CRect RectOf(const RegionObj& r) { return CRect(r.m_nLeft, r.m_nTop, r.m_nRight, r.m_nBottom); }

// Adds a member to the rebuilt line: running height, id and box.
void AddMember(WordImg& w, const RegionObj& r, DWORD id) {
  // Running mean height. Example: a line of two members at 20 plus a new one at 26 gives (26 + 40)
  // / 3 = 22. The box only ever widens.
  float n = static_cast<float>(w.m_arrID.GetSize());
  w.m_fCharHeight = (static_cast<float>(RH(r)) + w.m_fCharHeight * n) / (n + 1.0f);
  w.m_arrID.Add(id);
  w.m_nLeft = std::min<int>(w.m_nLeft, r.m_nLeft);
  w.m_nRight = std::max<int>(w.m_nRight, r.m_nRight);
  w.m_nTop = std::min<int>(w.m_nTop, r.m_nTop);
  w.m_nBottom = std::max<int>(w.m_nBottom, r.m_nBottom);
}

// Horizontal gap between two boxes (negative when they overlap).
inline int Gap(const RegionObj& a, const RegionObj& b) {
  // Example: a spanning 0..10 and b spanning 14..20 give 14 - 10 = 4.
  return std::max(a.m_nLeft, b.m_nLeft) - std::min(a.m_nRight, b.m_nRight);
}

void StartGroup(GroupCharacter& g) {
  g.m_nLineCount = 0;
  g.m_fCharHeight = 0.0f;
  g.m_fCharWidth = 0.0f;
  for (float& m : g.m_measure) m = 0.0f;
  // Inverted box limits let the first min and max take a member's coordinates.
  g.m_nLeft = INT_MAX;
  g.m_nRight = INT_MIN;
  g.m_nTop = INT_MAX;
  g.m_nBottom = INT_MIN;
  g.m_nTopOffset = 0;
  g.m_rcPlate = CRect(0, 0, 0, 0);
  g.m_nRegionCount = 0;
  g.m_arrRegionID.SetSize(0);
  g.m_arrRect.SetSize(0);
}

// Ratio term of a group box: width over height, capped at 2.
float BoxRatio(const GroupCharacter& g) {
  // A zero-height box uses its width alone. Example: 120 by 40 gives 3, which is capped to 2.
  float ratio = (g.m_nBottom - g.m_nTop > 0)
                    ? static_cast<float>(g.m_nRight - g.m_nLeft) / static_cast<float>(g.m_nBottom - g.m_nTop)
                    : static_cast<float>(g.m_nRight - g.m_nLeft);
  return ratio < 2.0f ? ratio : 2.0f;
}

// Swaps two groups of an array as raw bytes (their lists move with them).
void SwapGroups(GroupCharacter& a, GroupCharacter& b) {
  alignas(GroupCharacter) unsigned char tmp[sizeof(GroupCharacter)];
  std::memcpy(tmp, static_cast<void*>(&a), sizeof(GroupCharacter));
  std::memcpy(static_cast<void*>(&a), static_cast<void*>(&b), sizeof(GroupCharacter));
  std::memcpy(static_cast<void*>(&b), tmp, sizeof(GroupCharacter));
}

}  // namespace

// The three phases share m_arrRegionFlag, which is resized and cleared here as one flag per line
// rather than one per candidate. Returns false when no group survives filtering. Otherwise the
// chosen group sits at index 0. The exception is when more than eleven characters are allowed and
// m_UseOneRaw is set: then the groups stay in build order.
bool CLocatePlate::FindGoodPlate_RI_New(WordImgArr& lines, ArrayGroupCharacter& groups, unsigned char* mono, int w,
                                        int h) {
  groups.SetSize(0, 50);
  if (m_arrRegionFlag.GetSize() < lines.GetSize()) m_arrRegionFlag.SetSize(lines.GetSize());
  for (int i = 0; i < m_arrRegionFlag.GetSize(); i++) m_arrRegionFlag[i] = 0;
  RegionObjArr& cand = m_arrCandidates;

  // Phase 1: rebuild every line around its most regular triple.
  WordImg W;
  int li = 0;
  while (li < lines.GetSize()) {
    WordImg& L = lines[li];
    const int s = L.m_arrID.GetSize();
    auto member = [&](int i) -> const RegionObj& { return cand[static_cast<int>(L.m_arrID[i])]; };

    int c = -1;
    double best = 1000.0;
    // Triple cost from the mean gap G and the mean width and height changes dW and dH. Example:
    // gaps 4 and 4, equal widths and dH 1 give (0 + 4 + 4) / 7 ≈ 1.14. A cost of 1000 or more
    // never wins.
    for (int i = 1; i <= s - 2; i++) {
      const RegionObj& P = member(i - 1);
      const RegionObj& M = member(i);
      const RegionObj& N = member(i + 1);
      double g = (M.m_nLeft - P.m_nRight) + (N.m_nLeft - M.m_nRight);
      double G = g * 0.5;
      double dW = (std::abs(RW(M) - RW(P)) + std::abs(RW(N) - RW(M))) * 0.5;
      double dH = (std::abs(RH(M) - RH(P)) + std::abs(RH(N) - RH(M))) * 0.5;
      double cost = G > 0 ? (2 * dW + 4 * dH + G) / 7 : (dW + 4 * dH + 2 * G) / 7;
      if (cost < best) {
        best = cost;
        c = i;
      }
    }
    // When there are fewer than three members, or no triple costs under 1000, lines of up to three
    // members stay unchanged and longer lines are removed.
    if (s <= 2 || c < 0) {
      if (s <= 3)
        li++;
      else
        lines.RemoveAt(li);
      continue;
    }

    const RegionObj P = member(c - 1);
    const RegionObj M = member(c);
    const RegionObj N = member(c + 1);
    int span = std::max(1, N.m_nRight - P.m_nLeft);
    int meanW = (RW(P) + RW(M) + RW(N)) / 3;
    int avrH = (RH(P) + RH(M) + RH(N)) / 3;
    // Top-edge drift per pixel across the triple; the relation tests use it to widen their
    // vertical tolerance.
    double slope = static_cast<double>(N.m_nTop - P.m_nTop) / span;
    // Zero means would fail the assertions in the relation tests, so such lines are removed first.
    if (meanW <= 0 || avrH <= 0) {
      lines.RemoveAt(li);
      continue;
    }
    int weight = 0;
    W.Reset();

    // Inner scan over the triple's span.
    int start = -1;
    for (int i = 0; i < s; i++) {
      const RegionObj& r = member(i);
      if (r.m_nLeft >= P.m_nLeft && r.m_nRight <= N.m_nRight) {
        start = i;
        break;
      }
    }
    while (start >= 0 && start < s) {
      W.Reset();
      const RegionObj& R = member(start);
      // Only a start member aligned with P's left edge seeds the rebuilt line; otherwise accepted
      // members go onto the reset line.
      if (R.m_nLeft == P.m_nLeft) {
        W.m_byFlag = R.m_byAux2;
        W.m_fCharHeight = static_cast<float>(RH(R));
        W.m_arrID.Add(L.m_arrID[start]);
        W.m_nLeft = R.m_nLeft;
        W.m_nRight = R.m_nRight;
        W.m_nTop = R.m_nTop;
        W.m_nBottom = R.m_nBottom;
        weight++;
      }
      RegionObj cur = R;
      bool accepted = false;
      for (int q = start + 1; q < s; q++) {
        const RegionObj& Q = member(q);
        if (Q.m_nRight > N.m_nRight) continue;
        if (!IsRelation_Special_RI_New3(RectOf(cur), RectOf(Q), avrH, meanW, P.m_nLeft, N.m_nRight, slope))
          continue;
        if (static_cast<float>(Gap(cur, Q)) > 5.0f * W.m_fCharHeight) continue;
        // The integer running height feeds the later relation tests; the left scan leaves it
        // unchanged.
        avrH = (weight * avrH + RH(Q)) / (weight + 1);
        weight++;
        AddMember(W, Q, L.m_arrID[q]);
        cur = Q;
        accepted = true;
      }
      // A start member with no later member ends the scan; otherwise the
      // next member starts again on an emptied line.
      if (accepted || start >= s - 1) break;
      start++;
    }

    // Left scan, towards the line's start.
    {
      RegionObj cur = P;
      // Each accepted member becomes the reference for the next test, so the chain grows outward
      // from P. The right scan does the same from N.
      for (int j = s - 1; j >= 0; j--) {
        const RegionObj& Q = member(j);
        if (!(Q.m_nLeft < P.m_nLeft)) continue;
        if (!IsRelation_Special_LEFT_RI_New3(RectOf(Q), RectOf(cur), avrH, meanW, P.m_nLeft, N.m_nRight, slope))
          continue;
        if (static_cast<float>(Gap(cur, Q)) > 5.0f * W.m_fCharHeight) continue;
        AddMember(W, Q, L.m_arrID[j]);
        weight++;
        cur = Q;
      }
    }
    // Right scan, towards the line's end.
    {
      RegionObj cur = N;
      for (int j = 0; j < s; j++) {
        const RegionObj& Q = member(j);
        if (!(Q.m_nRight > N.m_nRight)) continue;
        if (!IsRelation_Special_RI_New3(RectOf(cur), RectOf(Q), avrH, meanW, P.m_nLeft, N.m_nRight, slope))
          continue;
        if (static_cast<float>(Gap(cur, Q)) > 5.0f * W.m_fCharHeight) continue;
        avrH = (weight * avrH + RH(Q)) / (weight + 1);
        weight++;
        AddMember(W, Q, L.m_arrID[j]);
        cur = Q;
      }
    }

    if (W.m_arrID.GetSize() <= 2) {
      lines.RemoveAt(li);
      continue;
    }
    int bw = W.m_nRight - W.m_nLeft;
    float A = static_cast<float>(bw) / std::max(W.m_fCharHeight, 1.0f);
    // A rebuilt line replaces the original when it is wider than 31 pixels and more than twice as
    // wide as its character height. Otherwise, lines of up to four members or of low aspect are
    // removed, and longer ones keep their original members. Example: width 80 and height 20 give A
    // 4, so the line is replaced.
    if (bw > 31 && A > 2.0f) {
      L = W;
      li++;
    } else if (s <= 4 || A <= 2.0f) {
      lines.RemoveAt(li);
    } else {
      li++;
    }
  }

  // Phase 2: pair lines that lie side by side on one row.
  GroupCharacter g;
  // Each unflagged line pairs with the first later line that has the same m_byFlag and a box
  // SetRelationRect accepts. The partner is flagged, so it does not start a group of its own.
  for (int i = 0; i < lines.GetSize(); i++) {
    if (m_arrRegionFlag[i] != 0) continue;
    WordImg& L1 = lines[i];
    CRect a(L1.m_nLeft, L1.m_nTop, L1.m_nRight, L1.m_nBottom);
    bool paired = false;
    for (int j = i + 1; j < lines.GetSize(); j++) {
      WordImg& L2 = lines[j];
      CRect b(L2.m_nLeft, L2.m_nTop, L2.m_nRight, L2.m_nBottom);
      if (L1.m_byFlag != L2.m_byFlag || !SetRelationRect(a, b, w, h)) continue;
      StartGroup(g);
      g.m_nLineCount = 2;
      float s1 = static_cast<float>(L1.m_arrID.GetSize());
      float h1 = L1.m_fCharHeight, h2 = L2.m_fCharHeight;
      // This equals the plain mean of the two heights: 20 and 24 give 22.
      g.m_fCharHeight = (s1 * h2 + h1 * s1) / (s1 + s1);
      g.m_arrRegionID.Append(L1.m_arrID);
      g.m_arrRegionID.Append(L2.m_arrID);
      g.m_nLeft = std::min(L1.m_nLeft, L2.m_nLeft);
      g.m_nRight = std::max(L1.m_nRight, L2.m_nRight);
      g.m_nTop = std::min(L1.m_nTop, L2.m_nTop);
      g.m_nBottom = std::max(L1.m_nBottom, L2.m_nBottom);
      g.m_fMaxLineHeight = h1 > h2 ? h1 : h2;
      groups.SetAtGrow(groups.GetSize(), g);
      m_arrRegionFlag[j] = 1;
      paired = true;
      break;
    }
    // An unpaired line needs three or more members to form a single-line group.
    if (!paired && L1.m_arrID.GetSize() > 2) {
      StartGroup(g);
      g.m_nLineCount = 1;
      float n = static_cast<float>(L1.m_arrID.GetSize());
      // This reduces to the line's own height.
      g.m_fCharHeight = (L1.m_fCharHeight * n) / n;
      g.m_arrRegionID.Append(L1.m_arrID);
      g.m_nLeft = L1.m_nLeft;
      g.m_nRight = L1.m_nRight;
      g.m_nTop = L1.m_nTop;
      g.m_nBottom = L1.m_nBottom;
      groups.SetAtGrow(groups.GetSize(), g);
    }
  }

  // Phase 3: drop tall or cluttered groups and choose.
  if (groups.GetSize() == 0) return false;
  int gi = 0;
  while (gi < groups.GetSize()) {
    GroupCharacter& G = groups[gi];
    // A group is removed when its height is 200 or more, or when its box holds more than ten times
    // the allowed character count of raw regions.
    if (G.m_fCharHeight >= 200.0f ||
        GetNumRegionInRect_RI_New(G.GetRect(), m_max_num_chars_RAW) > 10 * m_max_num_chars_RAW)
      groups.RemoveAt(gi);
    else
      gi++;
  }
  if (groups.GetSize() <= 1) return groups.GetSize() == 1;

  // With more than eleven characters allowed, a quick value picks one group. Example: height 30,
  // five members and a 150 by 40 box give 3 + 3 + 2 = 8. Ties keep the earlier group.
  if (m_max_num_chars_RAW > 11) {
    if (m_UseOneRaw != 0) return true;
    int bestIdx = 0;
    float bestValue = 0.0f;
    for (int i = 0; i < groups.GetSize(); i++) {
      GroupCharacter& G = groups[i];
      float value = G.m_fCharHeight / 10.0f + (G.m_arrRegionID.GetSize() >= 4 ? 3.0f : 0.0f) + BoxRatio(G);
      if (value > bestValue) {
        bestValue = value;
        bestIdx = i;
      }
    }
    // The tail goes first, so bestIdx still points at the chosen group when the head is removed.
    if (bestIdx + 1 < groups.GetSize()) groups.RemoveAt(bestIdx + 1, groups.GetSize() - bestIdx - 1);
    if (bestIdx > 0) groups.RemoveAt(0, bestIdx);
    return true;
  }

  int* scores = new int[groups.GetSize()];
  ScoreGroup(m_arrCandidates, groups, mono, w, h, scores);
  int bestIdx = 0;
  // The highest ScoreGroup value wins, and ties keep the earlier group.
  for (int i = 1; i < groups.GetSize(); i++)
    if (scores[i] > scores[bestIdx]) bestIdx = i;
  delete[] scores;
  if (bestIdx != 0) SwapGroups(groups[0], groups[bestIdx]);
  return true;
}

// Accepts b after a when three conditions hold. First, b's height is 0.5 to 1.75 times avrH.
// Second, b starts no more than a third of the wider box before a's right edge. Third, the tops or
// the bottoms agree within H. Example: lefts 40 apart with slope 0.05 give e 2 and H 15; a
// negative e uses a floor of 3 instead of 5.
bool CLocatePlate::IsRelation_Special_RI_New3(CRect const& a, CRect const& b, double avrH, double avrW, int, int,
                                              double slope) {
  MY_ASSERT(avrW > 0);
  MY_ASSERT(avrH > 0);
  double r = (b.bottom - b.top) / avrH;
  if (r < 0.5 || r > 1.75) return false;
  double wider = std::max(a.right - a.left, b.right - b.left);
  if (b.left - a.right < -wider / 3) return false;
  double e = (b.left - a.left) * slope;
  double H = e >= 0 ? 3 * std::max(e, 5.0) : 3 * std::max(-e, 3.0);
  return std::abs(b.top - a.top) <= H || std::abs(b.bottom - a.bottom) <= H;
}

bool CLocatePlate::IsRelation_Special_LEFT_RI_New3(CRect const& a, CRect const& b, double avrH, double avrW, int,
                                                   int, double slope) {
  // The left test first requires the tops to lie within two thirds of avrH (20 for avrH 30). It
  // then checks the height of a, the new left member.
  if (std::abs(a.top - b.top) > 2 * avrH / 3) return false;
  MY_ASSERT(avrW > 0);
  MY_ASSERT(avrH > 0);
  double r = (a.bottom - a.top) / avrH;
  if (r < 0.5 || r > 1.75) return false;
  double wider = std::max(a.right - a.left, b.right - b.left);
  if (b.left - a.right < -wider / 3) return false;
  double e = (b.left - a.left) * slope;
  double H = 3 * std::max(std::fabs(e), 3.0);
  return std::abs(b.top - a.top) <= H || std::abs(b.bottom - a.bottom) <= H;
}

// Both overlaps are percentages of the smaller height d. Example: with d 20 and full vertical
// overlap, pH must be -19 or more, so a 3-pixel gap passes (-15) and a 4-pixel gap fails (-20). At
// 90% vertical overlap the boxes must touch.
bool CLocatePlate::SetRelationRect(CRect a, CRect b, int, int) {
  int d = std::max(std::min(a.bottom - a.top, b.bottom - b.top), 1);
  int oV = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  int pV = 100 * oV / d;
  if (pV <= 19) return false;
  int oH = std::min(a.right, b.right) - std::max(a.left, b.left);
  int pH = 100 * oH / d;
  return pH + 19 >= 3 * (100 - pV) / 2;
}

// Counts raw regions not marked 1 that touch rc. Single-pixel regions are left out unless more
// than k / 2 of them appear. Example: with k 9, four singles are dropped from the count but five
// are kept.
int CLocatePlate::GetNumRegionInRect_RI_New(CRect rc, int k) {
  int count = 0, single = 0;
  for (int i = 0; i < m_arrRawRegions.GetSize(); i++) {
    const RegionObj& r = m_arrRawRegions[i];
    if (r.m_nMark == 1) continue;
    if (r.m_nRight >= rc.left && r.m_nLeft <= rc.right && r.m_nBottom >= rc.top && r.m_nTop <= rc.bottom) {
      count++;
      if (r.m_nPixelCount == 1) single++;
    }
  }
  return single <= k / 2 ? count - single : count;
}

// Integer score from the members' summed marks over d = |7 - n| * n, at least 1. Example: five
// members with marks summing to 1000 give d 10 and 100, then 100 * 100 / 255 = 39. Seven members
// divide by 1.
void CLocatePlate::ScoreGroup(RegionObjArr& regions, ArrayGroupCharacter& groups, unsigned char*, int, int,
                              int* scores) {
  for (int gi = 0; gi < groups.GetSize(); gi++) {
    GroupCharacter& G = groups[gi];
    int n = G.m_arrRegionID.GetSize();
    int sum = 0;
    for (int i = 0; i < n; i++) sum += regions[static_cast<int>(G.m_arrRegionID[i])].m_nMark;
    int d = std::max(std::abs(7 - n) * n, 1);
    scores[gi] = 100 * (sum / d) / 255;
  }
}

// True when three conditions hold: the boxes overlap horizontally, they lie within their mean
// height of each other vertically, and their inclusive areas sum to more than half the union box.
// Example: (0,0,10,10) and (0,12,10,22) sum to 242 against a union of 11 by 23 = 253.
bool SetRelationRect_Container(CRect a, CRect b, int, int) {
  if (a.left > b.right || a.right < b.left) return false;
  int ha = a.bottom - a.top, hb = b.bottom - b.top;
  int m = (ha + hb) / 2;
  if (b.top - a.bottom > m || a.top - b.bottom > m) return false;
  int uw = std::max(a.right, b.right) - std::min(a.left, b.left) + 1;
  int uh = std::max(a.bottom, b.bottom) - std::min(a.top, b.top) + 1;
  int filled = (ha + 1) * (a.right - a.left + 1) + (hb + 1) * (b.right - b.left + 1);
  return static_cast<float>(filled) > 0.25f * 2.0f * static_cast<float>(uw * uh);
}
