// The meshes of the demo data set: boxes and gable roofs from meshes/meshes.txt, written
// as objects/<NAME>.bgf, with their bobbing vertex animations under animations/.
#include "tools/demodata/dd_parts.h"

#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "tools/demodata/dd_source.h"
#include "tools/writers/anim_file_writer.h"
#include "tools/writers/bgf_writer.h"

namespace {

struct Mesh {
    std::string name;
    BgfDesc desc;
    BgfMesh mesh;
    std::map<std::string, int> materials;
    std::string anim;       // animation path below animations/, empty none
    long frames = 0;
    float lift = 0.0f;
    float scale = 1.0f;     // every coordinate of the mesh's lines times this
};

int material(Mesh& m, const std::string& texture)
{
    auto it = m.materials.find(texture);
    if (it != m.materials.end())
        return it->second;
    BgfMaterial mat;
    mat.base = texture;
    m.desc.materials.push_back(mat);
    const int n = int(m.desc.materials.size()) - 1;
    m.materials[texture] = n;
    return n;
}

int vertex(BgfMesh& m, float x, float y, float z)
{
    m.xyz.insert(m.xyz.end(), {x, y, z});
    return int(m.xyz.size() / 3) - 1;
}

void quad(BgfMesh& m, int a, int b, int c, int d, int mat)
{
    m.faces.push_back(BgfFace{{a, b, c}, {0, 1, 1}, {0, 0, 1}, mat});
    m.faces.push_back(BgfFace{{a, c, d}, {0, 1, 0}, {0, 1, 1}, mat});
}

// Each face has corners of its own, so that the loader's vertex normals are the
// faces' normals and the sun lights a box face by face.
void box(Mesh& m, const float lo[3], const float hi[3], int mat)
{
    auto corner = [&](int i) {
        return vertex(m.mesh, (i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]);
    };
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& q : quads) {
        const int a = corner(q[0]), b = corner(q[1]), c = corner(q[2]), d = corner(q[3]);
        quad(m.mesh, a, b, c, d, mat);
    }
}

// A gable roof over x0..x1 / z0..z1 at height y, its ridge along x, height h above.
void roof(Mesh& m, float x0, float z0, float x1, float z1, float y, float h, int mat)
{
    const float zm = (z0 + z1) / 2;
    // Every face with corners of its own (see box).
    const float corners[6][3] = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}, {x0, y + h, zm}, {x1, y + h, zm}};
    auto v = [&](int i) { return vertex(m.mesh, corners[i][0], corners[i][1], corners[i][2]); };
    const int slopes[2][4] = {{0, 1, 5, 4}, {2, 3, 4, 5}};
    for (const auto& q : slopes) {
        const int a = v(q[0]), b = v(q[1]), c = v(q[2]), d = v(q[3]);
        quad(m.mesh, a, b, c, d, mat);
    }
    const int gables[2][3] = {{3, 0, 4}, {1, 2, 5}};
    for (const auto& g : gables) {
        const int a = v(g[0]), b = v(g[1]), c = v(g[2]);
        m.mesh.faces.push_back(BgfFace{{a, b, c}, {0, 1, 0.5f}, {0, 0, 1}, mat});
    }
}

// The recipes are in engine axes (y up) and wind their faces counter-clockwise seen
// from outside. A mesh file stores (x, y, z) as the engine's (-x, z, -y), so each
// position is written as (-x, -z, y), and the engine draws clockwise faces, so each
// face is written with its last two corners swapped. Animation frames and attachment
// points are read as they stand and keep the engine's axes.
BgfDesc inFileAxes(BgfDesc desc)
{
    for (BgfMesh& mesh : desc.meshes) {
        for (size_t v = 0; v + 2 < mesh.xyz.size(); v += 3) {
            const float x = mesh.xyz[v], y = mesh.xyz[v + 1], z = mesh.xyz[v + 2];
            mesh.xyz[v] = -x;
            mesh.xyz[v + 1] = -z;
            mesh.xyz[v + 2] = y;
        }
        for (BgfFace& f : mesh.faces) {
            std::swap(f.v[1], f.v[2]);
            std::swap(f.u[1], f.u[2]);
            std::swap(f.w[1], f.w[2]);
        }
    }
    return desc;
}

