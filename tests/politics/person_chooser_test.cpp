// The person filter's person and building tests and the chooser's collect functions
// on a tiny town's persons.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/ai_hooks.h"
#include "events/core/he_pool.h"
#include "hud/ft_hud_hooks.h"
#include "politics/core/amt_table.h"
#include "politics/offices/office_chooser.h"
#include "politics/offices/office_filter.h"
#include "politics/offices/office_rows.h"
#include "tests/politics/pol_fixture.h"
#include "world/gm_hooks.h"
#include "world/gm_leben.h"
#include "world/gm_person_filter.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_civic_hooks.h"

namespace {

// Sets up a town person, a viewer who is the local player, and an empty event pool. The tests add
// persons and events, then ask the filter or a collect function what the viewer gets to see.
class PersonChooser : public PolTest {
protected:
    void SetUp() override
    {
        PolTest::SetUp();
        town_ = Person(1);
        s_town = town_->id;
        // The lambda captures nothing, so the town's id has to reach it through the static s_town,
        // which is set just before.
        gm_Hooks.stadtPerson = [] { return s_town; };
        me_ = Person(5);
        Local(me_);
        he_FreeAll();
        // Empty handlers let events of these types exist as plain records of who acts on whom,
        // without running any game action.
        for (int t : {24, 44, 65, 69, 71, 111})
            he_RegisterType(t, [](HeEvent*) {}, [](HeEvent*) {});
    }
    void TearDown() override
    {
        // Events are freed while their handlers are still registered; the handlers are cleared
        // afterwards. The hook goes too, so that a later test does not get this town's id.
        he_FreeAll();
        for (int t : {24, 44, 65, 69, 71, 111})
            he_RegisterType(t, nullptr, nullptr);
        gm_Hooks.stadtPerson = nullptr;
        PolTest::TearDown();
    }
    // An action event of the viewer's whose type data names the target in the word.
    HeEvent* Event(int type, const Spieler* viewer, int word, const Spieler* target)
    {
        // The request starts zeroed, so type data other than the target word is 0.
        HeRequest r{};
        r.type = uint8_t(type);
        r.personId = viewer->id;
        r.dueTime = Jetzt;
        // Words are 32 bits wide: word 1 starts at byte 4 and word 6 at byte 24. A null target is
        // stored as -1, which names nobody.
        gm_SetI32(r.data, 4 * word, target ? target->id : -1);
        return he_Create(&r);
    }
    void Relation(const Spieler* a, const Spieler* b, int v)
    {
        // Sets one direction, how a regards b, and leaves b's view of a alone. The value must fit
        // a signed byte, so 127 and -127 serve as the extremes.
        SpielerBeziehung[a->index][b->index] = int8_t(v);
    }
    int Passes(const Spieler* p, const PersonFilter& f)
    {
        return office_PersonPassesFilter(me_->index, p->index, &f);
    }
    Spieler* town_ = nullptr;
    Spieler* me_ = nullptr;
    static inline int32_t s_town = -1;
};

// Builds a filter that has just these person flags. The favour window, the options and the
// building fields stay zero and so have no effect.
PersonFilter flags(uint32_t bits)
{
    PersonFilter f{};
    f.personFlags = bits;
    // An entry of zero would name the person with index 0, so the unused entries need 0xFFFF
    // before a test switches the excluded list on.
    for (uint16_t& e : f.excluded)
        e = 0xFFFF;
    return f;
}

TEST_F(PersonChooser, NoFlagsPassEverybodyButTheViewerTheAbsentAndTheTown)
{
    Spieler* a = Person(0);
    Spieler* away = Person(0);
    away->abwesend = 2;
    Spieler* dead = Person(0);
    dead->lebt = 0;
    // The refusals below hold with no flag set: viewer, absent, dead and town persons stay out
    // whatever the filter asks for.
    const PersonFilter none = flags(0);
    EXPECT_EQ(Passes(a, none), 1);
    EXPECT_EQ(office_PersonPassesFilter(me_->index, a->index, nullptr), 1) << "no filter";
    EXPECT_EQ(Passes(me_, none), 0) << "the viewer";
    EXPECT_EQ(Passes(away, none), 0) << "absent";
    EXPECT_EQ(Passes(town_, none), 0) << "the town's person";
    EXPECT_EQ(Passes(dead, none), 0) << "dead";
    // The index just below the person table and the one just past its end are refused rather than
    // read.
    EXPECT_EQ(office_PersonPassesFilter(me_->index, -1, &none), 0);
    EXPECT_EQ(office_PersonPassesFilter(me_->index, GM_MAX_SPIELER, &none), 0);
    Spieler* stranger = Person(0);
    stranger->art = 10;
    EXPECT_EQ(Passes(stranger, none), 1) << "kind 10 only fails with flags";
    EXPECT_EQ(Passes(stranger, flags(PF_ADULT)), 0);
}

// Most persons here carry one property, so a failing row points to one flag. The table pairs flags
// with a person who has the property and often with one who lacks it.
TEST_F(PersonChooser, FlagTable)
{
    Spieler* man = Person(0);
    man->geschlecht = 0, man->beruf = 3;
    Spieler* woman = Person(2);
    woman->geschlecht = 1;
    Spieler* host = Person(5);
    Spieler* local = Person(6);
    Spieler* remote = Person(7);
    Spieler* rival = Person(3);
    Spieler* one = Person(1);
    Spieler* councillor = Person(2, 4);
    Spieler* master = Person(2);
    master->guildOffice = 30;
    Spieler* historical = Person(2);
    historical->officeFlags |= SP_OFFICE_HIGH38;
    Spieler* avatar = Person(2);
    avatar->avatar = 7;
    Spieler* housed = Person(2);
    housed->hWohnung = 5;
    Spieler* figure = Person(2);
    figure->hFigur = 3;
    Spieler* marked = Person(2);
    // One person carries both state bits, because each of the two flags that refuse them is tested
    // in a row of its own.
    marked->stateFlags |= 0x40000000u | 0x800000u;
    Spieler* kin = Person(2);
    kin->nummer = me_->nummer;
    Spieler* spouse = Person(2);
    // The marriage is entered on the spouse's side alone, so the family flag must also find the
    // viewer through the other person's partner field.
    spouse->partner = me_->id;
    Spieler* wed = Person(2);
    wed->partner = spouse->id;
    Spieler* gone = Person(2);
    Spieler* widow = Person(2);
    // The partner id stays set after the partner's death. The unwed flag must therefore check that
    // the partner lives: widow passes while wed, whose partner is alive, does not.
    widow->partner = gone->id;
    gone->lebt = 0;
    // Kind flags widen the choice while the others narrow it. Townsfolk with host lets the host
    // in, but townsfolk with not-male refuses the man, and not-female with not-male refuses both
    // man and woman.
    const struct {
        uint32_t bits;
        Spieler* person;
        int passes;
    } cases[] = {
        {PF_NOT_FEMALE, man, 1},        {PF_NOT_FEMALE, woman, 0},      {PF_NOT_MALE, man, 0},
        {PF_NOT_MALE, woman, 1},        {PF_FAMILY, kin, 1},            {PF_FAMILY, spouse, 1},
        {PF_FAMILY, man, 0},            {PF_NOT_FAMILY, kin, 0},        {PF_NOT_FAMILY, man, 1},
        {PF_OCCUPIED, man, 1},          {PF_OCCUPIED, woman, 0},        {PF_NOT_STATE_40000000, marked, 0},
        {PF_NOT_STATE_40000000, man, 1}, {PF_KIND1, one, 1},            {PF_KIND1, man, 0},
        {PF_AVATAR, avatar, 1},         {PF_AVATAR, man, 0},            {PF_HUMAN_OR_OFFICE, host, 1},
        {PF_HUMAN_OR_OFFICE, councillor, 1}, {PF_HUMAN_OR_OFFICE, master, 1}, {PF_HUMAN_OR_OFFICE, man, 0},
        {PF_OFFICE, councillor, 1},     {PF_OFFICE, host, 0},           {PF_UNWED, wed, 0},
        {PF_UNWED, widow, 1},           {PF_UNWED, man, 1},             {PF_NO_FIGURE, figure, 0},
        {PF_NO_FIGURE, man, 1},         {PF_NOT_HUMAN, remote, 0},      {PF_NOT_HUMAN, rival, 1},
        {PF_HUMAN, local, 1},           {PF_HUMAN, rival, 0},           {PF_HOME, housed, 1},
        {PF_HOME, man, 0},              {PF_NOT_STATE_800000, marked, 0}, {PF_ADULT, man, 1},
        {PF_ADULT, historical, 0},      {PF_ADULT | PF_HISTORICAL, historical, 1},
        {PF_NOT_FEMALE | PF_NOT_MALE, man, 0}, {PF_NOT_FEMALE | PF_NOT_MALE, woman, 0},
        {PF_KIND_HUMANS, local, 1},     {PF_KIND_HUMANS, remote, 1},    {PF_KIND_HUMANS, host, 0},
        {PF_KIND_HUMANS, rival, 0},     {PF_KIND_HOST, host, 1},        {PF_KIND_RIVALS, rival, 1},
        {PF_KIND_RIVALS, woman, 1},     {PF_KIND_TOWNSFOLK, man, 1},    {PF_KIND_TOWNSFOLK, one, 0},
        {PF_KIND_TOWNSFOLK | PF_KIND_HOST, host, 1}, {PF_KIND_TOWNSFOLK | PF_NOT_MALE, man, 0},
    };
    // Many of the persons share kind 2, so the message also prints the index to tell them apart.
    for (const auto& c : cases)
        EXPECT_EQ(Passes(c.person, flags(c.bits)), c.passes)
            << "bits 0x" << std::hex << c.bits << " person kind " << std::dec << int(c.person->art) << " #"
            << c.person->index;
}

TEST_F(PersonChooser, MinorsAndAdults)
{
    Spieler* child = Person(2);
    child->alter = 3;
    Spieler* adult = Person(2);
    adult->alter = 40;
    // Checks the premise first: if the age limit changes so that 3 no longer counts as minor, the
    // test stops here and does not blame the filter.
    ASSERT_TRUE(gm_IsMinderjaehrig(child->index));
    EXPECT_EQ(Passes(child, flags(PF_MINOR)), 1);
    EXPECT_EQ(Passes(child, flags(PF_ADULT)), 0);
    EXPECT_EQ(Passes(adult, flags(PF_MINOR)), 0);
}

TEST_F(PersonChooser, ExcludedPersonsCountTheFirstFourWithOptionTwo)
{
    Spieler* p[5];
    for (Spieler*& s : p)
        s = Person(2);
    PersonFilter f = flags(PF_ADULT);
    // The list holds person indices, not ids. Five are entered although four are read, which lets
    // the last one show where the reading stops.
    for (int i = 0; i < 5; ++i)
        f.excluded[i] = p[i]->index;
    EXPECT_EQ(Passes(p[0], f), 1) << "without option 0x2 the list is not read";
    f.options = PF_EXCLUDE_PERSONS;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Passes(p[i], f), 0) << i;
    EXPECT_EQ(Passes(p[4], f), 1) << "the fifth entry does not count";
    f.personFlags = 0;
    EXPECT_EQ(Passes(p[0], f), 0) << "the excluded stay out without flag bits too";
    EXPECT_EQ(Passes(p[4], f), 1);
}

