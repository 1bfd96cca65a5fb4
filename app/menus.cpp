// The main menu: the two choice scenes loaded, the nine entries in a radio
// group over backdrop 1943, menu music, and the sub-screens run from here.
#include "app/menus.h"

#include <cstdio>

#include "app/menus_newgame.h"
#include "app/new_player.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_pending.h"
#include "base/error.h"
#include "base/input.h"
#include "base/random.h"
#include "base/texts.h"
#include "base/timebase.h"
#include "hud/d2_gui_pending.h"
#include "hud/io_language.h"
#include "platform/window.h"
#include "screens/ft_tutorial_menus.h"
#include "town/sv_contacts_menus.h"
#include "script/evt.h"
#include "units/Msx/msx.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_scenefile.h"
#include "units/d3/d3_view.h"
#include "units/d2.v1/d2_gfxfile.h"

// Runs the main menu as one loop in main_Menue: open builds the scenes, form, buttons and music,
// each pass of MASTER gives one turn of input handling, and close undoes what open set up. A press
// on a hovered button is turned into a row by rowOf and carried out by act, which calls the
// sub-screen while the form is hidden. Results leave through shared globals such as
// main_Spine.modeByte, main_Start and main_QuitRequested. The loop has no break of its own: end
// asks for the unwinding and MASTER's zero result leads to close.
MainMenuHooks menu_MainHooks = {};
// Object number of each row's button, -1 where there is none. Filled by open and reset by close,
// so the numbers hold only while the menu is up.
int32_t menu_MainEntries[MENU_ROWS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

enum : uint32_t { KEY_ESCAPE = 1 };
// The values index kLabels, kWords and menu_MainEntries and set the height of the button, so a new
// or moved row must change in all of them together.
enum { ROW_NEW, ROW_LOAD, ROW_TUTORIAL, ROW_NETWORK, ROW_GAME_OPTIONS, ROW_GFX_OPTIONS, ROW_SOUND_OPTIONS,
       ROW_END_TEXT, ROW_QUIT };
constexpr int kCoverFrames = 100;   // the black cover of duration 0 is done at once; a bound all the same
constexpr int32_t kFadeSteps = 90;
constexpr uint32_t kFadeFlags = 10;
constexpr uint32_t kMusicWaitMs = 10000;

const char* const kTracks[3] = {"cd1\\Rittersleut.mp3", "cd1\\MauerUndTor.mp3", "cd2\\KraeuterUndPhiolen.mp3"};
const char kEndTrack[] = "cd2\\ZumGutenEnd.mp3";

// The entries' labels, and the words shown when the text resources lack them.
const char* const kLabels[MENU_ROWS] = {
    "_HAUPTMENUE_NEU", "_HAUPTMENUE_LADEN", "_HAUPTMENUE_TUTORIAL", "_HAUPTMENUE_NETZWERK",
    "_HAUPTMENUE_SPIEL", "_HAUPTMENUE_GRAFIK", "_HAUPTMENUE_SOUND", "_HAUPTMENUE_ABSPANN", "_HAUPTMENUE_ENDE",
};
const char* const kWords[MENU_ROWS] = {
    "Neues Spiel", "Spiel laden", "Tutorial", "Netzwerkspiel", "Spieloptionen", "Grafikoptionen",
    "Soundoptionen", "Abspann", "Beenden",
};

// Falls back to kWords both when the label is unknown and when its text is empty, so a button
// never ends up blank.
const char* entryText(int row)
{
    const int id = txt_FindLabel(kLabels[row]);
    const char* t = id >= 0 ? main_Text(id) : "";
    return *t ? t : kWords[row];
}

// Leaves the given universe selected, emptied first so that the new scene does not add to an old
// one. With warn false a failed load passes silently.
void loadScene(int universe, const char* path, bool warn)
{
    d3_SelectUniverse(universe, 1);
    d3_ClearUniverse();
    if (!d3_LoadScene(path, nullptr, nullptr) && warn)
        err_Message("main_Menue:Could not load 3D-scene...");
}

// State of one run of the menu, held on main_Menue's stack. A form of 0 and a window or group of
// -1 mean not created.
struct Menu {
    int32_t form = 0;
    int32_t window = -1;
    int32_t group = -1;
    hTrack* track = nullptr;
    int redraw = 0;
    bool ending = false;
};

// Only requests the end: the loop goes on until MASTER returns zero, and ending keeps further
// input from starting a second action meanwhile.
void end(Menu& m)
{
    m.ending = true;
    main_Master.unwindCount = 1;
}

void showMenu(const Menu& m, int show)
{
    if (m.form > 0)
        d2_ShowForm(m.form, show);
}

// A sub-screen of a hook: the menu hidden while it runs; 0 without the hook.
int runHidden(const Menu& m, int (*screen)())
{
    // A missing hook reads as a cancelled screen: 0 keeps the menu open for the load and network
    // rows.
    if (!screen)
        return 0;
    showMenu(m, 0);
    const int r = screen();
    showMenu(m, 1);
    return r;
}

void runHidden(const Menu& m, void (*screen)())
{
    if (!screen)
        return;
    showMenu(m, 0);
    screen();
    showMenu(m, 1);
}

// Rows that start a game or leave call end; the others come back to the same menu.
void act(Menu& m, int row)
{
    switch (row) {
    case ROW_NEW:
        d2_ClearBackdropShape();
        showMenu(m, 0);
        // On success the form stays hidden, so the menu does not flash up again before the game
        // starts. The OR keeps other bits of modeByte that are set by then.
        if (menu_NewSingleGame()) {
            main_Spine.modeByte |= 0x01;
            end(m);
            return;
        }
        showMenu(m, 1);
        break;
    case ROW_LOAD:
        if (runHidden(m, menu_MainHooks.loadGame))
            end(m);
        break;
    case ROW_TUTORIAL:
        showMenu(m, 0);
        if (FTChooseTutorial()) {
            FTSetupTutorialPlayer();
            menu_HumanPlayers = 1;
            std::snprintf(main_Start.town, sizeof main_Start.town, "Tutorial");
            // Written whole, unlike the new game's OR, so nothing of an earlier mode remains.
            main_Spine.modeByte = 0x89;
            end(m);
            return;
        }
        showMenu(m, 1);
        break;
    case ROW_NETWORK:
        if (runHidden(m, menu_MainHooks.networkMenu))
            end(m);
        else
            main_Spine.modeByte = 0;
        break;
    case ROW_GAME_OPTIONS:
        runHidden(m, menu_MainHooks.gameOptions);
        break;
    case ROW_GFX_OPTIONS:
        runHidden(m, menu_MainHooks.gfxOptions);
        // The backdrop is set again on the next pass of the loop, not here. When the display is to
        // be reopened the menu ends first and the redraw is skipped.
        m.redraw = 1;
        if (main_ReopenDisplay)
            end(m);
        break;
    case ROW_SOUND_OPTIONS:
        runHidden(m, menu_MainHooks.soundOptions);
        break;
    case ROW_END_TEXT:
        if (main_Start.musicOn) {
            msx_SetFadeTime(1000);
            msx_PlayTrack(kEndTrack, 1);
        }
        runHidden(m, menu_MainHooks.endScreen);
        if (main_Start.musicOn) {
            msx_SetFadeTime(1000);
            // The track chosen in open is started again rather than a new one drawn, as close
            // later stops m.track.
            if (m.track)
                msx_StartTrack(m.track, 1);
        }
        break;
    case ROW_QUIT:
        main_Spine.sessionStop = 1;
        main_QuitRequested = 1;
        end(m);
        break;
    default:
        break;
    }
}

void open(Menu& m)
{
    // Messages and mouse are taken in before the first frame of the menu, and the mode is zeroed
    // so that a choice starts from a clean byte.
    main_PumpMessages();
    in_ReadMouse();
    evt_ResetContext();
    main_Spine.modeByte = 0;
    sv_InstallContactHooks();

    // Black covers the screen while the scenes load. Frames run until the fade is done or gone, at
    // most kCoverFrames of them.
    const D2Fade cover = d2_AddFade(0, 0, d2_State.screenWidth, d2_State.screenHeight, "BLACK", 0, FADE_IN);
    for (int i = 0; i < kCoverFrames && cover; ++i) {
        const FadeInfo* f = d2_GetFade(cover);
        if (!f || (f->flags & FADE_DONE))
            break;
        MASTER(nullptr, MENU_FLAGS);
    }

    d2_Gui.busyScreen = 1;
    loadScene(0, io_GetLanguage() == 0 ? "scenes/*ChooseCity.ed3" : "scenes/*ChooseCity_Europa.ed3", false);
    main_PumpMessages();
    loadScene(1, "scenes/*spielerauswahl.ed3", true);
    // loadScene left universe 1 selected; the view set below and the menu work on universe 0.
    d3_SelectUniverse(0, 1);

    if (d3_View.screenWidth > 0.0f)
        d3_SetView(d3_View.screenWidth, d3_View.screenHeight, 0.0f, 0.0f, d3_View.nearZ, d3_View.farZ,
                   d3_View.distance, d3_View.screenWidth, d3_View.screenHeight);
    main_Master.baseDepth = main_Master.depth + 1;
    main_NewPlayer = NewPlayerRecord{};
    d2_Gui.busyScreen = 0;
    d2_ClearScreen();
    d2_SetBackdropShape(MENU_BACKDROP);

    m.form = d2_LoadForm(0, 0, "MENU\\MAIN_MENU");
    if (m.form > 0) {
        d2_SetFormPosition(m.form, 3);
        d2_SetForm(m.form, 0);
        m.window = d2_GetFormWindow(m.form, 0);
        for (int row = 0; row < MENU_ROWS; ++row) {
            menu_MainEntries[row] = menu_AddMainMenuEntry(row, entryText(row), m.window);
            if (menu_MainEntries[row] < 0)
                continue;
            // The first button that was really created founds the group and the rest join it. If
            // row 0 fails, row 1 founds it.
            if (m.group < 0)
                m.group = d2_CreateRadioGroup(1, menu_MainEntries[row]);
            else
                d2_AddToRadioGroup(m.group, menu_MainEntries[row]);
        }
    } else {
        err_LogText("main_Menue(): form MENU\\MAIN_MENU not loaded; only Escape is answered");
    }

    // The remainder is 0, 1 or 2, so it must match the length of kTracks: a draw of 200 gives 200
    // % 3 = 2, the third track.
    if (main_Start.musicOn)
        m.track = msx_PlayTrack(kTracks[rnd_Int(32767) % 3], 1);

    // No MASTER call lies between removing the cover and adding the fade, so no frame shows the
    // menu bare in between.
    d2_RemoveFade(cover);
    d2_AddFade(0, 0, d2_State.screenWidth, d2_State.screenHeight, "BLACK", kFadeSteps, kFadeFlags);
    // Drops a key left from before the menu; a stale Escape would otherwise quit on the first
    // pass.
    in_Key = 0;
    if (main_Start.musicOn)
        msx_SetFadeTime(2000);
}

void close(Menu& m)
{
    d2_ClearRadioGroup(m.group);
    if (m.form > 0)
        d2_CloseForm(m.form);
    // Object numbers mean nothing once the form is closed, so rowOf must not find them.
    for (int32_t& e : menu_MainEntries)
        e = -1;
    d2_ClearScreen();
    d3_SelectUniverse(0, 1);
    d3_ClearUniverse();
    d3_SelectUniverse(1, 1);
    d3_ClearUniverse();
    // Both universes are emptied, and universe 0 is left selected for whatever runs next.
    d3_SelectUniverse(0, 1);
    if (!main_Start.musicOn)
        return;
    msx_SetFadeTime(1000);
    if (m.track && m.track->playing) {
        msx_StopTrack(m.track, 1);
        d2_Gui.busyScreen = 1;
        // The fade ends the track; a music thread that never ends it does not hold the menu.
        const uint32_t start = tb_Milliseconds();
        // Frames keep running while the track fades. A quit request ends this wait at once, though
        // the sleep after it still takes place.
        while (m.track->playing && !main_QuitRequested && tb_Milliseconds() - start < kMusicWaitMs)
            MASTER(nullptr, dialogFlagWord);
        pl_Sleep(1000);
        d2_Gui.busyScreen = 0;
    }
    msx_SetFadeTime(5000);
}

// Entries without a button hold -1, the same value as no object, so the test for object >= 0 keeps
// -1 from matching such a row.
int rowOf(int32_t object)
{
    for (int row = 0; row < MENU_ROWS; ++row)
        if (object >= 0 && menu_MainEntries[row] == object)
            return row;
    return -1;
}

}  // namespace

