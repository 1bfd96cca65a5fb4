// OpenGL drawing behind the device stand-in: fixed-function lighting, fog,
// texture combiners, alpha test and blending. Every target (the back buffer
// and render-target textures) is a framebuffer object whose row 0 is the
// picture's top row, so read-backs need no flip; Present flips when it
// copies the back buffer into the window.
#include "platform/gl_backend.h"
#include "platform/window.h"

#include <SDL2/SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

struct D8GlResource {
    GLuint fbo = 0;
    GLuint depthRb = 0;
    uint32_t rbW = 0, rbH = 0;
};

namespace {

struct Fns {
    PFNGLACTIVETEXTUREPROC ActiveTexture;
    PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTexture;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
    PFNGLSECONDARYCOLORPOINTERPROC SecondaryColorPointer;
    PFNGLPOINTPARAMETERFVPROC PointParameterfv;
    PFNGLPOINTPARAMETERFPROC PointParameterf;
    PFNGLFOGCOORDPOINTERPROC FogCoordPointer;
    PFNGLBLENDEQUATIONPROC BlendEquation;
};

struct Impl {
    SDL_Window* win = nullptr;
    SDL_GLContext ctx = nullptr;
    Fns f{};
    GLuint bbFbo = 0, bbTex = 0, bbDepth = 0;
    uint32_t w = 0, h = 0;
    GLuint white = 0;
    D8Surface* target = nullptr;
    D8Surface* depth = nullptr;
    uint32_t targetW = 0, targetH = 0;
    int units = 8;
    std::vector<uint8_t> scratch;   // pixel conversions
    std::vector<uint8_t> tlVerts;   // pre-transformed vertices in clip form
    std::vector<float> fogCoords;
};

template <class T> bool load(T& fn, const char* name) {
    fn = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return fn != nullptr;
}

Impl* I(const D8Gl* g) { return static_cast<Impl*>(g->impl); }

void argbToFloat(uint32_t c, float* o) {
    o[0] = ((c >> 16) & 0xFF) / 255.0f;
    o[1] = ((c >> 8) & 0xFF) / 255.0f;
    o[2] = (c & 0xFF) / 255.0f;
    o[3] = (c >> 24) / 255.0f;
}

// Pixels of a surface as BGRA bytes.
void toBgra(const D8Surface* s, const uint8_t* src, std::vector<uint8_t>& out) {
    uint32_t n = s->Width() * s->Height();
    out.resize((size_t)n * 4);
    uint32_t f = s->Format(), bpp = d8_FormatBytes(f);
    if (f == D8FMT_A8R8G8B8 || f == D8FMT_DXT1 || f == D8FMT_DXT3 || f == D8FMT_DXT5) {
        std::memcpy(out.data(), src, (size_t)n * 4);
        return;
    }
    for (uint32_t i = 0; i < n; i++) {
        uint32_t c = d8_PixelToArgb(f, src + (size_t)i * bpp);
        std::memcpy(out.data() + (size_t)i * 4, &c, 4);
    }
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
    case D8TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

void argSource(uint32_t arg, bool alpha, GLenum& src, GLenum& operand) {
    switch (arg & 0xF) {
    case D8TA_DIFFUSE: case D8TA_SPECULAR: src = GL_PRIMARY_COLOR; break;
    case D8TA_TEXTURE: src = GL_TEXTURE; break;
    case D8TA_TFACTOR: src = GL_CONSTANT; break;
    default: src = GL_PREVIOUS; break;
    }
    bool comp = arg & D8TA_COMPLEMENT;
    if (alpha || (arg & D8TA_ALPHAREPLICATE)) operand = comp ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else operand = comp ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// One combiner (colour or alpha) of a texture unit.
void setCombiner(uint32_t op, uint32_t a1, uint32_t a2, uint32_t a0, bool alpha) {
    GLenum modeName = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    GLenum srcName[3] = {GLenum(alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB), GLenum(alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB),
                         GLenum(alpha ? GL_SRC2_ALPHA : GL_SRC2_RGB)};
    GLenum opName[3] = {GLenum(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                        GLenum(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                        GLenum(alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
    GLenum mode = GL_MODULATE;
    uint32_t args[3] = {a1, a2, a0};
    float scale = 1.0f;
    bool third = false;
    uint32_t thirdArg = 0;
    bool thirdAlpha = true;
    switch (op) {
    case D8TOP_SELECTARG1: mode = GL_REPLACE; break;
    case D8TOP_SELECTARG2: mode = GL_REPLACE; args[0] = a2; break;
    case D8TOP_MODULATE: mode = GL_MODULATE; break;
    case D8TOP_MODULATE2X: mode = GL_MODULATE; scale = 2.0f; break;
    case D8TOP_MODULATE4X: mode = GL_MODULATE; scale = 4.0f; break;
    case D8TOP_ADD: case D8TOP_ADDSMOOTH: mode = GL_ADD; break;
    case D8TOP_ADDSIGNED: mode = GL_ADD_SIGNED; break;
    case D8TOP_ADDSIGNED2X: mode = GL_ADD_SIGNED; scale = 2.0f; break;
    case D8TOP_SUBTRACT: mode = GL_SUBTRACT; break;
    case D8TOP_BLENDDIFFUSEALPHA: mode = GL_INTERPOLATE; third = true; thirdArg = D8TA_DIFFUSE; break;
    case D8TOP_BLENDTEXTUREALPHA: mode = GL_INTERPOLATE; third = true; thirdArg = D8TA_TEXTURE; break;
    case D8TOP_BLENDFACTORALPHA: mode = GL_INTERPOLATE; third = true; thirdArg = D8TA_TFACTOR; break;
    case D8TOP_BLENDCURRENTALPHA: mode = GL_INTERPOLATE; third = true; thirdArg = D8TA_CURRENT; break;
    case D8TOP_DOTPRODUCT3: mode = alpha ? GL_MODULATE : GL_DOT3_RGBA; break;
    case D8TOP_MULTIPLYADD: mode = GL_MODULATE; break;
    case D8TOP_LERP:
        mode = GL_INTERPOLATE;
        args[0] = a1; args[1] = a2;
        third = true; thirdArg = a0; thirdAlpha = alpha;
        break;
    default: mode = GL_MODULATE; break;
    }
    glTexEnvi(GL_TEXTURE_ENV, modeName, (GLint)mode);
    for (int i = 0; i < 2; i++) {
        GLenum s, o;
        argSource(args[i], alpha, s, o);
        glTexEnvi(GL_TEXTURE_ENV, srcName[i], (GLint)s);
        glTexEnvi(GL_TEXTURE_ENV, opName[i], (GLint)o);
    }
    if (third) {
        GLenum s, o;
        argSource(thirdArg, thirdAlpha, s, o);
        if (op != D8TOP_LERP) o = GL_SRC_ALPHA;
        glTexEnvi(GL_TEXTURE_ENV, srcName[2], (GLint)s);
        glTexEnvi(GL_TEXTURE_ENV, opName[2], (GLint)o);
    }
    glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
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
    const char* n = info->dlpi_name;
    if (n && *n &&
        (std::strstr(n, "_dri.so") || std::strstr(n, "libgallium") || std::strstr(n, "libGL") ||
         std::strstr(n, "libEGL") || std::strstr(n, "libglapi") || std::strstr(n, "libLLVM")))
        dlopen(n, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------

D8Gl* D8Gl::Create(PlWindow* window, uint32_t w, uint32_t h, bool depth) {
    SDL_Window* sw = pl_WindowSdl(window);
    if (!sw || !(SDL_GetWindowFlags(sw) & SDL_WINDOW_OPENGL)) return nullptr;
    SDL_GLContext ctx = SDL_GL_CreateContext(sw);
    if (!ctx) return nullptr;
    SDL_GL_MakeCurrent(sw, ctx);
    dl_iterate_phdr(pinLibrary, nullptr);
    Impl* im = new Impl;
    im->win = sw;
    im->ctx = ctx;
    Fns& f = im->f;
    bool ok = load(f.ActiveTexture, "glActiveTexture") && load(f.ClientActiveTexture, "glClientActiveTexture") &&
              load(f.GenFramebuffers, "glGenFramebuffers") && load(f.DeleteFramebuffers, "glDeleteFramebuffers") &&
              load(f.BindFramebuffer, "glBindFramebuffer") &&
              load(f.FramebufferTexture2D, "glFramebufferTexture2D") &&
              load(f.FramebufferRenderbuffer, "glFramebufferRenderbuffer") &&
              load(f.GenRenderbuffers, "glGenRenderbuffers") && load(f.DeleteRenderbuffers, "glDeleteRenderbuffers") &&
              load(f.BindRenderbuffer, "glBindRenderbuffer") &&
              load(f.RenderbufferStorage, "glRenderbufferStorage") &&
              load(f.BlitFramebuffer, "glBlitFramebuffer") &&
              load(f.CheckFramebufferStatus, "glCheckFramebufferStatus") &&
              load(f.SecondaryColorPointer, "glSecondaryColorPointer") &&
              load(f.PointParameterfv, "glPointParameterfv") && load(f.PointParameterf, "glPointParameterf") &&
              load(f.FogCoordPointer, "glFogCoordPointer") && load(f.BlendEquation, "glBlendEquation");
    if (!ok) {
        SDL_GL_DeleteContext(ctx);
        delete im;
        return nullptr;
    }
    GLint units = 8;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    im->units = std::min(units, (GLint)D8_MAX_STAGES);
    glGenTextures(1, &im->white);
    glBindTexture(GL_TEXTURE_2D, im->white);
    uint32_t px = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    D8Gl* g = new D8Gl;
    g->impl = im;
    if (!g->ResizeBackBuffer(w, h, depth)) {
        Destroy(g);
        return nullptr;
    }
    return g;
}

void D8Gl::Destroy(D8Gl* g) {
    if (!g) return;
    Impl* im = I(g);
    if (im) {
        SDL_GL_MakeCurrent(im->win, im->ctx);
        if (im->bbFbo) im->f.DeleteFramebuffers(1, &im->bbFbo);
        if (im->bbTex) glDeleteTextures(1, &im->bbTex);
        if (im->bbDepth) im->f.DeleteRenderbuffers(1, &im->bbDepth);
        if (im->white) glDeleteTextures(1, &im->white);
        SDL_GL_DeleteContext(im->ctx);
        delete im;
    }
    delete g;
}

bool D8Gl::ResizeBackBuffer(uint32_t w, uint32_t h, bool) {
    Impl* im = I(this);
    Fns& f = im->f;
    w = std::max(1u, w);
    h = std::max(1u, h);
    if (!im->bbFbo) f.GenFramebuffers(1, &im->bbFbo);
    if (!im->bbTex) glGenTextures(1, &im->bbTex);
    if (!im->bbDepth) f.GenRenderbuffers(1, &im->bbDepth);
    glBindTexture(GL_TEXTURE_2D, im->bbTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)w, (GLsizei)h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f.BindRenderbuffer(GL_RENDERBUFFER, im->bbDepth);
    f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, (GLsizei)w, (GLsizei)h);
    f.BindFramebuffer(GL_FRAMEBUFFER, im->bbFbo);
    f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, im->bbTex, 0);
    f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, im->bbDepth);
    im->w = w;
    im->h = h;
    bool ok = f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Keep the window the size of the back buffer in a window.
    int ww, wh;
    SDL_GetWindowSize(im->win, &ww, &wh);
    if (!(SDL_GetWindowFlags(im->win) & SDL_WINDOW_FULLSCREEN) && (ww != (int)w || wh != (int)h))
        SDL_SetWindowSize(im->win, (int)w, (int)h);
    return ok;
}

void D8Gl::AttachBackBuffer(D8Surface* color, D8Surface* depth) {
    Impl* im = I(this);
    if (color) {
        if (!color->gl_) color->gl_ = new D8GlResource;
        color->gl_->fbo = im->bbFbo;
    }
    if (depth) {
        if (!depth->gl_) depth->gl_ = new D8GlResource;
        depth->gl_->depthRb = im->bbDepth;
        depth->gl_->rbW = im->w;
        depth->gl_->rbH = im->h;
    }
}


unsigned D8Gl::TargetFbo(void* impl, D8Surface* s) {
    Impl* im = static_cast<Impl*>(impl);
    if (!s) return 0;
    if (s->gl_ && s->gl_->fbo) return s->gl_->fbo;
    D8Texture* owner = s->Container();
    if (!owner) return 0;
    EnsureTexture(im, owner);
    if (!s->gl_) s->gl_ = new D8GlResource;
    im->f.GenFramebuffers(1, &s->gl_->fbo);
    im->f.BindFramebuffer(GL_FRAMEBUFFER, s->gl_->fbo);
    im->f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, owner->glTex_, (GLint)s->Level());
    return s->gl_->fbo;
}

unsigned D8Gl::DepthBuffer(void* impl, D8Surface* d) {
    Impl* im = static_cast<Impl*>(impl);
    if (!d) return 0;
    if (!d->gl_) d->gl_ = new D8GlResource;
    if (!d->gl_->depthRb) {
        im->f.GenRenderbuffers(1, &d->gl_->depthRb);
        im->f.BindRenderbuffer(GL_RENDERBUFFER, d->gl_->depthRb);
        im->f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, (GLsizei)d->Width(), (GLsizei)d->Height());
        d->gl_->rbW = d->Width();
        d->gl_->rbH = d->Height();
    }
    return d->gl_->depthRb;
}

void D8Gl::BindTarget(D8Surface* target, D8Surface* depth) {
    Impl* im = I(this);
    SDL_GL_MakeCurrent(im->win, im->ctx);
    GLuint fbo = TargetFbo(im, target);
    if (!fbo) fbo = im->bbFbo;
    GLuint rb = DepthBuffer(im, depth);
    im->f.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    im->f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    im->target = target;
    im->depth = depth;
    im->targetW = target ? target->Width() : im->w;
    im->targetH = target ? target->Height() : im->h;
}

void D8Gl::EnsureTexture(void* impl, D8Texture* t) {
    Impl* im = static_cast<Impl*>(impl);
    bool fresh = false;
    if (!t->glTex_) {
        glGenTextures(1, &t->glTex_);
        fresh = true;
    }
    glBindTexture(GL_TEXTURE_2D, t->glTex_);
    if (!fresh && !t->dirty_) return;
    uint32_t n = t->GetLevelCount();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)(n ? n - 1 : 0));
    for (uint32_t i = 0; i < n; i++) {
        D8Surface* s = t->Level(i);
        // Drawing into a level that was not read back yet stays as it is.
        if (!fresh && s->gpuNewer_) continue;
        toBgra(s, s->Bits(), im->scratch);
        if (fresh)
            glTexImage2D(GL_TEXTURE_2D, (GLint)i, GL_RGBA8, (GLsizei)s->Width(), (GLsizei)s->Height(), 0, GL_BGRA,
                         GL_UNSIGNED_BYTE, im->scratch.data());
        else
            glTexSubImage2D(GL_TEXTURE_2D, (GLint)i, 0, 0, (GLsizei)s->Width(), (GLsizei)s->Height(), GL_BGRA,
                            GL_UNSIGNED_BYTE, im->scratch.data());
    }
    t->dirty_ = false;
}

void D8Gl::Clear(D8Device* dev, uint32_t count, const D8Rect* rects, uint32_t flags, uint32_t color, float z,
                 uint32_t stencil) {
    Impl* im = I(this);
    SDL_GL_MakeCurrent(im->win, im->ctx);
    float c[4];
    argbToFloat(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClearDepth(z);
    glClearStencil((GLint)stencil);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    GLbitfield mask = 0;
    if (flags & D8CLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D8CLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D8CLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    D8Viewport vp;
    dev->GetViewport(&vp);
    glEnable(GL_SCISSOR_TEST);
    uint32_t n = rects ? count : 1;
    for (uint32_t i = 0; i < n; i++) {
        int32_t l = (int32_t)vp.X, t = (int32_t)vp.Y, r = (int32_t)(vp.X + vp.Width), b = (int32_t)(vp.Y + vp.Height);
        if (rects) {
            l = std::max(l, rects[i].left); t = std::max(t, rects[i].top);
            r = std::min(r, rects[i].right); b = std::min(b, rects[i].bottom);
        }
        if (r <= l || b <= t) continue;
        glScissor(l, t, r - l, b - t);
        glClear(mask);
    }
    glDisable(GL_SCISSOR_TEST);
}

// Puts every device state into GL before a draw.
void D8Gl::ApplyState(void* impl, D8Device* dev, uint32_t fvf, bool pre, const uint8_t* verts, uint32_t stride,
                      uint32_t vertexCount) {
    Impl* im = static_cast<Impl*>(impl);
    Fns& f = im->f;
    auto rs = [dev](D8RenderState s) { uint32_t v = 0; dev->GetRenderState(s, &v); return v; };
    auto rf = [dev](D8RenderState s) { uint32_t v = 0; dev->GetRenderState(s, &v); return d8_U2F(v); };

    D8Viewport vp;
    dev->GetViewport(&vp);
    D8Matrix world, view, proj;
    dev->GetTransform(D8TS_WORLD, &world);
    dev->GetTransform(D8TS_VIEW, &view);
    dev->GetTransform(D8TS_PROJECTION, &proj);

    if (pre) {
        glViewport(0, 0, (GLsizei)im->targetW, (GLsizei)im->targetH);
        glDepthRange(0.0, 1.0);
        glMatrixMode(GL_PROJECTION);
        float o[16] = {2.0f / im->targetW, 0, 0, 0, 0, 2.0f / im->targetH, 0, 0, 0, 0, 2, 0, -1, -1, -1, 1};
        glLoadMatrixf(o);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    } else {
        glViewport((GLint)vp.X, (GLint)vp.Y, (GLsizei)vp.Width, (GLsizei)vp.Height);
        glDepthRange(vp.MinZ, vp.MaxZ);
        // Flip y (row 0 on top) and take z from 0..1 to -1..1.
        D8Matrix fix = {{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 2, 0}, {0, 0, -1, 1}}};
        D8Matrix p;
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                p.m[i][j] = proj.m[i][0] * fix.m[0][j] + proj.m[i][1] * fix.m[1][j] + proj.m[i][2] * fix.m[2][j] +
                            proj.m[i][3] * fix.m[3][j];
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&p.m[0][0]);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(&view.m[0][0]);
    }

    // Lights and clip planes are given in world space: set them under the view.
    bool lighting = !pre && rs(D8RS_Lighting);
    if (lighting) {
        glEnable(GL_LIGHTING);
        bool spec = rs(D8RS_Specular) != 0;
        for (int i = 0; i < D8_MAX_LIGHTS; i++) {
            int32_t on = 0;
            dev->GetLightEnable((uint32_t)i, &on);
            GLenum L = GL_LIGHT0 + (GLenum)i;
            if (!on) { glDisable(L); continue; }
            D8Light l;
            dev->GetLight((uint32_t)i, &l);
            glEnable(L);
            float zero[4] = {0, 0, 0, 1};
            glLightfv(L, GL_DIFFUSE, &l.Diffuse.r);
            glLightfv(L, GL_AMBIENT, &l.Ambient.r);
            glLightfv(L, GL_SPECULAR, spec ? &l.Specular.r : zero);
            if (l.Type == D8LIGHT_DIRECTIONAL) {
                float p[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0};
                glLightfv(L, GL_POSITION, p);
                glLightf(L, GL_SPOT_CUTOFF, 180.0f);
                glLightf(L, GL_CONSTANT_ATTENUATION, 1);
                glLightf(L, GL_LINEAR_ATTENUATION, 0);
                glLightf(L, GL_QUADRATIC_ATTENUATION, 0);
            } else {
                float p[4] = {l.Position.x, l.Position.y, l.Position.z, 1};
                glLightfv(L, GL_POSITION, p);
                glLightf(L, GL_CONSTANT_ATTENUATION, l.Attenuation0);
                glLightf(L, GL_LINEAR_ATTENUATION, l.Attenuation1);
                glLightf(L, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
                if (l.Type == D8LIGHT_SPOT) {
                    glLightfv(L, GL_SPOT_DIRECTION, &l.Direction.x);
                    glLightf(L, GL_SPOT_CUTOFF, std::min(90.0f, l.Phi * 0.5f * 57.29578f));
                    glLightf(L, GL_SPOT_EXPONENT, std::min(128.0f, l.Falloff));
                } else {
                    glLightf(L, GL_SPOT_CUTOFF, 180.0f);
                }
            }
        }
        float amb[4];
        argbToFloat(rs(D8RS_Ambient), amb);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, rs(D8RS_LocalViewer) ? 1 : 0);
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
        D8Material m;
        dev->GetMaterial(&m);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r);
        float zero[4] = {0, 0, 0, 0};
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spec ? &m.Specular.r : zero);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.Power, 0.0f, 128.0f));
        bool colorVertex = rs(D8RS_ColorVertex) && (fvf & D8FVF_DIFFUSE);
        if (colorVertex && rs(D8RS_DiffuseSource) == D8MCS_COLOR1) {
            glEnable(GL_COLOR_MATERIAL);
            glColorMaterial(GL_FRONT_AND_BACK,
                            rs(D8RS_AmbientSource) == D8MCS_COLOR1 ? GL_AMBIENT_AND_DIFFUSE : GL_DIFFUSE);
        } else if (colorVertex && rs(D8RS_AmbientSource) == D8MCS_COLOR1) {
            glEnable(GL_COLOR_MATERIAL);
            glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT);
        } else {
            glDisable(GL_COLOR_MATERIAL);
        }
    } else {
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
    }
    if (rs(D8RS_NormalizeNormals)) glEnable(GL_NORMALIZE);
    else glDisable(GL_NORMALIZE);

    uint32_t planes = pre ? 0 : rs(D8RS_ClipPlanes);
    for (int i = 0; i < 6; i++) glDisable(GL_CLIP_PLANE0 + (GLenum)i);
    (void)planes; // user clip planes: recorded by the device, not drawn

    if (!pre) glMultMatrixf(&world.m[0][0]);

    // Rasteriser.
    uint32_t cull = rs(D8RS_CullMode);
    if (cull == D8CULL_NONE) glDisable(GL_CULL_FACE);
    else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(cull == D8CULL_CCW ? GL_CCW : GL_CW);
    }
    uint32_t fill = rs(D8RS_FillMode);
    glPolygonMode(GL_FRONT_AND_BACK, fill == D8FILL_POINT ? GL_POINT : fill == D8FILL_WIREFRAME ? GL_LINE : GL_FILL);
    glShadeModel(rs(D8RS_ShadeMode) == 1 ? GL_FLAT : GL_SMOOTH);
    if (rs(D8RS_Dither)) glEnable(GL_DITHER);
    else glDisable(GL_DITHER);
    uint32_t cw = rs(D8RS_ColorWriteMask);
    glColorMask((cw & 4) != 0, (cw & 2) != 0, (cw & 1) != 0, (cw & 8) != 0);

    // Depth and stencil.
    bool depthOn = rs(D8RS_DepthMode) != D8ZB_FALSE && im->depth;
    if (depthOn) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(cmpFunc(rs(D8RS_DepthFunc)));
    } else glDisable(GL_DEPTH_TEST);
    glDepthMask(rs(D8RS_DepthWrite) ? GL_TRUE : GL_FALSE);
    uint32_t bias = rs(D8RS_DepthBias);
    if (bias) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glPolygonOffset(0.0f, -(float)bias);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
    }
    if (rs(D8RS_Stencil) && im->depth) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(cmpFunc(rs(D8RS_StencilFunc)), (GLint)rs(D8RS_StencilRef), rs(D8RS_StencilMask));
        glStencilOp(stencilOp(rs(D8RS_StencilFail)), stencilOp(rs(D8RS_StencilDepthFail)),
                    stencilOp(rs(D8RS_StencilPass)));
        glStencilMask(rs(D8RS_StencilWriteMask));
    } else glDisable(GL_STENCIL_TEST);

    // Alpha test and blending.
    if (rs(D8RS_AlphaTest)) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(cmpFunc(rs(D8RS_AlphaFunc)), (float)(rs(D8RS_AlphaRef) & 0xFF) / 255.0f);
    } else glDisable(GL_ALPHA_TEST);
    if (rs(D8RS_AlphaBlend)) {
        glEnable(GL_BLEND);
        glBlendFunc(blendFactor(rs(D8RS_SrcBlend)), blendFactor(rs(D8RS_DestBlend)));
        f.BlendEquation(GL_FUNC_ADD);
    } else glDisable(GL_BLEND);

    // Fog: vertex fog by distance; pre-transformed vertices take the
    // specular alpha as their fog factor.
    bool fog = rs(D8RS_Fog) != 0;
    if (fog && pre) {
        if (fvf & D8FVF_SPECULAR) {
            uint32_t off = 16 + ((fvf & D8FVF_DIFFUSE) ? 4 : 0);
            im->fogCoords.resize(vertexCount);
            for (uint32_t i = 0; i < vertexCount; i++)
                im->fogCoords[i] = 1.0f - verts[(size_t)i * stride + off + 3] / 255.0f;
            glEnable(GL_FOG);
            glFogi(GL_FOG_MODE, GL_LINEAR);
            glFogf(GL_FOG_START, 0.0f);
            glFogf(GL_FOG_END, 1.0f);
            glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
            glEnableClientState(GL_FOG_COORD_ARRAY);
            f.FogCoordPointer(GL_FLOAT, 0, im->fogCoords.data());
        } else {
            glDisable(GL_FOG);
            glDisableClientState(GL_FOG_COORD_ARRAY);
        }
    } else if (fog) {
        // Per-vertex distance from the camera (radial with range fog,
        // else the view depth), as fog coordinates.
        uint32_t mode = rs(D8RS_FogTableMode) != D8FOG_NONE ? rs(D8RS_FogTableMode) : rs(D8RS_FogVertexMode);
        if (mode == D8FOG_NONE) {
            glDisable(GL_FOG);
            glDisableClientState(GL_FOG_COORD_ARRAY);
        } else {
            D8Matrix wv;
            for (int i = 0; i < 4; i++)
                for (int j = 0; j < 4; j++)
                    wv.m[i][j] = world.m[i][0] * view.m[0][j] + world.m[i][1] * view.m[1][j] +
                                 world.m[i][2] * view.m[2][j] + world.m[i][3] * view.m[3][j];
            bool range = rs(D8RS_RangeFog) != 0;
            im->fogCoords.resize(vertexCount);
            for (uint32_t i = 0; i < vertexCount; i++) {
                const float* p = (const float*)(verts + (size_t)i * stride);
                float x = p[0] * wv.m[0][0] + p[1] * wv.m[1][0] + p[2] * wv.m[2][0] + wv.m[3][0];
                float y = p[0] * wv.m[0][1] + p[1] * wv.m[1][1] + p[2] * wv.m[2][1] + wv.m[3][1];
                float z = p[0] * wv.m[0][2] + p[1] * wv.m[1][2] + p[2] * wv.m[2][2] + wv.m[3][2];
                im->fogCoords[i] = range ? std::sqrt(x * x + y * y + z * z) : std::fabs(z);
            }
            glEnable(GL_FOG);
            glFogi(GL_FOG_MODE, mode == D8FOG_EXP ? GL_EXP : mode == D8FOG_EXP2 ? GL_EXP2 : GL_LINEAR);
            glFogf(GL_FOG_START, rf(D8RS_FogStart));
            glFogf(GL_FOG_END, rf(D8RS_FogEnd));
            glFogf(GL_FOG_DENSITY, rf(D8RS_FogDensity));
            glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
            glEnableClientState(GL_FOG_COORD_ARRAY);
            f.FogCoordPointer(GL_FLOAT, 0, im->fogCoords.data());
        }
    } else {
        glDisable(GL_FOG);
        glDisableClientState(GL_FOG_COORD_ARRAY);
    }
    float fc[4];
    argbToFloat(rs(D8RS_FogColor), fc);
    glFogfv(GL_FOG_COLOR, fc);

    // Points.
    float psize = rf(D8RS_PointSize);
    if (rs(D8RS_PointScale) && !pre) {
        float att[3] = {rf(D8RS_PointScaleA), rf(D8RS_PointScaleB), rf(D8RS_PointScaleC)};
        f.PointParameterfv(GL_POINT_DISTANCE_ATTENUATION, att);
        psize *= (float)vp.Height;
    } else {
        float att[3] = {1, 0, 0};
        f.PointParameterfv(GL_POINT_DISTANCE_ATTENUATION, att);
    }
    f.PointParameterf(GL_POINT_SIZE_MIN, rf(D8RS_PointSizeMin));
    f.PointParameterf(GL_POINT_SIZE_MAX, std::max(1.0f, rf(D8RS_PointSizeMax)));
    glPointSize(std::max(1.0f, psize));
    bool sprite = rs(D8RS_PointSprite) != 0;
    if (sprite) glEnable(GL_POINT_SPRITE);
    else glDisable(GL_POINT_SPRITE);

    // Texture stages.
    uint32_t tfactor = rs(D8RS_TextureFactor);
    float tf[4];
    argbToFloat(tfactor, tf);
    bool off = false;
    for (int s = 0; s < im->units; s++) {
        f.ActiveTexture(GL_TEXTURE0 + (GLenum)s);
        auto ts = [dev, s](D8StageState st) { uint32_t v = 0; dev->GetTextureStageState((uint32_t)s, st, &v); return v; };
        uint32_t cop = ts(D8TSS_ColorOp);
        if (off || cop == D8TOP_DISABLE) {
            off = true;
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_GEN_S); glDisable(GL_TEXTURE_GEN_T); glDisable(GL_TEXTURE_GEN_R);
            continue;
        }
        glEnable(GL_TEXTURE_2D);
        D8Texture* t = dev->BoundTexture((uint32_t)s);
        if (t) {
            EnsureTexture(im, t);
            uint32_t mag = ts(D8TSS_MagFilter), min = ts(D8TSS_MinFilter), mip = ts(D8TSS_MipFilter);
            bool lin = min == D8TEXF_LINEAR || min == D8TEXF_ANISOTROPIC;
            GLenum gmin = lin ? GL_LINEAR : GL_NEAREST;
            if (t->GetLevelCount() > 1 && mip != D8TEXF_NONE)
                gmin = lin ? (mip == D8TEXF_POINT ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR)
                           : (mip == D8TEXF_POINT ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)gmin);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                            mag == D8TEXF_POINT || mag == D8TEXF_NONE ? GL_NEAREST : GL_LINEAR);
            glTexParameterf(GL_TEXTURE_2D, 0x84FE /* max anisotropy */,
                            min == D8TEXF_ANISOTROPIC ? (float)std::max(1u, ts(D8TSS_MaxAnisotropy)) : 1.0f);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)addressMode(ts(D8TSS_AddressU)));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)addressMode(ts(D8TSS_AddressV)));
            float bc[4];
            argbToFloat(ts(D8TSS_BorderColor), bc);
            glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, bc);
        } else {
            glBindTexture(GL_TEXTURE_2D, im->white);
        }
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, tf);
        setCombiner(cop, ts(D8TSS_ColorArg1), ts(D8TSS_ColorArg2), ts(D8TSS_ColorArg0), false);
        uint32_t aop = ts(D8TSS_AlphaOp);
        if (aop == D8TOP_DISABLE) setCombiner(D8TOP_SELECTARG1, D8TA_CURRENT, D8TA_CURRENT, D8TA_CURRENT, true);
        else setCombiner(aop, ts(D8TSS_AlphaArg1), ts(D8TSS_AlphaArg2), ts(D8TSS_AlphaArg0), true);
        if (sprite) glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);

        uint32_t tci = ts(D8TSS_TexCoordIndex);
        uint32_t gen = tci & 0xFFFF0000u;
        GLenum coords[3] = {GL_S, GL_T, GL_R};
        GLenum gens[3] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R};
        if (gen && !pre) {
            GLint m = gen == D8TCI_CAMERASPACENORMAL ? GL_NORMAL_MAP
                    : gen == D8TCI_CAMERASPACEREFLECTIONVECTOR ? GL_REFLECTION_MAP : GL_EYE_LINEAR;
            if (m == GL_EYE_LINEAR) {
                glMatrixMode(GL_MODELVIEW);
                glPushMatrix();
                glLoadIdentity();
                float planes[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
                for (int k = 0; k < 3; k++) glTexGenfv(coords[k], GL_EYE_PLANE, planes[k]);
                glPopMatrix();
            }
            for (int k = 0; k < 3; k++) {
                glTexGeni(coords[k], GL_TEXTURE_GEN_MODE, m);
                glEnable(gens[k]);
            }
        } else {
            for (int k = 0; k < 3; k++) glDisable(gens[k]);
        }
        glMatrixMode(GL_TEXTURE);
        if (ts(D8TSS_TextureTransformFlags) != D8TTFF_DISABLE) {
            D8Matrix tm;
            dev->GetTransform(D8TS_TEXTURE0 + (uint32_t)s, &tm);
            // Two-component coordinates take their offset from the third row.
            if (!gen) for (int k = 0; k < 4; k++) tm.m[3][k] = tm.m[2][k];
            glLoadMatrixf(&tm.m[0][0]);
        } else {
            glLoadIdentity();
        }
        glMatrixMode(GL_MODELVIEW);
    }
}

