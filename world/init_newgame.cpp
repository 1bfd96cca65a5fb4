// The population of a new game, requested command by command. Values are drawn into
// locals one at a time, in the order the set-up draws them: every machine that runs
// it under the same seed puts the same commands.
#include "world/init_newgame.h"

#include <cstdio>
#include <cstring>

#include "world/hooks/main_setup_hooks.h"
#include "base/error.h"
#include "base/random.h"
#include "base/timebase.h"
#include "world/hooks/he_setup_hooks.h"
#include "world/hooks/pol_setup_hooks.h"
#include "world/hooks/lc_setup_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_figure.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/init_stadt.h"
#include "world/save/ls_file.h"

// Professions offered to computer rivals. init_NewGame() works on a copy in which 0 marks a taken
// entry, so a real entry must not be 0.
const int init_GegnerBerufe[8] = {24, 39, 51, 63, 69, 75, 18, 6};
// Starting money in credits, indexed by a rival's level 0-4.
const int init_GegnerGeld[5] = {500, 750, 1000, 20000, 40000};
// Added to each of a rival's five attributes, by level. Level 2 adds nothing, which is why
// init_CreateGegner() skips it.
const int init_GegnerAttribut[5] = {-31, -21, 0, 42, 84};
// Walked as a ring by init_RatsBerufe(); a change of length needs the 15 there changed in both
// places.
const int init_RatsBerufListe[15] = {24, 39, 51, 63, 69, 18, 57, 6, 12, 30, 75, 94, 88, 81, 45};
// Indexed by amtStufe(), which is clamped to 0-9 to fit these ten entries.
const int init_StandBasis[10] = {1, 3, 3, 4, 4, 5, 6, 7, 7, 7};
// Credits by amtStufe(). The amount paid runs from this value to just under one and a half times
// it.
const int init_RatsGeld[10] = {1000, 10000, 10000, 20000, 20000, 40000, 50000, 60000, 80000, 100000};
// Decides by category how init_Betriebe() treats a building. 0: goes to the town when unused. 1:
// gets a new master when unused, up to two per category. 2: staffed when an NPC or rival uses it;
// categories 11-13 and 16 have their own steps. 3: none of these.
const int8_t init_Betriebswert[INIT_KATEGORIEN] = {
    0, 0, 3, 0, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 1, 0, 2, 1,
    1, 1, 1, 1, 1, 0, 0, 0, 0, 3, 3, 1, 0, 1, 1, 0,
};

namespace {

// MAX_MEISTER limits only how many new masters are remembered for a home; further masters are
// still created and paid.
enum { MAX_MEISTER = 16, STADT_KASSE = 480000 };

// Set by init_NewGame() and read by credits(), geben() and zahlen(), so the other set-up functions
// rely on it having run first.
int s_city;
// The value of cm_RequCount when the set-up began.
int s_firstCount;
// Businesses handed out so far per category; init_Betriebe() clears it and stops giving out
// masters at two.
int s_counter[INIT_KATEGORIEN];

int32_t credits(int32_t c)
{
    return eval_Credits2Geld(c, s_city);
}

// Prefers the loaded town person if its record is in use, then the hook, and gives -1 when there
// is neither.
int32_t stadtId()
{
    return ls_StadtPerson && ls_StadtPerson->index != GM_NO_SPIELER ? ls_StadtPerson->id
           : gm_Hooks.stadtPerson                                 ? gm_Hooks.stadtPerson()
                                                                  : -1;
}

int kategorie(const GebaeudeInst* g)
{
    return g ? gm_GebKategorie(g->prot) : -1;
}

// A building without a known category counts as 3, the value that none of the filling steps picks.
// A result other than 3 therefore proves that the category is a valid table index.
int wert(const GebaeudeInst* g)
{
    int k = kategorie(g);
    return k >= 0 && k < INIT_KATEGORIEN ? init_Betriebswert[k] : 3;
}

void count(const GebaeudeInst* g)
{
    int k = kategorie(g);
    if (k >= 0 && k < INIT_KATEGORIEN)
        s_counter[k]++;
}

// Reads the result of a finished command, so wait for the slot or its batch first. Null when the
// command did not yield a person.
Spieler* person(int slot)
{
    return cm_GetCmdResultKind(slot) == CM_RESULT_PERSON ? static_cast<Spieler*>(cm_GetCmdResult(slot)) : nullptr;
}

GebaeudeInst* building(int slot)
{
    return cm_GetCmdResultKind(slot) == CM_RESULT_BUILDING ? static_cast<GebaeudeInst*>(cm_GetCmdResult(slot))
                                                           : nullptr;
}

// The callers in a batch pass -2 as to, directly after a create request, because the new person's
// id is not known until the batch has run.
int geben(int32_t to, int prot, int32_t menge)
{
    return cm_RequestSellObjekt(to, -1, prot, menge, s_city, 0);
}

int zahlen(int32_t to, int32_t amount)
{
    return cm_RequestPayChecked(to, -1, s_city, amount);
}

// platz selects the entry of the prototype's worker codes; without a prototype the code is 0.
int arbeiter(GebaeudeInst* g, int platz)
{
    const GebaeudeProt* p = gm_GebProt(g->prot);
    return cm_RequestCreateNpc(g->id, DUMMY_NPC, p ? p->arbeiterCode[platz] : 0, 0);
}

// The workers of a business by its category.
void betriebsArbeiter(GebaeudeInst* g)
{
    int k = kategorie(g);
    // Categories 5 and 9 get no worker, 4, 16 and 19 get two, the others one.
    if (k == 9 || k == 5)
        return;
    arbeiter(g, 0);
    if (k == 4 || k == 16 || k == 19)
        arbeiter(g, 1);
}

// Takes the lowest index with this prototype and no user; null when none is left.
GebaeudeInst* ersterFreier(int prot)
{
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; i++)
        if (lpGebaeudeINST[i].prot == prot && lpGebaeudeINST[i].nutzer == GM_NO_SPIELER)
            return &lpGebaeudeINST[i];
    return nullptr;
}

