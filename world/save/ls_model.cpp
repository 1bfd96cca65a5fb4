// Savegame sections of the model: objects, buildings with their side records and the
// building-place sizes, the players' extra records, the persons, the markets and city
// records, the town scene and the relation matrices.
#include <cstdio>
#include <cstring>
#include <vector>

#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"
#include "world/pfl_pflanzen.h"
#include "world/hooks/gv_model_hooks.h"
#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

// Moves the model's tables between memory and the savegame stream field by field, one save and one
// load function per section. The sections carry no lengths, so a loader must consume exactly the
// bytes its writer produced, in the same order; fields added later are read only behind a test of
// ls_Version. Loaders fill the live tables directly, so a return of 0 can leave a table partly
// filled. References go out as ids, serials or slots and come back in that form, some in the
// handle fields themselves and some in ls_FigurSlot, ls_RichterId and ls_Art11Id, until the fix-up
// resolves them. Errors in LsW and LsR stick, which is why most functions test ok only at a few
// points.
BauplatzGroesse ls_Bauplatz[LS_BAUPLATZ_MAX];
int32_t ls_BauplatzAnzahl;

namespace {

// ---- Objects ---------------------------------------------------------------------------

bool objektFelder(LsR& r, ObjektInst* o)
{
    // Same field order as in ls_SaveObjekte, 51 bytes per object: 2 + 4 * 4 + 1 + 1 + 31. A change
    // here needs the same change there.
    o->prot = r.u16();
    o->id = r.i32();
    o->parent = r.i32();
    o->owner = r.i32();
    o->menge = r.i32();
    o->zustand = r.u8();
    o->flags = r.u8();
    r.bytes(o->wert, 31);
    // These four are not in the file, so a loaded object starts with them at zero.
    o->hKind = o->hNode = o->hFigur = o->hNext = 0;
    return r.ok;
}

}  // namespace

// Counts the used slots first, because the reader needs the number up front, then writes only
// those. Slot numbers are not stored: objects in slots 0, 5 and 9 come back in slots 0, 1 and 2,
// so a reference to an object survives a save by its id but not by its slot. A missing table is
// written as a count of 0.
int ls_SaveObjekte(VfsFile* f)
{
    LsW w(f);
    int32_t n = 0;
    for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i)
        n += lpObjekteINST[i].prot != 0;
    w.i32(n);
    for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE && w.ok; ++i) {
        const ObjektInst& o = lpObjekteINST[i];
        if (!o.prot)
            continue;
        w.u16(o.prot);
        w.i32(o.id);
        w.i32(o.parent);
        w.i32(o.owner);
        w.i32(o.menge);
        w.u8(o.zustand);
        w.u8(o.flags);
        w.bytes(o.wert, 31);
    }
    return w.ok ? 1 : 0;
}

// Empties the table, then fills it from slot 0 without gaps. The slots from n on are not written
// here, so they rely on gm_ClearObjekte. Both counters are set only after the last object was
// accepted.
int ls_LoadObjekte(VfsFile* f)
{
    if (!lpObjekteINST)
        return 0;
    gm_ClearObjekte();
    LsR r(f);
    int32_t n = r.i32();
    // The count bounds the index into lpObjekteINST, so it is checked before the first object is
    // read.
    if (!r.ok || n < 0 || n > GM_MAX_OBJEKTE) {
        ls_Refuse("ls_LoadObjekte", "object count %li refused", n);
        return 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        ObjektInst& o = lpObjekteINST[i];
        if (!objektFelder(r, &o)) {
            ls_Refuse("ls_LoadObjekte", "object %li of %li cut off", i, n);
            return 0;
        }
        // Prototype 0 marks a free slot, which the writer skips; accepting it would leave a hole
        // that the count still includes.
        if (o.prot == 0 || o.prot >= GM_MAX_OBJPROT) {
            ls_Refuse("ls_LoadObjekte", "object %li has prototype %li", i, o.prot);
            return 0;
        }
    }
    ls_GeladeneObjekte = n;
    AnzahlObjekte = n;
    return 1;
}

