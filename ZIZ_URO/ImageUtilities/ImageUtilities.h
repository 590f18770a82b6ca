// Image toolkit of the recognition library: the utility object with its
// memo caches and segmentation parameter record, and the free helpers that
// turn frames and rectangles into plain 8-bit buffers.
#ifndef ZOR_IMAGEUTILITIES_H
#define ZOR_IMAGEUTILITIES_H

#include <opencv2/core.hpp>

#include "Array.h"
#include "KeptBuffer.h"
#include "MyTypes.h"
#include "PtrArray.h"
#include "ObjectDefine.h"

// Connected-region records of the plate locator (FindConnectedRegion.h);
// the sources that use their fields include that header.
struct RegionObj;
// Only declared here; this header names both types in declarations alone.
class RegionObjArr;

// ---------------------------------------------------------------------------
// Records

// Memo record of one grey-statistics query, kept in the caches of
// CImageUtility. Keys: image size, image address, extra key and rectangle.
struct DATAAVERGRAY
{
    int m_nWidth;               // key: width of the image queried
    int m_nHeight;              // key: height of the image queried
    // RetireImageRecords sets it to null when the image's storage is taken by another image.
    unsigned char* m_pImage;    // key: image address (not its content)
    unsigned char* m_pData;     // owned buffer
    // FindRecord ignores it; only the re-height query compares it with its percentage.
    int m_nKey;                 // extra key (-1 or a percentage)
    CRect m_rcKey;              // key rectangle
    CCharacterObjArr m_arrData; // embedded row, empty in the records made here
    // Krio_AnalyseGrayRect hands this table out by pointer.
    int m_nTable[256];          // grey histogram / left-half histogram
    int m_nHist[256];           // right-half histogram
    // A percentage in the percent cache, a threshold in the re-height cache.
    float m_fValue;             // the query's scalar result
    // Handed to callers by Krio_GetCharContainerFromRect; Empty frees it, so the caller's pointer
    // dies with the record.
    unsigned char* m_pContainer; // owned character container
    unsigned char* m_pDataEx;   // owned buffer

    // Empties m_arrData and releases the three owned buffers; keys, tables
    // and value are kept and the record itself is not freed.
    void Empty();
};

// One point of a flood fill or border trace.
struct BorderPoint
{
    int x;
    int y;
};

// Longest ink run recorded for one image column.
struct DATACOL
{
    int m_nStart;   // first row of the run
    int m_nEnd;     // row just below the run
    int m_nLength;  // m_nEnd - m_nStart, 0 when the column has no run
};

// ---------------------------------------------------------------------------
// Frame conversion and buffer helpers (free functions)

// Copies the matrix pixels into a new buffer (1 channel: packed rows;
// 3 channels: rows of the matrix step). Other layouts leave the buffer null.
void ConvertMatToByteArray(cv::Mat mat, unsigned char*& pData);
// Grey value (2*b0 + 4*b1 + 2*b2) >> 3 of every 3-byte pixel.
void Convert2Gray(unsigned char* pSrc, int nWidth, int nHeight, int nStride, unsigned char* pDst);
// Clamps each coordinate of the rectangle in place to the given limits.
void StandarRect(CRect& rect, int minX, int minY, int maxX, int maxY);
// Copies a rectangle (right and bottom exclusive) into a new buffer; an empty
// rectangle copies the whole image. Always 1.
int GetDataInRectOfImage(unsigned char* pImage, int lWidth, int lHeight, CRect rect,
                         int& wOut, int& hOut, unsigned char*& pOut);

// Flood fill of the ink regions crossed by three scan rows of a window.
bool Loang_GetData_ForRect(unsigned char* pImage, BorderPoint* pCurLayer, BorderPoint* pNextLayer,
                           BorderPoint* pAllPoints, BorderPoint* pRegion,
                           CArray<int, int>& arrStart, CArray<int, int>& arrCount,
                           int W, int H, int minHeight, int maxHeight,
                           int left, int right, int top, int bottom,
                           int& nIdBase, int& nTotal, int& nUnused);

// Mean length of the first run of non-zero pixels per row of a 0/1 image.
float GetDXAver(unsigned char* pImage, int nWidth, int nHeight, int x0, int x1, int y0, int y1);
// Percentage of non-zero pixels of a window of a 0/1 image.
float GetPercentInRect_(unsigned char* pImage, int nWidth, int nHeight, int x0, int x1, int y0, int y1);

// ---------------------------------------------------------------------------

class CImageUtility
{
public:
    // ----- Utility object and memo caches -----
    CImageUtility();
    // Frees the records of all fifteen caches.
    ~CImageUtility();

