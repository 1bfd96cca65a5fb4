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
#include "world/hooks/sv_model_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/init_scene.h"

namespace {

// Stands for one object of the scene. The hooks hand out its index plus 1 as its handle, since 0
// means not found. A klasse2, shown, tree or bound still at -1 was not touched by the code under
// test.
struct Node {
    std::string name;
    int type = 0;
    int klasse2 = -1;
    int shown = -1;
    int tree = -1;
    int prot = 0;           // bound object prototype, 0 unbound
    int32_t bound = -1;
};

// What the hooks read and what they record sits in one global, because a hook is a plain function
// pointer and its lambda cannot capture. install() starts it afresh for each test.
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
    float zoom = -5.0f, camPos[3] = {}, camRotY = 0.0f;
    std::vector<int> notified, marked;
    bool switched = false;
    std::vector<std::vector<int>> effects;
    std::vector<std::pair<int, int>> shownChars;
    int32_t building = -1;
} s;

void install()
{
    s = Scene{};
    TownLocHooks& h = town_LocHooks;
    h = TownLocHooks{};
    h.currentUniverse = [] { return s.universe; };
    // Bit 0x80 picks nodes of type 1 and bit 0x20 those of type 0. A callback that returns 0 ends
    // the walk.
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
    // Notes -1 and the range at first; playSource() then overwrites both with loops and delay, so
    // an entry still starting with -1 was attached but not started.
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
    h.bindingKind = [](uint32_t n) { return s.nodes[n - 1].prot ? int(LOC_KIND_OBJEKT) : int(LOC_NO_KIND); };
    h.boundProt = [](uint32_t n) { return s.nodes[n - 1].prot; };
    h.setBound = [](uint32_t n, int32_t id) { s.nodes[n - 1].bound = id; };
    h.setCameraZoom = [](float z) { s.zoom = z; };
    h.setCameraView = [](const float pos[3], float rotY) {
        std::memcpy(s.camPos, pos, sizeof s.camPos);
        s.camRotY = rotY;
    };
    h.notifyUniverse = [](int code) { s.notified.push_back(code); };
    h.universeSwitched = [] { return s.switched; };
    h.markUsedTextures = [](int flag) { s.marked.push_back(flag); };
    // The fractions make the cut to whole numbers visible: the effect test expects 10 for 10.7 and
    // -2 for -2.2, so the cut goes toward zero.
    h.groundPoint = [](uint32_t, float p[3], float* height) {
        p[0] = 10.7f;
        p[1] = -2.2f;
        p[2] = 3.9f;
        *height = 20.9f;
        return true;
    };
    h.runUpgradeEffect = [](int x, int y, int z, int height, int h15, uint32_t node) {
        s.effects.push_back({x, y, z, height, h15, int(node)});
    };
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
        // The hooks are cleared before the location is left, so leaving has to work without a
        // scene. It still comes before the base class takes the town down.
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
    // The folder and the file both carry the name of the room's prototype, and the fileExists hook
    // compares the whole path, so every separator and letter counts.
    s.scripts.push_back("x:\\engine\\gfx\\scripts\\locations\\" + name + "\\Einkauf_" + name + ".esc");
    static int32_t roomId;
    roomId = r->id;
    // The master gets a figure handle, and the where hook puts that figure in universe 3, the
    // scene's current one, and in this very room.
    w->hFigur = 5;
    ch_TownHooks.where = [](uint32_t, int* u, int32_t* b, int32_t* room) {
        *u = 3;
        *b = -1;
        *room = roomId;
        return true;
    };
    // A visitor starts the script, the person using the building does not. The id -99 stands for a
    // local player who is not that person.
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
        // A new node for each pass, so the values of the owner's visit cannot answer for the
        // visitor's.
        s.nodes[0] = Node{"contact_EINKAUF_HOLZ"};
        init_EnterLocation(b, r);
        EXPECT_EQ(s.nodes[0].shown, owner ? 0 : 1);
        EXPECT_EQ(s.nodes[0].klasse2, 1);
        init_LeaveLocation();
    }
}

