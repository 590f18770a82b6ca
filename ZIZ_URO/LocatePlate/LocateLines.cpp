// Text-line candidates: chains of candidate regions of like height that
// follow one another from left to right with small gaps and a steady top edge.
#include <climits>
#include <cstdlib>

#include "qeLPRLocatePlate.h"

namespace {

inline int RW(const RegionObj& r) { return r.m_nRight - r.m_nLeft; }
inline int RH(const RegionObj& r) { return r.m_nBottom - r.m_nTop; }

// Starts a line at seed region s.
void StartLine(WordImg& line, const RegionObj& seed, int s) {
  // The seed's m_byAux2 becomes the line flag, which every later member must match.
  line.m_arrID.SetSize(0);
  line.m_arrRect.SetSize(0);
  line.m_fCharWidth = 0.0f;
  line.m_fLineExtra = 0.0f;
  line.m_nLineExtra1 = 0;
  line.m_nLineExtra2 = 0;
  line.m_byFlag = seed.m_byAux2;
  line.m_fCharHeight = static_cast<float>(RH(seed));
  line.m_arrID.Add(static_cast<DWORD>(s));
  line.m_nLeft = seed.m_nLeft;
  line.m_nRight = seed.m_nRight;
  line.m_nTop = seed.m_nTop;
  line.m_nBottom = seed.m_nBottom;
}

// Adds region j to the line and updates the running heights.
void AddToLine(WordImg& line, const RegionObj& r, int j, int& n, int& hInt) {
  // Keeps both an integer and a float running mean. Example: n 2, hInt 20 and a new height of 25
  // give 65 / 3 = 21 and 21.67.
  int hR = RH(r);
  hInt = (n * hInt + hR) / (n + 1);
  line.m_fCharHeight = (static_cast<float>(hR) + line.m_fCharHeight * static_cast<float>(n)) /
                       static_cast<float>(n + 1);
  line.m_arrID.Add(static_cast<DWORD>(j));
  if (r.m_nLeft < line.m_nLeft) line.m_nLeft = r.m_nLeft;
  if (r.m_nRight > line.m_nRight) line.m_nRight = r.m_nRight;
  if (r.m_nTop < line.m_nTop) line.m_nTop = r.m_nTop;
  if (r.m_nBottom > line.m_nBottom) line.m_nBottom = r.m_nBottom;
  n++;
}

}  // namespace