// A home: near the building the person uses, else the first free one.
GebaeudeInst* heim(const Spieler* s, int erst, int zweit)
{
    // An office building does not count as a workplace, so its user is housed like a person
    // without one.
    GebaeudeInst* u = gm_FindGebaeude(1, GM_GFIND_USER, int32_t(s->index));
    if (u && gm_IsAmtsgebaeude(u))
        u = nullptr;
    GebaeudeInst* h = nullptr;
    if (u) {
        h = gm_FindNaechstesFreiesGebaeude(u, erst);
        if (!h)
            h = gm_FindNaechstesFreiesGebaeude(u, zweit);
    }
    // Without positions (no 3D scene) the nearest search finds nothing: the first
    // free home then, as for a person without workplace.
    if (!h)
        h = ersterFreier(erst);
    if (!h)
        h = ersterFreier(zweit);
    return h;
}

// Waits for the change of owner, the later of the two requests. heim() picks homes by their
// missing user, so the next search must not start before this one is settled.
bool einziehen(const Spieler* s, GebaeudeInst* h)
{
    cm_RequestSetWohnung(s->id, h->id);
    return init_WaitSlot(cm_RequestSetBesitzer(h->id, s->id, s->id));
}

void progress(int p)
{
    if (main_SetupHooks.setLoadingProgress)
        main_SetupHooks.setLoadingProgress(p);
}

// Clamped to 0-9 because the result indexes init_StandBasis and init_RatsGeld. Without the hooks
// every office counts as level 0.
int amtStufe(int amt)
{
    int typ = pol_SetupHooks.amtTypOfNummer ? pol_SetupHooks.amtTypOfNummer(amt) : -1;
    int l = typ >= 0 && gm_Hooks.amtStufe ? gm_Hooks.amtStufe(typ) : 0;
    return l < 0 ? 0 : l > 9 ? 9 : l;
}

// Opens a delta of its own when there is no hook, so it must not be called between another
// cm_DeltaBegin() and its request.
void setAlter(Spieler* s, int alter)
{
    if (gm_Hooks.setAlter) {
        gm_Hooks.setAlter(s, alter);
        return;
    }
    const uint16_t a = uint16_t(alter);
    cm_DeltaBegin(s, s->id);
    cm_DeltaAdd(2, 1, 10, &a);
    cm_RequestApplyDelta();
}

void deltaU8(Spieler* s, int offset, uint8_t v)
{
    cm_DeltaBegin(s, s->id);
    cm_DeltaAdd(1, 1, offset, &v);
    cm_RequestApplyDelta();
}

// Gives -1 when there is no office number or no hook, and then requests nothing.
int besetzen(int amt, const Spieler* s)
{
    return amt >= 0 && pol_SetupHooks.requestBesetzen ? pol_SetupHooks.requestBesetzen(amt, s->id) : -1;
}

// The product's ingredients of one batch: (prototype, amount) pairs, up to four.
int zutaten(const ObjektProt* p, int prot[4], int menge[4])
{
    int n = 0;
    // 0 ends the list and 0xFFFF is a gap to skip, so the output is packed: entries {12, 0xFFFF,
    // 30, 0} give two pairs, for 12 and 30. A null prototype gives none.
    for (int i = 0; p && i < 4; i++) {
        if (p->zutat[i] == 0)
            break;
        if (p->zutat[i] == 0xFFFF)
            continue;
        prot[n] = p->zutat[i];
        menge[n] = p->zutatMenge[i];
        n++;
    }
    return n;
}

}  // namespace

// Commands requested since the last init_NewGame() began.
int init_NewGameCommands()
{
    return cm_RequCount - s_firstCount;
}

int init_NewGame(int city)
{
    s_city = city;
    s_firstCount = cm_RequCount;
    // Seeds only outside a network game; in a network game the generator goes on from its present
    // state.
    if (!cm_IsNetworkGame())
        rnd_Seed(main_SetupHooks.newGameSeed ? main_SetupHooks.newGameSeed() : tb_Milliseconds());
    init_StartBevoelkerung();
    // A city index outside the table gives 0, hence no rivals. Otherwise rivals fill what the
    // humans leave: maxPlayer 6 with 2 humans gives k = 4.
    const int max = city >= 0 && city < INIT_STAEDTE ? CityTab[city].maxPlayer : 0;
    const int k = max - init_Spiel.menschen;
    if (k > 0) {
        int liste[8];
        std::memcpy(liste, init_GegnerBerufe, sizeof liste);
        // Only 18 is offered. The first rival takes it, and further ones keep it too, since
        // init_CreateGegner() repeats the last profession once the list is empty.
        if (init_Spiel.gameMode & INIT_MODE_TUTORIAL) {
            std::memset(liste, 0, sizeof liste);
            liste[0] = 18;
        } else {
            // Strikes out the professions of the human players, one entry per person, so that
            // rivals get different ones as long as the list lasts.
            for (const Spieler& s : SpielerTab) {
                if (s.index == GM_NO_SPIELER || (s.art != REMOTE_PLAYER && s.art != RELATIVE_PLAYER))
                    continue;
                for (int& b : liste)
                    if (b == s.beruf) {
                        b = 0;
                        break;
                    }
            }
        }
        init_CreateGegner(k, 8, liste);
    }
    // Must follow the rivals: it collects the players from SpielerTab at its start and gives each
    // a business.
    init_Betriebe();
    GebaeudeInst* rathaus = gm_GetCityBuilding(1);
    if (!rathaus)
        return 1;
    // The town's starting money goes to object 277 inside the town hall. Without a town hall or
    // this object the step is skipped and the result is still 1.
    if (ObjektInst* kasse = gm_FindInBaum(gm_FirstObjekt(rathaus), 277))
        init_WaitSlot(cm_RequestPay(kasse->id, -1, s_city, STADT_KASSE));
    return 1;
}

