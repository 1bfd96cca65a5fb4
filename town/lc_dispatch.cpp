// The location loops: the room loop of a building's interior, the site loop of an
// outdoor scene and the object loop of a close-up scene, each with its case table;
// the shared contact loops (idle, purchase, the site step) and three object handlers.
#include "town/lc_dispatch.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/error.h"
#include "base/texts.h"
#include "characters/ch_walk.h"
#include "characters/d3_model_bind.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_hooks.h"
#include "hud/hud_keys.h"
#include "sound/game/snd_voice.h"
#include "town/init_location.h"
#include "town/init_location_hooks.h"
#include "town/lc_entry.h"
#include "town/lc_handlers.h"
#include "town/lc_screen_hooks.h"
#include "town/sv_camera.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_frame_hooks.h"
#include "town/sv_location.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_options.h"
#include "units/d3/d3_shadows.h"
#include "units/d3/d3_types.h"
#include "units/d3/d3_view.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_rechte.h"
#include "world/gm_spieler.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/init_scene.h"
#include "world/pfl_pflanzen.h"

// Keeps the player inside a place until the frame step ends the visit. A dispatch function saves
// the stored camera view and the current universe, enters the place's own scene if it has one, and
// picks a handler by prototype number. The handler then calls frame() again and again, reading
// clicks from sv_ClickedObject, until it returns 0. Afterwards the dispatcher ends scripts,
// suspends the scene it entered and puts back what it saved. Object scenes open from within a site
// and depend on sv_CurSite; jumps from elsewhere arrive through hud_Location and are cleared once
// taken or refused.
int32_t lc_LoadingScene = 0;
// Null from the start of a building visit until the first room handler returns, then the room
// whose handler returned last.
ObjektInst* lc_LastRoom = nullptr;

