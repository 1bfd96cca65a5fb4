// The engine on a recording device over a fresh data folder (objects/ and
// animations/ below it), with the error log written to that folder so tests
// can read what a call reported, and mesh builders that keep their vertex
// data (positions, faces, texture coordinates) for picking and placement.
#pragma once
#include <string>
#include <vector>

#include "tests/d3frame/frame_fixture.h"

class AnimTest : public FrameTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Mounts the folder again, so that files written since are seen.
    void remount();
    bool write(const std::string& relative, const std::vector<uint8_t>& bytes);
    // The error log since the last call.
    std::string takeLog();
    std::string root;
    size_t logSeen_ = 0;
};

// A listed stock mesh from local vertices and triangles (one material, texture may be null).
D3StockMesh* anim_Stock(const char* name, const std::vector<D3Vector>& vertices, const std::vector<int>& triangles,
                        const std::vector<float>& uvs, D3TextureEntry* texture);
// A box from lo to hi (8 vertices, 12 faces).
D3StockMesh* anim_Box(const char* name, D3Vector lo, D3Vector hi, D3TextureEntry* texture = nullptr);
// A quad in the plane z = 0 from (-h, -h) to (h, h), u to the right and v down, facing -z.
D3StockMesh* anim_Quad(const char* name, float h, D3TextureEntry* texture);
// A point object (radius r) under the root group "points" (points are not linked at the root).
D3SceneObject* anim_Point(const char* name, D3Vector position, float radius = 0.0f);
// A linked root mesh object showing the stock mesh (null parent) or a child of parent.
D3SceneObject* anim_Mesh(const char* name, const char* stock, D3Vector position, D3SceneObject* parent = nullptr);
