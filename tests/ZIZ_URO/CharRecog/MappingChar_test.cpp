// Normalisation of character images to the 16 by 16 pattern.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "MappingChar.h"
#include "ModelFixtures.h"

namespace {

std::vector<unsigned char> Map(std::vector<unsigned char> image, int width, int height) {
  std::vector<unsigned char> out(256, 77);
  EXPECT_EQ(1, MappingCharTo16x16(image.data(), width, height, out.data()));
  return out;
}

// Output columns that hold ink in any row.
std::set<int> InkColumns(const std::vector<unsigned char>& pattern) {
  std::set<int> cols;
  for (int i = 0; i < 256; ++i)
    if (pattern[i] == 0) cols.insert(i % 16);
  return cols;
}

std::set<int> InkRows(const std::vector<unsigned char>& pattern) {
  std::set<int> rows;
  for (int i = 0; i < 256; ++i)
    if (pattern[i] == 0) rows.insert(i / 16);
  return rows;
}

std::vector<unsigned char> ColumnImage(int width, int height, int column) {
  std::vector<unsigned char> img(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) img[static_cast<size_t>(y) * width + column] = 1;
  return img;
}

std::vector<unsigned char> RowImage(int width, int height, int row) {
  std::vector<unsigned char> img(static_cast<size_t>(width) * height, 0);
  for (int x = 0; x < width; ++x) img[static_cast<size_t>(row) * width + x] = 1;
  return img;
}

struct UniformCase {
  int width, height;
  unsigned char value;
  int inkColumns;  // ink in columns 0 .. inkColumns - 1 of every row
};

TEST(MappingCharTo16x16, UniformImages) {
  const UniformCase cases[] = {
      {20, 20, 1, 16}, {32, 32, 1, 16}, {10, 24, 1, 16}, {5, 10, 1, 5}, {1, 1, 1, 1}, {100, 40, 1, 16},
      {20, 20, 0, 0},  {7, 3, 0, 0},    {16, 40, 0, 0},  {64, 64, 0, 0}, {3, 90, 0, 0},
  };
  for (const UniformCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " value " + std::to_string(c.value));
    std::vector<unsigned char> out = Map(std::vector<unsigned char>(c.width * c.height, c.value), c.width, c.height);
    for (int i = 0; i < 256; ++i) ASSERT_EQ((i % 16) < c.inkColumns ? 0 : 255, out[i]) << "byte " << i;
  }
}

TEST(MappingCharTo16x16, SixteenBySixteenIsCopiedUnchanged) {
  std::vector<unsigned char> img(256);
  for (int i = 0; i < 256; ++i) img[i] = static_cast<unsigned char>(i * 7);
  EXPECT_EQ(img, Map(img, 16, 16));
}

TEST(MappingCharTo16x16, NoPixelsGiveAllBackground) {
  std::vector<unsigned char> img(16, 1);
  EXPECT_EQ(std::vector<unsigned char>(256, 255), Map(img, 0, 16));
  EXPECT_EQ(std::vector<unsigned char>(256, 255), Map(img, 16, -3));
  std::vector<unsigned char> out(256, 0);
  MappingCharTo16x16(nullptr, 16, 16, out.data());
  EXPECT_EQ(std::vector<unsigned char>(256, 255), out);
}

