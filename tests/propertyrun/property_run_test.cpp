// The real client on the demo data with the property events. A new game puts the town's
// buildings that nobody runs up for sale (type 27; the town after it, sale_notices.bmp).
// A save this suite writes from Markttag holds a purchase offer
// (type 33) of a computer dynasty for the player's smithy: the client loads it, the
// offer's box is opened from the bar and accepted by its button, and the save written
// after that names the buyer as the smithy's owner.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "events/core/he_accident.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "events/types/ht_property.h"
#include "tests/support/client_run.h"
#include "tools/demodata/dd_scenario.h"
#include "tools/writers/proto_writer.h"
#include "app/options_slots.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/main_savestate.h"
#include "world/save/ls_file.h"

namespace property_run {

namespace fs = std::filesystem;

constexpr int kSmithyCategory = 18, kNotSold = 39, kSaleIcon = 1516;

void keep(const std::string& dir, const char* name)
{
    if (const char* to = std::getenv("OST_KEEP_PICTURES"))
        fs::copy_file(dir + name, std::string(to) + "/" + name, fs::copy_options::overwrite_existing);
}

// The human player of this machine (kind 6); the computer dynasties are of kind 5.
const Spieler* human()
{
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == REMOTE_PLAYER)
            return &s;
    return nullptr;
}

// ---- The new game's sales ---------------------------------------------------------------

struct SaleOutcome {
    std::string dir, error;
    ClientRun run{-1, "", 0};
    bool shot = false;
    CrunPicture picture;
    int sales = 0;          // type-27 events of buildings with an owner (not prototype 39)
    int toldOf = 0;         // of those, the ones another than the human player owns
    int notices = 0;        // the human's shown boxes with the sale's icon and a text
    std::string events;     // the save's events, "type:person" (for a failure's message)
    // By building category: the first such building's owner (-1 none) and the persons
    // working there.
    std::map<int, std::pair<int, int>> staffed;
};

// The masters' buildings of the demo town and the persons each has at least: the robbers'
// camp, the woodcutters' yard, the mine, the town guard's house and the thieves' den a
// master and his men, the bank its master.
struct MasterHouse {
    int category, staff;
    const char* name;
};
const MasterHouse kMasterHouses[] = {
    {16, 2, "the robbers' camp"}, {11, 2, "the woodcutters' yard"}, {13, 2, "the mine"},
    {19, 2, "the town guard"},    {4, 2, "the thieves' den"},       {5, 1, "the bank"},
};

void readStaff(SaleOutcome& r)
{
    for (const MasterHouse& h : kMasterHouses)
        for (int i = 0, k = h.category; i < GM_MAX_GEBAEUDE && !r.staffed.count(k); ++i) {
            const GebaeudeInst& g = lpGebaeudeINST[i];
            if (!g.prot || gm_GebKategorie(g.prot) != k)
                continue;
            const Spieler* owner = gm_SpielerAt(g.besitzer);
            int staff = 0;
            for (const Spieler& s : SpielerTab)
                staff += s.index != GM_NO_SPIELER && s.hArbeit == gm_HandleOfGebaeude(&g);
            r.staffed[k] = {owner ? owner->id : -1, staff};
        }
}

