/*
 * Fills the program's global tables with a small set of texts, one town and six persons, and lets
 * tests drive message boxes without a user. tof_Install and tof_Remove write and clear the tables,
 * and TextEnv calls them inside the set-up and tear-down of D2FormEnv. BoxEnv builds on that: it
 * writes the box forms, opens the file system over them, starts the input and puts its own
 * function in front of the frame hook. From then on each frame first runs the test's script, which
 * may inject keys and clicks, and then the real frame. Tear-down undoes the steps in reverse
 * order.
 */
#include "tests/textout/textout_env.h"

#include <cstring>
#include <vector>

#include "app/spine.h"
#include "base/input.h"
#include "base/texts.h"
#include "base/timebase.h"
#include "hud/hud_hooks.h"
#include "hud/io_language.h"
#include "platform/dinput.h"
#include "base/vfs.h"
#include "platform/paths.h"
#include "tests/support/form_writer.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"

namespace {

// For nouns and titles kind is the gender: 0 masculine, 1 feminine, 2 neuter. The members of the
// random group carry 9, and texts with no gender of their own 255.
struct FixtureText {
    int id;
    const char* bytes;   // zero-separated forms
    int kind;
};

// Adds zeros behind the last form, so that stepping on to form eight stays inside the literal even
// when a text lists only four. A form that isn't listed then reads as an empty string.
#define FORMS(s) s "\0\0\0\0\0\0\0\0"
// Forms stand in the order of the four cases, singular before plural. Articles come in threes by
// gender, from 56, 59 and 62: a neuter noun in the dative after %u uses text 59 + 2 = 61, third
// form, "einem". The indefinite rows have no plural, so those forms are empty.
const FixtureText kTexts[] = {
    {56, FORMS("der\0des\0dem\0den\0die\0der\0den\0die"), 255},
    {57, FORMS("die\0der\0der\0die\0die\0der\0den\0die"), 255},
    {58, FORMS("das\0des\0dem\0das\0die\0der\0den\0die"), 255},
    {59, FORMS("ein\0eines\0einem\0einen\0\0\0\0"), 255},
    {60, FORMS("eine\0einer\0einer\0eine\0\0\0\0"), 255},
    {61, FORMS("ein\0eines\0einem\0ein\0\0\0\0"), 255},
    {62, FORMS("kein\0keines\0keinem\0keinen\0keine\0keiner\0keinen\0keine"), 255},
    {63, FORMS("keine\0keiner\0keiner\0keine\0keine\0keiner\0keinen\0keine"), 255},
    {64, FORMS("kein\0keines\0keinem\0kein\0keine\0keiner\0keinen\0keine"), 255},
    {76, "Frühling", 255}, {77, "Sommer", 255}, {78, "Herbst", 255}, {79, "Winter", 255},
    {116, "Zu wenige Aktionspunkte: %i nötig.$A%ia[Okay]", 255},
    {117, "Zu wenig %w!$A%ia[Okay]", 255},
    {118, "Im Kontor fehlen %w.$A%ia[Okay]", 255},
    {119, "Im Lager fehlen %w.$A%ia[Okay]", 255},
    {120, "Das gehört %1N7.$A%ia[Okay]", 255},
    {129, "Der Tag ist vorbei.$A%ia[Weiter]", 255},
    // Titles: rank 1 (male, female), professions, second titles, offices.
    {277, FORMS("Bürger\0Bürgers\0Bürger\0Bürger\0Bürger\0Bürger\0Bürgern\0Bürger"), 0},
    {278, "Musterfrau", 255},
    {287, FORMS("Bürgerin\0Bürgerin\0Bürgerin\0Bürgerin"), 1},
    {309, FORMS("Schmied\0Schmieds\0Schmied\0Schmied"), 0},
    {562, FORMS("Ritterin\0Ritterin\0Ritterin\0Ritterin"), 1},
    {598, FORMS("Büttel\0Büttels\0Büttel\0Büttel"), 0},
    {631, FORMS("Ratsherr\0Ratsherrn\0Ratsherrn\0Ratsherrn"), 0},
    {1165, "Niemand", 255},
    {6722, "niemand", 255},
    // Nouns: neuter, feminine, a text without forms, one with a code inside.
    {TT_HAUS, FORMS("Haus\0Hauses\0Haus\0Haus\0Häuser\0Häuser\0Häusern\0Häuser"), 2},
    {TT_WARE, FORMS("Ware\0Ware\0Ware\0Ware\0Waren\0Waren\0Waren\0Waren"), 1},
    {TT_HOLZ, "Holz", 255},
    {TT_FASS, "Fass mit %i Litern", 255},
    {TT_RANDOM, "Rand {r1;3} Ende", 255},
    {501, "eins", 9}, {502, "zwei", 9}, {503, "drei", 9},
    {TT_RANDOM_MISSING, "vor {r2;2} nach", 255},
    {TT_TWO_BUTTONS, "Wirklich?$A%ia[Ja]$A%ia[Nein]", 255},
    {TT_ONE_BUTTON, "Hinweis.$A%ia[Gut]", 255},
    {TT_NO_BUTTON, "Bitte warten ...", 255},
    {TT_NOTE_TITLE, "Notiz", 255},
    {1166 + 14 * TB_WORKSHOP, FORMS("Werkstatt\0Werkstatt\0Werkstatt\0Werkstatt\0Werkstätten"), 1},
    {1166 + 14 * 11, FORMS("Kirche\0Kirche\0Kirche\0Kirche"), 1},
    {2472 + 2 * TC_CURRENCY, FORMS("Dukat\0Dukaten\0Dukaten\0Dukaten\0Dukaten\0Dukaten\0Dukaten\0Dukaten"), 0},
    {2596, FORMS("Mark\0Mark\0Mark\0Mark\0Markstücke\0Markstücke\0Markstücken\0Markstücke"), 1},
};
#undef FORMS

struct FixturePerson {
    int index;
    uint8_t art, sex, rank, profession, title2, office;
    uint32_t status;
    const char* first;
    const char* family;
};
// The persons differ in what the name forms depend on. Hans has a profession and an office, Agnes
// a second title but no family name, and Konrad no title at all. Fritz has no office, only the
// status bit 0x400, and form 9 calls him "Ratsherr". Jakob's family name ends in ß for the
// genitive.
const FixturePerson kPersons[] = {
    {TP_HANS, 1, 0, 1, 5, 0, 3, 0, "Hans", "Kunz"},
    {TP_AGNES, 1, 1, 0, 0, 2, 0, 0, "Agnes", ""},
    {TP_FRITZ, 1, 0, 1, 0, 0, 0, 0x400, "Fritz", "Lutz"},
    {TP_TOWN, GM_KIND_STADT, 0, 0, 0, 0, 0, 0, "Stadt", ""},
    {TP_KONRAD, 1, 0, 0, 0, 0, 0, 0, "Konrad", "Ulm"},
    {TP_JAKOB, 1, 0, 0, 0, 0, 0, 0, "Jakob", "Groß"},
};

}  // namespace

