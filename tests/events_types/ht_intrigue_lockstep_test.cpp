// Owner and copy of the shared politics and intrigue events: the walkers (122), the
// candidates (134), a protection demand on a human's workshop whose box (99) lives on
// his machine only, a threat (46), a pamphlet (53), an interrogation (69) and an
// insult (71). The owner's model runs them for two days through the real command
// layer; a second model built alike is fed what the owner executed. Both end equal.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "events/hooks/pol_intrigue_hooks.h"
#include "events/types/ht_intrigue.h"
#include "tests/events_types/ht_env.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_events.h"
#include "world/cm_person.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

class IntrigueLockstep : public HtEnv {
public:
    // Tears down the events before the world they refer to and builds both afresh. Owner and copy
    // both start here, so whatever belongs to the starting state, such as the money, has to be
    // added in this method.
    void rebuild()
    {
        he_Exit();
        gm_Exit();
        HtEnv::SetUp();
        pol_IntrigueHooks = PolIntrigueHooks{};
        gm_AddObjekt(spieler, PW_GELD, 40000);
    }
    void TearDown() override
    {
        pol_IntrigueHooks = PolIntrigueHooks{};
        HtEnv::TearDown();
    }
    // Sends the request in its packed form through the command layer, as another machine would
    // receive it, and lets it execute. An answer of -1 means it was refused.
    void put(HeRequest r)
    {
        uint8_t wire[HE_REQUEST_BYTES];
        he_PackRequest(&r, wire);
        ASSERT_NE(cm_RequestCreateHE(wire), -1);
        step();
    }
    static void word(HeRequest* r, int n, int32_t v) { std::memcpy(r->data + 4 * n, &v, 4); }
    // Counts the seven shared events made below, with 98 as the protection demand. The question
    // box is left out because it exists on one machine only.
    int live()
    {
        int n = 0;
        for (int t : {int(HE_SIM_POLITIKER), int(HE_AMT_KANDIDATEN), 98, int(HE_DROHEN), int(HE_PAMPHLET), int(HE_ERPRESSUNG), int(HE_BELEIDIGUNG)})
            n += count(t);
        return n;
    }
};

