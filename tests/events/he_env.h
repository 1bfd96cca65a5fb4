// The event suites' model: the tiny town with the real command layer and the
// action events opened, a few test types whose handlers record their calls, and
// helpers that make requests and run command 28 as this or another machine.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "events/core/he_pool.h"
#include "tests/support/tiny_town.h"
#include "world/cm_record.h"

// Test types: 40 records its runs; 41 frees itself in its alloc handler; 22 is one of
// the types that end when the person's life is 0, 23 is not.
enum { HT_COUNT = 40, HT_SELF_FREE = 41, HT_LIFELESS = 22, HT_LIVING = 23 };

struct HeRun {
    int type;
    int32_t serial;
    int32_t state;
};
// Every run handler call of the test types, in order.
extern std::vector<HeRun> he_Runs;

HeRequest he_Req(int type, int32_t personId = -1, uint8_t flags = 0, int32_t value = -1);

// The model opened and closed as the suites' fixtures do, and their helpers.
void het_Open(TinyTown* town);
void het_Close();
HeEvent* het_Make(int type, int32_t personId = -1, uint8_t flags = 0, int32_t value = -1);
int het_Exec28(const HeRequest& r, bool own, int32_t serialSlot = 0, const std::string& texts = {});
void het_Clock(int32_t day, int hour, int minute, int second = 0);

class HeEnv : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
public:
    // he_Create, asserting nothing.
    HeEvent* make(int type, int32_t personId = -1, uint8_t flags = 0, int32_t value = -1);
    // Command 28 through its executor, as this machine's own command or another's;
    // the executor's result (0 made).
    int exec28(const HeRequest& r, bool own, int32_t serialSlot = 0, const std::string& texts = {});
    // Sets the clock by the time command.
    void clock(int32_t day, int hour, int minute, int second = 0);
    TinyTown town;
    int32_t spieler = -1, rivale = -1, meister = -1;
};

// A network game against the lockstep stand-in while it lives.
struct HeNet {
    bool up = false;
    bool open();
    ~HeNet();
};
