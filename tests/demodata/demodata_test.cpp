// The demo data set: the same bytes from every run, every file read back through the
// game's own readers, and bad sources refused with their file and line.
#include <cctype>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "base/bmp.h"
#include "base/texts.h"
#include "base/vfs.h"
#include "events/types/ht_construction.h"
#include "platform/paths.h"
#include "platform/sound_library.h"
#include "script/evt.h"
#include "sound/sb_library.h"
#include "sound/sfx_output.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/support/texts_fixture.h"
#include "tools/demodata/dd_generate.h"
#include "tools/writers/proto_writer.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "world/cm_building.h"
#include "world/gm_looks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_gebaeude.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"
#include "world/save/ls_file.h"
#include "tools/demodata/dd_startfiles.h"
#include "units/d3/d3_animfile.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_fastload.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_floorlight.h"
#include "units/d3/d3_stock.h"
#include "world/hooks/d3_model_hooks.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_scenefile.h"

namespace fs = std::filesystem;

namespace {

// OST_DATA_SOURCES is a macro that comes from the build. Tests that break a source do so in a copy
// below the scratch folder, so this folder is only read here.
const std::string kSources = OST_DATA_SOURCES;

// Binary mode keeps every byte, so sizes and contents compare exactly. A file that cannot be
// opened reads as an empty string, not as an error; callers notice it by its size or its contents.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file. The parent folder must exist already, because a stream creates no
// folders and a failed open writes nothing without saying so; copyBuildSet therefore makes the
// folders first.
void writeFile(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Every file below a folder, by relative path, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir)
{
    // Keys are relative and use forward slashes, so snapshots of two different folders compare
    // with ==. Folders themselves are not recorded, which means an empty one makes no difference.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out[fs::relative(e.path(), dir).generic_string()] = readFile(e.path());
    return out;
}

// What the game adds to a set it plays on (./play plays on the build's): its saves.
bool playersFile(const std::string& relative)
{
    std::string s = relative;
    // Lower case first, so that a saves folder written in any letter case is recognised by the two
    // prefixes.
    for (char& ch : s)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // rfind with position 0 tries only the start of the string, which makes it a prefix test. The
    // closing slash in each prefix limits the match to files below these folders.
    return s.rfind("gamedata/saves/", 0) == 0 || s.rfind("gamedata/network/", 0) == 0;
}

// The build's set as the generator wrote it, by relative path.
std::map<std::string, std::string> generatedSnapshot(const fs::path& dir)
{
    std::map<std::string, std::string> out = snapshot(dir);
    // Without this filter, a saved game in the build's set would look like a generated file that a
    // second run fails to produce.
    std::erase_if(out, [](const auto& file) { return playersFile(file.first); });
    return out;
}

// A copy of the build's set, without what a game added.
void copyBuildSet(const std::string& to)
{
    // The error code keeps remove_all from throwing; a target that does not exist yet is no error
    // either.
    std::error_code ec;
    fs::remove_all(to, ec);
    for (const auto& [name, bytes] : generatedSnapshot(OST_DEMO_DATA)) {
        // writeFile cannot create folders. create_directories accepts a folder that is already
        // there, so calling it once per file does no harm.
        fs::create_directories((fs::path(to) / name).parent_path());
        writeFile(fs::path(to) / name, bytes);
    }
}

// Turns the generator's result into one string in which empty means success. A failure without a
// message becomes "failed", so a test that compares with "" can never take it for a success.
std::string generate(const std::string& sources, const std::string& out)
{
    std::string error;
    return dd_Generate(sources, out, &error) ? std::string() : (error.empty() ? "failed" : error);
}

// The read-back tests read the build's set (they only read it), made once per build
// by the generator; each program has a scratch folder of its own, removed at its end.
struct SharedSet : ::testing::Environment {
    // Runs once, after the last test of the program. root stays empty when no test asked for
    // sharedSet(), and then there is nothing to remove. The build's set in out is left alone.
    void TearDown() override
    {
        std::error_code ec;
        if (!root.empty())
            fs::remove_all(root, ec);
    }
    // root is the scratch folder, out the build's set, error the reason the set cannot be used,
    // empty when it can. Names are appended to root and out without a separator, as in out +
    // "data/A_Geb.dat", so out has to end with a slash.
    std::string root, out, error;
};
// Registered while static objects are set up, before the tests run. GoogleTest takes ownership and
// deletes the object itself, so this pointer must not be deleted; the call returns the base type,
// hence the cast.
SharedSet* const g_set = static_cast<SharedSet*>(::testing::AddGlobalTestEnvironment(new SharedSet));

// Fills the shared set on the first call and hands out the same one afterwards. A missing set is
// recorded in error instead of asserted, because the ASSERT macros need a function that returns
// void; the fixtures check it in their SetUp.
const SharedSet& sharedSet()
{
    // A non-empty root doubles as the mark that the set was prepared.
    if (g_set->root.empty()) {
        g_set->root = pw_TempFolder("demodata");
        g_set->out = OST_DEMO_DATA;
        // This one table stands for the whole set: if it exists, the generator is taken to have
        // run.
        if (!fs::exists(g_set->out + "data/A_Geb.dat"))
            g_set->error = "the build's demo data set is missing: " + g_set->out;
    }
    return *g_set;
}

class DemoData : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but TearDown still runs. gm_Exit comes last so
    // that a test starts without tables from an earlier one; tests that need them call gm_Init or
    // dd_OpenWorld.
    void SetUp() override
    {
        const SharedSet& set = sharedSet();
        s_root = set.root;
        s_out = set.out;
        ASSERT_EQ(set.error, "");
        gm_Exit();
    }
    // The graphics path, the prototype tables and the texts are global state that the next test
    // would inherit. The clean-up belongs here and not at the end of the bodies, since a failed
    // ASSERT leaves a body early.
    void TearDown() override
    {
        init_SetGfxPath(nullptr);
        gm_Exit();
        txtfix_Reset();
    }
    // Ordinary members in spite of the prefix: each test gets its own copies of the shared paths
    // in SetUp.
    std::string s_root, s_out;
};

// The interface opened on the generated graphics file, on the null device.
class DemoGfx : public D2Env {
protected:
    // This fixture derives from D2Env and not from DemoData, so it has to check the shared set's
    // error itself.
    void SetUp() override
    {
        D2Env::SetUp();
        ASSERT_EQ(sharedSet().error, "");
    }
    // Closes in the reverse order of opening: the interface, then the file system it reads
    // through, then the base fixture's environment.
    void TearDown() override
    {
        d2_Close();
        vfs_exit(0);
        D2Env::TearDown();
    }
};

// The build's set is one run (the generator program's); this is a second, over a
// copy of the first with a stray file beside: it gives the same bytes, replaces the
// old set whole and leaves nothing beside it.
TEST_F(DemoData, TwoRunsGiveTheSameBytes)
{
    const std::string a = s_root + "a";
    // The second run must find an old set in its place, otherwise replacing it would go untested.
    copyBuildSet(a);
    writeFile(a + "/stray.txt", "not generated");
    ASSERT_EQ(generate(kSources, a), "");
    // The first snapshot is filtered because the build's set may hold saved games. The second is
    // not: the copy began without them, so anything extra found there came from this run or was
    // wrongly kept.
    const auto first = generatedSnapshot(s_out), second = snapshot(a);
    ASSERT_FALSE(first.empty());
    // The loop shows that each file of the second run is in the first with equal bytes. Together
    // with the equal counts below, the two sets are then the same, which also catches a file that
    // the second run leaves out.
    for (const auto& [name, bytes] : second) {
        ASSERT_TRUE(first.count(name)) << name << " only in the second run";
        // Compared inside EXPECT_TRUE so that a difference prints the file's name and not two
        // binary files.
        EXPECT_TRUE(bytes == first.at(name)) << name << " differs between runs";
    }
    EXPECT_EQ(first.size(), second.size());
    // The stray file was in the old folder, so it survives only if the generator writes into that
    // folder instead of replacing it.
    EXPECT_FALSE(fs::exists(a + "/stray.txt"));
    EXPECT_FALSE(fs::exists(a + ".tmp"));
    EXPECT_FALSE(fs::exists(a + ".old"));
}

