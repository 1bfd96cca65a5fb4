// The game model's scene hooks on the engine: universes, the object tree, scene files,
// groups, transforms, floors and super maps, with handles that die with their objects.
#include "characters/d3_model_bind.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "world/hooks/d3_model_hooks.h"
#include "units/d3/d3_objects.h"
#include "characters/d3_model_nodes.h"
#include "characters/d3_scene_section.h"
#include "characters/path_search.h"
#include "units/d3/d3_floorlight.h"
#include "units/d3/d3_scenefile.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_transform.h"

namespace {

// Covers first, its later siblings and everything below them, so a call with a node's child
// reaches the whole subtree but not the node itself. Types other than mesh and group keep their
// ownerState, yet the recursion still goes on below them.
void setSubtreePickFlags(D3SceneObject* first, int32_t flags)
{
    for (D3SceneObject* o = first; o; o = o->next) {
        if (o->type == D3_MESH || o->type == D3_GROUP)
            o->ownerState = flags;
        setSubtreePickFlags(o->child, flags);
    }
}

// What the model keeps on a node beside the engine's record.
struct Extra {
    // The defaults equal what the getters answer for a node without a record (-1 for binding,
    // bound and klasse, 0 for flags). A record made to hold one value therefore leaves the answers
    // for the others unchanged.
    int32_t binding = -1;
    uint8_t kind = 0;
    int32_t bound = -1;
    int klasse = -1;
    uint32_t flags = 0;
    void (*removed)(uint32_t node) = nullptr;
};

// One super map made through createSuperMap. The entry owns the map: freeMap destroys it and
// leaves the entry empty in its place.
struct Map {
    D3SuperMap* map = nullptr;
    int universe = -1;      // the universe owning it, -1 a temporary map
};

// Serial number to object. d3mb_Handle makes the entry when a handle is handed out and gone erases
// it, so an object that nobody asked a handle for has none.
std::unordered_map<uint32_t, D3SceneObject*> s_live;
// Records are made on the first write through extra and erased in gone, so they never outlive the
// object whose serial number they carry.
std::unordered_map<uint32_t, Extra> s_extra;
std::vector<Map> s_maps;    // handle = index + 1; freed entries hold no map
// Reserved for a scene not loaded yet; only while the engine keeps the universe in use
// (clearing a universe drops its use and so the mark).
bool s_reserved[D3_UNIVERSES];
// The notice that was set before the install. gone calls it last, and d3mb_Remove puts it back.
void (*s_previousGone)(D3SceneObject*) = nullptr;
bool s_installed = false;

// Runs as the engine's notice for an object being freed. The cluster is told first and for every
// object, since one can be marked there without having a live handle; the record, the callback and
// the handle follow only for objects in s_live.
void gone(D3SceneObject* o)
{
    d3mb_NodeGone(o);
    auto it = s_live.find(o->serial);
    if (it != s_live.end() && it->second == o) {
        auto e = s_extra.find(o->serial);
        if (e != s_extra.end()) {
            // The record is taken out before the callback runs. The callback still finds the
            // handle live, but binding, bound thing, class and flags read as their defaults again,
            // and it cannot be started a second time from the same record.
            void (*cb)(uint32_t) = e->second.removed;
            s_extra.erase(e);
            if (cb)
                cb(o->serial);
        }
        // Erased by key and not through the iterator, because the callback may have handed out new
        // handles, and an insertion that rehashes the table invalidates iterators.
        s_live.erase(o->serial);
    }
    if (s_previousGone)
        s_previousGone(o);
}

D3SceneObject* obj(uint32_t h)
{
    return d3mb_Object(h);
}

// For writers: makes the record with its defaults when a live node has none, and gives null for a
// dead handle. The pointer holds until the record is erased, as unordered_map does not move its
// elements when it grows.
Extra* extra(uint32_t h)
{
    return obj(h) ? &s_extra[h] : nullptr;
}

// For readers: never makes a record, so asking about a node does not grow the table. Null means a
// dead handle or nothing stored yet, and the callers answer both with the default.
const Extra* peek(uint32_t h)
{
    auto it = s_extra.find(h);
    return it == s_extra.end() || !obj(h) ? nullptr : &it->second;
}

// A negative index means the current universe, and one past the end gives null.
D3Universe* universeOf(int index)
{
    if (index < 0)
        return d3_Universe;
    return index < D3_UNIVERSES ? &d3_Universes[index] : nullptr;
}

// The current universe's floor is taken from d3_Work and not from its entry in d3_Universes; the
// other universes' floors come from their entries.
D3Floor* floorOf(int index)
{
    if (index < 0 || index == d3_CurrentUniverse)
        return d3_Work.floor;
    return index < D3_UNIVERSES ? d3_Universes[index].floor : nullptr;
}

// Handle 1 is entry 0. Zero, a number past the end and the handle of a freed map all give null.
D3SuperMap* mapOf(uint32_t h)
{
    return h >= 1 && h <= s_maps.size() ? s_maps[h - 1].map : nullptr;
}

// Destroys the map but keeps its entry in the vector. The handles of later maps are their
// positions, so removing the entry would make them name the wrong map.
void freeMap(size_t i)
{
    Map& m = s_maps[i];
    // The universe's pointer is cleared only while it still names this map; another map linked
    // there since stays linked.
    if (m.universe >= 0 && m.universe < D3_UNIVERSES && d3_Universes[m.universe].superMap == m.map)
        d3_Universes[m.universe].superMap = nullptr;
    d3sm_Destroy(m.map);
    m = Map{};
}

void freeUniverseMaps(int universe)
{
    for (size_t i = 0; i < s_maps.size(); i++)
        if (s_maps[i].map && s_maps[i].universe == universe)
            freeMap(i);
}

// Finds the map through the universe itself, so temporary maps, which are linked to none, are
// reached only by handle.
D3SuperMap* universeMap(int universe)
{
    D3Universe* u = universeOf(universe);
    return u ? u->superMap : nullptr;
}

bool validUniverse(int index)
{
    return index >= 0 && index < D3_UNIVERSES;
}

// Runs f with universe u current, the previous one selected again quietly afterwards.
template <class F>
void inUniverse(int u, F f)
{
    // When the switch fails, f does not run and nothing needs switching back. When u is current
    // already, no selection is made at all.
    const int before = d3_CurrentUniverse;
    if (u != before && !d3_SelectUniverse(u, 1))
        return;
    f();
    if (u != before)
        d3_SelectUniverse(before, 1);
}

// Carries the caller's callback and user pointer through the single user pointer of
// d3_ForEachObject. It lives on the stack of the hook, which is enough because it is needed only
// during that walk.
struct Walk {
    int (*cb)(uint32_t, void*);
    void* user;
};

// The entries are lambdas without captures, so they convert to plain function pointers. They
// resolve handles through obj first: a dead one gives 0, false, null or the default, or the call
// does nothing. Where a parent or root may be 0 for none, a nonzero handle that is dead is refused
// and not taken as none.
void fill()
{
    D3ModelHooks& h = d3_ModelHooks;
    h.selectUniverse = [](int index, int keep) {
        int before = d3_CurrentUniverse;
        d3_SelectUniverse(index, keep);
        return before;
    };
    h.findObject = [](uint32_t root, const char* name) -> uint32_t {
        if (!name)
            return 0;
        D3SceneObject* r = root ? obj(root) : nullptr;
        if (root && !r)
            return 0;
        // D3M_ONLY is added only when a root was given. With root 0 the engine gets a null root
        // and the mask without it.
        return d3mb_Handle(d3_FindObject(r, D3M_ALL | (r ? uint32_t(D3M_ONLY) : 0u), nullptr, name));
    };
    h.worldPosition = d3mb_WorldPosition;
    h.localPosition = [](uint32_t node, float out[3]) {
        D3SceneObject* o = obj(node);
        if (!o)
            return false;
        out[0] = o->position.x, out[1] = o->position.y, out[2] = o->position.z;
        return true;
    };
    h.createMesh = [](uint32_t parent, const float pos[3], const char* mesh) -> uint32_t {
        D3SceneObject* p = parent ? obj(parent) : nullptr;
        if (parent && !p)
            return 0;
        D3Vector v{pos ? pos[0] : 0.0f, pos ? pos[1] : 0.0f, pos ? pos[2] : 0.0f};
        return d3mb_Handle(d3_CreateObject(p, &v, nullptr, mesh));
    };
    h.selectTextureSet = [](uint32_t mesh, int set) {
        if (D3SceneObject* o = obj(mesh))
            SelectTextureSet(o, nullptr, set, 0);
    };
    // Stores id twice, in the engine's ownerWord and in the record that bound reads. setUserWords
    // changes only the first and setBound only the second, so the two can differ after those
    // calls. A null name keeps the old one, and a long one is cut to the size of the name field.
    h.bindToObjekt = [](uint32_t node, int32_t id, const char* name) {
        D3SceneObject* o = obj(node);
        if (!o)
            return;
        o->ownerWord = uint32_t(id);
        extra(node)->bound = id;
        if (name)
            std::snprintf(o->name, sizeof o->name, "%s", name);
    };
    h.setRotation = [](uint32_t node, const float rot[3]) {
        if (D3SceneObject* o = obj(node)) {
            D3Vector v{rot[0], rot[1], rot[2]};
            d3_SetRotation(o, &v);
        }
    };
    h.setUserWords = [](uint32_t node, int32_t first, uint32_t second) {
        if (D3SceneObject* o = obj(node)) {
            o->ownerWord = uint32_t(first);
            o->ownerWord2 = second;
        }
    };
    h.nodeName = [](uint32_t node) -> const char* {
        D3SceneObject* o = obj(node);
        return o ? o->name : nullptr;
    };
    h.setNodeName = [](uint32_t node, const char* name) {
        if (D3SceneObject* o = obj(node); o && name)
            std::snprintf(o->name, sizeof o->name, "%s", name);
    };
    h.nodeType = [](uint32_t node) {
        D3SceneObject* o = obj(node);
        return o ? int(o->type) : 0;
    };
    h.nodeParent = [](uint32_t node) {
        D3SceneObject* o = obj(node);
        return o && o->parent ? d3mb_Handle(o->parent) : 0u;
    };
    h.hasDrawing = [](uint32_t node) {
        D3SceneObject* o = obj(node);
        return o && o->draw;
    };
    h.setBinding = [](uint32_t node, int32_t binding, uint8_t kind) {
        if (Extra* e = extra(node)) {
            e->binding = binding;
            e->kind = kind;
        }
    };
    h.binding = [](uint32_t node) {
        const Extra* e = peek(node);
        return e ? e->binding : -1;
    };
    h.setBound = [](uint32_t node, int32_t id) {
        if (Extra* e = extra(node))
            e->bound = id;
    };
    h.bound = [](uint32_t node) {
        const Extra* e = peek(node);
        return e ? e->bound : -1;
    };
    h.setClass = [](uint32_t node, int klasse, int klasse2) {
        if (D3SceneObject* o = obj(node)) {
            // extra cannot give null here, because obj has just found the same handle live.
            extra(node)->klasse = klasse;
            o->ownerKind = klasse;
            o->ownerState = klasse2;
            // The pick flags hold for the meshes below too: the pointer finds a building
            // or an object by the meshes it shows (points keep their own).
            setSubtreePickFlags(o->child, klasse2);
        }
    };
    h.setRemoveCallback = [](uint32_t node, void (*callback)(uint32_t)) {
        if (Extra* e = extra(node))
            e->removed = callback;
    };
    h.showTree = [](uint32_t node, int on) {
        if (D3SceneObject* o = obj(node))
            d3_ShowTree(o, on);
    };
    h.forEachObject = [](int universe, uint32_t root, int mask, int (*cb)(uint32_t, void*), void* user) {
        D3Universe* u = universeOf(universe);
        D3SceneObject* r = root ? obj(root) : nullptr;
        if (!u || !cb || (root && !r))
            return;
        Walk w{cb, user};
        d3_ForEachObject(u, r, uint32_t(mask) | (r ? uint32_t(D3M_ONLY) : 0u),
                         [](D3SceneObject* o, void* p) -> int8_t {
                             auto* w = static_cast<Walk*>(p);
                             // Any nonzero answer becomes 1 before it is narrowed to int8_t. An
                             // answer of 256 passed on directly would arrive as 0.
                             return w->cb(d3mb_Handle(o), w->user) ? 1 : 0;
                         },
                         &w);
    };
    h.freeUniverse = [] {
        // Takes the lowest index that is neither in use nor loaded. The current universe is passed
        // over even when it is empty, so the caller never gets the one that is selected now.
        for (int i = 0; i < D3_UNIVERSES; i++)
            if (!d3_Universes[i].inUse && !d3_Universes[i].loaded && i != d3_CurrentUniverse) {
                // A free universe holds no reservation, also when it was emptied by the
                // engine alone (a savegame's scene section, a cleared menu scene) after
                // one: a mark left from then would make its next scene look reserved.
                s_reserved[i] = false;
                return i;
            }
        return -1;
    };
    h.clearUniverse = [](int index) {
        if (!validUniverse(index))
            return;
        // The maps go first, while the universe's entry still holds the pointer that freeMap
        // compares and clears.
        freeUniverseMaps(index);
        d3_DeleteUniverse(index);
        // An emptied universe is free again, also when it was not the current one.
        D3Universe& u = d3_Universes[index];
        u.loaded = 0;
        u.inUse = 0;
        u.sceneFile[0] = 0;
        s_reserved[index] = false;
    };
    h.reserveUniverse = [](int index, const char* scene) {
        if (!validUniverse(index))
            return;
        D3Universe& u = d3_Universes[index];
        // inUse keeps freeUniverse from handing this universe out before its scene is loaded. The
        // scene's name is kept in sceneFile, empty for a null name.
        u.inUse = 1;
        std::snprintf(u.sceneFile, sizeof u.sceneFile, "%s", scene ? scene : "");
        s_reserved[index] = true;
    };
    h.isReserved = [](int index) { return validUniverse(index) && s_reserved[index] && d3_Universes[index].inUse; };
    h.clearReserved = [](int index) {
        if (!validUniverse(index))
            return;
        s_reserved[index] = false;
        // Ends the reservation but not the use: the universe stays taken, and only clearUniverse
        // here makes it free again.
        d3_Universes[index].inUse = 1;
    };
    h.loadScene = [](const char* path) { return path && d3_LoadScene(path, nullptr, nullptr); };
    h.hasFloor = [](int index) { return floorOf(index) != nullptr; };
    h.freeSuperMap = [](int index) { freeUniverseMaps(index); };
    h.loadGroup = [](const char* path) { return d3mb_Handle(d3_LoadGroup(path, nullptr, nullptr)); };
    h.transform = [](uint32_t node, float pos[3], float dir[3]) {
        D3SceneObject* o = obj(node);
        if (!o)
            return false;
        pos[0] = o->position.x, pos[1] = o->position.y, pos[2] = o->position.z;
        dir[0] = o->rotation.x, dir[1] = o->rotation.y, dir[2] = o->rotation.z;
        return true;
    };
    h.setTransform = [](uint32_t node, const float pos[3], const float dir[3]) {
        if (D3SceneObject* o = obj(node)) {
            const D3Vector p{pos[0], pos[1], pos[2]}, r{dir[0], dir[1], dir[2]};
            d3_SetPosition(o, &p);
            d3_SetRotation(o, &r);
        }
    };
    h.createModel = [](int universe, const char* model, const float pos[3], const float rot[3]) -> uint32_t {
        if (!model || !*model || !validUniverse(universe))
            return 0;
        const D3Vector p{pos ? pos[0] : 0.0f, pos ? pos[1] : 0.0f, pos ? pos[2] : 0.0f};
        const D3Vector r{rot ? rot[0] : 0.0f, rot ? rot[1] : 0.0f, rot ? rot[2] : 0.0f};
        uint32_t made = 0;
        // The object is created without a parent, so it lands in whichever universe is current;
        // hence the switch around the call. If the switch fails, made stays 0 and the caller gets
        // no handle.
        inUniverse(universe, [&] { made = d3mb_Handle(d3_CreateObject(nullptr, &p, &r, model)); });
        return made;
    };
    h.refreshFloor = [](int universe) {
        // A negative index is turned into the current one here, because validUniverse and
        // inUniverse both need a real index.
        if (universe < 0)
            universe = d3_CurrentUniverse;
        if (validUniverse(universe) && floorOf(universe))
            inUniverse(universe, [] { d3fl_Refresh(0); });
    };
    h.floorCellPoint = [](int x, int y, float out[3]) {
        const D3Floor* f = d3_Work.floor;
        if (!f || !f->heights || x < 0 || y < 0 || x >= f->size || y >= f->size)
            return false;
        // Heights lie row by row: on a floor of size 64, cell (3, 2) is entry 2 * 64 + 3 = 131.
        // The point is the origin plus x steps along xAxis, y steps along zAxis and the height
        // along yAxis, so a cell's y runs along the floor and not upwards.
        const float hgt = float(f->heights[y * f->size + x]);
        out[0] = f->origin.x + float(x) * f->xAxis.x + float(y) * f->zAxis.x + hgt * f->yAxis.x;
        out[1] = f->origin.y + float(x) * f->xAxis.y + float(y) * f->zAxis.y + hgt * f->yAxis.y;
        out[2] = f->origin.z + float(x) * f->xAxis.z + float(y) * f->zAxis.z + hgt * f->yAxis.z;
        return true;
    };
    h.meshCorners = [](uint32_t node, float mn[3], float mx[3]) {
        D3SceneObject* o = obj(node);
        if (!o || !o->draw)
            return false;
        // The box is asked for with the identity matrix in place of the node's own placement, and
        // for the first level of detail only.
        D3Matrix identity;
        d3_MatrixIdentity(&identity);
        D3MeshInstance* inst = d3_GetWorldBox(o, &o->draw->lod[0], &identity);
        if (!inst)
            return false;
        for (int k = 0; k < 3; k++) {
            // Starting from the infinities lets the first corner set both bounds, whatever its
            // sign. Starting from zero would pull the origin into the box.
            mn[k] = INFINITY;
            mx[k] = -INFINITY;
        }
        for (const D3Vector& c : inst->corners) {
            const float v[3] = {c.x, c.y, c.z};
            for (int k = 0; k < 3; k++) {
                mn[k] = std::fmin(mn[k], v[k]);
                mx[k] = std::fmax(mx[k], v[k]);
            }
        }
        return true;
    };
    h.removeNode = [](uint32_t node) {
        if (D3SceneObject* o = obj(node))
            d3_RemoveObject(o);
    };
    h.nodeFlags = [](uint32_t node) {
        const Extra* e = peek(node);
        return e ? e->flags : 0u;
    };
    h.setNodeFlags = [](uint32_t node, uint32_t flags) {
        if (Extra* e = extra(node))
            e->flags = flags;
    };
    h.floorView = [](int universe, D3FloorView* out) {
        D3Floor* f = floorOf(universe);
        if (!f || !out)
            return false;
        out->size = f->size;
        out->texMap = f->texture;
        // The view has eight layer places. Where the floor has fewer layers, the rest get an empty
        // string, so the caller can read all eight.
        for (int i = 0; i < 8; i++)
            out->layer[i] = i < D3FL_LAYERS ? f->layerNames[i] : "";
        out->origin[0] = f->origin.x, out->origin[1] = f->origin.y, out->origin[2] = f->origin.z;
        out->cellX = f->xAxis.x;
        out->cellZ = f->zAxis.z;
        return true;
    };
    // Makes a map over the universe's floor; without a floor there is none. With own the map
    // becomes the universe's and goes when the universe is cleared. Otherwise it is temporary and
    // lasts until deleteSuperMap or d3mb_Remove.
    h.createSuperMap = [](int universe, int cells, bool own) -> uint32_t {
        D3Floor* f = floorOf(universe);
        D3Universe* u = universeOf(universe);
        if (!f || !u)
            return 0;
        D3SuperMap* m = d3sm_Create(f, cells, 2);
        if (!m)
            return 0;
        // The index is worked out from the pointer, so that a negative argument, which means the
        // current universe, is stored as its real number.
        const int index = int(u - d3_Universes);
        if (own) {
            // The new map is not in s_maps yet, so this frees only the universe's earlier maps. It
            // has to come before the link is set and the entry is added, or the new map would be
            // freed with them.
            freeUniverseMaps(index);
            u->superMap = m;
        }
        s_maps.push_back(Map{m, own ? index : -1});
        // The size after the insertion is the new index plus one, so the first map gets handle 1
        // and 0 stays free for failure. Freed entries are not filled again, so an old handle does
        // not come to name a newer map while the table lasts.
        return uint32_t(s_maps.size());
    };
    h.deleteSuperMap = [](uint32_t map) {
        if (mapOf(map))
            freeMap(map - 1);
    };
    h.buildSuperMap = [](int index) {
        if (D3SuperMap* m = universeMap(index))
            d3sm_Build(m, floorOf(index));
    };
    h.cellAt = [](int universe, const float pos[3], int* x, int* y) {
        D3SuperMap* m = universeMap(universe);
        D3Vector p{pos[0], pos[1], pos[2]};
        return m && d3sm_3D2SuperMap(m, &p, x, y, nullptr);
    };
    h.occupancy = [](uint32_t map, int x, int y) {
        D3SuperMap* m = mapOf(map);
        if (!m || !m->entries || x < 0 || y < 0 || x >= m->size || y >= m->size)
            return -1;
        return int(d3sm_Class(m, x, y));
    };
    h.setOccupancy = [](uint32_t map, int x, int y, int value) {
        D3SuperMap* m = mapOf(map);
        // A cell is D3SM_WORDS words and its first word is the class, which is all that changes
        // here. With seven words and a size of 128, cell (5, 2) begins at word (2 * 128 + 5) * 7 =
        // 1827.
        if (m && m->entries && x >= 0 && y >= 0 && x < m->size && y < m->size)
            m->entries[(y * m->size + x) * D3SM_WORDS] = value;
    };
    // out must have room for 2 * max bytes, as each cell takes a column byte and a row byte. The
    // way begins with the starting cell, and one longer than max cells is cut off there. The
    // search writes into the words of the map's cells, so it changes the map although it leaves
    // the classes alone.
    h.findPath = [](uint32_t map, int fromX, int fromY, int toX, int toY, uint8_t* out, int max) {
        D3SuperMap* m = mapOf(map);
        if (!m || !out || max <= 0)
            return -1;
        PathBuffer b{0, max, out};
        if (path_FindPath(&b, m, fromX, fromY, toX, toY, 3) < 0 || b.count <= 0)
            return -1;
        return int(b.count);
    };
    h.objectToWorld = [](uint32_t node, const float local[3], float out[3]) {
        D3SceneObject* o = obj(node);
        if (!o)
            return false;
        D3Vector l{local[0], local[1], local[2]}, w;
        d3_LocalToWorld(o, &l, &w);
        out[0] = w.x, out[1] = w.y, out[2] = w.z;
        return true;
    };
    h.createGroup = [](uint32_t parent, const char* name) -> uint32_t {
        D3SceneObject* p = parent ? obj(parent) : nullptr;
        if ((parent && !p) || !name)
            return 0;
        D3SceneObject* g = d3_SpawnObject(D3_GROUP, name);
        if (!g)
            return 0;
        d3_AttachObject(p, g);
        return d3mb_Handle(g);
    };
    h.setParent = [](uint32_t node, uint32_t parent) {
        D3SceneObject* o = obj(node);
        D3SceneObject* p = parent ? obj(parent) : nullptr;
        if (!o || (parent && !p))
            return;
        // Position and rotation count from the parent. They are copied before the move and set
        // again after it, so the node keeps the same numbers under its new parent and its place in
        // the world follows that parent.
        const D3Vector pos = o->position, rot = o->rotation;
        if (!d3_Reparent(o, p))
            return;
        d3_SetPosition(o, &pos);
        d3_SetRotation(o, &rot);
    };
    h.firstChild = [](uint32_t node) {
        D3SceneObject* o = obj(node);
        return o && o->child ? d3mb_Handle(o->child) : 0u;
    };
    h.nextSibling = [](uint32_t node) {
        D3SceneObject* o = obj(node);
        return o ? d3mb_Handle(d3_NextSibling(o)) : 0u;
    };
    h.localRotation = [](uint32_t node, float out[3]) {
        D3SceneObject* o = obj(node);
        if (!o)
            return false;
        out[0] = o->rotation.x, out[1] = o->rotation.y, out[2] = o->rotation.z;
        return true;
    };
    h.setPosition = [](uint32_t node, const float pos[3]) {
        if (D3SceneObject* o = obj(node)) {
            D3Vector v{pos[0], pos[1], pos[2]};
            d3_SetPosition(o, &v);
        }
    };
    h.nodeClass = [](uint32_t node) {
        const Extra* e = peek(node);
        return e ? e->klasse : -1;
    };
    h.universeFlags = [](int universe) {
        D3Floor* f = floorOf(universe);
        return f ? int(f->flags) : 0;
    };
    h.superMapSize = [](int universe) {
        D3SuperMap* m = universeMap(universe);
        return m ? m->size : 0;
    };
    h.cellToWorld = [](int universe, int x, int y, float out[3]) {
        D3SuperMap* m = universeMap(universe);
        D3Vector w;
        if (!m || !d3sm_CellToWorld(m, x, y, &w))
            return false;
        out[0] = w.x, out[1] = w.y, out[2] = w.z;
        return true;
    };
    // The narrow form of setClass: ownerState and the pick flags of the nodes below stay as they
    // are.
    h.setClassValue = [](uint32_t node, int klasse) {
        if (D3SceneObject* o = obj(node)) {
            extra(node)->klasse = klasse;
            o->ownerKind = klasse;
        }
    };
    h.saveTownScene = d3ss_Save;
    h.loadTownScene = d3ss_Load;
    h.checkTownScene = d3ss_Check;
    d3_CharacterNodeHooks.handleOf = d3mb_Handle;
    d3_CharacterNodeHooks.objectOf = d3mb_Object;
}

} // namespace

