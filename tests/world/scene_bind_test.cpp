// Scene binding and interior universes on a fake engine.
#include "tests/world/town_fixture.h"

#include <map>
#include <strings.h>
#include <vector>

#include "world/f3_bind.h"
#include "world/hooks/main_setup_hooks.h"

namespace {

// The start values are the "untouched" state the tests compare with: bound is -1 while no building
// is attached, and removeCb is null until a callback is set.
struct FakeNode {
    std::string name;
    int type = 3;
    uint32_t parent = 0;
    int universe = 0;
    bool drawing = false;
    // -2 differs from the -1 that a refused name gets, so a test can tell "refused" from "never
    // written".
    int32_t binding = -2;
    uint8_t kind = 0;
    int32_t bound = -1;
    int klasse = -1, klasse2 = -1;
    void (*removeCb)(uint32_t) = nullptr;
    bool shown = false;
    float pos[3] = {};
};

struct FakeFigur {
    int universe;
    float pos[3];
    bool transporter;
    // Counts the calls of place, since setting a figure down where it already stood leaves no
    // trace in pos.
    int placed = 0;
};

// A node's number is its position in nodes and stays valid, as nodes are only appended. A
// reference into the vector may not survive the next add, so the tests keep numbers and index
// again.
struct FakeEngine {
    std::vector<FakeNode> nodes{FakeNode{}};    // node 0 is none
    // A universe is free while neither used nor reserved is set. Reserving notes the scene name
    // only, and used is set by a successful load.
    struct Uni {
        bool used = false, reserved = false, floor = false;
        std::string scene;
        int superMaps = 0;
    } uni[64];
    int current = 0;
    std::map<std::string, std::vector<std::string>> scenes;    // file -> node names
    std::vector<std::string> loaded;
    std::vector<FakeFigur> figuren;
    int freedSuperMaps = 0;

