// Scene files (.ed3) and object group files (.ogr): the universe's camera
// name, light environment, object tree, floor and events.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

struct VfsFile;

// Version words: the writer writes the newest, the readers take the oldest and later.
enum : int32_t { D3SF_VERSION = 980156603, D3SF_OLDEST = 980156427 };
// Deepest child nesting the reader follows; deeper files are refused.
enum { D3SF_MAX_DEPTH = 64 };
// Name of the hidden object that stands in for an unsaved root with saved children.
extern const char d3_PlaceholderName[];

typedef void (*D3SceneProgress)(int stage, int done, int total);

// Reads into the current universe. With an open file it reads from it and leaves it open.
// 0 for a foreign version word, a file that cannot be opened or a damaged file (whatever
// this call read is then disposed of again; the universe keeps what it had).
bool d3_LoadScene(const char* path, VfsFile* file, D3SceneProgress progress);
void d3_SaveScene(const char* path, VfsFile* file);
// The first object read, or null; a damaged file gives null and leaves nothing behind.
D3SceneObject* d3_LoadGroup(const char* path, VfsFile* file, D3SceneObject* parent);

// One object record; rd_object gives the first object of the list read (null for a
// placeholder that holds nothing, and on damage, which then also disposes of the list).
D3SceneObject* rd_object(VfsFile* file, D3SceneObject* parent, int32_t version, int prepareTextures);
void wr_object(VfsFile* file, D3SceneObject* object);
