// Grouping tests over character rows: whether two rows form one two-row
// plate and how well, whether two rows hold the same characters, keeping
// listed objects, searching a missing character in a window, and gathering
// the objects of a row into text lines.
#include "ImageUtilities.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "FindConnectedRegion.h"
#include "MySort.h"

namespace {

// True when the closed ranges leftA..rightA and leftB..rightB share a column; touching ends count,
// so 10..20 and 20..30 overlap.
bool OverlapsHorizontally(int leftA, int rightA, int leftB, int rightB)
{
    if (rightA < leftB)
        return false;
    return leftA <= rightB;
}

// Height and width fit of a box to a line's typical size (lower is better).
float SizeFit(const CRect& r, float H, float W)
{
    // Inclusive sizes; the +1 on both sides of each ratio keeps a zero H or W from dividing by
    // zero. Example: h = 20 against H = 19 gives 3 * |1 - 21/20| = 0.15. Height weighs 15 times as
    // much as width.
    int h = r.bottom - r.top + 1;
    int w = r.right - r.left + 1;
    return 3 * fabsf(1 - (h + 1) / (H + 1)) + 0.2 * fabsf(1 - (w + 1) / (W + 1));
}

} // namespace

// Tests rowU as the upper and rowL as the lower row. Counts must be in range and heights must
// agree by nMode. The rows must be close vertically yet span 1.5 heights together, and must
// overlap horizontally.
bool CImageUtility::Krio_isOnePlate(CCharacterObjArr& rowU, CCharacterObjArr& rowL, int minU, int maxU, int minL,
                                    int maxL, float fTolerance, float fGap, int nMode)
{
    int nU = rowU.GetSize();
    int nL = rowL.GetSize();
    // Inclusive count limits; an empty row passes only when its minimum is 0 or less.
    if (nU < minU || nU > maxU || nL < minL || nL > maxL)
        return false;
    float hU = rowU.m_fCharHeight + 1.0;
    float hL = rowL.m_fCharHeight + 1.0;
    // r is the lower row's relative excess: hU = 20 and hL = 40 give r = 0.5, which only the
    // second mode accepts; equal heights give 0.
    float r = 1 - hU / hL;
    if (nMode == 0) {
        if (fabsf(r) > fTolerance)
            return false;
    } else {
        // The upper row's characters are 25 % to 60 % as tall as the lower row's.
        if (r < 0.4 || r > 0.75)
            return false;
    }
    float m = (hU + hL) * 0.5;
    // The blank between the upper row's bottom and the lower row's top may be at most fGap mean
    // heights; a negative blank, rows overlapping, passes here.
    if (rowL.m_nTop - rowU.m_nBottom > m * fGap)
        return false;
    // Rejects two pieces of one line: with m = 20, rowL.m_nBottom - rowU.m_nTop must reach 30.
    if (rowL.m_nBottom - rowU.m_nTop < m * 1.5)
        return false;
    return OverlapsHorizontally(rowU.m_nLeft, rowU.m_nRight, rowL.m_nLeft, rowL.m_nRight);
}

