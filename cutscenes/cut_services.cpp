// The cutscene services: scripts, scenes, fades, sky, rain, characters, voices, music
// and the waits. Presentation only: none of them changes shared state.
#include "cutscenes/cut_services.h"

#include <cstdio>

#include "base/error.h"
#include "base/input.h"
#include "base/timebase.h"
#include "characters/ch_character.h"
#include "cutscenes/cut_decisions.h"
#include "cutscenes/cut_frame.h"
#include "cutscenes/cut_queue.h"
#include "cutscenes/cut_service_hooks.h"
#include "cutscenes/kampf_labels.h"
#include "hud/hud_box.h"
#include "hud/hud_hooks.h"
#include "script/evt.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_events.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_options.h"
#include "units/d3/d3_scenefile.h"
#include "units/d3/d3_sky.h"
#include "units/d3/d3_supermap.h"
#include "units/d3_tools/d3t_weather.h"
#include "world/gm_objekt.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_time.h"
#include "world/init_scene.h"

ChCharacter* cut_Characters[CUT_CHARACTERS];
int cut_SceneDepth = 0;
int32_t cut_SceneScript = -1;
int32_t cut_LastScript = -1;
D3Sky* cut_Sky = nullptr;
D3SkyLayer* cut_SkyLayer = nullptr;
int32_t cut_Fade = 0;

namespace {

// Scripts step only in frames with this bit: a script wait without it never ends.
constexpr uint32_t kScripts = 0x200;
constexpr uint32_t kDraw = 0x80;
constexpr int kFadeDuration = 90;
constexpr uint32_t kFadeToBlack = 1, kFadeFromBlack = 10;

// Index of the universe that holds cut_Sky, -1 without one; cut_RemoveSky needs it to find the
// owning slot after another universe was selected.
int s_skyUniverse = -1;
// evt_CurrentOwner from before the outermost scene, put back when cut_SceneDepth returns to 0.
int32_t s_ownerBefore = 0;

// One frame of the frame step; false when the loop ended or there is no frame step.
bool frame(uint32_t flags)
{
    return hud_Hooks.frame && hud_Hooks.frame(nullptr, flags) != 0;
}

// A frame of the waits: the labels and the decisions first, so the frame shows them.
bool waitFrame()
{
    kampf_DrawSchadensZahlen();
    if (cut_Running)
        cut_PrintDecisions(cut_Running);
    // Scripts step in these waits only if cut_WaitFlags itself has the 0x200 bit, since
    // CUT_WAIT_BITS (0x8000) does not bring it.
    return frame(cut_WaitFlags | CUT_WAIT_BITS);
}

bool clicked()
{
    return in_Mouse.lclick || in_Mouse.rclick;
}

bool running(int32_t id)
{
    const EvtScript* sc = evt_FindScriptById(id);
    return sc && (sc->flags & EVT_RUNNING);
}

bool sceneScriptRuns()
{
    for (int i = 0; i < EVT_MAX_SCRIPTS; ++i) {
        const EvtScript* sc = evt_ScriptSlot(i);
        if (sc && sc->id != -1 && sc->owner == EVT_OWNER_SCENE && (sc->flags & EVT_RUNNING))
            return true;
    }
    return false;
}

// The first universe at or above the count of loaded ones that holds no scene.
int freshUniverse()
{
    // The search starts at the count, so a gap below it is not reused: with universes 0 and 2
    // loaded, n is 2, slot 2 is taken and slot 3 is tried next. The result is -1 when nothing from
    // n upwards is free.
    int n = 0;
    for (const D3Universe& u : d3_Universes)
        n += u.loaded ? 1 : 0;
    for (int i = n; i < D3_UNIVERSES; ++i)
        if (!d3_Universes[i].loaded && i != d3_CurrentUniverse)
            return i;
    return -1;
}

void clearForCinemascope()
{
    if (cut_Running && (cut_Running->flags & CUT_F_CINEMASCOPE) && d2_State.screen)
        gfx_ClearSurface(d2_State.screen);
}

void fadeIn()
{
    // cut_FadeOut leaves its finished fade in cut_Fade; removing it here, in the call that adds
    // the fade from black, lets the picture come back.
    if (cut_Fade)
        d2_RemoveFade(cut_Fade);
    cut_Fade = d2_AddFade(0, 0, d2_State.screenWidth, d2_State.screenHeight, "BLACK", kFadeDuration, kFadeFromBlack);
}

// Loads and starts a script, with the words of args when given; its id while it runs.
int32_t startScript(const char* name, const char* args)
{
    // A silent machine or a null name leaves cut_LastScript as it was, while a failed load below
    // sets it to -1.
    if (cut_Silent || !name)
        return -1;
    EvtScript* sc = evt_LoadScriptFile(name);
    if (!sc)
        return cut_LastScript = -1;
    // The id is copied before the start because the script may end within it; it is then no longer
    // found and the result is -1, so sc is not read after the run.
    const int32_t id = sc->id;
    if (args)
        evt_RunScriptLine(sc, args);
    else
        evt_RunScript(sc);
    return cut_LastScript = evt_FindScriptById(id) ? id : -1;
}

void fireSceneEvent(int id, int32_t* script)
{
    // A missing universe or event table counts as 0, and a result of 0 or less is stored as -1,
    // the value for no script.
    const int r = d3_Universe && d3_Universe->events ? d3e_FireEvent(d3_Universe->events, d3_Universe, id) : 0;
    if (script)
        *script = r > 0 ? r : -1;
}

}  // namespace

