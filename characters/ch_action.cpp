// The action pool and type table, queueing and insertion with their tests,
// the run of a queue's first action, and the handlers of the action types
// that are not walks.
#include "characters/ch_action.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/memory.h"
#include "base/random.h"
#include "base/timebase.h"
#include "characters/ch_anim.h"
#include "characters/ch_avoid.h"
#include "characters/ch_character.h"
#include "characters/ch_frame.h"
#include "characters/ch_walk.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_transform.h"

namespace {

// One block of CH_POOL_SIZE records serves the queues of all characters. A record is free exactly
// when its handler is null, and a queue is a doubly linked list through prev and next whose head
// is the owner's actions field. Only the head is stepped; it frees itself when done and so lets
// the next entry run.
ChAction* s_pool;
ChActionType s_types[CH_ACTION_TYPES];
// Counts up with each entry taken or loaded. The number tells a reused record from the action that
// lay there before, which the pointer alone can't.
uint32_t s_serial;
// Neighbours of loaded entries by pool position, until they are linked.
int16_t s_loadedLinks[CH_POOL_SIZE][2];

// Written over the frame number in data[0] once a take or drop has changed the hand, so that the
// change happens once.
constexpr int32_t GRABBED = 99999999;

bool inUse(const ChAction* a)
{
    return a && a->handler;
}

bool isWalk(int type)
{
    return type == CH_ACT_WALK || type == CH_ACT_WALKPATH;
}

// An unknown or undeclared type becomes 0 instead of being refused, both for new requests and for
// entries read from a savegame.
int declaredType(int type)
{
    return type >= 0 && type < CH_ACTION_TYPES && s_types[type].handler ? type : 0;
}

// Arguments the caller left out read as 0.
int32_t value(std::initializer_list<int32_t> data, size_t i)
{
    return i < data.size() ? data.begin()[i] : 0;
}

// Action 51: universe 0 exactly with building -1.
bool validMove(std::initializer_list<int32_t> data)
{
    // {0, -1} and {3, 12} pass; {0, 12} and {3, -1} fail. An empty list fails too, because its
    // missing building reads as 0 and not -1.
    return (value(data, 0) == 0) == (value(data, 1) == -1);
}

// Setting the handler is what marks the record as used. The declared data count limits the copy,
// so surplus arguments are dropped and a type declared with 0 takes none from the list.
void fill(ChAction* a, int type, std::initializer_list<int32_t> data)
{
    a->type = uint8_t(type);
    a->handler = s_types[type].handler;
    const size_t n = size_t(s_types[type].dataCount);
    for (size_t i = 0; i < n && i < 8; i++) a->data[i] = value(data, i);
    if (type == CH_ACT_WALKRANDOM) {
        // The standing place is chosen from this draw on every machine alike.
        a->data[1] = rnd_Draw();
    }
    // The record was zeroed when taken, so fields that start at -1 have to be written here.
    if (isWalk(type)) {
        a->payload.walk.waitingSince = -1;
        a->payload.walk.reserved = -1;
    }
}

// Zeroing the handler also returns the record to the pool. A walk's waypoints must be released
// first, since their pointer is wiped here.
void clearEntry(ChAction* a)
{
    std::memset(a, 0, sizeof *a);
}

// The record comes back without a handler and still counts as free: fill it before asking for
// another, or the same one is handed out again.
ChAction* takeEntry()
{
    ChAction* a = ch_GetFreeQueueEntry();
    if (!a) {
        err_Message("ch_InsertAction(): Could not ch_GetFreeQueueEntry()");
        return nullptr;
    }
    clearEntry(a);
    a->serial = ++s_serial;
    return a;
}

// The queue invariants, checked before a new action is linked.
void checkQueue(const ChCharacter* c)
{
#ifndef NDEBUG
    for (const ChAction* a = c->actions; a; a = a->next) {
        if (a == c->actions && a->prev) err_Message("ch_QueueAction(): queue head has a previous action");
        if (a != c->actions && !a->prev) err_Message("ch_QueueAction(): queue entry without previous action");
        if (a->next && a->next->prev != a) err_Message("ch_QueueAction(): broken queue link");
        if (a->owner != c) err_Message("ch_QueueAction(): action of another character");
    }
#else
    (void)c;
#endif
}

void append(ChCharacter* c, ChAction* a)
{
    checkQueue(c);
    a->owner = c;
    a->step = 0;
    // In an empty queue last stays null, so the new entry becomes the head with no prev, as
    // checkQueue expects.
    ChAction* last = c->actions;
    while (last && last->next) last = last->next;
    a->prev = last;
    a->next = nullptr;
    if (last) last->next = a;
    else c->actions = a;
}

D3Vector worldOf(const D3SceneObject* o)
{
    // An object's position is relative to its parent, so it has to go through the parent's
    // transform.
    D3Vector w;
    d3_ParentToWorld(o, &o->position, &w);
    return w;
}

// Signed angle between the world z axis and the body's z axis.
float heading(const D3SceneObject* body)
{
    const D3Vector ahead = {0, 0, 1};
    D3Vector z;
    d3_LocalToWorld(body, &ahead, &z);
    const D3Vector p = worldOf(body);
    // Subtracting the body's own place leaves the pure direction of the point one unit ahead.
    // Facing world +z gives 0, facing +x gives -pi/2.
    return std::atan2(-(z.x - p.x), z.z - p.z);
}

float playSpeed(const ChAction* a)
{
    // The float's bits lie in an integer slot of the payload. A slot that was never set reads as
    // 0.0, which ch_ActPlay takes as "leave the speed alone".
    float f;
    std::memcpy(&f, &a->payload.act.values[2], sizeof f);
    return f;
}

void setPlaySpeed(ChAction* a, float f)
{
    std::memcpy(&a->payload.act.values[2], &f, sizeof f);
}

float fadeStart(const ChAction* a)
{
    // Kept as raw bytes in timing, which ch_SaveAction copies, so a fade's start goes into the
    // savegame.
    float f;
    std::memcpy(&f, a->timing, sizeof f);
    return f;
}

void setFadeStart(ChAction* a, float f)
{
    std::memcpy(a->timing, &f, sizeof f);
}

void setName(char* field, const char* text)
{
    // The field must hold 64 bytes: longer names are cut to 63 characters, and a null text gives
    // an empty name.
    std::snprintf(field, 64, "%s", text ? text : "");
}

D3SceneObject** handSlot(ChCharacter* c, int hand)
{
    // Returns the address of the field, so the caller can both read and replace the object; any
    // other slot number gives null.
    switch (hand) {
    case CH_HAND_LEFT: return &c->leftHand;
    case CH_HAND_RIGHT: return &c->rightHand;
    case CH_HEAD: return &c->head;
    default: return nullptr;
    }
}

// The motion step of types 0, 47 and 48: true while the action goes on.
bool motionStep(ChAction* a)
{
    ChCharacter* c = a->owner;
    // With nothing playing, step 0 starts the motion and asks for another frame. On a later step
    // the same state means the motion is over.
    if (!c->current) {
        if (a->step == 0) {
            ch_AttachMotion(c, a->type);
            return true;
        }
        return false;
    }
    if (ch_CurrentEnded(c) || a->abort) {
        // Under CHF_HOLD the clip is not stopped and its root motion is not carried over. The
        // character only lets go of the slot, so the pose can outlast the action.
        if (!(c->flags & CHF_HOLD)) {
            ch_CarryRootMotion(c, c->current);
            ch_StopCurrent(c);
        }
        c->current = nullptr;
        c->currentStream = nullptr;
        return false;
    }
    return true;
}

void setAlpha(ChCharacter* c, uint32_t alpha)
{
    d3_SetInstanceAlpha(c->body, ch_DrawnInstance(c), alpha);
    if (c->transport && c->transport->object && c->transport->object->draw) {
        // The transport fades together with its rider; if no detail level has been chosen yet,
        // level 0 is used.
        D3SceneObject* t = c->transport->object;
        d3_SetInstanceAlpha(t, t->chosen ? t->chosen : &t->draw->lod[0], alpha);
    }
}

// Take (49) and drop (50): the hand changes at the frame in data[0], or at the end.
void handAction(ChAction* a, bool take)
{
    ChCharacter* c = a->owner;
    // A null mesh name empties the hand, which is all a drop needs.
    auto change = [&] { ch_AttachObject(c, a->data[2], take ? a->payload.act.name2 : nullptr); };
    if (a->data[0] != GRABBED) {
        // While the new clip still waits in c->next, the frame counter of c->current belongs to
        // another clip and must not trigger the change.
        if (c->next) return;
        // With data[0] = 12 the hand changes on the first step that finds the clip at frame 12 or
        // later, so a skipped frame does no harm.
        if (c->current && !ch_CurrentEnded(c) && c->current->cur >= a->data[0]) {
            change();
            a->data[0] = GRABBED;
        }
    }
    if (c->next || !ch_IsAnimDone(c)) return;
    // The clip ended before the wanted frame was seen, so the change is made now and not lost.
    if (a->data[0] != GRABBED) change();
    ch_CheckAniMorph(c);
    ch_FreeAction(a);
}

struct SerialSearch {
    uint32_t serial;
    D3SceneObject* found;
};

const char* const STAND_DUMMIES[] = {
    "dummy_WAIT",     "dummy_FEGEN1",   "dummy_FEGEN2",       "dummy_FEGEN3",       "dummy_FEGEN4",
    "dummy_PAUSE",    "dummy_PAUSE2",   "dummy_AUSGANG",      "dummy_LAUFEN1",      "dummy_LAUFEN2",
    "dummy_LAUFEN3",  "dummy_LAUFEN4",  "dummy_STEHPLATZ_01", "dummy_STEHPLATZ_02", "dummy_STEHPLATZ_03",
};

struct StandSearch {
    D3SceneObject* found[32];
    int count;
};

}  // namespace