    // Fills m_fExpWeight; until it runs every weight is 0.
    void Krio_InitExpArr();
    // Frees and empties caches 1 to 14 and returns 1; pointers obtained from them are invalid
    // afterwards.
    int EmptyDataarrDataAver();
    // Memoised per image address, size and rectangle.
    void GetPercentInRect(unsigned char* pImage, int w, int h, CRect rect, float& fPercent);
    // pHist receives the cache-owned 256-bin histogram of the clamped rectangle; nBins is not
    // read.
    void Krio_AnalyseGrayRect(unsigned char* pImage, int w, int h, CRect rect, int*& pHist, int nBins);
    // Writes 0 or 255 for every pixel of the whole image, with one threshold from the central part
    // of the region; x2 and y2 are exclusive.
    void Krio_MonoArea_Improve_ReHeightNOMASK(unsigned char* pImage, int w, int h, int x1, int x2,
                                              int y1, int y2, int nPercent, unsigned char* pOut);
    // Clamps *pRect in place. Returns 1 with a new cache-owned 0/1 container, or 0 when the
    // clamped size is outside 2..198.
    int Krio_GetCharContainerFromRect(unsigned char* pImage, int w, int h, CRect* pRect,
                                      unsigned char*& pContainer);

    // ----- Segmentation configuration loader -----
    // Reads the "CharRecog" keys of the parameter record from the NUL-terminated INI text.
    void ReadSegParamIni(const char* pText);

    // ----- Frame conversion and buffer helpers -----
    static void Krio_StandarRect(CRect* pRect, int minX, int minY, int maxX, int maxY);
    int Krio_GetSubImage(unsigned char* pImage, int w, int h, CRect& rect, unsigned char*& pOut,
                         int& wOut, int& hOut);
    int StrethDataTo704x240(unsigned char*& pBitmap, int& nWidth, int& nHeight, int nMode);
    int LatImage(unsigned char*& pBitmap, int& nWidth, int& nHeight, int nMode);

    // ----- Resampling and contrast stretch -----
    void Gian_Anh_Normal(unsigned char* pSrc, int w, int h, unsigned char* pDst, int nGray, int nMargin);
    void Gian_Anh_Normal_InRect(unsigned char* pSrc, int w, int h, CRect rect, unsigned char* pDst,
                                float fLow, float fHigh);
    int Gian_Anh12(unsigned char* pSrc, int w, int h, unsigned char* pDst, int dstW, int dstH);
    int Gian_Anh2(unsigned char* pSrc, int w, int h, unsigned char* pDst, int dstW, int nRows);
    int Gian_Anh32(unsigned char* pSrc, int w, int h, unsigned char* pDst, int dstW, int nRows);
    int Gian_Anh43(unsigned char* pSrc, int w, int h, unsigned char* pDst, int dstW, int nRows);
    int Gian_Anh_TU_MAU(unsigned char* pSrc, int w, int h, int k, int q, unsigned char* pDst,
                        int dstW, int nRows);
    bool Keo_Anh2(unsigned char* pSrc, int w, int h, unsigned char* pDst, int newWidth, int newHeight);
    bool Krio_MakeLagerBitmapMem(unsigned char* pSrc, int w, int h, unsigned char* pDst,
                                 int newWidth, int newHeight);
    bool Krio_MakeLagerBitmapMem_Color(unsigned char* pSrc, int w, int h, unsigned char* pDst,
                                       int newWidth, int newHeight);
    bool Krio_MakeLagerBitmapMem(unsigned char* pSrc, int w, int h, unsigned char* pDst, int k,
                                 int newWidth, int newHeight);
    bool Krio_MakeLagerBitmapMem(unsigned char* pSrc, int w, int h, int k, int q, unsigned char* pDst,
                                 int newWidth, int newHeight);
    bool Krio_ZoomImageData(unsigned char* pSrc, int w, int h, int k, unsigned char* pDst);
    bool Krio_ZoomImageMono(unsigned char*& pImage, int w, int h, int k);
    void Krio_ScalImage(unsigned char* pSrc, int w, int h, int stepX, int stepY, unsigned char*& pOut,
                        int& wOut, int& hOut);
    void Krio_ScalImage_ConVert(unsigned char* pSrc, int w, int h, int stepX, int stepY,
                                unsigned char*& pOut, int& wOut, int& hOut);
    bool Krio_MoveLine_Plate(unsigned char* pSrc, int w, int h, unsigned char* pMask,
                             unsigned char*& pMaskOut, float fSlope, int& wOut, int& hOut,
                             unsigned char*& pOut, CRect& rect, int nMinAngle, int& nAngle,
                             int nLimitFactor, int nMaxAngle);

    // ----- Skew-angle estimation -----
    int Krio_CalcuAngle_Bottom(float& fSlope, CPoint& ptAnchor, CRect* pRects, int n);
    int Krio_CalcuAngle_Top(float& fSlope, CPoint& ptAnchor, CRect* pRects, int n);
    int Krio_CalcuAngle_Top(float& fSlope, CPoint& ptAnchor, CCharacterObjArr& row, int nUnused, int nSkip);
    int Krio_CalcuAngle_Bottom(float& fSlope, CPoint& ptAnchor, CCharacterObjArr& row, int nUnused, int nSkip);
    bool Krio_TinhGocNghieng(float& fSlope, BorderPoint* pPoints, int n, CRect rect, int nUnused1, int nUnused2);
    static float Krio_GetValueAver(CArray<float, float>& arr, float fUp, float fLow);
    static float Krio_GetValueAver_Angle(CArray<float, float>& arr, float fUp, float fLow, int nMode);

