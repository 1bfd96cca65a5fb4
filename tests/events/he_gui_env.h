// The event suites that show things: the model of he_env with the 2D interface on a
// null device, the bar form and the message-box forms, and a stand-in 3D scene for
// the icons whose nodes are plain numbers with positions and heights.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "tests/d2/form_env.h"
#include "tests/events/he_env.h"

// Writes forms/Panel/Event_Leiste and the seven message-box forms under dir.
bool heg_WriteForms(const std::string& dir);

struct HegNode {
    float pos[3];
    float low, high;
    bool live = true;
    bool icon = false;
    const char* model = "";
    int shown = 1;
};
// The stand-in scene: nodes by number; installed into d3_EventHooks.
struct HegScene {
    std::map<uint32_t, HegNode> nodes;
    uint32_t next = 100;
    int universe = 0;
    uint32_t add(float x, float y, float z, float low, float high);
    std::vector<uint32_t> icons() const;     // live icon nodes in creation order
};
extern HegScene heg_Scene;
void heg_InstallScene();
void heg_RemoveScene();

class HeGui : public D2FormEnv {
protected:
    void SetUp() override;
    void TearDown() override;
    HeEvent* box(int flags = 0, int32_t icon = 23, int32_t personId = -2, const char* text = "Nachricht");
    TinyTown town;
    int32_t spieler = -1, rivale = -1, meister = -1;
};
