// The simulated board's power model as the sweeps rely on it: a cut loses
// what a flash file system may lose, what was not synced. Each case runs in a
// child process, which the cut kills.
#include "platform.h"
#include "sim_board.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

using namespace simboard;
namespace fs = std::filesystem;

namespace {

const char* const kAbsent = "<absent>";
const char* const kFolder = "<folder>";

int open_folder(const char* path) { return plat_open(path, O_RDONLY | O_DIRECTORY, 0); }

void write_text(int fd, const char* text) { ASSERT_EQ(plat_write(fd, text, strlen(text)), (ssize_t)strlen(text)); }

// A new file with `text`, synced when `sync_file`; closed.
void create(const char* path, const char* text, bool sync_file)
{
    int fd = plat_open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    write_text(fd, text);
    if (sync_file) {
        ASSERT_EQ(plat_fsync(fd), 0);
    }
    plat_close(fd);
}

void sync_folder(const char* path)
{
    int d = open_folder(path);
    ASSERT_GE(d, 0);
    ASSERT_EQ(plat_fsync(d), 0);
    plat_close(d);
}

void rewrite(const char* path, const char* text, bool sync_file)
{
    int fd = plat_open(path, O_WRONLY | O_TRUNC, 0);
    ASSERT_GE(fd, 0);
    write_text(fd, text);
    if (sync_file) {
        ASSERT_EQ(plat_fsync(fd), 0);
    }
    plat_close(fd);
}

std::string state(const Board& b, const std::string& logical)
{
    const fs::file_status st = fs::symlink_status(b.path(logical));
    if (!fs::exists(st))
        return kAbsent;
    if (fs::is_symlink(st))
        return "-> " + fs::read_symlink(b.path(logical)).string();
    if (fs::is_directory(st))
        return kFolder;
    return b.read_file(logical);
}

}  // namespace

TEST(SimBoardPower, CutLosesWhatWasNotSynced)
{
    struct Case {
        const char* what;
        std::function<void()> steps;  // run by the child, before the cut
        std::map<std::string, std::string> after;
    };
    const Case cases[] = {
        {"a file rewritten, not synced", [] { rewrite("/mnt/nand/a", "new", false); }, {{"/mnt/nand/a", "old"}}},
        {"a file rewritten and synced", [] { rewrite("/mnt/nand/a", "new", true); }, {{"/mnt/nand/a", "new"}}},
        {"a file rewritten, then everything synced",
         [] {
             rewrite("/mnt/nand/a", "new", false);
             plat_sync();
         },
         {{"/mnt/nand/a", "new"}}},
        {"a new file synced, its folder not", [] { create("/mnt/nand/b", "new", true); }, {{"/mnt/nand/b", kAbsent}}},
        {"a new file and its folder synced",
         [] {
             create("/mnt/nand/b", "new", true);
             sync_folder("/mnt/nand");
         },
         {{"/mnt/nand/b", "new"}}},
        {"a new file's folder synced, the file not",
         [] {
             create("/mnt/nand/b", "new", false);
             sync_folder("/mnt/nand");
         },
         {{"/mnt/nand/b", ""}}},
        {"a synced file renamed over another, the folder not synced",
         [] {
             create("/mnt/nand/b", "new", true);
             int d = open_folder("/mnt/nand");
             ASSERT_EQ(plat_renameat(d, "b", d, "a"), 0);
             plat_close(d);
         },
         {{"/mnt/nand/a", "old"}, {"/mnt/nand/b", kAbsent}}},
        {"a synced file renamed over another, the folder synced",
         [] {
             create("/mnt/nand/b", "new", true);
             int d = open_folder("/mnt/nand");
             ASSERT_EQ(plat_renameat(d, "b", d, "a"), 0);
             ASSERT_EQ(plat_fsync(d), 0);
             plat_close(d);
         },
         {{"/mnt/nand/a", "new"}, {"/mnt/nand/b", kAbsent}}},
        {"a file and a link unlinked, the folder not synced",
         [] {
             ASSERT_EQ(plat_unlink("/mnt/nand/a"), 0);
             int d = open_folder("/mnt/nand");
             ASSERT_EQ(plat_unlinkat(d, "l", 0), 0);
             plat_close(d);
         },
         {{"/mnt/nand/a", "old"}, {"/mnt/nand/l", "-> /elsewhere"}}},
        {"a folder made and one removed, their folder not synced",
         [] {
             ASSERT_EQ(plat_mkdir("/mnt/nand/d", 0775), 0);
             create("/mnt/nand/d/f", "new", true);
             sync_folder("/mnt/nand/d");
             int d = open_folder("/mnt/nand");
             ASSERT_EQ(plat_unlinkat(d, "e", AT_REMOVEDIR), 0);
             plat_close(d);
         },
         {{"/mnt/nand/d", kAbsent}, {"/mnt/nand/e", kFolder}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board b;
        b.write_file("/mnt/nand/a", "old");
        ASSERT_EQ(symlink("/elsewhere", b.path("/mnt/nand/l").c_str()), 0);
        fs::create_directories(b.path("/mnt/nand/e"));
        b.write_file("/power", "count\n");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            c.steps();
            // The next step that changes the board is the one the power goes at.
            b.write_file("/power", "cut 1\n");
            plat_mkdir("/mnt/nand2/after", 0775);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended with " << status;
        for (const auto& want : c.after)
            EXPECT_EQ(state(b, want.first), want.second) << want.first;
        EXPECT_EQ(state(b, "/mnt/nand2/after"), kAbsent);
    }
}
