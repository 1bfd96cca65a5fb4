// Positional sound: a play handle bound to a 3D object whose volume follows the distance to the
// listener (the camera of the current universe) and whose pan follows the direction.
#pragma once

#include "sound/sb_library.h"

#include <cstdint>

struct D3SceneObject;

struct D3sndVec {
    float x, y, z;
};

// What the sound needs of the 3D engine, registered by the engine (or a test).
struct D3sndWorld {
    int (*current_universe)();
    int (*object_universe)(D3SceneObject* object);
    bool (*object_position)(D3SceneObject* object, D3sndVec* world);
    D3SceneObject* (*find_object)(const char* name);  // in the current universe
    struct D3sndSource* (*source_of)(D3SceneObject* object);
    void (*set_source)(D3SceneObject* object, struct D3sndSource* source);
    // The camera's world position and its (0, 0, 1) axis in world space; false without one.
    bool (*listener)(D3sndVec* position, D3sndVec* axis);
    // The floor of the current scene.
    bool (*has_floor)();
    float (*terrain_height)(const D3sndVec* world);
    int (*water_kind)(const D3sndVec* world);  // -1 off the floor, else 0 none, 1..5
};

constexpr int32_t D3SND_KEEP = 1;
constexpr float D3SND_METRES = 0.0254f;  // scene units to metres

struct D3sndSource {
    char name[SB_NAME_LEN];
    SbHandle handle;
    D3SceneObject* object;  // null = free record
    int32_t quiet;          // frames during which its sound was over
    int32_t volume;
    int32_t loops;
    float range;  // metres
    uint32_t delay;
    int32_t keep;
};

void d3snd_SetWorld(const D3sndWorld* world);
const D3sndWorld* d3snd_World();

int d3snd_Init(int n);
void d3snd_Exit();
D3sndSource* d3snd_Attach(SbHandle handle, D3SceneObject* object, int volume, float range);
D3sndSource* d3snd_AttachByName(const char* sample, const char* object, int volume, float range);
void d3snd_Play(D3sndSource* s, int fade_in, int loops, int delay);
void d3snd_StopSound(D3sndSource* s, int fade);
void d3snd_SetKeepPlaying(D3sndSource* s, int on);
void d3snd_SetVolume(D3sndSource* s, int volume);
int d3snd_IsPlaying(D3sndSource* s);
D3SceneObject* d3snd_Stop(D3sndSource* s);
D3SceneObject* d3snd_Detach(D3sndSource* s);
void d3snd_StopAll();
int d3snd_PlayAt(SbHandle handle, D3SceneObject* object, int volume, float range);
void d3snd_UpdateAll();