// ---- Scripts ------------------------------------------------------------------------

int32_t cut_RunScript(const char* name)
{
    return startScript(name, nullptr);
}

int32_t cut_RunScriptArgs(const char* name, const char* args)
{
    // A null text becomes an empty one, so the start still goes through evt_RunScriptLine, unlike
    // cut_RunScript.
    return startScript(name, args ? args : "");
}

void cut_WaitScript(int32_t id)
{
    if (cut_Silent)
        return;
    // kScripts is added here because the awaited script could not advance without it. The wait
    // also ends when the frame step reports the end of the loop, so the script may still exist on
    // return.
    while (evt_FindScriptById(id) && frame(cut_WaitFlags | CUT_WAIT_BITS | kScripts)) {
    }
}

int cut_WaitScriptSkippable(int32_t id, CutSkipFn skip, int32_t argument)
{
    if (cut_Silent)
        return 0;
    while (evt_FindScriptById(id)) {
        if (!frame(cut_WaitFlags | kScripts))
            return 0;
        // The click is tested after the frame, so at least one frame runs while the script exists.
        // The skip function's answer ends the wait even when it is 0, and the script is not
        // stopped here: that is left to the skip function or the caller.
        if (clicked())
            return skip ? skip(argument) : 1;
    }
    return 0;
}

void cut_WaitScriptNoDraw(int32_t id)
{
    if (cut_Silent)
        return;
    // CUT_NODRAW_FLAGS already holds the script bit (its 0x700 part is 0x400 + 0x200 + 0x100) and
    // lacks kDraw (0x80), so scripts advance unseen. cut_WaitFlags plays no part here.
    while (evt_FindScriptById(id) && frame(CUT_NODRAW_FLAGS)) {
    }
}

void cut_StopScript(int32_t id)
{
    if (cut_Silent)
        return;
    if (running(id))
        evt_StopScript(evt_FindScriptById(id));
}

void cut_StopSceneScripts()
{
    // Scripts are picked by owner alone. Nested scenes share EVT_OWNER_SCENE, so the scripts of an
    // outer scene are stopped too.
    for (int i = 0; i < EVT_MAX_SCRIPTS; ++i) {
        EvtScript* sc = evt_ScriptSlot(i);
        if (sc && sc->id != -1 && sc->owner == EVT_OWNER_SCENE && (sc->flags & EVT_RUNNING))
            evt_StopScript(sc);
    }
}

void cut_WaitSceneScripts()
{
    // Call cut_StopSceneScripts first: a scene script that loops would otherwise hold this wait
    // until the frame loop ends.
    while (sceneScriptRuns() && frame(CUT_NODRAW_FLAGS)) {
    }
}

// ---- Forms, scenes and fades ----------------------------------------------------------

void cut_ShowForm(int32_t form, int show)
{
    d2_ShowForm(form, cut_Silent ? 0 : show);
}

