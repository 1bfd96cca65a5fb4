// Display adapters, mode choice and the Direct3D 8 device (the Direct3D 8 client's display).
#include "base/display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/memory.h"
#include "base/registry.h"
#include "platform/window.h"

// Lists the display adapters with their usable modes, opens a Direct3D 8 device in one of them,
// and offers gamma, colour packing and an overlay of lines and text. dd_EnumAdapters must run
// before dd_Open, since it creates d3d_D3D and fills dd_Adapters. dd_Open leaves its settings in
// dd_PresentParams, which dd_Reset uses again. Around a reset, dd_ReleaseFont goes before and
// dd_CreateFont after. Overlay lines are collected between dd_BeginLines and dd_EndLines.
D8Direct* d3d_D3D = nullptr;
D8Device* d3d_Device = nullptr;
DdAdapterInfo* dd_Adapters = nullptr;
uint32_t dd_AdapterCount = 0;
// Set once a device has been made; colour packing and the text rectangle depend on it.
DdModeInfo dd_CurrentMode = {};
D8Caps dd_Caps = {};
D8PresentParams dd_PresentParams = {};
PlWindow* dd_Hwnd = nullptr;

namespace {
const char kKey[] = "d8_vesa";

struct LineVertex { float x, y, z, rhw; uint32_t color; };
// The vertex format used for drawing is four floats and a 32-bit colour, 4 * 4 + 4 = 20 bytes, so
// padding here would garble the lines.
static_assert(sizeof(LineVertex) == 20, "line vertex layout");

DxFont* g_font = nullptr;
D8VertexBuffer* g_lineBuffer = nullptr;
// Non-null just while an open batch holds the buffer's lock.
LineVertex* g_lineVerts = nullptr;
// Counts vertices, two per line; -1 means that no batch is open.
int32_t g_lineCount = -1;

// The gamma settings outlive the device, so dd_CreateFont can apply them again to a new or reset
// one.
float g_gammaOffset[3] = {0, 0, 0};
float g_gammaScale[3] = {1, 1, 1};
float g_gamma[3] = {1, 1, 1};

// Indexed by format number minus 20, so the order is fixed: format 23 is entry 3, R5G6B5 with 16
// bits.
const struct { const char* name; uint32_t bits; } kFormats[12] = {
    {"R8G8B8", 24}, {"A8R8G8B8", 32}, {"X8R8G8B8", 32}, {"R5G6B5", 16}, {"X1R5G5B5", 16}, {"A1R5G5B5", 16},
    {"A4R4G4B4", 16}, {"R3G3B2", 8}, {"", 0}, {"A8R3G3B2", 16}, {"X4R4G4B4", 16}, {"A2B10G10R10", 32},
};

void releaseLineBuffer() {
    if (g_lineBuffer) {
        // A batch may still be open here, so the lock is dropped before the buffer goes.
        if (g_lineBuffer->IsLocked()) g_lineBuffer->Unlock();
        g_lineBuffer->Release();
        g_lineBuffer = nullptr;
    }
    g_lineVerts = nullptr;
    g_lineCount = -1;
}
} // namespace

uint32_t dd_FormatBits(uint32_t f) { return f >= 20 && f <= 31 ? kFormats[f - 20].bits : 0; }
const char* dd_FormatName(uint32_t f) { return f >= 20 && f <= 31 ? kFormats[f - 20].name : nullptr; }

// Orders by width, height, then bits per pixel. Two formats of equal depth, such as R5G6B5 and
// X1R5G5B5, compare as equal, and the refresh rate is not looked at.
int dd_CompareModes(const DdModeInfo* a, const DdModeInfo* b) {
    if (a->width != b->width) return a->width < b->width ? -1 : 1;
    if (a->height != b->height) return a->height < b->height ? -1 : 1;
    uint32_t ba = dd_FormatBits(a->format), bb = dd_FormatBits(b->format);
    if (ba != bb) return ba < bb ? -1 : 1;
    return 0;
}

// A 640 by 480 mode with format 22 and depth format 80 becomes "640x480x22x80". The refresh rate
// is not stored.
void dd_ModeToText(const DdModeInfo& m, char out[64]) {
    std::snprintf(out, 64, "%ux%ux%ux%u", m.width, m.height, m.format, m.depthFormat);
}

