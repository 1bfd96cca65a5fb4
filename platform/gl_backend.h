// OpenGL 2.1 (compatibility, fixed function) drawing behind the device
// stand-in. Only platform/d3d8*.cpp and platform/d3dx*.cpp use it.
#pragma once
#include "platform/d3d8.h"

struct D8GlResource;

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
    void Draw(D8Device* dev, D8PrimitiveType type, const uint8_t* vertices, uint32_t stride,
              uint32_t vertexCount, const void* indices, uint32_t indexSize, uint32_t indexCount);
    void Present(PlWindow* window);
    // Reads the GL pixels of a target surface into its memory copy.
    void ReadBack(D8Surface* s);
    // Writes the memory copy of a target surface to GL.
    void WriteBack(D8Surface* s);
    void FreeSurface(D8Surface* s);
    void FreeTexture(D8Texture* t);
    void SetGamma(const D8GammaRamp& ramp);

    void* impl;

private:
    static void EnsureTexture(void* impl, D8Texture* t);
    static unsigned TargetFbo(void* impl, D8Surface* s);
    static unsigned DepthBuffer(void* impl, D8Surface* d);
    static void ApplyState(void* impl, D8Device* dev, uint32_t fvf, bool pre, const uint8_t* verts,
                           uint32_t stride, uint32_t vertexCount);
};
