// The engine's device layer: default states, scenes, the material cache,
// viewport and projection, textures and the stored render options.
#include "units/d3/d3_device.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

#include "base/display.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/registry.h"
#include "base/vfs.h"
#include "platform/paths.h"
#include "platform/regstore.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/null_display.h"
#include "tests/support/registry_fixture.h"

namespace {

class DisplayEngineDevice : public RegistryTest {
protected:
    DisplayEngineDevice() : RegistryTest("d3") {}
    void SetUp() override {
        RegistryTest::SetUp();
        D8Caps caps = d8_DefaultCaps();
        // Added to the default caps so that the Z buffer test can get D8ZB_USEW; that test takes
        // the bit away again in dd_Caps.
        caps.RasterCaps |= D8PRASTERCAPS_WBUFFER;
        // A fatal failure while opening ends SetUp here, before the device pointer is read.
        ASSERT_NO_FATAL_FAILURE(nulldisp_Open(caps));
        dev = d3d_Device;
    }
    void TearDown() override {
        // Closed before the registry goes, the reverse of the order in SetUp.
        nulldisp_Close();
        RegistryTest::TearDown();
    }
    uint32_t rs(D8RenderState s) { uint32_t v = 0; dev->GetRenderState(s, &v); return v; }
    uint32_t ts(D8StageState s) { uint32_t v = 0; dev->GetTextureStageState(0, s, &v); return v; }
    D8Device* dev = nullptr;
};

TEST_F(DisplayEngineDevice, DefaultStatesAndRememberedFilter) {
    // Flags 5 is binary 101 and the default 7 is 111, so the two sets differ only in the bit worth
    // 2.
    D3RenderFlags plain = {5, 2}; // anisotropic bit clear
    // Both bytes start nonzero, so the test can tell the one the call clears from the one it
    // leaves alone.
    d3d_StateCache.cullingOff = 1;
    d3d_StateCache.blending = 1;
    ASSERT_EQ(d3d_InitRenderStates(&plain), D8_OK);
    EXPECT_EQ(rs(D8RS_AlphaFunc), (uint32_t)D8CMP_GREATER);
    EXPECT_EQ(rs(D8RS_FogVertexMode), (uint32_t)D8FOG_LINEAR);
    EXPECT_EQ(d8_U2F(rs(D8RS_PointScaleC)), 1.0f);
    EXPECT_EQ(rs(D8RS_LocalViewer), 0u);
    EXPECT_EQ(ts(D8TSS_MinFilter), (uint32_t)D8TEXF_LINEAR);
    EXPECT_EQ(ts(D8TSS_MipFilter), (uint32_t)D8TEXF_POINT);
    EXPECT_EQ(ts(D8TSS_AlphaOp), (uint32_t)D8TOP_SELECTARG2);
    EXPECT_EQ(ts(D8TSS_ColorArg2), (uint32_t)D8TA_DIFFUSE);
    EXPECT_EQ(d3d_StateCache.blending, 0);
    EXPECT_EQ(d3d_StateCache.cullingOff, 1) << "culling byte keeps its value";
    EXPECT_EQ(d3d_RenderFlags.fillMode, 2u);
    D8Matrix env;
    dev->GetTransform(D8TS_TEXTURE0, &env);
    // Scale 0.5 and offset 0.5 bring a reflection component from -1..1 into texture range: -1
    // gives 0 and 1 gives 1.
    EXPECT_EQ(env.m[3][0], 0.5f);
    EXPECT_EQ(env.m[0][0], 0.5f);

    D3RenderFlags nice = d3d_DefaultRenderFlags;
    d3d_InitRenderStates(&nice);
    EXPECT_EQ(ts(D8TSS_MinFilter), (uint32_t)D8TEXF_ANISOTROPIC);
    EXPECT_EQ(ts(D8TSS_MaxAnisotropy), dd_Caps.MaxAnisotropy);
    // Overwritten behind the engine's back, so the anisotropic filter seen below must have been
    // set again by the null call.
    dev->SetTextureStageState(0, D8TSS_MinFilter, D8TEXF_POINT);
    d3d_InitRenderStates(nullptr); // after a reset: the remembered wish
    EXPECT_EQ(ts(D8TSS_MinFilter), (uint32_t)D8TEXF_ANISOTROPIC);
    EXPECT_EQ(d3d_RenderFlags.flags, 7) << "null keeps the options";
}

TEST_F(DisplayEngineDevice, SecondIdenticalViewProjectionSetsNothing) {
    // Drops the calls made while the display was opened, so the counts below start at zero.
    dev->ResetCalls();
    d3d_SetViewProjection(1.0f, 1.333f, 640, 400, 0, 40.7f, 10.0f, 5000.0f);
    EXPECT_EQ(dev->Calls(D8C_SetViewport), 1u);
    EXPECT_EQ(dev->Calls(D8C_SetTransform), 1u);
    D8Viewport vp;
    dev->GetViewport(&vp);
    // The offset 40.7 is cut to 40, not rounded to 41.
    EXPECT_EQ(vp.Y, 40u);
    EXPECT_EQ(vp.Height, 400u);
    d3d_SetViewProjection(1.0f, 1.333f, 640, 400, 0, 40.7f, 10.0f, 5000.0f);
    EXPECT_EQ(dev->Calls(D8C_SetViewport), 1u);
    EXPECT_EQ(dev->Calls(D8C_SetTransform), 1u);
    d3d_SetViewProjection(1.0f, 1.333f, 640, 400, 0, 40.7f, 10.0f, 6000.0f);
    EXPECT_EQ(dev->Calls(D8C_SetViewport), 1u) << "only the projection changed";
    EXPECT_EQ(dev->Calls(D8C_SetTransform), 2u);
    D8Matrix p;
    dev->GetTransform(D8TS_PROJECTION, &p);
    // The depth scale is far / (far - near), here 6000 / (6000 - 10).
    EXPECT_FLOAT_EQ(p.m[2][2], 6000.0f / 5990.0f);
}

TEST_F(DisplayEngineDevice, MaterialCacheSetsTheDeviceMaterialOnce) {
    // The scene is begun before the counters are cleared, so its own state changes don't show in
    // the counts.
    d3d_BeginScene(0, 0, 1);
    dev->ResetCalls();
    d3d_SetMaterialStates(128, 0, 0x102030, 0, 0);
    d3d_SetMaterialStates(128, 0, 0x102030, 0, 0);
    EXPECT_EQ(dev->Calls(D8C_SetMaterial), 1u);
    EXPECT_EQ(dev->StateSets(D8RS_AlphaBlend), 1u) << "blending switched on once";
    D8Material m;
    dev->GetMaterial(&m);
    EXPECT_NEAR(m.Diffuse.a, 128 / 255.0f, 1e-6);
    // Alpha 128 scales the emissive and ambient colours: red 0x10 becomes 16 * 0.502 / 255, about
    // 0.031, and ambient 200 becomes about 0.394.
    EXPECT_NEAR(m.Emissive.r, 0x10 * (128 / 255.0f) / 255.0f, 1e-6);
    EXPECT_NEAR(m.Ambient.g, 200 * (128 / 255.0f) / 255.0f, 1e-6);
    EXPECT_EQ(rs(D8RS_DepthBias), 16u);
    EXPECT_EQ(rs(D8RS_DepthWrite), 0u);
    // A change in the lowest bit of the emissive colour is enough to miss the cache.
    d3d_SetMaterialStates(128, 0, 0x102031, 0, 0);
    EXPECT_EQ(dev->Calls(D8C_SetMaterial), 2u);
    // Opaque with alpha test: blending off, reference 191; two-sided: no culling.
    d3d_SetMaterialStates(255, 0, 0x102031, 1, 1);
    EXPECT_EQ(rs(D8RS_AlphaBlend), 0u);
    EXPECT_EQ(rs(D8RS_DepthWrite), 1u);
    EXPECT_EQ(rs(D8RS_AlphaRef), 191u);
    EXPECT_EQ(ts(D8TSS_AlphaOp), (uint32_t)D8TOP_MODULATE);
    EXPECT_EQ(rs(D8RS_CullMode), (uint32_t)D8CULL_NONE);
    d3d_StateCache.mirrored = 1;
    // Alpha 254 is just short of opaque, so blending wins over the alpha test that is also asked
    // for, and the reference drops from 191 to 0. Flag 2 selects environment mapping.
    d3d_SetMaterialStates(254, 2, 0, 1, 0);
    EXPECT_EQ(rs(D8RS_AlphaRef), 0u) << "blending on";
    EXPECT_EQ(rs(D8RS_CullMode), (uint32_t)D8CULL_CW) << "mirrored winding";
    EXPECT_EQ(ts(D8TSS_TexCoordIndex), (uint32_t)D8TCI_CAMERASPACEREFLECTIONVECTOR);
    EXPECT_EQ(ts(D8TSS_TextureTransformFlags), (uint32_t)D8TTFF_COUNT2);
    d3d_EndScene();
    EXPECT_EQ(dev->BoundTexture(0), nullptr);
    EXPECT_FALSE(dev->InScene());
}

TEST_F(DisplayEngineDevice, AdditiveThenTranslucentTurnsSceneFogBackOn) {
    // The scene's fog setting has to outlive the additive material, which switches the device's
    // fog state off while it is in use.
    d3d_BeginScene(1, 0xFF808080, 1);
    EXPECT_EQ(rs(D8RS_FogColor), 0xFF808080u);
    d3d_SetMaterialStates(200, 1, 0, 0, 0);
    EXPECT_EQ(rs(D8RS_Fog), 0u);
    EXPECT_EQ(rs(D8RS_SrcBlend), (uint32_t)D8BLEND_ONE);
    d3d_SetMaterialStates(200, 0, 0, 0, 0);
    EXPECT_EQ(rs(D8RS_Fog), 1u);
    EXPECT_EQ(rs(D8RS_SrcBlend), (uint32_t)D8BLEND_SRCALPHA);
    EXPECT_EQ(rs(D8RS_DestBlend), (uint32_t)D8BLEND_INVSRCALPHA);
    d3d_EndScene();
    EXPECT_EQ(rs(D8RS_Fog), 0u);

    // The same two materials without scene fog: the translucent one must go by the scene's setting
    // and not simply switch fog on.
    d3d_BeginScene(0, 0, 1);
    d3d_SetMaterialStates(200, 1, 0, 0, 0);
    d3d_SetMaterialStates(200, 0, 0, 0, 0);
    EXPECT_EQ(rs(D8RS_Fog), 0u) << "no fog in a scene without it";
    d3d_EndScene();
}

TEST_F(DisplayEngineDevice, MaterialCacheTellsAdditiveFromTranslucentAtOneAlpha) {
    // Additive materials scale the diffuse colour by their alpha, translucent ones do not.
    const struct Case {
        const char* what;
        uint8_t firstFlags, thenFlags;
        float diffuse;   // red part after the second material
    } cases[] = {
        {"additive, then translucent", 1, 0, 1.0f},
        {"translucent, then additive", 0, 1, 128 / 255.0f},
        {"additive, then additive with environment mapping", 1, 3, 128 / 255.0f},
    };
    // Alpha stays at 128 within a case and only the flags change, so a cache that compared alpha
    // alone would keep the first material. In the third case both materials are additive, and the
    // diffuse colour stays scaled.
    for (const Case& c : cases) {
        d3d_BeginScene(0, 0, 1);
        d3d_SetMaterialStates(128, c.firstFlags, 0, 0, 0);
        d3d_SetMaterialStates(128, c.thenFlags, 0, 0, 0);
        D8Material m;
        dev->GetMaterial(&m);
        EXPECT_NEAR(m.Diffuse.r, c.diffuse, 1e-6) << c.what;
        d3d_EndScene();
    }
}

TEST_F(DisplayEngineDevice, ZBufferModeFollowsTheCaps) {
    d3d_SetZBufferMode(1);
    EXPECT_EQ(rs(D8RS_DepthMode), (uint32_t)D8ZB_USEW);
    d3d_BeginScene(0, 0, 1);
    EXPECT_EQ(rs(D8RS_DepthMode), (uint32_t)D8ZB_USEW);
    d3d_EndScene();
    // The third argument switches depth off for this scene, whatever mode was chosen before.
    d3d_BeginScene(0, 0, 0);
    EXPECT_EQ(rs(D8RS_DepthMode), (uint32_t)D8ZB_FALSE);
    EXPECT_EQ(d3d_DepthOn, 0);
    d3d_EndScene();
    // The engine's copy of the caps is changed, not the device's, because d3d_SetZBufferMode
    // decides by that copy. The request for mode 0 then leaves the stored 1 in place.
    dd_Caps.RasterCaps &= ~D8PRASTERCAPS_WBUFFER;
    d3d_SetZBufferMode(0);
    EXPECT_EQ(d3d_StateCache.wBuffer, 1) << "without the cap the byte stays";
}

TEST_F(DisplayEngineDevice, TextureAsLargeAsTheEstimateWarnsAndIsStillMade) {
    // The process id keeps test runs at the same time out of each other's directory.
    std::string dir = ::testing::TempDir() + std::to_string(getpid()) + "_d3_textures";
    path_MakeDir(dir.c_str());
    BmpSpec spec;
    spec.width = 32;
    spec.height = 32;
    spec.bpp = 32;
    spec.data.assign(32 * 32 * 4, 0x80);
    std::vector<uint8_t> bytes = bmpw_Build(spec);
    // 32 * 32 * 4 = 4096 bytes of pixels plus 54 bytes of BMP headers.
    ASSERT_EQ(bytes.size(), 4150u);
    ASSERT_TRUE(bmpw_WriteFile(dir + "/EXACT.BMP", bytes));
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    D8Texture* slot = nullptr;
    // The name is in lower case while the file on disk is in upper case, so the lookup depends on
    // VFS_MODE_UPPER above.
    EXPECT_EQ(d3d_LoadTexture("exact.bmp", D8FMT_A8R8G8B8, &slot, 1, 0, 0), D8_OK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Memory size estimate for \"exact.bmp\" is too small!");
    ASSERT_NE(slot, nullptr);
    D8SurfaceDesc d;
    slot->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 32u);
    // Reloading into the slot releases the old texture; a missing file leaves it empty.
    EXPECT_NE(d3d_LoadTexture("missing.bmp", D8FMT_A8R8G8B8, &slot, 1, 32, 32), D8_OK);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(d3d_CreateTexture(64, D8FMT_A8R8G8B8, D8USAGE_RENDERTARGET, &slot, 0), D8_OK);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->Pool(), (uint32_t)D8POOL_DEFAULT);
    EXPECT_EQ(slot->GetLevelCount(), 1u);
    // The last argument 0 gave one level and 2 gives three: 64, 32 and 16 pixels wide.
    EXPECT_EQ(d3d_CreateTexture(64, D8FMT_A8R8G8B8, 0, &slot, 2), D8_OK);
    EXPECT_EQ(slot->Pool(), (uint32_t)D8POOL_MANAGED);
    EXPECT_EQ(slot->GetLevelCount(), 3u);
    slot->Release();
    vfs_exit(0);
    std::remove((dir + "/EXACT.BMP").c_str());
}