std::string animPath(std::string path)
{
    const size_t last = path.find_last_of("/\\");
    for (size_t i = 0; i < path.size(); i++)
        if (path[i] == '\\')
            path[i] = '/';
        else if (last != std::string::npos && i < last)
            path[i] = char(std::tolower(static_cast<unsigned char>(path[i])));
    return "animations/" + path;
}

void finish(const std::string& outDir, Mesh& m, const DdLine* at)
{
    if (m.name.empty())
        return;
    if (m.mesh.faces.empty())
        at->fail("mesh " + m.name + " has no faces");
    m.desc.meshes.push_back(m.mesh);
    dd_WriteFile(outDir, "objects/" + m.name + ".bgf", bgfw_Build(inFileAxes(m.desc)));
    if (m.anim.empty())
        return;
    // The whole mesh bobs up and down once over the frames.
    BafDesc baf;
    for (long f = 0; f < m.frames; f++) {
        BafFrame fr;
        fr.stamp = int32_t(f);
        const float dy = m.lift * std::sin(6.2831853f * float(f) / float(m.frames));
        for (size_t v = 0; v + 2 < m.mesh.xyz.size(); v += 3)
            fr.vertices.push_back({m.mesh.xyz[v], m.mesh.xyz[v + 1] + dy, m.mesh.xyz[v + 2]});
        baf.frames.push_back(fr);
    }
    dd_WriteFile(outDir, animPath(m.anim), bafw_Build(baf));
}

// Figures are drawn this much larger than their recipe below (5.9 high): a third of
// a town house (100 high).
constexpr float kFigureScale = 5.5f;

// A figure of three boxes (legs, body, head), 72 vertices; every body of a type folder
// has the same vertices, so that the folder's animations fit them all.
BgfDesc bodyMesh(const std::string& texture)
{
    Mesh m;
    const int mat = material(m, texture);
    float parts[3][2][3] = {{{-0.6f, 0, -0.4f}, {0.6f, 2.6f, 0.4f}},            // legs
                            {{-0.9f, 2.6f, -0.5f}, {0.9f, 5.0f, 0.5f}},         // body
                            {{-0.45f, 5.0f, -0.45f}, {0.45f, 5.9f, 0.45f}}};    // head
    for (auto& part : parts) {
        for (auto& corner : part)
            for (float& c : corner)
                c *= kFigureScale;
        box(m, part[0], part[1], mat);
    }
    m.desc.meshes.push_back(m.mesh);
    BgfPoint hand;
    hand.name = "dummy_HAND_R";
    hand.position[0] = 1.0f * kFigureScale;
    hand.position[1] = 3.2f * kFigureScale;
    m.desc.points.push_back(hand);
    return m.desc;
}

// The base animations of a type folder T: "bewegung/gehen" (the figure bobs as it
// walks) and "stehen/stehen_newnoise" (it stands), as character/T/<name>_T.baf.
void writeBodyAnims(const std::string& outDir, const std::string& folder)
{
    const BgfDesc desc = bodyMesh("Putz.bmp");
    const std::vector<float>& xyz = desc.meshes[0].xyz;
    struct Anim { const char* name; int frames; float lift; };
    for (const Anim& a : {Anim{"bewegung/gehen", 8, 0.3f * kFigureScale}, Anim{"stehen/stehen_newnoise", 2, 0.0f}}) {
        BafDesc baf;
        for (int f = 0; f < a.frames; f++) {
            BafFrame fr;
            fr.stamp = f;
            const float dy = a.lift * std::fabs(std::sin(3.14159265f * float(f) / float(a.frames)));
            for (size_t v = 0; v + 2 < xyz.size(); v += 3)
                fr.vertices.push_back({xyz[v], xyz[v + 1] + dy, xyz[v + 2]});
            baf.frames.push_back(fr);
        }
        dd_WriteFile(outDir, animPath("character\\" + folder + "\\" + a.name + "_" + folder + ".baf"), bafw_Build(baf));
    }
}

} // namespace

