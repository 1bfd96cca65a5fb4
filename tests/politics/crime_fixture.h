// The laws' tiny town with the crime services: raw action-event and cutscene requests
// caught as their commands run, crimes put into the store, money and items given.
#pragma once
#include "tests/politics/pol_fixture.h"

#include <array>
#include <vector>

#include "politics/core/gs_tables.h"

struct GebaeudeInst;

class CrimeTest : public PolTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs the queue until nothing is left to send.
    void Drain();
    // A crime record put into the store directly: its record index.
    int Crime(int law, int32_t perpetrator, int state = 1, int days = 10, int32_t victim = -1);
    // Evidence of the holder on a crime.
    void Evidence(int32_t holder, int recordIndex);
    // Cash of a person (money objects).
    void Money(const Spieler* s, int32_t amount);
    // A carried item, active for the minutes given (since now), aimed at a target.
    ObjektInst* Item(const Spieler* s, int kind, bool active, int32_t minutes, int32_t target = -1);
    // A building owned by the person.
    GebaeudeInst* Building(const Spieler* owner);
    // Sets a law's value through its command.
    void Law(int index, int32_t value);

public:
    // The action-event requests (248 bytes) and cutscene requests (276 bytes) run.
    std::vector<std::array<uint8_t, 248>> events;
    std::vector<std::array<uint8_t, 276>> cutscenes;
};
