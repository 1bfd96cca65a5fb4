// Savegame sections of the action events, cutscene requests, history state, command
// layer, weather and characters, laid out over the records their owners hand over,
// and the fix-up that turns the identifiers of the loaded records into references.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/error.h"
#include "base/memory.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/ob_item_table.h"
#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

namespace {

// Records read in the checking pass go nowhere; in the keeping pass to their owner.
bool keeping() { return !ls_Checking; }

// The order and width of the fields are the file format; readEvent takes them back in the same
// order, so a change here needs its twin there and a version test for older files.
void writeEvent(LsW& w, const LsEvent& e)
{
    w.u8(e.typ);
    w.i32(e.serial);
    w.u16(e.person);
    w.i32(e.personId);
    w.i32(e.wert);
    for (int i = 0; i < 12; ++i)
        w.i32(e.param[i]);
    w.time(e.faellig);
    w.time(e.naechster);
    w.time(e.dritter);
    w.i32(e.darstellung);
    w.u8(e.flags);
    for (int i = 0; i < 8; ++i)
        w.i32(e.weitere[i]);
    // A length outside 1 to LS_TEXT_MAX is written as 0 with no text behind it, because readEvent
    // would refuse the whole file for a length that is negative or too large.
    int32_t n = e.textLaenge > 0 && e.textLaenge <= LS_TEXT_MAX ? e.textLaenge : 0;
    w.i32(n);
    w.bytes(e.text, n);
    w.bytes(e.typDaten, LS_TYPDATEN);
}

// Fills e from the file and returns false for a cut-off or refused record. typeData is the size
// from the section head; ls_LoadHE admits only LS_TYPDATEN, the same count writeEvent takes from
// typDaten.
bool readEvent(LsR& r, LsEvent* e, int32_t typeData)
{
    std::memset(e, 0, sizeof *e);
    e->typ = r.u8();
    e->serial = r.i32();
    e->person = r.u16();
    e->personId = r.i32();
    e->wert = r.i32();
    for (int i = 0; i < 12; ++i)
        e->param[i] = r.i32();
    e->faellig = r.time();
    e->naechster = r.time();
    e->dritter = r.time();
    e->darstellung = r.i32();
    e->flags = r.u8();
    // Files before 65583 hold no participants: none.
    for (int i = 0; i < 8; ++i)
        e->weitere[i] = ls_Version >= 65583 ? r.i32() : -1;
    int32_t n = r.i32();
    // The length has to be known as read before it is judged and used as the size of the text read
    // below.
    if (!r.ok)
        return false;
    if (n < 0 || n > LS_TEXT_MAX) {
        ls_Refuse("ls_LoadHE", "event text of %li bytes refused", n);
        return false;
    }
    e->textLaenge = n;
    r.bytes(e->text, n);
    r.bytes(e->typDaten, typeData);
    if (r.ok && (e->typ == 0 || e->typ > 166)) {
        ls_Refuse("ls_LoadHE", "event of type %li refused", e->typ);
        return false;
    }
    // 0xFFFF passes as the one value outside the person indices 0 to 767.
    if (r.ok && e->person != 0xFFFF && e->person >= 768) {
        ls_Refuse("ls_LoadHE", "event person index %li refused", e->person);
        return false;
    }
    return r.ok;
}

}  // namespace

// ---- Action events -------------------------------------------------------------------

int ls_SaveHE(VfsFile* f)
{
    LsW w(f);
    static LsEvent e;
    // The count stands before the records in the file, so the slots are walked twice: once to
    // count, once to write. Both walks must get the same answers from the hook, or the count no
    // longer matches what follows. Notices and ap-events are handled the same way.
    int32_t n = 0;
    if (ls_Hooks.getEvent)
        for (int i = 0; i < LS_EVENTS; ++i)
            n += ls_Hooks.getEvent(i, &e);
    w.i32(n);
    w.i32(LS_TYPDATEN);
    if (ls_Hooks.getEvent)
        for (int i = 0; i < LS_EVENTS && w.ok; ++i)
            if (ls_Hooks.getEvent(i, &e))
                writeEvent(w, e);
    LsNotiz no;
    int32_t m = 0;
    if (ls_Hooks.getNotiz)
        for (int i = 0; i < LS_NOTIZEN; ++i)
            m += ls_Hooks.getNotiz(i, &no);
    w.i32(m);
    for (int i = 0; ls_Hooks.getNotiz && i < LS_NOTIZEN && w.ok; ++i) {
        if (!ls_Hooks.getNotiz(i, &no))
            continue;
        w.i32(no.serial);
        w.u8(no.leben);
        w.i32(no.hatWert);
        w.i32(no.person);
        w.i32(no.wert);
        w.time(no.zeit);
        w.bytes(no.text, 128);
    }
    LsApEvent ap;
    int32_t k = 0;
    if (ls_Hooks.getApEvent)
        for (int i = 0; i < LS_AP_EVENTS; ++i)
            k += ls_Hooks.getApEvent(i, &ap);
    w.i32(k);
    for (int i = 0; ls_Hooks.getApEvent && i < LS_AP_EVENTS && w.ok; ++i) {
        if (!ls_Hooks.getApEvent(i, &ap))
            continue;
        w.u8(ap.leben);
        w.i32(ap.personId);
        w.i32(ap.wert);
        w.i32(ap.flag);
        w.bytes(ap.text, 64);
    }
    return w.ok ? 1 : 0;
}

