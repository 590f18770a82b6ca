// Prediction of the fully connected network: double-precision forward pass
// and the fixed-point variant.
#include <climits>
#include <cmath>
#include <cstring>

#include "MappingChar.h"
#include "NetKernels.h"
#include "NeuralNetwork.h"

namespace {

// 16 by 16 model with 256 inputs, the only shape the patterns fit.
const int kSide = 16;
const int kPattern = kSide * kSide;

// Clamps a 64-bit sum to the int range, so a large sum gives INT_MAX rather than a wrapped value.
int SaturateInt(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

void MultiMatrix(double** A, int rowsA, int /*colsA*/, double** B, int rowsB, int colsB, double** R, int& outRows,
                 int& outCols, bool sigmoid) {
  outRows = rowsA;
  outCols = rowsB;
  // colsA is unused; the bias is read from column colsB of each B row, as the header documents.
  const netkernels::Kernels& k = netkernels::Chosen();
  for (int r = 0; r < rowsA; ++r) {
    // The sums go into the result row first, then the activation.
    double* out = R[r];
    k.denseRows(A[r], B, rowsB, colsB, out);
    // 0.0009765625 is 1/1024. With the sigmoid, a sum of 0 gives 0.5.
    for (int j = 0; j < rowsB; ++j) out[j] = sigmoid ? 1.0 / (std::exp(-out[j]) + 1.0) : out[j] * 0.0009765625;
  }
}

void MultiMatrix(unsigned char** A, int rowsA, int colsA, int* B, int rowsB, int colsB, unsigned char** R,
                 int& outRows, int& outCols) {
  outRows = rowsA;
  outCols = rowsB;
  // nIn leaves out the trailing constant byte, whose weight w[nIn] seeds the sum as the bias.
  const int nIn = colsA - 1;
  for (int r = 0; r < rowsA; ++r) {
    for (int j = 0; j < rowsB; ++j) {
      const int* w = B + static_cast<size_t>(j) * colsB;
      long long sum = w[nIn];
      for (int k = 0; k < nIn; ++k)
        if (A[r][k] >= 128) sum += w[k];
      // The sigmoid of the unit's activation, rounded to 0 or 1 (a byte of
      // 1 is a full activation for the output layer).
      long long a = sum >> 10;
      // The sigmoid is at least 0.5 exactly when a is 0 or more. For example, a sum of 2048 gives
      // a = 2, so the unit is 1.
      R[r][j] = (1.0 / (1.0 + std::exp(-static_cast<double>(a))) >= 0.5) ? 1 : 0;
    }
  }
}

void MultiMatrix(unsigned char** A, int rowsA, int colsA, int* B, int rowsB, int colsB, int** R, int& outRows,
                 int& outCols, long long* rawSums) {
  outRows = rowsA;
  outCols = rowsB;
  for (int r = 0; r < rowsA; ++r) {
    for (int i = 0; i < rowsB; ++i) {
      const int* w = B + static_cast<size_t>(i) * colsB;
      long long sum = 0;
      // Each term is shifted before it is added, so small products vanish. A byte of 1 times
      // weight 4096 (0.5 at scale 8192) adds 4, and 4 >> 3 stores 0.
      for (int k = 0; k < colsA; ++k) sum += (static_cast<long long>(A[r][k]) * w[k]) >> 10;
      R[r][i] = SaturateInt(sum >> 3);
      // Raw sums are kept for the first row only.
      if (rawSums && r == 0) rawSums[i] = sum;
    }
  }
}

void CNeuralNetwork::FeedForward(int& classIndex, double& probability) {
  classIndex = 0;
  probability = 0.0;
  if (!ArraysReady()) return;
  // Only the first m_nHidden entries are cleared, so the hidden row's bias 1 survives.
  for (int j = 0; j < m_nHidden; ++j) m_ppHidden[0][j] = 0.0;
  for (int i = 0; i < m_nOutput; ++i) m_ppOutput[0][i] = 0.0;
  // Starting far below any output lets the first class win when all outputs are equal; later ties
  // keep the lower index.
  double best = -2147483647.0;
  int rows = 0, cols = 0;
  // m_nInput is passed as colsB so that the bias is read from column m_nInput.
  MultiMatrix(m_ppInput, 1, m_nInput + 1, m_ppWeightHidden, m_nHidden, m_nInput, m_ppHidden, rows, cols, true);
  MultiMatrix(m_ppHidden, 1, m_nHidden + 1, m_ppWeightOutput, m_nOutput, m_nHidden, m_ppOutput, rows, cols, false);
  double* out = m_ppOutput[0];
  for (int i = 0; i < m_nOutput; ++i) {
    if (out[i] > best) {
      best = out[i];
      classIndex = i;
    }
  }
  double sum = 0.0;
  for (int i = 0; i < m_nOutput; ++i) {
    // Subtracting the maximum keeps every exponent at most 1. For outputs 2 and 0: 1 / (1 + e^-2),
    // about 0.881.
    out[i] = std::exp(out[i] - best);
    sum += out[i];
  }
  for (int i = 0; i < m_nOutput; ++i) out[i] /= sum;
  probability = out[classIndex];
}

void CNeuralNetwork::FeedForwardOpt(unsigned char* pattern, int& classIndex, double& probability) {
  probability = -2147483647.0;
  classIndex = 0;
  // Only 256-input networks qualify. Otherwise the probability stays at the very low starting
  // value and the class stays 0.
  if (!ArraysReady() || m_nInput != kPattern || !pattern) return;
  memcpy(m_ppByteInput[0], pattern, kPattern);
  int rows = 0, cols = 0;
  MultiMatrix(m_ppByteInput, 1, m_nInput + 1, m_pFixWeightHidden, m_nHidden, m_nInput + 1, m_ppByteHidden, rows,
              cols);
  long long* raw = new long long[m_nOutput];
  MultiMatrix(m_ppByteHidden, 1, m_nHidden + 1, m_pFixWeightOutput, m_nOutput, m_nHidden + 1, m_ppIntOutput, rows,
              cols, raw);
  // The class is picked from the raw sums, before the >> 3 and the saturation, which can separate
  // classes whose stored outputs tie.
  long long best = -2147483647LL;
  for (int i = 0; i < m_nOutput; ++i) {
    if (raw[i] > best) {
      best = raw[i];
      classIndex = i;
    }
  }
  delete[] raw;
  // The integer outputs carry the weights' own scale, 1024 times the double
  // network's outputs; the softmax is taken on that scale, maximum first.
  const int* out = m_ppIntOutput[0];
  double sum = 0.0;
  for (int i = 0; i < m_nOutput; ++i)
    sum += std::exp((static_cast<double>(out[i]) - static_cast<double>(out[classIndex])) / 1024.0);
  // The winner's own term is e^0 = 1, so this equals its softmax probability.
  probability = 1.0 / sum;
}

int CNeuralNetwork::PredictMono16(unsigned char* image, int width, int height, char* text, int& classIndex,
                                  float& score) {
  if (!m_bLoaded || m_nInWidth != kSide || m_nInHeight != kSide || m_nInput != kPattern || !ArraysReady() ||
      !image || !text || width < 1 || height < 1)
    return 0;
  unsigned char pattern[kPattern];
  if (width == m_nInWidth && height == m_nInWidth) {
    // A pattern already 16 by 16 is copied byte by byte; other sizes go through
    // MappingCharTo16x16.
    for (int i = 0; i < kPattern; ++i) pattern[i] = static_cast<unsigned char>(image[i] - 1);
  } else {
    MappingCharTo16x16(image, width, height, pattern);
  }
  // Inputs are scaled into 0..1; the bias column set by InitMem stays untouched.
  for (int i = 0; i < m_nInWidth * m_nInHeight; ++i) m_ppInput[0][i] = pattern[i] / 255.0;
  int c = 0;
  double p = 0.0;
  FeedForward(c, p);
  // Text must hold 32 bytes, the label size; labels are 32-byte arrays.
  memset(text, 0, 32);
  strcpy(text, m_ppLabel[c]);
  classIndex = c;
  // A certain reading scores 0, and p = 0.881 scores about 23.8.
  score = static_cast<float>((1.0 - p) * 200.0);
  return 1;
}

int CNeuralNetwork::PredictMono16Opt(unsigned char* image, int width, int height, char* text, int& classIndex,
                                     float& score) {
  if (!m_bLoaded || m_nInWidth != kSide || m_nInHeight != kSide || m_nInput != kPattern || !ArraysReady() ||
      !image || !text || width < 1 || height < 1)
    return 0;
  unsigned char pattern[kPattern];
  if (width == m_nInWidth && height == m_nInWidth)
    memcpy(pattern, image, kPattern);
  else
    MappingCharTo16x16(image, width, height, pattern);
  int c = 0;
  double p = 0.0;
  FeedForwardOpt(pattern, c, p);
  memset(text, 0, 32);
  strcpy(text, m_ppLabel[c]);
  classIndex = c;
  score = static_cast<float>((1.0 - p) * 200.0);
  return 1;
}

int CNeuralNetwork::RecognizeChar(unsigned char* image, int width, int height, char* text, int* /*unused*/,
                                  int& confidence, int threshold, int, int, int) {
  // PredictMono16 writes no score when it refuses, so 200 stays and becomes the confidence.
  float score = 200.0f;
  int classIndex = 0;
  PredictMono16(image, width, height, text, classIndex, score);
  // Never a confident reading from a score that is not a number.
  if (!std::isfinite(score) || std::fabs(score) > 1.0e8f) {
    confidence = 800;
    return 0;
  }
  confidence = static_cast<int>(score);
  // For example, threshold 50 and score 23.8 give confidence 23, so the result is 1.
  return threshold > confidence ? 1 : 0;
}

double Mean(const unsigned char* bytes, int count) {
  double sum = 0.0;
  // Null bytes give a mean of 0.
  for (int i = 0; bytes && i < count; ++i) sum += bytes[i];
  return sum / (count < 1 ? 1 : count);
}

double StandardDeviation(const unsigned char* bytes, int count, double mean) {
  if (!bytes || count < 1) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < count; ++i) sum += (bytes[i] - mean) * (bytes[i] - mean);
  // One byte gives a divisor of 1 and a result of 0.
  return std::sqrt(sum / (count < 2 ? 1 : count - 1));
}
