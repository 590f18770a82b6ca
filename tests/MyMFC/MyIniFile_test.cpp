#include "MyIniFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Configuration text exercising headers, blanks, comments and repeats.
const char kIni[] =
    "Orphan = 1\n"
    "[Other]\n"
    "Shared = other\n"
    "[debugMODE] ; trailing comment after the bracket\n"
    "; UseDebugMsg = 99\n"
    "\n"
    "  UseDebugMsg   =   5   \n"
    "UseDebugMsgX = 6\n"
    "Formula = a=b;c\n"
    "Twice = first\n"
    "Twice = second\n"
    "Empty =\n"
    "42\n"
    "Number = 12abc\n"
    "Negative = -7\n"
    "Letters = x12\n"
    "Open = [not a header\n"
    "[unclosed = 8\n"
    "AfterUnclosed = 11\n"
    "[Next]\n"
    "After = 3\n"
    "[DebugMode]\n"
    "OnlySecond = 4\n";

std::string Lookup(const char* section, const char* key, const char* text = kIni) {
  MyString v;
  if (!IGetPrivateProfileValue(section, key, v, text, static_cast<int>(std::strlen(text)))) return "<missing>";
  return std::string(v.m_pStr, static_cast<size_t>(v.m_nLen));
}

TEST(IniLookup, FindsKeysOfTheFirstMatchingSectionOnly) {
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"DebugMode", "UseDebugMsg", "5"},       // header in mixed case, blanks around key and value
      {"DEBUGMODE", "usedebugmsg", "5"},       // names in any case
      {"DebugMode", "UseDebug", "<missing>"},  // a prefix of the key is not the key
      {"DebugMode", "Formula", "a=b;c"},       // further '=' and ';' belong to the value
      {"DebugMode", "Twice", "first"},
      {"DebugMode", "Empty", ""},
      {"DebugMode", "Open", "[not a header"},
      {"DebugMode", "[unclosed", "8"},         // a '[' line without ']' is an ordinary key line
      {"DebugMode", "AfterUnclosed", "11"},    // and does not end the section
      {"DebugMode", "After", "<missing>"},     // behind the next header
      {"DebugMode", "OnlySecond", "<missing>"},  // second section of the same name
      {"DebugMode", "Orphan", "<missing>"},    // before any header
      {"DebugMode", "Shared", "<missing>"},    // other section
      {"Next", "After", "3"},
      {"Debug Mode", "UseDebugMsg", "<missing>"},
      {"Missing", "UseDebugMsg", "<missing>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Lookup(c.section, c.key), c.expected) << "[" << c.section << "] " << c.key;
}

TEST(IniLookup, HeaderWithBlanksInsideTheBracketsDoesNotMatch) {
  EXPECT_EQ(Lookup("DebugMode", "k", "[ DebugMode ]\nk = 1\n"), "<missing>");
}

TEST(IniLookup, HeaderLineWithoutClosingBracketIsNoHeader) {
  const char text[] = "[DebugMode\nk = 1\n[DebugMode]\nk = 2\n";
  EXPECT_EQ(Lookup("DebugMode", "k", text), "2");
}

TEST(IniLookup, WindowsLineEndsAndMissingFinalLineFeed) {
  const char text[] = "[A]\r\nkey = value\r\nlast = end";
  EXPECT_EQ(Lookup("A", "key", text), "value");
  EXPECT_EQ(Lookup("A", "last", text), "end");
  EXPECT_EQ(MyGetPrivateProfileInt("A", "n", 3, "[A]\r\nn = 17\r\n"), 17);
}

TEST(IniLookup, EmptyTextOrLengthFindsNothingAndLeavesTheValueAlone) {
  MyString v;
  v.m_pStr = kIni;
  v.m_nLen = 3;
  EXPECT_FALSE(IGetPrivateProfileValue("DebugMode", "UseDebugMsg", v, "", 0));
  EXPECT_FALSE(IGetPrivateProfileValue("DebugMode", "UseDebugMsg", v, kIni, 0));
  EXPECT_EQ(v.m_pStr, kIni);
  EXPECT_EQ(v.m_nLen, 3);
  EXPECT_EQ(MyGetPrivateProfileInt("DebugMode", "UseDebugMsg", 8, ""), 8);
}

