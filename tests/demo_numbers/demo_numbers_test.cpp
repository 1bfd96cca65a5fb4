// The demo set's prototypes under the numbers the game branches on: every entry of the
// table of relied-on numbers read back through the game's loader, every prototype a town
// or a scene names, and the generator stopping on tables that break them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/texts.h"
#include "base/vfs.h"
#include "tests/base_io/log_capture.h"
#include "tests/support/texts_fixture.h"
#include "tools/demodata/dd_generate.h"
#include "tools/writers/proto_writer.h"
#include "world/gm_beruf.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"

namespace fs = std::filesystem;

namespace {

const std::string kSources = OST_DATA_SOURCES;
const std::string kSet = OST_DEMO_DATA;

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<std::string> words(const std::string& line)
{
    std::stringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    const size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class DemoNumbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(kSet + "data/A_Geb.dat")) << "the build's demo data set is missing: " << kSet;
        gm_Exit();
        ASSERT_EQ(gm_Init((kSet + "data/").c_str()), GM_INIT_OK) << logcap_Take();
    }
    void TearDown() override
    {
        gm_Exit();
        txtfix_Reset();
    }
};

// A relied-on number: building (its category), object (its kind) or category (one building of it).
struct Entry {
    std::string what, name;
    int number, kind, line;
};

std::vector<Entry> numbers()
{
    std::vector<Entry> out;
    std::stringstream in(readFile(kSources + "/tables/numbers.txt"));
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        line = line.substr(0, line.find('#'));
        const auto w = words(line);
        if (w.empty())
            continue;
        EXPECT_EQ(w.size(), 4u) << "numbers.txt:" << n;
        if (w.size() == 4)
            out.push_back({w[0], w[3], std::stoi(w[1]), std::stoi(w[2]), n});
    }
    return out;
}

TEST_F(DemoNumbers, EveryReliedOnNumberIsItsPrototypeWithItsKindAndName)
{
    const auto entries = numbers();
    ASSERT_GT(entries.size(), 300u);
    int buildings = 0, objects = 0, categories = 0;
    for (const Entry& e : entries) {
        SCOPED_TRACE("numbers.txt:" + std::to_string(e.line) + " " + e.what + " " + std::to_string(e.number));
        if (e.what == "building") {
            ASSERT_NE(gm_GebProt(e.number), nullptr);
            EXPECT_EQ(gm_GebKategorie(e.number), e.kind);
            EXPECT_STREQ(gm_GebProt(e.number)->name, e.name.c_str());
            buildings++;
        } else if (e.what == "object") {
            ASSERT_NE(gm_ObjProt(e.number), nullptr);
            EXPECT_EQ(gm_ObjArt(e.number), e.kind);
            EXPECT_STREQ(gm_ObjProt(e.number)->name, e.name.c_str());
            objects++;
        } else {
            ASSERT_EQ(e.what, "category");
            EXPECT_EQ(e.kind, e.number);
            const int p = gm_GetGebaeudeProt(e.name.c_str());
            ASSERT_GT(p, 0) << e.name;
            EXPECT_EQ(gm_GebKategorie(p), e.number) << e.name;
            int list[GM_MAX_GEBPROT];
            EXPECT_GT(gm_ListGebaeudeProtOfKategorie(e.number, list), 0);
            categories++;
        }
    }
    // The lines the game branches on most, as the game's own look-ups see them.
    struct Fixed { int prot; int category; };
    const Fixed fixed[] = {{4, 2},   {7, 2},   {29, 10}, {30, 11}, {31, 12}, {32, 13}, {36, 15}, {38, 15},
                           {39, 16}, {41, 18}, {53, 22}, {55, 22}, {71, 28}, {72, 29}, {75, 30}, {78, 31}};
    for (const Fixed& f : fixed) {
        EXPECT_EQ(gm_GebKategorie(f.prot), f.category) << "building " << f.prot;
        EXPECT_NE(std::find_if(entries.begin(), entries.end(),
                               [&](const Entry& e) { return e.what == "building" && e.number == f.prot; }),
                  entries.end())
            << "building " << f.prot << " is listed";
    }
    EXPECT_GE(buildings, 80);
    EXPECT_GE(objects, 200);
    EXPECT_GE(categories, 30);
    // The producers of the fixed group table stay where the goods' groups send them.
    const int groups[][2] = {{6, 41}, {7, 50}, {8, 47}, {9, 20}, {10, 33}, {11, 23}, {12, 53},
                             {14, 30}, {15, 31}, {16, 32}};
    for (const auto& g : groups)
        EXPECT_EQ(KategorieHersteller[g[0]], g[1]) << "group " << g[0];
    // Rooms made with the building count; the main room of a site does not.
    EXPECT_EQ(gm_GebProt(55)->raeume, 3) << "guest room, brewery, feast room";
    EXPECT_EQ(gm_GebProt(32)->raeume, 2) << "mining spot and information desk, not the main room";
}

