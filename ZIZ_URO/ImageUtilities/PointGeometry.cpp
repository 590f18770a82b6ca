// Point questions of the contour and corner code: distances between points,
// the side of a line on which a point lies, and the distance from a line.
#include "ImageUtilities.h"

#include <cmath>
#include <cstdlib>

double CImageUtility::DisTanCe2Pixel(CPoint ptA, CPoint ptB)
{
    int dx = ptA.x - ptB.x;
    int dy = ptA.y - ptB.y;
    int dy2 = dy * dy;
    double dx2 = (double)dx * (double)dx;
    return sqrt(dx2 + dy2);
}

int CImageUtility::Krio_OnWhichSide(int x1, int y1, int x2, int y2, int x, int y)
{
    // Cross product of P2 - P1 and P - P1.
    int c = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1);
    if (c > 0)
        return 2;
    if (c < 0)
        return 1;
    return 0;
}

void CImageUtility::DisTanCe3Pixel(CPoint ptA, CPoint ptB, CPoint ptP, double& dDistance, int nSigned)
{
    int ax = ptB.x - ptA.x;
    int ay = ptA.y - ptB.y;
    int nSquares = ax * ax + ay * ay;
    double dLength = sqrt((double)(float)nSquares);
    int nNum = ptP.y * ax + ptP.x * ay + (ptA.x * ptB.y - ptB.x * ptA.y);
    if (nSigned > 0)
        dDistance = (double)(float)nNum / dLength;
    else
        dDistance = abs((int)(float)nNum) / dLength;
}

double CImageUtility::FindDISMax(CArray<CPoint, CPoint>& arrPoints, int k, int i, int j, int& iOut, int& jOut)
{
    (void)k;
    iOut = i;
    jOut = j;
    CPoint ptI = arrPoints[i];
    CPoint ptJ = arrPoints[j];
    return DisTanCe2Pixel(ptI, ptJ);
}
