// Utility object: weight table, memo caches and their ownership.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer run-time (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
#include <malloc.h>
#endif

#include <cstring>
#include <vector>

#include "ImageUtilities.h"

namespace {

// Grey image of the given size filled with one value.
std::vector<unsigned char> Filled(int w, int h, unsigned char v)
{
    return std::vector<unsigned char>((size_t)w * h, v);
}

int CacheSize(CImageUtility& u, int i)
{
    return u.m_arrDataAver[i].GetSize();
}

}  // namespace

TEST(CoreWeights, TableFollowsTheExponentialDecay)
{
    CImageUtility u;
    u.Krio_InitExpArr();
    EXPECT_FLOAT_EQ(1.0f, u.m_fExpWeight[0]);
    EXPECT_NEAR(0.971017, u.m_fExpWeight[1], 1e-6);
    EXPECT_NEAR(0.367879, u.m_fExpWeight[34], 1e-6);
    EXPECT_NEAR(0.000553, u.m_fExpWeight[255], 1e-6);
    for (int i = 1; i < 256; i++) EXPECT_LT(u.m_fExpWeight[i], u.m_fExpWeight[i - 1]) << i;
}

TEST(CoreCache, PercentIsMemoisedPerImageAddressAndRectangle)
{
    CImageUtility u;
    // 10 x 10 image, ink (0) in the left 4 columns.
    std::vector<unsigned char> a = Filled(10, 10, 255);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 4; x++) a[y * 10 + x] = 0;
    std::vector<unsigned char> b = a;

    float f1 = -1, f2 = -1, f3 = -1;
    u.GetPercentInRect(a.data(), 10, 10, CRect(0, 0, 9, 9), f1);
    EXPECT_FLOAT_EQ(40.0f, f1);
    EXPECT_EQ(1, CacheSize(u, 13));

    // Same query: same value, no new record, even after the content changed.
    std::memset(a.data(), 0, a.size());
    u.GetPercentInRect(a.data(), 10, 10, CRect(0, 0, 9, 9), f2);
    EXPECT_FLOAT_EQ(40.0f, f2);
    EXPECT_EQ(1, CacheSize(u, 13));

    // Another image address is another key.
    u.GetPercentInRect(b.data(), 10, 10, CRect(0, 0, 9, 9), f3);
    EXPECT_FLOAT_EQ(40.0f, f3);
    EXPECT_EQ(2, CacheSize(u, 13));

    EXPECT_EQ(1, u.EmptyDataarrDataAver());
    for (int i = 0; i < 15; i++) EXPECT_EQ(0, CacheSize(u, i)) << i;
}

TEST(CoreCache, PercentClampsButKeysTheRectangleAsGiven)
{
    CImageUtility u;
    std::vector<unsigned char> img = Filled(10, 10, 255);
    for (int y = 0; y < 10; y++) img[y * 10 + 9] = 0;  // last column is ink

    struct Case {
        CRect rc;
        float expected;
    } cases[] = {
        {CRect(8, 0, 15, 9), 50.0f},    // clamped to columns 8..9
        {CRect(9, -5, 20, 30), 100.0f}, // clamped to the last column
        {CRect(0, 6, 9, 5), 0.0f},      // bottom < top: empty
    };
    for (const Case& c : cases) {
        float f = -1;
        u.GetPercentInRect(img.data(), 10, 10, c.rc, f);
        EXPECT_FLOAT_EQ(c.expected, f);
        const DATAAVERGRAY* rec = u.m_arrDataAver[13][u.m_arrDataAver[13].GetSize() - 1];
        EXPECT_EQ(c.rc.left, rec->m_rcKey.left);
        EXPECT_EQ(c.rc.top, rec->m_rcKey.top);
        EXPECT_EQ(c.rc.right, rec->m_rcKey.right);
        EXPECT_EQ(c.rc.bottom, rec->m_rcKey.bottom);
        EXPECT_EQ(-1, rec->m_nKey);
        EXPECT_FLOAT_EQ(c.expected, rec->m_fValue);
    }
    EXPECT_EQ(3, CacheSize(u, 13));
    u.EmptyDataarrDataAver();
}