// ---- Pool and types ----------------------------------------------------------------

int ch_OpenActions()
{
    // A second call keeps the allocated block but empties it. Returns 0 if there is no memory.
    if (!s_pool) s_pool = static_cast<ChAction*>(m_alloc_debug(sizeof(ChAction) * CH_POOL_SIZE, "ch:Open:ActionQueue"));
    if (!s_pool) return 0;
    std::memset(s_pool, 0, sizeof(ChAction) * CH_POOL_SIZE);
    // The table has to be empty before the declarations below, because ch_DeclareAction refuses a
    // type that already has a handler.
    std::memset(s_types, 0, sizeof s_types);
    // The last argument is how many integers fill copies from the caller's list; here it is the
    // angle in degrees and the mode that ch_ActTurn reads.
    ch_DeclareAction(CH_ACT_TURN, ch_ActTurn, 1, "bewegung/dreh_90_rechts", 2);
    ch_DeclareAction(CH_ACT_WAITANIM, ch_ActWaitAnim, 1, "", 0);
    ch_DeclareAction(CH_ACT_PLAY0, ch_ActPlay, 1, "", 0);
    ch_DeclareAction(CH_ACT_WALK, ch_WalkToCell, 1, "bewegung/gehen", 3);
    ch_DeclareAction(CH_ACT_WALKPATH, ch_WalkOnPath, 1, "bewegung/gehen", 3);
    ch_DeclareAction(CH_ACT_WALKRANDOM, ch_ActWalkRandom, 1, "", 1);
    ch_DeclareAction(CH_ACT_PLAY, ch_ActPlay, 1, "", 1);
    ch_DeclareAction(CH_ACT_SITDOWN, ch_ActSitDown, 1, "", 0);
    ch_DeclareAction(CH_ACT_STANDUP, ch_ActStandUp, 1, "", 0);
    // Take and drop use data[0] to data[2] although they declare 0: queueHand writes them itself
    // after queueing.
    ch_DeclareAction(CH_ACT_TAKE, ch_TakingObject, 1, "", 0);
    ch_DeclareAction(CH_ACT_DROP, ch_DroppingObject, 1, "", 0);
    ch_DeclareAction(CH_ACT_MOVE2UNIVERSE, ch_Move2Universe, 1, "", 3);
    ch_DeclareAction(CH_ACT_FACEOBJECT, ch_ActFaceObject, 1, "", 1);
    ch_DeclareAction(CH_ACT_PLAYHOLD, ch_ActPlayHold, 1, "", 0);
    ch_DeclareAction(CH_ACT_VISIBLE, ch_ActVisible, 1, "", 1);
    ch_DeclareAction(CH_ACT_FADE, ch_ActFade, 1, "", 1);
    ch_DeclareAction(CH_ACT_WAIT, ch_ActWait, 1, "", 1);
    ch_DeclareAction(CH_ACT_GATE, UsingGate, 1, "", 5);
    return 1;
}

void ch_CloseActions()
{
    // Waypoints are held outside the pool, so they are released while the records that point to
    // them still exist.
    if (s_pool) {
        for (int i = 0; i < CH_POOL_SIZE; i++)
            if (inUse(&s_pool[i])) ch_FreeWaypoints(&s_pool[i]);
    }
    m_free(s_pool);
    s_pool = nullptr;
    std::memset(s_types, 0, sizeof s_types);
}