void tof_Install()
{
    // The table isn't sorted by number, so the highest one is searched for. txt_Count must lie one
    // above it for the last text to count as present.
    int last = 0;
    for (const FixtureText& t : kTexts) {
        txt_Text[t.id] = t.bytes;
        txt_Kind[t.id] = t.kind;
        last = t.id > last ? t.id : last;
    }
    txt_Count = last + 1;
    txt_Ready = 1;
    io_SetLanguage("german");
    std::memset(CityTab, 0, sizeof CityTab);
    // The two spellings differ on purpose: the tests expect "Ostrand", so a name taken from the
    // wrong field is noticed.
    std::snprintf(CityTab[0].name, sizeof CityTab[0].name, "OSTRAND");
    std::snprintf(CityTab[0].anzeige, sizeof CityTab[0].anzeige, "Ostrand");
    CityTab[0].waehrung = TC_CURRENCY;
    init_StadtIndex = 0;
    gm_ClearSpieler();
    for (const FixturePerson& p : kPersons) {
        Spieler& s = SpielerTab[p.index];
        s.index = uint16_t(p.index);
        // Number and index are kept apart by 100, so that mixing them up leads to a different
        // person or none.
        s.id = 100 + p.index;
        s.art = p.art;
        s.geschlecht = p.sex;
        s.stand = p.rank;
        s.beruf = p.profession;
        s.highestOffice = p.title2;
        s.officeType = p.office;
        s.status = p.status;
        std::snprintf(s.vorname, sizeof s.vorname, "%s", p.first);
        std::snprintf(s.name, sizeof s.name, "%s", p.family);
    }
}

