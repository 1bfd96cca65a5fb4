// OpenGL drawing behind the device stand-in. The fixed-function pipeline is
// done by GLSL programs generated from the states that shape it (lights,
// fog, texture stages, alpha test, clip planes, W-buffer) and cached by that
// key; everything else reaches GL only when it changed. Vertex and index
// buffers live in buffer objects, uploaded where they were written.
//
// The back buffer is the window's own framebuffer when its size matches;
// otherwise (and for render-target textures) a framebuffer object whose row
// 0 is the picture's top row.
#include "platform/frame_pace.h"
#include "platform/gl_backend.h"
#include "platform/gl_functions.h"
#include "platform/window.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// GL objects of one surface, made when AttachBackBuffer, targetFbo or BindTarget first needs them
// and deleted by FreeSurface. For the back buffer the ids are copies of those in Impl, so
// FreeSurface compares them with Impl before it deletes.
struct D8GlResource {
    GLuint fbo = 0;
    GLuint depthRb = 0;
    uint32_t rbW = 0, rbH = 0;
    // An fbo of 0 is ambiguous without this flag: with it, 0 names the window's framebuffer;
    // without it, the surface has no framebuffer object yet.
    bool window = false;   // the window's framebuffer (fbo 0) or its depth buffer
};

namespace {

// Points into the Impl that Create set up last, so Destroy has to clear it before that Impl is
// deleted.
D8GlFunctions* g_current = nullptr;

// Uniform groups: each program remembers the serial of the values it holds.
enum Group { G_XF, G_LIGHTS, G_MAT, G_FOG, G_MISC, G_CLIP, G_TEXXF, G_COUNT };

// The states that shape a program.
struct Key {
    uint8_t pre, normal, diffuse, specular, psize, sets;
    uint8_t lighting, normalize, specEnable, localViewer;
    uint8_t srcDiffuse, srcAmbient, srcSpecular, srcEmissive; // 0 material, 1 vertex diffuse, 2 vertex specular
    uint8_t light[D8_MAX_LIGHTS];                            // 0 off, else D8LIGHT_*
    uint8_t fog;       // 0 none, 1 vertex, 2 table (per pixel), 3 specular alpha
    uint8_t fogMode;   // D8FOG_*
    uint8_t rangeFog;
    uint8_t alphaFunc; // 0 no test
    uint8_t clip;      // plane mask
    uint8_t wbuffer;
    uint8_t points, sprite, pointScale, flat;
    uint8_t stages;
    struct Stage {
        uint8_t cop, ca1, ca2, ca0, aop, aa1, aa2, aa0, result;
        // set picks the coordinate pair of the vertex. gen replaces it: 1 takes the normal, 2 the
        // eye-space position, 3 the reflection vector. xf holds the number of coordinates the
        // texture matrix yields in its low three bits (0: no matrix), and bit 3 asks for the
        // projective divide.
        uint8_t set, gen, xf;
    } st[D8_MAX_STAGES];
    // The key is ordered by its raw bytes. That works because the fields are all uint8_t, which
    // leaves no padding, and makeKey zeroes the key first. A field that has no effect has to stay
    // 0, or equal pipelines would get separate programs. A wider field could bring in padding,
    // whose bytes a copy need not keep.
    bool operator<(const Key& o) const { return std::memcmp(this, &o, sizeof *this) < 0; }
};

// A linked program and the places of its uniforms. id stays 0 when compiling or linking failed. A
// location of -1 means the linked program does not use that uniform, and sendUniforms passes over
// it.
struct Prog {
    GLuint id = 0;
    GLint uM = -1, uL = -1, uMat = -1, uFog = -1, uFogC = -1, uTf = -1, uAlpha = -1, uClip = -1, uTexM = -1,
          uScreen = -1, uPoint = -1, uDepth = -1;
    uint32_t serial[G_COUNT] = {};
};

// Sampler states of one stage as raw state words: border is an ARGB colour, bias the bits of a
// float. The fields are all uint32_t, so the comparison by bytes meets no padding.
struct SamplerKey {
    uint32_t min, mag, mip, u, v, border, aniso, bias;
    bool operator<(const SamplerKey& o) const { return std::memcmp(this, &o, sizeof *this) < 0; }
};

// What one GL context owns: its objects, the program and sampler caches, the uniform values and a
// shadow of the state last sent. Code that changes GL state without going through the shadow must
// store the new value there or mark it unknown, else a later draw leaves out a call it needs.
struct Impl {
    SDL_Window* win = nullptr;
    SDL_GLContext ctx = nullptr;
    D8GlFunctions f{};
    bool windowFb = false;   // back buffer = the window's framebuffer
    bool s3tc = false;       // the driver keeps DXT textures compressed
    // presented is set by Present and taken back once the window is cleared, drawn to or written.
    // ReadBack uses it to choose between the front and the back buffer.
    bool presented = false, doubleBuffered = false;
    GLuint bbFbo = 0, bbTex = 0, bbDepth = 0;
    uint32_t w = 0, h = 0;
    GLuint white = 0, vao = 0, streamVb = 0, streamIb = 0, scratchTex = 0, scratchFbo = 0;
    uint32_t streamVbSize = 0, streamVbPos = 0, streamIbSize = 0, streamIbPos = 0;
    D8Surface* target = nullptr;
    D8Surface* depth = nullptr;
    uint32_t targetW = 0, targetH = 0;
    bool targetWindow = false;
    int units = 8;
    // Pixel buffer shared by uploads, WriteBack and ReadBack. Its contents last only until the
    // next of them runs.
    std::vector<uint8_t> scratch;

    // Programs.
    std::map<Key, Prog*> programs;
    // Key and program of the last draw. While keyValid is false Draw builds the key anew;
    // BindTarget clears it.
    Key key{};
    bool keyValid = false;
    Prog* prog = nullptr;
    GLuint usedProgram = 0;

    // Uniform values and their serials.
    uint32_t serial[G_COUNT] = {};
    // Row-vector matrices, stored row by row. GL reads the same 16 floats as columns, so M * v in
    // the shader equals v * M here. That is why sendUniforms asks for no transpose.
    float xf[4][16] = {};        // wvp, wv, normal matrix, world
    // Seven vec4 a light: diffuse, specular, ambient, eye-space position with range, eye-space
    // direction with falloff, attenuation factors, cosines of half Theta and half Phi.
    // buildSources reads them as uL[i * 7 + j], so updateUniforms and the shader text must keep
    // the same order.
    float lights[D8_MAX_LIGHTS * 7][4] = {};
    float mat[5][4] = {};        // diffuse, ambient, specular, emissive, (power, global ambient rgb)
    float fog[2][4] = {};        // (start, end, density, 1/(end-start)), fog colour
    float misc[5][4] = {};       // tfactor, alpha ref, screen, point, depth
    float clip[6][4] = {};
    float texm[D8_MAX_STAGES][16] = {};

    // GL state as last sent (-1 / ~0: unknown).
    struct Shadow {
        int cull = -1, front = -1, fill = -1, depthTest = -1, depthFunc = -1, depthMask = -1, bias = -1;
        // For stWrite, -1 is also the mask with all bits set. That is GL's own starting mask, so
        // leaving out the call for it at the start is right.
        int stencil = -1, stFunc = -1, stRef = -1, stMask = -1, stFail = -1, stZFail = -1, stPass = -1,
            stWrite = -1;
        int blend = -1, src = -1, dst = -1, eq = -1, colorMask = -1, pointSize = -1, clipMask = -1;
        int vpX = -1, vpY = -1, vpW = -1, vpH = -1;
        float dr0 = -1, dr1 = -1;
        GLuint fbo = ~0u;
        GLuint unitTex[D8_MAX_STAGES] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
        GLuint unitSampler[D8_MAX_STAGES] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
        int activeUnit = -1;
        GLuint arrayBuf = ~0u, elemBuf = ~0u;
        uint32_t attrMask = 0;
        GLuint attrBuf = ~0u;
        uint32_t attrFvf = ~0u, attrStride = ~0u;
        int rowLength = -1;
    } sh;
    std::map<SamplerKey, GLuint> samplers;
    GLuint stageSampler[D8_MAX_STAGES] = {};
};

Impl* I(const D8Gl* g) { return static_cast<Impl*>(g->impl); }

// Stores new values of a group and raises its serial only when a byte differs. A state set again
// to what it was therefore causes no upload. Programs notice the new serial in sendUniforms,
// whenever they are next used.
template <class T> void bump(Impl* im, Group g, T& dst, const T& src) {
    if (std::memcmp(&dst, &src, sizeof dst) != 0) {
        std::memcpy(&dst, &src, sizeof dst);
        im->serial[g]++;
    }
}

// Writes red, green, blue, alpha, the order GL takes. 0x80FF0000 becomes 1, 0, 0, 0.502.
void argbToFloat(uint32_t c, float* o) {
    o[0] = ((c >> 16) & 0xFF) / 255.0f;
    o[1] = ((c >> 8) & 0xFF) / 255.0f;
    o[2] = (c & 0xFF) / 255.0f;
    o[3] = (c >> 24) / 255.0f;
}

// r = a * b for row vectors, so a is applied first. The product is built in a local matrix, which
// lets r be one of the operands, as updateUniforms does with wvp.
void mul(const D8Matrix& a, const D8Matrix& b, D8Matrix& r) {
    D8Matrix t;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            t.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    r = t;
}

// Inverse transpose of the upper 3 x 3 (for normals), as a 4 x 4.
void normalMatrix(const D8Matrix& m, float* out) {
    // Normals need the inverse transpose to stay at right angles to the surface when the scale is
    // uneven. For a scale of (2, 1, 1) the cofactors are (1, 2, 2) and the determinant is 2, so
    // normals are scaled by (0.5, 1, 1).
    float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2], d = m.m[1][0], e = m.m[1][1], f = m.m[1][2], g = m.m[2][0],
          h = m.m[2][1], i = m.m[2][2];
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    // A matrix that has no inverse gives 0 here and so zero normals instead of infinities. The
    // generated shader tests dot(n, n) before it normalises, for the same case.
    float inv = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
    // inverse = adj / det; its transpose is the cofactor matrix / det.
    float r[3][3] = {{A, B, C},
                     {-(b * i - c * h), a * i - c * g, -(a * h - b * g)},
                     {b * f - c * e, -(a * f - c * d), a * e - b * d}};
    std::memset(out, 0, 16 * sizeof(float));
    for (int x = 0; x < 3; x++)
        for (int y = 0; y < 3; y++) out[x * 4 + y] = r[x][y] * inv;
    out[15] = 1;
}

// Pixels of a surface rectangle as BGRA bytes.
void toBgra(const D8Surface* s, const uint8_t* base, const D8Rect& r, std::vector<uint8_t>& out) {
    uint32_t w = (uint32_t)(r.right - r.left), h = (uint32_t)(r.bottom - r.top);
    out.resize((size_t)w * h * 4);
    uint32_t f = s->Format(), bpp = d8_FormatBytes(f);
    for (uint32_t y = 0; y < h; y++) {
        const uint8_t* src = base + ((size_t)(r.top + y) * s->Width() + r.left) * bpp;
        for (uint32_t x = 0; x < w; x++) {
            uint32_t c = d8_PixelToArgb(f, src + (size_t)x * bpp);
            // On a little-endian machine the ARGB word lies in memory as B, G, R, A, which is what
            // GL_BGRA with GL_UNSIGNED_BYTE reads. Rows follow each other without a gap, so an
            // upload from this buffer needs a row length of 0.
            std::memcpy(out.data() + ((size_t)y * w + x) * 4, &c, 4);
        }
    }
}

// Formats whose memory copy goes to GL as it stands. The DXT formats belong here because
// uploadLevel reads their bits as four bytes a pixel, not as compressed blocks.
bool directUpload(uint32_t f) {
    return f == D8FMT_A8R8G8B8 || f == D8FMT_X8R8G8B8 || f == D8FMT_DXT1 || f == D8FMT_DXT3 || f == D8FMT_DXT5;
}

