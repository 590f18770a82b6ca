// An install on the simulated board, interrupted at every step that changes
// the board: the power goes (before the step, or half-way through it), or the
// step fails once. A cut loses what was not synced: all of it, or with
// "names" (the board's milder outcome) the files' data only, every create,
// rename and unlink kept. After each run the board is judged as the boot
// loader would judge it at the next start.
//
// Steps inside a long run of one kind on one device (the page writes of a
// partition, the block erases of flash_erase) are sampled: the first two,
// the last two and every 32nd; every other step is taken. The sweeps of the
// environment's own cases (a copy that always fails, counters near their
// wrap) take the steps on the two environment devices and the step after
// each run of them: the steps between leave the environment as it was.
//
// In the sanitizer build every second step of each of these lists is taken.
// A power cut, though, is judged at every step on /mnt/nand (the tool image,
// its folder, the result log) in every build: those steps are never sampled.
//
// Each sweep prints its table: runs per outcome and faults per kind.
#include "sim_board.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

using namespace simboard;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBlock = 128 * 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kStride = 2;
#else
constexpr size_t kStride = 1;
#endif
const char* const kToolImage = "/mnt/nand/tlq2/TLQ_config.bin";
const char* const kLog = "/mnt/nand/upfw.log";

std::string args_of(int slot)
{
    return "mem=256M console=ttyAMA0,115200 ubi.mtd=fs" + std::to_string(slot) +
           " root=ubi0:rootfs rw rootfstype=ubifs init=/linuxrc";
}

std::string cmd_of(int slot)
{
    return "nand read 0x82000000 ker" + std::to_string(slot) + " 0x400000; bootm 0x82000000";
}

std::string record(const char* name, uint32_t version, uint32_t size, uint32_t date)
{
    char text[128];
    snprintf(text, sizeof(text), "name:%s\tver:0x%08x\tsize:%u\tdate:0x%08x ", name, version, size, date);
    return text;
}

// Every file and folder of a board, to put the board back before each run.
class Snapshot {
public:
    explicit Snapshot(const Board& b) : root_(b.root())
    {
        for (const auto& e : fs::recursive_directory_iterator(root_)) {
            const std::string rel = e.path().string().substr(root_.size());
            if (e.is_directory())
                dirs_.push_back(rel);
            else
                files_[rel] = b.read_file(rel);
        }
    }
    // Undoes the steps of a run: the device ranges it erased or wrote and the
    // files it touched are put back, what it added goes.
    void restore(const std::vector<Op>& ops) const
    {
        std::vector<fs::path> extra;
        for (const auto& e : fs::recursive_directory_iterator(root_)) {
            const std::string rel = e.path().string().substr(root_.size());
            if (e.is_symlink() || (!e.is_directory() && !files_.count(rel)) ||
                (e.is_directory() && std::find(dirs_.begin(), dirs_.end(), rel) == dirs_.end()))
                extra.push_back(e.path());
        }
        for (const fs::path& p : extra)
            fs::remove_all(p);
        for (const std::string& d : dirs_)
            fs::create_directories(root_ + d);
        std::map<std::string, int> devices;
        std::set<std::string> whole;
        for (const Op& op : ops) {
            auto f = files_.find(op.path);
            if (f == files_.end())
                continue;
            if (op.path.compare(0, 8, "/dev/mtd") != 0 || (op.kind != "write" && op.kind != "erase")) {
                whole.insert(op.path);
                continue;
            }
            int& fd = devices[op.path];
            if (fd == 0)
                fd = open((root_ + op.path).c_str(), O_WRONLY);
            ASSERT_GT(fd, 0) << op.path;
            ASSERT_EQ(pwrite(fd, f->second.data() + op.offset, op.length, static_cast<off_t>(op.offset)),
                      static_cast<ssize_t>(op.length));
        }
        for (const auto& d : devices)
            close(d.second);
        for (const std::string& rel : whole) {
            const std::string& data = files_.at(rel);
            FILE* out = fopen((root_ + rel).c_str(), "wb");
            ASSERT_TRUE(out) << rel;
            fwrite(data.data(), 1, data.size(), out);
            fclose(out);
        }
    }

private:
    std::string root_;
    std::vector<std::string> dirs_;
    std::map<std::string, std::string> files_;
};

