// The town's working day: the staff routine, the market supervisor, the cart routes,
// storage growth, and hiring, dismissal, promotion and disloyal staff.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

struct ObjektInst;

enum : int {
    HE_ARBEITER_EINSTELLEN = 6, HE_MEISTER_EINSTELLEN = 7, HE_LAGERSLOTS_BAUEN = 18, HE_LAGER_ERWEITERN = 19,
    HE_ENTLASSEN = 49, HE_BEFOERDERN = 50, HE_PERSONAL_KUENDIGEN = 51, HE_PERSONAL_STEHLEN = 52,
    HE_SIM_PERSONAL = 58, HE_MARKT_SUPERVISOR = 59, HE_ROUTEN_FAHRT = 166,
};

// The person flag word's routine bits (stateFlags) and the promotion mark of the word
// after it (officeFlags).
enum : uint32_t { HT_SENT_TO_WORK = 0x1000, HT_SENT_AWAY = 0x800, HT_PROMOTING = 0x1000000 };

void he_AllocSimPersonal(HeEvent* e);
void he_RunSimPersonal(HeEvent* e);
void he_AllocMarktSupervisor(HeEvent* e);
void he_RunMarktSupervisor(HeEvent* e);
void he_AllocRoutenFahrt(HeEvent* e);
void he_RunRoutenFahrt(HeEvent* e);
// One cart's step on its route.
void he_RouteStep(HeEvent* e, ObjektInst* cart);
void he_AllocLagerslotsBauen(HeEvent* e);
void he_RunLagerslotsBauen(HeEvent* e);
void he_AllocLagerErweitern(HeEvent* e);
void he_RunLagerErweitern(HeEvent* e);
void he_AllocArbeiterEinstellen(HeEvent* e);
void he_RunArbeiterEinstellen(HeEvent* e);
void he_AllocMeisterEinstellen(HeEvent* e);
void he_RunMeisterEinstellen(HeEvent* e);
void he_AllocEntlassen(HeEvent* e);
void he_RunEntlassen(HeEvent* e);
void he_AllocBefoerdern(HeEvent* e);
void he_RunBefoerdern(HeEvent* e);
void he_AllocPersonalKuendigen(HeEvent* e);
void he_RunPersonalKuendigen(HeEvent* e);
void he_AllocPersonalStehlen(HeEvent* e);
void he_RunPersonalStehlen(HeEvent* e);
