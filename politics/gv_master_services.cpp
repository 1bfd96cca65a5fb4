// The graveyard queries of the graveyard's master, over the graveyard record.
#include "politics/gv_master_services.h"

#include "ai/ai_master_hooks.h"
#include "base/error.h"
#include "base/random.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gv_friedhof.h"

namespace {

constexpr int kUndead = 20;

// A missing record counts as 0 graves, so loops over it end at once.
int graveCount(const GraveyardField* f)
{
    return f ? gv_GraveCount(f->sizeClass) : 0;
}

const Grab* graveAt(const GraveyardField* f, int32_t grave)
{
    return f && f->graves && grave >= 0 && grave < graveCount(f) ? &f->graves[grave] : nullptr;
}

}  // namespace

// Gives -1 when the building has no graveyard record, else 1 or 0. Places of 2 and 1 make a limit
// of 3: two undead workers leave room, three do not. Without a prototype the limit is 0 and there
// is no room.
int gv_HasPlatzFuerUntote(GebaeudeInst* g, int)
{
    if (!gv_Get(g))
        return -1;
    const GebaeudeProt* p = gm_GebProt(g->prot);
    const int limit = p ? int(p->arbeiterPlaetze[0]) + int(p->arbeiterPlaetze[1]) : 0;
    int n = 0;
    for (const Spieler& s : SpielerTab)
        n += s.index != GM_NO_SPIELER && s.art == kUndead && gm_Arbeitsplatz(&s) == g ? 1 : 0;
    return n < limit ? 1 : 0;
}

bool gv_FindBody(GebaeudeInst* g, int32_t* grave, int32_t* body, int32_t* index)
{
    const GraveyardField* f = gv_Get(g);
    const int n = graveCount(f);
    if (n <= 0 || !f->graves)
        return false;
    // The walk wraps around so that each grave is tried once: with 10 graves and start 7 it runs
    // 7, 8, 9, 0 to 6.
    const int start = rnd_Int(n);
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        const Grab& gr = f->graves[i];
        if (!gr.firstBody || gr.section < 0 || gr.section > 3 || !f->sections[gr.section])
            continue;
        // The body's index is its distance from this pointer, which needs the section's bodies to
        // lie in one array. Without a first body the place within the grave is used instead.
        const Toter* sectionFirst = f->sections[gr.section]->firstBody;
        for (int b = 0; b < gv_BodiesPerGrave(gr.section); ++b) {
            const Toter& t = gr.firstBody[b];
            if (t.personId == -1)
                continue;
            *grave = i;
            *body = t.personId;
            *index = sectionFirst ? int32_t(&t - sectionFirst) : b;
            return true;
        }
    }
    return false;
}

int gv_RequestErweckung(GebaeudeInst*, int32_t, int32_t, int32_t, int)
{
    err_LogText("gv_RequestErweckung(): raising the dead is not built yet; nobody is raised");
    return -1;
}

// The limit itself is excluded, and on equal care the lower number wins: cares 30, 12, 12 with
// limit 20 give grave 1.
int32_t gv_FindVerwahrlostesGrab(GebaeudeInst* g, int limit)
{
    const GraveyardField* f = gv_Get(g);
    int32_t best = -1;
    for (int i = 0; i < graveCount(f) && f->graves; ++i) {
        const Grab& gr = f->graves[i];
        if (gr.ownerId == -1 || int(gr.care) >= limit)
            continue;
        if (best < 0 || gr.care < f->graves[best].care)
            best = i;
    }
    return best;
}

int32_t gv_GetGraveIndex(GebaeudeInst* g, int32_t grave)
{
    const GraveyardField* f = gv_Get(g);
    const Grab* gr = graveAt(f, grave);
    if (!gr || gr->section < 0 || gr->section > 3 || !f->sections[gr->section])
        return -1;
    // If the section starts at grave 40, grave 43 has index 3.
    return int32_t(gr - f->sections[gr->section]);
}

int32_t gv_FindGrabOfBesitzer(int32_t personId)
{
    // Unowned graves carry ownerId -1, so searching for -1 would match one of them.
    if (personId == -1 || !lpGebaeudeINST)
        return -1;
    // The first match in building order wins, and the result does not say which graveyard it is
    // in.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const GraveyardField* f = lpGebaeudeINST[i].prot ? gv_Get(&lpGebaeudeINST[i]) : nullptr;
        for (int k = 0; f && f->graves && k < graveCount(f); ++k)
            if (f->graves[k].ownerId == personId)
                return k;
    }
    return -1;
}

void gv_InstallMasterServices()
{
    AiMasterHooks& h = ai_MasterHooks;
    h.roomForUndead = [](GebaeudeInst* g) { return gv_HasPlatzFuerUntote(g, 0); };
    h.findBody = gv_FindBody;
    h.raise = gv_RequestErweckung;
    h.neglectedGrave = gv_FindVerwahrlostesGrab;
    h.graveIndex = gv_GetGraveIndex;
}
