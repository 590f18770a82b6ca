// Prediction of the convolutional network: convolution, pooling,
// convolution, pooling, two fully connected layers, softmax.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ConvoNetwork.h"
#include "MappingChar.h"
#include "ModelFile.h"
#include "NetKernels.h"

using namespace ModelFile;

namespace {
// The only model side PredictMono16 accepts; kPattern is its 256 pixels.
const int kSide = 16;
const int kPattern = kSide * kSide;
}  // namespace

void ConvolutionAndRelu(float**** input, float**** kernel, float* bias, float**** output, int batch, int width,
                        int height, int inChannels, int outChannels, int kernelWidth, int kernelHeight) {
  netkernels::Chosen().convolve(input, kernel, bias, output, batch, width, height, inChannels, outChannels,
                                kernelWidth, kernelHeight);
}

// Reads only the top-left 2 * outWidth by 2 * outHeight region, so with a width of 15 and outWidth
// 7, column 14 is never read. Because the maximum starts from 0.0, an all-negative window yields
// 0.
void Max_Pool_2x2(float**** input, int batch, int /*width*/, int /*height*/, int channels, float**** output,
                  int outWidth, int outHeight) {
  for (int b = 0; b < batch; ++b) {
    for (int y = 0; y < outHeight; ++y) {
      for (int x = 0; x < outWidth; ++x) {
        for (int c = 0; c < channels; ++c) {
          float m = 0.0f;
          const float v[4] = {input[b][2 * y][2 * x][c], input[b][2 * y][2 * x + 1][c], input[b][2 * y + 1][2 * x][c],
                              input[b][2 * y + 1][2 * x + 1][c]};
          for (float e : v)
            if (e > m) m = e;
          output[b][y][x][c] = m;
        }
      }
    }
  }
}

// Runs denseCols once per row of A. The sums run over rowsB, so both wrappers ignore colsA.
static void FullyConnected(float** A, int rowsA, float** B, int rowsB, int colsB, float* bias, float** R,
                           bool relu) {
  const netkernels::Kernels& k = netkernels::Chosen();
  for (int r = 0; r < rowsA; ++r) k.denseCols(A[r], B, rowsB, colsB, bias, R[r], relu);
}

void Multiply2MatrixAndRelu(float** A, int rowsA, int /*colsA*/, float** B, int rowsB, int colsB, float* bias,
                            float** R) {
  FullyConnected(A, rowsA, B, rowsB, colsB, bias, R, true);
}

void Multiply2Matrix(float** A, int rowsA, int /*colsA*/, float** B, int rowsB, int colsB, float* bias, float** R) {
  FullyConnected(A, rowsA, B, rowsB, colsB, bias, R, false);
}

// Example: values 2, 1 and 0 give best = 0 and sum = 1 + e^-1 + e^-2 ≈ 1.503, so the probability
// is about 0.665. Ties keep the lower index.
int FindIDMaxAccuracy(float** values, int count, float& probability) {
  if (count < 1 || !values) return -1;
  const float* v = values[0];
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (v[i] > v[best]) best = i;
  // The maximum is subtracted first, so the sum is at least 1 unless a value
  // is not a number.
  const double top = v[best];
  double sum = 0.0;
  for (int i = 0; i < count; ++i) sum += std::exp(static_cast<double>(v[i]) - top);
  // A NaN anywhere, or an infinite maximum (whose difference with itself is NaN), turns the sum
  // into NaN and returns -1.
  if (!(sum > 0.0) || !std::isfinite(sum)) return -1;
  probability = static_cast<float>(std::exp(top - top) / sum);
  return best;
}

// The buffers stay when all six sizes match the last call; otherwise all are rebuilt. A 16 by 16
// input gives an 8 by 8 pool1, a 4 by 4 pool2 and 16 * channels2 flat values.
void CConvoNetwork::PredictionWork::Prepare(int width, int height, int channels1, int channels2, int dense1,
                                            int dense2) {
  const int want[6] = {width, height, channels1, channels2, dense1, dense2};
  if (in != nullptr && std::equal(want, want + 6, sizes)) return;
  Release();
  const int W = width, H = height;
  in = AllocArray4(1, H, W, 1);
  conv1 = AllocArray4(1, H, W, channels1);
  pool1 = AllocArray4(1, H / 2, W / 2, channels1);
  conv2 = AllocArray4(1, H / 2, W / 2, channels2);
  pool2 = AllocArray4(1, H / 4, W / 4, channels2);
  flat = AllocMatrix<float>(1, (W / 4) * (H / 4) * channels2);
  fc1 = AllocMatrix<float>(1, dense1);
  fc2 = AllocMatrix<float>(1, dense2);
  std::copy(want, want + 6, sizes);
}

