// Measurements of a row of character objects: typical character height,
// width and gap, robust mean top and bottom, bounding boxes, weighted mean
// sizes and scaled boxes; two run and percentage measures over 0/1 images.
#include "ImageUtilities.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Values of one estimate split around the mean: the band |mean - v| <= beta
// and the values above (high) and below (low) it.
struct BandClasses
{
    // Running sum and count for each of the three classes. The band sum is a float while the side
    // sums are ints, and Classify puts each value into exactly one class.
    float fSumIn = 0.0f;
    int nIn = 0;
    int nSumHi = 0;
    int nHi = 0;
    int nSumLo = 0;
    int nLo = 0;

    // Count of the larger side class. On a tie it returns nLo, which equals nHi then.
    int MaxSide() const { return nHi > nLo ? nHi : nLo; }
};

// Sorts each value into a class. A value goes to the band when within fBeta of the mean, to high
// when more than fBeta above it, and otherwise to low. For example, with mean 10 and beta 2, a 12
// goes to the band, 13 to high and 7 to low. A negative fBeta leaves the band empty.
BandClasses Classify(const std::vector<int>& values, float fMean, float fBeta)
{
    BandClasses c;
    for (int v : values) {
        if (fabsf(fMean - v) <= fBeta) {
            c.fSumIn += v;
            c.nIn++;
        } else if (v - fMean > fBeta) {
            c.nSumHi += v;
            c.nHi++;
        } else {
            c.nSumLo += v;
            c.nLo++;
        }
    }
    return c;
}

// Sum divided by a divisor the caller chooses, which need not be values.size(). GapOfRow divides
// by the object count, not the gap count.
float MeanOfValues(const std::vector<int>& values, int nDiv)
{
    int nSum = 0;
    for (int v : values)
        nSum += v;
    return (float)nSum / (float)nDiv;
}

// Band half-width f x mean; the height estimates keep it at least 1.
float Beta(double f, float fMean, bool bAtLeastOne)
{
    // For example, a mean of 4 with f 0.2 gives 0.8, which the height estimates raise to 1.
    float fBeta = f * fMean;
    if (bAtLeastOne && fBeta < 1.0f)
        fBeta = 1.0f;
    return fBeta;
}

// The class with the most values (high, then low, then band; ties keep the
// earlier), taken when it holds more than t values, else the mean.
float ChooseClass(const BandClasses& c, int n, float fMean)
{
    // An empty side class has its divisor clamped to 1, so its mean reads 0 with count 0 and can
    // only win if every class is empty.
    float fChosen = (float)c.nSumHi / (float)(c.nHi > 1 ? c.nHi : 1);
    int nChosen = c.nHi;
    if (c.nLo > nChosen) {
        fChosen = (float)c.nSumLo / (float)(c.nLo > 1 ? c.nLo : 1);
        nChosen = c.nLo;
    }
    // Each later class replaces the current choice only with strictly more values, so ties keep
    // high over low and low over band.
    if (c.nIn > nChosen) {
        fChosen = c.fSumIn / (float)c.nIn;
        nChosen = c.nIn;
    }
    // t is a third of n, or 1 for n under 3. With n = 9, the chosen class needs at least 4 values,
    // otherwise the plain mean is returned.
    int t = n >= 3 ? n / 3 : 1;
    return nChosen > t ? fChosen : fMean;
}

// Mean of the side class that outnumbers the others (high on a tie).
float SideMean(const BandClasses& c)
{
    // Every caller reaches this only when the larger side count is positive, so the divisor taken
    // here is never zero.
    if (c.nHi >= c.nLo)
        return (float)c.nSumHi / (float)c.nHi;
    return (float)c.nSumLo / (float)c.nLo;
}

