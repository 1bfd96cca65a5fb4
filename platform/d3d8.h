// Stand-in for the Direct3D 8 device: adapters and modes, caps, device
// creation, states, transforms, lights, buffers, textures, surfaces and
// present. The device keeps every state it is given and counts its calls;
// with a GL context it draws through OpenGL, without one it only records.
//
// Matrices are row-vector: a point p is transformed as p x M, row 3 holds
// the translation.
#pragma once
#include <cstdint>
#include <cstddef>
#include <vector>

#include "platform/guid.h"

struct PlWindow;

// ---------------------------------------------------------------------------
// Results
using D8Result = int32_t;
enum : int32_t {
    D8_OK = 0,
    D8ERR_INVALIDCALL = -1,
    D8ERR_NOTAVAILABLE = -2,
    D8ERR_OUTOFMEMORY = -3,
    D8ERR_DEVICELOST = -4,
    D8ERR_DEVICENOTRESET = -5,
    D8ERR_WASSTILLDRAWING = -6,
    D8ERR_CONFLICT = -7,
};
inline bool d8_Failed(D8Result r) { return r < 0; }

constexpr uint32_t D8_SDK_VERSION = 220;

// ---------------------------------------------------------------------------
// Pixel formats. The numbers are the ones stored in the registry and files.
enum D8Format : uint32_t {
    D8FMT_UNKNOWN = 0,
    D8FMT_R8G8B8 = 20,
    D8FMT_A8R8G8B8 = 21,
    D8FMT_X8R8G8B8 = 22,
    D8FMT_R5G6B5 = 23,
    D8FMT_X1R5G5B5 = 24,
    D8FMT_A1R5G5B5 = 25,
    D8FMT_A4R4G4B4 = 26,
    D8FMT_R3G3B2 = 27,
    D8FMT_A8 = 28,
    D8FMT_A8R3G3B2 = 29,
    D8FMT_X4R4G4B4 = 30,
    D8FMT_A2B10G10R10 = 31,
    D8FMT_L8 = 50,
    D8FMT_D32 = 71,
    D8FMT_D24X8 = 77,
    D8FMT_D16 = 80,
    D8FMT_INDEX16 = 101,
    D8FMT_INDEX32 = 102,
    // Compressed formats keep A8R8G8B8 pixels in memory (a lock gives 4
    // bytes a pixel); the GL copy is compressed where the driver takes S3TC.
    D8FMT_DXT1 = 0x31545844,
    D8FMT_DXT3 = 0x33545844,
    D8FMT_DXT5 = 0x35545844,
};
// Bytes a pixel as stored by the stand-in (compressed formats: 4).
uint32_t d8_FormatBytes(uint32_t format);
bool d8_FormatHasAlpha(uint32_t format);
// Converts between the stored pixel of a format and 0xAARRGGBB.
uint32_t d8_PixelToArgb(uint32_t format, const uint8_t* pixel);
void d8_ArgbToPixel(uint32_t format, uint32_t argb, uint8_t* pixel);

// ---------------------------------------------------------------------------
// Small math records (row-vector matrices).
struct D8Vec3 { float x, y, z; };
struct D8Vec4 { float x, y, z, w; };
struct D8Matrix { float m[4][4]; };
struct D8Plane { float a, b, c, d; };
struct D8ColorF { float r, g, b, a; };
struct D8Rect { int32_t left, top, right, bottom; };

inline uint32_t d8_F2U(float f) { uint32_t u; __builtin_memcpy(&u, &f, 4); return u; }
inline float d8_U2F(uint32_t u) { float f; __builtin_memcpy(&f, &u, 4); return f; }

