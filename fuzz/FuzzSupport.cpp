/*
 * Gives the fuzz targets a lazily made temporary folder, held in one file-static path, plus file
 * helpers that report failure instead of throwing, and a byte reader. TempDir must run before any
 * path under it is used; at normal exit the folder is removed through atexit. Bytes reads
 * little-endian values from a cursor that never moves past the end.
 */
#include "FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fuzz {

namespace {

// Empty until the first TempDir call; RemoveDir empties it again.
std::string g_dir;

void RemoveDir() {
  if (g_dir.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
  g_dir.clear();
}

}  // namespace

const std::string& TempDir() {
  if (g_dir.empty()) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; mkdtemp rewrites the six X's in place, hence the writable
    // copy in buf.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zorfuzz.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    g_dir = buf.data();
    // A run that crashes leaves the folder for the crash to be looked at.
    std::atexit(RemoveDir);
  }
  return g_dir;
}

void ClearDir(const std::string& dir) {
  std::error_code ec;
  // The error_code overloads keep a missing folder or an undeletable entry from throwing; such
  // entries are simply left.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // A zero size skips fwrite; a failing fclose also counts as a failed write.
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  return WriteFile(path, bytes.data(), bytes.size());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened leaves the stream failed and yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long long FileSize(const std::string& path) {
  std::error_code ec;
  auto n = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(n);
}

std::vector<std::string> Split(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    size_t at = text.find(sep, from);
    if (at == std::string::npos) break;
    parts.push_back(text.substr(from, at - from));
    from = at + sep.size();
  }
  // The piece after the last separator is always added, so "a,,b" split at "," gives {"a", "",
  // "b"} and an empty text gives {""}.
  parts.push_back(text.substr(from));
  return parts;
}

uint8_t Bytes::U8() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }

uint16_t Bytes::U16() {
  // The low byte is read in its own statement because the operands of one expression could run in
  // either order; bytes 34 12 give 0x1234.
  uint16_t lo = U8();
  return static_cast<uint16_t>(lo | (U8() << 8));
}

uint32_t Bytes::U32() {
  uint32_t lo = U16();
  return lo | (static_cast<uint32_t>(U16()) << 16);
}

float Bytes::F32() {
  uint32_t u = U32();
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

double Bytes::F64() {
  uint64_t u = U32();
  // Low word first, as in U16 and U32; the bits are then reinterpreted through memcpy.
  u |= static_cast<uint64_t>(U32()) << 32;
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

int Bytes::Range(int lo, int hi) {
  if (hi <= lo) return lo;
  const uint32_t span = static_cast<uint32_t>(hi - lo) + 1;
  // Only as many bytes as the span needs are used: lo 0, hi 9 gives span 10 and one byte, and byte
  // 25 gives 5.
  const uint32_t v = span <= 256 ? U8() : span <= 65536 ? U16() : U32();
  return lo + static_cast<int>(v % span);
}

std::string Bytes::Take(size_t n) {
  if (n > Left()) n = Left();
  std::string s(reinterpret_cast<const char*>(m_pData + m_nPos), n);
  m_nPos += n;
  return s;
}

std::string Bytes::Rest() { return Take(Left()); }

void CheckFailed(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
  // Flushed so the message is out before abort ends the process, which skips atexit handlers and
  // so keeps the temporary folder.
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
