// Texture references through the 3D texture table.
#include "units/d2.v1/d3_texref.h"

#include "units/d3/d3_textures.h"

// Loads a texture by name and hands out its table entry as a counted reference; each non-null
// result goes back through d3_ReleaseTextureRef.
D3TextureEntry* d3_GetTextureRef(const char* name, uint32_t flags) {
    if (!name) return nullptr;
    D3TextureEntry* e = ts_LoadTexture(name, (flags & 1) ? 131199u : 127u, 0, 0);
    if (e) ts_EnsureTexture(e);
    return e;
}

void d3_ReleaseTextureRef(D3TextureEntry* entry) {
    if (entry) ts_ReleaseTexture(entry);
}
