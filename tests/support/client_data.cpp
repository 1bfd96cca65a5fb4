/*
 * Makes a folder in which a client can start. cdata_Write puts in the settings, a graphics file,
 * the loading form and the prototype files, stopping at the first file that fails;
 * cdata_PlaceProgram adds the program.
 */
#include "tests/support/client_data.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/form_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/proto_writer.h"

namespace fs = std::filesystem;

bool cdata_Write(const std::string& folder, const std::string& extraIni, bool sound)
{
    // Errors from making directories are not looked at here: a directory that is missing shows up
    // when the file in it cannot be written.
    std::error_code ec;
    fs::create_directories(folder + "gfx", ec);
    fs::create_directories(folder + "data", ec);
    {
        std::ofstream ini(folder + "game.INI", std::ios::binary);
        // Both paths name the folder itself. extraIni comes straight after the [Sound] keys, so
        // keys without a section line of their own belong to [Sound].
        ini << "[General]\nBildmodus=DIRECTWINDOW\nGfxPath=" << folder << "\nGamePath=" << folder
            << "\nLanguage=german\n[Gfx]\ncur_res=0\n[Sound]\nsfx=" << (sound ? 1 : 0)
            << "\nmsx=0\nweather=" << (sound ? 1 : 0) << "\nmaster_vol=100\nsfx_vol=100\n" << extraIni;
        if (!ini)
            return false;
    }
    const std::vector<uint8_t> gfx = gg_Build();
    std::ofstream g(folder + "gfx/zelme_add_on_german.gfx", std::ios::binary);
    g.write(reinterpret_cast<const char*>(gfx.data()), std::streamsize(gfx.size()));
    if (!g)
        return false;
    g.close();
    // The start's loading form: one window for the version line.
    fs::create_directories(folder + "forms/Misc", ec);
    FormwWindow loading;
    loading.x = 200;
    loading.y = 200;
    loading.w = 400;
    loading.h = 40;
    const std::vector<uint8_t> form = formw_Build(2, {loading});
    std::ofstream f(folder + "forms/Misc/Loading_main.form", std::ios::binary);
    f.write(reinterpret_cast<const char*>(form.data()), std::streamsize(form.size()));
    if (!f)
        return false;
    f.close();
    return ProtoFiles::standard().write(folder + "data/");
}

bool cdata_PlaceProgram(const std::string& program, const std::string& folder)
{
    const fs::path to = fs::path(folder) / fs::path(program).filename();
    std::error_code ec;
    // Neither the link nor the plain copy replaces an existing file, so one left by an earlier run
    // has to go first.
    fs::remove(to, ec);
    fs::create_hard_link(program, to, ec);
    if (!ec)
        return true;
    return fs::copy_file(program, to, ec);
}
