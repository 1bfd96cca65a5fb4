// The script wait.
#include "app/sv_players_widgets.h"

#include "app/spine.h"
#include "base/error.h"
#include "script/evt.h"

namespace {

// A script that never ends must not hold the program: the wait gives up after this many frames.
constexpr int kMaxWaitFrames = 20000;

bool running(int32_t id)
{
    const EvtScript* sc = evt_FindScriptById(id);
    return sc && (sc->flags & EVT_RUNNING);
}

}  // namespace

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
