// Simulated board for the test-only `update_sim`.
//
// Every absolute path is mapped under the folder named by UPDATE_SIM_ROOT.
// MTD devices, the product-code EEPROM and the MDIO window are modelled from
// plain files of that folder (see updater/README.md); external tools are
// emulated in-process and logged, sleeps are logged and not slept. With the
// power model on, a cut also undoes what a flash file system may lose of what
// was not synced: all of it, or the files' data only.
#include "platform.h"
#include "platform/lock_file.h"

#include <errno.h>
#include <fcntl.h>
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum class Kind { File, Mtd, I2c, Mem };

struct MtdModel {
    uint8_t type = PLAT_MTD_NANDFLASH;
    uint32_t erasesize = 128 * 1024;
    uint32_t writesize = 2048;
    uint32_t oobsize = 64;
    std::set<uint32_t> bad;          // bad erase-block indices
    bool fail_getinfo = false;
    bool fail_badblock = false;
    bool fail_erase = false;
    bool fail_close = false;
    std::vector<uint64_t> fail_write;  // a write covering one of these offsets fails
    std::vector<uint64_t> flip;        // bit 0 of these bytes reads back inverted
};

struct I2cModel {
    bool slave = false;
    bool addr_width = false;
    bool data_width = false;
    std::set<unsigned> fail;  // registers whose transfers fail
};

struct MdioModel {
    bool busy_forever = false;
    long busy_polls = 0;
    uint32_t phy_id = 0x001C;
    bool read_fails = false;
    bool map_fails = false;
};

struct OpenFile {
    Kind kind = Kind::File;
    std::string path;  // logical path
    MtdModel mtd;
    I2cModel i2c;
    MdioModel mdio;
};

// Register window handed out by plat_mem_map.
struct Window {
    MdioModel model;
    uint32_t command = 0;
};

std::map<int, OpenFile>& open_files()
{
    static std::map<int, OpenFile> files;
    return files;
}

std::map<void*, std::unique_ptr<Window>>& windows()
{
    static std::map<void*, std::unique_ptr<Window>> w;
    return w;
}

const char* sim_root()
{
    const char* root = getenv("UPDATE_SIM_ROOT");
    return (root && *root) ? root : nullptr;
}

// Board path of a logical path; relative paths stay as they are.
std::string board_path(const char* path)
{
    const char* root = sim_root();
    if (!path || path[0] != '/' || !root)
        return path ? std::string(path) : std::string();
    return std::string(root) + path;
}

