// Two runs of update_sim on one board: while one that changes the board is
// paused at one of its steps, a second that would change the board ends at
// once and changes nothing; a run that was killed leaves no lock behind, but
// a tool it started keeps it until the tool ends; a lock path that is not a
// plain file is refused.
#include "platform/lock_file.h"
#include "platform/run_tool.h"
#include "sim_board.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace simboard;

namespace {

constexpr uint32_t kBlock = 128 * 1024;
const char* const kBusy = "Another install is running: /var/run/update.lock is locked\n";

std::vector<std::string> env_of(const Board& b) { return {"UPDATE_SIM_ROOT=" + b.root()}; }

std::vector<std::string> update_args(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {UPDATE_SIM_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// A board ready for an install from slot 1, with an earlier run's log.
void lay_out(Board& b)
{
    const uint32_t d = date(2024, 5, 26);
    b.write_bytes("/dev/shm/updateFM.bin", make_package({{1, pattern(kBlock, 11), ver(43, 2, 5, 29), d},
                                                         {2, pattern(200 * 1024, 12), ver(43, 2, 0, 14), d},
                                                         {3, pattern(300 * 1024, 13), ver(43, 7, 0, 80), d},
                                                         {4, pattern(4096, 14), ver(0, 0, 1, 0), d}}));
    b.write_file("/mnt/nand/upfw.log", "1038\n");
}

// The steps of a healthy install, counted once.
const std::vector<Op>& healthy_steps()
{
    static const std::vector<Op> steps = [] {
        Board b;
        lay_out(b);
        b.write_file("/power", "count\n");
        RunResult r = run(update_args({"-u"}), env_of(b));
        EXPECT_EQ(r.status, 0) << r.err;
        return read_ops(b);
    }();
    return steps;
}

// Number of the first (or the last) step of a healthy install that `pick` accepts.
long step_where(bool (*pick)(const Op&), bool last = false)
{
    long n = 0;
    for (const Op& s : healthy_steps())
        if (pick(s) && (last || n == 0))
            n = s.n;
    if (n == 0)
        ADD_FAILURE() << "no such step";
    return n ? n : 1;
}

bool on_a_partition(const Op& s)
{
    return s.path.compare(0, 8, "/dev/mtd") == 0 && s.path != "/dev/mtd1" && s.path != "/dev/mtd2";
}

bool on_the_tool_image(const Op& s) { return s.kind == "write" && s.path.find("/mnt/nand/tlq2/") == 0; }

bool on_the_environment(const Op& s) { return s.path == "/dev/mtd1" || s.path == "/dev/mtd2"; }

bool on_the_log(const Op& s) { return s.path == "/mnt/nand/upfw.log"; }

// The install that holds the lock, paused before step `n`.
struct Paused {
    Board board;
    std::unique_ptr<Background> first;
    explicit Paused(long n)
    {
        lay_out(board);
        board.write_file("/power", "count\npause " + std::to_string(n) + "\n");
        first = std::make_unique<Background>(update_args({"-u"}), env_of(board));
        EXPECT_TRUE(first->wait_stopped(60)) << "the first install did not stop at step " << n;
        // The second run counts its steps, if it takes any, and never pauses.
        board.write_file("/power", "count\n");
    }
    // The first install, continued, ends as a healthy one does.
    void finish_first()
    {
        first->resume();
        RunResult r = first->finish();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(board.read_file("/mnt/nand/upfw.log").substr(0, 2), "0\n");
        EXPECT_NE(board.env_map(0)["bootargs"].find("ubi.mtd=fs2"), std::string::npos);
    }
};

}  // namespace

// Paused at any of its steps, from its first partition's erase to the last
// write of its result log: a second install, an analysis or a variable edit is
// refused; a listing runs.
TEST(OneInstall, SecondRunWhileTheFirstIsPausedChangesNothing)
{
    const struct {
        const char* where;
        bool (*pick)(const Op&);
        bool last;
    } pauses[] = {
        {"first partition step", on_a_partition, false},
        {"tool image write", on_the_tool_image, false},
        {"first environment store", on_the_environment, false},
        {"last partition write", on_a_partition, true},
        {"final environment store", on_the_environment, true},
        {"result log", on_the_log, true},
    };
    const struct {
        std::vector<std::string> args;
        bool refused;
    } seconds[] = {
        {{"-u"}, true},
        {{"-a"}, true},
        {{"-D", "3"}, true},
        {{"-l"}, false},
    };
    for (const auto& p : pauses) {
        SCOPED_TRACE(p.where);
        Paused run1(step_where(p.pick, p.last));
        for (const auto& s : seconds) {
            SCOPED_TRACE(s.args[0]);
            const auto before = board_files(run1.board);
            RunResult r = run(update_args(s.args), env_of(run1.board));
            if (s.refused) {
                EXPECT_EQ(r.status, 75);
                EXPECT_EQ(r.err, kBusy);
                EXPECT_EQ(r.out, "");
            } else {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_NE(r.out.find("Image info: "), std::string::npos);
            }
            EXPECT_TRUE(board_files(run1.board) == before) << "the second run changed the board";
        }
        run1.finish_first();
    }
}

// Every option that changes the board waits for no one: it is refused while
// another install runs. The others run; an unknown option stops parsing
// before the options after it, so those are not carried out either.
TEST(OneInstall, OptionsThatChangeTheBoardTakeTheLock)
{
    const struct {
        std::vector<std::string> args;
        bool refused;
    } cases[] = {
        {{"-u"}, true},
        {{"-a"}, true},
        {{"-S", "2"}, true},
        {{"-N", "SN42"}, true},
        {{"-C", "console=ttyAMA0"}, true},
        {{"--bootargs", "console=ttyAMA0"}, true},
        {{"--bootcmd", "bootm"}, true},
        {{"-D", "3"}, true},
        {{"--pri_file", "f.bin"}, true},
        {{"--serverip", "10.0.0.9"}, true},
        {{"-E", "00:11:22:33:44:66"}, true},
        {{"--eth0_ip", "10.0.0.8"}, true},
        {{"--eth0_mask", "255.0.0.0"}, true},
        {{"--eth0_gw", "10.0.0.1"}, true},
        {{"-W", "00:11:22:33:44:77"}, true},
        {{"--wifi0_ip", "10.1.0.8"}, true},
        {{"--wifi0_mask", "255.0.0.0"}, true},
        {{"--wifi0_gw", "10.1.0.1"}, true},
        {{"-l", "-D", "3"}, true},
        {{"-D", "3", "--bogus"}, true},
        {{"-l"}, false},
        {{"-v"}, false},
        {{"--show"}, false},
        {{"--help"}, false},
        {{"--auto_boot", "1"}, false},
        {{"--auto_dl", "1"}, false},
        {{"--pri_addr", "0x100"}, false},
        {{"--bogus", "-D", "3"}, false},
    };
    Paused run1(step_where(on_a_partition));
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const auto before = board_files(run1.board);
        RunResult r = run(update_args(c.args), env_of(run1.board));
        if (c.refused) {
            EXPECT_EQ(r.status, 75);
            EXPECT_EQ(r.err, kBusy);
        } else {
            EXPECT_NE(r.status, 75);
            EXPECT_EQ(r.err.find(kBusy), std::string::npos) << r.err;
        }
        EXPECT_TRUE(board_files(run1.board) == before) << "the run changed the board";
    }
    run1.finish_first();
}

// The lock goes with the process: after an install that lost power (its
// process killed at a step) or was killed while paused, the next one runs.
TEST(OneInstall, KilledRunLeavesNoLockBehind)
{
    const long step = step_where(on_a_partition);
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "killed while paused" : "power cut");
        Board b;
        lay_out(b);
        b.write_file("/power", (paused ? "pause " : "cut ") + std::to_string(step) + "\n");
        Background first(update_args({"-u"}), env_of(b));
        if (paused) {
            ASSERT_TRUE(first.wait_stopped(60));
            first.kill_now();
        }
        EXPECT_EQ(first.finish().status, -1);
        ASSERT_TRUE(b.exists("/var/run/update.lock"));
        std::remove(b.path("/power").c_str());
        RunResult r = run(update_args({"-u"}), env_of(b));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(b.read_file("/mnt/nand/upfw.log").substr(0, 2), "0\n");
    }
}

