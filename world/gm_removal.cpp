// Death, removal of persons, the takeover of a dead player by his heir, the
// settlement of a death and the estate of a line that ends.
#include "world/gm_removal.h"

#include <cstddef>
#include <cstring>

#include "platform/bytes.h"
#include "base/random.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/he_persons_hooks.h"
#include "world/hooks/pol_command_hooks.h"
#include "world/hooks/pol_persons_hooks.h"
#include "world/hooks/pol_unit_hooks.h"
#include "world/hooks/scr_persons_hooks.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_goods.h"
#include "world/cm_money.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_looks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"

namespace {

// Ends the lives of persons in SpielerTab and passes on what they leave. gm_KillSpieler and
// gm_InheritSpieler change the records directly, while gm_SettleDeath and gm_DistributeErbe read
// them and send requests. Buildings refer to a person by table index, families and events by
// identifier, so both must stay consistent when a record is moved or freed. gm_SettleDeath reads
// the kind, money and buildings of the dead person, so it needs the record as it was before
// gm_KillSpieler overwrites the kind.
void forFamily(Spieler& s, int32_t from, int32_t to)
{
    // With to at -1, links are only cleared. Otherwise the two identifiers are exchanged: from 5
    // and to 9 turn a partner 9 into 5 and a father 5 into 9. Without the test for -1, each empty
    // link would become a link to from.
    auto swap = [&](int32_t& v) {
        if (v == from)
            v = to;
        else if (v == to && to != -1)
            v = from;
    };
    int32_t p = s.partner, v = s.vater, m = s.mutter;
    swap(p);
    swap(v);
    swap(m);
    s.partner = p;
    s.vater = v;
    s.mutter = m;
    for (int i = 0; i < 5; i++) {
        int32_t k = s.kinder[i];
        swap(k);
        s.kinder[i] = k;
    }
}

void replaceInFamilies(int32_t from, int32_t to)
{
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER)
            forFamily(s, from, to);
}

Spieler* town()
{
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == GM_KIND_STADT)
            return &s;
    return nullptr;
}

void reparent(Spieler& s)
{
    for (ObjektInst* o = gm_FirstObjekt(&s); o; o = gm_NextObjekt(o))
        o->parent = s.id;
}

int kategorie(const GebaeudeInst* g)
{
    return g && g->prot && lpGebaeudePROT ? lpGebaeudePROT[g->prot].kategorie : -1;
}

bool gruppe2(const GebaeudeInst* g)
{
    int k = kategorie(g);
    return k >= 11 && k <= 13;
}

bool istMensch(const Spieler* s)
{
    return s && (s->art == REMOTE_PLAYER || s->art == RELATIVE_PLAYER);
}

void homeCountDown(GebaeudeInst* home)
{
    if (home && kategorie(home) == 1 && home->ext[0] > 0)
        home->ext[0]--;
}

// Drops the crimes the dead person committed, with their evidence.
void dropCrimes(const Spieler& s)
{
    const PolCommandHooks& h = pol_CommandHooks;
    if (!h.straftat)
        return;
    // gm_KillSpieler changes the dead person's kind before it calls this, so a dead REMOTE_PLAYER
    // is not picked here.
    const Spieler* lokal = nullptr;
    for (const Spieler& p : SpielerTab)
        if (p.index != GM_NO_SPIELER && p.art == REMOTE_PLAYER) {
            lokal = &p;
            break;
        }
    bool tellLocal = false;
    for (int i = 0; i < GS_STRAFTATEN; ++i) {
        uint8_t* c = h.straftat(i);
        if (!c || by_GetI32(c + 22) != s.id)
            continue;
        const int32_t crime = by_GetI32(c);
        for (int b = 0; h.beweis && b < GS_BEWEISE; ++b) {
            int32_t* e = h.beweis(b);
            // Cleared evidence holds -1 too, so a crime numbered -1 must not match it.
            if (!e || e[1] != crime || crime == -1)
                continue;
            if (lokal && e[0] == lokal->id && lokal != &s)
                tellLocal = true;
            e[0] = e[1] = -1;
        }
        by_PutI32(c, -1);
        by_PutI32(c + 18, -1);
        by_PutI32(c + 22, -1);
    }
    if (tellLocal && scr_PersonsHooks.notifyCharacter5959)
        scr_PersonsHooks.notifyCharacter5959(s.id);
}