int ls_LoadHE(VfsFile* f)
{
    LsR r(f);
    int32_t n = r.i32();
    int32_t s = r.i32();
    if (!r.ok || n < 0 || n > LS_EVENTS || s != LS_TYPDATEN) {
        ls_Refuse("ls_LoadHE", "%li events with %li bytes of type data refused", n, s);
        return 0;
    }
    // Tested in the checking pass too, so a file with events that nobody can take is refused
    // before the keeping pass starts. With no events in the file the hooks may be missing.
    bool owner = ls_Hooks.putEvent && ls_Hooks.freeAllEvents;
    if (n > 0 && !owner) {
        ls_Refuse("ls_LoadHE", "%li action events but no owner to take them", n);
        return 0;
    }
    // Runs only once the head of the section is accepted, and before the first putEvent. A failure
    // further down leaves the owner with the events put so far.
    if (keeping() && ls_Hooks.freeAllEvents)
        ls_Hooks.freeAllEvents();
    static LsEvent e;
    int32_t listed = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!readEvent(r, &e, s)) {
            ls_Refuse("ls_LoadHE", "event %li of %li cannot be read", i, n);
            return 0;
        }
        // The listed table holds 256 events.
        if ((e.flags & 0x08) && ++listed > 256) {
            ls_Refuse("ls_LoadHE", "more than %li listed events refused", 256);
            return 0;
        }
        // The index is the position in the file, not the slot the event had when saved: events
        // from slots 0 and 5 come back as 0 and 1.
        if (keeping() && !ls_Hooks.putEvent(i, &e)) {
            ls_Refuse("ls_LoadHE", "event %li refused by its owner", i);
            return 0;
        }
    }
    int32_t m = r.i32();
    if (!r.ok || m < 0 || m > LS_NOTIZEN || (m > 0 && !ls_Hooks.putNotiz)) {
        ls_Refuse("ls_LoadHE", "notice count %li refused", m);
        return 0;
    }
    for (int32_t i = 0; i < m; ++i) {
        LsNotiz no{};
        no.serial = r.i32();
        no.leben = r.u8();
        no.hatWert = r.i32();
        no.person = r.i32();
        no.wert = r.i32();
        no.zeit = r.time();
        r.bytes(no.text, 128);
        // Forces an end onto the text, since the 128 bytes from the file need not contain a zero.
        no.text[127] = 0;
        if (!r.ok)
            break;
        if (keeping())
            ls_Hooks.putNotiz(i, &no);
    }
    int32_t k = r.i32();
    if (!r.ok || k < 0 || k > LS_AP_EVENTS || (k > 0 && !ls_Hooks.putApEvent)) {
        ls_Refuse("ls_LoadHE", "ap-event count %li refused", k);
        return 0;
    }
    for (int32_t i = 0; i < k; ++i) {
        LsApEvent ap{};
        ap.leben = r.u8();
        ap.personId = r.i32();
        ap.wert = r.i32();
        ap.flag = r.i32();
        r.bytes(ap.text, 64);
        ap.text[63] = 0;
        if (!r.ok)
            break;
        if (keeping())
            ls_Hooks.putApEvent(i, &ap);
    }
    // Catches a cut inside the ap-event loop, which leaves by break without a message of its own.
    if (!r.ok) {
        ls_Refuse("ls_LoadHE", "the event section is cut off");
        return 0;
    }
    return 1;
}

// ---- Cutscene requests ----------------------------------------------------------------

