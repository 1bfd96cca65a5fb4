/*
 * Keeps the scene objects with their parent and sibling links, the separate universes they live
 * in, and the start and stop of the engine. One universe is current: its list ends lie in the
 * sentinels d3_Head and d3_Tail and its environment in d3_Work, while the others are parked in
 * their slots of d3_Universes. d3_SelectUniverse saves the one and loads the other. Root lists of
 * different universes end at the same two sentinels, whereas child lists end in null. Teardown
 * works on the current state, so another universe is selected for it and the previous one
 * restored. d3_Init has to run first, and d3_Exit empties the universes before the shared caches
 * go.
 */
#include "units/d3/d3_engine.h"
#include "units/d3/d3_notice_hooks.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/display.h"
#include "base/memory.h"
#include "sound/d3snd_source.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_events.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_lights.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_particles.h"
#include "units/d3/d3_shadows.h"
#include "units/d3/d3_sky.h"
#include "units/d3/d3_soundlink.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"

D3Settings d3_Settings;
D3Universe d3_Universes[D3_UNIVERSES];
int d3_CurrentUniverse;
// Points at the slot numbered d3_CurrentUniverse; the two change together. While a slot is current
// its list and environment fields are old copies, and the live values are in the sentinels and
// d3_Work.
D3Universe* d3_Universe = &d3_Universes[0];
D3WorkState d3_Work;
D3SceneObject* d3_ActiveCamera;
D3SceneObject d3_Head;
D3SceneObject d3_Tail;
// Called from disposeOne when the children, light and draw data are gone but the record can still
// be read.
void (*d3_ObjectGone)(D3SceneObject* object) = nullptr;
int d3_Running;
D3SuperMap* d3_ShadowMap;
uint32_t d3_FrameCounter;
int d3_RenderLock;
int d3_TextureReduction;

