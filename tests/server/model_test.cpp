// The server's model beside a client's: the same records through the client's table and
// the server's, compared field by field apart from what the server leaves out (names).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "server/srv_exec.h"
#include "server/srv_thread.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/tiny_town.h"
#include "world/cm_hooks.h"
#include "world/cm_markt.h"
#include "world/cm_queue.h"
#include "world/gm_hooks.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/scr_persons_hooks.h"
#include "world/ob_item_table.h"

namespace {

// SetUp and AsServer build from this one seed, so two snapshots taken around a rebuild can differ
// only by what the records in between did.
constexpr uint32_t kSeed = 4242;

// There is one global model, so client and server run one after the other, never side by side. A
// test runs its records as a client, keeps a snapshot, calls AsServer to rebuild the town in place
// and runs them again.
class SrvModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(tt_OpenModel());
        lks_RegisterScriptExecutors();
        ASSERT_TRUE(tt_Build(&town, kSeed));
    }
    void TearDown() override
    {
        // The hook, the executors and the server rules are global and outlive the test. They are
        // put back here so that the next test starts as a client again.
        gm_Hooks.text = tt_Text;
        srv_ResetExecutors();
        cm_SetServerRules(false);
    }
    // The model built again from the seed, as the server loads it: no texts.
    void AsServer()
    {
        // The town is built while the text hook is still in place; only what runs after this
        // function does without texts.
        ASSERT_TRUE(tt_Build(&town, kSeed));
        gm_Hooks.text = nullptr;
    }
    TinyTown town;
};

// What the server leaves out on purpose.
std::vector<LksValue> withoutNames(std::vector<LksValue> v)
{
    std::vector<LksValue> out;
    // Only the two text fields of the table "spieler" are dropped. A field called "name" in
    // another table stays in the comparison.
    for (LksValue& x : v)
        if (!(x.table == "spieler" && (x.field == "vorname" || x.field == "name")))
            out.push_back(std::move(x));
    return out;
}

TEST_F(SrvModel, PersonsCreatedInOnePassHaveTheClientsIdsAndAttributesButNoNames)
{
    // The loops below take these records by reference, so what the client run writes into them is
    // still there when the server gets them.
    std::vector<cm_Command> stream = {lks_CreateChr(5, -1, -1, 30, -1, 3, 2),
                                      lks_CreateChr(5, -1, -1, 19, -1, 7, 1)};
    std::vector<int32_t> ids;
    // The client runs them as the server has stamped them: identifier and seed in the record.
    for (cm_Command& r : stream) {
        // Plays the server's stamp: the next free identifier goes into the record before the
        // executor sees it.
        cm_SetI32(&r, 16, NaechsteId);
        ASSERT_EQ(cm_ExecTable[11](&r, nullptr), 0);
        ids.push_back(cm_I32(&r, 16));
    }
    // Must be taken before AsServer, which overwrites the model the client run has just filled.
    std::vector<LksValue> client = lks_Snapshot();
    std::vector<int> made;
    for (int32_t id : ids) {
        const Spieler* sp = gm_GetSpieler(id);
        ASSERT_NE(sp, nullptr);
        EXPECT_NE(sp->vorname[0], 0) << "the client names its persons";
    }

    AsServer();
    // Same records, same order, identifiers already inside. The server has to create its persons
    // under exactly these ids for the lookups below to find them.
    for (cm_Command& r : stream)
        ASSERT_EQ(srv_Execute(&r, nullptr), 0);
    std::vector<LksValue> server = lks_Snapshot();
    for (int32_t id : ids) {
        const Spieler* sp = gm_GetSpieler(id);
        ASSERT_NE(sp, nullptr) << "person " << id;
        EXPECT_EQ(sp->vorname[0], 0);
        EXPECT_EQ(sp->name[0], 0);
    }
    // Names are removed from both lists, not just from the client's, so that the lists still match
    // entry by entry.
    EXPECT_EQ(lks_FindDivergence(withoutNames(client), withoutNames(server), "client", "server"), "");
}