// ---------------------------------------------------------------------------
// Render states. Float-valued states carry the float's bits (d8_F2U).
enum D8RenderState : uint32_t {
    D8RS_DepthMode,        // D8ZB_*
    D8RS_FillMode,         // D8FILL_*
    D8RS_ShadeMode,        // 1 flat, 2 gouraud
    D8RS_DepthWrite,
    D8RS_AlphaTest,
    D8RS_SrcBlend,         // D8BLEND_*
    D8RS_DestBlend,
    D8RS_CullMode,         // D8CULL_*
    D8RS_DepthFunc,        // D8CMP_*
    D8RS_AlphaRef,
    D8RS_AlphaFunc,
    D8RS_Dither,
    D8RS_AlphaBlend,
    D8RS_Fog,
    D8RS_Specular,
    D8RS_FogColor,         // 0xAARRGGBB
    D8RS_FogTableMode,     // D8FOG_*
    D8RS_FogStart,         // float
    D8RS_FogEnd,           // float
    D8RS_FogDensity,       // float
    D8RS_RangeFog,
    D8RS_DepthBias,        // 0..16
    D8RS_Stencil,
    D8RS_StencilFail,
    D8RS_StencilDepthFail,
    D8RS_StencilPass,
    D8RS_StencilFunc,
    D8RS_StencilRef,
    D8RS_StencilMask,
    D8RS_StencilWriteMask,
    D8RS_TextureFactor,    // 0xAARRGGBB
    D8RS_Wrap0,
    D8RS_Clipping,
    D8RS_Lighting,
    D8RS_Ambient,          // 0xAARRGGBB
    D8RS_FogVertexMode,    // D8FOG_*
    D8RS_ColorVertex,
    D8RS_LocalViewer,
    D8RS_NormalizeNormals,
    D8RS_DiffuseSource,    // D8MCS_*
    D8RS_SpecularSource,
    D8RS_AmbientSource,
    D8RS_EmissiveSource,
    D8RS_ClipPlanes,       // bit mask
    D8RS_PointSize,        // float
    D8RS_PointSizeMin,     // float
    D8RS_PointSprite,
    D8RS_PointScale,
    D8RS_PointScaleA,      // float
    D8RS_PointScaleB,      // float
    D8RS_PointScaleC,      // float
    D8RS_PointSizeMax,     // float
    D8RS_ColorWriteMask,
    D8RS_BlendOp,          // 1 add
    D8RS_Count
};

enum : uint32_t { D8ZB_FALSE = 0, D8ZB_TRUE = 1, D8ZB_USEW = 2 };
enum : uint32_t { D8FILL_POINT = 1, D8FILL_WIREFRAME = 2, D8FILL_SOLID = 3 };
enum : uint32_t { D8CULL_NONE = 1, D8CULL_CW = 2, D8CULL_CCW = 3 };
enum : uint32_t {
    D8BLEND_ZERO = 1, D8BLEND_ONE, D8BLEND_SRCCOLOR, D8BLEND_INVSRCCOLOR,
    D8BLEND_SRCALPHA, D8BLEND_INVSRCALPHA, D8BLEND_DESTALPHA, D8BLEND_INVDESTALPHA,
    D8BLEND_DESTCOLOR, D8BLEND_INVDESTCOLOR, D8BLEND_SRCALPHASAT
};
enum : uint32_t {
    D8CMP_NEVER = 1, D8CMP_LESS, D8CMP_EQUAL, D8CMP_LESSEQUAL,
    D8CMP_GREATER, D8CMP_NOTEQUAL, D8CMP_GREATEREQUAL, D8CMP_ALWAYS
};
enum : uint32_t { D8FOG_NONE = 0, D8FOG_EXP = 1, D8FOG_EXP2 = 2, D8FOG_LINEAR = 3 };
enum : uint32_t { D8MCS_MATERIAL = 0, D8MCS_COLOR1 = 1, D8MCS_COLOR2 = 2 };
enum : uint32_t { D8STENCILOP_KEEP = 1, D8STENCILOP_ZERO, D8STENCILOP_REPLACE,
                  D8STENCILOP_INCRSAT, D8STENCILOP_DECRSAT, D8STENCILOP_INVERT,
                  D8STENCILOP_INCR, D8STENCILOP_DECR };

// ---------------------------------------------------------------------------
// Texture-stage states (8 stages).
constexpr int D8_MAX_STAGES = 8;
enum D8StageState : uint32_t {
    D8TSS_ColorOp,        // D8TOP_*
    D8TSS_ColorArg1,      // D8TA_*
    D8TSS_ColorArg2,
    D8TSS_AlphaOp,
    D8TSS_AlphaArg1,
    D8TSS_AlphaArg2,
    D8TSS_TexCoordIndex,  // index | D8TCI_*
    D8TSS_AddressU,       // D8TADDRESS_*
    D8TSS_AddressV,
    D8TSS_AddressW,
    D8TSS_BorderColor,
    D8TSS_MagFilter,      // D8TEXF_*
    D8TSS_MinFilter,
    D8TSS_MipFilter,
    D8TSS_MipLodBias,     // float
    D8TSS_MaxMipLevel,
    D8TSS_MaxAnisotropy,
    D8TSS_TextureTransformFlags, // D8TTFF_*
    D8TSS_ColorArg0,
    D8TSS_AlphaArg0,
    D8TSS_ResultArg,
    D8TSS_Count
};
enum : uint32_t {
    D8TOP_DISABLE = 1, D8TOP_SELECTARG1, D8TOP_SELECTARG2, D8TOP_MODULATE,
    D8TOP_MODULATE2X, D8TOP_MODULATE4X, D8TOP_ADD, D8TOP_ADDSIGNED,
    D8TOP_ADDSIGNED2X, D8TOP_SUBTRACT, D8TOP_ADDSMOOTH, D8TOP_BLENDDIFFUSEALPHA,
    D8TOP_BLENDTEXTUREALPHA, D8TOP_BLENDFACTORALPHA, D8TOP_BLENDCURRENTALPHA,
    D8TOP_DOTPRODUCT3, D8TOP_MULTIPLYADD, D8TOP_LERP
};
enum : uint32_t {
    D8TA_DIFFUSE = 0, D8TA_CURRENT = 1, D8TA_TEXTURE = 2, D8TA_TFACTOR = 3,
    D8TA_SPECULAR = 4, D8TA_TEMP = 5,
    D8TA_COMPLEMENT = 0x10, D8TA_ALPHAREPLICATE = 0x20
};
enum : uint32_t {
    D8TCI_PASSTHRU = 0,
    D8TCI_CAMERASPACENORMAL = 0x10000,
    D8TCI_CAMERASPACEPOSITION = 0x20000,
    D8TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
};
enum : uint32_t { D8TADDRESS_WRAP = 1, D8TADDRESS_MIRROR, D8TADDRESS_CLAMP, D8TADDRESS_BORDER };
enum : uint32_t { D8TEXF_NONE = 0, D8TEXF_POINT = 1, D8TEXF_LINEAR = 2, D8TEXF_ANISOTROPIC = 3 };
enum : uint32_t {
    D8TTFF_DISABLE = 0, D8TTFF_COUNT1 = 1, D8TTFF_COUNT2 = 2, D8TTFF_COUNT3 = 3,
    D8TTFF_COUNT4 = 4, D8TTFF_PROJECTED = 256
};

