// Building hotkeys (jump, assign, validation, the savegame section, new-game
// defaults), the location request, the system keys, screenshots, the cursor
// offset and the participant slots of an action event.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <tuple>
#include <vector>

#include "base/input.h"
#include "base/vfs.h"
#include "events/he_participants.h"
#include "hud/hud_frame.h"
#include "hud/hud_hooks.h"
#include "hud/lc_hud_hooks.h"
#include "units/d2.v1/d2_forms.h"
#include "hud/hud_ids.h"
#include "hud/hud_keys.h"
#include "platform/paths.h"
#include "tests/base_io/log_capture.h"
#include "tests/hud_panel/hud_env.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

class Hotkeys : public HudEnv {
protected:
    void SetUp() override
    {
        HudEnv::SetUp();
        // The name of a hotkey's key is text 8286 plus its index, so F3, entry 2, uses 8288. The
        // status line checked below begins with it.
        text(8286 + 2, "Taste F3");
        text(8286 + 0, "Taste F1");
    }
    // Delivers one key to one call of the handler, then clears the key and Shift so that nothing
    // carries over to the next press.
    void press(uint32_t key, bool shift = false)
    {
        in_Keys[HUD_KEY_LSHIFT] = shift ? 1 : 0;
        in_Key = key;
        hud_HandleHotkeys();
        in_Key = 0;
        in_Keys[HUD_KEY_LSHIFT] = 0;
    }
};

TEST_F(Hotkeys, DefaultKeysAndF3JumpsToEntryTwo)
{
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(hud_Hotkeys[i].key, 59 + i);
    // The last entry leaves the run of the first ten, which would have gone on with 69.
    EXPECT_EQ(hud_Hotkeys[10].key, 87);
    GebaeudeInst* b = planBuilding();
    hud_SetHotkey(2, b);
    press(HUD_KEY_F1 + 2);
    ASSERT_EQ(hud_Location.pending, 1);
    EXPECT_EQ(hud_Location.building, b);
    EXPECT_EQ(he_View.townViewCalls, 1) << "every loop above the town view ends";
}

TEST_F(Hotkeys, ShiftF3AssignsThePlaceAndShowsIt)
{
    GebaeudeInst* b = planBuilding();
    he_View.interior = b;
    // The place to assign comes from the interior and currentRoom hooks, so setting these two
    // fields puts the player in the room.
    he_View.room = roomOf(b, HE_ROOM_B);
    ASSERT_NE(he_View.room, nullptr);
    press(HUD_KEY_F1 + 2, true);
    EXPECT_EQ(hud_Hotkeys[2].building, int32_t(b->id));
    EXPECT_EQ(hud_Hotkeys[2].room, int32_t(he_View.room->id));
    EXPECT_EQ(hud_Location.pending, 0) << "assigning does not jump";
    // A position of 0 means the line starts with this text.
    EXPECT_EQ(he_View.status.find("Taste F3 = "), 0u) << he_View.status;
    EXPECT_NE(he_View.status.find(", Kammer"), std::string::npos) << he_View.status;
    // Outside a building: the chosen building, else the market place, without room.
    he_View.interior = nullptr;
    he_View.room = nullptr;
    press(HUD_KEY_F1, true);
    // he_View.chosen is still null here, so the market place is the one left to assign.
    EXPECT_EQ(hud_Hotkeys[0].building, int32_t(town.markt->id));
    EXPECT_EQ(hud_Hotkeys[0].room, -1);
    // The comma separates building and room, so its absence shows that no room was named.
    EXPECT_EQ(he_View.status.find(","), std::string::npos) << he_View.status;
}

