// The savegame container: header, global blocks, the order of the sections, the
// writer and the load drivers, and the reference conversion around a save. A load
// reads the file twice: first only checking it into a stored model, then, when every
// byte and count held, for good; a refused file leaves the running game as it was.
#include "world/save/ls_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/error.h"
#include "base/memory.h"
#include "base/vfs.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_markt.h"
#include "world/gm_modell.h"
#include "world/gm_objekt.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"
#include "world/init_scene.h"
#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

int32_t ls_Version = LS_VERSION;
SaveHeaderInfo ls_HeaderInfo;
char ls_SaveName[LS_SAVE_NAME] = "Savegame";
Spieler* gm_RichterKatholisch;
Spieler* gm_RichterEvangelisch;
Spieler* ls_Art11[8];
Spieler* ls_StadtPerson;
// True during the first pass of loadTwice(): sections are then only checked and the owners behind
// the hooks keep their values.
bool ls_Checking;
int32_t ls_FigurSlot[768];
int32_t ls_GeladeneObjekte;
// Identifiers of the two judges, -1 for none; turnJudges() turns them into the pointers once the
// persons are loaded.
int32_t ls_RichterId[2] = {-1, -1};
int32_t ls_Art11Id[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
int32_t ls_StadtPersonId = -1;
bool ls_CommandsLoaded;

namespace {

// Global counters of owners that are not there: kept here so a file keeps them.
int32_t s_eventSerial = 1;
uint8_t s_aiState[24];
int32_t s_cutId = 1;
int32_t s_crimeId = 1000000;
int32_t s_reserved;

const char* const kSectionNames[LS_SECTIONS] = {
    "offices", "town scene", "laws", "town statistics", "avatars", "wind", "cannons", "missions",
    "building hotkeys", "production settings", "alchemy offers", "historical offices", "cart routes",
    "computer characters' planning",
};

// The owner's counter when its hook is set, else the copy kept here. writeGlobals() and
// digestSection() both read through these three, and readGlobals() fills whichever one applies.
int32_t eventSerial() { return ls_Hooks.getEventSerial ? ls_Hooks.getEventSerial() : s_eventSerial; }
int32_t cutId() { return ls_Hooks.getCutId ? ls_Hooks.getCutId() : s_cutId; }
int32_t crimeId() { return ls_Hooks.getCrimeId ? ls_Hooks.getCrimeId() : s_crimeId; }

// The result of every status entry as the savegame's identifier.
void statusToIds()
{
    for (int slot = 0; slot < CM_RING; ++slot) {
        cm_CmdStatus* st = cm_StatusEntry(slot);
        // The live reference comes from the result table, and st->result is only overwritten with
        // the identifier; an entry without a result, or of another kind, gets 0.
        void* ref = cm_GetCmdResult(slot);
        int32_t id = 0;
        // Only the kinds the savegame can name travel; any other kind would carry
        // an address.
        if (ref) {
            switch (st->kind) {
            case CM_RESULT_PERSON: id = static_cast<Spieler*>(ref)->id; break;
            case CM_RESULT_BUILDING: id = static_cast<GebaeudeInst*>(ref)->id; break;
            case CM_RESULT_OBJECT: id = static_cast<ObjektInst*>(ref)->id; break;
            case CM_RESULT_CUTSCENE: id = ls_Hooks.cutIdOf ? ls_Hooks.cutIdOf(ref) : 0; break;
            default: break;
            }
        }
        st->result = id;
    }
}

// Prefers the kept reference while its slot is still in use, then takes the first person of kind
// GM_KIND_STADT; -1 when there is none. Serves the writer, the digest and, through ls_Open(), the
// model's hook.
int32_t stadtPersonHook()
{
    if (ls_StadtPerson && ls_StadtPerson->index != GM_NO_SPIELER)
        return ls_StadtPerson->id;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == GM_KIND_STADT)
            return s.id;
    return -1;
}

uint8_t clip8(int v) { return static_cast<uint8_t>(v & 0xFF); }

// Widens a 16-bit pixel to three bytes by shifting, leaving the low bits 0: white, 0xFFFF in
// R5G6B5, becomes 248, 252, 248. An unknown format gives black.
void splitPixel(uint16_t v, int format, uint8_t out[3])
{
    switch (format) {
    case LS_PIXEL_R5G6B5:
    case LS_PIXEL_32:       // the thumbnail is 16 bits in R5G6B5 on a 32-bit display
        out[0] = clip8(((v >> 11) & 0x1F) << 3);
        out[1] = clip8(((v >> 5) & 0x3F) << 2);
        out[2] = clip8((v & 0x1F) << 3);
        break;
    case LS_PIXEL_X1R5G5B5:
        out[0] = clip8(((v >> 10) & 0x1F) << 3);
        out[1] = clip8(((v >> 5) & 0x1F) << 3);
        out[2] = clip8((v & 0x1F) << 3);
        break;
    default:
        out[0] = out[1] = out[2] = 0;
        break;
    }
}

// Reverses splitPixel() without loss for the same format: 248, 252, 248 packs to 31, 63, 31, which
// is 0xFFFF again.
uint16_t packPixel(const uint8_t* rgb, int format)
{
    switch (format) {
    case LS_PIXEL_R5G6B5:
    case LS_PIXEL_32:
        return uint16_t(((rgb[0] >> 3) << 11) | ((rgb[1] >> 2) << 5) | (rgb[2] >> 3));
    case LS_PIXEL_X1R5G5B5:
        return uint16_t(((rgb[0] >> 3) << 10) | ((rgb[1] >> 3) << 5) | (rgb[2] >> 3));
    default:
        return 0;
    }
}

int pixelFormat() { return ls_Hooks.pixelFormat ? ls_Hooks.pixelFormat() : LS_PIXEL_R5G6B5; }

void terminate(char* s, size_t n) { s[n - 1] = 0; }

}  // namespace

