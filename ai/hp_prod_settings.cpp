/*
 * Decides what a workshop makes next: a building's record holds up to seven goods with percent
 * shares, and hp_ChooseProduct draws one of them by weight. hp_AddProdSetting fills the record
 * from the prototype's product row and hp_SetProdAnteil trades points between products; the draw
 * counts on the used slots' shares summing to 100. The records live in one vector, so a record or
 * slot pointer goes stale once a record is added or removed or the list is loaded. The savegame
 * hooks write that vector and read it back, mending records before they replace the live list.
 */
#include "ai/hp_prod_settings.h"

#include <cmath>

#include "ai/amt_build.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

std::vector<HpProdSetting> hp_ProdSettings;

namespace {

// Rows of prototypes 30, 31 and 32 in that order; entries not listed are 0, which hp_AddProducts
// passes over.
constexpr uint16_t kRows[3][HP_ROW] = {
    {458, 459, 460},
    {461, 462, 463},
    {464, 465, 466, 467},
};

bool used(const HpSlot& s)
{
    return s.goods != 0;
}

// Brings the used slots' shares to 100 one point at a time from slot 0; stops when
// no slot is used or no slot can take a step.
void correct(HpProdSetting& p)
{
    int sum = 0, n = 0;
    for (const HpSlot& s : p.slot)
        if (used(s)) {
            sum += s.share;
            ++n;
        }
    if (n == 0 || sum == 100)
        return;
    // Three goods at 14 sum to 42, so the 58 missing points go round as 20, 19 and 19 and leave
    // 34, 33 and 33.
    const int step = sum < 100 ? 1 : -1;
    int diff = sum < 100 ? 100 - sum : sum - 100;
    int idle = 0;
    for (int i = 0; diff > 0 && idle < HP_SLOTS; i = (i + 1) % HP_SLOTS) {
        HpSlot& s = p.slot[i];
        const int v = s.share + step;
        if (used(s) && v >= 0 && v <= 100) {
            s.share = uint8_t(v);
            --diff;
            idle = 0;
        } else {
            // Empty slots count too, so seven in a row mean one whole lap without a step.
            ++idle;
        }
    }
}

const HpProdSetting* recordOf(const GebaeudeInst* g)
{
    return g ? hp_GetProdSetting(g->id) : nullptr;
}

// Identifier 1 gives 2745024, whose upper half is 41, so its seed is 41. The unsigned arithmetic
// wraps, so a negative identifier works as well.
int32_t seedOf(int32_t id)
{
    // One raw step of the general generator's recurrence from the identifier: the same
    // on every machine, whatever the shared generator holds.
    const uint32_t s = uint32_t(id) * 214013u + 2531011u;
    return int32_t((s >> 16) & 0x7FFF);
}

bool readRecord(LsR& r, HpProdSetting& p)
{
    // Also clears the rotation and the locks, which the section does not hold.
    p = HpProdSetting{};
    p.building = r.i32();
    p.generator = uint32_t(r.i32());
    p.priceFactor = r.f32();
    for (HpSlot& s : p.slot) {
        s.goods = r.i32();
        s.share = r.u8();
    }
    return r.ok;
}

// A record as a relayed file may hold it, made sound: unknown goods and repeats
// emptied, the price factor finite and positive, shares brought to 100. True when
// something was changed.
bool sanitise(HpProdSetting& p)
{
    bool changed = false;
    for (int i = 0; i < HP_SLOTS; ++i) {
        HpSlot& s = p.slot[i];
        bool bad = s.goods < 0 || s.goods >= GM_MAX_OBJPROT;
        // The slots before this one are already cleaned, so of two slots with the same goods the
        // first stays.
        for (int j = 0; j < i && !bad; ++j)
            bad = s.goods != 0 && p.slot[j].goods == s.goods;
        if (bad) {
            s = HpSlot{};
            changed = true;
        }
        // Must come before correct, which cannot lower a share of 102 or more: a step from 200 to
        // 199 still fails its limit of 100.
        if (s.share > 100) {
            s.share = 100;
            changed = true;
        }
    }
    // A NaN compares false against both limits, so it needs the isfinite test.
    if (!std::isfinite(p.priceFactor) || p.priceFactor < 0.0f || p.priceFactor > 100.0f) {
        p.priceFactor = 1.0f;
        changed = true;
    }
    int sum = 0;
    bool any = false;
    for (const HpSlot& s : p.slot)
        if (used(s)) {
            sum += s.share;
            any = true;
        }
    if (any && sum != 100) {
        correct(p);
        changed = true;
    }
    return changed;
}

// Reads the section; with keep, the records of known buildings, each once.
bool readSection(VfsFile* f, std::vector<HpProdSetting>* out)
{
    LsR r(f);
    const int32_t n = r.i32();
    if (!r.ok)
        return false;
    if (out)
        out->clear();
    long skipped = 0, mended = 0;
    for (int32_t i = 0; i < n && r.ok; ++i) {
        HpProdSetting p;
        if (!readRecord(r, p))
            break;
        // Without a target the record is only read past: a check walks the whole section but
        // neither filters nor mends.
        if (!out)
            continue;
        bool dup = false;
        for (const HpProdSetting& q : *out)
            dup = dup || q.building == p.building;
        // Without a building table (a section read on its own) there is nothing to check
        // the identifiers against.
        const bool unknown = lpGebaeudeINST && !gm_GetGebaeude(p.building);
        // A skipped record has already been read in full, so the next one still starts at its
        // right place.
        if (dup || unknown || out->size() >= size_t(GM_MAX_GEBAEUDE)) {
            ++skipped;
            continue;
        }
        if (sanitise(p))
            ++mended;
        out->push_back(p);
    }
    if (!r.ok) {
        ls_Refuse("hp_LoadProdSetting", "the production settings end early");
        if (out)
            out->clear();
        return false;
    }
    if (skipped || mended)
        ls_Refuse("hp_LoadProdSetting", "%li records skipped (unknown or repeated building), %li mended", skipped,
                  mended);
    return true;
}

int save(VfsFile* f) { return hp_SaveProdSettings(f); }
int load(VfsFile* f) { return hp_LoadProdSetting(f); }
int check(VfsFile* f) { return hp_CheckProdSettings(f); }

}  // namespace