    // ----- Grey statistics and percentile thresholds -----
    int Krio_GetAverGray(unsigned char* pImage, int w, int h);
    static int Krio_GetAverGray(unsigned char* pImage, int w, int h, CRect rect);
    int Krio_GetAverGray(unsigned char* pImage, int w, int h, unsigned char* pMask);
    static int Krio_GetAverGray(unsigned char* pImage, int w, int h, CRect rect, unsigned char* pMask);
    int Krio_GetAverGrayNormanPoint(unsigned char* pImage, int w, int h, int nLow, int nHigh, CRect rect);
    void Krio_GetData(unsigned char* pImage, unsigned char* pMask, int w, int h, int left, int right,
                      int top, int bottom, int* pTable, int& nCount);
    void Krio_GetData_Total(unsigned char* pImage, unsigned char* pMask, int w, int h, int left, int right,
                            int top, int bottom, int* pTable, int& nCount);
    void Krio_GetData_Total_InRect(unsigned char* pImage, unsigned char* pMask, int w, int h, int left,
                                   int right, int top, int bottom, int* pTable, int& nCount);
    void Krio_AnalyseGrayRect(unsigned char* pImage, int w, int h, CCharacterObjArr& row, int* pTable, int n);
    void Krio_GetThreshByPercent_Total(int* pTable, int nTotal, int nPercent, int& nThresh, int n);
    int Krio_GetThreshByPercent_Total1(int* pTable, int nTotal, int nPercent, int& nThresh, int n);
    int Krio_GetThreshByPercent(int* pTable, int nTotal, int nPercent, int& nThresh, int n);
    void Krio_GetThreshByPercent_Total1(int* pTable, int nTotal, int nPercent, int& nThresh, int n, int& nCum);
    void Krio_GetPercentInRect(unsigned char* pMono, int w, int h, CRect rect, float& fPercent);
    int Krio_CheckPercent2Mono(unsigned char* pMonoA, unsigned char* pMonoB, int n);
    int GetAverFromGray_(unsigned char* pImage, int w, int h, CRect& rect, int nPercent);
    int GetAverFromGray_contrast(unsigned char* pImage, unsigned char* pMono, int w, int h, CRect& rect);
    bool Krio_GetForeGroundChar(unsigned char* pImage, unsigned char* pMono, int w, int h, CRect rect,
                                int& nSum, int& nCount);
    bool Krio_GetBackGroundChar(unsigned char* pImage, unsigned char* pMono, int w, int h, CRect rect,
                                int& nSum, int& nCount);
    int Krio_GetDisFGAndBGChar(unsigned char* pImage, unsigned char* pMono, int w, int h, CRect rect);
    int Krio_GetForeGroundArrChar(unsigned char* pImage, unsigned char* pMono, int w, int h,
                                  CCharacterObjArr& row, int nSkip1, int nSkip2);
    int Krio_GetForeGroundArrChar_ExTra(unsigned char* pImage, unsigned char* pMono, int w, int h,
                                        CCharacterObjArr& row);

    // ----- Binarisation -----
    void Krio_MonoImage_Throught(unsigned char* pImage, int w, int h, int nOffset, int nRadius,
                                 unsigned char* pOut);
    static void Krio_SetMaskInRect(unsigned char* pBuf, int w, int h, CRect rect);
    void Krio_MonoImageByThresh_Total(unsigned char* pImage, unsigned char* pUnused, int w, int h,
                                      unsigned char* pOut, int nThresh, unsigned char* pMask);
    void Krio_MonoImageByThresh_Total(unsigned char* pImage, unsigned char* pMask, int w, int h,
                                      unsigned char* pOut, int nThresh);
    int Krio_MonoArea_Improve_InRegion(unsigned char* pImage, int w, int h, int left, int right, int top,
                                       int bottom, int nPercent, unsigned char* pOut, unsigned char* pMask);
    void Krio_MonoArea_Improve_Invert(unsigned char* pImage, int w, int h, int left, int right, int top,
                                      int bottom, int nPercent, unsigned char* pOut, unsigned char* pMask);
    int Krio_MonoArea_Improve_ReHeight(unsigned char* pImage, int w, int h, int left, int right, int top,
                                       int bottom, int nPercent, int nPrevThresh, unsigned char* pMask,
                                       unsigned char* pOut);
    int Krio_MonoArea_Improve_ReHeightNOMASK__(unsigned char* pImage, int w, int h, int left, int right,
                                               int top, int bottom, int nLowPercent, int nHighPercent,
                                               unsigned char* pOut);
    bool Krio_DS_Gray_BalanceLight_Radius(unsigned char* pImage, unsigned char* pRef, int w, int h, int nMargin);
    bool Krio_CounterPixelAroundMatric(unsigned char* pImage, int w, int h, int nRadius, unsigned char* pOut);
    void Krio_MonoImage_Hor_Raw_STD(unsigned char* pImage, int w, int h, int nSpan, int nMargin,
                                    unsigned char* pOut, int nStep, int nFirstRow, int nLastRow,
                                    int* pTable1, int* pTable2);

