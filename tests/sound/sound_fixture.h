// Shared set-up of the sound suites: the mixer on a manual clock, a scratch folder.
#pragma once

#include "base/memory.h"
#include "base/timebase.h"
#include "platform/sound_library.h"
#include "sound/sfx_output.h"
#include "sound/snd_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_Init(48000), 1);
        sl_SetPreference(SL_PREF_MANUAL_CLOCK, 1);
        ASSERT_EQ(sfx_Startup(), 0);
        ASSERT_EQ(sfx_SetChannelCount(64), 0);
        tb_Tick.store(1000);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              (std::string("ost_sound_") + info->test_suite_name() + "_" + info->name() + "_" +
               std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }

    void TearDown() override
    {
        sfx_Shutdown();
        m_Shutdown();
        std::filesystem::remove_all(dir);
    }

    // Moves the sound clock on by n ticks of 13 ms and mixes that much audio.
    void ticks(uint32_t n)
    {
        tb_Tick.fetch_add(n);
        sl_Advance(static_cast<int>(n * 13));
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    std::filesystem::path dir;
};