// Penalty, lower is better, for two rows as one group: weighted differences of height, total
// count, gap, centre position and the slopes of their top and bottom lines.
float CImageUtility::Krio_GetError2Group(CCharacterObjArr& rowA, CCharacterObjArr& rowB)
{
    int nA = rowA.GetSize();
    int nB = rowB.GetSize();
    std::vector<CRect> rectsA, rectsB;
    for (int i = 0; i < nA; i++)
        rectsA.push_back(rowA[i].GetRect());
    for (int i = 0; i < nB; i++)
        rectsB.push_back(rowB[i].GetRect());

    CPoint pt;
    float fBotA = 0.0f, fBotB = 0.0f, fTopA = 0.0f, fTopB = 0.0f;
    // Only the slopes are kept; pt is overwritten by each call and not read.
    Krio_CalcuAngle_Bottom(fBotA, pt, rectsA.data(), nA);
    Krio_CalcuAngle_Bottom(fBotB, pt, rectsB.data(), nB);
    Krio_CalcuAngle_Top(fTopA, pt, rectsA.data(), nA);
    Krio_CalcuAngle_Top(fTopB, pt, rectsB.data(), nB);

    float hA = rowA.m_fCharHeight;
    float hB = rowB.m_fCharHeight;
    int N = NumCharMajarity;
    int cA = (rowA.m_nLeft + rowA.m_nRight) / 2;
    int cB = (rowB.m_nLeft + rowB.m_nRight) / 2;
    // Blank from rowA's bottom to rowB's top, 0 when the rows overlap or rowB lies higher.
    int g = rowB.m_nTop - rowA.m_nBottom;
    if (g < 0)
        g = 0;

    float fScore = 10 * fabsf(1 - (hA + 1) / (hB + 1));
    // Integer quotient of the total count; a NumCharMajarity of 0 guards the division. With 7: 4 +
    // 3 objects give 1 and add nothing, while 14 (quotient 2) or 5 (quotient 0) each add 3.
    int nQuot = N != 0 ? (nA + nB) / N : 0;
    fScore += 3 * abs(1 - nQuot);
    // The gap is scaled by 1 + 0.5 * (hA + 1 + nB), a sum of rowA's height and rowB's object
    // count.
    fScore += g / (1 + 0.5 * (hA + 1 + nB));
    // Horizontal misalignment of the row centres; none when both are 0.
    int nMaxC = cA > cB ? cA : cB;
    if (!(cA == 0 && cB == 0))
        fScore += abs(cA - cB) / (double)nMaxC;
    fScore += 10 * fabsf(fBotA - fBotB);
    fScore += 10 * fabsf(fTopA - fTopB);
    return fScore;
}

// nWhich = 1 when every rowA object meets rowB or rowA is empty. nWhich = 0 when only k do but
// rowB has no more than k objects. Otherwise false, nWhich unchanged.
bool CImageUtility::Krio_isSameGroup(CCharacterObjArr& rowA, CCharacterObjArr& rowB, int& nWhich)
{
    int nA = rowA.GetSize();
    int k = 0;
    for (int i = 0; i < nA; i++) {
        if (Krio_isRectInterArrayRect(rowA[i].GetRect(), rowB) != 0)
            k++;
    }
    if (nA == 0 || k == nA) {
        nWhich = 1;
        return true;
    }
    // Example: nA = 5 with k = 3 passes for a rowB of 3 objects and fails for one of 4.
    if (rowB.GetSize() > k)
        return false;
    nWhich = 0;
    return true;
}

// Keeps listed indices in order and gives them type 2; indices must be valid and repeats are
// harmless. An object already of type 2 stays even when not listed.
void CImageUtility::Krio_RemoveObjectNotUse(CCharacterObjArr& row, CArray<int, int>& arrKeep)
{
    for (int i = 0; i < arrKeep.GetSize(); i++)
        row[arrKeep[i]].m_nType = 2;
    row.RemoveIf([](const CCharacterObj& o) { return o.m_nType != 2; });
}

// Keeps objects whose index appears in some line's m_arrID and returns how many remain; order is
// kept and an id listed twice counts once.
int CImageUtility::Krio_RemoveObjectNotUse(CCharacterObjArr& row, WordImgArr& arrLines)
{
    std::vector<unsigned char> keep((size_t)row.GetSize(), 0);
    for (int l = 0; l < arrLines.GetSize(); l++) {
        WordImg& line = arrLines[l];
        if (line.m_arrID.GetSize() < 1)
            continue;
        for (int k = 0; k < line.m_arrID.GetSize(); k++) {
            int id = (int)line.m_arrID[k];
            (void)row.ElementAt(id); // the id must be an object index
            keep[(size_t)id] = 1;
        }
    }
    size_t i = 0;  // the pass sees the objects in index order
    row.RemoveIf([&](const CCharacterObj&) { return !keep[i++]; });
    return row.GetSize();
}

