// Writer of small prototype files.
#include "tests/support/proto_writer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

// Starts the record afresh: at() throws for a number outside the table, and the memset drops
// whatever an earlier call left there. The returned reference lets the caller set further fields.
ObjektProt& ProtoFiles::setObj(int n, int art, const char* name, int gruppe)
{
    ObjektProt& o = obj.at(n);
    std::memset(&o, 0, sizeof o);
    o.art = static_cast<uint8_t>(art);
    // snprintf cuts a name that is too long and still ends it with a zero, so the field always
    // holds a proper string.
    std::snprintf(o.name, sizeof o.name, "%s", name);
    o.gruppe = static_cast<uint8_t>(gruppe);
    o.losGroesse = 1;
    return o;
}

// Clearing the record also sets teileAnzahl to 0. Parts must therefore be added after this call,
// and a second call for the same number drops the parts added so far.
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

// Appends to the building's part list, so the order of the calls is the order in the file. The
// flag is bit 15 above the object number: 270 is 0x010E, and flagged it is stored as 0x810E.
void ProtoFiles::addPart(int n, int objProt, bool flagged)
{
    GebaeudeProt& g = geb.at(n);
    g.teile[g.teileAnzahl++] = static_cast<uint16_t>(objProt | (flagged ? 0x8000 : 0));
}

