// A construction site through the program's install and the game's own builder
// scripts: the site's builders come out and report back, and from the second stage
// on builders walk at the site until the building stands. The picture of the
// walking builders is kept as site_builders.bmp.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "characters/d3_model_bind.h"
#include "events/core/he_pool.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_construction.h"
#include "events/types/ht_hooks.h"
#include "script/ecmd_base.h"
#include "script/evt.h"
#include "script/groups/ecmd_groups.h"
#include "tests/wiring_icons/wiring_fixture.h"
#include "tools/writers/scene_writer.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_transform.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/lc_setup_hooks.h"
#include "world/init_city.h"

namespace fs = std::filesystem;

namespace {

// The low byte (0xf0) stands far above the other two (0x20 and 0x40), while the parts of the site
// are brown, grey and red, so the picture check can tell a builder from the wall by colour alone.
constexpr uint32_t kBuilderBlue = 0xff2040f0u;

// Sets up what a construction event needs to run without the rest of the town: stubbed place
// lookups, the two builder scripts, coloured box meshes, a site group with its finished model, and
// a neighbour with a door. The tests then step the event by hand with he_CallRun and let scripts
// and animation move on with run.
class WiringSite : public WiringTown {
protected:
    void SetUp() override
    {
        WiringTown::SetUp();
        ASSERT_EQ(he_Init(), 0);
        ASSERT_EQ(evt_Init(), 1);
        ecmd_RegisterBaseCommands();
        ecmd_RegisterGameCommands();
        // The building places of the town view land later: one free place for the site.
        lc_SetupHooks.gebaeudeKindName = [](int, char out[64]) {
            std::snprintf(out, 64, "bk_WOHNSITZ_KL");
            return true;
        };
        // Place 1 is offered here and getGebaeudeBauplatz below answers 1 as well, so the free
        // place and the building's place agree.
        lc_SetupHooks.collectFreeBauplaetze = [](const char*, uint32_t* out, int max) {
            if (max > 0)
                out[0] = 1;
            return 1;
        };
        // The first candidate counts as the nearest, whatever the position; an empty list gives
        // -1.
        sv_HeTypesHooks.findNearestObject = [](const float*, const int32_t* ids, int n) { return n ? ids[0] : -1; };
        sv_HeTypesHooks.getGebaeudeBauplatz = [](int32_t) { return int32_t(1); };
        // The game's builder scripts, as the data set holds them.
        for (const char* s : {"Hausbau.esc", "Hausbau_2.esc"}) {
            std::ifstream in(std::string(OST_DATA_SOURCES) + "/scripts/SpecialEvents/" + s, std::ios::binary);
            // A missing script stops the set-up here, so a data problem does not show up later as
            // builders that fail to start.
            ASSERT_TRUE(in) << s;
            std::stringstream text;
            text << in.rdbuf();
            const std::string t = text.str();
            ASSERT_TRUE(put(std::string("scripts/specialevents/") + s, t));
        }
        // The builder is 12 wide and 40 high and stands on y = 0; the boxes of foundation, wall
        // and roof meet at y = 4 and y = 30.
        box("bauarbeiter", {-6, 0, -4}, {6, 40, 4}, kBuilderBlue);
        box("bau_fundament", {-50, 0, -40}, {50, 4, 40}, 0xff806040u);
        box("bau_mauer", {-45, 4, -35}, {45, 30, 35}, 0xffc0c0c0u);
        box("bau_dach", {-50, 30, -40}, {50, 45, 40}, 0xffd02020u);
        box("neubau_haus", {-45, 0, -35}, {45, 50, 35}, 0xff20c020u);
        SwObject site;
        site.name = "bau";
        // One part for each of the three stages that the first test reads from word 6, and two
        // meshes that share the name bauarbeiter, which is why the tests expect a crew of two.
        site.children = {mesh("fundament_1", "bau_fundament", 0, 0), mesh("mauer_2", "bau_mauer", 0, 0),
                         mesh("dach_3", "bau_dach", 0, 0), mesh("bauarbeiter", "bauarbeiter", -30, -60),
                         mesh("bauarbeiter", "bauarbeiter", 30, -60)};
        ASSERT_TRUE(writeFile("gebaeude/bau_HAUS_a.ogr", scw_Group({site}, 980156603)));
        SwObject model;
        model.name = "neubau";
        model.children = {mesh("haus", "neubau_haus", 0, 0)};
        char base[40];
        // The finished model's file takes its name from the building's prototype, the same name
        // construction() puts into the request.
        ASSERT_TRUE(gm_GebaeudeGroupName(town.wohnsitz->prot, base));
        ASSERT_TRUE(writeFile(std::string("gebaeude/") + base + ".ogr", scw_Group({model}, 980156603)));
        // Comes after the last file is written; the test without scripts likewise remounts after
        // it deletes them.
        remount();
        // The neighbour whose door the builders come from.
        D3SceneObject* nachbar = building(town.werkstatt, 260, 0, 50, 0xff808080u);
        D3SceneObject* door = d3_SpawnObject(D3_POINT, "dummy_TUER");
        d3_AttachObject(nachbar, door);
        // Set after attaching, in the neighbour's own space: the door lies 40 units from his
        // origin along negative z.
        d3_SetPosition3f(door, 0, 0, -40);
        placeCamera({0, 110, -260}, {-0.3f, 0, 0});
    }
    void TearDown() override
    {
        // Both hook tables are global, so they go back to their defaults and the stubs do not
        // reach the next test.
        sv_HeTypesHooks = SvHeTypesHooks{};
        lc_SetupHooks = LcSetupHooks{};
        he_Exit();
        evt_Close();
        WiringTown::TearDown();
    }
    bool writeFile(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        return put(relative, std::string(bytes.begin(), bytes.end()));
    }
    // Builds one mesh node that refers to a stock box by name; only x and z are set, the height
    // stays at the default.
    static SwObject mesh(const char* name, const char* stock, float x, float z)
    {
        SwObject o;
        o.name = name;
        o.type = 4;
        o.meshes = {stock};
        o.position[0] = x;
        o.position[2] = z;
        return o;
    }
    // A new house of the player on the place at the origin, taken to the site's set-up.
    HeEvent* construction()
    {
        HeRequest r;
        std::memset(&r, 0, sizeof r);
        r.type = HE_GEBAEUDE_BAUEN;
        r.personId = SpielerTab[town.spieler].id;
        r.value = -1;
        r.dueTime = Jetzt;
        for (int i = 0; i < HE_EXTRA; i++)
            r.extra[i] = -1;        // no participants (the record is packed: no references)
        // The first two data words are the owner's id and the prototype of the house; memcpy
        // writes them into the byte array whatever its alignment.
        const int32_t words[2] = {SpielerTab[town.spieler].id, town.wohnsitz->prot};
        std::memcpy(r.data, words, sizeof words);
        char base[40];
        gm_GebaeudeGroupName(town.wohnsitz->prot, base);
        // The model's path starts at byte 68 of the data and is cut at 64 bytes including the
        // terminator; the star stands before the group name.
        std::snprintf(reinterpret_cast<char*>(r.data + 68), 64, "%sgebaeude/*%s.ogr", init_GetGfxPath().c_str(), base);
        HeEvent* e = he_Create(&r);
        if (!e || e->type != HE_GEBAEUDE_BAUEN)
            return nullptr;
        // Payment and allocation are the commands' part: the building stands allocated.
        he_SetDataWord(e, 3, town.wohnsitz->id);
        e->state = 4;
        return e;
    }
    // Frames of the scripts and the engine's animation (80 ms each).
    void run(int n)
    {
        for (int i = 0; i < n; i++) {
            frames(1, 6);
            evt_UpdateScripts();
        }
    }
    // Collects the meshes named bauarbeiter across the scene. The pointers belong to the engine,
    // so after a step that removes builders the list has to be fetched again.
    static std::vector<D3SceneObject*> builders()
    {
        std::vector<D3SceneObject*> out;
        d3_ForEachObject(nullptr, nullptr, D3M_MESH,
                         [](D3SceneObject* o, void* u) -> int8_t {
                             if (std::strcmp(o->name, "bauarbeiter") == 0)
                                 static_cast<std::vector<D3SceneObject*>*>(u)->push_back(o);
                             return 1;
                         },
                         &out);
        return out;
    }
    // An object's position is relative to its parent; distances between frames are only comparable
    // after this conversion.
    static D3Vector world(D3SceneObject* o)
    {
        D3Vector w;
        d3_ParentToWorld(o, &o->position, &w);
        return w;
    }
    static D3SceneObject* named(const char* name) { return d3_FindObject(nullptr, D3M_ALL, nullptr, name); }
};

// Follows the event through states 5, 6 and 7: site set up, builder scripts running, builders
// gone.
TEST_F(WiringSite, TheSiteBuildersComeOutReportBackAndLeave)
{
    HeEvent* e = construction();
    ASSERT_NE(e, nullptr) << "the construction was refused";
    he_CallRun(e);
    ASSERT_EQ(e->state, 5) << "the site was not set up";
    EXPECT_EQ(he_DataWord(e, 6), 3) << "stages of the site";
    const std::vector<D3SceneObject*> crew = builders();
    ASSERT_EQ(crew.size(), 2u);
    const D3Vector start = world(crew[0]);

    he_CallRun(e);
    ASSERT_EQ(e->state, 6);
    EXPECT_EQ(e->localBuilders, 2) << "builder scripts started";
    run(20);
    EXPECT_NE(world(crew[0]).z, start.z) << "the builder did not come out";
    // Waits for at most 1000 further passes (200 times 5) and stops as soon as the last builder
    // has reported, so a stuck script fails the test instead of hanging it.
    for (int i = 0; i < 200 && e->localBuilders > 0; i++)
        run(5);
    EXPECT_EQ(e->localBuilders, 0) << "the builders never reported back";

    he_CallRun(e);
    EXPECT_EQ(e->state, 7);
    EXPECT_TRUE(builders().empty()) << "the site's builders stayed";
}

// With no script to load, no builder may be counted, since the event would otherwise wait in state
// 6 for a report that nobody sends.
TEST_F(WiringSite, WithoutTheBuilderScriptsTheSiteGoesOnAlone)
{
    std::error_code ec;
    fs::remove_all(root + "scripts", ec);
    remount();
    HeEvent* e = construction();
    ASSERT_NE(e, nullptr);
    he_CallRun(e);
    he_CallRun(e);
    ASSERT_EQ(e->state, 6);
    EXPECT_EQ(e->localBuilders, 0) << "builders counted whose script never started";
    he_CallRun(e);
    EXPECT_EQ(e->state, 7) << "the site waits for builders that never come";
    e->runTime = Jetzt;
    // Puts the site at stage 2 with the work of word 2 equal to the amount in word 5, so the next
    // run tries the second script and still has to raise the stage to 3.
    he_SetDataWord(e, 7, 2);
    he_SetDataWord(e, 2, he_DataWord(e, 5));
    he_CallRun(e);
    EXPECT_EQ(e->localScript, -1) << "a second builder script that did not load is kept";
    EXPECT_EQ(he_DataWord(e, 7), 3) << "the site stopped growing";
}

// Starts at stage 2 the way a loaded game does, then checks the walking crew by position and by
// picture, and at last the finish.
TEST_F(WiringSite, BuildersWalkAtAStageTwoSiteUntilTheHouseStands)
{
    HeEvent* e = construction();
    ASSERT_NE(e, nullptr);
    he_CallRun(e);
    // The set-up's own two builders go first, so a crew found later can only come from the second
    // script.
    he_RemoveBuilders(e);
    // The site has grown to its second stage (as a savegame continues it).
    e->state = 7;
    he_SetDataWord(e, 7, 2);
    he_AfterLoadConstruction(e);
    EXPECT_TRUE(builders().empty());

    // The next stage's working minutes are done: the builders come.
    e->stepTime = Jetzt;
    e->runTime = Jetzt;
    he_SetDataWord(e, 2, he_DataWord(e, 5));
    he_CallRun(e);
    ASSERT_NE(e->localScript, -1) << "the second builder script did not start";
    // A few passes let the script place its builders before their starting points are taken.
    run(3);
    std::vector<D3SceneObject*> crew = builders();
    ASSERT_EQ(crew.size(), 2u) << "builders at the site";
    std::vector<D3Vector> first;
    for (D3SceneObject* b : crew)
        first.push_back(world(b));
    run(40);
    for (size_t i = 0; i < crew.size(); i++) {
        const D3Vector now = world(crew[i]);
        // Over 40 passes, 3.2 seconds at 80 ms each, a builder must be more than 5 units from
        // where he began; height is left out, so only movement over the ground counts.
        EXPECT_GT(std::hypot(now.x - first[i].x, now.z - first[i].z), 5.0f) << "builder " << i << " stands still";
        // The site lies at the origin, so the distance from there tells whether he has strayed.
        EXPECT_LT(std::hypot(now.x, now.z), 200.0f) << "builder " << i << " is off the site";
    }

    ASSERT_TRUE(picture("site_builders.bmp"));
    int blue = 0;
    for (D3SceneObject* b : crew) {
        int x, y;
        ASSERT_TRUE(centre(b, &x, &y));
        blue += wt_Leads(pixel(x, y), 2, 40);
    }
    EXPECT_EQ(blue, 2) << "builders seen in the picture";
    int wall = 0, wx = 0, wy = 0;
    // A wall that is missing or has no centre on the picture leaves the count at 0 and fails the
    // check below, without reading a pixel.
    if (D3SceneObject* mauer = named("mauer_2"); mauer && centre(mauer, &wx, &wy))
        wall = pixel(wx, wy) != 0 && !wt_Leads(pixel(wx, wy), 2, 40);
    EXPECT_EQ(wall, 1) << "the site's wall at (" << wx << "," << wy << ")";
    endPicture();

    // The house is finished: the builders go with their script, the model stands.
    he_SetDataWord(e, 2, 2 * he_DataWord(e, 5));
    e->runTime = Jetzt;
    he_CallRun(e);
    EXPECT_EQ(e->type, 0) << "the construction did not end";
    run(2);
    EXPECT_TRUE(builders().empty()) << "builders stayed after the finish";
    // Finding the model is not enough: its type must be D3_MESH for it to count as shown.
    D3SceneObject* house = named("haus");
    ASSERT_NE(house, nullptr);
    EXPECT_EQ(house->type, D3_MESH) << "the finished house is hidden";
}

}  // namespace
