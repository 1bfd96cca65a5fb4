// The masters at work, second part: farms and mines, staff and trainings, grave care,
// upkeep, the guards', thieves' and robbers' deeds, equipment and the bank, on the
// tiny town's smithy turned into each kind of building, with the real executors.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ai/ai_abbau.h"
#include "ai/ai_bank.h"
#include "ai/ai_crime.h"
#include "ai/ai_data_file_init.h"
#include "ai/ai_equipment.h"
#include "ai/ai_master_hooks.h"
#include "ai/ai_requests.h"
#include "ai/ai_staff_query.h"
#include "ai/ai_upkeep.h"
#include "ai/aip_hooks.h"
#include "base/random.h"
#include "tests/ai/master_town.h"
#include "tests/support/command_layer.h"
#include "world/cm_building.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/hooks/he_command_hooks.h"
#include "world/hooks/he_persons_hooks.h"
#include "world/init_scene.h"
#include "world/pfl_pflanzen.h"
#include "world/stat_city.h"

namespace {

// SetUp gives each of these event types a no-op handler and TearDown removes it, so requests can
// be recorded and created without the real event code running.
constexpr int kWorkTypes[] = {2, 3, 6, 8, 9, 18, 19, 22, 28, 40, 50, 60, 63, 64, 67, 72, 73, 97, 98, 100, 101, 141, 143};

// Type data word n counted from 1 of a recorded request.
int32_t word(const std::vector<uint8_t>& r, int n)
{
    // Type data begins at byte 88 in four-byte steps, so word 1 is read at 88, word 2 at 92 and
    // word 14 at 140.
    return gm_GetI32(r.data(), 88 + 4 * (n - 1));
}
int32_t participant(const std::vector<uint8_t>& r, int i)
{
    // Eight participant slots lie at bytes 56 to 87, directly before the type data; the index
    // counts from 0 here, unlike in word().
    return gm_GetI32(r.data(), 56 + 4 * i);
}
int workers(const std::vector<uint8_t>& r)
{
    // A slot holding -1 is free, so the result is the number of men sent, from 0 to 8.
    int n = 0;
    for (int i = 0; i < 8; ++i)
        n += participant(r, i) != -1 ? 1 : 0;
    return n;
}

// The farm scene's floor: width x width cells of one layer, the layers' names.
struct PlantScene {
    // The number of cells is width times width, so a test that changes the width has to resize the
    // cells with it.
    int width = 0;
    // Every test cell holds 1, which picks names[1]; renaming that layer turns the whole floor
    // plantable.
    std::vector<uint8_t> cells;
    const char* names[8] = {"GRAS", "WEG", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};
PlantScene s_scene;
bool sceneFloor(int universe, D3FloorView* out)
{
    // Only universe 3 has a floor here, so a farm test must point its building's interior at 3 or
    // the master finds no map.
    if (universe != 3)
        return false;
    *out = D3FloorView{};
    out->size = s_scene.width;
    // An empty vector is passed on as an explicit null, since its data() may be null or not.
    out->texMap = s_scene.cells.empty() ? nullptr : s_scene.cells.data();
    for (int i = 0; i < 8; ++i)
        out->layer[i] = s_scene.names[i];
    return true;
}

// Building positions: a building's node value is its sector x + 8 y plus 1.
bool nodePosition(uint32_t node, float out[3])
{
    // Node 0 stands for a building without a model and yields no position, so only buildings given
    // a node by the test have a place.
    if (node == 0)
        return false;
    // Node 64 gives (63 % 8, 63 / 8), the sector 7, 7; node 1 gives the sector 0, 0.
    out[0] = float((node - 1) % 8);
    out[1] = 0.0f;
    out[2] = float((node - 1) / 8);
    return true;
}
bool cellOf(int, const float pos[3], int* x, int* y)
{
    *x = int(pos[0]);
    *y = int(pos[2]);
    // One position unit is one cell: x comes from the first coordinate and y from the third, as
    // the second is the height.
    return true;
}

// The difficulty hook set in SetUp reads this value at each call, so a test changes the difficulty
// by assigning here.
int s_difficulty = 2;

// Seeds spread over the generator's range (small neighbouring seeds start alike).
uint32_t mixed(uint32_t seed)
{
    // The product wraps at 32 bits, and because the multiplier is odd, different seeds stay
    // different. The result is fixed for each seed, so a failing run can be repeated.
    return seed * 2654435761u + 12345u;
}

class WorkTown : public MasterTown {
protected:
    // Prototypes, scenes and hooks are global tables shared by all tests of the program; these
    // copies let TearDown put them back.
    GebaeudeProt savedProt{};
    ObjektProt savedObj[5]{};
    D3ModelHooks savedD3{};
    HePersonsHooks savedPersons{};
    HeCommandHooks savedCommands{};
    GmHooks savedGm{};
    int8_t savedScene = -1;
    void SetUp() override
    {
        // The base comes first because everything below needs the workplace and master it
        // provides.
        MasterTown::SetUp();
        savedScene = init_GebaeudeSzene[11];
        savedD3 = d3_ModelHooks;
        savedPersons = he_PersonsHooks;
        savedCommands = he_CommandHooks;
        savedGm = gm_Hooks;
        for (int t : kWorkTypes)
            he_RegisterType(t, mtNoop, mtNoop);
        // The copy has to be taken before any change to this prototype, whether in this method, in
        // a derived SetUp or through category().
        savedProt = lpGebaeudePROT[work->prot];
        ai_MasterHooks = AiMasterHooks{};
        ai_ClearSentPersonFlags();
        static const int32_t a[] = {342, 340, 344, 370, 366, 0};
        static const int32_t b[] = {372, 374, 350, 352, 0};
        // Both lists carry their closing 0 along. Their order matters to the equipment tests: in
        // list A 340 is followed by 344, in list B 372 by 374.
        std::memcpy(ai_EquipmentA, a, sizeof a);
        std::memcpy(ai_EquipmentB, b, sizeof b);
        // The originals are saved in a loop of their own, before the next loop overwrites them.
        for (int i = 0; i < 5; ++i)
            savedObj[i] = lpObjektePROT[kEquip[i]];
        for (int g : kEquip) {
            lpObjektePROT[g].art = AI_EQUIPMENT_KIND;
            lpObjektePROT[g].preisCache = 10;
        }
        // Ten places of each of the two kinds make the twenty that the hiring test fills up to
        // seventeen.
        GebaeudeProt& p = lpGebaeudePROT[work->prot];
        p.arbeiterCode[0] = 1;
        p.arbeiterPlaetze[0] = 10;
        p.arbeiterPlaetze[1] = 10;
        master->stateFlags = 0;
        // In plan[2] the value -1 means that no target is chosen.
        master->plan[2] = -1;
        gm_Hooks.schwierigkeit = [] { return s_difficulty; };
        s_difficulty = 2;
        stat_ResetSektoren();
        // Taking the log here drops what the set-up wrote, so that cmt_LogHas speaks for the
        // test's own messages.
        cmt_TakeLog();
    }
    void TearDown() override
    {
        // The workplace is still needed as an index here, which is why the base's TearDown runs
        // last.
        lpGebaeudePROT[work->prot] = savedProt;
        for (int i = 0; i < 5; ++i)
            lpObjektePROT[kEquip[i]] = savedObj[i];
        for (int t : kWorkTypes)
            he_RegisterType(t, nullptr, nullptr);
        ai_MasterHooks = AiMasterHooks{};
        d3_ModelHooks = savedD3;
        he_PersonsHooks = savedPersons;
        he_CommandHooks = savedCommands;
        aip_Hooks = AipHooks{};
        gm_Hooks = savedGm;
        // Tests hand out node values to many buildings, so the nodes of the whole table are
        // cleared, not just the workplace's.
        for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
            lpGebaeudeINST[i].hNode = 0;
        gm_SetU32(work, GEB_PFLANZEN, 0);
        init_GebaeudeSzene[11] = savedScene;
        MasterTown::TearDown();
    }
    static constexpr int kEquip[5] = {340, 342, 344, 372, 374};
    // The category lies in the prototype, so each building with the same prototype changes its
    // kind too. Tests that need a second kind therefore build one with another prototype.
    void category(int c) { lpGebaeudePROT[work->prot].kategorie = uint8_t(c); }
    Spieler& man(int grade = 1)
    {
        // The man comes back by reference with no event, which counts as idle; tests then set his
        // attributes, work counter or event directly.
        Spieler& s = worker();
        s.hArbeit = gm_HandleOfGebaeude(work);      // whatever the kind of building
        s.dienerArt = uint8_t(grade);
        s.hEvent = 0;
        return s;
    }
    // Clears what one evaluation of the master leaves for the next: hour marks, the
    // sent person flags, the target.
    void fresh()
    {
        // Plain assignment drops all other status bits, so a permission such as
        // AI_MF_STAFF_ALLOWED must be set after fresh(), not before.
        master->status = 1;
        master->stateFlags = 0;
        ai_ClearSentPersonFlags();
        // Events of the last pass would count as running or keep men busy in the next. The plan
        // values, the goods and the generator stay as they are, so loops reset those themselves.
        he_FreeAll();
    }
    ObjektInst* deposits()
    {
        // The container is looked up before it is made, so repeated calls return the same one and
        // goods added earlier stay in it.
        ObjektInst* d = gm_FindInListe(gm_ListOf(work), 254);
        return d ? d : gm_NewObjekt(work->id, 254, 1);
    }
    PflanzenSlot* plantMap()
    {
        // An existing map is used again; a second one is not attached.
        uint8_t* m = gm_GetPflanzenKarte(work);
        if (!m)
            m = gm_AttachPflanzenKarte(work);
        PflanzenSlot* s = pfl_Slots(m);
        // Every slot is set to stage 255 and claim -1, so only slots a test fills afterwards can
        // be harvested.
        for (int i = 0; i < PFL_SLOTS; ++i) {
            s[i] = PflanzenSlot{};
            s[i].stufe = 255;
            s[i].claim = -1;
        }
        return s;
    }
    // What was sent, once the queue ran.
    std::vector<std::vector<uint8_t>> sent(int type)
    {
        // Sending only queues a command; the queue has to run before the recorder can show the
        // requests.
        aif_Settle();
        return requests(type);
    }
    const std::vector<std::vector<uint8_t>>& allSent()
    {
        // Returns the data attached to all event-creating commands, whatever the type; byte 4 of
        // each record holds the event type.
        aif_Settle();
        return aif_AllAttached(kMtCreateHE);
    }
    const std::vector<cm_Command>& commandsOf(int type)
    {
        // These are the raw commands, read with cm_I32 and cm_U8 at byte offsets, unlike the
        // request records that sent() returns.
        aif_Settle();
        return aif_Commands(type);
    }
    int commands(int type) { return int(commandsOf(type).size()); }
    // The deeds sent (the crime masters' own event types).
    int deeds()
    {
        // Counting goes by the type in byte 4, so other requests, such as hirings or trainings,
        // don't add to the number.
        int n = 0;
        for (const auto& r : allSent())
            n += std::set<int>{60, 63, 64, 67, 72, 73, 97, 98, 100, 101}.count(r[4]) ? 1 : 0;
        return n;
    }
    // A running event of the type for the workplace.
    HeEvent* event(int type)
    {
        // The event goes through the same packed form as a sent request, so it carries the
        // workplace just as a real one would. Nothing is queued: it exists at once.
        uint8_t req[HE_REQUEST_BYTES];
        ai_RequestHead(req, type, work);
        HeRequest q;
        he_UnpackRequest(req, &q);
        return he_Create(&q);
    }
    // Buildings at sectors: node = sector + 1.
    void positions()
    {
        // These hooks only translate nodes into places; the test still has to give its buildings
        // node values.
        d3_ModelHooks.worldPosition = nodePosition;
        d3_ModelHooks.cellAt = cellOf;
        d3_ModelHooks.superMapSize = [](int) { return 64; };
    }
};

// ---- Farms and mines ----------------------------------------------------------------

class AiFarmMaster : public WorkTown {
protected:
    // A farm growing planks (kind 23) with a deposit of them, three workers and one ripe slot.
    void farm(int goods)
    {
        // The category goes first, then the goods get a price and a deposit of 100, so a lack of
        // goods in the ground isn't what the farm tests meet.
        category(11);
        product(goods);
        stallDeals(goods);
        price(goods, 1.0f);
        gm_NewObjekt(deposits()->id, goods, 100);
        for (int i = 0; i < 3; ++i)
            man();
        // Slot 5 alone leaves stage 255; its identifier 77 is what the harvest request must carry.
        PflanzenSlot* s = plantMap();
        s[5].id = 77;
        s[5].pflanze = uint16_t(goods);
        s[5].stufe = 2;
        d3_ModelHooks.floorView = sceneFloor;
        // This value is what makes sceneFloor answer for the workplace.
        init_GebaeudeSzene[11] = 3;             // the farms' interior: universe 3
        s_scene = PlantScene{};
        s_scene.width = 4;
        // Sixteen cells of layer 1, named WEG, leave nothing plantable until a test renames a
        // layer.
        s_scene.cells.assign(16, 1);
        // Hour 9 is odd, and planting happens in odd hours only.
        Jetzt = GameTime{3, 9, 0, 0};
    }
};

// The number of ripe slots, not the number of free men, limits the harvest. Planting and
// harvesting are separate steps: the first finds no area, yet the hour is marked as planted.
TEST_F(AiFarmMaster, WithoutAPlantableAreaNothingIsPlantedButOneRipeSlotIsHarvestedOnce)
{
    farm(kPlank);
    aif_Record(true);
    ai_CalcMeisterAbbau(master);
    aif_Settle();
    const auto harvests = sent(40);
    ASSERT_EQ(harvests.size(), 1u) << "three free workers, one ripe slot: one request";
    EXPECT_EQ(word(harvests[0], 1), int32_t(+work->id));
    EXPECT_EQ(word(harvests[0], 4), 77) << "the slot's identifier in the fourth word";
    EXPECT_EQ(gm_GetI32(harvests[0].data(), 16), 1) << "first parameter 1";
    EXPECT_EQ(commands(CM_SET_PFLANZE), 0);
    EXPECT_TRUE(sent(8).empty() && sent(9).empty()) << "a farm never searches deposits";
    const AiProdukt* p = ai_FindProdukt(kPlank);
    ASSERT_TRUE(p);
    // Comparing the masked flags with both bits demands that the two are set together; a plain
    // truth test would accept either.
    EXPECT_EQ(p->flags & (AI_F_PRODUCE | AI_F_SHORT), AI_F_PRODUCE | AI_F_SHORT) << "the chosen raw good counts short";
    EXPECT_TRUE(master->status & AI_MF_PLANTED);
}

// Three calls share one recording, so the command counts add up: four after the first, still four
// after the second in the same hour.
TEST_F(AiFarmMaster, AnOddHourPlantsAtMostFourCellsOfThePlantableArea)
{
    constexpr int kTree = 439;
    const ObjektProt keep = lpObjektePROT[kTree];
    // The tree goods take over the planks' prototype, kind 23 included, so the farm treats them as
    // a raw good it can grow.
    lpObjektePROT[kTree] = lpObjektePROT[kPlank];
    farm(kTree);
    s_scene.names[1] = "ACKER_PFLANZBAR";
    // With 64 plantable cells the area is far from used up, so four is the master's own limit and
    // not a shortage of room.
    s_scene.width = 8;
    s_scene.cells.assign(64, 1);
    aif_Record(true);
    ai_CalcMeisterAbbau(master);
    const int first = commands(CM_SET_PFLANZE);
    ai_CalcMeisterAbbau(master);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(commands(CM_SET_PFLANZE), 4) << "once an odd hour";
    // Clearing the mark in the even hour is what lets the next odd hour plant again.
    Jetzt.stunde = 10;
    ai_CalcMeisterAbbau(master);
    EXPECT_FALSE(master->status & AI_MF_PLANTED) << "an even hour clears the mark";
    aif_Settle();
    // The fixture doesn't save this prototype. It is put back only after the queue has run, so
    // waiting plant commands still meet the changed one.
    lpObjektePROT[kTree] = keep;
}

// A plantable layer name exists here, so the floor is looked into; with width 0 there is no cell
// to choose, and the master must log that and carry on.
TEST_F(AiFarmMaster, APlantMapOfWidthZeroPlantsNothingAndIsLogged)
{
    farm(kPlank);
    s_scene.names[0] = "PFLANZBAR";
    s_scene.width = 0;
    s_scene.cells.clear();
    aif_Record(true);
    ai_CalcMeisterAbbau(master);
    aif_Settle();
    EXPECT_EQ(commands(CM_SET_PFLANZE), 0);
    EXPECT_TRUE(cmt_LogHas("plant map has no cells"));
    EXPECT_EQ(sent(40).size(), 1u) << "the harvest goes on";
}

class AiDepositMaster : public WorkTown {
protected:
    void mine()
    {
        // The deposit container is made but stays empty, so each test decides how much lies in the
        // ground; two idle men are ready.
        category(12);
        product(kPlank);
        stallDeals(kPlank);
        price(kPlank, 1.0f);
        deposits();
        man();
        man();
    }
};

// A missing stack and a stack of amount 0 both lead to search job 8, while 50 planks lead to
// mining job 3. Each case also checks that the other job isn't sent.
TEST_F(AiDepositMaster, AMinedOutDepositTurnsIntoSearchJobs)
{
    struct Case {
        int deposit;            // -1 no stack
        int job;
    } cases[] = {{-1, 8}, {0, 8}, {50, 3}};
    mine();
    for (const Case& c : cases) {
        fresh();
        // The previous case's planks are removed first; otherwise their amount would still count
        // in this one.
        gm_DelObjektByProt(gm_ListOf(deposits()), kPlank);
        if (c.deposit >= 0)
            gm_NewObjekt(deposits()->id, kPlank, c.deposit);
        aif_Record(true);
        ai_CalcMeisterAbbau(master);
        aif_Settle();
        const AiProdukt* p = ai_FindProdukt(kPlank);
        ASSERT_TRUE(p);
        EXPECT_EQ(sent(c.job).size(), 1u) << "deposit " << c.deposit;
        EXPECT_TRUE(sent(c.job == 8 ? 3 : 8).empty()) << "deposit " << c.deposit;
        // The short flag goes with the search: it is set at no stack and at 0, and stays off at
        // 50.
        EXPECT_EQ((p->flags & AI_F_SHORT) != 0, c.job == 8) << "deposit " << c.deposit;
    }
}

// The planks have a deposit of 50, so only the grain, a raw good held in stock but missing in the
// ground, gives cause for a search.
TEST_F(AiDepositMaster, TheSearchForNewDepositsIsAskedOnce)
{
    mine();
    gm_NewObjekt(deposits()->id, kPlank, 50);
    const ObjektProt keep = lpObjektePROT[kGrain];
    // Kind 23 makes the grain a raw good for this test; its prototype is put back at the end.
    lpObjektePROT[kGrain].art = 23;
    gm_NewObjekt(holder->id, kGrain, 1);         // a raw good not found yet
    aif_Record(true);
    ai_CalcMeisterAbbau(master);
    aif_Settle();
    const auto asked = sent(9);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(word(asked[0], 1), +work->id);
    EXPECT_EQ(word(asked[0], 2), +holder->id);
    EXPECT_EQ(word(asked[0], 3), +deposits()->id);
    // The flag arrives through a command, so it can be seen only after the queue has run.
    EXPECT_TRUE(master->stateFlags & AI_PF_SEARCH) << "set by command";
    // fresh() is left out on purpose here: the search flag has to survive into the second pass to
    // stop it.
    aif_Record(true);
    ai_CalcMeisterAbbau(master);
    aif_Settle();
    EXPECT_TRUE(sent(9).empty());
    lpObjektePROT[kGrain] = keep;
}

// The wish asks for 100 planks, but their deposit is 0, so the choice moves on to stone with its
// deposit of 40.
TEST_F(AiDepositMaster, AHumansWishWithTooSmallADepositFallsThroughToTheTable)
{
    mine();
    product(kStone);
    stallDeals(kStone);
    price(kStone, 0.5f);
    lpObjektePROT[kStone].art = 23;
    gm_NewObjekt(deposits()->id, kPlank, 0);
    gm_NewObjekt(deposits()->id, kStone, 40);
    // Kind 6 is a human owner, whose production settings the master follows; PLAYER, put back at
    // the end, is the computer's kind.
    SpielerTab[work->besitzer].art = 6;
    HpProdSetting rec{};
    rec.building = work->id;
    rec.generator = 7;
    rec.slot[0] = HpSlot{kPlank, 100, 0};
    rec.priceFactor = 1.0f;
    // The record goes to the front, so it is found before any other for the same building.
    hp_ProdSettings.insert(hp_ProdSettings.begin(), rec);
    aif_Record(true);
    ai_CalcMeisterAbbau(master);
    aif_Settle();
    EXPECT_TRUE(ai_FindProdukt(kStone)->flags & AI_F_PRODUCE) << "the table's first minable good";
    EXPECT_FALSE(ai_FindProdukt(kPlank)->flags & AI_F_PRODUCE);
    const auto mining = sent(3);
    ASSERT_FALSE(mining.empty());
    // The goods number takes two bytes, low byte first, so it is put together by hand; word()
    // would read two more bytes.
    EXPECT_EQ(mining[0][88] | mining[0][89] << 8, kStone);
    SpielerTab[work->besitzer].art = PLAYER;
}

// ---- Staff ----------------------------------------------------------------------------

class AiStaff : public WorkTown {
protected:
    void SetUp() override
    {
        WorkTown::SetUp();
        // Hour 7 is a staff hour, so hiring and promotion are open from the start.
        Jetzt = GameTime{3, 7, 0, 0};
    }
};

// With no worker at all the budget of 0 doesn't hold the master back, and the hiring doesn't
// depend on chance.
TEST_F(AiStaff, AnEmptyWorkshopHiresWithoutBudgetOrDraw)
{
    master->plan[0] = 0;
    aif_Record(true);
    const uint32_t before = rnd_GetState();
    ai_ManagePersonal(master);
    // The state is compared before the queue runs, so a draw made while commands are carried out
    // could not disturb the result.
    EXPECT_EQ(rnd_GetState(), before) << "no draw";
    aif_Settle();
    const auto hires = sent(6);
    ASSERT_EQ(hires.size(), 1u);
    EXPECT_EQ(hires[0][88], 1) << "the worker grade";
    EXPECT_EQ(hires[0][89], 1);
    EXPECT_EQ(word(hires[0], 2), 1);
    EXPECT_EQ(word(hires[0], 14), -1);
}

// For each seed the test makes the draw itself, then seeds again so that the master meets the same
// one. Seventy of 72 values pass, about 140 of 144 seeds.
TEST_F(AiStaff, SeventeenOfTwentyHireOnSeventyOfSeventyTwoDraws)
{
    for (int i = 0; i < 17; ++i)
        man(2);
    int hired = 0, predicted = 0;
    for (uint32_t seed = 1; seed <= 144; ++seed) {
        // The men stay on between seeds, while marks, events and flags go; the budget is set again
        // because hiring may use it.
        fresh();
        master->plan[0] = 1000000;
        rnd_Seed(mixed(seed));
        predicted += rnd_Int(72) >= 2 ? 1 : 0;
        aif_Record(true);
        rnd_Seed(mixed(seed));
        ai_ManagePersonal(master);
        hired += int(sent(6).size());
    }
    EXPECT_EQ(hired, predicted);
    // The bounds show that the draw has an effect: some seeds must fail, but only few.
    EXPECT_GT(hired, 130);
    EXPECT_LT(hired, 144);
}

// The counter 9 is well above the limit of four, so only the missing permission can hold the
// promotion back.
TEST_F(AiStaff, AHumansWorkshopHiresAndPromotesOnlyWithTheFlag)
{
    Spieler& w = man(1);
    w.arbeitsTag = 9;
    SpielerTab[work->besitzer].art = 6;
    for (bool allowed : {false, true}) {
        fresh();
        // This stands after fresh(), which would wipe the permission.
        if (allowed)
            master->status |= AI_MF_STAFF_ALLOWED;
        aif_Record(true);
        ai_ManagePersonal(master);
        aif_Settle();
        EXPECT_EQ(sent(50).empty(), !allowed);
        if (!allowed) {
            EXPECT_TRUE(sent(6).empty());
        }
    }
    SpielerTab[work->besitzer].art = PLAYER;
}

// Counter 3 isn't enough and 4 is; hours 7, 12 and 18 count, while 8 and 13 don't even with
// counter 9.
TEST_F(AiStaff, PromotionComesAtCounterFourAndOnlyAtTheStaffHours)
{
    Spieler& w = man(1);
    // This man's counter of 20 would pass, so a single request per case shows that his grade keeps
    // him out.
    man(2).arbeitsTag = 20;                     // not the prototype's grade
    struct Case {
        int hour, counter;
        bool promoted;
    } cases[] = {{7, 3, false}, {7, 4, true}, {12, 9, true}, {18, 4, true}, {8, 9, false}, {13, 9, false}};
    for (const Case& c : cases) {
        fresh();
        Jetzt.stunde = uint16_t(c.hour);
        w.arbeitsTag = c.counter;
        aif_Record(true);
        ai_ManagePersonal(master);
        aif_Settle();
        const auto p = sent(50);
        ASSERT_EQ(p.size(), c.promoted ? 1u : 0u) << "hour " << c.hour << " counter " << c.counter;
        if (c.promoted) {
            EXPECT_EQ(p[0][54], 2) << "flag byte 2";
            EXPECT_EQ(word(p[0], 1), +w.id);
        }
    }
    aif_Record(true);
    ai_ManagePersonal(master);
    EXPECT_TRUE(allSent().empty()) << "once per staff hour";
}

// ---- Trainings and grave care ---------------------------------------------------------

class AiTraining : public WorkTown {
protected:
    void SetUp() override
    {
        WorkTown::SetUp();
        category(19);
        gm_NewObjekt(work->id, 52, 1);
    }
    // A seed whose first draw of 128 is at least the cut.
    static uint32_t seedPassing(int cut)
    {
        // The search has no upper end and stops at the first seed that passes. It leaves the
        // generator one draw further on, so callers must seed again with the result.
        for (uint32_t s = 1;; ++s) {
            rnd_Seed(s);
            if (rnd_Int(128) >= cut)
                return s;
        }
    }
};

// Planning marks all weak men at once, while starting takes them in turn up to the limit of two
// and leaves the mark on whoever is left for a later pass.
TEST_F(AiTraining, WeakIdleMenAreMarkedAndAtMostTwoTrainAtOnce)
{
    std::vector<Spieler*> men;
    for (int i = 0; i < 3; ++i) {
        Spieler& s = man();
        s.attribut[2] = 100;
        // The weaker of attributes 2 and 3 is trained: 90 against 100 sends the first man to
        // attribute 3, and 200 against 100 sends the others to attribute 2.
        s.attribut[3] = uint8_t(i == 0 ? 90 : 200);
        men.push_back(&s);
    }
    rnd_Seed(seedPassing(32));
    EXPECT_EQ(ai_PlanTraining(master), 1);
    for (Spieler* s : men)
        EXPECT_TRUE(s->status & AI_WF_TRAIN);
    EXPECT_EQ(ai_PlanTraining(master), 0) << "once per master";
    aif_Record(true);
    ai_StartTraining(master);
    aif_Settle();
    const auto t = sent(22);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0][88], 3) << "attribute 3 below attribute 2";
    EXPECT_EQ(t[1][88], 2);
    EXPECT_EQ(word(t[0], 2), +men[0]->id);
    EXPECT_TRUE(men[0]->stateFlags & AI_PF_TRAINING);
    EXPECT_TRUE(men[2]->status & AI_WF_TRAIN) << "the third keeps his mark";
    // One training runs: one place; the man found training loses his mark.
    men[0]->hEvent = he_Handle(event(22));
    // The running event of type 22 takes one of the two places, so this pass can send just one
    // more man.
    aif_Record(true);
    ai_StartTraining(master);
    EXPECT_EQ(sent(22).size(), 1u);
    EXPECT_FALSE(men[0]->status & AI_WF_TRAIN) << "found training: the mark goes";
    men[0]->hEvent = 0;
}

