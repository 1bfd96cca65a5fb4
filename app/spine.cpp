// The frame step: one whole frame of the client per call, the stack of the
// loops that call it, the message pump and the command step without a frame.
#include "app/spine.h"
#include "app/spine_session.h"

#include <cstdio>
#include <cstring>

#include "app/options.h"
#include "app/spine_entry.h"
#include "app/options_screens.h"
#include "app/options_slots.h"
#include "app/spine_pending.h"
#include "app/spine_waits.h"
#include "app/spine_weather.h"
#include "base/display.h"
#include "base/error.h"
#include "base/input.h"
#include "base/texts.h"
#include "base/timebase.h"
#include "characters/ch_frame.h"
#include "cutscenes/cut_frame.h"
#include "politics/cannons/kan_cannons.h"
#include "events/he_frame.h"
#include "hud/d2_gui_pending.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "hud/hud_box.h"
#include "hud/hud_frame.h"
#include "hud/hud_keys.h"
#include "hud/hud_panel.h"
#include "platform/window.h"
#include "politics/mis_dialog.h"
#include "screens/items/ob_inventory_panel.h"
#include "script/evt.h"
#include "sound/d3snd_source.h"
#include "sound/d3sndw_water.h"
#include "sound/sb_library.h"
#include "sound/snd_frame.h"
#include "town/lc_townview.h"
#include "town/sv_frame.h"
#include "town/sv_location_scripts.h"
#include "town/sv_person_bar.h"
#include "town/sv_location.h"
#include "town/sv_weather.h"
#include "units/Msx/msx.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_cluster.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_weather.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

// The loop stack shared by MASTER, stackStep and main_FindLoop. Loops are registered from index 1,
// so depth 0 means no loop runs and slot 0 stays empty. unwindCount tells how many loops at the
// top still have to leave.
MasterState main_Master;
SpineState main_Spine;
// With 0 the frame skips the daylight, camera and 3D render block of step 11; simulation, GUI and
// presentation go on.
int32_t main_Render3D = 1;
MasterStepHook main_StepHook = nullptr;
MasterFrameHook main_FrameHook = nullptr;

