// The device stand-in's contract: recorded states, refused calls, reset,
// surfaces, textures from BMP bytes, render-to-surface, meshes and the
// matrix helpers.
#include "platform/d3d8.h"
#include "platform/d3dx.h"
#include "platform/d3dx_mesh.h"
#include "platform/window.h"

#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/frame_pace.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/headless_device.h"
#include "tests/support/picture.h"

namespace {

// Describes the small device the tests run on, in two forms. Without gl the window flags are 0 and
// the device only records and checks, which is enough for states, locks, textures and meshes; with
// gl a hidden OpenGL window lets a test draw and read pixels back. The fixture's open passes
// either form on, and params turns the plain one into the parameters for a reset.
HeadlessOptions options(bool gl) {
    return {.title = "device", .width = 64, .height = 64, .windowFlags = gl ? uint32_t(PL_WINDOW_OPENGL | PL_WINDOW_HIDDEN) : 0u,
            .depthFormat = D8FMT_D16, .createFlags = D8CREATE_SOFTWARE_VERTEXPROCESSING};
}

D8PresentParams params(PlWindow* w) { return hdev_Params(w, options(false)); }

// Opens the plain device before each test. A test that needs real drawing releases that device and
// calls open(true) itself; TearDown then closes whichever device is open.
class DisplayDevice : public ::testing::Test, protected HeadlessDevice {
protected:
    void open(bool gl) {
        ASSERT_TRUE(HeadlessDevice::open(options(gl)));
        // Checked so that a test written for GL cannot pass on a device without it, or the other
        // way round.
        ASSERT_EQ(dev->HasGl(), gl);
    }
    void SetUp() override { open(false); }
    void TearDown() override { close(); }
};

// Field order and sizes follow D8FVF_XYZRHW | D8FVF_DIFFUSE: four floats and a 32-bit colour, 20
// bytes. The device reads the memory by that format, so the two must change together.
struct TVertex { float x, y, z, rhw; uint32_t c; };

TEST_F(DisplayDevice, KeepsStatesCountsCallsAndRefusesBadDraws) {
    EXPECT_EQ(d8_Create(219), nullptr);
    dev->ResetCalls();
    dev->SetRenderState(D8RS_FogColor, 0xFF102030);
    // A second value for the same state counts again: the device counts sets, not states that
    // differ from their default.
    dev->SetRenderState(D8RS_FogColor, 0xFF102031);
    dev->SetTextureStageState(3, D8TSS_ColorOp, D8TOP_ADD);
    uint32_t v = 0;
    dev->GetRenderState(D8RS_FogColor, &v);
    EXPECT_EQ(v, 0xFF102031u);
    EXPECT_EQ(dev->StateSets(D8RS_FogColor), 2u);
    EXPECT_EQ(dev->Calls(D8C_SetRenderState), 2u);
    dev->GetTextureStageState(3, D8TSS_ColorOp, &v);
    EXPECT_EQ(v, (uint32_t)D8TOP_ADD);
    // Stages run from 0 to 7, so 8 is the first one refused.
    EXPECT_EQ(dev->SetTextureStageState(8, D8TSS_ColorOp, 0), D8ERR_INVALIDCALL);
    EXPECT_EQ(dev->SetLight(8, nullptr), D8ERR_INVALIDCALL);

    TVertex tri[3] = {};
    EXPECT_EQ(dev->DrawPrimitiveUP(D8PT_TRIANGLELIST, 1, tri, sizeof(TVertex)), D8ERR_INVALIDCALL) << "outside a scene";
    D8VertexBuffer* vb = nullptr;
    D8IndexBuffer* ib = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(3 * sizeof(TVertex), 0, D8FVF_XYZRHW | D8FVF_DIFFUSE, D8POOL_MANAGED, &vb), D8_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(6, 0, D8FMT_INDEX16, D8POOL_MANAGED, &ib), D8_OK);
    uint8_t* p = nullptr;
    ib->Lock(0, 0, &p, 0);
    // The buffer holds vertices 0 to 2, so index 3 is the first one outside it.
    uint16_t idx[3] = {0, 1, 3};
    std::memcpy(p, idx, 6);
    ib->Unlock();
    dev->SetStreamSource(0, vb, sizeof(TVertex));
    dev->SetIndices(ib, 0);
    ASSERT_EQ(dev->BeginScene(), D8_OK);
    EXPECT_EQ(dev->BeginScene(), D8ERR_INVALIDCALL);
    // One triangle from vertex 1 needs vertices 1, 2 and 3, but the buffer ends at 2.
    EXPECT_EQ(dev->DrawPrimitive(D8PT_TRIANGLELIST, 1, 1), D8ERR_INVALIDCALL) << "past the buffer";
    EXPECT_EQ(dev->DrawIndexedPrimitive(D8PT_TRIANGLELIST, 0, 3, 0, 1), D8ERR_INVALIDCALL) << "index 3 of 3";
    vb->Lock(0, 0, &p, 0);
    // The same draw succeeds after Unlock, which shows that the lock alone was the reason for the
    // refusal.
    EXPECT_EQ(dev->DrawPrimitive(D8PT_TRIANGLELIST, 0, 1), D8ERR_INVALIDCALL) << "locked";
    vb->Unlock();
    EXPECT_EQ(dev->DrawPrimitive(D8PT_TRIANGLELIST, 0, 1), D8_OK);
    EXPECT_EQ(dev->EndScene(), D8_OK);
    EXPECT_EQ(dev->PrimitivesDrawn(), 1u);
    // Refused draws are counted as calls too: past the buffer, locked and accepted make three,
    // while only the last adds a primitive.
    EXPECT_EQ(dev->Calls(D8C_DrawPrimitive), 3u);
    // Unbound first, so the device is not left with buffers the test has given up.
    dev->SetStreamSource(0, nullptr, 0);
    dev->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

TEST_F(DisplayDevice, ResetNeedsTheDefaultPoolEmptiedAndRestoresDefaults) {
    D8VertexBuffer* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(64, D8USAGE_DYNAMIC, 0x44, D8POOL_DEFAULT, &vb), D8_OK);
    D8Texture* managed = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, D8FMT_A8R8G8B8, D8POOL_MANAGED, &managed), D8_OK);
    // Only the vertex buffer counts; the managed texture does not.
    EXPECT_EQ(dev->DefaultPoolCount(), 1u);
    dev->SimulateLoss();
    EXPECT_EQ(dev->TestCooperativeLevel(), D8ERR_DEVICENOTRESET);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D8ERR_DEVICELOST);
    // Set to something other than the default, so that the value read after the reset shows
    // whether the states were restored.
    dev->SetRenderState(D8RS_CullMode, D8CULL_NONE);
    D8PresentParams pp = params(nullptr);
    // Refused while the default-pool buffer is alive. Once it is released the same call succeeds,
    // although the managed texture is still held.
    EXPECT_EQ(dev->Reset(&pp), D8ERR_INVALIDCALL);
    vb->Release();
    EXPECT_EQ(dev->Reset(&pp), D8_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), D8_OK);
    uint32_t v = 0;
    dev->GetRenderState(D8RS_CullMode, &v);
    EXPECT_EQ(v, (uint32_t)D8CULL_CCW) << "a reset loses the states";
    managed->Release();
}

