// The location scripts of the persons in the shown building: each present person
// plays a script by his role there, in a numbered variant of its own.
#pragma once
#include <cstdint>

struct EvtScript;
struct GebaeudeInst;
struct Spieler;

enum { SV_SCRIPT_VARIANTS = 8, SV_SCRIPT_TICKS = 500 };

// Frame step: roles chosen, scripts started and stopped for the building.
void sv_UpdateLocationScripts(GebaeudeInst* building);
// Loads a script by name from the scripts folder and starts it for the person's
// character (owner, figure name "sp_<id>"); null when it did not start.
EvtScript* sv_StartPersonScript(const Spieler* person, const char* name);
// The role of a present person in the building ("" none) and whether it is taken.
bool sv_LocationRole(const Spieler* person, const GebaeudeInst* building, char* role, int size);
// The first free variant of a role among the present persons' scripts (8 all taken).
int sv_RoleVariant(const char* role);
// The path of a role's script in the location folder.
void sv_LocationScriptPath(const char* folder, const char* role, int variant, char* out, int size);
