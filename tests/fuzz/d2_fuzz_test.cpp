// Mutated graphics files and shape banks: opened and drawn, or refused.
#include <gtest/gtest.h>

#include <vector>

#include "base/timebase.h"
#include "platform/paths.h"
#include "tests/d2/d2_env.h"
#include "tests/support/gfxfile_writer.h"
#include "tests/support/mutator.h"
#include "tests/support/shape_writer.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"

namespace {

// Builds a bank of solid shapes, all 5 high and growing a pixel in width from 6, plus one 4x1
// shape whose outer two pixels equal the black key. bank("b", 2) therefore holds three shapes, at
// indices 0 to 2.
std::vector<uint8_t> bank(const char* name, int shapes)
{
    std::vector<std::vector<uint8_t>> s;
    for (int i = 0; i < shapes; i++)
        s.push_back(shpw_Solid(uint16_t(6 + i), 5, 50, 60, 70));
    const uint8_t key[3] = {0, 0, 0};
    s.push_back(shpw_FromPixels(4, 1, {0, 0, 0, 5, 6, 7, 8, 9, 10, 0, 0, 0}, key));
    return shpw_Bank(s, name);
}

GfxwEntry entry(const char* name, int32_t type, std::vector<uint8_t> data, uint32_t flags = 0, int32_t parent = 0,
                bool sub = false)
{
    GfxwEntry e;
    e.name = name;
    e.type = type;
    e.flags = flags;
    e.parent = parent;
    e.sub = sub;
    e.data = std::move(data);
    return e;
}

class FuzzD2 : public D2Env {
protected:
    void SetUp() override
    {
        D2Env::SetUp();
        // The folder must exist before the test writes gfx/fuzz.gfx into it.
        path_MakeDir((dir + "gfx").c_str());
        tb_Tick.store(1);
    }
    void TearDown() override
    {
        // Runs before the base teardown, and also when no graphics file is open, as after the
        // shape bank test.
        d2_Close();
        D2Env::TearDown();
    }
};

}  // namespace

TEST_F(FuzzD2, MutatedShapeBanksAreDrawnOrRefused)
{
    mut_Run(bank("b", 2), 900, 2000, [](const MutBytes& mutant) {
        // The mutant arrives const, so the bank calls get a writable copy of their own.
        MutBytes b = mutant;
        // Nothing below may touch a bank that fails this check, since lookup and conversion take
        // no size to bound themselves by.
        if (shp_CheckBank(b.data(), uint32_t(b.size()), "fuzz") != 1)
            return;
        // The seed has three shapes, so index 3 also asks for one past its end.
        for (int i = 0; i < 4; ++i)
            shp_GetShape(b.data(), i);
        PlyBank* p = plyshp_FromBank(b.data());
        if (p)
            plyshp_FreeBank(p);
    });
}

TEST_F(FuzzD2, MutatedGraphicsFilesOpenOrAreRefused)
{
    std::vector<uint8_t> raw(16, 0);
    raw[12] = 20;
    raw[14] = 10;
    const std::vector<uint8_t> good = gfxw_Build({
        entry("_FONT", 7, bank("font", 1), GFX_KEEP),
        entry("BANK", 5, bank("bank", 3)),
        entry("BANK_1", 5, {}, 0, 1, true),
        entry("RAW", 17, raw),
        entry("VAR", 1, bank("v0", 1), GFX_VARIANTS),
        entry("VAR_1024", 1, bank("v1", 1)),
    });
    const std::string file = dir + "gfx/fuzz.gfx";
    mut_Run(good, 1000, 300, [&](const MutBytes& b) {
        ASSERT_TRUE(d2t_WriteFile(file, b));
        if (d2_Open(nullptr, 1024, 768, dir.c_str(), "fuzz.gfx") != 1)
            return;
        // Data is fetched for entries of any type, but those of type 16 and up, such as RAW with
        // 17, are not drawn.
        for (int i = 0; i < d2_State.count; ++i) {
            // Drawn as its caller would: an entry of a bank type as a bank.
            void* data = d2_GetGraphic(i);
            if (data && d2_State.entries[i].type < 16)
                shp_ShowShape(0, 0, d2_State.screen, static_cast<PlyBank*>(data), d2_State.shapeIndex);
        }
        // The queue is emptied while the file is still open, ahead of the close.
        plyshp_ResetQueue();
        d2_Close();
    });
}