int ls_SaveCutscenes(VfsFile* f)
{
    LsW w(f);
    LsCut c;
    int32_t n = 0;
    // A request with id -1 counts as empty. The id is looked at only after getCut has reported
    // success, and the writing loop below applies the same test, so count and records agree.
    if (ls_Hooks.getCut)
        for (int i = 0; i < LS_CUTS; ++i)
            n += ls_Hooks.getCut(i, &c) && c.id != -1;
    w.i32(n);
    for (int i = 0; ls_Hooks.getCut && i < LS_CUTS && w.ok; ++i) {
        if (!ls_Hooks.getCut(i, &c) || c.id == -1)
            continue;
        w.i32(c.id);
        w.u8(c.typ);
        w.i32(c.key);
        w.u8(c.flags);
        w.u8(c.anzahl);
        for (int t = 0; t < 16; ++t)
            w.i32(c.teilnehmer[t]);
        // This stretch carries no data, but it is part of the record's size; ls_LoadCutscenes
        // skips the same 960 bytes.
        w.zeros(960);
        w.u8(c.danach);
        w.bytes(c.typDaten, 152);
        w.time(c.faellig);
        w.i32(c.master);
    }
    return w.ok ? 1 : 0;
}

int ls_LoadCutscenes(VfsFile* f)
{
    LsR r(f);
    int32_t n = r.i32();
    if (!r.ok || n < 0 || n > LS_CUTS || (n > 0 && !ls_Hooks.putCut)) {
        ls_Refuse("ls_LoadCutscenes", "cutscene request count %li refused", n);
        return 0;
    }
    if (keeping() && ls_Hooks.clearCuts)
        ls_Hooks.clearCuts();
    for (int32_t i = 0; i < n; ++i) {
        LsCut c{};
        c.id = r.i32();
        c.typ = r.u8();
        c.key = r.i32();
        c.flags = r.u8();
        c.anzahl = r.u8();
        for (int t = 0; t < 16; ++t)
            c.teilnehmer[t] = r.i32();
        r.skip(960);
        c.danach = r.u8();
        r.bytes(c.typDaten, 152);
        // Older files hold no due time. Their requests are spread out from the current time in
        // file order: with the first unit of gm_AddTime, request 0 gets Jetzt plus 1 and request 2
        // gets Jetzt plus 3.
        if (ls_Version >= 65599) {
            c.faellig = r.time();
        } else {
            c.faellig = Jetzt;
            gm_AddTime(&c.faellig, i + 1, 0, 0);
        }
        c.master = ls_Version >= 65600 ? r.i32() : -1;
        if (!r.ok) {
            ls_Refuse("ls_LoadCutscenes", "request %li of %li cut off", i, n);
            return 0;
        }
        // teilnehmer holds 16 entries, so a larger count would send its users past the end of the
        // array.
        if (c.anzahl > 16) {
            ls_Refuse("ls_LoadCutscenes", "request %li has %li participants", c.id, c.anzahl);
            return 0;
        }
        if (c.typ > 11) {
            ls_Refuse("ls_LoadCutscenes", "request %li has type %li", c.id, c.typ);
            return 0;
        }
        if (keeping())
            ls_Hooks.putCut(i, &c);
    }
    return 1;
}

// ---- History state ------------------------------------------------------------------

int ls_SaveHistorie(VfsFile* f)
{
    // Starts zeroed, so without a hook a full-sized empty state is written and the sections after
    // it keep their place.
    LsHistorie h{};
    if (ls_Hooks.getHistorie)
        ls_Hooks.getHistorie(&h);
    LsW w(f);
    w.u8(h.modus);
    w.i32(h.text);
    w.i32(h.kommentar);
    w.bytes(h.flags, 16);
    for (int g = 0; g < 4; ++g)
        for (int k = 0; k < 17; ++k)
            w.i32(h.gruppen[g][k]);
    return w.ok ? 1 : 0;
}

int ls_LoadHistorie(VfsFile* f)
{
    LsHistorie h{};
    LsR r(f);
    h.modus = r.u8();
    h.text = r.i32();
    h.kommentar = r.i32();
    r.bytes(h.flags, 16);
    for (int g = 0; g < 4; ++g)
        for (int k = 0; k < 17; ++k)
            h.gruppen[g][k] = r.i32();
    // The state is read completely before the owner sees it; a cut-off file leaves the running
    // history untouched.
    if (!r.ok) {
        ls_Refuse("ls_LoadHistorie", "the history state is cut off");
        return 0;
    }
    if (keeping() && ls_Hooks.putHistorie)
        ls_Hooks.putHistorie(&h);
    return 1;
}

// ---- Command layer ------------------------------------------------------------------