const SaleOutcome& sales()
{
    static const SaleOutcome o = [] {
        SaleOutcome r;
        r.dir = pw_TempFolder("property_run_sale");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA))
            return r;
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait form misc\\EventMessagebox_QJ\n"
                                   "wait frames 10\n"
                                   "shot sale_notices.bmp\n"
                                   "save Verkauf\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 180);
        r.shot = crun_ReadPicture(r.dir + "sale_notices.bmp", &r.picture);
        if (dd_LoadSave(crun_DataFolder(r.dir), "gamedata/Saves/Verkauf.SAV", &r.error)) {
            const Spieler* player = human();
            for (int i = 0; i <= he_HighMark(); ++i) {
                const HeEvent* e = he_Slot(i);
                if (e->type == HE_GEB_VERKAUFEN) {
                    int32_t id = 0;
                    std::memcpy(&id, e->data, 4);
                    const GebaeudeInst* g = gm_GetGebaeude(id);
                    const bool sold = g && g->prot != kNotSold && g->besitzer != GM_NO_SPIELER;
                    r.sales += sold;
                    r.toldOf += sold && player && g->besitzer != player->index;
                }
                if (e->type == HE_MESSAGEBOX && player && e->personIndex == player->index && e->state == 1 &&
                    he_DataWord(e, 0) == kSaleIcon && e->text && e->text[0])
                    ++r.notices;

                if (e->type)
                    r.events += std::to_string(e->type) + ":" + std::to_string(e->personIndex) + " ";
            }
            readStaff(r);
            for (const Spieler& s : SpielerTab)
                if (s.index != GM_NO_SPIELER && s.art >= PLAYER && s.art <= RELATIVE_PLAYER)
                    r.events += "person " + std::to_string(s.index) + " kind " + std::to_string(s.art) + " ";
            dd_CloseSave();
        }
        keep(r.dir, "sale_notices.bmp");
        if (r.run.status == 0 && r.shot && r.error.empty() && r.run.output.find("input script:") == std::string::npos)
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

// A new game puts the buildings nobody runs up for sale; the human player is told of
// each that another owns (6132) by a quick-jump box in the event bar: the save holds the
// boxes as shown, and the picture one entry a notice at the bar's left end.
TEST(PropertyRun, ANewGamePutsTheTownsBuildingsUpForSale)
{
    const SaleOutcome& o = sales();
    ASSERT_TRUE(o.shot) << o.dir << "\nstatus " << o.run.status << ", output:\n" << o.run.output;
    ASSERT_TRUE(o.error.empty()) << o.error;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    EXPECT_GT(o.sales, 0) << "buildings for sale\n" << o.events;
    ASSERT_GT(o.toldOf, 0) << "a building of another owner for sale\n" << o.events;
    EXPECT_EQ(o.notices, o.toldOf) << "a notice of each, shown\n" << o.events;
    // The bar's entries stand 32 pixels apart from its left edge (125 from the right);
    // right of the last one the bar shows what lies behind it.
    const int left = o.picture.width - 125, y = o.picture.height - 17;
    const uint32_t icon = o.picture.at(left + 16, y);
    EXPECT_NE(icon, o.picture.at(left - 16, y)) << "an entry at the bar's left end";
    for (int i = 1; i < o.toldOf && left + 32 * i + 16 < o.picture.width; ++i)
        EXPECT_EQ(o.picture.at(left + 32 * i + 16, y), icon) << "entry " << i;
    if (left + 32 * o.toldOf + 16 < o.picture.width) {
        EXPECT_NE(o.picture.at(left + 32 * o.toldOf + 16, y), icon) << "no entry after the notices";
    }
}

// The masters of the town's robbers' camp, woodcutters' yard, mine, guard house, thieves'
// den and bank are at work from a new game's start: each building has its owner and its men.
TEST(MastersRun, ANewGameStaffsTheMastersHouses)
{
    const SaleOutcome& o = sales();
    ASSERT_TRUE(o.error.empty()) << o.error;
    for (const MasterHouse& h : kMasterHouses) {
        SCOPED_TRACE(h.name);
        ASSERT_TRUE(o.staffed.count(h.category)) << "the demo town holds a building of category " << h.category;
        EXPECT_GE(o.staffed.at(h.category).first, 0) << "its owner";
        EXPECT_GE(o.staffed.at(h.category).second, h.staff) << "its master and staff";
    }
}

// ---- A purchase offer accepted by a click -----------------------------------------------

struct Offer {
    int32_t smithy = -1, buyer = -1;
};