void init_StartBevoelkerung()
{
    // The value is thrown away, but the draw moves the generator on. Removing it would shift every
    // later value under the same seed.
    rnd_Draw();
    for (int i = 0; i < 16; i++) {
        Spieler& s = SpielerTab[i];
        if (s.index == GM_NO_SPIELER || s.art > NPC)
            continue;
        // 10 to 299 credits.
        const int32_t amount = credits(rnd_Int(290) + 10);
        cm_DeltaBegin(&s, s.id);
        cm_DeltaAddRaw(4, 1, 428, &amount);
        cm_RequestApplyDelta();
    }
    cm_BeginBatch();
    int k1 = cm_RequestCreateChr(12, -1, -1, 18, -1, 0, 0, 0);
    int k2 = cm_RequestCreateChr(12, -1, -1, 18, -1, 0, 0, 0);
    cm_EndBatch();
    // The slots hold their persons only after the batch is finished, so the results are read after
    // this wait.
    init_WaitBatch();
    Spieler* richter[2] = {person(k1), person(k2)};
    cm_BeginBatch();
    for (int f = 0; f < 2; f++) {
        if (!richter[f])
            continue;
        // The first person gets 0 in byte 12, the second 1, in the same order as the two globals
        // below.
        deltaU8(richter[f], 12, uint8_t(f));
    }
    cm_EndBatch();
    init_WaitBatch();
    // If the creation failed, the global keeps its earlier value.
    if (richter[0])
        gm_RichterKatholisch = richter[0];
    if (richter[1])
        gm_RichterEvangelisch = richter[1];

    cm_BeginBatch();
    for (int i = 0; i < 8; i++) {
        // Drawn as separate statements because C++ leaves the evaluation order of call arguments
        // open; two draws inside the call could swap. This gives professions 4-6 and ages 16-23.
        const int beruf = 4 + rnd_Int(3);
        const int alter = 16 + rnd_Int(8);
        cm_RequestCreateChr(DUMMY_NPC, -1, -1, alter, -1, beruf, 0, 0);
    }
    cm_EndBatch();
    init_WaitBatch();

    cm_BeginBatch();
    for (int i = 0; i < 8; i++) {
        const int alter = 16 + rnd_Int(8);
        cm_RequestCreateChr(11, -1, -1, alter, -1, 0, 19, 0);
        // Addressed to -2 and put directly behind its create request, as the person's id is not
        // yet known here.
        geben(-2, 340, 1);
    }
    cm_EndBatch();
    init_WaitBatch();
}

// Creates k rivals with professions from the n entries of liste. Taken entries are set to 0 in the
// caller's array, so pass a copy of a constant table.
void init_CreateGegner(int k, int n, int* liste)
{
    if (n < 1 || !liste)
        return;
    int start = rnd_Int(n);
    // With n = 8 both strides reach every entry: start 2 and step 3 visit 2, 5, 0, 3, 6, 1, 4, 7.
    // A length divisible by 3 would leave entries out with step 3.
    const int step = rnd_Int(2) != 0 ? 1 : 3;
    struct Gegner {
        int slot;
        int d;
    };
    Gegner g[GM_MAX_SPIELER];
    int made = 0;
    int beruf = 0;
    cm_BeginBatch();
    for (int i = 0; i < k && made < GM_MAX_SPIELER; i++) {
        int pos = start;
        // Starts at the entry taken last, which is now 0, and so moves on to the next free one.
        // When none is left, beruf keeps its last value and the rival repeats it.
        for (int t = 0; t < n; t++, pos = (pos + step) % n) {
            if (liste[pos] != 0) {
                beruf = liste[pos];
                liste[pos] = 0;
                start = pos;
                break;
            }
        }
        // Levels are set for seven rivals; any further one gets level 2. The clamp keeps d inside
        // the five-entry tables.
        int d = i < 7 ? init_Spiel.gegner[i] : 2;
        d = d < 0 ? 0 : d > 4 ? 4 : d;
        // Slot and level are kept together because the attributes can be changed only once the
        // person exists, after the batch.
        g[made++] = {cm_RequestCreateChr(PLAYER, -1, -1, 16, -1, beruf, 0, 2), d};
        zahlen(-2, credits(init_GegnerGeld[d]));
    }
    cm_EndBatch();
    init_WaitBatch();
    cm_BeginBatch();
    for (int i = 0; i < made; i++) {
        Spieler* s = person(g[i].slot);
        if (!s || g[i].d == 2)
            continue;
        uint8_t a[5];
        for (int j = 0; j < 5; j++) {
            // The sum is limited to 0-252 before it goes into a byte: 10 at level 0 gives -21,
            // stored as 0, and 200 at level 4 gives 284, stored as 252.
            int v = s->attribut[j] + init_GegnerAttribut[g[i].d];
            a[j] = uint8_t(v < 0 ? 0 : v > 252 ? 252 : v);
        }
        cm_DeltaBegin(s, s->id);
        cm_DeltaSet(1, 5, 128, a);
        cm_RequestSetValues();
    }
    cm_EndBatch();
    init_WaitBatch();
}