// The text entries point to constants and are only reset, not freed. Just the numbers listed in
// kTexts are touched.
void tof_Remove()
{
    for (const FixtureText& t : kTexts) {
        txt_Text[t.id] = nullptr;
        txt_Kind[t.id] = 0;
    }
    txt_Count = 0;
    txt_Ready = 0;
    gm_ClearSpieler();
    std::memset(CityTab, 0, sizeof CityTab);
    io_SetLanguage("german");
}

void TextEnv::SetUp()
{
    // The base comes first and is taken down last, so the tables are filled and cleared while its
    // environment stands.
    D2FormEnv::SetUp();
    tof_Install();
}

void TextEnv::TearDown()
{
    tof_Remove();
    D2FormEnv::TearDown();
}

int32_t TextEnv::openWindow(int w, int h)
{
    return d2_CreateWindow(10, 10, w, h, D2W_TEXT);
}

// Both are static because the frame hook is a plain function pointer and has no fixture object to
// reach them through.
std::function<void(int)> BoxEnv::s_script;
int BoxEnv::s_frames = 0;

namespace {

// The real frame function, kept by tof_OpenBoxes when scriptedFrame takes its place.
int (*s_master)(const void*, uint32_t) = nullptr;

// Counts the frame, lets the script act and then hands over to the real frame, so input injected
// by the script is there before that frame runs. Past kMaxFrames the script is no longer called;
// the test fails and the loop is asked to end. If it still runs 50 frames later, returning 0
// without the real frame breaks the endless run.
int scriptedFrame(const void* loop, uint32_t flags)
{
    ++BoxEnv::s_frames;
    if (BoxEnv::s_frames > BoxEnv::kMaxFrames + 50) {
        // A box that keeps running after it was ended: leave.
        return 0;
    }
    if (BoxEnv::s_frames > BoxEnv::kMaxFrames) {
        ADD_FAILURE() << "the box was still open after " << BoxEnv::kMaxFrames << " frames";
        hud_Hooks.endLoop();
    } else if (BoxEnv::s_script) {
        BoxEnv::s_script(BoxEnv::s_frames);
    }
    return s_master(loop, flags);
}

// A one-window box form; the note box's has windows 0 to 2, the plain one 0 and 1.
std::vector<uint8_t> boxForm(int windows)
{
    // A single window is 300 wide and 150 high. With more, each is a strip of 40, so three start
    // at 0, 40 and 80; those after the first are set in by 10 and are 280 wide, which leaves 10 on
    // either side.
    std::vector<FormwWindow> ws;
    for (int i = 0; i < windows; ++i) {
        FormwWindow w;
        w.x = 0;
        w.y = int16_t(i * 40);
        w.w = 300;
        w.h = windows == 1 ? 150 : 40;
        w.flags = D2W_TEXT;
        w.tile = "TILE";
        w.parent = i == 0 ? 0 : 1;
        if (i > 0) {
            w.x = 10;
            w.w = 280;
        }
        ws.push_back(w);
    }
    return formw_Build(2, ws);
}

}  // namespace

