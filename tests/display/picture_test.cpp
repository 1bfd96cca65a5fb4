// Draws through the GL device headless and checks the pixels read back.
#include "platform/d3d8.h"
#include "platform/d3dx.h"
#include "platform/window.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>

#include "tests/support/picture.h"

namespace {

// Member order has to follow the vertex format set before the draw: position, normal, one texture
// coordinate pair. The struct's size is passed as the stride, so an added member shifts what the
// device reads.
struct LitVertex { float x, y, z, nx, ny, nz, u, v; };
// x and y are already pixels and rhw is 1, so neither the matrices nor the light touch these
// corners. The colour is packed as alpha, red, green, blue from the top byte down.
struct ScreenVertex { float x, y, z, rhw; uint32_t color; };

class DisplayPicture : public ::testing::Test, protected PictureDevice {
protected:
    // A fatal failure here skips the test body, but GoogleTest still runs TearDown, so closeGl
    // also follows a device that did not open.
    void SetUp() override {
        ASSERT_TRUE(openGl({.title = "picture", .width = 128, .height = 128, .depthFormat = D8FMT_D24X8}));
    }
    void TearDown() override {
        keepOnFailure("display_picture_failed.bmp");
        closeGl();
    }
};

TEST_F(DisplayPicture, LitTexturedFoggedTrianglesAndBlendedScreenQuad) {
    // A 2 x 2 texture: red, green / blue, white.
    D8Texture* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D8FMT_A8R8G8B8, D8POOL_MANAGED, &tex), D8_OK);
    D8LockedRect lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D8_OK);
    uint32_t* row0 = (uint32_t*)lr.pBits;
    // Pitch counts bytes and may be more than the 8 bytes of two texels, so the step to the second
    // row is made on a byte pointer before the cast.
    uint32_t* row1 = (uint32_t*)((uint8_t*)lr.pBits + lr.Pitch);
    row0[0] = 0xFFFF0000; row0[1] = 0xFF00FF00; row1[0] = 0xFF0000FF; row1[1] = 0xFFFFFFFF;
    tex->UnlockRect(0);

    D8Matrix m;
    dev->SetTransform(D8TS_WORLD, dx_MatrixIdentity(&m));
    dev->SetTransform(D8TS_VIEW, dx_MatrixIdentity(&m));
    // A 90 degree view with aspect 1 reaches as far sideways as it is deep. At depth 10 that is x
    // -10..10, so the quad's x -10..0 falls on pixels 0..64.
    dev->SetTransform(D8TS_PROJECTION, dx_MatrixPerspectiveFovLH(&m, 3.14159265f / 2, 1.0f, 1.0f, 100.0f));
    // The clear colour's blue of 64 shows through the blended quad later and is part of its
    // expected pixel.
    ASSERT_EQ(dev->Clear(0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, 0xFF000040, 1.0f, 0), D8_OK);
    ASSERT_EQ(dev->BeginScene(), D8_OK);

    // Lit: one white directional light straight along +z onto the quad.
    D8Light light{};
    light.Type = D8LIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    dev->SetLight(0, &light);
    dev->LightEnable(0, true);
    // The empty braces zero the other material colours, so with ambient 0 the directional light
    // alone brightens the quad. Its normals face the light squarely, which gives full diffuse.
    D8Material mat{};
    mat.Diffuse = {1, 1, 1, 1};
    dev->SetMaterial(&mat);
    dev->SetRenderState(D8RS_Lighting, 1);
    dev->SetRenderState(D8RS_Ambient, 0);
    // Fogged: linear 5..15 in view depth, the quad at 10 gets half the fog colour (black).
    dev->SetRenderState(D8RS_Fog, 1);
    dev->SetRenderState(D8RS_FogVertexMode, D8FOG_LINEAR);
    dev->SetRenderState(D8RS_FogColor, 0xFF000000);
    // Render states are 32-bit integers, so the float distances are handed over as their bit
    // patterns. At depth 10 the factor is (15 - 10) / (15 - 5) = 0.5.
    dev->SetRenderState(D8RS_FogStart, d8_F2U(5.0f));
    dev->SetRenderState(D8RS_FogEnd, d8_F2U(15.0f));
    dev->SetRenderState(D8RS_CullMode, D8CULL_CCW);
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, D8TSS_ColorOp, D8TOP_MODULATE);
    dev->SetTextureStageState(0, D8TSS_ColorArg1, D8TA_TEXTURE);
    dev->SetTextureStageState(0, D8TSS_ColorArg2, D8TA_DIFFUSE);
    // A texel covers 32 x 64 pixels here. The checks at y 16 lie above the texel centre at y 32,
    // where linear filtering could mix in a neighbour; point sampling keeps the blocks flat.
    dev->SetTextureStageState(0, D8TSS_MinFilter, D8TEXF_POINT);
    dev->SetTextureStageState(0, D8TSS_MagFilter, D8TEXF_POINT);
    // Left half of the view at depth 10 (x -10..0, y -10..10), clockwise on screen.
    LitVertex q[6] = {
        {-10, 10, 10, 0, 0, -1, 0, 0}, {0, 10, 10, 0, 0, -1, 1, 0},  {-10, -10, 10, 0, 0, -1, 0, 1},
        {0, 10, 10, 0, 0, -1, 1, 0},   {0, -10, 10, 0, 0, -1, 1, 1}, {-10, -10, 10, 0, 0, -1, 0, 1}};
    dev->SetVertexShader(D8FVF_XYZ | D8FVF_NORMAL | D8FVF_TEX1);
    ASSERT_EQ(dev->DrawPrimitiveUP(D8PT_TRIANGLELIST, 2, q, sizeof(LitVertex)), D8_OK);

    // Pre-transformed, alpha-blended quad over the right half: half-transparent red.
    dev->SetRenderState(D8RS_Lighting, 0);
    dev->SetRenderState(D8RS_Fog, 0);
    dev->SetRenderState(D8RS_AlphaBlend, 1);
    // Source alpha 0x80 is 128/255, about 0.502. Red becomes 255 x 0.502 = 128 (0x80) and the
    // cleared blue 64 x 0.498 = 32 (0x20), hence 0x800020.
    dev->SetRenderState(D8RS_SrcBlend, D8BLEND_SRCALPHA);
    dev->SetRenderState(D8RS_DestBlend, D8BLEND_INVSRCALPHA);
    dev->SetTexture(0, nullptr);
    // The blend factor must come from the vertex colour, as no texture is bound any more to supply
    // an alpha.
    dev->SetTextureStageState(0, D8TSS_AlphaOp, D8TOP_SELECTARG2);
    dev->SetTextureStageState(0, D8TSS_AlphaArg2, D8TA_DIFFUSE);
    ScreenVertex s[4] = {{64, 0, 0.5f, 1, 0x80FF0000}, {128, 0, 0.5f, 1, 0x80FF0000},
                         {64, 128, 0.5f, 1, 0x80FF0000}, {128, 128, 0.5f, 1, 0x80FF0000}};
    dev->SetVertexShader(D8FVF_XYZRHW | D8FVF_DIFFUSE);
    ASSERT_EQ(dev->DrawPrimitiveUP(D8PT_TRIANGLESTRIP, 2, s, sizeof(ScreenVertex)), D8_OK);
    ASSERT_EQ(dev->EndScene(), D8_OK);
    // Triangles are counted, not draw calls: two from the list and two from the strip.
    EXPECT_EQ(dev->PrimitivesDrawn(), 4u);

    // The pixels are read before Present, after which the back buffer's contents need not survive.
    D8Surface* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
    // Left half: the texture's left column, lit fully and half fogged.
    EXPECT_TRUE(pic_Near(bb, 16, 16, 0x800000u, 4, "top left: red texel"));
    EXPECT_TRUE(pic_Near(bb, 48, 16, 0x008000u, 4, "top: green texel"));
    EXPECT_TRUE(pic_Near(bb, 16, 112, 0x000080u, 4, "bottom left: blue texel"));
    EXPECT_TRUE(pic_Near(bb, 48, 112, 0x808080u, 4, "bottom: white texel"));
    // Right half: half red over the clear colour (0, 0, 64).
    EXPECT_TRUE(pic_Near(bb, 96, 64, 0x800020u, 4, "blended quad"));
    const char* out = std::getenv("OST_PICTURE_BMP");
    std::string path = out ? out : "display_picture.bmp";
    EXPECT_TRUE(pic_Save(bb, path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    // A 24-bit BMP has 14 + 40 bytes of headers. A row is 128 x 3 = 384 bytes, a multiple of 4, so
    // no padding is added; another width could need some.
    EXPECT_EQ(std::ftell(f), 54 + 128 * 128 * 3);
    std::fclose(f);
    bb->Release();
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D8_OK);
    dev->SetTexture(0, nullptr);
    // This gives back the reference from CreateTexture while the device is still open, since
    // TearDown runs after the body.
    tex->Release();
}

} // namespace

