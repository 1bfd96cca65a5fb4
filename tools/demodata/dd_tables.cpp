// The prototype tables of the demo data set: one source line per prototype.
#include "tools/demodata/dd_parts.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <set>
#include <vector>

#include "tools/demodata/dd_source.h"
#include "world/gm_records.h"

namespace {

void setName(const DdLine& l, char (&name)[32])
{
    const std::string& n = l.words.at(2);
    if (n.empty() || n.size() > 31)
        l.fail("name '" + n + "' must have 1 to 31 characters");
    if (n.size() > 3 && n[2] == '_' &&
        (n.compare(0, 3, "ob_") == 0 || n.compare(0, 3, "gb_") == 0 || n.compare(0, 3, "OB_") == 0 ||
         n.compare(0, 3, "GB_") == 0))
        l.fail("name '" + n + "' carries a type prefix");
    std::memcpy(name, n.c_str(), n.size() + 1);
}

// The records are packed: list fields are written byte-wise, never through references.
template <typename T>
void putList(const DdLine& l, const char* key, void* field, size_t n, long lo, long hi)
{
    std::vector<long> v = l.list(key, lo, hi);
    if (v.size() > n)
        l.fail(std::string(key) + " holds more than " + std::to_string(n) + " values");
    for (size_t i = 0; i < v.size(); i++) {
        T x = static_cast<T>(v[i]);
        std::memcpy(static_cast<uint8_t*>(field) + i * sizeof x, &x, sizeof x);
    }
}

#define PUT_LIST(T, line, key, rec, field, lo, hi) \
    putList<T>(line, key, reinterpret_cast<uint8_t*>(&(rec)) + offsetof(std::remove_reference_t<decltype(rec)>, field), \
               sizeof((rec).field) / sizeof(T), lo, hi)

std::vector<ObjektProt> readObjects(const std::string& dataDir)
{
    std::vector<ObjektProt> obj(GM_MAX_OBJPROT);
    std::set<long> seen;
    for (const DdLine& l : dd_ReadSource(dataDir, "tables/objects.txt")) {
        l.only_keys({"group", "work", "batch", "level", "amounts", "ingredients"});
        if (l.words.size() != 3)
            l.fail("expected: number kind NAME [key=value ...]");
        long n = l.number_at(0, 1, GM_MAX_OBJPROT - 1);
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
        if (l.list("amounts", 0, 65535).size() != l.list("ingredients", 1, GM_MAX_OBJPROT - 1).size())
            l.fail("amounts and ingredients differ in length");
    }
    // Ingredients must name objects of the table.
    for (size_t n = 0; n < obj.size(); n++)
        for (size_t i = 0; i < 4; i++) {
            const uint16_t z = obj[n].zutat[i];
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
        g.maxStufe = static_cast<uint8_t>(l.key("maxlevel", g.stufe, 0, 255));
        g.raeume = static_cast<uint8_t>(l.key("rooms", 0, 0, 255));
        std::vector<long> parts = l.list("parts", 1, GM_MAX_OBJPROT - 1);
        std::vector<long> extras = l.list("extras", 1, GM_MAX_OBJPROT - 1);
        if (parts.size() + extras.size() > 64)
            l.fail("more than 64 parts");
        for (long p : parts)
            g.teile[g.teileAnzahl++] = static_cast<uint16_t>(p | 0x8000);
        for (long p : extras)
            g.teile[g.teileAnzahl++] = static_cast<uint16_t>(p);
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

} // namespace

void dd_WriteTables(const std::string& dataDir, const std::string& outDir)
{
    std::vector<ObjektProt> obj = readObjects(dataDir);
    std::vector<GebaeudeProt> geb = readBuildings(dataDir, obj);
    // The records' layouts are pinned by static_asserts (little-endian machine).
    std::string g(reinterpret_cast<const char*>(geb.data()), geb.size() * sizeof(GebaeudeProt));
    std::string o(reinterpret_cast<const char*>(obj.data()), obj.size() * sizeof(ObjektProt));
    dd_WriteFile(outDir, "data/A_Geb.dat", g);
    dd_WriteFile(outDir, "data/A_Obj.dat", o);
}