// Markttag of the run's data folder with an offer for the player's smithy, written as the
// save of slot 2 in its place; the message boxes go, so the offer is the bar's first entry.
Offer writeOfferSave(const std::string& data, std::string* error)
{
    Offer o;
    if (!dd_LoadSave(data, "gamedata/Saves/Markttag.SAV", error))
        return o;
    const Spieler* p = human();
    for (int i = 0; p && i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        if (g.prot && g.besitzer == p->index && gm_GebKategorie(g.prot) == kSmithyCategory)
            o.smithy = g.id;
    }
    for (const Spieler& s : SpielerTab)
        if (o.buyer < 0 && s.index != GM_NO_SPIELER && s.art == PLAYER)
            o.buyer = s.id;
    for (int i = 0; i <= he_HighMark(); ++i)
        if (he_Slot(i)->type == HE_MESSAGEBOX)
            he_Free(const_cast<HeEvent*>(he_Slot(i)));
    if (p && o.smithy >= 0 && o.buyer >= 0) {
        HeRequest r = he_NewRequest(HE_GEB_KAUFANGEBOT, p->id, -1, HE_F_LOCAL | HE_F_LISTED, Jetzt);
        const int32_t words[3] = {o.smithy, 900, o.buyer};
        std::memcpy(r.data, words, sizeof words);
        if (!he_Create(&r))
            *error = "the offer was not created";
    } else {
        *error = "Markttag holds no player's smithy or no computer dynasty";
    }
    dd_ReplaceSave(data, "Markttag", "gamedata/Saves/Angebot.SAV", "Angebot", error);
    return o;
}

struct OfferOutcome {
    std::string dir, error;
    Offer offer;
    ClientRun run{-1, "", 0};
    bool shot = false;
    CrunPicture box;
    int owner = -1;         // the smithy's owner in the save after the click (identifier)
};

const OfferOutcome& offer()
{
    static const OfferOutcome o = [] {
        OfferOutcome r;
        r.dir = pw_TempFolder("property_run_offer");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA, "[Game]\nspeed=160\n", "Markttag"))
            return r;
        r.offer = writeOfferSave(crun_DataFolder(r.dir), &r.error);
        if (!r.error.empty())
            return r;
        // The load menu's slot 2; the bar's first button at the lower right; the box's
        // sell button, the first of its text's two (object 1 of window 0, after the
        // text's own window).
        const std::string script = "wait form MENU\\MAIN_MENU\n"
                                   "wait frames 5\n"
                                   "clickform MENU\\MAIN_MENU 0 1\n"
                                   "wait form menu\\loadgame_new\n"
                                   "wait frames 10\n"
                                   "click 300 372\n"
                                   "wait time 8:01\n"
                                   "wait form misc\\EventMessagebox_NULL\n"
                                   "wait frames 10\n"
                                   "click 691 583\n"
                                   "wait shown misc\\EventMessagebox_NULL\n"
                                   "wait frames 5\n"
                                   "shot purchase_offer_run.bmp\n"
                                   "clickform misc\\EventMessagebox_NULL 0 1\n"
                                   "wait minutes 1\n"
                                   "save Verkauft\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 240);
        r.shot = crun_ReadPicture(r.dir + "purchase_offer_run.bmp", &r.box);
        if (dd_LoadSave(crun_DataFolder(r.dir), "gamedata/Saves/Verkauft.SAV", &r.error)) {
            const GebaeudeInst* g = gm_GetGebaeude(r.offer.smithy);
            const Spieler* owner = g ? gm_SpielerAt(g->besitzer) : nullptr;
            r.owner = owner ? owner->id : -1;
            dd_CloseSave();
        }
        keep(r.dir, "purchase_offer_run.bmp");
        if (r.run.status == 0 && r.shot && r.error.empty() && r.run.output.find("input script:") == std::string::npos)
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

// The answer's owner change runs at a later command step than the click: the script
// waits for the clock to move on before it saves (a time of day may pass before the click
// on a loaded machine, and a save in the click's frame holds the change still queued).
TEST(PropertyRun, AnOfferForThePlayersSmithyIsAcceptedByAClick)
{
    const OfferOutcome& o = offer();
    ASSERT_TRUE(o.error.empty()) << o.error << "\n" << o.dir << "\n" << o.run.output;
    ASSERT_TRUE(o.shot) << o.dir << "\nstatus " << o.run.status << ", output:\n" << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    EXPECT_EQ(o.owner, o.offer.buyer) << "the buyer owns the smithy\n" << o.run.output;
}

}  // namespace property_run
