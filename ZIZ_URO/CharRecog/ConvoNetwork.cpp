/*
 * Loads and saves the convolutional network's weights. Both loaders run one set of templated
 * readers over a source: a text file through TextSource, or a length-bounded blob through
 * BlobSource. They read the blocks in ReadModel's order into a temporary network and check them
 * with StructureFits. A refused header leaves this network unchanged; otherwise it is released,
 * takes the temporary's blocks through TakeWeights and reads one label per output class. The
 * savers write the same block order as text or binary, then a label file.
 */
#include "ConvoNetwork.h"

#include <cstring>
#include <utility>

#include "ModelFile.h"

using namespace ModelFile;

namespace {

// Sources of counts and values. A source notes why it refuses a file when
// the reason is a malformed header (a negative count, or more values than
// the file or blob holds); the loader then leaves the network as it was.
// The text budget keeps a header from promising more values than the file
// can hold (each value takes at least one character and a separator).
struct TextSource {
  FILE* f;
  // Values the file may still hold, spent across all blocks. LoadWeights starts it at (length + 1)
  // / 2, so a 5-character file such as "1 2 3" allows 3.
  long long budget;
  // Stays null unless a header is refused; the loaders keep the current network when it is set.
  const char* refusal;
  bool Int(int& v) { return ReadInt(f, v); }
  bool Float(float& v) { return ReadFloat(f, v); }
  bool Reserve(unsigned long long values) {
    if (values > static_cast<unsigned long long>(budget)) {
      refusal = "model header announces more values than the file holds";
      return false;
    }
    budget -= static_cast<long long>(values);
    return true;
  }
};

// In-memory blob as a source: every block must fit in the remaining length.
struct BlobSource {
  BlobReader in;
  const char* refusal;
  bool Int(int& v) { return in.Int32(v); }
  bool Float(float& v) { return in.Float(v); }
  // Counts above 2^62 are refused before the cast to long long, and Has then asks for 4 bytes per
  // value. Unlike TextSource, nothing is spent here.
  bool Reserve(unsigned long long values) {
    if (values > (1ULL << 62) || !in.Has(static_cast<long long>(values), 4)) {
      refusal = "model header announces more values than the blob holds";
      return false;
    }
    return true;
  }
};

// Reads n dimensions and checks them: negative refuses the file, zero fails,
// then the values they need must fit in the source, then in the limits.
template <typename Source>
bool ReadDims(Source& src, int* dim, int n, long long& values) {
  // All dimensions are read before any check, so a short read fails without a refusal.
  for (int i = 0; i < n; ++i)
    if (!src.Int(dim[i])) return false;
  unsigned long long product = 1;
  // Example: four dimensions of 70000 give 3.43e14 after three. The fourth would pass 2^62, so the
  // product becomes 2^62 + 1, which both Reserve methods refuse.
  for (int i = 0; i < n; ++i) {
    if (dim[i] < 0) {
      src.refusal = "negative count in the model";
      return false;
    }
    // Zero fails without a refusal, so the loader goes on to release the current network.
    if (dim[i] == 0) return false;
    // Saturates above any file or blob length.
    product = product > (1ULL << 62) / static_cast<unsigned long long>(dim[i])
                  ? (1ULL << 62) + 1
                  : product * static_cast<unsigned long long>(dim[i]);
  }
  // CheckedProduct runs only after the source has accepted the count, and yields in values the
  // count the callers loop over.
  return src.Reserve(product) && CheckedProduct(dim, n, values);
}

template <typename Source>
bool ReadKernel(Source& src, float****& kernel, int (&dim)[4]) {
  long long n = 0;
  if (!ReadDims(src, dim, 4, n)) return false;
  // Stored before any value is read, so after a short read the temporary network still owns the
  // array and frees it.
  kernel = AllocArray4(dim[0], dim[1], dim[2], dim[3]);
  float* v = kernel[0][0][0];
  for (long long i = 0; i < n; ++i)
    if (!src.Float(v[i])) return false;
  return true;
}

template <typename Source>
bool ReadVector(Source& src, float*& values, int& count) {
  long long n = 0;
  if (!ReadDims(src, &count, 1, n)) return false;
  values = new float[count]();
  for (int i = 0; i < count; ++i)
    if (!src.Float(values[i])) return false;
  return true;
}

template <typename Source>
bool ReadMatrix(Source& src, float**& m, int& rows, int& cols) {
  int dim[2] = {0, 0};
  long long n = 0;
  const bool ok = ReadDims(src, dim, 2, n);
  rows = dim[0];
  cols = dim[1];
  if (!ok) return false;
  m = AllocMatrix<float>(rows, cols);
  float* v = m[0];
  for (long long i = 0; i < n; ++i)
    if (!src.Float(v[i])) return false;
  return true;
}

template <typename Source>
bool ReadModel(Source& src, CConvoNetwork& net) {
  if (!src.Int(net.m_nInWidth) || !src.Int(net.m_nInHeight)) return false;
  // A negative size records a refusal here, before ValidCount is asked.
  if (net.m_nInWidth < 0 || net.m_nInHeight < 0) {
    src.refusal = "negative count in the model";
    return false;
  }
  // After the input size come eight blocks in this order: each convolution's kernel and bias, then
  // each dense layer's matrix and bias. The chain stops at the first failure.
  return ValidCount(net.m_nInWidth) && ValidCount(net.m_nInHeight) &&
         ReadKernel(src, net.m_ppppConv1, net.m_nConv1Dim) &&
         ReadVector(src, net.m_pConv1Bias, net.m_nConv1BiasCount) &&
         ReadKernel(src, net.m_ppppConv2, net.m_nConv2Dim) &&
         ReadVector(src, net.m_pConv2Bias, net.m_nConv2BiasCount) &&
         ReadMatrix(src, net.m_ppFc1, net.m_nFc1Rows, net.m_nFc1Cols) &&
         ReadVector(src, net.m_pFc1Bias, net.m_nFc1BiasCount) &&
         ReadMatrix(src, net.m_ppFc2, net.m_nFc2Rows, net.m_nFc2Cols) &&
         ReadVector(src, net.m_pFc2Bias, net.m_nFc2BiasCount);
}

// Each value is printed with 15 decimals and a space, so it takes at least two characters, as the
// TextSource budget counts.
void PrintValues(FILE* f, const float* v, long long n) {
  for (long long i = 0; i < n; ++i) fprintf(f, "%.15f ", static_cast<double>(v[i]));
}

bool WriteValues(FILE* f, const float* v, long long n) {
  for (long long i = 0; i < n; ++i)
    if (!WriteFloat(f, v[i])) return false;
  return true;
}

// Widening the first factor keeps the whole product in long long.
long long KernelSize(const int (&d)[4]) { return static_cast<long long>(d[0]) * d[1] * d[2] * d[3]; }

// False when the file cannot be opened, a write error is flagged or closing fails.
bool WriteLabels(const char* path, const char* mode, char (*labels)[kLabelSize], int count) {
  FILE* m = fopen(path, mode);
  if (!m) return false;
  for (int i = 0; i < count; ++i) fprintf(m, "%s\n", labels[i]);
  bool ok = !ferror(m);
  if (fclose(m) != 0) ok = false;
  return ok;
}

}  // namespace