// Where a building's creation puts its flagged parts: a room (kind 2 or 6) into the
// building's own list, a part after a room into that room, a part before any room into
// the building's own list (parent 0).
std::map<int, std::vector<int>> createdParts(int prot)
{
    std::map<int, std::vector<int>> out;
    const GebaeudeProt* g = gm_GebProt(prot);
    int room = 0;
    for (int i = 0; g && i < 64; i++) {
        const uint16_t part = g->teile[i];   // a packed record: copied
        if (part == 0)
            break;
        if (part == 0xFFFF)
            continue;
        const int o = part & 0x7FFF;
        const bool isRoom = gm_ObjArt(o) == 2 || gm_ObjArt(o) == 6;
        if (isRoom)
            room = o;
        if (part & 0x8000)
            out[isRoom ? 0 : room].push_back(o);
    }
    return out;
}

TEST_F(DemoNumbers, BuildingsAreMadeWithTheRoomsAndPartsTheGameLooksUpInThem)
{
    struct Holds { std::vector<int> buildings; int parent; std::vector<int> children; };
    const Holds cases[] = {
        {{53, 54, 55}, 288, {300, 301}},            // dark corner and regulars' table in the guest room
        {{53, 54, 55}, 0, {288, 302}},              // the brewery holds a tavern's store
        {{17, 18, 19}, 0, {183, 186, 187}},         // the prison's cell directly below it
        {{30, 31, 32}, 0, {254, 253}},              // a site's work object below its root
        {{30, 31, 32}, 253, {42, 255}},
        {{32}, 0, {55}},                            // the mine's mining spot
        {{36, 37, 38}, 0, {270, 272, 276}},
        {{36, 37, 38}, 272, {273, 274, 275}},       // the three law books
        {{36, 37, 38}, 276, {277}},                 // the town treasury
        {{56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67}, 313, {322}},
        {{11, 12, 13}, 0, {84, 92, 101}},
        {{44, 45, 46}, 0, {326, 332}},
        {{72, 73, 74}, 0, {253, 517, 529, 539}},
        {{78, 79, 80}, 0, {253, 630, 639, 650}},
        {{75, 76, 77}, 0, {19, 587}},
        {{75, 76, 77}, 587, {255}},                 // the laboratory store
        {{4, 5, 6, 7}, 0, {19, 20, 22}},
        {{41, 42, 43}, 116, {42}},
        {{47, 48, 49}, 155, {42}},
        {{50, 51, 52}, 133, {42}},
        {{20, 21, 22}, 0, {242, 247}},
        {{14, 15, 16}, 165, {42}},
        {{23, 24, 25}, 207, {42}},
        {{33, 34, 35}, 280, {42}},
        {{81, 82, 83}, 670, {42}},
        {{71}, 253, {475, 476}},
        {{29}, 0, {146, 147, 148, 149, 150, 151, 731}},
        {{29}, 731, {278}},
    };
    for (const Holds& c : cases)
        for (int b : c.buildings) {
            const auto parts = createdParts(b);
            const auto it = parts.find(c.parent);
            for (int child : c.children) {
                const bool held = it != parts.end() && std::count(it->second.begin(), it->second.end(), child) > 0;
                EXPECT_TRUE(held) << "building " << b << " " << gm_GebProt(b)->name << ": " << child << " in "
                                  << (c.parent ? std::to_string(c.parent) : std::string("its own list"));
            }
        }
}

// A master runs a house of his line from its level on: level L takes grades L-6 (grade 1,
// a new player's, is the line's highest code), each slot with a wage. Lines without grades
// keep their one code.
TEST_F(DemoNumbers, EveryGradeFromTheLevelOnIsMasterOfItsLinesHouses)
{
    int graded = 0;
    for (int b = 1; b < GM_MAX_GEBPROT; b++) {
        const GebaeudeProt* p = gm_GebProt(b);
        if (!p || p->name[0] == 0 || p->meisterCode[0] == 0 || gm_GetGrad(p->meisterCode[0]) == 0)
            continue;
        const int line = gm_GetBeruf(p->meisterCode[0]);
        EXPECT_EQ(gm_GetBerufOfGebaeude(p->kategorie), line) << p->name;
        std::vector<int> want, got;
        for (int g = std::max(1, int(p->stufe)); g <= 6; g++)
            want.push_back(gm_GetBerufCode(line, g));
        for (int i = 0; i < 6 && p->meisterCode[i]; i++) {
            got.push_back(p->meisterCode[i]);
            EXPECT_GT(+p->meisterLohn[i], 0) << p->name << " master slot " << i;
        }
        EXPECT_EQ(got, want) << p->name;
        ++graded;
    }
    EXPECT_GE(graded, 40);
}