TEST_F(PersonChooser, FavourWindow)
{
    Spieler* liked = Person(2);
    Spieler* hated = Person(2);
    Relation(me_, liked, 127);
    Relation(me_, hated, -127);
    // The bounds are the computed favour values and not the raw relations, so the comparisons
    // below land exactly on an edge and prove that both ends belong to the window.
    const float high = gm_GetFavour(me_->index, liked->index, 0), low = gm_GetFavour(me_->index, hated->index, 0);
    ASSERT_GT(high, low);
    PersonFilter f = flags(PF_ADULT);
    f.favourRange = 1;
    f.favourMin = high;
    f.favourMax = 100.0f;
    EXPECT_EQ(Passes(liked, f), 1) << "the bound itself is inside";
    EXPECT_EQ(Passes(hated, f), 0);
    // The window now runs from 0 to the hated person's own favour, which turns both results round.
    f.favourMin = 0.0f, f.favourMax = low;
    EXPECT_EQ(Passes(liked, f), 0);
    EXPECT_EQ(Passes(hated, f), 1);
    f.favourRange = 0;
    EXPECT_EQ(Passes(liked, f), 1) << "without the window the range is not read";
}

// Adds building prototypes with known categories: 1 is a workshop, 2 the town hall and 3 lies in
// the high half of the category mask.
class BuildingFilter : public PersonChooser {
protected:
    void SetUp() override
    {
        PersonChooser::SetUp();
        other_ = Person(3);
        // The copy must be taken before the categories are changed. It covers prototypes 0 to 3,
        // so a test that changes a higher one has to enlarge saved_.
        std::memcpy(saved_, lpGebaeudePROT, sizeof saved_);
        lpGebaeudePROT[1].kategorie = 8;    // a workshop
        lpGebaeudePROT[2].kategorie = 15;   // the town hall, a public category
        lpGebaeudePROT[3].kategorie = 40;   // a high category
    }
    void TearDown() override
    {
        std::memcpy(lpGebaeudePROT, saved_, sizeof saved_);
        PersonChooser::TearDown();
    }
    // Makes a loose building outside the instance table. The owner is kept as a person index, with
    // 0xFFFF for none, and there is no user.
    GebaeudeInst Building(int prot, const Spieler* owner)
    {
        GebaeudeInst g{};
        g.prot = uint8_t(prot);
        g.besitzer = owner ? owner->index : 0xFFFF;
        g.nutzer = 0xFFFF;
        return g;
    }
    Spieler* other_ = nullptr;
    GebaeudeProt saved_[4];
};