int ch_DeclareAction(int type, ChActionProc handler, uint8_t flag, const char* anim, int dataCount)
{
    if (type < 0 || type >= CH_ACTION_TYPES) return 0;
    // The first declaration stands; a repeat is reported and changes nothing.
    if (s_types[type].handler) {
        err_Message("ch_DeclareAction:Function already declared!");
        return 0;
    }
    ChActionType& t = s_types[type];
    t.handler = handler;
    t.flag = flag;
    std::snprintf(t.anim, sizeof t.anim, "%s", anim ? anim : "");
    // Held within 0 to 8, the number of data values that fill is ready to copy.
    t.dataCount = dataCount < 0 ? 0 : (dataCount > 8 ? 8 : dataCount);
    return 1;
}

const ChActionType* ch_ActionType(int type)
{
    return type >= 0 && type < CH_ACTION_TYPES && s_types[type].handler ? &s_types[type] : nullptr;
}

ChAction* ch_GetFreeQueueEntry()
{
    // Finds the first free record but does not claim it; it stays free until a handler is set.
    if (!s_pool) return nullptr;
    for (int i = 0; i < CH_POOL_SIZE; i++)
        if (!s_pool[i].handler) return &s_pool[i];
    return nullptr;
}

ChAction* ch_PoolEntry(int index)
{
    return s_pool && index >= 0 && index < CH_POOL_SIZE ? &s_pool[index] : nullptr;
}

int ch_ActionsInUse()
{
    int n = 0;
    for (int i = 0; s_pool && i < CH_POOL_SIZE; i++)
        if (inUse(&s_pool[i])) n++;
    return n;
}

// The entry is already linked at the end of the queue but has no handler yet. Until the caller
// gives it one, ch_RunFirstAction passes over it and ch_FreeAction refuses it.
ChAction* ch_NewAction(ChCharacter* c)
{
    if (!c) return nullptr;
    ChAction* a = takeEntry();
    if (!a) return nullptr;
    append(c, a);
    return a;
}

// The callback runs from ch_RunFirstAction once the clip reaches the given frame. Move arguments
// are not tested here, only in ch_QueueAction, which calls this.
ChAction* ch_QueueActionCallback(ChCharacter* c, ChActionProc callback, uint8_t frame, int type,
                                 std::initializer_list<int32_t> data)
{
    if (!c) return nullptr;
    ChAction* a = ch_NewAction(c);
    if (!a) return nullptr;
    fill(a, declaredType(type), data);
    a->frameCallback = callback;
    a->callbackFrame = frame;
    return a;
}

ChAction* ch_QueueAction(ChCharacter* c, int type, std::initializer_list<int32_t> data)
{
    if (!c) return nullptr;
    const int t = declaredType(type);
    // A move into a building also needs a room: {3, 12, -1} is refused, while {0, -1} passes
    // without one. The refusal is silent, so callers have to test for null.
    if (t == CH_ACT_MOVE2UNIVERSE && (!validMove(data) || (value(data, 1) != -1 && value(data, 2) == -1)))
        return nullptr;
    return ch_QueueActionCallback(c, nullptr, 0, t, data);
}

// Puts an action ahead of a live one of the same character. Handlers use it on themselves: the
// inserted step becomes the head and runs first, and the handler's own action resumes after it or
// frees itself at once.
ChAction* ch_InsertAction(ChCharacter* c, ChAction* before, int type, std::initializer_list<int32_t> data)
{
    if (!c || !inUse(before) || before->owner != c) return nullptr;
    const int t = declaredType(type);
    if (t == CH_ACT_MOVE2UNIVERSE && !validMove(data)) {
        err_Message("ch_InsertAction(): move2universe: invalid combination of ids and universeindex");
        return nullptr;
    }
    if (t == CH_ACT_WALK) {
        const int32_t x = value(data, 0), y = value(data, 1), u = value(data, 2);
        // A walk is refused if its universe is out of range or is still waiting for its scene.
        if (u < 0 || u >= D3_UNIVERSES || (ch_AwaitingScene && ch_AwaitingScene(u))) return nullptr;
        // A cell must lie on the target's grid (cells travel as bytes).
        const D3SuperMap* map = d3_Universes[u].superMap;
        // Without a map the limit is 256, the range of a byte. On a map of size 64 the valid cells
        // are 0 to 63 on both axes.
        const int32_t n = map ? map->size : 256;
        if (x < 0 || y < 0 || x >= n || y >= n) return nullptr;
    }
    // The record is taken only after all tests, so a refused request leaves both pool and queue
    // untouched.
    ChAction* a = takeEntry();
    if (!a) return nullptr;
    checkQueue(c);
    fill(a, t, data);
    a->owner = c;
    // If the old entry was the head it has no prev, and the owner's head pointer has to move to
    // the new one.
    a->prev = before->prev;
    if (a->prev) a->prev->next = a;
    else c->actions = a;
    a->next = before;
    before->prev = a;
    return a;
}

// Unlinks the entry, mends its neighbours or the owner's head, and gives the record back. A null
// or free record returns 0. After a successful call the caller must not touch the action again,
// which is why handlers return right after it.
int ch_FreeAction(ChAction* a)
{
    if (!inUse(a)) return 0;
    ChCharacter* c = a->owner;
    if (a->prev) a->prev->next = a->next;
    else if (c && c->actions == a) c->actions = a->next;
    if (a->next) a->next->prev = a->prev;
    ch_FreeWaypoints(a);
    clearEntry(a);
    return 1;
}

void ch_FreeAllActions(ChCharacter* c)
{
    if (!c) return;
    while (c->actions) ch_FreeAction(c->actions);
}

// The running action is not cut off but only flagged, so that its handler can wind down its clip;
// everything behind it is freed. With an empty queue nothing happens, even for a seated character.
int ch_ClearActions(ChCharacter* c)
{
    if (!c || !c->actions) return 0;
    ChAction* first = c->actions;
    first->abort = 1;
    while (first->next) ch_FreeAction(first->next);
    // A seated character must get up before whatever is queued next, so this goes in directly
    // behind the aborted action.
    if (c->flags & CHF_SEATED) {
        if (ChAction* a = ch_QueueAction(c, CH_ACT_STANDUP)) setName(a->payload.act.anim, "sitzend/aufstehen");
    }
    return 1;
}

