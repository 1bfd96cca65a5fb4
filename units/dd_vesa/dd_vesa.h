// Display driver of the DirectDraw client: the DirectDraw object, the five
// display modes, front and back buffer or memory frame buffer, the clipper of
// the window modes, presentation, restore and close, and the result reports.
#pragma once
#include <cstdint>

#include "base/screen.h"
#include "platform/ddraw.h"

struct PlWindow;

enum dd_Mode : int32_t {
    DD_DRAWDIB = 0,
    DD_DIRECTWINDOW = 1,
    DD_DIRECTWINDOWSOFT = 2,
    DD_FULLSCREEN = 3,
    DD_FULLSCREENSOFT = 4,
};

extern D6Draw* dd_DDBase;
extern D6Draw* dd_DD;
extern PlWindow* dd_Window;
extern D6Surface* dd_FrontBuffer;
extern D6Surface* dd_BackBuffer;
extern D6Clipper* lpClipper;
extern uint8_t* dd_Dib;          // the DIB section of mode 0 (its pixels), null otherwise
extern uint8_t* dd_MemBuffer;    // the DIB's pixels (mode 0) or the memory buffer (modes 2 and 4)
extern int32_t dd_DisplayMode;   // the stored dd_Mode
extern int32_t dd_Width, dd_Height, dd_BitPlanes, dd_BytesPerPixel;
extern int32_t dd_MemRowSize, dd_MemSize;
extern uint8_t* dd_DibTopRow;    // the last row in memory (rows run bottom-up), null without rows
extern uint8_t dd_TripleBuffer;
extern uint8_t dd_FlipPage;
extern uint8_t dd_TargetCleared, dd_ZCleared;
extern uint8_t dd_Has800x600, dd_Has1024x768, dd_Has1152x864;
extern D6Result dd_LastResult;
extern uint8_t dd_HasMmx;

// The display mode the start-up passes: the window mode or full screen.
int32_t dd_StartMode(uint8_t windowed);

bool dd_CreateDirectDraw(int32_t mode, int32_t depth, PlWindow* window, void* instance);
bool dd_EnumModes(int32_t mode, int32_t depth, PlWindow* window, void* instance);
bool dd_OpenDisplay(int32_t width, int32_t height, int32_t depth, int32_t mode, PlWindow* window, void* instance,
                    uint8_t tripleBuffer);
bool dd_RestoreSurfaces();
void dd_CloseDisplay();

// Composes the report of a failed call into the log; nothing for 0 or an unknown code.
void dd_ErrorText(const char* file, int32_t line, const char* call);
// The name and description of a result code ("NAME: description"), or "" for 0 or an unknown code.
const char* dd_ResultText(D6Result code);
void dd_SetSurfaceName(D6Surface* surface, const char* name, int32_t index);

// A checked call: the result goes to dd_LastResult; a failure is reported with the call's text.
#define DD_CHECK(call) (dd_LastResult = (call), dd_LastResult != D6_OK ? dd_ErrorText(__FILE__, __LINE__, #call) : (void)0)

// How often a lost surface is restored and the operation tried again before the frame is dropped.
constexpr int32_t dd_LOST_TRIES = 3;
