// Camera scripts run to their end and the cutscene sky, the least the menus
// ask of the cutscene layer.
#include "app/cut_script_menus.h"

#include <cstdio>

#include "app/spine.h"
#include "cutscenes/cut_frame.h"
#include "script/evt.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_sky.h"
#include "units/d3/d3_types.h"

namespace {
char s_skyName[64];
D3Sky* s_sky = nullptr;
D3Universe* s_skyUniverse = nullptr;
}  // namespace

int32_t cut_RunScript(const char* file)
{
    if (!file)
        return -1;
    EvtScript* script = evt_LoadScriptFile(file);
    if (!script)
        return -1;
    // Taken before the run, since the script may end within it; the result is then -1, and
    // cut_WaitScript returns at once.
    const int32_t id = script->id;
    evt_RunScript(script);
    return evt_FindScriptById(id) ? id : -1;
}

void cut_WaitScript(int32_t state)
{
    if (state < 0)
        return;
    // Scripts step only in frames with the script bit.
    const uint32_t flags = cut_WaitFlags | MF_SCRIPTS;
    while (evt_FindScriptById(state))
        MASTER(nullptr, flags);
}

// The old sky goes even when the new name is null or empty. A universe that still has a sky, one
// not set here, keeps it.
void cut_SetSky(const char* name)
{
    cut_RemoveSky();
    D3Universe* u = d3_Universe;
    if (!u || !name || !*name || u->sky)
        return;
    D3Sky* sky = d3sky_Create(0.0f, 0.0f, 1.0f);
    if (!sky)
        return;
    d3sky_CreateLayer(sky, 1, name, 0, 1.0f, 0.0f, 1.0f, 0.0f);
    u->sky = sky;
    s_sky = sky;
    s_skyUniverse = u;
    std::snprintf(s_skyName, sizeof s_skyName, "%s", name);
}

// Disposes of the sky only while its universe still points to it; otherwise the pointers are just
// forgotten. Clearing them makes a second call harmless.
void cut_RemoveSky()
{
    if (s_sky && s_skyUniverse && s_skyUniverse->sky == s_sky) {
        s_skyUniverse->sky = nullptr;
        d3sky_Dispose(s_sky);
    }
    s_sky = nullptr;
    s_skyUniverse = nullptr;
    s_skyName[0] = 0;
}

const char* cut_SkyName()
{
    return s_skyName;
}
