// The classifier kernels, plain and FMA-instruction builds, against the
// layers as defined: one output at a time, its sum a chain of std::fma from
// the bias in the defined order. Any other order or an unfused step changes
// low bits of these sums (values of mixed signs and magnitudes), so results
// are compared bit for bit, on shapes that hit every block size and tail.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "NetKernels.h"

namespace {

// Seeded with a fixed value, so each run draws the same sequence and a failing shape fails again
// the same way.
class Values {
 public:
  explicit Values(uint32_t seed) : m_gen(seed) {}
  // Mixed signs, magnitudes 2^-12 .. 2^12, an exact zero now and then.
  double Next() {
    const uint32_t w = m_gen();
    // The first draw decides both the occasional exact zero (about one in 37) and, through its low
    // bit, the sign; mantissa and exponent take two further draws.
    if (w % 37 == 0) return 0.0;
    // The mantissa lies in [0.5, 1.5) in steps of one millionth; for example mantissa 0.75 with
    // exponent 3 gives 6.0.
    const double mant = static_cast<double>(m_gen() % 1000000u) / 1000000.0 + 0.5;
    const int exp = static_cast<int>(m_gen() % 25u) - 12;
    return (w & 1u ? -1.0 : 1.0) * std::ldexp(mant, exp);
  }