GLenum blendFactor(uint32_t b) {
    switch (b) {
    case D8BLEND_ZERO: return GL_ZERO;
    case D8BLEND_ONE: return GL_ONE;
    case D8BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D8BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D8BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D8BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D8BLEND_DESTALPHA: return GL_DST_ALPHA;
    case D8BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D8BLEND_DESTCOLOR: return GL_DST_COLOR;
    case D8BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D8BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// Adding has no case of its own: it shares the default with values out of range, so an unset state
// still blends by adding.
GLenum blendOp(uint32_t o) {
    switch (o) {
    case 2: return GL_FUNC_SUBTRACT;
    case 3: return GL_FUNC_REVERSE_SUBTRACT;
    case 4: return GL_MIN;
    case 5: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum cmpFunc(uint32_t c) {
    switch (c) {
    case D8CMP_NEVER: return GL_NEVER;
    case D8CMP_LESS: return GL_LESS;
    case D8CMP_EQUAL: return GL_EQUAL;
    case D8CMP_LESSEQUAL: return GL_LEQUAL;
    case D8CMP_GREATER: return GL_GREATER;
    case D8CMP_NOTEQUAL: return GL_NOTEQUAL;
    case D8CMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The names cross over: plain INCR and DECR wrap in D3D, while GL_INCR and GL_DECR stop at the
// ends. With 8 stencil bits, INCRSAT (GL_INCR) keeps 255 at 255 and INCR (GL_INCR_WRAP) turns it
// into 0.
GLenum stencilOp(uint32_t o) {
    switch (o) {
    case D8STENCILOP_ZERO: return GL_ZERO;
    case D8STENCILOP_REPLACE: return GL_REPLACE;
    case D8STENCILOP_INCRSAT: return GL_INCR;
    case D8STENCILOP_DECRSAT: return GL_DECR;
    case D8STENCILOP_INVERT: return GL_INVERT;
    case D8STENCILOP_INCR: return GL_INCR_WRAP;
    case D8STENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum addressMode(uint32_t a) {
    switch (a) {
    case D8TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D8TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    // The border colour itself is set on the sampler object, in sampler().
    case D8TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

GLenum primMode(D8PrimitiveType t) {
    switch (t) {
    case D8PT_POINTLIST: return GL_POINTS;
    case D8PT_LINELIST: return GL_LINES;
    case D8PT_LINESTRIP: return GL_LINE_STRIP;
    case D8PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D8PT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// Keeps the GL driver libraries mapped until the process ends, so that
// what they leave behind at exit can still be told apart from ours.
int pinLibrary(struct dl_phdr_info* info, size_t, void*) {
    // RTLD_NOLOAD finds a library only if it is already loaded, and RTLD_NODELETE then keeps it
    // mapped after the last close. The handle is not needed for that, so it is dropped. Returning
    // 0 lets dl_iterate_phdr go on to the next library.
    const char* n = info->dlpi_name;
    if (n && *n &&
        (std::strstr(n, "_dri.so") || std::strstr(n, "libgallium") || std::strstr(n, "libGL") ||
         std::strstr(n, "libEGL") || std::strstr(n, "libglapi") || std::strstr(n, "libLLVM")))
        dlopen(n, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

// --- Program generation ----------------------------------------------------

std::string num(int v) { return std::to_string(v); }

// One texture-stage argument as a vec4 expression.
std::string argExpr(uint32_t a, int stage, bool usesTexture) {
    // The low four bits select the source, the flags above modify it. Replicating comes before the
    // complement, so a texture with both flags becomes "(vec4(1.0) - t.aaaa)". The parentheses
    // matter: buildSources appends .rgb or .a to the returned text.
    std::string b;
    switch (a & 0xF) {
    case D8TA_DIFFUSE: b = "vD"; break;
    case D8TA_CURRENT: b = stage == 0 ? "vD" : "cur"; break;
    case D8TA_TEXTURE: b = usesTexture ? "t" : "vec4(1.0)"; break;
    case D8TA_TFACTOR: b = "uTf"; break;
    case D8TA_SPECULAR: b = "vS"; break;
    case D8TA_TEMP: b = "tmp"; break;
    default: b = "cur"; break;
    }
    if (a & D8TA_ALPHAREPLICATE) b = b + ".aaaa";
    if (a & D8TA_COMPLEMENT) b = "(vec4(1.0) - " + b + ")";
    return b;
}

// The result of an operation on arguments (already swizzled to .rgb or .a).
std::string opExpr(uint32_t op, const std::string& a1, const std::string& a2, const std::string& a0,
                   const std::string& sw, bool alpha) {
    // Arguments arrive as single names or in parentheses, so they can be joined with operators
    // without further brackets. The result is not clamped here; buildSources does that around the
    // whole expression.
    std::string one = alpha ? "1.0" : "vec3(1.0)";
    switch (op) {
    case D8TOP_SELECTARG1: return a1;
    case D8TOP_SELECTARG2: return a2;
    case D8TOP_MODULATE: return a1 + " * " + a2;
    case D8TOP_MODULATE2X: return a1 + " * " + a2 + " * 2.0";
    case D8TOP_MODULATE4X: return a1 + " * " + a2 + " * 4.0";
    case D8TOP_ADD: return a1 + " + " + a2;
    case D8TOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case D8TOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case D8TOP_SUBTRACT: return a1 + " - " + a2;
    case D8TOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // mix(x, y, a) is x * (1 - a) + y * a, so the second argument stands first and alpha 1 gives
    // the first. With arguments 0.8 and 0.2 and alpha 0.25 the result is 0.2 * 0.75 + 0.8 * 0.25 =
    // 0.35.
    case D8TOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", vD.a)";
    case D8TOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", t.a)";
    case D8TOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTf.a)";
    case D8TOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", cur.a)";
    case D8TOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D8TOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    case D8TOP_DOTPRODUCT3: {
        (void)sw;
        // Takes whole vec4 arguments and adds .rgb itself. Colours are spread from 0..1 to -1..1
        // before the product: two texels of (0.5, 0.5, 1.0) are both (0, 0, 1) and give 1.
        std::string d = "dot(" + a1 + ".rgb * 2.0 - 1.0, " + a2 + ".rgb * 2.0 - 1.0)";
        return alpha ? d : "vec3(" + d + ")";
    }
    default: (void)one; return a1 + " * " + a2;
    }
}

// Writes the GLSL text of both shaders for one key. The vertex shader works out position,
// lighting, fog factor and coordinates. The fragment shader runs the texture stages, adds the
// specular colour, mixes in fog, then tests alpha and may write depth. makeProgram binds the
// attributes and finds the uniforms by name, so a new name has to be added there too.
void buildSources(const Key& k, std::string& vs, std::string& fs) {
    std::string v = "#version 130\n";
    v += k.pre ? "in vec4 aPos;\n" : "in vec3 aPos;\n";
    if (k.normal) v += "in vec3 aNormal;\n";
    if (k.psize) v += "in float aPSize;\n";
    if (k.diffuse) v += "in vec4 aDiffuse;\n";
    if (k.specular) v += "in vec4 aSpecular;\n";
    for (int i = 0; i < k.sets; i++) v += "in vec2 aTex" + num(i) + ";\n";
    v += "uniform mat4 uM[4];\nuniform vec4 uL[" + num(D8_MAX_LIGHTS * 7) + "];\nuniform vec4 uMat[5];\n"
         "uniform vec4 uFog;\nuniform vec4 uClip[6];\nuniform mat4 uTexM[" + num(D8_MAX_STAGES) + "];\n"
         "uniform vec4 uScreen;\nuniform vec4 uPoint;\n";
    // The same prefix goes before the outputs of the vertex shader and the inputs of the fragment
    // shader, as their interpolation has to agree. The flat colour is that of the first vertex,
    // because of the convention Create sets.
    std::string flat = k.flat ? "flat " : "";
    std::string io = flat + "out vec4 vD;\n" + flat + "out vec4 vS;\nout float vFog;\nout float vZ;\n";
    for (int s = 0; s < k.stages; s++) io += "out vec2 vT" + num(s) + ";\n";
    v += io;
    v += "void main() {\n";
    if (k.pre) {
        // Vertices already in pixels are turned back into clip space. Adding 0.5 moves D3D's
        // whole-number pixel centres onto GL's half ones: at width 800, x = 0 gives 0.5 * 0.0025 -
        // 1 = -0.99875, the middle of the first column. uScreen.y and .w carry the y direction of
        // the target. aPos.w is 1/w; multiplying by the recovered w cancels GL's divide but keeps
        // interpolation in perspective. A w of 0 or infinity counts as 1.
        v += "  float w = (aPos.w != 0.0 && !isinf(aPos.w)) ? 1.0 / aPos.w : 1.0;\n"
             "  vec3 ndc = vec3((aPos.x + 0.5) * uScreen.x - 1.0, (aPos.y + 0.5) * uScreen.y + uScreen.w,"
             " aPos.z * 2.0 - 1.0);\n"
             "  gl_Position = vec4(ndc * w, w);\n  vec3 vpos = vec3(0.0, 0.0, w);\n  vZ = w;\n";
    } else {
        v += "  vec4 p = vec4(aPos, 1.0);\n  gl_Position = uM[0] * p;\n  vec3 vpos = (uM[1] * p).xyz;\n"
             "  vZ = vpos.z;\n";
        // Planes are tested against the world position (uM[3]), before the view matrix. applyFixed
        // enables the same GL_CLIP_DISTANCE bits; a distance that is enabled must also be written
        // here.
        for (int i = 0; i < 6; i++)
            if (k.clip & (1 << i)) v += "  gl_ClipDistance[" + num(i) + "] = dot(uM[3] * p, uClip[" + num(i) + "]);\n";
    }
    // The fourth component is 0, so translation does not touch the normal. Without a normal the
    // vector is zero and the diffuse and specular terms of the lights vanish.
    v += k.normal && !k.pre ? "  vec3 n = (uM[2] * vec4(aNormal, 0.0)).xyz;\n" : "  vec3 n = vec3(0.0);\n";
    if (k.normalize) v += "  if (dot(n, n) > 0.0) n = normalize(n);\n";
    // A D3D colour lies in memory as B, G, R, A and arrives with blue in x; zyxw puts it back into
    // red, green, blue, alpha. Vertices without colours count as white diffuse and zero specular.
    std::string vd = k.diffuse ? "aDiffuse.zyxw" : "vec4(1.0)";
    std::string vsp = k.specular ? "aSpecular.zyxw" : "vec4(0.0)";
    if (k.lighting) {
        // 1 and 2 select a vertex colour. makeKey gives them out only when the vertex format has
        // that colour, so the white and zero defaults above do not stand in for a material here.
        auto src = [&](uint8_t s, int m) {
            return s == 1 ? vd : s == 2 ? vsp : "uMat[" + num(m) + "]";
        };
        v += "  vec4 mD = " + src(k.srcDiffuse, 0) + ", mA = " + src(k.srcAmbient, 1) + ", mS = " +
             src(k.srcSpecular, 2) + ", mE = " + src(k.srcEmissive, 3) + ";\n";
        v += "  vec3 amb = uMat[4].yzw, dif = vec3(0.0), spe = vec3(0.0);\n";
        // Direction from the vertex to the viewer. Without localViewer the viewer counts as
        // infinitely far away, and the direction is the same for the whole scene.
        if (k.specEnable)
            v += k.localViewer ? "  vec3 eye = -normalize(vpos);\n" : "  vec3 eye = vec3(0.0, 0.0, -1.0);\n";
        for (int i = 0; i < D8_MAX_LIGHTS; i++) {
            // Lights are written out one by one with their type fixed, so the shader has no loop
            // over them. Switching a light or changing its type leads to another program; moving
            // or recolouring it changes just the uniforms.
            if (!k.light[i]) continue;
            auto at = [&](int j) { return "uL[" + num(i * 7 + j) + "]"; };
            v += "  {\n";
            if (k.light[i] == D8LIGHT_DIRECTIONAL) {
                v += "    vec3 l = -" + at(4) + ".xyz; float att = 1.0;\n";
            } else {
                // d runs from the vertex to the light, in eye space. Beyond the range the light
                // gives nothing. With factors 1, 0 and 0.01 a light at distance 10 counts 1 / (1 +
                // 0 + 1) = 0.5. The lower bound of 1e-6 avoids a division by zero when the factors
                // are all 0.
                v += "    vec3 d = " + at(3) + ".xyz - vpos; float dist = length(d);\n"
                     "    vec3 l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);\n"
                     "    float att = dist <= " + at(3) + ".w ? 1.0 / max(" + at(5) + ".x + " + at(5) +
                     ".y * dist + " + at(5) + ".z * dist * dist, 1e-6) : 0.0;\n";
                // rho is the cosine of the angle off the light's axis: full light inside the inner
                // cone, none outside the outer, a power of the fraction between. With Theta 60 and
                // Phi 90 degrees the bounds are 0.866 and 0.707, so rho 0.8 gives about 0.585
                // raised to the falloff.
                if (k.light[i] == D8LIGHT_SPOT)
                    v += "    float rho = dot(-l, " + at(4) + ".xyz);\n"
                         "    float sp = rho > " + at(6) + ".x ? 1.0 : rho <= " + at(6) + ".y ? 0.0 :"
                         " pow(max((rho - " + at(6) + ".y) / (" + at(6) + ".x - " + at(6) + ".y), 1e-30), " +
                         at(4) + ".w);\n    att *= sp;\n";
            }
            // A light's ambient part fades with distance and cone but does not depend on the
            // normal; the diffuse part does, through nl.
            v += "    float nl = max(dot(n, l), 0.0);\n    amb += " + at(2) + ".rgb * att;\n    dif += " + at(0) +
                 ".rgb * nl * att;\n";
            // The highlight uses the half vector between light and viewer and is left out for
            // faces turned away. pow is undefined in GLSL for a base of 0 with an exponent of 0,
            // hence the tiny lower bound.
            if (k.specEnable)
                v += "    if (nl > 0.0) spe += " + at(1) + ".rgb * pow(max(dot(n, normalize(l + eye)), 1e-30),"
                     " uMat[4].x) * att;\n";
            v += "  }\n";
        }
        // Lights change the colour but not the transparency: alpha is that of the diffuse source.
        // The sum is clamped here, before the texture stages use it.
        v += "  vD = vec4(clamp(mE.rgb + mA.rgb * amb + mD.rgb * dif, 0.0, 1.0), clamp(mD.a, 0.0, 1.0));\n";
        v += "  vS = vec4(clamp(mS.rgb * spe, 0.0, 1.0), 0.0);\n";
    } else {
        v += "  vD = " + vd + ";\n  vS = " + vsp + ";\n";
    }
    // Fog factor (1: no fog).
    if (k.fog == 3) v += "  vFog = " + vsp + ".a;\n";
    else if (k.fog == 1) {
        // Range fog measures the straight distance to the eye, plain fog just the depth. Linear
        // fog from 10 to 50 gives (50 - 20) / 40 = 0.75 at distance 20, which keeps three quarters
        // of the pixel's own colour.
        v += k.rangeFog ? "  float fd = length(vpos);\n" : "  float fd = vpos.z;\n";
        if (k.fogMode == D8FOG_EXP) v += "  vFog = clamp(exp(-uFog.z * fd), 0.0, 1.0);\n";
        else if (k.fogMode == D8FOG_EXP2) v += "  vFog = clamp(exp(-(uFog.z * fd) * (uFog.z * fd)), 0.0, 1.0);\n";
        else v += "  vFog = clamp((uFog.y - fd) * uFog.w, 0.0, 1.0);\n";
    } else v += "  vFog = 1.0;\n";
    // Texture coordinates.
    for (int s = 0; s < k.stages; s++) {
        // Chooses where the coordinates of the stage come from. The generated kinds need a normal
        // or eye position, which transformed vertices lack, so those fall through to the vertex's
        // own pair. The pair is filled up as (u, v, 1, 0): the 1 lets the third row of a D3D
        // texture matrix shift the coordinates. A pair the vertex does not have becomes (0, 0).
        const Key::Stage& st = k.st[s];
        std::string src;
        if (k.sprite) src = "vec4(0.0, 0.0, 1.0, 0.0)";
        else if (st.gen == 1 && !k.pre) src = "vec4(n, 1.0)";
        else if (st.gen == 2 && !k.pre) src = "vec4(vpos, 1.0)";
        else if (st.gen == 3 && !k.pre) src = "vec4(reflect(normalize(vpos), n), 1.0)";
        else if (st.set < k.sets) src = "vec4(aTex" + num(st.set) + ", 1.0, 0.0)";
        else src = "vec4(0.0, 0.0, 1.0, 0.0)";
        uint32_t count = st.xf & 7;
        if (count) {
            v += "  { vec4 tc = uTexM[" + num(s) + "] * " + src + ";\n";
            if (st.xf & 8) {
                // The divisor is the last coordinate the matrix yields, so count indexes the
                // table: 3 divides by z, 4 by w. With count 3, a result of (2, 4, 2) samples at
                // (1, 2).
                const char* comp[] = {"x", "x", "y", "z", "w"};
                v += std::string("    tc.xy /= tc.") + comp[count] + ";\n";
            }
            v += "    vT" + num(s) + " = tc.xy; }\n";
        } else {
            v += "  vT" + num(s) + " = " + src + ".xy;\n";
        }
    }
    if (k.points) {
        // The size comes from the vertex if it has one, else from the render state. With scaling
        // on it is a fraction of the viewport height that shrinks with distance: size 0.05, height
        // 600 and factors 0, 0, 1 give 0.05 * 600 * sqrt(1 / 100) = 3 pixels at distance 10.
        v += std::string("  float ps = ") + (k.psize ? "aPSize" : "uPoint.x") + ";\n";
        if (k.pointScale && !k.pre)
            v += "  { float d = length(vpos); ps = ps * uScreen.z * sqrt(1.0 / max(uPoint.y + uPoint.z * d +"
                 " uPoint.w * d * d, 1e-6)); }\n";
        v += "  gl_PointSize = max(ps, 1.0);\n";
    }
    v += "}\n";

    std::string f = "#version 130\n";
    std::string fin = flat + "in vec4 vD;\n" + flat + "in vec4 vS;\nin float vFog;\nin float vZ;\n";
    for (int s = 0; s < k.stages; s++) fin += "in vec2 vT" + num(s) + ";\nuniform sampler2D uS" + num(s) + ";\n";
    f += fin + "uniform vec4 uTf;\nuniform vec4 uFogC;\nuniform vec4 uAlpha;\nuniform vec4 uFog;\nuniform vec4 uDepth;\n"
               "out vec4 oColor;\nvoid main() {\n  vec4 cur = vD, tmp = vec4(0.0), t = vec4(1.0), r;\n";
    for (int s = 0; s < k.stages; s++) {
        const Key::Stage& st = k.st[s];
        auto isTex = [](uint32_t a) { return (a & 0xF) == D8TA_TEXTURE; };
        // The texture is sampled only if an argument names it or an operation blends by its alpha.
        // BLENDTEXTUREALPHA reads t.a without naming the texture as an argument, so it is tested
        // apart.
        bool tex = isTex(st.ca1) || isTex(st.ca2) || isTex(st.ca0) || isTex(st.aa1) || isTex(st.aa2) ||
                   isTex(st.aa0) || st.cop == D8TOP_BLENDTEXTUREALPHA || st.aop == D8TOP_BLENDTEXTUREALPHA;
        if (tex) f += "  t = texture(uS" + num(s) + ", " + (k.sprite ? std::string("gl_PointCoord") : "vT" + num(s)) + ");\n";
        std::string c1 = argExpr(st.ca1, s, tex), c2 = argExpr(st.ca2, s, tex), c0 = argExpr(st.ca0, s, tex);
        std::string a1 = argExpr(st.aa1, s, tex), a2 = argExpr(st.aa2, s, tex), a0 = argExpr(st.aa0, s, tex);
        std::string base = s == 0 ? "vD" : "cur";
        // The dot product is a single number that goes into alpha as well as colour, so the
        // stage's alpha operation is passed over.
        if (st.cop == D8TOP_DOTPRODUCT3) {
            f += "  r = vec4(clamp(" + opExpr(st.cop, c1, c2, c0, "", true) + ", 0.0, 1.0));\n";
        } else {
            f += "  r.rgb = clamp(" +
                 opExpr(st.cop, c1 + ".rgb", c2 + ".rgb", c0 + ".rgb", ".rgb", false) + ", 0.0, 1.0);\n";
            // With the alpha operation off, the alpha reached so far is handed on: the vertex's
            // for stage 0, after that the current one.
            if (st.aop == D8TOP_DISABLE) f += "  r.a = " + base + ".a;\n";
            else f += "  r.a = clamp(" + opExpr(st.aop, a1 + ".a", a2 + ".a", a0 + ".a", ".a", true) + ", 0.0, 1.0);\n";
        }
        // A result sent to tmp leaves cur as it was, so a later stage can use both.
        f += st.result == D8TA_TEMP ? "  tmp = r;\n" : "  cur = r;\n";
    }
    if (k.specEnable) f += "  cur.rgb = clamp(cur.rgb + vS.rgb, 0.0, 1.0);\n";
    if (k.fog == 2) {
        // Table fog is worked out for each pixel from the interpolated eye depth, not from the
        // vertex factor vFog.
        f += "  float fd = abs(vZ), ff;\n";
        if (k.fogMode == D8FOG_EXP) f += "  ff = exp(-uFog.z * fd);\n";
        else if (k.fogMode == D8FOG_EXP2) f += "  ff = exp(-(uFog.z * fd) * (uFog.z * fd));\n";
        else f += "  ff = (uFog.y - fd) * uFog.w;\n";
        f += "  cur.rgb = mix(uFogC.rgb, cur.rgb, clamp(ff, 0.0, 1.0));\n";
    } else if (k.fog) {
        f += "  cur.rgb = mix(uFogC.rgb, cur.rgb, clamp(vFog, 0.0, 1.0));\n";
    }
    if (k.alphaFunc) {
        static const char* ops[] = {"", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
        std::string o = ops[k.alphaFunc];
        // Alpha is rounded to the 0..255 scale of the reference value, so that tests for equality
        // work on whole numbers: 0.5 becomes floor(128.0) = 128. The comparison states when a
        // pixel stays, hence the negation before discard.
        f += "  float av = floor(cur.a * 255.0 + 0.5);\n";
        if (o == "false") f += "  discard;\n";
        else if (o != "true") f += "  if (!(av " + o + " uAlpha.x)) discard;\n";
    }
    f += "  oColor = cur;\n";
    // Replaces the depth GL worked out by one that is linear in eye distance: 0 at the near plane,
    // 1 at the far plane. updateUniforms derives uDepth from the projection.
    if (k.wbuffer) f += "  gl_FragDepth = clamp((vZ - uDepth.x) * uDepth.y, 0.0, 1.0);\n";
    f += "}\n";
    vs = v;
    fs = f;
}

// Returns 0 when the source does not compile, after printing the log and the whole source. The
// caller owns a shader that is returned.
GLuint compile(D8GlFunctions& F, GLenum type, const std::string& src) {
    GLuint sh = F.CreateShader(type);
    const char* p = src.c_str();
    F.ShaderSource(sh, 1, &p, nullptr);
    F.CompileShader(sh);
    GLint ok = 0;
    F.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        F.GetShaderInfoLog(sh, sizeof log, nullptr, log);
        std::fprintf(stderr, "d3d8 stand-in: shader not compiled: %s\n%s\n", log, src.c_str());
        F.DeleteShader(sh);
        return 0;
    }
    return sh;
}

// Builds the program for a key and returns an object even on failure, then with id 0. Draw caches
// that too, so a key that fails is reported once and not compiled again.
Prog* makeProgram(Impl* im, const Key& k) {
    D8GlFunctions& F = im->f;
    std::string vs, fs;
    buildSources(k, vs, fs);
    Prog* p = new Prog;
    GLuint a = compile(F, GL_VERTEX_SHADER, vs), b = compile(F, GL_FRAGMENT_SHADER, fs);
    if (a && b) {
        GLuint id = F.CreateProgram();
        F.AttachShader(id, a);
        F.AttachShader(id, b);
        const char* names[] = {"aPos", "aNormal", "aPSize", "aDiffuse", "aSpecular"};
        // Locations take effect at linking, so they must be set before it. They are fixed for
        // every program in the order setAttributes uses, which lets programs share one attribute
        // setup. Names a shader does not declare do no harm.
        for (GLuint i = 0; i < 5; i++) F.BindAttribLocation(id, i, names[i]);
        for (GLuint i = 0; i < 8; i++) F.BindAttribLocation(id, 5 + i, ("aTex" + num((int)i)).c_str());
        F.LinkProgram(id);
        GLint ok = 0;
        F.GetProgramiv(id, GL_LINK_STATUS, &ok);
        if (ok) {
            p->id = id;
            auto loc = [&](const char* n) { return F.GetUniformLocation(id, n); };
            p->uM = loc("uM"); p->uL = loc("uL"); p->uMat = loc("uMat"); p->uFog = loc("uFog");
            p->uFogC = loc("uFogC"); p->uTf = loc("uTf"); p->uAlpha = loc("uAlpha"); p->uClip = loc("uClip");
            p->uTexM = loc("uTexM"); p->uScreen = loc("uScreen"); p->uPoint = loc("uPoint"); p->uDepth = loc("uDepth");
            F.UseProgram(id);
            for (int s = 0; s < k.stages; s++) {
                // Stage s reads from texture unit s for the life of the program, so this is set
                // once. Uniform1i works on the program in use, hence UseProgram just before and
                // the note in usedProgram after.
                GLint l = loc(("uS" + num(s)).c_str());
                if (l >= 0) F.Uniform1i(l, s);
            }
            im->usedProgram = id;
        } else {
            char log[2048] = {};
            F.GetProgramInfoLog(id, sizeof log, nullptr, log);
            std::fprintf(stderr, "d3d8 stand-in: program not linked: %s\n", log);
            F.DeleteProgram(id);
        }
    }
    // A shader attached to a program lives until that program goes, so it can be given up here
    // whether or not linking worked.
    if (a) F.DeleteShader(a);
    if (b) F.DeleteShader(b);
    // No group has this serial at the start, so the first sendUniforms fills them all.
    for (uint32_t& s : p->serial) s = ~0u;
    return p;
}

} // namespace


// Helpers that read the device's and the resources' own fields.
struct D8GlImpl {
    static Key makeKey(D8Device* dev, D8PrimitiveType type);
    static void uploadLevel(Impl* im, D8Surface* s, const D8Rect& r, bool fresh);
    static GLuint ensureTexture(Impl* im, D8Texture* t, int unit);
    static GLuint targetFbo(Impl* im, D8Surface* s);
    static bool isWindow(const D8Surface* s);
    static void applyFixed(Impl* im, D8Device* dev, bool pre);
    static void applyViewport(Impl* im, D8Device* dev, bool pre);
    static void updateUniforms(Impl* im, D8Device* dev, uint32_t dirty);
    template <class B> static GLuint ensureBuffer(Impl* im, B* b, GLenum target);
};

// Boils the device's states down to what changes the shader text. States without effect are left
// 0: material sources stay unset without lighting, fog mode without fog, clip planes with
// transformed vertices. This keeps the number of programs small. Only point lists change the key
// through the primitive type.
Key D8GlImpl::makeKey(D8Device* dev, D8PrimitiveType type) {
    const uint32_t* rs = dev->rs_;
    uint32_t fvf = dev->fvf_;
    Key k;
    std::memset(&k, 0, sizeof k);
    k.pre = (fvf & D8FVF_XYZRHW) != 0;
    k.normal = (fvf & D8FVF_NORMAL) != 0;
    k.diffuse = (fvf & D8FVF_DIFFUSE) != 0;
    k.specular = (fvf & D8FVF_SPECULAR) != 0;
    k.psize = (fvf & D8FVF_PSIZE) != 0;
    k.sets = (uint8_t)std::min<uint32_t>(8, (fvf & D8FVF_TEXCOUNT_MASK) >> D8FVF_TEXCOUNT_SHIFT);
    k.lighting = !k.pre && rs[D8RS_Lighting];
    k.specEnable = rs[D8RS_Specular] != 0;
    if (k.lighting) {
        k.normalize = rs[D8RS_NormalizeNormals] != 0;
        k.localViewer = rs[D8RS_LocalViewer] != 0;
        bool cv = rs[D8RS_ColorVertex] != 0;
        // A vertex colour is used only if the state allows it and the format contains it;
        // otherwise the material stands in. Without the second test the shader would take the
        // default white or zero.
        auto src = [&](uint32_t s) -> uint8_t {
            if (!cv) return 0;
            if (s == D8MCS_COLOR1 && k.diffuse) return 1;
            if (s == D8MCS_COLOR2 && k.specular) return 2;
            return 0;
        };
        k.srcDiffuse = src(rs[D8RS_DiffuseSource]);
        k.srcAmbient = src(rs[D8RS_AmbientSource]);
        k.srcSpecular = src(rs[D8RS_SpecularSource]);
        k.srcEmissive = src(rs[D8RS_EmissiveSource]);
        for (int i = 0; i < D8_MAX_LIGHTS; i++) k.light[i] = dev->lightOn_[i] ? (uint8_t)dev->lights_[i].Type : 0;
    }
    if (rs[D8RS_Fog]) {
        // Transformed vertices have no eye distance to measure, so their fog factor comes ready
        // made in the specular alpha; without a specular colour there is no fog. For the others
        // table fog goes before vertex fog.
        if (k.pre) k.fog = k.specular ? 3 : 0;
        else if (rs[D8RS_FogTableMode] != D8FOG_NONE) { k.fog = 2; k.fogMode = (uint8_t)rs[D8RS_FogTableMode]; }
        else if (rs[D8RS_FogVertexMode] != D8FOG_NONE) {
            k.fog = 1;
            k.fogMode = (uint8_t)rs[D8RS_FogVertexMode];
            k.rangeFog = rs[D8RS_RangeFog] != 0;
        }
    }
    // The clamp keeps the value within the operator table of buildSources, which has entries 1 to
    // 8.
    k.alphaFunc = rs[D8RS_AlphaTest] ? (uint8_t)std::clamp<uint32_t>(rs[D8RS_AlphaFunc], 1, 8) : 0;
    k.clip = k.pre ? 0 : (uint8_t)(rs[D8RS_ClipPlanes] & 0x3F);
    k.wbuffer = rs[D8RS_DepthMode] == D8ZB_USEW;
    k.points = type == D8PT_POINTLIST;
    k.sprite = k.points && rs[D8RS_PointSprite];
    k.pointScale = k.points && rs[D8RS_PointScale];
    k.flat = rs[D8RS_ShadeMode] == 1;
    for (int s = 0; s < D8_MAX_STAGES; s++) {
        const uint32_t* t = dev->tss_[s];
        // The first disabled stage ends the chain, whatever the later ones contain. They stay zero
        // in the key and so do not lead to further programs.
        if (t[D8TSS_ColorOp] == D8TOP_DISABLE || t[D8TSS_ColorOp] == 0) break;
        Key::Stage& st = k.st[s];
        st.cop = (uint8_t)t[D8TSS_ColorOp];
        st.ca1 = (uint8_t)t[D8TSS_ColorArg1];
        st.ca2 = (uint8_t)t[D8TSS_ColorArg2];
        st.ca0 = (uint8_t)t[D8TSS_ColorArg0];
        st.aop = (uint8_t)t[D8TSS_AlphaOp];
        st.aa1 = (uint8_t)t[D8TSS_AlphaArg1];
        st.aa2 = (uint8_t)t[D8TSS_AlphaArg2];
        st.aa0 = (uint8_t)t[D8TSS_AlphaArg0];
        st.result = (uint8_t)t[D8TSS_ResultArg];
        uint32_t tci = t[D8TSS_TexCoordIndex];
        // The low bytes hold the number of the coordinate pair, the upper half the way it is
        // generated.
        st.set = (uint8_t)(tci & 0xFF);
        st.gen = (uint8_t)(tci >> 16);
        uint32_t xf = t[D8TSS_TextureTransformFlags];
        st.xf = (uint8_t)((xf & 7) | ((xf & D8TTFF_PROJECTED) ? 8 : 0));
        k.stages = (uint8_t)(s + 1);
    }
    return k;
}

D8GlFunctions* d8gl_Functions() { return g_current; }

// True when textures may be handed to the driver for DXT compression. It is refused for software
// rasterisers even if they offer the extension; uploadLevel then stores the pixels as plain RGBA.
// A missing extension string counts as no support.
bool d8gl_KeepsDxt(D8GlFunctions& f) {
    const char* ext = (const char*)f.GetString(GL_EXTENSIONS);
    const char* renderer = (const char*)f.GetString(GL_RENDERER);
    if (!ext || !std::strstr(ext, "GL_EXT_texture_compression_s3tc"))
        return false;
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (renderer && std::strstr(renderer, software))
            return false;
    return true;
}

// ---------------------------------------------------------------------------

D8Gl* D8Gl::Create(PlWindow* window, uint32_t w, uint32_t h, bool depth) {
    // Makes the context, loads the GL functions and sets the state that stays the same for the
    // context's life. Returns null on any failure and cleans up what it had made. The window must
    // have been created for OpenGL. On success the new context is current.
    SDL_Window* sw = pl_WindowSdl(window);
    if (!sw || !(SDL_GetWindowFlags(sw) & SDL_WINDOW_OPENGL)) return nullptr;
    SDL_GLContext ctx = SDL_GL_CreateContext(sw);
    if (!ctx) return nullptr;
    SDL_GL_MakeCurrent(sw, ctx);
    // A paced client on a real display swaps with the display's rhythm; the
    // offscreen driver has none, and the frame pacer alone waits there.
    if (pl_FramePacing()) {
        const char* drv = SDL_GetCurrentVideoDriver();
        if (drv && std::strcmp(drv, "offscreen") != 0 && std::strcmp(drv, "dummy") != 0)
            SDL_GL_SetSwapInterval(1);
    }
    // Has to come after the context is made, as the driver libraries are loaded by then.
    dl_iterate_phdr(pinLibrary, nullptr);
    Impl* im = new Impl;
    im->win = sw;
    im->ctx = ctx;
    D8GlFunctions& F = im->f;
    bool ok = true;
// The list is walked to its end even after a miss, and one missing function is enough to give up.
// Code below can therefore call through the table without testing.
#define D8GL_LOAD(type, name, symbol)                                                              \
    F.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(symbol));                                \
    if (!F.name) ok = false;
    D8GL_FUNCTIONS(D8GL_LOAD)
#undef D8GL_LOAD
    // Programs need GLSL 1.30.
    const char* ver = ok ? (const char*)F.GetString(GL_SHADING_LANGUAGE_VERSION) : nullptr;
    // Major and minor are joined for the comparison: "1.30" gives 130, "4.60" gives 460. Text that
    // does not begin with two numbers is refused.
    int major = 0, minor = 0;
    if (!ver || std::sscanf(ver, "%d.%d", &major, &minor) != 2 || major * 100 + minor < 130) ok = false;
    if (!ok) {
        SDL_GL_DeleteContext(ctx);
        delete im;
        return nullptr;
    }
    g_current = &im->f;
    im->s3tc = d8gl_KeepsDxt(F);
    GLint units = 8;
    F.GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    im->units = std::min(units, (GLint)D8_MAX_STAGES);
    // One white pixel, bound for a stage that is used but has no texture, so that multiplying by
    // it changes nothing.
    F.GenTextures(1, &im->white);
    F.BindTexture(GL_TEXTURE_2D, im->white);
    uint32_t px = 0xFFFFFFFFu;
    F.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &px);
    F.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // GL expects rows to start at multiples of 4 bytes unless told otherwise; 1 means packed rows.
    F.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    F.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // This one vertex array stays bound for good. The element buffer binding belongs to it, so the
    // shadow's elemBuf would be wrong if another were bound.
    F.GenVertexArrays(1, &im->vao);
    F.BindVertexArray(im->vao);
    F.GenBuffers(1, &im->streamVb);
    F.GenBuffers(1, &im->streamIb);
    F.GenTextures(1, &im->scratchTex);
    F.GenFramebuffers(1, &im->scratchFbo);
    // D3D takes the flat colour from the first vertex of a primitive, GL by default from the last.
    F.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // Lets the shader set gl_PointSize; the second switch makes gl_PointCoord run across the point
    // for sprites.
    F.Enable(GL_PROGRAM_POINT_SIZE);
    F.Enable(GL_POINT_SPRITE);
    F.Disable(GL_DITHER);
    int db = 0;
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &db);
    im->doubleBuffered = db != 0;
    D8Gl* g = new D8Gl;
    g->impl = im;
    // From here on Destroy can clean up, since Impl is complete and unset ids are 0.
    if (!g->ResizeBackBuffer(w, h, depth)) {
        Destroy(g);
        return nullptr;
    }
    return g;
}

// The context is made current first, as deletions act on the current one. The GL objects go before
// the context, and the context before Impl, which holds the function table. Surfaces, textures and
// buffers keep their own ids, which are freed through the Free methods while this object lives.
void D8Gl::Destroy(D8Gl* g) {
    if (!g) return;
    Impl* im = I(g);
    if (im) {
        SDL_GL_MakeCurrent(im->win, im->ctx);
        D8GlFunctions& F = im->f;
        if (im->bbFbo) F.DeleteFramebuffers(1, &im->bbFbo);
        if (im->bbTex) F.DeleteTextures(1, &im->bbTex);
        if (im->bbDepth) F.DeleteRenderbuffers(1, &im->bbDepth);
        F.DeleteTextures(1, &im->white);
        F.DeleteTextures(1, &im->scratchTex);
        F.DeleteFramebuffers(1, &im->scratchFbo);
        F.DeleteBuffers(1, &im->streamVb);
        F.DeleteBuffers(1, &im->streamIb);
        F.DeleteVertexArrays(1, &im->vao);
        for (auto& p : im->programs) {
            if (p.second->id) F.DeleteProgram(p.second->id);
            delete p.second;
        }
        for (auto& s : im->samplers) F.DeleteSamplers(1, &s.second);
        if (g_current == &im->f) g_current = nullptr;
        SDL_GL_DeleteContext(im->ctx);
        delete im;
    }
    delete g;
}

bool D8Gl::DrawsToWindow() const { return I(this)->windowFb; }
uint32_t D8Gl::ProgramCount() const { return (uint32_t)I(this)->programs.size(); }

// Decides whether the device draws straight into the window or into an own framebuffer object, and
// makes or drops that object. Sizes of 0 become 1. The ids may change here, so AttachBackBuffer
// has to run afterwards for the surfaces to learn them.
bool D8Gl::ResizeBackBuffer(uint32_t w, uint32_t h, bool) {
    Impl* im = I(this);
    D8GlFunctions& F = im->f;
    w = std::max(1u, w);
    h = std::max(1u, h);
    // Keep the window the size of the back buffer in a window.
    int ww, wh;
    SDL_GetWindowSize(im->win, &ww, &wh);
    if (!(SDL_GetWindowFlags(im->win) & SDL_WINDOW_FULLSCREEN) && (ww != (int)w || wh != (int)h))
        SDL_SetWindowSize(im->win, (int)w, (int)h);
    im->w = w;
    im->h = h;
    int dw = 0, dh = 0, depthBits = 0, stencilBits = 0;
    // Asked after the resize above, and in pixels, which can differ from the window size on a
    // scaled display. Such a window, or one with too few depth or stencil bits, gets the
    // framebuffer object.
    SDL_GL_GetDrawableSize(im->win, &dw, &dh);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depthBits);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencilBits);
    im->windowFb = dw == (int)w && dh == (int)h && depthBits >= 24 && stencilBits >= 8;
    // Deleting or binding framebuffers below goes past the shadow, so it is marked unknown
    // beforehand.
    im->sh.fbo = ~0u;
    if (im->windowFb) {
        if (im->bbFbo) F.DeleteFramebuffers(1, &im->bbFbo);
        if (im->bbTex) F.DeleteTextures(1, &im->bbTex);
        if (im->bbDepth) F.DeleteRenderbuffers(1, &im->bbDepth);
        im->bbFbo = im->bbTex = im->bbDepth = 0;
        F.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }
    if (!im->bbFbo) F.GenFramebuffers(1, &im->bbFbo);
    if (!im->bbTex) F.GenTextures(1, &im->bbTex);
    if (!im->bbDepth) F.GenRenderbuffers(1, &im->bbDepth);
    F.BindTexture(GL_TEXTURE_2D, im->bbTex);
    // The texture was bound directly, so the unit it went to is unknown now. While activeUnit is
    // -1 nothing has been switched yet and GL stands at unit 0.
    im->sh.unitTex[std::max(0, im->sh.activeUnit)] = ~0u;
    F.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)w, (GLsizei)h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    F.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    F.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    F.BindRenderbuffer(GL_RENDERBUFFER, im->bbDepth);
    F.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, (GLsizei)w, (GLsizei)h);
    F.BindFramebuffer(GL_FRAMEBUFFER, im->bbFbo);
    F.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, im->bbTex, 0);
    F.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, im->bbDepth);
    return F.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Gives the surfaces of the back buffer the ids and the window flag from ResizeBackBuffer. The ids
// stay owned by Impl. In window mode they are 0, and the flag tells the surfaces apart from ones
// without GL objects.
void D8Gl::AttachBackBuffer(D8Surface* color, D8Surface* depth) {
    Impl* im = I(this);
    if (color) {
        if (!color->gl_) color->gl_ = new D8GlResource;
        color->gl_->fbo = im->bbFbo;
        color->gl_->window = im->windowFb;
    }
    if (depth) {
        if (!depth->gl_) depth->gl_ = new D8GlResource;
        depth->gl_->depthRb = im->bbDepth;
        depth->gl_->window = im->windowFb;
        depth->gl_->rbW = im->w;
        depth->gl_->rbH = im->h;
    }
}


// Binds through the shadow and leaves the unit active. A caller that goes on to upload relies on
// that, so the unit is switched even before the texture is compared.
static void bindTex(Impl* im, int unit, GLuint tex) {
    D8GlFunctions& F = im->f;
    if (im->sh.activeUnit != unit) {
        F.ActiveTexture(GL_TEXTURE0 + (GLenum)unit);
        im->sh.activeUnit = unit;
    }
    if (im->sh.unitTex[unit] != tex) {
        F.BindTexture(GL_TEXTURE_2D, tex);
        im->sh.unitTex[unit] = tex;
    }
}

// Number of pixels from one row to the next in the memory an upload reads; 0 means the width of
// the upload itself.
static void setRowLength(Impl* im, int n) {
    if (im->sh.rowLength != n) {
        im->f.PixelStorei(GL_UNPACK_ROW_LENGTH, n);
        im->sh.rowLength = n;
    }
}

// Uploads a rectangle of a level from its memory copy.
void D8GlImpl::uploadLevel(Impl* im, D8Surface* s, const D8Rect& rr, bool fresh) {
    D8GlFunctions& F = im->f;
    uint32_t f = s->Format();
    // GL_RGB8 has no alpha and samples as 1, so the unused byte of X8R8G8B8 does not reach the
    // shader.
    GLint internal = f == D8FMT_X8R8G8B8 ? GL_RGB8 : GL_RGBA8;
    D8Rect r = rr;
    if (im->s3tc && (f == D8FMT_DXT1 || f == D8FMT_DXT3 || f == D8FMT_DXT5)) {
        // The driver compresses the pixels into 4 x 4 blocks: a part written
        // goes up as the whole blocks it touches.
        internal = f == D8FMT_DXT1 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                 : f == D8FMT_DXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        // Rounds outwards to multiples of 4 but not past the level: a change from 5 to 7 becomes 4
        // to 8, or 4 to 6 if the level is 6 wide. GL takes a partial block only at the edge of the
        // image.
        r.left &= ~3;
        r.top &= ~3;
        r.right = std::min((int32_t)s->Width(), (r.right + 3) & ~3);
        r.bottom = std::min((int32_t)s->Height(), (r.bottom + 3) & ~3);
    }
    GLsizei w = r.right - r.left, h = r.bottom - r.top;
    const void* data;
    if (directUpload(f)) {
        // The rectangle may be narrower than the surface, so GL has to be told the full row width
        // to step over the rest. Converted pixels below are packed and need 0.
        setRowLength(im, (int)s->Width());
        data = s->Bits() + ((size_t)r.top * s->Width() + r.left) * 4;
    } else {
        toBgra(s, s->Bits(), r, im->scratch);
        setRowLength(im, 0);
        data = im->scratch.data();
    }
    if (fresh)
        F.TexImage2D(GL_TEXTURE_2D, (GLint)s->Level(), internal, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, data);
    else
        F.TexSubImage2D(GL_TEXTURE_2D, (GLint)s->Level(), r.left, r.top, w, h, GL_BGRA, GL_UNSIGNED_BYTE, data);
}

// Makes the GL texture current with the memory copy: a new texture gets all
// levels, a known one only the written parts of the written levels.
GLuint D8GlImpl::ensureTexture(Impl* im, D8Texture* t, int unit) {
    // Returns at once for a texture with nothing new and then binds nothing, so the caller must
    // bind the result itself. unit is where the texture is bound when an upload is needed.
    bool fresh = false;
    if (!t->glTex_) {
        im->f.GenTextures(1, &t->glTex_);
        fresh = true;
    }
    if (!fresh && !t->dirty_) return t->glTex_;
    bindTex(im, unit, t->glTex_);
    uint32_t n = t->GetLevelCount();
    // Without this GL would expect levels down to 1 x 1 and treat a shorter chain as incomplete
    // under mipmap filters.
    if (fresh) im->f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)(n ? n - 1 : 0));
    for (uint32_t i = 0; i < n; i++) {
        D8Surface* s = t->Level(i);
        D8Rect whole = {0, 0, (int32_t)s->Width(), (int32_t)s->Height()};
        if (fresh) uploadLevel(im, s, whole, true);
        else if (s->dirty_.right > s->dirty_.left && s->dirty_.bottom > s->dirty_.top) uploadLevel(im, s, s->dirty_, false);
        // An empty rectangle marks the level as up to date. On a fresh texture this also drops
        // parts noted before the full upload.
        s->dirty_ = {};
    }
    t->dirty_ = false;
    return t->glTex_;
}

// Finds or makes the framebuffer object that draws into a surface. 0 means there is none, for no
// surface or one outside a texture, but also the window itself, so callers ask isWindow first.
// Making one leaves it bound, which the shadow records.
GLuint D8GlImpl::targetFbo(Impl* im, D8Surface* s) {
    if (!s) return 0;
    if (s->gl_ && (s->gl_->fbo || s->gl_->window)) return s->gl_->fbo;
    D8Texture* owner = s->Container();
    if (!owner) return 0;
    // The texture needs its storage before a level of it can be attached.
    D8GlImpl::ensureTexture(im, owner, 0);
    if (!s->gl_) s->gl_ = new D8GlResource;
    im->f.GenFramebuffers(1, &s->gl_->fbo);
    im->f.BindFramebuffer(GL_FRAMEBUFFER, s->gl_->fbo);
    im->sh.fbo = s->gl_->fbo;
    im->f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, owner->glTex_, (GLint)s->Level());
    return s->gl_->fbo;
}

bool D8GlImpl::isWindow(const D8Surface* s) { return s && s->gl_ && s->gl_->window; }

static void bindFbo(Impl* im, GLuint fbo) {
    if (im->sh.fbo != fbo) {
        im->f.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        im->sh.fbo = fbo;
    }
}


// Directs drawing at a surface; a null target means the back buffer. The size and orientation
// noted here steer the viewport, the scissor, the winding and the y flip of later calls.
void D8Gl::BindTarget(D8Surface* target, D8Surface* depth) {
    Impl* im = I(this);
    D8GlFunctions& F = im->f;
    if (SDL_GL_GetCurrentContext() != im->ctx) SDL_GL_MakeCurrent(im->win, im->ctx);
    bool win = D8GlImpl::isWindow(target) || (!target && im->windowFb);
    GLuint fbo = win ? 0 : D8GlImpl::targetFbo(im, target);
    if (!win && !fbo) fbo = im->bbFbo;
    bindFbo(im, fbo);
    if (fbo) {
        // A framebuffer object takes a depth renderbuffer; the window's own
        // depth buffer cannot be attached, so that surface gets one of its own.
        GLuint rb = 0;
        if (depth) {
            if (!depth->gl_) depth->gl_ = new D8GlResource;
            // Made at the first use with an object, and also for the window's depth surface.
            // Clearing the flag turns that one into an ordinary surface; its contents are not
            // carried over from the window.
            if (!depth->gl_->depthRb || depth->gl_->window) {
                if (depth->gl_->window) depth->gl_->window = false;
                F.GenRenderbuffers(1, &depth->gl_->depthRb);
                F.BindRenderbuffer(GL_RENDERBUFFER, depth->gl_->depthRb);
                F.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, (GLsizei)depth->Width(),
                                      (GLsizei)depth->Height());
            }
            rb = depth->gl_->depthRb;
        }
        // Done on each call because the attachment belongs to the framebuffer object; rb 0 takes
        // off a depth buffer left from before.
        F.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    }
    im->target = target;
    im->depth = depth;
    im->targetWindow = win;
    im->targetW = target ? target->Width() : im->w;
    im->targetH = target ? target->Height() : im->h;
    im->keyValid = false;
    // Winding and viewport depend on the target's orientation and height, so their shadows are
    // dropped and the next draw sends them. The raised serials make programs take the matrix and
    // screen values again.
    im->sh.front = -1;
    im->sh.vpX = -1;
    im->serial[G_XF]++;
    im->serial[G_MISC]++;
}

