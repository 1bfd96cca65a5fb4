// Writer of small prototype files.
#include "tools/writers/proto_writer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

// Clears record n before filling it, so a second call for the same number drops everything set
// earlier. at() throws for a number outside the table, and a name too long for its field is cut
// with its terminator kept. The reference points into obj, which lets callers set further fields
// such as arbeit on the result.
ObjektProt& ProtoFiles::setObj(int n, int art, const char* name, int gruppe)
{
    ObjektProt& o = obj.at(n);
    std::memset(&o, 0, sizeof o);
    o.art = static_cast<uint8_t>(art);
    std::snprintf(o.name, sizeof o.name, "%s", name);
    o.gruppe = static_cast<uint8_t>(gruppe);
    o.losGroesse = 1;
    return o;
}

// Works like setObj on the building table. The clearing also resets teileAnzahl, so setGeb must
// run before the addPart calls for the same building. maxStufe is 3 whatever stufe is given.
GebaeudeProt& ProtoFiles::setGeb(int n, int kategorie, const char* name, int stufe)
{
    GebaeudeProt& g = geb.at(n);
    std::memset(&g, 0, sizeof g);
    g.kategorie = static_cast<uint8_t>(kategorie);
    std::snprintf(g.name, sizeof g.name, "%s", name);
    g.stufe = static_cast<uint8_t>(stufe);
    g.maxStufe = 3;
    return g;
}

// Parts keep the order of the calls, since each goes to index teileAnzahl before the count rises.
// The top bit of the 16-bit entry holds the flag and the lower 15 bits the object number: 147
// flagged is stored as 0x8093. The caller must stay within the size of teile.
void ProtoFiles::addPart(int n, int objProt, bool flagged)
{
    GebaeudeProt& g = geb.at(n);
    g.teile[g.teileAnzahl++] = static_cast<uint16_t>(objProt | (flagged ? 0x8000 : 0));
}

// Changes the set in place. On the standard set a second call alters nothing: the stall is gone by
// then, and work amounts other than 0 are kept.
void ProtoFiles::stock()
{
    ProtoFiles& p = *this;
    GebaeudeProt& markt = p.geb.at(PW_G_MARKT);
    for (int i = 0; i < markt.teileAnzahl; i++)
        if ((markt.teile[i] & 0x7FFF) == PW_STAND2) {
            // Later parts move down one place so their order stays, and the freed last entry is
            // zeroed. In the standard market the parts are 146, 278 and 147, so nothing moves and
            // the count drops from 3 to 2.
            for (int k = i + 1; k < markt.teileAnzahl; k++)
                markt.teile[k - 1] = markt.teile[k];
            markt.teile[--markt.teileAnzahl] = 0;
            break;
        }
    // The basic goods get a work amount, as the market's have (production asks for it).
    for (int n : {PW_HOLZ, PW_BRETT, PW_KORN, PW_STEIN, PW_TISCH})
        if (p.obj.at(n).arbeit == 0)
            p.obj.at(n).arbeit = static_cast<uint32_t>(100 + n);
}

ProtoFiles ProtoFiles::stocked()
{
    ProtoFiles p = standard();
    p.stock();
    return p;
}

