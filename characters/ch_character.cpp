// The character table and records: creation of the body and its base
// animations, deletion, lookup and counting, visibility and the current
// location, universes and their walk grids, camera views.
#include "characters/ch_character.h"
#include "world/hooks/ch_model_hooks.h"
#include "characters/ch_notice_hooks.h"
#include "units/d3/d3_notice_hooks.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/memory.h"
#include "characters/ch_action.h"
#include "characters/ch_anim.h"
#include "characters/ch_avoid.h"
#include "characters/ch_frame.h"
#include "characters/ch_hooks.h"
#include "characters/ch_walk.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_motion.h"

// Keeps up to 768 character records in one slot table and ties each to a body object in a
// universe. A record is made first and given its mesh second; ch_Delete undoes both and is also
// the end of the path when the engine itself frees a body. Work on a body that may lie in another
// universe is wrapped in a ChUniverseScope, so the caller's selection comes back afterwards.
// Placement goes through ch_IsOnWalkableCell, which sets the height from the floor or the walk
// grid. Grids are built on first request and kept in their universe.
int ch_CharacterShadows = 1;
float ch_WalkSpeedFactor = 1.0f;
SbBank* ch_FootstepBank = nullptr;
int32_t ch_LowPolyMode = 0;
bool (*ch_AwaitingScene)(int universe) = nullptr;

namespace {

// A slot is free when its entry is null. Entries are cleared before a record is torn down, so
// lookups during a deletion no longer find it.
ChCharacter* s_table[CH_MAX_CHARACTERS];

// Matches the word anywhere in the text and ignores case.
bool containsNoCase(const char* text, const char* word)
{
    const size_t n = std::strlen(word);
    for (const char* p = text; *p; p++)
        if (strncasecmp(p, word, n) == 0) return true;
    return false;
}

// Compares pointers without reading the record, so a pointer that is no longer in the table just
// gives -1.
int indexOf(const ChCharacter* c)
{
    if (!c) return -1;
    for (int i = 0; i < CH_MAX_CHARACTERS; i++)
        if (s_table[i] == c) return i;
    return -1;
}

void freeRecord(ChCharacter* c)
{
    if (c->transport) m_free(c->transport);
    m_free(c);
}

D3Vector worldPosition(const D3SceneObject* o)
{
    D3Vector w;
    d3_ParentToWorld(o, &o->position, &w);
    return w;
}

// Offsets in the body's own space, with +z ahead: view 0 stands 36 in front and is turned by half
// a circle to look back at the face, 1 and 2 stand 14 behind on either side and tilt by 5 degrees
// (0.0872665), 3 sits at the body's axis at height 65.
const D3Vector VIEW_POS[4] = {{-3, 63, 36}, {-10, 63, -14}, {10, 63, -14}, {0, 65, 0}};
const D3Vector VIEW_ROT[4] = {{0, 3.1415927f, 0}, {0.0872665f, 0, 0}, {0.0872665f, 0, 0}, {0, 0, 0}};

}  // namespace

ChUniverseScope::ChUniverseScope(int universe) : previous_(d3_CurrentUniverse)
{
    // A negative number, or the universe already selected, causes no switch.
    if (universe >= 0 && universe != previous_) d3_SelectUniverse(universe, 1);
}

ChUniverseScope::ChUniverseScope(const D3Universe* universe) : ChUniverseScope(d3_UniverseNumber(universe)) {}

ChUniverseScope::~ChUniverseScope()
{
    // Compares with the universe selected now, not with the one the constructor chose, so a switch
    // made inside the scope is undone too.
    if (d3_CurrentUniverse != previous_) d3_SelectUniverse(previous_, 1);
}

uint32_t ch_Handle(const ChCharacter* c)
{
    // The entry must point back to the record: one being deleted has slot -1 and gives 0. Slot 0
    // gives handle 1, slot 767 gives 768.
    return c && c->slot >= 0 && c->slot < CH_MAX_CHARACTERS && s_table[c->slot] == c ? uint32_t(c->slot + 1) : 0;
}