namespace {

TEST_F(DisplayPicture, DebugFontDrawsItsGlyphs) {
    DxFont* font = nullptr;
    ASSERT_EQ(dx_CreateStockFont(dev, &font), D8_OK);
    dev->Clear(0, nullptr, D8CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(dev->BeginScene(), D8_OK);
    D8Rect rc = {10, 10, 127, 127};
    // The length -1 means the text ends at its null. The result is the height of the drawn line, 9
    // pixels.
    EXPECT_EQ(font->DrawText("I-", -1, &rc, DX_DT_LEFT | DX_DT_TOP | DX_DT_SINGLELINE, 0xFFFFFF00), 9);
    dev->EndScene();
    // Two cells of 6 pixels each, so the dash's cell starts at x 10 + 6 = 16, which the checks
    // below rely on.
    EXPECT_EQ(font->TextWidth("I-", -1), 12);
    D8Surface* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
    // "I": its bar is the glyph's middle column (x 2 of 5), rows 1..7 of the cell.
    EXPECT_TRUE(pic_Near(bb, 12, 14, 0xFFFF00u, 4, "stem of the I"));
    EXPECT_TRUE(pic_Near(bb, 11, 14, 0x000000u, 4, "beside the stem"));
    // "-": row 4 of the next cell, all five columns.
    EXPECT_TRUE(pic_Near(bb, 16 + 4, 14, 0xFFFF00u, 4, "the dash"));
    // y 12 is row 2 of the cell, two rows above the dash.
    EXPECT_TRUE(pic_Near(bb, 16 + 4, 12, 0x000000u, 4, "above the dash"));
    bb->Release();
    font->Release();
}

} // namespace
