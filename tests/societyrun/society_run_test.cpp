// The real client on the demo data with the town society's events: a new game played to
// 10:30 and saved holds one church service (43) for every church, the immigration (109)
// and the player's accident, tavern and illness sweeps (102, 104, 112). From a
// test-written save in which the player sits at the tavern's regulars' table, the table's
// meeting: he pays for the round and reads its notice in the bar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "events/core/he_accident.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "events/types/ht_society.h"
#include "world/cm_building.h"
#include "world/cm_events.h"
#include "world/eval_price.h"
#include "world/gm_objekt.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "tests/support/client_run.h"
#include "tools/demodata/dd_scenario.h"
#include "tools/writers/proto_writer.h"
#include "world/save/ls_file.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"

namespace society_run {

namespace fs = std::filesystem;

struct Outcome {
    std::string dir, error, events;
    ClientRun run{-1, "", 0};
    int churches = 0, services = 0, servicesOfChurches = 0;
    int types[HE_TYPES] = {};
};

const Outcome& morning()
{
    static const Outcome o = [] {
        Outcome r;
        r.dir = pw_TempFolder("society_run");
        // The game's fastest clock: the morning's four and a half hours in a few minutes.
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA, "[Game]\nspeed=160\n"))
            return r;
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait time 10:30\n"
                                   "save Gesellschaft\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 300);
        if (dd_LoadSave(crun_DataFolder(r.dir), "gamedata/Saves/Gesellschaft.SAV", &r.error)) {
            for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
                r.churches += lpGebaeudeINST[i].prot && gm_GebKategorie(lpGebaeudeINST[i].prot) == 7;
            for (int i = 0; i <= he_HighMark(); ++i) {
                const HeEvent* e = he_Slot(i);
                if (!e || !e->type)
                    continue;
                ++r.types[e->type];
                if (e->type == 43) {
                    ++r.services;
                    const GebaeudeInst* g = gm_GetGebaeude(e->value);
                    r.servicesOfChurches += g && g->prot && gm_GebKategorie(g->prot) == 7;
                }
                r.events += std::to_string(e->type) + " ";
            }
            dd_CloseSave();
        }
        if (r.run.status == 0 && r.error.empty() && r.run.output.find("input script:") == std::string::npos)
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

TEST(SocietyRun, ANewGamesMorningHoldsTheServicesTheImmigrationAndTheSweeps)
{
    const Outcome& o = morning();
    ASSERT_TRUE(o.error.empty()) << o.error << "\n" << o.dir << "\nstatus " << o.run.status << ", output:\n"
                                 << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    EXPECT_GT(o.churches, 0) << "the demo town has a church";
    EXPECT_EQ(o.services, o.churches) << "one service a church\n" << o.events;
    EXPECT_EQ(o.servicesOfChurches, o.services);
    for (int type : {109, 102, 104, 112})
        EXPECT_EQ(o.types[type], 1) << "type " << type << "\n" << o.events;
}

// ---- The regulars' table's meeting, from a test-written save ---------------------------

struct Seated {
    int32_t player = -1, owner = -1, tavern = -1, cash = -1;
};

// Markttag moved to the evening (19:00) with the tavern owned by the first computer
// dynasty, the player on the first seat of its regulars' table and the table's event (42)
// meeting then, its announcement made. The message boxes go, so the meeting's notice is
// the bar's only one.
Seated writeRegularsSave(const std::string& data, std::string* error)
{
    Seated r;
    if (!dd_LoadSave(data, "gamedata/Saves/Markttag.SAV", error))
        return r;
    Spieler* p = nullptr;
    Spieler* host = nullptr;
    for (Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER || !s.lebt)
            continue;
        if (!p && (s.art == REMOTE_PLAYER || s.art == RELATIVE_PLAYER))
            p = &s;
        else if (!host && s.art == PLAYER)
            host = &s;
    }
    GebaeudeInst* tavern = nullptr;
    for (int i = 0; !tavern && lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot && gm_GebKategorie(lpGebaeudeINST[i].prot) == 22)
            tavern = &lpGebaeudeINST[i];
    ObjektInst* table = tavern ? gm_FindInBaum(gm_FirstObjekt(tavern), HT_P_STAMMTISCH) : nullptr;
    if (!p || !host || !table) {
        *error = "Markttag holds no player, no computer dynasty or no tavern with a regulars' table";
    } else {
        for (int i = 0; i <= he_HighMark(); ++i)
            if (const HeEvent* e = he_Slot(i); e && (e->type == HE_MESSAGEBOX || e->type == HE_STAMMTISCH))
                he_Free(const_cast<HeEvent*>(e));
        gm_SetBesitzer(tavern, uint16_t(host->index), uint16_t(host->index));
        // The evening of the loaded day.
        Jetzt.stunde = 19;
        Jetzt.minute = 0;
        for (int ofs : cm_StammtischPlatz)
            gm_SetI32(table, ofs, -1);
        gm_SetI32(table, cm_StammtischPlatz[0], p->id);
        HeRequest q = he_NewRequest(HE_STAMMTISCH, ls_StadtPerson ? ls_StadtPerson->id : -1, tavern->id,
                                    HE_F_NETWORK, Jetzt);
        const int32_t id = tavern->id;
        std::memcpy(q.data + 4 * HT_ST_TAVERN, &id, 4);
        HeEvent* e = he_Create(&q);
        if (!e || e->type != HE_STAMMTISCH) {
            *error = "the regulars' table's event was not created";
        } else {
            e->pendingCmd = -1;
            e->state = 0;
            e->runTime = Jetzt;
            he_SetDataWord(e, HT_ST_ANNOUNCE, 0);
            const GameTime meeting = Jetzt;
            std::memcpy(e->data + HT_ST_MEETING_BYTE, &meeting, sizeof meeting);
            // The allocation's own send carries the record as it was made: this one follows it.
            cm_RequestSetHE(0, he_Handle(e));
        }
        // Money enough for the round.
        for (ObjektInst* o = gm_FirstObjekt(p); o; o = gm_NextObjekt(o))
            if (gm_ObjArt(o->prot) == 9) {
                o->menge += 10000;
                break;
            }
        r = {p->id, host->id, tavern->id, gm_GetBargeld(p)};
    }
    dd_ReplaceSave(data, "Markttag", "gamedata/Saves/Stammtisch.SAV", "Stammtisch", error);
    return r;
}

