// Root motion of animation slots (a looping walk turned by the object's
// heading, continuous travel stopping on a target by x and z), children on
// attachment points blended over two slots, and a carried object.
#include <cmath>
#include <cstdio>

#include "tests/d3anim/anim_fixture.h"
#include "tests/support/anim_stream_builder.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_rootmotion.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_transform.h"

namespace {

// The streams advance one frame in 3 ticks, so a tick count divided by 3 gives the frame in these
// tests.
class RootMotion : public AnimTest {
protected:
    // A mesh object of one animated vertex (no stock mesh).
    D3SceneObject* walker()
    {
        D3SceneObject* o = d3_SpawnObject(D3_MESH, "walker");
        // This has to come before the lines that follow, since o->draw is set up here.
        d3_AddObjectDrawData(o);
        o->draw->levels = 1;
        // No stock mesh supplies the count, so it is set by hand.
        o->draw->lod[0].vertexCount = 1;
        d3_LinkObject(o);
        return o;
    }
    // Setting timeWord to from makes the first pass exactly one tick long, so consecutive calls
    // such as (0, 5) and (5, 6) join without a gap.
    void run(D3SceneObject* o, uint32_t from, uint32_t to)
    {
        o->timeWord = int32_t(from);
        for (uint32_t t = from + 1; t <= to; t++) d3_AnimateObject(o, t);
    }
};

TEST_F(RootMotion, APerLoopWalkAdvancesByOneLoopAtEveryWrapTurnedByTheHeading)
{
    AsbDesc d;
    d.frames = 3;
    // The root moves 10 a frame, so the way from frame 0 to frame 2 is 20. That is the travel of
    // one loop.
    d.root = [](int f) { return D3Vector{10.0f * float(f), 0.0f, 0.0f}; };
    d3_AppendAnimStream(asb_Build(d));
    D3SceneObject* o = walker();
    d3_SetRotation3f(o, 0.0f, D3_PI / 2.0f, 0.0f);
    ASSERT_NE(d3_StartAnim(&o->draw->lod[0], "walk", 0, 1, D3AS_ACTIVE), nullptr);
    D3Vector step;
    const D3Vector loop = {20.0f, 0.0f, 0.0f};
    // The expected step is turned by the object's own matrix, so the test does not have to fix
    // whether +x becomes +z or -z.
    d3_RotateVector(&loop, &o->matrix, &step);
    ASSERT_LT(std::fabs(step.x), 1e-3f) << "the heading turns +x away";
    run(o, 0, 5);
    EXPECT_NEAR(o->position.z, 0.0f, 1e-4f) << "no travel inside the loop";
    // Two frame steps of 3 ticks end at tick 6. The wrap there adds the whole loop's travel at
    // once.
    run(o, 5, 6);
    EXPECT_NEAR(o->position.x, step.x, 1e-3f);
    EXPECT_NEAR(o->position.z, step.z, 1e-3f);
    EXPECT_NEAR(std::fabs(o->position.z), 20.0f, 1e-3f);
    run(o, 6, 12);
    EXPECT_NEAR(std::fabs(o->position.z), 40.0f, 1e-3f) << "a second loop";
    EXPECT_FLOAT_EQ(o->position.y, 0.0f);
}

TEST_F(RootMotion, ContinuousTravelStopsAtTheTargetByXAndZOnly)
{
    AsbDesc d;
    d.frames = 5;
    // 4 a frame is about 1.3 a tick, less than the 2 units from x 8 to x 10 that the tolerance
    // allows, so the walk cannot step over its target.
    d.root = [](int f) { return D3Vector{4.0f * float(f), 0.0f, 0.0f}; };
    D3AnimStream* s = asb_Build(d);
    s->continuousRoot = 1;
    d3_AppendAnimStream(s);
    D3SceneObject* o = walker();
    D3AnimSlot* slot = d3_StartAnim(&o->draw->lod[0], "walk", 0, 1, D3AS_ACTIVE | D3AS_TARGET);
    ASSERT_NE(slot, nullptr);
    // The height of 500 is out of reach of a walk along x. If y counted, the slot would not stop
    // here.
    slot->target = {9.0f, 500.0f, 0.0f};
    slot->targetTolerance = 1.0f;
    run(o, 0, 40);
    EXPECT_EQ(o->draw->lod[0].slots[0].stream, nullptr) << "ended and stopped";
    EXPECT_NEAR(o->position.x, 9.0f, 1.0f) << "walked on until x lies within the tolerance";
    EXPECT_GT(o->position.x, 7.0f);
    EXPECT_FLOAT_EQ(o->position.y, 0.0f) << "y is not compared";
}

TEST_F(RootMotion, TwoSlotsOnOnePointBlendByTheSecondWeightAndAverageTheTurns)
{
    D3StockMesh* stock = anim_Box("body", {-1, 0, -1}, {1, 2, 1});
    std::snprintf(stock->points[0].name, sizeof stock->points[0].name, "hand");
    stock->points[0].position = {1, 1, 0};
    stock->points[0].rotation = {0, 0.2f, 0};
    stock->pointCount = 1;
    D3SceneObject* body = anim_Mesh("body", "body", {0, 0, 0});
    D3SceneObject* sword = anim_Mesh("sword", "body", {0, 0, 0}, body);
    D3SceneObject* stray = anim_Mesh("stray", "body", {7, 7, 7}, body);
    ASSERT_EQ(d3_AttachToPoint(sword, "hand"), 1);
    // The name is written straight into the draw data, so that the object asks for a point its
    // parent's mesh does not have.
    std::snprintf(stray->draw->attachment, sizeof stray->draw->attachment, "foot");
    EXPECT_FLOAT_EQ(sword->position.x, 1.0f) << "nothing plays: the rest point";
    EXPECT_FLOAT_EQ(sword->rotation.y, 0.2f);
    EXPECT_FLOAT_EQ(stray->position.x, 7.0f) << "a point the mesh lacks: the pose is kept";

    for (int k = 0; k < 2; k++) {
        AsbDesc d;
        d.name = k ? "wave" : "grip";
        d.vertexCount = stock->vertexCount;
        d.frames = 2;
        D3AnimStream* s = asb_Build(d);
        s->pointCount = 1;
        std::snprintf(s->points[0], sizeof s->points[0], "hand");
        // Both frames hold the same pose, so the blend does not depend on the time: grip has x 4
        // and no turn, wave has x 10 and a turn of 0.6.
        for (int f = 0; f < 2; f++) {
            s->frames[f].pointPoses[0][0] = {k ? 10.0f : 4.0f, 0, 0};
            s->frames[f].pointPoses[0][1] = {0, k ? 0.6f : 0.0f, 0};
        }
        d3_AppendAnimStream(s);
    }
    D3MeshInstance* inst = &body->draw->lod[0];
    D3AnimSlot* grip = d3_StartAnim(inst, "grip", 0, 0, D3AS_ACTIVE);
    D3AnimSlot* wave = d3_StartAnim(inst, "wave", 0, 0, D3AS_ACTIVE);
    ASSERT_TRUE(grip && wave);
    // The entries follow the order of the children: the sword first, then the stray, where 0xff
    // stands for no matching point.
    EXPECT_EQ(grip->points[0], 0) << "the sword is bound to the stream's point 0";
    EXPECT_EQ(grip->points[1], 0xff);
    wave->weight = 0.5f;
    // No animation pass runs after the weight is changed, so the children have to be placed by
    // hand. The x is then 4 + 0.5 * 6 = 7.
    d3_PlaceAttachedChildren(body);
    EXPECT_NEAR(sword->position.x, 4.0f + 0.5f * (10.0f - 4.0f), 1e-4f);
    EXPECT_NEAR(sword->rotation.y, 0.3f, 1e-4f) << "the mean of the two turns' matrices";
    EXPECT_FLOAT_EQ(stray->position.x, 7.0f);
    // Stopping the slots is enough to bring the sword back; no further placing call is made.
    d3_StopAnim(inst, "grip");
    d3_StopAnim(inst, "wave");
    EXPECT_FLOAT_EQ(sword->position.x, 1.0f) << "back on the rest point";
}

TEST_F(RootMotion, ACarriedObjectFollowsItsPointOverTheWindow)
{
    AsbDesc d;
    d.frames = 5;
    D3AnimStream* s = asb_Build(d);
    s->pointCount = 1;
    // The point rises one unit a frame, so its way since the window began equals the number of
    // frames passed.
    for (int f = 0; f < 5; f++) s->frames[f].pointPoses[0][0] = {0, float(f), 0};
    d3_AppendAnimStream(s);
    D3SceneObject* o = walker();
    D3SceneObject* box = d3_SpawnObject(D3_MESH, "box");
    d3_LinkObject(box);
    d3_SetPosition3f(box, 5, 5, 5);
    D3AnimSlot* slot = d3_StartAnim(&o->draw->lod[0], "walk", D3AF_STOP | D3AF_KEEP, 0, D3AS_ACTIVE);
    ASSERT_NE(slot, nullptr);
    // The window runs from frame 1 up to frame 3, which is tick 3 to tick 9.
    slot->carryFirst = 1;
    slot->carryEnd = 3;
    slot->carryPoint = 0;
    slot->carried = box;
    run(o, 0, 2);
    EXPECT_FLOAT_EQ(box->position.y, 5.0f) << "before the window";
    run(o, 2, 3);
    EXPECT_TRUE(slot->state & D3AS_CARRYING);
    EXPECT_FLOAT_EQ(box->position.y, 5.0f) << "the window's first frame: no offset yet";
    // Tick 6 is frame 2. The point has risen from 1 to 2, and the box goes down by that 1, from 5
    // to 4.
    run(o, 3, 6);
    EXPECT_NEAR(box->position.y, 5.0f - 1.0f, 1e-4f) << "the point's way since the window began, negated";
    // At frame 3 the slot lets go by itself: it drops the object and sets carryFirst to -1, so the
    // window does not open again.
    run(o, 6, 9);
    EXPECT_FALSE(slot->state & D3AS_CARRYING);
    EXPECT_EQ(slot->carried, nullptr);
    EXPECT_EQ(slot->carryFirst, -1);
}

}  // namespace
