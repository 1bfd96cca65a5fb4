// Builders of the figure and movement commands: walks, universe changes, fades,
// animations, models, creation and deletion of figures, and the waypoints of walks
// whose path one machine computes for all.
#pragma once
#include <cstdint>

enum : int {
    CM_CHR_WALK = 46, CM_CHR_WALK_TO_DUMMY = 47, CM_CHR_MOVE_TO_UNIVERSE = 48, CM_CHR_STOP = 49,
    CM_CHR_SET_POS = 50, CM_CHR_FADE = 51, CM_CHR_CREATE = 52, CM_CHR_GOTO_BUILDING = 53,
    CM_CHR_GOTO_ROOM = 54, CM_CHR_PLAY_ANIM = 55, CM_CHR_SET_MODEL = 62, CM_STOP_CHR_SCRIPT = 77,
    CM_CHR_WALK_NAMED = 78, CM_CHR_PATH_DATA = 79, CM_CHR_DELETE = 87,
};

// The default building of walks without target (prototype 68).
enum : int { CM_GEB_STANDARD = 68 };

int cm_RequestChrWalk(int32_t figure, int x, int y, int universe);
int cm_RequestChrWalkToDummy(int32_t figure, int32_t building, int32_t object, const char* dummy);
// A dummy name of 32 characters or more is logged and goes out empty.
int cm_RequestChrMoveToUniverse(int32_t figure, int32_t building, int32_t room, const char* dummy);
int cm_RequestChrStop(int32_t figure);
int cm_RequestChrSetPos(int32_t figure, const float* pos, const float* dir);
int cm_RequestChrFade(int32_t figure, int in);
int cm_RequestChrCreate(int32_t person, int32_t building, int32_t object);
// -1 for a person who is not active; without room and flag the building's main room
// (the prototype-253 object of a public building), else the flag is set.
int cm_RequestChrGotoBuilding(int32_t person, int32_t building, int32_t room, const char* dummy, int flag,
                              const char* label);
int cm_RequestChrGotoRoom(int32_t figure, int32_t building, int32_t room);
// The name travels with at most 47 characters.
int cm_RequestChrPlayAnim(int32_t figure, const char* name, int repetitions);
int cm_RequestChrSetModel(int32_t person, const char* model);
int cm_RequestStopChrScript(int32_t person);
int cm_RequestChrWalkNamed(const char* figure, int x, int y, const char* follow);
// Up to two waypoints (x, y bytes each) from index of a path of count points.
int cm_RequestChrPathData(const char* figure, int index, int count, const uint8_t* points, int n);
// A walk whose path this machine made shares its waypoints through type 79: only the
// other machines of a network game need them (-1 otherwise).
int cm_ShareChrPathData(const char* figure, int index, int count, const uint8_t* points, int n);
int cm_RequestChrDelete(int32_t person);
