// The town INI reader and the city table. Town names become file names, so only plain
// names are taken; values that do not fit their field are defaulted with a log line.
#include "world/init_city.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "base/error.h"
#include "base/texts.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "world/gm_hooks.h"
#include "world/gm_proto.h"

// Fills the city table from town INI files and answers questions about it. init_ReadCityIni checks
// its arguments, clears the target and hands over to readRecord, which pulls every value through a
// Reader. Record 0 is the chosen town; reading it also reads its neighbours into the records from
// 1 on. Fields a file leaves short keep the zeros of the clearing, so that has to come first.
// init_SetDisplayName works on record 0 and belongs after its reading, as the clearing wipes the
// display name too.
CityRecord CityTab[INIT_STAEDTE];
uint8_t init_StadtIndex = 0;

namespace {

std::string s_gfxPath;
bool s_gfxPathSet = false;

enum { VALUE = 256 };   // the profile buffer: longer values are cut

__attribute__((format(printf, 1, 2))) void logf(const char* fmt, ...)
{
    // Longer messages are cut to 399 characters; a quoted INI value alone can take 255 of them.
    char text[400];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    err_Message(text);
}

// Without a path set by init_SetGfxPath the INI is asked again at each call, so once for every
// town read.
std::string gfxPath()
{
    if (s_gfxPathSet)
        return s_gfxPath;
    char v[VALUE];
    std::string ini = std::string(path_ProgramDir()) + "/game.INI";
    prof_GetString(ini.c_str(), "General", "GfxPath", "x:\\engine\\gfx\\", v, sizeof v);
    return v;
}

// One item parsed like atoi, but an item that is no number or does not fit 32 bits is
// reported (and gives 0).
int32_t parseItem(const char* begin, const char* end, bool* bad)
{
    std::string item(begin, end);
    const char* p = item.c_str();
    while (*p == ' ' || *p == '\t')
        p++;
    // strtoll leaves errno alone on success, so an old ERANGE would otherwise spoil a good number.
    // Text behind the digits is ignored: "12abc" gives 12. The flag bad is only ever set, which
    // lets one flag gather the result of a whole list.
    errno = 0;
    char* stop = nullptr;
    long long v = std::strtoll(p, &stop, 10);
    if (stop == p) {
        *bad = true;
        return 0;
    }
    // 3000000000 fits a long long and is caught by the comparison; a number of thirty digits is
    // caught by ERANGE.
    if (errno == ERANGE || v > INT32_MAX || v < INT32_MIN) {
        *bad = true;
        return 0;
    }
    return static_cast<int32_t>(v);
}

struct Reader {
    std::string file;
    // Borrowed for the log lines; the name must outlive the reader.
    const char* town;
    void get(const char* section, const char* key, const char* def, char* out) const
    {
        prof_GetString(file.c_str(), section, key, def, out, VALUE);
    }
    // A list of n values; items that are no numbers are logged.
    void list(const char* section, const char* key, const char* def, int32_t* values, int n) const
    {
        char v[VALUE];
        get(section, key, def, v);
        int32_t tmp[64];
        int stored = 0;
        bool bad = false;
        const char* p = v;
        while (stored < n && stored < 64) {
            const char* comma = std::strchr(p, ',');
            const char* end = comma ? comma : p + std::strlen(p);
            tmp[stored++] = parseItem(p, end, &bad);
            if (!comma)
                break;
            p = comma + 1;
        }
        if (bad)
            logf("init_ReadCityIni(): %s: [%s] %s = \"%s\" holds no number or a number out of range", town,
                 section, key, v);
        // Only the items present are written: "5,6" for four values sets two and leaves the others
        // as they were. An empty value counts as one bad item and stores 0.
        for (int i = 0; i < stored; i++)
            values[i] = tmp[i];
    }
    // One number within lo..hi, else the default with a log line.
    int32_t number(const char* section, const char* key, int32_t def, int32_t lo, int32_t hi) const
    {
        // The default goes in as text, so a missing key takes the same path as a written one. The
        // callers that narrow the result to int8_t rely on the limits they pass here.
        char d[16];
        std::snprintf(d, sizeof d, "%d", def);
        char v[VALUE];
        get(section, key, d, v);
        bool bad = false;
        int32_t n = parseItem(v, v + std::strlen(v), &bad);
        if (bad || n < lo || n > hi) {
            logf("init_ReadCityIni(): %s: [%s] %s = \"%s\" is no number of %d to %d; %d taken", town, section,
                 key, v, lo, hi, def);
            return def;
        }
        return n;
    }
};

// Comma-separated names, blanks in front of each skipped.
int splitNames(const char* text, std::string* out, int max)
{
    // A comma at the very end adds no item, but "a,,b" gives an empty one in the middle. Blanks
    // behind a name stay part of it.
    int n = 0;
    const char* p = text;
    while (n < max && *p) {
        while (*p == ' ' || *p == '\t')
            p++;
        const char* comma = std::strchr(p, ',');
        const char* end = comma ? comma : p + std::strlen(p);
        out[n++] = std::string(p, end);
        if (!comma)
            break;
        p = comma + 1;
    }
    return n;
}

// A name with its 3-character type prefix skipped by count.
const char* skipPrefix(const std::string& s)
{
    // "ob_GOLDGULDEN" gives "GOLDGULDEN". The pointer reaches into the string, so with a temporary
    // argument it holds only until the end of the calling expression.
    return s.size() > 3 ? s.c_str() + 3 : "";
}

// Declared ahead because readRecord and readNeighbours call each other.
void readRecord(const char* name, int index);

void readNeighbours(const Reader& r)
{
    char v[VALUE];
    r.get("A - ALLGEMEIN", "NachbarStadt", "", v);
    std::string names[INIT_STAEDTE - 1];
    int n = splitNames(v, names, INIT_STAEDTE - 1);
    // Counts accepted names only, so the records stay without gaps, as init_CountCities needs: of
    // three names with the second refused, the first and third become records 1 and 2. A refused
    // name still uses up one of the places splitNames has.
    int next = 1;
    for (int i = 0; i < n; i++) {
        if (!init_IsPlainName(names[i].c_str())) {
            logf("init_ReadCityIni(): %s: neighbour \"%s\" is no plain town name, left out", r.town,
                 names[i].c_str());
            continue;
        }
        readRecord(names[i].c_str(), next++);
    }
}

void readRecord(const char* name, int index)
{
    CityRecord& c = CityTab[index];
    // The parts are joined without a separator, so the graphics path must end in one.
    Reader r{gfxPath() + "gamedata/cities/" + name + ".ini", name};
    char v[VALUE];

    r.get("A - ALLGEMEIN", "Stadtname", "Unknown", v);
    if (std::strlen(v) >= sizeof c.name)
        logf("init_ReadCityIni(): %s: Stadtname \"%.40s...\" is longer than 31 characters and cut", name, v);
    // Cut first, checked after: an overlong but otherwise plain name is kept in its short form,
    // where the length limit of init_IsPlainName would refuse it whole.
    std::snprintf(c.name, sizeof c.name, "%.31s", v);
    if (!init_IsPlainName(c.name)) {
        logf("init_ReadCityIni(): %s: Stadtname \"%s\" is no plain town name; \"Unknown\" taken", name, v);
        std::snprintf(c.name, sizeof c.name, "Unknown");
    }
    r.list("A - ALLGEMEIN", "KartenPosition", "0,0", c.kartenPos, 2);
    c.glaube = static_cast<int8_t>(r.number("A - ALLGEMEIN", "Glaube", 0, -128, 127));
    c.historieStart = r.number("A - ALLGEMEIN", "HistorieStart", 1400, INT32_MIN, INT32_MAX);
    c.historieEnde = r.number("A - ALLGEMEIN", "HistorieEnde", 1400, INT32_MIN, INT32_MAX);
    r.get("A - ALLGEMEIN", "Waehrung", "ob_GOLDGULDEN", v);
    c.waehrung = static_cast<int16_t>(gm_GetObjektProt(skipPrefix(v)));
    c.land = static_cast<int8_t>(r.number("A - ALLGEMEIN", "Land", 0, -128, 127));
    c.sprache = static_cast<int8_t>(r.number("A - ALLGEMEIN", "Sprache", 0, -128, 127));
    r.list("A - ALLGEMEIN", "KartenOffset", "0, 0", c.kartenOffset, 2);

    // Only the chosen town follows its list. A neighbour doing the same would overwrite the
    // records from 1 on and could recurse without end.
    if (index == 0)
        readNeighbours(r);

    c.maxPlayer = static_cast<int8_t>(r.number("A - ALLGEMEIN", "MaxPlayer", 4, 1, 8));
    for (int i = 0; i < 10; i++) {
        char key[24];
        std::snprintf(key, sizeof key, "Einwohner_%i", i);
        r.list("A - EINWOHNER", key, "1400,0", c.einwohner[i], 2);
        std::snprintf(key, sizeof key, "Prunk_%i", i);
        r.list("A - PRUNK", key, "1400,0", c.prunk[i], 2);
    }
    r.list("B - WETTER", "Regenwahrscheinlichkeit", "0,0,0,0", c.regen, 4);
    r.list("B - WETTER", "Schneewahrscheinlichkeit", "0,0,0,0", c.schnee, 4);
    c.zufrieren = r.number("B - WETTER", "Zufrierenwahrscheinlichkeit", 0, INT32_MIN, INT32_MAX);

    int32_t priv[11] = {};
    r.list("C - PRIVILEGIEN", "Privilegien", "0,0,0,0,0,0,0,0,0,0,0", priv, 11);
    for (int i = 0; i < 11; i++)
        c.privilegien[i] = static_cast<uint8_t>(priv[i]);

    for (int k = 0; k < 8; k++) {
        char key[16];
        std::snprintf(key, sizeof key, "Umland%i", k);
        r.get("E - UMLAND", key, "", v);
        std::string items[10];
        int n = splitNames(v, items, 10);
        Umland& u = c.umland[k];
        if (n > 0)
            u.gebaeude = static_cast<uint8_t>(gm_GetGebaeudeProt(skipPrefix(items[0])));
        if (n > 1) {
            bool bad = false;
            u.anzahl = static_cast<uint8_t>(parseItem(items[1].data(), items[1].data() + items[1].size(), &bad));
            if (bad)
                logf("init_ReadCityIni(): %s: [E - UMLAND] %s: \"%s\" is no number", name, key, items[1].c_str());
        }
        // Items 2 to 9 are goods and land in waren 0 to 7; items 0 and 1 are the building and its
        // number.
        for (int i = 2; i < n; i++)
            u.waren[i - 2] = static_cast<int16_t>(gm_GetObjektProt(skipPrefix(items[i])));
    }

    static const struct {
        const char* key;
        int count;
    } kGesetze[6] = {{"Verfassungsgesetze", 12}, {"Finanzgesetze", 8}, {"Strafgesetze", 12},
                     {"Zelmengesetze", 6},       {"Kirchengesetze", 7}, {"DiebeRaeubergesetze", 7}};
    // The six groups lie end to end, starting at 0, 12, 20, 32, 38 and 45, 52 values in all. The
    // step is the group's full size, so a short list does not shift the groups behind it.
    int at = 0;
    for (const auto& g : kGesetze) {
        r.list("F - GESETZE", g.key, "0,0,0,0", c.gesetze + at, g.count);
        at += g.count;
    }

    int16_t* lists[2] = {c.import, c.export_};
    const char* keys[2] = {"Import", "Export"};
    for (int l = 0; l < 2; l++) {
        r.get("KONTOR", keys[l], "", v);
        std::string items[16];
        int n = splitNames(v, items, 16);
        for (int i = 0; i < n; i++)
            lists[l][i] = static_cast<int16_t>(gm_GetObjektProt(skipPrefix(items[i])));
    }
}

int stadtNummer()
{
    return init_StadtIndex;
}

} // namespace

