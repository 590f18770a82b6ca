// Mirror, merge, rectangle clamp, cut-outs and resize.
#include <gtest/gtest.h>

#include <memory>

#include "BasicTestUtil.h"

using namespace filtertest;

TEST(Mirror, BothDirectionsMirrorEveryRow)
{
    // Width 7 is odd, so the middle column maps to itself and must stay put.
    const int w = 7, h = 3;
    const Image src = RandomImage(w, h, 2);
    Image a = src, b = src;
    // Both mirror functions must give the same horizontal flip.
    ConvertLeftToRightImage(a.data(), w, h);
    ConvertRighttoLeftImage(b.data(), w, h);
    EXPECT_EQ(a, b);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) EXPECT_EQ(a[y * w + x], src[y * w + w - 1 - x]);
    // Flipping twice must restore the source.
    ConvertLeftToRightImage(a.data(), w, h);
    EXPECT_EQ(a, src);

    // A one-pixel-wide image has nothing to swap and must be unchanged.
    Image column = RandomImage(1, 5, 3), copy = column;
    ConvertRighttoLeftImage(column.data(), 1, 5);
    EXPECT_EQ(column, copy);
}

TEST(Meger2DataImage, MarkedPixelsBecomeBackground)
{
    const int w = 6, h = 4;
    const Image target = RandomImage(w, h, 4);
    Image marks(w * h, 0);
    // Pixel 8 holds 127, one below the value passed, and must keep its target pixel; pixels 1, 7
    // and 23 hold exactly 128 and turn to 255.
    marks[1] = 128, marks[7] = 128, marks[8] = 127, marks[23] = 128;
    Image out = target, marksCopy = marks;
    Meger2DataImage(out.data(), marks.data(), w, h, 128);
    for (int i = 0; i < w * h; i++) EXPECT_EQ(out[i], marks[i] == 128 ? 255 : target[i]) << i;
    // The mark buffer is only read.
    EXPECT_EQ(marks, marksCopy);
}

