// A person's current action at his workplace: the change on every machine through
// command 71, the event's worker counters and the display table of the action types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "events/core/he_lists.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "town/sv_he_display.h"
#include "town/sv_town_life.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "tests/d3anim/anim_fixture.h"
#include "tests/townview/town_life_fixture.h"
#include "tests/townview/townview_wiring_fixture.h"
#include "town/init_location_hooks.h"
#include "town/lc_townview.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "town/sv_location_scripts.h"
#include "town/sv_pennants.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "world/init_scene.h"

namespace {

// Stands in for both handlers of each event type registered here, so running an event does nothing
// and what the tests observe comes from the joining and leaving code.
void none(HeEvent*) {}

// The aliases further down (ChangePlayerHE, HeDisplayTable) are this same class under another
// suite name. Derived fixtures must call its SetUp and TearDown, because the tests write into
// global tables that are put back here.
class TownLife : public WeatherTest {
protected:
    void SetUp() override
    {
        WeatherTest::SetUp();
        build();
    }
    void TearDown() override
    {
        // The persons are cut loose from their events before he_Exit closes the pool those handles
        // refer to.
        for (uint16_t n : men) {
            SpielerTab[n].hEvent = 0;
            SpielerTab[n].szene384 = 0;
        }
        // gm_GebProt hands out a const pointer to a shared prototype entry, which build() has
        // changed. Both codes go back while the town still exists, so this has to come before the
        // base TearDown.
        GebaeudeProt* proto = const_cast<GebaeudeProt*>(gm_GebProt(town.werkstatt->prot));
        proto->arbeiterCode[0] = codes[0];
        proto->arbeiterCode[1] = codes[1];
        he_Exit();
        // The base TearDown finds an open, empty event pool again.
        ASSERT_EQ(he_Init(), 0);
        WeatherTest::TearDown();
    }
    // Two workers of the player's workshop, one of each of its employee types.
    void build()
    {
        ASSERT_EQ(he_Init(), 0);
        // Numbering restarts at a fixed serial, so a second build() in the same test gives its
        // first event the same number. The lockstep tests compare two models and depend on that.
        he_SetNextSerial(1);
        // These are the types that the tests here create through event(). Type 21 is registered by
        // the one test that needs it.
        for (int t : {4, 20, 22, 40, 67})
            he_RegisterType(t, none, none);
        const GebaeudeProt* proto = gm_GebProt(town.werkstatt->prot);
        ASSERT_NE(proto, nullptr);
        men.clear();
        // Takes the first two used rows in table order that are neither the player nor of the
        // town's own kind. The order is fixed, so an identically built model picks the same two
        // men.
        for (const Spieler& s : SpielerTab)
            if (s.index != GM_NO_SPIELER && s.index != town.spieler && s.art != GM_KIND_STADT && men.size() < 2)
                men.push_back(s.index);
        ASSERT_EQ(men.size(), 2u);
        // Two distinct employee types for the two counters.
        codes[0] = proto->arbeiterCode[0];
        // Both codes must be saved before the next statement overwrites the second one, since
        // TearDown restores from here.
        codes[1] = proto->arbeiterCode[1];
        // The cast to uint8_t wraps 255 to 0, so the second code differs from the first for any
        // starting value.
        const_cast<GebaeudeProt*>(proto)->arbeiterCode[1] = uint8_t(codes[0] + 1);
        for (size_t k = 0; k < men.size(); ++k) {
            Spieler& s = SpielerTab[men[k]];
            s.hArbeit = gm_HandleOfGebaeude(town.werkstatt);
            // proto points at the entry just changed, so man 0 gets the first code and man 1 the
            // second. Man 0 is therefore counted in param[0] of an event and man 1 in param[1].
            s.dienerArt = proto->arbeiterCode[k];
            s.hEvent = 0;
            s.szene384 = 0;
        }
    }
    HeEvent* event(int type)
    {
        HeRequest r = tl_Request(type, SpielerTab[town.spieler].id, town.werkstatt);
        // A due time well ahead keeps the run time apart from Jetzt. If a test later finds the two
        // equal, leaving the event made it so.
        r.dueTime.tag += 30;
        r.data[0] = 17;     // a 16-bit prototype at byte 0
        return he_Create(&r);
    }
    Spieler& man(int k) { return SpielerTab[men[size_t(k)]]; }
    std::vector<uint16_t> men;
    uint8_t codes[2] = {};
};

// Returns a count and not a yes or no, so that a man entered twice in the slots shows up as 2.
int in(const HeEvent* e, int32_t id)
{
    int n = 0;
    for (int32_t x : e->extra)
        n += x == id;
    return n;
}

using ChangePlayerHE = TownLife;

TEST_F(ChangePlayerHE, JoinsAndLeavesWithTheCountersAndTheActionType)
{
    HeEvent* e = event(4);
    ASSERT_NE(e, nullptr);
    // The Apply function changes the model at once, without a command. A null event as the last
    // argument means that the man leaves his current one.
    sv_ApplyChangePlayerHE(nullptr, nullptr, men[0], e);
    sv_ApplyChangePlayerHE(nullptr, nullptr, men[1], e);
    EXPECT_EQ(in(e, man(0).id) + in(e, man(1).id), 2);
    EXPECT_EQ(e->param[0], 1);
    EXPECT_EQ(e->param[1], 1);
    EXPECT_EQ(man(0).hEvent, he_Handle(e));
    EXPECT_EQ(man(0).szene384, 4);
    // His own event again: nothing, not even a second slot.
    sv_ApplyChangePlayerHE(nullptr, nullptr, men[0], e);
    // Joining the event he is already in must not use up another slot, hence exactly 1 and not
    // just more than 0.
    EXPECT_EQ(in(e, man(0).id), 1);
    sv_ApplyChangePlayerHE(nullptr, nullptr, men[0], nullptr);
    EXPECT_EQ(in(e, man(0).id), 0);
    EXPECT_EQ(e->param[0], 0) << "recounted on leaving";
    // The other man is still in the event, so his counter must survive the recount.
    EXPECT_EQ(e->param[1], 1);
    EXPECT_EQ(man(0).hEvent, 0u);
    EXPECT_EQ(man(0).szene384, 0);
}

TEST_F(ChangePlayerHE, LeavingActsByTheEventType)
{
    // Each row is one event type with a single worker, who joins and leaves again. 99 marks a
    // state that must remain as it was, because -1 is itself an expected result.
    struct Case {
        int type;
        bool freed;
        int state;          // after the last one left; 99: unchanged
        bool due;           // its run time became now
    };
    const Case cases[] = {
        {20, false, 99, true},      // recount; the last one leaves: due now
        {22, true, 99, false},      // freed on this machine
        {40, false, -1, true},      // a harvest below stage 3 ends
        {67, false, 99, false},     // only the slot
    };
    for (const Case& c : cases) {
        HeEvent* e = event(c.type);
        ASSERT_NE(e, nullptr);
        // For type 22 the event is gone after the leave and e must not be read any more, so the
        // event is looked up again by its serial.
        const int32_t serial = e->serial;
        // State 1 is the common starting point. It lies below stage 3, so the harvest of type 40
        // goes from 1 to -1, while a row with 99 must still show 1 afterwards.
        e->state = 1;
        sv_ApplyChangePlayerHE(nullptr, nullptr, men[0], e);
        sv_ApplyChangePlayerHE(nullptr, nullptr, men[0], nullptr);
        HeEvent* after = he_FindSerial(serial);
        EXPECT_EQ(after == nullptr, c.freed) << c.type;
        // A freed event has no fields left to check, and its own expectation has already been
        // tested.
        if (!after)
            continue;
        EXPECT_EQ(in(after, man(0).id), 0) << c.type;
        EXPECT_EQ(after->state, c.state == 99 ? 1 : c.state) << c.type;
        EXPECT_EQ(gm_CompareTime(&after->runTime, &Jetzt) == 0, c.due) << c.type;
        he_Free(after);
    }
}

// Into a room after the working hours: the figure stays where it is, except in the
// buildings of categories 4, 19 and 29, which work at any hour.
TEST_F(ChangePlayerHE, AfterHoursNobodyMovesButInCategoriesFourNineteenTwentyNine)
{
    ObjektInst* room = gm_GetHauptraum(town.werkstatt);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(ch_OpenActions());
    ChCharacter* c = ch_Create();
    ASSERT_NE(c, nullptr);
    // The figure is in universe 0 while the room's scene is entered as universe 3 below, so going
    // into the room is a real change of place.
    c->universe = &d3_Universes[0];
    c->scriptId = -1;
    man(0).hFigur = ch_Handle(c);
    // init_ObjektSzene is a global table indexed by the room's prototype; the old value is kept
    // for the end of the test.
    const int8_t scene = init_ObjektSzene[room->prot];
    init_ObjektSzene[room->prot] = 3;       // the room's scene is loaded as universe 3
    GebaeudeProt* proto = const_cast<GebaeudeProt*>(gm_GebProt(town.werkstatt->prot));
    // The workshop's own category serves as the ordinary one in the first two rows. This holds as
    // long as it is not 4, 19 or 29, since the row with hour 22 expects no movement.
    const uint8_t kept = proto->kategorie;
    struct Case {
        int category, hour;
        bool moves;
    } cases[] = {
        {kept, 10, true}, {kept, 22, false}, {4, 22, true}, {19, 23, true}, {29, 5, true}, {7, 22, false},
    };
    for (const Case& k : cases) {
        proto->kategorie = uint8_t(k.category);
        Jetzt.stunde = k.hour;
        HeEvent* e = event(4);
        ASSERT_NE(e, nullptr);
        sv_ApplyChangePlayerHE(nullptr, room, men[0], e);
        // A move shows as queued actions on the figure. A null list means that he stays where he
        // is, though he still joins the event.
        EXPECT_EQ(c->actions != nullptr, k.moves) << "category " << k.category << " at " << k.hour;
        EXPECT_EQ(in(e, man(0).id), 1) << "he joins the event at any hour";
        // The list is emptied after each row, otherwise an action left by one row would look like
        // a move in the next.
        ch_FreeAllActions(c);
        // He leaves before the event is freed, so his hEvent does not keep a handle to a freed
        // event.
        sv_ApplyChangePlayerHE(nullptr, nullptr, men[0], nullptr);
        he_Free(e);
    }
    proto->kategorie = kept;
    init_ObjektSzene[room->prot] = scene;
    // His handle is cleared before the figure it names is deleted.
    man(0).hFigur = 0;
    ch_Delete(c);
    ch_CloseActions();
    Jetzt.stunde = 10;
}

TEST_F(ChangePlayerHE, AnUnknownPersonIsRefusedAndLogged)
{
    cmt_TakeLog();
    // No row of the persons table is in use under 800, so both ways in must refuse it: the direct
    // change logs the refusal, and the request below must not produce a command.
    sv_ApplyChangePlayerHE(nullptr, nullptr, 800, nullptr);
    EXPECT_TRUE(cmt_LogHas("sv_ChangePlayerHE(): no person 800"));
    const int32_t before = cm_RequCount;
    sv_RequestChangePlayerHE(nullptr, nullptr, 800, nullptr);
    EXPECT_EQ(cm_RequCount, before);
}

TEST_F(ChangePlayerHE, TheEventTypesReachItThroughCommand71)
{
    HeEvent* e = event(4);
    ASSERT_NE(e, nullptr);
    const int32_t before = cm_RequCount;
    sv_ChangePlayerHE(nullptr, nullptr, men[0], e);
    EXPECT_EQ(cm_RequCount, before + 1);
    // Sending and applying are separate steps. The sender's own model also waits for the command,
    // so that it changes in the same way as the others.
    EXPECT_EQ(in(e, man(0).id), 0) << "nothing changes before the command runs";
    cmt_Step();
    EXPECT_EQ(in(e, man(0).id), 1);
    EXPECT_EQ(man(0).szene384, 4);
    sv_ChangePlayerHE(nullptr, nullptr, men[0], e);
    // cm_RequCount does not go down when a command has run. Still being at before + 1 therefore
    // means that the second call sent nothing.
    EXPECT_EQ(cm_RequCount, before + 1) << "his current event: no command";
}

// The action events ask for persons and carts alike: a cart is where its puller is.
TEST_F(TownLife, ACartIsAtTheBuildingWhereItsFigureIs)
{
    ObjektInst* cart = town.karren;
    const uint32_t kept = cart->hFigur;
    const int32_t id = cart->id, shop = town.werkstatt->id;
    // Without a figure there is no place to compare, so the answer must be no, whatever else the
    // cart's record says.
    cart->hFigur = 0;
    EXPECT_FALSE(sv_IsThingAtBuilding(id, shop)) << "no figure";
    ChCharacter* c = ch_Create();
    ASSERT_NE(c, nullptr);
    cart->hFigur = ch_Handle(c);
    c->building = shop;
    EXPECT_TRUE(sv_IsThingAtBuilding(id, shop));
    // -1 stands for a figure in no building; the cart's own data is untouched, so the answer
    // follows the figure alone.
    c->building = -1;
    EXPECT_FALSE(sv_IsThingAtBuilding(id, shop));
    c->building = shop;
    // The same figure is lent to a person, which shows that the id passed in may belong to either
    // kind of thing.
    man(0).hFigur = ch_Handle(c);
    EXPECT_TRUE(sv_IsThingAtBuilding(man(0).id, shop)) << "a person as before";
    man(0).hFigur = 0;
    // Both borrowed handles are reset before ch_Delete, so nothing in the town refers to the
    // deleted figure.
    cart->hFigur = kept;
    ch_Delete(c);
}

using HeDisplayTable = TownLife;

TEST_F(HeDisplayTable, TheTypesRegisterInOrderAndTheTableRefusesPastItsEnd)
{
    ASSERT_GE(sv_HeDisplayCount(), 28);
    // Checks the first 18 positions. The order matters because sv_HeDisplayAt addresses entries by
    // position, whereas sv_HeDisplayOf searches by type.
    const int order[] = {67, 97, 98, 100, 101, 20, 21, 22, 40, 60, 63, 64, 72, 73, 108, 117, 3, 4};
    for (size_t i = 0; i < sizeof order / sizeof order[0]; ++i)
        EXPECT_EQ(sv_HeDisplayAt(int(i))->type, order[i]) << i;
    EXPECT_STREQ(sv_HeDisplayOf(22)->anim, "Trainieren");
    EXPECT_EQ(sv_HeDisplayOf(40)->protoPos, 16);
    cmt_TakeLog();
    EXPECT_EQ(sv_RegisterHeDisplay(118, "x", 0, 1, 159), 0) << "a position past 158";
    EXPECT_TRUE(cmt_LogHas("sv_RegisterHeDisplay(): bad entry for type 118"));
    // Fills the table to its limit with types that have no entry yet. By t = 48 each number from 1
    // to 48 has an entry, so the loop ends by then and never reaches the 166 tried afterwards.
    for (int t = 1; sv_HeDisplayCount() < SV_HE_DISPLAYS; ++t) {
        if (!sv_HeDisplayOf(t)) {
            ASSERT_EQ(sv_RegisterHeDisplay(t, nullptr, 0, 1, -1), 1);
        }
    }
    EXPECT_EQ(sv_RegisterHeDisplay(166, nullptr, 0, 1, -1), 0) << "the 49th";
    EXPECT_TRUE(cmt_LogHas("sv_RegisterHeDisplay(): table full, type 166 refused"));
    // The table is global and now holds the filler entries. It is emptied and registered afresh,
    // so later tests find the usual contents.
    sv_ClearHeDisplays();
    he_RegisterDisplays();
}

TEST_F(HeDisplayTable, StatusSymbolsAndTheRoleFollowTheCurrentEvent)
{
    HeEvent* e = event(4);
    ASSERT_NE(e, nullptr);
    sv_ApplyChangePlayerHE(nullptr, nullptr, men[0], e);
    int32_t ids[4] = {};
    ASSERT_EQ(sv_HeStatusTexts(&man(0), ids), 2);
    EXPECT_EQ(ids[0], 1279);
    // event() wrote 17 at the start of the type data, and the second text id is that number on top
    // of 223, which gives 240.
    EXPECT_EQ(ids[1], 223 + 17) << "the prototype at byte 0 of the type data";
    char role[SV_HE_ANIM_NAME] = "";
    Jetzt.stunde = 10;
    EXPECT_EQ(sv_HeAnimationFor(&man(0), town.werkstatt, role), 1);
    EXPECT_STREQ(role, "Produktion");
    Jetzt.stunde = 22;
    EXPECT_EQ(sv_HeAnimationFor(&man(0), town.werkstatt, role), 0) << "after the working hours";
    // The hour goes back to 10 so that the wrong building is the sole reason for the next refusal.
    Jetzt.stunde = 10;
    EXPECT_EQ(sv_HeAnimationFor(&man(0), town.schmiede, role), 0) << "not his workplace";
}

// One machine moves both workers into a production and one out again; a second model
// built alike is fed every command the first executed.
TEST_F(TownLife, WorkerLockstep)
{
    std::vector<cm_Command> stream;
    // The recording lambda captures nothing, since it has to serve as a plain executor function.
    // It reaches the stream and the real executor through these statics, which are assigned anew
    // on each run.
    static std::vector<cm_Command>* s_out;
    static cm_Executor s_real;
    s_out = &stream;
    s_real = cm_ExecTable[CM_CHANGE_PLAYER_HE];
    cm_SetExecutor(CM_CHANGE_PLAYER_HE, [](cm_Command* r, cm_CmdStatus* st) {
        const int rc = s_real(r, st);
        // A command is recorded after it has succeeded; a refused one changed nothing and must not
        // be replayed on the copy.
        if (rc == 0)
            s_out->push_back(*r);
        return rc;
    });
    HeEvent* e = event(4);
    ASSERT_NE(e, nullptr);
    sv_ChangePlayerHE(nullptr, nullptr, men[0], e);
    sv_ChangePlayerHE(nullptr, nullptr, men[1], e);
    cmt_Step();
    EXPECT_EQ(e->param[0] + e->param[1], 2);
    sv_ChangePlayerHE(nullptr, nullptr, men[1], nullptr);
    cmt_Step();
    // The real executor must be back before the replay. Otherwise the recorder would append to the
    // stream while the loop below walks over it.
    cm_SetExecutor(CM_CHANGE_PLAYER_HE, s_real);
    // Two joins and one leave.
    ASSERT_EQ(stream.size(), 3u);
    // The counters, snapshot and digest are taken by value now, because the event and the whole
    // first model are torn down next. With man 1 out again the counters are 1 and 0.
    const int32_t counters[2] = {e->param[0], e->param[1]};
    const std::vector<LksValue> owner = lks_Snapshot();
    const uint64_t digest = lks_Digest();

    for (uint16_t n : men)
        SpielerTab[n].hEvent = 0, SpielerTab[n].szene384 = 0;
    // The order repeats TearDown and SetUp by hand: the events go first, then the town is rebuilt,
    // and build() chooses the same men again and restarts the serials.
    he_Exit();
    WeatherTest::TearDown();
    WeatherTest::SetUp();
    build();
    HeEvent* copy = event(4);
    ASSERT_NE(copy, nullptr);
    for (cm_Command x : stream) {
        // The copy calls the executor directly and not from its queue, so the slot number recorded
        // on the owner does not apply here.
        x.slot = -1;
        EXPECT_EQ(cm_ExecTable[x.type](&x, nullptr), 0);
    }
    EXPECT_EQ(copy->param[0], counters[0]);
    EXPECT_EQ(copy->param[1], counters[1]);
    // The snapshots are compared value by value, which can point to the place of a difference. The
    // digest after it just tells whether there is one.
    EXPECT_EQ(lks_FindDivergence(owner, lks_Snapshot(), "owner", "copy"), "");
    EXPECT_EQ(lks_Digest(), digest);
}

// A production of one machine only (a local event): the copy has no such event, yet
// its workers' action types end alike. One stays in it, the other moves on to a
// training both machines share.
TEST_F(TownLife, WorkerLockstepWithALocalEvent)
{
    std::vector<cm_Command> stream;
    static std::vector<cm_Command>* s_out;
    static cm_Executor s_real;
    s_out = &stream;
    s_real = cm_ExecTable[CM_CHANGE_PLAYER_HE];
    cm_SetExecutor(CM_CHANGE_PLAYER_HE, [](cm_Command* r, cm_CmdStatus* st) {
        const int rc = s_real(r, st);
        if (rc == 0)
            s_out->push_back(*r);
        return rc;
    });
    HeRequest lr = tl_Request(4, SpielerTab[town.spieler].id, town.werkstatt);
    lr.flags = HE_F_LOCAL;
    lr.dueTime.tag += 30;
    HeEvent* local = he_Create(&lr);
    ASSERT_NE(local, nullptr);
    // Read after the local event was made, so it is the serial the shared training will get. The
    // copy has to start from the same number for the command to find its event.
    const int32_t sharedSerial = he_NextSerial();
    HeEvent* training = event(22);
    ASSERT_NE(training, nullptr);
    ASSERT_EQ(training->serial, sharedSerial);
    sv_ChangePlayerHE(nullptr, nullptr, men[0], local);
    sv_ChangePlayerHE(nullptr, nullptr, men[1], local);
    cmt_Step();
    // One command takes him from the local event to the shared one, with no leave in between. That
    // is why three commands are expected in all.
    sv_ChangePlayerHE(nullptr, nullptr, men[1], training);
    cmt_Step();
    cm_SetExecutor(CM_CHANGE_PLAYER_HE, s_real);
    ASSERT_EQ(stream.size(), 3u);
    EXPECT_EQ(man(0).szene384, 4);
    EXPECT_EQ(man(1).szene384, 22);
    const std::vector<LksValue> owner = lks_Snapshot();
    const uint64_t digest = lks_Digest();

    for (uint16_t n : men)
        SpielerTab[n].hEvent = 0, SpielerTab[n].szene384 = 0;
    he_Exit();
    WeatherTest::TearDown();
    WeatherTest::SetUp();
    build();
    // Must follow build(), which sets the next serial back to 1.
    he_SetNextSerial(sharedSerial);     // the local event's serial was taken here too
    HeEvent* copy = event(22);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->serial, sharedSerial);
    for (cm_Command x : stream) {
        x.slot = -1;
        EXPECT_EQ(cm_ExecTable[x.type](&x, nullptr), 0);
    }
    // The copy cannot look up the event to learn its type. The action type must therefore get
    // there with the command itself.
    EXPECT_EQ(man(0).szene384, 4) << "working in an event this machine does not have";
    EXPECT_EQ(in(copy, man(1).id), 1);
    EXPECT_EQ(lks_FindDivergence(owner, lks_Snapshot(), "owner", "copy"), "");
    EXPECT_EQ(lks_Digest(), digest);