namespace {

constexpr int kTutorialEnterRoom = 25, kTutorialLeaveRoom = 26;
constexpr int kNotifyEnter = 4, kNotifyLeave = 5;
constexpr int kSuspendAll = 3;
constexpr uint32_t kShadowMask = 224, kPurchaseMask = 96;
constexpr int32_t kPurchaseSymbol = 16, kBookSymbol = 12, kRackSymbol = 13;
constexpr int32_t kRightObjectScene = 0x4000, kRightContacts = 0x200;
constexpr int kRoomKind = 2, kSceneKind = 6;
// The visitor's view of a scene camera: the stored view after the five room views.
constexpr int kVisitorView = 5;
constexpr float kOffOrigin = 0.1f;
const char* const kDoorsBank = "objekte\\TuerenUndRaeume.sbf";
// The order is a priority: lc_ContactEinkauf uses the first of these names it finds in the scene
// and ignores the rest.
const char* const kPurchaseDummies[] = {"contact_EINKAUF", "contact_EINKAUF_METALL", "contact_EINKAUF_SKRIPTE",
                                        "contact_EINKAUF_HOLZ", "contact_EINKAUF_STEIN"};

// ---- The frame step and the loop stack ----
int frame(const void* loop, uint32_t flags)
{
    // With no hook installed this gives 0, so a handler loop ends at once instead of spinning
    // without a frame step.
    return hud_Hooks.frame ? hud_Hooks.frame(loop, flags) : 0;
}
template <class F>
const void* id(F* f)
{
    // A loop is known to the frame step by the address of its function, so a handler must pass the
    // same function on each pass.
    return reinterpret_cast<const void*>(f);
}
int32_t depth()
{
    return hud_TurnHooks.loopDepth ? hud_TurnHooks.loopDepth() : 0;
}
void setBaseDepth(int32_t d)
{
    if (sv_FrameHooks.setBaseDepth)
        sv_FrameHooks.setBaseDepth(d);
}
void unwind(int32_t levels)
{
    if (hud_TurnHooks.unwind)
        hud_TurnHooks.unwind(levels);
}
void play(const char* name)
{
    // Recorded before the hook test, so the last sample name is set even when nothing plays it.
    sv_LastSample = name;
    if (sv_FrameHooks.playSample)
        sv_FrameHooks.playSample(kDoorsBank, name);
}
void tutorialEvent(int event, const ObjektInst* room)
{
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(event, room, 0, 0);
}
void notifyUniverse(int code)
{
    if (town_LocHooks.notifyUniverse)
        town_LocHooks.notifyUniverse(code);
}

// ---- The player, the place ----
const Spieler* player()
{
    // The range test has to come first, as it guards the table access. A slot whose index is
    // GM_NO_SPIELER also gives null, so callers must be ready for no player at all.
    return AktSpieler < GM_MAX_SPIELER && SpielerTab[AktSpieler].index != GM_NO_SPIELER ? &SpielerTab[AktSpieler]
                                                                                          : nullptr;
}
bool ownedByPlayer(const GebaeudeInst* b)
{
    // A besitzer of 0xFFFF is ruled out before the comparison, so such a building belongs to no
    // player whatever index the current one has.
    const Spieler* p = player();
    return p && b && b->besitzer != 0xFFFF && b->besitzer == p->index;
}
// The site's main room, else its first room.
ObjektInst* mainRoomOf(GebaeudeInst* b)
{
    if (ObjektInst* o = gm_FindInListe(gm_ListOf(b), LC_MAIN_ROOM))
        return o;
    for (ObjektInst* o = gm_FirstObjekt(b); o; o = gm_NextObjekt(o))
        if (gm_ObjArt(o->prot) == kRoomKind)
            return o;
    // Null is a normal result here: setIds turns it into -1 and the site loop falls back to
    // LC_MAIN_ROOM for the details.
    return nullptr;
}
void setIds(const GebaeudeInst* b, const ObjektInst* room)
{
    init_OrtGebaeude = b ? b->id : -1;
    init_OrtObjekt = room ? room->id : -1;
}
// The object instance a scene node shows, null for none.
ObjektInst* objectOfNode(D3SceneObject* node)
{
    // Both hooks are needed, one for the kind of binding and one for the bound id, so a missing
    // one means no object.
    if (!node || !d3_ModelHooks.binding || !d3_ModelHooks.bound)
        return nullptr;
    const uint32_t h = d3mb_Handle(node);
    const int32_t binding = d3_ModelHooks.binding(h);
    // The top byte of the binding is its kind: 0x05001234 shifts down to 5, which is compared with
    // LOC_KIND_OBJEKT. The value -1 is tested by itself because it would otherwise read as kind
    // 255.
    if (binding == -1 || (uint32_t(binding) >> 24) != uint32_t(LOC_KIND_OBJEKT))
        return nullptr;
    ObjektInst* o = gm_GetObjekt(d3_ModelHooks.bound(h));
    // An instance with prototype 0 counts as gone, so callers may use prot of the result without a
    // further test.
    return o && o->prot ? o : nullptr;
}

// The status text of a contact point: the location text of its label, empty without one.
const char* contactText(const char* label)
{
    // Index 0 is treated like a label that was not found, and a null table entry also ends as the
    // empty string, so the result is never null.
    const int n = txt_FindLabel(label);
    return n > 0 && txt_Text[n] ? txt_Text[n] : "";
}

// A pending jump whose building was freed since: dropped, logged.
bool dropFreedJump()
{
    // Prototype 0 marks a freed building. The whole request is reset, room pointer included, so no
    // later step can follow a pointer into that building.
    HudLocationRequest& j = hud_Location;
    if (!j.pending || !j.building || j.building->prot)
        return false;
    err_LogText("location jump to a building that no longer exists: dropped");
    j = HudLocationRequest{};
    return true;
}

// ---- Camera records, counters, scenes ----
struct CameraRecords {
    // Holds the stored view, not the live camera. After restore() the room and site loops call
    // sv_PutCameraAtStoredView to bring the camera there.
    D3Vector position, rotation;
    void save() { sv_GetStoredView(&position, &rotation); }
    void restore() const { sv_SetStoredView(position, rotation); }
};
void storeCameraView()
{
    // Without an active camera the stored view keeps its earlier value.
    if (const D3SceneObject* cam = d3_ActiveCamera)
        sv_SetStoredView(cam->position, cam->rotation);
}
bool offOrigin(const D3Vector& v)
{
    // One component beyond 0.1 in either direction is enough: (0, 0.05, -0.3) counts as set
    // because of z, while (0, 0.05, 0) counts as the origin.
    return v.x > kOffOrigin || v.x < -kOffOrigin || v.y > kOffOrigin || v.y < -kOffOrigin || v.z > kOffOrigin ||
           v.z < -kOffOrigin;
}
// Puts the scene camera at one of its stored views; false when the view is not set
// (its position at the origin; the visitor's view wants its angles set too). A
// camera without the view keeps the place the scene gave it.
bool cameraToView(int view, bool anglesToo)
{
    D3SceneObject* cam = d3_ActiveCamera;
    if (!cam)
        return false;
    // Each view is a pair, position first and rotation second. The view number is not checked
    // here, so callers must pass one that the camera's table has.
    const D3Vector p = cam->pairs[view][0], r = cam->pairs[view][1];
    // Both tests come before the first write, so a view that is refused leaves the camera wholly
    // unmoved.
    if (!offOrigin(p) || (anglesToo && !offOrigin(r)))
        return false;
    d3_SetPosition(cam, &p);
    d3_SetRotation(cam, &r);
    return true;
}
struct Counters {
    // The hover state of the surrounding place, kept while an object scene uses sv_Frame.hover for
    // itself.
    int32_t hover[2];
    void save() { std::memcpy(hover, sv_Frame.hover, sizeof hover); }
    void restore() const { std::memcpy(sv_Frame.hover, hover, sizeof hover); }
};
void clearCounters()
{
    sv_Frame.hover[0] = sv_Frame.hover[1] = -1;
}
bool reserved(int u)
{
    // Negative slot values stop here and are not handed to the hook; without the hook no universe
    // counts as reserved.
    return u >= 0 && d3_ModelHooks.isReserved && d3_ModelHooks.isReserved(u);
}
int8_t* objectSlot(int prot)
{
    // Prototype 0 has no slot. The entries are one byte each, so sizeof is also their number. A
    // pointer is returned so that a caller sees the value the loader writes later.
    return prot > 0 && prot < int(sizeof init_ObjektSzene) ? &init_ObjektSzene[prot] : nullptr;
}
// Loads an object prototype's scene when its slot asks for it; the slot's universe
// afterwards, -1 when the scene could not be loaded.
int loadObjectScene(int prot, bool loadingFrames)
{
    int8_t* slot = objectSlot(prot);
    if (!slot)
        return -1;
    // Only -1 or a reserved universe triggers a load; a slot that already names a usable universe
    // is returned as it is, so coming back to a room costs no second load.
    if (*slot == -1 || reserved(*slot)) {
        // The flag covers the loading frames as well as the load, and must drop again before the
        // caller goes on.
        lc_LoadingScene = 1;
        if (loadingFrames)
            for (int i = 0; i < 2; ++i)
                frame(nullptr, LC_LOADING_FLAGS);
        init_LoadObjektScene(prot);
        lc_LoadingScene = 0;
    }
    // The slot is read anew because the load is expected to have filled it. If it is still
    // negative or reserved, the load failed and the caller shows the place without a scene.
    return *slot >= 0 && !reserved(*slot) ? *slot : -1;
}
void enterUniverse(int u)
{
    // The resume call takes only a mask and no universe, so the selection has to come first.
    // Shadows are invalidated last, for the objects of the universe just entered.
    d3_SelectUniverse(u, 0);
    d3_ResumeUniverse(kSuspendAll);
    d3_ForEachObjectCall(nullptr, nullptr, kShadowMask, d3s_InvalidateObjectShadows);
}
// The end of a visit's scripts and its universe's leave hook.
void stopScripts(int32_t script, bool scene)
{
    // The id was taken on entry, with -1 for no script. The script is told to stop and then waited
    // for before the caller suspends the universe it ran in.
    if (script != -1) {
        if (town_LocHooks.stopScript)
            town_LocHooks.stopScript(script);
        if (town_LocHooks.waitScript)
            town_LocHooks.waitScript(script);
    }
    if (scene)
        notifyUniverse(kNotifyLeave);
    // Asked again after the leave notification, since the id may differ from the one taken on
    // entry. This script is only waited for, not stopped.
    const int32_t left = init_LocationScriptId();
    if (left != -1 && town_LocHooks.waitScript)
        town_LocHooks.waitScript(left);
}
void clearPlace()
{
    sv_LeaveLocation();
    sv_ClearSelection();
}

// ---- Case tables ----
void runRoomHandler(GebaeudeInst* b, ObjektInst* room)
{
    // The cases are object prototype numbers. A room without a case idles, which still keeps the
    // visit open until the frame step ends it.
    switch (room->prot) {
    case 19: lc_ContactVerhandelnRaum(b, room); break;
    case 20: lc_ContactSabotageRaum(b, room); break;
    case 21: lc_ContactRhetorikRaum(b, room); break;
    case 22: lc_ContactWeinkeller(); break;
    case 23: lc_ContactFestRaum(b, room); break;
    case 24: lc_ContactGeliebteRaum(b); break;
    case 31: lc_ContactKontor(b); break;
    case 77: lc_ContactDiebeLeer(); break;
    case 84: lc_ContactDiebeHaupt(b); break;
    case 92: lc_ContactDiebeLager(b); break;
    case 96: lc_ContactDiebeTraining(b); break;
    case 101: lc_ContactDiebeGefaengnis(b); break;
    case 116: lc_ContactSchmiede(b); break;
    case 133: lc_ContactTischlerei(b); break;
    case 155: lc_ContactSteinmetz(b); break;
    case 165: lc_ContactGeldleihe(b); break;
    case 183: lc_ContactKerkerplan(b); break;
    case 186: lc_ContactZelle(b); break;
    case 187: lc_ContactKerkerLeer(); break;
    case 207: lc_ContactMischraum(b, room); break;
    case 214: lc_ContactLeererRaum(); break;
    case 221: lc_ContactTeich(b, room); break;
    case 229:
    case 230: lc_ContactKirchenschiff(b, room); break;
    case 240: lc_ContactAblass(b, room); break;
    case 242: lc_ContactBeichtstuhl(b); break;
    case 247: lc_ContactSchreibstube(b); break;
    case 270: lc_ContactRathausSaal(); break;
    case 272: lc_ContactRathausAmtsstube(b); break;
    case 276: lc_ContactStadtkasse(b); break;
    case 280: lc_ContactParfumerie(b, room); break;
    case 288: lc_ContactWirtshaus(b, room); break;
    case 302: lc_ContactBrauerei(b); break;
    case 311: lc_ContactZunftLevel2(b); break;
    case 312: lc_ContactZunftLevel1(b); break;
    case 313: lc_ContactZunftkasse(b); break;
    case 325: lc_ContactWacheTraining(b); break;
    case 326: lc_ContactWachstube(b); break;
    case 332: lc_ContactWacheLager(b); break;
    case 587: lc_ContactAlchimistenLabor(b, room); break;
    case 598: lc_ContactKanone(b, room); break;
    case 614: lc_ContactKabinett(b, room); break;
    case 670: lc_ContactSchneider(b, room); break;
    default: lc_IdleContacts(nullptr); break;
    }
}

void runSiteHandler(GebaeudeInst* b)
{
    // These are building prototypes, a different numbering from the room table: 31 is
    // lc_ContactSteinbruch here but lc_ContactKontor there.
    switch (b->prot) {
    case 30:
        lc_ContactHolzbetrieb(b);
        // Runs once the handler has returned, so the plants are hidden on the way out; a site
        // without plant slots is skipped.
        if (PflanzenSlot* plants = pfl_Slots(gm_GetPflanzenKarte(b)))
            pfl_HidePflanzen(plants);
        break;
    case 31: lc_ContactSteinbruch(b); break;
    case 32: lc_ContactBergwerk(b); break;
    case 39: lc_ContactRaeuberlager(b); break;
    case 71: lc_ContactTransportbuero(b); break;
    case 72:
    case 73:
    case 74: lc_ContactFriedhof(b); break;
    case 78:
    case 79:
    case 80: lc_ContactZigeunerlager(b); break;
    default: lc_IdleContacts(nullptr); break;
    }
}

void runObjectHandler(GebaeudeInst* s, const ObjektInst* o)
{
    // The object only selects the case. The handlers receive the site, so whatever they open works
    // on the building and not on the clicked object.
    switch (o->prot) {
    case 44:
    case 265: lc_ContactUpgrade(s); break;
    case 45: lc_ContactMeisterbrief(s); break;
    case 51: lc_ContactWaffenstaender(s); break;
    case 55: lc_ContactAbbauStelle(s); break;
    case 263: lc_ContactInformationen(s); break;
    case 517: lc_ContactFriedhofskapelle(s); break;
    case 529: lc_ContactGehilfenhaus(s); break;
    case 539: lc_ContactKrypta(s); break;
    case 630: lc_ContactZigeunerzelt(s); break;
    case 639: lc_ContactBuehne(s); break;
    case 650: lc_ContactWahrsagerin(s); break;
    default: lc_IdleContacts(nullptr); break;
    }
}

// Entry refused, or the building is gone: the pending jump is dropped.
bool admitted(GebaeudeInst* b)
{
    // The pending jump is dropped even if it names another building, but it is logged only when it
    // names this one.
    if (!b || !b->prot) {
        if (hud_Location.pending && hud_Location.building == b)
            err_LogText("location jump to a building that no longer exists: dropped");
        hud_Location = HudLocationRequest{};
        return false;
    }
    if (!lc_CanEnterBuilding(b)) {
        // A refused jump must not stay pending, or it would still be there for the next step that
        // looks at hud_Location.
        hud_Location = HudLocationRequest{};
        return false;
    }
    return true;
}

// Back at the site's main room after an object scene.
void backToSiteRoom(GebaeudeInst* s)
{
    // Expects hauptraum to be LC_MAIN_ROOM again, which lc_LocationDispatchObject sees to before
    // it returns.
    init_ShowBuildingDetails(s, LC_MAIN_ROOM);
    init_EnterLocation(s, mainRoomOf(s));
    setBaseDepth(depth());
}

}  // namespace

