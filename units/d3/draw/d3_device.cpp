// The engine's device layer.
#include "units/d3/d3_device.h"

#include <cstdio>
#include <cstring>

#include "base/display.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/registry.h"
#include "base/vfs.h"
#include "platform/d3dx.h"
#include "units/d3/d3_device_material.h"

// Records what the device was last told. d3d_SetMaterialStates skips calls whose value matches, so
// code that sets one of these render states directly must put it back, or later calls are skipped
// wrongly.
D3dStateCache d3d_StateCache = {};
uint8_t d3d_DepthOn = 1;
float d3d_MatAlpha = 0.0f;
uint32_t d3d_MatEmissive = 0;
uint8_t d3d_MatFlags = 0;
// Ambient runs from 0 to 255 because d3l_SetMaterial divides it by 255; the diffuse colour below
// already runs from 0 to 1.
float d3d_AmbientColor[3] = {200.0f, 200.0f, 200.0f};
float d3d_DiffuseColor[3] = {1.0f, 1.0f, 1.0f};
D3RenderFlags d3d_RenderFlags = d3d_DefaultRenderFlags;

namespace {
// Ignores ASCII case. The final test makes a mere prefix unequal, since one string then still has
// characters left.
bool sameText(const char* a, const char* b) {
    for (; *a && *b; a++, b++) {
        char x = *a >= 'a' && *a <= 'z' ? (char)(*a - 32) : *a, y = *b >= 'a' && *b <= 'z' ? (char)(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

float g_viewport[4] = {-1, -1, -1, -1};   // width, height, left, top
float g_projection[4] = {-1, -1, -1, -1}; // fov, aspect, near, far

void rs(D8RenderState s, uint32_t v) { d3d_Device->SetRenderState(s, v); }
void ts(D8StageState s, uint32_t v) { d3d_Device->SetTextureStageState(0, s, v); }
} // namespace

// Forgets what the device was told. The -1 entries match no real width or field of view, so the
// next d3d_SetViewProjection sends both parts again. Clearing the cache also returns anisotropic
// and textureReduction to zero.
void d3d_ResetCaches() {
    d3d_StateCache = {};
    d3d_DepthOn = 1;
    d3d_MatAlpha = 0.0f;
    d3d_MatEmissive = 0;
    d3d_MatFlags = 0;
    for (int i = 0; i < 4; i++) g_viewport[i] = g_projection[i] = -1.0f;
}

int d3d_ReturnTrue() { return 1; }

// Puts the device in the opaque baseline that the cache fields cleared further down describe. Null
// flags keep the remembered anisotropic choice and leave d3d_RenderFlags alone.
D8Result d3d_InitRenderStates(const D3RenderFlags* flags) {
    if (!d3d_Device) return D8ERR_INVALIDCALL;
    rs(D8RS_LocalViewer, 0);
    rs(D8RS_Dither, 1);
    rs(D8RS_ColorVertex, 0);
    rs(D8RS_PointSprite, 1);
    rs(D8RS_PointScale, 1);
    rs(D8RS_PointScaleA, d8_F2U(0.0f));
    rs(D8RS_PointScaleB, d8_F2U(0.0f));
    rs(D8RS_PointScaleC, d8_F2U(1.0f));
    rs(D8RS_RangeFog, 1);
    rs(D8RS_FogVertexMode, D8FOG_LINEAR);
    rs(D8RS_AlphaFunc, D8CMP_GREATER);
    bool aniso = flags ? (flags->flags & 2) != 0 : d3d_StateCache.anisotropic != 0;
    if (flags) d3d_StateCache.anisotropic = (flags->flags & 2) ? 1 : 0;
    if (aniso) {
        ts(D8TSS_MagFilter, D8TEXF_LINEAR);
        ts(D8TSS_MipFilter, D8TEXF_LINEAR);
        ts(D8TSS_MinFilter, D8TEXF_ANISOTROPIC);
        ts(D8TSS_MaxAnisotropy, dd_Caps.MaxAnisotropy);
    } else {
        ts(D8TSS_MagFilter, D8TEXF_LINEAR);
        ts(D8TSS_MipFilter, D8TEXF_POINT);
        ts(D8TSS_MinFilter, D8TEXF_LINEAR);
    }
    // Alpha comes from the diffuse colour alone until the alpha test goes on, when
    // d3d_SetMaterialStates multiplies in the texture's alpha.
    ts(D8TSS_AlphaOp, D8TOP_SELECTARG2);
    ts(D8TSS_AlphaArg1, D8TA_TEXTURE);
    ts(D8TSS_AlphaArg2, D8TA_DIFFUSE);
    ts(D8TSS_ColorOp, D8TOP_MODULATE);
    ts(D8TSS_ColorArg1, D8TA_TEXTURE);
    ts(D8TSS_ColorArg2, D8TA_DIFFUSE);
    rs(D8RS_AlphaBlend, 0);
    rs(D8RS_DestBlend, D8BLEND_ZERO);
    rs(D8RS_SrcBlend, D8BLEND_ONE);
    rs(D8RS_AlphaTest, 0);
    ts(D8TSS_TexCoordIndex, 0);
    ts(D8TSS_TextureTransformFlags, D8TTFF_DISABLE);
    d3d_StateCache.blending = 0;
    d3d_StateCache.additive = 0;
    d3d_StateCache.alphaTest = 0;
    d3d_StateCache.sceneFog = 0;
    d3d_StateCache.envMap = 0;
    // Maps -1..1 to 0..1 for the environment mapping.
    D8Matrix m = {{{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}}};
    // A reflection component of -1 becomes -1 x 0.5 + 0.5 = 0, and 1 stays 1. The matrix has no
    // effect while the stage's transform flags are disabled.
    D8Result r = d3d_Device->SetTransform(D8TS_TEXTURE0, &m);
    if (flags) d3d_RenderFlags = *flags;
    return r;
}

void d3d_SetViewProjection(float fov, float aspect, float width, float height, float left, float top, float zNear,
                           float zFar) {
    if (!d3d_Device) return;
    if (width != g_viewport[0] || height != g_viewport[1] || left != g_viewport[2] || top != g_viewport[3]) {
        D8Viewport vp = {(uint32_t)left, (uint32_t)top, (uint32_t)width, (uint32_t)height, 0.0f, 1.0f};
        d3d_Device->SetViewport(&vp);
        g_viewport[0] = width;
        g_viewport[1] = height;
        g_viewport[2] = left;
        g_viewport[3] = top;
    }
    // Viewport and projection are compared separately, so a change of near or far depth doesn't
    // resend the viewport.
    if (fov != g_projection[0] || aspect != g_projection[1] || zNear != g_projection[2] || zFar != g_projection[3]) {
        D8Matrix p;
        dx_MatrixPerspectiveFovLH(&p, fov, aspect, zNear, zFar);
        d3d_Device->SetTransform(D8TS_PROJECTION, &p);
        g_projection[0] = fov;
        g_projection[1] = aspect;
        g_projection[2] = zNear;
        g_projection[3] = zFar;
    }
}

// Sends the remembered viewport without comparing, which restores it after other code has changed
// it on the device. A negative width means that none has been set since the caches were reset.
void d3d_ApplyViewport() {
    if (!d3d_Device || g_viewport[0] < 0.0f) return;
    const D8Viewport vp = {(uint32_t)g_viewport[2], (uint32_t)g_viewport[3], (uint32_t)g_viewport[0],
                           (uint32_t)g_viewport[1], 0.0f, 1.0f};
    d3d_Device->SetViewport(&vp);
}

// A device without w-buffer support keeps its current depth mode. The cached choice is read again
// by d3d_BeginScene.
void d3d_SetZBufferMode(uint8_t useW) {
    if (!d3d_Device || !(dd_Caps.RasterCaps & D8PRASTERCAPS_WBUFFER)) return;
    uint8_t wish = useW ? 1 : 0;
    if (wish == d3d_StateCache.wBuffer) return;
    rs(D8RS_DepthMode, wish ? D8ZB_USEW : D8ZB_TRUE);
    d3d_StateCache.wBuffer = wish;
}

void d3d_BeginScene(uint8_t fog, uint32_t fogColor, uint8_t depth) {
    if (!d3d_Device) return;
    d3d_Device->BeginScene();
    d3d_Device->SetTexture(0, nullptr);
    // The material and its three cached values are set together, so the first
    // d3d_SetMaterialStates of the scene compares against what the device really holds.
    d3l_SetMaterial(1.0f, d3d_AmbientColor, 0, 0);
    d3d_MatAlpha = 1.0f;
    d3d_MatEmissive = 0;
    d3d_MatFlags = 0;
    rs(D8RS_Fog, fog ? 1 : 0);
    if (fog) rs(D8RS_FogColor, fogColor);
    if (!depth) rs(D8RS_DepthMode, D8ZB_FALSE);
    else rs(D8RS_DepthMode, d3d_StateCache.wBuffer ? D8ZB_USEW : D8ZB_TRUE);
    if (depth) {
        // Blending may still be on from an earlier scene, so depth writes and bias follow the
        // cached state rather than a fixed default.
        rs(D8RS_DepthWrite, d3d_StateCache.blending ? 0 : 1);
        rs(D8RS_DepthBias, d3d_StateCache.blending ? 16 : 0);
    }
    // d3d_SetMaterialStates depends on these two: without scene fog it never touches the fog
    // switch, and with depth off it leaves bias and depth writes alone.
    d3d_StateCache.sceneFog = fog ? 1 : 0;
    d3d_DepthOn = depth ? 1 : 0;
}

void d3d_EndScene() {
    if (!d3d_Device) return;
    rs(D8RS_Fog, 0);
    d3d_StateCache.sceneFog = 0;
    // Unbinding makes the device drop its references, so textures and buffers can be released
    // between scenes.
    d3d_Device->SetTexture(0, nullptr);
    d3d_Device->SetIndices(nullptr, 0);
    d3d_Device->SetStreamSource(0, nullptr, 0);
    d3d_Device->EndScene();
}

// Blending is settled first because the alpha reference further down depends on it.
void d3d_SetMaterialStates(uint8_t alpha, uint8_t flags, uint32_t emissive, uint8_t alphaTest, uint8_t twoSided) {
    if (!d3d_Device) return;
    D3dStateCache& c = d3d_StateCache;
    bool additive = flags & 1;
    // 1. Blending.
    if (alpha == 255 && !additive) {
        if (c.blending) {
            if (d3d_DepthOn) {
                rs(D8RS_DepthBias, 0);
                rs(D8RS_DepthWrite, 1);
            }
            rs(D8RS_AlphaBlend, 0);
            rs(D8RS_DestBlend, D8BLEND_ZERO);
            rs(D8RS_SrcBlend, D8BLEND_ONE);
            c.blending = 0;
            c.additive = 0;
        }
    } else if (!c.blending) {
        if (d3d_DepthOn) {
            rs(D8RS_DepthBias, 16);
            rs(D8RS_DepthWrite, 0);
        }
        rs(D8RS_AlphaBlend, 1);
        c.blending = 1;
    }
    if (additive) {
        if (!c.additive) {
            rs(D8RS_DestBlend, D8BLEND_ONE);
            rs(D8RS_SrcBlend, D8BLEND_ONE);
            // With fog on, each additive surface would add the fog colour to the picture as well.
            if (c.sceneFog) rs(D8RS_Fog, 0);
            c.additive = 1;
        }
    } else {
        // This branch runs for opaque materials too. It brings the fog back after an additive
        // material, and the blend factors it sets do nothing while blending is off.
        rs(D8RS_DestBlend, D8BLEND_INVSRCALPHA);
        rs(D8RS_SrcBlend, D8BLEND_SRCALPHA);
        if (c.sceneFog) rs(D8RS_Fog, 1);
        c.additive = 0;
    }
    // 2. Material.
    float a = (float)alpha / 255.0f;
    // The additive bit changes the diffuse colour, so it is part of what the cache compares.
    if (a != d3d_MatAlpha || emissive != d3d_MatEmissive || ((flags ^ d3d_MatFlags) & 1)) {
        d3l_SetMaterial(a, d3d_AmbientColor, emissive, additive ? 1 : 0);
        d3d_MatFlags = flags;
        d3d_MatAlpha = a;
        d3d_MatEmissive = emissive;
    }
    // 3. Alpha test.
    uint8_t test = alphaTest ? 1 : 0;
    if (test != c.alphaTest) {
        rs(D8RS_AlphaTest, test);
        ts(D8TSS_AlphaOp, test ? D8TOP_MODULATE : D8TOP_SELECTARG2);
        c.alphaTest = test;
    }
    // The comparison is "greater", so opaque surfaces keep pixels with an alpha of 192 or more,
    // while blended ones drop only those at zero.
    if (c.alphaTest) rs(D8RS_AlphaRef, c.blending ? 0 : 191);
    // 4. Culling.
    uint8_t two = twoSided ? 1 : 0;
    if (two != c.cullingOff) {
        // A reflection reverses the winding of triangles, so the mirrored case culls the other
        // side. The mode is sent only when twoSided changes; a change of c.mirrored alone sends
        // nothing here.
        rs(D8RS_CullMode, two ? D8CULL_NONE : c.mirrored ? D8CULL_CW : D8CULL_CCW);
        c.cullingOff = two;
    }
    // 5. Environment mapping.
    uint8_t env = (flags >> 1) & 1;
    if (env != c.envMap) {
        c.envMap = env;
        if (env) {
            ts(D8TSS_TexCoordIndex, D8TCI_CAMERASPACEREFLECTIONVECTOR);
            ts(D8TSS_TextureTransformFlags, D8TTFF_COUNT2);
        } else {
            ts(D8TSS_TexCoordIndex, 0);
            ts(D8TSS_TextureTransformFlags, D8TTFF_DISABLE);
        }
    }
}

D8Result d3d_LoadTexture(const char* path, uint32_t format, D8Texture** slot, uint8_t mipLevels, uint32_t width,
                         uint32_t height) {
    // The old texture is released and the slot cleared before the remaining checks, so a refused
    // load leaves null and not a stale pointer.
    if (!slot) return D8ERR_INVALIDCALL;
    if (*slot) (*slot)->Release();
    *slot = nullptr;
    if (!d3d_Device || !path) return D8ERR_INVALIDCALL;
    // Sources larger than the device takes are refused before anything is read.
    D8Caps caps;
    d3d_Device->GetDeviceCaps(&caps);
    if (width > caps.MaxTextureWidth || height > caps.MaxTextureHeight) return D8ERR_INVALIDCALL;
    // Four bytes a pixel and 4150 more: a 256 x 256 texture allows 262144 + 4150 = 266294 bytes.
    size_t estimate = (size_t)width * height * 4 + 4150;
    VfsFile* f = vfs_Tfopen(path, "rb");
    if (!f) return D8ERR_NOTAVAILABLE;
    // The buffer holds what the estimate allows of what the file has.
    vfs_fseek(f, 0, SEEK_END);
    long fileSize = vfs_ftell(f);
    vfs_fseek(f, 0, SEEK_SET);
    size_t want = fileSize > 0 && (uint64_t)fileSize < estimate ? (size_t)fileSize : estimate;
    uint8_t* buf = (uint8_t*)m_alloc_debug(want, "d3d:LoadTexture");
    if (!buf) {
        vfs_fclose(f);
        return D8ERR_OUTOFMEMORY;
    }
    int got = vfs_fread(buf, 1, want, f);
    vfs_fclose(f);
    if (got < 0) got = 0;
    // Filling the whole estimate means the file may have been cut short. The message is only a
    // report; loading goes on with the bytes read.
    if ((size_t)got == estimate) {
        char text[600];
        std::snprintf(text, sizeof text, "Memory size estimate for \"%s\" is too small!", path);
        err_Message(text);
    }
    uint32_t red = d3d_StateCache.textureReduction;
    // Each reduction step halves both sides: 256 with a reduction of 2 loads as 64.
    uint32_t w = width >> red, h = height >> red;
    D8Result r = dx_CreateTextureFromFileInMemoryEx(d3d_Device, buf, (uint32_t)got, w, h, mipLevels, 0,
                                                    format, D8POOL_MANAGED, DX_DEFAULT, DX_DEFAULT, 0xFF000000u,
                                                    nullptr, nullptr, slot);
    m_free(buf);
    return r;
}

// extraMips counts the levels beyond the first, so 0 makes a single level. Render targets have to
// live in the default pool and must be released before a device reset; the others are managed.
D8Result d3d_CreateTexture(uint32_t size, uint32_t format, uint32_t usage, D8Texture** slot, uint8_t extraMips) {
    if (!slot) return D8ERR_INVALIDCALL;
    if (*slot) (*slot)->Release();
    *slot = nullptr;
    if (!d3d_Device) return D8ERR_INVALIDCALL;
    return dx_CreateTexture(d3d_Device, size, size, extraMips + 1u, usage, format,
                            (usage & D8USAGE_RENDERTARGET) ? D8POOL_DEFAULT : D8POOL_MANAGED, slot);
}

D8Result d3d_FilterTexture(D8Texture* texture) { return dx_FilterTexture(texture, nullptr, 0, DX_DEFAULT); }

// Bit 0 of flags holds the mirrors, bit 1 d3d_beautiful and bits 2 to 4 the shadows: 0x0F writes
// 1, 1 and 3.
void d3d_WriteOptions(uint8_t flags, uint32_t fillMode, const char* subKey) {
    int key = reg_OpenKey(subKey, REG_WRITE);
    if (key == -1) return;
    reg_WriteInt(key, "d3d_beautiful", (flags >> 1) & 1);
    const char* fill = fillMode == 1 ? "D3DFILL_POINT" : fillMode == 2 ? "D3DFILL_WIREFRAME"
                     : fillMode == 3 ? "D3DFILL_SOLID" : "";
    reg_WriteString(key, "d3d_fillmode", fill);
    reg_WriteInt(key, "d3_mirrors", flags & 1);
    reg_WriteInt(key, "d3d_shadows", (flags >> 2) & 7);
    reg_WriteInt(key, "d3d_registry_version", 3);
    reg_CloseKey(key);
}

bool d3d_ReadOptions(D3RenderFlags* out, const char* subKey, const D3RenderFlags* defaults) {
    if (!out) return false;
    if (defaults) *out = *defaults;
    int key = reg_OpenKey(subKey, REG_READ);
    if (key == -1) return false;
    int v = 0;
    // With another version, or none, the stored values are ignored and the caller keeps the
    // defaults copied above. Past this point a missing value just leaves its own default in place.
    if (!reg_ReadInt(key, "d3d_registry_version", &v) || v != 3) {
        reg_CloseKey(key);
        return false;
    }
    if (reg_ReadInt(key, "d3d_beautiful", &v)) out->flags = (uint8_t)((out->flags & ~2) | (v ? 2 : 0));
    char text[128];
    // Text that matches neither the point nor the wireframe name selects solid.
    if (reg_ReadString(key, "d3d_fillmode", text))
        out->fillMode = sameText(text, "D3DFILL_POINT") ? 1 : sameText(text, "D3DFILL_WIREFRAME") ? 2 : 3;
    if (reg_ReadInt(key, "d3_mirrors", &v)) out->flags = (uint8_t)((out->flags & ~1) | (v ? 1 : 0));
    if (reg_ReadInt(key, "d3d_shadows", &v)) out->flags = (uint8_t)((out->flags & ~0x1C) | ((v & 7) << 2));
    reg_CloseKey(key);
    return true;
}