void ch_ClearActionCallbacks(D3Universe* universe)
{
    // Only the callbacks go; the actions themselves stay queued and run on without them.
    for (int i = 0; s_pool && i < CH_POOL_SIZE; i++)
        if (inUse(&s_pool[i]) && s_pool[i].owner && s_pool[i].owner->universe == universe)
            s_pool[i].frameCallback = nullptr;
}

void ch_RunFirstAction(ChCharacter* c)
{
    ChAction* a = c ? c->actions : nullptr;
    if (!inUse(a)) return;
    // The handler may free its own action, and the record may even be taken again during the call.
    // Only an unchanged serial proves that it is still the same action.
    const uint32_t serial = a->serial;
    a->handler(a);
    if (!inUse(a) || a->serial != serial) return;
    // Raised after the handler returns, so a handler that sets step to -1 sees step 0 again next
    // frame. The waits in ch_ActTurn and ch_ActStandUp depend on this.
    a->step++;
    if (a->frameCallback && c->current && !c->next && !ch_CurrentEnded(c)) {
        // The low byte of playFlags is the clip's loop count, and lastLoop holds its value at the
        // last call, so the callback fires once per loop. With frame 10 and count 3 it fires when
        // frame 10 is reached, then stays quiet until the count has changed and frame 10 is
        // reached again.
        const int8_t left = int8_t(c->current->playFlags & 0xff);
        if (left != int8_t(c->lastLoop) && c->current->cur >= a->callbackFrame) {
            a->frameCallback(a);
            c->lastLoop = uint8_t(left);
        }
    }
}

// ---- Queue helpers -----------------------------------------------------------------

ChAction* ch_QueuePlayAnimationEx(ChCharacter* c, const char* anim, int count, float speed)
{
    // A count of -1 plays under CHF_HOLD until the action is aborted.
    ChAction* a = ch_QueueAction(c, CH_ACT_PLAY, {count});
    if (!a) return nullptr;
    setName(a->payload.act.anim, anim);
    setPlaySpeed(a, speed);
    return a;
}

int ch_QueuePlayAnimation(ChCharacter* c, const char* anim, int count)
{
    return ch_QueuePlayAnimationEx(c, anim, count, 1.0f) ? 1 : 0;
}

ChAction* ch_QueueSitDown(ChCharacter* c, const char* anim)
{
    ChAction* a = ch_QueueAction(c, CH_ACT_SITDOWN);
    if (a) setName(a->payload.act.anim, anim);
    return a;
}

int ch_QueueSeatedAnimation(ChCharacter* c, const char* anim)
{
    // The flag is set only when ch_ActSitDown finishes, so a character whose sitting down is still
    // queued is refused.
    if (!c || !(c->flags & CHF_SEATED)) return 0;
    // Uses the stand-up action with another clip, so the character is no longer seated once that
    // clip has ended.
    ChAction* a = ch_QueueAction(c, CH_ACT_STANDUP);
    if (a) setName(a->payload.act.anim, anim);
    return 1;
}

static int queueHand(ChCharacter* c, int type, int hand, const char* anim, const char* object, int frame)
{
    ChAction* a = ch_QueueAction(c, type);
    if (!a) return 0;
    // Written directly because take and drop are declared with no data, so fill would ignore a
    // list.
    a->data[0] = frame;
    a->data[1] = 0;
    a->data[2] = hand;
    setName(a->payload.act.anim, anim);
    setName(a->payload.act.name2, object);
    return 1;
}

static const char* stockName(const D3SceneObject* o)
{
    // Gives null as soon as any link on the way to the mesh is missing; the take is then not
    // queued.
    return o && o->draw && o->draw->lod[0].stock ? o->draw->lod[0].stock->name : nullptr;
}

int ch_QueueTakeObject(ChCharacter* c, const char* anim, D3SceneObject* object, int grabFrame)
{
    // The action stores the mesh name and not the object: the hand gets a new object of that mesh,
    // and the given one is left as it is.
    const char* mesh = stockName(object);
    return mesh ? queueHand(c, CH_ACT_TAKE, CH_HAND_RIGHT, anim, mesh, grabFrame) : 0;
}

int ch_QueueTakeObjectLeft(ChCharacter* c, const char* anim, D3SceneObject* object, int grabFrame)
{
    const char* mesh = stockName(object);
    return mesh ? queueHand(c, CH_ACT_TAKE, CH_HAND_LEFT, anim, mesh, grabFrame) : 0;
}

int ch_QueueDropObject(ChCharacter* c, const char* anim, const char* object, int releaseFrame)
{
    // The object name is stored with the action, but the drop handler empties the hand without
    // reading it.
    queueHand(c, CH_ACT_DROP, CH_HAND_RIGHT, anim, object, releaseFrame);
    return 1;
}

int ch_QueueDropObjectLeft(ChCharacter* c, const char* anim, const char* object, int releaseFrame)
{
    queueHand(c, CH_ACT_DROP, CH_HAND_LEFT, anim, object, releaseFrame);
    return 1;
}

ChAction* ch_UseGate(ChCharacter* c, const char* dummy, const char* gate, int universe, int32_t building,
                     int32_t room)
{
    // Only reported; the action is queued all the same.
    if (room == -1) err_Message("ch_UseGate: room_id == ID_NONE");
    ChAction* a = ch_QueueAction(c, CH_ACT_GATE, {universe, building, room});
    if (!a) return nullptr;
    // The anim field carries the arrival dummy here and name2 the gate. UsingGate later passes the
    // dummy on to the move.
    setName(a->payload.act.anim, dummy);
    setName(a->payload.act.name2, gate);
    a->payload.act.values[0] = universe;
    a->payload.act.values[1] = building;
    a->payload.act.values[2] = room;
    return a;
}

ChAction* ch_TurnToObject(ChCharacter* c, D3SceneObject* object)
{
    if (!c || !object) return nullptr;
    // Stores the serial and not the pointer, so an object removed before the turn begins is simply
    // not found.
    return ch_QueueAction(c, CH_ACT_FACEOBJECT, {int32_t(object->serial)});
}

// ---- Objects in hands and standing places -----------------------------------------