uint32_t d3mb_Handle(D3SceneObject* object)
{
    // No handle is given out before the install. Without gone in place nothing would erase the
    // entry when the object is freed, and the handle would lead to a dead object.
    if (!object || !s_installed)
        return 0;
    s_live[object->serial] = object;
    return object->serial;
}

bool d3mb_WorldPosition(uint32_t node, float out[3])
{
    D3SceneObject* o = d3mb_Object(node);
    if (!o)
        return false;
    D3Vector w;
    // The position counts from the parent, so it is carried to the world from the parent's space
    // and not from the node's own.
    d3_ParentToWorld(o, &o->position, &w);
    out[0] = w.x, out[1] = w.y, out[2] = w.z;
    return true;
}

D3SceneObject* d3mb_Object(uint32_t node)
{
    auto it = s_live.find(node);
    return it == s_live.end() ? nullptr : it->second;
}

void d3mb_Install()
{
    // The notice is hooked in only once. A second time would save gone as its own predecessor, and
    // the first freed object would then make it call itself without end.
    if (!s_installed) {
        s_installed = true;
        s_previousGone = d3_ObjectGone;
        d3_ObjectGone = gone;
    }
    // Filled on every call: an install after the tables were emptied fills them again.
    fill();
    d3mb_FillNodeHooks();
}

void d3mb_Remove()
{
    if (!s_installed)
        return;
    // Maps are freed while the universes' entries can still be compared, so no universe keeps a
    // pointer to a destroyed map.
    for (size_t i = 0; i < s_maps.size(); i++)
        if (s_maps[i].map)
            freeMap(i);
    s_maps.clear();
    d3mb_FreeNodes();
    std::memset(s_reserved, 0, sizeof s_reserved);
    // The handles are dropped without running the removal callbacks. Those belong to freed
    // objects, and the objects here live on in the engine.
    s_live.clear();
    s_extra.clear();
    d3_ObjectGone = s_previousGone;
    s_previousGone = nullptr;
    d3_ModelHooks = D3ModelHooks{};
    d3_CharacterNodeHooks = D3CharacterNodeHooks{};
    s_installed = false;
}
