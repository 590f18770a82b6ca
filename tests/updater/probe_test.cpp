// Product code, recognition-engine code, EEPROM and MDIO probes.
#include "fw_env.h"
#include "hw_probe.h"
#include "platform.h"
#include "sim_board.h"
#include "upfw_package.h"

#include <fcntl.h>
#include <gtest/gtest.h>

using namespace simboard;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// A 32-character product code with the given characters placed.
std::string code(std::initializer_list<std::pair<int, char>> at, char fill = 'A')
{
    // Indexes placed by callers must be below 32. Every other character is the fill, so code({},
    // 'B') is 32 'B's.
    std::string p(32, fill);
    for (auto& [i, c] : at)
        p[i] = c;
    return p;
}

// Each test gets a fresh simulated Board and a loaded environment. TearDown releases the
// environment so the next test's env_load starts clean.
struct ProbeTest : testing::Test {
    Board board;

    void SetUp() override { ASSERT_EQ(env_load(), 0); }
    void TearDown() override { env_release(); }

    void eeprom(const std::string& contents)
    {
        // Registers that the contents do not reach read as 0xFF. Contents must be at most 256
        // bytes.
        Bytes regs(256, 0xFF);
        std::copy(contents.begin(), contents.end(), regs.begin());
        board.write_bytes("/dev/i2c-3", regs);
    }

    // Runs read_chipinfo with its console output swallowed. The 33-byte zeroed buffer holds a
    // 32-character code plus its terminator, and the return code is handed back only when rc is
    // given.
    std::string read(int* rc = nullptr)
    {
        char buf[33] = {};
        CaptureStdout();
        CaptureStderr();
        int r = read_chipinfo(buf);
        GetCapturedStdout();
        GetCapturedStderr();
        if (rc)
            *rc = r;
        return buf;
    }
};

}  // namespace

TEST_F(ProbeTest, ProductCodeFromEnvironmentThenEeprom)
{
    const std::string p = code({{3, '5'}});
    eeprom(p);
    // Seeded with -5 so the check proves that read_chipinfo really wrote 0.
    int rc = -5;
    EXPECT_EQ(read(&rc), p);
    EXPECT_EQ(rc, 0);
    // A successful EEPROM read is also saved under chipinfo in the first environment copy.
    EXPECT_EQ(board.env_map(0)["chipinfo"], p);
    // The second read takes it from the environment.
    std::remove(board.path("/dev/i2c-3").c_str());
    EXPECT_EQ(read(), p);

    // A longer stored code gives its first 32 characters.
    env_release();
    EnvCopy c;
    c.entries = {"chipinfo=" + code({}, 'B') + "EXTRA"};
    board.write_env(0, c);
    board.write_env(1, c);
    ASSERT_EQ(env_load(), 0);
    EXPECT_EQ(read(), code({}, 'B'));
}

TEST_F(ProbeTest, EepromFailuresGiveTheDefaultAndStoreNothing)
{
    // Snapshot of /dev/mtd1, used at the end to show that the default code is never stored.
    const Bytes before = board.read_bytes("/dev/mtd1");
    EXPECT_EQ(read(), CHIPINFO_DEFAULT);  // no device on the bus
    eeprom(code({}));
    // The .fail file makes the EEPROM read fail, and the expected message names address 0x7.
    board.write_file("/dev/i2c-3.fail", "7\n");
    char buf[33] = {};
    CaptureStdout();
    EXPECT_EQ(read_chipinfo(buf), 0);
    EXPECT_EQ(GetCapturedStdout(), "dm2016 read addr 0x7 error. \n");
    EXPECT_STREQ(buf, CHIPINFO_DEFAULT);
    // The engine refresh does not store the default either.
    CaptureStdout();
    // Given the default code, the refresh prints nothing and leaves /dev/mtd1 unchanged.
    EXPECT_EQ(refresh_ai_engine_code(buf), 0);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(board.read_bytes("/dev/mtd1"), before);
    // A null buffer is refused with -1.
    EXPECT_EQ(read_chipinfo(nullptr), -1);
}

