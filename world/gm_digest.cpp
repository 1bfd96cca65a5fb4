// The state digest: every shared field of the game model walked in a defined order
// (tables by index, fields in record order), handles as what they point at.
#include "world/gm_digest.h"

#include <cstddef>
#include <cstring>

#include "platform/bytes.h"
#include "world/cm_exec.h"
#include "world/cm_session.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/gv_friedhof.h"

// Walks the shared game state value by value and hands each one to a visitor; gm_Digest runs the
// same walk with a hashing visitor to get one 64-bit number that machines can compare. The field
// lists give offset, width and a rule for each field, and field() applies the rule so that handles
// and other machine-bound values do not make equal games look different. walkAll fixes the order:
// globals, prototypes, live records, relations, towns, then the registered sections. The hash
// depends on that order, so sections must be registered in the same order on all machines.
#define GM_F(T, m, how) {#m, uint16_t(offsetof(T, m)), uint16_t(sizeof(T::m)), how}
// For values that must be byte for byte the same on each machine; they reach the visitor straight
// from the record.
#define GM_P(T, m) GM_F(T, m, GM_DG_PLAIN)

// Walks the points of a cart's route. While it is null, a cart's route word is visited as its raw
// handle, so it must be set before digests of different machines are compared.
void (*gm_DigestRoute)(uint32_t route, gm_DigestVisit visit, void* ctx);