// The requests of a building going to the town: the sale event and the dismissal of
// everyone working there (except the dead owner).
void townTakesOver(const GebaeudeInst& g, const Spieler& stadt, int32_t except)
{
    uint8_t req[HE_REQUEST_BYTES] = {};
    req[4] = 27;
    by_PutI32(req + 8, stadt.id);
    by_PutI32(req + 12, -1);
    req[54] = 2;
    by_PutI32(req + 88, g.id);
    by_PutI32(req + 92, int32_t(eval_GebaeudeWert(const_cast<GebaeudeInst*>(&g), g.zustand)));
    cm_RequestCreateHE(req);
    for (const Spieler& p : SpielerTab) {
        // Compares addresses, so g has to be the entry in lpGebaeudeINST and not a copy. An except
        // of -1 spares nobody who has a valid identifier.
        if (p.index == GM_NO_SPIELER || p.id == except || gm_Arbeitsplatz(&p) != &g)
            continue;
        uint8_t r[HE_REQUEST_BYTES] = {};
        r[4] = 49;
        by_PutI32(r + 8, stadt.id);
        by_PutI32(r + 12, g.id);
        by_PutI32(r + 40, Jetzt.tag);
        by_PutU16(r + 44, Jetzt.stunde);
        by_PutI32(r + 46, Jetzt.minute);
        by_PutI32(r + 50, Jetzt.sekunde);
        r[54] = 1;
        by_PutI32(r + 88, p.id);
        cm_RequestCreateHE(r);
    }
}

// The hook gets the address of a local, valid only during the call. Arguments beyond eight are
// dropped, unused ones stay zero.
void notice(int32_t to, int textId, const int32_t* args, int n, int category, const char* sound, int quick)
{
    if (!he_PersonsHooks.notice)
        return;
    HePersonNotice m{};
    m.to = to;
    m.from = -1;
    m.textId = textId;
    for (int i = 0; i < n && i < 8; ++i)
        m.args[i] = args[i];
    m.argCount = n < 8 ? n : 8;
    m.category = category;
    m.sound = sound;
    m.quickJump = quick;
    he_PersonsHooks.notice(&m);
}

bool betrieb(int k)
{
    return k == 4 || k == 5 || (k >= 7 && k <= 9) || k == 14 || k == 16 || (k >= 18 && k <= 22) ||
           (k >= 29 && k <= 32);
}

}  // namespace

// The table is addressed by index but the hooks by identifier, so this has to run while the record
// still holds its id.
void gm_StopSpielerAktionen(uint16_t index)
{
    Spieler* s = gm_SpielerAt(index);
    if (!s)
        return;
    if (sv_ModelHooks.endPlayerAction)
        sv_ModelHooks.endPlayerAction(s->id);
    if (he_PersonsHooks.clearPersonEvents)
        he_PersonsHooks.clearPersonEvents(s->id);
    if (he_PersonsHooks.endCreditEvents)
        he_PersonsHooks.endCreditEvents(s->id);
    if (pol_PersonsHooks.removeSpieler)
        pol_PersonsHooks.removeSpieler(s->id);
}

