// The texture table's device textures.
#include "platform/d3d8.h"
#include "units/d3/d3_textures.h"

void d3d_PreLoadTexture(const D3TextureEntry* entry)
{
    if (entry && entry->texture) entry->texture->PreLoad();
}
