// Display layer of the Direct3D 8 client: adapters and their full-screen
// modes, the stored display choice, the one device, presentation, reset,
// gamma ramp, colour packing and a debug overlay (lines and text).
#pragma once
#include <cstdint>

#include "base/guid.h"
#include "base/screen.h"
#include "platform/d3d8.h"
#include "platform/d3dx.h"

struct PlWindow;

// Width, height, depth-buffer format (0: none needed), pixel format.
struct DdModeInfo {
    uint32_t width, height, depthFormat, format;
};

struct DdAdapterInfo {
    D8AdapterId id;
    D8Caps caps;
    uint32_t modeCount;
    DdModeInfo* modes;
};

// Returns the index of the mode to use, or a negative number to give up.
typedef int (*DdModeChooser)(uint32_t count, DdModeInfo* modes);

extern D8Direct* d3d_D3D;
extern D8Device* d3d_Device;
extern DdAdapterInfo* dd_Adapters;
extern uint32_t dd_AdapterCount;
extern DdModeInfo dd_CurrentMode;
extern D8Caps dd_Caps;
extern D8PresentParams dd_PresentParams;
extern PlWindow* dd_Hwnd;

constexpr int dd_MAX_LINES = 64; // vertices of the line batch: 32 lines

uint32_t dd_EnumAdapters(uint32_t minWidth, uint32_t minHeight, uint8_t windowed);
void dd_FreeAdapters();
void dd_RemoveAdapter(uint32_t index);
bool dd_Open(PlWindow* window, DdModeChooser chooser, uint8_t windowed, uint8_t extraBackBuffers);
void dd_Close();

// Device loss, in this order: release, reset, test, create.
void dd_ReleaseFont();
bool dd_Reset();
D8Result dd_TestCooperativeLevel();
void dd_CreateFont();

void dd_SetGamma(const float offsets[3], const float scales[3], const float gammas[3]);
void dd_ApplyGamma();


void dd_BeginLines();
void dd_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
void dd_EndLines();
void dd_DrawText(int32_t x, int32_t y, const char* text, uint8_t r, uint8_t g, uint8_t b);

// The stored choice and its texts (the mode dialog and the tests use them).
bool dd_ReadChoice(int32_t* adapter, DdModeInfo* mode);
// What the mode dialog stores when it closes: the adapter's identifier
// and, when mode is not null, the mode. False when the key cannot be opened.
bool dd_StoreChoice(uint32_t adapter, const DdModeInfo* mode);
bool dd_ShowModeDialog(PlWindow* parent);
void dd_ModeToText(const DdModeInfo& mode, char out[64]);
bool dd_TextToMode(const char* text, DdModeInfo* out);
uint32_t dd_FormatBits(uint32_t format);
const char* dd_FormatName(uint32_t format);
// Sort order of modes: width, height, then bits of the format.
int dd_CompareModes(const DdModeInfo* a, const DdModeInfo* b);
// The vertex count of the open line batch, -1 when none is open.
int32_t dd_LineCount();
DxFont* dd_Font();
