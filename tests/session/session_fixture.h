// The session suites: a start town written as a .CTY under a temporary game
// folder, the spine's hooks, scripted turn ends and a record of the payments
// from nobody and the boxes shown.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

struct SessionPayment {
    int32_t receiver;
    int32_t amount;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Builds the town with the number of humans and writes it as gamedata/cities/Testdorf.CTY.
    void writeStartFile(int humans = 0);
    // A new single-player game's player set-up.
    static void newPlayer();
    std::string root;

public:
    // Turn ends: each turn runs this many frames, then asks for the round end;
    // the turn of this number (1 the first) ends the session instead.
    static int s_framesPerTurn;
    static int s_stopAtTurn;
    static int s_turns;
    static int s_frames;
    static std::vector<int32_t> s_turnRounds;     // roundNumber at each turn
    static std::vector<int32_t> s_turnMoney;      // the current player's money at each turn
    static std::vector<uint8_t> s_turnModes;      // the mode byte at each turn
    static std::vector<SessionPayment> s_payments;
    static std::vector<std::string> s_boxes;
    static void (*s_onTurn)(int turn);
};
