// Delta, value-list and field commands (types 22 to 26).
#include "world/cm_delta.h"

#include <cmath>
#include <cstdio>

#include "platform/bytes.h"
#include "base/error.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Builds and carries out commands that patch the raw bytes of a building, object or person found
// by id. The requester collects entries in s_delta or s_values, and a cm_Request call copies them
// into a command. The cm_Ex functions resolve the target, validate the record and only then write.
// Apart from the attribute command, a write must pass patchFits, with one exception for clearing a
// workplace. The cm_Check functions judge a command without changing the target.
constexpr int kListBytes = 118;
constexpr int kProfileEntries = 14;
constexpr int kStateFlags = SP_STATE_FLAGS;      // the word before the life flags
constexpr uint32_t kStateFlagChecked = 0x800000;

struct Target {
    uint8_t* bytes = nullptr;
    int size = 0;
    int found = GM_FOUND_NONE;
    int prot = 0;
};

bool findTarget(int32_t id, Target& t)
{
    GebaeudeInst* g = nullptr;
    ObjektInst* o = nullptr;
    Spieler* s = nullptr;
    // Resetting first keeps the values of an earlier lookup out of this one; a person sets no
    // prot, so it stays 0.
    t = Target{};
    t.found = gm_FindById(&g, &o, &s, id);
    if (t.found == GM_FOUND_GEBAEUDE && g) {
        t.bytes = reinterpret_cast<uint8_t*>(g);
        t.size = sizeof(GebaeudeInst);
        t.prot = g->prot;
    } else if (t.found == GM_FOUND_OBJEKT && o) {
        t.bytes = reinterpret_cast<uint8_t*>(o);
        t.size = sizeof(ObjektInst);
        t.prot = o->prot;
    } else if (t.found == GM_FOUND_SPIELER && s) {
        t.bytes = reinterpret_cast<uint8_t*>(s);
        t.size = sizeof(Spieler);
    } else {
        t.found = GM_FOUND_NONE;
        return false;
    }
    return true;
}

// The patch stays inside the record and leaves its structural fields alone.
bool patchFits(const Target& t, int offset, int length)
{
    // Comparing length with size - offset avoids the overflow that offset + length could have, and
    // testing offset first keeps that difference from going negative. In a 100-byte record, offset
    // 98 passes with length 2 and fails with length 3.
    if (offset < 0 || length < 0 || offset > t.size || length > t.size - offset)
        return false;
    switch (t.found) {
    case GM_FOUND_GEBAEUDE: return !gm_GebaeudeTouchesStruktur(t.prot, offset, length);
    case GM_FOUND_OBJEKT: return !gm_ObjektTouchesStruktur(gm_ObjArt(t.prot) == 29, offset, length);
    case GM_FOUND_SPIELER: return !gm_SpielerTouchesStruktur(offset, length);
    default: return false;
    }
}

void logRefused(const char* function, int type, int offset, int length)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s(): patch of type %i at offset %i, %i bytes refused",
                  function, type, offset, length);
    err_Message(text);
}