namespace {

uint32_t nextSerial;

// Indexed by object type, 0 to 8, so the order must follow the type values.
constexpr uint32_t typeBits[9] = {D3M_POINT, D3M_HIDDEN, D3M_GROUP, D3M_CAMERA, D3M_MESH,
                                  D3M_LIGHT, D3M_FLICKER, D3M_DIRLIGHT, D3M_SHADOWLIGHT};

inline bool typeInMask(int type, uint32_t mask)
{
    return type >= 0 && type <= 8 && (typeBits[type] & mask);
}

inline bool isEnd(const D3SceneObject* o) { return !o || o == &d3_Tail; }

// Copies the live list ends into the slot. walk needs this before it reads u->first of the current
// universe.
void saveLists(D3Universe* u)
{
    u->first = d3_Head.next;
    u->last = d3_Tail.prev;
    u->firstSystem = d3_Work.firstSystem;
    u->lastSystem = d3_Work.lastSystem;
}

void saveWork(D3Universe* u)
{
    saveLists(u);
    u->floor = d3_Work.floor;
    u->sky = d3_Work.sky;
    u->suspend = d3_Work.suspend;
    std::memcpy(u->ambient, d3_Work.ambient, sizeof u->ambient);
    std::memcpy(u->second, d3_Work.second, sizeof u->second);
    std::memcpy(u->presets, d3_Work.presets, sizeof u->presets);
    u->fogColour = d3_Work.fogColour;
    u->fogStart = d3_Work.fogStart;
    u->fogEnd = d3_Work.fogEnd;
    std::memcpy(u->fog, d3_Work.fog, sizeof u->fog);
    u->megaCam = d3_Work.megaCam;
    // The camera's place is kept apart from the object, and d3_SelectUniverse puts the camera back
    // there on return.
    if (u->megaCam) {
        u->camPosition = u->megaCam->position;
        u->camRotation = u->megaCam->rotation;
    }
}

void loadWork(const D3Universe* u)
{
    // Setting the outer links is enough: the first root's prev and the last root's next already
    // point at the shared sentinels.
    d3_Head.next = u->first;
    d3_Tail.prev = u->last;
    d3_Work.firstSystem = u->firstSystem;
    d3_Work.lastSystem = u->lastSystem;
    d3_Work.floor = u->floor;
    d3_Work.sky = u->sky;
    d3_Work.suspend = u->suspend;
    std::memcpy(d3_Work.ambient, u->ambient, sizeof u->ambient);
    std::memcpy(d3_Work.second, u->second, sizeof u->second);
    std::memcpy(d3_Work.presets, u->presets, sizeof u->presets);
    d3_Work.fogColour = u->fogColour;
    d3_Work.fogStart = u->fogStart;
    d3_Work.fogEnd = u->fogEnd;
    std::memcpy(d3_Work.fog, u->fog, sizeof u->fog);
    d3_Work.megaCam = u->megaCam;
}

void emptyRootList()
{
    d3_Head.next = &d3_Tail;
    d3_Tail.prev = &d3_Head;
}

// Ambient 200, everything else of the light environment 0, the presets copies of it.
void defaultLights(float* ambient, float* second, D3FogEntry* fog, D3LightPreset* presets)
{
    for (int i = 0; i < 3; i++) {
        ambient[i] = 200.0f;
        second[i] = 0.0f;
    }
    std::memset(fog, 0, 6 * sizeof(D3FogEntry));
    for (int p = 0; p < 7; p++) {
        std::memcpy(presets[p].ambient, ambient, 3 * sizeof(float));
        std::memcpy(presets[p].second, second, 3 * sizeof(float));
        std::memcpy(presets[p].fog, fog, 6 * sizeof(D3FogEntry));
    }
}

// Walks one list from start (step 2 of the traversal); Visit returns the callback's verdict.
template <class Visit>
int walkList(D3SceneObject* start, uint32_t mask, Visit visit)
{
    // Goes depth first without recursion, parent before children. A verdict of 0 ends the whole
    // walk, a negative one skips the object's children, and a positive one goes on. For A with
    // children B and C, and D under B, the order is A, B, D, C. The object's links are read after
    // the visit, so a visitor must not free the object it is given.
    const bool only = mask & D3M_ONLY;
    D3SceneObject* o = start;
    int depth = 0;
    for (;;) {
        bool descend = true;
        if (typeInMask(o->type, mask)) {
            int r = visit(o);
            if (r == 0) return 0;
            if (r < 0) descend = false;
        }
        if (descend && o->child) {
            o = o->child;
            depth++;
            continue;
        }
        // Looks for the next object: a sibling if there is one, otherwise one level up and again.
        // depth counts the levels below start, so the climb stops at start's own list and never
        // reaches its parent.
        for (;;) {
            if (depth == 0 && only) return 1;
            D3SceneObject* n = o->next;
            // An object with the root flag starts a tree of its own and ends this list, just as
            // null does.
            if (n && !(n->flagsA & D3A_ROOT)) {
                o = n;
                break;
            }
            if (depth == 0) return 1;
            o = o->parent;
            depth--;
        }
    }
}

template <class Visit>
int walk(D3Universe* universe, D3SceneObject* object, uint32_t mask, Visit visit)
{
    // A mask without a type bit visits nothing and returns 0, the same result as a walk that was
    // stopped.
    if (!(mask & D3M_ALL)) return 0;
    // With an object given, the universe argument is ignored and the walk covers the object's
    // subtree and its later siblings, unless D3M_ONLY is set.
    if (object) return walkList(object, mask, visit);
    D3Universe* u = universe ? universe : d3_Universe;
    if (u == d3_Universe) saveLists(u);
    for (D3SceneObject* o = u->first; !isEnd(o);) {
        D3SceneObject* n = o->next;
        if (!walkList(o, mask, visit)) return 0;
        o = n;
    }
    return 1;
}

void disposeSystemsOf(D3SceneObject* owner, D3ParticleSystem* first)
{
    // The next system is read first because d3par_Dispose may end the life of this one.
    for (D3ParticleSystem* ps = first; ps;) {
        D3ParticleSystem* n = ps->next;
        if (ps->object.parent == owner) d3par_Dispose(ps);
        ps = n;
    }
}

void disposeChain(D3SceneObject* o);

// Frees one object with its subtree (not its following siblings).
void disposeOne(D3SceneObject* o)
{
    // The object's own dispose callback comes first, while children, events and draw data are
    // still there for it.
    if (o->draw && o->draw->dispose) o->draw->dispose(o);
    d3e_FreeTable(o->events);
    o->events = nullptr;
    // A hidden object gets its real type back, or the shadow light test below would miss a hidden
    // light.
    if (o->type == D3_HIDDEN) o->type = o->realType;
    disposeSystemsOf(o, d3_Work.firstSystem);
    d3_FreeObjectAnim(o);
    if (o->flagsA & D3A_LINKED) d3_UnlinkObject(o);
    // Meshes keep shadows made by this light, so they give them up before the light's record goes.
    // The walk covers the current universe, hence the switch in d3_DisposeObject.
    if (o->type == D3_SHADOWLIGHT)
        walk(nullptr, nullptr, D3M_MESH | D3M_HIDDEN, [o](D3SceneObject* m) {
            d3s_ReleaseLightShadows(m, o);
            return 1;
        });
    if (o->flagsB & D3B_SHADOW) d3s_ReleaseObjectShadows(o);
    m_free(o->light);
    o->light = nullptr;
    // Pointers the engine keeps must not outlive the record.
    if (o == d3_ActiveCamera) d3_ActiveCamera = nullptr;
    if (o == d3_Work.megaCam) d3_Work.megaCam = nullptr;
    // The child list is cut off first. The children still point to this record as their parent, so
    // it is freed after them.
    D3SceneObject* child = o->child;
    o->child = nullptr;
    if (child) disposeChain(child);
    d3snd_Detach(o->sound);
    o->sound = nullptr;
    d3_FreeDrawData(o);
    if (d3_ObjectGone) d3_ObjectGone(o);
    if (d3_NoticeHooks.objectFreed) d3_NoticeHooks.objectFreed(o);
    if (d3_NoticeHooks.recordFreed) d3_NoticeHooks.recordFreed(o);
    m_free(o);
}

// Frees an object and every following object of its list up to a root-level one.
void disposeChain(D3SceneObject* o)
{
    // The follower is read before the record is freed. For a root the next root ends the loop, so
    // one tree goes; for a child its later siblings go as well.
    D3SceneObject* n = o->next;
    disposeOne(o);
    while (n && !(n->flagsA & D3A_ROOT)) {
        D3SceneObject* after = n->next;
        disposeOne(n);
        n = after;
    }
}

void disposeRoots()
{
    for (D3SceneObject* o = d3_Head.next; !isEnd(o);) {
        D3SceneObject* n = o->next;
        d3_DisposeObject(o);
        o = n;
    }
    emptyRootList();
}

void disposeSystems()
{
    while (D3ParticleSystem* ps = d3_Work.firstSystem) {
        D3ParticleSystem* n = ps->next;
        d3par_Dispose(ps);
        if (d3_Work.firstSystem == ps) d3_Work.firstSystem = n;   // never loop
    }
    d3_Work.lastSystem = nullptr;
}

void disposeEnvironment(D3Universe* slot)
{
    // Floor and sky come from d3_Work but the event table from the slot, as saveWork and loadWork
    // do not move events. slot must therefore be the current universe.
    d3fl_Free(d3_Work.floor);
    d3_Work.floor = nullptr;
    d3sky_Dispose(d3_Work.sky);
    d3_Work.sky = nullptr;
    d3e_FreeTable(slot->events);
    slot->events = nullptr;
}

// Runs fn with universe n current (selected quietly), then selects the previous one again
// and gives it back its active camera.
template <class Fn>
void inUniverse(int n, Fn fn)
{
    int previous = d3_CurrentUniverse;
    // Selecting a universe makes its megaCam active, so a different camera in use before has to be
    // remembered here.
    D3SceneObject* camera = d3_ActiveCamera;
    d3_SelectUniverse(n, 1);
    fn();
    d3_SelectUniverse(previous, 1);
    if (camera && camera != d3_ActiveCamera) d3_SetActiveCamera(camera);
}

}  // namespace