    // ----- Character disambiguation tests -----
    bool is_0_D_TX(unsigned char* pImage, int w, int h, char& cReading);
    bool Is_8_Or_B_Texas(unsigned char* pImage, int w, int h, char& cReading);
    bool Is_5_Or_6_VN2(unsigned char* pImage, int w, int h, char& cReading);
    bool Is_6_Or_5_VN2(unsigned char* pImage, int w, int h, char& cReading);
    bool is_8_ok_or3_or6_or9_VN2(unsigned char* pImage, int w, int h, char& cReading);

    // ----- Projection profiles and plate border -----
    void Krio_HHistogramArea(unsigned char* pImage, int w, int h, CRect rect, int* pProfile, int hsize);
    void Krio_VHistogramArea(unsigned char* pImage, int w, int h, CRect rect, int* pProfile, int hsize);
    int Krio_SmoothGraph(CArray<int, int&>& arrProfile, int r);
    int Krio_SmoothGraph(int* pProfile, int r, int n);
    int Krio_GetMaxCucDai_H(int* pProfile, int n, CRect rect, int& nMinDrop);
    int Krio_GetFirstCucDai(int* pProfile, int n, int nBegin, int nEnd, int nMinDrop);
    void Krio_ReCalHistogram_Big(int* pProfile, int n, int& nLow, int& nHigh);
    int Krio_GetBorderPlate(unsigned char* pImage, int w, int h, CRect& rect, float fAngle);
    int FindLeftRight(unsigned char* pImage, int w, int h, CCharacterObjArr& row, int& nLeft, int& nRight,
                      int nUseLines);
    int ReFindLeftRight___H(int* pProfile, int n, int left, int right, int top, int bottom,
                            int& nNewLeft, int& nNewRight);
    void Krio_AnalyseWave(unsigned char* pImage, int w, int h, int nLow, int nHigh, DATACOL* pCols);
    void Krio_AnalyseWave(unsigned char* pImage, int w, int h, int nLow, int nHigh, int* pLengths);
    void Krio_AnalyseWave(unsigned char* pImage, int w, int h, int xFrom, int xTo, int yFrom, int yTo,
                          DATACOL* pCols);
    void Krio_AnalyseWave(unsigned char* pMask, unsigned char* pImage, int w, int h, int xFrom, int xTo,
                          int yFrom, int yTo, int* pOut);
    void Krio_AnalyseWaveVer(unsigned char* pImage, int w, int h, int nLow, int nHigh, int* pOut);
    void Krio_AnalyseWave_FULL(unsigned char* pImage, int w, int h, int xFrom, int xTo, int yFrom, int yTo,
                               int* pOut);
    int Krio_FindLeftRight(unsigned char* pImage, int w, int h, int nCharWidth, int nCharHeight, CRect rect,
                           int& nLeft, int& nRight);
    int Krio_FindTopBottom(unsigned char* pImage, int w, int h, int nCharWidth, int nCharHeight, CRect rect,
                           int& nTop, int& nBottom);
    int Krio_FindLeftRight_FULL(int* pCounts, int nMaxBand, int nMinCount, int left, int right,
                                int& nLeft, int& nRight);
    int ReFindLeftRight(int* pProfile, int n, int left, int right, int top, int bottom,
                        int& nNewLeft, int& nNewRight);
    void Krio_ReCalHistogram_1(int* pProfile, int n, int& nLow, int& nHigh);

    // ----- Character containers -----
    int Krio_GetCharContainerFromRectSpecial(unsigned char* pImage, int w, int h, CRect& rect,
                                             unsigned char* pOut);
    void GetCharContainerFromGray_RAW(unsigned char* pImage, int w, int h, CRect& rect, unsigned char* pMask,
                                      int nThresh, int nKeep);
    void GetCharContainerFromImage_RAW(unsigned char* pImage, int w, int h, float fFraction, int nCap,
                                       CRect rect, int* pHist, int nHistSize, unsigned char* pMask);
    void GetCharContainerFromImage_RAW(unsigned char* pImage, int w, int h, float fFraction, CRect rect,
                                       int* pHist, int nHistSize, unsigned char* pMask, int nKeep);
    int Krio_GetCharContainerFromRect_Old(unsigned char* pImage, int w, int h, CRect& rect,
                                          unsigned char* pOut);
    int Krio_GetCharContainerFromRectSpecial(CPtrArray& arrLabels, int w, int h, CRect& rect,
                                             unsigned char* pOut, int nId);
    bool CheckEnoughPercent(CRect rect, unsigned char* pImage, int w, int h, int& nPercent, int nLow, int nHigh);
    int Krio_Mono_Character_InSideChar(unsigned char* pImage, CRect rect, int w, int nUnused, int nPercent,
                                       unsigned char* pMask, int nMinWidth);
    int MakeUpRect(unsigned char* pImage, int w, int h, CCharacterObj* pObj);

