/*
 * Checks how scene objects made from mesh files are created, found, hidden, textured, faded,
 * attached, moved between parents and given another mesh. The fixture writes a cube, a body and a
 * texture set for the cube, and the tests then drive the engine's object calls and look at fields
 * and links. Objects of the same mesh share one stock entry, and textures are shared entries in a
 * table, so many checks compare reference counts to show that nothing is leaked or released twice.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8.h"
#include "tests/d3mesh/mesh_fixture.h"
#include "tests/support/txs_writer.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"

namespace {

class D3Objects : public D3Mesh {
protected:
    void SetUp() override
    {
        // Must come first: put() needs the folder and the file system that the base class
        // prepares.
        D3Mesh::SetUp();
        put("cube.bgf", bgfw_Build(bgfw_Cube()));
        put("body.bgf", bgfw_Build(bgfw_Body()));
        // The cube has two sets, 0 with "wall" and 1 with "brick".
        put("cube.TXS", txsw_Build(2, 1, {"wall", "brick"}));
    }
    // Counts the objects between the list's two end markers, which are not counted themselves.
    // Children are not visited.
    int rootCount()
    {
        int n = 0;
        for (D3SceneObject* o = d3_Head.next; o && o != &d3_Tail; o = o->next) n++;
        return n;
    }
};

// An object's position is given in its parent's space, so it goes through d3_ParentToWorld and not
// through the object's own transform.
D3Vector worldOf(D3SceneObject* o)
{
    D3Vector w;
    d3_ParentToWorld(o, &o->position, &w);
    return w;
}

}  // namespace

TEST_F(D3Objects, CreateMakesAMeshObjectOrLeavesNothing)
{
    // Taken first, so the checks hold however many roots the scene already has.
    const int roots = rootCount();
    D3Vector pos = {1, 2, 3}, rot = {0, 0.5f, 0};
    D3SceneObject* o = d3_CreateObject(nullptr, &pos, &rot, "cube");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->type, D3_MESH);
    EXPECT_STREQ(o->name, "cube");
    EXPECT_FLOAT_EQ(o->position.y, 2.0f);
    EXPECT_FLOAT_EQ(o->rotation.y, 0.5f);
    ASSERT_NE(o->draw, nullptr);
    D3StockMesh* s = o->draw->lod[0].stock;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->references, 1);
    EXPECT_EQ(rootCount(), roots + 1);
    // The mesh name is looked up without regard to case, so "CUBE" adds a second reference to the
    // stock mesh already loaded.
    D3SceneObject* child = d3_CreateObject(o, &pos, &rot, "CUBE");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parent, o);
    EXPECT_EQ(child->draw->lod[0].stock, s);
    EXPECT_EQ(s->references, 2);
    EXPECT_EQ(d3_CreateObject(o, &pos, &rot, "missing"), nullptr);
    // The failed creation must not leave a half-made object in the parent's list.
    EXPECT_EQ(o->child, child);
    EXPECT_EQ(child->next, nullptr);
    EXPECT_EQ(rootCount(), roots + 1);
    EXPECT_EQ(d3_RemoveObject(o), 1);
    EXPECT_EQ(d3_RemoveObject(nullptr), 0);
    // The child goes with its parent. That drops both references, and the unused stock mesh is no
    // longer found.
    EXPECT_EQ(d3io_FindStock("cube"), nullptr);
}

TEST_F(D3Objects, FindComparesNamesExactlyAndFindRefIgnoresCase)
{
    D3SceneObject* a = d3test_Root(D3_GROUP, "Gate");
    // The leading exclamation mark is not part of the name for a search: "Lamp" finds this object
    // and "!Lamp" finds nothing.
    D3SceneObject* hidden = d3test_Child(a, D3_GROUP, "!Lamp");
    D3SceneObject* b = d3test_Root(D3_GROUP, "other");
    D3SceneObject* later = d3test_Child(b, D3_GROUP, "Well");
    struct Case {
        D3SceneObject* root;
        const char* name;
        D3SceneObject* exact;
        D3SceneObject* anyCase;
    } cases[] = {
        {nullptr, "Gate", a, a},        {nullptr, "gate", nullptr, a}, {nullptr, "Lamp", hidden, hidden},
        {nullptr, "!Lamp", nullptr, nullptr}, {a, "Well", nullptr, nullptr}, {nullptr, "Well", later, later},
        {a, "lamp", nullptr, hidden},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d3_FindObject(c.root, D3M_ALL, nullptr, c.name), c.exact) << c.name;
        EXPECT_EQ(d3_FindObjectRef(c.root, D3M_ALL, nullptr, c.name), c.anyCase) << c.name;
    }
    EXPECT_EQ(a->next, b);      // the root's link is back
    // Without a name the given object itself is looked for; with both, both must match, so the
    // next check fails on the name.
    EXPECT_EQ(d3_FindObject(nullptr, D3M_ALL, later, nullptr), later);
    EXPECT_EQ(d3_FindObject(nullptr, D3M_ALL, later, "Gate"), nullptr);
    EXPECT_EQ(d3_FindObject(nullptr, D3M_ALL, nullptr, nullptr), nullptr);
    // Gate is a group, so the type mask rejects it although the name fits.
    EXPECT_EQ(d3_FindObject(nullptr, D3M_MESH, nullptr, "Gate"), nullptr);
}

TEST_F(D3Objects, HidingKeepsTheTypeAndShowingDropsOneExclamationMark)
{
    D3SceneObject* g = d3test_Root(D3_GROUP, "!!door");
    D3SceneObject* c = d3test_Child(g, D3_LIGHT, "lamp");
    EXPECT_EQ(d3_ShowObject(g, 0), 1);
    EXPECT_EQ(g->type, D3_HIDDEN);
    EXPECT_EQ(g->realType, D3_GROUP);
    EXPECT_STREQ(g->name, "!!door");
    EXPECT_EQ(d3_ShowObject(g, 1), 1);
    EXPECT_EQ(g->type, D3_GROUP);
    // Hiding left both marks alone; showing takes off exactly one, from "!!door" to "!door".
    EXPECT_STREQ(g->name, "!door");
    EXPECT_EQ(d3_ShowObject(g, 1), 1);
    EXPECT_STREQ(g->name, "!door");     // not hidden: nothing to do
    // Hiding and showing the tree reaches the child as well, and takes the last mark off the
    // parent's name.
    EXPECT_EQ(d3_ShowTree(g, 0), 1);
    EXPECT_EQ(c->type, D3_HIDDEN);
    EXPECT_EQ(c->realType, D3_LIGHT);
    EXPECT_EQ(d3_ShowTree(g, 1), 1);
    EXPECT_EQ(c->type, D3_LIGHT);
    EXPECT_STREQ(g->name, "door");
    EXPECT_EQ(d3_ShowObject(nullptr, 1), 0);
    EXPECT_EQ(d3_ShowTree(nullptr, 1), 0);
}

TEST_F(D3Objects, TextureSetsSwitchBothRows)
{
    D3SceneObject* o = d3_CreateObject(nullptr, nullptr, nullptr, "cube");
    ASSERT_NE(o, nullptr);
    D3MeshInstance* inst = &o->draw->lod[0];
    ASSERT_EQ(inst->stock->setCount, 2);
    // Cleared so that the next checks can tell whether a call sets it again. Choosing the set
    // already in use succeeds without marking the object dirty.
    o->flagsA &= uint8_t(~D3A_DIRTY);
    EXPECT_EQ(SelectTextureSet(o, inst, 0, 0), 1);
    EXPECT_FALSE(o->flagsA & D3A_DIRTY);
    // Two sets exist, so 2 is one past the last. The call reports failure, yet the object is
    // marked dirty.
    EXPECT_EQ(SelectTextureSet(o, inst, 2, 0), 0);
    EXPECT_TRUE(o->flagsA & D3A_DIRTY);
    D3TextureEntry* wall = inst->textures[0];
    const int wallRefs = wall->refs;
    EXPECT_EQ(SelectTextureSet(o, inst, 1, 0), 1);
    EXPECT_EQ(inst->textureSet, 1);
    EXPECT_STREQ(inst->textures[0]->name, "brick");
    EXPECT_EQ(inst->textures[1], inst->textures[0]);
    // Both rows show the same entry but hold a single reference between them, so the count is 1
    // and not 2.
    EXPECT_EQ(inst->textures[0]->refs, 1);
    EXPECT_EQ(wall->refs, wallRefs - 1);
    EXPECT_EQ(SelectTextureSet(nullptr, inst, 1, 0), 0);
    EXPECT_EQ(SelectTextureSet(o, nullptr, 1, 0), 0);
    d3_RemoveObject(o);
}

TEST_F(D3Objects, AlphaSwitchesToVariantsAndBack)
{
    D3SceneObject* o = d3_CreateObject(nullptr, nullptr, nullptr, "cube");
    ASSERT_NE(o, nullptr);
    D3MeshInstance* inst = &o->draw->lod[0];
    D3TextureEntry* base = inst->textures[0];
    struct Case {
        uint32_t value;
        bool variant;
    } cases[] = {{128, true}, {64, true}, {255, false}, {255 | TS_ADDITIVE, true}, {255, false}};
    for (const Case& c : cases) {
        d3_SetInstanceAlpha(o, inst, c.value);
        EXPECT_EQ(inst->alpha, c.value);
        EXPECT_EQ(bool(o->flagsB & D3B_ALPHA), c.variant) << c.value;
        EXPECT_EQ(inst->textures[0] != base, c.variant) << c.value;
        EXPECT_EQ(inst->textures[1], inst->textures[0]);
    }
    d3_SetInstanceAlpha(o, inst, 255 | TS_ADDITIVE);
    EXPECT_TRUE(inst->textures[0]->key & TS_ADDITIVE);
    const uint32_t half = 100;
    // The whole tree takes its alpha through a pointer to the value.
    d3_SetTreeAlpha(o, &half);
    EXPECT_EQ(inst->alpha, 100u);
    d3_RemoveObject(o);
}

TEST_F(D3Objects, FadingWithAFullTextureTableKeepsTheTextures)
{
    D3SceneObject* o = d3_CreateObject(nullptr, nullptr, nullptr, "cube");
    ASSERT_NE(o, nullptr);
    D3MeshInstance* inst = &o->draw->lod[0];
    D3TextureEntry* base = inst->textures[0];
    ASSERT_NE(base, nullptr);
    const int refs = base->refs;
    std::vector<D3TextureEntry*> fill;
    // Uses up every free slot in the table, so a variant cannot get an entry.
    for (int i = 0; ts_Table.used < int(ts_Table.capacity); i++)
        fill.push_back(ts_CreateEntry("*filler", 2, D8FMT_A8R8G8B8, 0, 0xff, 0, 0, 0));
    d3_SetInstanceAlpha(o, inst, 128);
    EXPECT_EQ(inst->textures[0], base) << "no variant to be had: the texture stays";
    EXPECT_EQ(inst->textures[1], base);
    EXPECT_EQ(base->refs, refs);
    // The requested alpha is stored even though the texture could not follow it.
    EXPECT_EQ(inst->alpha, 128u);
    d3_SetInstanceAlpha(o, inst, 255);
    EXPECT_EQ(inst->textures[0], base);
    EXPECT_EQ(base->refs, refs) << "the opaque texture's reference is kept, not released";
    // No object owns the fillers, so the test gives them back itself.
    for (D3TextureEntry* e : fill) ts_ReleaseTexture(e);
    d3_RemoveObject(o);
}

TEST_F(D3Objects, AttachToPointNeedsAPointOfTheParentsMesh)
{
    D3SceneObject* body = d3_CreateObject(nullptr, nullptr, nullptr, "body");
    ASSERT_NE(body, nullptr);
    D3SceneObject* sword = d3_CreateObject(body, nullptr, nullptr, "cube");
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(d3_AttachToPoint(sword, "hand_r"), 1);
    EXPECT_STREQ(sword->draw->attachment, "hand_r");
    // Point names are compared with case. A failed attempt also clears the attachment made before.
    EXPECT_EQ(d3_AttachToPoint(sword, "Hand_R"), 0);
    EXPECT_STREQ(sword->draw->attachment, "");
    // The body is a root, so there is no parent mesh to look for the point in.
    EXPECT_EQ(d3_AttachToPoint(body, "hand_r"), 0);
    EXPECT_EQ(d3_AttachToPoint(sword, nullptr), 0);
    d3_RemoveObject(body);
}

TEST_F(D3Objects, ReparentKeepsTheWorldPlacement)
{
    D3SceneObject* a = d3test_Root(D3_GROUP, "a");
    D3SceneObject* b = d3test_Root(D3_GROUP, "b");
    // The two parents differ in both position and rotation, so keeping the local values unchanged
    // would visibly move the object.
    d3_SetPosition3f(a, 10, 0, 5);
    d3_SetRotation3f(a, 0, 1.0f, 0);
    d3_SetPosition3f(b, -3, 2, 0);
    d3_SetRotation3f(b, 0.3f, 0, 0.2f);
    D3SceneObject* o = d3test_Child(a, D3_GROUP, "o");
    D3SceneObject* inner = d3test_Child(o, D3_GROUP, "inner");
    d3_SetPosition3f(o, 1, 2, 3);
    d3_SetRotation3f(o, 0, 0.25f, 0);
    const D3Vector before = worldOf(o);
    // A point one unit ahead in the object's own space. Comparing its world place before and after
    // shows a wrong rotation that the position alone would hide.
    D3Vector ahead = {0, 0, 1}, facingBefore, facingAfter;
    d3_LocalToWorld(o, &ahead, &facingBefore);

    EXPECT_EQ(d3_Reparent(o, a), 1);            // already there: nothing changes
    EXPECT_FLOAT_EQ(o->position.x, 1.0f);
    // An object may go neither under its own descendant nor under itself, since the tree would
    // then contain a loop.
    EXPECT_EQ(d3_Reparent(o, inner), 0);
    EXPECT_EQ(d3_Reparent(o, o), 0);
    EXPECT_EQ(d3_Reparent(nullptr, a), 0);
    EXPECT_EQ(o->parent, a);

    ASSERT_EQ(d3_Reparent(o, b), 1);
    EXPECT_EQ(o->parent, b);
    EXPECT_EQ(a->child, nullptr);
    EXPECT_EQ(inner->parent, o);
    const D3Vector after = worldOf(o);
    EXPECT_NEAR(after.x, before.x, 1e-4f);
    EXPECT_NEAR(after.y, before.y, 1e-4f);
    EXPECT_NEAR(after.z, before.z, 1e-4f);
    d3_LocalToWorld(o, &ahead, &facingAfter);
    EXPECT_NEAR(facingAfter.x, facingBefore.x, 1e-4f);
    EXPECT_NEAR(facingAfter.z, facingBefore.z, 1e-4f);

    ASSERT_EQ(d3_Reparent(o, nullptr), 1);
    EXPECT_EQ(o->parent, nullptr);
    EXPECT_TRUE(o->flagsA & D3A_ROOT);
    // A root has no parent space, so its own position now equals the world position taken at the
    // start.
    EXPECT_NEAR(o->position.x, before.x, 1e-4f);
    EXPECT_NEAR(o->position.z, before.z, 1e-4f);
}

TEST_F(D3Objects, AngleToPointIsSignedAroundTheVerticalAxis)
{
    D3SceneObject* o = d3test_Root(D3_GROUP, "o");
    d3_SetPosition3f(o, 5, 1, 5);
    struct Case {
        D3Vector point;
        float angle;
    } cases[] = {{{5, 9, 9}, 0.0f}, {{9, 0, 5}, -1.5707964f}, {{1, 0, 5}, 1.5707964f}, {{5, 0, 1}, 3.1415927f}};
    for (const Case& c : cases) EXPECT_NEAR(d3_AngleToPoint(o, &c.point), c.angle, 1e-5f);
}

TEST_F(D3Objects, MovingTheActiveCameraDropsWorldMatricesRotatingKeepsThem)
{
    D3SceneObject* g = d3test_Root(D3_GROUP, "g");
    ASSERT_NE(d3_ActiveCamera, nullptr);
    // Set by hand, as if both matrices had been computed. The rotation is tested first because
    // moving the camera clears D3C_WORLDOK, and nothing would be left to show that it was kept.
    g->flagsC |= D3C_WORLDOK | D3C_RELOK;
    d3_SetRotation3f(d3_ActiveCamera, 0, 0.1f, 0);
    EXPECT_TRUE(g->flagsC & D3C_WORLDOK);
    EXPECT_FALSE(g->flagsC & D3C_RELOK);
    d3_SetPosition3f(d3_ActiveCamera, 0, 10, 0);
    EXPECT_FALSE(g->flagsC & D3C_WORLDOK);
}

TEST_F(D3Objects, ReplaceMeshKeepsNameAndTransform)
{
    D3Vector pos = {4, 0, 0};
    D3SceneObject* o = d3_CreateObject(nullptr, &pos, nullptr, "cube");
    ASSERT_NE(o, nullptr);
    d3test_Child(o, D3_GROUP, "child");
    EXPECT_EQ(d3_ReplaceMesh(o, "body"), 1);
    EXPECT_STREQ(o->name, "cube");
    EXPECT_FLOAT_EQ(o->position.x, 4.0f);
    // The name and placement stay, but the old children are removed with the old mesh.
    EXPECT_EQ(o->child, nullptr);
    EXPECT_STREQ(o->draw->lod[0].stock->name, "body");
    // This object held the only reference to the cube, so its stock mesh goes too.
    EXPECT_EQ(d3io_FindStock("cube"), nullptr);
    EXPECT_EQ(d3_ReplaceMesh(o, "missing"), 0);
    EXPECT_EQ(d3_ReplaceMesh(nullptr, "cube"), 0);
    // The objects behind it in its parent's list stay.
    D3SceneObject* first = d3_CreateObject(o, nullptr, nullptr, "cube");
    D3SceneObject* second = d3test_Child(o, D3_GROUP, "second");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(d3_ReplaceMesh(first, "body"), 1);
    // The object is replaced in front of a sibling, so the link to that sibling has to survive.
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->parent, o);
    d3_RemoveObject(o);
}
