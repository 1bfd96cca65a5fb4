// Small form helpers for the screens of the layers above that draw no GUI objects
// themselves: open a centred form, write texts, add buttons and sliders, read the
// frame's click, run a form until it closes.
#pragma once
#include <cstdint>
#include <initializer_list>

// The centred form, 0 when it could not be loaded.
int32_t scr_OpenForm(const char* name);
void scr_CloseForm(int32_t form);
int32_t scr_FormWindow(int32_t form, int n);
// Texts by identifier into a window, one after the other.
void scr_Texts(int32_t window, std::initializer_list<int> ids);
int32_t scr_Button(int32_t window, int32_t x, int32_t y, int text);
int32_t scr_Slider(int32_t window, int32_t x, int32_t y, int32_t length, int32_t value, int32_t low, int32_t high,
                   int32_t graphic = 0);
void scr_SetValue(int32_t slider, int32_t value, int32_t low, int32_t high);
// A plain shape of the graphic.
int32_t scr_Shape(int32_t window, int32_t x, int32_t y, int32_t graphic);
// A text by identifier in a child window of the given place.
int32_t scr_TextAt(int32_t window, int32_t x, int32_t y, int32_t w, int32_t h, int text);
void scr_Enable(int32_t object, bool on);
void scr_Grey(int32_t object, bool grey);
// Deletes the window's objects and text.
void scr_ClearWindow(int32_t window);
int32_t scr_Value(int32_t object);
// The object clicked in this frame is this one.
bool scr_Clicked(int32_t object);
bool scr_RightClick();
// Runs frames of the loop (flag word) until a right click or one of the buttons;
// closes the form. The index of the button clicked, -1 none.
int scr_RunForm(int32_t form, const void* loop, uint32_t flags, const int32_t* buttons, int n);
