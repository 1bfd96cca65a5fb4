// Locations and seasons over a small stand-in scene: the purchase script and its
// contact node, the ambient sound nodes, the "no_" nodes, the floor detail, the
// season's floor layers, the character limit and the animation table.
#include <cstring>
#include <string>
#include <vector>

#include "characters/ch_town_hooks.h"
#include "tests/townlife/tl_fixture.h"
#include "town/init_location.h"
#include "town/init_location_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/init_scene.h"

namespace {

struct Node {
    std::string name;
    int type = 0;
    int klasse2 = -1;
    int shown = -1;
    int tree = -1;
};

struct Scene {
    std::vector<Node> nodes;
    std::vector<std::string> layers = std::vector<std::string>(8);
    std::vector<std::string> textures;
    std::vector<std::string> scripts;       // script files that exist
    std::vector<std::string> started;
    std::vector<std::pair<std::string, std::pair<int, int>>> played;    // sample, loops, delay
    std::vector<int> samples;
    int sfx = 1, floorLod = 1, mapWidth = 1024, floorSize = 256, universe = 3;
    uint8_t mode = 0;
    int detail = -1;
    uint16_t present[8];
    int presentCount = 0;
    int32_t local = -1;
} s;

void install()
{
    s = Scene{};
    TownLocHooks& h = town_LocHooks;
    h = TownLocHooks{};
    h.currentUniverse = [] { return s.universe; };
    h.forEach = [](int mask, int (*cb)(uint32_t, void*), void* u) {
        for (size_t i = 0; i < s.nodes.size(); ++i)
            if (((mask & 0x80) && s.nodes[i].type == 1) || ((mask & 0x20) && s.nodes[i].type == 0))
                if (!cb(uint32_t(i + 1), u))
                    return;
    };
    h.find = [](int, const char* name) {
        for (size_t i = 0; i < s.nodes.size(); ++i)
            if (s.nodes[i].name == name)
                return uint32_t(i + 1);
        return uint32_t(0);
    };
    h.name = [](uint32_t n) { return s.nodes[n - 1].name.c_str(); };
    h.type = [](uint32_t n) { return s.nodes[n - 1].type; };
    h.show = [](uint32_t n, int on) { s.nodes[n - 1].shown = on; };
    h.showTree = [](uint32_t n, int on) { s.nodes[n - 1].tree = on; };
    h.setKlasse2 = [](uint32_t n, int v) { s.nodes[n - 1].klasse2 = v; };
    h.size = [](uint32_t) { return 12.7f; };
    h.hasFloor = [] { return true; };
    h.floorSize = [] { return s.floorSize; };
    h.floorMode = [] { return s.mode; };
    h.setFloorMode = [](uint8_t m) { s.mode = m; };
    h.setFloorDetail = [](int level) { s.detail = level; };
    h.floorLayer = [](int i) { return s.layers[i].c_str(); };
    h.setFloorLayer = [](int i, const char* n) { s.layers[i] = n; };
    h.textureExists = [](const char* n) {
        for (const std::string& t : s.textures)
            if (t == n)
                return true;
        return false;
    };
    h.townMapWidth = [] { return s.mapWidth; };
    h.attachSample = [](uint32_t, const char* sample, int, int range) {
        s.played.push_back({sample, {-1, range}});
        return uint32_t(s.played.size());
    };
    h.playSource = [](uint32_t src, int loops, int delay) { s.played[src - 1].second = {loops, delay}; };
    h.playSample = [](const char*, int volume, int) {
        s.samples.push_back(volume);
        return uint32_t(s.samples.size());
    };
    h.fileExists = [](const char* path) {
        for (const std::string& f : s.scripts)
            if (f == path)
                return true;
        return false;
    };
    h.loadScript = [](const char* path) {
        s.started.push_back(path);
        return int32_t(40 + s.started.size());
    };
    h.setting = [](const char*, const char* key, int fallback) {
        if (!std::strcmp(key, "sfx"))
            return s.sfx;
        if (!std::strcmp(key, "floor_lod"))
            return s.floorLod;
        return fallback;
    };
    h.personsPresent = [](int32_t, uint16_t* out, int max) {
        int n = s.presentCount < max ? s.presentCount : max;
        std::memcpy(out, s.present, sizeof(uint16_t) * size_t(n));
        return n;
    };
    h.localPlayerId = [] { return s.local; };
}

class Locations : public TownLife {
protected:
    void SetUp() override
    {
        TownLife::SetUp();
        install();
    }
    void TearDown() override
    {
        town_LocHooks = TownLocHooks{};
        ch_TownHooks = ChTownHooks{};
        init_LeaveLocation();
        TownLife::TearDown();
    }
};

TEST_F(Locations, AShopWithoutContactNodeStartsItsScriptForAVisitorOnly)
{
    // The smithy's master works there; the shop category is 5.
    GebaeudeInst* b = town.schmiede;
    lpGebaeudePROT[b->prot].kategorie = 5;
    Spieler* w = gm_FindPersonByThing(b);
    ASSERT_NE(w, nullptr);
    s.present[0] = w->index;
    s.presentCount = 1;
    ObjektInst* r = gm_FindInBaum(gm_FirstObjekt(b), 247);
    ASSERT_NE(r, nullptr);
    const std::string name = gm_ObjProt(r->prot)->name;
    s.scripts.push_back("x:\\engine\\gfx\\scripts\\locations\\" + name + "\\Einkauf_" + name + ".esc");
    static int32_t roomId;
    roomId = r->id;
    w->hFigur = 5;
    ch_TownHooks.where = [](uint32_t, int* u, int32_t* b, int32_t* room) {
        *u = 3;
        *b = -1;
        *room = roomId;
        return true;
    };
    struct Case {
        bool owner;
        size_t scripts;
    } cases[] = {{false, 1}, {true, 0}};
    for (const Case& k : cases) {
        s.started.clear();
        s.local = k.owner ? SpielerTab[b->nutzer].id : -99;
        init_EnterLocation(b, r);
        EXPECT_EQ(s.started.size(), k.scripts) << (k.owner ? "owner" : "visitor");
        init_LeaveLocation();
    }
    // With a contact node the owner's is hidden, a visitor's shown; both marked 1.
    s.nodes.push_back({"contact_EINKAUF_HOLZ"});
    for (bool owner : {true, false}) {
        s.local = owner ? SpielerTab[b->nutzer].id : -99;
        s.nodes[0] = Node{"contact_EINKAUF_HOLZ"};
        init_EnterLocation(b, r);
        EXPECT_EQ(s.nodes[0].shown, owner ? 0 : 1);
        EXPECT_EQ(s.nodes[0].klasse2, 1);
        init_LeaveLocation();
    }
}

TEST_F(Locations, AmbientSoundNodes)
{
    s.nodes = {{"sfx_wasser_r"}, {"sfx_feuer_l"}, {"sfx_glocke"}, {"fass"}};
    init_EnterLocation(town.werkstatt, nullptr);
    ASSERT_EQ(s.played.size(), 3u);
    EXPECT_EQ(s.played[0].first, "wasser_r");
    EXPECT_EQ(s.played[0].second, std::make_pair(0, 2000));
    EXPECT_EQ(s.played[1].second, std::make_pair(0, 0));
    EXPECT_EQ(s.played[2].second, std::make_pair(1, 0));
    EXPECT_EQ(s.nodes[2].klasse2, 0);
    EXPECT_EQ(s.nodes[3].klasse2, -1);
    init_LeaveLocation();
    s.played.clear();
    s.sfx = 0;
    s.nodes[0].klasse2 = -1;
    init_EnterLocation(town.werkstatt, nullptr);
    EXPECT_TRUE(s.played.empty());
    EXPECT_EQ(s.nodes[0].klasse2, 0) << "set also with the sound off";
    EXPECT_EQ(init_LocationSampleVolume(80), 55);
}

TEST_F(Locations, ANoNodeDisappearsOnceTheRoomHoldsItsPrototype)
{
    GebaeudeInst* b = town.werkstatt;
    const int k = gm_GebKategorie(b->prot);
    init_GebaeudeSzene[k] = int8_t(s.universe);
    const ObjektProt* brett = gm_ObjProt(3);
    ASSERT_NE(brett, nullptr);
    s.nodes = {{std::string("no_ob_") + brett->name}, {"no_ob_GIBTESNICHT"}};
    init_ShowBuildingDetails(b, 253);
    const bool holds = gm_FindInListe(gm_ListOf(b), 3) != nullptr;
    EXPECT_EQ(s.nodes[0].tree, holds ? 0 : 1);
    EXPECT_EQ(s.nodes[1].tree, 1) << "a name no prototype has";
    gm_NewObjekt(b->id, 3, 1);
    init_ShowBuildingDetails(b, 253);
    EXPECT_EQ(s.nodes[0].tree, 0);
    EXPECT_EQ(init_LocationBuildingId(), int32_t(b->id));
    init_ResetUniverses();
}

TEST_F(Locations, CharacterLimitsAndTheAnimationTable)
{
    EXPECT_EQ(init_DetailCharacterLimit(gm_NewGebaeude(1, town.stadt)), 4);
    EXPECT_EQ(init_DetailCharacterLimit(town.werkstatt), 8);
    const LocationAnimRow* none = init_LocationAnimRow(17);
    EXPECT_EQ(none->kategorie, 0);
    EXPECT_STREQ(none->anim[2], "bewegung/gehen");
    EXPECT_STREQ(none->anim[3], "");
    EXPECT_STREQ(init_LocationAnimRow(18)->anim[0], "sitzend/sitz_noise4");
    EXPECT_STREQ(init_LocationAnimRow(19)->anim[15], "sitzend/sitzgespraech7");
    EXPECT_STREQ(init_LocationAnimRow(20)->anim[10], "");
    // Persons working in the building get the row's 16 names.
    GebaeudeInst* b = town.schmiede;
    lpGebaeudePROT[b->prot].kategorie = 17;
    SpielerTab[town.meister].hFigur = 9;
    static int preloaded;
    static std::string third;
    preloaded = 0;
    ch_TownHooks.preloadAnimations = [](uint32_t, int n, const char* const* names) {
        preloaded = n;
        third = names[2];
    };
    init_PreloadLocationAnims(b);
    EXPECT_EQ(preloaded, 16);
    EXPECT_EQ(third, "bewegung/gehen");
}

class Seasons : public Locations {};

TEST_F(Seasons, WinterLayersAndBackInSummer)
{
    s.layers = {"GRAS", "WEG", "", "STEIN", "", "", "", ""};
    s.textures = {"GRAS_SNOW", "WEG_SNOW", "GRAS", "WEG", "STEIN"};
    Jetzt.tag = 3;      // winter
    init_ApplySeasonTextures();
    EXPECT_EQ(s.layers[0], "GRAS_SNOW");
    EXPECT_EQ(s.layers[1], "WEG_SNOW");
    EXPECT_EQ(s.layers[2], "");
    EXPECT_EQ(s.layers[3], "STEIN") << "no snow texture: the base";
    s.layers[3] = "STEIN_SNOW_X";
    s.layers[0] = "GRAS";
    init_ApplySeasonTextures();
    EXPECT_EQ(s.layers[0], "GRAS") << "a layer with _SNOW already: nothing changes";
    s.layers = {"GRAS_SNOW", "WEG_SNOW", "", "STEIN", "", "", "", ""};
    Jetzt.tag = 5;      // summer
    init_ApplySeasonTextures();
    EXPECT_EQ(s.layers[0], "GRAS");
    EXPECT_EQ(s.layers[1], "WEG");
    EXPECT_EQ(s.layers[3], "STEIN");
}

TEST_F(Seasons, FloorDetailCodes)
{
    struct Case {
        int lod, width, size;
        uint8_t mode;
        int level;
    } cases[] = {{0, 1024, 256, 0x10, 2}, {0, 2048, 256, 0x04, 0}, {1, 1024, 256, 0x08, 1},
                 {2, 1024, 256, 0x04, 0}, {0, 1024, 64, 0x04, 0}};
    for (const Case& k : cases) {
        s.universe = 0;
        s.floorLod = k.lod;
        s.mapWidth = k.width;
        s.floorSize = k.size;
        s.mode = 0xE3;
        s.detail = -1;
        init_UpdateLocation(0);
        EXPECT_EQ(s.mode, (0xE3 & ~0x1C) | k.mode) << k.lod << " " << k.width;
        EXPECT_EQ(s.detail, k.level) << k.lod << " " << k.width;
    }
    EXPECT_EQ(init_FloorDetailCode(true, 256, 1024, 7), 0);
    EXPECT_EQ(init_FloorDetailCode(false, 256, 4096, 2), 1);
    EXPECT_EQ(init_FloorDetailCode(false, 64, 4096, 0), 2);
    // Unchanged bits hand the floor nothing unless forced.
    s.detail = -1;
    init_UpdateLocation(0);
    EXPECT_EQ(s.detail, -1);
    init_UpdateLocation(1);
    EXPECT_EQ(s.detail, 0);
}

}  // namespace