TEST_F(Locations, AmbientSoundNodes)
{
    // The ending chooses the playback: _r gives 0 loops and a delay of 2000, _l gives 0 and 0, a
    // name without either gives 1 and 0. The sample's name is the node's without sfx_, ending
    // included; a node without sfx_ is left alone.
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
    // Set back by hand, so the 0 below must come from this second visit.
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
    // The detail view looks up the scene of the building's category; pointing that entry at the
    // current universe makes this scene count as the building's.
    init_GebaeudeSzene[k] = int8_t(s.universe);
    const ObjektProt* brett = gm_ObjProt(3);
    ASSERT_NE(brett, nullptr);
    s.nodes = {{std::string("no_ob_") + brett->name}, {"no_ob_GIBTESNICHT"}};
    init_ShowBuildingDetails(b, 253);
    // The workshop may hold prototype 3 from the start, so the first check follows what is there;
    // after gm_NewObjekt the node has to vanish in any case.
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
    // A category without a row of its own gets the default row, whose category is 0. Slots not in
    // use hold an empty string, not null, so they can be read like the others.
    const LocationAnimRow* none = init_LocationAnimRow(17);
    EXPECT_EQ(none->kategorie, 0);
    EXPECT_STREQ(none->anim[2], "bewegung/gehen");
    EXPECT_STREQ(none->anim[3], "");
    EXPECT_STREQ(init_LocationAnimRow(18)->anim[0], "sitzend/sitz_noise4");
    EXPECT_STREQ(init_LocationAnimRow(19)->anim[15], "sitzend/sitzgespraech7");
    EXPECT_STREQ(init_LocationAnimRow(20)->anim[10], "");
    // Persons working in the building get the row's 16 names.
    GebaeudeInst* b = town.schmiede;
    // Category 17 leads to the default row tested above, so the third name must be bewegung/gehen.
    // The hook copies that name into a string, as the list need not outlive the call. All 16 are
    // passed on, empty ones too.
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
    // STEIN has no _SNOW texture in the list below, and the empty slots have no name to extend, so
    // both must pass through winter unchanged.
    s.layers = {"GRAS", "WEG", "", "STEIN", "", "", "", ""};
    s.textures = {"GRAS_SNOW", "WEG_SNOW", "GRAS", "WEG", "STEIN"};
    Jetzt.tag = 3;      // winter
    init_ApplySeasonTextures();
    EXPECT_EQ(s.layers[0], "GRAS_SNOW");
    EXPECT_EQ(s.layers[1], "WEG_SNOW");
    EXPECT_EQ(s.layers[2], "");
    EXPECT_EQ(s.layers[3], "STEIN") << "no snow texture: the base";
    // One layer with _SNOW stops the whole change: layer 0 stays GRAS although GRAS_SNOW exists. A
    // second call in the same winter thus cannot add the ending twice.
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
    // Levels 0, 1 and 2 set the bits 0x04, 0x08 and 0x10. In universe 0 the level is 2 less the
    // setting, but a map 2048 wide or a floor of 64 gives 0 even at setting 0.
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
        // Every bit is set except the three that hold the level, so level 2 must give 0xF3 and a
        // loss among the other bits would show.
        s.mode = 0xE3;
        s.detail = -1;
        init_UpdateLocation(0);
        EXPECT_EQ(s.mode, (0xE3 & ~0x1C) | k.mode) << k.lod << " " << k.width;
        EXPECT_EQ(s.detail, k.level) << k.lod << " " << k.width;
    }
    EXPECT_EQ(init_FloorDetailCode(true, 256, 1024, 7), 0);
    // With false as the first argument neither 4096 nor 64 brings the result down to 0: 2 gives 1
    // and 0 gives 2.
    EXPECT_EQ(init_FloorDetailCode(false, 256, 4096, 2), 1);
    EXPECT_EQ(init_FloorDetailCode(false, 64, 4096, 0), 2);
    // Unchanged bits hand the floor nothing unless forced.
    s.detail = -1;
    // The scene is still that of the last row, whose bit 0x04 is already in place, so only the
    // forced call hands the floor its level 0.
    init_UpdateLocation(0);
    EXPECT_EQ(s.detail, -1);
    init_UpdateLocation(1);
    EXPECT_EQ(s.detail, 0);
}

TEST_F(Seasons, ReturningToTheTownRestoresTheSavedViewAndNotifiesTheUniverse)
{
    Spieler& me = SpielerTab[town.spieler];
    s.local = me.id;
    SpielerExtra* x = gm_GetSpielerExtra(&me);
    ASSERT_NE(x, nullptr);
    s.universe = 0;
    // Nothing saved yet: the default zoom.
    x->kameraZoom = -1.0f;
    init_SetSeason();
    EXPECT_FLOAT_EQ(s.zoom, 0.33f);
    EXPECT_EQ(s.notified, std::vector<int>{4});
    EXPECT_EQ(s.marked, std::vector<int>{1}) << "no universe switch: flag 1";
    // A saved view: position, zoom and the second component of the rotation.
    const float pos[3] = {100.0f, 50.0f, -20.0f}, rot[3] = {0.1f, 2.5f, 0.3f};
    x->kameraZoom = 0.75f;
    std::memcpy(x->kamera1, pos, sizeof pos);
    std::memcpy(x->kamera2, rot, sizeof rot);
    s.switched = true;
    init_SetSeason();
    EXPECT_FLOAT_EQ(s.zoom, 0.75f);
    EXPECT_FLOAT_EQ(s.camPos[0], 100.0f);
    EXPECT_FLOAT_EQ(s.camPos[2], -20.0f);
    EXPECT_FLOAT_EQ(s.camRotY, 2.5f);
    EXPECT_EQ(s.marked.back(), 0) << "after a universe switch: flag 0";
    EXPECT_EQ(init_LocationPlaceId(), 0);
    // Inside a building nothing happens.
    s.universe = 3;
    s.zoom = -5.0f;
    init_SetSeason();
    EXPECT_FLOAT_EQ(s.zoom, -5.0f);
    EXPECT_EQ(s.notified.size(), 2u);
}

