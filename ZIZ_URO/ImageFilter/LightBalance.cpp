// Plate light balancing: a straight line is fitted to the brightness of
// vertical stripes against their position, and every column is rescaled so
// that the line becomes flat at the level of the brightest stripe.
#include <cmath>
#include <vector>

#include "ImageFilter.h"
#include "MySort.h"

int Filterbalancedlight(unsigned char* pImage, unsigned char* pMask, int w, int h, CRect* pRect,
                        int nPercent)
{
    CImageUtility::Krio_StandarRect(pRect, 0, 0, w, h);
    const CRect rect = *pRect;
    if (rect.right - rect.left < 4) return 0;

    int hist[256];
    AnalyseGrayRect_RectandMask(pImage, pMask, w, h, rect, hist, 256);
    int nPixels = 0;
    for (int i = 0; i < 256; i++) nPixels += hist[i];
    if (nPixels < 1) return 0;

    // Bright level: the grey level above which just more than nPercent of the pixels lie.
    int t = 255;
    int total = 0;
    for (; t > 0; t--) {
        total += hist[t];
        if (static_cast<float>(total) * 100.0f / static_cast<float>(nPixels) > static_cast<float>(nPercent))
            break;
    }

    const int step = (rect.right - rect.left) / 30;
    // A rectangle narrower than 30 pixels gives no stripes to advance by.
    if (step < 1) return 0;

    CCharacterObjArr stripes;
    for (int x = rect.left; x < rect.right; x += step) {
        CCharacterObj obj;
        obj.m_nLeft = static_cast<short>(x);
        obj.m_nRight = static_cast<short>(x + step < rect.right ? x + step : rect.right);
        obj.m_nTop = static_cast<short>(rect.top);
        obj.m_nBottom = static_cast<short>(rect.bottom);
        stripes.SetAtGrow(stripes.GetSize(), obj);
    }
    return FixPlateByLight_(pImage, w, h, stripes, 0, t - 1);
}

int FixPlateByLight_(unsigned char* pImage, int w, int h, CCharacterObjArr& arrStripes, int /*nUnused*/,
                     int nThresh)
{
    const int n = arrStripes.GetSize();
    if (n < 2) return 0;

    MyQsort(arrStripes.GetData(), n, sizeof(CCharacterObj), CharObj_Horz_Compare);

    // Mean of the pixels brighter than the threshold in every stripe.
    std::vector<int> bright(n, 0);
    int best = -1;
    int bestValue = 0;
    for (int k = 0; k < n; k++) {
        const CCharacterObj& s = arrStripes[k];
        if (s.m_nTop < s.m_nBottom) {
            int sum = 0, cnt = 0;
            for (int y = s.m_nTop; y < s.m_nBottom; y++)
                for (int x = s.m_nLeft; x < s.m_nRight; x++) {
                    int p = pImage[y * w + x];
                    if (p > nThresh) {
                        sum += p;
                        cnt++;
                    }
                }
            bright[k] = sum / (cnt > 0 ? cnt : 1);
        }
        if (bright[k] > bestValue) {
            bestValue = bright[k];
            best = k;
        }
    }

    // Drop the brightest stripe's far side, or the stripes before it.
    if (best > n / 2) {
        arrStripes.RemoveAt(best, n - best);
        bright.erase(bright.begin() + best, bright.end());
    } else if (best > 0) {
        arrStripes.RemoveAt(0, best);
        bright.erase(bright.begin(), bright.begin() + best);
    }

    const int m = arrStripes.GetSize();
    auto centre = [&](int k) { return (arrStripes[k].m_nLeft + arrStripes[k].m_nRight) / 2; };

    CArray<float, float> slopes;
    for (int i = 0; i < m - 4; i += 4)
        for (int j = i + 4; j < m - 4; j += 4) {
            int dx = centre(j) - centre(i);
            if (dx > 0)
                slopes.SetAtGrow(slopes.GetSize(),
                                 static_cast<float>(bright[j] - bright[i]) / static_cast<float>(dx));
        }

    float s = 0.0f;
    if (slopes.GetSize() > 0) s = CImageUtility::Krio_GetValueAver(slopes, 1.2f, 0.8f);

    if (s != 0.0f) {
        int peak = 0;
        for (int k = 0; k < m; k++)
            if (bright[k] > peak) peak = bright[k];
        if (peak > 255) peak = 255;

        float sum = 0.0f;
        for (int k = 0; k < m; k++)
            sum += static_cast<float>(bright[k]) - s * static_cast<float>(centre(k));
        const float offset = sum / static_cast<float>(m);

        for (int x = 0; x < w; x++) {
            float e = std::fmaf(s, static_cast<float>(x), offset);
            if (e == 0.0f) continue;
            const float factor = static_cast<float>(peak) / e;
            for (int y = 0; y < h; y++) {
                unsigned char& p = pImage[y * w + x];
                float v = static_cast<float>(p) * factor;
                // Limited to 0..255 before the conversion (a tiny e gives huge factors).
                int q = !(v > 0.0f) ? 0 : (v >= 255.0f ? 255 : static_cast<int>(v));
                p = static_cast<unsigned char>(q);
            }
        }
    }
    return 1;
}