struct Evening {
    std::string dir, error;
    Seated seated;
    ClientRun run{-1, "", 0};
    bool read = false;
    CrunPicture picture;
    int32_t cash = -1;
    std::string debug;
    int notices = 0;  // the player's boxes of the meeting, pointing at the tavern
    int32_t paid = -1;  // the round's price the notice names
};

const Evening& evening()
{
    static const Evening o = [] {
        Evening r;
        r.dir = pw_TempFolder("society_run_regulars");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA, "[Game]\nspeed=160\n", "Markttag"))
            return r;
        r.seated = writeRegularsSave(crun_DataFolder(r.dir), &r.error);
        if (!r.error.empty())
            return r;
        // The load menu's slot 2; the meeting runs at the loaded evening; the bar's first
        // button at the lower right opens its notice.
        const std::string script = "wait form MENU\\MAIN_MENU\n"
                                   "wait frames 5\n"
                                   "clickform MENU\\MAIN_MENU 0 1\n"
                                   "wait form menu\\loadgame_new\n"
                                   "wait frames 10\n"
                                   "click 300 372\n"
                                   "wait time 19:05\n"
                                   "wait form misc\\EventMessagebox_QJ\n"
                                   "wait frames 10\n"
                                   "click 691 583\n"
                                   "wait shown misc\\EventMessagebox_QJ\n"
                                   "wait frames 5\n"
                                   "shot regulars_evening.bmp\n"
                                   "save Stammtischabend\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 240);
        r.read = crun_ReadPicture(r.dir + "regulars_evening.bmp", &r.picture);
        if (dd_LoadSave(crun_DataFolder(r.dir), "gamedata/Saves/Stammtischabend.SAV", &r.error)) {
            if (const Spieler* p = gm_GetSpieler(r.seated.player))
                r.cash = gm_GetBargeld(p);
            for (int i = 0; i <= he_HighMark(); ++i) {
                const HeEvent* e = he_Slot(i);
                if (e && e->type == HE_STAMMTISCH)
                    r.debug += "42: state " + std::to_string(e->state) + " run " + std::to_string(e->runTime.stunde) + ":" +
                               std::to_string(e->runTime.minute) + " announce " +
                               std::to_string(he_DataWord(e, HT_ST_ANNOUNCE)) + "\n";
                if (!e || e->type != HE_MESSAGEBOX || e->personId != r.seated.player || !e->text)
                    continue;
                int32_t building = -1;
                std::memcpy(&building, e->data + 4, 4);
                r.debug += std::string(e->text) + "\n";
                const char* paid = std::strstr(e->text, "zahlt ");
                if (building == r.seated.tavern && std::strstr(e->text, "Ein Abend am Stammtisch") && paid) {
                    ++r.notices;
                    r.paid = std::atoi(paid + 6);
                }
            }
            dd_CloseSave();
        }
        return r;
    }();
    return o;
}

TEST(SocietyRun, AtTheTablesMeetingTheSeatedPlayerPaysAndReadsItsNotice)
{
    const Evening& o = evening();
    ASSERT_EQ(o.error, "") << o.dir << "\n" << o.run.output;
    ASSERT_TRUE(o.read) << o.dir << "\n" << o.run.output;
    EXPECT_EQ(o.run.status, 0) << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    EXPECT_EQ(o.picture.width, 800);
    EXPECT_EQ(o.notices, 1) << "the meeting's notice in the player's bar\n" << o.debug;
    EXPECT_GT(o.seated.cash, 0);
    EXPECT_GT(o.paid, 0) << "the market prices the drinks";
    EXPECT_EQ(o.seated.cash - o.cash, o.paid) << "the player paid the round the notice names";
    if (!::testing::Test::HasFailure())
        fs::remove_all(o.dir);
}

}  // namespace society_run