int ls_SaveCommands(VfsFile* f)
{
    // The image holds the whole pool, ring and status table, so it lives on the heap; a failed
    // allocation gives null and the section reports failure.
    std::unique_ptr<cm_QueueImage> m(new (std::nothrow) cm_QueueImage);
    if (!m)
        return 0;
    cm_GetQueueImage(m.get());
    LsW w(f);
    w.bytes(m->pool, sizeof m->pool);
    w.i32(m->execHead);
    w.i32(m->freeHead);
    w.bytes(m->ring, sizeof m->ring);
    w.i32(m->sendHead);
    w.i32(m->requCount);
    w.bytes(m->status, sizeof m->status);
    w.i32(m->batchStart);
    w.i32(m->batchEnd);
    for (int32_t p : m->placeholders)
        w.i32(p);
    return w.ok ? 1 : 0;
}

int ls_LoadCommands(VfsFile* f)
{
    std::unique_ptr<cm_QueueImage> m(new (std::nothrow) cm_QueueImage);
    if (!m)
        return 0;
    // Files before 65596 have 8192 entries in both the ring and the status table. The same n must
    // size both reads, or everything behind the ring is read from the wrong offset.
    int n = ls_Version >= 65596 ? CM_RING : 8192;
    LsR r(f);
    r.bytes(m->pool, sizeof m->pool);
    m->execHead = r.i32();
    m->freeHead = r.i32();
    // Gives the entries that a shorter table does not reach a finished, empty status. This has to
    // come before the reads, which overwrite the first n entries.
    for (int i = 0; i < CM_RING; ++i) {
        m->status[i].state = CM_SUCCESS;
        m->status[i].kind = CM_RESULT_NONE;
        m->status[i].slot = -1;
        m->status[i].result = 0;
    }
    std::memset(m->ring, 0, sizeof m->ring);
    // The memset leaves the links at 0, which is an index like any other; -1 marks an unlinked
    // record, so this has to follow it.
    for (cm_Command& c : m->ring)
        c.previous = c.next = -1;
    r.bytes(m->ring, n * int(sizeof(cm_Command)));
    m->sendHead = r.i32();
    m->requCount = r.i32();
    r.bytes(m->status, n * int(sizeof(cm_CmdStatus)));
    m->batchStart = r.i32();
    m->batchEnd = r.i32();
    for (int32_t& p : m->placeholders)
        p = r.i32();
    if (!r.ok) {
        ls_Refuse("ls_LoadCommands", "the command layer is cut off");
        return 0;
    }
    // The links come straight from the file, so the lists are checked in both passes and before
    // any of them reaches the live command layer.
    if (!cm_CheckQueueImage(m.get())) {
        ls_Refuse("ls_LoadCommands", "the command lists are broken");
        return 0;
    }
    if (keeping() && cm_IsNetworkGame()) {
        // A network game loads into a live session: the records received since, the
        // ones on their way to the server and the one half read stay; the saved lists
        // belonged to the session that saved.
        cm_SetPlaceholders(m->placeholders);
        ls_CommandsLoaded = true;
    } else if (keeping()) {
        // The outcome is kept in ls_CommandsLoaded, which ls_FixupAfterLoad tests before it
        // touches the events and the status entries.
        ls_CommandsLoaded = cm_SetQueueImage(m.get()) != 0;
    }
    return 1;
}

// ---- Weather, wind and cannons -------------------------------------------------------

int ls_SaveWetter(VfsFile* f)
{
    LsWetter x{};
    if (ls_Hooks.getWetter)
        ls_Hooks.getWetter(&x);
    LsW w(f);
    w.i32(x.art);
    for (int h = 0; h < 24; ++h) {
        w.i32(x.intensitaet[h]);
        w.i32(x.donner[h]);
        w.f32(x.sinus[h]);
        w.f32(x.cosinus[h]);
    }
    if (!w.ok)
        return 0;
    // Wind and cannons are sections of their own, written directly behind the plan. The load must
    // call them in this order, and a failure of the first keeps the second from running.
    return ls_SaveSection(LS_SEC_WIND, f) && ls_SaveSection(LS_SEC_KANONEN, f);
}

int ls_LoadWetter(VfsFile* f)
{
    LsWetter x{};
    LsR r(f);
    x.art = r.i32();
    for (int h = 0; h < 24; ++h) {
        x.intensitaet[h] = r.i32();
        x.donner[h] = r.i32();
        x.sinus[h] = r.f32();
        x.cosinus[h] = r.f32();
    }
    if (!r.ok) {
        ls_Refuse("ls_LoadWetter", "the weather plan is cut off");
        return 0;
    }
    if (keeping() && ls_Hooks.putWetter)
        ls_Hooks.putWetter(&x);
    // Files before 65616 end this section after the plan; reading on would eat into whatever
    // section follows.
    if (ls_Version >= 65616)
        return ls_LoadSection(LS_SEC_WIND, f) && ls_LoadSection(LS_SEC_KANONEN, f);
    return 1;
}

