/*
 * Saves and loads scene files and groups, then compares the object tree, lights, floor, events and
 * scene settings with what went in. The fixture feeds bytes to the loader as a memory file and
 * keeps what it wrote to standard error, so a case can check both the universe and the messages.
 * Loading works on global state: the root list between d3_Head and d3_Tail, d3_Work, d3_Universe
 * and the active camera, which is why many cases clear the universe first. Later cases feed cut,
 * oversized and randomly changed files; a refused load must leave the roots as they were and no
 * blocks behind.
 */
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/vfs.h"
#include "tests/d3mesh/mesh_fixture.h"
#include "tests/support/floor_writer.h"
#include "tests/support/scene_writer.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_events.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_scenefile.h"
#include "units/d3/d3_stock.h"

namespace {

// Registered so that there are events to save. The round trip compares their texts and does not
// look at the function.
int handler(void*, int, const char*, int) { return 1; }

class SceneFiles : public D3Mesh {
protected:
    void SetUp() override
    {
        D3Mesh::SetUp();
        put("cube.bgf", bgfw_Build(bgfw_Cube()));
        // The cases search the loader's messages in captured standard error, so the error module
        // is opened again with these outputs.
        err_Open([] {}, nullptr, nullptr, ERR_DEBUGGER | ERR_FILES);
    }
    void TearDown() override
    {
        // The error module is closed and opened with no outputs before the base class tears down,
        // so it is open while that runs.
        err_Close();
        err_Open([] {}, nullptr, nullptr, 0);
        D3Mesh::TearDown();
    }
    // Names the roots in list order. d3_Head and d3_Tail are markers and not objects, so the walk
    // starts behind the one and stops at the other.
    static std::vector<std::string> roots()
    {
        std::vector<std::string> names;
        for (D3SceneObject* o = d3_Head.next; o && o != &d3_Tail; o = o->next) names.push_back(o->name);
        return names;
    }
    // Child lists end in null, unlike the root list, which ends at d3_Tail.
    static std::vector<std::string> children(const D3SceneObject* o)
    {
        std::vector<std::string> names;
        for (const D3SceneObject* c = o->child; c; c = c->next) names.push_back(c->name);
        return names;
    }
    // Loads from memory; the log of the load in log.
    bool load(std::vector<uint8_t> bytes)
    {
        // An empty vector may have no storage to point to, so one zero byte stands in. The vector
        // is this function's own copy and outlives the file opened on it.
        if (bytes.empty()) bytes.push_back(0);
        VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "BRN");
        testing::internal::CaptureStderr();
        const bool ok = d3_LoadScene(nullptr, f, nullptr);
        // The capture is ended before anything else can return, because googletest allows one
        // capture of standard error at a time.
        log = testing::internal::GetCapturedStderr();
        vfs_fclose(f);
        return ok;
    }
    // Reads a group below parent and gives the first object of it, or null if the group is
    // refused. As in load, the messages end up in log.
    D3SceneObject* group(std::vector<uint8_t> bytes, D3SceneObject* parent)
    {
        VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "BRN");
        testing::internal::CaptureStderr();
        D3SceneObject* o = d3_LoadGroup(nullptr, f, parent);
        log = testing::internal::GetCapturedStderr();
        vfs_fclose(f);
        return o;
    }
    // Saves the universe to disk and reads the bytes back. If saved.ed3 is missing or empty the
    // name in capitals is tried, so it does not matter in which case the file was written.
    std::vector<uint8_t> save()
    {
        d3_SaveScene("saved.ed3", nullptr);
        std::vector<uint8_t> b = bytesOfRoot("saved.ed3");
        return b.empty() ? bytesOfRoot("SAVED.ED3") : b;
    }
    // A file that cannot be opened gives an empty vector, which save takes as the sign to try the
    // other name. root is joined directly to the name and so must end in a separator.
    std::vector<uint8_t> bytesOfRoot(const std::string& name)
    {
        FILE* f = std::fopen((root + name).c_str(), "rb");
        std::vector<uint8_t> b;
        if (!f) return b;
        int c;
        while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
        std::fclose(f);
        return b;
    }
    static bool contains(const std::vector<uint8_t>& b, const char* text)
    {
        // The ending zero is part of the search, so tree does not match inside tree_1. It does
        // match at the end of a longer string: door is found in !door.
        const size_t n = std::strlen(text) + 1;
        for (size_t i = 0; i + n <= b.size(); i++)
            if (std::memcmp(b.data() + i, text, n) == 0) return true;
        return false;
    }
    // Searches the whole universe. The leading ! of a hidden object need not be given: a case
    // below finds !door as door.
    static D3SceneObject* find(const char* name) { return d3_FindObjectRef(nullptr, D3M_ALL, nullptr, name); }
    std::string log;
};

