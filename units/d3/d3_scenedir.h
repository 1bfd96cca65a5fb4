// The 3D data folder of the virtual file system: meshes, texture sets and
// object animations are searched below it.
#pragma once

struct VfsDir;

void d3_SetSceneDir(const char* path);
const char* d3_GetSceneDir();
// The folder's node, or the root when it is not set or not found.
VfsDir* d3_SceneDirNode();