namespace {

// Set-1 scan codes the frame reads.
enum : uint32_t {
    // End is an extended key, so its code is the set-1 code 79 plus 128, which gives 207.
    KEY_ESCAPE = 1, KEY_ENTER = 28, KEY_LCTRL = 29, KEY_LALT = 56, KEY_SPACE = 57, KEY_END = 207,
};
enum { TEXT_NOT_ALLOWED = 137, TEXT_DAY_OVER = 129, TEXT_SYNC = 7346 };
constexpr uint32_t kDayOverBoxFlags = 196;
constexpr uint32_t kMissionFlags = 0x65fff;
constexpr uint32_t kFamilyTreeFlags = 0x657c7;
// Person kinds of human players: this machine's and another's.
constexpr int kHumanHere = 6, kHumanElsewhere = 7;

// Across frames: a mission dialog runs (the step is re-entered from its loop).
int32_t s_missionRunning = 0;

void note(int step, const char* detail = "")
{
    if (main_StepHook)
        main_StepHook(step, detail);
}

bool network()
{
    return (main_Spine.modeByte & MODE_NETWORK) != 0;
}

bool tutorial()
{
    return (main_Spine.modeByte & MODE_TUTORIAL) != 0;
}

// The tick has passed the gate (wrap-safe).
bool after(uint32_t tick, uint32_t gate)
{
    // The unsigned difference is read as signed, so the order survives the counter's overflow:
    // tick 5 against gate 0xFFFFFFFE gives 7, which counts as later. Equal values have not passed.
    // The two must lie less than 2^31 ticks apart.
    return int32_t(tick - gate) > 0;
}

// Gives null for an index outside the table and for a table entry marked GM_NO_SPIELER, so callers
// need one test before they use the player.
const Spieler* currentPlayer()
{
    if (AktSpieler >= GM_MAX_SPIELER)
        return nullptr;
    const Spieler* p = &SpielerTab[AktSpieler];
    return p->index == GM_NO_SPIELER ? nullptr : p;
}

// The current human player is dead and his death cutscene is due.
bool deathCutsceneDue()
{
    const Spieler* p = currentPlayer();
    if (!p || (p->art != kHumanHere && p->art != kHumanElsewhere) || p->lebt != 0)
        return false;
    int32_t cutId;
    // The cutscene id is read by byte offset; memcpy avoids any demand on its alignment or type.
    std::memcpy(&cutId, reinterpret_cast<const uint8_t*>(p) + SP_CUTSCENE, sizeof cutId);
    const Cut* cut = cut_FindCut(cutId);
    return cut && cut_TypeOf(cut) == CUT_TYPE_DEATH;
}

// Step 6: the loop stack. 1 the loop goes on, 0 it leaves.
int stackStep(MasterLoopId loop)
{
    // A loop is expected to call MASTER again and again and to leave on 0. Unwinding pops one loop
    // per call: with depth 3 and unwindCount 2, the loop at 3 gets 0, then the one at 2, and the
    // loop at 1 finds the count at 0 and goes on.
    MasterState& m = main_Master;
    if (m.depth > 0 && m.loopStack[m.depth] == loop) {
        if (m.unwindCount <= 0)
            return 1;
        --m.unwindCount;
        m.loopStack[m.depth] = nullptr;
        --m.depth;
        return 0;
    }
    // While unwinding, or once the window is closed, no new loop starts.
    if (m.unwindCount > 0 || main_QuitRequested)
        return 0;
    // The loop is not on top here, so finding it anywhere else means it was entered a second time
    // below other loops. A second entry would make main_FindLoop's search by identity ambiguous,
    // so it is refused.
    for (int i = 0; i < MASTER_STACK; ++i) {
        if (m.loopStack[i] == loop) {
            err_Message("MASTER(): Function already registrated!");
            return 0;
        }
    }
    if (m.depth >= MASTER_MAX_DEPTH) {
        err_Message("MASTER(): loop stack full, loop not registered");
        return 0;
    }
    // Index 0 is skipped by the increment before the store, which matches the depth > 0 test
    // above.
    m.loopStack[++m.depth] = loop;
    return 1;
}

// Scales both volumes by the master volume on a scale of 127, then by the factor, and cuts off the
// fraction. Music 64 with master 127 gives 64 at factor 1 and 21 at a third.
void volumes(float factor)
{
    const OptionSettings& o = opt_Settings;
    msx_SetMasterVolume(int(float(o.msx_vol * o.master_vol) / 127.0f * factor));
    sb_SetMasterVolume(int(float(o.sfx_vol * o.master_vol) / 127.0f * factor));
}

// Without a living current player nothing opens: the buttons from privileges to family show the
// refusal text, while the filter button is ignored silently. The range test depends on the order
// of the HUD_BUTTON values.
void panelButton(int button)
{
    const Spieler* p = currentPlayer();
    if (!p || p->lebt == 0) {
        if (button != HUD_BUTTON_FILTER && button >= HUD_BUTTON_PRIVILEGES && button <= HUD_BUTTON_FAMILY)
            sv_SetStatusText(main_Text(TEXT_NOT_ALLOWED));
        return;
    }
    switch (button) {
    case HUD_BUTTON_PRIVILEGES: pnl_Privileges(); break;
    case HUD_BUTTON_COMPARE: pnl_ComparePlayers(); break;
    case HUD_BUTTON_INVENTORY: ob_InventoryPanel(); break;
    case HUD_BUTTON_STATS: pnl_PlayerStats(); break;
    case HUD_BUTTON_FILTER: msg_FilterMenu(); break;
    case HUD_BUTTON_CITY: pnl_CityStatistics(); break;
    case HUD_BUTTON_FAMILY: priv_ShowFamilyTree(p->id, 17, 0, kFamilyTreeFlags); break;
    default: break;
    }
}

// Slots 0 and 1 have fixed names, others carry their number: slot 3 gives ZELME_SAVEGAME_3. The
// longest int needs 27 characters with the final zero, so the caller's 32 are enough.
void saveName(int32_t slot, char* out, size_t n)
{
    if (slot == 1)
        std::snprintf(out, n, "QUICKSAVE");
    else if (slot == 0)
        std::snprintf(out, n, "AUTOSAVE");
    else
        std::snprintf(out, n, "ZELME_SAVEGAME_%i", int(slot));
}

// Shared by main_NetStep and step 8 of the frame. Commands received in this call are executed in
// it too, and the clock inputs are published last, so they reflect what the commands changed.
void commandStep()
{
    cm_Send();
    cm_Receive();
    cm_ExecCommand();
    main_PublishClockInputs();
}

}  // namespace

