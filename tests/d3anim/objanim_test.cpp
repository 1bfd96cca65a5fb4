// Key-frame animations: easing between two keys, ping-pong with a repeat
// count, a slow frame that settles over several keys, speed 0, the pose one
// frame behind the time, and the keys and objects that are refused.
#include <cmath>

#include "tests/d3anim/anim_fixture.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_objects.h"

namespace {

// The tests hand d3_AnimateObject ticks of their own choosing, so the expected times and poses can
// be worked out by hand.
class ObjAnim : public AnimTest {
protected:
    D3SceneObject* prop()
    {
        D3SceneObject* o = d3_SpawnObject(D3_MESH, "prop");
        d3_LinkObject(o);
        // timeWord is the tick the next pass measures from. The tests set it to 0 again after
        // creating an animation, so the first at(o, t) covers exactly t ticks.
        o->timeWord = 0;
        return o;
    }
    // One pass of the animation walk at tick t.
    void at(D3SceneObject* o, uint32_t t) { d3_AnimateObject(o, t); }
};

// The duration is in key units, not ticks: 10 is stored as 30 once the animation is created. ry
// comes before y, so a key with a height must spell out the turn too, as in key(1, 0, 0, 1).
D3ObjKey key(int32_t duration, float x, float ry = 0.0f, float y = 0.0f)
{
    D3ObjKey k{};
    k.duration = duration;
    k.position = {x, y, 0};
    k.rotation = {0, ry, 0};
    return k;
}

TEST_F(ObjAnim, TwoSplineKeysEaseInAndOutAndThePoseLagsOneFrame)
{
    D3SceneObject* o = prop();
    const D3ObjKey keys[2] = {key(10, 0), key(10, 30)};
    D3ObjAnim* a = d3_CreateObjAnim(o, D3AF_EASE | D3AF_STOP, 0, D3OS_ACTIVE, 2, keys);
    ASSERT_NE(a, nullptr);
    o->timeWord = 0;
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(a->keys[i].positionOut.x, 0.0f) << "two keys: no tangents";
        EXPECT_EQ(a->keys[i].positionIn.x, 0.0f);
    }
    EXPECT_EQ(a->keys[0].duration, 30) << "3 ticks a unit";
    EXPECT_EQ(a->keys[1].duration, 30) << "the last key takes the one before";
    // This pass moves the time on to 3 but shows the time it started from, 0.
    at(o, 3);
    EXPECT_FLOAT_EQ(o->position.x, 0.0f) << "the first pass shows time 0";
    // Twelve more ticks bring the time to 15, while the pose shown belongs to time 3. A straight
    // line from 0 to 30 over 30 ticks would give x 3 there, and the bound is half of that.
    at(o, 15);
    EXPECT_GT(o->position.x, 0.0f);
    EXPECT_LT(o->position.x, 3.0f * 0.5f) << "eases in: well behind linear at time 3 (the time of the pass before)";
    // The pose is now that of time 15 of 30. The ease is symmetric, so it crosses the straight
    // line here and x is 15.
    at(o, 16);
    EXPECT_NEAR(o->position.x, 15.0f, 1e-4f) << "half way at half time";
    // Tick 40 lies past the 30 ticks of the segment. The ending pass sets the final pose at once,
    // without the usual lag, and frees the animation, so a must not be read after this.
    at(o, 40);
    EXPECT_FLOAT_EQ(o->position.x, 30.0f) << "the final pose";
    EXPECT_EQ(o->anim, nullptr) << "played to the end and freed (no keep bit)";
}

// Counts the returns to key 0 (x falling back to 0) until the animation ends.
int returnsUntilEnd(ObjAnim* t, D3SceneObject* o, int steps, bool* ended)
{
    int returns = 0;
    float last = 0.0f;
    // One tick per pass shows the pose at x 0 on each return instead of stepping over it. The loop
    // also leaves as soon as the engine has freed the animation.
    for (int i = 1; i <= steps && o->anim; i++) {
        d3_AnimateObject(o, uint32_t(i));
        // Asking for last > 0 counts a return once even if x stays at 0 for several passes, and
        // keeps the start on key 0 out of the count.
        if (o->position.x == 0.0f && last > 0.0f) returns++;
        last = o->position.x;
    }
    (void)t;
    *ended = o->anim == nullptr;
    return returns;
}

TEST_F(ObjAnim, PingPongWithRepeatThreeStopsAtItsThirdReturnRepeatOneHasNoLimit)
{
    // y 1 on every key: a linear offset of exactly 0 would leave the position alone.
    const D3ObjKey keys[3] = {key(1, 0, 0, 1), key(1, 10, 0, 1), key(1, 20, 0, 1)};
    D3SceneObject* o = prop();
    // The low byte of the flags is the repeat count, so it is simply or-ed to the play mode: here
    // ping-pong with a count of 3.
    d3_CreateObjAnim(o, D3AF_PINGPONG | 3, 0, D3OS_ACTIVE, 3, keys);
    o->timeWord = 0;
    bool ended = false;
    EXPECT_EQ(returnsUntilEnd(this, o, 500, &ended), 3);
    EXPECT_TRUE(ended);
    EXPECT_FLOAT_EQ(o->position.x, 0.0f) << "rests on key 0";

    D3SceneObject* p = prop();
    d3_CreateObjAnim(p, D3AF_PINGPONG | 1, 0, D3OS_ACTIVE, 3, keys);
    p->timeWord = 0;
    // Two segments of 3 ticks each way make a round trip of about 12 ticks, so 500 passes leave
    // ample room for more than 10 returns.
    EXPECT_GT(returnsUntilEnd(this, p, 500, &ended), 10);
    EXPECT_FALSE(ended) << "a count of 1 never runs down to 1";
}

