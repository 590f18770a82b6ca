/*
 * Builds and inspects a simulated board in a temporary folder, and builds firmware packages for
 * it. A Board fills that folder with one 0xFF-filled file per partition, a /proc/mtd listing, a
 * kernel command line and two environment copies, then exports the folder in UPDATE_SIM_ROOT.
 * Every read and write helper maps a logical absolute path under root_. run and Background start
 * programs with posix_spawn and collect their status and output. board_files and read_ops snapshot
 * the folder and its ops.log so tests can compare them.
 */
#include "sim_board.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace simboard {

// The constructor writes this to /proc/cmdline and stores it as bootargs in both environment
// copies.
const char* const kBootargs =
    "mem=256M console=ttyAMA0,115200 ubi.mtd=fs1 root=ubi0:rootfs rw rootfstype=ubifs init=/linuxrc";
const char* const kBootcmd = "nand read 0x82000000 ker1 0x400000; bootm 0x82000000";
// Default entry names by slot index; make_package uses them when an Image's name is empty, so such
// an Image's slot must be 0..5.
const char* const kSlotNames[6] = {"cmd", "bld", "ker", "fs", "tool", "bld2"};

namespace {
// One environment copy is 262144 bytes; write_env replaces only this much of a 512 KiB partition,
// and read_env reads only this much.
constexpr size_t kEnvSize = 0x40000;
// The CRC covers every byte after the 4-byte CRC and the flag byte at offset 4.
constexpr size_t kEnvData = kEnvSize - 5;
}  // namespace

std::vector<Partition> default_partitions()
{
    // Sizes are in bytes, and every partition keeps the 128 KiB default erasesize, so uboot is
    // listed in /proc/mtd with size 00080000 and erasesize 00020000.
    return {
        {"uboot", 512 * 1024}, {"env1", 512 * 1024}, {"env2", 512 * 1024}, {"ker1", 1024 * 1024},
        {"ker2", 1024 * 1024}, {"fs1", 2048 * 1024}, {"fs2", 2048 * 1024},  {"cfg", 256 * 1024},
        {"oem", 256 * 1024},   {"rsd", 256 * 1024},  {"lorawanns", 256 * 1024},
    };
}

uint32_t zcrc(const void* data, size_t n)
{
    // zlib's CRC-32 is started from 0, so the value depends only on these n bytes.
    return static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(n)));
}
uint32_t zcrc(const Bytes& data) { return zcrc(data.data(), data.size()); }

