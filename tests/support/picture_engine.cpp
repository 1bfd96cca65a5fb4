// The picture device made the engine's, and undone in the reverse order.
#include "base/display.h"
#include "tests/support/picture.h"
#include "units/d3/d3_device.h"

::testing::AssertionResult PictureEngine::openEngine(const PictureOptions& o)
{
    ::testing::AssertionResult opened = openGl(o);
    if (!opened)
        return opened;
    d3d_Device = dev;
    dd_CurrentMode = {uint32_t(o.width), uint32_t(o.height), 0, D8FMT_X8R8G8B8};
    d3d_ResetCaches();
    d3d_InitRenderStates(&d3d_DefaultRenderFlags);
    return ::testing::AssertionSuccess();
}

void PictureEngine::closeEngine()
{
    d3d_Device = nullptr;
    closeGl();
}
