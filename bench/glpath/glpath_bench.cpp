// The GL path of the device stand-in against a plain OpenGL program that
// draws the same triangles with the same states, headless under
// SDL_VIDEODRIVER=offscreen (Mesa's software rasteriser), in one run:
//   - the 5 000-house town frame (a fixed camera) through the GL device, and
//     the plain program's draws of the meshes that frame drew (captured
//     through the device's draw hook);
//   - a frame of 5 000 queued 2D quads, the same two ways.
// Stand-in and plain frames alternate, so that both meet the same load of a
// shared machine; the recording device's frame (the engine's and the
// interface's own work) is timed apart. Every frame ends with glFinish, so
// wall time includes the rasterising. The stand-in's GL calls are counted by
// wrapping its function table, over one steady frame.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/display.h"
#include "base/error.h"
#include "base/memory.h"
#include "bench/support/bench_main.h"
#include "platform/d3d8.h"
#include "platform/gl_functions.h"
#include "platform/window.h"
#include "tests/d3frame/frame_scene.h"
#include "tests/support/d3_settings.h"
#include "tests/support/headless_device.h"
#include "tests/support/shape_writer.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"
#include "units/d3/d3_cluster.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"

namespace {

using Clock = std::chrono::steady_clock;

// --- GL calls of the stand-in, counted ------------------------------------

uint64_t g_calls;
// The unwrapped function table. Count::call forwards through it, and countCalls copies it back
// when the counted frame is over.
D8GlFunctions g_real;

template <auto M, class F> struct Count;
// Gives one static function per table entry. M says which entry to forward to, and splitting the
// pointer type into R and A gives the wrapper exactly the signature its slot expects.
template <auto M, class R, class... A> struct Count<M, R (*)(A...)> {
    static R call(A... a) {
        ++g_calls;
        return (g_real.*M)(a...);
    }
};

// Saves the table, then puts a counting wrapper into every slot. It must not run a second time
// before the table is restored: g_real would then hold the wrappers themselves, and the first GL
// call would recurse without end.
void wrapCalls() {
    D8GlFunctions* f = d8gl_Functions();
    if (!f) return;
    g_real = *f;
#define D8GL_WRAP(type, name, symbol) f->name = &Count<&D8GlFunctions::name, type>::call;
    D8GL_FUNCTIONS(D8GL_WRAP)
#undef D8GL_WRAP
}

void finishStandIn() {
    if (d3d_Device) d3d_Device->FinishFrame();
}

// Milliseconds a frame, by benchmark name, for the ratios at the end.
std::map<std::string, double> g_ms;
// GL calls per draw, keyed "town" and "quads"; written by countCalls, read by alternate and
// report.
std::map<std::string, double> g_callsPerDraw;

// --- What a frame drew, captured through the device's draw hook -----------

struct Capture {
    // Holds just what may differ between draws; everything else is stored once for the frame.
    // start is the first index for an indexed draw, but the first vertex within the collected
    // vertices for a streamed one.
    struct Draw { D8Matrix world; uint32_t start, prims; const D8Texture* tex; };
    std::vector<Draw> draws;
    std::vector<uint8_t> vertices, indices;
    uint32_t stride = 0, fvf = 0;
    // Kept only to notice an indexed draw from another buffer. The data to draw is the copy in
    // vertices.
    const D8VertexBuffer* vb = nullptr;
    std::map<const D8Texture*, std::vector<std::vector<uint32_t>>> textures;   // levels of ARGB pixels
    std::map<const D8Texture*, std::pair<uint32_t, uint32_t>> sizes;
    std::map<const D8Texture*, uint32_t> formats;
    D8Matrix view{}, proj{};
    D8Viewport vp{};
    // Render states and stage 0 states of the first draw, the reference that later draws are
    // compared with.
    uint32_t rs[D8RS_Count] = {};
    uint32_t stage[D8TSS_Count] = {};
    D8Material mat{};
    int lights = 0;
    std::string mismatch;   // a draw whose states differ from the first one's
};

// Copies a texture the first time a draw uses it; null and known textures are passed over. The
// pixels of a level are read as one unbroken run, which requires that rows follow each other
// without padding.
void keepTexture(Capture& c, D8Texture* t) {
    if (!t || c.textures.count(t)) return;
    auto& levels = c.textures[t];
    for (uint32_t l = 0; l < t->GetLevelCount(); l++) {
        D8Surface* s = t->Level(l);
        std::vector<uint32_t> px(s->Width() * s->Height());
        for (uint32_t i = 0; i < px.size(); i++) px[i] = d8_PixelToArgb(s->Format(), s->Bits() + i * d8_FormatBytes(s->Format()));
        levels.push_back(px);
    }
    c.sizes[t] = {t->Level(0)->Width(), t->Level(0)->Height()};
    c.formats[t] = t->Format();
}

// Runs once per draw while the hook is set. The first draw supplies the shared states and buffers,
// and later ones are checked against them. A difference does not stop the capture: it leaves a
// text in mismatch, which makes plainTown and plainQuads refuse the frame.
void captureDraw(void* user, D8Device* d, D8PrimitiveType type, uint32_t start, uint32_t prims, bool indexed) {
    Capture& c = *static_cast<Capture*>(user);
    if (type != D8PT_TRIANGLELIST) c.mismatch = "a draw that is not a triangle list";
    uint32_t stride = 0;
    D8VertexBuffer* vb = d->StreamSource(&stride);
    D8Texture* tex = d->BoundTexture(0);
    uint32_t rs[D8RS_Count], st[D8TSS_Count];
    for (uint32_t i = 0; i < D8RS_Count; i++) d->GetRenderState(D8RenderState(i), &rs[i]);
    for (uint32_t i = 0; i < D8TSS_Count; i++) d->GetTextureStageState(0, D8StageState(i), &st[i]);
    int lights = 0;
    for (uint32_t i = 0; i < D8_MAX_LIGHTS; i++) {
        int32_t on = 0;
        d->GetLightEnable(i, &on);
        lights += on;
    }
    // c.vb is still null at the first draw, so the check starts with the second.
    if (indexed && c.vb && vb != c.vb) c.mismatch = "draws from more than one vertex buffer";
    if (c.draws.empty()) {
        c.vb = vb;
        c.stride = stride;
        c.fvf = d->GetVertexShader();
        d->GetTransform(D8TS_VIEW, &c.view);
        d->GetTransform(D8TS_PROJECTION, &c.proj);
        d->GetViewport(&c.vp);
        d->GetMaterial(&c.mat);
        std::memcpy(c.rs, rs, sizeof rs);
        std::memcpy(c.stage, st, sizeof st);
        c.lights = lights;
        // Takes the whole buffers, not the drawn ranges, so the start values of the indexed draws
        // stay valid without conversion.
        if (indexed) c.indices.assign(d->Indices()->Data(), d->Indices()->Data() + d->Indices()->Length());
        if (indexed) c.vertices.assign(vb->Data(), vb->Data() + vb->Length());
    } else if (std::memcmp(c.rs, rs, sizeof rs) != 0 || std::memcmp(c.stage, st, sizeof st) != 0 || lights != c.lights ||
               stride != c.stride) {
        c.mismatch = "states that change between draws";
    }
    // The plain program's DrawElements adds no vertex offset, so a base vertex would make it draw
    // the wrong vertices.
    if (indexed && d->BaseVertex() != 0) c.mismatch = "a base vertex";
    if (!indexed) {
        // Streamed quads: the vertices drawn, in drawing order.
        size_t from = c.vertices.size() / stride;
        c.vertices.insert(c.vertices.end(), vb->Data() + (size_t)start * stride,
                          vb->Data() + (size_t)(start + prims * 3) * stride);
        // The draw now refers to the collected array. If 300 vertices were gathered before, a draw
        // that started at vertex 1200 of the stream is stored with start 300.
        start = (uint32_t)from;
    }
    keepTexture(c, tex);
    Capture::Draw dr{};
    d->GetTransform(D8TS_WORLD, &dr.world);
    dr.start = start;
    dr.prims = prims;
    dr.tex = tex;
    c.draws.push_back(dr);
}

// --- The plain OpenGL program -----------------------------------------------

struct Plain {
    PlWindow* win = nullptr;
    SDL_Window* sw = nullptr;
    SDL_GLContext ctx = nullptr;
    D8GlFunctions f{};
    GLuint prog = 0, vao = 0, vbo = 0, ibo = 0, sampler = 0;
    // Location -1 is ignored by the glUniform calls, so a uniform that one of the two programs
    // lacks needs no special case.
    GLint uM = -1, uMat = -1, uFog = -1, uFogC = -1, uScreen = -1;
    std::map<const D8Texture*, GLuint> tex;
    std::string error;