    // Ending the action where only the owner has the event: the copy clears the type too.
    cm_Command end = stream.front();
    // The first recorded command put man 0 into the local event. With -1 at offset 24 and 0 at
    // offset 28, the same command becomes his leave.
    cm_SetI32(&end, 24, -1);
    cm_SetI32(&end, 28, 0);
    end.slot = -1;
    EXPECT_EQ(cm_ExecTable[end.type](&end, nullptr), 0);
    EXPECT_EQ(man(0).szene384, 0);
}

// ---- Location scripts ------------------------------------------------------------

// Nine idle workers in the workshop, each with a figure standing in it.
class LocationScripts : public TownLife {
protected:
    void SetUp() override
    {
        TownLife::SetUp();
        char l[64];
        // The folder name comes from the building's prototype and is part of each script file name
        // that file() puts together.
        init_GetLocationName(town.werkstatt->prot, l, sizeof l);
        folder = l;
        // Rows are taken from the top end of the table, away from the town's own persons, and each
        // must be free. Nine is one more than the eight variants of a role.
        for (int i = GM_MAX_SPIELER - 1; workers.size() < 9; --i) {
            Spieler& s = SpielerTab[i];
            ASSERT_EQ(s.index, GM_NO_SPIELER);
            ASSERT_NE(tl_AddWorker(i, 70000 + i, town.werkstatt), nullptr);
            workers.push_back(uint16_t(i));
        }
        // Looks up the part after the last backslash among the scripts held in memory. For a path
        // without a backslash find_last_of gives npos, which plus 1 is 0, so the whole path is the
        // name.
        town_LocHooks.fileExists = [](const char* path) {
            std::string p = path;
            return MemoryScripts::s_files.count(p.substr(p.find_last_of('\\') + 1)) > 0;
        };
    }
    void TearDown() override
    {
        for (uint16_t n : workers) {
            // The figure is deleted first, because its handle is lost once the row is reset.
            if (ChCharacter* c = ch_FromHandle(SpielerTab[n].hFigur))
                ch_Delete(c);
            SpielerTab[n] = Spieler{};
            // A cleared row does not count as free by itself; SetUp expects GM_NO_SPIELER there.
            SpielerTab[n].index = GM_NO_SPIELER;
        }
        // The list of persons present still names the workers just removed, so it is emptied.
        sv_PersonsPresent.count = 0;
        TownLife::TearDown();
    }
    // Role, variant number and folder make the name: role "pause" with variant 3 gives "pause3_",
    // then the folder, then ".esc".
    std::string file(const char* role, int j) const
    {
        return std::string(role) + std::to_string(j) + "_" + folder + ".esc";
    }
    // Follows person, figure and script id to the script's name. An empty name is returned if any
    // of these links is missing.
    const char* scriptName(uint16_t n) const
    {
        const ChCharacter* c = ch_FromHandle(SpielerTab[n].hFigur);
        const EvtScript* sc = c && c->scriptId != -1 ? evt_FindScriptById(c->scriptId) : nullptr;
        return sc ? sc->name : "";
    }
    std::string folder;
    std::vector<uint16_t> workers;
};

