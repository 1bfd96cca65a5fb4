// What the interpreter needs of the game and the engine, set by the game at start-up.
// Every hook may be null; the interpreter then does without it.
#pragma once
#include <cstdint>

struct EvtHost {
  // Reads at most max bytes of a script file into buf; the count read, or -1 when it
  // cannot be opened.
  int32_t (*readScript)(const char* path, char* buf, int32_t max);
  // Warnings of the loader and the command registry.
  void (*message)(const char* text);
  // A line of the script log about a script (its name and line). Default: the error
  // handler's script channel.
  void (*scriptLog)(const char* script, int32_t line, const char* text);
  // The time base: tick counter and period in milliseconds.
  uint32_t (*tick)();
  int32_t (*tickPeriodMs)();
  // The general random generator: its next draw modulo n, for n above 0.
  int32_t (*random)(int32_t n);
  // The 3D engine's universes.
  int32_t (*currentUniverse)();
  int32_t (*selectUniverse)(int32_t number, int32_t quiet);
  // A character (handle kind EVH_CHARACTER): the building and room it is in, and its
  // script-id field.
  void (*ownerPlace)(void* character, int32_t* building, int32_t* room);
  void (*setOwnerScriptId)(void* character, int32_t id);
};

void evt_SetHost(const EvtHost* host);
const EvtHost* evt_GetHost();