// ---- Characters -------------------------------------------------------------------------

namespace {

void writeCharakter(LsW& w, const LsCharakter& c)
{
    w.i32(c.slot);
    w.bytes(c.name, 32);
    w.i32(c.gebaeudeId);
    w.i32(c.raumId);
    w.u16(c.flags);
    w.bytes(c.modell, 48);
    w.bytes(c.textur, 64);
    w.bytes(c.position, 16);
    w.bytes(c.rotation, 12);
    w.u8(c.versteckt);
    w.i32(c.besitzerId);
    w.bytes(c.handObjekt, 64);
}

// Mirrors writeCharakter. The memset matters for files before 65555: they lack handObjekt, which
// then stays an empty text.
bool readCharakter(LsR& r, LsCharakter* c)
{
    std::memset(c, 0, sizeof *c);
    c->slot = r.i32();
    r.bytes(c->name, 32);
    c->gebaeudeId = r.i32();
    c->raumId = r.i32();
    c->flags = r.u16();
    r.bytes(c->modell, 48);
    r.bytes(c->textur, 64);
    r.bytes(c->position, 16);
    r.bytes(c->rotation, 12);
    c->versteckt = r.u8();
    c->besitzerId = r.i32();
    if (ls_Version >= 65555)
        r.bytes(c->handObjekt, 64);
    // Ends all four texts by force, as their bytes are copied from the file unchecked.
    c->name[31] = c->modell[47] = c->textur[63] = c->handObjekt[63] = 0;
    // The caller uses the slot as an index into its used table, so the range has to be settled
    // here.
    if (r.ok && (c->slot < 0 || c->slot >= LS_CHARAKTERE)) {
        ls_Refuse("ls_LoadCharacter", "character slot %li refused", c->slot);
        return false;
    }
    return r.ok;
}

// The figures a save wrote or a load made again, in the log and on the console.
void figureLine(const char* function, const char* done, int persons, int carts)
{
    char line[96];
    std::snprintf(line, sizeof line, "%s(): %d figures %s (%d persons, %d carts)", function, persons + carts, done,
                  persons, carts);
    err_LogText(line);
    std::fprintf(stderr, "%s\n", line);
}

// The prot test comes first because an object entry without a prototype is a free one and has no
// kind to ask for.
bool isCart(const ObjektInst& o) { return o.prot && gm_ObjArt(o.prot) == 29; }

}  // namespace

int ls_SaveCharacter(VfsFile* f)
{
    LsW w(f);
    LsCharakter c;
    // A zero handle, a missing hook and a hook that reports failure all mean the same: no
    // character to save. The counting loops use it too and throw away what it puts in c.
    auto record = [&](uint32_t h, LsCharakter* out) {
        return h && ls_Hooks.getCharakter && ls_Hooks.getCharakter(h, out);
    };
    int32_t n = 0;
    for (const Spieler& s : SpielerTab)
        n += s.index != GM_NO_SPIELER && record(s.hFigur, &c);
    w.i32(n);
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && record(s.hFigur, &c)) {
            // The owner's identifier replaces whatever the hook left there; ls_LoadCharacter uses
            // it to find the person again, and for carts the object.
            c.besitzerId = s.id;
            writeCharakter(w, c);
        }
    // Carts move as characters; one without its character has nothing to carry.
    int32_t m = 0;
    for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i)
        m += isCart(lpObjekteINST[i]) && record(lpObjekteINST[i].hFigur, &c);
    w.i32(m);
    for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i)
        if (isCart(lpObjekteINST[i]) && record(lpObjekteINST[i].hFigur, &c)) {
            c.besitzerId = lpObjekteINST[i].id;
            writeCharakter(w, c);
        }
    figureLine("ls_SaveCharacter", "saved", n, m);
    LsAktion a;
    // The pool is written at full length, with zeros for entries without a type. The position in
    // the file is therefore the index that vorher and nachher refer to.
    for (int i = 0; i < LS_AKTIONEN && w.ok; ++i) {
        if (ls_Hooks.getAktion && ls_Hooks.getAktion(i, &a) && a.typ)
            w.bytes(&a, sizeof a);
        else
            w.zeros(sizeof a);
    }
    return w.ok ? 1 : 0;
}