// Fields are written as far as they parse, even when the result is false: "1024x768" sets width
// and height, zeroes depthFormat, leaves format alone and returns false.
bool dd_TextToMode(const char* text, DdModeInfo* out) {
    if (!text || !out) return false;
    unsigned w = 0, h = 0, f = 0, z = 0;
    out->depthFormat = 0;
    int n = std::sscanf(text, "%ux%ux%ux%u", &w, &h, &f, &z);
    if (n >= 1) out->width = w;
    if (n >= 2) out->height = h;
    if (n >= 3) out->format = f;
    if (n >= 4) out->depthFormat = z;
    return n == 4;
}

// ---------------------------------------------------------------------------
// Enumeration

void dd_RemoveAdapter(uint32_t index) {
    if (index >= dd_AdapterCount) return;
    m_free(dd_Adapters[index].modes);
    // Later adapters move down one place, so indices above the removed one change.
    std::memmove(&dd_Adapters[index], &dd_Adapters[index + 1], (dd_AdapterCount - index - 1) * sizeof(DdAdapterInfo));
    dd_AdapterCount--;
    if (dd_AdapterCount == 0) {
        m_free(dd_Adapters);
        dd_Adapters = nullptr;
    }
}

void dd_FreeAdapters() {
    while (dd_AdapterCount > 0) dd_RemoveAdapter(0);
}

// Rebuilds the adapter list from scratch, so earlier pointers into dd_Adapters and its modes
// become invalid. If Direct3D cannot be created, the old list and its count stay.
uint32_t dd_EnumAdapters(uint32_t minWidth, uint32_t minHeight, uint8_t windowed) {
    if (!d3d_D3D) {
        d3d_D3D = d8_Create(D8_SDK_VERSION);
        if (!d3d_D3D) return dd_AdapterCount;
    }
    dd_FreeAdapters();
    uint32_t n = d3d_D3D->GetAdapterCount();
    if (n == 0) return 0;
    dd_Adapters = (DdAdapterInfo*)m_alloc_debug(n * sizeof(DdAdapterInfo), "dd:AdapterInfo");
    if (!dd_Adapters) return 0;
    for (uint32_t a = 0; a < n; a++) {
        // The count goes up only at the end of a pass, so the slot of an adapter skipped by
        // continue is used again by the next.
        DdAdapterInfo& info = dd_Adapters[dd_AdapterCount];
        std::memset(&info, 0, sizeof info);
        D8DisplayMode desktop{};
        if (d8_Failed(d3d_D3D->GetAdapterIdentifier(a, D8ENUM_NO_WHQL_LEVEL, &info.id)) ||
            d8_Failed(d3d_D3D->GetDeviceCaps(a, D8DEVTYPE_HAL, &info.caps)) ||
            d8_Failed(d3d_D3D->GetAdapterDisplayMode(a, &desktop)))
            continue;
        // Hardware that removes hidden surfaces without a depth buffer can keep its modes with
        // depthFormat 0.
        bool needsDepth = !(info.caps.RasterCaps & D8PRASTERCAPS_ZBUFFERLESSHSR);
        uint32_t count = d3d_D3D->GetAdapterModeCount(a);
        DdModeInfo* modes = count ? (DdModeInfo*)m_alloc_debug(count * sizeof(DdModeInfo), "dd:ModeInfo") : nullptr;
        if (count && !modes) continue;
        uint32_t got = 0;
        for (uint32_t i = 0; i < count; i++) {
            D8DisplayMode m;
            if (d8_Failed(d3d_D3D->EnumAdapterModes(a, i, &m))) continue;
            // Modes that cannot be read leave no gap, as got advances only on success.
            modes[got++] = {m.Width, m.Height, m.RefreshRate, m.Format};
        }
        count = got;
        for (uint32_t i = 0; i < count;) {
            // Later entries of the same kind go (refresh rates are not told apart).
            for (uint32_t j = i + 1; j < count;) {
                if (modes[j].format == modes[i].format && modes[j].width == modes[i].width &&
                    modes[j].height == modes[i].height) {
                    std::memmove(&modes[j], &modes[j + 1], (count - j - 1) * sizeof(DdModeInfo));
                    count--;
                } else j++;
            }
            DdModeInfo& m = modes[i];
            // A mode must reach the minimum size and work with the same format for screen and back
            // buffer. In a window it must also match the desktop's format.
            bool keep = m.width >= minWidth && m.height >= minHeight &&
                        !d8_Failed(d3d_D3D->CheckDeviceType(a, D8DEVTYPE_HAL, m.format, m.format, windowed != 0)) &&
                        (!windowed || m.format == desktop.Format);
            if (keep) {
                m.depthFormat = 0;
                if (needsDepth) {
                    // The deepest format comes first, and the first that passes both checks is
                    // taken: D16 is used only if D32 and D24X8 fail.
                    for (uint32_t z : {(uint32_t)D8FMT_D32, (uint32_t)D8FMT_D24X8, (uint32_t)D8FMT_D16}) {
                        if (!d8_Failed(d3d_D3D->CheckDeviceFormat(a, D8DEVTYPE_HAL, m.format, D8USAGE_DEPTHSTENCIL,
                                                                  D8RTYPE_SURFACE, z)) &&
                            !d8_Failed(d3d_D3D->CheckDepthStencilMatch(a, D8DEVTYPE_HAL, m.format, m.format, z))) {
                            m.depthFormat = z;
                            break;
                        }
                    }
                    keep = m.depthFormat != 0;
                }
            }
            // After a removal i stays put, because the next mode has moved into its place.
            if (keep) i++;
            else {
                std::memmove(&modes[i], &modes[i + 1], (count - i - 1) * sizeof(DdModeInfo));
                count--;
            }
        }
        // The sort is stable, so modes that compare as equal stay in the driver's order. The
        // smallest mode ends up first.
        std::stable_sort(modes, modes + count,
                         [](const DdModeInfo& x, const DdModeInfo& y) { return dd_CompareModes(&x, &y) < 0; });
        info.modeCount = count;
        info.modes = modes;
        dd_AdapterCount++;
    }
    // Adapters without modes, and in a window those that cannot render in one.
    for (uint32_t i = 0; i < dd_AdapterCount;) {
        if (dd_Adapters[i].modeCount == 0 || (windowed && !(dd_Adapters[i].caps.Caps2 & D8CAPS2_CANRENDERWINDOWED)))
            dd_RemoveAdapter(i);
        else i++;
    }
    return dd_AdapterCount;
}

