// Drawing functions the DirectDraw client does not have yet: each logs once and does nothing.
#include "base/error.h"
#include "base/screen.h"

namespace {

void logOnce(bool& logged, const char* text)
{
    if (logged) return;
    logged = true;
    err_LogText(text);
}

}  // namespace

int32_t dd_SaveFrame(const char*)
{
    static bool logged = false;
    logOnce(logged, "dd_SaveFrame: the DirectDraw client saves no frame yet");
    return DD_FRAME_NONE;
}