CConvoNetwork::CConvoNetwork()
    : m_ppppConv1(nullptr),
      m_nConv1Dim{0, 0, 0, 0},
      m_pConv1Bias(nullptr),
      m_nConv1BiasCount(0),
      m_ppppConv2(nullptr),
      m_nConv2Dim{0, 0, 0, 0},
      m_pConv2Bias(nullptr),
      m_nConv2BiasCount(0),
      m_ppFc1(nullptr),
      m_nFc1Rows(0),
      m_nFc1Cols(0),
      m_pFc1Bias(nullptr),
      m_nFc1BiasCount(0),
      m_ppFc2(nullptr),
      m_nFc2Rows(0),
      m_nFc2Cols(0),
      m_pFc2Bias(nullptr),
      m_nFc2BiasCount(0),
      m_ppLabel(nullptr) {}

CConvoNetwork::~CConvoNetwork() { Release(); }

// Frees the prediction buffers as well. Dimension counts and the input size are not reset, but
// m_bLoaded = 0 and the null arrays stop prediction and both savers.
void CConvoNetwork::Release() {
  m_work.Release();
  delete[] m_ppLabel;
  m_ppLabel = nullptr;
  FreeArray4(m_ppppConv1);
  FreeArray4(m_ppppConv2);
  delete[] m_pConv1Bias;
  m_pConv1Bias = nullptr;
  delete[] m_pConv2Bias;
  m_pConv2Bias = nullptr;
  FreeMatrix(m_ppFc1);
  FreeMatrix(m_ppFc2);
  delete[] m_pFc1Bias;
  m_pFc1Bias = nullptr;
  delete[] m_pFc2Bias;
  m_pFc2Bias = nullptr;
  m_bLoaded = 0;
}