// Typical height of n values (objects' inclusive heights).
float HeightOfValues(const std::vector<int>& values, int nModeHeightChar)
{
    int n = (int)values.size();
    float fMean = MeanOfValues(values, n);
    BandClasses c = Classify(values, fMean, Beta(0.2, fMean, true));
    // q is a third of n for rows over five values, else 2, so a side class needs at least 3 values
    // to count as dominant.
    int q = n > 5 ? n / 3 : 2;
    int M = c.MaxSide();
    // Example: heights 10,10,10,10,30,30 give mean 16.67 and beta 3.33. So there are 4 low, 2 high
    // and 0 band values. With q = 2, M = 4 > 2 and the band holds 0 ≤ 4, so the result is the low
    // mean, 10.
    if (M > q && c.nIn <= M)
        return SideMean(c);

    if (nModeHeightChar == 1) {
        // Side classes close to the band's mean join it (they keep their own
        // counts for the choice below, which the enlarged band outnumbers).
        bool bHadBand = c.nIn > 0;
        // Reference band mean, floored at 1 so the ratio below never divides by zero. With an
        // empty band it is 1.
        float fIn = c.fSumIn / (float)(c.nIn > 1 ? c.nIn : 1);
        if (fIn < 1.0f)
            fIn = 1.0f;
        if (c.nHi > 0 && c.nIn > 0) {
            // A high class whose mean is within 20 % of the band mean is added to the band. For
            // example, band 20 and high 23 give |1 − 1.15| = 0.15, so they merge.
            if (fabsf(1 - ((float)c.nSumHi / c.nHi) / fIn) < 0.2) {
                c.fSumIn += c.nSumHi;
                c.nIn += c.nHi;
            }
        }
        // The low class joins only if the band held values before the high merge. It is compared
        // with the band mean as recomputed after that merge.
        if (c.nLo > 0 && bHadBand) {
            fIn = c.fSumIn / (float)(c.nIn > 1 ? c.nIn : 1);
            if (fIn < 1.0f)
                fIn = 1.0f;
            if (fabsf(1 - ((float)c.nSumLo / c.nLo) / fIn) < 0.2) {
                c.fSumIn += c.nSumLo;
                c.nIn += c.nLo;
            }
        }
    }
    // Example: heights 20×4 and 30×5 give mean 25.56 and beta 5.11. That makes 4 low and 5 band
    // values. The side test fails because the band outnumbers M = 4, so ChooseClass returns the
    // band mean 30, since 5 > t = 3.
    return ChooseClass(c, n, fMean);
}

// Typical width of the counted values; n is the row's full size, nDiv the
// divisor of the mean.
float WidthOfValues(const std::vector<int>& values, int n, int nDiv)
{
    float fMean = MeanOfValues(values, nDiv);
    // Width uses a 30 % band with no floor of 1.
    BandClasses c = Classify(values, fMean, Beta(0.3, fMean, false));

    // Side classes close to the band join it and are emptied.
    float fIn = c.fSumIn / (float)(c.nIn > 1 ? c.nIn : 1);
    float fHi = (float)c.nSumHi / (float)(c.nHi > 1 ? c.nHi : 1);
    if (fHi < 1.0f)
        fHi = 1.0f;
    // The ratio here is band mean over side mean, the reverse of the height case. An empty band
    // gives fIn 0, so |1 − 0| = 1 blocks the merge. Example: band 10 and high 12 give 0.167 < 0.2,
    // so they merge.
    if (fabsf(1 - fIn / fHi) < 0.2) {
        c.fSumIn += c.nSumHi;
        c.nIn += c.nHi;
        // Unlike the height estimate, a merged side class is emptied. It no longer competes in the
        // dominance test or in ChooseClass.
        c.nSumHi = 0;
        c.nHi = 0;
        // The band mean is refreshed so the low comparison sees the merged band.
        fIn = c.fSumIn / (float)(c.nIn > 1 ? c.nIn : 1);
    }
    float fLo = (float)c.nSumLo / (float)(c.nLo > 1 ? c.nLo : 1);
    if (fLo < 1.0f)
        fLo = 1.0f;
    if (fabsf(1 - fIn / fLo) < 0.2) {
        c.fSumIn += c.nSumLo;
        c.nIn += c.nLo;
        c.nSumLo = 0;
        c.nLo = 0;
    }

    // n is the full row size even when values leaves objects out, so q and ChooseClass's threshold
    // follow the whole row.
    int q = n > 5 ? n / 3 : 2;
    int M = c.MaxSide();
    if (M > q && M >= c.nIn)
        return SideMean(c);
    return ChooseClass(c, n, fMean);
}

