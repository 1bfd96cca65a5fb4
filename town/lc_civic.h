// The civic houses: town hall, craft hall, church, prison, thieves' den and town guard.
// Their contact loops are in lc_handlers.h; here are their screens and the sums and
// orders the screens work out, each callable alone.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

// ---- Shared ----
// The player at this machine, null without one.
Spieler* lc_Me();
// The range of an amount field: minimum lo, maximum the cash limited to lo + span x 10000
// and at least lo, initial lo.
struct LcAmountRange {
    int32_t minimum, maximum, initial;
};
LcAmountRange pnl_ClampAmount(int32_t cash, int32_t lo, int32_t span);
// Up to max ticked persons in table order (sv_Selected); the number ticked in all.
int lc_TickedPersons(int32_t* ids, int max, int* total);
// A request sent as it is; the send slot, -1 none.
int lc_SendRequest(const HeRequest& r);
// The plural name of the current town's currency.
const char* lc_CurrencyName();
// The first storage object of the prototype below the building, null none.
ObjektInst* lc_StoreOf(GebaeudeInst* building, int prot);

// ---- Town hall ----
enum { LC_BUERGERRECHT_PREIS = 16000, LC_TEXT_NO_MONEY_CITIZEN = 6656, LC_MAX_APPLICANTS = 4 };
// One line of the sale list.
struct LcSaleLine {
    GebaeudeInst* building;
    const HeEvent* sale;
    uint32_t flagWord;
};
// The buildings for sale with their first sale event; a building whose sale event is
// missing is skipped with a log line. The number of lines.
int lc_SaleLines(LcSaleLine* out, int capacity);
// Citizenship: checked payment to the treasury, the flag clear and the title requests
// in one group. The last send slot, -1 when nothing was sent (no money, no treasury).
int lc_SendBuergerrecht(const Spieler* player, GebaeudeInst* hall, int hours, int minutes);
// The first four applicants for the office type; their number.
int lc_Applicants(int type, uint16_t out[LC_MAX_APPLICANTS]);
bool lc_CanApply(int applicants, const Spieler* person);
void lc_RathausGebInfo();
void lc_ShowStadtkasse(GebaeudeInst* building);
void lc_Buergerrecht(GebaeudeInst* building);
void lc_AmtsbewerbungListe();
int lc_AmtBewerben(Spieler* person, int type);

// ---- Craft hall ----
int32_t lc_ZunftFee(int32_t wealth);
// The guild office of a craft hall's category (23..26 -> 30..33), 0 none.
int lc_ZunftOfKategorie(int category);
bool lc_IsZunftMember(const Spieler* person, const GebaeudeInst* hall);
// The title and question texts of level 3 for a guild office, 0 for another.
int lc_ZunftLevel3Title(int guild);
int lc_ZunftLevel3Question(int guild);
void lc_ZunftLevel1(GebaeudeInst* building);
void lc_ZunftLevel2(GebaeudeInst* building);
void lc_ZunftLevel3();
void lc_ShowZunftkasse(GebaeudeInst* building);
int lc_ZunftLevel2Target(GebaeudeInst* building);

// ---- Church ----
// W and the minimum gift of a donation.
int32_t lc_SpendenBasis(int32_t playerWealth, int32_t priestWealth);
inline int32_t lc_MinGift(int32_t base)
{
    return base / 100;
}
// The donation: checked payment and the relation changes in one group.
int lc_SendSpende(const Spieler* player, const Spieler* priest, ObjektInst* box, int32_t amount, int32_t base);
// The indulgence price of the crimes' sum of penalties.
int32_t lc_AblassPreis(float penalties, int32_t wealth, bool owner, float favourPercent, bool halved);
int32_t lc_AblassShare(int32_t price);
// The indulgence: checked payment first, the total, the expiry, the priest's share and
// his note (8374) in one group. The last slot, -1 none.
int lc_SendAblass(const Spieler* player, const Spieler* priest, int32_t price, int crimes, int32_t churchId = -1);
// Faith change: the fee and the faith deltas in one group.
int lc_SendTaufe(const Spieler* player, const Spieler* owner, int32_t fee, int newFaith, bool family);
// The text of a faith's name on a day.
int lc_FaithText(int faith, int day);
void lc_KircheSpenden(GebaeudeInst* church);
void lc_KircheAblass(GebaeudeInst* church, ObjektInst* room);
void lc_KircheTaufe(GebaeudeInst* church, ObjektInst* room);
void lc_KircheTop5();
void lc_KircheBeichte(GebaeudeInst* church);
// The sermon record (object prototype 437 in the church): topic A and B bytes (255
// none), the target person (-1 none), whether the service is held.
enum { LC_SERMON_PROT = 437, LC_SERMON_TOPIC_A = 28, LC_SERMON_TOPIC_B = 29, LC_SERMON_TARGET = 30, LC_SERMON_HELD = 34 };
ObjektInst* lc_SermonRecord(GebaeudeInst* church);
// The church's service event (type 43, value the church), null none.
HeEvent* lc_ServiceEvent(const GebaeudeInst* church);
// The screen's state of a record: 0 no service, 1 held without sermon (or its target is
// gone), 2 a sermon on the target, 3 no record.
int lc_SermonState(const ObjektInst* record, int32_t* target);
// The deltas: the service held; target, topic A and topic B (three commands). The last slot.
int lc_SendServiceHeld(const ObjektInst* record);
int lc_SendSermonTopics(const ObjektInst* record, int32_t target, int topicA, int topicB);
void lc_KirchePredigt(GebaeudeInst* church);

