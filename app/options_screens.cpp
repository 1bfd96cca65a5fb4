/*
 * Runs the in-game options menu, its sub-screens, the pause and the scrolling end text as nested
 * loops that draw frames through opt_RunFrame. A screen closes by setting main_Master.unwindCount
 * to 1 and letting its loop ask for one more frame. Sub-screens fill their controls from
 * opt_Settings and write them back only when the answer is 1. The sound and colour screens also
 * preview while a slider is held, and reapply the stored settings at the end whatever the answer
 * was.
 */
#include "app/options_screens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/menus.h"
#include "app/options.h"
#include "app/options_slots.h"
#include "app/spine.h"
#include "app/spine_light.h"
#include "app/spine_pending.h"
#include "app/spine_waits.h"
#include "base/display.h"
#include "base/error.h"
#include "base/input.h"
#include "base/texts.h"
#include "base/timebase.h"
#include "hud/hud_keys.h"
#include "hud/hud_panel.h"
#include "hud/io_text.h"
#include "sound/sb_library.h"
#include "sound/game/snd_ambience.h"
#include "units/Msx/msx.h"
#include "hud/lc_hud_hooks.h"
#include "town/sv_frame.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_session.h"
#include "world/main_savestate.h"

uint16_t opt_MenuThumbnail[160 * 120];

// Loops depend on the return value: 0 ends them, anything else lets them go on. A null loop id
// stands for a wait that is no loop.
int opt_RunFrame(OptLoopId loop, uint32_t flags)
{
    return opt_Frame ? opt_Frame(loop, flags) : MASTER(loop, flags);
}

namespace {

constexpr uint32_t kMenuFlags = 0x24087;
constexpr uint32_t kScreenFlags = 0x4087;
constexpr int kKeyEscape = 1, kKeySpace = 57;
constexpr int kBackdrop = 1940, kEndBackdrop = 1965, kMenuBackdrop = 1943;

bool network() { return (main_Spine.modeByte & MODE_NETWORK) != 0; }
bool tutorial() { return (main_Spine.modeByte & MODE_TUTORIAL) != 0; }
bool host() { return (cm_NetFlags & CM_NET_SENDS_GAME) != 0; }

const char* label(const char* name)
{
    const int id = txt_FindLabel(name);
    return id >= 0 ? main_Text(id) : "";
}

// A click on an object: the object takes the press (no click follows on the
// release), a click beside objects comes on the release.
bool clicked()
{
    return (in_Mouse.lclick || in_Mouse.lpressed) && d2_ClickedObject;
}

bool leave()
{
    return in_Mouse.rclick || in_Key == kKeyEscape;
}

// The flag word of the option screens: the current one without the global keys.
uint32_t screenFlags()
{
    return main_Master.flagWord & ~MF_KEYS;
}

// io_Text writes into d2_CurrentWindow, so that global is pointed at the form's window for the
// call and put back afterwards. If the form lacks the window, nothing is written.
void writeText(int32_t form, int window, IoTextRef text)
{
    const int32_t w = d2_GetFormWindow(form, window);
    if (w < 0)
        return;
    const int32_t keep = d2_CurrentWindow;
    d2_CurrentWindow = w;
    io_Text(text);
    d2_CurrentWindow = keep;
}

// d2_LoadForm reports failure with 0 or less, which becomes -1 for the callers. A negative textId
// leaves the heading out, as opt_GammaMenu writes its own in three pieces.
int32_t openScreen(const char* name, int textId)
{
    const int32_t form = d2_LoadForm(0, 0, name);
    if (form <= 0) {
        char line[160];
        std::snprintf(line, sizeof line, "opt: no form %s", name);
        err_LogText(line);
        return -1;
    }
    d2_SetFormPosition(form, 2);
    if (textId >= 0)
        writeText(form, 2, textId);
    return form;
}

int32_t object(int32_t form, int n)
{
    return d2_GetWinObject(form, 1, n);
}

// Callers pass the stored setting as the fallback, so confirming a form that lacks a control
// leaves that setting as it was.
int32_t value(int32_t form, int n, int32_t fallback)
{
    const int32_t o = object(form, n);
    return o >= 0 ? d2_GetObjectValue(o) : fallback;
}

// A slider takes its range with its value; a toggle its state.
void setValue(int32_t form, int n, int32_t lo, int32_t hi, int32_t v)
{
    const int32_t o = object(form, n);
    const D2Object* p = d2_Obj(o);
    if (!p)
        return;
    if (p->type == D2T_SLIDER)
        d2_SetObjectValue(o, lo, hi, std::clamp(v, lo, hi), 0);
    else
        d2_SetObjectValue(o, std::clamp(v, lo, hi), 0, 0, 0);
}

void hide(int32_t form, int n)
{
    const int32_t o = object(form, n);
    if (o >= 0)
        d2_ShowObject(o, 0);
}

// Confirm (1), cancel or leave (0), nothing yet (-1), from window 3's two
// list buttons or the keys.
int answer(int32_t form)
{
    // The leave keys are tested before the buttons, so Escape together with a click on the confirm
    // button still cancels.
    if (leave())
        return 0;
    if (!clicked())
        return -1;
    if (d2_ClickedObject == d2_Obj(d2_GetWinObject(form, 3, 0)))
        return 1;
    if (d2_ClickedObject == d2_Obj(d2_GetWinObject(form, 3, 1)))
        return 0;
    return -1;
}

// Clamping comes before the cast, since a bare cast would wrap: 300 with a limit of 100 gives 100,
// not 44.
uint8_t u8(int32_t v, int lo, int hi)
{
    return static_cast<uint8_t>(std::clamp<int32_t>(v, lo, hi));
}

}  // namespace

