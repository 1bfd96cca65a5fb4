/*
 * Builds test scenes in memory and lends the engine a device. Boxes become triangle lists, then a
 * stock record with bounds and textures, plus a device mesh if a device is open; mesh objects find
 * that record by name, so frame_BoxMesh has to run before frame_Mesh. The one device and the list
 * of made meshes are shared state: call frame_ReleaseMeshes while the stock list still exists, and
 * frame_CloseDevice last.
 */
#include "tests/d3frame/frame_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/display.h"
#include "base/memory.h"
#include "platform/d3d8.h"
#include "platform/d3dx_mesh.h"
#include "platform/window.h"
#include "tests/support/headless_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"

namespace {

HeadlessDevice device;
// The name is kept as a copy because the record behind the pointer may be gone by the time the
// meshes are released.
struct Made {
    D3StockMesh* stock;
    char name[64];
};
std::vector<Made> meshes;

// Eight floats in the order position, normal, texture coordinates. This must match the FVF code
// given to dx_CreateMeshFVF, since the vertices are copied in as raw bytes.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// Six faces of two triangles each.
void boxTriangles(const FrameBox& b, std::vector<Vertex>& out)
{
    const float lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
    for (int axis = 0; axis < 3; axis++)
        for (int side = 0; side < 2; side++) {
            // The other two axes follow in cyclic order: for axis 1 (y) they are 2 (z) and 0 (x).
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            float n[3] = {0, 0, 0};
            n[axis] = side ? 1.0f : -1.0f;
            float q[4][3];
            // Corners go around the face, and the same 0 and 1 pairs serve as texture coordinates,
            // so each face shows the whole texture once.
            const int order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; k++) {
                q[k][axis] = side ? hi[axis] : lo[axis];
                q[k][u] = order[k][0] ? hi[u] : lo[u];
                q[k][w] = order[k][1] ? hi[w] : lo[w];
            }
            // Two triangles share the diagonal from corner 0 to 2. The order is the same on both
            // sides of an axis, so opposite faces wind differently seen from outside, and the
            // material should be two-sided.
            const int tri[6] = {0, 1, 2, 0, 2, 3};
            for (int t : tri)
                out.push_back({q[t][0], q[t][1], q[t][2], n[0], n[1], n[2], float(order[t][0]), float(order[t][1])});
        }
}

}  // namespace

bool frame_OpenDevice(int width, int height, bool gl)
{
    // The choice between null device and GL has to be made before the device is opened.
    d8_ForceNullDevice(!gl);
    if (!device.open({.title = "frame", .width = width, .height = height,
                      .windowFlags = gl ? uint32_t(PL_WINDOW_OPENGL | PL_WINDOW_HIDDEN) : 0u,
                      .depthFormat = D8FMT_D24X8}))
        return false;
    d3d_Device = device.dev;
    d3d_D3D = device.d3d;
    dd_Caps = d8_DefaultCaps();
    // With gl set, false can also mean that the device opened without GL. The globals are set by
    // then, so frame_CloseDevice is still needed.
    return !gl || device.dev->HasGl();
}

void frame_CloseDevice()
{
    // The engine's pointer is the one released: it owns the device from here.
    if (d3d_Device) d3d_Device->Release();
    d3d_Device = nullptr;
    // The device has already been released through the engine's pointer, so the helper must not
    // keep its own copy when it closes.
    device.dev = nullptr;
    device.close();
    d3d_D3D = nullptr;
    d8_ForceNullDevice(false);
}

D3TextureEntry* frame_Texture(const char* name, uint32_t argb, uint32_t key)
{
    D3TextureEntry* e = ts_CreateEntry(name, 4, D8FMT_A8R8G8B8, 0, key, 0, 0, 0);
    if (!e) return nullptr;
    e->flags |= TS_TWOSIDED;   // the boxes are seen from every side
    if (e->texture) {
        for (uint32_t level = 0; level < e->texture->GetLevelCount(); level++) {
            D8LockedRect lr;
            if (d8_Failed(e->texture->LockRect(level, &lr, nullptr, 0))) continue;
            D8SurfaceDesc desc;
            e->texture->GetLevelDesc(level, &desc);
            // Rows are Pitch bytes apart, which may be more than Width * 4, so each texel's
            // address is computed from both.
            for (uint32_t y = 0; y < desc.Height; y++)
                for (uint32_t x = 0; x < desc.Width; x++)
                    std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * uint32_t(lr.Pitch) + x * 4, &argb, 4);
            e->texture->UnlockRect(level);
        }
    }
    return e;
}

