// Cutscene services that present: each returns at once, with a neutral result, on a
// machine that runs the current cutscene silently.
#pragma once
#include <cstdint>

#include "hud/io_text.h"

// Rain of the cutscene (kept in cut_RainEffect); at most one.
void cut_StartRain(int density);
void cut_StopRain();
// Shows or hides every object of the form; silent: hides.
void cut_ShowForm(int32_t form, int show);
// The message box; the same on every machine, silent or not.
int cut_MessageBox(IoTextRef text, uint32_t flags);