// Makes a floor of 16 by 16 from generated maps. The description points into the local maps, which
// end with this function, so the floor must not go on using those pointers.
D3Floor* smallFloor()
{
    FloorMaps m = flw_Terrain(16);
    D3FloorDesc d;
    // Fields not set below are left at zero.
    std::memset(&d, 0, sizeof d);
    std::snprintf(d.name, sizeof d.name, "ground");
    std::snprintf(d.textureName, sizeof d.textureName, "ground_tex");
    d.size = 16;
    d.heights = m.heights.data();
    d.texture = m.texture.data();
    d.cellSize = 10.0f;
    d.heightScale = 0.5f;
    return d3fl_Load(&d);
}

TEST_F(SceneFiles, RoundTripKeepsObjectsLightsFloorAndEvents)
{
    D3Vector pos = {10, 20, 30}, rot = {0.1f, 0.2f, 0.3f};
    D3SceneObject* house = d3_SpawnObject(D3_GROUP, "house");
    d3_LinkObject(house);
    d3_SetPosition(house, &pos);
    d3_SetRotation(house, &rot);
    house->ownerId = 4711;
    house->ownerKind = 1;
    house->pairs[3][1] = {7, 8, 9};
    // Created directly below house, with its mesh found by the name cube. Neither it nor second,
    // which is attached and not linked, may show up among the roots.
    D3SceneObject* cube = d3_CreateObject(house, &pos, &rot, "cube");
    ASSERT_NE(cube, nullptr);
    cube->flagsB |= D3B_SHADOW;
    cube->flagsC |= 0x1c;
    cube->flagsA |= D3A_EXTRAS;
    cube->extra1 = {1, 2, 3};
    D3SceneObject* second = d3_SpawnObject(D3_GROUP, "second");
    d3_AttachObject(house, second);
    D3SceneObject* lamp = d3_SpawnObject(D3_LIGHT, "lamp");
    d3_LinkObject(lamp);
    lamp->extra2 = {150, 0.8f, 2};
    lamp->extra1 = {255, 200, 100};
    // The values in this case sit at scattered indices, such as preset 6 here and fog 2 of preset
    // 4 below, so a record read one place off does not go unnoticed.
    lamp->light->presets[6].radius = 77;
    lamp->light->presets[2].flickerPeriod = 9;
    d3e_RegisterEvent(cube, D3E_TEST, handler, "cube text");
    d3e_RegisterSceneEvent(d3_Universe, D3E_SCENE_ENTER, handler, "enter");
    d3_Work.floor = smallFloor();
    ASSERT_NE(d3_Work.floor, nullptr);
    d3_Work.floor->origin = {-5, -32, 5};
    d3_Work.ambient[1] = 33;
    d3_Work.presets[4].fog[2] = {0x123456, 5, 50};
    // 32 is a value that loading keeps. Something like 100 would come back as 128 in a scene with
    // a floor, and the comparison would fail.
    d3_Universe->sceneValue = 32;
    const std::vector<uint8_t> bytes = save();
    ASSERT_GT(bytes.size(), 100u);

    // Empties the universe and confirms it, so that whatever is found afterwards must come from
    // the file.
    d3_ClearUniverse();
    ASSERT_EQ(find("house"), nullptr);
    ASSERT_TRUE(d3_LoadScene("saved.ed3", nullptr, nullptr));
    EXPECT_EQ(roots(), (std::vector<std::string>{"MegaCam", "house", "lamp"}));
    ASSERT_NE(d3_Work.megaCam, nullptr);
    EXPECT_STREQ(d3_Work.megaCam->name, "MegaCam");
    EXPECT_EQ(d3_ActiveCamera, d3_Work.megaCam);
    D3SceneObject* h = find("house");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(children(h), (std::vector<std::string>{"cube", "second"}));
    EXPECT_EQ(h->ownerId, 4711);
    EXPECT_EQ(h->ownerKind, 1);
    EXPECT_FLOAT_EQ(h->position.z, 30);
    EXPECT_FLOAT_EQ(h->rotation.y, 0.2f);
    EXPECT_FLOAT_EQ(h->pairs[3][1].y, 8);
    // The first child is cube, as the order checked above shows.
    D3SceneObject* c = h->child;
    ASSERT_NE(c->draw, nullptr);
    ASSERT_NE(c->draw->lod[0].stock, nullptr);
    EXPECT_STREQ(c->draw->lod[0].stock->name, "cube");
    EXPECT_TRUE(c->flagsB & D3B_SHADOW);
    EXPECT_EQ(c->flagsC & 0x1c, 0x1c);
    EXPECT_TRUE(c->flagsA & D3A_EXTRAS);
    EXPECT_FLOAT_EQ(c->extra1.z, 3);
    // A child must not carry the root flag after loading, although it came out of the same kind of
    // record as the roots.
    EXPECT_FALSE(c->flagsA & D3A_ROOT);
    ASSERT_NE(c->events, nullptr);
    EXPECT_STREQ(c->events->entries[D3E_TEST].text, "cube text");
    D3SceneObject* l = find("lamp");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->type, D3_LIGHT);
    EXPECT_FLOAT_EQ(l->extra2.x, 150);
    EXPECT_FLOAT_EQ(l->extra1.y, 200);
    EXPECT_FLOAT_EQ(l->light->presets[6].radius, 77);
    EXPECT_EQ(l->light->presets[2].flickerPeriod, 9);
    ASSERT_NE(d3_Work.floor, nullptr);
    EXPECT_EQ(d3_Work.floor->size, 16);
    EXPECT_FLOAT_EQ(d3_Work.floor->origin.y, -32);
    // This is the heightScale given in smallFloor, found again as the length of the floor's y
    // axis.
    EXPECT_FLOAT_EQ(d3_Work.floor->yAxis.y, 0.5f);
    const FloorMaps m = flw_Terrain(16);
    // 256 is 16 * 16, one byte for each height. The terrain is generated anew, so flw_Terrain must
    // give the same map for the same size.
    EXPECT_EQ(std::memcmp(d3_Work.floor->heights, m.heights.data(), 256), 0);
    EXPECT_FLOAT_EQ(d3_Work.ambient[1], 33);
    EXPECT_EQ(d3_Work.presets[4].fog[2].colour, 0x123456u);
    EXPECT_EQ(d3_Universe->sceneValue, 32);
    ASSERT_NE(d3_Universe->events, nullptr);
    EXPECT_STREQ(d3_Universe->events->entries[D3E_SCENE_ENTER].text, "enter");
    EXPECT_TRUE(d3_Universe->loaded);
    // Saved again it gives the same bytes.
    EXPECT_EQ(save(), bytes);
}