// Fills in a w by h character in the inclusive window x0..x1, y0..y1. It first merges unused
// objects inside the window, then looks for one object on the expected lines. A match gives objOut
// its box, pixel counts and type 3.
bool CImageUtility::Krio_FindObject(CCharacterObjArr& row, int x0, int x1, int y0, int y1, int w, int h,
                                    CCharacterObj& objOut)
{
    int n = row.GetSize();
    if (n == 0)
        return false;

    std::vector<CRect> pieces;
    int nPixels = 0;
    for (int i = 0; i < n; i++) {
        CCharacterObj& o = row[i];
        if (o.m_nType == 1)
            continue;
        // Objects wholly inside are taken and marked type 1 even if no match follows, so the
        // caller's row keeps the mark.
        if (o.m_nLeft >= x0 && o.m_nRight <= x1 && o.m_nTop >= y0 && o.m_nBottom <= y1) {
            pieces.push_back(CRect(o.m_nLeft, o.m_nTop, o.m_nRight, o.m_nBottom));
            o.m_nType = 1;
            nPixels += o.m_nPixelCount;
        }
        // The merge is retested after every object while 1 to MaxCountFindObject - 1 pieces are
        // held; at the cap no more tests run.
        int k = (int)pieces.size();
        if (k >= 1 && k < MaxCountFindObject) {
            CRect u = pieces[0];
            for (int p = 1; p < k; p++)
                u = Krio_MergeRect(u, pieces[p]);
            // Width right - left, without +1, must be within w * RatioDisFindObject of w. Example,
            // w = 10, h = 20, ratios 0.3 and 0.15: width 12 is off by 2 < 3, and height 18 gives
            // 0.1 < 0.15.
            if (abs((u.right - u.left) - w) < w * RatioDisFindObject &&
                fabsf(1 - (float)(u.bottom - u.top + 1) / h) < RatioSizeFindObject) {
                // Only box, pixel counts and type are written; the other fields of objOut keep the
                // caller's values.
                objOut.m_nLeft = (short)u.left;
                objOut.m_nRight = (short)u.right;
                objOut.m_nTop = (short)u.top;
                objOut.m_nBottom = (short)u.bottom;
                objOut.m_nPixelCount = nPixels;
                objOut.m_nPixelCount2 = nPixels;
                objOut.m_nType = 3;
                return true;
            }
        }
    }

    // An object of the expected height standing on the expected lines.
    float fTol = 0.15f * h;
    // Objects typed 1, even those just marked, are also tried; the first fit wins. With h = 20 the
    // tolerance is 3, so height, bottom against y1 and top against y0 may each be off by 2 at
    // most.
    for (int i = 0; i < n; i++) {
        CCharacterObj& o = row[i];
        int oh = o.m_nBottom - o.m_nTop + 1;
        if (abs(oh - h) < fTol && abs(o.m_nBottom - y1) < fTol && abs(o.m_nTop - y0) < fTol) {
            objOut = o;
            objOut.m_nType = 3;
            return true;
        }
    }
    return false;
}

// Same merge over regions, but the window edges are excluded and m_nMark = 1 replaces type 1.
// There is no piece cap, the limits are fixed and there is no fallback.
bool CImageUtility::Krio_FindObject(RegionObjArr& arrRegions, int x0, int x1, int y0, int y1, int w, int h,
                                    CCharacterObj& objOut)
{
    std::vector<CRect> pieces;
    int nPixels = 0;
    for (int i = 0; i < arrRegions.GetSize(); i++) {
        RegionObj& r = arrRegions[i];
        if (r.m_nMark == 1)
            continue;
        if (r.m_nLeft > x0 && r.m_nRight < x1 && r.m_nTop > y0 && r.m_nBottom < y1) {
            pieces.push_back(CRect(r.m_nLeft, r.m_nTop, r.m_nRight, r.m_nBottom));
            r.m_nMark = 1;
            nPixels += r.m_nPixelCount;
        }
        if (!pieces.empty()) {
            CRect u = pieces[0];
            for (size_t p = 1; p < pieces.size(); p++)
                u = Krio_MergeRect(u, pieces[p]);
            // Width within half of w and height ratio below 0.2: with h = 20 the merged inclusive
            // height must be 17 to 23.
            if (abs((u.right - u.left) - w) < 0.5 * w && fabsf(1 - (float)(u.bottom - u.top + 1) / h) < 0.2) {
                objOut.m_nLeft = (short)u.left;
                objOut.m_nRight = (short)u.right;
                objOut.m_nTop = (short)u.top;
                objOut.m_nBottom = (short)u.bottom;
                objOut.m_nPixelCount = nPixels;
                objOut.m_nPixelCount2 = nPixels;
                objOut.m_nType = 3;
                return true;
            }
        }
    }
    return false;
}