ChCharacter* ch_FromHandle(uint32_t h)
{
    return h >= 1 && h <= uint32_t(CH_MAX_CHARACTERS) ? s_table[h - 1] : nullptr;
}

ChCharacter* ch_Get(int slot)
{
    return slot >= 0 && slot < CH_MAX_CHARACTERS ? s_table[slot] : nullptr;
}

D3MeshInstance* ch_DrawnInstance(const ChCharacter* c)
{
    if (!c || !c->body || !c->body->draw) return nullptr;
    // Without a chosen detail level the first one counts; an instance with neither a stock mesh
    // nor vertices of its own is reported as none.
    D3MeshInstance* inst = c->body->chosen ? c->body->chosen : &c->body->draw->lod[0];
    return inst->stock || inst->vertexCount ? inst : nullptr;
}

ChCharacter* ch_Create()
{
    for (int i = 0; i < CH_MAX_CHARACTERS; i++)
        if (!s_table[i]) return ch_CreateInSlot(i);
    err_Message("ch_Create:Too many characters!");
    return nullptr;
}

ChCharacter* ch_CreateInSlot(int slot)
{
    if (slot < 0 || slot >= CH_MAX_CHARACTERS || s_table[slot]) return nullptr;
    auto* c = static_cast<ChCharacter*>(m_alloc_debug(sizeof(ChCharacter), "ch:Create:Character"));
    if (!c) return nullptr;
    c->slot = slot;
    c->scriptId = -1;
    c->building = c->room = -1;
    c->speedFactor = c->yieldFactor = 1.0f;
    c->morphNumber = slot;
    s_table[slot] = c;
    return c;
}

int ch_CreateMesh(ChCharacter* c, const char* typeName, const D3Vector* position)
{
    // All length tests come before the body is created, so a refused name leaves no object behind
    // and the record unchanged.
    if (!c || !typeName || !typeName[0] || std::strlen(typeName) >= sizeof c->typeName) return 0;
    // The name is cut at its last underscore: "a_b_c" gives the model "a_b" and the folder "c";
    // without an underscore the whole name is the model and the folder stays empty.
    const char* cut = std::strrchr(typeName, '_');
    const size_t modelLength = cut ? size_t(cut - typeName) : std::strlen(typeName);
    if (modelLength >= sizeof c->modelName || (cut && std::strlen(cut + 1) >= sizeof c->typeFolder)) return 0;
    const D3Vector zero = {0, 0, 0};
    D3SceneObject* body = d3_CreateObject(nullptr, position ? position : &zero, &zero, typeName);
    if (!body) return 0;
    std::snprintf(c->typeName, sizeof c->typeName, "%s", typeName);
    std::snprintf(c->modelName, sizeof c->modelName, "%.*s", int(modelLength), typeName);
    std::snprintf(c->typeFolder, sizeof c->typeFolder, "%s", cut ? cut + 1 : "");
    c->body = body;
    // The record takes the universe selected at this moment, so a caller must select the wanted
    // one before creating the mesh.
    c->universe = d3_Universe;
    c->scriptId = -1;
    c->building = c->room = -1;
    c->speedFactor = c->yieldFactor = 1.0f;
    body->flagsC |= 0x03;
    body->flagsA &= uint8_t(~D3A_SAVED);
    body->ownerKind = 2;
    body->ownerState = 1;
    body->flagsD &= uint8_t(~D3D_CLUSTER);
    if (body->draw) body->draw->lightFactor = 1.8f;
    body->flagsB |= D3B_SHADOW;
    if (d3_CurrentUniverse == 0 && ch_CharacterShadows) body->flagsB |= D3B_FIXEDSHADOW;
    else body->flagsB &= uint8_t(~D3B_FIXEDSHADOW);
    body->ownerWord = 0x03000000u;
    // Needs body and universe set above. On a blocked or border cell the given height stays.
    ch_IsOnWalkableCell(c, 0);
    d3_InvalidateObject(body, 1);
    c->kind = CH_KIND_PERSON;
    if (containsNoCase(typeName, "RATTE") || containsNoCase(typeName, "HUND") || containsNoCase(typeName, "KATZE") ||
        containsNoCase(typeName, "PFERD"))
        c->kind = CH_KIND_ANIMAL;
    // Comes after the general shadow settings because it takes both shadow flags away again.
    if (containsNoCase(typeName, "RATTE")) body->flagsB &= uint8_t(~(D3B_SHADOW | D3B_FIXEDSHADOW));
    // A horse ends as 2 + 8 = 10, so kind has to be tested by bits and not by equality with
    // CH_KIND_ANIMAL.
    if (containsNoCase(typeName, "PFERD")) {
        c->kind = CH_KIND_ANIMAL + CH_KIND_BIG;
        body->flagsB &= uint8_t(~D3B_FIXEDSHADOW);
    }
    const char* base[2] = {"bewegung/gehen", "stehen/stehen_newnoise"};
    ch_PreloadAnimations(c, 2, base);
    c->flags |= CHF_IDLE_OK;
    return 1;
}