int32_t opt_AddMenuEntry(int row, const char* text, int32_t window)
{
    return menu_AddEntryButton(row * 46 + 10, text, window);
}

// Overwrites main_Master.flagWord without keeping the old value. opt_GameMenu calls this a second
// time inside the options menu and relies on the copy opt_OptionsMenu took on entry.
void opt_LeaveGameView()
{
    main_Master.flagWord = kMenuFlags;
    if (lc_HudHooks.hideGameWindows)
        lc_HudHooks.hideGameWindows(1);
    d2_SetBackdropShape(kBackdrop);
    hud_ShowPanel(0);
}

// With the session stopping, the panel and the game windows stay hidden and only the backdrop
// goes. Restoring the flag word is left to the caller.
void opt_ReturnToGameView()
{
    if (main_Spine.sessionStop) {
        d2_ClearBackdropShape();
        main_Master.skipFrames = 3;
        return;
    }
    d2_ClearBackdropShape();
    hud_ShowPanel(1);
    if (lc_HudHooks.hideGameWindows)
        lc_HudHooks.hideGameWindows(0);
}

void opt_OptionsMenu()
{
    // The picture must be taken before the menu draws its first frame, or it would show the menu
    // instead of the game. It is copied out because listing the save slots overwrites
    // main_Thumbnail.
    ls_CaptureThumbnail();
    std::memcpy(opt_MenuThumbnail, main_Thumbnail, sizeof opt_MenuThumbnail);
    const uint32_t keepFlags = main_Master.flagWord;
    opt_LeaveGameView();
    const int32_t form = d2_LoadForm(0, 0, "menu\\options");
    if (form <= 0) {
        err_LogText("opt: no form menu\\options");
        main_Master.flagWord = keepFlags;
        opt_ReturnToGameView();
        return;
    }
    d2_SetFormPosition(form, 2);
    hud_ResetCursor();
    const int32_t list = d2_GetFormWindow(form, 1) >= 0 ? d2_GetFormWindow(form, 1) : d2_GetFormWindow(form, 0);
    enum { LOAD, SAVE, GAME, GFX, SOUND, QUIT, BACK, ENTRIES };
    const char* labels[ENTRIES] = {"opt_load", "opt_save", "opt_game", "opt_gfx", "opt_sound", "opt_quit", "opt_back"};
    const int rows[ENTRIES] = {0, 1, 2, 3, 4, 5, 7};
    int32_t entry[ENTRIES];
    const int32_t group = d2_CreateRadioGroup(0);
    for (int i = 0; i < ENTRIES; ++i) {
        entry[i] = opt_AddMenuEntry(rows[i], label(labels[i]), list);
        if (entry[i] >= 0)
            d2_AddToRadioGroup(group, entry[i]);
    }
    // Loading is closed in a network game, and saving is open only to the machine that sends the
    // game; a tutorial allows neither.
    if (network()) {
        d2_EnableObject(entry[LOAD], 0);
        if (!host())
            d2_EnableObject(entry[SAVE], 0);
    }
    if (tutorial()) {
        if (opt_ScreenHooks.tutorialPause)
            opt_ScreenHooks.tutorialPause();
        d2_EnableObject(entry[LOAD], 0);
        d2_EnableObject(entry[SAVE], 0);
    }
    opt_MenuOpen = 1;
    if (!network())
        tb_PauseFunction(main_ClockTick, 1);
    msx_SetAmbientVolume(0);
    snd_StopMarketAmbience();
    // The Escape that opened the menu, still held, repeats: only a new press closes it.
    bool openingKey = in_Key == kKeyEscape || in_Keys[kKeyEscape];
    while (opt_RunFrame(master_Loop(opt_OptionsMenu), kMenuFlags)) {
        if (openingKey && !in_Keys[kKeyEscape])
            openingKey = false;
        // After unwindCount is set the loop goes round once more and opt_RunFrame returns 0, so
        // the code below the loop still runs and undoes the setup.
        if (in_Mouse.rclick || (in_Key == kKeyEscape && !openingKey)) {
            main_Master.unwindCount = 1;
            continue;
        }
        if (!clicked())
            continue;
        int chosen = -1;
        // A disabled entry can still be the clicked object, so the flag is checked here as well.
        for (int i = 0; i < ENTRIES; ++i)
            if (entry[i] >= 0 && d2_ClickedObject == d2_Obj(entry[i]) && !d2_ClickedObject->disabled)
                chosen = i;
        if (chosen < 0)
            continue;
        d2_ShowForm(form, 0);
        switch (chosen) {
        case LOAD:
            // opt_LoadGameMenu has only noted the path and the mode. The running session must end
            // before the load, so sessionStop is set, and opt_ReturnToGameView then takes its
            // short way out.
            if (opt_LoadGameMenu()) {
                main_Spine.sessionStop = 1;
                main_FindLoop(main_Session);
            }
            break;
        case SAVE:
            if (network())
                opt_SaveNetworkGameMenu(opt_MenuThumbnail);
            else
                opt_SaveGameMenu(opt_MenuThumbnail);
            break;
        case QUIT:
            if (opt_QuestionBox(main_Text(7332), 1)) {
                // Every machine learns of the leave before the session ends here.
                main_WaitSlot(cm_RequestLeaveGame());
                main_Spine.sessionStop = 1;
                main_FindLoop(main_Session);
            }
            break;
        case GAME: opt_GameMenu(); break;
        case GFX: opt_GfxMenu(); break;
        case SOUND: opt_SoundMenu(); break;
        case BACK: main_Master.unwindCount = 1; break;
        }
        d2_ShowForm(form, 1);
    }
    opt_ReturnToGameView();
    main_Master.flagWord = keepFlags;
    if (!network())
        tb_PauseFunction(main_ClockTick, 0);
    opt_MenuOpen = 0;
    d2_ClearRadioGroup(group);
    d2_CloseForm(form);
    // sfx_vol is read only now, so a volume confirmed in opt_SoundMenu is the one that comes back.
    msx_SetAmbientVolume(opt_Settings.sfx_vol);
    snd_MarketAmbience();
    if (tutorial() && !main_Spine.sessionStop && opt_ScreenHooks.tutorialResume)
        opt_ScreenHooks.tutorialResume();
}