TEST_F(AiTraining, NobodyWeakPlansNothingAndACutDrawStopsThePlan)
{
    Spieler& s = man();
    // Both attributes at 200 leave nobody weak, so this first part doesn't depend on a particular
    // seed.
    s.attribut[2] = s.attribut[3] = 200;
    EXPECT_EQ(ai_PlanTraining(master), 0);
    EXPECT_FALSE(s.status & AI_WF_TRAIN);
    fresh();
    s.attribut[2] = 10;
    // Looks for a seed whose draw falls below 32, one in four, and sets it again, so that the plan
    // meets that very draw although the man is now weak.
    for (uint32_t seed = 1;; ++seed) {
        rnd_Seed(mixed(seed));
        if (rnd_Int(128) < 32) {
            rnd_Seed(mixed(seed));
            break;
        }
    }
    EXPECT_EQ(ai_PlanTraining(master), 0);
    EXPECT_FALSE(s.status & AI_WF_TRAIN);
}

TEST_F(AiTraining, TheGraveyardTrainsOneAtATime)
{
    // The graveyard looks at attributes 1, 2 and 4 of its men, here with 50 against 100 for one
    // and 90 against 100 for the other.
    category(29);
    gm_NewObjekt(work->id, 529, 1);
    Spieler& a = man();
    Spieler& b = man();
    a.attribut[1] = 50;
    a.attribut[2] = 100;
    b.attribut[4] = 90;
    b.attribut[2] = 100;
    b.attribut[1] = 200;
    // The cut is 96 of 128 here, so only a quarter of the draws let the graveyard plan, against
    // three quarters for the guards' 32.
    rnd_Seed(seedPassing(96));
    EXPECT_EQ(ai_PlanTrainingFriedhof(master), 1);
    aif_Record(true);
    ai_StartTrainingFriedhof(master);
    aif_Settle();
    const auto t = sent(143);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(word(t[0], 1), +a.id);
    EXPECT_EQ(word(t[0], 2), 1) << "attribute 1 below attribute 2";
    // The man sent loses his mark at once; the other keeps his for the next free place.
    EXPECT_FALSE(a.status & AI_WF_TRAIN);
    EXPECT_TRUE(b.status & AI_WF_TRAIN);
}

