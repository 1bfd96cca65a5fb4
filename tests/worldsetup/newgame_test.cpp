// New game population: rivals, businesses and homes, the council, start stock, and the
// lockstep of the whole population under a seed.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "world/hooks/main_setup_hooks.h"
#include "base/random.h"
#include "world/hooks/pol_setup_hooks.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "tests/support/worldsetup_town.h"
#include "world/hooks/lc_setup_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/cm_delta.h"
#include "world/cm_exec.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/init_city.h"
#include "world/init_newgame.h"
#include "world/init_stadt.h"
#include "world/save/ls_file.h"

namespace {

// Checks how a new game fills a town, on a small town that is mostly rebuilt for each case. The
// fixture wraps the executor that creates persons, so a test can see which kinds were made and in
// what order, or give new rivals fixed attributes. Hooks supply what other modules would answer,
// such as free building places, offices and the seed. The last part records the commands of a
// whole population and replays them over TCP; equal digests show that the result depends on the
// seed and the commands alone.
uint32_t s_seed = 7;
// The real executor, saved in SetUp, called by recordingCreate and put back in TearDown.
cm_Executor s_create = nullptr;
std::vector<int> s_kinds;               // kinds of the persons type 11 created, in order
const uint8_t* s_attribute = nullptr;   // attributes every new rival starts with

// Lets the real executor create the person first and takes note only if that succeeded, so s_kinds
// never lists a person who does not exist. Byte 20 of the record is the kind.
int recordingCreate(cm_Command* r, cm_CmdStatus* st)
{
    int rc = s_create(r, st);
    if (rc == 0) {
        s_kinds.push_back(cm_U8(r, 20));
        if (s_attribute && cm_U8(r, 20) == PLAYER)
            if (Spieler* s = gm_GetSpieler(NaechsteId - 1))
                std::memcpy(s->attribut, s_attribute, 5);
    }
    return rc;
}

// Has to outlive the hook that hands out its address.
GmAvatar s_avatar;

class NewGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ws_OpenModel());
        main_SetupHooks = MainSetupHooks{};
        // Reads s_seed at the time of the call, so populate() can change the seed after SetUp.
        main_SetupHooks.newGameSeed = [] { return s_seed; };
        pol_SetupHooks = PolSetupHooks{};
        lc_SetupHooks = LcSetupHooks{};
        d3_ModelHooks = D3ModelHooks{};
        // Saved before it is replaced; the other way round recordingCreate would call itself
        // without end. The table is filled by ws_OpenModel, which therefore comes first.
        s_create = cm_ExecTable[CM_CREATE_CHR];
        cm_SetExecutor(CM_CREATE_CHR, recordingCreate);
        s_kinds.clear();
        s_attribute = nullptr;
        s_avatar = GmAvatar{};
        s_avatar.id = 900;
        std::snprintf(s_avatar.vorname, sizeof s_avatar.vorname, "Avatar");
        // Offers the same avatar at each call, so the supply never runs out and only the council's
        // own rules limit the number.
        gm_Hooks.freierAvatar = [] { return static_cast<const GmAvatar*>(&s_avatar); };
    }
    void TearDown() override
    {
        cm_SetExecutor(CM_CREATE_CHR, s_create);
        main_SetupHooks = MainSetupHooks{};
        pol_SetupHooks = PolSetupHooks{};
        lc_SetupHooks = LcSetupHooks{};
        gm_Exit();
    }
    static int countKind(int art)
    {
        int n = 0;
        for (const Spieler& s : SpielerTab)
            n += s.index != GM_NO_SPIELER && s.art == art;
        return n;
    }
};

