// Cart routes: the points live in a fixed pool; a cart's route field holds the pool
// number + 1 of its first point (0 none), so the record keeps a 32-bit handle.
#include "world/gm_route.h"

#include <cstring>

#include <vector>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/vfs.h"
#include "world/cm_markt.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_rechte.h"
#include "world/gm_storage.h"
#include "world/init_city.h"
#include "world/save/ls_file.h"
#include "world/save/ls_hooks.h"
#include "world/gm_digest.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"

namespace {

// Commands replace or clear a cart's route, movement at the current point turns its pairs into
// sale requests, and the savegame section writes the routes out and rebuilds them. They all share
// this pool and its bookkeeping below: alloc takes a slot, rt_FreeRoute gives it back, and
// ofHandle leads from a cart's field to its first point. Points link to each other by plain
// pointers into this array, so it must stay in place. rt_Open has to run first, because it empties
// the pool and registers the hooks for freeing, digest and saving.
RtPoint s_pool[RT_POOL];
bool s_used[RT_POOL];
// Kept equal to the number of false entries in s_used, so the capacity checks need no scan.
// Whatever changes one must change the other.
int s_free = RT_POOL;

// Takes the lowest free slot. The memset matters because a freed slot keeps its old links and
// pairs until it is taken again.
RtPoint* alloc()
{
    for (int i = 0; i < RT_POOL; ++i)
        if (!s_used[i]) {
            s_used[i] = true;
            --s_free;
            std::memset(&s_pool[i], 0, sizeof s_pool[i]);
            return &s_pool[i];
        }
    return nullptr;
}

int indexOf(const RtPoint* p)
{
    return p ? int(p - s_pool) : -1;
}

// Handle 0, a number above RT_POOL and a slot not in use all give null, so a stale field reads as
// "no route". Handle 1 is slot 0, handle 2048 the last slot.
RtPoint* ofHandle(uint32_t h)
{
    if (h == 0 || h > RT_POOL || !s_used[h - 1])
        return nullptr;
    return &s_pool[h - 1];
}

bool isCart(const ObjektInst* o)
{
    return o && gm_ObjArt(o->prot) == 29;
}

// Registered as the freeRoute hook. It returns the points to the pool but leaves the cart's field
// as it was; rt_ExecClearRoute is the variant that also zeroes it.
void freeOf(ObjektInst* cart)
{
    rt_FreeRoute(ofHandle(gm_GetU32(cart, OBJ_KARREN_ROUTE)));
}

// Feeds the points to the digest in route order. Just the first 56 of the 64 wire bytes are
// visited, since the last 8 stand for the links and carry no state.
void digestRoute(uint32_t route, gm_DigestVisit visit, void* ctx)
{
    int n = 0;
    for (const RtPoint* p = ofHandle(route); p && n < RT_MAX_POINTS; p = p->next, ++n) {
        uint8_t b[RT_POINT_BYTES];
        rt_PointToWire(p, b);
        visit(ctx, "route", n, "punkt", b, RT_SAVED_BYTES);
    }
}

// The inverse of rt_PointToWire for the first 56 bytes: cart at 0, building at 4, load pairs at 8,
// 16 and 24, unload pairs at 32, 40 and 48. The links are not touched, so a point already chained
// by rt_AddPoint stays chained.
void fromWire(RtPoint* p, const uint8_t* w)
{
    p->cart = by_GetI32(w);
    p->building = by_GetI32(w + 4);
    for (int k = 0; k < 3; ++k) {
        p->load[k][0] = by_GetI32(w + 8 + 8 * k);
        p->load[k][1] = by_GetI32(w + 12 + 8 * k);
        p->unload[k][0] = by_GetI32(w + 32 + 8 * k);
        p->unload[k][1] = by_GetI32(w + 36 + 8 * k);
    }
}

// Gives -1 for no building, prototype 0 or a prototype table that is not loaded, which matches
// none of the kinds tested by the callers.
int kategorie(const GebaeudeInst* g)
{
    return g && g->prot && lpGebaeudePROT ? lpGebaeudePROT[g->prot].kategorie : -1;
}

// The building's storage for a good: the market's, a room of a kind-28 building, or
// the storage of its home description.
ObjektInst* lagerFuer(GebaeudeInst* g, int ware, bool laden)
{
    const int k = kategorie(g);
    if (k == 10)
        return gm_GetMarktLager(ware);
    // In a kind-28 building the direction picks the room: goods are loaded from object 476 and
    // unloaded into object 475.
    if (k == 28)
        return gm_FindInBaum(gm_FirstObjekt(g), laden ? 476 : 475);
    WohnInfo info{};
    return gm_GetWohnInfo(g, &info, false) ? info.lager : nullptr;
}

// Shared body of loading and unloading. laden decides which pair list is read and which side is
// source and target; each pair is then cut to what the source has and what the target can take
// before a sale is requested. A pair that fails a test is skipped and the others still run.
int bewegen(ObjektInst* cart, bool laden)
{
    RtPoint* p = rt_GetPoint(rt_RouteOf(cart), gm_GetI32(cart, OBJ_KARREN_PUNKT));
    GebaeudeInst* g = p ? gm_GetGebaeude(p->building) : nullptr;
    if (!g)
        return 0;
    Spieler* owner = gm_GetSpielerOfObjekt(cart);
    GmKarrenLadung ladung;
    if (!owner || !gm_CollectStorage(cart, &ladung) || !ladung.record)
        return 0;
    const int k = kategorie(g);
    int requests = 0;
    for (int i = 0; i < 3; ++i) {
        const int32_t ware = laden ? p->load[i][0] : p->unload[i][0];
        const int32_t menge = laden ? p->load[i][1] : p->unload[i][1];
        // Good 0 is the empty slot; the upper bound keeps the number inside the object prototypes.
        if (ware <= 0 || ware >= GM_MAX_OBJPROT)
            continue;
        ObjektInst* lager = lagerFuer(g, ware, laden);
        if (!lager)
            continue;
        ObjektInst* quelle = laden ? lager : ladung.record;
        ObjektInst* ziel = laden ? ladung.record : lager;
        ObjektInst* stapel = gm_FindInListe(gm_ListOf(quelle), ware);
        if (!stapel)
            continue;
        // The result serves as the amount on hand. With 20 asked for and 12 in the stack, n is 12
        // before the target's room is considered.
        const int32_t da = gm_GetUpgradeLevel(quelle, stapel);
        int32_t n = menge < da ? menge : da;
        if (n <= 0)
            continue;
        n = laden ? gm_GetKarrenFreiraum(ziel, ware, n) : gm_FreeStorageFor(ziel, ware, n);
        if (n <= 0)
            continue;
        // The price stays 0 when the cart's owner also uses the building. Otherwise the good's
        // price is scaled, by 1.1 at a market or when loading from a kind-28 building, else by the
        // building's own factor, and the fraction is dropped: 105 at 1.1 gives 115.
        int32_t preis = 0;
        if (g->nutzer != owner->index) {
            const float faktor = k == 10 || (k == 28 && laden) ? 1.1f : g->preisFaktor;
            preis = int32_t(eval_GetPreis(ware, init_StadtIndex) * faktor);
        }
        cm_RequestSellObjekt(ziel->id, quelle->id, ware, n, init_StadtIndex, preis);
        ++requests;
    }
    return requests;
}

// The section as the file holds it: the points in file order; false when the count is
// refused or the file ends before the points do.
bool leseAbschnitt(VfsFile* f, std::vector<uint8_t>* out)
{
    uint8_t b[4];
    if (!f || !ls_ReadChecked(b, 1, 4, f)) {
        err_Message("rt_LoadRoutes(): the route section has no count");
        return false;
    }
    const int32_t n = by_GetI32(b);
    // The bound is checked before the buffer is sized from it, so a damaged count can ask for at
    // most 2048 * 56 = 114688 bytes.
    if (n < 0 || n > RT_POOL) {
        err_Message("rt_LoadRoutes(): point count refused");
        return false;
    }
    std::vector<uint8_t> puffer(size_t(n) * RT_SAVED_BYTES);
    if (n > 0 && !ls_ReadChecked(puffer.data(), RT_SAVED_BYTES, size_t(n), f)) {
        err_Message("rt_LoadRoutes(): the route section ends before its points");
        return false;
    }
    // With null the section is read and judged but its content dropped, which is how
    // rt_CheckRoutes tests a file without touching the model.
    if (out)
        *out = std::move(puffer);
    return true;
}

int saveSection(VfsFile* f)
{
    return rt_SaveRoutes(f);
}

int loadSection(VfsFile* f)
{
    return rt_LoadRoutes(f);
}

}  // namespace

