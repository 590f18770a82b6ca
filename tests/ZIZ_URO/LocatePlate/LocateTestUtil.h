// Small helpers shared by the locator tests: ASCII-art images and box
// records for comparison.
#ifndef TESTS_LOCATEPLATE_LOCATETESTUTIL_H
#define TESTS_LOCATEPLATE_LOCATETESTUTIL_H

#include <string>
#include <tuple>
#include <vector>

// Image from rows of text: '#' becomes value, every other character 'other'.
struct ArtImage {
  int w = 0;
  int h = 0;
  std::vector<unsigned char> px;

  ArtImage(const std::vector<std::string>& rows, unsigned char value = 0, unsigned char other = 255) {
    h = static_cast<int>(rows.size());
    w = h > 0 ? static_cast<int>(rows[0].size()) : 0;
    px.assign(static_cast<size_t>(w) * h, other);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if (rows[y][x] == '#') px[static_cast<size_t>(y) * w + x] = value;
  }
  unsigned char* data() { return px.data(); }
};

// A region as (left, top, right, bottom, count) for readable comparisons.
typedef std::tuple<int, int, int, int, int> Box;

template <class ARR>
std::vector<Box> BoxesOf(ARR& arr) {
  std::vector<Box> out;
  for (int i = 0; i < arr.GetSize(); i++)
    out.emplace_back(arr[i].m_nLeft, arr[i].m_nTop, arr[i].m_nRight, arr[i].m_nBottom, arr[i].m_nPixelCount);
  return out;
}

#endif