// ---------------------------------------------------------------------------
// Stored choice

bool dd_ReadChoice(int32_t* adapter, DdModeInfo* mode) {
    *adapter = -1;
    // Clears the width so that a failed read does not leave an old one behind.
    mode->width = 0;
    int key = reg_OpenKey(kKey, REG_READ);
    if (key == -1) return false;
    bool ok = false;
    char text[128];
    D8Guid guid;
    if (reg_ReadString(key, "d8_Guid", text) && dd_TextToGuid(text, &guid)) {
        for (uint32_t i = 0; i < dd_AdapterCount; i++) {
            // The adapter is set before the mode is read, so a false result can still carry a
            // valid adapter. dd_Open therefore tests the adapter and not just the result.
            if (!(dd_Adapters[i].id.DeviceIdentifier == guid)) continue;
            *adapter = (int32_t)i;
            mode->depthFormat = 0;
            ok = reg_ReadString(key, "d8_Mode", text) && dd_TextToMode(text, mode);
        }
    }
    reg_CloseKey(key);
    return ok;
}

// An adapter index out of range or a null mode leaves that part of the stored choice unchanged.
bool dd_StoreChoice(uint32_t adapter, const DdModeInfo* mode) {
    int key = reg_OpenKey(kKey, REG_WRITE);
    if (key == -1) return false;
    if (adapter < dd_AdapterCount) {
        char text[40];
        dd_GuidToText(dd_Adapters[adapter].id.DeviceIdentifier, text);
        reg_WriteString(key, "d8_Guid", text);
    }
    if (mode) {
        char text[64];
        dd_ModeToText(*mode, text);
        reg_WriteString(key, "d8_Mode", text);
    }
    reg_CloseKey(key);
    return true;
}

// The dialog's template lives in an outside resource library that this
// build does not have: the stored or default choice applies.
bool dd_ShowModeDialog(PlWindow*) { return false; }

// ---------------------------------------------------------------------------
// Device