// Fills the tables in memory only; write puts them on disk. Numbers that are not set here keep
// what a new ProtoFiles holds. Each building is set before its parts are added, as setGeb empties
// the list.
ProtoFiles ProtoFiles::standard()
{
    ProtoFiles p;
    p.setObj(PW_GELD, 9, "ob_GELD");
    p.setObj(PW_HOLZ, 1, "ob_HOLZ", 6);
    p.setObj(PW_BRETT, 23, "ob_BRETT", 7);
    p.setObj(PW_KORN, 1, "ob_KORN", 6);
    p.setObj(PW_STEIN, 1, "ob_STEIN", 13);
    p.setObj(PW_LAGER, 5, "ob_LAGER");
    p.setObj(84, 2, "ob_KELLERRAUM");
    p.setObj(PW_WERKSTATT, 2, "ob_WERKSTATT");
    p.setObj(PW_WOHNRAUM, 2, "ob_WOHNRAUM");
    p.setObj(PW_KELLER, 6, "ob_KELLER");
    p.setObj(PW_WERKBANK, 33, "ob_WERKBANK");
    p.setObj(PW_TISCH, 4, "ob_TISCH");
    p.setObj(PW_STAND, 2, "ob_MARKTSTAND");
    p.setObj(PW_STAND2, 2, "ob_MARKTSTAND2");
    p.setObj(184, 3, "ob_LATERNE");
    p.setObj(247, 2, "ob_SCHMIEDERAUM");
    p.setObj(PW_AMTSRAUM, 2, "ob_AMTSRAUM");
    p.setObj(PW_TEILE, 10, "ob_TEILELISTE");
    p.setObj(270, 2, "ob_HALLE");
    p.setObj(PW_LAGERFLAECHE, 5, "ob_LAGERFLAECHE_ALLGEMEIN");
    p.setObj(300, 12, "ob_URKUNDE");
    p.setObj(301, 12, "ob_VERTRAG");
    p.setObj(PW_KARREN_KLEIN, 29, "ob_KARREN_klein");
    p.setObj(PW_KARREN_MITTEL, 29, "ob_KARREN_mittel");
    p.setObj(PW_KARREN_GROSS, 29, "ob_KARREN_GROSS");
    p.setObj(437, 10, "ob_BUCHFUEHRUNG");
    p.setObj(PW_KARRENGROESSE, 10, "ob_KARRENGROESSE");
    // The seven numbers become separate records that differ in nothing but their place in the
    // table, since they share one name and one kind.
    const int schmiede[] = {474, 359, 360, 361, 362, 363, 364};
    for (int t : schmiede)
        p.setObj(t, 33, "ob_SCHMIEDETEIL");
    const int tischler[] = {468, 341, 342, 343, 344, 345, 346};
    for (int t : tischler)
        p.setObj(t, 33, "ob_TISCHLERTEIL");

    // Homes and residences.
    p.setGeb(PW_G_HAUS, 1, "geb_HAUS");
    p.addPart(PW_G_HAUS, PW_WOHNRAUM);
    p.addPart(PW_G_HAUS, PW_LAGER);
    p.geb[PW_G_HAUS].lagerEinzel = 4;
    p.setGeb(PW_G_WOHNSITZ, 2, "geb_WOHNSITZ");
    p.addPart(PW_G_WOHNSITZ, PW_TISCH);             // loose part before the rooms
    p.addPart(PW_G_WOHNSITZ, PW_WOHNRAUM);
    p.addPart(PW_G_WOHNSITZ, PW_LAGER);
    p.addPart(PW_G_WOHNSITZ, PW_TISCH, false);
    p.addPart(PW_G_WOHNSITZ, PW_KELLER);
    p.addPart(PW_G_WOHNSITZ, PW_LAGERFLAECHE);
    p.addPart(PW_G_WOHNSITZ, PW_AMTSRAUM);          // flagged 253 does not count as a room
    p.geb[PW_G_WOHNSITZ].lagerA = 3;
    p.geb[PW_G_WOHNSITZ].lagerB = 1;
    p.geb[PW_G_WOHNSITZ].raeume = 1;
    p.setGeb(PW_G_WOHNSITZ2, 2, "geb_WOHNSITZ2", 2);
    p.addPart(PW_G_WOHNSITZ2, PW_WOHNRAUM);

    // Workshops 20-22 (category 7) and 41-43 (category 18).
    for (int i = 0; i < 3; i++) {
        // One pass makes a workshop of each trade at level i + 1. The three levels of a trade must
        // have consecutive numbers, counted up from its first one.
        int n = PW_G_SCHMIEDE + i;
        p.setGeb(n, 7, i == 0 ? "geb_SCHMIEDE_1" : i == 1 ? "geb_SCHMIEDE_2" : "geb_SCHMIEDE_3", i + 1);
        p.addPart(n, 247);
        p.addPart(n, PW_LAGER);
        p.addPart(n, PW_WERKBANK);
        p.addPart(n, PW_HOLZ, false);
        // Only the third level lists a second unflagged good, which gives it five parts where the
        // other two have four.
        if (i == 2)
            p.addPart(n, PW_KORN, false);
        // The storage values grow with the level: lagerA is 3, 4, 5 and lagerB is 2, 3, 4. They
        // are set before n moves on to the joinery, whose values stay at zero.
        p.geb[n].lagerA = static_cast<uint8_t>(i + 3);
        p.geb[n].lagerB = static_cast<uint8_t>(i + 2);
        n = PW_G_TISCHLER + i;
        p.setGeb(n, 18, i == 0 ? "geb_TISCHLER_1" : i == 1 ? "geb_TISCHLER_2" : "geb_TISCHLER_3", i + 1);
        p.addPart(n, PW_WERKSTATT);
        p.addPart(n, PW_LAGER);
        p.addPart(n, PW_WERKBANK);
        p.addPart(n, PW_BRETT, false);
    }
    p.setGeb(38, 3, "geb_HALLE");
    p.addPart(38, 270);

    // Market place with two stalls, the second without its storage area.
    p.setGeb(PW_G_MARKT, 10, "geb_MARKTPLATZ");
    p.addPart(PW_G_MARKT, PW_STAND);
    p.addPart(PW_G_MARKT, PW_LAGERFLAECHE);
    p.addPart(PW_G_MARKT, PW_STAND2);

    // Town hall.
    p.setGeb(PW_G_RATHAUS, 11, "geb_RATHAUS");
    p.addPart(PW_G_RATHAUS, PW_AMTSRAUM);
    p.addPart(PW_G_RATHAUS, PW_LAGER);

    // Fixed categories the producer table needs: KategorieHersteller names 47, 53, 30-33.
    p.setGeb(30, 26, "geb_PLANTAGE");
    p.setGeb(31, 27, "geb_FORST");
    p.setGeb(32, 27, "geb_FORST2");
    p.setGeb(33, 14, "geb_SCHNEIDER");
    p.setGeb(47, 20, "geb_BRAUER");
    p.setGeb(50, 21, "geb_BAECKER_1");
    p.setGeb(51, 21, "geb_BAECKER_2");
    p.setGeb(53, 22, "geb_WIRT");
    return p;
}

namespace {

// Writes beside the target and renames at the end, so the target is either the complete new file
// or left as it was. The temporary file is removed when the write, the close or the rename fails.
bool writeWhole(const std::string& path, const void* data, size_t bytes)
{
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, bytes, f) == bytes;
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts too, because buffered bytes may fail only when they are flushed here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

// A negative length writes the whole table, a smaller one cuts the file short for tests of damaged
// files, and a larger one is held to the table's size so that nothing past its end is read. With
// gebBytes 10 the building file has 10 bytes. The names are simply appended, so folder must end in
// a slash. If the first file fails, the second is not tried.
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

// The process id keeps programs running side by side apart, and the counter keeps the calls within
// one program apart. For process 812, the first call with "model" gives a folder named
// ost_model_812_0, returned with the slash that ProtoFiles::write needs.
std::string pw_TempFolder(const char* tag)
{
    std::filesystem::path base = std::filesystem::temp_directory_path();
    static int counter = 0;
    std::filesystem::path dir =
        base / ("ost_" + std::string(tag) + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::error_code ec;
    // An earlier process may have had the same id and left its files, so the folder is emptied
    // before use. Errors go into ec instead of being thrown; a folder that could not be made shows
    // when the caller writes into it.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir.string() + "/";
}
