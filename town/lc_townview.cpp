// The town view's turn loop: the camera, the chimney smoke by day and night, flights
// to buildings and entries into them, the pending location jump, key N and the way
// back into the cell for a player who sits in prison.
#include "town/lc_townview.h"

#include "base/error.h"
#include "base/input.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "events/hooks/sv_event_view.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_hooks.h"
#include "hud/hud_keys.h"
#include "hud/lc_hud_hooks.h"
#include "script/evt.h"
#include "sound/game/snd_ambience.h"
#include "sound/game/sv_sound_hooks.h"
#include "town/init_location.h"
#include "town/lc_dispatch.h"
#include "town/lc_gebbauen.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "town/lc_markt.h"
#include "town/lc_townview_pending.h"
#include "town/sv_camera.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_frame_hooks.h"
#include "town/sv_cursor_text.h"
#include "town/sv_location.h"
#include "town/sv_mouse.h"
#include "town/sv_players_hooks.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_engine.h"
#include "units/d3_tools/d3t_motion.h"
#include "units/d3_tools/d3t_place.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_spieler.h"
#include "world/gm_records.h"
#include "world/gm_time.h"
#include "world/hooks/sv_model_hooks.h"

#include <cmath>
#include <cstring>
#include <utility>

// Runs a player's turn in the town as one frame loop, with the helpers that loop calls. Each frame
// moves the camera, steps the chimney smoke, turns clicks into flights or entries and serves a
// waiting location jump last. The table of smoke script ids is shared by the turn's smoke steps
// and by the hooks through which other modules ask about or stop a building's smoke. The state set
// up before the loop, such as mouse limits, turn flag and ambience, is put back after it, so an
// early way out of the loop must still pass that part.
int32_t sv_SmokeScript[256] = {
#define M1 -1, -1, -1, -1, -1, -1, -1, -1
#define M8 M1, M1, M1, M1, M1, M1, M1, M1
    M8, M8, M8, M8,
#undef M8
#undef M1
};
GebaeudeInst* lc_MarketBuilding = nullptr;
int32_t lc_SmokeState = 0;
// The table is indexed by building slot, and its initializer writes 4 times 64 entries of -1. If
// the building limit grows, both must grow, or the new slots would start as 0, which counts as a
// script id here.
static_assert(sizeof sv_SmokeScript / sizeof sv_SmokeScript[0] == GM_MAX_GEBAEUDE);

namespace {
constexpr uint8_t kModeNew = 0x01, kModeNet = 0x04;
constexpr int kHumanFirst = 5, kHumanLast = 7;
constexpr int kNotEnteredHere = 10;
constexpr int kActionRoom = 25, kActionSite = 27;
constexpr uint32_t kKeyN = 0x31;
constexpr int kNorthEvent = 22;
constexpr int kKidnapped = 61, kDen = 4, kDenCell = 101, kPrison = 6, kCell = 186;
constexpr int32_t kDenPrisoner = 101;
// Bit in the building's flags that stops both a click and a pending jump from entering it.
constexpr uint8_t kClosed = 0x1;
// Daylight for chimney smoke by season: from (inclusive), to (exclusive).
constexpr int kDay[4][2] = {{8, 20}, {7, 21}, {8, 20}, {9, 19}};

// Null when the current index is out of range or its slot is empty, so callers must test the
// result. The pointer goes into the player table itself, not to a copy.
Spieler* player()
{
    if (AktSpieler >= GM_MAX_SPIELER || SpielerTab[AktSpieler].index == GM_NO_SPIELER)
        return nullptr;
    return &SpielerTab[AktSpieler];
}
// -1 for no building equals none of the categories compared here, so callers need no null test of
// their own.
int category(const GebaeudeInst* b)
{
    return b ? gm_GebKategorie(b->prot) : -1;
}
int32_t depth()
{
    return hud_TurnHooks.loopDepth ? hud_TurnHooks.loopDepth() : 0;
}
// Without a hook the answer is 1, which the callers take as leave to go on; another value stops
// the entry.
int filter(int action, GebaeudeInst* b, int32_t value)
{
    return ft_HudHooks.filterAction ? ft_HudHooks.filterAction(action, b, value, nullptr) : 1;
}
// A loop is known by the address it hands to the frame step. The address compared here must
// therefore stay the one that lc_RunTownView passes as self.
bool innermostIsTownView()
{
    const void* loop = sv_FrameHooks.innermostLoop ? sv_FrameHooks.innermostLoop() : nullptr;
    return loop && loop == reinterpret_cast<const void*>(&lc_RunTownView);
}
// Valid only for a pointer into the building table; the difference is the index into the smoke
// table.
int slotOf(const GebaeudeInst* b)
{
    return int(b - lpGebaeudeINST);
}

void stopAllSmoke()
{
    if (!lpGebaeudeINST)
        return;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        if (sv_SmokeScript[i] == -1)
            continue;
        // The script may be gone already, so the lookup can fail; the slot is set back to -1 in
        // either case.
        if (EvtScript* sc = evt_FindScriptById(sv_SmokeScript[i]))
            evt_StopScript(sc);
        sv_SmokeScript[i] = -1;
    }
}
void startAllSmoke()
{
    if (!lpGebaeudeINST)
        return;
    // A slot that still holds an id is skipped, so its building does not get a second script.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot && sv_SmokeScript[i] == -1)
            sv_StartSmoke(&lpGebaeudeINST[i]);
}
// Takes the smoke through one day per turn: state 0 clears what burns at night, 1 waits for
// daylight, 2 smokes until dark, 3 rests. With the hours 8 to 20, a turn begun at 6 stops all
// smoke in its first frame, starts it at 8 and stops it at 20. State 3 is left only when the next
// turn sets 0 again.
void smokeStep(int season)
{
    const bool day = lc_SmokeDaylight(season, Jetzt.stunde);
    switch (lc_SmokeState) {
    case 0:
        if (!day)
            stopAllSmoke();
        lc_SmokeState = 1;
        break;
    case 1:
        if (day) {
            startAllSmoke();
            lc_SmokeState = 2;
        }
        break;
    case 2:
        if (!day) {
            stopAllSmoke();
            lc_SmokeState = 3;
        }
        break;
    default:
        break;
    }
}