// Something other than a plain file at the lock path: the run ends at once
// with one line naming the path and what stands there, follows no link,
// creates nothing and changes nothing on the board.
TEST(OneInstall, LockPathThatIsNotAPlainFileIsRefused)
{
    const std::string lock = "/var/run/update.lock";
    const struct {
        const char* what;
        std::function<void(Board&)> place;
        const char* cause;
    } cases[] = {
        {"link to a file",
         [&](Board& b) {
             b.write_file("/tmp/target", "not a lock");
             ASSERT_EQ(symlink(b.path("/tmp/target").c_str(), b.path(lock).c_str()), 0);
         },
         "it is a symbolic link"},
        {"dangling link", [&](Board& b) { ASSERT_EQ(symlink(b.path("/tmp/none").c_str(), b.path(lock).c_str()), 0); },
         "it is a symbolic link"},
        {"link to a folder", [&](Board& b) { ASSERT_EQ(symlink(b.path("/tmp").c_str(), b.path(lock).c_str()), 0); },
         "it is a symbolic link"},
        {"FIFO", [&](Board& b) { ASSERT_EQ(mkfifo(b.path(lock).c_str(), 0600), 0); }, "it is not a regular file"},
        {"folder", [&](Board& b) { ASSERT_TRUE(std::filesystem::create_directory(b.path(lock))); }, "it is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Board b;
        lay_out(b);
        c.place(b);
        const auto before = board_files(b);
        RunResult r = run(update_args({"-u"}), env_of(b));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "Cannot lock " + lock + ": " + c.cause + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(board_files(b) == before) << "the run changed the board";
    }
}

// The tools an install starts share its lock. The real platform's command
// runner starts a tool that waits for the test; the process holding the lock
// is killed meanwhile: the lock is refused until the tool has ended.
TEST(OneInstall, ToolOfAKilledInstallHoldsTheLockUntilItEnds)
{
    Board b;  // a fresh folder
    const std::string lock = b.path("/var/run/update.lock"), go = b.path("/tmp/go"), pid_file = b.path("/tmp/pid");
    ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
    const std::string script = "echo $$ > " + pid_file + ".new && mv " + pid_file + ".new " + pid_file +
                               " && read line < " + go;
    fflush(nullptr);
    const pid_t installer = fork();
    ASSERT_GE(installer, 0);
    if (installer == 0) {
        static const char* const env[] = {"PATH=/usr/bin:/bin", nullptr};
        const char* const argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
        if (lock_file_at(lock.c_str()) != 0)
            _exit(2);
        _exit(run_tool(argv, env) == 0 ? 0 : 3);
    }
    // The tool has started once it has written its process number.
    pid_t tool = 0;
    for (int i = 0; i < 3000 && tool == 0; ++i) {
        std::ifstream in(pid_file);
        if (!(in >> tool))
            usleep(10000);
    }
    ASSERT_GT(tool, 0) << "the tool did not start";
    ASSERT_EQ(kill(installer, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(installer, &status, 0), installer);
    ASSERT_TRUE(WIFSIGNALED(status));

    errno = 0;
    const int early = lock_file_at(lock.c_str());
    const int early_err = errno;
    if (early == 0) {
        close(held_lock_fd);
        held_lock_fd = -1;
    }
    EXPECT_EQ(early, -1) << "the lock went with the installer, the tool still runs";
    EXPECT_EQ(early_err, EWOULDBLOCK);
    EXPECT_EQ(kill(tool, 0), 0) << "the tool ended with the installer";

    // The tool ends: the lock is free.
    const int w = open(go.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // the tool waits there to read
    ASSERT_GE(w, 0) << "the tool is not waiting";
    ASSERT_EQ(write(w, "\n", 1), 1);
    close(w);
    bool taken = false;
    for (int i = 0; i < 3000 && !taken; ++i) {
        taken = lock_file_at(lock.c_str()) == 0;
        if (!taken)
            usleep(10000);
    }
    EXPECT_TRUE(taken) << "the lock stayed held after the tool ended";
    if (taken) {
        close(held_lock_fd);
        held_lock_fd = -1;
    }
}