TEST_F(BuildingFilter, OccupancyModes)
{
    const GebaeudeInst own = Building(1, me_), none = Building(1, nullptr), theirs = Building(1, other_),
                       towns = Building(1, town_);
    // Read by columns, the modes are: 0 anything, 1 unowned, 2 owned, 3 own or unowned, 4 own, 5
    // not own, 6 somebody else's, 7 somebody else's but not the town's.
    const struct {
        int mode;
        int own, none, theirs, towns;
    } cases[] = {{0, 1, 1, 1, 1}, {1, 0, 1, 0, 0}, {2, 1, 0, 1, 1}, {3, 1, 1, 0, 0},
                 {4, 1, 0, 0, 0}, {5, 0, 1, 1, 1}, {6, 0, 0, 1, 1}, {7, 0, 0, 1, 0}};
    // Zero category masks mean no limit by category, so occupancy alone decides the results in the
    // loop.
    PersonFilter f{};
    for (const auto& c : cases) {
        f.occupancy = c.mode;
        EXPECT_EQ(office_BuildingPassesFilter(me_->index, &f, &own), c.own) << "mode " << c.mode;
        EXPECT_EQ(office_BuildingPassesFilter(me_->index, &f, &none), c.none) << "mode " << c.mode;
        EXPECT_EQ(office_BuildingPassesFilter(me_->index, &f, &theirs), c.theirs) << "mode " << c.mode;
        EXPECT_EQ(office_BuildingPassesFilter(me_->index, &f, &towns), c.towns) << "mode " << c.mode;
        EXPECT_EQ(office_MatchesBuildingFilter(me_->index, &f, &towns), c.towns) << "the computer's, mode " << c.mode;
    }
    // A missing filter passes even without a building. Once there is a filter, a missing building
    // or viewer is refused.
    EXPECT_EQ(office_BuildingPassesFilter(me_->index, nullptr, nullptr), 1) << "no filter";
    f.occupancy = 0;
    EXPECT_EQ(office_BuildingPassesFilter(me_->index, &f, nullptr), 0) << "no building";
    EXPECT_EQ(office_BuildingPassesFilter(-1, &f, &own), 0) << "no viewer";
}

