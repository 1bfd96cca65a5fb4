// Prototype files, the model's tables and the producer table.
#include "world/gm_proto.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "base/error.h"
#include "base/memory.h"
#include "base/random.h"
#include "platform/paths.h"
#include "world/eval_price.h"
#include "world/gm_avatar.h"
#include "world/exec/ex_catalog.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_spieler.h"
#include "world/gm_rechte.h"
#include "world/gm_storage.h"
#include "world/init_city.h"
#include "world/init_scene.h"
#include "world/save/ls_file.h"

// Loads the building and object prototypes, checks the numbers they hold and derives which
// building makes each object. gm_Init clears any earlier state through gm_Exit, then allocates,
// reads and checks the building tables before the object tables. A failure on the way goes through
// fail, which frees everything again. The lookups at the end depend on gm_ProtsLoaded, so they
// answer 0, null or false until a load has succeeded.
GebaeudeProt* lpGebaeudePROT = nullptr;
GebaeudeInst* lpGebaeudeINST = nullptr;
ObjektProt* lpObjektePROT = nullptr;
ObjektInst* lpObjekteINST = nullptr;
// Both arrays hold building prototype numbers: the first is indexed by an object's production
// group, the second by object prototype.
int32_t KategorieHersteller[GM_KATEGORIEN];
int32_t HerstellerGebaeude[GM_MAX_OBJPROT];

namespace {

// Kept apart from the table pointers because those are already set while gm_Init is still reading
// and checking.
bool g_loaded = false;

__attribute__((format(printf, 1, 2))) void warnf(const char* fmt, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    err_Message(text);
}

// Reads up to max records of size bytes. 1 read, 0 not opened, -1 truncated record.
int readRecords(const std::string& path, void* table, size_t size, int max)
{
    std::string real = path_Resolve(path.c_str());
    FILE* f = std::fopen(real.c_str(), "rb");
    if (!f)
        return 0;
    // Stays -1 when seeking to the end fails, and the length test below then rejects the file.
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        length = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // The file must be a whole number of records: with records of 100 bytes, a length of 250 is
    // refused.
    if (length < 0 || length % static_cast<long>(size) != 0) {
        std::fclose(f);
        warnf("gm_Init(): %s is truncated (%ld bytes)", path.c_str(), length);
        return -1;
    }
    // Records beyond the table's size are left unread, so a longer file cannot overrun the table.
    size_t n = static_cast<size_t>(length) / size;
    if (n > static_cast<size_t>(max))
        n = static_cast<size_t>(max);
    size_t got = std::fread(table, size, n, f);
    std::fclose(f);
    if (got != n) {
        warnf("gm_Init(): %s could not be read (%ld bytes)", path.c_str(), length);
        return -1;
    }
    return 1;
}

// 0xFFFF marks an empty slot. Otherwise the top bit is a flag and the low 15 bits are the
// prototype, so 0x80FD means object 253 with the flag set.
bool objNumberOk(uint16_t v)
{
    return v == 0xFFFF || (v & 0x7FFF) < GM_MAX_OBJPROT;
}

bool checkGebaeude()
{
    for (int j = 0; j < GM_MAX_GEBPROT; j++) {
        const GebaeudeProt& g = lpGebaeudePROT[j];
        if (g.teileAnzahl > 64) {
            warnf("gm_Init(): A_Geb.dat prototype %.32s has a part count of %d", g.name, g.teileAnzahl);
            return false;
        }
        // Checks all 64 slots and not just the first teileAnzahl, because the room count in
        // gm_Init walks all 64 and uses each flagged number as an index.
        for (int i = 0; i < 64; i++) {
            if (!objNumberOk(g.teile[i])) {
                warnf("gm_Init(): A_Geb.dat prototype %.32s names object prototype %d", g.name, g.teile[i] & 0x7FFF);
                return false;
            }
            for (int k = 0; k < 2; k++)
                if (g.bedingung[i][k] != 0xFFFF && g.bedingung[i][k] >= GM_MAX_OBJPROT) {
                    warnf("gm_Init(): A_Geb.dat prototype %.32s requires object prototype %d", g.name,
                         g.bedingung[i][k]);
                    return false;
                }
        }
    }
    return true;
}

bool checkObjekte()
{
    for (int j = 0; j < GM_MAX_OBJPROT; j++) {
        const ObjektProt& o = lpObjektePROT[j];
        // The group later indexes KategorieHersteller, so a value past its end must stop the load
        // here.
        if (o.gruppe >= GM_KATEGORIEN) {
            warnf("gm_Init(): A_Obj.dat prototype %.32s has production group %d", o.name, o.gruppe);
            return false;
        }
        for (int i = 0; i < 4; i++)
            if (o.zutat[i] != 0xFFFF && o.zutat[i] >= GM_MAX_OBJPROT) {
                warnf("gm_Init(): A_Obj.dat prototype %.32s names ingredient %d", o.name, o.zutat[i]);
                return false;
            }
    }
    return true;
}

// Number of consecutive building prototypes from j on with category cat.
int runLength(int j, int cat)
{
    int n = 0;
    while (j + n < GM_MAX_GEBPROT && lpGebaeudePROT[j + n].kategorie == cat)
        n++;
    return n;
}

// Frees the tables before logging and hands the code back, so that gm_Init can leave with a single
// return statement.
int fail(int code)
{
    gm_Exit();
    char text[96];
    std::snprintf(text, sizeof text, "gm_Init(): failed with %d, no prototypes loaded", code);
    err_Message(text);
    return code;
}

} // namespace

