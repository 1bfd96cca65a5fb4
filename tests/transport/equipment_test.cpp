// The training and equipment screens: the trainings' counts, rows and limit, the
// weapon rule of a fighter's building, and the moves between the storage's slots and
// the fighter rows, on the tiny town with a den, a guard house and a barracks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_hooks.h"
#include "hud/lc_hud_hooks.h"
#include "screens/items/ob_fighter_rows.h"
#include "screens/items/ob_use_hooks.h"
#include "screens/ob_train.h"
#include "screens/trade_hooks.h"
#include "screens/trade_slots.h"
#include "screens/trade_training.h"
#include "screens/trade_training_hooks.h"
#include "tests/d2/gui_env.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/command_layer.h"
#include "tests/support/hud_panel_gfx.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_exec.h"
#include "world/cm_markt.h"
#include "world/cm_record.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"

namespace {

// The W_ numbers are the ones the building rule is tried with as plain numbers further down (305,
// 352 and 370 there are the sword, the lance and the dagger), so a change here must be matched in
// that table.
enum : int {
    G_DEN = 80, G_GUARD = 81, G_BARRACKS = 82,     // categories 4, 16, 19
    W_DAGGER = 370, W_CLUB = 307, W_LANCE = 352, W_SWORD = 305,  // weapons
    SPECIAL_GOODS = 306,                           // a special slot's goods, no weapon
    CM_SELL = 17, CM_CREATE_HE = 28,
};

// Adds the three buildings, the weapons and the training objects to the standard prototypes. SetUp
// hands the result to tt_OpenModel, so all of them are known before the first gm_NewGebaeude or
// gm_NewObjekt asks for one by number.
ProtoFiles protos()
{
    ProtoFiles p = ProtoFiles::standard();
    p.setGeb(G_DEN, 4, "DIEBESZELME");
    p.setGeb(G_GUARD, 16, "WACHE");
    p.setGeb(G_BARRACKS, 19, "KASERNE");
    p.setObj(W_DAGGER, 23, "DOLCH", 6);
    p.setObj(W_SWORD, 23, "SCHWERT", 6);
    p.setObj(W_LANCE, 23, "LANZE", 6);
    p.setObj(W_CLUB, 4, "KEULE", 6);
    p.setObj(SPECIAL_GOODS, 4, "SEIL", 6);
    // The objects that open training rows; the row test spreads them over the den, its storage and
    // the guard house.
    for (int n : {52, 53, 93, 94})
        p.setObj(n, 4, "UEBUNG", 0);
    return p;
}

// These four lists are globals because the hooks that use them are lambdas without captures, which
// cannot reach the fixture's members. They outlive a test, so SetUp empties them.
std::vector<uint16_t> g_changed;    // persons taken out of their events
std::vector<int> g_armed;           // persons who fight with a weapon
std::vector<uint16_t> g_bar;        // the person bar's persons
std::vector<bool> g_marks;

// Handler for the training types where none is registered yet: the event can then exist and be
// counted without a training's effects changing the persons under test.
void runNone(HeEvent*) {}

class Equipment : public D2Gui {
protected:
    // The order matters: the model and the town come first, then the window system, then the event
    // pool, then the buildings and persons. Hooks are replaced after that, and the recording
    // starts last, so that a test sees only its own commands.
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(tt_OpenModel(protos()));
        ASSERT_TRUE(tt_Build(&town, 105));
        D2Gui::SetUp();
        // Closes d2 and opens it again on eq.gfx, written here into the fixture's folder, because
        // the storage slots and fighter rows drawn later need its graphics.
        d2_Close();
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/eq.gfx", hpg_Build(640, 480)));
        ASSERT_EQ(d2_Open(nullptr, 640, 480, dir.c_str(), "eq.gfx"), 1);
        window = d2_CreateWindow(0, 0, 640, 480, 0);
        ASSERT_GE(window, 0);
        CityTab[0].waehrung = PW_GELD;
        init_StadtIndex = 0;
        // The pool is closed and started afresh with serial 1, so no event of an earlier test is
        // left to be counted as a running training.
        he_Exit();
        ASSERT_EQ(he_Init(), 0);
        he_SetNextSerial(1);
        for (int t : {HE_TRAINING, HE_TRAINING_FIGHT})
            if (!he_TypeUsable(t))
                he_RegisterType(t, runNone, runNone);
        // A fixed time, since training() makes its events due at Jetzt.
        Jetzt = GameTime{3, 10, 0, 0};
        AktSpieler = town.spieler;
        me = &SpielerTab[town.spieler];
        den = gm_NewGebaeude(G_DEN, town.spieler);
        guard = gm_NewGebaeude(G_GUARD, town.spieler);
        barracks = gm_NewGebaeude(G_BARRACKS, town.spieler);
        ASSERT_TRUE(den && guard && barracks);
        store = gm_NewObjekt(den->id, PW_LAGER, 1);
        ASSERT_TRUE(store);
        gm_SetU8(store, OBJ_LAGER_A, 7);
        gm_SetU8(store, OBJ_LAGER_B, 6);
        for (int i = 0; i < 5; ++i) {
            const uint16_t f = gm_NewSpieler(0, -1, -1, 25, den, 0, 2, 0);   // thieves: line 11
            // 0xFFFF is the index that stands for no person. The list keeps the order of creation,
            // so the tests can tell the five fighters apart by position.
            ASSERT_NE(f, 0xFFFF);
            fighters.push_back(f);
        }
        g_changed.clear();
        g_armed.clear();
        g_bar.clear();
        g_marks.clear();
        // Each hook table is first set back to its defaults and then given just the entries needed
        // here, which drops whatever another test had put in.
        sv_HeTypesHooks = SvHeTypesHooks{};
        // Only notes who would be taken out of an event and leaves the event itself alone; the
        // training test compares this list with the persons requested.
        sv_HeTypesHooks.changePlayerHE = [](GebaeudeInst*, ObjektInst*, int32_t person, HeEvent*) {
            g_changed.push_back(uint16_t(person));
        };
        // The club counts as a weapon although its prototype has the same second value, 4, as
        // SPECIAL_GOODS. Goods outside these four, such as PW_BRETT, are what leads to
        // TEXT_NOT_A_WEAPON.
        gm_Hooks.istWaffe = [](int prot) {
            return prot == W_DAGGER || prot == W_SWORD || prot == W_CLUB || prot == W_LANCE;
        };
        ob_UseHooks = ObUseHooks{};
        // A person is armed when his index is in g_armed, whatever he really carries, so a test
        // case can switch this without giving him goods.
        ob_UseHooks.armed = [](const Spieler* s) {
            for (int a : g_armed)
                if (a == s->index)
                    return 1;
            return 0;
        };
        trade_TownHooks = TradeTownHooks{};
        // Writes at most max persons with their marks and returns how many. g_bar and g_marks run
        // in parallel, so both must have the same length.
        trade_TownHooks.barPersons = [](uint16_t* persons, bool* selected, int max) {
            int n = 0;
            for (size_t i = 0; i < g_bar.size() && n < max; ++i, ++n) {
                persons[n] = g_bar[i];
                selected[n] = g_marks[i];
            }
            return n;
        };
        trade_TownHooks.selectBarPerson = [](uint16_t p, bool on) {
            for (size_t i = 0; i < g_bar.size(); ++i)
                if (g_bar[i] == p)
                    g_marks[i] = on;
        };
        hud_Hooks = HudHooks{};
        ft_HudHooks = FtHudHooks{};
        lc_HudHooks = LcHudHooks{};
        // The slot and row tables are kept outside the fixture and hold icon numbers of a window;
        // they are cleared here and again in TearDown so that no icon of a closed window is used.
        trade_ResetSlots();
        ob_ResetEquipSlots();
        cmt_TakeLog();
        // The moves are counted as sent: whether a fighter may carry goods of a kind
        // is the goods executor's rule, not the screen's.
        realSell = cm_ExecTable[CM_SELL];
        cm_SetExecutor(CM_SELL, [](cm_Command*, cm_CmdStatus*) { return 0; });
        ht_Record(false);
        ht_Record(true);
    }