void lc_IdleContacts(void*)
{
    // An idle place opened from an idle place (an object scene of a plain site) is a
    // loop of its own: the stack holds each loop once.
    static const char nested = 0;
    const void* self = id(&lc_IdleContacts);
    if (sv_FrameHooks.innermostLoop && sv_FrameHooks.innermostLoop() == self)
        self = &nested;
    // The body is empty because the work happens inside the frame step; the loop ends when that
    // returns 0.
    while (frame(self, LC_CONTACT_FLAGS)) {
    }
}

// Runs one building visit. Each pass of the loop shows the room named by hauptraum, so a room
// change is a handler returning with another hauptraum while sv_CurBuilding stays set. Leaving the
// building is signalled by sv_CurBuilding being null.
void lc_LocationDispatchRoom(GebaeudeInst* b, int32_t roomProt)
{
    if (!admitted(b))
        return;
    const void* self = id(&lc_LocationDispatchRoom);
    hud_ResetCursor();
    frame(self, LC_FIRST_FLAGS);
    clearPlace();
    const int savedUniverse = d3_CurrentUniverse;
    lc_LastRoom = nullptr;
    b->hauptraum = uint16_t(roomProt);
    // Taken before the first room moves the camera, and restored only after the last room, so
    // changes of room in between do not disturb the view from outside.
    CameraRecords saved;
    saved.save();
    if (roomProt == 0)
        sv_CurBuilding = nullptr;

    play(ownedByPlayer(b) ? "EigenesGebaeudeBetreten_s" : "FremdesGeschaeftBetreten_s");
    std::snprintf(ch_StepSample, sizeof ch_StepSample, "%s", "normal_s");
    snd_LoadBanks(b);

    do {
        setBaseDepth(depth() + 1);
        // The prototype is tested on each pass because the building may have been freed during the
        // previous one.
        ObjektInst* room = b->prot ? gm_FindInBaum(gm_FirstObjekt(b), b->hauptraum) : nullptr;
        // In a do-while loop, continue jumps to the condition, so a frame still runs and can end
        // the visit even though no room was found.
        if (!room)
            continue;
        const int8_t* slot = objectSlot(room->prot);
        // LC_NO_SCENE means the room never has a scene; other slot values go to loadObjectScene,
        // which decides whether a load is due.
        bool scene = slot && *slot != LC_NO_SCENE;
        int u = -1;
        if (scene) {
            u = loadObjectScene(room->prot, true);
            if (u < 0) {
                char text[128];
                std::snprintf(text, sizeof text, "lc_LocationDispatchRoom(): no scene for room %d, shown without one",
                              int(room->prot));
                err_LogText(text);
                scene = false;
            }
        }
        // Suspends the room being left when moving between rooms. Coming from universe 0 nothing
        // is suspended; going from a room in universe 5 to the next, 5 is suspended before the new
        // one is entered.
        if (scene && d3_CurrentUniverse != 0)
            d3_SuspendUniverse(kSuspendAll);
        sv_CurBuilding = b;
        sv_CurRoom = room;
        setIds(b, room);
        if (scene)
            enterUniverse(u);
        init_PreloadLocationAnims(b);
        init_ShowBuildingDetails(b, room->prot);
        init_EnterLocation(b, room);
        if (scene) {
            cameraToView(SV_VIEW_HOME, false);
            notifyUniverse(kNotifyEnter);
        }
        // Read after the enter notification, so that it names the script now attached to the
        // place; stopScripts needs this id at the end.
        const int32_t script = init_LocationScriptId();
        const int group = gm_GetGebaeudeGruppe(b->prot);
        // Visitors to groups 1 and 8 get their own view on top of the home view set above. If it
        // is not set, cameraToView changes nothing and the home view stands.
        if (scene && !ownedByPlayer(b) && (group == 1 || group == 8))
            cameraToView(kVisitorView, true);
        // From here the stored view is that of the room camera; the outside view survives only in
        // saved.
        storeCameraView();
        clearCounters();
        sv_Frame.locationChange = 0;    // the change is done: frames present again

        tutorialEvent(kTutorialEnterRoom, room);
        runRoomHandler(b, room);
        tutorialEvent(kTutorialLeaveRoom, room);
        lc_LastRoom = room;

        stopScripts(script, scene);
        init_LeaveLocation();
        // Stays 1 between rooms until the next one is ready, and is cleared after the loop if
        // there is no next one.
        sv_Frame.locationChange = 1;
        // The building was left, not just the room: one loop level is unwound and the scene
        // suspended here, since no further pass will do it. On a mere room change the next pass
        // handles the old scene.
        if (!sv_CurBuilding) {
            unwind(1);
            if (scene)
                d3_SuspendUniverse(kSuspendAll);
        }
    } while (frame(self, LC_CONTACT_FLAGS));

    sv_Frame.locationChange = 0;
    clearPlace();
    sv_SelectedPerson = -1;
    snd_FreeBanks();
    // The old universe is selected before the camera is placed, so that the restored view applies
    // to the scene the player returns to.
    d3_SelectUniverse(savedUniverse, 0);
    setIds(nullptr, nullptr);
    sv_CurBuilding = nullptr;
    sv_CurRoom = nullptr;
    init_SetSeason();
    saved.restore();
    sv_PutCameraAtStoredView();
    play("GebaeudeVerlassen_s");
}