// Reads two lists of the same record, persons in pass 0 and carts in pass 1, then the action pool.
// The owners are looked up by identifier, so the person and object tables must already be loaded.
int ls_LoadCharacter(VfsFile* f)
{
    LsR r(f);
    // Shared by both passes, so a person and a cart cannot claim the same slot. It is filled in
    // the checking pass as well, because the action pool below is filtered by it.
    bool used[LS_CHARAKTERE] = {};
    int made[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        int32_t n = r.i32();
        int32_t limit = pass == 0 ? GM_MAX_SPIELER : GM_MAX_OBJEKTE;
        if (!r.ok || n < 0 || n > limit) {
            ls_Refuse("ls_LoadCharacter", "character count %li refused", n);
            return 0;
        }
        for (int32_t i = 0; i < n; ++i) {
            LsCharakter c;
            if (!readCharakter(r, &c)) {
                ls_Refuse("ls_LoadCharacter", "character record %li cannot be read", i);
                return 0;
            }
            if (used[c.slot]) {
                ls_Refuse("ls_LoadCharacter", "character slot %li used twice", c.slot);
                return 0;
            }
            used[c.slot] = true;
            if (!keeping() || !ls_Hooks.putCharakter)
                continue;
            if (pass == 0)
                made[0] += ls_Hooks.putCharakter(&c, gm_GetSpieler(c.besitzerId), nullptr);
            else
                made[1] += ls_Hooks.putCharakter(&c, nullptr, gm_GetObjekt(c.besitzerId));
        }
    }
    // Files before 65604 hold 768 entries; the memset leaves those beyond them without a type,
    // that is, empty.
    int entries = ls_Version >= 65604 ? LS_AKTIONEN : 768;
    static LsAktion pool[LS_AKTIONEN];
    std::memset(pool, 0, sizeof pool);
    for (int i = 0; i < entries; ++i)
        r.bytes(&pool[i], sizeof(LsAktion));
    if (!r.ok) {
        ls_Refuse("ls_LoadCharacter", "the action pool is cut off");
        return 0;
    }
    // Entries of a missing character go; links that leave the pool or point at a
    // cleared entry are cut.
    for (LsAktion& a : pool)
        if (a.typ && (a.charakter < 0 || a.charakter >= LS_CHARAKTERE || !used[a.charakter]))
            std::memset(&a, 0, sizeof a);
    for (LsAktion& a : pool) {
        if (!a.typ)
            continue;
        // The range tests stand before the lookup, so pool is never indexed with a number from
        // outside it. After this loop each link of a typed entry is -1 or leads to another typed
        // entry.
        if (a.vorher < -1 || a.vorher >= LS_AKTIONEN || (a.vorher >= 0 && !pool[a.vorher].typ))
            a.vorher = -1;
        if (a.nachher < -1 || a.nachher >= LS_AKTIONEN || (a.nachher >= 0 && !pool[a.nachher].typ))
            a.nachher = -1;
    }
    // Every chain must end: a next link that comes round again is a broken file.
    for (int i = 0; i < LS_AKTIONEN; ++i) {
        int steps = 0;
        // A chain without repeats visits at most LS_AKTIONEN entries, so one step more proves a
        // loop. With 5 leading to 9 and 9 back to 5, j alternates between 9 and 5 until the
        // counter passes the limit. The walk can index by j unchecked because the links were
        // cleaned above.
        for (int j = pool[i].typ ? pool[i].nachher : -1; j != -1; j = pool[j].nachher)
            if (++steps > LS_AKTIONEN) {
                ls_Refuse("ls_LoadCharacter", "the action chain of entry %li loops", i);
                return 0;
            }
    }
    // The owner gets every entry, the empty ones included, and only after the whole pool has
    // passed.
    if (keeping() && ls_Hooks.putAktion)
        for (int i = 0; i < LS_AKTIONEN; ++i)
            ls_Hooks.putAktion(i, &pool[i]);
    if (keeping())
        figureLine("ls_LoadCharacter", "loaded", made[0], made[1]);
    return 1;
}

// ---- Fix-up -------------------------------------------------------------------------------

namespace {

// Pairs of identifier and table index, sorted by identifier, for the three record tables. It is a
// snapshot: records added, removed or moved after build are not seen. build appends, so it is
// called once for each index.
struct IdIndex {
    std::vector<std::pair<int32_t, int32_t>> spieler, gebaeude, objekte;