class AiGraveCare : public WorkTown {
protected:
    void SetUp() override
    {
        WorkTown::SetUp();
        category(29);
        ai_MasterHooks.neglectedGrave = [](GebaeudeInst*, int limit) {
            s_limits.push_back(limit);
            return int32_t(6);
        };
        // Grave 6 becomes index 2, a value different from the identifier, so the test can tell the
        // two fields apart.
        ai_MasterHooks.graveIndex = [](GebaeudeInst*, int32_t grave) { return grave - 4; };
        s_limits.clear();
    }
    // It is static because a lambda without captures can't reach a member of the fixture object;
    // SetUp therefore empties it for each test.
    static inline std::vector<int> s_limits;
};

TEST_F(AiGraveCare, TheLimitIsDrawnFrom128To191OnceAStaffHour)
{
    Spieler& w = man();
    for (int hour = 6; hour <= 19; ++hour) {
        // Each hour is tried twice, so the three entries show both that other hours are left out
        // and that the second call does nothing.
        Jetzt.stunde = uint16_t(hour);
        for (int k = 0; k < 2; ++k)
            ai_PlanGrabpflege(master);
    }
    ASSERT_EQ(s_limits.size(), 3u) << "hours 7, 12 and 18, once each";
    for (uint32_t seed = 1; seed < 300; ++seed) {
        // Taking away the hour mark opens hour 7 again, so every seed gives one more limit.
        master->status &= ~AI_MF_CARE_HOUR;
        Jetzt.stunde = 7;
        rnd_Seed(mixed(seed));
        ai_PlanGrabpflege(master);
        aif_Settle();
    }
    for (int l : s_limits) {
        // The range from 128 to 191 holds 64 values; 299 seeds are tried against both ends.
        EXPECT_GE(l, 128);
        EXPECT_LE(l, 191);
    }
    master->status &= ~AI_MF_CARE_HOUR;
    aif_Record(true);
    ai_PlanGrabpflege(master);
    aif_Settle();
    const auto care = sent(141);
    ASSERT_EQ(care.size(), 1u);
    EXPECT_EQ(participant(care[0], 0), +w.id);
    EXPECT_EQ(word(care[0], 2), 6);
    EXPECT_EQ(care[0][96], 2) << "the grave's index in its section";
}

