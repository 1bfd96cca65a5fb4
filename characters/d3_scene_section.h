// The town universe (0) as the savegame's scene section. Nodes are the handles of
// d3mb_Handle; the binding fills d3_ModelHooks' town-scene entries with these.
#pragma once
#include <cstdint>

struct VfsFile;

// Writes universe 0, each listed node carrying its owner's identifier in the file;
// the nodes' own owner words are kept. 0 on a write failure.
int d3ss_Save(VfsFile* f, const uint32_t* nodes, const int32_t* owners, int count);
// Drops the old town, reads universe 0, makes its walk grid (128 cells a side over a
// floor of 64, else 256) and calls bind for every mesh that carries an owner. 0 on a
// bad scene.
int d3ss_Load(VfsFile* f, void (*bind)(uint32_t node, int32_t owner));
// Reads the scene into the last universe and drops it again; the current universe stays.
int d3ss_Check(VfsFile* f);