    static int32_t find(const std::vector<std::pair<int32_t, int32_t>>& v, int32_t id)
    {
        // INT32_MIN makes this the smallest possible pair for the id, so the search lands on its
        // first entry. If an identifier occurs twice, as in (7,3) and (7,9), the lower table index
        // 3 wins.
        auto it = std::lower_bound(v.begin(), v.end(), std::make_pair(id, INT32_MIN));
        return it != v.end() && it->first == id ? it->second : -1;
    }
    void build()
    {
        for (int i = 0; i < GM_MAX_SPIELER; ++i)
            if (SpielerTab[i].index != GM_NO_SPIELER)
                spieler.push_back({int32_t(SpielerTab[i].id), i});
        for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
            if (lpGebaeudeINST[i].prot)
                gebaeude.push_back({int32_t(lpGebaeudeINST[i].id), i});
        for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i)
            if (lpObjekteINST[i].prot)
                objekte.push_back({int32_t(lpObjekteINST[i].id), i});
        for (auto* v : {&spieler, &gebaeude, &objekte})
            std::sort(v->begin(), v->end());
    }
};

// Turns a building identifier, as the loaded record holds it, into a handle, which is the table
// index plus 1: index 4 becomes 5, and 0 stays free for no building. An identifier of -1 or one
// that is not in the table gives 0.
uint32_t gebaeudeHandle(const IdIndex& ix, uint32_t raw)
{
    int32_t id = static_cast<int32_t>(raw);
    if (id == -1)
        return 0;
    int32_t g = IdIndex::find(ix.gebaeude, id);
    return g >= 0 ? uint32_t(g) + 1 : 0;
}

// Rebuilds every object list from the parent identifiers, each in table order;
// false when parents form a ring.
bool rebuildTrees(const IdIndex& ix)
{
    // The handle of the last object hung on each holder so far, 0 while its list is empty. This
    // lets an object be appended without walking the list.
    std::vector<uint32_t> tailObj(GM_MAX_OBJEKTE, 0), tailGeb(GM_MAX_GEBAEUDE, 0), tailSp(GM_MAX_SPIELER, 0);
    // 0 unknown, 1 reaches a root or nothing, 2 on the walk.
    std::vector<uint8_t> state(GM_MAX_OBJEKTE, 0);
    std::vector<int32_t> walk;
    auto isRoot = [&](int32_t p) {
        return p == -1 || IdIndex::find(ix.spieler, p) >= 0 || IdIndex::find(ix.gebaeude, p) >= 0;
    };
    for (int i = 0; i < GM_MAX_OBJEKTE; ++i) {
        if (!lpObjekteINST[i].prot || state[i] == 1)
            continue;
        walk.clear();
        // Follows the parents upward until a root, an unknown parent or an object already cleared.
        // Meeting a state of 2 means the walk came back on itself: with A inside B and B inside A,
        // it marks A, then B, and finds A marked again.
        for (int32_t j = i; j >= 0 && state[j] != 1;) {
            if (state[j] == 2) {
                ls_Refuse("ls_FixupAfterLoad", "objects form a ring through identifier %li",
                          lpObjekteINST[j].id);
                return false;
            }
            state[j] = 2;
            walk.push_back(j);
            int32_t p = lpObjekteINST[j].parent;
            j = isRoot(p) ? -1 : IdIndex::find(ix.objekte, p);
        }
        // Later walks stop at these objects, so each object is followed upward only once however
        // deep the nesting.
        for (int32_t k : walk)
            state[k] = 1;
    }
    // The lists are linked only after all objects have passed the ring test, because a ring would
    // give a tree that cannot be walked to an end.
    for (int i = 0; i < GM_MAX_OBJEKTE; ++i) {
        ObjektInst& o = lpObjekteINST[i];
        if (!o.prot)
            continue;
        if (isCart(o))
            o.hFigur = 0;
        if (o.parent == -1)
            continue;
        GmListHead head;
        uint32_t* tail = nullptr;
        int32_t k;
        // An identifier is looked for among persons first, then buildings, then objects, the same
        // precedence isRoot gives to the first two.
        if ((k = IdIndex::find(ix.spieler, o.parent)) >= 0) {
            head = gm_ListOf(&SpielerTab[k]);
            tail = &tailSp[k];
        } else if ((k = IdIndex::find(ix.gebaeude, o.parent)) >= 0) {
            head = gm_ListOf(&lpGebaeudeINST[k]);
            tail = &tailGeb[k];
        } else if ((k = IdIndex::find(ix.objekte, o.parent)) >= 0 && k != i) {
            head = gm_ListOf(&lpObjekteINST[k]);
            tail = &tailObj[k];
        } else {
            continue;       // its holder is gone: in no tree
        }
        // Appends in table order. For objects 2, 5 and 9 of one holder, the head gets 2, then 2
        // leads to 5 and 5 to 9. The hNext of 9 is not written here; it is 0 because
        // ls_FixupAfterLoad cleared it.
        uint32_t h = gm_HandleOfObjekt(&o);
        if (*tail)
            gm_ObjektOfHandle(*tail)->hNext = h;
        else
            head.set(h);
        *tail = h;
    }
    return true;
}

}  // namespace