TEST_F(AiGraveCare, NothingWithoutAnIdleWorkerOrWhileACareRuns)
{
    Jetzt.stunde = 12;
    Spieler& w = man();
    // The assertion makes sure that the event really runs; without it, the empty result below
    // would prove nothing.
    ASSERT_TRUE(event(141));
    aif_Record(true);
    ai_PlanGrabpflege(master);
    EXPECT_TRUE(sent(141).empty()) << "a care runs";
    he_FreeAll();
    // Without clearing the mark the second half would pass merely because this hour had been dealt
    // with.
    master->status &= ~AI_MF_CARE_HOUR;
    w.hEvent = 1;
    ai_PlanGrabpflege(master);
    EXPECT_TRUE(sent(141).empty()) << "nobody idle";
    w.hEvent = 0;
}

// ---- Upkeep -----------------------------------------------------------------------------

class AiUpkeep : public WorkTown {
protected:
    void SetUp() override
    {
        WorkTown::SetUp();
        // Eight is the full number for each slot kind, which the purchase test uses to make slot A
        // full.
        lpGebaeudePROT[work->prot].lagerA = 8;
        lpGebaeudePROT[work->prot].lagerB = 8;
        master->plan[0] = 1000000;
        store->menge = 2;
        Jetzt = GameTime{3, 7, 0, 0};
        // Budget and cash are both ample, so only the rule under test can stop a purchase.
        aif_SetCash(SpielerTab[work->besitzer], 100000000);
    }
};

