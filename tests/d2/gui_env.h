// The 2D interface opened on the GUI fixture's graphics file over a null
// device of 640 x 480, for the suites of objects, windows, fonts and cursor.
#pragma once
#include <string>

#include "tests/d2/d2_env.h"

class D2Gui : public D2Env {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The rectangle of a queued quad: left, top, right, bottom in pixels.
struct QuadBox { int left, top, right, bottom; };
QuadBox d2t_QuadBox(int i);
// The tint (red, green, blue) of a queued quad.
uint32_t d2t_QuadTint(int i);
// The shape of the bank that a queued (unclipped) quad shows, -1 none.
struct PlyBank;
int d2t_QuadShape(int i, PlyBank* bank);
