// Builds .bgf mesh files (the chunk stream the engine reads) for tests, with
// small ready meshes: a cube, a tree in two levels of detail and an animated
// body with attachment points.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BgfMaterial {
    std::string base, bump, env;        // written only when not empty
    uint8_t alphaType = 0, alphaValue = 0, colorKey = 0, noMipmap = 0, scrollX = 0, scrollY = 0;
    float uTile = 1.0f, vTile = 1.0f, uOffset = 0.0f, vOffset = 0.0f, rotate = 0.0f;
};

struct BgfFace {
    int32_t v[3];
    float u[3] = {0.0f, 0.0f, 0.0f};
    float w[3] = {0.0f, 0.0f, 0.0f};    // v coordinates
    int32_t material = 0;               // -1: none
};

struct BgfMesh {
    std::vector<float> xyz;             // 3 floats a vertex, file coordinates
    std::vector<BgfFace> faces;
    int32_t declaredFaces = -1;         // NUM_FACES as written; -1 writes the real count
};

struct BgfPoint {
    std::string name;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[3] = {0.0f, 0.0f, 0.0f};
};

struct BgfDesc {
    bool leadInt = true;                // code 1 and an int before everything else
    int spaceFlags = -1;                // SPACE byte; -1 writes none
    bool spaceFirst = false;            // SPACE before the leading int (it then does not count as animated)
    std::vector<BgfMaterial> materials;
    std::vector<BgfMesh> meshes;        // each one MESH chunk of one OBJECT
    std::vector<BgfPoint> points;
    std::vector<uint8_t> extraTop;      // raw bytes at the top level, before the materials
    std::vector<uint8_t> trailer;       // raw bytes behind the stream (further top-level chunks)
    int32_t lengthDelta = 0;            // added to the stored stream length
};

std::vector<uint8_t> bgfw_Build(const BgfDesc& desc);
bool bgfw_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A cube of edge 2 x half around the origin: 8 vertices, 12 faces, one material.
BgfDesc bgfw_Cube(float half = 1.0f, const std::string& texture = "wall.bmp");
// A tree of two meshes (trunk and crown) with two materials; low gives fewer faces.
BgfDesc bgfw_Tree(bool low);
// An animated body (SPACE flag 2) with corners sharing positions and three attachment points.
BgfDesc bgfw_Body();
// A flat grid of columns x rows quads (two faces each) sharing its vertices.
BgfDesc bgfw_Grid(int columns, int rows);