TEST_F(Hotkeys, BuildingSoldAwayIsClearedOnTheNextKey)
{
    hud_SetHotkey(0, town.wohnsitz);
    hud_SetHotkey(1, town.werkstatt);
    ASSERT_EQ(hud_Hotkeys[0].building, int32_t(town.wohnsitz->id));
    // The residence passes to the rival after it was assigned, while the workshop stays with the
    // player as a control.
    gm_SetBesitzer(town.wohnsitz, town.rivale, town.rivale);
    // Entry 5 is empty. The press is there to make the handler check all entries, and it leads to
    // no jump of its own.
    press(HUD_KEY_F1 + 5);
    EXPECT_EQ(hud_Hotkeys[0].building, -1) << "the right is lost";
    EXPECT_EQ(hud_Hotkeys[0].room, -1);
    EXPECT_EQ(hud_Hotkeys[0].key, HUD_KEY_F1) << "the key stays";
    EXPECT_EQ(hud_Hotkeys[1].building, int32_t(town.werkstatt->id));
    EXPECT_EQ(hud_Location.pending, 0) << "an empty hotkey goes nowhere";
}

TEST_F(Hotkeys, SecondLocationRequestIsIgnored)
{
    hud_GotoLocation(planBuilding(), -1, "erste");
    ASSERT_EQ(hud_Location.pending, 1);
    hud_GotoLocation(town.markt, -1, "zweite");
    // planBuilding() finds the building made above, so this compares with the first request's
    // target.
    EXPECT_EQ(hud_Location.building, planBuilding());
    EXPECT_STREQ(hud_Location.name, "erste");
    // Still one call: the ignored request did not leave the loops a second time either.
    EXPECT_EQ(he_View.townViewCalls, 1);
    in_Key = HUD_KEY_F1;
    hud_HandleHotkeys();
    in_Key = 0;
    EXPECT_EQ(hud_Location.building, planBuilding()) << "keys wait while a request is pending";
    // Taking the request is what ends the waiting; pending is 0 afterwards.
    ASSERT_NE(hud_TakeLocationRequest(), nullptr);
    EXPECT_EQ(hud_Location.pending, 0);
}

TEST_F(Hotkeys, LocationRequestUnwindCounts)
{
    GebaeudeInst* b = planBuilding();
    ObjektInst* room = roomOf(b, HE_ROOM_A);
    he_View.interior = b;
    he_View.room = room;
    he_View.locationDepth = 2;
    he_View.loopDepth = 5;
    hud_GotoLocation(b, int32_t(room->id), "");
    // Loop depth 5 less location depth 2 leaves 3 levels to unwind.
    EXPECT_EQ(he_View.unwound, 3) << "the current room: back to the location loop";
    EXPECT_EQ(hud_Location.pending, 1);
    // Without this the next call would be ignored for the pending request, not for the reason
    // under test.
    hud_Location = HudLocationRequest{};
    // Both depths are now 2, so there is no level left to unwind and the room is already the
    // current one.
    he_View.loopDepth = 2;
    hud_GotoLocation(b, int32_t(room->id), "");
    EXPECT_EQ(hud_Location.pending, 0) << "already there: dropped";
    hud_GotoLocation(b, -1, "");
    EXPECT_EQ(hud_Location.pending, 0) << "the building the player is in, without room: dropped";
}