TEST_F(NewGame, RivalsFillTheTownAndTheTutorialRepeatsItsOnlyProfession)
{
    // The rivals fill the places the humans leave: 4 - 1 = 3, and 2 - 2 = 0. The tutorial expects
    // profession 18 three times, free play three different ones.
    struct Case {
        const char* what;
        int maxPlayer, menschen;
        uint8_t mode;
        int rivals;
        int beruf;      // every rival's profession, -1 any
    } cases[] = {
        {"humans fill the town", 2, 2, INIT_MODE_NEW, 0, -1},
        {"tutorial", 4, 1, INIT_MODE_NEW | INIT_MODE_TUTORIAL, 3, 18},
        {"free play", 4, 1, INIT_MODE_NEW, 3, -1},
    };
    for (const Case& c : cases) {
        WsTownOptions o;
        o.maxPlayer = c.maxPlayer;
        o.menschen = c.menschen;
        ASSERT_TRUE(ws_BuildTown(o)) << c.what;
        init_Spiel.gameMode = c.mode;
        EXPECT_EQ(init_NewGame(0), 1) << c.what;
        EXPECT_EQ(countKind(PLAYER), c.rivals) << c.what;
        std::vector<int> berufe;
        for (const Spieler& s : SpielerTab)
            if (s.index != GM_NO_SPIELER && s.art == PLAYER) {
                berufe.push_back(s.beruf);
                if (c.beruf >= 0) {
                    EXPECT_EQ(int(s.beruf), c.beruf) << c.what;
                }
            }
        if (c.beruf < 0 && berufe.size() > 1) {
            // Free play: distinct professions, none of them the human's (18).
            for (size_t i = 0; i < berufe.size(); i++) {
                EXPECT_NE(berufe[i], 18) << c.what;
                for (size_t k = i + 1; k < berufe.size(); k++)
                    EXPECT_NE(berufe[i], berufe[k]) << c.what;
            }
        }
    }
}

TEST_F(NewGame, RivalAttributesChangeByDifficultyClampedAt252)
{
    // Difficulty 4 adds 84 and difficulty 0 takes 31 away; 2 changes nothing. The values reach
    // both ends: 200 + 84 stops at 252, 168 + 84 lands exactly on it, and 0 - 31 stays 0.
    static const uint8_t start[5] = {200, 100, 0, 252, 168};
    struct Case {
        int d;
        uint8_t want[5];
    } cases[] = {
        {4, {252, 184, 84, 252, 252}},
        {2, {200, 100, 0, 252, 168}},
        {0, {169, 69, 0, 221, 137}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ws_BuildTown());
        // recordingCreate copies these into the rival at its creation, so the difficulty is
        // applied to known numbers.
        s_attribute = start;
        init_Spiel.gegner[0] = c.d;
        int liste[8] = {24, 39, 51, 63, 69, 75, 18, 6};
        init_CreateGegner(1, 8, liste);
        const Spieler* rival = nullptr;
        for (const Spieler& s : SpielerTab)
            if (s.index != GM_NO_SPIELER && s.art == PLAYER)
                rival = &s;
        ASSERT_NE(rival, nullptr) << "difficulty " << c.d;
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(rival->attribut[i], c.want[i]) << "difficulty " << c.d << " attribute " << i;
    }
}

TEST_F(NewGame, PlayerWithoutFittingBuildingGetsAWorkshopOnTheFirstFreePlace)
{
    for (bool place : {true, false}) {
        WsTownOptions o;
        o.menschen = 1;
        o.menschBeruf[0] = 24;      // line 6: workshop prototype 23, which no master slot of 24 lists
        ASSERT_TRUE(ws_BuildTown(o));
        static bool s_place;
        // Passed through a static because the hook's lambda captures nothing.
        s_place = place;
        // Only the weaver's prototype gets a kind name; for the others the hook leaves an empty
        // text and returns false.
        lc_SetupHooks.gebaeudeKindName = [](int prot, char out[64]) {
            std::snprintf(out, 64, "%s", prot == WS_G_WEBER ? "bk_HANDWERK" : "");
            return prot == WS_G_WEBER;
        };
        // Offers two places or none. Both entries are written only if the caller has room for
        // them.
        lc_SetupHooks.collectFreeBauplaetze = [](const char*, uint32_t* out, int max) {
            if (!s_place || max < 2)
                return 0;
            out[0] = 41;
            out[1] = 42;
            return 2;
        };
        init_Spiel.menschen = 1;
        // One place and one human leave no room for rivals who could take a building.
        CityTab[0].maxPlayer = 1;
        init_Betriebe();
        const Spieler* human = gm_SpielerAt(AktSpieler);
        ASSERT_NE(human, nullptr);
        int weber = 0;
        for (int i = 0; i < GM_MAX_GEBAEUDE; i++)
            if (lpGebaeudeINST[i].prot == WS_G_WEBER && lpGebaeudeINST[i].nutzer == human->index)
                weber++;
        // Two places are on offer, but exactly one workshop may appear.
        EXPECT_EQ(weber, place ? 1 : 0) << (place ? "with a free place" : "without a free place");
    }
}