bool dd_Open(PlWindow* window, DdModeChooser chooser, uint8_t windowed, uint8_t extraBackBuffers) {
    dd_Hwnd = window;
    if (!d3d_D3D || dd_AdapterCount == 0) return false;
    int32_t adapter = -1;
    DdModeInfo wanted{};
    // The dialog returns false, so one failed read ends the loop; a true result would have the
    // choice read again.
    while (!dd_ReadChoice(&adapter, &wanted))
        if (!dd_ShowModeDialog(window)) break;
    // With no stored adapter, the first mode of the first adapter is wanted. It exists, because
    // enumeration drops adapters without modes.
    if (adapter < 0) {
        adapter = 0;
        wanted = dd_Adapters[0].modes[0];
    }
    DdAdapterInfo& info = dd_Adapters[adapter];
    int32_t pick = 0;
    if (chooser) {
        pick = chooser(info.modeCount, info.modes);
        // A chooser can cancel the opening by returning a negative index.
        if (pick < 0 || (uint32_t)pick >= info.modeCount) return false;
    } else {
        uint32_t best = ~0u;
        for (uint32_t i = 0; i < info.modeCount; i++) {
            const DdModeInfo& m = info.modes[i];
            auto diff = [](uint32_t x, uint32_t y) { return x > y ? x - y : y - x; };
            // Size differences weigh four times as much as the format number's. For a wanted
            // 800x600 in format 23, 1024x768 in format 22 scores 4 * (224 + 168) + 1 = 1569, and
            // 640x480 in format 23 scores 4 * (160 + 120) = 1120 and wins. On a tie the earlier
            // mode stays.
            uint32_t d = 4 * (diff(m.width, wanted.width) + diff(m.height, wanted.height)) + diff(m.format, wanted.format);
            if (d < best) {
                best = d;
                pick = (int32_t)i;
                if (d == 0) break;
            }
        }
    }
    const DdModeInfo mode = info.modes[pick];
    D8PresentParams& pp = dd_PresentParams;
    std::memset(&pp, 0, sizeof pp);
    pp.BackBufferWidth = mode.width;
    pp.BackBufferHeight = mode.height;
    pp.BackBufferFormat = mode.format;
    pp.BackBufferCount = extraBackBuffers + 1u;
    pp.MultiSampleType = 0;
    pp.SwapEffect = D8SWAPEFFECT_DISCARD;
    pp.DeviceWindow = window;
    pp.Windowed = windowed;
    // The device makes its own depth buffer unless the mode was kept without one.
    pp.EnableAutoDepthStencil = mode.depthFormat != 0;
    pp.AutoDepthStencilFormat = mode.depthFormat;
    pp.Flags = 0;
    pp.FullScreenRefreshRate = 0;
    pp.PresentationInterval = 0;

    auto attempt = [&](uint32_t flags) {
        // The count is set afresh for each attempt, since an earlier failure may have changed it.
        pp.BackBufferCount = extraBackBuffers + 1u;
        if (!d8_Failed(d3d_D3D->CreateDevice((uint32_t)adapter, D8DEVTYPE_HAL, window, flags, &pp, &d3d_Device)))
            return true;
        // A failed creation may have corrected the count: once more with it.
        return extraBackBuffers &&
               !d8_Failed(d3d_D3D->CreateDevice((uint32_t)adapter, D8DEVTYPE_HAL, window, flags, &pp, &d3d_Device));
    };
    // Hardware vertex processing is tried only with eight or more lights and support for both
    // directional and positional ones.
    bool hw = info.caps.MaxActiveLights >= 8 &&
              (info.caps.VertexProcessingCaps & (D8VTXPCAPS_DIRECTIONALLIGHTS | D8VTXPCAPS_POSITIONALLIGHTS)) ==
                  (D8VTXPCAPS_DIRECTIONALLIGHTS | D8VTXPCAPS_POSITIONALLIGHTS);
    // Tries the pure device first, then plain hardware processing; software processing is the last
    // resort.
    bool made = hw && (attempt(D8CREATE_HARDWARE_VERTEXPROCESSING | D8CREATE_PUREDEVICE) ||
                       attempt(D8CREATE_HARDWARE_VERTEXPROCESSING));
    if (!made) made = attempt(D8CREATE_SOFTWARE_VERTEXPROCESSING);
    if (!made) {
        d3d_Device = nullptr;
        return false;
    }
    dd_Caps = info.caps;
    // This can raise the number only after a software device was made, as the hardware path
    // already requires eight.
    if (dd_Caps.MaxActiveLights < 8) dd_Caps.MaxActiveLights = 8;
    dd_CurrentMode = mode;
    dd_CreateFont();
    return true;
}

