/*
 * Turns record pointers into positive integers and back through one growable array. evh_Add takes
 * a free entry, advances its generation and packs it with index + 1; lookup unpacks a handle and
 * rejects it when the entry is empty or has moved on. Access by handle goes through lookup, while
 * access by record scans the array. g_live must equal the number of filled entries, since evh_Add
 * grows the table only when it reaches the capacity.
 */
#include "script/evt_handle.h"

#include <cstdio>

#include "script/evt.h"
#include "script/evt_internal.h"

namespace {

struct Entry {
  void* record;
  int32_t kind;
  uint16_t gen;
};

constexpr int32_t kMaxEntries = 65535;  // index + 1 fits the low 16 bits

Entry* g_entries = nullptr;
int32_t g_capacity = 0;
int32_t g_cursor = 0;
int32_t g_live = 0;
uint16_t g_seed = 0;  // first generation of new entries; moves on when the table is cleared

bool grow() {
  if (g_capacity >= kMaxEntries) return false;
  int32_t cap = g_capacity ? g_capacity * 2 : 1024;
  if (cap > kMaxEntries) cap = kMaxEntries;
  Entry* e = static_cast<Entry*>(evt_Alloc(sizeof(Entry) * cap, "evt:handles"));
  if (!e) return false;
  for (int32_t i = 0; i < g_capacity; i++) e[i] = g_entries[i];
  // Only the generation needs setting: evt_Alloc zeroes the block, so the new records are null and
  // count as free.
  for (int32_t i = g_capacity; i < cap; i++) e[i].gen = g_seed;
  evt_Free(g_entries);
  g_entries = e;
  g_cursor = g_capacity;
  g_capacity = cap;
  return true;
}

Entry* lookup(int32_t handle) {
  if (handle <= 0) return nullptr;
  int32_t index = (handle & 0xFFFF) - 1;
  uint16_t gen = static_cast<uint16_t>((handle >> 16) & 0x7FFF);
  if (index < 0 || index >= g_capacity) return nullptr;
  Entry* e = &g_entries[index];
  if (!e->record || e->gen != gen) return nullptr;
  return e;
}

}  // namespace

int32_t evh_Add(int32_t kind, void* record) {
  if (!record) return 0;
  if (g_live >= g_capacity && !grow()) return 0;
  for (int32_t n = 0; n < g_capacity; n++) {
    int32_t i = (g_cursor + n) % g_capacity;
    Entry* e = &g_entries[i];
    if (e->record) continue;
    // Generations run 1..0x7FFF; a reused index never gives an earlier handle back soon.
    e->gen = static_cast<uint16_t>(e->gen % 0x7FFF + 1);
    e->record = record;
    e->kind = kind;
    g_cursor = (i + 1) % g_capacity;
    g_live++;
    // With a seed of 0 the first handle is (1 << 16) | 1 = 65537; generations up to 0x7FFF keep
    // the sign bit clear.
    return (static_cast<int32_t>(e->gen) << 16) | (i + 1);
  }
  return 0;
}

void* evh_Get(int32_t handle, int32_t kind) {
  Entry* e = lookup(handle);
  return (e && e->kind == kind) ? e->record : nullptr;
}

void* evh_Use(int32_t handle, int32_t kind) {
  void* r = evh_Get(handle, kind);
  if (!r && handle != 0) {
    char msg[64];
    std::snprintf(msg, sizeof msg, "Invalid handle: %d", static_cast<int>(handle));
    evt_Error(nullptr, 0, msg);
  }
  return r;
}

void evh_Remove(int32_t handle) {
  Entry* e = lookup(handle);
  if (!e) return;
  e->record = nullptr;
  e->kind = 0;
  g_live--;
}

void evh_RemoveRecord(void* record) {
  if (!record) return;
  // Scans to the end, because evh_Add does not look for duplicates and a record can fill several
  // entries.
  for (int32_t i = 0; i < g_capacity; i++) {
    if (g_entries[i].record == record) {
      g_entries[i].record = nullptr;
      g_entries[i].kind = 0;
      g_live--;
    }
  }
}

int32_t evh_For(int32_t kind, void* record) {
  if (!record) return 0;
  for (int32_t i = 0; i < g_capacity; i++) {
    const Entry& e = g_entries[i];
    if (e.record == record && e.kind == kind) return (static_cast<int32_t>(e.gen) << 16) | (i + 1);
  }
  return evh_Add(kind, record);
}

int32_t evh_Count() { return g_live; }

void evh_Clear() {
  evt_Free(g_entries);
  g_entries = nullptr;
  // From seed 0 this gives 0x1000, so the next first handle carries generation 0x1001 and differs
  // from the old 65537.
  g_seed = static_cast<uint16_t>((g_seed + 0x1000) % 0x7FFF);
  g_capacity = 0;
  g_cursor = 0;
  g_live = 0;
}
