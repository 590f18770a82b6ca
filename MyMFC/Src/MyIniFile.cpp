#include "MyIniFile.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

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

bool ReadFileBinray(const char* path, char*& buffer, int& size) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;

  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  if (length < 0 || length >= INT_MAX || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return false;
  }

  delete[] buffer;
  buffer = new char[static_cast<size_t>(length) + 1];
  size_t got = (length > 0) ? std::fread(buffer, 1, static_cast<size_t>(length), f) : 0;
  buffer[got] = '\0';  // right after the bytes actually read
  size = static_cast<int>(got);
  std::fclose(f);
  return true;
}