void rt_Open()
{
    // A freshly opened model holds no routes.
    std::memset(s_used, 0, sizeof s_used);
    s_free = RT_POOL;
    gm_Hooks.freeRoute = freeOf;
    gm_DigestRoute = digestRoute;
    ls_Hooks.section[LS_SEC_ROUTEN] = LsSection{saveSection, loadSection, rt_CheckRoutes};
}

RtPoint* rt_RemovePoint(RtPoint* first, RtPoint* p)
{
    if (!p)
        return first;
    RtPoint* next = p->next;
    if (p->previous)
        p->previous->next = next;
    if (next)
        next->previous = p->previous;
    // The links are cleared before the call because rt_FreeRoute cuts the predecessor and follows
    // next; without this the rest of the route would be freed too.
    p->next = nullptr;
    p->previous = nullptr;
    rt_FreeRoute(p);
    return p == first ? next : first;
}

RtPoint* rt_CopyRoute(const RtPoint* first)
{
    // Room for the whole route is checked first, so a shortage yields null instead of a shortened
    // copy.
    if (!first || rt_FreePoints() < rt_CountPoints(first))
        return nullptr;
    RtPoint* copy = nullptr;
    for (const RtPoint* p = first; p; p = p->next) {
        RtPoint* q = rt_AddPoint(copy);
        if (!q)
            break;
        q->cart = p->cart;
        q->building = p->building;
        std::memcpy(q->load, p->load, sizeof q->load);
        std::memcpy(q->unload, p->unload, sizeof q->unload);
        if (!copy)
            copy = q;
    }
    return copy;
}