// Maps a building's place within its category onto the run of buildings that produce the object's
// group. It reads both prototype tables, so gm_Init calls it only after both files are loaded.
bool gm_CalcHerstellerGebaeude()
{
    if (!lpGebaeudePROT || !lpObjektePROT)
        return false;
    // Groups that get no entry below keep 0, which then stands for building prototype 0.
    std::memset(KategorieHersteller, 0, sizeof KategorieHersteller);
    KategorieHersteller[6] = 41;
    KategorieHersteller[7] = 50;
    KategorieHersteller[8] = 47;
    KategorieHersteller[9] = 20;
    KategorieHersteller[10] = 33;
    KategorieHersteller[11] = 23;
    KategorieHersteller[12] = 53;
    KategorieHersteller[14] = 30;
    KategorieHersteller[15] = 31;
    KategorieHersteller[16] = 32;
    // GM_MAX_GEBPROT is one past the last valid number. It marks an object without a producer yet
    // and loses to any real candidate in the comparison below.
    for (int i = 0; i < GM_MAX_OBJPROT; i++)
        HerstellerGebaeude[i] = GM_MAX_GEBPROT;

    int prev = GM_MAX_GEBPROT;
    int p = 0, k = 1;
    for (int j = 0; j < GM_MAX_GEBPROT; j++) {
        const GebaeudeProt& g = lpGebaeudePROT[j];
        // p is the building's place in its run of equal categories and k the length of that run,
        // which is at least 1 and so a valid divisor. A category that appears again further on
        // starts a new run.
        if (g.kategorie != prev) {
            p = 0;
            k = runLength(j, g.kategorie);
        } else {
            p++;
        }
        prev = g.kategorie;
        int n = g.teileAnzahl > 64 ? 64 : g.teileAnzahl;
        for (int i = 0; i < n; i++) {
            uint16_t t = g.teile[i];
            if (t == 0xFFFF)
                continue;
            int e = t & 0x7FFF;
            if (e >= GM_MAX_OBJPROT)
                return false;
            int grp = lpObjektePROT[e].gruppe;
            if (grp >= GM_KATEGORIEN)
                return false;
            int f = KategorieHersteller[grp];
            int m = runLength(f, lpGebaeudePROT[f].kategorie);
            // Scales place p of k onto the m producers that start at f. The third of six buildings
            // (p 2, k 6) with three producers from 41 gives 41 + 2 * 3 / 6 = 42. As p is below k,
            // the result stays inside the producer run.
            int cand = f + p * m / k;
            if (cand < 0 || cand >= GM_MAX_GEBPROT) {
                warnf("gm_Init(): %.32s computes producer %d", g.name, cand);
                return false;
            }
            // When several buildings contain the same object, the lowest producer number wins.
            if (cand < HerstellerGebaeude[e])
                HerstellerGebaeude[e] = cand;
        }
    }
    // Objects that are part of no building fall back to the first producer of their group.
    for (int i = 0; i < GM_MAX_OBJPROT; i++)
        if (HerstellerGebaeude[i] == GM_MAX_GEBPROT)
            HerstellerGebaeude[i] = KategorieHersteller[lpObjektePROT[i].gruppe];
    return true;
}