TEST_F(LocationScripts, TheNinthOfARoleGetsVariantEightAndPlaysVariantZeroWithoutIt)
{
    MemoryScripts scripts(false);
    // Variants 0 to 7 have a file and variant 8 has none, so the ninth worker is forced onto the
    // fallback.
    for (int j = 0; j < 8; ++j)
        MemoryScripts::s_files[file("pause", j)] = "void main(string who)\n{\n}\n";
    Jetzt.stunde = 10;
    sv_CollectPersonsInBuilding(town.werkstatt);
    ASSERT_GE(sv_PersonsPresent.count, 9);
    sv_UpdateLocationScripts(town.werkstatt);
    std::vector<std::string> names;
    for (uint16_t n : workers)
        names.push_back(scriptName(n));
    // Index order: the workers were made from the top of the table down.
    std::sort(names.begin(), names.end());
    int zero = 0;
    for (const std::string& n : names) {
        EXPECT_NE(n.find("locations\\" + folder + "\\pause"), std::string::npos) << n;
        zero += n.find(file("pause", 0)) != std::string::npos;
    }
    // One worker holds variant 0 by right and the ninth falls back to it, which makes two.
    EXPECT_EQ(zero, 2) << "variant 8 has no file: the ninth plays variant 0";
    EXPECT_EQ(sv_RoleVariant("pause"), 8) << "all eight taken";
}