// A draw from 0 to 99 must reach the threshold, so 75 leaves 25 in a hundred and 10 leaves 90.
TEST_F(AiUpkeep, SlotsComeWithTwentyFiveInAHundredForWorkshopsAndNinetyForFarms)
{
    for (int threshold : {75, 10}) {
        int acted = 0, predicted = 0;
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            fresh();
            master->plan[0] = 1000000;
            rnd_Seed(mixed(seed));
            predicted += rnd_Int(100) >= threshold ? 1 : 0;
            aif_Record(true);
            rnd_Seed(mixed(seed));
            ai_MeisterLagerSlots(store, master, threshold);
            acted += int(sent(18).size());
        }
        EXPECT_EQ(acted, predicted) << "threshold " << threshold;
        // Over 200 seeds, threshold 75 gives 200 - 150 = 50 expected purchases and threshold 10
        // gives 180. The exact comparison is above; this one shows that the share is sensible.
        EXPECT_NEAR(acted, 200 - 2 * threshold, 30) << "threshold " << threshold;
    }
}

// With threshold 0 each draw passes, so the level and the purchase already made are the only
// things that can stop the twenty tries.
TEST_F(AiUpkeep, AStorageAtLevelThreeIsNeverEnlargedAndAPurchaseStopsEveryStep)
{
    for (int level : {3, 2}) {
        fresh();
        store->menge = level;
        aif_Record(true);
        rnd_Seed(5);
        // At level 2 the first try buys and sets AI_PF_MAJOR, which holds back the others; hence
        // one request and not twenty.
        for (int k = 0; k < 20; ++k)
            ai_MeisterLagerKapazitaet(store, master, 0);
        aif_Settle();
        EXPECT_EQ(sent(19).size(), level == 3 ? 0u : 1u) << "level " << level;
    }
    // Recording began anew for level 2, the last case, so this request and its payment belong to
    // that level.
    const auto grow = sent(19);
    ASSERT_EQ(grow.size(), 1u);
    EXPECT_EQ(word(grow[0], 1), +store->id);
    EXPECT_EQ(word(grow[0], 4), 1);
    const auto& pays = commandsOf(CM_PAY_CHECKED);
    ASSERT_EQ(pays.size(), 1u);
    EXPECT_EQ(cm_I32(&pays[0], 29), 12800);
    EXPECT_TRUE(master->stateFlags & AI_PF_MAJOR);
    // The major purchase stops the slots, the size and the renovation.
    SpielerTab[work->besitzer].art = 6;
    // Permission, a poor condition of 10 and level 1 would each invite a step, so AI_PF_MAJOR,
    // kept because fresh() isn't called, is what stops all three.
    master->status |= AI_MF_UPGRADE_ALLOWED;
    work->zustand = 10;
    store->menge = 1;
    aif_Record(true);
    ai_MeisterLagerSlots(store, master, 0);
    ai_MeisterLagerKapazitaet(store, master, 0);
    ai_MeisterUpgrade(master);
    aif_Settle();
    EXPECT_TRUE(allSent().empty());
    SpielerTab[work->besitzer].art = PLAYER;
}

// Condition 94 needs nothing and 74 does. Kinds 6 and 7 are treated as humans and 5 isn't; a
// result of 0 or 40 of 40 shows that chance plays no part.
TEST_F(AiUpkeep, RenovationFollowsTheConditionAndOnlyForAHumanWhoAllowsIt)
{
    struct Case {
        int condition, kind;
        bool allowed;
        int renovations;        // of 40 tries
    } cases[] = {{94, 6, true, 0}, {74, 6, true, 40}, {74, 5, true, 0}, {74, 6, false, 0}, {74, 7, true, 40}};
    for (const Case& c : cases) {
        SpielerTab[work->besitzer].art = uint8_t(c.kind);
        work->zustand = uint8_t(c.condition);
        int n = 0;
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            // The order matters: fresh() resets the status, and the permission is added after it.
            fresh();
            if (c.allowed)
                master->status |= AI_MF_UPGRADE_ALLOWED;
            master->plan[0] = 1000000;
            aif_Record(true);
            rnd_Seed(mixed(seed));
            ai_MeisterUpgrade(master);
            n += int(sent(28).size());
        }
        EXPECT_EQ(n, c.renovations) << "condition " << c.condition << " kind " << c.kind;
    }
    aif_Settle();
    SpielerTab[work->besitzer].art = PLAYER;
}

// One slot kind alone is bought here; request, payment, notice and budget must all tell of the
// same single purchase.
TEST_F(AiUpkeep, TheSlotPurchaseIsOneGroupWithItsPaymentAndTheOwnersNotice)
{
    std::vector<HePersonNotice> told;
    // The hook's lambda has no captures, so it reaches the test's list through this static
    // pointer.
    static std::vector<HePersonNotice>* s_told;
    s_told = &told;
    he_PersonsHooks.notice = [](const HePersonNotice* n) { s_told->push_back(*n); };
    // A stands at its full eight and B at six of eight, so only B can still grow.
    gm_SetU8(store, OBJ_LAGER_A, 8);
    gm_SetU8(store, OBJ_LAGER_B, 6);
    aif_Record(true);
    ai_MeisterLagerSlots(store, master, 0);
    aif_Settle();
    const auto slots = sent(18);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(word(slots[0], 2), 0) << "slot A is full";
    EXPECT_EQ(word(slots[0], 3), 1);
    EXPECT_EQ(commandsOf(CM_PAY_CHECKED).size(), 1u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].textId, 7100) << "one slot kind: text 7100";
    EXPECT_EQ(told[0].category, 1547);
    EXPECT_EQ(told[0].args[1], +work->id);
    // The planned budget falls by the price right away, exactly once.
    EXPECT_EQ(master->plan[0], 1000000 - 8000);
}

// ---- Guards, thieves and robbers --------------------------------------------------------

class AiCrimeMasters : public WorkTown {
protected:
    void SetUp() override
    {
        WorkTown::SetUp();
        Jetzt = GameTime{1, 7, 0, 0};
    }
    // An hour from 07:00 at which the master acts.
    int actingHour() const
    {
        // Of three hours in a row, one makes the sum divisible by three, so the loop ends at 9 at
        // the latest: with id 4, hour 7 gives 11 and hour 8 gives 12.
        for (int h = 7;; ++h)
            if ((master->id + h) % 3 == 0)
                return h;
    }
    void run(int cat)
    {
        // Category 19 is the guards, 4 the thieves, and any other value the robbers, whom the
        // tests call with 16.
        if (cat == 19)
            ai_CalcMeisterWache(master);
        else if (cat == 4)
            ai_CalcMeisterDiebe(master);
        else
            ai_CalcMeisterRaeuber(master);
    }
    ObjektInst* report(int32_t target, int quality, int level)
    {
        // The report lies among the workplace's own goods, where the master looks for it; target,
        // quality and level are written into the object itself.
        ObjektInst* r = gm_NewObjekt(work->id, 202, 1);
        gm_SetI32(r, AI_SPY_TARGET, target);
        gm_SetU8(r, AI_SPY_QUALITY, uint8_t(quality));
        gm_SetU8(r, AI_SPY_LEVEL, uint8_t(level));
        return r;
    }
};

// AI_MF_ACTED shows whether the hour was used, even if the draws lead to no deed, so the first
// loop needs no particular seed.
TEST_F(AiCrimeMasters, MastersActInEveryThirdHourFromSevenAndNotWithMostMenBusy)
{
    category(16);
    man();
    man();
    for (int h = 4; h <= 15; ++h) {
        fresh();
        Jetzt.stunde = uint16_t(h);
        run(16);
        const bool acts = h >= 7 && (master->id + h) % 3 == 0;
        EXPECT_EQ((master->status & AI_MF_ACTED) != 0, acts) << "hour " << h;
    }
    // Three of four busy: under half idle, nothing is sent.
    for (int i = 0; i < 4; ++i)
        man().hEvent = 5;
    // The four busy men join the two idle ones from the start, so two of six are idle, below half.
    Jetzt.stunde = uint16_t(actingHour());
    int sent = 0;
    // Thirty seeds make it unlikely that only unlucky draws kept the master quiet.
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        fresh();
        aif_Record(true);
        rnd_Seed(mixed(seed));
        run(16);
        sent += deeds();
    }
    EXPECT_EQ(sent, 0);
}

