// The character table: up to 768 animated figures (persons, animals, cutscene
// figures), each a body mesh in one universe with its hand objects, cart,
// animations and queue of actions.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

struct ChAction;
struct ChCharacter;
struct SbBank;

enum : int { CH_MAX_CHARACTERS = 768 };

// Character flags.
enum : uint16_t {
    CHF_OFFSET = 0x0001,        // pending offset to apply
    CHF_HOLD = 0x0002,          // a finished animation keeps its pose, no idle animation
    CHF_PAUSED = 0x0004,
    CHF_SEATED = 0x0010,
    CHF_HIDDEN = 0x0020,
    CHF_FADING = 0x0040,
    CHF_LOWPOLY = 0x0200,
    CHF_IDLE_OK = 0x1000,       // idle animations allowed
    CHF_IDLE = 0x2000,          // the current animation is the idle one
    CHF_WAITED = 0x4000,        // a fading neighbour waited for this one
    CHF_NO_STEP_ASIDE = 0x8000,
};

// Kinds; CH_KIND_BIG is added for a horse.
enum : int32_t { CH_KIND_PERSON = 1, CH_KIND_ANIMAL = 2, CH_KIND_BIG = 8 };

struct ChTransport {
    D3SceneObject* object;
    D3Vector last;              // the character's position at the last drag
};

struct ChBlocker {
    ChCharacter* who;
    uint32_t code;
};

struct ChCharacter {
    int32_t slot;               // -1 while it is being deleted
    int32_t kind;
    char typeName[32];
    int32_t scriptId;
    int32_t building;           // -1 the town
    int32_t room;
    D3SceneObject* body;
    D3Vector loadPosition;
    D3Vector loadRotation;
    D3Vector pendingOffset;
    D3SceneObject* rightHand;
    D3SceneObject* leftHand;
    D3SceneObject* head;
    D3AnimSlot* current;
    D3AnimSlot* pose;
    D3ObjAnim* turn;
    D3AnimSlot* transition;
    D3AnimStream* next;
    uint8_t nextCount;
    uint8_t lastLoop;
    D3Universe* universe;
    uint16_t flags;
    uint8_t pathDelay;
    ChBlocker blockers[16];
    ChTransport* transport;
    ChAction* actions;
    char typeFolder[64];
    char modelName[48];
    float speedFactor;
    float yieldFactor;
    char handObjectName[64];
    void (*deleteHook)(ChCharacter* character);
    uint8_t textureSet;
    uint8_t movementClass;
    // The character's own transition stream and the number in its name.
    D3AnimStream* morph;
    int32_t morphNumber;
    // The stream the current animation slot was started with (the engine may reuse a stopped slot).
    D3AnimStream* currentStream;
};

// ---- Settings the program spine sets ----
// Characters in the town cast fixed shadows (graphics options).
extern int ch_CharacterShadows;
// Walking speed factor of the game (1.0; cutscenes 0.6; the speed options).
extern float ch_WalkSpeedFactor;
// The footstep sample bank of the session; none: no footsteps.
extern SbBank* ch_FootstepBank;
// 2 - the character detail; cutscenes set 0 while they run. No visible effect.
extern int32_t ch_LowPolyMode;
// Whether a universe waits for its scene to load (null: none does).
extern bool (*ch_AwaitingScene)(int universe);

ChCharacter* ch_Create();
ChCharacter* ch_CreateInSlot(int slot);
int ch_CreateMesh(ChCharacter* character, const char* typeName, const D3Vector* position);
ChCharacter* ch_New(const char* typeName, const D3Vector* position);
int ch_Delete(ChCharacter* character);
void ch_DeleteAll();
ChCharacter* ch_Get(int slot);
ChCharacter* ch_FindByName(const char* name);
ChCharacter* ch_FindByObject(const D3SceneObject* object);
// The character that cannot lose the object: it is, holds or lies inside a body
// (what the body holds aside) or a cart. None: the object may go.
ChCharacter* ch_CarrierOf(const D3SceneObject* object);
// Lets the engine's notice of a freed object end the characters it carried.
void ch_InstallNotices();
int ch_Count(int universe, int includeHidden);
int ch_CountNear(int universe, int includeHidden, const D3Vector* point, float distance);
void ch_SetVisible(ChCharacter* character, int visible);
void ch_SetPosition(ChCharacter* character, const D3Vector* position);
void ch_PlaceAtObject(ChCharacter* character, D3SceneObject* object);
int ch_IsOnWalkableCell(ChCharacter* character, int stand);
int ch_MoveCharacter2Universe(ChCharacter* character, D3Universe* universe);
D3SuperMap* ch_GetWalkGrid(ChCharacter* character);
D3SuperMap* ch_GetUniverseGrid(D3Universe* universe);
void ch_UpdateAllLowPoly(int detail);
void ch_InflateMeshes(ChCharacter* character);
void ch_ResetLocation();
// Whether the character is at the current location (building -1 or the current one,
// room -1 or its own).
bool ch_AtLocation(const ChCharacter* character);
int ch_Open();
void ch_Close();
void ch_GetCameraView(ChCharacter* character, int view, D3Vector* position, D3Vector* rotation);
void ch_SetCameraView(ChCharacter* character, int view);
void ch_MoveCameraView(ChCharacter* character, int view, int time);
// The mesh instance the body draws (none for a deflated body).
D3MeshInstance* ch_DrawnInstance(const ChCharacter* character);
// The tick of this frame's update and of the one before.
uint32_t ch_Time();
uint32_t ch_LastTime();

// Handles of the game model's hooks: slot + 1, 0 none.
uint32_t ch_Handle(const ChCharacter* character);
ChCharacter* ch_FromHandle(uint32_t handle);

// Selects a universe quietly for the life of the scope and the previous one again.
class ChUniverseScope {
public:
    explicit ChUniverseScope(int universe);
    explicit ChUniverseScope(const D3Universe* universe);
    ~ChUniverseScope();
    ChUniverseScope(const ChUniverseScope&) = delete;
    ChUniverseScope& operator=(const ChUniverseScope&) = delete;

private:
    int previous_;
};
