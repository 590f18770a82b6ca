// Two runs of update_sim on one board: while one that changes the board is
// paused at one of its steps, a second that would change the board ends at
// once and changes nothing; a run that was killed leaves no lock behind.
#include "sim_board.h"

#include <gtest/gtest.h>

#include <sstream>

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

struct Step {
    long n;
    std::string kind, path;
};

std::vector<Step> steps_of(const Board& b)
{
    std::vector<Step> steps;
    std::istringstream in(b.read_file("/ops.log"));
    Step s;
    unsigned long long offset, length;
    while (in >> s.n >> s.kind >> s.path >> offset >> length)
        steps.push_back(s);
    return steps;
}

// Number of the first step of a healthy install that `pick` accepts.
long first_step(bool (*pick)(const Step&))
{
    Board b;
    lay_out(b);
    b.write_file("/power", "count\n");
    RunResult r = run(update_args({"-u"}), env_of(b));
    EXPECT_EQ(r.status, 0) << r.err;
    for (const Step& s : steps_of(b))
        if (pick(s))
            return s.n;
    ADD_FAILURE() << "no such step";
    return 1;
}

bool on_a_partition(const Step& s)
{
    return s.path.compare(0, 8, "/dev/mtd") == 0 && s.path != "/dev/mtd1" && s.path != "/dev/mtd2";
}

bool on_the_tool_image(const Step& s) { return s.kind == "write" && s.path.find("/mnt/nand/tlq2/") == 0; }

bool on_the_environment(const Step& s) { return s.path == "/dev/mtd1" || s.path == "/dev/mtd2"; }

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

// Paused before its first partition's erase, before its first write of the
// tool image, or in its environment store: a second install, an analysis or a
// variable edit is refused; a listing runs.
TEST(OneInstall, SecondRunWhileTheFirstIsPausedChangesNothing)
{
    const struct {
        const char* where;
        bool (*pick)(const Step&);
    } pauses[] = {
        {"first partition step", on_a_partition},
        {"tool image write", on_the_tool_image},
        {"environment store", on_the_environment},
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
        Paused run1(first_step(p.pick));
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
    Paused run1(first_step(on_a_partition));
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
    const long step = first_step(on_a_partition);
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
