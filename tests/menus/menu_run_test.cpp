// The real client in a folder of its own, driven by an input script: Escape in
// the main menu ends the program with status 0, a closing message likewise.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/client_data.h"
#include "tests/support/client_run.h"
#include "tests/support/form_writer.h"
#include "tests/support/proto_writer.h"

namespace {

TEST(MenuRun, EscapeInTheMainMenuEndsTheProgram)
{
    const std::string dir = pw_TempFolder("menus_run");
    ASSERT_TRUE(cdata_Write(dir));
    std::filesystem::create_directories(dir + "forms/MENU");
    FormwWindow w;
    w.x = 250;
    w.y = 80;
    w.w = 300;
    w.h = 400;
    const std::vector<uint8_t> form = formw_Build(0, {w});
    std::ofstream(dir + "forms/MENU/MAIN_MENU.form", std::ios::binary)
        .write(reinterpret_cast<const char*>(form.data()), std::streamsize(form.size()));
    ASSERT_TRUE(cdata_PlaceProgram(OST_CLIENT_TL, dir));
    struct Case {
        const char* script;
        const char* says;       // in the output, "" for nothing
    } cases[] = {
        {"wait form MENU\\MAIN_MENU\nwait frames 3\nshot menu.bmp\nkey esc\n", ""},
        {"wait frames 3\nclose\n", ""},
    };
    for (const Case& c : cases) {
        const ClientRun r = crun_Start(dir, c.script, 120);
        EXPECT_EQ(r.status, 0) << c.script << r.output;
        EXPECT_EQ(r.output.find("left allocated"), std::string::npos) << r.output;
        if (*c.says) {
            EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        }
    }
    EXPECT_EQ(std::filesystem::file_size(dir + "menu.bmp"), 54u + 800u * 600u * 3u) << "the frame was saved";
    std::filesystem::remove_all(dir);
}

}  // namespace
