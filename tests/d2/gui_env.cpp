/*
 * Opens the 2D interface on a generated graphics file before each test, closes it afterwards, and
 * reads queued quads back as plain values. Setup zeroes the mouse and empties the queue and the
 * log, so a test sees only what it caused. The quad helpers index the queue without a bounds
 * check, so callers must know that the quad exists.
 */
#include "tests/d2/gui_env.h"

#include <cmath>

#include "base/timebase.h"
#include "platform/paths.h"
#include "tests/base_io/log_capture.h"
#include "tests/support/gui_gfx.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"

void D2Gui::SetUp() {
    D2Env::SetUp();
    tb_Tick.store(1);
    path_MakeDir((dir + "gfx").c_str());
    ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", gg_Build()));
    ASSERT_EQ(d2_Open(nullptr, 640, 480, dir.c_str(), "gui.gfx"), 1);
    ASSERT_EQ(d2_Font.font, GG_FONT) << "\"_FONT\" is selected at open";
    d2_MouseX = d2_MouseY = 0;
    d2_CursorHidden = 0;
    d2_FocusIcon = -1;
    plyshp_QueueLength = 0;
    logcap_Take();
}

void D2Gui::TearDown() {
    d2_Close();
    D2Env::TearDown();
}

QuadBox d2t_QuadBox(int i) {
    const PlyQuad& q = plyshp_Queue[i];
    // Vertices 0 and 4 are opposite corners. Adding half a pixel turns a stored 199.5 into 200.
    return {(int)std::lround(q.v[0].x + 0.5f), (int)std::lround(q.v[0].y + 0.5f), (int)std::lround(q.v[4].x + 0.5f),
            (int)std::lround(q.v[4].y + 0.5f)};
}

uint32_t d2t_QuadTint(int i) { return plyshp_Queue[i].v[0].color & 0xFFFFFFu; }

int d2t_QuadShape(int i, PlyBank* bank) {
    const PlyQuad& q = plyshp_Queue[i];
    for (int n = 0; bank && n < bank->count; n++) {
        const PlyShape* s = bank->shapes[n];
        // Shapes can share a texture, so the texture only narrows the search and the first
        // corner's u and v decide.
        if (s->coordCount < 1 || !s->coords[0].tile || s->coords[0].tile->texture != q.texture) continue;
        if (std::fabs(s->coords[0].u - q.v[0].u) < 1e-4f && std::fabs(s->coords[0].v - q.v[0].v) < 1e-4f) return n;
    }
    return -1;
}
