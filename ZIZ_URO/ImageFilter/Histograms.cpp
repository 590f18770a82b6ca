// Grey histograms of the central band of a rectangle (memoised and plain),
// masked histograms, nearest-bin percentile searches and the memo lookup.
#include <cstring>

#include "ImageFilter.h"

namespace {

// Central band: the middle half of the width and the middle two thirds of
// the height, every limit made even; C1 and R1 exclusive.
struct Band {
    int C0, C1, R0, R1;
};

inline int Even(int v) { return 2 * (v / 2); }

Band CentralBand(int left, int right, int top, int bottom)
{
    int dx = (right - left) / 4;
    int dy = (bottom - top) / 6;
    Band b;
    b.C0 = Even(left + dx);
    b.C1 = Even(right - dx);
    b.R0 = Even(top + dy);
    b.R1 = Even(bottom - dy);
    return b;
}

} // namespace

void Krio_GetData_Total_InRect_1(unsigned char* pImage, int w, int h, int left, int right, int top,
                                 int bottom, int* pHist, int& nCount,
                                 CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver)
{
    for (int i = 0; i < arrDataAver.GetSize(); i++) {
        const DATAAVERGRAY* rec = arrDataAver[i];
        if (rec->m_nWidth == w && rec->m_nHeight == h && rec->m_pImage == pImage &&
            rec->m_rcKey.left == left && rec->m_rcKey.top == top && rec->m_rcKey.right == right &&
            rec->m_rcKey.bottom == bottom) {
            std::memcpy(pHist, rec->m_nHist, sizeof(rec->m_nHist));
            nCount = static_cast<int>(rec->m_fValue);
            return;
        }
    }

    std::memset(pHist, 0, 256 * sizeof(int));
    const Band b = CentralBand(left, right, top, bottom);
    nCount = ((b.C1 - b.C0) / 2) * ((b.R1 - b.R0) / 2);

    // Every second pixel from two columns left of the band, one sample row
    // short of its bottom; the reported count stays the formula above.
    for (int y = b.R0; y < b.R1 - 2; y += 2) {
        for (int x = b.C0 - 2; x < b.C1 - 2; x += 2) {
            int idx = y * w + x;
            if (idx < 0) continue;  // left of the first row of a tiny image
            pHist[pImage[idx]]++;
        }
    }

    DATAAVERGRAY* rec = new DATAAVERGRAY();
    rec->m_nWidth = w;
    rec->m_nHeight = h;
    rec->m_pImage = pImage;
    rec->m_pData = nullptr;
    rec->m_nKey = -1;
    rec->m_rcKey = CRect(left, top, right, bottom);
    std::memcpy(rec->m_nHist, pHist, sizeof(rec->m_nHist));
    rec->m_fValue = static_cast<float>(nCount);
    rec->m_pContainer = nullptr;
    rec->m_pDataEx = nullptr;
    arrDataAver.SetAtGrow(arrDataAver.GetSize(), rec);
}

void Krio_GetData_Total_InRect_1(unsigned char* pImage, int w, int /*h*/, int left, int right, int top,
                                 int bottom, int* pHist, int& nCount)
{
    std::memset(pHist, 0, 256 * sizeof(int));
    nCount = 0;
    const Band b = CentralBand(left, right, top, bottom);
    for (int y = b.R0; y < b.R1; y++)
        for (int x = b.C0; x < b.C1; x++) {
            pHist[pImage[y * w + x]]++;
            nCount++;
        }
}

void Krio_GetThreshByPercent_Total_Optial(int* pHist, int nTotal, int nPercent, int& nThresh, int n,
                                          int& nWalkBin, int& nWalkCount)
{
    const int target = (nTotal * nPercent) / 100;
    const int last = n - 1;
    int i = nWalkBin;
    int c = nWalkCount;
    while (i < last) {
        i++;
        c += pHist[i];
        if (c > target) break;
    }
    // Nearer of bin i and bin i - 1; a tie keeps i.
    int over = c - target;
    if (!(over <= pHist[i] - over) && i > 0) {
        c -= pHist[i];
        i--;
    }
    nThresh = i;
    nWalkBin = i;
    nWalkCount = c;
}

void Krio_GetThreshByPercent_Total(int* pHist, int nTotal, int nPercent, int& nThresh, int n)
{
    const int target = (nTotal * nPercent) / 100;
    const int last = n - 1;
    int i = 1;
    int c = pHist[0] + pHist[1];
    while (c <= target) {
        if (i >= last) break;
        i++;
        c += pHist[i];
    }
    if (c > target) {
        int over = c - target;
        if (over > pHist[i] - over) i--;
    }
    nThresh = i;
}

void AnalyseGrayRect_RectandMask(unsigned char* pImage, unsigned char* pMask, int w, int /*h*/,
                                 CRect rect, int* pHist, int n)
{
    if (n > 0) std::memset(pHist, 0, static_cast<size_t>(n) * sizeof(int));
    for (int y = rect.top; y < rect.bottom; y++)
        for (int x = rect.left; x < rect.right; x++) {
            int i = y * w + x;
            if (pMask[i] == 0) pHist[pImage[i]]++;
        }
}

int FindPosSameData(unsigned char* pImage, int w, int h, CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver)
{
    for (int i = 0; i < arrDataAver.GetSize(); i++) {
        const DATAAVERGRAY* rec = arrDataAver[i];
        if (rec->m_pImage == pImage && rec->m_nWidth == w && rec->m_nHeight == h) return i;
    }
    return -1;
}

void ExportDataAver() {}

void ResetDataAver() {}
