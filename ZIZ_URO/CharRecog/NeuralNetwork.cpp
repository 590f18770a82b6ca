/*
 * Loads, holds and saves the weights of a network with one hidden layer. A five-number header
 * (input width, input height, input, hidden and output counts) is read from a text or binary file,
 * checked, and copied into the public counts; InitMem then sizes every array before the hidden
 * rows and the output rows are read. Each weight is kept twice: as a double in its matrix row, and
 * as an int scaled by 1024 (hidden) or 8192 (output) in a flat fixed-point array. A second file
 * gives one label per output class. Within these loaders m_bLoaded becomes 1 only after both files
 * are read, and the m_nAlloc counts let ArraysReady refuse arrays built for other counts.
 */
#include "NeuralNetwork.h"

#include <cstring>
#include <vector>

#include "ModelFile.h"

using namespace ModelFile;

namespace {

// Header checks made before anything of the network changes: a negative
// value, or counts that need more values than the file can hold (room),
// refuse the file with one line and leave the network as it was. Zero and
// oversized counts pass here and are refused by the loaders afterwards.
bool HeaderRefused(const char* file, const int (&header)[5], unsigned long long room) {
  // All five values are checked, width and height included, before any is trusted.
  for (int v : header) {
    if (v < 0) {
      Refuse(file, "negative count in the model header");
      return true;
    }
  }
  // Widening to unsigned 64 bits keeps the products below from overflowing for any int counts.
  // Example: in 256, hidden 64, out 10 needs 64*257 + 10*65 = 17098 values.
  const unsigned long long in = header[2], hidden = header[3], out = header[4];
  if (in == 0 || hidden == 0 || out == 0) return false;
  if (hidden * (in + 1) + out * (hidden + 1) > room) {
    Refuse(file, "model header announces more values than the file holds");
    return true;
  }
  return false;
}

}  // namespace

CNeuralNetwork::CNeuralNetwork()
    : m_nInput(0),
      m_nHidden(0),
      m_nOutput(0),
      m_ppInput(nullptr),
      m_ppHidden(nullptr),
      m_ppOutput(nullptr),
      m_ppWeightHidden(nullptr),
      m_ppWeightOutput(nullptr),
      m_ppLabel(nullptr),
      m_pFixWeightHidden(nullptr),
      m_pFixWeightOutput(nullptr),
      m_ppByteInput(nullptr),
      m_ppByteHidden(nullptr),
      m_ppIntOutput(nullptr),
      m_nAllocInput(0),
      m_nAllocHidden(0),
      m_nAllocOutput(0) {}

// Delegating first nulls every pointer, so InitMem's ReleaseMem frees nothing stray. InitMem's
// result is not checked: invalid counts leave every array null.
CNeuralNetwork::CNeuralNetwork(int nInput, int nHidden, int nOutput) : CNeuralNetwork() {
  m_nInput = nInput;
  m_nHidden = nHidden;
  m_nOutput = nOutput;
  InitMem();
}

CNeuralNetwork::~CNeuralNetwork() { Reset(); }

// The total is hidden*(in+1) + out*(hidden+1), one bias per unit. It fails when a count fails
// ValidCount or when CheckedProduct reports an overflow.
bool CNeuralNetwork::ValueCount(long long& count) const {
  if (!ValidCount(m_nInput) || !ValidCount(m_nHidden) || !ValidCount(m_nOutput)) return false;
  const int hidden[2] = {m_nHidden, m_nInput + 1};
  const int output[2] = {m_nOutput, m_nHidden + 1};
  long long h = 0, o = 0;
  if (!CheckedProduct(hidden, 2, h) || !CheckedProduct(output, 2, o)) return false;
  count = h + o;
  return true;
}

bool CNeuralNetwork::CountsValid() const {
  long long n = 0;
  return ValueCount(n);
}

// Changing a public count without calling InitMem makes this false, because the m_nAlloc counts no
// longer match.
bool CNeuralNetwork::ArraysReady() const {
  return m_ppWeightHidden && m_ppWeightOutput && m_ppLabel && m_nAllocInput == m_nInput &&
         m_nAllocHidden == m_nHidden && m_nAllocOutput == m_nOutput;
}