// Narrow images keep their width; widths 7 to 15 sample the nearest column.
TEST(MappingCharTo16x16, NarrowAndMediumWidthsSampleColumns) {
  struct Case {
    int width, column;
    std::set<int> expected;
  };
  const Case cases[] = {
      {6, 0, {0}},     {6, 5, {5}},         {10, 0, {0, 1}},    {10, 1, {2, 3}},
      {10, 2, {4}},    {10, 3, {5, 6}},     {10, 9, {15}},      {15, 14, {15}},
      {15, 0, {0, 1}}, {12, 5, {7}},     {12, 6, {8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + " column " + std::to_string(c.column));
    std::vector<unsigned char> out = Map(ColumnImage(c.width, 10, c.column), c.width, 10);
    EXPECT_EQ(c.expected, InkColumns(out));
    EXPECT_EQ(16u, InkRows(out).size());
  }
}

TEST(MappingCharTo16x16, ShortImagesSampleRows) {
  struct Case {
    int height, row;
    std::set<int> expected;
  };
  // Row 4 of 10: output rows 7 (7 x 10/16 = 4.375); row 8 lands exactly on 5.
  const Case cases[] = {{10, 3, {5, 6}}, {10, 0, {0, 1}}, {10, 9, {15}}, {10, 4, {7}},
                        {10, 5, {8, 9}}, {4, 1, {4, 5, 6, 7}}, {1, 0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("height " + std::to_string(c.height) + " row " + std::to_string(c.row));
    std::vector<unsigned char> out = Map(RowImage(10, c.height, c.row), 10, c.height);
    std::set<int> expected = c.expected;
    // A one-row image fills every output row with that row.
    if (c.height == 1)
      for (int k = 0; k < 16; ++k) expected.insert(k);
    EXPECT_EQ(expected, InkRows(out));
  }
}

// Wide images: one full-height stroke of one column lands in one output
// column, strokes on cell borders are neither lost nor doubled.
TEST(MappingCharTo16x16, WideImageMapsEachColumnToOneCell) {
  const int expected[20] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 7, 8, 9, 10, 11, 11, 12, 13, 14, 15, 15};
  for (int column = 0; column < 20; ++column) {
    SCOPED_TRACE("column " + std::to_string(column));
    std::vector<unsigned char> out = Map(ColumnImage(20, 24, column), 20, 24);
    EXPECT_EQ(std::set<int>{expected[column]}, InkColumns(out));
    EXPECT_EQ(16u, InkRows(out).size());
  }
}

TEST(MappingCharTo16x16, TallImageKeepsOneRowStroke) {
  // Every row of a tall image, as a full-width stroke, gives ink in exactly
  // one output row, and the output rows run in order.
  int last = -1;
  for (int row = 0; row < 24; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    std::set<int> rows = InkRows(Map(RowImage(10, 24, row), 10, 24));
    ASSERT_EQ(1u, rows.size());
    EXPECT_GE(*rows.begin(), last);
    last = *rows.begin();
  }
  EXPECT_EQ(15, last);
}

// Thin strokes whose ink straddles cell borders, one position list per case.
// Tall images (10 columns, every listed row inked) go through the vertical
// rules, wide ones (every listed column inked, one row) through the horizontal
// rules. 64 positions give cells of 4, the first starting at 4.
TEST(MappingCharTo16x16, ThinStrokesAcrossCellBorders) {
  struct Case {
    const char* name;
    bool tall;
    int n;
    std::set<int> ink;
    std::set<int> expected;
  };
  const Case cases[] = {
      // Cell 0 holds ink only in its first half after an empty pre-cell: the
      // stroke is marked in cell 1; cell 1's lone ink at 9 marks nothing; cell
      // 2, empty after ink in the first half of cell 1, marks itself.
      {"tall first-half ink moves on", true, 64, {4, 9}, {1, 2}},
      // Cell 3 (16..19) holds one pixel after thin ink that ends cell 2 (at
      // 15), or starts on its own first position (16) after ink at 14: too
      // little for the count rules, it is marked as the stroke's cell since
      // the ink touches its start. Cell 4, empty, then marks itself.
      {"tall ink at the end of the cell before", true, 64, {15, 18}, {3, 4}},
      {"tall ink on the first position of the cell", true, 64, {14, 16}, {3, 4}},
      // One pixel after one pixel in the second half of the cell before is
      // less than three quarters of a cell: cell 3 with ink at 19 alone is not
      // marked; cell 4, empty, marks itself.
      {"tall thin ink away from the cell's start", true, 64, {14, 19}, {4}},
      // Cell 1 (8..11) starts right after ink at 7, the end of cell 0: it is
      // marked; cell 2, empty after first-half ink, marks itself.
      {"wide ink just before the cell", false, 64, {7, 9}, {1, 2}},
      // Across the row the same two pixels mark cell 3 only: cell 4, empty
      // after less than three quarters of a cell of ink, is left to the mark
      // in cell 3.
      {"wide thin ink away from the cell's start", false, 64, {14, 19}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int width = c.tall ? 10 : c.n, height = c.tall ? c.n : 1;
    std::vector<unsigned char> img(static_cast<size_t>(width) * height, 0);
    for (int p : c.ink) {
      if (c.tall)
        for (int x = 0; x < width; ++x) img[static_cast<size_t>(p) * width + x] = 1;
      else
        img[p] = 1;
    }
    std::vector<unsigned char> out = Map(img, width, height);
    EXPECT_EQ(c.expected, c.tall ? InkRows(out) : InkColumns(out));
    EXPECT_EQ(16u, (c.tall ? InkColumns(out) : InkRows(out)).size());
  }
}

// In a two-row image the second row reads the first row's result: where the
// first row already holds a cell, the second row's big-ink rule does not mark
// it again. Image rows map to output rows 0..7 and 8..15.
TEST(MappingCharTo16x16, SecondRowReadsTheRowAbove) {
  const int n = 40;  // cells of 3 and 2 positions from position 2 on
  std::vector<unsigned char> img(2 * n, 0);
  for (int x : {0, 3, 4, 5}) img[x] = 1;
  for (int x : {3, 4, 5, 7}) img[n + x] = 1;
  std::vector<unsigned char> out = Map(img, n, 2);
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE("output row " + std::to_string(k));
    const std::set<int> expected = k < 8 ? std::set<int>{0, 1, 2} : std::set<int>{1, 3};
    std::set<int> cols;
    for (int x = 0; x < 16; ++x)
      if (out[16 * k + x] == 0) cols.insert(x);
    EXPECT_EQ(expected, cols);
  }
}

TEST(ConvertToByte256, SetBitsAreInk) {
  unsigned short words[16] = {0};
  words[0] = 0x0001;
  words[3] = 0x8000 | 0x0010;
  std::vector<unsigned char> out(256, 7);
  ConvertToByte256(words, out.data());
  for (int i = 0; i < 256; ++i) {
    bool ink = i == 0 || i == 3 * 16 + 15 || i == 3 * 16 + 4;
    EXPECT_EQ(ink ? 0 : 255, out[i]) << i;
  }
}

TEST(MappingDumps, WriteStarsAndDashes) {
  TempDir dir;
  unsigned short words[16] = {0};
  words[0] = 0x0001;
  words[15] = 0xFFFF;
  std::string path = dir.File("words.txt");
  TestPatternmapping6(words, path.c_str());
  std::string text = ReadAll(path);
  std::string expected = "*" + std::string(15, '-') + "\n";
  for (int k = 1; k < 15; ++k) expected += std::string(16, '-') + "\n";
  expected += std::string(16, '*') + "\n";
  EXPECT_EQ(expected, text);

  unsigned char img[6] = {0, 1, 0, 5, 0, 0};
  path = dir.File("image.txt");
  TestPattern(img, 3, 2, path.c_str());
  EXPECT_EQ("-*-\n*--\n", ReadAll(path));
}

}  // namespace
