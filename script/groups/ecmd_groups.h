// The script command groups of the game: objects, camera, lights and particles;
// characters; sound. Registered after the base group, in this order.
#pragma once
#include <cstdint>

// Each registers its commands; 1 when all were registered.
int32_t ecmd_RegisterObjectCommands();
int32_t ecmd_RegisterCharacterCommands();
int32_t ecmd_RegisterSoundCommands();
// All three in order, and the record-freed hooks of the engine, the characters and
// sound (the script handles of a freed record end with it).
int32_t ecmd_RegisterGameCommands();
void ecmd_InstallRecordHooks();

// The engine's no-textures switch as SetNoTextures leaves it.
uint8_t ecmd_NoTextures();
