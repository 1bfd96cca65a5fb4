// The morning's send-home of the session steps: where a person's figure stands, and
// sending it to the place where it belongs (its script stopped, its actions cleared,
// then moved into the place's interior with the label "Beamed home").
#include "characters/ch_session.h"

#include <cstdio>

#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "characters/ch_session_hooks.h"
#include "script/evt.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/init_scene.h"

namespace {

enum : int { MAIN_ROOM = 253 };

ChCharacter* figureOf(uint16_t personIndex)
{
    if (personIndex >= GM_MAX_SPIELER || SpielerTab[personIndex].index == GM_NO_SPIELER)
        return nullptr;
    return ch_FromHandle(SpielerTab[personIndex].hFigur);
}

}  // namespace

int32_t ch_StandsAt(uint16_t personIndex)
{
    const ChCharacter* c = figureOf(personIndex);
    return c ? c->building : -1;
}

void ch_SendHome(uint16_t personIndex, int32_t buildingId)
{
    ChCharacter* c = figureOf(personIndex);
    if (!c)
        return;
    if (c->scriptId != -1)
        if (EvtScript* sc = evt_FindScriptById(c->scriptId))
            evt_StopScript(sc);
    ch_ClearActions(c);
    GebaeudeInst* g = buildingId == -1 ? nullptr : gm_GetGebaeude(buildingId);
    if (!g)
        return;
    // The interior as the figure commands choose it: a public building's own scene
    // with its main room, else the scene of the home's main room.
    ObjektInst* room = nullptr;
    int universe = -1;
    if (gm_IsAmtsgebaeude(g)) {
        universe = init_EnsureBuildingScene(g);
        room = gm_FindInListe(gm_ListOf(g), MAIN_ROOM);
    } else if ((room = gm_GetHausraum(g)) != nullptr) {
        universe = init_EnsureObjectScene(room);
    }
    if (universe < 0)
        return;
    ChAction* a = universe == 0 ? ch_QueueAction(c, CH_ACT_MOVE2UNIVERSE, {0, -1, -1})
                                : ch_QueueAction(c, CH_ACT_MOVE2UNIVERSE, {universe, g->id, room ? room->id : -1});
    if (a)
        std::snprintf(a->label, sizeof a->label, "Beamed home");
}

void ch_InstallSessionHooks()
{
    ch_SessionHooks.standsAt = ch_StandsAt;
    ch_SessionHooks.sendHome = ch_SendHome;
}