void init_Betriebe()
{
    std::memset(s_counter, 0, sizeof s_counter);
    const int32_t stadt = stadtId();
    // The players are listed before any request below adds persons to the table. At most eight are
    // handled.
    uint16_t spieler[8];
    int anzahl = 0;
    for (const Spieler& s : SpielerTab)
        if (anzahl < 8 && s.index != GM_NO_SPIELER && gm_IsPlayerKind(s.art))
            spieler[anzahl++] = s.index;

    for (int p = 0; p < anzahl; p++) {
        Spieler* s = gm_SpielerAt(spieler[p]);
        if (!s)
            continue;
        GebaeudeInst* gefunden = nullptr;
        // Takes the first unused building whose master codes contain the player's profession.
        // Profession 0 skips the search, as it would match an empty code entry.
        for (int i = 0; s->beruf && lpGebaeudeINST && i < GM_MAX_GEBAEUDE && !gefunden; i++) {
            GebaeudeInst* g = &lpGebaeudeINST[i];
            const GebaeudeProt* pr = g->prot ? gm_GebProt(g->prot) : nullptr;
            if (!pr || g->nutzer != GM_NO_SPIELER)
                continue;
            for (uint8_t code : pr->meisterCode)
                if (code == s->beruf)
                    gefunden = g;
        }
        if (gefunden) {
            // The wait has to come first: init_SpielerBetrieb() reads the building's user to
            // decide on money and workers.
            init_WaitSlot(cm_RequestSetBesitzer(gefunden->id, s->id, s->id));
            init_SpielerBetrieb(gefunden);
            count(gefunden);
            continue;
        }
        // No existing building fits, so one is built on the first free plot for this kind. If the
        // hooks, the kind name or a plot are missing, the player stays without a business.
        const int w = gm_GetBerufNummer(s->beruf);
        char art[64] = "";
        if (!w || !lc_SetupHooks.gebaeudeKindName || !lc_SetupHooks.gebaeudeKindName(w, art) || !art[0])
            continue;
        uint32_t plaetze[256];
        int n = lc_SetupHooks.collectFreeBauplaetze ? lc_SetupHooks.collectFreeBauplaetze(art, plaetze, 256) : 0;
        if (n <= 0)
            continue;
        float local[3] = {0, 0, 0}, pos[4] = {0, 0, 0, 0}, dir[3] = {0, 0, 0};
        if (d3_ModelHooks.localPosition)
            d3_ModelHooks.localPosition(plaetze[0], local);
        uint32_t parent = d3_ModelHooks.nodeParent ? d3_ModelHooks.nodeParent(plaetze[0]) : 0;
        // The local position stands unless the plot has a parent node and the hook can convert it
        // to world coordinates.
        std::memcpy(pos, local, sizeof local);
        if (parent && d3_ModelHooks.objectToWorld)
            d3_ModelHooks.objectToWorld(parent, local, pos);
        dir[1] = lc_SetupHooks.objectYaw ? lc_SetupHooks.objectYaw(plaetze[0]) : 0.0f;
        int slot = cm_RequestCreateGeb(s->id, w, pos, dir);
        init_WaitSlot(slot);
        if (GebaeudeInst* neu = building(slot))
            init_SpielerBetrieb(neu);
    }
    progress(85);

    for (int p = 0; p < anzahl; p++) {
        Spieler* s = gm_SpielerAt(spieler[p]);
        if (!s)
            continue;
        // A PLAYER looks for prototype 5 first and then 4, the other player kinds the other way
        // round.
        const int erst = s->art == PLAYER ? 5 : 4;
        GebaeudeInst* h = heim(s, erst, erst == 5 ? 4 : 5);
        // heim() has tried both prototypes over the whole table, so a failure means that the
        // remaining players would find nothing either.
        if (!h)
            break;
        einziehen(s, h);
    }
    progress(90);

    // Gives one unused building of each of the categories 11, 12 and 13 to the town, with a master
    // and two workers.
    for (int k = 11; k <= 13; k++) {
        GebaeudeInst* g = gm_FindGebaeude(1, GM_GFIND_KATEGORIE, int32_t(k));
        // gm_FindNextGebaeude() takes no arguments and continues the search begun above, so no
        // other building search may come between the two.
        while (g && g->nutzer != GM_NO_SPIELER)
            g = gm_FindNextGebaeude();
        if (!g)
            continue;
        const GebaeudeProt* pr = gm_GebProt(g->prot);
        const int32_t v = int32_t(eval_GebaeudeWert(g, 100));
        // Two 32-bit values, the building's value and its double: 3000 gives {3000, 6000}.
        const int32_t vv[2] = {v, 2 * v};
        cm_DeltaBegin(g, g->id);
        cm_DeltaAdd(4, 2, 101, vv);
        cm_RequestApplyDelta();
        cm_RequestSetBesitzer(g->id, stadt, stadt);
        cm_RequestCreateNpc(g->id, MEISTER_NPC, pr->arbeiterCode[1], pr->meisterCode[0]);
        arbeiter(g, 0);
        arbeiter(g, 0);
        init_WaitSlot(geben(g->id, 309, 1));
        count(g);
    }
    progress(95);

    {
        // The first unused building of category 16 gets a person of its own. If the creation
        // fails, the owner is left alone, but workers and object are still requested.
        GebaeudeInst* g = gm_FindGebaeude(1, GM_GFIND_KATEGORIE, int32_t(16));
        while (g && g->nutzer != GM_NO_SPIELER)
            g = gm_FindNextGebaeude();
        if (g) {
            const GebaeudeProt* pr = gm_GebProt(g->prot);
            int slot = cm_RequestCreateNpc(g->id, POLITICIAN_NPC, pr->arbeiterCode[1], 45);
            init_WaitSlot(slot);
            if (Spieler* m = person(slot))
                cm_RequestSetBesitzer(g->id, m->id, m->id);
            arbeiter(g, 0);
            arbeiter(g, 1);
            init_WaitSlot(geben(g->id, 309, 1));
            count(g);
        }
    }

    // Homes are handed out only after all masters exist, so their ids are kept until then.
    int32_t meister[MAX_MEISTER];
    int gemerkt = 0;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        const GebaeudeProt* pr = g->prot ? gm_GebProt(g->prot) : nullptr;
        // The order of the tests matters: wert(g) == 1 proves a valid category, and only then may
        // it index s_counter. Players' buildings counted above use up part of the two per
        // category.
        if (!pr || g->nutzer != GM_NO_SPIELER || wert(g) != 1 || s_counter[kategorie(g)] >= 2)
            continue;
        int a = 0;
        // Takes the last non-zero of the six master codes: {24, 25, 26, 0, 0, 0} gives 26. The
        // other steps use the first code instead.
        for (int m = 5; m >= 0 && !a; m--)
            a = pr->meisterCode[m];
        cm_BeginBatch();
        int slot = cm_RequestCreateNpc(g->id, POLITICIAN_NPC, pr->arbeiterCode[1], a);
        init_WaitSlot(slot);
        Spieler* m = person(slot);
        if (m) {
            cm_RequestSetBesitzer(g->id, m->id, m->id);
            zahlen(m->id, credits(3000));
            if (gemerkt < MAX_MEISTER)
                meister[gemerkt++] = m->id;
        }
        betriebsArbeiter(g);
        geben(g->id, 309, 1);
        // A category 5 master gets this on top of the 3000, so 9000 credits together.
        if (m && kategorie(g) == 5)
            zahlen(m->id, credits(6000));
        init_Betrieb(g);
        cm_EndBatch();
        init_WaitBatch();
        count(g);
    }

    // Set once no home is left. From then on nobody searches again, and each remaining master is
    // paid the value of prototype 4 instead.
    bool ohne = false;
    for (int i = 0; i < gemerkt; i++) {
        Spieler* m = gm_GetSpieler(meister[i]);
        if (!m)
            continue;
        GebaeudeInst* h = ohne ? nullptr : heim(m, 5, 4);
        if (!h) {
            ohne = true;
            init_WaitSlot(zahlen(m->id, credits(int32_t(eval_GebaeudePrototypWert(4)))));
            continue;
        }
        einziehen(m, h);
    }

    cm_BeginBatch();
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        const GebaeudeProt* pr = g->prot ? gm_GebProt(g->prot) : nullptr;
        if (!pr)
            continue;
        const Spieler* u = gm_SpielerAt(g->nutzer);
        // Staffs businesses used by an NPC or a computer rival. Those of human players and of the
        // masters created above, who are POLITICIAN_NPC, do not pass this test.
        if (u && (wert(g) == 1 || wert(g) == 2) && (u->art == NPC || u->art == PLAYER)) {
            betriebsArbeiter(g);
            cm_RequestCreateNpc(g->id, MEISTER_NPC, pr->arbeiterCode[1], pr->meisterCode[0]);
            geben(g->id, 309, 1);
            init_Betrieb(g);
        } else if (g->nutzer == GM_NO_SPIELER && wert(g) == 0) {
            cm_RequestSetBesitzer(g->id, stadt, stadt);
        }
    }
    cm_EndBatch();
    init_WaitBatch();

    // Comes after the businesses because the council takes its first members from the persons of
    // kinds POLITICIAN_NPC to NPC already in the table.
    init_Stadtrat();
    if (gm_Hooks.sendCityStats)
        gm_Hooks.sendCityStats();

    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        // Tests the owner, where the steps above test the user. Prototypes 68 to 70 are left
        // without an owner.
        if (!g->prot || g->besitzer != GM_NO_SPIELER || g->prot == 68 || g->prot == 69 || g->prot == 70)
            continue;
        // A raw request block filled by offset, all other bytes 0. It carries the town person at
        // 8, the building's id at 88 and its value in its present condition at 92.
        uint8_t req[HE_REQUEST_BYTES] = {};
        req[4] = 27;
        gm_SetI32(req, 8, stadt);
        gm_SetI32(req, 12, -1);
        req[54] = 2;
        gm_SetI32(req, 88, g->id);
        gm_SetI32(req, 92, int32_t(eval_GebaeudeWert(g, int8_t(g->zustand))));
        cm_RequestSetBesitzer(g->id, stadt, stadt);
        cm_RequestCreateHE(req);
    }

    // In scenario 5 only the first REMOTE_PLAYER in the table gets this request; the loop ends
    // after it.
    if (pol_SetupHooks.historyScenario && pol_SetupHooks.historyScenario() == 5) {
        for (const Spieler& s : SpielerTab) {
            if (s.index == GM_NO_SPIELER || s.art != REMOTE_PLAYER)
                continue;
            uint8_t req[HE_REQUEST_BYTES] = {};
            req[4] = 76;
            gm_SetI32(req, 8, s.id);
            gm_SetI32(req, 12, s.id);
            std::memcpy(req + 40, &Jetzt, sizeof Jetzt);
            req[54] = 1;
            cm_RequestCreateHE(req);
            break;
        }
    }

    // Called in the order listed; a hook that is not set is skipped.
    for (void (*f)() : {he_SetupHooks.ensureImmigration, he_SetupHooks.ensureBard, he_SetupHooks.ensureEvent122,
                        he_SetupHooks.ensureServices})
        if (f)
            f();

    // The test relies on the numeric order of the person kinds: all from POLITICIAN_NPC to
    // RELATIVE_PLAYER take part.
    auto beziehung = [](const Spieler& s) { return s.index != GM_NO_SPIELER && s.art >= POLITICIAN_NPC && s.art <= RELATIVE_PLAYER; };
    // Visits each pair once (r > p) and requests both directions, each with its own draw from -32
    // to 31.
    for (int p = 0; p < GM_MAX_SPIELER - 1; p++) {
        if (!beziehung(SpielerTab[p]))
            continue;
        int n = 0, last = -1;
        for (int r = p + 1; r < GM_MAX_SPIELER; r++) {
            if (!beziehung(SpielerTab[r]))
                continue;
            const int hin = rnd_Int(64) - 32;
            cm_RequestChangeRelation(SpielerTab[p].id, SpielerTab[r].id, hin, 0);
            const int her = rnd_Int(64) - 32;
            last = cm_RequestChangeRelation(SpielerTab[r].id, SpielerTab[p].id, her, 0);
            n += 2;
            // n grows by two per pair, so this waits after every fifth pair, which limits the
            // relation requests pending at once to ten.
            if (n % 10 == 0)
                init_WaitSlot(last);
        }
        // Waits for what is left of this person's requests before the next person starts.
        if (last >= 0)
            init_WaitSlot(last);
    }
}