TEST_F(DemoData, TablesLoadWithTheNumbersTheGameBranchesOn)
{
    // The tables are plain arrays of fixed-size records: 88 x 589 = 51832 bytes of buildings and
    // 732 x 65 = 47580 bytes of objects. Sizes are checked before gm_Init so that a changed record
    // layout shows up as such and not as a failed load.
    ASSERT_EQ(fs::file_size(s_out + "data/A_Geb.dat"), 88u * 589u);
    ASSERT_EQ(fs::file_size(s_out + "data/A_Obj.dat"), 732u * 65u);
    ASSERT_EQ(gm_Init((s_out + "data/").c_str()), GM_INIT_OK);

    // A prototype number and the kind gm_ObjArt has to return for it.
    struct Obj { int prot; int kind; };
    const Obj fixed[] = {{1, 9},   {42, 5},  {253, 2}, {254, 10}, {255, 10}, {278, 5}, {146, 2},
                         {147, 2}, {148, 2}, {149, 2}, {150, 2},  {151, 2},  {731, 2}, {308, 29},
                         {309, 29}, {310, 29}, {475, 5}, {476, 5}, {477, 5}};
    // The null check is an ASSERT because the next line reads through the pointer; a wrong name or
    // kind lets the loop go on to the remaining numbers.
    for (const Obj& o : fixed) {
        ASSERT_NE(gm_ObjProt(o.prot), nullptr) << o.prot;
        EXPECT_NE(gm_ObjProt(o.prot)->name[0], 0) << "object " << o.prot << " has no name";
        EXPECT_EQ(gm_ObjArt(o.prot), o.kind) << "object " << o.prot;
    }
    // The source table spells this name in capitals, so the look-up has to ignore letter case to
    // come back with 310.
    EXPECT_EQ(gm_GetObjektProt("karren_gross"), 310);

    struct Geb { const char* name; int category; };
    const Geb kinds[] = {{"MARKTPLATZ", 10}, {"KIRCHE", 7}, {"WIRTSHAUS", 22}, {"RATHAUS", 15},
                         {"WOHNHAUS", 2},    {"HUETTE", 1}};
    // A result of 0 or less means the name was not found, so the number is asserted before it is
    // used to ask for a category.
    for (const Geb& g : kinds) {
        int p = gm_GetGebaeudeProt(g.name);
        ASSERT_GT(p, 0) << g.name;
        EXPECT_EQ(gm_GebKategorie(p), g.category) << g.name;
    }
    // Room for every building prototype, so that no category can overrun the list whatever the
    // tables hold.
    int list[GM_MAX_GEBPROT];
    EXPECT_EQ(gm_ListGebaeudeProtOfKategorie(10, list), 1) << "one market place";
    for (int n : {68, 69, 70, 71})
        EXPECT_GT(gm_GebKategorie(n), 0) << "building " << n;

    // Names carry no type prefix; the market's stalls are its parts; flagged rooms count.
    for (int n = 1; n < GM_MAX_OBJPROT; n++)
        EXPECT_NE(strncmp(gm_ObjProt(n)->name, "ob_", 3), 0) << n;
    // Counting starts at 1, as in the object loop above. An unused entry with an empty name
    // passes, since an empty string differs from the prefix.
    for (int n = 1; n < GM_MAX_GEBPROT; n++)
        EXPECT_NE(strncmp(gm_GebProt(n)->name, "gb_", 3), 0) << n;
    const GebaeudeProt* markt = gm_GebProt(gm_GetGebaeudeProt("MARKTPLATZ"));
    // Seven stalls, each followed by its storage area, make 14 parts at the least.
    ASSERT_GE(markt->teileAnzahl, 14);
    // Every stall is a room made with the market, its storage area made inside it.
    for (int stall : {146, 147, 148, 149, 150, 151, 731}) {
        int at = -1;
        // The loop stops one short of the last part, so the read of teile[at + 1] below stays
        // within the parts in use. A stall in the last place counts as not found, as it could have
        // no storage area after it.
        for (int i = 0; i + 1 < markt->teileAnzahl; i++) {
            const uint16_t part = markt->teile[i];   // a packed record: copied, not bound
            if (part == (0x8000 | stall))
                at = i;
        }
        ASSERT_GE(at, 0) << "stall " << stall;
        // Order carries the meaning here: a part that follows a room belongs to that room. The top
        // bit marks a part that is made with the building, so stall 146 is stored as 0x8092 and
        // the entry after it must be 278 with the bit set, 0x8116.
        const uint16_t next = markt->teile[at + 1];
        EXPECT_EQ(next, 0x8000 | 278) << "stall " << stall << " has no storage area";
    }
    EXPECT_EQ(gm_GebProt(gm_GetGebaeudeProt("WOHNHAUS"))->raeume, 3) << "the residence room, a study and the wine cellar";
    // Goods find their producers through the fixed group table, a ware of the middle
    // smithy only in the middle one.
    EXPECT_EQ(HerstellerGebaeude[gm_GetObjektProt("EISEN")], 41);
    EXPECT_EQ(HerstellerGebaeude[gm_GetObjektProt("BESCHLAEGE")], 42);
    EXPECT_EQ(HerstellerGebaeude[gm_GetObjektProt("BIER")], 53);
}

