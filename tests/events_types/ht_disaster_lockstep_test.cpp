// Owner and copies of the disaster and watch events: the owner's model runs a death
// (114), a house fire (79), a storm with damage (80), a town patrol (67), a raid (68)
// and a patrol of the surroundings (101) through the real command layer; a second
// model built alike is fed every command the owner executed, as the server relays
// them. Both end with equal digests; the copy shows the fall and the flames, draws
// nothing in its due steps and sends nothing: only the owner settles, damages, sends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "events/types/ht_citywatch.h"
#include "events/types/ht_death.h"
#include "events/types/ht_fire.h"
#include "tests/events_types/ht_disaster_env.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/lockstep.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

class DisasterLockstep : public DisasterEnv {
public:
    static void word(HeRequest* r, int n, int32_t v) { std::memcpy(r->data + 4 * n, &v, 4); }
    // The scene both machines see alike.
    void scene()
    {
        sv_HeTypesHooks.setWeatherHour = [](int hour, int32_t, int32_t) { weatherHours.push_back(hour); };
        placeBuilding(town.werkstatt, 0, 0);
        placeBuilding(town.schmiede, 300, 0);
        placeFigure(town.meister, 50, 0);
        placeFigure(town.rivale, 80, 0);
        town.werkstatt->zustand = 100;
        town.schmiede->zustand = 100;
    }
    void rebuild()
    {
        he_Exit();
        gm_Exit();
        HtEnv::SetUp();
        scene();
    }
    std::vector<HeRequest> requests()
    {
        std::vector<HeRequest> out;
        HeRequest d = req(HE_KILL_PLAYER, rivale, HE_F_NETWORK, -1);
        word(&d, 0, rivale);
        out.push_back(d);
        HeRequest f = req(HE_EVT_BRAND, spieler, HE_F_NETWORK, town.werkstatt->id);
        word(&f, HF_BUILDING, town.werkstatt->id);
        word(&f, HF_STRENGTH, 8);
        word(&f, HF_TOWN_FIRE, -1);
        out.push_back(f);
        HeRequest s = req(HE_EVT_WIRBELSTURM, stadtId, HE_F_NETWORK, -1);
        word(&s, HF_ORIGIN, town.schmiede->id);
        word(&s, HF_DAMAGE, 1);
        out.push_back(s);
        HeRequest p = req(HE_STREIFE, spieler, HE_F_NETWORK, -1);
        word(&p, HW_TARGET, town.werkstatt->id);
        word(&p, HW_START, town.rathaus->id);
        for (int n = 2; n <= 10; ++n)
            word(&p, n, -1);
        word(&p, HW_GUARDS, meister);
        out.push_back(p);
        HeRequest r = req(HE_RAZZIA, spieler, HE_F_NETWORK, -1);
        word(&r, HR_TARGET, town.werkstatt->id);
        word(&r, HR_START, town.rathaus->id);
        r.extra[0] = meister;
        out.push_back(r);
        HeRequest u = req(HE_UMLAND_PATROL, spieler, HE_F_NETWORK, town.rathaus->id);
        std::snprintf(reinterpret_cast<char*>(u.data), HW_PLACE_BYTES, "sp_AUFLAUERLEGEN_OSTEN");
        word(&u, HU_HOME, town.rathaus->id);
        word(&u, HU_HOME_ROOM, -1);
        u.extra[0] = meister;
        out.push_back(u);
        return out;
    }
};

const int kTypes[] = {HE_KILL_PLAYER, HE_EVT_BRAND, HE_EVT_WIRBELSTURM, HE_STREIFE, HE_RAZZIA, HE_UMLAND_PATROL};

TEST_F(DisasterLockstep, OwnerAndCopiesEndEqual)
{
    rebuild();
    const uint64_t start = lks_Digest();

    // ---- The owner's machine ----
    ht_Record(true);
    for (const HeRequest& r : requests())
        put(r);
    for (int type : kTypes)
        ASSERT_EQ(count(type), 1) << type;
    minutes(26 * 60);
    ht_Record(false);
    const std::vector<HtExecuted> stream = ht_Stream();
    ASSERT_GT(stream.size(), 50u);
    for (int type : kTypes)
        EXPECT_EQ(count(type), 0) << "type " << type << " still runs on the owner";
    EXPECT_TRUE(gm_GetSpieler(rivale) == nullptr || gm_GetSpieler(rivale)->art == GM_KIND_TOT);
    EXPECT_LT(+town.werkstatt->zustand, 100) << "burnt";
    EXPECT_LT(+town.schmiede->zustand, 100) << "storm damage";
    const size_t ownerFlames = scripts.size();
    EXPECT_GE(ownerFlames, 3u);
    const std::vector<LksValue> owner = lks_Snapshot();
    const uint64_t ownerDigest = lks_Digest();
    EXPECT_NE(ownerDigest, start);

    // ---- The copy's machine, fed what the owner executed ----
    scripts.clear();
    rebuild();
    // The copy's machine has a player of its own.
    AktSpieler = town.stadt;
    ASSERT_EQ(lks_Digest(), start) << "the second model is built alike";
    const HtCopyRun copy = ht_FeedCopy(stream, true);
    EXPECT_EQ(copy.refused, 0);
    EXPECT_EQ(copy.sent, 0) << "a copy sent a command";
    EXPECT_EQ(copy.draws, 0) << "a copy drew in its due steps";
    for (int type : kTypes)
        EXPECT_EQ(count(type), 0) << "a copy of type " << type << " outlived its owner";
    EXPECT_EQ(scripts.size(), ownerFlames) << "every copy shows the flames";
    EXPECT_EQ(lks_FindDivergence(owner, lks_Snapshot(), "owner", "copy"), "");
    EXPECT_EQ(lks_Digest(), ownerDigest);
}

}  // namespace