// A step on the flash file system: the tool image, its folder or the result log.
bool on_nand(const Op& op) { return op.path == "/mnt/nand" || op.path.compare(0, 10, "/mnt/nand/") == 0; }

// The steps a sweep visits: all but the middle of long runs of one kind on one path.
std::vector<const Op*> sample(const std::vector<Op>& ops)
{
    std::vector<const Op*> picked;
    for (size_t i = 0; i < ops.size();) {
        size_t j = i;
        while (j < ops.size() && ops[j].kind == ops[i].kind && ops[j].path == ops[i].path)
            ++j;
        const size_t len = j - i;
        for (size_t k = 0; k < len; ++k)
            if (len <= 6 || k < 2 || k + 2 >= len || k % 32 == 0)
                picked.push_back(&ops[i + k]);
        i = j;
    }
    return picked;
}

bool on_environment(const Op& op) { return op.path == "/dev/mtd1" || op.path == "/dev/mtd2"; }

// The steps on the environment devices and the one after each run of them.
std::vector<const Op*> environment_steps(const std::vector<Op>& ops)
{
    std::vector<const Op*> picked;
    for (size_t i = 0; i < ops.size(); ++i)
        if (on_environment(ops[i]) || (i > 0 && on_environment(ops[i - 1])))
            picked.push_back(&ops[i]);
    return picked;
}

// The boot loader's choice between the two copies: -1 when neither is valid.
int boot_loader_copy(const EnvCopy& c1, const EnvCopy& c2)
{
    if (c1.crc_ok != c2.crc_ok)
        return c1.crc_ok ? 0 : 1;
    if (!c1.crc_ok)
        return -1;
    if (c1.flag == 255 && c2.flag == 0)
        return 1;
    if (c1.flag == 0 && c2.flag == 255)
        return 0;
    return c2.flag > c1.flag ? 1 : 0;
}

std::map<std::string, std::string> as_map(const EnvCopy& c)
{
    std::map<std::string, std::string> m;
    for (const std::string& e : c.entries) {
        size_t eq = e.find('=');
        m[e.substr(0, eq)] = eq == std::string::npos ? "" : e.substr(eq + 1);
    }
    return m;
}

std::string printenv_value(const Board& b, const std::string& name)
{
    RunResult r = run({"/usr/bin/fw_printenv", "-n", "-c", b.fw_env_config(), name}, {"PATH=/usr/bin:/bin"});
    if (!r.out.empty() && r.out.back() == '\n')
        r.out.pop_back();
    return r.out;
}

// The result log's message for an update result.
std::string result_text(int code)
{
    const std::map<int, std::string> texts = {
        {0, "update success!"}, {-1, "update faild!"}, {-2, "verify update firmware faild!"},
        {-4, "update ptb partition faild!"}, {-9, "update kernel partition faild!"},
        {-10, "update filesys partition faild!"},
    };
    auto it = texts.find(code);
    char s[64];
    snprintf(s, sizeof(s), "ErrCode(0x%08x) ", static_cast<unsigned>(code));
    return (it == texts.end() ? std::string(s) : it->second) + "\n";
}

std::string hex_code(int code)
{
    char s[32];
    snprintf(s, sizeof(s), code < 0 ? "%d" : "0x%x", code);
    return s;
}

// A board running slot 1 with an earlier install in slot 2, and the package for it.
struct Install {
    Bytes old_bld = pattern(kBlock, 21), old_ker1 = pattern(150 * 1024, 22), old_fs1 = pattern(280 * 1024, 23);
    Bytes old_ker2 = pattern(120 * 1024, 24), old_fs2 = pattern(260 * 1024, 25), old_tool = pattern(3000, 26);
    Bytes bld = pattern(kBlock, 11), ker = pattern(64 * 1024, 12), fs = pattern(192 * 1024, 13);
    Bytes tool = pattern(4096, 14);
    bool boot_loader = false;  // the package's boot loader suits the board
    bool tool_folder = true;   // the board has the tool image's folder and an old tool image

    static constexpr uint32_t kDate = date(2024, 5, 26);
    const uint32_t bld_ver = ver(43, 2, 5, 29), ker_ver = ver(43, 2, 0, 14), fs_ver = ver(43, 7, 0, 80);