int CNeuralNetwork::InitMem() {
  ReleaseMem();
  if (!CountsValid()) return 0;
  const int nIn = m_nInput, nHid = m_nHidden, nOut = m_nOutput;
  m_ppInput = AllocMatrix<double>(1, nIn + 1);
  // The extra last column is a constant 1 input, which multiplies the bias kept last in each
  // weight row. The hidden row gets the same, but the output row has none.
  m_ppInput[0][nIn] = 1.0;
  m_ppHidden = AllocMatrix<double>(1, nHid + 1);
  m_ppHidden[0][nHid] = 1.0;
  m_ppOutput = AllocMatrix<double>(1, nOut);
  m_ppWeightHidden = AllocMatrix<double>(nHid, nIn + 1);
  m_ppWeightOutput = AllocMatrix<double>(nOut, nHid + 1);
  // Value-initialised, so every label starts as an empty string and the fixed-point arrays start
  // at zero.
  m_ppLabel = new char[nOut][kLabelSize]();
  m_pFixWeightHidden = new int[static_cast<size_t>(nHid) * (nIn + 1)]();
  m_pFixWeightOutput = new int[static_cast<size_t>(nOut) * (nHid + 1)]();
  m_ppByteInput = AllocMatrix<unsigned char>(1, nIn + 1);
  m_ppByteInput[0][nIn] = 1;
  m_ppByteHidden = AllocMatrix<unsigned char>(1, nHid + 1);
  m_ppByteHidden[0][nHid] = 1;
  m_ppIntOutput = AllocMatrix<int>(1, nOut);
  // The allocated counts are recorded only after every array exists.
  m_nAllocInput = nIn;
  m_nAllocHidden = nHid;
  m_nAllocOutput = nOut;
  return 1;
}

void CNeuralNetwork::ReleaseMem() {
  FreeMatrix(m_ppInput);
  FreeMatrix(m_ppHidden);
  FreeMatrix(m_ppOutput);
  FreeMatrix(m_ppWeightHidden);
  FreeMatrix(m_ppWeightOutput);
  // Each pointer is nulled after delete[], so a second ReleaseMem or InitMem does not free it
  // again.
  delete[] m_ppLabel;
  m_ppLabel = nullptr;
  delete[] m_pFixWeightHidden;
  m_pFixWeightHidden = nullptr;
  delete[] m_pFixWeightOutput;
  m_pFixWeightOutput = nullptr;
  FreeMatrix(m_ppByteInput);
  FreeMatrix(m_ppByteHidden);
  FreeMatrix(m_ppIntOutput);
  // With these counts at zero, ArraysReady fails after a release even when the public counts are
  // still set.
  m_nAllocInput = m_nAllocHidden = m_nAllocOutput = 0;
}

void CNeuralNetwork::Reset() {
  ReleaseMem();
  m_nInWidth = 0;
  m_nInHeight = 0;
  m_nInput = 0;
  m_nHidden = 0;
  m_nOutput = 0;
}

