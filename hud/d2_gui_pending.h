// The GUI steps and state the frame step uses of the 2D interface that are
// not built yet: the input step, the hint text, showing and closing forms and
// a few switches. Stand-ins under the names the GUI will give them; this pair
// is removed when they land in units/d2.v1.
#pragma once
#include <cstdint>

struct D2GuiState {
    int32_t mouseBusy;              // the input layer's mouse-busy state
    int32_t cursorFrozen;           // the cursor does not follow the mouse
    int32_t busyScreen;             // loading screens, cutscenes and menus
    int32_t cursorText;             // the text layer's cursor-text switch
    int32_t inputFocus;             // an input field has the keyboard focus
};
extern D2GuiState d2_Gui;

void d2_HandleInput();
void d2_SetHintText(const char* text);
void d2_ShowForm(int form, int on);
void d2_CloseForm(int form);
// Whether a form is shown (stand-in bookkeeping for the waits).
int d2_FormShown(int form);
