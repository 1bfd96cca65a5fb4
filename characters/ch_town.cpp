// The characters' side of the locations' hook table: visibility, the walk cell,
// animations ahead of use, meshes, the cart and where a character is.
#include "characters/ch_town_hooks.h"

#include "characters/ch_anim.h"
#include "characters/ch_character.h"
#include "characters/ch_hooks.h"
#include "characters/ch_walk.h"
#include "units/d3/d3_engine.h"

// Fills the locations' hook table with small functions that turn a character handle into its
// record and pass the call on to the character code. A handle without a character is ignored, or
// answered with false by where and -1 by scriptId. The table keeps no state of its own, so
// installing it again just sets the same entries.
void ch_InstallTownHooks()
{
    ChTownHooks& h = ch_TownHooks;
    h.setVisible = [](uint32_t c, int on) {
        if (ChCharacter* ch = ch_FromHandle(c))
            ch_SetVisible(ch, on);
    };
    h.onWalkableCell = [](uint32_t c) {
        // The result is not passed on to the caller.
        if (ChCharacter* ch = ch_FromHandle(c))
            ch_IsOnWalkableCell(ch, 0);
    };
    h.preloadAnimations = [](uint32_t c, int n, const char* const* names) {
        if (ChCharacter* ch = ch_FromHandle(c))
            ch_PreloadAnimations(ch, n, names);
    };
    h.inflateMeshes = [](uint32_t c) {
        if (ChCharacter* ch = ch_FromHandle(c))
            ch_InflateMeshes(ch);
    };
    h.updateTransport = [](uint32_t c) {
        if (ChCharacter* ch = ch_FromHandle(c))
            ch_UpdateTransport(ch, 1);
    };
    h.where = [](uint32_t c, int* universe, int32_t* building, int32_t* room) {
        const ChCharacter* ch = ch_FromHandle(c);
        if (!ch)
            return false;
        *universe = ch->universe ? int(ch->universe - d3_Universes) : -1;
        *building = ch->building;
        *room = ch->room;
        return true;
    };
    h.scriptId = [](uint32_t c) {
        const ChCharacter* ch = ch_FromHandle(c);
        return ch ? ch->scriptId : -1;
    };
    h.setScriptId = [](uint32_t c, int32_t id) {
        if (ChCharacter* ch = ch_FromHandle(c))
            ch->scriptId = id;
    };
}