int ObjHeight(const CCharacterObj& o)
{
    // Inclusive height, so an object whose top equals its bottom has height 1.
    return o.m_nBottom - o.m_nTop + 1;
}

int ObjWidth(const CCharacterObj& o)
{
    return o.m_nRight - o.m_nLeft + 1;
}

// Typical gap of a row; bVertical takes tops and bottoms instead of lefts
// and rights.
float GapOfRow(CCharacterObjArr& row, int nMode, bool bVertical)
{
    int n = row.GetSize();
    if (n < 2)
        return 0.0f;
    std::vector<int> gaps;
    // One gap per neighbouring pair, taken in array order. Overlapping objects give zero or
    // negative gaps.
    for (int i = 0; i < n - 1; i++) {
        if (bVertical)
            gaps.push_back(row[i + 1].m_nTop - row[i].m_nBottom);
        else
            gaps.push_back(row[i + 1].m_nLeft - row[i].m_nRight);
    }
    // The sum of the n - 1 gaps is divided by the number of objects.
    float fMean = MeanOfValues(gaps, n);
    BandClasses c = Classify(gaps, fMean, Beta(0.3, fMean, false));
    // No floor here: with two objects q is 0, so any single side value counts as dominant.
    int q = n / 3;
    int M = c.MaxSide();
    if (M > q) {
        float fLo = c.nLo > 0 ? (float)c.nSumLo / c.nLo : 0.0f;
        float fHi = c.nHi > 0 ? (float)c.nSumHi / c.nHi : 0.0f;
        // Equal side counts: modes other than 1 fall back to the mean. Mode 1 takes the low mean
        // when it has at least two values, else the high mean.
        if (c.nLo == c.nHi) {
            if (nMode != 1)
                return fMean;
            return c.nLo >= 2 ? fLo : fHi;
        }
        if (c.nLo > c.nHi)
            return fLo;
        // The high side outnumbers the low side. Mode 1 still prefers the low mean when it holds
        // at least two gaps. Example: gaps 2,2,10 in a 4-object row give mean 3.5 and beta 1.05,
        // so 2 low and 1 high; with q = 1 the low mean 2 is returned.
        return (nMode == 1 && c.nLo >= 2) ? fLo : fHi;
    }
    // No dominant side: the band mean, or the mean when the band is empty.
    return c.nIn > 0 ? c.fSumIn / c.nIn : fMean;
}

// Robust mean of the tops (bTop) or bottoms of the kept objects; pFlags
// leaves out the objects flagged 1.
int AverEdge(CCharacterObjArr& row, CArray<int, int>* pFlags, bool bTop)
{
    std::vector<int> values;
    for (int i = 0; i < row.GetSize(); i++) {
        // pFlags is indexed by row position and must hold at least as many entries as the row.
        if (pFlags && (*pFlags)[i] == 1)
            continue;
        values.push_back(bTop ? row[i].m_nTop : row[i].m_nBottom);
    }
    if (values.empty())
        return 0;
    float fMean = MeanOfValues(values, (int)values.size());
    // Tolerance is 15 % of the row's m_fCharHeight after truncation to int. For example, a height
    // of 20.7 becomes 20 and gives 3.0.
    double dTol = 0.15 * (int)row.m_fCharHeight;
    int nSum = 0;
    int nCount = 0;
    for (int v : values) {
        if (fabsf(fMean - v) <= dTol) {
            nSum += v;
            nCount++;
        }
    }
    // When no value lies within the tolerance, the truncated mean is returned instead.
    if (nCount == 0)
        return (int)fMean;
    // Adding 0.5 before truncation rounds the kept mean half up for non-negative values.
    return (int)((float)nSum / nCount + 0.5);
}

// Mean of the values within 30 % of their integer mean (strict, single precision).
int AverWithinMean(const std::vector<int>& values)
{
    int n = (int)values.size();
    int nMean = 0;
    if (n > 0) {
        int nSum = 0;
        for (int v : values)
            nSum += v;
        // Integer mean, truncated. An empty input leaves it 0.
        nMean = nSum / n;
    }
    int nSum = 0;
    int nCount = 0;
    for (int v : values) {
        // Strict test against 30 % of the truncated mean. A mean of 0 or below admits nothing, and
        // the result is then 0.
        if ((float)abs(v - nMean) < 0.3f * (float)nMean) {
            nSum += v;
            nCount++;
        }
    }
    // The count is clamped to 1, so no admitted value yields 0. Example: 10,10,10,20 give mean 12
    // and threshold 3.6. The 20 is dropped, giving 30 / 3 = 10.
    return nSum / (nCount > 1 ? nCount : 1);
}

