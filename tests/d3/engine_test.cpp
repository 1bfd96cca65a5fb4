#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "sound/d3snd_source.h"
#include "units/d3/d3_transform.h"
#include "tests/d3/d3_fixture.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_particles.h"
#include "units/d3/d3_view.h"

namespace {

class D3Engine : public D3Test {};

// Names of the objects a walk hands to the callback, in order.
struct Walk {
    std::vector<std::string> seen;
    std::string skip;   // the callback skips this object's children
    std::string stop;   // and ends the walk here
};

int8_t record(D3SceneObject* o, void* user)
{
    auto* w = static_cast<Walk*>(user);
    w->seen.push_back(o->name);
    if (w->stop == o->name) return 0;
    if (w->skip == o->name) return -1;
    return 1;
}

std::vector<std::string> walkNames(D3SceneObject* from, uint32_t mask, Walk w = {}, int* result = nullptr)
{
    int r = d3_ForEachObject(nullptr, from, mask, record, &w);
    if (result) *result = r;
    return w.seen;
}

using Names = std::vector<std::string>;

}  // namespace

TEST_F(D3Engine, StartNarrowsTheViewAndMakesTheCamera)
{
    d3_Exit();
    D3Settings s = d3test_Settings(800, 600);
    s.d3_window_x_offset = 100;
    s.d3_window_y_offset = 50;
    ASSERT_EQ(d3_Init(&s, nullptr, nullptr), 1);
    EXPECT_FLOAT_EQ(d3_View.width, 700);
    EXPECT_FLOAT_EQ(d3_View.height, 550);
    EXPECT_EQ(d3_ActiveCamera, nullptr);
    d3_CreateCameras();
    ASSERT_NE(d3_ActiveCamera, nullptr);
    EXPECT_STREQ(d3_ActiveCamera->name, "MegaCam");
    EXPECT_EQ(d3_Work.megaCam, d3_ActiveCamera);
}

TEST_F(D3Engine, SpawnTakesLightTypesFromTheName)
{
    struct { int type; const char* name; int expect; bool lightRecord; } cases[] = {
        {D3_MESH, "pmesh", D3_MESH, false}, {D3_POINT, "spot", D3_POINT, false},
        {5, "pSun", D3_DIRLIGHT, true},     {5, "rTorch", D3_FLICKER, true},
        {9, "sMoon", D3_SHADOWLIGHT, true}, {5, "lamp", D3_LIGHT, true},
    };
    for (const auto& c : cases) {
        D3SceneObject* o = d3_SpawnObject(c.type, c.name);
        EXPECT_EQ(o->type, c.expect) << c.name;
        EXPECT_EQ(o->realType, c.expect);
        EXPECT_EQ(o->light != nullptr, c.lightRecord);
        EXPECT_EQ(o->universe, d3_Universe);
        EXPECT_EQ(o->flagsA, 0x95);
        EXPECT_EQ(bool(o->flagsB & D3B_SHADOW), c.expect == D3_SHADOWLIGHT);
        if (o->light) {
            EXPECT_FLOAT_EQ(o->light->flickerFactor, 1.0f);
            EXPECT_FLOAT_EQ(o->light->presets[6].flickerAmount, 0.3f);
            EXPECT_EQ(o->light->flickerPeriod, 15);
        }
        d3_DisposeObject(o);
    }
    // Serials count up per engine start, so texture phases repeat from run to run.
    D3SceneObject* a = d3_SpawnObject(D3_MESH, "a");
    D3SceneObject* b = d3_CloneObject(a);
    EXPECT_EQ(b->serial, a->serial + 1);
    EXPECT_STREQ(b->name, "a_");
    EXPECT_FALSE(b->flagsA & (D3A_ROOT | D3A_LINKED));
    d3_DisposeObject(a);
    d3_DisposeObject(b);
}