TEST_F(SrvModel, RowsWithoutEffectTouchNothingWhateverTheirPayload)
{
    const int types[] = {4, 28, 29, 32, 34, 35, 36, 37, 38, 39, 40, 41, 42, 46, 55, 60, 62,
                         63, 64, 65, 66, 67, 70, 71, 72, 75, 77, 82, 85, 86, 88, 95, 101, 105};
    std::vector<LksValue> before = lks_Snapshot();
    for (int type : types) {
        // The fills give extreme field values: as a signed 32-bit field, 0xFF reads as -1 and 0x41
        // as 1094795585, so an executor that used an id or index from the payload would be handed
        // one far out of range.
        for (uint8_t fill : {uint8_t(0), uint8_t(0xFF), uint8_t(0x41)}) {
            cm_Command r = cm_Blank(type);
            std::memset(r.payload, fill, sizeof r.payload);
            r.length = uint16_t(cm_WireLength(&r));
            EXPECT_EQ(srv_Execute(&r, nullptr), 0) << "type " << type;
        }
    }
    // Compared once, after all 34 types with 3 fills each, 102 records. A divergence names the
    // field but not the type that caused it; narrow the list to find it.
    EXPECT_EQ(lks_FindDivergence(before, lks_Snapshot(), "before", "after"), "");
}

TEST_F(SrvModel, MarketRowsChangeOnTheClientButNotOnTheServer)
{
    const uint16_t prot = town.karren->prot;
    // Makes sure market 0 trades the cart's ware. If no row has it, the last row is overwritten
    // with an empty one at price 10. It is called again after AsServer because the rebuild starts
    // the market afresh.
    auto ensureRow = [prot] {
        if (!gm_GetMarktRaum(0, prot)) {
            MarktZeile& z = Maerkte[0].zeile[GM_MARKT_ZEILEN - 1];
            std::memset(&z, 0, sizeof z);
            z.ware = prot;
            z.preis = 10.0f;
        }
    };
    ensureRow();
    cm_Command add = cm_Blank(CM_ADD_MARKTRAUM);
    // The record's fields: market index as a byte at 16, ware as 16 bits at 17, price difference
    // as a float at 43.
    cm_SetU8(&add, 16, 0);
    cm_SetU16(&add, 17, prot);
    cm_SetF32(&add, 43, 5.0f);          // price difference
    add.length = uint16_t(cm_WireLength(&add));
    // A copy, not a pointer, because the executor changes the row in place. With the row made
    // above the price goes from 10 to 15.
    MarktZeile row = *gm_GetMarktRaum(0, prot);
    ASSERT_EQ(cm_ExecTable[CM_ADD_MARKTRAUM](&add, nullptr), 0);
    // The unary plus passes the price as a value, so the macro binds no reference to the field
    // inside the row.
    EXPECT_EQ(+gm_GetMarktRaum(0, prot)->preis, row.preis + 5.0f);

    AsServer();
    ensureRow();
    // Taken again from the rebuilt model; the copy from the client run belongs to a market that no
    // longer exists.
    row = *gm_GetMarktRaum(0, prot);
    std::vector<LksValue> before = lks_Snapshot();
    EXPECT_EQ(srv_Execute(&add, nullptr), 0);
    // The row is compared byte by byte, the snapshot then covers the rest of the model.
    EXPECT_EQ(std::memcmp(gm_GetMarktRaum(0, prot), &row, sizeof row), 0);
    EXPECT_EQ(lks_FindDivergence(before, lks_Snapshot(), "before", "after"), "");
}

TEST_F(SrvModel, CrimeIsAcceptedAndNothingStored)
{
    std::vector<LksValue> before = lks_Snapshot();
    cm_Command crime = cm_Blank(34);
    cm_SetI32(&crime, 16, 991);         // the crime id the server stamped
    // Type 34 is also in the list of rows without effect, but there with filler. Here it names a
    // person who exists, so that an executor which looks him up would find him.
    cm_SetI32(&crime, 20, SpielerTab[town.spieler].id);
    crime.length = uint16_t(cm_WireLength(&crime));
    EXPECT_EQ(srv_Execute(&crime, nullptr), 0);
    EXPECT_EQ(lks_FindDivergence(before, lks_Snapshot(), "before", "after"), "");
}