// ---- Buildings ---------------------------------------------------------------------------

namespace {

// Stores 18 of a plant slot's 24 bytes. Offset 16 goes out before 12 and 13, so the file order is
// not the memory order; bytes 14-15 and 20-23 are left out.
void plantSlotWrite(LsW& w, const uint8_t* s)
{
    w.at(s, 0, 4);
    w.at(s, 4, 4);
    w.at(s, 8, 1);
    w.at(s, 9, 1);
    w.at(s, 10, 2);
    w.at(s, 16, 4);
    w.at(s, 12, 1);
    w.at(s, 13, 1);
}

// Mirror of plantSlotWrite. Bytes 14 and 15 are not touched, so the caller clears the slot first;
// the word at 20 is reset here.
void plantSlotRead(LsR& r, uint8_t* s)
{
    r.at(s, 0, 4);
    r.at(s, 4, 4);
    r.at(s, 8, 1);
    r.at(s, 9, 1);
    r.at(s, 10, 2);
    r.at(s, 16, 4);
    r.at(s, 12, 1);
    r.at(s, 13, 1);
    gm_SetI32(s, 20, 0);
}

}  // namespace

// A building is a fixed run of fields, a part whose layout depends on the prototype, and 16
// closing bytes. The table of building-place sizes follows the last building. As with objects,
// used slots are packed and the slot number is lost.
int ls_SaveGebaeude(VfsFile* f)
{
    LsW w(f);
    int32_t n = 0;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
        n += lpGebaeudeINST[i].prot != 0;
    w.i32(n);
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE && w.ok; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!g->prot)
            continue;
        w.u8(g->prot);
        w.i32(g->id);
        w.bytes(g->name, 32);
        w.u16(g->besitzer);
        w.u16(g->nutzer);
        w.u16(g->hauptraum);
        w.i32(g->wert43);
        w.u8(g->wert47);
        w.u8(g->wert52[0]);
        w.at(g, 53, 4);
        w.i32(g->wert57);
        w.i32(g->lohnStufe);
        w.i32(g->wert65);
        w.i32(g->wert69);
        w.f32(g->preisFaktor);
        w.at(g, 77, 12);
        w.u8(g->flags);
        w.u8(g->flags2);
        w.u8(g->zustand);
        // The prototype alone selects the layout of this part. It is the first byte of the record,
        // so the reader can take the same branch; the ranges here and in ls_LoadGebaeude must stay
        // identical.
        if (g->prot == 30) {
            const uint8_t* map = gm_GetPflanzenKarte(g);
            // A building without a plant map still writes 64 empty slots, 64 * 18 = 1152 bytes,
            // since the reader expects them for prototype 30.
            static const uint8_t empty[1536] = {};
            for (int s = 0; s < 64; ++s)
                plantSlotWrite(w, (map ? map : empty) + s * 24);
        } else if (g->prot >= 72 && g->prot <= 74) {
            if (!ls_Hooks.friedhof.save) {
                ls_Refuse("ls_SaveGebaeude", "no writer of the graveyard record of building %li", g->id);
                return 0;
            }
            // The owner writes to f directly and does not see the state of w, so an earlier write
            // error has to stop the save before the call.
            if (!w.ok || !ls_Hooks.friedhof.save(f, g))
                return 0;
        } else if (g->prot >= 75 && g->prot <= 77) {
            if (ls_Hooks.labor.save) {
                if (!w.ok || !ls_Hooks.labor.save(f, g))
                    return 0;
            } else {
                const uint8_t* lab = gm_GetLabor(g);
                static const uint8_t none[60] = {0xFF, 0xFF, 0xFF, 0xFF};
                w.bytes(lab ? lab : none, 60);
            }
        } else {
            w.bytes(g->ext, 48);
        }
        w.at(g, 153, 16);
    }
    w.i32(ls_BauplatzAnzahl);
    for (int i = 0; i < ls_BauplatzAnzahl; ++i) {
        const BauplatzGroesse& b = ls_Bauplatz[i];
        w.bytes(b.name, 64);
        for (float v : b.min)
            w.f32(v);
        for (float v : b.max)
            w.f32(v);
    }
    return w.ok ? 1 : 0;
}