int rt_PointIndex(const RtPoint* first, const RtPoint* point)
{
    int n = 0;
    for (const RtPoint* p = first; p; p = p->next, ++n)
        if (p == point)
            return n;
    return -1;
}

int rt_UnloadAtPoint(ObjektInst* cart)
{
    return bewegen(cart, false);
}

int rt_LoadAtPoint(ObjektInst* cart)
{
    return bewegen(cart, true);
}

int rt_SaveRoutes(VfsFile* f)
{
    if (!f)
        return 0;
    // Two passes over the same objects: the first counts the points to size the buffer, the second
    // fills it. Both must pick the same carts and points, or the writes at "at" would not match
    // the buffer. Three points in total give 4 + 3 * 56 = 172 bytes.
    int32_t n = 0;
    for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i)
        if (isCart(&lpObjekteINST[i]))
            n += rt_CountPoints(rt_RouteOf(&lpObjekteINST[i]));
    std::vector<uint8_t> b(4 + size_t(n) * RT_SAVED_BYTES);
    by_PutI32(b.data(), n);
    size_t at = 4;
    for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i) {
        if (!isCart(&lpObjekteINST[i]))
            continue;
        for (const RtPoint* p = rt_RouteOf(&lpObjekteINST[i]); p; p = p->next) {
            uint8_t w[RT_POINT_BYTES];
            rt_PointToWire(p, w);
            std::memcpy(b.data() + at, w, RT_SAVED_BYTES);
            at += RT_SAVED_BYTES;
        }
    }
    return vfs_fwrite(b.data(), 1, b.size(), f) == int(b.size()) ? 1 : 0;
}

int rt_CheckRoutes(VfsFile* f)
{
    return leseAbschnitt(f, nullptr) ? 1 : 0;
}

int rt_LoadRoutes(VfsFile* f)
{
    std::vector<uint8_t> puffer;
    if (!leseAbschnitt(f, &puffer))
        return 0;
    // The objects were loaded anew: their route fields hold the saving game's pool
    // numbers, and the pool holds no route of theirs.
    std::memset(s_used, 0, sizeof s_used);
    s_free = RT_POOL;
    // Zeroing comes before any point is added: an old number could otherwise hit a slot just taken
    // by another cart, and rt_RouteOf would report a route where none was loaded.
    for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i)
        if (isCart(&lpObjekteINST[i]))
            gm_SetU32(&lpObjekteINST[i], OBJ_KARREN_ROUTE, 0);
    const size_t n = puffer.size() / RT_SAVED_BYTES;
    size_t i = 0;
    while (i < n) {
        const int32_t id = by_GetI32(puffer.data() + i * RT_SAVED_BYTES);
        ObjektInst* cart = gm_GetObjekt(id);
        // Decided once per run of points with the same cart number. A second run for a cart that
        // already received its route is skipped, as is a number that does not name a cart.
        const bool gut = isCart(cart) && !rt_RouteOf(cart);
        RtPoint* first = nullptr;
        // The index moves on even when a point is dropped, so the outer loop ends and the next run
        // starts at the right record.
        for (; i < n && by_GetI32(puffer.data() + i * RT_SAVED_BYTES) == id; ++i) {
            if (!gut)
                continue;
            RtPoint* p = rt_AddPoint(first);
            if (!p)
                continue;   // beyond the eighth point
            fromWire(p, puffer.data() + i * RT_SAVED_BYTES);
            if (!first)
                first = p;
        }
        // The field is written after the run is complete. Pool index 0 is stored as 1, because 0
        // means no route.
        if (gut && first)
            gm_SetU32(cart, OBJ_KARREN_ROUTE, uint32_t(indexOf(first) + 1));
    }
    return 1;
}

