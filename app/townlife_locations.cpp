// The locations' hook table bound to what this program has: the current universe
// and floor, the lights, the scene nodes through the engine's node handles, the
// location samples, the purchase scripts and the options. Entries whose owner has
// nothing to bind to stay null and their steps are skipped. The statistics' message
// boxes and the season and location refreshed at the end of a load are bound here too.
#include "app/townlife_locations.h"

#include <cstring>
#include <strings.h>

#include "app/options.h"
#include "app/spine_entry.h"
#include "app/sv_players_widgets.h"
#include "cutscenes/cut_frame.h"
#include "politics/office_meisterbrief.h"
#include "screens/notify/msg_notify.h"
#include "screens/trade_hooks.h"
#include "screens/trade_production.h"
#include "screens/trade_staff_screens.h"
#include "screens/trade_storage.h"
#include "screens/trade_training.h"
#include "screens/trade_transport.h"
#include "screens/trade_training_hooks.h"
#include "town/sv_frame.h"
#include "town/sv_info_panel.h"
#include "town/sv_book.h"
#include "town/sv_person_bar.h"
#include "base/vfs.h"
#include "characters/ch_character.h"
#include "world/hooks/he_town_hooks.h"
#include "world/hooks/pol_civic_hooks.h"
#include "script/ecmd_base.h"
#include "script/evt.h"
#include "script/evt_handle.h"
#include "sound/sb_library.h"
#include "sound/game/snd_voice.h"
#include "town/init_location.h"
#include "town/init_location_hooks.h"
#include "town/lc_screen_hooks.h"
#include "town/sv_camera.h"
#include "town/sv_pennants.h"
#include "town/sv_weather.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_events.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_lights.h"
#include "world/hooks/d3_model_hooks.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"
#include "world/cm_hooks.h"
#include "world/save/ls_hooks.h"