    void TearDown() override
    {
        ht_Record(false);
        // Puts the real executor back, or later tests in the same program would sell goods without
        // effect.
        cm_SetExecutor(CM_SELL, realSell);
        ob_ResetEquipSlots();
        trade_ResetSlots();
        he_Exit();
        sv_HeTypesHooks = SvHeTypesHooks{};
        ob_UseHooks = ObUseHooks{};
        trade_TownHooks = TradeTownHooks{};
        // Only this one entry of gm_Hooks was set, so only this one is cleared.
        gm_Hooks.istWaffe = nullptr;
        D2Gui::TearDown();
        gm_Exit();
    }

    // Several rounds of the command layer, so that commands just sent are executed and recorded.
    // requests() and moves() read that record, so a test calls this before either of them.
    static void step()
    {
        for (int i = 0; i < 8; ++i)
            cmt_Step();
    }

    // A running training of the person at the building (row 0, 1 or 2), made here.
    HeEvent* training(GebaeudeInst* b, int row, uint16_t trainee)
    {
        HeRequest r{};
        // Row 2 has an event type of its own; rows 0 and 1 share HE_TRAINING and differ in the
        // kind byte.
        r.type = uint8_t(row == 2 ? HE_TRAINING_FIGHT : HE_TRAINING);
        r.personId = me->id;
        // The building's id is what separates the den's trainings from those of the guard house
        // when they are counted.
        r.value = b->id;
        r.dueTime = Jetzt;
        r.flags = 1;
        for (int32_t& e : r.extra)
            e = -1;
        const int32_t id = SpielerTab[trainee].id;
        if (row == 2) {
            // A fight training has no kind byte: the trainee's id is the first word.
            std::memcpy(r.data, &id, 4);
        } else {
            // The kind is the row plus 2, so row 0 gives 2 and row 1 gives 3; the trainee's id
            // follows in the second word.
            r.data[0] = uint8_t(row + 2);
            std::memcpy(r.data + 4, &id, 4);
        }
        HeEvent* e = he_Create(&r);
        // Ties the two together in both directions: the event holds the person's id, the person
        // holds the event's handle. If no event could be made the person stays as he was and the
        // caller's ASSERT_TRUE sees the null.
        if (e)
            SpielerTab[trainee].hEvent = he_Handle(e);
        return e;
    }