void cut_LoadScene(const char* name)
{
    if (cut_Silent || !name)
        return;
    const int fresh = freshUniverse();
    // This return comes before any state changes: the current universe, cut_SceneDepth and the
    // script owner stay as they were.
    if (fresh < 0) {
        err_Message("cut_LoadScene(): no free universe");
        return;
    }
    d3_SelectUniverse(fresh, 1);
    char path[192];
    std::snprintf(path, sizeof path, "scenes/*%s", name);
    // A failed load is reported but the function goes on, so cut_SceneDepth still rises and the
    // matching cut_UnloadScene is still due.
    if (!d3_LoadScene(path, nullptr, nullptr)) {
        char line[256];
        std::snprintf(line, sizeof line, "cut_LoadScene(): %s not loaded", path);
        err_Message(line);
    }
    d3_SelectUniverse(0, 1);
    d3_SelectUniverse(fresh, 1);
    if (d3_Work.floor)
        d3fl_SetDetail(d3_Work.floor, d3fl_DetailOption, 1);
    clearForCinemascope();
    if (gm_GetJahreszeit(&Jetzt) == 3 && cut_ServiceHooks.applyWeatherLight)
        cut_ServiceHooks.applyWeatherLight();
    // Only the outermost load saves the owner. At a second, nested load evt_CurrentOwner is
    // already EVT_OWNER_SCENE, and saving it would lose the value to restore.
    if (cut_SceneDepth == 0)
        s_ownerBefore = evt_CurrentOwner;
    // Set before the enter event is fired, so that the scripts it starts belong to the scene and
    // cut_StopSceneScripts finds them.
    evt_CurrentOwner = EVT_OWNER_SCENE;
    ++cut_SceneDepth;
    fireSceneEvent(D3E_SCENE_ENTER, &cut_SceneScript);
    d3_MarkUsedTextures();
    fadeIn();
}

// Takes down the scene of the current universe without selecting one, so the caller must have it
// selected. Scripts are finished first, while the objects they may use still exist; then the
// supermap, the camera animation and the sky go, and the universe is cleared last.
void cut_UnloadScene()
{
    if (cut_Silent || cut_SceneDepth <= 0)
        return;
    if (running(cut_SceneScript))
        evt_StopScript(evt_FindScriptById(cut_SceneScript));
    fireSceneEvent(D3E_SCENE_EXIT, nullptr);
    // The script started last may play to its end, with drawing, before the remaining scripts of
    // the scene are stopped.
    while (evt_FindScriptById(cut_LastScript) && frame(cut_WaitFlags | kDraw | kScripts)) {
    }
    cut_StopSceneScripts();
    cut_WaitSceneScripts();
    while (evt_FindScriptById(cut_SceneScript) && frame(cut_WaitFlags | kDraw | kScripts)) {
    }
    if (d3_Universe) {
        d3sm_Destroy(d3_Universe->superMap);
        // Cleared at once so that d3_ClearUniverse does not meet a pointer to the destroyed map.
        d3_Universe->superMap = nullptr;
    }
    d3_FreeObjectAnim(d3_ActiveCamera);
    // A sky that belongs to another universe stays; this one has to go before the universe that
    // holds it is cleared.
    if (s_skyUniverse == d3_CurrentUniverse)
        cut_RemoveSky();
    d3_ClearUniverse();
    // After a nested scene this does not return to the outer scene's script; that one can then be
    // reached only through its owner.
    cut_SceneScript = -1;
    if (--cut_SceneDepth == 0)
        evt_CurrentOwner = s_ownerBefore;
}

void cut_FadeOut()
{
    if (cut_Silent)
        return;
    if (cut_Fade)
        d2_RemoveFade(cut_Fade);
    // The fade is kept in cut_Fade after the wait; the next fadeIn or cut_FadeOut removes it.
    cut_Fade = d2_AddFade(0, 0, d2_State.screenWidth, d2_State.screenHeight, "BLACK", kFadeDuration, kFadeToBlack);
    for (;;) {
        const FadeInfo* f = d2_GetFade(cut_Fade);
        if (!f || (f->flags & FADE_DONE) || !frame(cut_WaitFlags | kDraw))
            break;
    }
}

