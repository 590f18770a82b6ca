/*
 * Shrinks a character image to a 16 by 16 pattern in two stages. Each image row is cut into a
 * pre-cell and 16 cells, and rules over the ink counts of a cell and the cells before it decide
 * which of the row's 16 cells get ink. Each of the 16 resulting columns is then cut the same way
 * over the image height, setting bits in 16 words, one per output row. ConvertToByte256 turns the
 * words into 256 bytes, 0 for ink and 255 for background. Images under 16 wide or high are sampled
 * instead.
 */
#include "MappingChar.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

// Bit x of a word stands for column x of its output row.
const unsigned short M_BIT[16] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080,
                                  0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000, 0x4000, 0x8000};

namespace {

const int kCells = 16;

// One row or column of positions; positions outside 0 .. n - 1 are background.
struct Line {
  const unsigned char* base;
  // Distance between positions: 1 along an image row, 16 down a column of the horizontal result.
  size_t step;
  int n;
  bool Ink(int pos) const { return pos >= 0 && pos < n && base[static_cast<size_t>(pos) * step] != 0; }
  // Counts positions from .. to - 1, clamped to 0 .. n - 1, so cells reaching past the end count
  // only in-range ink.
  int Count(int from, int to) const {
    int c = 0;
    for (int p = std::max(from, 0); p < to && p < n; ++p)
      if (base[static_cast<size_t>(p) * step] != 0) ++c;
    return c;
  }
};

// The measurements of one cell and of the cell before it.
struct Cell {
  // k is the cell index, s its first position, c its width and e one past its end. L, R and T
  // count ink in its first half (half positions), its second half and the whole cell.
  int k, s, c, e, half;
  int L, R, T;
  // The prev fields describe the cell before; prevR2 is the second-half count of the cell two
  // back.
  int prevL, prevR, prevT, prevW, prevR2;
  int q, n;
  // The next cell reads it so that it does not mark back the cell that pushed its ink forward.
  int flag;  // set by the rule that moves ink to the next cell
};

// Walks the 16 cells of a line (n >= 16 positions) after its pre-cell and
// lets the stage's rules decide each one; rules return true when the line is
// finished.
template <typename Rules>
void RunLine(const Line& line, bool clipSecondHalf, Rules rules) {
  // Example: n = 40 gives q = 2 and f = 0.5. The pre-cell is positions 0 and 1, then cells
  // alternate 3 and 2 positions from position 2. The last two cells start at 37 and 40, so the
  // final one counts nothing.
  const int n = line.n;
  const int q = n / 16;
  const double f = (n % 16) / 16.0;
  Cell st;
  st.q = q;
  st.n = n;
  st.prevL = line.Count(0, q / 2);
  st.prevR = line.Count(q / 2, q);
  st.prevT = st.prevL + st.prevR;
  st.prevW = q;
  st.prevR2 = 0;
  st.flag = 0;
  double a = 2.0 * f;
  int s = q;
  for (int k = 0; k < kCells; ++k) {
    int c;
    if (a >= 1.0) {
      int t = static_cast<int>(a);
      c = q + t;
      a -= t;
    } else {
      c = q;
      if (k == kCells - 1 && s + q < n) c = q + 1;
    }
    st.k = k;
    st.s = s;
    st.c = c;
    st.e = s + c;
    st.half = c / 2;
    int secondEnd = clipSecondHalf ? std::min(st.e, n) : st.e;
    st.L = line.Count(s, s + st.half);
    st.R = line.Count(s + st.half, secondEnd);
    st.T = st.L + st.R;
    if (rules(st)) return;
    s = std::min(st.e, n);
    st.prevR2 = st.prevR;
    st.prevL = st.L;
    st.prevR = st.R;
    st.prevT = st.T;
    st.prevW = c;
    a += f;
  }
}

// Horizontal rules for one image row; cells is the row's result and above
// the previous row's result (null for the first row).
void MapRow(const Line& line, unsigned char* cells, const unsigned char* above) {
  RunLine(line, false, [&](Cell& st) {
    const int k = st.k;
    auto set = [&](int j) {
      if (j >= 0 && j < kCells) cells[j] = 1;
    };
    const bool left = k > 0 && cells[k - 1] != 0;
    const bool aboveEmpty = (above ? above[k] : cells[k]) == 0;
    // A previous width of 3 gives th = 2, so big holds once that cell has 2 inked positions.
    const int th = (3 * st.prevW) / 4;
    const bool big = th <= st.prevT;
    int flag = 0;
    // After an empty cell, ink in this cell's first half is marked in the next cell. With a marked
    // left cell, that happens only when position e + 1 is background and a full cell still fits.
    // Otherwise it happens when the cell holds at most half its width of ink and ends before n; at
    // the line's end, cell 15 is marked instead.
    if (st.prevT == 0 && st.half > 0 && st.L > 0 && left) {
      if (st.s + st.q < st.n && !line.Ink(st.e + 1)) set(k + 1);
    } else if (st.prevT == 0 && st.half > 0 && st.L > 0) {
      if (st.half >= st.T && st.e < st.n)
        set(k + 1);
      else if (st.s + st.q >= st.n)
        set(15);
    } else if (st.prevT == 0) {
      // no ink before this cell: nothing
    } else {
      if (st.L == 0 && st.prevR == 0 && st.prevL >= 1) set(k);
      if (k == 15) {
        set(15);
        st.flag = 0;
        return true;
      } else if (st.prevT >= st.prevW) {
        set(k);
      } else if (st.L == 0 && big) {
        set(k);
      } else if (big && (k == 0 || aboveEmpty)) {
        set(k);
      } else if (st.prevL != 0 && th <= st.prevR2 + st.prevL) {
        // When ink in the second half of the cell two back outweighs the first half of the
        // previous cell, the previous cell is marked, unless it pushed its ink forward; otherwise
        // this cell is marked.
        if (st.prevR2 > st.prevL) {
          if (k > 0 && st.flag == 0) set(k - 1);
        } else {
          set(k);
        }
      } else if (st.L != 0 && th <= st.L + st.prevR) {
        // If this first half holds at least all of the previous cell's ink and more than its
        // second half, the next cell is marked and flag records the push.
        if (st.L >= st.prevT && st.L > st.prevR) {
          set(k + 1);
          flag = 1;
        } else {
          set(k);
        }
      } else if (left) {
        // the stroke is already marked in the previous cell
      } else if (st.T == 0) {
        set(k);
      } else if (st.c <= st.T) {
        // cell full of ink: nothing
      } else if ((st.prevR < st.prevL || st.L >= st.prevR) && !line.Ink(st.s - 1) && !line.Ink(st.s)) {
        if (st.prevT < st.c && st.c <= st.T + st.prevT) set(k);
      } else {
        set(k);
      }
    }
    st.flag = flag;
    return false;
  });
}

// Vertical rules for column x of the horizontal result; setting cell j sets
// bit x of word j.
void MapColumn(const Line& line, int x, unsigned short* words) {
  // Unlike MapRow, there are no left or above tests: big alone marks the cell, and a cell starting
  // within q of the end marks cell 15.
  RunLine(line, true, [&](Cell& st) {
    const int k = st.k;
    auto set = [&](int j) {
      if (j >= 0 && j < kCells) words[j] = static_cast<unsigned short>(words[j] | M_BIT[x]);
    };
    const int th = (3 * st.prevW) / 4;
    const bool big = th <= st.prevT;
    int flag = 0;
    if (st.prevT == 0 && st.L > 0) {
      if (st.e >= st.n)
        set(15);
      else if (k != 15 && st.half >= st.T)
        set(k + 1);
    } else if (st.prevT == 0) {
      // no ink before this cell: nothing
    } else if (st.L == 0 && st.prevR == 0 && st.prevL >= 1) {
      set(k);
    } else if (k == 15) {
      set(15);
      st.flag = 0;
      return true;
    } else if (st.prevT >= st.prevW) {
      set(k);
    } else if (st.L == 0 && big) {
      set(k);
    } else if (big) {
      set(k);
    } else if (st.prevL != 0 && th <= st.prevL + st.prevR2) {
      if (st.prevR2 > st.prevL) {
        if (k > 0 && st.flag == 0) set(k - 1);
      } else {
        set(k);
      }
    } else if (st.L != 0 && th <= st.L + st.prevR) {
      if (st.L >= st.prevT && st.L > st.prevR) {
        set(k + 1);
        flag = 1;
      } else {
        set(k);
      }
    } else if (st.T == 0) {
      set(k);
    } else if (st.s + st.q >= st.n) {
      set(15);
    } else if ((line.Ink(st.s) || line.Ink(st.s - 1)) && st.c > st.T) {
      set(k);
    } else if (st.c <= st.T + st.prevT) {
      // The last position the counts looked at decides.
      const int secondEnd = std::min(st.e, st.n);
      int last;
      if (st.s + st.half < secondEnd)
        last = secondEnd - 1;
      else if (st.half > 0)
        last = st.s + st.half - 1;
      else
        last = st.s - 1;
      if (line.Ink(last)) set(k);
    }
    st.flag = flag;
    return false;
  });
}

}  // namespace

