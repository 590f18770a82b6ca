/*
 * Bounded helpers for reading and writing model files. Text input is parsed with explicit limits
 * on integers, labels and counts, and files are opened only when they are regular files within
 * kMaxFileLength. Binary data is either read whole into a vector and walked by BlobReader, or
 * written with matching little-endian writers. The nested arrays hang pointer tables over one
 * zeroed data block, so freeing them needs only the outer pointer.
 */
#include "ModelFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace ModelFile {

const char kMissingLabel[] = "!";

bool ValidCount(long long v) { return v >= 1 && v <= kMaxDimension; }

// Each factor is at most 2^16 and the product before a multiply is at most 2^24, so no step goes
// past 2^40 and long long never overflows; n = 0 gives 1 and true. For example, {4096, 4096, 2}
// reaches 2^24 and passes, then 2^25 fails.
bool CheckedProduct(const int* factors, int n, long long& product) {
  product = 1;
  for (int i = 0; i < n; ++i) {
    if (!ValidCount(factors[i])) return false;
    product *= factors[i];
    if (product > kMaxElements) return false;
  }
  return true;
}

static bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool ReadInt(FILE* f, int& value) {
  int c = fgetc(f);
  while (c != EOF && IsBlank(c)) c = fgetc(f);
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = (c == '-');
    c = fgetc(f);
  }
  if (c < '0' || c > '9') {
    if (c != EOF) ungetc(c, f);
    return false;
  }
  long long v = 0;
  while (c >= '0' && c <= '9') {
    v = v * 10 + (c - '0');
    // Allowing INT_MAX + 1 here lets "-2147483648" through: the negation at 77 gives INT_MIN,
    // which passes 78. "2147483648" without a sign is refused at 78.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
    c = fgetc(f);
  }
  if (c != EOF) ungetc(c, f);
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

bool ReadFloat(FILE* f, float& value) { return fscanf(f, "%f", &value) == 1; }

FILE* OpenRegularFile(const char* path, const char* mode, long long& length) {
  if (!path) return nullptr;
  // Non-blocking open: a FIFO named as a model file must not wait for a writer.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // The checks use fstat on the opened descriptor, so the type and size checked belong to the same
  // file that is later read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || st.st_size > kMaxFileLength) {
    close(fd);
    return nullptr;
  }
  // Non-blocking mode is dropped again before fdopen so that later reads behave normally. On
  // success the FILE owns fd; on any failure fd is closed here.
  const int flags = fcntl(fd, F_GETFL);
  FILE* f = (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) ? fdopen(fd, mode) : nullptr;
  if (!f) {
    close(fd);
    return nullptr;
  }
  length = static_cast<long long>(st.st_size);
  return f;
}

void Refuse(const char* file, const char* reason) { fprintf(stderr, "%s: %s\n", file, reason); }

int ReadLabel(FILE* f, char* label) {
  int c = fgetc(f);
  while (c != EOF && IsBlank(c)) c = fgetc(f);
  if (c == EOF) return 0;
  int n = 0;
  while (c != EOF && !IsBlank(c)) {
    // A NUL byte would end the label inside its token: no label can hold it.
    if (n >= kLabelSize - 1 || c == '\0') return -1;
    label[n++] = static_cast<char>(c);
    c = fgetc(f);
  }
  label[n] = '\0';
  return 1;
}

int NextLabel(const char* text, size_t len, size_t& pos, char* label) {
  while (pos < len && text[pos] != '\0' && IsBlank(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos >= len || text[pos] == '\0') return 0;
  int n = 0;
  while (pos < len && text[pos] != '\0' && !IsBlank(static_cast<unsigned char>(text[pos]))) {
    if (n >= kLabelSize - 1) return -1;
    label[n++] = text[pos++];
  }
  label[n] = '\0';
  // Step over the one delimiter that follows the token, never past the end.
  if (pos < len && text[pos] != '\0') ++pos;
  return 1;
}

void FillMissingLabels(char (*labels)[kLabelSize], int first, int count) {
  for (int i = first; i < count; ++i) {
    // The whole 32-byte slot is zeroed first, so no earlier bytes remain after the short
    // missing-label text.
    memset(labels[i], 0, kLabelSize);
    strcpy(labels[i], kMissingLabel);
  }
}

// Values are truncated toward zero, so -2.7 gives -2 and 3e9 gives INT_MAX. Both bounds are exact
// doubles, so the cast at 147 is only reached with values in range.
int FixedPoint(double scaled) {
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483647.0) return INT_MAX;
  if (scaled <= -2147483648.0) return INT_MIN;
  return static_cast<int>(scaled);
}

