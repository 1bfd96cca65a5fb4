// OpenGL drawing behind the device stand-in: generated GLSL programs for the
// fixed-function pipeline, buffer objects, state sent only when it changed.
// Only platform/d3d8*.cpp and platform/d3dx*.cpp use it.
#pragma once
#include "platform/d3d8.h"

struct D8GlResource;

// One draw as the device hands it on: from a vertex buffer (vb) or from the
// caller's memory (userVertices), indexed or not.
struct D8GlDraw {
    D8PrimitiveType type;
    D8VertexBuffer* vb = nullptr;
    const uint8_t* userVertices = nullptr;
    uint32_t stride = 0;
    // Non-indexed: the vertices first .. first + count - 1. Indexed: the
    // vertices the indices reach lie in first .. first + count - 1 (after
    // the base vertex).
    uint32_t first = 0, count = 0;
    D8IndexBuffer* ib = nullptr;
    const void* userIndices = nullptr;
    uint32_t indexSize = 0, firstIndex = 0, indexCount = 0;
    uint32_t baseVertex = 0;
};

struct D8Gl {
    // Makes a GL context on the window and a back buffer of w x h; null
    // when the window has no GL or the context cannot be made.
    static D8Gl* Create(PlWindow* window, uint32_t w, uint32_t h, bool depth);
    static void Destroy(D8Gl* gl);

    bool ResizeBackBuffer(uint32_t w, uint32_t h, bool depth);
    // GL objects of the back buffer, given to the device's back-buffer and
    // depth surfaces.
    void AttachBackBuffer(D8Surface* color, D8Surface* depth);
    // Binds the target (back buffer or render-target texture level) and its
    // depth surface (may be null).
    void BindTarget(D8Surface* target, D8Surface* depth);
    void Clear(D8Device* dev, uint32_t count, const D8Rect* rects, uint32_t flags, uint32_t color,
               float z, uint32_t stencil);
    void Draw(D8Device* dev, const D8GlDraw& d);
    void Present(PlWindow* window);
    // Waits until the rasteriser has drawn everything handed over.
    void Finish();
    // Reads the GL pixels of a target surface into its memory copy (rect
    // null: all of it).
    void ReadBack(D8Surface* s, const D8Rect* rect);
    // Writes the memory copy of a target surface to GL (rect null: all).
    void WriteBack(D8Surface* s, const D8Rect* rect);
    void FreeSurface(D8Surface* s);
    void FreeTexture(D8Texture* t);
    void FreeBuffer(uint32_t buffer);
    void SetGamma(const D8GammaRamp& ramp);
    // True when the back buffer is the window's own framebuffer.
    bool DrawsToWindow() const;
    // Programs made so far (one a distinct set of fixed-function states).
    uint32_t ProgramCount() const;

    void* impl;
};