// ---------------------------------------------------------------------------
// Transforms.
enum D8TransformKind : uint32_t {
    D8TS_WORLD = 0, D8TS_VIEW = 1, D8TS_PROJECTION = 2,
    D8TS_TEXTURE0 = 3, // D8TS_TEXTURE0 + stage, stages 0..7
    D8TS_Count = 11
};

// ---------------------------------------------------------------------------
// Flexible vertex formats: the bits the game uses.
enum : uint32_t {
    D8FVF_XYZ = 0x002,
    D8FVF_XYZRHW = 0x004,
    D8FVF_NORMAL = 0x010,
    D8FVF_PSIZE = 0x020,
    D8FVF_DIFFUSE = 0x040,
    D8FVF_SPECULAR = 0x080,
    D8FVF_TEXCOUNT_MASK = 0xF00,
    D8FVF_TEXCOUNT_SHIFT = 8,
    D8FVF_TEX0 = 0x000, D8FVF_TEX1 = 0x100, D8FVF_TEX2 = 0x200,
    D8FVF_TEX3 = 0x300, D8FVF_TEX4 = 0x400,
};
// Byte size of one vertex of a format (2 floats per texture set).
uint32_t d8_FvfSize(uint32_t fvf);

enum D8PrimitiveType : uint32_t {
    D8PT_POINTLIST = 1, D8PT_LINELIST, D8PT_LINESTRIP,
    D8PT_TRIANGLELIST, D8PT_TRIANGLESTRIP, D8PT_TRIANGLEFAN
};
uint32_t d8_PrimitiveVertexCount(D8PrimitiveType t, uint32_t primitives);

// ---------------------------------------------------------------------------
// Resources: usage, pools, locks.
enum : uint32_t {
    D8USAGE_RENDERTARGET = 0x1,
    D8USAGE_DEPTHSTENCIL = 0x2,
    D8USAGE_WRITEONLY = 0x8,
    D8USAGE_DONOTCLIP = 0x20,
    D8USAGE_POINTS = 0x40,
    D8USAGE_DYNAMIC = 0x200,
};
enum D8Pool : uint32_t { D8POOL_DEFAULT = 0, D8POOL_MANAGED = 1, D8POOL_SYSTEMMEM = 2, D8POOL_SCRATCH = 3 };
enum : uint32_t {
    D8LOCK_READONLY = 0x10,
    D8LOCK_NOSYSLOCK = 0x800,
    D8LOCK_NOOVERWRITE = 0x1000,
    D8LOCK_DISCARD = 0x2000,
};
enum D8ResourceType : uint32_t { D8RTYPE_SURFACE = 1, D8RTYPE_TEXTURE = 3, D8RTYPE_VERTEXBUFFER = 6, D8RTYPE_INDEXBUFFER = 7 };
enum : uint32_t { D8CLEAR_TARGET = 1, D8CLEAR_ZBUFFER = 2, D8CLEAR_STENCIL = 4 };

// ---------------------------------------------------------------------------
// Adapter, mode, caps, presentation.
enum D8DeviceType : uint32_t { D8DEVTYPE_HAL = 1, D8DEVTYPE_REF = 2, D8DEVTYPE_SW = 3 };

