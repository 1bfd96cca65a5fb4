// Display driver over DirectDraw: creation, modes, open, present, restore and close.
#include "units/dd_vesa/dd_vesa.h"

#include <cstddef>
#include <cstring>

#include "base/error.h"
#include "base/memory.h"
#include "platform/window.h"
#include "units/dd_vesa/dd_choice.h"
#include "units/dd_vesa/dd_target.h"

// Owns the DirectDraw objects, surfaces and frame memory of the one display, and moves finished
// frames to the screen. dd_CreateDirectDraw has to succeed before dd_OpenDisplay, except in DIB
// mode, which needs memory only. dd_OpenDisplay builds the buffers for its mode, sets the pixel
// format and clears the target; after that each drawn frame ends in dd_Present, and
// dd_CloseDisplay releases everything its mode acquired. The two software modes draw into
// dd_MemBuffer, which dd_Present copies to the back buffer first. dd_DisplayMode steers all of
// these paths, and dd_LastResult holds the latest DirectDraw result for the tests after each call.
D6Draw* dd_DDBase = nullptr;
D6Draw* dd_DD = nullptr;
PlWindow* dd_Window = nullptr;
D6Surface* dd_FrontBuffer = nullptr;
D6Surface* dd_BackBuffer = nullptr;
D6Clipper* lpClipper = nullptr;
uint8_t* dd_Dib = nullptr;
// In DIB mode this points to the same block as dd_Dib, so only one of the two may be freed there.
uint8_t* dd_MemBuffer = nullptr;
int32_t dd_DisplayMode = DD_FULLSCREEN;
int32_t dd_Width = 0, dd_Height = 0, dd_BitPlanes = 0, dd_BytesPerPixel = 0;
int32_t dd_MemRowSize = 0, dd_MemSize = 0;
uint8_t* dd_DibTopRow = nullptr;
// Set only when a flip chain with two back buffers was really created, not when it was merely
// asked for.
uint8_t dd_TripleBuffer = 0;
uint8_t dd_FlipPage = 0;
uint8_t dd_TargetCleared = 0, dd_ZCleared = 0;
uint8_t dd_Has800x600 = 0, dd_Has1024x768 = 0, dd_Has1152x864 = 0;
D6Result dd_LastResult = D6_OK;
uint8_t dd_HasMmx = 0;

namespace {

void clearResolutionFlags() { dd_Has800x600 = dd_Has1024x768 = dd_Has1152x864 = 0; }

D6Result enumVideoModesCallback(const D6SurfaceDesc* mode, void* context) {
    // The wanted depth travels in the context pointer itself, so nothing has to outlive the
    // enumeration. A depth of 0, as the windowed modes pass, matches no mode with a real bit count
    // and leaves the flags clear.
    const uint32_t depth = (uint32_t)(uintptr_t)context;
    if ((mode->format.flags & D6PF_RGB) && mode->format.bitCount == depth) {
        if (mode->width == 800 && mode->height == 600) dd_Has800x600 = 1;
        if (mode->width == 1024 && mode->height == 768) dd_Has1024x768 = 1;
        if (mode->width == 1152 && mode->height == 864) dd_Has1152x864 = 1;
    }
    return D6_ENUM_CONTINUE;
}

void enumStandardModes(int32_t depth) {
    if (!dd_DD) return;
    DD_CHECK(dd_DD->EnumDisplayModes(D6EDM_STANDARDVGAMODES, nullptr, (void*)(uintptr_t)(uint32_t)depth,
                                     enumVideoModesCallback));
}

// Copies the memory buffer into the locked back buffer, row by row at its pitch.
bool copyMemoryToBack() {
    // The lock comes first because it sets dd_Pitch for the loop below. That pitch may be wider
    // than dd_MemRowSize, so the image cannot go over in one block.
    uint8_t* dst = dd_LockBackBuffer(dd_BackBuffer);
    if (!dst) return false;
    const int32_t row = dd_Width * dd_BytesPerPixel;
    for (int32_t y = 0; y < dd_Height; y++)
        std::memcpy(dst + (ptrdiff_t)y * dd_Pitch, dd_MemBuffer + (ptrdiff_t)y * dd_MemRowSize, (size_t)row);
    dd_UnlockSurface(dd_BackBuffer);
    return true;
}

// The window's client rectangle; the whole display without a window.
D6Rect clientRect() {
    int32_t w = dd_Width, h = dd_Height;
    if (dd_Window) pl_GetClientSize(dd_Window, &w, &h);
    return D6Rect{0, 0, w, h};
}

// A call that reports a lost surface is retried after each successful restore,
// at most dd_LOST_TRIES times in all; then the frame is dropped.
template <class Call>
D6Result retryWhileLost(Call call) {
    // The result is held in r because dd_RestoreSurfaces overwrites dd_LastResult; callers store
    // the returned value back there.
    D6Result r = D6_OK;
    for (int32_t tries = 0; tries < dd_LOST_TRIES; tries++) {
        r = call();
        if (r != D6ERR_SURFACELOST || !dd_RestoreSurfaces()) break;
    }
    return r;
}

// Right after creation: the surfaces restored, or the display closed and the message shown.
bool restoredOrClosed(const char* message) {
    if (dd_RestoreSurfaces()) return true;
    // Closing comes before the message, so a full-screen display has already gone back to the
    // normal cooperative level when the text appears.
    dd_CloseDisplay();
    err_Message(message);
    return false;
}

bool failClosed() {
    dd_CloseDisplay();
    return false;
}

}  // namespace

