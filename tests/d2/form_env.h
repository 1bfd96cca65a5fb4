// The GUI fixture with a virtual file system over the test's folder for
// form files, a few text labels, and scripted input through the input
// module's frame state.
#pragma once
#include <string>
#include <vector>

#include "tests/d2/gui_env.h"

class D2FormEnv : public D2Gui {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes forms/<name>.form and mounts the folder again.
    void writeForm(const std::string& name, const std::vector<uint8_t>& bytes);
    // Text identifier id with its label (ids from 0 up, no gaps).
    void setLabel(int id, const char* label, const char* text);
    // A frame of input: the mouse at (x, y) with the given one-frame events.
    void frame(int x, int y);
    int labels = 0;
};
