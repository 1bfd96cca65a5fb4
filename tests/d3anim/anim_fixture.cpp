/*
 * Each animation test gets an emptied directory of its own, mounted as the root of the virtual
 * file system, and can read what was newly written to the error log there. The free functions
 * build meshes and scene objects in memory, without model files. anim_Box and anim_Quad hand their
 * geometry to anim_Stock, which registers it under a name; anim_Mesh then finds it by that name,
 * so the stock mesh has to be made first.
 */
#include "tests/d3anim/anim_fixture.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/error.h"
#include "base/memory.h"
#include "base/vfs.h"
#include "platform/paths.h"
#include "tests/support/anim_file_writer.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_transform.h"

void AnimTest::SetUp()
{
    FrameTest::SetUp();
    // The process id keeps test programs running side by side out of each other's directory.
    root = ::testing::TempDir() + "d3anim_" + std::to_string(getpid()) + "/";
    std::string cmd = "rm -rf '" + root + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    ASSERT_TRUE(path_MakeDir(root.c_str()));
    ASSERT_TRUE(path_MakeDir((root + "objects").c_str()));
    ASSERT_TRUE(path_MakeDir((root + "animations").c_str()));
    // The program directory is passed without the closing slash, which root keeps because file
    // names are appended to it directly.
    path_SetProgramDir(root.substr(0, root.size() - 1).c_str());
    err_Open([] {}, nullptr, nullptr, ERR_FILES);
    logSeen_ = 0;
    // Text already in the log is read and dropped here, so a test's first takeLog() gives only its
    // own messages.
    takeLog();
    remount();
}

void AnimTest::TearDown()
{
    vfs_exit(0);
    FrameTest::TearDown();
}

void AnimTest::remount()
{
    // Unmounting first lets this serve both as the first mount in SetUp and as a fresh one in the
    // middle of a test.
    vfs_exit(0);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
}

bool AnimTest::write(const std::string& relative, const std::vector<uint8_t>& bytes)
{
    return animw_WriteFile(root + relative, bytes);
}