void D8Gl::Clear(D8Device* dev, uint32_t count, const D8Rect* rects, uint32_t flags, uint32_t color, float z,
                 uint32_t stencil) {
    // Clears the given rectangles, or the whole viewport when rects is null, cut to the viewport
    // in both cases. Colours, depth and stencil are chosen by flags.
    Impl* im = I(this);
    D8GlFunctions& F = im->f;
    pl_FrameDrawn();
    if (SDL_GL_GetCurrentContext() != im->ctx) SDL_GL_MakeCurrent(im->win, im->ctx);
    float c[4];
    argbToFloat(color, c);
    F.ClearColor(c[0], c[1], c[2], c[3]);
    F.ClearDepth(z);
    F.ClearStencil((GLint)stencil);
    // GL clears obey the write masks, so they are opened first. The shadow takes the open values,
    // and the next applyFixed sets what the device asks for again.
    if (im->sh.colorMask != 0xF) { F.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); im->sh.colorMask = 0xF; }
    if (im->sh.depthMask != 1) { F.DepthMask(GL_TRUE); im->sh.depthMask = 1; }
    if (im->sh.stWrite != -1) { F.StencilMask(0xFFFFFFFFu); im->sh.stWrite = -1; }
    GLbitfield mask = 0;
    if (flags & D8CLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D8CLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D8CLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    const D8Viewport& vp = dev->vp_;
    uint32_t n = rects ? count : 1;
    bool scissor = false;
    for (uint32_t i = 0; i < n; i++) {
        int32_t l = (int32_t)vp.X, t = (int32_t)vp.Y, r = (int32_t)(vp.X + vp.Width), b = (int32_t)(vp.Y + vp.Height);
        if (rects) {
            l = std::max(l, rects[i].left); t = std::max(t, rects[i].top);
            r = std::min(r, rects[i].right); b = std::min(b, rects[i].bottom);
        }
        if (r <= l || b <= t) continue;
        // A clear of the complete target needs no scissor. If an earlier rectangle switched it on,
        // a later complete one would not reset its box.
        bool whole = l == 0 && t == 0 && r >= (int32_t)im->targetW && b >= (int32_t)im->targetH;
        if (!whole) {
            if (!scissor) F.Enable(GL_SCISSOR_TEST);
            scissor = true;
            // D3D counts rows from the top, the window from the bottom. In a target 600 high, rows
            // 10 to 50 start at 600 - 50 = 550. Framebuffer objects keep the top row first and
            // need no change.
            int32_t y = im->targetWindow ? (int32_t)im->targetH - b : t;
            F.Scissor(l, y, r - l, b - t);
        }
        F.Clear(mask);
    }
    if (scissor) F.Disable(GL_SCISSOR_TEST);
    if (im->targetWindow) im->presented = false;
}