// Reads the buildings into slots 0 to n - 1 and then the building-place table. It runs in the
// checking pass as well as in the keeping pass; ls_Checking decides whether owners' check or load
// entries are called and whether anything outside the building records changes.
int ls_LoadGebaeude(VfsFile* f)
{
    if (!lpGebaeudeINST)
        return 0;
    gm_ClearGebaeude();
    LsR r(f);
    int32_t n = r.i32();
    if (!r.ok || n < 0 || n > GM_MAX_GEBAEUDE) {
        ls_Refuse("ls_LoadGebaeude", "building count %li refused", n);
        return 0;
    }
    int32_t v = ls_Version;
    for (int32_t i = 0; i < n; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        std::memset(g, 0, sizeof *g);
        g->prot = r.u8();
        // The test of r.ok matters because a failed read also yields 0; a file that ends here is
        // then reported as cut off and not as a bad prototype. The prototype is reset before
        // returning so that the slot counts as free.
        if (r.ok && (g->prot == 0 || g->prot >= GM_MAX_GEBPROT)) {
            ls_Refuse("ls_LoadGebaeude", "building %li has prototype %li", i, g->prot);
            g->prot = 0;
            return 0;
        }
        g->id = r.i32();
        r.bytes(g->name, 32);
        g->besitzer = r.u16();
        g->nutzer = r.u16();
        g->hauptraum = r.u16();
        g->wert43 = r.i32();
        g->wert47 = r.u8();
        g->wert52[0] = r.u8();
        r.at(g, 53, 4);
        g->wert57 = r.i32();
        g->lohnStufe = r.i32();
        g->wert65 = r.i32();
        // Values up to 4 are kept; anything larger becomes 2, so a stored 7 loads as 2.
        if (g->wert65 > 4)
            g->wert65 = 2;
        g->wert69 = r.i32();
        g->preisFaktor = v >= 65576 ? r.f32() : 1.0f;
        // Files before 65586 hold one more word here. It is read and dropped to keep the following
        // fields in place.
        if (v < 65586)
            r.i32();
        if (v >= 65623)
            r.at(g, 77, 12);
        g->flags = r.u8();
        g->flags2 = r.u8();
        g->zustand = r.u8();
        // Leaves before anything is attached or an owner is called for a record that was cut off.
        if (!r.ok)
            break;
        if (g->prot == 30) {
            // The 64 slots are read even if no map could be attached; the refusal follows after
            // the loop.
            uint8_t* map = gm_AttachPflanzenKarte(g);
            uint8_t slot[24];
            for (int s = 0; s < 64; ++s) {
                std::memset(slot, 0, sizeof slot);
                plantSlotRead(r, slot);
                if (map)
                    std::memcpy(map + s * 24, slot, 24);
            }
            if (!map) {
                ls_Refuse("ls_LoadGebaeude", "no memory for the plant map of building %li", g->id);
                return 0;
            }
            if (!ls_Checking)
                pfl_RaiseNaechsteId(pfl_Slots(map));
        } else if (g->prot >= 72 && g->prot <= 74) {
            // Graveyards before 65607 have 48 plain bytes here. They are skipped, and the keeping
            // pass has a new record allocated instead if the hook is set.
            if (v < 65607) {
                r.skip(48);
                if (r.ok && !ls_Checking && gv_ModelHooks.allocFriedhof)
                    gm_SetU32(g, GEB_FRIEDHOF, gv_ModelHooks.allocFriedhof(g, 0));
            } else {
                int (*read)(VfsFile*, GebaeudeInst*) = ls_Hooks.friedhof.load;
                int (*check)(VfsFile*) = ls_Hooks.friedhof.check;
                // A missing check or reader counts as a refusal: the length of the record is known
                // only to its owner, so it cannot be skipped.
                int done = ls_Checking ? (check ? check(f) : 0) : (read ? read(f, g) : 0);
                if (!done) {
                    ls_Refuse("ls_LoadGebaeude", "graveyard record of building %li refused", g->id);
                    return 0;
                }
            }
        } else if (g->prot >= 75 && g->prot <= 77) {
            // Before 65609 a laboratory also had 48 plain bytes; they are dropped and the building
            // gets a newly attached record.
            if (v < 65609) {
                r.skip(48);
                if (r.ok && !gm_AttachLabor(g))
                    return 0;
            } else if (ls_Hooks.labor.load) {
                int done = ls_Checking ? (ls_Hooks.labor.check ? ls_Hooks.labor.check(f) : 0)
                                       : ls_Hooks.labor.load(f, g);
                if (!done) {
                    ls_Refuse("ls_LoadGebaeude", "laboratory record of building %li refused", g->id);
                    return 0;
                }
            } else {
                // Without a registered reader the model takes the 60 bytes itself, in the layout
                // that the fallback in ls_SaveGebaeude writes.
                uint8_t* lab = gm_AttachLabor(g);
                if (!lab)
                    return 0;
                r.bytes(lab, 60);
            }
        } else {
            r.bytes(g->ext, 48);
        }
        // These 16 bytes cover flagWort, wert157, wert161 and wert165. Older files lack them and
        // get the values below.
        if (v >= 65603) {
            r.at(g, 153, 16);
        } else {
            g->flagWort = 1;
            g->wert157 = g->wert161 = 0;
            g->wert165 = -1;
        }
        // Not carried by the section, so each loaded building starts with these two values.
        g->transport = 5000;
        g->wert149 = -1;
        if (!r.ok)
            break;
    }
    // Also reached through the breaks above. A failed reader stays failed and returns 0 here, so
    // the test below catches both a short building and a missing table count.
    int32_t m = r.i32();
    if (!r.ok) {
        ls_Refuse("ls_LoadGebaeude", "the building section is cut off");
        return 0;
    }
    if (m < 0 || m > LS_BAUPLATZ_MAX) {
        ls_Refuse("ls_LoadGebaeude", "building-place table of %li entries refused", m);
        return 0;
    }
    for (int32_t i = 0; i < m; ++i) {
        BauplatzGroesse& b = ls_Bauplatz[i];
        r.bytes(b.name, 64);
        for (float& x : b.min)
            x = r.f32();
        for (float& x : b.max)
            x = r.f32();
    }
    if (!r.ok) {
        ls_Refuse("ls_LoadGebaeude", "the building-place table is cut off");
        return 0;
    }
    // Set last, so the new count never covers a table that was only partly read.
    ls_BauplatzAnzahl = m;
    return 1;
}

