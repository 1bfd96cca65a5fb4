// The fixed-function pipeline of the GL device, pixel by pixel where the
// device fixes the result: each scene is drawn headless through GL and
// checked, then drawn again on a recording device, which must count the same
// calls and primitives.
#include "platform/d3d8.h"
#include "platform/d3dx.h"
#include "platform/d3dx_mesh.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/headless_device.h"
#include "tests/support/picture.h"

namespace {

// Both devices are this wide and high. Half of it, 64, is the screen centre and the scale in the
// projection formulas below, so a change here would invalidate the pixel positions written out in
// the tests.
constexpr int kSize = 128;
constexpr float kPi = 3.14159265f;

// These structs are handed to the device as raw memory with sizeof as the stride, so their members
// must keep the order that the vertex format flags prescribe: position, rhw or normal, diffuse,
// specular, then texture coordinates.
struct FfLitVertex { float x, y, z, nx, ny, nz; };
struct TexVertex { float x, y, z, nx, ny, nz, u, v; };
struct FfScreenVertex { float x, y, z, rhw; uint32_t diffuse, specular; };
struct PlainVertex { float x, y, z; uint32_t diffuse; };

using Scene = std::function<void(D8Device*)>;

// Colours are compared as eight-digit hex text so that a failed check prints readable channels
// instead of a decimal number.
std::string hex(uint32_t c) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", c);
    return b;
}

// Owns the two devices a scene is drawn on: gl makes the pixels that tests look at, rec just
// counts. Both are opened anew for a test, with equal size and depth format, so that their
// counters can be compared.
class FixedFunction : public ::testing::Test {
protected:
    PictureDevice gl;
    HeadlessDevice rec;
    void SetUp() override {
        ASSERT_TRUE(gl.openGl({.title = "fixed function", .width = kSize, .height = kSize, .depthFormat = D8FMT_D24X8}));
        ASSERT_TRUE(rec.open({.width = kSize, .height = kSize, .depthFormat = D8FMT_D24X8}));
        // If the recorder had a GL context too, the comparison in draw would set two devices of
        // one kind against each other and prove little.
        ASSERT_FALSE(rec.dev->HasGl());
    }
    void TearDown() override {
        // The picture has to be saved while the device still exists, so this comes before closeGl.
        gl.keepOnFailure("fixed_function_failed.bmp");
        gl.closeGl();
        rec.close();
    }

    // Draws the scene on both devices (cleared first) and compares what
    // they counted.
    void draw(const Scene& scene, uint32_t clear = 0xFF000000u) {
        // The scene runs twice, first on gl and then on rec, so it must create and release its own
        // resources and use nothing but the device passed in. Render states outlast a draw: only
        // the counters and the buffers are reset here, which is why scenes put back the states
        // they change.
        for (D8Device* d : {gl.dev, rec.dev}) {
            d->ResetCalls();
            d->Clear(0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, clear, 1.0f, 0);
            ASSERT_EQ(d->BeginScene(), D8_OK);
            // An ASSERT that fails inside the scene returns from the scene alone; EndScene and the
            // comparison below still run.
            scene(d);
            ASSERT_EQ(d->EndScene(), D8_OK);
        }
        for (uint32_t c = 0; c < D8C_Count; c++)
            EXPECT_EQ(gl.dev->Calls(D8Call(c)), rec.dev->Calls(D8Call(c))) << "call counter " << c;
        EXPECT_EQ(gl.dev->PrimitivesDrawn(), rec.dev->PrimitivesDrawn());
        // Two empty scenes would agree on their counts as well, so at least one primitive is
        // required.
        EXPECT_GT(gl.dev->PrimitivesDrawn(), 0u);
    }
    // The GL back buffer's pixel as 0xRRGGBB.
    uint32_t pixel(int x, int y) {
        D8Surface* bb = gl.backBuffer();
        EXPECT_NE(bb, nullptr);
        // This value has a non-zero top byte, so it cannot equal a 0xRRGGBB colour and a missing
        // back buffer does not pass for black.
        if (!bb) return 0xDEADBEEFu;
        const uint32_t c = pic_Pixel(bb, x, y);
        bb->Release();
        return c;
    }
    // Whether the GL back buffer's pixel is within tol of rgb (0xRRGGBB), or of (r, g, b).
    ::testing::AssertionResult near(int x, int y, uint32_t rgb, int tol, const std::string& what) {
        // The back buffer comes with a reference that has to be given back once the pixel is read.
        // The top byte of rgb is masked off below, so callers may pass ARGB texel colours
        // unchanged.
        D8Surface* bb = gl.backBuffer();
        if (!bb) return ::testing::AssertionFailure() << what << ": no back buffer";
        ::testing::AssertionResult result = pic_Near(bb, x, y, rgb & 0xFFFFFFu, tol, what.c_str());
        bb->Release();
        return result;
    }
    ::testing::AssertionResult near(int x, int y, int r, int g, int b, int tol, const std::string& what) {
        // The channels must lie in 0 to 255; a larger one would spill into its neighbour, a
        // negative one into the higher channels.
        return near(x, y, uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b), tol, what);
    }
};

// A view straight down +z with a 90 degree field: (x, y, z) lands on pixel
// (64 + 64 x / z, 64 - 64 y / z).
void perspective(D8Device* d, float zn, float zf) {
    D8Matrix m;
    d->SetTransform(D8TS_WORLD, dx_MatrixIdentity(&m));
    d->SetTransform(D8TS_VIEW, dx_MatrixIdentity(&m));
    // Half of the 90 degree field is 45 degrees, whose tangent is 1, so the picture's edges lie at
    // x = z and x = -z. A point at x 1, z 2 lands on 64 + 32 = 96.
    d->SetTransform(D8TS_PROJECTION, dx_MatrixPerspectiveFovLH(&m, kPi / 2, 1.0f, zn, zf));
}

// The x at depth z whose picture is the centre of pixel column px (and,
// negated, of row px).
float onPixel(int px, float z) { return (px + 0.5f - 64) * z / 64; }

// A square facing the camera, clockwise on screen: top left, top right,
// bottom right, bottom left; drawn as (0, 1, 2) and (0, 2, 3).
void litSquare(D8Device* d, float cx, float cy, float z, float s) {
    // The normals point back at the camera in the origin, where the tests also put their lights.
    // The diagonal shared by the two triangles runs from top left to bottom right, and litCentre
    // averages exactly those two corners; another split would need another formula there.
    FfLitVertex v[4] = {{cx - s, cy + s, z, 0, 0, -1}, {cx + s, cy + s, z, 0, 0, -1},
                      {cx + s, cy - s, z, 0, 0, -1}, {cx - s, cy - s, z, 0, 0, -1}};
    const uint16_t ix[6] = {0, 1, 2, 0, 2, 3};
    d->SetVertexShader(D8FVF_XYZ | D8FVF_NORMAL);
    d->DrawIndexedPrimitiveUP(D8PT_TRIANGLELIST, 0, 4, 2, ix, D8FMT_INDEX16, v, sizeof(FfLitVertex));
}

