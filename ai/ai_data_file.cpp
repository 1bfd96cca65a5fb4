// The method table: registration of the 72 methods and the method file that
// gives them their names and desire effects, with its writer for the tools.
#include "ai/ai_data_file.h"

#include <cstdio>
#include <cstring>

#include "ai/am_core_methods.h"
#include "ai/am_methods.h"
#include "ai/am_planner.h"
#include "ai/aip_private.h"
#include "platform/bytes.h"
#include "base/error.h"
#include "base/vfs.h"

// Builds the table from which the computer characters pick their methods, in two layers. The
// catalogue rows give each slot its id, flags and callbacks through registerGroup and
// am_RegisterMethod; the method file then lays names and effects over the same slots, matched by
// id. am_LoadMethods runs the layers in that order, because registering a method clears its
// effects and would wipe what the file had supplied. am_EncodeRecord and am_DecodeRecord share one
// byte layout, so the writer and the loader have to change together.
AmMethod am_Methods[AM_METHOD_SLOTS];

namespace {

// A catalogue row: the behaviours (callbacks) join as their modules are built;
// a method without them is never chosen.
struct Entry {
    // Slot number in am_Methods: the id alone, not the row's place, decides where a method lands,
    // so 12 may follow 37.
    uint8_t id;
    const char* name;
    uint32_t flags;
    // The null defaults let a row stop after its flags: Bestechung registers with all three
    // callbacks null.
    AmEstimateFn estimate = nullptr;
    AmPlanFn plan = nullptr;
    AmActFn act = nullptr;
};
// Shared scoring for rows without a rule of their own; Amtsbewerbung, for one, brings
// am_ScoreAmtsbewerbung instead.
constexpr AmEstimateFn kStd = amt_ScoreDesires;

// am_RegisterMethods: 1..60, id 12 after 37 and 60 after 49.
const Entry kBase[] = {
    {1, "DummyUnversehrtheit", 0x1, kStd, am_PlanDummyUnversehrtheit, am_ActDummyUnversehrtheit},
    {2, "DummyBeruf", 0x1, kStd, am_PlanDummyBeruf, am_ActDummyBeruf},
    {3, "DummyVergnuegen", 0x1, kStd, am_PlanDummyVergnuegen, am_ActDummyVergnuegen},
    {4, "Bildung", 0x1, kStd, am_PlanBildung, am_ActBildung},
    {5, "Bildung (Beruf)", 0x1, kStd, am_PlanBildungBeruf, am_ActBildungBeruf},
    {6, "DummyRechtschaffenheit", 0x1, kStd, am_PlanDummyRechtschaffenheit, am_ActDummyRechtschaffenheit},
    {7, "DummySicherheit", 0x1, kStd, am_PlanDummySicherheit, am_ActDummySicherheit},
    {8, "DummyFortpflanzung", 0x1, kStd, am_PlanDummyFortpflanzung, am_ActDummyFortpflanzung},
    {9, "Bestechung", 0x19},
    {10, "Amtsbewerbung", 0x1b, am_ScoreAmtsbewerbung, am_PlanAmtsbewerbung, am_ActAmtsbewerbung},
    {11, "Objekt kaufen", 0x1, kStd, am_PlanObjektKaufen, am_ActObjektKaufen},
    {13, "Objekt kaufen (AP)", 0x1, kStd, am_PlanObjektKaufenAP, am_ActObjektKaufenAP},
    {14, "Raum kaufen", 0xff, kStd, am_PlanRaumKaufen, am_ActRaumKaufen},
    {15, "Repair Building", 0xff, kStd, am_PlanRepairBuilding, am_ActRepairBuilding},
    {16, "Wohnsitz kaufen", 0x3, kStd, am_PlanWohnsitzKaufen, am_ActWohnsitzKaufen},
    {17, "Wohnsitz bauen", 0x3, kStd, am_PlanWohnsitzBauen, am_ActWohnsitzBauen},
    {18, "Wohnsitz upgraden (Credits)", 0x3, kStd, am_PlanWohnsitzUpgraden, am_ActWohnsitzUpgraden},
    {19, "Betrieb bauen", 0x3, kStd, am_PlanBetriebBauen, am_ActBetriebBauen},
    {20, "Betrieb upgraden (AP)", 0x3, kStd, am_PlanBetriebUpgradenAP, am_ActBetriebUpgradenAP},
    {21, "Betrieb upgraden (Credits)", 0x3, kStd, am_PlanBetriebUpgraden, am_ActBetriebUpgraden},
    {22, "Medicus ausfsuchen", 0x3b, kStd, am_PlanMedicus, am_ActMedicus},
    {23, "Sabotieren", 0x1c3},
    {24, "Verpruegeln", 0x1c9},
    {25, "Buergerrecht", 0x1b, kStd, am_PlanBuergerrecht, am_ActBuergerrecht},
    {26, "ApsSparen", 0x1, kStd, am_PlanApsSparen, am_ActApsSparen},
    {27, "UseObject (Military)", 0x3},
    {28, "UseObject (Ansehen)", 0x19},
    {29, "UseObject (APS)", 0x39},
    {30, "UseObject (Bildung)", 0x3b},
    {31, "UseObject (Unversehrtheit)", 0x3f},
    {32, "UseObject (Dynastie)", 0x17},
    {33, "UseObject (Gemeinheit)", 0xc9},
    {34, "UseObject (Sicherheit)", 0x39},
    {35, "Use Parfuem", 0xff},
    {36, "Use Trank", 0xff},
    {37, "Spionage", 0x69, kStd, am_PlanSpionage, am_ActSpionage},
    {12, "Objekt Kaufen (Markt)", 0xff, kStd, am_PlanObjektKaufenMarkt, am_ActObjektKaufenMarkt},
    {38, "Ablass Kaufen", 0x39},
    {39, "UseAmt", 0xff, kStd, am_PlanUseAmt, am_ActUseAmt},
    {40, "Drohen", 0x5d},
    {41, "Pamphlete", 0x5d},
    {42, "Anschwaerzen", 0x39},
    {43, "Beleidigen", 0xc9},
    {44, "Erpressen", 0xc9},
    {45, "UsePrivs", 0xff, kStd, am_PlanUsePrivs, am_ActUsePrivs},
    {46, "Buergermeister", 0x39, am_ScoreBuergermeister, am_PlanBuergermeister, am_ActBuergermeister},
    {47, "Baumeister", 0x3b, kStd, am_PlanBaumeister, am_ActBaumeister},
    {48, "Buergermeister upgrade", 0x39, kStd, am_PlanBuergermeisterUpgrade, am_ActBuergermeisterUpgrade},
    {49, "Buergermeister Rathaus", 0x39, kStd, am_PlanBuergermeisterRathaus, am_ActBuergermeisterRathaus},
    {60, "Buergermeister Kerker", 0x39, kStd, am_PlanBuergermeisterKerker, am_ActBuergermeisterKerker},
    {50, "Dunkle Ecke", 0x69},
    {51, "Kredit Nehmen", 0x7, kStd, am_PlanKreditNehmen, am_ActKreditNehmen},
    {52, "Change Profession", 0x7, am_ScoreChangeProfession, am_PlanChangeProfession, am_ActChangeProfession},
    {53, "Stammtisch", 0x19, kStd, am_PlanStammtisch, am_ActStammtisch},
    {54, "Zunft Preismanipulation", 0x3, kStd, am_PlanZunftPreismanipulation, am_ActZunftPreismanipulation},
    {55, "Zunft Aufruhr", 0x43, kStd, am_PlanZunftAufruhr, am_ActZunftAufruhr},
    {56, "Zunft Level 3", 0x4b, kStd, am_PlanZunftLevel3, am_ActZunftLevel3},
    {57, "Upgrade Zunft", 0x1b, am_ScoreUpgradeZunft, am_PlanUpgradeZunft, am_ActUpgradeZunft},
    {58, "Berufsausbildung", 0x1f, am_ScoreBerufsausbildung, am_PlanBerufsausbildung, am_ActBerufsausbildung},
    {59, "Studium", 0x13, kStd, am_PlanStudium, am_ActStudium},
};
// These rows carry no callbacks, yet registering them gives their slots an id and flags, which the
// file's records then complete.
const Entry kGrave[] = {
    {61, "Graveyard Owner", 0x1c3}, {62, "Handle Grave", 0x1}, {63, "Use Seance", 0x1},
};
// Id 72 sits here because 68 to 71 belong to kPrivate. Ids must stay unique over the four arrays,
// since a later registration replaces an earlier one in the same slot.
const Entry kAddon[] = {
    {64, "Build Domizil", 0x1c3}, {65, "UseSecretRoom", 0x1c3}, {66, "UseCannonTower", 0x1c1},
    {67, "BuildSculpture", 0x3}, {72, "UseAlchemistryItems", 0x1c3},
};
const Entry kPrivate[] = {
    {68, "Blutrache", 0x1c3, kStd, am_PlanBlutrache, am_ActBlutrache},
    {69, "Verfluchen", 0x1c3, kStd, am_PlanVerfluchen, am_ActVerfluchen},
    {70, "Theater", 0x1, kStd, am_PlanTheater, am_ActTheater},
    {71, "Ehrerbietung", 0x3, kStd, am_PlanEhrerbietung, am_ActEhrerbietung},
};

// Takes the array by reference so that the loop's end follows the number of rows; a new row needs
// no count changed.
template <size_t N>
int registerGroup(const Entry (&group)[N])
{
    for (const Entry& e : group) {
        AmMethod m{};
        m.id = e.id;
        // A name longer than 31 characters is cut to leave room for the terminator in the 32-byte
        // field.
        std::snprintf(m.name, sizeof m.name, "%s", e.name);
        m.flags = e.flags;
        m.estimate = e.estimate;
        m.plan = e.plan;
        m.act = e.act;
        if (!am_RegisterMethod(&m))
            return 0;
    }
    return 1;
}

// Marks the pairs of one list as unused. Zeroing would not do, because 0 is a valid desire number.
void clearEffects(AmEffect* e)
{
    for (int i = 0; i < AM_EFFECTS; i++)
        e[i] = AmEffect{AM_NO_DESIRE, 0.0f};
}

// Only logs; the caller closes the file and returns 0 itself. A line over 159 characters is cut.
void failed(const char* what)
{
    char line[160];
    std::snprintf(line, sizeof line, "am_LoadMethods(): %s: %s", AM_METHOD_FILE, what);
    err_LogText(line);
}

}  // namespace

