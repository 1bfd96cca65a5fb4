// Engine options, the mesh reload, the flicker switch, suspension and the
// return from a lost device.
#include <string>
#include <vector>

#include "base/display.h"
#include "base/timebase.h"
#include "platform/d3dx_mesh.h"
#include "tests/d3_effects/effects_fixture.h"
#include "tests/d3floor/floor_fixture.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_options.h"
#include "units/d3/d3_shadows.h"
#include "units/d3/d3_sky.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_weather.h"

namespace {

// Counts the progress calls by stage; lastTotal stays at -1 until a stage 0 call arrives.
struct Progress {
    int stage0 = 0, stage1 = 0, lastTotal = -1;
};
Progress s_progress;

void onProgress(int stage, int done, int total)
{
    (stage == 0 ? s_progress.stage0 : s_progress.stage1)++;
    if (stage == 0) {
        // The counter has already gone up for this call, so the first call must report 0 done, the
        // second 1, without gaps or repeats.
        EXPECT_EQ(done, s_progress.stage0 - 1);
        s_progress.lastTotal = total;
    }
}

// Over the floor fixture's data folder, so that the reset can rebuild floors.
class EngineOptions : public FloorTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as fx_Prepare takes the present parameters from its device.
        // The progress counters are static and would otherwise carry over from the test before.
        FloorTest::SetUp();
        fx_Prepare();
        s_progress = {};
    }
    void TearDown() override
    {
        // In reverse order of SetUp: fx_Finish still uses the device that the base then takes
        // down.
        fx_Finish();
        FloorTest::TearDown();
    }
    // As the window procedure does: the weather buffers around the engine's reset.
    static bool reset()
    {
        // A Direct3D 8 device cannot be reset while default-pool resources exist, so the weather
        // buffers go first. They come back only after success; a failed reset leaves them released
        // for the next try.
        d3t_ReleaseBuffers();
        const bool ok = d3_DeviceReleaseAll();
        if (ok) d3t_CreateBuffers();
        return ok;
    }
    static int floorMeshes(const D3Floor* f)
    {
        int n = 0;
        for (const D3FloorTile& t : f->tiles)
            for (const D3FloorLayerEntry& e : t.layers) n += (e.fullMesh ? 1 : 0) + (e.blendMesh ? 1 : 0);
        return n;
    }
    // A floor and a sky with a layer in the current universe.
    void environment()
    {
        // ASSERT macros return from a void function only, and only from this one. Callers
        // therefore wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
        d3_Work.floor = embedded(flw_Terrain(32), {"SAND", "WIESE", "WASSER"});
        ASSERT_NE(d3_Work.floor, nullptr);
        d3_Work.sky = d3sky_Create(0.0f, 0.0f, 2000.0f);
        frame_Texture("*sky", 0xff6080c0u, 0xff);
        d3sky_CreateLayer(d3_Work.sky, 0, "*sky", 0xff, 1, 0, 1, 0);
    }
};

TEST_F(EngineOptions, AnUnchangedReductionReloadsNoTexture)
{
    frame_Texture("*t", 0xff808080u, 0xff);
    const int reduction = d3_TextureReduction;
    // Passing the present reduction back must cause no texture progress at all; one step more must
    // reload, and must reach both the global and the device's state cache.
    d3_SetOptions(1, 0, reduction, 32, onProgress);
    EXPECT_EQ(s_progress.stage1, 0);
    d3_SetOptions(1, 0, reduction + 1, 32, onProgress);
    EXPECT_GT(s_progress.stage1, 0);
    EXPECT_EQ(d3_TextureReduction, reduction + 1);
    EXPECT_EQ(d3d_StateCache.textureReduction, reduction + 1);
}

TEST_F(EngineOptions, TheShadowCountSetsTheShadowLevel)
{
    struct Row {
        int count;
        int level;
        int size;       // -1: the maximum
    };
    // Any positive count turns level 1 on and becomes the base size, up to the maximum. Zero and
    // negative counts both switch shadows off with size 0.
    const Row rows[] = {{0, 0, 0}, {64, 1, 64}, {100000, 1, -1}, {-5, 0, 0}, {32, 1, 32}};
    for (const Row& r : rows) {
        d3_SetOptions(2, 0, d3_TextureReduction, r.count, nullptr);
        // The shadow level occupies three bits of the render flags, starting at bit 2.
        EXPECT_EQ((d3d_RenderFlags.flags >> 2) & 7, r.level) << r.count;
        EXPECT_EQ(d3s_BaseSize, r.size < 0 ? d3s_MaxSize : std::min(r.size, d3s_MaxSize)) << r.count;
    }
}