TEST_F(SceneFiles, MeshOfALevelIsStoredUnderItsBaseName)
{
    put("tree.bgf", bgfw_Build(bgfw_Tree(false)));
    put("tree_1.bgf", bgfw_Build(bgfw_Tree(true)));
    // Must be set before the object is created, since the level is picked when its mesh is loaded.
    d3io_LODMode = d3io_LOD_LOW;
    D3Vector zero = {0, 0, 0};
    D3SceneObject* t = d3_CreateObject(nullptr, &zero, &zero, "tree");
    ASSERT_NE(t, nullptr);
    ASSERT_STREQ(t->draw->lod[0].stock->name, "tree_1");
    const std::vector<uint8_t> bytes = save();
    EXPECT_TRUE(contains(bytes, "tree"));
    EXPECT_FALSE(contains(bytes, "tree_1"));
    d3_ClearUniverse();
    // Switching the mode between saving and loading shows that the file does not fix the level:
    // the same bytes now lead to the full mesh.
    d3io_LODMode = d3io_LOD_HIGH;
    ASSERT_TRUE(load(bytes));
    D3SceneObject* back = find("tree");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->draw, nullptr);
    EXPECT_STREQ(back->draw->lod[0].stock->name, "tree");
}

TEST_F(SceneFiles, HiddenObjectKeepsItsBangAndUnsavedRootsGivePlaceholders)
{
    D3Vector zero = {0, 0, 0};
    D3SceneObject* door = d3_CreateObject(nullptr, &zero, &zero, "cube");
    std::snprintf(door->name, sizeof door->name, "!door");
    // Hiding changes type to D3_HIDDEN and keeps the former one in realType. Both are expected
    // again after loading.
    d3_ShowObject(door, 0);
    D3SceneObject* unsaved = d3_SpawnObject(D3_GROUP, "unsaved");
    d3_LinkObject(unsaved);
    // A root that is not saved but has a saved child cannot simply be dropped, or kept would lose
    // its parent. A hidden placeholder takes its place.
    unsaved->flagsA &= ~D3A_SAVED;
    d3_AttachObject(unsaved, d3_SpawnObject(D3_GROUP, "kept"));
    // Neither bare nor its child is saved, so nothing of them reaches the file and no second
    // placeholder appears.
    D3SceneObject* bare = d3_SpawnObject(D3_GROUP, "bare");
    d3_LinkObject(bare);
    bare->flagsA &= ~D3A_SAVED;
    D3SceneObject* gone = d3_SpawnObject(D3_GROUP, "gone");
    d3_AttachObject(bare, gone);
    gone->flagsA &= ~D3A_SAVED;
    const std::vector<uint8_t> bytes = save();
    EXPECT_TRUE(contains(bytes, "door"));
    // The check for door would also succeed on a stored !door, so both checks are needed to show
    // that the mark is left out of the name.
    EXPECT_FALSE(contains(bytes, "!door"));
    d3_ClearUniverse();
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(roots(), (std::vector<std::string>{"MegaCam", "!door", d3_PlaceholderName}));
    D3SceneObject* d = find("door");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "!door");
    EXPECT_EQ(d->type, D3_HIDDEN);
    EXPECT_EQ(d->realType, D3_MESH);
    // The last root is the one before d3_Tail, here the placeholder. It is not marked as saved
    // itself, just like the root it replaces.
    D3SceneObject* p = d3_Tail.prev;
    EXPECT_EQ(p->type, D3_HIDDEN);
    EXPECT_FALSE(p->flagsA & D3A_SAVED);
    EXPECT_EQ(children(p), std::vector<std::string>{"kept"});
    EXPECT_EQ(find("gone"), nullptr);
}

