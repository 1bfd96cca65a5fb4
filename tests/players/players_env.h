// The player screens' suites: the text output fixture with a graphics file
// grown to the screens' numbers, their forms, their texts, game.INI in the
// test's folder, and a script of input run once a frame by the frame step.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/textout/textout_env.h"

// The keys the player screens' scripts press.
enum : uint32_t { KEY_ESCAPE = 1, KEY_BACKSPACE = 14, KEY_ENTER = 28, KEY_NUM_MINUS = 74, KEY_NUM_PLUS = 78 };

class PlayersEnv : public BoxEnv {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // Run once a frame (frames counted from 1 across nested loops); after
    // kMaxFrames every loop is ended and the test fails.
    static constexpr int kMaxScriptFrames = 600;
    static std::function<void(int)> s_frameScript;
    static int s_frame;
    std::string ini;

    // The form of that name (case-insensitive), 0 none.
    static int32_t formNamed(const char* name);
    // The objects of a form's window of that graphic, in list order.
    static std::vector<int32_t> withGraphic(int32_t window, int32_t graphic);
    static void clickAt(int x, int y);
    void writeIni(const char* text);
    std::string iniValue(const char* key);
};

// The graphics file of the player screens (built on the GUI fixture's; entry
// 27 becomes a 30 x 30 magenta picture, the model choice's previous shape).
std::vector<uint8_t> plt_BuildGfx();
// The screens' forms under dir/forms/menu; false when one is not written.
bool plt_WriteForms(const std::string& dir);
// The screens' texts put in and taken out again.
void plt_InstallTexts();
void plt_RemoveTexts();
// The frame script on the frame step, game.INI at the path, and the 3D view
// the interface centres on; and their removal.
void plt_OpenFrames(const std::string& iniPath);
void plt_CloseFrames();
