// Mutated command records from the peer: the stream and the executors refuse
// them or apply them, and the game goes on.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "tests/commands/model_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/mutator.h"
#include "units/net/tcpstream.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_records.h"

namespace {

MutBytes wire(cm_Command r)
{
    r.slot = -1;
    r.sender = 1;
    r.length = static_cast<uint16_t>(cm_WireLength(&r));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    return MutBytes(p, p + r.length);
}

std::vector<MutBytes> seeds(const CmdFixture& f)
{
    std::vector<MutBytes> s;
    s.push_back(wire(cmt_Delta(f.personA, offsetof(Spieler, wirtschaft), 5)));
    s.push_back(wire(cmt_Delta(f.building, 8, 1)));
    cm_Command time = cmt_Record(CM_SET_TIME);
    cm_SetI32(&time, 16, 2);
    s.push_back(wire(time));
    cm_Command sys = cmt_Record(CM_SYS_MESSAGE);
    cm_SetU8(&sys, 16, 15);
    s.push_back(wire(sys));
    for (int type : {CM_SET_VALUES, CM_ADD_ATTRIBUTES, CM_SET_FLAGS, CM_ADD_FLOAT, CM_CONTINUATION}) {
        cm_Command r = cmt_Record(type);
        cm_SetI32(&r, 16, f.personB);
        s.push_back(wire(r));
    }
    return s;
}

struct FuzzRecords : ::testing::Test {
    CmdFixture f{};
    bool open()
    {
        cmt_Open();
        return cmf_Build(&f) && lks_ServerOpen() && lks_Connect();
    }
    void TearDown() override
    {
        cm_SetNoConnection();
        lks_ServerClose();
    }
    // Sends one record as the server would relay it; a refused header ends
    // the connection, and the next record comes on a new one.
    void feed(const MutBytes& b)
    {
        if (nt_Socket < 0 || cm_IsConnectionLost()) {
            cm_SetNoConnection();
            ASSERT_TRUE(open());
        }
        lks_ServerSendRaw(0, b.data(), int(b.size()));
        for (int i = 0; i < 3; ++i)
            lks_Step();
    }
};

}  // namespace

TEST_F(FuzzRecords, MutatedBodiesAreRefusedOrApplied)
{
    ASSERT_TRUE(open());
    uint32_t seed = 400;
    for (const MutBytes& good : seeds(f))
        mut_Run(good, seed++, 300, [&](const MutBytes& b) { feed(b); }, 3);
}

TEST_F(FuzzRecords, MutatedHeadersCloseOnlyTheirConnection)
{
    ASSERT_TRUE(open());
    uint32_t seed = 500;
    for (const MutBytes& good : seeds(f))
        mut_Run(good, seed++, 40, [&](const MutBytes& b) { feed(b); });
}
