// The utility object: weight table and the memo caches through which the
// queries of one plate candidate reuse their results.
#include "ImageUtilities.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "MyAssert.h"
#include "PercentWalk.h"

namespace {

// Cache indices of the memoised queries.
const int kCacheReHeight = 3;
const int kCacheContainer = 7;
const int kCacheGrayHist = 12;
const int kCachePercent = 13;
// Matches the size of m_arrDataAver; cache 0 is freed only by the destructor.
const int kCacheCount = 15;

// First record of the cache whose size, image address and rectangle equal
// the query's; the extra key takes no part in the search.
DATAAVERGRAY* FindRecord(CArray<DATAAVERGRAY*, DATAAVERGRAY*>& cache, int w, int h,
                         const unsigned char* pImage, const CRect& rc)
{
    // Compares the image address, not its content: a new image at a reused address with the same
    // size and rectangle hits the old record unless RetireImageRecords cleared it.
    for (int i = 0; i < cache.GetSize(); i++) {
        DATAAVERGRAY* p = cache[i];
        if (p->m_nWidth == w && p->m_nHeight == h && p->m_pImage == pImage &&
            p->m_rcKey.left == rc.left && p->m_rcKey.top == rc.top &&
            p->m_rcKey.right == rc.right && p->m_rcKey.bottom == rc.bottom)
            return p;
    }
    return nullptr;
}

// A new record with its keys set, zero tables and value, no buffers and an
// empty embedded row.
DATAAVERGRAY* NewRecord(int w, int h, unsigned char* pImage, const CRect& rc, int nKey)
{
    // Value-initialisation clears the tables; the record is in no cache until the caller adds it.
    DATAAVERGRAY* p = new DATAAVERGRAY();
    p->m_nWidth = w;
    p->m_nHeight = h;
    p->m_pImage = pImage;
    p->m_pData = nullptr;
    p->m_nKey = nKey;
    p->m_rcKey = rc;
    p->m_fValue = 0.0f;
    p->m_pContainer = nullptr;
    p->m_pDataEx = nullptr;
    return p;
}

void DeleteRecords(CArray<DATAAVERGRAY*, DATAAVERGRAY*>& cache)
{
    // Frees each record but leaves its pointer in the array, so callers must RemoveAll afterwards.
    for (int i = 0; i < cache.GetSize(); i++) {
        DATAAVERGRAY* p = cache[i];
        p->Empty();
        delete p;
    }
}

int ReHeightThreshold(const int* hLeft, const int* hRight, int T)
{
    // Integer mean of the two bins, so 10 and 13 give 11. A result of 0 becomes 1, so the test
    // pImage < t still marks grey 0 as ink.
    int t = (imageutil::DarkTailBin(hLeft, T) + imageutil::DarkTailBin(hRight, T)) / 2;
    return t == 0 ? 1 : t;
}

}  // namespace

void DATAAVERGRAY::Empty()
{
    m_arrData.RemoveAll();
    delete[] m_pData;
    m_pData = nullptr;
    delete[] m_pContainer;
    m_pContainer = nullptr;
    delete[] m_pDataEx;
    m_pDataEx = nullptr;
}

CImageUtility::CImageUtility()
{
    // The weights are filled by Krio_InitExpArr; zero until then.
    std::memset(m_fExpWeight, 0, sizeof(m_fExpWeight));
    InitSegParamDefaults();
    MaxRaw1 = 5;
    MaxRaw2 = 6;
}

CImageUtility::~CImageUtility()
{
    DeleteRecords(m_arrDataAver[0]);
    // Records the owner left behind (the filters may append to cache 14).
    EmptyDataarrDataAver();
    for (int i = 0; i < kCacheCount; i++) m_arrDataAver[i].RemoveAll();
}

void CImageUtility::Krio_InitExpArr()
{
    for (int i = 0; i < 256; i++) {
        // x = i / 34: i = 34 gives e^-1 ≈ 0.37 and i = 255 gives e^-7.5 ≈ 0.00055.
        float x = (float)i * 0.75f / 25.5f;
        m_fExpWeight[i] = (float)(1.0 / std::exp((double)x));
    }
}