TEST_F(DisplayDevice, SurfacesLockOnceAndCopyInOneFormat) {
    D8Surface* a = nullptr;
    D8Surface* b = nullptr;
    ASSERT_EQ(dev->CreateImageSurface(4, 4, D8FMT_R5G6B5, &a), D8_OK);
    ASSERT_EQ(dev->CreateImageSurface(4, 4, D8FMT_R5G6B5, &b), D8_OK);
    D8LockedRect lr;
    D8Rect r = {1, 2, 3, 4};
    ASSERT_EQ(a->LockRect(&lr, &r, 0), D8_OK);
    EXPECT_EQ(lr.Pitch, 8);
    // The locked pointer starts at the rectangle's corner: two rows of 8 bytes plus one 2-byte
    // pixel is 18 bytes in.
    EXPECT_EQ((uint8_t*)lr.pBits - a->Bits(), 2 * 8 + 2);
    // The refused second lock must leave lr as it was, because the next line still writes through
    // it to the pixel at (1, 2).
    EXPECT_EQ(a->LockRect(&lr, nullptr, 0), D8ERR_INVALIDCALL);
    *(uint16_t*)lr.pBits = 0xF800;
    a->UnlockRect();
    EXPECT_EQ(a->UnlockRect(), D8ERR_INVALIDCALL);
    // Right and bottom are exclusive, so this is the single pixel (1, 2); it lands at (3, 0) in b.
    D8Rect src = {1, 2, 2, 3};
    int32_t at[2] = {3, 0};
    ASSERT_EQ(dev->CopyRects(a, &src, 1, b, at), D8_OK);
    // Five red bits all set widen to 0xFF, so 0xF800 reads back as full red.
    EXPECT_EQ(d8_PixelToArgb(D8FMT_R5G6B5, b->Bits() + 3 * 2), 0xFFFF0000u);
    // Column 4 is the first outside a surface 4 pixels wide.
    int32_t outside[2] = {4, 0};
    EXPECT_EQ(dev->CopyRects(a, &src, 1, b, outside), D8ERR_INVALIDCALL);
    D8Surface* c = nullptr;
    ASSERT_EQ(dev->CreateImageSurface(4, 4, D8FMT_X8R8G8B8, &c), D8_OK);
    EXPECT_EQ(dev->CopyRects(a, nullptr, 0, c, nullptr), D8ERR_INVALIDCALL) << "formats differ";
    // Unlike CopyRects, this call converts between formats, so the red pixel arrives in c at the
    // same place, (1, 2).
    EXPECT_EQ(dx_LoadSurfaceFromSurface(c, nullptr, nullptr, a, nullptr, nullptr, DX_FILTER_POINT, 0), D8_OK);
    EXPECT_EQ(d8_PixelToArgb(D8FMT_X8R8G8B8, c->Bits() + (2 * 4 + 1) * 4), 0xFFFF0000u) << "converted";
    a->Release();
    b->Release();
    c->Release();
}