int gm_Init(const char* folder)
{
    if (!folder)
        folder = "";
    g_loaded = false;
    // Makes a repeated call start from empty tables instead of leaking the old ones.
    gm_Exit();
    gm_InitMaerkte();

    lpGebaeudePROT = static_cast<GebaeudeProt*>(
        m_alloc_debug(sizeof(GebaeudeProt) * GM_MAX_GEBPROT, "f3_gm:lpGebaeudePROT"));
    if (!lpGebaeudePROT)
        return fail(GM_INIT_NO_GEBPROT);
    lpGebaeudeINST = static_cast<GebaeudeInst*>(
        m_alloc_debug(sizeof(GebaeudeInst) * GM_MAX_GEBAEUDE, "f3_gm:lpGebaeudeINST"));
    if (!lpGebaeudeINST)
        return fail(GM_INIT_NO_GEBINST);
    std::string geb = std::string(folder) + "A_Geb.dat";
    int r = readRecords(geb, lpGebaeudePROT, sizeof(GebaeudeProt), GM_MAX_GEBPROT);
    if (r == 0) {
        warnf("gm_Init(): %s not found", geb.c_str());
        return fail(GM_INIT_NO_AGEB);
    }
    // A truncated file skips the check, so a partly filled table is not examined.
    if (r < 0 || !checkGebaeude())
        return fail(GM_INIT_BAD_AGEB);

    lpObjektePROT = static_cast<ObjektProt*>(
        m_alloc_debug(sizeof(ObjektProt) * GM_MAX_OBJPROT, "f3_gm:lpObjektePROT"));
    if (!lpObjektePROT)
        return fail(GM_INIT_NO_OBJPROT);
    lpObjekteINST = static_cast<ObjektInst*>(
        m_alloc_debug(sizeof(ObjektInst) * GM_MAX_OBJEKTE, "f3_gm:lpObjekteINST"));
    if (!lpObjekteINST)
        return fail(GM_INIT_NO_OBJINST);
    AnzahlObjekte = 0;
    std::string obj = std::string(folder) + "A_Obj.dat";
    r = readRecords(obj, lpObjektePROT, sizeof(ObjektProt), GM_MAX_OBJPROT);
    if (r == 0) {
        warnf("gm_Init(): %s not found", obj.c_str());
        return fail(GM_INIT_NO_AOBJ);
    }
    if (r < 0 || !checkObjekte())
        return fail(GM_INIT_BAD_AOBJ);

    if (!gm_CalcHerstellerGebaeude())
        return fail(GM_INIT_BAD_AGEB);

    gm_ClearSpieler();

    // Adds the flagged parts of kind 2 or 6, except object 253, to the room count from the file: a
    // count of 1 with three such parts becomes 4. It needs the object table, and it must run once
    // per load because it adds to the stored value.
    for (int j = 0; j < GM_MAX_GEBPROT; j++) {
        GebaeudeProt& g = lpGebaeudePROT[j];
        int n = 0;
        for (int i = 0; i < 64; i++) {
            uint16_t t = g.teile[i];
            if (t == 0xFFFF || !(t & 0x8000))
                continue;
            int e = t & 0x7FFF;
            int art = lpObjektePROT[e].art;
            if ((art == 2 || art == 6) && e != 253)
                n++;
        }
        g.raeume = static_cast<uint8_t>(g.raeume + n);
    }
    // Set before the calls below, since the lookups of this file would answer them with null or 0
    // until then.
    g_loaded = true;
    // Every machine, the server included, prices from the same filled caches.
    eval_FillPreisCache();
    gm_OpenMaerkte();
    gm_OpenStorage();
    gm_OpenRechte();
    init_OpenCities();
    init_OpenScenes();
    ls_Open();
    cm_OpenGoodsCommands();
    cm_OpenEventCommands();
    cm_OpenUnitCommands();
    gm_OpenAvatare();
    rnd_SeedTime();
    return GM_INIT_OK;
}

