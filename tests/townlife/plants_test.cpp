// Plants on plantation buildings: slots, models by stage, growth and covering.
#include <cstring>

#include "tests/townlife/tl_fixture.h"
#include "world/pfl_pflanzen.h"

namespace {

// Runs the plant functions on a bare array of slots, with no building behind it, and checks
// stages, model choice, covered squares and identifiers. Each test starts with all slots free,
// which is marked by stage 255. Planting fills a slot and draws its identifier from the global
// pfl_NaechsteId, and growth then raises the stage in place. Model loads, removals and visibility
// changes are read back from the lists that the fixture's tl() keeps.
class Plants : public TownLife {
protected:
    void SetUp() override
    {
        TownLife::SetUp();
        std::memset(slots, 0, sizeof slots);
        for (PflanzenSlot& s : slots)
            s.stufe = 255;
    }
    // Looks only at the newest load and matches a part of its name, so it must be called right
    // after the step that loads.
    bool loaded(const char* part)
    {
        return !tl().loaded.empty() && tl().loaded.back().find(part) != std::string::npos;
    }
    PflanzenSlot slots[PFL_SLOTS];
};

TEST_F(Plants, ModelsFollowTheStageUpToTheLastStage)
{
    struct Case {
        int plant;
        const char* name;
        int last;
        // Index 0 is a filler so that the stage indexes directly: the oak at stage 5 takes model
        // 2, giving *pfl_EICHE_02.ogr.
        int modelAt[9];     // model number by stage 1..8 (0: never reached)
    } cases[] = {{441, "EICHE", 8, {0, 1, 1, 1, 2, 2, 3, 3, 4}}, {439, "TANNE", 4, {0, 1, 2, 3, 4, 0, 0, 0, 0}}};
    for (const Case& k : cases) {
        PflanzenSlot* s = pfl_SetPflanze(slots, 20, 20, k.plant, 0);
        ASSERT_NE(s, nullptr);
        for (int stage = 1; stage <= k.last; ++stage) {
            ASSERT_EQ(s->stufe, stage);
            init_SetPflanzenMap(s, 0);
            char want[64];
            std::snprintf(want, sizeof want, "*pfl_%s_0%i.ogr", k.name, k.modelAt[stage]);
            EXPECT_TRUE(loaded(want)) << want << " at stage " << stage;
            pfl_GrowPflanzen(slots);
        }
        EXPECT_EQ(s->stufe, k.last) << "growth stops at the last stage";
        // Frees the centre so that the next plant there starts again at stage 1.
        pfl_SetPflanze(slots, 20, 20, 0, 0);
    }
    PflanzenSlot* s = pfl_SetPflanze(slots, 20, 20, 441, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(loaded("*pfl_EICHE_01_FALL.ogr"));
}

TEST_F(Plants, ABeechCoversAFiveByFiveSquare)
{
    ASSERT_NE(pfl_SetPflanze(slots, 10, 10, 440, 0), nullptr);
    EXPECT_EQ(pfl_CanPlant(slots, 12, 10, 1), 0);
    EXPECT_EQ(pfl_CanPlant(slots, 12, 12, 1), 0);
    // The beech covers 8 to 12 on each axis, so 13 is the first free column. A side of 3 centred
    // there spans 12 to 14 and overlaps at 12.
    EXPECT_EQ(pfl_CanPlant(slots, 13, 10, 1), 1);
    EXPECT_EQ(pfl_CanPlant(slots, 13, 10, 3), 0) << "a fir's square reaches the beech";
    EXPECT_EQ(pfl_CanPlant(slots, 10, 10, 1), 0);
    EXPECT_EQ(pfl_FindSlotCovering(slots, 8, 12), pfl_FindSlotByPos(slots, 10, 10));
}

TEST_F(Plants, SixtyFourSlotsFullRefusesTheNextPlant)
{
    // Centres lie 4 apart, so the firs' three-wide squares never touch. The last centre is (28,
    // 28), which leaves the lack of a slot as the only reason to refuse (100, 100).
    for (int i = 0; i < PFL_SLOTS; ++i)
        ASSERT_NE(pfl_SetPflanze(slots, (i % 8) * 4, (i / 8) * 4, 439, 0), nullptr) << i;
    EXPECT_EQ(pfl_CanPlant(slots, 100, 100, 3), 0);
    EXPECT_EQ(pfl_SetPflanze(slots, 100, 100, 439, 0), nullptr);
    // Replanting a used centre takes its own slot.
    EXPECT_NE(pfl_SetPflanze(slots, 4, 4, 441, 0), nullptr);
}

TEST_F(Plants, PlantIdZeroFreesTheSlotAndRemovesItsModel)
{
    const int32_t first = pfl_NaechsteId;
    PflanzenSlot* s = pfl_SetPflanze(slots, 5, 6, 441, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->id, first);
    EXPECT_EQ(pfl_NaechsteId, first + 1);
    pfl_ShowPflanzen(slots);
    // Kept before the slot is freed, because freeing sets hModell to 0.
    const uint32_t model = s->hModell;
    ASSERT_NE(model, 0u);
    EXPECT_EQ(pfl_FindSlotByObjekt(slots, model), s);
    EXPECT_EQ(pfl_FindSlot(slots, first), s);
    EXPECT_EQ(pfl_SetPflanze(slots, 5, 6, 0, 0), s);
    EXPECT_EQ(s->stufe, 255);
    EXPECT_EQ(s->hModell, 0u);
    ASSERT_FALSE(tl().removed.empty());
    EXPECT_EQ(tl().removed.back(), model);
    EXPECT_EQ(pfl_FindSlot(slots, first), nullptr);
    EXPECT_EQ(pfl_FindSlotByPos(slots, 5, 6), nullptr);
}

TEST_F(Plants, GrowingWithModelsEqualsGrowingInTheModelAlone)
{
    PflanzenSlot other[PFL_SLOTS];
    pfl_SetPflanze(slots, 3, 3, 441, 0);
    pfl_SetPflanze(slots, 9, 3, 439, 0);
    pfl_SetPflanze(slots, 15, 3, 440, 0)->pflanze = 999;     // no prototype: keeps its stage
    // Copied after planting, so both arrays carry the same identifiers.
    std::memcpy(other, slots, sizeof slots);
    // Ten rounds outlast both plants: the oak needs seven to reach stage 8, the fir three to reach
    // stage 4.
    for (int round = 0; round < 10; ++round) {
        pfl_UpdatePflanzen(slots);
        pfl_GrowPflanzen(other);
    }
    for (int i = 0; i < PFL_SLOTS; ++i) {
        EXPECT_EQ(slots[i].stufe, other[i].stufe) << "slot " << i;
        EXPECT_EQ(std::memcmp(&slots[i], &other[i], 20), 0) << "slot " << i;
    }
    EXPECT_EQ(slots[0].stufe, 8);
    EXPECT_EQ(slots[1].stufe, 4);
    EXPECT_EQ(slots[2].stufe, 1);
    EXPECT_NE(slots[0].hModell, 0u);
    pfl_HidePflanzen(slots);
    EXPECT_EQ(tl().shown.back().second, 0);
    pfl_HidePflanzen(nullptr);
    pfl_ShowPflanzen(nullptr);
}

TEST_F(Plants, ALoadRaisesTheCounterPastTheLoadedIdentifiers)
{
    pfl_NaechsteId = 3;
    slots[7].stufe = 2;
    slots[7].id = 41;
    slots[9].id = 99;       // a free slot does not count
    pfl_RaiseNaechsteId(slots);
    EXPECT_EQ(pfl_NaechsteId, 42);
    // A counter already above the loaded identifiers must not be lowered to 42.
    pfl_NaechsteId = 100;
    pfl_RaiseNaechsteId(slots);
    EXPECT_EQ(pfl_NaechsteId, 100);
}

}  // namespace