// Runs one visit to an outdoor site. Unlike the room loop it makes a single pass: the site handler
// holds the visit, and its return means the site is being left.
void lc_LocationDispatchSite(GebaeudeInst* b)
{
    if (!admitted(b))
        return;
    setBaseDepth(depth() + 1);
    clearPlace();
    CameraRecords saved;
    saved.save();
    const int savedUniverse = d3_CurrentUniverse;
    std::snprintf(ch_StepSample, sizeof ch_StepSample, "%s", "normal_s");

    int u = init_EnsureBuildingScene(b);
    bool scene = false;
    int32_t script = -1;
    // Universe 0 means the site has no scene of its own. The setup is then skipped, script stays
    // -1, and the handler runs in the view already showing.
    if (u != 0) {
        snd_LoadBanks(b);
        if (u == -1 || reserved(u)) {
            lc_LoadingScene = 1;
            for (int i = 0; i < 2; ++i)
                frame(nullptr, LC_LOADING_FLAGS);
            init_LoadGebaeudeScene(b->prot);
            lc_LoadingScene = 0;
            // The load reports nothing itself, so the universe is asked for again; anything not
            // above 0 counts as a failed load.
            u = init_InnenUniversum(b);
        }
        scene = u > 0;
        if (!scene) {
            char text[128];
            std::snprintf(text, sizeof text, "lc_LocationDispatchSite(): no scene for building %d, shown without one",
                          int(b->prot));
            err_LogText(text);
        }
        ObjektInst* room = mainRoomOf(b);
        sv_CurSite = b;
        setIds(b, room);
        if (scene) {
            enterUniverse(u);
            if (town_LocHooks.hasFloor && town_LocHooks.hasFloor() && town_LocHooks.floorMode &&
                town_LocHooks.setFloorMode) {
                const int lod = town_LocHooks.setting ? town_LocHooks.setting("Gfx", "floor_lod", 1) : 1;
                // Bits 4 and 8 form one choice, so both are cleared before one is set. Mode 0x15
                // becomes 0x11, then 0x19 for the default level 1 or 0x15 for level 2; the other
                // bits are kept.
                const uint8_t mode = town_LocHooks.floorMode() & uint8_t(~0x0C);
                town_LocHooks.setFloorMode(uint8_t(mode | (lod == 2 ? 4 : 8)));
            }
        }
        init_ShowBuildingDetails(b, room ? int(room->prot) : int(LC_MAIN_ROOM));
        init_EnterLocation(b, room);
        if (scene) {
            notifyUniverse(kNotifyEnter);
            // Owners get the home view. Others get the visitor's view, except at category 28
            // outside group 2, where they too get the home view. If the visitor's view is not set,
            // the camera keeps its place from the scene, as no home view was applied first.
            const int group = gm_GetGebaeudeGruppe(b->prot);
            if (ownedByPlayer(b))
                cameraToView(SV_VIEW_HOME, false);
            else if (group == 2 || gm_GebKategorie(b->prot) != 28)
                cameraToView(kVisitorView, true);
            else
                cameraToView(SV_VIEW_HOME, false);
        }
        script = init_LocationScriptId();
        storeCameraView();
        clearCounters();
    }

    runSiteHandler(b);

    clearPlace();
    clearCounters();
    // Scripts are ended while the site's universe is still running; it is suspended only further
    // down.
    stopScripts(script, scene);
    snd_FreeBanks();
    init_LeaveLocation();
    if (scene)
        d3_SuspendUniverse(kSuspendAll);
    d3_SelectUniverse(savedUniverse, 0);
    sv_SelectedPerson = -1;
    sv_CurSite = nullptr;
    setIds(nullptr, nullptr);
    init_SetSeason();
    saved.restore();
    sv_PutCameraAtStoredView();
}

