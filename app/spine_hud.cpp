// The spine's entries of the text output's hook tables: the frame step the
// message boxes loop on, its flag word and the end of the calling loop; the
// settings, game mode, loop stack and unwinds the top panel and the keys use;
// and the hotkey section of the savegame.
#include "app/options_slots.h"
#include "app/spine.h"

#include "app/options.h"
#include "app/spine_light.h"
#include "hud/hud_hooks.h"
#include "hud/hud_keys.h"
#include "hud/io_person.h"
#include "screens/ft_session.h"
#include "sound/sb_library.h"
#include "town/lc_townview.h"
#include "town/sv_frame_hooks.h"

namespace {

int frame(const void* loop, uint32_t flags)
{
    return MASTER(static_cast<MasterLoopId>(loop), flags);
}

uint32_t flagWord()
{
    return main_Master.flagWord;
}

// Ends the calling loop at its next frame; an unwind already asked for
// (which ends it too) is kept whole.
void endLoop()
{
    if (main_Master.unwindCount < 1)
        main_Master.unwindCount = 1;
}

// The loop's last frame, for a loop that left its frame loop on its own: its
// entry comes off the top, and an unwind that counted it counts one less.
void leaveLoop(const void* loop)
{
    MasterState& m = main_Master;
    if (!loop || m.depth <= 0 || m.depth >= MASTER_STACK || m.loopStack[m.depth] != loop)
        return;
    m.loopStack[m.depth] = nullptr;
    --m.depth;
    if (m.unwindCount > 0)
        --m.unwindCount;
}

int32_t setting(int which)
{
    const OptionSettings& o = opt_Settings;
    switch (which) {
    case HUD_SET_PANEL_MODE: return o.panel_mode;
    case HUD_SET_PANEL_HELP: return o.panel_help;
    case HUD_SET_SPEED: return o.speed;
    case HUD_SET_CUR_RES: return o.cur_res;
    case HUD_SET_DIFFICULTY: return main_Spine.difficulty;
    case HUD_SET_CURSOR_TEXT: return o.show_cursor_txt;
    default: return 0;
    }
}

void setSpeed(int32_t speed)
{
    opt_Settings.speed = speed;
    opt_ApplySpeeds();
}

uint8_t gameMode()
{
    return main_Spine.modeByte;
}

int32_t loopDepth()
{
    return main_Master.depth;
}

// Ends that many loops from the top; a larger unwind already asked for is kept.
void unwind(int32_t levels)
{
    if (main_Master.unwindCount < levels)
        main_Master.unwindCount = levels;
}

void toTownView()
{
    main_FindLoop(lc_RunTownView);
}

void skipRender()
{
    if (main_Master.skipFrames < 1)
        main_Master.skipFrames = 1;
}

// What the scene view's step reads of the loop stack, and its samples.
int32_t baseDepth()
{
    return main_Master.baseDepth;
}

void setBaseDepth(int32_t d)
{
    main_Master.baseDepth = d;
}

int32_t unwindCount()
{
    return main_Master.unwindCount;
}

void setUnwind(int32_t levels)
{
    main_Master.unwindCount = levels;
}

const void* innermostLoop()
{
    const MasterState& m = main_Master;
    return m.depth >= 0 && m.depth < MASTER_STACK ? m.loopStack[m.depth] : nullptr;
}

// A bank the session loaded, by name; null the system bank.
void playSample(const char* bank, const char* name)
{
    SbBank* b = bank ? sb_FindSampleBank(bank) : nullptr;
    if (bank && !b)
        return;
    sb_GetSampleHandleEx(b, name, 1, 63, 127, 0, 0);
}

}  // namespace

void main_InstallHudHooks()
{
    hud_Hooks.frame = frame;
    hud_Hooks.flagWord = flagWord;
    hud_Hooks.endLoop = endLoop;
    hud_Hooks.leaveLoop = leaveLoop;
    hud_TurnHooks.setting = setting;
    hud_EventHooks.gotoLocation = hud_GotoLocation;
    hud_TurnHooks.setSpeed = setSpeed;
    hud_TurnHooks.gameMode = gameMode;
    hud_TurnHooks.loopDepth = loopDepth;
    hud_TurnHooks.unwind = unwind;
    hud_TurnHooks.toTownView = toTownView;
    hud_TurnHooks.skipRender = skipRender;
    hud_TurnHooks.quickSave = main_QuickSave;
    hud_TurnHooks.updateLight = main_UpdateLight;
    sv_FrameHooks.baseDepth = baseDepth;
    sv_FrameHooks.setBaseDepth = setBaseDepth;
    sv_FrameHooks.unwindCount = unwindCount;
    sv_FrameHooks.setUnwind = setUnwind;
    sv_FrameHooks.innermostLoop = innermostLoop;
    sv_FrameHooks.playSample = playSample;
    sv_FrameHooks.tutorialTick = FTTick;
    hud_InitHotkeys();
}
