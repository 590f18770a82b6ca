// Image filtering primitives: free functions over plain 8-bit grey buffers
// (row-major, stride = width, passed as pointer, width, height). Rectangles
// are read with left and top inclusive, right and bottom exclusive unless a
// function says otherwise. Functions that hand back a new image take an
// unsigned char*& and free a non-null buffer passed in with array delete.
#ifndef ZOR_IMAGEFILTER_H
#define ZOR_IMAGEFILTER_H

#include "Array.h"
#include "MyTypes.h"
#include "ObjectDefine.h"
#include "ImageUtilities.h"

// ---------------------------------------------------------------------------
// Integral image and box means. The box mean of radius r averages the
// (2r + 1)-square window clipped to the image, truncated.

// Inclusive integral image: pTable[y*w + x] = sum of pixels (y' <= y, x' <= x).
void GetIntergalImage(unsigned char* pImage, int w, int h, int* pTable);
void GetIntergalImage_(unsigned char* pImage, int w, int h, int* pTable);
// Box means of radius r into pDst (pDst may equal pSrc); a window of
// 2r + 1 >= w or >= h leaves pDst a copy of pSrc. The memo array is not used.
void Krio_AverGrayRadius(unsigned char* pSrc, int w, int h, int r, unsigned char* pDst,
                         CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver);
void DS_8Bit_AverRadius(unsigned char* pSrc, int w, int h, int r, unsigned char* pDst);
// The same two with the caller's integral plane of at least w * h ints,
// which they overwrite.
void Krio_AverGrayRadius(unsigned char* pSrc, int w, int h, int r, unsigned char* pDst,
                         CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver, int* pIntegral);
void DS_8Bit_AverRadius(unsigned char* pSrc, int w, int h, int r, unsigned char* pDst, int* pIntegral);
// In-place box means of radius r with running sums (same result as above).
void Krio_SmoothImage(unsigned char* pImage, int w, int h, int r);
// pDst[i] = pTable[pSrc[i]] over w*h pixels.
void Krio_ConvertImageFuzzy(unsigned char* pSrc, int w, int h, unsigned char* pTable,
                            unsigned char* pDst);

// ---------------------------------------------------------------------------
// Background normalisation: pixels divided by a local background estimate
// and scaled to 128. All return 1 except the contrast measure.

int Krio_FilterStandardImage(unsigned char* pSrc, int w, int h, int nCharHeight, CRect rect,
                             unsigned char* pOut, unsigned char*& pMean,
                             CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver);
int Krio_FilterStandardImage_RemoveMask(unsigned char* pSrc, unsigned char* pMask, int w, int h,
                                        int nCharHeight, CRect rect, unsigned char* pOut,
                                        CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver);
// Masked local mean of radius r inside the rectangle, in place: only pixels
// whose mask byte is non-zero enter the means.
void AverGray_RemoveMask(unsigned char* pImage, unsigned char* pMask, int w, int h, int r, CRect rect);
int Krio_FilterStandardImage_Throught(unsigned char* pSrc, unsigned char* pUnused,
                                      unsigned char* pMeanIn, int w, int h, int nCharHeight,
                                      CRect rect, unsigned char* pMarks, unsigned char* pOut,
                                      CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver);
int Krio_FilterStandardImage_RemoveMask_1(unsigned char* pSrc, unsigned char* pMask, int w, int h,
                                          int nCharHeight, CRect rect, unsigned char (*pTable)[256],
                                          unsigned char* pOut);
// Mean absolute deviation from the box mean inside the rectangle.
int Krio_GetConTrassImage(unsigned char* pImage, int w, int h, int nCharHeight, CRect rect,
                          CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver);

// ---------------------------------------------------------------------------
// Buffer helpers: mirror, merge, rectangle clamp, cut-outs and resize.

void ConvertLeftToRightImage(unsigned char* pImage, int w, int h);
void ConvertRighttoLeftImage(unsigned char* pImage, int w, int h);
// pTarget[i] = 255 wherever pMarks[i] == value.
void Meger2DataImage(unsigned char* pTarget, unsigned char* pMarks, int w, int h, unsigned char value);
// Clamps the rectangle in place: top, left, right, bottom in that order.
void StandarRect_ImageFilter(CRect& rect, int minX, int minY, int maxX, int maxY);
void CopyImageRect(unsigned char* pSrc, int W, int H, unsigned char* pDst, CRect rDes);
void Krio_GetDataInRectOfImage_FULL_2(unsigned char* pSrc, int lWidth, int lHeight, CRect rect,
                                      int& wOut, int& hOut, unsigned char*& pOut);