// Fills the object table first and the building table after it. The two have separate numbers: 44
// is the market place as a building, while its parts are object numbers. Fields patched directly,
// such as art or lagerA, must follow the setObj or setGeb call of their record, which would wipe
// them.
ProtoFiles ProtoFiles::standard()
{
    ProtoFiles p;
    p.setObj(PW_GELD, 9, "GELD");
    p.setObj(PW_HOLZ, 1, "HOLZ", 6);
    p.setObj(PW_BRETT, 23, "BRETT", 7);
    p.setObj(PW_KORN, 1, "KORN", 6);
    p.setObj(PW_STEIN, 1, "STEIN", 13);
    p.setObj(PW_LAGER, 5, "LAGER");
    p.setObj(84, 2, "KELLERRAUM");
    p.setObj(PW_WERKSTATT, 2, "WERKSTATT");
    p.setObj(PW_WOHNRAUM, 2, "WOHNRAUM");
    p.setObj(PW_KELLER, 6, "KELLER");
    p.setObj(PW_WERKBANK, 33, "WERKBANK");
    p.setObj(PW_TISCH, 4, "TISCH");
    p.setObj(PW_STAND, 2, "MARKTSTAND");
    p.setObj(PW_STAND2, 2, "MARKTSTAND2");
    p.setObj(184, 3, "LATERNE");
    p.setObj(247, 2, "SCHMIEDERAUM");
    p.setObj(PW_AMTSRAUM, 2, "AMTSRAUM");
    p.setObj(PW_TEILE, 10, "TEILELISTE");
    p.setObj(270, 2, "HALLE");
    p.setObj(PW_LAGERFLAECHE, 5, "LAGERFLAECHE_ALLGEMEIN");
    p.setObj(300, 12, "URKUNDE");
    p.setObj(301, 12, "VERTRAG");
    p.setObj(PW_KARREN_KLEIN, 29, "KARREN_klein");
    p.setObj(PW_KARREN_MITTEL, 29, "KARREN_mittel");
    p.setObj(PW_KARREN_GROSS, 29, "KARREN_GROSS");
    p.setObj(437, 10, "BUCHFUEHRUNG");
    p.setObj(PW_KARRENGROESSE, 10, "KARRENGROESSE");
    // The market's goods (the built-in market table) and its stalls. Every goods gets a
    // name of its own and work of 100 + its number in group 0 (producer prototype 0).
    for (int n : {468, 469, 470, 471, 472, 473, 474, 464, 465, 466, 467, 458, 459, 460, 461, 462, 463,
                  455, 456, 457, 686, 552, 689, 662}) {
        char name[32];
        std::snprintf(name, sizeof name, "WARE_%d", n);
        p.setObj(n, 1, name).arbeit = static_cast<uint32_t>(100 + n);
    }
    // Each start stands for six numbers, so 341 covers 341 to 346. The first seven runs join
    // without a gap from 341 to 382. Goods 341 gets work 441.
    for (int first : {341, 347, 353, 359, 365, 371, 377, 553, 690, 663})
        for (int n = first; n < first + 6; n++) {
            char name[32];
            std::snprintf(name, sizeof name, "WARE_%d", n);
            p.setObj(n, 1, name).arbeit = static_cast<uint32_t>(100 + n);
        }
    p.obj[455].art = 23;                            // priced outside the recipe rules
    p.obj[456].art = 37;
    // Goods 474 and 359 to 364 change from kind 1 to 33, the kind the work bench also has.
    const int schmiede[] = {474, 359, 360, 361, 362, 363, 364};
    for (int t : schmiede)
        p.obj[t].art = 33;
    const int tischler[] = {468, 341, 342, 343, 344, 345, 346};
    for (int t : tischler)
        p.obj[t].art = 33;
    p.setObj(148, 2, "MARKTSTAND3");
    p.setObj(149, 2, "MARKTSTAND4");
    p.setObj(150, 2, "MARKTSTAND5");
    p.setObj(151, 2, "MARKTSTAND6");
    p.setObj(731, 2, "MARKTSTAND7");
    p.setObj(475, 5, "KONTORLAGER_EIN");
    p.setObj(476, 5, "KONTORLAGER_AUS");

    // Homes and residences.
    p.setGeb(PW_G_HAUS, 1, "HAUS");
    p.addPart(PW_G_HAUS, PW_WOHNRAUM);
    p.addPart(PW_G_HAUS, PW_LAGER);
    p.geb[PW_G_HAUS].lagerEinzel = 4;
    p.setGeb(PW_G_WOHNSITZ, 2, "WOHNSITZ");
    p.addPart(PW_G_WOHNSITZ, PW_TISCH);             // loose part before the rooms
    p.addPart(PW_G_WOHNSITZ, PW_WOHNRAUM);
    p.addPart(PW_G_WOHNSITZ, PW_LAGER);
    // Unflagged, this table is stored as plain 104, the one before the rooms as 0x8068.
    p.addPart(PW_G_WOHNSITZ, PW_TISCH, false);
    p.addPart(PW_G_WOHNSITZ, PW_KELLER);
    p.addPart(PW_G_WOHNSITZ, PW_LAGERFLAECHE);
    p.addPart(PW_G_WOHNSITZ, PW_AMTSRAUM);          // flagged 253 does not count as a room
    p.geb[PW_G_WOHNSITZ].lagerA = 3;
    p.geb[PW_G_WOHNSITZ].lagerB = 1;
    p.geb[PW_G_WOHNSITZ].raeume = 1;
    p.setGeb(PW_G_WOHNSITZ2, 2, "WOHNSITZ2", 2);
    p.addPart(PW_G_WOHNSITZ2, PW_WOHNRAUM);

    // Workshops 20-22 (category 7) and 41-43 (category 18).
    for (int i = 0; i < 3; i++) {
        // n serves both trades in turn: i = 0 builds 20 and then 41, i = 2 builds 22 and then 43,
        // with stufe running from 1 to 3.
        int n = PW_G_SCHMIEDE + i;
        p.setGeb(n, 7, i == 0 ? "SCHMIEDE_1" : i == 1 ? "SCHMIEDE_2" : "SCHMIEDE_3", i + 1);
        p.addPart(n, 247);
        p.addPart(n, PW_LAGER);
        p.addPart(n, PW_WERKBANK);
        // The goods are entered without the flag, behind the flagged room, storage and bench.
        p.addPart(n, PW_HOLZ, false);
        if (i == 2)
            p.addPart(n, PW_KORN, false);
        // Over the three sizes lagerA runs 3, 4, 5 and lagerB 2, 3, 4; the second trade leaves
        // both at 0.
        p.geb[n].lagerA = static_cast<uint8_t>(i + 3);
        p.geb[n].lagerB = static_cast<uint8_t>(i + 2);
        n = PW_G_TISCHLER + i;
        p.setGeb(n, 18, i == 0 ? "TISCHLER_1" : i == 1 ? "TISCHLER_2" : "TISCHLER_3", i + 1);
        p.addPart(n, PW_WERKSTATT);
        p.addPart(n, PW_LAGER);
        p.addPart(n, PW_WERKBANK);
        p.addPart(n, PW_BRETT, false);
    }
    p.setGeb(38, 3, "HALLE");
    p.addPart(38, 270);

    // Market place with two stalls, the second without its storage area.
    p.setGeb(PW_G_MARKT, 10, "MARKTPLATZ");
    p.addPart(PW_G_MARKT, PW_STAND);
    p.addPart(PW_G_MARKT, PW_LAGERFLAECHE);
    p.addPart(PW_G_MARKT, PW_STAND2);

    // A trading post (its city index at 101) and the town hall of the town buildings.
    p.setGeb(71, 28, "KONTOR");
    p.setGeb(46, 15, "STADTHALLE");

    // Town hall.
    p.setGeb(PW_G_RATHAUS, 11, "RATHAUS");
    p.addPart(PW_G_RATHAUS, PW_AMTSRAUM);
    p.addPart(PW_G_RATHAUS, PW_LAGER);

    // Fixed categories the producer table needs: KategorieHersteller names 47, 53, 30-33.
    p.setGeb(30, 26, "PLANTAGE");
    p.setGeb(31, 27, "FORST");
    p.setGeb(32, 27, "FORST2");
    p.setGeb(33, 14, "SCHNEIDER");
    p.setGeb(47, 20, "BRAUER");
    p.setGeb(50, 21, "BAECKER_1");
    p.setGeb(51, 21, "BAECKER_2");
    p.setGeb(53, 22, "WIRT");
    return p;
}

