// Scenes for the frame's suites and bench, made in memory: box meshes put on
// the stock list, solid-colour textures, mesh and light objects, and a device
// (recording only, or drawing through GL into a hidden window).
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

class D8Device;
struct PlWindow;

struct FrameBox {
    D3Vector min, max;
    int material;
};

// A device for the engine: d3d_Device and dd_Caps are set. gl draws into a hidden window.
bool frame_OpenDevice(int width, int height, bool gl);
void frame_CloseDevice();

// An opaque texture entry of one colour (0xAARRGGBB); key as the texture table's.
D3TextureEntry* frame_Texture(const char* name, uint32_t argb, uint32_t key);
// A stock mesh of boxes; each material takes over one reference of its texture.
D3StockMesh* frame_BoxMesh(const char* name, const FrameBox* boxes, int boxCount, D3TextureEntry* const* materials,
                           int materialCount);
// Device meshes of the fixture's stock meshes are released here (before d3_Exit).
void frame_ReleaseMeshes();
// A linked root mesh object showing the named stock meshes as its levels of detail.
D3SceneObject* frame_Mesh(const char* name, const char* const* levels, int levelCount, D3Vector position);
// A linked root light; the name's first letter gives its kind (p directed, r flickering, s shadow).
D3SceneObject* frame_Light(const char* name, D3Vector colour, float intensity, float radius, float falloff,
                           D3Vector position);