// Finds a w by h character whose top and bottom follow two lines (point and slope). A one-object
// row is tested as that object, a longer row only as merged pairs. k is not read.
bool CImageUtility::Krio_FindObject2(CCharacterObjArr& row, int k, int X, CPoint pt1, float fSlope1, CPoint pt2,
                                     float fSlope2, int w, int h, int m, CCharacterObj& objOut)
{
    (void)k;
    int n = row.GetSize();
    if (n == 0)
        return false;
    // t bounds the distance to the lines, and th, the height tolerance, is t clamped to 3..6. h =
    // 10 gives t = 1.5 and th = 3, while h = 60 gives 9 and 6.
    double t = 0.15 * h;
    double th = t < 3 ? 3 : (t > 6 ? 6 : t);

    auto accept = [&](const CRect& b) {
        int xc = (b.left + b.right) / 2;
        int yT = (int)(pt1.y + (xc - pt1.x) * fSlope1 + 0.5);
        int yB = (int)(pt2.y + (xc - pt2.x) * fSlope2 + 0.5);
        int bh = b.bottom - b.top + 1;
        int bw = b.right - b.left + 1;
        // All five tests must pass: height within th, width within half of w, top and bottom
        // within t of the predicted lines, left edge no further left than X - 2.5 * h - m.
        return abs(bh - h) <= th && abs(bw - w) <= 0.5 * w && abs(b.top - yT) <= t && abs(b.bottom - yB) <= t &&
               b.left >= X - 2.5 * h - m;
    };
    auto fill = [&](const CRect& b, int nPixels) {
        objOut.m_nLeft = (short)b.left;
        objOut.m_nRight = (short)b.right;
        objOut.m_nTop = (short)b.top;
        objOut.m_nBottom = (short)b.bottom;
        objOut.m_nPixelCount = nPixels;
        objOut.m_nPixelCount2 = nPixels;
        objOut.m_nType = 3;
    };

    if (n == 1) {
        CRect b = row[0].GetRect();
        if (accept(b)) {
            fill(b, row[0].m_nPixelCount);
            return true;
        }
        return false;
    }
    // Pairs are tried from the right end inward, and the first accepted pair wins. Only j is
    // skipped when typed 1, and single objects are never tried here.
    for (int i = n - 1; i >= 1; i--) {
        for (int j = i - 1; j >= 0; j--) {
            if (row[j].m_nType == 1)
                continue;
            CRect b = Krio_MergeRect(row[i].GetRect(), row[j].GetRect());
            if (accept(b)) {
                fill(b, row[i].m_nPixelCount + row[j].m_nPixelCount);
                return true;
            }
        }
    }
    return false;
}

// Counts lie strictly inside (a, b) and (c, d), heights agree within 15 %, lineB starts at most a
// quarter height below lineA's bottom, and the lines overlap horizontally.
bool CImageUtility::Krio_isOnePlate(WordImg& lineA, WordImg& lineB, int a, int b, int c, int d)
{
    int nA = lineA.m_arrID.GetSize();
    int nB = lineB.m_arrID.GetSize();
    if (!(nA > a && nA < b && nB > c && nB < d))
        return false;
    float hA = lineA.m_fCharHeight + 1.0;
    float hB = lineB.m_fCharHeight + 1.0;
    if (fabsf(1 - hA / hB) > 0.15)
        return false;
    float m = (hA + hB) * 0.5;
    // A negative gap passes; nothing here requires the lines to be stacked.
    if (lineB.m_nTop - lineA.m_nBottom > 0.25 * m)
        return false;
    return OverlapsHorizontally(lineA.m_nLeft, lineA.m_nRight, lineB.m_nLeft, lineB.m_nRight);
}

// Same tests as Krio_isOnePlate(lineA, lineB, 1, 6, 1, 7): 2 to 5 and 2 to 6 ids.
bool CImageUtility::Krio_isOnePlate_RAW(WordImg& lineA, WordImg& lineB)
{
    int nA = lineA.m_arrID.GetSize();
    int nB = lineB.m_arrID.GetSize();
    if (nA < 2 || nA > 5 || nB < 2 || nB > 6)
        return false;
    float hA = lineA.m_fCharHeight + 1.0;
    float hB = lineB.m_fCharHeight + 1.0;
    if (fabsf(1 - hA / hB) > 0.15)
        return false;
    float m = (hA + hB) * 0.5;
    if (lineB.m_nTop - lineA.m_nBottom > 0.25 * m)
        return false;
    return OverlapsHorizontally(lineA.m_nLeft, lineA.m_nRight, lineB.m_nLeft, lineB.m_nRight);
}

