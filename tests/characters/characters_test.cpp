// The character table: slots, lookup, type names, visibility with carts and
// interiors, idle animations, walk grids of other universes, the model hooks.
#include <cstring>

#include "world/hooks/ch_model_hooks.h"
#include "characters/ch_walk.h"
#include "tests/characters/char_fixture.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_objects.h"

namespace {

using Characters = CharTest;

// Valid slots run from 0 to 767, so filling the table takes exactly CH_MAX_CHARACTERS creations.
TEST_F(Characters, The769thIsRefusedAndTheLowestFreeSlotIsReused)
{
    for (int i = 0; i < CH_MAX_CHARACTERS; i++) ASSERT_NE(ch_Create(), nullptr) << i;
    // Taking the log here drops older text, so the message found next belongs to the refused
    // creation.
    takeLog();
    EXPECT_EQ(ch_Create(), nullptr);
    EXPECT_NE(takeLog().find("ch_Create:Too many characters!"), std::string::npos);
    // Slot 9 is freed before slot 5. Getting 5 first shows that the lowest index wins, not the
    // slot freed first.
    ASSERT_EQ(ch_Delete(ch_Get(9)), 1);
    ASSERT_EQ(ch_Delete(ch_Get(5)), 1);
    ChCharacter* c = ch_Create();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->slot, 5);
    EXPECT_EQ(ch_Create()->slot, 9);
    EXPECT_EQ(ch_CreateInSlot(9), nullptr) << "a taken slot";
    EXPECT_EQ(ch_CreateInSlot(768), nullptr);
    EXPECT_EQ(ch_CreateInSlot(-1), nullptr);
    EXPECT_EQ(ch_Delete(nullptr), 0);
}

TEST_F(Characters, NamesAreFoundInAnyCase)
{
    ChCharacter* a = make("mann_MANN");
    ChCharacter* b = make("mann_MANN", {50, 0, 0});
    ASSERT_TRUE(a && b);
    // The names are written straight into the bodies, because the lookup compares the body's name
    // and not the type name.
    std::strcpy(a->body->name, "sp_12");
    std::strcpy(b->body->name, "!sp_13");
    EXPECT_EQ(ch_FindByName("SP_12"), a);
    EXPECT_EQ(ch_FindByName("Sp_13"), b) << "the hidden mark is ignored";
    EXPECT_EQ(ch_FindByName("sp_14"), nullptr);
    EXPECT_EQ(ch_FindByObject(b->body), b);
    EXPECT_EQ(ch_ModelHooks.findByName("SP_12"), uint32_t(a->slot + 1)) << "handles are slot + 1";
}

TEST_F(Characters, TypeNamesSplitAtTheLastUnderscoreAndGiveKinds)
{
    // The shadow bits depend on the type: the rat has neither, the horse lacks the fixed shadow,
    // the others have both. A name without an underscore, such as kiste, keeps an empty folder and
    // still counts as a person.
    struct Case {
        const char* type;
        const char* model;
        const char* folder;
        int kind;
        uint8_t shadowBits;
    } cases[] = {
        {"mann_MANN", "mann", "MANN", CH_KIND_PERSON, D3B_SHADOW | D3B_FIXEDSHADOW},
        {"alter_mann_MANN", "alter_mann", "MANN", CH_KIND_PERSON, D3B_SHADOW | D3B_FIXEDSHADOW},
        {"kiste", "kiste", "", CH_KIND_PERSON, D3B_SHADOW | D3B_FIXEDSHADOW},
        {"katze_KATZE", "katze", "KATZE", CH_KIND_ANIMAL, D3B_SHADOW | D3B_FIXEDSHADOW},
        {"ratte_RATTE", "ratte", "RATTE", CH_KIND_ANIMAL, 0},
        {"pferd_PFERD", "pferd", "PFERD", CH_KIND_ANIMAL + CH_KIND_BIG, D3B_SHADOW},
    };
    for (const Case& k : cases) {
        ChCharacter* c = make(k.type);
        ASSERT_NE(c, nullptr) << k.type;
        EXPECT_STREQ(c->typeName, k.type);
        EXPECT_STREQ(c->modelName, k.model) << k.type;
        EXPECT_STREQ(c->typeFolder, k.folder) << k.type;
        EXPECT_EQ(c->kind, k.kind) << k.type;
        EXPECT_EQ(c->body->flagsB & (D3B_SHADOW | D3B_FIXEDSHADOW), k.shadowBits) << k.type;
        EXPECT_EQ(c->building, -1);
        EXPECT_EQ(c->scriptId, -1);
        EXPECT_TRUE(c->flags & CHF_IDLE_OK);
    }
    // A name that does not fit its 32-byte field is refused, and the record with it.
    const char* longName = "ein_sehr_langer_modellname_MANN1";
    // The name has 32 characters and needs 33 bytes with its terminating zero. Its mesh is offered
    // first, so that the length and not a missing mesh is the reason for the refusal.
    bodyMesh(longName);
    const int before = ch_Count(-1, 1);
    EXPECT_EQ(ch_New(longName, nullptr), nullptr);
    EXPECT_EQ(ch_Count(-1, 1), before);
    // ch_Create gives a record without a body, so ch_CreateMesh can be tried alone and its result
    // of 0 seen directly.
    ChCharacter* bare = ch_Create();
    EXPECT_EQ(ch_CreateMesh(bare, "nicht_DA", nullptr), 0) << "no such mesh";
    EXPECT_EQ(ch_CreateMesh(nullptr, "mann_MANN", nullptr), 0);
}

