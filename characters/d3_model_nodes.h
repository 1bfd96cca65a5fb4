// The game model's scene entries on light objects and on the town's visibility
// cluster: the light values of a light as one table, the nodes marked for the
// cluster, the cluster built over the current universe, nodes leaving it, freeing it.
#pragma once

struct D3Cluster;
struct D3SceneObject;

// The cluster the last createCluster built (null before, after freeCluster and when
// the universe held no marked mesh); the frame culls the town with it.
extern D3Cluster* d3mb_Cluster;

// Fills those entries of d3_ModelHooks (d3mb_Install).
void d3mb_FillNodeHooks();
// A freed object leaves the cluster (the binding's notice of freed objects).
void d3mb_NodeGone(D3SceneObject* object);
// Frees the cluster (d3mb_Remove).
void d3mb_FreeNodes();