// fresh() is called once per seed and not between the two runs, so the mark of the first run must
// stop the second.
TEST_F(AiCrimeMasters, OneActAnHour)
{
    category(16);
    for (int i = 0; i < 4; ++i)
        man();
    Jetzt.stunde = uint16_t(actingHour());
    int second = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        fresh();
        rnd_Seed(mixed(seed));
        run(16);
        // Recording starts after the first run, so its deeds don't count.
        aif_Record(true);
        run(16);
        second += deeds();
    }
    EXPECT_EQ(second, 0);
}

// The attack opens once day plus difficulty reaches seven: 4 + 2 and 2 + 4 make six and stay
// quiet, 5 + 2 and 3 + 4 make seven.
TEST_F(AiCrimeMasters, BeforeDaySevenLessDifficultyComputerGuardsAndThievesNeverAttack)
{
    // The camp has its own prototype, so making it a robbers' camp leaves the workplace's category
    // alone.
    GebaeudeInst* camp = gm_NewGebaeude(PW_G_TISCHLER + 2, town.stadt);
    ASSERT_TRUE(camp);
    const GebaeudeProt keep = lpGebaeudePROT[camp->prot];
    lpGebaeudePROT[camp->prot].kategorie = 16;
    for (int i = 0; i < 4; ++i)
        man();
    struct Case {
        int cat, day, difficulty;
        bool attacks;
    } cases[] = {{19, 4, 2, false}, {4, 2, 4, false}, {19, 5, 2, true}, {4, 3, 4, true}};
    for (const Case& c : cases) {
        category(c.cat);
        s_difficulty = c.difficulty;
        Jetzt.tag = c.day;
        Jetzt.stunde = uint16_t(actingHour());
        int attacks = 0;
        for (uint32_t seed = 1; seed <= 120; ++seed) {
            fresh();
            // fresh() keeps the target, so it is cleared here to make each seed choose anew.
            master->plan[2] = -1;
            aif_Record(true);
            rnd_Seed(mixed(seed));
            run(c.cat);
            // The attack's spying; the thieves then pick pockets as well.
            const bool spied = !sent(64).empty() || !sent(73).empty();
            // Thieves also spy for their burglaries, so for them a spying counts as an attack only
            // together with pocket picking, type 97.
            attacks += spied && (c.cat == 19 || !sent(97).empty()) ? 1 : 0;
        }
        EXPECT_EQ(attacks > 0, c.attacks) << "category " << c.cat << " day " << c.day;
    }
    lpGebaeudePROT[camp->prot] = keep;
}

TEST_F(AiCrimeMasters, TheLocalHumansBuildingIsNeverAComputerTarget)
{
    category(4);
    const GebaeudeProt keep = lpGebaeudePROT[town.werkstatt->prot];
    lpGebaeudePROT[town.werkstatt->prot].kategorie = 16;   // the human's: a robbers' camp
    GebaeudeInst* other = gm_NewGebaeude(PW_G_TISCHLER + 2, town.stadt);
    ASSERT_TRUE(other);
    const GebaeudeProt keep2 = lpGebaeudePROT[other->prot];
    lpGebaeudePROT[other->prot].kategorie = 19;
    positions();
    // The two candidates stand in opposite corners, the human's at sector 0, 0 and the other at 7,
    // 7.
    town.werkstatt->hNode = 1;
    other->hNode = 64;
    std::set<int32_t> chosen;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        // A target once set would be kept, so it is cleared before each choice.
        master->plan[2] = -1;
        rnd_Seed(mixed(seed));
        ai_CalcAngriff(master, 4);
        chosen.insert(master->plan[2]);
    }
    EXPECT_FALSE(chosen.count(+town.werkstatt->id));
    // This half shows that targets are chosen at all; without it the check above could pass on a
    // master that picks none.
    EXPECT_TRUE(chosen.count(+other->id));
    lpGebaeudePROT[town.werkstatt->prot] = keep;
    lpGebaeudePROT[other->prot] = keep2;
}

// Quality 95 never spies again, 94 with level 47 leads now to one and now to the other, and 50
// with level 30 always goes back to spying.
TEST_F(AiCrimeMasters, SpyReportsOfQuality95AlwaysLeadToTheBurglaryAnd94NeedsTheDraw)
{
    category(4);
    man();
    man();
    Jetzt.stunde = uint16_t(actingHour());
    struct Case {
        int quality, level;
        bool burglaries, spyings;
    } cases[] = {{95, 90, true, false}, {94, 47, true, true}, {50, 30, false, true}};
    for (const Case& c : cases) {
        // The old report goes first, so exactly one speaks about the market in each case.
        gm_DelObjektByProt(gm_ListOf(work), 202);
        report(town.markt->id, c.quality, c.level);
        int burglaries = 0, spyings = 0;
        for (uint32_t seed = 1; seed <= 300; ++seed) {
            fresh();
            master->plan[2] = town.markt->id;
            aif_Record(true);
            rnd_Seed(mixed(seed));
            run(4);
            burglaries += int(sent(63).size());
            spyings += int(sent(64).size());
        }
        EXPECT_EQ(burglaries > 0, c.burglaries) << "quality " << c.quality;
        EXPECT_EQ(spyings > 0, c.spyings) << "quality " << c.quality;
    }
}

// The draw from 0 to 49 plus 50 must not exceed the quality: with 75 the draws 0 to 25 attack and
// the other 24 spy.
TEST_F(AiCrimeMasters, AnAttackNeedsAReportOfFiftyPlusADraw)
{
    category(16);
    GebaeudeInst* guard = gm_NewGebaeude(PW_G_TISCHLER + 2, town.stadt);
    ASSERT_TRUE(guard);
    const GebaeudeProt keep = lpGebaeudePROT[guard->prot];
    lpGebaeudePROT[guard->prot].kategorie = 19;
    for (int i = 0; i < 3; ++i)
        man();
    report(guard->id, 75, 0);
    int agree = 0;
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        fresh();
        master->plan[2] = guard->id;
        // The same seed is set twice, once for the forecast and once for the master, whose first
        // draw must be this one for all hundred to agree.
        rnd_Seed(mixed(seed));
        const bool attack = rnd_Int(50) + 50 <= 75;
        aif_Record(true);
        rnd_Seed(mixed(seed));
        // The call returns 1 either way, so the return value doesn't tell an attack from a spying.
        EXPECT_EQ(ai_CalcAngriff(master, 3), 1);
        const auto a = sent(73), s = sent(64);
        agree += (attack ? a.size() == 1 && s.empty() : a.empty() && s.size() == 1) ? 1 : 0;
        if (attack && !a.empty()) {
            EXPECT_EQ(word(a[0], 1), +guard->id);
            EXPECT_EQ(word(a[0], 2), +work->id);
            EXPECT_EQ(workers(a[0]), 3);
            EXPECT_EQ(master->plan[2], -1) << "the target is cleared once the attack is sent";
        }
    }
    EXPECT_EQ(agree, 100);
    lpGebaeudePROT[guard->prot] = keep;
}

TEST_F(AiCrimeMasters, ASpyReportOnAFreedBuildingSendsNothingAgainstItAndIsLogged)
{
    category(4);
    man();
    man();
    GebaeudeInst* gone = gm_NewGebaeude(PW_G_TISCHLER + 2, town.stadt);
    ASSERT_TRUE(gone);
    // The identifier is read before the building is freed, as the record can't be relied on
    // afterwards.
    const int32_t id = gone->id;
    gm_FreeGebaeude(gone);
    // Quality 100 passes any draw, since 50 + 49 is the highest, so only the missing building can
    // hold the attack back.
    report(id, 100, 0);
    master->plan[2] = id;
    aif_Record(true);
    ai_CalcAngriff(master, 4);
    aif_Settle();
    for (int type : {63, 64, 73})
        for (const auto& r : sent(type))
            EXPECT_NE(word(r, 1), id) << "type " << type;
    EXPECT_TRUE(cmt_LogHas("no longer stands"));
}

