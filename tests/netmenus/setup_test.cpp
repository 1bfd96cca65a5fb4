// The set-up record the host screens fill (byte for byte), which found games the
// search lists and lets be chosen, the saved player's identity from a header, and
// peer values made safe before they meet the text language.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/menus_network.h"
#include "app/newgame_lobby.h"
#include "world/gm_beruf.h"
#include "world/lobby.h"
#include "world/save/ls_file.h"

namespace {

// Comparing packed bytes rather than struct fields pins the offsets and byte order the tests spell
// out.
std::vector<uint8_t> packed(const srv_SetupRecord& r)
{
    std::vector<uint8_t> b(SRV_SETUP_SIZE);
    srv_PackSetup(&r, b.data());
    return b;
}

// Copies the characters without a terminator, so b must already be zeroed behind them, and at plus
// the length must stay within b.
void putText(std::vector<uint8_t>& b, int at, const char* s)
{
    std::memcpy(b.data() + at, s, std::strlen(s));
}

void putI32(std::vector<uint8_t>& b, int at, uint32_t v)
{
    // Low byte first whatever the host's own order: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// Checksums not listed stay zero through h{}; callers pass at most eight. The player's names and
// values are the same for every version, so a field that comes out blank later was blanked by the
// code under test.
SaveHeaderInfo header(int version, const char* town, int humans, std::initializer_list<int32_t> checks)
{
    SaveHeaderInfo h{};
    h.version = version;
    std::snprintf(h.stadt, sizeof h.stadt, "%s", town);
    h.menschen = uint8_t(humans);
    int i = 0;
    for (int32_t c : checks)
        h.pruefsummen[i++] = c;
    std::snprintf(h.vorname, sizeof h.vorname, "Hanna");
    std::snprintf(h.name, sizeof h.name, "Kramer");
    h.beruf = 33;
    h.geschlecht = 1;
    h.glaube = 1;
    h.wappen = 1437;
    return h;
}

TEST(NetworkSetup, NewGameRecordIsGolden)
{
    // Left uninitialised on purpose of the comparison: srv_FillSetup has to set each field that
    // gets packed, or stray bytes would show.
    srv_SetupRecord r;
    // A new game carries no savegame name.
    srv_FillSetup(&r, SRV_SETUP_NEW, "Luebeck", 4, 7531, "ignored", nullptr);
    // All bytes not set below must be zero, which includes the savegame name at 42 although
    // "ignored" was passed in.
    std::vector<uint8_t> want(SRV_SETUP_SIZE, 0);
    want[0] = 1;
    want[2] = 1;
    want[4] = 106;
    putText(want, 6, "Luebeck");
    want[38] = 4;
    // Port 7531 is 0x1d6b, stored low byte first in 40 and 41.
    want[40] = 0x6b;
    want[41] = 0x1d;
    EXPECT_EQ(packed(r), want);

    // A town name longer than the field is cut to 31 characters.
    srv_FillSetup(&r, SRV_SETUP_NEW, std::string(40, 'x').c_str(), 2, 1, nullptr, nullptr);
    // The town occupies bytes 6 to 37, just before the player count at 38, so 31 characters leave
    // room for the terminator.
    EXPECT_EQ(std::strlen(r.town), 31u);
}

TEST(NetworkSetup, SavedGameRecordIsGoldenAndCountsAtMostEight)
{
    // The header names three players yet carries eight checksums, and the record must take over
    // all eight. The -2 shows that negative sums keep their bit pattern.
    const SaveHeaderInfo h = header(65623, "Koeln", 3, {0x11223344, -2, 7, 99, 5, 6, 7, 8});
    srv_SetupRecord r;
    menu_SetupFromHeader(h, "Runde_2", 7600, &r);
    std::vector<uint8_t> want(SRV_SETUP_SIZE, 0);
    want[0] = 1;
    want[2] = 4;
    want[4] = 106;
    putText(want, 6, "Koeln");
    want[38] = 3;
    // Port 7600 is 0x1db0, again low byte first.
    want[40] = 0xb0;
    want[41] = 0x1d;
    putText(want, 42, "Runde_2");
    const uint32_t checks[8] = {0x11223344, 0xfffffffe, 7, 99, 5, 6, 7, 8};
    // The sums follow the 32-byte savegame name at 42: the first starts at 74, the last at 74 + 28
    // = 102 and ends at 105.
    for (int i = 0; i < 8; ++i)
        putI32(want, 74 + 4 * i, checks[i]);
    EXPECT_EQ(packed(r), want);

    // Byte 49 beyond eight players counts as eight.
    menu_SetupFromHeader(header(65623, "Koeln", 200, {}), "x", 1, &r);
    EXPECT_EQ(r.expected, 8);

    // What the server reads back is what was written.
    srv_SetupRecord back;
    const std::vector<uint8_t> b = packed(r);
    srv_UnpackSetup(b.data(), &back);
    // memcmp covers the whole struct, so unpacking must also restore the bytes behind each text's
    // terminator, not merely equal strings.
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
}

// Builds a found game as the search would hold it: the set-up data sits packed in e.record, and
// only address and contents are plain fields. At most eight checksums fit.
NetHostEntry entry(int kind, int expected, int connected, const char* save = "", std::initializer_list<int32_t> checks = {})
{
    NetHostEntry e{};
    std::snprintf(e.address, sizeof e.address, "127.0.0.1");
    srv_SetupRecord r;
    int32_t c[8] = {};
    int i = 0;
    for (int32_t v : checks)
        c[i++] = v;
    srv_FillSetup(&r, kind == NET_CONTENTS_SAVED ? SRV_SETUP_SAVED : SRV_SETUP_NEW, "Bremen", expected, 7531, save, c);
    // srv_FillSetup takes no count of connected players, so it is set here, after the fill and
    // before the packing that copies it into the entry.
    r.connected = uint8_t(connected);
    srv_PackSetup(&r, e.record);
    e.contents = kind;
    return e;
}

// This machine's savegames: "mine" holds two players 10 and 20; "crowd" claims 200.
int savedHeaders(const char* name, SaveHeaderInfo* out)
{
    // The third sum, 30, lies past the two players. An entry offering 99 in that place must still
    // match.
    if (std::strcmp(name, "mine") == 0) {
        *out = header(65623, "Bremen", 2, {10, 20, 30});
        return 1;
    }
    if (std::strcmp(name, "crowd") == 0) {
        *out = header(65623, "Bremen", 200, {1, 2, 3, 4, 5, 6, 7, 8});
        return 1;
    }
    // Returning 0 alone would look like a missing savegame, and the game would go unlisted either
    // way. Only this failure shows that the name got as far as the lookup.
    if (std::strcmp(name, "../mine") == 0)
        ADD_FAILURE() << "a path from a peer reached the file system";
    return 0;
}

TEST(NetworkSetup, SearchListsFittingGamesAndAFullGameIsNotSelectable)
{
    // Flag 0 asks for the list of new games, 1 for that of saved ones. A new game with 3 of 3
    // connected cannot be chosen, while the saved one with 2 of 2 still can.
    const struct {
        const char* what;
        NetHostEntry e;
        int flag;
        bool listed, selectable;
    } cases[] = {
        {"open new game", entry(NET_CONTENTS_NEW, 3, 1), 0, true, true},
        {"full new game", entry(NET_CONTENTS_NEW, 3, 3), 0, true, false},
        {"new game on the saved list", entry(NET_CONTENTS_NEW, 3, 1), 1, false, true},
        {"saved game on the new list", entry(NET_CONTENTS_SAVED, 2, 0, "mine", {10, 20}), 0, false, true},
        {"our saved game (checks past n ignored)", entry(NET_CONTENTS_SAVED, 2, 2, "mine", {10, 20, 99}), 1, true, true},
        {"other players", entry(NET_CONTENTS_SAVED, 2, 0, "mine", {10, 21}), 1, false, true},
        {"missing savegame", entry(NET_CONTENTS_SAVED, 2, 0, "gone", {10, 20}), 1, false, true},
        {"a path as savegame name", entry(NET_CONTENTS_SAVED, 2, 0, "../mine", {10, 20}), 1, false, true},
        {"byte 49 of 200 compares eight", entry(NET_CONTENTS_SAVED, 8, 0, "crowd", {1, 2, 3, 4, 5, 6, 7, 8}), 1, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menu_HostListed(c.e, c.flag, savedHeaders), c.listed) << c.what;
        // For unlisted games the table's selectable value is a mere filler and is not checked.
        if (c.listed) {
            EXPECT_EQ(menu_HostSelectable(c.e), c.selectable) << c.what;
        }
    }
}

// Version 65619 yields only first name, profession and sex; 65620 is the lowest version tested
// that also yields family name, faith and crest.
TEST(NetworkSetup, SavedPlayerFromOldAndNewHeaders)
{
    // Not initialised, so the empty values expected for the old header must be written by the call
    // itself.
    SavedPlayerInfo p;
    menu_SavedPlayerFromHeader(header(65619, "Koeln", 2, {}), &p);
    EXPECT_STREQ(p.firstName, "Hanna");
    EXPECT_EQ(p.profession, 33);
    EXPECT_EQ(p.sex, 1);
    EXPECT_STREQ(p.familyName, "");
    EXPECT_EQ(p.faith, 0);
    EXPECT_EQ(p.crest, 0);

    menu_SavedPlayerFromHeader(header(65620, "Koeln", 2, {}), &p);
    EXPECT_STREQ(p.familyName, "Kramer");
    EXPECT_EQ(p.faith, 1);
    EXPECT_EQ(p.crest, 1437);
}

TEST(NetworkSetupBadInput, PeerTextAndOutOfRangeValuesGetSafeForms)
{
    // An array rather than a literal pointer, because menu_PeerText replaces in place. The $, %
    // and { each become ?, which gives the count of 3; the closing brace stays.
    char town[] = "Lue$beck%s{7}";
    EXPECT_EQ(menu_PeerText(town), 3);
    EXPECT_STREQ(town, "Lue?beck?s?7}");

    uint8_t e[LOBBY_ENTRY] = {};
    e[LOBBY_AT_CREST] = 99;
    e[LOBBY_AT_SEX] = 7;
    e[LOBBY_AT_FAITH] = 2;
    e[LOBBY_AT_PROFESSION] = 250;
    // Nine characters without a terminator; the zeroed entry ends the name.
    std::memcpy(e + LOBBY_VORNAME_AT, "Ha$nna%s{", 9);
    std::memset(e + LOBBY_FAMILIE_AT, 'x', LOBBY_NAME);   // no terminator in the field
    EXPECT_EQ(newgame_EntryCrest(e), 0);
    EXPECT_EQ(newgame_EntrySex(e), 0);
    EXPECT_EQ(newgame_EntryFaith(e), 0);
    // No particular fallback is demanded for the profession, only a code that gm_GetBeruf resolves
    // to a positive value.
    EXPECT_GT(gm_GetBeruf(newgame_EntryProfession(e)), 0);
    // One more than the field, since a name may fill all LOBBY_NAME bytes and still needs its
    // terminator.
    char name[LOBBY_NAME + 1];
    newgame_EntryName(e, LOBBY_VORNAME_AT, name);
    EXPECT_STREQ(name, "Ha?nna?s?");
    newgame_EntryName(e, LOBBY_FAMILIE_AT, name);
    EXPECT_EQ(std::strlen(name), size_t(LOBBY_NAME));

    // Values within range must come through unchanged, so that a reader returning 0 for everything
    // would fail.
    e[LOBBY_AT_CREST] = 5;
    e[LOBBY_AT_SEX] = 1;
    e[LOBBY_AT_PROFESSION] = uint8_t(gm_GetBerufCode(3, 1));
    EXPECT_EQ(newgame_EntryCrest(e), 5);
    EXPECT_EQ(newgame_EntrySex(e), 1);
    EXPECT_EQ(newgame_EntryProfession(e), gm_GetBerufCode(3, 1));
}

}  // namespace
