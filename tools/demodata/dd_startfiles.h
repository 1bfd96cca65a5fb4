// The world the town start files are made in, also for reading them back: the
// generated tables, the 3D engine on the null device with the model's scene hooks,
// the generated folder as the file system and loop-back commands; the savegame's
// offices section of a new town and its town scene section (the engine's scene file).
#pragma once
#include <string>

// Opens it on a generated folder; false with a message naming the source at fault.
bool dd_OpenWorld(const std::string& outDir, std::string* error);
// Empties the model and the town universe and resets commands, time and seed.
void dd_ResetWorld();
// Closes it again (and gives the hooks and sections back as they were).
void dd_CloseWorld();
