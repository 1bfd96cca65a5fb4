// The 3D memory statistics: sizes of records, shared meshes, streams and
// textures counted once per pass through their marks.
#include "units/d3/d3_memstats.h"

#include <utility>

#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_events.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_textures.h"

namespace {

// Adds up estimated sizes in bytes for scene objects and the data they share. Meshes and animation
// streams carry a mark: the first size call in a pass sets it, and later calls answer 0. A pass
// therefore begins by clearing the marks and counts afterwards. d3_MemStats walks the objects with
// this callback, which gets a pair of flags and running sum through its user pointer and returns 1
// for each object.
int8_t addObject(D3SceneObject* o, void* user)
{
    auto* pass = static_cast<std::pair<uint32_t, int>*>(user);
    int size = 0;
    if (d3_ObjectMemSize(o, pass->first, &size)) pass->second += size;
    return 1;
}

}  // namespace

// A set keep bit leaves that kind of mark alone, so 0 clears all three kinds. Without clearing,
// data counted in an earlier pass would add 0 to the new one.
void d3_ClearMemMarks(uint32_t flags)
{
    if (!(flags & D3MEM_KEEPSTOCK))
        for (D3StockMesh* s = d3io_FirstStock(); s; s = s->next) s->flags &= uint8_t(~D3IO_COUNTED);
    if (!(flags & D3MEM_KEEPSTREAMS))
        for (D3AnimStream* s = d3_FirstAnimStream(); s; s = s->next) s->counted = 0;
    if (!(flags & D3MEM_KEEPTEXTURES) && ts_Table.entries)
        for (uint32_t i = 0; i < ts_Table.capacity; i++) ts_Table.entries[i].flags &= uint8_t(~TS_COUNTED);
}

int d3_StockMemSize(D3StockMesh* s)
{
    // A second call in the same pass gives 0, not the size again, so callers must add the result
    // up as they go.
    if (!s || (s->flags & D3IO_COUNTED)) return 0;
    s->flags |= D3IO_COUNTED;
    int size = int(sizeof(D3StockMesh));
    // The eight box corners ride with the vertices.
    if (s->vertexCount > 0) size += 8 * int(sizeof(D3IoVertex));
    size += s->vertexCount * int(sizeof(D3IoVertex)) + s->faceCount * int(sizeof(D3IoFace));
    return size;
}

int d3_AnimMemSize(D3AnimStream* s)
{
    if (!s || s->counted) return 0;
    // The mark is set even when the stream size comes out negative and is counted as 0.
    s->counted = 1;
    const int size = d3_AnimStreamSize(s);
    return size > 0 ? size : 0;
}

bool d3_ObjectMemSize(D3SceneObject* o, uint32_t flags, int* out)
{
    if (!o || !out) return false;
    // Unless the caller passes the keep bits, each object starts a new pass, and a mesh shared
    // with an earlier object counts again.
    d3_ClearMemMarks(flags);
    int total = 0;
    if (flags & D3MEM_OBJECTS) {
        total += int(sizeof(D3SceneObject));
        if (o->type >= D3_LIGHT && o->light) total += int(sizeof(D3LightInfo));
    }
    if (D3DrawData* d = o->draw) {
        const int levels = d->levels < 3 ? d->levels : 3;
        if (flags & D3MEM_OBJECTS) {
            total += int(sizeof(D3DrawData));
            for (int i = 0; i < levels; i++)
                if (d->lod[i].stock) total += d->lod[i].stock->materialCount * int(sizeof(D3TextureEntry*));
        }
        if (flags & D3MEM_STOCK) {
            // Levels that share one mesh add it once, since the first call marks it.
            for (int i = 0; i < levels; i++) total += d3_StockMemSize(d->lod[i].stock);
            total += d3_StockMemSize(d->shadow.stock);
        }
        if (flags & D3MEM_STREAMS)
            for (int i = 0; i < levels; i++)
                if (d->lod[i].animated)
                    for (D3AnimSlot& slot : d->lod[i].slots) total += d3_AnimMemSize(slot.stream);
        if (flags & D3MEM_TEXTURES)
            for (int i = 0; i < levels; i++) {
                const D3MeshInstance& inst = d->lod[i];
                if (!inst.stock || !inst.textures) continue;
                for (int m = 0; m < inst.stock->materialCount; m++) total += ts_MemSize(inst.textures[m]);
            }
    }
    if ((flags & D3MEM_OBJANIMS) && o->anim)
        total += int(sizeof(D3ObjAnim)) + 88 * o->anim->count;
    if ((flags & D3MEM_EVENTS) && o->events) total += int(sizeof(D3EventTable));
    *out = total;
    return true;
}

int d3_TotalStockMem()
{
    // Only mesh marks are reset here; stream and texture marks of a running pass survive.
    d3_ClearMemMarks(D3MEM_KEEPSTREAMS | D3MEM_KEEPTEXTURES);
    int total = 0;
    for (D3StockMesh* s = d3io_FirstStock(); s; s = s->next) total += d3_StockMemSize(s);
    return total;
}

int d3_TotalTextureMem()
{
    d3_ClearMemMarks(D3MEM_KEEPSTOCK | D3MEM_KEEPSTREAMS);
    int total = 0;
    for (uint32_t i = 0; ts_Table.entries && i < ts_Table.capacity; i++)
        if (ts_Table.entries[i].refs > 0) total += ts_MemSize(&ts_Table.entries[i]);
    return total;
}

int d3_TotalAnimMem()
{
    d3_ClearMemMarks(D3MEM_KEEPSTOCK | D3MEM_KEEPTEXTURES);
    int total = 0;
    for (D3AnimStream* s = d3_FirstAnimStream(); s; s = s->next) total += d3_AnimMemSize(s);
    return total;
}

int d3_MemStats(uint32_t typeMask, uint32_t flags, int keepMarks)
{
    // With keepMarks set, several calls form one pass: a mesh counted under one type mask adds 0
    // under the next. Floor and super map ignore typeMask, so ask for them in one call of such a
    // series.
    if (!keepMarks) d3_ClearMemMarks(0);
    // The keep bits stop d3_ObjectMemSize from clearing marks between objects. Without them a mesh
    // of 1000 bytes used by two objects would add 2000.
    std::pair<uint32_t, int> pass = {flags | D3MEM_KEEPSTOCK | D3MEM_KEEPSTREAMS | D3MEM_KEEPTEXTURES, 0};
    d3_ForEachObject(nullptr, nullptr, typeMask, addObject, &pass);
    int total = pass.second;
    if ((flags & D3MEM_FLOOR) && d3_Work.floor) total += d3fl_MemSize(d3_Work.floor, 1);
    if ((flags & D3MEM_SUPERMAP) && d3_Universe && d3_Universe->superMap) total += d3sm_MemSize(d3_Universe->superMap);
    return total;
}