// Two human players with the same arms: the one with the smaller id chooses again.
void armsConflict(const Spieler& me)
{
    for (const Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER || s.index == me.index || s.art < kHumanFirst || s.art > kHumanLast)
            continue;
        // The ids are compared as unsigned, so both machines reach the same verdict: of ids 3 and
        // 7 with equal arms, 3 chooses again and 7 keeps his. Returning after the first match
        // opens the chooser at most once.
        if (s.wappen == me.wappen && uint32_t(s.id) > uint32_t(me.id)) {
            if (lc_TurnHooks.chooseWappen)
                lc_TurnHooks.chooseWappen();
            return;
        }
    }
}

// The first round of a new game: the camera flies to the player's first own
// building that is not his workplace.
void firstFlight(const Spieler& me)
{
    if (!lpGebaeudeINST)
        return;
    const GebaeudeInst* work = gm_GebaeudeOfHandle(me.hArbeit);
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst& b = lpGebaeudeINST[i];
        // The owner is stored as a player index, not as the player's id. The first match in table
        // order wins, and a null workplace excludes nothing.
        if (b.prot && b.besitzer == me.index && &b != work) {
            sv_FlyToBuilding(&b);
            return;
        }
    }
}

// A single click enters where the enter cursor showed when the button went down: the
// press itself flies to the building under the pointer and makes it the place, so that
// its release would otherwise enter every building that is clicked once.
GebaeudeInst* s_armed = nullptr;
void armEntry()
{
    // Decided only in the frame of the press and held until the release. A press anywhere else
    // sets null, so an older press cannot count for a later click.
    if (in_Mouse.lpressed)
        s_armed = d2_Cursor.frame == SV_CURSOR_ENTER && sv_Hover.building == sv_LocationBuilding ? sv_LocationBuilding
                                                                                                   : nullptr;
}

void enterClicked(const Spieler& me)
{
    GebaeudeInst* b = sv_LocationBuilding;
    // A release uses up the armed building even if the tests below then refuse the entry.
    GebaeudeInst* armed = in_Mouse.lclick ? std::exchange(s_armed, nullptr) : s_armed;
    if (!b || b != sv_Hover.building)
        return;
    // A double click needs no armed building; a single click needs the enter cursor and the same
    // building at press and release.
    const bool click = in_Mouse.ldouble || (in_Mouse.lclick && d2_Cursor.frame == SV_CURSOR_ENTER && armed == b);
    if (!click || !(gm_GetRechte(me.index, b, nullptr, nullptr) & 0x1) || (b->flags & kClosed))
        return;
    // Office buildings open as a site, the others through their main room. The filter is asked
    // first in both cases, with the room as its value only for the latter.
    if (gm_IsAmtsgebaeude(b)) {
        if (filter(kActionSite, b, 0) == 1)
            lc_LocationDispatchSite(b);
    } else if (category(b) != kNotEnteredHere) {
        if (filter(kActionRoom, b, b->hauptraum) == 1)
            lc_LocationDispatchRoom(b, b->hauptraum);
    }
}