namespace {

// Cut off the front of paths by fileExists. The array counts its terminating null, so the prefix
// length is sizeof kGfx - 1.
const char kGfx[] = "x:\\engine\\gfx\\";

D3Floor* floor()
{
    return d3_Work.floor;
}

// The greeting callback the purchase scripts get, registered once.
int32_t greetingCallback()
{
    static int32_t handle = 0;
    // Registers on the first call, and again when the stored handle no longer resolves to a
    // callback, so a script is not given a dead handle.
    if (!handle || !evh_Get(handle, EVH_CALLBACK))
        handle = ecmd_RegisterUserFunction([](int32_t context) { snd_GreetingComment(context); });
    return handle;
}

// The script handle of a character, one per character while it lives.
int32_t scriptHandle(ChCharacter* ch)
{
    static int32_t handles[CH_MAX_CHARACTERS];
    // The slot indexes the static table, so it is checked first. Null or an outside slot gives 0,
    // the same value that marks a table entry not yet filled.
    if (!ch || ch->slot < 0 || ch->slot >= CH_MAX_CHARACTERS)
        return 0;
    int32_t& h = handles[ch->slot];
    // A slot can pass to another character. Comparing the pointer behind the handle with ch
    // catches that, and a new handle replaces the stale one.
    if (!h || evh_Get(h, EVH_CHARACTER) != ch)
        h = evh_Add(EVH_CHARACTER, ch);
    return h;
}

// Entries assigned from m are copied as they are at this moment, while the lambdas read
// d3_ModelHooks at each call. The copies therefore stay null or old until this runs again after
// the engine has filled its table.
void bindScene(TownLocHooks& h)
{
    const D3ModelHooks& m = d3_ModelHooks;
    h.currentUniverse = [] { return d3_CurrentUniverse; };
    // The nodes: the engine's handles (d3_ModelHooks) where it hands them out.
    h.forEach = [](int mask, int (*cb)(uint32_t, void*), void* user) {
        if (d3_ModelHooks.forEachObject)
            d3_ModelHooks.forEachObject(-1, 0, mask, cb, user);
    };
    // Gives node 0 when the engine offers no search.
    h.find = [](int, const char* name) { return d3_ModelHooks.findObject ? d3_ModelHooks.findObject(0, name) : 0u; };
    h.name = m.nodeName;
    h.type = m.nodeType;
    h.parent = m.nodeParent;
    h.showTree = m.showTree;
    h.bindingKind = [](uint32_t node) {
        const int32_t b = d3_ModelHooks.binding ? d3_ModelHooks.binding(node) : -1;
        // A binding packs the kind into the top 8 bits and the bound number into the low 24; -1
        // means unbound. For example 0x03000012 gives kind 3 here and 18 in boundProt. The
        // unsigned cast keeps a top byte of 0x80 or more positive: 0x85000001 gives 133.
        return b == -1 ? int(LOC_NO_KIND) : int(uint32_t(b) >> 24);
    };
    h.boundProt = [](uint32_t node) {
        const int32_t b = d3_ModelHooks.binding ? d3_ModelHooks.binding(node) : -1;
        // Unbound gives 0, which a binding with empty low bits gives too; bindingKind tells the
        // two apart.
        return b == -1 ? 0 : int(b & 0xFFFFFF);
    };
    h.setBound = m.setBound;
    h.klasse = m.nodeClass;
    h.setKlasse2 = [](uint32_t node, int value) {
        // setClass takes both class values at once, so the first is read back and passed on
        // unchanged. That is why both hooks must be present.
        if (d3_ModelHooks.setClass && d3_ModelHooks.nodeClass)
            d3_ModelHooks.setClass(node, d3_ModelHooks.nodeClass(node), value);
    };
    h.markUsedTextures = [](int) { d3_MarkUsedTextures(); };
    // The current floor.
    h.hasFloor = [] { return floor() != nullptr; };
    // Without a floor the getters answer 0 and the mode setter does nothing, so they can be called
    // before a floor exists.
    h.floorSize = [] { return floor() ? int(floor()->size) : 0; };
    h.floorMode = [] { return floor() ? floor()->flags : uint8_t(0); };
    h.setFloorMode = [](uint8_t mode) {
        if (floor())
            floor()->flags = mode;
    };
    h.setFloorDetail = [](int level) { d3fl_SetDetail(floor(), level, 1); };
    // No floor, or an index outside 0 to D3FL_LAYERS - 1, gives an empty string instead of null.
    h.floorLayer = [](int i) { return floor() && i >= 0 && i < D3FL_LAYERS ? floor()->layerNames[i] : ""; };
    h.setFloorLayer = [](int i, const char* name) {
        if (floor())
            d3fl_SetLayer(floor(), name, i);
    };
    h.textureExists = [](const char* name) { return ts_MakePath(name) != nullptr; };
    // Lights: the three colour factors, then the attenuation and the two scales.
    h.setLighting = [](const float v[11]) {
        // v holds the colour factors at 0 to 2, attBase at 3 to 5, attFactor at 6 to 8 and the
        // scales at 9 and 10. The copies take their length from the destinations, so these offsets
        // hold only while each destination is three floats.
        std::memcpy(d3d_DiffuseColor, v, sizeof d3d_DiffuseColor);
        std::memcpy(d3l_Params.attBase, v + 3, sizeof d3l_Params.attBase);
        std::memcpy(d3l_Params.attFactor, v + 6, sizeof d3l_Params.attFactor);
        d3l_Params.directedScale = v[9];
        d3l_Params.pointScale = v[10];
    };
    // The float argument is ignored; a nonzero switch is stored as 1.
    h.setFog = [](int on, float) { d3_FogState.floorDistance = uint8_t(on ? 1 : 0); };
    h.setCameraZoom = sv_SetCameraZoom;
    // The town camera: the saved position, the saved turn as its second angle.
    h.setCameraView = [](const float pos[3], float rotY) {
        D3SceneObject* cam = d3_ActiveCamera;
        if (!cam)
            return;
        const D3Vector p = {pos[0], pos[1], pos[2]};
        d3_SetPosition(cam, &p);
        // Starts from the camera's present rotation so that its x and z angles survive; only y is
        // replaced.
        D3Vector r = cam->rotation;
        r.y = rotY;
        d3_SetRotation(cam, &r);
    };
}

void bindSound(TownLocHooks& h)
{
    h.playSample = [](const char* name, int volume, int delay) {
        // Only the id goes out through the hook table; stopSample builds a handle around it again.
        return sb_GetSampleHandleEx(nullptr, name, 0, 63, volume, 1, delay).id;
    };
    h.stopSample = [](uint32_t id) {
        SbHandle s;
        s.id = id;
        sb_StopSampleHandle(s, 1);
    };
}

void bindScripts(TownLocHooks& h)
{
    h.fileExists = [](const char* path) {
        // Compares without regard to case, so "X:\Engine\Gfx\a.bmp" is looked up as "a.bmp". A
        // path with another beginning is looked up unchanged.
        const char* rel = strncasecmp(path, kGfx, sizeof kGfx - 1) == 0 ? path + sizeof kGfx - 1 : path;
        return vfs_FindEntry(rel) != nullptr;
    };
    h.loadScript = [](const char* path) {
        const EvtScript* sc = evt_LoadScript(path);
        // Callers hold the id, not the pointer. The entries below look the script up again on each
        // call, so an id that no longer finds a script is skipped. A failed load gives -1.
        return sc ? sc->id : int32_t(-1);
    };
    h.runPurchaseScript = [](int32_t id, uint32_t character) {
        EvtScript* sc = evt_FindScriptById(id);
        if (!sc)
            return;
        const int32_t handle = scriptHandle(ch_FromHandle(character));
        // The script keeps the location's context it was loaded in and follows its
        // character (the interpreter's owner) through the rooms.
        sc->owner = handle;
        // The script receives the character's handle first and the greeting callback second; the
        // count passed below must match this array. The handle is 0 when scriptHandle gets no
        // usable character.
        const EvtArg args[2] = {{handle, nullptr}, {greetingCallback(), nullptr}};
        evt_RunScriptArgs(sc, 2, args);
    };
    h.scriptExists = [](int32_t id) { return evt_FindScriptById(id) != nullptr; };
    h.stopScript = [](int32_t id) {
        if (EvtScript* sc = evt_FindScriptById(id))
            evt_StopScript(sc);
    };
}

// Four pairs are answered from the program's own settings, compared with regard to case. For them
// the fallback plays no part; another section or key returns it.
int setting(const char* section, const char* key, int fallback)
{
    const OptionSettings& o = opt_Settings;
    if (!std::strcmp(section, "Gfx")) {
        if (!std::strcmp(key, "floor_lod"))
            return o.floor_lod;
        if (!std::strcmp(key, "fog_plane"))
            return o.fog_plane;
        if (!std::strcmp(key, "details"))
            return o.details;
    }
    if (!std::strcmp(section, "Sound") && !std::strcmp(key, "sfx"))
        return main_Start.soundOn;
    return fallback;
}

// The hook that stood in ls_Hooks.afterLoad before ours, or null; main_OpenLocations saves it so
// that afterLoad can call it first.
void (*s_afterLoad)() = nullptr;

// The end of a load: what was bound before, then the season and the location.
void afterLoad()
{
    if (s_afterLoad)
        s_afterLoad();
    sv_RenewOtherPennants();
    init_SetSeason();
    init_UpdateLocation(1);
}

// The person bar's rows for the workshop screens.
int barPersons(uint16_t* persons, bool* selected, int max)
{
    int n = 0;
    // Free rows are left out, so the output has no gaps: rows holding 7, free, 9 give persons 7
    // and 9 and a count of 2. Entry n of both arrays belongs to the same row, and max bounds both.
    for (const SvBarRow& r : sv_PlayerBar.rows)
        if (r.person != SV_BAR_FREE && n < max) {
            persons[n] = r.person;
            selected[n] = r.selected != 0;
            ++n;
        }
    // With the bar closed the count is 0 even though the arrays may have been written, so callers
    // must go by the count.
    return sv_PlayerBarOpen() ? n : 0;
}

// Rows are found by person and not by index, because barPersons drops free rows and its positions
// differ from the bar's. A person without a row changes nothing.
void selectBarPerson(uint16_t person, bool selected)
{
    for (SvBarRow& r : sv_PlayerBar.rows)
        if (r.person == person)
            r.selected = selected ? 1 : 0;
}

}  // namespace