int CNeuralNetwork::LoadWeights(const char* weightPath, const char* mapPath) {
  long long length = 0;
  // If the file can't be opened, the network is marked unloaded but its arrays are kept.
  FILE* f = OpenRegularFile(weightPath, "rt", length);
  if (!f) {
    m_bLoaded = 0;
    return 0;
  }
  int header[5] = {0, 0, 0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    // A short header releases the arrays. A refused header below leaves them alone.
    if (!ReadInt(f, header[i])) {
      fclose(f);
      m_bLoaded = 0;
      ReleaseMem();
      return 0;
    }
  }
  // Every value takes at least one character and a separator.
  if (HeaderRefused(weightPath, header, static_cast<unsigned long long>(length + 1) / 2)) {
    fclose(f);
    return 0;
  }
  // Past this point the counts are overwritten, so the old weights no longer describe the network.
  m_bLoaded = 0;
  int* members[5] = {&m_nInWidth, &m_nInHeight, &m_nInput, &m_nHidden, &m_nOutput};
  for (int i = 0; i < 5; ++i) *members[i] = header[i];
  // Width and height must be valid as well. On failure the arrays are released, but the counts
  // keep the header's values.
  if (!ValidCount(m_nInWidth) || !ValidCount(m_nInHeight) || !CountsValid()) {
    fclose(f);
    ReleaseMem();
    return 0;
  }
  // Its result is ignored because CountsValid has just passed.
  InitMem();
  bool ok = true;
  // ok ends both loops after the first failed read, and the arrays are then released below.
  for (int j = 0; ok && j < m_nHidden; ++j) {
    int* fix = m_pFixWeightHidden + static_cast<size_t>(j) * (m_nInput + 1);
    for (int k = 0; ok && k <= m_nInput; ++k) {
      float v;
      ok = ReadFloat(f, v);
      // The bias comes first in the file and is stored last in its row.
      int col = (k == 0) ? m_nInput : k - 1;
      m_ppWeightHidden[j][col] = v;
      // Hidden weights are scaled by 1024 in float before FixedPoint; for example 0.5 becomes 512.
      fix[col] = FixedPoint(static_cast<double>(v * 1024.0f));
    }
  }
  for (int i = 0; ok && i < m_nOutput; ++i) {
    int* fix = m_pFixWeightOutput + static_cast<size_t>(i) * (m_nHidden + 1);
    for (int k = 0; ok && k <= m_nHidden; ++k) {
      float v;
      ok = ReadFloat(f, v);
      int col = (k == 0) ? m_nHidden : k - 1;
      m_ppWeightOutput[i][col] = v;
      // Output weights are scaled by 8192; for example 0.5 becomes 4096.
      fix[col] = FixedPoint(static_cast<double>(v * 8192.0f));
    }
  }
  fclose(f);
  if (!ok) {
    ReleaseMem();
    return 0;
  }

  long long mapLength = 0;
  FILE* m = OpenRegularFile(mapPath, "rt", mapLength);
  if (!m) {
    ReleaseMem();
    return 0;
  }
  for (int i = 0; i < m_nOutput; ++i) {
    // A negative result is an error and drops the weights already read. A result of 0 means the
    // map ran out, and FillMissingLabels supplies labels from class i to the last.
    int r = ReadLabel(m, m_ppLabel[i]);
    if (r < 0) {
      fclose(m);
      ReleaseMem();
      return 0;
    }
    if (r == 0) {
      FillMissingLabels(m_ppLabel, i, m_nOutput);
      break;
    }
  }
  fclose(m);
  m_bLoaded = 1;
  return 1;
}

// Binary layout: five 32-bit ints, then 8-byte doubles in the same row order as the text file,
// bias first.
int CNeuralNetwork::LoadWeightsBinary(const char* weightPath, const char* mapPath) {
  std::vector<unsigned char> blob;
  if (!ReadWholeFile(weightPath, blob)) {
    m_bLoaded = 0;
    return 0;
  }
  BlobReader in(blob.data(), blob.size());
  int header[5] = {0, 0, 0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    if (!in.Int32(header[i])) {
      m_bLoaded = 0;
      ReleaseMem();
      return 0;
    }
  }
  // Room is the number of 8-byte values that fit after the 20 header bytes.
  if (HeaderRefused(weightPath, header, (blob.size() - 20) / 8)) return 0;
  m_bLoaded = 0;
  int* members[5] = {&m_nInWidth, &m_nInHeight, &m_nInput, &m_nHidden, &m_nOutput};
  for (int i = 0; i < 5; ++i) *members[i] = header[i];
  long long values = 0;
  // The reads below check no result, so this Has test over values entries of 8 bytes is their only
  // size check.
  if (!ValidCount(m_nInWidth) || !ValidCount(m_nInHeight) || !ValueCount(values) || !in.Has(values, 8)) {
    ReleaseMem();
    return 0;
  }
  InitMem();
  for (int j = 0; j < m_nHidden; ++j) {
    int* fix = m_pFixWeightHidden + static_cast<size_t>(j) * (m_nInput + 1);
    for (int k = 0; k <= m_nInput; ++k) {
      double v = 0.0;
      in.Double(v);
      int col = (k == 0) ? m_nInput : k - 1;
      m_ppWeightHidden[j][col] = v;
      fix[col] = FixedPoint(v * 1024.0);
    }
  }
  for (int i = 0; i < m_nOutput; ++i) {
    int* fix = m_pFixWeightOutput + static_cast<size_t>(i) * (m_nHidden + 1);
    for (int k = 0; k <= m_nHidden; ++k) {
      double v = 0.0;
      in.Double(v);
      int col = (k == 0) ? m_nHidden : k - 1;
      m_ppWeightOutput[i][col] = v;
      fix[col] = FixedPoint(v * 8192.0);
    }
  }

  // Without a map file the network is usable with every label missing.
  long long mapLength = 0;
  FILE* m = OpenRegularFile(mapPath, "rb", mapLength);
  if (!m) {
    FillMissingLabels(m_ppLabel, 0, m_nOutput);
    m_bLoaded = 1;
    return 1;
  }
  std::vector<unsigned char> text;
  const bool read = ReadAll(m, mapLength, text);
  fclose(m);
  if (!read) {
    ReleaseMem();
    return 0;
  }
  size_t pos = 0;
  for (int i = 0; i < m_nOutput; ++i) {
    // Each class needs a label here. Unlike the text loader, a short map fails the whole load.
    if (NextLabel(reinterpret_cast<const char*>(text.data()), text.size(), pos, m_ppLabel[i]) != 1) {
      ReleaseMem();
      return 0;
    }
  }
  m_bLoaded = 1;
  return 1;
}