int d3_UniverseNumber(const D3Universe* slot)
{
    // A pointer outside the array gives -1, and d3_DisposeObject then frees the object without
    // switching.
    if (slot < d3_Universes || slot >= d3_Universes + D3_UNIVERSES) return -1;
    return static_cast<int>(slot - d3_Universes);
}

int d3_TypeInMask(int type, uint32_t mask) { return typeInMask(type, mask); }

int d3_ForEachObject(D3Universe* universe, D3SceneObject* object, uint32_t mask, D3ObjectProc callback,
                     void* user)
{
    // The callback's result goes to walkList as its verdict: 0 stops, a negative value skips the
    // children.
    return walk(universe, object, mask, [=](D3SceneObject* o) { return int(callback(o, user)); });
}

int d3_ForEachObjectCall(D3Universe* universe, D3SceneObject* object, uint32_t mask,
                         D3ObjectCall callback)
{
    return walk(universe, object, mask, [=](D3SceneObject* o) {
        callback(o);
        return 1;
    });
}

D3SceneObject* d3_NextSibling(D3SceneObject* object)
{
    if (!object) return nullptr;
    D3SceneObject* n = object->next;
    // Between roots the search goes on to the next object with the root flag, and the tail
    // sentinel is turned into null for the caller.
    if (object->flagsA & D3A_ROOT) {
        while (!isEnd(n) && !(n->flagsA & D3A_ROOT)) n = n->next;
        if (n == &d3_Tail) return nullptr;
    }
    return n;
}

void d3_InvalidateObject(D3SceneObject* object, int full)
{
    if (!object) return;
    // Without full only the relative matrix is marked out of date; with full the world matrix is
    // too, and computeWorldBox, for one, then works it out again.
    uint8_t clearC = full ? (D3C_RELOK | D3C_WORLDOK) : D3C_RELOK;
    walkList(object, D3M_ALL, [clearC](D3SceneObject* o) {
        o->flagsA |= D3A_DIRTY;
        o->flagsC &= ~clearC;
        return 1;
    });
}

void d3_InvalidateUniverse(int full)
{
    uint8_t clearC = full ? (D3C_RELOK | D3C_WORLDOK) : D3C_RELOK;
    walk(nullptr, nullptr, D3M_ALL, [clearC](D3SceneObject* o) {
        o->flagsA |= D3A_DIRTY;
        o->flagsC &= ~clearC;
        return 1;
    });
    // Sky and floor are not in the object list and need their own mark.
    if (d3_Work.sky) d3sky_Reset(d3_Work.sky, 0);
    if (d3_Work.floor) d3_Work.floor->flags |= 1;
}

// ---- universes

