// The configuration chain through CZorLpr::SetIniFile: the input is an INI
// text followed by the files it may name, each introduced by a line
// "%%file <name>". The files are written into the working folder of the
// run, which also holds folders named like model files, a FIFO and a link
// loop, so that keys can name things that are not regular files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "ZorLpr.h"

namespace {

const char kFileMark[] = "\n%%file ";

std::string g_work;

bool SafeName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-'))
      return false;
  return true;
}

// Things in the working folder that stay across inputs.
bool Fixture(const std::string& name) {
  return name == "dir" || name == "dir.cnn" || name == "dir.txt" || name == "fifo" || name == "fifo.cnn" ||
         name == "loop" || name == "loop.cnn";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_work = fuzz::TempDir() + "/work";
  mkdir(g_work.c_str(), 0700);
  for (const char* d : {"dir", "dir.cnn", "dir.txt"}) mkdir((g_work + "/" + d).c_str(), 0700);
  for (const char* f : {"fifo", "fifo.cnn"}) mkfifo((g_work + "/" + f).c_str(), 0600);
  for (const char* l : {"loop", "loop.cnn"}) symlink(l, (g_work + "/" + l).c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts = fuzz::Split(input, kFileMark);
  std::vector<std::string> written;
  for (size_t i = 1; i < parts.size() && written.size() < 8; ++i) {
    size_t eol = parts[i].find('\n');
    std::string name = parts[i].substr(0, eol);
    std::string body = eol == std::string::npos ? std::string() : parts[i].substr(eol + 1);
    if (!SafeName(name) || Fixture(name) || name == "zorlpr.ini") continue;
    if (fuzz::WriteFile(g_work + "/" + name, body)) written.push_back(name);
  }
  FUZZ_CHECK(fuzz::WriteFile(g_work + "/zorlpr.ini", parts[0]));

  // Paths of the configuration are relative to the working folder, for the
  // loading only (libFuzzer keeps its own files relative to where it started).
  char here[4096];
  FUZZ_CHECK(getcwd(here, sizeof here) != nullptr);
  FUZZ_CHECK(chdir(g_work.c_str()) == 0);
  {
    CZorLpr lpr;
    const int first = lpr.SetIniFile("zorlpr.ini");
    FUZZ_CHECK(first == 0 || first == 1);
    // Once loaded, a later call never loads again.
    const int second = lpr.SetIniFile("zorlpr.ini");
    FUZZ_CHECK(first == 0 ? (second == 0 || second == 1) : second == 0);
    FUZZ_CHECK(lpr.SetIniFile("absent.ini") == 0);
  }
  FUZZ_CHECK(chdir(here) == 0);
  for (const std::string& name : written) unlink((g_work + "/" + name).c_str());
  unlink((g_work + "/zorlpr.ini").c_str());
  return 0;
}