    // ----- Character shape -----
    static int FindCorner(CArray<CPoint, CPoint>& arrPoints, unsigned char* pImage, int nUnused, int i, int j,
                          int nMinSpan, float fRatio, int& nCorner, int& a, int& b, int nDistFlag);
    int GetPolygon(CArray<CPoint, CPoint>& arrPoints, int nMinSpan, float fRatio, int nMaxCorners,
                   int nUnused, unsigned char* pByCol, int nSize, int nDistFlag);
    int FindarrPixelneedCut(int* pProfile, int n, int nUnused, int nMinWidth, int nFrom, int nTo,
                            int nMaxCorners, unsigned char* pOut, int nDistFlag);
    int Krio_Doskeleton(unsigned char* pContainer, CRect& rect);
    int GetWideOfChar(unsigned char* pImage, int w, int h, int& nStroke, int& nPercent, int left, int right,
                      int top, int bottom);
    int GetWideOfChar_MAX(unsigned char* pImage, int w, int h, int& nStroke, int& nPercent, int left,
                          int right, int top, int bottom);
    void GetIntergalImage1(unsigned char* pImage, int w, int h, int* pTable);
    void GetWeightInMask(unsigned char* pImage, int w, int h, int k, int* pTable);
    void GetWeightInMask(unsigned char* pImage, int w, int h, int k, int* pTable, CRect rect);
    void GetBoneCharLocal(unsigned char* pValue, unsigned char* pBinary, unsigned char* pMark, int* pHist,
                          int& nHistSize, int& nWidth, int nUnused, int c, int left, int right, int top,
                          int bottom);
    void GetBoneChar(unsigned char* pValue, unsigned char* pBinary, int w, int h, int nSlot, int left,
                     int right, int top, int bottom);
    int AS(CArray<int, int>& arrGaps, CArray<float, float>& arrValues, float f, int x, int a, int b,
           int w1, int w2, int w3, int w4, int w5);

    // ----- Line removal and baseline cuts -----
    void Krio_EliminateHorzLineMinusSome(unsigned char* pImage, int w, int h, int nLength, int x0, int x1,
                                         int y0, int y1, unsigned char byInk, unsigned char byFill);
    void Krio_EliminateHorzLineMinusSome(unsigned char* pMeasure, unsigned char* pMark, int w, int h,
                                         int nLength, int x0, int x1, int y0, int y1, unsigned char byInk,
                                         unsigned char byUnused);
    void Krio_EliminateHorzLineMinusSome(unsigned char* pImage, int w, int h, int nUnused, int nLength,
                                         int x0, int x1, int y0, int y1, unsigned char byInk,
                                         unsigned char byFill);
    void Krio_EliminateHorzLineMinusSome(unsigned char* pImage, int w, int h, int nLength, int x0, int x1,
                                         int y0, int y1, int nInk);
    void Krio_GetMaskEnoughtLongLine(unsigned char* pSrc, unsigned char* pMask, int w, int h, int nLength,
                                     int x0, int x1, int y0, int y1, int nInk);
    int Krio_ClearLinebyVertical(unsigned char* pImage, int w, int h, int nMaxLength, unsigned char byValue);
    void Krio_CutVerticalNearEdge(unsigned char* pImage, int w, int h, int nFirstCol, int nEndCol,
                                  int nMaxLength);
    void Krio_CutUnderByBaseLine(unsigned char* pImage, int w, int h, int nMode, CPoint pt, double dSlope,
                                 int nFirstCol, int nLastCol);
    void Krio_CutAboveByBaseLine(unsigned char* pImage, int w, int h, int nMode, CPoint pt, double dSlope,
                                 int nFirstCol, int nLastCol);
    void Krio_CutByBaseLine(unsigned char* pImage, int w, int h, int nMode, CPoint ptTop, CPoint ptBottom,
                            double dSlope, int nFirstCol, int nLastCol);
    void CutBaseLine_ClearLineToolong(CCharacterObjArr& row, float fSlopeBottom, CPoint ptBottom,
                                      float fSlopeTop, CPoint ptTop, int x0, int x1, unsigned char byValue,
                                      int nMaxRun, unsigned char* pImage, int w, int h);
    void CutBaseLine_ClearLineToolong_Bottom(CCharacterObjArr& row, float fSlopeBottom, CPoint ptBottom,
                                             float fSlopeTop, CPoint ptTop, int x0, int x1,
                                             unsigned char byValue, int nMaxRun, unsigned char* pImage,
                                             int w, int h);
    void CutBaseLine_ClearLineToolong_Top(CCharacterObjArr& row, float fSlopeBottom, CPoint ptBottom,
                                          float fSlopeTop, CPoint ptTop, int x0, int x1, unsigned char byValue,
                                          int nMaxRun, unsigned char* pImage, int w, int h);
    void CutBaseLine_ClearLineToolong_Under(CCharacterObjArr& row, float fSlope, CPoint pt, int x0, int x1,
                                            unsigned char byValue, int nMaxRun, unsigned char* pImage,
                                            int w, int h);
    int Krio_GetArrPixel(CCharacterObjArr& row, int nOffset, float fSlope, int nMode, int nExpected,
                         CArray<CPoint, CPoint>& arrPoints);
    int Krio_GetArrPixel(CCharacterObjArr& row, float fSlope, CPoint pt, int xa, int xb, int nMode,
                         int nExpected, CArray<CPoint, CPoint>& arrPoints);
    int Krio_GetArrPixel(WordImg& line, int nMode, CArray<CPoint, CPoint>& arrPoints);
    int Krio_GetArrPixel(WordImg& line, int nOffset, float fSlope, int nMode, int nExpected,
                         CArray<CPoint, CPoint>& arrPoints);
    int Krio_CutBasePixel(CArray<CPoint, CPoint>& arrPoints, unsigned char* pImage, int w, int h);
    int Krio_CutBasePixel(CArray<CPoint, CPoint>& arrPoints, int nMode, unsigned char* pImage, int w, int h);
    int Krio_CutBasePixelOneline(CArray<CPoint, CPoint>& arrPoints, unsigned char* pImage, int w, int h);
    void Krio_SetPixelImage(unsigned char* pImage, int w, int h, CPoint pt1, CPoint pt2, unsigned char byValue);
    void Krio_SetPixelImage(unsigned char* pImage, int w, int h, int nMode, CPoint pt1, CPoint pt2,
                            unsigned char byValue);
    void Krio_SetPixelOneLine(unsigned char* pImage, int w, int h, CPoint pt1, CPoint pt2, unsigned char byValue);

