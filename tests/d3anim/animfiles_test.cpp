// The .oam and .baf readers: loops, durations, quantisation, the stream list,
// and a table of bad files that are refused whole with a log line.
#include <cstring>

#include "base/memory.h"
#include "tests/d3anim/anim_fixture.h"
#include "tests/support/anim_file_writer.h"
#include "units/d3/d3_animfile.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3_tools/d3t_anim.h"

namespace {

// Each test describes a file in a BafDesc or OamDesc, has the writer turn it into bytes, writes
// these below the data folder, remounts the folder and calls the reader. The checks then compare
// the stream or key list with the description, or look for a null result and the log text. Loaded
// streams stay in an engine list under the name given at the load, so a name loaded twice in a
// test must be freed in between. Refusals are also measured by the count of live blocks before and
// after the load.
class AnimFiles : public AnimTest {
protected:
    // The stream is listed as "test". A second call in the same test needs d3_FreeAnimStream
    // first, because a name already listed returns the old stream and the new file is not read.
    D3AnimStream* load(const BafDesc& d, int continuous = 0)
    {
        // EXPECT rather than ASSERT, as gtest's ASSERT macros return without a value and do not
        // compile in a function returning a pointer.
        EXPECT_TRUE(write("animations/test.baf", bafw_Build(d)));
        remount();
        return d3_LoadAnimStream("test.baf", "test", continuous);
    }
    // Taken before and after a refused load; equal counts mean that nothing allocated on the way
    // was left behind.
    int blocks() const { return liveBlocks(); }
};

TEST_F(AnimFiles, LoopsAreSwappedAndClamped)
{
    // Twelve frames are numbered 0 to 11, so 10 and 4 are both in range and the swap alone changes
    // them.
    BafDesc d = bafw_Simple(12, 2);
    d.loopStart = 10;
    d.loopEnd = 4;
    D3AnimStream* s = load(d);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->loopStart, 4);
    EXPECT_EQ(s->loopEnd, 10);
    // Takes "test" off the list, so that the next load reads the second file.
    d3_FreeAnimStream(s);
    BafDesc e = bafw_Simple(5, 2);
    // Five frames are numbered 0 to 4, so an end of 20 comes back as 4.
    e.loopEnd = 20;
    s = load(e);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->loopEnd, 4) << "beyond the last frame";
}

TEST_F(AnimFiles, StampsGiveDurationsAndFramesHoldOffsetsFromFrameZero)
{
    BafDesc d = bafw_Simple(2, 3);
    // Durations count 3 ticks to a stamp unit: a gap of 5 gives the 15 expected below.
    d.frames[1].stamp = 5;
    d.frames[0].root = D3Vector{1, 0, 0};
    // Frame 0's root is subtracted from both frames: x 4 - 1 = 3, z 2 - 0 = 2, and frame 0 itself
    // becomes 0.
    d.frames[1].root = D3Vector{4, 0, 2};
    D3AnimStream* s = load(d);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frames[0].duration, 15);
    EXPECT_EQ(s->frames[1].duration, 15) << "the last frame takes the one before";
    EXPECT_EQ(s->vertexCount, 3);
    EXPECT_FLOAT_EQ(s->frames[1].rootPosition.x, 3.0f) << "relative to frame 0";
    EXPECT_FLOAT_EQ(s->frames[1].rootPosition.z, 2.0f);
    EXPECT_FLOAT_EQ(s->frames[0].rootPosition.x, 0.0f);
    EXPECT_EQ(s->frames[0].floats, nullptr) << "no float positions kept";
    // Frame 1 lies one unit further in x for every vertex: offset 1, flat in y and z.
    ASSERT_NE(s->frames[1].quantised, nullptr);
    EXPECT_FLOAT_EQ(s->frames[1].offset[0], 1.0f);
    // Three bytes per vertex, at v * 3 + axis. The vertices all moved by the same amount, so the
    // range on an axis is zero and the offset alone carries the movement.
    for (int v = 0; v < 3; v++)
        for (int a = 0; a < 3; a++) EXPECT_EQ(s->frames[1].quantised[v * 3 + a], 0) << "vertex " << v << " axis " << a;
}

TEST_F(AnimFiles, AFlatAxisQuantisesToZeroAndTheOthersSpanTheBytes)
{
    BafDesc d = bafw_Simple(2, 3);
    d.frames[1].vertices = {{0, 0, 0}, {1, 1, 0}, {2 + 4, 2, 0}};   // x offsets 0, 0, 4; y, z flat
    D3AnimStream* s = load(d, 0);
    ASSERT_NE(s, nullptr);
    const D3AnimFrame& f = s->frames[1];
    EXPECT_EQ(f.quantised[0], 0);
    // Index 6 is vertex 2 * 3 + axis 0. Its x offset 4 is the top of the range 0 to 4 and takes
    // the highest byte, while vertex 0 at the bottom takes 0.
    EXPECT_EQ(f.quantised[6], 255);
    // The step is the range divided by 255, here about 0.0157, so byte 255 times the step gives
    // the offset 4 back.
    EXPECT_FLOAT_EQ(f.step[0], 4.0f * 0.003921569f);
    EXPECT_EQ(f.step[1], 0.0f);
    for (int v = 0; v < 3; v++) EXPECT_EQ(f.quantised[v * 3 + 1], 0) << "no 0 / 0";
}