bool ReadAll(FILE* f, long long length, std::vector<unsigned char>& out) {
  out.clear();
  if (length < 0 || length > kMaxFileLength) return false;
  // A failed allocation becomes a plain false, and a short read leaves out empty, so callers never
  // see a partly filled buffer.
  try {
    out.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!out.empty() && fread(out.data(), 1, out.size(), f) != out.size()) {
    out.clear();
    return false;
  }
  return true;
}

bool ReadWholeFile(const char* path, std::vector<unsigned char>& out) {
  out.clear();
  long long length = 0;
  FILE* f = OpenRegularFile(path, "rb", length);
  if (!f) return false;
  const bool ok = ReadAll(f, length, out);
  // The file is closed whether or not the read succeeded.
  fclose(f);
  return ok;
}

bool BlobReader::Bytes(unsigned char* out, size_t n) {
  // The check is written as a subtraction so that m_nPos + n cannot wrap. m_nPos only advances
  // after a passing check, so it never exceeds m_nLength, and a failed read leaves the position
  // unchanged.
  if (m_nLength - m_nPos < n) return false;
  memcpy(out, m_pData + m_nPos, n);
  m_nPos += n;
  return true;
}

bool BlobReader::Int32(int& v) {
  unsigned char b[4];
  if (!Bytes(b, 4)) return false;
  // The value is assembled least significant byte first, whatever the host order; the memcpy
  // reinterprets the bits as signed. For example, bytes FF FF FF FF give 0xFFFFFFFF, which is -1.
  uint32_t u = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  int32_t s;
  memcpy(&s, &u, 4);
  v = s;
  return true;
}

bool BlobReader::Float(float& v) {
  unsigned char b[4];
  if (!Bytes(b, 4)) return false;
  uint32_t u = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  memcpy(&v, &u, 4);
  return true;
}

bool BlobReader::Double(double& v) {
  unsigned char b[8];
  if (!Bytes(b, 8)) return false;
  uint64_t u = 0;
  // The loop starts at b[7] and shifts each earlier byte in below it, so b[0] ends up as the
  // lowest byte.
  for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
  memcpy(&v, &u, 8);
  return true;
}

bool BlobReader::Has(long long count, size_t size) const {
  if (count < 0) return false;
  size_t remaining = m_nLength - m_nPos;
  // Dividing the remainder avoids multiplying count by size. For example, with 10 bytes left and
  // size 4, 10 / 4 = 2, so a count of 2 passes and 3 fails.
  return static_cast<unsigned long long>(count) <= remaining / size;
}

static bool WriteBytes(FILE* f, uint64_t u, int n) {
  unsigned char b[8];
  // Byte i holds bits 8i to 8i + 7, which is the order BlobReader reads back.
  for (int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
  return fwrite(b, 1, n, f) == static_cast<size_t>(n);
}

bool WriteInt32(FILE* f, int v) {
  uint32_t u;
  memcpy(&u, &v, 4);
  return WriteBytes(f, u, 4);
}

bool WriteFloat(FILE* f, float v) {
  uint32_t u;
  memcpy(&u, &v, 4);
  return WriteBytes(f, u, 4);
}

bool WriteDouble(FILE* f, double v) {
  uint64_t u;
  memcpy(&u, &v, 8);
  return WriteBytes(f, u, 8);
}

// Element [i][j][k][l] lies at data[((i * d1 + j) * d2 + k) * d3 + l]. FreeArray4 relies on a[0],
// a[0][0] and a[0][0][0] being the starts of l1, l2 and data.
float**** AllocArray4(int d0, int d1, int d2, int d3) {
  size_t n1 = static_cast<size_t>(d0) * d1;
  size_t n2 = n1 * d2;
  float**** a = new float***[d0];
  float*** l1 = new float**[n1];
  float** l2 = new float*[n2];
  float* data = new float[n2 * d3]();
  for (size_t i = 0; i < n2; ++i) l2[i] = data + i * d3;
  for (size_t i = 0; i < n1; ++i) l1[i] = l2 + i * d2;
  for (int i = 0; i < d0; ++i) a[i] = l1 + static_cast<size_t>(i) * d1;
  return a;
}

// Taking the pointer by reference nulls the caller's copy, so a second call does nothing.
void FreeArray4(float****& a) {
  if (a) {
    delete[] a[0][0][0];
    delete[] a[0][0];
    delete[] a[0];
    delete[] a;
  }
  a = nullptr;
}

}  // namespace ModelFile