// Failing counts may drop one weak end object from each row, followed by one recheck. Then heights
// must agree within 25 % and the gap must be at most a quarter height. rowB's centre must also lie
// inside rowA's span.
bool CImageUtility::Krio_isOnePlate_SURE(CCharacterObjArr& rowA, CCharacterObjArr& rowB, int a, int b, int c,
                                         int d)
{
    auto countsFit = [&]() {
        int nA = rowA.GetSize();
        int nB = rowB.GetSize();
        return nA > a && nA < c && nB > b && nB < d;
    };
    // Drops the end object with the larger error when that error exceeds 5.
    auto dropWorstEnd = [](CCharacterObjArr& row) {
        int n = row.GetSize();
        // Rows of five or fewer objects are never trimmed; on equal end errors the first object is
        // the candidate.
        if (n <= 5)
            return;
        int nIdx = row[n - 1].m_fError > row[0].m_fError ? n - 1 : 0;
        if (row[nIdx].m_fError > 5.0)
            row.RemoveAt(nIdx);
    };
    // The drops change the caller's rows and stay even when the function returns false.
    if (!countsFit()) {
        dropWorstEnd(rowA);
        dropWorstEnd(rowB);
        if (!countsFit())
            return false;
    }
    float hA = rowA.m_fCharHeight + 1.0;
    float hB = rowB.m_fCharHeight + 1.0;
    if (fabsf(1 - hA / hB) > 0.25)
        return false;
    float m = (hA + hB) * 0.5;
    if (rowB.m_nTop - rowA.m_nBottom > 0.25 * m)
        return false;
    int nMid = (rowB.m_nLeft + rowB.m_nRight) / 2;
    return nMid >= rowA.m_nLeft && nMid <= rowA.m_nRight;
}

// rowA holds 3..7 objects (8 with UseEightCharPlate) and rowB 2..7. Heights must be close and the
// gap at most half a height, with horizontal overlap. Tops and bottoms must both be offset by a
// fifth of a height.
bool CImageUtility::Krio_isOnePlate(CCharacterObjArr& rowA, CCharacterObjArr& rowB)
{
    int K = UseEightCharPlate != 0 ? 8 : 7;
    int nA = rowA.GetSize();
    int nB = rowB.GetSize();
    if (nA < 3 || nA > K || nB < 2 || nB > 7)
        return false;
    float hA = rowA.m_fCharHeight + 1.0;
    float hB = rowB.m_fCharHeight + 1.0;
    float r = 1 - hA / hB;
    // With eight-char plates hA / hB may be 0.75 to 1.2, otherwise 0.8 to 1.2.
    if (UseEightCharPlate != 0) {
        if (r < -0.2 || r > 0.25)
            return false;
    } else {
        if (fabsf(r) > 0.2)
            return false;
    }
    float m = (hA + hB) * 0.5;
    if (rowB.m_nTop - rowA.m_nBottom > 0.5 * m)
        return false;
    if (!OverlapsHorizontally(rowA.m_nLeft, rowA.m_nRight, rowB.m_nLeft, rowB.m_nRight))
        return false;
    // Rejects two parts of one line: with m = 20 tops and bottoms must each differ by 4 pixels or
    // more.
    return abs(rowB.m_nBottom - rowA.m_nBottom) >= 0.2 * m && abs(rowB.m_nTop - rowA.m_nTop) >= 0.2 * m;
}