TEST(CoreCache, GreyHistogramPointsIntoTheRecord)
{
    CImageUtility u;
    std::vector<unsigned char> img(6 * 4);
    for (size_t i = 0; i < img.size(); i++) img[i] = (unsigned char)(i % 3);
    int* pHist = nullptr;
    u.Krio_AnalyseGrayRect(img.data(), 6, 4, CRect(-2, -2, 100, 1), pHist, 256);
    ASSERT_NE(nullptr, pHist);
    // Rows 0..1, all six columns: values 0,1,2 four times each.
    EXPECT_EQ(4, pHist[0]);
    EXPECT_EQ(4, pHist[1]);
    EXPECT_EQ(4, pHist[2]);
    EXPECT_EQ(0, pHist[3]);
    EXPECT_EQ(pHist, u.m_arrDataAver[12][0]->m_nTable);

    int* pAgain = nullptr;
    u.Krio_AnalyseGrayRect(img.data(), 6, 4, CRect(-2, -2, 100, 1), pAgain, 256);
    EXPECT_EQ(pHist, pAgain);
    EXPECT_EQ(1, CacheSize(u, 12));
    u.EmptyDataarrDataAver();
}

TEST(CoreCache, ReHeightReusesStoredHistogramsForAnotherPercentage)
{
    // 40 x 20 image: inner region columns 5..34, rows 2..17. Values ramp by
    // column so the threshold depends on the percentage.
    const int w = 40, h = 20;
    std::vector<unsigned char> img((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) img[y * w + x] = (unsigned char)(10 + 5 * x);
    std::vector<unsigned char> out((size_t)w * h);

    CImageUtility u;
    u.Krio_MonoArea_Improve_ReHeightNOMASK(img.data(), w, h, 0, w, 0, h, 10, out.data());
    ASSERT_EQ(1, CacheSize(u, 3));
    const DATAAVERGRAY* rec = u.m_arrDataAver[3][0];
    int t10 = (int)rec->m_fValue;
    EXPECT_EQ(10, rec->m_nKey);
    EXPECT_EQ(0, rec->m_rcKey.left);
    EXPECT_EQ(w, rec->m_rcKey.right);
    // Halves: columns 5..19 and 20..34, each 16 rows; T = 16*30*10/200 = 24.
    // Left: bins 35,40,... 16 each -> c exceeds 24 at 40 (32); 8 > 8 is false -> 40.
    // Right: first bin 110 (16), then 115 (32) -> 115. t = (40 + 115) / 2 = 77.
    EXPECT_EQ(77, t10);
    for (int x = 0; x < w; x++) EXPECT_EQ(img[x] < 77 ? 0 : 255, out[x]) << x;

    // Change the content at the same address: the 20 % threshold still comes
    // from the stored histograms, and no record is added.
    std::vector<unsigned char> saved = img;
    for (auto& p : img) p = 100;
    u.Krio_MonoArea_Improve_ReHeightNOMASK(img.data(), w, h, 0, w, 0, h, 20, out.data());
    EXPECT_EQ(1, CacheSize(u, 3));
    // T = 48: left stops at 50 (c = 64) and 16 > 48 - 48 moves it to 49;
    // right likewise 124; t = (49 + 124) / 2 = 86.
    for (unsigned char o : out) EXPECT_EQ(255, o);
    for (auto& p : img) p = 86;
    u.Krio_MonoArea_Improve_ReHeightNOMASK(img.data(), w, h, 0, w, 0, h, 20, out.data());
    for (unsigned char o : out) EXPECT_EQ(255, o);
    for (auto& p : img) p = 85;
    u.Krio_MonoArea_Improve_ReHeightNOMASK(img.data(), w, h, 0, w, 0, h, 20, out.data());
    for (unsigned char o : out) EXPECT_EQ(0, o);
    EXPECT_EQ(1, CacheSize(u, 3));

    // Back to 10 %: the stored threshold 77.
    img = saved;  // same size, vector keeps its storage
    for (auto& p : img) p = 77;
    u.Krio_MonoArea_Improve_ReHeightNOMASK(img.data(), w, h, 0, w, 0, h, 10, out.data());
    EXPECT_EQ(255, out[0]);
    for (auto& p : img) p = 76;
    u.Krio_MonoArea_Improve_ReHeightNOMASK(img.data(), w, h, 0, w, 0, h, 10, out.data());
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(1, CacheSize(u, 3));
    u.EmptyDataarrDataAver();
}

TEST(CoreCache, ReHeightRegionFallsBackToTheWholeImage)
{
    const int w = 16, h = 10;
    std::vector<unsigned char> img = Filled(w, h, 50);
    std::vector<unsigned char> out((size_t)w * h);
    CImageUtility u;
    // x2 clamps below x1; y1 negative: the whole width, rows 0..h.
    u.Krio_MonoArea_Improve_ReHeightNOMASK(img.data(), w, h, 12, 5, -3, 100, 10, out.data());
    ASSERT_EQ(1, CacheSize(u, 3));
    const CRect& key = u.m_arrDataAver[3][0]->m_rcKey;
    EXPECT_EQ(0, key.left);
    EXPECT_EQ(0, key.top);
    EXPECT_EQ(w, key.right);
    EXPECT_EQ(h, key.bottom);
    u.EmptyDataarrDataAver();
}

TEST(CoreCache, CharContainerIsCutClampedAndOwned)
{
    const int w = 30, h = 20;
    std::vector<unsigned char> img = Filled(w, h, 255);
    img[3 * w + 5] = 0;  // ink at (5, 3)
    img[4 * w + 7] = 0;  // ink at (7, 4)

    CImageUtility u;
    unsigned char* pCont = nullptr;
    CRect rc(5, 3, 8, 4);
    ASSERT_EQ(1, u.Krio_GetCharContainerFromRect(img.data(), w, h, &rc, pCont));
    ASSERT_NE(nullptr, pCont);
    // 4 x 2 container plus a spare zero row.
    const unsigned char expected[] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, pCont, sizeof(expected)));
    ASSERT_EQ(1, CacheSize(u, 7));
    EXPECT_EQ(pCont, u.m_arrDataAver[7][0]->m_pContainer);

    // A box as wide as the image copies width - 1 columns; the clamp is written back.
    CRect wide(-4, 2, 40, 6);
    unsigned char* pWide = nullptr;
    ASSERT_EQ(1, u.Krio_GetCharContainerFromRect(img.data(), w, h, &wide, pWide));
    EXPECT_EQ(0, wide.left);
    EXPECT_EQ(w - 1, wide.right);
    EXPECT_EQ(1, pWide[1 * (w - 1) + 5]);  // (5, 3) is row 1 of the container
    EXPECT_EQ(2, CacheSize(u, 7));

    // Containers below 2 or above 198 pixels are refused without a record.
    std::vector<unsigned char> big = Filled(250, 20, 255);
    struct Refused {
        CRect rc;
        int w;
        int h;
        unsigned char* img;
    } refused[] = {
        {CRect(5, 3, 5, 10), w, h, img.data()},          // 1 pixel wide
        {CRect(0, 3, 198, 10), 250, 20, big.data()},     // 199 pixels wide
        {CRect(40, 3, 50, 10), w, h, img.data()},        // right of the image
    };
    for (Refused& r : refused) {
        unsigned char* pKeep = reinterpret_cast<unsigned char*>(&r);
        unsigned char* p = pKeep;
        EXPECT_EQ(0, u.Krio_GetCharContainerFromRect(r.img, r.w, r.h, &r.rc, p));
        EXPECT_EQ(pKeep, p);
    }
    EXPECT_EQ(2, CacheSize(u, 7));
    u.EmptyDataarrDataAver();
    EXPECT_EQ(0, CacheSize(u, 7));
}