TEST_F(EngineOptions, TheFlickerSwitch)
{
    D3SceneObject* r = frame_Light("rLamp", {255, 200, 100}, 50, 200, 1, {});
    D3SceneObject* plain = frame_Light("Lamp", {255, 200, 100}, 50, 200, 1, {});
    ASSERT_EQ(r->type, D3_FLICKER) << "a light named with 'r' flickers from its spawn";
    d3_SetFlickerLights(0);
    EXPECT_EQ(r->type, D3_LIGHT);
    EXPECT_EQ(plain->type, D3_LIGHT);
    // A tick other than the 1000 of the set-up, so that timeWord shows the moment of switching on
    // and not that of the spawn.
    tb_Tick.store(1234);
    d3_SetFlickerLights(1);
    EXPECT_EQ(r->type, D3_FLICKER);
    EXPECT_EQ(r->timeWord, 1234);
    EXPECT_EQ(plain->type, D3_LIGHT) << "a light not named with 'r' never flickers";
    // Switching on twice must not disturb a light that already flickers.
    d3_SetFlickerLights(1);
    EXPECT_EQ(r->type, D3_FLICKER);
}

TEST_F(EngineOptions, TheReloadCutsTheDetailEnding)
{
    D3TextureEntry* t = frame_Texture("*m", 0xff808080u, 0xff);
    const FrameBox box = {{-5, -5, -5}, {5, 5, 5}, 0};
    for (const char* n : {"haus_s", "haus", "tor_1", "tor", "turm_0", "turm", "brunnen_S", "brunnen", "x_2", "_s"}) {
        // The ten meshes share one texture, so a reference is added for each before it is made.
        ts_IncRef(t, 0);
        frame_BoxMesh(n, &box, 1, &t, 1);
    }
    struct Row {
        const char* shown;
        int kind;
        const char* after;
    };
    // The ending goes where a mesh of the shorter name exists, whether it is a letter of either
    // case or a digit. There is no mesh x, so x_2 stays, and _s would have no name left. The last
    // row has another owner kind and must not be touched, although haus exists.
    const Row rows[] = {{"haus_s", 3, "haus"}, {"tor_1", 3, "tor"},   {"turm_0", 3, "turm"}, {"brunnen_S", 3, "brunnen"},
                        {"x_2", 3, "x_2"},     {"_s", 3, "_s"},       {"haus_s", 0, "haus_s"}};
    std::vector<D3SceneObject*> objects;
    for (const Row& r : rows) {
        const char* levels[] = {r.shown};
        D3SceneObject* o = frame_Mesh(r.shown, levels, 1, {0, 0, 100});
        o->ownerKind = r.kind;
        objects.push_back(o);
    }
    d3_ReloadTextures(D3M_MESH, 3, onProgress);
    EXPECT_EQ(s_progress.stage0, 6) << "only the objects of the kind";
    EXPECT_EQ(s_progress.lastTotal, 6);
    // Objects were pushed in the order of the rows, so one index serves both.
    for (size_t i = 0; i < objects.size(); i++) {
        ASSERT_NE(objects[i]->draw, nullptr) << rows[i].shown;
        ASSERT_NE(objects[i]->draw->lod[0].stock, nullptr) << rows[i].shown;
        EXPECT_STREQ(objects[i]->draw->lod[0].stock->name, rows[i].after) << rows[i].shown;
    }
}

TEST_F(EngineOptions, SuspensionFlags)
{
    struct Row {
        bool suspend;
        int flags, after;
    };
    // The rows build on each other. Resuming does not clear bits from the old value but stores the
    // complement of its flags within two bits: after 5, resuming with 1 gives 2, and resuming with
    // 0 gives 3.
    const Row rows[] = {{true, 5, 5}, {false, 1, 2}, {false, 2, 1}, {false, 3, 0}, {false, 0, 3}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.suspend ? d3_SuspendUniverse(r.flags) : d3_ResumeUniverse(r.flags), 1);
        EXPECT_EQ(d3_Work.suspend, r.after) << (r.suspend ? "suspend " : "resume ") << r.flags;
    }
    // With a floor its device meshes go while suspended and come back on resumption.
    ASSERT_NO_FATAL_FAILURE(environment());
    const int meshes = floorMeshes(d3_Work.floor);
    ASSERT_GT(meshes, 0);
    d3_SuspendUniverse(1);
    EXPECT_EQ(floorMeshes(d3_Work.floor), 0);
    d3_ResumeUniverse(1);
    EXPECT_EQ(floorMeshes(d3_Work.floor), meshes);
}