// The arguments travel as long, so every format must use %li for them, even for 32-bit values.
void ls_Refuse(const char* function, const char* format, long a, long b)
{
    char text[256];
    int n = std::snprintf(text, sizeof text, "%s(): ", function);
    std::snprintf(text + n, sizeof text - size_t(n), format, a, b);
    err_Message(text);
}

// Nothing to read counts as success without touching the file; a short read is a failure.
int ls_ReadChecked(void* buffer, size_t size, size_t count, VfsFile* file)
{
    size_t n = size * count;
    if (n == 0)
        return 1;
    return vfs_fread(buffer, 1, n, file) == static_cast<int>(n) ? 1 : 0;
}

// A section without a writer fails the whole save, since a gap would shift everything a loader
// reads after it.
int ls_SaveSection(int id, VfsFile* f)
{
    if (!ls_Hooks.section[id].save) {
        char text[128];
        std::snprintf(text, sizeof text, "ls_SaveGame(): no writer of the %s section", kSectionNames[id]);
        err_Message(text);
        return 0;
    }
    return ls_Hooks.section[id].save(f) ? 1 : 0;
}

// The check and the load of a section must consume the same bytes, because the next section starts
// where this one stops. A missing function is refused like a damaged section.
int ls_LoadSection(int id, VfsFile* f)
{
    const LsSection& s = ls_Hooks.section[id];
    int (*read)(VfsFile*) = ls_Checking ? s.check : s.load;
    if (!read) {
        char text[128];
        std::snprintf(text, sizeof text, "ls_LoadGame(): no %s of the %s section",
                      ls_Checking ? "check" : "reader", kSectionNames[id]);
        err_Message(text);
        return 0;
    }
    if (!read(f)) {
        char text[128];
        std::snprintf(text, sizeof text, "ls_LoadGame(): the %s section is damaged", kSectionNames[id]);
        err_Message(text);
        return 0;
    }
    return 1;
}

// ---- Header ----------------------------------------------------------------------------

