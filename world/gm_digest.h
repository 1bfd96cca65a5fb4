// The state digest: one hash over every shared field of the game model, walked in a
// defined order, so that machines that ran the same commands can compare their state
// and, when they differ, name the first table, record and field that differ.
#pragma once
#include <cstdint>

// How a field enters the digest.
enum GmDigestHow : uint8_t {
    GM_DG_PLAIN = 0,        // its bytes
    GM_DG_OBJEKT,           // an object handle: the identifier it points at (-1 none)
    GM_DG_GEBAEUDE,         // a building handle: the identifier it points at (-1 none)
    GM_DG_ART,              // a person's kind: 6 and 7 both as 7
    GM_DG_LOCAL,            // differs by machine on purpose: left out (see the list below)
    GM_DG_KARREN_ROUTE,     // object value 41: a cart's route (its contents), else plain
    GM_DG_LABOR,            // building ext 101: prototypes 72-77 the graveyard or laboratory record, else plain
    GM_DG_PFLANZEN,         // building ext 113: prototype 30 the plant map, else plain
    GM_DG_KARREN_FLAGS,     // object flags: a cart's without the leave mark (value 2), else plain
};

struct gm_DigestField {
    const char* name;
    uint16_t offset;
    uint16_t width;
    uint8_t how;
};

// The records the digest walks field by field; together the fields of a record
// cover every byte of it exactly once.
struct gm_DigestRecord {
    const char* table;
    int size;
    const gm_DigestField* fields;
    int count;
};
enum { GM_DG_OBJEKTE = 0, GM_DG_GEBAEUDE_TAB, GM_DG_SPIELER, GM_DG_EXTRA, GM_DG_OBJPROT, GM_DG_GEBPROT,
       GM_DG_RECORDS };
const gm_DigestRecord& gm_DigestRecordOf(int which);

// The fields left out or changed on purpose, each with its reason.
struct gm_DigestNormal {
    const char* table;
    const char* field;
    const char* reason;
};
extern const gm_DigestNormal gm_DigestNormalised[];
extern const int gm_DigestNormalisedCount;

// Every shared value: table, record number (slot, row or 0), field name, its bytes as
// hashed. Tables come in a fixed order, records by index, fields in record order.
typedef void (*gm_DigestVisit)(void* ctx, const char* table, int32_t record, const char* field,
                               const void* bytes, int n);
void gm_DigestWalk(gm_DigestVisit visit, void* ctx);

// Further shared state of modules built on the model (markets, cart routes ...):
// walked after the model's own tables, in the order added. 0 when the list is full.
typedef void (*gm_DigestSection)(gm_DigestVisit visit, void* ctx);
int gm_AddDigestSection(gm_DigestSection section);
void gm_RemoveDigestSection(gm_DigestSection section);
// A cart's route (object value 41) as what it holds; null: the handle's value.
extern void (*gm_DigestRoute)(uint32_t route, gm_DigestVisit visit, void* ctx);

// The hash of the walk.
uint64_t gm_Digest();