void hp_FreeProdSettings()
{
    hp_ProdSettings.clear();
}

HpProdSetting* hp_GetProdSetting(int32_t building)
{
    for (HpProdSetting& p : hp_ProdSettings)
        if (p.building == building)
            return &p;
    return nullptr;
}

HpSlot* hp_FindProdSetting(int32_t building)
{
    HpProdSetting* p = hp_GetProdSetting(building);
    return p ? p->slot : nullptr;
}

const uint16_t* hp_GetProductRow(const GebaeudeInst* g)
{
    if (!g)
        return nullptr;
    // Prototype 31 takes kRows[1], that is 461, 462 and 463.
    if (g->prot >= 30 && g->prot <= 32)
        return kRows[g->prot - 30];
    return amt_ProducedGoods(g->prot);
}

HpSlot* hp_AddProdSetting(GebaeudeInst* g)
{
    if (!g)
        return nullptr;
    // An existing record is returned as it stands; goods missing from it are added by
    // hp_RefreshProducts.
    if (HpSlot* s = hp_FindProdSetting(g->id))
        return s;
    if (!hp_GetProductRow(g))
        return nullptr;
    HpProdSetting p{};
    p.building = g->id;
    p.generator = uint32_t(seedOf(g->id));
    p.priceFactor = 1.0f;
    hp_AddProducts(g, &p);
    // The insertion copies p, so the slots returned are those of the list's own record.
    hp_ProdSettings.insert(hp_ProdSettings.begin(), p);
    return hp_ProdSettings.front().slot;
}

int hp_RemoveProdSetting(int32_t building)
{
    for (auto it = hp_ProdSettings.begin(); it != hp_ProdSettings.end(); ++it)
        if (it->building == building) {
            hp_ProdSettings.erase(it);
            return 0;
        }
    return -1;
}

// Goods already in the record keep their slots, but their shares can move: one goods at 100 joined
// by two at 14 makes 128, and correct brings that down to 90, 5 and 5.
void hp_AddProducts(const GebaeudeInst* g, HpProdSetting* p)
{
    const uint16_t* row = hp_GetProductRow(g);
    if (!p || !row)
        return;
    for (int i = 0; i < HP_ROW; ++i) {
        const int goods = row[i];
        if (goods == 0)
            continue;
        bool there = false;
        for (const HpSlot& s : p->slot)
            there = there || s.goods == goods;
        if (there)
            continue;
        // A row can offer ten goods for seven slots; one that finds no free slot is left out.
        for (HpSlot& s : p->slot)
            if (!used(s)) {
                s.goods = goods;
                s.share = 14;
                break;
            }
    }
    correct(*p);
}

void hp_RefreshProducts(const GebaeudeInst* g)
{
    if (HpProdSetting* p = g ? hp_GetProdSetting(g->id) : nullptr)
        hp_AddProducts(g, p);
}

