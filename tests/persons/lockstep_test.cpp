// Lockstep of the person model: a population round, an inheritance and commands 104
// and 105 computed on one model by loop-back are replayed through TCP on a second
// model built alike; both end with equal digests (a missing command differs).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/random.h"
#include "tests/persons/persons_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "units/net/tcpstream.h"
#include "world/cm_exec.h"
#include "world/cm_law.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/gm_digest.h"
#include "world/gm_leben.h"
#include "world/gm_population.h"
#include "world/gm_route.h"
#include "world/gm_spieler.h"

namespace {

// Runs a round of game actions on one model, records each executed command with its data, and
// plays the recording through a TCP connection on a second model built the same way. capture()
// puts capturing() in front of the executors, computeAndCapture() fills s_items, and replayTcp()
// sends them one by one. Both runs share the global tables, so the first digest and snapshot must
// be taken before the replay rebuilds the town.
struct Item {
    cm_Command r;
    std::vector<uint8_t> att;
    int32_t naechste;
};

std::vector<Item> s_items;
// Holds the real executor of each wrapped type, so that capturing can pass the command on and
// capture(false) can put it back.
cm_Executor s_inner[CM_TYPES];

int capturing(cm_Command* r, cm_CmdStatus* st)
{
    // Command and next free id are noted before the executor runs, since a creating command may
    // use up that id.
    Item it{*r, {}, NaechsteId};
    int len = 0;
    const uint8_t* a = cm_AttachedData(&len);
    // The attached bytes are copied, because the item has to outlive this call.
    if (a && len > 0)
        it.att.assign(a, a + len);
    const int rc = s_inner[r->type](r, st);
    it.r = *r;    // with the seed the executor drew
    s_items.push_back(it);
    return rc;
}

void capture(bool on)
{
    for (int t = 10; t < CM_TYPES; ++t) {
        // The test against capturing prevents wrapping twice; otherwise s_inner would point to
        // capturing itself and the call would never end.
        if (on && cm_ExecTable[t] && cm_ExecTable[t] != capturing) {
            s_inner[t] = cm_ExecTable[t];
            cm_SetExecutor(t, capturing);
        } else if (!on && cm_ExecTable[t] == capturing) {
            cm_SetExecutor(t, s_inner[t]);
        }
    }
}

// The identifier field of the creating types, which the server fills in a network game.
int identifierAt(int type)
{
    // Gives the byte offset of the field, for example 16 for type 11 and 53 for type 21; -1 marks
    // types for which the replay fills in nothing.
    switch (type) {
    case 10: case 11: case 12: case 45: case 73: case 94: return 16;
    case 58: case 76: case 98: case 99: return 20;
    case 15: case 16: return 24;
    case 17: case 18: return 26;
    case 61: return 31;
    case 96: return 39;
    case 21: return 53;
    default: return -1;
    }
}

// The model both sides start from: the town, grown rivals, orphans, an old rival, a
// couple expecting a child.
TinyTown s_town;
// Must do the same things in the same order on each call, as ids and slots follow from the order
// of creation and the digests would otherwise differ from the start.
void build()
{
    pf_Build(&s_town);
    for (int i = 0; i < 30; ++i) {
        // Every third person is a rival, ages run from 10 to 68 and genders alternate, so the
        // round meets many different cases.
        Spieler& s = pf_Person(i % 3 ? DUMMY_NPC : AI_NPC, 10 + 2 * i, i % 2);
        s.endLeben = 60.0f + float(i);
        s.verfall = 2.0f;
        s.krankheit = uint32_t(i) * 0x1111u;
    }
    Spieler& alt = pf_Person(AI_NPC, 50, 0);
    alt.endLeben = 300.0f;
    Spieler& waise = pf_Person(GM_KIND_STADTKIND, 17, 1);
    (void)waise;
    Spieler& mann = pf_Person(DUMMY_NPC, 30, 0);
    Spieler& frau = pf_Person(DUMMY_NPC, 26, 1);
    frau.partner = mann.id;
    // Above 1, so that the round includes a birth.
    frau.wert124 = 1.5f;
    Spieler& heir = pf_Person(USED_PLAYER, 18, 0);
    heir.vater = SpielerTab[s_town.spieler].id;
    SpielerTab[s_town.spieler].kinder[0] = heir.id;
}

// Runs the round, the inheritance and the routes by loop-back, noting every command.
uint64_t computeAndCapture()
{
    build();
    s_items.clear();
    capture(true);
    // Only this side is seeded. The replay gets its random draws from the seeds stored in the
    // recorded commands.
    rnd_Seed(4242);
    gm_BevoelkerungRunde();
    pf_Settle();
    Spieler* heir = nullptr;
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == USED_PLAYER)
            heir = &s;
    if (heir)
        cmt_Wait(cm_RequestInheritSpieler(SpielerTab[s_town.spieler].id, heir->id));
    RtPoint* r = nullptr;
    for (int i = 0; i < 3; ++i) {
        // The first call passes null and yields the head of the route, which is then kept in r;
        // later calls extend it.
        RtPoint* p = rt_AddPoint(r);
        p->cart = s_town.karren->id;
        p->building = i == 1 ? s_town.schmiede->id : s_town.werkstatt->id;
        p->load[0][0] = PW_HOLZ;
        p->load[0][1] = 3 + i;
        if (!r)
            r = p;
    }
    cmt_Wait(cm_RequestSetRoute(s_town.karren->id, r));
    // Setting, clearing and setting again makes the replay cover a route that replaces nothing as
    // well as one that is taken away.
    cmt_Wait(cm_RequestClearRoute(s_town.karren->id));
    RtPoint* zwei = rt_GetPoint(r, 1);
    // Removing the head returns the new head, so the second route has two points where the first
    // had three.
    r = rt_RemovePoint(r, r);
    (void)zwei;
    cmt_Wait(cm_RequestSetRoute(s_town.karren->id, r));
    rt_FreeRoute(r);
    pf_Settle();
    capture(false);
    return gm_Digest();
}

