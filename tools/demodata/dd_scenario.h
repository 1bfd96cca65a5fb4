// Scenario saves: game states built by code on the generated set and written by the
// game's own save path. Each scenarios/<Name>.txt of the data folder is one scenario:
// a new game's world set-up, then its lines, each a step through the real command
// layer, the game clock or the day's steps.
#pragma once
#include <string>

// The save folder below the set and the digest file written beside each save.
#define DD_SAVE_FOLDER "gamedata/Saves"
#define DD_DIGEST_SUFFIX ".digest"

// Writes gamedata/Saves/<Name>.SAV and <Name>.digest (the state digest as
// "state digest <16 hex digits>") for every scenario below outDir. A bad line or a
// command the executors refuse throws DdError naming the scenario's file and line.
void dd_WriteScenarios(const std::string& dataDir, const std::string& outDir);

// Loads a save of the set below outDir (a path below it, as the game names it) into the
// model as a client does, with the program's own install, for a test to read; false with
// the error when the world or the save does not open. dd_CloseSave frees it again.
bool dd_LoadSave(const std::string& outDir, const std::string& save, std::string* error);
void dd_CloseSave();
// With no error yet, writes the loaded game as the save of slot 2 (file and name as the
// game names them; the error says when it was not written); then closes it as
// dd_CloseSave and removes the scenario save it was loaded from, with its digest.
void dd_ReplaceSave(const std::string& outDir, const std::string& scenario, const std::string& file,
                    const std::string& name, std::string* error);