TEST_F(DemoData, TextsLoadThroughTheTextTables)
{
    // The order matters: the file system is opened on the set first, then the language is chosen,
    // then the definition is loaded, which brings in the texts.
    ASSERT_EQ(vfs_init(s_out.c_str(), VFS_MODE_UPPER), 1);
    txt_SetLanguage(DD_LANGUAGE);
    ASSERT_EQ(txt_OpenDefinition((s_out + DD_TEXT_DEFINITION).c_str()), 1);
    // The label gives an index into txt_Text. Index 0 is valid and a negative one means not found,
    // so the result is asserted before it is used.
    int info = txt_FindLabel("_STADTAUSWAHL_LINDENFURT_INFO+0");
    ASSERT_GE(info, 0);
    EXPECT_STREQ(txt_Text[info], "Lindenfurt");
    // Goods names at 2472 + 2 x prototype, first names from 679 and 876, titles at 276 + title.
    ASSERT_NE(txt_Text[2472 + 2 * 10], nullptr);
    // Prototype 10 has its name at 2472 + 2 x 10 = 2492.
    EXPECT_STREQ(txt_Text[2472 + 2 * 10], "Brot");
    EXPECT_STREQ(txt_Text[679], "Albrecht");
    // The kind is kept in an array beside the texts under the same index; for first names it tells
    // male from female.
    EXPECT_EQ(txt_Kind[679], TXT_KIND_MASC);
    EXPECT_STREQ(txt_Text[876], "Adelheid");
    EXPECT_EQ(txt_Kind[876], TXT_KIND_FEM);
    // Title 1, at 276 + 1. The umlaut is the single byte 0xFC; in UTF-8 it would be the two bytes
    // 0xC3 0xBC, and this comparison would fail.
    EXPECT_STREQ(txt_Text[277], "B\xFCrger") << "texts are stored in Windows-1252";
    // A building prototype's kind at 1166 + 14 x prototype, then twelve names.
    // Every first name the parents of a new player can draw, every office and title name, and the
    // names of no office and no profession.
    for (int id : {679 + 190, 876 + 111, 595, 595 + 39, 635, 635 + 39, 276 + 9, 286 + 9, 304, 399})
        EXPECT_TRUE(txt_Text[id] && txt_Text[id][0]) << "text " << id;
    // The texts the session, the menus and the new-game screens show.
    for (int id : {125, 126, 5815, 5819, 6843, 6847, 6848, 6850, 6852, 6863, 6864, 6865, 6866, 6867, 6868, 6871,
                   6875, 6879, 6880, 6881, 6882, 6883, 6884, 6886, 6894, 6895, 6906, 7339, 7340, 7364, 8199, 8222,
                   8268, 16373, 17094})
        EXPECT_TRUE(txt_Text[id] && txt_Text[id][0]) << "text " << id;
    // The label leads to the first line of the description; further lines follow at the next
    // indexes, so the second is at beschr + 1.
    const int beschr = txt_FindLabel("_STADTAUSWAHL_LINDENFURT_BESCHR+0");
    ASSERT_GE(beschr, 0);
    EXPECT_TRUE(txt_Text[beschr + 1] && txt_Text[beschr + 1][0]) << "the description's second line";
    // The chronicle and its comments load by name: entries of a date, a text, a command.
    for (const char* file : {"historie\\text_H_Lindenfurt", "historie\\text_H_Lindenfurt_Kommentare"})
        ASSERT_EQ(txt_loadTextFile(file), 1) << file;
    // The search result is used as an index at once, which relies on the ASSERT above that both
    // files were loaded.
    const TxtFile& chronik = txt_Files[txt_FindTextFile("historie\\text_H_Lindenfurt")];
    // first and last are both part of the file, hence the + 1. A remainder would shift every later
    // entry, so that a text would be read as a date.
    ASSERT_EQ((chronik.last - chronik.first + 1) % 3, 0) << "whole entries";
    // In steps of three, n is the date, n + 1 the text and n + 2 the command, which is not checked
    // here.
    for (int n = chronik.first; n <= chronik.last; n += 3) {
        ASSERT_NE(txt_Text[n], nullptr);
        // Ten characters, as in "00.00.1401": two digits each for day and month, four for the
        // year, and two dots.
        EXPECT_EQ(std::strlen(txt_Text[n]), 10u) << "date of entry " << n;
        EXPECT_TRUE(txt_Text[n + 1] && txt_Text[n + 1][0]) << "text of entry " << n;
    }
    const TxtFile& kommentare = txt_Files[txt_FindTextFile("historie\\text_H_Lindenfurt_Kommentare")];
    // A comment entry takes six texts, where a chronicle entry takes three.
    EXPECT_EQ((kommentare.last - kommentare.first + 1) % 6, 0) << "whole comment entries";
    EXPECT_STREQ(txt_Text[kommentare.first], "00.00.1401");
    // Prototype 20 gives 1166 + 280 = 1446 for the kind, with its twelve names at 1447 to 1458.
    const int kirche = 1166 + 14 * 20;
    EXPECT_STREQ(txt_Text[kirche], "Kirche");
    // Each name has to begin with the kind and a space, so a name that is just the kind fails as
    // well.
    for (int k = 1; k <= 12; k++)
        EXPECT_EQ(std::string(txt_Text[kirche + k]).rfind("Kirche ", 0), 0u) << kirche + k;
}

TEST_F(DemoData, TownIniReadsWithItsNeighboursAndGoods)
{
    // The INI names goods and buildings, while CityTab holds their prototype numbers. The tables
    // must therefore be loaded before the town is read.
    ASSERT_EQ(gm_Init((s_out + "data/").c_str()), GM_INIT_OK);
    init_SetGfxPath(s_out.c_str());
    ASSERT_EQ(init_ReadCityIni(DD_TOWN, 0), 1);
    EXPECT_STREQ(CityTab[0].name, "Lindenfurt");
    EXPECT_STREQ(CityTab[1].name, "Birkenau");
    EXPECT_STREQ(CityTab[2].name, "Hohenwald");
    // The town itself and its two neighbours, in CityTab[0] to CityTab[2].
    EXPECT_EQ(init_CountCities(), 3);
    // Expected numbers are looked up by name rather than written out, so the test survives a
    // renumbering of goods the game does not fix.
    EXPECT_EQ(CityTab[0].waehrung, gm_GetObjektProt("GULDEN"));
    EXPECT_EQ(CityTab[0].maxPlayer, 4);
    EXPECT_EQ(CityTab[0].umland[0].gebaeude, gm_GetGebaeudeProt("HOLZBETRIEB"));
    // Indexes count from 0: the second good of the third surroundings entry.
    EXPECT_EQ(CityTab[0].umland[2].waren[1], gm_GetObjektProt("KOHLE"));
    EXPECT_EQ(CityTab[0].import[0], gm_GetObjektProt("EISENERZ"));
    EXPECT_EQ(CityTab[1].export_[0], gm_GetObjektProt("WOLLE"));
    EXPECT_EQ(CityTab[0].einwohner[9][0], 1580);
}

// A town made after Lindenfurt reads with its own name and the model's other sections;
// the set has five towns with both start files, as the town choice needs them.
TEST_F(DemoData, ModelTownsReadWithTheModelsSectionsAndHaveStartFiles)
{
    ASSERT_EQ(gm_Init((s_out + "data/").c_str()), GM_INIT_OK);
    init_SetGfxPath(s_out.c_str());
    // Auenbach's own name and neighbours have to win over the model's, while the surroundings and
    // inhabitants must equal the values checked for Lindenfurt above.
    ASSERT_EQ(init_ReadCityIni("Auenbach", 0), 1);
    EXPECT_STREQ(CityTab[0].name, "Auenbach");
    EXPECT_STREQ(CityTab[1].name, "Birkenau") << "its own neighbours";
    EXPECT_EQ(CityTab[0].umland[2].waren[1], gm_GetObjektProt("KOHLE")) << "the model's surroundings";
    EXPECT_EQ(CityTab[0].einwohner[9][0], 1580) << "the model's inhabitants";
    std::set<std::string> cty, net;
    // Files go by extension: ".CTY" into one set, anything else into the other. This folder also
    // holds standard.scr, whose stem lands in net, so the size of net is not compared; each town
    // is looked up in it instead.
    for (const auto& e : fs::directory_iterator(s_out + "gamedata/cities"))
        (e.path().extension() == ".CTY" ? cty : net).insert(e.path().stem().string());
    EXPECT_EQ(cty.size(), 5u);
    for (const std::string& town : cty)
        EXPECT_TRUE(net.count(town)) << town << " has no network start file";
}

TEST_F(DemoData, HeadIconNamesLoad)
{
    // The return value is the number of names, so the valid indexes run from 0 to 7, and the two
    // checks below take the first and the last.
    ASSERT_EQ(gm_LoadHeadIconNames(s_out.c_str()), 8);
    EXPECT_STREQ(gm_HeadIconName(0), "KOPF_STANDARD_ICON.bmp");
    EXPECT_STREQ(gm_HeadIconName(7), "PRIESTER_M_HEAD1_ICON.bmp");
    gm_FreeCharacterNames();
}

