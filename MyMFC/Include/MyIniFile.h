// INI profile reader over an in-memory, NUL-terminated configuration text:
// sections in square brackets, key = value lines, ';' comment lines.
// Section and key names compare without regard to case; every lookup scans
// the text from its start and never writes to it.
#ifndef MYMFC_MYINIFILE_H
#define MYMFC_MYINIFILE_H

#include <string>

// Non-owning view of a value inside the INI text; not NUL-terminated.
struct MyString {
  const char* m_pStr = nullptr;  // first character of the value
  int m_nLen = 0;                // number of characters of the value
};

// Compares exactly n characters through tolower (default locale), without
// stopping at a NUL: 0 when equal, 1 / -1 at the first greater / smaller one.
int StrCmpWithoutCase(const char* a, const char* b, unsigned int n);

// Finds key in the first section of that name within text[0, length);
// fills value and returns true, else returns false and leaves value alone.
bool IGetPrivateProfileValue(const char* section, const char* key, MyString& value, const char* text,
                             int length);

// Integer value of the key ("%d" over the value's own characters), or
// defaultValue when the key is missing, empty or does not begin with a number.
int MyGetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* text);

// Copies the value (or defaultValue when the key is missing) into out, cut to
// size - 1 characters and NUL-terminated; returns the number of characters kept.
unsigned long MyGetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                        char* out, unsigned long size, const char* text);

// Largest configuration file read.
const long long kMaxIniFileLength = 1LL << 24;

// Reads a whole file into a new NUL-terminated buffer (array new, owned by the
// caller; the old buffer is freed). size becomes the number of bytes read.
// Only a regular file of 1 to kMaxIniFileLength bytes without a NUL byte is
// read (the lookups end the text at its first NUL); anything else (missing,
// a folder, a device, a FIFO, too large, empty, a file under /proc that
// reports size 0, a NUL byte, a read error) returns false at once, leaving
// buffer and size unchanged, after one line on standard error naming the
// file and the reason ("<path>: empty file", "<path>: NUL byte at offset N"
// with N the offset of the first one, ...).
bool ReadFileBinray(const char* path, char*& buffer, int& size);
// The same reader, silent: on refusal reason says why, in the words of the
// line above (a null path is refused as "no path").
bool ReadFileBinray(const char* path, char*& buffer, int& size, std::string& reason);

#endif
