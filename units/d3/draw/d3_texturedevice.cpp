// The texture table's device textures. The device layer halves loaded pictures by
// its own reduction.
#include "platform/d3d8.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"

// Loads, creates, releases and preloads the device texture held by a texture table entry, passing
// the work on to the device layer. Release and preload skip an entry that has no texture.
void d3d_LoadEntryTexture(D3TextureEntry* e, const char* path, uint8_t mips, bool noReduction)
{
    const uint8_t kept = d3d_StateCache.textureReduction;
    // The reduction is shared state, so it is zeroed for this one load and then put back;
    // otherwise later loads would go unreduced too.
    if (noReduction) d3d_StateCache.textureReduction = 0;
    d3d_LoadTexture(path, e->format, &e->texture, mips, e->size, e->size);
    d3d_StateCache.textureReduction = kept;
}

void d3d_CreateEntryTexture(D3TextureEntry* e, uint32_t size, uint32_t format, uint32_t usage, uint8_t mips)
{
    d3d_CreateTexture(size, format, usage, &e->texture, mips);
}

void d3d_ReleaseEntryTexture(D3TextureEntry* e)
{
    if (e->texture) e->texture->Release();
}

void d3d_PreLoadTexture(const D3TextureEntry* entry)
{
    if (entry && entry->texture) entry->texture->PreLoad();
}
