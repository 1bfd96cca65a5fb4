// Binding of 3D scene nodes to the game model: a node named after a prototype ("ob_",
// "gb_" and the prototype's name) gets a binding word, the thing it shows and a class.
#pragma once
#include <cstdint>

enum : int { F3_OBJEKT = 1, F3_GEBAEUDE = 2 };

// 1 when the node's name binds it to an object or building prototype, else 0.
int f3_BindSceneNode(uint32_t node);
// Names the node after the thing (kind 1 an object, 2 a building instance) and binds it.
int f3_NameSceneNode(uint32_t node, void* thing, int kind);
// Binding callback of a new town scene: building nodes become buildings without owner.
int f3_init(uint32_t node);
// A node without a bound thing takes the one of its nearest ancestor that has one.
int init_InheritUser(uint32_t node);
// Removal callback of bound nodes.
void init_OnNodeRemoved(uint32_t node);