// Controls are addressed by their number in window 1, and filling and reading back must use the
// same numbers. Nothing is written to opt_Settings while the loop runs, so a cancel needs no undo.
void opt_GameMenu()
{
    const int32_t form = openScreen("menu\\options_game", 7257);
    if (form < 0)
        return;
    main_UpdateLight(int32_t(screenFlags()));
    OptionSettings& s = opt_Settings;
    setValue(form, 0, 0, 160, s.speed);
    setValue(form, 1, 0, 500, s.mouse_speed);
    setValue(form, 2, 0, 100, s.scroll_speed);
    setValue(form, 3, 0, 100, s.camera_speed);
    hide(form, 4);
    setValue(form, 5, 0, 1, s.show_cursor_txt);
    setValue(form, 6, 0, 1, s.show_geb_info);
    setValue(form, 9, 0, 4, s.panel_mode);
    hide(form, 10);
    setValue(form, 11, 0, 1, s.hints);
    setValue(form, 12, 0, 1, s.panel_help);
    // The -1 stays in place if the loop ends from outside without an answer, and then nothing is
    // stored.
    int a = -1;
    while (opt_RunFrame(master_Loop(opt_GameMenu), screenFlags()))
        if ((a = answer(form)) >= 0)
            main_Master.unwindCount = 1;
    if (a == 1) {
        s.speed = std::clamp<int32_t>(value(form, 0, s.speed), 0, 160);
        s.mouse_speed = std::clamp<int32_t>(value(form, 1, s.mouse_speed), 0, 500);
        s.scroll_speed = std::clamp<int32_t>(value(form, 2, s.scroll_speed), 0, 100);
        s.camera_speed = u8(value(form, 3, s.camera_speed), 0, 100);
        s.show_cursor_txt = u8(value(form, 5, s.show_cursor_txt), 0, 1);
        s.show_geb_info = u8(value(form, 6, s.show_geb_info), 0, 1);
        s.help_events = u8(value(form, 10, s.help_events), 0, 1);
        s.hints = u8(value(form, 11, s.hints), 0, 1);
        s.panel_help = u8(value(form, 12, s.panel_help), 0, 1);
        s.invert_mouse = 0;
        const uint8_t panel = u8(value(form, 9, s.panel_mode), 0, 4);
        // During a turn a changed panel mode rebuilds the top panel. The mode is stored before the
        // panel is reopened, and opt_LeaveGameView then hides the new panel, as the options menu
        // is still open.
        if (panel != s.panel_mode) {
            s.panel_mode = panel;
            d2_ShowForm(form, 0);
            if (main_Spine.turnActive) {
                hud_CloseTopPanel();
                hud_OpenTopPanel(hud_PanelGraphicIndex());
                opt_LeaveGameView();
            }
        }
        opt_WriteSettings();
        opt_ApplySpeeds();
    }
    d2_CloseForm(form);
}