TEST_F(NewGame, AtMostTwoMastersPerCategoryAndSixteenHomes)
{
    WsTownOptions o;
    // Three workshops, so that the limit of two masters can really be broken.
    o.werkstaetten = 3;
    ASSERT_TRUE(ws_BuildTown(o));
    ASSERT_EQ(init_NewGame(0), 1);
    std::map<int, int> masters;
    int total = 0, housed = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        const Spieler* u = gm_SpielerAt(g.nutzer);
        const int k = gm_GebKategorie(g.prot);
        // Counts by user: a master is a politician who runs a building of a category whose
        // init_Betriebswert is 1. Homes are counted by owner below.
        if (g.prot && u && u->art == POLITICIAN_NPC && init_Betriebswert[k] == 1) {
            masters[k]++;
            total++;
        }
        const Spieler* b = gm_SpielerAt(g.besitzer);
        if (g.prot == WS_G_HAUS_GR && b && b->art == POLITICIAN_NPC)
            housed++;
    }
    for (auto [k, n] : masters)
        EXPECT_LE(n, 2) << "category " << k;
    EXPECT_EQ(masters[7], 1) << "the human took one smithy";
    // With fewer than 17 masters the limit of 16 homes would not be reached and the next check
    // would prove nothing.
    ASSERT_GE(total, 17);
    EXPECT_EQ(housed, 16) << "the seventeenth master and later ones get money instead of a home";
}

TEST_F(NewGame, CouncilOfThirtyOrEighteenWithAtMostThreeAvatarsFromPositionThirteen)
{
    // With 12 or 14 existing politicians the council creates the same 18 members, and with none it
    // creates 30.
    struct Case {
        int politiker, created;
    } cases[] = {{0, 30}, {12, 18}, {14, 18}};
    bool sawAvatar = false;
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 12; seed++) {
            WsTownOptions o;
            o.politiker = c.politiker;
            ASSERT_TRUE(ws_BuildTown(o));
            // Cleared and seeded after the town is built, so only the council's own persons are
            // listed and its random draws start at the seed.
            s_kinds.clear();
            rnd_Seed(seed);
            init_Stadtrat();
            std::vector<int> council;
            for (int k : s_kinds)
                if (k == AI_NPC || k == GM_KIND_AVATAR)
                    council.push_back(k);
            // The eight young couples come after the council.
            ASSERT_EQ(int(council.size()), c.created + 16) << c.politiker << " existing, seed " << seed;
            // Positions count through the whole council, so the first created member stands at j
            // and not at 0. Only the first c.created entries are looked at; the couples behind
            // them have no position.
            const int j = INIT_RAT - c.created;
            int avatare = 0;
            for (int i = 0; i < c.created; i++)
                if (council[size_t(i)] == GM_KIND_AVATAR) {
                    avatare++;
                    EXPECT_GE(j + i, 13) << "an avatar at position " << j + i << ", seed " << seed;
                }
            EXPECT_LE(avatare, 3) << "seed " << seed;
            sawAvatar = sawAvatar || avatare > 0;
        }
    }
    // Guards the checks above, which would also pass if no avatar ever came up.
    EXPECT_TRUE(sawAvatar) << "no seed made an avatar: the rule went untested";
}

// Offices: number n has type n + 10; the holder's office type is set by delta.
std::vector<std::pair<int, int32_t>> s_besetzt;
// Stands in for the request that fills an office: it notes the pair and then changes the person
// through a delta, so later steps see the new office type. An unknown id gives -1, otherwise the
// result is that of the delta request.
int stubBesetzen(int nummer, int32_t id)
{
    s_besetzt.push_back({nummer, id});
    Spieler* s = gm_GetSpieler(id);
    if (!s)
        return -1;
    const uint8_t typ = uint8_t(nummer + 10);
    cm_DeltaBegin(s, id);
    cm_DeltaAdd(1, 1, 358, &typ);
    return cm_RequestApplyDelta();
}

TEST_F(NewGame, HolderOfType27AlsoHoldsTheFirstOfficeOfType37)
{
    ASSERT_TRUE(ws_BuildTown());
    s_besetzt.clear();
    // The two hooks are inverse to each other: number 17 is type 27, and number 27 is type 37.
    pol_SetupHooks.amtTypOfNummer = [](int n) { return n + 10; };
    pol_SetupHooks.amtNummerOfTyp = [](int t) { return t - 10; };
    pol_SetupHooks.requestBesetzen = stubBesetzen;
    init_Stadtrat();
    int32_t holder27 = -1;
    // Takes the first person given number 17, which is type 27.
    for (auto [n, id] : s_besetzt)
        if (n == 17 && holder27 == -1)
            holder27 = id;
    ASSERT_NE(holder27, -1);
    bool second = false;
    // Looks for the same person at number 27, which is type 37.
    for (auto [n, id] : s_besetzt)
        second = second || (n == 27 && id == holder27);
    EXPECT_TRUE(second) << "type 27 gives the first office of type 37 too";
    const Spieler* h = gm_GetSpieler(holder27);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->officeFlags & 0x80) << "types 24, 26 and 27 set bit 0x80 at 460";
}

