// The prototype tables of the demo data set: one source line per prototype.
#include "tools/demodata/dd_parts.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <set>
#include <utility>
#include <vector>

#include "tools/demodata/dd_source.h"
#include "world/gm_records.h"

namespace {

// Packs the object and building sources into two tables of fixed-size records, indexed by
// prototype number. Objects are read first, since buildings refer to them by number as their
// parts, and checkNumbers then compares a third source with both tables. The files are written
// only after all three sources have passed, so a bad line leaves neither table half done. A number
// that no line defines keeps an empty name, and that is the test for an undefined prototype
// throughout. setName and putList fill the record fields within their sizes.
void setName(const DdLine& l, char (&name)[32])
{
    const std::string& n = l.words.at(2);
    if (n.empty() || n.size() > 31)
        l.fail("name '" + n + "' must have 1 to 31 characters");
    // Scenes put "gb_" before a building's name themselves, and checkBuildingGroups takes it off
    // before the lookup, so the table has to hold the bare name.
    if (n.size() > 3 && n[2] == '_' &&
        (n.compare(0, 3, "ob_") == 0 || n.compare(0, 3, "gb_") == 0 || n.compare(0, 3, "OB_") == 0 ||
         n.compare(0, 3, "GB_") == 0))
        l.fail("name '" + n + "' carries a type prefix");
    // The terminator is copied too: 31 characters and the zero just fill the 32 bytes.
    std::memcpy(name, n.c_str(), n.size() + 1);
}

// The records are packed: list fields are written byte-wise, never through references.
template <typename T>
void putList(const DdLine& l, const char* key, void* field, size_t n, long lo, long hi)
{
    // A missing key gives an empty list and leaves the field untouched. A shorter list fills the
    // field from the front.
    std::vector<long> v = l.list(key, lo, hi);
    if (v.size() > n)
        l.fail(std::string(key) + " holds more than " + std::to_string(n) + " values");
    for (size_t i = 0; i < v.size(); i++) {
        T x = static_cast<T>(v[i]);
        std::memcpy(static_cast<uint8_t*>(field) + i * sizeof x, &x, sizeof x);
    }
}

// The number of places comes from the field itself: a field of 8 bytes holds four uint16_t values.
// The reference is stripped because rec is usually a reference variable, and offsetof needs the
// plain record type.
#define PUT_LIST(T, line, key, rec, field, lo, hi) \
    putList<T>(line, key, reinterpret_cast<uint8_t*>(&(rec)) + offsetof(std::remove_reference_t<decltype(rec)>, field), \
               sizeof((rec).field) / sizeof(T), lo, hi)

std::vector<ObjektProt> readObjects(const std::string& dataDir)
{
    // Numbers start at 1, so record 0 stays unused and a reference of 0 can mean "none".
    std::vector<ObjektProt> obj(GM_MAX_OBJPROT);
    std::set<long> seen;
    for (const DdLine& l : dd_ReadSource(dataDir, "tables/objects.txt")) {
        l.only_keys({"group", "work", "batch", "level", "amounts", "ingredients"});
        if (l.words.size() != 3)
            l.fail("expected: number kind NAME [key=value ...]");
        long n = l.number_at(0, 1, GM_MAX_OBJPROT - 1);
        // Without this a second line for the same number would silently overwrite parts of the
        // first record.
        if (!seen.insert(n).second)
            l.fail("object prototype " + std::to_string(n) + " given twice");
        ObjektProt& o = obj[n];
        o.art = static_cast<uint8_t>(l.number_at(1, 0, 255));
        setName(l, o.name);
        o.gruppe = static_cast<uint8_t>(l.key("group", 0, 0, 24));
        o.arbeit = static_cast<uint32_t>(l.key("work", 0, 0, 0x7fffffff));
        o.losGroesse = static_cast<uint16_t>(l.key("batch", 1, 0, 65535));
        o.stufe = static_cast<uint8_t>(l.key("level", 0, 0, 255));
        PUT_LIST(uint16_t, l, "amounts", o, zutatMenge, 0, 65535);
        PUT_LIST(uint16_t, l, "ingredients", o, zutat, 1, GM_MAX_OBJPROT - 1);
        // Amounts and ingredients belong together by position, so the lists must have the same
        // length: amounts=2,1 with ingredients=5,9 means two of object 5 and one of object 9.
        if (l.list("amounts", 0, 65535).size() != l.list("ingredients", 1, GM_MAX_OBJPROT - 1).size())
            l.fail("amounts and ingredients differ in length");
    }
    // Ingredients must name objects of the table.
    for (size_t n = 0; n < obj.size(); n++)
        for (size_t i = 0; i < 4; i++) {
            // Copied into a local, in keeping with the packed records, whose fields are not used
            // through references.
            const uint16_t z = obj[n].zutat[i];
            // 0 is a free place. Other values were limited to GM_MAX_OBJPROT - 1 when read, so the
            // index stays inside the table.
            if (z != 0 && obj[z].name[0] == 0)
                throw DdError("tables/objects.txt:0: object " + std::to_string(n) + " needs ingredient " +
                              std::to_string(z) + ", which is not defined");
        }
    return obj;
}

std::vector<GebaeudeProt> readBuildings(const std::string& dataDir, const std::vector<ObjektProt>& obj)
{
    std::vector<GebaeudeProt> geb(GM_MAX_GEBPROT);
    std::set<long> seen;
    for (const DdLine& l : dd_ReadSource(dataDir, "tables/buildings.txt")) {
        l.only_keys({"level", "maxlevel", "rooms", "parts", "extras", "masters", "masterwages", "workers",
                     "places", "workerwages", "storage", "work", "value"});
        if (l.words.size() != 3)
            l.fail("expected: number category NAME [key=value ...]");
        long n = l.number_at(0, 1, GM_MAX_GEBPROT - 1);
        if (!seen.insert(n).second)
            l.fail("building prototype " + std::to_string(n) + " given twice");
        GebaeudeProt& g = geb[n];
        g.kategorie = static_cast<uint8_t>(l.number_at(1, 1, 255));
        setName(l, g.name);
        g.stufe = static_cast<uint8_t>(l.key("level", 1, 0, 255));
        // The default is the level stored just above, so the order of the two lines matters:
        // level=3 alone gives a highest level of 3 as well.
        g.maxStufe = static_cast<uint8_t>(l.key("maxlevel", g.stufe, 0, 255));
        g.raeume = static_cast<uint8_t>(l.key("rooms", 0, 0, 255));
        std::vector<long> parts = l.list("parts", 1, GM_MAX_OBJPROT - 1);
        std::vector<long> extras = l.list("extras", 1, GM_MAX_OBJPROT - 1);
        // Checked before anything is written, because the loops below append to teile without a
        // limit of their own.
        if (parts.size() + extras.size() > 64)
            l.fail("more than 64 parts");
        // The highest bit tells parts from extras: part 5 is stored as 0x8005 and extra 5 as 5.
        // Object numbers must therefore stay below 0x8000. Parts come first, and teileAnzahl
        // counts both kinds.
        for (long p : parts)
            g.teile[g.teileAnzahl++] = static_cast<uint16_t>(p | 0x8000);
        for (long p : extras)
            g.teile[g.teileAnzahl++] = static_cast<uint16_t>(p);
        // Uses the finished object table, which is why readObjects has to run before this
        // function.
        for (long p : parts)
            if (obj[p].name[0] == 0)
                l.fail("part " + std::to_string(p) + " is not an object prototype");
        for (long p : extras)
            if (obj[p].name[0] == 0)
                l.fail("part " + std::to_string(p) + " is not an object prototype");
        PUT_LIST(uint8_t, l, "masters", g, meisterCode, 0, 255);
        PUT_LIST(uint8_t, l, "masterwages", g, meisterLohn, 0, 255);
        PUT_LIST(uint8_t, l, "workers", g, arbeiterCode, 0, 255);
        PUT_LIST(uint8_t, l, "places", g, arbeiterPlaetze, 0, 255);
        PUT_LIST(uint8_t, l, "workerwages", g, arbeiterLohn, 0, 255);
        std::vector<long> st = l.list("storage", 0, 255);
        // The three sizes are given together or left out; a partial list would leave it open which
        // store is meant.
        if (!st.empty() && st.size() != 3)
            l.fail("storage takes three sizes: A,B,single");
        if (st.size() == 3) {
            g.lagerA = static_cast<uint8_t>(st[0]);
            g.lagerB = static_cast<uint8_t>(st[1]);
            g.lagerEinzel = static_cast<uint8_t>(st[2]);
        }
        g.bauArbeit = static_cast<uint32_t>(l.key("work", 0, 0, 0x7fffffff));
        g.grundWert = static_cast<int32_t>(l.key("value", 0, 0, 0x7fffffff));
    }
    return geb;
}

// tables/numbers.txt: the numbers the game's code relies on, each checked against the
// tables: "building N CATEGORY NAME", "object N KIND NAME", "category N N NAME" (NAME a
// building prototype of that category).
void checkNumbers(const std::string& dataDir, const std::vector<ObjektProt>& obj,
                  const std::vector<GebaeudeProt>& geb)
{
    std::set<std::pair<std::string, long>> seen;
    for (const DdLine& l : dd_ReadSource(dataDir, "tables/numbers.txt")) {
        // The position of the first word that is just "#", or the number of words when there is
        // none. Position 4 means that exactly four words come before it. dd_ReadSource drops only
        // lines that begin with '#', so the remark at the end of a line arrives here as words.
        const size_t hash = std::find(l.words.begin(), l.words.end(), std::string("#")) - l.words.begin();
        if (hash != 4 || !l.keys.empty())
            l.fail("expected: building|object|category NUMBER KIND-OR-CATEGORY NAME  # use (no '=' in the use)");
        const std::string& what = l.words[0];
        const std::string& name = l.words[3];
        long n = 0;
        if (what == "building")
            n = l.number_at(1, 1, GM_MAX_GEBPROT - 1);
        else if (what == "object")
            n = l.number_at(1, 1, GM_MAX_OBJPROT - 1);
        else if (what == "category")
            n = l.number_at(1, 1, 255);
        else
            l.fail("'" + what + "' is not one of building, object, category");
        // For a building or a category this is the category, for an object its kind.
        const long kind = l.number_at(2, 0, 255);
        // The key is the pair, so building 5 and object 5 may both be listed, but neither of them
        // twice.
        if (!seen.insert({what, n}).second)
            l.fail(what + " " + std::to_string(n) + " given twice");
        // Compares one table entry with the line, from the coarsest fault to the finest: entry
        // missing, other name, other kind. The first mismatch ends the run with its own message.
        auto named = [&](const char* table, const char (&have)[32], long haveKind, const char* kindWord) {
            const std::string h(have, strnlen(have, sizeof have));
            if (h.empty())
                l.fail(what + " " + std::to_string(n) + " is not in " + table);
            if (h != name)
                l.fail(what + " " + std::to_string(n) + " is " + h + " in " + table + ", not " + name);
            if (haveKind != kind)
                l.fail(what + " " + std::to_string(n) + " " + name + " has " + kindWord + " " +
                       std::to_string(haveKind) + " in " + table + ", not " + std::to_string(kind));
        };
        if (what == "building") {
            named("tables/buildings.txt", geb[n].name, geb[n].kategorie, "category");
        } else if (what == "object") {
            named("tables/objects.txt", obj[n].name, obj[n].art, "kind");
        } else {
            // A category line gives its number twice, as in "category 7 7 NAME". This keeps the
            // four-word form and makes kind the value to compare below.
            if (kind != n)
                l.fail("category " + std::to_string(n) + " repeats its number, not " + std::to_string(kind));
            long at = 0;
            // Finds the lowest number that carries the name. 0 means not found, which is
            // unambiguous because record 0 is never filled.
            for (long i = 1; i < GM_MAX_GEBPROT && at == 0; i++)
                if (strnlen(geb[i].name, sizeof geb[i].name) == name.size() && name.compare(geb[i].name) == 0)
                    at = i;
            if (at == 0)
                l.fail("category " + std::to_string(n) + ": " + name + " is not in tables/buildings.txt");
            // The name matches by construction here, so what this really tests is that the
            // building found belongs to category n.
            named("tables/buildings.txt", geb[at].name, geb[at].kategorie, "category");
        }
    }
}

} // namespace

void dd_WriteTables(const std::string& dataDir, const std::string& outDir)
{
    // Each reader throws at the first bad line, so the writes at the end are reached only when
    // everything fits together.
    std::vector<ObjektProt> obj = readObjects(dataDir);
    std::vector<GebaeudeProt> geb = readBuildings(dataDir, obj);
    checkNumbers(dataDir, obj, geb);
    // The records' layouts are pinned by static_asserts (little-endian machine).
    std::string g(reinterpret_cast<const char*>(geb.data()), geb.size() * sizeof(GebaeudeProt));
    // The whole table is written, undefined numbers included, so record n begins at n times the
    // record size. buildingNames later walks A_Geb.dat in the same steps.
    std::string o(reinterpret_cast<const char*>(obj.data()), obj.size() * sizeof(ObjektProt));
    dd_WriteFile(outDir, "data/A_Geb.dat", g);
    dd_WriteFile(outDir, "data/A_Obj.dat", o);
}
