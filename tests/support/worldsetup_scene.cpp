/*
 * Answers the 3D model hooks from a scene held in memory: a tree of named nodes, one floor and a
 * set of occupancy maps. Handles are indices into the scene's vectors, with 0 for none, and
 * removed entries are marked instead of erased, so other handles keep their meaning. The hooks
 * capture nothing and reach the scene through ws(), where a test also fills it and reads its
 * counters. ws_Install replaces the whole hook table but keeps the scene; ws_Reset drops both.
 */
#include "tests/support/worldsetup_scene.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "world/hooks/d3_model_hooks.h"

namespace {

WsScene* s_scene = nullptr;

// Turns a handle into a node, or null for 0, an unknown number or a removed node. The pointer
// leads into a vector, so it must not be kept across WsScene::add, which may move the nodes.
WsNode* node(uint32_t h)
{
    WsScene& s = ws();
    return h && h < s.nodes.size() && s.nodes[h].alive ? &s.nodes[h] : nullptr;
}

// Each node type has one bit in the mask, in the table's order: type 2 matches 0x100 and type 3
// matches 0x01. The nine bits together make 0x1ff, the mask for all types; a type outside 0 to 8
// matches none.
bool typeMatches(int type, int mask)
{
    static const int bit[9] = {0x20, 0x80, 0x100, 0x01, 0x40, 0x02, 0x04, 0x08, 0x10};
    return type >= 0 && type <= 8 && (mask & bit[type]);
}

// Visits a node before its children. False means that a callback returned 0 and the whole walk
// must stop; a dead handle returns true, so the walk goes on with the next one. A node the mask
// leaves out still has its children visited.
bool walk(uint32_t h, int mask, int (*cb)(uint32_t, void*), void* user)
{
    WsNode* n = node(h);
    if (!n)
        return true;
    if (typeMatches(n->type, mask) && !cb(h, user))
        return false;
    // The walk uses a copy because a callback may change the child list. A child removed in the
    // meantime is skipped by node().
    std::vector<uint32_t> kids = n->kids;
    for (uint32_t k : kids)
        if (!walk(k, mask, cb, user))
            return false;
    return true;
}

// Takes the node out of its parent's list and makes it a root. Its own children stay attached to
// it.
void unlink(uint32_t h)
{
    WsNode* n = node(h);
    if (!n)
        return;
    if (WsNode* p = node(n->parent)) {
        auto& v = p->kids;
        for (size_t i = 0; i < v.size(); i++)
            if (v[i] == h) {
                v.erase(v.begin() + long(i));
                break;
            }
    }
    n->parent = 0;
}

void removeTree(uint32_t h)
{
    WsNode* n = node(h);
    if (!n)
        return;
    // Each child erases itself from this list through unlink, so the loop needs a copy.
    std::vector<uint32_t> kids = n->kids;
    for (uint32_t k : kids)
        removeTree(k);
    unlink(h);
    // The entry stays in the vector. add only appends, so the number is not given out again and an
    // old handle finds nothing.
    n->alive = false;
}

// A size of 0 marks a deleted map, so its handle stops working while the later maps keep theirs.
WsSuperMap* map(uint32_t h)
{
    WsScene& s = ws();
    return h && h < s.maps.size() && s.maps[h].size ? &s.maps[h] : nullptr;
}

}  // namespace

WsScene& ws()
{
    if (!s_scene)
        s_scene = new WsScene;
    return *s_scene;
}

// Appends a node in the current universe and returns its handle. A nonzero parent must be an
// existing index, as it is used unchecked.
uint32_t WsScene::add(const std::string& name, int type, uint32_t parent, float x, float y, float z)
{
    WsNode n;
    n.name = name;
    n.type = type;
    n.parent = parent;
    n.pos[0] = x;
    n.pos[1] = y;
    n.pos[2] = z;
    n.universe = current;
    // Only nodes made with type 6 get the 8 x 14 light values. The light hooks test for that size
    // and refuse all other nodes.
    if (type == 6)
        n.light.assign(8 * 14, 1.0f);
    nodes.push_back(n);
    uint32_t h = uint32_t(nodes.size() - 1);
    // The parent is looked up by index after the push_back, which may have moved the vector.
    if (parent)
        nodes[parent].kids.push_back(h);
    return h;
}