TEST_F(NewGame, CouncilMarriageOfAWomanOf23GivesNoChild)
{
    for (int frauAlter : {23, 25}) {
        WsTownOptions o;
        o.politiker = 12;
        ASSERT_TRUE(ws_BuildTown(o));
        gm_Hooks.setAlter = [](Spieler*, int) {};   // the holders keep the ages given here
        // Collects the holders in table order; the places 3, 5 and 8 below refer to this list.
        std::vector<Spieler*> kind4;
        for (Spieler& s : SpielerTab)
            if (s.index != GM_NO_SPIELER && s.art == NPC)
                kind4.push_back(&s);
        ASSERT_EQ(kind4.size(), 12u);
        // Starts from twelve men of 20, so the single woman set below is the only possible bride.
        for (Spieler* s : kind4) {
            s->alter = 20;
            s->geschlecht = 0;
        }
        // Older than the groom at place 5, so age alone would choose him; the partner he already
        // has must rule him out.
        kind4[3]->alter = 40;
        kind4[3]->partner = 12345;      // a widower keeps out
        kind4[5]->alter = 30;
        kind4[8]->alter = uint16_t(frauAlter);
        kind4[8]->geschlecht = 1;
        init_Stadtrat();
        EXPECT_EQ(int32_t(kind4[5]->partner), int32_t(kind4[8]->id)) << "woman of " << frauAlter;
        EXPECT_EQ(int32_t(kind4[8]->partner), int32_t(kind4[5]->id)) << "woman of " << frauAlter;
        EXPECT_EQ(int32_t(kind4[3]->partner), 12345);
        int kinder = 0;
        for (const Spieler& s : SpielerTab)
            if (s.index != GM_NO_SPIELER && s.art == USED_PLAYER && s.mutter == kind4[8]->id) {
                kinder++;
                // The child's age counts from the mother's eighteenth year: 25 - 18 = 7. At 23
                // there must be no child at all.
                EXPECT_EQ(int(s.alter), frauAlter - 18);
                EXPECT_EQ(int32_t(s.vater), int32_t(kind4[5]->id));
            }
        EXPECT_EQ(kinder, frauAlter > 23 ? 1 : 0) << "woman of " << frauAlter;
        // Taken out again, because the hook is global and would also hold back the ages in the
        // next town.
        gm_Hooks.setAlter = nullptr;
    }
}

TEST_F(NewGame, StartStockByBatchCostCategoryAndCapacity)
{
    enum { ZUTAT = 461 };
    struct Case {
        const char* what;
        int prot;           // the building
        int32_t cache;      // the ingredient's price cache (credits / 32)
        int menge;          // per batch
        int want;           // units given; -1 the store's capacity
    } cases[] = {
        {"category 21 above 24000 credits: one batch", 50, 938, 1, 1},
        {"category 21 at 8000: three batches", 50, 250, 1, 3},
        {"category 7 at 8000: two batches", PW_G_SCHMIEDE, 250, 1, 2},
        {"more than the store holds: its capacity", PW_G_SCHMIEDE, 1, 1, -1},
        {"nothing to pay: no stock", PW_G_SCHMIEDE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ws_BuildTown());
        GebaeudeInst* g = gm_NewGebaeude(c.prot, GM_NO_SPIELER);
        ASSERT_NE(g, nullptr);
        ObjektInst* teile = gm_FindInListe(gm_ListOf(g), PW_TEILE);
        ASSERT_NE(teile, nullptr);
        // The parts object points to the product by handle. Its prototype holds the recipe that is
        // rewritten below.
        ObjektInst* produkt = gm_ObjektOfHandle(teile->hKind);
        ASSERT_NE(produkt, nullptr) << c.what;
        ObjektProt& p = lpObjektePROT[produkt->prot];
        // Clears the recipe, so the one ingredient in slot 1 alone makes up the cost of a batch.
        std::memset(p.zutat, 0, sizeof p.zutat);
        p.zutat[0] = 0xFFFF;        // skipped
        // With an amount of 0 the ingredient is left out as well, and the batch costs nothing.
        p.zutat[1] = c.menge ? uint16_t(ZUTAT) : 0;
        p.zutatMenge[1] = uint16_t(c.menge);
        lpObjektePROT[ZUTAT].preisCache = c.cache;
        lpObjektePROT[ZUTAT].gruppe = 0;
        ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(g), PW_LAGER);
        ASSERT_NE(lager, nullptr) << c.what;
        // Emptied here, so the line looked for below can only come from init_Betrieb.
        cmt_TakeLog();
        init_Betrieb(g);
        // The stock goes out as commands, so the queue gets a few steps before the store is read.
        for (int i = 0; i < 4; i++)
            cmt_Step();
        // No stack means nothing was given and counts as 0.
        ObjektInst* da = gm_FindInListe(gm_ListOf(lager), ZUTAT);
        const int32_t got = da ? gm_GetUpgradeLevel(lager, da) : 0;
        const int32_t want = c.want < 0 ? gm_GetStorageCapacity(lager) : c.want;
        EXPECT_EQ(got, want) << c.what;
        if (c.menge == 0) {
            EXPECT_TRUE(cmt_LogHas("init_Betrieb(): costs are zero")) << c.what;
        }
    }
}

