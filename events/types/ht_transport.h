// Cart transport (15): a cart with its load from a start building to a goal, its
// figure walking the road, breakdown and accident on the way, the escort fee and
// the arrival message.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

struct ObjektInst;
struct D3SceneObject;

// Type data offsets.
enum : int {
    TR_CART = 0, TR_START = 4, TR_GOAL = 8, TR_VALUE_SUM = 12, TR_SPEED = 20, TR_LOCATION = 24, TR_KIND = 28,
    TR_ESCORT = 32, TR_STARTED = 36, TR_STEPS = 40, TR_TARGET = 44, TR_WINDOW = 60, TR_MOVE_CMD = 64,
    TR_AMBUSH = 68, TR_ROAD_EVENT = 69, TR_ON_ROUTE = 70, TR_LINKED = 72,
};

void he_AllocTransport(HeEvent* e);
void he_RunTransport(HeEvent* e);
void he_TransportStadtAmt(HeEvent* e);
void he_TransportAmtStadt(HeEvent* e);
void he_TransportStadtStadt(HeEvent* e);
void he_TransportAmtAmt(HeEvent* e);
void he_SetCartSpeed(HeEvent* e, ObjektInst* cart);
// The walking-speed factor of weather and damage.
float he_CartSpeedFactor(int snowFlakes, int rainDrops, int roadEvent);
// A random "dummy_TRANSPORTER" object in the object's subtree (the whole current
// universe for none or a top object); null none.
D3SceneObject* he_RandomDummy(D3SceneObject* object);
// Escort type of a goods value and its fee.
int he_EscortType(int32_t goodsValue);
int32_t he_EscortFee(int32_t goodsValue, int type);
// The arrival message's text, icon and voice; false when none is sent.
bool he_ArrivalMessage(const HeEvent* e, int* textId, int32_t* icon, const char** voice);
