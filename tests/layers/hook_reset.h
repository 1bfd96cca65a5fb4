// Every hook table of the program, saved and put back: a test that runs the program's
// install (or fills tables itself) leaves nothing filled for the tests after it.
#pragma once
#include <cstdint>
#include <vector>

class HookReset {
public:
    // Saves every table as it is now.
    HookReset();
    // Puts every table back as it was saved.
    ~HookReset();
    HookReset(const HookReset&) = delete;
    HookReset& operator=(const HookReset&) = delete;

    // Empties every table: each slot null, as before any install.
    static void clearAll();

private:
    std::vector<std::vector<uint8_t>> saved_;
};
