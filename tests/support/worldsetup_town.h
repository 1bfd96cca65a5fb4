// The world set-up suites' model: the standard prototypes with the set-up's fixed
// numbers (public goods, stores, carts, homes 4 and 5, office buildings, workshops of
// many business categories), and a populated start town built directly, as a start
// file would hold it: the town person, homes, workshops, office buildings, the town hall.
#pragma once
#include <cstdint>
#include <string>

struct ProtoFiles;

enum : int {
    WS_G_HAUS_KL = 4,       // home of humans (category 2)
    WS_G_HAUS_GR = 5,       // home of rivals and masters
    WS_G_WEBER = 23,        // workshop of line 6 (category 8), no master slot of 24
    WS_G_KIRCHE = 55,       // category 12
    WS_G_ZUNFT = 56,        // category 13
    WS_G_GERICHT = 57,      // category 16
    WS_G_KRAEMER = 11,      // category 4
    WS_G_K17 = 60,
    WS_G_K19 = 61,
    WS_G_K5 = 62,
    WS_G_K9 = 63,
    WS_O_STADTLAGER = 254,
    WS_O_KASSE = 277,
    WS_O_WAFFE = 340,
};

// The prototypes of the suites.
ProtoFiles ws_Protos();
// Command layer and model opened with ws_Protos; false when it failed.
bool ws_OpenModel();

struct WsTownOptions {
    int menschen = 1;               // humans of kind 6 (the first is the local player)
    int maxPlayer = 4;
    int menschBeruf[4] = {18, 51, 24, 63};
    int werkstaetten = 2;           // free workshops per business category
    int haeuserGross = 20;          // free homes of prototype 5
    int haeuserKlein = 4;
    int politiker = 0;              // existing persons of kind 4
};
// Clears the model and builds the start town. False when it failed.
bool ws_BuildTown(const WsTownOptions& options = {});