int ch_AttachObject(ChCharacter* c, int slot, const char* meshName)
{
    if (!c || !c->body) return 0;
    D3SceneObject** ref = handSlot(c, slot);
    if (!ref) return 0;
    // Objects are created and removed in the current universe, which need not be the character's
    // own.
    ChUniverseScope scope(c->universe);
    // The old object goes first in every case; with a null or empty mesh name the slot then stays
    // empty.
    if (*ref) d3_RemoveObject(*ref);
    *ref = nullptr;
    if (meshName && meshName[0]) {
        const D3Vector zero = {0, 0, 0};
        D3SceneObject* o = d3_CreateObject(c->body, &zero, &zero, meshName);
        if (o) {
            o->flagsC |= 0x03;
            o->flagsA &= uint8_t(~D3A_SAVED);
            o->flagsD &= uint8_t(~D3D_CLUSTER);
            o->ownerKind = 5;
            d3_AttachToPoint(o, slot == CH_HAND_LEFT ? "d3_LeftHand" : slot == CH_HAND_RIGHT ? "d3_RightHand" : "d3_Head");
            // A hidden character must not end up with a visible object in its hand.
            if (c->flags & CHF_HIDDEN) d3_ShowTree(o, 0);
            *ref = o;
        }
    }
    return 1;
}

// Searches the current universe, so the caller has to select the right one first. The same draw
// over the same objects gives the same place.
D3SceneObject* ch_GetRandomStandDummy(int draw)
{
    StandSearch s{};
    d3_ForEachObject(nullptr, nullptr, D3M_GROUP, [](D3SceneObject* o, void* user) -> int8_t {
        auto* s = static_cast<StandSearch*>(user);
        // Returning 0 ends the search; places beyond the 32nd are not considered.
        if (s->count >= 32) return 0;
        for (const char* d : STAND_DUMMIES)
            if (std::strstr(o->name, d)) {
                // Names match by substring, so "dummy_PAUSE2" fits two entries of the list;
                // leaving the loop at the first match counts the object once.
                s->found[s->count++] = o;
                break;
            }
        return 1;
    }, &s);
    // Also keeps the remainder below from dividing by zero.
    if (!s.count) return nullptr;
    // A draw of -7 with 5 places becomes 7 % 5 = 2.
    const int k = (draw < 0 ? -draw : draw) % s.count;
    return s.found[k];
}

D3SceneObject* ch_ObjectOfHandle(const D3Universe* universe, uint32_t handle)
{
    // Handle 0 stands for no object.
    if (!handle) return nullptr;
    ChUniverseScope scope(universe);
    SerialSearch s{handle, nullptr};
    d3_ForEachObject(nullptr, nullptr, D3M_ALL, [](D3SceneObject* o, void* user) -> int8_t {
        auto* s = static_cast<SerialSearch*>(user);
        if (o->serial != s->serial) return 1;
        s->found = o;
        return 0;
    }, &s);
    return s.found;
}

// ---- Handlers ----------------------------------------------------------------------

void ch_ActWaitAnim(ChAction* a)
{
    if (!motionStep(a)) ch_FreeAction(a);
}

void ch_ActTurn(ChAction* a)
{
    ChCharacter* c = a->owner;
    D3SceneObject* body = c->body;
    if (!body) {
        ch_FreeAction(a);
        return;
    }
    // The turn waits for a clip or transition that is still running. Setting step to -1 makes the
    // next frame step 0 again, and the state bit ends this test once the turn has begun.
    if (!(a->state & 0x01) && (c->current || c->transition)) {
        a->step = -1;
        return;
    }
    if (a->step == 0) {
        const float angle = float(a->data[0]) * 0.0174532924f;
        float b = angle;
        // In mode 1 the angle is an absolute heading, otherwise a turn relative to the present
        // one. The result is wrapped to take the short way: 90 degrees at heading 2.0 gives -1.571
        // - 2.0 = -3.571, which becomes 2.712.
        if (a->data[1] == 1) {
            b = -angle - heading(body);
            if (b > D3_PI) b -= D3_TWO_PI;
            else if (b < -D3_PI) b += D3_TWO_PI;
        }
        // The exact end rotation is kept, so that it can be set when the clip ends, whatever clip
        // and object animation added up to.
        a->targetRotation = body->rotation;
        a->targetRotation.y += b;
        D3AnimSlot* slot = nullptr;
        // Turns under 0.2 radians, about 11 degrees, are made without a stepping clip.
        if (b >= 0.2f) slot = ch_AttachAni(c, "bewegung/dreh_90_links", 1);
        else if (b < -0.2f) slot = ch_AttachAni(c, "bewegung/dreh_90_rechts", 1);
        a->state |= 0x01;
        D3ObjKey keys[2] = {};
        if (slot) {
            const D3AnimStream* s = slot->stream;
            const D3AnimFrame& last = s->frames[s->frameCount - 1];
            keys[0].duration = last.stamp - 30;
            // The clip's root already turns the body by its last frame's rotation, so the object
            // animation adds only the rest. For b = 1.0 and a clip that turns 1.5 it adds -0.5.
            keys[1].rotation = {-last.rootRotation.x, b - last.rootRotation.y, -last.rootRotation.z};
        } else {
            keys[0].duration = 8;
            keys[1].rotation = {0, b, 0};
        }
        c->turn = d3_CreateObjAnim(body, D3AF_EASE | D3AF_KEEP | D3AF_STOP, 0, D3OS_ACTIVE, 2, keys);
        return;
    }
    // The body has been given another object animation, so the remembered pointer is dropped
    // without freeing anything.
    if (c->turn && c->turn != body->anim) c->turn = nullptr;
    if (c->turn && (c->turn->playFlags & D3AF_ENDED)) {
        d3_FreeObjectAnim(body);
        c->turn = nullptr;
        // Without a clip the object animation was the whole turn and the action is over; otherwise
        // the clip still has to end.
        if (!c->current) {
            ch_FreeAction(a);
            return;
        }
    }
    if (c->current && ch_CurrentEnded(c)) {
        ch_StopCurrent(c);
        d3_SetRotation(body, &a->targetRotation);
        if (c->turn) d3_FreeObjectAnim(body);
        c->turn = nullptr;
        ch_FreeAction(a);
        return;
    }
    if (c->current) return;
    // Neither clip nor object animation is left, for instance because none could be created;
    // ending here keeps the queue from stalling.
    if (!c->turn) ch_FreeAction(a);
}

