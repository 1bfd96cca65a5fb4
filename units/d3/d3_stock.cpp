/*
 * Keeps the loaded meshes on one linked list, where objects share them by name under a reference
 * count. A load looks for the name on the list first, then finds the file, takes a fast chunk or
 * converts the mesh in memory, prepares it and appends it. Preparation derives bounds, device mesh
 * and per-face arrays from the working vertices and faces, then frees those, so whatever needs
 * them must run before. Attaching takes a reference on the mesh and on its textures for an
 * object's instance, and the last release unlinks and frees the record.
 */
#include "units/d3/d3_stock.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "base/display.h"
#include "base/memory.h"
#include "base/vfs.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_fastload.h"
#include "units/d3/d3_meshconvert.h"
#include "units/d3/d3_scenedir.h"
#include "units/d3/d3_texset.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

// Only d3io_LOD_LOW changes anything: d3io_LodName then looks for the files with a suffix first.
int d3io_LODMode;

namespace {
// New records go to the tail, so searches return the earliest loaded of several matches.
D3StockMesh* head;

// Compares 63 characters, as many as a converted mesh stores, so longer names that agree that far
// count as equal.
D3StockMesh* findExact(const char* name)
{
    for (D3StockMesh* s = head; s; s = s->next)
        if (std::strncmp(s->name, name, 63) == 0) return s;
    return nullptr;
}

// The stock of exactly that name, else one that differs only in case.
D3StockMesh* findForAttach(const char* name)
{
    D3StockMesh* s = findExact(name);
    return s ? s : d3io_FindStock(name);
}

// What a filled instance holds: its texture row's references and its stock's. The new
// stock is referenced before this runs, so the same stock attached again stays.
void releaseHeld(D3MeshInstance* inst)
{
    // Only the second half of the texture row is released, since attach takes one reference per
    // material for both halves. The stock's material count is needed for that, so the stock's own
    // release, which may free it, comes last.
    D3StockMesh* old = inst->stock;
    if (inst->textures && old)
        for (int i = 0; i < old->materialCount; i++)
            ts_ReleaseTexture(inst->textures[old->materialCount + i]);
    m_free(inst->textures);
    inst->textures = nullptr;
    inst->stock = nullptr;
    if (old && old->release) old->release(old);
}

// The object must already have draw data; both callers see to that.
void attach(D3SceneObject* object, D3MeshInstance* inst, D3StockMesh* s)
{
    D3DrawData* d = object->draw;
    // A filled instance takes the new mesh in place: one level still.
    const bool filled = inst->stock != nullptr;
    s->references++;
    releaseHeld(inst);
    inst->vertexCount = s->vertexCount;
    inst->faceCount = s->faceCount;
    inst->stock = s;
    inst->textureSet = 0;
    inst->animated = 0;
    const int m = s->materialCount;
    if (m > 0) {
        // The row has two halves that both start as the stock's textures: with 3 materials,
        // entries 0 to 2 and 3 to 5. Each material gets a single reference, given back through the
        // second half by releaseHeld.
        inst->textures = static_cast<D3TextureEntry**>(
            m_alloc_debug(sizeof(D3TextureEntry*) * 2 * size_t(m), "d3_io:CurTexSet"));
        if (inst->textures)
            for (int i = 0; i < m; i++) {
                inst->textures[i] = inst->textures[m + i] = s->textures ? s->textures[i] : nullptr;
                if (inst->textures[i]) ts_IncRef(inst->textures[i], 1);
            }
    }
    // The shadow mesh is no level of detail: it is not counted and never becomes the chosen one
    // here.
    if (inst != &d->shadow) {
        if (!filled) d->levels++;
        if (!object->chosen) {
            object->chosen = d3_SelectLod(object);
            // When the selection gives nothing, the first level that has a mesh with vertices and
            // faces is taken.
            if (!object->chosen)
                for (D3MeshInstance& l : d->lod)
                    if (l.vertexCount > 0 && l.faceCount > 0 && l.stock) {
                        object->chosen = &l;
                        break;
                    }
        }
    }
}

// The pointers are cleared because d3io_PrepareStock frees these arrays early and
// d3io_DeleteStockObject comes here again.
void freeStockArrays(D3StockMesh* s)
{
    m_free(s->vertices);
    m_free(s->faces);
    s->vertices = nullptr;
    s->faces = nullptr;
}

void installAndAppend(D3StockMesh* s)
{
    d3io_AppendStock(s);
    s->worldBox = d3_GetWorldBox;
    s->getRadius = d3io_GetStockRadius;
}

}  // namespace