TEST_F(Hotkeys, SectionRoundTripAndBadSections)
{
    hud_SetHotkey(3, town.werkstatt);
    // A key that hud_InitHotkeys does not set, so finding 99 after loading proves that it came
    // from the section.
    hud_Hotkeys[10].key = 99;
    std::vector<uint8_t> buffer(4096);
    VfsFile* out = vfs_MemOpen(buffer.data(), buffer.size(), "BWN");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(hud_SaveHotkeys(out), 1);
    const int size = vfs_fclose(out);
    // Four bytes of count and 11 entries of 9 bytes make 103.
    ASSERT_EQ(size, 4 + 11 * 9);
    uint8_t saved[4 + 11 * 9];
    std::memcpy(saved, buffer.data(), sizeof saved);
    EXPECT_EQ(saved[0], 11);
    // Entry 3 starts at 4 + 27 = 31 with its key byte; the building id follows at 32.
    EXPECT_EQ(saved[4 + 9 * 3], HUD_KEY_F1 + 3);
    int32_t id;
    std::memcpy(&id, saved + 5 + 9 * 3, 4);
    EXPECT_EQ(id, int32_t(town.werkstatt->id));

    // Takes the bytes by value, so each call reads its own copy. The reader is a parameter so that
    // checking and loading meet the same input.
    auto load = [&](std::vector<uint8_t> bytes, int (*reader)(VfsFile*)) {
        VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "BRN");
        const int r = reader(f);
        vfs_fclose(f);
        return r;
    };
    // Puts the defaults back first, so the values found after loading can only come from the saved
    // bytes.
    hud_InitHotkeys();
    ASSERT_EQ(load(std::vector<uint8_t>(saved, saved + sizeof saved), hud_LoadHotkeys), 1);
    EXPECT_EQ(hud_Hotkeys[3].building, int32_t(town.werkstatt->id));
    EXPECT_EQ(hud_Hotkeys[10].key, 99);

    struct Bad {
        const char* what;
        int32_t count;
        size_t length;
        const char* log;
    };
    // The first case has 112 bytes, enough for twelve entries, so the count alone is to blame. The
    // second has 98 and ends inside the last entry. The third has 2, less than the count itself.
    for (const Bad& c : {Bad{"count above 11", 12, sizeof saved + 9, "at most 11"},
                         Bad{"cut short", 11, sizeof saved - 5, "cut short"},
                         Bad{"no count", 11, 2, "cut short"}}) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(saved, saved + sizeof saved);
        bytes.resize(c.length, 0);
        // With only 2 bytes there is no room for the count, so that case keeps its cut bytes.
        if (bytes.size() >= 4)
            std::memcpy(bytes.data(), &c.count, 4);
        // A marker value that no load may replace. Entry 3 lies well before the cut in the short
        // section, so a loader that stored entries while reading would overwrite it.
        hud_Hotkeys[3].building = 4242;
        // Empties the log so that a message of the previous case cannot satisfy this one.
        logcap_Take();
        EXPECT_EQ(load(bytes, hud_CheckHotkeys), 0);
        EXPECT_EQ(load(bytes, hud_LoadHotkeys), 0);
        EXPECT_EQ(hud_Hotkeys[3].building, 4242) << "nothing changed";
        EXPECT_TRUE(logcap_Has(c.log)) << logcap_Take();
    }
    std::vector<uint8_t> none(4, 0);
    EXPECT_EQ(load(none, hud_LoadHotkeys), 1) << "a count of 0 loads nothing";
    EXPECT_EQ(hud_Hotkeys[3].building, 4242);
}

TEST_F(Hotkeys, NewGameDefaults)
{
    // Must exist before the defaults are filled in, since it is expected among them.
    GebaeudeInst* plan = planBuilding();
    hud_FillNewGameHotkeys();
    EXPECT_EQ(hud_Hotkeys[0].building, int32_t(town.markt->id)) << "the market place first";
    // The order after the market place is left open, so the used entries are gathered and
    // searched.
    std::vector<int32_t> rest;
    for (int i = 1; i < HUD_HOTKEYS; ++i)
        if (hud_Hotkeys[i].building != -1)
            rest.push_back(hud_Hotkeys[i].building);
    EXPECT_NE(std::find(rest.begin(), rest.end(), int32_t(town.werkstatt->id)), rest.end());
    EXPECT_NE(std::find(rest.begin(), rest.end(), int32_t(plan->id)), rest.end());
    EXPECT_EQ(std::find(rest.begin(), rest.end(), int32_t(town.wohnsitz->id)), rest.end()) << "no residence (category 2)";
    EXPECT_EQ(std::find(rest.begin(), rest.end(), int32_t(town.rathaus->id)), rest.end()) << "category 11 is no town hall";
}

int s_screenFrames = 0;
// Runs as the frame hook and plays the user: the key is empty for two frames and Escape on the
// third. From the tenth frame on it answers 0, so an ignored Escape shows up as a frame count
// other than 3.
int screenFrame(const void*, uint32_t)
{
    ++s_screenFrames;
    in_Key = s_screenFrames == 3 ? uint32_t(HUD_KEY_ESCAPE) : 0u;
    return s_screenFrames < 10 ? 1 : 0;
}
int32_t s_rowsWindow = -1;
// Notes the window it is called for and returns -1 in place of a bar window. A noted window of 0
// or more shows that the screen asked for a bar.
int32_t rowsBar(int32_t, int32_t over, int32_t, int32_t, int32_t)
{
    s_rowsWindow = over;
    return -1;
}

