// Input scripts read: every command's form, and a bad line refused with its number.
#include <gtest/gtest.h>

#include "app/input_script.h"
#include "app/spine.h"

namespace {

// Only reading is tested: the test itself never calls main_InputScriptStep, so the forms, objects
// and files named in the scripts need not exist.
TEST(InputScript, ReadsTheCommandsAndRefusesBadLines)
{
    // The adjacent literals join into one script, comment and blank line included, and the load
    // gives one result for all of it. Stderr is not captured here, so a message about a refused
    // line stays visible in the test's output.
    EXPECT_TRUE(main_InputScriptLoad("# a comment\n\nwait frames 3\nwait form MENU\\MAIN_MENU\nwait time 8:30\n"
                                     "wait fade\nkey esc\nkey 57\ntype Hans\nclick 10 20\nclick 1 2 right\n"
                                     "clickobj stadt_Birkenau\nclickobj dummy_VATER 0 -20\nwait shown MENU\\CHOOSEPLAYER\n"
                                     "wait gone Handel\\Handel_PRODUKTION\n"
                                     "clickform Menu\\CHOOSECITY 2 0\nshot a.bmp\nclose\n"
                                     "wait file data/x.SAV\nwait object menu\\netlobby 4 0\nkey 16 until file data/q.SRV\n"
                                     "key enter until gone misc\\scroll_perga\n"
                                     "move 799 300\nhold right 40\nhold 203 1\nwheel 3\nwheel -2\n"
                                     "moveobj Rathaus\nmoveobj Rathaus 0 -40\nwait shows Wirtshaus\nwait camera\n"
                                     "wait onscreen ob_PERSONALBUCH\n"
                                     "clickgfx 1359\nclickgfx 1152 1239\ncamera\nclickobj sp_*\nwait shows sp_*\n"
                                     "wait minutes 1\n"
                                     "wait worker\nclickworker\nlook smoke\nlook again\n"));
    EXPECT_TRUE(main_InputScriptRunning());
    EXPECT_EQ(main_FrameHook, &main_InputScriptStep);
    // Stopping before the loop leaves no script and no hook, so the checks after each refused load
    // start from an idle state.
    main_InputScriptStop();
    EXPECT_EQ(main_FrameHook, nullptr);
    // Many entries sit just beside an accepted form: clickobj takes no offset or two, so
    // "dummy_VATER 5" fails; "hold 203 1" is read but "hold right 0" is not; wheel takes 3 and -2
    // but not 0.
    for (const char* bad : {"wait\n", "wait frames -1\n", "wait time 25:00\n", "key nokey\n", "click 10\n",
                            "clickform Menu 1\n", "jump 3\n", "shot\n", "wait shown\n", "wait gone\n",
                            "clickobj dummy_VATER 5\n", "wait file\n", "wait object Menu 1\n",
                            "wait object Menu -1 0\n", "key 16 until\n", "key 16 until file\n", "key enter until gone\n",
                            "key 16 after file x\n", "move 10\n", "hold right\n", "hold right 0\n",
                            "hold nokey 5\n", "wheel\n", "wheel 0\n", "wheel 1000\n", "moveobj\n",
                            "moveobj Rathaus 3\n", "wait shows\n", "wait onscreen\n", "clickgfx\n", "clickgfx -3\n", "clickgfx 9 8\n",
                            "wait minutes\n", "wait minutes 0\n", "wait minutes x\n", "look\n", "look north\n"}) {
        // Capture has to begin before the load that prints the message, and GetCapturedStderr ends
        // it, so each pass opens its own.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(main_InputScriptLoad(bad)) << bad;
        // Each bad script is a single line, hence the fixed number 1.
        EXPECT_NE(testing::internal::GetCapturedStderr().find("line 1 cannot be read"), std::string::npos) << bad;
        // A refused load must leave nothing running, or later frames would step a script that was
        // never accepted.
        EXPECT_FALSE(main_InputScriptRunning());
        EXPECT_EQ(main_FrameHook, nullptr);
    }
}

}  // namespace
