// The camera scripts the menus run and wait for, and the cutscene sky, in the
// least form the menus need until the cutscenes are built.
#pragma once
#include <cstdint>

// Loads and starts a script file (a name under the scripts folder); its state
// for cut_WaitScript, -1 when it could not be loaded.
int32_t cut_RunScript(const char* file);
// Runs frames with cut_WaitFlags until the script of that state has ended.
void cut_WaitScript(int32_t state);
// The sky of the current universe with one layer of the named texture; the
// previous cutscene sky goes first.
void cut_SetSky(const char* name);
void cut_RemoveSky();
// The sky texture cut_SetSky last set, "" after cut_RemoveSky.
const char* cut_SkyName();