void cut_ReturnToLocation(GebaeudeInst* building, int roomProt)
{
    if (cut_Silent)
        return;
    const ObjektInst* current = init_OrtObjekt != -1 ? gm_GetObjekt(init_OrtObjekt) : nullptr;
    // When the room is already the current one, no universe is selected and the detail view is not
    // opened again; the clearing and the fade from black below still happen.
    const bool here = building && building->id == init_OrtGebaeude && current && current->prot == roomProt;
    // The range check must precede the table access below, where roomProt is the index into
    // init_ObjektSzene; the list check refuses a room the building does not have.
    if (building && !here && roomProt >= 0 && roomProt < 732 && gm_FindInListe(gm_ListOf(building), roomProt)) {
        int universe = -1;
        int shown = roomProt;
        // These buildings share one scene per building category and show prototype 253 instead of
        // the room asked for; the others have one scene per room prototype. A negative table entry
        // means not loaded yet, so scenes are loaded on first use.
        if (gm_IsAmtsgebaeude(building)) {
            const int k = gm_GebKategorie(building->prot);
            if (k >= 0 && k < INIT_GEB_SZENEN) {
                if (init_GebaeudeSzene[k] < 0)
                    init_LoadGebaeudeScene(building->prot);
                universe = init_GebaeudeSzene[k];
            }
            shown = 253;
        } else {
            if (init_ObjektSzene[roomProt] < 0)
                init_LoadObjektScene(roomProt);
            universe = init_ObjektSzene[roomProt];
        }
        // The index can still be negative, for a category out of range or after a load that filled
        // no entry.
        if (universe >= 0 && d3_SelectUniverse(universe, 0) && cut_ServiceHooks.showDetails)
            cut_ServiceHooks.showDetails(building, shown);
        d3_ResumeUniverse(3);
    }
    clearForCinemascope();
    fadeIn();
}

void cut_ApplySeason()
{
    if (cut_ServiceHooks.applySeason)
        cut_ServiceHooks.applySeason();
}

// ---- Characters -----------------------------------------------------------------------

ChCharacter* cut_NewCharacter(const char* typeName, const D3Vector* position)
{
    if (cut_Silent)
        return nullptr;
    ChCharacter* c = ch_New(typeName, position);
    if (!c)
        return nullptr;
    // With all 16 slots taken the character is returned without a slot; cut_DeleteCharacters does
    // not reach it and the caller has to delete it.
    for (ChCharacter*& slot : cut_Characters)
        if (!slot) {
            slot = c;
            break;
        }
    return c;
}

int cut_DeleteCharacter(ChCharacter* character)
{
    if (cut_Silent)
        return 1;
    // The slot is emptied before the character is deleted, so the table keeps no pointer to it.
    for (ChCharacter*& slot : cut_Characters)
        if (slot == character)
            slot = nullptr;
    return character ? ch_Delete(character) : 0;
}

void cut_ClearCharacters()
{
    for (ChCharacter*& slot : cut_Characters)
        slot = nullptr;
}

void cut_DeleteCharacters()
{
    for (ChCharacter*& slot : cut_Characters)
        if (slot)
            cut_DeleteCharacter(slot);
    cut_ClearCharacters();
}

// ---- Voices and music -------------------------------------------------------------------

SbBank* cut_LoadVoiceBank(const char* name, int flags)
{
    if (cut_Silent || !name || !cut_ServiceHooks.loadVoiceBank)
        return nullptr;
    return cut_ServiceHooks.loadVoiceBank(name, flags);
}

int cut_UnloadSampleBank(SbBank* bank)
{
    if (cut_Silent || !bank || !cut_ServiceHooks.unloadBank)
        return 0;
    return cut_ServiceHooks.unloadBank(bank);
}

uint32_t cut_PlayVoice(int speaker, SbBank* bank, const char* entry, int variant)
{
    if (cut_Silent || !entry || !cut_ServiceHooks.playVoice)
        return 0;
    return cut_ServiceHooks.playVoice(speaker, bank, entry, variant);
}

uint32_t cut_PlayVoiceQueued(int speaker, SbBank* bank, const char* entry, int variant, uint32_t value)
{
    if (cut_Silent || !entry || !cut_ServiceHooks.playVoiceQueued)
        return 0;
    return cut_ServiceHooks.playVoiceQueued(speaker, bank, entry, variant, value);
}

void cut_PlayMusic(const char* file)
{
    // A null file is passed on, since the hook takes it as a passage without new music.
    if (!cut_Silent && cut_ServiceHooks.beginMusic)
        cut_ServiceHooks.beginMusic(file);
}