TEST_F(SceneFiles, GroupsHangUnderTheParentInFileOrder)
{
    D3SceneObject* parent = d3_SpawnObject(D3_GROUP, "parent");
    d3_LinkObject(parent);
    std::vector<SwObject> three(3);
    three[0].name = "a";
    three[1].name = "b";
    three[2].name = "c";
    three[1].type = 4;
    three[1].meshes = {"cube"};
    three[2].children.resize(2);
    three[2].children[0].name = "c1";
    three[2].children[1].name = "c2";
    // Three objects are hung below parent, but the result is just the first of them. The others
    // are reached through the child list.
    D3SceneObject* first = group(scw_Group(three, 980156603), parent);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "a");
    EXPECT_EQ(children(parent), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(children(find("c")), (std::vector<std::string>{"c1", "c2"}));
    ASSERT_NE(find("b")->draw, nullptr);
    // Before 980156590 a group holds one record and no count.
    D3SceneObject* old = group(scw_Group({three[0]}, 980156589), parent);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(children(parent), (std::vector<std::string>{"a", "b", "c", "a"}));
    // The first four bytes are the version word. One that is not known gives null and adds
    // nothing.
    EXPECT_EQ(group({1, 2, 3, 4, 0, 0, 0, 0}, parent), nullptr);
}

