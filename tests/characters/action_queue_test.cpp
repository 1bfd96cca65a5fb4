// The action queue: the pool's capacity, undeclared types, plays until aborted,
// turns, hand objects, fades waiting for neighbours, gates, random standing
// places alike on every machine, universe changes, and the savegame's entries.
#include <cmath>
#include <cstring>

#include "base/memory.h"
#include "base/random.h"
#include "units/d3/d3_animstream.h"
#include "characters/ch_walk.h"
#include "tests/characters/char_fixture.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"

namespace {

// Adds two helpers to the character fixture: named groups that serve as places in the scene, and a
// counter for how long a queue takes to empty.
class ActionQueue : public CharTest {
protected:
    D3SceneObject* group(const char* name, D3Vector p)
    {
        D3SceneObject* g = d3_SpawnObject(D3_GROUP, name);
        d3_SetPosition(g, &p);
        d3_LinkObject(g);
        return g;
    }
    // Runs single frames so the count is exact to one frame. A result equal to limit does not tell
    // whether the queue emptied, so callers also check c->actions.
    int framesUntilEmpty(ChCharacter* c, int limit)
    {
        int n = 0;
        while (c->actions && n < limit) {
            frames(1);
            n++;
        }
        return n;
    }
};

TEST_F(ActionQueue, The1281stActionIsRefused)
{
    ChCharacter* c = make("mann_MANN");
    // No frame runs while the pool fills, so none of the waits can end and free its entry.
    for (int i = 0; i < CH_POOL_SIZE; i++) ASSERT_NE(ch_QueueAction(c, CH_ACT_WAIT, {100}), nullptr) << i;
    takeLog();
    EXPECT_EQ(ch_QueueAction(c, CH_ACT_WAIT, {100}), nullptr);
    EXPECT_NE(takeLog().find("ch_InsertAction(): Could not ch_GetFreeQueueEntry()"), std::string::npos);
    // Inserting draws from the same pool as queueing and is refused as well. The count checked
    // next shows that neither refusal took or lost an entry.
    EXPECT_EQ(ch_InsertAction(c, c->actions, CH_ACT_WAIT, {1}), nullptr);
    EXPECT_EQ(ch_ActionsInUse(), CH_POOL_SIZE);
    ch_Delete(c);
    EXPECT_EQ(ch_ActionsInUse(), 0) << "deleting a character frees its queue";
}

TEST_F(ActionQueue, AnUndeclaredTypeIsQueuedAsType0AndEndsInItsSecondFrame)
{
    ChCharacter* c = make("mann_MANN");
    // Type 30 has no declaration, so the action falls back to CH_ACT_WAITANIM. With no animation
    // playing there is nothing to wait for, yet the entry survives the first frame and goes in the
    // second.
    ChAction* a = ch_QueueAction(c, 30);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, CH_ACT_WAITANIM);
    frames(1);
    EXPECT_EQ(c->actions, a);
    frames(1);
    EXPECT_EQ(c->actions, nullptr);
    EXPECT_EQ(ch_DeclareAction(64, ch_ActWait, 1, "", 0), 0);
    takeLog();
    // CH_ACT_WAIT already has a handler. A second declaration returns 0, writes to the log and
    // leaves ch_ActWait in place.
    EXPECT_EQ(ch_DeclareAction(CH_ACT_WAIT, ch_ActWaitAnim, 1, "", 0), 0);
    EXPECT_NE(takeLog().find("ch_DeclareAction:Function already declared!"), std::string::npos);
    EXPECT_EQ(ch_ActionType(CH_ACT_WAIT)->handler, &ch_ActWait) << "the first declaration stays";
}

