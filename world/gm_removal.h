// Death, removal of persons, the takeover of a dead player by his heir, the
// settlement of a death and the estate of a line that ends.
#pragma once
#include <cstdint>

// Mode 0 holds the record as a dead person (kind 15); modes 1 and 2 free the slot.
void gm_KillSpieler(uint16_t index, int mode);
// Ends a person's location action, open and credit events, offices and applications.
void gm_StopSpielerAktionen(uint16_t index);
// The heir takes over the dead player's place: the player's table index, -1 when the
// dead person is not found, -2 when the heir is not (nothing changed then).
int gm_InheritSpieler(int32_t deadId, int32_t heirId);
// Requests burial, the handing over of buildings and money and the messages of a
// death; the heir may be the town person.
void gm_SettleDeath(int32_t deadId, int32_t heirId);

// What gm_DistributeErbe handed over, for the death screen's texts 7247, 7248, 182.
struct GmErbeBericht {
    int32_t person;             // identifier
    int32_t credits;            // 1500
    int32_t betrieb;            // kept business (-1 none)
    int32_t wohnung;            // kept home (-1 none)
    int32_t abgegeben[256];     // buildings handed to the town, in table order
    int anzahl;
};
// Hands the estate to the town, keeping the home and the most valuable business; with
// restart the person starts over at 16. The number of buildings handed over.
int gm_DistributeErbe(int32_t personId, GmErbeBericht* out, int restart);
// 1 when the person may be removed to make room, else 0.
int gm_CanRemoveSpieler(uint16_t index);
