// Readers of the animation files: object key-frame animations (.oam) and
// vertex animation streams (.baf). Bad files are refused whole with a line
// through err_Message; nothing half-read is kept.
#pragma once
#include "units/d3/d3_types.h"

enum : uint32_t { D3_OAM_MAGIC = 0x3A610001u, D3_BAF_MAX_VERSION = 0xABCD0001u };

// The object's key-frame animation from the .oam file of that name below the
// 3D data folder; play sets the active bit. Null for other objects than
// cameras and meshes, a missing or bad file.
D3ObjAnim* d3_LoadObjectAnim(const char* name, D3SceneObject* object, int play);
// The listed stream of that name, or the one read from "animations/" + path (listed at the end).
D3AnimStream* d3_LoadAnimStream(const char* path, const char* streamName, int continuousRoot);
// One .baf file into a stream that is not listed.
D3AnimStream* d3_LoadBinaryAnimStream(const char* path, const char* streamName, int continuousRoot);