bool gm_Open(const char* folder)
{
    int r = gm_Init(folder);
    if (r == GM_INIT_OK)
        return true;
    char text[160];
    std::snprintf(text, sizeof text, "gm_Init(): the game prototypes could not be loaded (%d)", r);
    err_Fatal(__FILE__, __LINE__, text);
    return false;
}

void gm_Exit()
{
    // Buildings are freed first, while both building tables still exist. The test skips this step
    // when gm_Init failed before allocating them.
    if (lpGebaeudeINST && lpGebaeudePROT) {
        for (GebaeudeInst* g = gm_FindGebaeude(1, GM_GFIND_ANY); g; g = gm_FindNextGebaeude())
            gm_FreeGebaeude(g);
    }
    g_loaded = false;
    m_free(lpGebaeudePROT);
    m_free(lpGebaeudeINST);
    m_free(lpObjektePROT);
    m_free(lpObjekteINST);
    // Clearing the pointers keeps a second gm_Exit from freeing the same memory again and makes
    // gm_ProtsLoaded false.
    lpGebaeudePROT = nullptr;
    lpGebaeudeINST = nullptr;
    lpObjektePROT = nullptr;
    lpObjekteINST = nullptr;
    AnzahlObjekte = 0;
}

bool gm_ProtsLoaded()
{
    return g_loaded && lpObjektePROT && lpGebaeudePROT && lpObjekteINST && lpGebaeudeINST;
}

// Compares without regard to case. The length test stops an overlong name from matching on its
// first characters alone. A result of 0 can mean prototype 0, no match or no tables.
int gm_GetObjektProt(const char* name)
{
    if (!gm_ProtsLoaded() || !name)
        return 0;
    for (int i = 0; i < GM_MAX_OBJPROT; i++)
        if (strncasecmp(lpObjektePROT[i].name, name, sizeof lpObjektePROT[i].name) == 0 &&
            std::strlen(name) < sizeof lpObjektePROT[i].name)
            return i;
    return 0;
}

int gm_GetGebaeudeProt(const char* name)
{
    if (!gm_ProtsLoaded() || !name)
        return 0;
    for (int i = 0; i < GM_MAX_GEBPROT; i++)
        if (strncasecmp(lpGebaeudePROT[i].name, name, sizeof lpGebaeudePROT[i].name) == 0 &&
            std::strlen(name) < sizeof lpGebaeudePROT[i].name)
            return i;
    return 0;
}

// Numbers are written in ascending order. With a null list it only counts.
int gm_ListGebaeudeProtOfKategorie(int kategorie, int* list)
{
    if (!gm_ProtsLoaded())
        return 0;
    int n = 0;
    for (int i = 0; i < GM_MAX_GEBPROT; i++)
        if (lpGebaeudePROT[i].kategorie == kategorie) {
            if (list)
                list[n] = i;
            n++;
        }
    return n;
}

// Decided by the object's kind alone. An invalid number has kind 0 and so gives false.
bool gm_IsStufenObjekt(int prot)
{
    switch (gm_ObjArt(prot)) {
    case 1: case 3: case 4: case 11: case 26: case 27: case 28:
        return true;
    default:
        return false;
    }
}

// The pointer leads into the table itself and is valid only until the next gm_Exit or gm_Init.
const GebaeudeProt* gm_GebProt(int prot)
{
    return (gm_ProtsLoaded() && prot >= 0 && prot < GM_MAX_GEBPROT) ? &lpGebaeudePROT[prot] : nullptr;
}

const ObjektProt* gm_ObjProt(int prot)
{
    return (gm_ProtsLoaded() && prot >= 0 && prot < GM_MAX_OBJPROT) ? &lpObjektePROT[prot] : nullptr;
}

int gm_ObjArt(int prot)
{
    const ObjektProt* p = gm_ObjProt(prot);
    return p ? p->art : 0;
}

int gm_GebKategorie(int prot)
{
    const GebaeudeProt* p = gm_GebProt(prot);
    return p ? p->kategorie : 0;
}
