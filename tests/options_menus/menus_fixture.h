// The options suites: the spine's fixture with a fresh file tree, the save
// menus' outside calls recorded, and a scripted frame for the screens' loops
// (the script sets the frame's input; unwinding ends the loop as MASTER does).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "app/options_screens.h"
#include "app/options_slots.h"
#include "tests/spine/spine_fixture.h"

struct SavedCall {
    std::string path, title;
    int mode, slot;
    uint16_t pixel;
};

class MenusTest : public SpineTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A header-only savegame under the tree with the slot byte and title;
    // cut to `length` bytes when not 0.
    void writeSave(const std::string& path, int slot, const char* title, uint8_t flags = 1, size_t length = 0);
    std::string root;

public:
    static std::vector<SavedCall> s_saves;
    static int s_questions, s_answer, s_editResult, s_saveResult;
    static std::string s_editTitle;
    // Runs before each scripted frame with its number (from 1); null: no input.
    static std::function<void(int)> s_script;
    static int s_frames;
};