// Writes the layout LoadWeights reads: the header line, then one line per row, bias first and then
// the weights in column order, with 15 decimals.
int CNeuralNetwork::SaveWeightsText(const char* weightPath, const char* mapPath) {
  if (!ArraysReady() || !weightPath || !mapPath) return 0;
  FILE* f = fopen(weightPath, "wt");
  if (!f) return 0;
  fprintf(f, "%d %d %d %d %d\n", m_nInWidth, m_nInHeight, m_nInput, m_nHidden, m_nOutput);
  for (int j = 0; j < m_nHidden; ++j) {
    fprintf(f, "%.15f ", m_ppWeightHidden[j][m_nInput]);
    for (int k = 0; k < m_nInput; ++k) fprintf(f, k + 1 < m_nInput ? "%.15f " : "%.15f\n", m_ppWeightHidden[j][k]);
  }
  for (int i = 0; i < m_nOutput; ++i) {
    fprintf(f, "%.15f ", m_ppWeightOutput[i][m_nHidden]);
    for (int k = 0; k < m_nHidden; ++k)
      fprintf(f, k + 1 < m_nHidden ? "%.15f " : "%.15f\n", m_ppWeightOutput[i][k]);
  }
  // The stream's error flag and the close result both count. The map is written only after the
  // weights succeed, so a failure there leaves a weight file with no map.
  bool ok = !ferror(f);
  if (fclose(f) != 0) ok = false;
  if (!ok) return 0;

  FILE* m = fopen(mapPath, "wt");
  if (!m) return 0;
  for (int i = 0; i < m_nOutput; ++i) fprintf(m, "%s\n", m_ppLabel[i]);
  ok = !ferror(m);
  if (fclose(m) != 0) ok = false;
  return ok ? 1 : 0;
}

// Mirrors LoadWeightsBinary's order; the map is still plain text, one label per line.
int CNeuralNetwork::SaveWeightsBinary(const char* weightPath, const char* mapPath) {
  if (!ArraysReady() || !weightPath || !mapPath) return 0;
  FILE* f = fopen(weightPath, "wb");
  if (!f) return 0;
  bool ok = WriteInt32(f, m_nInWidth) && WriteInt32(f, m_nInHeight) && WriteInt32(f, m_nInput) &&
            WriteInt32(f, m_nHidden) && WriteInt32(f, m_nOutput);
  for (int j = 0; ok && j < m_nHidden; ++j) {
    ok = WriteDouble(f, m_ppWeightHidden[j][m_nInput]);
    for (int k = 0; ok && k < m_nInput; ++k) ok = WriteDouble(f, m_ppWeightHidden[j][k]);
  }
  for (int i = 0; ok && i < m_nOutput; ++i) {
    ok = WriteDouble(f, m_ppWeightOutput[i][m_nHidden]);
    for (int k = 0; ok && k < m_nHidden; ++k) ok = WriteDouble(f, m_ppWeightOutput[i][k]);
  }
  if (fclose(f) != 0) ok = false;
  if (!ok) return 0;

  FILE* m = fopen(mapPath, "wb");
  if (!m) return 0;
  for (int i = 0; i < m_nOutput; ++i) fprintf(m, "%s\n", m_ppLabel[i]);
  ok = !ferror(m);
  if (fclose(m) != 0) ok = false;
  return ok ? 1 : 0;
}

int CNeuralNetwork::GetID(const char* label) {
  if (!label || !m_ppLabel) return -1;
  // Only the allocated rows are searched. With duplicate labels the lowest index wins.
  for (int i = 0; i < m_nAllocOutput; ++i)
    if (strcmp(m_ppLabel[i], label) == 0) return i;
  return -1;
}