TEST_F(BuildingFilter, CategoriesPublicAndLockedBits)
{
    GebaeudeInst shop = Building(1, other_), hall = Building(2, other_), high = Building(3, other_);
    PersonFilter f{};
    // The mask has one bit per category, split over two words. Category 8 is bit 8 of the low
    // word, and category 40 is bit 40 - 32 = 8 of the high word.
    f.categoryMask = 1u << 8;
    EXPECT_EQ(office_BuildingPassesFilter(me_->index, &f, &shop), 1);
    EXPECT_EQ(office_BuildingPassesFilter(me_->index, &f, &hall), 0);
    EXPECT_EQ(office_BuildingPassesFilter(me_->index, &f, &high), 0);
    f.categoryMaskHigh = 1u << (40 - 32);
    EXPECT_EQ(office_BuildingPassesFilter(me_->index, &f, &high), 1) << "category 40 in the high word";
    f = PersonFilter{};
    // The two top bits of the high word are switches and not categories. Set alone they leave the
    // category limit off, so the shop still passes while the hall is refused.
    f.categoryMaskHigh = PF_HIGH_NO_PUBLIC;
    EXPECT_EQ(office_BuildingPassesFilter(me_->index, &f, &hall), 0) << "bit 30: public categories out";
    EXPECT_EQ(office_BuildingPassesFilter(me_->index, &f, &shop), 1) << "bit 30 alone masks no category";
    EXPECT_EQ(office_MatchesBuildingFilter(me_->index, &f, &hall), 1) << "the computer's variant has no bit 30";
    f.categoryMaskHigh = PF_HIGH_NO_LOCKED;
    // The player's filter refuses a locked building outright, while the computer's refuses it only
    // once it also has stock, here a nonzero hObjekte.
    shop.flags = 0x2;
    EXPECT_EQ(office_BuildingPassesFilter(me_->index, &f, &shop), 0) << "bit 31: locked out";
    EXPECT_EQ(office_MatchesBuildingFilter(me_->index, &f, &shop), 1) << "the computer's: locked without stock";
    shop.hObjekte = 9;
    EXPECT_EQ(office_MatchesBuildingFilter(me_->index, &f, &shop), 0) << "locked with stock";
    shop.flags = 0x1;
    EXPECT_EQ(office_BuildingPassesFilter(me_->index, &f, &shop), 1) << "flag 0x1 is no lock";
    f = PersonFilter{};
    // Mode 6 accepts a building owned by somebody else, so the refusals below can come only from
    // the excluded owner.
    f.occupancy = 6;
    f.options = PF_EXCLUDE_OWNERS;
    f.excluded[0] = other_->index;
    // The filter was reset to zeros without the flags helper, so the unused entries have to be
    // marked empty by hand.
    for (int i = 1; i < 16; ++i)
        f.excluded[i] = 0xFFFF;
    EXPECT_EQ(office_BuildingPassesFilter(me_->index, &f, &shop), 0) << "an excluded owner";
    EXPECT_EQ(office_MatchesBuildingFilter(me_->index, &f, &shop), 0);
}