TEST(StandarRectImageFilter, ClampsInOrder)
{
    struct Case {
        CRect in;
        int minX, minY, maxX, maxY;
        CRect out;
    };
    const Case cases[] = {
        {CRect(-5, -5, 300, 300), 0, 0, 100, 50, CRect(0, 0, 100, 50)},
        {CRect(10, 20, 30, 40), 0, 0, 100, 50, CRect(10, 20, 30, 40)},
        // Crossed bounds: left and top end at the maximum, right and bottom at the minimum.
        {CRect(0, 0, 20, 20), 10, 10, 5, 5, CRect(5, 5, 10, 10)},
        {CRect(120, 60, -3, -8), 0, 0, 100, 50, CRect(100, 50, 0, 0)},
    };
    // Each side is clamped on its own and a crossed rectangle is never swapped: in the last case
    // left 120 drops to 100 and right -3 rises to 0.
    for (const Case& c : cases) {
        CRect r = c.in;
        StandarRect_ImageFilter(r, c.minX, c.minY, c.maxX, c.maxY);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
}

TEST(CopyImageRect, CopiesRowsOfTheRectangle)
{
    const int W = 10, H = 4;
    Image src(W * H);
    for (int i = 0; i < W * H; i++) src[i] = static_cast<unsigned char>(i);
    Image dst(6, 0xEE);
    // Right and bottom are exclusive: columns 2..4 of rows 1..2, and with pixel value 10y + x that
    // gives 12, 13, 14, 22, 23, 24.
    CopyImageRect(src.data(), W, H, dst.data(), CRect(2, 1, 5, 3));
    EXPECT_EQ(dst, (Image{12, 13, 14, 22, 23, 24}));
}

TEST(CopyImageRect, EmptyRectangleWritesNothing)
{
    // Negative width and height multiply to a positive size; a one-byte
    // destination shows that nothing is cleared.
    const int W = 10, H = 4;
    Image src(W * H, 9);
    std::unique_ptr<unsigned char[]> dst(new unsigned char[1]);
    dst[0] = 0x5A;
    CopyImageRect(src.data(), W, H, dst.get(), CRect(5, 3, 2, 1));
    // A zero-height rectangle likewise writes nothing.
    CopyImageRect(src.data(), W, H, dst.get(), CRect(2, 3, 5, 3));
    EXPECT_EQ(dst[0], 0x5A);
}

TEST(CopyImageRectDeathTest, RectangleWithoutWidthFailsTheDestinationCheck)
{
    Image src(40, 1), dst(12, 0);
    // Width 0 makes Width() * Height() zero, so no destination index passes the check; the regex
    // matches the assertion's text.
    EXPECT_DEATH(CopyImageRect(src.data(), 10, 4, dst.data(), CRect(5, 0, 5, 2)),
                 "\\(y - rDes.top\\)\\*w >= 0 && \\(y - rDes.top\\)\\*w < rDes.Width\\(\\)\\*rDes.Height\\(\\)");
    // Rows 3..5 run past the 4-row source: row 4 starts at 4 * 10 + 5 = 45, which is not below W *
    // H = 40.
    EXPECT_DEATH(CopyImageRect(src.data(), 10, 4, dst.data(), CRect(5, 3, 9, 6)),
                 "y\\*W \\+ rDes.left >= 0 && y\\*W \\+ rDes.left < W\\*H");
}

TEST(GetDataInRectOfImageFull2, CutsOutAndReplacesTheBuffer)
{
    const int W = 10, H = 4;
    Image src(W * H);
    for (int i = 0; i < W * H; i++) src[i] = static_cast<unsigned char>(i);
    unsigned char* out = new unsigned char[17];  // freed by the call
    int wOut = -1, hOut = -1;
    // Columns 7..9 of rows 1..3 form a 3 x 3 block whose values are 10y + x.
    Krio_GetDataInRectOfImage_FULL_2(src.data(), W, H, CRect(7, 1, 10, 4), wOut, hOut, out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(wOut, 3);
    EXPECT_EQ(hOut, 3);
    EXPECT_EQ(Image(out, out + 9), (Image{17, 18, 19, 27, 28, 29, 37, 38, 39}));

    // An empty cut-out reports its sizes, frees the old buffer and allocates nothing.
    Krio_GetDataInRectOfImage_FULL_2(src.data(), W, H, CRect(6, 3, 2, 1), wOut, hOut, out);
    // Width 2 - 6 = -4 and height 1 - 3 = -2 are reported as they are, and the pointer comes back
    // null.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(wOut, -4);
    EXPECT_EQ(hOut, -2);
}

TEST(GetDataInRectOfImageFull2DeathTest, RectangleWithoutWidthFailsTheCutOutCheck)
{
    Image src(40, 1);
    unsigned char* out = nullptr;
    int wOut = 0, hOut = 0;
    // A zero-width rectangle gives wOut * hOut = 0, so the first cut-out index fails.
    EXPECT_DEATH(Krio_GetDataInRectOfImage_FULL_2(src.data(), 10, 4, CRect(5, 0, 5, 2), wOut, hOut, out),
                 "xy >= 0 && xy < wOut\\*hOut");
    // Bottom 5 exceeds the 4 rows, so reading row 4 passes the source size of 40.
    EXPECT_DEATH(Krio_GetDataInRectOfImage_FULL_2(src.data(), 10, 4, CRect(0, 3, 2, 5), wOut, hOut, out),
                 "\\(deltaXY \\+ xyw\\) >= 0 && \\(deltaXY \\+ xyw\\) < lWidth\\*lHeight");
}

namespace {

// Holds the return code, the reported size and a copy of the pixels produced.
struct Resized {
    int ret, w, h;
    Image img;
};

// The pointer starts null, so a call that produces nothing leaves img empty; the source is copied
// because the call takes a non-const pointer.
Resized Resize(const Image& src, int w, int h, double fx, double fy)
{
    Resized r;
    unsigned char* out = nullptr;
    Image in = src;
    r.ret = ResizeImage8bit(in.data(), w, h, out, r.w, r.h, fx, fy);
    if (out != nullptr) {
        // The call allocates the result, so the wrapper copies r.w * r.h bytes and frees it with
        // delete[].
        r.img.assign(out, out + r.w * r.h);
        delete[] out;
    }
    return r;
}

} // namespace

TEST(ResizeImage8bit, ReducesByAreaMean)
{
    const int w = 20, h = 10;
    const Image src = RandomImage(w, h, 12);
    // A factor of 2 halves each side: 20 x 10 becomes 10 x 5.
    Resized r = Resize(src, w, h, 2.0, 2.0);
    ASSERT_EQ(r.ret, 1);
    ASSERT_EQ(r.w, 10);
    ASSERT_EQ(r.h, 5);
    // These expectations place destination (X, Y) over source columns 2X - 2..2X and rows 2Y -
    // 2..2Y, so (0, 0) sees only src[0] and (1, 1) the 3 x 3 corner block.
    EXPECT_EQ(r.img[0], src[0]);
    int sum = 0;
    for (int y = 0; y <= 2; y++)
        for (int x = 0; x <= 2; x++) sum += src[y * w + x];
    // The mean is truncated by integer division.
    EXPECT_EQ(r.img[1 * 10 + 1], sum / 9);
    // Block of destination (4, 2): rows 2..4, columns 6..8.
    sum = 0;
    for (int y = 2; y <= 4; y++)
        for (int x = 6; x <= 8; x++) sum += src[y * w + x];
    EXPECT_EQ(r.img[2 * 10 + 4], sum / 9);
}

TEST(ResizeImage8bit, EnlargesByReplication)
{
    const int w = 7, h = 5;
    const Image src = RandomImage(w, h, 13);
    // A factor of 0.5 doubles each side, and destination (X, Y) copies source (X / 2, Y / 2).
    Resized r = Resize(src, w, h, 0.5, 0.5);
    ASSERT_EQ(r.ret, 1);
    ASSERT_EQ(r.w, 14);
    ASSERT_EQ(r.h, 10);
    for (int Y = 0; Y < r.h; Y++)
        for (int X = 0; X < r.w; X++) ASSERT_EQ(r.img[Y * r.w + X], src[(Y / 2) * w + X / 2]) << X << "," << Y;

    // A horizontal factor of exactly 1 takes the vertical factor's rule.
    r = Resize(src, w, h, 1.0, 0.5);
    // The width stays 7 while the height doubles.
    ASSERT_EQ(r.w, 7);
    ASSERT_EQ(r.h, 10);
    for (int Y = 0; Y < r.h; Y++)
        for (int X = 0; X < r.w; X++) ASSERT_EQ(r.img[Y * r.w + X], src[(Y / 2) * w + X]) << X << "," << Y;
}

TEST(ResizeImage8bit, UnitFactorsCopyAndEmptyResultsReturnZero)
{
    const Image src = RandomImage(9, 4, 14);
    Resized r = Resize(src, 9, 4, 1.0, 1.0);
    EXPECT_EQ(r.ret, 1);
    // Unit factors return 1 and an exact copy.
    EXPECT_EQ(r.img, src);

    struct Case {
        double fx, fy;
        int w, h;
    };
    // Sizes are reported even when nothing is produced; two negative sizes
    // are still empty.
    const Case empty[] = {{10.0, 1.0, 0, 4}, {1.0, 5.0, 9, 0}, {-1.0, -1.0, -9, -4}};
    // 9 / 10 and 4 / 5 truncate to a zero side, and factors of -1 give -9 x -4; every case returns
    // 0.
    for (const Case& c : empty) {
        unsigned char sentinel = 1;
        unsigned char* out = &sentinel;  // never freed when nothing is produced
        int ow = 0, oh = 0;
        Image in = src;
        EXPECT_EQ(ResizeImage8bit(in.data(), 9, 4, out, ow, oh, c.fx, c.fy), 0);
        // When nothing is produced the caller's pointer is neither freed nor replaced.
        EXPECT_EQ(out, &sentinel);
        EXPECT_EQ(ow, c.w);
        EXPECT_EQ(oh, c.h);
    }
}