int CImageUtility::EmptyDataarrDataAver()
{
    // Cache 0 is left alone; histograms and containers handed out from caches 1 to 14 are freed
    // here.
    for (int i = 1; i < kCacheCount; i++) DeleteRecords(m_arrDataAver[i]);
    for (int i = 1; i < kCacheCount; i++) m_arrDataAver[i].RemoveAll();
    return 1;
}

void CImageUtility::RetireImageRecords(const unsigned char* begin, size_t bytes)
{
    if (begin == nullptr || bytes == 0) return;
    for (int i = 0; i < kCacheCount; i++) {
        CArray<DATAAVERGRAY*, DATAAVERGRAY*>& cache = m_arrDataAver[i];
        for (int k = 0; k < cache.GetSize(); k++) {
            DATAAVERGRAY* p = cache[k];
            // Address order of unrelated pointers: compared as integers.
            const uintptr_t a = reinterpret_cast<uintptr_t>(p->m_pImage);
            const uintptr_t b = reinterpret_cast<uintptr_t>(begin);
            // The record stays cached and keeps its memory until emptied, but no longer matches a
            // non-null image.
            if (p->m_pImage != nullptr && a >= b && a - b < bytes) p->m_pImage = nullptr;
        }
    }
}

void CImageUtility::GetPercentInRect(unsigned char* pImage, int w, int h, CRect rect, float& fPercent)
{
    CArray<DATAAVERGRAY*, DATAAVERGRAY*>& cache = m_arrDataAver[kCachePercent];
    // Keyed by the rectangle before clamping; the result is the percentage of grey-0 pixels, 0 to
    // 100.
    DATAAVERGRAY* pRec = FindRecord(cache, w, h, pImage, rect);
    if (pRec != nullptr) {
        fPercent = pRec->m_fValue;
        return;
    }
    pRec = NewRecord(w, h, pImage, rect, -1);
    fPercent = 0;
    CRect rc = rect;
    StandarRect(rc, 0, 0, w - 1, h - 1);
    for (int y = rc.top; y <= rc.bottom; y++) {
        const unsigned char* pRow = pImage + y * w;
        for (int x = rc.left; x <= rc.right; x++)
            if (pRow[x] == 0) fPercent += 1.0f;
    }
    // An inverted rectangle skips the loops and is floored to area 1, giving 0. Example: 25 zero
    // pixels in a 10 by 10 rectangle give 25.
    int nArea = (rc.bottom - rc.top + 1) * (rc.right - rc.left + 1);
    if (nArea < 1) nArea = 1;
    fPercent = fPercent * 100 / nArea;
    pRec->m_fValue = fPercent;
    cache.Add(pRec);
}

void CImageUtility::Krio_AnalyseGrayRect(unsigned char* pImage, int w, int h, CRect rect, int*& pHist,
                                         int /*nBins: every bin of the record's 256-bin table starts cleared*/)
{
    CArray<DATAAVERGRAY*, DATAAVERGRAY*>& cache = m_arrDataAver[kCacheGrayHist];
    DATAAVERGRAY* pRec = FindRecord(cache, w, h, pImage, rect);
    if (pRec != nullptr) {
        // The table belongs to the cached record: valid until the caches are emptied, and writing
        // to it alters the cache.
        pHist = pRec->m_nTable;
        return;
    }
    pRec = NewRecord(w, h, pImage, rect, -1);
    pHist = pRec->m_nTable;
    CRect rc = rect;
    StandarRect(rc, 0, 0, w - 1, h - 1);
    for (int y = rc.top; y <= rc.bottom; y++) {
        const unsigned char* pRow = pImage + y * w;
        for (int x = rc.left; x <= rc.right; x++) pRec->m_nTable[pRow[x]]++;
    }
    cache.Add(pRec);
}