TEST_F(PersonChooser, FamilyRowsAndLabels)
{
    me_->geschlecht = 0;
    Spieler* wife = Person(2);
    wife->geschlecht = 1;
    Spieler* father = Person(2);
    Spieler* son = Person(2);
    son->geschlecht = 0;
    Spieler* daughter = Person(2);
    daughter->geschlecht = 1;
    Spieler* sister = Person(2);
    // Siblings are recognised by the same nummer and the same generation. The cousin shares the
    // nummer but is one generation on, and must not appear among the six.
    sister->geschlecht = 1, sister->nummer = me_->nummer, sister->generation = me_->generation;
    Spieler* cousin = Person(2);
    cousin->nummer = me_->nummer, cousin->generation = uint8_t(me_->generation + 1);
    // The daughter goes into child slot 3 while slots 1 and 2 are left unset, so the collection
    // must not stop at the first gap.
    me_->partner = wife->id, me_->vater = father->id, me_->kinder[0] = son->id, me_->kinder[3] = daughter->id;
    Spieler* courted = Person(2);
    courted->geschlecht = 1;
    ASSERT_TRUE(Event(65, me_, 1, courted));
    ChooserRow rows[CHOOSER_ROWS];
    // With capacity 0 and no rows the function just counts, which lets a caller ask for the number
    // first.
    ASSERT_EQ(office_CollectFamily(me_->index, 0, nullptr, nullptr), 6);
    ASSERT_EQ(office_CollectFamily(me_->index, CHOOSER_ROWS, rows, nullptr), 6);
    const struct {
        Spieler* who;
        int label;
    } want[] = {{wife, 5}, {father, 0}, {son, 6}, {daughter, 7}, {sister, 3}, {courted, 9}};
    // Rows are looked up by person because the test fixes the place of the courted person alone,
    // as the last of the six.
    for (const auto& w : want) {
        bool found = false;
        for (const ChooserRow& r : rows)
            if (r.person == w.who) {
                found = true;
                EXPECT_EQ(r.value, w.label) << "#" << w.who->index;
            }
        EXPECT_TRUE(found) << "#" << w.who->index;
    }
    EXPECT_EQ(rows[5].person, courted) << "the courted person last";
    he_FreeAll();
    // The wife already has her row as spouse, so the courting event that names her must not give a
    // second one: six falls to five.
    ASSERT_TRUE(Event(65, me_, 1, wife));
    EXPECT_EQ(office_CollectFamily(me_->index, 0, nullptr, nullptr), 5) << "courting the spouse adds nobody";
    // Two rows fit but five is returned, so a caller must limit its loop to its own capacity and
    // not to the result.
    EXPECT_EQ(office_CollectFamily(me_->index, 2, rows, nullptr), 5) << "the count past the capacity";
}