    std::vector<std::string> env() const
    {
        const uint32_t old = date(2024, 1, 10);
        return {
            "bootargs=" + args_of(1),
            "bootcmd=" + cmd_of(1),
            "bootdelay=1",
            "ethaddr=00:11:22:33:44:55",
            "serverip=10.0.0.2",
            "chipinfo=A0000000000000000000000000000000",
            "uboot=" + record("uboot", boot_loader ? ver(43, 2, 5, 20) : ver(43, 2, 5, 30), kBlock, old),
            "ker1=" + record("ker1", ver(43, 2, 0, 10), 150 * 1024, old),
            "fs1=" + record("fs1", ver(43, 7, 0, 70), 280 * 1024, old),
            "ker2=" + record("ker2", ver(43, 2, 0, 9), 120 * 1024, old),
            "fs2=" + record("fs2", ver(43, 7, 0, 69), 260 * 1024, old),
            "note=" + std::string(3000, 'n'),
        };
    }

    void lay_out(Board& b) const
    {
        EnvCopy c;
        c.entries = env();
        c.flag = 5;
        b.write_env(0, c);
        c.flag = 4;
        b.write_env(1, c);
        auto put = [&](const char* part, const Bytes& img) {
            Bytes dev = b.read_bytes(b.mtd(part));
            std::copy(img.begin(), img.end(), dev.begin());
            b.write_bytes(b.mtd(part), dev);
        };
        put("uboot", old_bld);
        put("ker1", old_ker1);
        put("fs1", old_fs1);
        put("ker2", old_ker2);
        put("fs2", old_fs2);
        if (tool_folder) {
            fs::create_directories(b.path("/mnt/nand/tlq2"));
            b.write_bytes(kToolImage, old_tool);
        }
        b.write_file(kLog, std::string("1038\n") + std::string(251, '\0') + "ErrCode(0x0000040e) \n" +
                               std::string(234, '\0'));
        b.write_bytes("/dev/shm/updateFM.bin",
                      make_package({{1, bld, bld_ver, kDate},
                                    {2, ker, ker_ver, kDate},
                                    {3, fs, fs_ver, kDate},
                                    {4, tool, ver(0, 0, 1, 0), kDate},
                                    {5, pattern(2048, 15), ver(43, 2, 4, 29), kDate}}));
    }
};

// What one run left on the board.
struct Verdict {
    std::vector<std::string> faults;  // "what: detail"
    std::string outcome;  // for the table
    bool boot_loader_window = false;
    bool cross_checked = false;  // both copies valid and different: fw_printenv asked too
};

class Sweep {
public:
    Sweep(const Install& in, const std::function<void(Board&)>& extra) : in_(in)
    {
        in_.lay_out(b_);
        if (extra)
            extra(b_);
        snap_ = std::make_unique<Snapshot>(b_);
        original_ = as_map(b_.read_env(0));
    }

    // Puts the board back and runs one install; every step it takes is logged.
    RunResult install(const std::string& power)
    {
        snap_->restore(ops_);
        b_.write_file("/power", "count\n" + power + "\n");
        RunResult r = run({UPDATE_SIM_PROGRAM, "-u"}, {"UPDATE_SIM_ROOT=" + b_.root()});
        ops_ = read_ops(b_);
        touched_.clear();
        for (const Op& op : ops_)
            touched_.insert(op.path);
        return r;
    }

    // Steps of the last run.
    const std::vector<Op>& steps() const { return ops_; }