// Carried items wear off in the server's time command as in every client's: the server's
// install fills the step, and leaves out only what a worn-off item asks of a player's own
// machine (his note, the commands that take the unit).
TEST_F(SrvModel, ItemsWearOffOnTheServerAsOnTheClients)
{
    // The hook below is a lambda without captures and can count only in something static. The
    // count is set to 0 before use because a static keeps its value when the test is repeated.
    static int s_told;
    // The step moves Jetzt forward, so give() returns to this time and both runs start at the same
    // minute.
    const GameTime start = Jetzt;
    const int32_t owner = SpielerTab[town.spieler].id;
    auto give = [&] {
        Jetzt = start;
        // Sets the expiry pass back to its first slots. Without this the server's run would go on
        // where the client's stopped and look at other persons.
        ob_ResetExpiry();
        // The three kinds are marked as items inside give(), before anything is added, so that the
        // setup holds for the rebuilt model too.
        lpObjektePROT[341].art = OB_ITEM_KIND;
        lpObjektePROT[554].art = OB_ITEM_KIND;
        lpObjektePROT[353].art = OB_ITEM_KIND;
        ObjektInst* soon = gm_AddObjekt(owner, 341, 1);
        ObjektInst* later = gm_AddObjekt(owner, 554, 1);
        ObjektInst* once = gm_AddObjekt(owner, 353, 1);
        ASSERT_TRUE(soon && later && once);
        // Three durations against a step of 10 minutes: 5 runs out, 500 has 490 left, and 0 never
        // becomes active.
        ob_SetItemState(soon, true, 5, -1, Jetzt);
        ob_SetItemState(later, true, 500, -1, Jetzt);
        ob_SetItemState(once, true, 0, -1, Jetzt);
    };
    auto step = [&](bool server) {
        cm_Command r = cm_Blank(CM_SET_TIME);
        r.slot = -1;
        r.sender = uint8_t(CM_SENDER_SERVER);
        // The new time is worked out on a copy. Jetzt itself must be moved by the executor, since
        // that is what is being tested.
        GameTime t = Jetzt;
        gm_AddTime(&t, 0, 10, 0);
        std::memcpy(cm_Bytes(&r, 16), &t, sizeof t);
        r.length = uint16_t(cm_WireLength(&r));
        // The client's way is the command table directly, the server's is srv_Execute; the record
        // is the same for both.
        return server ? srv_Execute(&r, nullptr) : cm_ExecTable[CM_SET_TIME](&r, nullptr);
    };
    const ScrPersonsHooks keptPersons = scr_PersonsHooks;
    // One step covers only OB_EXPIRY_SLOTS slots, counted from the first. A person with a higher
    // index would not be reached, and his items would seem not to wear off.
    ASSERT_LT(int(SpielerTab[town.spieler].index), int(OB_EXPIRY_SLOTS)) << "in the first step's slots";

    // A client: the model's step (the layers the server links, installed alike), and its
    // own machine told of the worn-off item.
    srv_Install();
    s_told = 0;
    // Set on top of srv_Install. Only kind 341 may arrive here: 554 is still running and 353 was
    // never active.
    scr_PersonsHooks.itemWornOff = [](const Spieler*, const ObjektInst* o, const ObItemDef* d) {
        EXPECT_FALSE(ob_ItemActive(o)) << "cleared before the machine is asked";
        EXPECT_EQ(d->kind, 341u);
        ++s_told;
    };
    give();
    ASSERT_EQ(step(false), 0);
    EXPECT_EQ(s_told, 1);
    const Spieler* p = gm_GetSpieler(owner);
    EXPECT_FALSE(ob_HasItem(p, 341)) << "5 minutes are gone after 10";
    EXPECT_TRUE(ob_HasItem(p, 554));
    EXPECT_FALSE(ob_HasItem(p, 353)) << "an item without duration is never active";
    EXPECT_EQ(ob_ExpiryStart(), int(OB_EXPIRY_SLOTS));
    // Kept before AsServer rebuilds the model; the server's result is held against it at the end.
    const std::vector<LksValue> client = lks_Snapshot();

    // The server: its own install alone, no screens.
    AsServer();
    // Both tables are emptied first, so whatever stands in them after srv_Install was put there by
    // it and is not left over from the client run.
    cm_Hook = cm_HookTable{};
    scr_PersonsHooks = ScrPersonsHooks{};
    srv_Install();
    ASSERT_NE(+cm_Hook.checkItemExpiry, nullptr);
    ASSERT_NE(+scr_PersonsHooks.hasItem, nullptr) << "the favour and attribute rules ask it too";
    EXPECT_EQ(scr_PersonsHooks.itemWornOff, nullptr);
    give();
    // The length before the step, so that commands already waiting in the list do not count
    // against the server.
    const int sent = cm_SendListLength();
    ASSERT_EQ(step(true), 0);
    EXPECT_EQ(cm_SendListLength(), sent) << "the server sends nothing of its own";
    p = gm_GetSpieler(owner);
    EXPECT_FALSE(ob_HasItem(p, 341));
    EXPECT_TRUE(ob_HasItem(p, 554));
    EXPECT_EQ(ob_ExpiryStart(), int(OB_EXPIRY_SLOTS));
    // Names need not be removed here: no person is created after the build, and AsServer builds
    // the town before it clears the text hook.
    EXPECT_EQ(lks_FindDivergence(client, lks_Snapshot(), "client", "server"), "");
    scr_PersonsHooks = keptPersons;
}