    bool open(int w, int h) {
        win = pl_CreateWindow("plain GL", -1, -1, w, h, PL_WINDOW_OPENGL | PL_WINDOW_HIDDEN);
        sw = win ? pl_WindowSdl(win) : nullptr;
        ctx = sw ? SDL_GL_CreateContext(sw) : nullptr;
        if (!ctx) return false;
        SDL_GL_MakeCurrent(sw, ctx);
#define D8GL_LOAD(type, name, symbol) f.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(symbol));
        D8GL_FUNCTIONS(D8GL_LOAD)
#undef D8GL_LOAD
        f.GenVertexArrays(1, &vao);
        // This vertex array stays bound for the life of the context. The attribute pointers and
        // the index buffer set later are recorded in it, so the frames need not set them again.
        f.BindVertexArray(vao);
        f.GenBuffers(1, &vbo);
        f.GenBuffers(1, &ibo);
        f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        return true;
    }
    void close() {
        if (ctx) {
            SDL_GL_MakeCurrent(sw, ctx);
            for (auto& t : tex) f.DeleteTextures(1, &t.second);
            if (sampler) f.DeleteSamplers(1, &sampler);
            f.DeleteBuffers(1, &vbo);
            f.DeleteBuffers(1, &ibo);
            f.DeleteVertexArrays(1, &vao);
            if (prog) f.DeleteProgram(prog);
            SDL_GL_DeleteContext(ctx);
        }
        if (win) pl_DestroyWindow(win);
        *this = Plain{};
    }
    // Returns the shader even when compiling failed. The failure shows through error, which
    // program() checks along with the link status.
    GLuint shader(GLenum type, const char* src) {
        GLuint s = f.CreateShader(type);
        f.ShaderSource(s, 1, &src, nullptr);
        f.CompileShader(s);
        GLint ok = 0;
        f.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            f.GetShaderInfoLog(s, sizeof log, nullptr, log);
            error = log;
        }
        return s;
    }
    // An attribute's place in attrs becomes its location, so the order has to agree with the
    // VertexAttribPointer calls. The names are bound before linking because a binding takes effect
    // only at the link.
    bool program(const char* vs, const char* fs, const char* const* attrs, int n) {
        prog = f.CreateProgram();
        GLuint a = shader(GL_VERTEX_SHADER, vs), b = shader(GL_FRAGMENT_SHADER, fs);
        f.AttachShader(prog, a);
        f.AttachShader(prog, b);
        for (int i = 0; i < n; i++) f.BindAttribLocation(prog, (GLuint)i, attrs[i]);
        f.LinkProgram(prog);
        // Only marks the shaders for deletion; they live on while they are attached to the
        // program.
        f.DeleteShader(a);
        f.DeleteShader(b);
        GLint ok = 0;
        f.GetProgramiv(prog, GL_LINK_STATUS, &ok);
        // Must come before the Uniform calls, which act on the program in use. It stays in use for
        // all later frames.
        f.UseProgram(prog);
        uM = f.GetUniformLocation(prog, "uM");
        uMat = f.GetUniformLocation(prog, "uMat");
        uFog = f.GetUniformLocation(prog, "uFog");
        uFogC = f.GetUniformLocation(prog, "uFogC");
        uScreen = f.GetUniformLocation(prog, "uScreen");
        GLint s0 = f.GetUniformLocation(prog, "uS");
        if (s0 >= 0) f.Uniform1i(s0, 0);
        return ok && error.empty();
    }
    // The textures of the capture, sampled as its stage 0 asks.
    void textures(const Capture& c) {
        const uint32_t* st = c.stage;
        // Whatever is not point filtering counts as linear here, the anisotropic filter included.
        bool lin = st[D8TSS_MinFilter] != D8TEXF_POINT;
        // Joins the separate minify and mip filters into GL's single one. A linear minify filter
        // with a point mip filter, for instance, gives GL_LINEAR_MIPMAP_NEAREST; without a mip
        // filter just the base level is sampled.
        GLint minFilter = st[D8TSS_MipFilter] == D8TEXF_NONE ? (lin ? GL_LINEAR : GL_NEAREST)
                        : st[D8TSS_MipFilter] == D8TEXF_POINT ? (lin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                        : (lin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
        GLint magFilter = st[D8TSS_MagFilter] == D8TEXF_POINT ? GL_NEAREST : GL_LINEAR;
        float aniso = st[D8TSS_MinFilter] == D8TEXF_ANISOTROPIC ? (float)std::max(1u, st[D8TSS_MaxAnisotropy]) : 1.0f;
        bool s3tc = d8gl_KeepsDxt(f);
        for (auto& t : c.textures) {
            // The texture's own format: DXT kept compressed where the device keeps it so.
            uint32_t fmt = c.formats.at(t.first);
            GLint internal = GL_RGBA8;
            if (s3tc && fmt == D8FMT_DXT1) internal = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
            if (s3tc && fmt == D8FMT_DXT3) internal = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
            if (s3tc && fmt == D8FMT_DXT5) internal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            GLuint id = 0;
            f.GenTextures(1, &id);
            f.BindTexture(GL_TEXTURE_2D, id);
            uint32_t w = c.sizes.at(t.first).first, h = c.sizes.at(t.first).second;
            // Each level halves the size but stays at least 1: a width of 64 gives 1 at level 6
            // and again at level 7. An ARGB word lies in little-endian memory as B, G, R, A, which
            // is what GL_BGRA with unsigned bytes reads.
            for (size_t l = 0; l < t.second.size(); l++)
                f.TexImage2D(GL_TEXTURE_2D, (GLint)l, internal, (GLsizei)std::max(1u, w >> l), (GLsizei)std::max(1u, h >> l),
                             0, GL_BGRA, GL_UNSIGNED_BYTE, t.second[l].data());
            // GL would otherwise expect a full chain down to 1x1, and a texture with fewer levels
            // would be incomplete under a mipmapping filter.
            f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)t.second.size() - 1);
            tex[t.first] = id;
        }
        // One sampler object on unit 0 overrides the filter settings of whichever texture is bound
        // there, so they need not be set per texture.
        f.GenSamplers(1, &sampler);
        f.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
        f.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magFilter);
        f.SamplerParameterf(sampler, 0x84FE, aniso);
        f.BindSampler(0, sampler);
    }
};