// Drops the list without freeing anything, so records still on it must be released beforehand.
void d3io_InitStock() { head = nullptr; }

// Ignores case and adds no reference; the caller gets a borrowed pointer.
D3StockMesh* d3io_FindStock(const char* name)
{
    if (!name) return nullptr;
    for (D3StockMesh* s = head; s; s = s->next)
        if (strncasecmp(s->name, name, 63) == 0) return s;
    return nullptr;
}

void d3io_ReleaseStock(D3StockMesh* stock)
{
    // A record with no references, such as one from d3io_LoadStockNoRef that was never attached,
    // stays loaded. Calling d3io_DeleteStockObject directly would free it.
    if (stock && stock->references > 0) d3io_DeleteStockObject(stock);
}

void d3io_DeleteStockObject(D3StockMesh* stock)
{
    if (!stock) return;
    // Gives back one reference and goes on only when none is left. A count that was already 0
    // drops to -1 and the record is freed as well.
    if (--stock->references > 0) return;
    // The test against head leaves the list alone when the record was never put on it.
    if (stock->prev) stock->prev->next = stock->next; else if (head == stock) head = stock->next;
    if (stock->next) stock->next->prev = stock->prev;
    // These are the stock's own references, apart from those each instance took in attach.
    if (stock->textures)
        for (int i = 0; i < stock->materialCount; i++) ts_ReleaseTexture(stock->textures[i]);
    m_free(stock->setNames);
    m_free(stock->textures);
    m_free(stock->positions);
    m_free(stock->indices);
    m_free(stock->faceMaterials);
    m_free(stock->faceUVs);
    d3io_ReleaseDeviceMesh(stock);
    d3_ReleaseAnimMesh(stock);
    m_free(stock->expandedUVs);
    m_free(stock->expandedIndices);
    m_free(stock->vertexRepeat);
    freeStockArrays(stock);
    m_free(stock);
}

void d3io_ReleaseAllStock()
{
    while (head) {
        // Forcing the count to 1 makes the next call free the record whoever still holds it.
        // Instances must not use their stock after this. Each pass unlinks the head, which ends
        // the loop.
        head->references = 1;
        d3io_DeleteStockObject(head);
    }
}

// Takes the name as given, without a level suffix, and does nothing for an object that has no draw
// data yet.
void d3io_AttachStock(D3SceneObject* object, D3MeshInstance* inst, const char* name)
{
    D3StockMesh* s = name ? findForAttach(name) : nullptr;
    if (!s || !object || !object->draw || !inst) return;
    attach(object, inst, s);
}

void d3io_AttachStockToObject(D3SceneObject* object, D3MeshInstance* instance, const char* name)
{
    if (!object || !name) return;
    D3StockMesh* s = nullptr;
    // A named instance gets exactly the given name. Without one, the name first goes through
    // d3io_LodName, so in low mode "house" can become "house_1", and the mesh goes into level 0.
    if (instance) {
        s = findForAttach(name);
    } else {
        char file[128];
        if (!d3io_LodName(name, nullptr, file, nullptr)) return;
        s = d3io_FindStock(file);
    }
    if (!s) return;
    // Draw data is added only once the mesh is known to exist, so an unknown name leaves the
    // object unchanged.
    if (!object->draw) d3_AddObjectDrawData(object);
    if (!object->draw) return;
    attach(object, instance ? instance : &object->draw->lod[0], s);
}