// The sliders come as three brightness, three contrast and three gamma values by colour channel,
// then one overall value for each kind. opt_Derived is filled even when there is no device to show
// the ramp on.
void opt_PreviewGamma(const int32_t v[12])
{
    float bright[3], contrast[3], gamma[3];
    for (int c = 0; c < 3; ++c) {
        // A channel value of 0 with an overall value of 50 gives 50 * 100 * 0.0001 - 0.5 = 0, no
        // shift. For contrast and gamma, 100 with 100 gives 1.0, and so does 200 with 50.
        bright[c] = float(v[c] + 50) * float(v[9] + 50) * 0.0001f - 0.5f;
        contrast[c] = float(v[3 + c]) * float(v[10]) * 0.0001f;
        gamma[c] = float(v[6 + c]) * float(v[11]) * 0.0001f;
        opt_Derived.gamma[c] = bright[c];
        opt_Derived.gamma[3 + c] = contrast[c];
        opt_Derived.gamma[6 + c] = gamma[c];
    }
    if (d3d_Device)
        dd_SetGamma(bright, contrast, gamma);
}

void opt_GammaMenu()
{
    const int32_t form = openScreen("menu\\options_advance_gfx", -1);
    if (form < 0)
        return;
    main_UpdateLight(int32_t(screenFlags()));
    writeText(form, 2, "$Z$[");
    writeText(form, 2, 16353);
    writeText(form, 2, "$]");
    OptionSettings& s = opt_Settings;
    // This order has to match the slider numbers, the ranges table and the indices
    // opt_PreviewGamma uses.
    float* fields[12] = {&s.brightness_r, &s.brightness_g, &s.brightness_b, &s.contrast_r, &s.contrast_g,
                         &s.contrast_b,   &s.gamma_r,      &s.gamma_g,      &s.gamma_b,    &s.brightness_a,
                         &s.contrast_a,   &s.gamma_a};
    static const int32_t ranges[12][2] = {{-50, 50}, {-50, 50}, {-50, 50}, {0, 200}, {0, 200}, {0, 200},
                                          {50, 600}, {50, 600}, {50, 600}, {0, 100}, {0, 150}, {0, 150}};
    // Settings are fractions, sliders hundredths. The half is added away from zero because the
    // cast cuts toward zero: -0.25 becomes -25.5 and then -25, while adding +0.5 would end at -24.
    for (int i = 0; i < 12; ++i)
        setValue(form, i, ranges[i][0], ranges[i][1], int32_t(*fields[i] * 100.0f + (*fields[i] < 0 ? -0.5f : 0.5f)));
    int a = -1;
    while (opt_RunFrame(master_Loop(opt_GammaMenu), screenFlags())) {
        if (in_Mouse.lheld) {
            int32_t v[12];
            for (int i = 0; i < 12; ++i)
                v[i] = value(form, i, int32_t(*fields[i] * 100.0f));
            opt_PreviewGamma(v);
        }
        if ((a = answer(form)) >= 0)
            main_Master.unwindCount = 1;
    }
    if (a == 1) {
        for (int i = 0; i < 12; ++i)
            *fields[i] = float(value(form, i, int32_t(*fields[i] * 100.0f))) * 0.01f;
        opt_WriteSettings();
    }
    opt_ApplyGfxSettings();     // a cancel restores the stored ramp
    d2_CloseForm(form);
}