bool has_prefix_digits(const char* path, const char* prefix)
{
    size_t n = strlen(prefix);
    if (strncmp(path, prefix, n) != 0 || path[n] == '\0')
        return false;
    for (const char* p = path + n; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

std::vector<std::string> read_lines(const std::string& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

uint64_t number(const std::string& s) { return strtoull(s.c_str(), nullptr, 0); }

void append_line(const char* name, const std::string& line)
{
    const char* root = sim_root();
    if (!root)
        return;
    std::string file = std::string(root) + "/" + name;
    FILE* f = fopen(file.c_str(), "a");
    if (!f)
        return;
    fputs(line.c_str(), f);
    fputc('\n', f);
    fclose(f);
}

// Power model of the board, read from the board file "power" (see README):
// every operation that changes the board is numbered from 1; "cut N" stops
// the process at operation N (it does not happen), "torn N" does half of it
// and then stops, "fail N" makes it fail once with EIO, "pause N" stops the
// process (SIGSTOP) before operation N until it is continued; "count" logs
// every operation to "ops.log". "cut N names" and "torn N names" lose only
// the files' unsynced data and keep every change of names (see below). The
// numbering restarts whenever the file's text changes (or it appears or goes).
struct Power {
    std::string root;
    int fd = -1;      // the power file, kept open
    ino_t ino = 0;
    std::string text;
    bool count = false;
    long cut = 0, torn = 0, fail = 0, pause = 0;
    bool cut_names = false, torn_names = false;  // "names": that one keeps the names
    long n = 0;
    int log = -1;  // ops.log
};

enum class Act { Do, Half, Fail };

// The whole of an open file, read from its start.
std::string read_all(int fd)
{
    std::string text;
    char buf[4096];
    ssize_t r;
    for (off_t off = 0; (r = pread(fd, buf, sizeof(buf), off)) > 0; off += r)
        text.append(buf, static_cast<size_t>(r));
    return text;
}

void drop_unsynced();

Power& power_state()
{
    static Power p;
    const char* root = sim_root();
    const std::string board = root ? root : "";
    const std::string file = board + "/power";
    // The kept descriptor reads the file's text as long as the file is the same one.
    struct stat st;
    const bool present = root && stat(file.c_str(), &st) == 0;
    int fd = p.fd;
    if (!present || p.root != board || st.st_ino != p.ino || fd < 0)
        fd = present ? open(file.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    const std::string text = fd >= 0 ? read_all(fd) : std::string();
    if (p.root == board && fd == p.fd && p.text == text)
        return p;
    if (p.fd >= 0 && p.fd != fd)
        close(p.fd);
    if (p.log >= 0)
        close(p.log);
    // What was kept aside belongs to the board it was kept for, not to the next
    // one a long-lived process (a test program) works on.
    if (p.root != board)
        drop_unsynced();
    p = Power();
    p.root = board;
    p.fd = fd;
    p.ino = present ? st.st_ino : 0;
    p.text = text;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string what, outcome;
        long arg = 0;
        words >> what >> arg >> outcome;
        if (what == "count") {
            p.count = true;
        } else if (what == "cut") {
            p.cut = arg;
            p.cut_names = outcome == "names";
        } else if (what == "torn") {
            p.torn = arg;
            p.torn_names = outcome == "names";
        } else if (what == "fail") {
            p.fail = arg;
        } else if (what == "pause") {
            p.pause = arg;
        }
    }
    return p;
}

void forget_unsynced(bool keep_names);

// The power goes: what was not synced is lost (the data only, when
// `keep_names`), then the process.
[[noreturn]] void power_off(bool keep_names)
{
    forget_unsynced(keep_names);
    kill(getpid(), SIGKILL);
    _exit(137);
}

// The power goes at the end of a torn operation.
[[noreturn]] void power_off_torn() { power_off(power_state().torn_names); }

// Numbers one operation that changes the board and says how to carry it out.
Act board_op(const char* kind, const std::string& path, uint64_t offset, uint64_t length)
{
    Power& p = power_state();
    if (p.fd < 0)
        return Act::Do;
    ++p.n;
    if (p.count) {
        // One write per line: a cut right after it loses nothing.
        if (p.log < 0)
            p.log = open((p.root + "/ops.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        char tail[64];
        snprintf(tail, sizeof(tail), " %llu %llu\n", static_cast<unsigned long long>(offset),
                 static_cast<unsigned long long>(length));
        const std::string line = std::to_string(p.n) + " " + kind + " " + path + tail;
        if (p.log < 0 || write(p.log, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            perror("update_sim: ops.log");
    }
    if (p.n == p.pause)
        raise(SIGSTOP);
    if (p.n == p.cut)
        power_off(p.cut_names);
    if (p.n == p.torn)
        return Act::Half;
    if (p.n == p.fail) {
        errno = EIO;
        return Act::Fail;
    }
    return Act::Do;
}

// Operations on files count unless they are kernel files under /proc.
bool counted_path(const std::string& logical) { return logical.compare(0, 6, "/proc/") != 0; }

// What a cut loses. A flash file system keeps only what was synced: the data
// a file got since its last fsync, and the creates, renames and removals in a
// folder since that folder's last fsync; sync() keeps everything. On a cut,
// and after a torn step, the board takes one of two outcomes: by default the
// harshest, all of it undone; with "names", every change of names stands as
// made and only the data goes back, as when the file system wrote its folders
// but not the files' data (a rename kept, the data written before it lost).
// Tracked only while the power model is on, for files outside /proc.

// What stood at a name before a change took it away.
struct Entry {
    enum Type { None, File, Link, Fifo, Dir } type = None;
    std::string content;  // file data or link target
    mode_t mode = 0644;
};

struct NameChange {
    std::string dir;   // logical folder whose fsync keeps the change
    std::string path;  // logical path the change made or removed
    std::string from;  // a rename's old logical path
    bool created = false;  // a create or mkdir: undone by removing path
    Entry replaced;        // what stood at path before
};

struct Unsynced {
    // Per inode written since its last fsync: its synced data and its logical
    // path, which follows the renames of the file and of the folders above it.
    std::map<std::pair<dev_t, ino_t>, std::pair<std::string, std::string>> data;
    std::vector<NameChange> names;  // in the order they happened
};

Unsynced& unsynced()
{
    static Unsynced u;
    return u;
}

void drop_unsynced() { unsynced() = Unsynced(); }

bool tracking(const std::string& logical) { return power_state().fd >= 0 && counted_path(logical); }

std::string parent_of(const std::string& logical)
{
    const size_t slash = logical.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : logical.substr(0, slash);
}

void write_whole(const std::string& real, const std::string& data, mode_t mode)
{
    int fd = open(real.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
        perror(("update_sim: restoring " + real).c_str());
    if (fd >= 0)
        close(fd);
}

// Keeps the synced data of the inode open as fd before it first changes.
void note_data(int fd, const std::string& logical)
{
    struct stat st;
    if (!tracking(logical) || fstat(fd, &st) < 0 || !S_ISREG(st.st_mode))
        return;
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    if (unsynced().data.count(key))
        return;
    // The descriptor may be write-only: the data is read through a new one.
    int rd = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    unsynced().data[key] = {logical, rd >= 0 ? read_all(rd) : std::string()};
    if (rd >= 0)
        close(rd);
}

// A change of the name at `logical`, kept until its folder is synced.
NameChange& note_name(const std::string& logical)
{
    NameChange c;
    c.dir = parent_of(logical);
    c.path = logical;
    unsynced().names.push_back(c);
    return unsynced().names.back();
}

// A file just created through fd: the name and its (empty) data are unsynced.
void note_created(int fd, const std::string& logical)
{
    struct stat st;
    if (!tracking(logical) || fstat(fd, &st) < 0)
        return;
    unsynced().data[std::make_pair(st.st_dev, st.st_ino)] = {logical, std::string()};
    note_name(logical).created = true;
}

// What stands at the real path now, as it would survive a cut: a file's synced data.
Entry entry_at(const std::string& real)
{
    Entry e;
    struct stat st;
    if (lstat(real.c_str(), &st) < 0)
        return e;
    e.mode = st.st_mode & 07777;
    if (S_ISREG(st.st_mode)) {
        e.type = Entry::File;
        auto it = unsynced().data.find(std::make_pair(st.st_dev, st.st_ino));
        if (it != unsynced().data.end()) {
            e.content = it->second.second;
            if (st.st_nlink <= 1)
                unsynced().data.erase(it);
        } else {
            int fd = open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            e.content = fd >= 0 ? read_all(fd) : std::string();
            if (fd >= 0)
                close(fd);
        }
    } else if (S_ISLNK(st.st_mode)) {
        e.type = Entry::Link;
        char target[4096];
        const ssize_t n = readlink(real.c_str(), target, sizeof(target));
        e.content.assign(target, n > 0 ? static_cast<size_t>(n) : 0);
    } else if (S_ISFIFO(st.st_mode)) {
        e.type = Entry::Fifo;
    } else if (S_ISDIR(st.st_mode)) {
        e.type = Entry::Dir;
    }
    return e;
}

// A name about to be removed (unlink, rmdir).
void note_removed(const std::string& logical, const std::string& real)
{
    if (!tracking(logical))
        return;
    Entry before = entry_at(real);
    note_name(logical).replaced = before;
}

// A rename about to happen: what it replaces, and where the moved data lives now.
void note_renamed(const std::string& from, const std::string& to)
{
    if (!tracking(to))
        return;
    Entry before = entry_at(board_path(to.c_str()));
    NameChange& c = note_name(to);
    c.from = from;
    c.replaced = before;
    struct stat st;
    if (lstat(board_path(from.c_str()).c_str(), &st) < 0)
        return;
    const auto moved = std::make_pair(st.st_dev, st.st_ino);
    const std::string below = from + "/";
    for (auto& d : unsynced().data) {
        std::string& path = d.second.first;
        if (d.first == moved)
            path = to;
        else if (S_ISDIR(st.st_mode) && path.compare(0, below.size(), below) == 0)
            path = to + path.substr(from.size());
    }
}

void note_mkdir(const std::string& logical)
{
    if (tracking(logical))
        note_name(logical).created = true;
}

// fsync: a file's data, or a folder's names, are kept from now on.
void note_synced(int fd, const std::string& logical)
{
    struct stat st;
    if (fstat(fd, &st) < 0)
        return;
    Unsynced& u = unsynced();
    if (!S_ISDIR(st.st_mode)) {
        u.data.erase(std::make_pair(st.st_dev, st.st_ino));
        return;
    }
    u.names.erase(std::remove_if(u.names.begin(), u.names.end(),
                                 [&](const NameChange& c) { return c.dir == logical; }),
                  u.names.end());
}

void put_back(const std::string& real, const Entry& e)
{
    switch (e.type) {
    case Entry::File:
        write_whole(real, e.content, e.mode);
        break;
    case Entry::Link:
        if (symlink(e.content.c_str(), real.c_str()) < 0)
            perror(("update_sim: restoring " + real).c_str());
        break;
    case Entry::Fifo:
        if (mkfifo(real.c_str(), e.mode) < 0)
            perror(("update_sim: restoring " + real).c_str());
        break;
    case Entry::Dir:
        if (mkdir(real.c_str(), e.mode) < 0)
            perror(("update_sim: restoring " + real).c_str());
        break;
    case Entry::None:
        break;
    }
}

// The board after a cut: every file's data as last synced, at the name the
// file has now; then, unless the names are kept, every unsynced change of
// names undone, latest first.
void forget_unsynced(bool keep_names)
{
    Unsynced& u = unsynced();
    for (const auto& d : u.data) {
        const std::string real = board_path(d.second.first.c_str());
        struct stat st;
        if (lstat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == d.first.first &&
            st.st_ino == d.first.second)
            write_whole(real, d.second.second, st.st_mode & 07777);
    }
    for (auto it = u.names.rbegin(); !keep_names && it != u.names.rend(); ++it) {
        const std::string real = board_path(it->path.c_str());
        if (it->created) {
            std::error_code ignored;
            std::filesystem::remove_all(real, ignored);
        } else if (!it->from.empty()) {
            if (rename(real.c_str(), board_path(it->from.c_str()).c_str()) < 0)
                perror(("update_sim: undoing the rename to " + real).c_str());
            put_back(real, it->replaced);
        } else {
            put_back(real, it->replaced);
        }
    }
    u = Unsynced();
}

MtdModel load_mtd(const std::string& dev)
{
    MtdModel m;
    for (const std::string& line : read_lines(dev + ".geometry")) {
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            size_t eq = w.find('=');
            if (eq == std::string::npos)
                continue;
            std::string key = w.substr(0, eq), val = w.substr(eq + 1);
            if (key == "type")
                m.type = (val == "nor") ? PLAT_MTD_NORFLASH : PLAT_MTD_NANDFLASH;
            else if (key == "erasesize")
                m.erasesize = static_cast<uint32_t>(number(val));
            else if (key == "writesize")
                m.writesize = static_cast<uint32_t>(number(val));
            else if (key == "oobsize")
                m.oobsize = static_cast<uint32_t>(number(val));
        }
    }
    for (const std::string& line : read_lines(dev + ".bad"))
        m.bad.insert(static_cast<uint32_t>(number(line)));
    for (const std::string& line : read_lines(dev + ".fail")) {
        std::istringstream words(line);
        std::string what, arg;
        words >> what >> arg;
        if (what == "getinfo")
            m.fail_getinfo = true;
        else if (what == "badblock")
            m.fail_badblock = true;
        else if (what == "erase")
            m.fail_erase = true;
        else if (what == "close")
            m.fail_close = true;
        else if (what == "write")
            m.fail_write.push_back(number(arg));
        else if (what == "flip")
            m.flip.push_back(number(arg));
    }
    return m;
}

MdioModel load_mdio(const std::string& file)
{
    MdioModel m;
    for (const std::string& line : read_lines(file)) {
        std::istringstream words(line);
        std::string what, arg;
        words >> what >> arg;
        if (what == "busy") {
            if (arg == "forever")
                m.busy_forever = true;
            else
                m.busy_polls = static_cast<long>(number(arg));
        } else if (what == "phyid") {
            m.phy_id = static_cast<uint32_t>(number(arg)) & 0xFFFF;
        } else if (what == "readfail") {
            m.read_fails = true;
        } else if (what == "mapfail") {
            m.map_fails = true;
        }
    }
    return m;
}

OpenFile* lookup(int fd)
{
    auto it = open_files().find(fd);
    return it == open_files().end() ? nullptr : &it->second;
}

off_t file_size(int fd)
{
    struct stat st;
    if (fstat(fd, &st) < 0)
        return -1;
    return st.st_size;
}

bool block_is_bad(const MtdModel& m, uint64_t offset)
{
    return m.bad.count(static_cast<uint32_t>(offset / m.erasesize)) != 0;
}

ssize_t mtd_read(int fd, OpenFile& f, void* buf, size_t count)
{
    off_t pos = lseek(fd, 0, SEEK_CUR);
    ssize_t r = read(fd, buf, count);
    if (r <= 0 || pos < 0)
        return r;
    for (uint64_t off : f.mtd.flip)
        if (off >= static_cast<uint64_t>(pos) && off < static_cast<uint64_t>(pos) + static_cast<uint64_t>(r))
            static_cast<unsigned char*>(buf)[off - pos] ^= 1;
    return r;
}

ssize_t mtd_write(int fd, OpenFile& f, const void* buf, size_t count)
{
    const MtdModel& m = f.mtd;
    off_t pos = lseek(fd, 0, SEEK_CUR);
    off_t size = file_size(fd);
    if (pos < 0 || size < 0)
        return -1;
    if (m.type == PLAT_MTD_NANDFLASH && (pos % m.writesize != 0 || count % m.writesize != 0)) {
        errno = EINVAL;
        return -1;
    }
    if (count == 0)
        return 0;
    if (static_cast<uint64_t>(pos) + count > static_cast<uint64_t>(size)) {
        errno = ENOSPC;
        return -1;
    }
    uint64_t end = static_cast<uint64_t>(pos) + count;
    for (uint64_t off = pos - pos % m.erasesize; off < end; off += m.erasesize)
        if (block_is_bad(m, off)) {
            errno = EIO;
            return -1;
        }
    for (uint64_t off : m.fail_write)
        if (off >= static_cast<uint64_t>(pos) && off < end) {
            errno = EIO;
            return -1;
        }
    static std::vector<unsigned char> old;
    old.resize(count);
    if (pread(fd, old.data(), count, pos) != static_cast<ssize_t>(count))
        return -1;
    const unsigned char* data = static_cast<const unsigned char*>(buf);
    // NAND pages must be erased; NOR bits can only be cleared.
    static std::vector<unsigned char> erased;
    if (erased.size() < count)
        erased.assign(count, 0xFF);
    bool ok = m.type == PLAT_MTD_NANDFLASH ? memcmp(old.data(), erased.data(), count) == 0 : true;
    for (size_t i = 0; ok && m.type != PLAT_MTD_NANDFLASH && i < count; ++i)
        ok = (old[i] & data[i]) == data[i];
    if (!ok) {
        errno = EIO;
        return -1;
    }
    Act act = board_op("write", f.path, static_cast<uint64_t>(pos), count);
    if (act == Act::Fail)
        return -1;
    if (act == Act::Half) {
        if (pwrite(fd, buf, count / 2, pos) < 0)
            perror("update_sim: torn write");
        power_off_torn();
    }
    ssize_t w = pwrite(fd, buf, count, pos);
    if (w > 0)
        lseek(fd, pos + w, SEEK_SET);
    return w;
}

int mtd_erase(int fd, OpenFile& f, uint32_t start, uint32_t length)
{
    const MtdModel& m = f.mtd;
    off_t size = file_size(fd);
    if (size < 0)
        return -1;
    if (start % m.erasesize != 0 || length % m.erasesize != 0 ||
        static_cast<uint64_t>(start) + length > static_cast<uint64_t>(size)) {
        errno = EINVAL;
        return -1;
    }
    if (m.fail_erase) {
        errno = EIO;
        return -1;
    }
    for (uint64_t off = start; off < static_cast<uint64_t>(start) + length; off += m.erasesize)
        if (block_is_bad(m, off)) {
            errno = EIO;
            return -1;
        }
    Act act = board_op("erase", f.path, start, length);
    if (act == Act::Fail)
        return -1;
    static std::vector<unsigned char> ff;
    ff.assign(m.erasesize, 0xFF);
    if (act == Act::Half) {
        for (uint64_t done = 0; done < length / 2; done += ff.size())
            if (pwrite(fd, ff.data(), std::min<uint64_t>(ff.size(), length / 2 - done), start + done) < 0)
                perror("update_sim: torn erase");
        power_off_torn();
    }
    for (uint64_t off = start; off < static_cast<uint64_t>(start) + length; off += m.erasesize)
        if (pwrite(fd, ff.data(), ff.size(), off) != static_cast<ssize_t>(ff.size()))
            return -1;
    return 0;
}

// Emulated "/usr/sbin/flash_erase <device> <start> <count>": erases <count>
// blocks from <start> (0: to the end), skipping bad blocks.
int run_flash_erase(const char* const argv[])
{
    if (!argv[1] || !argv[2] || !argv[3])
        return 1;
    int fd = plat_open(argv[1], O_RDWR, 0);
    if (fd < 0)
        return 1;
    struct plat_mtd_info info;
    int status = 0;
    if (plat_mtd_getinfo(fd, &info) < 0 || info.erasesize == 0) {
        status = 1;
    } else {
        uint64_t start = strtoull(argv[2], nullptr, 0);
        uint64_t count = strtoull(argv[3], nullptr, 0);
        uint64_t blocks = (info.size - start) / info.erasesize;
        if (count == 0 || count > blocks)
            count = blocks;
        for (uint64_t i = 0; i < count && status == 0; ++i) {
            uint32_t off = static_cast<uint32_t>(start + i * info.erasesize);
            int bad = plat_mtd_getbadblock(fd, off);
            if (bad < 0)
                status = 1;
            else if (bad == 0 && plat_mtd_erase(fd, off, info.erasesize) < 0)
                status = 1;
        }
    }
    plat_close(fd);
    return status;
}

// Opens a plain file (relative to dirfd) and registers it; a create or a
// truncation is an operation that changes the board.
int open_file(int dirfd, const std::string& name, OpenFile f, int flags, mode_t mode)
{
    bool created = false;
    if (f.kind == Kind::File && (flags & (O_CREAT | O_TRUNC)) && counted_path(f.path)) {
        struct stat st;
        const bool exists = fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        const bool changes = exists ? ((flags & O_TRUNC) && !(flags & O_EXCL) && st.st_size > 0) : (flags & O_CREAT);
        if (changes) {
            Act act = board_op(exists ? "truncate" : "create", f.path, 0, 0);
            if (act == Act::Fail)
                return -1;
            created = !exists;
            if (exists) {
                // The synced data survives a cut, not the truncation.
                int rd = openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                if (rd >= 0) {
                    note_data(rd, f.path);
                    close(rd);
                }
            }
            if (act == Act::Half) {
                int fd = openat(dirfd, name.c_str(), flags, mode);
                if (fd >= 0) {
                    if (created)
                        note_created(fd, f.path);
                    close(fd);
                }
                power_off_torn();
            }
        }
    }
    int fd = openat(dirfd, name.c_str(), flags, mode);
    if (fd >= 0) {
        open_files()[fd] = f;
        if (created)
            note_created(fd, f.path);
    }
    return fd;
}

// An operation on a name that changes the board: numbered; `before` notes
// what a cut would bring back; a torn one is done and then the power goes.
template <typename Before, typename Op>
int name_op(const char* kind, const std::string& logical, bool changes, Before before, Op op)
{
    if (!changes || !counted_path(logical))
        return op();
    Act act = board_op(kind, logical, 0, 0);
    if (act == Act::Fail)
        return -1;
    before();
    int rc = op();
    if (act == Act::Half)
        power_off_torn();
    return rc;
}

bool exists_at(int dirfd, const std::string& name)
{
    struct stat st;
    return fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool is_dir_at(int dirfd, const std::string& name)
{
    struct stat st;
    return fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool empty_dir_at(int dirfd, const std::string& name)
{
    int fd = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    bool empty = true;
    while (struct dirent* de = readdir(d))
        if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0)
            empty = false;
    closedir(d);
    return empty;
}

std::string logical_at(int dirfd, const char* name)
{
    OpenFile* dir = lookup(dirfd);
    return (dir ? dir->path : std::string("?")) + "/" + name;
}

}  // namespace

int plat_init(void)
{
    if (!sim_root()) {
        fprintf(stderr, "update_sim: UPDATE_SIM_ROOT is not set; refusing to start\n");
        return -1;
    }
    return 0;
}

int plat_open(const char* path, int flags, mode_t mode)
{
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    std::string real = board_path(path);
    OpenFile f;
    if (path[0] == '/' && has_prefix_digits(path, "/dev/mtd")) {
        f.kind = Kind::Mtd;
        f.mtd = load_mtd(real);
    } else if (path[0] == '/' && has_prefix_digits(path, "/dev/i2c-")) {
        f.kind = Kind::I2c;
        for (const std::string& line : read_lines(real + ".fail"))
            f.i2c.fail.insert(static_cast<unsigned>(number(line)));
    } else if (strcmp(path, "/dev/mem") == 0) {
        f.kind = Kind::Mem;
        struct stat st;
        if (stat(real.c_str(), &st) < 0)
            return -1;
        f.mdio = load_mdio(real);
        int fd = open("/dev/null", O_RDWR);
        if (fd >= 0)
            open_files()[fd] = f;
        return fd;
    }
    if (f.kind != Kind::File)
        flags &= ~(O_CREAT | O_TRUNC | O_EXCL);
    f.path = path;
    return open_file(AT_FDCWD, real, f, flags, mode);
}

int plat_openat(int dirfd, const char* name, int flags, mode_t mode)
{
    OpenFile* dir = lookup(dirfd);
    if (!dir || !name || name[0] == '/' || strchr(name, '/')) {
        errno = EINVAL;
        return -1;
    }
    OpenFile f;
    f.path = dir->path + "/" + name;
    return open_file(dirfd, name, f, flags, mode);
}

ssize_t plat_read(int fd, void* buf, size_t count)
{
    OpenFile* f = lookup(fd);
    if (f && f->kind == Kind::Mtd)
        return mtd_read(fd, *f, buf, count);
    if (f && f->kind == Kind::I2c) {
        // The register number goes in, that register's value comes back.
        if (!f->i2c.slave || !f->i2c.addr_width || !f->i2c.data_width || count != 1) {
            errno = EIO;
            return -1;
        }
        unsigned char* b = static_cast<unsigned char*>(buf);
        if (f->i2c.fail.count(b[0])) {
            errno = EIO;
            return -1;
        }
        unsigned char value = 0xFF;
        if (pread(fd, &value, 1, b[0]) != 1)
            value = 0xFF;
        b[0] = value;
        return 1;
    }
    if (f && f->kind == Kind::Mem) {
        errno = EINVAL;
        return -1;
    }
    return read(fd, buf, count);
}

ssize_t plat_write(int fd, const void* buf, size_t count)
{
    OpenFile* f = lookup(fd);
    if (f && f->kind == Kind::Mtd)
        return mtd_write(fd, *f, buf, count);
    if (f && f->kind == Kind::I2c) {
        // One transfer {register, value}.
        const unsigned char* b = static_cast<const unsigned char*>(buf);
        if (!f->i2c.slave || !f->i2c.addr_width || !f->i2c.data_width || count != 2 || f->i2c.fail.count(b[0])) {
            errno = EIO;
            return -1;
        }
        if (pwrite(fd, b + 1, 1, b[0]) != 1)
            return -1;
        return 2;
    }
    if (f && f->kind == Kind::Mem) {
        errno = EINVAL;
        return -1;
    }
    if (f && counted_path(f->path) && count > 0) {
        off_t pos = lseek(fd, 0, SEEK_CUR);
        Act act = board_op("write", f->path, pos < 0 ? 0 : static_cast<uint64_t>(pos), count);
        if (act == Act::Fail)
            return -1;
        note_data(fd, f->path);
        if (act == Act::Half) {
            if (write(fd, buf, count / 2) < 0)
                perror("update_sim: torn write");
            power_off_torn();
        }
    }
    return write(fd, buf, count);
}

off_t plat_lseek(int fd, off_t offset, int whence) { return lseek(fd, offset, whence); }

int plat_close(int fd)
{
    OpenFile* f = lookup(fd);
    const bool fails = f && f->kind == Kind::Mtd && f->mtd.fail_close;
    open_files().erase(fd);
    const int rc = close(fd);
    if (rc == 0 && fails) {
        errno = EIO;
        return -1;
    }
    return rc;
}

// The board is run by its root: what the running user owns is root's.
int plat_fstat(int fd, struct stat* st)
{
    const int rc = fstat(fd, st);
    if (rc == 0 && st->st_uid == geteuid())
        st->st_uid = 0;
    return rc;
}

int plat_lstat(const char* path, struct stat* st)
{
    const int rc = lstat(board_path(path).c_str(), st);
    if (rc == 0 && st->st_uid == geteuid())
        st->st_uid = 0;
    return rc;
}

int plat_unlink(const char* path)
{
    const std::string real = board_path(path);
    const std::string logical = path ? path : "";
    // Unlinking a folder changes nothing.
    return name_op("unlink", logical, exists_at(AT_FDCWD, real) && !is_dir_at(AT_FDCWD, real),
                   [&] { note_removed(logical, real); }, [&] { return unlink(real.c_str()); });
}

int plat_mkdir(const char* path, mode_t mode)
{
    const std::string real = board_path(path);
    const std::string logical = path ? path : "";
    return name_op("mkdir", logical, !exists_at(AT_FDCWD, real), [] {}, [&] {
        const int r = mkdir(real.c_str(), mode);
        if (r == 0)
            note_mkdir(logical);
        return r;
    });
}

int plat_fchmod(int fd, mode_t mode)
{
    OpenFile* f = lookup(fd);
    return name_op("chmod", f ? f->path : "?", true, [] {}, [&] { return fchmod(fd, mode); });
}

int plat_unlinkat(int dirfd, const char* name, int flags)
{
    const std::string logical = logical_at(dirfd, name);
    const bool dir = is_dir_at(dirfd, name);
    // What would fail changes nothing: a folder without AT_REMOVEDIR, a folder
    // with something in it, anything else with it.
    const bool changes = exists_at(dirfd, name) &&
                         ((flags & AT_REMOVEDIR) ? dir && empty_dir_at(dirfd, name) : !dir);
    return name_op(flags & AT_REMOVEDIR ? "rmdir" : "unlink", logical, changes,
                   [&] { note_removed(logical, board_path(logical.c_str())); },
                   [&] { return unlinkat(dirfd, name, flags); });
}

int plat_renameat(int olddirfd, const char* oldname, int newdirfd, const char* newname)
{
    const std::string from = logical_at(olddirfd, oldname), to = logical_at(newdirfd, newname);
    return name_op("rename", to, true, [&] { note_renamed(from, to); },
                   [&] { return renameat(olddirfd, oldname, newdirfd, newname); });
}

// Writes reach the board files at once, in order; what a cut loses is kept
// aside until it is synced. A sync is an operation that changes the board:
// cut, it keeps nothing; failed (fsync), it keeps nothing and says EIO;
// torn, it is done and then the power goes.
int plat_fsync(int fd)
{
    OpenFile* f = lookup(fd);
    if (!f) {
        errno = EBADF;
        return -1;
    }
    if (f->kind != Kind::File || !counted_path(f->path))
        return 0;
    const std::string logical = f->path;
    Act act = board_op("fsync", logical, 0, 0);
    if (act == Act::Fail)
        return -1;
    note_synced(fd, logical);
    if (act == Act::Half)
        power_off_torn();
    return 0;
}

void plat_sync(void)
{
    Act act = board_op("sync", "/", 0, 0);
    if (act == Act::Fail)
        return;  // sync reports nothing: a failed one just keeps nothing
    drop_unsynced();
    if (act == Act::Half)
        power_off_torn();
}

int plat_lock_file(const char* path)
{
    // The lock lives in memory on the camera: taking it changes nothing on the board.
    return lock_file_at(board_path(path).c_str());
}

int plat_mtd_getinfo(int fd, struct plat_mtd_info* info)
{
    OpenFile* f = lookup(fd);
    if (!f || f->kind != Kind::Mtd) {
        errno = ENOTTY;
        return -1;
    }
    if (f->mtd.fail_getinfo) {
        errno = EIO;
        return -1;
    }
    off_t size = file_size(fd);
    if (size < 0)
        return -1;
    memset(info, 0, sizeof(*info));
    info->type = f->mtd.type;
    info->size = static_cast<uint32_t>(size);
    info->erasesize = f->mtd.erasesize;
    info->writesize = f->mtd.writesize;
    info->oobsize = f->mtd.oobsize;
    return 0;
}

int plat_mtd_getbadblock(int fd, int64_t offset)
{
    OpenFile* f = lookup(fd);
    if (!f || f->kind != Kind::Mtd) {
        errno = ENOTTY;
        return -1;
    }
    if (f->mtd.fail_badblock) {
        errno = EIO;
        return -1;
    }
    off_t size = file_size(fd);
    if (offset < 0 || offset >= size) {
        errno = EINVAL;
        return -1;
    }
    if (f->mtd.type != PLAT_MTD_NANDFLASH)
        return 0;
    return block_is_bad(f->mtd, static_cast<uint64_t>(offset)) ? 1 : 0;
}

int plat_mtd_erase(int fd, uint32_t start, uint32_t length)
{
    OpenFile* f = lookup(fd);
    if (!f || f->kind != Kind::Mtd) {
        errno = ENOTTY;
        return -1;
    }
    return mtd_erase(fd, *f, start, length);
}

int plat_mtd_lock(int fd, uint32_t, uint32_t)
{
    OpenFile* f = lookup(fd);
    if (!f || f->kind != Kind::Mtd) {
        errno = ENOTTY;
        return -1;
    }
    return 0;
}

int plat_mtd_unlock(int fd, uint32_t start, uint32_t length) { return plat_mtd_lock(fd, start, length); }

int plat_i2c_request(int fd, unsigned long request, unsigned long arg)
{
    OpenFile* f = lookup(fd);
    if (!f || f->kind != Kind::I2c) {
        errno = ENOTTY;
        return -1;
    }
    if (request == PLAT_I2C_SLAVE && arg == 0xA0)
        f->i2c.slave = true;
    else if (request == PLAT_I2C_ADDR_WIDTH && arg == 0)
        f->i2c.addr_width = true;
    else if (request == PLAT_I2C_DATA_WIDTH && arg == 0)
        f->i2c.data_width = true;
    else {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

void* plat_mem_map(int fd, off_t, size_t length)
{
    OpenFile* f = lookup(fd);
    if (!f || f->kind != Kind::Mem || f->mdio.map_fails || length == 0) {
        errno = EINVAL;
        return nullptr;
    }
    auto w = std::make_unique<Window>();
    w->model = f->mdio;
    void* key = w.get();
    windows()[key] = std::move(w);
    return key;
}

int plat_mem_unmap(void* base, size_t)
{
    if (windows().erase(base) == 0) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

uint32_t plat_reg_read(void* base, size_t offset)
{
    auto it = windows().find(base);
    if (it == windows().end())
        return 0;
    Window& w = *it->second;
    switch (offset) {
    case 0x3C0: {
        const uint32_t busy = 1u << 20;
        if (w.model.busy_forever)
            return w.command | busy;
        if (w.model.busy_polls > 0) {
            --w.model.busy_polls;
            return w.command | busy;
        }
        return w.command & ~busy;
    }
    case 0x3C4:
        return w.model.phy_id << 16;
    case 0x3D0:
        return w.model.read_fails ? 1u : 0u;
    default:
        return 0;
    }
}

void plat_reg_write(void* base, size_t offset, uint32_t value)
{
    auto it = windows().find(base);
    if (it != windows().end() && offset == 0x3C0)
        it->second->command = value;
}

int plat_run(const char* const argv[])
{
    if (!argv || !argv[0])
        return -1;
    std::string line = argv[0];
    for (int i = 1; argv[i]; ++i)
        line += std::string(" ") + argv[i];
    append_line("command.log", line);
    if (strcmp(argv[0], "/usr/sbin/flash_erase") == 0)
        return run_flash_erase(argv);
    if (strcmp(argv[0], "/sbin/reboot") == 0)
        return 0;
    return 127;
}

void plat_sleep(unsigned seconds) { append_line("sleep.log", "sleep " + std::to_string(seconds)); }

void plat_usleep(unsigned microseconds) { append_line("sleep.log", "usleep " + std::to_string(microseconds)); }