// Computes a times b for row vectors, so a is applied first. The product is built in t, which
// allows r to be the same matrix as a or b.
void mul(const D8Matrix& a, const D8Matrix& b, D8Matrix& r) {
    D8Matrix t;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            t.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    r = t;
}

// --- The town -----------------------------------------------------------------

struct Town {
    D3Cluster* cluster = nullptr;
    // With gl false this opens the recording device, with true the GL one. A false result can
    // leave things half open, so the callers run close() after a failure too.
    bool open(bool gl) {
        m_Init(400000);
        if (!frame_OpenDevice(640, 480, gl) || (gl && !d3d_Device->HasGl())) return false;
        D3Settings s = d3set_Screen(640, 480, 64, 1);
        d3_Init(&s, nullptr, nullptr);
        d3_CreateCameras();
        D3TextureEntry* t = frame_Texture("*wall", 0xffa08060u, 0xff);
        const FrameBox box = {{-12, 0, -12}, {12, 30, 12}, 0};
        frame_BoxMesh("house", &box, 1, &t, 1);
        const char* levels[] = {"house"};
        // 50 rows of 100 houses make the 5 000. At 60 units apart they cover x from -3000 to 2940
        // and z from -1500 to 1440.
        for (int row = 0; row < 50; row++)
            for (int col = 0; col < 100; col++) {
                D3SceneObject* o = frame_Mesh("house", levels, 1, {float(col - 50) * 60.0f, 0, float(row - 25) * 60.0f});
                o->flagsD |= D3D_CLUSTER;
            }
        cluster = d3_ClusterCreate(nullptr, D3M_MESH, 8, 7);
        d3_SetFog(300.0f, 1200.0f, 0x6080a0u);
        d3_SetPosition3f(d3_ActiveCamera, 0, 60, 0);
        d3_SetRotation3f(d3_ActiveCamera, 0.15f, 0.6f, 0);   // a fixed view: the same draws every frame
        return true;
    }
    void frame() {
        d3_ClusterCull(cluster, d3_ActiveCamera, d3_FrameCounter);
        d3_Render();
    }
    // Releases in order of dependence: cluster and meshes while the engine is still up, then the
    // engine, its device and, last, the memory they were allocated from.
    void close() {
        if (cluster) d3_ClusterFree(cluster);
        cluster = nullptr;
        frame_ReleaseMeshes();
        d3_Exit();
        frame_CloseDevice();
        m_Shutdown();
    }
};