// Serves the jump in hud_Location through a reference, so clearing pending changes the shared
// request. A freed or closed building drops the jump, and a request without a room becomes a mere
// flight. Where a dispatcher is called, pending is not cleared here.
void pendingJump()
{
    HudLocationRequest& j = hud_Location;
    if (!j.pending)
        return;
    GebaeudeInst* t = j.building;
    if (!t || !t->prot) {
        // The building was freed since the jump was asked for.
        j.pending = 0;
        return;
    }
    ObjektInst* o = j.room;
    if (!o) {
        sv_FlyToBuilding(t);
        j.pending = 0;
        return;
    }
    // Written before the closed test, so even a dropped jump changes the room that a later click
    // on this building asks for.
    t->hauptraum = uint16_t(o->prot);
    if (t->flags & kClosed) {
        j.pending = 0;
        return;
    }
    // The camera is placed at once instead of flown, which needs a scene node. Category 10 is left
    // out.
    if (t->hNode && category(t) != kNotEnteredHere)
        sv_PlaceCameraAtBuilding(t);
    if (gm_IsAmtsgebaeude(t)) {
        lc_LocationDispatchSite(t);
    } else if (category(t) != kNotEnteredHere) {
        lc_LocationDispatchRoom(t, o->prot);
    } else {
        sv_FlyToBuilding(t);
        j.pending = 0;
    }
}

void jumpToCell(GebaeudeInst* b, int roomProt)
{
    ObjektInst* room = gm_FindInBaum(gm_ObjektOfHandle(b->hObjekte), roomProt);
    // This runs in every frame while the player is away, so being in the cell already must not ask
    // for the jump again. A building without such a room is passed over silently.
    if (room && room != sv_CurRoom)
        hud_GotoLocation(b, room->id, "");
}
}  // namespace

bool lc_SmokeDaylight(int season, int hour)
{
    // The mask keeps the table index within 0 to 3. Season 3 has daylight at hour 18 but not at
    // 19, since the end hour is excluded.
    const int s = season & 3;
    return hour >= kDay[s][0] && hour < kDay[s][1];
}

void lc_TurnCameraNorth()
{
    D3SceneObject* cam = d3_ActiveCamera;
    if (in_Key != kKeyN || !cam || !innermostIsTownView())
        return;
    // Sent before the heading is checked, so listeners hear of the key even when the camera
    // already points north.
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(kNorthEvent, nullptr, 0, 0);
    // Only the heading changes; tilt and roll keep their present values, and the camera stays
    // where it is.
    const D3Vector target{cam->rotation.x, 0.0f, cam->rotation.z};
    if (std::fabs(cam->rotation.y - target.y) < 0.1f)
        return;
    d3t_MoveObject(cam, &cam->position, &target, 30, 40);
}

// Looks first for a kidnapping event that names the player, then for the den that holds his id. If
// the event exists but no den matches, it reports an error and does not fall back to the prison.
// Without such an event, the first building of the prison category is used.
void lc_PlayerInJail()
{
    Spieler* me = player();
    if (!me)
        return;
    HeSearch search{};
    const int32_t key[2] = {HE_KEY_TYPE, kKidnapped};
    for (HeEvent* e = he_FindFirstIn(&search, 1, key); e; e = he_FindNextIn(&search)) {
        if (he_DataWord(e, 1) != me->id)
            continue;
        if (lpGebaeudeINST)
            for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
                GebaeudeInst& b = lpGebaeudeINST[i];
                if (b.prot && category(&b) == kDen && gm_GetI32(&b, kDenPrisoner) == me->id) {
                    jumpToCell(&b, kDenCell);
                    return;
                }
            }
        err_Message("lc_PlayerInJail(): Could not find ob_DIEBESZELME_GEFAENGNIS...");
        return;
    }
    if (lpGebaeudeINST)
        for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
            GebaeudeInst& b = lpGebaeudeINST[i];
            if (b.prot && category(&b) == kPrison) {
                jumpToCell(&b, kCell);
                return;
            }
        }
    err_Message("lc_PlayerInJail(): Could not find a jail...");
}