// Setting the corners is also what makes hasDrawing and meshCorners answer true for the node.
void WsScene::corners(uint32_t h, float x0, float y0, float z0, float x1, float y1, float z1)
{
    WsNode& n = nodes[h];
    n.mesh = true;
    n.mn[0] = x0, n.mn[1] = y0, n.mn[2] = z0;
    n.mx[0] = x1, n.mx[1] = y1, n.mx[2] = z1;
}

// Takes the live node with the lowest handle, ignoring case. It looks through all universes,
// unlike the findObject hook without a root.
uint32_t WsScene::find(const std::string& name) const
{
    for (uint32_t i = 1; i < nodes.size(); i++)
        if (nodes[i].alive && strcasecmp(nodes[i].name.c_str(), name.c_str()) == 0)
            return i;
    return 0;
}

std::vector<uint32_t> WsScene::named(const std::string& name) const
{
    std::vector<uint32_t> out;
    for (uint32_t i = 1; i < nodes.size(); i++)
        if (nodes[i].alive && strcasecmp(nodes[i].name.c_str(), name.c_str()) == 0)
            out.push_back(i);
    return out;
}

// Adds up the positions from the node to its root; rotations have no effect. A node at (1, 0, 2)
// under a root at (10, 5, 0) lies at (11, 5, 2). Handle 0 gives the origin.
void WsScene::world(uint32_t h, float out[3]) const
{
    out[0] = out[1] = out[2] = 0;
    for (uint32_t k = h; k && k < nodes.size(); k = nodes[k].parent)
        for (int i = 0; i < 3; i++)
            out[i] += nodes[k].pos[i];
}

// The name is compared in capitals, so its case does not matter. Without a match the answer is
// layer 2, and with several the last one wins, because the loop does not stop.
int WsScene::roadLayer() const
{
    int r = 2;
    for (int i = 0; i < 8; i++) {
        std::string u = layers[i];
        for (char& c : u)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (u.find("EINFACHER_WEG") != std::string::npos)
            r = i;
    }
    return r;
}

// The next call of ws() makes an empty scene, so references and handles from before must not be
// used again.
void ws_Reset()
{
    delete s_scene;
    s_scene = nullptr;
    d3_ModelHooks = D3ModelHooks{};
}

