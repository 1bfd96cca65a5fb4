// The spine's entries of the text output's hook table: the frame step the
// message boxes loop on, its flag word and the end of the calling loop.
#include "app/spine.h"
#include "hud/hud_hooks.h"
#include "hud/io_person.h"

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

}  // namespace

void main_InstallHudHooks()
{
    hud_Hooks.frame = frame;
    hud_Hooks.flagWord = flagWord;
    hud_Hooks.endLoop = endLoop;
    io_InstallModelHooks();
}