// The shadow is -1 while unknown, which differs from both true and false, so the first call gets
// through.
static void setCap(D8GlFunctions& F, int& shadow, GLenum cap, bool on) {
    if (shadow == (int)on) return;
    if (on) F.Enable(cap);
    else F.Disable(cap);
    shadow = on;
}

// Render states that GL keeps itself (no program change).
void D8GlImpl::applyFixed(Impl* im, D8Device* dev, bool pre) {
    D8GlFunctions& F = im->f;
    Impl::Shadow& sh = im->sh;
    const uint32_t* rs = dev->rs_;
    uint32_t cull = rs[D8RS_CullMode];
    setCap(F, sh.cull, GL_CULL_FACE, cull != D8CULL_NONE);
    if (cull != D8CULL_NONE) {
        // D3D culls by the winding on screen (y down); framebuffer objects
        // hold the picture upside down for GL, the window does not.
        bool ccw = cull == D8CULL_CCW;
        // The face D3D culls is GL's back face, so the other winding is the front. Culling CCW
        // gives GL_CW in front on the window; in a framebuffer object the picture is flipped,
        // which swaps the winding to GL_CCW.
        int front = (ccw != im->targetWindow) ? GL_CCW : GL_CW;
        if (sh.front != front) { F.FrontFace((GLenum)front); sh.front = front; }
    }
    int fill = rs[D8RS_FillMode] == D8FILL_POINT ? GL_POINT : rs[D8RS_FillMode] == D8FILL_WIREFRAME ? GL_LINE : GL_FILL;
    if (sh.fill != fill) { F.PolygonMode(GL_FRONT_AND_BACK, (GLenum)fill); sh.fill = fill; }
    uint32_t cw = rs[D8RS_ColorWriteMask] & 0xF;
    if ((int)cw != sh.colorMask) {
        F.ColorMask((cw & 4) != 0, (cw & 2) != 0, (cw & 1) != 0, (cw & 8) != 0);
        sh.colorMask = (int)cw;
    }
    // Without a depth surface the test is off whatever the state says.
    bool depthOn = rs[D8RS_DepthMode] != D8ZB_FALSE && im->depth;
    setCap(F, sh.depthTest, GL_DEPTH_TEST, depthOn);
    if (depthOn) {
        int fn = (int)cmpFunc(rs[D8RS_DepthFunc]);
        if (sh.depthFunc != fn) { F.DepthFunc((GLenum)fn); sh.depthFunc = fn; }
    }
    int dm = rs[D8RS_DepthWrite] ? 1 : 0;
    if (sh.depthMask != dm) { F.DepthMask(dm ? GL_TRUE : GL_FALSE); sh.depthMask = dm; }
    int bias = (int)rs[D8RS_DepthBias];
    if (sh.bias != bias) {
        if (bias) {
            F.Enable(GL_POLYGON_OFFSET_FILL);
            F.Enable(GL_POLYGON_OFFSET_LINE);
            // A larger D3D bias brings a surface nearer to the viewer, while a positive GL offset
            // pushes it away, hence the minus sign.
            F.PolygonOffset(0.0f, -(float)bias);
        } else {
            F.Disable(GL_POLYGON_OFFSET_FILL);
            F.Disable(GL_POLYGON_OFFSET_LINE);
        }
        sh.bias = bias;
    }
    bool stencil = rs[D8RS_Stencil] && im->depth;
    setCap(F, sh.stencil, GL_STENCIL_TEST, stencil);
    if (stencil) {
        int fn = (int)cmpFunc(rs[D8RS_StencilFunc]), ref = (int)rs[D8RS_StencilRef], mask = (int)rs[D8RS_StencilMask];
        if (sh.stFunc != fn || sh.stRef != ref || sh.stMask != mask) {
            F.StencilFunc((GLenum)fn, ref, (GLuint)mask);
            sh.stFunc = fn; sh.stRef = ref; sh.stMask = mask;
        }
        int a = (int)stencilOp(rs[D8RS_StencilFail]), b = (int)stencilOp(rs[D8RS_StencilDepthFail]),
            c = (int)stencilOp(rs[D8RS_StencilPass]);
        if (sh.stFail != a || sh.stZFail != b || sh.stPass != c) {
            F.StencilOp((GLenum)a, (GLenum)b, (GLenum)c);
            sh.stFail = a; sh.stZFail = b; sh.stPass = c;
        }
        int wm = (int)rs[D8RS_StencilWriteMask];
        if (sh.stWrite != wm) { F.StencilMask((GLuint)wm); sh.stWrite = wm; }
    }
    bool blend = rs[D8RS_AlphaBlend] != 0;
    setCap(F, sh.blend, GL_BLEND, blend);
    if (blend) {
        int s = (int)blendFactor(rs[D8RS_SrcBlend]), d = (int)blendFactor(rs[D8RS_DestBlend]);
        if (sh.src != s || sh.dst != d) { F.BlendFunc((GLenum)s, (GLenum)d); sh.src = s; sh.dst = d; }
        int eq = (int)blendOp(rs[D8RS_BlendOp]);
        if (sh.eq != eq) { F.BlendEquation((GLenum)eq); sh.eq = eq; }
    }
    uint32_t planes = pre ? 0 : rs[D8RS_ClipPlanes] & 0x3F;
    if ((int)planes != sh.clipMask) {
        for (int i = 0; i < 6; i++) {
            // Only the planes that change are switched. While the mask is unknown each of the six
            // is set.
            bool on = planes & (1u << i), was = sh.clipMask >= 0 && (sh.clipMask & (1 << i));
            if (sh.clipMask < 0 || on != was) {
                if (on) F.Enable(GL_CLIP_DISTANCE0 + (GLenum)i);
                else F.Disable(GL_CLIP_DISTANCE0 + (GLenum)i);
            }
        }
        sh.clipMask = (int)planes;
    }
}