TEST(IniInt, ConvertsTheValueOrGivesTheDefault) {
  struct Case {
    const char* key;
    int expected;
  };
  const Case cases[] = {
      {"UseDebugMsg", 5}, {"Number", 12}, {"Negative", -7}, {"Letters", -1},
      {"Missing", -1},
      {"Empty", -1},  // the number on the next line is not the value
  };
  for (const Case& c : cases) EXPECT_EQ(MyGetPrivateProfileInt("DebugMode", c.key, -1, kIni), c.expected) << c.key;
}

TEST(IniString, CutsToSizeMinusOneAndCountsTheKeptCharacters) {
  const char text[] = "[S]\nsix = abcdef\ntwo = ab\nfour = abcd\nempty =\n";
  struct Case {
    const char* key;
    const char* def;
    unsigned long size;
    const char* expected;
  };
  const Case cases[] = {
      {"six", "", 4, "abc"},   {"two", "", 4, "ab"},     {"four", "", 4, "abc"},
      {"four", "", 5, "abcd"}, {"four", "", 1, ""},      {"empty", "dflt", 8, ""},
      {"none", "", 8, ""},     {"none", "dflt", 8, "dflt"}, {"none", "default", 4, "def"},
  };
  for (const Case& c : cases) {
    char out[16];
    std::memset(out, 'X', sizeof(out));
    unsigned long n = MyGetPrivateProfileString("S", c.key, c.def, out, c.size, text);
    EXPECT_STREQ(out, c.expected) << c.key << " size " << c.size;
    EXPECT_EQ(n, std::strlen(c.expected)) << c.key << " size " << c.size;
    EXPECT_EQ(out[c.size], 'X') << "wrote past the buffer";
  }
}

TEST(IniString, StrCmpWithoutCase) {
  EXPECT_EQ(StrCmpWithoutCase("ABC", "abd", 2), 0);
  EXPECT_EQ(StrCmpWithoutCase("ABC", "abd", 3), -1);
  EXPECT_EQ(StrCmpWithoutCase("abz", "ABc", 3), 1);
  EXPECT_EQ(StrCmpWithoutCase("a", "b", 0), 0);
  // Bytes above 127 compare as unsigned characters.
  EXPECT_EQ(StrCmpWithoutCase("\xE9", "a", 1), 1);
}

class ReadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ini_read_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    m_path = tmpl;
  }
  void TearDown() override { std::remove(m_path.c_str()); }
  void Write(const std::string& content) {
    std::FILE* f = std::fopen(m_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  std::string m_path;
};

TEST_F(ReadFileTest, ReadsTheWholeFileNulTerminatedAndReplacesTheOldBuffer) {
  const std::string content("[A]\nk = 9\ntail", 14);
  Write(content);
  char* buffer = new char[4];  // the reader frees it
  int size = -1;
  ASSERT_TRUE(ReadFileBinray(m_path.c_str(), buffer, size));
  EXPECT_EQ(size, 14);
  EXPECT_EQ(std::string(buffer, 14), content);
  EXPECT_EQ(buffer[14], '\0');
  EXPECT_EQ(MyGetPrivateProfileInt("a", "K", 0, buffer), 9);
  delete[] buffer;
}

// Any byte but NUL is kept as it is, down to a file of one byte.
TEST_F(ReadFileTest, FilesWithoutNulAreReadWhole) {
  std::string everyByte;
  for (int b = 1; b < 256; ++b) everyByte += static_cast<char>(b);
  for (const std::string& content : {std::string("x"), everyByte}) {
    SCOPED_TRACE(content.size());
    Write(content);
    char* buffer = nullptr;
    int size = -1;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(ReadFileBinray(m_path.c_str(), buffer, size));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(size, static_cast<int>(content.size()));
    EXPECT_EQ(std::string(buffer, size), content);
    EXPECT_EQ(buffer[size], '\0');
    delete[] buffer;
  }
}

// A text that ends before its file does would lose the rest without a word,
// and an empty one fails later without naming the file: both are refused,
// with the offset of the first NUL. /proc/self/status reports size 0.
TEST_F(ReadFileTest, RefusesAnEmptyFileAndANulByteAnywhere) {
  const struct {
    std::string content;
    std::string path;  // m_path holding content when empty
    std::string reason;
  } cases[] = {
      {std::string(), "", "empty file"},
      {std::string("\0", 1), "", "NUL byte at offset 0"},
      {std::string("\0[A]\nk = 9\n", 11), "", "NUL byte at offset 0"},
      {std::string("[A]\nk = 9\n\0tail", 15), "", "NUL byte at offset 10"},
      {std::string("[A]\nk = 9\n\0", 11), "", "NUL byte at offset 10"},
      {std::string("a\0b\0", 4), "", "NUL byte at offset 1"},
      {std::string(4096, '\0'), "", "NUL byte at offset 0"},
      {std::string(), "/proc/self/status", "empty file"},
  };
  for (const auto& c : cases) {
    const std::string path = c.path.empty() ? m_path : c.path;
    SCOPED_TRACE(path + " " + c.reason + " of " + std::to_string(c.content.size()));
    if (c.path.empty()) Write(c.content);
    char* const old = new char[4]();
    char* buffer = old;
    int size = 77;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadFileBinray(path.c_str(), buffer, size));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), path + ": " + c.reason + "\n");
    EXPECT_EQ(buffer, old);
    EXPECT_EQ(size, 77);
    delete[] buffer;  // old, unless a read replaced (and freed) it
  }
}