// The object is ignored; it is there so that the function fits the record's getRadius pointer. An
// empty instance has radius 0.
float d3io_GetStockRadius(D3SceneObject* object, D3MeshInstance* instance)
{
    (void)object;
    return instance && instance->stock ? instance->stock->radius : 0.0f;
}

// Lets tests and tools put a ready record on the list.
void d3io_AppendStock(D3StockMesh* stock)
{
    // Sets the release function that releaseHeld calls when an instance lets go. The count is left
    // as it is and duplicates are not looked for.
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

// ---- finding and loading

const char* d3io_FindFile(const char* name, const char* extension)
{
    // The result lies in a static buffer that the next call overwrites, so a caller that needs the
    // path for longer has to copy it.
    static char out[VFS_NAME_MAX * 2];
    if (!name || !extension || !vfs_Root()) return nullptr;
    char wanted[VFS_NAME_MAX];
    // A pattern that does not fit is refused, since a cut one would search for a different name.
    if (std::snprintf(wanted, sizeof wanted, "*%s%s", name, extension) >= int(sizeof wanted)) return nullptr;
    return vfs_GetRealPath(wanted, d3_SceneDirNode(), vfs_Root(), out, sizeof out);
}

// Both outputs need room for 128 characters. Outside low mode the names are copied and 1 is
// returned without checking that a file exists. In low mode the result is 0, with the outputs
// untouched, when no candidate is found.
int d3io_LodName(const char* fileName, const char* stockName, char* fileOut, char* stockOut)
{
    if (!fileName || !fileOut) return 0;
    const bool withStock = stockName && stockOut;
    if (d3io_LODMode != d3io_LOD_LOW) {
        std::snprintf(fileOut, 128, "%s", fileName);
        if (withStock) std::snprintf(stockOut, 128, "%s", stockName);
        return 1;
    }
    // The first existing file wins. If only tree_0.bgf exists, "tree" becomes "tree_0", and the
    // stock name gets the same suffix so that the levels stay apart on the list.
    for (const char* suffix : {"_1", "_0", ""}) {
        char candidate[128];
        if (std::snprintf(candidate, sizeof candidate, "%s%s", fileName, suffix) >= int(sizeof candidate)) continue;
        if (!d3io_FindFile(candidate, ".bgf")) continue;
        std::snprintf(fileOut, 128, "%s", candidate);
        if (withStock) std::snprintf(stockOut, 128, "%s%s", stockName, suffix);
        return 1;
    }
    return 0;
}

namespace {

D3StockMesh* loadStock(const char* fileName, const char* stockName, bool countReference)
{
    if (!fileName) return nullptr;
    if (!stockName) stockName = fileName;
    char file[128], stock[128];
    if (!d3io_LodName(fileName, stockName, file, stock)) return nullptr;
    // A mesh already on the list is returned with its count unchanged; countReference matters only
    // for a fresh load.
    if (D3StockMesh* s = d3io_FindStock(stock)) return s;
    if (D3StockMesh* s = d3io_FindStock(file)) return s;
    D3StockMesh* s = d3io_LoadStockFile(file, stock);
    if (s && countReference) s->references++;
    return s;
}

}  // namespace

D3StockMesh* d3io_LoadStock(const char* fileName, const char* stockName)
{
    return loadStock(fileName, stockName, true);
}

D3StockMesh* d3io_LoadStockNoRef(const char* fileName, const char* stockName)
{
    return loadStock(fileName, stockName, false);
}

D3StockMesh* d3io_LoadStockFile(const char* fileName, const char* stockName)
{
    if (!fileName) return nullptr;
    if (!stockName) stockName = fileName;
    const char* found = d3io_FindFile(fileName, ".bgf");
    if (!found) return nullptr;
    // Copied because d3io_FindFile's static buffer would not survive another search.
    char path[VFS_NAME_MAX * 2];
    std::snprintf(path, sizeof path, "%s", found);
    char (*table)[64] = nullptr;
    int32_t sets = 0, materials = 0;
    // A texture table under the stock's name takes precedence; the file's name is tried only when
    // there is none.
    d3io_LoadTextureSet(stockName, &table, &sets, &materials);
    if (!table) d3io_LoadTextureSet(fileName, &table, &sets, &materials);
    D3StockMesh* s = d3io_LoadBGF(path, stockName, table, sets, materials);
    // If the record kept the table as its setNames, it owns it and d3io_DeleteStockObject frees
    // it. Otherwise, also after a failed load, it is freed here.
    if (!s || s->setNames != table) m_free(table);
    if (s) installAndAppend(s);
    return s;
}

D3StockMesh* d3io_LoadBGF(const char* path, const char* stockName, char (*table)[64], int setCount,
                          int tableMaterials)
{
    if (!path) return nullptr;
    char up[VFS_NAME_MAX * 2];
    std::snprintf(up, sizeof up, "%s", path);
    // Uppercased only so that the extension test ignores case; the files are opened by the
    // original path. The cast keeps characters above 127 from reaching toupper as negative values.
    for (char* c = up; *c; c++) *c = char(std::toupper(static_cast<unsigned char>(*c)));
    if (!std::strstr(up, ".BGF")) return nullptr;

    const int isStatic = d3io_IsStaticMesh(path);
    // When no fast chunk can be loaded, one is made from the file and loaded in a second attempt.
    // Only if that fails too is the mesh converted directly.
    D3StockMesh* s = d3io_LoadFastChunk(path, stockName, table, setCount, tableMaterials);
    if (!s && d3io_AddFLChunk(path, isStatic)) s = d3io_LoadFastChunk(path, stockName, table, setCount, tableMaterials);
    if (s) {
        if (!isStatic) s->flags |= D3IO_ANIMATED;
        // Passes 0, so the normals from the chunk are kept, while d3io_LoadBGIStock has them
        // computed. The animated flag has to be set before this call.
        d3io_PrepareStock(s, 0);
        return s;
    }

    return d3io_LoadBGIStock(path, stockName, table, setCount, tableMaterials, isStatic);
}

// The mesh converted in memory; the file stays as it is.
D3StockMesh* d3io_LoadBGIStock(const char* path, const char* stockName, char (*table)[64], int setCount,
                               int tableMaterials, int isStatic)
{
    D3StockMesh* s = nullptr;
    size_t size = 0;
    uint8_t* data = d3io_ReadWholeFile(path, &size, "d3_io:LoadAGI(file)");
    if (!data) return nullptr;
    D3MeshReadBuffer b{};
    const int ok = d3io_ReadBGIMemory(data, size, &b, nullptr);
    m_free(data);
    D3IoConverted c{};
    // A file without faces or vertices counts as a failed load, and the result is then null.
    if (ok && b.faceTotal > 0 && b.vertexBase > 0 && d3io_Convert(&b, !b.animFlag, 0, &c))
        s = static_cast<D3StockMesh*>(m_alloc_debug(sizeof(D3StockMesh), "d3_io:LoadAGI(obj)"));
    if (s) {
        std::strncpy(s->name, stockName ? stockName : "", 63);
        s->vertexCount = c.vertexCount;
        s->faceCount = c.faceCount;
        s->vertices = c.vertices;
        s->faces = c.faces;
        // The arrays now belong to the record; clearing the pointers keeps d3io_FreeConverted from
        // freeing them.
        c.vertices = nullptr;
        c.faces = nullptr;
        // Must run before d3io_PrepareStock, which reads the texture and material of the faces and
        // then frees them.
        d3io_ApplyTextures(s, s->faces, s->faceCount, c.materials, c.materialCount, table, setCount,
                           tableMaterials, 0, "d3_io:LoadAGI(texset)");
        // 9. Attachment points.
        s->pointCount = uint8_t(b.pointCount);
        for (int i = 0; i < b.pointCount; i++) {
            std::strncpy(s->points[i].name, b.points[i].name, 63);
            s->points[i].position = {b.points[i].position[0], b.points[i].position[1], b.points[i].position[2]};
            s->points[i].rotation = {b.points[i].rotation[0], b.points[i].rotation[1], b.points[i].rotation[2]};
        }
        // Either sign is enough: the file's own flag or the path not being known as static. The
        // flag decides below whether the vertex-expanded arrays are built.
        if (b.animFlag || !isStatic) s->flags |= D3IO_ANIMATED;
        d3io_PrepareStock(s, 1);
    }
    // Reached after failures too, so partly filled buffers are freed on every path past the read.
    d3io_FreeConverted(&c);
    d3io_FreeReadBuffer(&b);
    return s;
}

// ---- preparation

namespace {

// The plane through three points as a, b, c, d with a normal of unit length (all
// zero for a face without area).
void planeThrough(const D3IoVertex& p1, const D3IoVertex& p2, const D3IoVertex& p3, float out[4])
{
    const float e1[3] = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const float e2[3] = {p3.x - p1.x, p3.y - p1.y, p3.z - p1.z};
    // The normal is the cross product of the two edges. For (0,2,0), (0,2,1) and (1,2,0) the edges
    // are (0,0,1) and (1,0,0), which gives the plane 0, 1, 0, -2.
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& c : n) c = nl == 0.0f ? 0.0f : c / nl;
    const float p[4] = {n[0], n[1], n[2], -(p1.x * n[0] + p1.y * n[1] + p1.z * n[2])};
    const float l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (int i = 0; i < 4; i++) out[i] = l == 0.0f ? 0.0f : p[i] / l;
}

}  // namespace

