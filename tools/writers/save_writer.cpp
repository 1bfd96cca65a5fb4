// Hand-built savegames from the format's tables.
#include "tools/writers/save_writer.h"

#include <cstring>

#include "platform/bytes.h"
#include "base/vfs.h"

void SvwFile::u16(uint16_t x)
{
    by_AddU16(b, x);
}
void SvwFile::i32(int32_t x)
{
    by_AddU32(b, uint32_t(x));
}
void SvwFile::f32(float x)
{
    // Copies the bit pattern, since a conversion to an integer would lose the fraction.
    uint32_t u;
    std::memcpy(&u, &x, 4);
    by_AddU32(b, u);
}
void SvwFile::raw(const void* p, size_t n)
{
    const uint8_t* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
}
// Writes a field of exactly width bytes: null counts as empty, and a longer string is cut so that
// at least one zero byte ends it. "Teststadt" in 32 bytes is 9 characters and 23 zeros. width must
// be at least 1.
void SvwFile::text(const char* s, size_t width)
{
    size_t n = s ? std::strlen(s) : 0;
    if (n >= width)
        n = width - 1;
    raw(s, n);
    zeros(width - n);
}
void SvwFile::time(int32_t day, uint16_t hour, int32_t minute, int32_t second)
{
    i32(day);
    u16(hour);
    i32(minute);
    i32(second);
}

// The fields written depend on v, the version that also opens the file. player chooses between two
// sets of names, which matters only from 65576 on, where those fields exist.
void SvwFile::header(uint8_t flags, bool player)
{
    mark("header");
    i32(v);
    u8(flags);
    text("Teststadt", 32);
    i32(11);
    i32(22);
    u8(4);
    if (v >= 65587)
        u8(1);
    if (v >= 65576) {
        time(5, 6, 0, 0);
        text(player ? "Hans" : "SCENARIO", 16);
        // Nested in the 65576 branch because these fields sit in the middle of that block, ahead
        // of its remaining fields.
        if (v >= 65620) {
            text(player ? "Meier" : "", 16);
            u8(0);
            i32(player ? 1436 : 0);
        }
        u8(0);
        u8(0);
        u8(0);
        i32(0);
        u8(0);
        u8(3);
        if (v >= 65579) {
            i32(-1);
            i32(-1);
        }
        if (v >= 65588)
            zeros(32);
        zeros(57600);
    }
    if (v >= 65592)
        i32(1);
    if (v >= 65593)
        text("Handgemacht", 96);
}

void SvwFile::globals(int32_t stadtPerson, int32_t anzahlSpieler, int32_t nextId)
{
    mark("globals");
    i32(nextId);
    i32(77);            // next event serial
    time(5, 6, 0, 0);
    u8(0);
    i32(stadtPerson);
    i32(3);
    i32(1);
    i32(anzahlSpieler);
    i32(0);
    zeros(24);
    if (v >= 65624) {
        // The 8 is the byte length of the two integers behind it.
        i32(8);             // the characters' planning section, empty
        i32(0x4C504941);
        i32(0);
    }
    if (v >= 65584)
        i32(9);
    if (v >= 65597)
        i32(1000123);
}

// Each record takes 51 bytes. An override of 0 or more changes the count alone; the records
// written are still those in list.
void SvwFile::objekte(const std::vector<SvwObjekt>& list, int32_t countOverride)
{
    mark("objekte");
    i32(countOverride >= 0 ? countOverride : int32_t(list.size()));
    for (const SvwObjekt& o : list) {
        u16(o.prot);
        i32(o.id);
        i32(o.parent);
        i32(o.owner);
        i32(o.menge);
        u8(100);
        u8(0);
        zeros(31);
    }
}

