// Removal of persons and the takeover of a dead player by his heir.
#include "world/gm_removal.h"

#include <cstring>

#include "characters/ch_model_hooks.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

void forFamily(Spieler& s, int32_t from, int32_t to)
{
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

}  // namespace

void gm_KillSpieler(uint16_t index, int mode)
{
    Spieler* s = gm_SpielerAt(index);
    if (!s)
        return;
    if (s->art != GM_KIND_TOT) {
        s->lebt = 0;
        s->todesTag = static_cast<int16_t>(Jetzt.tag);
        s->art = GM_KIND_TOT;
    }
    gm_FreeObjektListe(gm_ListOf(s));
    if (s->hFigur && ch_ModelHooks.destroy)
        ch_ModelHooks.destroy(s->hFigur);
    s->hFigur = 0;
    GebaeudeInst* home = gm_GebaeudeOfHandle(s->hWohnung);
    if (home && home->prot && lpGebaeudePROT[home->prot].kategorie == 1 && home->ext[0] > 0)
        home->ext[0]--;
    s->hWohnung = 0;
    s->hArbeit = 0;
    if (mode == 1 || mode == 2) {
        const int32_t id = s->id;
        AnzahlSpieler--;
        replaceInFamilies(id, -1);
        std::memset(s, 0, sizeof *s);
        s->index = GM_NO_SPIELER;
        s->id = -1;
        s->partner = s->vater = s->mutter = -1;
        for (int i = 0; i < 5; i++)
            s->kinder[i] = -1;
    }
}

int gm_InheritSpieler(int32_t deadId, int32_t heirId)
{
    Spieler* dead = gm_GetSpieler(deadId);
    if (!dead)
        return -1;
    Spieler* stadt = town();
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!g->prot || g->nutzer != dead->index || !stadt)
            continue;
        int k = lpGebaeudePROT[g->prot].kategorie;
        if (k >= 11 && k <= 13)
            gm_SetBesitzer(g, stadt->index, stadt->index);
    }
    const int32_t wealth = gm_GetPersonWealth(dead->index);
    Spieler* heir = gm_GetSpieler(heirId);
    if (!heir || heir == dead)
        return -2;
    heir->nummer = dead->nummer;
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
        const int best = line < 17 ? x->besterBeruf[line] : 0;
        if (best != 0) {
            if (gm_GetGrad(best) > gm_GetGrad(heir->beruf))
                x->besterBeruf[line] = heir->beruf;
            else
                n.beruf = dead->beruf;
        }
    }
    // Looks: of the same gender the player keeps his model and head icon.
    if (heir->geschlecht == dead->geschlecht) {
        std::memcpy(n.modell, dead->modell, sizeof n.modell);
        n.kopfIcon = dead->kopfIcon;
    }
    Spieler m = *dead;
    m.index = heir->index;
    m.id = heir->id;
    m.art = INVISIBLE_NPC;
    m.hWohnung = 0;
    *dead = n;
    *heir = m;
    reparent(*dead);
    reparent(*heir);
    replaceInFamilies(dead->id, heir->id);
    for (ObjektInst* o = gm_FirstObjekt(heir); o; o = gm_NextObjekt(o))
        if (gm_ObjArt(o->prot) == 9)
            gm_AddObjekt(dead->id, o->prot, o->menge);
    gm_SetI32(heir, 424, wealth);
    gm_SetI32(heir, 404, 4);
    gm_SetI32(heir, 456, 0);
    gm_KillSpieler(heir->index, 0);
    return dead->index;
}
