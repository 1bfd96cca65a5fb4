// Item use: ob_UseItem's codes and common steps, ch_RaiseTalent, the handlers' edge
// cases and one row per handler (the picker's answer in, the commands out) on the
// tiny town over the real command layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "base/random.h"
#include "events/core/he_pool.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_hooks.h"
#include "screens/items/ob_use.h"
#include "screens/items/ob_use_hooks.h"
#include "screens/trade_transport_hooks.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/cm_exec.h"
#include "world/cm_record.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_person_filter.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_civic_hooks.h"
#include "world/hooks/pol_town_hooks.h"
#include "world/init_city.h"
#include "world/ob_item_table.h"

namespace {

// Command type numbers that the tests compare with record.type in the recorded stream.
// CM_CREATE_HE also serves as the index into cm_ExecTable when the fixture swaps that command's
// executor.
enum : int { CM_SELL = 17, CM_RELATION = 27, CM_CREATE_HE = 28, CM_SET_HE = 29, CM_REFRESH_HOME = 67,
             CM_AP = 90, CM_ABSENCE = 91, CM_TALENT = 93 };

// One call of the commitStraftat hook. The hook's second argument is not kept, and victim is -1
// when the crime has none, as with 373.
struct Crime {
    int law;
    int32_t perpetrator, victim, place;
};

std::vector<Crime> g_crimes;
// SpielerTab indices, taken from the front. Once the list is empty the chooser answers -1, which
// cancels the use, so a test refills it before a use that needs a person.
std::vector<int> g_personAnswers;   // indices the chooser gives in turn
std::vector<int> g_prompts;         // prompts the choosers were asked with
// The person chooser and the building picker both append here, so the index is the order of asking
// across the two.
std::vector<PersonFilter> g_filters;
// The building picker's answer; null stands for a cancelled pick.
GebaeudeInst* g_building = nullptr;
int g_child = -1;
std::vector<int> g_laws;
int g_notified = -1;

// Takes the standard prototypes and adds one of kind OB_ITEM_KIND for each row of ob_ItemTable, so
// that the town model is opened with a prototype for every item kind the table lists.
ProtoFiles protos()
{
    ProtoFiles p = ProtoFiles::standard();
    for (int i = 0; i < OB_ITEM_ROWS; ++i)
        p.setObj(int(ob_ItemTable[i].kind), OB_ITEM_KIND, "DING", 6);
    return p;
}

// Fixture with a freshly built tiny town, stubbed pickers and hooks, and a recording of the
// executed commands. A typical test queues answers, calls use(), which also steps the command
// layer, and then checks the return code, the changed persons and the recorded stream.
class ItemUse : public ::testing::Test {
protected:
    // Everything a test can change has to be set again here. The last test calls TearDown and
    // SetUp by hand and expects a second model with the very same digest, so a value left over
    // from before would show up there.
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(tt_OpenModel(protos()));
        ASSERT_TRUE(tt_Build(&town, 81));
        CityTab[0].waehrung = PW_GELD;
        init_StadtIndex = 0;
        he_Exit();
        ASSERT_EQ(he_Init(), 0);
        Jetzt = GameTime{3, 10, 0, 0};
        AktSpieler = town.spieler;
        me = &SpielerTab[town.spieler];
        rival = &SpielerTab[town.rivale];
        master = &SpielerTab[town.meister];
        // The user and the master get different sexes, which the filters of some items depend on:
        // 359 asks for the other sex, and 368 finds the master in its second walk.
        me->geschlecht = 0;
        master->geschlecht = 1;
        hud_Hooks = HudHooks{};
        ft_HudHooks = FtHudHooks{};
        // Only event 45 is noted. Its value is the kind of the used item, such as 371.
        ft_HudHooks.notifyEvent = [](int event, const void*, int32_t, int32_t value) {
            if (event == 45)
                g_notified = value;
        };
        g_crimes.clear();
        g_personAnswers.clear();
        g_prompts.clear();
        g_filters.clear();
        g_building = town.schmiede;
        g_child = town.meister;
        g_laws.clear();
        g_notified = -1;
        pol_TownHooks = PolTownHooks{};
        pol_TownHooks.commitStraftat = [](int law, int32_t, int32_t p, int32_t v, int32_t place) {
            g_crimes.push_back(Crime{law, p, v, place});
            return 1;
        };
        pol_CivicHooks = PolCivicHooks{};
        pol_CivicHooks.choosePerson = [](const PersonFilter* f, int prompt, int (*)(Spieler*)) {
            g_filters.push_back(*f);
            g_prompts.push_back(prompt);
            // No answer left means that the player closed the chooser without a pick.
            if (g_personAnswers.empty())
                return -1;
            const int i = g_personAnswers.front();
            g_personAnswers.erase(g_personAnswers.begin());
            return i;
        };
        trade_TransportHooks = TradeTransportHooks{};
        trade_TransportHooks.pickBuilding = [](int, const PersonFilter* f, const char*) {
            g_filters.push_back(*f);
            return g_building;
        };
        ob_UseHooks = ObUseHooks{};
        ob_UseHooks.chooseChild = [](int prompt) {
            g_prompts.push_back(prompt);
            return g_child;
        };
        // Writes at most cap laws and returns the number written. With g_laws empty it returns 0,
        // which is the case where 555 is cancelled.
        ob_UseHooks.yesNoLaws = [](int* out, int cap) {
            int n = 0;
            for (int l : g_laws)
                if (n < cap)
                    out[n++] = l;
            return n;
        };
        ob_ClearLastUseResult();
        // The requested events are only counted: their types are not registered here.
        realCreateHE = cm_ExecTable[CM_CREATE_HE];
        cm_SetExecutor(CM_CREATE_HE, [](cm_Command*, cm_CmdStatus*) { return 0; });
        cmt_TakeLog();
        // Comes last, so that nothing executed while the town was set up counts as part of a
        // test's stream.
        restart();
    }

