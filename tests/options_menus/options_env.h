// The options suites in the opened client: the menus' client (tests/menus)
// with a graphics file holding the option screens' numbers (text button 191,
// the slider bank 123, the empty slot 1275, backdrops 1940 and 1943) and the
// forms of the options menu, the load menu and the four option screens (their
// values as sliders in window 1, confirm, cancel and the gamma button as
// pictures in window 3). A frame driver runs MASTER and then the test's
// script, which sets the frame's input as the screens read it.
#pragma once
#include <functional>
#include <string>

#include "tests/menus/menus_env.h"

class OptionsEnv : public MenuEnv {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs the screens' frames through MASTER and then the script with the
    // frame number (from 1); after a bound of frames a right click each frame.
    void drive(std::function<void(int)> script);
    // The window's place when the frame hook last ran.
    static inline int s_x = -1, s_y = -1;
    static inline const char* s_form = "";
    static inline int s_window = 0;
    // Removes fades, notes the window's place, steps the input script.
    static void hook();
    static bool button(long c) { return c >= 0 && ((c >> 8) & 0xff) >= 0xc0 && ((c >> 16) & 0xff) < 0x80; }
    static bool magenta(long c)
    {
        return c >= 0 && ((c >> 16) & 0xff) > 0x90 && ((c >> 8) & 0xff) < 0x40 && (c & 0xff) > 0x90;
    }

public:
    static inline std::function<void(int)> s_script;
    static inline int s_frames = 0;
};

// The form of the named screen loaded now, 0 none.
int32_t opte_Form(const char* name);
// Clicks an object of a form's window in this frame (left button, just pressed).
void opte_Click(int32_t form, int window, int n);
// Sets slider n of a form's window 1 to v, as a drag would.
void opte_Slide(int32_t form, int n, int32_t v);