TEST_F(D3Engine, FirstSelectMakesTheCameraAndReselectChangesNothing)
{
    D3SceneObject* cam0 = d3_ActiveCamera;
    EXPECT_EQ(d3_SelectUniverse(64, 0), 0);
    EXPECT_EQ(d3_SelectUniverse(-1, 0), 0);
    EXPECT_EQ(d3_CurrentUniverse, 0);
    EXPECT_EQ(d3_SelectUniverse(0, 0), 1);
    EXPECT_EQ(d3_ActiveCamera, cam0);

    ASSERT_EQ(d3_SelectUniverse(5, 0), 1);
    D3SceneObject* cam5 = d3_ActiveCamera;
    ASSERT_NE(cam5, nullptr);
    EXPECT_NE(cam5, cam0);
    EXPECT_STREQ(cam5->name, "MegaCam");
    EXPECT_FLOAT_EQ(cam5->position.z, -256.0f);
    EXPECT_EQ(cam5->universe, &d3_Universes[5]);
    EXPECT_FLOAT_EQ(d3_Work.ambient[1], 200.0f);
    EXPECT_EQ(walkNames(nullptr, D3M_ALL), Names{"MegaCam"});

    // The camera moved here comes back when the universe is selected again.
    d3_SetPosition3f(cam5, 10, 20, 30);
    d3_Work.ambient[0] = 50;
    ASSERT_EQ(d3_SelectUniverse(0, 0), 1);
    EXPECT_EQ(d3_ActiveCamera, cam0);
    ASSERT_EQ(d3_SelectUniverse(5, 1), 1);
    EXPECT_EQ(d3_ActiveCamera, cam5);
    EXPECT_FLOAT_EQ(cam5->position.y, 20);
    EXPECT_FLOAT_EQ(d3_Work.ambient[0], 50);
    EXPECT_EQ(d3_SelectUniverse(5, 0), 1);
    EXPECT_EQ(d3_ActiveCamera, cam5);
    d3_SelectUniverse(0, 1);
}

TEST_F(D3Engine, SentinelsFollowTheCurrentUniverse)
{
    d3test_Root(D3_MESH, "town");
    d3_SelectUniverse(1, 1);
    D3SceneObject* inside = d3test_Root(D3_MESH, "inside");
    EXPECT_EQ(walkNames(nullptr, D3M_MESH), Names{"inside"});
    EXPECT_EQ(d3_Tail.prev, inside);
    d3_SelectUniverse(0, 1);
    EXPECT_EQ(walkNames(nullptr, D3M_MESH), Names{"town"});
    // A walk of another universe goes through its slot.
    Walk w;
    d3_ForEachObject(&d3_Universes[1], nullptr, D3M_MESH, record, &w);
    EXPECT_EQ(w.seen, Names{"inside"});

    // Emptied universes keep their empty list and get no new camera.
    d3_SelectUniverse(1, 1);
    d3_RemoveObject(d3_Work.megaCam);
    d3_RemoveObject(inside);
    EXPECT_EQ(d3_Work.megaCam, nullptr);
    d3_SelectUniverse(0, 1);
    d3_SelectUniverse(1, 1);
    EXPECT_EQ(d3_ActiveCamera, nullptr);
    EXPECT_EQ(walkNames(nullptr, D3M_ALL), Names{});
    d3_SelectUniverse(0, 1);
}

