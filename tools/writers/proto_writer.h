// Writes small prototype files (A_Geb.dat, A_Obj.dat) for the model's suites: a few
// goods, workshops in three sizes, a residence, homes, a market place with stalls, a
// town hall, carts and the fixed prototype numbers the model branches on.
#pragma once
#include <string>
#include <vector>

#include "world/gm_records.h"

// Prototype numbers of the set.
enum : int {
    PW_GELD = 1,            // money (kind 9)
    PW_HOLZ = 2,            // goods, production group 6
    PW_BRETT = 3,           // goods of kind 23, group 7
    PW_KORN = 4,            // goods, group 6, listed only in the largest workshop
    PW_STEIN = 5,           // goods, group 13 (no producer)
    PW_WERKSTATT = 100,     // room (kind 2)
    PW_WOHNRAUM = 101,      // room (kind 2)
    PW_KELLER = 102,        // room (kind 6)
    PW_WERKBANK = 103,      // fitting (kind 33)
    PW_TISCH = 104,         // furniture (kind 4)
    PW_LAGER = 42,          // storage object
    PW_LAGERFLAECHE = 278,  // storage area
    PW_AMTSRAUM = 253,      // main room of public buildings
    PW_TEILE = 255,         // standard part list
    PW_STAND = 146,         // market stall room
    PW_STAND2 = 147,        // market stall room without a storage area
    PW_KARREN_KLEIN = 308,
    PW_KARREN_MITTEL = 309,
    PW_KARREN_GROSS = 310,
    PW_KARRENGROESSE = 477,

    PW_G_HAUS = 1,          // home of residents (category 1)
    PW_G_WOHNSITZ = 2,      // residence (category 2), three rooms
    PW_G_WOHNSITZ2 = 3,     // larger residence (category 2)
    PW_G_SCHMIEDE = 20,     // workshops 20-22, category 7
    PW_G_TISCHLER = 41,     // workshops 41-43, category 18
    PW_G_MARKT = 44,        // market place (category 10)
    PW_G_RATHAUS = 45,      // town hall (category 11, public)
};

struct ProtoFiles {
    std::vector<GebaeudeProt> geb = std::vector<GebaeudeProt>(GM_MAX_GEBPROT);
    std::vector<ObjektProt> obj = std::vector<ObjektProt>(GM_MAX_OBJPROT);

    ObjektProt& setObj(int n, int art, const char* name, int gruppe = 0);
    GebaeudeProt& setGeb(int n, int kategorie, const char* name, int stufe = 1);
    // Appends a part (flagged: created with the building) and counts it.
    void addPart(int geb, int objProt, bool flagged = true);

    // The standard set.
    static ProtoFiles standard();
    // The standard set without the market stall that lacks its storage area (which
    // the model reports when it builds the market) and with a work amount for the
    // basic goods (which production reports missing): the benches' set.
    static ProtoFiles stocked();
    // What stocked() mends, on any set built from the standard one.
    void stock();
    // Writes both files into folder (ending in '/'); the byte counts cut the files
    // (-1 = whole). Returns false when a file could not be written.
    bool write(const std::string& folder, long gebBytes = -1, long objBytes = -1) const;
};

// A fresh empty folder under the system's temporary folder, ending in '/'.
std::string pw_TempFolder(const char* tag);