void D8Gl::Draw(D8Device* dev, D8PrimitiveType type, const uint8_t* vertices, uint32_t stride, uint32_t vertexCount,
                const void* indices, uint32_t indexSize, uint32_t indexCount) {
    Impl* im = I(this);
    Fns& f = im->f;
    SDL_GL_MakeCurrent(im->win, im->ctx);
    uint32_t fvf = dev->GetVertexShader();
    bool pre = (fvf & D8FVF_XYZRHW) != 0;
    const uint8_t* base = vertices;
    if (pre) {
        // (x, y, z, 1/w) to clip coordinates (x w, y w, z w, w), pixel centres on integers.
        im->tlVerts.resize((size_t)vertexCount * stride);
        std::memcpy(im->tlVerts.data(), vertices, im->tlVerts.size());
        for (uint32_t i = 0; i < vertexCount; i++) {
            float* p = (float*)(im->tlVerts.data() + (size_t)i * stride);
            float rhw = p[3];
            float w = (rhw != 0.0f && std::isfinite(rhw)) ? 1.0f / rhw : 1.0f;
            p[0] = (p[0] + 0.5f) * w;
            p[1] = (p[1] + 0.5f) * w;
            p[2] = p[2] * w;
            p[3] = w;
        }
        base = im->tlVerts.data();
    }
    ApplyState(im, dev, fvf, pre, vertices, stride, vertexCount);
    if (type != D8PT_POINTLIST) {
        // Sprite coordinates are for points; other primitives keep their own.
        glDisable(GL_POINT_SPRITE);
        for (int s = 0; s < im->units; s++) {
            f.ActiveTexture(GL_TEXTURE0 + (GLenum)s);
            glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_FALSE);
        }
        f.ActiveTexture(GL_TEXTURE0);
    }

    uint32_t off = 0;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(pre ? 4 : 3, GL_FLOAT, (GLsizei)stride, base);
    off = pre ? 16 : 12;
    if (fvf & D8FVF_NORMAL) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, (GLsizei)stride, base + off);
        off += 12;
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
        glNormal3f(0, 0, 0);
    }
    if (fvf & D8FVF_PSIZE) off += 4;
    if (fvf & D8FVF_DIFFUSE) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, (GLsizei)stride, base + off);
        off += 4;
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1, 1, 1, 1);
    }
    uint32_t rsSpec = 0, rsLight = 0;
    dev->GetRenderState(D8RS_Specular, &rsSpec);
    dev->GetRenderState(D8RS_Lighting, &rsLight);
    if ((fvf & D8FVF_SPECULAR) && rsSpec && (pre || !rsLight)) {
        glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
        f.SecondaryColorPointer(3, GL_UNSIGNED_BYTE, (GLsizei)stride, base + off);
        glEnable(GL_COLOR_SUM);
    } else {
        glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
        glDisable(GL_COLOR_SUM);
    }
    if (fvf & D8FVF_SPECULAR) off += 4;
    uint32_t sets = (fvf & D8FVF_TEXCOUNT_MASK) >> D8FVF_TEXCOUNT_SHIFT;
    for (int s = 0; s < im->units; s++) {
        f.ClientActiveTexture(GL_TEXTURE0 + (GLenum)s);
        uint32_t tci = 0;
        dev->GetTextureStageState((uint32_t)s, D8TSS_TexCoordIndex, &tci);
        uint32_t set = tci & 0xFFFF;
        if (set < sets) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, (GLsizei)stride, base + off + set * 8);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    f.ClientActiveTexture(GL_TEXTURE0);
    f.ActiveTexture(GL_TEXTURE0);

    GLenum mode = primMode(type);
    if (indices)
        glDrawElements(mode, (GLsizei)indexCount, indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, indices);
    else
        glDrawArrays(mode, 0, (GLsizei)vertexCount);
}