int ls_SaveHeader(VfsFile* file, int flags)
{
    // From here the global names the format being written, whatever version was loaded before.
    ls_Version = LS_VERSION;
    LsW w(file);
    w.i32(LS_VERSION);
    w.u8(static_cast<uint8_t>(flags));
    const CityRecord* town = init_StadtIndex < INIT_STAEDTE ? &CityTab[init_StadtIndex] : nullptr;
    CityRecord none{};
    if (!town)
        town = &none;
    w.bytes(town->name, 32);
    w.i32(town->kartenPos[0]);
    w.i32(town->kartenPos[1]);
    w.u8(static_cast<uint8_t>(town->maxPlayer));
    w.u8(cm_IsNetworkGame() && cm_PlayerCount ? cm_PlayerCount : 1);
    w.time(Jetzt);
    const Spieler* sp = AktSpieler != GM_NO_SPIELER ? gm_SpielerAt(AktSpieler) : nullptr;
    if (sp) {
        w.bytes(sp->vorname, 16);
        w.bytes(sp->name, 16);
        w.u8(sp->glaube);
        w.i32(sp->wappen);
        w.u8(sp->beruf);
        w.u8(sp->officeType);
        w.u8(sp->stand);
        w.i32(eval_Geld2Credits(gm_GetPersonWealth(AktSpieler), init_StadtIndex));
        w.u8(sp->geschlecht);
    } else {
        // Fills the same 45 bytes as the person's branch: 16 for the word, then 29 zeros for name,
        // glaube, wappen, beruf, officeType, stand, the wealth and geschlecht. Changing one branch
        // needs the other changed too.
        char scenario[16] = "SCENARIO";
        w.bytes(scenario, 16);
        w.zeros(16 + 1 + 4 + 3 + 4 + 1);
    }
    w.u8(static_cast<uint8_t>(ls_Hooks.saveSlot ? ls_Hooks.saveSlot() : 0));
    w.i32(init_OrtGebaeude);
    w.i32(init_OrtObjekt);
    const cm_CheckEntry* checks = cm_GetCheckEntries();
    for (int i = 0; i < 8; ++i)
        w.i32(checks ? checks[i].checksum : 0);
    if (!w.ok)
        return 0;
    uint8_t* buf = static_cast<uint8_t*>(m_alloc_debug(LS_THUMB_BYTES, "ls:tmp"));
    if (!buf)
        return 0;
    const uint16_t* thumb = ls_Hooks.thumbnail ? ls_Hooks.thumbnail() : nullptr;
    int format = pixelFormat();
    // The file holds three bytes per pixel whatever the display uses, so a save can be opened
    // under another pixel format; without a thumbnail the picture is black.
    for (int i = 0; i < LS_THUMB_W * LS_THUMB_H; ++i) {
        if (thumb)
            splitPixel(thumb[i], format, buf + i * 3);
        else
            buf[i * 3] = buf[i * 3 + 1] = buf[i * 3 + 2] = 0;
    }
    w.bytes(buf, LS_THUMB_BYTES);
    m_free(buf);
    w.i32(gm_Hooks.schwierigkeit ? gm_Hooks.schwierigkeit() : 2);
    w.bytes(ls_SaveName, LS_SAVE_NAME);
    return w.ok ? 1 : 0;
}

// Reads the fields in the order ls_SaveHeader() writes them, each version test skipping what older
// files lack. The result is built in a local and handed to info, together with ls_Version, only
// after the last check.
int ls_LoadHeader(VfsFile* file, SaveHeaderInfo* info)
{
    SaveHeaderInfo h{};
    LsR r(file);
    h.version = r.i32();
    h.flags = r.u8();
    r.bytes(h.stadt, 32);
    h.kartenPos[0] = r.i32();
    h.kartenPos[1] = r.i32();
    h.maxPlayer = r.u8();
    if (!r.ok)
        return 0;
    int32_t v = h.version;
    // Files before 65587 hold no count, so the caller's value stands, or 1 without info.
    h.menschen = info ? info->menschen : 1;
    if (v >= 65587)
        h.menschen = r.u8();
    h.ortGebaeude = h.ortObjekt = -1;
    if (v >= 65576) {
        h.zeit = r.time();
        r.bytes(h.vorname, 16);
        // Version 65619 goes straight from vorname to beruf; the fields between stay 0 or empty.
        if (v >= 65620) {
            r.bytes(h.name, 16);
            h.glaube = r.u8();
            h.wappen = r.i32();
        }
        h.beruf = r.u8();
        h.amt = r.u8();
        h.stand = r.u8();
        h.vermoegen = r.i32();
        h.geschlecht = r.u8();
        h.slot = r.u8();
        if (v >= 65579) {
            h.ortGebaeude = r.i32();
            h.ortObjekt = r.i32();
        }
        if (v >= 65588)
            for (int32_t& c : h.pruefsummen)
                c = r.i32();
        if (!r.ok)
            return 0;
        uint8_t* buf = static_cast<uint8_t*>(m_alloc_debug(LS_THUMB_BYTES, "ls:tmp"));
        if (!buf)
            return 0;
        // The picture is read even with no place to put it, because the file position must move
        // past it.
        r.bytes(buf, LS_THUMB_BYTES);
        if (r.ok) {
            if (uint16_t* thumb = ls_Hooks.thumbnail ? ls_Hooks.thumbnail() : nullptr) {
                int format = pixelFormat();
                for (int i = 0; i < LS_THUMB_W * LS_THUMB_H; ++i)
                    thumb[i] = packPixel(buf + i * 3, format);
            }
        }
        m_free(buf);
        if (!r.ok)
            return 0;
    }
    if (v < LS_VERSION_LISTED)
        return 0;
    // Files before 65592 count as difficulty 2, the value ls_SaveHeader() also writes without a
    // hook.
    h.schwierigkeit = 2;
    if (v >= 65592)
        h.schwierigkeit = r.i32();
    std::snprintf(h.saveName, sizeof h.saveName, "Savegame");
    if (v >= 65593)
        r.bytes(h.saveName, LS_SAVE_NAME);
    if (!r.ok)
        return 0;
    // The menus count from these: a day or difficulty no game reaches is a damaged file.
    if (h.zeit.tag < 0 || h.zeit.tag > LS_MAX_DAY || h.schwierigkeit < 0 || h.schwierigkeit > LS_MAX_DIFFICULTY) {
        ls_Refuse("ls_LoadHeader", "day %li or difficulty %li refused", long(h.zeit.tag), long(h.schwierigkeit));
        return 0;
    }
    // The strings come from the file as raw bytes and need not end in a zero.
    terminate(h.stadt, sizeof h.stadt);
    terminate(h.vorname, sizeof h.vorname);
    terminate(h.name, sizeof h.name);
    terminate(h.saveName, sizeof h.saveName);
    // Every later version test in readGlobals() and loadPass() uses this value.
    ls_Version = v;
    if (info)
        *info = h;
    return 1;
}

