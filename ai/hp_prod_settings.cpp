#include "ai/hp_prod_settings.h"

#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

std::vector<HpProdSetting> hp_ProdSettings;

namespace {

// Records beyond what any file of the game can hold are refused: one per building.
constexpr int32_t kMaxRecords = 65536;

bool readSection(VfsFile* f, std::vector<HpProdSetting>& out)
{
    LsR r(f);
    const int32_t n = r.i32();
    if (!r.ok)
        return false;
    out.clear();
    if (n <= 0)
        return true;
    if (n > kMaxRecords) {
        ls_Refuse("hp_LoadProdSetting", "record count out of range (%li)", n);
        return false;
    }
    out.reserve(size_t(n));
    for (int32_t i = 0; i < n && r.ok; ++i) {
        HpProdSetting p{};
        p.building = r.i32();
        p.generator = uint32_t(r.i32());
        p.priceFactor = r.f32();
        for (HpSlot& s : p.slot) {
            s.goods = r.i32();
            s.share = r.u8();
        }
        out.push_back(p);
    }
    if (!r.ok) {
        ls_Refuse("hp_LoadProdSetting", "the production settings end early");
        out.clear();
    }
    return r.ok;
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
    if (!readSection(f, read))
        return 0;
    hp_ProdSettings.swap(read);
    return 1;
}

int hp_CheckProdSettings(VfsFile* f)
{
    std::vector<HpProdSetting> read;
    return readSection(f, read) ? 1 : 0;
}

void hp_InstallSaveSection()
{
    hp_FreeProdSettings();
    ls_Hooks.section[LS_SEC_PRODUKTION] = LsSection{save, load, check};
}

void hp_RemoveSaveSection()
{
    ls_Hooks.section[LS_SEC_PRODUKTION] = LsSection{};
}