TEST_F(DisplayDevice, TextureFromBmpBytesWithColourKeyAndMips) {
    BmpSpec spec;
    spec.width = 4;
    spec.height = 2;
    spec.bpp = 24;
    // Top row: black, red, red, black; bottom row: white x 4.
    std::vector<uint8_t> px = {0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0,
                               255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    // The pixels above are in blue, green, red order, so 0, 0, 255 is red.
    spec.data = bmpw_Rows(px, 4, 2, 3, false, true);
    std::vector<uint8_t> bytes = bmpw_Build(spec);
    D8Texture* t = nullptr;
    DxImageInfo info{};
    ASSERT_EQ(dx_CreateTextureFromFileInMemoryEx(dev, bytes.data(), (uint32_t)bytes.size(), DX_DEFAULT, DX_DEFAULT, 0, 0,
                                                 D8FMT_A8R8G8B8, D8POOL_MANAGED, DX_DEFAULT, DX_DEFAULT, 0xFF000000u,
                                                 &info, nullptr, &t),
              D8_OK);
    EXPECT_EQ(info.Width, 4u);
    // Zero levels asks for the full chain: 4 x 2, 2 x 1 and 1 x 1.
    EXPECT_EQ(t->GetLevelCount(), 3u);
    const uint32_t* l0 = (const uint32_t*)t->Level(0)->Bits();
    EXPECT_EQ(l0[0], 0u) << "opaque black is keyed out";
    EXPECT_EQ(l0[1], 0xFFFF0000u);
    EXPECT_EQ(l0[4], 0xFFFFFFFFu);
    const uint32_t* l1 = (const uint32_t*)t->Level(1)->Bits();
    // Three of the four pixels have alpha and red at 255, so 765 / 4 gives 0xBF; two have green
    // and blue, so 510 / 4 = 127.5 rounds up to 0x80. The key must be applied before filtering, or
    // the black pixel would add its alpha and the result would be 0xFF there.
    EXPECT_EQ(l1[0], 0xBFBF8080u) << "box filter of keyed black, red, white, white";
    t->Release();
    // The header still promises the full picture while the last four bytes of pixels are gone.
    bytes.resize(bytes.size() - 4);
    EXPECT_EQ(dx_CreateTextureFromFileInMemoryEx(dev, bytes.data(), (uint32_t)bytes.size(), 0, 0, 1, 0, D8FMT_A8R8G8B8,
                                                 D8POOL_MANAGED, DX_DEFAULT, DX_DEFAULT, 0, nullptr, nullptr, &t),
              D8ERR_INVALIDCALL)
        << "truncated";
    // t still held the released texture before the call, so this shows that a failed create clears
    // the pointer.
    EXPECT_EQ(t, nullptr);
}

// A run-length picture of any claimed size in a few bytes: a palette and the end code.
std::vector<uint8_t> rleOfSize(int32_t width, int32_t height) {
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bpp = 8;
    spec.compression = 1;
    spec.palette = bmpw_Palette({200, 100, 50}, 256);
    spec.data = {0, 1};
    return bmpw_Build(spec);
}

TEST_F(DisplayDevice, TextureSourcesAreHeldToTheDeviceLimitBeforeDecoding) {
    D8Caps caps;
    dev->GetDeviceCaps(&caps);
    // The cases below are built around 2048, so another limit must stop the test here rather than
    // give misleading failures.
    ASSERT_EQ(caps.MaxTextureWidth, 2048u);
    const struct Case {
        const char* what;
        // A negative height means the rows are stored top-down; its size is what is held to the
        // limit, so -2049 is one too tall. INT_MIN has no positive counterpart in 32 bits, and
        // even reading the header refuses it.
        int32_t width, height;
        D8Result created;   // as a texture
        D8Result info;      // header only
    } cases[] = {
        {"as wide as the limit", 2048, 2, D8_OK, D8_OK},
        {"one wider", 2049, 2, D8ERR_INVALIDCALL, D8_OK},
        {"one taller", 2, -2049, D8ERR_INVALIDCALL, D8_OK},
        {"8192 x 8192 in a few bytes", 8192, 8192, D8ERR_INVALIDCALL, D8_OK},
        {"height INT_MIN", 16, INT_MIN, D8ERR_INVALIDCALL, D8ERR_INVALIDCALL},
        {"height -16 (top-down)", 16, -16, D8_OK, D8_OK},
    };
    for (const Case& c : cases) {
        // The file stays small whatever size it claims. 8192 x 8192 would take 256 MiB once
        // decoded to 32 bits, which is why the check has to come before decoding.
        const std::vector<uint8_t> bytes = rleOfSize(c.width, c.height);
        D8Texture* t = nullptr;
        EXPECT_EQ(dx_CreateTextureFromFileInMemoryEx(dev, bytes.data(), (uint32_t)bytes.size(), DX_DEFAULT, DX_DEFAULT,
                                                     1, 0, D8FMT_A8R8G8B8, D8POOL_MANAGED, DX_DEFAULT, DX_DEFAULT, 0,
                                                     nullptr, nullptr, &t),
                  c.created)
            << c.what;
        EXPECT_EQ(t != nullptr, c.created == D8_OK) << c.what;
        if (t) t->Release();
        DxImageInfo info{};
        // Reading the header does not involve a device, so sizes beyond the texture limit are
        // still reported.
        EXPECT_EQ(dx_GetImageInfoFromFileInMemory(bytes.data(), (uint32_t)bytes.size(), &info), c.info) << c.what;
    }
}

TEST_F(DisplayDevice, RenderToSurfaceDrawsIntoATextureThroughGl) {
    // The plain device from SetUp has to go before the GL one takes its place in dev and d3d.
    dev->Release();
    dev = nullptr;
    d3d->Release();
    open(true);
    D8Texture* rt = nullptr;
    ASSERT_EQ(dx_CreateTexture(dev, 16, 16, 1, D8USAGE_RENDERTARGET, D8FMT_A8R8G8B8, D8POOL_DEFAULT, &rt), D8_OK);
    DxRenderToSurface* rts = nullptr;
    ASSERT_EQ(dx_CreateRenderToSurface(dev, 16, 16, D8FMT_A8R8G8B8, false, 0, &rts), D8_OK);
    D8Surface* level = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D8_OK);
    D8Viewport vp = {0, 0, 16, 16, 0, 1};
    ASSERT_EQ(rts->BeginScene(level, &vp), D8_OK);
    // Cleared after BeginScene, so the blue goes into the texture and not into the back buffer.
    dev->Clear(0, nullptr, D8CLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    dev->SetRenderState(D8RS_Lighting, 0);
    dev->SetVertexShader(D8FVF_XYZRHW | D8FVF_DIFFUSE);
    // With rhw the positions are already in pixels, so no matrix applies: the strip covers x from
    // 0 to 8, the left half of the 16-pixel texture.
    TVertex q[4] = {{0, 0, 0, 1, 0xFF00FF00}, {8, 0, 0, 1, 0xFF00FF00}, {0, 16, 0, 1, 0xFF00FF00}, {8, 16, 0, 1, 0xFF00FF00}};
    dev->SetRenderState(D8RS_CullMode, D8CULL_NONE);
    ASSERT_EQ(dev->DrawPrimitiveUP(D8PT_TRIANGLESTRIP, 2, q, sizeof(TVertex)), D8_OK);
    ASSERT_EQ(rts->EndScene(), D8_OK);
    D8Surface* target = nullptr;
    dev->GetRenderTarget(&target);
    D8Surface* bb = nullptr;
    dev->GetBackBuffer(0, 0, &bb);
    EXPECT_EQ(target, bb) << "the back buffer is the target again";
    // Both getters handed out a reference, so each is given back even though they are the same
    // surface.
    target->Release();
    bb->Release();
    // Columns 2 and 12 are well away from the edge at 8, which allows a tolerance of 0.
    EXPECT_TRUE(pic_Near(level, 2, 8, 0x00FF00u, 0, "left half drawn"));
    EXPECT_TRUE(pic_Near(level, 12, 8, 0x0000FFu, 0, "right half cleared"));
    level->Release();
    rts->Release();
    rt->Release();
    // Counted after everything is released, so a default-pool surface still held by the
    // render-to-surface object would show up and block a later reset.
    EXPECT_EQ(dev->DefaultPoolCount(), 0u);
}

// A frame counts as finished once the device waited for the rasteriser before the
// next present: what a bench that only presents would time is the queue.
TEST_F(DisplayDevice, FramesPresentedWithoutAWaitCountAsUnfinished) {
    dev->Release();
    dev = nullptr;
    d3d->Release();
    open(true);
    // Settles whatever opening the device left unfinished. The tests then compare only differences
    // from before, not the counter's absolute value.
    dev->FinishFrame();
    const uint32_t before = pl_UnfinishedFrames();
    auto frame = [&] {
        dev->Clear(0, nullptr, D8CLEAR_TARGET, 0xFF102030u, 1.0f, 0);
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    };
    frame();
    frame();
    // The first frame was still unwaited for when the second was presented, so it is counted for
    // good; the second can still be settled.
    EXPECT_EQ(pl_UnfinishedFrames(), before + 2) << "one left behind, one open";
    dev->FinishFrame();
    // The wait settles the open frame only; the one left behind stays in the count.
    EXPECT_EQ(pl_UnfinishedFrames(), before + 1);
    frame();
    dev->FinishFrame();
    EXPECT_EQ(pl_UnfinishedFrames(), before + 1) << "a finished frame counts nothing";
    dev->Clear(0, nullptr, D8CLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    EXPECT_EQ(pl_UnfinishedFrames(), before + 2) << "drawing not yet waited for";
    D8Surface* back = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &back), D8_OK);
    back->SyncFromGpu();   // a read-back waits as well
    back->Release();
    EXPECT_EQ(pl_UnfinishedFrames(), before + 1);
}

