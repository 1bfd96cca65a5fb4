/*
 * Plays vertex animation streams on an animated body and checks which frames show, how slots blend
 * and when streams leave the cache. The fixture creates one object from body.bgf and works on its
 * first instance. Cases build a stream, append it to the global list, start it by name in a slot
 * of the instance and then step that slot by ticks. A stream whose vertex count differs from the
 * instance's is not started. Slots hold references on their streams, and for streams without
 * references the last-use stamps decide which one goes first.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include "base/timebase.h"
#include "tests/d3mesh/mesh_fixture.h"
#include "tests/support/anim_stream_builder.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"

namespace {

class AnimStreams : public D3Mesh {
protected:
    void SetUp() override
    {
        D3Mesh::SetUp();
        // The mesh file has to be in place before the object is created, because the object finds
        // its mesh by this name.
        put("body.bgf", bgfw_Build(bgfw_Body()));
        D3Vector zero = {0, 0, 0};
        body = d3_CreateObject(nullptr, &zero, &zero, "body");
        ASSERT_NE(body, nullptr);
        // Points into the draw record of body, so it is valid just as long as that object lives.
        inst = &body->draw->lod[0];
        ASSERT_NE(inst->stock, nullptr);
        vertices = inst->stock->vertexCount;
        ASSERT_EQ(inst->vertexCount, vertices);
    }
    // Builds a stream and appends it to the global list, where d3_StartAnim finds it by name. A
    // vertexCount of 1 is taken to mean the body's own count; other values pass through unchanged,
    // which lets cases make streams that do not fit.
    D3AnimStream* stream(AsbDesc d)
    {
        d.vertexCount = d.vertexCount == 1 ? vertices : d.vertexCount;
        D3AnimStream* s = asb_Build(d);
        d3_AppendAnimStream(s);
        return s;
    }
    // Steps the slot tick by tick, giving the frame it shows after each tick.
    std::vector<int> play(D3AnimSlot* slot, int ticks)
    {
        std::vector<int> frames;
        // Stops early when the slot loses its stream or goes inactive, so the number of frames
        // returned tells after how many ticks the animation ended.
        for (int t = 0; t < ticks && slot->stream && (slot->state & D3AS_ACTIVE); t++) {
            d3_StepAnimSlot(body, inst, slot, 1);
            // A slot that gives up its stream during this tick is recorded as -1, since it no
            // longer shows a frame.
            frames.push_back(slot->stream ? slot->cur : -1);
        }
        return frames;
    }
    // Runs the blend into a buffer of eight floats per expanded vertex. The cases read the
    // position from floats 0 to 2, the normal from 3 on and the texture coordinates from 6 on.
    std::vector<float> blended()
    {
        std::vector<float> out(size_t(inst->stock->expandedCount) * 8);
        float margin = 0;
        d3_BlendAnimVertices(inst, inst->stock->vertexRepeat, reinterpret_cast<uint8_t*>(out.data()), &margin);
        return out;
    }
    D3SceneObject* body = nullptr;
    D3MeshInstance* inst = nullptr;
    int vertices = 0;
};

// The range is 2 to 9 of 12 frames. Forward goes 5 to 6 and wraps from 9 to 2; ping-pong turns 9
// into 8. Backward goes 5 to 4, but from 2 it gives 3, turning round at the start of the range.
// With stop the range end does not hold it: 9 goes on to 10, and the last frame, 11, stays.
TEST_F(AnimStreams, NextFrameFollowsItsFiveRules)
{
    const struct {
        int32_t flags;
        int current, expected;
    } cases[] = {{D3AF_BACKWARD, 5, 4}, {D3AF_BACKWARD, 2, 3}, {0, 5, 6}, {D3AF_STOP, 9, 10},
                 {D3AF_STOP, 11, 11}, {D3AF_PINGPONG, 9, 8}, {0, 9, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(d3_NextAnimFrame(c.flags, 0, 0, c.current, 2, 9, 12), c.expected) << c.flags << " " << c.current;
}

TEST_F(AnimStreams, LoopRangePlaysTheLeadInOnceThenLoops)
{
    AsbDesc d;
    d.frames = 26;
    d.loopStart = 5;
    d.loopEnd = 20;
    stream(d);
    D3AnimSlot* slot = d3_StartAnim(inst, "walk", 0, 0, D3AS_ACTIVE);
    ASSERT_NE(slot, nullptr);
    // A frame lasts three ticks, so 120 ticks are enough for the 40 frames expected below.
    std::vector<int> frames = play(slot, 3 * 40);
    // Folds the ticks that show the same frame into one entry, leaving the order in which frames
    // appear.
    std::vector<int> distinct;
    for (int f : frames)
        if (distinct.empty() || distinct.back() != f) distinct.push_back(f);
    // This is 20 frames of lead-in, 15 of a full loop and 5 of the next. The wrap goes from 19 to
    // 5, because a slot shows cur on its way to next and the loop end, 20, is reached as next.
    std::vector<int> expected;
    for (int f = 0; f <= 19; f++) expected.push_back(f);
    for (int f = 5; f <= 19; f++) expected.push_back(f);
    for (int f = 5; f <= 9; f++) expected.push_back(f);
    ASSERT_GE(distinct.size(), expected.size());
    distinct.resize(expected.size());
    EXPECT_EQ(distinct, expected);
    d3_StopAnim(inst, "walk");
    EXPECT_EQ(inst->animated, 0);

    // With stop at end it plays on to the last frame, and a kept slot holds it.
    slot = d3_StartAnim(inst, "walk", D3AF_STOP | D3AF_KEEP, 0, D3AS_ACTIVE);
    // 26 frames make 25 steps of three ticks. The slot goes inactive after 75 of the 90 ticks, and
    // play stops there.
    frames = play(slot, 3 * 30);
    // The held position is the last tick of the last step: from 24 to 25 at time 2. The last frame
    // stays in next and does not move into cur.
    EXPECT_EQ(slot->cur, 24);
    EXPECT_EQ(slot->next, 25);
    EXPECT_EQ(slot->time, 2);
    EXPECT_TRUE(slot->playFlags & D3AF_ENDED);
    EXPECT_FALSE(slot->state & D3AS_ACTIVE);
    EXPECT_EQ(int(frames.size()), 3 * 25);
    // A kept slot holds its stream after ending, so it has to be stopped by hand.
    d3_StopAnim(inst, "walk");
    // Without keep the slot is given up.
    slot = d3_StartAnim(inst, "walk", D3AF_STOP, 0, D3AS_ACTIVE);
    play(slot, 3 * 30);
    EXPECT_EQ(slot->stream, nullptr);
    EXPECT_EQ(inst->animated, 0);
}

TEST_F(AnimStreams, RepeatCountsGiveThatManyPasses)
{
    AsbDesc d;
    d.frames = 4;
    stream(d);
    for (int repeat : {1, 3}) {
        // The repeat count shares one word with the play flags.
        D3AnimSlot* slot = d3_StartAnim(inst, "walk", repeat | D3AF_KEEP, 0, D3AS_ACTIVE);
        ASSERT_NE(slot, nullptr);
        const std::vector<int> frames = play(slot, 1000);
        // A pass ends where the frame number falls. Four frames show cur as 0, 1, 2, so three
        // passes have two falls. The slot keeps its stream, so no -1 gets in to be counted as
        // another fall.
        int wraps = 0;
        for (size_t i = 1; i < frames.size(); i++)
            if (frames[i] < frames[i - 1]) wraps++;
        EXPECT_EQ(wraps + 1, repeat) << repeat;
        EXPECT_EQ(slot->cur, 2) << repeat;
        EXPECT_TRUE(slot->playFlags & D3AF_ENDED) << repeat;
        d3_StopAnim(inst, "walk");
    }
}

TEST_F(AnimStreams, SlotsBlendByWeightAndTheFirstGivesTheNormals)
{
    AsbDesc a;
    a.name = "lift";
    a.offset = [](int, int) { return D3Vector{1, 0, 0}; };
    stream(a);
    AsbDesc b;
    b.name = "raise";
    b.offset = [](int, int) { return D3Vector{0, 2, 0}; };
    stream(b);
    D3AnimSlot* s1 = d3_StartAnim(inst, "lift", 0, 0, D3AS_ACTIVE);
    D3AnimSlot* s2 = d3_StartAnim(inst, "raise", 0, 0, D3AS_ACTIVE);
    ASSERT_NE(s1, nullptr);
    ASSERT_NE(s2, nullptr);
    // At half weight the second stream's offset of 2 along y adds 1. The weights are not scaled to
    // a sum of 1: the first stream still adds its whole offset of 1 along x.
    s2->weight = 0.5f;
    EXPECT_EQ(d3_DominantAnimSlot(inst), s1);
    // Distinct packed normals: +x for the first stream, +y for the second.
    for (D3AnimStream* s : {s1->stream, s2->stream})
        for (int f = 0; f < s->frameCount; f++)
            for (int v = 0; v < vertices; v++) {
                // Normals are packed three bytes to a vertex, with 128 standing for 0 and 255 for
                // nearly +1.
                uint8_t* n = s->frames[f].normals + v * 3;
                n[0] = s == s1->stream ? 255 : 128;
                n[1] = s == s1->stream ? 128 : 255;
                n[2] = 128;
            }
    const std::vector<float> out = blended();
    const float* base = inst->stock->positions;
    int at = 0;
    for (int v = 0; v < vertices; v++) {
        // A repeat of 0 still stands for one written vertex. The index at runs on over all copies
        // and must end at expandedCount.
        const int copies = inst->stock->vertexRepeat[v] ? inst->stock->vertexRepeat[v] : 1;
        for (int c = 0; c < copies; c++, at++) {
            const float* rec = out.data() + at * 8;
            EXPECT_NEAR(rec[0], base[v * 3] + 1.0f, 1e-5f);
            EXPECT_NEAR(rec[1], base[v * 3 + 1] + 1.0f, 1e-5f);
            EXPECT_NEAR(rec[2], base[v * 3 + 2], 1e-5f);
            // 255 lies 127 steps above 128, which gives about 0.996. The 0 expected for y shows
            // that the second stream adds nothing to the normal, although it moves the position.
            EXPECT_NEAR(rec[3], 127 * 0.007843138f, 1e-4f);
            EXPECT_NEAR(rec[4], 0.0f, 1e-4f);
            EXPECT_FLOAT_EQ(rec[6], inst->stock->expandedUVs[at * 2]);
        }
    }
    EXPECT_EQ(at, inst->stock->expandedCount);
}

TEST_F(AnimStreams, SetFrameShowsTheEndOfTheLoopAndClampsMorphs)
{
    AsbDesc d;
    d.frames = 10;
    d.loopEnd = 6;
    stream(d);
    D3AnimSlot* slot = d3_StartAnim(inst, "walk", 0, 0, D3AS_ACTIVE);
    // Index -1 asks for the end of the loop: with loopEnd 6 that is the step from 5 to 6 at its
    // last tick. An ordinary index starts its frame at time 0.
    d3_SetAnimFrame(body, slot, -1);
    EXPECT_EQ(slot->cur, 5);
    EXPECT_EQ(slot->next, 6);
    EXPECT_EQ(slot->time, 2);
    d3_SetAnimFrame(body, slot, 3);
    EXPECT_EQ(slot->cur, 3);
    EXPECT_EQ(slot->time, 0);
    AsbDesc m;
    m.name = "pose";
    m.loopEnd = 0;
    stream(m);
    D3AnimSlot* morph = d3_StartAnim(inst, "pose", 0, 0, D3AS_ACTIVE);
    // With loopEnd 0 there is no frame before the loop end; the rule that gave 5 above would give
    // -1 here. The slot is held at frame 0 for each index tried, and next must not go below 0
    // either.
    for (int index : {-1, 0, 7}) {
        d3_SetAnimFrame(body, morph, index);
        EXPECT_EQ(morph->cur, 0) << index;
        EXPECT_GE(morph->next, 0) << index;
    }
}

TEST_F(AnimStreams, MorphGoesOnceToTheTargetThenHoldsItsFirstShape)
{
    BgfDesc tall = bgfw_Body();
    // Raises the second coordinate of each point by 3, giving a target with the same vertices in
    // another place.
    for (size_t i = 1; i < tall.meshes[0].xyz.size(); i += 3) tall.meshes[0].xyz[i] += 3.0f;
    put("tall.bgf", bgfw_Build(tall));
    D3StockMesh* target = d3io_LoadStock("tall", nullptr);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->vertexCount, vertices);
    // With no offset the source has the shape of the mesh itself, so the lift measured later comes
    // from the morph alone.
    AsbDesc still;
    still.name = "still";
    still.offset = [](int, int) { return D3Vector{0, 0, 0}; };
    D3AnimStream* source = stream(still);
    // Makes a stream of two frames, the source shape and the target. A length of 10 becomes a
    // first frame of 30 ticks, three to each.
    D3AnimStream* morph = d3_CreateMorphAnim(inst->stock, source, 0, nullptr, 0, target, "grow", 10);
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(morph->frameCount, 2);
    EXPECT_EQ(morph->frames[0].duration, 30);
    D3AnimSlot* slot = d3_StartAnim(inst, "grow", 0, 0, D3AS_ACTIVE);
    ASSERT_NE(slot, nullptr);
    // 15 of 30 ticks is half the way, so half of the 3 units shows: 1.5.
    d3_StepAnimSlot(body, inst, slot, 15);
    const float* base = inst->stock->positions;
    // The file's y is the engine's z or y: compare the whole lift over all axes.
    auto lift = [&](const std::vector<float>& out) {
        float sum = 0;
        int at = 0;
        for (int v = 0; v < vertices; v++) {
            const int copies = inst->stock->vertexRepeat[v] ? inst->stock->vertexRepeat[v] : 1;
            for (int c = 0; c < copies; c++, at++)
                for (int a = 0; a < 3; a++) sum += std::fabs(out[size_t(at) * 8 + size_t(a)] - base[v * 3 + a]);
        }
        return sum / float(vertices);
    };
    EXPECT_NEAR(lift(blended()), 1.5f, 0.05f);
    // Now 35 ticks have passed, more than the 30 of the morph. It does not stay at the target but
    // shows its first shape again, so the lift is 0, and 100 further ticks change nothing.
    d3_StepAnimSlot(body, inst, slot, 20);
    EXPECT_NEAR(lift(blended()), 0.0f, 1e-4f);
    d3_StepAnimSlot(body, inst, slot, 100);
    EXPECT_NEAR(lift(blended()), 0.0f, 1e-4f);
    // Another vertex count is refused, for the target mesh and for the target stream.
    put("cube.bgf", bgfw_Build(bgfw_Cube()));
    D3StockMesh* cube = d3io_LoadStock("cube", nullptr);
    ASSERT_NE(cube, nullptr);
    // The refusal below means something only if the two counts really differ.
    ASSERT_NE(cube->vertexCount, vertices);
    EXPECT_EQ(d3_CreateMorphAnim(inst->stock, source, 0, nullptr, 0, cube, "bad", 10), nullptr);
    AsbDesc other;
    other.name = "other";
    other.vertexCount = vertices + 3;
    D3AnimStream* wrong = stream(other);
    EXPECT_EQ(d3_CreateMorphAnim(inst->stock, source, 0, wrong, 1, nullptr, "bad", 10), nullptr);
    // Source and target are the same stream here, so the vertex counts agree, and a length of 1 is
    // still refused.
    EXPECT_EQ(d3_CreateMorphAnim(inst->stock, source, 0, source, 1, nullptr, "ok", 1), nullptr);
}

TEST_F(AnimStreams, CacheKeepsFourMegabytesAndEvictsTheLeastRecentlyUsed)
{
    // Each stream (5 frames of 100000 quantised vertices) takes 1501324 bytes.
    std::vector<D3AnimStream*> s;
    for (const char* name : {"a", "b", "c"}) {
        AsbDesc d;
        d.name = name;
        d.frames = 5;
        d.vertexCount = 100000;
        s.push_back(stream(d));
        // Holds the stream without a slot, so that the releases below decide when it becomes free
        // to go.
        s.back()->references = 1;
    }
    ASSERT_EQ(d3_AnimStreamSize(s[0]), 1501324);
    // Adds up the streams that nothing refers to. Those still held do not count as cached here.
    auto cached = [] {
        int total = 0;
        for (D3AnimStream* x = d3_FirstAnimStream(); x; x = x->next)
            if (x->references == 0) total += d3_AnimStreamSize(x);
        return total;
    };
    // The order of use, b then a then c, differs from the order in the list. Removing the first in
    // the list instead of the least recently used would take a before b and fail.
    s[1]->lastUse = 5;
    s[0]->lastUse = 7;
    s[2]->lastUse = 9;
    d3_FrameCounter = 10;
    d3_ReleaseAnimStream(s[1], 0);
    EXPECT_EQ(d3_FindAnimStream("b"), s[1]);
    // b is freed in this call, so s[1] must not be followed afterwards and the checks look it up
    // by name. The same holds for s[0] after c is released.
    d3_ReleaseAnimStream(s[0], 0);
    // b was used least recently: it goes; a stays cached.
    EXPECT_EQ(d3_FindAnimStream("b"), nullptr);
    EXPECT_EQ(d3_FindAnimStream("a"), s[0]);
    EXPECT_LE(cached(), int(D3A_CACHE_BUDGET));
    d3_ReleaseAnimStream(s[2], 0);
    EXPECT_EQ(d3_FindAnimStream("a"), nullptr);
    EXPECT_EQ(d3_FindAnimStream("c"), s[2]);
    EXPECT_LE(cached(), int(D3A_CACHE_BUDGET));
    // The counter is global, so it is put back for the tests that follow.
    d3_FrameCounter = 0;
}

TEST_F(AnimStreams, FindIgnoresCaseStopComparesExactly)
{
    AsbDesc d;
    d.name = "Walk";
    D3AnimStream* s = stream(d);
    EXPECT_EQ(d3_FindAnimStream("walk"), s);
    D3AnimSlot* slot = d3_StartAnim(inst, "walk", 0, 0, D3AS_ACTIVE);
    ASSERT_NE(slot, nullptr);
    // Starting found Walk under the name walk, but halting and stopping compare exactly, so both
    // calls with the small w leave the slot as it was.
    d3_HaltAnim(inst, "walk");
    EXPECT_TRUE(slot->state & D3AS_ACTIVE);
    d3_StopAnim(inst, "walk");
    EXPECT_EQ(slot->stream, s);
    d3_HaltAnim(inst, "Walk");
    EXPECT_FALSE(slot->state & D3AS_ACTIVE);
    // A halted slot keeps its stream and can be set going again; a stopped one loses it.
    d3_SetAnimActive(inst, "Walk", 1);
    EXPECT_TRUE(slot->state & D3AS_ACTIVE);
    d3_StopAnim(inst, "Walk");
    EXPECT_EQ(slot->stream, nullptr);
    EXPECT_EQ(s->references, 0);
    EXPECT_EQ(d3_FindAnimStream("Walk"), s);    // cached
    // Refused: no such stream, another vertex count, three slots taken.
    EXPECT_EQ(d3_StartAnim(inst, "run", 0, 0, D3AS_ACTIVE), nullptr);
    AsbDesc wide;
    wide.name = "wide";
    wide.vertexCount = vertices + 1;
    stream(wide);
    EXPECT_EQ(d3_StartAnim(inst, "wide", 0, 0, D3AS_ACTIVE), nullptr);
    // An instance has three slots, and one stream may fill them all, taking a reference for each.
    // The refused fourth start must not add one, so the count stays at 3.
    for (int i = 0; i < 3; i++) EXPECT_NE(d3_StartAnim(inst, "Walk", 0, 0, D3AS_ACTIVE), nullptr);
    EXPECT_EQ(d3_StartAnim(inst, "Walk", 0, 0, D3AS_ACTIVE), nullptr);
    EXPECT_EQ(s->references, 3);
}

TEST_F(AnimStreams, EqualStampsAndTheAnimationPassEndOrStep)
{
    AsbDesc d;
    d.stampStep = 0;        // every duration 0
    d.frames = 5;
    D3AnimStream* s = stream(d);
    // Equal stamps would make frames of no length; they are raised to one tick so that stepping
    // makes progress.
    for (int f = 0; f < 5; f++) EXPECT_EQ(s->frames[f].duration, 1);
    D3AnimSlot* slot = d3_StartAnim(inst, "walk", D3AF_STOP | D3AF_KEEP, 0, D3AS_ACTIVE);
    // One huge step must run into the end and stop there, not carry on through a million ticks.
    d3_StepAnimSlot(body, inst, slot, 1000000);
    EXPECT_TRUE(slot->playFlags & D3AF_ENDED);
    d3_StopAnim(inst, "walk");
    // The pass steps the slots of animated instances by the ticks since the last pass.
    slot = d3_StartAnim(inst, "walk", 0, 0, D3AS_ACTIVE);
    // The pass counts from the object's stored time, so the calls below are given relative to it.
    // Frames last one tick here, and three ticks lead from frame 0 to 3.
    const uint32_t now = uint32_t(body->timeWord);
    d3_AnimateObject(body, now + 3);
    EXPECT_EQ(slot->cur, 3);
    // The same time again means no ticks have passed, so the frame stays.
    d3_AnimateObject(body, now + 3);
    EXPECT_EQ(slot->cur, 3);
    // The pass skips a halted slot: a tick goes by and the frame remains 3.
    d3_HaltAnim(inst, "walk");
    d3_AnimateObject(body, now + 4);
    EXPECT_EQ(slot->cur, 3);
}

}  // namespace
