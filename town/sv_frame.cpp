// The scene view's frame steps and its state: the scene-view step (the event bar's
// confirmation, leaving, room changes and going back), the selection, the carts'
// flags and the persons present; the drawing steps come with their screens.
#include "town/sv_frame.h"

#include "base/input.h"
#include "characters/anm_animals.h"
#include "characters/ch_character.h"
#include "characters/d3_model_nodes.h"
#include "events/core/he_bar.h"
#include "events/hooks/sv_event_view.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_hooks.h"
#include "town/lc_entry.h"
#include "town/lc_townview.h"
#include "town/map_townmap.h"
#include "town/sv_camera.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame_hooks.h"
#include "town/sv_info_panel.h"
#include "town/sv_location.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d3_tools/d3t_motion.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

// Runs the scene view's part of a frame and keeps the state it shares with other screens.
// sv_Update gives the frame to a selected event bar entry first; without one it goes on to the
// bar's buttons, the navigation, the info panel, the look-around and the rights, in that order.
// The navigation leaves a place by changing the shared place state and asking the loop stack,
// through sv_FrameHooks, to end loops. The steps read one click from in_Mouse, so a step can use
// it up by clearing it. Separate walks over the global tables list the persons present and flag
// the carts.
SvPersonsPresent sv_PersonsPresent = {};
uint8_t sv_Selected[SV_PERSON_MARKS] = {};
int32_t sv_SelectedPerson = -1;
int32_t sv_SelectedCount = 0;
ObjektInst* sv_ClickedGateRoom = nullptr;
const char* sv_LastSample = nullptr;
SvFrameState sv_Frame = {0, 0, {-1, -1}, 0, 0};
// A reference, not a copy: both names are the same pointer, so it follows the loading of the town
// without an update here.
D3Cluster*& sv_TownCluster = d3mb_Cluster;

