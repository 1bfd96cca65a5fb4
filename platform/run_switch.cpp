/*
 * Counts presents in a file static against a limit read from the environment on the first call;
 * the matching call saves the image before it posts the close.
 */
#include "platform/run_switch.h"

#include <cstdlib>

#include "platform/d3d8.h"
#include "platform/d3dx.h"
#include "platform/window.h"

namespace {
long s_limit = -1;   // -1 unread, 0 off
long s_count = 0;
}

void pl_RunSwitchPresent(D8Device* device, PlWindow* window)
{
    if (s_limit < 0) {
        const char* v = std::getenv("OST_CLOSE_AFTER_PRESENTS");
        s_limit = v ? std::strtol(v, nullptr, 10) : 0;
        if (s_limit < 0)
            s_limit = 0;
    }
    // Equality makes it fire once: with a limit of 3, calls 1, 2 and 4 return here.
    if (s_limit == 0 || ++s_count != s_limit)
        return;
    D8Surface* bb = nullptr;
    if (device && device->GetBackBuffer(0, 0, &bb) == D8_OK && bb) {
        dx_SaveSurfaceToBMP("client_run.bmp", bb);
        bb->Release();
    }
    pl_PostMessage(window, PL_MSG_CLOSE, 0, 0, 0);
}