// First equipment of a player's business. The change of owner must be finished, since the
// building's user is read here; each path for a valid building ends in init_Betrieb().
void init_SpielerBetrieb(GebaeudeInst* b)
{
    if (!b)
        return;
    const int k = kategorie(b);
    const GebaeudeProt* pr = gm_GebProt(b->prot);
    const Spieler* user = gm_SpielerAt(b->nutzer);
    // Category 9 gets object 310 and 500 credits for its user, and no worker.
    if (k == 9) {
        geben(b->id, 310, 1);
        if (user)
            zahlen(user->id, credits(500));
        init_Betrieb(b);
        return;
    }
    if (k != 4 && k != 16 && k != 19)
        geben(b->id, 308, 1);
    int slot = -1;
    if (k == 29) {
        slot = pol_SetupHooks.requestZufallsErweckung ? pol_SetupHooks.requestZufallsErweckung(b->id) : -1;
    } else if (k == 4 || k == 16 || k == 19) {
        // In categories 4, 16 and 19 a human player starts with one worker and others with two.
        // Only the last one's slot is kept, so only that worker is moved below.
        if (!user || (user->art != REMOTE_PLAYER && user->art != RELATIVE_PLAYER))
            cm_RequestCreateNpc(b->id, DUMMY_NPC, pr ? pr->arbeiterCode[1] : 0, 0);
        slot = cm_RequestCreateNpc(b->id, DUMMY_NPC, pr ? pr->arbeiterCode[1] : 0, 0);
    } else {
        slot = cm_RequestCreateNpc(b->id, DUMMY_NPC, pr ? pr->arbeiterCode[1] : 0, 0);
    }
    init_WaitSlot(slot);
    if (Spieler* s = person(slot)) {
        // In an office building the worker enters without a room (-1), elsewhere in the store.
        // Without a store the worker is not moved.
        if (gm_IsAmtsgebaeude(b))
            cm_RequestChrMoveToUniverse(s->id, b->id, -1, "dummy_EINGANG");
        else if (ObjektInst* lager = gm_GetLager(b))
            cm_RequestChrMoveToUniverse(s->id, b->id, lager->id, "dummy_EINGANG");
    }
    init_Betrieb(b);
}