    Verdict judge(const RunResult& r, bool cut) const
    {
        Verdict v;
        auto fault = [&](const std::string& what) { v.faults.push_back(what); };
        const EnvCopy c1 = b_.read_env(0), c2 = b_.read_env(1);
        const int chosen = boot_loader_copy(c1, c2);
        if (chosen < 0) {
            fault("no valid environment copy: the boot loader falls back to its built-in network boot");
            v.outcome = "no valid environment";
            return v;
        }
        auto env = as_map(chosen == 0 ? c1 : c2);
        // The system tool agrees where the two copies differ.
        if (c1.crc_ok && c2.crc_ok && c1.entries != c2.entries) {
            v.cross_checked = true;
            if (printenv_value(b_, "bootargs") != env["bootargs"])
                fault("fw_printenv reads another copy than the boot loader's choice");
        }

        int slot = 0;
        if (env["bootargs"] == args_of(1) && env["bootcmd"] == cmd_of(1))
            slot = 1;
        else if (env["bootargs"] == args_of(2) && env["bootcmd"] == cmd_of(2))
            slot = 2;
        else
            fault("bootargs and bootcmd name different slots: \"" + env["bootargs"] + "\" / \"" + env["bootcmd"] + "\"");

        // The slot that boots holds its images whole.
        // The steps of the run say which partitions it touched.
        auto untouched = [&](const char* part) { return !touched_.count(b_.mtd(part)); };
        auto starts = [&](const char* part, const Bytes& img, uint32_t skip_block = ~0u) {
            Bytes dev = b_.read_bytes(b_.mtd(part), img.size() + kBlock);
            if (skip_block != ~0u && dev.size() >= (skip_block + 1) * kBlock)
                dev.erase(dev.begin() + skip_block * kBlock, dev.begin() + (skip_block + 1) * kBlock);
            return dev.size() >= img.size() && std::equal(img.begin(), img.end(), dev.begin());
        };
        if (!untouched("ker1") || !untouched("fs1"))
            fault("the running slot was written");
        const std::string new_ker2 = record("ker2", in_.ker_ver, static_cast<uint32_t>(in_.ker.size()), in_.kDate);
        const std::string new_fs2 = record("fs2", in_.fs_ver, static_cast<uint32_t>(in_.fs.size()), in_.kDate);
        if (slot == 2) {
            if (!starts("ker2", in_.ker) || env["ker2"] != new_ker2)
                fault("slot 2 boots without its complete, verified kernel");
            if (!starts("fs2", in_.fs, 1) || env["fs2"] != new_fs2)  // block 1 is bad
                fault("slot 2 boots without its complete, verified file system");
        }
        // The boot loader: the old one untouched or the new one whole.
        if (!untouched("uboot") && !starts("uboot", in_.bld))
            v.boot_loader_window = true;

        // Variables the installer does not own are kept; its own are old or new.
        const std::string new_uboot = record("uboot", in_.bld_ver, kBlock, in_.kDate);
        const std::map<std::string, std::set<std::string>> owned = {
            {"bootargs", {args_of(1), args_of(2)}}, {"bootcmd", {cmd_of(1), cmd_of(2)}},
            {"ker2", {original_.at("ker2"), new_ker2}}, {"fs2", {original_.at("fs2"), new_fs2}},
            {"uboot", {original_.at("uboot"), new_uboot}},
        };
        for (const auto& kv : original_) {
            auto own = owned.find(kv.first);
            if (!env.count(kv.first))
                fault("variable lost: " + kv.first);
            else if (own == owned.end() ? env[kv.first] != kv.second : !own->second.count(env[kv.first]))
                fault("variable changed: " + kv.first + "=" + env[kv.first].substr(0, 60));
        }
        if (env.size() != original_.size())
            fault("variables added");

        // The tool image: the old file or the new one, never missing or
        // partial; and once the install has gone on past it, the new one: the
        // install goes on only when the copy is in place.
        struct stat st;
        const Bytes tool = b_.read_bytes(kToolImage);
        const bool there = lstat(b_.path(kToolImage).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (there ? tool != in_.old_tool && tool != in_.tool : in_.tool_folder)
            fault("the tool image is missing or partial");
        else if (past_tool_image() && (!there || tool != in_.tool))
            fault("the install went on past the tool image without the new one in place");

        // Exit status and result log agree with what boots.
        const Bytes log = b_.read_bytes(kLog);
        const bool has_log = log.size() >= 1 && log[0] != 0;
        const std::string code_text = has_log ? std::string(reinterpret_cast<const char*>(log.data()),
                                                            strnlen(reinterpret_cast<const char*>(log.data()),
                                                                    std::min<size_t>(log.size(), 256)))
                                              : "";
        const int log_code = has_log ? atoi(code_text.c_str()) : 0;
        if (has_log && (log_code == 0) != (slot == 2))
            fault("log and boot slot disagree: log " + code_text.substr(0, code_text.find('\n')) + ", slot " +
                  std::to_string(slot));
        if (!cut) {
            if (r.status < 0)
                fault("the run did not end");
            if (has_log && (log_code & 0xFF) != r.status)
                fault("exit status and log differ: exit " + std::to_string(r.status) + ", log " + code_text);
            const std::string message =
                log.size() == 512 ? std::string(reinterpret_cast<const char*>(log.data() + 256)) : "";
            if (has_log && log.size() == 512 && message != result_text(log_code))
                fault("log message does not match its code: " + message);
            if ((r.status == 0) != (slot == 2))
                fault("exit status and boot slot disagree: exit " + std::to_string(r.status) + ", slot " +
                      std::to_string(slot));
        }

        v.outcome = slot == 2 ? "new slot boots" : "old slot boots";
        if (cut)
            v.outcome += has_log ? ", log " + hex_code(log_code) : ", no log";
        else
            v.outcome += has_log ? ", exit " + hex_code(log_code) : ", exit " + std::to_string(r.status) + " no log";
        if (v.boot_loader_window)
            v.outcome += ", boot loader partial";
        return v;
    }

private:
    // The last run took a step after the tool image's rename that is neither
    // on its folder nor the result log's: the copy was reported in place.
    bool past_tool_image() const
    {
        size_t renamed = ops_.size();
        for (size_t i = 0; i < ops_.size(); ++i)
            if (ops_[i].kind == "rename" && ops_[i].path == kToolImage)
                renamed = i;
        for (size_t i = renamed + 1; renamed < ops_.size() && i < ops_.size(); ++i)
            if (ops_[i].path.compare(0, 15, "/mnt/nand/tlq2/") != 0 && ops_[i].path != "/mnt/nand/tlq2" &&
                ops_[i].path != kLog)
                return true;
        return false;
    }

    Install in_;
    Board b_;
    std::unique_ptr<Snapshot> snap_;
    std::map<std::string, std::string> original_;
    std::vector<Op> ops_;           // steps of the last run
    std::set<std::string> touched_;  // paths they changed
};

// Outcomes of one mode: how many runs gave each.
struct Table {
    explicit Table(std::string t) : title(std::move(t)) {}
    std::string title;
    std::map<std::string, int> outcomes, faults;
    int runs = 0, faulty = 0, cross_checked = 0;
    void add(const Verdict& v)
    {
        ++runs;
        cross_checked += v.cross_checked;
        ++outcomes[v.outcome];
        faulty += !v.faults.empty();
        for (const std::string& f : v.faults)
            ++faults[f.substr(0, f.find(':'))];
    }
    ~Table()
    {
        printf("%s: %d runs, %d faulty, %d with two valid copies that differ (fw_printenv asked)\n", title.c_str(),
               runs, faulty, cross_checked);
        for (const auto& o : outcomes)
            printf("    %4d  %s\n", o.second, o.first.c_str());
        for (const auto& f : faults)
            printf("    %4d  FAULT %s\n", f.second, f.first.c_str());
    }
};

// From the first to the last step on the boot loader's partition: the one
// window in which the installer's design accepts that an interruption leaves
// a camera that does not boot (there is one boot loader, rewritten in place).
bool in_boot_loader_window(const Op& op, const std::vector<Op>& ops)
{
    long first = 0, last = 0;
    for (const Op& o : ops)
        if (o.path == "/dev/mtd0") {
            first = first ? first : o.n;
            last = o.n;
        }
    return first && op.n >= first && op.n <= last;
}

// The steps of a list that a sweep takes: every kStride-th, and, for a power
// cut, every one on /mnt/nand.
std::vector<const Op*> taken(const std::vector<const Op*>& steps, bool cut)
{
    std::vector<const Op*> picked;
    size_t others = 0;
    for (const Op* op : steps)
        if ((cut && on_nand(*op)) || others++ % kStride == 0)
            picked.push_back(op);
    return picked;
}

// The power file's line for a mode ("cut", "torn", "fail", "cut names",
// "torn names") at step n: "names" goes after the step's number.
std::string power_line(const std::string& mode, long n)
{
    const size_t space = mode.find(' ');
    return mode.substr(0, space) + " " + std::to_string(n) + (space == std::string::npos ? "" : mode.substr(space));
}

// Runs one mode at each step of `steps` that the sweep takes.
void sweep(Sweep& s, const std::vector<Op>& ops, const std::vector<const Op*>& steps, const std::string& mode,
           Table& t)
{
    const bool cut = mode != "fail";
    int reported = 0;
    for (const Op* op : taken(steps, cut)) {
        RunResult r = s.install(power_line(mode, op->n));
        Verdict v = s.judge(r, cut);
        // The exception: a boot loader being rewritten.
        if (v.boot_loader_window && !in_boot_loader_window(*op, ops))
            v.faults.push_back("boot loader left partial outside its own write");
        t.add(v);
        if (!v.faults.empty()) {
            if (reported++ < 8) {
                std::string all;
                for (const std::string& f : v.faults)
                    all += "\n    " + f;
                ADD_FAILURE() << mode << " at step " << op->text() << ":" << all << "\n  exit " << r.status
                              << "\n  stderr tail: " << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
            }
        }
    }
}

// The install without a fault; `ops` receives its steps.
void complete_run(Sweep& s, Table& t, std::string* outcome = nullptr, std::vector<Op>* ops = nullptr)
{
    RunResult r = s.install("");
    if (ops)
        *ops = s.steps();
    Verdict v = s.judge(r, false);
    t.add(v);
    if (outcome)
        *outcome = v.outcome;
    if (!v.faults.empty()) {
        std::string all;
        for (const std::string& f : v.faults)
            all += "\n    " + f;
        ADD_FAILURE() << "complete run:" << all << "\n  exit " << r.status << "\n  stderr tail: "
                      << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
    }
}

// The steps from the first on the boot loader's partition to the store of
// its record: before and after them, an install that rewrites the boot
// loader takes the steps of one that does not.
std::vector<const Op*> boot_loader_steps(const std::vector<const Op*>& steps)
{
    size_t first = steps.size(), last = 0;
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i]->path == "/dev/mtd0") {
            first = std::min(first, i);
            last = i;
        }
    size_t end = last;
    while (end < steps.size() && !on_environment(*steps[end]))
        ++end;
    while (end < steps.size() && on_environment(*steps[end]))
        ++end;
    if (first == steps.size())
        return {};
    return std::vector<const Op*>(steps.begin() + first, steps.begin() + std::min(end + 1, steps.size()));
}