void screenQuad(D8Device* d, float l, float t, float r, float b, uint32_t diffuse, uint32_t specular = 0,
                float z = 0.5f) {
    // Strip order: top left, top right, bottom left, bottom right, which makes the first triangle
    // clockwise on screen. The coordinates are already pixels, rhw 1 keeps the interpolation
    // linear, and z 0.5 passes the depth test against the 1.0 that draw clears to.
    FfScreenVertex v[4] = {{l, t, z, 1, diffuse, specular}, {r, t, z, 1, diffuse, specular},
                         {l, b, z, 1, diffuse, specular}, {r, b, z, 1, diffuse, specular}};
    d->SetVertexShader(D8FVF_XYZRHW | D8FVF_DIFFUSE | D8FVF_SPECULAR);
    d->DrawPrimitiveUP(D8PT_TRIANGLESTRIP, 2, v, sizeof(FfScreenVertex));
}

// The fixed-function diffuse term of one light at a vertex (normal n).
float lightAt(const D8Light& l, D8Vec3 p, D8Vec3 n) {
    D8Vec3 d = {l.Position.x - p.x, l.Position.y - p.y, l.Position.z - p.z};
    float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Range is a hard limit, not a fade: just inside it the attenuation still applies in full, and
    // beyond it the light adds nothing.
    if (dist > l.Range) return 0.0f;
    D8Vec3 L = {d.x / dist, d.y / dist, d.z / dist};
    // With the point light's factors 0.2 and 0.03, a distance of 15 gives 1 / (0.2 + 0.45) = 1.54.
    // The result may exceed 1; the limit is applied later, to the vertex colour.
    float att = 1.0f / (l.Attenuation0 + l.Attenuation1 * dist + l.Attenuation2 * dist * dist);
    if (l.Type == D8LIGHT_SPOT) {
        // L points from the vertex to the light, so the minus turns it into the beam's own sense
        // and rho is the cosine of the angle off the axis. Direction must have unit length for
        // that to hold.
        float rho = -(L.x * l.Direction.x + L.y * l.Direction.y + L.z * l.Direction.z);
        // Theta and Phi are full cone angles, hence the halves. For cones of 20 and 40 degrees the
        // limits are cos 10 = 0.985 and cos 20 = 0.940; a vertex 15 degrees off the axis has rho
        // 0.966 and gets (0.966 - 0.940) / 0.045, about 0.58.
        float inner = std::cos(l.Theta / 2), outer = std::cos(l.Phi / 2);
        att *= rho > inner ? 1.0f : rho <= outer ? 0.0f : std::pow((rho - outer) / (inner - outer), l.Falloff);
    }
    // A surface turned away from the light has a negative cosine, which counts as no light rather
    // than taking some away.
    return std::max(0.0f, n.x * L.x + n.y * L.y + n.z * L.z) * att;
}

// The colour at the centre of a lit square: halfway along the diagonal
// shared by its two triangles, between two Gouraud-shaded corners.
int litCentre(const D8Light& l, float cx, float cy, float z, float s, float material) {
    // The limit belongs to the corner, before the averaging, because vertex colours saturate
    // before they are interpolated. Corners worth 0.8 and 1.4 meet at 0.9 of full brightness;
    // limiting after the average would give 1.
    auto corner = [&](float x, float y) {
        return std::min(1.0f, material * lightAt(l, {x, y, z}, {0, 0, -1})) * 255.0f;
    };
    return (int)std::lround((corner(cx - s, cy + s) + corner(cx + s, cy - s)) / 2);
}

void lightScene(D8Device* d, const D8Light& l, float material) {
    perspective(d, 1.0f, 200.0f);
    // Zeroed ambient, specular and emissive parts, together with the ambient state set to 0 below,
    // leave the diffuse term alone, the one part that lightAt works out.
    D8Material m{};
    m.Diffuse = {material, material, material, 1};
    d->SetMaterial(&m);
    d->SetLight(0, &l);
    // Light 0 stays on after this returns; callers switch it off at the end of their scene.
    d->LightEnable(0, true);
    d->SetRenderState(D8RS_Lighting, 1);
    d->SetRenderState(D8RS_Ambient, 0);
    d->SetTexture(0, nullptr);
}

TEST_F(FixedFunction, TheBackBufferIsTheWindowsOwnFramebuffer) {
    EXPECT_TRUE(gl.dev->DrawsToWindow());
    EXPECT_FALSE(rec.dev->DrawsToWindow());
}

