// Cart routes: the points live in a fixed pool; a cart's route field holds the pool
// number + 1 of its first point (0 none), so the record keeps a 32-bit handle.
#include "world/gm_route.h"

#include <cstring>

#include "base/bytes.h"
#include "world/gm_digest.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"

namespace {

RtPoint s_pool[RT_POOL];
bool s_used[RT_POOL];
int s_free = RT_POOL;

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

void freeOf(ObjektInst* cart)
{
    rt_FreeRoute(ofHandle(gm_GetU32(cart, OBJ_KARREN_ROUTE)));
}

void digestRoute(uint32_t route, gm_DigestVisit visit, void* ctx)
{
    int n = 0;
    for (const RtPoint* p = ofHandle(route); p && n < RT_MAX_POINTS; p = p->next, ++n) {
        uint8_t b[RT_POINT_BYTES];
        rt_PointToWire(p, b);
        visit(ctx, "route", n, "punkt", b, RT_SAVED_BYTES);
    }
}

}  // namespace

void rt_Open()
{
    // A freshly opened model holds no routes.
    std::memset(s_used, 0, sizeof s_used);
    s_free = RT_POOL;
    gm_Hooks.freeRoute = freeOf;
    gm_DigestRoute = digestRoute;
}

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
    if (p && p->previous)
        p->previous->next = nullptr;
    while (p) {
        RtPoint* next = p->next;
        int i = indexOf(p);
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
    if (rt_FreePoints() + rt_CountPoints(old) < n)
        return false;
    rt_FreeRoute(old);
    gm_SetU32(cart, OBJ_KARREN_ROUTE, 0);
    RtPoint* first = nullptr;
    for (int i = 0; i < n; ++i) {
        RtPoint* p = rt_AddPoint(first);
        const uint8_t* w = points + RT_POINT_BYTES * i;
        p->cart = by_GetI32(w);
        p->building = by_GetI32(w + 4);
        for (int k = 0; k < 3; ++k) {
            p->load[k][0] = by_GetI32(w + 8 + 8 * k);
            p->load[k][1] = by_GetI32(w + 12 + 8 * k);
            p->unload[k][0] = by_GetI32(w + 32 + 8 * k);
            p->unload[k][1] = by_GetI32(w + 36 + 8 * k);
        }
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