int d3_InitUniverse(D3Universe* slot)
{
    // A slot that still has objects or particle systems is refused, since their lists would be
    // lost. A first of &d3_Tail counts as empty, as an emptied universe is saved that way.
    if (!slot || (slot->first && slot->first != &d3_Tail) || slot->firstSystem) return 0;
    D3SceneObject* cam = d3_SpawnObject(D3_CAMERA, "MegaCam");
    if (!cam) return 0;
    D3Vector pos = {0.0f, 0.0f, -256.0f}, rot = {0.0f, 0.0f, 0.0f};
    d3_SetPosition(cam, &pos);
    d3_SetRotation(cam, &rot);
    slot->camPosition = pos;
    slot->camRotation = rot;
    // Linked by hand, because d3_LinkObject would put the camera into the list of the current
    // universe, which need not be this slot. The universe pointer set by d3_SpawnObject is
    // corrected for the same reason.
    cam->flagsA |= D3A_ROOT | D3A_LINKED;
    cam->universe = slot;
    cam->prev = &d3_Head;
    cam->next = &d3_Tail;
    slot->first = slot->last = cam;
    slot->megaCam = cam;
    slot->firstSystem = slot->lastSystem = nullptr;
    slot->floor = nullptr;
    slot->superMap = nullptr;
    slot->sky = nullptr;
    defaultLights(slot->ambient, slot->second, slot->fog, slot->presets);
    slot->fogColour = 0;
    slot->fogStart = slot->fogEnd = 0.0f;
    slot->suspend = 0;
    return 1;
}

int d3_SelectUniverse(int number, int quiet)
{
    if (number < 0 || number >= D3_UNIVERSES) return 0;
    if (number == d3_CurrentUniverse) return 1;
    // The old universe must be saved before loadWork overwrites the sentinels and d3_Work.
    saveWork(d3_Universe);
    D3Universe* slot = &d3_Universes[number];
    // A null first means the slot was never set up, so universes come into being on their first
    // selection.
    if (!slot->first) d3_InitUniverse(slot);
    loadWork(slot);
    // The active camera belongs to the universe being left; the new one's megaCam takes over below
    // if it has one.
    d3_ActiveCamera = nullptr;
    d3_CurrentUniverse = number;
    d3_Universe = slot;
    if (D3SceneObject* cam = d3_Work.megaCam) {
        D3Vector pos = slot->camPosition, rot = slot->camRotation;
        d3_SetPosition(cam, &pos);
        d3_SetRotation(cam, &rot);
        d3_SetActiveCamera(cam);
    }
    // A quiet switch leaves the shadow map and fog alone. inUniverse depends on this, as it comes
    // straight back.
    if (!quiet) {
        // The one shadow map serves universes without a floor. It is rebuilt for the new objects,
        // or made anew with the objects' shadows invalidated; with a floor it is destroyed.
        if (!d3_Work.floor) {
            if (d3_ShadowMap) {
                d3sm_Build(d3_ShadowMap, nullptr);
            } else {
                d3_ShadowMap = d3sm_Create(nullptr, -d3s_MapSize, 1);
                walk(nullptr, nullptr, D3M_MESH | D3M_HIDDEN, [](D3SceneObject* o) {
                    d3s_InvalidateObjectShadows(o);
                    return 1;
                });
            }
        } else {
            d3sm_Destroy(d3_ShadowMap);
            d3_ShadowMap = nullptr;
        }
        d3_SetFog(slot->fogStart, slot->fogEnd, slot->fogColour);
    }
    return 1;
}

void d3_ClearUniverse()
{
    disposeRoots();
    disposeSystems();
    disposeEnvironment(d3_Universe);
    defaultLights(d3_Work.ambient, d3_Work.second, d3_Work.fog, d3_Work.presets);
    d3_Work.megaCam = nullptr;
    d3_CreateCameras();
    d3_Work.suspend = 0;
    // These are the slot's copies. The live list stays in the sentinels, and saveLists writes the
    // ends here again at the next walk or switch.
    d3_Universe->first = d3_Universe->last = nullptr;
    d3_Universe->loaded = 0;
    d3_Universe->inUse = 0;
    d3_Universe->sceneFile[0] = 0;
}

int d3_DeleteUniverse(int number)
{
    if (number < 0 || number >= D3_UNIVERSES) return 0;
    if (number == d3_CurrentUniverse) {
        d3_ClearUniverse();
        return 1;
    }
    D3Universe* slot = &d3_Universes[number];
    if (!slot->first) return 1;
    // Switching back saves the emptied state into the slot, so its first becomes &d3_Tail and not
    // null.
    inUniverse(number, [slot] {
        disposeRoots();
        disposeSystems();
        disposeEnvironment(slot);
        d3_Work.suspend = 0;
        d3_Work.megaCam = nullptr;
    });
    return 1;
}