// Shows one object of the current site, in its own scene or, without one, in the site's. It
// returns silently when no site is open, and hands the site back with its main room current again.
void lc_LocationDispatchObject(ObjektInst* o)
{
    GebaeudeInst* s = sv_CurSite;
    if (!o || !o->prot || !s)
        return;
    sv_CurRoom = o;
    setIds(s, o);
    CameraRecords saved;
    saved.save();
    const int savedUniverse = d3_CurrentUniverse;
    setBaseDepth(depth() + 1);
    clearPlace();

    Counters counters;
    // The site goes on after this visit, so its hover state must come back unchanged.
    counters.save();
    const int8_t* slot = objectSlot(o->prot);
    bool scene = slot && *slot != LC_NO_SCENE;
    if (scene) {
        const int u = loadObjectScene(o->prot, false);
        scene = u >= 0;
        if (!scene) {
            err_LogText("lc_LocationDispatchObject(): the object's scene could not be loaded, shown in the site");
        } else {
            // While the scene is open the object stands in as the site's main room; the end of
            // this function sets LC_MAIN_ROOM again in either case.
            s->hauptraum = o->prot;
            enterUniverse(u);
            init_ShowBuildingDetails(s, o->prot);
            init_EnterLocation(s, o);
            notifyUniverse(kNotifyEnter);
            cameraToView(SV_VIEW_HOME, false);
            storeCameraView();
            clearCounters();
        }
    }
    // Without a scene of its own the object has no script to end, and -1 keeps the site's script
    // out of it.
    const int32_t script = scene ? init_LocationScriptId() : -1;

    runObjectHandler(s, o);

    clearPlace();
    sv_ClearStatusObjects();
    sv_SelectedPerson = -1;
    if (scene) {
        stopScripts(script, true);
        d3_SuspendUniverse(kSuspendAll);
        // The site's universe was not suspended on the way in, so selecting it again is enough.
        d3_SelectUniverse(savedUniverse, 0);
    }
    sv_CurRoom = nullptr;
    s->hauptraum = LC_MAIN_ROOM;
    setIds(s, mainRoomOf(s));
    setBaseDepth(depth());
    counters.restore();
    saved.restore();
}