int am_RegisterMethod(const AmMethod* record)
{
    if (!record)
        return 1;
    // The record is const, so the effects are cleared in a copy; effects the caller filled in do
    // not reach the table.
    AmMethod m = *record;
    clearEffects(m.shortTerm);
    clearEffects(m.applied);
    clearEffects(m.longTerm);
    // Bounds the write to slots 1 to 72. Id 0 marks an empty slot and 73 would lie past the array;
    // such a record is passed over and still answered with 1.
    if (m.id >= 1 && m.id < AM_METHOD_SLOTS)
        am_Methods[m.id] = m;
    return 1;
}

int am_RegisterMethods()
{
    return registerGroup(kBase);
}

int am_RegisterGraveMethods()
{
    return registerGroup(kGrave);
}

int am_RegisterAddonMethods()
{
    return registerGroup(kAddon);
}

int aip_RegisterMethods()
{
    return registerGroup(kPrivate);
}

void am_ClearMethods()
{
    // Zero bytes give id 0, which marks a slot empty. Its effects then read as desire 0, not
    // AM_NO_DESIRE, so check the id before reading them.
    std::memset(am_Methods, 0, sizeof am_Methods);
}

// Puts the id at byte 0, the name at 1 to 32 and eight pairs of five bytes from 33 on, each a
// desire byte followed by its float. The last pair, i = 7, takes bytes 68 to 72 and so fills the
// record.
void am_EncodeRecord(const AmFileRecord& r, uint8_t* out)
{
    std::memset(out, 0, AM_FILE_RECORD_SIZE);
    out[0] = r.id;
    // Copies all 32 bytes, not just the text up to its terminator, so a decoded name is written
    // back byte for byte.
    std::memcpy(out + 1, r.name, AM_NAME_SIZE);
    for (int i = 0; i < 2 * AM_EFFECTS; i++) {
        // One index runs through both lists: 0 to 3 are short-term, 4 to 7 long-term. With i = 5
        // this is longTerm[1], its desire at byte 58 and its change at 59.
        const AmEffect& e = i < AM_EFFECTS ? r.shortTerm[i] : r.longTerm[i - AM_EFFECTS];
        out[33 + 5 * i] = e.desire;
        by_PutF32(out + 34 + 5 * i, e.change);
    }
}