int d3_MoveToUniverse(D3SceneObject* object, D3Universe* from, D3Universe* to)
{
    // Only a root can move; a child would leave its parent with a link into another universe.
    if (!object || !from || !to || object->parent) return 0;
    if (from == to) return 1;
    const bool fromCurrent = from == d3_Universe;
    // The ends of the current list go to the slot, the move is made there, and loadWork below
    // brings the changed ends back.
    if (fromCurrent) saveWork(from);
    // The object must really be in the list of from; otherwise nothing is changed and the result
    // is 0.
    D3SceneObject* o = from->first;
    while (!isEnd(o) && o != object) o = o->next;
    if (o != object) return 0;
    // The sentinels belong to the current universe: a list end is kept in the slot.
    if (object->prev == &d3_Head || !object->prev)
        from->first = object->next ? object->next : &d3_Tail;
    else
        object->prev->next = object->next;
    if (object->next == &d3_Tail || !object->next)
        from->last = object->prev ? object->prev : &d3_Head;
    else
        object->next->prev = object->prev;
    if (fromCurrent) loadWork(from);

    D3ParticleSystem* systems = fromCurrent ? d3_Work.firstSystem : from->firstSystem;
    // The whole subtree changes universe, but its particle systems stay behind and are disposed
    // of.
    walkList(object, D3M_ALL | D3M_ONLY, [&](D3SceneObject* x) {
        x->universe = to;
        for (D3ParticleSystem* ps = systems; ps;) {
            D3ParticleSystem* n = ps->next;
            if (ps->object.parent == x) {
                // The local head steps past a system about to go, so the search for the next
                // object starts at a living one.
                if (ps == systems) systems = n;
                d3par_Dispose(ps);
            }
            ps = n;
        }
        return 1;
    });

    const bool toCurrent = to == d3_Universe;
    if (toCurrent)
        saveWork(to);
    else if (!to->first)
        d3_InitUniverse(to);
    object->next = &d3_Tail;
    // The object is added at the end. In an empty list it becomes first and last, with both
    // sentinels as neighbours.
    if (isEnd(to->first) || to->first == nullptr) {
        object->prev = &d3_Head;
        to->first = object;
    } else {
        object->prev = to->last;
        to->last->next = object;
    }
    to->last = object;
    if (toCurrent) loadWork(to);
    return 1;
}

// ---- objects

D3SceneObject* d3_SpawnObject(int type, const char* name)
{
    auto* o = static_cast<D3SceneObject*>(m_alloc_debug(sizeof(D3SceneObject), "d3:SpawnObject"));
    if (!o) return nullptr;
    // Types above 4 are lights and need the extra record. It is made before d3_ResetObject, which
    // fills in its flicker defaults. If this allocation fails the object is still returned, with
    // no light data.
    if (type > 4) {
        o->light = static_cast<D3LightInfo*>(m_alloc_debug(sizeof(D3LightInfo), "d3:SpawnObject(lightinfo)"));
        if (o->light) o->light->flickerFactor = 1.0f;
    }
    d3_ResetObject(o);
    if (!name) name = "";
    int t = type;
    if (type > 4) {
        // Among lights the first letter of the name decides the kind, not the type passed in:
        // "sun" gives a shadow light, and "lamp" a plain one.
        switch (name[0]) {
        case 'p': t = D3_DIRLIGHT; break;
        case 'r': t = D3_FLICKER; break;
        case 's': t = D3_SHADOWLIGHT; break;
        default: t = D3_LIGHT; break;
        }
    }
    if (t == D3_FLICKER && o->light) o->light->lastFlicker = 0;
    if (t == D3_SHADOWLIGHT) o->flagsB |= D3B_SHADOW;
    o->type = t;
    o->realType = t;
    std::strncpy(o->name, name, sizeof o->name - 1);
    o->universe = d3_Universe;
    // Serials count up from 1 after d3_Init and are not given out twice in a run. The object is in
    // no list until d3_LinkObject or d3_AttachObject is called.
    o->serial = ++nextSerial;
    return o;
}

void d3_ResetObject(D3SceneObject* o)
{
    std::memset(o->pairs, 0, sizeof o->pairs);
    o->flagsA = 0x95 | (o->flagsA & D3A_WASDIRTY);
    // The links, and the sound, animation and event pointers below, are dropped without freeing or
    // unlinking anything. Use this on new records or ones already taken out of their lists.
    o->next = o->prev = o->parent = o->child = nullptr;
    o->sound = nullptr;
    o->flagsB &= 0x08 | 0x10 | 0x20 | 0x40;
    o->flagsC &= ~0x0f;
    o->flagsD &= ~0x0c;
    // Hidden is a placeholder; d3_SpawnObject and d3_CloneObject set the type afterwards. realType
    // is not touched here.
    o->type = D3_HIDDEN;
    o->ownerKind = 0;
    o->ownerState = 0;
    o->timeWord = 0;
    o->anim = nullptr;
    o->events = nullptr;
    if (D3LightInfo* l = o->light) {
        l->flickerAmount = 0.3f;
        l->flickerPeriod = 15;
        l->phaseOffset = 0.0f;
        for (D3LightPresetSlot& s : l->presets) {
            s.flickerAmount = 0.3f;
            s.flickerPeriod = 15;
        }
    }
    o->pivot = {0.0f, 0.0f, 0.0f};
    o->offset = {0.0f, 0.0f, 0.0f};
    D3Vector zero = {0.0f, 0.0f, 0.0f};
    d3_SetRotation(o, &zero);
    d3_SetPosition(o, &zero);
}