// One step of an open site. A clicked object, a pending jump and a clicked gate can each open an
// object scene, and each of those calls returns only when that scene is left. The purchase contact
// follows at the end.
void lc_UpdateSiteContacts()
{
    GebaeudeInst* s = sv_CurSite;
    if (!s)
        return;
    const Spieler* p = player();
    // A clicked object with a scene of its own, where the player may open it.
    if (ObjektInst* o = objectOfNode(sv_ClickedObject)) {
        const int art = gm_ObjArt(o->prot);
        // Without a current player or the right, the click is left in sv_ClickedObject for other
        // code to look at.
        if ((art == kSceneKind || art == kRoomKind) && p && (gm_GetRechte(p->index, s, o, nullptr) & kRightObjectScene)) {
            // Cleared before the scene opens, so that its handler does not meet the same click
            // again.
            sv_ClickedObject = nullptr;
            lc_LocationDispatchObject(o);
            backToSiteRoom(s);
        }
    }
    // A pending jump to an object of this site: taken once.
    dropFreedJump();
    HudLocationRequest& j = hud_Location;
    if (j.pending && j.building == s && j.room) {
        // The room is copied out first, because resetting the request wipes it. A jump to the main
        // room is used up without opening anything, as the player is already there.
        ObjektInst* target = j.room;
        j = HudLocationRequest{};
        if (target->prot != LC_MAIN_ROOM) {
            lc_LocationDispatchObject(target);
            backToSiteRoom(s);
        }
    }
    // A gate, while no person is selected.
    if (ObjektInst* gate = sv_ClickedGateRoom; gate && sv_SelectedCount == 0) {
        sv_ClickedGateRoom = nullptr;
        lc_LocationDispatchObject(gate);
        backToSiteRoom(s);
    }
    const int category = gm_GebKategorie(s->prot);
    if (s->prot == 30 || s->prot == 31 || s->prot == 32 || category == 31 || category == 29)
        lc_ContactEinkauf(s);
}

