// The modal tax window: the income tax of the last 17 rounds.
#pragma once

// Opens "misc\statistics_taxes", writes a line per round and runs the frame step
// until a click on the window, Escape or the right button closes it. Without the
// form or a frame step nothing is shown (logged).
void stat_ShowTaxWindow();
