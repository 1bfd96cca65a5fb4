/*
 * Gives each test a fresh directory, its own registry file and a null display device with the quad
 * renderer open on it. SetUp opens the log first, and TearDown closes the renderer before the
 * display.
 */
#include "tests/d2/d2_env.h"

#include <cstdio>
#include <cstring>

#include "base/display.h"
#include "platform/regstore.h"
#include "tests/base_io/log_capture.h"
#include "tests/support/null_display.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"
#include "units/d3/d3_device.h"

void D2Env::SetUp() {
    logcap_Open();
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = logcap_FreshDir((std::string(t->test_suite_name()) + "_" + t->name()).c_str());
    rs_SetPath((dir + "registry.txt").c_str());
    ASSERT_NO_FATAL_FAILURE(nulldisp_Open(d8_DefaultCaps()));
    dev = d3d_Device;
    gfx_Caps = {0, 0, 1024};
    plyshp_Compress = 1;
    ASSERT_TRUE(plyshp_Open());
    d2_SetClip(0, 0, 640, 480);
    std::memset(shp_KeyColor, 0, 3);
    // Empties the log of what the setup wrote.
    logcap_Take();
}

void D2Env::TearDown() {
    plyshp_Close();
    gfx_ReleaseRenderToSurface();
    nulldisp_Close();
    rs_SetPath(nullptr);
}

bool d2t_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector skips the write and still leaves an empty file.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}
