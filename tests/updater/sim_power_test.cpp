// The simulated board's power model as the sweeps rely on it: a cut loses
// what a flash file system may lose of what was not synced: all of it, or
// with "names" the files' data only. Each case runs in a child process, which
// the cut kills.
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

// These markers are never written as file content, so an absent path or a folder cannot be
// mistaken for a file; an empty file reads as "".
const char* const kAbsent = "<absent>";
const char* const kFolder = "<folder>";

// O_DIRECTORY makes the open fail unless the path is a folder; the descriptor is then used for
// fsync and renameat.
int open_folder(const char* path) { return plat_open(path, O_RDONLY | O_DIRECTORY, 0); }

// A failing ASSERT here returns only from this helper, so a short write is reported but the caller
// carries on.
void write_text(int fd, const char* text) { ASSERT_EQ(plat_write(fd, text, strlen(text)), (ssize_t)strlen(text)); }

// A new file with `text`, synced when `sync_file`; closed.
void create(const char* path, const char* text, bool sync_file)
{
    // O_EXCL makes this fail if the file already exists; lay_out removes any earlier b before each
    // run.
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
    // There is no O_CREAT, so the file must already exist.
    int fd = plat_open(path, O_WRONLY | O_TRUNC, 0);
    ASSERT_GE(fd, 0);
    write_text(fd, text);
    if (sync_file) {
        ASSERT_EQ(plat_fsync(fd), 0);
    }
    plat_close(fd);
}

// The folders the cases work in as each run starts: a file "a", a link "l"
// and an empty folder "e" in /mnt/nand; /mnt/nand2 empty.
void lay_out(const Board& b)
{
    // Both folders are emptied and remade so that every outcome starts from the same board,
    // whatever the previous child left. This also removes /mnt/nand2/after.
    for (const char* d : {"/mnt/nand", "/mnt/nand2"}) {
        fs::remove_all(b.path(d));
        fs::create_directories(b.path(d));
    }
    b.write_file("/mnt/nand/a", "old");
    // The link's target is never created; state reports the link by its target without following
    // it.
    ASSERT_EQ(symlink("/elsewhere", b.path("/mnt/nand/l").c_str()), 0);
    fs::create_directories(b.path("/mnt/nand/e"));
    // Reset to count before each child, which then switches it to the outcome's mode.
    b.write_file("/power", "count\n");
}