TEST_F(Characters, HidingACharacterHidesItsCartAndCountsSkipHidden)
{
    ChCharacter* c = make("mann_MANN", {0, 0, 0});
    ChCharacter* other = make("mann_MANN", {500, 0, 0});
    bodyMesh("karren");
    const D3Vector zero = {0, 0, 0};
    // The cart starts at the same spot as the character, so the offset checked below comes from
    // attaching it.
    D3SceneObject* cart = d3_CreateObject(nullptr, &zero, &zero, "karren");
    ASSERT_TRUE(c && other && cart);
    ASSERT_NE(ch_AttachTransport(c, cart), nullptr);
    EXPECT_NEAR(cart->position.z, -70.0f, 1e-3f) << "70 behind the body";
    ch_SetVisible(c, 0);
    EXPECT_EQ(c->body->type, D3_HIDDEN);
    EXPECT_EQ(cart->type, D3_HIDDEN);
    EXPECT_TRUE(c->flags & CHF_HIDDEN);
    // The second argument says whether hidden characters count: 1 without the hidden one, 2 with
    // it.
    EXPECT_EQ(ch_Count(0, 0), 1);
    EXPECT_EQ(ch_Count(0, 1), 2);
    // The point is 20 from the second character, inside the radius of 25, and 480 from the first.
    const D3Vector p = {480, 0, 0};
    EXPECT_EQ(ch_CountNear(0, 1, &p, 25.0f), 1);
    ch_SetVisible(c, 1);
    EXPECT_EQ(cart->type, D3_MESH);
    EXPECT_FALSE(c->flags & CHF_HIDDEN);
    takeLog();
    ch_SetVisible(nullptr, 0);
    EXPECT_NE(takeLog().find("ch_SetVisible(): invalid character"), std::string::npos);
}

TEST_F(Characters, ArrivingInAnInteriorShowsOnlyWhoIsAtTheCurrentLocation)
{
    ChCharacter* away = make("mann_MANN");
    ChCharacter* here = make("mann_MANN", {40, 0, 0});
    ChCharacter* guest = make("mann_MANN", {80, 0, 0});
    ASSERT_TRUE(away && here && guest);
    d3_SelectUniverse(1, 1);
    // These two ids are the location on view. An arrival in the interior must match both the
    // building and the room to be shown.
    ch_CurrentBuildingId = 7;
    ch_CurrentRoomId = 4;
    // The arguments are universe, building and room. The first guest differs only in the room, the
    // third only in the building.
    ASSERT_NE(ch_QueueAction(away, CH_ACT_MOVE2UNIVERSE, {1, 7, 3}), nullptr);
    ASSERT_NE(ch_QueueAction(here, CH_ACT_MOVE2UNIVERSE, {1, 7, 4}), nullptr);
    ASSERT_NE(ch_QueueAction(guest, CH_ACT_MOVE2UNIVERSE, {1, 8, 4}), nullptr);
    // One frame carries out the move and removes the action, which leaves each queue empty.
    frames(1);
    for (ChCharacter* c : {away, here, guest}) {
        EXPECT_EQ(c->universe, &d3_Universes[1]);
        EXPECT_EQ(c->body->universe, &d3_Universes[1]);
        EXPECT_EQ(c->actions, nullptr);
    }
    EXPECT_TRUE(away->flags & CHF_HIDDEN) << "another room";
    EXPECT_FALSE(here->flags & CHF_HIDDEN);
    EXPECT_TRUE(guest->flags & CHF_HIDDEN) << "another building";
    // The current building stays 7, so the return to the town shows that a body with building -1
    // is visible without matching it.
    ch_CurrentRoomId = -1;
    ASSERT_NE(ch_QueueAction(away, CH_ACT_MOVE2UNIVERSE, {0, -1, -1}), nullptr);
    frames(1);
    EXPECT_EQ(away->universe, &d3_Universes[0]);
    EXPECT_EQ(away->building, -1);
    EXPECT_FALSE(away->flags & CHF_HIDDEN) << "back in the town: building -1";
}