// ---- Reference conversion around a save ---------------------------------------------

void ls_PrepareSceneIds()
{
    if (ls_Hooks.prepareSceneIds)
        ls_Hooks.prepareSceneIds();
    statusToIds();
}

void ls_RestoreScenePointers()
{
    if (ls_Hooks.restoreScenePointers)
        ls_Hooks.restoreScenePointers();
    // The live result references never left their table (cm_GetCmdResult); the
    // identifiers in the entries are only the savegame's copy.
}

// ---- Writer ----------------------------------------------------------------------------

namespace {

// The characters' planning section follows the scheduler block. It opens with the
// byte count of the rest and a magic, so that a reader without its owner (the server)
// steps over it; without a writer it is written empty.
const uint32_t kPlansMagic = 0x4C504941u;   // "AIPL"

// The empty section is 12 bytes: the length 8, the magic and a 0. loadPlans() reads the first two,
// then skips 8 - 4 = 4 bytes, as the magic is already part of the length.
int savePlans(VfsFile* f)
{
    if (ls_Hooks.section[LS_SEC_KI_PLAENE].save)
        return ls_SaveSection(LS_SEC_KI_PLAENE, f);
    LsW w(f);
    w.i32(8);
    w.i32(int32_t(kPlansMagic));
    w.i32(0);
    return w.ok ? 1 : 0;
}

// With its owner the owner reads the section whole; without, the frame is checked and
// the rest stepped over.
bool loadPlans(VfsFile* f)
{
    const LsSection& s = ls_Hooks.section[LS_SEC_KI_PLAENE];
    // Tested here because ls_LoadSection() would refuse a section whose owner is absent.
    if (ls_Checking ? s.check : s.load)
        return ls_LoadSection(LS_SEC_KI_PLAENE, f) != 0;
    LsR r(f);
    const int32_t length = r.i32();
    const uint32_t magic = uint32_t(r.i32());
    // The upper limit allows 64 bytes for each person slot beyond the empty section, which bounds
    // the skip when the length is damaged.
    if (!r.ok || magic != kPlansMagic || length < 8 || length > 8 + GM_MAX_SPIELER * 64) {
        ls_Refuse("ls_LoadGame", "the planning section is damaged (length %li)", length);
        return false;
    }
    r.skip(length - 4);
    if (!r.ok) {
        ls_Refuse("ls_LoadGame", "the planning section ends early");
        return false;
    }
    return true;
}

}  // namespace