// Returns an empty string for an unknown id or an unloaded text, so the result can be passed on
// without a null test.
const char* main_Text(int id)
{
    if (id < 0 || id >= TXT_MAX_TEXTS || !txt_Text[id])
        return "";
    return txt_Text[id];
}

// Empties the loop stack at once instead of unwinding it, so it must not be called while a loop
// still expects to find itself there. main_Spine is left as it is.
void main_ResetFrameState()
{
    main_Master = MasterState{};
    main_QuitRequested = 0;
    s_missionRunning = 0;
}

// More than a search: a hit also orders the loops above the found one to close. With depth 3 and
// the loop at 1, unwindCount becomes 2 and the found loop goes on. A miss returns -1 and leaves
// the count alone.
int main_FindLoop(MasterLoopId loop)
{
    MasterState& m = main_Master;
    // Empty slots hold null, so a null id would match one and start an unwinding.
    if (!loop)
        return -1;
    for (int i = m.depth; i >= 0; --i) {
        if (m.loopStack[i] == loop) {
            m.unwindCount = m.depth - i;
            return i;
        }
    }
    return -1;
}

void main_NetStep()
{
    commandStep();
}

// Drains the whole queue. A quit message is just recorded in main_QuitRequested, which MASTER and
// stackStep act on; the result is 1 in either case.
int main_PumpMessages()
{
    PlMessage msg;
    while (pl_PeekMessage(&msg)) {
        if (msg.type == PL_MSG_QUIT)
            main_QuitRequested = 1;
        else
            main_WndProc(&msg);
    }
    main_RetryActivation();
    return 1;
}