// Keeps its own sum of wall time beside the library's, because report() needs the mean in
// milliseconds after the library is done. Without any iteration it returns 0, which report() takes
// as not measured.
template <class Frame> double timeFrames(benchmark::State& state, Frame frame) {
    double seconds = 0;
    for (auto _ : state) {
        Clock::time_point a = Clock::now();
        frame();
        seconds += std::chrono::duration<double>(Clock::now() - a).count();
    }
    return state.iterations() ? seconds * 1000.0 / (double)state.iterations() : 0.0;
}

// uM[0] goes to clip space and uM[1] to view space, needed for the fog distance. uMat holds the
// ambient colour with the diffuse alpha, the emissive colour and the ambient light. uFog is start,
// end, 0 and 1 / (end - start): with 300 and 1200, a vertex 750 away gets (1200 - 750) / 900 =
// 0.5. The normal is declared for the vertex layout but not used.
const char* kTownVs = R"(#version 130
in vec3 aPos; in vec3 aNormal; in vec2 aTex;
uniform mat4 uM[2];
uniform vec4 uMat[3];
uniform vec4 uFog;
out vec4 vD; out vec2 vT; out float vFog;
void main() {
  vec4 p = vec4(aPos, 1.0);
  gl_Position = uM[0] * p;
  vec3 vpos = (uM[1] * p).xyz;
  vD = vec4(clamp(uMat[1].rgb + uMat[0].rgb * uMat[2].rgb, 0.0, 1.0), uMat[0].a);
  vT = aTex;
  vFog = clamp((uFog.y - length(vpos)) * uFog.w, 0.0, 1.0);
})";
// The fog factor is 1 for the clear colour and 0 for pure fog. Alpha comes from the material
// alone, as D8TOP_SELECTARG2 asks, and the texture's alpha is dropped.
const char* kTownFs = R"(#version 130
in vec4 vD; in vec2 vT; in float vFog;
uniform sampler2D uS; uniform vec4 uFogC;
out vec4 oColor;
void main() {
  vec4 t = texture(uS, vT);
  oColor = vec4(mix(uFogC.rgb, t.rgb * vD.rgb, vFog), vD.a);
})";