namespace {

// The order is matched field by field in readGlobals(); the planning section lies in the middle,
// through its own writer on the same file.
int writeGlobals(VfsFile* f)
{
    LsW w(f);
    w.i32(NaechsteId);
    w.i32(eventSerial());
    w.time(Jetzt);
    w.u8(init_StadtIndex);
    w.i32(stadtPersonHook());
    w.i32(NpcNummer);
    w.i32(AnzahlMenschen);
    w.i32(AnzahlSpieler);
    w.i32(s_reserved);
    uint8_t ai[24];
    // Starts from the bytes of the last load, so that a program without the owner of this state
    // passes it on unchanged.
    std::memcpy(ai, s_aiState, 24);
    if (ls_Hooks.getAiState)
        ls_Hooks.getAiState(ai);
    w.bytes(ai, 24);
    if (!w.ok || !savePlans(f))
        return 0;
    w.i32(cutId());
    w.i32(crimeId());
    return w.ok ? 1 : 0;
}

// The order of the sections is the file format: loadPass() has to read them in the same order. A
// short save ends after the scene, before the laws.
int writeBody(VfsFile* f, int flags)
{
    if (!ls_SaveHeader(f, flags) || !writeGlobals(f))
        return 0;
    if (!ls_SaveObjekte(f) || !ls_SaveGebaeude(f) || !ls_SaveSpielerExtra(f) || !ls_SaveSpieler(f) ||
        !ls_SaveStaedte(f) || !ls_SaveSection(LS_SEC_AEMTER, f) || !ls_SaveScene(f))
        return 0;
    if (flags & LS_FLAG_SHORT)
        return 1;
    return ls_SaveSection(LS_SEC_GESETZE, f) && ls_SaveBeziehungen(f) &&
           ls_SaveSection(LS_SEC_STATISTIK, f) && ls_SaveSection(LS_SEC_AVATARE, f) && ls_SaveHE(f) &&
           ls_SaveCutscenes(f) && ls_SaveHistorie(f) && ls_SaveCommands(f) && ls_SaveWetter(f) &&
           ls_SaveCharacter(f) && ls_SaveSection(LS_SEC_MISSIONEN, f) &&
           ls_SaveSection(LS_SEC_HOTKEYS, f) && ls_SaveSection(LS_SEC_PRODUKTION, f) &&
           ls_SaveSection(LS_SEC_ANGEBOTE, f) && ls_SaveSection(LS_SEC_HIST_AEMTER, f) &&
           ls_SaveSection(LS_SEC_ROUTEN, f);
}

}  // namespace

int ls_SaveGame(const char* path, const char* name, int flags)
{
    VfsFile* f = path ? vfs_Tfopen(path, "wb") : nullptr;
    if (!f)
        return 0;
    std::snprintf(ls_SaveName, sizeof ls_SaveName, "%s", name ? name : "");
    ls_PrepareSceneIds();
    int ok = writeBody(f, flags);
    if (!ok) {
        // A save that failed half-way keeps the file that stood there before.
        vfs_fabandon(f);
        ls_Refuse("ls_SaveGame", "could not write the savegame");
        err_Message(path);
    } else if (vfs_fclose(f) != 0) {
        // Data may still reach the disk while closing, so a failed close fails the save.
        ok = 0;
    }
    ls_RestoreScenePointers();
    return ok;
}

// ---- Load --------------------------------------------------------------------------

