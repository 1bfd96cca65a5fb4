// The base command group of the script interpreter and the game's callbacks.
#pragma once
#include <cstdint>

// Registers the 16 base commands; 1 when all were registered.
int32_t ecmd_RegisterBaseCommands();

// Callbacks that the game hands to scripts (through main's arguments): the integer that
// scripts pass to CallUserFunction / CallUserFunctionExtended. 0 when the table is full.
int32_t ecmd_RegisterUserFunction(void (*fn)(int32_t value));
int32_t ecmd_RegisterUserFunction2(void (*fn)(int32_t a, int32_t b));
void ecmd_UnregisterUserFunction(int32_t callback);