TEST_F(DisplayDevice, MeshSubsetsWeldOptimiseAndClone) {
    // Matches the vertex format of the mesh below: position, normal and one texture coordinate
    // pair, eight floats in that order.
    struct V { float x, y, z, nx, ny, nz, u, v; };
    DxMesh* mesh = nullptr;
    ASSERT_EQ(dx_CreateMeshFVF(2, 6, DX_MESH_SYSTEMMEM, D8FVF_XYZ | D8FVF_NORMAL | D8FVF_TEX1, dev, &mesh), D8_OK);
    uint8_t* p = nullptr;
    mesh->LockVertexBuffer(0, &p);
    V* v = (V*)p;
    // Two triangles sharing an edge, written as six corners.
    const float pos[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    // The texture coordinates repeat the position and the normal is the same throughout, so
    // corners 3 and 5 equal corners 1 and 2 in every field and can merge even with all tolerances
    // at zero.
    for (int i = 0; i < 6; i++) v[i] = {pos[i][0], pos[i][1], 0, 0, 0, -1, pos[i][0], pos[i][1]};
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &p);
    for (uint16_t i = 0; i < 6; i++) ((uint16_t*)p)[i] = i;
    mesh->UnlockIndexBuffer();
    uint32_t* attr = nullptr;
    mesh->LockAttributeBuffer(0, &attr);
    // The first face gets the higher subset number, so sorting by attribute really has to swap the
    // faces.
    attr[0] = 1;
    attr[1] = 0;
    mesh->UnlockAttributeBuffer();

    DxWeldEpsilons eps{};
    std::vector<uint32_t> adj(6);
    ASSERT_EQ(dx_WeldVertices(mesh, 0, &eps, nullptr, adj.data(), nullptr, nullptr), D8_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 4u) << "the two shared corners are dropped";
    const uint16_t* ix = (const uint16_t*)nullptr;
    mesh->LockIndexBuffer(D8LOCK_READONLY, &p);
    ix = (const uint16_t*)p;
    // Corners 3 and 5 now point at the vertices kept from the first triangle.
    EXPECT_EQ(ix[3], 1);
    EXPECT_EQ(ix[5], 2);
    mesh->UnlockIndexBuffer();
    // There are three entries per face, one for each edge starting at that corner. Edge 0-1 has no
    // neighbour and is marked 0xFFFFFFFF.
    EXPECT_EQ(adj[1], 1u) << "edge 1-2 of face 0 borders face 1";
    EXPECT_EQ(adj[0], 0xFFFFFFFFu);

    ASSERT_EQ(mesh->OptimizeInplace(DX_MESHOPT_ATTRSORT | DX_MESHOPT_COMPACT, adj.data(), nullptr, nullptr, nullptr), D8_OK);
    ASSERT_EQ(mesh->AttributeTable().size(), 2u);
    EXPECT_EQ(mesh->AttributeTable()[0].AttribId, 0u);
    EXPECT_EQ(mesh->AttributeTable()[0].VertexCount, 3u);
    // The count spans the lowest to the highest vertex used, not the distinct ones. The face
    // sorted first takes vertices 0 to 2; the other shares two of those and adds vertex 3, so its
    // span is 0 to 3, which is four.
    EXPECT_EQ(mesh->AttributeTable()[1].VertexCount, 4u);

    DxMesh* clone = nullptr;
    ASSERT_EQ(mesh->CloneMeshFVF(DX_MESH_MANAGED | DX_MESH_WRITEONLY, D8FVF_XYZ | D8FVF_DIFFUSE, dev, &clone), D8_OK);
    // Position takes 12 bytes and the colour 4; normal and texture coordinates are dropped from
    // the clone.
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 16u);
    EXPECT_EQ(clone->AttributeTable().size(), 2u);
    dev->BeginScene();
    dev->ResetCalls();
    EXPECT_EQ(clone->DrawSubset(1), D8_OK);
    // A subset that does not exist is no error, but nothing is drawn: the counts below stay at
    // one.
    EXPECT_EQ(clone->DrawSubset(5), D8_OK);
    dev->EndScene();
    EXPECT_EQ(dev->PrimitivesDrawn(), 1u);
    EXPECT_EQ(dev->Calls(D8C_DrawIndexedPrimitive), 1u);
    dev->SetStreamSource(0, nullptr, 0);
    dev->SetIndices(nullptr, 0);
    clone->Release();
    mesh->Release();
}