// ---- Prison ----
enum { LC_TEXT_BRIBE_RUNNING = 6582, LC_BRIBE_MIN = 150 };
// The town's prisoners in table order (a den's prisoner is not); their number.
int lc_Prisoners(uint16_t* out, int capacity);
// A bribe of the player's runs already.
bool lc_BribeRunning(const Spieler* player);
// The bribe: payment and request in the group "kerkermeister_bestechen".
int lc_SendBestechung(const Spieler* player, int32_t jailer, int32_t amount);
void lc_ShowKerkerplan(GebaeudeInst* prison);
void lc_KerkermeisterBestechen(GebaeudeInst* prison);

// ---- Thieves' den ----
enum { LC_TEXT_PROTECTED = 6802 };
int32_t lc_DenPrisoner(const GebaeudeInst* den);
int lc_SpyLoad(GebaeudeInst* den, const GebaeudeInst* target, int32_t player);
float lc_RansomRate(int rounds);
// The ransom for a prisoner's wealth and rounds with the two draws (0..1).
int32_t lc_Ransom(int32_t wealth, int rounds, float draw1, float draw2);
float lc_EscapeChance(const Spieler* person);
void lc_KidnapRequest(HeRequest* r, const Spieler* player, const int32_t* persons, int n, int32_t victim,
                      int32_t meeting, int32_t den);
int lc_SendEntfuehrung(const Spieler* player, int32_t victim, int32_t meeting, GebaeudeInst* den);
// Release: the prisoner field cleared and exactly his absence rounds removed.
int lc_SendFreilassen(GebaeudeInst* den, const Spieler* prisoner);
// The den the order callbacks work for (set by the order screens).
void lc_SetDen(GebaeudeInst* den);
// Map-pick callbacks (target building): 1 when they asked; the person chooser's (victim).
int lc_EinbruchTarget(void* result, void* where);
int lc_SpionageTarget(void* result, void* where);
int lc_AngriffTarget(void* result, void* where);
int lc_EntfuehrungTarget(Spieler* victim);
void lc_Einbruch(GebaeudeInst* den);
void lc_GebSpionage(GebaeudeInst* building);
void lc_Angriff(GebaeudeInst* den);
void lc_Taschendiebstahl(GebaeudeInst* den);
void lc_Entfuehrung(GebaeudeInst* den);
void lc_Loesegeld(GebaeudeInst* den);
void lc_Ausbrechen(GebaeudeInst* den);
void lc_Informationen(GebaeudeInst* building);
// Entering the main room: "ub_GROSSSCHWERT" and its subtree shown only above level 1.
void lc_ShowGreatSword(const GebaeudeInst* den);
// Entering the cell: the prisoner who gets a figure at "dummy_EINGANG_ZELLE" (a person
// without one who is no human player), null none.
Spieler* lc_CellFigurePerson(const GebaeudeInst* den);

// ---- Town guard ----
enum { LC_TEXT_AT_MOST_SIX = 6639 };
// The order requests; the number of persons taken (0: nothing to send).
int lc_PatrolRequest(HeRequest* r, const Spieler* player, int32_t target, int32_t house);
int lc_RaidRequest(HeRequest* r, const Spieler* player, int32_t target, int32_t house, int* ticked);
int lc_InspectionRequest(HeRequest* r, const Spieler* player, int32_t target, int32_t house, int32_t room,
                         int* ticked);
// The chest dummy of the guard room, null without chest.
const char* lc_ZollkasseDummy(GebaeudeInst* house);
// The guard house the order callbacks work for (set by the order screens).
void lc_SetGuardHouse(GebaeudeInst* house);
// Map-pick callbacks: the target building, or the ambush place's 3D object.
int lc_StreifeTarget(void* result, void* where);
int lc_RazziaTarget(void* result, void* where);
int lc_UmlandPatrolTarget(void* result, void* where);
int lc_BetriebsPruefungTarget(void* result, void* where);
void lc_Streife(GebaeudeInst* house);
void lc_Razzia(GebaeudeInst* house);
void lc_UmlandPatrol(GebaeudeInst* house);
void lc_BetriebsPruefung(GebaeudeInst* house);