// The owner's half is recorded and its end state saved; then the model is rebuilt and fed the
// recording. Any state that depends on something other than the executed commands shows up as a
// difference.
TEST_F(IntrigueLockstep, OwnerAndCopiesEndEqual)
{
    rebuild();
    Jetzt = GameTime{3, 10, 0, 0};
    const uint64_t start = lks_Digest();

    // ---- The owner's machine ----
    static uint16_t walker;
    static int offices;
    // The hooks capture nothing and so read statics. These are assigned here and not just
    // initialised, because a static keeps its old value when the test is repeated in one process.
    walker = town.meister;
    offices = 1;
    pol_IntrigueHooks.findChrInRange = [](const Spieler*, int, const uint32_t*, int, int, uint16_t* out) {
        *out = walker;
        return 1;
    };
    pol_IntrigueHooks.isAtDoor = [](const Spieler*, const GebaeudeInst*) { return true; };
    // One office is open: the first call sees 1 and returns 5, later calls see 0 or less and
    // return 0.
    pol_IntrigueHooks.findOffenesAmt = [](int) { return offices-- > 0 ? 5 : 0; };
    pol_IntrigueHooks.createKandidat = [](int) { return cm_RequestCreateChr(19, -1, -1, 40, -1, 1, 0, 0); };
    pol_IntrigueHooks.initKandidat = [](Spieler* s, int) { cm_RequestChangeRelation(s->id, s->id, 1, 1); };

    // Recording starts before the first request, since the copy must receive the creation of the
    // events as well.
    ht_Record(true);
    put(req(HE_SIM_POLITIKER, spieler, HE_F_NETWORK, -1));
    put(req(HE_AMT_KANDIDATEN, stadtId, HE_F_NETWORK, -1));
    HeRequest demand = req(98, rivale, HE_F_NETWORK, town.schmiede->id);
    word(&demand, 0, meister);
    word(&demand, 1, town.werkstatt->id);
    word(&demand, 4, town.schmiede->id);
    word(&demand, 5, -1);
    put(demand);
    HeRequest threat = req(HE_DROHEN, spieler, HE_F_NETWORK, -1);
    word(&threat, 0, spieler);
    word(&threat, 1, rivale);
    put(threat);
    HeRequest pamphlet = req(HE_PAMPHLET, rivale, HE_F_NETWORK, rivale);
    word(&pamphlet, 4, spieler);
    put(pamphlet);
    HeRequest hearing = req(HE_ERPRESSUNG, rivale, HE_F_NETWORK, rivale);
    word(&hearing, 0, rivale);
    word(&hearing, 1, meister);
    word(&hearing, 2, 1);
    put(hearing);
    HeRequest insult = req(HE_BELEIDIGUNG, spieler, HE_F_NETWORK, spieler);
    word(&insult, 0, spieler);
    word(&insult, 1, rivale);
    // The two insult texts are 16-bit numbers in bytes 8 to 11. Both lie within 7533-7550, the
    // range the insult accepts.
    const uint16_t a = 7535, b = 7544;
    std::memcpy(insult.data + 8, &a, 2);
    std::memcpy(insult.data + 10, &b, 2);
    put(insult);
    EXPECT_EQ(live(), 7);
    EXPECT_EQ(count(HE_SCHUTZGELD_MSG), 0) << "the box comes once the robber stands at the door";
    int boxes = 0;
    for (int m = 10 * 60 + 10; m < 5 * 24 * 60 + 12 * 60; m += 10) {
        cmt_Run(lks_SetTime(m / 1440, m / 60 % 24, m % 60));
        step();
        // A box that stands through several steps is counted each time, so only "more than none"
        // can be checked.
        boxes += count(HE_SCHUTZGELD_MSG);
    }
    ht_Record(false);
    EXPECT_GT(boxes, 0) << "the human owner's question was made on his machine";
    EXPECT_EQ(count(HE_PAMPHLET) + count(HE_DROHEN) + count(HE_ERPRESSUNG) + count(HE_BELEIDIGUNG) + count(98), 0)
        << "the timed ones ended";
    EXPECT_EQ(count(HE_SIM_POLITIKER), 1);
    EXPECT_EQ(count(HE_AMT_KANDIDATEN), 1);
    // Values, digest and command stream are copied out now, because rebuild() destroys the owner's
    // model.
    const std::vector<LksValue> owner = lks_Snapshot();
    const uint64_t ownerDigest = lks_Digest();
    // Without a change from the start, two equal ends would prove nothing.
    EXPECT_NE(ownerDigest, start);
    const std::vector<HtExecuted> stream = ht_Stream();

    // ---- The copy's machine: the same commands, no hooks of its own ----
    rebuild();
    Jetzt = GameTime{3, 10, 0, 0};
    ASSERT_EQ(lks_Digest(), start) << "the second model is built alike";
    const HtCopyRun run = ht_FeedCopy(stream, true);
    EXPECT_EQ(+run.refused, 0);
    // A copy may only follow. A command of its own would act twice, and a random draw of its own
    // would pull the two models apart.
    EXPECT_EQ(+run.sent, 0) << "a copy sent a command";
    EXPECT_EQ(+run.draws, 0) << "a copy drew in its due steps";
    EXPECT_EQ(count(HE_SIM_POLITIKER), 1);
    EXPECT_EQ(count(HE_AMT_KANDIDATEN), 1);
    // The snapshots are compared first because they can name the differing value; the digest only
    // tells that something differs.
    EXPECT_EQ(lks_FindDivergence(owner, lks_Snapshot(), "owner", "copy"), "");
    EXPECT_EQ(lks_Digest(), ownerDigest);
}

}  // namespace
