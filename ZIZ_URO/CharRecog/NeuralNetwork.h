// Fully connected classifier with one sigmoid hidden layer, loaded from text
// or binary weight files, with a fixed-point copy of its weights.
#ifndef ZIZ_URO_CHARRECOG_NEURALNETWORK_H
#define ZIZ_URO_CHARRECOG_NEURALNETWORK_H

#include "NetWork.h"

class CNeuralNetwork : public CNetWork {
 public:
  CNeuralNetwork();
  // Stores the counts and allocates the arrays; the network stays unloaded
  // (input size 0 by 0) until weights are loaded.
  CNeuralNetwork(int nInput, int nHidden, int nOutput);
  ~CNeuralNetwork() override;

  // Allocates every array for the current counts (releasing old ones first);
  // 0 and nothing allocated when a count is out of range.
  int InitMem();
  void ReleaseMem();
  // ReleaseMem, then all sizes 0; m_bLoaded stays as it was.
  void Reset();

  int LoadWeights(const char* weightPath, const char* mapPath) override;
  int LoadWeightsBinary(const char* weightPath, const char* mapPath) override;
  int SaveWeightsBinary(const char* weightPath, const char* mapPath) override;
  int SaveWeightsText(const char* weightPath, const char* mapPath) override;
  int PredictMono16(unsigned char* image, int width, int height, char* text, int& classIndex,
                    float& score) override;
  int PredictMono16Opt(unsigned char* image, int width, int height, char* text, int& classIndex,
                       float& score) override;
  // Confidence = score truncated (200 when nothing was predicted); 1 when the
  // threshold is greater than the confidence.
  int RecognizeChar(unsigned char* image, int width, int height, char* text, int* unused, int& confidence,
                    int threshold, int reserved1, int reserved2, int reserved3) override;
  // Index of the first class whose label equals the text, or -1.
  int GetID(const char* label) override;

  // Forward pass over m_ppInput; class index and its softmax probability.
  void FeedForward(int& classIndex, double& probability);
  // Fixed-point forward pass over a 256-byte pattern.
  void FeedForwardOpt(unsigned char* pattern, int& classIndex, double& probability);

  int m_nInput;
  int m_nHidden;
  int m_nOutput;
  double** m_ppInput;
  double** m_ppHidden;
  double** m_ppOutput;
  double** m_ppWeightHidden;
  double** m_ppWeightOutput;
  char (*m_ppLabel)[32];
  int* m_pFixWeightHidden;
  int* m_pFixWeightOutput;
  unsigned char** m_ppByteInput;
  unsigned char** m_ppByteHidden;
  int** m_ppIntOutput;

 private:
  bool ArraysReady() const;
  bool CountsValid() const;
  bool ValueCount(long long& count) const;
  // Counts the arrays were allocated for (the public counts may change).
  int m_nAllocInput;
  int m_nAllocHidden;
  int m_nAllocOutput;
};

// Double layer: R[r][j] = f(B[j][colsB] + sum over k < colsB of A[r][k] * B[j][k]),
// f the sigmoid when sigmoid is set, else a division by 1024.
void MultiMatrix(double** A, int rowsA, int colsA, double** B, int rowsB, int colsB, double** R, int& outRows,
                 int& outCols, bool sigmoid);
// Fixed-point hidden layer: A is one byte row of colsA - 1 inputs (an input
// counts when its byte is 128 or more) and the constant 1; B holds rowsB rows
// of colsB = colsA weights at scale 1024, bias last. R gets 0 or 1 per unit.
void MultiMatrix(unsigned char** A, int rowsA, int colsA, int* B, int rowsB, int colsB, unsigned char** R,
                 int& outRows, int& outCols);
// Fixed-point output layer: A is the hidden byte row (last byte 1), B rowsB
// rows of colsB = colsA weights at scale 8192. R[r][i] = sum >> 3, where sum
// adds (byte * weight) >> 10 per term; rawSums (optional) gets the sums.
void MultiMatrix(unsigned char** A, int rowsA, int colsA, int* B, int rowsB, int colsB, int** R, int& outRows,
                 int& outCols, long long* rawSums);

// Mean of count bytes (divisor 1 when count is below 1).
double Mean(const unsigned char* bytes, int count);
// Sample standard deviation around mean (divisor 1 when count is below 2).
double StandardDeviation(const unsigned char* bytes, int count, double mean);

#endif
