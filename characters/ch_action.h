// The characters' action queue: one pool of 1280 actions shared by all
// characters, the table of declared action types, queueing and insertion, and
// the handlers of the action types that are not walks.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "world/hooks/ch_model_hooks.h"
#include "units/d3/d3_types.h"

struct ChCharacter;
struct ChAction;

typedef void (*ChActionProc)(ChAction* action);

enum : int { CH_POOL_SIZE = 1280, CH_ACTION_TYPES = 64, CH_PAYLOAD = 160, CH_TIMING = 32 };

// Walk flags (the walk state's flag word).
enum : uint32_t {
    CH_WALK_SHARE = 0x02, CH_WALK_FOLLOWING = 0x08, CH_WALK_EXACT = 0x10, CH_WALK_RESTART = 0x20,
    CH_WALK_ARRIVED = 0x80,
};

// Payload of the actions that are not walks.
struct ChActPayload {
    char anim[64];
    char name2[64];             // object or dummy name
    int32_t values[3];          // universe, building, room (gates); values[2] the play speed as f32
    uint8_t usePosition;
    D3Vector position;
    uint8_t options;            // 0x01: the seated pose at once (47)
};

// Payload of the walks (45, 58).
struct ChWalkState {
    int32_t count;
    uint8_t* waypoints;         // count (column, row) pairs, owned by the action
    int32_t position;
    int32_t reserved;
    uint8_t footFrame;
    int32_t started;
    float turnLeft;
    float legLength;
    ChCharacter* followed;
    char followedName[16];
    D3Vector point;
    D3Vector followedPosition;
    D3Vector exact;
    int32_t waitingSince;
    uint8_t retries;
    ChActionProc failure;
    uint32_t flags;
    // Sharing (flag 0x02): the shared index of waypoint 0 and the shared count.
    int32_t shareBase;
    int32_t sharedCount;
};
static_assert(sizeof(ChActPayload) <= CH_PAYLOAD && sizeof(ChWalkState) <= CH_PAYLOAD, "payloads fit");

struct ChAction {
    ChActionProc handler;       // none: a free entry
    ChActionProc frameCallback;
    uint8_t callbackFrame;
    uint8_t type;
    int32_t step;
    uint8_t state;              // 0x01 begun
    ChCharacter* owner;
    D3Vector targetRotation;
    ChAction* prev;
    ChAction* next;
    int32_t data[8];
    alignas(8) uint8_t timing[CH_TIMING];
    char label[128];
    union {
        alignas(8) uint8_t bytes[CH_PAYLOAD];
        ChActPayload act;
        ChWalkState walk;
    } payload;
    uint8_t abort;
    uint32_t serial;            // counts the entry's uses, so a run notices an entry freed under it
};

struct ChActionType {
    ChActionProc handler;
    uint8_t flag;
    char anim[67];
    int32_t dataCount;
};

// One pool entry as the savegame keeps it: type, step, owner slot, data, timing,
// payload, abort and the pool positions of the neighbours (-1 none).
struct ChActionSaved {
    uint8_t type;
    int32_t step;
    int32_t owner;
    int32_t data[8];
    uint8_t timing[CH_TIMING];
    uint8_t payload[CH_PAYLOAD];
    uint8_t abort;
    int32_t prev, next;
};

int ch_OpenActions();
void ch_CloseActions();
int ch_DeclareAction(int type, ChActionProc handler, uint8_t flag, const char* anim, int dataCount);
const ChActionType* ch_ActionType(int type);
ChAction* ch_GetFreeQueueEntry();
ChAction* ch_NewAction(ChCharacter* character);
ChAction* ch_QueueAction(ChCharacter* character, int type, std::initializer_list<int32_t> data = {});
ChAction* ch_QueueActionCallback(ChCharacter* character, ChActionProc callback, uint8_t frame, int type,
                                 std::initializer_list<int32_t> data = {});
ChAction* ch_InsertAction(ChCharacter* character, ChAction* before, int type,
                          std::initializer_list<int32_t> data = {});
int ch_ClearActions(ChCharacter* character);
int ch_FreeAction(ChAction* action);
void ch_FreeAllActions(ChCharacter* character);
void ch_ClearActionCallbacks(D3Universe* universe);
// Runs the first action of the character's queue for this frame.
void ch_RunFirstAction(ChCharacter* character);
int ch_ActionsInUse();
ChAction* ch_PoolEntry(int index);

int ch_QueuePlayAnimation(ChCharacter* character, const char* anim, int count);
ChAction* ch_QueuePlayAnimationEx(ChCharacter* character, const char* anim, int count, float speed);
ChAction* ch_QueueSitDown(ChCharacter* character, const char* anim);
int ch_QueueSeatedAnimation(ChCharacter* character, const char* anim);
int ch_QueueTakeObject(ChCharacter* character, const char* anim, D3SceneObject* object, int grabFrame);
int ch_QueueTakeObjectLeft(ChCharacter* character, const char* anim, D3SceneObject* object, int grabFrame);
int ch_QueueDropObject(ChCharacter* character, const char* anim, const char* object, int releaseFrame);
int ch_QueueDropObjectLeft(ChCharacter* character, const char* anim, const char* object, int releaseFrame);
ChAction* ch_UseGate(ChCharacter* character, const char* dummy, const char* gate, int universe, int32_t building,
                     int32_t room);
// Turns the character towards an object (action 53 with the object's handle).
ChAction* ch_TurnToObject(ChCharacter* character, D3SceneObject* object);

// Hand slots of ch_AttachObject.
enum : int { CH_HAND_LEFT = 1, CH_HAND_RIGHT = 2, CH_HEAD = 3 };
int ch_AttachObject(ChCharacter* character, int slot, const char* meshName);
// A random standing place of the current universe: the draw taken modulo their count.
D3SceneObject* ch_GetRandomStandDummy(int draw);
// The scene object of a 32-bit object handle in a universe (its serial), none when gone.
D3SceneObject* ch_ObjectOfHandle(const D3Universe* universe, uint32_t handle);

// Savegame: an entry in use as it is kept; loading one (its handler from the type
// table, callbacks dropped, walks without waypoints search again), then linking the
// loaded entries into their owners' queues.
bool ch_SaveAction(int index, ChActionSaved* out);
void ch_LoadAction(int index, const ChActionSaved* in);
void ch_LinkLoadedActions();

// Handlers of the action types.
void ch_ActWaitAnim(ChAction* a);
void ch_ActTurn(ChAction* a);
void ch_ActPlay(ChAction* a);
void ch_ActSitDown(ChAction* a);
void ch_ActStandUp(ChAction* a);
void ch_TakingObject(ChAction* a);
void ch_DroppingObject(ChAction* a);
void ch_Move2Universe(ChAction* a);
void UsingGate(ChAction* a);
void ch_ActFaceObject(ChAction* a);
void ch_ActPlayHold(ChAction* a);
void ch_ActVisible(ChAction* a);
void ch_ActFade(ChAction* a);
void ch_ActWalkRandom(ChAction* a);
void ch_ActWait(ChAction* a);
// Stands a seated character up at once (the pose animation stopped).
void ch_StandUpNow(ChCharacter* character);