TEST_F(AiCrimeMasters, TheRequestLayouts)
{
    positions();
    // Buildings in use are spread over the first three sectors of the top row; table entries
    // without a prototype keep node 0.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot)
            lpGebaeudeINST[i].hNode = uint32_t(1 + i % 3);
    // The sectors are counted only once all nodes are set, because they are worked out from those
    // positions.
    stat_UpdateSektoren();
    gm_NewObjekt(work->id, 101, 1);
    gm_SetI32(work, AI_GEB_GEFANGENER, -1);
    // Six men allow the largest group that any layout below permits.
    for (int i = 0; i < 6; ++i)
        man();
    std::set<int> seen;
    auto isPlace = [](const std::vector<uint8_t>& r) {
        // The place stands as a zero-terminated text at the start of the type data; 32 bytes are
        // left for it before word 9, at byte 120.
        const std::string name(reinterpret_cast<const char*>(r.data() + 88));
        for (const char* p : ai_AuflauerPlaetze)
            if (name == p)
                return true;
        return false;
    };
    for (int cat : {19, 4, 16}) {
        category(cat);
        // Some layouts carry the main room's identifier, and -1 is expected when the building has
        // none.
        const int32_t room = gm_GetHauptraum(work) ? gm_GetHauptraum(work)->id : -1;
        for (int owner : {int(PLAYER), 6}) {
            SpielerTab[work->besitzer].art = uint8_t(owner);
            for (uint32_t seed = 1; seed <= 60; ++seed) {
                fresh();
                // Odd seeds start without a target and even ones with the market, so both ways
                // into the deeds are tried.
                master->plan[2] = seed % 2 ? -1 : town.markt->id;
                Jetzt.stunde = uint16_t(actingHour());
                aif_Record(true);
                // The category goes into the seed, so the three kinds of master don't run through
                // the same draws.
                rnd_Seed(seed * 7 + uint32_t(cat));
                run(cat);
                for (const auto& r : allSent()) {
                    const int type = r[4];
                    // Requests that aren't deeds have other layouts and are passed over.
                    if (!std::set<int>{60, 63, 64, 67, 72, 73, 97, 98, 100, 101}.count(type))
                        continue;
                    seen.insert(type);
                    EXPECT_EQ(gm_GetI32(r.data(), 12), +work->id) << "type " << type;
                    switch (type) {
                    case 67:
                        EXPECT_EQ(r[54], 2);
                        EXPECT_EQ(word(r, 2), +work->id);
                        EXPECT_TRUE(gm_GetGebaeude(word(r, 1)));
                        EXPECT_NE(word(r, 7), -1);
                        // This value is a single byte inside the type data, at offset 50, so
                        // word() doesn't serve.
                        EXPECT_GE(r[88 + 50], 2);
                        EXPECT_LE(r[88 + 50], 5);
                        break;
                    case 100:
                        EXPECT_EQ(r[54], 1);
                        EXPECT_TRUE(gm_GetSpieler(word(r, 1)));
                        EXPECT_TRUE(gm_GetGebaeude(word(r, 2)));
                        EXPECT_EQ(word(r, 3), +work->id);
                        EXPECT_EQ(word(r, 4), room);
                        break;
                    case 101:
                        EXPECT_EQ(r[54], 2);
                        EXPECT_TRUE(isPlace(r));
                        EXPECT_EQ(word(r, 9), +work->id);
                        EXPECT_EQ(word(r, 10), room);
                        EXPECT_GE(workers(r), 2);
                        EXPECT_LE(workers(r), 6);
                        break;
                    case 97:
                        EXPECT_EQ(r[54], 1);
                        EXPECT_EQ(word(r, 11), +SpielerTab[+work->besitzer].id);
                        EXPECT_GE(workers(r), 1);
                        break;
                    case 72:
                        EXPECT_EQ(r[54], 2);
                        EXPECT_TRUE(isPlace(r));
                        EXPECT_GE(workers(r), 2);
                        EXPECT_LE(workers(r), 4);
                        break;
                    case 98:
                        EXPECT_EQ(r[54], 2);
                        EXPECT_TRUE(gm_GetSpieler(word(r, 1)));
                        EXPECT_TRUE(gm_GetGebaeude(word(r, 2)));
                        EXPECT_EQ(word(r, 5), +work->id);
                        EXPECT_EQ(word(r, 6), room);
                        break;
                    case 60:
                        EXPECT_TRUE(gm_GetSpieler(word(r, 1)));
                        EXPECT_TRUE(gm_GetGebaeude(word(r, 2)));
                        EXPECT_EQ(word(r, 3), +work->id);
                        break;
                    case 63:
                    case 64:
                    case 73:
                        EXPECT_TRUE(gm_GetGebaeude(word(r, 1)));
                        EXPECT_EQ(word(r, 2), +work->id);
                        break;
                    default:
                        break;
                    }
                }
            }
        }
    }
    SpielerTab[work->besitzer].art = PLAYER;
    // These types must turn up in the sweep, or their checks above would never have run. Types 60,
    // 63 and 73 are checked when they appear but aren't demanded.
    for (int type : {67, 100, 101, 97, 72, 98, 64})
        EXPECT_TRUE(seen.count(type)) << "type " << type << " never sent";
}

// ---- Equipment ----------------------------------------------------------------------------

class AiEquipment : public WorkTown {
protected:
    void SetUp() override
    {
        WorkTown::SetUp();
        category(19);
        // With these answers nothing but goods, stock, offer and money decides about equipment.
        ai_MasterHooks.equipment = [](int) { return 1; };
        ai_MasterHooks.canTrainHere = [](const Spieler*, int) { return 1; };
        for (int g : kEquip)
            price(g, 1.0f);
    }
    void carry(Spieler& s, int goods) { gm_NewObjekt(s.id, goods, 1); }
    void offer(int goods, int n)
    {
        // The goods need a dealing stall as well as stock in it to count as offered in town.
        stallDeals(goods);
        stock(stall, goods, n);
    }
    void plan(int32_t allowance)
    {
        // The tables are emptied first and built before planning, so amounts from an earlier plan
        // don't add to this one; arming the men is a separate call.
        ai_ClearProduktTabellen();
        ai_BuildAusruestungTabelle(master, store);
        ai_PlanAusruestung(master, store, allowance);
    }
};

// The men are taken in order and the first has nothing, so the arming ends before the second,
// although two pieces of 344 lie in stock for him.
TEST_F(AiEquipment, AManWithoutAPieceStopsTheArmingButIsPlannedOne)
{
    man();
    carry(man(), 340);
    stock(store, 344, 2);
    offer(342, 10);
    plan(1000000);
    EXPECT_EQ(ai_FindRohstoff(342)->purchaseAmount, 1) << "list A's first goods";
    aif_Record(true);
    ai_MeisterBewaffnen(master, store);
    aif_Settle();
    EXPECT_TRUE(commandsOf(CM_SELL_OBJEKT).empty()) << "the first man has nothing: the arming ends";
}

// After 340 list A goes on to 344: three men need three, one is in stock, so two are to be bought.
// The arming hands out only the one in stock, to the first man.
TEST_F(AiEquipment, ThreeMenWith340PlanThreeOf344LessStockAndEachGetsOnePiece)
{
    std::vector<Spieler*> men;
    for (int i = 0; i < 3; ++i) {
        men.push_back(&man());
        carry(*men.back(), 340);
    }
    stock(store, 344, 1);
    offer(344, 10);
    plan(1000000);
    const AiRohstoff* r = ai_FindRohstoff(344);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->purchaseAmount, 2);
    EXPECT_TRUE(r->flags & AI_F_NEEDED);
    EXPECT_EQ(r->rank, 129);
    aif_Record(true);
    ai_MeisterBewaffnen(master, store);
    aif_Settle();
    const auto& sells = commandsOf(CM_SELL_OBJEKT);
    ASSERT_EQ(sells.size(), 1u) << "only from stock";
    EXPECT_EQ(cm_I32(&sells[0], 16), +men[0]->id);
    // Offset 20 names the giver and offset 16 the receiver.
    EXPECT_EQ(cm_I32(&sells[0], 20), +store->id);
}

TEST_F(AiEquipment, TheAllowanceServesListAFirstAndNoOfferMeansNoPurchase)
{
    carry(man(), 340);
    carry(man(), 372);
    offer(344, 10);
    offer(374, 10);
    const float p344 = eval_GetPreis(344, 0);
    // The allowance covers one piece of 344 with about one coin to spare, too little for 374.
    plan(int32_t(p344) + 1);
    EXPECT_EQ(ai_FindRohstoff(344)->purchaseAmount, 1);
    EXPECT_EQ(ai_FindRohstoff(374)->purchaseAmount, 0) << "list B gets what is left";
    // The goods are taken from both the stand's parts and the stall, so no offer is left anywhere
    // in town.
    gm_DelObjektByProt(gm_ListOf(gm_FindInListe(gm_ListOf(stand), PW_TEILE)), 344);
    gm_DelObjektByProt(gm_ListOf(stall), 344);
    plan(1000000);
    EXPECT_EQ(ai_FindRohstoff(344)->purchaseAmount, 0) << "no offer in town";
    EXPECT_EQ(ai_FindRohstoff(374)->purchaseAmount, 1);
    plan(-1);
    EXPECT_EQ(ai_FindRohstoff(374)->purchaseAmount, 0) << "an allowance below 0 buys nothing";
    EXPECT_TRUE(cmt_LogHas("allowance is below 0"));
}

// ---- The bank -------------------------------------------------------------------------------