// A person can pass through here twice, first with mode 0 and later with mode 1 or 2 to free the
// slot. The steps of dying are then skipped the second time.
void gm_KillSpieler(uint16_t index, int mode)
{
    Spieler* s = gm_SpielerAt(index);
    if (!s)
        return;
    if (s->art != GM_KIND_TOT) {
        s->lebt = 0;
        s->todesTag = static_cast<int16_t>(Jetzt.tag);
        gm_StopSpielerAktionen(index);
        s->art = GM_KIND_TOT;
        dropCrimes(*s);
    }
    gm_FreeObjektListe(gm_ListOf(s));
    if (s->hFigur && ch_ModelHooks.destroy)
        ch_ModelHooks.destroy(s->hFigur);
    s->hFigur = 0;
    homeCountDown(gm_GebaeudeOfHandle(s->hWohnung));
    s->hWohnung = 0;
    s->hArbeit = 0;
    if (mode == 1 || mode == 2) {
        const int32_t id = s->id;
        AnzahlSpieler--;
        // Links to this person are cut first, otherwise relatives would point to an identifier
        // that no record holds.
        replaceInFamilies(id, -1);
        std::memset(s, 0, sizeof *s);
        // Loops over the table recognise a free slot by this mark. Empty identifiers and links are
        // -1, not the zero left by memset.
        s->index = GM_NO_SPIELER;
        s->id = -1;
        s->partner = s->vater = s->mutter = -1;
        for (int i = 0; i < 5; i++)
            s->kinder[i] = -1;
    }
}

// The two records exchange their contents while index, identifier and kind of the player's slot
// stay. With the dead player at index 2, id 5 and the heir at index 7, id 9, index 2 goes on as id
// 5 with the heir's data, and index 7 holds the dead person as id 9. References to the player by
// index or id need no change, apart from the family links.
int gm_InheritSpieler(int32_t deadId, int32_t heirId)
{
    // Both are found before anything changes.
    Spieler* dead = gm_GetSpieler(deadId);
    if (!dead)
        return -1;
    Spieler* heir = gm_GetSpieler(heirId);
    if (!heir || heir == dead)
        return -2;
    // Without a town person these buildings stay with the player, as his other buildings do, since
    // nutzer holds his unchanged index.
    if (Spieler* stadt = town())
        for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
            GebaeudeInst* g = &lpGebaeudeINST[i];
            if (g->prot && g->nutzer == dead->index && gruppe2(g))
                gm_SetBesitzer(g, stadt->index, stadt->index);
        }
    // Has to be taken now: after the exchange this index belongs to the heir's person.
    const int32_t wealth = gm_GetPersonWealth(dead->index);
    if (he_PersonsHooks.expirePersonEvents)
        he_PersonsHooks.expirePersonEvents(dead->id);
    // Both lose their events, because after the exchange each identifier stands for the other
    // person.
    if (he_PersonsHooks.clearPersonEvents) {
        he_PersonsHooks.clearPersonEvents(dead->id);
        he_PersonsHooks.clearPersonEvents(heir->id);
    }
    heir->nummer = dead->nummer;
    if (pol_PersonsHooks.removeSpieler)
        pol_PersonsHooks.removeSpieler(dead->id);
    // The heir's own home loses its resident: he moves into the player's.
    if (heir->hWohnung != dead->hWohnung)
        homeCountDown(gm_GebaeudeOfHandle(heir->hWohnung));

    Spieler n = *heir;
    n.index = dead->index;
    n.id = dead->id;
    n.art = dead->art;
    n.stand = dead->stand;
    n.hWohnung = dead->hWohnung;
    // Profession: a better best code of the line stays with the player's extra record.
    const int line = gm_GetBeruf(heir->beruf);
    if (line == 0) {
        n.beruf = dead->beruf;
    } else if (SpielerExtra* x = gm_GetSpielerExtra(dead)) {
        // Lines from 17 up have no entry and count as 0, which leaves the heir's own profession in
        // n.
        const int best = line < 17 ? x->besterBeruf[line] : 0;
        if (best != 0) {
            if (gm_GetGrad(best) > gm_GetGrad(heir->beruf))
                x->besterBeruf[line] = heir->beruf;
            else
                n.beruf = dead->beruf;
        }
    }
    // Looks: of the same gender the player keeps his model and head icon, else the
    // face set of the new gender.
    if (heir->geschlecht == dead->geschlecht) {
        std::memcpy(n.modell, dead->modell, sizeof n.modell);
        n.kopfIcon = dead->kopfIcon;
    } else if (SpielerModel* set = gm_FindFaceSet(n.geschlecht ? 1 : 0, n.beruf)) {
        // The lookup uses n.beruf, so the profession has to be settled before the looks. Zeroing
        // first and copying one byte less than the field keeps a terminating zero.
        std::memset(n.modell, 0, sizeof n.modell);
        std::memcpy(n.modell, set->name, strnlen(set->name, sizeof n.modell - 1));
        gm_ResolveHeadIcons(set);
        n.kopfIcon = set->kopf[0] == GM_KOPF_NONE ? -1 : set->kopf[0] + GM_KOPF_ICON;
    } else {
        // No face set fits: the model name is emptied, while the icon stays the heir's, as n began
        // as his copy.
        std::memset(n.modell, 0, sizeof n.modell);
    }
    Spieler m = *dead;
    m.index = heir->index;
    m.id = heir->id;
    // A kind other than GM_KIND_TOT lets the gm_KillSpieler call at the end take its steps of
    // dying.
    m.art = INVISIBLE_NPC;
    // The player keeps his home; the dead record holds none.
    m.hWohnung = 0;
    *dead = n;
    *heir = m;
    // From here on dead points to the living player and heir to the dead person. The object lists
    // moved with the contents, so their parent must follow the new identifier.
    reparent(*dead);
    reparent(*heir);
    // The persons changed identifiers, so the links must follow: an heir with id 9 whose vater was
    // 5 is now 5 himself, and his vater becomes 9.
    replaceInFamilies(dead->id, heir->id);
    // Objects of kind 9 are given to the player. This must precede gm_KillSpieler, which frees the
    // list they are read from.
    for (ObjektInst* o = gm_FirstObjekt(heir); o; o = gm_NextObjekt(o))
        if (gm_ObjArt(o->prot) == 9)
            gm_AddObjekt(dead->id, o->prot, o->menge);
    gm_SetI32(heir, 424, wealth);
    gm_SetI32(heir, 404, 4);
    gm_SetI32(heir, 456, 0);
    gm_KillSpieler(heir->index, 0);
    return dead->index;
}