    // The requested trainings: event type, kind byte, trainee.
    struct Request {
        int type, kind;
        int32_t trainee;
    };
    static std::vector<Request> requests()
    {
        std::vector<Request> out;
        for (const HtExecuted& x : ht_Stream()) {
            // An attachment shorter than a whole request is passed over, since unpacking reads all
            // of its bytes.
            if (x.record.type != CM_CREATE_HE || x.attached.size() < HE_REQUEST_BYTES)
                continue;
            HeRequest r;
            he_UnpackRequest(x.attached.data(), &r);
            int32_t t;
            // The same layout as in training(): the id is at byte 4 for HE_TRAINING and at byte 0
            // for a fight training, whose kind is reported as -1.
            std::memcpy(&t, r.data + (r.type == HE_TRAINING ? 4 : 0), 4);
            out.push_back(Request{r.type, r.type == HE_TRAINING ? r.data[0] : -1, t});
        }
        return out;
    }

    struct Move {
        int32_t to, from;
        int goods;
        int32_t units;
    };
    // Reads receiver, giver, goods and units from their byte offsets in each sale command. The
    // units start at the odd offset 31, hence the reading helpers. The order of sending is kept,
    // and the tests compare by position.
    static std::vector<Move> moves()
    {
        std::vector<Move> out;
        for (const HtExecuted& x : ht_Stream())
            if (x.record.type == CM_SELL)
                out.push_back(Move{cm_I32(&x.record, 16), cm_I32(&x.record, 20), int(cm_U16(&x.record, 24)),
                                   cm_I32(&x.record, 31)});
        return out;
    }

    // The storage drawn into the window and a pick set on the goods' slot.
    bool pick(int goods, int32_t amount)
    {
        // The update fills the slots from the storage and the drawing gives them icons; a slot
        // without an icon cannot hold a pick.
        trade_UpdateGoodsSlots(den, store);
        trade_DrawGoodsSlots(0, window, true, den);
        for (GoodsSlot* table : {trade_Slots.goods, trade_Slots.special}) {
            const int n = table == trade_Slots.goods ? TRADE_GOODS_SLOTS : TRADE_SPECIAL_SLOTS;
            for (int i = 0; i < n; ++i)
                if (table[i].goods == goods && table[i].icon >= 0) {
                    // The icon's range becomes 0 to the amount in the slot, with the pick as its
                    // value: 2 swords picked out of 4 give the range 0 to 4 and the value 2.
                    d2_SetObjectValue(table[i].icon, 0, table[i].amount, amount, 0);
                    return true;
                }
        }
        return false;
    }
    int32_t pickOf(int goods)
    {
        for (GoodsSlot* table : {trade_Slots.goods, trade_Slots.special}) {
            const int n = table == trade_Slots.goods ? TRADE_GOODS_SLOTS : TRADE_SPECIAL_SLOTS;
            for (int i = 0; i < n; ++i)
                if (table[i].goods == goods && table[i].icon >= 0)
                    return d2_GetObjectValue(table[i].icon);
        }
        // Goods without a drawn slot give -1, which stays distinct from a pick that has fallen to
        // 0.
        return -1;
    }

