// Convolutional classifier: two convolution layers with bias and
// rectification, each followed by 2 by 2 max pooling, then two fully
// connected layers. Loaded from a text weight file or an in-memory blob.
#ifndef ZIZ_URO_CHARRECOG_CONVONETWORK_H
#define ZIZ_URO_CHARRECOG_CONVONETWORK_H

#include <cstddef>

#include "NetWork.h"

class CConvoNetwork : public CNetWork {
 public:
  CConvoNetwork();
  ~CConvoNetwork() override;

  int LoadWeights(const char* weightPath, const char* mapPath) override;
  // The in-memory form needs the blob's length: this form refuses (0).
  int LoadWeightsBinary(const char* weights, const char* labels) override;
  // Parses a blob of length bytes laid out as the binary weight file, and a
  // NUL-terminated label text. 1 on success.
  int LoadWeightsBinary(const char* weights, size_t length, const char* labels);
  int SaveWeightsBinary(const char* weightPath, const char* mapPath) override;
  int SaveWeightsText(const char* weightPath, const char* mapPath) override;
  int PredictMono16(unsigned char* image, int width, int height, char* text, int& classIndex,
                    float& score) override;
  // Not provided by this network: 0 for any argument.
  int PredictMono16Opt(unsigned char* image, int width, int height, char* text, int& classIndex,
                       float& score) override;
  int RecognizeChar(unsigned char* image, int width, int height, char* text, int* unused, int& confidence,
                    int threshold, int reserved1, int reserved2, int reserved3) override;
  int GetID(const char* label) override;

  // Runs the layers over width * height input values (the model's size);
  // class index -1 when no class can be chosen.
  void RecognizeObject(float* input, int width, int height, int& classIndex, float& probability);

  // Frees every array and label; the network is empty and unloaded.
  void Release();

  float**** m_ppppConv1;
  int m_nConv1Dim[4];
  float* m_pConv1Bias;
  int m_nConv1BiasCount;
  float**** m_ppppConv2;
  int m_nConv2Dim[4];
  float* m_pConv2Bias;
  int m_nConv2BiasCount;
  float** m_ppFc1;
  int m_nFc1Rows, m_nFc1Cols;
  float* m_pFc1Bias;
  int m_nFc1BiasCount;
  float** m_ppFc2;
  int m_nFc2Rows, m_nFc2Cols;
  float* m_pFc2Bias;
  int m_nFc2BiasCount;
  char (*m_ppLabel)[32];

 private:
  // True when the loaded blocks form a network the prediction can run.
  bool StructureFits() const;
  bool WeightsPresent() const;
  // Exchanges the input size and every weight block (not the labels) with other.
  void TakeWeights(CConvoNetwork& other);

  // The layer outputs of RecognizeObject, made at the sizes of the first
  // prediction and kept for the next ones (made again when the sizes
  // change). Every prediction writes each of them whole before reading it.
  struct PredictionWork {
    PredictionWork() = default;
    ~PredictionWork() { Release(); }
    PredictionWork(const PredictionWork&) = delete;
    PredictionWork& operator=(const PredictionWork&) = delete;
    // width, height, the two convolutions' channels, the two dense layers' outputs.
    void Prepare(int width, int height, int channels1, int channels2, int dense1, int dense2);
    void Release();

    int sizes[6] = {0, 0, 0, 0, 0, 0};
    float**** in = nullptr;
    float**** conv1 = nullptr;
    float**** pool1 = nullptr;
    float**** conv2 = nullptr;
    float**** pool2 = nullptr;
    float** flat = nullptr;
    float** fc1 = nullptr;
    float** fc2 = nullptr;
  };
  PredictionWork m_work;
};

// Stride-1 convolution with zero padding and rectification; output the same
// size as the input. Kernel indexed [dy][dx][in][out].
void ConvolutionAndRelu(float**** input, float**** kernel, float* bias, float**** output, int batch, int width,
                        int height, int inChannels, int outChannels, int kernelWidth, int kernelHeight);
// 2 by 2 max pooling (from 0.0) into an output of outWidth by outHeight.
void Max_Pool_2x2(float**** input, int batch, int width, int height, int channels, float**** output, int outWidth,
                  int outHeight);
// R[r][j] = bias[j] + sum over k < rowsB of A[r][k] * B[k][j]; negatives
// become 0 in the rectifying form.
void Multiply2MatrixAndRelu(float** A, int rowsA, int colsA, float** B, int rowsB, int colsB, float* bias,
                            float** R);
void Multiply2Matrix(float** A, int rowsA, int colsA, float** B, int rowsB, int colsB, float* bias, float** R);
// Index of the first largest value and its softmax probability; -1 (the
// probability untouched) when there is no value or the softmax fails.
int FindIDMaxAccuracy(float** values, int count, float& probability);

#endif