TEST_F(ObjAnim, ASlowFrameSettlesOverSeveralKeysAndWraps)
{
    // Four keys of 3 ticks, looping: 12 ticks a loop (the wrap segment included).
    const D3ObjKey keys[4] = {key(1, 0), key(1, 10), key(1, 20), key(1, 30)};
    D3SceneObject* o = prop();
    // Without a stop or ping-pong bit the animation loops, and the 5 is its repeat count.
    D3ObjAnim* a = d3_CreateObjAnim(o, 5, 0, D3OS_ACTIVE, 4, keys);
    o->timeWord = 0;
    at(o, 28);
    // The count of 5 outlasts the two wraps, so the animation is still there. The reads through a
    // below depend on that.
    ASSERT_EQ(o->anim, a);
    EXPECT_EQ(a->cur, 1);
    EXPECT_EQ(a->time, 28 - 27) << "28 ticks: two loops of 12, one key of 3, one tick";
    EXPECT_EQ(a->next, 2);
    EXPECT_EQ(a->playFlags & 0xff, 3) << "two wraps ran the repeat count down twice";
    // The pose is that of time 1 in key 1's segment of 3 ticks, a third of the way from x 10 to x
    // 20.
    at(o, 29);
    EXPECT_NEAR(o->position.x, 10.0f + 10.0f / 3.0f, 1e-4f);
}

TEST_F(ObjAnim, SpeedZeroHoldsThePoseAndStillAppliesIt)
{
    const D3ObjKey keys[2] = {key(10, 0), key(10, 30)};
    D3SceneObject* o = prop();
    D3ObjAnim* a = d3_CreateObjAnim(o, 0, 0, D3OS_ACTIVE, 2, keys);
    o->timeWord = 0;
    at(o, 9);
    // Without easing x equals the time here, 30 units in 30 ticks. This pass shows time 9 and
    // leaves the time at 10, the value that speed 0 then freezes.
    at(o, 10);
    const float held = o->position.x;
    EXPECT_NEAR(held, 9.0f, 1e-4f);
    a->speed = 0.0f;
    // Moving the object far away proves that the held pose is written again by the next pass and
    // not merely left standing.
    d3_SetPosition3f(o, 500, 0, 0);
    at(o, 40);
    EXPECT_NEAR(o->position.x, 10.0f, 1e-4f) << "the time of the last pass, set again";
    at(o, 90);
    EXPECT_NEAR(o->position.x, 10.0f, 1e-4f);
    EXPECT_EQ(a->time, 10);
}

TEST_F(ObjAnim, BackwardStartsAtTheLastKey)
{
    const D3ObjKey keys[3] = {key(2, 0), key(2, 10), key(2, 20)};
    D3SceneObject* o = prop();
    D3ObjAnim* a = d3_CreateObjAnim(o, D3AF_BACKWARD | D3AF_STOP | D3AF_KEEP, 0, D3OS_ACTIVE, 3, keys);
    EXPECT_EQ(a->cur, 2);
    EXPECT_EQ(a->next, 1);
    // A duration of 2 is 6 ticks, and backward play enters the segment at its last tick, 6 - 1 =
    // 5.
    EXPECT_EQ(a->time, 5);
    o->timeWord = 0;
    // 39 single ticks are well beyond the two segments of 6 ticks, so the end is certain to be
    // reached. The keep bit leaves a attached and readable afterwards.
    for (uint32_t t = 1; t < 40; t++) at(o, t);
    ASSERT_EQ(o->anim, a) << "kept";
    EXPECT_TRUE(a->playFlags & D3AF_ENDED);
    EXPECT_FALSE(a->state & D3OS_ACTIVE);
    EXPECT_FLOAT_EQ(o->position.x, 0.0f) << "ended backward on key 0's pose";
}

TEST_F(ObjAnim, RefusedKeysAndObjectsAndZeroDurations)
{
    const D3ObjKey two[2] = {key(0, 0), key(0, 30)};
    D3SceneObject* group = d3_SpawnObject(D3_GROUP, "g");
    d3_LinkObject(group);
    EXPECT_EQ(d3_CreateObjAnim(group, 0, 0, D3OS_ACTIVE, 2, two), nullptr) << "only cameras and meshes";
    EXPECT_EQ(group->anim, nullptr);
    D3SceneObject* o = prop();
    EXPECT_EQ(d3_CreateObjAnim(o, 0, 0, D3OS_ACTIVE, 1, two), nullptr) << "one key defines no motion";
    EXPECT_EQ(d3_CreateObjAnim(o, 0, 0, D3OS_ACTIVE, 2, nullptr), nullptr);
    // Durations of 0 become one tick, so every pass settles.
    for (int32_t flags : {0, int32_t(D3AF_STOP), int32_t(D3AF_PINGPONG), int32_t(D3AF_BACKWARD), int32_t(D3AF_EASE)}) {
        // The animation of the round before may still be on the object, so the rounds also cover
        // creating one over another.
        D3ObjAnim* a = d3_CreateObjAnim(o, flags, 0, D3OS_ACTIVE, 2, two);
        ASSERT_NE(a, nullptr);
        EXPECT_GE(a->keys[0].duration, 1);
        o->timeWord = 0;
        // With keys of one tick this single pass has to settle about a thousand key steps, and the
        // test is that it returns in each play mode.
        at(o, 1000);
        at(o, 2001);
    }
    d3_FreeObjectAnim(o);
}

}  // namespace