int lc_RunTownView()
{
    if (!hud_Hooks.frame)
        return 0;
    // Read once, so the daylight hours stay the same for the whole turn.
    const int season = gm_GetJahreszeit(&Jetzt);
    init_SetSeason();
    sv_EnsurePennants();
    const InMouseLimits limits = in_MouseLimits;
    sv_EventView.turnFlag = 1;
    if (lc_TurnHooks.begin)
        lc_TurnHooks.begin();
    const uint8_t mode = hud_TurnHooks.gameMode ? hud_TurnHooks.gameMode() : 0;
    const Spieler* me = player();
    if (me && (mode & kModeNet))
        armsConflict(*me);
    // Both the new game bit and round 1 are needed; without the round hook there is no flight.
    if (me && (mode & kModeNew) && lc_TurnHooks.round && lc_TurnHooks.round() == 1)
        firstFlight(*me);
    snd_SetAmbientActive(1);    // the town's outdoor sounds, while the view runs
    snd_MarketAmbience();
    lc_SmokeState = 0;
    s_armed = nullptr;
    const void* self = reinterpret_cast<const void*>(&lc_RunTownView);
    sv_ResetTownCamera();
    while (hud_Hooks.frame(self, LC_TURN_FLAGS)) {
        if (lc_TurnHooks.setBaseDepth)
            lc_TurnHooks.setBaseDepth(depth());
        // Looked up anew in each frame, so a slot that empties during the turn gives null and the
        // entry below is skipped.
        me = player();
        if (me && me->abwesend)
            lc_PlayerInJail();
        sv_UpdateTownCamera();
        smokeStep(season);
        lc_TurnCameraNorth();
        // Must come before the flight below, which makes the pressed building the current place;
        // armed afterwards, a first press would already count as one for entering.
        armEntry();
        // A held button repeats this in each frame, so a flight under way must block a new one.
        if (in_Mouse.lheld && !in_Mouse.rheld && sv_Hover.building && !d3t_CameraFlight)
            sv_FlyToBuilding(sv_Hover.building);
        if (me)
            enterClicked(*me);
        if (lc_MarketBuilding)
            lc_ContactMarkt(lc_MarketBuilding);
        if (lc_BuildButton >= 0 && d2_ClickedObject && d2_ClickedObject->number == lc_BuildButton) {
            // The click is cleared before the build screen opens, so it is not found again
            // afterwards.
            d2_ResetClick();
            lc_ShowGebBauen();
        }
        // Stands last, so a jump that a step above has put into hud_Location is served in the same
        // frame.
        pendingJump();
    }
    sv_EventView.turnFlag = 0;
    if (lc_TurnHooks.end)
        lc_TurnHooks.end();
    snd_StopMarketAmbience();
    snd_SetAmbientActive(0);
    sv_SetStatusText("");
    sv_LeaveLocation();
    in_SetMousePos(d2_MouseX, d2_MouseY);
    d2_Cursor.frame = 0;
    in_MouseLimits = limits;
    // One more frame without a loop address runs after the clean-up, and its result is the answer,
    // not the one that ended the loop.
    return hud_Hooks.frame(nullptr, LC_TURN_FLAGS);
}

void lc_InstallTownViewHooks()
{
    // The screens above the scene view read its click while a turn runs; before any turn
    // (the character creation) the scene view's click rules do not fit their windows.
    sv_PlayersHooks.clickedObject = []() -> D3SceneObject* {
        return sv_EventView.turnFlag ? sv_ClickedObject : nullptr;
    };
    sv_SoundHooks.marketObject = []() -> D3SceneObject* {
        GebaeudeInst* b = lc_MarketBuilding;
        if (!b || !b->hNode || !d3_CharacterNodeHooks.objectOf)
            return nullptr;
        return d3_CharacterNodeHooks.objectOf(b->hNode);
    };
    lc_HudHooks.locationBuilding = [] { return sv_LocationBuilding; };
    lc_HudHooks.mouseOver3D = [] {
        int32_t r[4];
        sv_ViewportRect(r);
        // Both borders are left out: with a viewport from 0 to 800, x counts from 1 to 798.
        return int(in_Mouse.x > r[0] && in_Mouse.x < r[2] - 1 && in_Mouse.y > r[1] && in_Mouse.y < r[3] - 1);
    };
    sv_EventView.playerBuilding = [] {
        // The building whose room is open comes before the site; -1 means the player is in
        // neither.
        const GebaeudeInst* b = sv_CurBuilding ? sv_CurBuilding : sv_CurSite;
        return b ? b->id : int32_t(-1);
    };
    sv_ModelHooks.startSmoke = sv_StartSmoke;
    sv_ModelHooks.smokeRuns = [](GebaeudeInst* b) {
        // Tells only that the slot holds an id, not that the script is still found.
        return b && lpGebaeudeINST && sv_SmokeScript[slotOf(b)] != -1;
    };
    sv_ModelHooks.stopSmoke = [](GebaeudeInst* b) {
        if (!b || !lpGebaeudeINST)
            return;
        // A reference, so the -1 below frees the slot in the shared table.
        int32_t& id = sv_SmokeScript[slotOf(b)];
        if (EvtScript* sc = id != -1 ? evt_FindScriptById(id) : nullptr)
            evt_StopScript(sc);
        id = -1;
    };
}