// The reset over floors, skies, particles and an animation mesh in two universes.
TEST_F(EngineOptions, ADeviceResetRebuildsFloorsSkiesAndBuffers)
{
    ASSERT_NO_FATAL_FAILURE(environment());
    // d3_Work shows the selected universe only, so the pointers are kept here to look at both
    // after the reset.
    D3Floor* floor0 = d3_Work.floor;
    D3Sky* sky0 = d3_Work.sky;
    d3_SelectUniverse(1, 1);
    ASSERT_NO_FATAL_FAILURE(environment());
    D3Floor* floor1 = d3_Work.floor;
    D3Sky* sky1 = d3_Work.sky;
    d3_SelectUniverse(0, 1);
    const int meshes0 = floorMeshes(floor0), meshes1 = floorMeshes(floor1);
    ASSERT_GT(meshes0, 0);
    ASSERT_GT(meshes1, 0);
    // A stock's animation mesh lives in the device's default pool.
    D3TextureEntry* t = frame_Texture("*anim", 0xff808080u, 0xff);
    const FrameBox box = {{-5, -5, -5}, {5, 5, 5}, 0};
    D3StockMesh* stock = frame_BoxMesh("anim", &box, 1, &t, 1);
    ASSERT_EQ(dx_CreateMeshFVF(12, 36, 0x6C0, 0x112, d3d_Device, &stock->animMesh), D8_OK);
    fx_StillSystem(10, 2.0f, 255);
    // One full frame before counting, so that the pool holds what drawing needs and the two counts
    // can be compared.
    d3_Render();
    const uint32_t pool = d3d_Device->DefaultPoolCount();

    d3d_Device->SimulateLoss();
    ASSERT_TRUE(reset());
    EXPECT_EQ(dd_TestCooperativeLevel(), D8_OK);
    EXPECT_EQ(stock->animMesh, nullptr) << "made again when next drawn";
    EXPECT_NE(d3par_Buffer(), nullptr);
    EXPECT_EQ(floorMeshes(floor0), meshes0);
    EXPECT_EQ(floorMeshes(floor1), meshes1) << "the other universe's floor too";
    EXPECT_NE(sky0->vertices, nullptr);
    EXPECT_NE(sky1->vertices, nullptr);
    EXPECT_NE(sky1->indices, nullptr);
    // The reset has to visit universe 1 to rebuild its floor, and must return to the one that was
    // selected.
    EXPECT_EQ(d3_CurrentUniverse, 0);
    EXPECT_EQ(d3d_Device->DefaultPoolCount(), pool) << "the animation mesh's buffer went, the display's line buffer came";
    // Clears the call counts so that only draws after the reset are seen.
    d3d_Device->ResetCalls();
    d3_Render();
    EXPECT_GT(d3d_Device->Calls(D8C_DrawPrimitive), 0u) << "the particles draw again";
    EXPECT_GT(d3d_Device->Calls(D8C_DrawIndexedPrimitive), 0u);
}

TEST_F(EngineOptions, ADeviceThatCannotResetLeavesEverythingReleased)
{
    ASSERT_NO_FATAL_FAILURE(environment());
    D8VertexBuffer* held = nullptr;
    // This buffer belongs to the test, so the engine cannot release it, and its presence in the
    // default pool makes the reset fail.
    ASSERT_EQ(d3d_Device->CreateVertexBuffer(64, 0, 0, D8POOL_DEFAULT, &held), D8_OK);
    d3d_Device->SimulateLoss();
    EXPECT_FALSE(reset());
    EXPECT_EQ(d3par_Buffer(), nullptr);
    EXPECT_EQ(d3_Work.sky->vertices, nullptr);
    EXPECT_EQ(floorMeshes(d3_Work.floor), 0);
    EXPECT_EQ(d3d_Device->DefaultPoolCount(), 1u) << "only what the test holds";
    held->Release();
    // The second try starts with everything released already, so the release path must cope with
    // empty pointers.
    EXPECT_TRUE(reset()) << "a later try succeeds";
    EXPECT_NE(d3par_Buffer(), nullptr);
}

}  // namespace