namespace {

// The entries written out by hand cover record bytes by offset. Bytes 41-44 stand apart from their
// neighbours because carts keep a route handle there, which needs its own rule.
const gm_DigestField kObjekt[] = {
    GM_P(ObjektInst, prot), GM_P(ObjektInst, id), GM_P(ObjektInst, parent), GM_P(ObjektInst, owner),
    GM_P(ObjektInst, menge), GM_P(ObjektInst, zustand), GM_F(ObjektInst, flags, GM_DG_KARREN_FLAGS),
    GM_F(ObjektInst, hKind, GM_DG_OBJEKT), GM_F(ObjektInst, hNode, GM_DG_LOCAL),
    {"wert28", 28, 8, GM_DG_PLAIN}, {"wert36", OBJ_EVENT, 4, GM_DG_LOCAL},
    {"wert40", 40, 1, GM_DG_PLAIN}, {"wert41", 41, 4, GM_DG_KARREN_ROUTE},
    {"wert45", 45, 14, GM_DG_PLAIN},
    GM_F(ObjektInst, hFigur, GM_DG_LOCAL), GM_F(ObjektInst, hNext, GM_DG_OBJEKT),
};

// The words at 101 and 113 hold handles for some prototypes and plain values for the others. They
// are cut out of the bytes around them so that field() can decide by prototype.
const gm_DigestField kGebaeude[] = {
    GM_P(GebaeudeInst, prot), GM_P(GebaeudeInst, id), GM_P(GebaeudeInst, name),
    GM_P(GebaeudeInst, besitzer), GM_P(GebaeudeInst, nutzer), GM_F(GebaeudeInst, hauptraum, GM_DG_LOCAL),
    GM_P(GebaeudeInst, wert43), GM_P(GebaeudeInst, wert47), GM_P(GebaeudeInst, transport),
    GM_P(GebaeudeInst, wert52), GM_P(GebaeudeInst, wert57), GM_P(GebaeudeInst, lohnStufe),
    GM_P(GebaeudeInst, wert65), GM_P(GebaeudeInst, wert69), GM_P(GebaeudeInst, preisFaktor),
    GM_P(GebaeudeInst, werte), GM_P(GebaeudeInst, flags), GM_P(GebaeudeInst, flags2),
    GM_P(GebaeudeInst, zustand), GM_F(GebaeudeInst, hObjekte, GM_DG_OBJEKT),
    GM_F(GebaeudeInst, hNode, GM_DG_LOCAL),
    {"ext101", 101, 4, GM_DG_LABOR}, {"ext105", 105, 8, GM_DG_PLAIN},
    {"ext113", 113, 4, GM_DG_PFLANZEN}, {"ext117", 117, 32, GM_DG_PLAIN},
    GM_P(GebaeudeInst, wert149), GM_P(GebaeudeInst, flagWort), GM_P(GebaeudeInst, wert157),
    GM_P(GebaeudeInst, wert161), GM_P(GebaeudeInst, wert165),
};

// The frei fields are walked like the others, so stray bytes left in them change the digest too.
// The two building handles and the object list are given as identifiers, and fields marked local
// are passed over.
const gm_DigestField kSpieler[] = {
    GM_P(Spieler, index), GM_F(Spieler, art, GM_DG_ART), GM_P(Spieler, frei3), GM_P(Spieler, id),
    GM_P(Spieler, lebt), GM_P(Spieler, geschlecht), GM_P(Spieler, alter), GM_P(Spieler, glaube),
    GM_P(Spieler, stand), GM_P(Spieler, frei14), GM_P(Spieler, startLeben), GM_P(Spieler, verfall),
    GM_P(Spieler, lebenVerfall), GM_P(Spieler, endLeben), GM_P(Spieler, wachstum),
    GM_P(Spieler, lebenMod), GM_P(Spieler, todesTag), GM_P(Spieler, frei42), GM_P(Spieler, krankheit),
    GM_P(Spieler, vorname), GM_P(Spieler, name), GM_P(Spieler, nummer), GM_P(Spieler, frei82),
    GM_P(Spieler, wappen), GM_P(Spieler, generation), GM_P(Spieler, frei89), GM_P(Spieler, partner),
    GM_P(Spieler, vater), GM_P(Spieler, mutter), GM_P(Spieler, kinder), GM_P(Spieler, wert124),
    GM_P(Spieler, attribut), GM_P(Spieler, frei133), GM_P(Spieler, profil),
    {"aktionspunkte", SP_AKTIONSPUNKTE, 4, GM_DG_PLAIN}, {"cutscene", SP_CUTSCENE, 4, GM_DG_PLAIN},
    {"vermoegen", SP_VERMOEGEN, 16, GM_DG_PLAIN}, {"vermoegenTrend", SP_VERMOEGEN_TREND, 4, GM_DG_PLAIN},
    {"andere332", 332, 24, GM_DG_PLAIN},
    GM_P(Spieler, beruf), GM_P(Spieler, dienerArt), GM_P(Spieler, officeType), GM_P(Spieler, highestOffice),
    GM_P(Spieler, appliedOffice), GM_P(Spieler, guildOffice), GM_P(Spieler, frei362),
    GM_F(Spieler, hArbeit, GM_DG_GEBAEUDE), GM_F(Spieler, hWohnung, GM_DG_GEBAEUDE),
    GM_P(Spieler, arbeitsTag), GM_F(Spieler, hObjekte, GM_DG_OBJEKT), GM_F(Spieler, hEvent, GM_DG_LOCAL),
    GM_P(Spieler, szene384), GM_P(Spieler, frei385), GM_F(Spieler, hFigur, GM_DG_LOCAL),
    GM_P(Spieler, szene392), GM_P(Spieler, frei393), GM_F(Spieler, kopfIcon, GM_DG_LOCAL),
    GM_P(Spieler, wert400), GM_P(Spieler, wert404), GM_P(Spieler, statistik), GM_P(Spieler, wirtschaft),
    GM_P(Spieler, zufall), GM_P(Spieler, abwesend), GM_P(Spieler, frei434), GM_F(Spieler, status, GM_DG_LOCAL),
    GM_F(Spieler, plan, GM_DG_LOCAL), GM_P(Spieler, ownerFlags), GM_P(Spieler, stateFlags),
    GM_P(Spieler, officeFlags), GM_P(Spieler, temperament), {"wuensche", SP_WUENSCHE, 13, GM_DG_PLAIN},
    {"hauptwunsch", SP_HAUPTWUNSCH, 1, GM_DG_PLAIN}, {"andere482", 482, 2, GM_DG_PLAIN},
    GM_P(Spieler, wert484), GM_P(Spieler, wert488), GM_P(Spieler, wert492), GM_P(Spieler, avatar),
    GM_P(Spieler, modell), GM_P(Spieler, wert524), GM_P(Spieler, gegenueber),
    GM_P(Spieler, gegenueberWert), GM_P(Spieler, schritte), GM_P(Spieler, schritteGeplant),
    GM_P(Spieler, figurTyp), GM_P(Spieler, wert536), GM_P(Spieler, frei537),
};

// Local entries stay in the list although the walk skips them, so the reader sees that they were
// considered; the reasons stand in gm_DigestNormalised.
const gm_DigestField kExtra[] = {
    GM_P(SpielerExtra, nummer), GM_P(SpielerExtra, name), GM_P(SpielerExtra, andere18),
    GM_F(SpielerExtra, konten, GM_DG_LOCAL),
    {"produktionswert", SPX_PRODUKTIONSWERT, 4, GM_DG_PLAIN},
    {"renovierung", SPX_RENOVIERUNG, 4, GM_DG_LOCAL}, {"ausbau", SPX_AUSBAU, 4, GM_DG_LOCAL},
    {"andere100", 100, 16, GM_DG_PLAIN},
    GM_P(SpielerExtra, besterBeruf),
    GM_P(SpielerExtra, andere133), GM_F(SpielerExtra, kameraZoom, GM_DG_LOCAL),
    GM_F(SpielerExtra, kamera1, GM_DG_LOCAL), GM_P(SpielerExtra, andere152),
    GM_F(SpielerExtra, kamera2, GM_DG_LOCAL), {"wuerfelGlueck", SPX_WUERFEL_GLUECK, 4, GM_DG_LOCAL},
};

// Prototype fields are all plain, the price cache included, so the machines must also agree on
// what they have cached.
const gm_DigestField kObjProt[] = {
    GM_P(ObjektProt, art), GM_P(ObjektProt, name), GM_P(ObjektProt, gruppe), GM_P(ObjektProt, arbeit),
    GM_P(ObjektProt, zutatMenge), GM_P(ObjektProt, zutat), GM_P(ObjektProt, losGroesse),
    GM_P(ObjektProt, preisCache), GM_P(ObjektProt, frei60), GM_P(ObjektProt, stufe),
};

// All plain as well: a building prototype changed on one machine shows up in the digest even if no
// such building stands.
const gm_DigestField kGebProt[] = {
    GM_P(GebaeudeProt, kategorie), GM_P(GebaeudeProt, name), GM_P(GebaeudeProt, raeume),
    GM_P(GebaeudeProt, teileAnzahl), GM_P(GebaeudeProt, teile), GM_P(GebaeudeProt, bedingung),
    GM_P(GebaeudeProt, wertKlasse), GM_P(GebaeudeProt, wertPunkte), GM_P(GebaeudeProt, meisterCode),
    GM_P(GebaeudeProt, meisterLohn), GM_P(GebaeudeProt, arbeiterCode),
    GM_P(GebaeudeProt, arbeiterPlaetze), GM_P(GebaeudeProt, arbeiterLohn), GM_P(GebaeudeProt, frei565),
    GM_P(GebaeudeProt, lagerA), GM_P(GebaeudeProt, lagerB), GM_P(GebaeudeProt, lagerEinzel),
    GM_P(GebaeudeProt, lagerZusatz), GM_P(GebaeudeProt, bauArbeit), GM_P(GebaeudeProt, stufe),
    GM_P(GebaeudeProt, maxStufe), GM_P(GebaeudeProt, grundWert),
};

// The entry count comes from the array's size, so list must be the array itself and not a pointer
// to it.
#define GM_R(table, T, list) {table, int(sizeof(T)), list, int(sizeof list / sizeof list[0])}
// Row order must match the GM_DG_ constants, which index this table. The casts in field() rely on
// it too: a swapped row would read one record type as another.
const gm_DigestRecord kRecords[GM_DG_RECORDS] = {
    GM_R("objekte", ObjektInst, kObjekt),     GM_R("gebaeude", GebaeudeInst, kGebaeude),
    GM_R("spieler", Spieler, kSpieler),       GM_R("extra", SpielerExtra, kExtra),
    GM_R("objektProt", ObjektProt, kObjProt), GM_R("gebaeudeProt", GebaeudeProt, kGebProt),
};

constexpr int kMaxSections = 16;
// Null marks a free slot. Slot order is the order of the calls, and removing a section leaves a
// hole.
gm_DigestSection s_sections[kMaxSections];

// 64 plant slots of 24 bytes.
constexpr int kPflanzenBytes = 1536;
// Bytes taken from the record that gm_GetLabor returns.
constexpr int kLaborBytes = 60;

// Couples the visitor with its context so that the helpers need only one argument for both.
struct Walk {
    gm_DigestVisit visit;
    void* ctx;
    void operator()(const char* table, int32_t record, const char* field, const void* bytes, int n) const
    {
        visit(ctx, table, record, field, bytes, n);
    }
    // Gives counters and identifiers one form of four bytes, whatever the type of the variable
    // they come from.
    void i32(const char* table, int32_t record, const char* field, int32_t v) const
    {
        uint8_t b[4];
        by_PutI32(b, v);
        (*this)(table, record, field, b, 4);
    }
};

// A handle's number may differ between machines, the object's identifier may not. Handle 0 gives
// -1; a handle that finds nothing, or finds a slot with prototype 0, gives -2.
int32_t objektId(uint32_t h)
{
    const ObjektInst* o = gm_ObjektOfHandle(h);
    if (!o)
        return h ? -2 : -1;
    return o->prot ? o->id : -2;
}

// The same translation for buildings, with the same two special values.
int32_t gebaeudeId(uint32_t h)
{
    const GebaeudeInst* g = gm_GebaeudeOfHandle(h);
    if (!g)
        return h ? -2 : -1;
    return g->prot ? g->id : -2;
}

// Tests that the prototypes are loaded and the number is in range before it indexes them, so it
// may be called while the tables are still empty.
bool isKarre(const ObjektInst* o)
{
    return lpObjektePROT && o->prot < GM_MAX_OBJPROT && lpObjektePROT[o->prot].art == 29;
}

// Applies one field's rule. A case that has handed over its own value returns; one that does not
// apply to this record breaks and lets the raw bytes go out at the end.
void field(const Walk& w, int which, int32_t index, const void* record, const gm_DigestField& f)
{
    const char* table = kRecords[which].table;
    const uint8_t* p = static_cast<const uint8_t*>(record) + f.offset;
    switch (f.how) {
    // Nothing is handed over, not even a length, so the visitor never learns of the field.
    case GM_DG_LOCAL:
        return;
    case GM_DG_OBJEKT:
        w.i32(table, index, f.name, objektId(gm_GetU32(p, 0)));
        return;
    case GM_DG_GEBAEUDE:
        w.i32(table, index, f.name, gebaeudeId(gm_GetU32(p, 0)));
        return;
    case GM_DG_ART: {
        // Works on a copy of the byte, since the walk must not change the record. Other kinds pass
        // unchanged.
        uint8_t art = *p == REMOTE_PLAYER ? uint8_t(RELATIVE_PLAYER) : *p;
        w(table, index, f.name, &art, 1);
        return;
    }
    case GM_DG_KARREN_ROUTE:
        if (isKarre(static_cast<const ObjektInst*>(record)) && gm_DigestRoute) {
            uint32_t route = gm_GetU32(p, 0);
            // The mark comes before the points, so a cart with an empty route still differs from
            // one without a route.
            w.i32(table, index, f.name, route ? 1 : 0);
            if (route)
                gm_DigestRoute(route, w.visit, w.ctx);
            return;
        }
        break;
    case GM_DG_KARREN_FLAGS:
        if (isKarre(static_cast<const ObjektInst*>(record))) {
            // Drops the bit of value 2 and keeps the rest: flags 7 go out as 5. Other objects keep
            // that bit, as it has this meaning for carts only.
            const uint8_t flags = uint8_t(*p & ~0x2);
            w(table, index, f.name, &flags, 1);
            return;
        }
        break;
    case GM_DG_LABOR: {
        const GebaeudeInst* g = static_cast<const GebaeudeInst*>(record);
        if (g->prot >= 75 && g->prot <= 77) {
            const uint8_t* lab = gm_GetLabor(g);
            // A missing record is handed over with length 0, so it still leaves a trace in the
            // hash.
            w(table, index, f.name, lab, lab ? kLaborBytes : 0);
            return;
        }
        if (g->prot >= 72 && g->prot <= 74) {
            // One buffer for all graveyards: the next one overwrites it, so a visitor must copy
            // what it wants to keep. Two walks must not run at the same time.
            static uint8_t saved[GV_SAVE_MAX];
            w(table, index, f.name, saved, gv_Serialise(g, saved, GV_SAVE_MAX));
            return;
        }
        break;
    }
    case GM_DG_PFLANZEN: {
        const GebaeudeInst* g = static_cast<const GebaeudeInst*>(record);
        if (g->prot == 30) {
            // Each slot's model (bytes 20-23) is this machine's 3D group: left out.
            const uint8_t* map = gm_GetPflanzenKarte(g);
            // A copy, because the model bytes are blanked and the real map still needs them.
            // Without a map it stays unfilled, and the length 0 below keeps it from being read.
            uint8_t copy[kPflanzenBytes];
            if (map) {
                std::memcpy(copy, map, kPflanzenBytes);
                // Slot 2, for example, starts at byte 48 and has its bytes 68-71 blanked.
                for (int s = 0; s < kPflanzenBytes / 24; ++s)
                    std::memset(copy + s * 24 + 20, 0, 4);
            }
            w(table, index, f.name, copy, map ? kPflanzenBytes : 0);
            return;
        }
        break;
    }
    // Plain fields come here and go out unchanged.
    default:
        break;
    }
    // Also reached by the special rules when the record is not of the kind they are meant for.
    w(table, index, f.name, p, f.width);
}

void record(const Walk& w, int which, int32_t index, const void* rec)
{
    const gm_DigestRecord& r = kRecords[which];
    // List order is part of the result: moving an entry in a field list changes the digest, though
    // the game state is the same.
    for (int i = 0; i < r.count; ++i)
        field(w, which, index, rec, r.fields[i]);
}

// Single values go out with record number 0. A new shared counter has to be added here by hand,
// since no field list covers these.
void globals(const Walk& w)
{
    w.i32("zaehler", 0, "naechsteId", NaechsteId);
    w.i32("zaehler", 0, "anzahlObjekte", AnzahlObjekte);
    w.i32("zaehler", 0, "anzahlSpieler", AnzahlSpieler);
    w.i32("zaehler", 0, "npcNummer", NpcNummer);
    w.i32("zaehler", 0, "anzahlMenschen", AnzahlMenschen);
    w.i32("zeit", 0, "tag", Jetzt.tag);
    w.i32("zeit", 0, "stunde", Jetzt.stunde);
    w.i32("zeit", 0, "minute", Jetzt.minute);
    w.i32("zeit", 0, "sekunde", Jetzt.sekunde);
    w.i32("zufall", 0, "zeitschritt", int32_t(cm_GetTimeStepRandom()));
    // The three placeholders are fetched together and then handed over under their own names.
    int32_t holders[3];
    cm_GetPlaceholders(holders);
    w.i32("platzhalter", 0, "person", holders[0]);
    w.i32("platzhalter", 0, "gebaeude", holders[1]);
    w.i32("platzhalter", 0, "objekt", holders[2]);
    w.i32("sitzung", 0, "missionSperre", cm_MissionLock);
    w.i32("sitzung", 0, "missionArt", cm_GetMissionKind());
    w.i32("sitzung", 0, "missionWert", cm_GetMissionValue());
    w.i32("sitzung", 0, "tempo", cm_GetGameSpeed());
    w.i32("sitzung", 0, "spielerZahl", cm_PlayerCount);
    w.i32("sitzung", 0, "verlassen", cm_LeftPlayerId);
    // All entries are visited, used or not, so leftovers in an unused entry count as well.
    const cm_CheckEntry* checks = cm_GetCheckEntries();
    for (int i = 0; i < CM_CHECK_ENTRIES; ++i) {
        w.i32("pruefung", i, "person", checks[i].personId);
        w.i32("pruefung", i, "summe", checks[i].checksum);
    }
}

// A table whose pointer is null is passed over silently. Machines compared with each other must
// therefore have the same tables loaded.
void walkAll(const Walk& w)
{
    globals(w);
    // Prototypes are walked in full, without a test for empty rows.
    if (lpObjektePROT)
        for (int i = 0; i < GM_MAX_OBJPROT; ++i)
            record(w, GM_DG_OBJPROT, i, &lpObjektePROT[i]);
    if (lpGebaeudePROT)
        for (int i = 0; i < GM_MAX_GEBPROT; ++i)
            record(w, GM_DG_GEBPROT, i, &lpGebaeudePROT[i]);
    w("hersteller", 0, "kategorien", KategorieHersteller, int(sizeof KategorieHersteller));
    w("hersteller", 0, "gebaeude", HerstellerGebaeude, int(sizeof HerstellerGebaeude));
    // Slots with prototype 0 are free and may hold old bytes, so they are skipped. The slot number
    // goes along with each record, so the same object in another slot gives another digest.
    if (lpObjekteINST)
        for (int i = 0; i < GM_MAX_OBJEKTE; ++i)
            if (lpObjekteINST[i].prot)
                record(w, GM_DG_OBJEKTE, i, &lpObjekteINST[i]);
    if (lpGebaeudeINST)
        for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
            if (lpGebaeudeINST[i].prot)
                record(w, GM_DG_GEBAEUDE_TAB, i, &lpGebaeudeINST[i]);
    // Persons mark a free slot by their index instead of a prototype.
    for (int i = 0; i < GM_MAX_SPIELER; ++i)
        if (SpielerTab[i].index != GM_NO_SPIELER)
            record(w, GM_DG_SPIELER, i, &SpielerTab[i]);
    // Extra records have no test for use here, so unused ones must hold the same bytes everywhere.
    for (int i = 0; i < GM_MAX_EXTRA; ++i)
        record(w, GM_DG_EXTRA, i, &SpielerExtraTab[i]);
    // Each row is one byte per person and goes out whole, including the places of free slots.
    for (int i = 0; i < GM_MAX_SPIELER; ++i)
        w("beziehung", i, "zeile", SpielerBeziehung[i], GM_MAX_SPIELER);
    for (int i = 0; i < GM_MAX_SPIELER; ++i)
        w("beziehung2", i, "zeile", SpielerBeziehung2[i], GM_MAX_SPIELER);
    // Markets, cities, the town index and the markets' price caches, as their module hashes them.
    uint64_t stadt = gm_StadtDigest();
    // The towns arrive already hashed, so a difference here shows that they differ but not in
    // which field.
    w("stadt", 0, "maerkte", &stadt, int(sizeof stadt));
    // Holes left by removed sections are skipped; the others run in slot order.
    for (gm_DigestSection s : s_sections)
        if (s)
            s(w.visit, w.ctx);
}

// Keeps the running hash and the name of the table last seen. Each byte is mixed in by xor and
// then a multiplication, so the order of the bytes matters.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    const char* table = nullptr;
    void bytes(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; i++) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
};