int32_t dd_StartMode(uint8_t windowed) { return windowed ? DD_DIRECTWINDOW : DD_FULLSCREEN; }

bool dd_CreateDirectDraw(int32_t mode, int32_t depth, PlWindow* window, void* instance) {
    dd_DriverCount = 0;
    const uint32_t flags = (mode == DD_FULLSCREEN || mode == DD_FULLSCREENSOFT)
                               ? (uint32_t)(D6ENUM_ATTACHEDSECONDARYDEVICES | D6ENUM_DETACHEDSECONDARYDEVICES |
                                            D6ENUM_NONDISPLAYDEVICES)
                               : 0u;
    dd_LastResult = d6_DirectDrawEnumerateEx(dd_EnumDriverCallback, nullptr, flags);
    if (dd_LastResult != D6_OK || dd_DriverCount == 0) return false;
    const PlGuid* guid = dd_ChooseDriver(depth, window, instance);
    DD_CHECK(d6_DirectDrawCreate(guid, &dd_DDBase));
    if (dd_LastResult != D6_OK || !dd_DDBase) {
        dd_DDBase = nullptr;
        err_Message("Unable to create DirectDraw-Object");
        return false;
    }
    DD_CHECK(dd_DDBase->QueryDraw4(&dd_DD));
    if (dd_LastResult != D6_OK || !dd_DD) {
        dd_DD = nullptr;
        // A base object without the newer interface is of no use to the rest of the driver, so it
        // is released and a later attempt starts from null pointers.
        dd_DDBase->Release();
        dd_DDBase = nullptr;
        return false;
    }
    return true;
}

bool dd_EnumModes(int32_t mode, int32_t depth, PlWindow* window, void* instance) {
    clearResolutionFlags();
    // With a display already open its object is used and kept. Otherwise one is created for the
    // query alone and released again, while the resolution flags it filled remain for the caller.
    const bool temporary = !dd_DD;
    if (temporary && !dd_CreateDirectDraw(mode, depth, window, instance)) return false;
    enumStandardModes(depth);
    if (temporary) {
        dd_DD->Release();
        dd_DD = nullptr;
        dd_DDBase->Release();
        dd_DDBase = nullptr;
    }
    return true;
}