namespace {

enum LoadMode { LOAD_FILE, LOAD_RECEIVE };

// What the load changes outside the stored model: kept to be put back when the
// file is refused.
struct LsKept {
    BauplatzGroesse bauplatz[LS_BAUPLATZ_MAX];
    int32_t bauplatzAnzahl;
    Spieler* richter[2];
    Spieler* art11[8];
    Spieler* stadtPerson;
    GebaeudeInst* marktGebaeude;
    int32_t version;
};

// Must cover the same fields as putBack(): a value added to LsKept has to appear in both.
void keep(LsKept* k)
{
    std::memcpy(k->bauplatz, ls_Bauplatz, sizeof ls_Bauplatz);
    k->bauplatzAnzahl = ls_BauplatzAnzahl;
    k->richter[0] = gm_RichterKatholisch;
    k->richter[1] = gm_RichterEvangelisch;
    std::memcpy(k->art11, ls_Art11, sizeof ls_Art11);
    k->stadtPerson = ls_StadtPerson;
    k->marktGebaeude = MarktGebaeude;
    k->version = ls_Version;
}

void putBack(const LsKept* k)
{
    std::memcpy(ls_Bauplatz, k->bauplatz, sizeof ls_Bauplatz);
    ls_BauplatzAnzahl = k->bauplatzAnzahl;
    gm_RichterKatholisch = k->richter[0];
    gm_RichterEvangelisch = k->richter[1];
    std::memcpy(ls_Art11, k->art11, sizeof ls_Art11);
    ls_StadtPerson = k->stadtPerson;
    MarktGebaeude = k->marktGebaeude;
    ls_Version = k->version;
}

// The values are read into locals and checked first; the globals and counters are set only once
// the last field has held.
bool readGlobals(VfsFile* f)
{
    LsR r(f);
    int32_t next = r.i32();
    int32_t serial = r.i32();
    GameTime zeit = r.time();
    uint8_t stadt = r.u8();
    int32_t stadtPerson = r.i32();
    int32_t npc = r.i32();
    int32_t menschen = r.i32();
    int32_t anzahl = r.i32();
    if (!r.ok) {
        ls_Refuse("ls_LoadGame", "the global blocks end early");
        return false;
    }
    if (stadt >= INIT_STAEDTE || menschen < 0 || menschen > GM_MAX_EXTRA || anzahl < 0 ||
        anzahl > GM_MAX_SPIELER || !gm_TimeValid(&zeit)) {
        ls_Refuse("ls_LoadGame", "global blocks out of range (town %li, players %li)", stadt, menschen);
        return false;
    }
    int32_t reserved = r.i32();
    uint8_t ai[24];
    r.bytes(ai, 24);
    if (r.ok && ls_Version >= 65624 && !loadPlans(f))
        return false;
    // Older files get the counters' starting values, 1 and 1000000, as at program start.
    int32_t cut = ls_Version >= 65584 ? r.i32() : 1;
    int32_t crime = 1000000;
    if (ls_Version >= 65597)
        crime = r.i32();
    if (!r.ok) {
        ls_Refuse("ls_LoadGame", "the global blocks end early");
        return false;
    }
    NaechsteId = next;
    Jetzt = zeit;
    init_StadtIndex = stadt;
    ls_StadtPersonId = stadtPerson;
    NpcNummer = npc;
    AnzahlMenschen = menschen;
    AnzahlSpieler = anzahl;
    // While checking, the owners behind the hooks and the copies kept here still belong to the
    // running game, which loadTwice() may have to return to.
    if (!ls_Checking) {
        s_reserved = reserved;
        if (ls_Hooks.setEventSerial)
            ls_Hooks.setEventSerial(serial);
        else
            s_eventSerial = serial;
        if (ls_Hooks.setAiState)
            ls_Hooks.setAiState(ai);
        else
            std::memcpy(s_aiState, ai, 24);
        // A file without this counter leaves the present one standing, whereas the crime counter
        // below is reset to 1000000 by files before 65597.
        if (ls_Version >= 65584) {
            if (ls_Hooks.setCutId)
                ls_Hooks.setCutId(cut);
            else
                s_cutId = cut;
        }
        if (ls_Hooks.setCrimeId)
            ls_Hooks.setCrimeId(crime);
        else
            s_crimeId = crime;
        if (cm_Hook.setLocalClock)
            cm_Hook.setLocalClock(&zeit);
    }
    return true;
}

// Needs the person table filled, since the identifiers are looked up there; -1 gives a null
// pointer.
void turnJudges()
{
    gm_RichterKatholisch = ls_RichterId[0] != -1 ? gm_GetSpieler(ls_RichterId[0]) : nullptr;
    gm_RichterEvangelisch = ls_RichterId[1] != -1 ? gm_GetSpieler(ls_RichterId[1]) : nullptr;
}

// One pass over the file: everything read is checked; with ls_Checking clear it is
// kept too. False at the first fault (logged).
bool loadPass(VfsFile* f, LoadMode mode)
{
    ls_StadtPerson = nullptr;
    ls_CommandsLoaded = false;
    gm_RichterKatholisch = gm_RichterEvangelisch = nullptr;
    // Not done while checking: characters and scenes of the running game have to survive a file
    // that is refused there.
    if (!ls_Checking && mode == LOAD_FILE) {
        if (ls_Hooks.deleteAllCharacters)
            ls_Hooks.deleteAllCharacters();
        if (ls_Hooks.freeScenes)
            ls_Hooks.freeScenes();
        else
            init_FreeScenes();
    }
    gm_ClearSpieler();
    SaveHeaderInfo info{};
    if (!ls_LoadHeader(f, &info)) {
        ls_Refuse("ls_LoadGame", "the header cannot be read");
        return false;
    }
    // ls_LoadHeader() sets no upper version limit, so newer files are turned away here; a received
    // game must also be marked short.
    if (mode == LOAD_FILE && (info.version < LS_VERSION_OLDEST || info.version > LS_VERSION)) {
        ls_Refuse("ls_LoadGame", "version %li is not loaded", info.version);
        return false;
    }
    if (mode == LOAD_RECEIVE && (!(info.flags & LS_FLAG_SHORT) || info.version > LS_VERSION)) {
        ls_Refuse("ls_ReceiveGame", "not a short savegame of a known version (flags %li, version %li)",
                  info.flags, info.version);
        return false;
    }
    if (!readGlobals(f))
        return false;
    bool isShort = (info.flags & LS_FLAG_SHORT) != 0;
    if (!ls_Checking && mode == LOAD_FILE && !isShort && ls_Hooks.setDifficulty)
        ls_Hooks.setDifficulty(info.schwierigkeit);
    if (!ls_LoadObjekte(f) || !ls_LoadGebaeude(f) || !ls_LoadSpielerExtra(f) || !ls_LoadSpieler(f))
        return false;
    if (mode == LOAD_RECEIVE)
        for (Spieler& s : SpielerTab)
            if (s.index != GM_NO_SPIELER && s.art == REMOTE_PLAYER)
                s.art = PLAYER;
    if (!ls_LoadStaedte(f))
        return false;
    // From 65605 the offices follow the cities; in older full files they come after the scene and
    // are read by the opposite test below, so a full file reads them exactly once.
    if (ls_Version >= 65605 && !ls_LoadSection(LS_SEC_AEMTER, f))
        return false;
    // A received game with LS_FLAG_NET leaves the scene unread. It is the last part of a short
    // file, so nothing after it is read from a wrong position.
    if (!(mode == LOAD_RECEIVE && (info.flags & LS_FLAG_NET)) && !ls_LoadScene(f))
        return false;
    if (isShort || mode == LOAD_RECEIVE) {
        if (!isShort)
            return false;
        gm_RichterKatholisch = gm_RichterEvangelisch = nullptr;
        if (!ls_FixupAfterLoad())
            return false;
    } else {
        if (ls_Version < 65605 && !ls_LoadSection(LS_SEC_AEMTER, f))
            return false;
        if (!ls_LoadSection(LS_SEC_GESETZE, f) || !ls_LoadBeziehungen(f) ||
            !ls_LoadSection(LS_SEC_STATISTIK, f))
            return false;
        // Each version test names the first version whose file holds the section; without it an
        // older file would be read from the wrong position. A file of 65606, for example, has
        // hotkeys but no production settings.
        if (ls_Version >= 65578 && !ls_LoadSection(LS_SEC_AVATARE, f))
            return false;
        if (!ls_LoadHE(f) || !ls_LoadCutscenes(f) || !ls_LoadHistorie(f) || !ls_LoadCommands(f))
            return false;
        if (ls_Version >= 65582 && !ls_LoadWetter(f))
            return false;
        if (!ls_FixupAfterLoad())
            return false;
        // The check pass builds no scene; it goes straight on to the character section, so that
        // the rest of the file is checked as well.
        if (!ls_Checking && ls_Hooks.rebuildScene)
            ls_Hooks.rebuildScene();
        if (!ls_LoadCharacter(f))
            return false;
        turnJudges();
        if (!ls_LoadSection(LS_SEC_MISSIONEN, f))
            return false;
        if (ls_Version >= 65577 && !ls_LoadSection(LS_SEC_HOTKEYS, f))
            return false;
        if (ls_Version >= 65607 && !ls_LoadSection(LS_SEC_PRODUKTION, f))
            return false;
        if (ls_Version >= 65609 && !ls_LoadSection(LS_SEC_ANGEBOTE, f))
            return false;
        if (ls_Version >= 65618 && !ls_LoadSection(LS_SEC_HIST_AEMTER, f))
            return false;
        if (ls_Version >= 65619 && !ls_LoadSection(LS_SEC_ROUTEN, f))
            return false;
    }
    if (!ls_Checking) {
        // A received game leaves the header info and the save name of the last loaded file in
        // place.
        if (mode == LOAD_FILE) {
            ls_HeaderInfo = info;
            std::memcpy(ls_SaveName, info.saveName, sizeof ls_SaveName);
        }
    }
    return true;
}

// Opens the source of one pass (a file or the transfer buffer).
struct LsSource {
    const char* path;
    uint8_t* buffer;
    size_t length;
    VfsFile* open() const
    {
        return path ? vfs_Tfopen(path, "rb") : vfs_MemOpen(buffer, length, "rb");
    }
};

// The running game is moved into stored, the file is checked in the emptied tables and then read
// again for good; a refusal in either pass swaps the stored game back.
int loadTwice(const LsSource& src, LoadMode mode, const char* function)
{
    VfsFile* f = src.open();
    if (!f) {
        ls_Refuse(function, "cannot open the savegame");
        return 0;
    }
    GmModell* stored = gm_NewModell();
    if (!stored) {
        vfs_fclose(f);
        ls_Refuse(function, "no memory for the check");
        return 0;
    }
    static LsKept kept;
    keep(&kept);
    // The running game waits in the stored model. The check starts from a copy of
    // its markets and city records: market rows an old file does not hold and the
    // city fields no file holds keep what the game had.
    std::unique_ptr<uint8_t[]> stadt(new (std::nothrow) uint8_t[GM_STADT_BYTES]);
    if (!stadt) {
        gm_FreeModell(stored);
        vfs_fclose(f);
        return 0;
    }
    // Exchanging twice yields a copy: the city data is swapped out, copied and swapped back, which
    // leaves the live data as it was.
    gm_SwapStadtDaten(stadt.get());
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[GM_STADT_BYTES]);
    if (copy)
        std::memcpy(copy.get(), stadt.get(), GM_STADT_BYTES);
    gm_SwapStadtDaten(stadt.get());
    // Now the running game lies in stored and the tables hold the new model; the copied city data
    // is then exchanged in as the starting point of the check.
    gm_SwapModell(stored);
    if (copy)
        gm_SwapStadtDaten(copy.get());
    ls_Checking = true;
    bool ok = loadPass(f, mode);
    vfs_fclose(f);
    ls_Checking = false;
    // The source is opened anew, since the check has read it to its end; failing to reopen it
    // counts as a refusal.
    if (ok) {
        f = src.open();
        ok = f && loadPass(f, mode);
        if (f)
            vfs_fclose(f);
    }
    if (!ok) {
        // The pointers in LsKept refer to persons and buildings of the game that was running, so
        // they fit again only together with its model.
        gm_SwapModell(stored);
        putBack(&kept);
        ls_Refuse(function, "the savegame was refused; the game is unchanged");
    } else if (!ls_Checking && mode == LOAD_FILE && ls_Hooks.afterLoad) {
        ls_Hooks.afterLoad();
    }
    // After success this frees the old game, after a refusal the partly loaded new one.
    gm_FreeModell(stored);
    return ok ? 1 : 0;
}

}  // namespace

