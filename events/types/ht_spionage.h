// The spying on a person (24): a shared event that its requester's machine owns. While
// it runs, its person witnesses the crimes of the person spied on (command 34).
#pragma once

struct HeEvent;

enum : int { HE_SPIONAGE = 24 };

// Type data: words of the spying.
enum : int {
    HS_HOME = 0,            // building the spy starts from and returns to
    HS_CURRENT = 2,         // building the spy walks to, -1 at first
    HS_CURSOR = 4,          // position 0..255 in the building table
    HS_STEP = 5,            // step of the tour
    HS_SPIED = 6,           // the person spied on
    HS_END_BYTE = 28,       // GameTime: end of the spying (14 bytes)
    HS_AGENT = 11,          // the spy, -1 none
    HS_COST = 14,           // price of the spy
    HS_EXTRA_DAYS = 15,     // days added to the spying
};

void he_AllocSpionage(HeEvent* e);
void he_RunSpionage(HeEvent* e);
