// A tiny town's model with the offices and laws installed, a few persons made to
// order, and the message boxes the notices queue, caught as command 28 runs.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "world/gm_records.h"

// One queued message box: receiver, text, category, flags, voice and quick jump.
struct PolBox {
    int32_t receiver;
    std::string text;
    int32_t category;
    int flags;
    std::string voice;
    int32_t building, contact;
};

class PolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A new person of the kind (6 a human of this machine) with offices as given.
    Spieler* Person(int kind, int officeType = 0, int highestOffice = 0);
    // Makes the person this machine's current player.
    void Local(const Spieler* s);
    // The boxes queued since the last call.
    std::vector<PolBox> Boxes();
};

// Installs a text for an identifier (kept until the test ends).
void pol_Text(int id, const char* text);
// Opens a seat for applications with the applicants counted so far.
void pol_Open(int record, int applicants = 0);
