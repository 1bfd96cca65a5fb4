// Shared set-up of the town suites: the command layer in loop-back, the tiny town, the
// model's town modules registered and an empty city table.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "world/hooks/ch_model_hooks.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/init_city.h"
#include "world/init_scene.h"

inline void town_OpenModules()
{
    gm_OpenMaerkte();
    gm_OpenStorage();
    init_OpenCities();
    init_OpenScenes();
    std::memset(CityTab, 0, sizeof CityTab);
    init_StadtIndex = 0;
    init_OrtGebaeude = init_OrtObjekt = -1;
}

class TownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(tt_OpenModel());
        town_OpenModules();
        ASSERT_TRUE(tt_Build(&town, 1234));
    }
    void TearDown() override
    {
        ch_ModelHooks = ChModelHooks{};
        d3_ModelHooks = D3ModelHooks{};
        init_SetGfxPath(nullptr);
        gm_Exit();
    }
    TinyTown town;
};

// Writes a text file (the folder must exist).
inline void town_WriteFile(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}