    void TearDown() override
    {
        ht_Record(false);
        cm_SetExecutor(CM_CREATE_HE, realCreateHE);
        he_Exit();
        pol_TownHooks = PolTownHooks{};
        pol_CivicHooks = PolCivicHooks{};
        trade_TransportHooks = TradeTransportHooks{};
        ob_UseHooks = ObUseHooks{};
        ft_HudHooks = FtHudHooks{};
        gm_Exit();
    }

    // The recording starts afresh.
    static void restart()
    {
        // Going off and on again empties the stream. Switching off alone leaves it readable, which
        // the last test relies on.
        ht_Record(false);
        ht_Record(true);
    }

    // A use only sends commands, so the layer has to run before a test may look at the stream or
    // at the persons' changed fields.
    static void step()
    {
        for (int i = 0; i < 8; ++i)
            cmt_Step();
    }

    // Adds the units and then looks the object up by kind, so the result is the first object of
    // that kind in the person's list.
    ObjektInst* give(const Spieler* s, int kind, int units = 1)
    {
        gm_AddObjekt(s->id, kind, units);
        return gm_FindInListe(gm_ListOfId(s->id), kind);
    }

    // Gives one unit, uses it and steps the layer. The code returned is the one ob_UseItem gave
    // before the step. With target left at -1 the local player's choice comes from the stubbed
    // pickers. The record is copied to out for tests that need its outcome.
    int use(Spieler* s, int kind, int32_t target = -1, int32_t target2 = -1, ObItemUse* out = nullptr)
    {
        ObItemUse u;
        u.object = give(s, kind);
        u.target = target;
        u.target2 = target2;
        const int r = ob_UseItem(s, &u);
        step();
        if (out)
            *out = u;
        return r;
    }

    static std::vector<int> types()
    {
        std::vector<int> t;
        for (const HtExecuted& x : ht_Stream())
            t.push_back(x.record.type);
        return t;
    }
    // The event types of the requested action events, in order.
    static std::vector<int> events()
    {
        std::vector<int> t;
        // The size check comes before the read of byte 4, which holds the event type, so a shorter
        // attachment is skipped and never read past its end.
        for (const HtExecuted& x : ht_Stream())
            if (x.record.type == CM_CREATE_HE && x.attached.size() >= 248)
                t.push_back(x.attached[4]);
        return t;
    }
    static int count(int type)
    {
        const std::vector<int> t = types();
        return int(std::count(t.begin(), t.end(), type));
    }