// Resize by separate factors (output = size / factor); 0 when the result is empty.
int ResizeImage8bit(unsigned char* pSrc, int w, int h, unsigned char*& pOut, int& outW, int& outH,
                    double fx, double fy);

// ---------------------------------------------------------------------------
// Weighted smoothing and median with separate horizontal and vertical radii.

int SmoothImageByGau(unsigned char* pSrc, int w, int h, int rx, int ry, unsigned char* pOut);
void FilterTrungVi_SegMen(unsigned char* pSrc, int w, int h, int rx, int ry, unsigned char* pOut);

// ---------------------------------------------------------------------------
// Plate light balancing: flattens a horizontal brightness gradient.

int Filterbalancedlight(unsigned char* pImage, unsigned char* pMask, int w, int h, CRect* pRect,
                        int nPercent);
int FixPlateByLight_(unsigned char* pImage, int w, int h, CCharacterObjArr& arrStripes, int nUnused,
                     int nThresh);

// ---------------------------------------------------------------------------
// Grey histograms, percentile searches and the histogram memo.

// Memoised histogram of the central band of the rectangle (every second row
// and column); appends one record to the cache per new key.
void Krio_GetData_Total_InRect_1(unsigned char* pImage, int w, int h, int left, int right, int top,
                                 int bottom, int* pHist, int& nCount,
                                 CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver);
// Plain histogram of every pixel of the central band.
void Krio_GetData_Total_InRect_1(unsigned char* pImage, int w, int h, int left, int right, int top,
                                 int bottom, int* pHist, int& nCount);
// Nearest-bin percentile search continuing from the walk state (bin, cumulative count).
void Krio_GetThreshByPercent_Total_Optial(int* pHist, int nTotal, int nPercent, int& nThresh, int n,
                                          int& nWalkBin, int& nWalkCount);
void Krio_GetThreshByPercent_Total(int* pHist, int nTotal, int nPercent, int& nThresh, int n);
// Histogram of the rectangle's pixels whose mask byte is 0.
void AnalyseGrayRect_RectandMask(unsigned char* pImage, unsigned char* pMask, int w, int h,
                                 CRect rect, int* pHist, int n);
// Index of the first cache record of that image and size, or -1.
int FindPosSameData(unsigned char* pImage, int w, int h, CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver);
void ExportDataAver();
void ResetDataAver();

// ---------------------------------------------------------------------------
// Binarisation: ink 0, background 255.

int MonoImage_MinMaxGray(unsigned char* pImage, int w, int h, unsigned char* pOut, int& nThresh,
                         CArray<DATAAVERGRAY*, DATAAVERGRAY*>& arrDataAver, int nPolarity);
void Krio_MonoImageByThresh_Total(unsigned char* pImage, int w, int h, unsigned char* pOut,
                                  int nThresh, unsigned char* pUnused, int nPolarity);
void Krio_MonoImageByThresh(unsigned char* pImage, unsigned char* pMask, int w, int h,
                            unsigned char* pOut, int nThresh);
void Krio_DS_8Bit_Gray_MonoImage_Ver(unsigned char* pImage, int w, int h, int nOffset, int r,
                                     int nPercent, unsigned char* pOut);
void Krio_DS_Gray_MonoImage_Hor(unsigned char* pImage, int w, int h, int nOffset, int r,
                                int nPercent, unsigned char* pOut);
void Krio_HadCalculateArr(int nRadius, int nPercent, int nOffset, int nStep,
                          unsigned char*& pThreshTable, unsigned char*& pMeanTable);
void Krio_MonoImage_Hor_Raw(unsigned char* pImage, int w, int h, int nRadius, int nEdge,
                            unsigned char* pOut, int nStep, int nFirstRow, int nLastRow,
                            unsigned char* pThreshTable, unsigned char* pMeanTable);
void Krio_MonoImage_Horizontal(unsigned char* pImage, int w, int h, int nUnused, int nEdge,
                               unsigned char* pOut, unsigned char*& pMeanRow,
                               unsigned char*& pMarkRow);