ChCharacter* ch_New(const char* typeName, const D3Vector* position)
{
    ChCharacter* c = ch_Create();
    if (!c) return nullptr;
    if (!ch_CreateMesh(c, typeName, position)) {
        // The mesh step failed without setting a body, so this only releases the record and its
        // slot.
        ch_Delete(c);
        return nullptr;
    }
    return c;
}

// Returns 0 for a pointer not in the table, which makes a repeated call from a hook harmless to
// the table. The order matters: first the record leaves the table, then actions, animations, hook
// and objects go, and the memory last.
int ch_Delete(ChCharacter* c)
{
    const int i = indexOf(c);
    if (i < 0) return 0;
    // Done before anything is removed: the notice of the freed body then finds no character for it
    // and does not start a second deletion.
    s_table[i] = nullptr;
    c->slot = -1;
    ch_FreeAllActions(c);
    if (c->next) {
        // Gives back the reference the record held on the stream waiting to be played.
        c->next->references--;
        c->next = nullptr;
    }
    if (c->body) {
        // The removals run with the character's own universe selected; the caller's returns at the
        // end of the block.
        ChUniverseScope scope(c->universe);
        ch_StopTransition(c);
        if (c->deleteHook) c->deleteHook(c);
        if (c->transport && c->transport->object) d3_RemoveObject(c->transport->object);
        d3_RemoveObject(c->body);
    }
    // The listener gets the pointer while the memory is still valid, but slot is already -1 and
    // ch_Handle gives 0.
    if (ch_NoticeHooks.recordFreed) ch_NoticeHooks.recordFreed(c);
    freeRecord(c);
    return 1;
}

namespace {

bool within(const D3SceneObject* o, const D3SceneObject* top)
{
    // The object itself counts as within; a null object is within nothing.
    for (; o; o = o->parent)
        if (o == top) return true;
    return false;
}

// The character's own objects that it may lose: what it holds.
bool held(const ChCharacter* c, const D3SceneObject* o)
{
    return (c->rightHand && within(o, c->rightHand)) || (c->leftHand && within(o, c->leftHand)) ||
           (c->head && within(o, c->head));
}

// The engine frees an object: a character forgets what it held or drew, and one
// whose body goes ends with it (the body is not removed again).
void objectFreed(D3SceneObject* o)
{
    // Goes through the whole table, since one object may be referred to by several records.
    for (ChCharacter* c : s_table) {
        if (!c || c->slot < 0) continue;
        if (c->rightHand == o) c->rightHand = nullptr;
        if (c->leftHand == o) c->leftHand = nullptr;
        if (c->head == o) c->head = nullptr;
        if (c->transport && c->transport->object == o) c->transport->object = nullptr;
        if (c->body != o) continue;
        char line[96];
        std::snprintf(line, sizeof line, "ch: the body of %.40s was freed: the character ends", o->name);
        err_LogText(line);
        // With the body null, ch_Delete skips its block for bodies, including the delete hook.
        // That is why the hook is called here.
        c->body = nullptr;
        c->rightHand = c->leftHand = c->head = nullptr;
        c->current = c->pose = c->transition = nullptr;
        c->turn = nullptr;
        c->currentStream = nullptr;
        if (c->deleteHook) {
            void (*hook)(ChCharacter*) = c->deleteHook;
            // Cleared before the call, so the hook cannot run a second time for this record.
            c->deleteHook = nullptr;
            hook(c);
        }
        ch_Delete(c);
    }
}

}  // namespace