TEST_F(FixedFunction, TexturedCubeShowsEachTexelInPlaceAfterWeld) {
    // 4 x 4 texels, each its own colour.
    auto texel = [](int i, int j) { return 0xFF000000u | (uint32_t)(40 + 60 * i) << 16 | (uint32_t)(40 + 60 * j) << 8 | 0x80; };
    // A cube of 6 faces of 2 triangles written as 36 corners; welding leaves
    // the 4 corners of each face (24), as position, normal and texture
    // coordinates differ between faces.
    const float faces[6][3][3] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
                                  {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                                  {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
    // The mesh is built, welded and drawn within the scene, once for each device, as its buffers
    // belong to the device that made them.
    draw([&](D8Device* d) {
        D8Texture* tex = nullptr;
        ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, D8FMT_A8R8G8B8, D8POOL_MANAGED, &tex), D8_OK);
        D8LockedRect lr;
        tex->LockRect(0, &lr, nullptr, 0);
        // Rows are stepped by the pitch in bytes, which may be larger than the width times 4.
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++) ((uint32_t*)((uint8_t*)lr.pBits + j * lr.Pitch))[i] = texel(i, j);
        tex->UnlockRect(0);
        DxMesh* mesh = nullptr;
        ASSERT_EQ(dx_CreateMeshFVF(12, 36, DX_MESH_MANAGED, D8FVF_XYZ | D8FVF_NORMAL | D8FVF_TEX1, d, &mesh), D8_OK);
        uint8_t* p = nullptr;
        mesh->LockVertexBuffer(0, &p);
        TexVertex* v = (TexVertex*)p;
        // Position along the face's right and up axes, then u and v. The six entries are two
        // triangles, so entries 0 and 3 repeat the top left corner and 2 and 4 the bottom right.
        const float corner[6][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
        for (int f = 0; f < 6; f++)
            for (int k = 0; k < 6; k++) {
                // A face is given as normal, right and up. The corner is normal + a * right + b *
                // up, moved 3 along z, which centres the cube at depth 3. For the front face,
                // normal (0, 0, -1), the depth is 3 - 1 = 2.
                const float* n = faces[f][0]; const float* r = faces[f][1]; const float* u = faces[f][2];
                float a = corner[k][0], b = corner[k][1];
                *v++ = {n[0] + a * r[0] + b * u[0], n[1] + a * r[1] + b * u[1], 3 + n[2] + a * r[2] + b * u[2],
                        n[0], n[1], n[2], corner[k][2], corner[k][3]};
            }
        mesh->UnlockVertexBuffer();
        mesh->LockIndexBuffer(0, &p);
        // Before the weld each corner has a vertex of its own, so the indices simply count up; the
        // weld is what makes triangles share vertices.
        for (uint16_t i = 0; i < 36; i++) ((uint16_t*)p)[i] = i;
        mesh->UnlockIndexBuffer();
        // Zero tolerances merge corners that agree in all their components and no others. That
        // removes the two repeats of a face, so six faces keep 6 * 4 = 24 of the 36 vertices.
        DxWeldEpsilons eps{};
        ASSERT_EQ(dx_WeldVertices(mesh, 0, &eps, nullptr, nullptr, nullptr, nullptr), D8_OK);
        EXPECT_EQ(mesh->GetNumVertices(), 24u);
        perspective(d, 1.0f, 100.0f);
        d->SetRenderState(D8RS_Lighting, 0);
        d->SetTexture(0, tex);
        EXPECT_EQ(mesh->DrawSubset(0), D8_OK);
        // Texture, stream and indices are unbound before they are released, so nothing drawn later
        // on this device can still refer to them.
        d->SetTexture(0, nullptr);
        d->SetStreamSource(0, nullptr, 0);
        d->SetIndices(nullptr, 0);
        mesh->Release();
        tex->Release();
    });
    // The front face (z 2) covers pixels 32 .. 95; texel (i, j) fills 16 x 16 of them.
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            uint32_t c = texel(i, j);
            for (int dy : {-6, 6})
                for (int dx : {-6, 6}) {
                    // The middle of texel (0, 0) is pixel 40, as its block starts at 32 and is 16
                    // wide. Steps of 6 to both sides reach 34 and 46, near the edges but clear of
                    // them, so a shift of a few pixels would show.
                    int x = 40 + 16 * i + dx, y = 40 + 16 * j + dy;
                    EXPECT_TRUE(near(x, y, c, 0,
                                     "texel " + std::to_string(i) + "," + std::to_string(j) + " at pixel " +
                                             std::to_string(x) + "," + std::to_string(y)));
                }
        }
    // The far faces shrink towards the centre: the back one at depth 4 covers just 48 to 80. Pixel
    // 20 must therefore still have the clear colour.
    EXPECT_TRUE(near(20, 64, 0, 0, 0, 0, "beside the cube"));
}