void lc_ContactEinkauf(GebaeudeInst* b)
{
    // Owners do not get a purchase contact in their own building.
    if (!b || ownedByPlayer(b))
        return;
    for (const char* name : kPurchaseDummies) {
        if (!d3_FindObject(nullptr, kPurchaseMask, nullptr, name))
            continue;
        D3SceneObject* contact = RegisterStatusText(name, contactText("_KONTAKT_EINKAUF"), kPurchaseSymbol);
        // The null test matters: with no click and no registered contact both pointers are null
        // and would compare equal.
        if (contact && sv_ClickedObject == contact) {
            sv_ClickedObject = nullptr;
            if (lc_ScreenHooks.transportScreen)
                lc_ScreenHooks.transportScreen(b);
        }
        // Stops at the first dummy found, so one call registers at most one purchase contact.
        return;
    }
}

void lc_ContactUpgrade(GebaeudeInst* b)
{
    while (frame(id(&lc_ContactUpgrade), LC_CONTACT_FLAGS)) {
        D3SceneObject* clicked = sv_ClickedObject;
        // Matched by node name without regard to case, since this handler registers no contact
        // whose pointer it could compare.
        if (clicked && strcasecmp(clicked->name, "UPGRADE") == 0) {
            sv_ClickedObject = nullptr;
            lc_ShowTechTree(b, 44);
        }
    }
}