    // ----- Noise removal and flood fill -----
    void ClearNoiseRect(unsigned char* pImage, int W, int H, CRect rect);
    void TrimLeftRight(unsigned char* pImage, int W, int H, CRect& rect, int nMode);
    int Krio_FilterCharStickTopBottom(unsigned char* pContainer, int& nWidth, int& nHeight, int& nCutTop,
                                      int& nCutBottom, int nStride, unsigned char* pOut);
    int Krio_FilterCharStickleftright(unsigned char* pContainer, int& nWidth, int& nHeight, int& nCutLeft,
                                      int& nCutRight, int nStride, unsigned char* pOut);
    void Krio_RemoveNoiseStick(unsigned char* pGray, unsigned char* pBinary, int W, int H, int nMinRun);

    // ----- Rectangle geometry -----
    int Krio_GetPointRect(CRect rectA, CRect rectB);
    int GetPointRect(CRect rectA, CRect rectB);
    int Krio_GetPointRect(CRect& rectA, CRect& rectB, int nScale);
    int GetEreaRect(CRect rect);
    CRect Krio_MergeRect(CRect rectA, CRect rectB);
    void GetBoundRect(CRect rectA, CRect rectB, CRect& rectOut);
    int Krio_GetAreaRect(CRect rectA, CRect rectB);
    bool Krio_isTheSameArea(CRect* pRectA, CRect* pRectB, float fTolerance);
    bool Krio_IsSameRect(CRect* pRectA, CRect* pRectB, float fTolerance);
    bool Krio_IsSameRect(CRect* pRectA, CRect* pRectB, int nCharWidth, int nCharHeight);
    bool Krio_isRectInterArrayRect(CRect rect, CRect* pRects, int n);
    bool Krio_isRectInterArrayRect(CRect rect, CRect* pRects, int n, int& nIndex);
    int Krio_isRectInterArrayRect(RegionObj region, RegionObjArr& arrRegions);
    bool Krio_isRectInterArrayRect(CRect rect, CCharacterObjArr& row, int& nIndex);
    int Krio_isRectInterArrayRect(CRect rect, CCharacterObjArr& row);
    int Krio_isRectInterArrayRect_forCut(CRect rect, CCharacterObjArr& row, int& nIndex);
    int Krio_isRectInterArrayRect_forCut(CRect rect, WordImg& line, int& nIndex);
    bool Krio_isTheSameRect(CRect rect, CCharacterObjArr& row, int nSkip, int& nIndex);
    float Krio_GetAreaInterset(CRect rect, CCharacterObjArr& row, int nSkip, int& nIndex);
    int Krio_DisTanceArRect(CCharacterObjArr& row);
    int PLCheckRectIntersect(CCharacterObjArr& row, int& nCount);

