// The picture suites' device and pixel checks (picture_engine.cpp makes the device
// the engine's).
#include "tests/support/picture.h"

#include <cstdio>
#include <cstdlib>

#include "platform/d3d8.h"
#include "platform/d3dx.h"
#include "platform/window.h"
#include "tests/support/gui_gfx.h"

::testing::AssertionResult PictureDevice::openGl(const PictureOptions& o)
{
    // The window is hidden, and its size and depth format come from the options.
    HeadlessOptions h;
    h.title = o.title;
    h.width = o.width;
    h.height = o.height;
    h.windowFlags = PL_WINDOW_OPENGL | PL_WINDOW_HIDDEN;
    h.depthFormat = o.depthFormat;
    if (!open(h))
        return ::testing::AssertionFailure() << "the headless device did not open (" << o.title << ")";
    // The device can open without a GL context, so this is checked apart from open.
    if (!dev->HasGl())
        return ::testing::AssertionFailure() << "no GL context under the offscreen driver";
    return ::testing::AssertionSuccess();
}

// The surface comes with a reference that the caller has to release; null means no device or no
// buffer.
D8Surface* PictureDevice::backBuffer()
{
    D8Surface* bb = nullptr;
    if (!dev || d8_Failed(dev->GetBackBuffer(0, 0, &bb)))
        return nullptr;
    return bb;
}

void PictureDevice::keepOnFailure(const std::string& path) { pic_KeepOnFailure(dev, path); }

void pic_KeepOnFailure(D8Device* dev, const std::string& path)
{
    D8Surface* bb = nullptr;
    // HasFailure is asked first, so a passing test never fetches the back buffer and has no
    // reference to give back.
    if (!::testing::Test::HasFailure() || !dev || d8_Failed(dev->GetBackBuffer(0, 0, &bb)))
        return;
    const bool saved = bool(pic_Save(bb, path));
    bb->Release();
    std::fprintf(stderr, saved ? "the failed picture is kept as %s\n" : "the failed picture could not be kept as %s\n",
                 path.c_str());
}

// 0xDEADBEEF stands for a surface that could not be locked. x and y are not checked and must lie
// inside the surface.
uint32_t pic_Argb(D8Surface* s, int x, int y)
{
    D8LockedRect lr;
    if (d8_Failed(s->LockRect(&lr, nullptr, D8LOCK_READONLY)))
        return 0xDEADBEEFu;
    // Rows are stepped by Pitch, which may be more than width times pixel size. With a pitch of
    // 2560 and 4 bytes a pixel, (3, 2) is at 5120 + 12 = 5132.
    const uint32_t c = d8_PixelToArgb(s->Format(), static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch +
                                                       x * int(d8_FormatBytes(s->Format())));
    s->UnlockRect();
    return c;
}

uint32_t pic_Pixel(D8Surface* s, int x, int y)
{
    const uint32_t c = pic_Argb(s, x, y);
    // The failure value passes through unmasked; a masked colour is at most 0xFFFFFF and cannot
    // equal it.
    return c == 0xDEADBEEFu ? c : c & 0xffffffu;
}

// Reads the whole surface under one lock, row by row from the top, without alpha. When the lock
// fails the image is returned as it was made, with no pixels read.
PicImage pic_Read(D8Surface* s)
{
    PicImage im;
    D8LockedRect lr;
    if (d8_Failed(s->LockRect(&lr, nullptr, D8LOCK_READONLY)))
        return im;
    im.width = int(s->Width());
    im.height = int(s->Height());
    im.rgb.resize(size_t(im.width) * size_t(im.height));
    const int bytes = int(d8_FormatBytes(s->Format()));
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            im.rgb[size_t(y) * size_t(im.width) + size_t(x)] =
                d8_PixelToArgb(s->Format(), static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch + x * bytes) &
                0xffffffu;
    s->UnlockRect();
    return im;
}

::testing::AssertionResult pic_Save(D8Surface* s, const std::string& path)
{
    if (d8_Failed(dx_SaveSurfaceToBMP(path.c_str(), s)))
        return ::testing::AssertionFailure() << "the picture could not be saved as " << path;
    // A 24-bit BMP has 54 bytes of headers and rows padded to a multiple of 4. A 5 x 3 picture has
    // rows of 15 bytes, padded to 16, and takes 54 + 48 = 102.
    const long want = 54 + long((s->Width() * 3 + 3) & ~3u) * long(s->Height());
    // Stays -1 when the file cannot be opened or measured, which never equals want.
    long size = -1;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        if (std::fseek(f, 0, SEEK_END) == 0)
            size = std::ftell(f);
        std::fclose(f);
    }
    if (size != want)
        return ::testing::AssertionFailure() << path << " holds " << size << " bytes, a " << s->Width() << " x "
                                             << s->Height() << " picture " << want;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult pic_Near(D8Surface* s, int x, int y, uint32_t rgb, int tolerance, const char* what)
{
    const uint32_t got = pic_Pixel(s, x, y);
    char text[96];
    std::snprintf(text, sizeof text, "pixel (%d, %d) expected %06X (within %d), found %06X", x, y, unsigned(rgb),
                  tolerance, unsigned(got));
    // Each channel is compared by itself and the tolerance is included: for an expected 0x80
    // within 2, 0x82 passes and 0x83 does not.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((got >> shift) & 255) - int((rgb >> shift) & 255)) > tolerance)
            return ::testing::AssertionFailure() << what << ": " << text;
    return ::testing::AssertionSuccess() << what << ": " << text;
}

uint32_t pic_Rgb(GgColour c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// Scales each channel by 200/255 and rounds down: 255 becomes 200 and 128 becomes 100.
uint32_t pic_Drawn(GgColour c)
{
    return uint32_t(c.r * 200 / 255) << 16 | uint32_t(c.g * 200 / 255) << 8 | uint32_t(c.b * 200 / 255);
}
