// Frame conversion and buffer helpers: OpenCV matrices to plain buffers,
// grey conversion, rectangle clamps, crops and vertical bitmap flips.
#include "ImageUtilities.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "MyAssert.h"

void ConvertMatToByteArray(cv::Mat mat, unsigned char*& pData)
{
    delete[] pData;
    pData = nullptr;
    // Only 8-bit samples (signed or unsigned) are copied as bytes.
    if (mat.dims != 2 || (mat.depth() != CV_8U && mat.depth() != CV_8S)) return;
    int nRows = mat.rows;
    int nCols = mat.cols;
    int nChannels = mat.channels();
    if (nChannels == 1) {
        pData = new unsigned char[(size_t)nRows * nCols];
        for (int r = 0; r < nRows; r++)
            std::memcpy(pData + (size_t)r * nCols, mat.ptr<unsigned char>(r), (size_t)nCols);
    } else if (nChannels == 3) {
        // Rows keep the matrix step; a region view is copied row by row, so
        // nothing outside the view is read and the padding stays zero.
        size_t nStep = mat.step[0];
        size_t nRowBytes = (size_t)nCols * 3;
        pData = new unsigned char[(size_t)nRows * nStep]();
        for (int r = 0; r < nRows; r++)
            std::memcpy(pData + (size_t)r * nStep, mat.ptr<unsigned char>(r), nRowBytes);
    }
}

void Convert2Gray(unsigned char* pSrc, int nWidth, int nHeight, int nStride, unsigned char* pDst)
{
    for (int y = 0; y < nHeight; y++) {
        const unsigned char* s = pSrc + (size_t)y * nStride;
        unsigned char* d = pDst + (size_t)y * nWidth;
        for (int x = 0; x < nWidth; x++, s += 3)
            d[x] = (unsigned char)((2 * s[0] + 4 * s[1] + 2 * s[2]) >> 3);
    }
}

void StandarRect(CRect& rect, int minX, int minY, int maxX, int maxY)
{
    if (rect.top < minY) rect.top = minY;
    if (rect.top > maxY) rect.top = maxY;
    if (rect.left < minX) rect.left = minX;
    if (rect.left > maxX) rect.left = maxX;
    if (rect.right > maxX) rect.right = maxX;
    if (rect.right < minX) rect.right = minX;
    if (rect.bottom > maxY) rect.bottom = maxY;
    if (rect.bottom < minY) rect.bottom = minY;
}

void CImageUtility::Krio_StandarRect(CRect* pRect, int minX, int minY, int maxX, int maxY)
{
    StandarRect(*pRect, minX, minY, maxX, maxY);
}

int GetDataInRectOfImage(unsigned char* pImage, int lWidth, int lHeight, CRect rect, int& wOut, int& hOut,
                         unsigned char*& pOut)
{
    StandarRect(rect, 0, 0, lWidth, lHeight);
    wOut = rect.right - rect.left;
    hOut = rect.bottom - rect.top;
    delete[] pOut;
    pOut = nullptr;
    if (wOut <= 0 || hOut <= 0) {
        // Nothing to cut: the whole image.
        size_t n = (lWidth > 0 && lHeight > 0) ? (size_t)lWidth * lHeight : 0;
        pOut = new unsigned char[n];
        if (n > 0) std::memcpy(pOut, pImage, n);
        wOut = lWidth;
        hOut = lHeight;
        return 1;
    }
    pOut = new unsigned char[(size_t)wOut * hOut];
    for (int r = 0; r < hOut; r++) {
        int deltaXY = (rect.top + r) * lWidth + rect.left;
        // Positions of the row's first and last byte, in the image and in the output.
        for (int xyw : {0, wOut - 1}) {
            MY_ASSERT((deltaXY + xyw) >= 0 && (deltaXY + xyw) < lWidth*lHeight);
            int xy = r * wOut + xyw;
            MY_ASSERT(xy >= 0 && xy < wOut*hOut);
        }
        std::memcpy(pOut + (size_t)r * wOut, pImage + deltaXY, (size_t)wOut);
    }
    return 1;
}

int CImageUtility::Krio_GetSubImage(unsigned char* pImage, int w, int h, CRect& rect, unsigned char*& pOut,
                                    int& wOut, int& hOut)
{
    StandarRect(rect, 0, 0, w - 1, h - 1);
    int nW = rect.right - rect.left + 1;
    int nH = rect.bottom - rect.top + 1;
    if (nW <= 0 || nH <= 0) return 0;
    delete[] pOut;
    pOut = new unsigned char[(size_t)nW * nH];
    for (int r = 0; r < nH; r++)
        std::memcpy(pOut + (size_t)r * nW, pImage + (size_t)(rect.top + r) * w + rect.left, (size_t)nW);
    wOut = nW;
    hOut = nH;
    return 1;
}

namespace {

// Vertical flip of a 24-bit bitmap of nRows rows into a new buffer; rows are
// padded to a multiple of 4 bytes.
void FlipBitmap24(unsigned char*& pBitmap, int nWidth, int nRows)
{
    int nRowSize = ((nWidth * 24 + 31) & ~31) / 8;
    if (nRows < 0) nRows = 0;
    if (nRowSize < 0) nRowSize = 0;
    unsigned char* pNew = new unsigned char[(size_t)nRows * nRowSize];
    if (pBitmap != nullptr) {
        for (int k = 0; k < nRows; k++)
            std::memcpy(pNew + (size_t)(nRows - 1 - k) * nRowSize, pBitmap + (size_t)k * nRowSize,
                        (size_t)nRowSize);
    }
    delete[] pBitmap;
    pBitmap = pNew;
}

}  // namespace

int CImageUtility::StrethDataTo704x240(unsigned char*& pBitmap, int& nWidth, int& nHeight, int nMode)
{
    if (nMode > 0) return 1;
    FlipBitmap24(pBitmap, nWidth, std::abs(nHeight));
    return 1;
}

int CImageUtility::LatImage(unsigned char*& pBitmap, int& nWidth, int& nHeight, int nMode)
{
    if (nMode > 0) return 1;
    FlipBitmap24(pBitmap, nWidth, nHeight);
    return 1;
}