// The game shows a building by its texts at 1166 + 14 x prototype (its kind, then twelve
// names) and a good by the text at 2472 + 2 x prototype: every prototype of the tables has them.
TEST_F(DemoNumbers, EveryPrototypeHasItsNameTexts)
{
    ASSERT_EQ(vfs_init(kSet.c_str(), VFS_MODE_UPPER), 1);
    txt_SetLanguage(DD_LANGUAGE);
    ASSERT_EQ(txt_OpenDefinition((kSet + DD_TEXT_DEFINITION).c_str()), 1);
    auto text = [](int id) { return std::string(txt_Text[id] ? txt_Text[id] : ""); };
    int buildings = 0, objects = 0;
    for (int p = 1; p < GM_MAX_GEBPROT; p++) {
        if (!gm_GebProt(p)->name[0])
            continue;
        SCOPED_TRACE("building " + std::to_string(p) + " " + gm_GebProt(p)->name);
        const std::string kind = text(1166 + 14 * p);
        ASSERT_NE(kind, "");
        for (int k = 1; k <= 12; k++)
            EXPECT_EQ(text(1166 + 14 * p + k).rfind(kind + " ", 0), 0u) << "name " << k;
        buildings++;
    }
    for (int p = 1; p < GM_MAX_OBJPROT; p++)
        if (gm_ObjProt(p)->name[0]) {
            EXPECT_NE(text(2472 + 2 * p), "") << "object " << p << " " << gm_ObjProt(p)->name;
            objects++;
        }
    EXPECT_GE(buildings, 80);
    EXPECT_GE(objects, 240);
    EXPECT_EQ(text(1166 + 14 * 55), "Taverne");
    EXPECT_EQ(text(2472 + 2 * 301), "Stammtisch");
}

// What a town INI or a scene names: "gb_" a building prototype, the currency money, the
// surroundings' and the trading posts' goods a good.
TEST_F(DemoNumbers, TownsAndScenesNameOnlyPrototypesOfTheirKind)
{
    auto isGood = [](int p) {
        const int k = gm_ObjArt(p);
        return p > 0 && k != 2 && k != 5 && k != 6 && k != 9 && k != 10 && k != 29;
    };
    struct Named { std::string file, item; char want; };   // 'b' building, 'm' money, 'g' good
    std::vector<Named> named;
    for (const auto& e : fs::directory_iterator(kSources + "/towns")) {
        std::stringstream in(readFile(e.path()));
        const std::string file = "towns/" + e.path().filename().string();
        for (std::string line; std::getline(in, line);) {
            const size_t eq = line.find('=');
            if (line.empty() || line[0] == ';' || line[0] == '[' || eq == std::string::npos)
                continue;
            const std::string key = trim(line.substr(0, eq));
            std::vector<std::string> items;
            std::stringstream vs(line.substr(eq + 1));
            for (std::string i; std::getline(vs, i, ',');)
                items.push_back(trim(i));
            if (key == "Waehrung")
                named.push_back({file, items[0], 'm'});
            else if (key.rfind("Umland", 0) == 0) {
                named.push_back({file, items[0], 'b'});
                for (size_t i = 2; i < items.size(); i++)
                    named.push_back({file, items[i], 'g'});
            } else if (key == "Import" || key == "Export")
                for (const auto& i : items)
                    named.push_back({file, i, 'g'});
        }
    }
    for (const auto& e : fs::directory_iterator(kSources + "/scenes")) {
        std::stringstream in(readFile(e.path()));
        for (std::string line; std::getline(in, line);) {
            const auto w = words(line);
            if (w.size() >= 3 && w[0] == "object" && w[2] == "group" && upper(w[1]).rfind("GB_", 0) == 0 &&
                upper(w[1]).find("KONTOR") == std::string::npos)
                named.push_back({"scenes/" + e.path().filename().string(), w[1], 'b'});
        }
    }
    ASSERT_GE(named.size(), 20u);
    int buildings = 0;
    for (const Named& n : named) {
        SCOPED_TRACE(n.file + ": " + n.item);
        const std::string prefix = n.want == 'b' ? "gb_" : "ob_";
        ASSERT_EQ(n.item.rfind(prefix, 0), 0u);
        const std::string name = n.item.substr(3);
        if (n.want == 'b') {
            EXPECT_GT(gm_GetGebaeudeProt(name.c_str()), 0);
            buildings++;
        } else if (n.want == 'm') {
            EXPECT_EQ(gm_ObjArt(gm_GetObjektProt(name.c_str())), 9);
        } else {
            EXPECT_TRUE(isGood(gm_GetObjektProt(name.c_str())));
        }
    }
    EXPECT_GE(buildings, 10) << "the town's buildings and surroundings";
}

