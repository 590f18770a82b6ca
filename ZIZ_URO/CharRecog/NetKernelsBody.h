// The kernels of NetKernels.h, included once per instruction set by
// NetKernelsPlain.cpp and NetKernelsFma.cpp with NETKERNELS_NS naming the
// namespace of that build. Accumulators of several outputs are kept side by
// side (in registers when their number is fixed); each output's own chain of
// std::fma calls keeps its order.
#include <cmath>
#include <vector>
#if defined(__FMA__)
#include <immintrin.h>
#endif

// The rows of the fully connected network lie apart in memory: packing their
// elements into vectors costs more than it saves, so the rows' sums stay
// scalar chains side by side (GCC would vectorise them otherwise).
#if defined(__GNUC__) && !defined(__clang__)
#define NETKERNELS_SCALAR __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define NETKERNELS_SCALAR
#endif

namespace netkernels {
namespace NETKERNELS_NS {
namespace {

// U rows at once, each summed from its bias over k ascending.
template <int U>
NETKERNELS_SCALAR inline void RowBlock(const double* a, double* const* rows, int n, double* sums) {
  const double* w[U];
  double acc[U];
  for (int u = 0; u < U; ++u) {
    w[u] = rows[u];
    acc[u] = w[u][n];
  }
  for (int k = 0; k < n; ++k) {
    const double x = a[k];
#pragma GCC unroll 8
    for (int u = 0; u < U; ++u) acc[u] = std::fma(x, w[u][k], acc[u]);
  }
  for (int u = 0; u < U; ++u) sums[u] = acc[u];
}

// Eight single-precision sums side by side: lane t gets std::fma(x, w[t],
// its sum). One vector instruction in the FMA build, eight calls otherwise.
#if defined(__FMA__)
struct Sum8 {
  __m256 v;
  void Load(const float* p) { v = _mm256_loadu_ps(p); }
  void Store(float* p) const { _mm256_storeu_ps(p, v); }
  void Add(float x, const float* w) { v = _mm256_fmadd_ps(_mm256_set1_ps(x), _mm256_loadu_ps(w), v); }
};
#else
struct Sum8 {
  float v[8];
  void Load(const float* p) {
    for (int t = 0; t < 8; ++t) v[t] = p[t];
  }
  void Store(float* p) const {
    for (int t = 0; t < 8; ++t) p[t] = v[t];
  }
  void Add(float x, const float* w) {
    for (int t = 0; t < 8; ++t) v[t] = std::fma(x, w[t], v[t]);
  }
};
#endif

// Q * 8 adjacent outputs from j0 on (Q = 0: the one output j0), each summed
// from its bias over k ascending.
template <int Q>
inline void ColBlock(const float* a, float* const* w, int nIn, int j0, const float* bias, float* out, bool relu) {
  const int n = Q > 0 ? 8 * Q : 1;
  float s[Q > 0 ? 8 * Q : 1];
  if (Q > 0) {
    Sum8 acc[Q > 0 ? Q : 1];
    for (int q = 0; q < Q; ++q) acc[q].Load(bias + j0 + 8 * q);
    for (int k = 0; k < nIn; ++k) {
      const float x = a[k];
      const float* row = w[k] + j0;
#pragma GCC unroll 8
      for (int q = 0; q < Q; ++q) acc[q].Add(x, row + 8 * q);
    }
    for (int q = 0; q < Q; ++q) acc[q].Store(s + 8 * q);
  } else {
    s[0] = bias[j0];
    for (int k = 0; k < nIn; ++k) s[0] = std::fma(a[k], w[k][j0], s[0]);
  }
  for (int u = 0; u < n; ++u) out[j0 + u] = (relu && s[u] < 0.0f) ? 0.0f : s[u];
}

// All output channels of one pixel: Q * 8 of them side by side, or (Q = 0)
// outC of them one after another in acc.
template <int Q>
inline void ConvPixel(float*** in, float**** kernel, const float* bias, float* out, int x, int y, int width,
                      int height, int inC, int outC, int kw, int kh, float* acc) {
  Sum8 sum[Q > 0 ? Q : 1];
  float fixed[Q > 0 ? 8 * Q : 1];
  float* s = Q > 0 ? fixed : acc;
  if (Q > 0) {
    for (int q = 0; q < Q; ++q) sum[q].Load(bias + 8 * q);
  } else {
    for (int o = 0; o < outC; ++o) s[o] = bias[o];
  }
  for (int dy = 0; dy <= 2 * kh; ++dy) {
    const int iy = y - kh + dy;
    if (iy < 0 || iy >= height) continue;
    for (int dx = 0; dx <= 2 * kw; ++dx) {
      const int ix = x - kw + dx;
      if (ix < 0 || ix >= width) continue;
      const float* pixel = in[iy][ix];
      float* const* taps = kernel[dy][dx];
      for (int i = 0; i < inC; ++i) {
        const float v = pixel[i];
        const float* tap = taps[i];
        if (Q > 0) {
#pragma GCC unroll 8
          for (int q = 0; q < Q; ++q) sum[q].Add(v, tap + 8 * q);
        } else {
          for (int o = 0; o < outC; ++o) s[o] = std::fma(v, tap[o], s[o]);
        }
      }
    }
  }
  if (Q > 0)
    for (int q = 0; q < Q; ++q) sum[q].Store(s + 8 * q);
  for (int o = 0; o < outC; ++o) out[o] = s[o] < 0.0f ? 0.0f : s[o];
}

template <int Q>
void ConvImage(float**** input, float**** kernel, const float* bias, float**** output, int batch, int width,
               int height, int inC, int outC, int kw, int kh) {
  std::vector<float> acc(Q > 0 ? 0 : static_cast<size_t>(outC));
  for (int b = 0; b < batch; ++b)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        ConvPixel<Q>(input[b], kernel, bias, output[b][y][x], x, y, width, height, inC, outC, kw, kh, acc.data());
}

}  // namespace

NETKERNELS_SCALAR void DenseRows(const double* a, double* const* rows, int nRows, int n, double* sums) {
  int j = 0;
  for (; j + 8 <= nRows; j += 8) RowBlock<8>(a, rows + j, n, sums + j);
  for (; j < nRows; ++j) RowBlock<1>(a, rows + j, n, sums + j);
}

void DenseCols(const float* a, float* const* w, int nIn, int nOut, const float* bias, float* out, bool relu) {
  int j = 0;
  for (; j + 32 <= nOut; j += 32) ColBlock<4>(a, w, nIn, j, bias, out, relu);
  for (; j + 8 <= nOut; j += 8) ColBlock<1>(a, w, nIn, j, bias, out, relu);
  for (; j < nOut; ++j) ColBlock<0>(a, w, nIn, j, bias, out, relu);
}

void Convolve(float**** input, float**** kernel, const float* bias, float**** output, int batch, int width,
              int height, int inC, int outC, int kernelWidth, int kernelHeight) {
  const int kw = kernelWidth / 2, kh = kernelHeight / 2;
  switch (outC) {
    case 8: return ConvImage<1>(input, kernel, bias, output, batch, width, height, inC, outC, kw, kh);
    case 16: return ConvImage<2>(input, kernel, bias, output, batch, width, height, inC, outC, kw, kh);
    case 32: return ConvImage<4>(input, kernel, bias, output, batch, width, height, inC, outC, kw, kh);
    case 64: return ConvImage<8>(input, kernel, bias, output, batch, width, height, inC, outC, kw, kh);
    default: return ConvImage<0>(input, kernel, bias, output, batch, width, height, inC, outC, kw, kh);
  }
}

extern const Kernels kKernels;
const Kernels kKernels = {DenseRows, DenseCols, Convolve};

}  // namespace NETKERNELS_NS
}  // namespace netkernels