// Stocks the store with the ingredients of the building's first product. Only building groups 1
// and 4 are handled; a null building counts as group 0 and returns.
void init_Betrieb(GebaeudeInst* b)
{
    const int gruppe = b ? gm_GetGebaeudeGruppe(b->prot) : 0;
    if (gruppe != 1 && gruppe != 4)
        return;
    ObjektInst* teile = gm_FindInListe(gm_ListOf(b), 255);
    if (!teile)
        return;
    // hKind leads to the first object inside and hNext to its neighbour. Objects of kind 37 are
    // passed over; the first other one is the product.
    ObjektInst* produkt = gm_ObjektOfHandle(teile->hKind);
    while (produkt && gm_ObjArt(produkt->prot) == 37)
        produkt = gm_ObjektOfHandle(produkt->hNext);
    if (!produkt)
        return;
    int prot[4], menge[4];
    const int n = zutaten(gm_ObjProt(produkt->prot), prot, menge);
    int64_t kosten = 0;
    for (int i = 0; i < n; i++)
        kosten += int64_t(eval_ObjektPreis2Credits(prot[i], 100) * float(menge[i]));
    // Also reached when the product has no ingredients. Returning here keeps the division below
    // from dividing by zero.
    if (kosten <= 0) {
        err_Message("init_Betrieb(): costs are zero");
        return;
    }
    // As many batches as the budget covers, but at least one: costs of 300 give 16000 / 300 = 53
    // batches, costs of 20000 give 0, raised to 1.
    int64_t chargen = (kategorie(b) == 21 ? 24000 : 16000) / kosten;
    if (chargen < 1)
        chargen = 1;
    // The store stands in the building's list or, in a workshop, in one of its rooms.
    ObjektInst* lager = gm_FindObjekt(gm_FirstObjekt(b), 1, GM_FIND_ART, int32_t(5));
    for (ObjektInst* raum = gm_FirstObjekt(b); !lager && raum; raum = gm_ObjektOfHandle(raum->hNext))
        lager = gm_FindObjekt(gm_ObjektOfHandle(raum->hKind), 1, GM_FIND_ART, int32_t(5));
    if (!lager)
        return;
    const int32_t kap = gm_GetStorageCapacity(lager);
    for (int i = 0; i < n; i++) {
        // Multiplied in 64 bits and capped for each ingredient separately: 53 batches of 2 are
        // 106, cut to 100 if the store holds 100.
        int64_t m = chargen * menge[i];
        if (m > kap)
            m = kap;
        geben(lager->id, prot[i], int32_t(m));
    }
}