// Weighted mean of sizes: pairs of similar sizes weigh most.
float WeightedMean(const float* pWeight, const std::vector<float>& v)
{
    float fNum = 0.0f;
    float fDen = 0.0f;
    int n = (int)v.size();
    for (int i = 0; i < n; i++) {
        for (int j = i + 1; j < n; j++) {
            // The weight index is the size difference × 25, truncated and capped at 255, so
            // pWeight needs 256 entries. For example, sizes 10 and 10.2 give index 5.
            int k = (int)((double)fabsf(v[i] - v[j]) * 25.0);
            if (k > 255)
                k = 255;
            float w = pWeight[k];
            fNum += w * v[i] + w * v[j];
            // Each pair adds its weight to both members, so a size close to many others pulls the
            // result toward itself.
            fDen += 2 * w;
        }
    }
    // Fewer than two sizes give no pairs, and the result is then 0.5.
    if (fDen == 0.0f)
        fDen = 1.0f;
    // The 0.5 is added to the float result itself, not used to round it.
    return fNum / fDen + 0.5f;
}

// Low 16 bits of a scaled coordinate.
short ScaleShort(short v, int k)
{
    // The product is formed in unsigned arithmetic, so an out-of-range result wraps rather than
    // overflowing a signed type. Then only the low 16 bits are kept.
    return (short)(unsigned short)((unsigned)(int)v * (unsigned)k);
}

int ScaleInt(int v, int k)
{
    // Unsigned multiply, so the product wraps modulo the unsigned range.
    return (int)((unsigned)v * (unsigned)k);
}

} // namespace

float CImageUtility::Krio_GetHeightChar(CCharacterObjArr& row)
{
    int n = row.GetSize();
    // An empty row reports height 1, not 0.
    if (n == 0)
        return 1.0f;
    std::vector<int> values;
    for (int i = 0; i < n; i++)
        values.push_back(ObjHeight(row[i]));
    // ModeHeightChar is a member set by InitSegParamDefaults and left alone by ReadSegParamIni. A
    // value of 1 turns on the class merging.
    return HeightOfValues(values, ModeHeightChar);
}

float CImageUtility::Krio_GetHeightChar(CCharacterObjArr& row, CArray<int, int>& arrFlags)
{
    std::vector<int> values;
    for (int i = 0; i < row.GetSize(); i++) {
        // Objects flagged 1 are left out. arrFlags must cover every row index.
        if (arrFlags[i] != 1)
            values.push_back(ObjHeight(row[i]));
    }
    // When every object is flagged, the result is 0, unlike the 1 returned for an empty row.
    if (values.empty())
        return 0.0f;
    return HeightOfValues(values, ModeHeightChar);
}

float CImageUtility::Krio_GetHeightChar(CArray<CRect, CRect&>& arrRects)
{
    int n = arrRects.GetSize();
    if (n == 0)
        return 1.0f;
    std::vector<int> values;
    // Rectangle heights are bottom − top, one less than the inclusive object height.
    for (int i = 0; i < n; i++)
        values.push_back(arrRects[i].bottom - arrRects[i].top);
    float fMean = MeanOfValues(values, n);
    BandClasses c = Classify(values, fMean, Beta(0.2, fMean, true));
    int q = n > 5 ? n / 3 : 2;
    int M = c.MaxSide();
    // This rectangle form does no class merging. A dominant side still loses to a larger band.
    if (M > q) {
        if (c.nIn > M)
            return c.fSumIn / c.nIn;
        return SideMean(c);
    }
    // With no dominant side, the result is the band mean, or 0 for an empty band.
    return c.nIn > 0 ? c.fSumIn / c.nIn : 0.0f;
}