void D8GlImpl::applyViewport(Impl* im, D8Device* dev, bool pre) {
    int x, y, w, h;
    float a = 0.0f, b = 1.0f;
    // Transformed vertices are given in pixels of the whole target, and their shader divides by
    // the target's size. They therefore get the full target and the full depth range instead of
    // the device's viewport.
    if (pre) {
        x = 0; y = 0; w = (int)im->targetW; h = (int)im->targetH;
    } else {
        const D8Viewport& vp = dev->vp_;
        x = (int)vp.X; w = (int)vp.Width; h = (int)vp.Height;
        y = im->targetWindow ? (int)im->targetH - (int)vp.Y - h : (int)vp.Y;
        a = vp.MinZ; b = vp.MaxZ;
    }
    Impl::Shadow& sh = im->sh;
    if (sh.vpX != x || sh.vpY != y || sh.vpW != w || sh.vpH != h) {
        im->f.Viewport(x, y, w, h);
        sh.vpX = x; sh.vpY = y; sh.vpW = w; sh.vpH = h;
    }
    if (sh.dr0 != a || sh.dr1 != b) {
        im->f.DepthRange(a, b);
        sh.dr0 = a; sh.dr1 = b;
    }
}

// Brings the uniform values up to date from the device's states.
void D8GlImpl::updateUniforms(Impl* im, D8Device* dev, uint32_t dirty) {
    const uint32_t* rs = dev->rs_;
    const D8Matrix& world = dev->xf_[D8TS_WORLD];
    const D8Matrix& view = dev->xf_[D8TS_VIEW];
    const D8Matrix& proj = dev->xf_[D8TS_PROJECTION];
    if (dirty & (D8DIRTY_WORLD | D8DIRTY_VIEW | D8DIRTY_PROJ)) {
        float xf[4][16];
        D8Matrix wv, wvp;
        mul(world, view, wv);
        // Flip y for targets kept upside down and take z from 0..1 to -1..1.
        float fy = im->targetWindow ? 1.0f : -1.0f;
        // For row vectors this makes z = 2z - w, so after the divide 0 becomes -1 and 1 stays 1.
        // fy is -1 for framebuffer objects, which puts the picture's top at row 0.
        D8Matrix fix = {{{1, 0, 0, 0}, {0, fy, 0, 0}, {0, 0, 2, 0}, {0, 0, -1, 1}}};
        mul(wv, proj, wvp);
        mul(wvp, fix, wvp);
        std::memcpy(xf[0], &wvp, 64);
        std::memcpy(xf[1], &wv, 64);
        normalMatrix(wv, xf[2]);
        std::memcpy(xf[3], &world, 64);
        bump(im, G_XF, im->xf, xf);
    }
    if (dirty & (D8DIRTY_LIGHTS | D8DIRTY_VIEW)) {
        float L[D8_MAX_LIGHTS * 7][4];
        // Lights that are off stay zero, so changes to them do not raise the serial.
        std::memset(L, 0, sizeof L);
        for (int i = 0; i < D8_MAX_LIGHTS; i++) {
            if (!dev->lightOn_[i]) continue;
            const D8Light& l = dev->lights_[i];
            float* o = L[i * 7];
            std::memcpy(o + 0, &l.Diffuse, 16);
            std::memcpy(o + 4, &l.Specular, 16);
            std::memcpy(o + 8, &l.Ambient, 16);
            // The shader lights in eye space, so positions go through the view matrix with its
            // translation and directions without it. This is why a new view also refreshes the
            // lights.
            const float p[3] = {l.Position.x, l.Position.y, l.Position.z};
            for (int j = 0; j < 3; j++)
                o[12 + j] = p[0] * view.m[0][j] + p[1] * view.m[1][j] + p[2] * view.m[2][j] + view.m[3][j];
            // A range of 0 or less counts as unlimited.
            o[15] = l.Range > 0.0f ? l.Range : 3.4e38f;
            float d[3];
            for (int j = 0; j < 3; j++)
                d[j] = l.Direction.x * view.m[0][j] + l.Direction.y * view.m[1][j] + l.Direction.z * view.m[2][j];
            float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (int j = 0; j < 3; j++) o[16 + j] = len > 0 ? d[j] / len : 0.0f;
            o[19] = l.Falloff;
            o[20] = l.Attenuation0; o[21] = l.Attenuation1; o[22] = l.Attenuation2;
            o[24] = std::cos(l.Theta * 0.5f);
            o[25] = std::cos(l.Phi * 0.5f);
        }
        bump(im, G_LIGHTS, im->lights, L);
    }
    if (dirty & (D8DIRTY_MATERIAL | D8DIRTY_RS)) {
        float m[5][4];
        const D8Material& mt = dev->mat_;
        std::memcpy(m[0], &mt.Diffuse, 16);
        std::memcpy(m[1], &mt.Ambient, 16);
        std::memcpy(m[2], &mt.Specular, 16);
        std::memcpy(m[3], &mt.Emissive, 16);
        float amb[4];
        argbToFloat(rs[D8RS_Ambient], amb);
        m[4][0] = mt.Power; m[4][1] = amb[0]; m[4][2] = amb[1]; m[4][3] = amb[2];
        bump(im, G_MAT, im->mat, m);
    }
    if (dirty & D8DIRTY_RS) {
        float fg[2][4];
        // Float states are kept as their bit patterns in the 32-bit state words, and d8_U2F reads
        // them back.
        float s = d8_U2F(rs[D8RS_FogStart]), e = d8_U2F(rs[D8RS_FogEnd]);
        fg[0][0] = s; fg[0][1] = e; fg[0][2] = d8_U2F(rs[D8RS_FogDensity]);
        // The factor is 0 when start and end meet, which spares a division by zero; linear fog
        // then covers everything.
        fg[0][3] = e != s ? 1.0f / (e - s) : 0.0f;
        argbToFloat(rs[D8RS_FogColor], fg[1]);
        bump(im, G_FOG, im->fog, fg);
    }
    if (dirty & (D8DIRTY_RS | D8DIRTY_PROJ | D8DIRTY_VIEWPORT)) {
        float mi[5][4];
        std::memset(mi, 0, sizeof mi);
        argbToFloat(rs[D8RS_TextureFactor], mi[0]);
        mi[1][0] = (float)(rs[D8RS_AlphaRef] & 0xFF);
        float tw = (float)std::max(1u, im->targetW), th = (float)std::max(1u, im->targetH);
        mi[2][0] = 2.0f / tw;
        // Scale and offset of y for transformed vertices: downwards from +1 on the window, upwards
        // from -1 in a framebuffer object.
        mi[2][1] = im->targetWindow ? -2.0f / th : 2.0f / th;
        mi[2][2] = (float)dev->vp_.Height;
        mi[2][3] = im->targetWindow ? 1.0f : -1.0f;
        mi[3][0] = d8_U2F(rs[D8RS_PointSize]);
        mi[3][1] = d8_U2F(rs[D8RS_PointScaleA]);
        mi[3][2] = d8_U2F(rs[D8RS_PointScaleB]);
        mi[3][3] = d8_U2F(rs[D8RS_PointScaleC]);
        // W-buffer: the eye distance from the near to the far plane of the
        // projection, as depth 0 .. 1.
        float q = proj.m[2][2], r = proj.m[3][2];
        float zn = q != 0.0f ? -r / q : 0.0f;
        float zf = q != 1.0f ? q * zn / (q - 1.0f) : zn + 1.0f;
        mi[4][0] = zn;
        mi[4][1] = zf != zn ? 1.0f / (zf - zn) : 1.0f;
        bump(im, G_MISC, im->misc, mi);
    }
    if (dirty & D8DIRTY_CLIP) {
        float c[6][4];
        std::memcpy(c, dev->clip_, sizeof c);
        bump(im, G_CLIP, im->clip, c);
    }
    if (dirty & (D8DIRTY_TEXXF | D8DIRTY_TSS)) {
        float t[D8_MAX_STAGES][16];
        for (int s = 0; s < D8_MAX_STAGES; s++) {
            D8Matrix m = dev->xf_[D8TS_TEXTURE0 + s];
            std::memcpy(t[s], &m, 64);
        }
        bump(im, G_TEXXF, im->texm, t);
    }
}

