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
int rt_CountPoints(const RtPoint* first);
RtPoint* rt_GetPoint(RtPoint* first, int n);
// Points still free in the pool.
int rt_FreePoints();
// The route of a cart (null none).
RtPoint* rt_RouteOf(const ObjektInst* cart);
// The wire layout of a point (64 bytes, the links written as 0).
void rt_PointToWire(const RtPoint* point, uint8_t* out);

// Executor bodies: the cart's route freed, then n points (n <= 8) from the wire
// become its route in order; false when the pool cannot hold them (nothing changed).
bool rt_ExecSetRoute(ObjektInst* cart, const uint8_t* points, int n);
void rt_ExecClearRoute(ObjektInst* cart);