bool dd_OpenDisplay(int32_t width, int32_t height, int32_t depth, int32_t mode, PlWindow* window, void* instance,
                    uint8_t tripleBuffer) {
    (void)instance;
    // These checks come before any assignment, so a refused call leaves an open display's state as
    // it was. The 4096 limit also keeps dd_MemSize within 32 bits: 4096 x 4096 x 4 is 67108864.
    if (mode < DD_DRAWDIB || mode > DD_FULLSCREENSOFT) return false;
    if (mode != DD_DRAWDIB && !dd_DD) return false;
    if (width < 0 || height < 0 || width > 4096 || height > 4096) return false;
    // The mode is stored before anything is created, because dd_CloseDisplay, dd_RestoreSurfaces
    // and dd_ClearTarget branch on it during the open.
    dd_DisplayMode = mode;
    dd_Window = window;
    dd_Width = width;
    dd_Height = height;
    dd_BitPlanes = depth;
    dd_ResetTargetState();
    dd_DibTopRow = nullptr;
    dd_MemBuffer = nullptr;
    dd_TargetCleared = dd_ZCleared = 0;
    // Rounds up to whole bytes, so a depth of 15 gives 2 and 24 gives 3.
    dd_BytesPerPixel = ((depth + 7) / 8 * 8) / 8;
    dd_MemRowSize = width * dd_BytesPerPixel;
    dd_MemSize = dd_MemRowSize * height;
    // Every processor this build runs on has the instructions the floor code's fast path needs.
    dd_HasMmx = 1;
    clearResolutionFlags();
    dd_TripleBuffer = 0;

    if (mode == DD_DIRECTWINDOWSOFT || mode == DD_FULLSCREENSOFT) {
        // An empty image still asks for one byte, so a null result can only mean that the
        // allocation failed.
        dd_MemBuffer = (uint8_t*)m_alloc_debug((size_t)(dd_MemSize > 0 ? dd_MemSize : 1), "dd:membuff");
        if (!dd_MemBuffer) return false;
        std::memset(dd_MemBuffer, 0, (size_t)dd_MemSize);
    }

    if (mode == DD_DRAWDIB) {
        dd_Dib = (uint8_t*)m_alloc_debug((size_t)(dd_MemSize > 0 ? dd_MemSize : 1), "dd:dib");
        if (!dd_Dib) return false;
        dd_MemBuffer = dd_Dib;
        std::memset(dd_Dib, 0, (size_t)dd_MemSize);
        // Rows are stored bottom first, which puts the top row last: at 640 x 480 in 16 bits it
        // starts 479 * 1280 = 613120 bytes in.
        if (height >= 1) dd_DibTopRow = dd_Dib + (size_t)(height - 1) * (size_t)dd_MemRowSize;
        if (depth == 16) dd_SetPixelFormat(0x7C00, 0x03E0, 0x001F, depth);
        else if (depth == 24 || depth == 32) dd_SetPixelFormat(0xFF0000, 0x00FF00, 0x0000FF, depth);
        else dd_SetPixelFormat(0, 0, 0, 0);
    } else if (mode == DD_DIRECTWINDOW || mode == DD_DIRECTWINDOWSOFT) {
        enumStandardModes(0);
        DD_CHECK(dd_DD->SetCooperativeLevel(window, D6SCL_NORMAL | D6SCL_NOWINDOWCHANGES | D6SCL_FPUSETUP));
        if (dd_LastResult != D6_OK) return failClosed();
        D6SurfaceDesc sd{};
        sd.flags = D6SD_CAPS;
        sd.caps = D6CAPS_PRIMARYSURFACE;
        DD_CHECK(dd_DD->CreateSurface(&sd, &dd_FrontBuffer));
        if (dd_LastResult != D6_OK) return failClosed();
        dd_SetSurfaceName(dd_FrontBuffer, "dd_FrontBuffer", 0);
        // The clipper confines blits on the primary surface to the visible part of the window;
        // without it a frame would paint over other windows. A windowed primary cannot flip, hence
        // the separate off-screen back buffer below.
        DD_CHECK(dd_DD->CreateClipper(0, &lpClipper));
        if (dd_LastResult != D6_OK) return failClosed();
        DD_CHECK(lpClipper->SetHWnd(0, window));
        DD_CHECK(dd_FrontBuffer->SetClipper(lpClipper));
        sd = D6SurfaceDesc{};
        sd.flags = D6SD_CAPS | D6SD_HEIGHT | D6SD_WIDTH;
        sd.width = (uint32_t)width;
        sd.height = (uint32_t)height;
        sd.caps = D6CAPS_OFFSCREENPLAIN | D6CAPS_3DDEVICE;
        DD_CHECK(dd_DD->CreateSurface(&sd, &dd_BackBuffer));
        if (dd_LastResult != D6_OK) return failClosed();
        if (!restoredOrClosed("Could not restore dd_FrontBuffer(window)!")) return false;
        dd_SetSurfaceName(dd_BackBuffer, "dd_BackBuffer", 0);
    } else {
        enumStandardModes(depth);
        // DirectDraw grants a flip chain only at the exclusive level, so this has to come before
        // the surfaces are created.
        DD_CHECK(dd_DD->SetCooperativeLevel(window, D6SCL_FULLSCREEN | D6SCL_ALLOWREBOOT | D6SCL_EXCLUSIVE |
                                                        D6SCL_FPUSETUP));
        if (dd_LastResult != D6_OK) return failClosed();
        DD_CHECK(dd_DD->SetDisplayMode((uint32_t)width, (uint32_t)height, (uint32_t)depth, 0, D6SDM_STANDARDVGAMODE));
        if (dd_LastResult != D6_OK) return failClosed();
        D6SurfaceDesc sd{};
        sd.flags = D6SD_CAPS | D6SD_BACKBUFFERCOUNT;
        sd.caps = D6CAPS_PRIMARYSURFACE | D6CAPS_FLIP | D6CAPS_COMPLEX | D6CAPS_3DDEVICE;
        sd.backBufferCount = tripleBuffer ? 2 : 1;
        dd_LastResult = dd_DD->CreateSurface(&sd, &dd_FrontBuffer);
        if (tripleBuffer && dd_LastResult == D6_OK) dd_TripleBuffer = 1;
        // A card short of memory may refuse two back buffers, so the open tries again with one.
        // dd_TripleBuffer stays 0 then, and dd_Present picks its flip flags to match.
        if (tripleBuffer && dd_LastResult != D6_OK) {
            sd.backBufferCount = 1;
            DD_CHECK(dd_DD->CreateSurface(&sd, &dd_FrontBuffer));
        } else if (dd_LastResult != D6_OK) {
            dd_ErrorText(__FILE__, __LINE__, "dd_DD->CreateSurface(&sd, &dd_FrontBuffer)");
        }
        if (dd_LastResult != D6_OK) return failClosed();
        dd_SetSurfaceName(dd_FrontBuffer, "dd_FrontBuffer", 0);
        DD_CHECK(dd_FrontBuffer->GetAttachedSurface(D6CAPS_BACKBUFFER, &dd_BackBuffer));
        if (dd_LastResult != D6_OK) return failClosed();
        if (!restoredOrClosed("Could not restore dd_FrontBuffer!")) return false;
        dd_SetSurfaceName(dd_BackBuffer, "dd_BackBuffer", 0);
    }

    if (depth > 8 && mode != DD_DRAWDIB) {
        // The masks are read from the surface itself because 16-bit displays come as 5-5-5 or
        // 5-6-5 and the depth alone does not tell which.
        D6PixelFormat f{};
        DD_CHECK(dd_BackBuffer->GetPixelFormat(&f));
        dd_SetPixelFormat(f.rMask, f.gMask, f.bMask, depth);
    }
    // Needs the pixel format set above to pack its colour. It also marks the target as cleared, so
    // a further clear before the first dd_Present returns at once.
    dd_ClearTarget(nullptr, 0, 0, 0);
    return true;
}

