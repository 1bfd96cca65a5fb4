// Event icons: up to 64 small turning 3D icons over the buildings and town
// objects that running events concern, made during clock steps, arranged on a
// circle when several stand over one node, and removed with their events.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

enum { HE_GFX_SLOTS = 64, HE_GFX_RADIUS = 100 };

struct HeGfxInfo {
    int32_t serial;             // of the event when the icon was made; -1 after freeing
    HeEvent* event;             // null: free slot
    uint32_t parent;            // scene node the icon stands above
    uint32_t node;              // the icon's own node
};

const HeGfxInfo* he_GfxSlot(int slot);
void he_ClearGfxInfos();
void he_UpdateGfxInfo(HeEvent* event);
void he_CheckGfxInfos();
void he_CreateGfxInfo(HeEvent* event, const char* iconModel, uint32_t parent);
uint32_t he_CreateGfxInfoNode(int slot, const char* iconModel, uint32_t parent);
void he_ArrangeGfxInfo(uint32_t parent);
void he_FreeGfxInfo(int slot);
void he_FreeGfxInfosOf(uint32_t parent);
void he_ShowGfxInfosOf(uint32_t parent, int on);
// The icon model and parent node an event qualifies for (false: none).
bool he_GfxFor(const HeEvent* event, const char** iconModel, uint32_t* parent);
// Fills d3_EventHooks with the 3D engine through the scene binding's node handles
// (he_Install).
void he_BindGfxHooks();