// The field name is not hashed, so renaming a field leaves the digest alone, while moving it does
// not.
void hashVisit(void* ctx, const char* table, int32_t record, const char*, const void* bytes, int n)
{
    Fnv& f = *static_cast<Fnv*>(ctx);
    // The name goes in once at the start of a table, not for each field. Addresses are compared,
    // not texts: another pointer to the same text hashes the name again.
    if (table != f.table) {
        f.table = table;
        f.bytes(table, std::strlen(table));
    }
    // Record number and length go in before the bytes. Without the length, a field of one byte
    // followed by one of two would hash like a single field of three.
    uint8_t head[8];
    by_PutI32(head, record);
    by_PutI32(head + 4, n);
    f.bytes(head, 8);
    // Null bytes add only the head, as for a building without its laboratory record.
    if (bytes)
        f.bytes(bytes, size_t(n));
}

} // namespace

// A description for readers of the digest; the walk does not consult it. The rules themselves are
// in the field lists and field(), so a change there needs its entry changed here by hand.
const gm_DigestNormal gm_DigestNormalised[] = {
    {"objekte", "hNode", "3D scene object: each machine's scene binding makes its own"},
    {"objekte", "hFigur", "cart puller: a character handle of each machine's character module"},
    {"objekte", "wert36", "the running action event: an action-event handle"},
    {"objekte", "wert41", "carts (kind 29): whether a route is set, then its points (cart, building, "
                          "goods) in route order; the pool handle is left out"},
    {"gebaeude", "hNode", "3D group node: each machine's scene binding makes its own"},
    {"gebaeude", "ext101", "prototypes 72-77: the graveyard or laboratory record it points at (the graveyard "
                           "as it is saved), not the handle"},
    {"gebaeude", "ext113", "prototype 30: the plant map it points at, not the handle"},
    {"spieler", "art", "kind 6 (this machine's human) and 7 (another machine's) both count as 7"},
    {"spieler", "kopfIcon", "head icon: chosen by each machine's look module"},
    {"spieler", "hEvent", "current action event: a local event handle"},
    {"spieler", "hFigur", "3D character: a character handle of each machine"},
    {"objekte, gebaeude, spieler", "handles", "object and building handles as the identifier they "
                                              "point at (-1 none, -2 a freed slot)"},
    {"(left out)", "AktSpieler, cm_PlayerNumber, cm_NetFlags",
     "this machine's player and network role differ by machine"},
    {"(left out)", "chat, sync waits, save request",
     "what this machine shows or does locally after a command"},
    {"(left out)", "rnd_ between time steps",
     "presentation draws from it; its state is hashed as the time command left it"},
    {"events", "local events", "flag 0x01: made only on the machine that computes the person"},
    {"events", "slot", "shared events walk in serial order: slots differ once local events come and go"},
    {"events", "flags", "0x02 (owner) and 0x04 (copy) both count as shared"},
    {"events", "data byte 68 of type 15", "a cart transport's ambush mark: set by the machine that owns the "
                                          "ambush taking the cart, read only there"},
    {"events", "param 6-11, text, pendingCmd, barEntry, gfxInfo",
     "working fields, the message text and references of the machine that runs the event"},
    {"gebaeude", "ext113 model", "prototype 30: each plant slot's 3D group (slot bytes 20-23) is this "
                                 "machine's own"},
    {"(left out)", "sector danger, spread, activity; richest-person cache",
     "computed on the client that does the round's global work only, not saved"},
    {"objekte", "flags", "carts (kind 29): the leave mark (value 2) is cleared by the scene view of the "
                         "machine whose player leaves the place"},
    {"gebaeude", "hauptraum", "the room the building shows: the scene view's room change writes it on the "
                              "machine whose player changes the room"},
    {"spieler", "status", "a master's AI flags: written by the machine that evaluates him, read only there"},
    {"spieler", "plan", "a master's budget, product and target building: written by the machine that "
                        "evaluates him, read only there"},
    {"(left out)", "the characters' planning table",
     "goal and current method and the two parameter blocks: written by the machine that computes the "
     "person, read only there"},
    {"extra", "konten", "a human's day counters and round totals: his own machine rolls them up at "
                        "the day end, the others keep counting"},
    {"extra", "kameraZoom", "a human's town camera (zoom): written by his own machine's scene view only"},
    {"extra", "kamera1", "a human's town camera (position): written by his own machine's scene view only"},
    {"extra", "kamera2", "a human's town camera (rotation): written by his own machine's scene view only"},
    {"extra", "renovierung", "a renovation total: a computer person's renovations add to it on the machine "
                             "that computes him, read only there"},
    {"extra", "ausbau", "a human's upgrade spending: his own machine's tech tree adds to it, read only there"},
    {"extra", "wuerfelGlueck", "a human's dice luck: written by his own machine's tavern game only, read only there"},
};
// Taken from the array's size, so it follows when entries are added.
const int gm_DigestNormalisedCount = int(sizeof gm_DigestNormalised / sizeof gm_DigestNormalised[0]);