// Returns what was added since the last call by reading the whole file and cutting off the part
// already seen: with 120 bytes seen and 150 in the file, the last 30. A missing file reads as
// empty.
std::string AnimTest::takeLog()
{
    std::ifstream f(root + "_error.log", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    std::string all = s.str();
    // A file shorter than the part already seen was started anew, so all of it is fresh.
    if (all.size() < logSeen_) logSeen_ = 0;
    std::string fresh = all.substr(logSeen_);
    logSeen_ = all.size();
    return fresh;
}

D3StockMesh* anim_Stock(const char* name, const std::vector<D3Vector>& v, const std::vector<int>& tri,
                        const std::vector<float>& uvs, D3TextureEntry* texture)
{
    auto* s = static_cast<D3StockMesh*>(m_alloc_debug(sizeof(D3StockMesh), "d3_io:LoadAGI(obj)"));
    // A name longer than the field is cut, and a lookup by the full name would then miss the mesh.
    std::snprintf(s->name, sizeof s->name, "%s", name);
    s->vertexCount = int32_t(v.size());
    s->faceCount = int32_t(tri.size() / 3);
    s->positions = static_cast<float*>(m_alloc_debug(sizeof(float) * 3 * v.size(), "d3io:StockObjectVertices"));
    s->indices = static_cast<uint16_t*>(m_alloc_debug(sizeof(uint16_t) * tri.size(), "d3io:Indices"));
    s->faceMaterials = static_cast<int32_t*>(m_alloc_debug(sizeof(int32_t) * size_t(s->faceCount), "d3io:StockObjectMaterials"));
    s->faceUVs = static_cast<float*>(m_alloc_debug(sizeof(float) * 6 * size_t(s->faceCount), "d3io:StockObjectUVs"));
    // The bounds start inverted so that the first vertex sets both; at least one vertex is needed
    // for them to mean anything.
    D3Vector lo = {1e10f, 1e10f, 1e10f}, hi = {-1e10f, -1e10f, -1e10f};
    for (size_t i = 0; i < v.size(); i++) {
        s->positions[i * 3] = v[i].x;
        s->positions[i * 3 + 1] = v[i].y;
        s->positions[i * 3 + 2] = v[i].z;
        lo = {std::fmin(lo.x, v[i].x), std::fmin(lo.y, v[i].y), std::fmin(lo.z, v[i].z)};
        hi = {std::fmax(hi.x, v[i].x), std::fmax(hi.y, v[i].y), std::fmax(hi.z, v[i].z)};
    }
    for (size_t i = 0; i < tri.size(); i++) {
        // Indices are stored in 16 bits, so a mesh may have at most 65536 vertices.
        s->indices[i] = uint16_t(tri[i]);
        const size_t vi = size_t(tri[i]) * 2;
        // Coordinates come in per vertex but are stored per face corner, so a shared vertex is
        // written once for each use. In anim_Quad corner 3 is vertex 2, whose pair (0, 1) goes to
        // places 6 and 7. A vertex without a full pair gets 0, 0, which allows an empty list.
        s->faceUVs[i * 2] = vi + 1 < uvs.size() ? uvs[vi] : 0.0f;
        s->faceUVs[i * 2 + 1] = vi + 1 < uvs.size() ? uvs[vi + 1] : 0.0f;
    }
    s->materialCount = 1;
    s->setCount = 1;
    s->centre = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    // The bits of i choose the high side of x, y and z: corner 5 is high x, low y, high z.
    for (int i = 0; i < 8; i++) s->corners[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    // The radius is measured from the origin, not from the centre: a box from (0, 0, 0) to (3, 4,
    // 0) has 5, not 2.5.
    for (const D3Vector& c : s->corners) s->radius = std::fmax(s->radius, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z));
    s->centreRadius = s->radius;
    s->diagonal = 2 * s->radius;
    s->worldBox = d3_GetWorldBox;
    s->getRadius = d3io_GetStockRadius;
    s->textures = static_cast<D3TextureEntry**>(m_alloc_debug(sizeof(D3TextureEntry*), "d3io:StockObjectTextures"));
    s->textures[0] = texture;
    d3io_AppendStock(s);
    s->references = 1;
    return s;
}

D3StockMesh* anim_Box(const char* name, D3Vector lo, D3Vector hi, D3TextureEntry* texture)
{
    std::vector<D3Vector> v;
    // The same corner numbering as in anim_Stock; the triangle list below depends on it.
    for (int i = 0; i < 8; i++) v.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    // Two triangles a side: bottom, top, front, back, left, right.
    const std::vector<int> t = {0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3, 0, 2, 3, 0, 3, 1,
                                4, 5, 7, 4, 7, 6, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    return anim_Stock(name, v, t, {}, texture);
}

D3StockMesh* anim_Quad(const char* name, float h, D3TextureEntry* texture)
{
    // Top-left, top-right, bottom-left, bottom-right as seen from -z.
    const std::vector<D3Vector> v = {{-h, h, 0}, {h, h, 0}, {-h, -h, 0}, {h, -h, 0}};
    const std::vector<float> uv = {0, 0, 1, 0, 0, 1, 1, 1};
    // Both triangles run clockwise as seen from -z and share the edge between vertices 1 and 2.
    return anim_Stock(name, v, {0, 1, 2, 2, 1, 3}, uv, texture);
}

D3SceneObject* anim_Mesh(const char* name, const char* stock, D3Vector position, D3SceneObject* parent)
{
    D3SceneObject* o = d3_SpawnObject(D3_MESH, name);
    if (!o) return nullptr;
    // The draw data has to be there first, since the stock mesh is attached to its first detail
    // level.
    d3_AddObjectDrawData(o);
    d3io_AttachStockToObject(o, &o->draw->lod[0], stock);
    d3_SetPosition(o, &position);
    // An object enters the scene either beneath its parent or by being linked itself, not both.
    if (parent) d3_AttachObject(parent, o);
    else d3_LinkObject(o);
    return o;
}

D3SceneObject* anim_Point(const char* name, D3Vector position, float radius)
{
    // All points share one group, which the first call creates and later calls find by name.
    D3SceneObject* group = d3_FindObject(nullptr, D3M_GROUP, nullptr, "points");
    if (!group) {
        group = d3_SpawnObject(D3_GROUP, "points");
        d3_LinkObject(group);
    }
    D3SceneObject* o = d3_SpawnObject(D3_POINT, name);
    if (!o) return nullptr;
    o->radius = radius;
    d3_SetPosition(o, &position);
    d3_AttachObject(group, o);
    return o;
}
