// The build screen (a building category on a tab, a prototype with its price, its
// placement and the build order) and the tech tree of a room (extensions and objects
// paid with money or action points).
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;
struct D3SceneObject;

// The info panel's button that opens the build screen in the town view (-1 none);
// the panel sets it when it builds its town view.
extern int32_t lc_BuildButton;
// The build screen; returns when closed.
void lc_ShowGebBauen();
// The tech tree of the room of prototype raumProt in the building: 0 when it does not open.
int lc_ShowTechTree(GebaeudeInst* building, int raumProt);

// The tab selected last (6 before the first opening).
int lc_BuildTab();
// Whether a tab is open to the player: tab 3 needs office type 15 or 10, tab 7 a
// profession code 52..57; tabs 2 and 5 do not exist.
bool lc_BuildTabEnabled(int tab, const Spieler* player);
// The prototypes a tab lists for the player, in order: buildable ones (locked 0) and
// locked ones (locked 1). The count, at most max.
struct LcBuildEntry {
    int prot;
    int locked;
};
int lc_BuildTabEntries(int tab, const Spieler* player, LcBuildEntry* out, int max);
// The type-13 request of a build order: the future owner is the town on tab 3.
void lc_BuildRequest(HeRequest* r, const Spieler* player, int tab, int prot, const float pos[3], const float angles[3],
                     const char* file);
// Whether the build screen's payer holds the price (tab 3: the town's treasury store,
// else the player); each check shows its own message when the money is missing.
int lc_BuildPayerHasMoney(const Spieler* player, int tab, int32_t price);
// Sends the build order for the plot (its position and yaw); the send slot or -1.
int lc_SendBuildOrder(const Spieler* player, int tab, int prot, D3SceneObject* plot, const char* file);
// A tech-tree item's price: the base price times (difficulty x 0.25 + 0.5), truncated.
int32_t lc_TechTreePrice(int32_t basePrice, int difficulty);
// A tech-tree item's action-point cost: its prototype's byte at 64 (0: paid with money).
int lc_TechTreeActionPoints(int prot);
// The tech tree's request for an object prototype the room lacks (type 12 for a room,
// else 2).
void lc_TechTreeRequest(HeRequest* r, const GebaeudeInst* building, const ObjektInst* room, int prot);
// Buys an item: action points when cost > 0 (never money), else the price from the
// player or, for a town-owned building, from the town's store; all in the command
// group "upgrade". 1 when the orders went out.
int lc_BuyTechTreeItem(GebaeudeInst* building, ObjektInst* room, int prot, int apCost, int32_t price);
// Least form of the upgrade-effects screen of a building: nothing opens yet.
void lc_Auswirkungen(GebaeudeInst* building);