void D8Gl::Present(PlWindow* window) {
    Impl* im = I(this);
    SDL_Window* sw = window ? pl_WindowSdl(window) : im->win;
    if (!sw) sw = im->win;
    SDL_GL_MakeCurrent(sw, im->ctx);
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(sw, &ww, &wh);
    im->f.BindFramebuffer(GL_READ_FRAMEBUFFER, im->bbFbo);
    im->f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    im->f.BlitFramebuffer(0, 0, (GLint)im->w, (GLint)im->h, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(sw);
    if (sw != im->win) SDL_GL_MakeCurrent(im->win, im->ctx);
    BindTarget(im->target, im->depth);
}

void D8Gl::ReadBack(D8Surface* s) {
    Impl* im = I(this);
    SDL_GL_MakeCurrent(im->win, im->ctx);
    GLuint fbo = TargetFbo(im, s);
    if (!fbo) return;
    uint32_t w = s->Width(), h = s->Height();
    im->f.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    std::vector<uint8_t> buf((size_t)w * h * 4);
    glReadPixels(0, 0, (GLsizei)w, (GLsizei)h, GL_BGRA, GL_UNSIGNED_BYTE, buf.data());
    uint32_t f = s->Format(), bpp = d8_FormatBytes(f);
    uint8_t* dst = s->Bits();
    for (uint32_t i = 0; i < w * h; i++) {
        uint32_t c;
        std::memcpy(&c, buf.data() + (size_t)i * 4, 4);
        d8_ArgbToPixel(f, c, dst + (size_t)i * bpp);
    }
    BindTarget(im->target, im->depth);
}

void D8Gl::WriteBack(D8Surface* s) {
    Impl* im = I(this);
    if (!s->gl_ || s->gl_->fbo != im->bbFbo) return;
    SDL_GL_MakeCurrent(im->win, im->ctx);
    toBgra(s, s->Bits(), im->scratch);
    glBindTexture(GL_TEXTURE_2D, im->bbTex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, (GLsizei)s->Width(), (GLsizei)s->Height(), GL_BGRA, GL_UNSIGNED_BYTE,
                    im->scratch.data());
}

void D8Gl::FreeSurface(D8Surface* s) {
    Impl* im = I(this);
    if (!s->gl_) return;
    SDL_GL_MakeCurrent(im->win, im->ctx);
    if (s->gl_->fbo && s->gl_->fbo != im->bbFbo) im->f.DeleteFramebuffers(1, &s->gl_->fbo);
    if (s->gl_->depthRb && s->gl_->depthRb != im->bbDepth) im->f.DeleteRenderbuffers(1, &s->gl_->depthRb);
    if (im->target == s) im->target = nullptr;
    if (im->depth == s) im->depth = nullptr;
    delete s->gl_;
    s->gl_ = nullptr;
}

void D8Gl::FreeTexture(D8Texture* t) {
    Impl* im = I(this);
    SDL_GL_MakeCurrent(im->win, im->ctx);
    for (uint32_t i = 0; i < t->GetLevelCount(); i++) FreeSurface(t->Level(i));
    if (t->glTex_) glDeleteTextures(1, &t->glTex_);
    t->glTex_ = 0;
}

void D8Gl::SetGamma(const D8GammaRamp& ramp) {
    // Where the video driver has no gamma (a window, headless) the ramp is
    // only kept by the device.
    SDL_SetWindowGammaRamp(I(this)->win, ramp.red, ramp.green, ramp.blue);
}
