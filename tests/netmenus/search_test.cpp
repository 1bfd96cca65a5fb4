// The search screen over real UDP announcements on port 12345 from two loopback
// addresses: a full new game is listed but cannot be chosen; joining the open one
// takes its address and entry.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "app/menus_network.h"
#include "app/spine.h"
#include "base/texts.h"
#include "base/vfs.h"
#include "tests/d2/d2_env.h"
#include "tests/netmenus/netmenus_env.h"
#include "tests/players/players_env.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"

namespace {

// Announces a set-up record from a loopback address to 127.0.0.1:12345 every 20 ms.
class Announcer {
public:
    // Starts the thread only if the socket could be bound. Otherwise running() stays false, which
    // the test asserts before it relies on the announcements.
    Announcer(const char* from, const char* town, int expected, int connected)
    {
        srv_FillSetup(&record_, SRV_SETUP_NEW, town, expected, 7531, nullptr, nullptr);
        // Set between filling and packing, because srv_FillSetup takes only the expected number
        // and the packed bytes are what is sent.
        record_.connected = uint8_t(connected);
        srv_PackSetup(&record_, bytes_);
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        // The port is left at 0, so the system picks a free one. What matters is the source
        // address, by which the receiver tells the two hosts apart on one machine.
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            return;
        // Started last, when the socket and the bytes are complete; neither is changed while the
        // thread runs, so only stop_ needs to be atomic. The thread holds this, so the object has
        // to stay where it is.
        thread_ = std::thread([this] {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(NET_SEARCH_PORT);
            inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
            while (!stop_) {
                // The result is ignored: a datagram that gets lost is made up for by the next one.
                sendto(fd_, bytes_, NET_SETUP_NEW_SIZE, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~Announcer()
    {
        // The thread has to be joined before the socket is closed, or it could still send on a
        // closed descriptor. The join takes about one pause of 20 ms at most.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool running() const { return thread_.joinable(); }

private:
    srv_SetupRecord record_{};
    uint8_t bytes_[SRV_SETUP_SIZE] = {};
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class SearchScreen : public PlayersEnv {
protected:
    void SetUp() override
    {
        PlayersEnv::SetUp();
        // The base class has opened the interface with its own graphics file. It is closed, the
        // file is replaced by the one with the town crest, and both the file system and the
        // interface are opened again on the new files.
        d2_Close();
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", nmt_BuildGfx()));
        ASSERT_TRUE(nmt_WriteSearchForm(dir));
        vfs_exit(0);
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
        ASSERT_EQ(d2_Open(nullptr, 640, 480, dir.c_str(), "gui.gfx"), 1);
        d2_FocusIcon = -1;
        txt_Text[7356] = "%s %s %i";
        std::memset(&menu_OwnHost, 0, sizeof menu_OwnHost);
        menu_HostAddress[0] = 0;
    }
    void TearDown() override
    {
        txt_Text[7356] = nullptr;
        PlayersEnv::TearDown();
    }
};

TEST_F(SearchScreen, AFullNewGameIsShownButCannotBeChosen)
{
    // The first game has 3 of 3 players, the second 1 of 3. The different addresses show in the
    // end which of the two was joined.
    Announcer full("127.0.0.1", "Voll", 3, 3), open("127.0.0.2", "Offen", 3, 1);
    ASSERT_TRUE(full.running() && open.running());
    const int32_t crestGraphic = d2_FindObject("_STADTWAPPEN_BERLIN");
    ASSERT_GT(crestGraphic, 0);
    int32_t fullCrest = -1, openCrest = -1, join = -1;
    // Acts on even frames only, so that the frame between lets a click take effect before the next
    // step looks at it.
    s_frameScript = [&](int f) {
        const int32_t form = formNamed("SEARCH_NETWORK");
        join = d2_GetWinObject(form, 3, 0);
        if (f == 2) {
            const std::vector<int32_t> crests = withGraphic(d2_GetFormWindow(form, 2), crestGraphic);
            ASSERT_EQ(crests.size(), 2u) << "both games are listed";
            // Sorts the two crests by whether they can be chosen. If both were alike, one of the
            // variables would keep its -1 and an assertion below would fail.
            for (int32_t c : crests)
                (d2_Obj(c)->disabled ? fullCrest : openCrest) = c;
            ASSERT_GE(fullCrest, 0) << "the full game is disabled";
            ASSERT_GE(openCrest, 0) << "the open game can be chosen";
            std::string texts;   // each entry's line in its own text window
            for (int i = 0; i < D2_WINDOWS; ++i)
                if (const D2Window* w = d2_Win(i); w && w->text)
                    texts += std::string(w->text) + "|";
            EXPECT_NE(texts.find("127.0.0.1 Voll"), std::string::npos) << texts;
            EXPECT_NE(texts.find("127.0.0.2 Offen"), std::string::npos) << texts;
            clickAt(d2_Obj(fullCrest)->x + 10, d2_Obj(fullCrest)->y + 10);
        } else if (f == 4) {
            EXPECT_TRUE(d2_Obj(join)->disabled) << "choosing the full game enables join";
            // Join is clicked although it is disabled. Were the click accepted, the screen would
            // end here and the address of the open game checked at the end would not be reached.
            clickAt(d2_Obj(join)->x + 5, d2_Obj(join)->y + 5);
        } else if (f == 6) {
            clickAt(d2_Obj(openCrest)->x + 10, d2_Obj(openCrest)->y + 10);
        } else if (f == 8) {
            EXPECT_FALSE(d2_Obj(join)->disabled);
            clickAt(d2_Obj(join)->x + 5, d2_Obj(join)->y + 5);
        }
    };
    EXPECT_EQ(menu_SearchNetworkGames(0), 1);
    // The address the second announcer was bound to, taken over together with the entry that names
    // its town.
    EXPECT_STREQ(menu_HostAddress, "127.0.0.2");
    EXPECT_EQ(menu_OwnHost.contents, NET_CONTENTS_NEW);
    EXPECT_STREQ(reinterpret_cast<const char*>(menu_OwnHost.record + NET_SETUP_TOWN), "Offen");
    EXPECT_EQ(iniValue("Host"), "127.0.0.2");
}

}  // namespace