TEST_F(LocationScripts, RolesByActionAndPlace)
{
    MemoryScripts scripts;
    Spieler& a = SpielerTab[workers[0]];
    char role[SV_HE_ANIM_NAME];
    Jetzt.stunde = 10;
    struct Case {
        uint8_t action, beruf, diener;
        uint32_t status;
        const char* role;
    } cases[] = {
        {0, 0, 0, 0, "pause"},
        {0, 3, 0, 0, "meister"},
        {0, 0, 28, 1, "faulenzen"},
        {4, 0, 0, 0, "Produktion"},
        {22, 0, 0, 0, "Trainieren"},
    };
    // hEvent is not set in these rows: the role follows from the action type, and for action 0
    // from the person's own fields. The worker is changed in place, so each row writes all four.
    for (const Case& c : cases) {
        a.szene384 = c.action;
        a.beruf = c.beruf;
        a.dienerArt = c.diener;
        a.status = c.status;
        EXPECT_TRUE(sv_LocationRole(&a, town.werkstatt, role, sizeof role)) << c.role;
        EXPECT_STREQ(role, c.role);
    }
    a.szene384 = 0;
    a.beruf = 0;
    a.dienerArt = 0;
    a.status = 0;
    a.hWohnung = gm_HandleOfGebaeude(town.wohnsitz);
    // The residence of the fixture need not be of category 1, and the role is checked in that case
    // alone.
    if (gm_GebKategorie(town.wohnsitz->prot) == 1) {
        EXPECT_TRUE(sv_LocationRole(&a, town.wohnsitz, role, sizeof role));
        EXPECT_STREQ(role, "bewohner");
    }
    a.hWohnung = 0;
}