ChCharacter* ch_CarrierOf(const D3SceneObject* object)
{
    if (!object) return nullptr;
    for (ChCharacter* c : s_table) {
        if (!c || c->slot < 0) continue;
        // The object is the body or one of its ancestors, so losing it would take the body along.
        if (c->body && within(c->body, object)) return c;
        // Parts below the body count as well, except what hangs in the hands or at the head, which
        // may go while the character stays.
        if (c->body && within(object, c->body) && !held(c, object)) return c;
        if (c->transport && c->transport->object && within(c->transport->object, object)) return c;
    }
    return nullptr;
}

void ch_InstallNotices()
{
    d3_NoticeHooks.objectFreed = objectFreed;
}

void ch_DeleteAll()
{
    // Reads the entry afresh at each step, because a delete hook may already have removed other
    // characters.
    for (int i = 0; i < CH_MAX_CHARACTERS; i++)
        if (s_table[i]) ch_Delete(s_table[i]);
}

ChCharacter* ch_FindByName(const char* name)
{
    if (!name) return nullptr;
    // One leading '!' is ignored on both sides, so "!Karl" and "karl" find the same body. With
    // equal names the lowest slot wins.
    if (name[0] == '!') name++;
    for (ChCharacter* c : s_table) {
        if (!c || !c->body) continue;
        const char* n = c->body->name[0] == '!' ? c->body->name + 1 : c->body->name;
        if (strcasecmp(n, name) == 0) return c;
    }
    return nullptr;
}

ChCharacter* ch_FindByObject(const D3SceneObject* object)
{
    if (!object) return nullptr;
    for (ChCharacter* c : s_table)
        if (c && c->body == object) return c;
    return nullptr;
}

// A negative universe counts all of them, and a null point drops the distance test.
int ch_CountNear(int universe, int includeHidden, const D3Vector* point, float d)
{
    int n = 0;
    for (ChCharacter* c : s_table) {
        if (!c || !c->body) continue;
        if (universe >= 0 && d3_UniverseNumber(c->universe) != universe) continue;
        if (!includeHidden && c->body->type == D3_HIDDEN) continue;
        if (point) {
            const D3Vector p = c->body->position;
            // The test is a box and not a sphere: with d = 100 an offset of (90, 90, 0) still
            // counts, though it is about 127 away. A difference of exactly d is inside.
            if (std::fabs(p.x - point->x) > d || std::fabs(p.y - point->y) > d || std::fabs(p.z - point->z) > d)
                continue;
        }
        n++;
    }
    return n;
}

int ch_Count(int universe, int includeHidden)
{
    return ch_CountNear(universe, includeHidden, nullptr, 0.0f);
}

void ch_SetVisible(ChCharacter* c, int visible)
{
    if (!c || !c->body) {
        err_Message("ch_SetVisible(): invalid character");
        return;
    }
    ChUniverseScope scope(c->universe);
    d3_ShowTree(c->body, visible);
    if (c->rightHand) d3_ShowTree(c->rightHand, visible);
    if (c->transport && c->transport->object) d3_ShowTree(c->transport->object, visible);
    if (visible) c->flags &= uint16_t(~CHF_HIDDEN);
    else c->flags |= CHF_HIDDEN;
}