const gm_DigestRecord& gm_DigestRecordOf(int which)
{
    // A number out of range gives the first record, the objects, so the reference is valid in any
    // case.
    return kRecords[which < 0 || which >= GM_DG_RECORDS ? 0 : which];
}

void gm_DigestWalk(gm_DigestVisit visit, void* ctx)
{
    // Without a visitor there is nothing to do, and the tables are not touched.
    if (visit)
        walkAll(Walk{visit, ctx});
}

int gm_AddDigestSection(gm_DigestSection section)
{
    // The whole table is searched for the section first. Filling the first hole at once could
    // enter it twice when it already stands further back. A null section matches a free slot and
    // gives 1 without adding anything.
    for (gm_DigestSection& s : s_sections)
        if (s == section)
            return 1;
    // Takes the lowest free slot, so after a removal a new section can run before older ones. The
    // result is 0 only when all 16 slots are taken.
    for (gm_DigestSection& s : s_sections)
        if (!s) {
            s = section;
            return 1;
        }
    return 0;
}

// The remaining sections keep their slots and so their order; an unknown section changes nothing.
void gm_RemoveDigestSection(gm_DigestSection section)
{
    for (gm_DigestSection& s : s_sections)
        if (s == section)
            s = nullptr;
}

// Starts from a fresh hash each time, so repeated calls on an unchanged game give the same number.
// Different numbers prove a difference; gm_DigestWalk with a recording visitor can then show where
// it lies.
uint64_t gm_Digest()
{
    Fnv f;
    walkAll(Walk{hashVisit, &f});
    return f.h;
}