void lc_ContactMeisterbrief(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    while (frame(id(&lc_ContactMeisterbrief), LC_CONTACT_FLAGS)) {
        // Registered on each pass, and the returned nodes are what the click is compared with
        // below.
        D3SceneObject* letter = RegisterStatusText("ob_MEISTERBRIEF", contactText("_KONTAKT_MEISTERBRIEF"), kBookSymbol);
        D3SceneObject* book = RegisterStatusText("ob_PERSONALBUCH", contactText("_KONTAKT_PERSONALBUCH"), kBookSymbol);
        D3SceneObject* clicked = sv_ClickedObject;
        // Must come before the comparisons: a contact missing from the scene may be null and would
        // match an empty click.
        if (!clicked)
            continue;
        if (clicked == letter) {
            sv_ClickedObject = nullptr;
            if (lc_ScreenHooks.showMeisterbrief)
                lc_ScreenHooks.showMeisterbrief(b);
        } else if (clicked == book) {
            sv_ClickedObject = nullptr;
            if (lc_ScreenHooks.personalBook)
                lc_ScreenHooks.personalBook(b, "ob_PERSONALBUCH");
        }
    }
}

void lc_ContactSchmiede(GebaeudeInst* b)
{
    constexpr int32_t kRightStore = 0x400;
    sv_ClearStatusObjects();
    while (frame(id(&lc_ContactSchmiede), LC_CONTACT_FLAGS)) {
        // Read on each pass, so a change of rights shows at the next frame. The two bits are
        // independent: with only 0x400 set, storage, transport and the personal book appear, while
        // production and the letter stay null.
        const bool own = sv_LocationRights & kRightContacts, store = sv_LocationRights & kRightStore;
        auto contact = [](bool on, const char* name, const char* label, int32_t symbol) {
            return on ? RegisterStatusText(name, contactText(label), symbol) : nullptr;
        };
        D3SceneObject* production = contact(own, "contact_PRODUKTION_SCHMIEDEN", "_KONTAKT_PRODUKTION", 19);
        D3SceneObject* letter = contact(own, "ob_MEISTERBRIEF", "_KONTAKT_MEISTERBRIEF", 22);
        D3SceneObject* lager = contact(store, "contact_LAGER", "_KONTAKT_LAGER", 14);
        D3SceneObject* transport = contact(store, "contact_TRANSPORT", "_KONTAKT_TRANSPORT", 21);
        D3SceneObject* book = contact(store, "ob_PERSONALBUCH", "_KONTAKT_PERSONALBUCH", kBookSymbol);
        D3SceneObject* clicked = sv_ClickedObject;
        // Contacts withheld for lack of a right are null, and this test keeps them from matching
        // when nothing was clicked.
        if (clicked) {
            if (clicked == lager) {
                sv_ClickedObject = nullptr;
                if (lc_ScreenHooks.storageScreen)
                    lc_ScreenHooks.storageScreen(b, nullptr);
            } else if (clicked == production) {
                sv_ClickedObject = nullptr;
                if (lc_ScreenHooks.productionScreen)
                    lc_ScreenHooks.productionScreen(b);
            } else if (clicked == transport) {
                sv_ClickedObject = nullptr;
                if (lc_ScreenHooks.transportScreen)
                    lc_ScreenHooks.transportScreen(b);
            } else if (clicked == book) {
                sv_ClickedObject = nullptr;
                if (lc_ScreenHooks.personalBook)
                    lc_ScreenHooks.personalBook(b, "ob_PERSONALBUCH");
            } else if (clicked == letter) {
                sv_ClickedObject = nullptr;
                if (lc_ScreenHooks.showMeisterbrief)
                    lc_ScreenHooks.showMeisterbrief(b);
            }
        }
        // Comes after the contacts above, so a click they have taken is already cleared. It adds
        // something only for visitors who do not own the building.
        lc_ContactEinkauf(b);
    }
}

void lc_ContactWaffenstaender(GebaeudeInst* b)
{
    while (frame(id(&lc_ContactWaffenstaender), LC_CONTACT_FLAGS)) {
        // Without the right no contact is registered, but the loop condition still runs the frame
        // step, so the player can look and leave.
        if (!(sv_LocationRights & kRightContacts))
            continue;
        D3SceneObject* book = RegisterStatusText("ob_SOELDNERBUCH", contactText("_KONTAKT_SOELDNERBUCH"), kBookSymbol);
        D3SceneObject* rack =
            RegisterStatusText("ub_STAENDER_WAFFEN", contactText("_KONTAKT_WAFFENSTAENDER"), kRackSymbol);
        D3SceneObject* clicked = sv_ClickedObject;
        if (!clicked)
            continue;
        if (clicked == book) {
            sv_ClickedObject = nullptr;
            if (lc_ScreenHooks.soeldnerBook)
                lc_ScreenHooks.soeldnerBook(b, "ob_SOELDNERBUCH");
        } else if (clicked == rack) {
            sv_ClickedObject = nullptr;
            if (lc_ScreenHooks.ausruestung)
                lc_ScreenHooks.ausruestung(b);
        }
    }
}