TEST_F(FixedFunction, CullingByScreenWindingOnTheBackBufferAndARenderTarget) {
    struct Case { uint32_t cull; bool clockwiseDrawn, counterDrawn; } cases[] = {
        {D8CULL_CCW, true, false}, {D8CULL_CW, false, true}, {D8CULL_NONE, true, true}};
    // Both kinds of target are tested because GL counts rows from the bottom. An image flipped on
    // its way to a texture reverses the winding on screen, and culling would then drop the wrong
    // side.
    for (bool target : {false, true})
        for (const Case& c : cases) {
            std::vector<uint32_t> got(2);
            auto scene = [&](D8Device* d) {
                D8Texture* rt = nullptr;
                D8Surface *level = nullptr, *back = nullptr, *depth = nullptr;
                if (target) {
                    ASSERT_EQ(d->CreateTexture(kSize, kSize, 1, D8USAGE_RENDERTARGET, D8FMT_X8R8G8B8, D8POOL_DEFAULT, &rt), D8_OK);
                    rt->GetSurfaceLevel(0, &level);
                    // The current target and depth buffer are remembered so that they can be put
                    // back; each comes with a reference to release.
                    d->GetRenderTarget(&back);
                    d->GetDepthStencilSurface(&depth);
                    d->SetRenderTarget(level, nullptr);
                    // The clear in draw went to the back buffer. The new texture needs its own
                    // before its pixels can be compared with black.
                    d->Clear(0, nullptr, D8CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
                }
                d->SetRenderState(D8RS_CullMode, c.cull);
                d->SetRenderState(D8RS_Lighting, 0);
                d->SetTexture(0, nullptr);
                d->SetVertexShader(D8FVF_XYZRHW | D8FVF_DIFFUSE | D8FVF_SPECULAR);
                // Left: clockwise on screen (y down); right: counter-clockwise.
                FfScreenVertex cw[3] = {{10, 10, 0.5f, 1, 0xFFFF0000, 0}, {60, 10, 0.5f, 1, 0xFFFF0000, 0},
                                      {10, 60, 0.5f, 1, 0xFFFF0000, 0}};
                FfScreenVertex ccw[3] = {{70, 10, 0.5f, 1, 0xFF00FF00, 0}, {70, 60, 0.5f, 1, 0xFF00FF00, 0},
                                       {120, 10, 0.5f, 1, 0xFF00FF00, 0}};
                d->DrawPrimitiveUP(D8PT_TRIANGLELIST, 1, cw, sizeof(FfScreenVertex));
                d->DrawPrimitiveUP(D8PT_TRIANGLELIST, 1, ccw, sizeof(FfScreenVertex));
                if (target) {
                    // The back buffer is bound again before the level is read and released, so the
                    // device no longer draws to the texture when it goes.
                    d->SetRenderTarget(back, depth);
                    // The recorder has no pixels. As it runs second, reading here without this
                    // check would overwrite what GL produced.
                    if (d->HasGl()) {
                        got[0] = pic_Pixel(level, 20, 20);
                        got[1] = pic_Pixel(level, 80, 20);
                    }
                    back->Release();
                    depth->Release();
                    level->Release();
                    rt->Release();
                }
                // The other scenes are drawn with clockwise faces and rely on this mode.
                d->SetRenderState(D8RS_CullMode, D8CULL_CCW);
            };
            draw(scene);
            if (!target) {
                got[0] = pixel(20, 20);
                got[1] = pixel(80, 20);
            }
            std::string where = std::string(target ? "render target" : "back buffer") + ", cull " +
                                std::to_string(c.cull);
            EXPECT_EQ(hex(got[0]), hex(c.clockwiseDrawn ? 0xFF0000u : 0u)) << where << ", clockwise face at (20, 20)";
            EXPECT_EQ(hex(got[1]), hex(c.counterDrawn ? 0x00FF00u : 0u)) << where << ", counter-clockwise face at (80, 20)";
        }
}

TEST_F(FixedFunction, PointLightWithRangeLightsInsideOnly) {
    D8Light l{};
    l.Type = D8LIGHT_POINT;
    l.Diffuse = {1, 1, 1, 1};
    l.Position = {0, 0, 0};
    l.Range = 30.0f;
    l.Attenuation0 = 0.2f;
    l.Attenuation1 = 0.03f;
    for (float z : {6.0f, 15.0f, 25.0f, 29.0f, 31.0f, 80.0f}) {
        // The size grows with the distance, so the square covers the same pixels throughout: 0.15
        // * 64 = 9.6 to either side of the centre.
        float s = 0.15f * z;
        // The centre of pixel 64 is half a pixel off the axis, at depth 6 that is 0.5 * 6 / 64 =
        // 0.047. Aiming there puts the sampled pixel right on the diagonal that litCentre
        // describes.
        const float c = onPixel(64, z);
        draw([&](D8Device* d) {
            lightScene(d, l, 0.5f);
            litSquare(d, c, -c, z, s);
            d->LightEnable(0, false);
        });
        // At depth 15 the two corners are worth about 190 and 188, so 189 is expected. At 29 the
        // farther corner is 29.71 away and still lit; at 31 the range has been passed and the
        // result must be exactly black.
        int want = litCentre(l, c, -c, z, s, 0.5f);
        if (z > 30) {
            EXPECT_EQ(want, 0);
        }
        // The square's corners lie a little farther than its centre.
        EXPECT_TRUE(near(64, 64, want, want, want, z > 30 ? 0 : 4, "square at distance " + std::to_string(z)));
    }
}

TEST_F(FixedFunction, SpotLightConeAndFalloff) {
    D8Light l{};
    l.Type = D8LIGHT_SPOT;
    l.Diffuse = {1, 1, 1, 1};
    l.Position = {0, 0, 0};
    l.Direction = {0, 0, 1};
    l.Range = 100.0f;
    l.Attenuation0 = 1.0f;
    l.Theta = 20.0f * kPi / 180;
    l.Phi = 40.0f * kPi / 180;
    l.Falloff = 1.0f;
    const float z = 20.0f, s = 1.5f;
    // Squares about 0, 15 and 30 degrees off the axis, centred on pixel
    // centres (64, 81 and 101 of row 64).
    const int columns[] = {64, 81, 101};
    draw([&](D8Device* d) {
        lightScene(d, l, 1.0f);
        // The inner cone ends 10 degrees off the axis and the outer one at 20, so the three
        // squares fall inside, between and outside. Column 81 is at x = 17.5 * 20 / 64 = 5.47,
        // about 15 degrees.
        for (int px : columns) litSquare(d, onPixel(px, z), -onPixel(64, z), z, s);
        d->LightEnable(0, false);
    });
    std::vector<int> want;
    for (int px : columns) {
        // For the middle square the near corner gives about 216 and the far one, almost at the
        // outer cone, about 9, which makes 113 at the centre. A fully dark square is allowed no
        // tolerance.
        want.push_back(litCentre(l, onPixel(px, z), -onPixel(64, z), z, s, 1.0f));
        EXPECT_TRUE(near(px, 64, want.back(), want.back(), want.back(), want.back() ? 4 : 0,
                   "square at column " + std::to_string(px)));
    }
    // Inside the inner cone fully lit, beyond the outer one dark, between them partly.
    EXPECT_GT(want[0], 250);
    // These limits check the computed values themselves, so the comparison above cannot pass with
    // a model that puts the three squares in the same zone.
    EXPECT_GT(want[1], 40);
    EXPECT_LT(want[1], 200);
    EXPECT_EQ(want[2], 0);
}

TEST_F(FixedFunction, AlphaTestAgainstTheReference) {
    struct Case { uint32_t func; uint32_t alpha; bool drawn; } cases[] = {
        {D8CMP_GREATER, 129, true},       {D8CMP_GREATER, 128, false}, {D8CMP_GREATEREQUAL, 128, true},
        {D8CMP_GREATEREQUAL, 127, false}, {D8CMP_LESS, 127, true},     {D8CMP_LESS, 128, false},
        {D8CMP_EQUAL, 128, true},         {D8CMP_NOTEQUAL, 128, false}};
    draw([&](D8Device* d) {
        d->SetRenderState(D8RS_Lighting, 0);
        d->SetTexture(0, nullptr);
        // Without a texture the stage has to take its alpha from the vertex colour, or the test
        // would not see the alpha values of the cases.
        d->SetTextureStageState(0, D8TSS_AlphaOp, D8TOP_SELECTARG2);
        d->SetTextureStageState(0, D8TSS_AlphaArg2, D8TA_DIFFUSE);
        d->SetRenderState(D8RS_AlphaTest, 1);
        d->SetRenderState(D8RS_AlphaRef, 128);
        int i = 0;
        // Eight quads of 16 pixels fill the 128 columns exactly. The alphas sit at the reference
        // and one step beside it, where a strict comparison and one that includes equality differ.
        for (const Case& c : cases) {
            d->SetRenderState(D8RS_AlphaFunc, c.func);
            float x = (float)(i++ * 16);
            screenQuad(d, x, 0, x + 16, 16, c.alpha << 24 | 0xFFFFFF);
        }
        d->SetRenderState(D8RS_AlphaTest, 0);
        // Alpha comes from the first argument again, as the scenes that follow expect.
        d->SetTextureStageState(0, D8TSS_AlphaOp, D8TOP_SELECTARG1);
    });
    int i = 0;
    for (const Case& c : cases) {
        int v = c.drawn ? 255 : 0;
        EXPECT_TRUE(near(i++ * 16 + 8, 8, v, v, v, 0,
                   "function " + std::to_string(c.func) + ", alpha " + std::to_string(c.alpha)));
    }
}

TEST_F(FixedFunction, BlendingFactorsAndOperations) {
    const uint32_t dst = 0xFF402010u, src = 0x80806040u;   // source alpha 128
    // Source (128, 96, 64) over target (64, 32, 16). Translucent red is about 128 / 2 + 64 / 2 =
    // 96, and subtracting gives 128 - 64 = 64. The reverse would be negative and stops at 0.
    // Operations 1 to 5 are named in the last column.
    struct Case { uint32_t srcBlend, dstBlend, op; int r, g, b; const char* what; } cases[] = {
        {D8BLEND_SRCALPHA, D8BLEND_INVSRCALPHA, 1, 96, 64, 40, "translucent"},
        {D8BLEND_ONE, D8BLEND_ONE, 1, 192, 128, 80, "additive"},
        {D8BLEND_ONE, D8BLEND_ONE, 2, 64, 64, 48, "subtract"},
        {D8BLEND_ONE, D8BLEND_ONE, 3, 0, 0, 0, "reverse subtract"},
        {D8BLEND_ONE, D8BLEND_ONE, 4, 64, 32, 16, "minimum"},
        {D8BLEND_ONE, D8BLEND_ONE, 5, 128, 96, 64, "maximum"}};
    // The target colour is laid down by the clear, passed as the second argument of draw, so the
    // quads blend with a known background.
    draw(
        [&](D8Device* d) {
            d->SetRenderState(D8RS_Lighting, 0);
            d->SetTexture(0, nullptr);
            d->SetTextureStageState(0, D8TSS_AlphaOp, D8TOP_SELECTARG2);
            d->SetTextureStageState(0, D8TSS_AlphaArg2, D8TA_DIFFUSE);
            d->SetRenderState(D8RS_AlphaBlend, 1);
            int i = 0;
            for (const Case& c : cases) {
                d->SetRenderState(D8RS_SrcBlend, c.srcBlend);
                d->SetRenderState(D8RS_DestBlend, c.dstBlend);
                d->SetRenderState(D8RS_BlendOp, c.op);
                float x = (float)(i++ * 20);
                screenQuad(d, x, 0, x + 20, 20, src);
            }
            d->SetRenderState(D8RS_AlphaBlend, 0);
            d->SetRenderState(D8RS_BlendOp, 1);
            d->SetTextureStageState(0, D8TSS_AlphaOp, D8TOP_SELECTARG1);
        },
        dst);
    int i = 0;
    for (const Case& c : cases) {
        // One step of tolerance is needed because alpha 128 / 255 is slightly more than a half.
        EXPECT_TRUE(near(i * 20 + 10, 10, c.r, c.g, c.b, 1, c.what));
        i++;
    }
    EXPECT_TRUE(near(64, 100, 0x40, 0x20, 0x10, 0, "outside the quads"));
}

TEST_F(FixedFunction, TextureStageOperations) {
    // Arguments: texture factor t, diffuse d, specular s (also the third
    // argument), without a texture.
    const uint32_t tf = 0x80CC6633, diffuse = 0x408040FF, specular = 0xC04080C0;
    auto unit = [](uint32_t c, int shift) { return (float)((c >> shift) & 255) / 255.0f; };
    // One operation with its two arguments and f, the expected result for a single channel from 0
    // to 1. For modulate 2x in red, t is 204 / 255 = 0.8 and d is 128 / 255 = 0.502, so f gives
    // 0.803, or 205. Values outside the range are limited by the check below, not by f.
    struct Case {
        uint32_t op, a1, a2;
        float (*f)(float t, float d, float s);
        const char* what;
    } cases[] = {
        {D8TOP_MODULATE2X, D8TA_TFACTOR, D8TA_DIFFUSE, [](float t, float d, float) { return t * d * 2; }, "modulate 2x"},
        {D8TOP_ADDSIGNED, D8TA_TFACTOR, D8TA_DIFFUSE, [](float t, float d, float) { return t + d - 0.5f; }, "add signed"},
        {D8TOP_SUBTRACT, D8TA_TFACTOR, D8TA_DIFFUSE, [](float t, float d, float) { return t - d; }, "subtract"},
        {D8TOP_ADDSMOOTH, D8TA_TFACTOR, D8TA_DIFFUSE, [](float t, float d, float) { return t + d - t * d; }, "add smooth"},
        {D8TOP_BLENDDIFFUSEALPHA, D8TA_TFACTOR, D8TA_SPECULAR,
         [](float t, float, float s) { return t * 0.25f + s * 0.75f; }, "blend by diffuse alpha"},
        {D8TOP_MULTIPLYADD, D8TA_TFACTOR, D8TA_DIFFUSE, [](float t, float d, float s) { return s + t * d; }, "multiply add"},
        {D8TOP_LERP, D8TA_TFACTOR, D8TA_DIFFUSE, [](float t, float d, float s) { return s * t + (1 - s) * d; }, "lerp"},
        {D8TOP_SELECTARG1, D8TA_TFACTOR | D8TA_COMPLEMENT, D8TA_DIFFUSE, [](float t, float, float) { return 1 - t; },
         "complement"},
    };
    draw([&](D8Device* d) {
        d->SetRenderState(D8RS_Lighting, 0);
        d->SetTexture(0, nullptr);
        d->SetRenderState(D8RS_TextureFactor, tf);
        int i = 0;
        for (const Case& c : cases) {
            d->SetTextureStageState(0, D8TSS_ColorOp, c.op);
            d->SetTextureStageState(0, D8TSS_ColorArg1, c.a1);
            d->SetTextureStageState(0, D8TSS_ColorArg2, c.a2);
            // The third argument is set for all cases, though just multiply add and lerp make use
            // of it.
            d->SetTextureStageState(0, D8TSS_ColorArg0, D8TA_SPECULAR);
            // Two rows of four tiles, 32 pixels each: case 5 lands at column 1 of row 1, so at
            // (32, 32).
            float x = (float)(i % 4 * 32), y = (float)(i / 4 * 32);
            screenQuad(d, x, y, x + 32, y + 32, diffuse, specular);
            i++;
        }
        // Back to texture times current colour, which textured scenes depend on.
        d->SetTextureStageState(0, D8TSS_ColorOp, D8TOP_MODULATE);
        d->SetTextureStageState(0, D8TSS_ColorArg1, D8TA_TEXTURE);
        d->SetTextureStageState(0, D8TSS_ColorArg2, D8TA_CURRENT);
    });
    int i = 0;
    for (const Case& c : cases) {
        int want[3];
        for (int k = 0; k < 3; k++) {
            // Red, green and blue sit at bits 16, 8 and 0.
            int sh = 16 - 8 * k;
            float v = c.f(unit(tf, sh), unit(diffuse, sh), unit(specular, sh));
            // The device limits a stage's result to 0 to 1. Subtract in blue is 0.2 - 1 and has to
            // come out as 0.
            want[k] = (int)std::lround(std::clamp(v, 0.0f, 1.0f) * 255);
        }
        EXPECT_TRUE(near(i % 4 * 32 + 16, i / 4 * 32 + 16, want[0], want[1], want[2], 2, c.what));
        i++;
    }
}

TEST_F(FixedFunction, MipLevelChosenByDistance) {
    // A 64 x 64 texture whose levels are solid red, green, blue, yellow, ...
    const uint32_t levels[7] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF};
    // A 2 x 2 square at depth z covers 128 / z pixels: 64 texels over 32 pixels
    // take level 1, over 16 level 2, over 8 level 3.
    struct Case { float z; int level; } cases[] = {{2, 0}, {4, 1}, {8, 2}, {16, 3}};
    for (const Case& c : cases) {
        draw([&](D8Device* d) {
            D8Texture* tex = nullptr;
            // A level count of 0 asks for the full chain: 64, 32, 16, 8, 4, 2, 1, which is seven
            // levels.
            ASSERT_EQ(d->CreateTexture(64, 64, 0, 0, D8FMT_A8R8G8B8, D8POOL_MANAGED, &tex), D8_OK);
            ASSERT_EQ(tex->GetLevelCount(), 7u);
            for (uint32_t lv = 0; lv < 7; lv++) {
                D8LockedRect lr;
                tex->LockRect(lv, &lr, nullptr, 0);
                uint32_t n = 64 >> lv;
                for (uint32_t y = 0; y < n; y++)
                    for (uint32_t x = 0; x < n; x++) ((uint32_t*)((uint8_t*)lr.pBits + y * lr.Pitch))[x] = levels[lv];
                tex->UnlockRect(lv);
            }
            perspective(d, 1.0f, 100.0f);
            d->SetRenderState(D8RS_Lighting, 0);
            d->SetTexture(0, tex);
            // Point filtering takes one level whole. A linear mip filter could mix two neighbours,
            // and the colour would no longer name a level.
            d->SetTextureStageState(0, D8TSS_MinFilter, D8TEXF_POINT);
            d->SetTextureStageState(0, D8TSS_MipFilter, D8TEXF_POINT);
            TexVertex v[4] = {{-1, 1, c.z, 0, 0, -1, 0, 0}, {1, 1, c.z, 0, 0, -1, 1, 0},
                              {-1, -1, c.z, 0, 0, -1, 0, 1}, {1, -1, c.z, 0, 0, -1, 1, 1}};
            d->SetVertexShader(D8FVF_XYZ | D8FVF_NORMAL | D8FVF_TEX1);
            d->DrawPrimitiveUP(D8PT_TRIANGLESTRIP, 2, v, sizeof(TexVertex));
            d->SetTextureStageState(0, D8TSS_MipFilter, D8TEXF_NONE);
            d->SetTexture(0, nullptr);
            tex->Release();
        });
        uint32_t want = levels[c.level];
        // At depth 16 the square is just 8 pixels wide, from 60 to 67, so 66 is still inside it
        // while staying off the edge between the two triangles.
        EXPECT_TRUE(near(64 + 2, 64 + 2, want, 0,
                         "square at depth " + std::to_string((int)c.z) + " (level " + std::to_string(c.level) + ")"));
    }
}

