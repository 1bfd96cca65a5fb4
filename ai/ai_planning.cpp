// The computer characters' planning table by person slot and its savegame section.
#include "ai/ai_planning.h"

#include <cmath>
#include <cstring>

#include "ai/ai_data_file.h"
#include "world/save/ls_io.h"

// Indexed by the person's position in SpielerTab, so a plan belongs to the slot and not to an
// identifier.
AiPersonPlan ai_Plans[GM_MAX_SPIELER];

namespace {

AiPersonPlan s_none;

// The field order must stay the same as in getBlock, since nothing in the section names the
// fields.
void putBlock(LsW& w, const AmParamBlock& b)
{
    w.u8(b.kind);
    w.i32(b.a);
    w.i32(b.b);
    w.i32(b.c);
    w.i32(b.d);
    w.f32(b.share);
}

AmParamBlock getBlock(LsR& r)
{
    AmParamBlock b{};
    b.kind = r.u8();
    b.a = r.i32();
    b.b = r.i32();
    b.c = r.i32();
    b.d = r.i32();
    b.share = r.f32();
    return b;
}

// Reads the section into out; false (logged) when it is cut or its frame is wrong.
// Method ids past the table and shares that are no number are cleared, logged once.
bool readPlans(VfsFile* f, AiPersonPlan* out)
{
    LsR r(f);
    const int32_t length = r.i32();
    const uint32_t magic = uint32_t(r.i32());
    const int32_t count = r.i32();
    if (!r.ok || magic != AI_PLAN_MAGIC) {
        ls_Refuse("ai_LoadPlans", "not a planning section");
        return false;
    }
    // The count is bounded before it is multiplied, and this also keeps the loop within out. Fewer
    // slots than GM_MAX_SPIELER are accepted; the rest stay zero from the memset.
    if (count < 0 || count > GM_MAX_SPIELER || length != 8 + count * int32_t(sizeof(AiPersonPlan))) {
        ls_Refuse("ai_LoadPlans", "slot count %li does not fit the length %li", count, length);
        return false;
    }
    std::memset(out, 0, sizeof(AiPersonPlan) * GM_MAX_SPIELER);
    int cleared = 0;
    for (int i = 0; i < count; ++i) {
        AiPersonPlan p{};
        p.goal = r.u8();
        p.current = r.u8();
        p.block1 = getBlock(r);
        p.block2 = getBlock(r);
        // One bad method id clears both, but the parameter blocks are kept.
        if (p.goal >= AM_METHOD_SLOTS || p.current >= AM_METHOD_SLOTS) {
            p.goal = p.current = 0;
            ++cleared;
        }
        for (AmParamBlock* b : {&p.block1, &p.block2})
            if (!std::isfinite(b->share)) {
                b->share = 0.0f;
                ++cleared;
            }
        out[i] = p;
    }
    // A short read shows only here, when out is already partly filled, so callers must not use out
    // after a false.
    if (!r.ok) {
        ls_Refuse("ai_LoadPlans", "the planning section ends early");
        return false;
    }
    if (cleared)
        ls_Refuse("ai_LoadPlans", "%li bad planning values cleared", cleared);
    return true;
}

}  // namespace

AiPersonPlan& ai_PlanOf(const Spieler* s)
{
    if (s && s >= SpielerTab && s < SpielerTab + GM_MAX_SPIELER)
        return ai_Plans[s - SpielerTab];
    // Wiped on each such call, so that what an earlier caller wrote does not show up again. The
    // record is shared; do not keep the reference.
    s_none = AiPersonPlan{};
    return s_none;
}

void ai_ClearPlans()
{
    std::memset(ai_Plans, 0, sizeof ai_Plans);
}

int ai_SavePlans(VfsFile* f)
{
    LsW w(f);
    // The length covers the magic and the count (8 bytes) plus the records by sizeof, so the
    // fields written below must add up to the size of AiPersonPlan.
    w.i32(8 + GM_MAX_SPIELER * int32_t(sizeof(AiPersonPlan)));
    w.i32(int32_t(AI_PLAN_MAGIC));
    w.i32(GM_MAX_SPIELER);
    for (const AiPersonPlan& p : ai_Plans) {
        w.u8(p.goal);
        w.u8(p.current);
        putBlock(w, p.block1);
        putBlock(w, p.block2);
    }
    return w.ok ? 1 : 0;
}

int ai_LoadPlans(VfsFile* f)
{
    // Read into a separate buffer first, so a refused section leaves the live plans as they were.
    static AiPersonPlan read[GM_MAX_SPIELER];
    if (!readPlans(f, read))
        return 0;
    std::memcpy(ai_Plans, read, sizeof ai_Plans);
    return 1;
}

// Runs the same reading and logging as ai_LoadPlans but drops the result, leaving ai_Plans
// unchanged.
int ai_CheckPlans(VfsFile* f)
{
    static AiPersonPlan read[GM_MAX_SPIELER];
    return readPlans(f, read) ? 1 : 0;
}