float CImageUtility::Krio_GetWidthChar(CCharacterObjArr& row)
{
    int n = row.GetSize();
    if (n == 0)
        return 1.0f;
    std::vector<int> values;
    for (int i = 0; i < n; i++)
        values.push_back(ObjWidth(row[i]));
    return WidthOfValues(values, n, n);
}

// nSkip is one row index to leave out. An out-of-range value leaves out nothing.
float CImageUtility::Krio_GetWidthChar(CCharacterObjArr& row, int nSkip)
{
    int n = row.GetSize();
    if (n == 0)
        return 1.0f;
    std::vector<int> values;
    for (int i = 0; i < n; i++) {
        if (i != nSkip)
            values.push_back(ObjWidth(row[i]));
    }
    // If the only object is skipped, the divisor is clamped to 1, so the mean is 0.
    int nDiv = values.empty() ? 1 : (int)values.size();
    return WidthOfValues(values, n, nDiv);
}

float CImageUtility::Krio_GetWidthChar(CCharacterObjArr& row, CArray<int, int>& arrFlags)
{
    int n = row.GetSize();
    // A flag array whose size differs from the row is treated like an empty row.
    if (n == 0 || arrFlags.GetSize() != n)
        return 1.0f;
    std::vector<int> values;
    for (int i = 0; i < n; i++) {
        if (arrFlags[i] != 1)
            values.push_back(ObjWidth(row[i]));
    }
    int nDiv = values.empty() ? 1 : (int)values.size();
    return WidthOfValues(values, n, nDiv);
}

float CImageUtility::Krio_GetWidthChar(CArray<CRect, CRect&>& arrRects)
{
    int n = arrRects.GetSize();
    if (n == 0)
        return 1.0f;
    // The typical height serves as the reference for choosing between band and side means.
    float H = Krio_GetHeightChar(arrRects);
    std::vector<int> values;
    for (int i = 0; i < n; i++)
        values.push_back(arrRects[i].right - arrRects[i].left);
    float fMean = MeanOfValues(values, n);
    BandClasses c = Classify(values, fMean, Beta(0.3, fMean, false));
    int q = n / 3;
    int M = c.MaxSide();
    if (M > q) {
        float fSide = SideMean(c);
        if (c.nIn == 0)
            return fSide;
        float fIn = c.fSumIn / c.nIn;
        // The mean whose ratio to the height is nearer 1 wins. Example: H 20, band 12 and side 19
        // give 0.4 against 0.05, so 19 is returned.
        return fabsf(1 - fIn / H) < fabsf(1 - fSide / H) ? fIn : fSide;
    }
    return c.nIn > 0 ? c.fSumIn / c.nIn : 0.0f;
}

float CImageUtility::Krio_GetDisChar(CCharacterObjArr& row, int nMode)
{
    return GapOfRow(row, nMode, false);
}

float CImageUtility::Krio_GetDisChar_Vertical(CCharacterObjArr& row, int nMode)
{
    return GapOfRow(row, nMode, true);
}

int CImageUtility::Krio_GetAverMiny(CCharacterObjArr& row)
{
    return AverEdge(row, nullptr, true);
}

int CImageUtility::Krio_GetAverMaxy(CCharacterObjArr& row)
{
    return AverEdge(row, nullptr, false);
}

int CImageUtility::Krio_GetAverMiny(CCharacterObjArr& row, CArray<int, int>& arrFlags)
{
    return AverEdge(row, &arrFlags, true);
}

int CImageUtility::Krio_GetAverMaxy(CCharacterObjArr& row, CArray<int, int>& arrFlags)
{
    return AverEdge(row, &arrFlags, false);
}

bool CImageUtility::GetyAverTopBottom(CCharacterObjArr& row, int& nTop, int& nBottom)
{
    std::vector<int> tops, bottoms;
    for (int i = 0; i < row.GetSize(); i++) {
        tops.push_back(row[i].m_nTop);
        bottoms.push_back(row[i].m_nBottom);
    }
    nTop = AverWithinMean(tops);
    nBottom = AverWithinMean(bottoms);
    // Always reports success. An empty row gives 0 for both edges.
    return true;
}