// The building's category and the shown room decide whether a role is taken.
TEST_F(LocationScripts, RoleRulesByCategory)
{
    MemoryScripts scripts;
    he_RegisterType(21, none, none);
    Spieler& a = SpielerTab[workers[0]];
    ChCharacter* c = ch_FromHandle(a.hFigur);
    ASSERT_NE(c, nullptr);
    GebaeudeProt* proto = const_cast<GebaeudeProt*>(gm_GebProt(town.werkstatt->prot));
    const uint8_t kept = proto->kategorie;
    ObjektInst room{};
    // The figure's room and the shown room are matched by id. This local object is enough, as it
    // carries an id and a prototype.
    room.id = 990001;
    c->room = room.id;
    Jetzt.stunde = 10;
    struct Case {
        int category, roomProt, action;
        bool done, guest;
        const char* role;       // "" none
        bool taken;
    } cases[] = {
        {22, 288, 0, false, false, "besucher", true},
        {22, 288, 0, false, true, "pause", true},           // a guest of the house is no visitor
        {13, 0, 22, false, false, "Trainieren", true},      // the tavern without a room: while it runs
        {13, 0, 22, true, false, "Trainieren", false},
        {13, 55, 22, true, false, "Trainieren", true},      // in the tavern's own room at any stage
        {18, 0, 4, false, false, "Produktion", true},
        {18, 0, 4, true, false, "Produktion", false},       // a finished production plays nothing
        {8, 221, 21, true, false, "Getier", true},          // catching in its room always
    };
    for (const Case& k : cases) {
        proto->kategorie = uint8_t(k.category);
        room.prot = uint16_t(k.roomProt);
        sv_CurRoom = k.roomProt ? &room : nullptr;
        HeEvent* e = k.action ? event(k.action) : nullptr;
        if (k.action) {
            ASSERT_NE(e, nullptr) << k.action;
        }
        // State 2 is a completed event and state 1 a running one.
        if (e)
            e->state = k.done ? 2 : 1;
        a.hEvent = e ? he_Handle(e) : 0;
        a.szene384 = uint8_t(k.action);
        a.stateFlags = k.guest ? 0x1000 : 0;
        char role[SV_HE_ANIM_NAME];
        const bool taken = sv_LocationRole(&a, town.werkstatt, role, sizeof role);
        // The role's name and the answer are checked apart, since a refused role is still written
        // out. In the tavern without a room a finished training gives "Trainieren" together with
        // false.
        EXPECT_STREQ(role, k.role) << "category " << k.category << ", room " << k.roomProt;
        EXPECT_EQ(taken, k.taken) << "category " << k.category << ", room " << k.roomProt << ", " << k.role;
        a.hEvent = 0;
        if (e)
            he_Free(e);
    }
    // The global points at a local variable and must be cleared before the test returns.
    sv_CurRoom = nullptr;
    a.szene384 = 0;
    a.stateFlags = 0;
    proto->kategorie = kept;
}

