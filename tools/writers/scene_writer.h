// Scene (.ed3) and group (.ogr) files for tests, written in any version of the
// format from 980156427 on, each field only from the version that has it.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SwLightSlot {
    float radius = 100.0f, intensity = 1.0f, falloff = 1.0f;
    float colour[3] = {255.0f, 255.0f, 255.0f};
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[3] = {0.0f, 0.0f, 0.0f};
    float factor = 0.3f;
    int32_t integer = 15;
};

struct SwObject {
    bool saved = true;
    std::string name;
    int32_t ownerId = 0, ownerKind = 0;
    int32_t type = 2;                   // as stored (an old file's type numbering below 980156582)
    bool hidden = false;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[3] = {0.0f, 0.0f, 0.0f};
    bool extras = false;
    float extra1[3] = {0.0f, 0.0f, 0.0f};
    float extra2[3] = {0.0f, 0.0f, 0.0f};
    float pairs[10][2][3] = {};         // groups, cameras: stored (position, angles) pairs
    float radius = 0.0f;                // points
    std::vector<std::string> meshes;    // mesh: the level names (from 980156580 only the first is written)
    bool castsShadow = false;
    uint8_t flagsC = 0;
    SwLightSlot light;                  // lights: the current values
    std::vector<SwObject> children;
    std::vector<std::pair<std::string, std::string>> events;
};

struct SwFloor {
    std::string name;
    int32_t n = 0;                      // embedded maps of n x n (from 980156589)
    std::vector<uint8_t> heights, texture;
    int32_t elementSize = -1;           // stored element size of the height map; -1: n
    int32_t regions = 0;                // water regions written
    std::vector<uint8_t> water;         // their water map (n x n); empty writes zeros
    std::string regionTexture;          // the regions' texture, empty none
    std::string textureName;
    std::vector<std::string> layers;    // up to 8
    float cell = 10.0f, scale = 1.0f;
    float origin[3] = {0.0f, 0.0f, 0.0f};
};

struct SwScene {
    int32_t version = 980156603;
    std::string camera = "MegaCam";
    float ambient[3] = {100.0f, 110.0f, 120.0f};
    float second[3] = {1.0f, 2.0f, 3.0f};
    int32_t sceneValue = 0;
    uint32_t fogColour = 0x102030;
    float fogStart = 100.0f, fogEnd = 900.0f;
    float presetAmbient[7][3] = {};     // preset i's ambient colour; its second colour is (i, i, i)
    std::vector<SwObject> roots;
    int32_t rootCount = -1;             // -1: the number of roots
    bool withFloor = false;
    SwFloor floor;
    std::vector<std::pair<std::string, std::string>> events;
    bool presetsFromScene = false;      // every light preset: the ambient, second colour and fog above
};

std::vector<uint8_t> scw_Scene(const SwScene& scene);
// One object record (with its children) as the given version writes it.
std::vector<uint8_t> scw_Record(const SwObject& object, int32_t version);
// A group file: from 980156590 a count and the records, before it the first record only.
std::vector<uint8_t> scw_Group(const std::vector<SwObject>& objects, int32_t version);
// Objects nested depth levels deep (each the only child of the one before).
SwObject scw_Chain(int depth);