// The file must stand behind the header and ls_Version must already be set, as this starts at the
// global blocks. It loads straight into the live tables with no check pass and puts nothing back,
// so after a failed read the caller holds a partly loaded model.
int ls_LoadModelPart(VfsFile* f)
{
    if (!f)
        return 0;
    ls_Checking = false;
    ls_StadtPerson = nullptr;
    ls_CommandsLoaded = false;
    gm_RichterKatholisch = gm_RichterEvangelisch = nullptr;
    gm_ClearSpieler();
    if (!readGlobals(f))
        return 0;
    if (!ls_LoadObjekte(f) || !ls_LoadGebaeude(f) || !ls_LoadSpielerExtra(f) || !ls_LoadSpieler(f) ||
        !ls_LoadStaedte(f))
        return 0;
    // The offices are the last section a server reads: with an owner they are read,
    // without one the read ends here.
    if (ls_Version >= 65605 && ls_Hooks.section[LS_SEC_AEMTER].load && !ls_LoadSection(LS_SEC_AEMTER, f))
        return 0;
    if (!ls_FixupAfterLoad())
        return 0;
    return 1;
}

int ls_LoadGame(const char* path, int /*mode*/)
{
    if (!path)
        return 0;
    // A missing file ends here quietly; loadTwice() would log a refusal.
    VfsFile* probe = vfs_Tfopen(path, "rb");
    if (!probe)
        return 0;
    vfs_fclose(probe);
    LsSource src{path, nullptr, 0};
    return loadTwice(src, LOAD_FILE, "ls_LoadGame");
}

