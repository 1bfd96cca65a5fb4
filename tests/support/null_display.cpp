/*
 * Opens the display on a single made-up adapter with the given caps; the forced null device and
 * the adapter list last until nulldisp_Close undoes them in reverse order.
 */
#include "tests/support/null_display.h"

#include <gtest/gtest.h>

#include "base/display.h"
#include "units/d3/d3_device.h"

void nulldisp_Open(const D8Caps& caps)
{
    d8_ForceNullDevice(true);
    D8FakeAdapter a{};
    a.caps = caps;
    a.modes = {{640, 480, 60, D8FMT_X8R8G8B8}};
    a.desktop = a.modes[0];
    a.depthFormats = {D8FMT_D16};
    d8_SetFakeAdapters({a});
    ASSERT_EQ(dd_EnumAdapters(640, 480, 0), 1u);
    ASSERT_TRUE(dd_Open(nullptr, nullptr, 0, 0));
    dd_FreeAdapters();
    d3d_ResetCaches();
}

void nulldisp_Close()
{
    dd_Close();
    d8_ClearFakeAdapters();
    d8_ForceNullDevice(false);
}
