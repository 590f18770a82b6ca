// Test fixture: a simulated camera board in a fresh temporary folder, and
// firmware packages built with zlib's CRC (independent of the updater's).
#pragma once

#include <stdint.h>

#include <map>
#include <utility>
#include <string>
#include <vector>

namespace simboard {

using Bytes = std::vector<unsigned char>;

struct Partition {
    std::string name;
    uint32_t size;
    uint32_t erasesize = 128 * 1024;
};

// The eleven partitions in table order, mtd0..mtd10.
std::vector<Partition> default_partitions();

extern const char* const kBootargs;  // names fs1
extern const char* const kBootcmd;   // names ker1

struct EnvCopy {
    std::vector<std::string> entries;  // name=value strings
    uint8_t flag = 0;
    bool crc_ok = true;
};

class Board {
public:
    // Lays out the default board and points UPDATE_SIM_ROOT at it.
    Board();
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const std::string& root() const { return root_; }
    // Board file of a logical absolute path.
    std::string path(const std::string& logical) const { return root_ + logical; }
    // /dev/mtdN of a partition name.
    std::string mtd(const std::string& part) const;
    int mtd_index(const std::string& part) const;
    const Partition& partition(const std::string& part) const;

    void write_file(const std::string& logical, const std::string& text) const;
    void write_bytes(const std::string& logical, const Bytes& data) const;
    std::string read_file(const std::string& logical) const;
    // At most `limit` bytes from the start.
    Bytes read_bytes(const std::string& logical, size_t limit = SIZE_MAX) const;
    bool exists(const std::string& logical) const;

    // Environment copy `index` (0: /dev/mtd1, 1: /dev/mtd2), written and read with zlib's CRC.
    void write_env(int index, const EnvCopy& copy) const;
    EnvCopy read_env(int index) const;
    // The default environment written into both copies (flags 0 and 1... see .cpp).
    static std::vector<std::string> default_env();
    // Variables of a copy as a name -> value map.
    std::map<std::string, std::string> env_map(int index) const;

    void set_cmdline(const std::string& text) const { write_file("/proc/cmdline", text); }
    void set_geometry(const std::string& part, const std::string& text) const;
    void set_bad_blocks(const std::string& part, const std::vector<uint32_t>& blocks) const;
    void set_fail(const std::string& part, const std::string& text) const;

    std::string fw_env_config() const { return root_ + "/fw_env.config"; }
    std::string command_log() const;
    std::string sleep_log() const;

private:
    std::string root_;
    std::vector<Partition> parts_;
};

// One image of a package.
struct Image {
    Image(int s, Bytes d, uint32_t v = 0, uint32_t dt = 0) : slot(s), data(std::move(d)), version(v), date(dt) {}
    int slot = -1;
    Bytes data;
    uint32_t version = 0;
    uint32_t date = 0;
    std::string name;  // empty: the slot's name
    bool bad_crc = false;
};

constexpr uint32_t ver(unsigned series, unsigned major, unsigned minor, unsigned build)
{
    return series << 24 | major << 16 | minor << 8 | build;
}
constexpr uint32_t date(unsigned y, unsigned m, unsigned d) { return y << 16 | m << 8 | d; }

extern const char* const kSlotNames[6];

// Package bytes: header at 0, images packed from 2048 in the given order.
Bytes make_package(const std::vector<Image>& images, uint64_t ai_mask = 2);
// Deterministic pseudo-random bytes.
Bytes pattern(size_t n, uint32_t seed);

uint32_t zcrc(const Bytes& data);
uint32_t zcrc(const void* data, size_t n);

// Reads a little-endian 32-bit word.
uint32_t le32(const unsigned char* p);

// Runs a program with a clean environment plus the given variables;
// captures standard output and error.
struct RunResult {
    int status = -1;  // exit status, or -1 when killed
    std::string out;
    std::string err;
};
RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// A program started in the background, as run() starts one; its output goes
// to temporary files. Killed when still running at destruction.
class Background {
public:
    Background(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // True once the program has stopped itself (SIGSTOP), false when it
    // ended or did not stop within `seconds`.
    bool wait_stopped(int seconds);
    void resume();
    void kill_now();
    // Waits for the end: exit status (-1 when killed), output.
    RunResult finish();

private:
    int pid_ = -1;
    std::string out_, err_;
};

// Every file of the board folder and its bytes, by board path; links by
// their target, folders and FIFOs by a mark.
std::map<std::string, std::string> board_files(const Board& b);

// One operation that changed the board, as its power file's "count" logs it.
struct Op {
    long n;
    std::string kind, path;
    unsigned long long offset, length;
    std::string text() const;  // "<n> <kind> <path> <offset>+<length>"
};

// The operations of the board's ops.log, in order.
std::vector<Op> read_ops(const Board& b);

}  // namespace simboard