D3StockMesh* frame_BoxMesh(const char* name, const FrameBox* boxes, int boxCount, D3TextureEntry* const* materials,
                           int materialCount)
{
    auto* s = static_cast<D3StockMesh*>(m_alloc_debug(sizeof(D3StockMesh), "d3_io:LoadAGI(obj)"));
    if (!s) return nullptr;
    std::snprintf(s->name, sizeof s->name, "%s", name);
    std::vector<Vertex> v;
    std::vector<int> faceMaterial;
    // Starts inside out so that the first box replaces both corners.
    D3Vector lo = {1e10f, 1e10f, 1e10f}, hi = {-1e10f, -1e10f, -1e10f};
    for (int i = 0; i < boxCount; i++) {
        boxTriangles(boxes[i], v);
        // Twelve triangles per box, in the order boxTriangles appends them.
        for (int f = 0; f < 12; f++) faceMaterial.push_back(boxes[i].material);
        lo = {std::fmin(lo.x, boxes[i].min.x), std::fmin(lo.y, boxes[i].min.y), std::fmin(lo.z, boxes[i].min.z)};
        hi = {std::fmax(hi.x, boxes[i].max.x), std::fmax(hi.y, boxes[i].max.y), std::fmax(hi.z, boxes[i].max.z)};
    }
    s->faceCount = int32_t(faceMaterial.size());
    // Vertices are not shared, so each face keeps its own normals: one box has 12 faces and 36
    // vertices.
    s->vertexCount = s->faceCount * 3;
    s->materialCount = materialCount;
    s->setCount = 1;
    s->centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    // The bits of i choose the high side in x, y and z: corner 5 is high x, low y, high z.
    for (int i = 0; i < 8; i++) s->corners[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    for (const D3Vector& c : s->corners) {
        // One radius is measured from the mesh origin, the other from the box centre. They agree
        // for a centred box; a box from 0 to 20 on each axis gives about 34.64 and 17.32.
        s->radius = std::fmax(s->radius, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z));
        const float dx = c.x - s->centre.x, dy = c.y - s->centre.y, dz = c.z - s->centre.z;
        s->centreRadius = std::fmax(s->centreRadius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    s->diagonal = 2.0f * s->centreRadius;
    s->worldBox = d3_GetWorldBox;
    s->getRadius = d3io_GetStockRadius;
    if (materialCount > 0) {
        s->textures = static_cast<D3TextureEntry**>(
            m_alloc_debug(sizeof(D3TextureEntry*) * size_t(materialCount), "d3io:StockObjectTextures"));
        for (int i = 0; i < materialCount; i++) s->textures[i] = materials[i];
    }
    if (d3d_Device) {
        DxMesh* mesh = nullptr;
        if (!d8_Failed(dx_CreateMeshFVF(uint32_t(s->faceCount), uint32_t(s->vertexCount), DX_MESH_MANAGED,
                                        D8FVF_XYZ | D8FVF_NORMAL | D8FVF_TEX1, d3d_Device, &mesh))) {
            uint8_t* vb = nullptr;
            uint8_t* ib = nullptr;
            uint32_t* attributes = nullptr;
            mesh->LockVertexBuffer(0, &vb);
            std::memcpy(vb, v.data(), v.size() * sizeof(Vertex));
            mesh->UnlockVertexBuffer();
            mesh->LockIndexBuffer(0, &ib);
            // Indices simply count up, as no vertex is shared. They are 16 bits wide, which allows
            // 65536 vertices, or 1820 boxes.
            for (int i = 0; i < s->vertexCount; i++) reinterpret_cast<uint16_t*>(ib)[i] = uint16_t(i);
            mesh->UnlockIndexBuffer();
            mesh->LockAttributeBuffer(0, &attributes);
            // A face's attribute is its material number, the same index used for s->textures.
            for (int f = 0; f < s->faceCount; f++) attributes[f] = uint32_t(faceMaterial[size_t(f)]);
            mesh->UnlockAttributeBuffer();
            s->deviceMesh = mesh;
        }
    }
    d3io_AppendStock(s);
    s->references = 1;   // the fixture's own, so that the record lives until the engine stops
    Made m = {s, {}};
    std::memcpy(m.name, s->name, sizeof m.name);
    meshes.push_back(m);
    return s;
}

void frame_ReleaseMeshes()
{
    for (const Made& m : meshes) {
        D3StockMesh* s = m.stock;
        bool listed = false;
        // Several records can carry one name, so the list is followed from the first match and
        // compared by address. The record is touched only if it is found.
        for (D3StockMesh* t = d3io_FindStock(m.name); t; t = t->next)
            if (t == s) listed = true;
        if (listed && s->deviceMesh) {
            static_cast<DxMesh*>(s->deviceMesh)->Release();
            s->deviceMesh = nullptr;
        }
    }
    meshes.clear();
}

D3SceneObject* frame_Mesh(const char* name, const char* const* levels, int levelCount, D3Vector position)
{
    D3SceneObject* o = d3_SpawnObject(D3_MESH, name);
    if (!o) return nullptr;
    // The levels are stored inside the draw data, so that must exist first.
    d3_AddObjectDrawData(o);
    // Names beyond the third level are ignored.
    for (int i = 0; i < levelCount && i < 3; i++) d3io_AttachStockToObject(o, &o->draw->lod[i], levels[i]);
    d3_SetPosition(o, &position);
    d3_LinkObject(o);
    return o;
}

D3SceneObject* frame_Light(const char* name, D3Vector colour, float intensity, float radius, float falloff,
                           D3Vector position)
{
    D3SceneObject* l = d3_SpawnObject(D3_LIGHT, name);
    if (!l) return nullptr;
    l->extra1 = colour;
    // The order differs from the parameters: x is the radius, y the intensity and z the falloff.
    l->extra2 = {radius, intensity, falloff};
    d3_SetPosition(l, &position);
    d3_LinkObject(l);
    return l;
}
