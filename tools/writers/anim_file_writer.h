// Builds the two animation files for tests: object key-frame animations
// (.oam: magic, key count, play flags, a typed array of 88-byte keys) and
// vertex animation streams (.baf: a code stream of header, frames and end).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "units/d3/d3_types.h"

struct OamKey {
    int32_t duration = 1;               // 3-tick units
    D3Vector position = {0, 0, 0};
    D3Vector rotation = {0, 0, 0};
};

struct OamDesc {
    uint32_t magic = 0x3A610001u;
    int32_t keyCount = -1;              // declared count; -1: the keys written
    int32_t playFlags = 0;
    int32_t arrayCount = -1;            // the array's element count; -1: the keys written
    int32_t elementSize = 88;
    std::vector<OamKey> keys;
};

struct BafDummy {
    std::string name;                   // empty: no name code
    D3Vector position = {0, 0, 0};
    D3Vector rotation = {0, 0, 0};
};

struct BafFrame {
    int32_t stamp = 0;
    std::vector<D3Vector> vertices;
    int32_t declaredVertices = -1;      // the part's vertex count; -1: the vertices written
    std::optional<D3Vector> root;       // written with a zero rotation unless rootRotation is set
    D3Vector rootRotation = {0, 0, 0};
    std::vector<BafDummy> dummies;
};

struct BafDesc {
    bool start = true;                  // the leading code 48
    std::optional<uint32_t> version;
    int32_t frameCount = -1;            // -1: the frames written
    std::optional<int32_t> dummyCount;
    std::optional<int32_t> fixedVertices;
    std::optional<int32_t> loopStart, loopEnd;
    std::vector<BafFrame> frames;
    bool end = true;                    // the closing code 47
};

std::vector<uint8_t> oamw_Build(const OamDesc& desc);
std::vector<uint8_t> bafw_Build(const BafDesc& desc);
// A stream of frames frames over vertices vertices: vertex v of frame f at (v + f, v, 0); stamps 0, 1, 2 ...
BafDesc bafw_Simple(int frames, int vertices);
bool animw_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
