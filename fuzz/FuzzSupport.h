// Helpers shared by the fuzz targets: a private temporary folder, file
// writing, a reader over the fuzzer's bytes and a check that stops the run.
#ifndef FUZZ_FUZZSUPPORT_H
#define FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// A folder of this process made with mkdtemp under $TMPDIR (default /tmp);
// it is removed with everything in it when the process ends.
const std::string& TempDir();
// Removes everything inside dir; dir itself stays.
void ClearDir(const std::string& dir);
// Creates or truncates path with the bytes; false when it cannot be written.
bool WriteFile(const std::string& path, const void* data, size_t size);
bool WriteFile(const std::string& path, const std::string& bytes);
// The whole file, or an empty string when it cannot be read.
std::string ReadFile(const std::string& path);
// Size of the file, or -1.
long long FileSize(const std::string& path);

// Splits text at every occurrence of sep (the pieces exclude it).
std::vector<std::string> Split(const std::string& text, const std::string& sep);

// Takes the fuzzer's bytes front to back; past the end every read gives 0
// (or an empty text), so any input is a complete description.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size), m_nPos(0) {}
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32();
  double F64();
  bool Bit() { return (U8() & 1) != 0; }
  // A value in [lo, hi] (lo when the bytes have run out).
  int Range(int lo, int hi);
  std::string Take(size_t n);
  std::string Rest();
  size_t Left() const { return m_nSize - m_nPos; }

 private:
  const uint8_t* m_pData;
  size_t m_nSize;
  size_t m_nPos;
};

[[noreturn]] void CheckFailed(const char* file, int line, const char* what);

}  // namespace fuzz

// A property every input must keep; a failure is reported as a crash.
#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) ::fuzz::CheckFailed(__FILE__, __LINE__, #cond); \
  } while (0)

#endif
