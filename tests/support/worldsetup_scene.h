// A town scene held in memory for the world set-up suites: nodes with names, types,
// parents, positions (world = the sum along the parent chain), binding words, flags,
// mesh corners and light values; a 64-cell floor with its texture map and layer names;
// super maps whose cells start from the floor (road layer 6, else 0) and a straight-line
// path search. Installed into d3_ModelHooks; a scene file loads when its path has a
// builder registered.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct WsNode {
    std::string name;
    int type = 4;
    uint32_t parent = 0;
    std::vector<uint32_t> kids;
    float pos[3] = {0, 0, 0};
    float rot[3] = {0, 0, 0};
    int32_t binding = -1;
    int32_t bound = -1;
    int klasse = -1;
    uint32_t flags = 0;
    bool cluster = false;
    bool mesh = false;
    float mn[3] = {0, 0, 0}, mx[3] = {0, 0, 0};
    std::vector<float> light;   // 8 x 14 for lights
    int universe = 0;
    bool alive = true;
};

struct WsSuperMap {
    int size = 0;
    std::vector<int> occ;
};

struct WsScene {
    std::vector<WsNode> nodes{WsNode{}};    // handle = index; 0 none
    int current = 0;
    // The town floor.
    int floorSize = 64;
    std::vector<uint8_t> tex = std::vector<uint8_t>(64 * 64, 0);
    std::string layers[8] = {"gras", "erde", "stein", "sand", "wiese", "fels", "moos", "kies"};
    float cell = 10.0f;
    bool hasFloor = true;
    int townSuperMap = 0;       // cells of the town's own super map, 0 none
    std::vector<WsSuperMap> maps{WsSuperMap{}};
    int liveMaps = 0;
    int universeFlags = 0;
    int clusterBuilds = 0;
    int floorRefreshes = 0;
    // Scene files by path.
    std::vector<std::pair<std::string, std::function<void(WsScene&)>>> files;

    uint32_t add(const std::string& name, int type, uint32_t parent = 0, float x = 0, float y = 0, float z = 0);
    void corners(uint32_t node, float x0, float y0, float z0, float x1, float y1, float z1);
    uint32_t find(const std::string& name) const;
    std::vector<uint32_t> named(const std::string& name) const;
    void world(uint32_t node, float out[3]) const;
    int roadLayer() const;
};

// The live scene (one per process); install() fills d3_ModelHooks, reset() empties both.
WsScene& ws();
void ws_Install();
void ws_Reset();