// Device creation flags.
enum : uint32_t {
    D8CREATE_FPU_PRESERVE = 0x02,
    D8CREATE_MULTITHREADED = 0x04,
    D8CREATE_PUREDEVICE = 0x10,
    D8CREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
    D8CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
    D8CREATE_MIXED_VERTEXPROCESSING = 0x80,
};

// Capability bits that the game reads.
enum : uint32_t {
    D8CAPS2_CANRENDERWINDOWED = 0x80000,   // Caps2
    D8PRASTERCAPS_FOGRANGE = 0x10000,     // RasterCaps
    D8PRASTERCAPS_WBUFFER = 0x40000,
    D8PRASTERCAPS_ZBUFFERLESSHSR = 0x8000,
    D8PRASTERCAPS_ANISOTROPY = 0x20000,
    D8PTEXTURECAPS_POW2 = 0x2,             // TextureCaps
    D8PTEXTURECAPS_SQUAREONLY = 0x20,
    D8PTEXTURECAPS_MIPMAP = 0x4000,
    D8VTXPCAPS_DIRECTIONALLIGHTS = 0x8,    // VertexProcessingCaps
    D8VTXPCAPS_POSITIONALLIGHTS = 0x10,
    D8FVFCAPS_PSIZE = 0x100000,            // FVFCaps
    D8DEVCAPS_HWTRANSFORMANDLIGHT = 0x10000, // DevCaps
};

struct D8Caps {
    uint32_t DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps, Caps2, Caps3;
    uint32_t DevCaps;
    uint32_t RasterCaps;
    uint32_t TextureCaps;
    uint32_t TextureFilterCaps;
    uint32_t TextureAddressCaps;
    uint32_t MaxTextureWidth, MaxTextureHeight;
    uint32_t MaxAnisotropy;
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t VertexProcessingCaps;
    uint32_t MaxActiveLights;
    uint32_t MaxUserClipPlanes;
    uint32_t FVFCaps;
    float MaxPointSize;
    uint32_t MaxPrimitiveCount;
    uint32_t MaxVertexIndex;
    uint32_t MaxStreams;
};

using D8Guid = PlGuid;

struct D8AdapterId {
    char Driver[512];
    char Description[512];
    uint32_t DriverVersionLow, DriverVersionHigh; // high: product, version; low: sub version, build
    uint32_t VendorId, DeviceId, SubSysId, Revision;
    D8Guid DeviceIdentifier;
    uint32_t WHQLLevel;
};
constexpr uint32_t D8ENUM_NO_WHQL_LEVEL = 2;

struct D8DisplayMode {
    uint32_t Width, Height, RefreshRate, Format;
};

enum : uint32_t { D8SWAPEFFECT_DISCARD = 1, D8SWAPEFFECT_FLIP = 2, D8SWAPEFFECT_COPY = 3 };
struct D8PresentParams {
    uint32_t BackBufferWidth, BackBufferHeight, BackBufferFormat, BackBufferCount;
    uint32_t MultiSampleType;
    uint32_t SwapEffect;
    PlWindow* DeviceWindow;
    int32_t Windowed;
    int32_t EnableAutoDepthStencil;
    uint32_t AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreenRefreshRate;
    uint32_t PresentationInterval;
};

struct D8Viewport { uint32_t X, Y, Width, Height; float MinZ, MaxZ; };

struct D8Material {
    D8ColorF Diffuse, Ambient, Specular, Emissive;
    float Power;
};

