// Two real clients on loopback, each in a folder of its own: the host sets up a
// new network game and starts the server library, the guest finds the game by the
// search and joins; both chat, mark themselves ready, play into the first turn;
// the host saves the network game and both close. Every machine then holds the
// same-named .SAV and .SRV, and the pairs of the two machines load to one digest.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    kWaitScroll "wait frames 60\nkey enter\nwait time 6:02\nwait frames 10\n"
    // No network save while a player stands in a building: the key is pressed again.
    "key 16 until file data/gamedata/network/QUICKSAVE.SRV\nwait frames 10\nclose\n";

const char* kGuestScript =
    "wait form MENU\\MAIN_MENU\nwait frames 5\nclickform MENU\\MAIN_MENU 0 3\n"
    "wait form Menu\\CHOOSENETWORK\nwait frames 5\nclickform Menu\\CHOOSENETWORK 0 1\n"
    "wait object Menu\\SEARCH_NETWORK 2 0\nclickform Menu\\SEARCH_NETWORK 2 0\nwait frames 5\n"
    "clickform Menu\\SEARCH_NETWORK 3 0\n"
    "wait form menu\\netlobby\nwait frames 10\nclickform menu\\netlobby 0 0\nwait frames 2\ntype Guten Tag\n"
    "key enter\nwait frames 5\nshot lobby.bmp\nclickform menu\\netlobby 4 0\n"
    kWaitScroll "wait frames 60\nkey enter\nwait time 6:02\n"
    "wait file data/gamedata/network/QUICKSAVE.SRV\nwait frames 10\nclose\n";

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

TEST(NetMenuRun, HostAndGuestSaveOneNetworkGame)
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
    EXPECT_EQ(d[0].sav, d[1].sav) << nr_FirstDifference(host.folder + "data/", guest.folder + "data/", "QUICKSAVE.SAV");
    EXPECT_EQ(d[0].srv, d[1].srv) << nr_FirstDifference(host.folder + "data/", guest.folder + "data/", "QUICKSAVE.SRV");
    if (!HasFailure() && !std::getenv("NETRUN_KEEP"))
        std::filesystem::remove_all(root);
}

}  // namespace
