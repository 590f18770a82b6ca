// Firmware package: header reading, listing, CRC check, analysis (which
// unpacks the update tool) and the extraction of every entry, on the
// simulated board in a private folder. Byte 0 bit 0 asks for the CRC of
// every entry that lies inside the package to be made right first, so that
// the paths behind the CRC check are reached.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "platform.h"
#include "upfw_package.h"

namespace {

std::string g_board;
const char kPackage[] = "/dev/shm/updateFM.bin";
const char kOut[] = "/tmp/entry.bin";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_board = fuzz::TempDir() + "/board";
  for (const char* d : {"", "/dev", "/dev/shm", "/tmp"}) mkdir((g_board + d).c_str(), 0700);
  setenv("UPDATE_SIM_ROOT", g_board.c_str(), 1);
  return plat_init() == 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  const uint8_t mode = in.U8();
  std::string pkg = in.Rest();
  if ((mode & 1) && pkg.size() >= sizeof(upfw_header)) {
    upfw_header h;
    std::memcpy(&h, pkg.data(), sizeof h);
    for (upfw_entry& e : h.entries)
      if (e.offset <= pkg.size() && e.size <= pkg.size() - e.offset)
        e.crc32 = crc32_update(0, pkg.data() + e.offset, e.size);
    std::memcpy(&pkg[0], &h, sizeof h);
  }
  FUZZ_CHECK(fuzz::WriteFile(g_board + kPackage, pkg));

  upfw_header h;
  const int got = image_get_header_info(kPackage, &h);
  FUZZ_CHECK(got == (pkg.size() >= sizeof h ? 0 : -1));
  FUZZ_CHECK(list_package(kPackage) == got);
  const int crc = check_img_crc(kPackage);
  FUZZ_CHECK(crc == 0 || crc == -1);
  const int analysed = analyse_package(kPackage, 0);
  FUZZ_CHECK(analysed == 0 || analysed == -1);
  if (got == 0) {
    int fd = plat_open(kPackage, O_RDONLY, 0);
    FUZZ_CHECK(fd >= 0);
    for (const upfw_entry& e : h.entries) {
      if (!upfw_entry_present(e)) continue;
      const int r = extract_package_entry(fd, kOut, e.offset, e.size);
      // An entry that lies inside the package comes out whole; one that
      // does not is refused and leaves no file.
      const bool inside = e.offset <= pkg.size() && e.size <= pkg.size() - e.offset;
      FUZZ_CHECK(r == (inside ? 0 : -1));
      FUZZ_CHECK(fuzz::FileSize(g_board + kOut) == (inside ? static_cast<long long>(e.size) : -1));
      if (inside) {
        FUZZ_CHECK(fuzz::ReadFile(g_board + kOut) == pkg.substr(e.offset, e.size));
      }
      plat_unlink(kOut);
    }
    plat_close(fd);
  }
  plat_unlink(UPFW_TOOL_PATH);
  plat_unlink(kPackage);
  return 0;
}
