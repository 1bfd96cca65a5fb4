// The contact list and its cursor, the person and building pickers, and the building
// and item helpers of the methods.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <map>
#include <set>
#include <vector>

#include "ai/ai_hooks.h"
#include "ai/ai_planning.h"
#include "ai/ai_scheduler.h"
#include "ai/amt_build.h"
#include "ai/amt_contacts.h"
#include "base/random.h"
#include "base/vfs.h"
#include "events/core/he_records.h"
#include "tests/ai/ai_fixture.h"
#include "world/cm_events.h"
#include "world/gm_leben.h"
#include "world/init_city.h"
#include "world/gm_objekt.h"
#include <cmath>
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/lc_setup_hooks.h"
#include "world/hooks/pol_persons_hooks.h"

namespace {

// Offices: type = council x 10 + rank; the holders by council.
std::map<int, std::vector<AiHeldOffice>> s_councils;
std::vector<int32_t> s_voters;

// Fixture with a small town whose office and voter hooks answer from s_councils and s_voters, so
// each test decides who holds which office. The hook lambdas capture nothing, so the lists are
// globals and must be cleared in SetUp.
class AmtContacts : public ::testing::Test {
protected:
    TinyTown town;
    void SetUp() override
    {
        ASSERT_TRUE(aif_Build(&town));
        s_councils.clear();
        s_voters.clear();
        // Takes apart the type that holder() puts together: 23 is council 2, rank 3.
        ai_PolHooks.officeType = [](int type, int* council, int* rank) {
            *council = type / 10;
            *rank = type % 10;
            return true;
        };
        // Writes no more than max entries and returns how many it wrote; a council without holders
        // gives 0.
        ai_PolHooks.heldOffices = [](int council, int max, AiHeldOffice* out) {
            int n = 0;
            for (const AiHeldOffice& h : s_councils[council])
                if (n < max)
                    out[n++] = h;
            return n;
        };
        ai_PolHooks.voters = [](int, int max, int32_t* out) {
            int n = 0;
            for (int32_t id : s_voters)
                if (n < max)
                    out[n++] = id;
            return n;
        };
    }
    // Enters the office in two places, the person's own officeType and the list behind the
    // heldOffices hook, so that both tell the same story. The rank must stay below 10 or it would
    // spill into the council digit.
    Spieler& holder(int council, int rank, int art = 4)
    {
        Spieler& s = aif_Person(art);
        s.officeType = uint8_t(council * 10 + rank);
        s_councils[council].push_back(AiHeldOffice{s.id, council * 10 + rank});
        return s;
    }
    // Reads the list as last built, so amt_BuildContactList must run first. 0 means that the
    // person is not listed or has no role.
    static uint32_t roleOf(const Spieler& s)
    {
        for (int i = 0; i < amt_Contacts.count; ++i)
            if (amt_Contacts.entry[i].person == s.index)
                return amt_Contacts.entry[i].role;
        return 0;
    }
};

TEST_F(AmtContacts, RolesByCouncil)
{
    Spieler& same = holder(2, 2);
    Spieler& other1 = holder(1, 1);
    Spieler& other3 = holder(3, 3);
    Spieler& near = holder(4, 4);
    // Council 5 is no neighbour of council 2, and rank 6 is 3 away from p's rank 3, so neither
    // rule gives him a role.
    Spieler& far = holder(5, 6);
    Spieler& human = holder(5, 3, 6);
    Spieler& p = holder(2, 3, 3);
    amt_BuildContactList(&p);
    EXPECT_EQ(roleOf(same), AMT_R_RAT);
    EXPECT_EQ(roleOf(other1), AMT_R_NACHBAR);
    EXPECT_EQ(roleOf(other3), AMT_R_NACHBAR);
    EXPECT_EQ(roleOf(near), AMT_R_EBENE);      // rank 4 within 1 of 3
    EXPECT_EQ(roleOf(far), 0u);
    EXPECT_EQ(roleOf(human), AMT_R_EBENE);
    EXPECT_EQ(roleOf(p), 0u);                   // never himself
    // The entry is sure to be found, as his role was checked above. The list is expected to show
    // his stored favour towards p plus 10.
    for (int i = 0; i < amt_Contacts.count; ++i) {
        if (amt_Contacts.entry[i].person == human.index) {
            EXPECT_FLOAT_EQ(amt_Contacts.entry[i].favour, gm_GetFavour(human.index, p.index, 1) + 10.0f);
        }
    }

    // Without an office: the holders of councils 1-3 below rank 3; applicants and voters.
    Spieler& q = aif_Person(3);
    // Both persons get the same application value, 7, and that makes other1 a fellow applicant of
    // q.
    gm_SetU8(&q, AI_SP_AMT_BEWERBUNG, 7);
    gm_SetU8(&other1, AI_SP_AMT_BEWERBUNG, 7);
    // q is put among the voters himself, and far is there to show that a vote alone is enough to
    // be listed.
    s_voters = {same.id, q.id, far.id};
    amt_BuildContactList(&q);
    // Roles are bits that add up: this person holds rank 2 in council 2 and is a voter as well.
    EXPECT_EQ(roleOf(same), AMT_R_EBENE | AMT_R_WAEHLER);
    EXPECT_EQ(roleOf(other1), AMT_R_EBENE | AMT_R_MITBEWERBER);
    // Rank 3 is not below 3, and he neither votes nor applies.
    EXPECT_EQ(roleOf(other3), 0u);
    EXPECT_EQ(roleOf(far), AMT_R_WAEHLER);
}

TEST_F(AmtContacts, TheCursor)
{
    Spieler& p = holder(2, 3, 3);
    holder(2, 1);
    holder(2, 2);
    holder(1, 1);
    amt_BuildContactList(&p);
    ASSERT_EQ(amt_Contacts.count, 3);
    const uint16_t a = amt_Contacts.entry[0].person, b = amt_Contacts.entry[1].person;
    // With three contacts the walk goes entry by entry, and the fourth call is back at the first.
    for (uint16_t want : {a, b, amt_Contacts.entry[2].person, a})
        EXPECT_EQ(amt_NextContact().person, want);

    // Twelve contacts: a stride that divides the count moves by one.
    for (int i = 0; i < 9; ++i)
        holder(i < 4 ? 1 : 3, 1);
    // Nine more holders, four in council 1 and five in council 3, are all neighbours of council 2
    // and bring the list from 3 to 12.
    amt_BuildContactList(&p);
    ASSERT_EQ(amt_Contacts.count, 12);
    std::set<int> strides;
    // The list is built anew for each seed, since stride and start are set while building it. 399
    // seeds give each possible stride a chance to turn up.
    for (uint32_t seed = 1; seed < 400; ++seed) {
        rnd_Seed(seed);
        amt_BuildContactList(&p);
        strides.insert(amt_Contacts.stride);
        EXPECT_LT(amt_Contacts.cursor, 12);
    }
    // The sets must match exactly: each of these strides has to occur, and 3, 6, 8, 9 and 10 must
    // not.
    EXPECT_EQ(strides, (std::set<int>{1, 2, 4, 5, 7, 11}));
    // The old entries are still in the array, so the count alone must tell the cursor that there
    // is nobody to return.
    amt_Contacts.count = 0;
    EXPECT_EQ(amt_NextContact().person, 0xFFFF);
}

// ---- Pickers ----------------------------------------------------------------------

std::set<int> s_allowed;

// Adds a person filter that knows only s_allowed and the four excluded slots. It ignores favour,
// so a refusal because of the favour window comes from the pickers themselves.
class AmtPickers : public AmtContacts {
protected:
    void SetUp() override
    {
        AmtContacts::SetUp();
        s_allowed.clear();
        // Exclusion is tested first and so wins over s_allowed.
        ai_PolHooks.personPasses = [](int, int c, const AiPersonFilter* f) {
            for (int i = 0; i < 4; ++i)
                if (f->excluded[i] == c)
                    return 0;
            return s_allowed.count(c) ? 1 : 0;
        };
    }
};

TEST_F(AmtPickers, ContactPickers)
{
    Spieler& p = holder(2, 3, 3);
    Spieler& x = holder(2, 1);
    Spieler& y = holder(2, 2);
    Spieler& z = holder(1, 1);
    amt_BuildContactList(&p);
    s_allowed = {x.index, y.index, z.index};
    const uint32_t flags[4] = {0, 0, 0, 0};
    uint16_t out[4] = {};
    // Four persons are wanted and only three contacts exist, so the answer is 0. It is all or
    // nothing here: the result 1 below means success, not the number of persons found.
    EXPECT_EQ(amt_FindChr(&p, 4, flags, 0, 100, out), 0);
    // Stride 1 from the first: x taken, y passed over, z taken.
    ASSERT_EQ(amt_FindChr(&p, 2, flags, 0, 100, out), 1);
    EXPECT_EQ(out[0], x.index);
    EXPECT_EQ(out[1], z.index);
    // The rivalry partner comes first when he passes.
    ai_RivalryPartner = &y;
    // The calls before this moved the cursor; it is set back so that the walk starts at x again
    // and would meet him before y.
    amt_Contacts.cursor = 0;
    ASSERT_EQ(amt_FindChr(&p, 1, flags, 0, 100, out), 1);
    EXPECT_EQ(out[0], y.index);
    // The partner is a global and would go on being preferred in later calls.
    ai_RivalryPartner = nullptr;
    // With x and y excluded, z is the only contact left that passes.
    const uint16_t excluded[2] = {x.index, y.index};
    amt_Contacts.cursor = 0;
    ASSERT_EQ(amt_FindChrExcept(&p, 0, 2, excluded, 0, 100, out), 1);
    EXPECT_EQ(out[0], z.index);
    // A favour window that nobody's stored favour reaches.
    amt_Contacts.cursor = 0;
    EXPECT_EQ(amt_FindChrExcept(&p, 0, 0, nullptr, 101, 200, out), 0);
}

TEST_F(AmtPickers, FavourWindowAndStrides)
{
    Spieler& p = aif_Person(3);
    Spieler& only = aif_Person(4);
    s_allowed = {only.index};
    const float f = gm_GetFavour(only.index, p.index, 1);
    uint16_t out = 0;
    // Every stride and start visits every slot: the one passing person is found.
    for (uint32_t seed = 1; seed < 60; ++seed) {
        rnd_Seed(seed);
        ASSERT_EQ(amt_FindChrByList(&p, 0, 0, nullptr, 0, 100, &out), 1) << seed;
        EXPECT_EQ(out, only.index);
    }
    // 0..100 is no window; a window beside his favour refuses him.
    const int lo = int(f) + 1;
    EXPECT_EQ(amt_FindChrByList(&p, 0, 0, nullptr, lo, 100, &out), lo >= 100 ? 1 : 0);
    // At favour 50.4 the window is 0 to 49 and refuses him. Below favour 1 the upper end is -1,
    // and he is expected to be found.
    EXPECT_EQ(amt_FindChrByList(&p, 0, 0, nullptr, 0, int(f) - 1, &out), f < 1.0f ? 1 : 0);
    const uint32_t flags[2] = {0, 0};
    uint16_t two[2];
    EXPECT_EQ(amt_FindChrInRange(&p, 2, flags, 0, 100, two), 0);    // only one passes
    EXPECT_EQ(amt_FindChrByRank(&p, 2, 0, 0, 100, 9, two), 1);

    // Buildings: one passes; found from every start.
    ai_PolHooks.buildingPasses = [](int, const AiBuildingFilter* fl, const GebaeudeInst* g) {
        return (fl->maskHigh & 0x80000000u) && g == lpGebaeudeINST + 3 ? 1 : 0;
    };
    // An empty slot, with prototype 0, is given prototype 2; a slot in use keeps its own.
    lpGebaeudeINST[3].prot = lpGebaeudeINST[3].prot ? lpGebaeudeINST[3].prot : 2;
    for (uint32_t seed = 1; seed < 30; ++seed) {
        rnd_Seed(seed);
        int32_t id = 0;
        ASSERT_EQ(amt_FindBuilding(&p, 0, 0, 0, 0, 100, &id), 1);
        EXPECT_EQ(id, +lpGebaeudeINST[3].id);
    }
}

TEST_F(AmtPickers, ScoredPersonsWithAProfessionFirst)
{
    Spieler& p = aif_Person(3);
    Spieler& none = aif_Person(4);
    Spieler& crafts = aif_Person(4);
    crafts.beruf = 12;
    Spieler& bard = aif_Person(4);
    bard.beruf = 82;        // counted as no profession in either pass
    // Like crafts he is allowed and has profession 12, but he is of kind 5 instead of 4, and he is
    // not in the result.
    Spieler& rival = aif_Person(5);
    rival.beruf = 12;
    s_allowed = {none.index, crafts.index, bard.index, rival.index};
    uint16_t out[4] = {};
    // Unlike amt_FindChr this returns a count: four are wanted, two are found, and that is no
    // failure. The person with a profession comes before the one without.
    ASSERT_EQ(amt_FindChrScored(&p, 4, 0, 0, 100, out), 2);
    EXPECT_EQ(out[0], crafts.index);
    EXPECT_EQ(out[1], none.index);
}

// ---- Building helpers ---------------------------------------------------------------

class AmtBuild : public AmtContacts {};

TEST_F(AmtBuild, AResidenceOfTheSameLevelIsRefused)
{
    ASSERT_TRUE(town.wohnsitz);
    Spieler& p = aif_Person(3);
    p.hWohnung = gm_HandleOfGebaeude(town.wohnsitz);
    const int cur = town.wohnsitz->prot;
    GebaeudeProt& own = lpGebaeudePROT[cur];
    own.kategorie = 2;
    // Must differ from the present residence, because the loop below changes the level of the new
    // prototype while the old one has to keep its own.
    const int other = cur == 8 ? 9 : 8;
    GebaeudeProt& neu = lpGebaeudePROT[other];
    neu.kategorie = 2;
    AmParamBlock b1{}, b2{};
    b1.kind = AM_K_GEBPROT;
    b1.a = other;
    // Same level, one higher, one lower: only the step up is accepted.
    for (auto [level, ok] : {std::pair{int(own.stufe), 0}, {own.stufe + 1, 1}, {own.stufe - 1, 0}}) {
        neu.stufe = uint8_t(level);
        EXPECT_EQ(amt_FindBauplatz(0, &p, 0, &b1, &b2, false), ok) << level;
    }
    // Prototypes 4-7 ask their privilege: 2 or 4 admits.
    b1.a = 5;
    lpGebaeudePROT[5].kategorie = 2;
    // One level above the present residence, so that the level rule is met and the privilege alone
    // decides.
    lpGebaeudePROT[5].stufe = uint8_t(own.stufe + 1);
    for (auto [answer, ok] : {std::pair{2, 1}, {4, 1}, {1, 0}, {64, 0}}) {
        // Static, because the hook lambda captures nothing and can reach only variables of static
        // storage.
        static int s_answer;
        s_answer = answer;
        // Answers for privilege 5 only, so the accepted cases also show that prototype 5 asks for
        // the privilege of the same number.
        pol_PersonsHooks.privileg = [](int privilege, int32_t) { return privilege == 5 ? s_answer : 0; };
        EXPECT_EQ(amt_FindBauplatz(0, &p, 0, &b1, &b2, false), ok) << answer;
    }
    // A plot wanted, none free: refused.
    pol_PersonsHooks.privileg = [](int, int32_t) { return 2; };
    EXPECT_EQ(amt_FindBauplatz(0, &p, 0, &b1, &b2, true), 0);
    // A block that names an object prototype is refused, although its number is still 5.
    b1.kind = AM_K_OBJPROT;
    EXPECT_EQ(amt_FindBauplatz(0, &p, 0, &b1, &b2, false), 0);
}

TEST_F(AmtBuild, TheBuildOrderNeedsAGroupFileAndCarriesThePlot)
{
    Spieler& p = aif_Person(3);
    AmParamBlock b1{}, b2{};
    b1.kind = AM_K_GEBPROT;
    b1.a = 2;
    b1.b = 1;
    b2.kind = AM_K_BAUPLATZ;
    b2.a = 77;
    b2.b = 1;
    std::snprintf(lpGebaeudePROT[2].name, 32, "Hausbau");
    aif_Record(true);
    // No group file can be found yet, so the order fails and, as the check after settling shows,
    // sends no command.
    EXPECT_EQ(amt_ExecGebaeudeBauen(&p, &b1, &b2), 0);
    aif_Settle();
    EXPECT_TRUE(aif_Executed().empty());

    // The lettered group file in a data folder.
    const std::string dir = std::filesystem::temp_directory_path().string() + "/ai_build_" +
                            std::to_string(::getpid()) + "/";
    // The process id in the folder name keeps test runs that go on at the same time apart.
    std::filesystem::create_directories(dir + "gebaeude");
    std::ofstream(dir + "gebaeude/stadt_gb_HAUSBAU_A.ogr") << "x";
    vfs_init(dir.c_str(), VFS_MODE_KEEPCASE);
    init_SetGfxPath("");
    // Cleans up on each way out of the test, a failed ASSERT included. The file system is closed
    // before its folder is deleted, and the error code keeps remove_all from throwing inside a
    // destructor.
    struct Exit {
        std::string d;
        ~Exit()
        {
            vfs_exit(0);
            init_SetGfxPath(nullptr);
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    } exitVfs{dir};
    // Returns the node number as x, so that plot 77 can be recognised in the request as position
    // 77.
    ai_TownHooks.objectOrigin = [](uint32_t node, float out[3]) {
        out[0] = float(node);
        out[1] = 2.0f;
        out[2] = 3.0f;
        return true;
    };
    lc_SetupHooks.objectYaw = [](uint32_t) { return 1.5f; };
    EXPECT_EQ(amt_ExecGebaeudeBauen(&p, &b1, &b2), 1);
    aif_Settle();
    aif_Record(false);
    // A default-built table drops the yaw hook again, so that it does not reach later tests.
    lc_SetupHooks = LcSetupHooks{};
    const std::vector<uint8_t> bytes = aif_Attached(CM_CREATE_HE);
    ASSERT_EQ(bytes.size(), size_t(HE_REQUEST_BYTES));
    HeRequest r{};
    he_UnpackRequest(bytes.data(), &r);
    EXPECT_EQ(r.type, 13);
    EXPECT_EQ(+r.personId, +p.id);
    EXPECT_EQ(+r.value, +p.id);
    EXPECT_EQ(r.flags, 2);
    // The data holds three integers at 0, the position at 12, the yaw at 24 and a zero-ended text
    // from 36. Copying with memcpy avoids reading through badly aligned pointers.
    int32_t w[3];
    float pos[3], yaw[3];
    std::memcpy(w, r.data, 12);
    std::memcpy(pos, r.data + 12, 12);
    std::memcpy(yaw, r.data + 24, 12);
    EXPECT_EQ(w[0], +p.id);
    EXPECT_EQ(w[1], 2);
    EXPECT_EQ(pos[0], 77.0f);
    EXPECT_EQ(yaw[1], 1.5f);
    const std::string text(reinterpret_cast<const char*>(r.data + 36));
    // The prototype's name appears in capitals, and the star stands where the file on disk has its
    // stadt_ prefix.
    EXPECT_NE(text.find("gebaeude/*gb_HAUSBAU_A.ogr"), std::string::npos) << text;
}

TEST_F(AmtBuild, GoodsPricesOfAWorkshopLevel)
{
    AmtProduktPreise r{};
    r.gebProt = 42;
    ASSERT_EQ(amt_GetProduktPreise(&r), 1);
    // The unary plus gives gtest a temporary value instead of a reference to the field itself.
    ASSERT_EQ(+r.count, 5);
    EXPECT_EQ(+r.goods[0], 468);
    EXPECT_EQ(+r.goods[4], 343);
    for (int i = 0; i < r.count; ++i) {
        // Dividing by a base price of 0 would give infinity or NaN, so this holds only if that
        // case is handled apart.
        EXPECT_TRUE(std::isfinite(+r.ratio[i]));
        if (r.base[i] == 0) {
            EXPECT_EQ(+r.ratio[i], 0.0f) << "a base price of 0 gives ratio 0";
        }
    }
    // Keys without a price list give 0 and leave the count at 0.
    for (int key : {75, 0, 99}) {
        AmtProduktPreise none{};
        none.gebProt = key;
        EXPECT_EQ(amt_GetProduktPreise(&none), 0) << key;
        EXPECT_EQ(+none.count, 0);
    }
}

TEST_F(AmtBuild, WantedItems)
{
    Spieler& p = aif_Person(3);
    // Item 342 has no definition here. The other three have one effect bit each, so the mask given
    // to amt_CheckItems can block them one by one.
    ai_ScreenHooks.findItemDef = [](int prot, AiItemDef* out) {
        if (prot != 340 && prot != 341 && prot != 345)
            return false;
        out->effectBits = prot == 341 ? 4u : prot == 345 ? 8u : 1u;
        out->factor = 1.0f;
        return true;
    };
    gm_AddObjekt(p.id, 340, 3);
    gm_AddObjekt(p.id, 341, 1);
    gm_AddObjekt(p.id, 342, 2);
    // Amount and id start at 9, so a field that amt_CheckItems failed to write would show up.
    AmtWantedItem e[4] = {{340, 9, 9, nullptr}, {341, 9, 9, nullptr}, {342, 9, 9, nullptr}, {345, 9, 9, nullptr}};
    AmtItemCounts c{};
    // The mask 4 | 8 marks the effects of 341 and 345 as running; bit 1 of item 340 is not in it.
    amt_CheckItems(&p, 4, e, &c, 4u | 8u);
    EXPECT_EQ(+e[0].amount, 3);      // usable
    EXPECT_EQ(+e[1].amount, -1);     // its effect runs
    // A carried item whose effect runs keeps a real id, while 342, carried but without a
    // definition, gets -1 for both fields.
    EXPECT_NE(+e[1].id, -1);
    EXPECT_EQ(+e[2].amount, -1);     // no item definition
    EXPECT_EQ(+e[2].id, -1);
    EXPECT_EQ(+e[3].amount, 0);      // not carried, but its effect runs: blocked
    EXPECT_EQ(c.usable, 1);
    // The three are 341 and 345, whose effects run, and 342, which has no definition.
    EXPECT_EQ(c.blocked, 3);
    EXPECT_GE(c.carried, 3);
}

}  // namespace
