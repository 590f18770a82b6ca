#include "MyIniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One line on standard error: the file and why it is not read.
void RefuseFile(const char* path, const char* reason) { std::fprintf(stderr, "%s: %s\n", path, reason); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Index of the first occurrence of c in text[from, to), or -1.
int FindChar(const char* text, int from, int to, char c) {
  for (int i = from; i < to; i++)
    if (text[i] == c) return i;
  return -1;
}

}  // namespace

int StrCmpWithoutCase(const char* a, const char* b, unsigned int n) {
  for (unsigned int i = 0; i < n; i++) {
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca > cb) return 1;
    if (ca < cb) return -1;
  }
  return 0;
}

bool IGetPrivateProfileValue(const char* section, const char* key, MyString& value, const char* text,
                             int length) {
  if (length < 1) return false;
  const int sectionLen = static_cast<int>(std::strlen(section));
  const int keyLen = static_cast<int>(std::strlen(key));
  bool inSection = false;

  int pos = 0;
  while (pos < length) {
    // The line runs up to and including the next line feed.
    int lf = FindChar(text, pos, length, '\n');
    int s = pos;
    int e = (lf < 0) ? length : lf + 1;
    pos = e;

    while (s < e && IsBlank(text[s])) s++;
    while (e > s && IsBlank(text[e - 1])) e--;
    if (s == e || text[s] == ';') continue;

    if (!inSection) {
      if (text[s] != '[') continue;
      int close = FindChar(text, s + 1, e, ']');
      if (close < 0) continue;
      int nameLen = close - (s + 1);
      if (nameLen == sectionLen &&
          StrCmpWithoutCase(text + s + 1, section, static_cast<unsigned int>(sectionLen)) == 0)
        inSection = true;
      continue;
    }

    // The next section header ends the search: only the first section counts.
    if (text[s] == '[' && FindChar(text, s + 1, e, ']') >= 0) return false;

    int eq = FindChar(text, s, e, '=');
    if (eq < 0) continue;
    int ks = s, ke = eq;
    while (ke > ks && IsBlank(text[ke - 1])) ke--;
    int vs = eq + 1;
    while (vs < e && IsBlank(text[vs])) vs++;

    if (ke - ks == keyLen && StrCmpWithoutCase(text + ks, key, static_cast<unsigned int>(keyLen)) == 0) {
      value.m_pStr = text + vs;
      value.m_nLen = e - vs;
      return true;
    }
  }
  return false;
}

int MyGetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* text) {
  MyString value;
  int length = static_cast<int>(std::strlen(text));
  if (!IGetPrivateProfileValue(section, key, value, text, length)) return defaultValue;
  if (value.m_nLen <= 0) return defaultValue;

  // Convert only the value's own characters, never the lines after it.
  char number[64];
  int n = value.m_nLen < static_cast<int>(sizeof(number)) - 1 ? value.m_nLen
                                                             : static_cast<int>(sizeof(number)) - 1;
  std::memcpy(number, value.m_pStr, static_cast<size_t>(n));
  number[n] = '\0';

  int result = defaultValue;
  if (std::sscanf(number, "%d", &result) != 1) return defaultValue;
  return result;
}

unsigned long MyGetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                        char* out, unsigned long size, const char* text) {
  if (size == 0) return 0;  // no room even for the terminator
  MyString value;
  int length = static_cast<int>(std::strlen(text));
  const char* src;
  unsigned long srcLen;
  if (IGetPrivateProfileValue(section, key, value, text, length)) {
    src = value.m_pStr;
    srcLen = static_cast<unsigned long>(value.m_nLen);
  } else {
    src = defaultValue;
    srcLen = std::strlen(defaultValue);
  }
  unsigned long kept = srcLen < size - 1 ? srcLen : size - 1;
  if (kept > 0) std::memcpy(out, src, kept);
  out[kept] = '\0';
  return kept;
}

bool ReadFileBinray(const char* path, char*& buffer, int& size, std::string& reason) {
  reason.clear();
  if (path == nullptr) {
    reason = "no path";
    return false;
  }
  // Non-blocking open: a FIFO named as the configuration must not wait for a
  // writer; only a regular file of bounded size is read.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0)
    reason = std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    reason = "not a regular file";
  else if (st.st_size < 0 || st.st_size > kMaxIniFileLength)
    reason = "file too large";
  if (!reason.empty()) {
    close(fd);
    return false;
  }

  const size_t length = static_cast<size_t>(st.st_size);
  char* text = new char[length + 1];
  size_t got = 0;
  while (got < length) {
    const ssize_t n = read(fd, text + got, length - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      break;
    }
    if (n == 0) break;  // the file shrank since it was measured
    got += static_cast<size_t>(n);
  }
  close(fd);
  // Lookups end the text at its first NUL, so the rest of such a file would
  // be lost unseen; an empty text would fail later without naming the file.
  // Files under /proc report size 0 and so come out empty too.
  if (reason.empty()) {
    if (got == 0) {
      reason = "empty file";
    } else if (const void* nul = std::memchr(text, '\0', got)) {
      reason = "NUL byte at offset " + std::to_string(static_cast<const char*>(nul) - text);
    }
  }
  if (!reason.empty()) {
    delete[] text;
    return false;
  }
  text[got] = '\0';  // right after the bytes actually read
  delete[] buffer;
  buffer = text;
  size = static_cast<int>(got);
  return true;
}

bool ReadFileBinray(const char* path, char*& buffer, int& size) {
  std::string reason;
  if (ReadFileBinray(path, buffer, size, reason)) return true;
  if (path != nullptr) RefuseFile(path, reason.c_str());
  return false;
}