TEST_F(SrvModel, FigureDeletionAcceptedForAPersonThatExistsOnly)
{
    cm_Command r = cm_Blank(87);
    cm_SetI32(&r, 16, SpielerTab[town.spieler].id);
    EXPECT_EQ(srv_Execute(&r, nullptr), 0);
    // An id that nobody in the town has. The same record with only this field changed must now be
    // refused with a nonzero result.
    cm_SetI32(&r, 16, 0x7FFFFFF0);
    EXPECT_NE(srv_Execute(&r, nullptr), 0);
    EXPECT_NE(gm_GetSpieler(SpielerTab[town.spieler].id), nullptr) << "nothing is deleted";
}

TEST_F(SrvModel, TableTakesExecutorsRegisteredLaterAndRefusesUnknownTypes)
{
    static int calls;
    calls = 0;
    // Kept so that the entry can be written back; the table is shared with the tests that follow.
    cm_Executor before = cm_ExecTable[44];
    cm_SetExecutor(44, [](cm_Command*, cm_CmdStatus*) { ++calls; return 0; });
    cm_Command r = cm_Blank(44);
    EXPECT_EQ(srv_Execute(&r, nullptr), 0);
    EXPECT_EQ(calls, 1) << "the command layer's entry in force is run";
    cm_ExecTable[44] = before;
    // The server's own rows stay its own whatever the command layer registers.
    cm_Executor lobby = cm_ExecTable[CM_LOBBY];
    // This one returns 1 and counts, so if it were run by mistake both checks below would fail:
    // the result would be 1 and the count 2.
    cm_SetExecutor(CM_LOBBY, [](cm_Command*, cm_CmdStatus*) { ++calls; return 1; });
    cm_Command l = cm_Blank(CM_LOBBY);
    EXPECT_EQ(srv_Execute(&l, nullptr), 0);
    EXPECT_EQ(calls, 1);
    cm_ExecTable[CM_LOBBY] = lobby;
    for (int type : {3, 106, 200, 255}) {
        cm_Command bad = cm_Blank(0);
        // The record is made as type 0 and its type byte changed afterwards, so cm_Blank is never
        // asked for a type that does not exist.
        bad.type = uint8_t(type);
        EXPECT_NE(srv_Execute(&bad, nullptr), 0) << "type " << type;
    }
    for (int type : {0, 5, 6, 7}) {
        cm_Command nop = cm_Blank(type);
        EXPECT_EQ(srv_Execute(&nop, nullptr), 0) << "type " << type;
    }
    EXPECT_EQ(srv_CheckOf(CM_APPLY_DELTA), cm_CheckTable[CM_APPLY_DELTA]);
}

TEST_F(SrvModel, SharedExecutorsSeeEveryRecordAsForeignInANetworkGame)
{
    cm_Command r = cm_Blank(11);
    // No executor is run in this test. It asks the helpers that shared executors rely on, with one
    // record, before and after the server rules are switched on.
    r.slot = 5;                         // the sender's own slot, as it arrives
    cm_SetI32(&r, 38, 12345);
    EXPECT_TRUE(cm_IsOwn(&r));
    cm_SetServerRules(true);
    EXPECT_FALSE(cm_IsOwn(&r));
    EXPECT_EQ(cm_TakeSeed(&r, 38), 12345u) << "the seed is the server's stamp, not a new draw";
    cm_SetI32(&r, 16, 777);
    // A value other than 777, so that taking over the record's identifier shows. With the rules on
    // the counter goes from 5 to 777, with them off it stays at 5.
    NaechsteId = 5;
    cm_TakeIdentifier(&r, 16);
    EXPECT_EQ(NaechsteId, 777);
    cm_SetServerRules(false);
    NaechsteId = 5;
    cm_TakeIdentifier(&r, 16);
    EXPECT_EQ(NaechsteId, 5) << "without a connection the client keeps its own";
}

}  // namespace