void SvwFile::gebaeude(const std::vector<SvwGebaeude>& list, int32_t countOverride, int32_t bauplatz)
{
    mark("gebaeude");
    i32(countOverride >= 0 ? countOverride : int32_t(list.size()));
    for (const SvwGebaeude& g : list) {
        u8(g.prot);
        i32(g.id);
        text("Haus", 32);
        u16(0xFFFF);
        u16(0xFFFF);
        u16(0);
        i32(0);
        u8(0);
        u8(0);
        i32(0);
        i32(32000);
        i32(100);
        i32(g.wert65);
        i32(100);
        if (v >= 65576)
            f32(1.0f);
        if (v < 65586)
            i32(0);
        if (v >= 65623)
            zeros(12);
        u16(0);
        u8(100);
        // The size of this block depends on the prototype and the version: 1152 bytes for 30, a
        // length-prefixed block for 72 to 74 and 60 bytes for 75 to 77. Below their version limits
        // those last two groups fall through to the usual 48 bytes.
        if (g.prot == 30)
            zeros(64 * 18);
        else if (g.prot >= 72 && g.prot <= 74 && v >= 65607)
            blob();
        else if (g.prot >= 75 && g.prot <= 77 && v >= 65609)
            zeros(60);
        else
            zeros(48);
        if (v >= 65603) {
            i32(int32_t(g.flagWort));
            zeros(12);
        }
    }
    i32(bauplatz);
    // A negative bauplatz is written as the count but adds no 96-byte records.
    zeros(size_t(bauplatz > 0 ? bauplatz : 0) * 96);
}

// Writes sixteen records with no count in front. From 65622 on each takes 159 bytes; every version
// limit below shortens it for older files.
void SvwFile::extras()
{
    mark("extras");
    for (int i = 0; i < 16; ++i) {
        u16(0xFFFF);
        zeros(16);
        i32(0);
        if (v >= 65580)
            i32(0);
        zeros(11 * 4);
        if (v >= 65556)
            zeros(7 * 4);
        if (v >= 65622)
            f32(1.0f);
        if (v >= 65557)
            zeros(v < 65606 ? 14 : 17);
        f32(-1.0f);
        zeros(16 + 12 + 4);
        if (v >= 65560)
            i32(0);
    }
}

// akt goes out as given and is not checked against list. As in objekte, countOverride replaces
// only the number, while the records follow the list.
void SvwFile::spieler(uint16_t akt, const std::vector<SvwSpieler>& list, int32_t countOverride)
{
    mark("spieler");
    u16(akt);
    i32(countOverride >= 0 ? countOverride : int32_t(list.size()));
    i32(-1);
    i32(-1);
    if (v >= 65559)
        for (int i = 0; i < 8; ++i)
            i32(-1);
    for (const SvwSpieler& s : list) {
        u16(s.index);
        if (v >= 65598)
            i32(-1);
        u8(s.art);
        i32(s.id);
        u8(100);
        u8(0);
        u16(30);
        u8(0);
        u8(1);
        zeros(24);
        if (v >= 65595)
            zeros(6);
        text(s.vorname, 16);
        if (v >= 65585)
            text(s.name, 16);
        u16(0);
        i32(s.wappen);      // crest 1434 + this
        u8(1);
        for (int i = 0; i < 8; ++i)
            i32(-1);
        if (v >= 65572)
            f32(0);
        zeros(5 + 168 + 6);
        i32(s.arbeit);
        i32(s.wohnung);
        // The field grew from two bytes to four at 65568, so both branches must write it or all
        // later fields shift.
        if (v >= 65568)
            i32(0);
        else
            u16(0);
        i32(s.event);
        u8(0);
        i32(s.kopfIcon);    // head icon 1593 + this
        i32(4);
        zeros(28 + 2 + 16 + 4);
        if (v >= 65609)
            i32(0);
        f32(0.5f);
        zeros(16);
        f32(1.0f);
        i32(0);
        i32(0);
        if (v >= 65578)
            i32(0);
        if (v >= 65569)
            u8(0);
        i32(s.figur);
        if (v >= 65569)
            zeros(24);
        if (v >= 65590) {
            i32(-1);
            zeros(5);
        }
    }
}