TEST_F(DemoData, SoundBanksLoad)
{
    // The preference is set before the output starts. The test loads samples but plays none.
    sl_SetPreference(SL_PREF_MANUAL_CLOCK, 1);
    ASSERT_EQ(sfx_Startup(), 0);
    // In this test's sound calls 0 means success, unlike the file, text and script calls of the
    // other tests, which return 1.
    ASSERT_EQ(sb_Init(0, 16, 2, 16, 44100), 0);
    // Bank names below are relative to this folder and use backslashes and mixed letter case, so
    // loading them also tests how such paths are resolved.
    sb_SetPath((s_out + "sfx/").c_str());
    // The system bank and the session's seven, by the names the game loads them by.
    struct Bank { const char* file; std::vector<const char*> samples; };
    const Bank banks[] = {
        {"system.sbf", {"MausclickLinks_s_01", "MausclickRechts_s_01", "NeueMessage_s_01", "RollenKurz_s_01"}},
        {"natur\\regen.sbf", {"Tropfen_s"}},
        {"natur\\wind.sbf", {"Wind_s_r"}},
        {"natur\\blitzunddonner.sbf", {"DonnerMittel_s"}},
        {"objekte\\buecher.sbf", {"Umblaettern_s", "Aufklappen_s", "Zuklappen_s"}},
        {"objekte\\TuerenUndRaeume.sbf", {"RaumWechseln_s", "GebaeudeVerlassen_s"}},
        {"objekte\\Transporter.sbf", {"Wiehern_s"}},
        {"Lebewesen\\schritte.sbf", {"normal_s", "Stein_s", "Wiese_s", "Pfuetze_s"}},
    };
    // A missing bank is reported and skipped, so one run names all the missing ones. A missing
    // sample ends the test, because its null entry would go straight into sb_LoadEntry.
    for (const Bank& b : banks) {
        SbBank* bank = sb_LoadSampleBank(b.file, 0);
        EXPECT_NE(bank, nullptr) << b.file;
        if (!bank)
            continue;
        for (const char* name : b.samples) {
            SbEntry* e = sb_FindEntry(bank, name);
            ASSERT_NE(e, nullptr) << b.file << ": " << name;
            // Finding the entry proves only that the name is listed; loading it also reads the
            // sample's data.
            EXPECT_EQ(sb_LoadEntry(bank, e), 0) << name;
        }
    }
    // The master certificate's and the examination offer's language banks: groups of
    // variations, the "ADDON_" banks for the profession lines above 12.
    const Bank voices[] = {
        {"sprache_german\\BERUF_BESTANDEN.sbf", {"SELBST"}},
        {"sprache_german\\BERUF_LISTE_MAENNLICH.sbf", {"brk_01", "brk_12"}},
        {"sprache_german\\ADDON_BERUF_LISTE_WEIBLICH.sbf", {"brk_13", "brk_16"}},
        {"sprache_german\\GEBAEUDE_LISTE.sbf", {"brk_07"}},
        {"sprache_german\\ADDON_BERUFE_VEREINIGUNG_UNTERSCHRIFT.sbf", {"_BERUFE_VEREINIGUNG_UNTERSCHRIFT"}},
        {"sprache_german\\BERUF_TRAINING_SPIELER_WEIBLICH.sbf", {"BERUF_TRAINING_SPIELER_WEIBLICH"}},
    };
    // These names are asked for as variation groups and not as single entries, so sb_FindEntry is
    // not used here.
    for (const Bank& b : voices) {
        SbBank* bank = sb_LoadSampleBank(b.file, 0);
        ASSERT_NE(bank, nullptr) << b.file;
        for (const char* name : b.samples)
            EXPECT_EQ(sb_IsVariationGroup(bank, name), 1) << b.file << ": " << name;
    }
    // The same bank again, this time for a name that is a plain entry beside the group "SELBST".
    SbBank* signed_ = sb_LoadSampleBank("sprache_german\\BERUF_BESTANDEN.sbf", 0);
    ASSERT_NE(signed_, nullptr);
    EXPECT_NE(sb_FindEntry(signed_, "GEZEICHNET"), nullptr);
    // The library is closed before the output it was started on, the reverse of the order above.
    sb_Exit();
    sfx_Shutdown();
}

TEST_F(DemoData, ScriptsLoadThroughTheInterpreter)
{
    // Scripts are found through the file system, so it is opened before the interpreter. The names
    // mix both kinds of slash and write one folder as "Effekte" and "effekte"; each form must lead
    // to its file.
    ASSERT_EQ(vfs_init(s_out.c_str(), VFS_MODE_UPPER), 1);
    ASSERT_EQ(evt_Init(), 1);
    for (const char* name : {"Startmenu/A_Stadtwahl.esc", "Startmenu/B_Persoenliches.esc",
                             "Effekte/choose_character.esc", "effekte\\Schornstein_dunkel.esc",
                             "SpecialEvents\\Hausbau.esc", "SpecialEvents\\Hausbau_2.esc"}) {
        EvtScript* sc = evt_LoadScriptFile(name);
        EXPECT_NE(sc, nullptr) << name;
        // EXPECT lets the loop go on after a failed load, so there may be no script to unload.
        if (sc)
            evt_UnloadScript(sc);
    }
    evt_Close();
}

TEST_F(DemoData, PicturesReadBack)
{
    // The save thumbnail: 160 x 120 raw red-green-blue, not one colour.
    std::string scr = readFile(s_out + "gamedata/cities/standard.scr");
    // 160 x 120 pixels of three bytes each make 57600, which leaves no room for a header.
    ASSERT_EQ(scr.size(), 57600u);
    // Looks for a byte that is none of the first pixel's three values. A picture in one colour
    // repeats those three throughout, so the search would find nothing.
    EXPECT_NE(scr.find_first_not_of(scr.substr(0, 3)), std::string::npos);

    ASSERT_EQ(vfs_init(s_out.c_str(), VFS_MODE_UPPER), 1);
    int w = 0, h = 0, bpp = 0;
    // (vfs_exit in TearDown through txtfix_Reset)
    ASSERT_TRUE(bmp_GetInfo("bmp\\maps\\lindenfurt.bmp", &w, &h, &bpp));
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    // Three bytes for each pixel, 256 x 256 x 3 = 196608. The cast makes the product a size_t from
    // the first factor on.
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    ASSERT_TRUE(bmp_Load("bmp\\maps\\lindenfurt.bmp", rgb.data(), nullptr, BMP_PIXELS | BMP_RGB));
    // The river runs down the map at x 150..167.
    const uint8_t* river = &rgb[(10 * 256 + 158) * 3];
    // Row 10, column 158 is pixel 10 x 256 + 158 = 2718, at byte 8154. With BMP_RGB the bytes are
    // red, green, blue, so [1] is green and [2] is blue. Comparing the two leaves the exact shades
    // free.
    EXPECT_GT(river[2], river[1]) << "blue water";
    // Column 5 lies far to the left of the river.
    const uint8_t* meadow = &rgb[(250 * 256 + 5) * 3];
    EXPECT_GT(meadow[1], meadow[2]) << "green meadow";

    // The textures the engine names, found in any letter case.
    for (const char* t : {"textures\\black.bmp", "textures\\SKY_MITTEL_02.BMP", "textures\\Putz.BMP",
                          "textures\\Fachwerk.BMP", "textures\\Dachziegel.BMP", "textures\\Pflaster.BMP",
                          "textures\\Gras.BMP", "textures\\Wasser.BMP"}) {
        // Fills w and h anew for each texture, and the buffer below is sized from them. An ASSERT
        // keeps a failed call from leaving the previous texture's size in use.
        ASSERT_TRUE(bmp_GetInfo(t, &w, &h, &bpp)) << t;
        EXPECT_EQ(bpp, 24) << t;
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
        EXPECT_TRUE(bmp_Load(t, px.data(), nullptr, BMP_PIXELS | BMP_RGB)) << t;
    }
}

TEST_F(DemoGfx, GraphicsFileOpensWithTheNamedAndNumberedEntries)
{
    // The language is joined to the file name by the compiler, which works because DD_LANGUAGE is
    // a string literal.
    ASSERT_EQ(d2_Open(nullptr, 800, 600, sharedSet().out.c_str(), "zelme_add_on_" DD_LANGUAGE ".gfx"), 1);
    for (const char* name : {"_FONT", "_WIN_BORDER", "_MOUSE_CURSOR", "_WIN_ICONS", "_SLIDER_INPUT",
                             "_BUTTON_PULLDOWN", "_WIN_BORDER_PERGA", "_MISC", "_EXTRA_SYMBOLS",
                             "_HEADLINE_GOLD_BIG", "_STADTWAPPEN_LINDENFURT", "_STADTWAPPEN_BERLIN"})
        EXPECT_GE(d2_FindObject(name), 0) << name;
    // The numbered graphics the screens name load as banks.
    for (int n : {26, 27, 83, 84, 85, 86, 123, 1241, 1305, 1306, 1307, 1314, 1434, 1441, 1442, 1456, 1593, 1760,
                  1895, 1934, 1937, 1943, 1949, 1950, 1965})
        EXPECT_NE(d2_GetGraphic(n), nullptr) << "graphic " << n << ": " << logcap_Take();
    // The top panel's date (at 405) ends before its action points (at 570), the longest
    // season's name too.
    EXPECT_LE(d2_TextWidth("Fr\xfchling A.D.1400", 85), 160);
    // A text's "%%" becomes character 22, drawn as the percent sign.
    for (int font : {83, 84, 85})
        EXPECT_EQ(d2_TextWidth("\x16", font), d2_TextWidth("%", font)) << "font " << font;
}

