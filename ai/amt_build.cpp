// Plots, the build check and order, upgrade parts, wanted items and goods prices of
// the methods.
#include "ai/amt_build.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai/ai_hooks.h"
#include "ai/ai_planning.h"
#include "base/random.h"
#include "base/vfs.h"
#include "events/core/he_records.h"
#include "world/cm_events.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_records.h"
#include "world/hooks/lc_setup_hooks.h"
#include "world/hooks/pol_persons_hooks.h"
#include "world/init_city.h"

namespace {

// The goods of each workshop level, slots 1..10 (0 empty).
struct ProdRow {
    // A key of 0 ends the table; both lookups skip it, so prototype 0 finds no row.
    uint8_t key;
    // Filled from the front. The first 0 ends the list, so a good placed after a gap would be
    // missed by amt_GetProduktPreise.
    uint16_t goods[AMT_GOODS];
};
const ProdRow kProduced[] = {
    {41, {468, 341, 342}}, {42, {468, 341, 342, 344, 343}}, {43, {468, 341, 342, 344, 343, 345, 346}},
    {50, {469, 347, 348}}, {51, {469, 347, 348, 349, 350}}, {52, {469, 347, 348, 349, 350, 352, 351}},
    {33, {471, 365, 366}}, {34, {471, 365, 366, 367, 368}}, {35, {471, 365, 366, 367, 368, 369, 370}},
    {23, {472, 371, 372}}, {24, {472, 371, 372, 373, 375}}, {25, {472, 371, 372, 373, 375, 376, 374}},
    {47, {470, 353, 354}}, {48, {470, 353, 354, 355, 356}}, {49, {470, 353, 354, 355, 356, 357, 358}},
    {53, {473, 377, 378}}, {54, {473, 377, 378, 379, 380}}, {55, {473, 377, 378, 379, 380, 381, 382}},
    {20, {474, 359, 360}}, {21, {474, 359, 360, 361, 362}}, {22, {474, 359, 360, 361, 362, 363, 364}},
    {72, {552, 553, 554}}, {73, {552, 553, 554, 555, 556}}, {74, {552, 553, 554, 555, 556, 557, 558}},
    {31, {463, 461, 462}}, {75, {}}, {76, {}}, {77, {}},
    {81, {689, 690, 691}}, {82, {689, 690, 691, 692, 693}}, {83, {689, 690, 691, 692, 693, 694, 695}},
    {78, {662, 663, 664}}, {79, {662, 663, 664, 665, 666}}, {80, {662, 663, 664, 665, 666, 667, 668}},
    {32, {464, 465, 466, 467}}, {30, {458, 459, 460}}, {0, {}},
};

// Index 0 means no prototype. Null also stands for an unloaded table or a number out of range, so
// callers need just one test.
const GebaeudeProt* protOf(int prot)
{
    return lpGebaeudePROT && prot > 0 && prot < GM_MAX_GEBPROT ? &lpGebaeudePROT[prot] : nullptr;
}

// False for node 0 or a missing hook, in which case out keeps what the caller put there.
bool origin(uint32_t node, float out[3])
{
    return node && ai_TownHooks.objectOrigin && ai_TownHooks.objectOrigin(node, out);
}

// The square of the distance. It serves for comparing only, which spares the root.
float distance(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The plot nearest to a point, each distance scaled by a draw of 0.75..1.25.
uint32_t nearest(const uint32_t* plots, int n, const float from[3])
{
    // Plot 0 doubles as the mark for nothing chosen yet, so the first plot is taken whatever its
    // distance.
    uint32_t best = 0;
    float bestD = 0.0f;
    for (int i = 0; i < n; ++i) {
        float at[3] = {0, 0, 0};
        origin(plots[i], at);
        // The draw scales the squared distance, so a somewhat farther plot can win: squares of 100
        // and 160 may become 125 and 120.
        const float d = distance(at, from) * (rnd_Float() * 0.5f + 0.75f);
        if (!best || d < bestD) {
            best = plots[i];
            bestD = d;
        }
    }
    return best;
}

// Whether an object of the prototype lies below the root (the root's children, deep).
bool found(const ObjektInst* root, int prot)
{
    // The walk starts with root itself and goes on through its siblings, descending into the
    // children of each. Callers therefore pass the head of a list, and a null head gives false.
    for (const ObjektInst* o = root; o; o = gm_NextObjekt(o)) {
        if (o->prot == prot)
            return true;
        if (found(gm_FirstChild(o), prot))
            return true;
    }
    return false;
}

// A name against a pattern with '*', letters in any case.
bool matches(const char* pat, const char* name)
{
    if (*pat == 0)
        return *name == 0;
    // The star either stands for nothing, or takes one letter and stays in the pattern. "*ab"
    // against "xab" first lets the star take x and then compares "ab" letter by letter.
    if (*pat == '*')
        return matches(pat + 1, name) || (*name && matches(pat, name + 1));
    // The casts matter because toupper is undefined for negative char values, which letters
    // outside ASCII may have.
    return *name && std::toupper(static_cast<unsigned char>(*pat)) == std::toupper(static_cast<unsigned char>(*name)) &&
           matches(pat + 1, name + 1);
}

// Whether a file of the virtual path exists; a '*' in its name stands for any letters.
bool resolves(const char* path)
{
    char real[512];
    if (!std::strchr(path, '*'))
        return vfs_GetRealPath(path, vfs_Root(), nullptr, real, sizeof real) != nullptr;
    // Only the part after the last slash is compared as a pattern. A star in the folder part is
    // handed to vfs_FindDir as it stands.
    std::string folder(path), name;
    const size_t cut = folder.find_last_of("/\\");
    if (cut == std::string::npos) {
        name = folder;
        folder.clear();
    } else {
        name = folder.substr(cut + 1);
        // The folder keeps its closing slash. Without any slash the search runs in the root
        // folder.
        folder.resize(cut + 1);
    }
    VfsDir* dir = folder.empty() ? vfs_Root() : vfs_FindDir(folder.c_str());
    for (int i = 0; dir && i < dir->count; ++i)
        if (matches(name.c_str(), dir->entries[i].name))
            return true;
    return false;
}

// Kind 0 stands for an object prototype out of range or a table not loaded, so such parts match
// none of the kinds tested below.
int kindOf(int objProt)
{
    return lpObjektePROT && objProt > 0 && objProt < GM_MAX_OBJPROT ? lpObjektePROT[objProt].art : 0;
}

}  // namespace

// Picks among the free plots of the prototype's kind. With a home whose position is known, two
// draws of three take a plot near it. Otherwise the plots near the market are preferred, and if
// that has no position either, any plot is drawn evenly.
uint32_t amt_ChooseBauplatz(const Spieler* p, int prot)
{
    char kind[64] = "";
    if (!p || !lc_SetupHooks.gebaeudeKindName || !lc_SetupHooks.collectFreeBauplaetze ||
        !lc_SetupHooks.gebaeudeKindName(prot, kind))
        return 0;
    uint32_t plots[64];
    int n = lc_SetupHooks.collectFreeBauplaetze(kind, plots, 64);
    if (n <= 0)
        return 0;
    // The count may exceed the buffer, and only the first 64 plots were given room, so it is cut
    // before it serves as an index range.
    if (n > 64)
        n = 64;
    float at[3];
    const GebaeudeInst* home = gm_GebaeudeOfHandle(p->hWohnung);
    if (home && origin(home->hNode, at) && rnd_Int(3) != 0)
        return nearest(plots, n, at);
    const GebaeudeInst* market = MarktGebaeude;
    if (market && origin(market->hNode, at))
        return nearest(plots, n, at);
    return plots[rnd_Int(n)];
}

// Decides whether the person may build the prototype named in b1 and, if wantPlot is set, also
// writes a plot to b2. Without wantPlot a 1 means just that the check passed; b2 is left alone and
// may be null.
int amt_FindBauplatz(int, const Spieler* p, int, AmParamBlock* b1, AmParamBlock* b2, bool wantPlot)
{
    if (!p || !b1 || b1->kind != AM_K_GEBPROT)
        return 0;
    const GebaeudeProt* neu = protOf(b1->a);
    if (!neu)
        return 0;
    // Category 2 is judged by the present home and by privilege, with no look at the money. Other
    // categories need at least the building price, and an exact match is enough.
    if (neu->kategorie == 2) {
        const GebaeudeInst* home = gm_GebaeudeOfHandle(p->hWohnung);
        const GebaeudeProt* old = home ? protOf(home->prot) : nullptr;
        // A new home must be of a higher level than the present one: level 3 is refused to the
        // owner of level 3 or 4.
        if (old && old->kategorie == 2 && old->stufe >= neu->stufe)
            return 0;
        // Indexed by prototype minus 4, so prototype 6 asks for privilege 9. Without the hook the
        // answer is 0 and prototypes 4 to 7 are refused.
        static const int kPrivilege[4] = {1, 5, 9, 12};
        if (b1->a >= 4 && b1->a <= 7) {
            const int r = pol_PersonsHooks.privileg ? pol_PersonsHooks.privileg(kPrivilege[b1->a - 4], p->id) : 0;
            if (r != 2 && r != 4)
                return 0;
        }
    } else if (eval_GetBaupreis(p, b1->a) > eval_GetGeld(p)) {
        return 0;
    }
    if (!wantPlot)
        return 1;
    const uint32_t plot = amt_ChooseBauplatz(p, b1->a);
    if (!plot || !b2)
        return 0;
    *b2 = AmParamBlock{};
    b2->kind = AM_K_BAUPLATZ;
    b2->a = int32_t(plot);
    b2->b = 1;
    return 1;
}

// Turns the two blocks, as amt_FindBauplatz leaves them, into a packed event request. Money and
// privilege are not tested again here, so that check has to come first. The result is 1 only if
// the request was accepted.
int amt_ExecGebaeudeBauen(const Spieler* p, const AmParamBlock* b1, const AmParamBlock* b2)
{
    if (!p || !b1 || !b2 || b1->kind != AM_K_GEBPROT || b2->kind != AM_K_BAUPLATZ)
        return 0;
    const GebaeudeProt* prot = protOf(b1->a);
    if (!prot)
        return 0;
    char group[40];
    gm_GebaeudeGroupName(b1->a, group);
    const std::string gfx = init_GetGfxPath();
    char pattern[320];
    // No separator is put between the path and "gebaeude/", so a path that is not empty must bring
    // its own closing slash.
    std::snprintf(pattern, sizeof pattern, "%sgebaeude/*%s.ogr", gfx.c_str(), group);
    if (!resolves(pattern)) {
        // Second try for buildings whose model names carry a variant letter. If neither pattern
        // finds a file, nothing is requested.
        std::snprintf(pattern, sizeof pattern, "%sgebaeude/*%s_%c.ogr", gfx.c_str(), group, 'A');
        if (!resolves(pattern))
            return 0;
    }
    HeRequest r{};
    r.type = 13;
    r.personId = p->id;
    r.value = p->id;
    r.dueTime = Jetzt;
    r.flags = 2;
    // Preset to zero so that the request holds defined numbers even when the hook for positions is
    // missing.
    float at[3] = {0, 0, 0};
    origin(uint32_t(b2->a), at);
    const float yaw = lc_SetupHooks.objectYaw ? lc_SetupHooks.objectYaw(uint32_t(b2->a)) : 0.0f;
    const float angles[3] = {0.0f, yaw, 0.0f};
    // The type data is laid out by bytes: person, prototype and price at 0, position at 12, angles
    // at 24 and the pattern from 36. Whoever reads the event must use the same offsets.
    const int32_t words[3] = {p->id, b1->a, eval_GetBaupreis(p, b1->a)};
    uint8_t* d = r.data;
    std::memcpy(d, words, 12);
    std::memcpy(d + 12, at, 12);
    std::memcpy(d + 24, angles, 12);
    // The pattern as text, cut to the type data's room.
    const size_t room = HE_DATA_BYTES - 36 - 1;
    const size_t len = std::strlen(pattern) < room ? std::strlen(pattern) : room;
    std::memcpy(d + 36, pattern, len);
    d[36 + len] = 0;
    uint8_t bytes[HE_REQUEST_BYTES];
    he_PackRequest(&r, bytes);
    return cm_RequestCreateHE(bytes) >= 0 ? 1 : 0;
}

// Walks the prototype's part list in order and returns the first part that is absent and whose
// conditions are met. A room already built makes its children the place to search for the parts
// listed after it. If room 12 stands and the next listed part is missing in it, the result is that
// part with room 12. With nothing left, part is 0 and room is -1.
int amt_NextUpgradePart(int* part, int32_t* room, const GebaeudeInst* g)
{
    if (part)
        *part = 0;
    if (room)
        *room = -1;
    const GebaeudeProt* prot = g ? protOf(g->prot) : nullptr;
    if (!prot || !part || !room)
        return 0;
    const ObjektInst* root = gm_FirstObjekt(g);
    int32_t reported = -1;
    for (int i = 0; i < prot->teileAnzahl && i < 64; ++i) {
        // The top bit is masked off before comparing. An entry of 0xFFFF becomes 0x7FFF and is
        // passed over like 0.
        const int p = prot->teile[i] & 0x7FFF;
        if (p == 0 || p == 0x7FFF || kindOf(p) == 33)
            continue;
        const int k = kindOf(p);
        // Kinds 2 and 6 are looked up among the building's top objects. Those of kind 2 are
        // counted against the room limit, except prototype 253, which takes up no room.
        if (k == 2 || k == 6) {
            reported = -1;
            int rooms = 0;
            const ObjektInst* hit = nullptr;
            for (const ObjektInst* o = gm_FirstObjekt(g); o; o = gm_NextObjekt(o))
                if (kindOf(o->prot) == 2 && o->prot != 253) {
                    ++rooms;
                    if (o->prot == p)
                        hit = o;
                }
            // An object of kind 6 counts as the match only while the building has room left and no
            // object of kind 2 matched.
            if (!hit && rooms < prot->raeume)
                for (const ObjektInst* o = gm_FirstObjekt(g); o && !hit; o = gm_NextObjekt(o))
                    if (kindOf(o->prot) == 6 && o->prot == p)
                        hit = o;
            if (hit) {
                // From here on, parts and their conditions are sought inside this room, until
                // another entry of kind 2 or 6 is found standing.
                root = gm_FirstChild(hit);
                reported = hit->id;
                continue;
            }
            if (rooms >= prot->raeume)
                continue;
        }
        if (found(root, p))
            continue;
        // Up to two other parts must already stand under the same root; 0 means no condition. A
        // part whose condition fails is passed over, and later entries still get their chance.
        const int need1 = prot->bedingung[i][0] & 0x7FFF, need2 = prot->bedingung[i][1] & 0x7FFF;
        if ((need1 && !found(root, need1)) || (need2 && !found(root, need2)))
            continue;
        *part = p;
        *room = reported;
        return 1;
    }
    return 0;
}

// Resets the entries, then matches each carried object to the first entry with its prototype. The
// object pointer is not reset, so it holds a meaning only where id is not -1. Without a person,
// entries and counts stay at their reset values.
void amt_CheckItems(const Spieler* p, int n, AmtWantedItem* e, AmtItemCounts* c, uint32_t active)
{
    if (!c)
        return;
    *c = AmtItemCounts{};
    for (int i = 0; i < n; ++i) {
        e[i].amount = 0;
        e[i].id = -1;
    }
    if (!p)
        return;
    AiItemDef def{};
    auto findDef = [&](int prot) { return ai_ScreenHooks.findItemDef && ai_ScreenHooks.findItemDef(prot, &def); };
    for (ObjektInst* o = gm_FirstObjekt(p); o; o = gm_NextObjekt(o)) {
        // Objects of kind 9 are left out of the carried count as well as the matching.
        if (kindOf(o->prot) == 9)
            continue;
        ++c->carried;
        for (int i = 0; i < n; ++i) {
            if (e[i].prot != o->prot)
                continue;
            if (!findDef(o->prot)) {
                e[i].amount = -1;
                e[i].id = -1;
                e[i].object = nullptr;
                // This entry keeps id -1, yet the closing loop does not count it a second time,
                // because the definition is missing there too.
                ++c->blocked;
            } else if ((def.effectBits & active) ||
                       (ai_ScreenHooks.hasItem && ai_ScreenHooks.hasItem(p->id, o->prot))) {
                e[i].amount = -1;
                e[i].id = o->id;
                e[i].object = o;
                ++c->blocked;
            } else {
                e[i].amount = o->menge;
                e[i].id = o->id;
                e[i].object = o;
                ++c->usable;
            }
            break;
        }
    }
    // Entries not carried are counted as blocked too when their effect is running. Blocked can
    // therefore exceed the number of carried objects.
    for (int i = 0; i < n; ++i)
        if (e[i].id == -1 && findDef(e[i].prot) && (def.effectBits & active))
            ++c->blocked;
}

// Null means the prototype has no row. Prototypes 75 to 77 do have one, but it holds only zeros,
// so callers must also expect an empty list.
const uint16_t* amt_ProducedGoods(int gebProt)
{
    const ProdRow* row = nullptr;
    for (const ProdRow& x : kProduced)
        if (x.key != 0 && x.key == gebProt)
            row = &x;
    return row ? row->goods : nullptr;
}

// Fills the record for the prototype set in gebProt. A result of 0 means no row or no goods, with
// count 0 and the average at 0.
int amt_GetProduktPreise(AmtProduktPreise* r)
{
    if (!r)
        return 0;
    const ProdRow* row = nullptr;
    for (const ProdRow& x : kProduced)
        if (x.key != 0 && x.key == r->gebProt)
            row = &x;
    r->count = 0;
    // Both are positions in the arrays, not goods numbers. Starting at 0 lets the first good be
    // compared with itself, and ties keep the earlier one.
    r->highest = r->lowest = 0;
    r->average = 0.0f;
    if (!row)
        return 0;
    const int town = eval_CurrentMarket();
    float sum = 0.0f;
    for (int i = 0; i < AMT_GOODS && row->goods[i]; ++i) {
        const int g = row->goods[i];
        const int n = r->count++;
        r->goods[n] = g;
        // Both prices are cut to whole numbers before the division. A market price of 150 over a
        // base of 100 gives a ratio of 1.5.
        r->market[n] = int32_t(eval_GetPreis(g, town));
        r->base[n] = int32_t(eval_ObjektPreis2Credits(g, 100));
        // A base price of 0 gives no ratio (and so no purchase), never a division by 0.
        r->ratio[n] = r->base[n] != 0 ? float(r->market[n]) / float(r->base[n]) : 0.0f;
        if (r->ratio[n] > r->ratio[r->highest])
            r->highest = n;
        if (r->ratio[n] < r->ratio[r->lowest])
            r->lowest = n;
        // A good with ratio 0 still counts here, so it lowers the average and can become the
        // lowest.
        sum += r->ratio[n];
    }
    if (r->count == 0)
        return 0;
    r->average = sum / float(r->count);
    return 1;
}