TEST_F(FixedFunction, PreTransformedFogFromSpecularAlpha) {
    const uint32_t alphas[] = {255, 192, 64, 0};
    draw([&](D8Device* d) {
        d->SetRenderState(D8RS_Lighting, 0);
        d->SetTexture(0, nullptr);
        d->SetRenderState(D8RS_Fog, 1);
        d->SetRenderState(D8RS_FogColor, 0xFF0000FF);
        int i = 0;
        for (uint32_t a : alphas) {
            float x = (float)(i++ * 32);
            // For vertices already in screen space the fog factor is read from the specular alpha;
            // no depth or distance enters. Alpha 192 leaves red at 192 and brings in blue at 63.
            screenQuad(d, x, 0, x + 32, 32, 0xFFFF0000, a << 24);
        }
        d->SetRenderState(D8RS_Fog, 0);
    });
    int i = 0;
    for (uint32_t a : alphas) {
        // Fog factor a / 255: red where it is 1, the fog colour where it is 0.
        int r = (int)std::lround(255.0 * a / 255), b = 255 - r;
        EXPECT_TRUE(near(i++ * 32 + 16, 16, r, 0, b, 1, "specular alpha " + std::to_string(a)));
    }
}

TEST_F(FixedFunction, VertexFogByRangeAndDepth) {
    // A square at depth 10, 4 units off the axis: radial distance 10.77.
    for (bool range : {false, true}) {
        draw([&](D8Device* d) {
            perspective(d, 1.0f, 100.0f);
            d->SetRenderState(D8RS_Lighting, 0);
            d->SetTexture(0, nullptr);
            d->SetRenderState(D8RS_Fog, 1);
            d->SetRenderState(D8RS_FogColor, 0xFF000000);
            d->SetRenderState(D8RS_FogVertexMode, D8FOG_LINEAR);
            d->SetRenderState(D8RS_RangeFog, range);
            // Render states are integers, so the float distances are passed as their bit patterns;
            // a plain conversion to 5 and 15 would mean something else.
            d->SetRenderState(D8RS_FogStart, d8_F2U(5.0f));
            d->SetRenderState(D8RS_FogEnd, d8_F2U(15.0f));
            // The square is just 0.2 wide, so the fog hardly varies across it. Its centre x 4 at
            // depth 10 lands on 64 + 25.6, hence column 89 in the check.
            PlainVertex v[4] = {{3.9f, 0.1f, 10, 0xFFFFFFFF}, {4.1f, 0.1f, 10, 0xFFFFFFFF},
                                {3.9f, -0.1f, 10, 0xFFFFFFFF}, {4.1f, -0.1f, 10, 0xFFFFFFFF}};
            d->SetVertexShader(D8FVF_XYZ | D8FVF_DIFFUSE);
            d->DrawPrimitiveUP(D8PT_TRIANGLESTRIP, 2, v, sizeof(PlainVertex));
            d->SetRenderState(D8RS_Fog, 0);
            d->SetRenderState(D8RS_RangeFog, 0);
        });
        float dist = range ? std::sqrt(100.0f + 16.0f) : 10.0f;
        // With black fog the white square shows the factor directly. By depth it is (15 - 10) / 10
        // = 0.5, so 128; by range (15 - 10.77) / 10 = 0.423, so 108. The gap is far wider than the
        // tolerance of 2.
        int want = (int)std::lround(255 * (15.0f - dist) / 10.0f);
        EXPECT_TRUE(near(64 + 25, 64, want, want, want, 2, range ? "range fog" : "depth fog"));
    }
}