TEST_F(AnimFiles, AListedNameReadsNoFileAndALoadedStreamIsListedLast)
{
    BafDesc d = bafw_Simple(3, 1);
    D3AnimStream* first = load(d);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(d3_FirstAnimStream(), first);
    // Loading and listing take no reference; the count starts at 0.
    EXPECT_EQ(first->references, 0);
    // The file does not exist, so a result other than null can come from the list alone. The next
    // line asks for an unlisted name and does reach for the file.
    EXPECT_EQ(d3_LoadAnimStream("no_such_file.baf", "test", 0), first) << "the listed stream, no file read";
    EXPECT_EQ(d3_LoadAnimStream("no_such_file.baf", "other", 0), nullptr);
}

TEST_F(AnimFiles, ContinuousRootMotionIsTakenOutOfTheOffsetsAndDummies)
{
    BafDesc d = bafw_Simple(2, 1);
    d.dummyCount = 1;
    for (int f = 0; f < 2; f++) {
        // The root moves 2 in x from frame 0 to frame 1, while bafw_Simple moves the vertices by
        // 1. Their offset relative to the root is therefore -1.
        d.frames[f].root = D3Vector{2.0f * float(f), 0, 0};
        // The dummy travels with the root, from 5 to 7, so with the root's 2 taken out it stays at
        // 5. Its second vector is not a position and keeps its 0.5.
        d.frames[f].dummies = {{"hand", {5.0f + 2.0f * float(f), 1, 0}, {0, 0.5f, 0}}};
    }
    // The 1 asks for the root to be taken out. With 0, as in the stamp test above, the root moves
    // 3 and the vertex offset still reads 1.
    D3AnimStream* s = load(d, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->points[0], "hand");
    EXPECT_EQ(s->pointCount, 1);
    EXPECT_FLOAT_EQ(s->frames[1].offset[0], 1.0f - 2.0f) << "vertex offset 1 less the root's 2";
    EXPECT_FLOAT_EQ(s->frames[1].pointPoses[0][0].x, 7.0f - 2.0f);
    EXPECT_FLOAT_EQ(s->frames[1].pointPoses[0][1].y, 0.5f);
}