// One mode at every sampled step of an install, on a board whose boot loader
// the package does not replace, and then on one whose boot loader it does
// (there only the steps that differ: those of the boot loader and its
// record). A power cut also takes every step on /mnt/nand, on both boards.
void every_step(const std::string& mode)
{
    for (bool boot_loader : {false, true}) {
        const std::string board = boot_loader ? "boot loader rewritten" : "boot loader kept";
        SCOPED_TRACE(board);
        Install in;
        in.boot_loader = boot_loader;
        Sweep s(in, [](Board& b) { b.set_bad_blocks("fs2", {1}); });
        std::vector<Op> ops;
        {
            // The counted run is the complete install on a healthy board.
            Table t{board + ", healthy board"};
            std::string outcome;
            complete_run(s, t, &outcome, &ops);
            EXPECT_EQ(outcome, "new slot boots, exit 0x0");
        }
        // The counted run wrote the new slot's partitions.
        for (const char* dev : {"/dev/mtd4", "/dev/mtd6"})
            ASSERT_TRUE(std::any_of(ops.begin(), ops.end(), [&](const Op& o) { return o.path == dev; })) << dev;
        const bool cut = mode != "fail";
        const std::vector<const Op*> sampled = boot_loader ? boot_loader_steps(sample(ops)) : sample(ops);
        std::vector<const Op*> steps;
        for (const Op& op : ops)
            if ((cut && on_nand(op)) || std::find(sampled.begin(), sampled.end(), &op) != sampled.end())
                steps.push_back(&op);
        ASSERT_FALSE(steps.empty());
        Table t{board + ", " + mode + " at " + std::to_string(taken(steps, cut).size()) + " of " +
                std::to_string(ops.size()) + " steps"};
        sweep(s, ops, steps, mode, t);
    }
}

}  // namespace