// Returns the object number, negative when the button could not be added; the centring is then
// skipped.
int32_t menu_AddEntryButton(int32_t y, const char* text, int32_t window)
{
    const int32_t n = d2_WinAddTextButton(MENU_ENTRY_X, y, MENU_ENTRY_GRAPHIC, text, window);
    if (D2Object* o = d2_Obj(n))
        o->centred = 1;
    if (n >= 0)
        d2_CenterObject(n, MENU_ENTRY_WIDTH);
    return n;
}

// Rows are evenly spaced from the top: row 0 lies at MENU_ENTRY_TOP, row 2 two steps below it.
int32_t menu_AddMainMenuEntry(int row, const char* text, int32_t window)
{
    return menu_AddEntryButton(row * MENU_ENTRY_STEP + MENU_ENTRY_TOP, text, window);
}

void main_Menue()
{
    Menu m;
    open(m);
    while (MASTER(main_Menue, MENU_FLAGS)) {
        // Passes after end do nothing but let MASTER unwind.
        if (m.ending)
            continue;
        d2_UpdateRadioGroup(m.group);
        if (m.redraw) {
            d2_SetBackdropShape(MENU_BACKDROP);
            m.redraw = 0;
        }
        // Escape and a quit request from elsewhere take the same way out, and the flag stays set
        // for the caller.
        if (in_Key == KEY_ESCAPE || main_QuitRequested) {
            main_QuitRequested = 1;
            end(m);
            continue;
        }
        if (in_Mouse.lpressed && d2_HoveredObject >= 0) {
            const int row = rowOf(d2_HoveredObject);
            if (row >= 0)
                act(m, row);
        }
    }
    close(m);
}