TEST_F(DemoGfx, FormsLoadWithTheirWindows)
{
    // The forms are separate files below the set's folder, so this test opens the file system as
    // well as the graphics file.
    ASSERT_EQ(vfs_init(sharedSet().out.c_str(), VFS_MODE_UPPER), 1);
    ASSERT_EQ(d2_Open(nullptr, 800, 600, sharedSet().out.c_str(), "zelme_add_on_" DD_LANGUAGE ".gfx"), 1);
    // The number of windows is exact, and the loop below checks it from both sides.
    struct Case { const char* name; int windows; };
    // Names as the game writes them: a folder's letter case does not matter.
    const Case forms[] = {{"Misc\\Loading_main", 1},          {"Misc\\Loading_game", 2},
                          {"Misc\\Loading_net", 3},           {"misc\\Messagebox", 1},
                          {"misc\\Messagebox_NONE_PERGA", 2}, {"misc\\Messagebox_Autosize", 1},
                          {"misc\\Messagebox_BIG", 1},        {"misc\\Messagebox_VERY_BIG", 1},
                          {"misc\\MessageBoxGreen", 3},       {"misc\\scroll_perga", 4},
                          {"MENU\\MAIN_MENU", 1},             {"Menu\\CHOOSECITY_HEADER", 1},
                          {"Menu\\CHOOSECITY", 3},            {"menu\\choose_opponents", 4},
                          {"menu\\choosecharacter_intro", 1}, {"Menu\\CHOOSEHISTORY", 1},
                          {"Menu\\CHOOSEPLAYER", 7},          {"Menu\\CHOOSEPROFESSION", 1},
                          {"menu\\choosecharacter_talent", 3}};
    for (const Case& c : forms) {
        // A form number is above 0. The log is taken into the failure message, where it can tell
        // which part of the form did not load.
        int32_t form = d2_LoadForm(0, 0, c.name);
        ASSERT_GT(form, 0) << c.name << ": " << logcap_Take();
        for (int w = 0; w < c.windows; w++)
            EXPECT_GE(d2_GetFormWindow(form, w), 0) << c.name << " window " << w;
        // Asking for one window past the end must fail. For "Misc\\Loading_game" with 2 windows, 0
        // and 1 give a window and 2 gives a negative number, so an added window is noticed as well
        // as a missing one.
        EXPECT_LT(d2_GetFormWindow(form, c.windows), 0) << c.name << " has more windows";
        // Closed before the next one loads, so no form relies on another that is still open.
        d2_CloseForm(form);
    }
}

// The town start files, read back on the engine the generator made them with.
class DemoStart : public DemoData {
protected:
    // The world goes first, while the tables and the file system that the base class closes are
    // still there. A test may have closed the world already, as the next one does after each file,
    // so dd_CloseWorld has to bear a second call.
    void TearDown() override
    {
        dd_CloseWorld();
        DemoData::TearDown();
    }
    // Collects the placed buildings of one category from the global array. A prototype of 0 marks
    // a free slot and is skipped before its category is asked for. The pointers lead into the
    // array itself, so they describe the game that is loaded at that moment.
    static std::vector<GebaeudeInst*> ofCategory(int category)
    {
        std::vector<GebaeudeInst*> out;
        for (int i = 0; i < GM_MAX_GEBAEUDE; i++)
            if (lpGebaeudeINST[i].prot && gm_GebKategorie(lpGebaeudeINST[i].prot) == category)
                out.push_back(&lpGebaeudeINST[i]);
        return out;
    }
};

TEST_F(DemoStart, TownStartFilesLoadWithTheTownPersonMarketChurchAndTavern)
{
    // Both kinds of start file must pass the same checks. The world is opened anew for each, so
    // nothing from the first load can satisfy a check on the second.
    for (const char* file : {"gamedata/cities/Lindenfurt.CTY", "gamedata/cities/Lindenfurt.NET"}) {
        SCOPED_TRACE(file);
        std::string error;
        ASSERT_TRUE(dd_OpenWorld(s_out, &error)) << error;
        VfsFile* f = vfs_Tfopen(file, "BR");
        ASSERT_NE(f, nullptr);
        // Set to zero first, so a field that the reader does not fill shows as 0 or empty and not
        // as a chance value.
        SaveHeaderInfo info{};
        ASSERT_EQ(ls_LoadHeader(f, &info), 1);
        // The header is read on its own and the file closed again, because ls_LoadGame takes the
        // path and opens the file itself.
        vfs_fclose(f);
        EXPECT_STREQ(info.stadt, "Lindenfurt") << "the header names the file's town";
        EXPECT_TRUE(info.flags & LS_FLAG_SHORT);
        EXPECT_STREQ(info.saveName, "city");
        // EXPECT_EQ takes its arguments by reference, and a reference must not be bound to a field
        // of a packed record.
        const int tag = info.zeit.tag, stunde = info.zeit.stunde;   // a packed record: copied
        EXPECT_EQ(tag, 0);
        EXPECT_EQ(stunde, 6);

        // An ASSERT, since the checks below read through pointers that a failed load would not
        // have set.
        ASSERT_EQ(ls_LoadGame(file, 2), 1) << logcap_Take();
        ASSERT_NE(ls_StadtPerson, nullptr);
        EXPECT_STREQ(ls_StadtPerson->vorname, "STADT");
        EXPECT_EQ(ofCategory(10).size(), 1u) << "one market place";
        // The church's count is asserted because element 0 of the list is taken below; the tavern
        // and the houses are only counted.
        ASSERT_EQ(ofCategory(7).size(), 1u) << "one church";
        EXPECT_EQ(ofCategory(22).size(), 1u) << "one tavern";
        EXPECT_EQ(ofCategory(2).size(), 2u) << "two houses";
        // The church stands in the scene again, bound to its building, its door below it.
        GebaeudeInst* kirche = ofCategory(7)[0];
        // The conversion also copies the node number out of the packed record before the macro
        // sees it.
        ASSERT_NE(uint32_t(kirche->hNode), 0u);
        ASSERT_NE(d3_ModelHooks.nodeName(kirche->hNode), nullptr);
        EXPECT_STREQ(d3_ModelHooks.nodeName(kirche->hNode), "gb_KIRCHE");
        const int32_t kircheId = kirche->id;   // a packed record: copied
        EXPECT_EQ(d3_ModelHooks.bound(kirche->hNode), kircheId);
        // The search starts at the church's own node, so a door of the same name on another
        // building does not count.
        EXPECT_NE(d3_ModelHooks.findObject(kirche->hNode, "dummy_TUER"), 0u);
        const uint32_t mesh = d3_ModelHooks.findObject(kirche->hNode, "Kirche");
        ASSERT_NE(mesh, 0u);
        EXPECT_TRUE(d3_ModelHooks.hasDrawing(mesh)) << "the church's mesh loaded";
        // The floor with the river in its water map (dry on the bridge) and the walk grid.
        D3FloorView floor{};
        ASSERT_TRUE(d3_ModelHooks.floorView(0, &floor));
        // An ASSERT, because the indexes below are built as row x 64 + column and would point at
        // other fields on a floor of another size.
        ASSERT_EQ(floor.size, 64);
        EXPECT_STRCASEEQ(floor.layer[2], "Wasser");
        // Row 10, column 51 is index 691. The town's layout paints the river with layer 2 on
        // columns 50 to 53, and layer[2] was just found to be water. The mask drops the top bit,
        // which is not part of the layer number.
        EXPECT_EQ(floor.texMap[10 * 64 + 51] & 0x7f, 2) << "river";
        ASSERT_NE(d3_Work.floor->water, nullptr);
        // Three spots tell the cases apart: the river at row 10 holds water, the same column at
        // row 32 is dry under the bridge, and column 20 lies away from the river.
        EXPECT_EQ(d3_Work.floor->water[10 * 64 + 51], 60) << "river";
        EXPECT_EQ(d3_Work.floor->water[32 * 64 + 51], 0) << "bridge";
        EXPECT_EQ(d3_Work.floor->water[10 * 64 + 20], 0) << "meadow";
        // Twice the floor's 64 along a side.
        EXPECT_EQ(d3_ModelHooks.superMapSize(0), 128);
        // The sun is a directed light, so it lights the floor: the meadow's vertices get a brightness.
        const D3SceneObject* sun = d3_FindObject(nullptr, D3M_DIRLIGHT, nullptr, "pSonne");
        ASSERT_NE(sun, nullptr) << "the town's sun";
        EXPECT_GT(sun->extra2.y, 0.0f);
        // The brightness is worked out from the lights in the scene, so it has to be refreshed
        // before the light map is read.
        d3fl_Refresh(1);
        // The low seven bits hold the brightness and the top bit marks a lamp. Both checks read
        // the same meadow field, index 10 x 64 + 20 = 660.
        EXPECT_GT(d3_Work.floor->light[10 * 64 + 20] & 0x7f, 40) << "sunlit meadow";
        EXPECT_EQ(d3_Work.floor->light[10 * 64 + 20] & 0x80, 0) << "no lamp there";
        // A trading post for each neighbour, the town's own goods stores filled.
        int kontore = 0;
        // Walks all slots and picks trading posts by prototype 71, not by category.
        for (int i = 0; i < GM_MAX_GEBAEUDE; i++)
            if (lpGebaeudeINST[i].prot == 71) {
                // Read by byte offset from the building's extra data: the neighbour the post
                // trades with, 1 or 2, as the two neighbours stand in CityTab.
                const int d = gm_GetI32(&lpGebaeudeINST[i], GEB_EXT);
                EXPECT_TRUE(d == 1 || d == 2) << lpGebaeudeINST[i].name;
                kontore++;
            }
        EXPECT_EQ(kontore, 2);
        EXPECT_GT(AnzahlObjekte, 20);
        // Closed inside the loop so that the next file starts from an empty world.
        dd_CloseWorld();
    }
}