void dd_Present() {
    const uint32_t flipFlags = dd_TripleBuffer ? (uint32_t)D6FLIP_WAIT : (uint32_t)(D6FLIP_WAIT | D6FLIP_NOVSYNC);
    // Reset before any early return, so the next frame is cleared even if this one never reaches
    // the screen.
    dd_TargetCleared = dd_ZCleared = 0;
    switch (dd_DisplayMode) {
    case DD_DRAWDIB:
        // The DIB is the frame itself; no window surface stands behind it in this build.
        break;
    case DD_DIRECTWINDOW: {
        if (!dd_FrontBuffer || !dd_BackBuffer) return;
        const D6Rect dst = clientRect();
        const D6Rect src = {0, 0, dd_Width, dd_Height};
        // Blt stretches when the client area differs in size from the frame. A lost surface is not
        // retried in this mode; the frame is simply dropped.
        DD_CHECK(dd_FrontBuffer->Blt(&dst, dd_BackBuffer, &src, D6BLT_WAIT | D6BLT_ASYNC, nullptr));
        break;
    }
    case DD_DIRECTWINDOWSOFT: {
        if (!dd_FrontBuffer || !copyMemoryToBack()) return;
        const D6Rect dst = clientRect();
        dd_LastResult = retryWhileLost([&] { return dd_FrontBuffer->Blt(&dst, dd_BackBuffer, nullptr, D6BLT_WAIT, nullptr); });
        if (dd_LastResult != D6_OK) dd_ErrorText(__FILE__, __LINE__, "dd_FrontBuffer->Blt(&dst, dd_BackBuffer, NULL, DDBLT_WAIT, NULL)");
        break;
    }
    case DD_FULLSCREEN:
    case DD_FULLSCREENSOFT: {
        if (!dd_FrontBuffer) return;
        if (dd_DisplayMode == DD_FULLSCREENSOFT && !copyMemoryToBack()) return;
        dd_LastResult = retryWhileLost([&] { return dd_FrontBuffer->Flip(nullptr, flipFlags); });
        if (dd_LastResult != D6_OK) {
            dd_ErrorText(__FILE__, __LINE__, "dd_FrontBuffer->Flip(NULL, flags)");
            return;
        }
        // Counts only flips that succeeded, so the value keeps step with the buffers of the
        // hardware mode.
        if (dd_DisplayMode == DD_FULLSCREEN) dd_FlipPage ^= 1;
        break;
    }
    default:
        break;
    }
}