void cut_EndMusic()
{
    if (!cut_Silent && cut_ServiceHooks.endMusic)
        cut_ServiceHooks.endMusic();
}

// ---- Sky and rain ---------------------------------------------------------------------

void cut_SetSky(const char* texture)
{
    if (cut_Silent)
        return;
    // Comes before the texture test, so a null or empty texture just removes the cutscene sky. It
    // also frees d3_Work.sky if that was ours, so the test below stops only at a foreign sky.
    cut_RemoveSky();
    // A universe with a sky of its own (the town's weather) keeps it.
    if (!d3_Universe || !texture || !*texture || d3_Work.sky)
        return;
    D3Sky* sky = d3sky_Create(-2.25f, -0.2f, 600.0f);
    if (!sky)
        return;
    d3_Work.sky = sky;
    cut_Sky = sky;
    s_skyUniverse = d3_CurrentUniverse;
    cut_SkyLayer = d3sky_CreateLayer(sky, 0, texture, 0, 3.0f, 0.0f, 0.8f, -0.25f);
    if (cut_SkyLayer) {
        d3sky_SetLayerSpeed(sky, cut_SkyLayer, 0.0f);
        d3sky_FadeLayer(sky, cut_SkyLayer, 255, 10);
    }
}

void cut_RemoveSky()
{
    if (cut_Silent || !cut_Sky)
        return;
    // The current universe keeps its sky in d3_Work, the others in their d3_Universes entry. The
    // reference lets the owner's own pointer be compared and then cleared. cut_Sky and
    // s_skyUniverse are set together, so the index is valid here.
    D3Sky*& owner = s_skyUniverse == d3_CurrentUniverse ? d3_Work.sky : d3_Universes[s_skyUniverse].sky;
    // A universe cleared since took its sky with it: only forget it then.
    if (owner == cut_Sky) {
        if (cut_SkyLayer)
            d3sky_RemoveLayer(cut_Sky, cut_SkyLayer);
        owner = nullptr;
        d3sky_Dispose(cut_Sky);
    }
    cut_Sky = nullptr;
    cut_SkyLayer = nullptr;
    s_skyUniverse = -1;
}

void cut_StartRain(int density)
{
    if (cut_Silent)
        return;
    cut_StopRain();
    cut_RainEffect = d3t_CreateRain(density);
}

void cut_StopRain()
{
    if (cut_Silent || !cut_RainEffect)
        return;
    d3t_DeleteRain(cut_RainEffect);
    cut_RainEffect = nullptr;
}

// ---- Waits ----------------------------------------------------------------------------

int cut_WaitBeats(int n)
{
    if (cut_Silent)
        return 0;
    // With n of 0 or less no frame runs. The result is 0 whether the beats passed or the loop
    // ended.
    const int32_t end = cut_Beat.load() + n;
    while (cut_Beat.load() < end && waitFrame()) {
    }
    return 0;
}

void cut_Wait(int ms)
{
    if (cut_Silent)
        return;
    // Counts in ticks of 14 ms, rounded down: 1000 ms gives 71 ticks, and less than 14 ms gives 0
    // and no frame.
    const uint32_t end = tb_Tick.load() + uint32_t(ms > 0 ? ms / 14 : 0);
    // The signed difference keeps the test right when the tick counter wraps: with end 5 and tick
    // 0xFFFFFFFE it is -7, so the wait goes on.
    while (int32_t(tb_Tick.load() - end) < 0 && waitFrame()) {
    }
}

int cut_WaitSkippable(int ms, CutSkipFn skip, int32_t argument)
{
    if (cut_Silent)
        return 0;
    const uint32_t end = tb_Tick.load() + uint32_t(ms > 0 ? ms / 14 : 0);
    while (int32_t(tb_Tick.load() - end) < 0) {
        if (!waitFrame())
            return 0;
        // As in cut_WaitScriptSkippable, the skip function's answer is final: a 0 from it looks
        // the same to the caller as time running out.
        if (clicked())
            return skip ? skip(argument) : 1;
    }
    return 0;
}

int cut_MessageBox(IoTextRef text, uint32_t flags)
{
    return hud_MessageBox(text, flags);
}