// Pass 1 grows a line from each unflagged seed, flagging members as they join and releasing them
// when the line is rejected. Pass 2 runs only if pass 1 kept nothing. Both passes scan regions
// forward in array order from the seed. Returns false when there are fewer than two candidates or
// no line is kept.
bool CLocatePlate::FindAllCandidateGroup(WordImgArr& lines, int, int) {
  lines.SetSize(0);
  RegionObjArr& cand = m_arrCandidates;
  const int N = cand.GetSize();
  m_arrRegionFlag.SetSize(N);
  for (int i = 0; i < N; i++) m_arrRegionFlag[i] = 0;
  if (N < 2) return false;

  // Example: counts of 3 and 9, with m_sl_poter_cha 0 and m_nLineSlack 2, give lines of 3 to 13
  // members.
  const int minCount = m_min_num_chars_RAW - m_sl_poter_cha;
  const int maxCount = m_max_num_chars_RAW + m_sl_poter_cha + m_nLineSlack + 2;

  WordImg line;
  // Box of the region most recently added to any line during this call.
  bool haveLast = false;
  // last is not reset per seed, so a new seed's first tests compare against the previous line's
  // last member.
  RegionObj last;

  // Pass 1.
  for (int s = 0; s <= N - 2; s++) {
    if (m_arrRegionFlag[s] == 1) continue;
    const RegionObj& S = cand[s];
    StartLine(line, S, s);
    int n = 1;
    int hInt = static_cast<int>(line.m_fCharHeight);
    int refTop = S.m_nTop;
    int k = 0, miss = 0;
    const int seedArea = RW(S) * RH(S);

    for (int j = s + 1; j < N; j++) {
      const RegionObj& R = cand[j];
      const int hR = RH(R);
      if (m_arrRegionFlag[j] == 1) {
        // A region of another line joins only when it matches the last one closely.
        if (!haveLast) continue;
        float H = line.m_fCharHeight;
        int dTop = std::abs(last.m_nTop - R.m_nTop);
        int dBottom = std::abs(last.m_nBottom - R.m_nBottom);
        if (!(static_cast<float>(std::abs(RH(last) - hR)) <= 0.15f * H &&
              static_cast<float>(dTop + dBottom) <= 0.15f * H && static_cast<float>(dTop) <= 0.1f * H &&
              static_cast<float>(dBottom) <= 0.1f * H))
          continue;
      }
      // More than m_NumRemove misses since the last accepted region end the line.
      if (miss > m_NumRemove) break;

      const int dx = R.m_nLeft - line.m_nRight;
      const bool shortLine = n < m_NumCharMajarity;
      // Example: hInt 20 reaches 90 pixels while the line has fewer than m_NumCharMajarity
      // members, and 46 after that. An hInt of 51 or more uses 3.2 instead of 4.5.
      float reach = shortLine ? (hInt >= 51 ? 3.2f : 4.5f) * static_cast<float>(hInt)
                              : 2.3f * static_cast<float>(hInt);
      if (static_cast<float>(dx) > reach) break;

      bool mismatch = R.m_byAux2 != line.m_byFlag;
      if (!mismatch) {
        float fh = static_cast<float>(hInt), fR = static_cast<float>(hR);
        if (shortLine)
          mismatch = !(0.5f * fR <= fh && fh <= 2.0f * fR);
        else
          mismatch = !(0.7f * fR <= fh && fh <= 1.5f * fR);
      }
      if (!mismatch) {
        // Top-edge tolerance L. A neighbour counts as like when its width differs from last's by
        // less than its own width and its height by less than a fifth. Example: T 0.35 and hInt 20
        // give 11 (like) or 9 (otherwise) for the first four accepted, and 11 or 5 after that.
        const float T = (m_razn_ca + m_fLineTolerance + 0.3f) * 0.5f;
        bool like = haveLast && std::abs(RW(last) - RW(R)) < RW(R) && std::abs(RH(last) - hR) < hR / 5;
        int L;
        if (k <= 3) {
          if (like)
            L = static_cast<int>(1.0f + (3.0f * static_cast<float>(hInt) * T) * 0.5f);
          else
            L = static_cast<int>(2.0f + T * static_cast<float>(hInt));
          if (L < 3) L = 3;
        } else {
          int M;
          if (like)
            M = static_cast<int>(1.0f + 3.0f * static_cast<float>(hInt) * T);
          else
            M = static_cast<int>(1.0 + 1.5 * hInt * static_cast<double>(T));
          L = M > 7 ? M / 2 : 3;
        }
        mismatch = std::abs(refTop - R.m_nTop) > L;
      }
      if (mismatch) {
        // Regions of at most an eighth of the seed's area do not count as misses.
        if (seedArea < 8 * RW(R) * RH(R)) miss++;
        continue;
      }

      k++;
      // A gap beyond 2 * G ends the line instead of counting as a miss. Example: hInt 20 and
      // m_zazo_nhos 1.5 give G 90 for the first four accepted, so gaps over 180 stop the line.
      int G = hInt <= 9 ? static_cast<int>(4.0f * m_zazo_nhos * static_cast<float>(hInt))
                        : (k <= 4 ? static_cast<int>(3.0f * m_zazo_nhos * static_cast<float>(hInt))
                                  : static_cast<int>(2.0f * m_zazo_nhos * static_cast<float>(hInt)));
      if (dx > 2 * G) break;
      AddToLine(line, R, j, n, hInt);
      last = R;
      haveLast = true;
      // The reference top leans two thirds toward the newest member: 30 and 36 give 34.
      refTop = (refTop + 2 * R.m_nTop) / 3;
      m_arrRegionFlag[j] = 1;
      miss = 0;
    }

    bool keep;
    // Two-member lines pass only as wide shapes. The first line of the call uses the looser
    // TheSameObjH, needs a width over 47 and needs one box at least 1.7 times as wide as tall.
    // Later lines need both boxes that wide.
    if (n == 2) {
      bool first = lines.GetSize() == 0;
      keep = first ? TheSameObjH(line, cand) : TheSameObj(line, cand);
      if (keep) keep = line.m_nRight - line.m_nLeft > 47;
      if (keep) {
        const RegionObj& A = cand[static_cast<int>(line.m_arrID[0])];
        const RegionObj& B = cand[static_cast<int>(line.m_arrID[1])];
        bool wideA = RW(A) >= static_cast<int>(1.7 * RH(A));
        bool wideB = RW(B) >= static_cast<int>(1.7 * RH(B));
        keep = first ? (wideA || wideB) : (wideA && wideB);
      }
    } else {
      keep = minCount <= n && n <= maxCount;
    }
    if (keep) {
      lines.SetAtGrow(lines.GetSize(), line);
    } else {
      // The loop starts at 1 because this pass never flags the seed.
      for (int i = 1; i < line.m_arrID.GetSize(); i++) m_arrRegionFlag[static_cast<int>(line.m_arrID[i])] = 0;
    }
  }
  if (lines.GetSize() > 0) return true;

  // Pass 2: simpler rules on the same, cleared flags.
  for (int s = 0; s <= N - 2; s++) {
    if (m_arrRegionFlag[s] == 1) continue;
    const RegionObj& S = cand[s];
    StartLine(line, S, s);
    int n = 1;
    int hInt = static_cast<int>(line.m_fCharHeight);
    int refTop = S.m_nTop;
    int k = 0, miss = 0;

    for (int j = s + 1; j < N; j++) {
      if (m_arrRegionFlag[j] == 1) continue;
      const RegionObj& R = cand[j];
      const int hR = RH(R);
      if (miss > m_NumRemove) break;
      const int dx = R.m_nLeft - line.m_nRight;
      // Pass 2 uses fixed bands: a reach of 4.5 * hInt, height ratios of 0.4 to 2.5, and a top
      // tolerance that is halved after four members and kept at least 3. Every mismatch counts as
      // a miss, and the reference top moves halfway to each new member.
      if (static_cast<float>(dx) > 4.5f * static_cast<float>(hInt)) break;

      bool mismatch = R.m_byAux2 != line.m_byFlag;
      if (!mismatch) mismatch = hInt < 0.4 * hR || hInt > 2.5 * hR;
      if (!mismatch) {
        float V = static_cast<float>(hInt) * (m_razn_ca + m_fLineTolerance + 0.2f);
        if (k >= 4) V = V / 2.0f;
        if (V < 3.0f) V = 3.0f;
        mismatch = static_cast<float>(std::abs(refTop - R.m_nTop)) > V;
      }
      if (mismatch) {
        miss++;
        continue;
      }

      k++;
      int G = hInt <= 9 ? static_cast<int>(static_cast<float>(hInt) * 4.0f * m_zazo_nhos)
                        : (k <= 3 ? static_cast<int>(static_cast<float>(hInt) * 3.0f * m_zazo_nhos)
                                  : static_cast<int>(static_cast<float>(hInt) * 2.0f * m_zazo_nhos));
      if (dx > 2 * G) break;
      AddToLine(line, R, j, n, hInt);
      refTop = (refTop + R.m_nTop) / 2;
      m_arrRegionFlag[j] = 1;
      miss = 0;
    }
    // A line that fails is dropped; its regions stay taken.
    if (minCount <= n && n <= maxCount) lines.SetAtGrow(lines.GetSize(), line);
  }
  return lines.GetSize() > 0;
}

