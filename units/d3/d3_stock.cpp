#include "units/d3/d3_stock.h"

#include <cstring>
#include <strings.h>

#include "base/memory.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"

namespace {
D3StockMesh* head;

D3StockMesh* findExact(const char* name)
{
    for (D3StockMesh* s = head; s; s = s->next)
        if (std::strncmp(s->name, name, 63) == 0) return s;
    return nullptr;
}
}  // namespace

void d3io_InitStock() { head = nullptr; }

D3StockMesh* d3io_FindStock(const char* name)
{
    if (!name) return nullptr;
    for (D3StockMesh* s = head; s; s = s->next)
        if (strncasecmp(s->name, name, 63) == 0) return s;
    return nullptr;
}

void d3io_ReleaseStock(D3StockMesh* stock)
{
    if (stock && stock->references > 0) d3io_DeleteStockObject(stock);
}

void d3io_DeleteStockObject(D3StockMesh* stock)
{
    if (!stock) return;
    if (--stock->references > 0) return;
    if (stock->prev) stock->prev->next = stock->next; else if (head == stock) head = stock->next;
    if (stock->next) stock->next->prev = stock->prev;
    if (stock->textures)
        for (int i = 0; i < stock->materialCount; i++) ts_ReleaseTexture(stock->textures[i]);
    m_free(stock->setNames);
    m_free(stock->textures);
    m_free(stock->positions);
    m_free(stock->indices);
    m_free(stock->faceMaterials);
    m_free(stock->faceUVs);
    m_free(stock->expandedUVs);
    m_free(stock->expandedIndices);
    m_free(stock->vertexRepeat);
    m_free(stock);
}

void d3io_ReleaseAllStock()
{
    while (head) {
        head->references = 1;
        d3io_DeleteStockObject(head);
    }
}

void d3io_AttachStock(D3SceneObject* object, D3MeshInstance* inst, const char* name)
{
    D3StockMesh* s = name ? findExact(name) : nullptr;
    if (!s || !object || !object->draw || !inst) return;
    D3DrawData* d = object->draw;
    inst->vertexCount = s->vertexCount;
    inst->faceCount = s->faceCount;
    inst->stock = s;
    inst->textureSet = 0;
    inst->animated = 0;
    const int m = s->materialCount;
    m_free(inst->textures);
    inst->textures = nullptr;
    if (m > 0) {
        inst->textures = static_cast<D3TextureEntry**>(
            m_alloc_debug(sizeof(D3TextureEntry*) * 2 * size_t(m), "d3_io:CurTexSet"));
        if (inst->textures)
            for (int i = 0; i < m; i++) {
                inst->textures[i] = inst->textures[m + i] = s->textures ? s->textures[i] : nullptr;
                if (inst->textures[i]) ts_IncRef(inst->textures[i], 1);
            }
    }
    if (inst != &d->shadow) {
        d->levels++;
        if (!object->chosen) {
            object->chosen = d3_SelectLod(object);
            if (!object->chosen)
                for (D3MeshInstance& l : d->lod)
                    if (l.vertexCount > 0 && l.faceCount > 0 && l.stock) {
                        object->chosen = &l;
                        break;
                    }
        }
    }
    s->references++;
}

void d3io_AttachStockToObject(D3SceneObject* object, D3MeshInstance* instance, const char* name)
{
    if (!object || !name) return;
    if (!findExact(name)) return;
    if (!object->draw) d3_AddObjectDrawData(object);
    if (!object->draw) return;
    d3io_AttachStock(object, instance ? instance : &object->draw->lod[0], name);
}

float d3io_GetStockRadius(D3SceneObject* object, D3MeshInstance* instance)
{
    (void)object;
    return instance && instance->stock ? instance->stock->radius : 0.0f;
}

// Lets tests and tools put a ready record on the list.
void d3io_AppendStock(D3StockMesh* stock)
{
    stock->release = d3io_DeleteStockObject;
    stock->next = nullptr;
    stock->prev = nullptr;
    if (!head) {
        head = stock;
        return;
    }
    D3StockMesh* t = head;
    while (t->next) t = t->next;
    t->next = stock;
    stock->prev = t;
}