// The plain program's frame of the captured town draws: lit by the
// ambient term only (no light is on), linear range fog, one texture
// modulated, as the captured states ask.
bool plainTown(Plain& p, const Capture& cap, std::function<void()>& frame, std::string& why) {
    const Capture& c = cap;
    const uint32_t* rs = c.rs;
    why = c.mismatch;
    // The shaders have these states built in. Under any other state the plain program would draw a
    // different picture and the ratio would compare unlike work, so the benchmark is skipped
    // instead.
    if (why.empty() && (c.fvf != (D8FVF_XYZ | D8FVF_NORMAL | D8FVF_TEX1) || c.lights != 0 || !rs[D8RS_Lighting] ||
                        !rs[D8RS_Fog] || rs[D8RS_FogVertexMode] != D8FOG_LINEAR || !rs[D8RS_RangeFog] ||
                        rs[D8RS_FogTableMode] != D8FOG_NONE || rs[D8RS_AlphaBlend] || rs[D8RS_AlphaTest] ||
                        rs[D8RS_CullMode] != D8CULL_NONE || c.stage[D8TSS_ColorOp] != D8TOP_MODULATE ||
                        c.stage[D8TSS_AlphaOp] != D8TOP_SELECTARG2 || c.draws.empty()))
        why = "states the plain program does not draw";
    if (!why.empty()) return false;
    const char* attrs[] = {"aPos", "aNormal", "aTex"};
    if (!p.open(640, 480) || !p.program(kTownVs, kTownFs, attrs, 3)) {
        why = "plain program: " + p.error;
        return false;
    }
    D8GlFunctions& f = p.f;
    p.textures(c);
    f.BindBuffer(GL_ARRAY_BUFFER, p.vbo);
    f.BufferData(GL_ARRAY_BUFFER, (GLsizeiptr)c.vertices.size(), c.vertices.data(), GL_STATIC_DRAW);
    f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.ibo);
    f.BufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)c.indices.size(), c.indices.data(), GL_STATIC_DRAW);
    // Byte offsets of the D8FVF_XYZ, NORMAL, TEX1 layout that was checked above: three floats of
    // position at 0, three of normal at 12, two texture coordinates at 24.
    f.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, (GLsizei)c.stride, (const void*)0);
    f.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, (GLsizei)c.stride, (const void*)12);
    f.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, (GLsizei)c.stride, (const void*)24);
    for (GLuint i = 0; i < 3; i++) f.EnableVertexAttribArray(i);
    float amb[4] = {((rs[D8RS_Ambient] >> 16) & 255) / 255.0f, ((rs[D8RS_Ambient] >> 8) & 255) / 255.0f,
                    (rs[D8RS_Ambient] & 255) / 255.0f, 1};
    float mat[3][4] = {{c.mat.Ambient.r, c.mat.Ambient.g, c.mat.Ambient.b, c.mat.Diffuse.a},
                       {c.mat.Emissive.r, c.mat.Emissive.g, c.mat.Emissive.b, 0},
                       {amb[0], amb[1], amb[2], 1}};
    f.Uniform4fv(p.uMat, 3, &mat[0][0]);
    // These render states carry the bits of a float in an integer, so they are reinterpreted, not
    // converted. The range in the divisor must not be zero; 300 to 1200 gives a factor of 1/900.
    float fs = d8_U2F(rs[D8RS_FogStart]), fe = d8_U2F(rs[D8RS_FogEnd]);
    float fog[4] = {fs, fe, 0, 1.0f / (fe - fs)};
    f.Uniform4fv(p.uFog, 1, fog);
    // The colour is packed as 0xAARRGGBB: 0x6080a0 becomes about 0.376, 0.502 and 0.627.
    uint32_t fc = rs[D8RS_FogColor];
    // Static because the frame function below uses it after this function has returned; a lambda
    // needs no capture for a static.
    static float fogC[4];
    fogC[0] = ((fc >> 16) & 255) / 255.0f; fogC[1] = ((fc >> 8) & 255) / 255.0f; fogC[2] = (fc & 255) / 255.0f; fogC[3] = 1;
    f.Uniform4fv(p.uFogC, 1, fogC);
    f.Enable(GL_DEPTH_TEST);
    f.DepthFunc(GL_LEQUAL);
    // The device counts Y from the top edge and GL from the bottom. In a window 480 high, a
    // viewport with Y 0 and height 400 therefore starts at 80.
    f.Viewport((GLint)c.vp.X, 480 - (GLint)c.vp.Y - (GLint)c.vp.Height, (GLsizei)c.vp.Width, (GLsizei)c.vp.Height);
    // Turns the device's clip depth of 0 to w into GL's -w to w, as z' = 2z - w. With w = 1, depth
    // 0 becomes -1, 0.5 becomes 0 and 1 stays 1.
    const D8Matrix fix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {0, 0, -1, 1}}};
    D8Matrix vpf;
    mul(c.proj, fix, vpf);
    // p and the capture are held by reference, so both must outlive the returned function and p
    // must still be open when it is called. The matrix is copied, since it is local here.
    frame = [&p, &cap, vpf] {
        D8GlFunctions& f = p.f;
        SDL_GL_MakeCurrent(p.sw, p.ctx);
        f.ClearColor(fogC[0], fogC[1], fogC[2], 1);
        f.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const D8Texture* bound = nullptr;
        for (const Capture::Draw& d : cap.draws) {
            if (d.tex != bound) {
                f.BindTexture(GL_TEXTURE_2D, p.tex[d.tex]);
                bound = d.tex;
            }
            D8Matrix m[2];
            // World times view is worked out first, as the shader needs it for the fog distance,
            // and then reused for the full transform.
            mul(d.world, cap.view, m[1]);
            mul(m[1], vpf, m[0]);
            // No transpose is asked for: a row-vector matrix stored by rows has the same memory
            // layout as the column-vector matrix stored by columns that GLSL expects.
            f.UniformMatrix4fv(p.uM, 2, GL_FALSE, &m[0].m[0][0]);
            // The offset is in bytes and an index takes two, so a draw starting at index 36 reads
            // from byte 72.
            f.DrawElements(GL_TRIANGLES, (GLsizei)(d.prims * 3), GL_UNSIGNED_SHORT, (const void*)(uintptr_t)(d.start * 2));
        }
        f.Finish();
    };
    return true;
}

