// The computer characters' method file, the alchemists and the historical persons:
// gamedata/ai/ai_data_2.dfn from tables/ai_methods.txt, alchemy.dfn from
// tables/alchemy_data.ini and historical.dfn from tables/historical.ini, each written
// by the game's own writer or compiler.
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ai/ai_data_file.h"
#include "base/memory.h"
#include "base/vfs.h"
#include "politics/ahm_tables.h"
#include "politics/hmt_tables.h"
#include "tools/demodata/dd_parts.h"
#include "tools/demodata/dd_source.h"
#include "world/gm_proto.h"

namespace {

// Turns the method source into checked fixed-size records and hands them, then two ini files, to
// the writers while the output folder is mounted as the file system. methods() runs before
// anything is set up, so a bad method line throws with nothing to undo. alchemy() and historical()
// set a source path in the game's loader and clear it again before they throw. The position of a
// name in this list is the desire number stored in a record: GELD is 3.
const char* const kDesires[] = {
    "APS", "UNVERSEHRTHEIT", "WOHNUNG", "GELD", "BERUF", "VERGNUEGEN", "ANSEHEN",
    "AMT", "BILDUNG", "RECHTSCHAFFENHEIT", "GEMEINHEIT", "SICHERHEIT", "FORTPFLANZUNG", "TRAEGHEIT",
};

// "DESIRE:change,..." into up to four pairs; the rest stay "none".
void effects(const DdLine& l, const char* key, AmEffect* out)
{
    // Done before the key is looked up, so that a missing key leaves empty slots too; a slot left
    // zeroed would name desire 0, which is APS.
    for (int i = 0; i < AM_EFFECTS; i++)
        out[i] = AmEffect{AM_NO_DESIRE, 0.0f};
    auto it = l.keys.find(key);
    if (it == l.keys.end())
        return;
    std::stringstream in(it->second);
    std::string item;
    int n = 0;
    while (std::getline(in, item, ',')) {
        if (n == AM_EFFECTS)
            l.fail(std::string(key) + ": more than four effects");
        const size_t colon = item.find(':');
        if (colon == std::string::npos)
            l.fail(std::string(key) + ": '" + item + "' is not DESIRE:change");
        const std::string name = item.substr(0, colon), value = item.substr(colon + 1);
        int desire = -1;
        for (int d = 0; d < 14; d++)
            if (name == kDesires[d])
                desire = d;
        if (desire < 0)
            l.fail(std::string(key) + ": unknown desire '" + name + "'");
        char* end = nullptr;
        const float change = std::strtof(value.c_str(), &end);
        // strtof stops at the first character it cannot use, so "0.5x" is refused by *end; an
        // empty value leaves *end at the terminator and needs its own test. "GELD:-0.5" is stored
        // as {3, -0.5}.
        if (value.empty() || *end != '\0')
            l.fail(std::string(key) + ": change '" + value + "' is not a number");
        out[n++] = AmEffect{uint8_t(desire), change};
    }
}

std::vector<AmFileRecord> methods(const std::string& dataDir)
{
    const char* file = "tables/ai_methods.txt";
    std::vector<AmFileRecord> out;
    bool seen[AM_METHOD_SLOTS] = {};
    for (const DdLine& l : dd_ReadSource(dataDir, file)) {
        l.only_keys({"short", "long"});
        AmFileRecord r{};
        r.id = uint8_t(l.number_at(0, 1, AM_METHOD_SLOTS - 1));
        if (seen[r.id])
            l.fail("method " + std::to_string(r.id) + " given twice");
        seen[r.id] = true;
        if (l.words.size() != 2 || l.words[1].empty() || l.words[1].size() >= AM_NAME_SIZE)
            l.fail("a method needs an id and a quoted name of 1..31 characters");
        // No terminator is copied: the record starts zeroed and the name is shorter than
        // AM_NAME_SIZE, so a zero follows it.
        std::memcpy(r.name, l.words[1].data(), l.words[1].size());
        effects(l, "short", r.shortTerm);
        effects(l, "long", r.longTerm);
        out.push_back(r);
    }
    // With duplicates refused above, this leaves exactly one record for each id from 1 up, in the
    // order of the source.
    for (int id = 1; id < AM_METHOD_SLOTS; id++)
        if (!seen[id])
            throw DdError(std::string(file) + ":0: method " + std::to_string(id) + " is missing");
    return out;
}

// Gives the same value at each call, so a seed taken from this clock does not change from run to
// run.
uint32_t fixedClock()
{
    return 3900;
}

void alchemy(const std::string& dataDir)
{
    const std::string file = "tables/alchemy_data.ini";
    ahm_SetIniPath((dataDir + "/" + file).c_str());
    ahm_SetSeedClock(fixedClock);
    const int ok = ahm_Load(1);
    std::string bad;
    for (int32_t i = 0; ok && bad.empty() && i < ahm_RezeptAnzahl; i++)
        if (ahm_Rezepte[i].objektProt <= 0)
            bad = "RCP_" + std::to_string(i) + " names no object prototype";
    for (int32_t i = 0; ok && bad.empty() && i < ahm_PrototypAnzahl; i++)
        if (!ahm_GetRezept(ahm_Prototypen[i].rezept))
            bad = "an alchemist brings a recipe that RCP_ does not list";
    // The message is already a string of its own, so the tables can go; both throws wait until
    // path and clock are reset.
    ahm_Free();
    ahm_SetSeedClock(nullptr);
    ahm_SetIniPath(nullptr);
    if (!ok)
        throw DdError(file + ":0: no alchemists or recipes (counts 1..100), or alchemy.dfn not written");
    if (!bad.empty())
        throw DdError(file + ":0: " + bad);
}

void historical(const std::string& dataDir)
{
    const std::string file = "tables/historical.ini";
    hmt_SetIniPath((dataDir + "/" + file).c_str());
    const int r = hmt_CreateBinaryFile();
    hmt_SetIniPath(nullptr);
    if (r != 0)
        throw DdError(file + ":0: kcnt and pcnt must be 1.." + std::to_string(HMT_MAX_PERSONS) +
                      ", or historical.dfn not written");
}

}  // namespace

void dd_WriteAiData(const std::string& dataDir, const std::string& outDir)
{
    const std::vector<AmFileRecord> records = methods(dataDir);
    // The tables for the recipes' object names, the output folder as the file system.
    void* probe = m_alloc_debug(1, "dd:probe");
    // A block that can be had means the memory manager already runs; only otherwise is it started
    // here.
    if (probe)
        m_free(probe);
    else
        m_Init(48000);
    // Tables the caller had loaded stay loaded; otherwise they come from outDir/data, so
    // dd_WriteTables must have filled that folder before.
    const bool ownTables = !gm_ProtsLoaded();
    if (ownTables && gm_Init((outDir + "/data/").c_str()) != GM_INIT_OK)
        throw DdError("tables/objects.txt:0: the generated tables do not load");
    vfs_init(outDir.c_str(), VFS_MODE_KEEPCASE);
    try {
        if (!am_WriteMethodFile(AM_METHOD_FILE, records.data(), uint32_t(records.size())))
            throw DdError("tables/ai_methods.txt:0: " AM_METHOD_FILE " not written");
        alchemy(dataDir);
        historical(dataDir);
    } catch (...) {
        // The same teardown as on success, then the exception goes on unchanged to the caller.
        vfs_exit(0);
        if (ownTables)
            gm_Exit();
        throw;
    }
    vfs_exit(0);
    if (ownTables)
        gm_Exit();
}