TEST_F(PersonChooser, FriendsAndEnemiesSortedByFavour)
{
    Spieler* best = Person(3);
    Spieler* good = Person(6);
    Spieler* plain = Person(2);
    Spieler* bad = Person(4);
    Spieler* rival = Person(2);
    Spieler* townsman = Person(0);
    Relation(me_, best, 127);
    Relation(me_, good, 90);
    Relation(me_, plain, 0);
    Relation(me_, bad, -60);
    Relation(me_, rival, 127);
    Relation(me_, townsman, 127);
    // The rival has the best relation, 127, yet this field makes him an enemy with value 0 and
    // keeps him off the friends list.
    rival->gegenueber = me_->id;
    // These checks pin the premise: good reaches 75 and counts as a friend, while plain lies
    // between 33 and 75 and must show up in neither list.
    ASSERT_GE(gm_GetFavour(me_->index, good->index, 0), 75.0f);
    ASSERT_GT(gm_GetFavour(me_->index, plain->index, 0), 33.0f);
    ASSERT_LT(gm_GetFavour(me_->index, plain->index, 0), 75.0f);
    ChooserRow rows[CHOOSER_ROWS];
    ASSERT_EQ(office_CollectFriends(me_->index, CHOOSER_ROWS, rows, nullptr), 2) << "no rival, no townsman";
    EXPECT_EQ(rows[0].person, best);
    EXPECT_EQ(rows[1].person, good);
    // Enemies are sorted the other way round from friends, lowest favour first, so the rival's 0
    // comes before the bad relation.
    ASSERT_EQ(office_CollectEnemies(me_->index, CHOOSER_ROWS, rows, nullptr), 2);
    EXPECT_EQ(rows[0].person, rival) << "a rival counts as favour 0";
    EXPECT_EQ(rows[0].value, 0);
    EXPECT_EQ(rows[1].person, bad);
    EXPECT_GT(rows[1].value, 0);
    EXPECT_EQ(office_CollectEnemies(me_->index, 1, rows, nullptr), 2);
}