TEST_F(AnimFiles, ObjectAnimationFilesGiveKeysDurationsAndPlayState)
{
    D3SceneObject* o = d3_SpawnObject(D3_MESH, "door");
    d3_LinkObject(o);
    // The position the object has at the load becomes the animation's basePosition, checked below
    // by its y of 2.
    d3_SetPosition3f(o, 1, 2, 3);
    OamDesc d;
    // The ended bit is set in the file on purpose: the loader has to drop it and keep the other
    // bits.
    d.playFlags = D3AF_PINGPONG | D3AF_ENDED | 2;
    // The first numbers are durations in units of 3 ticks: 4 gives 12. The last key's own 9 would
    // give 27, but it is replaced by the 6 before it, which gives 18.
    d.keys = {{4, {0, 0, 0}, {0, 0, 0}}, {6, {10, 0, 0}, {0, 1, 0}}, {9, {20, 0, 0}, {0, 2, 0}}};
    ASSERT_TRUE(write("objects/door.oam", oamw_Build(d)));
    remount();
    D3ObjAnim* a = d3_LoadObjectAnim("door", o, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(o->anim, a);
    EXPECT_EQ(a->count, 3);
    EXPECT_EQ(a->keys[0].duration, 12);
    EXPECT_EQ(a->keys[2].duration, 18) << "the last key takes the one before, times 3";
    EXPECT_FLOAT_EQ(a->keys[2].rotation.y, 2.0f);
    EXPECT_EQ(a->playFlags, D3AF_PINGPONG | 2) << "the ended bit cleared";
    EXPECT_EQ(a->state, D3OS_ACTIVE);
    EXPECT_FLOAT_EQ(a->basePosition.y, 2.0f);
    EXPECT_FLOAT_EQ(a->speed, 1.0f);
    EXPECT_EQ(d3_LoadObjectAnim("door", o, 0)->state, 0) << "not playing";

    // A declared count above the array's: only the keys read are used, with the message.
    OamDesc more = d;
    // The file declares 7 keys while its array holds 3. Unlike an array count beyond the data,
    // this is reported and the file is still used.
    more.keyCount = 7;
    ASSERT_TRUE(write("objects/more.oam", oamw_Build(more)));
    remount();
    // Drops earlier lines, so that the message found below comes from this load.
    takeLog();
    a = d3_LoadObjectAnim("more", o, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 3);
    EXPECT_NE(takeLog().find("d3_LoadObjectAnim: Wrong number of KeyFrames in saved array!"), std::string::npos);

    D3SceneObject* point = anim_Point("spot", {0, 0, 0});
    EXPECT_EQ(d3_LoadObjectAnim("door", point, 1), nullptr) << "neither camera nor mesh";
    // A failed load is not neutral: the object still held the animation from "more" here, and it
    // is gone afterwards.
    EXPECT_EQ(d3_LoadObjectAnim("missing", o, 1), nullptr);
    EXPECT_EQ(o->anim, nullptr) << "the old animation went first";
}

// One bad file: its description for the failure text, its bytes, and a piece of text the log must
// contain.
struct BadCase {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* log;        // null: refused without a word
};

TEST_F(AnimFiles, BadStreamFilesAreRefusedWholeWithALogLine)
{
    const std::vector<uint8_t> good = bafw_Build(bafw_Simple(3, 4));
    std::vector<BadCase> cases;
    cases.push_back({"cut inside the frames", {good.begin(), good.begin() + long(good.size() / 2)}, "refused"});
    cases.push_back({"cut inside the header", {good.begin(), good.begin() + 12}, "refused"});
    // Four bytes are refused silently, whereas the twelve above are reported. The null log text
    // makes the loop insist on an empty log.
    cases.push_back({"four bytes", {good.begin(), good.begin() + 4}, nullptr});
    BafDesc noStart = bafw_Simple(3, 4);
    noStart.start = false;
    cases.push_back({"no start code", bafw_Build(noStart), nullptr});
    BafDesc newer = bafw_Simple(3, 4);
    newer.version = 0xABCD0002u;
    cases.push_back({"a newer version", bafw_Build(newer), nullptr});
    BafDesc many = bafw_Simple(3, 4);
    // A declared count is compared with the bytes that remain, so two billion frames end in a
    // refusal and leave no blocks behind.
    many.frameCount = 2000000000;
    cases.push_back({"frame count beyond the data", bafw_Build(many), "beyond the data"});
    // The smallest count that is accepted is two; the last frame takes its duration from the one
    // before, which a single frame does not have.
    BafDesc one = bafw_Simple(1, 4);
    cases.push_back({"one frame", bafw_Build(one), "one frame"});
    BafDesc none = bafw_Simple(0, 4);
    cases.push_back({"no frames", bafw_Build(none), "no frames"});
    BafDesc vertices = bafw_Simple(3, 4);
    vertices.frames[1].declaredVertices = 1000000;
    cases.push_back({"vertex count beyond the data", bafw_Build(vertices), "beyond the data"});
    BafDesc fewer = bafw_Simple(3, 4);
    // Frame 2 has two vertices against the four of frame 0, from which its offsets would be taken.
    fewer.frames[2].vertices.resize(2);
    cases.push_back({"a frame with fewer vertices", bafw_Build(fewer), "fewer vertices"});
    BafDesc fixed = bafw_Simple(3, 4);
    fixed.fixedVertices = 6;
    cases.push_back({"a fixed count above the frames'", bafw_Build(fixed), "refused"});
    BafDesc negative = bafw_Simple(3, 4);
    negative.dummyCount = -3;
    cases.push_back({"negative dummies", bafw_Build(negative), "negative"});
    for (const BadCase& c : cases) {
        ASSERT_TRUE(write("animations/bad.baf", c.bytes));
        remount();
        takeLog();
        // Counted after the write and the remount, so that their own allocations do not enter the
        // comparison.
        const int before = blocks();
        EXPECT_EQ(d3_LoadAnimStream("bad.baf", "bad", 0), nullptr) << c.what;
        // A stream left in the list would also answer the next case, which loads under the same
        // name "bad".
        EXPECT_EQ(d3_FirstAnimStream(), nullptr) << c.what << ": nothing listed";
        EXPECT_EQ(blocks(), before) << c.what << ": nothing half-loaded";
        // Kept in a variable because takeLog hands out a line once, and the text is needed for
        // both the check and the failure message.
        const std::string log = takeLog();
        if (c.log) EXPECT_NE(log.find(c.log), std::string::npos) << c.what << " logged: " << log;
        else EXPECT_EQ(log, "") << c.what;
    }
    // More than four dummies: four kept, the file read to its end.
    BafDesc six = bafw_Simple(2, 1);
    six.dummyCount = 6;
    for (BafFrame& f : six.frames)
        for (int i = 0; i < 6; i++) f.dummies.push_back({"d" + std::to_string(i), {float(i), 0, 0}, {}});
    ASSERT_TRUE(write("animations/six.baf", bafw_Build(six)));
    remount();
    takeLog();
    D3AnimStream* s = d3_LoadAnimStream("six.baf", "six", 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pointCount, 4);
    EXPECT_STREQ(s->points[3], "d3");
    EXPECT_EQ(takeLog(), "") << "a clean read";
}

TEST_F(AnimFiles, BadObjectAnimationFilesAreRefusedWithALogLine)
{
    D3SceneObject* o = d3_SpawnObject(D3_MESH, "door");
    d3_LinkObject(o);
    OamDesc good;
    good.keys = {{4, {0, 0, 0}, {}}, {6, {10, 0, 0}, {}}, {6, {20, 0, 0}, {}}};
    const std::vector<uint8_t> bytes = oamw_Build(good);
    std::vector<BadCase> cases;
    cases.push_back({"cut inside the keys", {bytes.begin(), bytes.end() - 40}, "beyond the end"});
    cases.push_back({"cut inside the header", {bytes.begin(), bytes.begin() + 10}, "too short"});
    OamDesc magic = good;
    magic.magic = 0x3A610002u;
    cases.push_back({"another magic", oamw_Build(magic), "not an object animation"});
    OamDesc element = good;
    element.elementSize = 80;
    cases.push_back({"element size 80", oamw_Build(element), "element size"});
    OamDesc one = good;
    one.keys.resize(1);
    cases.push_back({"one key", oamw_Build(one), "fewer than two"});
    OamDesc count = good;
    // The array count is checked against the file's length and refuses the file; the separate
    // keyCount, when too high, just brings a message.
    count.arrayCount = 100000;
    cases.push_back({"array count beyond the data", oamw_Build(count), "beyond the end"});
    for (const BadCase& c : cases) {
        ASSERT_TRUE(write("objects/bad.oam", c.bytes));
        remount();
        takeLog();
        const int before = blocks();
        EXPECT_EQ(d3_LoadObjectAnim("bad", o, 1), nullptr) << c.what;
        EXPECT_EQ(o->anim, nullptr) << c.what;
        EXPECT_EQ(blocks(), before) << c.what;
        // The cases here all carry a log text, which this needs: std::string::find must not be
        // given a null pointer.
        EXPECT_NE(takeLog().find(c.log), std::string::npos) << c.what;
    }
}

}  // namespace