enum D8LightType : uint32_t { D8LIGHT_POINT = 1, D8LIGHT_SPOT = 2, D8LIGHT_DIRECTIONAL = 3 };
struct D8Light {
    uint32_t Type;
    D8ColorF Diffuse, Specular, Ambient;
    D8Vec3 Position, Direction;
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
constexpr int D8_MAX_LIGHTS = 8;

struct D8GammaRamp { uint16_t red[256], green[256], blue[256]; };

struct D8SurfaceDesc {
    uint32_t Format, Type, Usage, Pool, Size, MultiSampleType, Width, Height;
};
struct D8LockedRect { int32_t Pitch; void* pBits; };

// ---------------------------------------------------------------------------
// Resources. Every resource is reference counted: AddRef and Release as the
// game expects; Release returns the count left.
class D8Device;
class D8Texture;
struct D8GlResource;
struct D8GlImpl;

class D8Resource {
public:
    virtual uint32_t AddRef() { return ++refs_; }
    virtual uint32_t Release();
    D8Device* Device() const { return dev_; }
    uint32_t Pool() const { return pool_; }
protected:
    // counted: the resource is one of the device's default-pool resources.
    D8Resource(D8Device* dev, uint32_t pool, bool counted);
    virtual ~D8Resource();
    D8Device* dev_;
    uint32_t pool_;
    uint32_t refs_ = 1;
    bool counted_ = false;
    friend class D8Device;
};

// A 2D picture: a texture level, an image surface, a render target or the
// back buffer. Pixels are kept in memory in the format's own layout.
class D8Surface : public D8Resource {
public:
    // A level of a texture shares the texture's count.
    uint32_t AddRef() override;
    uint32_t Release() override;
    D8Result GetDesc(D8SurfaceDesc* out) const;
    D8Result LockRect(D8LockedRect* out, const D8Rect* rect, uint32_t flags);
    D8Result UnlockRect();
    bool IsLocked() const { return locked_; }
    // The texture this surface is a level of, or null.
    D8Texture* Container() const { return owner_; }
    uint32_t Level() const { return level_; }
    // Direct pixel access for the helpers (no lock bookkeeping).
    uint8_t* Bits() { return pixels_.data(); }
    uint32_t Pitch() const { return width_ * d8_FormatBytes(format_); }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Format() const { return format_; }
    // Marks the pixels changed (uploaded on next use); rect null: all.
    void Touch(const D8Rect* rect = nullptr);
    // Brings the memory copy up to date from what the GPU drew (rect null:
    // the whole surface).
    void SyncFromGpu(const D8Rect* rect = nullptr);
private:
    D8Surface(D8Device* dev, uint32_t pool, uint32_t w, uint32_t h, uint32_t format, uint32_t usage,
              D8Texture* owner, uint32_t level);
    ~D8Surface() override;
    uint32_t width_, height_, format_, usage_;
    D8Texture* owner_;
    uint32_t level_;
    bool locked_ = false;
    uint32_t lockFlags_ = 0;
    bool gpuNewer_ = false;   // the GPU copy holds drawing not yet read back
    D8Rect lockRect_ = {};
    D8Rect dirty_ = {};       // texture level: the part not yet uploaded (empty: none)
    std::vector<uint8_t> pixels_;
    D8GlResource* gl_ = nullptr; // render-target / back-buffer GL objects
    friend class D8Device;
    friend class D8Texture;
    friend struct D8Gl;
    friend struct D8GlImpl;
};

class D8Texture : public D8Resource {
public:
    uint32_t GetLevelCount() const { return (uint32_t)levels_.size(); }
    D8Result GetLevelDesc(uint32_t level, D8SurfaceDesc* out) const;
    // Adds a reference to the surface it gives.
    D8Result GetSurfaceLevel(uint32_t level, D8Surface** out);
    D8Result LockRect(uint32_t level, D8LockedRect* out, const D8Rect* rect, uint32_t flags);
    D8Result UnlockRect(uint32_t level);
    void PreLoad();
    uint32_t Usage() const { return usage_; }
    uint32_t Format() const { return format_; }
    D8Surface* Level(uint32_t i) { return i < levels_.size() ? levels_[i] : nullptr; }
    // Counts of PreLoad calls (the resident mark).
    uint32_t PreloadCount() const { return preloads_; }
private:
    D8Texture(D8Device* dev, uint32_t pool, uint32_t w, uint32_t h, uint32_t levels, uint32_t usage,
              uint32_t format);
    ~D8Texture() override;
    uint32_t usage_, format_;
    std::vector<D8Surface*> levels_;
    uint32_t preloads_ = 0;
    uint32_t glTex_ = 0;
    bool dirty_ = true;
    friend class D8Device;
    friend class D8Surface;
    friend struct D8Gl;
    friend struct D8GlImpl;
};

class D8VertexBuffer : public D8Resource {
public:
    D8Result Lock(uint32_t offset, uint32_t size, uint8_t** out, uint32_t flags);
    D8Result Unlock();
    uint32_t Length() const { return (uint32_t)data_.size(); }
    uint32_t Fvf() const { return fvf_; }
    uint32_t Usage() const { return usage_; }
    const uint8_t* Data() const { return data_.data(); }
    bool IsLocked() const { return locked_; }
    uint32_t Locks() const { return locks_; }
private:
    D8VertexBuffer(D8Device* dev, uint32_t pool, uint32_t length, uint32_t usage, uint32_t fvf);
    ~D8VertexBuffer() override;
    std::vector<uint8_t> data_;
    uint32_t usage_, fvf_;
    bool locked_ = false;
    uint32_t locks_ = 0;
    uint32_t lockLo_ = 0, lockHi_ = 0, lockFlags_ = 0;
    // GL copy: the buffer object and the byte range not yet uploaded.
    uint32_t glBuf_ = 0, dirtyLo_ = 0, dirtyHi_ = 0;
    bool discard_ = false;
    friend class D8Device;
    friend struct D8Gl;
    friend struct D8GlImpl;
};

class D8IndexBuffer : public D8Resource {
public:
    D8Result Lock(uint32_t offset, uint32_t size, uint8_t** out, uint32_t flags);
    D8Result Unlock();
    uint32_t Length() const { return (uint32_t)data_.size(); }
    uint32_t Format() const { return format_; }
    const uint8_t* Data() const { return data_.data(); }
    bool IsLocked() const { return locked_; }
private:
    D8IndexBuffer(D8Device* dev, uint32_t pool, uint32_t length, uint32_t usage, uint32_t format);
    ~D8IndexBuffer() override;
    std::vector<uint8_t> data_;
    uint32_t usage_, format_;
    bool locked_ = false;
    uint32_t lockLo_ = 0, lockHi_ = 0, lockFlags_ = 0;
    uint32_t glBuf_ = 0, dirtyLo_ = 0, dirtyHi_ = 0;
    bool discard_ = false;
    friend class D8Device;
    friend struct D8Gl;
    friend struct D8GlImpl;
};

// ---------------------------------------------------------------------------
// The device. Call counters let tests check what reached it.
enum D8Call : uint32_t {
    D8C_SetRenderState, D8C_SetTextureStageState, D8C_SetTransform, D8C_SetTexture,
    D8C_SetMaterial, D8C_SetLight, D8C_LightEnable, D8C_SetViewport, D8C_Clear,
    D8C_BeginScene, D8C_EndScene, D8C_Present, D8C_DrawPrimitive, D8C_DrawIndexedPrimitive,
    D8C_DrawPrimitiveUP, D8C_DrawIndexedPrimitiveUP, D8C_SetStreamSource, D8C_SetIndices,
    D8C_SetVertexShader, D8C_SetGammaRamp, D8C_Reset, D8C_SetRenderTarget, D8C_CopyRects,
    D8C_SetClipPlane, D8C_CreateTexture, D8C_CreateVertexBuffer, D8C_CreateIndexBuffer,
    D8C_CreateImageSurface, D8C_Count
};

struct D8Gl;
struct D8GlDraw;
struct D8GlImpl;
// Groups of device states changed since the GL side last drew.
enum : uint32_t {
    D8DIRTY_RS = 1, D8DIRTY_TSS = 2, D8DIRTY_WORLD = 4, D8DIRTY_VIEW = 8, D8DIRTY_PROJ = 16,
    D8DIRTY_TEXXF = 32, D8DIRTY_LIGHTS = 64, D8DIRTY_MATERIAL = 128, D8DIRTY_CLIP = 256,
    D8DIRTY_VIEWPORT = 512, D8DIRTY_TEXTURES = 1024, D8DIRTY_ALL = 0xFFFFFFFFu
};

class D8Device {
public:
    uint32_t AddRef() { return ++refs_; }
    uint32_t Release();