// Fills out with professions from a random start in the ring of 15, each lowered by half its
// office's level: entry 24 at level 5 gives 24 - 2 = 22. aemter must hold anzahl office numbers.
void init_RatsBerufe(int anzahl, int* out, const int* aemter)
{
    const int s = rnd_Int(15);
    for (int i = 0; i < anzahl; i++)
        out[i] = init_RatsBerufListe[(s + i) % 15] - amtStufe(aemter[i]) / 2;
}

void init_Stadtrat()
{
    int32_t alter[INIT_RAT];
    {
        // Ages are shuffled only within their groups, three of 4, two of 6 and one of 6, together
        // 30 entries. Each group of offices so keeps its own spread of ages; 0 to 2 years are
        // added at the end.
        int32_t a[3][4], b[2][6], c[6] = {25, 27, 29, 32, 34, 37};
        for (auto& l : a) {
            const int32_t v[4] = {16, 18, 20, 24};
            std::memcpy(l, v, sizeof v);
            gm_ShuffleInts(4, l);
        }
        for (auto& l : b) {
            const int32_t v[6] = {22, 24, 25, 27, 29, 29};
            std::memcpy(l, v, sizeof v);
            gm_ShuffleInts(6, l);
        }
        gm_ShuffleInts(6, c);
        std::memcpy(alter, a, sizeof a);
        std::memcpy(alter + 12, b, sizeof b);
        std::memcpy(alter + 24, c, sizeof c);
        for (int32_t& v : alter)
            v += rnd_Int(3);
    }
    // The first seats, at most twelve, go to persons already in the table; j is their number, and
    // the seats from j on get new persons.
    int32_t halter[INIT_RAT];
    int j = 0;
    for (const Spieler& s : SpielerTab)
        if (j < 12 && s.index != GM_NO_SPIELER && s.art >= POLITICIAN_NPC && s.art <= NPC)
            halter[j++] = s.id;
    // Office numbers are shuffled inside the same groups as the ages, so position 5 holds one of
    // the offices 4-7 and an age from the second group.
    int32_t amt[INIT_RAT];
    for (int i = 0; i < INIT_RAT; i++)
        amt[i] = i;
    for (int g = 0; g < 3; g++)
        gm_ShuffleInts(4, amt + 4 * g);
    for (int g = 0; g < 3; g++)
        gm_ShuffleInts(6, amt + 12 + 6 * g);
    int berufe[INIT_RAT] = {};
    // Starts at amt + j, so that berufe[pos - j] below belongs to the office of seat pos.
    init_RatsBerufe(INIT_RAT - j, berufe, amt + j);
    int avatare = 0;
    for (int pos = j; pos < INIT_RAT; pos++) {
        int slot;
        // The draw stands last on purpose: it happens only from seat 13 on and while fewer than
        // three avatars exist. Another order of the tests would change the random sequence.
        if (pos >= 13 && avatare < 3 && rnd_Int(4) == 0) {
            avatare++;
            slot = cm_RequestCreateChr(GM_KIND_AVATAR, -1, -1, 16, -1, 0, 0, 0);
        } else {
            slot = cm_RequestCreateChr(AI_NPC, -1, -1, 16, -1, berufe[pos - j], 0, 2);
        }
        init_WaitSlot(slot);
        Spieler* s = person(slot);
        // -1 marks a seat whose person could not be created; the later loops skip it.
        halter[pos] = s ? s->id : -1;
    }
    for (int pos = 0; pos < INIT_RAT; pos++) {
        Spieler* s = halter[pos] != -1 ? gm_GetSpieler(halter[pos]) : nullptr;
        if (!s)
            continue;
        const int l = amtStufe(amt[pos]);
        // Ranges from 21-62 at level 0 to 84-125 at level 9.
        const int v = rnd_Int(42) + (l / 3 + 1) * 21;
        const int rang = rnd_Int(2) + init_StandBasis[l];
        const int m = init_RatsGeld[l];
        const float f = rnd_Float();
        // At level 4 (20000) this is 20000 to just under 30000 credits, before conversion to the
        // town's money.
        const int32_t betrag = credits(m + int32_t(0.5f * f * float(m)));
        zahlen(s->id, betrag);
        cm_DeltaBegin(s, s->id);
        const uint8_t r8 = uint8_t(rang);
        cm_DeltaAdd(1, 1, 13, &r8);
        if (s->art == AI_NPC) {
            const uint8_t v8 = uint8_t(v);
            cm_DeltaAdd(1, 1, 132, &v8);
            if (rnd_Int(2) != 0) {
                const float bruch = rnd_Float();
                const int ganz = rnd_Int(8) + 1;
                // One to eight percent of the payment, raised by a factor from 1 to 2: ganz 4,
                // bruch 0.5 and 20000 give 1200.
                const int32_t w = int32_t(float(ganz) * (bruch + 1.0f) * float(betrag) * 0.01f);
                cm_DeltaAdd(4, 1, 428, &w);
            }
        }
        cm_RequestApplyDelta();
        // Only after the delta above has been requested, since setAlter() may open one of its own.
        setAlter(s, alter[pos]);
        // The wait is needed because the office type read next is set by this request.
        init_WaitSlot(besetzen(amt[pos], s));
        const int typ = s->officeType;
        uint32_t bit = typ == 22 || typ == 23 || typ == 25 ? 0x40u : typ == 24 || typ == 26 || typ == 27 ? 0x80u : 0u;
        if (bit)
            init_WaitSlot(cm_RequestSetFlags(s->id, 460, 4, bit, 0));
        // Holders of types 25, 26 and 27 are also put into an office of type 35, 36 or 37.
        const int zweit = typ == 27 ? 37 : typ == 26 ? 36 : typ == 25 ? 35 : -1;
        if (zweit >= 0 && pol_SetupHooks.amtNummerOfTyp)
            besetzen(pol_SetupHooks.amtNummerOfTyp(zweit), s);
    }
    // Each round marries the first free man and the first free woman of at least 23 in seat order.
    // It ends when one side runs out; the guard bounds it if a marriage does not take effect.
    for (int guard = 0; guard < INIT_RAT; guard++) {
        Spieler* mann = nullptr;
        Spieler* frau = nullptr;
        for (int pos = 0; pos < INIT_RAT; pos++) {
            Spieler* s = halter[pos] != -1 ? gm_GetSpieler(halter[pos]) : nullptr;
            // Both -1 and 0 count as having no partner.
            if (!s || s->alter < 23 || (s->partner != -1 && s->partner != 0))
                continue;
            if (s->geschlecht == 0 && !mann)
                mann = s;
            else if (s->geschlecht == 1 && !frau)
                frau = s;
        }
        if (!mann || !frau)
            break;
        cm_DeltaBegin(mann, mann->id);
        cm_DeltaAdd(4, 1, 92, &frau->id);
        cm_RequestApplyDelta();
        cm_DeltaBegin(frau, frau->id);
        cm_DeltaAdd(4, 1, 92, &mann->id);
        int last = cm_RequestApplyDelta();
        // The child is 18 years younger than the mother, so at least 6: a mother of 29 has a child
        // of 11. It takes the line of one parent's profession at grade 1.
        if (frau->alter > 23) {
            const int code = rnd_Int(2) != 0 ? mann->beruf : frau->beruf;
            const int beruf = gm_GetBerufCode(gm_GetBeruf(code), 1);
            int slot = cm_RequestCreateChr(USED_PLAYER, mann->id, frau->id, frau->alter - 18, -1, beruf, 0, 2);
            init_WaitSlot(slot);
            if (Spieler* kind = person(slot)) {
                // 16384 to 49120, passed on as it is, without the conversion by credits().
                zahlen(kind->id, (rnd_Int(1024) + 512) * 32);
                deltaU8(kind, 13, 2);
            }
        }
        const int hin = rnd_Int(32) + 96;
        cm_RequestChangeRelation(mann->id, frau->id, hin, 0);
        const int her = rnd_Int(32) + 96;
        last = cm_RequestChangeRelation(frau->id, mann->id, her, 0);
        // The partner fields were requested before this command, so they are settled when it is
        // finished and the next round no longer finds this couple.
        init_WaitSlot(last);
    }
    // Eight pairs of young persons. Both of a pair get the same value v (1-9) at offset 359; the
    // first is 15 to 18 years old, the second 14 to 17.
    for (int paar = 0; paar < 8; paar++) {
        const int v = rnd_Int(9) + 1;
        for (int g = 0; g < 2; g++) {
            const int grad = 1 + rnd_Int(2);
            const int linie = 1 + rnd_Int(12);
            const int alter = (g == 0 ? 15 : 14) + rnd_Int(4);
            int slot = cm_RequestCreateChr(AI_NPC, -1, -1, alter, -1, gm_GetBerufCode(linie, grad), 0, g);
            init_WaitSlot(slot);
            Spieler* s = person(slot);
            if (!s)
                continue;
            zahlen(s->id, (rnd_Int(1024) + 512) * 32);
            cm_DeltaBegin(s, s->id);
            const uint8_t zwei = 2, v8 = uint8_t(v);
            cm_DeltaAdd(1, 1, 13, &zwei);
            cm_DeltaAdd(1, 1, 359, &v8);
            init_WaitSlot(cm_RequestApplyDelta());
        }
    }
    // Runs last, when the offices are filled and the couples and young persons exist.
    if (pol_SetupHooks.yearUpdate)
        pol_SetupHooks.yearUpdate();
}
