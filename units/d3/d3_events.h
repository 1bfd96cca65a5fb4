// Scene events of objects and universes: named events with a text each,
// registered with a handler that the program's provider hands out.
#pragma once
#include "units/d3/d3_types.h"

struct VfsFile;

typedef int (*D3EventHandler)(void* owner, int id, const char* text, int zero);
// Gives the handler to store for an event read from a scene file.
typedef D3EventHandler (*D3EventProvider)(void* owner, int id, const char* text);

enum { D3E_NONE = 0, D3E_TEST = 1, D3E_ZOOM_IN_OBJECT = 2, D3E_ZOOM_OUT_OBJECT = 3, D3E_SCENE_ENTER = 4,
       D3E_SCENE_EXIT = 5, D3E_SCENE_SUPERVISOR = 6, D3E_EVENTS = 7 };

struct D3EventEntry {
    D3EventHandler handler;
    char text[128];
};

struct D3EventTable {
    D3EventEntry entries[D3E_EVENTS];
};

// Frees a table; null is ignored.
void d3e_FreeTable(D3EventTable* table);
int d3e_EventFromName(const char* name);
const char* d3e_EventName(int id);
int d3e_RegisterEvent(D3SceneObject* object, int id, D3EventHandler handler, const char* text);
int d3e_RegisterSceneEvent(D3Universe* universe, int id, D3EventHandler handler, const char* text);
// Null restores the provider that hands out a handler doing nothing.
void d3e_SetHandlerProvider(D3EventProvider provider);
void d3e_WriteEvents(VfsFile* file, const D3EventTable* table);
// 0 when the table ends early.
int d3e_ReadObjectEvents(VfsFile* file, D3SceneObject* object);
int d3e_ReadSceneEvents(VfsFile* file);
// Calls the handler of an event of a table with its text; 0 when none is set.
int d3e_FireEvent(const D3EventTable* table, void* owner, int id);