    // ----- Character-row measurements -----
    float Krio_GetHeightChar(CCharacterObjArr& row);
    float Krio_GetHeightChar(CCharacterObjArr& row, CArray<int, int>& arrFlags);
    float Krio_GetHeightChar(CArray<CRect, CRect&>& arrRects);
    float Krio_GetWidthChar(CCharacterObjArr& row);
    float Krio_GetWidthChar(CCharacterObjArr& row, int nSkip);
    float Krio_GetWidthChar(CCharacterObjArr& row, CArray<int, int>& arrFlags);
    float Krio_GetWidthChar(CArray<CRect, CRect&>& arrRects);
    float Krio_GetDisChar(CCharacterObjArr& row, int nMode);
    float Krio_GetDisChar_Vertical(CCharacterObjArr& row, int nMode);
    int Krio_GetAverMiny(CCharacterObjArr& row);
    int Krio_GetAverMaxy(CCharacterObjArr& row);
    int Krio_GetAverMiny(CCharacterObjArr& row, CArray<int, int>& arrFlags);
    int Krio_GetAverMaxy(CCharacterObjArr& row, CArray<int, int>& arrFlags);
    bool GetyAverTopBottom(CCharacterObjArr& row, int& nTop, int& nBottom);
    bool GetyAverLeftRight_Vertical(CCharacterObjArr& row, int& nLeft, int& nRight);
    void Krio_GetOverPound(CCharacterObjArr& row, int& nLeft, int& nRight, int& nTop, int& nBottom, int nSkip);
    void Krio_GetOverPound_Zoom(CCharacterObjArr& row, int& nLeft, int& nRight, int& nTop, int& nBottom,
                                int nZoom);
    int Krio_maxofminy(WordImg& line);
    int Krio_maxofminy(CCharacterObjArr& row);
    int Krio_minofmaxy(WordImg& line);
    int Krio_minofmaxy(CCharacterObjArr& row);
    float Krio_GetAverageHeightCharObj(CCharacterObjArr* pRow, int n);
    float Krio_GetAverageWidthCharObj(CCharacterObjArr* pRow, int n);
    float Krio_GetAverageHeight(CRect* pRects, int n);
    float GetDistanceChar(CCharacterObjArr* pRow, int nCharWidth);
    float GetAverDisArrRect(CCharacterObjArr& row);
    int GetWidthAvrExactly(CCharacterObjArr* pRow, int nCharHeight, int& nCount, int nWanted);
    void ZoomRect(CRect& rect, int nZoom);
    void ZoomRect(CCharacterObj& obj, int nZoom);
    void ZoomArrayRect(CCharacterObjArr& row, int nZoom);

    // ----- Grouping tests -----
    bool Krio_isOnePlate(CCharacterObjArr& rowU, CCharacterObjArr& rowL, int minU, int maxU, int minL,
                         int maxL, float fTolerance, float fGap, int nMode);
    // Lower is better; there is no failure value.
    float Krio_GetError2Group(CCharacterObjArr& rowA, CCharacterObjArr& rowB);
    // nWhich is written only when the result is true.
    bool Krio_isSameGroup(CCharacterObjArr& rowA, CCharacterObjArr& rowB, int& nWhich);
    // arrKeep holds row indices; kept objects come out with type 2.
    void Krio_RemoveObjectNotUse(CCharacterObjArr& row, CArray<int, int>& arrKeep);
    // Returns the row's new size.
    int Krio_RemoveObjectNotUse(CCharacterObjArr& row, WordImgArr& arrLines);
    // Objects used by a merge come out typed 1 even when the search fails.
    bool Krio_FindObject(CCharacterObjArr& row, int x0, int x1, int y0, int y1, int w, int h,
                         CCharacterObj& objOut);
    // Regions used come out with m_nMark 1 even when the search fails.
    bool Krio_FindObject(RegionObjArr& arrRegions, int x0, int x1, int y0, int y1, int w, int h,
                         CCharacterObj& objOut);
    // pt1/fSlope1 is the expected top line and pt2/fSlope2 the bottom; X and m limit how far left
    // a match may start.
    bool Krio_FindObject2(CCharacterObjArr& row, int k, int X, CPoint pt1, float fSlope1, CPoint pt2,
                          float fSlope2, int w, int h, int m, CCharacterObj& objOut);
    // Count bounds are exclusive: nA in (a, b), nB in (c, d).
    bool Krio_isOnePlate(WordImg& lineA, WordImg& lineB, int a, int b, int c, int d);
    bool Krio_isOnePlate_RAW(WordImg& lineA, WordImg& lineB);
    // Exclusive bounds with another pairing: rowA's count in (a, c), rowB's in (b, d). May remove
    // an end object from either row.
    bool Krio_isOnePlate_SURE(CCharacterObjArr& rowA, CCharacterObjArr& rowB, int a, int b, int c, int d);
    bool Krio_isOnePlate(CCharacterObjArr& rowA, CCharacterObjArr& rowB);
    // pt1/fSlope1 is matched against the region's bottom and pt2/fSlope2 against its top, the
    // reverse of Krio_FindObject2.
    float Krio_GetErrorObjectNewWithGroup(CCharacterObjArr& row, float fSlope1, CPoint pt1, float fSlope2,
                                          CPoint pt2, RegionObj& region);
    // Sorts and prunes row in place; groups receives copies of the objects.
    int FindGroupCharHaveAllInfor_Angle(CCharacterObjArr& row, float fMaxErr, int nMinCount, int nMaxCount,
                                        CCharacterObjGroupArr& groups);