bool dd_RestoreSurfaces() {
    if (dd_DisplayMode == DD_DRAWDIB || !dd_DD) return true;
    // Restoring gives back the surfaces' memory but not their contents, so whatever they held has
    // to be drawn again. Without DirectDraw objects there is nothing to lose, and the answer above
    // is true.
    DD_CHECK(dd_DD->RestoreAllSurfaces());
    return dd_LastResult == D6_OK;
}

void dd_CloseDisplay() {
    dd_ResetTargetState();
    dd_TargetCleared = dd_ZCleared = 0;
    // The software modes own the same surfaces as their hardware partners, so they are folded into
    // those and share the branches below; dd_DisplayMode keeps the folded value after the close.
    // Pointers are nulled once released, so a second close does not release them again.
    if (dd_DisplayMode == DD_FULLSCREENSOFT) dd_DisplayMode = DD_FULLSCREEN;
    if (dd_DisplayMode == DD_DIRECTWINDOWSOFT) dd_DisplayMode = DD_DIRECTWINDOW;
    if (dd_DisplayMode == DD_DRAWDIB) {
        if (dd_Dib) m_free(dd_Dib);
        dd_Dib = nullptr;
        dd_MemBuffer = nullptr;
        dd_DibTopRow = nullptr;
        return;
    }
    if (dd_DisplayMode == DD_DIRECTWINDOW) {
        if (lpClipper) lpClipper->Release();
        lpClipper = nullptr;
        if (dd_FrontBuffer) dd_FrontBuffer->Release();
        dd_FrontBuffer = nullptr;
        if (dd_BackBuffer) dd_BackBuffer->Release();
        dd_BackBuffer = nullptr;
    } else {
        // The attached back buffer goes with the front buffer; our reference to it first.
        if (dd_BackBuffer) dd_BackBuffer->Release();
        dd_BackBuffer = nullptr;
        if (dd_FrontBuffer) dd_FrontBuffer->Release();
        dd_FrontBuffer = nullptr;
        // Leaving the exclusive level needs the object still alive, so this comes before the
        // release of dd_DD. DirectDraw then returns to the desktop's mode.
        if (dd_DD) DD_CHECK(dd_DD->SetCooperativeLevel(dd_Window, D6SCL_NORMAL));
    }
    if (dd_DD) dd_DD->Release();
    dd_DD = nullptr;
    if (dd_DDBase) dd_DDBase->Release();
    dd_DDBase = nullptr;
    if (dd_MemBuffer) m_free(dd_MemBuffer);
    dd_MemBuffer = nullptr;
}

void dd_SetSurfaceName(D6Surface* surface, const char* name, int32_t index) {
    if (!surface || !name) return;
    // The program's own private-data key; its last byte counts the index.
    PlGuid key = {0x4f737472, 0x616e, 0x6464, {0x73, 0x75, 0x72, 0x66, 0x6e, 0x61, 0x6d, 0x00}};
    // Each index from 0 to 255 gives a key of its own; 256 would wrap round to the key of 0. The
    // stored length includes the name's terminating zero.
    key.Data4[7] = (uint8_t)(key.Data4[7] + index);
    DD_CHECK(surface->SetPrivateData(key, name, (uint32_t)std::strlen(name) + 1));
}