TEST_F(Hotkeys, F12ShowsTheScreenUntilEscape)
{
    hud_SetHotkey(1, planBuilding());
    s_screenFrames = 0;
    s_rowsWindow = -1;
    hud_Hooks.frame = screenFrame;
    lc_HudHooks.valueBar = rowsBar;
    // Compares the number of open forms before and after, so forms that were already open do not
    // matter.
    int formsBefore = 0;
    for (const D2Form& f : d2_Forms)
        formsBefore += f.inUse ? 1 : 0;
    in_Key = HUD_KEY_F12;
    // Does not return until the screen has ended; the frames counted by screenFrame all run inside
    // this call.
    hud_HandleHotkeys();
    in_Key = 0;
    // HudEnv does not reset this table, so the test has to remove its frame hook itself.
    hud_Hooks = HudHooks{};
    EXPECT_EQ(s_screenFrames, 3) << "Escape ends the screen";
    ASSERT_GE(s_rowsWindow, 0);
    int forms = 0;
    for (const D2Form& f : d2_Forms)
        forms += f.inUse ? 1 : 0;
    EXPECT_EQ(forms, formsBefore) << "the form is closed";
    EXPECT_EQ(hud_Location.pending, 0);
}

class SystemKeys : public HudEnv {
protected:
    void press(uint32_t key)
    {
        in_Key = key;
        hud_HandleSystemKeys();
        in_Key = 0;
    }
};

TEST_F(SystemKeys, SpeedKeysStopAtTheEnds)
{
    struct Case {
        int32_t speed;
        uint32_t key;
        int32_t after;
    };
    // Steps are 40 and the range is 0 to 160: 80 goes to 120 or 40, while 160 and 0 stay where
    // they are.
    for (const Case& c : {Case{160, HUD_KEY_NUM_PLUS, 160}, Case{0, HUD_KEY_NUM_MINUS, 0},
                          Case{80, HUD_KEY_NUM_PLUS, 120}, Case{80, HUD_KEY_NUM_MINUS, 40}}) {
        he_View.speed = c.speed;
        press(c.key);
        EXPECT_EQ(he_View.speed, c.after) << "from " << c.speed << " key " << c.key;
    }
}

TEST_F(SystemKeys, NetworkClientThatDoesNotHostGetsText134)
{
    // Bit 0x04 alone is refused with text 134. With 0x10 added below, the refusal disappears, but
    // the speed is still not set locally.
    he_View.mode = 0x04;
    for (uint32_t key : {HUD_KEY_NUM_PLUS, HUD_KEY_NUM_MINUS}) {
        he_View.status.clear();
        press(key);
        EXPECT_EQ(he_View.status, "Nur der Gastgeber");
    }
    EXPECT_EQ(he_View.speedSets, 0);
    he_View.mode = 0x04 | 0x10;
    he_View.status.clear();
    press(HUD_KEY_NUM_PLUS);
    EXPECT_EQ(he_View.status, "") << "the host sends the request";
    EXPECT_EQ(he_View.speedSets, 0) << "a network game keeps the setting";
}

TEST_F(SystemKeys, QuickSaveUnlessSideEffectsAreOff)
{
    press(HUD_KEY_Q);
    EXPECT_EQ(he_View.quickSaves, 1);
    // Setting the flag alone is enough; no building is needed to hold back the save.
    hud_Location.pending = 1;
    press(HUD_KEY_Q);
    EXPECT_EQ(he_View.quickSaves, 1) << "nothing while a location request is pending";
}