    // ----- Point geometry -----
    static double DisTanCe2Pixel(CPoint ptA, CPoint ptB);
    int Krio_OnWhichSide(int x1, int y1, int x2, int y2, int x, int y);
    static void DisTanCe3Pixel(CPoint ptA, CPoint ptB, CPoint ptP, double& dDistance, int nSigned);
    static double FindDISMax(CArray<CPoint, CPoint>& arrPoints, int k, int i, int j, int& iOut, int& jOut);

    // ----- Object state -----
    // Weight 1 / e^(i * 0.75 / 25.5), filled by Krio_InitExpArr.
    float m_fExpWeight[256];

    // Segmentation parameter record: tuning values of the character
    // segmentation, set by the constructor and by the "CharRecog" keys.
    float MinRatioWidthAngle;
    float MaxRatioWidthAngle;
    int DeltaCutUnderBaseLine;
    int UseReFindLeftRight;
    int UseOcrForBreakChar;
    int LevelBreakChar;
    // Divisor of two rows' total count in Krio_GetError2Group; 0 skips the division.
    int NumCharMajarity;
    int DeltaCutAboveBaseLine;
    int ModeRotateAndPush;
    int dinhbien;
    int colechtrai;
    int HightBreakChar;
    int AngleMinforRotate;
    int MaxAngle2MovePlateLine;
    int MaxAngleForRaw;
    int CharWidthSmall;
    int ThreshMonoVerRot;
    int MatricMonoVerRot;
    int ThresDiffPercentVerRot;
    int ThreshMonoHorRot;
    int MatricMonoHorRot;
    int ThresDiffPercentHorRot;
    int StickSymBolTop;
    int MaxGrayforMono;
    int GetCharByReakeTooMuch;
    // Allowed relative height error of a merged box in Krio_FindObject, as a fraction of h.
    float RatioSizeFindObject;
    int SmoothRectbyDirty;
    int ModeBreakAgain;
    int ClearTempOnTopRight;
    int ClearTempOnTopLeft;
    int RemoveObjectNotGoodBeforBaseline;
    float StepLevelFilterOneChar;
    int GrayMaxForFilterTwoStick;
    int maxObjobjectForRotate;
    int ExpandGrayThresh;
    int UseFilterRemoveMaskPlate;
    int TempGrayColorWhite;
    int PerCentMonoTempWhite;
    float PerCentWidthFindCol;
    int SelectThreshNew;
    int MaxLenghtForCut;
    int MaxWidthForGetChar;
    int CharStateVeryClear;
    // Allowed width error of a merged box in Krio_FindObject, as a fraction of w.
    float RatioDisFindObject;
    int BoundRectByStickNoise;
    int ModeRemoveNoiseOneRow;
    int UseSmoothImageEnhance;
    float RatioSplitChar;
    int UseNewBorder;
    int RadiusMonoEnhance;
    int UseEngineColor;
    int ExitPlateWhite2Row;
    // Krio_FindObject tests merges only while it holds fewer pieces than this, so 1 or less
    // disables the merge path.
    int MaxCountFindObject;
    int ModeHeightChar;
    // Non-zero lets Krio_isOnePlate take an upper row of 8 objects and a height ratio hA / hB of
    // 0.75 to 1.2.
    int UseEightCharPlate;
    int checkdownpercenmono;
    int CheckGrayForRotateAndPush;

    // Fifteen memo caches of grey-statistics records owned by the object.
    CArray<DATAAVERGRAY*, DATAAVERGRAY*> m_arrDataAver[15];

    // The records are keyed by image address. A kept buffer that takes a new
    // image tells the caches here: records of an image that started inside
    // begin .. begin + bytes - 1 are of an image that is gone and match no
    // query any more (as if its storage had been released).
    void RetireImageRecords(const unsigned char* begin, size_t bytes);

    // Row-count limits of the two-row plate search (parameter record).
    int MaxRaw1;
    int MaxRaw2;

    // The object owns the records of its caches: it is never copied.
    CImageUtility(const CImageUtility&) = delete;
    CImageUtility& operator=(const CImageUtility&) = delete;

private:
    // Built-in defaults of the parameter record (constructor).
    void InitSegParamDefaults();

    // Work buffers kept from call to call: the run table of the horizontal
    // line removal and the straightened copy of the plate border search.
    CKeptBuffer<int> m_runTable;
    CKeptBuffer<unsigned char> m_borderWork;
};

#endif // ZOR_IMAGEUTILITIES_H
