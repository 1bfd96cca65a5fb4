// The scene view's frame steps and its state. Built so far: the navigation part
// of the scene-view step (the town's animals) and the persons present; the other
// steps do nothing yet.
#include "town/sv_frame.h"

#include "characters/anm_animals.h"
#include "characters/ch_character.h"
#include "characters/d3_model_nodes.h"
#include "town/sv_camera.h"
#include "town/sv_location.h"
#include "world/gm_records.h"

SvPersonsPresent sv_PersonsPresent = {};
SvFrameState sv_Frame = {0, 0, {-1, -1}, 0, 0};
D3Cluster*& sv_TownCluster = d3mb_Cluster;

namespace {
constexpr uint32_t kNavigation = 0x800;
constexpr int kShownInFull = 8;

// Walks the persons in index order: those whose characters stand in the building
// (its identifier; -1 outdoors), at most max; hide: the ninth and later go invisible.
int collect(int32_t where, uint16_t* out, int max, bool hide)
{
    int n = 0;
    for (int i = 0; i < GM_MAX_SPIELER && n < max; ++i) {
        const Spieler& s = SpielerTab[i];
        if (s.index == GM_NO_SPIELER || !s.hFigur)
            continue;
        ChCharacter* c = ch_FromHandle(s.hFigur);
        if (!c || c->building != where)
            continue;
        out[n++] = uint16_t(i);
        if (hide && n > kShownInFull)
            ch_SetVisible(c, 0);
    }
    return n;
}
}

void sv_Update(uint32_t flags)
{
    // Navigation (the location loops' flag word): the animals step once a frame.
    if (flags & kNavigation)
        anm_CreateAnimals();
    // The room camera's look-around.
    sv_LookAroundStep(flags);
    // The rights at the place, the frame after the place changed.
    sv_UpdateLocationRights();
}

void sv_CollectPersonsInBuilding(GebaeudeInst* building)
{
    SvPersonsPresent& p = sv_PersonsPresent;
    p.count = collect(building ? building->id : -1, p.persons, SV_PRESENT_LISTED, building != nullptr);
}

int sv_PersonsPresentIn(int32_t building, uint16_t* out, int max)
{
    if (!out || max <= 0)
        return 0;
    return collect(building, out, max < SV_PRESENT_LISTED ? max : SV_PRESENT_LISTED, false);
}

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
void sv_DrawCursorText() {}