    TinyTown town;
    int32_t window = -1;
    Spieler* me = nullptr;
    GebaeudeInst* den = nullptr;
    GebaeudeInst* guard = nullptr;
    GebaeudeInst* barracks = nullptr;
    ObjektInst* store = nullptr;
    // Indices into SpielerTab, not ids. Commands and events carry ids, so the tests go through
    // SpielerTab[...].id to compare.
    std::vector<uint16_t> fighters;
    cm_Executor realSell = nullptr;
};

TEST_F(Equipment, WeaponRuleOfTheFightersBuilding)
{
    struct Case {
        int item;
        bool den, guard, barracks;
    };
    const Case cases[] = {
        {370, true, false, false}, {372, true, false, false}, {344, false, false, true}, {352, false, false, true},
        {366, false, true, false}, {374, false, true, false}, {305, true, true, true},
    };
    // One fighter is moved from building to building by changing his workplace handle; nothing
    // else about him differs between the checks.
    Spieler& f = SpielerTab[fighters[0]];
    for (const Case& c : cases) {
        f.hArbeit = gm_HandleOfGebaeude(den);
        EXPECT_EQ(ob_CanTrainHere(&f, c.item), c.den ? 1 : 0) << c.item;
        f.hArbeit = gm_HandleOfGebaeude(guard);
        EXPECT_EQ(ob_CanTrainHere(&f, c.item), c.guard ? 1 : 0) << c.item;
        f.hArbeit = gm_HandleOfGebaeude(barracks);
        EXPECT_EQ(ob_CanTrainHere(&f, c.item), c.barracks ? 1 : 0) << c.item;
    }
    EXPECT_EQ(ob_CanTrainHere(nullptr, 305), 0);
    // Workplace and home are both cleared, so that no building is left to judge the weapon by,
    // even for the sword that all three accept.
    f.hArbeit = 0;
    f.hWohnung = 0;
    EXPECT_EQ(ob_CanTrainHere(&f, 305), 0) << "no building";
}

TEST_F(Equipment, TrainingRowsAreOfferedByWhatTheBuildingHolds)
{
    // Row 2 is always there outside categories 4 and 16.
    EXPECT_TRUE(trade_TrainingAvailable(barracks, 2));
    EXPECT_TRUE(trade_TrainingAvailable(town.werkstatt, 2));
    EXPECT_FALSE(trade_TrainingAvailable(den, 2));
    EXPECT_FALSE(trade_TrainingAvailable(guard, 2));
    EXPECT_FALSE(trade_TrainingAvailable(den, 0));
    EXPECT_FALSE(trade_TrainingAvailable(den, 1));
    // This one goes into the storage inside the den, not into the den itself, and row 0 must open
    // all the same.
    gm_NewObjekt(store->id, 53, 1);
    gm_NewObjekt(den->id, 93, 1);
    gm_NewObjekt(guard->id, 94, 1);
    gm_NewObjekt(guard->id, 52, 1);
    EXPECT_TRUE(trade_TrainingAvailable(den, 0)) << "anywhere in the tree";
    EXPECT_FALSE(trade_TrainingAvailable(den, 1));
    EXPECT_TRUE(trade_TrainingAvailable(den, 2));
    EXPECT_TRUE(trade_TrainingAvailable(guard, 1));
    EXPECT_TRUE(trade_TrainingAvailable(guard, 2));
    // Rows run from 0 to 2; a number beyond them is refused.
    EXPECT_FALSE(trade_TrainingAvailable(den, 3));
}

