// Frame conversion and buffer helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ImageUtilities.h"

namespace {

// Image whose pixel (x, y) holds x + 10 * y (mod 256).
std::vector<unsigned char> Numbered(int w, int h)
{
    std::vector<unsigned char> img((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) img[y * w + x] = (unsigned char)(x + 10 * y);
    return img;
}

}  // namespace

TEST(CoreFrame, StandarRectClampsEachCoordinate)
{
    struct Case {
        CRect in;
        int minX, minY, maxX, maxY;
        CRect out;
    } cases[] = {
        {CRect(-5, -3, 50, 40), 0, 0, 31, 23, CRect(0, 0, 31, 23)},
        {CRect(3, 4, 5, 6), 0, 0, 31, 23, CRect(3, 4, 5, 6)},
        // Both ends outside on the same side.
        {CRect(40, 30, 45, 35), 0, 0, 31, 23, CRect(31, 23, 31, 23)},
        // Minimum above maximum (an empty image): left/top end at the
        // maximum, right/bottom at the minimum.
        {CRect(2, 2, 5, 5), 0, 0, -1, -1, CRect(-1, -1, 0, 0)},
    };
    for (const Case& c : cases) {
        CRect r = c.in;
        StandarRect(r, c.minX, c.minY, c.maxX, c.maxY);
        EXPECT_EQ(c.out.left, r.left);
        EXPECT_EQ(c.out.top, r.top);
        EXPECT_EQ(c.out.right, r.right);
        EXPECT_EQ(c.out.bottom, r.bottom);
        CRect s = c.in;
        CImageUtility::Krio_StandarRect(&s, c.minX, c.minY, c.maxX, c.maxY);
        EXPECT_EQ(0, std::memcmp(&r, &s, sizeof(CRect)));
    }
}

TEST(CoreFrame, GetDataInRectOfImageCopiesRightAndBottomExclusive)
{
    const int w = 32, h = 24;
    std::vector<unsigned char> img = Numbered(w, h);
    unsigned char* pOut = new unsigned char[5];  // replaced by the call
    int wOut = 0, hOut = 0;
    EXPECT_EQ(1, GetDataInRectOfImage(img.data(), w, h, CRect(10, 5, 20, 8), wOut, hOut, pOut));
    ASSERT_EQ(10, wOut);
    ASSERT_EQ(3, hOut);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 10; c++) EXPECT_EQ(img[(5 + r) * w + 10 + c], pOut[r * 10 + c]);

    // Reaching past the right edge: cut at the border.
    EXPECT_EQ(1, GetDataInRectOfImage(img.data(), w, h, CRect(28, 0, w + 5, 2), wOut, hOut, pOut));
    EXPECT_EQ(4, wOut);
    EXPECT_EQ(2, hOut);
    EXPECT_EQ(img[w + 31], pOut[1 * 4 + 3]);

    // The full rectangle and empty or inverted ones copy the whole image.
    for (CRect rc : {CRect(0, 0, w, h), CRect(5, 5, 5, 9), CRect(9, 9, 3, 3), CRect(40, 0, 50, 5)}) {
        EXPECT_EQ(1, GetDataInRectOfImage(img.data(), w, h, rc, wOut, hOut, pOut));
        EXPECT_EQ(w, wOut);
        EXPECT_EQ(h, hOut);
        EXPECT_EQ(0, std::memcmp(img.data(), pOut, img.size()));
    }
    delete[] pOut;
}

TEST(CoreFrame, GetSubImageCopiesInclusiveAndWritesTheClampBack)
{
    const int w = 32, h = 24;
    std::vector<unsigned char> img = Numbered(w, h);
    CImageUtility u;
    unsigned char* pOut = nullptr;
    int wOut = 0, hOut = 0;
    CRect rc(10, 5, 20, 8);
    ASSERT_EQ(1, u.Krio_GetSubImage(img.data(), w, h, rc, pOut, wOut, hOut));
    EXPECT_EQ(11, wOut);
    EXPECT_EQ(4, hOut);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 11; c++) EXPECT_EQ(img[(5 + r) * w + 10 + c], pOut[r * 11 + c]);

    CRect big(-3, 20, 40, 30);
    ASSERT_EQ(1, u.Krio_GetSubImage(img.data(), w, h, big, pOut, wOut, hOut));
    EXPECT_EQ(0, big.left);
    EXPECT_EQ(20, big.top);
    EXPECT_EQ(w - 1, big.right);
    EXPECT_EQ(h - 1, big.bottom);
    EXPECT_EQ(w, wOut);
    EXPECT_EQ(4, hOut);

    // Empty after clamping: 0, the output is left alone.
    unsigned char* pKeep = pOut;
    CRect empty(9, 9, 3, 12);
    EXPECT_EQ(0, u.Krio_GetSubImage(img.data(), w, h, empty, pOut, wOut, hOut));
    EXPECT_EQ(pKeep, pOut);
    delete[] pOut;
}

TEST(CoreFrame, Convert2GrayWeighsTheMiddleByteTwice)
{
    // Two pixels per row, row stride 8 (2 bytes of padding).
    const unsigned char src[16] = {10, 20, 30, 255, 255, 255, 99, 99,
                                   0,  0,  4,  7,   1,   0,   99, 99};
    unsigned char dst[4] = {};
    Convert2Gray(const_cast<unsigned char*>(src), 2, 2, 8, dst);
    EXPECT_EQ(20, dst[0]);
    EXPECT_EQ(255, dst[1]);
    EXPECT_EQ(1, dst[2]);  // (0 + 0 + 8) >> 3
    EXPECT_EQ(2, dst[3]);  // (14 + 4 + 0) >> 3
}

