// The sections of a savegame, each as its writer produces it, checked against the file
// they make up; the values that differ by machine on purpose are set alike in a second
// form, so that the saves of the machines of one network game compare section by section.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "base/vfs.h"
#include "platform/bytes.h"
#include "tests/support/lockstep.h"
#include "world/gm_spieler.h"
#include "world/save/ls_file.h"
#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

namespace {

// What a machine holds for itself alone, and why. The digest normalises the same
// values (its list beside gm_DigestWalk); the save holds a few more.
const std::vector<LksLocalValue> kLocal = {
    {"header", "the player's names, faith, crest, profession, office, rank, wealth and gender",
     "the load menu shows the machine's own player (AktSpieler)"},
    {"persons", "kind 6 of the machine's own player, 7 of every other human",
     "each machine plays its own person; the others are remote to it"},
    {"commands", "the whole section",
     "the machine's own command ring: its requests, their states and results (no other machine had them)"},
};

int sectionOf(int id, VfsFile* f)
{
    return ls_SaveSection(id, f);
}

// One row of the tables below: writeAll calls save when it is set and otherwise hands section to
// ls_SaveSection.
struct Writer {
    const char* name;
    int (*save)(VfsFile*);
    int section;        // a foreign owner's section (save null), else -1
};

// The file's order after the header and the global blocks (ls_SaveGame's).
const Writer kShort[] = {
    {"objects", ls_SaveObjekte, -1},      {"buildings", ls_SaveGebaeude, -1},
    {"person extras", ls_SaveSpielerExtra, -1}, {"persons", ls_SaveSpieler, -1},
    {"towns", ls_SaveStaedte, -1},        {"offices", nullptr, LS_SEC_AEMTER},
    {"town scene", ls_SaveScene, -1},
};
// Written after kShort, and only when LS_FLAG_SHORT is clear. The order of the rows has to be that
// of the file, because lks_WriteSectionMap looks for each section where the one before it ends.
const Writer kLong[] = {
    {"laws", nullptr, LS_SEC_GESETZE},          {"relationships", ls_SaveBeziehungen, -1},
    {"town statistics", nullptr, LS_SEC_STATISTIK}, {"avatars", nullptr, LS_SEC_AVATARE},
    {"action events", ls_SaveHE, -1},           {"cutscenes", ls_SaveCutscenes, -1},
    {"history", ls_SaveHistorie, -1},           {"commands", ls_SaveCommands, -1},
    {"weather", ls_SaveWetter, -1},             {"characters", ls_SaveCharacter, -1},
    {"missions", nullptr, LS_SEC_MISSIONEN},    {"building hotkeys", nullptr, LS_SEC_HOTKEYS},
    {"production settings", nullptr, LS_SEC_PRODUKTION}, {"alchemy offers", nullptr, LS_SEC_ANGEBOTE},
    {"historical offices", nullptr, LS_SEC_HIST_AEMTER}, {"cart routes", nullptr, LS_SEC_ROUTEN},
};

// 96 << 20 is 100,663,296 bytes, the room that one writer gets.
constexpr size_t kCapacity = size_t(96) << 20;

// What one writer puts into a file; false when it failed.
bool capture(const std::function<int(VfsFile*)>& write, std::vector<uint8_t>* out)
{
    // Allocated on the first call and shared by the later ones, so a capture must not run inside
    // another. The bytes are copied to out before the buffer is used again.
    static std::unique_ptr<uint8_t[]> buf(new uint8_t[kCapacity]);
    VfsFile* f = vfs_MemOpen(buf.get(), kCapacity, "wbn");
    if (!f)
        return false;
    // Only a result of 1 counts as success.
    const bool ok = write(f) == 1;
    // The position left by the writer is taken as the length of the section, and it has to be read
    // before the file is closed.
    const long n = vfs_ftell(f);
    vfs_fclose(f);
    if (!ok || n < 0)
        return false;
    out->assign(buf.get(), buf.get() + n);
    return true;
}

// Every section once; the global blocks are what lies between the header and the
// first section in the file, so they are left empty here.
bool writeAll(int flags, std::vector<LksSection>* out, bool alike)
{
    std::vector<uint8_t> bytes;
    if (!capture([flags](VfsFile* f) { return ls_SaveHeader(f, flags); }, &bytes))
        return false;
    out->push_back({"header", bytes, {}});
    // Holds place 1 in the list, which lks_WriteSectionMap fills once it has the real file.
    out->push_back({"global blocks", {}, {}});
    auto run = [&](const Writer& w) {
        const bool ok = capture([&w](VfsFile* f) { return w.save ? w.save(f) : sectionOf(w.section, f); }, &bytes);
        if (ok)
            out->push_back({w.name, bytes, {}});
        return ok;
    };
    for (const Writer& w : kShort)
        if (!run(w))
            return false;
    if (!(flags & LS_FLAG_SHORT))
        for (const Writer& w : kLong)
            if (!run(w))
                return false;
    // The command section is emptied, not removed, so that both forms keep the same number of
    // entries and can be paired by index.
    if (alike)
        for (LksSection& s : *out)
            if (std::strcmp(s.name.c_str(), "commands") == 0)
                s.bytes.clear();
    return true;
}

// The machine's own values set alike for the second form, and put back.
struct Alike {
    // Member initialisers run before the constructor's body, so this keeps the old value before
    // the body replaces it.
    uint16_t akt = AktSpieler;
    // The indices of the records whose art was changed, and no others; the destructor needs to
    // know which they were.
    std::vector<uint16_t> own;
    Alike()
    {
        uint16_t first = GM_NO_SPIELER;
        for (Spieler& s : SpielerTab) {
            if (s.index == GM_NO_SPIELER)
                continue;
            // The first human in table order, whichever of the two kinds it has on this machine.
            // With a RELATIVE_PLAYER in slot 3 and the REMOTE_PLAYER in slot 5, first becomes 3
            // and only 5 goes into own.
            if (first == GM_NO_SPIELER && (s.art == REMOTE_PLAYER || s.art == RELATIVE_PLAYER))
                first = s.index;
            if (s.art == REMOTE_PLAYER) {
                const uint16_t index = s.index;     // a copy: the record is packed
                own.push_back(index);
                s.art = RELATIVE_PLAYER;
            }
        }
        AktSpieler = first;
    }
    // Uses the stored indices as table slots, which relies on a record's index being its place in
    // SpielerTab. Humans that were RELATIVE_PLAYER from the start are not in own and stay as they
    // are.
    ~Alike()
    {
        for (uint16_t i : own)
            SpielerTab[i].art = REMOTE_PLAYER;
        AktSpieler = akt;
    }
};

// Appends to out without clearing it, so the caller passes an empty vector.
bool readFile(const char* path, std::vector<uint8_t>* out)
{
    VfsFile* f = vfs_Tfopen(path, "rb");
    if (!f)
        return false;
    uint8_t chunk[65536];
    int n;
    while ((n = vfs_fread(chunk, 1, sizeof chunk, f)) > 0)
        out->insert(out->end(), chunk, chunk + n);
    vfs_fclose(f);
    return true;
}

// A block is a four-byte length followed by the bytes themselves: the name "towns" takes 4 + 5 = 9
// bytes. The length must fit in 32 bits.
void putBlock(std::ofstream& o, const std::string& s)
{
    uint8_t n[4];
    by_PutU32(n, uint32_t(s.size()));
    o.write(reinterpret_cast<const char*>(n), 4);
    o.write(s.data(), std::streamsize(s.size()));
}

// Reads what putBlock wrote. Both the length and the content are checked against the end before
// they are read, and *at moves only on success.
bool getBlock(const std::string& all, size_t* at, std::string* out)
{
    if (*at + 4 > all.size())
        return false;
    const uint32_t n = by_GetU32(reinterpret_cast<const uint8_t*>(all.data() + *at));
    if (*at + 4 + n > all.size())
        return false;
    out->assign(all, *at + 4, n);
    *at += 4 + n;
    return true;
}

}  // namespace