TEST_F(SceneFiles, OlderVersionsReadTheFieldsTheyHave)
{
    SwScene s;
    s.version = 980156581;
    // The presets get 10 to 16, so each slot can be told from its neighbours.
    for (int p = 0; p < 7; p++) s.presetAmbient[p][0] = float(10 + p);
    SwObject lamp;
    lamp.name = "lamp";
    // Type numbers depend on the version: here 5 gives an object with a light record, while
    // fullScene uses 7 for its lamp.
    lamp.type = 5;
    lamp.light.radius = 40;
    s.roots = {lamp};
    ASSERT_TRUE(load(scw_Scene(s)));
    for (int p = 0; p < 6; p++) EXPECT_FLOAT_EQ(d3_Work.presets[p].ambient[0], float(10 + p)) << p;
    // This version holds six presets, so the 16 meant for the seventh does not come through. That
    // slot takes the scene's general ambient colour instead, and its second colour is 0.
    EXPECT_FLOAT_EQ(d3_Work.presets[6].ambient[0], s.ambient[0]);
    EXPECT_FLOAT_EQ(d3_Work.presets[6].second[0], 0.0f);
    // Six slots read, the seventh copies the sixth.
    D3SceneObject* l = find("lamp");
    ASSERT_NE(l, nullptr);
    EXPECT_FLOAT_EQ(l->light->presets[5].radius, 45);
    EXPECT_FLOAT_EQ(l->light->presets[6].radius, 45);
    EXPECT_EQ(d3_Universe->sceneValue, 64);     // no scene value before 980156599, no floor

    // Old type numbers: 2 is a camera, 3 and 4 meshes, above 8 a group.
    SwScene old;
    old.version = 980156450;
    old.camera = "cam";
    for (auto [name, type] : {std::pair{"cam", 2}, {"m3", 3}, {"m4", 4}, {"g9", 9}}) {
        SwObject o;
        o.name = name;
        o.type = type;
        old.roots.push_back(o);
    }
    d3_ClearUniverse();
    ASSERT_TRUE(load(scw_Scene(old)));
    EXPECT_EQ(find("cam")->type, D3_CAMERA);
    EXPECT_EQ(find("m3")->type, D3_MESH);
    EXPECT_EQ(find("m4")->type, D3_MESH);
    EXPECT_EQ(find("g9")->type, D3_GROUP);
    // The camera is found by the name stored in the scene, here cam, and does not have to be
    // called MegaCam.
    EXPECT_EQ(d3_Work.megaCam, find("cam"));
}

