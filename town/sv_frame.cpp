// The scene view's frame steps and its state. Built so far: the navigation part
// of the scene-view step (the town's animals); the other steps do nothing yet.
#include "town/sv_frame.h"

#include "characters/anm_animals.h"

SvFrameState sv_Frame = {0, nullptr, nullptr, 0, 0, {-1, -1}, 0, 0};
D3Cluster* sv_TownCluster = nullptr;

namespace {
constexpr uint32_t kNavigation = 0x800;
}

void sv_Update(uint32_t flags)
{
    // Navigation (the location loops' flag word): the animals step once a frame.
    if (flags & kNavigation)
        anm_CreateAnimals();
}

void sv_CollectPersonsInBuilding(GebaeudeInst*) {}
void sv_UpdateLocationScripts(GebaeudeInst*) {}
void sv_UpdatePersonList(GebaeudeInst*) {}
void sv_SelectFightersInFrame() {}
void sv_SelectPersonsInFrame() {}
void sv_DrawDragFrame() {}
void sv_UpdateCursorText() {}
void sv_HandleObjects() {}
void sv_HandleMouse() {}
void sv_PersonRemark() {}
void sv_DrawSpeechTexts() {}
void sv_DrawRoomArrows() {}
void sv_DrawCursorText() {}