TEST_F(Locations, TheDetailViewPlaysTheUpgradeEffectAndSortsEveryCharacter)
{
    GebaeudeInst* b = town.werkstatt;
    init_GebaeudeSzene[gm_GebKategorie(b->prot)] = int8_t(s.universe);
    ObjektInst* o = gm_FirstObjekt(b);
    while (o && (gm_ObjArt(o->prot) == 2 || gm_ObjArt(o->prot) == 6 || gm_ObjArt(o->prot) == 29 ||
                 gm_ObjArt(o->prot) == 33))
        o = gm_NextObjekt(o);
    ASSERT_NE(o, nullptr) << "an object of the workshop that is not a room";
    // The flag 0x80 makes the object count as upgraded. Its prototype on a node of type 1 lets the
    // detail view bind the two and play the effect there.
    o->flags |= 0x80;
    s.nodes = {{"moebel"}};
    s.nodes[0].type = 1;
    s.nodes[0].prot = o->prot;
    // Characters: 700 in the building, 701 elsewhere in its universe, 702 in the town.
    ch_TownHooks.setVisible = [](uint32_t c, int on) { s.shownChars.push_back({int(c), on}); };
    // Returning false outside 700 to 702 means there is no such character, so the view finds just
    // these three.
    ch_TownHooks.where = [](uint32_t c, int* u, int32_t* bid, int32_t* room) {
        if (c < 700 || c > 702)
            return false;
        *u = c == 702 ? 0 : s.universe;
        *bid = c == 700 ? s.building : -1;
        *room = -1;
        return true;
    };
    s.building = b->id;
    init_ShowBuildingDetails(b, 253);
    ASSERT_EQ(s.effects.size(), 1u) << "the effect over the upgraded object";
    // The ground point and the height of 20.9 are cut to whole numbers. 31 fits one and a half
    // times the uncut height, 31.35; from 20 it would be 30. The last 1 is the node's handle.
    EXPECT_EQ(s.effects[0], (std::vector<int>{10, -2, 3, 20, 31, 1}));
    EXPECT_EQ(s.nodes[0].bound, int32_t(o->id));
    // The comparison covers the order too. Character 702 is in universe 0 and gets no call at all,
    // neither to show nor to hide it.
    const std::vector<std::pair<int, int>> want = {{700, 1}, {701, 0}};
    EXPECT_EQ(s.shownChars, want) << "characters of the universe by their place; others untouched";
}

TEST_F(Locations, ARoomNodeIsMarkedByTheLocalPlayersRights)
{
    GebaeudeInst* b = town.werkstatt;
    init_GebaeudeSzene[gm_GebKategorie(b->prot)] = int8_t(s.universe);
    ObjektInst* room = gm_FirstObjekt(b);
    while (room && gm_ObjArt(room->prot) != 2 && gm_ObjArt(room->prot) != 6)
        room = gm_NextObjekt(room);
    ASSERT_NE(room, nullptr) << "a room of the workshop";
    static int32_t shown;
    shown = b->id;
    // With the building shown from inside, the player gets 1 and the rival leaves the node as it
    // was, at -1. Without an interior the rival's node gets 0.
    struct Case {
        bool interior;
        uint16_t who;
        int klasse2;
    } cases[] = {{true, town.spieler, 1}, {true, town.rivale, -1}, {false, town.rivale, 0}};
    for (const Case& k : cases) {
        // Both lambdas return int32_t, so they convert to the same function pointer type, which
        // the conditional operator needs here.
        sv_ModelHooks.shownBuilding = k.interior ? [](int which) { return which == 1 ? shown : -1; }
                                                 : [](int) { return int32_t(-1); };
        s.local = SpielerTab[k.who].id;
        // A fresh node brings klasse2 back to -1; otherwise the second case would see the 1 of the
        // first.
        s.nodes = {{"raum"}};
        s.nodes[0].type = 1;    // outside the gate walk, which marks every node it meets
        s.nodes[0].prot = room->prot;
        init_ShowBuildingDetails(b, 253);
        EXPECT_EQ(s.nodes[0].klasse2, k.klasse2) << "interior " << k.interior << ", person " << k.who;
    }
    // TearDown of Locations names other hook tables, so this one is cleared here.
    sv_ModelHooks = SvModelHooks{};
}

}  // namespace