// Error, lower is better, of a region joining row. It sums height fit, bottom against line pt1,
// top against line pt2, overhang past the row's ends and a width term.
float CImageUtility::Krio_GetErrorObjectNewWithGroup(CCharacterObjArr& row, float fSlope1, CPoint pt1,
                                                     float fSlope2, CPoint pt2, RegionObj& region)
{
    float H = row.m_fCharHeight;
    float W = row.m_fCharWidth;
    float D = H > 1.0f ? H : 1.0f;
    float Wp = W > 1.0f ? W : 1.0f;
    int l = region.m_nLeft;
    int r = region.m_nRight;
    int t = region.m_nTop;
    int b = region.m_nBottom;
    double xc = (l + r) * 0.5;

    float fErr = 8 * fabsf(1 - (b - t) / (H + 1));
    fErr += 8 * fabs(pt1.y + (xc - pt1.x) * fSlope1 + 0.5 - b) / D;
    fErr += 8 * fabs(pt2.y + (xc - pt2.x) * fSlope2 + 0.5 - t) / D;
    int nOutL = row.m_nLeft - r;
    int nOutR = l - row.m_nRight;
    fErr += 0.5 * (nOutL > 0 ? nOutL : 0) / Wp;
    fErr += 0.5 * (nOutR > 0 ? nOutR : 0) / Wp;
    int nW = r - l;
    // Integer division: nW / nW is 1 for any width of 1 or more, adding 0; width 0 adds 1 and a
    // negative width adds 1 - nW.
    fErr += abs(1 - nW / (nW > 1 ? nW : 1));
    return fErr;
}