// Objects made by the device are released before it, and the device before the Direct3D object
// that created it.
void dd_Close() {
    dd_ReleaseFont();
    if (g_font) { g_font->Release(); g_font = nullptr; }
    if (d3d_Device) { d3d_Device->Release(); d3d_Device = nullptr; }
    if (d3d_D3D) { d3d_D3D->Release(); d3d_D3D = nullptr; }
}

// Run this before dd_Reset: Direct3D 8 refuses a reset while default-pool resources such as the
// line buffer exist. The font object is kept and only told to let go of its device resources.
void dd_ReleaseFont() {
    if (g_font) g_font->OnLostDevice();
    releaseLineBuffer();
}

bool dd_Reset() {
    if (!d3d_Device) return false;
    return !d8_Failed(d3d_Device->Reset(&dd_PresentParams));
}

D8Result dd_TestCooperativeLevel() {
    if (!d3d_Device) return D8ERR_INVALIDCALL;
    return d3d_Device->TestCooperativeLevel();
}

// Serves both a new device and one just reset: the font is created the first time and restored
// after that, while the line buffer is made anew each time. If the buffer cannot be made, line
// batches still count but draw nothing.
void dd_CreateFont() {
    if (!d3d_Device) return;
    if (!g_font) dx_CreateStockFont(d3d_Device, &g_font);
    else g_font->OnResetDevice();
    releaseLineBuffer();
    d3d_Device->CreateVertexBuffer(dd_MAX_LINES * sizeof(LineVertex), D8USAGE_DYNAMIC | D8USAGE_WRITEONLY,
                                   D8FVF_XYZRHW | D8FVF_DIFFUSE, D8POOL_DEFAULT, &g_lineBuffer);
    dd_ApplyGamma();
}

void dd_Present() {
    if (d3d_Device) d3d_Device->Present(nullptr, nullptr, dd_Hwnd, nullptr);
}

void dd_SetGamma(const float offsets[3], const float scales[3], const float gammas[3]) {
    for (int c = 0; c < 3; c++) {
        g_gammaOffset[c] = offsets[c];
        g_gammaScale[c] = scales[c];
        g_gamma[c] = gammas[c];
    }
    dd_ApplyGamma();
}

void dd_ApplyGamma() {
    if (!d3d_Device) return;
    D8GammaRamp ramp;
    uint16_t* curves[3] = {ramp.red, ramp.green, ramp.blue};
    for (int i = 0; i < 256; i++) {
        float x = (float)i * (1.0f / 255.0f);
        for (int c = 0; c < 3; c++) {
            // Scale comes before the power and offset after it. With scale 1, gamma 2 and offset
            // 0, entry 64 is 0.251, whose square root 0.501 gives about half of 65535.
            float v = std::pow(g_gammaScale[c] * x, 1.0f / g_gamma[c]) + g_gammaOffset[c];
            if (!(v >= 0.0f)) v = 0.0f; // also for a result that is not a number
            if (v > 1.0f) v = 1.0f;
            curves[c][i] = (uint16_t)(v * 65535.0f);
        }
    }
    d3d_Device->SetGammaRamp(0, &ramp);
}

// Packs for the current mode's format, and gives all ones for formats not listed. In R5G6B5, (255,
// 128, 0) becomes 31 << 11 | 32 << 5 | 0 = 0xFC00. The 32-bit cases put blue in the top byte, and
// dd_UnpackColor must keep to the same order.
uint32_t dd_PackColor(uint8_t r, uint8_t g, uint8_t b) {
    switch (dd_CurrentMode.format) {
    case D8FMT_R5G6B5: return ((uint32_t)(r >> 3) << 11) | ((uint32_t)(g >> 2) << 5) | (uint32_t)(b >> 3);
    case D8FMT_X1R5G5B5: return ((uint32_t)(r >> 3) << 10) | ((uint32_t)(g >> 3) << 5) | (uint32_t)(b >> 3);
    case D8FMT_A8R8G8B8: return ((uint32_t)b << 24) | ((uint32_t)g << 16) | ((uint32_t)r << 8) | 0xFF;
    case D8FMT_X8R8G8B8: return ((uint32_t)b << 24) | ((uint32_t)g << 16) | ((uint32_t)r << 8);
    default: return 0xFFFFFFFFu;
    }
}