    // Capabilities and modes.
    D8Result GetDeviceCaps(D8Caps* out) const;
    D8Result GetDisplayMode(D8DisplayMode* out) const;
    uint32_t GetAvailableTextureMem() const { return 64u << 20; }
    D8Result ResourceManagerDiscardBytes(uint32_t) { return D8_OK; }

    // Loss and reset. Reset needs every default-pool resource released.
    D8Result TestCooperativeLevel() const;
    D8Result Reset(D8PresentParams* params);
    D8Result Present(const D8Rect* src, const D8Rect* dst, PlWindow* window, const void* dirty);
    void SetGammaRamp(uint32_t flags, const D8GammaRamp* ramp);
    void GetGammaRamp(D8GammaRamp* out) const { *out = gamma_; }

    // Surfaces and targets. The getters add a reference.
    D8Result GetBackBuffer(uint32_t index, uint32_t type, D8Surface** out);
    D8Result GetRenderTarget(D8Surface** out);
    D8Result GetDepthStencilSurface(D8Surface** out);
    // depth may be null (no depth buffer while drawing into the target).
    D8Result SetRenderTarget(D8Surface* target, D8Surface* depth);

    // Resource creation.
    D8Result CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format,
                           uint32_t pool, D8Texture** out);
    D8Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                D8VertexBuffer** out);
    D8Result CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                               D8IndexBuffer** out);
    D8Result CreateImageSurface(uint32_t w, uint32_t h, uint32_t format, D8Surface** out);
    D8Result CreateDepthStencilSurface(uint32_t w, uint32_t h, uint32_t format, D8Surface** out);
    // Copies rectangles between surfaces of one format; null rects: whole source to (0, 0).
    D8Result CopyRects(D8Surface* src, const D8Rect* srcRects, uint32_t count, D8Surface* dst,
                       const int32_t* dstPoints /* x, y pairs */);

    // Scene and drawing.
    D8Result BeginScene();
    D8Result EndScene();
    D8Result Clear(uint32_t count, const D8Rect* rects, uint32_t flags, uint32_t color, float z,
                   uint32_t stencil);
    D8Result SetRenderState(D8RenderState state, uint32_t value);
    D8Result GetRenderState(D8RenderState state, uint32_t* value) const;
    D8Result SetTextureStageState(uint32_t stage, D8StageState state, uint32_t value);
    D8Result GetTextureStageState(uint32_t stage, D8StageState state, uint32_t* value) const;
    D8Result SetTransform(uint32_t kind, const D8Matrix* m);
    D8Result GetTransform(uint32_t kind, D8Matrix* m) const;
    D8Result MultiplyTransform(uint32_t kind, const D8Matrix* m);
    D8Result SetViewport(const D8Viewport* vp);
    D8Result GetViewport(D8Viewport* vp) const;
    D8Result SetMaterial(const D8Material* m);
    D8Result GetMaterial(D8Material* m) const;
    D8Result SetLight(uint32_t index, const D8Light* l);
    D8Result GetLight(uint32_t index, D8Light* l) const;
    D8Result LightEnable(uint32_t index, bool on);
    D8Result GetLightEnable(uint32_t index, int32_t* on) const;
    D8Result SetClipPlane(uint32_t index, const float* plane);
    D8Result SetTexture(uint32_t stage, D8Texture* tex);
    D8Result GetTexture(uint32_t stage, D8Texture** out); // adds a reference
    // The vertex format of the following draws (a flexible vertex format).
    D8Result SetVertexShader(uint32_t fvf);
    uint32_t GetVertexShader() const { return fvf_; }
    D8Result SetStreamSource(uint32_t stream, D8VertexBuffer* vb, uint32_t stride);
    D8Result SetIndices(D8IndexBuffer* ib, uint32_t baseVertex);
    D8Result DrawPrimitive(D8PrimitiveType type, uint32_t startVertex, uint32_t count);
    D8Result DrawIndexedPrimitive(D8PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                  uint32_t startIndex, uint32_t count);
    D8Result DrawPrimitiveUP(D8PrimitiveType type, uint32_t count, const void* vertices,
                             uint32_t stride);
    D8Result DrawIndexedPrimitiveUP(D8PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                    uint32_t count, const void* indices, uint32_t indexFormat,
                                    const void* vertices, uint32_t stride);

    // --- Read-back for tests and tools ----------------------------------
    uint32_t Calls(D8Call c) const { return calls_[c]; }
    void ResetCalls();
    // How often a given render state was set (any value).
    uint32_t StateSets(D8RenderState s) const { return stateSets_[s]; }
    uint64_t PrimitivesDrawn() const { return prims_; }
    bool InScene() const { return inScene_; }
    bool HasGl() const { return gl_ != nullptr; }
    // Waits until the rasteriser has drawn what the device handed over (no-op
    // without GL): a bench's frame is timed to its end, not to the queue.
    void FinishFrame();
    // True when the back buffer is the window's own framebuffer (no copy at Present).
    bool DrawsToWindow() const;
    const D8PresentParams& PresentParams() const { return pp_; }
    uint32_t CreationFlags() const { return createFlags_; }
    uint32_t Adapter() const { return adapter_; }
    D8VertexBuffer* StreamSource(uint32_t* stride) const { if (stride) *stride = stride_; return stream_; }
    D8IndexBuffer* Indices() const { return indices_; }
    D8Texture* BoundTexture(uint32_t stage) const { return stage < D8_MAX_STAGES ? tex_[stage] : nullptr; }
    // Number of live resources in the default pool (what blocks a reset).
    uint32_t DefaultPoolCount() const { return defaultPool_; }
    // Test hook: makes the device lost (TestCooperativeLevel then reports it
    // until a reset).
    void SimulateLoss() { lost_ = true; }
    // Test hook: told of every draw from the stream source that the device
    // accepts, with its first vertex (or index) and its primitive count.
    using DrawHook = void (*)(void* user, D8Device* dev, D8PrimitiveType type, uint32_t start, uint32_t primitives,
                              bool indexed);
    void SetDrawHook(DrawHook hook, void* user) { drawHook_ = hook; drawHookUser_ = user; }
    uint32_t BaseVertex() const { return baseVertex_; }