TEST_F(SystemKeys, ScreenshotsNumberedOnPastExistingFiles)
{
    const std::string folder = std::string(d2_State.folder);
    press(HUD_KEY_S);
    press(HUD_KEY_S);
    // Opens the file for reading to see whether it is there, at the same resolved path the test
    // writes to later.
    auto exists = [&](int n) {
        char name[64];
        std::snprintf(name, sizeof name, "gamedata/screenshots/zelme%04i.bmp", n);
        FILE* f = std::fopen(path_Resolve((folder + name).c_str()).c_str(), "rb");
        if (f)
            std::fclose(f);
        return f != nullptr;
    };
    EXPECT_TRUE(exists(0)) << logcap_Take();
    EXPECT_TRUE(exists(1));
    EXPECT_FALSE(exists(2));
    EXPECT_EQ(he_View.status, "Screenshot gespeichert...");
    // A file of an earlier run is not overwritten.
    const int32_t next = hud_NextScreenshotNumber();
    ASSERT_EQ(next, 2);
    char name[64];
    // Puts a file in the way at number 3 while 2 is still free, so the two presses below must use
    // 2 and 4.
    std::snprintf(name, sizeof name, "gamedata/screenshots/zelme%04i.bmp", int(next + 1));
    FILE* f = std::fopen(path_Resolve((folder + name).c_str()).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("old", f);
    std::fclose(f);
    press(HUD_KEY_S);
    press(HUD_KEY_S);
    EXPECT_TRUE(exists(next));
    EXPECT_TRUE(exists(next + 2)) << "past the existing file";
    f = std::fopen(path_Resolve((folder + name).c_str()).c_str(), "rb");
    // Zeroed and one byte longer than what is read, so the three bytes form a terminated string.
    char old[4] = {};
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fread(old, 1, 3, f), 3u);
    std::fclose(f);
    EXPECT_STREQ(old, "old");
}

TEST_F(SystemKeys, CursorOffsetByKind)
{
    // The first element names the tuple type and the braces after it convert to that. Kind 8
    // combines both shifts: -40 across as for 3 and 6, -48 down as for 1 and 7.
    for (const auto& [kind, x, y] : {std::tuple{1, 0, -48}, {7, 0, -48}, {3, -40, 0}, {6, -40, 0}, {8, -40, -48},
                                     {0, 0, 0}, {5, 0, 0}}) {
        d2_Cursor.frame = uint16_t(kind);
        hud_SetCursorOffset();
        EXPECT_EQ(d2_CursorOffsetX, x) << "kind " << kind;
        EXPECT_EQ(d2_CursorOffsetY, y) << "kind " << kind;
    }
}

TEST_F(SystemKeys, ParticipantSlots)
{
    struct FakeEvent {
        int32_t slots[8];
    } event;
    // -1 marks a free slot, so the event starts without participants.
    std::fill(std::begin(event.slots), std::end(event.slots), -1);
    // The participant code reaches the slots through this hook alone, so a plain struct can pass
    // as an event by casting there and back.
    he_ParticipantHooks.slots = [](HeEvent* e) { return reinterpret_cast<FakeEvent*>(e)->slots; };
    HeEvent* e = reinterpret_cast<HeEvent*>(&event);
    // Slots hold the player's id, not the index into SpielerTab that the functions are given.
    const int32_t playerId = SpielerTab[town.spieler].id;
    EXPECT_EQ(he_AddParticipant(town.spieler, e), 1);
    EXPECT_EQ(he_AddParticipant(town.spieler, e), 1);
    EXPECT_EQ(he_CountParticipants(e), 1) << "one already in changes nothing";
    EXPECT_EQ(event.slots[0], playerId);
    // Fills the other seven slots with made-up ids 5001 to 5007, so that all eight are taken.
    for (int i = 1; i < 8; ++i)
        event.slots[i] = 5000 + i;
    EXPECT_EQ(he_AddParticipant(town.rivale, e), 0) << "a ninth is not added";
    EXPECT_EQ(he_CountParticipants(e), 8);
    EXPECT_EQ(he_RemoveParticipant(town.spieler, e), 1);
    // Removal frees the slot in place, and the rival then gets that same slot.
    EXPECT_EQ(event.slots[0], -1);
    EXPECT_EQ(he_AddParticipant(town.rivale, e), 1);
    EXPECT_EQ(event.slots[0], int32_t(SpielerTab[town.rivale].id));
    // Clears the hook for later tests as well, since HudEnv leaves this table alone.
    he_ParticipantHooks = HeParticipantHooks{};
    EXPECT_EQ(he_CountParticipants(e), 0) << "without the event module no slots";
}

}  // namespace