 private:
  std::mt19937 m_gen;
};

// The plain build is always tested; the fused one only when Fused() returns a pointer, so these
// tests also run on processors without FMA.
std::vector<const netkernels::Kernels*> Builds() {
  std::vector<const netkernels::Kernels*> out = {&netkernels::Plain()};
  if (netkernels::Fused() != nullptr) out.push_back(netkernels::Fused());
  return out;
}

// Any pointer other than the plain build's address is reported as "fused".
const char* BuildName(const netkernels::Kernels* k) { return k == &netkernels::Plain() ? "plain" : "fused"; }

template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  // Comparing raw bytes rather than with == means a negative zero against a positive zero, or
  // differing NaN bits, counts as a mismatch; the size check comes first so memcmp never reads
  // past the shorter vector.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// A nested array whose every row is a separate allocation, as a caller may build it.
struct Array4 {
  // Leaf row (a * d1 + b) * d2 + c holds d3 floats; the three pointer levels below are built so
  // that Get()[a][b][c][e] reaches element e of that row.
  Array4(int d0, int d1, int d2, int d3, Values& v) : rows(static_cast<size_t>(d0) * d1 * d2) {
    for (auto& r : rows) {
      r.resize(static_cast<size_t>(d3));
      for (float& x : r) x = static_cast<float>(v.Next());
    }
    // The rows vector is never resized after this point, so the data() pointers stored in l2 stay
    // valid.
    for (int a = 0; a < d0; ++a) {
      l1.push_back(std::vector<float**>());
      for (int b = 0; b < d1; ++b) {
        l2.push_back(std::vector<float*>());
        for (int c = 0; c < d2; ++c) l2.back().push_back(rows[(static_cast<size_t>(a) * d1 + b) * d2 + c].data());
      }
    }
    // l1 takes l2's buffers only after every l2 entry is complete, because pushing into an inner
    // vector while it grows could move its buffer.
    size_t k = 0;
    for (int a = 0; a < d0; ++a)
      for (int b = 0; b < d1; ++b) l1[static_cast<size_t>(a)].push_back(l2[k++].data());
    for (auto& x : l1) top.push_back(x.data());
  }
  float**** Get() { return top.data(); }
  std::vector<std::vector<float> > rows;
  std::vector<std::vector<float*> > l2;
  std::vector<std::vector<float**> > l1;
  std::vector<float***> top;
};

// Chosen() must be the fused build whenever one exists and the plain build otherwise; the printed
// line only reports which.
TEST(NetKernels, TheFmaBuildIsChosenWhenTheProcessorHasIt) {
  EXPECT_EQ(&netkernels::Chosen(), netkernels::Fused() != nullptr ? netkernels::Fused() : &netkernels::Plain());
  std::printf("FMA-instruction kernels %s\n", netkernels::Fused() != nullptr ? "in use" : "not available");
}

// Each weight row holds n input weights followed by the bias at index n; row counts just below, at
// and above 8 and 16 and input lengths from 1 to 256 exercise the kernel's loops and their
// leftovers.
TEST(NetKernels, DenseRowsSumEachRowFromItsBias) {
  Values v(1);
  for (int nRows : {1, 3, 7, 8, 9, 16, 17, 68, 160})
    for (int n : {1, 2, 9, 161, 256}) {
      std::vector<double> a(static_cast<size_t>(n));
      for (double& x : a) x = v.Next();
      std::vector<std::vector<double> > w(static_cast<size_t>(nRows), std::vector<double>(static_cast<size_t>(n) + 1));
      std::vector<double*> rows;
      for (auto& r : w) {
        for (double& x : r) x = v.Next();
        rows.push_back(r.data());
      }
      std::vector<double> want(static_cast<size_t>(nRows));
      for (int j = 0; j < nRows; ++j) {
        // The reference starts from the bias and fuses inputs in index order 0 .. n-1, which is
        // the only order the kernels may use.
        double s = rows[j][n];
        for (int k = 0; k < n; ++k) s = std::fma(a[k], rows[j][k], s);
        want[j] = s;
      }
      for (const netkernels::Kernels* k : Builds()) {
        std::vector<double> got(static_cast<size_t>(nRows));
        k->denseRows(a.data(), rows.data(), nRows, n, got.data());
        EXPECT_TRUE(SameBits(got, want)) << BuildName(k) << " rows " << nRows << " n " << n;
      }
    }
}

// Here the layout is transposed: rows[k] holds input k's weight for every output, and the bias
// comes from a separate array.
TEST(NetKernels, DenseColsSumEachColumnFromItsBias) {
  Values v(2);
  for (int nOut : {1, 7, 8, 9, 31, 32, 33, 40, 68, 128})
    for (int nIn : {1, 3, 512})
      for (bool relu : {false, true}) {
        std::vector<float> a(static_cast<size_t>(nIn)), bias(static_cast<size_t>(nOut));
        for (float& x : a) x = static_cast<float>(v.Next());
        for (float& x : bias) x = static_cast<float>(v.Next());
        std::vector<std::vector<float> > w(static_cast<size_t>(nIn), std::vector<float>(static_cast<size_t>(nOut)));
        std::vector<float*> rows;
        for (auto& r : w) {
          for (float& x : r) x = static_cast<float>(v.Next());
          rows.push_back(r.data());
        }
        std::vector<float> want(static_cast<size_t>(nOut));
        for (int j = 0; j < nOut; ++j) {
          float s = bias[j];
          for (int k = 0; k < nIn; ++k) s = std::fma(a[k], rows[k][j], s);
          // ReLU is applied only after the whole chain; a sum of negative zero fails s < 0 and is
          // kept, so the kernel must keep its sign too.
          want[j] = (relu && s < 0.0f) ? 0.0f : s;
        }
        for (const netkernels::Kernels* k : Builds()) {
          std::vector<float> got(static_cast<size_t>(nOut));
          k->denseCols(a.data(), rows.data(), nIn, nOut, bias.data(), got.data(), relu);
          EXPECT_TRUE(SameBits(got, want)) << BuildName(k) << " out " << nOut << " in " << nIn << " relu " << relu;
        }
      }
}

// Input is indexed [image][y][x][channel] and the kernel [dy][dx][in][out]; the output has the
// input's size, and taps falling outside the image are skipped rather than added as zeros.
TEST(NetKernels, ConvolutionSumsRowsThenColumnsThenChannels) {
  struct Shape {
    int width, height, inC, outC, kernelW, kernelH;
  };
  const Shape shapes[] = {
      {16, 16, 1, 16, 5, 5}, {8, 8, 16, 32, 3, 3}, {4, 3, 2, 8, 3, 3},  {5, 4, 3, 64, 3, 5},
      {3, 3, 2, 17, 3, 3},   {2, 5, 1, 3, 5, 3},   {1, 1, 4, 16, 3, 3}, {6, 6, 5, 24, 1, 1},
  };
  Values v(3);
  for (const Shape& s : shapes) {
    Array4 in(1, s.height, s.width, s.inC, v), kernel(s.kernelH, s.kernelW, s.inC, s.outC, v);
    std::vector<float> bias(static_cast<size_t>(s.outC));
    for (float& x : bias) x = static_cast<float>(v.Next());
    // Kernels are centred: a 5-tap side gives half-width 2 and offsets -2 .. 2, a 1-tap side only
    // the centre. Shapes such as a 1 by 1 image with a 3 by 3 kernel leave only the centre tap
    // inside.
    const int kh = s.kernelH / 2, kw = s.kernelW / 2;
    std::vector<float> want;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        for (int o = 0; o < s.outC; ++o) {
          float sum = bias[o];
          for (int dy = 0; dy <= 2 * kh; ++dy) {
            const int iy = y - kh + dy;
            if (iy < 0 || iy >= s.height) continue;
            for (int dx = 0; dx <= 2 * kw; ++dx) {
              const int ix = x - kw + dx;
              if (ix < 0 || ix >= s.width) continue;
              for (int i = 0; i < s.inC; ++i) sum = std::fma(in.Get()[0][iy][ix][i], kernel.Get()[dy][dx][i][o], sum);
            }
          }
          // The output is always clamped at zero, and the order y, x, o matches the flattening of
          // out.rows below.
          want.push_back(sum < 0.0f ? 0.0f : sum);
        }
    for (const netkernels::Kernels* k : Builds()) {
      // The output is prefilled with random values, so any element the kernel leaves unwritten
      // shows up as a mismatch.
      Array4 out(1, s.height, s.width, s.outC, v);
      k->convolve(in.Get(), kernel.Get(), bias.data(), out.Get(), 1, s.width, s.height, s.inC, s.outC, s.kernelW,
                  s.kernelH);
      std::vector<float> got;
      for (const auto& r : out.rows) got.insert(got.end(), r.begin(), r.end());
      EXPECT_TRUE(SameBits(got, want)) << BuildName(k) << " " << s.width << "x" << s.height << " in " << s.inC
                                       << " out " << s.outC << " kernel " << s.kernelW << "x" << s.kernelH;
    }
  }
}

}  // namespace
