// Graveyard records: layout by size class, creation and old graves, the savegame
// form (written and read through one byte layout, which the digest hashes too).
#include "world/gv_friedhof.h"

#include <cstring>
#include <utility>

#include "base/memory.h"
#include "base/random.h"
#include "platform/bytes.h"
#include "world/gm_hooks.h"
#include "world/gm_looks.h"
#include "world/gm_proto.h"
#include "world/gm_time.h"
#include "world/hooks/gv_model_hooks.h"
#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

namespace {

// Owns the graveyard records, one pointer per building slot, and turns them into bytes and back. A
// building does not hold its record's address but a handle word, slot + 1, which gv_Get checks
// before it hands out the record. New and loaded records are both laid out by one builder, so the
// size class alone fixes which graves lie in which section and which body places they own. Saving
// and the digest share one writer, and the reader must take the fields in exactly that order.
// gv_Open has to run before the model and the savegame can reach any of this through their hooks.
GraveyardField* s_records[GM_MAX_GEBAEUDE];

// Rows are size class - 1, columns are sections; kPlaces gives the bodies per grave of a section.
// Class 3 has 16 + 8 + 4 + 2 = 30 graves and 16 * 1 + 8 * 2 + 4 * 4 + 2 * 8 = 64 places.
// GV_SAVE_MAX is built on these two totals, so a larger table needs a larger buffer, and any
// change alters the layout that saved records are checked against.
constexpr int kGraves[4][4] = {{8, 4, 0, 0}, {12, 6, 2, 0}, {16, 8, 4, 2}};
constexpr int kPlaces[4] = {1, 2, 4, 8};

// Only a building inside the global table has a slot; a copy held elsewhere gives -1 and so can
// neither own nor find a record.
int slotOf(const GebaeudeInst* g)
{
    if (!g || !lpGebaeudeINST || g < lpGebaeudeINST || g >= lpGebaeudeINST + GM_MAX_GEBAEUDE)
        return -1;
    return int(g - lpGebaeudeINST);
}

bool isGraveyard(const GebaeudeInst* g)
{
    return g && g->prot >= 72 && g->prot <= 74;
}

// Gives 0 unless the prototype is a graveyard of category 29 with a level of 1 to 3, which callers
// take as "no record possible".
int sizeOfProt(int prot)
{
    if (prot < 72 || prot > 74 || !lpGebaeudePROT || gm_GebKategorie(prot) != 29)
        return 0;
    int s = lpGebaeudePROT[prot].stufe;
    return s >= 1 && s <= 3 ? s : 0;
}

// A zeroed record of a size class with its graves laid out, not attached.
GraveyardField* build(int32_t buildingId, int size)
{
    if (size < 1 || size > 3)
        return nullptr;
    auto* r = static_cast<GraveyardField*>(m_alloc_debug(sizeof(GraveyardField), "gv_AllocGraveyardField"));
    if (!r)
        return nullptr;
    // Zeroed before the arrays are requested, so that after a failed allocation gv_FreeRecord sees
    // null instead of a stray pointer for the missing part.
    std::memset(r, 0, sizeof *r);
    const int graves = gv_GraveCount(size), bodies = gv_BodyCount(size);
    r->graves = static_cast<Grab*>(m_alloc_debug(sizeof(Grab) * size_t(graves), "gv_Alloc:_all_graves"));
    r->bodies = static_cast<Toter*>(m_alloc_debug(sizeof(Toter) * size_t(bodies), "gv_Alloc:_all_zombies"));
    if (!r->graves || !r->bodies) {
        gv_FreeRecord(r);
        return nullptr;
    }
    std::memset(r->graves, 0, sizeof(Grab) * size_t(graves));
    std::memset(r->bodies, 0, sizeof(Toter) * size_t(bodies));
    // Zero could pass for a person's identifier, so empty places need an explicit -1.
    for (int i = 0; i < bodies; ++i)
        r->bodies[i].personId = -1;
    r->buildingId = buildingId;
    r->sizeClass = size;
    r->sectionOpen[0] = 1;
    int grave = 0, body = 0;
    // Graves and bodies are numbered on through all sections. In class 2, section 0 takes graves
    // 0-11 with bodies 0-11, section 1 graves 12-17 with bodies 12-23, and section 2 graves 18 and
    // 19 starting at bodies 24 and 28.
    for (int s = 0; s < 4; ++s) {
        const int n = gv_SectionGraves(size, s);
        r->sections[s] = n ? &r->graves[grave] : nullptr;
        for (int k = 0; k < n; ++k, ++grave) {
            Grab& g = r->graves[grave];
            g.section = s;
            g.ownerId = -1;
            g.familyMark = -1;
            g.firstBody = &r->bodies[body];
            body += kPlaces[s];
        }
    }
    return r;
}

// Takes over the record: it ends up in the slot, or is freed when the building has none. The
// slot's former record is freed first, so r must not be the one already attached there.
void attach(GebaeudeInst* g, GraveyardField* r)
{
    const int slot = slotOf(g);
    if (slot < 0) {
        gv_FreeRecord(r);
        return;
    }
    gv_FreeRecord(s_records[slot]);
    s_records[slot] = r;
    // Slot + 1 keeps 0 free to mean "no record"; slot 5 is stored as 6.
    gm_SetU32(g, GEB_FRIEDHOF, r ? uint32_t(slot) + 1 : 0);
}

const char* nameText(int group, int index)
{
    const char* t = gm_Hooks.text ? gm_Hooks.text(group, index) : nullptr;
    return t ? t : "";
}

void copy15(char (&dst)[16], const char* src)
{
    // All 16 bytes are cleared because the saved form writes the whole array, not just the text.
    // At most 15 characters are copied, so the last byte stays the terminator.
    std::memset(dst, 0, sizeof dst);
    for (int i = 0; i < 15 && src[i]; ++i)
        dst[i] = src[i];
}

// ---- The saved form -------------------------------------------------------------------

struct Out {
    uint8_t* p;
    int size, n = 0;
    void raw(const void* src, int k)
    {
        if (n + k <= size)
            std::memcpy(p + n, src, size_t(k));
        // Counts even what did not fit, so the final n is the length needed and a result above
        // size tells the caller that the output is cut short. Once one field is too long, n
        // exceeds size and nothing later is written.
        n += k;
    }
    void i32(int32_t v)
    {
        uint8_t b[4];
        by_PutI32(b, v);
        raw(b, 4);
    }
    void u16(uint16_t v)
    {
        uint8_t b[2];
        by_PutU16(b, v);
        raw(b, 2);
    }
};

// Written field by field, which keeps padding and pointers out of the bytes. A body takes 65 bytes
// and a grave 17, matching GV_SAVE_TOTER and GV_SAVE_GRAB; a new field must be added here, in
// readRecord and in those constants.
int serialise(const GraveyardField* r, int32_t buildingId, uint8_t* out, int size)
{
    Out o{out, size};
    o.i32(r ? r->buildingId : buildingId);
    o.i32(r ? r->sizeClass : 0);
    static const uint8_t closed[4] = {};
    o.raw(r ? r->sectionOpen : closed, 4);
    if (!r)
        return o.n;
    for (int i = 0; i < gv_BodyCount(r->sizeClass); ++i) {
        const Toter& t = r->bodies[i];
        o.i32(t.personId);
        o.raw(t.firstName, 16);
        o.raw(t.familyName, 16);
        o.raw(t.attributes, 5);
        o.i32(t.office);
        o.i32(t.title);
        o.i32(t.profession);
        o.i32(t.sex);
        o.i32(t.headIcon);
        o.i32(t.burialDay);
    }
    for (int i = 0; i < gv_GraveCount(r->sizeClass); ++i) {
        const Grab& g = r->graves[i];
        o.i32(g.section);
        o.i32(g.ownerId);
        o.u16(uint16_t(g.familyMark));
        o.u16(g.leaseEnd);
        o.raw(&g.care, 1);
        // A pointer means nothing in a file, so the grave's first body is saved as its index in
        // the body array.
        o.i32(g.firstBody ? int32_t(g.firstBody - r->bodies) : -1);
    }
    return o.n;
}

// Reads one saved record. keep null: reads and checks only. Every grave must lie in the
// section the layout gives it and own the body places the layout gives it, so a record
// read back is one gv_Alloc could have made.
bool readRecord(VfsFile* f, GraveyardField** keep, int32_t* buildingId, int32_t* size)
{
    LsR r(f);
    *buildingId = r.i32();
    *size = r.i32();
    uint8_t open[4];
    r.bytes(open, 4);
    if (!r.ok) {
        ls_Refuse("gv_fio_Load", "the graveyard record is cut off in its head");
        return false;
    }
    // A head with size class 0 is a complete record: this succeeds and leaves keep untouched, so
    // the caller must have set it to null.
    if (*size == 0)
        return true;
    if (*size < 1 || *size > 3) {
        ls_Refuse("gv_fio_Load", "graveyard record of building %li has size class %li", *buildingId, *size);
        return false;
    }
    GraveyardField* rec = build(*buildingId, *size);
    if (!rec) {
        ls_Refuse("gv_fio_Load", "no memory for the graveyard record of building %li", *buildingId);
        return false;
    }
    std::memcpy(rec->sectionOpen, open, 4);
    for (int i = 0; i < gv_BodyCount(*size) && r.ok; ++i) {
        Toter& t = rec->bodies[i];
        t.personId = r.i32();
        r.bytes(t.firstName, 16);
        r.bytes(t.familyName, 16);
        // The file's names may fill all 16 bytes; the terminator is forced so they can be read as
        // strings.
        t.firstName[15] = t.familyName[15] = 0;
        r.bytes(t.attributes, 5);
        t.office = r.i32();
        t.title = r.i32();
        t.profession = r.i32();
        t.sex = r.i32();
        t.headIcon = r.i32();
        t.burialDay = r.i32();
    }
    bool ok = r.ok;
    for (int i = 0; i < gv_GraveCount(*size) && r.ok && ok; ++i) {
        Grab& g = rec->graves[i];
        const int32_t section = r.i32();
        g.ownerId = r.i32();
        g.familyMark = int16_t(r.u16());
        g.leaseEnd = r.u16();
        g.care = r.u8();
        const int32_t first = r.i32();
        // build has already set section and firstBody, so the saved values are only compared,
        // never stored. r.ok is tested first so that a record cut off here is reported as cut off
        // and not as a layout error.
        if (r.ok && (section != g.section || first != int32_t(g.firstBody - rec->bodies))) {
            ls_Refuse("gv_fio_Load", "grave %li of the graveyard record is out of its layout (section %li)", i,
                      section);
            ok = false;
        }
    }
    if (!r.ok) {
        ls_Refuse("gv_fio_Load", "the graveyard record of building %li is cut off", *buildingId);
        ok = false;
    }
    // On success the record passes to the caller; on failure, or when only checking, it is freed
    // here.
    if (ok && keep)
        *keep = rec;
    else
        gv_FreeRecord(rec);
    return ok;
}

}  // namespace

