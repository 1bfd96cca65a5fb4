// Laboratory records in the savegame: alchemist, contentment, four skills and six
// research slots of recipe and progress.
#include "world/ahm_labor.h"

#include <cstring>

#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

namespace {

// Writes, reads and checks a laboratory's 60-byte record one field at a time through LsW and LsR.
// Loading and checking share readFields, so both consume the same stream layout, and loading fills
// a local copy first, touching the building only after the whole record has been read.
// ahm_OpenLabor puts the three functions into ls_Hooks.labor.
constexpr int kLaborBytes = 60;
constexpr int kSlots = 6;

void readFields(LsR& r, uint8_t* lab)
{
    gm_SetI32(lab, 0, r.i32());
    const float contentment = r.f32();
    std::memcpy(lab + 4, &contentment, 4);
    r.at(lab, 8, 4);
    // Slot k takes 8 bytes from offset 12: for k = 5 the integer is at 52 and the float at 56,
    // ending at 60.
    for (int k = 0; k < kSlots; ++k) {
        gm_SetI32(lab, 12 + 8 * k, r.i32());
        const float progress = r.f32();
        std::memcpy(lab + 16 + 8 * k, &progress, 4);
    }
}

}  // namespace

int ahm_fio_SaveLabor(VfsFile* f, GebaeudeInst* g)
{
    if (!f)
        return 0;
    // A building without a record still writes all its fields, so the stream layout stays the
    // same: the four 0xFF bytes give -1 at offset 0, and the other 56 bytes are zero.
    static const uint8_t none[kLaborBytes] = {0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t* lab = gm_GetLabor(g);
    if (!lab)
        lab = none;
    LsW w(f);
    w.i32(int32_t(gm_GetU32(lab, 0)));
    float v;
    std::memcpy(&v, lab + 4, 4);
    w.f32(v);
    w.at(lab, 8, 4);
    for (int k = 0; k < kSlots; ++k) {
        w.i32(int32_t(gm_GetU32(lab, 12 + 8 * k)));
        std::memcpy(&v, lab + 16 + 8 * k, 4);
        w.f32(v);
    }
    return w.ok ? 1 : 0;
}

int ahm_fio_LoadLabor(VfsFile* f, GebaeudeInst* g)
{
    if (!f || !g)
        return 0;
    uint8_t record[kLaborBytes] = {};
    LsR r(f);
    readFields(r, record);
    if (!r.ok) {
        ls_Refuse("ahm_fio_LoadLabor", "the laboratory record of building %li is cut off", g->id);
        return 0;
    }
    uint8_t* lab = gm_GetLabor(g);
    if (!lab)
        lab = gm_AttachLabor(g);
    if (!lab) {
        ls_Refuse("ahm_fio_LoadLabor", "no memory for the laboratory record of building %li", g->id);
        return 0;
    }
    std::memcpy(lab, record, kLaborBytes);
    return 1;
}

int ahm_fio_CheckLabor(VfsFile* f)
{
    if (!f)
        return 0;
    uint8_t record[kLaborBytes] = {};
    LsR r(f);
    readFields(r, record);
    if (!r.ok)
        ls_Refuse("ahm_fio_LoadLabor", "a laboratory record is cut off");
    return r.ok ? 1 : 0;
}

void ahm_OpenLabor()
{
    ls_Hooks.labor.save = ahm_fio_SaveLabor;
    ls_Hooks.labor.load = ahm_fio_LoadLabor;
    ls_Hooks.labor.check = ahm_fio_CheckLabor;
}