// ---- Extra records ----------------------------------------------------------------------

namespace {
// Offsets in file order, shared by writer and reader. They are not sorted (60 stands between 92
// and 100), and sorting them would shift values between fields of existing saves. Offset 96 is
// missing because it has its own version test.
constexpr int kKontenA[] = {28, 32, 44, 48, 52, 56, 64, 68, 72, 76, 80};
constexpr int kKontenB[] = {84, 88, 92, 60, 100, 104, 108};
}  // namespace

// Writes no count, so the size of SpielerExtraTab is itself part of the file format. The raw
// offsets tie the format to the memory layout of SpielerExtra: moving a member changes what is
// stored.
int ls_SaveSpielerExtra(VfsFile* f)
{
    LsW w(f);
    for (const SpielerExtra& x : SpielerExtraTab) {
        w.u16(x.nummer);
        w.bytes(x.name, 16);
        w.at(&x, 20, 4);
        w.at(&x, 40, 4);
        for (int o : kKontenA)
            w.at(&x, o, 4);
        for (int o : kKontenB)
            w.at(&x, o, 4);
        w.at(&x, 96, 4);
        w.bytes(x.besterBeruf, 17);
        w.f32(x.kameraZoom);
        w.at(&x, 140, 16);
        w.at(&x, 156, 12);
        w.at(&x, 168, 4);
        w.at(&x, 112, 4);
    }
    return w.ok ? 1 : 0;
}