class AiBankMaster : public WorkTown {
protected:
    static inline int s_loans = 0;
    // The hooks below have no captures and read these statics, so a test sets the number of loans
    // by assigning s_loans.
    static inline int32_t s_bank = -1;
    void SetUp() override
    {
        WorkTown::SetUp();
        category(5);
        // Cities 1 to 3 each get a currency of their own, which cash() and the payments name by
        // the city's number.
        for (int c = 1; c <= 3; ++c) {
            std::snprintf(CityTab[c].name, 32, "Stadt%d", c);
            CityTab[c].waehrung = uint16_t(kMoney[c - 1]);
            lpObjektePROT[kMoney[c - 1]].art = 9;
        }
        // Only row 14 is answered; its third value, 10 here, is the law's rate, and one test
        // raises it to 12.
        aip_Hooks.lawRow = [](int row, AipLawRow* out) {
            if (row != 14)
                return false;
            *out = AipLawRow{0, 40, 10};
            return true;
        };
        s_loans = 0;
        s_bank = work->id;
        work->nutzer = work->besitzer;
        he_PersonsHooks.eventsOfType = [](int, uint32_t* out, int max) {
            // Hands out made-up handles from 1 up to the number of loans, never more than the
            // caller has room for.
            int n = 0;
            for (; n < s_loans && n < max; ++n)
                out[n] = uint32_t(n + 1);
            return n;
        };
        // Each handle gets the same fields, naming this bank first and a person second, so every
        // made-up loan counts for this building.
        he_CommandHooks.updateFields = [](uint32_t, HeUpdateFields* f) {
            std::memset(f, 0, sizeof *f);
            gm_SetI32(f->data, 0, s_bank);
            gm_SetI32(f->data, 4, SpielerTab[0].id);
            return true;
        };
        master->plan[0] = 20000;
        aif_SetCash(SpielerTab[work->besitzer], 1000000);
    }
    static constexpr int kMoney[3] = {450, 451, 452};
    void cash(int city, int32_t amount)
    {
        // City 0 is the town's own money. The old stack is deleted first, so the call sets an
        // amount and doesn't add; 0 leaves no stack.
        const int prot = city == 0 ? PW_GELD : kMoney[city - 1];
        gm_DelObjektByProt(gm_ListOf(work), prot);
        if (amount > 0)
            gm_NewObjekt(work->id, prot, amount);
    }
    int32_t rate() const { return gm_GetI32(work, GEB_EXT); }
};

// With the law at 10, 20 falls to 19 and 3 rises to 4. In between, the rate falls towards 8
// without loans, holds with three and rises with four.
TEST_F(AiBankMaster, TheRateFollowsTheInterestLaw)
{
    struct Case {
        int32_t rate;
        int loans;
        int32_t low, high;      // the new rate lies within
    } cases[] = {{20, 0, 19, 19}, {12, 0, 8, 11}, {9, 0, 8, 8}, {8, 0, 8, 8}, {8, 4, 9, 11}, {12, 4, 12, 12},
                 {9, 3, 9, 9}, {3, 0, 4, 4}};
    for (const Case& c : cases)
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            fresh();
            // The rate is set again for each seed, because the pass before has changed it.
            gm_SetI32(work, GEB_EXT, c.rate);
            s_loans = c.loans;
            rnd_Seed(mixed(seed));
            ai_CalcMeisterBank(master);
            aif_Settle();
            EXPECT_GE(rate(), c.low) << "rate " << c.rate << " loans " << c.loans;
            EXPECT_LE(rate(), c.high) << "rate " << c.rate << " loans " << c.loans;
        }
    // Four loans would push the rate up, but the law's value is now 12 as well, so it stays.
    gm_SetI32(work, GEB_EXT, 12);
    s_loans = 4;
    aip_Hooks.lawRow = [](int, AipLawRow* out) {
        *out = AipLawRow{0, 40, 12};
        return true;
    };
    fresh();
    ai_CalcMeisterBank(master);
    aif_Settle();
    EXPECT_EQ(rate(), 12) << "at the law value nothing rises";
}

// The bounds are parts of the planned 20000: 15 per cent is 3000 and 30 per cent is 6000, so 4000
// of each currency lies within them.
TEST_F(AiBankMaster, ForeignCashWithinFifteenToThirtyPercentSendsNoExchange)
{
    for (int c = 1; c <= 3; ++c)
        cash(c, 4000);
    cash(0, 35000);
    gm_SetI32(work, GEB_EXT, 10);
    aif_Record(true);
    ai_CalcMeisterBank(master);
    aif_Settle();
    for (const cm_Command& p : commandsOf(CM_PAY_CHECKED))
        EXPECT_EQ(cm_U8(&p, 28), 0) << "only the town's own currency";
    EXPECT_TRUE(master->stateFlags & AI_PF_MAJOR);
    // No fresh() stands between the passes, so AI_PF_MAJOR keeps the second from paying.
    aif_Record(true);
    ai_CalcMeisterBank(master);
    aif_Settle();
    EXPECT_TRUE(commandsOf(CM_PAY_CHECKED).empty()) << "the step runs once";
}

// Each exchange is two payments, one in the foreign currency and one in the town's own. A shortage
// is filled to a quarter of the plan, 5000, and a surplus is cut to a fifth, 4000.
TEST_F(AiBankMaster, ShortAndSurplusCurrenciesAreExchangedInPairs)
{
    cash(1, 1000);       // below 3000: raised to 5000
    cash(2, 9000);       // above 6000: lowered to 4000
    cash(3, 4000);
    cash(0, 35000);
    aif_Record(true);
    ai_CalcMeisterBank(master);
    aif_Settle();
    const auto& pays = commandsOf(CM_PAY_CHECKED);
    ASSERT_GE(pays.size(), 4u);
    EXPECT_EQ(cm_I32(&pays[0], 16), +work->id);
    EXPECT_EQ(cm_U8(&pays[0], 28), 1);
    // The bank receives the missing 5000 - 1000 = 4000, and its owner is charged three per cent
    // more, 4120.
    EXPECT_EQ(cm_I32(&pays[0], 29), 4000);
    EXPECT_EQ(cm_I32(&pays[1], 20), +SpielerTab[+work->besitzer].id);
    EXPECT_EQ(cm_I32(&pays[1], 29), int32_t(4000 * 1.03f));
    EXPECT_EQ(cm_I32(&pays[2], 16), +SpielerTab[+work->besitzer].id);
    EXPECT_EQ(cm_U8(&pays[2], 28), 0);
    // For the surplus the direction turns round: the owner gets 9000 - 4000 = 5000 of the own
    // currency, and the bank gives 5150 of currency 2.
    EXPECT_EQ(cm_I32(&pays[2], 29), 5000);
    EXPECT_EQ(cm_U8(&pays[3], 28), 2);
    EXPECT_EQ(cm_I32(&pays[3], 20), +work->id);
    EXPECT_EQ(cm_I32(&pays[3], 29), int32_t(5000 * 1.03f));
}

// The foreign stocks lie within their bounds, so any payment seen here can only be the surplus:
// 50000 less the 45000 that stay gives 5000.
TEST_F(AiBankMaster, OnlyAComputerOwnerReceivesTheSurplus)
{
    for (int c = 1; c <= 3; ++c)
        cash(c, 4000);
    for (int kind : {int(PLAYER), 6}) {
        // This also takes away AI_PF_MAJOR, without which the human's pass would be empty for the
        // wrong reason.
        fresh();
        SpielerTab[work->besitzer].art = uint8_t(kind);
        cash(0, 50000);
        aif_Record(true);
        ai_CalcMeisterBank(master);
        aif_Settle();
        const auto& pays = commandsOf(CM_PAY_CHECKED);
        if (kind == PLAYER) {
            ASSERT_EQ(pays.size(), 1u);
            EXPECT_EQ(cm_I32(&pays[0], 16), +SpielerTab[+work->besitzer].id);
            EXPECT_EQ(cm_I32(&pays[0], 29), 50000 - 45000);
        } else {
            EXPECT_TRUE(pays.empty());
        }
    }
    SpielerTab[work->besitzer].art = PLAYER;
}

TEST_F(AiBankMaster, WithoutTheInterestLawNothingHappens)
{
    // The missing hook ends the master's work before the money step, as the unset AI_PF_MAJOR
    // shows.
    aip_Hooks.lawRow = nullptr;
    aif_Record(true);
    ai_CalcMeisterBank(master);
    aif_Settle();
    EXPECT_TRUE(commandsOf(CM_PAY_CHECKED).empty());
    EXPECT_FALSE(master->stateFlags & AI_PF_MAJOR);
}

}  // namespace
