// The savegame's scene section: the town universe through the engine's town-scene
// hooks, every building's node carrying the building's identifier in the file.
#pragma once

// Sets ls_Hooks.section[LS_SEC_SCENE]; without an engine the section saves and loads
// nothing and reports failure.
void ls_InstallSceneSection();
void ls_RemoveSceneSection();
