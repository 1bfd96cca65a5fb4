// OpenGL drawing behind the device stand-in.
#include "platform/gl_backend.h"

D8Gl* D8Gl::Create(PlWindow*, uint32_t, uint32_t, bool) { return nullptr; }
void D8Gl::Destroy(D8Gl* gl) { delete gl; }
bool D8Gl::ResizeBackBuffer(uint32_t, uint32_t, bool) { return false; }
void D8Gl::AttachBackBuffer(D8Surface*, D8Surface*) {}
void D8Gl::BindTarget(D8Surface*, D8Surface*) {}
void D8Gl::Clear(D8Device*, uint32_t, const D8Rect*, uint32_t, uint32_t, float, uint32_t) {}
void D8Gl::Draw(D8Device*, D8PrimitiveType, const uint8_t*, uint32_t, uint32_t, const void*, uint32_t, uint32_t) {}
void D8Gl::Present(PlWindow*) {}
void D8Gl::ReadBack(D8Surface*) {}
void D8Gl::WriteBack(D8Surface*) {}
void D8Gl::FreeSurface(D8Surface*) {}
void D8Gl::FreeTexture(D8Texture*) {}
void D8Gl::SetGamma(const D8GammaRamp&) {}