// ---------------------------------------------------------------------------
// Skew slopes from 0/1 character containers (0 = ink).

void Krio_GetAnglefromCharcontainer_Hor(unsigned char* pContainer, int w, int h, float& fAngle,
                                        CPoint& ptUnused, int nSide, float f1, float f2,
                                        int nDivisor, int* pAgreement);
void Krio_GetAnglefromCharcontainer(unsigned char* pContainer, int w, int h, float& fAngle,
                                    CPoint& ptUnused, int& nUsedWidth, int nSide);
int GetAccArrValue(CArray<float, float>& arrValues);
void Krio_GetAnglefromCharcontainer_Hor_Private(unsigned char* pContainer, int w, int h,
                                                float& fAngle, CPoint& ptUnused, float f1, float f2,
                                                int nDivisor, int* pAgreement);
void GetAngleCharcontainer_Hor(unsigned char* pContainer, int w, int h, float& fAngle,
                               CPoint& ptUnused, int nSide);
void Krio_GetAnglefromCharcontainer(unsigned char* pContainer, int w, int h, float& fAngle,
                                    CPoint& ptUnused);
void Krio_GetAnglefromCharcontainerLimH_Hor(unsigned char* pContainer, int w, int h, float& fAngle,
                                            CPoint& ptUnused, int nHeightLimit, int nSide);
int GetAnglefromCharcontainer_Q(unsigned char* pContainer, int w, int h, float& fAngle);
int GetAnglefromCharcontainer_Hor_Q(unsigned char* pContainer, int w, int h, float& fAngle);

// ---------------------------------------------------------------------------
// De-skew by shear and by rotation.

bool Krio_MoveLine_FULL_2(unsigned char* pSrc, int w, int h, unsigned char* pSkip, float fSlope,
                          int& wOut, int& hOut, unsigned char*& pOut, CRect& rect1, CRect& rect2,
                          int nUnused1, float& fAngle, int nUnused2, int nFillFlag, int nMaxAngle,
                          int nMinAngle, int nWiden, int nMinWidth);
bool Krio_RotatePlate_Release_FULL_2(unsigned char* pSrc, int w, int h, unsigned char* pSkip,
                                     CRect& rcPlate, CRect& rect2, float fSlope,
                                     unsigned char*& pOut, int& wOut, int& hOut, int nUnused1,
                                     float& fAngle, int nFillFlag, int nUnused2, int nMinAngle,
                                     int nMaxAngle);
// Always 0; touches none of its arguments.
int Krio_GetStdPlate_AS(unsigned char*, int, int, int&, int&, unsigned char*&, float&, double, CRect&,
                        CRect&, int, int, int, float, int, unsigned char*&, CPoint*&, unsigned char*&,
                        CPoint*&, unsigned char*&, int&, bool&, int, int, int);

// ---------------------------------------------------------------------------
// Border following and skew from traced borders. Direction tables hold
// (dx, dy) pairs; index tables are 3 x 3 grids of direction indices.

extern signed char Krio_PixBoundV3[16];
extern signed char Krio_PixBoundIndex[9];
extern signed char Krio_PixBoundV3_[16];
extern signed char Krio_PixBoundIndex_[9];
extern signed char Krio_PixBound__[16];
extern signed char Krio_PixBound1[16];

double GetD(CPoint* pSeeds, int nSeeds, const unsigned char* pImage, int w, int h, const CRect& rect,
            unsigned char value, int nLengthPercent, int nDistFactor, int nMeanPercent,
            double dSlopeLimit, bool bHorizontal, unsigned char* pMark, CPoint* pBorder);
void Krio_ds_spread(const unsigned char* pImage, unsigned char* pMark, int w, int h, CPoint ptStart,
                    int nDirection, int value, signed char* pDirTable, int nDirCount, int nDirStride,
                    signed char* pIndexTable, int nIndexStride, CPoint* pBorder, int& nCount);
void Krio_Detect(CPoint* pPoints, int nFirst, int nLast, int nStep, int nMinLength, int nDistFactor,
                 int nMeanPercent, int& nBestLength, double& dSlope, double dSlopeLimit,
                 bool bHorizontal);
void Krio_Detect(const unsigned char* pImage, int w, int h, const CRect& rect, unsigned char value,
                 CPoint* pPoints, int nFirst, int nLast, int nStep, int nMinLength, int nDistFactor,
                 int nMeanPercent, int nUnused, int& nBestLength, double& dSlope, double dSlopeLimit);