TEST(DisplayMath, MatricesAndPlanesInRowVectorConvention) {
    D8Matrix t, r, m, inv, id;
    dx_MatrixTranslation(&t, 1, 2, 3);
    dx_MatrixRotationY(&r, 0.7f);
    dx_MatrixMultiply(&m, &r, &t); // rotate, then move
    D8Vec3 p = {1, 0, 0}, q;
    dx_Vec3TransformCoord(&q, &p, &m);
    // The rotation takes (1, 0, 0) to (cos, 0, -sin), and the move adds (1, 2, 3). In the other
    // order the move would be rotated as well.
    EXPECT_NEAR(q.x, 1 + std::cos(0.7f), 1e-5);
    EXPECT_NEAR(q.z, 3 - std::sin(0.7f), 1e-5);
    float det = 0;
    ASSERT_NE(dx_MatrixInverse(&inv, &det, &m), nullptr);
    // Rotation and translation keep volume, so the determinant is 1.
    EXPECT_NEAR(det, 1.0f, 1e-5);
    dx_MatrixMultiply(&id, &m, &inv);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_NEAR(id.m[i][j], i == j ? 1.0f : 0.0f, 1e-5);
    D8Matrix zero = {};
    // A matrix without an inverse is reported by a null return; the determinant pointer may be
    // null.
    EXPECT_EQ(dx_MatrixInverse(&inv, nullptr, &zero), nullptr);

    D8Matrix proj;
    dx_MatrixPerspectiveFovLH(&proj, 1.0f, 1.0f, 2.0f, 50.0f);
    D8Vec3 nearP = {0, 0, 2}, farP = {0, 0, 50};
    // The transform divides by w, which is what brings the near plane to depth 0 and the far plane
    // to 1.
    dx_Vec3TransformCoord(&q, &nearP, &proj);
    EXPECT_NEAR(q.z, 0.0f, 1e-6);
    dx_Vec3TransformCoord(&q, &farP, &proj);
    EXPECT_NEAR(q.z, 1.0f, 1e-6);

    D8Vec3 a = {0, 1, 0}, b = {0, 1, 1}, c = {1, 1, 0};
    D8Plane pl;
    // The points lie in the plane y = 1. Their order decides which way the normal points: (b - a)
    // x (c - a) is (0, 1, 0), so d is -1.
    dx_PlaneFromPoints(&pl, &a, &b, &c);
    EXPECT_NEAR(pl.b, 1.0f, 1e-6);
    EXPECT_NEAR(pl.d, -1.0f, 1e-6);
    D8Matrix refl;
    dx_MatrixReflect(&refl, &pl);
    D8Vec3 above = {2, 3, 4};
    dx_Vec3TransformCoord(&q, &above, &refl);
    // The point is 2 above the plane at y = 1, so its mirror image is 2 below it, at -1.
    EXPECT_NEAR(q.y, -1.0f, 1e-5);
    EXPECT_NEAR(q.x, 2.0f, 1e-5);
    // A plane moved up by 2: through the inverse transpose of the move.
    D8Matrix up, upInv, it;
    dx_MatrixTranslation(&up, 0, 2, 0);
    dx_MatrixInverse(&upInv, nullptr, &up);
    dx_MatrixTranspose(&it, &upInv);
    D8Plane moved;
    dx_PlaneTransform(&moved, &pl, &it);
    // The plane now lies at y = 3; x and z are arbitrary because the normal has no part in them.
    D8Vec3 onIt = {5, 3, -1};
    EXPECT_NEAR(dx_PlaneDotCoord(&moved, &onIt), 0.0f, 1e-5);
}

} // namespace