// Needs the person, building and object tables loaded, and may run only once on them: fields such
// as hArbeit hold identifiers before and handles after, and a second run would take the handles
// for identifiers. Returns 0 without the tables, without the town person or when objects form a
// ring.
int ls_FixupAfterLoad()
{
    if (!lpObjekteINST || !lpGebaeudeINST)
        return 0;
    IdIndex ix;
    ix.build();
    int32_t sp = IdIndex::find(ix.spieler, ls_StadtPersonId);
    if (sp < 0) {
        ls_Refuse("ls_FixupAfterLoad", "the town person %li does not exist", ls_StadtPersonId);
        return 0;
    }
    ls_StadtPerson = &SpielerTab[sp];
    if (keeping()) {
        MarktGebaeude = nullptr;
        // Takes the first building in table order whose prototype has category 10; without one the
        // pointer stays null.
        for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
            const GebaeudeInst& g = lpGebaeudeINST[i];
            if (g.prot && lpGebaeudePROT && lpGebaeudePROT[g.prot].kategorie == 10) {
                MarktGebaeude = &lpGebaeudeINST[i];
                break;
            }
        }
    }
    // Each of the eight becomes null if the file is older than 65559, the identifier is -1 or its
    // person is gone.
    for (int i = 0; i < 8; ++i) {
        int32_t k = ls_Version >= 65559 && ls_Art11Id[i] != -1 ? IdIndex::find(ix.spieler, ls_Art11Id[i]) : -1;
        ls_Art11[i] = k >= 0 ? &SpielerTab[k] : nullptr;
    }
    for (Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER)
            continue;
        s.hArbeit = gebaeudeHandle(ix, s.hArbeit);
        s.hWohnung = gebaeudeHandle(ix, s.hWohnung);
        // Until here hEvent holds the serial number of the event. The lookup finds it only if the
        // events are already with their owner, so they have to be loaded before this call; in the
        // checking pass the result is 0.
        int32_t serial = static_cast<int32_t>(s.hEvent);
        s.hEvent = serial != -1 && ls_Hooks.eventOfSerial && keeping() ? ls_Hooks.eventOfSerial(serial) : 0;
        s.hFigur = 0;
        s.hObjekte = 0;
    }
    // All list heads and links must be 0 before rebuildTrees, which only writes the links it needs
    // and relies on the rest to end the lists.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
        lpGebaeudeINST[i].hObjekte = 0;
    for (int i = 0; i < GM_MAX_OBJEKTE; ++i)
        lpObjekteINST[i].hKind = lpObjekteINST[i].hNext = 0;
    if (!rebuildTrees(ix))
        return 0;
    if (keeping() && ls_CommandsLoaded) {
        if (ls_Hooks.fixupEvents)
            ls_Hooks.fixupEvents();
        // Status entries: the identifiers back to their records.
        for (int slot = 0; slot < CM_RING; ++slot) {
            // The file can carry identifiers but no addresses. Each slot gets a call of
            // cm_SetResultRef, with null where the kind refers to no record or the record is gone,
            // so no slot keeps an older pointer. This also covers a network game, whose live
            // status entries stay in place during a load.
            const cm_CmdStatus* st = cm_StatusEntry(slot);
            void* ref = nullptr;
            int32_t k;
            switch (st->kind) {
            case CM_RESULT_PERSON:
                if ((k = IdIndex::find(ix.spieler, st->result)) >= 0)
                    ref = &SpielerTab[k];
                break;
            case CM_RESULT_BUILDING:
                if ((k = IdIndex::find(ix.gebaeude, st->result)) >= 0)
                    ref = &lpGebaeudeINST[k];
                break;
            case CM_RESULT_OBJECT:
                if ((k = IdIndex::find(ix.objekte, st->result)) >= 0)
                    ref = &lpObjekteINST[k];
                break;
            case CM_RESULT_CUTSCENE:
                ref = ls_Hooks.findCut ? ls_Hooks.findCut(st->result) : nullptr;
                break;
            default:
                break;
            }
            cm_SetResultRef(slot, ref);
        }
    }
    if (keeping()) {
        init_FixBuilding30Parts();
        // The expiry walk is no part of the file: every machine that loads a game,
        // and the server, start it at slot 0 alike.
        ob_ResetExpiry();
    }
    gm_FindObjekt(nullptr, 0);
    gm_FindGebaeude(0);
    return 1;
}
