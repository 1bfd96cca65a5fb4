// The GUI switches the frame step reads that no 2D module keeps yet: the
// input layer's mouse-busy state, the frozen cursor, busy screens, the
// cursor-text switch and the keyboard focus of an input field.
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