TEST_F(FixedFunction, UserClipPlaneKeepsThePositiveSide) {
    draw([&](D8Device* d) {
        perspective(d, 1.0f, 100.0f);
        d->SetRenderState(D8RS_Lighting, 0);
        d->SetTexture(0, nullptr);
        // Keep x - 1 >= 0 (world space): the square from x -5 to 5 at depth 10
        // keeps its part right of x = 1, pixel 70.4.
        const float plane[4] = {1, 0, 0, -1};
        d->SetClipPlane(0, plane);
        // Bit 0 of this mask switches on plane 0, and writing 0 afterwards switches it off again.
        d->SetRenderState(D8RS_ClipPlanes, 1);
        PlainVertex v[4] = {{-5, 5, 10, 0xFFFFFFFF}, {5, 5, 10, 0xFFFFFFFF}, {-5, -5, 10, 0xFFFFFFFF},
                            {5, -5, 10, 0xFFFFFFFF}};
        d->SetVertexShader(D8FVF_XYZ | D8FVF_DIFFUSE);
        d->DrawPrimitiveUP(D8PT_TRIANGLESTRIP, 2, v, sizeof(PlainVertex));
        d->SetRenderState(D8RS_ClipPlanes, 0);
    });
    // Unclipped, the square would reach from pixel 32 to 96, so the samples at 40, 60 and 69 are
    // black because of the plane and not because they lie outside.
    for (int x : {40, 60, 69}) EXPECT_TRUE(near(x, 64, 0, 0, 0, 0, "clipped at x " + std::to_string(x)));
    for (int x : {72, 80, 94}) EXPECT_TRUE(near(x, 64, 255, 255, 255, 0, "kept at x " + std::to_string(x)));
}