// The town's church keeps its sermon record; its tavern holds the regulars' table with
// its four seats free.
TEST_F(DemoStart, TheChurchHasItsSermonRecordTheTavernItsRegularsTable)
{
    std::string error;
    ASSERT_TRUE(dd_OpenWorld(s_out, &error)) << error;
    ASSERT_EQ(ls_LoadGame("gamedata/cities/Lindenfurt.CTY", 2), 1) << logcap_Take();
    ASSERT_EQ(ofCategory(7).size(), 1u);
    ASSERT_EQ(ofCategory(22).size(), 1u);
    GebaeudeInst* church = ofCategory(7)[0];
    GebaeudeInst* tavern = ofCategory(22)[0];
    // Searches the tree of objects that starts at the building's first object for prototype 437;
    // null means the building holds none.
    EXPECT_NE(gm_FindInBaum(gm_FirstObjekt(church), 437), nullptr) << "the sermon record";
    const ObjektInst* table = gm_FindInBaum(gm_FirstObjekt(tavern), 301);
    ASSERT_NE(table, nullptr) << "the regulars' table";
    // cm_StammtischPlatz lists the byte offsets of the seats within the table's record. A free
    // seat holds -1, not 0, so a record that was merely zeroed would fail here.
    for (int ofs : cm_StammtischPlatz)
        EXPECT_EQ(gm_GetI32(table, ofs), -1) << "seat at " << ofs;
}

TEST_F(DemoStart, MenuScenesLoadWithTheirDummiesAndTheMarkersAndBookMeshes)
{
    std::string error;
    ASSERT_TRUE(dd_OpenWorld(s_out, &error)) << error;
    // A man and a woman for four of the talents, a man alone for the fifth, then the four
    // grandparents, the parents and the player. They are looked up by name, so a misspelt dummy is
    // simply not found.
    const std::vector<const char*> figures = {
        "dummy_NACHT_UND_NEBEL_MANN", "dummy_NACHT_UND_NEBEL_FRAU", "dummy_HANDWERKSKUNST_MANN",
        "dummy_HANDWERKSKUNST_FRAU", "dummy_KAMPF_MANN", "dummy_VERHANDELN_MANN", "dummy_VERHANDELN_FRAU",
        "dummy_RHETORIK_MANN", "dummy_RHETORIK_FRAU", "dummy_GROSSVATER_VAETERLICH",
        "dummy_GROSSMUTTER_VAETERLICH", "dummy_GROSSVATER_MUETTERLICH", "dummy_GROSSMUTTER_MUETTERLICH",
        "dummy_VATER", "dummy_MUTTER", "dummy_SPIELER"};
    // The mask limits which types of object the search looks at; the scene with the figures uses a
    // narrower one than the two maps.
    struct Scene { const char* path; uint32_t mask; std::vector<const char*> dummies; };
    const Scene scenes[] = {{"scenes/*ChooseCity.ed3", 0x140, {"dummy_LINDENFURT"}},
                            {"scenes/*ChooseCity_Europa.ed3", 0x140, {"dummy_LINDENFURT"}},
                            {"scenes/*spielerauswahl.ed3", 0x100, figures}};
    for (const Scene& sc : scenes) {
        SCOPED_TRACE(sc.path);
        // The universe is emptied before each scene. Both maps contain "dummy_LINDENFURT", so a
        // leftover from the first would otherwise hide its absence in the second.
        d3_SelectUniverse(0, 1);
        d3_ClearUniverse();
        ASSERT_TRUE(d3_LoadScene(sc.path, nullptr, nullptr));
        for (const char* d : sc.dummies)
            EXPECT_NE(d3_FindObject(nullptr, sc.mask, nullptr, d), nullptr) << d;
    }
    // The town choice's marker and pennant on the town's dummy, with their animations;
    // the menus' book.
    d3_SelectUniverse(0, 1);
    // The loop ended on the scene with the figures, so the town choice is loaded again to get the
    // dummy that the marker stands on.
    d3_ClearUniverse();
    ASSERT_TRUE(d3_LoadScene("scenes/*ChooseCity.ed3", nullptr, nullptr));
    const D3SceneObject* dummy = d3_FindObject(nullptr, 0x140, nullptr, "dummy_LINDENFURT");
    ASSERT_NE(dummy, nullptr);
    for (const char* mesh : {"sp_STADTPUNKT_K", "sp_STADTTURM", "Buch"}) {
        D3SceneObject* o = d3_CreateObject(nullptr, &dummy->position, nullptr, mesh);
        ASSERT_NE(o, nullptr) << mesh;
        // An object can be created without its mesh; a set draw pointer shows that the mesh was
        // loaded.
        EXPECT_NE(o->draw, nullptr) << mesh;
    }
    // The same path serves as the file to load and as the name of the stream.
    for (const char* anim : {"sonstiges\\STADTPUNKT_ANM_K.baf", "sonstiges\\wimpel_STADTTURM.baf",
                             "buch\\Buch_vorblaettern.baf", "buch\\Buch_zurueckblaettern.baf"})
        EXPECT_NE(d3_LoadAnimStream(anim, anim, 0), nullptr) << anim;
}