int ls_LoadSpielerExtra(VfsFile* f)
{
    LsR r(f);
    int32_t v = ls_Version;
    for (SpielerExtra& x : SpielerExtraTab) {
        // Fields that an older file lacks stay at zero unless a branch below sets them.
        std::memset(&x, 0, sizeof x);
        x.nummer = r.u16();
        r.bytes(x.name, 16);
        r.at(&x, 20, 4);
        if (v >= 65580)
            r.at(&x, 40, 4);
        for (int o : kKontenA)
            r.at(&x, o, 4);
        if (v >= 65556)
            for (int o : kKontenB)
                r.at(&x, o, 4);
        // Offset 96 holds a float; 0x3F800000 is the bit pattern of 1.0.
        if (v >= 65622)
            r.at(&x, 96, 4);
        else
            gm_SetU32(&x, 96, 0x3F800000u);
        // The array grew from 14 to 17 bytes with 65606. A file of version 65600 fills entries
        // 0-13 and leaves 14-16 at zero.
        if (v >= 65557)
            r.bytes(x.besterBeruf, v < 65606 ? 14 : 17);
        x.kameraZoom = r.f32();
        r.at(&x, 140, 16);
        r.at(&x, 156, 12);
        r.at(&x, 168, 4);
        if (v >= 65560)
            r.at(&x, 112, 4);
    }
    if (!r.ok) {
        ls_Refuse("ls_LoadSpielerExtra", "the extra records are cut off");
        return 0;
    }
    return 1;
}

// ---- Persons ---------------------------------------------------------------------------

namespace {

int32_t idOrNone(const Spieler* s) { return s ? s->id : -1; }

// A handle whose building slot is free (prototype 0) is stored as -1, just like no building.
int32_t gebaeudeId(uint32_t h)
{
    const GebaeudeInst* g = gm_GebaeudeOfHandle(h);
    return g && g->prot ? g->id : -1;
}

// Fetches the whole character record only for its slot number. No handle, no owner or no record
// gives -1, which the reader accepts as "no character".
int32_t figurSlot(uint32_t h)
{
    LsCharakter c;
    if (h && ls_Hooks.getCharakter && ls_Hooks.getCharakter(h, &c))
        return c.slot;
    return -1;
}

}  // namespace

// Unlike objects and buildings, each person is stored with its table index and returns to the same
// slot. Handles to buildings, events and characters are replaced by ids, serials and slots on the
// way out.
int ls_SaveSpieler(VfsFile* f)
{
    LsW w(f);
    w.u16(AktSpieler);
    int32_t n = 0;
    for (const Spieler& s : SpielerTab)
        n += s.index != GM_NO_SPIELER;
    w.i32(n);
    w.i32(idOrNone(gm_RichterKatholisch));
    w.i32(idOrNone(gm_RichterEvangelisch));
    for (Spieler* s : ls_Art11)
        w.i32(idOrNone(s));
    for (int i = 0; i < GM_MAX_SPIELER && w.ok; ++i) {
        const Spieler& s = SpielerTab[i];
        if (s.index == GM_NO_SPIELER)
            continue;
        w.u16(static_cast<uint16_t>(i));
        w.i32(s.wert524);
        w.u8(s.art);
        w.i32(s.id);
        w.u8(s.lebt);
        w.u8(s.geschlecht);
        w.u16(s.alter);
        w.u8(s.glaube);
        w.u8(s.stand);
        w.at(&s, 16, 24);
        w.at(&s, 40, 2);
        w.at(&s, 44, 4);
        w.bytes(s.vorname, 16);
        w.bytes(s.name, 16);
        w.u16(s.nummer);
        // Stored relative to the first crest, so GM_WAPPEN_ERSTES + 3 is written as 3; the head
        // icon below is handled the same way with GM_KOPF_ICON.
        w.i32(s.wappen - GM_WAPPEN_ERSTES);
        w.u8(s.generation);
        w.at(&s, 92, 32);
        w.at(&s, 124, 4);
        w.at(&s, 128, 5);
        w.at(&s, 136, 168);
        w.at(&s, 356, 6);
        w.i32(gebaeudeId(s.hArbeit));
        w.i32(gebaeudeId(s.hWohnung));
        w.i32(s.arbeitsTag);
        int32_t serial = -1;
        if (s.hEvent && ls_Hooks.eventSerial)
            serial = ls_Hooks.eventSerial(s.hEvent);
        w.i32(serial);
        w.u8(s.szene384);
        w.i32(s.kopfIcon - GM_KOPF_ICON);
        w.i32(s.wert400);
        w.at(&s, 404, 28);
        w.u8(s.zufall);
        w.u8(s.abwesend);
        w.at(&s, 436, 16);
        w.at(&s, 456, 4);
        w.at(&s, 460, 4);
        w.at(&s, 464, 4);
        w.at(&s, 468, 16);
        w.at(&s, 484, 12);
        w.i32(s.avatar);
        w.at(&s, 453, 1);
        w.i32(figurSlot(s.hFigur));
        w.bytes(s.modell, 24);
        w.i32(s.gegenueber);
        w.at(&s, 532, 5);
    }
    return w.ok ? 1 : 0;
}