bool CImageUtility::GetyAverLeftRight_Vertical(CCharacterObjArr& row, int& nLeft, int& nRight)
{
    std::vector<int> lefts, rights;
    for (int i = 0; i < row.GetSize(); i++) {
        lefts.push_back(row[i].m_nLeft);
        rights.push_back(row[i].m_nRight);
    }
    nLeft = AverWithinMean(lefts);
    nRight = AverWithinMean(rights);
    return true;
}

void CImageUtility::Krio_GetOverPound(CCharacterObjArr& row, int& nLeft, int& nRight, int& nTop, int& nBottom,
                                      int nSkip)
{
    int n = row.GetSize();
    if (nSkip == -1) {
        // With nSkip −1 the box is seeded from the first object. An empty row leaves the outputs
        // unchanged.
        if (n == 0)
            return;
        nLeft = row[0].m_nLeft;
        nRight = row[0].m_nRight;
        nTop = row[0].m_nTop;
        nBottom = row[0].m_nBottom;
    } else {
        // With a skipped index, fewer than two objects leave the outputs unchanged. Right and
        // bottom start at 0, so they never come out below 0.
        if (n < 2)
            return;
        nLeft = INT_MAX;
        nTop = INT_MAX;
        nRight = 0;
        nBottom = 0;
    }
    for (int i = 0; i < n; i++) {
        // An nSkip outside the row skips nothing.
        if (i == nSkip)
            continue;
        CCharacterObj& o = row[i];
        if (o.m_nLeft < nLeft) nLeft = o.m_nLeft;
        if (o.m_nRight > nRight) nRight = o.m_nRight;
        if (o.m_nTop < nTop) nTop = o.m_nTop;
        if (o.m_nBottom > nBottom) nBottom = o.m_nBottom;
    }
}

void CImageUtility::Krio_GetOverPound_Zoom(CCharacterObjArr& row, int& nLeft, int& nRight, int& nTop,
                                           int& nBottom, int nZoom)
{
    int n = row.GetSize();
    // An empty row leaves the outputs unchanged.
    if (n == 0)
        return;
    int nMinTop = row[0].m_nTop;
    int nMaxBottom = row[0].m_nBottom;
    for (int i = 1; i < n; i++) {
        if (row[i].m_nTop < nMinTop) nMinTop = row[i].m_nTop;
        if (row[i].m_nBottom > nMaxBottom) nMaxBottom = row[i].m_nBottom;
    }
    // A zoom of 0 zeroes every output instead of dividing.
    if (nZoom == 0) {
        nLeft = nRight = nTop = nBottom = 0;
        return;
    }
    // Left comes from the first object and right from the last, so the row is taken as ordered
    // left to right. Division truncates toward zero, so left 7 at zoom 2 gives 3.
    nLeft = row[0].m_nLeft / nZoom;
    nRight = row[n - 1].m_nRight / nZoom;
    nTop = nMinTop / nZoom;
    nBottom = nMaxBottom / nZoom;
}

int CImageUtility::Krio_maxofminy(WordImg& line)
{
    // The maximum starts at 0, so an empty line gives 0.
    int nMax = 0;
    for (int i = 0; i < line.m_arrRect.GetSize(); i++)
        if (line.m_arrRect[i].top > nMax)
            nMax = line.m_arrRect[i].top;
    return nMax;
}

int CImageUtility::Krio_maxofminy(CCharacterObjArr& row)
{
    int nMax = 0;
    for (int i = 0; i < row.GetSize(); i++)
        if (row[i].m_nTop > nMax)
            nMax = row[i].m_nTop;
    return nMax;
}

int CImageUtility::Krio_minofmaxy(WordImg& line)
{
    // An empty line returns INT_MAX. The character-row form returns 0 instead.
    int nMin = INT_MAX;
    for (int i = 0; i < line.m_arrRect.GetSize(); i++)
        if (line.m_arrRect[i].bottom < nMin)
            nMin = line.m_arrRect[i].bottom;
    return nMin;
}

int CImageUtility::Krio_minofmaxy(CCharacterObjArr& row)
{
    if (row.GetSize() == 0)
        return 0;
    int nMin = INT_MAX;
    for (int i = 0; i < row.GetSize(); i++)
        if (row[i].m_nBottom < nMin)
            nMin = row[i].m_nBottom;
    return nMin;
}