void ch_ActPlay(ChAction* a)
{
    ChCharacter* c = a->owner;
    // An aborted clip with many loops left is cut to a count of 2, so it ends soon but not
    // abruptly; the flags above the low byte stay as they are.
    if (a->abort && c->current && !ch_CurrentEnded(c) && (c->current->playFlags & 0xff) > 2)
        c->current->playFlags = (c->current->playFlags & ~0xff) | 2;
    if (a->step == 0) {
        if (a->data[0] == -1) c->flags |= CHF_HOLD;
        // Counts of -1, 0 and 1 all request a single loop; for -1 it is the hold flag that keeps
        // the action going.
        ch_SetNextAnim(c, a->payload.act.anim, a->data[0] > 1 ? a->data[0] : 1);
    } else if (a->abort || a->data[0] != -1) {
        // The hold has to be lifted on abort, since this action set it. Without an abort a count
        // of -1 never gets here.
        if (a->data[0] == -1) c->flags &= uint16_t(~CHF_HOLD);
        if (ch_IsAnimDone(c)) {
            ch_FreeAction(a);
            ch_CheckAniMorph(c);
            return;
        }
    }
    // Set again on each step, because the clip requested in step 0 may become the current one only
    // later.
    const float speed = playSpeed(a);
    if (c->current && !ch_CurrentEnded(c) && speed != 0.0f) c->current->speed = speed;
}

void ch_ActSitDown(ChAction* a)
{
    ChCharacter* c = a->owner;
    if (a->step == 0) {
        D3MeshInstance* inst = ch_DrawnInstance(c);
        // The clip is attached only if the drawn mesh has its first slot free.
        if (a->payload.act.anim[0] && inst && !inst->slots[0].stream) {
            // Set before the clip runs, so that motionStep leaves it on the mesh at the end: the
            // last frame is the sitting pose.
            c->flags |= CHF_HOLD;
            D3AnimSlot* slot = ch_AttachAni(c, a->payload.act.anim, 1);
            c->pose = slot;
            // Option bit 0 skips the movement: a clip of 40 frames starts at frame 39, already
            // seated.
            if (slot && (a->payload.act.options & 0x01)) d3_SetAnimFrame(c->body, slot, slot->stream->frameCount - 1);
        }
        if (c->current) {
            // Replaces the loop count by one pass; the rest of the flags are kept.
            c->current->playFlags = (c->current->playFlags & ~0xff) | 1 | D3AF_STOP | D3AF_KEEP;
            c->current->rootMode = 0;
        }
        return;
    }
    // Also false when no clip could be attached, so the character then counts as seated all the
    // same.
    if (motionStep(a)) return;
    c->flags |= CHF_SEATED;
    c->flags &= uint16_t(~CHF_HOLD);
    ch_FreeAction(a);
}

void ch_StandUpNow(ChCharacter* c)
{
    if (!c || !(c->flags & CHF_SEATED)) return;
    if (c->pose && c->pose->stream) {
        // The pose is stopped on a mesh instance, so one has to exist even for a character that is
        // not drawn at the moment.
        if (!ch_DrawnInstance(c)) ch_InflateMeshes(c);
        char name[64];
        // Copied first, so that the name handed over does not lie in the stream being stopped.
        std::snprintf(name, sizeof name, "%s", c->pose->stream->name);
        d3_StopAnim(ch_DrawnInstance(c), name);
    }
    c->pose = nullptr;
    c->flags &= uint16_t(~CHF_SEATED);
}

void ch_ActStandUp(ChAction* a)
{
    ChCharacter* c = a->owner;
    // Waits for running clips in the same way as ch_ActTurn.
    if (!(a->state & 0x01) && (c->current || c->transition)) {
        a->step = -1;
        return;
    }
    a->state |= 0x01;
    if (a->step == 0) {
        D3AnimSlot* slot = (c->flags & CHF_SEATED) ? ch_AttachAni(c, a->payload.act.anim, 1) : nullptr;
        // Either the character isn't seated and there is nothing to do, or the clip is missing and
        // it gets up without one.
        if (!slot) {
            if (c->flags & CHF_SEATED) ch_StandUpNow(c);
            ch_FreeAction(a);
            return;
        }
        slot->playFlags = (slot->playFlags & ~0xff) | 1 | D3AF_STOP | D3AF_KEEP;
        slot->rootMode = 0;
        return;
    }
    if (motionStep(a)) return;
    // The sitting pose is removed only after the stand-up clip has ended.
    ch_StandUpNow(c);
    ch_FreeAction(a);
}

void ch_TakingObject(ChAction* a)
{
    ChCharacter* c = a->owner;
    if (a->step == 0) {
        // Without a clip the object appears in the hand at once.
        if (!a->payload.act.anim[0]) {
            ch_AttachObject(c, a->data[2], a->payload.act.name2);
            ch_FreeAction(a);
            return;
        }
        ch_SetNextAnim(c, a->payload.act.anim, 1);
    }
    handAction(a, true);
}

void ch_DroppingObject(ChAction* a)
{
    ChCharacter* c = a->owner;
    if (a->step == 0) {
        D3SceneObject** hand = handSlot(c, a->data[2]);
        // An empty hand ends the action without playing the clip.
        if (!hand || !*hand) {
            ch_FreeAction(a);
            return;
        }
        if (a->payload.act.anim[0]) ch_SetNextAnim(c, a->payload.act.anim, 1);
        // No clip is waiting, because none was named or none could be set, so there is no frame to
        // wait for.
        if (!c->next) {
            ch_AttachObject(c, a->data[2], nullptr);
            ch_FreeAction(a);
            return;
        }
    }
    handAction(a, false);
}

void ch_Move2Universe(ChAction* a)
{
    ChCharacter* c = a->owner;
    const int u = a->data[0];
    const int32_t building = a->data[1], room = a->data[2];
    // Tested again here because entries from a savegame or from ch_QueueActionCallback reach this
    // handler without the queueing tests.
    if (u < 0 || u >= D3_UNIVERSES) {
        err_Message("ch_Move2Universe(): Invalid universe (<0)!");
        ch_FreeAction(a);
        return;
    }
    if (u == 0 && building != -1) {
        err_Message("ch_Move2Universe(): invalid combination of ids and universeindex (Action->Data[0]==0 && "
                    "Action->Data[1]!=CH_ID_NONE)");
        ch_FreeAction(a);
        return;
    }
    if (u != 0 && building == -1) {
        err_Message("ch_Move2Universe(): invalid combination of ids and universeindex (Action->Data[0]!=0 && "
                    "Action->Data[1]==CH_ID_NONE)");
        ch_FreeAction(a);
        return;
    }
    // Read before the move, while the character still has its old building.
    const bool wasHere = c->building == ch_CurrentBuildingId;
    if (!ch_MoveCharacter2Universe(c, &d3_Universes[u])) {
        err_Message("ch_Move2Universe(): Could not change universe...");
        ch_FreeAction(a);
        return;
    }
    // The scope below changes the current universe, so the one being shown has to be remembered
    // first.
    const int shown = d3_CurrentUniverse;
    ChUniverseScope scope(u);
    // Universe 0 uses texture set 0, the others the character's own set.
    if (wasHere) SelectTextureSet(c->body, ch_DrawnInstance(c), u != 0 ? c->textureSet : 0, 1);
    ch_StandUpNow(c);
    const ChActPayload& p = a->payload.act;
    // An explicit position comes first, then the named dummy, then "dummy_EINGANG"; if none is
    // found the position is not set here.
    if (p.usePosition) {
        ch_SetPosition(c, &p.position);
    } else {
        D3SceneObject* dummy = p.name2[0] ? d3_FindObject(nullptr, D3M_GROUP, nullptr, p.name2) : nullptr;
        if (!dummy) dummy = d3_FindObject(nullptr, D3M_GROUP, nullptr, "dummy_EINGANG");
        if (dummy) {
            const D3Vector w = worldOf(dummy);
            ch_SetPosition(c, &w);
        }
    }
    c->building = building;
    c->room = room;
    c->loadPosition = {0, 0, 0};
    ch_SetVisible(c, 1);
    // The universe on show can hold the character in a place that is not in view.
    if (u == shown && !ch_AtLocation(c)) ch_SetVisible(c, 0);
    // A fade follows and will show the character itself; leaving it visible would let it flash up
    // for a frame.
    if (a->next && a->next->type == CH_ACT_FADE) ch_SetVisible(c, 0);
    ch_FreeAction(a);
}

