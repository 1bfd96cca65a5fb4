/*
 * Sets up and tears down the small town in which event handlers are tested, together with a real
 * command layer and event pool. SetUp opens the layer, builds the model from protos(), resets the
 * hooks, starts the pool and then fills in the ids and objects tests use. Requests come from req()
 * and become events either directly through make() or by command, with step() running what is
 * queued. The order matters: the pool is closed before the model is, and the logs are emptied
 * last.
 */
#include "tests/events_types/ht_env.h"

#include <cstdio>
#include <cstring>

#include "events/core/he_accident.h"
#include "events/core/he_records.h"
#include "events/hooks/trade_he_types_hooks.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "town/sv_he_display.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/init_city.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/hooks/lc_setup_hooks.h"

// Static so that the free function changePlayerHE can append to it; SetUp empties it for each
// test.
std::vector<HtWorkCall> HtEnv::work;

ProtoFiles HtEnv::protos()
{
    // Starts from the standard prototypes and adds to them under the numbers of the HTP_ and HTG_
    // constants.
    ProtoFiles p = ProtoFiles::standard();
    ObjektProt& t = p.setObj(HTP_TISCH, 1, "TISCH_P", 6);
    t.arbeit = 60;
    t.zutat[0] = PW_HOLZ;
    t.zutatMenge[0] = 2;
    p.setObj(HTP_NULLARBEIT, 1, "NULLARBEIT", 6);
    p.setObj(HTP_ERZ, 1, "ERZ", 6).losGroesse = 5;
    p.setObj(HTP_ADER, 23, "ADER", 6);
    p.setObj(HTP_ADER2, 23, "ADER2", 6);
    p.setGeb(HTG_BUERGERHAUS, 2, "BUERGERHAUS").bauArbeit = 2;
    p.setGeb(HTG_STRASSE, 30, "STRASSE");
    p.setGeb(HTG_69, 30, "G69");
    // The working day's rooms: a home's main room, the tavern's guest room, the
    // joinery's slot maxima.
    p.setObj(HTP_HAUSRAUM, 2, "HAUSRAUM");
    p.setObj(HTP_GASTRAUM, 2, "GASTRAUM");
    // Prototype 53 is HTG_WIRT, so this puts the guest room into the tavern.
    p.addPart(53, HTP_GASTRAUM);
    p.geb[41].lagerZusatz[0] = 3;
    p.geb[41].lagerZusatz[1] = 3;
    return p;
}

namespace {

void changePlayerHE(GebaeudeInst*, ObjektInst*, int32_t personIndex, HeEvent* e)
{
    // The person is recorded by id although the hook receives a table index. A call with event 5
    // gives {id, 5, 1}, one without an event {id, -1, 0}.
    HtEnv::work.push_back({SpielerTab[personIndex].id, e ? e->serial : -1, e ? 1 : 0});
}

}  // namespace

void HtEnv::SetUp()
{
    cmt_Open();
    ASSERT_TRUE(tt_OpenModel(protos()));
    ASSERT_TRUE(tt_Build(&town, 77));
    sv_HeTypesHooks = SvHeTypesHooks{};
    sv_HeTypesHooks.changePlayerHE = changePlayerHE;
    sv_HeTypesHooks.registerHeDisplay = sv_RegisterHeDisplay;
    trade_HeTypesHooks = TradeHeTypesHooks{};
    ht_Hooks = HtHooks{};
    ht_BudgetHooks = HtBudgetHooks{};
    ht_BuildHooks = HtBuildHooks{};
    ht_CartHooks = HtCartHooks{};
    sv_ClearHeDisplays();
    CityTab[0].waehrung = PW_GELD;     // payments in town 0 pass
    // Closes a pool that may still be open, so he_Init starts from nothing.
    he_Exit();
    ASSERT_EQ(he_Init(), 0);
    // Serials restart for each test, which keeps everything built from them repeatable, such as
    // the flame tags.
    he_SetNextSerial(1);
    Jetzt = GameTime{3, 10, 0, 0};
    AktSpieler = town.spieler;
    // The town holds table indexes, while requests need ids; both forms are used by the tests.
    spieler = SpielerTab[town.spieler].id;
    rivale = SpielerTab[town.rivale].id;
    meister = SpielerTab[town.meister].id;
    stadtId = SpielerTab[town.stadt].id;
    strasse = gm_NewGebaeude(HTG_STRASSE, town.stadt);
    g69 = gm_NewGebaeude(HTG_69, town.stadt);
    ASSERT_TRUE(strasse && g69);
    // Searches the object tree of the workshop for its storage.
    lager = gm_FindInBaum(gm_FirstObjekt(town.werkstatt), PW_LAGER);
    ASSERT_TRUE(lager);
    // Done last, so that calls and commands from the set-up itself don't show up in a test's
    // records.
    work.clear();
    cmt_TakeLog();
}