namespace {

// Writes to a .tmp file beside the target and renames it over path at the end, so a failed write
// leaves an existing file at path as it was.
bool writeWhole(const std::string& path, const void* data, size_t bytes)
{
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, bytes, f) == bytes;
    // The file is closed even after a short write, and an error at closing counts as failure.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

// Writes the tables as they lie in memory, so the record structs are the file layout. A cut can
// only shorten: a negative value or one beyond the table's size writes it whole, 0 gives an empty
// file. A_Geb.dat goes first; if it fails, A_Obj.dat is not tried.
bool ProtoFiles::write(const std::string& folder, long gebBytes, long objBytes) const
{
    size_t gb = sizeof(GebaeudeProt) * geb.size();
    size_t ob = sizeof(ObjektProt) * obj.size();
    if (gebBytes >= 0 && static_cast<size_t>(gebBytes) < gb)
        gb = static_cast<size_t>(gebBytes);
    if (objBytes >= 0 && static_cast<size_t>(objBytes) < ob)
        ob = static_cast<size_t>(objBytes);
    return writeWhole(folder + "A_Geb.dat", geb.data(), gb) && writeWhole(folder + "A_Obj.dat", obj.data(), ob);
}

std::string pw_TempFolder(const char* tag)
{
    std::filesystem::path base = std::filesystem::temp_directory_path();
    static int counter = 0;
    // The process id separates test programs running side by side, the counter the calls within
    // one program.
    std::filesystem::path dir =
        base / ("ost_" + std::string(tag) + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::error_code ec;
    // Process ids come round again, so a folder left by an earlier run may have this name and is
    // emptied first.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir.string() + "/";
}
