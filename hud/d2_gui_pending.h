// The GUI steps and state the frame step uses of the 2D interface's forms,
// windows and cursor. These are stand-ins until the GUI objects land in
// units/d2.v1 under the same names and forms; this pair is then removed.
#pragma once
#include <cstdint>

struct D2GuiState {
    int32_t mouseBusy;              // the input layer's mouse-busy state
    int32_t cursorFrozen;           // the cursor does not follow the mouse
    int32_t busyScreen;             // loading screens, cutscenes and menus
    int32_t cursorText;             // the text layer's cursor-text switch
    int32_t inputFocus;             // an input field has the keyboard focus
    float scale;                    // the interface scale
    int32_t centreX, centreY;       // the point forms centre on
    int32_t screenWidth, screenHeight;
};
extern D2GuiState d2_Gui;
// The GUI's cursor position.
extern int32_t d2_MouseX, d2_MouseY;

void d2_HandleInput();
void d2_RedrawAll(int clearAll);
void d2_SetHintText(const char* text);
// Attaches a graphic's animated shape to the mouse (graphic 0 removes it).
int d2_SetCursorAnimation(int32_t ignored, int32_t graphic);
void d2_ShowForm(int form, int on);
void d2_CloseForm(int form);
// Whether a form is shown (stand-in bookkeeping for the waits).
int d2_FormShown(int form);