int gv_GraveCount(int size)
{
    if (size < 1 || size > 3)
        return 0;
    int n = 0;
    for (int s = 0; s < 4; ++s)
        n += kGraves[size - 1][s];
    return n;
}

int gv_BodyCount(int size)
{
    if (size < 1 || size > 3)
        return 0;
    int n = 0;
    for (int s = 0; s < 4; ++s)
        n += kGraves[size - 1][s] * kPlaces[s];
    return n;
}

int gv_SectionGraves(int size, int section)
{
    return size >= 1 && size <= 3 && section >= 0 && section < 4 ? kGraves[size - 1][section] : 0;
}

int gv_BodiesPerGrave(int section)
{
    return section >= 0 && section < 4 ? kPlaces[section] : 0;
}

GraveyardField* gv_Alloc(GebaeudeInst* g)
{
    const int size = isGraveyard(g) ? sizeOfProt(g->prot) : 0;
    // The slot is checked before building because attach would free a record it cannot place, and
    // the pointer returned here would then be dead.
    if (!size || slotOf(g) < 0)
        return nullptr;
    GraveyardField* r = build(g->id, size);
    if (r)
        attach(g, r);
    return r;
}

void gv_Free(GebaeudeInst* g)
{
    const int slot = slotOf(g);
    if (slot < 0)
        return;
    gv_FreeRecord(s_records[slot]);
    s_records[slot] = nullptr;
    gm_SetU32(g, GEB_FRIEDHOF, 0);
}