TEST_F(LocationScripts, TrainingPlaysInItsOwnFolderAndWorkStopsAfterHours)
{
    MemoryScripts scripts;
    MemoryScripts::s_files["Trainieren0_Training_Allgemein.esc"] = "void main(string who)\n{\n}\n";
    MemoryScripts::s_files[file("Produktion", 0)] = "void main(string who)\n{\n}\n";
    Spieler& a = SpielerTab[workers[0]];
    Spieler& b = SpielerTab[workers[1]];
    a.szene384 = 22;
    b.szene384 = 4;
    Jetzt.stunde = 10;
    // The list is filled by hand, so exactly these two are given scripts and the other seven
    // workers take no variants.
    sv_PersonsPresent.count = 2;
    sv_PersonsPresent.persons[0] = workers[0];
    sv_PersonsPresent.persons[1] = workers[1];
    sv_UpdateLocationScripts(town.werkstatt);
    EXPECT_NE(std::string(scriptName(workers[0])).find("locations\\Training_Allgemein\\Trainieren0_"),
              std::string::npos);
    EXPECT_NE(std::string(scriptName(workers[1])).find("Produktion0_"), std::string::npos);
    Jetzt.stunde = 22;
    // The second update has to stop a script that is already playing, not merely decline to start
    // one.
    sv_UpdateLocationScripts(town.werkstatt);
    EXPECT_STREQ(scriptName(workers[1]), "") << "past the working hours the work script stops";
    EXPECT_NE(std::string(scriptName(workers[0])).find("Trainieren"), std::string::npos) << "training any hour";
    a.szene384 = b.szene384 = 0;
}