const std::vector<LksLocalValue>& lks_SaveLocalValues()
{
    return kLocal;
}

// Runs all writers twice over the same world, first as it is and then under Alike, and joins the
// results. An empty list means that a writer failed.
std::vector<LksSection> lks_SaveSections(int flags)
{
    std::vector<LksSection> raw, alike;
    ls_PrepareSceneIds();
    bool ok = writeAll(flags, &raw, false);
    if (ok) {
        // Lives only for this block, so the player values are back before the scene pointers are
        // restored and before anything returns.
        Alike set;
        ok = writeAll(flags, &alike, true);
    }
    // Must stay ahead of the failure return, since ls_PrepareSceneIds has already run by then.
    ls_RestoreScenePointers();
    if (!ok || raw.size() != alike.size())
        return {};
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i].alike = std::move(alike[i].bytes);
    return raw;
}

// Shows that the file is exactly the sections laid end to end, then stores both forms of each in
// mapFile. On failure *why says what did not match.
bool lks_WriteSectionMap(const char* path, int flags, const std::string& mapFile, std::string* why)
{
    std::vector<LksSection> sections = lks_SaveSections(flags);
    std::vector<uint8_t> file;
    // A failed lks_SaveSections gives an empty list, which the size test catches before places 0
    // and 1 are used.
    if (sections.size() < 2 || !readFile(path, &file)) {
        *why = std::string("the sections of ") + path + " were not written or the file not read";
        return false;
    }
    // The global blocks: what the header and the sections leave of the file.
    size_t rest = 0;
    for (const LksSection& s : sections)
        rest += s.bytes.size();
    const size_t head = sections[0].bytes.size();
    // The size test comes first: the header is part of rest, so the comparison cannot run past the
    // end of the file.
    if (rest > file.size() || !std::equal(sections[0].bytes.begin(), sections[0].bytes.end(), file.begin())) {
        *why = std::string("the header of ") + path + " is not the header writer's";
        return false;
    }
    // With a header of 100 bytes, other sections of 900 and a file of 1300, rest is 1000 and the
    // global blocks are bytes 100 up to 400.
    sections[1].bytes.assign(file.begin() + long(head), file.begin() + long(head + file.size() - rest));
    // The global blocks have no second form of their own, so machines are compared on the bytes as
    // saved.
    sections[1].alike = sections[1].bytes;
    size_t at = 0;
    for (const LksSection& s : sections) {
        // With the global blocks filled in, the sizes add up to the file's size, so no comparison
        // reads beyond it.
        if (!std::equal(s.bytes.begin(), s.bytes.end(), file.begin() + long(at))) {
            *why = std::string(path) + ": the " + s.name + " section at byte " + std::to_string(at) +
                   " is not its writer's";
            return false;
        }
        at += s.bytes.size();
    }
    std::ofstream o(mapFile, std::ios::binary);
    for (const LksSection& s : sections) {
        putBlock(o, s.name);
        putBlock(o, std::string(s.bytes.begin(), s.bytes.end()));
        putBlock(o, std::string(s.alike.begin(), s.alike.end()));
    }
    // A stream keeps its failed state, so this one test also catches a file that could not be
    // opened.
    if (!o) {
        *why = "the section map " + mapFile + " was not written";
        return false;
    }
    return true;
}