TEST_F(ProbeTest, EngineCodeRefresh)
{
    // Columns: engine digits for positions 26 and 27, an optional library file, the plate flag,
    // the expected digits afterwards, and whether the new code is saved.
    struct Case {
        const char* engine;
        const char* lib;  // installed under /opt/app/libs, or null
        bool plate;       // bit 2 of P[19]
        const char* after;
        bool stored;
    };
    // Engine "00" is rewritten according to the installed library, and "20" with no library
    // becomes "1C". "00" with no library and "3F" stay as they are and are not saved, while "20"
    // with the plate bit clear stays but is still saved.
    const Case cases[] = {
        {"20", nullptr, true, "1C", true},
        {"30", "libzorlpr.so", true, "1B", true},
        {"00", "libzorlpr.so", true, "1C", true},
        {"00", "libplatekit_b.so.2.0.2651", true, "1B", true},
        {"00", "libplatekit_c.so", true, "10", true},
        {"00", nullptr, true, "00", false},
        {"3F", "libzorlpr.so", true, "3F", false},
        {"20", "libzorlpr.so", false, "20", true},
    };
    for (const Case& c : cases) {
        // A new Board per row keeps library files and environment from the previous row out.
        // env_load is redone here and released at the end of each pass.
        Board b;  // fresh board per case
        ASSERT_EQ(env_load(), 0);
        if (c.lib)
            b.write_file(std::string("/opt/app/libs/") + c.lib, "");
        // Position 19 gets '4' (0x34, bit 2 set) or '0' (0x30, bit 2 clear).
        std::string p = code({{19, c.plate ? '4' : '0'}, {26, c.engine[0]}, {27, c.engine[1]}});
        char buf[33] = {};
        memcpy(buf, p.data(), 32);
        CaptureStdout();
        EXPECT_EQ(refresh_ai_engine_code(buf), 0);
        std::string out = GetCapturedStdout();
        SCOPED_TRACE(std::string(c.engine) + " " + (c.lib ? c.lib : "-"));
        EXPECT_EQ(std::string(buf + 26, 2), c.after);
        auto env = b.env_map(0);
        if (c.stored) {
            // When stored, the environment holds the whole rewritten 32-character code and exactly
            // one update banner is printed.
            EXPECT_EQ(env["chipinfo"], std::string(buf));
            EXPECT_EQ(out, "====update=chipinfo=" + std::string(buf) + "======\n");
        } else {
            EXPECT_EQ(env.count("chipinfo"), 0u);
            EXPECT_EQ(out, "");
        }
        env_release();
    }
}

TEST_F(ProbeTest, CapabilityMaskAgainstTheEngineCode)
{
    struct Case {
        const char* engine;
        uint64_t mask;
        int result;
    };
    // Examples: "2A" passes with bit 5 alone but fails with every bit except 5, "1C" needs bit 1
    // rather than bit 2, and "3F" passes with an empty mask.
    const Case cases[] = {
        {"1C", 1u << 1, 0}, {"1C", 1u << 2, -1}, {"2A", ~(1ull << 5), -1}, {"2A", 1u << 5, 0},
        {"2B", 1u << 6, 0}, {"3F", 0, 0},        {"10", 1u << 0, 0},       {"1A", 1u << 4, -1},
    };
    for (const Case& c : cases) {
        upfw_header h = {};
        h.ai_mask = c.mask;
        std::string p = code({{19, '0'}, {26, c.engine[0]}, {27, c.engine[1]}});
        char buf[33] = {};
        memcpy(buf, p.data(), 32);
        CaptureStdout();
        EXPECT_EQ(check_ai_capability(&h, buf), c.result) << c.engine << " mask " << c.mask;
        // Whatever the result, the output must begin with the header mask printed in decimal.
        EXPECT_EQ(GetCapturedStdout().rfind("====ai_upfw_val=" + std::to_string(static_cast<long long>(c.mask)), 0),
                  0u);
    }
    // "00" on a camera with the plate library becomes "1C" and needs bit 1.
    board.write_file("/opt/app/libs/libzorlpr.so", "");
    upfw_header h = {};
    h.ai_mask = 1u << 2;
    std::string p = code({{19, '4'}, {26, '0'}, {27, '0'}});
    char buf[33] = {};
    memcpy(buf, p.data(), 32);
    CaptureStdout();
    EXPECT_EQ(check_ai_capability(&h, buf), -1);
    GetCapturedStdout();
}