// From 65608 on the row count is stored in the file; before that it is fixed at 62 and
// rowsOverride has no effect. The loops write the true number of rows in either case, so an
// override makes count and data disagree.
void SvwFile::staedte(int32_t rowsOverride, int32_t rowValue)
{
    mark("staedte");
    int32_t rows = v >= 65608 ? 85 : 62;
    if (v >= 65608)
        i32(rowsOverride >= 0 ? rowsOverride : rows);
    for (int t = 0; t < 5; ++t) {
        zeros(16);
        for (int r = 0; r < rows; ++r) {
            // A row takes 40 bytes: 2 and 32 filled from rowValue, then 6 zero bytes.
            u16(uint16_t(rowValue));
            for (int k = 0; k < 8; ++k)
                i32(rowValue);
            u16(0);
            i32(0);
        }
    }
    for (int c = 0; c < 4; ++c) {
        text(c == 0 ? "Teststadt" : "", 32);
        // The sum is 610, so a town takes 642 bytes with its name and 650 from 65591 on.
        zeros(8 + 1 + 4 + 4 + 2 + 8 + 2 + 80 + 80 + 2 + 16 + 16 + 4 + 11 + 8 + 4 + 144 + 8 + 208);
        if (v >= 65591)
            zeros(8);
    }
}

// The length in front counts only the bytes behind it, so an empty block is four zero bytes.
void SvwFile::blob(const std::vector<uint8_t>& bytes)
{
    i32(int32_t(bytes.size()));
    raw(bytes.data(), bytes.size());
}

void SvwFile::beziehungen(int8_t value)
{
    mark("beziehungen");
    // The square grows with the version: 256 * 256 = 65536 bytes up to 65593, 512 a side up to
    // 65601, and 768 after that.
    size_t size = v <= 65593 ? 256 : v <= 65601 ? 512 : 768;
    b.insert(b.end(), size * size, uint8_t(value));
    // A second square follows from 65590 on, filled with value + 1 to tell the two apart: 3 in the
    // first gives 4 here.
    if (v > 65589)
        b.insert(b.end(), size * size, uint8_t(value + 1));
}

void SvwFile::events(const std::vector<SvwEvent>& list, int32_t typeData, int32_t notices)
{
    mark("events");
    i32(int32_t(list.size()));
    i32(typeData);
    for (const SvwEvent& e : list) {
        u8(e.typ);
        i32(e.serial);
        u16(0);
        i32(-1);
        i32(0);
        // The same layout as an event in hsw_Build: twelve integers (48), three times of 14 bytes
        // each (42) and the state (4).
        zeros(48 + 42 + 4);
        u8(e.flags);
        if (v >= 65583)
            for (int i = 0; i < 8; ++i)
                i32(i + 1);
        // A negative length is written as it is and followed by no text; a negative typeData
        // likewise adds no data.
        i32(e.textLaenge);
        b.insert(b.end(), size_t(e.textLaenge > 0 ? e.textLaenge : 0), 'x');
        zeros(size_t(typeData > 0 ? typeData : 0));
    }
    i32(notices);
    for (int i = 0; i < notices; ++i) {
        // Notices point at the first event's serial, or at 0 when there are no events.
        i32(list.empty() ? 0 : list[0].serial);
        u8(2);
        zeros(12);
        time(5, 6, 0, 0);
        zeros(128);
    }
    // The count that hsw_Build writes for its ap events, here always none.
    i32(0);
}

void SvwFile::cutscenes(const std::vector<SvwCut>& list)
{
    mark("cutscenes");
    i32(int32_t(list.size()));
    for (const SvwCut& c : list) {
        i32(c.id);
        u8(1);
        i32(-1);
        u8(0);
        u8(c.anzahl);
        // All sixteen slots are written whatever anzahl says.
        for (int i = 0; i < 16; ++i)
            i32(-1);
        zeros(960 + 1 + 152);
        if (v >= 65599)
            time(9, 1, 0, 0);
        if (v >= 65600)
            i32(5);
    }
}

void SvwFile::historie()
{
    mark("historie");
    zeros(297);
}

void SvwFile::commands()
{
    mark("commands");
    // The limit applies to the second pool and the state table; the receive pool keeps 8192
    // records in every version.
    int n = v >= 65596 ? 32768 : 8192;
    // Receive pool: every record free, chained as the free list.
    for (int i = 0; i < 8192; ++i) {
        zeros(145);
        // Previous and next index, with -1 at both ends: record 0 gets -1 and 1, record 8191 gets
        // 8190 and -1.
        i32(i - 1);
        i32(i + 1 < 8192 ? i + 1 : -1);
    }
    i32(-1);
    i32(0);
    // These records stay unlinked, with -1 in both link fields.
    for (int i = 0; i < n; ++i) {
        zeros(145);
        i32(-1);
        i32(-1);
    }
    i32(-1);
    i32(0);
    for (int i = 0; i < n; ++i) {
        u8(2);      // state 2 (failure) marks what the file carried
        u8(0);
        i32(i);
        i32(0);
    }
    i32(0);
    i32(0);
    zeros(12);
}

