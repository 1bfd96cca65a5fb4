// Pip bars and the script wait.
#include "app/sv_players_widgets.h"

#include "app/spine.h"
#include "base/error.h"
#include "script/evt.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"

namespace {

constexpr int32_t kPipValue = 21;
constexpr int32_t kPipGap = 2;
// A script that never ends must not hold the program: the wait gives up after this many frames.
constexpr int kMaxWaitFrames = 20000;

int32_t graphicWidth(int32_t graphic)
{
    if (!d2_State.entries || graphic < 0 || graphic >= d2_State.count)
        return 0;
    return d2_State.entries[graphic].width;
}

bool running(int32_t id)
{
    const EvtScript* sc = evt_FindScriptById(id);
    return sc && (sc->flags & EVT_RUNNING);
}

}  // namespace

int sv_DrawBar(int32_t x, int32_t y, int32_t value, int32_t graphic)
{
    const int32_t window = d2_CurrentWindow;
    if (!d2_Win(window) || value < 0)
        return 0;
    const int32_t n = value / kPipValue;
    const int32_t step = graphicWidth(graphic) + kPipGap;
    int made = 0;
    int32_t at = x;
    for (int32_t i = 0; i < n / 2; ++i, at += step)
        made += d2_WinAddShape(at, y, graphic, window) >= 0 ? 1 : 0;
    if (n & 1)
        made += d2_WinAddShape(at, y, graphic + 1, window) >= 0 ? 1 : 0;
    return made;
}

void sv_WaitScript(int32_t scriptId)
{
    int frames = 0;
    while (running(scriptId)) {
        if (++frames > kMaxWaitFrames) {
            err_LogText("sv_WaitScript(): the script did not end, no longer waited for");
            return;
        }
        const uint32_t flags = (main_Master.flagWord & ~uint32_t(MF_RENDER | MF_GUI_DRAW)) | MF_NO_SCENE | MF_SCRIPTS;
        MASTER(nullptr, flags);
    }
}
