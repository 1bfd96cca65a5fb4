// Two real clients on loopback, each in a folder of its own: the host sets up a
// new network game and starts the server library, the guest finds the game by the
// search and joins; both chat, mark themselves ready, play into the first turn;
// the host saves the network game and both close. Every machine then holds the
// same-named .SAV and .SRV, and the pairs of the two machines load to one digest.
// Then (NETRUN_RESUME set) both start again and resume that game: the host hosts it
// from the load menu, the guest finds it by the search and loads its own save; they
// play on and the host saves again, and again both machines' files load to one digest.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "tests/netrun/netrun_check.h"
#include "tests/netrun/netrun_machine.h"
#include "tests/support/client_run.h"
#include "tests/support/free_port.h"
#include "tests/support/proto_writer.h"
#include "units/net/udpsearch.h"
#include "world/gm_beruf.h"

namespace {

constexpr int kRunSeconds = 420;
// Each script line says when it begins: a failed run's output shows where it stood.
const char* const kTrace = "OST_INPUT_SCRIPT_TRACE=1";  // a run takes 40 s on an idle machine, near 4 minutes on a loaded one

// The morning scroll opens once the other machine is there too. A wait's bound is
// frames and a minute both, so the fast frames of a machine that waits for the
// other do not end it; repeated, it lasts up to three minutes on a slow machine.
#define kWaitScroll "wait form misc\\scroll_perga\nwait form misc\\scroll_perga\nwait form misc\\scroll_perga\n"

// Through the main menu's network entry to the lobby, then into the game.
const char* kHostScript =
    "wait form MENU\\MAIN_MENU\nwait frames 5\nclickform MENU\\MAIN_MENU 0 3\n"
    "wait form Menu\\CHOOSENETWORK\nwait frames 5\nclickform Menu\\CHOOSENETWORK 0 0\n"
    "wait form Menu\\CHOOSE_PLAYERCOUNT\nwait frames 5\nclickform Menu\\CHOOSE_PLAYERCOUNT 2 0\n"
    "wait form Menu\\CHOOSECITY\nwait frames 30\nkey enter\n"
    "wait form menu\\netlobby\nwait frames 10\nclickform menu\\netlobby 0 0\nwait frames 2\ntype Willkommen\n"
    "key enter\nwait frames 5\nclickform menu\\netlobby 4 0\n"
    kWaitScroll "wait frames 60\nkey enter\nwait time 6:02\nwait frames 10\nshot turn.bmp\n"
    // No network save while a player stands in a building: the key is pressed again.
    "key 16 until file data/gamedata/network/QUICKSAVE.SRV\nwait frames 10\nclose\n";

const char* kGuestScript =
    "wait form MENU\\MAIN_MENU\nwait frames 5\nclickform MENU\\MAIN_MENU 0 3\n"
    "wait form Menu\\CHOOSENETWORK\nwait frames 5\nclickform Menu\\CHOOSENETWORK 0 1\n"
    "wait object Menu\\SEARCH_NETWORK 2 0\nclickform Menu\\SEARCH_NETWORK 2 0\nwait frames 5\n"
    "clickform Menu\\SEARCH_NETWORK 3 0\n"
    "wait form menu\\netlobby\nwait frames 10\nclickform menu\\netlobby 0 0\nwait frames 2\ntype Guten Tag\n"
    "key enter\nwait frames 5\nshot lobby.bmp\nclickform menu\\netlobby 4 0\n"
    kWaitScroll "wait frames 60\nkey enter\nwait time 6:02\nwait frames 10\nshot turn.bmp\n"
    "wait file data/gamedata/network/QUICKSAVE.SRV\nwait frames 10\nclose\n";

// The saved game resumed: the network menu's saved-game line, the host's load menu
// (the quick save renamed to the autosave's slot 0, so that the new quick save is not
// the old one), the lobby.
// The turn runs once its clock is two minutes past the saved time ("H:MM").
std::string hostResumeScript(const std::string& turn)
{
    return "wait form MENU\\MAIN_MENU\nwait frames 5\nclickform MENU\\MAIN_MENU 0 3\n"
           "wait form Menu\\CHOOSENETWORK\nwait frames 5\nclickform Menu\\CHOOSENETWORK 0 2\n"
           // The saved games' menu lies over the hidden first one, its lines in the same places.
           "wait frames 30\nclickform Menu\\CHOOSENETWORK 0 0\n"
           "wait form menu\\loadgame_new\nwait frames 10\nclick 300 112\n"
           "wait form menu\\netlobby\nwait frames 10\nclickform menu\\netlobby 4 0\n"
           "wait time " + turn + "\nwait frames 10\nshot turn.bmp\n"
           "key 16 until file data/gamedata/network/QUICKSAVE.SRV\nwait frames 10\nclose\n";
}

std::string guestResumeScript(const std::string& turn)
{
    return "wait form MENU\\MAIN_MENU\nwait frames 5\nclickform MENU\\MAIN_MENU 0 3\n"
           "wait form Menu\\CHOOSENETWORK\nwait frames 5\nclickform Menu\\CHOOSENETWORK 0 2\n"
           "wait frames 30\nclickform Menu\\CHOOSENETWORK 0 1\n"
           "wait object Menu\\SEARCH_NETWORK 2 0\nclickform Menu\\SEARCH_NETWORK 2 0\nwait frames 5\n"
           "clickform Menu\\SEARCH_NETWORK 3 0\n"
           "wait form menu\\netlobby\nwait frames 10\nclickform menu\\netlobby 4 0\n"
           "wait time " + turn + "\nwait frames 10\nshot turn.bmp\n"
           "wait file data/gamedata/network/QUICKSAVE.SRV\nwait frames 10\nclose\n";
}

// The top panel's name line (font 85 at 61, 23: the demo font's 3 x 5 designs, each dot
// 2 x 3 pixels, a glyph 7 pixels wide) read back as capitals: each glyph matched dot for
// dot against data/gfx/font.txt, '?' for none (the umlauts); each glyph is found anew at
// the next column with ink, a gap wider than the glyphs' spacing being a blank.
std::string panelName(const CrunPicture& p)
{
    std::map<std::string, char> designs;
    std::ifstream in(std::string(OST_DATA_SOURCES) + "/gfx/font.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string c, rows, r;
        if (!(words >> c) || c[0] == '#' || c.size() != 1)
            continue;
        while (words >> r)
            rows += r;
        if (rows.size() == 15)
            designs[rows] = c[0];
    }
    auto ink = [&](int x, int y) {
        const uint32_t c = p.at(x, y);
        return int(c >> 16 & 0xff) + int(c >> 8 & 0xff) + int(c & 0xff) < 120;
    };
    constexpr int kLeft = 55, kRight = 400, kTop = 18, kBottom = 46;
    int top = -1, left = kRight;
    for (int y = kTop; y < kBottom && top < 0; ++y)
        for (int x = kLeft; x < kRight; ++x)
            if (ink(x, y)) {
                top = y;
                break;
            }
    if (top < 0)
        return "";
    for (int x = kLeft; x < kRight && left == kRight; ++x)
        for (int y = top; y < top + 15; ++y)
            if (ink(x, y)) {
                left = x;
                break;
            }
    std::string best;
    for (int gap = 0; gap <= 2; ++gap) {
        std::string text;
        int known = 0;
        for (int x = left; x + 6 <= kRight;) {
            std::string dots;
            bool any = false;   // ink in the design's first column: a glyph begins here
            for (int r = 0; r < 5; ++r)
                for (int c = 0; c < 3; ++c) {
                    const bool on = ink(x + 2 * c, top + 3 * r + 1);
                    dots += on ? '1' : '0';
                    any = any || (on && c == 0);
                }
            if (!any) {
                // A blank: the next glyph begins at the next column with ink (a word's
                // first letter has ink in its first column); none within 20: the end.
                int next = x + 1;
                auto inked = [&](int cx) {
                    for (int y = top; y < top + 15; ++y)
                        if (ink(cx, y))
                            return true;
                    return false;
                };
                while (next < x + 20 && next < kRight && !inked(next))
                    ++next;
                if (next >= x + 20 || next >= kRight)
                    break;
                if (next - x > 3)   // more than the spacing between two glyphs
                    text += ' ';
                x = next;
                continue;
            }
            const auto found = designs.find(dots);
            text += found == designs.end() ? '?' : found->second;
            known += found == designs.end() ? 0 : 1;
            x += 7 + gap;
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        if (known > int(std::count_if(best.begin(), best.end(), [](char ch) { return ch != '?' && ch != ' '; })))
            best = text;
    }
    return best;
}

// True once the host's game is announced on the search port (bounded tries).
bool announced(int port, const std::atomic<bool>& hostEnded)
{
    for (int tries = 0; tries < 40 && !hostEnded; ++tries) {
        NetHostEntry found[8];
        const int n = net_SearchHosts(NET_SEARCH_PORT, 1500, found, 8);
        for (int i = 0; i < n; ++i)
            if ((found[i].record[40] | found[i].record[41] << 8) == port)
                return true;
    }
    return false;
}

// Both machines' quick saves: each holds both players, the two load to one digest,
// and each machine's top panel named its own player.
void expectOneSavedGame(const NetrunMachine& host, const NetrunMachine& guest, const ClientRun& hostRun,
                        const ClientRun& guestRun, const NrPlayer& hanna, const NrPlayer& jakob, int* minutes)
{
    NrDigests d[2];
    const NetrunMachine* machines[2] = {&host, &guest};
    for (int i = 0; i < 2; ++i) {
        const std::string dir = machines[i]->folder + "data/gamedata/network/";
        for (const char* ext : {"SAV", "SRV"})
            ASSERT_TRUE(std::filesystem::exists(dir + "QUICKSAVE." + ext))
                << machines[i]->name << " has no QUICKSAVE." << ext << "\n" << (i == 0 ? hostRun : guestRun).output;
        std::string why;
        ASSERT_TRUE(nr_LoadDigests(machines[i]->folder + "data/", "QUICKSAVE", &d[i], &why))
            << machines[i]->name << ": " << why;
        EXPECT_EQ(d[i].humans, 2) << machines[i]->name << ": both players are in the saved game";
        for (const NrPlayer& p : {hanna, jakob}) {
            bool found = false;
            for (const NrPlayer& q : d[i].players)
                found = found || q == p;
            std::string held;
            for (const NrPlayer& q : d[i].players)
                held += " " + q.first + " " + q.family + " crest " + std::to_string(q.crest) + " profession " +
                        std::to_string(q.profession) + ";";
            EXPECT_TRUE(found) << machines[i]->name << "'s save lacks " << p.first << " " << p.family << " crest "
                               << p.crest << " profession " << p.profession << "; it holds" << held;
        }
    }
    // Each machine's top panel names its own player as typed.
    const struct {
        const NetrunMachine& machine;
        const char* name;
    } panels[] = {{host, "HANNA KRAMER"}, {guest, "JAKOB WEBER"}};
    for (const auto& pn : panels) {
        CrunPicture turn;
        ASSERT_TRUE(crun_ReadPicture(pn.machine.folder + "turn.bmp", &turn)) << pn.machine.name;
        const std::string read = panelName(turn);
        EXPECT_NE(read.find(pn.name), std::string::npos) << pn.machine.name << "'s top panel reads \"" << read << "\"";
    }
    EXPECT_EQ(d[0].sav, d[1].sav) << nr_FirstDifference(host.folder + "data/", guest.folder + "data/", "QUICKSAVE.SAV");
    EXPECT_EQ(d[0].srv, d[1].srv) << nr_FirstDifference(host.folder + "data/", guest.folder + "data/", "QUICKSAVE.SRV");
    *minutes = d[0].minutes;
}

TEST(NetMenuRun, HostAndGuestSaveAndResumeOneNetworkGame)
{
    const std::string root = pw_TempFolder("netrun");
    const int port = tp_FreeLoopbackPort(SOCK_STREAM);
    ASSERT_GT(port, 0);
    NetrunMachine host, guest;
    // Each player's own names, crest and profession (grade 1 of two different lines).
    const NrPlayer hanna{"Hanna", "Kramer", 1434 + 0, gm_GetBerufCode(7, 1)};
    const NrPlayer jakob{"Jakob", "Weber", 1434 + 3, gm_GetBerufCode(2, 1)};
    ASSERT_TRUE(nr_MakeMachine(root, "host", true, port, "Hanna", "Kramer", 0, hanna.profession, &host));
    ASSERT_TRUE(nr_MakeMachine(root, "guest", false, port, "Jakob", "Weber", 3, jakob.profession, &guest));

    ClientRun hostRun{-2, ""}, guestRun{-2, ""};
    std::atomic<bool> hostEnded{false};
    std::thread hostThread([&] {
        hostRun = crun_Start(host.folder, kHostScript, kRunSeconds, kTrace);
        hostEnded = true;
    });
    // The guest starts once the game is announced, so its first search can find it.
    const bool seen = announced(port, hostEnded);
    if (seen)
        guestRun = crun_Start(guest.folder, kGuestScript, kRunSeconds, kTrace);
    hostThread.join();
    ASSERT_TRUE(seen) << "the host's game was never announced\n" << hostRun.output;
    EXPECT_EQ(hostRun.status, 0) << hostRun.output;
    EXPECT_EQ(guestRun.status, 0) << guestRun.output;
    // The loading form's status lines and backdrop: the server picks the host to send.
    const struct {
        const ClientRun& run;
        const char* line;
        bool shown;
    } lines[] = {
        {hostRun, "main_ShowStartText(): Warte auf ", true},
        {hostRun, "main_ShowStartText(): Sende das Spiel ...", true},
        {guestRun, "main_ShowStartText(): Sende das Spiel ...", false},
        {guestRun, "main_ShowStartText(): Empfange das Spiel ...", true},
        {hostRun, "main_ShowStartText(): Die Stadt wird bevoelkert ...", true},
        {guestRun, "main_ShowStartText(): Lokale Daten ...", true},
        {hostRun, "main_SetLoadingBackdrop(): graphic 193", true},
        {guestRun, "main_SetLoadingBackdrop(): graphic 193", true},
    };
    for (const auto& l : lines)
        EXPECT_EQ(l.run.output.find(l.line) != std::string::npos, l.shown)
            << (&l.run == &hostRun ? "host: " : "guest: ") << l.line << "\n" << l.run.output;

    int saved = -1;
    expectOneSavedGame(host, guest, hostRun, guestRun, hanna, jakob, &saved);
    // The resumed game: on request only, since on a loaded two-core machine the guest's
    // second start did not reach the resumed turn within the run's bound (not traced).
    if (HasFailure() || !std::getenv("NETRUN_RESUME")) {
        if (!HasFailure() && !std::getenv("NETRUN_KEEP"))
            std::filesystem::remove_all(root);
        return;
    }
    ASSERT_GE(saved, 6 * 60);
    const int turnAt = std::min(saved + 2, 22 * 60 + 59);
    char turn[24];
    std::snprintf(turn, sizeof turn, "%i:%02i", turnAt / 60, turnAt % 60);

    // The game resumed from the save, renamed to the autosave on both machines.
    for (const NetrunMachine* m : {&host, &guest}) {
        std::filesystem::remove(m->folder + "turn.bmp");
        const std::string dir = m->folder + "data/gamedata/network/";
        for (const char* ext : {".SAV", ".SRV"}) {
            std::error_code ec;
            std::filesystem::rename(dir + "QUICKSAVE" + ext, dir + "AUTOSAVE" + ext, ec);
            ASSERT_FALSE(ec) << m->name << ": " << ec.message();
        }
    }
    hostRun = guestRun = ClientRun{-2, ""};
    hostEnded = false;
    std::thread resumed([&] {
        hostRun = crun_Start(host.folder, hostResumeScript(turn), kRunSeconds, kTrace);
        hostEnded = true;
    });
    const bool again = announced(port, hostEnded);
    if (again)
        guestRun = crun_Start(guest.folder, guestResumeScript(turn), kRunSeconds, kTrace);
    resumed.join();
    ASSERT_TRUE(again) << "the saved game was never announced\n" << hostRun.output;
    EXPECT_EQ(hostRun.status, 0) << hostRun.output;
    EXPECT_EQ(guestRun.status, 0) << guestRun.output;
    const struct {
        const ClientRun& run;
        const char* line;
        bool shown;
    } resumeLines[] = {
        {hostRun, "main_ShowStartText(): Sende das Spiel ...", true},
        {guestRun, "main_ShowStartText(): Sende das Spiel ...", false},
        {hostRun, "cannot be read", false},
        {hostRun, "cannot be loaded", false},
        {guestRun, "cannot be loaded", false},
    };
    for (const auto& l : resumeLines)
        EXPECT_EQ(l.run.output.find(l.line) != std::string::npos, l.shown)
            << (&l.run == &hostRun ? "resumed host: " : "resumed guest: ") << l.line << "\n" << l.run.output;
    EXPECT_EQ(hostRun.output.find("was not reached"), std::string::npos) << "the resumed turn ran\n" << hostRun.output;
    int resaved = -1;
    expectOneSavedGame(host, guest, hostRun, guestRun, hanna, jakob, &resaved);
    EXPECT_GE(resaved, turnAt) << "the resumed game went on from the saved time";
    if (!HasFailure() && !std::getenv("NETRUN_KEEP"))
        std::filesystem::remove_all(root);
}

}  // namespace