// Bytes the process holds on the heap now.
size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Makes a utility object with records in caches 0, 1 and 14 (the filters
// append to cache 14) and a memo record of its own, and deletes it.
void FillAndDelete()
{
    CImageUtility* u = new CImageUtility;
    for (int i : {0, 1, 14}) {
        DATAAVERGRAY* p = new DATAAVERGRAY();
        p->m_pData = new unsigned char[1000];
        p->m_pContainer = new unsigned char[1000];
        p->m_pDataEx = new unsigned char[1000];
        p->m_arrData.SetSize(30);
        u->m_arrDataAver[i].Add(p);
    }
    float f;
    std::vector<unsigned char> img = Filled(4, 4, 0);
    u->GetPercentInRect(img.data(), 4, 4, CRect(0, 0, 3, 3), f);
    delete u;
}

// Records left in the caches by their users are released with the object:
// the heap holds no more afterwards than before.
TEST(CoreCache, DestructorReleasesEveryRecordItHolds)
{
    FillAndDelete();  // first use: anything allocated once and kept
    const size_t before = HeapInUse();
    FillAndDelete();
    const size_t after = HeapInUse();
    EXPECT_LE(after, before);
}

TEST(CoreCache, EmptyReleasesTheBuffersButKeepsTheRecord)
{
    DATAAVERGRAY rec = DATAAVERGRAY();
    rec.m_nWidth = 7;
    rec.m_fValue = 2.5f;
    rec.m_nTable[3] = 9;
    rec.m_pData = new unsigned char[4];
    rec.m_pContainer = new unsigned char[4];
    rec.m_pDataEx = new unsigned char[4];
    rec.m_arrData.SetSize(2);
    rec.m_arrData.m_fCharHeight = 12.0f;
    rec.Empty();
    EXPECT_EQ(nullptr, rec.m_pData);
    EXPECT_EQ(nullptr, rec.m_pContainer);
    EXPECT_EQ(nullptr, rec.m_pDataEx);
    EXPECT_EQ(0, rec.m_arrData.GetSize());
    EXPECT_FLOAT_EQ(12.0f, rec.m_arrData.m_fCharHeight);  // row fields kept
    EXPECT_EQ(7, rec.m_nWidth);
    EXPECT_FLOAT_EQ(2.5f, rec.m_fValue);
    EXPECT_EQ(9, rec.m_nTable[3]);
}

TEST(CoreCache, RetiredImageRecordsMatchNoQuery)
{
    CImageUtility u;
    // One buffer holding two images side by side, and an image elsewhere.
    std::vector<unsigned char> buf = Filled(10, 20, 255);
    std::vector<unsigned char> other = Filled(10, 10, 0);
    unsigned char* first = buf.data();
    unsigned char* second = buf.data() + 100;
    float f = -1;
    u.GetPercentInRect(first, 10, 10, CRect(0, 0, 9, 9), f);
    u.GetPercentInRect(second, 10, 10, CRect(0, 0, 9, 9), f);
    u.GetPercentInRect(other.data(), 10, 10, CRect(0, 0, 9, 9), f);
    EXPECT_EQ(3, CacheSize(u, 13));

    // New content in the first image only: its records are retired, the
    // others still answer with what they recorded.
    std::memset(first, 0, 100);
    std::memset(second, 0, 100);
    std::memset(other.data(), 255, other.size());
    u.RetireImageRecords(first, 100);
    u.GetPercentInRect(first, 10, 10, CRect(0, 0, 9, 9), f);
    EXPECT_FLOAT_EQ(100.0f, f);
    u.GetPercentInRect(second, 10, 10, CRect(0, 0, 9, 9), f);
    EXPECT_FLOAT_EQ(0.0f, f);
    u.GetPercentInRect(other.data(), 10, 10, CRect(0, 0, 9, 9), f);
    EXPECT_FLOAT_EQ(100.0f, f);
    EXPECT_EQ(4, CacheSize(u, 13));

    // The whole buffer: an image starting anywhere inside it.
    u.RetireImageRecords(buf.data(), buf.size());
    u.GetPercentInRect(second, 10, 10, CRect(0, 0, 9, 9), f);
    EXPECT_FLOAT_EQ(100.0f, f);
    EXPECT_EQ(5, CacheSize(u, 13));
    u.EmptyDataarrDataAver();
}
