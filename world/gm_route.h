// Cart routes: a cart's list of up to 8 points, each a building with three goods to
// load and three to unload. Only commands 104 and 105 change a cart's route.
#pragma once
#include <cstdint>

struct ObjektInst;

enum { RT_MAX_POINTS = 8, RT_POINT_BYTES = 64, RT_SAVED_BYTES = 56, RT_POOL = 2048 };

struct RtPoint {
    int32_t cart;
    int32_t building;           // -1 in a fresh point
    int32_t load[3][2];         // {good, amount}, good 0 = empty slot
    int32_t unload[3][2];
    RtPoint* previous;
    RtPoint* next;
};

// Empties the pool and registers the model's route hooks (freeing a cart's route, the
// digest of a route); called when the model opens.
void rt_Open();
// Appends a zeroed point (building -1) behind the last one; with null starts a route.
// Null when the route has 8 points already or no point is free.
RtPoint* rt_AddPoint(RtPoint* first);
// Frees the point and every one after it.
void rt_FreeRoute(RtPoint* point);
// Unlinks one point and frees it; the new first point of its route (its next when it
// was the first, else first), or null when the route is empty.
RtPoint* rt_RemovePoint(RtPoint* first, RtPoint* point);
// A copy with the same cart, buildings and pairs; null for null or when the pool is full.
RtPoint* rt_CopyRoute(const RtPoint* first);
// Points before the given one; -1 when it is not in the route.
int rt_PointIndex(const RtPoint* first, const RtPoint* point);
int rt_CountPoints(const RtPoint* first);
RtPoint* rt_GetPoint(RtPoint* first, int n);
// Points still free in the pool.
int rt_FreePoints();
// The route of a cart (null none).
RtPoint* rt_RouteOf(const ObjektInst* cart);
// The wire layout of a point (64 bytes, the links written as 0).
void rt_PointToWire(const RtPoint* point, uint8_t* out);

// Goods movement at the cart's current point: up to three unload (or load) pairs, each
// sold between the cart and the building's storage by command 17, free when the
// building's user owns the cart. The number of sale requests.
int rt_UnloadAtPoint(ObjektInst* cart);
int rt_LoadAtPoint(ObjektInst* cart);

// The savegame section: the number of points of every cart, then each cart's points
// (56 bytes each) in object-table and route order. The reader reads the whole
// section before it changes anything; points of missing carts and points beyond the
// eighth of a cart are skipped.
struct VfsFile;
int rt_SaveRoutes(VfsFile* file);
int rt_LoadRoutes(VfsFile* file);
int rt_CheckRoutes(VfsFile* file);

// Executor bodies: the cart's route freed, then n points (n <= 8) from the wire
// become its route in order; false when the pool cannot hold them (nothing changed).
bool rt_ExecSetRoute(ObjektInst* cart, const uint8_t* points, int n);
void rt_ExecClearRoute(ObjektInst* cart);