TEST_F(SceneFiles, SceneValueIsAWalkGridSize)
{
    // 16 and 256 are kept as stored. The others are replaced, not rounded, and the floor decides
    // by what: 64 without one, 128 with one. So -64 becomes 128 in a scene with a floor, and 512
    // becomes 64 in one without.
    const struct {
        int32_t stored;
        bool floor;
        int32_t expected;
    } cases[] = {{0, false, 64}, {0, true, 128}, {16, false, 16}, {256, true, 256},
                 {100, true, 128}, {8, false, 64}, {512, false, 64}, {-64, true, 128}};
    for (const auto& c : cases) {
        // Clears away the floor of the case before, which would otherwise spoil the check for a
        // scene without one.
        d3_ClearUniverse();
        SwScene s;
        s.sceneValue = c.stored;
        s.withFloor = c.floor;
        s.floor.name = "ground";
        s.floor.n = 8;
        // 64 entries of height 64: the count has to be n * n, which is 8 * 8.
        s.floor.heights.assign(64, 64);
        s.floor.textureName = "ground_tex";
        s.floor.texture.assign(64, 0);
        ASSERT_TRUE(load(scw_Scene(s))) << c.stored << log;
        EXPECT_EQ(d3_Universe->sceneValue, c.expected) << c.stored;
        EXPECT_EQ(d3_Work.floor != nullptr, c.floor);
    }
}

// A scene with a floor, water regions, a tree of objects and events, as the fuzz loop and
// the bad-input table take it apart.
SwScene fullScene()
{
    SwScene s;
    s.withFloor = true;
    s.floor.name = "ground";
    s.floor.n = 8;
    s.floor.heights.assign(64, 70);
    s.floor.textureName = "ground_tex";
    s.floor.texture.assign(64, 1);
    s.floor.regions = 2;
    SwObject house;
    house.name = "house";
    house.events = {{"TEST", "x"}};
    house.children.resize(3);
    house.children[0].name = "a";
    house.children[0].type = 4;
    house.children[0].meshes = {"cube"};
    house.children[1].name = "lamp";
    house.children[1].type = 7;
    house.children[2].name = "b";
    // An object that is not saved but has a child, so that the reader also meets this form below
    // the top level.
    house.children[2].saved = false;
    house.children[2].children.resize(1);
    house.children[2].children[0].name = "bb";
    SwObject cam;
    cam.name = "MegaCam";
    cam.type = 3;
    // The cases below reach the house as roots[1] and its mesh as children[0], so this order has
    // to stay.
    s.roots = {cam, house};
    s.events = {{"SCENE_ENTER", "in"}};
    return s;
}