// Everything goes out as requests; the function changes no record itself, and does nothing unless
// dead person, heir and town are all found.
void gm_SettleDeath(int32_t deadId, int32_t heirId)
{
    const Spieler* dead = gm_GetSpieler(deadId);
    const Spieler* heir = gm_GetSpieler(heirId);
    const Spieler* stadt = town();
    if (!dead || !heir || !stadt)
        return;
    const bool heirIsTown = heir == stadt;
    // Burial.
    if (pol_UnitHooks.findFamiliengrab) {
        const int32_t grab = pol_UnitHooks.findFamiliengrab(dead->id);
        if (grab != -1) {
            if (pol_UnitHooks.requestBeisetzung)
                pol_UnitHooks.requestBeisetzung(dead->id, grab);
            if (!heirIsTown && pol_PersonsHooks.grabBesitzer && pol_PersonsHooks.grabBesitzer(grab) == dead->id &&
                pol_PersonsHooks.requestSetGrabBesitzer)
                pol_PersonsHooks.requestSetGrabBesitzer(heir->id, grab);
        }
    }
    // Buildings.
    int32_t liste[GM_MAX_GEBAEUDE];
    int n = 0;
    bool bekam = false;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || g.nutzer != dead->index)
            continue;
        const Spieler* an = gruppe2(&g) ? stadt : heir;
        // This call takes identifiers, unlike gm_SetBesitzer, which gm_InheritSpieler calls with
        // table indices.
        cm_RequestSetBesitzer(g.id, an->id, an->id);
        if (an == heir && !heirIsTown)
            bekam = true;
        // Buildings of categories 11 to 13 and those with flag bit 0 set change owner without a
        // sale event or dismissals.
        if (heirIsTown && !gruppe2(&g) && !(g.flags & 1))
            townTakesOver(g, *stadt, dead->id);
        liste[n++] = g.id;
    }
    // Money.
    const int32_t cash = eval_GetGeld(dead);
    if (!heirIsTown) {
        cm_RequestPayChecked(heir->id, -1, init_StadtIndex, cash);
        int32_t neu = gm_GetI32(heir, 424) + gm_GetPersonWealth(dead->index);
        cm_DeltaBegin(heir, heir->id);
        cm_DeltaAdd(4, 1, 424, &neu);
        // An heir of one of these kinds who received a building is to become PLAYER if the dead
        // person was PLAYER, otherwise NPC.
        if (bekam && (heir->art == AI_NPC || heir->art == USED_PLAYER || heir->art == INVISIBLE_NPC)) {
            uint8_t art = dead->art == PLAYER ? PLAYER : NPC;
            cm_DeltaAdd(1, 1, offsetof(Spieler, art), &art);
        }
        cm_RequestApplyDelta();
    }
    // Messages: the dead person, his cash, the count beyond six and six buildings.
    int32_t args[8] = {dead->id, cash, n > 6 ? n - 6 : 0, -1, -1, -1, -1, -1};
    // Three of the eight arguments are taken, so five buildings fit; slots not filled stay -1.
    for (int i = 0; i < n && i < 5; ++i)
        args[3 + i] = liste[i];
    // One of three cases applies: a human heir is told himself, a player left to the town is
    // announced to the other humans, and otherwise only the first human relative found is told.
    if (istMensch(heir)) {
        notice(heir->id, 7242, args, 3 + (n < 5 ? n : 5), 1535, "_NACHRICHTEN_HS_63", 1);
    } else if (dead->art >= PLAYER && dead->art <= RELATIVE_PLAYER && heirIsTown) {
        for (const Spieler& h : SpielerTab)
            if (h.index != GM_NO_SPIELER && istMensch(&h) && &h != dead)
                notice(h.id, 7245, args, 1, 1534, "_NACHRICHTEN_HS_70", 0);
    } else {
        for (const Spieler& h : SpielerTab) {
            if (h.index == GM_NO_SPIELER || !istMensch(&h))
                continue;
            bool familie = h.partner == dead->id || h.vater == dead->id || h.mutter == dead->id;
            for (int32_t k : h.kinder)
                familie = familie || k == dead->id;
            if (familie) {
                notice(h.id, 7246, args, 1, 1524, "_NACHRICHTEN_HS_63", 0);
                break;
            }
        }
    }
}