bool init_IsPlainName(const char* name)
{
    if (!name || !*name)
        return false;
    size_t n = 0;
    for (const char* p = name; *p; p++, n++) {
        // isalnum is undefined for negative values, which a plain char may hold for bytes from
        // 0x80 on. Those bytes pass as letters; dots, slashes and blanks do not, so a name cannot
        // lead out of the cities folder.
        unsigned char ch = static_cast<unsigned char>(*p);
        if (!(std::isalnum(ch) || ch == '_' || ch == '-' || ch >= 0x80))
            return false;
    }
    return n <= 31;
}

std::string init_GetGfxPath()
{
    return gfxPath();
}

void init_SetGfxPath(const char* path)
{
    // Null returns to the path from the INI.
    s_gfxPathSet = path != nullptr;
    s_gfxPath = path ? path : "";
}

int init_CountCities()
{
    int n = 0;
    // Stops at the first empty name, so a record filled behind a gap is not counted. readRecord
    // never leaves a name empty, as "Unknown" steps in.
    while (n < INIT_STAEDTE && CityTab[n].name[0])
        n++;
    return n;
}

// The array must have room for n values. Bad items become 0 without a log line and still count:
// "3,x,7" gives 3, 0, 7 and returns 3.
int init_ParseIntList(const char* text, int32_t* values, int n)
{
    if (!text || !values)
        return 0;
    int stored = 0;
    const char* p = text;
    while (stored < n) {
        const char* comma = std::strchr(p, ',');
        const char* end = comma ? comma : p + std::strlen(p);
        bool bad = false;
        values[stored++] = parseItem(p, end, &bad);
        if (!comma)
            break;
        p = comma + 1;
    }
    return stored;
}