bool lks_ReadSectionMap(const std::string& mapFile, std::vector<LksSection>* out, std::string* why)
{
    std::ifstream in(mapFile, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    out->clear();
    // Three blocks make one section: name, bytes and second form. A missing file reads as an empty
    // string, skips the loop and is reported below.
    while (at < all.size()) {
        std::string name, bytes, alike;
        if (!getBlock(all, &at, &name) || !getBlock(all, &at, &bytes) || !getBlock(all, &at, &alike)) {
            *why = mapFile + " is cut short";
            return false;
        }
        out->push_back({name, {bytes.begin(), bytes.end()}, {alike.begin(), alike.end()}});
    }
    if (out->empty())
        *why = mapFile + " is missing or empty";
    return !out->empty();
}

// Compares only the second forms and returns an empty string when they agree. Otherwise it names
// the first differing byte of each section.
std::string lks_CompareSections(const std::vector<LksSection>& a, const std::vector<LksSection>& b,
                                const char* nameA, const char* nameB)
{
    std::string out;
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        // Stops here, because after a shift the later pairs would be different sections.
        if (i >= a.size() || i >= b.size() || a[i].name != b[i].name) {
            out += std::string("the sections differ in order or number from section ") + std::to_string(i) + "; ";
            break;
        }
        const std::vector<uint8_t>& x = a[i].alike;
        const std::vector<uint8_t>& y = b[i].alike;
        if (x == y)
            continue;
        // When one side is the beginning of the other, at ends at the shorter length. For 3
        // against 5 bytes the line says byte 3 of 3/5 and prints 0x00 for the side that has ended.
        size_t at = 0;
        while (at < x.size() && at < y.size() && x[at] == y[at])
            ++at;
        char line[200];
        std::snprintf(line, sizeof line, "%s: byte %zu of %zu/%zu (%s 0x%02x, %s 0x%02x); ", a[i].name.c_str(), at,
                      x.size(), y.size(), nameA, at < x.size() ? x[at] : 0, nameB, at < y.size() ? y[at] : 0);
        out += line;
    }
    return out;
}