void opt_GfxMenu()
{
    const int32_t form = openScreen("menu\\options_gfx", 7258);
    if (form < 0)
        return;
    OptionSettings& s = opt_Settings;
    // Runs at the start and again each time the form is reshown, so that these controls stay
    // hidden. Control 0, the resolution, is not offered during a turn; changing it stops the
    // session.
    auto hideSome = [&] {
        hide(form, 3);
        if (main_Spine.turnActive)
            hide(form, 0);
    };
    setValue(form, 0, 0, 2, s.cur_res);
    setValue(form, 1, 0, 2, s.details);
    setValue(form, 2, 0, 2, s.texture_scale);
    setValue(form, 3, 0, 2, s.floor_lod);
    setValue(form, 4, 0, 1, s.floor_mipmapping);
    setValue(form, 5, 0, 1, s.lod_handling);
    setValue(form, 6, 0, 2, s.shadow_detail);
    // The slider runs opposite to the setting: a fog_plane of 20 appears as 80, and reading 80
    // back stores 20. The range 50 to 100 thus keeps fog_plane within 0 to 50.
    setValue(form, 7, 50, 100, 100 - s.fog_plane);
    setValue(form, 8, 0, 2, s.camera_limits);
    hideSome();
    const int32_t gamma = d2_GetWinObject(form, 3, 2);
    int a = -1;
    while (opt_RunFrame(master_Loop(opt_GfxMenu), screenFlags())) {
        // This button sits beside confirm and cancel, but answer() does not know it. The continue
        // runs a new frame first, so the key or click that closed the colour screen is not taken
        // as an answer here.
        if (gamma >= 0 && (in_Mouse.lclick || in_Mouse.lpressed) && d2_ClickedObject == d2_Obj(gamma)) {
            d2_ShowForm(form, 0);
            opt_GammaMenu();
            d2_ShowForm(form, 1);
            hideSome();
            continue;
        }
        if ((a = answer(form)) >= 0)
            main_Master.unwindCount = 1;
    }
    if (a == 1) {
        s.details = u8(value(form, 1, s.details), 0, 2);
        s.texture_scale = u8(value(form, 2, s.texture_scale), 0, 2);
        s.floor_lod = u8(value(form, 3, s.floor_lod), 0, 2);
        s.floor_mipmapping = u8(value(form, 4, s.floor_mipmapping), 0, 1);
        s.lod_handling = u8(value(form, 5, s.lod_handling), 0, 1);
        s.shadow_detail = u8(value(form, 6, s.shadow_detail), 0, 2);
        s.fog_plane = u8(100 - std::clamp<int32_t>(value(form, 7, 100 - s.fog_plane), 50, 100), 0, 50);
        s.camera_limits = u8(value(form, 8, s.camera_limits), 0, 2);
        opt_WriteSettings();
        opt_ApplyGfxSettings();
        // The resolution comes last, when the other settings are already saved and applied,
        // because a change stops the session.
        const int32_t res = std::clamp<int32_t>(value(form, 0, s.cur_res), 0, 2);
        if (res != s.cur_res) {
            s.cur_res = res;
            opt_WriteSettings();
            main_Spine.sessionRepeat = 0;
            main_Spine.sessionStop = 1;
            opt_ReadSettings();
        }
    }
    d2_CloseForm(form);
}

// The master volume acts as a factor of master / 100, so 127 raises the others. Master 50 with
// effects 100 gives 50; 127 with 127 gives 161, which is cut back to 127.
void opt_PreviewVolumes(int master, int sfx, int music)
{
    const float f = float(std::clamp(master, 0, 127)) * 0.01f;
    OptionDerived& d = opt_Derived;
    d.sampleVolume = std::clamp(int(float(std::clamp(sfx, 0, 127)) * f), 0, 127);
    d.musicVolume = std::clamp(int(float(std::clamp(music, 0, 127)) * f), 0, 127);
    sb_SetMasterVolume(d.sampleVolume);
    msx_SetMasterVolume(d.musicVolume);
}