void HtEnv::TearDown()
{
    he_Exit();
    sv_HeTypesHooks = SvHeTypesHooks{};
    // SetUp doesn't touch these hooks; they are reset here because onePlot() may have set them.
    lc_SetupHooks = LcSetupHooks{};
    trade_HeTypesHooks = TradeHeTypesHooks{};
    ht_Hooks = HtHooks{};
    ht_BudgetHooks = HtBudgetHooks{};
    ht_BuildHooks = HtBuildHooks{};
    ht_CartHooks = HtCartHooks{};
    gm_Exit();
}

HeRequest HtEnv::req(int type, int32_t personId, uint8_t flags, int32_t value)
{
    // Value and flags change places between the two calls. The request is stamped with the current
    // clock, so at() has to come before req().
    return he_NewRequest(type, personId, value, flags, Jetzt);
}

void HtEnv::onePlot()
{
    lc_SetupHooks.gebaeudeKindName = [](int, char out[64]) {
        std::snprintf(out, 64, "bk_TEST");
        return true;
    };
    lc_SetupHooks.collectFreeBauplaetze = [](const char*, uint32_t* out, int max) {
        // Writes the single plot, number 1, only if the buffer has room.
        if (max > 0)
            out[0] = 1;
        return 1;
    };
    // Takes the first id as the nearest without measuring; an empty list gives -1.
    sv_HeTypesHooks.findNearestObject = [](const float*, const int32_t* ids, int n) { return n ? ids[0] : -1; };
}

void HtEnv::groupFile(HeRequest* r)
{
    char base[40];
    int32_t prot = 0;
    // Reads the prototype from data word 1, at byte 4, which must be filled in beforehand. The
    // path goes to byte 68 and is cut to 63 characters and the terminator.
    std::memcpy(&prot, r->data + 4, 4);
    gm_GebaeudeGroupName(prot, base);
    std::snprintf(reinterpret_cast<char*>(r->data + 68), 64, "%sgebaeude/*%s.ogr", init_GetGfxPath().c_str(), base);
}

HeEvent* HtEnv::make(const HeRequest& r)
{
    // Bypasses the command layer. An event that comes back with type 0 counts as not created.
    HeEvent* e = he_Create(&r);
    return e && e->type ? e : nullptr;
}

void HtEnv::step()
{
    // What one round queues can still run in a later one, up to four rounds.
    for (int i = 0; i < 4; ++i)
        cmt_Step();
}

int HtEnv::count(int type)
{
    int n = 0;
    for (int s = 0; s < HE_POOL; ++s)
        if (const HeEvent* e = he_Slot(s))
            n += e->type == type;
    return n;
}

void HtEnv::at(int32_t day, int hour, int minute)
{
    // Writes the clock without a command and runs nothing, so events that become due wait for the
    // next step.
    Jetzt = GameTime{day, uint16_t(hour), minute, 0};
}