    TinyTown town;
    cm_Executor realCreateHE = nullptr;
    // These three point into SpielerTab and are set anew by each SetUp.
    Spieler* me = nullptr;
    Spieler* rival = nullptr;
    Spieler* master = nullptr;
};

// The same record is completed step by step, so each call gets past the check that stopped the one
// before and fails at the next: person, record, object, item, held effect.
TEST_F(ItemUse, CodesInTheOrderOfTheChecks)
{
    ObItemUse u;
    EXPECT_EQ(ob_UseItem(nullptr, &u), OB_USE_NO_PERSON);
    EXPECT_EQ(ob_UseItem(me, nullptr), OB_USE_NO_RECORD);
    EXPECT_EQ(ob_UseItem(me, &u), OB_USE_NO_OBJECT);
    u.object = give(me, PW_HOLZ);
    EXPECT_EQ(ob_UseItem(me, &u), OB_USE_NO_ITEM);
    u.object = give(me, 371);
    // 0x400 is the effect bit of 371. Setting it by hand gives the refusal without an earlier use,
    // whose commands would spoil the empty stream expected below.
    gm_SetU32(me, SP_ITEM_EFFEKTE, 0x400);
    EXPECT_EQ(ob_UseItem(me, &u), OB_USE_EFFECT_HELD);
    step();
    EXPECT_TRUE(ht_Stream().empty()) << "a refused use sends nothing";
}

// The bit stays however long ago the first use was.
TEST_F(ItemUse, TheSameEffectBitWorksOncePerPerson)
{
    EXPECT_EQ(use(me, 371), 1);
    EXPECT_EQ(gm_GetU32(me, SP_ITEM_EFFEKTE) & 0x400u, 0x400u);
    EXPECT_EQ(count(CM_AP), 1);
    EXPECT_EQ(g_notified, 371);
    Jetzt = GameTime{40, 10, 0, 0};
    // Without this the CM_AP of the first use would still be counted after the refused one.
    restart();
    EXPECT_EQ(use(me, 371), OB_USE_EFFECT_HELD);
    EXPECT_EQ(count(CM_AP), 0);
    // Another person may still.
    EXPECT_EQ(use(rival, 371), 1);
}

// 373 fails about two times in three, yet it is used up and commits crime 18.
TEST_F(ItemUse, RaiseLifeMaxFailsTwoInThreeButIsConsumedAndACrime)
{
    // A fixed seed makes the share of successes repeatable. A third of 300 uses is 100, and the
    // bounds at the end accept 76 to 134.
    rnd_Seed(373);
    int worked = 0;
    const int n = 300;
    for (int i = 0; i < n; ++i) {
        // Cleared in each round, since a bit kept from the round before would have the next use
        // refused.
        gm_SetU32(rival, SP_ITEM_EFFEKTE, 0);
        restart();
        g_crimes.clear();
        ObItemUse u;
        ASSERT_EQ(use(rival, 373, -1, -1, &u), 1);
        worked += u.outcome;
        // The outcome is 0 or 1 and equals the number of CM_ADD_FLOAT commands, so a failed use
        // sends none. The unary plus gives the macro a temporary int in place of a reference to
        // the field, and a byte then prints as a number.
        EXPECT_EQ(count(CM_ADD_FLOAT), +u.outcome) << "use " << i;
        ASSERT_EQ(g_crimes.size(), 1u);
        EXPECT_EQ(+g_crimes[0].law, 18);
        EXPECT_EQ(+g_crimes[0].perpetrator, +rival->id);
        EXPECT_EQ(+g_crimes[0].victim, -1);
        EXPECT_EQ(gm_FindInListe(gm_ListOfId(rival->id), 373), nullptr) << "use " << i << ": consumed";
    }
    EXPECT_GT(worked, n / 4);
    EXPECT_LT(worked, n * 45 / 100);
}