float CImageUtility::Krio_GetAverageHeightCharObj(CCharacterObjArr* pRow, int n)
{
    std::vector<float> v;
    // Each inclusive height gets 1 more. Only the first n objects are read, so n must not exceed
    // the row size.
    for (int i = 0; i < n; i++)
        v.push_back(ObjHeight((*pRow)[i]) + 1.0f);
    // m_fExpWeight is the pair-weight table indexed in WeightedMean.
    return WeightedMean(m_fExpWeight, v);
}

float CImageUtility::Krio_GetAverageWidthCharObj(CCharacterObjArr* pRow, int n)
{
    std::vector<float> v;
    for (int i = 0; i < n; i++)
        v.push_back(ObjWidth((*pRow)[i]) + 1.0f);
    return WeightedMean(m_fExpWeight, v);
}

float CImageUtility::Krio_GetAverageHeight(CRect* pRects, int n)
{
    std::vector<float> v;
    for (int i = 0; i < n; i++)
        v.push_back(pRects[i].bottom - pRects[i].top + 1.0f);
    return WeightedMean(m_fExpWeight, v);
}

float CImageUtility::GetDistanceChar(CCharacterObjArr* pRow, int nCharWidth)
{
    CCharacterObjArr& row = *pRow;
    int n = row.GetSize();
    if (n < 2)
        return 0.0f;
    int nSum = 0;
    int nCount = 0;
    for (int i = 0; i < n - 1; i++) {
        int g = row[i + 1].m_nLeft - row[i].m_nRight;
        // Only gaps strictly between 0 and 0.7 of the character width count. For example, width 20
        // admits gaps 1 to 13. With no such gap the result is 0.
        if (g > 0 && g < 0.7 * nCharWidth) {
            nSum += g;
            nCount++;
        }
    }
    return nCount > 0 ? (float)nSum / nCount : 0.0f;
}

float CImageUtility::GetAverDisArrRect(CCharacterObjArr& row)
{
    int n = row.GetSize();
    if (n < 2)
        return 0.0f;
    CArray<float, float> arrGaps;
    for (int i = 0; i < n - 1; i++) {
        int g = row[i + 1].m_nLeft - row[i].m_nRight;
        // Overlaps count as zero gaps. Krio_GetValueAver then drops them along with other values
        // below its 0.2 band of the mean.
        arrGaps.Add((float)(g > 0 ? g : 0));
    }
    return Krio_GetValueAver(arrGaps, 5.0f, 0.2f);
}

int CImageUtility::GetWidthAvrExactly(CCharacterObjArr* pRow, int nCharHeight, int& nCount, int nWanted)
{
    CCharacterObjArr& row = *pRow;
    int n = row.GetSize();
    int H = nCharHeight;
    if (n == 0) {
        nCount = 0;
        // An empty row reports no matches and returns the given height.
        return H;
    }

    int nSum = 0;
    int nNum = 0;
    int nMaxD1 = (int)(1.3f * (float)H);
    int nMinW1 = (int)(0.6f * (float)H);
    for (int i = 0; i < n; i++) {
        int d = row[i].m_nRight - row[i].m_nLeft;
        // Pass one needs height of at least 2H/3 in integer division, a width span d below 1.3H
        // and an inclusive width of at least 0.6H. For H = 20 that means height ≥ 13, d < 26 and
        // width ≥ 12.
        if (ObjHeight(row[i]) >= (2 * H) / 3 && d < nMaxD1 && d + 1 >= nMinW1) {
            nSum += d + 1;
            nNum++;
        }
    }
    // nCount reports only pass-one matches, even if a later pass decides the result.
    nCount = nNum;

    // For example, with nWanted 7, fewer than 5 pass-one matches trigger the looser pass. This
    // pass also lowers the height limit to H/2.
    if (nNum < nWanted - 2) {
        // Looser size limits when too few objects matched.
        nSum = 0;
        nNum = 0;
        int nMaxD2 = (int)(1.5 * H);
        for (int i = 0; i < n; i++) {
            int d = row[i].m_nRight - row[i].m_nLeft;
            if (ObjHeight(row[i]) >= H / 2 && d < nMaxD2 && d + 1 >= 0.6 * H) {
                nSum += d + 1;
                nNum++;
            }
        }
    }

    // Three or more matches give their integer mean. A non-positive mean falls back to H.
    if (nNum > 2) {
        int r = nSum / nNum;
        return r > 0 ? r : H;
    }
    // Rows of under four objects accept one or two matches.
    if (n < 4) {
        int r = nSum / (nNum > 1 ? nNum : 1);
        return r > 0 ? r : H;
    }

    nSum = 0;
    nNum = 0;
    // The last pass allows widths up to 3H.
    int nMaxD3 = (int)(3.0 * H);
    for (int i = 0; i < n; i++) {
        int d = row[i].m_nRight - row[i].m_nLeft;
        if (ObjHeight(row[i]) >= H / 2 && d < nMaxD3 && d + 1 >= 0.6 * H) {
            nSum += d + 1;
            nNum++;
        }
    }
    int r = nSum / (nNum > 1 ? nNum : 1);
    return r > 0 ? r : H;
}

