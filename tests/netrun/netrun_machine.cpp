// Machine folders of the network run, their start under a bound, and the menu
// forms and texts that the generated set may still lack.
#include "tests/netrun/netrun_machine.h"

#include <strings.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/client_data.h"
#include "tools/textcomp/textcomp.h"
#include "tools/writers/form_writer.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_windows.h"

namespace fs = std::filesystem;

namespace {

bool writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// The existing entry of a folder spelled in any case, or the name as given.
fs::path spelled(const fs::path& dir, const std::string& name)
{
    // With the error code a folder that is missing gives an empty loop instead of an exception,
    // and the name is returned as given.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
        if (strcasecmp(e.path().filename().c_str(), name.c_str()) == 0)
            return e.path();
    return dir / name;
}

// Parent 0 marks an outer window, the only kind given a border. Inner windows use the same
// coordinates as their parent, not offsets into it: in the search form 112 + 576 = 688 ends inside
// 100 + 600 = 700.
FormwWindow win(int x, int y, int w, int h, uint32_t flags, int parent)
{
    FormwWindow f;
    f.x = int16_t(x);
    f.y = int16_t(y);
    f.w = int16_t(w);
    f.h = int16_t(h);
    f.flags = flags;
    f.parent = parent;
    f.font = "_FONT";
    if (parent == 0)
        f.border = "_WIN_BORDER";
    return f;
}

FormwObject input(int x, int y, int w, int h, uint32_t flags)
{
    FormwObject o;
    o.type = 65;
    o.x = int16_t(x);
    o.y = int16_t(y);
    // Flags take the low byte, the width the next, the height the bits above. A 60 x 24 field adds
    // 0x3c00 and 0x180000. A width over 255 would spill into the height, and flags over 255 into
    // the width.
    o.param = int32_t(flags | uint32_t(w) << 8 | uint32_t(h) << 16);
    return o;
}

constexpr uint32_t kBox = D2W_BORDER | D2W_TEXT | D2W_OPAQUE, kText = D2W_TEXT;

// The network screens' forms, written only where the data set has none.
bool addForms(const fs::path& menuDir)
{
    struct Form {
        const char* file;
        std::vector<FormwWindow> windows;
    };
    FormwWindow count = win(250, 200, 300, 200, kBox, 0);
    count.objects.push_back(input(24, 60, 60, 24, D2I_NUMBER));
    FormwWindow lobby = win(80, 65, 640, 470, kBox, 0);
    lobby.objects.push_back(input(10, 440, 250, 20, D2I_TEXT));
    // The order of the windows matters: the run's input scripts address them by number, as in
    // netlobby 0 0 for the window with the chat input. The input fields must be added to count and
    // lobby before this point, as the table copies both.
    const Form forms[] = {
        {"CHOOSENETWORK.form", {win(200, 150, 400, 300, kBox, 0)}},
        {"CHOOSE_PLAYERCOUNT.form", {count, win(262, 212, 276, 40, kText, 1), win(262, 300, 276, 90, kText, 1)}},
        {"SEARCH_NETWORK.form",
         {win(100, 50, 600, 500, kBox, 0), win(112, 62, 576, 40, kText, 1), win(112, 110, 576, 330, kText, 1),
          win(112, 450, 576, 90, kText, 1)}},
        {"netlobby.form",
         {lobby, win(90, 75, 300, 200, kText, 1), win(400, 75, 310, 100, kText, 1), win(400, 185, 310, 90, kText, 1),
          win(400, 285, 310, 90, kText, 1), win(90, 285, 300, 150, kText, 1), win(392, 285, 6, 150, kText, 1),
          win(90, 475, 620, 20, kText, 1), win(400, 385, 310, 60, kText, 1)}},
    };
    for (const Form& f : forms) {
        // Looked up in any case, so a form the data set spells differently counts as present and
        // is not written a second time.
        const fs::path at = spelled(menuDir, f.file);
        if (fs::exists(at))
            continue;
        // The first form that fails ends the work; those written before it stay in the folder.
        if (!writeBytes(menuDir / f.file, formw_Build(2, f.windows)))
            return false;
    }
    return true;
}

// The texts of the network screens, each put in only where its number is empty.
bool addTexts(const std::string& sources, const fs::path& resource)
{
    // The resource is not patched in place: the text source is parsed anew, completed in memory
    // and written over the resource as a whole.
    std::ifstream in(sources + "/texts/demo.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    TcFile file;
    std::string error;
    if (!in || !tc_ParseSource(text.str(), 0, &file, &error))
        return false;
    file.name = "demo";
    struct Line {
        int32_t id;
        const char* label;
        const char* text;
    } lines[] = {
        {6837, "_NR_SPIELERZAHL", "$ZWie viele Menschen spielen mit?"},
        {7333, "_NR_NETZWERK", "$ZNetzwerkspiel$A"},
        {7334, "_NR_NEU", "%ia[Ein neues Spiel eröffnen]$A"},
        {7335, "_NR_BEITRETEN", "%ia[Einem Spiel beitreten]$A"},
        {7336, "_NR_GESPEICHERT", "%ia[Gespeicherte Spiele]$A"},
        {7337, "_NR_GESP_NEU", "%ia[Ein gespeichertes Spiel eröffnen]$A"},
        {7338, "_NR_GESP_BEITRETEN", "%ia[Einem gespeicherten Spiel beitreten]$A"},
        {7356, "_NR_EINTRAG", "%s$A%s$A%i Spieler"},
    };
    for (const Line& l : lines) {
        // Texts are stored by their distance from the file's first number, so no id in the table
        // may lie below file.first.
        const size_t at = size_t(l.id - file.first);
        // Growing the list leaves unlabelled, empty texts in any gap between the old end and the
        // new number.
        if (at >= file.texts.size())
            file.texts.resize(at + 1);
        TcText& t = file.texts[at];
        // A text is kept only if it has both a label and a non-empty first string. A label with
        // nothing behind it is filled in like a missing one.
        if (!t.label.empty() && !(t.strings.empty() || t.strings[0].empty()))
            continue;
        t.label = l.label;
        t.kind = 255;
        t.strings = {l.text};
    }
    return writeBytes(resource, tc_Resource(file));
}

std::string iniText(const std::string& data, bool host, int port, const char* first, const char* family,
                    int crest, int profession)
{
    std::ostringstream ini;
    ini << "[General]\nGfxPath=" << data << "\nGamePath=" << data
        << "\nStadt=Lindenfurt\nLanguage=german\nBildmodus=FULLSCREEN\nshow_intro=0\n"
        << "[Gfx]\ncur_res=0\n[Sound]\nsfx=0\nmsx=0\nweather=0\n"
        << "[Network]\nName=" << first << "\nFamilienname=" << family << "\nWappen=" << crest
        << "\nBeruf=" << profession << "\nGeschlecht=0\nGlauben=0\nPort=" << port << "\nHost=127.0.0.1\n";
    // Server= belongs to [Network], the section still open at this point, so these lines must come
    // straight after it and before [Config]. The port there is the same one the clients use.
    if (host)
        ini << "Server=libserver.so\n[Config]\nPort=" << port << "\n";
    return ini.str();
}

}  // namespace

bool nr_MakeMachine(const std::string& root, const std::string& name, bool host, int port, const char* first,
                    const char* family, int crest, int profession, NetrunMachine* out)
{
    // Set before any step can fail, so name and folder are filled in even when false is returned.
    out->name = name;
    out->folder = root + name + "/";
    const std::string data = out->folder + "data/";
    std::error_code ec;
    // A folder left by an earlier run has to go first, because the copy does not overwrite files
    // and would report them as an error.
    fs::remove_all(out->folder, ec);
    fs::create_directories(out->folder, ec);
    fs::copy(OST_DEMO_DATA, data, fs::copy_options::recursive, ec);
    // Each call sets ec anew, so this tests the copy. A target folder that could not be created
    // shows up here too.
    if (ec)
        return false;
    const fs::path forms = spelled(data + "forms", "menu");
    // writeBytes creates no folders, so the menu folder must exist before the forms are added.
    fs::create_directories(forms, ec);
    if (!addForms(forms) ||
        !addTexts(OST_DATA_SOURCES, spelled(spelled(data, "textbin_german"), "demo.res")))
        return false;
    {
        // The inner block closes the stream, which puts game.INI on disk before the program is
        // placed beside it.
        std::ofstream ini(out->folder + "game.INI", std::ios::binary);
        ini << iniText(data, host, port, first, family, crest, profession);
        if (!ini)
            return false;
    }
    std::ofstream(out->folder + "include_sfx.ini") << "// none\n";
    if (!cdata_PlaceProgram(OST_CLIENT_TL, out->folder))
        return false;
    // A guest is complete without the server library, just as its game.INI has no Server line.
    return !host || cdata_PlaceProgram(OST_SERVER_LIB, out->folder);
}
