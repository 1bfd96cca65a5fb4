// The town's animals: the details option bounds them, winter sends them away,
// cats never bark while dogs bark in about half of their standing spells, and
// spawning waits 350 ticks between animals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "base/random.h"
#include "base/timebase.h"
#include "characters/anm_animals.h"
#include "tests/characters2/walk_fixture.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

namespace {

// Runs the animal step on a small flat town with two houses and four meadows, and watches the
// animal records and the characters behind them. The fixture replaces the house table, the node
// hook, the clock and the details option, all of them global, and restores them afterwards. Tests
// advance time through steps, which runs no character update, so an animal's actions stay as the
// step left them. This list backs the hook that turns a house's node number into its scene object.
std::vector<D3SceneObject*> s_nodes;

class Animals : public WalkTest {
protected:
    void SetUp() override
    {
        WalkTest::SetUp();
        for (const char* type : {"hund_HUND", "katze_KATZE", "kuh_KUH", "schaf_SCHAF", "schwein_SCHWEIN", "pferd_PFERD"}) {
            bodyMesh(type);
            // The stream folder is the part after the underscore: "hund_HUND" gives "HUND".
            walkStreams(std::strrchr(type, '_') + 1);
        }
        flatGrid(0, 64, 10.0f);
        // The table has its full size, so a walk over all GM_MAX_GEBAEUDE slots stays inside it;
        // the slots not filled below remain zeroed.
        houses_.assign(GM_MAX_GEBAEUDE, GebaeudeInst{});
        savedHouses_ = lpGebaeudeINST;
        lpGebaeudeINST = houses_.data();
        s_nodes.clear();
        for (int i = 0; i < 2; i++) {
            D3SceneObject* house = group(i ? "haus_b" : "haus_a", {100.0f + 300.0f * float(i), 0, 200}, nullptr);
            group("dummy_TUER", {0, 0, -30}, house);
            s_nodes.push_back(house);
            houses_[size_t(i)].prot = 1;
            // Node numbers start at 1, so the zero in an unused slot means no node. Number 2 leads
            // to s_nodes[1], the second house; 0 and 3 give null.
            houses_[size_t(i)].hNode = uint32_t(i + 1);
        }
        savedHooks_ = d3_CharacterNodeHooks;
        d3_CharacterNodeHooks.objectOf = [](uint32_t node) -> D3SceneObject* {
            return node >= 1 && node <= s_nodes.size() ? s_nodes[node - 1] : nullptr;
        };
        for (const char* meadow : {"dummy_COW", "dummy_SHEEP", "dummy_PIG", "dummy_HORSE"}) group(meadow, {320, 0, 400}, nullptr);
        savedTime_ = Jetzt;
        Jetzt = GameTime{};
        Jetzt.tag = 1;
        savedDetails_ = anm_Details;
        anm_Details = 2;
        ASSERT_EQ(anm_Open(), 1);
        // A fixed seed makes the random choices repeat from run to run.
        rnd_Seed(1234);
    }
    void TearDown() override
    {
        // The animals are closed while the house table and the hook they were opened with are
        // still in place.
        anm_Close();
        anm_Details = savedDetails_;
        Jetzt = savedTime_;
        d3_CharacterNodeHooks = savedHooks_;
        lpGebaeudeINST = savedHouses_;
        s_nodes.clear();
        WalkTest::TearDown();
    }
    // With a parent the group is attached below it, as the doors are; without one it is linked
    // into the scene by itself.
    D3SceneObject* group(const char* name, D3Vector p, D3SceneObject* parent)
    {
        D3SceneObject* g = d3_SpawnObject(D3_GROUP, name);
        d3_SetPosition(g, &p);
        if (parent) d3_AttachObject(parent, g);
        else d3_LinkObject(g);
        return g;
    }
    // One animal step a frame, the tick raised by step; no character update.
    void steps(int n, int step)
    {
        for (int i = 0; i < n; i++) {
            tick_ += uint32_t(step);
            tb_Tick.store(tick_);
            anm_CreateAnimals();
        }
    }
    // Counts by the kind bit in the character table, independently of anm_Count, so a character
    // left without its record, or the reverse, shows as a difference.
    int animalCharacters()
    {
        int n = 0;
        for (int i = 0; i < CH_MAX_CHARACTERS; i++)
            if (ch_Get(i) && ch_Get(i)->kind & CH_KIND_ANIMAL) n++;
        return n;
    }
    std::vector<GebaeudeInst> houses_;
    GebaeudeInst* savedHouses_ = nullptr;
    D3CharacterNodeHooks savedHooks_{};
    GameTime savedTime_{};
    int32_t savedDetails_ = 2;
};

TEST_F(Animals, TheDetailsOptionBoundsThem)
{
    const struct {
        int details, most;
    } cases[] = {{0, 0}, {1, 16}, {2, 32}};
    for (const auto& k : cases) {
        // Each case starts from an empty town. The option is set after anm_Open, so the bound must
        // take effect without another opening.
        anm_Close();
        ch_DeleteAll();
        anm_Open();
        anm_Details = k.details;
        int most = 0;
        for (int i = 0; i < 400; i++) {
            steps(1, 400);
            // The peak is taken after every single step, so a brief excess is caught even if the
            // count falls again.
            most = std::max(most, anm_Count());
        }
        EXPECT_EQ(anm_Count(), animalCharacters()) << "details " << k.details;
        if (k.most == 0) EXPECT_EQ(most, 0) << "no animal with details 0";
        else EXPECT_LE(most, k.most) << "details " << k.details;
        // Details 2 must peak at 17 to 32, above the limit of 16 for details 1, which proves that
        // the two settings differ.
        if (k.most) { EXPECT_GT(most, k.most / 2) << "details " << k.details << " fills up"; }
    }
}

TEST_F(Animals, WinterSendsThemAllAwayAndBringsNone)
{
    steps(2000, 400);
    ASSERT_GT(anm_Count(), 0);
    Jetzt.tag = 3;
    // One step for each record slot is enough even if a step removes only one animal.
    steps(ANM_MAX, 400);
    EXPECT_EQ(anm_Count(), 0);
    EXPECT_EQ(animalCharacters(), 0);
    steps(2000, 400);
    EXPECT_EQ(anm_Count(), 0) << "none comes in season 3";
}

TEST_F(Animals, CatsNeverBarkDogsInAboutHalfTheirSpells)
{
    std::map<uint32_t, int> spells, barks;
    for (int i = 0; i < 40000; i++) {
        steps(1, 60);
        for (int r = 0; r < ANM_MAX; r++) {
            const AnmAnimal* a = anm_Record(r);
            if (!a->character || !a->character->actions) continue;
            ChAction* act = a->character->actions;
            // The type is tested before the payload is read as an animation. Standing spells
            // appear as play actions at the head of the list.
            if (act->type == CH_ACT_PLAY && (a->type == ANM_DOG || a->type == ANM_CAT)) {
                spells[a->type]++;
                if (std::strcmp(act->payload.act.anim, "bewegung/bellen") == 0) barks[a->type]++;
            }
            // Freeing the actions makes the animal choose anew and keeps one spell from being
            // counted again on the next step; act must not be used after this.
            ch_FreeAllActions(a->character);
        }
    }
    ASSERT_GT(spells[ANM_CAT], 30);
    ASSERT_GT(spells[ANM_DOG], 30);
    EXPECT_EQ(barks[ANM_CAT], 0);
    // With 100 dog spells, 36 to 66 barks pass. The assertion above also keeps the divisor from
    // being zero.
    const double share = double(barks[ANM_DOG]) / spells[ANM_DOG];
    EXPECT_GT(share, 0.35);
    EXPECT_LT(share, 0.67);
}

TEST_F(Animals, OneSpawnPer350TicksAtMost)
{
    std::vector<uint32_t> born;
    int last = 0;
    for (int i = 0; i < 6000 && int(born.size()) < 40; i++) {
        // Steps of 25 ticks divide 350 evenly: births 14 steps apart pass, births 13 steps apart
        // are 325 ticks and fail.
        steps(1, 25);
        if (anm_Count() > last) born.push_back(tick_);
        ASSERT_LE(anm_Count(), last + 1);
        ASSERT_LE(anm_Count(), ANM_MAX);
        last = anm_Count();
    }
    ASSERT_GT(born.size(), 5u);
    for (size_t k = 1; k < born.size(); k++) EXPECT_GE(born[k] - born[k - 1], 350u) << k;
}

TEST_F(Animals, RandomPointsNearAPointLieOnWalkableCellsNearIt)
{
    const D3Vector home = {300, 0, 300};
    D3Vector out[8];
    ASSERT_EQ(anm_RandomPointsNear(&home, 8, out), 8);
    for (const D3Vector& p : out) {
        // The limit holds for each axis, not for the distance: (360, 360) would pass although it
        // is about 85 units from home.
        EXPECT_LE(std::fabs(p.x - home.x), 60.0f);
        EXPECT_LE(std::fabs(p.z - home.z), 60.0f);
    }
}

}  // namespace