TEST_F(PersonChooser, LoversOpponentsElectionAndVotes)
{
    Spieler* lovers[5];
    for (Spieler*& l : lovers) {
        l = Person(2);
        ASSERT_TRUE(Event(111, me_, 1, l));
    }
    ChooserRow rows[CHOOSER_ROWS];
    EXPECT_EQ(office_CollectLovers(me_->index, CHOOSER_ROWS, rows, nullptr), 4) << "at most four";
    Spieler* insulter = Person(2);
    Spieler* spied = Person(3);
    ASSERT_TRUE(Event(71, me_, 1, insulter));
    // A spying event names its target in word 6, where the other types used here have it in word
    // 1.
    ASSERT_TRUE(Event(24, me_, 6, spied));
    ASSERT_EQ(office_CollectOpponents(me_->index, CHOOSER_ROWS, rows, nullptr), 1) << "not insulted: spying only";
    EXPECT_EQ(rows[0].person, spied);
    // The insult event alone is not enough; the viewer must also carry state bit 0x400. Then the
    // insulter comes first with value 0, and the spied-on person follows with value 1.
    me_->stateFlags |= 0x400;
    ASSERT_EQ(office_CollectOpponents(me_->index, CHOOSER_ROWS, rows, nullptr), 2);
    EXPECT_EQ(rows[0].person, insulter);
    EXPECT_EQ(rows[0].value, 0);
    EXPECT_EQ(rows[1].value, 1);

    EXPECT_EQ(office_CollectElection(me_->index, 0, nullptr, nullptr), 0) << "no application";
    // An election list needs the viewer's own application. Four others apply for the same office,
    // one more than the list takes.
    me_->appliedOffice = 1;
    Spieler* others[4];
    for (Spieler*& o : others) {
        o = Person(2);
        o->appliedOffice = 1;
    }
    const int n = office_CollectElection(me_->index, CHOOSER_ROWS, rows, nullptr);
    // Applicants are counted by their row value 1, because the number of voters ahead of them is
    // not fixed by this test.
    int applicants = 0;
    for (int i = 0; i < n; ++i)
        applicants += rows[i].value == 1;
    EXPECT_EQ(applicants, 3) << "up to three other applicants";
    EXPECT_EQ(rows[n - 1].value, 1) << "the voters first";
}

TEST_F(PersonChooser, CategoryFallsBackToTheFirstWithPersons)
{
    EXPECT_EQ(office_ChooserCategory(me_->index, 3, nullptr), -1) << "nobody anywhere";
    // The call also refreshes the person counts of the tabs, even when it finds nobody and returns
    // -1.
    for (const ChooserTab& t : office_ChooserTabs)
        EXPECT_EQ(t.count, 0);
    Spieler* friendly = Person(3);
    Relation(me_, friendly, 127);
    EXPECT_EQ(office_ChooserCategory(me_->index, 3, nullptr), 1) << "lovers empty: friends";
    EXPECT_EQ(office_ChooserTabs[1].count, 1);
    // The same person now fills the lovers category as well. Asking with -1 returns 3, so the
    // earlier call remembered the category asked for and not the friends it fell back to.
    ASSERT_TRUE(Event(111, me_, 1, friendly));
    EXPECT_EQ(office_ChooserCategory(me_->index, -1, nullptr), 3) << "the remembered category has persons now";
}

TEST_F(PersonChooser, PersonsOfABuildingOnceEach)
{
    Spieler* owner = Person(3);
    Spieler* worker = Person(0);
    GebaeudeProt saved;
    std::memcpy(&saved, &lpGebaeudePROT[1], sizeof saved);
    lpGebaeudePROT[1].kategorie = 8;
    // The building takes a real slot of the instance table so that the worker can refer to it by
    // handle. The old contents are put back at the end.
    GebaeudeInst* g = &lpGebaeudeINST[5];
    const GebaeudeInst was = *g;
    *g = GebaeudeInst{};
    g->prot = 1;
    g->besitzer = g->nutzer = owner->index;
    worker->hArbeit = gm_HandleOfGebaeude(g);
    uint16_t out[CHOOSER_BUILDING_PERSONS];
    // The owner comes before the worker. Owner and user are the same person here, so three links
    // to the building give two entries.
    ASSERT_EQ(office_PersonsOfGebaeude(g, out), 2) << "owner and user alike count once";
    EXPECT_EQ(out[0], owner->index);
    EXPECT_EQ(out[1], worker->index);
    // The same building with two persons yields no pick once its category is that of a council
    // hall.
    lpGebaeudePROT[1].kategorie = 15;
    EXPECT_EQ(office_PickPersonOfGebaeude(g, nullptr, nullptr, nullptr), nullptr) << "a council hall";
    *g = was;
    std::memcpy(&lpGebaeudePROT[1], &saved, sizeof saved);
}