// The power goes before the step: the step and everything after it never happen.
TEST(PowerCut, CutBeforeEveryStep) { every_step("cut"); }
// The step is done half-way (half the bytes written or erased), then the power goes.
TEST(PowerCut, TornStepThenCut) { every_step("torn"); }
// The same two with the names kept: a cut loses the files' unsynced data
// only, so a rename stands even when the data it names was never synced.
TEST(PowerCut, CutBeforeEveryStepNamesKept) { every_step("cut names"); }
TEST(PowerCut, TornStepThenCutNamesKept) { every_step("torn names"); }

// The step fails once (EIO) and the install goes on as it would.
TEST(PowerCut, OneFailedStep) { every_step("fail"); }

// One environment copy fails every erase, or every write: an install either
// gets through with the other copy or ends with its code on the old slot.
TEST(PowerCut, EnvironmentCopyThatAlwaysFails)
{
    for (const char* part : {"env1", "env2"})
        for (const char* how : {"erase", "write 0"}) {
            SCOPED_TRACE(std::string(part) + " fails " + how);
            Install in;
            Sweep s(in, [&](Board& b) {
                b.set_bad_blocks("fs2", {1});
                b.set_fail(part, how);
            });
            Table t{std::string(part) + " always fails " + how};
            std::vector<Op> ops;
            complete_run(s, t, nullptr, &ops);
            sweep(s, ops, environment_steps(ops), "cut", t);
        }
}