namespace {
constexpr uint32_t kNavigation = 0x800;
constexpr int kShownInFull = 8;
constexpr uint32_t kKeyEnter = 28;
// Event types whose handlers read the confirmation; the tutorial's.
constexpr int kConfirmed[] = {17, 38, 105};
constexpr int kTutorialEvent = 135;
// Tutorial actions: a room of a building, a site.
constexpr int kActionRoom = 26, kActionSite = 28;
constexpr int kCart = 29, kMaster = 1;
constexpr int32_t kRightLookAround = 0x1000;
const char* const kDoorsBank = "objekte\\TuerenUndRaeume.sbf";

void play(const char* bank, const char* name)
{
    // Noted even when no hook plays it. The pointer is kept, not the text, so the name must
    // outlive the call, as literals do.
    sv_LastSample = name;
    if (sv_FrameHooks.playSample)
        sv_FrameHooks.playSample(bank, name);
}

int32_t depth()
{
    return hud_TurnHooks.loopDepth ? hud_TurnHooks.loopDepth() : 0;
}
int32_t baseDepth()
{
    return sv_FrameHooks.baseDepth ? sv_FrameHooks.baseDepth() : 0;
}
int32_t unwinding()
{
    return sv_FrameHooks.unwindCount ? sv_FrameHooks.unwindCount() : 0;
}
void setUnwind(int32_t levels)
{
    if (sv_FrameHooks.setUnwind)
        sv_FrameHooks.setUnwind(levels);
}
bool inTownView()
{
    // The loop's identity is the address of its function; without the hook the answer is no.
    const void* loop = sv_FrameHooks.innermostLoop ? sv_FrameHooks.innermostLoop() : nullptr;
    return loop && loop == reinterpret_cast<const void*>(&lc_RunTownView);
}
bool allowed(int action, GebaeudeInst* b, ObjektInst* o)
{
    // With no filter installed every action is allowed.
    return !ft_HudHooks.filterAction || ft_HudHooks.filterAction(action, b, 0, o) != 0;
}
bool personSelected()
{
    return sv_SelectedCount > 0 || sv_SelectedPerson >= 0;
}
const Spieler* currentPlayer()
{
    // The range test must come first, since the second test indexes the table with the same
    // number.
    if (AktSpieler >= GM_MAX_SPIELER || SpielerTab[AktSpieler].index == GM_NO_SPIELER)
        return nullptr;
    return &SpielerTab[AktSpieler];
}
void clearRight()
{
    in_Mouse.rclick = in_Mouse.rpressed = 0;
}

// Step 2: while a bar entry is selected a right click or Enter confirms it.
void confirmBarEntry(bool right)
{
    // Any other key leaves the entry selected and the key unread for others.
    if (!right && in_Key != kKeyEnter)
        return;
    const HeBarEntry* e = he_BarEntry(he_BarState().selected);
    // An entry without an event counts as type 0, which matches no case below and is therefore
    // just deselected. Type 38 asks the event view to close, 135 steps the tutorial.
    const int type = e && e->event ? e->event->type : 0;
    bool confirmed = false;
    for (int t : kConfirmed)
        confirmed = confirmed || t == type;
    if (confirmed)
        sv_EventView.closeRequest = 1;
    else if (type == kTutorialEvent) {
        if (sv_FrameHooks.tutorialTick)
            sv_FrameHooks.tutorialTick();
    } else {
        he_BarSelect(-1);
    }
    // Click and key are used up in all three cases, so that one confirmation does not act twice.
    clearRight();
    in_Key = 0;
}

// Step 3: a right click on a bar button.
void rightClickOnBar(bool right)
{
    if (!right || d2_ObjectUnderMouse < 0)
        return;
    for (int i = 0; i < HE_BAR_ENTRIES; ++i) {
        const HeBarEntry* e = he_BarEntry(i);
        if (e && e->button != -1 && e->button == d2_ObjectUnderMouse) {
            // A click on the button withdraws a close request that is still waiting.
            sv_EventView.closeRequest = 0;
            in_ResetMouse();
            return;
        }
    }
}

// Step 4.3: a clicked gate: the building's room loop ends, the dispatcher enters the room.
void gateClicked()
{
    ObjektInst* gate = sv_ClickedGateRoom;
    if (!gate)
        return;
    // Selected persons or a pending leave keep the gate from changing the room.
    if (sv_CurBuilding && !personSelected() && !sv_LeavePending) {
        play(kDoorsBank, "RaumWechseln_s");
        // The target room travels in the building record, so it must be stored before the loops
        // end.
        sv_CurBuilding->hauptraum = gate->prot;
        // Ends what lies above the location's loop and that loop too: at depth 5 with base 3 these
        // are 5 - 3 + 1 = 3 loops.
        setUnwind(depth() - baseDepth() + 1);
        sv_PutCameraAtStoredView();
    } else if (sv_CurSite && sv_CurRoom) {
        // In a site the same loops end, but no sound is played and no main room is stored.
        setUnwind(depth() - baseDepth() + 1);
        sv_PutCameraAtStoredView();
    }
}

// Step 4.6: a right click goes back one level: a flight stops, the camera flies
// back, the screen above the location ends, a side room returns to the main room.
void goBack()
{
    const bool inPlace = sv_CurBuilding || sv_CurSite;
    bool snapped = false;
    // A flight outdoors runs on and swallows the click. In a place it is stopped, and if that puts
    // the camera at the stored view the same click goes on to the next level.
    if (d3t_CameraFlight) {
        if (!inPlace)
            return;
        snapped = sv_StopFlightAtStoredView();
    }
    const int32_t d = depth();
    if (d > baseDepth() && !snapped) {
        setUnwind(1);
        // The camera goes back with the screen if its return depth is at least the depth below
        // this screen: at depth 5 a value of 4 is enough.
        if (sv_CameraReturnDepth >= d - 1) {
            if (inPlace)
                sv_FlyCameraBack();
            // Read after setUnwind(1), so the loop just asked to end is already subtracted.
            sv_CameraReturnDepth = d - unwinding();
            sv_EndClickedAnimation();
            sv_LeaveLocation();
        }
        return;
    }
    // A camera that stands elsewhere costs one click of its own; the place is left by the next
    // one.
    if (!snapped && !sv_CameraAtStoredView()) {
        if (inPlace)
            sv_FlyCameraBack();
        sv_EndClickedAnimation();
        sv_LeaveLocation();
        return;
    }
    if (!inPlace && !sv_CurRoom) {
        if (d == baseDepth() && sv_LocationObject)
            sv_LeaveLocation();
        return;
    }
    GebaeudeInst* b = sv_CurBuilding;
    const Spieler* p = currentPlayer();
    // If the filter refuses, the player is in prison or no main room is found, the click leaves
    // the building instead.
    if (b && sv_CurRoom && sv_CurRoom->prot == SV_SIDE_ROOM && allowed(kActionRoom, b, sv_CurRoom) &&
        !(p && lc_InPrison(p))) {
        if (ObjektInst* main = gm_GetHauptraum(b)) {
            lc_ChangeRoom(-1, main->prot);
            return;
        }
    }
    // A site survives the leaving of its room, so a second click is needed to leave the site. A
    // building is dropped together with its room, but only after the unwind was requested.
    const bool hadRoom = sv_CurRoom != nullptr;
    sv_CurRoom = nullptr;
    if (!hadRoom)
        sv_CurBuilding = sv_CurSite = nullptr;
    setUnwind(1);
    if (sv_CurBuilding && !sv_CurRoom)
        sv_CurBuilding = nullptr;
    sv_PutCameraAtStoredView();
}

// Step 4: the navigation of the location loops.
void navigate(bool right)
{
    map_OpenTownMap();
    anm_CreateAnimals();
    // In the town view a right click first releases the clicked building and does nothing else.
    if (right && sv_LocationBuilding && inTownView()) {
        sv_LeaveLocation();
        return;
    }
    gateClicked();
    sv_ClickedGateRoom = nullptr;   // taken: one click, one room change
    if (right && (sv_LeavePending || (sv_LocationObject && gm_ObjArt(sv_LocationObject->prot) == kCart))) {
        sv_LeaveLocation();
        clearRight();
        // The local copy must fall too, or goBack would still run below with the click already
        // used.
        right = false;
    }
    const bool refused = (sv_CurBuilding && !allowed(kActionRoom, sv_CurBuilding, sv_CurRoom)) ||
                         (sv_CurSite && !allowed(kActionSite, sv_CurSite, nullptr));
    if (refused) {
        // In a refused place the left click is taken as well, so the later steps of the frame get
        // neither button.
        in_Mouse.lclick = in_Mouse.ldouble = in_Mouse.lpressed = 0;
        clearRight();
        sv_ClickedGateRoom = nullptr;
        right = false;
    }
    if (right && !personSelected() && !sv_LeavePending)
        goBack();
}

// Walks the persons in index order: those whose characters stand in the building
// (its identifier; -1 outdoors), at most max; hide: the ninth and later go invisible.
int collect(int32_t where, uint16_t* out, int max, bool hide)
{
    int n = 0;
    for (int i = 0; i < GM_MAX_SPIELER && n < max; ++i) {
        const Spieler& s = SpielerTab[i];
        // Free records and persons without a character are passed over.
        if (s.index == GM_NO_SPIELER || !s.hFigur)
            continue;
        ChCharacter* c = ch_FromHandle(s.hFigur);
        if (!c || c->building != where)
            continue;
        out[n++] = uint16_t(i);
        // n is already raised here, so the eighth person gives 8 and stays visible, the ninth
        // gives 9.
        if (hide && n > kShownInFull)
            ch_SetVisible(c, 0);
    }
    return n;
}
}