// Three trainings run; the selected person who trains in row 1 moves to row 0 (the
// count falls to 2 before the check); a second one is stopped by the limit.
TEST_F(Equipment, ThreeTrainingsAndARowChange)
{
    ASSERT_TRUE(training(den, 0, fighters[0]));
    ASSERT_TRUE(training(den, 1, fighters[1]));
    ASSERT_TRUE(training(den, 1, fighters[2]));
    ASSERT_TRUE(training(guard, 1, fighters[4])) << "another building's";
    EXPECT_EQ(trade_CountTrainings(den, 0), 1);
    EXPECT_EQ(trade_CountTrainings(den, 1), 2);
    EXPECT_EQ(trade_CountTrainings(den, 2), 0);
    uint16_t trainees[8];
    ASSERT_EQ(trade_Trainees(den, 1, trainees, 8), 2);
    EXPECT_EQ(trainees[0], fighters[1]);
    struct Case {
        std::vector<uint16_t> selected;
        int row, result;
        std::vector<uint16_t> requested;
    };
    // The cases run one after another on the same pool, without a reset between them, so their
    // order counts. The result alone does not tell how many requests went out: 3 comes with one
    // request in the first case and with none in the last, so the requests are checked too.
    const Case cases[] = {
        {{fighters[1]}, 0, 3, {fighters[1]}},
        {{fighters[1], fighters[3]}, 0, 4, {fighters[1]}},
        {{fighters[3]}, 0, 4, {}},
        {{fighters[3]}, 2, 3, {}},
    };
    for (const Case& c : cases) {
        ht_Record(false);
        ht_Record(true);
        g_changed.clear();
        const int v = trade_StartTrainings(den, c.row, c.selected.data(), int(c.selected.size()));
        step();
        EXPECT_EQ(v, c.result) << c.selected.size() << " row " << c.row;
        const std::vector<Request> r = requests();
        ASSERT_EQ(r.size(), c.requested.size());
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].type, HE_TRAINING);
            EXPECT_EQ(r[i].kind, c.row + 2);
            EXPECT_EQ(r[i].trainee, SpielerTab[c.requested[i]].id);
        }
        // A person refused by the limit must not be pulled out of what he is doing, so this list
        // has to match the requests exactly.
        EXPECT_EQ(g_changed, c.requested) << "taken out of their events";
    }
}

// Row 2 counts the running trainings of kinds 2 and 3; its own requests go to the
// owner with the trainee in word 0.
TEST_F(Equipment, FightTrainingUpToTheLimit)
{
    // A training of kind 2 already runs here, so of the three persons selected only the first two
    // fit: 1 + 2 reaches the limit of 3.
    ASSERT_TRUE(training(barracks, 0, fighters[0]));
    const uint16_t sel[3] = {fighters[1], fighters[2], fighters[3]};
    EXPECT_EQ(trade_StartTrainings(barracks, 2, sel, 3), 3);
    step();
    const std::vector<Request> r = requests();
    ASSERT_EQ(r.size(), 2u);
    for (const Request& q : r)
        EXPECT_EQ(q.type, HE_TRAINING_FIGHT);
    EXPECT_EQ(r[0].trainee, SpielerTab[fighters[1]].id);
    EXPECT_EQ(r[1].trainee, SpielerTab[fighters[2]].id);
    // Nobody selected: nothing.
    EXPECT_EQ(trade_StartTrainings(barracks, 2, nullptr, 0), 1);
}