TEST_F(DisplayEngineDevice, RenderOptionsRoundTripThroughTheRegistry) {
    D3RenderFlags got{};
    D3RenderFlags def = d3d_DefaultRenderFlags;
    // Nothing is stored under this name yet, so the call reports false but still fills got from
    // the defaults.
    EXPECT_FALSE(d3d_ReadOptions(&got, "d3d_test", &def));
    EXPECT_EQ(got.flags, 7);
    // 0x02 | (5 << 2) is 22, a value unlike the default 7, so a read that fell back to the
    // defaults would show.
    d3d_WriteOptions(0x02 | (5 << 2), 2, "d3d_test");
    ASSERT_TRUE(d3d_ReadOptions(&got, "d3d_test", &def));
    EXPECT_EQ(got.flags, 0x02 | (5 << 2));
    EXPECT_EQ(got.fillMode, 2u);
    int key = reg_OpenKey("d3d_test", REG_WRITE);
    char text[128];
    // The fill mode is stored as its name and not as a number.
    ASSERT_TRUE(reg_ReadString(key, "d3d_fillmode", text));
    EXPECT_STREQ(text, "D3DFILL_WIREFRAME");
    reg_WriteString(key, "d3d_fillmode", "d3dfill_point");
    reg_CloseKey(key);
    ASSERT_TRUE(d3d_ReadOptions(&got, "d3d_test", &def));
    EXPECT_EQ(got.fillMode, 1u) << "compared without case";
    key = reg_OpenKey("d3d_test", REG_WRITE);
    // Another version number makes the stored options count as absent: the fill mode 1 written
    // above is passed over and the default 3 comes back.
    reg_WriteInt(key, "d3d_registry_version", 2);
    reg_CloseKey(key);
    EXPECT_FALSE(d3d_ReadOptions(&got, "d3d_test", &def));
    EXPECT_EQ(got.fillMode, 3u) << "defaults";
}

} // namespace