// Assembles the value from its lowest byte up, whatever the alignment or the machine's byte order:
// bytes 34 12 (hex) at size 2 give 0x1234.
uint32_t readElement(const uint8_t* p, int size)
{
    uint32_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Keeps only the low size bytes of v, so a sum wraps within its element: 250 + 10 at size 1 is
// stored as 4.
void writeElement(uint8_t* p, int size, uint32_t v)
{
    for (int i = 0; i < size; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

bool validSize(int size)
{
    return size == 1 || size == 2 || size == 4;
}

// Walks the entries of a type 22/23 record: every entry must lie in the
// record's travelled bytes and patch only allowed bytes of the target.
// The one handle a value list may write: a person's workplace set to none (a
// dismissal; nothing else can point it anywhere).
bool clearsWorkplace(const cm_Command* r, const Target& t, int p)
{
    // Type 23 overwrites, so a 4-byte zero clears hArbeit; under type 22 the same entry would add
    // 0 and change nothing. The count must be 1, so no neighbouring field can ride along.
    return r->type == 23 && t.found == GM_FOUND_SPIELER && cm_U8(r, p) == 4 && cm_U8(r, p + 1) == 1 &&
           cm_U16(r, p + 2) == offsetof(Spieler, hArbeit) && cm_I32(r, p + 4) == 0;
}

// Must pass before applyDelta, which makes no bounds checks of its own. The first bad entry
// refuses the whole record, so a patch is never half applied.
bool deltaEntriesValid(const cm_Command* r, const Target& t, const char* function)
{
    int end = r->length < int(CM_WIRE_MAX) ? int(r->length) : int(CM_WIRE_MAX);
    // Each entry has four header bytes (width, count, 16-bit offset) followed by width * count
    // bytes. An entry with two 4-byte values takes 12 bytes, so the one after it starts at 33.
    int p = 21;
    int entries = cm_U8(r, 20);
    for (int i = 0; i < entries; ++i) {
        if (p + 4 > end) {
            logRefused(function, r->type, -1, 0);
            return false;
        }
        int size = cm_U8(r, p), count = cm_U8(r, p + 1), offset = cm_U16(r, p + 2);
        int bytes = size * count;
        if (p + 4 + bytes > end) {
            logRefused(function, r->type, offset, bytes);
            return false;
        }
        // An entry of another width, or with no elements, is passed over instead of refused,
        // because applyDelta writes nothing for it and just steps past its bytes.
        if (validSize(size) && bytes && !patchFits(t, offset, bytes) && !clearsWorkplace(r, t, p)) {
            logRefused(function, r->type, offset, bytes);
            return false;
        }
        p += 4 + bytes;
    }
    return true;
}

// Applies the entries to bytes (the target or a copy of it).
void applyDelta(const cm_Command* r, uint8_t* bytes, bool add)
{
    int p = 21;
    int entries = cm_U8(r, 20);
    for (int i = 0; i < entries; ++i) {
        int size = cm_U8(r, p), count = cm_U8(r, p + 1), offset = cm_U16(r, p + 2);
        const uint8_t* src = cm_Bytes(r, p + 4);
        if (validSize(size)) {
            for (int k = 0; k < count; ++k) {
                uint8_t* dst = bytes + offset + k * size;
                uint32_t v = readElement(src + k * size, size);
                // The unsigned sum covers decreases too: at size 2 a difference of 0xFFFF turns 10
                // into 9.
                writeElement(dst, size, add ? readElement(dst, size) + v : v);
            }
        }
        p += 4 + size * count;
    }
}

// Serves types 22 and 23, which differ here only in add. A failure returns 1 before the target is
// touched, and the status is set only on success.
int patchDelta(cm_Command* r, cm_CmdStatus* status, bool add, const char* function)
{
    Target t;
    if (!findTarget(cm_MapIdField(r, 16), t))
        return 1;
    if (!deltaEntriesValid(r, t, function))
        return 1;
    applyDelta(r, t.bytes, add);
    cm_SetResult(status, CM_RESULT_NONE, nullptr);
    return 0;
}

// The requester's lists.
struct DeltaList {
    int32_t thing;
    uint8_t entries;
    uint8_t data[119];
    // Filling stops at kListBytes, one short of the array, while putDelta copies the whole array;
    // cm_DeltaBegin has zeroed the unused rest.
    int used;
    // Borrowed, not copied: the old values must stay valid and unchanged until the last
    // cm_DeltaAdd.
    const uint8_t* base;
    int baseSize;
} s_delta;

struct ValueList {
    int32_t person;
    uint8_t entries;
    uint8_t data[119];
    int used;
} s_values;

// Returns 1 and leaves the list as it was when the entry has no room or its header fields would
// overflow. With 100 bytes used, three 4-byte values bring it to 116 and fit; four would reach 120
// and are refused.
int appendEntry(int size, int count, int offset, const uint8_t* elements)
{
    if (!validSize(size) || count < 0 || count > 255 || offset < 0 || offset > 0xffff ||
        s_delta.used + size * count + 4 > kListBytes)
        return 1;
    uint8_t* e = s_delta.data + s_delta.used;
    e[0] = uint8_t(size);
    e[1] = uint8_t(count);
    by_PutU16(e + 2, uint16_t(offset));
    std::memcpy(e + 4, elements, size * count);
    s_delta.used += 4 + size * count;
    ++s_delta.entries;
    return 0;
}

// The layout is the same for both types, so the caller must match them: differences go with
// cm_RequestApplyDelta, plain values with cm_RequestSetValues. The list is not emptied here;
// cm_DeltaBegin has to open the next one.
int putDelta(int type)
{
    cm_Command r;
    std::memset(&r, 0, sizeof r);
    r.type = static_cast<uint8_t>(type);
    cm_SetI32(&r, 16, s_delta.thing);
    cm_SetU8(&r, 20, s_delta.entries);
    std::memcpy(cm_Bytes(&r, 21), s_delta.data, sizeof s_delta.data);
    return cm_PutCommand(&r);
}

int recordSize(int found)
{
    switch (found) {
    case GM_FOUND_GEBAEUDE: return sizeof(GebaeudeInst);
    case GM_FOUND_OBJEKT: return sizeof(ObjektInst);
    case GM_FOUND_SPIELER: return sizeof(Spieler);
    default: return 0;
    }
}

}  // namespace

bool cm_PatchAllowed(int32_t thing, int offset, int length)
{
    Target t;
    return findTarget(thing, t) && patchFits(t, offset, length);
}

void cm_DeltaBegin(const void* base, int32_t thing)
{
    s_delta.thing = thing;
    s_delta.entries = 0;
    s_delta.used = 0;
    std::memset(s_delta.data, 0, sizeof s_delta.data);
    GebaeudeInst* g = nullptr;
    ObjektInst* o = nullptr;
    Spieler* s = nullptr;
    int found = gm_FindById(&g, &o, &s, thing);
    if (found != GM_FOUND_NONE && base) {
        s_delta.base = static_cast<const uint8_t*>(base);
        s_delta.baseSize = recordSize(found);
    }
}

int cm_DeltaAdd(int size, int count, int offset, const void* newValues)
{
    if (!validSize(size) || !s_delta.base || count < 0 || offset < 0 ||
        offset + size * count > s_delta.baseSize)
        return 1;
    uint8_t diff[kListBytes];
    // Keeps the loop inside diff; appendEntry then applies the tighter limit, counting the header
    // and earlier entries.
    if (size * count > kListBytes)
        return 1;
    const uint8_t* nv = static_cast<const uint8_t*>(newValues);
    for (int k = 0; k < count; ++k) {
        // Going from 10 to 7 at size 1 gives 253, and adding 253 to 10 wraps back to 7. If the
        // target has meanwhile risen to 12 it ends at 9, so a change made in between survives.
        uint32_t d = readElement(nv + k * size, size) -
                     readElement(s_delta.base + offset + k * size, size);
        writeElement(diff + k * size, size, d);
    }
    return appendEntry(size, count, offset, diff);
}

int cm_DeltaAddRaw(int size, int count, int offset, const void* differences)
{
    // Ready differences need no base, so the offset is not held against the record's size until
    // the command is validated.
    return appendEntry(size, count, offset, static_cast<const uint8_t*>(differences));
}

int cm_DeltaSet(int size, int count, int offset, const void* values)
{
    return appendEntry(size, count, offset, static_cast<const uint8_t*>(values));
}

int cm_RequestApplyDelta()
{
    return putDelta(CM_APPLY_DELTA);
}

int cm_RequestSetValues()
{
    return putDelta(CM_SET_VALUES);
}

void cm_ListBegin(const void* person)
{
    s_values = ValueList{};
    // The id is read now and the pointer is not kept; null gives -1.
    s_values.person = person ? gm_GetI32(person, offsetof(Spieler, id)) : -1;
}

int cm_ListAdd(int index, float amount)
{
    // An entry is an index byte and an unaligned float, so 23 entries (115 bytes) fit and a 24th
    // is refused.
    if (index < 0 || index > 255 || s_values.used + 5 > kListBytes)
        return 1;
    uint8_t* e = s_values.data + s_values.used;
    e[0] = uint8_t(index);
    std::memcpy(e + 1, &amount, 4);
    s_values.used += 5;
    ++s_values.entries;
    return 0;
}

int cm_RequestAddAttributes()
{
    cm_Command r;
    std::memset(&r, 0, sizeof r);
    r.type = CM_ADD_ATTRIBUTES;
    cm_SetI32(&r, 16, s_values.person);
    cm_SetU8(&r, 20, s_values.entries);
    std::memcpy(cm_Bytes(&r, 21), s_values.data, sizeof s_values.data);
    return cm_PutCommand(&r);
}

int cm_RequestSetFlags(int32_t thing, int offset, int width, uint32_t setBits, uint32_t clearBits)
{
    cm_Command r;
    std::memset(&r, 0, sizeof r);
    r.type = CM_SET_FLAGS;
    cm_SetI32(&r, 16, thing);
    cm_SetI32(&r, 20, offset);
    cm_SetI32(&r, 24, width);
    cm_SetI32(&r, 28, static_cast<int32_t>(setBits));
    cm_SetI32(&r, 32, static_cast<int32_t>(clearBits));
    return cm_PutCommand(&r);
}

int cm_RequestAddFloat(int32_t thing, int offset, float amount)
{
    cm_Command r;
    std::memset(&r, 0, sizeof r);
    r.type = CM_ADD_FLOAT;
    cm_SetI32(&r, 16, thing);
    cm_SetI32(&r, 20, offset);
    cm_SetF32(&r, 24, amount);
    return cm_PutCommand(&r);
}

int cm_ExApplyDelta(cm_Command* r, cm_CmdStatus* status)
{
    return patchDelta(r, status, true, "cm_ExApplyDelta");
}

int cm_ExSetValues(cm_Command* r, cm_CmdStatus* status)
{
    return patchDelta(r, status, false, "cm_ExSetValues");
}

int cm_ExAddAttributes(cm_Command* r, cm_CmdStatus* status)
{
    Target t;
    if (!findTarget(cm_MapIdField(r, 16), t) || t.found != GM_FOUND_SPIELER)
        return 1;
    int entries = cm_U8(r, 20);
    // Three entries, for example, need a length of at least 21 + 15 = 36.
    if (21 + 5 * entries > r->length) {
        logRefused("cm_ExAddAttributes", r->type, 21, 5 * entries);
        return 1;
    }
    // Every amount is tested before the first is added, so a NaN or infinity in the last entry
    // leaves the earlier attributes unchanged too.
    for (int i = 0; i < entries; ++i) {
        if (!std::isfinite(cm_F32(r, 22 + 5 * i))) {
            logRefused("cm_ExAddAttributes", r->type, 22 + 5 * i, 4);
            return 1;
        }
    }
    for (int i = 0; i < entries; ++i) {
        int index = cm_U8(r, 21 + 5 * i);
        // An index of 14 or more is skipped without refusing the rest of the list.
        if (index >= kProfileEntries)
            continue;
        // Profile entries are 12 bytes apart with the float 8 bytes in: index 2 lies at profil +
        // 32.
        int at = offsetof(Spieler, profil) + index * 12 + 8;
        float w;
        std::memcpy(&w, t.bytes + at, 4);
        w += cm_F32(r, 22 + 5 * i);
        // The sum is held between 0 and 1000: 990 plus 25 ends at 1000.
        w = w < 0.0f ? 0.0f : (w > 1000.0f ? 1000.0f : w);
        std::memcpy(t.bytes + at, &w, 4);
    }
    cm_SetResult(status, CM_RESULT_NONE, nullptr);
    return 0;
}

int cm_ExSetFlags(cm_Command* r, cm_CmdStatus* status)
{
    Target t;
    if (!findTarget(cm_MapIdField(r, 16), t))
        return 1;
    int offset = cm_I32(r, 20), width = cm_I32(r, 24);
    if (validSize(width)) {
        if (!patchFits(t, offset, width)) {
            logRefused("cm_ExSetFlags", r->type, offset, width);
            return 1;
        }
        uint32_t v = readElement(t.bytes + offset, width);
        // Clearing comes first, so a bit in both masks ends up set: binary 0101 with clear 0001
        // and set 0011 becomes 0111.
        v &= ~static_cast<uint32_t>(cm_I32(r, 32));
        v |= static_cast<uint32_t>(cm_I32(r, 28));
        writeElement(t.bytes + offset, width, v);
    }
    cm_SetResult(status, CM_RESULT_NONE, nullptr);
    return 0;
}

int cm_ExAddFloat(cm_Command* r, cm_CmdStatus* status)
{
    Target t;
    if (!findTarget(cm_MapIdField(r, 16), t))
        return 1;
    int offset = cm_I32(r, 20);
    float amount = cm_F32(r, 24);
    // A NaN added once would persist through later additions, so amounts that are not finite are
    // refused.
    if (!patchFits(t, offset, 4) || !std::isfinite(amount)) {
        logRefused("cm_ExAddFloat", r->type, offset, 4);
        return 1;
    }
    float v;
    std::memcpy(&v, t.bytes + offset, 4);
    v += amount;
    std::memcpy(t.bytes + offset, &v, 4);
    cm_SetResult(status, CM_RESULT_NONE, nullptr);
    return 0;
}

// Returns 0 when the command may go ahead, otherwise 1. Buildings and objects need only the entry
// checks; a person's id must also stay untouched, and a patched partner field must name a known
// person who is free or already points back.
int cm_CheckApplyDelta(cm_Command* r)
{
    Target t;
    if (!findTarget(cm_MapIdField(r, 16), t))
        return 1;
    if (!deltaEntriesValid(r, t, "cm_CheckApplyDelta"))
        return 1;
    if (t.found != GM_FOUND_SPIELER)
        return 0;
    constexpr int kId = offsetof(Spieler, id);
    constexpr int kSpouse = offsetof(Spieler, partner);
    bool touchesSpouse = false;
    int p = 21;
    for (int i = 0, n = cm_U8(r, 20); i < n; ++i) {
        int size = cm_U8(r, p), count = cm_U8(r, p + 1), offset = cm_U16(r, p + 2);
        int bytes = size * count;
        if (validSize(size) && bytes) {
            // Tests whether two byte ranges overlap, so covering even one byte of the id is enough
            // to refuse.
            if (offset < kId + 4 && kId < offset + bytes)
                return 1;
            if (offset < kSpouse + 4 && kSpouse < offset + bytes)
                touchesSpouse = true;
        }
        p += 4 + bytes;
    }
    if (!touchesSpouse)
        return 0;
    uint8_t copy[sizeof(Spieler)];
    std::memcpy(copy, t.bytes, sizeof copy);
    // A type 22 entry carries a difference and an entry may cover only part of the field, so the
    // new partner is known only after patching. Doing that on a copy leaves the live person alone.
    applyDelta(r, copy, r->type == CM_APPLY_DELTA);
    int32_t self = gm_GetI32(t.bytes, kId);
    const Spieler* spouse = gm_GetSpieler(gm_GetI32(copy, kSpouse));
    if (!spouse)
        return 1;
    int32_t theirs = spouse->partner;
    // If person 7 is to get partner 9, the record of 9 must hold -1 or 7; a 12 there refuses the
    // command.
    return (theirs == -1 || theirs == self) ? 0 : 1;
}

int cm_CheckSetFlags(cm_Command* r)
{
    Target t;
    if (!findTarget(cm_MapIdField(r, 16), t))
        return 1;
    if (t.found != GM_FOUND_SPIELER || cm_I32(r, 20) != kStateFlags || cm_I32(r, 24) != 4)
        return 0;
    uint32_t set = static_cast<uint32_t>(cm_I32(r, 28));
    uint32_t word = gm_GetU32(t.bytes, kStateFlags);
    // Setting this bit while it is already set gives 1, so once it has been raised a second
    // request for it fails. The other bits in the mask are not examined.
    return ((set & kStateFlagChecked) && (word & kStateFlagChecked)) ? 1 : 0;
}