namespace {

// The session types that steer every machine, from a player (slot 1), the host (slot 0)
// and the server: refused on the server and in the client's executor alike, with a log
// line naming the sender; the server's own time command moves the server's model clock.
TEST_F(SrvModel, SenderRulesOfTheSessionTypesOnTheServerAndTheClient)
{
    // The rival plays on slot 1 and is bound to cutscene 7.
    Spieler& rival = SpielerTab[town.rivale];
    // The cutscene rule goes from sender to person to cutscene, so all three links are needed: a
    // player, his cutscene 7, and sender 1 bound to his id.
    rival.art = RELATIVE_PLAYER;
    gm_SetI32(&rival, SP_CUTSCENE, 7);
    cm_SetSenderPerson(1, rival.id);
    struct Case {
        const char* what;
        // sub is written only for CM_SYS_MESSAGE and is -1 elsewhere. value is not used for
        // CM_SET_TIME, whose payload is a time.
        int type, sub;
        int32_t value;
        int sender;
        bool allowed;
    };
    const Case cases[] = {
        {"a player's time", CM_SET_TIME, -1, 0, 1, false},
        {"the host's time", CM_SET_TIME, -1, 0, 0, false},
        {"the server's time", CM_SET_TIME, -1, 0, CM_SENDER_SERVER, true},
        {"a player's transfer length", CM_LOAD_BUF, -1, 128, 1, false},
        {"a player's transfer piece", CM_LOAD_BUF_DATA, -1, 0, 1, false},
        {"a player's end of the loops", CM_RETURN_TO_SESSION, -1, 0, 1, false},
        {"the host's end of the loops", CM_RETURN_TO_SESSION, -1, 0, 0, true},
        {"a player's seed", CM_SYS_MESSAGE, 5, 99, 1, false},
        {"the host's seed", CM_SYS_MESSAGE, 5, 99, 0, true},
        {"a wait for a cutscene the sender is not in", CM_SYS_MESSAGE, 17, 8, 1, false},
        {"a wait for no cutscene", CM_SYS_MESSAGE, 17, -1, 1, false},
        {"a wait for the sender's cutscene", CM_SYS_MESSAGE, 17, 7, 1, true},
    };
    // Both passes run on the same model without a rebuild. That works because each case computes
    // its time from the clock as it then stands.
    for (bool server : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(server ? "server: " : "client: ") + c.what);
            cm_Command r = cm_Blank(c.type);
            r.slot = -1;
            r.sender = uint8_t(c.sender);
            // One minute past the present clock, so a time command that is carried out can be told
            // from one that is refused.
            GameTime later = Jetzt;
            gm_AddTime(&later, 0, 1, 0);
            if (c.type == CM_SET_TIME) {
                std::memcpy(cm_Bytes(&r, 16), &later, sizeof later);
            } else if (c.type == CM_SYS_MESSAGE) {
                // A system message has its sub type as a byte at 16 and the value behind it at 17;
                // the other types have the value at 16.
                cm_SetU8(&r, 16, uint8_t(c.sub));
                cm_SetI32(&r, 17, c.value);
            } else {
                cm_SetI32(&r, 16, c.value);
            }
            r.length = uint16_t(cm_WireLength(&r));
            // Empties the log, so that a refusal found below comes from this case and not from an
            // earlier one.
            cmt_TakeLog();
            const int rc = server ? srv_Execute(&r, nullptr) : cm_ExecTable[c.type](&r, nullptr);
            EXPECT_EQ(rc == 0, c.allowed);
            if (!c.allowed) {
                const std::string log = cmt_TakeLog();
                EXPECT_NE(log.find("refused"), std::string::npos) << log;
                EXPECT_NE(log.find(std::to_string(c.sender)), std::string::npos) << log;
            }
            if (c.type == CM_SET_TIME) {
                // Checks both directions: an allowed command must set the clock to exactly this
                // time, a refused one must leave it short of it.
                EXPECT_EQ(gm_CompareTime(&Jetzt, &later) == 0, c.allowed) << "the model's clock";
            }
        }
    }
    // The binding of senders to persons is global and would otherwise reach into later tests.
    cm_ClearSenderPersons();
}

}  // namespace
