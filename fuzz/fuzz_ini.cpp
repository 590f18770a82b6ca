// INI reader: any text, looked up with the sections and keys the library
// uses and with names taken from the text itself; the file reader on the
// same bytes.
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "MyIniFile.h"

namespace {

// First "[name]" of the text and the first "key =" after it, so that
// lookups that succeed are common.
void NamesFromText(const std::string& text, std::string& section, std::string& key) {
  size_t open = text.find('[');
  size_t close = open == std::string::npos ? open : text.find(']', open);
  if (close != std::string::npos) section = text.substr(open + 1, close - open - 1);
  size_t eq = text.find('=', close == std::string::npos ? 0 : close);
  if (eq != std::string::npos) {
    size_t start = text.rfind('\n', eq);
    start = start == std::string::npos ? 0 : start + 1;
    key = text.substr(start, eq - start);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    while (!key.empty() && (key[0] == ' ' || key[0] == '\t')) key.erase(0, 1);
  }
  section = section.c_str();  // the names are C strings
  key = key.c_str();
}

void Lookups(const char* section, const char* key, const char* text, int length) {
  MyString value;
  value.m_pStr = nullptr;
  value.m_nLen = -7;
  if (IGetPrivateProfileValue(section, key, value, text, length)) {
    // The view lies inside the searched text.
    FUZZ_CHECK(value.m_pStr >= text && value.m_nLen >= 0);
    FUZZ_CHECK(value.m_pStr + value.m_nLen <= text + length);
  } else {
    FUZZ_CHECK(value.m_pStr == nullptr && value.m_nLen == -7);
  }
  (void)MyGetPrivateProfileInt(section, key, -12345, text);
  for (unsigned long size : {1ul, 2ul, 4ul, 260ul}) {
    std::vector<char> out(size + 8, 'x');
    unsigned long kept = MyGetPrivateProfileString(section, key, "dflt", out.data(), size, text);
    FUZZ_CHECK(kept < size);
    FUZZ_CHECK(out[kept] == '\0');
    FUZZ_CHECK(out[size] == 'x');  // nothing written past the buffer
    FUZZ_CHECK(std::memchr(out.data(), '\0', kept) == nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const char* text = bytes.c_str();  // terminated; an inner NUL ends the text for strlen
  const int length = static_cast<int>(std::strlen(text));

  static const char* const kSections[] = {"RawDetect", "CharRecog", "Tracks", "DebugMode", ""};
  static const char* const kKeys[] = {"UseDebugMsg", "Weight_OCR_FileName", "AssumedFps", "skipMonox", ""};
  for (const char* s : kSections)
    for (const char* k : kKeys) Lookups(s, k, text, length);
  std::string section, key;
  NamesFromText(bytes, section, key);
  Lookups(section.c_str(), key.c_str(), text, length);
  // A length shorter than the text: the search stays within it.
  if (length > 0) Lookups(section.c_str(), key.c_str(), text, length / 2 + 1);

  const unsigned n = static_cast<unsigned>(section.size() < key.size() ? section.size() : key.size());
  const int c = StrCmpWithoutCase(section.c_str(), key.c_str(), n);
  FUZZ_CHECK(c >= -1 && c <= 1);
  FUZZ_CHECK(StrCmpWithoutCase(section.c_str(), section.c_str(), static_cast<unsigned>(section.size())) == 0);

  // The file reader gives back exactly the bytes, terminated; it refuses an
  // empty file or one holding a NUL (naming the first one's offset), leaving
  // buffer and size alone.
  const std::string path = fuzz::TempDir() + "/profile.ini";
  FUZZ_CHECK(fuzz::WriteFile(path, bytes));
  const size_t nul = bytes.find('\0');
  std::string expected;
  if (size > static_cast<size_t>(kMaxIniFileLength))
    expected = "file too large";
  else if (size == 0)
    expected = "empty file";
  else if (nul != std::string::npos)
    expected = "NUL byte at offset " + std::to_string(nul);
  char* const old = new char[3]();
  char* buffer = old;
  int read = -1;
  std::string reason;
  FUZZ_CHECK(ReadFileBinray(path.c_str(), buffer, read, reason) == expected.empty());
  FUZZ_CHECK(reason == expected);
  if (expected.empty()) {
    FUZZ_CHECK(read == static_cast<int>(size));
    FUZZ_CHECK(std::memcmp(buffer, data, size) == 0 && buffer[size] == '\0');
  } else {
    FUZZ_CHECK(buffer == old && read == -1);
  }
  delete[] buffer;
  return 0;
}