// Needs a SpielerTab whose entries are already marked free, as it does not clear the table itself
// and refuses an occupied index. On success hArbeit and hWohnung hold building ids and hEvent a
// serial, with -1 kept as 0xFFFFFFFF; none of them may be used as a handle before the fix-up.
int ls_LoadSpieler(VfsFile* f)
{
    LsR r(f);
    int32_t v = ls_Version;
    uint16_t akt = r.u16();
    int32_t n = r.i32();
    ls_RichterId[0] = r.i32();
    ls_RichterId[1] = r.i32();
    for (int32_t& id : ls_Art11Id)
        id = v >= 65559 ? r.i32() : -1;
    if (!r.ok || n < 0 || n > GM_MAX_SPIELER || (akt != GM_NO_SPIELER && akt >= GM_MAX_SPIELER)) {
        ls_Refuse("ls_LoadSpieler", "person count %li or current player %li refused", n, akt);
        return 0;
    }
    // Reset first, so that persons absent from this file do not keep a slot from an earlier pass.
    for (int32_t& s : ls_FigurSlot)
        s = -1;
    for (int32_t k = 0; k < n; ++k) {
        uint16_t index = r.u16();
        if (!r.ok)
            break;
        // Bounds the table access and also catches a file that names the same index twice, since
        // the first record has already claimed the entry.
        if (index >= GM_MAX_SPIELER || SpielerTab[index].index != GM_NO_SPIELER) {
            ls_Refuse("ls_LoadSpieler", "person index %li refused (record %li)", index, k);
            return 0;
        }
        Spieler& s = SpielerTab[index];
        std::memset(&s, 0, sizeof s);
        // Must follow the memset, which would otherwise leave index 0 in the entry.
        s.index = index;
        s.wert524 = v >= 65598 ? r.i32() : -1;
        s.art = r.u8();
        s.id = r.i32();
        s.lebt = r.u8();
        s.geschlecht = r.u8();
        s.alter = r.u16();
        s.glaube = r.u8();
        s.stand = r.u8();
        r.at(&s, 16, 24);
        if (v >= 65595) {
            r.at(&s, 40, 2);
            r.at(&s, 44, 4);
        }
        r.bytes(s.vorname, 16);
        if (v >= 65585)
            r.bytes(s.name, 16);
        s.nummer = r.u16();
        // Added in 64 bits: a damaged value near the 32-bit limit cannot overflow before
        // gm_WappenGueltig has judged it. It is narrowed only after that test.
        const int64_t wappen = int64_t(r.i32()) + GM_WAPPEN_ERSTES;
        s.generation = r.u8();
        r.at(&s, 92, 32);
        if (v >= 65572)
            r.at(&s, 124, 4);
        r.at(&s, 128, 5);
        r.at(&s, 136, 168);
        // Bytes 304-355 are not saved: the bound cutscene is none, as at creation.
        gm_SetI32(&s, SP_CUTSCENE, -1);
        r.at(&s, 356, 6);
        // Identifiers and serials until the fix-up.
        s.hArbeit = static_cast<uint32_t>(r.i32());
        s.hWohnung = static_cast<uint32_t>(r.i32());
        // Older files store the day in 16 bits. The cast through int16_t keeps the sign, so 0xFFFF
        // becomes -1 and not 65535.
        if (v >= 65568)
            s.arbeitsTag = r.i32();
        else
            s.arbeitsTag = static_cast<int16_t>(r.u16());
        s.hEvent = static_cast<uint32_t>(r.i32());
        s.szene384 = r.u8();
        const int64_t kopfIcon = int64_t(r.i32()) + GM_KOPF_ICON;
        s.wert400 = r.i32();
        // The word is present in older files too and has to be read, but its value is replaced by
        // 4.
        if (v < 65598)
            s.wert400 = 4;
        r.at(&s, 404, 28);
        s.zufall = r.u8();
        s.abwesend = r.u8();
        r.at(&s, 436, 16);
        r.at(&s, 456, 4);
        if (v >= 65609)
            r.at(&s, 460, 4);
        r.at(&s, 464, 4);
        r.at(&s, 468, 16);
        r.at(&s, 484, 12);
        if (v >= 65578)
            s.avatar = r.i32();
        if (v >= 65569)
            r.at(&s, 453, 1);
        // Kept out of the person record: the slot goes to ls_FigurSlot and hFigur stays 0 here.
        int32_t figur = r.i32();
        if (v >= 65569)
            r.bytes(s.modell, 24);
        if (v >= 65590) {
            s.gegenueber = r.i32();
            r.at(&s, 532, 5);
        }
        // Comes before the range tests so that a short record is reported as cut off and not as a
        // bad crest or slot.
        if (!r.ok)
            break;
        if (!gm_WappenGueltig(wappen) || !gm_KopfIconGueltig(kopfIcon)) {
            ls_Refuse("ls_LoadSpieler", "crest %li or head icon %li refused", long(wappen), long(kopfIcon));
            return 0;
        }
        s.wappen = int32_t(wappen);
        s.kopfIcon = int32_t(kopfIcon);
        if (figur < -1 || figur >= LS_CHARAKTERE) {
            ls_Refuse("ls_LoadSpieler", "person %li names character slot %li", s.id, figur);
            return 0;
        }
        ls_FigurSlot[index] = figur;
    }
    if (!r.ok) {
        ls_Refuse("ls_LoadSpieler", "the person section is cut off");
        return 0;
    }
    AktSpieler = akt;
    AnzahlSpieler = n;
    return 1;
}

