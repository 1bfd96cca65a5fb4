// The round end of the client that does the global work, fed as the commands it sent
// through TCP to a fresh model that ran the round end without the global work (seeds
// and identifiers as the server stamps them): both end with the same digest (the day counters left out), so the round end changed no shared state
// outside its commands.
#include <vector>

#include "app/spine_round.h"
#include "base/random.h"
#include "events/core/he_pool.h"
#include "tests/roundend/re_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/townlife/tl_fixture.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

TinyTown s_town;

void build()
{
    re_Open(&s_town, 555);
    Jetzt = GameTime{29, 23, 0, 0};
    lpGebaeudePROT[s_town.werkstatt->prot].arbeiterLohn[0] = 2;
    s_town.werkstatt->lohnStufe = 70;
    s_town.werkstatt->wert69 = 130;
    s_town.werkstatt->flagWort |= 0x3800;
    for (int i = 0; i < 4; ++i) {
        const uint16_t w = gm_NewSpieler(0, -1, -1, 20 + i, nullptr, 0, 0, 0);
        SpielerTab[w].hArbeit = gm_HandleOfGebaeude(s_town.werkstatt);
        SpielerTab[w].abwesend = uint8_t(i);
    }
    const uint16_t banker = gm_NewSpieler(PLAYER, -1, -1, 40, nullptr, 0, 0, 0);
    gm_NewGebaeude(RE_G_BANK, banker);
    gm_NewGebaeude(30, s_town.stadt);
    ObjektInst* table = nullptr;
    re_Tavern(s_town.stadt, &table, nullptr);
    const uint16_t dead = gm_NewSpieler(4, -1, -1, 60, nullptr, 0, 0, 0);
    SpielerTab[dead].art = GM_KIND_TOT;
    gm_SetI32(table, 28, SpielerTab[dead].id);
    gm_SetU32(&SpielerTab[s_town.rivale], SP_STATE_FLAGS, 0xffffffffu);
    SpielerExtra* x = gm_GetSpielerExtra(&SpielerTab[s_town.spieler]);
    if (x)
        x->konten[0] = 123;
    // The events the round end and the round start request (the staff's, the staff
    // routine, the market supervisor, the cart routes, the sales, the examinations,
    // the office candidates)
    // take serials from the requests' attachments, which a replayed stream does not
    // carry: they are not made here.
    for (int type : {6, 7, 18, 19, 27, 36, 49, 50, 51, 52, 58, 59, 134, 166})
        he_RegisterType(type, nullptr, nullptr);
    // Every church holds its service already: a replayed stream carries no attached
    // request, so a service made by the round end could not be replayed. They are
    // copies here: an owner's service sends its first state and sermon record at once.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || gm_GebKategorie(g.prot) != 7)
            continue;
        HeRequest r{};
        r.type = 43;
        r.personId = SpielerTab[s_town.stadt].id;
        r.value = g.id;
        r.flags = HE_F_COPY;
        r.dueTime = Jetzt;
        for (int32_t& e : r.extra)
            e = -1;
        ASSERT_NE(he_Create(&r), nullptr);
    }
}

void buildClient()
{
    build();
    main_RoundEndAs(0);
}

TEST(RoundEndLockstep, TheGlobalRoundEndsCommandsGiveAFreshModelTheSameDigest)
{
    build();
    re_StartNoting();
    rnd_Seed(2024);
    main_RoundEndAs(1);
    main_DayEnd();      // this machine's counters only
    re_Drain();
    const std::vector<cm_Command> stream = re_StopNoting();
    ASSERT_GT(stream.size(), 10u);

    const std::vector<LksValue> global = lks_Snapshot();
    const uint64_t dGlobal = gm_Digest();
    re_Close();

    const uint64_t dClient = lks_RunTcp(buildClient, stream);
    const std::vector<LksValue> client = lks_Snapshot();
    EXPECT_EQ(lks_FindDivergence(global, client, "global", "client"), "");
    EXPECT_EQ(dClient, dGlobal);
    re_Close();
}

}  // namespace