TEST_F(ActionQueue, APlayUntilAbortedEndsAfterAtMostTwoMorePasses)
{
    stream("gestik/jubeln", "MANN", 3);
    ChCharacter* c = make("mann_MANN");
    // A count of -1 repeats without end, so after 60 frames the action is still there and CHF_HOLD
    // is set.
    ch_QueuePlayAnimation(c, "gestik/jubeln", -1);
    frames(60);
    ASSERT_NE(c->actions, nullptr) << "plays until aborted";
    EXPECT_TRUE(c->flags & CHF_HOLD);
    // Clearing does not cut a running play off. It limits the passes that are left and lets the
    // action end by itself, which then also takes CHF_HOLD away.
    ch_ClearActions(c);
    EXPECT_LE(framesUntilEmpty(c, 30), 30);
    EXPECT_EQ(c->actions, nullptr);
    EXPECT_FALSE(c->flags & CHF_HOLD);

    ChCharacter* d = make("mann_MANN", {100, 0, 0});
    ch_QueuePlayAnimation(d, "gestik/jubeln", 9);
    frames(2);
    ASSERT_NE(d->current, nullptr);
    ch_ClearActions(d);
    frames(1);
    // The low byte of playFlags holds the remaining passes. Clearing brings the requested 9 down
    // to 2 at most.
    EXPECT_LE(d->current->playFlags & 0xff, 2) << "at most two passes left";
    const int n = framesUntilEmpty(d, 200);
    // Two passes of 9 ticks are 18 frames; the other 2 allow for starting and ending the action.
    EXPECT_LE(n, 2 * 9 + 2) << "two passes of 9 ticks";
    EXPECT_EQ(d->actions, nullptr);
}

TEST_F(ActionQueue, ASmallTurnPlaysNoAnimationAndLasts24Ticks)
{
    ChCharacter* c = make("mann_MANN");
    ASSERT_NE(ch_QueueAction(c, CH_ACT_TURN, {5, 0}), nullptr);
    // The first frame begins the turn and is not counted in ticks, hence the range from 23 to 26
    // around the 24 ticks.
    frames(1);
    EXPECT_EQ(c->current, nullptr);
    ASSERT_NE(c->turn, nullptr);
    int ticks = 0;
    while (c->actions && ticks < 100) {
        frames(1);
        ticks++;
    }
    EXPECT_GE(ticks, 23);
    EXPECT_LE(ticks, 26);
    // Actions take degrees, the body keeps radians: 5 degrees are about 0.0873.
    EXPECT_NEAR(c->body->rotation.y, 5.0f * 0.0174532924f, 1e-4f);
    EXPECT_EQ(c->body->anim, nullptr) << "the rotation is freed";
}

TEST_F(ActionQueue, ATurnWaitsForAPlayingAnimation)
{
    stream("gestik/jubeln", "MANN", 10, 2);
    stream("bewegung/dreh_90_links", "MANN", 4, 12);
    ChCharacter* c = make("mann_MANN");
    // Attached directly and not through the queue, so the turn is the first action and still finds
    // the character busy.
    ASSERT_NE(ch_AttachAni(c, "gestik/jubeln", 1), nullptr);
    ChAction* turn = ch_QueueAction(c, CH_ACT_TURN, {90, 0});
    frames(20);
    EXPECT_EQ(c->actions, turn);
    // Bit 0x01 of state marks an action that has begun. Until then neither c->turn nor the turning
    // animation is set.
    EXPECT_FALSE(turn->state & 0x01) << "not begun while another animation plays";
    EXPECT_EQ(c->turn, nullptr);
    int n = 0;
    while (!(turn->state & 0x01) && n++ < 200) frames(1);
    // The loop above also gives up after 200 frames, so the begin has to be asserted before the
    // animation is examined.
    ASSERT_TRUE(turn->state & 0x01);
    ASSERT_NE(c->current, nullptr);
    // A turn of 90 degrees picks its own animation, unlike the small turn of 5. The stream's name
    // is the animation's name with the body's suffix.
    EXPECT_STREQ(c->current->stream->name, "bewegung/dreh_90_links_MANN");
    framesUntilEmpty(c, 400);
    EXPECT_EQ(c->actions, nullptr);
    EXPECT_NEAR(c->body->rotation.y, 90.0f * 0.0174532924f, 1e-3f) << "the target rotation";
}