bool CConvoNetwork::WeightsPresent() const {
  return m_ppppConv1 && m_pConv1Bias && m_ppppConv2 && m_pConv2Bias && m_ppFc1 && m_pFc1Bias && m_ppFc2 &&
         m_pFc2Bias && m_ppLabel;
}

// Both kernels need odd sides. The first takes one input channel and the second takes the first's
// output channels, and each bias holds one value per output channel. The dense chain must match
// the pooled size: a 16 by 16 input with 64 channels out of the second convolution flattens to 4 *
// 4 * 64 = 1024 values, so the first matrix needs 1024 rows.
bool CConvoNetwork::StructureFits() const {
  const int* k1 = m_nConv1Dim;
  const int* k2 = m_nConv2Dim;
  const long long flat = static_cast<long long>(m_nInWidth / 4) * (m_nInHeight / 4) * k2[3];
  return k1[2] == 1 && k1[0] % 2 == 1 && k1[1] % 2 == 1 && m_nConv1BiasCount == k1[3] && k2[2] == k1[3] &&
         k2[0] % 2 == 1 && k2[1] % 2 == 1 && m_nConv2BiasCount == k2[3] && m_nFc1Rows == flat &&
         m_nFc1BiasCount == m_nFc1Cols && m_nFc2Rows == m_nFc1Cols && m_nFc2BiasCount == m_nFc2Cols;
}

// Swapping hands this network's old pointers to other, whose destructor frees them; the loaders
// release this network first, so they are null by then.
void CConvoNetwork::TakeWeights(CConvoNetwork& other) {
  std::swap(m_nInWidth, other.m_nInWidth);
  std::swap(m_nInHeight, other.m_nInHeight);
  std::swap(m_ppppConv1, other.m_ppppConv1);
  std::swap(m_nConv1Dim, other.m_nConv1Dim);
  std::swap(m_pConv1Bias, other.m_pConv1Bias);
  std::swap(m_nConv1BiasCount, other.m_nConv1BiasCount);
  std::swap(m_ppppConv2, other.m_ppppConv2);
  std::swap(m_nConv2Dim, other.m_nConv2Dim);
  std::swap(m_pConv2Bias, other.m_pConv2Bias);
  std::swap(m_nConv2BiasCount, other.m_nConv2BiasCount);
  std::swap(m_ppFc1, other.m_ppFc1);
  std::swap(m_nFc1Rows, other.m_nFc1Rows);
  std::swap(m_nFc1Cols, other.m_nFc1Cols);
  std::swap(m_pFc1Bias, other.m_pFc1Bias);
  std::swap(m_nFc1BiasCount, other.m_nFc1BiasCount);
  std::swap(m_ppFc2, other.m_ppFc2);
  std::swap(m_nFc2Rows, other.m_nFc2Rows);
  std::swap(m_nFc2Cols, other.m_nFc2Cols);
  std::swap(m_pFc2Bias, other.m_pFc2Bias);
  std::swap(m_nFc2BiasCount, other.m_nFc2BiasCount);
}

