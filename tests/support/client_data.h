// A folder a client can start in: the program beside game.INI (windowed,
// sound off, GfxPath and GamePath on the folder), the GUI graphics file and
// the prototype files.
#pragma once
#include <string>

// Writes the data into folder (ending in '/'); extraIni is appended to game.INI,
// sound switches sound and weather sound on. The start's loading form
// (forms/Misc/Loading_main) is written too. False when a file could not be written.
bool cdata_Write(const std::string& folder, const std::string& extraIni = "", bool sound = false);
// Hard-links the program into folder (a copy where no link can be made).
bool cdata_PlaceProgram(const std::string& program, const std::string& folder);