private:
    D8Device(uint32_t adapter, const D8Caps& caps, uint32_t flags, const D8PresentParams& pp,
             bool withGl);
    ~D8Device();
    void SetDefaults();
    bool MakeBackBuffer();
    void DropBackBuffer();
    void Unbind(const void* resource);
    void Draw(const D8GlDraw& d, uint32_t count);
    // What changed since the GL side last drew (D8DIRTY_* bits).
    uint32_t dirty_ = 0xFFFFFFFFu;

    uint32_t refs_ = 1;
    uint32_t adapter_;
    D8Caps caps_;
    uint32_t createFlags_;
    D8PresentParams pp_;
    bool lost_ = false;
    bool inScene_ = false;
    uint32_t rs_[D8RS_Count];
    uint32_t tss_[D8_MAX_STAGES][D8TSS_Count];
    D8Matrix xf_[D8TS_Count];
    D8Viewport vp_;
    D8Material mat_;
    D8Light lights_[D8_MAX_LIGHTS];
    bool lightOn_[D8_MAX_LIGHTS];
    float clip_[6][4];
    D8Texture* tex_[D8_MAX_STAGES] = {};
    uint32_t fvf_ = 0;
    D8VertexBuffer* stream_ = nullptr;
    uint32_t stride_ = 0;
    D8IndexBuffer* indices_ = nullptr;
    uint32_t baseVertex_ = 0;
    D8GammaRamp gamma_;
    D8Surface* backBuffer_ = nullptr;
    D8Surface* depth_ = nullptr;
    D8Surface* target_ = nullptr;      // current render target (a reference)
    D8Surface* targetDepth_ = nullptr; // current depth surface (a reference) or null
    uint32_t calls_[D8C_Count] = {};
    uint32_t stateSets_[D8RS_Count] = {};
    uint64_t prims_ = 0;
    uint32_t defaultPool_ = 0;
    D8Gl* gl_ = nullptr;
    DrawHook drawHook_ = nullptr;
    void* drawHookUser_ = nullptr;
    friend class D8Direct;
    friend class D8Resource;
    friend class D8Surface;
    friend class D8Texture;
    friend class D8VertexBuffer;
    friend class D8IndexBuffer;
    friend struct D8Gl;
    friend struct D8GlImpl;
};

