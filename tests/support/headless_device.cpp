/*
 * Makes a Direct3D 8 device on an optional window and takes both down again: open runs from window
 * to device and stops at the first refusal, and close then clears up whatever part was made.
 */
#include "tests/support/headless_device.h"

#include "platform/window.h"

D8PresentParams hdev_Params(PlWindow* win, const HeadlessOptions& o)
{
    D8PresentParams pp{};
    pp.BackBufferWidth = uint32_t(o.width);
    pp.BackBufferHeight = uint32_t(o.height);
    pp.BackBufferFormat = D8FMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D8SWAPEFFECT_DISCARD;
    pp.DeviceWindow = win;
    pp.Windowed = 1;
    if (o.depthFormat) {
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = o.depthFormat;
    }
    return pp;
}

bool HeadlessDevice::open(const HeadlessOptions& o)
{
    if (o.windowFlags) {
        win = pl_CreateWindow(o.title, -1, -1, o.width, o.height, o.windowFlags);
        if (!win) return false;
    }
    d3d = d8_Create(D8_SDK_VERSION);
    if (!d3d) return false;
    D8PresentParams pp = hdev_Params(win, o);
    return !d8_Failed(d3d->CreateDevice(0, D8DEVTYPE_HAL, win, o.createFlags, &pp, &dev));
}

// The device is released before the Direct object and the window it was made on; each pointer ends
// null, so a second call does nothing.
void HeadlessDevice::close()
{
    if (dev) dev->Release();
    dev = nullptr;
    if (d3d) d3d->Release();
    d3d = nullptr;
    if (win) {
        pl_DestroyWindow(win);
        // The destroy message would read as the program's own window closing.
        pl_DropMessages(win);
    }
    win = nullptr;
}