// ---------------------------------------------------------------------------
// Ratio enhancement through the 256 x 256 enhancement table
// (table[fine-scale mean][coarse-scale mean]).

void CalculateExitValue(unsigned char** pTable, int k, int p);
void DS_8Bit_Enhance(unsigned char* pImage, int w, int h, int R, int nUnused1, int nUnused2, int top,
                     int bottom, int left, int right, unsigned char* pOut, unsigned char** pTable);
void DS_8Bit_Enhance(unsigned char* pImage, int w, int h, int R, int nUnused1, int nUnused2,
                     unsigned char* pOut, unsigned char** pTable);
void DS_8Bit_Enhance_Plate(unsigned char* pImage, int w, int h, int nUnused1, int r, int nOffset,
                           int nUnused2, int nUnused3, int nUnused4, unsigned char* pOut);
void GetIntergalImage_Rect(unsigned char* pImage, int w, int h, int* pTable, int top, int bottom,
                           int left, int right);
void DS_8Bit_AverRadiusCol(unsigned char* pSrc, int* pTable, int w, int h, int top, int bottom,
                           int left, int right, int r, unsigned char* pOut);
void DS_8Bit_AverRadiusCol(unsigned char* pSrc, int* pTable, int w, int h, int r, unsigned char* pOut);

// ---------------------------------------------------------------------------
// Local enhancement, edges and background estimation.

void Krio_8Bit_Local_enhancement(unsigned char* pImage, int w, int h, int r, int T, unsigned char* pOut);
void CalAveMaxMinUpg(unsigned char* pImage, int w, int h, int n,
                     unsigned char* pOutAve1, unsigned char* pOutMax1, unsigned char* pOutMin1,
                     unsigned char* pOutAve2, unsigned char* pOutMax2, unsigned char* pOutMin2,
                     unsigned char* pOutAve3, unsigned char* pOutMax3, unsigned char* pOutMin3,
                     unsigned char* pOutAve4, unsigned char* pOutMax4, unsigned char* pOutMin4);
void DS_8Bit_FindBackground(unsigned char* pImage, int w, int h, int n, int thr, unsigned char* pOut);
void DS_8Bit_Dat4(unsigned char* pImage, int w, int h, int nUnused, int p, unsigned char* pOut);
void DS_8Bit_Dat4_(unsigned char* pImage, int w, int h, int k, int p, unsigned char* pOut);
void DS_8Bit_Test1(unsigned char* pImage, int w, int h, int r, int k, int nUnused1, int nUnused2,
                   int nUnused3, unsigned char* pOut);
void Krio_DS_GetEdge(unsigned char* pImage, int w, int h, int thr, unsigned char* pOut);

// ---------------------------------------------------------------------------
// Windowed brightness filters and local means (m = mean of the input image).

void Krio_FilterShowChar(unsigned char* pImage, int w, int h, int r);
void Krio_FilterBrightness(unsigned char* pImage, int w, int h, int r);
void FilterBrightness(unsigned char* pImage, int w, int h, int r);
void Krio_AverGrayRadius_Min(unsigned char* pImage, int w, int h, int r, unsigned char* pOut);
void Krio_AverGrayNoKeepEdge(unsigned char* pImage, int w, int h, int r, unsigned char* pOut);
void Krio_AverGrayNoKeepEdge2(unsigned char* pImage, int w, int h, CRect rect, int r, unsigned char* pOut);
void Krio_AverGrayNoKeepEdge4Rect(unsigned char* pImage, int w, int h, CRect rect, int r,
                                  unsigned char* pOut);

// ---------------------------------------------------------------------------
// Brightness filtering limited to a rectangle, with or without a mask.

void FilterBrightness_InRect(unsigned char* pImage, int w, int h, int rx, CRect rect, int ry);
void FilterBrightness_RemoveMask(unsigned char* pImage, unsigned char* pMask, int w, int h, int r,
                                 CRect rect);

// ---------------------------------------------------------------------------
// Plate accuracy and character shape checks.

int GetAccurencyPlate_AAA(float* pRecog, float* pError, int length, int nExpected1, int nExpected2,
                          bool bUnused, float fSize);
int is_0_O_ok_orC(unsigned char* pImage, int w, int h, char& ch);

#endif // ZOR_IMAGEFILTER_H