// ---------------------------------------------------------------------------
// The Direct3D object: adapters, modes, format checks and device creation.

// A test may replace the adapters the machine offers by a list of its own.
struct D8FakeAdapter {
    D8AdapterId id;
    D8Caps caps;
    std::vector<D8DisplayMode> modes;
    D8DisplayMode desktop;
    std::vector<uint32_t> depthFormats;   // accepted depth-stencil formats
    std::vector<uint32_t> windowFormats;  // formats allowed as back buffer in a window (empty: desktop's)
    // Device creation fails for these creation flags (exact match) ...
    std::vector<uint32_t> failCreateFlags;
    // ... and, when non-zero, reduces the back buffer count it was given to
    // this value on a failed attempt.
    uint32_t correctBackBuffers = 0;
};
void d8_SetFakeAdapters(const std::vector<D8FakeAdapter>& adapters);
void d8_ClearFakeAdapters();
// Forces created devices to be null devices (no GL) even with a window.
void d8_ForceNullDevice(bool on);

struct D8CreateAttempt { uint32_t adapter, flags, backBufferCount; bool ok; };

class D8Direct {
public:
    uint32_t Release();
    uint32_t GetAdapterCount() const;
    D8Result GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D8AdapterId* out) const;
    uint32_t GetAdapterModeCount(uint32_t adapter) const;
    D8Result EnumAdapterModes(uint32_t adapter, uint32_t mode, D8DisplayMode* out) const;
    D8Result GetAdapterDisplayMode(uint32_t adapter, D8DisplayMode* out) const;
    D8Result CheckDeviceType(uint32_t adapter, uint32_t devType, uint32_t displayFormat,
                             uint32_t backBufferFormat, bool windowed) const;
    D8Result CheckDeviceFormat(uint32_t adapter, uint32_t devType, uint32_t adapterFormat,
                               uint32_t usage, uint32_t resType, uint32_t checkFormat) const;
    D8Result CheckDepthStencilMatch(uint32_t adapter, uint32_t devType, uint32_t adapterFormat,
                                    uint32_t renderTargetFormat, uint32_t depthFormat) const;
    D8Result GetDeviceCaps(uint32_t adapter, uint32_t devType, D8Caps* out) const;
    // May correct params->BackBufferCount on failure, as the game expects.
    D8Result CreateDevice(uint32_t adapter, uint32_t devType, PlWindow* focus, uint32_t flags,
                          D8PresentParams* params, D8Device** out);
    // Every creation attempt, in order (tests read the flag order).
    const std::vector<D8CreateAttempt>& Attempts() const { return attempts_; }
private:
    D8Direct();
    ~D8Direct() = default;
    std::vector<D8FakeAdapter> adapters_;
    std::vector<D8CreateAttempt> attempts_;
    uint32_t refs_ = 1;
    friend D8Direct* d8_Create(uint32_t sdkVersion);
};

// Creates the Direct3D object; null for a wrong SDK version.
D8Direct* d8_Create(uint32_t sdkVersion);

// The caps of the stand-in's own adapter (headless default).
D8Caps d8_DefaultCaps();