// Both boxes must be at least twice as wide as tall and at most 3.5 times A's height wide, and
// their widths must lie within a quarter of the wider one. Example: widths 40 and 34 with heights
// 15 give a limit of 52 and a difference of 6 against 10, so the result is true.
bool CLocatePlate::TheSameObj(WordImg& line, RegionObjArr& regions) {
  const RegionObj& A = regions[static_cast<int>(line.m_arrID[0])];
  const RegionObj& B = regions[static_cast<int>(line.m_arrID[1])];
  int wA = RW(A), hA = RH(A), wB = RW(B), hB = RH(B);
  if (!(wA >= 2 * hA && wB >= 2 * hB)) return false;
  if (!(wA <= (7 * hA) / 2 && wB <= (7 * hA) / 2)) return false;
  int mx = wA > wB ? wA : wB;
  return std::abs(wA - wB) <= mx / 4;
}

// Looser form: each width must be at least its height and at most 4.5 times A's height, and the
// widths must lie within two thirds of the wider one.
bool CLocatePlate::TheSameObjH(WordImg& line, RegionObjArr& regions) {
  const RegionObj& A = regions[static_cast<int>(line.m_arrID[0])];
  const RegionObj& B = regions[static_cast<int>(line.m_arrID[1])];
  int wA = RW(A), hA = RH(A), wB = RW(B), hB = RH(B);
  if (!(wA >= hA && wB >= hB)) return false;
  if (!(wA <= (9 * hA) / 2 && wB <= (9 * hA) / 2)) return false;
  int mx = wA > wB ? wA : wB;
  return std::abs(wA - wB) <= (2 * mx) / 3;
}