D3SceneObject* d3_CloneObject(D3SceneObject* src)
{
    if (!src) return nullptr;
    auto* c = static_cast<D3SceneObject*>(m_alloc_debug(sizeof(D3SceneObject), "d3:CloneObject"));
    if (!c) return nullptr;
    if (src->light) {
        c->light = static_cast<D3LightInfo*>(m_alloc_debug(sizeof(D3LightInfo), "d3:CloneObject(lightinfo)"));
        if (c->light) c->light->flickerFactor = 1.0f;
    }
    // Must come before the copying below, which it would otherwise wipe out.
    d3_ResetObject(c);
    // The copy's name is at most 62 characters of the source's with an underscore added: "door"
    // becomes "door_".
    std::snprintf(c->name, sizeof c->name, "%.62s_", src->name);
    c->position = src->position;
    c->extra1 = src->extra1;
    c->radius = src->radius;
    c->rotation = src->rotation;
    c->extra2 = src->extra2;
    c->pivot = src->pivot;
    c->offset = src->offset;
    if (c->light && src->light) std::memcpy(c->light->presets, src->light->presets, sizeof c->light->presets);
    std::memcpy(c->pairs, src->pairs, sizeof c->pairs);
    c->flagsA = src->flagsA;
    c->flagsB = src->flagsB;
    c->flagsC = src->flagsC;
    c->flagsD = src->flagsD;
    c->type = src->type;
    c->realType = src->realType;
    c->ownerKind = src->ownerKind;
    c->ownerState = src->ownerState;
    c->chosen = nullptr;
    // Animation, events, sound and children are not taken over, so the copy owns nothing in common
    // with its source.
    c->anim = nullptr;
    if (src->draw) {
        d3_AddObjectDrawData(c);
        if (c->draw) {
            c->draw->shadowOffset = src->draw->shadowOffset;
            c->draw->lightFactor = src->draw->lightFactor;
            // The first level of detail is attached by the stock's name, so the copy gets its own
            // instance of the mesh. The other levels stay empty.
            if (D3StockMesh* stock = src->draw->lod[0].stock)
                d3io_AttachStockToObject(c, &c->draw->lod[0], stock->name);
        }
    }
    c->flagsB &= ~D3B_NOCULL;
    // The flags copied above may say the source is in a list; the copy is in none yet.
    c->flagsA &= ~(D3A_ROOT | D3A_LINKED);
    c->flagsA |= D3A_DIRTY;
    c->universe = d3_Universe;
    c->serial = ++nextSerial;
    D3Vector pos = c->position, rot = c->rotation;
    d3_SetPosition(c, &pos);
    d3_SetRotation(c, &rot);
    return c;
}

void d3_LinkObject(D3SceneObject* o)
{
    if (!o) return;
    // The first camera linked while none is active becomes the active one.
    if (o->type == D3_CAMERA && !d3_ActiveCamera) {
        d3_SetActiveCamera(o);
        D3Vector rot = o->rotation;
        d3_SetRotation(o, &rot);
    }
    o->universe = d3_Universe;
    // Points get a universe but no place in the root list, so a walk over the universe does not
    // meet them.
    if (o->type == D3_POINT) return;
    // Goes in just before the tail sentinel. Even in an empty list d3_Tail.prev is d3_Head, so no
    // null test is needed.
    o->next = &d3_Tail;
    o->prev = d3_Tail.prev;
    d3_Tail.prev->next = o;
    d3_Tail.prev = o;
    o->flagsA |= D3A_ROOT | D3A_LINKED;
}

void d3_AttachObject(D3SceneObject* parent, D3SceneObject* o)
{
    if (!o) return;
    if (!parent) {
        o->flagsA |= D3A_ROOT;
        d3_LinkObject(o);
        return;
    }
    // The links are overwritten, so an object that is still in another list must be detached
    // first.
    o->flagsA &= ~D3A_ROOT;
    o->next = nullptr;
    if (!parent->child) {
        parent->child = o;
        o->prev = nullptr;
    } else {
        D3SceneObject* last = parent->child;
        while (last->next) last = last->next;
        last->next = o;
        o->prev = last;
    }
    o->parent = parent;
}

void d3_AppendSibling(D3SceneObject* member, D3SceneObject* o)
{
    if (!member || !o) return;
    D3SceneObject* parent = member->parent;
    if (!parent) {
        // The root list ends at the tail sentinel, not at a null link.
        o->parent = nullptr;
        o->flagsA |= D3A_ROOT;
        d3_LinkObject(o);
        return;
    }
    o->parent = parent;
    o->flagsA &= ~D3A_ROOT;
    // The search for the end starts at member, so any object of the child list will do.
    D3SceneObject* last = member;
    while (last->next) last = last->next;
    last->next = o;
    o->prev = last;
    o->next = nullptr;
}

