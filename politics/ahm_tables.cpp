// The alchemist prototype and recipe tables: the compiled file alchemy.dfn, its
// authoring source alchemy_data.ini, and the offer deck dealt from the prototypes.
#include "politics/ahm_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/random.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "world/gm_proto.h"

// Both tables are allocated and freed together, and the counts are 0 while the pointers are null.
// Shuffling swaps whole prototypes in place, so an index here does not name the same alchemist for
// long.
AlchemistPrototyp* ahm_Prototypen = nullptr;
int32_t ahm_PrototypAnzahl = 0;
AhmRezept* ahm_Rezepte = nullptr;
int32_t ahm_RezeptAnzahl = 0;

namespace {

// None of these shares a factor with 25, the number of names, so stepping by one of them visits
// all 25 positions before a name repeats. A stride of 5 would come back after five.
const int32_t kStrides[8] = {1, 3, 7, 11, 13, 17, 19, 21};
std::string s_iniPath;
uint32_t (*s_clock)() = nullptr;

void logLine(const char* fn, const char* what)
{
    char line[192];
    std::snprintf(line, sizeof line, "%s(): %s", fn, what);
    err_LogText(line);
}

std::string iniPath()
{
    if (!s_iniPath.empty())
        return s_iniPath;
    return std::string(path_ProgramDir()) + "/" AHM_INI_NAME;
}

// strtol stops at the first character that is no digit, and text that starts with no number gives
// 0.
long iniLong(const std::string& file, const char* section, const char* key, const char* def)
{
    char buf[256];
    prof_GetString(file.c_str(), section, key, def, buf, sizeof buf);
    return std::strtol(buf, nullptr, 10);
}

long clampLong(long v, long lo, long hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// The INI gives whole percents: 50 becomes 0.5, while 150 ends at 1 and -10 at 0.
float clampFactor(long percent)
{
    const float f = float(percent) / 100.0f;
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

// An object prototype named with its "ob_" prefix.
int32_t prototypeOf(const std::string& file, const char* section, const char* key)
{
    char buf[256];
    prof_GetString(file.c_str(), section, key, "ob_NULL", buf, sizeof buf);
    // The first three characters are skipped without being compared, and anything shorter gives
    // prototype 0. A missing key looks up "NULL".
    return std::strlen(buf) < 3 ? 0 : gm_GetObjektProt(buf + 3);
}

// Overwrites the table pointers, so the old tables must have been freed first, as both readers do.
// The counts are set only after both allocations succeeded; if one fails, ahm_Free releases the
// other.
bool allocTables(int32_t n, int32_t m)
{
    ahm_Prototypen = static_cast<AlchemistPrototyp*>(
        m_alloc_debug(sizeof(AlchemistPrototyp) * size_t(n), "ahm_AllocPlayerPrototypes"));
    ahm_Rezepte = static_cast<AhmRezept*>(m_alloc_debug(sizeof(AhmRezept) * size_t(m), "ahm_AllocRecipePrototypes"));
    if (!ahm_Prototypen || !ahm_Rezepte) {
        ahm_Free();
        return false;
    }
    std::memset(ahm_Prototypen, 0, sizeof(AlchemistPrototyp) * size_t(n));
    std::memset(ahm_Rezepte, 0, sizeof(AhmRezept) * size_t(m));
    ahm_PrototypAnzahl = n;
    ahm_RezeptAnzahl = m;
    // A savegame's deck reshuffles the tables from its own seed.
    ahm_ReshuffleHook = [] { ahm_ShuffleAngebote(false); };
    return true;
}

// Serves the recipe count too, so AHM_MAX_REZEPTE must not fall below AHM_MAX_PROTOTYPEN: the
// local recipe array in readDfn is sized by it.
bool countOk(int32_t n)
{
    return n >= 1 && n <= AHM_MAX_PROTOTYPEN;
}

// Parses everything into local arrays and allocates last, so a damaged file never leaves
// half-filled tables. The layout is magic, count, 9 bytes per prototype, count, 12 bytes per
// recipe: two prototypes and one recipe take 4 + 4 + 18 + 4 + 12 = 42 bytes.
bool readDfn(VfsFile* f, const char** why)
{
    uint8_t b[12];
    if (vfs_fread(b, 4, 1, f) != 1 || by_GetU32(b) != AHM_DFN_MAGIC) {
        *why = "wrong magic";
        return false;
    }
    if (vfs_fread(b, 4, 1, f) != 1) {
        *why = "cut short";
        return false;
    }
    const int32_t n = by_GetI32(b);
    if (!countOk(n)) {
        *why = "alchemist count outside 1..100";
        return false;
    }
    AlchemistPrototyp p[AHM_MAX_PROTOTYPEN] = {};
    for (int32_t i = 0; i < n; i++) {
        if (vfs_fread(b, 9, 1, f) != 1) {
            *why = "cut short";
            return false;
        }
        // The record is packed, with the recipe number at offset 5, so it is taken apart field by
        // field and not read straight into the struct, whose layout may hold padding.
        std::memcpy(p[i].skill, b, 4);
        p[i].alter = b[4];
        p[i].rezept = by_GetI32(b + 5);
    }
    if (vfs_fread(b, 4, 1, f) != 1) {
        *why = "cut short";
        return false;
    }
    const int32_t m = by_GetI32(b);
    if (!countOk(m)) {
        *why = "recipe count outside 1..100";
        return false;
    }
    AhmRezept r[AHM_MAX_REZEPTE] = {};
    for (int32_t i = 0; i < m; i++) {
        if (vfs_fread(b, 12, 1, f) != 1) {
            *why = "cut short";
            return false;
        }
        r[i] = AhmRezept{by_GetI32(b), by_GetF32(b + 4), by_GetF32(b + 8)};
    }
    if (!allocTables(n, m)) {
        *why = "no memory for the tables";
        return false;
    }
    std::memcpy(ahm_Prototypen, p, sizeof(AlchemistPrototyp) * size_t(n));
    std::memcpy(ahm_Rezepte, r, sizeof(AhmRezept) * size_t(m));
    return true;
}

}  // namespace

void ahm_SetIniPath(const char* path)
{
    s_iniPath = path ? path : "";
}

void ahm_SetSeedClock(uint32_t (*clock)())
{
    s_clock = clock;
}

// Also takes the reshuffle hook away, so a savegame loaded while there are no tables just sets the
// deck. A second call finds null pointers and frees nothing.
void ahm_Free()
{
    if (ahm_Prototypen)
        m_free(ahm_Prototypen);
    if (ahm_Rezepte)
        m_free(ahm_Rezepte);
    ahm_Prototypen = nullptr;
    ahm_Rezepte = nullptr;
    ahm_PrototypAnzahl = 0;
    ahm_RezeptAnzahl = 0;
    ahm_ReshuffleHook = nullptr;
}

bool ahm_ReadIni()
{
    ahm_Free();
    const std::string file = iniPath();
    // The counts are clamped to -1..101 before they are narrowed to 32 bits. Where long has 64
    // bits, 4294967297 would otherwise turn into 1 and pass the check.
    const long n = iniLong(file, "MAIN_PLAYER_SPECS", "NUM_OF_PLAYER_PROTOTYPES", "");
    const long m = iniLong(file, "MAIN_RECIPES_SPECS", "NUM_OF_RECIPES_PROTOTYPES", "");
    // The compiled file holds 1..100 of each: more would give a file the reader refuses.
    if (!countOk(int32_t(clampLong(n, -1, 101))) || !countOk(int32_t(clampLong(m, -1, 101)))) {
        logLine("ahm_ReadIni", (file + ": alchemist or recipe count outside 1..100").c_str());
        return false;
    }
    if (!allocTables(int32_t(n), int32_t(m))) {
        logLine("ahm_ReadIni", "no memory for the tables");
        return false;
    }
    char section[32];
    for (int32_t i = 0; i < ahm_PrototypAnzahl; i++) {
        std::snprintf(section, sizeof section, "PLR_%li", long(i));
        AlchemistPrototyp& p = ahm_Prototypen[i];
        for (int k = 0; k < 4; k++) {
            char key[8];
            std::snprintf(key, sizeof key, "ATTR%d", k);
            // Clamped before the cast, since a byte would wrap: 300 is stored as 252, not as 44.
            p.skill[k] = uint8_t(clampLong(iniLong(file, section, key, "42"), 0, 252));
        }
        p.alter = uint8_t(clampLong(iniLong(file, section, "ATTR4", "20"), 18, 30));
        p.rezept = prototypeOf(file, section, "ATTR5");
    }
    for (int32_t i = 0; i < ahm_RezeptAnzahl; i++) {
        std::snprintf(section, sizeof section, "RCP_%li", long(i));
        AhmRezept& r = ahm_Rezepte[i];
        r.faktor1 = clampFactor(iniLong(file, section, "ATTR0", "50"));
        r.faktor2 = clampFactor(iniLong(file, section, "ATTR1", "25"));
        r.objektProt = prototypeOf(file, section, "RCPID");
    }
    return true;
}

bool ahm_ReadDfn()
{
    ahm_Free();
    VfsFile* f = vfs_Tfopen(AHM_DFN_FILE, "rb");
    if (!f) {
        logLine("ahm_ReadDfn", AHM_DFN_FILE " cannot be opened; no alchemists");
        return false;
    }
    const char* why = "";
    const bool ok = readDfn(f, &why);
    vfs_fclose(f);
    if (!ok) {
        ahm_Free();
        logLine("ahm_ReadDfn", (std::string(AHM_DFN_FILE) + ": " + why + "; no alchemists").c_str());
    }
    return ok;
}

bool ahm_WriteDfn(const char* path)
{
    // Tested before the file is opened for writing, so empty tables never replace an existing
    // compiled file.
    if (!countOk(ahm_PrototypAnzahl) || !countOk(ahm_RezeptAnzahl))
        return false;
    VfsFile* f = vfs_Tfopen(path, "wb");
    if (!f)
        return false;
    uint8_t b[12];
    by_PutU32(b, AHM_DFN_MAGIC);
    by_PutI32(b + 4, ahm_PrototypAnzahl);
    // Once a write fails, ok stops both loops and the later writes, and the file is abandoned at
    // the end. Otherwise the result of closing counts as well, so an error that shows up only
    // there is still reported.
    bool ok = vfs_fwrite(b, 8, 1, f) == 1;
    for (int32_t i = 0; ok && i < ahm_PrototypAnzahl; i++) {
        const AlchemistPrototyp& p = ahm_Prototypen[i];
        std::memcpy(b, p.skill, 4);
        b[4] = p.alter;
        by_PutI32(b + 5, p.rezept);
        ok = vfs_fwrite(b, 9, 1, f) == 1;
    }
    by_PutI32(b, ahm_RezeptAnzahl);
    ok = ok && vfs_fwrite(b, 4, 1, f) == 1;
    for (int32_t i = 0; ok && i < ahm_RezeptAnzahl; i++) {
        const AhmRezept& r = ahm_Rezepte[i];
        by_PutI32(b, r.objektProt);
        by_PutF32(b + 4, r.faktor1);
        by_PutF32(b + 8, r.faktor2);
        ok = vfs_fwrite(b, 12, 1, f) == 1;
    }
    if (!ok) {
        vfs_fabandon(f);
        return false;
    }
    return vfs_fclose(f) == 0;
}

// Without the authoring flag a missing or damaged file still gives 1, and the game goes on with no
// alchemists. With it, the shuffle comes before the write, so the compiled file holds the
// prototypes in shuffled order.
int ahm_Load(int authoring)
{
    if (!authoring) {
        if (ahm_ReadDfn())
            ahm_ShuffleAngebote(true);
        return 1;
    }
    if (!ahm_ReadIni())
        return 0;
    ahm_ShuffleAngebote(true);
    if (!ahm_WriteDfn(AHM_DFN_FILE)) {
        logLine("ahm_Load", AHM_DFN_FILE " cannot be written");
        return 0;
    }
    return 1;
}

// Returns the first match. The pointer leads into the table itself and is valid only until
// ahm_Free or the next read of the tables.
const AhmRezept* ahm_GetRezept(int32_t rezept)
{
    for (int32_t i = 0; i < ahm_RezeptAnzahl; i++)
        if (ahm_Rezepte[i].objektProt == rezept)
            return &ahm_Rezepte[i];
    return nullptr;
}

void ahm_ShuffleAngebote(bool newSeed)
{
    AhmOfferDeck& d = ahm_Offers;
    if (newSeed)
        d.seed = uint16_t((s_clock ? s_clock() : tb_Milliseconds()) % 32767u + 1u);
    // The remainder plus 1 keeps a new seed in 1..32767: a clock value of 32767 gives 1, not 0.
    // The generator is seeded here in both cases, so the draws below follow from the deck's seed.
    rnd_Seed(d.seed);
    const int32_t n = ahm_PrototypAnzahl;
    for (int32_t round = 0; n > 0 && round < 2 * n; round++) {
        const int a = rnd_Int(n), b = rnd_Int(n);
        if (a != b) {
            const AlchemistPrototyp t = ahm_Prototypen[a];
            ahm_Prototypen[a] = ahm_Prototypen[b];
            ahm_Prototypen[b] = t;
        }
    }
    // After a load the positions, strides and deal index come from the savegame and must stay, so
    // only the list is shuffled.
    if (!newSeed)
        return;
    d.firstPos = rnd_Int(AHM_NAMEN);
    d.firstStride = kStrides[rnd_Int(8)];
    d.familyPos = rnd_Int(AHM_NAMEN);
    d.familyStride = kStrides[rnd_Int(8)];
    d.deal = 0;
}

void ahm_DealAngebote()
{
    AhmOfferDeck& d = ahm_Offers;
    const int32_t n = ahm_PrototypAnzahl;
    if (n <= 0)
        return;
    // Positions and strides may come from a savegame: kept inside the name tables.
    const auto wrap = [](int32_t v) { return ((v % AHM_NAMEN) + AHM_NAMEN) % AHM_NAMEN; };
    // The added 25 brings negative values into range: -3 becomes 22. Strides are wrapped before
    // they are added below, which keeps each sum under 50, so a huge saved stride cannot overflow.
    d.firstPos = wrap(d.firstPos);
    d.familyPos = wrap(d.familyPos);
    for (AhmOffer& a : d.offer) {
        // The index wraps inside a round when the list runs out. With 10 prototypes the fourth
        // round takes entries 9, 0 and 1, deal reaches 12, and the list is reshuffled for the next
        // round. The offers hold copies, so that shuffle does not change them.
        const AlchemistPrototyp& p = ahm_Prototypen[((d.deal % n) + n) % n];
        std::memcpy(a.skills, p.skill, 4);
        a.age = p.alter;
        a.recipe = p.rezept;
        a.taken = 1;
        a.firstName = d.firstPos;
        a.familyName = d.familyPos;
        d.deal++;
        d.firstPos = wrap(d.firstPos + wrap(d.firstStride));
        d.familyPos = wrap(d.familyPos + wrap(d.familyStride));
    }
    if (d.deal >= n)
        ahm_ShuffleAngebote(true);
}

AhmOffer* ahm_GetAngebot(int n)
{
    return n >= 0 && n < AHM_OFFERS ? &ahm_Offers.offer[n] : nullptr;
}
