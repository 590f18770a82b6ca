// Small builders shared by the geometry tests: utility objects with their
// weight table, character objects and rows from boxes.
#ifndef ZOR_TESTS_GEOMETRYTESTUTIL_H
#define ZOR_TESTS_GEOMETRYTESTUTIL_H

#include <gtest/gtest.h>

#include <vector>

#include "ImageUtilities.h"

struct Box
{
    int left, top, right, bottom;
};

inline CCharacterObj MakeObj(int left, int top, int right, int bottom, int pixels = 0)
{
    CCharacterObj o;
    o.m_nLeft = (short)left;
    o.m_nTop = (short)top;
    o.m_nRight = (short)right;
    o.m_nBottom = (short)bottom;
    o.m_nPixelCount = pixels;
    return o;
}

inline void AddObj(CCharacterObjArr& row, int left, int top, int right, int bottom, int pixels = 0)
{
    CCharacterObj o = MakeObj(left, top, right, bottom, pixels);
    row.Add(o);
}

inline void FillRow(CCharacterObjArr& row, const std::vector<Box>& boxes)
{
    row.RemoveAll();
    for (const Box& b : boxes)
        AddObj(row, b.left, b.top, b.right, b.bottom);
}

// Row of objects of the given inclusive heights (all 10 wide, side by side).
inline void RowOfHeights(CCharacterObjArr& row, const std::vector<int>& heights)
{
    row.RemoveAll();
    int x = 0;
    for (int h : heights) {
        AddObj(row, x, 0, x + 9, h - 1);
        x += 12;
    }
}

// Row of objects of the given inclusive widths (all 20 high, side by side).
inline void RowOfWidths(CCharacterObjArr& row, const std::vector<int>& widths)
{
    row.RemoveAll();
    int x = 0;
    for (int w : widths) {
        AddObj(row, x, 0, x + w - 1, 19);
        x += w + 2;
    }
}

inline void SetRowBox(CCharacterObjArr& row, int left, int top, int right, int bottom)
{
    row.m_nLeft = left;
    row.m_nTop = top;
    row.m_nRight = right;
    row.m_nBottom = bottom;
}

inline void SetFloats(CArray<float, float>& arr, const std::vector<float>& values)
{
    arr.RemoveAll();
    for (float v : values)
        arr.Add(v);
}

inline void SetInts(CArray<int, int>& arr, const std::vector<int>& values)
{
    arr.RemoveAll();
    for (int v : values)
        arr.Add(v);
}

// A utility object as the segmentation sets it up: defaults and weights.
class GeometryTest : public ::testing::Test
{
protected:
    GeometryTest() { util.Krio_InitExpArr(); }
    ~GeometryTest() override { util.EmptyDataarrDataAver(); }

    CImageUtility util;
};

#endif