// Frames of the stand-in and of the plain program, one after the other, so
// that both meet the same load of the machine.
template <class StandIn>
void alternate(benchmark::State& state, const char* what, StandIn standIn, const std::function<void()>& plain,
               uint32_t draws) {
    double a = 0, b = 0, ca = 0, cb = 0;
    auto cpu = [] {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
    };
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        double c0 = cpu();
        standIn();
        Clock::time_point t1 = Clock::now();
        double c1 = cpu();
        plain();
        Clock::time_point t2 = Clock::now();
        double c2 = cpu();
        a += std::chrono::duration<double>(t1 - t0).count();
        b += std::chrono::duration<double>(t2 - t1).count();
        ca += c1 - c0;
        cb += c2 - c1;
    }
    double n = (double)std::max<int64_t>(1, (int64_t)state.iterations());
    std::string w = what;
    // report() looks the times up under these names, "town gl" and "town plain" for example, so
    // the suffixes have to agree in both places.
    g_ms[w + " gl"] = a * 1000 / n;
    g_ms[w + " plain"] = b * 1000 / n;
    state.counters["standin_ms"] = a * 1000 / n;
    state.counters["plain_ms"] = b * 1000 / n;
    // 2.6 ms against 2.0 ms gives 1.3. A plain time of zero yields 0 instead of a division by
    // zero.
    state.counters["ratio"] = b > 0 ? a / b : 0.0;
    // Time of the calling thread alone (the rasteriser's threads not counted).
    state.counters["standin_thread_ms"] = ca * 1000 / n;
    state.counters["plain_thread_ms"] = cb * 1000 / n;
    state.counters["draws"] = draws;
    state.counters["gl_calls_per_draw"] = g_callsPerDraw[w];
}

// Counts the stand-in's GL calls over one frame.
template <class Frame> void countCalls(const char* what, Frame frame) {
    // The wrappers are in place for this one frame, so the timed frames do not pay for counting.
    // Needs an open GL device: the table is written back at the end without a test for null.
    wrapCalls();
    g_calls = 0;
    d3d_Device->ResetCalls();
    frame();
    // The device's own draw counters were reset just before the frame, so both kinds of draw are
    // counted over the same span as g_calls.
    uint32_t draws = d3d_Device->Calls(D8C_DrawIndexedPrimitive) + d3d_Device->Calls(D8C_DrawPrimitive);
    g_callsPerDraw[what] = draws ? (double)g_calls / draws : 0.0;
    *d8gl_Functions() = g_real;
}

