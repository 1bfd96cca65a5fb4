// The picture device made the engine's, and undone in the reverse order; the
// fades' texture.
#include "base/display.h"
#include "tests/support/picture.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"

::testing::AssertionResult PictureEngine::openEngine(const PictureOptions& o)
{
    ::testing::AssertionResult opened = openGl(o);
    // A failed opening returns before any engine global is touched, so there is nothing for
    // closeEngine to undo.
    if (!opened)
        return opened;
    d3d_Device = dev;
    // The mode repeats the size the window was opened with: the default options give {64, 64, 0,
    // D8FMT_X8R8G8B8}.
    dd_CurrentMode = {uint32_t(o.width), uint32_t(o.height), 0, D8FMT_X8R8G8B8};
    d3d_ResetCaches();
    d3d_InitRenderStates(&d3d_DefaultRenderFlags);
    return ::testing::AssertionSuccess();
}

void PictureEngine::closeEngine()
{
    // The global goes first, so that it never points at a device that closeGl has already closed.
    d3d_Device = nullptr;
    closeGl();
}

::testing::AssertionResult pic_ReadyFades()
{
    const float offsets[3] = {0, 0, 0}, ones[3] = {1, 1, 1};
    dd_SetGamma(offsets, ones, ones);
    D3TextureEntry* black = ts_CreateEntry("BLACK", 4, D8FMT_A8R8G8B8, 0, 127, 0, 0, 0);
    if (!black || !black->texture)
        return ::testing::AssertionFailure() << "the texture BLACK was not made (is the texture table open?)";
    D8LockedRect lr;
    if (d8_Failed(black->texture->LockRect(0, &lr, nullptr, 0)))
        return ::testing::AssertionFailure() << "the texture BLACK does not lock";
    // Rows are stepped by Pitch in bytes, because a locked row may be longer than the 16 bytes of
    // its four pixels. 0xFF000000 is full alpha over zero red, green and blue.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = 0xFF000000u;
    black->texture->UnlockRect(0);
    return ::testing::AssertionSuccess();
}