std::string state(const Board& b, const std::string& logical)
{
    // symlink_status keeps /mnt/nand/l from being resolved on the host.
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
    using State = std::map<std::string, std::string>;
    struct Case {
        const char* what;
        std::function<void()> steps;  // run by the child, before the cut
        State after;                  // all that was not synced undone
        State names;                  // "names": the names kept, the files' unsynced data lost
    };
    const Case cases[] = {
        {"a file rewritten, not synced",
         [] { rewrite("/mnt/nand/a", "new", false); },
         {{"/mnt/nand/a", "old"}},
         {{"/mnt/nand/a", "old"}}},
        {"a file rewritten and synced",
         [] { rewrite("/mnt/nand/a", "new", true); },
         {{"/mnt/nand/a", "new"}},
         {{"/mnt/nand/a", "new"}}},
        {"a file rewritten, then everything synced",
         [] {
             rewrite("/mnt/nand/a", "new", false);
             // The whole-system sync is expected to keep "new" in both modes, just as the synced
             // rewrite does.
             plat_sync();
         },
         {{"/mnt/nand/a", "new"}},
         {{"/mnt/nand/a", "new"}}},
        {"a new file synced, its folder not",
         [] { create("/mnt/nand/b", "new", true); },
         {{"/mnt/nand/b", kAbsent}},
         {{"/mnt/nand/b", "new"}}},
        {"a new file, neither it nor its folder synced",
         [] { create("/mnt/nand/b", "new", false); },
         {{"/mnt/nand/b", kAbsent}},
         {{"/mnt/nand/b", ""}}},
        {"a new file and its folder synced",
         [] {
             create("/mnt/nand/b", "new", true);
             // Syncing the folder after the file keeps both the name and the data. With only the
             // file synced, as in the case above, the name is lost unless names keeps it.
             sync_folder("/mnt/nand");
         },
         {{"/mnt/nand/b", "new"}},
         {{"/mnt/nand/b", "new"}}},
        {"a new file's folder synced, the file not",
         [] {
             create("/mnt/nand/b", "new", false);
             // Only the folder is synced, so the name survives without its data and b reads empty
             // in both modes.
             sync_folder("/mnt/nand");
         },
         {{"/mnt/nand/b", ""}},
         {{"/mnt/nand/b", ""}}},
        {"a synced file renamed over another, the folder not synced",
         [] {
             create("/mnt/nand/b", "new", true);
             int d = open_folder("/mnt/nand");
             // Without a folder sync the rename itself is lost, so a still holds "old" unless
             // names keeps the rename.
             ASSERT_EQ(plat_renameat(d, "b", d, "a"), 0);
             plat_close(d);
         },
         {{"/mnt/nand/a", "old"}, {"/mnt/nand/b", kAbsent}},
         {{"/mnt/nand/a", "new"}, {"/mnt/nand/b", kAbsent}}},
        {"a synced file renamed over another, the folder synced",
         [] {
             create("/mnt/nand/b", "new", true);
             int d = open_folder("/mnt/nand");
             ASSERT_EQ(plat_renameat(d, "b", d, "a"), 0);
             // fsync on the folder descriptor after renameat makes the rename survive in both
             // modes.
             ASSERT_EQ(plat_fsync(d), 0);
             plat_close(d);
         },
         {{"/mnt/nand/a", "new"}, {"/mnt/nand/b", kAbsent}},
         {{"/mnt/nand/a", "new"}, {"/mnt/nand/b", kAbsent}}},
        {"a new file renamed over another and then synced, the folder not synced",
         [] {
             int fd = plat_open("/mnt/nand/b", O_WRONLY | O_CREAT | O_EXCL, 0644);
             ASSERT_GE(fd, 0);
             write_text(fd, "new");
             int d = open_folder("/mnt/nand");
             ASSERT_EQ(plat_renameat(d, "b", d, "a"), 0);
             plat_close(d);
             // The data is synced after the rename, so it survives, but the rename still needs a
             // folder sync.
             ASSERT_EQ(plat_fsync(fd), 0);
             plat_close(fd);
         },
         {{"/mnt/nand/a", "old"}, {"/mnt/nand/b", kAbsent}},
         {{"/mnt/nand/a", "new"}, {"/mnt/nand/b", kAbsent}}},
        {"a new file renamed over another, not synced",
         [] {
             create("/mnt/nand/b", "new", false);
             int d = open_folder("/mnt/nand");
             ASSERT_EQ(plat_renameat(d, "b", d, "a"), 0);
             plat_close(d);
         },
         {{"/mnt/nand/a", "old"}, {"/mnt/nand/b", kAbsent}},
         {{"/mnt/nand/a", ""}, {"/mnt/nand/b", kAbsent}}},
        {"a file rewritten and renamed, neither synced",
         [] {
             rewrite("/mnt/nand/a", "new", false);
             int d = open_folder("/mnt/nand");
             // Under names the rename to c is kept but the rewrite's data is not, so c holds the
             // earlier "old" and a is gone.
             ASSERT_EQ(plat_renameat(d, "a", d, "c"), 0);
             plat_close(d);
         },
         {{"/mnt/nand/a", "old"}, {"/mnt/nand/c", kAbsent}},
         {{"/mnt/nand/a", kAbsent}, {"/mnt/nand/c", "old"}}},
        {"a synced file renamed over one rewritten and not synced",
         [] {
             rewrite("/mnt/nand/a", "new", false);
             // b's synced data replaces a's unsynced rewrite only when names keeps the rename.
             create("/mnt/nand/b", "mine", true);
             int d = open_folder("/mnt/nand");
             ASSERT_EQ(plat_renameat(d, "b", d, "a"), 0);
             plat_close(d);
         },
         {{"/mnt/nand/a", "old"}, {"/mnt/nand/b", kAbsent}},
         {{"/mnt/nand/a", "mine"}, {"/mnt/nand/b", kAbsent}}},
        {"a folder renamed with a new file in it, nothing synced but the folder's making",
         [] {
             ASSERT_EQ(plat_mkdir("/mnt/nand/d", 0775), 0);
             // Only the existence of d is made durable. Without names, d stays empty and g is
             // absent; with names, g/f exists but holds no data.
             sync_folder("/mnt/nand");
             create("/mnt/nand/d/f", "new", false);
             int d = open_folder("/mnt/nand");
             ASSERT_EQ(plat_renameat(d, "d", d, "g"), 0);
             plat_close(d);
         },
         {{"/mnt/nand/d", kFolder}, {"/mnt/nand/d/f", kAbsent}, {"/mnt/nand/g", kAbsent}},
         {{"/mnt/nand/d", kAbsent}, {"/mnt/nand/g/f", ""}}},
        {"a file and a link unlinked, the folder not synced",
         [] {
             ASSERT_EQ(plat_unlink("/mnt/nand/a"), 0);
             int d = open_folder("/mnt/nand");
             // Removals are name changes too: without names both come back, and with names both
             // stay gone.
             ASSERT_EQ(plat_unlinkat(d, "l", 0), 0);
             plat_close(d);
         },
         {{"/mnt/nand/a", "old"}, {"/mnt/nand/l", "-> /elsewhere"}},
         {{"/mnt/nand/a", kAbsent}, {"/mnt/nand/l", kAbsent}}},
        {"a folder made and one removed, their folder not synced",
         [] {
             ASSERT_EQ(plat_mkdir("/mnt/nand/d", 0775), 0);
             create("/mnt/nand/d/f", "new", true);
             // d's own entry for f is synced, but d's entry in /mnt/nand is not, so d vanishes
             // without names, and the removal of e is undone the same way.
             sync_folder("/mnt/nand/d");
             int d = open_folder("/mnt/nand");
             ASSERT_EQ(plat_unlinkat(d, "e", AT_REMOVEDIR), 0);
             plat_close(d);
         },
         {{"/mnt/nand/d", kAbsent}, {"/mnt/nand/e", kFolder}},
         {{"/mnt/nand/d/f", "new"}, {"/mnt/nand/e", kAbsent}}},
    };
    // The power goes at the step after the case's: a mkdir in a folder never
    // synced, which a torn step does and only "names" keeps.
    struct Outcome {
        // The text written to /power just before the step at which power goes.
        const char* power;
        // Selects which column of expectations is checked: names when true, after otherwise.
        bool names;
        // The expected state of /mnt/nand2/after, which is made at the step where power goes.
        const char* after_step;
    };
    const Outcome outcomes[] = {
        {"cut 1", false, kAbsent},
        {"torn 1", false, kAbsent},
        {"cut 1 names", true, kAbsent},
        {"torn 1 names", true, kFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One board per case, reused across the four outcomes; lay_out resets it before each one.
        Board b;
        for (const Outcome& o : outcomes) {
            SCOPED_TRACE(o.power);
            lay_out(b);
            // A fork per outcome, so the cut's SIGKILL ends only the child; the child inherits
            // UPDATE_SIM_ROOT from the board made above.
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                c.steps();
                // The next step that changes the board is the one the power goes at.
                b.write_file("/power", std::string(o.power) + "\n");
                // Done through plat_mkdir, unlike the write to /power above, which uses the host
                // path directly.
                plat_mkdir("/mnt/nand2/after", 0775);
                // _exit skips the child's copy of the Board destructor, which would delete the
                // folder the parent still checks. Reaching this line means the power never went,
                // which the SIGKILL check below fails.
                _exit(3);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // Any other end, such as exit 3 or a crash, fails the run.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended with " << status;
            // Only the paths a case lists are compared; any other path is left unchecked.
            for (const auto& want : o.names ? c.names : c.after)
                EXPECT_EQ(state(b, want.first), want.second) << want.first;
            EXPECT_EQ(state(b, "/mnt/nand2/after"), o.after_step);
        }
    }
}