uint64_t replayTcp(const std::vector<Item>& items, std::string* failed)
{
    build();
    if (!lks_ServerOpen() || !lks_Connect())
        return 0;
    for (size_t i = 0; i < items.size(); ++i) {
        Item it = items[i];
        const int at = identifierAt(it.r.type);
        // Stands in for the server, which would give out the identifier: the id noted at recording
        // makes created things carry the same ids on both sides.
        if (at >= 0)
            cm_SetI32(&it.r, at, it.naechste);
        // The data has to be attached before the command is put in the queue.
        if (!it.att.empty())
            cm_AttachData(int(it.att.size()), it.att.data());
        const int slot = cm_PutCommand(&it.r);
        // Each command must end before the next is sent, as later ones build on its result. The
        // limit of 20000 steps turns a hang into a failure message.
        for (int k = 0; k < 20000 && cm_GetCmdState(slot) == CM_PENDING; ++k)
            lks_Step();
        // Only the first command that hangs is named, since those after it may fail merely as a
        // consequence.
        if (cm_GetCmdState(slot) == CM_PENDING && failed->empty())
            *failed = "command " + std::to_string(i) + " of type " + std::to_string(it.r.type) + " never ended";
    }
    const uint64_t d = gm_Digest();
    nt_Close();
    lks_ServerClose();
    // Back to working without a connection, so that a following run can use the loop-back again.
    cm_SetNoConnection();
    return d;
}

TEST(PersonsLockstep, PopulationInheritanceAndRoutesReplayAlikeThroughTcp)
{
    const uint64_t loop = computeAndCapture();
    const std::vector<LksValue> a = lks_Snapshot();
    const std::vector<Item> items = s_items;
    // Guards against an empty comparison: two models on which hardly anything was done would agree
    // as well.
    ASSERT_GT(items.size(), 40u);
    bool route = false, inherit = false, create = false;
    for (const Item& it : items) {
        route = route || it.r.type == CM_SET_ROUTE;
        inherit = inherit || it.r.type == 13;
        create = create || it.r.type == 11;
    }
    ASSERT_TRUE(route && inherit && create);
    std::string failed;
    const uint64_t tcp = replayTcp(items, &failed);
    EXPECT_TRUE(failed.empty()) << failed;
    EXPECT_EQ(loop, tcp) << lks_FindDivergence(a, lks_Snapshot(), "loop-back", "tcp");
    // One command less is seen.
    std::vector<Item> less(items.begin(), items.end() - 1);
    failed.clear();
    EXPECT_NE(replayTcp(less, &failed), loop);
}

}  // namespace