TEST_F(FixedFunction, WBufferIsLinearInEyeDistance) {
    // Depth cleared to 0.5; near 1, far 101. A Z-buffer reaches 0.5 at 1.98,
    // a W-buffer at 51.
    struct Case { uint32_t mode; float z; bool drawn; } cases[] = {
        {D8ZB_TRUE, 1.5f, true}, {D8ZB_TRUE, 30.0f, false}, {D8ZB_USEW, 30.0f, true}, {D8ZB_USEW, 60.0f, false}};
    // The loop clears and draws by itself because draw clears depth to 1.0. The Z value is 1.01 *
    // (1 - 1 / z): 0.34 at 1.5 but already 0.98 at 30. The W value (z - 1) / 100 is 0.29 at 30 and
    // 0.59 at 60, so the square at 30 is hidden by one and drawn by the other.
    for (const Case& c : cases) {
        for (D8Device* d : {gl.dev, rec.dev}) {
            d->ResetCalls();
            d->Clear(0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, 0xFF000000, 0.5f, 0);
            d->BeginScene();
            perspective(d, 1.0f, 101.0f);
            d->SetRenderState(D8RS_Lighting, 0);
            d->SetTexture(0, nullptr);
            d->SetRenderState(D8RS_DepthMode, c.mode);
            // Half the width is 0.2 of the depth, 12.8 pixels at any distance, so the centre pixel
            // is covered whenever the depth test passes.
            float s = c.z * 0.2f;
            PlainVertex v[4] = {{-s, s, c.z, 0xFFFFFFFF}, {s, s, c.z, 0xFFFFFFFF}, {-s, -s, c.z, 0xFFFFFFFF},
                                {s, -s, c.z, 0xFFFFFFFF}};
            d->SetVertexShader(D8FVF_XYZ | D8FVF_DIFFUSE);
            d->DrawPrimitiveUP(D8PT_TRIANGLESTRIP, 2, v, sizeof(PlainVertex));
            d->SetRenderState(D8RS_DepthMode, D8ZB_TRUE);
            d->EndScene();
        }
        EXPECT_EQ(gl.dev->PrimitivesDrawn(), rec.dev->PrimitivesDrawn());
        int v = c.drawn ? 255 : 0;
        EXPECT_TRUE(near(64, 64, v, v, v, 0,
                   std::string(c.mode == D8ZB_USEW ? "W" : "Z") + "-buffer, square at " + std::to_string(c.z)));
    }
}

TEST_F(FixedFunction, BufferRangesWrittenAfterUseReachTheDrawing) {
    // Three screen squares in one vertex buffer, drawn by index ranges and a
    // base vertex; after a first draw, square 1 is rewritten by a range lock
    // and square 2 by a discarding one.
    draw([&](D8Device* d) {
        D8VertexBuffer* vb = nullptr;
        D8IndexBuffer* ib = nullptr;
        ASSERT_EQ(d->CreateVertexBuffer(12 * sizeof(FfScreenVertex), D8USAGE_WRITEONLY,
                                        D8FVF_XYZRHW | D8FVF_DIFFUSE | D8FVF_SPECULAR, D8POOL_MANAGED, &vb), D8_OK);
        ASSERT_EQ(d->CreateIndexBuffer(18 * 2, D8USAGE_WRITEONLY, D8FMT_INDEX16, D8POOL_MANAGED, &ib), D8_OK);
        // Writes the four vertices beginning at first. They are locked as a byte range, so the
        // rest of the buffer is not touched; square n starts at x = 40 * n and is 32 wide.
        auto square = [&](uint32_t first, uint32_t color, uint32_t flags) {
            uint8_t* p = nullptr;
            ASSERT_EQ(vb->Lock(first * sizeof(FfScreenVertex), 4 * sizeof(FfScreenVertex), &p, flags), D8_OK);
            float x = (float)(first / 4 * 40);
            FfScreenVertex v[4] = {{x, 0, 0.5f, 1, color, 0}, {x + 32, 0, 0.5f, 1, color, 0},
                                 {x, 32, 0.5f, 1, color, 0}, {x + 32, 32, 0.5f, 1, color, 0}};
            std::memcpy(p, v, sizeof v);
            vb->Unlock();
        };
        for (uint32_t q = 0; q < 3; q++) square(q * 4, 0xFFFF0000, 0);
        uint8_t* p = nullptr;
        ib->Lock(0, 0, &p, 0);
        for (uint16_t q = 0; q < 3; q++) {
            // Both triangles run clockwise over corners stored in strip order; adding q * 4 moves
            // them on to square q.
            const uint16_t ix[6] = {0, 1, 2, 2, 1, 3};
            for (int k = 0; k < 6; k++) ((uint16_t*)p)[q * 6 + k] = (uint16_t)(ix[k] + q * 4);
        }
        ib->Unlock();
        d->SetRenderState(D8RS_Lighting, 0);
        d->SetTexture(0, nullptr);
        d->SetVertexShader(D8FVF_XYZRHW | D8FVF_DIFFUSE | D8FVF_SPECULAR);
        d->SetStreamSource(0, vb, sizeof(FfScreenVertex));
        d->SetIndices(ib, 0);
        // Drawing all three squares in red first makes the device use the buffer, so the later
        // writes must replace data it has already taken in.
        EXPECT_EQ(d->DrawIndexedPrimitive(D8PT_TRIANGLELIST, 0, 12, 0, 6), D8_OK);
        square(4, 0xFF00FF00, 0);
        // Squares 0 and 1 are drawn after this discarding lock without being written again, so
        // their vertices have to survive it.
        square(8, 0xFF0000FF, D8LOCK_DISCARD);
        EXPECT_EQ(d->DrawIndexedPrimitive(D8PT_TRIANGLELIST, 0, 4, 0, 2), D8_OK);
        // Indices 12 to 17 are those of square 2 and name vertices 8 to 11, which matches the
        // stated minimum of 8 and count of 4.
        EXPECT_EQ(d->DrawIndexedPrimitive(D8PT_TRIANGLELIST, 8, 4, 12, 2), D8_OK);
        d->SetIndices(ib, 4);   // square 1 through the first square's indices
        EXPECT_EQ(d->DrawIndexedPrimitive(D8PT_TRIANGLELIST, 0, 4, 0, 2), D8_OK);
        // An index beyond the buffer is refused by both devices.
        d->SetIndices(ib, 8);
        // Indices 6 to 11 name vertices 4 to 7; with the base of 8 they become 12 to 15, but the
        // buffer ends at vertex 11.
        EXPECT_EQ(d->DrawIndexedPrimitive(D8PT_TRIANGLELIST, 0, 4, 6, 2), D8ERR_INVALIDCALL);
        d->SetStreamSource(0, nullptr, 0);
        d->SetIndices(nullptr, 0);
        vb->Release();
        ib->Release();
    });
    EXPECT_TRUE(near(16, 16, 255, 0, 0, 0, "square 0"));
    EXPECT_TRUE(near(56, 16, 0, 255, 0, 0, "square 1, rewritten by a range lock"));
    EXPECT_TRUE(near(96, 16, 0, 0, 255, 0, "square 2, rewritten by a discarding lock"));
}

