// The view, culling, levels of detail and the frame's passes.
#include <string>
#include <vector>

#include "base/display.h"
#include "base/memory.h"
#include "tests/d3frame/frame_fixture.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_lights.h"
#include "units/d3/d3_sky.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"

namespace {

class FrameView : public FrameTest {};

// Eight view-space corners of a box.
void corners(D3Vector c, D3Vector h, D3Vector* out)
{
    // Each bit of the index picks the sign along one axis, so corner 0 is the lowest in all three
    // and corner 7 the highest.
    for (int i = 0; i < 8; i++)
        out[i] = {c.x + ((i & 1) ? h.x : -h.x), c.y + ((i & 2) ? h.y : -h.y), c.z + ((i & 4) ? h.z : -h.z)};
}

// A plane's bit is set as soon as one corner lies outside it, while D3O_CULLED needs all eight
// outside the same plane. The last case shows the difference: its x runs from -680 to -600 around
// an edge near -625, so some corners are inside and the box is kept.
TEST_F(FrameView, BoxesAgainstTheFrustum)
{
    // 640 x 480, distance 512: the view's edge at depth 1000 lies at x = 625, y = 469.
    struct Case {
        const char* what;
        D3Vector centre, half;
        uint8_t outcode;
    } cases[] = {
        {"inside", {0, 0, 1000}, {10, 10, 10}, 0},
        {"straddles left and right, drawn clipped", {0, 0, 1000}, {2000, 10, 10}, D3O_LEFT | D3O_RIGHT},
        {"straddles the near plane", {0, 0, 4}, {10, 10, 10}, D3O_LEFT | D3O_RIGHT | D3O_BELOW | D3O_ABOVE | D3O_NEAR},
        {"wholly left", {-1000, 0, 1000}, {10, 10, 10}, D3O_LEFT | D3O_CULLED},
        {"wholly above", {0, 900, 1000}, {10, 10, 10}, D3O_ABOVE | D3O_CULLED},
        {"behind the viewer", {0, 0, -100}, {10, 10, 10},
         D3O_LEFT | D3O_RIGHT | D3O_BELOW | D3O_ABOVE | D3O_NEAR | D3O_CULLED},
        {"beyond the far plane", {0, 0, 13000}, {10, 10, 10}, D3O_FAR | D3O_CULLED},
        {"corners left and below but not all outside one plane", {-640, -480, 1000}, {40, 40, 10},
         D3O_LEFT | D3O_BELOW},
    };
    for (const Case& c : cases) {
        D3Vector box[8];
        corners(c.centre, c.half, box);
        // Classifying a visible box also writes this global, so it starts from zero to show the
        // far depth of this box alone.
        d3_FrameFarDepth = 0.0f;
        // No box here has a depth of -1, so the value reveals whether the outputs were written.
        float lo = -1.0f, hi = -1.0f;
        EXPECT_EQ(d3_ClassifyBox(box, &lo, &hi), c.outcode) << c.what;
        if (!(c.outcode & D3O_CULLED)) {
            EXPECT_FLOAT_EQ(lo, c.centre.z - c.half.z) << c.what;
            EXPECT_FLOAT_EQ(hi, c.centre.z + c.half.z) << c.what;
            EXPECT_FLOAT_EQ(d3_FrameFarDepth, hi) << c.what;
        } else {
            EXPECT_FLOAT_EQ(lo, -1.0f) << c.what << ": depths are left alone";
        }
    }
}

// Two cubes share a place behind the camera and differ only in D3B_NOCULL, so the flag alone
// decides which of them is drawn.
TEST_F(FrameView, CollectionCullsAndKeepsNeverCulledObjects)
{
    placeCamera({0, 0, -256});
    D3SceneObject* seen = cube("seen", {0, 0, 0});
    D3SceneObject* behind = cube("behind", {0, 0, -600});
    D3SceneObject* always = cube("always", {0, 0, -600});
    always->flagsB |= D3B_NOCULL;
    D3SceneObject* straddle = cube("straddle", {0, 0, -256});   // the camera stands in it
    d3l_CollectLights(d3_ActiveCamera, 0);
    std::vector<D3SceneObject*> drawn, culled;
    // The draw and culled lists both run through frameLink, so an object can be in only one of
    // them. They are copied out before the next collection builds them anew.
    for (D3SceneObject* o = d3l_Frame.draw; o; o = o->frameLink) drawn.push_back(o);
    for (D3SceneObject* o = d3l_Frame.culled; o; o = o->frameLink) culled.push_back(o);
    EXPECT_EQ(drawn, (std::vector<D3SceneObject*>{seen, always, straddle}));
    EXPECT_EQ(culled, (std::vector<D3SceneObject*>{behind}));
    // An object exempt from culling is marked as crossing all planes, although its box lies wholly
    // behind the viewer.
    EXPECT_EQ(always->draw->outcode, D3O_ALLPLANES);
    EXPECT_EQ(seen->draw->classFrame, -1) << "only the cluster cull stamps the frame";
    // Light sample points: the view-space corners and their mean.
    EXPECT_FLOAT_EQ(seen->chosen->samples[8].z, 256.0f);
    // Corner 0 is the lowest in each axis: the cube's centre is 256 away and its half side is 10,
    // which gives 246.
    EXPECT_FLOAT_EQ(seen->chosen->samples[0].z, 246.0f);
    // Unmoved objects keep their classification; a moved one is classified again.
    EXPECT_FALSE(seen->flagsA & D3A_DIRTY);
    // The first collection turns the dirty mark into this one, and the second, finding the cube
    // unmoved, clears it.
    EXPECT_TRUE(seen->flagsA & D3A_WASDIRTY);
    // From z = -256 the cube now lies 756 ahead, so it joins the other three in the draw list.
    d3_SetPosition3f(behind, 0, 0, 500);
    // The stamp moves on so that the second collection counts as a new frame.
    d3_NextFrameStamp();
    d3l_CollectLights(d3_ActiveCamera, 0);
    EXPECT_EQ(d3l_Frame.drawCount, 4);
    EXPECT_FALSE(seen->flagsA & D3A_WASDIRTY);
}

// The level changes between 3900 and 4100 and again by 8100, and stays at the last one however far
// the object is. A fixed level is stored plus one, with 0 for none: 3 << 2 asks for level 2, which
// becomes 1 when the object has two levels, and 1 << 2 holds level 0 even at 9000.
TEST_F(FrameView, LevelOfDetailByDistanceAndFixedLevels)
{
    D3TextureEntry* t = frame_Texture("*lod", 0xffffffffu, 0xff);
    const FrameBox box = {{-1, -1, -1}, {1, 1, 1}, 0};
    for (const char* n : {"lod_0", "lod_1", "lod_2"}) {
        // The three meshes share one texture, so each gets a reference of its own; the one held
        // since its creation is given up after the loop.
        ts_IncRef(t, 0);
        frame_BoxMesh(n, &box, 1, &t, 1);
    }
    ts_ReleaseTexture(t);
    const char* three[] = {"lod_0", "lod_1", "lod_2"};
    placeCamera({0, 0, 0});
    struct Case {
        int levels;
        float distance;
        uint8_t fixed;   // flags D bits 2-3
        int level;
    } cases[] = {
        {3, 3900, 0, 0}, {3, 4100, 0, 1}, {3, 8100, 0, 2}, {3, 50000, 0, 2},
        {2, 100, 3 << 2, 1}, {3, 100, 3 << 2, 2}, {3, 9000, 1 << 2, 0}, {1, 9000, 0, 0},
    };
    for (const Case& c : cases) {
        D3SceneObject* o = frame_Mesh("o", three, c.levels, {0, 0, c.distance});
        o->flagsD |= c.fixed;
        // Cleared so that the check below sees only what d3_SelectLod does to the flag.
        o->flagsA &= ~D3A_LODCHANGED;
        D3MeshInstance* inst = d3_SelectLod(o);
        EXPECT_EQ(inst, &o->draw->lod[c.level]) << c.levels << " levels at " << c.distance;
        // The flag is expected exactly when the pick differs from the object's current level.
        EXPECT_EQ(bool(o->flagsA & D3A_LODCHANGED), inst != o->chosen);
        d3_RemoveObject(o);
    }
    // A level without points or polygons draws nothing.
    D3SceneObject* o = frame_Mesh("o", three, 2, {0, 0, 6100});
    o->draw->lod[1].faceCount = 0;
    EXPECT_EQ(d3_SelectLod(o), nullptr);
}

// The log is global because the pass hook is a plain function and can carry no state of its own.
std::vector<std::string> passes;
void recordPass(const char* p)
{
    passes.push_back(p);
    // The hook runs before the pass draws, while the list is still filled, so the entries can be
    // noted in the order they will be drawn.
    if (std::string(p) == "translucent")
        for (D3Translucent* e = d3_TranslucentList; e; e = e->next)
            passes.push_back(std::string(e->object->name) + ":" + std::to_string(e->material));
}

TEST_F(FrameView, PassesRunInOrderAndTranslucentPartsAreDrawnLast)
{
    // Two materials: 0 opaque, 1 and 2 translucent; the list is built from the front.
    D3TextureEntry* m[3] = {frame_Texture("*o", 0xff00ff00u, 0xff), frame_Texture("*t1", 0x80ff0000u, 0x80),
                            frame_Texture("*t2", 0x800000ffu, 0x10000 | 0xff)};
    // The boxes stand side by side, each with its own material, so one mesh yields one opaque and
    // two translucent subsets.
    const FrameBox boxes[3] = {{{-5, -5, -5}, {5, 5, 5}, 0}, {{6, -5, -5}, {10, 5, 5}, 1}, {{-10, -5, -5}, {-6, 5, 5}, 2}};
    frame_BoxMesh("glass", boxes, 3, m, 3);
    const char* levels[] = {"glass"};
    frame_Mesh("a", levels, 1, {0, 0, 0});
    // Being collected after "a", its parts go in front of those of "a" in the list. That gives
    // b:2, b:1, a:2, a:1.
    frame_Mesh("b", levels, 1, {0, 30, 0});
    // A mirror mesh makes the frame run the mirror pass after the opaque one.
    ts_IncRef(m[0], 0);
    // Flag 0x04 marks the mesh as a mirror. With its single opaque box it adds one draw call to
    // the three of "a" and the three of "b", seven in all.
    frame_BoxMesh("mirror", boxes, 1, m, 1)->flags |= 0x04;
    const char* mirrorLevels[] = {"mirror"};
    frame_Mesh("m", mirrorLevels, 1, {0, -30, 0});
    d3_Work.floor = static_cast<D3Floor*>(m_alloc_debug(sizeof(D3Floor), "d3fl:Floor"));
    d3_Work.sky = d3sky_Create(0.0f, 0.0f, 255.0f);
    d3_SetFog(100, 5000, 0x404040);
    passes.clear();
    // The hook is set for this one frame only, so frames of other tests do not write to the log.
    d3_PassHook = recordPass;
    d3d_Device->ResetCalls();
    const uint32_t frame = d3_FrameCounter;
    d3_Render();
    d3_PassHook = nullptr;
    EXPECT_EQ(passes, (std::vector<std::string>{"clear", "floor-cull", "collect", "shadow-update", "begin", "sky",
                                                "floor", "opaque", "mirror", "translucent", "b:2", "b:1", "a:2", "a:1",
                                                "shadows", "water", "particles", "end"}));
    EXPECT_EQ(d3_TranslucentList, nullptr) << "the pool is emptied at the end of the frame";
    EXPECT_EQ(d3d_Device->Calls(D8C_Clear), 1u);
    EXPECT_EQ(d3d_Device->Calls(D8C_DrawIndexedPrimitive), 7u) << "three opaque and four translucent subsets";
    EXPECT_EQ(d3_FrameCounter, frame + 1);
    EXPECT_EQ(d3_RenderLock, 0);
    uint32_t v = 0;
    d3d_Device->GetRenderState(D8RS_Lighting, &v);
    EXPECT_EQ(v, 0u);
    d3d_Device->GetRenderState(D8RS_FogEnd, &v);
    // The render state stores the bits of a float in an integer, so they are turned back before
    // the comparison.
    EXPECT_FLOAT_EQ(d8_U2F(v), 5000.0f);
}

// A lock above zero stops the frame before the clear and is left as it was. At zero or below the
// frame is drawn and the lock ends at zero, so -2 becomes 0.
TEST_F(FrameView, TheRenderLockBlocksDrawing)
{
    cube("c", {0, 0, 0});
    struct Case {
        int lock;
        bool draws;
        int after;
    } cases[] = {{1, false, 1}, {3, false, 3}, {0, true, 0}, {-2, true, 0}};
    for (const Case& c : cases) {
        d3d_Device->ResetCalls();
        const uint32_t frame = d3_FrameCounter;
        d3_RenderLock = c.lock;
        d3_Render();
        EXPECT_EQ(d3d_Device->Calls(D8C_Clear) == 1, c.draws) << c.lock;
        // The frame counter moves only with a frame that was really drawn.
        EXPECT_EQ(d3_FrameCounter == frame + 1, c.draws) << c.lock;
        EXPECT_EQ(d3_RenderLock, c.after) << c.lock;
    }
    // No active camera: nothing is drawn either.
    d3_RenderLock = 0;
    // The fixture's camera is kept aside and put back after the check.
    D3SceneObject* cam = d3_ActiveCamera;
    d3_ActiveCamera = nullptr;
    d3d_Device->ResetCalls();
    d3_Render();
    EXPECT_EQ(d3d_Device->Calls(D8C_Clear), 0u);
    d3_ActiveCamera = cam;
}

// Screen rectangles come as left, top, right, bottom in whole pixels.
TEST_F(FrameView, ObjectsOnTheScreen)
{
    placeCamera({0, 0, -256});
    D3SceneObject* c = cube("c", {0, 0, 0});
    // A mesh is measured from what the collection worked out, so this has to come first.
    d3l_CollectLights(d3_ActiveCamera, 0);
    int32_t r[4];
    ASSERT_EQ(d3_ObjectToScreen(c, r), 1);
    // Nearest face at depth 246: 512 x 10 / 246 = 20.8 pixels around the centre.
    EXPECT_EQ(r[0], 299);
    EXPECT_EQ(r[2], 340);
    EXPECT_EQ(r[1], 219);
    EXPECT_EQ(r[3], 260);
    D3SceneObject* p = d3_SpawnObject(D3_POINT, "spot");
    p->radius = 20.0f;
    // The depth is 512, counted from the camera at -256. No collection follows, since a point is
    // measured from its position and radius.
    d3_SetPosition3f(p, 0, 0, 256);
    ASSERT_EQ(d3_ObjectToScreen(p, r), 1);
    EXPECT_EQ(r[0], 310);   // half side 512 x 20 / (2 x 512) = 10
    EXPECT_EQ(r[2], 330);
    d3_DisposeObject(p);
    d3_SetPosition3f(c, 0, 0, -1000);
    // Without this the cube would still carry the result from its old place.
    d3l_CollectLights(d3_ActiveCamera, 0);
    EXPECT_EQ(d3_ObjectToScreen(c, r), 0) << "culled";
    EXPECT_EQ(d3_ObjectToScreen(nullptr, r), 0);
}

// With fog on, the far plane is the smaller of the fog end and 12000; with fog off it is 12000.
// Each step starts from the state the one before left, so the order of the table matters:
// repeating the 2000 fog after a fogless step shows that equal values are not skipped as already
// set.
TEST_F(FrameView, FarPlaneFollowsTheFogEndEveryTime)
{
    // The settings' far plane is 12000.
    const struct Step {
        const char* what;
        float start, end;   // end 0: fog off
        float farZ;
    } steps[] = {
        {"fog nearer than the far plane", 100, 2000, 2000},
        {"fog off gives the far plane back", 0, 0, 12000},
        {"the same fog again, after a fogless spell", 100, 2000, 2000},
        {"a growing range", 100, 5000, 5000},
        {"a range beyond the far plane", 100, 20000, 12000},
        {"and back in", 100, 3000, 3000},
        {"off again", 0, 0, 12000},
        {"off twice", 0, 0, 12000},
        {"on after two offs", 300, 1100, 1100},
    };
    for (const Step& st : steps) {
        d3_SetFog(st.start, st.end, 0x102030);
        EXPECT_FLOAT_EQ(d3_View.farZ, st.farZ) << st.what;
        // Fog counts as on only when its end lies beyond its start, so 0, 0 means off.
        EXPECT_EQ(d3_FogState.on, st.end > st.start ? 1 : 0) << st.what;
    }
    d3_SetFog(0, 0, 0);
}

// Both draws run under the same frame number, so marks left on the meshes by the first must not
// make the second pass them over.
TEST_F(FrameView, ASecondDrawInOneFrameDrawsTheSameMeshes)
{
    placeCamera({0, 0, -256});
    cube("a", {0, 0, 0});
    cube("b", {30, 0, 0});
    int drawn[2] = {0, 0};
    uint32_t subsets[2] = {0, 0};
    for (int i = 0; i < 2; i++) {
        // The device's counter is cleared for each round, which makes the two figures comparable.
        d3d_Device->ResetCalls();
        d3_DrawFrame(1);   // no frame is counted between the two
        drawn[i] = d3l_Frame.drawCount;
        subsets[i] = d3d_Device->Calls(D8C_DrawIndexedPrimitive);
    }
    EXPECT_EQ(drawn[0], 2);
    EXPECT_EQ(drawn[1], 2);
    EXPECT_EQ(subsets[1], subsets[0]);
    // Rules out that the two counts agree merely because nothing was drawn.
    EXPECT_GT(subsets[0], 0u);
}

TEST_F(FrameView, ASecondStartHasItsProjectionAndNoOldFog)
{
    d3_SetFog(300, 1100, 0x102030);
    ASSERT_FLOAT_EQ(d3_View.farZ, 1100.0f);
    // Restarts the fixture by hand in the middle of the test. The framework's own final TearDown
    // then matches this SetUp.
    TearDown();
    SetUp();
    D8Matrix p{};
    ASSERT_EQ(d3d_Device->GetTransform(D8TS_PROJECTION, &p), D8_OK);
    // This element feeds depth into w; a perspective projection cannot have it at zero.
    EXPECT_NE(p.m[2][3], 0.0f) << "the new device has no projection";
    EXPECT_FLOAT_EQ(d3_View.farZ, 12000.0f);
    EXPECT_EQ(d3_FogState.on, 0);
    // The values repeat those from before the restart on purpose: fog remembered from the old run
    // would make this call look like no change.
    d3_SetFog(300, 1100, 0x102030);
    EXPECT_FLOAT_EQ(d3_View.farZ, 1100.0f) << "the same fog as before the restart pulls the far plane in";
    d3_SetFog(0, 0, 0);
}

// 1280 x 720: the frustum, the screen rectangles and the device's projection agree.
class FrameWideView : public FrameTest {
protected:
    int width() const override { return 1280; }
    int height() const override { return 720; }
};

// Works out from the device's own matrix where each centre lands, then holds the culling and the
// screen rectangle against it. A frustum still shaped for 4:3 would disagree near the edges.
TEST_F(FrameWideView, FrustumAndScreenFollowThePicture)
{
    placeCamera({0, 0, 0});
    D8Matrix p{};
    ASSERT_EQ(d3d_Device->GetTransform(D8TS_PROJECTION, &p), D8_OK);
    const struct Case {
        const char* what;
        D3Vector at;
        bool inPicture;
    } cases[] = {
        {"near the right edge", {750, 0, 1000}, true},
        {"near the left edge", {-750, 0, 1000}, true},
        {"near the top edge", {0, 400, 1000}, true},
        {"right of the picture", {900, 0, 1000}, false},
    };
    for (const Case& c : cases) {
        D3SceneObject* o = cube("c", c.at);
        d3l_CollectLights(d3_ActiveCamera, 0);
        // Where the device draws the centre: clip x / w to pixels.
        const float sx = 640.0f + 640.0f * (c.at.x * p.m[0][0]) / (c.at.z * p.m[2][3]);
        // Clip y points up and pixel rows count down, hence the minus.
        const float sy = 360.0f - 360.0f * (c.at.y * p.m[1][1]) / (c.at.z * p.m[2][3]);
        // Checks the table itself first: the expected answer must agree with the device before
        // culling is judged by it.
        EXPECT_EQ(sx >= 0.0f && sx < 1280.0f && sy >= 0.0f && sy < 720.0f, c.inPicture) << c.what << ": fixture";
        EXPECT_EQ(!(o->draw->outcode & D3O_CULLED), c.inPicture) << c.what;
        int32_t r[4];
        // A cube in the picture that yields no rectangle falls into the else branch and fails
        // there.
        if (c.inPicture && d3_ObjectToScreen(o, r)) {
            // The tolerance takes in the rounding to whole pixels and the slight shift between the
            // projected near and far faces.
            EXPECT_NEAR((r[0] + r[2]) * 0.5f, sx, 1.5f) << c.what << ": screen x";
            EXPECT_NEAR((r[1] + r[3]) * 0.5f, sy, 1.5f) << c.what << ": screen y";
        } else {
            EXPECT_FALSE(c.inPicture) << c.what << ": no screen rectangle";
        }
        // Taken away so that the next case collects its own cube alone.
        d3_RemoveObject(o);
    }
}

}  // namespace