TEST_F(ActionQueue, HandsTakeAtOnceWithoutAnimationAndAnEmptyHandDropEndsAtOnce)
{
    bodyMesh("krug");
    ChCharacter* c = make("mann_MANN");
    // No stream is loaded for this animation. That does not matter, because the empty left hand
    // ends the action before it would be needed.
    ch_QueueDropObjectLeft(c, "gestik/ablegen", nullptr, 3);
    frames(1);
    EXPECT_EQ(c->actions, nullptr) << "nothing in the left hand";
    const D3Vector zero = {0, 0, 0};
    D3SceneObject* krug = d3_CreateObject(nullptr, &zero, &zero, "krug");
    ASSERT_EQ(ch_QueueTakeObject(c, "", krug, 0), 1);
    frames(1);
    ASSERT_NE(c->rightHand, nullptr) << "in the same frame";
    EXPECT_EQ(c->actions, nullptr);
    // The object in the hand becomes a child of the body and follows it through the named
    // attachment point.
    EXPECT_EQ(c->rightHand->parent, c->body);
    EXPECT_STREQ(c->rightHand->draw->attachment, "d3_RightHand");
    EXPECT_EQ(c->rightHand->ownerKind, 5);
    ch_QueueDropObject(c, "", nullptr, 0);
    frames(1);
    EXPECT_EQ(c->rightHand, nullptr);
    D3SceneObject* none = group("no_mesh", {0, 0, 0});
    // The refusal comes at queueing time: 0 is returned and no action is left behind that could
    // fail later.
    EXPECT_EQ(ch_QueueTakeObject(c, "", none, 0), 0) << "an object without mesh";
    EXPECT_EQ(c->actions, nullptr);
}

TEST_F(ActionQueue, AFadeInNextToAStandingCharacterWaits75TicksOnce)
{
    ChCharacter* fading = make("mann_MANN");
    // The neighbour stands about 14 units away, close enough to make the fade wait.
    ChCharacter* standing = make("mann_MANN", {10, 0, 10});
    ch_QueueAction(fading, CH_ACT_FADE, {1});
    frames(1);
    ASSERT_NE(fading->actions, nullptr);
    // The fade puts a wait of 75 ticks in front of itself and stays queued behind it. CHF_WAITED
    // on the neighbour records that it has been waited for, which keeps the fade from waiting
    // again.
    EXPECT_EQ(fading->actions->type, CH_ACT_WAIT);
    EXPECT_EQ(fading->actions->data[0], 75);
    EXPECT_TRUE(standing->flags & CHF_WAITED);
    EXPECT_EQ(standing->actions, nullptr) << "the other does not wait in turn";
    int ticks = 1;
    bool waitedAgain = false;
    while (fading->actions && ticks < 300) {
        frames(1);
        ticks++;
        // The first wait is over soon after tick 75, so a wait seen after tick 80 would be a
        // second one.
        if (fading->actions && fading->actions->type == CH_ACT_WAIT && ticks > 80) waitedAgain = true;
    }
    EXPECT_FALSE(waitedAgain);
    EXPECT_GE(ticks, 75);
    EXPECT_EQ(fading->actions, nullptr);
    EXPECT_FALSE(fading->flags & (CHF_HIDDEN | CHF_FADING));

    // Alone, a fade-out lasts 50 ticks and hides the character.
    ch_Delete(standing);
    // The data value gives the direction: 1 fades in, 0 fades out. With the neighbour deleted, no
    // wait comes before it.
    ch_QueueAction(fading, CH_ACT_FADE, {0});
    EXPECT_NEAR(framesUntilEmpty(fading, 100), 50, 2);
    EXPECT_TRUE(fading->flags & CHF_HIDDEN);
}

TEST_F(ActionQueue, UseGateWithRoomMinusOneReportsAndStillQueues)
{
    ChCharacter* c = make("mann_MANN");
    takeLog();
    // The room of -1 is reported but does not stop the call, so both the log entry and a queued
    // gate action are expected.
    ChAction* a = ch_UseGate(c, "dummy_gate_ob_AUSSEN_RAUM", "dummy_gate_ob_HALLE", 3, 12, -1);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(takeLog().find("ch_UseGate: room_id == ID_NONE"), std::string::npos);
    EXPECT_EQ(a->type, CH_ACT_GATE);
    // Without the gate object it fades out, moves and fades in.
    frames(1);
    ASSERT_NE(c->actions, nullptr);
    // Room for four types, although three are expected: an additional action would raise n to 4
    // and fail the check instead of going unnoticed.
    int types[4] = {-1, -1, -1, -1}, n = 0;
    for (ChAction* x = c->actions; x && n < 4; x = x->next) types[n++] = x->type;
    EXPECT_EQ(n, 3);
    EXPECT_EQ(types[0], CH_ACT_FADE);
    EXPECT_EQ(types[1], CH_ACT_MOVE2UNIVERSE);
    EXPECT_EQ(types[2], CH_ACT_FADE);
    // The move carries the first gate name and the numbers 3 and 12 from the call, so the
    // character is hidden by the fade-out before it changes place and shown again afterwards.
    EXPECT_STREQ(c->actions->next->payload.act.name2, "dummy_gate_ob_AUSSEN_RAUM");
    EXPECT_EQ(c->actions->next->data[0], 3);
    EXPECT_EQ(c->actions->next->data[1], 12);
}

