// Shared set-up of the savegame suites: the command layer in loop-back, the tiny
// town, the stand-in owners of the foreign sections and a fresh folder as the file
// tree the savegames are written into.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/vfs.h"
#include "world/hooks/ch_model_hooks.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_owners.h"
#include "tests/support/save_writer.h"
#include "tests/support/tiny_town.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/gm_digest.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"
#include "world/save/ls_file.h"
#include "world/save/ls_hooks.h"

class SaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 1234));
        ls_Open();
        svt_Install();
        ls_StadtPerson = nullptr;
        gm_RichterKatholisch = gm_RichterEvangelisch = nullptr;
        for (Spieler*& s : ls_Art11)
            s = nullptr;
        ls_BauplatzAnzahl = 0;
        std::memset(CityTab, 0, sizeof CityTab);
        std::snprintf(CityTab[0].name, sizeof CityTab[0].name, "Teststadt");
        init_StadtIndex = 0;
        AktSpieler = town.spieler;
        root = pw_TempFolder("save");
        vfs_init(root.c_str(), VFS_MODE_UPPER);
        cmt_TakeLog();
    }
    void TearDown() override
    {
        svt_Remove();
        vfs_exit(0);
        ch_ModelHooks = ChModelHooks{};
        d3_ModelHooks = D3ModelHooks{};
        gm_Exit();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // The bytes of a file on disk as they stand.
    std::string disk(const std::string& name) const
    {
        std::ifstream in(root + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The inflated contents of a savegame.
    std::string inflated(const std::string& name) const
    {
        std::string out;
        VfsFile* f = vfs_Tfopen(name.c_str(), "rb");
        if (!f)
            return out;
        char buf[65536];
        for (;;) {
            int n = vfs_fread(buf, 1, sizeof buf, f);
            if (n <= 0)
                break;
            out.append(buf, size_t(n));
        }
        vfs_fclose(f);
        return out;
    }
    // Writes bytes as a savegame (gzip as the game writes them).
    bool put(const std::string& name, const std::string& bytes, bool gzip = true)
    {
        VfsFile* f = vfs_Tfopen(name.c_str(), gzip ? "wb" : "wbn");
        if (!f)
            return false;
        bool ok = bytes.empty() || vfs_fwrite(bytes.data(), 1, bytes.size(), f) == int(bytes.size());
        return vfs_fclose(f) == 0 && ok;
    }
    TinyTown town;
    std::string root;
};
