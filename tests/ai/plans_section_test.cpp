// The planning section: written and read back whole; a cut section or a wrong frame
// is refused with a log line and keeps the table; bad values are cleared and logged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ai/ai_planning.h"
#include "base/vfs.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/command_layer.h"

namespace {

class AiPlansSection : public ::testing::Test {
protected:
    TinyTown town;
    std::vector<uint8_t> bytes;
    void SetUp() override { ASSERT_TRUE(aif_Build(&town)); }
    void save()
    {
        // The buffer only has to be larger than the section, which takes 12 + 768 x 44 = 33804
        // bytes. It is cut to the written length below, so that the tests work on the real end.
        bytes.assign(64 * 1024, 0);
        VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "wbn");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(ai_SavePlans(f), 1);
        const long n = vfs_ftell(f);
        vfs_fclose(f);
        bytes.resize(size_t(n));
    }
    int load(const std::vector<uint8_t>& b, int (*read)(VfsFile*) = ai_LoadPlans)
    {
        // Opening needs a writable pointer, so the read runs on a copy and the caller's bytes stay
        // as they are for the next read.
        std::vector<uint8_t> copy = b;
        VfsFile* f = vfs_MemOpen(copy.data(), copy.size(), "rbn");
        const int rc = read(f);
        vfs_fclose(f);
        return rc;
    }
};

TEST_F(AiPlansSection, RoundTrip)
{
    ai_Plans[5].goal = 4;
    ai_Plans[5].current = 11;
    ai_Plans[5].block1 = AmParamBlock{2, 340, 1, 0, 57, 0.66f};
    // Slot 767 is the last of the 768, so a loop that stops one short would show here.
    ai_Plans[767].block2 = AmParamBlock{4, -1, 2, 3, 4, 0.25f};
    save();
    EXPECT_EQ(bytes.size(), size_t(12 + 768 * 44));
    const AiPersonPlan kept5 = ai_Plans[5], kept767 = ai_Plans[767];
    ai_ClearPlans();
    ASSERT_EQ(load(bytes), 1);
    EXPECT_EQ(std::memcmp(&ai_Plans[5], &kept5, sizeof kept5), 0);
    EXPECT_EQ(std::memcmp(&ai_Plans[767], &kept767, sizeof kept767), 0);
}

TEST_F(AiPlansSection, CutOrWrongFramesAreRefusedAndKeepTheTable)
{
    ai_Plans[3].goal = 2;
    save();
    // The saved value is 2 and the live one 9, which tells a refused load from one that wrote the
    // slot.
    ai_Plans[3].goal = 9;   // what the game holds before the load
    struct Case {
        const char* what;
        std::vector<uint8_t> b;
    };
    std::vector<Case> cases;
    // The cuts fall before the first byte, twice inside the 12-byte frame, inside the record of
    // slot 3 (byte 151) and one byte before the end.
    for (size_t cut : {size_t(0), size_t(6), size_t(11), size_t(12 + 44 * 3 + 7), bytes.size() - 1})
        cases.push_back({"cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut))});
    std::vector<uint8_t> magic = bytes;
    magic[4] ^= 0xFF;
    cases.push_back({"magic", magic});
    std::vector<uint8_t> count = bytes;
    count[8] = 0x01;
    count[9] = 0x04;    // 1025 slots
    cases.push_back({"count", count});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.b.size()));
        cmt_TakeLog();
        EXPECT_EQ(load(c.b, ai_CheckPlans), 0);
        EXPECT_EQ(load(c.b), 0);
        EXPECT_TRUE(cmt_LogHas("ai_LoadPlans"));
        // This holds even for the last cut, where slot 3 is complete in the file: no slot may
        // change until the whole section has proved readable.
        EXPECT_EQ(ai_Plans[3].goal, 9);
    }
}

TEST_F(AiPlansSection, BadValuesAreClearedAndLogged)
{
    ai_Plans[1].goal = 200;
    ai_Plans[1].current = 3;
    ai_Plans[2].block2.share = std::numeric_limits<float>::quiet_NaN();
    ai_Plans[2].goal = 5;
    save();
    cmt_TakeLog();
    ASSERT_EQ(load(bytes), 1);
    // A bad goal takes the valid current 3 down with it, whereas the bad share in slot 2 is
    // cleared alone and goal 5 stays.
    EXPECT_EQ(ai_Plans[1].goal, 0);
    EXPECT_EQ(ai_Plans[1].current, 0);
    EXPECT_EQ(+ai_Plans[2].block2.share, 0.0f);
    EXPECT_EQ(ai_Plans[2].goal, 5);
    EXPECT_TRUE(cmt_LogHas("bad planning values cleared"));
}

}  // namespace