void dd_WriteMeshes(const std::string& dataDir, const std::string& outDir)
{
    Mesh cur;
    const DdLine* start = nullptr;
    std::set<std::string> seen;
    const std::vector<DdLine> lines = dd_ReadSource(dataDir, "meshes/meshes.txt");
    for (const DdLine& l : lines) {
        const std::string& op = l.words.at(0);
        if (op == "mesh") {
            l.only_keys({"anim", "frames", "lift", "scale"});
            finish(outDir, cur, start);
            if (l.words.size() != 2)
                l.fail("expected: mesh NAME [anim=PATH frames=N lift=UNITS] [scale=FACTOR]");
            cur = Mesh{};
            start = &l;
            cur.name = l.words[1];
            cur.scale = float(l.key("scale", 1, 1, 100));
            std::string upper = cur.name;
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            if (cur.name.find_first_of("/\\.") != std::string::npos || !seen.insert(upper).second)
                l.fail("mesh name '" + cur.name + "' given twice or not a plain name");
            auto anim = l.keys.find("anim");
            if (anim != l.keys.end()) {
                cur.anim = anim->second;
                if (cur.anim.find("..") != std::string::npos || cur.anim[0] == '/' || cur.anim[0] == '\\')
                    l.fail("animation path '" + cur.anim + "' leaves the animations folder");
                cur.frames = l.key("frames", 12, 2, 240);
                cur.lift = float(l.key("lift", 1, 0, 100));
            }
            continue;
        }
        if (op == "body") {
            l.only_keys({"texture"});
            finish(outDir, cur, start);
            cur = Mesh{};
            start = nullptr;
            if (l.words.size() < 3)
                l.fail("expected: body TYPEFOLDER MODEL ... [texture=NAME]");
            const std::string& folder = l.words[1];
            auto tex = l.keys.find("texture");
            const std::string texture = tex == l.keys.end() ? "Putz.bmp" : tex->second;
            for (size_t i = 2; i < l.words.size(); i++) {
                std::string name = l.words[i] + "_" + folder, upper = name;
                for (char& c : upper)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
                if (!seen.insert(upper).second)
                    l.fail("body " + name + " given twice");
                dd_WriteFile(outDir, "objects/" + name + ".bgf", bgfw_Build(inFileAxes(bodyMesh(texture))));
            }
            writeBodyAnims(outDir, folder);
            continue;
        }
        if (cur.name.empty())
            l.fail("'" + op + "' before the first mesh");
        if (op == "box") {
            l.only_keys({});
            if (l.words.size() != 8)
                l.fail("expected: box X0 Y0 Z0 X1 Y1 Z1 TEXTURE");
            float lo[3], hi[3];
            for (int i = 0; i < 3; i++) {
                lo[i] = float(l.number_at(1 + size_t(i), -10000, 10000)) * cur.scale;
                hi[i] = float(l.number_at(4 + size_t(i), -10000, 10000)) * cur.scale;
                if (hi[i] <= lo[i])
                    l.fail("the box's second corner must lie above the first");
            }
            box(cur, lo, hi, material(cur, l.words[7]));
        } else if (op == "roof") {
            l.only_keys({});
            if (l.words.size() != 8)
                l.fail("expected: roof X0 Z0 X1 Z1 Y HEIGHT TEXTURE");
            float v[6];
            for (int i = 0; i < 6; i++)
                v[i] = float(l.number_at(1 + size_t(i), -10000, 10000)) * cur.scale;
            if (v[2] <= v[0] || v[3] <= v[1] || v[5] <= 0)
                l.fail("the roof needs a rectangle and a height above 0");
            roof(cur, v[0], v[1], v[2], v[3], v[4], v[5], material(cur, l.words[7]));
        } else if (op == "point") {
            l.only_keys({});
            if (l.words.size() != 5)
                l.fail("expected: point NAME X Y Z");
            BgfPoint p;
            p.name = l.words[1];
            for (int i = 0; i < 3; i++)
                p.position[i] = float(l.number_at(2 + size_t(i), -10000, 10000)) * cur.scale;
            cur.desc.points.push_back(p);
        } else {
            l.fail("unknown command '" + op + "'");
        }
        if (cur.mesh.xyz.size() / 3 > 60000)
            l.fail("mesh " + cur.name + " has too many vertices");
    }
    finish(outDir, cur, start);
}
