// The real client on the demo data with a held player. A save this suite writes from
// Markttag holds the player in the cell of the town's thieves' den (the prisoner event,
// type 61) with the den's ransom demand (type 62): the client loads it, the demand's box
// is opened from the bar (ransom_run.bmp) and paid by its button, and the save written
// after that has the player free and the cell empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "events/core/he_accident.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "events/types/ht_kidnap.h"
#include "tests/support/client_run.h"
#include "tools/demodata/dd_scenario.h"
#include "tools/writers/proto_writer.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace covert_run {

namespace fs = std::filesystem;

constexpr int kDenCategory = 4, kRansom = 300;
const char* const kForm = "locations\\diebeszelme\\Diebeszelme_Loesegeld_Msg";

void keep(const std::string& dir, const char* name)
{
    if (const char* to = std::getenv("OST_KEEP_PICTURES"))
        fs::copy_file(dir + name, std::string(to) + "/" + name, fs::copy_options::overwrite_existing);
}

const Spieler* human()
{
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == REMOTE_PLAYER)
            return &s;
    return nullptr;
}

void setPrisoner(GebaeudeInst* den, int32_t id)
{
    std::memcpy(reinterpret_cast<uint8_t*>(den) + GEB_GEFANGENER, &id, 4);
}

struct Held {
    int32_t player = -1, den = -1, kidnapper = -1;
};

// Markttag with the player in the den's cell for three rounds, the prisoner event and the
// ransom demand; the message boxes go, so the demand is the bar's first entry.
Held writeHeldSave(const std::string& data, std::string* error)
{
    Held h;
    if (!dd_LoadSave(data, "gamedata/Saves/Markttag.SAV", error))
        return h;
    Spieler* p = const_cast<Spieler*>(human());
    GebaeudeInst* den = nullptr;
    for (int i = 0; i < GM_MAX_GEBAEUDE && !den; ++i)
        if (lpGebaeudeINST[i].prot && gm_GebKategorie(lpGebaeudeINST[i].prot) == kDenCategory)
            den = &lpGebaeudeINST[i];
    const Spieler* kidnapper = den && den->besitzer != GM_NO_SPIELER ? gm_SpielerAt(den->besitzer) : nullptr;
    for (int i = 0; i <= he_HighMark(); ++i)
        if (he_Slot(i)->type == HE_MESSAGEBOX)
            he_Free(const_cast<HeEvent*>(he_Slot(i)));
    if (p && den && kidnapper && kidnapper->index != GM_NO_SPIELER) {
        h = {p->id, den->id, kidnapper->id};
        p->abwesend = 3;
        setPrisoner(den, p->id);
        HeRequest held = he_NewRequest(HE_SPIELER_ENTFUEHRT, kidnapper->id, den->id,
                                       HE_F_NETWORK | HE_F_ROUND_END, Jetzt);
        const int32_t hw[2] = {p->id, den->id};
        std::memcpy(held.data, hw, sizeof hw);
        HeRequest demand = he_NewRequest(HE_LOESEGELD, p->id, den->id, HE_F_LOCAL | HE_F_LISTED, Jetzt);
        const int32_t dw[3] = {p->id, kidnapper->id, kRansom};
        std::memcpy(demand.data, dw, sizeof dw);
        if (!he_Create(&held) || !he_Create(&demand))
            *error = "the prisoner or the demand was not created";
    } else {
        *error = "Markttag holds no player or no thieves' den with an owner";
    }
    dd_ReplaceSave(data, "Markttag", "gamedata/Saves/Geisel.SAV", "Geisel", error);
    return h;
}

struct Outcome {
    std::string dir, error;
    Held held;
    ClientRun run{-1, "", 0};
    bool shot = false;
    CrunPicture box;
    int absent = -1;            // the player's rounds of absence after the click
    int32_t prisoner = 0;       // the den's prisoner after the click
    int demands = -1;           // ransom demands left
};

const Outcome& paid()
{
    static const Outcome o = [] {
        Outcome r;
        r.dir = pw_TempFolder("covert_run_ransom");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA, "[Game]\nspeed=160\n", "Markttag"))
            return r;
        r.held = writeHeldSave(crun_DataFolder(r.dir), &r.error);
        if (!r.error.empty())
            return r;
        // The load menu's slot 2; the bar's first button at the lower right; the demand's
        // pay button, the first of its text's two.
        const std::string script = std::string("wait form MENU\\MAIN_MENU\n"
                                               "wait frames 5\n"
                                               "clickform MENU\\MAIN_MENU 0 1\n"
                                               "wait form menu\\loadgame_new\n"
                                               "wait frames 10\n"
                                               "click 300 372\n"
                                               "wait time 8:01\n"
                                               "wait form ") + kForm + "\n"
                                   "wait frames 10\n"
                                   "click 691 583\n"
                                   "wait shown " + kForm + "\n"
                                   "wait frames 5\n"
                                   "shot ransom_run.bmp\n"
                                   "clickform " + kForm + " 0 1\n"
                                   "wait minutes 2\n"
                                   "save Frei\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 240);
        r.shot = crun_ReadPicture(r.dir + "ransom_run.bmp", &r.box);
        if (dd_LoadSave(crun_DataFolder(r.dir), "gamedata/Saves/Frei.SAV", &r.error)) {
            if (const Spieler* p = gm_GetSpieler(r.held.player))
                r.absent = p->abwesend;
            r.prisoner = ht_DenPrisoner(gm_GetGebaeude(r.held.den));
            r.demands = 0;
            for (int i = 0; i <= he_HighMark(); ++i)
                r.demands += he_Slot(i)->type == HE_LOESEGELD;
            dd_CloseSave();
        }
        keep(r.dir, "ransom_run.bmp");
        if (r.run.status == 0 && r.shot && r.error.empty() && r.run.output.find("input script:") == std::string::npos)
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

// The payment's commands run at a later command step than the click: the script waits
// for the clock to move on before it saves.
TEST(CovertRun, AHeldPlayerPaysTheRansomByAClick)
{
    const Outcome& o = paid();
    ASSERT_TRUE(o.error.empty()) << o.error << "\n" << o.dir << "\n" << o.run.output;
    ASSERT_TRUE(o.shot) << o.dir << "\nstatus " << o.run.status << ", output:\n" << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    EXPECT_EQ(o.absent, 0) << "the player is free\n" << o.run.output;
    EXPECT_EQ(o.prisoner, -1) << "the cell is empty";
    EXPECT_EQ(o.demands, 0) << "the demand is answered";
}

}  // namespace covert_run