TEST_F(ActionQueue, ARandomStandingPlaceIsTheSameWhateverTheGeneratorHoldsWhenItRuns)
{
    d3_SelectUniverse(1, 1);
    flatGrid(1, 64, 10.0f);
    // The names decide what counts as a standing place: WAIT, PAUSE and STEHPLATZ do, TUER does
    // not. The last check on the x of 400 relies on this.
    group("dummy_WAIT_a", {100, 0, 100});
    group("dummy_PAUSE_b", {200, 0, 150});
    group("dummy_STEHPLATZ_01", {300, 0, 250});
    group("dummy_TUER", {400, 0, 400});
    D3Vector places[2];
    for (int k = 0; k < 2; k++) {
        ChCharacter* c = make("mann_MANN", {50, 0, 50});
        // The same seed before queueing makes both rounds draw alike at that moment. Whatever the
        // action needs for its choice has to be fixed here, not when it runs.
        rnd_Seed(4242);
        ASSERT_NE(ch_QueueAction(c, CH_ACT_WALKRANDOM, {1}), nullptr);
        // Before the action runs, the generator is put into a different state in each round, 1
        // against 977, and moved on by five draws. A choice made from it now would depend on what
        // each machine had drawn in the meantime.
        rnd_Seed(k == 0 ? 1u : 977u);
        for (int i = 0; i < 5; i++) rnd_Int(100);
        frames(1);
        ASSERT_NE(c->actions, nullptr);
        ASSERT_EQ(c->actions->type, CH_ACT_WALK);
        EXPECT_STREQ(c->actions->label, "Walk2RndDummy");
        EXPECT_TRUE(c->actions->payload.walk.flags & CH_WALK_EXACT);
        places[k] = c->actions->payload.walk.exact;
        // Cells are 10 units wide, so a place at x 200 lies in cell 20. The exact position travels
        // in the payload, because the cell alone would lose the rest.
        EXPECT_EQ(c->actions->data[0], int(places[k].x / 10.0f));
        EXPECT_EQ(c->actions->data[2], 1);
        ch_Delete(c);
    }
    EXPECT_EQ(places[0].x, places[1].x);
    EXPECT_EQ(places[0].z, places[1].z);
    EXPECT_NE(places[0].x, 400.0f) << "not a standing place";
    ChCharacter* elsewhere = make("mann_MANN");
    // The character is not in universe 2, so the action is dropped in its first frame and no walk
    // replaces it.
    ch_QueueAction(elsewhere, CH_ACT_WALKRANDOM, {2});
    frames(1);
    EXPECT_EQ(elsewhere->actions, nullptr) << "not in that universe";
}

TEST_F(ActionQueue, InvalidUniverseChangesAreRefused)
{
    ChCharacter* c = make("mann_MANN");
    // The data are universe, building and room. Universe 0 is refused with a building, universe 2
    // without one, and a building needs a room.
    EXPECT_EQ(ch_QueueAction(c, CH_ACT_MOVE2UNIVERSE, {0, 5, 1}), nullptr);
    EXPECT_EQ(ch_QueueAction(c, CH_ACT_MOVE2UNIVERSE, {2, -1, -1}), nullptr);
    EXPECT_EQ(ch_QueueAction(c, CH_ACT_MOVE2UNIVERSE, {2, 5, -1}), nullptr) << "a building without room";
    ChAction* wait = ch_QueueAction(c, CH_ACT_WAIT, {10});
    takeLog();
    EXPECT_EQ(ch_InsertAction(c, wait, CH_ACT_MOVE2UNIVERSE, {0, 5, 1}), nullptr);
    EXPECT_NE(takeLog().find("ch_InsertAction(): move2universe: invalid combination"), std::string::npos);
    // This variant queues the action unchecked, so the negative universe is found when the handler
    // runs. It reports the error and ends, and the character stays in universe 0.
    ChAction* move = ch_QueueActionCallback(c, nullptr, 0, CH_ACT_MOVE2UNIVERSE, {-1, 5, 1});
    ASSERT_NE(move, nullptr) << "the callback variant does not test";
    framesUntilEmpty(c, 30);
    EXPECT_NE(takeLog().find("ch_Move2Universe(): Invalid universe (<0)!"), std::string::npos);
    EXPECT_EQ(c->universe, &d3_Universes[0]);
}

