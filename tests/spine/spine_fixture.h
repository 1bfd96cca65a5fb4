// The spine's suites: a fresh command layer in loop-back with the spine's
// hooks, an empty loop stack, single player at 8:00 and a recorder of the
// frame's steps and of the message boxes shown.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/spine.h"

class SpineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Steps recorded since the last take, as "7:time 8 ...".
    static std::string takeSteps();
    static int count(int step, const char* detail = nullptr);
    static void at(int hour, int minute, int second, GameTime* out);

public:
    static std::vector<std::pair<int, std::string>> s_steps;
    static int s_boxes;
};

// Distinct loop identities for the stack tests.
MasterLoopId spt_Loop(int i);