void UsingGate(ChAction* a)
{
    if (a->step != 0) return;
    ChCharacter* c = a->owner;
    const ChActPayload p = a->payload.act;
    const int u = p.values[0];
    // Replaces itself by simpler actions. Each is inserted directly before this one, so they run
    // in the order written: walk to the gate, fade out, move, fade in. A character already in the
    // target universe gets none of them.
    if (u >= 0 && u < D3_UNIVERSES && c->universe != &d3_Universes[u]) {
        {
            ChUniverseScope scope(c->universe);
            D3SceneObject* gate = p.name2[0] ? d3_FindObject(nullptr, 0x120, nullptr, p.name2) : nullptr;
            D3SuperMap* map = gate ? ch_GetWalkGrid(c) : nullptr;
            int col, row;
            if (map) {
                const D3Vector w = worldOf(gate);
                // If the gate isn't found or lies off the walk grid, the walk is left out and the
                // character fades where it stands.
                if (d3sm_3D2SuperMap(map, &w, &col, &row, nullptr))
                    ch_InsertAction(c, a, CH_ACT_WALK, {col, row, d3_UniverseNumber(c->universe)});
            }
        }
        if (!(c->flags & CHF_HIDDEN)) ch_InsertAction(c, a, CH_ACT_FADE, {0});
        // The dummy name becomes the place of arrival that ch_Move2Universe looks up.
        if (ChAction* m = ch_InsertAction(c, a, CH_ACT_MOVE2UNIVERSE, {u, p.values[1], p.values[2]}))
            setName(m->payload.act.name2, p.anim);
        ch_InsertAction(c, a, CH_ACT_FADE, {1});
    }
    ch_FreeAction(a);
}

void ch_ActFaceObject(ChAction* a)
{
    ChCharacter* c = a->owner;
    D3SceneObject* o = ch_ObjectOfHandle(c->universe, uint32_t(a->data[0]));
    if (o && c->body) {
        const D3Vector w = worldOf(o);
        const float angle = d3_AngleToPoint(c->body, &w);
        // Whole degrees, cut towards zero: 1.0 radian becomes 57. The 0 makes it a relative turn.
        ch_InsertAction(c, a, CH_ACT_TURN, {int32_t(angle * 57.2957764f), 0});
    }
    ch_FreeAction(a);
}

void ch_ActPlayHold(ChAction* a)
{
    ChCharacter* c = a->owner;
    if (a->step == 0) {
        D3AnimSlot* slot = ch_AttachAni(c, a->payload.act.anim, 1);
        if (!slot) {
            ch_FreeAction(a);
            return;
        }
        // Stays set after the action is freed, so the last frame remains as the pose.
        c->flags |= CHF_HOLD;
        slot->playFlags = (slot->playFlags & ~0xff) | 1 | D3AF_STOP | D3AF_KEEP;
        slot->rootMode = 0;
        return;
    }
    if (c->current && ch_CurrentEnded(c)) ch_FreeAction(a);
}

void ch_ActVisible(ChAction* a)
{
    ch_SetVisible(a->owner, a->data[0]);
    ch_FreeAction(a);
}

void ch_ActFade(ChAction* a)
{
    ChCharacter* c = a->owner;
    const bool in = a->data[0] != 0;
    const float now = float(ch_Time());
    if (a->step == 0) {
        if (!ch_DrawnInstance(c)) {
            ch_FreeAction(a);
            return;
        }
        if (!ch_AtLocation(c)) {
            // Out of view there is nothing to fade, so the end state is set directly; with a
            // building set the character is hidden whatever the direction.
            ch_SetVisible(c, c->building != -1 ? 0 : a->data[0]);
            ch_FreeAction(a);
            return;
        }
        ch_SetVisible(c, 1);
        setAlpha(c, 255);
        // Starting one unit back gives f = 0.02 and alpha 5 on the first step. At f = 0 the alpha
        // would be 0, which ends the fade below. A full fade takes 50 units.
        setFadeStart(a, now - 1.0f);
        c->flags &= uint16_t(~CHF_WAITED);
        c->flags |= CHF_FADING;
    }
    float f = (now - fadeStart(a)) * 0.02f;
    if (!in) f = 1.0f - f;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    // Near the start of a fade-in the character holds back if an idle one stands in the way. The
    // mark put on that neighbour keeps it from waiting in its turn, so two characters can't hold
    // each other up.
    if (in && c->universe == d3_Universe && !(c->flags & CHF_WAITED) && f < 0.1f) {
        ChCharacter* near[CH_NEAR_MAX];
        if (ch_FindNearIdle(c, near, 30.0f) > 0) {
            setFadeStart(a, now - 1.0f);
            near[0]->flags |= CHF_WAITED;
            ch_InsertAction(c, a, CH_ACT_WAIT, {75});
            return;
        }
    }
    const int alpha = int(f * 255.0f);
    if (alpha != 0 && alpha != 255) setAlpha(c, uint32_t(alpha));
    if (alpha == 0 || alpha == 255) {
        c->flags &= uint16_t(~CHF_FADING);
        // Full opacity is restored after fading out as well; from here on the visible flag alone
        // hides the character.
        setAlpha(c, 255);
        ch_SetVisible(c, alpha == 255);
        ch_FreeAction(a);
    }
}