// A copy of the build's set, the old output the refused runs must leave alone.
std::map<std::string, std::string> snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out[fs::relative(e.path(), dir).generic_string()] = readFile(e.path());
    return out;
}

struct BadLine {
    const char* file;
    const char* find;       // text to replace
    const char* replace;
    const char* says;       // part of the message
    const char* entry;      // the numbers.txt line blamed, when the edit is elsewhere
};

int lineOf(const std::string& text, size_t at)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

TEST_F(DemoNumbers, BrokenNumbersStopTheGeneratorWithFileAndLineAndKeepTheOldSet)
{
    const BadLine cases[] = {
        // A number given twice, in each table.
        {"tables/numbers.txt", "building 55 22 TAVERNE", "building 53 22 WIRTSHAUS", "given twice", nullptr},
        {"tables/buildings.txt", "55 22 TAVERNE", "53 22 TAVERNE", "given twice", nullptr},
        {"tables/objects.txt", "301 13 STAMMTISCH", "300 13 STAMMTISCH", "given twice", nullptr},
        // An entry whose prototype is missing, of another category or kind, or of another name.
        {"tables/numbers.txt", "building 39 16 RAEUBERLAGER", "building 88 16 RAEUBERLAGER", "outside", nullptr},
        {"tables/numbers.txt", "building 55 22 TAVERNE", "building 65 22 TAVERNE", "is ZUNFTSTUBE_TISCHLER", nullptr},
        {"tables/numbers.txt", "category 22 22 WIRTSHAUS", "category 22 22 KIRCHE", "has category 7", nullptr},
        {"tables/numbers.txt", "category 22 22 WIRTSHAUS", "category 22 21 WIRTSHAUS", "repeats its number", nullptr},
        {"tables/numbers.txt", "object 288 2 SCHANKRAUM", "object 288 2", "expected", nullptr},
        {"tables/buildings.txt", "\n30 11 HOLZBETRIEB", "\n#30 11 HOLZBETRIEB", "is not in tables/buildings.txt",
         "category 11 11 HOLZBETRIEB"},
        {"tables/buildings.txt", "31 12 STEINBRUCH", "31 21 STEINBRUCH", "has category 21", "category 12 12 STEINBRUCH"},
        {"tables/objects.txt", "288 2  SCHANKRAUM", "288 6  SCHANKRAUM", "has kind 6", "object 288 2 SCHANKRAUM"},
        {"tables/objects.txt", "300 13 DUNKLE_ECKE", "300 13 ECKE", "is ECKE", "object 300 13 DUNKLE_ECKE"},
        // A scene or town naming a prototype the tables do not have.
        {"scenes/stadt_Lindenfurt.layout", "object gb_KIRCHE ", "object gb_KAPELLE", "names no building", nullptr},
        {"towns/Lindenfurt.ini", "gb_BERGWERK", "gb_ERZGRUBE", "names no prototype", nullptr},
    };
    const std::string root = pw_TempFolder("demo_numbers");
    const std::string out = root + "out";
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::copy(kSet, out, fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    const auto before = snapshot(out);
    const std::string numbersText = readFile(kSources + "/tables/numbers.txt");
    for (const BadLine& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.replace);
        const std::string src = root + "src";
        fs::remove_all(src, ec);
        fs::copy(kSources, src, fs::copy_options::recursive);
        std::string text = readFile(src + "/" + c.file);
        const size_t at = text.find(c.find);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, strlen(c.find), c.replace);
        writeFile(src + "/" + c.file, text);
        std::string where = std::string(c.file) + ":" + std::to_string(lineOf(text, text[at] == '\n' ? at + 1 : at));
        if (c.entry) {
            const size_t e = numbersText.find(std::string("\n") + c.entry);
            ASSERT_NE(e, std::string::npos) << c.entry;
            where = "tables/numbers.txt:" + std::to_string(lineOf(numbersText, e + 1));
        }

        std::string error;
        ASSERT_FALSE(dd_Generate(src, out, &error));
        EXPECT_EQ(error.rfind(where + ":", 0), 0u) << "expected at " << where << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_TRUE(snapshot(out) == before) << "the old set was changed";
        EXPECT_FALSE(fs::exists(out + ".tmp"));
    }
    fs::remove_all(root, ec);
}

} // namespace
