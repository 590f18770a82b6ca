// Boot-loader environment and firmware records on the simulated board: the
// input describes both copies (flash type, flag, whether the CRC is made
// right, device size, a bad first block), then gives the two data areas and
// a list of variables to set, separated by lines "%%". The environment is
// loaded, read, printed, its firmware records parsed and stored, changed,
// loaded again and released, and every accessor is called after release.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "fw_env.h"
#include "fw_records.h"
#include "platform.h"
#include "upfw_package.h"

namespace {

std::string g_board;
const char kMark[] = "\n%%\n";

void WriteCopy(int dev, uint8_t ctrl, uint8_t flag, const std::string& area, bool fill) {
  const std::string base = g_board + "/dev/mtd" + std::to_string(dev + 1);
  unlink(base.c_str());
  unlink((base + ".bad").c_str());
  if (ctrl & 0x40) return;  // no device
  std::string image(ENV_TOTAL_SIZE, fill ? '\xff' : '\0');
  const std::string body = area.substr(0, ENV_DATA_SIZE);
  image.replace(5, body.size(), body);
  image[4] = static_cast<char>(flag);
  uint32_t crc = (ctrl & 0x02) ? crc32_update(0, image.data() + 5, ENV_DATA_SIZE) : 0x12345678u;
  for (int i = 0; i < 4; ++i) image[i] = static_cast<char>(crc >> (8 * i));
  // A device of one erase block; bit 2: shorter than one copy, bit 3: between one copy and one block.
  size_t device = ENV_ERASE_SIZE;
  if (ctrl & 0x04) device = (ctrl & 0x08) ? ENV_TOTAL_SIZE - 1 : 4096;
  else if (ctrl & 0x08) device = ENV_TOTAL_SIZE + 4096;
  image.resize(device, '\xff');
  FUZZ_CHECK(fuzz::WriteFile(base, image));
  FUZZ_CHECK(fuzz::WriteFile(base + ".geometry", (ctrl & 0x01) ? "type=nor erasesize=0x80000\n"
                                                                 : "type=nand erasesize=0x80000\n"));
  if (ctrl & 0x10) FUZZ_CHECK(fuzz::WriteFile(base + ".bad", "0\n"));
}

void ReadEverything() {
  static const char* const kNames[] = {"bootargs", "bootcmd", "chipinfo", "flashtype", "fs1", "uboot", "", "boot"};
  for (const char* n : kNames) (void)env_get_value(n);
  (void)hs_printenv();
  part_table t;
  if (flprog_get_part_table(&t) == 0) {
    for (const fw_record& r : t.rec) FUZZ_CHECK(std::memchr(r.name, '\0', sizeof r.name) != nullptr);
    FUZZ_CHECK(std::strlen(t.bootargs) <= FW_BOOTTEXT_LEN && std::strlen(t.bootcmd) <= FW_BOOTTEXT_LEN);
  }
  show_firmware_table();
  print_version_info();
  (void)env_current_copy();
  (void)env_scheme();
  (void)env_current_flag();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_board = fuzz::TempDir() + "/board";
  for (const char* d : {"", "/dev", "/proc", "/tmp"}) mkdir((g_board + d).c_str(), 0700);
  setenv("UPDATE_SIM_ROOT", g_board.c_str(), 1);
  return plat_init() == 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  const uint8_t ctrl1 = in.U8(), ctrl2 = in.U8(), flag1 = in.U8(), flag2 = in.U8(), extra = in.U8();
  std::vector<std::string> parts = fuzz::Split(in.Rest(), kMark);
  parts.resize(3);
  // Bit 0 of extra: the free area reads 0xFF (an unterminated list when nothing ends it).
  WriteCopy(0, ctrl1, flag1, parts[0], extra & 1);
  WriteCopy(1, ctrl2, flag2, parts[1], extra & 1);

  const int loaded = env_load();
  FUZZ_CHECK(loaded == 0 || loaded == -1);
  ReadEverything();
  // Variables to set: "name=value" lines, at most four.
  std::vector<std::string> lines = fuzz::Split(parts[2], "\n");
  int sets = 0;
  for (const std::string& line : lines) {
    if (sets == 4) break;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq).c_str(), value = line.substr(eq + 1).c_str();
    ++sets;
    const int r = env_set_value(name.c_str(), value.c_str());
    FUZZ_CHECK(r == 0 || r == -1);
    if (loaded != 0) FUZZ_CHECK(r == -1);
    if (r == 0) {
      // What was written to flash loads again and holds the variable.
      FUZZ_CHECK(env_load() == 0);
      FUZZ_CHECK(env_get_value(name.c_str()) != nullptr);
    }
  }
  if (loaded == 0 && (extra & 2)) {
    part_table t;
    if (flprog_get_part_table(&t) == 0) {
      fw_record r = t.rec[PART_FS1];
      std::strcpy(r.name, fw_part_names[PART_FS1]);
      r.version ^= extra;
      (void)set_firmware_record(&r);
    }
  }
  env_release();
  // Released means nothing to read and nothing to write.
  FUZZ_CHECK(env_current_flag() == 0);
  FUZZ_CHECK(env_get_value("bootargs") == nullptr);
  FUZZ_CHECK(env_set_value("bootargs", "x") == -1);
  FUZZ_CHECK(hs_printenv() == -1);
  FUZZ_CHECK(env_flash_access(O_RDWR) == -1);
  return 0;
}