// The receiving end of the network transfer, on the buffer the commands filled.
int ls_ReceiveFromBuffer(uint8_t* buffer, size_t length)
{
    // The buffer is read twice, so it must stay unchanged until the call returns.
    LsSource src{nullptr, buffer, length};
    return loadTwice(src, LOAD_RECEIVE, "ls_ReceiveGame");
}

namespace {

// What the savegame loads beyond the model's tables: the references it keeps, the
// building-place sizes and the counters it keeps for absent owners.
void digestSection(gm_DigestVisit visit, void* ctx)
{
    auto id = [](const Spieler* s) { return s ? s->id : -1; };
    // Identifiers are visited instead of the pointers because addresses differ between machines;
    // -1 means none. The eleven are the town person, two judges and eight entries of ls_Art11.
    int32_t refs[11] = {stadtPersonHook(), id(gm_RichterKatholisch), id(gm_RichterEvangelisch)};
    for (int i = 0; i < 8; ++i)
        refs[3 + i] = id(ls_Art11[i]);
    visit(ctx, "savegame", 0, "references", refs, sizeof refs);
    int32_t counters[4] = {eventSerial(), cutId(), crimeId(), ls_BauplatzAnzahl};
    visit(ctx, "savegame", 0, "counters", counters, sizeof counters);
    for (int i = 0; i < ls_BauplatzAnzahl; ++i)
        visit(ctx, "bauplatz", i, "groesse", &ls_Bauplatz[i], sizeof ls_Bauplatz[i]);
}

}  // namespace

void ls_Open()
{
    gm_Hooks.stadtPerson = stadtPersonHook;
    gm_AddDigestSection(digestSection);
}