int CConvoNetwork::LoadWeights(const char* weightPath, const char* mapPath) {
  long long length = 0;
  FILE* f = OpenRegularFile(weightPath, "rt", length);
  // Only m_bLoaded is cleared; the current weights stay.
  if (!f) {
    m_bLoaded = 0;
    return 0;
  }
  // The blocks are read into a network of their own: a refused file leaves
  // this one as it was.
  CConvoNetwork read;
  TextSource src{f, (length + 1) / 2, nullptr};
  const bool ok = ReadModel(src, read) && read.StructureFits();
  fclose(f);
  if (src.refusal) {
    Refuse(weightPath, src.refusal);
    return 0;
  }
  // From here any failure leaves the network released and unloaded, including a header that failed
  // without a refusal or a structure that does not fit.
  Release();
  long long mapLength = 0;
  FILE* m = ok ? OpenRegularFile(mapPath, "rt", mapLength) : nullptr;
  if (!m) return 0;
  // Taken only once the map file is open.
  TakeWeights(read);
  // One zeroed label of kLabelSize bytes per output of the second dense layer.
  m_ppLabel = new char[m_nFc2Cols][kLabelSize]();
  for (int i = 0; i < m_nFc2Cols; ++i) {
    // A negative result drops everything just taken. A result of 0 ends the map early: at i = 7 of
    // 10 classes, labels 7 to 9 go to FillMissingLabels.
    int r = ReadLabel(m, m_ppLabel[i]);
    if (r < 0) {
      fclose(m);
      Release();
      return 0;
    }
    if (r == 0) {
      FillMissingLabels(m_ppLabel, i, m_nFc2Cols);
      break;
    }
  }
  fclose(m);
  m_bLoaded = 1;
  return 1;
}

// Clears m_bLoaded but keeps every array.
int CConvoNetwork::LoadWeightsBinary(const char* /*weights*/, const char* /*labels*/) {
  m_bLoaded = 0;
  return 0;
}

int CConvoNetwork::LoadWeightsBinary(const char* weights, size_t length, const char* labels) {
  if (!weights) {
    m_bLoaded = 0;
    return 0;
  }
  CConvoNetwork read;
  BlobSource src{BlobReader(reinterpret_cast<const unsigned char*>(weights), length), nullptr};
  const bool ok = ReadModel(src, read) && read.StructureFits();
  if (src.refusal) {
    Refuse("weight blob", src.refusal);
    return 0;
  }
  Release();
  // A null label text fails after Release, like a map file that cannot be opened.
  if (!ok || !labels) return 0;
  TakeWeights(read);
  m_ppLabel = new char[m_nFc2Cols][kLabelSize]();
  const size_t textLength = strlen(labels);
  size_t pos = 0;
  // No label may be missing here: any NextLabel result other than 1 releases everything.
  for (int i = 0; i < m_nFc2Cols; ++i) {
    if (NextLabel(labels, textLength, pos, m_ppLabel[i]) != 1) {
      Release();
      return 0;
    }
  }
  m_bLoaded = 1;
  return 1;
}