bool tof_WriteBoxForms(const std::string& dir)
{
    // dir has to end with a separator, as the names are simply appended. The outer directory is
    // made before the inner one.
    path_MakeDir((dir + "forms").c_str());
    path_MakeDir((dir + "forms/misc").c_str());
    const struct { const char* name; int windows; } forms[] = {
        {"Messagebox", 1}, {"Messagebox_BIG", 1}, {"Messagebox_Autosize", 1}, {"Messagebox_NONE_PERGA", 2}, {"MessageBoxGreen", 3}};
    for (const auto& f : forms)
        if (!d2t_WriteFile(dir + "forms/misc/" + f.name + ".form", boxForm(f.windows)))
            return false;
    return true;
}

void tof_OpenBoxes()
{
    ASSERT_EQ(in_Init(nullptr, nullptr, 0), 1);
    in_SetMouseSpeed(0);
    in_MouseLimits = {0, 0, 639, 479};
    std::memset(&in_Mouse, 0, sizeof in_Mouse);
    in_Key = 0;
    main_ResetFrameState();
    main_Master.flagWord = MF_GUI_INPUT | MF_NO_SIDE_EFFECTS | MF_NO_REQUESTS;
    main_InstallHudHooks();
    // The hooks must be installed before this line, and the real frame saved before it is
    // replaced; otherwise scriptedFrame would end up calling itself or nothing.
    s_master = hud_Hooks.frame;
    hud_Hooks.frame = scriptedFrame;
    BoxEnv::s_script = nullptr;
    BoxEnv::s_frames = 0;
    // Starts each test at the same tick, whatever ran before it.
    tb_Tick.store(1000);
}

void tof_CloseBoxes()
{
    // Lets go of the script first, since it may refer to variables of a test that has ended. The
    // emptied hooks then no longer lead to scriptedFrame.
    BoxEnv::s_script = nullptr;
    hud_Hooks = HudHooks{};
    main_ResetFrameState();
    std::memset(in_Keys, 0, sizeof in_Keys);
    in_Shutdown();
}

void BoxEnv::SetUp()
{
    TextEnv::SetUp();
    ASSERT_TRUE(tof_WriteBoxForms(dir));
    // The file system is closed and opened again over dir only after the forms are written there,
    // and before the boxes that load them are set up.
    vfs_exit(0);
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    tof_OpenBoxes();
}

void BoxEnv::TearDown()
{
    tof_CloseBoxes();
    TextEnv::TearDown();
}

// Aims at the middle of the object and injects press and release together, before any frame runs
// between them. An object that doesn't exist fails the test and nothing is clicked.
void BoxEnv::pressOn(int32_t object)
{
    const D2Object* o = d2_Obj(object);
    ASSERT_NE(o, nullptr);
    in_SetMousePos(o->x + o->w / 2, o->y + o->h / 2);
    pl_InputInjectMouseButton(0, true);
    pl_InputInjectMouseButton(0, false);
}

void BoxEnv::key(uint32_t scan)
{
    pl_InputInjectKey(scan, true);
    pl_InputInjectKey(scan, false);
}

void BoxEnv::rightClick()
{
    pl_InputInjectMouseButton(1, true);
    pl_InputInjectMouseButton(1, false);
}

// Returns the numbers of the text buttons in the order of the window's list, leaving out other
// objects and entries not in use. A window that doesn't exist gives an empty list, as the loop
// tests w before reading its count.
std::vector<int32_t> BoxEnv::buttons(int32_t window)
{
    std::vector<int32_t> out;
    const D2Window* w = d2_Win(window);
    for (int32_t i = 0; w && i < w->objectCount; ++i) {
        const D2Object* o = d2_Obj(w->objects[i]);
        if (o && o->inUse && o->type == D2T_TEXTBUTTON)
            out.push_back(o->number);
    }
    return out;
}
