// The frame last drawn (saved as a picture for screenshots and the input scripts' shots,
// read for the save games' thumbnails), the device's state and the full-screen viewport.
#include "base/display.h"
#include "base/screen.h"
#include "platform/d3d8.h"
#include "platform/d3dx.h"

// Reaches the back buffer of d3d_Device to write it to a bitmap, unpack it into 0xRRGGBB values,
// report its size or clear it. The functions keep no state of their own; those that use the device
// pointer directly test it for null first. GetBackBuffer hands out a reference, so a surface once
// fetched is released on the way out, whether or not the work on it succeeded.
int32_t dd_SaveFrame(const char* path)
{
    D8Surface* bb = nullptr;
    if (!d3d_Device || d3d_Device->GetBackBuffer(0, 0, &bb) != D8_OK || !bb)
        return DD_FRAME_NONE;
    const D8Result r = dx_SaveSurfaceToBMP(path, bb);
    bb->Release();
    return r == D8_OK ? DD_FRAME_SAVED : DD_FRAME_NOT_WRITTEN;
}

bool dd_ReadFrame(std::vector<uint32_t>& rgb, int32_t* width, int32_t* height)
{
    // Emptied before the first possible return, so a failed read leaves no older picture or size
    // behind.
    rgb.clear();
    *width = *height = 0;
    D8Surface* bb = nullptr;
    if (!d3d_Device || d3d_Device->GetBackBuffer(0, 0, &bb) != D8_OK || !bb)
        return false;
    // Has to come before Bits(), so that the pixels read include what the GPU has drawn.
    bb->SyncFromGpu();
    const int32_t w = int32_t(bb->Width()), h = int32_t(bb->Height());
    const uint32_t bytes = d8_FormatBytes(bb->Format());
    const uint8_t* bits = bb->Bits();
    if (bits && bytes > 0 && w > 0 && h > 0) {
        rgb.resize(size_t(w) * size_t(h));
        // Source rows are Pitch() bytes apart, which may exceed w * bytes, while rgb is packed
        // without gaps: at width 640, pixel (3, 2) goes to index 1283.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                rgb[size_t(y) * size_t(w) + size_t(x)] =
                    d8_PixelToArgb(bb->Format(), bits + size_t(y) * bb->Pitch() + size_t(x) * bytes) & 0xFFFFFFu;
        *width = w;
        *height = h;
    }
    bb->Release();
    return !rgb.empty();
}

int32_t dd_DeviceState()
{
    switch (dd_TestCooperativeLevel()) {
    case D8_OK: return DD_DEVICE_READY;
    case D8ERR_DEVICELOST: return DD_DEVICE_LOST;
    case D8ERR_DEVICENOTRESET: return DD_DEVICE_NOT_RESET;
    default: return DD_DEVICE_FAILED;
    }
}

void dd_FullViewport(uint32_t width, uint32_t height)
{
    if (!d3d_Device || !width || !height)
        return;
    const D8Viewport full = {0, 0, width, height, 0.0f, 1.0f};
    d3d_Device->SetViewport(&full);
}

void dd_ClearFrame(uint32_t argb, uint32_t count, const DdRect* rects)
{
    if (!d3d_Device)
        return;
    if (count == 0 || !rects) {
        d3d_Device->Clear(0, nullptr, D8CLEAR_TARGET, argb, 1.0f, 0);
        return;
    }
    std::vector<D8Rect> r(count);
    for (uint32_t i = 0; i < count; i++)
        r[i] = {rects[i].left, rects[i].top, rects[i].right, rects[i].bottom};
    d3d_Device->Clear(count, r.data(), D8CLEAR_TARGET, argb, 1.0f, 0);
}

bool dd_FrameSize(int32_t* width, int32_t* height)
{
    D8Surface* bb = nullptr;
    if (!d3d_Device || d3d_Device->GetBackBuffer(0, 0, &bb) != D8_OK || !bb)
        return false;
    D8SurfaceDesc desc{};
    // A zero width or height counts as failure, and the outputs then keep the caller's values.
    const bool ok = bb->GetDesc(&desc) == D8_OK && desc.Width && desc.Height;
    if (ok) {
        *width = int32_t(desc.Width);
        *height = int32_t(desc.Height);
    }
    bb->Release();
    return ok;
}