TEST_F(ActionQueue, WalkCellsMustLieOnTheTargetGrid)
{
    flatGrid(0, 64, 10.0f);
    ChCharacter* c = make("mann_MANN");
    ChAction* wait = ch_QueueAction(c, CH_ACT_WAIT, {10});
    // A grid of 64 cells has the indices 0 to 63, so 63 is the last cell accepted and 64 the first
    // refused.
    EXPECT_NE(ch_InsertAction(c, wait, CH_ACT_WALK, {63, 10, 0}), nullptr);
    EXPECT_EQ(ch_InsertAction(c, wait, CH_ACT_WALK, {64, 10, 0}), nullptr);
    EXPECT_EQ(ch_InsertAction(c, wait, CH_ACT_WALK, {10, 256, 3}), nullptr) << "cells are bytes";
    // The third value is the target universe; here the cell is valid and the universe is what
    // causes the refusal.
    EXPECT_EQ(ch_InsertAction(c, wait, CH_ACT_WALK, {10, 10, 64}), nullptr);
    EXPECT_EQ(ch_InsertAction(c, wait, CH_ACT_WALK, {-1, 10, 0}), nullptr);
}

TEST_F(ActionQueue, SavedEntriesKeepHandlesAndDropMemoryOnlyParts)
{
    ChCharacter* c = make("mann_MANN");
    bodyMesh("krug");
    const D3Vector p = {0, 0, 100};
    const D3Vector zero = {0, 0, 0};
    D3SceneObject* target = d3_CreateObject(nullptr, &p, &zero, "krug");
    ChAction* face = ch_TurnToObject(c, target);
    ChAction* path = ch_QueueActionCallback(c, ch_ActWait, 3, CH_ACT_WALKPATH, {5, 6, 0});
    ASSERT_TRUE(face && path);
    frames(0);
    path->payload.walk.waypoints = static_cast<uint8_t*>(m_alloc_debug(8, "ch_t:waypoints"));
    path->payload.walk.count = 4;
    // The pool is one array, so the distance to entry 0 is the index. Saved entries name their
    // neighbours by this index, as the checks on next and prev show.
    const int fi = int(face - ch_PoolEntry(0)), pi = int(path - ch_PoolEntry(0));
    ChActionSaved saved[2];
    ASSERT_TRUE(ch_SaveAction(fi, &saved[0]));
    ASSERT_TRUE(ch_SaveAction(pi, &saved[1]));
    EXPECT_EQ(saved[0].data[0], int32_t(target->serial)) << "a 32-bit handle, not a pointer";
    EXPECT_EQ(saved[0].next, pi);
    EXPECT_EQ(saved[1].prev, fi);
    ChWalkState w;
    // Copied out of the raw payload bytes, since reading them through a ChWalkState pointer could
    // break alignment and aliasing rules.
    std::memcpy(&w, saved[1].payload, sizeof w);
    EXPECT_EQ(w.waypoints, nullptr) << "no address in the file";

    // The queue is emptied first, so that what is found afterwards comes from the saved entries
    // alone.
    ch_FreeAllActions(c);
    ch_LoadAction(fi, &saved[0]);
    ch_LoadAction(pi, &saved[1]);
    // Linking must follow the loading of all entries: the first names the second as its next, and
    // that one is not filled yet when the first is loaded.
    ch_LinkLoadedActions();
    ASSERT_EQ(c->actions, ch_PoolEntry(fi));
    ChAction* loadedPath = c->actions->next;
    ASSERT_EQ(loadedPath, ch_PoolEntry(pi));
    EXPECT_EQ(loadedPath->frameCallback, nullptr) << "callbacks are dropped";
    // The handler is found again from the type, so it survives although the callback given at
    // queueing does not.
    EXPECT_EQ(loadedPath->handler, &ch_WalkOnPath);
    EXPECT_EQ(loadedPath->step, 0) << "a walk without waypoints starts again";
    EXPECT_EQ(loadedPath->payload.walk.waypoints, nullptr);
    frames(1);
    ASSERT_NE(c->actions, nullptr);
    // The face action resolves the saved serial to the object and turns into a turn in the same
    // queue place, with the path still behind it.
    EXPECT_EQ(c->actions->type, CH_ACT_TURN) << "the loaded face action finds its object";
    EXPECT_EQ(c->actions->next, loadedPath);
}

}  // namespace
