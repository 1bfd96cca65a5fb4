// The shared event types in network games of 2, 3 and 8 machines: machine 0 owns a
// construction, a transport and a transport watcher with a transport of its own; every
// machine follows the owner's command 29 and runs the model phases itself, and the
// digests agree after every time step while the events run. The same game runs
// through the stand-in (the scripts move its clock) and through the real libserver.so,
// loaded by its hosting program as the client loads it (the server's clock runs).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/vfs.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/hooks/trade_he_types_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_construction.h"
#include "events/types/ht_transport.h"
#include "events/types/ht_watch.h"
#include "tests/events_types/ht_env.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/save_owners.h"
#include "world/cm_events.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/save/ls_file.h"

namespace {

namespace fs = std::filesystem;

struct NetCase {
    int machines;
    bool real;
};

// What every machine knows of the model the parent built (the fork copies it).
struct World {
    int32_t spieler, rivale, werkstatt, rathaus, wohnsitz, karren, secondCart;
    std::vector<int32_t> players;
    bool requested;
} g;

bool cartAt(int32_t cart, int32_t building)
{
    const ObjektInst* o = gm_GetObjekt(cart);
    const GebaeudeInst* b = o ? gm_FindOwnerBuilding(o) : nullptr;
    return b && b->id == building;
}

void word(HeRequest* r, int n, int32_t v)
{
    std::memcpy(r->data + 4 * n, &v, 4);
}

bool put(const HeRequest& r)
{
    uint8_t wire[HE_REQUEST_BYTES];
    he_PackRequest(&r, wire);
    return cm_RequestCreateHE(wire) != -1;
}


// Machine 0 asks for the three events once, as soon as it plays.
void ownerRequests(int machine)
{
    if (machine != 0 || g.requested)
        return;
    HeRequest b = HtEnv::req(HE_GEBAEUDE_BAUEN, g.spieler, HE_F_NETWORK, g.spieler);
    word(&b, 0, g.spieler);
    word(&b, 1, PW_G_HAUS);
    word(&b, 2, 10);
    HtEnv::groupFile(&b);
    HeRequest t = HtEnv::req(HE_TRANSPORT, g.spieler, HE_F_NETWORK, -1);
    word(&t, 0, g.secondCart);
    word(&t, 1, g.werkstatt);
    word(&t, 2, g.rathaus);
    word(&t, 18, -1);
    HeRequest w = HtEnv::req(HE_AI_WATCH_TRANSPORT, g.rivale, HE_F_NETWORK, g.werkstatt);
    word(&w, 0, g.karren);
    word(&w, 1, g.wohnsitz);
    for (int n = 2; n <= 8; ++n)
        word(&w, n, -1);
    word(&w, 3, g.wohnsitz);
    w.data[36] = uint8_t(PW_HOLZ);
    w.data[37] = uint8_t(PW_HOLZ >> 8);
    g.requested = put(b) && put(t) && put(w);
}

std::vector<cm_Command> clockScript(int machine, const std::vector<int32_t>&)
{
    std::vector<cm_Command> s;
    if (machine == 0)
        for (int minute = 1; minute <= 240; ++minute)
            s.push_back(lks_SetTime(3, 10 + minute / 60, minute % 60));
    return s;
}

// The clock moves one burst at a time, a few steps after the last time command ran,
// so that the owner's commands come round between the minutes.
bool paced(int)
{
    static GameTime seen;
    static int steps;
    if (gm_CompareTime(&seen, &Jetzt) != 0) {
        seen = Jetzt;
        steps = 0;
    }
    return ++steps != 4;
}

class SharedEventsGame : public HtEnv, public ::testing::WithParamInterface<NetCase> {
protected:
    void SetUp() override
    {
        HtEnv::SetUp();
        onePlot();
        sv_HeTypesHooks.isPersonAtBuilding = [](int32_t, int32_t) { return true; };
        trade_HeTypesHooks.isCartAtBuilding = cartAt;
        ObjektInst* second = gm_NewObjekt(town.werkstatt->id, PW_KARREN_KLEIN, 1);
        ASSERT_TRUE(second);
        gm_AddObjekt(he_CartHold(town.karren->id), PW_HOLZ, 10);
        g = World{spieler, rivale, town.werkstatt->id, town.rathaus->id, town.wohnsitz->id, town.karren->id,
                  second->id, {spieler}, false};
        for (int k = 1; k < LKS_MAX_MACHINES; ++k) {
            const uint16_t i = gm_NewSpieler(RELATIVE_PLAYER, -1, -1, 24 + k, nullptr, 51, 0, 2);
            ASSERT_NE(i, GM_NO_SPIELER);
            g.players.push_back(SpielerTab[i].id);
        }
    }
    void TearDown() override
    {
        if (!folder.empty()) {
            vfs_exit(0);
            std::error_code ec;
            if (!HasFailure())
                fs::remove_all(folder, ec);
        }
        HtEnv::TearDown();
    }
    // The real server's folder: its game data and the start file of this model.
    void serverFolder()
    {
        folder = pw_TempFolder("ht_net");
        ASSERT_TRUE(lks_PrepareServerFolder(folder, protos()));
    }
    std::string folder;
};

TEST_P(SharedEventsGame, DigestsAgreeAfterEveryTimeStepWhileTheEventsRun)
{
    const NetCase c = GetParam();
    LksGameOptions o;
    o.machines = c.machines;
    o.setup = [] { return g.players; };
    o.hooks.local = ownerRequests;
    o.timeoutSeconds = 90;
    if (c.real) {
        serverFolder();
        o.serverHost = SRV_HOST;
        o.serverLibrary = SRV_LIB;
        o.serverFolder = folder;
        o.gameMinutes = 45;
    } else {
        o.script = clockScript;
        o.hooks.hold = paced;
    }
    const LksGameResult r = lks_PlayGame(o);
    EXPECT_TRUE(lks_EndedEqual(r)) << (c.real ? lks_ServerLog(o) : cmt_TakeLog());
    ASSERT_FALSE(r.server.empty());
    EXPECT_NE(r.server.front().digest, r.server.back().digest) << "nothing ran";
    if (!c.real) {
        // The stand-in's model followed as every copy: the transport arrived, the
        // watcher sold its wood and brought the cart home, the construction ended.
        EXPECT_TRUE(cartAt(g.secondCart, g.rathaus));
        EXPECT_TRUE(cartAt(g.karren, g.werkstatt));
        EXPECT_EQ(ht_AmountIn(he_CartHold(g.karren), PW_HOLZ), 0);
        for (int type : {int(HE_GEBAEUDE_BAUEN), int(HE_TRANSPORT), int(HE_AI_WATCH_TRANSPORT)})
            EXPECT_EQ(count(type), 0) << "type " << type;
    }
}

INSTANTIATE_TEST_SUITE_P(Net, SharedEventsGame,
                         ::testing::Values(NetCase{2, false}, NetCase{3, false}, NetCase{8, false},
                                           NetCase{2, true}, NetCase{3, true}, NetCase{8, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.machines) + "Machines" +
                                    (info.param.real ? "LibServer" : "StandIn");
                         });

}  // namespace