void SvwFile::wetter()
{
    mark("wetter");
    i32(1);
    // One row per hour, 0 to 23, each 16 bytes.
    for (int h = 0; h < 24; ++h) {
        i32(h);
        i32(0);
        f32(0);
        f32(1);
    }
    if (v >= 65616) {
        blob();
        blob();
    }
}

void SvwFile::characters(int32_t persons, int32_t slot)
{
    mark("characters");
    i32(persons);
    for (int i = 0; i < persons; ++i) {
        // Persons take consecutive numbers from slot on.
        i32(slot + i);
        text("sp", 32);
        i32(-1);
        i32(-1);
        u16(0);
        zeros(48 + 64 + 16 + 12 + 1);
        i32(501);
        if (v >= 65555)
            zeros(64);
    }
    i32(0);
    // This table has a fixed size and does not depend on persons: 1280 * 242 = 309760 bytes from
    // 65604 on, 768 * 242 = 185856 before.
    zeros(size_t(v >= 65604 ? 1280 : 768) * 242);
}

std::vector<SvwSpieler> svw_StandardPersons()
{
    SvwSpieler stadt{3, 10, 500};
    SvwSpieler spieler{700, 6, 501};
    spieler.vorname = "Hans";
    spieler.name = "Meier";
    return {stadt, spieler};
}

// Writes a complete savegame by calling the section methods in file order, so moving a call
// changes the format. An empty list for persons, objects or buildings in c means the built-in
// default, not an empty section; events and cutscenes may be empty.
void SvwFile::standard(uint8_t flags, int32_t stadtPerson, const SvwContent& c)
{
    std::vector<SvwSpieler> persons = c.spieler.empty() ? svw_StandardPersons() : c.spieler;
    header(flags, true);
    globals(stadtPerson, int32_t(persons.size()));
    if (c.objekte.empty())
        objekte({{1, 600, 501, 501, 5}, {1, 601, 600, 501, 1}});
    else
        objekte(c.objekte);
    gebaeude(c.gebaeude.empty() ? std::vector<SvwGebaeude>{{2, 650}} : c.gebaeude);
    extras();
    // The last person in the list becomes the current one, which is the second of the standard
    // pair. back() is valid because an empty list was replaced above.
    spieler(persons.back().index, persons);
    staedte();
    // This section changes place with the version: ahead of the scene from 65605 on, behind it in
    // older files.
    if (v >= 65605) {
        mark("aemter");
        blob();
    }
    mark("scene");
    blob();
    // With this bit set the file ends after the scene, so an older version then has no "aemter"
    // section at all.
    if (flags & 0x02)
        return;
    if (v < 65605) {
        mark("aemter");
        blob();
    }
    mark("gesetze");
    blob();
    if (v >= 65558)
        beziehungen(3);
    mark("statistik");
    blob();
    if (v >= 65578) {
        mark("avatare");
        blob();
    }
    events(c.events, 160, c.notices);
    cutscenes(c.cuts);
    historie();
    commands();
    if (v >= 65582)
        wetter();
    characters(c.characters);
    mark("missionen");
    blob();
    // Each limit adds one more block, so version 65600 ends with two and 65619 with six.
    if (v >= 65577)
        blob();
    if (v >= 65607)
        blob();
    if (v >= 65609)
        blob();
    if (v >= 65618)
        blob();
    if (v >= 65619)
        blob();
    mark("end");
}

bool SvwFile::save(const std::string& path, bool gzip) const
{
    VfsFile* f = vfs_Tfopen(path.c_str(), gzip ? "wb" : "wbn");
    if (!f)
        return false;
    // An empty buffer skips the write and still leaves a file. The close below runs in either
    // case, and its failure makes the result false.
    bool ok = b.empty() || vfs_fwrite(b.data(), 1, b.size(), f) == int(b.size());
    return vfs_fclose(f) == 0 && ok;
}