void hp_SetProdAnteil(const GebaeudeInst* g, int goods, int share)
{
    HpProdSetting* p = g ? hp_GetProdSetting(g->id) : nullptr;
    if (!p || goods == 0)
        return;
    int locked = 0, n = 0;
    for (const HpSlot& s : p->slot)
        if (used(s)) {
            if (s.locked)
                locked += s.share;
            else
                ++n;
        }
    // The points left to the unlocked products: with 30 locked, a request above 70 is refused.
    // Fewer than two unlocked products leave nothing to trade with.
    const int free = 100 - locked;
    if (share < 0 || share > free || n < 2)
        return;
    int i = -1;
    // A slot already at the wanted share does not match, so an unchanged request leaves the
    // rotation alone too.
    for (int k = 0; k < HP_SLOTS && i < 0; ++k)
        if (p->slot[k].goods == goods && p->slot[k].share != share)
            i = k;
    if (i < 0)
        return;
    const int cur = p->slot[i].share;
    int d = cur < share ? share - cur : cur - share;
    const int step = cur < share ? -1 : 1;
    // Starting where the last call stopped spreads the odd points over the slots. From 34, 33, 33
    // with rotation 0, setting the first to 39 takes 3 from the second and 2 from the third,
    // giving 39, 30, 31; the next call starts at the third slot.
    int j = p->rotation % HP_SLOTS;
    // Stops once every other slot has been passed without taking a step.
    for (int idle = 0; d > 0 && idle < HP_SLOTS; j = (j + 1) % HP_SLOTS) {
        HpSlot& s = p->slot[j];
        const int v = s.share + step;
        if (j != i && used(s) && !s.locked && v >= 0 && v <= free) {
            s.share = uint8_t(v);
            --d;
            idle = 0;
        } else {
            ++idle;
        }
    }
    p->slot[i].share = uint8_t(share);
    p->rotation = uint8_t(j);
}

// The state is saved with the record, so a loaded game goes on with the same draws. The record
// must not be null.
float hp_NextRandom(HpProdSetting* p)
{
    p->generator = p->generator * 1103515245u + 12345u;
    const uint16_t v = uint16_t(uint16_t(p->generator >> 16) % 32767);
    return float(v) * 3.0518509e-05f;
}

int hp_ChooseProduct(const GebaeudeInst* g)
{
    HpProdSetting* p = g ? hp_GetProdSetting(g->id) : nullptr;
    if (!p)
        return 0;
    // r is 0 to 99. With shares 34, 33 and 33, the first goods is drawn for 0 to 33, the second
    // for 34 to 66 and the third for 67 to 99.
    const int r = int(hp_NextRandom(p) * 100.0f);
    int sum = 0;
    for (const HpSlot& s : p->slot) {
        if (!used(s))
            continue;
        sum += s.share;
        if (s.share != 0 && r < sum)
            return s.goods;
    }
    return 0;
}

float hp_GetPriceFactor(const GebaeudeInst* g)
{
    const HpProdSetting* p = recordOf(g);
    return p ? p->priceFactor : 1.0f;
}

// Does nothing without a record. A factor outside 0 to 100 comes back as 1.0 after saving and
// loading, because sanitise replaces it.
void hp_SetPriceFactor(const GebaeudeInst* g, float factor)
{
    if (HpProdSetting* p = g ? hp_GetProdSetting(g->id) : nullptr)
        p->priceFactor = factor;
}

// The order and widths must match readRecord: 12 bytes and seven slots of 5 make the 47 of
// HP_RECORD_BYTES.
int hp_SaveProdSettings(VfsFile* f)
{
    LsW w(f);
    w.i32(int32_t(hp_ProdSettings.size()));
    for (const HpProdSetting& p : hp_ProdSettings) {
        w.i32(p.building);
        w.i32(int32_t(p.generator));
        w.f32(p.priceFactor);
        for (const HpSlot& s : p.slot) {
            w.i32(s.goods);
            w.u8(s.share);
        }
    }
    return w.ok ? 1 : 0;
}

int hp_LoadProdSetting(VfsFile* f)
{
    hp_FreeProdSettings();
    std::vector<HpProdSetting> read;
    if (!readSection(f, &read))
        return 0;
    // The live list is filled only from a section read to its end.
    hp_ProdSettings.swap(read);
    return 1;
}

// Leaves the live list untouched.
int hp_CheckProdSettings(VfsFile* f)
{
    return readSection(f, nullptr) ? 1 : 0;
}

void hp_InstallSaveSection()
{
    hp_FreeProdSettings();
    ls_Hooks.section[LS_SEC_PRODUKTION] = LsSection{save, load, check};
}

// Takes out the hooks but keeps the records.
void hp_RemoveSaveSection()
{
    ls_Hooks.section[LS_SEC_PRODUKTION] = LsSection{};
}
