// Shared set-up of the model suites: the tiny town's prototype files loaded, warnings
// collected instead of shown.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "platform/msgbox.h"
#include "tests/support/tiny_town.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"

// Tests built on this fixture start with an emptied message list, an opened model and a freshly
// built tiny town, and end with both hook tables reset and the model shut down. Message box texts
// go into one list shared by the whole process, which mt_Logged searches by substring.
inline std::vector<std::string>& mt_Messages()
{
    static std::vector<std::string> m;
    return m;
}

inline void mt_CaptureWarnings()
{
    static bool open = false;
    // The hook is installed once per process; only the list is emptied again for every test.
    if (!open) {
        err_Open([] {}, nullptr, nullptr, ERR_BOXES);
        box_SetHook([](const char* text, const char*, unsigned) {
            mt_Messages().push_back(text ? text : "");
            return 1;
        });
        open = true;
    }
    mt_Messages().clear();
}

inline bool mt_Logged(const char* part)
{
    for (const std::string& m : mt_Messages())
        if (m.find(part) != std::string::npos)
            return true;
    return false;
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mt_CaptureWarnings();
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 1234));
    }
    void TearDown() override
    {
        ch_ModelHooks = ChModelHooks{};
        d3_ModelHooks = D3ModelHooks{};
        gm_Exit();
    }

    Spieler& sp(uint16_t index) { return SpielerTab[index]; }
    TinyTown town;
};