// Splits each vertex into one copy per distinct texture pair used by its corners. If vertex 0 has
// two pairs and vertex 1 has one, the copies start at 0 and 2, the total is 3, and a corner on
// vertex 1 gets index 2.
void d3io_GenerateVertexExpandedMesh(D3StockMesh* s)
{
    const int v = s->vertexCount, f = s->faceCount;
    if (v <= 0 || f <= 0 || !s->faces) return;
    struct Copy {
        float u, v;
    };
    std::vector<std::vector<Copy>> copies(static_cast<size_t>(v));
    std::vector<int> cornerCopy(size_t(f) * 3);
    for (int k = 0; k < f; k++)
        for (int c = 0; c < 3; c++) {
            const float u = s->faces[k].uv[c * 2], w = s->faces[k].uv[c * 2 + 1];
            std::vector<Copy>& list = copies[size_t(s->faces[k].v[c])];
            // Pairs that differ by at most 0.0001 in both coordinates share a copy, so rounding
            // does not multiply vertices.
            size_t i = 0;
            while (i < list.size() && !(std::fabs(list[i].u - u) <= 0.0001f && std::fabs(list[i].v - w) <= 0.0001f)) i++;
            if (i == list.size()) list.push_back({u, w});
            cornerCopy[size_t(k) * 3 + size_t(c)] = int(i);
        }
    std::vector<int> first(static_cast<size_t>(v));
    int total = 0;
    for (int i = 0; i < v; i++) {
        // A vertex that no face uses still gets one copy, so every vertex has its place in the
        // expanded order.
        if (copies[size_t(i)].empty()) copies[size_t(i)].push_back({0.0f, 0.0f});
        first[size_t(i)] = total;
        total += int(copies[size_t(i)].size());
    }
    // The expanded indices have 16 bits. A larger mesh is left without expanded arrays.
    if (total > 65535) return;
    s->expandedUVs = static_cast<float*>(m_alloc_debug(sizeof(float) * 2 * size_t(total), "d3io:StockObjectUV"));
    s->expandedIndices = static_cast<uint16_t*>(m_alloc_debug(sizeof(uint16_t) * 3 * size_t(f), "d3io:StockObjectIndices"));
    s->vertexRepeat = static_cast<uint8_t*>(m_alloc_debug(size_t(v), "d3io:StockObjectVertexRepeat"));
    if (!s->expandedUVs || !s->expandedIndices || !s->vertexRepeat) return;
    for (int i = 0; i < v; i++) {
        const std::vector<Copy>& list = copies[size_t(i)];
        s->vertexRepeat[i] = uint8_t(list.size() > 255 ? 255 : list.size());
        for (size_t j = 0; j < list.size(); j++) {
            s->expandedUVs[(first[size_t(i)] + int(j)) * 2] = list[j].u;
            s->expandedUVs[(first[size_t(i)] + int(j)) * 2 + 1] = list[j].v;
        }
    }
    for (int k = 0; k < f; k++)
        for (int c = 0; c < 3; c++)
            s->expandedIndices[k * 3 + c] =
                uint16_t(first[size_t(s->faces[k].v[c])] + cornerCopy[size_t(k) * 3 + size_t(c)]);
    // Set last, when all three arrays are filled.
    s->expandedCount = total;
}