GraveyardField* gv_Get(const GebaeudeInst* g)
{
    const int slot = slotOf(g);
    // The handle must name the building's own slot, so a handle word copied in from another
    // building does not open this slot's record.
    if (slot < 0 || !isGraveyard(g) || gm_GetU32(g, GEB_FRIEDHOF) != uint32_t(slot) + 1)
        return nullptr;
    return s_records[slot];
}

int gv_AddAlteGraeber(GebaeudeInst* building, int n)
{
    GraveyardField* r = gv_Get(building);
    if (!r)
        return 0;
    int filled = 0;
    // Stops early when section 0 has no free grave left, so the result can be below n. Setting
    // ownerId is what makes the next pass move on to another grave.
    for (; filled < n; ++filled) {
        Grab* grave = nullptr;
        for (int i = 0; i < gv_SectionGraves(r->sizeClass, 0) && !grave; ++i)
            if (r->sections[0][i].ownerId == -1)
                grave = &r->sections[0][i];
        if (!grave)
            break;
        // Graves of section 0 have a single place, so the first body is the whole grave.
        Toter& t = *grave->firstBody;
        t.personId = NaechsteId++;
        grave->ownerId = t.personId;
        grave->familyMark = 0x7fff;
        grave->care = 255;
        grave->leaseEnd = uint16_t(Jetzt.tag + 5);
        for (uint8_t& a : t.attributes)
            a = uint8_t(42 + 21 * rnd_Int(8));
        t.office = 1 + rnd_Int(9);
        t.title = 1 + rnd_Int(2);
        t.profession = 1 + rnd_Int(94);
        // Lies before today and may be negative: on day 0 a draw of 2 gives -3.
        t.burialDay = Jetzt.tag - 1 - rnd_Int(4);
        // Must be drawn before the face set and the first name, which both depend on it.
        t.sex = rnd_Int(2);
        copy15(t.familyName, nameText(GM_TXT_FAMILIE, rnd_Int(149)));
        t.headIcon = 255;
        // Tries the four heads in a ring from a random start, for example 3, 0, 1, 2, and takes
        // the first one present; with none the icon stays 255. The start is drawn even without a
        // face set, so each body uses the same number of draws.
        const int start = rnd_Int(4);
        if (SpielerModel* m = gm_FindFaceSet(t.sex, t.profession)) {
            gm_ResolveHeadIcons(m);
            for (int k = 0; k < 4; ++k) {
                const int32_t e = m->kopf[(start + k) % 4];
                if (e != GM_KOPF_NONE) {
                    t.headIcon = 1593 + e;
                    break;
                }
            }
        }
        copy15(t.firstName, t.sex ? nameText(GM_TXT_VORNAME_W, rnd_Int(112))
                                   : nameText(GM_TXT_VORNAME_M, rnd_Int(191)));
    }
    return filled;
}