// Reverses dd_PackColor, but the bits dropped in 16-bit formats come back as zeros: red 255 is
// stored as 31 and returns as 248. For other formats the outputs are left untouched.
void dd_UnpackColor(uint32_t p, uint8_t* r, uint8_t* g, uint8_t* b) {
    switch (dd_CurrentMode.format) {
    case D8FMT_R5G6B5:
        *r = (uint8_t)(((p >> 11) & 31) << 3); *g = (uint8_t)(((p >> 5) & 63) << 2); *b = (uint8_t)((p & 31) << 3);
        break;
    case D8FMT_X1R5G5B5:
        *r = (uint8_t)(((p >> 10) & 31) << 3); *g = (uint8_t)(((p >> 5) & 31) << 3); *b = (uint8_t)((p & 31) << 3);
        break;
    case D8FMT_A8R8G8B8: case D8FMT_X8R8G8B8:
        *r = (uint8_t)(p >> 8); *g = (uint8_t)(p >> 16); *b = (uint8_t)(p >> 24);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Debug overlay

int32_t dd_LineCount() { return g_lineCount; }
DxFont* dd_Font() { return g_font; }

void dd_BeginLines() {
    if (g_lineCount != -1) {
        err_Message("Missing dd_EndLines!");
        // The unfinished batch is given up: its lock is released and its lines are never drawn.
        if (g_lineBuffer && g_lineBuffer->IsLocked()) g_lineBuffer->Unlock();
    }
    g_lineCount = 0;
    g_lineVerts = nullptr;
    uint8_t* p = nullptr;
    // If the lock fails, g_lineVerts stays null, and the batch goes on without storing anything.
    if (g_lineBuffer && !d8_Failed(g_lineBuffer->Lock(0, 0, &p, D8LOCK_DISCARD))) g_lineVerts = (LineVertex*)p;
}

void dd_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
    if (g_lineCount == -1) {
        // Nothing is written without an open batch.
        err_Message("dd_Line called w/o dd_BeginLines!");
        return;
    }
    // The limit is in vertices, like the buffer's size, and each line takes two of them.
    if (g_lineCount >= dd_MAX_LINES) {
        err_Message("Too many lines in dd_Line(): Increase dd_MAX_LINES in d8_vesa!");
        return;
    }
    if (g_lineVerts) {
        g_lineVerts[g_lineCount] = {(float)x1, (float)y1, 0.0f, 1.0f, color};
        g_lineVerts[g_lineCount + 1] = {(float)x2, (float)y2, 0.0f, 1.0f, color};
    }
    // Counts even when nothing was stored, so the batch still opens and closes normally.
    g_lineCount += 2;
}

void dd_EndLines() {
    if (g_lineCount == -1) {
        err_Message("dd_EndLines called w/o dd_BeginLines!");
        return;
    }
    // A non-null pointer means the lock is held; it must be released before the buffer can be
    // drawn from.
    bool locked = g_lineVerts != nullptr;
    if (locked) g_lineBuffer->Unlock();
    // The batch is drawn in a scene of its own, so call this outside BeginScene and EndScene;
    // Direct3D scenes do not nest.
    if (locked && g_lineCount > 0 && d3d_Device && !d8_Failed(d3d_Device->BeginScene())) {
        d3d_Device->SetVertexShader(D8FVF_XYZRHW | D8FVF_DIFFUSE);
        d3d_Device->SetStreamSource(0, g_lineBuffer, sizeof(LineVertex));
        // Without the depth test the lines cover what is already drawn. The setting is not put
        // back here.
        d3d_Device->SetRenderState(D8RS_DepthMode, D8ZB_FALSE);
        d3d_Device->DrawPrimitive(D8PT_LINELIST, 0, (uint32_t)g_lineCount / 2);
        d3d_Device->EndScene();
    }
    g_lineVerts = nullptr;
    g_lineCount = -1;
}

// Also opens its own scene, so it too belongs after the frame's EndScene. The text is a single
// line, starting at x, y in a rectangle that reaches to the mode's lower right corner.
void dd_DrawText(int32_t x, int32_t y, const char* text, uint8_t r, uint8_t g, uint8_t b) {
    if (!g_font || !d3d_Device || !text) return;
    if (d8_Failed(d3d_Device->BeginScene())) return;
    D8Rect rc = {x, y, (int32_t)dd_CurrentMode.width - 1, (int32_t)dd_CurrentMode.height - 1};
    g_font->DrawText(text, -1, &rc, DX_DT_LEFT | DX_DT_TOP | DX_DT_SINGLELINE,
                     0xFF000000u | ((uint32_t)r << 16) | ((uint32_t)g << 8) | b);
    d3d_Device->EndScene();
}