void d3_UnlinkObject(D3SceneObject* o)
{
    if (!o) return;
    // Closes the gap in the list but does not touch the parent's child pointer; for a child use
    // d3_DetachObject. Points are never linked and just lose the flag.
    if (o->type >= 1 && o->type <= 8) {
        if (o->prev) o->prev->next = o->next;
        if (o->next) o->next->prev = o->prev;
        o->next = o->prev = nullptr;
        if (o->type == D3_CAMERA && o == d3_ActiveCamera) d3_ActiveCamera = nullptr;
    }
    o->flagsA &= ~D3A_LINKED;
}

void d3_DetachObject(D3SceneObject* o)
{
    if (!o) return;
    if (o->prev) o->prev->next = o->next;
    if (o->next) o->next->prev = o->prev;
    // A first child hands its place to the next sibling, or leaves null when it was the only one.
    if (o->parent && o->parent->child == o) o->parent->child = o->next;
    o->parent = o->next = o->prev = nullptr;
    o->flagsA &= ~D3A_LINKED;
}

void d3_DisposeObject(D3SceneObject* o)
{
    if (!o) return;
    // A child list is freed from o to its end: cut it there so the list stays whole.
    if (!(o->flagsA & D3A_ROOT) && o->parent) {
        if (o->prev)
            o->prev->next = nullptr;
        else if (o->parent->child == o)
            o->parent->child = nullptr;
    }
    // disposeOne searches the particle systems and meshes of the current universe, so an object
    // from another one is freed with its own universe selected.
    int n = d3_UniverseNumber(o->universe);
    if (n >= 0 && n != d3_CurrentUniverse)
        inUniverse(n, [o] { disposeChain(o); });
    else
        disposeChain(o);
}

void d3_FreeObjectData(D3SceneObject* o)
{
    // Gives up the shadows and meshes but keeps the record, its links and its children, so the
    // object can be given draw data again.
    if (!o) return;
    if (o->type == D3_HIDDEN) o->type = o->realType;
    if (o->type == D3_SHADOWLIGHT)
        walk(nullptr, nullptr, D3M_MESH, [o](D3SceneObject* m) {
            d3s_ReleaseLightShadows(m, o);
            return 1;
        });
    if (o->flagsB & D3B_SHADOW) d3s_ReleaseObjectShadows(o);
    d3_FreeDrawData(o);
}

void d3_AddObjectDrawData(D3SceneObject* o)
{
    if (!o || o->draw) return;
    auto* d = static_cast<D3DrawData*>(m_alloc_debug(sizeof(D3DrawData), "d3:AddObjectDrawData"));
    if (!d) return;
    for (D3MeshInstance* inst : {&d->lod[0], &d->lod[1], &d->lod[2], &d->shadow}) {
        inst->alpha = 255;
        inst->vertexCount = inst->faceCount = 0;
        inst->stock = nullptr;
        inst->owner = o;
    }
    d->levels = 0;
    d->dispose = nullptr;
    d->shadowOffset = 0.0f;
    d->lightFactor = 1.0f;
    // -1 matches no frame mark from d3_ClusterCull yet.
    d->classFrame = -1;
    d->outcode = 0x40;
    o->draw = d;
}

void d3_FreeMeshInstance(D3MeshInstance* inst)
{
    if (!inst) return;
    // Read before the stock is released, because it is the length of both rows of the texture
    // table: with 3 materials the shown entries are 0 to 2 and the held ones 3 to 5.
    const int materials = inst->stock ? inst->stock->materialCount : 0;
    if (inst->textures) {
        // The second row holds the referenced entries; the first may show an animation frame.
        D3TextureEntry** held = inst->textures + materials;
        // With an alpha below 255, or bit 0x10000 set, the held entries may be variants. They are
        // turned back first, and the entries that come back are the ones released.
        if ((inst->alpha & 0xff) != 255 || (inst->alpha & 0x10000)) {
            for (int i = 0; i < materials; i++)
                if (held[i]) inst->textures[i] = held[i] = ts_RevertVariant(held[i], 1);
        }
        for (int i = 0; i < materials; i++) ts_ReleaseTexture(held[i]);
        m_free(inst->textures);
        inst->textures = nullptr;
    }
    inst->alpha = 255;
    if (inst->owner) inst->owner->flagsB &= ~D3B_ALPHA;
    inst->vertexCount = inst->faceCount = 0;
    if (D3StockMesh* s = inst->stock) {
        // The pointer is cleared before the release callback runs, so the instance no longer
        // refers to a stock that may be gone.
        inst->stock = nullptr;
        if (s->release) s->release(s);
    }
    for (D3AnimSlot& slot : inst->slots) {
        // Gives back the reference without asking for the stream to be freed at once, so it can
        // stay in the cache.
        if (slot.stream) d3_ReleaseAnimStream(slot.stream, 0);
        slot.stream = nullptr;
    }
    inst->animated = 0;
}