void BM_TownRecording(benchmark::State& state) {
    Town t;
    if (!t.open(false)) {
        state.SkipWithError("no device");
        t.close();
        return;
    }
    // One frame outside the timing, so that work done on first use does not count.
    t.frame();
    g_ms["town recording"] = timeFrames(state, [&] { t.frame(); });
    t.close();
}
// With UseRealTime the library picks its iteration count and reports by wall time. Processor time
// of the calling thread would miss whatever the rasteriser does on threads of its own.
BENCHMARK(BM_TownRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TownStandInAndPlainGl(benchmark::State& state) {
    Town t;
    if (!t.open(true)) {
        state.SkipWithError("no GL device");
        t.close();
        return;
    }
    auto standIn = [&] {
        t.frame();
        finishStandIn();
    };
    // Uploads and other first-use work happen in these frames, so that the counted and the
    // captured frame are steady ones.
    for (int i = 0; i < 3; i++) standIn();
    countCalls("town", standIn);
    Capture c;
    // The hook is set for a single frame and removed before the timing, which keeps the cost of
    // copying out of the measured frames.
    d3d_Device->SetDrawHook(captureDraw, &c);
    standIn();
    d3d_Device->SetDrawHook(nullptr, nullptr);
    Plain p;
    std::function<void()> plain;
    std::string why;
    if (!plainTown(p, c, plain, why)) {
        state.SkipWithError(why.c_str());
    } else {
        plain();
        alternate(state, "town", standIn, plain, (uint32_t)c.draws.size());
    }
    // From here on plain must not be called, as it works on the context closed here.
    p.close();
    t.close();
}
BENCHMARK(BM_TownStandInAndPlainGl)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- 5 000 queued quads --------------------------------------------------------

struct Quads {
    HeadlessDevice device;
    PlyBank* banks[4] = {};
    bool open(bool gl) {
        m_Init(100000);
        const bool made = device.open({.title = "quads", .width = 800, .height = 600,
                                       .windowFlags = gl ? uint32_t(PL_WINDOW_OPENGL | PL_WINDOW_HIDDEN) : 0u});
        // Ownership moves to the global that the drawing code uses, and device.dev is cleared so
        // that device.close() does not release the same device again. This comes before the
        // checks, so close() also works after a failed open.
        d3d_Device = device.dev;
        device.dev = nullptr;
        if (!made || (gl && !d3d_Device->HasGl())) return false;
        dd_CurrentMode = {800, 600, 0, D8FMT_X8R8G8B8};
        d3d_ResetCaches();
        d3d_InitRenderStates(&d3d_DefaultRenderFlags);
        gfx_Caps = {0, 0, 1024};
        if (!plyshp_Open()) return false;
        d2_SetClip(0, 0, 800, 600);
        // Four banks of twelve solid 32x32 shapes, enough for the queue to meet changes of bank
        // during a frame.
        for (int b = 0; b < 4; b++) {
            std::vector<std::vector<uint8_t>> shapes;
            for (int i = 0; i < 12; i++) shapes.push_back(shpw_Solid(32, 32, (uint8_t)(40 * b), (uint8_t)(20 * i), 90));
            std::vector<uint8_t> bank = shpw_Bank(shapes, "bench");
            banks[b] = plyshp_FromBank(bank.data());
            if (!banks[b]) return false;
        }
        return true;
    }
    void frame() {
        d3d_Device->Clear(0, nullptr, D8CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        // x stays below 760 and y below 560, so a 32x32 shape lies fully inside the 800x600 clip.
        // The bank changes every 50 quads: 0 to 49 use bank 0, 50 to 99 bank 1, and quad 200
        // returns to bank 0.
        for (int i = 0; i < 5000; i++) shp_ShowShape((i * 37) % 760, (i * 13) % 560, nullptr, banks[(i / 50) % 4], i % 12);
        plyshp_Flush(0, nullptr, nullptr);
        // Follows the flush, so that the next frame starts with an empty queue and again draws 5
        // 000 quads.
        plyshp_ResetQueue();
        d3d_Device->Present(nullptr, nullptr, nullptr, nullptr);
        finishStandIn();
    }
    void close() {
        // Iterates by reference to pointer, so the entries themselves are set to null. Banks and
        // queue go before the device is released, and the window after it.
        for (PlyBank*& b : banks) {
            plyshp_FreeBank(b);
            b = nullptr;
        }
        plyshp_Close();
        if (d3d_Device) d3d_Device->Release();
        d3d_Device = nullptr;
        device.close();
        m_Shutdown();
    }
};

// The vertices are already in pixels, with 1/w in aPos.w. x and y are scaled to -1 to 1 with y
// turned over, then multiplied by w to cancel GL's later division. The added 0.5 brings the two
// pixel-centre rules together: at 800 wide, x = 399.5 lands on 0. The diffuse bytes arrive as B,
// G, R, A, so zyxw puts them in order.
const char* kQuadVs = R"(#version 130
in vec4 aPos; in vec4 aDiffuse; in vec2 aTex;
uniform vec4 uScreen;
out vec4 vD; out vec2 vT;
void main() {
  float w = 1.0 / aPos.w;
  gl_Position = vec4(vec3((aPos.x + 0.5) * uScreen.x - 1.0, (aPos.y + 0.5) * uScreen.y + 1.0, aPos.z * 2.0 - 1.0) * w, w);
  vD = aDiffuse.zyxw;
  vT = aTex;
})";
// Repeats the device's alpha test on whole byte values. Alpha is rounded to 0 to 255 first, so 191
// is discarded and 192 is kept.
const char* kQuadFs = R"(#version 130
in vec4 vD; in vec2 vT;
uniform sampler2D uS;
out vec4 oColor;
void main() {
  vec4 c = texture(uS, vT) * vD;
  if (!(floor(c.a * 255.0 + 0.5) > 191.0)) discard;
  oColor = c;
})";