TEST_F(FixedFunction, RectangleLockOfALevelUploadsThatPartOnly) {
    // DXT5 is kept compressed by a driver that decodes S3TC in hardware: the rectangle
    // goes up as the blocks it touches, and colours come back within the 5:6:5 steps.
    for (uint32_t format : {(uint32_t)D8FMT_A8R8G8B8, (uint32_t)D8FMT_DXT5}) {
        // Five bits give steps of about 8 in red and blue, the loss to allow for in the compressed
        // format; the plain one must match exactly.
        const int tol = format == D8FMT_DXT5 ? 8 : 0;
        D8Texture* tex = nullptr;
        ASSERT_EQ(gl.dev->CreateTexture(8, 8, 1, 0, format, D8POOL_MANAGED, &tex), D8_OK);
        D8LockedRect lr;
        tex->LockRect(0, &lr, nullptr, 0);
        // Texels are written as 32-bit ARGB for both formats, so a DXT5 texture is locked
        // uncompressed here and compressed when it is uploaded.
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) ((uint32_t*)((uint8_t*)lr.pBits + y * lr.Pitch))[x] = 0xFF202020;
        tex->UnlockRect(0);
        auto drawTexture = [&] {
            gl.dev->Clear(0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            gl.dev->BeginScene();
            gl.dev->SetRenderState(D8RS_Lighting, 0);
            gl.dev->SetTexture(0, tex);
            // The 8 x 8 texture is stretched over the 128 x 128 target.
            struct V { float x, y, z, rhw, u, v; } q[4] = {
                {0, 0, 0.5f, 1, 0, 0}, {128, 0, 0.5f, 1, 1, 0}, {0, 128, 0.5f, 1, 0, 1}, {128, 128, 0.5f, 1, 1, 1}};
            gl.dev->SetVertexShader(D8FVF_XYZRHW | D8FVF_TEX1);
            gl.dev->DrawPrimitiveUP(D8PT_TRIANGLESTRIP, 2, q, sizeof(V));
            gl.dev->SetTexture(0, nullptr);
            gl.dev->EndScene();
        };
        drawTexture();   // the texture is on the GPU now
        // Texels 5..6 of rows 2..3 written through a rectangle lock.
        D8Rect r = {5, 2, 7, 4};
        // With a rectangle, pBits points at its top left texel, so x 0, y 0 below is texel (5, 2).
        // The right and bottom edges are exclusive. All four texels fall into one 4 x 4 block,
        // columns 4 to 7 of rows 0 to 3, whose other texels must keep their colour.
        ASSERT_EQ(tex->LockRect(0, &lr, &r, 0), D8_OK);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 2; x++) ((uint32_t*)((uint8_t*)lr.pBits + y * lr.Pitch))[x] = 0xFFE0C0A0;
        tex->UnlockRect(0);
        drawTexture();
        // Each texel covers 16 x 16 pixels.
        for (int ty = 0; ty < 8; ty++)
            for (int tx = 0; tx < 8; tx++) {
                // The whole texture is compared, not just the rectangle, so an upload that lands
                // in the wrong place or spreads too far is noticed.
                bool in = tx >= 5 && tx < 7 && ty >= 2 && ty < 4;
                EXPECT_TRUE(near(tx * 16 + 8, ty * 16 + 8, in ? 0xE0 : 0x20, in ? 0xC0 : 0x20, in ? 0xA0 : 0x20, tol,
                           "format " + hex(format) + ", texel " + std::to_string(tx) + "," + std::to_string(ty)));
            }
        tex->Release();
    }
}

TEST_F(FixedFunction, RectangleLockOfTheBackBufferReadsAndWritesThatPart) {
    gl.dev->Clear(0, nullptr, D8CLEAR_TARGET, 0xFF102030, 1.0f, 0);
    D8Surface* bb = nullptr;
    ASSERT_EQ(gl.dev->GetBackBuffer(0, 0, &bb), D8_OK);
    // Row 3 is near the top on purpose of the check: GL counts from the bottom, and without the
    // flip the write would land near row 124. The rectangle covers columns 100 to 103 of rows 3
    // and 4.
    D8Rect r = {100, 3, 104, 5};
    D8LockedRect lr;
    ASSERT_EQ(bb->LockRect(&lr, &r, 0), D8_OK);
    EXPECT_EQ(d8_PixelToArgb(bb->Format(), (const uint8_t*)lr.pBits) & 0xFFFFFF, 0x102030u) << "read back in the rectangle";
    // The step of x * 4 takes the back buffer to have four bytes a pixel; d8_ArgbToPixel puts the
    // channels in the order of its format.
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++) d8_ArgbToPixel(bb->Format(), 0xFFFF8000, (uint8_t*)lr.pBits + y * lr.Pitch + x * 4);
    // The written pixels reach the back buffer with the unlock, so it has to come before the
    // checks, which fetch the buffer again.
    bb->UnlockRect();
    bb->Release();
    EXPECT_TRUE(near(100, 3, 255, 128, 0, 0, "written corner"));
    EXPECT_TRUE(near(103, 4, 255, 128, 0, 0, "written far corner"));
    // Column 104 and row 5 are the first outside the exclusive edges and must still show the clear
    // colour.
    EXPECT_TRUE(near(104, 4, 0x10, 0x20, 0x30, 0, "right of the rectangle"));
    EXPECT_TRUE(near(100, 5, 0x10, 0x20, 0x30, 0, "below the rectangle"));
}

} // namespace