// ---- Lockstep -------------------------------------------------------------------

// Identifier and seed fields a server fills, by type (as the server stamps them).
int idField(int type)
{
    // Types without such a field give 0. That cannot be mistaken for an offset, as the lowest one
    // here is 16.
    switch (type) {
    case 10: case 11: case 12: case 45: case 73: case 94: return 16;
    case 58: case 76: case 98: case 99: return 20;
    case 15: case 16: return 24;
    case 17: case 18: return 26;
    case 61: return 31;
    case 96: return 39;
    case 21: return 53;
    default: return 0;
    }
}

std::vector<cm_Command> s_stream;
// The executors as they were before the recording, by type; capturing passes each command on to
// its own.
cm_Executor s_inner[CM_TYPES];

// Runs the command and keeps a copy for the replay. The id counter is read before the executor
// runs, because creating something moves it on, and the copy must carry the id that was really
// used.
int capturing(cm_Command* r, cm_CmdStatus* st)
{
    const int32_t id = NaechsteId;
    int rc = s_inner[r->type](r, st);
    cm_Command c = *r;
    if (int ofs = idField(r->type))
        cm_SetI32(&c, ofs, id);
    // The copy no longer belongs to the request slot it was sent from.
    c.slot = 0;
    s_stream.push_back(c);
    return rc;
}

// Handed to the TCP replay too, so the recorded commands meet the same starting town as in the
// first run.
void setupTown()
{
    ws_OpenModel();
    ws_BuildTown();
}

// Builds a fresh town, populates it under the seed and returns the digest. With capture set, all
// types from 10 up are recorded in s_stream, and the executors are put back before the return.
uint64_t populate(uint32_t seed, bool capture)
{
    setupTown();
    s_seed = seed;
    if (capture) {
        s_stream.clear();
        for (int t = 10; t < CM_TYPES; t++) {
            s_inner[t] = cm_ExecTable[t];
            cm_SetExecutor(t, capturing);
        }
    }
    init_NewGame(0);
    if (capture)
        for (int t = 10; t < CM_TYPES; t++)
            cm_SetExecutor(t, s_inner[t]);
    return gm_Digest();
}

TEST_F(NewGame, SameSeedSameTownOtherSeedOtherTownLoopBackAndTcpAgree)
{
    // Takes the fixture's wrapper off, so recording and replay both run the plain executor.
    cm_SetExecutor(CM_CREATE_CHR, s_create);
    const uint64_t a = populate(7, true);
    // Taken at once, because the next populate() replaces the model it describes.
    const std::vector<LksValue> first = lks_Snapshot();
    const std::vector<cm_Command> stream = s_stream;
    const uint64_t b = populate(7, false);
    EXPECT_EQ(a, b) << lks_FindDivergence(first, lks_Snapshot(), "first", "second");
    const uint64_t c = populate(8, false);
    EXPECT_NE(a, c) << "another seed built the same town";
    // A short stream would make the comparison over TCP say little.
    ASSERT_GT(stream.size(), 100u);
    const uint64_t tcp = lks_RunTcp(setupTown, stream);
    EXPECT_NE(tcp, 0u);
    EXPECT_EQ(a, tcp) << "the population's commands ran apart through TCP: "
                      << lks_FindDivergence(first, lks_Snapshot(), "loop-back", "tcp");
    // Ends the network connection of the replay, so a following test starts without one.
    cm_SetNoConnection();
}

}  // namespace
