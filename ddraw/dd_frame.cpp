// The frame last drawn, read from the DirectDraw display's drawing target.
#include <cstddef>
#include <cstring>

#include "base/screen.h"
#include "units/dd_vesa/dd_target.h"
#include "units/dd_vesa/dd_vesa.h"

// Copies the drawing target into rgb as 0x00RRGGBB, top row first and without the pitch's padding.
// On false rgb is empty and both sizes are 0.
bool dd_ReadFrame(std::vector<uint32_t>& rgb, int32_t* width, int32_t* height)
{
    rgb.clear();
    *width = *height = 0;
    if (dd_Width <= 0 || dd_Height <= 0 || dd_BytesPerPixel < 2 || dd_BytesPerPixel > 4)
        return false;
    // A target the caller already holds locked stays locked; only a lock taken here is released at
    // the end.
    const bool wasLocked = dd_Pixels != nullptr;
    if (!wasLocked && !dd_LockTarget())
        return false;
    rgb.resize(size_t(dd_Width) * size_t(dd_Height));
    for (int32_t y = 0; y < dd_Height; ++y) {
        const uint8_t* row = dd_Pixels + (ptrdiff_t)y * dd_Pitch;
        for (int32_t x = 0; x < dd_Width; ++x) {
            uint32_t v = 0;
            // Copies just 2 to 4 bytes into the zeroed v, since a 3-byte pixel is not aligned for
            // a 32-bit read.
            std::memcpy(&v, row + (size_t)x * (size_t)dd_BytesPerPixel, (size_t)dd_BytesPerPixel);
            uint8_t r = 0, g = 0, b = 0;
            dd_UnpackColor(v, &r, &g, &b);
            rgb[size_t(y) * size_t(dd_Width) + size_t(x)] = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        }
    }
    if (!wasLocked)
        dd_UnlockTarget();
    *width = dd_Width;
    *height = dd_Height;
    return true;
}

// Needs a buffer but no lock; on false the outputs keep their old values.
bool dd_FrameSize(int32_t* width, int32_t* height)
{
    if (dd_Width <= 0 || dd_Height <= 0 || (!dd_BackBuffer && !dd_MemBuffer))
        return false;
    *width = dd_Width;
    *height = dd_Height;
    return true;
}