// Sends the groups in which the program lags behind. Each program keeps its own serials, so one
// left unused for a while catches up here. The serial is noted even if the program lacks the
// uniform. The program must already be in use.
static void sendUniforms(Impl* im, Prog* p) {
    D8GlFunctions& F = im->f;
    uint32_t* s = p->serial;
    if (s[G_XF] != im->serial[G_XF]) {
        if (p->uM >= 0) F.UniformMatrix4fv(p->uM, 4, GL_FALSE, &im->xf[0][0]);
        s[G_XF] = im->serial[G_XF];
    }
    if (s[G_LIGHTS] != im->serial[G_LIGHTS]) {
        if (p->uL >= 0) F.Uniform4fv(p->uL, D8_MAX_LIGHTS * 7, &im->lights[0][0]);
        s[G_LIGHTS] = im->serial[G_LIGHTS];
    }
    if (s[G_MAT] != im->serial[G_MAT]) {
        if (p->uMat >= 0) F.Uniform4fv(p->uMat, 5, &im->mat[0][0]);
        s[G_MAT] = im->serial[G_MAT];
    }
    if (s[G_FOG] != im->serial[G_FOG]) {
        if (p->uFog >= 0) F.Uniform4fv(p->uFog, 1, im->fog[0]);
        if (p->uFogC >= 0) F.Uniform4fv(p->uFogC, 1, im->fog[1]);
        s[G_FOG] = im->serial[G_FOG];
    }
    if (s[G_MISC] != im->serial[G_MISC]) {
        if (p->uTf >= 0) F.Uniform4fv(p->uTf, 1, im->misc[0]);
        if (p->uAlpha >= 0) F.Uniform4fv(p->uAlpha, 1, im->misc[1]);
        if (p->uScreen >= 0) F.Uniform4fv(p->uScreen, 1, im->misc[2]);
        if (p->uPoint >= 0) F.Uniform4fv(p->uPoint, 1, im->misc[3]);
        if (p->uDepth >= 0) F.Uniform4fv(p->uDepth, 1, im->misc[4]);
        s[G_MISC] = im->serial[G_MISC];
    }
    if (s[G_CLIP] != im->serial[G_CLIP]) {
        if (p->uClip >= 0) F.Uniform4fv(p->uClip, 6, &im->clip[0][0]);
        s[G_CLIP] = im->serial[G_CLIP];
    }
    if (s[G_TEXXF] != im->serial[G_TEXXF]) {
        if (p->uTexM >= 0) F.UniformMatrix4fv(p->uTexM, D8_MAX_STAGES, GL_FALSE, &im->texm[0][0]);
        s[G_TEXXF] = im->serial[G_TEXXF];
    }
}