TEST_F(ReadFileTest, MissingFileLeavesBufferAndSizeUnchanged) {
  char* buffer = nullptr;
  int size = 77;
  EXPECT_FALSE(ReadFileBinray("/nonexistent/dir/none.ini", buffer, size));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 77);
}

// A pipe opens but its size cannot be measured: refused, nothing changed.
TEST(ReadFile, UnmeasurableFileIsRefused) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "[A]\n", 4), 4);
  std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
  char* buffer = nullptr;
  int size = 77;
  EXPECT_FALSE(ReadFileBinray(path.c_str(), buffer, size));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 77);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace

// What is not a regular file is refused at once, with one line naming it.
// A FIFO without a writer would block an ordinary open for ever: the alarm
// ends the test program instead of hanging the suite.
TEST(ReadFile, RefusesWhatIsNotARegularFileAtOnce) {
  const std::string dir = ::testing::TempDir() + "ini_kinds_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string fifo = dir + "/zorlpr.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {fifo, "not a regular file"},
      {dir, "not a regular file"},
      {"/proc/self", "not a regular file"},
      {"/dev/null", "not a regular file"},
      {dir + "/missing.ini", std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char* buffer = nullptr;
    int size = 77;
    alarm(10);
    ::testing::internal::CaptureStderr();
    const bool read = ReadFileBinray(c.path.c_str(), buffer, size);
    const std::string err = ::testing::internal::GetCapturedStderr();
    alarm(0);
    EXPECT_FALSE(read);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 77);
    EXPECT_EQ(err, c.path + ": " + c.reason + "\n");
  }
  unlink(fifo.c_str());
  rmdir(dir.c_str());
}

// The size bound is inclusive: a file of exactly the largest size is read.
// (Comment lines, since a file of NUL bytes is refused for them.)
TEST_F(ReadFileTest, LargestFileIsReadOneByteMoreIsRefused) {
  Write(std::string(kMaxIniFileLength, ';'));
  char* buffer = nullptr;
  int size = -1;
  ASSERT_TRUE(ReadFileBinray(m_path.c_str(), buffer, size));
  EXPECT_EQ(size, kMaxIniFileLength);
  EXPECT_EQ(buffer[kMaxIniFileLength], '\0');
  delete[] buffer;

  Write(std::string(kMaxIniFileLength + 1, ';'));
  buffer = nullptr;
  size = 77;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadFileBinray(m_path.c_str(), buffer, size));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), m_path + ": file too large\n");
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 77);
}
