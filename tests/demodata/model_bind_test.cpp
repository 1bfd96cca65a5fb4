// The engine's side of the model's scene hooks: handles that die with their objects,
// removal callbacks, subtree walks, groups and reparenting that keeps local places,
// and a point saved without extra vectors read back whole.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/vfs.h"
#include "tests/d3/d3_fixture.h"
#include "units/d3/d3_character_hooks.h"
#include "characters/d3_model_bind.h"
#include "world/hooks/d3_model_hooks.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_scenefile.h"

namespace {

// Filled by the removal callback, which receives nothing but a node handle and so cannot carry a
// vector of its own. The list outlives each test, so SetUp empties it.
std::vector<uint32_t> s_removed;

class ModelBind : public D3Test {
protected:
    void SetUp() override
    {
        // The base fixture comes up before the hooks go in, and TearDown takes the two down in
        // reverse, so d3mb_Remove still runs with the fixture standing.
        D3Test::SetUp();
        d3mb_Install();
        s_removed.clear();
    }
    void TearDown() override
    {
        d3mb_Remove();
        D3Test::TearDown();
    }
    // Collects handles in visiting order. The captureless lambda reaches the vector through the
    // user pointer, and it returns 1 for each node, with which the walk goes on. A root of 0
    // covers the whole scene, another root itself and what lies below it.
    static std::vector<uint32_t> walk(uint32_t root, int mask)
    {
        std::vector<uint32_t> out;
        d3_ModelHooks.forEachObject(-1, root, mask,
                                    [](uint32_t n, void* u) {
                                        static_cast<std::vector<uint32_t>*>(u)->push_back(n);
                                        return 1;
                                    },
                                    &out);
        return out;
    }
    static std::string name(uint32_t n)
    {
        // A std::string must not be built from null, so a node without a name yields a text that a
        // comparison can show.
        const char* s = d3_ModelHooks.nodeName(n);
        return s ? s : "(none)";
    }
};

TEST_F(ModelBind, HandlesDieWithTheirObjectsAndCallTheRemovalCallback)
{
    const D3ModelHooks& h = d3_ModelHooks;
    const uint32_t house = h.createGroup(0, "gb_HAUS");
    ASSERT_NE(house, 0u);
    const uint32_t door = h.createGroup(house, "dummy_TUER");
    ASSERT_NE(door, 0u);
    EXPECT_EQ(h.nodeParent(door), house);
    EXPECT_EQ(h.findObject(0, "dummy_TUER"), door);
    EXPECT_EQ(h.findObject(house, "dummy_TUER"), door);
    EXPECT_EQ(d3_CharacterNodeHooks.objectOf(door), d3mb_Object(door));

    // Binding word, bound thing and class live beside the engine, per node.
    h.setBinding(house, (2 << 24) | 46, 2);
    h.setBound(house, 4711);
    h.setClass(house, 3, 3);
    EXPECT_EQ(h.binding(house), (2 << 24) | 46);
    EXPECT_EQ(h.bound(house), 4711);
    EXPECT_EQ(h.nodeClass(house), 3);
    // The door was never bound: -1 stands for nothing bound, and the house's 4711 does not pass
    // down to its child.
    EXPECT_EQ(h.bound(door), -1);

    // Only the door gets a callback while only the house is removed, so the single entry expected
    // below shows that removal reaches the children.
    h.setRemoveCallback(door, [](uint32_t n) { s_removed.push_back(n); });
    h.removeNode(house);
    EXPECT_EQ(s_removed, std::vector<uint32_t>{door}) << "the child's callback ran once";
    // The handles are plain numbers that outlast their objects; each query on them has to give its
    // empty answer: null, -1 or 0.
    for (uint32_t n : {house, door}) {
        EXPECT_EQ(d3mb_Object(n), nullptr) << n;
        EXPECT_EQ(h.nodeName(n), nullptr) << n;
        EXPECT_EQ(h.bound(n), -1) << n;
        EXPECT_EQ(h.findObject(n, "dummy_TUER"), 0u) << "a dead root finds nothing";
    }
    // Handles are not given out again.
    const uint32_t next = h.createGroup(0, "gb_NEU");
    EXPECT_NE(next, house);
    EXPECT_NE(next, door);
    // The house held 4711, so a value left over from a removed node would show here.
    EXPECT_EQ(h.bound(next), -1);
}

TEST_F(ModelBind, SubtreeWalksStayInsideAndReparentingKeepsTheLocalPlace)
{
    const D3ModelHooks& h = d3_ModelHooks;
    const uint32_t a = h.createGroup(0, "a");
    const uint32_t a1 = h.createGroup(a, "a1");
    const uint32_t b = h.createGroup(0, "b");
    // The parents are offset on different axes, so the world place tells which one counts: a1
    // would stand at (101, 2, 3) below a and stands at (1, 2, 53) below b.
    const float pa[3] = {100, 0, 0}, pb[3] = {0, 0, 50}, p1[3] = {1, 2, 3};
    h.setPosition(a, pa);
    h.setPosition(b, pb);
    h.setPosition(a1, p1);

    std::vector<std::string> names;
    for (uint32_t n : walk(a, 0x100))
        names.push_back(name(n));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a1"})) << "b is a sibling, not part of a's tree";
    // The three are a, a1 and b; the root 0 is not reported as a node.
    EXPECT_EQ(walk(0, 0x100).size(), 3u);

    h.setParent(a1, b);
    EXPECT_EQ(h.nodeParent(a1), b);
    // a1 was the only child of a, and 0 means there is none.
    EXPECT_EQ(h.firstChild(a), 0u);
    EXPECT_EQ(h.firstChild(b), a1);
    float local[3], world[3];
    ASSERT_TRUE(h.localPosition(a1, local));
    EXPECT_FLOAT_EQ(local[0], 1);
    EXPECT_FLOAT_EQ(local[2], 3);
    ASSERT_TRUE(h.worldPosition(a1, world));
    EXPECT_FLOAT_EQ(world[0], 1) << "now below b";
    EXPECT_FLOAT_EQ(world[2], 53);
    EXPECT_EQ(h.nextSibling(a), b);
}

TEST_F(ModelBind, SceneWithPointsWithoutExtraVectorsReadsBack)
{
    D3SceneObject* house = d3_SpawnObject(D3_GROUP, "gb_KIRCHE");
    d3_LinkObject(house);
    D3SceneObject* door = d3_SpawnObject(D3_POINT, "dummy_TUER");
    d3_AttachObject(house, door);
    const D3Vector at{0, 0, -14};
    d3_SetPosition(door, &at);
    // Saved behind the point, so a reader that took too many or too few bytes for the point would
    // lose its place before this group.
    D3SceneObject* after = d3_SpawnObject(D3_GROUP, "gb_RATHAUS");
    d3_AttachObject(house, after);
    // A precondition: with the flag set, the point would not exercise the case without extra
    // vectors.
    ASSERT_FALSE(door->flagsA & D3A_EXTRAS);

    std::vector<uint8_t> bytes(1 << 16);
    VfsFile* out = vfs_MemOpen(bytes.data(), bytes.size(), "BWN");
    ASSERT_NE(out, nullptr);
    d3_SaveScene(nullptr, out);
    // Taken before the file is closed; the load then sees just these bytes and not the unused rest
    // of the 65536.
    const size_t written = size_t(vfs_ftell(out));
    vfs_fclose(out);
    // With the scene emptied, the searches below can find only what the load created. The pointers
    // from before are not used again.
    d3_ClearUniverse();

    VfsFile* in = vfs_MemOpen(bytes.data(), written, "BRN");
    ASSERT_NE(in, nullptr);
    ASSERT_TRUE(d3_LoadScene(nullptr, in, nullptr));
    vfs_fclose(in);
    D3SceneObject* read = d3_FindObject(nullptr, D3M_ALL, nullptr, "dummy_TUER");
    ASSERT_NE(read, nullptr);
    EXPECT_FLOAT_EQ(read->position.z, -14);
    EXPECT_NE(d3_FindObject(nullptr, D3M_ALL, nullptr, "gb_RATHAUS"), nullptr) << "the sibling after the point";
}

}  // namespace