void ws_Install()
{
    D3ModelHooks& h = d3_ModelHooks;
    h = D3ModelHooks{};
    // Returns the universe selected before, so that the caller can switch back.
    h.selectUniverse = [](int u, int) {
        int p = ws().current;
        ws().current = u;
        return p;
    };
    h.findObject = [](uint32_t root, const char* name) -> uint32_t {
        // walk takes a plain function pointer, so the lambda cannot capture; the name and the
        // result travel through the user pointer. The callback returns 0 on a match, which ends
        // the walk.
        struct F {
            const char* name;
            uint32_t found;
        } f{name, 0};
        auto cb = [](uint32_t n, void* u) {
            auto* f = static_cast<F*>(u);
            if (strcasecmp(ws().nodes[n].name.c_str(), f->name) == 0) {
                f->found = n;
                return 0;
            }
            return 1;
        };
        if (root) {
            walk(root, 0x1ff, cb, &f);
        } else {
            // Without a root handle only the parentless nodes of the current universe are started
            // from, as walk reaches their children itself.
            for (uint32_t i = 1; i < ws().nodes.size() && !f.found; i++)
                if (ws().nodes[i].alive && !ws().nodes[i].parent && ws().nodes[i].universe == ws().current)
                    walk(i, 0x1ff, cb, &f);
        }
        return f.found;
    };
    h.worldPosition = [](uint32_t n, float out[3]) {
        if (!node(n))
            return false;
        ws().world(n, out);
        return true;
    };
    h.localPosition = [](uint32_t n, float out[3]) {
        WsNode* p = node(n);
        if (!p)
            return false;
        std::memcpy(out, p->pos, sizeof p->pos);
        return true;
    };
    h.setRotation = [](uint32_t n, const float r[3]) {
        if (WsNode* p = node(n))
            std::memcpy(p->rot, r, sizeof p->rot);
    };
    // The pointer belongs to the node's string, so it holds only until the node is renamed or the
    // vector of nodes moves.
    h.nodeName = [](uint32_t n) -> const char* { return node(n) ? node(n)->name.c_str() : nullptr; };
    h.setNodeName = [](uint32_t n, const char* name) {
        if (WsNode* p = node(n))
            p->name = name;
    };
    h.nodeType = [](uint32_t n) { return node(n) ? node(n)->type : 0; };
    h.nodeParent = [](uint32_t n) { return node(n) ? node(n)->parent : 0u; };
    h.hasDrawing = [](uint32_t n) { return node(n) && node(n)->mesh; };
    h.setBinding = [](uint32_t n, int32_t b, uint8_t) {
        if (WsNode* p = node(n))
            p->binding = b;
    };
    h.binding = [](uint32_t n) { return node(n) ? node(n)->binding : -1; };
    h.setBound = [](uint32_t n, int32_t id) {
        if (WsNode* p = node(n))
            p->bound = id;
    };
    h.bound = [](uint32_t n) { return node(n) ? node(n)->bound : -1; };
    h.setClass = [](uint32_t n, int k, int) {
        if (WsNode* p = node(n))
            p->klasse = k;
    };
    // A negative universe means the current one. A given root is walked whatever universe it
    // belongs to, and a callback that returns 0 ends the search over the remaining roots too.
    h.forEachObject = [](int universe, uint32_t root, int mask, int (*cb)(uint32_t, void*), void* user) {
        int u = universe < 0 ? ws().current : universe;
        if (root) {
            walk(root, mask, cb, user);
            return;
        }
        for (uint32_t i = 1; i < ws().nodes.size(); i++)
            if (ws().nodes[i].alive && !ws().nodes[i].parent && ws().nodes[i].universe == u)
                if (!walk(i, mask, cb, user))
                    return;
    };
    // No file is read: the path is looked up, ignoring case, among the builders the test
    // registered, and the match adds its nodes to the scene. An unknown path fails like a missing
    // file.
    h.loadScene = [](const char* path) {
        for (auto& [p, build] : ws().files)
            if (strcasecmp(p.c_str(), path) == 0) {
                build(ws());
                return true;
            }
        return false;
    };
    h.hasFloor = [](int u) { return u == 0 && ws().hasFloor; };
    h.removeNode = [](uint32_t n) { removeTree(n); };
    h.nodeFlags = [](uint32_t n) { return node(n) ? node(n)->flags : 0u; };
    h.setNodeFlags = [](uint32_t n, uint32_t f) {
        if (WsNode* p = node(n))
            p->flags = f;
    };
    h.hasCluster = [] { return true; };
    h.freeCluster = [] {};
    h.createCluster = [] { ws().clusterBuilds++; };
    // Only universe 0 has a floor. The view points into the scene's own texture map and layer
    // names, so it lasts only as long as those stay unchanged.
    h.floorView = [](int u, D3FloorView* out) {
        WsScene& s = ws();
        if (u != 0 || !s.hasFloor)
            return false;
        out->size = s.floorSize;
        out->texMap = s.tex.data();
        for (int i = 0; i < 8; i++)
            out->layer[i] = s.layers[i].c_str();
        out->origin[0] = out->origin[1] = out->origin[2] = 0;
        out->cellX = out->cellZ = s.cell;
        return true;
    };
    h.refreshFloor = [](int) { ws().floorRefreshes++; };
    h.createSuperMap = [](int, int cells, bool own) -> uint32_t {
        WsScene& s = ws();
        // For the town's own map only the cell count is noted, and no entry is added to maps.
        if (own) {
            s.townSuperMap = cells;
            return 1;
        }
        WsSuperMap m;
        m.size = cells;
        m.occ.assign(size_t(cells) * cells, 0);
        int road = s.roadLayer();
        // Cell i takes texel i of the floor: road cells become 6 and all others 0. Cells beyond
        // the end of the texture map keep their 0.
        for (int i = 0; i < cells * cells && i < int(s.tex.size()); i++)
            m.occ[size_t(i)] = s.tex[size_t(i)] == road ? 6 : 0;
        s.maps.push_back(m);
        s.liveMaps++;
        return uint32_t(s.maps.size() - 1);
    };
    h.deleteSuperMap = [](uint32_t m) {
        // A second delete finds no map, so liveMaps drops just once per map and shows a test which
        // ones were left over.
        if (WsSuperMap* p = map(m)) {
            p->size = 0;
            ws().liveMaps--;
        }
    };
    // Cells are stored row by row at y * size + x. A dead map or a cell outside gives -1, which a
    // test can tell from a free cell's 0.
    h.occupancy = [](uint32_t m, int x, int y) {
        WsSuperMap* p = map(m);
        return p && x >= 0 && y >= 0 && x < p->size && y < p->size ? p->occ[size_t(y * p->size + x)] : -1;
    };
    h.setOccupancy = [](uint32_t m, int x, int y, int v) {
        WsSuperMap* p = map(m);
        if (p && x >= 0 && y >= 0 && x < p->size && y < p->size)
            p->occ[size_t(y * p->size + x)] = v;
    };
    // Goes along x first and then along y, without looking at occupancy. From (1, 1) to (3, 2) it
    // gives (1, 1), (2, 1), (3, 1), (3, 2) and returns 4. Start and goal both count; a point
    // outside the map gives -1.
    h.findPath = [](uint32_t m, int fx, int fy, int tx, int ty, uint8_t* out, int max) {
        WsSuperMap* p = map(m);
        if (!p || fx < 0 || fy < 0 || tx < 0 || ty < 0 || fx >= p->size || fy >= p->size || tx >= p->size ||
            ty >= p->size)
            return -1;
        int n = 0, x = fx, y = fy;
        auto put = [&](int a, int b) {
            // max counts points, each of two bytes, so out needs room for 2 * max bytes. Points
            // past the limit are dropped and the returned count stays at max.
            if (n < max) {
                out[n * 2] = uint8_t(a);
                out[n * 2 + 1] = uint8_t(b);
                n++;
            }
        };
        put(x, y);
        while (x != tx) {
            x += x < tx ? 1 : -1;
            put(x, y);
        }
        while (y != ty) {
            y += y < ty ? 1 : -1;
            put(x, y);
        }
        return n;
    };
    // Only shifts by the node's world position, without turning. out is written even for a dead
    // node, so the result has to be checked.
    h.objectToWorld = [](uint32_t n, const float local[3], float out[3]) {
        float w[3];
        ws().world(n, w);
        for (int i = 0; i < 3; i++)
            out[i] = w[i] + local[i];
        return node(n) != nullptr;
    };
    h.meshCorners = [](uint32_t n, float mn[3], float mx[3]) {
        WsNode* p = node(n);
        if (!p || !p->mesh)
            return false;
        std::memcpy(mn, p->mn, sizeof p->mn);
        std::memcpy(mx, p->mx, sizeof p->mx);
        return true;
    };
    h.createGroup = [](uint32_t parent, const char* name) { return ws().add(name, 2, parent); };
    // Unlinking first keeps the node from standing in two child lists. Its position is relative,
    // so its world position changes with the new parent; parent 0 leaves it a root.
    h.setParent = [](uint32_t n, uint32_t parent) {
        unlink(n);
        if (WsNode* p = node(n)) {
            p->parent = parent;
            if (WsNode* q = node(parent))
                q->kids.push_back(n);
        }
    };
    h.firstChild = [](uint32_t n) {
        WsNode* p = node(n);
        return p && !p->kids.empty() ? p->kids[0] : 0u;
    };
    // Looks the node up in its parent's list and takes the entry after it. The last child gives 0,
    // and so does a root, because roots are in no list.
    h.nextSibling = [](uint32_t n) -> uint32_t {
        WsNode* p = node(n);
        WsNode* q = p ? node(p->parent) : nullptr;
        if (!q)
            return 0;
        for (size_t i = 0; i + 1 < q->kids.size(); i++)
            if (q->kids[i] == n)
                return q->kids[i + 1];
        return 0;
    };
    h.localRotation = [](uint32_t n, float out[3]) {
        WsNode* p = node(n);
        if (!p)
            return false;
        std::memcpy(out, p->rot, sizeof p->rot);
        return true;
    };
    h.setPosition = [](uint32_t n, const float pos[3]) {
        if (WsNode* p = node(n))
            std::memcpy(p->pos, pos, sizeof p->pos);
    };
    h.lightValues = [](uint32_t n, float values[8][14]) {
        WsNode* p = node(n);
        if (!p || p->light.size() < 8 * 14)
            return false;
        std::memcpy(values, p->light.data(), sizeof(float) * 8 * 14);
        return true;
    };
    h.setLightValues = [](uint32_t n, const float values[8][14]) {
        if (WsNode* p = node(n); p && p->light.size() >= 8 * 14)
            std::memcpy(p->light.data(), values, sizeof(float) * 8 * 14);
    };
    h.nodeClass = [](uint32_t n) { return node(n) ? node(n)->klasse : -1; };
    h.markForCluster = [](uint32_t n) {
        if (WsNode* p = node(n))
            p->cluster = true;
    };
    h.universeFlags = [](int) { return ws().universeFlags; };
}