TEST_F(SceneFiles, BadFilesAreRefusedAndLeaveTheUniverseAsItWas)
{
    const std::vector<uint8_t> full = scw_Scene(fullScene());
    // Once read whole, so that the meshes and textures it names are cached.
    ASSERT_TRUE(load(full)) << log;
    d3_ClearUniverse();
    // An object that was there before the loads. A refused file must neither remove it nor add
    // others beside it.
    D3SceneObject* keep = d3_SpawnObject(D3_GROUP, "keep");
    d3_LinkObject(keep);
    const std::vector<std::string> before = roots();
    // Counted after the first load has filled the caches and keep exists, so a higher count later
    // means that a refused load left something behind.
    const int blocks = liveBlocks();

    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // The cuts fall just behind the version word, in the early fields, in the middle and near the
    // end, so reading stops in different parts of the file.
    for (size_t cut : {size_t(5), size_t(8), size_t(40), size_t(200), full.size() / 2, full.size() - 30,
                       full.size() - 17})
        cases.push_back({"truncated", std::vector<uint8_t>(full.begin(), full.begin() + long(cut))});
    SwScene huge = fullScene();
    // Announces more than two thousand million roots where two follow. The reader must fail when
    // the data runs out, without trusting the number.
    huge.rootCount = 0x7fffffff;
    cases.push_back({"huge root count", scw_Scene(huge)});
    SwScene deep = fullScene();
    // Ten levels beyond the limit, with an otherwise whole file, so the nesting is the reason for
    // the refusal.
    deep.roots.push_back(scw_Chain(D3SF_MAX_DEPTH + 10));
    cases.push_back({"deep nesting", scw_Scene(deep)});
    SwScene odd = fullScene();
    odd.floor.n = 12;
    // Both maps get the full 12 * 12 = 144 entries, so the data fits and the size itself is what
    // gets refused.
    odd.floor.heights.assign(144, 64);
    odd.floor.texture.assign(144, 0);
    cases.push_back({"floor N 12", scw_Scene(odd)});
    SwScene wide = fullScene();
    wide.floor.elementSize = 16;
    cases.push_back({"floor element size", scw_Scene(wide)});
    SwScene many = fullScene();
    many.floor.regions = 255;
    cases.push_back({"255 regions", scw_Scene(many)});
    SwScene tooMany = fullScene();
    tooMany.roots[1].children[0].meshes = {"cube", "cube", "cube", "cube"};
    tooMany.version = 980156579;
    cases.push_back({"four levels", scw_Scene(tooMany)});
    cases.push_back({"events cut", std::vector<uint8_t>(full.begin(), full.end() - 5)});

    for (const Case& c : cases) {
        EXPECT_FALSE(load(c.bytes)) << c.why;
        // Each refusal has to say why in the log; a bare false is not enough.
        EXPECT_NE(log.find("scene file:"), std::string::npos) << c.why << ": no log line: " << log;
        EXPECT_EQ(roots(), before) << c.why;
        EXPECT_EQ(d3_Work.floor, nullptr) << c.why;
        // Holds in two ways: both are null, or both are the same living camera. A pointer left to
        // a camera that was freed with the refused scene fails here.
        EXPECT_EQ(d3_Work.megaCam, find("MegaCam")) << c.why;
        // Objects, floor and events read before the failure must all be given back.
        EXPECT_EQ(liveBlocks(), blocks) << c.why << ": blocks left behind";
    }
    // A foreign version word gives 0 without a message; an old scene is read as nothing.
    EXPECT_FALSE(load({0x78, 0x56, 0x34, 0x12}));
    SwScene ancient;
    ancient.version = 980156420;
    // The result is true although no object was read, so a caller learns that the scene was too
    // old from the message alone.
    EXPECT_TRUE(load(scw_Scene(ancient)));
    EXPECT_NE(log.find("Scene too old... Sorry!"), std::string::npos) << log;
    EXPECT_EQ(roots(), before);
    // Bad groups. (The old scene above made the shadow super map of a universe without floor.)
    const int groupBlocks = liveBlocks();
    D3SceneObject* parent = keep;
    // The house with its three children serves as a single root, so the cuts also fall within
    // nested objects.
    std::vector<uint8_t> g = scw_Group({fullScene().roots[1]}, 980156603);
    for (size_t cut : {size_t(6), size_t(20), g.size() - 3}) {
        EXPECT_EQ(group(std::vector<uint8_t>(g.begin(), g.begin() + long(cut)), parent), nullptr) << cut;
        // Objects read before the cut must not stay hanging below the parent.
        EXPECT_EQ(parent->child, nullptr) << cut;
    }
    std::vector<uint8_t> hugeGroup = g;
    // Bytes 4 to 7 hold the object count behind the four-byte version word. Lowest byte first they
    // now read 0x7fffffff.
    hugeGroup[4] = hugeGroup[5] = hugeGroup[6] = 0xff;
    hugeGroup[7] = 0x7f;
    EXPECT_EQ(group(hugeGroup, parent), nullptr);
    EXPECT_EQ(group(scw_Group({scw_Chain(D3SF_MAX_DEPTH + 2)}, 980156603), parent), nullptr);
    EXPECT_EQ(parent->child, nullptr);
    EXPECT_EQ(liveBlocks(), groupBlocks);
    // Unknown types are read without a type part: the file goes on.
    for (int32_t type : {9, 99, -3}) {
        SwScene s;
        SwObject o;
        o.name = "odd";
        o.type = type;
        // This root follows the odd one. It can be read only if the reader takes exactly the right
        // number of bytes for the unknown type before it.
        SwObject after;
        after.name = "after";
        s.roots = {o, after};
        ASSERT_TRUE(load(scw_Scene(s))) << type << log;
        EXPECT_NE(log.find("Unkown Object-Type in rd_object()!"), std::string::npos) << type;
        EXPECT_EQ(find("odd")->type, D3_GROUP);
        ASSERT_NE(find("after"), nullptr);
        // Removes both, so the lookups for the next type cannot meet objects of this round.
        d3_RemoveObject(find("odd"));
        d3_RemoveObject(find("after"));
    }
}