namespace {

class AttachAnim : public AnimTest {};

TEST_F(AttachAnim, AFileNameStartsAStreamOrElseTheObjectAnimation)
{
    D3StockMesh* s = anim_Box("crate", {-1, 0, -1}, {1, 2, 1});
    D3SceneObject* crate = anim_Mesh("crate", "crate", {0, 0, 0});
    // Takes the vertex count from the box (8), so that the stream fits the mesh it is started on.
    ASSERT_TRUE(write("animations/shake.baf", bafw_Build(bafw_Simple(3, s->vertexCount))));
    OamDesc door;
    door.keys = {{4, {0, 0, 0}, {}}, {4, {0, 0, 10}, {}}};
    ASSERT_TRUE(write("objects/swing.oam", oamw_Build(door)));
    remount();
    EXPECT_EQ(d3t_AttachObjectAnim(crate, "props/shake.baf", 0x02 | 0x10), 0) << "the path below animations/";
    // The bits 0x02 and 0x10 reach the slot as D3AF_STOP and D3AF_KEEP; 0x04 and 0x20 further down
    // become D3AF_BACKWARD and D3AF_EASE.
    EXPECT_EQ(d3t_AttachObjectAnim(crate, "shake.baf", 0x02 | 0x10), 1);
    const D3AnimSlot& slot = crate->draw->lod[0].slots[0];
    ASSERT_NE(slot.stream, nullptr);
    EXPECT_STREQ(slot.stream->name, "shake") << "named by the file's title";
    EXPECT_EQ(slot.playFlags & (D3AF_STOP | D3AF_KEEP), D3AF_STOP | D3AF_KEEP);
    // No stream of that name: the key-frame animation, with the flags on its mode bits.
    EXPECT_EQ(d3t_AttachObjectAnim(crate, "swing", 0x04 | 0x20), 1);
    ASSERT_NE(crate->anim, nullptr);
    EXPECT_EQ(crate->anim->playFlags & (D3AF_BACKWARD | D3AF_EASE), D3AF_BACKWARD | D3AF_EASE);
    // Two keys are numbered 0 and 1, so playing backward begins at 1.
    EXPECT_EQ(crate->anim->cur, 1) << "a backward start";
    EXPECT_EQ(d3t_AttachObjectAnim(crate, "nothing", 0), 0);
    EXPECT_EQ(d3t_AttachObjectAnim(nullptr, "swing", 0), 0);
}

}  // namespace