// Null or empty input gives an all-background pattern; every path returns 1.
int MappingCharTo16x16(unsigned char* image, int width, int height, unsigned char* output) {
  if (!image || width < 1 || height < 1) {
    memset(output, 255, kCells * kCells);
    return 1;
  }
  if (width == kCells && height == kCells) {
    // Copied byte for byte, without the 0 and 255 coding of the other paths.
    memcpy(output, image, kCells * kCells);
    return 1;
  }

  // Horizontal stage: 16 cells per image row.
  std::vector<unsigned char> cells(static_cast<size_t>(height) * kCells, 0);
  const float sx = width * 0.0625f;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = image + static_cast<size_t>(y) * width;
    unsigned char* out = cells.data() + static_cast<size_t>(y) * kCells;
    // Widths up to 6 copy the row's bytes raw into the first width cells and leave the rest 0, so
    // the character is not stretched.
    if (sx < 0.4f) {
      for (int k = 0; k < width; ++k) out[k] = row[k];
    } else if (width < kCells) {
      // Widths 7 to 15 sample pixel k * sx: width 8 gives sx = 0.5, so each pixel fills two cells.
      for (int k = 0; k < kCells; ++k) {
        float pos = static_cast<float>(k) * sx;
        out[k] = row[static_cast<int>(pos)] != 0 ? 1 : 0;
      }
    } else {
      Line line{row, 1, width};
      MapRow(line, out, y > 0 ? out - kCells : nullptr);
    }
  }

  // Vertical stage on the 16 columns of the horizontal result.
  unsigned short words[kCells] = {0};
  // Heights under 16 sample row k * sy in the same way. Only cells equal to 1 count, so raw bytes
  // from narrow rows count only where they are exactly 1.
  if (height < kCells) {
    const float sy = height * 0.0625f;
    for (int k = 0; k < kCells; ++k) {
      float pos = static_cast<float>(k) * sy;
      const unsigned char* src = cells.data() + static_cast<size_t>(static_cast<int>(pos)) * kCells;
      for (int x = 0; x < kCells; ++x)
        if (src[x] == 1) words[k] = static_cast<unsigned short>(words[k] | M_BIT[x]);
    }
  } else {
    for (int x = 0; x < kCells; ++x) {
      Line line{cells.data() + x, kCells, height};
      MapColumn(line, x, words);
    }
  }
  ConvertToByte256(words, output);
  return 1;
}

// Ink bits become 0 and the rest 255; word k fills output row k.
void ConvertToByte256(unsigned short (&words)[16], unsigned char* output) {
  memset(output, 255, kCells * kCells);
  for (int k = 0; k < kCells; ++k)
    for (int x = 0; x < kCells; ++x)
      if (words[k] & M_BIT[x]) output[kCells * k + x] = 0;
}

void TestPattern(unsigned char* image, int width, int height, const char* path) {
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out << (image[static_cast<size_t>(y) * width + x] ? '*' : '-');
    out << '\n';
  }
}

void TestPatternmapping6(unsigned short (&words)[16], const char* path) {
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  for (int k = 0; k < kCells; ++k) {
    for (int x = 0; x < kCells; ++x) out << ((words[k] & M_BIT[x]) ? '*' : '-');
    out << '\n';
  }
}
