// The round-end steps that send commands run on one model (the client that does the
// round's global work); their commands go through TCP to a second that runs only the
// local steps: both end with the same digest. Plants grow alike with and without the
// interior scene, and a crime at a place without a model marks alike.
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "base/random.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/townlife/tl_fixture.h"
#include "world/hooks/d3_model_hooks.h"
#include "units/net/tcpstream.h"
#include "world/cm_exec.h"
#include "world/cm_law.h"
#include "world/cm_queue.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_scene.h"
#include "world/pfl_pflanzen.h"
#include "world/stat_city.h"
#include "world/stat_event.h"
#include "world/stat_tax.h"

namespace {

std::vector<cm_Command> s_noted;
cm_Executor s_inner[CM_TYPES];

// Notes every executed record after its executor stamped seeds and identifiers.
// Payments carry the identifier of the money they may create, which the server stamps.
int noting(cm_Command* r, cm_CmdStatus* st)
{
    const int32_t id = NaechsteId;
    const int rc = s_inner[r->type](r, st);
    s_noted.push_back(*r);
    if (r->type == 15 || r->type == 16)
        cm_SetI32(&s_noted.back(), 24, id);
    return rc;
}

void build()
{
    TinyTown t;
    tt_OpenModel();
    tt_Build(&t, 555);
    stat_Reset();
    tl_Install(false);
    Jetzt = GameTime{4, 23, 0, 0};
    t.werkstatt->hNode = tl_NodeInSektor(1, 2);
    t.schmiede->hNode = tl_NodeInSektor(6, 6);
    t.wohnsitz->hNode = tl_NodeInSektor(1, 2);
    GebaeudeInst* haus = gm_NewGebaeude(1, t.stadt);
    for (int i = 0; i < 5; ++i) {
        const uint16_t r = gm_NewSpieler(0, -1, -1, 20 + i, nullptr, 0, 0, 0);
        SpielerTab[r].hWohnung = gm_HandleOfGebaeude(haus);
        if (i % 2)
            SpielerTab[r].hArbeit = gm_HandleOfGebaeude(t.schmiede);
        gm_SetI32(&SpielerTab[r], SP_RUNDEN_EINKOMMEN, 400 * i);
        gm_SetU8(&SpielerTab[r], SP_ANDACHT, 40);
    }
    gm_SetI32(&SpielerTab[t.meister], SP_RUNDEN_EINKOMMEN, 2500);
    gm_SetI32(&SpielerTab[t.meister], SP_STEUER3_BASIS, 100);
    SpielerTab[t.meister].officeType = 3;
    tl().officeIncome = 10;
    GebaeudeInst* plantage = gm_NewGebaeude(30, t.stadt);
    PflanzenSlot* slots = pfl_Slots(gm_GetPflanzenKarte(plantage));
    pfl_NaechsteId = 10;
    pfl_SetPflanze(slots, 4, 4, 441, 0);
    pfl_SetPflanze(slots, 12, 4, 439, 0);
    // An open crime at the smithy for the danger.
    by_PutI32(tl().crimes[0], 77);
    tl().crimes[0][28] = 4;
    by_PutI32(tl().crimes[0] + 33, t.schmiede->id);
    by_PutI32(tl().crimes[0] + 37, 1);
}

// The local steps every machine runs at the round end.
void localSteps()
{
    stat_UpdateSektoren();
    pfl_PflanzenRunde();
    stat_StoreHistory();
}

void buildClient()
{
    build();
    localSteps();
    stat_SteuerRunde(STAT_STEUER_HISTORIE);
}

// The plantation's interior scene with plant models on this machine.
void withScenes()
{
    init_GebaeudeSzene[gm_GebKategorie(30)] = 5;
    d3_ModelHooks.selectUniverse = [](int, int) { return 0; };
    d3_ModelHooks.loadGroup = [](const char*) { return uint32_t(777); };
    d3_ModelHooks.showTree = [](uint32_t, int) {};
}

void buildClientWithScenes()
{
    build();
    withScenes();
    localSteps();
    stat_SteuerRunde(STAT_STEUER_HISTORIE);
}

TEST(TownLifeLockstep, TheGlobalRoundEndThroughTcpGivesEqualDigests)
{
    // The global client, with the plantation's interior scene and plant models.
    cmt_Open();
    build();
    withScenes();
    for (int t = 0; t < CM_TYPES; ++t) {
        s_inner[t] = cm_ExecTable[t];
        cm_SetExecutor(t, noting);
    }
    s_noted.clear();
    localSteps();
    rnd_Seed(31337);
    stat_UpdateVermoegenTrend();
    stat_SteuerRunde(STAT_STEUER_ZAHLEN | STAT_STEUER_HISTORIE);
    stat_CollectMiete();
    stat_PayAllAmtsEinkommen();
    stat_SendCityStats();
    stat_CityEventRoundEnd();
    for (int i = 0; i < 4000 && cm_SendListLength() > 0; ++i)
        cmt_Step();
    for (int i = 0; i < 50; ++i)
        cmt_Step();
    for (int t = 0; t < CM_TYPES; ++t)
        cm_SetExecutor(t, s_inner[t]);
    const std::vector<cm_Command> stream = s_noted;
    ASSERT_GT(stream.size(), 10u);
    bool has65 = false, has86 = false;
    for (const cm_Command& r : stream) {
        has65 = has65 || r.type == 65;
        has86 = has86 || r.type == 86;
    }
    EXPECT_TRUE(has65 && has86);
    const std::vector<LksValue> global = lks_Snapshot();
    const uint64_t dGlobal = gm_Digest();
    EXPECT_GT(stat_CurrentCityInfo().zielStufe, 0.0f);
    tl_Remove();
    init_ResetUniverses();
    gm_Exit();

    // The same stream by loop-back on a model with the scene holds what the global
    // client holds; through TCP on a model without scene or plant models alike.
    const uint64_t dLoop = lks_RunLoopBack(buildClientWithScenes, stream);
    const std::vector<LksValue> loop = lks_Snapshot();
    EXPECT_EQ(lks_FindDivergence(global, loop, "global", "loop-back"), "");
    EXPECT_EQ(dLoop, dGlobal);
    tl_Remove();
    init_ResetUniverses();
    gm_Exit();
    const uint64_t dClient = lks_RunTcp(buildClient, stream);
    const std::vector<LksValue> client = lks_Snapshot();
    EXPECT_EQ(dClient, dLoop) << lks_FindDivergence(loop, client, "loop-back", "client");
    tl_Remove();
    gm_Exit();
}

TEST(TownLifeLockstep, ACrimeAtAPlaceWithoutAModelTakesTheSameFallbackSectorEverywhere)
{
    int x[2], y[2];
    for (int machine = 0; machine < 2; ++machine) {
        cmt_Open();
        build();
        rnd_Seed(machine == 0 ? 5u : 123456u);     // whatever each machine drew before
        GebaeudeInst* g = gm_FindGebaeude(1, GM_GFIND_PROT, 1);
        ASSERT_NE(g, nullptr);
        g->hNode = 0;
        std::vector<uint8_t> c(45, 0);
        c[28] = 3;
        by_PutI32(c.data() + 33, g->id);
        cm_Command r = cmt_Record(CM_ADD_STRAFTAT);
        std::memcpy(cm_Bytes(&r, 16), c.data(), 45);
        cm_SetI32(&r, 57, 2024);
        cmt_Run(r);
        x[machine] = y[machine] = -1;
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < 8; ++b)
                if (stat_GetSektor(a, b)->marken) {
                    x[machine] = a;
                    y[machine] = b;
                }
        tl_Remove();
        gm_Exit();
    }
    EXPECT_NE(x[0], -1) << "the fallback sector is marked";
    EXPECT_EQ(x[0], x[1]);
    EXPECT_EQ(y[0], y[1]);
}

}  // namespace
