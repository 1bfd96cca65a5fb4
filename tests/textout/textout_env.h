// The text output suites: the GUI fixture with a small text table (articles,
// seasons, nouns, titles, random groups, box messages), the own town with its
// currency, a few persons, and message boxes run on the frame step with a
// script of input per frame.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/d2/form_env.h"

// The text table, the town and the persons put in and taken out again.
void tof_Install();
void tof_Remove();
// The box forms under dir/forms/misc; the frame step with the script and the
// input devices for scripted frames, and their removal.
bool tof_WriteBoxForms(const std::string& dir);
void tof_OpenBoxes();
void tof_CloseBoxes();

class TextEnv : public D2FormEnv {
protected:
    void SetUp() override;
    void TearDown() override;
    // A text window of its own, made the current window.
    int32_t openWindow(int w = 400, int h = 200);
};

// Persons of the fixture (table indexes).
enum { TP_HANS = 0, TP_AGNES = 1, TP_FRITZ = 2, TP_TOWN = 3, TP_KONRAD = 4, TP_JAKOB = 5, TP_MAX = 6 };
// Identifiers of the fixture's nouns and messages.
enum {
    TT_HAUS = 1000, TT_WARE = 1001, TT_HOLZ = 1002, TT_FASS = 1003, TT_RANDOM = 500, TT_RANDOM_MISSING = 520,
    TT_TWO_BUTTONS = 1010, TT_ONE_BUTTON = 1011, TT_NO_BUTTON = 1012, TT_NOTE_TITLE = 1013,
};
// The fixture's currency prototype and building prototype with a name text.
enum { TC_CURRENCY = 1, TB_WORKSHOP = 3 };

// Message boxes on the spine's frame step; the script runs before each frame
// (frames counted from 1 across nested boxes); a box still open after
// kMaxFrames frames fails the test and is ended.
class BoxEnv : public TextEnv {
protected:
    void SetUp() override;
    void TearDown() override;
public:
    static constexpr int kMaxFrames = 400;
    static std::function<void(int)> s_script;
    static int s_frames;
    // A left click on the middle of an object (the press delivered a frame later).
    static void pressOn(int32_t object);
    static void key(uint32_t scan);
    static void rightClick();
    // The clickable objects of the window, in list order.
    static std::vector<int32_t> buttons(int32_t window);
};