void CImageUtility::ZoomRect(CRect& rect, int nZoom)
{
    rect.left = ScaleInt(rect.left, nZoom);
    rect.top = ScaleInt(rect.top, nZoom);
    rect.right = ScaleInt(rect.right, nZoom);
    rect.bottom = ScaleInt(rect.bottom, nZoom);
}

void CImageUtility::ZoomRect(CCharacterObj& obj, int nZoom)
{
    obj.m_nLeft = ScaleShort(obj.m_nLeft, nZoom);
    obj.m_nRight = ScaleShort(obj.m_nRight, nZoom);
    obj.m_nTop = ScaleShort(obj.m_nTop, nZoom);
    obj.m_nBottom = ScaleShort(obj.m_nBottom, nZoom);
}

void CImageUtility::ZoomArrayRect(CCharacterObjArr& row, int nZoom)
{
    for (int i = 0; i < row.GetSize(); i++) {
        CCharacterObj& o = row[i];
        ZoomRect(o, nZoom);
        // Pixel counts scale by the square of the zoom, since area grows with both axes. For
        // example, zoom 2 doubles coordinates and multiplies counts by 4.
        int k2 = ScaleInt(nZoom, nZoom);
        o.m_nPixelCount2 = ScaleInt(o.m_nPixelCount2, k2);
        o.m_nPixelCount = ScaleInt(o.m_nPixelCount, k2);
    }
}

float GetDXAver(unsigned char* pImage, int nWidth, int nHeight, int x0, int x1, int y0, int y1)
{
    // The window is clipped to the image. The image is row-major with nWidth bytes per row, and
    // nonzero means set.
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > nWidth) x1 = nWidth;
    if (y1 > nHeight) y1 = nHeight;
    int nSum = 0;
    for (int y = y0; y < y1; y++) {
        const unsigned char* p = pImage + (size_t)y * nWidth;
        int x = x0;
        // Leading zeros in the row are skipped, then only the first run of set pixels is counted.
        // Later runs in the same row are ignored. For example, 0 0 1 1 0 1 counts 2.
        while (x < x1 && p[x] == 0)
            x++;
        while (x < x1 && p[x] != 0) {
            nSum++;
            x++;
        }
    }
    int nRows = y1 - y0;
    // Average run length per row. An empty or inverted window has a divisor clamped to 1 and gives
    // 0.
    return (float)nSum / (float)(nRows > 1 ? nRows : 1);
}

float GetPercentInRect_(unsigned char* pImage, int nWidth, int nHeight, int x0, int x1, int y0, int y1)
{
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > nWidth) x1 = nWidth;
    if (y1 > nHeight) y1 = nHeight;
    // Rows are clipped to the image height; no rows gives 0.
    if (y1 <= y0)
        return 0.0f;
    int nCount = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (pImage[(size_t)y * nWidth + x] != 0)
                nCount++;
    int nArea = (x1 - x0) * (y1 - y0);
    // Percentage of set pixels in the clipped window. For example, 5 of 20 gives 25. An empty
    // width gives area 0 or less, a divisor of 1 and a count of 0.
    return (float)nCount * 100 / (float)(nArea > 1 ? nArea : 1);
}