uint32_t le32(const unsigned char* p)
{
    // Byte 0 is least significant: the bytes 78 56 34 12 give 0x12345678.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

static void put32(unsigned char* p, uint32_t v)
{
    // Inverse of le32: v is stored least significant byte first.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

Bytes pattern(size_t n, uint32_t seed)
{
    Bytes b(n);
    // The starting state comes from seed alone, so a given seed always gives the same bytes, and n
    // only sets how many are drawn.
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Each byte takes bits 16 to 23 of the updated state, not its low bits.
        b[i] = static_cast<unsigned char>(x >> 16);
    }
    return b;
}

Bytes make_package(const std::vector<Image>& images, uint64_t ai_mask)
{
    // The header starts as zeros, so any slot with no Image keeps an offset, size and CRC of 0.
    Bytes pkg(2048, 0);
    for (const Image& img : images) {
        // Entries are 80 bytes long at 80 * slot, so slots 0..5 end at byte 480, where the mask
        // begins.
        unsigned char* e = pkg.data() + 80 * img.slot;
        // Images are appended in vector order, so each offset is the package size so far: a
        // 100-byte image followed by a 50-byte one get offsets 2048 and 2148.
        uint32_t offset = static_cast<uint32_t>(pkg.size());
        // An empty image gets offset 0, but its size, version, date, name and CRC are still
        // written; the CRC of no bytes is 0.
        put32(e + 0, img.data.empty() ? 0 : offset);
        put32(e + 4, static_cast<uint32_t>(img.data.size()));
        put32(e + 8, img.version);
        put32(e + 12, 0);
        put32(e + 16, 0);
        put32(e + 20, img.date);
        std::string name = img.name.empty() ? kSlotNames[img.slot] : img.name;
        // At most 52 bytes go into bytes 24..75. A 52-byte name fills the field with no
        // terminating zero, and a longer name is cut.
        memcpy(e + 24, name.data(), std::min<size_t>(name.size(), 52));
        uint32_t crc = zcrc(img.data);
        // bad_crc flips only the lowest bit, so the stored CRC differs from the data's by exactly
        // one bit.
        put32(e + 76, img.bad_crc ? crc ^ 1 : crc);
        // When a slot is listed twice, the later image overwrites the entry, but the data of both
        // images stays in the package.
        pkg.insert(pkg.end(), img.data.begin(), img.data.end());
    }
    for (int i = 0; i < 8; ++i)
        pkg[480 + i] = static_cast<unsigned char>(ai_mask >> (8 * i));
    return pkg;
}

std::vector<std::string> Board::default_env()
{
    return {
        std::string("bootargs=") + kBootargs,
        std::string("bootcmd=") + kBootcmd,
        "bootdelay=1",
        "ethaddr=00:11:22:33:44:55",
        "uboot=name:uboot\tver:0x2b020514\tsize:262144\tdate:0x07e8010a ",
        "ker1=name:ker1\tver:0x2b02000a\tsize:1048576\tdate:0x07e8010a ",
        "fs1=name:fs1\tver:0x2b070046\tsize:2097152\tdate:0x07e8010a ",
    };
}

Board::Board() : parts_(default_partitions())
{
    const char* tmp = getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp rewrites the X's in place, which is why
    // it gets a writable, zero-terminated buffer.
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/updboard.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = buf.data();
    // These folders must exist before write_file or write_bytes place files in them, because those
    // calls report no failure.
    for (const char* d : {"/dev", "/dev/shm", "/proc", "/proc/sys/vm", "/tmp", "/mnt/nand", "/mnt/nand2", "/opt/app/libs", "/var/run"})
        fs::create_directories(root_ + d);
    std::ostringstream mtdtxt;
    mtdtxt << "dev:    size   erasesize  name\n";
    for (size_t i = 0; i < parts_.size(); ++i) {
        // Each partition becomes an erased file named by its table index, so mtd1 is env1 and mtd2
        // is env2.
        write_bytes("/dev/mtd" + std::to_string(i), Bytes(parts_[i].size, 0xFF));
        char line[128];
        // Size and erasesize are written as 8 hex digits, for example mtd3: 00100000 00020000
        // "ker1".
        snprintf(line, sizeof(line), "mtd%zu: %08x %08x \"%s\"\n", i, parts_[i].size, parts_[i].erasesize,
                 parts_[i].name.c_str());
        mtdtxt << line;
    }
    write_file("/proc/mtd", mtdtxt.str());
    write_file("/proc/sys/vm/drop_caches", "");
    set_cmdline(std::string(kBootargs) + "\n");
    EnvCopy copy;
    copy.entries = default_env();
    // write_env overwrites the start of an existing device file, so the mtd files must be written
    // first. Both copies get flag 0 and a valid CRC.
    write_env(0, copy);
    write_env(1, copy);
    std::ofstream cfg(fw_env_config());
    // Each copy is declared at offset 0x0 with 0x40000 bytes, the same kEnvSize that write_env and
    // read_env use.
    cfg << path("/dev/mtd1") << " 0x0 0x40000 0x80000 1\n";
    cfg << path("/dev/mtd2") << " 0x0 0x40000 0x80000 1\n";
    // Set last, once the folder is complete. The variable is process-wide: with two boards alive
    // it names the later one, and either board's destructor removes it.
    setenv("UPDATE_SIM_ROOT", root_.c_str(), 1);
}

Board::~Board()
{
    unsetenv("UPDATE_SIM_ROOT");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root_, ec);
}

int Board::mtd_index(const std::string& part) const
{
    // Linear search in table order, and the first match wins. An unknown name throws, and so does
    // any call to mtd or partition with that name.
    for (size_t i = 0; i < parts_.size(); ++i)
        if (parts_[i].name == part)
            return static_cast<int>(i);
    throw std::runtime_error("no partition " + part);
}

std::string Board::mtd(const std::string& part) const { return "/dev/mtd" + std::to_string(mtd_index(part)); }

const Partition& Board::partition(const std::string& part) const { return parts_[mtd_index(part)]; }

void Board::write_file(const std::string& logical, const std::string& text) const
{
    // Any earlier content is truncated. A missing parent folder leaves nothing written, and no
    // error is reported.
    std::ofstream f(path(logical), std::ios::binary | std::ios::trunc);
    f << text;
}