// ---- Pennants and smoke -----------------------------------------------------------

class TownNodes : public TownLife {
protected:
    // The buildings belong to the town and the nodes to the test, so the links are cut before the
    // town is torn down.
    void TearDown() override
    {
        for (GebaeudeInst* b : bound)
            b->hNode = 0;
        TownLife::TearDown();
    }
    // Gives a building a scene node of its own and remembers the building, so that TearDown can
    // undo the link.
    D3SceneObject* bind(GebaeudeInst* b)
    {
        D3SceneObject* node = d3_SpawnObject(D3_GROUP, "building");
        d3_LinkObject(node);
        b->hNode = d3_CharacterNodeHooks.handleOf(node);
        bound.push_back(b);
        return node;
    }
    static int count(D3SceneObject* node, const char* name)
    {
        int n = 0;
        // The callback cannot capture anything, so the name searched for and the counter travel
        // together through the user pointer.
        std::pair<const char*, int*> q(name, &n);
        d3_ForEachObject(node->universe, node, D3M_ALL | D3M_ONLY, [](D3SceneObject* o, void* user) -> int8_t {
            auto* w = static_cast<std::pair<const char*, int*>*>(user);
            *w->second += std::strstr(o->name, w->first) != nullptr;
            return 1;
        }, &q);
        return n;
    }
    std::vector<GebaeudeInst*> bound;
};

using Pennants = TownNodes;

TEST_F(Pennants, HumanOwnersFlyThemComputerOwnersDoNot)
{
    anim_Box("sp_WIMPEL", {-5, 0, -1}, {5, 20, 1});
    GebaeudeInst* b = town.werkstatt;
    D3SceneObject* node = bind(b);
    tl_AddDummy(node, "dummy_FAHNE", 0, 100, 0);
    tl_AddDummy(node, "DUMMY_fahne", 50, 100, 0);
    Spieler& owner = SpielerTab[b->besitzer];
    const uint8_t art = owner.art;
    // The computer-run owner comes first, while no pennants hang yet, so a count of 0 shows that
    // none were made.
    owner.art = AI_NPC;
    sv_CreatePennants(b);
    EXPECT_EQ(count(node, "sp_WIMPEL"), 0) << "a computer-run owner";
    owner.art = PLAYER;
    sv_CreatePennants(b);
    EXPECT_EQ(count(node, "sp_WIMPEL"), 2) << "one a pennant place, the name in any case";
    EXPECT_EQ(sv_RemovePennants(b), 2);
    EXPECT_EQ(count(node, "sp_WIMPEL"), 0);
    // More than one round's 32 are all removed.
    for (int i = 0; i < 40; ++i)
        ASSERT_NE(anim_Mesh("sp_WIMPEL", "sp_WIMPEL", {0, 0, 0}, node), nullptr);
    // 40 is one full round of 32 and a rest of 8. A removal that stopped after one round would
    // return 32 and leave 8 hanging.
    EXPECT_EQ(sv_RemovePennants(b), 40);
    EXPECT_EQ(count(node, "sp_WIMPEL"), 0);
    owner.art = art;
}