void ch_ActWalkRandom(ChAction* a)
{
    ChCharacter* c = a->owner;
    const int u = a->data[0];
    // The character may have changed universe since this was queued; the walk is then dropped.
    if (a->step != 0 || u < 0 || u >= D3_UNIVERSES || c->universe != &d3_Universes[u]) {
        ch_FreeAction(a);
        return;
    }
    {
        ChUniverseScope scope(u);
        D3SceneObject* place = ch_GetRandomStandDummy(a->data[1]);
        D3SuperMap* map = place ? ch_GetWalkGrid(c) : nullptr;
        int col, row;
        if (map) {
            const D3Vector w = worldOf(place);
            if (d3sm_3D2SuperMap(map, &w, &col, &row, nullptr)) {
                if (ChAction* walk = ch_InsertAction(c, a, CH_ACT_WALK, {col, row, u})) {
                    // A grid cell is coarser than the place itself, so the exact point goes along
                    // with the walk.
                    walk->payload.walk.exact = w;
                    walk->payload.walk.flags |= CH_WALK_EXACT;
                    std::snprintf(walk->label, sizeof walk->label, "%s", "Walk2RndDummy");
                }
            }
        }
    }
    ch_FreeAction(a);
}

void ch_ActWait(ChAction* a)
{
    const uint32_t now = tb_Tick.load();
    // The time runs from the first step and not from queueing, so earlier actions don't use it up.
    // With 75 from tick 1000 the action ends at tick 1076.
    if (a->step == 0) a->data[1] = int32_t(now);
    if (a->abort || int64_t(now) > int64_t(uint32_t(a->data[1])) + a->data[0]) ch_FreeAction(a);
}

// ---- Savegame ----------------------------------------------------------------------

bool ch_SaveAction(int index, ChActionSaved* out)
{
    const ChAction* a = ch_PoolEntry(index);
    if (!inUse(a) || !a->owner || !out) return false;
    std::memset(out, 0, sizeof *out);
    out->type = a->type;
    out->step = a->step;
    out->owner = a->owner->slot;
    std::memcpy(out->data, a->data, sizeof out->data);
    std::memcpy(out->timing, a->timing, sizeof out->timing);
    std::memcpy(out->payload, a->payload.bytes, sizeof out->payload);
    if (isWalk(a->type)) {
        // No addresses in the file: the waypoints, the followed character and the callback are memory only.
        ChWalkState w;
        // Edited in a local copy of the walk state, so the running walk keeps its pointers.
        std::memcpy(&w, out->payload, sizeof w);
        w.waypoints = nullptr;
        w.count = 0;
        w.followed = nullptr;
        w.failure = nullptr;
        std::memcpy(out->payload, &w, sizeof w);
    }
    out->abort = a->abort;
    // Links are stored as pool positions with -1 for none, so each entry has to be loaded back at
    // the index it was saved from.
    out->prev = a->prev ? int32_t(a->prev - s_pool) : -1;
    out->next = a->next ? int32_t(a->next - s_pool) : -1;
    return true;
}

void ch_LoadAction(int index, const ChActionSaved* in)
{
    ChAction* a = ch_PoolEntry(index);
    if (!a || !in) return;
    if (inUse(a)) ch_FreeAction(a);
    // The characters have to be loaded before their actions; an entry without an owner is left
    // out.
    ChCharacter* owner = ch_Get(in->owner);
    if (!owner) return;
    clearEntry(a);
    a->serial = ++s_serial;
    const int t = declaredType(in->type);
    a->type = uint8_t(t);
    // The handler is not in the file but comes from the type table, so the types must be declared
    // before loading.
    a->handler = s_types[t].handler;
    a->owner = owner;
    a->step = in->step;
    std::memcpy(a->data, in->data, sizeof a->data);
    std::memcpy(a->timing, in->timing, sizeof a->timing);
    std::memcpy(a->payload.bytes, in->payload, sizeof a->payload.bytes);
    a->abort = in->abort;
    if (isWalk(t)) {
        ChWalkState& w = a->payload.walk;
        w.waypoints = nullptr;
        w.count = 0;
        w.followed = nullptr;
        w.failure = nullptr;
        // Without its waypoints a walk starts again: a path walk searches, a waypoint walk waits.
        a->step = 0;
    }
    // Only noted here, because the neighbour may not be loaded yet; ch_LinkLoadedActions makes the
    // links once all entries are in. Positions outside the pool count as none.
    s_loadedLinks[index][0] = int16_t(in->prev >= 0 && in->prev < CH_POOL_SIZE ? in->prev : -1);
    s_loadedLinks[index][1] = int16_t(in->next >= 0 && in->next < CH_POOL_SIZE ? in->next : -1);
}

void ch_LinkLoadedActions()
{
    if (!s_pool) return;
    for (int i = 0; i < CH_POOL_SIZE; i++) {
        ChAction* a = &s_pool[i];
        if (!inUse(a) || a->prev || a->next) continue;
        const int p = s_loadedLinks[i][0], n = s_loadedLinks[i][1];
        // A link holds only if both sides agree and have the same owner: entry 4 naming 9 as next
        // needs entry 9 to name 4 as prev. A one-sided link is cut.
        ChAction* prev = p >= 0 && inUse(&s_pool[p]) && s_pool[p].owner == a->owner && s_loadedLinks[p][1] == i ? &s_pool[p] : nullptr;
        ChAction* next = n >= 0 && inUse(&s_pool[n]) && s_pool[n].owner == a->owner && s_loadedLinks[n][0] == i ? &s_pool[n] : nullptr;
        a->prev = prev;
        a->next = next;
    }
    // Queue heads; entries that no chain from a head reaches are dropped.
    for (int i = 0; i < CH_POOL_SIZE; i++) {
        ChAction* a = &s_pool[i];
        // If damaged links leave a character with several chains, the first head in pool order
        // wins, and a queue it already has is kept.
        if (inUse(a) && !a->prev && !a->owner->actions) a->owner->actions = a;
    }
    for (int i = 0; i < CH_POOL_SIZE; i++) {
        ChAction* a = &s_pool[i];
        if (!inUse(a)) continue;
        bool reached = false;
        // Walks the owner's queue for each entry. Surplus chains, and rings that have no head, are
        // not found this way and get freed.
        for (ChAction* x = a->owner->actions; x && !reached; x = x->next) reached = x == a;
        if (!reached) {
            ch_FreeWaypoints(a);
            clearEntry(a);
        }
        s_loadedLinks[i][0] = s_loadedLinks[i][1] = -1;
    }
}