// Storage to fighter: a goods-slot weapon only to an unarmed fighter, a special-slot
// weapon whatever he carries, goods that are no weapon and weapons of another
// building refused; each move one unit, its pick lowered by one.
TEST_F(Equipment, GoodsAndSpecialSlotWeapons)
{
    gm_AddObjekt(store->id, W_SWORD, 4);
    gm_AddObjekt(store->id, W_CLUB, 3);
    gm_AddObjekt(store->id, SPECIAL_GOODS, 2);
    gm_AddObjekt(store->id, W_DAGGER, 2);
    gm_AddObjekt(store->id, PW_BRETT, 5);
    const uint16_t f = fighters[0];
    const int32_t fid = SpielerTab[f].id;
    struct Case {
        const char* what;
        std::vector<std::pair<int, int32_t>> picks;
        bool armed;
        // The text returned for a refusal, 0 when there was none. It does not mean that nothing
        // moved: in the third case the sword is refused with TEXT_ARMED, yet the club goes.
        int text;
        std::vector<int> moved;
    };
    const Case cases[] = {
        {"goods weapon", {{W_SWORD, 2}}, false, 0, {W_SWORD}},
        {"goods weapon, armed", {{W_SWORD, 2}}, true, TEXT_ARMED, {}},
        {"armed: the special slot's weapon still", {{W_SWORD, 1}, {W_CLUB, 2}}, true, TEXT_ARMED, {W_CLUB}},
        {"not a weapon", {{PW_BRETT, 1}}, false, TEXT_NOT_A_WEAPON, {}},
        {"special goods no weapon", {{SPECIAL_GOODS, 1}}, false, TEXT_NOT_A_WEAPON, {}},
        {"the den's dagger at the guard house", {{W_DAGGER, 1}}, false, TEXT_NOT_HERE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the picks of the case before. The storage itself needs no refilling, as the
        // replaced executor takes nothing out of it.
        trade_ResetSlots();
        for (const auto& [goods, n] : c.picks)
            ASSERT_TRUE(pick(goods, n)) << goods;
        // The word "guard" in a case's name puts the fighter to work in the guard house, so
        // renaming a case can change what it tests. The storage is the den's in every case.
        SpielerTab[f].hArbeit = gm_HandleOfGebaeude(std::string(c.what).find("guard") != std::string::npos ? guard : den);
        g_armed.clear();
        if (c.armed)
            g_armed.push_back(f);
        ht_Record(false);
        ht_Record(true);
        EXPECT_EQ(trade_EquipFighter(den, f), c.text);
        step();
        const std::vector<Move> m = moves();
        ASSERT_EQ(m.size(), c.moved.size());
        for (size_t i = 0; i < m.size(); ++i) {
            EXPECT_EQ(m[i].to, fid);
            EXPECT_EQ(m[i].from, store->id);
            EXPECT_EQ(m[i].goods, c.moved[i]);
            EXPECT_EQ(m[i].units, 1);
        }
        for (const auto& [goods, n] : c.picks) {
            bool moved = false;
            for (int g : c.moved)
                moved = moved || g == goods;
            // Picks of 1 sword and 2 clubs for an armed fighter must end as 1 and 1: only what was
            // sent is lowered.
            EXPECT_EQ(pickOf(goods), moved ? n - 1 : n) << goods;
        }
    }
}

// Fighter to storage: one unit per input with a pick, whatever the pick.
TEST_F(Equipment, OneUnitBackPerInput)
{
    const uint16_t a = fighters[0], b = fighters[1];
    gm_AddObjekt(SpielerTab[a].id, W_SWORD, 5);
    gm_AddObjekt(SpielerTab[a].id, W_CLUB, 2);
    gm_AddObjekt(SpielerTab[b].id, W_DAGGER, 3);
    const uint16_t present[2] = {a, b};
    ob_DrawFighterRows(0, window, present, 2);
    ob_DrawFighterRows(0, window, present, 2);
    int picked = 0;
    // Rows with person 0xFFFF are empty. The clubs are left without a pick, so just the sword of
    // the first fighter and the dagger of the second are chosen.
    for (ObFighterRow& r : ob_FighterRows)
        for (int i = 0; r.person != 0xFFFF && i < OB_WEAPON_SLOTS; ++i)
            if (r.icon[i] >= 0 && r.prot[i] != W_CLUB) {
                // A pick of 3 in a range up to 9, so that a return of one unit cannot be mistaken
                // for the pick itself.
                d2_SetObjectValue(r.icon[i], 0, 9, 3, 0);
                ++picked;
            }
    ASSERT_EQ(picked, 2);
    EXPECT_EQ(trade_UnequipFighters(den), 2);
    step();
    const std::vector<Move> m = moves();
    ASSERT_EQ(m.size(), 2u);
    for (const Move& x : m) {
        EXPECT_EQ(x.to, store->id);
        EXPECT_EQ(x.units, 1);
    }
    // The moves follow the order of the fighters in the rows, and the club, which had no pick,
    // stays where it is.
    EXPECT_EQ(m[0].from, SpielerTab[a].id);
    EXPECT_EQ(m[0].goods, W_SWORD);
    EXPECT_EQ(m[1].from, SpielerTab[b].id);
    EXPECT_EQ(m[1].goods, W_DAGGER);
    // No storage: nothing.
    EXPECT_EQ(trade_UnequipFighters(barracks), 0);
}

}  // namespace
