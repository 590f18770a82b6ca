// The result log /mnt/nand/upfw.log: a 256-byte code record and a 256-byte
// message record, checked byte for byte.
#include "cmdline.h"
#include "sim_board.h"

#include <gtest/gtest.h>
#include <limits.h>

using namespace simboard;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// A 256-byte record: the text, then zeros.
Bytes record(const std::string& text)
{
    Bytes r(256, 0);
    std::copy(text.begin(), text.end(), r.begin());
    return r;
}

}  // namespace

TEST(ResultLog, MessageRecordHoldsTheTextCutTo255CharactersThenZeros)
{
    std::string long_text;
    for (int i = 0; long_text.size() < 300; ++i)
        long_text += std::to_string(i % 10);
    struct Case {
        const char* what;
        int code;
        std::string message;
        std::string kept;  // the message record's text
    };
    const Case cases[] = {
        {"partition code", 0x40E, "ErrCode(0x0000040e) \n", "ErrCode(0x0000040e) \n"},
        // Shorter than the code text: nothing of the code record may show through.
        {"short message, long code", INT_MIN, "x", "x"},
        {"per cent signs", 0, "100% %s %n done\n", "100% %s %n done\n"},
        {"255 characters", -16, long_text.substr(0, 255), long_text.substr(0, 255)},
        {"256 characters", -16, long_text.substr(0, 256), long_text.substr(0, 255)},
        {"300 characters", -16, long_text, long_text.substr(0, 255)},
        {"empty", -1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board b;
        b.write_bytes("/mnt/nand/upfw.log", Bytes(1000, 0x55));  // an earlier, longer log
        CaptureStderr();
        EXPECT_EQ(write_update_log(c.code, c.message.c_str()), 256);
        // The message goes to standard error unchanged, whole.
        EXPECT_EQ(GetCapturedStderr(), c.message);
        const Bytes log = b.read_bytes("/mnt/nand/upfw.log");
        ASSERT_EQ(log.size(), 512u);
        EXPECT_TRUE(Bytes(log.begin(), log.begin() + 256) == record(std::to_string(c.code) + "\n"));
        const Bytes message(log.begin() + 256, log.end());
        EXPECT_TRUE(message == record(c.kept))
            << "message record: \"" << std::string(reinterpret_cast<const char*>(message.data()), 256) << "\"";
    }
}
