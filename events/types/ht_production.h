// Production events of a building: extraction from a deposit (3), production of a
// product (4), the two deposit searches (8, 9) and the two message types (5, 10).
#pragma once
#include "events/core/he_records.h"

enum : int {
    HE_ABBAU = 3, HE_PRODUKTION = 4, HE_PRODUKTION_FERTIG_MSG = 5, HE_VORKOMMEN_SUCHEN = 8,
    HE_NEUE_VORKOMMEN_SUCHEN = 9, HE_NEUE_VORKOMMEN_SUCHEN_MSG = 10, HE_PRODUKTIONS_FLUCH = 159,
};

void he_AllocAbbau(HeEvent* e);
void he_RunAbbau(HeEvent* e);
void he_AllocProduktion(HeEvent* e);
void he_RunProduktion(HeEvent* e);
void he_AllocProduktionFertigMsg(HeEvent* e);
void he_RunProduktionFertigMsg(HeEvent* e);
void he_AllocVorkommenSuchen(HeEvent* e);
void he_RunVorkommenSuchen(HeEvent* e);
void he_AllocNeueVorkommenSuchen(HeEvent* e);
void he_RunNeueVorkommenSuchen(HeEvent* e);
void he_AllocNeueVorkommenSuchenMsg(HeEvent* e);
void he_RunNeueVorkommenSuchenMsg(HeEvent* e);

// The shortage voice of a building category; refused: a refused goods command
// (category 30 has a voice only then). "" none.
const char* he_ShortageVoice(int category, bool refused);