// A room of -1 as the current one accepts any room, but the character's own -1 does not: a town
// character with room -1 fails while the current room is 3.
bool ch_AtLocation(const ChCharacter* c)
{
    return c && (c->building == -1 || c->building == ch_CurrentBuildingId) &&
           (ch_CurrentRoomId == -1 || c->room == ch_CurrentRoomId);
}

void ch_SetPosition(ChCharacter* c, const D3Vector* position)
{
    if (!c || !c->body || !position) return;
    ChUniverseScope scope(c->universe);
    d3_SetPosition(c->body, position);
    // Replaces the given height by the ground's wherever the cell can be walked on.
    ch_IsOnWalkableCell(c, 0);
    if (c->transport) ch_UpdateTransport(c, 1);
}

void ch_PlaceAtObject(ChCharacter* c, D3SceneObject* object)
{
    if (!c || !c->body || !object) return;
    const D3Vector p = worldPosition(object);
    const D3Vector ahead = {0, 0, 1};
    D3Vector z;
    d3_LocalToWorld(object, &ahead, &z);
    // Turns the object's forward direction into a rotation about y: facing +z gives 0, facing +x
    // gives atan2(-1, 0), a quarter turn negative. Tilt is dropped, so the character stands
    // upright.
    const float angle = std::atan2(-(z.x - p.x), z.z - p.z);
    ch_SetPosition(c, &p);
    d3_SetRotation3f(c->body, 0.0f, angle, 0.0f);
}

// Returns the class of the cell under the body and, as a side effect, moves the body to ground
// height. Gives 0 without a grid or off its area; it never builds a grid. A non-zero stand sets
// the height on blocked and border cells too.
int ch_IsOnWalkableCell(ChCharacter* c, int stand)
{
    if (!c || !c->body || !c->universe) return 0;
    D3SuperMap* map = c->universe->superMap;
    if (!map || !map->entries) return 0;
    int col, row;
    float smHeight = 0.0f;
    if (!d3sm_3D2SuperMap(map, &c->body->position, &col, &row, &smHeight)) return 0;
    const int32_t klass = d3sm_Class(map, col, row);
    if ((klass == D3SM_BLOCKED || klass == D3SM_BORDER) && stand == 0) return klass;
    const bool current = c->universe == d3_Universe;
    // For the selected universe the floor is taken from the working state, for others from their
    // record.
    D3Floor* floor = current ? d3_Work.floor : c->universe->floor;
    float h = smHeight;
    float fh;
    // The floor's height is preferred, the grid's is the fallback. In the town 3 is added: a floor
    // at 120 puts the body at 123.
    if (floor && d3fl_GetHeight(floor, &c->body->position, 0, nullptr, nullptr, &fh)) h = fh;
    if (c->universe == &d3_Universes[0]) h += 3.0f;
    D3Vector p = c->body->position;
    p.y = h;
    d3_SetPosition(c->body, &p);
    return klass;
}

int ch_MoveCharacter2Universe(ChCharacter* c, D3Universe* u)
{
    if (!c || !c->body || !c->universe || !u) return 0;
    // If the engine refuses the move, the record still names the old universe and nothing else has
    // changed.
    if (!d3_MoveToUniverse(c->body, c->universe, u)) return 0;
    if (c->transport && c->transport->object) d3_MoveToUniverse(c->transport->object, c->universe, u);
    c->universe = u;
    const D3Vector zero = {0, 0, 0};
    d3_SetOffset(c->body, &zero);
    if (u == &d3_Universes[0] && ch_CharacterShadows) c->body->flagsB |= D3B_FIXEDSHADOW;
    else c->body->flagsB &= uint8_t(~D3B_FIXEDSHADOW);
    return 1;
}