// The plain program's frame of the captured quads: opaque, alpha-tested at
// 191, no depth, texture times diffuse; the vertices are written again each
// frame, as the queue does.
bool plainQuads(Plain& p, const Capture& cap, std::function<void()>& frame, std::string& why) {
    const Capture& c = cap;
    const uint32_t* rs = c.rs;
    why = c.mismatch;
    // The alpha reference, the missing depth test and the texture stage are fixed in the plain
    // program, so a capture with other states is refused.
    if (why.empty() &&
        (c.fvf != (D8FVF_XYZRHW | D8FVF_DIFFUSE | D8FVF_TEX1) || rs[D8RS_AlphaBlend] || !rs[D8RS_AlphaTest] ||
         rs[D8RS_AlphaRef] != 191 || rs[D8RS_AlphaFunc] != D8CMP_GREATER || rs[D8RS_DepthMode] != D8ZB_FALSE ||
         rs[D8RS_Fog] || c.stage[D8TSS_ColorOp] != D8TOP_MODULATE || c.stage[D8TSS_AlphaOp] != D8TOP_MODULATE ||
         c.draws.empty()))
        why = "states the plain program does not draw";
    if (!why.empty()) return false;
    const char* attrs[] = {"aPos", "aDiffuse", "aTex"};
    if (!p.open(800, 600) || !p.program(kQuadVs, kQuadFs, attrs, 3)) {
        why = "plain program: " + p.error;
        return false;
    }
    D8GlFunctions& f = p.f;
    p.textures(c);
    float screen[4] = {2.0f / 800, -2.0f / 600, 0, 0};
    f.Uniform4fv(p.uScreen, 1, screen);
    f.BindBuffer(GL_ARRAY_BUFFER, p.vbo);
    // Offsets of the D8FVF_XYZRHW, DIFFUSE, TEX1 layout: four floats, four colour bytes at 16,
    // texture coordinates at 20. GL_TRUE scales the bytes to 0 to 1. The pointers refer to the
    // buffer object, so they remain valid when each frame gives it new storage.
    f.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, (GLsizei)c.stride, (const void*)0);
    f.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, (GLsizei)c.stride, (const void*)16);
    f.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, (GLsizei)c.stride, (const void*)20);
    for (GLuint i = 0; i < 3; i++) f.EnableVertexAttribArray(i);
    f.Viewport(0, 0, 800, 600);
    frame = [&p, &cap] {
        D8GlFunctions& f = p.f;
        SDL_GL_MakeCurrent(p.sw, p.ctx);
        f.ClearColor(0, 0, 0, 1);
        f.Clear(GL_COLOR_BUFFER_BIT);
        // Null data asks for fresh storage, so the driver need not wait until the previous frame's
        // draws have finished reading the old contents.
        f.BufferData(GL_ARRAY_BUFFER, (GLsizeiptr)cap.vertices.size(), nullptr, GL_STREAM_DRAW);
        f.BufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)cap.vertices.size(), cap.vertices.data());
        const D8Texture* bound = nullptr;
        for (const Capture::Draw& d : cap.draws) {
            if (d.tex != bound) {
                f.BindTexture(GL_TEXTURE_2D, p.tex[d.tex]);
                bound = d.tex;
            }
            // start counts vertices in the collected array, as captureDraw rebased it, so no byte
            // offset is needed.
            f.DrawArrays(GL_TRIANGLES, (GLint)d.start, (GLsizei)(d.prims * 3));
        }
        SDL_GL_SwapWindow(p.sw);
        f.Finish();
    };
    return true;
}

void BM_QuadsRecording(benchmark::State& state) {
    Quads q;
    if (!q.open(false)) {
        state.SkipWithError("no device");
        q.close();
        return;
    }
    q.frame();
    g_ms["quads recording"] = timeFrames(state, [&] { q.frame(); });
    q.close();
}
BENCHMARK(BM_QuadsRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuadsStandInAndPlainGl(benchmark::State& state) {
    Quads q;
    if (!q.open(true)) {
        state.SkipWithError("no GL device");
        q.close();
        return;
    }
    // Quads::frame finishes the device's frame itself, so unlike the town this needs no
    // finishStandIn here.
    auto standIn = [&] { q.frame(); };
    for (int i = 0; i < 3; i++) standIn();
    countCalls("quads", standIn);
    Capture c;
    d3d_Device->SetDrawHook(captureDraw, &c);
    standIn();
    d3d_Device->SetDrawHook(nullptr, nullptr);
    Plain p;
    std::function<void()> plain;
    std::string why;
    if (!plainQuads(p, c, plain, why)) {
        state.SkipWithError(why.c_str());
    } else {
        plain();
        alternate(state, "quads", standIn, plain, (uint32_t)c.draws.size());
    }
    p.close();
    q.close();
}
BENCHMARK(BM_QuadsStandInAndPlainGl)->Unit(benchmark::kMillisecond)->UseRealTime();

void report() {
    std::printf("rasteriser threads (LP_NUM_THREADS): %s; goals: town 1.3x, quads 1.1x\n",
                std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "the driver's");
    // Uses find so that a benchmark that did not run reads as 0 without a new map entry being
    // made.
    auto ms = [](const char* k) { auto it = g_ms.find(k); return it == g_ms.end() ? 0.0 : it->second; };
    for (const char* what : {"town", "quads"}) {
        std::string w = what;
        double gl = ms((w + " gl").c_str()), rec = ms((w + " recording").c_str()), plain = ms((w + " plain").c_str());
        // Leaves out a pair that was skipped or filtered away, which also keeps plain from being
        // zero in the divisions.
        if (gl <= 0 || plain <= 0) continue;
        std::printf("%-6s stand-in %.3f ms, recording device %.3f ms, plain GL %.3f ms: stand-in / plain %.2fx, "
                    "(stand-in - recording) / plain %.2fx, %.1f GL calls a draw\n",
                    what, gl, rec, plain, gl / plain, (gl - rec) / plain, g_callsPerDraw[w]);
    }
}

} // namespace

int main(int argc, char** argv) {
    bench_Start(argv[0]);
    // The last argument 0 keeps a value that is already set. Both variables have to be in place
    // before the first window is opened.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The rasteriser on the drawing thread: both sides' frames then cost what they draw,
    // not what seven other builds leave of the machine to the rasteriser's threads.
    // LP_NUM_THREADS set outside is kept.
    setenv("LP_NUM_THREADS", "0", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Reads the maps that the benchmarks filled, so it comes after the last of them.
    report();
    return bench_End(0);
}