// Overwrites its entries with the same bindings each time, so it can run repeatedly. The load hook
// is left to main_OpenLocations, because chaining that one twice needs a guard.
void main_InstallLocationHooks()
{
    TownLocHooks& h = town_LocHooks;
    bindScene(h);
    bindSound(h);
    bindScripts(h);
    h.setting = setting;
    // Answers -1 while no function supplies the player.
    h.localPlayerId = [] { return cm_Hook.localPlayerId ? cm_Hook.localPlayerId() : int32_t(-1); };
    // The current universe's scene events: 4 entered, 5 left (and 4 after a season change).
    h.notifyUniverse = [](int code) {
        // Both the universe and its event list must exist; otherwise the code is dropped and not
        // kept for later.
        if (d3_Universe && d3_Universe->events)
            d3e_FireEvent(d3_Universe->events, d3_Universe, code);
    };
    h.waitScript = sv_WaitScript;
    lc_ScreenHooks.transportScreen = trade_OpenTransportScreen;
    lc_ScreenHooks.transportMode = trade_TransportScreen;
    lc_ScreenHooks.personalBook = staff_PersonalBook;
    lc_ScreenHooks.soeldnerBook = staff_SoeldnerBook;
    lc_ScreenHooks.showMeisterbrief = office_ShowMeisterbrief;
    lc_ScreenHooks.productionScreen = trade_ProductionScreen;
    lc_ScreenHooks.storageScreen = trade_StorageScreen;
    lc_ScreenHooks.notifyChurch8374 = msg_NotifyChurch8374;
    lc_ScreenHooks.notifyChurch8378 = msg_NotifyChurch8378;
    lc_ScreenHooks.training = lc_Training;
    lc_ScreenHooks.ausruestung = lc_Ausruestung;
    trade_TrainingHooks.personsPresent = sv_PersonsPresentIn;
    trade_TrainingHooks.showInfoPanel = sv_InfoPanelRefresh;
    trade_TownHooks.openPlayerBar = hud_OpenPlayerBar;
    trade_TownHooks.closePlayerBar = hud_ClosePlayerBar;
    trade_TownHooks.updatePlayerBar = sv_UpdatePersonList;
    trade_TownHooks.barPersons = barPersons;
    trade_TownHooks.selectBarPerson = selectBarPerson;
    trade_TownHooks.workerComment = [] { snd_WorkerCommand(); };
    // The book travels through this table as an untyped pointer. The book entries below cast it
    // back to SvBook, so they must be given what this one returned.
    trade_TownHooks.openBook = [](const char* object, const char* replacement, int count,
                                  const char* const* forms) -> void* {
        SvBook* book = sv_OpenBook(object, replacement, count, forms);
        sv_ViewBook(book);
        return book;
    };
    trade_TownHooks.bookForm = [](void* book, int page) -> int32_t {
        const SvBook* b = static_cast<SvBook*>(book);
        // A null book, or a page outside 0 to count - 1, gives form 0.
        return b && page >= 0 && page < b->count ? b->pages[page] : 0;
    };
    // No book gives 0, the same answer as an open book at page 0.
    trade_TownHooks.bookPage = [](void* book) { return book ? static_cast<SvBook*>(book)->current : 0; };
    trade_TownHooks.bookPages = [](void* book) { sv_BookPages(static_cast<SvBook*>(book)); };
    trade_TownHooks.turnBook = [](void* book, int step) { return sv_TurnBookPage(static_cast<SvBook*>(book), step); };
    trade_TownHooks.bookKey = [](void* book) { sv_BookKey(static_cast<SvBook*>(book)); };
    trade_TownHooks.closeBook = [](void* book) { sv_CloseBook(static_cast<SvBook*>(book)); };
    sv_WeatherHooks.initWind = phy_InitWind;
}

void main_OpenLocations()
{
    // The scene's entries are copied from d3_ModelHooks, which a reopened display fills again.
    main_InstallLocationHooks();
    // Comes after the install above, so that the hook table is already filled when the locations
    // open.
    init_OpenLocations();
    he_InstallTownHooks();
    // This function can run again, so the hook is chained only once. Without the test a second run
    // would save afterLoad as its own predecessor, and the next load would call itself without
    // end.
    if (ls_Hooks.afterLoad != afterLoad) {
        s_afterLoad = ls_Hooks.afterLoad;
        ls_Hooks.afterLoad = afterLoad;
    }
}