int gm_DistributeErbe(int32_t personId, GmErbeBericht* out, int restart)
{
    const Spieler* s = gm_GetSpieler(personId);
    const Spieler* stadt = town();
    // Filled before the checks, so a call that fails still leaves a report with -1 for business
    // and home and a count of 0.
    if (out) {
        std::memset(out, 0, sizeof *out);
        out->person = personId;
        out->credits = 1500;
        out->betrieb = out->wohnung = -1;
    }
    if (!s || !stadt || !lpGebaeudeINST)
        return 0;
    const GebaeudeInst* home = gm_Wohnung(s);
    const GebaeudeInst* best = nullptr;
    float bestWert = 0.0f;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!g->prot || g->besitzer != s->index || !betrieb(kategorie(g)))
            continue;
        float w = eval_GebaeudeWert(g, g->zustand);
        // The first business is taken even at a value of 0; with equal values the earlier one in
        // the table stays.
        if (!best || w > bestWert) {
            best = g;
            bestWert = w;
        }
    }
    int n = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || g.besitzer != s->index || &g == best || &g == home)
            continue;
        const int k = kategorie(&g);
        if (!betrieb(k) && k != 2)
            continue;
        cm_RequestSetBesitzer(g.id, stadt->id, stadt->id);
        townTakesOver(g, *stadt, -1);
        if (out)
            out->abgegeben[out->anzahl++] = g.id;
        ++n;
    }
    if (out) {
        out->betrieb = best ? best->id : -1;
        out->wohnung = home ? home->id : -1;
    }
    // The present cash is read and sent to the town before the person is granted the 1500 credits,
    // the same number as in the report.
    cm_RequestPayChecked(stadt->id, -1, init_StadtIndex, eval_GetGeld(s));
    for (const ObjektInst* o = gm_FirstObjekt(s); o; o = gm_NextObjekt(o))
        cm_RequestRemoveObjekt(s->id, -1, o->id);
    cm_RequestPayChecked(s->id, -1, init_StadtIndex, eval_Credits2Geld(1500, init_StadtIndex));
    if (restart) {
        const int32_t id = s->id;
        uint8_t hundert = 100, null8 = 0;
        uint16_t alter = 16;
        int32_t drei = 3, null32 = 0, minus = -1;
        int16_t tag = 0;
        // Whole-number fields are collected in one delta and sent by cm_RequestSetValues. The
        // entries take addresses, hence the local variables.
        cm_DeltaBegin(s, id);
        cm_DeltaSet(1, 1, offsetof(Spieler, lebt), &hundert);
        cm_DeltaSet(2, 1, offsetof(Spieler, alter), &alter);
        cm_DeltaSet(4, 1, 404, &drei);
        for (int ofs = 408; ofs <= 424; ofs += 4)
            cm_DeltaSet(4, 1, ofs, &null32);
        cm_DeltaSet(1, 1, 432, &null8);
        cm_DeltaSet(1, 1, 433, &null8);
        cm_DeltaSet(4, 1, offsetof(Spieler, partner), &minus);
        cm_DeltaSet(4, 1, offsetof(Spieler, vater), &minus);
        cm_DeltaSet(4, 1, offsetof(Spieler, mutter), &minus);
        for (int i = 0; i < 5; ++i)
            cm_DeltaSet(4, 1, offsetof(Spieler, kinder) + 4 * i, &minus);
        cm_DeltaSet(4, 1, offsetof(Spieler, lebenMod), &null32);
        cm_DeltaSet(4, 1, offsetof(Spieler, krankheit), &null32);
        cm_DeltaSet(2, 1, offsetof(Spieler, todesTag), &tag);
        uint8_t attribute[5] = {};
        cm_DeltaSet(1, 5, offsetof(Spieler, attribut), attribute);
        cm_RequestSetValues();
        const float verfall = 30.0f + 7.0f * rnd_FloatSignedSquare();
        // Float fields are changed by a difference, so each request sends target minus present
        // value: an endLeben of 400 gets 600 added to reach 1000.
        cm_RequestAddFloat(id, offsetof(Spieler, wert124), -s->wert124);
        cm_RequestAddFloat(id, offsetof(Spieler, verfall), verfall - s->verfall);
        cm_RequestAddFloat(id, offsetof(Spieler, endLeben), 1000.0f - s->endLeben);
        cm_RequestAddFloat(id, offsetof(Spieler, lebenVerfall), 1000.0f - s->lebenVerfall);
        cm_RequestAddFloat(id, offsetof(Spieler, wachstum), 12.0f - s->wachstum);
    }
    return n;
}

int gm_CanRemoveSpieler(uint16_t index)
{
    const Spieler* s = gm_SpielerAt(index);
    if (!gm_IsEntbehrlich(s))
        return 0;
    int frei = 0;
    for (const Spieler& p : SpielerTab)
        frei += p.index == GM_NO_SPIELER;
    // With few free slots a dispensable person may go at once: at 31 free the crimes are not
    // looked at, at 32 they are.
    if (frei < 32)
        return 1;
    for (int i = 0; pol_CommandHooks.straftat && i < GS_STRAFTATEN; ++i) {
        const uint8_t* c = pol_CommandHooks.straftat(i);
        // A crime record that names the person at offset 18 and has a nonzero value at offset 37
        // holds him back.
        if (c && by_GetI32(c + 18) == s->id && by_GetI32(c + 37) != 0)
            return 0;
    }
    return 1;
}
