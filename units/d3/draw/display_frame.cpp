// The frame last drawn, saved as a picture (screenshots and the input scripts' shots).
#include "base/display.h"
#include "base/screen.h"
#include "platform/d3d8.h"
#include "platform/d3dx.h"

int32_t dd_SaveFrame(const char* path)
{
    D8Surface* bb = nullptr;
    if (!d3d_Device || d3d_Device->GetBackBuffer(0, 0, &bb) != D8_OK || !bb)
        return DD_FRAME_NONE;
    const D8Result r = dx_SaveSurfaceToBMP(path, bb);
    bb->Release();
    return r == D8_OK ? DD_FRAME_SAVED : DD_FRAME_NOT_WRITTEN;
}