D3SuperMap* ch_GetUniverseGrid(D3Universe* u)
{
    if (!u) return nullptr;
    if (u->superMap) return u->superMap;
    const int number = d3_UniverseNumber(u);
    if (number < 0) return nullptr;
    // Remembered before the scope below switches, since the question after it is whether the
    // caller was in this universe.
    const int current = d3_CurrentUniverse;
    D3SuperMap* map;
    {
        // The grid is always built from the universe's own floor and scene.
        ChUniverseScope scope(number);
        const int32_t suspend = d3_Work.suspend;
        // Bit 0x02 of the suspension is lifted while the grid is built, unless the universe still
        // waits for its scene; the full value is put back afterwards.
        const bool suspended = suspend != 0 && !(ch_AwaitingScene && ch_AwaitingScene(number));
        if (suspended) d3_Work.suspend = suspend & ~0x02;
        int size = u->sceneValue;
        // size & (size - 1) is zero only for powers of two: 64 & 63 = 0 passes, 96 & 95 = 64 does
        // not and falls back to 128 with a floor or 64 without.
        if (size < 16 || size > 256 || (size & (size - 1))) size = d3_Work.floor ? 128 : 64;
        map = d3sm_Create(d3_Work.floor, size, 2);
        if (suspended) d3_Work.suspend = suspend;
        u->superMap = map;
    }
    // ch_RefreshCopies reacts to a change of universe, so a grid built while its interior is
    // already current has its classes copied here.
    if (map && number == current && number != 0) ch_CopyCells(map);
    return map;
}

D3SuperMap* ch_GetWalkGrid(ChCharacter* c)
{
    return c ? ch_GetUniverseGrid(c->universe) : nullptr;
}

void ch_UpdateAllLowPoly(int detail)
{
    ch_LowPolyMode = 2 - detail;
}

void ch_InflateMeshes(ChCharacter*) {}

void ch_ResetLocation()
{
    ch_CurrentBuildingId = -1;
    ch_CurrentRoomId = -1;
    ch_ForgetCopies();
}

int ch_Open()
{
    // Drops the entries without freeing them, so records of an earlier session must have gone
    // through ch_Close.
    for (ChCharacter*& c : s_table) c = nullptr;
    ch_CurrentBuildingId = ch_CurrentRoomId = -1;
    ch_ResetFrameTimes();
    if (!ch_OpenActions()) return 0;
    ch_OpenAvoidance();
    ch_InstallModelHooks();
    ch_InstallNotices();
    return 1;
}

void ch_Close()
{
    // Characters go first, because deleting them still frees their queued actions.
    ch_DeleteAll();
    ch_CloseAvoidance();
    ch_CloseActions();
}

void ch_GetCameraView(ChCharacter* c, int view, D3Vector* position, D3Vector* rotation)
{
    if (!c || !c->body || view < 0 || view > 3 || !position || !rotation) return;
    D3Vector local = VIEW_POS[view];
    // Lowered before the transform, so the 15 units run along the body's own axis: 63 becomes 48.
    if (c->flags & CHF_SEATED) local.y -= 15.0f;
    d3_LocalToWorld(c->body, &local, position);
    const D3Vector r = c->body->rotation;
    *rotation = {VIEW_ROT[view].x + r.x, VIEW_ROT[view].y + r.y, VIEW_ROT[view].z + r.z};
}

void ch_SetCameraView(ChCharacter* c, int view)
{
    if (!c || !d3_ActiveCamera || view < 0 || view > 3) return;
    D3Vector p, r;
    ch_GetCameraView(c, view, &p, &r);
    d3_SetPosition(d3_ActiveCamera, &p);
    d3_SetRotation(d3_ActiveCamera, &r);
}

void ch_MoveCameraView(ChCharacter* c, int view, int time)
{
    if (!c || !d3_ActiveCamera || view < 0 || view > 3) return;
    D3Vector p, r;
    ch_GetCameraView(c, view, &p, &r);
    // Ends a running camera motion first, so that two motions do not drive the camera at once.
    d3t_EndCameraMotion();
    d3t_MoveObject(d3_ActiveCamera, &p, &r, time, 40);
}