TEST(CoreFrame, ConvertMatOneChannelRegionIsPacked)
{
    cv::Mat full(6, 9, CV_8UC1);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 9; x++) full.at<unsigned char>(y, x) = (unsigned char)(x + 10 * y);
    cv::Mat view = full(cv::Rect(2, 1, 4, 3));  // step 9 > width 4
    ASSERT_FALSE(view.isContinuous());
    unsigned char* p = new unsigned char[3];  // freed by the call
    ConvertMatToByteArray(view, p);
    ASSERT_NE(nullptr, p);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(full.at<unsigned char>(1 + y, 2 + x), p[y * 4 + x]);
    delete[] p;
}

TEST(CoreFrame, ConvertMatThreeChannelsKeepsTheStep)
{
    cv::Mat full(5, 7, CV_8UC3);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 7; x++) full.at<cv::Vec3b>(y, x) = cv::Vec3b(x, y, x + y + 100);
    // Region view whose last row ends where the parent's data ends.
    cv::Mat view = full(cv::Rect(4, 2, 3, 3));
    size_t step = view.step[0];
    ASSERT_EQ(21u, step);
    unsigned char* p = nullptr;
    ConvertMatToByteArray(view, p);
    ASSERT_NE(nullptr, p);
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 3; x++) {
            cv::Vec3b v = view.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; c++) EXPECT_EQ(v[c], p[y * step + 3 * x + c]);
        }
        for (size_t b = 9; b < step; b++) EXPECT_EQ(0, p[y * step + b]);  // padding
    }

    // A continuous matrix: one packed copy (the previous buffer is freed).
    cv::Mat cont(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
    ConvertMatToByteArray(cont, p);
    ASSERT_NE(nullptr, p);
    const unsigned char expected[12] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    EXPECT_EQ(0, std::memcmp(expected, p, 12));
    delete[] p;
}

TEST(CoreFrame, ConvertMatSignedBytesAreCopiedLikeUnsigned)
{
    // Signed 8-bit samples are 8-bit too: copied byte for byte, 1 channel
    // packed and 3 channels with the matrix step.
    cv::Mat grey(4, 6, CV_8SC1);
    cv::Mat colour(3, 5, CV_8SC3);
    for (int y = 0; y < grey.rows; y++)
        for (int x = 0; x < grey.cols; x++) grey.at<signed char>(y, x) = (signed char)(x - 10 * y);
    for (int y = 0; y < colour.rows; y++)
        for (int x = 0; x < colour.cols; x++) colour.at<cv::Vec3b>(y, x) = cv::Vec3b(x, 200 + y, 128);

    cv::Mat gView = grey(cv::Rect(1, 1, 3, 2));
    unsigned char* p = nullptr;
    ConvertMatToByteArray(gView, p);
    ASSERT_NE(nullptr, p);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) EXPECT_EQ(gView.ptr<unsigned char>(y)[x], p[y * 3 + x]);

    cv::Mat cView = colour(cv::Rect(2, 0, 3, 3));
    size_t step = cView.step[0];
    ConvertMatToByteArray(cView, p);
    ASSERT_NE(nullptr, p);
    for (int y = 0; y < 3; y++)
        for (int b = 0; b < 9; b++) EXPECT_EQ(cView.ptr<unsigned char>(y)[b], p[y * step + b]);
    delete[] p;
}

TEST(CoreFrame, ConvertMatOtherLayoutsGiveNull)
{
    for (int type : {CV_8UC2, CV_8UC4, CV_16UC1, CV_16UC3, CV_32FC1}) {
        cv::Mat m(3, 3, type, cv::Scalar::all(1));
        unsigned char* p = new unsigned char[4];  // freed even when nothing is made
        ConvertMatToByteArray(m, p);
        EXPECT_EQ(nullptr, p) << type;
    }
}

TEST(CoreFrame, BitmapFlipsSwapPaddedRows)
{
    // 3 x 2 bitmap: 9 bytes per row padded to 12.
    CImageUtility u;
    auto make = [] {
        unsigned char* p = new unsigned char[24];
        for (int i = 0; i < 24; i++) p[i] = (unsigned char)i;
        return p;
    };
    unsigned char* p = make();
    int w = 3, h = 2;
    EXPECT_EQ(1, u.LatImage(p, w, h, 0));
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(12 + i, p[i]);
        EXPECT_EQ(i, p[12 + i]);
    }
    EXPECT_EQ(3, w);
    EXPECT_EQ(2, h);

    // A negative height counts its magnitude in the stretch form.
    int hn = -2;
    EXPECT_EQ(1, u.StrethDataTo704x240(p, w, hn, -1));
    for (int i = 0; i < 24; i++) EXPECT_EQ(i, p[i]);
    EXPECT_EQ(-2, hn);

    // A positive mode changes nothing.
    unsigned char* pSame = p;
    EXPECT_EQ(1, u.StrethDataTo704x240(p, w, h, 1));
    EXPECT_EQ(1, u.LatImage(p, w, h, 5));
    EXPECT_EQ(pSame, p);
    delete[] p;

    // LatImage with a height of 0 replaces the bitmap by an empty buffer.
    p = make();
    int h0 = 0;
    EXPECT_EQ(1, u.LatImage(p, w, h0, 0));
    EXPECT_NE(nullptr, p);
    delete[] p;
}