TEST_F(ProbeTest, PhyIdentifierOverMdio)
{
    struct Case {
        const char* model;  // null: no /dev/mem
        int result;
        const char* out;
        size_t usleeps;
    };
    // The model text in /dev/mem drives the simulated MDIO. A phyid line gives the result, and
    // "busy N" costs N usleep polls. A bus that never frees gives 0 after 999 polls with a
    // fallback message. A failed read gives 0, and a failed map or a missing /dev/mem gives -1.
    const Case cases[] = {
        {"phyid 0x004d", 0x4d, "", 0},
        {"phyid 0x1c\nbusy 5", 0x1c, "", 5},
        {"busy forever", 0, "\n ======== mdio not ready, use new phy 8211 ===== ", 999},
        {"phyid 0x4d\nreadfail", 0, "", 0},
        {"mapfail", -1, "mmap phyaddr 0x10050000 failed !\n", 0},
        {nullptr, -1, "", 0},
    };
    for (const Case& c : cases) {
        Board b;
        if (c.model)
            b.write_file("/dev/mem", std::string(c.model) + "\n");
        CaptureStdout();
        CaptureStderr();
        EXPECT_EQ(read_phy_id(4, 2), c.result) << (c.model ? c.model : "none");
        EXPECT_EQ(GetCapturedStdout(), c.out);
        std::string err = GetCapturedStderr();
        if (!c.model) {
            EXPECT_EQ(err.rfind("Faile to open /dev/mem .: ", 0), 0u);
        }
        std::string sleeps = b.sleep_log();
        // Each usleep is logged as one line, so counting newlines counts the polls.
        EXPECT_EQ(static_cast<size_t>(std::count(sleeps.begin(), sleeps.end(), '\n')), c.usleeps);
    }
}

TEST_F(ProbeTest, EepromWritesAndBurstTiming)
{
    // An empty string leaves all 256 registers at 0xFF.
    eeprom("");
    int fd = eeprom_open();
    ASSERT_GE(fd, 0);
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Writing 3 bytes at offset 10 pauses 12000 µs once per byte, three pauses in all.
    EXPECT_EQ(eeprom_write(fd, 10, 3, bytes), 0);
    EXPECT_EQ(board.sleep_log(), "usleep 12000\nusleep 12000\nusleep 12000\n");
    // The 8-byte write at 144 returns 2 and adds only a single pause, unlike the byte-by-byte
    // write above.
    EXPECT_EQ(eeprom_write(fd, 144, 8, bytes), 2);
    EXPECT_EQ(board.sleep_log(), "usleep 12000\nusleep 12000\nusleep 12000\nusleep 12000\n");
    unsigned char back[8] = {};
    // Both read paths return exactly what was written at their offsets.
    EXPECT_EQ(chipinfo_eeprom_read(fd, 144, 8, back), 0);
    EXPECT_EQ(memcmp(back, bytes, 8), 0);
    EXPECT_EQ(eeprom_read(fd, 10, 3, back), 0);
    EXPECT_EQ(memcmp(back, bytes, 3), 0);
    // A null buffer is refused with -1 by both read and write.
    EXPECT_EQ(eeprom_read(fd, 0, 1, nullptr), -1);
    EXPECT_EQ(eeprom_write(fd, 0, 1, nullptr), -1);
    eeprom_close(fd);

    // The bus answers no transfer before its set-up requests.
    fd = plat_open("/dev/i2c-3", O_RDWR, 0);
    ASSERT_GE(fd, 0);
    unsigned char reg = 0;
    EXPECT_EQ(plat_read(fd, &reg, 1), -1);
    plat_close(fd);

    std::remove(board.path("/dev/i2c-3").c_str());
    CaptureStderr();
    // Without the bus device, eeprom_open returns a negative value and reports the errno text.
    EXPECT_LT(eeprom_open(), 0);
    EXPECT_EQ(GetCapturedStderr().rfind("Unable to open i2c bus 3!!!: ", 0), 0u);
}
