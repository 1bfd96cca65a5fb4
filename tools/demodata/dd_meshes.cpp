// The meshes of the demo data set: boxes and gable roofs from meshes/meshes.txt, written
// as objects/<NAME>.bgf, with their bobbing vertex animations under animations/; the
// figure bodies and their animations, a small rig of six bones turned through each motion.
#include "tools/demodata/dd_parts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "tools/demodata/dd_source.h"
#include "tools/writers/anim_file_writer.h"
#include "tools/writers/bgf_writer.h"
#include "tools/writers/txs_writer.h"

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
    // Texture sets, one texture a material in the materials' order; written as
    // objects/<NAME>.txs when there are any.
    std::vector<std::vector<std::string>> sets;
    // A book: its page animations (paths below animations/, empty none), the
    // vertices of the page slots 3 and 4 that they lift, and by how much.
    std::string turn, back;
    std::vector<int> lifted;
    float rise = 0.0f;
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

// A page slot lying at height y, facing up: its upper half (texture
// "Buch_Seite<slot>_oben_ns_nm") the far half, its lower half the near one; each
// texture's top at the far edge and its left at x0.
void page(Mesh& m, int slot, float x0, float z0, float x1, float z1, float y)
{
    const float zm = (z0 + z1) / 2;
    const float halves[2][2] = {{zm, z1}, {z0, zm}};
    for (int h = 0; h < 2; h++) {
        const std::string texture =
            "Buch_Seite" + std::to_string(slot) + (h ? "_unten_ns_nm" : "_oben_ns_nm");
        const int mat = material(m, texture);
        const float near = halves[h][0], far = halves[h][1];
        const int a = vertex(m.mesh, x0, y, far), b = vertex(m.mesh, x1, y, far);
        const int c = vertex(m.mesh, x1, y, near), d = vertex(m.mesh, x0, y, near);
        // The file's v runs up the picture.
        m.mesh.faces.push_back(BgfFace{{a, c, b}, {0, 1, 1}, {1, 0, 1}, mat});
        m.mesh.faces.push_back(BgfFace{{a, d, c}, {0, 0, 1}, {1, 0, 0}, mat});
        if (slot >= 3)
            for (int v : {a, b, c, d})
                m.lifted.push_back(v);
    }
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

std::string animPath(const std::string& path)
{
    return "animations/" + dd_SetPath(path);
}

void finish(const std::string& outDir, Mesh& m, const DdLine* at)
{
    if (m.name.empty())
        return;
    if (m.mesh.faces.empty())
        at->fail("mesh " + m.name + " has no faces");
    m.desc.meshes.push_back(m.mesh);
    // An animated mesh keeps its vertices as written (the loader merges a static
    // mesh's shared corners), so that its animation's frames fit them.
    if (!m.anim.empty() || !m.turn.empty())
        m.desc.spaceFlags = 2;
    dd_WriteFile(outDir, "objects/" + m.name + ".bgf", bgfw_Build(inFileAxes(m.desc)));
    if (!m.sets.empty()) {
        std::vector<std::string> names;
        for (const std::vector<std::string>& set : m.sets) {
            if (set.size() != m.desc.materials.size())
                at->fail("mesh " + m.name + ": a texture set names " + std::to_string(set.size()) +
                         " textures for " + std::to_string(m.desc.materials.size()) + " materials");
            names.insert(names.end(), set.begin(), set.end());
        }
        dd_WriteFile(outDir, "objects/" + m.name + ".txs",
                     txsw_Build(int32_t(m.sets.size()), int32_t(m.desc.materials.size()), names));
    }
    if (!m.turn.empty()) {
        // Turning forward lifts the pages of slots 3 and 4 over those of 1 and 2, turning
        // back lowers them again; each keeps its last frame while the book lies open.
        for (int dir = 0; dir < 2; dir++) {
            BafDesc baf;
            for (long f = 0; f < m.frames; f++) {
                BafFrame fr;
                fr.stamp = int32_t(f);
                const float t = float(f) / float(m.frames - 1);
                const float dy = m.rise * (dir ? 1.0f - t : t);
                for (size_t v = 0; v + 2 < m.mesh.xyz.size(); v += 3) {
                    const bool up = std::find(m.lifted.begin(), m.lifted.end(), int(v / 3)) != m.lifted.end();
                    fr.vertices.push_back({m.mesh.xyz[v], m.mesh.xyz[v + 1] + (up ? dy : 0.0f), m.mesh.xyz[v + 2]});
                }
                baf.frames.push_back(fr);
            }
            dd_WriteFile(outDir, animPath(dir ? m.back : m.turn), bafw_Build(baf));
        }
    }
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
// A walk's travel over one loop: two steps of the legs' swing.
constexpr float kStride = 4.4f * kFigureScale;

// The figure's bones: each turns about the x axis through its pivot, the arms and
// the head hang below the body, the body and the legs below the hips.
enum Bone { B_LEG_L, B_LEG_R, B_BODY, B_HEAD, B_ARM_L, B_ARM_R, B_BONES };

struct BonePart {
    Bone bone;
    float lo[3], hi[3];
    float pivot[2];         // y, z of the joint
};

// A figure of six boxes (legs, body, head, arms) in recipe units, 144 vertices; every
// body of a type folder has the same vertices, so that the folder's animations fit them all.
const BonePart kParts[] = {
    {B_LEG_L, {-0.6f, 0, -0.3f}, {-0.05f, 2.6f, 0.3f}, {2.6f, 0}},
    {B_LEG_R, {0.05f, 0, -0.3f}, {0.6f, 2.6f, 0.3f}, {2.6f, 0}},
    {B_BODY, {-0.6f, 2.6f, -0.4f}, {0.6f, 5.0f, 0.4f}, {2.6f, 0}},
    {B_HEAD, {-0.45f, 5.0f, -0.45f}, {0.45f, 5.9f, 0.45f}, {5.0f, 0}},
    {B_ARM_L, {-0.9f, 2.8f, -0.2f}, {-0.6f, 4.9f, 0.2f}, {4.8f, 0}},
    {B_ARM_R, {0.6f, 2.8f, -0.2f}, {0.9f, 4.9f, 0.2f}, {4.8f, 0}},
};

// A pose: the swing of each bone in degrees (positive: a hanging limb forward, the
// body and the head bent forward), the hips' lift and the whole figure tipped back
// about its feet.
struct Pose {
    float swing[B_BONES] = {};
    float lift = 0;
    float tip = 0;
};

Pose mix(const Pose& a, const Pose& b, float t)
{
    Pose p;
    for (int i = 0; i < B_BONES; i++)
        p.swing[i] = a.swing[i] + (b.swing[i] - a.swing[i]) * t;
    p.lift = a.lift + (b.lift - a.lift) * t;
    p.tip = a.tip + (b.tip - a.tip) * t;
    return p;
}

Pose seated()
{
    Pose p;
    p.swing[B_LEG_L] = p.swing[B_LEG_R] = 90;
    p.swing[B_ARM_L] = p.swing[B_ARM_R] = 30;
    p.lift = -1.3f;
    return p;
}

// The motions an animation is made of, t running from 0 to 1 over its frames.
const char* const kMotions[] = {"walk", "stand", "work", "sit", "sitdown", "standup",
                                "talk", "fight", "fall", "carry", "bend"};

Pose motionPose(int motion, float t)
{
    const float w = 6.2831853f * t, s = std::sin(w), once = std::sin(3.14159265f * t);
    Pose p;
    switch (motion) {
    case 0:     // walk
    case 9:     // carry: walking with both arms forward
        p.swing[B_LEG_L] = 25 * s;
        p.swing[B_LEG_R] = -25 * s;
        p.swing[B_ARM_L] = motion == 9 ? 55 : -20 * s;
        p.swing[B_ARM_R] = motion == 9 ? 55 : 20 * s;
        p.swing[B_BODY] = motion == 9 ? 10 : 0;
        p.lift = 0.1f * std::fabs(s);
        break;
    case 1:     // stand
        p.swing[B_ARM_L] = 3 * s;
        p.swing[B_ARM_R] = -3 * s;
        break;
    case 2:     // work: bent over, the right arm strikes
        p.swing[B_BODY] = 20;
        p.swing[B_ARM_L] = 40;
        p.swing[B_ARM_R] = 30 + 80 * (0.5f + 0.5f * s);
        break;
    case 3:     // sit
        p = seated();
        p.swing[B_BODY] = 3 * s;
        break;
    case 4:     // sit down
        p = mix(Pose{}, seated(), t);
        break;
    case 5:     // stand up
        p = mix(seated(), Pose{}, t);
        break;
    case 6:     // talk: the right hand gestures, the head nods
        p.swing[B_ARM_R] = 20 + 40 * (0.5f + 0.5f * s);
        p.swing[B_ARM_L] = 10;
        p.swing[B_HEAD] = 8 * std::sin(2 * w);
        break;
    case 7:     // fight: a lunge with the right arm
        p.swing[B_LEG_L] = 20 * once;
        p.swing[B_LEG_R] = -20 * once;
        p.swing[B_BODY] = 15 * once;
        p.swing[B_ARM_R] = 20 + 80 * once;
        p.swing[B_ARM_L] = -20 * once;
        break;
    case 8:     // fall: tips over backwards and stays lying
        p.tip = 90 * std::min(1.0f, t * 1.25f);
        p.swing[B_ARM_L] = p.swing[B_ARM_R] = -40 * t;
        break;
    default:    // bend: down to the ground or the table and back
        p.swing[B_BODY] = 60 * once;
        p.swing[B_ARM_R] = 70 * once;
        p.swing[B_HEAD] = 10 * once;
        break;
    }
    return p;
}

// (y, z) turned about (py, pz) by a degrees (a hanging vector swings towards +z).
void turn(float& y, float& z, float py, float pz, float a)
{
    const float r = a * 3.14159265f / 180.0f, c = std::cos(r), sn = std::sin(r);
    const float dy = y - py, dz = z - pz;
    y = py + dy * c + dz * sn;
    z = pz - dy * sn + dz * c;
}

// The figure's vertices in a pose, scaled; the mesh is the rest pose.
std::vector<float> posedVertices(const Pose& pose)
{
    std::vector<float> out;
    for (const BonePart& part : kParts) {
        Mesh one;
        box(one, part.lo, part.hi, 0);
        for (size_t v = 0; v + 2 < one.mesh.xyz.size(); v += 3) {
            float x = one.mesh.xyz[v], y = one.mesh.xyz[v + 1], z = one.mesh.xyz[v + 2];
            // The body's own swing is forward-positive; upward vectors turn the other way.
            const bool upward = part.bone == B_BODY || part.bone == B_HEAD;
            turn(y, z, part.pivot[0], part.pivot[1], upward ? -pose.swing[part.bone] : pose.swing[part.bone]);
            if (part.bone == B_HEAD || part.bone == B_ARM_L || part.bone == B_ARM_R)
                turn(y, z, 2.6f, 0, -pose.swing[B_BODY]);
            y += pose.lift;
            turn(y, z, 0, 0, pose.tip);
            out.insert(out.end(), {x * kFigureScale, y * kFigureScale, z * kFigureScale});
        }
    }
    return out;
}

BgfDesc bodyMesh(const std::string& texture)
{
    Mesh m;
    const int mat = material(m, texture);
    for (size_t p = 0; p < std::size(kParts); p++) {
        float lo[3], hi[3];
        for (int i = 0; i < 3; i++) {
            lo[i] = kParts[p].lo[i] * kFigureScale;
            hi[i] = kParts[p].hi[i] * kFigureScale;
        }
        box(m, lo, hi, mat);
    }
    m.desc.meshes.push_back(m.mesh);
    m.desc.spaceFlags = 2;      // animated: its vertices stay as the animations number them
    BgfPoint hand;
    hand.name = "dummy_HAND_R";
    hand.position[0] = 1.0f * kFigureScale;
    hand.position[1] = 3.2f * kFigureScale;
    m.desc.points.push_back(hand);
    return m.desc;
}

struct FigureAnim {
    std::string path;       // "<group>/<name>", below character/<folder>/
    int motion = 0;
    int frames = 0;
};

// The animations of a type folder T, as character/T/<group>/<name>_T.baf: each the
// bones of the figure turned through its motion, one vertex frame per step.
void writeBodyAnims(const std::string& outDir, const std::string& folder, const std::vector<FigureAnim>& anims)
{
    // The engine moves a body by each frame's offsets from the stream's first frame:
    // that frame is the body at rest (a tick long), the motion's frames follow and
    // loop from the second on.
    const std::vector<float> rest = posedVertices(Pose{});
    for (const FigureAnim& a : anims) {
        BafDesc baf;
        baf.loopStart = 1;
        BafFrame first;
        for (size_t v = 0; v + 2 < rest.size(); v += 3)
            first.vertices.push_back({rest[v], rest[v + 1], rest[v + 2]});
        if (a.motion == 0 || a.motion == 9)
            first.root = D3Vector{0, 0, 0};
        baf.frames.push_back(first);
        // Motions that end in another pose hold their last frame; loops come round.
        const bool once = a.motion == 4 || a.motion == 5 || a.motion == 8;
        // Walking and pulling a cart carry the body forward (+z) by the root: the engine
        // moves a walking figure by its walk's root travel, nothing else.
        const float stride = a.motion == 0 || a.motion == 9 ? kStride : 0.0f;
        for (int f = 0; f < a.frames; f++) {
            BafFrame fr;
            fr.stamp = 1 + f * 2;
            const float t = once ? float(f) / float(a.frames - 1) : float(f) / float(a.frames);
            const std::vector<float> xyz = posedVertices(motionPose(a.motion, t));
            const float ahead = stride * t;
            for (size_t v = 0; v + 2 < xyz.size(); v += 3)
                fr.vertices.push_back({xyz[v], xyz[v + 1], xyz[v + 2] + ahead});
            if (stride > 0)
                fr.root = D3Vector{0, 0, ahead};
            baf.frames.push_back(fr);
        }
        std::string path = a.path;
        for (char& c : path)
            if (c == '/')
                c = '\\';
        dd_WriteFile(outDir, animPath("character\\" + folder + "\\" + path + "_" + folder + ".baf"), bafw_Build(baf));
    }
}

} // namespace

void dd_WriteMeshes(const std::string& dataDir, const std::string& outDir)
{
    Mesh cur;
    const DdLine* start = nullptr;
    std::set<std::string> seen, animSeen;
    std::vector<FigureAnim> anims;
    const std::vector<DdLine> lines = dd_ReadSource(dataDir, "meshes/meshes.txt");
    for (const DdLine& l : lines) {
        const std::string& op = l.words.at(0);
        if (op == "mesh") {
            l.only_keys({"anim", "frames", "lift", "scale", "turn", "back", "rise"});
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
            auto turn = l.keys.find("turn"), back = l.keys.find("back");
            if ((turn != l.keys.end()) != (back != l.keys.end()) || (turn != l.keys.end() && !cur.anim.empty()))
                l.fail("a book mesh needs turn= and back=, and no anim=");
            if (turn != l.keys.end()) {
                cur.turn = turn->second;
                cur.back = back->second;
                for (const std::string& path : {cur.turn, cur.back})
                    if (path.find("..") != std::string::npos || path[0] == '/' || path[0] == '\\')
                        l.fail("animation path '" + path + "' leaves the animations folder");
                cur.frames = l.key("frames", 12, 2, 240);
                cur.rise = float(l.key("rise", 1, 1, 100));
            }
            continue;
        }
        if (op == "anim") {
            l.only_keys({"frames"});
            finish(outDir, cur, start);
            cur = Mesh{};
            start = nullptr;
            if (l.words.size() != 3)
                l.fail("expected: anim GROUP/NAME MOTION [frames=N]");
            FigureAnim a;
            a.path = l.words[1];
            const size_t slash = a.path.find('/');
            if (slash == std::string::npos || slash == 0 || slash + 1 == a.path.size() ||
                a.path.find_first_of("\\.", 0) != std::string::npos || a.path.find('/', slash + 1) != std::string::npos)
                l.fail("animation '" + a.path + "' is not GROUP/NAME");
            a.motion = -1;
            for (size_t i = 0; i < std::size(kMotions); i++)
                if (l.words[2] == kMotions[i])
                    a.motion = int(i);
            if (a.motion < 0)
                l.fail("unknown motion '" + l.words[2] + "'");
            a.frames = int(l.key("frames", 4, 2, 32));
            std::string upper = a.path;
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            if (!animSeen.insert(upper).second)
                l.fail("animation " + a.path + " given twice");
            anims.push_back(a);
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
            if (anims.empty())
                l.fail("body before the figure animations (anim lines)");
            writeBodyAnims(outDir, folder, anims);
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
        } else if (op == "page") {
            l.only_keys({});
            if (l.words.size() != 7)
                l.fail("expected: page SLOT X0 Z0 X1 Z1 Y");
            const int slot = int(l.number_at(1, 1, 4));
            float v[5];
            for (int i = 0; i < 5; i++)
                v[i] = float(l.number_at(2 + size_t(i), -10000, 10000)) * cur.scale;
            if (v[2] <= v[0] || v[3] <= v[1])
                l.fail("the page needs a rectangle");
            page(cur, slot, v[0], v[1], v[2], v[3], v[4]);
        } else if (op == "set") {
            l.only_keys({});
            if (l.words.size() < 2)
                l.fail("expected: set TEXTURE ... (one a material)");
            for (size_t i = 1; i < l.words.size(); i++)
                if (l.words[i].size() > 63)
                    l.fail("texture name '" + l.words[i] + "' longer than 63 characters");
            // The sets name their textures as the texture store finds them: without ".bmp".
            std::vector<std::string> set;
            for (size_t i = 1; i < l.words.size(); i++) {
                std::string t = l.words[i];
                const size_t dot = t.rfind('.');
                if (dot != std::string::npos && dot > 0)
                    t.erase(dot);
                set.push_back(t);
            }
            cur.sets.push_back(set);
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