TEST_F(SceneFiles, MutatedScenesNeverCrash)
{
    const std::vector<uint8_t> full = scw_Scene(fullScene());
    ASSERT_TRUE(load(full)) << log;
    // The fixed seed makes each run change the same bytes, so a failing round can be repeated.
    std::mt19937 rng(20261215);
    for (int round = 0; round < 400; round++) {
        d3_ClearUniverse();
        std::vector<uint8_t> b = full;
        // Between 1 and 6 changes to a fresh copy of the whole file.
        const int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; e++) {
            // Starts behind the version word. A changed version would be refused at once and the
            // rest of the reader would not be reached.
            const size_t at = 4 + rng() % (b.size() - 4);
            switch (rng() % 4) {
            case 0: b[at] = uint8_t(rng()); break;
            case 1: b[at] ^= uint8_t(1u << (rng() % 8)); break;
            case 2: b[at] = 0xff; break;
            default: b.resize(at); break;
            }
            // After a cut at 4 no byte is left to change, and the next round would divide by
            // b.size() - 4, which is 0.
            if (b.size() <= 4) break;
        }
        // The result is not checked, because some changes still leave a valid file. What counts is
        // that the loader returns and that the root list is linked correctly both ways.
        load(b);
        // Whatever was read is a whole tree.
        for (D3SceneObject* o = d3_Head.next; o && o != &d3_Tail; o = o->next) ASSERT_EQ(o->next->prev, o);
    }
}

}  // namespace

namespace {

// Whether a camera is one of the universe's live objects.
bool isLive(const D3SceneObject* camera)
{
    bool found = false;
    // The walk passes a single user pointer, so the camera looked for and the place for the answer
    // travel together as a pair.
    std::pair<const D3SceneObject*, bool*> want(camera, &found);
    d3_ForEachObject(nullptr, nullptr, D3M_ALL,
                     [](D3SceneObject* o, void* u) -> int8_t {
                         auto* w = static_cast<std::pair<const D3SceneObject*, bool*>*>(u);
                         // Compares addresses and does not read the camera, so the question may be
                         // asked about one that has already been freed.
                         if (o == w->first) *w->second = true;
                         return 1;
                     },
                     &want);
    return found;
}

} // namespace

TEST_F(SceneFiles, ASceneWithoutItsCameraLeavesNoActiveCameraBehind)
{
    SwScene withCam;
    withCam.camera = "MegaCam";
    SwObject cam;
    cam.name = "MegaCam";
    cam.type = 3;
    SwObject house;
    house.name = "house";
    house.type = 2;
    withCam.roots = {cam, house};
    // In neither round does the second scene hold an object with the name it gives for its camera.
    for (const char* camera : {"", "Elsewhere"}) {
        d3_ClearUniverse();
        ASSERT_TRUE(load(scw_Scene(withCam))) << log;
        ASSERT_NE(d3_Work.megaCam, nullptr);
        ASSERT_EQ(d3_ActiveCamera, d3_Work.megaCam);
        SwScene without;
        without.camera = camera;
        without.roots = {house};
        // The universe is not cleared between the two scenes, so this load itself has to let go of
        // the camera of the first.
        ASSERT_TRUE(load(scw_Scene(without))) << log;
        EXPECT_EQ(d3_Work.megaCam, nullptr) << "camera '" << camera << "'";
        // Both outcomes are accepted: no active camera, or one that is among the living objects.
        // An address left from the first scene is neither.
        EXPECT_TRUE(d3_ActiveCamera == nullptr || isLive(d3_ActiveCamera))
            << "camera '" << camera << "': the active camera was freed";
    }
}