// Meant to run once per record: the vertices and faces are gone afterwards, and a second call
// would find none and set the bounds to zero. Normals come before the device mesh so that it is
// created from finished vertices.
void d3io_PrepareStock(D3StockMesh* s, int computeNormals)
{
    if (!s) return;
    const int v = s->vertexCount, f = s->faceCount;
    // 1. Bounds.
    D3IoBounds b;
    if (s->vertices && v > 0) {
        d3io_ComputeBounds(s->vertices, v, &b);
    } else {
        std::memset(&b, 0, sizeof b);
    }
    s->radius = b.radius;
    s->diagonal = b.diagonal;
    s->centre = b.centre;
    s->centreRadius = b.centreRadius;
    std::memcpy(s->corners, b.corners, sizeof s->corners);
    // 2. Normals.
    if (computeNormals && s->vertices && s->faces) d3io_ComputeNormals(s->vertices, v, s->faces, f);
    // 3. Device mesh.
    d3io_CreateDeviceMesh(s);
    // 4. Vertex-expanded arrays of animated meshes.
    if (s->flags & D3IO_ANIMATED) d3io_GenerateVertexExpandedMesh(s);
    // 5. Mirror plane.
    s->flags &= uint8_t(~D3IO_MIRROR);
    // The first face with a mirror texture supplies the plane for the whole mesh. Faces whose
    // texture number lies outside the table are passed over.
    for (int k = 0; s->faces && s->vertices && k < f; k++) {
        const int t = s->faces[k].texture;
        if (t < 0 || uint32_t(t) >= ts_Table.capacity || !(ts_Table.entries[t].flags & TS_MIRROR)) continue;
        planeThrough(s->vertices[s->faces[k].v[0]], s->vertices[s->faces[k].v[1]], s->vertices[s->faces[k].v[2]],
                     s->mirrorPlane);
        s->flags |= D3IO_MIRROR;
        break;
    }
    // 6. Per-face arrays.
    if (f > 0 && s->faces) {
        // These copies outlive the faces freed below: one material number and six texture
        // coordinates, two per corner, for each face.
        s->faceMaterials = static_cast<int32_t*>(m_alloc_debug(sizeof(int32_t) * size_t(f), "d3io:StockObjectMaterials"));
        s->faceUVs = static_cast<float*>(m_alloc_debug(sizeof(float) * 6 * size_t(f), "d3io:StockObjectUVs"));
        for (int k = 0; k < f; k++) {
            if (s->faceMaterials) s->faceMaterials[k] = s->faces[k].material;
            if (s->faceUVs) std::memcpy(s->faceUVs + k * 6, s->faces[k].uv, sizeof(float) * 6);
        }
    }
    // 7. The working arrays go.
    freeStockArrays(s);
}

// The start for a walk along next; null when nothing is loaded.
D3StockMesh* d3io_FirstStock() { return head; }