void opt_SoundMenu()
{
    const int32_t form = openScreen("menu\\options_sfx", 7259);
    if (form < 0)
        return;
    OptionSettings& s = opt_Settings;
    uint8_t* fields[5] = {&s.master_vol, &s.sfx_vol, &s.msx_vol, &s.speech_vol, &s.msx_freq};
    for (int i = 0; i < 5; ++i)
        setValue(form, i, 0, i < 4 ? 127 : 4, *fields[i]);
    int a = -1;
    bool played = false;
    while (opt_RunFrame(master_Loop(opt_SoundMenu), screenFlags())) {
        if (in_Mouse.lheld && d2_ClickedObject) {
            int held = -1;
            for (int i = 0; i < 4; ++i)
                if (object(form, i) >= 0 && d2_ClickedObject == d2_Obj(object(form, i)))
                    held = i;
            if (held >= 0) {
                opt_PreviewVolumes(value(form, 0, s.master_vol), value(form, 1, s.sfx_vol),
                                   value(form, 2, s.msx_vol));
                // The effects slider plays one test sound per press, and releasing the button arms
                // it again. Without played, a new sample would start in each frame while the
                // button is down.
                if (held == 1 && !played) {
                    played = true;
                    sb_GetSampleHandleEx(nullptr, "NeuesUpgrade_s", 1, 63, 127, 0, 0);
                }
            }
        } else {
            played = false;
        }
        if ((a = answer(form)) >= 0)
            main_Master.unwindCount = 1;
    }
    if (a == 1) {
        for (int i = 0; i < 4; ++i)
            *fields[i] = u8(value(form, i, *fields[i]), 0, 127);
        s.msx_freq = u8(value(form, 4, s.msx_freq), 0, 4);
        opt_WriteSettings();
    }
    // A cancel drops the previewed volumes as well.
    opt_ApplySoundVolumes();
    d2_CloseForm(form);
}

// Stops the clock and the turn until space is pressed or a quit is requested. turnActive becomes 1
// at the end whatever it was before, so the call belongs inside a turn.
void opt_Pause()
{
    tb_PauseFunction(main_ClockTick, 1);
    main_Spine.turnActive = 0;
    // A wait that is no loop never returns 0: a closed window ends it here, and the
    // loops above then unwind as after any close. The status line is set each frame,
    // as it would otherwise fade out while the pause lasts.
    do
        sv_SetStatusText("Pause");
    while (opt_RunFrame(nullptr, (main_Master.flagWord & ~MF_KEYS) | MF_NO_SCENE) && in_Key != kKeySpace &&
           !main_QuitRequested);
    sv_SetStatusText("");
    tb_PauseFunction(main_ClockTick, 0);
    main_Spine.turnActive = 1;
}

// More frames per pixel at higher rates keep the speed similar: 100 frames a second at 4 per pixel
// scroll 25 pixels a second, 60 at 2 scroll 30.
int opt_EndTextPace(float fps)
{
    return fps >= 80.0f ? 4 : fps >= 30.0f ? 2 : 1;
}

void opt_ShowEndScreen()
{
    d2_SetBackdropShape(kEndBackdrop);
    D2Window* screen = d2_Win(0);
    const int32_t height = screen && screen->h > 0 ? screen->h : 600;
    // A scrolled window starts one height above its text: the text begins below the screen.
    const int32_t w = d2_CreateWindow(100, 0, 600, height, D2W_TEXT | D2W_SCROLLED);
    if (w < 0) {
        d2_SetBackdropShape(kMenuBackdrop);
        return;
    }
    const int32_t keep = d2_CurrentWindow;
    d2_CurrentWindow = w;
    io_Text(8196);
    d2_CurrentWindow = keep;
    D2Window* win = d2_Win(w);
    uint32_t frames = 0;
    while (opt_RunFrame(master_Loop(opt_ShowEndScreen), kMenuFlags)) {
        if (in_Mouse.rclick || in_Key) {
            main_Master.unwindCount = 1;
            continue;
        }
        ++frames;
        if (frames % uint32_t(opt_EndTextPace(hud_FramesPerSecond.load())) == 0)
            d2_ScrollWindow(0, 1, w);
        win = d2_Win(w);
        // The loop stops once scrollY passes contentHeight less one and a half window heights: for
        // a window 600 high and a content of 2000 that is 1100. The test on zero keeps a window
        // with no measured text from ending the screen at once.
        if (win && win->contentHeight > 0 && float(win->contentHeight) < 1.5f * float(win->h) + float(win->scrollY))
            main_Master.unwindCount = 1;
    }
    d2_DeleteWindow(w);
    d2_SetBackdropShape(kMenuBackdrop);
}
