// The picture suites' device and pixel checks (picture_engine.cpp makes the device
// the engine's).
#include "tests/support/picture.h"

#include <cstdlib>

#include "platform/d3d8.h"
#include "platform/d3dx.h"
#include "platform/window.h"

::testing::AssertionResult PictureDevice::openGl(const PictureOptions& o)
{
    HeadlessOptions h;
    h.title = o.title;
    h.width = o.width;
    h.height = o.height;
    h.windowFlags = PL_WINDOW_OPENGL | PL_WINDOW_HIDDEN;
    h.depthFormat = o.depthFormat;
    if (!open(h))
        return ::testing::AssertionFailure() << "the headless device did not open (" << o.title << ")";
    if (!dev->HasGl())
        return ::testing::AssertionFailure() << "no GL context under the offscreen driver";
    return ::testing::AssertionSuccess();
}

D8Surface* PictureDevice::backBuffer()
{
    D8Surface* bb = nullptr;
    if (!dev || d8_Failed(dev->GetBackBuffer(0, 0, &bb)))
        return nullptr;
    return bb;
}

void PictureDevice::keepOnFailure(const std::string& path)
{
    if (!::testing::Test::HasFailure())
        return;
    if (D8Surface* bb = backBuffer()) {
        const bool saved = !d8_Failed(dx_SaveSurfaceToBMP(path.c_str(), bb));
        bb->Release();
        std::fprintf(stderr, saved ? "the failed picture is kept as %s\n" : "the failed picture could not be kept as %s\n",
                     path.c_str());
    }
}

uint32_t pic_Pixel(D8Surface* s, int x, int y)
{
    D8LockedRect lr;
    if (d8_Failed(s->LockRect(&lr, nullptr, D8LOCK_READONLY)))
        return 0xDEADBEEFu;
    const uint32_t c = d8_PixelToArgb(s->Format(), static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch +
                                                       x * int(d8_FormatBytes(s->Format())));
    s->UnlockRect();
    return c & 0xffffffu;
}

::testing::AssertionResult pic_Near(D8Surface* s, int x, int y, uint32_t rgb, int tolerance, const char* what)
{
    const uint32_t got = pic_Pixel(s, x, y);
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((got >> shift) & 255) - int((rgb >> shift) & 255)) > tolerance) {
            char text[96];
            std::snprintf(text, sizeof text, "pixel (%d, %d) expected %06X (within %d), found %06X", x, y,
                          unsigned(rgb), tolerance, unsigned(got));
            return ::testing::AssertionFailure() << what << ": " << text;
        }
    return ::testing::AssertionSuccess();
}