void CImageUtility::Krio_MonoArea_Improve_ReHeightNOMASK(unsigned char* pImage, int w, int h, int x1,
                                                         int x2, int y1, int y2, int nPercent,
                                                         unsigned char* pOut)
{
    // Region, right and bottom exclusive; an empty one becomes the whole image.
    int xa = x1, xb = x2, ya = y1, yb = y2;
    imageutil::ClipWithFallback(xa, xb, w);
    imageutil::ClipWithFallback(ya, yb, h);
    // Central part and its target count.
    int dy = (yb - ya) / 10;
    int dx = (xb - xa) / 8;
    int ys = ya + dy, ye = yb - dy;
    int xs = xa + dx, xe = xb - dx;
    int xm = (xs + xe) / 2;
    int T = ((ye - ys) * (xe - xs) * nPercent) / 200;

    CArray<DATAAVERGRAY*, DATAAVERGRAY*>& cache = m_arrDataAver[kCacheReHeight];
    CRect rcKey(xa, ya, xb, yb);
    DATAAVERGRAY* pRec = FindRecord(cache, w, h, pImage, rcKey);
    int t;
    if (pRec != nullptr) {
        // Another percentage reuses the two histograms but its threshold is not stored; the record
        // keeps the first one's.
        if (pRec->m_nKey == nPercent)
            t = (int)pRec->m_fValue;
        else
            t = ReHeightThreshold(pRec->m_nTable, pRec->m_nHist, T);
    } else {
        pRec = NewRecord(w, h, pImage, rcKey, nPercent);
        for (int y = ys; y < ye; y++) {
            const unsigned char* pRow = pImage + y * w;
            for (int x = xs; x < xm; x++) pRec->m_nTable[pRow[x]]++;
            for (int x = xm; x < xe; x++) pRec->m_nHist[pRow[x]]++;
        }
        t = ReHeightThreshold(pRec->m_nTable, pRec->m_nHist, T);
        pRec->m_fValue = (float)t;
        cache.Add(pRec);
    }
    int n = w * h;
    // Thresholds the whole image, not only the region.
    for (int i = 0; i < n; i++) pOut[i] = pImage[i] < t ? 0 : 255;
}

int CImageUtility::Krio_GetCharContainerFromRect(unsigned char* pImage, int w, int h, CRect* pRect,
                                                 unsigned char*& pContainer)
{
    CRect& rc = *pRect;
    if (rc.left < 0) rc.left = 0;
    if (rc.top < 0) rc.top = 0;
    if (rc.right >= w) rc.right = w - 1;
    if (rc.bottom >= h) rc.bottom = h - 1;
    int cw = rc.right - rc.left + 1;
    int ch = rc.bottom - rc.top + 1;
    // A rectangle as wide or tall as the image is cut to w - 1 or h - 1.
    int W = cw < w ? cw : w - 1;
    int H = ch < h ? ch : h - 1;
    // Outside 2..198 nothing is allocated and pContainer is not written.
    if (W < 2 || W > 198 || H < 2 || H > 198) return 0;

    // Each call adds a new record; cache 7 owns the container and EmptyDataarrDataAver frees it,
    // not the caller.
    DATAAVERGRAY* pRec = NewRecord(w, h, pImage, rc, -1);
    pRec->m_pContainer = new unsigned char[W * (H + 1)]();
    pContainer = pRec->m_pContainer;
    m_arrDataAver[kCacheContainer].Add(pRec);

    for (int r = 0; r < H; r++) {
        int SiseRow = r * W;
        const unsigned char* pSrc = pImage + (rc.top + r) * w + rc.left;
        for (int j = 0; j < W; j++) {
            MY_ASSERT(SiseRow + j >= 0 && SiseRow + j < 200*200);
            // Ink (grey 0) becomes 1, everything else 0; the extra row allocated above stays zero.
            pContainer[SiseRow + j] = pSrc[j] == 0 ? 1 : 0;
        }
    }
    return 1;
}