static GLuint sampler(Impl* im, const uint32_t* t) {
    // Anisotropy counts only with the anisotropic filter; otherwise it is set to 1, so that states
    // which act alike share one sampler.
    SamplerKey k{t[D8TSS_MinFilter], t[D8TSS_MagFilter], t[D8TSS_MipFilter], t[D8TSS_AddressU], t[D8TSS_AddressV],
                 t[D8TSS_BorderColor], t[D8TSS_MinFilter] == D8TEXF_ANISOTROPIC ? t[D8TSS_MaxAnisotropy] : 1,
                 t[D8TSS_MipLodBias]};
    auto it = im->samplers.find(k);
    if (it != im->samplers.end()) return it->second;
    D8GlFunctions& F = im->f;
    GLuint s = 0;
    F.GenSamplers(1, &s);
    // Looked up first, made on a miss and kept until Destroy. GL puts the filter within a level
    // and the one between levels into one value, hence the four combinations; without a mip filter
    // just the base level is read.
    bool lin = k.min == D8TEXF_LINEAR || k.min == D8TEXF_ANISOTROPIC;
    GLenum gmin = lin ? GL_LINEAR : GL_NEAREST;
    if (k.mip != D8TEXF_NONE)
        gmin = lin ? (k.mip == D8TEXF_POINT ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR)
                   : (k.mip == D8TEXF_POINT ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_LINEAR);
    F.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, (GLint)gmin);
    F.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, k.mag == D8TEXF_POINT || k.mag == D8TEXF_NONE ? GL_NEAREST : GL_LINEAR);
    F.SamplerParameteri(s, GL_TEXTURE_WRAP_S, (GLint)addressMode(k.u));
    F.SamplerParameteri(s, GL_TEXTURE_WRAP_T, (GLint)addressMode(k.v));
    float bc[4];
    argbToFloat(k.border, bc);
    F.SamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, bc);
    F.SamplerParameterf(s, 0x84FE /* max anisotropy */, (float)std::max(1u, k.aniso));
    F.SamplerParameterf(s, GL_TEXTURE_LOD_BIAS, d8_U2F(k.bias));
    im->samplers[k] = s;
    return s;
}

static void bindBuffer(Impl* im, GLenum target, GLuint b) {
    // The two targets have separate shadows. Anything but GL_ARRAY_BUFFER is taken for the element
    // buffer.
    GLuint& cur = target == GL_ARRAY_BUFFER ? im->sh.arrayBuf : im->sh.elemBuf;
    if (cur != b) {
        im->f.BindBuffer(target, b);
        cur = b;
    }
}