// A return of 1 says only that index and name were accepted; bad values in the file show up in the
// log alone.
int init_ReadCityIni(const char* name, int index)
{
    if (index < 0 || index >= INIT_STAEDTE) {
        logf("init_ReadCityIni(): record %d is outside the city table", index);
        return 0;
    }
    if (!init_IsPlainName(name)) {
        logf("init_ReadCityIni(): \"%.64s\" is no plain town name", name ? name : "");
        return 0;
    }
    // A new chosen town drops all old neighbours, while any other index clears just its own
    // record. The name must not point into what is cleared, as it is read afterwards.
    if (index == 0)
        std::memset(CityTab, 0, sizeof CityTab);
    else
        std::memset(&CityTab[index], 0, sizeof CityTab[index]);
    readRecord(name, index);
    return 1;
}

int init_CityInfoText(const char* name, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return 1;
    if (!name)
        name = "";
    char label[96];
    std::snprintf(label, sizeof label, "_STADTAUSWAHL_%s_INFO+0", name);
    // The label is searched in capitals: "Berlin" becomes "_STADTAUSWAHL_BERLIN_INFO+0". Without
    // such a text the name itself is given out.
    for (char* p = label; *p; p++)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    int id = txt_FindLabel(label);
    const char* text = id >= 0 && txt_Text[id] ? txt_Text[id] : name;
    std::snprintf(out, outSize, "%s", text);
    return 1;
}

void init_SetDisplayName()
{
    init_CityInfoText(CityTab[0].name, CityTab[0].anzeige, sizeof CityTab[0].anzeige);
}

void init_OpenCities()
{
    // The function is read through the hook at each call, so a later change of init_StadtIndex is
    // seen.
    gm_Hooks.stadtNummer = stadtNummer;
}
