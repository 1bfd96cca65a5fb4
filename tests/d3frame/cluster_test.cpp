// Object clusters: building the quadtree, removing members and culling by box.
#include <vector>

#include "tests/d3frame/frame_fixture.h"
#include "units/d3/d3_cluster.h"
#include "units/d3/d3_lights.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"

namespace {

// No device is opened for this suite, so frame_BoxMesh leaves out the device mesh and fills only
// the stock record's corners, radii and materials.
class FrameClusters : public FrameTest {
protected:
    bool withDevice() const override { return false; }
    // The flag is set only after cube() has linked the object, so members must all be made before
    // d3_ClusterCreate gathers them.
    D3SceneObject* member(D3Vector p)
    {
        D3SceneObject* o = cube("m", p);
        o->flagsD |= D3D_CLUSTER;
        return o;
    }
    // The child slots are indexed by quadrant and stay null where a quadrant holds nothing, so the
    // filled ones have to be counted.
    int children(const D3Cluster* c) const
    {
        int n = 0;
        for (const D3Cluster* k : c->children) n += k != nullptr;
        return n;
    }
    // Follows the frame's draw list, which reflects the last d3l_CollectLights; call that first or
    // the answer belongs to an earlier state.
    bool drawn(const D3SceneObject* o) const
    {
        for (D3SceneObject* d = d3l_Frame.draw; d; d = d->frameLink)
            if (d == o) return true;
        return false;
    }
};

TEST_F(FrameClusters, NoQualifyingMeshesNoCluster)
{
    cube("plain", {0, 0, 0});   // without flag D 0x01
    EXPECT_EQ(d3_ClusterCreate(nullptr, D3M_MESH, 8, 7), nullptr);
}

TEST_F(FrameClusters, SplitAboveTheThresholdUnlessTheQuadrantsAreAlike)
{
    struct Case {
        const char* what;
        int line;           // members along x near the origin
        bool far;           // one member at (500, 0, 500)
        bool stacked;       // all members at one place
        int children;
    } cases[] = {
        {"8 members, threshold 8: a leaf", 7, true, false, 0},
        {"9 members: split", 8, true, false, 2},
        {"9 members in every quadrant: the quadrants are dropped", 9, false, true, 0},
    };
    for (const Case& c : cases) {
        std::vector<D3SceneObject*> made;
        // Cubes reach 10 from their centre, so a step of 30 keeps neighbours apart. Eight of them
        // end at x 220, and with the far member the whole box runs from -10 to 510, its middle at
        // 250, which leaves the row on the low side.
        for (int i = 0; i < c.line; i++) made.push_back(member({c.stacked ? 0.0f : 30.0f * float(i), 0, 0}));
        if (c.far) made.push_back(member({500, 0, 500}));
        D3Cluster* k = d3_ClusterCreate(nullptr, D3M_MESH, 8, 7);
        ASSERT_NE(k, nullptr) << c.what;
        EXPECT_EQ(k->count, int(made.size())) << c.what;
        EXPECT_EQ(children(k), c.children) << c.what;
        // The first member stands at 0 in each case, so its half side of 10 gives the lower x
        // bound and also the upper y bound.
        EXPECT_FLOAT_EQ(k->boxMin.x, -10.0f) << c.what;
        EXPECT_FLOAT_EQ(k->boxMax.y, 10.0f) << c.what;
        // Building a cluster marks nobody: -1 means no cull has stamped the member yet.
        for (D3SceneObject* o : made) EXPECT_EQ(o->draw->classFrame, -1);
        if (c.children) {
            EXPECT_EQ(k->children[0]->count, 8);
            EXPECT_EQ(k->children[2]->count, 1);
            EXPECT_EQ(children(k->children[0]), 0) << "8 members do not split further";
        }
        // The cluster goes before its members do. The members must go too, because
        // d3_ClusterCreate takes no member list and would pick up leftovers in the next case.
        d3_ClusterFree(k);
        for (D3SceneObject* o : made) d3_RemoveObject(o);
    }
}

TEST_F(FrameClusters, AddAndRemoveMembers)
{
    std::vector<D3SceneObject*> line;
    for (int i = 0; i < 8; i++) line.push_back(member({30.0f * float(i), 0, 0}));
    D3Cluster* k = d3_ClusterCreate(nullptr, D3M_MESH, 8, 7);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(children(k), 0);
    D3SceneObject* far = member({500, 0, 500});
    d3_ClusterAdd(far, k);
    // Adding the same object again must leave the count at 9, not 10. Nine is above the threshold
    // of 8, so the former leaf has split by now.
    d3_ClusterAdd(far, k);
    EXPECT_EQ(k->count, 9) << "a member is listed once";
    ASSERT_EQ(children(k), 2);
    d3_ClusterRemove(far, k);
    EXPECT_EQ(k->count, 8);
    // The count is back at 8, yet the row's quadrant remains as a child: removal drops an empty
    // quadrant but does not fold the last one back into a leaf.
    EXPECT_EQ(children(k), 1) << "the emptied quadrant goes";
    EXPECT_FALSE(far->flagsD & D3D_CLUSTER);
    // A removed member is not marked by a cull that marks the others.
    placeCamera({0, 0, -500}, {0, 3.14159f, 0});
    // From z -500, half a turn about y looks along -z, away from the whole row at z 0. The stamp
    // 77 is passed in directly and differs from the initial -1, so a mark can only come from this
    // cull.
    d3_ClusterCull(k, d3_ActiveCamera, 77);
    for (D3SceneObject* o : line) EXPECT_EQ(o->draw->classFrame, 77);
    EXPECT_EQ(far->draw->classFrame, -1);
    // A null cluster has to be accepted both here and in d3_ClusterFree; getting through the calls
    // is the whole check.
    d3_ClusterRemove(line[0], nullptr);
    d3_ClusterFree(k);
    d3_ClusterFree(nullptr);
}

TEST_F(FrameClusters, CulledBoxesSkipTheirMembersForOneFrame)
{
    std::vector<D3SceneObject*> made;
    for (int i = 0; i < 9; i++) made.push_back(member({30.0f * float(i), 0, 1000}));
    // Ten members exceed the threshold, and the box runs from z -1010 to 1010, so the row and this
    // single member land in different quadrants and can be culled separately.
    made.push_back(member({0, 0, -1000}));
    D3Cluster* k = d3_ClusterCreate(nullptr, D3M_MESH, 8, 7);
    ASSERT_NE(k, nullptr);
    // Facing away from the row at z 1000: the quadrant holding it is culled.
    placeCamera({0, 0, 0}, {0, 3.14159f, 0});
    d3_ClusterCull(k, d3_ActiveCamera, d3_FrameCounter);
    EXPECT_EQ(made[0]->draw->classFrame, int32_t(d3_FrameCounter));
    EXPECT_EQ(made[9]->draw->classFrame, -1) << "the visible member is left to its own test";
    // Turned back within the same frame: the marked members stay culled ...
    placeCamera({0, 0, 0}, {0, 0, 0});
    // The frame stamp has not advanced since the cull, so the marks on the row still equal
    // d3_FrameCounter and win over the camera that now faces it.
    d3l_CollectLights(d3_ActiveCamera, 0);
    for (int i = 0; i < 9; i++) EXPECT_FALSE(drawn(made[size_t(i)])) << i;
    EXPECT_TRUE(made[0]->draw->outcode & D3O_CULLED);
    // ... and the next frame, not culled by the cluster, tests them normally.
    d3_NextFrameStamp();
    d3_ClusterCull(k, d3_ActiveCamera, d3_FrameCounter);
    d3l_CollectLights(d3_ActiveCamera, 0);
    for (int i = 0; i < 9; i++) EXPECT_TRUE(drawn(made[size_t(i)])) << i;
    // The camera now looks along +z, so the member at z -1000 is behind it.
    EXPECT_FALSE(drawn(made[9]));
    d3_ClusterFree(k);
}

TEST_F(FrameClusters, MembersThatLoseTheirMeshAreSkippedUntilTheyGetOneAgain)
{
    const struct Case {
        const char* what;
        // Each drop function must leave the object without draw data while it is still listed in
        // the cluster; the assertion after the call makes sure of that.
        void (*drop)(D3SceneObject*);
    } cases[] = {
        {"mesh replaced by a missing one", [](D3SceneObject* o) { EXPECT_EQ(d3_ReplaceMesh(o, "missing"), 0); }},
        {"mesh data freed for a reload", [](D3SceneObject* o) { d3_FreeObjectData(o); }},
    };
    for (const Case& c : cases) {
        std::vector<D3SceneObject*> row;
        for (int i = 0; i < 9; i++) row.push_back(member({30.0f * float(i), 0, 1000}));
        D3Cluster* k = d3_ClusterCreate(nullptr, D3M_MESH, 8, 7);
        ASSERT_NE(k, nullptr) << c.what;
        c.drop(row[4]);
        ASSERT_EQ(row[4]->draw, nullptr) << c.what;
        // Facing away: the row's boxes are culled and their members marked.
        placeCamera({0, 0, 0}, {0, 3.14159f, 0});
        // The stamps 41, 42 and 43 differ so that each check proves the marking was done by the
        // cull just before it and not by an earlier one.
        d3_ClusterCull(k, d3_ActiveCamera, 41);
        EXPECT_EQ(row[0]->draw->classFrame, 41) << c.what;
        // Adding a member rebuilds the boxes over the one without a mesh.
        D3SceneObject* late = member({0, 0, -1000});
        d3_ClusterAdd(late, k);
        // Nine in the row plus the late one make 10, so the member without a mesh keeps its place
        // in the count.
        EXPECT_EQ(k->count, 10) << c.what;
        d3_ClusterCull(k, d3_ActiveCamera, 42);
        EXPECT_EQ(row[8]->draw->classFrame, 42) << c.what;
        // With a mesh again it is marked like the others.
        EXPECT_EQ(d3_ReplaceMesh(row[4], "cube"), 1) << c.what;
        // The late member is already listed, so this adds no second entry. The cull that follows
        // can stamp row[4] again because it has draw data once more.
        d3_ClusterAdd(late, k);
        d3_ClusterCull(k, d3_ActiveCamera, 43);
        EXPECT_EQ(row[4]->draw->classFrame, 43) << c.what;
        d3_ClusterFree(k);
        for (D3SceneObject* o : row) d3_RemoveObject(o);
        d3_RemoveObject(late);
    }
}

}  // namespace
