// Object clusters: the meshes of a universe in a quadtree over the ground
// plane, culled box by box before the frame's per-mesh tests.
#pragma once
#include "units/d3/d3_types.h"

struct D3ClusterLink {
    D3SceneObject* object;
    D3ClusterLink* next;
};

struct D3Cluster {
    D3Cluster* children[4];
    D3Vector boxMin;
    D3Vector boxMax;
    int32_t count;
    int32_t threshold;          // root only
    int32_t depth;              // greatest depth, root only
    D3ClusterLink* first;
    D3ClusterLink* last;
    uint32_t mask;              // root only
};

// root null: the whole current universe.
D3Cluster* d3_ClusterCreate(D3SceneObject* root, uint32_t mask, int threshold, int depth);
void d3_ClusterAdd(D3SceneObject* object, D3Cluster* cluster);
void d3_ClusterRemove(D3SceneObject* object, D3Cluster* cluster);
void d3_ClusterCull(D3Cluster* cluster, D3SceneObject* camera, uint32_t frame);
void d3_ClusterFree(D3Cluster* node);