int gv_Serialise(const GebaeudeInst* g, uint8_t* out, int size)
{
    const GraveyardField* r = gv_Get(g);
    // Without a record this gives 0 bytes, whereas gv_fio_Save still writes the 12-byte head.
    return r ? serialise(r, g->id, out, size) : 0;
}

int gv_fio_Save(VfsFile* f, GebaeudeInst* g)
{
    if (!f || !g)
        return 0;
    // Holds the largest class: 12 + 64 * 65 + 30 * 17 = 4682 bytes, so n cannot exceed it.
    static uint8_t buffer[GV_SAVE_MAX];
    const int n = serialise(gv_Get(g), g->id, buffer, GV_SAVE_MAX);
    LsW w(f);
    w.bytes(buffer, n);
    return w.ok ? 1 : 0;
}

int gv_fio_Load(VfsFile* f, GebaeudeInst* g)
{
    if (!f || !g)
        return 0;
    // The old record goes first, so after a refused load the building has none.
    gv_Free(g);
    GraveyardField* rec = nullptr;
    int32_t id = 0, size = 0;
    if (!readRecord(f, &rec, &id, &size))
        return 0;
    if (!rec)
        return 1;     // saved without a record
    const int expected = sizeOfProt(g->prot);
    // A building that is no graveyard expects class 0, so a filled record is refused for it too.
    if (size != expected) {
        ls_Refuse("gv_fio_Load", "graveyard record of size class %li for a building of size class %li", size,
                  expected);
        gv_FreeRecord(rec);
        return 0;
    }
    // The saved identifier gives way to that of the building now receiving the record.
    rec->buildingId = g->id;
    attach(g, rec);
    return 1;
}

int gv_fio_Check(VfsFile* f)
{
    int32_t id = 0, size = 0;
    // No building is given, so the size class is checked for range and layout but not against a
    // prototype.
    return f && readRecord(f, nullptr, &id, &size) ? 1 : 0;
}

void gv_SwapRecords(GraveyardField* other[GM_MAX_GEBAEUDE])
{
    // Only the pointers move. Handles are slot numbers and then resolve to the other set, so the
    // building table has to be exchanged along with them.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
        std::swap(s_records[i], other[i]);
}

// Does not touch the slot or the handle; the caller clears or replaces them, as gv_Free and attach
// do.
void gv_FreeRecord(GraveyardField* r)
{
    if (!r)
        return;
    m_free(r->graves);
    m_free(r->bodies);
    m_free(r);
}

void gv_Open()
{
    // Returns the handle word rather than the record, 0 when none could be made. The old graves
    // come second because they are put into the record just attached.
    gv_ModelHooks.allocFriedhof = [](GebaeudeInst* g, int oldGraves) -> uint32_t {
        if (!gv_Alloc(g))
            return 0;
        gv_AddAlteGraeber(g, oldGraves);
        return gm_GetU32(g, GEB_FRIEDHOF);
    };
    gv_ModelHooks.freeFriedhof = gv_Free;
    ls_Hooks.friedhof.save = gv_fio_Save;
    ls_Hooks.friedhof.load = gv_fio_Load;
    ls_Hooks.friedhof.check = gv_fio_Check;
}