TEST_F(Characters, IdleAnimationsStartOnlyInInteriorsAndStopForAnAction)
{
    // The fixture joins both parts to stehen/stehen_newnoise_MANN, the name expected of the
    // running stream below.
    stream("stehen/stehen_newnoise", "MANN", 4);
    ChCharacter* town = make("mann_MANN");
    d3_SelectUniverse(1, 1);
    ChCharacter* inside = make("mann_MANN");
    ASSERT_TRUE(town && inside);
    d3_SelectUniverse(0, 1);
    frames(3);
    EXPECT_EQ(town->current, nullptr) << "no idle animation in the town";
    d3_SelectUniverse(1, 1);
    frames(1);
    EXPECT_EQ(inside->current, nullptr) << "not seen in the last drawn frame";
    // Nothing is rendered in this test, so the outcode is set by hand to mark the body as seen.
    // Without it the idle animation would not start.
    inside->body->draw->outcode = 0;
    frames(1);
    ASSERT_NE(inside->current, nullptr);
    EXPECT_STREQ(inside->current->stream->name, "stehen/stehen_newnoise_MANN");
    EXPECT_TRUE(inside->flags & CHF_IDLE);
    EXPECT_EQ(inside->current->playFlags & (0xff | D3AF_STOP), 0) << "repeats without end";
    // Twenty ticks run well past the 4 frames of the stream, so an animation that played only once
    // would have ended.
    frames(20);
    EXPECT_NE(inside->current, nullptr) << "still looping";
    // The queued action ends the idle animation at the next update, which must also clear the idle
    // flag and free the stream slot of the body.
    ch_QueueAction(inside, CH_ACT_WAIT, {1000});
    frames(1);
    EXPECT_EQ(inside->current, nullptr);
    EXPECT_FALSE(inside->flags & CHF_IDLE);
    EXPECT_EQ(inside->body->draw->lod[0].slots[0].stream, nullptr);
}

// No stream is listed here, so the first attempt fails and clears CHF_IDLE_OK, which a new
// character starts with. The outcode is set so that the attempt is really made.
TEST_F(Characters, IdleAnimationThatCannotStartIsNotTriedAgain)
{
    d3_SelectUniverse(1, 1);
    ChCharacter* c = make("mann_MANN");
    c->body->draw->outcode = 0;
    frames(1);
    EXPECT_EQ(c->current, nullptr);
    EXPECT_FALSE(c->flags & CHF_IDLE_OK);
}

TEST_F(Characters, AWalkGridOfAnotherUniverseIsBuiltThereAndTheCurrentOneStays)
{
    // The character lives in universe 2 while universe 0 is current. The grid must land in the
    // character's universe, and the selection must be the same afterwards.
    d3_SelectUniverse(2, 1);
    ChCharacter* c = make("mann_MANN");
    d3_SelectUniverse(0, 1);
    D3SuperMap* map = ch_GetWalkGrid(c);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(d3_CurrentUniverse, 0);
    EXPECT_EQ(d3_Universes[2].superMap, map);
    EXPECT_EQ(d3_Universes[0].superMap, nullptr);
    EXPECT_EQ(map->size, 64) << "a floorless universe";
    EXPECT_EQ(ch_GetWalkGrid(c), map) << "made once";
}

TEST_F(Characters, CameraViewsFollowTheBody)
{
    ChCharacter* c = make("mann_MANN", {100, 0, 50});
    D3Vector p, r;
    // View 3 puts the eye 65 above the body's own position.
    ch_GetCameraView(c, 3, &p, &r);
    EXPECT_NEAR(p.x, 100.0f, 1e-3f);
    EXPECT_NEAR(p.y, 65.0f, 1e-3f);
    EXPECT_NEAR(p.z, 50.0f, 1e-3f);
    // View 0 is 48 high here, which makes it 63 for a standing body.
    c->flags |= CHF_SEATED;
    ch_GetCameraView(c, 0, &p, &r);
    EXPECT_NEAR(p.y, 48.0f, 1e-3f) << "15 lower when seated";
    EXPECT_NEAR(r.y, 3.1415927f, 1e-5f);
    // An unknown view number must leave the active camera where it was, so its position is kept
    // for comparison.
    const D3Vector before = d3_ActiveCamera->position;
    ch_SetCameraView(c, 4);
    EXPECT_EQ(d3_ActiveCamera->position.x, before.x) << "no view 4";
}

}  // namespace