// Grows lines greedily from each free object by error threshold; overlapping objects may replace
// members they fit better. Lines of nMinCount..nMaxCount members go into groups, and row is pruned
// to the used objects. Returns the group count.
int CImageUtility::FindGroupCharHaveAllInfor_Angle(CCharacterObjArr& row, float fMaxErr, int nMinCount,
                                                   int nMaxCount, CCharacterObjGroupArr& groups)
{
    int n = row.GetSize();
    if (n > 1)
        MyQsort(row.GetData(), (size_t)n, sizeof(CCharacterObj), CharObj_Horz_Compare);
    groups.RemoveAll();

    // Marks objects placed in a line, including members of lines later dropped for their count.
    std::vector<unsigned char> taken((size_t)n, 0);
    CArray<int, int> arrUsed;

    for (int i = 0; i < n; i++) {
        if (taken[i])
            continue;
        taken[i] = 1;
        WordImg line;
        line.Reset();
        line.AddRectToGroup((unsigned)i, 0, row[i].GetRect());

        // Objects that overlap a member, with the member they overlap.
        std::vector<int> pendObj, pendMember;
        for (int j = i + 1; j < n; j++) {
            if (taken[j])
                continue;
            CCharacterObj& oj = row[j];
            float fSize = line.m_fCharHeight > line.m_fCharWidth ? line.m_fCharHeight : line.m_fCharWidth;
            // The scan stops at the first object starting more than half the line's larger size
            // past its right end.
            if (oj.m_nLeft > line.m_nRight + 0.5 * fSize)
                break;
            CRect rcJ = oj.GetRect();
            int nMember = -1;
            // Overlapping objects are not scored; they wait for the replacement pass with the
            // member they meet.
            if (Krio_isRectInterArrayRect(rcJ, line.m_arrRect.GetData(), line.m_arrRect.GetSize(), nMember)) {
                pendObj.push_back(j);
                pendMember.push_back(nMember);
                continue;
            }

            int k = line.m_arrRect.GetSize();
            float H = line.m_fCharHeight;
            float W = line.m_fCharWidth;
            int hj = oj.m_nBottom - oj.m_nTop + 1;
            int wj = oj.m_nRight - oj.m_nLeft + 1;
            // Mean height including the candidate, plus 1: one member, H = 20, hj = 22 give 43 / 2
            // + 1 = 22.5.
            float D = (k * H + hj + 1) / (k + 1) + 1;
            float e = 0.3 * (abs(oj.m_nLeft - line.m_nRight) + 1) / D;
            // With one member the line's own edges are the reference. From two members on, the
            // nearer of the fitted lines and the last member's edges is used.
            if (k < 2) {
                e += 6 * (abs(oj.m_nTop - line.m_nTop) + abs(oj.m_nBottom - line.m_nBottom)) / D;
            } else {
                float sT = 0.0f, sB = 0.0f;
                CPoint pT, pB;
                Krio_CalcuAngle_Top(sT, pT, line.m_arrRect.GetData(), k);
                Krio_CalcuAngle_Bottom(sB, pB, line.m_arrRect.GetData(), k);
                int xc = (oj.m_nLeft + oj.m_nRight) / 2;
                double yT = pT.y + (xc - pT.x) * sT + 0.5;
                double yB = pB.y + (xc - pB.x) * sB + 0.5;
                double dLine = 6 * (fabs(yT - oj.m_nTop) + fabs(yB - oj.m_nBottom)) / D;
                CRect& last = line.m_arrRect[k - 1];
                double dNext = 6 * (abs(oj.m_nTop - last.top) + abs(oj.m_nBottom - last.bottom)) / D;
                e += dLine < dNext ? dLine : dNext;
            }
            e += 10 * fabsf(1 - (hj + 1) / (H + 1)) + 0.5 * fabsf(1 - (wj + 1) / (W + 1));
            if (e <= fMaxErr) {
                line.AddRectToGroup((unsigned)j, 0, rcJ);
                taken[j] = 1;
            }
        }

        // A dropped line's members stay taken and seed no other line; its pending objects stay
        // free.
        int nCount = line.m_arrRect.GetSize();
        if (nCount < nMinCount || nCount > nMaxCount)
            continue;

        // An overlapping object that fits the line's size better takes the
        // place of the member it overlaps.
        for (size_t p = 0; p < pendObj.size(); p++) {
            int j = pendObj[p];
            int nMember = pendMember[p];
            int k = line.m_arrRect.GetSize();
            CRect rcJ = row[j].GetRect();
            CRect rcM = line.m_arrRect[nMember];
            float H = line.m_fCharHeight;
            float W = line.m_fCharWidth;
            // Only a strictly better SizeFit replaces, compared with the current occupant of the
            // slot, which an earlier replacement may have changed.
            if (!(SizeFit(rcJ, H, W) < SizeFit(rcM, H, W)))
                continue;
            if (k < 2) {
                line.Reset();
                line.AddRectToGroup((unsigned)j, 0, rcJ);
            } else {
                line.m_arrRect[nMember] = rcJ;
                line.m_arrID[nMember] = (DWORD)j;
                int hM = rcM.bottom - rcM.top + 1, wM = rcM.right - rcM.left + 1;
                int hJ = rcJ.bottom - rcJ.top + 1, wJ = rcJ.right - rcJ.left + 1;
                // One member's size is swapped for the other's: k = 4, height 20, hM = 12, hJ = 20
                // give (80 - 12 + 20) / 4 = 22. The extent only grows.
                line.m_fCharHeight = (line.m_fCharHeight * k - hM + hJ) / k;
                line.m_fCharWidth = (line.m_fCharWidth * k - wM + wJ) / k;
                if (rcJ.left < line.m_nLeft) line.m_nLeft = rcJ.left;
                if (rcJ.right > line.m_nRight) line.m_nRight = rcJ.right;
                if (rcJ.top < line.m_nTop) line.m_nTop = rcJ.top;
                if (rcJ.bottom > line.m_nBottom) line.m_nBottom = rcJ.bottom;
            }
            // The displaced object keeps its taken mark, joins no later line and, absent from
            // arrUsed, is removed from row at the end.
            taken[j] = 1;
        }

        CCharacterObjArr newRow;
        for (int m = 0; m < line.m_arrID.GetSize(); m++) {
            int id = (int)line.m_arrID[m];
            newRow.Add(row[id]);
            arrUsed.Add(id);
        }
        newRow.m_fCharHeight = line.m_fCharHeight;
        newRow.m_fCharWidth = line.m_fCharWidth;
        newRow.m_nLeft = line.m_nLeft;
        newRow.m_nRight = line.m_nRight;
        newRow.m_nTop = line.m_nTop;
        newRow.m_nBottom = line.m_nBottom;
        newRow.m_fRowExtra = line.m_fLineExtra;
        newRow.m_nRowExtra1 = line.m_nLineExtra1;
        newRow.m_nRowExtra2 = line.m_nLineExtra2;
        groups.Add(newRow);
    }

    // With no group row stays sorted but unpruned; after pruning its indices no longer match the
    // lines' ids and survivors carry type 2.
    if (groups.m_ArrPtrCharObjArr.GetSize() > 0)
        Krio_RemoveObjectNotUse(row, arrUsed);
    return groups.m_ArrPtrCharObjArr.GetSize();
}