    // The node lands in the universe selected at that moment, so nodes added during a scene load
    // belong to the interior and those a test adds itself belong to universe 0.
    uint32_t add(const std::string& name, int type = 3, uint32_t parent = 0)
    {
        FakeNode n;
        n.name = name;
        n.type = type;
        n.parent = parent;
        n.universe = current;
        nodes.push_back(n);
        return uint32_t(nodes.size() - 1);
    }
};

// The hooks are plain function pointers and can capture nothing, so they reach the engine through
// this pointer. It has to be set before the first hook runs.
FakeEngine* e;

void install()
{
    // Returns the universe selected before, which is what lets the caller go back to it after a
    // load.
    d3_ModelHooks.selectUniverse = [](int i, int) {
        int prev = e->current;
        e->current = i;
        return prev;
    };
    // Searches the selected universe only and ignores case, as well as the start node it is given.
    // 0 can mean "not found" because node 0 is never a real one.
    d3_ModelHooks.findObject = [](uint32_t, const char* name) -> uint32_t {
        for (size_t i = 1; i < e->nodes.size(); i++)
            if (e->nodes[i].universe == e->current && strcasecmp(e->nodes[i].name.c_str(), name) == 0)
                return uint32_t(i);
        return 0;
    };
    d3_ModelHooks.worldPosition = [](uint32_t n, float out[3]) {
        std::memcpy(out, e->nodes[n].pos, sizeof e->nodes[n].pos);
        return true;
    };
    // The pointer leads into the node's own string, so it holds only until the node is renamed or
    // the vector grows.
    d3_ModelHooks.nodeName = [](uint32_t n) { return e->nodes[n].name.c_str(); };
    d3_ModelHooks.setNodeName = [](uint32_t n, const char* s) { e->nodes[n].name = s; };
    d3_ModelHooks.nodeType = [](uint32_t n) { return e->nodes[n].type; };
    d3_ModelHooks.nodeParent = [](uint32_t n) { return e->nodes[n].parent; };
    d3_ModelHooks.hasDrawing = [](uint32_t n) { return e->nodes[n].drawing; };
    d3_ModelHooks.setBinding = [](uint32_t n, int32_t b, uint8_t k) {
        e->nodes[n].binding = b;
        e->nodes[n].kind = k;
    };
    d3_ModelHooks.binding = [](uint32_t n) { return e->nodes[n].binding; };
    d3_ModelHooks.setBound = [](uint32_t n, int32_t id) { e->nodes[n].bound = id; };
    d3_ModelHooks.bound = [](uint32_t n) { return e->nodes[n].bound; };
    d3_ModelHooks.setClass = [](uint32_t n, int a, int b) {
        e->nodes[n].klasse = a;
        e->nodes[n].klasse2 = b;
    };
    d3_ModelHooks.setRemoveCallback = [](uint32_t n, void (*cb)(uint32_t)) { e->nodes[n].removeCb = cb; };
    d3_ModelHooks.showTree = [](uint32_t n, int on) { e->nodes[n].shown = on; };
    // The walk ends as soon as the callback returns 0. Going by index keeps it valid even if the
    // callback adds nodes; the filter arguments are ignored.
    d3_ModelHooks.forEachObject = [](int u, uint32_t, int, int (*cb)(uint32_t, void*), void* user) {
        for (size_t i = 1; i < e->nodes.size(); i++)
            if (e->nodes[i].universe == u && !cb(uint32_t(i), user))
                break;
    };
    // The search starts at 1 because universe 0 is the town. With the other 63 used or reserved
    // the answer is -1.
    d3_ModelHooks.freeUniverse = []() {
        for (int i = 1; i < 64; i++)
            if (!e->uni[i].used && !e->uni[i].reserved)
                return i;
        return -1;
    };
    // Resets the whole slot, including the reservation, the scene name and the super map count.
    d3_ModelHooks.clearUniverse = [](int i) { e->uni[i] = FakeEngine::Uni{}; };
    d3_ModelHooks.reserveUniverse = [](int i, const char* s) {
        e->uni[i].reserved = true;
        e->uni[i].scene = s;
    };
    d3_ModelHooks.isReserved = [](int i) { return e->uni[i].reserved; };
    d3_ModelHooks.clearReserved = [](int i) { e->uni[i].reserved = false; };
    d3_ModelHooks.loadScene = [](const char* path) {
        // Noted before the lookup, so a load that fails can still be checked by its path.
        e->loaded.push_back(path);
        auto it = e->scenes.find(path);
        // A path the test has not put into scenes fails, and the universe is then not marked as
        // used.
        if (it == e->scenes.end())
            return false;
        e->uni[e->current].used = true;
        for (const std::string& n : it->second) {
            uint32_t id = e->add(n);
            // The entrance gets x = 5 and other dummies x = 9, so a figure's position shows which
            // dummy it was moved to. rfind from position 0 matches only at the start of the name.
            if (n.rfind("dummy_", 0) == 0)
                e->nodes[id].pos[0] = n == "dummy_EINGANG" ? 5.0f : 9.0f;
        }
        return true;
    };
    d3_ModelHooks.freeSuperMap = [](int) { e->freedSuperMaps++; };
    d3_ModelHooks.buildSuperMap = [](int i) { e->uni[i].superMaps++; };
    // Gives the n-th figure of a universe, numbered from 1, and 0 past the last. n is counted down
    // only for figures of that universe, because the comparison before it stops the expression for
    // the others.
    ch_ModelHooks.inUniverse = [](int u, int n) -> uint32_t {
        for (size_t i = 0; i < e->figuren.size(); i++)
            if (e->figuren[i].universe == u && n-- == 0)
                return uint32_t(i + 1);
        return 0;
    };
    ch_ModelHooks.position = [](uint32_t c, float out[3]) {
        std::memcpy(out, e->figuren[c - 1].pos, sizeof e->figuren[c - 1].pos);
        return true;
    };
    ch_ModelHooks.place = [](uint32_t c, const float p[3]) {
        std::memcpy(e->figuren[c - 1].pos, p, sizeof e->figuren[c - 1].pos);
        e->figuren[c - 1].placed++;
    };
    ch_ModelHooks.isTransporter = [](uint32_t c) { return e->figuren[c - 1].transporter; };
}

// The town comes from the base fixture and is built first. Then each test gets an empty engine,
// and e points to it before the hooks are installed.
class SceneBind : public TownTest {
protected:
    void SetUp() override
    {
        TownTest::SetUp();
        engine = FakeEngine{};
        e = &engine;
        install();
    }
    FakeEngine engine;
};

TEST_F(SceneBind, NodeNamesBindToPrototypes)
{
    // A binding packs the kind into the top byte and the prototype number below it: 2 for
    // buildings and 1 for objects. The trading post 71 becomes (2 << 24) | 71 = 33554503.
    struct Case {
        const char* name;
        int result;
        int32_t binding;
    };
    const Case cases[] = {
        {"gb_TISCHLER_1", 1, (2 << 24) | PW_G_TISCHLER},
        {"gb_TISCHLER_1_B", 1, (2 << 24) | PW_G_TISCHLER},     // a variant ending is cut
        {"gb_TISCHLER_1_BB", 0, -1},                           // two letters stay
        {"gb_tischler_1_H", 1, (2 << 24) | PW_G_TISCHLER},
        {"ob_HOLZ", 1, (1 << 24) | PW_HOLZ},
        {"ob_HOLZ_C", 1, (1 << 24) | PW_HOLZ},
        {"!ob_HOLZ", 1, (1 << 24) | PW_HOLZ},                  // one character before "ob"
        {"OB_holz", 1, (1 << 24) | PW_HOLZ},
        {"!gb_HAUS", 0, -1},                                   // not for buildings
        {"gb_HANSEKONTOR_Nord", 1, (2 << 24) | 71},
        {"gb_UNBEKANNT", 0, -1},
        {"xx_HOLZ", 0, -1},
        {"HOLZ", 0, -1},
    };
    for (const Case& c : cases) {
        // A new node for each name, so a binding cannot be left over from the case before.
        uint32_t n = engine.add(c.name);
        EXPECT_EQ(f3_BindSceneNode(n), +c.result) << c.name;
        EXPECT_EQ(+engine.nodes[n].binding, +c.binding) << c.name;
    }
}

TEST_F(SceneBind, TownSceneCreatesBuildingsAndTradingPostsFindTheirTown)
{
    std::snprintf(CityTab[0].name, 32, "Hafen");
    std::snprintf(CityTab[1].name, 32, "Nord");
    std::snprintf(CityTab[2].name, 32, "Sued");
    // The part after the building name is looked up among the towns without regard to case: "sued"
    // finds "Sued", entry 2 of CityTab, and that index ends up in GEB_EXT.
    uint32_t kontor = engine.add("gb_HANSEKONTOR_sued");
    uint32_t haus = engine.add("gb_HAUS_B");
    uint32_t gruppe = engine.add("gb_HAUS", 0);     // type 0 nodes make no building
    uint32_t ware = engine.add("ob_HOLZ");
    int vorher = AnzahlObjekte;
    for (uint32_t n : {kontor, haus, gruppe, ware})
        f3_init(n);
    // f3_init leaves the identifier of the created building in the node's bound value, and this is
    // the way back from a node to its building.
    GebaeudeInst* k = gm_GetGebaeude(engine.nodes[kontor].bound);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(+k->prot, 71);
    EXPECT_EQ(gm_GetI32(k, GEB_EXT), 2);
    // The name has the spelling of the town table, not that of the node.
    EXPECT_STREQ(k->name, "Sued");
    EXPECT_EQ(+k->hNode, kontor);
    EXPECT_EQ(gm_GetStadtMarkt(2), k);
    GebaeudeInst* h = gm_GetGebaeude(engine.nodes[haus].bound);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(+h->prot, PW_G_HAUS);
    // A building made from the scene has no owner yet.
    EXPECT_EQ(+h->besitzer, GM_NO_SPIELER);
    EXPECT_EQ(+engine.nodes[gruppe].bound, -1);
    // An object node does not get an instance bound to it the way a building node does.
    EXPECT_EQ(+engine.nodes[ware].bound, -1);
    EXPECT_GE(AnzahlObjekte, vorher);

    // Children inherit the nearest bound ancestor.
    uint32_t kind = engine.add("fenster", 3, haus);
    // The pane hangs on the window and the window on the house. The window has no binding of its
    // own, so the search has to climb two steps to reach the house.
    uint32_t enkel = engine.add("glas", 3, kind);
    init_InheritUser(enkel);
    EXPECT_EQ(+engine.nodes[enkel].bound, +h->id);
}

TEST_F(SceneBind, NamingANodeAfterAThing)
{
    uint32_t m = engine.add("alt", 1);
    // The node is renamed to the kind's prefix and the prototype's name, and the building
    // remembers the node in hNode. The link has to hold in both directions.
    EXPECT_EQ(f3_NameSceneNode(m, town.markt, F3_GEBAEUDE), 1);
    EXPECT_EQ(engine.nodes[m].name, "gb_MARKTPLATZ");
    EXPECT_EQ(+engine.nodes[m].klasse, 0);
    EXPECT_EQ(+engine.nodes[m].klasse2, 0);
    EXPECT_FALSE(engine.nodes[m].shown);
    EXPECT_EQ(+town.markt->hNode, m);

    uint32_t w = engine.add("alt", 1);
    // Set before the naming, because the drawing record decides whether the removal callback is
    // installed; the cart's node further down has none and gets no callback.
    engine.nodes[w].drawing = true;
    EXPECT_EQ(f3_NameSceneNode(w, town.werkstatt, F3_GEBAEUDE), 1);
    EXPECT_EQ(+engine.nodes[w].klasse, 3);
    EXPECT_TRUE(engine.nodes[w].shown);         // a hidden node of a building in use is shown
    EXPECT_EQ(+engine.nodes[w].bound, +town.werkstatt->id);
    EXPECT_EQ(+engine.nodes[w].removeCb, &init_OnNodeRemoved);

    uint32_t o = engine.add("alt");
    EXPECT_EQ(f3_NameSceneNode(o, town.karren, F3_OBJEKT), 1);
    EXPECT_EQ(engine.nodes[o].name, "ob_KARREN_klein");
    EXPECT_EQ(+engine.nodes[o].klasse, 4);
    // Naming also writes the binding, with the same packing that f3_BindSceneNode derives from a
    // name.
    EXPECT_EQ(+engine.nodes[o].binding, (1 << 24) | PW_KARREN_KLEIN);
    EXPECT_EQ(+engine.nodes[o].removeCb, nullptr);   // no drawing record
}

TEST_F(SceneBind, InteriorsAreReservedThenLoadedOncePerCategory)
{
    engine.scenes["scenes/*gb_TISCHLER_1.ed3"] = {"dummy_EINGANG", "ob_HOLZ", "tisch"};
    // The next prototype number, but the same category, so it has to share the interior of the
    // first workshop.
    GebaeudeInst* zweite = gm_NewGebaeude(PW_G_TISCHLER + 1, town.spieler);
    ASSERT_NE(zweite, nullptr);

    // Not the current location: reserved only.
    int u = init_EnsureBuildingScene(town.werkstatt);
    ASSERT_GT(u, 0);
    EXPECT_TRUE(engine.uni[u].reserved);
    EXPECT_EQ(engine.uni[u].scene, "TISCHLER_1");
    EXPECT_TRUE(engine.loaded.empty());
    // A reserved universe is not an interior yet: until the scene is loaded the answer stays -1.
    EXPECT_EQ(init_InnenUniversum(town.werkstatt), -1);
    EXPECT_EQ(init_EnsureBuildingScene(zweite), u);     // one universe per category

    // Figures living there: one at the origin, one elsewhere.
    engine.figuren.push_back({u, {0.1f, 0, -0.2f}, false});
    engine.figuren.push_back({u, {3, 0, 3}, false});
    engine.figuren.push_back({0, {0, 0, 0}, false});     // town figures stay untouched

    // Loading goes by prototype, not by building. It takes the universe reserved above, fills it,
    // drops the reservation, sets the figures down again and returns to the universe selected
    // before.
    init_LoadGebaeudeScene(town.werkstatt->prot);
    ASSERT_EQ(engine.loaded.size(), 1u);
    EXPECT_EQ(engine.loaded[0], "scenes/*gb_TISCHLER_1.ed3");
    EXPECT_FALSE(engine.uni[u].reserved);
    EXPECT_EQ(+engine.uni[u].superMaps, 1);
    // The figure stood at (0.1, 0, -0.2). Being that close to the origin counts as having no
    // place, so it gets the entrance's x of 5.
    EXPECT_EQ(+engine.figuren[0].pos[0], 5.0f);           // moved to the entrance
    EXPECT_EQ(+engine.figuren[1].pos[0], 3.0f);           // set again where it stood
    EXPECT_EQ(+engine.figuren[1].placed, 1);
    EXPECT_EQ(+engine.figuren[2].placed, 0);
    EXPECT_EQ(+engine.current, 0);                        // the previous universe again
    EXPECT_EQ(init_InnenUniversum(zweite), u);
    // The model asks through this hook and must get the same universe as a direct call.
    EXPECT_EQ(gm_Hooks.innenUniversum(town.werkstatt), u);
    // The scene's nodes were bound.
    bool holz = false;
    // Only nodes of the interior count, as the binding has to come from the load itself.
    for (const FakeNode& n : engine.nodes)
        holz |= n.universe == u && n.binding == ((1 << 24) | PW_HOLZ);
    EXPECT_TRUE(holz);

    // Loading again does nothing; the current location loads at once.
    init_LoadGebaeudeScene(zweite->prot);
    EXPECT_EQ(engine.loaded.size(), 1u);
    engine.scenes["scenes/*gb_MARKTPLATZ.ed3"] = {"dummy_EINGANG"};
    // Makes the market the current location. That is the whole difference to the workshop above,
    // which was only reserved.
    init_OrtGebaeude = town.markt->id;
    int m = init_EnsureBuildingScene(town.markt);
    EXPECT_GT(m, 0);
    EXPECT_NE(m, u);
    EXPECT_FALSE(engine.uni[m].reserved);
    EXPECT_EQ(engine.loaded.back(), "scenes/*gb_MARKTPLATZ.ed3");

    init_FreeScenes();
    // The slot of the category and the universe both have to be given up; a slot left behind would
    // point to an emptied universe.
    EXPECT_EQ(init_GebaeudeSzene[gm_GebKategorie(PW_G_TISCHLER)], -1);
    EXPECT_FALSE(engine.uni[u].used);
    EXPECT_EQ(+engine.freedSuperMaps, 64 + 1);
}

TEST_F(SceneBind, ObjectScenesAndNoFreeUniverse)
{
    ObjektInst* karren = town.karren;
    // The cart is not the current location, so its scene is only reserved, and asking again must
    // give the same universe instead of taking a second one.
    int u = init_EnsureObjectScene(karren);
    EXPECT_GT(u, 0);
    EXPECT_EQ(engine.uni[u].scene, "KARREN_klein");
    EXPECT_EQ(init_EnsureObjectScene(karren), u);

    // A scene file that cannot be loaded leaves the slot unset.
    init_OrtObjekt = -1;
    // The test has registered no scene, so the load fails after the path was noted.
    init_LoadObjektScene(PW_HOLZ);
    EXPECT_EQ(engine.loaded.back(), "scenes/*ob_HOLZ.ed3");
    EXPECT_EQ(init_ObjektSzene[PW_HOLZ], -1);

    // With every universe used, freeUniverse answers -1, and both the load and the reservation
    // have to stop there and leave the category's slot at -1.
    for (auto& x : engine.uni)
        x.used = true;
    cmt_TakeLog();
    init_LoadGebaeudeScene(PW_G_SCHMIEDE);
    EXPECT_TRUE(cmt_LogHas("init_LoadGebaeudeScene:Could not find a free universe..."));
    EXPECT_EQ(init_EnsureBuildingScene(town.schmiede), -1);
    EXPECT_EQ(init_GebaeudeSzene[gm_GebKategorie(PW_G_SCHMIEDE)], -1);
}

// The screen and the clock around an interior load: the clock stands still from before
// the fade to after the load, a game scene on screen goes black and the load shows its
// bar; without a free universe the clock runs on again.
TEST_F(SceneBind, AnInteriorLoadStopsTheClockAndCoversTheScreen)
{
    // Static because the hooks below cannot capture. Each hook appends a word, so the string shows
    // the order of the steps and not just their number.
    static std::string s_steps;
    static bool s_shown;
    engine.scenes["scenes/*ob_HOLZ.ed3"] = {"raum"};
    // In the last case the fade comes although nothing is loaded, since the screen goes black
    // before a universe is looked for.
    const struct {
        bool shown, full;
        const char* steps;
    } cases[] = {
        {true, false, "pause fade50 bar:scenes/*ob_HOLZ.ed3 load resume "},
        {false, false, "pause load resume "},
        {true, true, "pause fade50 resume "},
    };
    for (const auto& c : cases) {
        main_SetupHooks = MainSetupHooks{};
        main_SetupHooks.pauseClock = [] { s_steps += "pause "; return true; };
        main_SetupHooks.resumeClock = [] { s_steps += "resume "; };
        main_SetupHooks.gameSceneShown = [] { return s_shown; };
        main_SetupHooks.fadeToBlack = [](int steps) { s_steps += "fade" + std::to_string(steps) + " "; };
        // Hands on to the plain load hook, so a load with a bar leaves "bar" and then "load", and
        // one without a bar leaves "load" alone.
        main_SetupHooks.loadSceneWithProgress = [](const char* path) {
            s_steps += std::string("bar:") + path + " ";
            return d3_ModelHooks.loadScene(path);
        };
        auto plain = d3_ModelHooks.loadScene;
        static bool (*s_plain)(const char*);
        // Keeps the engine's own hook for the logging one that replaces it. A static is needed
        // because the lambda cannot capture plain.
        s_plain = plain;
        d3_ModelHooks.loadScene = [](const char* path) { s_steps += "load "; return s_plain(path); };
        for (auto& x : engine.uni)
            x = FakeEngine::Uni{};
        if (c.full)
            for (auto& x : engine.uni)
                x.used = true;
        // Forgets the scene slots of the round before. Otherwise the second case would find the
        // wood interior loaded and log no step at all.
        init_ResetUniverses();
        s_steps.clear();
        s_shown = c.shown;
        init_OrtObjekt = -1;
        init_LoadObjektScene(PW_HOLZ);
        EXPECT_EQ(s_steps, c.steps);
        EXPECT_EQ(init_ObjektSzene[PW_HOLZ] >= 0, !c.full) << c.steps;
        // A loaded interior is not loaded again: the clock is not touched.
        s_steps.clear();
        init_LoadObjektScene(PW_HOLZ);
        // After a full engine nothing was loaded, so the second call tries again and goes through
        // the same steps.
        EXPECT_EQ(s_steps, c.full ? c.steps : "") << "a second load";
        // Has to be put back in each round: otherwise the next one would save the logging hook as
        // the plain one, and it would call itself without end.
        d3_ModelHooks.loadScene = plain;
    }
    // The hooks write to this test's strings, so they are emptied before another test loads a
    // scene.
    main_SetupHooks = MainSetupHooks{};
}

} // namespace
