/*
 * Lays a virtual file system over the test's folder on top of the GUI fixture and scripts input
 * through the input module's globals. Setup and teardown both clear the mouse and key state, so
 * one test's input does not reach the next.
 */
#include "tests/d2/form_env.h"

#include <cstring>

#include "base/input.h"
#include "base/texts.h"
#include "base/vfs.h"
#include "platform/paths.h"
#include "tests/base_io/log_capture.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d3/d3_pick.h"

void D2FormEnv::SetUp() {
    D2Gui::SetUp();
    path_MakeDir((dir + "forms").c_str());
    vfs_exit(0);
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    std::memset(&in_Mouse, 0, sizeof in_Mouse);
    std::memset(in_Keys, 0, sizeof in_Keys);
    in_Key = 0;
    in_ClickTaken = 0;
    d2_CursorFollow = 1;
    d2_TexturePick = d3_PickTexturePoint;
    logcap_Take();
}

void D2FormEnv::TearDown() {
    for (int i = 0; i < labels; i++) {
        txt_Text[i] = nullptr;
        txt_Label[i][0] = 0;
    }
    d2_TexturePick = d3_PickTexturePoint;
    std::memset(&in_Mouse, 0, sizeof in_Mouse);
    in_Key = 0;
    vfs_exit(0);
    D2Gui::TearDown();
}

void D2FormEnv::writeForm(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(d2t_WriteFile(dir + "forms/" + name + ".form", bytes));
    vfs_exit(0);
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
}

void D2FormEnv::setLabel(int id, const char* label, const char* text) {
    // The pointer itself is stored, so text must stay valid until TearDown sets the entry back to
    // null.
    txt_Text[id] = text;
    std::snprintf(txt_Label[id], TXT_LABEL_SIZE, "%s", label);
    // One past the highest id set: id 4 makes it 5, and TearDown clears 0 to 4.
    if (id + 1 > labels) labels = id + 1;
}

void D2FormEnv::frame(int x, int y) {
    in_Mouse.x = (int16_t)x;
    in_Mouse.y = (int16_t)y;
    d2_HandleInput();
}