// Runs one frame for the calling loop and returns 1 to go on or 0 to leave. A null loop gets a
// frame without touching the stack and always receives 1. Dialogs opened inside the frame may call
// MASTER again, so main_Master can change across such calls.
int MASTER(MasterLoopId loop, uint32_t flags)
{
    MasterState& m = main_Master;
    SpineState& s = main_Spine;
    m.flagWord = flags;
    main_PublishClockInputs();

    // 1. Window messages and the mouse.
    main_PumpMessages();
    in_ReadMouse();
    // A closed window ends every loop, and a running session with them.
    if (main_QuitRequested && loop) {
        for (int i = m.depth; i >= 0; --i)
            if (m.loopStack[i] == master_Loop(main_Session))
                s.sessionStop = 1;
        // The count covers the calling loop as well. It is set anew on each call, so it shrinks
        // together with the depth.
        m.unwindCount = m.depth;
    }

    // 2. A new loop sees no old clicks; the player's death closes every dialog.
    if (loop) {
        // A loop that is not on top is about to be registered. An outer loop that resumes after a
        // dialog is on top again and keeps its mouse state.
        if (m.loopStack[m.depth] != loop) {
            in_ResetMouse();
            note(2, "reset mouse");
        }
        if (!(flags & MF_NO_SIDE_EFFECTS) && m.depth > m.baseDepth && deathCutsceneDue()) {
            // Stops at the base loop: depth 4 with baseDepth 2 closes two loops. The next call
            // computes 1 from depth 3, so the repeated order does not close too many.
            m.unwindCount = m.depth - m.baseDepth;
            sv_SetStatusText(main_Text(TEXT_NOT_ALLOWED));
            note(2, "death");
        }
    }
    // 3, 4, 5.
    if (flags & MF_GUI_INPUT) {
        d2_HandleInput();
        note(3);
    }
    // The countdown at the end of the frame takes this back, so it has to be set again on every
    // frame while the window is inactive. The simulation is not held up.
    if (!main_AppActive)
        m.skipFrames = 1;
    if (m.unwindCount == 0 && (flags & MF_SCENE) && !(flags & MF_NO_SCENE)) {
        sv_Update(flags);
        note(5);
    }
    // 6. The loop stack.
    const int result = loop ? stackStep(loop) : 1;

    // 7. Simulation.
    if ((flags & MF_SIMULATION) && !s.sessionStop) {
        if (flags & MF_SCENE)
            he_BarUpdate();
        he_RunListed();
        note(7, "events");
        // Uses the gate of step 8 and must run before it: step 8 moves the gate forward, after
        // which this test would fail. Network games do not set the clock from here.
        if (!cm_IsNetworkGame() && after(tb_Tick.load(), m.nextCommandTick) && s.turnActive) {
            GameTime t;
            main_GetLocalClock(&t);
            cm_RequestSetTime(&t);
            note(7, "time");
        }
        if (!(flags & MF_NO_SIDE_EFFECTS) && s.turnActive && !sv_Frame.locationChange) {
            // The stack step of this frame is already done, so the loop on top leaves at its next
            // call.
            if (cut_Update() && main_FastForwardRunning)
                m.unwindCount = 1;
            note(7, "cutscenes");
        }
    }
    // 8. The command step, at least 8 ticks apart.
    if (flags & MF_COMMANDS) {
        const uint32_t tick = tb_Tick.load();
        if (after(tick, m.nextCommandTick)) {
            commandStep();
            // The test is strictly greater, so a step at tick 100 sets the gate to 107 and the
            // next one runs at 108 at the earliest.
            m.nextCommandTick = tick + 7;
            note(8);
        }
    }
    // 9. A closing loop and a change of location present nothing.
    if (result == 0 || sv_Frame.locationChange)
        ++m.skipFrames;
    // 10, 11.
    if (flags & MF_SCRIPTS) {
        evt_UpdateScripts();
        note(10);
    }
    if (m.skipFrames == 0 && (flags & MF_RENDER) && main_Render3D && d3_Running) {
        if (!(flags & MF_NO_SIDE_EFFECTS) && (flags & MF_DAYLIGHT)) {
            sv_UpdateDaylight(&Jetzt);
            note(11, "daylight");
        }
        if (d3_CurrentUniverse == 0 && sv_TownCluster && d3_ActiveCamera)
            d3_ClusterCull(sv_TownCluster, d3_ActiveCamera, d3_FrameCounter);
        d3t_UpdateCamera();
        d3_Render();
        note(11);
    }
    // 12. The persons of the current building.
    GebaeudeInst* building = sv_CurBuilding ? sv_CurBuilding : sv_CurSite;
    if (!(flags & MF_COMBAT) && s.turnActive) {
        sv_CollectPersonsInBuilding(building);
        note(12, "collect");
    }
    if (building && !(flags & MF_NO_SIDE_EFFECTS)) {
        sv_UpdateLocationScripts(building);
        sv_UpdatePersonList(building);
        ch_CurrentBuildingId = building->id;
        note(12, "location");
    } else {
        // Reached outside any building, but also inside one when MF_NO_SIDE_EFFECTS is set.
        ch_CurrentBuildingId = -1;
    }
    // 13, 14, 15.
    if (ch_Enabled) {
        // Offsets are taken over before the update and positions after it; ch_Update must stay
        // between the two.
        ch_SyncObjectOffsets();
        ch_Update();
        ch_SyncObjectPositions();
        note(13);
    }
    if (s.turnActive) {
        phy_UpdateWind();
        kan_Update();
        note(14);
    }
    // Compares hours, not elapsed time, and does not store the new hour itself, so the branch
    // repeats until lastStepHour matches.
    if ((flags & MF_WEATHER) && int(Jetzt.stunde) != sv_WeatherPlan.lastStepHour) {
        main_UpdateWeather();
        note(15);
    }
    // 16. Sound.
    if (main_Start.weatherOn)
        snd_Weather();
    if (main_Start.soundOn) {
        snd_Ambience();
        snd_UpdateQueue();
    }
    if (main_Start.musicOn && (flags & MF_DAYLIGHT))
        snd_MusicUpdate();
    // 17. Weather frame, cutscene rain, drag frame.
    if (m.skipFrames == 0) {
        if (sv_HasWeather(d3_CurrentUniverse) && (flags & MF_WEATHER) && (flags & MF_RENDER)) {
            main_WeatherFrame();
            note(17, "weather");
        }
        if (m.skipFrames == 0 && (flags & MF_NO_SIDE_EFFECTS) && cut_RainEffect)
            d3t_UpdateRain(cut_RainEffect);
        if (m.skipFrames == 0 && sv_Frame.dragFrame) {
            if (flags & MF_COMBAT)
                sv_SelectFightersInFrame();
            else
                sv_SelectPersonsInFrame();
            sv_DrawDragFrame();
            note(17, "drag");
        }
    }
    // 18. 3D sounds.
    if (main_Start.soundOn) {
        d3snd_UpdateAll();
        if (main_Start.weatherOn)
            d3sndw_Update();
        sb_Update();
    }
    // 19. Cursor text, objects and mouse.
    if (m.unwindCount == 0 && !(flags & MF_NO_SCENE)) {
        sv_UpdateCursorText();
        note(19, "cursor");
        // No object pass runs in this frame, so the hover left by an earlier one is cleared here.
        if (!(flags & MF_OBJECTS) && !d2_Gui.mouseBusy) {
            if (!sv_Frame.hintUnderMouse)
                d2_SetHintText("");
            sv_Frame.hover[0] = sv_Frame.hover[1] = -1;
            if (!(flags & MF_COMBAT))
                d2_SetCursorAnimation(0, 0);
        }
        if (!d2_Gui.mouseBusy) {
            if (flags & MF_OBJECTS) {
                sv_HandleObjects();
                note(19, "objects");
            }
            if (flags & MF_MOUSE) {
                sv_HandleMouse();
                sv_PersonRemark();
                note(19, "mouse");
            }
        }
    }
    // 20, 21. Tooltips, GUI drawing.
    if (flags & MF_TOOLTIP) {
        hud_UpdateTooltip();
        note(20);
    }
    if (m.skipFrames == 0 && (flags & MF_GUI_DRAW)) {
        // Decided once, before the redraw reads the GUI state, and used again below, so the flag
        // and the drawn text agree within the frame.
        const bool cursorText = (flags & MF_LABELS) && !d2_Gui.mouseBusy && !hud_Panel.buildingTooltip &&
                                !d3t_CameraFlight && !sv_Frame.dragFrame && !d2_Gui.busyScreen && !he_BarHover &&
                                !hud_Panel.tooltip;
        d2_Gui.cursorText = cursorText ? 1 : 0;
        if (hud_Panel.open && (flags & MF_SCENE) && hud_Panel.enabled)
            hud_UpdateTopPanel(2, flags);
        d2_RedrawAll((flags & MF_RENDER) ? 0 : 1);
        if (cut_TimerStart)
            cut_DrawTimer();
        // Speech and labels belong to the base loop; an open dialog above it hides them.
        if ((flags & MF_LABELS) && m.depth == m.baseDepth && !he_BarHover) {
            sv_DrawSpeechTexts();
            if (in_Keys[KEY_LCTRL])
                sv_DrawObjectLabels();
            else if (in_Keys[KEY_LALT])
                sv_DrawRoomObjectLabels();
            note(21, "labels");
        }
        if (flags & MF_COMBAT_ARROWS) {
            kampf_DrawViewArrows();
        } else if ((flags & MF_ROOM_ARROWS) && (sv_CurRoom || sv_CurSite)) {
            sv_DrawRoomArrows();
            note(21, "arrows");
        }
        if (cursorText) {
            sv_DrawCursorText();
            note(21, "cursor text");
        }
        sv_DrawStatusText();
        note(21, "status");
        hud_SetCursorOffset();
        plyshp_Flush(0, nullptr, nullptr);
        dd_FullViewport(d3_Settings.d3_screen_res_x, d3_Settings.d3_screen_res_y);
        plyshp_ResetQueue();
        note(21);
    } else if (sv_Frame.locationChange) {
        d2_ExpireFades();
    }
    // 22, 23, 24. Input, GUI centre, presentation.
    in_Update();
    // A frozen cursor keeps its old GUI position while in_Mouse goes on. The new position comes
    // after step 19, so object and mouse handling see it in the next frame.
    if (!d2_Gui.cursorFrozen) {
        d2_MouseX = in_Mouse.x;
        d2_MouseY = in_Mouse.y;
    }
    main_SetGuiCentre(flags);
    if (m.skipFrames == 0 && (flags & MF_GUI_DRAW)) {
        dd_Present();
        note(24);
    }
    // 25, 26. Global keys.
    const uint32_t key = in_Key;
    if (key == KEY_ESCAPE && (flags & MF_KEYS)) {
        volumes(0.33333334f);
        opt_OptionsMenu();
        // Computed afresh from opt_Settings, so volumes changed in the menu take effect when it
        // closes.
        volumes(1.0f);
        note(25);
    }
    main_QuickChat();
    // The top panel's button a click fell on this frame.
    hud_Panel.clicked = d2_ClickedObject ? hud_PanelButtonOf(d2_ClickedObject->number) : HUD_BUTTON_NONE;
    if (s.turnActive) {
        if (network() && !d2_Gui.inputFocus && key == KEY_ENTER && (flags & MF_KEYS))
            main_ChatConsole();
        // The running flag keeps a held End key from starting a second fast-forward inside the
        // first.
        if ((key == KEY_END || hud_Panel.clicked == HUD_BUTTON_FASTFORWARD) && !(flags & MF_NO_SIDE_EFFECTS) &&
            !main_FastForwardRunning && !network())
            main_AdvanceGame();
        if (!opt_MenuOpen && !network() && !(flags & MF_COMBAT) && key == KEY_SPACE)
            opt_Pause();
        if (!(flags & (MF_NO_SCENE | MF_NO_REQUESTS))) {
            hud_HandleSystemKeys();
            note(26, "system keys");
        }
    }
    // 27. Hotkeys and the top panel's buttons.
    if (hud_Panel.open && (flags & MF_KEYS) && !(flags & MF_NO_SCENE) && m.depth == m.baseDepth) {
        if (s.turnActive)
            hud_HandleHotkeys();
        if (hud_Panel.clicked != HUD_BUTTON_NONE)
            panelButton(hud_Panel.clicked);
        note(27);
    }
    ++m.frameCount;
    hud_CountFrame();
    if (main_FrameHook)
        main_FrameHook();

    // 29. The end of the day.
    if (!(flags & MF_NO_SIDE_EFFECTS)) {
        // A requested end waits until no loop is closing and no change of location is under way.
        // The late hour, from 23 in single player, does not wait. roundOver lets either happen
        // once, and the tutorial is exempt from both.
        const bool requested = s.roundEndRequested && m.unwindCount == 0 && !sv_Frame.locationChange && !s.roundOver;
        const bool lateHour = !network() && Jetzt.stunde >= 23 && !s.roundOver;
        if ((requested || lateHour) && !tutorial()) {
            // Argument 1 halts the clock and 0 lets it run, as step 31 shows; this step leaves it
            // halted.
            tb_PauseFunction(main_ClockTick, 1);
            s.roundOver = 1;
            m.flagWord |= MF_NO_SCENE;
            note(29);
            hud_MasterMessageBox(TEXT_DAY_OVER, kDayOverBoxFlags);
            // Called for its side effect: the loops above the session are ordered to close.
            main_FindLoop(main_Session);
        }
    }
    // 30. The turn ends with the day.
    if (s.roundOver && m.unwindCount == 0 && m.depth > 0 && m.loopStack[m.depth] == master_Loop(lc_RunTownView)) {
        // Waits until the town view is on top with nothing left to unwind, then makes it leave at
        // its next call.
        m.unwindCount = 1;
        note(30);
    }
    // 31. The mission dialog.
    if (!(flags & MF_NO_SIDE_EFFECTS) && mis_DialogPending && s.turnActive && !s_missionRunning) {
        // Set before the dialog, because its loop comes through this step again and would
        // otherwise open the same dialog inside itself.
        s_missionRunning = 1;
        tb_PauseFunction(main_ClockTick, 1);
        note(31);
        mis_RunDialog(kMissionFlags);
        tb_PauseFunction(main_ClockTick, 0);
        s_missionRunning = 0;
    }
    // 32, 33. Network save requests and synchronisation waits, as step 29 left the word.
    if (!(m.flagWord & MF_NO_REQUESTS)) {
        int32_t slot;
        char title[CM_SAVE_NAME];
        if (cm_TakeSaveRequest(&slot, title)) {
            char name[32];
            saveName(slot, name, sizeof name);
            note(32, name);
            ls_PrepareNetworkGame(name, title);
        }
    }
    if (cm_PendingSyncWaits() > 0 && !(m.flagWord & MF_NO_REQUESTS)) {
        cm_TakeSyncWait();
        note(33);
        main_SyncWaitFlags(m.flagWord, main_Text(TEXT_SYNC));
    }
    // Counting down last makes a value of 1 cover exactly the frame in which it was set.
    if (m.skipFrames > 0)
        --m.skipFrames;
    // This is the answer of step 6. Unwinding ordered later in the frame shows at the next call.
    return result;
}