void d3_FreeDrawData(D3SceneObject* o)
{
    if (!o || !o->draw) return;
    D3DrawData* d = o->draw;
    for (D3MeshInstance* inst : {&d->lod[0], &d->lod[1], &d->lod[2], &d->shadow}) d3_FreeMeshInstance(inst);
    d->levels = 0;
    m_free(d);
    o->draw = nullptr;
    o->chosen = nullptr;
}

// ---- engine

int d3_Init(const D3Settings* settings, void* window, void* instance)
{
    (void)window;
    (void)instance;
    d3_Settings = *settings;
    D3Settings& s = d3_Settings;
    // The window is cut at the screen edge: on a screen 800 wide, an offset of 100 and a width of
    // 750 leave 700.
    if (s.d3_window_x_offset + s.d3_window_width > float(s.d3_screen_res_x))
        s.d3_window_width = float(s.d3_screen_res_x) - s.d3_window_x_offset;
    if (s.d3_window_y_offset + s.d3_window_height > float(s.d3_screen_res_y))
        s.d3_window_height = float(s.d3_screen_res_y) - s.d3_window_y_offset;

    std::memset(&d3_Work, 0, sizeof d3_Work);
    d3_ActiveCamera = nullptr;
    nextSerial = 0;
    // d3_ResetObject nulls the sentinels' links, so emptyRootList has to follow it before anything
    // is linked.
    d3_ResetObject(&d3_Head);
    d3_ResetObject(&d3_Tail);
    d3_Head.flagsD |= D3D_SENTINEL;
    d3_Tail.flagsD |= D3D_SENTINEL;
    emptyRootList();
    d3_ActiveCamera = nullptr;
    d3io_InitStock();
    d3_InitAnimStreams();

    // At most 8 lights, fewer when the device supports fewer; without a device 8 is assumed.
    int lights = 8;
    if (d3d_Device && dd_Caps.MaxActiveLights < 8) lights = int(dd_Caps.MaxActiveLights);
    d3l_Init(512, lights);
    d3_FrameCounter = 0;
    ts_Init(s.d3_max_textures, s.d3_max_mipmaps);
    // The caches are forgotten before the default states are set.
    d3d_ResetCaches();
    d3d_InitRenderStates(&d3d_DefaultRenderFlags);
    d3d_SetZBufferMode(0);

    d3_Work.fogColour = 0;
    d3_TextureReduction = s.textureReduction & 0xff;
    d3d_StateCache.textureReduction = uint8_t(d3_TextureReduction);
    d3_SetDetailOption(uint8_t(s.floorDetail & 0xff));
    d3fl_StartOption = uint8_t(s.floorStartup & 0xff);
    d3s_Init(int(s.shadowSize), 128, 256, 32, 0, 1, 32);
    d3sky_SetDefaultColors();

    d3_Running = 1;
    // A start after an earlier one begins from no view and no fog: the new device
    // gets its projection, and a remembered fog range cannot hold the far plane.
    d3_View = {};
    d3_FogState = {};
    d3_SetView(s.d3_window_width, s.d3_window_height, s.d3_window_x_offset, s.d3_window_y_offset,
               s.d3_window_near_z, s.d3_window_far_z, s.d3_window_viewdistance, float(s.d3_screen_res_x),
               float(s.d3_screen_res_y));

    d3_CurrentUniverse = 0;
    d3_Universe = &d3_Universes[0];
    // Wipes the slots without freeing anything, so an earlier run must have ended with d3_Exit.
    // The null first makes d3_SelectUniverse set up a slot when it is first chosen.
    std::memset(d3_Universes, 0, sizeof d3_Universes);
    d3par_Init();
    d3_LinkSound();
    return 1;
}

void d3_Exit()
{
    if (!d3_Running) return;
    // Cleared first, so a second call returns at once.
    d3_Running = 0;
    const int current = d3_CurrentUniverse;
    for (int n = 0; n < D3_UNIVERSES; n++) {
        // The current universe is left for last, and slots never used are skipped, since selecting
        // one would create a camera in it.
        if (n == current || !d3_Universes[n].first) continue;
        d3_SelectUniverse(n, 1);
        disposeRoots();
        // The next d3_SelectUniverse saves this state and would read the position of a camera that
        // no longer exists.
        d3_Work.megaCam = nullptr;
        disposeSystems();
        disposeEnvironment(d3_Universe);
    }
    d3_SelectUniverse(current, 1);
    disposeRoots();
    d3_Work.megaCam = nullptr;
    d3par_Exit();
    disposeEnvironment(d3_Universe);
    d3_ActiveCamera = nullptr;
    saveWork(d3_Universe);

    // The stock and streams go after the objects, whose instances still held references to them.
    // Textures follow later, in ts_Exit, when the meshes no longer need them.
    d3io_ReleaseAllStock();
    d3_ReleaseAllAnimStreams();
    d3_FreeTranslucentPool();
    d3sky_Exit();
    d3s_Exit();
    d3fl_Exit();
    ts_Exit();
    d3l_Exit();
}