// Walks to the end while counting, starting at 1 for the given point. A route of 3 ends with n = 3
// and gets its fourth point; one of 8 ends with n = 8 and is refused before a slot is taken. first
// must be the real first point, or the limit counts too few.
RtPoint* rt_AddPoint(RtPoint* first)
{
    RtPoint* last = first;
    int n = first ? 1 : 0;
    while (last && last->next && n < RT_MAX_POINTS) {
        last = last->next;
        ++n;
    }
    if (n >= RT_MAX_POINTS)
        return nullptr;
    RtPoint* p = alloc();
    if (!p)
        return nullptr;
    p->building = -1;
    p->previous = last;
    if (last)
        last->next = p;
    return p;
}

void rt_FreeRoute(RtPoint* p)
{
    // Cuts the route in front of p, so the points that remain end cleanly when only a tail is
    // freed.
    if (p && p->previous)
        p->previous->next = nullptr;
    while (p) {
        RtPoint* next = p->next;
        int i = indexOf(p);
        // The s_used test keeps s_free right when a point is freed twice.
        if (i >= 0 && i < RT_POOL && s_used[i]) {
            s_used[i] = false;
            ++s_free;
        }
        p = next;
    }
}

int rt_CountPoints(const RtPoint* first)
{
    int n = 0;
    for (; first; first = first->next)
        ++n;
    return n;
}

// n counts from 0. A negative n, or one past the end, gives null.
RtPoint* rt_GetPoint(RtPoint* first, int n)
{
    for (; first && n > 0; --n)
        first = first->next;
    return n == 0 ? first : nullptr;
}

int rt_FreePoints()
{
    return s_free;
}

RtPoint* rt_RouteOf(const ObjektInst* cart)
{
    return isCart(cart) ? ofHandle(gm_GetU32(cart, OBJ_KARREN_ROUTE)) : nullptr;
}

void rt_PointToWire(const RtPoint* p, uint8_t* out)
{
    std::memset(out, 0, RT_POINT_BYTES);
    by_PutI32(out, p->cart);
    by_PutI32(out + 4, p->building);
    for (int k = 0; k < 3; ++k) {
        by_PutI32(out + 8 + 8 * k, p->load[k][0]);
        by_PutI32(out + 12 + 8 * k, p->load[k][1]);
        by_PutI32(out + 32 + 8 * k, p->unload[k][0]);
        by_PutI32(out + 36 + 8 * k, p->unload[k][1]);
    }
}

bool rt_ExecSetRoute(ObjektInst* cart, const uint8_t* points, int n)
{
    if (!isCart(cart) || n < 0 || n > RT_MAX_POINTS)
        return false;
    RtPoint* old = rt_RouteOf(cart);
    // The old route's points count as available because they are freed next. With 2 slots free and
    // an old route of 3, up to 5 points fit. Nothing has been changed yet when this refuses.
    if (rt_FreePoints() + rt_CountPoints(old) < n)
        return false;
    rt_FreeRoute(old);
    gm_SetU32(cart, OBJ_KARREN_ROUTE, 0);
    RtPoint* first = nullptr;
    for (int i = 0; i < n; ++i) {
        // Cannot be null here: n is at most 8 and the pool was found large enough above.
        RtPoint* p = rt_AddPoint(first);
        // The cart number inside each point comes from the wire too, and rt_LoadRoutes later
        // assigns saved points by it.
        fromWire(p, points + RT_POINT_BYTES * i);
        if (!first)
            first = p;
    }
    gm_SetU32(cart, OBJ_KARREN_ROUTE, first ? uint32_t(indexOf(first) + 1) : 0);
    return true;
}

void rt_ExecClearRoute(ObjektInst* cart)
{
    if (!isCart(cart))
        return;
    rt_FreeRoute(rt_RouteOf(cart));
    gm_SetU32(cart, OBJ_KARREN_ROUTE, 0);
}
