// Small image builders shared by the resampling, profile, container, line
// and noise tests.
#ifndef ZOR_TESTS_PROFILE_TEST_IMAGES_H
#define ZOR_TESTS_PROFILE_TEST_IMAGES_H

#include <string>
#include <vector>

#include "ImageUtilities.h"

namespace ptest {

// Row-major 8-bit image with its size.
struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    Image() = default;
    Image(int width, int height, unsigned char fill) : w(width), h(height), px((size_t)width * height, fill) {}
    unsigned char& at(int x, int y) { return px[(size_t)y * w + x]; }
    unsigned char at(int x, int y) const { return px[(size_t)y * w + x]; }
    unsigned char* data() { return px.data(); }
    void Fill(int x0, int y0, int x1, int y1, unsigned char v)  // inclusive box
    {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) at(x, y) = v;
    }
};

// Image from text rows: 'on' characters become 'ink', all others 'bg'.
inline Image FromRows(const std::vector<std::string>& rows, unsigned char ink, unsigned char bg, char on = '#')
{
    Image img((int)rows[0].size(), (int)rows.size(), bg);
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++)
            if (rows[y][x] == on) img.at(x, y) = ink;
    return img;
}

// Character object with the inclusive box (left, top, right, bottom).
inline CCharacterObj MakeChar(int left, int top, int right, int bottom)
{
    CCharacterObj o;
    o.m_nLeft = (short)left;
    o.m_nRight = (short)right;
    o.m_nTop = (short)top;
    o.m_nBottom = (short)bottom;
    return o;
}

}  // namespace ptest

#endif
