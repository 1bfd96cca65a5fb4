// The statistics' message boxes through the action events: a text formatted with
// the texts of its arguments, or the argument texts joined; only human players get one.
#include <gtest/gtest.h>

#include <string>

#include "base/texts.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "world/hooks/he_town_hooks.h"
#include "hud/io_language.h"
#include "tests/events/he_env.h"
#include "tests/support/command_layer.h"

namespace {

class TownBoxes : public HeEnv {
protected:
    void SetUp() override
    {
        HeEnv::SetUp();
        for (const auto& [id, text] : kTexts) {
            txt_Text[id] = text;
            txt_Kind[id] = 255;
        }
        txt_Count = 7200;
        txt_Ready = 1;
        io_SetLanguage("german");
        he_InstallTownHooks();
    }
    void TearDown() override
    {
        he_TownHooks = HeTownHooks{};
        for (const auto& [id, text] : kTexts)
            txt_Text[id] = nullptr;
        txt_Count = 0;
        txt_Ready = 0;
        HeEnv::TearDown();
    }
    // The text of the box the call made, "" when none was made.
    std::string boxOf(void (*call)(int32_t), int32_t to)
    {
        const int32_t serial = he_NextSerial();
        call(to);
        for (int i = 0; i < 8; ++i)
            cmt_Step();
        const HeEvent* e = he_FindSerial(serial);
        return e && e->type == HE_MESSAGEBOX ? std::string(e->text) : std::string();
    }
    static constexpr std::pair<int, const char*> kTexts[] = {
        {7183, "Die Stadt %s."}, {7185, "w\xc3\xa4" "chst"}, {7186, "Zu wenig Brot. "}, {7187, "Zu wenig Holz."}};
};

TEST_F(TownBoxes, FormattedOrJoinedAndOnlyForHumans)
{
    const auto formatted = [](int32_t to) {
        const int args[1] = {7185};
        he_TownHooks.messageBox(to, 7183, args, 1, 1528);
    };
    const auto joined = [](int32_t to) {
        const int args[2] = {7186, 7187};
        he_TownHooks.messageBox(to, -1, args, 2, 1528);
    };
    EXPECT_EQ(boxOf(formatted, spieler), "Die Stadt w\xc3\xa4" "chst.");
    EXPECT_EQ(boxOf(joined, spieler), "Zu wenig Brot. Zu wenig Holz.");
    EXPECT_EQ(boxOf(formatted, rivale), "") << "a computer person gets no box";
}

}  // namespace