void am_DecodeRecord(const uint8_t* in, AmFileRecord* r)
{
    r->id = in[0];
    // The name has no terminator when the file uses all 32 bytes; am_LoadMethods adds one in the
    // table.
    std::memcpy(r->name, in + 1, AM_NAME_SIZE);
    for (int i = 0; i < 2 * AM_EFFECTS; i++) {
        AmEffect& e = i < AM_EFFECTS ? r->shortTerm[i] : r->longTerm[i - AM_EFFECTS];
        e.desire = in[33 + 5 * i];
        e.change = by_GetF32(in + 34 + 5 * i);
    }
}

// Failures leave different amounts behind: an unopened file means an empty table, a bad header
// means registered methods without effects, and a short file keeps the records read so far. Go by
// the return value, not by whether slots are filled.
int am_LoadMethods()
{
    am_ClearMethods();
    VfsFile* f = vfs_Tfopen(AM_METHOD_FILE, "rb");
    if (!f) {
        failed("cannot be opened; no method is registered");
        return 0;
    }
    if (!am_RegisterMethods() || !am_RegisterGraveMethods() || !am_RegisterAddonMethods() ||
        !aip_RegisterMethods()) {
        vfs_fclose(f);
        failed("a method group does not register");
        return 0;
    }
    uint8_t head[8];
    // The magic is read apart from the count, so a foreign file and one that ends after the magic
    // get different messages. A file of under four bytes is reported as wrong magic too.
    if (vfs_fread(head, 4, 1, f) != 1 || by_GetU32(head) != AM_FILE_MAGIC) {
        vfs_fclose(f);
        failed("wrong magic; the methods have no effects");
        return 0;
    }
    if (vfs_fread(head + 4, 4, 1, f) != 1) {
        vfs_fclose(f);
        failed("no record count");
        return 0;
    }
    const uint32_t count = by_GetU32(head + 4);
    for (uint32_t n = 0; n < count; n++) {
        uint8_t bytes[AM_FILE_RECORD_SIZE];
        if (vfs_fread(bytes, AM_FILE_RECORD_SIZE, 1, f) != 1) {
            vfs_fclose(f);
            char what[96];
            std::snprintf(what, sizeof what, "cut short at record %u of %u", n, count);
            failed(what);
            return 0;
        }
        AmFileRecord r;
        am_DecodeRecord(bytes, &r);
        // Ids of 73 and above have no slot; the record is skipped and reading goes on with the
        // next.
        if (r.id >= AM_METHOD_SLOTS)
            continue;
        // Flags and callbacks stay as registered; only name and effects come from the record. If
        // an id occurs twice, the later record wins.
        AmMethod& m = am_Methods[r.id];
        m.id = r.id;
        std::memcpy(m.name, r.name, AM_NAME_SIZE - 1);
        m.name[AM_NAME_SIZE - 1] = 0;
        std::memcpy(m.shortTerm, r.shortTerm, sizeof m.shortTerm);
        // The file has no list for the working copy, so it starts equal to the short-term effects.
        std::memcpy(m.applied, r.shortTerm, sizeof m.applied);
        std::memcpy(m.longTerm, r.longTerm, sizeof m.longTerm);
    }
    vfs_fclose(f);
    return 1;
}

int am_WriteMethodFile(const char* path, const AmFileRecord* records, uint32_t count)
{
    VfsFile* f = vfs_Tfopen(path, "wb");
    if (!f)
        return 0;
    uint8_t head[8];
    by_PutU32(head, AM_FILE_MAGIC);
    by_PutU32(head + 4, count);
    bool ok = vfs_fwrite(head, 8, 1, f) == 1;
    for (uint32_t n = 0; ok && n < count; n++) {
        uint8_t bytes[AM_FILE_RECORD_SIZE];
        am_EncodeRecord(records[n], bytes);
        ok = vfs_fwrite(bytes, AM_FILE_RECORD_SIZE, 1, f) == 1;
    }
    if (!ok) {
        // Abandoning instead of closing is what keeps a half-written file from replacing the old
        // one.
        vfs_fabandon(f);
        return 0;
    }
    // Closing can fail too, so success is reported only when it returns 0.
    return vfs_fclose(f) == 0 ? 1 : 0;
}