TEST_F(D3Engine, WalkFollowsTheCallbackContract)
{
    //  r1 (group) -> a (mesh) -> a1 (camera), a2 (mesh); b (hidden mesh) -> b1 (mesh)
    //  r2 (mesh);  pt (point at root level)
    D3SceneObject* r1 = d3test_Root(D3_GROUP, "r1");
    D3SceneObject* a = d3test_Child(r1, D3_MESH, "a");
    d3test_Child(a, D3_CAMERA, "a1");
    d3test_Child(a, D3_MESH, "a2");
    D3SceneObject* b = d3test_Child(r1, D3_MESH, "b");
    b->realType = D3_MESH;
    b->type = D3_HIDDEN;
    d3test_Child(b, D3_MESH, "b1");
    d3test_Root(D3_MESH, "r2");
    D3SceneObject* pt = d3test_Root(D3_POINT, "pt");
    EXPECT_FALSE(pt->flagsA & D3A_LINKED);

    EXPECT_EQ(walkNames(nullptr, D3M_ALL), (Names{"MegaCam", "r1", "a", "a1", "a2", "b", "b1", "r2"}));
    // Types outside the mask are not passed, but their children are walked.
    EXPECT_EQ(walkNames(nullptr, D3M_MESH), (Names{"a", "a2", "b1", "r2"}));
    EXPECT_EQ(walkNames(nullptr, D3M_HIDDEN | D3M_CAMERA), (Names{"MegaCam", "a1", "b"}));

    Walk skip;
    skip.skip = "a";
    EXPECT_EQ(walkNames(nullptr, D3M_ALL, skip), (Names{"MegaCam", "r1", "a", "b", "b1", "r2"}));

    Walk stop;
    stop.stop = "a1";
    int result = -1;
    EXPECT_EQ(walkNames(nullptr, D3M_ALL, stop, &result), (Names{"MegaCam", "r1", "a", "a1"}));
    EXPECT_EQ(result, 0);
    walkNames(nullptr, D3M_ALL, {}, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(d3_ForEachObject(nullptr, nullptr, 0, record, nullptr), 0);

    // From a child: its subtree and its following siblings; with 0x200 its subtree only.
    EXPECT_EQ(walkNames(a, D3M_ALL), (Names{"a", "a1", "a2", "b", "b1"}));
    EXPECT_EQ(walkNames(a, D3M_ALL | D3M_ONLY), (Names{"a", "a1", "a2"}));
    // From a root object: that object and its subtree.
    EXPECT_EQ(walkNames(r1, D3M_MESH), (Names{"a", "a2", "b1"}));

    int calls = 0;
    static int* counter;
    counter = &calls;
    EXPECT_EQ(d3_ForEachObjectCall(nullptr, nullptr, D3M_ALL, [](D3SceneObject*) { ++*counter; }), 1);
    EXPECT_EQ(calls, 8);

    EXPECT_EQ(d3_NextSibling(r1), d3_Tail.prev);
    EXPECT_EQ(d3_NextSibling(d3_Tail.prev), nullptr);
    EXPECT_EQ(d3_NextSibling(a), b);
    d3_DisposeObject(pt);
}

TEST_F(D3Engine, DisposalFreesFollowingChildrenButNotFollowingRoots)
{
    D3SceneObject* r1 = d3test_Root(D3_GROUP, "r1");
    D3SceneObject* c1 = d3test_Child(r1, D3_MESH, "c1");
    d3test_Child(c1, D3_MESH, "c1x");
    D3SceneObject* c2 = d3test_Child(r1, D3_MESH, "c2");
    d3test_Child(r1, D3_MESH, "c3");
    D3SceneObject* r2 = d3test_Root(D3_GROUP, "r2");
    D3SceneObject* k1 = d3test_Child(r2, D3_MESH, "k1");
    D3SceneObject* k2 = d3test_Child(r2, D3_MESH, "k2");
    d3test_Child(r2, D3_MESH, "k3");
    d3test_Root(D3_MESH, "r3");
    const int before = liveBlocks();

    // Removing one child frees it and its subtree only.
    d3_RemoveObject(c1);
    EXPECT_EQ(liveBlocks(), before - 2);
    EXPECT_EQ(r1->child, c2);
    EXPECT_EQ(c2->prev, nullptr);

    // Disposing a middle child frees it and every child after it; the list is cut there.
    d3_DisposeObject(k2);
    EXPECT_EQ(liveBlocks(), before - 4);
    EXPECT_EQ(k1->next, nullptr);
    // Disposing the first child directly frees the whole child list.
    d3_DisposeObject(c2);
    EXPECT_EQ(liveBlocks(), before - 6);
    EXPECT_EQ(r1->child, nullptr);
    EXPECT_EQ(walkNames(nullptr, D3M_ALL), (Names{"MegaCam", "r1", "r2", "k1", "r3"}));

    // A root object goes alone, with its subtree.
    d3_DisposeObject(r2);
    EXPECT_EQ(walkNames(nullptr, D3M_ALL), (Names{"MegaCam", "r1", "r3"}));
    EXPECT_EQ(liveBlocks(), before - 8);
}

TEST_F(D3Engine, DisposingInAnotherUniverseKeepsTheCurrentOne)
{
    D3SceneObject* cutCam = d3test_Root(D3_CAMERA, "cutCam");
    d3_SetActiveCamera(cutCam);
    d3_SelectUniverse(3, 1);
    D3SceneObject* far = d3test_Root(D3_GROUP, "far");
    d3test_Child(far, D3_MESH, "farChild");
    D3SceneObject* keep = d3test_Root(D3_MESH, "keep");
    d3_SelectUniverse(0, 1);
    d3_SetActiveCamera(cutCam);
    const int before = liveBlocks();

    d3_DisposeObject(far);
    EXPECT_EQ(d3_CurrentUniverse, 0);
    EXPECT_EQ(d3_ActiveCamera, cutCam);
    EXPECT_EQ(liveBlocks(), before - 2);
    Walk w;
    d3_ForEachObject(&d3_Universes[3], nullptr, D3M_ALL, record, &w);
    EXPECT_EQ(w.seen, (Names{"MegaCam", "keep"}));
    EXPECT_EQ(d3_Universes[3].last, keep);
}

TEST_F(D3Engine, MoveToUniverseAndDelete)
{
    D3SceneObject* a = d3test_Root(D3_GROUP, "a");
    d3test_Child(a, D3_MESH, "a1");
    D3SceneObject* b = d3test_Root(D3_MESH, "b");
    D3SceneObject* child = a->child;
    EXPECT_EQ(d3_MoveToUniverse(child, d3_Universe, &d3_Universes[2]), 0);   // has a parent
    EXPECT_EQ(d3_MoveToUniverse(nullptr, d3_Universe, &d3_Universes[2]), 0);
    EXPECT_EQ(d3_MoveToUniverse(b, &d3_Universes[2], &d3_Universes[4]), 0);  // not there

    EXPECT_EQ(d3_MoveToUniverse(a, d3_Universe, &d3_Universes[2]), 1);
    EXPECT_EQ(walkNames(nullptr, D3M_ALL), (Names{"MegaCam", "b"}));
    EXPECT_EQ(child->universe, &d3_Universes[2]);
    // The last object moves between two foreign universes without touching the sentinels here.
    EXPECT_EQ(d3_MoveToUniverse(b, d3_Universe, &d3_Universes[2]), 1);
    EXPECT_EQ(d3_Tail.prev, d3_Work.megaCam);
    EXPECT_EQ(d3_MoveToUniverse(a, &d3_Universes[2], &d3_Universes[4]), 1);
    Walk w2, w4;
    d3_ForEachObject(&d3_Universes[2], nullptr, D3M_ALL, record, &w2);
    d3_ForEachObject(&d3_Universes[4], nullptr, D3M_ALL, record, &w4);
    EXPECT_EQ(w2.seen, (Names{"MegaCam", "b"}));
    EXPECT_EQ(w4.seen, (Names{"MegaCam", "a", "a1"}));

    // Deleting a foreign universe empties it and leaves it without a camera.
    EXPECT_EQ(d3_DeleteUniverse(70), 0);
    EXPECT_EQ(d3_DeleteUniverse(4), 1);
    EXPECT_EQ(d3_CurrentUniverse, 0);
    d3_SelectUniverse(4, 1);
    EXPECT_EQ(d3_ActiveCamera, nullptr);
    EXPECT_EQ(walkNames(nullptr, D3M_ALL), Names{});
    // Clearing the current universe gives it a fresh camera.
    d3_ClearUniverse();
    EXPECT_EQ(walkNames(nullptr, D3M_ALL), Names{"MegaCam"});
    EXPECT_EQ(d3_ActiveCamera, d3_Work.megaCam);
    d3_SelectUniverse(0, 1);
}

TEST_F(D3Engine, MatricesFollowTheFlags)
{
    D3SceneObject* g = d3test_Root(D3_GROUP, "g");
    D3SceneObject* m = d3test_Child(g, D3_MESH, "m");
    D3SceneObject* other = d3test_Root(D3_MESH, "other");
    d3_AddObjectDrawData(m);
    d3_AddObjectDrawData(other);
    EXPECT_EQ(m->draw->classFrame, -1);
    EXPECT_EQ(m->draw->outcode, 0x40);
    d3_UpdateObjectMatrix(m, d3_ActiveCamera, 0);
    d3_UpdateObjectMatrix(other, d3_ActiveCamera, 0);
    EXPECT_EQ(m->flagsC & (D3C_WORLDOK | D3C_RELOK), D3C_WORLDOK | D3C_RELOK);

    // Moving the parent drops the child's matrices, not the other root's.
    d3_SetPosition3f(g, 0, 100, 0);
    EXPECT_EQ(m->flagsC & (D3C_WORLDOK | D3C_RELOK), 0);
    EXPECT_TRUE(m->flagsA & D3A_DIRTY);
    EXPECT_EQ(other->flagsC & D3C_WORLDOK, D3C_WORLDOK);
    d3_UpdateObjectMatrix(m, d3_ActiveCamera, 0);
    EXPECT_FLOAT_EQ(m->draw->world.m[3][1], 100);
    EXPECT_FLOAT_EQ(m->draw->relative.m[3][2], 256);

    // Turning the active camera keeps world matrices; moving it drops them.
    d3_SetRotation3f(d3_ActiveCamera, 0, 0.1f, 0);
    EXPECT_EQ(other->flagsC & (D3C_WORLDOK | D3C_RELOK), D3C_WORLDOK);
    d3_UpdateObjectMatrix(other, d3_ActiveCamera, 0);
    d3_SetPosition3f(d3_ActiveCamera, 0, 0, -100);
    EXPECT_EQ(other->flagsC & (D3C_WORLDOK | D3C_RELOK), 0);

    // The view set again unchanged marks nothing.
    d3_UpdateObjectMatrix(other, d3_ActiveCamera, 0);
    const D3View v = d3_View;
    d3_SetView(v.width, v.height, v.x, v.y, v.nearZ, v.farZ, v.distance, v.screenWidth, v.screenHeight);
    EXPECT_EQ(other->flagsC & D3C_RELOK, D3C_RELOK);
    // A fog end nearer than the far plane pulls it in; fog off restores it.
    d3_SetFog(100, 2000, 0x123456);
    EXPECT_FLOAT_EQ(d3_View.farZ, 2000);
    EXPECT_EQ(other->flagsC & D3C_RELOK, 0);
    d3_SetFog(0, 0, 0);
    EXPECT_FLOAT_EQ(d3_View.farZ, 12000);
}

TEST_F(D3Engine, ParticleSystemsGoWithTheirOwner)
{
    D3SceneObject* owner = d3test_Root(D3_MESH, "fountain");
    auto* ps = static_cast<D3ParticleSystem*>(m_alloc_debug(sizeof(D3ParticleSystem), "d3_par:ParticleSystem"));
    d3_ResetObject(&ps->object);
    ps->object.parent = owner;
    ps->object.universe = d3_Universe;
    d3_Work.firstSystem = d3_Work.lastSystem = ps;
    d3_DisposeObject(owner);
    EXPECT_EQ(d3_Work.firstSystem, nullptr);
}

TEST_F(D3Engine, PositionalSoundReadsTheEngine)
{
    const D3sndWorld* w = d3snd_World();
    ASSERT_NE(w, nullptr);
    D3SceneObject* g = d3test_Root(D3_GROUP, "g");
    d3_SetPosition3f(g, 100, 0, 0);
    D3SceneObject* o = d3test_Child(g, D3_MESH, "bell");
    d3_SetPosition3f(o, 1, 2, 3);
    D3sndVec p;
    ASSERT_TRUE(w->object_position(o, &p));
    EXPECT_FLOAT_EQ(p.x, 101);
    EXPECT_FLOAT_EQ(p.z, 3);
    d3_SelectUniverse(2, 1);
    EXPECT_EQ(w->current_universe(), 2);
    EXPECT_EQ(w->object_universe(o), 0);
    d3_SelectUniverse(0, 1);

    // The listener's axis is the camera's view direction in world space.
    d3_SetRotation3f(d3_ActiveCamera, 0, 1.5707964f, 0);
    D3sndVec lp, axis;
    ASSERT_TRUE(w->listener(&lp, &axis));
    EXPECT_FLOAT_EQ(lp.z, -256);
    D3Vector ahead = {lp.x + 10 * axis.x, lp.y + 10 * axis.y, lp.z + 10 * axis.z}, view;
    d3_ParentToCamera(g, d3_ActiveCamera, &ahead, &view);
    EXPECT_NEAR(view.z, 10, 1e-4f);
    EXPECT_NEAR(view.x, 0, 1e-4f);

    EXPECT_EQ(w->source_of(o), nullptr);
    EXPECT_FALSE(w->has_floor());
}