TEST_F(DemoStart, FigureBodiesLoadWithTheBaseAnimationsOfTheirTypeFolder)
{
    std::string error;
    ASSERT_TRUE(dd_OpenWorld(s_out, &error)) << error;
    // The figures of the family choice and the models of the model choice.
    const char* models[] = {
        "dieb_MANN2", "zigeunerin_FRAU", "handwerker_MANN", "handwerkerin2_FRAU", "offizier_SOLDAT",
        "buerger3_DICKER", "buergerin2_FRAU", "priester_KUTTE", "buergerin_FRAU", "patrizier_MANN2",
        "wirt_DICKER", "arbeiter_MANN", "wirt3_MANN", "wirt2_DICKER", "buerger_MANN", "wissenschaftler_KUTTE2",
        "domherr_KUTTE", "DIEB2_KUTTE", "raeubermeister_SOLDAT", "Nekromant_MEISTER", "zigeunermeister_MANN3",
        "schneider3_DICKER", "patrizierin_FRAU", "handwerkerin3_FRAU", "handwerkerin_FRAU", "magd_FRAU",
        "buergerin3_FRAU", "Bauerin_FRAU", "minerin2_FRAU", "arbeiterin_FRAU", "minerin_FRAU",
        "feldarbeiterin_FRAU", "schneiderin3_FRAU"};
    // Every mesh comes with its fast-load chunk: the game never writes into the set.
    for (const auto& e : fs::directory_iterator(s_out + "objects")) {
        // Goes from each file in the folder back to its name without extension and through the
        // engine's own search, so a mesh the engine could not find by name fails here.
        const char* found = d3io_FindFile(e.path().stem().c_str(), ".bgf");
        ASSERT_NE(found, nullptr) << e.path();
        VfsFile* f = d3io_OpenFastChunk(found);
        EXPECT_NE(f, nullptr) << e.path();
        if (f)
            vfs_fclose(f);
    }
    // A figure is about a third as high as a town house.
    auto height = [](const char* mesh) {
        // A mesh that is not in stock has height 0. The comparisons below then fail, since 0 is
        // not above a fifth of the house and no figure is below 0.4 x 0.
        const D3StockMesh* s = d3io_FindStock(mesh);
        if (!s)
            return 0.0f;
        // Both limits start from a real corner and not from 0, so a mesh that lies wholly above or
        // below the origin is measured correctly.
        float lo = s->corners[0].y, hi = lo;
        for (const D3Vector& c : s->corners) {
            lo = std::min(lo, c.y);
            hi = std::max(hi, c.y);
        }
        return hi - lo;
    };
    const D3Vector at{0, 0, 0};
    // Creating the objects brings the two meshes into the stock that height() searches, so this
    // has to come first.
    for (const char* mesh : {"buerger_MANN", "Wohnhaus"})
        ASSERT_NE(d3_CreateObject(nullptr, &at, nullptr, mesh), nullptr) << mesh;
    const float figure = height("buerger_MANN"), house = height("Wohnhaus");
    // With a house 10 units high, the figure must be between 2 and 4 units.
    EXPECT_GT(figure, house * 0.2f) << "figure " << figure << ", house " << house;
    EXPECT_LT(figure, house * 0.4f) << "figure " << figure << ", house " << house;
    for (const char* model : models) {
        D3SceneObject* o = d3_CreateObject(nullptr, &at, nullptr, model);
        ASSERT_NE(o, nullptr) << model;
        EXPECT_NE(o->draw, nullptr) << model;
        const std::string name = model;
        // The part after the last underscore names the body type and its animation folder:
        // "handwerkerin2_FRAU" gives "FRAU", and "zigeunermeister_MANN3" gives "MANN3" with its
        // digit.
        const std::string folder = name.substr(name.rfind('_') + 1);
        for (const char* anim : {"bewegung/gehen", "stehen/stehen_newnoise"}) {
            // For "FRAU" and "bewegung/gehen" the file is "character/FRAU/bewegung/gehen_FRAU.baf"
            // and the stream "bewegung/gehen_FRAU". The type stands in both the folder and the
            // file name, so a body and its animations must agree on its spelling.
            const std::string file = "character/" + folder + "/" + anim + "_" + folder + ".baf";
            const std::string stream = std::string(anim) + "_" + folder;
            EXPECT_NE(d3_LoadAnimStream(file.c_str(), stream.c_str(), 0), nullptr) << file;
        }
    }
}

TEST_F(DemoStart, BuildingGroupsLoadWithTheirDoorAndMesh)
{
    std::string error;
    ASSERT_TRUE(dd_OpenWorld(s_out, &error)) << error;   // with the generated tables
    int groups = 0;
    for (const auto& e : fs::directory_iterator(s_out + "gebaeude")) {
        const std::string name = e.path().stem().string();
        SCOPED_TRACE(name);
        // These two carry no prototype's name, so the checks below do not apply to them.
        if (name.rfind("bau_", 0) == 0 || name.rfind("sp_", 0) == 0)
            continue;       // a construction site (below), the placement's pennant
        groups++;
        ASSERT_EQ(name.rfind("gb_", 0), 0u);
        // A variant "gb_<PROTO>_<letter>" holds the prototype's own group.
        std::string base = name;
        // The last two characters are cut only if they are an underscore and a capital and the
        // tables do not know the full name. "gb_KIRCHE_B" would become "gb_KIRCHE", while a
        // prototype whose own name ends that way keeps it.
        if (base.size() > 2 && base[base.size() - 2] == '_' && std::isupper(static_cast<unsigned char>(base.back())) &&
            gm_GetGebaeudeProt(base.substr(3).c_str()) <= 0)
            base.resize(base.size() - 2);
        // substr(3) drops the "gb_", because the names in the tables carry no prefix.
        EXPECT_GT(gm_GetGebaeudeProt(base.substr(3).c_str()), 0) << "names a building prototype";
        // The file is asked for by its full name, with the variant's letter, but the group inside
        // must bear the prototype's name without it.
        D3SceneObject* g = d3_LoadGroup(("gebaeude/*" + name + ".ogr").c_str(), nullptr, nullptr);
        ASSERT_NE(g, nullptr);
        EXPECT_STREQ(g->name, base.c_str());
        EXPECT_NE(d3_FindObject(g, D3M_ALL | D3M_ONLY, nullptr, "dummy_TUER"), nullptr);
        bool drawn = false;
        // Looks at the group's direct children; one mesh that loaded is enough, as dummies have
        // nothing to draw.
        for (D3SceneObject* c = g->child; c; c = c->next)
            drawn = drawn || (c->type == D3_MESH && c->draw);
        EXPECT_TRUE(drawn) << "a mesh that loaded";
    }
    // Keeps the test from passing on an empty or nearly empty folder.
    EXPECT_GE(groups, 10);
}

// The site every kind without one of its own is built on, and the icons over buildings:
// the stage parts number the stages, the builders carry no number, every icon draws.
TEST_F(DemoStart, ConstructionSiteAndEventIconsLoad)
{
    std::string error;
    ASSERT_TRUE(dd_OpenWorld(s_out, &error)) << error;
    D3SceneObject* site = d3_LoadGroup(he_SiteModelGroup(1), nullptr, nullptr);
    ASSERT_NE(site, nullptr) << he_SiteModelGroup(1);
    int last = 0, builders = 0, parts = 0;
    for (D3SceneObject* c = site->child; c; c = c->next) {
        SCOPED_TRACE(c->name);
        EXPECT_TRUE(c->type == D3_MESH && c->draw) << "a mesh that loaded";
        int a = 0, b = 0;
        // The return value says how many stage numbers the name holds: none for a builder, one for
        // a single stage in a, two for a range from a to b.
        const int n = he_StageNumbers(c->name, &a, &b);
        if (n == 0) {
            builders++;
            continue;
        }
        parts++;
        // The highest stage a part reaches: b when the name gives a range, otherwise a. A range
        // from 2 to 4 counts as 4.
        last = std::max(last, n == 2 ? b : a);
    }
    EXPECT_EQ(builders, 2);
    EXPECT_GE(parts, 3);
    EXPECT_GE(last, 3) << "builders walk from the second stage on: the site needs a third";
    const D3Vector at = {0, 0, 0};
    for (const char* icon : {"he_plus_hammer", "he_ausrufezeichen", "he_schlaege", "he_muenze", "he_hammer_gold",
                             "he_saege_hammer_gold", "he_fernglas", "bauarbeiter"}) {
        // All are placed on the same spot; what matters is that each object exists and has its
        // mesh.
        D3SceneObject* o = d3_CreateObject(nullptr, &at, nullptr, icon);
        EXPECT_TRUE(o && o->draw) << icon;
    }
}