// The chosen arms: every pennant of the owner's buildings takes set (arms + 102) mod 256,
// his carts set (arms - 1433); arms 0 and 1433 leave the carts as they are.
TEST_F(Pennants, ArmsOnPennantsAndCartsButZeroAndTheFirstKeepTheCarts)
{
    D3StockMesh* stock = anim_Box("sp_WIMPEL", {-5, 0, -1}, {5, 20, 1});
    ASSERT_NE(stock, nullptr);
    // Ten sets of empty names: a choice shows in the instance, no texture is read.
    char (*const keptNames)[64] = stock->setNames;
    const int keptSets = stock->setCount;
    // Room for ten sets of 64-character names for each material, with at least one material
    // assumed so that the buffer is not empty.
    std::vector<char> names(size_t(64 * 10 * (stock->materialCount > 0 ? stock->materialCount : 1)), 0);
    // The mesh now points into a buffer owned by this test. The old pointer and count must be back
    // before the function returns.
    stock->setNames = reinterpret_cast<char(*)[64]>(names.data());
    stock->setCount = 10;
    GebaeudeInst* b = town.werkstatt;
    D3SceneObject* node = bind(b);
    D3SceneObject* pennant = anim_Mesh("sp_WIMPEL", "sp_WIMPEL", {0, 0, 0}, node);
    D3SceneObject* body = anim_Mesh("cart", "sp_WIMPEL", {0, 0, 0});
    ASSERT_NE(pennant, nullptr);
    ASSERT_NE(body, nullptr);
    ChCharacter* c = ch_Create();
    ASSERT_NE(c, nullptr);
    c->universe = &d3_Universes[0];
    c->body = body;
    Spieler& owner = SpielerTab[b->besitzer];
    const uint8_t art = owner.art;
    const int32_t wappen = owner.wappen, cartOwner = town.karren->owner;
    const uint32_t cartFigure = town.karren->hFigur;
    owner.art = PLAYER;
    town.karren->owner = owner.id;
    town.karren->hFigur = ch_Handle(c);
    struct Case {
        int32_t wappen;
        int pennantSet, cartSet;    // -1: as before
    } cases[] = {
        {1436, 2, 3}, {1433, -1, -1}, {0, -1, -1}, {1434, 0, 1},
    };
    for (const Case& k : cases) {
        // Read again for each row, because the sets chosen by one row are the starting point of
        // the next.
        const int cartBefore = body->chosen->textureSet, pennantBefore = pennant->chosen->textureSet;
        owner.wappen = k.wappen;
        sv_ApplyWappen(owner.index);
        // Arms 1436 give 1538 mod 256 = 2 for the pennant and 1436 - 1433 = 3 for the cart. Arms
        // 1433 give 255 and arms 0 give 102, both beyond the ten sets, so the pennant keeps its
        // set.
        EXPECT_EQ(pennant->chosen->textureSet, k.pennantSet < 0 ? pennantBefore : k.pennantSet) << k.wappen;
        EXPECT_EQ(body->chosen->textureSet, k.cartSet < 0 ? cartBefore : k.cartSet) << k.wappen;
    }
    town.karren->hFigur = cartFigure;
    town.karren->owner = cartOwner;
    owner.wappen = wappen;
    owner.art = art;
    // The body was made by the test and not by the figure, so it is detached before the figure is
    // deleted.
    c->body = nullptr;
    ch_Delete(c);
    stock->setNames = keptNames;
    stock->setCount = keptSets;
}

using ChimneySmoke = TownNodes;

TEST_F(ChimneySmoke, ProductionStartsItCompletionStopsItCategorySevenNever)
{
    MemoryScripts scripts;
    GebaeudeInst* b = town.werkstatt;
    D3SceneObject* node = bind(b);
    tl_AddDummy(node, "dummy_RAUCH_0", 0, 300, 0);
    // The position in the building array is also the index into sv_SmokeScript, where -1 means
    // that no smoke is running.
    const int slot = int(b - lpGebaeudeINST);
    sv_SmokeScript[slot] = -1;
    Jetzt.stunde = 10;
    sv_StartSmoke(b);
    EXPECT_EQ(sv_SmokeScript[slot], -1) << "nobody produces";
    HeEvent* e = event(4);
    ASSERT_NE(e, nullptr);
    sv_ApplyChangePlayerHE(nullptr, nullptr, men[0], e);
    sv_StartSmoke(b);
    EXPECT_NE(sv_SmokeScript[slot], -1) << "production";
    e->state = 2;
    // The same call also ends smoke: with the event at state 2 it finds no running production and
    // stops the script started above.
    sv_StartSmoke(b);
    EXPECT_EQ(sv_SmokeScript[slot], -1) << "complete";
    // Production is running again but the smoke is still off, so this step tests that a late hour
    // prevents a start.
    e->state = 1;
    Jetzt.stunde = 22;
    sv_StartSmoke(b);
    EXPECT_EQ(sv_SmokeScript[slot], -1) << "not started after the working hours";
    // Back in working hours with production running, so category 7 is the one thing left that can
    // hold the smoke back.
    Jetzt.stunde = 10;
    GebaeudeProt* p = const_cast<GebaeudeProt*>(gm_GebProt(b->prot));
    const uint8_t kept = p->kategorie;
    p->kategorie = 7;
    sv_StartSmoke(b);
    EXPECT_EQ(sv_SmokeScript[slot], -1) << "category 7";
    p->kategorie = kept;
}

}  // namespace