// ---- Markets and city records -------------------------------------------------------------

namespace {

// Offsets of the 32-bit fields of a market row. Offset 44 is absent because the file holds it
// behind offset 60.
constexpr int kZeileI32[] = {4, 8, 12, 32, 36, 48, 52, 56};

// One list serves both directions, through LsW::at and LsR::at, so writing and reading cannot
// drift apart. The gaps, such as bytes 32-63, are not in the file; after a load they hold what
// CityTab held before.
template <typename IO> void cityFields(IO& io, CityRecord& c)
{
    io.at(&c, 0, 32);
    io.at(&c, 64, 8);
    io.at(&c, 72, 1);
    io.at(&c, 76, 4);
    io.at(&c, 80, 4);
    io.at(&c, 84, 2);
    io.at(&c, 88, 8);
    io.at(&c, 96, 1);
    io.at(&c, 97, 1);
    io.at(&c, 100, 80);
    io.at(&c, 180, 80);
    io.at(&c, 260, 2);
    io.at(&c, 264, 16);
    io.at(&c, 280, 16);
    io.at(&c, 296, 4);
    io.at(&c, 300, 11);
    io.at(&c, 311, 8);
    io.at(&c, 319, 4);
    io.at(&c, 324, 144);
    io.at(&c, 468, 8);
    io.at(&c, 476, 208);
}

}  // namespace