TEST_F(DemoData, FileTraceListsOpenedFilesAndFailedLookups)
{
    const std::string trace = s_root + "trace.txt";
    // Switched on before the file system opens, so that its look-ups are covered from the start.
    path_SetTrace(trace.c_str());
    ASSERT_EQ(vfs_init(s_out.c_str(), VFS_MODE_UPPER), 1);
    // The folder is asked for as "MISC" with backslashes. The trace must show the path as it was
    // found on disk, in lower case and with forward slashes.
    VfsFile* f = vfs_Tfopen("forms\\MISC\\scroll_perga.form", "rb");
    ASSERT_NE(f, nullptr);
    vfs_fclose(f);
    // For a file that is not found, the trace keeps the name just as it was asked for, backslashes
    // included.
    EXPECT_EQ(vfs_Tfopen("forms\\misc\\nicht_da.form", "rb"), nullptr);
    // Resolving a path is traced in the same way, although nothing is opened through the file
    // system here.
    path_Resolve((s_out + "SFX/System.SBF").c_str());
    path_Resolve((s_out + "sfx/fehlt.sbf").c_str());
    // Switched off before the trace is read, so that the text compared below is the complete
    // record.
    path_SetTrace(nullptr);
    const std::string text = readFile(trace);
    EXPECT_NE(text.find("open " + s_out + "forms/misc/scroll_perga.form\n"), std::string::npos) << text;
    EXPECT_NE(text.find("miss forms\\misc\\nicht_da.form\n"), std::string::npos) << text;
    EXPECT_NE(text.find("open " + s_out + "sfx/system.sbf\n"), std::string::npos) << text;
    EXPECT_NE(text.find("miss " + s_out + "sfx/fehlt.sbf\n"), std::string::npos) << text;
    // Off again: nothing more is written.
    path_Resolve((s_out + "sfx/fehlt.sbf").c_str());
    // The path looked up last is one that did leave a "miss" line before, so an unchanged file
    // shows that the trace is really off.
    EXPECT_EQ(readFile(trace), text);
}

// A source folder copy where one file's line is replaced.
struct BadLine {
    // Relative to the source folder, with forward slashes, since it is also how the message names
    // the file.
    const char* file;
    const char* find;       // text of the line to replace
    const char* replace;
    const char* where;      // expected start of the message
};

TEST_F(DemoData, BadSourceLineStopsWithFileAndLineAndKeepsTheOldSet)
{
    // Each case breaks one rule of its file. The floor has 64 fields a side, so painting to row 64
    // is one past the last, 63; a box from height 0 to -4 stands on its head; number 1 or the name
    // "Kirche" is already taken; form names clash even when their letter case differs.
    const BadLine cases[] = {
        {"tables/objects.txt", "310 29 KARREN_GROSS", "310 29 ob_KARREN_GROSS", "tables/objects.txt:"},
        {"tables/objects.txt", "42  5  LAGER", "42  5  LAGER bogus=1", "tables/objects.txt:"},
        {"tables/objects.txt", "42  5  LAGER", "1  5  LAGER", "tables/objects.txt:"},
        {"tables/buildings.txt", "20 7  KIRCHE ", "20 x  KIRCHE ", "tables/buildings.txt:"},
        {"tables/buildings.txt", "parts=229,232,107,242,247,42", "parts=229,232,107,242,247,999", "tables/buildings.txt:"},
        {"pictures/pictures.txt", "fill 92 140 64", "fill 92 140", "pictures/pictures.txt:"},
        {"towns/Lindenfurt.ini", "Waehrung = ob_GULDEN", "Waehrung = ob_TALER", "towns/Lindenfurt.ini:"},
        {"gfx/interface.txt", "entry 84   _FONT_NORMAL         7 0  0  14 30 20 10",
         "entry 84 _FONT_NORMAL 7 0 0 14 30 20", "gfx/interface.txt:"},
        {"gfx/font.txt", "Z 111 001 010 100 111", "Z 111 001 010 100 121", "gfx/font.txt:"},
        {"forms/forms.txt", "window 220 444 360 20 parent=1 font=_FONT", "window 220 444 360 20 parent=7",
         "forms/forms.txt:"},
        {"forms/forms.txt", "form Menu\\CHOOSEHISTORY", "form MENU\\choosecharacter_INTRO",
         "forms/forms.txt:"},
        {"sounds/sounds.txt", "sample NeueMessage_s_01 180 880 3000", "sample NeueMessage_s_01 180 880",
         "sounds/sounds.txt:"},
        {"meshes/meshes.txt", "box -2 0 -2 2 4 2 Dachziegel.bmp", "box -2 0 -2 2 -4 2 Dachziegel.bmp",
         "meshes/meshes.txt:"},
        {"meshes/meshes.txt", "mesh Kontor", "mesh Kirche", "meshes/meshes.txt:"},
        {"meshes/meshes.txt", "body MEISTER  Nekromant", "body MEISTER  Nekromant Nekromant", "meshes/meshes.txt:"},
        {"meshes/meshes.txt", "anim arbeit/zapfen                        work", "anim arbeit/zapfen hopsen",
         "meshes/meshes.txt:"},
        {"meshes/meshes.txt", "anim kampf/werfen  ", "anim kampf/stechen ", "meshes/meshes.txt:"},
        {"meshes/meshes.txt", "anim arbeit/hacken", "anim arbeit/../hacken", "meshes/meshes.txt:"},
        {"scenes/stadt_Lindenfurt.layout", "floor boden 64 8", "floor boden 60 8", "scenes/stadt_Lindenfurt.layout:"},
        {"scenes/stadt_Lindenfurt.layout", "paint 50 0 53 63 layer=2", "paint 50 0 53 64 layer=2",
         "scenes/stadt_Lindenfurt.layout:"},
        {"texts/demo.txt", "_TITEL_BUERGER \"B", "_TITEL_BUERGER B", "texts/demo.txt:"},
        {"scenes/stadt_Lindenfurt.layout", "object gb_KIRCHE            group", "object gb_KIRCHE            hall",
         "scenes/stadt_Lindenfurt.layout:"},
        {"scenes/stadt_Lindenfurt.layout", "point    0  0  -140 parent=8", "point    0  0  -140 parent=9",
         "scenes/stadt_Lindenfurt.layout:"},
        {"scenes/stadt_Lindenfurt.layout", "3000 9000", "3000 2000", "scenes/stadt_Lindenfurt.layout:"},
        {"meshes/meshes.txt", "mesh Huette scale=10", "mesh Huette scale=0", "meshes/meshes.txt:"},
        {"scenes/stadt_Lindenfurt.layout", "object pSonne ", "object Sonne  ", "scenes/stadt_Lindenfurt.layout:"},
        {"scenes/stadt_Lindenfurt.layout", "intensity=260", "intensity=260 mesh=Baum",
         "scenes/stadt_Lindenfurt.layout:"},
    };
    const std::string out = s_root + "bad_out";
    copyBuildSet(out);
    // Taken once for all cases: a refused run must change nothing, so every case has to leave the
    // same bytes behind.
    const auto before = snapshot(out);
    for (const BadLine& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.replace);
        const std::string src = s_root + "bad_src";
        std::error_code ec;
        // Each case starts from fresh sources, so the edit of the case before cannot be what stops
        // the generator.
        fs::remove_all(src, ec);
        fs::copy(kSources, src, fs::copy_options::recursive);
        std::string text = readFile(src + "/" + c.file);
        // The first match is the one that gets edited, so the text to find must be long enough to
        // hit the intended line. If a source is reworded, the ASSERT points to the case that no
        // longer fits.
        size_t at = text.find(c.find);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, strlen(c.find), c.replace);
        writeFile(src + "/" + c.file, text);
        const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));

        std::string error = generate(src, out);
        ASSERT_NE(error, "");
        // The file has to stand at the very start of the message; the line number is then looked
        // for anywhere in it.
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
        EXPECT_NE(error.find(std::to_string(line)), std::string::npos) << "line " << line << ": " << error;
        EXPECT_TRUE(snapshot(out) == before) << "the old set was changed";
        // The refused run must also clear away the folder it was building the new set in.
        EXPECT_FALSE(fs::exists(out + ".tmp"));
    }
}

} // namespace
