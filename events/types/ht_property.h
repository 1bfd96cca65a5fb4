// Property and careers: repair, renovation, sale and purchase offers; upgrades and
// demolition; gathering and harvest; the master examination; credits and couriers;
// talent training; healing and the takeover of a sold business.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "events/core/he_records.h"
#include "hud/io_text.h"

struct GebaeudeInst;
struct Spieler;

enum : int {
    HE_UPGRADE_DUMMY = 2, HE_REPARATUR = 16, HE_KRAEUTER_SAMMELN = 20, HE_GETIER_FANGEN = 21,
    HE_SPIELER_TRAINIEREN = 22, HE_GEB_VERKAUFEN = 27, HE_GEB_RENOVIEREN = 28, HE_GEB_UPGRADEN = 30,
    HE_GEB_RAUM_UPGRADEN = 31, HE_GEB_ABREISSEN = 32, HE_GEB_KAUFANGEBOT = 33, HE_KREDIT = 35,
    HE_MEISTER_PRUEFUNG = 36, HE_MEISTER_PRUEFUNG_MSG = 37, HE_MEISTER_BESTANDEN = 38, HE_GELDBOTE = 39,
    HE_ERNTEN = 40, HE_EVT_GEBAEUDE = 42, HE_HEILEN = 108, HE_INIT_BETRIEB = 110,
};

// Bits of a building's flag word.
enum : uint32_t {
    HT_GEB_FOR_SALE = 0x0002, HT_GEB_RENOVATION = 0x0004, HT_GEB_UPGRADE = 0x0040, HT_GEB_ROOM_UPGRADE = 0x0080,
    HT_GEB_OFFER = 0x0200, HT_GEB_DEMOLITION = 0x0400,
};
// An object's flag byte: under repair.
enum : uint8_t { HT_OBJ_REPAIR = 0x20 };
// The office flag word's examination reminder bit.
enum : uint32_t { HT_MEISTER_REMINDER = 0x80000000u };

// ---- Shared helpers of these types (ht_estate.cpp) ----------------------------------
bool ht_IsHuman(const Spieler* s);
// A building in use, null none.
GebaeudeInst* ht_Building(int32_t id);
int ht_Category(const GebaeudeInst* g);
// The building, or null after freeing the event (the building is gone).
GebaeudeInst* ht_BuildingOrFree(HeEvent* e, int32_t id);
// The common start of a marked building's run: states -1 and -2 clear the mark (when
// the building stands) and free the event; in state 0 a gone building frees it. The
// building when state 0 goes on, else null.
GebaeudeInst* ht_MarkedStep(HeEvent* e, int32_t id, uint32_t mark);
// Sets and clears bits of a building's flag word by command.
void ht_GebFlags(const GebaeudeInst* g, uint32_t set, uint32_t clear);
// The text of an identifier with its arguments ("" when it expands to nothing).
void ht_Format(char* out, int capacity, int textId, std::initializer_list<IoArg> args);
// A GameTime in the type data at a byte offset (14 bytes, little-endian fields).
GameTime ht_DataTime(const HeEvent* e, int offset);
void ht_SetDataTime(HeEvent* e, int offset, const GameTime& t);
// This machine owns the shared event.
bool ht_Owner(const HeEvent* e);
// A shared event's owner waits while its last command 29 is pending; true to go on.
bool ht_OwnerReady(HeEvent* e);
// Adds an amount to a building's income counter by command.
void ht_AddIncome(const GebaeudeInst* g, int32_t amount);
// A type data word of a request: its index and value, taken by value (a packed
// record's field may be passed directly).
struct HtWord {
    int index;
    int32_t value;
    HtWord(int i, int32_t v) : index(i), value(v) {}
};
// An event request (due now) with type data words and parameter 0; the send slot.
int ht_RequestLocal(int type, int32_t personId, int32_t value, uint8_t flags,
                    std::initializer_list<HtWord> words, int32_t param0 = 0);

// ---- Repair, renovation, sale, purchase offer ----------------------------------------
void he_AllocReparatur(HeEvent* e);
void he_RunReparatur(HeEvent* e);
void he_AllocGebVerkaufen(HeEvent* e);
void he_RunGebVerkaufen(HeEvent* e);
void he_AllocGebRenovieren(HeEvent* e);
void he_RunGebRenovieren(HeEvent* e);
void he_AllocGebKaufangebot(HeEvent* e);
void he_RunGebKaufangebot(HeEvent* e);
// The factor of a computer owner's answer to an offer for the building.
float ht_OfferFactor(const GebaeudeInst* g, const Spieler* owner);
// A computer owner's answer: the building's value, the factor, his favour (0..100).
bool ht_AcceptsOffer(float value, float factor, float favour, int32_t offer);

// ---- Upgrades and demolition ---------------------------------------------------------
void he_AllocUpgradeDummy(HeEvent* e);
void he_RunUpgradeDummy(HeEvent* e);
void he_AllocGebUpgraden(HeEvent* e);
void he_RunGebUpgraden(HeEvent* e);
void he_AllocGebRaumUpgraden(HeEvent* e);
void he_RunGebRaumUpgraden(HeEvent* e);
void he_AllocGebAbreissen(HeEvent* e);
void he_RunGebAbreissen(HeEvent* e);

// ---- Healing and takeover ------------------------------------------------------------
void he_AllocHeilen(HeEvent* e);
void he_RunHeilen(HeEvent* e);
void he_AllocInitBetrieb(HeEvent* e);
void he_RunInitBetrieb(HeEvent* e);

// ---- Gathering, hunting, harvest -----------------------------------------------------
void he_AllocKraeuterSammeln(HeEvent* e);
void he_RunKraeuterSammeln(HeEvent* e);
void he_AllocGetierFangen(HeEvent* e);
void he_RunGetierFangen(HeEvent* e);
void he_AllocErnten(HeEvent* e);
void he_RunErnten(HeEvent* e);
// The season's daylight rule of the gathering: start <= hour < end.
bool ht_Daylight(const GameTime& t);

// ---- Master examination --------------------------------------------------------------
void he_AllocMeisterPruefung(HeEvent* e);
void he_RunMeisterPruefung(HeEvent* e);
void he_AllocMeisterPruefungMsg(HeEvent* e);
void he_RunMeisterPruefungMsg(HeEvent* e);
void he_AllocMeisterBestanden(HeEvent* e);
void he_RunMeisterBestanden(HeEvent* e);
// The fanfare of a certificate by the old grade.
const char* ht_Fanfare(int grade);

// ---- Credit and courier --------------------------------------------------------------
void he_AllocKredit(HeEvent* e);
void he_RunKredit(HeEvent* e);
void he_AllocGeldbote(HeEvent* e);
void he_RunGeldbote(HeEvent* e);

// ---- Training ------------------------------------------------------------------------
void he_AllocSpielerTrainieren(HeEvent* e);
void he_RunSpielerTrainieren(HeEvent* e);
// The gain of one step: equipment value, working minutes, talent.
int ht_TrainingGain(int32_t equipment, int workingMinutes, int talent);