TEST_F(PersonChooser, TheInstallFillsTheSeams)
{
    // Both hook tables are emptied first, so the pointers found in them afterwards must come from
    // the install.
    pol_CivicHooks = PolCivicHooks{};
    ft_HudHooks = FtHudHooks{};
    office_InstallChooser();
    EXPECT_TRUE(pol_CivicHooks.choosePerson && pol_CivicHooks.chooseOfficeHolder);
    EXPECT_TRUE(ft_HudHooks.setPersonRowIcons && ft_HudHooks.drawPersonRowSmall);
    ASSERT_TRUE(ai_PolHooks.personPasses && ai_PolHooks.buildingPasses);
    Spieler* p = Person(2);
    AiPersonFilter a{};
    a.flags = PF_ADULT;
    // The computer's filter has its own type, and its exclusion mode 2 must act like option 0x2 of
    // the person filter. Entry 3 used below is the last of the four that count.
    a.exclusionMode = 2;
    for (uint16_t& e : a.excluded)
        e = 0xFFFF;
    EXPECT_EQ(ai_PolHooks.personPasses(me_->index, p->index, &a), 1);
    a.excluded[3] = p->index;
    EXPECT_EQ(ai_PolHooks.personPasses(me_->index, p->index, &a), 0) << "the computer's excluded list";
    EXPECT_EQ(ft_HudHooks.setPersonRowIcons(p->index), 1);
    EXPECT_EQ(ft_HudHooks.setPersonRowIcons(0xFFFF), 0);
}

// The icon function gets no viewer, so it relies on the local player chosen in SetUp. Slot 0 shows
// faith, 1 the lover, 2 spying, and 3 extortion or else health.
TEST_F(PersonChooser, RowIconsAsTheCurrentPlayerSeesThePerson)
{
    me_->geschlecht = 0;
    Spieler* q = Person(2);
    q->geschlecht = 1;
    q->glaube = 1;
    ChooserRow row{};
    EXPECT_EQ(pnl_SetPersonRowIcons(&row), 0) << "no person";
    row.person = q;
    ASSERT_EQ(pnl_SetPersonRowIcons(&row), 1);
    EXPECT_EQ(row.icons[0], 1737) << "faith 1";
    EXPECT_EQ(row.icons[1], 0);
    EXPECT_EQ(row.icons[2], 0);
    const float life = gm_GetLeben(q);
    // Health falls into four bands with limits at 100, 350 and 650: a life of 400 gives 1744, and
    // exactly 650 already gives 1743.
    EXPECT_EQ(row.icons[3], life < 100 ? 1746 : life < 350 ? 1745 : life < 650 ? 1744 : 1743) << life;
    ASSERT_TRUE(Event(111, me_, 1, q));
    ASSERT_TRUE(Event(24, me_, 6, q));
    ASSERT_TRUE(Event(69, me_, 1, q));
    pnl_SetPersonRowIcons(&row);
    EXPECT_EQ(row.icons[1], 0) << "a lover event alone, without the mark";
    EXPECT_EQ(row.icons[2], 1742) << "spied on";
    // Extortion takes over the slot that showed the health band before, so the two cannot be seen
    // together.
    EXPECT_EQ(row.icons[3], 1739) << "extorted";
    q->stateFlags |= 0x800000;
    pnl_SetPersonRowIcons(&row);
    EXPECT_EQ(row.icons[1], 1740) << "the lover";
    // The event and the mark are both still there, yet the lover icon goes. The row is reused, so
    // the call must also reset a slot to 0.
    q->geschlecht = 0;
    pnl_SetPersonRowIcons(&row);
    EXPECT_EQ(row.icons[1], 0) << "of the same sex";
    q->glaube = 0;
    pnl_SetPersonRowIcons(&row);
    EXPECT_EQ(row.icons[0], 1738);
}

}  // namespace