void Board::write_bytes(const std::string& logical, const Bytes& data) const
{
    std::ofstream f(path(logical), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

namespace {

// Contents of a file, at most `limit` bytes, into `out` (resized to fit);
// empty when it cannot be read.
template <typename Buffer>
void read_whole(const std::string& file, Buffer* out, size_t limit = SIZE_MAX)
{
    // Cleared first, so every failure path leaves the output empty.
    out->clear();
    int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    struct stat st;
    // A failed fstat or a zero size reads nothing.
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        out->resize(std::min(static_cast<size_t>(st.st_size), limit));
        size_t got = 0;
        while (got < out->size()) {
            // Reading stops at the target size, at end of file or at an error, and the buffer is
            // then shrunk to what actually arrived.
            ssize_t r = read(fd, &(*out)[got], out->size() - got);
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        out->resize(got);
    }
    close(fd);
}

}  // namespace

std::string Board::read_file(const std::string& logical) const
{
    std::string data;
    read_whole(path(logical), &data);
    return data;
}

Bytes Board::read_bytes(const std::string& logical, size_t limit) const
{
    Bytes data;
    read_whole(path(logical), &data, limit);
    return data;
}

bool Board::exists(const std::string& logical) const
{
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is missing still counts as
    // existing; any error counts as absent.
    return fs::symlink_status(path(logical), ec).type() != fs::file_type::not_found && !ec;
}

void Board::write_env(int index, const EnvCopy& copy) const
{
    std::string dev = index == 0 ? "/dev/mtd1" : "/dev/mtd2";
    // Precondition: the device file must already hold at least kEnvSize bytes, because std::copy
    // writes over its start without growing it.
    Bytes image = read_bytes(dev);
    Bytes env(kEnvSize, 0);
    size_t pos = 5;
    for (const std::string& e : copy.entries) {
        // Each entry is followed by a zero already in env, so the list ends at the first empty
        // string. For example, entries "a=1" and "b=2" occupy bytes 5..7 and 9..11, with zeros at
        // 8, 12 and 13.
        memcpy(env.data() + pos, e.data(), e.size());
        pos += e.size() + 1;
    }
    env[4] = copy.flag;
    uint32_t crc = zcrc(env.data() + 5, kEnvData);
    // A bad copy stores the CRC with every bit inverted, so it never matches the true value.
    put32(env.data(), copy.crc_ok ? crc : crc ^ 0xFFFFFFFFu);
    // Bytes of the partition past kEnvSize keep their old contents.
    std::copy(env.begin(), env.end(), image.begin());
    write_bytes(dev, image);
}

EnvCopy Board::read_env(int index) const
{
    Bytes image = read_bytes(index == 0 ? "/dev/mtd1" : "/dev/mtd2", kEnvSize);
    // A short or missing file is padded with zeros, so parsing always works on kEnvSize bytes.
    image.resize(kEnvSize, 0);
    EnvCopy copy;
    copy.flag = image[4];
    copy.crc_ok = le32(image.data()) == zcrc(image.data() + 5, kEnvData);
    size_t pos = 5;
    // Parsing stops at a zero where an entry would start, that is at two zeros in a row, or at the
    // end of the copy.
    while (pos < kEnvSize && image[pos] != 0) {
        size_t end = pos;
        while (end < kEnvSize && image[end] != 0)
            ++end;
        copy.entries.emplace_back(reinterpret_cast<const char*>(image.data() + pos), end - pos);
        pos = end + 1;
    }
    return copy;
}

std::map<std::string, std::string> Board::env_map(int index) const
{
    std::map<std::string, std::string> m;
    for (const std::string& e : read_env(index).entries) {
        size_t eq = e.find('=');
        // An entry with no '=' maps its whole text to an empty value, and a repeated name keeps
        // its last value.
        m[e.substr(0, eq)] = eq == std::string::npos ? "" : e.substr(eq + 1);
    }
    return m;
}

void Board::set_geometry(const std::string& part, const std::string& text) const
{
    // Side files sit next to the device file as mtdN.geometry, mtdN.bad (one block number per
    // line) and mtdN.fail.
    write_file(mtd(part) + ".geometry", text + "\n");
}

void Board::set_bad_blocks(const std::string& part, const std::vector<uint32_t>& blocks) const
{
    std::string text;
    for (uint32_t b : blocks)
        text += std::to_string(b) + "\n";
    write_file(mtd(part) + ".bad", text);
}

void Board::set_fail(const std::string& part, const std::string& text) const
{
    write_file(mtd(part) + ".fail", text + "\n");
}

std::string Board::command_log() const
{
    // Read straight from the folder rather than through path(); a missing log gives an empty
    // string.
    std::ifstream f(root_ + "/command.log");
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string Board::sleep_log() const
{
    std::ifstream f(root_ + "/sleep.log");
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

namespace {

// A null-terminated vector of the strings, as exec takes it.
std::vector<char*> c_strings(const std::vector<std::string>& strings)
{
    // The pointers point into the given strings, so the vector is usable only while those strings
    // stay alive and unchanged.
    std::vector<char*> v;
    for (const std::string& s : strings)
        v.push_back(const_cast<char*>(s.c_str()));
    v.push_back(nullptr);
    return v;
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    RunResult res;
    int out[2], err[2];
    if (pipe(out) < 0 || pipe(err) < 0)
        return res;
    // Spawned, not forked: the test process may hold large boards in memory.
    std::vector<char*> a = c_strings(argv), e = c_strings(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so a program that reads it gets end of file instead of
    // waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // After the dup2 calls the child closes all four pipe ends, so only its descriptors 1 and 2
    // keep the write ends open.
    for (int fd : {out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid = -1;
    // a[0] is used as a path with no PATH search, and the environment is exactly env, with nothing
    // inherited.
    const int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        for (int fd : {out[0], out[1], err[0], err[1]})
            close(fd);
        res.status = 127;
        return res;
    }
    // The parent must drop its write ends; otherwise read never sees end of file after the child
    // exits.
    close(out[1]);
    close(err[1]);
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_count = 2;
    char buf[4096];
    // Both pipes are drained together, so a child that fills one pipe while the other is being
    // waited on cannot block forever.
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t r = read(fds[i].fd, buf, sizeof(buf));
            // End of file or an error closes that pipe, and the -1 fd makes poll ignore the entry
            // from then on.
            if (r <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            } else {
                (i == 0 ? res.out : res.err).append(buf, static_cast<size_t>(r));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1.
    res.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return res;
}

namespace {

std::string temp_file(const char* stem)
{
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + ".XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkstemp creates the file, which is closed here and reopened later by the spawned program.
    int fd = mkstemp(buf.data());
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    close(fd);
    return buf.data();
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

Background::Background(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    : out_(temp_file("bg_out")), err_(temp_file("bg_err"))
{
    std::vector<char*> a = c_strings(argv), e = c_strings(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_TRUNC without O_CREAT relies on temp_file having already created these files.
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_TRUNC, 0);
    pid_t pid = -1;
    // If spawning fails, pid_ stays -1: the control methods then do nothing, and finish returns -1
    // with whatever the files hold.
    if (posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data()) == 0)
        pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

Background::~Background()
{
    if (pid_ > 0) {
        // A program still running, or stopped, is killed and reaped.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    unlink(out_.c_str());
    unlink(err_.c_str());
}

bool Background::wait_stopped(int seconds)
{
    // Polls every 10 ms, so seconds * 100 tries: 2 seconds means 200 polls.
    for (int i = 0; pid_ > 0 && i < seconds * 100; ++i) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG | WUNTRACED);
        if (r == pid_ && WIFSTOPPED(status))
            return true;
        if (r == pid_) {  // it ended
            // The end has been reaped here, so its exit status is lost and a later finish reports
            // -1.
            pid_ = -1;
            return false;
        }
        usleep(10000);
    }
    return false;
}

void Background::resume()
{
    // Must be called before finish after a stop: finish waits without WUNTRACED, and a stopped
    // program never ends by itself.
    if (pid_ > 0)
        kill(pid_, SIGCONT);
}

void Background::kill_now()
{
    // SIGKILL is sent without reaping; finish reaps the program later and reports -1.
    if (pid_ > 0)
        kill(pid_, SIGKILL);
}

RunResult Background::finish()
{
    RunResult res;
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
        res.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
    }
    // The files are read after the wait, so the output is complete when the program ran to its
    // end.
    res.out = slurp(out_);
    res.err = slurp(err_);
    return res;
}

std::map<std::string, std::string> board_files(const Board& b)
{
    std::map<std::string, std::string> files;
    // Keys are paths relative to the root and start with '/'. Links to folders are not descended
    // into.
    for (const auto& e : fs::recursive_directory_iterator(b.root())) {
        const std::string rel = e.path().string().substr(b.root().size());
        // Links are checked first, because is_directory and is_fifo follow links.
        if (e.is_symlink())
            files[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            files[rel + "/"] = "";
        else if (e.is_fifo())
            files[rel] = "<fifo>";  // reading one would wait for a writer
        else
            files[rel] = slurp(e.path().string());
    }
    return files;
}

std::string Op::text() const
{
    return std::to_string(n) + " " + kind + " " + path + " " + std::to_string(offset) + "+" + std::to_string(length);
}

std::vector<Op> read_ops(const Board& b)
{
    std::vector<Op> ops;
    std::istringstream in(b.read_file("/ops.log"));
    Op op;
    // Each operation is five whitespace-separated fields. The first record that fails to parse
    // ends the list, and a missing log yields no operations.
    while (in >> op.n >> op.kind >> op.path >> op.offset >> op.length)
        ops.push_back(op);
    return ops;
}

}  // namespace simboard
