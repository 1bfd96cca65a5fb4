/*
 * Keeps one folder path in a static buffer and looks its node up afresh on each call, so no node
 * is cached.
 */
#include "units/d3/d3_scenedir.h"

#include <cstdio>

#include "base/vfs.h"

namespace {
char sceneDir[VFS_NAME_MAX];
}

void d3_SetSceneDir(const char* path) { std::snprintf(sceneDir, sizeof sceneDir, "%s", path ? path : ""); }

const char* d3_GetSceneDir() { return sceneDir; }

VfsDir* d3_SceneDirNode()
{
    VfsDir* root = vfs_Root();
    if (!root || !sceneDir[0]) return root;
    VfsDir* d = vfs_FindDir(sceneDir, root);
    return d ? d : root;
}