void CConvoNetwork::PredictionWork::Release() {
  FreeArray4(in);
  FreeArray4(conv1);
  FreeArray4(pool1);
  FreeArray4(conv2);
  FreeArray4(pool2);
  FreeMatrix(flat);
  FreeMatrix(fc1);
  FreeMatrix(fc2);
  std::fill(sizes, sizes + 6, 0);
}

// Every early return leaves classIndex at -1. The structure and the input size are checked on each
// call, before any buffer is touched.
void CConvoNetwork::RecognizeObject(float* input, int width, int height, int& classIndex, float& probability) {
  classIndex = -1;
  if (!m_bLoaded || !WeightsPresent() || !StructureFits() || !input || width != m_nInWidth ||
      height != m_nInHeight)
    return;
  const int W = width, H = height;
  const int c1 = m_nConv1Dim[3];
  const int c2 = m_nConv2Dim[3];
  m_work.Prepare(W, H, c1, c2, m_nFc1Cols, m_nFc2Cols);
  float**** in = m_work.in;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) in[0][y][x][0] = input[y * W + x];
  float**** conv1 = m_work.conv1;
  // Kernel dimension 1 is passed as the width and dimension 0 as the height.
  ConvolutionAndRelu(in, m_ppppConv1, m_pConv1Bias, conv1, 1, W, H, 1, c1, m_nConv1Dim[1], m_nConv1Dim[0]);
  float**** pool1 = m_work.pool1;
  Max_Pool_2x2(conv1, 1, W, H, c1, pool1, W / 2, H / 2);
  float**** conv2 = m_work.conv2;
  ConvolutionAndRelu(pool1, m_ppppConv2, m_pConv2Bias, conv2, 1, W / 2, H / 2, m_nConv2Dim[2], c2, m_nConv2Dim[1],
                     m_nConv2Dim[0]);
  float**** pool2 = m_work.pool2;
  Max_Pool_2x2(conv2, 1, W / 2, H / 2, c2, pool2, W / 4, H / 4);
  const int flatCount = (W / 4) * (H / 4) * c2;
  float** flat = m_work.flat;
  // Channel fastest, then x, then y: flat value r meets row r of the first dense matrix.
  for (int y = 0; y < H / 4; ++y)
    for (int x = 0; x < W / 4; ++x)
      for (int c = 0; c < c2; ++c) flat[0][(y * (W / 4) + x) * c2 + c] = pool2[0][y][x][c];
  float** fc1 = m_work.fc1;
  Multiply2MatrixAndRelu(flat, 1, flatCount, m_ppFc1, m_nFc1Rows, m_nFc1Cols, m_pFc1Bias, fc1);
  float** fc2 = m_work.fc2;
  Multiply2Matrix(fc1, 1, m_nFc1Cols, m_ppFc2, m_nFc2Rows, m_nFc2Cols, m_pFc2Bias, fc2);
  classIndex = FindIDMaxAccuracy(fc2, m_nFc2Cols, probability);
}

int CConvoNetwork::PredictMono16(unsigned char* image, int width, int height, char* text, int& classIndex,
                                 float& score) {
  // Models of any other size return 0 with text and score untouched.
  if (!m_bLoaded || m_nInWidth != kSide || m_nInHeight != kSide || !image || !text || width < 1 || height < 1)
    return 0;
  unsigned char pattern[kPattern];
  // A 16 by 16 image is used directly with 1 subtracted under unsigned wrap: ink 1 becomes 0 and
  // background 0 becomes 255, the coding of ConvertToByte256. Other sizes go through
  // MappingCharTo16x16.
  if (width == m_nInWidth && height == m_nInWidth) {
    for (int i = 0; i < kPattern; ++i) pattern[i] = static_cast<unsigned char>(image[i] - 1);
  } else {
    MappingCharTo16x16(image, width, height, pattern);
  }
  float input[kPattern];
  // Ink reaches the network as 0.0 and background as 1.0.
  for (int i = 0; i < kPattern; ++i) input[i] = pattern[i] / 255.0f;
  float p = 0.0f;
  int c = -1;
  RecognizeObject(input, m_nInWidth, m_nInHeight, c, p);
  // text needs room for 32 bytes.
  memset(text, 0, 32);
  if (c < 0) {
    // No class: a rejected character with the worst score.
    strcpy(text, kMissingLabel);
    classIndex = -1;
    score = 200.0f;
    return 1;
  }
  strcpy(text, m_ppLabel[c]);
  classIndex = c;
  // p = 0.95 gives a score of 10, which CCharRecog::RecognizeChar multiplies to confidence 40 and
  // accepts. p = 0.9 gives 20, confidence 80, which is above its limit of 69.
  score = (1.0f - p) * 200.0f;
  return 1;
}