void sv_Update(uint32_t flags)
{
    const bool right = in_Mouse.rclick != 0;
    // In the town view the click sounds only if there is a selection or location it can release.
    if (right && (!inTownView() || personSelected() || sv_LocationObject || sv_LocationBuilding))
        play(nullptr, "MausclickRechts_s_01");
    // A selected entry takes the whole frame: navigation, panel, look-around and rights wait until
    // it is deselected.
    if (he_BarState().selected >= 0) {
        confirmBarEntry(right);
        return;
    }
    rightClickOnBar(right);
    // The click is read anew, because the bar step may have reset the mouse since.
    if (flags & kNavigation)
        navigate(in_Mouse.rclick != 0);
    // Comes after the navigation, so the panel sees the place and selection this frame ends with.
    sv_UpdateInfoPanel();
    // The room camera's look-around.
    sv_LookAroundStep(flags);
    // The rights at the place, the frame after the place changed.
    sv_UpdateLocationRights();
}

bool sv_MayLookAround()
{
    GebaeudeInst* s = sv_CurBuilding ? sv_CurBuilding : sv_CurSite;
    const Spieler* p = currentPlayer();
    if (!s || !p)
        return false;
    const int32_t rights = gm_GetRechte(p->index, s, sv_CurRoom, nullptr);
    // A place without an owner can be looked around only through the rights bit.
    return (s->besitzer != GM_NO_SPIELER && s->besitzer == p->index) || (rights & kRightLookAround);
}

void sv_ClearSelection()
{
    sv_SelectedPerson = -1;
    sv_ClickedObject = nullptr;
    for (uint8_t& m : sv_Selected)
        m = 0;
    // Marks, person and count must be cleared together, since personSelected looks at the last two
    // and ignores the marks.
    sv_SelectedCount = 0;
}

void sv_UpdateCartFlags()
{
    if (!lpObjekteINST)
        return;
    for (int i = 0; i < GM_MAX_OBJEKTE; ++i) {
        ObjektInst& o = lpObjekteINST[i];
        if (!o.prot || gm_ObjArt(o.prot) != kCart)
            continue;
        // Cleared before the search, so a cart loses its flag in the step after its last matching
        // master is gone.
        o.flags = 0;
        const int32_t home = gm_GetI32(&o, OBJ_KARREN_GEB);
        for (const Spieler& s : SpielerTab) {
            if (s.index == GM_NO_SPIELER || s.art != kMaster || !(s.status & 0x1))
                continue;
            const GebaeudeInst* w = gm_GebaeudeOfHandle(s.hArbeit);
            // One matching master is enough; a person whose workplace handle gives no building is
            // skipped.
            if (w && w->id == home) {
                o.flags = 1;
                break;
            }
        }
    }
}

void sv_CollectPersonsInBuilding(GebaeudeInst* building)
{
    SvPersonsPresent& p = sv_PersonsPresent;
    // Hiding applies indoors only; a null building lists the persons outdoors and leaves them all
    // visible.
    p.count = collect(building ? building->id : -1, p.persons, SV_PRESENT_LISTED, building != nullptr);
}

int sv_PersonsPresentIn(int32_t building, uint16_t* out, int max)
{
    if (!out || max <= 0)
        return 0;
    // A larger request is cut to the same 31 that the shown list holds.
    return collect(building, out, max < SV_PRESENT_LISTED ? max : SV_PRESENT_LISTED, false);
}

