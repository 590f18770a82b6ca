// Helpers shared by the classifier loaders and writers: bounded reading of
// counts, values and labels from weight and map files (which are outside
// input), little-endian blob access and the nested arrays the networks use.
#ifndef ZIZ_URO_CHARRECOG_MODELFILE_H
#define ZIZ_URO_CHARRECOG_MODELFILE_H

#include <cstddef>
#include <cstdio>
#include <vector>

namespace ModelFile {

// Largest accepted count or dimension of any model block.
const int kMaxDimension = 1 << 16;
// Largest number of values in one array of a model.
const long long kMaxElements = 1LL << 24;
// Largest model or map file read: more than a model of the accepted
// dimensions needs in any of its forms.
const long long kMaxFileLength = 1LL << 30;
// Label texts are stored in 32 bytes: at most 31 characters and a NUL.
const int kLabelSize = 32;
// Text of a class whose label is missing.
extern const char kMissingLabel[];

// True when v is a usable count: at least 1 and at most kMaxDimension.
bool ValidCount(long long v);

// Multiplies the factors, failing when one is not a valid count or a partial
// product exceeds kMaxElements.
bool CheckedProduct(const int* factors, int n, long long& product);

// Reads a decimal integer after optional white space ("%d" without the
// undefined overflow); false on end of file, no digits or overflow.
bool ReadInt(FILE* f, int& value);
// Reads one float with "%f"; false when nothing converts.
bool ReadFloat(FILE* f, float& value);
// Opens path for reading (mode "rt" or "rb") when it names a regular file of
// at most kMaxFileLength bytes, and gives its length; null otherwise (a
// folder, a device or a FIFO is never opened for reading, so nothing blocks).
FILE* OpenRegularFile(const char* path, const char* mode, long long& length);
// One line on standard error: the file and why it is refused.
void Refuse(const char* file, const char* reason);

// Next white-space-delimited token of a text file into label.
// 1: a token; 0: end of file, no token; -1: token longer than 31 characters
// or holding a NUL byte.
int ReadLabel(FILE* f, char* label);
// Next token of an in-memory text of len bytes (a NUL also ends the text),
// starting at pos; pos is advanced past the token and one delimiter.
// Same results as ReadLabel.
int NextLabel(const char* text, size_t len, size_t& pos, char* label);
// Sets labels first .. count - 1 to the missing-label text.
void FillMissingLabels(char (*labels)[kLabelSize], int first, int count);

// value * scale truncated toward zero, saturated to the int range (NaN: 0).
int FixedPoint(double scaled);

// Reads the rest of an open file of the given length; false when the
// memory cannot be had or fewer bytes arrive.
bool ReadAll(FILE* f, long long length, std::vector<unsigned char>& out);
// Reads the whole regular file (mode "rb"); false when it cannot be opened
// (see OpenRegularFile) or read.
bool ReadWholeFile(const char* path, std::vector<unsigned char>& out);

// Sequential little-endian reader over a byte blob with a known length.
class BlobReader {
 public:
  BlobReader(const unsigned char* data, size_t length) : m_pData(data), m_nLength(length), m_nPos(0) {}
  bool Int32(int& v);
  bool Float(float& v);
  bool Double(double& v);
  // True when at least count values of size bytes each remain.
  bool Has(long long count, size_t size) const;

 private:
  bool Bytes(unsigned char* out, size_t n);
  const unsigned char* m_pData;
  size_t m_nLength;
  size_t m_nPos;
};

// Little-endian writers; false on a write error.
bool WriteInt32(FILE* f, int v);
bool WriteFloat(FILE* f, float v);
bool WriteDouble(FILE* f, double v);

// A matrix: rows pointers into one zeroed block of rows * cols values.
// Release needs no counts. Counts must be valid (at least 1).
template <typename T>
T** AllocMatrix(int rows, int cols) {
  T** m = new T*[rows];
  T* block = new T[static_cast<size_t>(rows) * cols]();
  for (int r = 0; r < rows; ++r) m[r] = block + static_cast<size_t>(r) * cols;
  return m;
}
template <typename T>
void FreeMatrix(T**& m) {
  if (m) {
    delete[] m[0];
    delete[] m;
  }
  m = nullptr;
}

// A 4-level nested array [d0][d1][d2][d3] over one zeroed block of floats.
float**** AllocArray4(int d0, int d1, int d2, int d3);
void FreeArray4(float****& a);

}  // namespace ModelFile

#endif
