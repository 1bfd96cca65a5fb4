// The disaster suites' model: the event-type town with texts for the messages, the
// voices and scripts recorded, buildings and figures placed for the scene's questions
// (positions by handle), and the clock run minute by minute through the time command.
#pragma once
#include <string>
#include <vector>

#include "tests/events_types/ht_env.h"

class DisasterEnv : public HtEnv {
protected:
    void SetUp() override;
    void TearDown() override;
public:
    // The texts the handlers format (each names its identifier: "T7088 %1N ...").
    static void texts();
    // Positions of building nodes (handle 1000 + table index) and figures (handle
    // 2000 + person index) in the x-z plane; placing gives each its handle.
    static void placeBuilding(GebaeudeInst* g, float x, float z);
    static void placeFigure(uint16_t person, float x, float z);
    // Puts a request through command 28 and runs the commands.
    void put(const HeRequest& r);
    // The clock moved on minute by minute (each a time command), commands run.
    void minutes(int n);
    // The live event of a type (the first), null none.
    static HeEvent* first(int type);
    // The text of the n-th message box (pool order), "" none.
    static std::string boxText(int n);
    int boxes();
    static std::vector<std::string> voices;
    static std::vector<std::string> scripts;    // tags started
    static std::vector<std::string> stopped;    // tags stopped
    static std::vector<int> weatherHours;
    static std::vector<int> walking;            // person indexes whose figure walks
};