int CConvoNetwork::SaveWeightsText(const char* weightPath, const char* mapPath) {
  if (!m_bLoaded || !WeightsPresent() || !weightPath || !mapPath) return 0;
  FILE* f = fopen(weightPath, "wt");
  if (!f) return 0;
  const int* k1 = m_nConv1Dim;
  const int* k2 = m_nConv2Dim;
  // Each block is a line of counts and a line of values, in ReadModel's order.
  fprintf(f, "%d %d\n", m_nInWidth, m_nInHeight);
  fprintf(f, "%d %d %d %d\n", k1[0], k1[1], k1[2], k1[3]);
  PrintValues(f, m_ppppConv1[0][0][0], KernelSize(m_nConv1Dim));
  fprintf(f, "\n%d\n", m_nConv1BiasCount);
  PrintValues(f, m_pConv1Bias, m_nConv1BiasCount);
  fprintf(f, "\n%d %d %d %d\n", k2[0], k2[1], k2[2], k2[3]);
  PrintValues(f, m_ppppConv2[0][0][0], KernelSize(m_nConv2Dim));
  fprintf(f, "\n%d\n", m_nConv2BiasCount);
  PrintValues(f, m_pConv2Bias, m_nConv2BiasCount);
  fprintf(f, "\n%d %d\n", m_nFc1Rows, m_nFc1Cols);
  PrintValues(f, m_ppFc1[0], static_cast<long long>(m_nFc1Rows) * m_nFc1Cols);
  fprintf(f, "\n%d\n", m_nFc1BiasCount);
  PrintValues(f, m_pFc1Bias, m_nFc1BiasCount);
  fprintf(f, "\n%d %d\n", m_nFc2Rows, m_nFc2Cols);
  PrintValues(f, m_ppFc2[0], static_cast<long long>(m_nFc2Rows) * m_nFc2Cols);
  fprintf(f, "\n%d\n", m_nFc2BiasCount);
  PrintValues(f, m_pFc2Bias, m_nFc2BiasCount);
  // Errors of the fprintf calls surface only here, through the error flag, and at fclose.
  bool ok = !ferror(f);
  if (fclose(f) != 0) ok = false;
  // Labels are written only after the weight file succeeded.
  return ok && WriteLabels(mapPath, "wt", m_ppLabel, m_nFc2Cols) ? 1 : 0;
}

int CConvoNetwork::SaveWeightsBinary(const char* weightPath, const char* mapPath) {
  if (!m_bLoaded || !WeightsPresent() || !weightPath || !mapPath) return 0;
  FILE* f = fopen(weightPath, "wb");
  if (!f) return 0;
  const int* k1 = m_nConv1Dim;
  const int* k2 = m_nConv2Dim;
  // Counts go out as 32-bit integers and values through WriteFloat, in ReadModel's order, the
  // layout that the blob form of LoadWeightsBinary parses.
  bool ok = WriteInt32(f, m_nInWidth) && WriteInt32(f, m_nInHeight);
  for (int i = 0; ok && i < 4; ++i) ok = WriteInt32(f, k1[i]);
  ok = ok && WriteValues(f, m_ppppConv1[0][0][0], KernelSize(m_nConv1Dim)) && WriteInt32(f, m_nConv1BiasCount) &&
       WriteValues(f, m_pConv1Bias, m_nConv1BiasCount);
  for (int i = 0; ok && i < 4; ++i) ok = WriteInt32(f, k2[i]);
  ok = ok && WriteValues(f, m_ppppConv2[0][0][0], KernelSize(m_nConv2Dim)) && WriteInt32(f, m_nConv2BiasCount) &&
       WriteValues(f, m_pConv2Bias, m_nConv2BiasCount) && WriteInt32(f, m_nFc1Rows) && WriteInt32(f, m_nFc1Cols) &&
       WriteValues(f, m_ppFc1[0], static_cast<long long>(m_nFc1Rows) * m_nFc1Cols) &&
       WriteInt32(f, m_nFc1BiasCount) && WriteValues(f, m_pFc1Bias, m_nFc1BiasCount) &&
       WriteInt32(f, m_nFc2Rows) && WriteInt32(f, m_nFc2Cols) &&
       WriteValues(f, m_ppFc2[0], static_cast<long long>(m_nFc2Rows) * m_nFc2Cols) &&
       WriteInt32(f, m_nFc2BiasCount) && WriteValues(f, m_pFc2Bias, m_nFc2BiasCount);
  if (fclose(f) != 0) ok = false;
  return ok && WriteLabels(mapPath, "wb", m_ppLabel, m_nFc2Cols) ? 1 : 0;
}

int CConvoNetwork::PredictMono16Opt(unsigned char*, int, int, char*, int&, float&) { return 0; }

int CConvoNetwork::RecognizeChar(unsigned char*, int, int, char*, int*, int&, int, int, int, int) { return 0; }

int CConvoNetwork::GetID(const char*) { return 0; }