TEST_F(ItemUse, RaiseTalentSteps)
{
    // The result is the return value of ch_RaiseTalent; least and most bound the rise measured
    // after the step.
    struct Case {
        int start, attribute, result, least, most;
    };
    // The ceiling is 252. From 251 exactly one point is left, at 252 the call returns 0, and from
    // 200 the rise can be 52 at most. Attributes 5 and -1 lie outside the five that exist and are
    // refused.
    const Case cases[] = {
        {251, 1, 1, 1, 1}, {252, 1, 0, 0, 0}, {0, 2, 1, 1, 43}, {200, 0, 1, 1, 52}, {10, 5, 0, 0, 0}, {10, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (int seed = 1; seed < 6; ++seed) {
            rnd_Seed(uint32_t(seed));
            // The start value is written again for each seed, because the round before raised it.
            // The range check keeps the rows with attribute 5 and -1 from writing outside the
            // array.
            if (c.attribute >= 0 && c.attribute < 5)
                master->attribut[c.attribute] = uint8_t(c.start);
            restart();
            EXPECT_EQ(ch_RaiseTalent(master, c.attribute), +c.result) << c.start;
            step();
            const int rise = c.attribute >= 0 && c.attribute < 5 ? master->attribut[c.attribute] - c.start : 0;
            EXPECT_GE(rise, +c.least) << c.start;
            EXPECT_LE(rise, +c.most) << c.start;
            EXPECT_LE(c.start + rise, 252);
            // One command carries the whole rise, whatever its size, and a refused raise sends
            // none.
            EXPECT_EQ(count(CM_TALENT), rise > 0 ? 1 : 0);
        }
    }
}

TEST_F(ItemUse, CureIllnessClearsTheFirstFieldsBits)
{
    // The start value is 0x3f. The use clears bits 0 to 2 and keeps bit 3, so the low field goes
    // from 0xf to 8 and the whole value to 0x38.
    me->krankheit = 0xf | 0x30;
    EXPECT_EQ(use(me, 382), 1);
    EXPECT_EQ(me->krankheit & 0xf, 8u);
    EXPECT_EQ(me->krankheit & 0xf0, 0x30u) << "only the first field";
}

TEST_F(ItemUse, LowerAttributeChoosesOnlyAttributesAbove21)
{
    // With four attributes at 21 and one at 22, only attribute 3 qualifies and the choice is
    // forced. It loses 21 points, from 22 to 1, while an attribute of 21 is left alone.
    for (int a = 0; a < 5; ++a)
        rival->attribut[a] = 21;
    rival->attribut[3] = 22;
    g_personAnswers = {town.rivale};
    EXPECT_EQ(use(me, 699), 1);
    EXPECT_EQ(+rival->attribut[3], 1);
    EXPECT_EQ(+rival->attribut[0], 21);
    // Nothing above 21: the target loses nothing and the use still counts.
    gm_SetU32(me, SP_ITEM_EFFEKTE, 0);
    restart();
    g_personAnswers = {town.rivale};
    EXPECT_EQ(use(me, 699), 1);
    // The attributes are now 21, 21, 21, 1 and 21, so none qualifies. No CM_TALENT goes out, yet
    // the unit is still taken by one CM_SELL.
    EXPECT_EQ(count(CM_TALENT), 0);
    EXPECT_EQ(count(CM_SELL), 1);
}

TEST_F(ItemUse, FrameForCrimeWithoutALawIsCancelledAndTheItemKept)
{
    // The person is chosen, but no law is in force, so the use ends with 0 before the effect bit
    // is set or the unit taken.
    g_personAnswers = {town.rivale};
    EXPECT_EQ(use(me, 555), 0);
    EXPECT_EQ(count(CM_SELL), 0);
    EXPECT_EQ(count(CM_SET_FLAGS), 0);
    EXPECT_TRUE(g_crimes.empty());
    EXPECT_NE(gm_FindInListe(gm_ListOfId(me->id), 555), nullptr);
    // With a law in force: one crime of the target against the user, two with 709.
    g_laws = {4, 9};
    g_personAnswers = {town.rivale};
    EXPECT_EQ(use(me, 555), 1);
    ASSERT_EQ(g_crimes.size(), 1u);
    EXPECT_EQ(+g_crimes[0].perpetrator, +rival->id);
    EXPECT_EQ(+g_crimes[0].victim, +me->id);
    // Either law may be drawn, so the test accepts both.
    EXPECT_TRUE(g_crimes[0].law == 4 || g_crimes[0].law == 9);
    g_crimes.clear();
    ObjektInst* amulet = give(me, 709);
    // The amulet is switched on directly in its field, without a use of its own that would add
    // commands or crimes.
    gm_SetI32(amulet, OBJ_ITEM_AKTIV, 1);
    g_personAnswers = {town.rivale};
    EXPECT_EQ(use(me, 557), 1);
    // With the amulet active 557 commits four crimes, against the single one of 555 without it.
    EXPECT_EQ(g_crimes.size(), 4u);
}

TEST_F(ItemUse, ACancelledPickerSendsNothing)
{
    // The list mixes items that ask for a person with items that ask for a building, so both
    // pickers are set to cancel. An empty stream means that neither an effect bit nor a unit was
    // touched.
    for (int kind : {359, 361, 553, 707, 376, 664}) {
        restart();
        g_personAnswers.clear();
        g_building = nullptr;
        EXPECT_EQ(use(me, kind), 0) << kind;
        EXPECT_TRUE(ht_Stream().empty()) << kind;
    }
    // A computer user's target that names nothing.
    restart();
    // The rival is not the local player, so the target comes in the record and not from a chooser;
    // an id that belongs to nobody ends the use like a cancelled pick.
    EXPECT_EQ(use(rival, 707, 999999), 0);
    EXPECT_TRUE(ht_Stream().empty());
}

// The random picks of 362, 368 and 703 take the persons a full walk finds, never an
// empty slot; with none the use is cancelled.
TEST_F(ItemUse, RandomPicksTakeWhatOneWalkFinds)
{
    for (int kind : {362, 703}) {
        restart();
        g_personAnswers = {town.rivale};
        EXPECT_EQ(use(me, kind), 0) << kind << ": nobody holds an office";
        EXPECT_EQ(count(CM_RELATION), 0) << kind;
    }
    // 368's first pick must hold an office, the others not: the master, the one
    // woman, is found by the second walk.
    EXPECT_EQ(use(me, 368), 1);
    EXPECT_EQ(count(CM_RELATION), 1);
    // From here on the master holds an office, so the walks of 362 and 703, which found nobody
    // above, have exactly one candidate.
    master->officeType = 3;
    // 368 has already been used once in this test, and its held bit would refuse it in the loop.
    gm_SetU32(me, SP_ITEM_EFFEKTE, 0);
    for (int kind : {362, 368, 703}) {
        restart();
        g_personAnswers = {town.rivale};
        EXPECT_EQ(use(me, kind), 1) << kind;
        EXPECT_EQ(count(CM_RELATION), 1) << kind << ": the one person found";
    }
}

// One row per handler: the user is the local human, the chooser answers the rival and
// then the master, the map the rival's smithy, the family chooser the master.
TEST_F(ItemUse, EveryHandlerSendsItsCommands)
{
    // The sent list gives minimum counts for the handler's own commands, without the common ones,
    // which the loop adds. The events list is compared exactly, in content and order.
    struct Row {
        int kind;
        std::vector<int> sent;      // handler commands, each at least as often as listed
        int prompt;                 // the first chooser prompt, 0 none
        std::vector<int> events = {};   // the action events requested
    };
    const Row rows[] = {
        {348, {}, 0},
        {353, {CM_APPLY_DELTA}, 0},
        {354, {CM_TALENT}, 157},
        {355, {CM_TALENT}, 157},
        {356, {CM_TALENT}, 157},
        {359, {CM_RELATION}, 156},
        {360, {CM_TALENT, CM_REFRESH_HOME}, 0},
        {361, {CM_RELATION, CM_RELATION}, 156},
        {362, {CM_RELATION}, 156},
        {364, {CM_TALENT, CM_TALENT, CM_REFRESH_HOME}, 0},
        {365, {CM_RELATION, CM_RELATION}, 156},
        {368, {CM_RELATION}, 0},
        {371, {CM_AP}, 0},
        {373, {}, 0},
        {375, {CM_CREATE_HE, CM_APPLY_DELTA}, 0, {118}},
        {376, {CM_CREATE_HE, CM_CREATE_HE, CM_APPLY_DELTA, CM_SET_FLAGS}, 0, {118, 119}},
        {379, {CM_CREATE_HE}, 156, {130}},
        {380, {}, 0},
        {381, {CM_CREATE_HE}, 156, {130}},
        {382, {CM_SET_FLAGS}, 0},
        {553, {CM_RELATION}, 156},
        {555, {}, 156},
        {556, {CM_CREATE_HE}, 156, {130}},
        {557, {}, 156},
        {663, {CM_CREATE_HE, CM_CREATE_HE}, 0, {130, 130}},
        {664, {CM_SET_FLAGS}, 0},
        {666, {CM_SET_FLAGS}, 156},
        {668, {CM_CREATE_HE}, 156, {163}},
        {690, {CM_SET_FLAGS}, 0},
        {695, {CM_CREATE_HE}, 0, {164}},
        {696, {CM_SET_FLAGS}, 156},
        {699, {CM_TALENT}, 156},
        {700, {CM_RELATION}, 156},
        {701, {CM_SELL, CM_SELL}, 0},
        {703, {CM_RELATION}, 156},
        {705, {CM_AP}, 0},
        {706, {CM_SET_FLAGS}, 156},
        {707, {CM_ABSENCE}, 156},
    };
    // Ties the table to the number of handlers: a handler added without a row here fails at once.
    ASSERT_EQ(std::size(rows), size_t(OB_USE_HANDLERS));
    // The state below gives the handlers something to work on: an office for 362, 368 and 703,
    // illness bits for 382, attributes above 21 for 699 and a law for 555 and 557. Without it some
    // uses would be cancelled and their rows fail.
    master->officeType = 3;
    me->krankheit = 0x3;
    gm_SetI32(me, SP_AKTIONSPUNKTE, 10);
    gm_SetU8(master, SP_WAFFEN_ABNUTZUNG, 6);
    for (int a = 0; a < 5; ++a)
        rival->attribut[a] = 100;
    g_laws = {4};
    ObjektInst* store = gm_FindInBaum(gm_FirstObjekt(town.schmiede), PW_LAGER);
    ASSERT_TRUE(store);
    gm_AddObjekt(store->id, PW_HOLZ, 20);
    gm_AddObjekt(store->id, PW_BRETT, 30);
    // All rows run on the same town, and the user's effect bits are not cleared in between. Two
    // rows sharing a bit would therefore fail, the second use being refused.
    for (const Row& r : rows) {
        ASSERT_TRUE(ob_FindUseRow(r.kind)) << r.kind;
        // Seeding by kind keeps a row's draws independent of the rows before it.
        rnd_Seed(uint32_t(r.kind));
        restart();
        g_personAnswers = {town.rivale, town.meister};
        if (r.kind == 700)
            g_personAnswers = {town.meister};   // the owner is excluded
        g_prompts.clear();
        g_crimes.clear();
        ob_ClearLastUseResult();
        const ObItemDef* def = ob_FindItemDef(r.kind);
        ObItemUse u;
        u.object = give(me, r.kind);
        // Noted before the use, because an item without a duration may be gone afterwards.
        const int32_t objectId = u.object->id;
        ASSERT_EQ(ob_UseItem(me, &u), 1) << r.kind;
        step();
        // Counts per type, so repeated entries add up. Row 701 lists CM_SELL twice; if its
        // definition has no duration, the common step makes that three.
        std::map<int, int> want, got;
        for (int t : r.sent)
            ++want[t];
        // The common steps: the bit, then the activation or the unit taken.
        if (def->effectBit)
            ++want[CM_SET_FLAGS];
        // A timed item is activated through CM_APPLY_DELTA and stays with its owner, any other
        // loses a unit through CM_SELL.
        ++want[def->duration > 0 ? int(CM_APPLY_DELTA) : int(CM_SELL)];
        for (int t : types())
            ++got[t];
        // At least, not exactly: further commands of a type are allowed. A type that was never
        // sent reads as 0 from the map and fails.
        for (const auto& [type, n] : want)
            EXPECT_GE(got[type], n) << r.kind << ": command type " << type;
        EXPECT_EQ(events(), r.events) << r.kind;
        if (r.prompt) {
            ASSERT_FALSE(g_prompts.empty()) << r.kind;
            EXPECT_EQ(g_prompts[0], +r.prompt) << r.kind;
        }
        // A timed item must still be the same object, now active and with its full duration left.
        if (def->duration > 0) {
            const ObjektInst* o = gm_FindInListe(gm_ListOfId(me->id), r.kind);
            ASSERT_TRUE(o) << r.kind;
            EXPECT_EQ(int32_t(o->id), objectId);
            EXPECT_TRUE(ob_ItemActive(o)) << r.kind;
            EXPECT_EQ(ob_ItemRest(o), +def->duration) << r.kind;
        }
        // With no crime recorded -1 is compared, the value a definition without a crime must hold.
        // 555 and 557 commit the chosen law instead, which can only be 4 here because g_laws holds
        // nothing else.
        EXPECT_EQ(g_crimes.empty() ? -1 : g_crimes.back().law,
                  r.kind == 555 || r.kind == 557 ? 4 : def->crime) << r.kind;
        EXPECT_EQ(ob_UseResultCount(), 1) << r.kind << ": the local human sees his result once";
    }
}

// The attribute-modifier event's type data: two attributes, two changes, the hours.
TEST_F(ItemUse, AttributeEventsCarryTheirChanges)
{
    g_personAnswers = {town.rivale};
    ASSERT_EQ(use(me, 381), 1);
    // Points into the recorded stream, so the recording must not be restarted before the last
    // check below.
    const HtExecuted* e = nullptr;
    for (const HtExecuted& x : ht_Stream())
        if (x.record.type == CM_CREATE_HE)
            e = &x;
    ASSERT_TRUE(e);
    ASSERT_GE(e->attached.size(), 248u);
    const uint8_t* r = e->attached.data();
    int32_t person, hours;
    float c1, c2;
    // The attachment is a plain byte buffer, so wider values are copied out and not read through a
    // cast pointer. The person's id is at 8 and the type data begins at 88: two attribute bytes,
    // the two changes at 92 and 96, the hours at 100.
    std::memcpy(&person, r + 8, 4);
    std::memcpy(&c1, r + 88 + 4, 4);
    std::memcpy(&c2, r + 88 + 8, 4);
    std::memcpy(&hours, r + 88 + 12, 4);
    EXPECT_EQ(person, +rival->id);
    EXPECT_EQ(r[54], 2) << "flags";
    EXPECT_EQ(r[88], 0);
    EXPECT_EQ(r[89], 4);
    // The changes pair with the attribute bytes in order: attribute 0 drops by a sixth and
    // attribute 4 by a third, for 24 hours.
    EXPECT_FLOAT_EQ(c1, -1.0f / 6.0f);
    EXPECT_FLOAT_EQ(c2, -1.0f / 3.0f);
    EXPECT_EQ(hours, 24);
}

// The person pickers' filters as the table gives them.
TEST_F(ItemUse, PickerFilters)
{
    g_personAnswers = {town.meister};
    // The return code does not matter here, only the filter that the stub recorded.
    use(me, 359);
    ASSERT_EQ(g_filters.size(), 1u);
    EXPECT_EQ(+g_filters[0].personFlags, 0x402u) << "the other sex of a male user";
    EXPECT_EQ(+g_filters[0].categoryMask, 0xa7fdfbb6u);
    EXPECT_EQ(+g_filters[0].occupancy, 6);
    g_filters.clear();
    g_personAnswers = {town.rivale, town.meister};
    use(me, 361);
    ASSERT_EQ(g_filters.size(), 2u);
    EXPECT_EQ(+g_filters[1].options, 3);
    // The second question excludes the person given in the first answer, so one person cannot be
    // chosen twice; the next entry stays at the empty mark 0xFFFF.
    EXPECT_EQ(+g_filters[1].excluded[0], +town.rivale);
    EXPECT_EQ(+g_filters[1].excluded[1], 0xFFFF);
    g_filters.clear();
    // 664 asks for a building, so this filter comes through the map picker's stub.
    use(me, 664);
    ASSERT_EQ(g_filters.size(), 1u);
    EXPECT_EQ(+g_filters[0].categoryMask, 0xa0747980u);
    EXPECT_EQ(+g_filters[0].personFlags, 0x410u);
    EXPECT_EQ(+g_filters[0].occupancy, 4);
}

// Every handler used on the owner's model; a second model built alike and fed the
// commands the owner executed ends with the same digest (the items taken or active
// alike), sending and drawing nothing of its own.
TEST_F(ItemUse, ACopyFedTheUsesEndsAlike)
{
    // Run on both models with the same steps in the same order. It captures this, so after the
    // second SetUp it works on the new town and the new person pointers.
    const auto prepare = [this] {
        master->officeType = 3;
        me->krankheit = 0x3;
        gm_SetI32(me, SP_AKTIONSPUNKTE, 10);
        gm_SetU8(master, SP_WAFFEN_ABNUTZUNG, 6);
        for (int a = 0; a < 5; ++a)
            rival->attribut[a] = 100;
        g_laws = {4};
        ObjektInst* store = gm_FindInBaum(gm_FirstObjekt(town.schmiede), PW_LAGER);
        // A fatal failure here leaves only the lambda, not the test; the digest comparison after
        // the second run would then be reached with an incomplete model.
        ASSERT_TRUE(store);
        gm_AddObjekt(store->id, PW_HOLZ, 20);
        gm_AddObjekt(store->id, PW_BRETT, 30);
        // All items are handed out before the first digest, since adding them directly is not a
        // recorded command. Giving them one by one between the uses would change the owner's model
        // in a way the copy never receives.
        for (const ObUseRow& r : ob_UseRows)
            gm_AddObjekt(me->id, r.kind, 1);
    };
    prepare();
    const uint64_t start = lks_Digest();
    restart();
    int used = 0;
    for (const ObUseRow& r : ob_UseRows) {
        rnd_Seed(uint32_t(r.kind));
        g_personAnswers = {r.kind == 700 ? town.meister : town.rivale, town.meister};
        ObItemUse u;
        u.object = gm_FindInListe(gm_ListOfId(me->id), r.kind);
        ASSERT_TRUE(u.object) << r.kind;
        // A use that returns another code does not end the test; the total is checked after the
        // loop.
        used += ob_UseItem(me, &u) == 1;
        step();
    }
    ht_Record(false);
    EXPECT_GE(used, 30) << "most uses took effect";
    const uint64_t owner = lks_Digest();
    EXPECT_NE(owner, start);
    // Snapshot and stream are copied, because the SetUp below builds over the model and restarts
    // the recording.
    const std::vector<LksValue> ownerValues = lks_Snapshot();
    const std::vector<HtExecuted> stream = ht_Stream();
    ASSERT_FALSE(stream.empty());

    // Called by hand to build the second model inside one test; the framework still runs TearDown
    // once more at the end.
    TearDown();
    SetUp();
    prepare();
    // Checked before feeding, so that a later difference can only come from executing the stream.
    ASSERT_EQ(lks_Digest(), start) << "the second model is built alike";
    rnd_Seed(1);
    // The generator's state is compared after the feed; an unchanged state shows that executing
    // the commands drew no random number, so all draws were made by the sender.
    const uint32_t before = rnd_GetState();
    // The requested events are only counted on both models (their types are not
    // registered here), so no serial moves for them on either.
    const HtCopyRun run = ht_FeedCopy(stream, false);
    EXPECT_EQ(+run.sent, 0) << "the copy sends nothing";
    EXPECT_EQ(+run.refused, 0);
    EXPECT_EQ(rnd_GetState(), before) << "the copy draws nothing";
    // When the digests differ, the message compares the two snapshots to show where the models
    // part.
    EXPECT_EQ(lks_Digest(), owner) << lks_FindDivergence(ownerValues, lks_Snapshot(), "owner", "copy");
}

}  // namespace
