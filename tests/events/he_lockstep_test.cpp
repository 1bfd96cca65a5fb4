// The shared events in the state digest: an owner model and a copy model fed the
// same commands 28 and 29 end with equal digests, and a difference in an event's
// type data is named by table, record and field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/events/he_env.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/gm_digest.h"
#include "world/gm_spieler.h"

namespace {

class HeLockstep : public HeEnv {
protected:
    // Command 29 through its executor.
    int exec29(int32_t serial, int state, const GameTime& run, uint8_t fill, bool own)
    {
        cm_Command rec = cmt_Record(29);
        cm_SetI32(&rec, 16, serial);
        const GameTime times[3] = {GameTime{1, 9, 0, 0}, run, GameTime{1, 9, 30, 0}};
        for (int t = 0; t < 3; ++t) {
            cm_SetI32(&rec, 20 + 14 * t, times[t].tag);
            cm_SetU16(&rec, 24 + 14 * t, times[t].stunde);
            cm_SetI32(&rec, 26 + 14 * t, times[t].minute);
            cm_SetI32(&rec, 30 + 14 * t, times[t].sekunde);
        }
        cm_SetU8(&rec, 62, uint8_t(int8_t(state)));
        std::vector<uint8_t> data(160, fill);
        rec.slot = own ? 0 : -1;
        cm_SetAttachedData(data.data(), 160);
        cm_CmdStatus* st = own ? cm_StatusEntry(0) : nullptr;
        return cm_ExecTable[29](&rec, st);
    }
    // The same stream as this machine's own commands or as another's.
    void play(bool own)
    {
        Jetzt = GameTime{1, 10, 0, 0};
        HeRequest shared = he_Req(HT_LIVING, rivale, HE_F_NETWORK, 17);
        shared.param[2] = 99;
        shared.extra[0] = spieler;
        shared.data[5] = 7;
        ASSERT_EQ(exec28(shared, own, 300), 0);
        ASSERT_EQ(exec28(he_Req(HT_COUNT, -1, HE_F_NETWORK | HE_F_ROUND_END), own, 301), 0);
        // A local event of this machine's human: made everywhere the human is local,
        // here only on the owner (the rival is computer-run).
        exec28(he_Req(HT_COUNT, rivale, HE_F_LOCAL), own, 302);
        ASSERT_EQ(exec29(300, 3, GameTime{2, 8, 0, 0}, 0x5A, own), 0);
        ASSERT_EQ(exec29(301, -1, GameTime{2, 9, 0, 0}, 0x11, own), 0);
    }
};

TEST_F(HeLockstep, OwnerAndCopyEndEqual)
{
    HeNet net;
    ASSERT_TRUE(net.open());
    play(true);
    ASSERT_EQ(he_FindSerial(300)->flags & 0x06, HE_F_NETWORK);
    ASSERT_EQ(he_CountLive(), 3);
    const std::vector<LksValue> owner = lks_Snapshot();
    const uint64_t ownerDigest = gm_Digest();

    // The copy machine: the same town, the same commands from another machine.
    he_FreeAll();
    ASSERT_TRUE(tt_Build(&town, 77));
    he_SetNextSerial(1);
    play(false);
    ASSERT_EQ(he_FindSerial(300)->flags & 0x06, HE_F_COPY);
    ASSERT_EQ(he_CountLive(), 2) << "the local event lives on its machine only";
    const std::vector<LksValue> copy = lks_Snapshot();
    EXPECT_EQ(lks_FindDivergence(owner, copy, "owner", "copy"), "");
    EXPECT_EQ(gm_Digest(), ownerDigest);

    // A difference in one event's type data is found and named.
    he_FindSerial(300)->data[42] ^= 1;
    const std::string d = lks_FindDivergence(owner, lks_Snapshot(), "owner", "copy");
    EXPECT_NE(d.find("table events record 300 field data"), std::string::npos) << d;
}

}  // namespace