namespace {

struct Counters {
    uint8_t f1, f2;
    const char* other;  // the copy the boot loader does not choose
    std::string name() const { return "counters " + std::to_string(f1) + "/" + std::to_string(f2); }
    // The board with these counters in copies 1 and 2.
    void set(Board& b) const
    {
        b.set_bad_blocks("fs2", {1});
        for (int i = 0; i < 2; ++i) {
            EnvCopy e = b.read_env(i);
            e.flag = i == 0 ? f1 : f2;
            b.write_env(i, e);
        }
    }
};

const Counters kCounters[] = {{250, 249, "env2"}, {254, 253, "env2"}, {255, 0, "env1"}};

}  // namespace

// Write counters just below their wrap: cut at each environment step, and
// the copy that is not current failing every erase or every write.
TEST(PowerCut, CountersNearTheirWrap)
{
    for (const Counters& c : kCounters) {
        SCOPED_TRACE(c.name());
        Install in;
        {
            Sweep s(in, [&](Board& b) { c.set(b); });
            Table t{c.name() + ", cut at each environment step"};
            std::vector<Op> ops;
            complete_run(s, t, nullptr, &ops);
            sweep(s, ops, environment_steps(ops), "cut", t);
        }
        for (const char* how : {"erase", "write 0"}) {
            Sweep s(in, [&](Board& b) {
                c.set(b);
                b.set_fail(c.other, how);
            });
            Table t{c.name() + ", " + c.other + " always fails " + how};
            complete_run(s, t);
        }
    }
}

// Write counters just below their wrap, and one erase or write of an
// environment copy that fails once. From 248/247 the counters wrap during the
// last stores of an install.
TEST(PowerCut, CountersNearTheirWrapAndOneFailedStep)
{
    for (const Counters& c : {kCounters[0], kCounters[1], kCounters[2], Counters{248, 247, "env2"}}) {
        SCOPED_TRACE(c.name());
        Install in;
        Sweep s(in, [&](Board& b) { c.set(b); });
        Table t{c.name() + ", one failure at each environment step"};
        std::vector<Op> ops;
        complete_run(s, t, nullptr, &ops);
        std::vector<const Op*> steps;
        for (const Op& op : ops)
            if (on_environment(op))
                steps.push_back(&op);
        sweep(s, ops, steps, "fail", t);
    }
}

// A first install: the board has no tool image and no folder for it. The
// folder the install makes must last as the file in it does: the power goes
// before, or half-way through, each step up to the first on a partition
// other than the environment's.
TEST(PowerCut, ToolImageFolderMadeByTheInstall)
{
    Install in;
    in.tool_folder = false;
    Sweep s(in, [](Board& b) { b.set_bad_blocks("fs2", {1}); });
    Table healthy{"no tool image folder, healthy board"};
    std::vector<Op> ops;
    complete_run(s, healthy, nullptr, &ops);
    ASSERT_TRUE(std::any_of(ops.begin(), ops.end(), [](const Op& o) { return o.kind == "mkdir"; }));
    std::vector<const Op*> steps;
    for (const Op& op : ops) {
        steps.push_back(&op);
        if (op.path.compare(0, 8, "/dev/mtd") == 0 && !on_environment(op))
            break;
    }
    for (const char* mode : {"cut", "torn"}) {
        Table t{std::string("no tool image folder, ") + mode + " at each step up to the first partition's"};
        sweep(s, ops, steps, mode, t);
    }
}