int ls_SaveStaedte(VfsFile* f)
{
    LsW w(f);
    // The row count lets a program with a larger table read files that have fewer rows.
    w.i32(GM_MARKT_ZEILEN);
    for (const MarktRaum& m : Maerkte) {
        w.at(&m, 0, 16);
        for (const MarktZeile& z : m.zeile) {
            w.at(&z, 0, 2);
            for (int o : kZeileI32)
                w.at(&z, o, 4);
            w.at(&z, 60, 2);
            w.at(&z, 44, 4);
        }
    }
    for (CityRecord& c : CityTab) {
        cityFields(w, c);
        // Kept outside cityFields because files before 65591 lack these 8 bytes and the shared
        // list has no version test.
        w.at(&c, 748, 8);
    }
    return w.ok ? 1 : 0;
}

int ls_LoadStaedte(VfsFile* f)
{
    LsR r(f);
    // Files before 65608 carry no count and have 62 rows per market.
    int32_t rows = ls_Version >= 65608 ? r.i32() : 62;
    if (!r.ok || rows < 0 || rows > GM_MARKT_ZEILEN) {
        ls_Refuse("ls_LoadStaedte", "market row count %li refused", rows);
        return 0;
    }
    // The fields of a read row that the file does not carry (the round's counters,
    // the other towns' availability cycle, the suppliers) start as a fresh program
    // has them, so that every machine loading the file holds the same markets.
    const MarktZeile* fresh = gm_MarktVorgabe();
    for (MarktRaum& m : Maerkte) {
        r.at(&m, 0, 16);
        // Rows beyond the file's count are left as they are in memory.
        for (int32_t i = 0; i < rows; ++i) {
            MarktZeile& z = m.zeile[i];
            z = fresh[i];
            r.at(&z, 0, 2);
            for (int o : kZeileI32)
                r.at(&z, o, 4);
            r.at(&z, 60, 2);
            r.at(&z, 44, 4);
        }
    }
    for (CityRecord& c : CityTab) {
        cityFields(r, c);
        if (ls_Version >= 65591)
            r.at(&c, 748, 8);
    }
    if (!r.ok) {
        ls_Refuse("ls_LoadStaedte", "the market section is cut off");
        return 0;
    }
    init_SetDisplayName();
    return 1;
}

// ---- Town scene ---------------------------------------------------------------------------

int ls_SaveScene(VfsFile* f)
{
    return ls_SaveSection(LS_SEC_SCENE, f);
}

int ls_LoadScene(VfsFile* f)
{
    // A scene that cannot be read fails the load.
    return ls_LoadSection(LS_SEC_SCENE, f);
}

// ---- Relations ----------------------------------------------------------------------------

int ls_SaveBeziehungen(VfsFile* f)
{
    // Each matrix goes out as one block, row after row, which the loader takes back one row at a
    // time.
    LsW w(f);
    w.bytes(SpielerBeziehung, sizeof SpielerBeziehung);
    w.bytes(SpielerBeziehung2, sizeof SpielerBeziehung2);
    return w.ok ? 1 : 0;
}

// Older files hold smaller square matrices, so each row is read separately to the start of the
// wider row in memory. Version 65600 gives size 512: 512 rows of 512 bytes, 262144 bytes per
// matrix. Cells outside that square keep their previous contents, as does the whole second matrix
// for versions up to 65589.
int ls_LoadBeziehungen(VfsFile* f)
{
    int32_t v = ls_Version;
    int size = v <= 65593 ? 256 : v <= 65601 ? 512 : 768;
    LsR r(f);
    for (int i = 0; i < size; ++i)
        r.bytes(SpielerBeziehung[i], size);
    if (v > 65589)
        for (int i = 0; i < size; ++i)
            r.bytes(SpielerBeziehung2[i], size);
    if (!r.ok) {
        ls_Refuse("ls_LoadBeziehungen", "the relation matrices are cut off");
        return 0;
    }
    return 1;
}
