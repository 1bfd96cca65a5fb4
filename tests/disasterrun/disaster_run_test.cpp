// The real client on the demo data, a new game with the hints on: before eight the event
// bar holds no hint; at five past eight the first hint's button (the help picture 1529)
// stands in the bar at the lower right, saved as first_hint.bmp.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/client_run.h"
#include "tools/writers/proto_writer.h"

namespace disaster_run {

namespace fs = std::filesystem;

// The help button's colour in the demo's interface graphics (193, 127, 119), shaded as
// the bar draws it (about 156, 97, 90).
bool helpButton(uint32_t c)
{
    const int r = crun_Red(c), g = crun_Green(c), b = crun_Blue(c);
    return r >= 140 && r <= 230 && r - g >= 45 && r - g <= 75 && g - b >= 0 && g - b <= 16;
}

struct Outcome {
    std::string dir;
    ClientRun run{-1, "", 0};
    bool read = false;
    CrunPicture before, hint;
};

const Outcome& outcome()
{
    static const Outcome o = [] {
        Outcome r;
        r.dir = pw_TempFolder("disaster_run");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA, "[Game]\nhints=1\n"))
            return r;
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait time 7:50\n"
                                   "move 400 300\n"
                                   "wait frames 5\n"
                                   "shot before_hint.bmp\n"
                                   "wait time 8:05\n"
                                   "wait frames 5\n"
                                   "shot first_hint.bmp\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 180);
        r.read = crun_ReadPicture(r.dir + "before_hint.bmp", &r.before);
        r.read = crun_ReadPicture(r.dir + "first_hint.bmp", &r.hint) && r.read;
        if (const char* keep = std::getenv("OST_KEEP_PICTURES")) {
            for (const char* name : {"before_hint.bmp", "first_hint.bmp"})
                fs::copy_file(r.dir + name, std::string(keep) + "/" + name, fs::copy_options::overwrite_existing);
        }
        if (r.run.status == 0 && r.read && r.run.output.find("input script:") == std::string::npos)
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

TEST(DisasterRun, TheFirstHintStandsInTheEventBar)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.read) << o.dir << "\nstatus " << o.run.status << ", output:\n" << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    const int w = o.hint.width, h = o.hint.height;
    const int before = o.before.count(w / 2, h / 2, w, h, helpButton);
    const int after = o.hint.count(w / 2, h / 2, w, h, helpButton);
    EXPECT_LT(before, 100) << "no hint before eight";
    EXPECT_GT(after, before + 400) << "the hint's button at the lower right\n" << o.run.output;
}

}  // namespace disaster_run