// Uploads what was written into a buffer since the last draw.
template <class B> GLuint D8GlImpl::ensureBuffer(Impl* im, B* b, GLenum target) {
    // The first call creates the buffer and uploads the whole memory copy. Later ones send the
    // bytes from dirtyLo_ to dirtyHi_, and nothing if the range is empty. The buffer is not sure
    // to be bound on return.
    D8GlFunctions& F = im->f;
    if (!b->glBuf_) {
        F.GenBuffers(1, &b->glBuf_);
        bindBuffer(im, target, b->glBuf_);
        F.BufferData(target, (GLsizeiptr)b->data_.size(), b->data_.data(),
                     (b->usage_ & D8USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        b->dirtyLo_ = b->dirtyHi_ = 0;
        b->discard_ = false;
        return b->glBuf_;
    }
    if (b->dirtyHi_ > b->dirtyLo_) {
        bindBuffer(im, target, b->glBuf_);
        if (b->discard_) {
            // A fresh store: drawing still queued keeps the old one.
            F.BufferData(target, (GLsizeiptr)b->data_.size(), nullptr,
                         (b->usage_ & D8USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
            // The new store starts with undefined contents, so the upload begins at 0 and not at
            // dirtyLo_.
            F.BufferSubData(target, 0, (GLsizeiptr)b->dirtyHi_, b->data_.data());
        } else {
            F.BufferSubData(target, (GLintptr)b->dirtyLo_, (GLsizeiptr)(b->dirtyHi_ - b->dirtyLo_),
                            b->data_.data() + b->dirtyLo_);
        }
        b->dirtyLo_ = b->dirtyHi_ = 0;
        b->discard_ = false;
    }
    return b->glBuf_;
}

// Copies caller memory into a stream buffer; returns its byte offset there
// (a multiple of align).
static uint32_t stream(Impl* im, GLenum target, GLuint buf, uint32_t& size, uint32_t& pos, const void* data, uint32_t n,
                uint32_t align) {
    D8GlFunctions& F = im->f;
    bindBuffer(im, target, buf);
    // Rounds up by division because align can be a vertex stride, which need not be a power of
    // two: position 100 with stride 28 gives 127 / 28 * 28 = 112.
    uint32_t off = (pos + align - 1) / align * align;
    if (off + n > size) {
        // When the data does not fit behind the last piece, the buffer gets a new store and starts
        // at 0; draws still waiting keep the old one. It grows only if the data alone exceeds it,
        // to twice the need and at least 4 MiB.
        if (n > size) size = std::max(n * 2, 1u << 22);
        F.BufferData(target, size, nullptr, GL_STREAM_DRAW);
        off = 0;
    }
    F.BufferSubData(target, off, n, data);
    pos = off + n;
    return off;
}

static void setAttributes(Impl* im, GLuint buf, uint32_t fvf, uint32_t stride) {
    Impl::Shadow& sh = im->sh;
    // Pointers start at byte 0 of the buffer, and the draw call adds the vertex offset. Successive
    // draws from one buffer in one format therefore need no new setup.
    if (sh.attrBuf == buf && sh.attrFvf == fvf && sh.attrStride == stride) return;
    D8GlFunctions& F = im->f;
    bindBuffer(im, GL_ARRAY_BUFFER, buf);
    uint32_t mask = 0, off = 0;
    // Sets one attribute and moves off past it. The calls below must follow the order in which D3D
    // lays out the fields. Position, normal and one texture pair give offsets 0, 12 and 24 with a
    // stride of 32.
    auto ptr = [&](GLuint loc, GLint n, GLenum type, bool norm, uint32_t bytes) {
        F.VertexAttribPointer(loc, n, type, norm ? GL_TRUE : GL_FALSE, (GLsizei)stride, (const void*)(uintptr_t)off);
        mask |= 1u << loc;
        off += bytes;
    };
    if (fvf & D8FVF_XYZRHW) ptr(0, 4, GL_FLOAT, false, 16);
    else ptr(0, 3, GL_FLOAT, false, 12);
    if (fvf & D8FVF_NORMAL) ptr(1, 3, GL_FLOAT, false, 12);
    if (fvf & D8FVF_PSIZE) ptr(2, 1, GL_FLOAT, false, 4);
    if (fvf & D8FVF_DIFFUSE) ptr(3, 4, GL_UNSIGNED_BYTE, true, 4);
    if (fvf & D8FVF_SPECULAR) ptr(4, 4, GL_UNSIGNED_BYTE, true, 4);
    uint32_t sets = std::min<uint32_t>(8, (fvf & D8FVF_TEXCOUNT_MASK) >> D8FVF_TEXCOUNT_SHIFT);
    for (uint32_t i = 0; i < sets; i++) ptr(5 + i, 2, GL_FLOAT, false, 8);
    // Positions 0 to 4 and up to eight coordinate sets make 13 attributes. One left enabled from
    // an earlier format would read from a buffer that may be gone or too short.
    for (GLuint i = 0; i < 13; i++) {
        bool on = mask & (1u << i), was = sh.attrMask & (1u << i);
        if (on && !was) F.EnableVertexAttribArray(i);
        else if (!on && was) F.DisableVertexAttribArray(i);
    }
    sh.attrMask = mask;
    sh.attrBuf = buf;
    sh.attrFvf = fvf;
    sh.attrStride = stride;
}


// Brings GL up to date in a fixed order: program, fixed states, viewport, uniforms, textures, then
// buffers and the draw call. Uniforms need the program in use, and the vertex setup needs the
// buffer uploaded.
void D8Gl::Draw(D8Device* dev, const D8GlDraw& d) {
    Impl* im = I(this);
    D8GlFunctions& F = im->f;
    if (SDL_GL_GetCurrentContext() != im->ctx) SDL_GL_MakeCurrent(im->win, im->ctx);
    pl_FrameDrawn();
    // The flags are taken over and cleared at once, so the steps below have to use the local copy.
    uint32_t dirty = dev->dirty_;
    dev->dirty_ = 0;
    uint32_t fvf = dev->fvf_;
    bool pre = (fvf & D8FVF_XYZRHW) != 0;

    // Program.
    bool points = d.type == D8PT_POINTLIST;
    if (!im->keyValid || (dirty & (D8DIRTY_RS | D8DIRTY_TSS | D8DIRTY_LIGHTS)) ||
        im->key.points != points || fvf != im->sh.attrFvf) {
        // The key is rebuilt only if a state it depends on may have changed. The vertex format is
        // compared with the one setAttributes noted at the last draw. An equal key keeps the
        // program without a search in the map.
        Key k = D8GlImpl::makeKey(dev, d.type);
        if (!im->keyValid || std::memcmp(&k, &im->key, sizeof k) != 0) {
            im->key = k;
            auto it = im->programs.find(k);
            if (it == im->programs.end()) it = im->programs.emplace(k, makeProgram(im, k)).first;
            im->prog = it->second;
        }
        im->keyValid = true;
    }
    Prog* p = im->prog;
    // The program for this key could not be built, so the draw is left out.
    if (!p || !p->id) return;
    if (im->usedProgram != p->id) {
        F.UseProgram(p->id);
        im->usedProgram = p->id;
    }
    D8GlImpl::applyFixed(im, dev, pre);
    D8GlImpl::applyViewport(im, dev, pre);
    D8GlImpl::updateUniforms(im, dev, dirty);
    sendUniforms(im, p);

    // Textures and samplers of the stages the program uses.
    for (int s = 0; s < im->key.stages && s < im->units; s++) {
        // A texture written since its last use is uploaded here. A sampler is looked up again only
        // after a change of stage states or if the unit has none yet.
        D8Texture* t = dev->tex_[s];
        GLuint tex = t ? D8GlImpl::ensureTexture(im, t, s) : im->white;
        bindTex(im, s, tex);
        if (dirty & D8DIRTY_TSS || im->sh.unitSampler[s] == ~0u) {
            GLuint smp = sampler(im, dev->tss_[s]);
            if (im->sh.unitSampler[s] != smp) {
                F.BindSampler((GLuint)s, smp);
                im->sh.unitSampler[s] = smp;
            }
        }
    }

    // Vertices and indices.
    GLuint vbuf;
    int32_t base = 0;
    if (d.vb) {
        vbuf = D8GlImpl::ensureBuffer(im, d.vb, GL_ARRAY_BUFFER);
        base = (int32_t)d.baseVertex;
    } else {
        uint32_t off = stream(im, GL_ARRAY_BUFFER, im->streamVb, im->streamVbSize, im->streamVbPos,
                              d.userVertices + (size_t)d.first * d.stride, d.count * d.stride, d.stride);
        vbuf = im->streamVb;
        // Only the vertices from first on were copied, so the base moves the indices back to them.
        // With stride 32, offset 640 and first 5 the base is 20 - 5 = 15, and index 5 reads vertex
        // 20 at byte 640.
        base = (int32_t)(off / d.stride) - (int32_t)d.first;
    }
    setAttributes(im, vbuf, fvf, d.stride);
    GLenum mode = primMode(d.type);
    if (d.ib || d.userIndices) {
        GLenum type = d.indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        uintptr_t ioff;
        if (d.ib) {
            bindBuffer(im, GL_ELEMENT_ARRAY_BUFFER, D8GlImpl::ensureBuffer(im, d.ib, GL_ELEMENT_ARRAY_BUFFER));
            ioff = (uintptr_t)d.firstIndex * d.indexSize;
        } else {
            // An offset that is a multiple of 4 suits both 16-bit and 32-bit indices.
            ioff = stream(im, GL_ELEMENT_ARRAY_BUFFER, im->streamIb, im->streamIbSize, im->streamIbPos, d.userIndices,
                          d.indexCount * d.indexSize, 4);
        }
        F.DrawRangeElementsBaseVertex(mode, d.first, d.first + d.count - 1, (GLsizei)d.indexCount, type,
                                      (const void*)ioff, base);
    } else {
        F.DrawArrays(mode, (GLint)d.first + base, (GLsizei)d.count);
    }
    if (im->targetWindow) im->presented = false;
}

// Shows the back buffer in the given window, or in the device's own when none is given. A back
// buffer that is the window's framebuffer can appear only in that window.
void D8Gl::Present(PlWindow* window) {
    Impl* im = I(this);
    D8GlFunctions& F = im->f;
    SDL_Window* sw = window ? pl_WindowSdl(window) : im->win;
    if (!sw || im->windowFb) sw = im->win;
    if (SDL_GL_GetCurrentContext() != im->ctx || SDL_GL_GetCurrentWindow() != sw) SDL_GL_MakeCurrent(sw, im->ctx);
    if (!im->windowFb) {
        int ww = 0, wh = 0;
        SDL_GL_GetDrawableSize(sw, &ww, &wh);
        F.BindFramebuffer(GL_READ_FRAMEBUFFER, im->bbFbo);
        F.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        F.Disable(GL_SCISSOR_TEST);
        F.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        im->sh.colorMask = 0xF;
        // The target's y runs from wh down to 0: the object holds the top row first and the window
        // the bottom row. The picture is stretched to the window's size.
        F.BlitFramebuffer(0, 0, (GLint)im->w, (GLint)im->h, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        im->sh.fbo = ~0u;
    }
    SDL_GL_SwapWindow(sw);
    // Must come before the finish below: pl_FramesFinished closes the frame this call opens, so
    // the next present does not count it as unfinished.
    pl_FramePresented();
    // A paced client waits for the frame it handed over, so a software rasteriser
    // never queues frames ahead (and holds their memory).
    if (pl_FramePacing()) {
        F.Finish();
        pl_FramesFinished();
    }
    im->presented = true;
    if (sw != im->win) SDL_GL_MakeCurrent(im->win, im->ctx);
    GLuint keep = im->sh.fbo;
    // The blit left other framebuffers bound, so the target from before is set up again.
    if (keep == ~0u) BindTarget(im->target, im->depth);
}

// Waits for this context even if another is current, and gives the caller its own context back.
void D8Gl::Finish() {
    Impl* im = I(this);
    SDL_Window* curWin = SDL_GL_GetCurrentWindow();
    SDL_GLContext curCtx = SDL_GL_GetCurrentContext();
    if (curCtx != im->ctx) SDL_GL_MakeCurrent(im->win, im->ctx);
    im->f.Finish();
    pl_FramesFinished();
    if (curCtx && curCtx != im->ctx) SDL_GL_MakeCurrent(curWin, curCtx);
}

// Copies pixels from GL into the surface's memory and converts them to its format. An empty
// rectangle, or a surface with nothing in GL to read from, leaves the memory as it is.
void D8Gl::ReadBack(D8Surface* s, const D8Rect* rect) {
    Impl* im = I(this);
    D8GlFunctions& F = im->f;
    if (SDL_GL_GetCurrentContext() != im->ctx) SDL_GL_MakeCurrent(im->win, im->ctx);
    bool win = D8GlImpl::isWindow(s);
    GLuint fbo = win ? 0 : D8GlImpl::targetFbo(im, s);
    if (!win && !fbo) return;
    D8Rect r = rect ? *rect : D8Rect{0, 0, (int32_t)s->Width(), (int32_t)s->Height()};
    uint32_t w = (uint32_t)(r.right - r.left), h = (uint32_t)(r.bottom - r.top);
    if (!w || !h) return;
    bindFbo(im, fbo);
    // After a swap of a double-buffered window what was presented is in front.
    bool front = win && im->presented && im->doubleBuffered;
    if (front) F.ReadBuffer(GL_FRONT);
    im->scratch.resize((size_t)w * h * 4);
    // Rows are counted from the bottom in the window: for a height of 600, rows 10 to 50 are read
    // from 550. They arrive bottom row first, which the loop below turns round.
    int32_t y0 = win ? (int32_t)s->Height() - r.bottom : r.top;
    F.ReadPixels(r.left, y0, (GLsizei)w, (GLsizei)h, GL_BGRA, GL_UNSIGNED_BYTE, im->scratch.data());
    pl_FramesFinished();   // reading pixels back waits for what was drawn
    if (front) F.ReadBuffer(GL_BACK);
    uint32_t f = s->Format(), bpp = d8_FormatBytes(f);
    for (uint32_t y = 0; y < h; y++) {
        // The window keeps its bottom row first.
        const uint8_t* src = im->scratch.data() + (size_t)(win ? h - 1 - y : y) * w * 4;
        uint8_t* dst = s->Bits() + ((size_t)(r.top + y) * s->Width() + r.left) * bpp;
        for (uint32_t x = 0; x < w; x++) {
            uint32_t c;
            std::memcpy(&c, src + (size_t)x * 4, 4);
            d8_ArgbToPixel(f, c, dst + (size_t)x * bpp);
        }
    }
}

// Brings pixels written into the memory copy of a back buffer into GL. Texture levels are left
// out, as ensureTexture uploads them, and so are surfaces GL does not draw to yet.
void D8Gl::WriteBack(D8Surface* s, const D8Rect* rect) {
    Impl* im = I(this);
    if (!s->gl_ || !(s->gl_->window || s->gl_->fbo)) return;
    if (s->Container()) return;
    D8GlFunctions& F = im->f;
    if (SDL_GL_GetCurrentContext() != im->ctx) SDL_GL_MakeCurrent(im->win, im->ctx);
    D8Rect r = rect ? *rect : D8Rect{0, 0, (int32_t)s->Width(), (int32_t)s->Height()};
    GLsizei w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    // The rectangle goes into a scratch texture and is blitted into place.
    toBgra(s, s->Bits(), r, im->scratch);
    setRowLength(im, 0);
    bindTex(im, 0, im->scratchTex);
    F.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, im->scratch.data());
    F.BindFramebuffer(GL_READ_FRAMEBUFFER, im->scratchFbo);
    F.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, im->scratchTex, 0);
    GLuint dst = s->gl_->window ? 0 : s->gl_->fbo;
    F.BindFramebuffer(GL_DRAW_FRAMEBUFFER, dst);
    F.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    im->sh.colorMask = 0xF;
    if (s->gl_->window) {
        int32_t y0 = (int32_t)s->Height() - r.top;
        // The y range runs downwards to flip the picture: with height 600, top 10 and 40 rows it
        // goes from 590 to 550.
        F.BlitFramebuffer(0, 0, w, h, r.left, y0, r.right, y0 - h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        im->presented = false;
    } else {
        F.BlitFramebuffer(0, 0, w, h, r.left, r.top, r.right, r.bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // The read and draw bindings were changed separately, so the shadow is dropped and the current
    // target bound again.
    im->sh.fbo = ~0u;
    GLuint cur = im->targetWindow ? 0 : D8GlImpl::targetFbo(im, im->target);
    if (!im->targetWindow && !cur) cur = im->bbFbo;
    bindFbo(im, cur);
}

void D8Gl::FreeSurface(D8Surface* s) {
    Impl* im = I(this);
    if (!s->gl_) return;
    if (SDL_GL_GetCurrentContext() != im->ctx) SDL_GL_MakeCurrent(im->win, im->ctx);
    D8GlFunctions& F = im->f;
    // The back buffer's framebuffer and depth buffer belong to Impl and stay. For the others the
    // shadow is reset, since GL may give a deleted id to a new object, which would then look
    // already bound.
    if (s->gl_->fbo && s->gl_->fbo != im->bbFbo) {
        F.DeleteFramebuffers(1, &s->gl_->fbo);
        if (im->sh.fbo == s->gl_->fbo) im->sh.fbo = ~0u;
    }
    if (s->gl_->depthRb && s->gl_->depthRb != im->bbDepth) F.DeleteRenderbuffers(1, &s->gl_->depthRb);
    // A later Present or WriteBack binds the remembered target again, so it must not point to a
    // surface that is gone.
    if (im->target == s) im->target = nullptr;
    if (im->depth == s) im->depth = nullptr;
    delete s->gl_;
    s->gl_ = nullptr;
}

void D8Gl::FreeTexture(D8Texture* t) {
    Impl* im = I(this);
    if (SDL_GL_GetCurrentContext() != im->ctx) SDL_GL_MakeCurrent(im->win, im->ctx);
    // The levels go first, because their framebuffer objects refer to the texture.
    for (uint32_t i = 0; i < t->GetLevelCount(); i++) FreeSurface(t->Level(i));
    if (t->glTex_) {
        im->f.DeleteTextures(1, &t->glTex_);
        for (GLuint& u : im->sh.unitTex)
            if (u == t->glTex_) u = ~0u;
    }
    t->glTex_ = 0;
}

void D8Gl::FreeBuffer(uint32_t b) {
    Impl* im = I(this);
    if (!b) return;
    if (SDL_GL_GetCurrentContext() != im->ctx) SDL_GL_MakeCurrent(im->win, im->ctx);
    GLuint id = b;
    im->f.DeleteBuffers(1, &id);
    // GL may hand out the same id again. The attribute setup is forgotten too, otherwise a new
    // buffer with this id would be drawn without its pointers being set.
    if (im->sh.arrayBuf == id) im->sh.arrayBuf = ~0u;
    if (im->sh.elemBuf == id) im->sh.elemBuf = ~0u;
    if (im->sh.attrBuf == id) im->sh.attrBuf = ~0u;
}

void D8Gl::SetGamma(const D8GammaRamp& ramp) {
    // Where the video driver has no gamma (a window, headless) the ramp is
    // only kept by the device.
    SDL_SetWindowGammaRamp(I(this)->win, ramp.red, ramp.green, ramp.blue);
}
