// The scenes scenes/<NAME>.ed3 from scenes/<NAME>.layout, the building groups
// gebaeude/<NAME>.ogr from groups/<NAME>.layout, and the town start files
// gamedata/cities/<Town>.CTY and .NET made by the world set-up itself: the town scene
// loaded into the engine on the null device, the town built through loop-back commands
// and written as a short savegame.
#include "tools/demodata/dd_parts.h"
#include "tools/demodata/dd_startfiles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/random.h"
#include "base/vfs.h"
#include "tools/demodata/dd_source.h"
#include "politics/core/amt_table.h"
#include "tools/writers/scene_writer.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_fastload.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_stock.h"
#include "characters/d3_model_bind.h"
#include "world/hooks/d3_model_hooks.h"
#include "units/d3/d3_scenedir.h"
#include "units/d3/d3_scenefile.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/f3_bind.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/init_stadt.h"
#include "world/save/ls_file.h"
#include "world/save/ls_hooks.h"
#include "world/save/ls_scene_section.h"

namespace {

// The names of the generated building prototypes, in capitals.
std::set<std::string> buildingNames(const std::string& outDir)
{
    // This is the table dd_WriteTables writes, so the tables must be generated before the scenes.
    // The file is a plain run of records, and a rest shorter than one record is ignored.
    const std::string bytes = dd_ReadText(outDir, "data/A_Geb.dat");
    std::set<std::string> out;
    for (size_t off = 0; off + sizeof(GebaeudeProt) <= bytes.size(); off += sizeof(GebaeudeProt)) {
        GebaeudeProt r;
        // Copied out because the string's bytes need not be aligned for the record type.
        std::memcpy(&r, bytes.data() + off, sizeof r);
        // strnlen stops at the end of the field, so a name without a terminator is not read past
        // it.
        std::string n(r.name, strnlen(r.name, sizeof r.name));
        for (char& c : n)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Numbers without a prototype have records with an empty name.
        if (!n.empty())
            out.insert(n);
    }
    return out;
}

// A scene's "gb_<prototype>" groups become buildings: each must name a building prototype
// ("gb_KONTOR_<town>" stands for a neighbour's trading post).
void checkBuildingGroups(const std::string& dataDir, const std::string& file, const std::set<std::string>& known)
{
    for (const DdLine& l : dd_ReadSource(dataDir, file)) {
        // words[1] is the object's name and words[2] its type. Shorter lines are skipped here, as
        // readLayout refuses them afterwards.
        if (l.words.size() < 3 || l.words[0] != "object" || l.words[2] != "group")
            continue;
        std::string n = l.words[1];
        for (char& c : n)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The search for KONTOR starts behind the three-character prefix, and a match anywhere in
        // the rest exempts the group from the check.
        if (n.rfind("GB_", 0) != 0 || n.find("KONTOR", 3) != std::string::npos)
            continue;
        // Both sides are in capitals by now, so "gb_Markt" is looked up as "MARKT" whatever the
        // spelling in the table.
        if (!known.count(n.substr(3)))
            l.fail("'" + l.words[1] + "' names no building prototype");
    }
}

// The layouts of scenes/, by name, sorted.
std::vector<std::string> layouts(const std::string& dataDir, const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code the constructor does not throw: a folder that cannot be opened gives an
    // empty loop, and the error is reported below.
    for (const auto& e : std::filesystem::directory_iterator(dataDir + "/" + folder, ec))
        if (e.path().extension() == ".layout")
            names.push_back(e.path().stem().string());
    if (ec)
        throw DdError(folder + ":0: " + ec.message());
    // Directory order is unspecified; sorting makes each run process and report the layouts in the
    // same order.
    std::sort(names.begin(), names.end());
    return names;
}

// Reads one layout in two stages. The source lines first fill the scene's settings and a flat list
// of objects, where parents are plain numbers; the flat list is then folded into trees, whose tops
// become scene.roots. It serves both scenes and building groups, and leaves it to the caller to
// refuse a floor in a group.
SwScene readLayout(const std::string& dataDir, const std::string& folder, const std::string& name)
{
    const std::string file = folder + "/" + name + ".layout";
    SwScene scene;
    scene.camera = "MegaCam";
    // Every object in a flat list; parent numbers point back into it.
    std::vector<SwObject> flat;
    // parents[i] belongs to flat[i] and counts from 1, so 0 can stand for an object without a
    // parent.
    std::vector<long> parents;
    for (const DdLine& l : dd_ReadSource(dataDir, file)) {
        const std::string& op = l.words.at(0);
        if (op == "floor") {
            l.only_keys({"scale", "origin"});
            if (l.words.size() != 4 || scene.withFloor)
                l.fail("expected one floor: floor NAME N CELL [scale=PERCENT] [origin=X,Y,Z]");
            SwFloor& f = scene.floor;
            f.name = l.words[1];
            f.textureName = f.name + "_tex";
            f.n = int32_t(l.number_at(2, 8, 256));
            // n & (n - 1) clears the lowest set bit, which leaves 0 only for a power of two: 64 &
            // 63 is 0, but 96 & 95 is 64.
            if (f.n & (f.n - 1))
                l.fail("the floor's size must be a power of two");
            f.cell = float(l.number_at(3, 1, 1000));
            // The source gives whole percent, so scale=150 is stored as 1.5.
            f.scale = float(l.key("scale", 100, 1, 10000)) / 100.0f;
            const std::vector<long> o = l.list("origin", -100000, 100000);
            if (!o.empty() && o.size() != 3)
                l.fail("origin takes three numbers");
            for (size_t i = 0; i < o.size(); i++)
                f.origin[i] = float(o[i]);
            // Cells that no paint line covers keep height 64 and the first layer.
            f.heights.assign(size_t(f.n) * size_t(f.n), 64);
            f.texture.assign(size_t(f.n) * size_t(f.n), 0);
            scene.withFloor = true;
            continue;
        }
        if (op == "light") {
            // The scene's light environment, for every phase of the day alike.
            l.only_keys({});
            if (l.words.size() != 9)
                l.fail("expected: light AMBIENT_R G B FOG_R G B FOG_START FOG_END");
            for (int i = 0; i < 3; i++)
                scene.ambient[i] = float(l.number_at(1 + size_t(i), 0, 255));
            uint32_t fog = 0;
            // Red ends up in the highest of the three bytes: 16 32 48 becomes 0x102030.
            for (int i = 0; i < 3; i++)
                fog = (fog << 8) | uint32_t(l.number_at(4 + size_t(i), 0, 255));
            scene.fogColour = fog;
            scene.fogStart = float(l.number_at(7, 0, 1000000));
            // The end must lie at least 1 beyond the start, so the fog range is never empty or
            // reversed.
            scene.fogEnd = float(l.number_at(8, long(scene.fogStart) + 1, 1000000));
            scene.presetsFromScene = true;
            continue;
        }
        if (op == "layers") {
            l.only_keys({});
            if (!scene.withFloor || l.words.size() < 2 || l.words.size() > 9)
                l.fail("expected after the floor: layers NAME ... (one to eight)");
            // A second layers line replaces the names, but cells painted before it keep their
            // layer numbers.
            scene.floor.layers.assign(l.words.begin() + 1, l.words.end());
            continue;
        }
        if (op == "paint") {
            l.only_keys({"layer", "height", "water"});
            SwFloor& f = scene.floor;
            if (!scene.withFloor || l.words.size() != 5)
                l.fail("expected after the floor: paint COLUMN0 ROW0 COLUMN1 ROW1 layer= height= [water=]");
            const long c0 = l.number_at(1, 0, f.n - 1), r0 = l.number_at(2, 0, f.n - 1);
            // The first corner is the lower limit for the second, so the rectangle includes both
            // corners and holds at least one cell. Corners given the wrong way round are refused,
            // not swapped.
            const long c1 = l.number_at(3, c0, f.n - 1), r1 = l.number_at(4, r0, f.n - 1);
            // -1 marks a missing key. The upper limit is the last layer named so far, so a layers
            // line has to come before the first paint line: without one the range is 0..-1 and no
            // layer passes.
            const long layer = l.key("layer", -1, 0, long(f.layers.size()) - 1);
            const long height = l.key("height", -1, 0, 255), water = l.key("water", 0, 0, 255);
            if (layer < 0 || height < 0)
                l.fail("paint needs layer= and height=");
            // The water map is made only when a paint line first asks for water, so a dry floor
            // has none. Cells painted earlier start at 0.
            if (water && f.water.empty()) {
                f.water.assign(size_t(f.n) * size_t(f.n), 0);
                f.regions = 1;
            }
            for (long r = r0; r <= r1; r++)
                for (long c = c0; c <= c1; c++) {
                    // Cells lie row by row: on a floor of 64, row 2 and column 3 is cell 2 * 64 +
                    // 3 = 131.
                    const size_t at = size_t(r) * size_t(f.n) + size_t(c);
                    f.texture[at] = uint8_t(layer);
                    f.heights[at] = uint8_t(height);
                    // Once the map exists, a paint line without water= writes 0 and so dries the
                    // cells it covers. Later lines win over earlier ones where they overlap.
                    if (!f.water.empty())
                        f.water[at] = uint8_t(water);
                }
            continue;
        }
        if (op != "object")
            l.fail("unknown command '" + op + "'");
        l.only_keys({"parent", "rot", "pitch", "mesh", "view0", "view1", "view2", "view3", "view4", "view5", "radius",
                     "colour", "intensity"});
        if (l.words.size() != 6)
            l.fail("expected: object NAME TYPE X Y Z [parent=N] [rot=DEGREES] [pitch=DEGREES] [mesh=NAME]"
                   " [view0=X,Y,Z,PITCH,ROT] ... [view5=...] [radius=N] [colour=R,G,B intensity=N]");
        SwObject o;
        o.name = l.words[1];
        if (o.name.empty() || o.name.size() > 63)
            l.fail("name '" + o.name + "' must have 1 to 63 characters");
        const std::string& type = l.words[2];
        const auto mesh = l.keys.find("mesh");
        if (type == "group")
            o.type = 2;
        else if (type == "point")
            o.type = 0;
        else if (type == "camera")
            o.type = 3;
        else if (type == "mesh")
            o.type = 4;
        else if (type == "sun")
            o.type = 7;
        else
            l.fail("type '" + type + "' is not one of group, point, camera, mesh, sun");
        // The two sides are compared as truth values, so this catches a mesh object without mesh=
        // as well as mesh= on any other type. It also makes sure that the iterator used below is
        // valid.
        if ((o.type == 4) != (mesh != l.keys.end()))
            l.fail("a mesh object and only a mesh object names its mesh=");
        if (o.type == 4)
            o.meshes.push_back(mesh->second);
        for (int i = 0; i < 3; i++)
            o.position[i] = float(l.number_at(3 + size_t(i), -100000, 100000));
        constexpr float kRadians = 3.14159265f / 180.0f;
        // Angles are whole degrees in the source and radians in the scene: pitch=90 becomes about
        // 1.5708.
        o.rotation[0] = float(l.key("pitch", 0, -90, 90)) * kRadians;
        o.rotation[1] = float(l.key("rot", 0, -360, 360)) * kRadians;
        // A camera's stored views: a position and the pitch and turn there. An interior's
        // camera: 0 the start, 1 to 4 the views left, right, up and down, 5 the visitor's.
        for (int v = 0; v < 6; v++) {
            const std::string key = "view" + std::to_string(v);
            // A view not given comes back as an empty list and leaves its pair as it was.
            const std::vector<long> view = l.list(key.c_str(), -100000, 100000);
            if (view.empty())
                continue;
            if (o.type != 3 || view.size() != 5)
                l.fail(key + " belongs to a camera and takes five numbers: X,Y,Z,PITCH,ROT");
            // Index 0 of the pair takes the position and index 1 the angles, with pitch first and
            // turn second, the order used in o.rotation.
            for (int i = 0; i < 3; i++)
                o.pairs[v][0][i] = float(view[size_t(i)]);
            o.pairs[v][1][0] = float(view[3]) * kRadians;
            o.pairs[v][1][1] = float(view[4]) * kRadians;
        }
        // A point that the pointer can rest on (a room gate): the radius it is picked within.
        if (l.keys.count("radius")) {
            if (o.type != 0)
                l.fail("radius= belongs to a point");
            // The key is known to be present, so the default of 0 is not used and the radius is at
            // least 1.
            o.radius = float(l.key("radius", 0, 1, 1000));
        }
        // A sun: a directed light shining along its +z axis (turned by pitch and rot),
        // alike in every phase of the day.
        const bool lightKeys = l.keys.count("colour") || l.keys.count("intensity");
        if (lightKeys && o.type != 7)
            l.fail("colour= and intensity= belong to a sun");
        if (o.type == 7) {
            // The scene reader makes a light's kind from its name's first letter.
            if (o.name[0] != 'p')
                l.fail("a sun's name begins with 'p' (the mark of a directed light)");
            const std::vector<long> colour = l.list("colour", 0, 255);
            if (!colour.empty() && colour.size() != 3)
                l.fail("colour takes three numbers: R,G,B");
            // Without colour= the loop does not run and the light keeps the colour it was created
            // with.
            for (size_t i = 0; i < colour.size(); i++)
                o.light.colour[i] = float(colour[i]);
            o.light.intensity = float(l.key("intensity", 255, 0, 100000));
            o.light.radius = 100000.0f;
            for (int i = 0; i < 3; i++) {
                // The light carries its own copy of the object's place and angles, so this has to
                // come after both have been read.
                o.light.position[i] = o.position[i];
                o.light.rotation[i] = o.rotation[i];
            }
        }
        // The limit is the number of objects read so far, so a parent always stands earlier in the
        // source than its children. That rules out loops and objects that are their own parent,
        // and the tree building below relies on it. parent=1 means flat[0].
        const long parent = l.key("parent", 0, 0, long(flat.size()));
        if (parent > 0 && flat[size_t(parent - 1)].type == 0)
            l.fail("parent " + std::to_string(parent) + " is a point");
        if (parent == 0 && o.type == 0)
            l.fail("a point needs a parent");
        flat.push_back(o);
        parents.push_back(parent);
    }
    if (flat.empty())
        throw DdError(file + ":0: no objects");
    // Children hang below their parents, built from the last object back.
    for (size_t i = flat.size(); i-- > 0;)
        if (parents[i] > 0) {
            // Children are copied by value, so an object must have its own children before it is
            // copied into its parent. Going backwards ensures this, since children have higher
            // numbers than their parents; a forward pass would lose the grandchildren.
            auto& kids = flat[size_t(parents[i] - 1)].children;
            // Inserting at the front undoes the backward order: of children 2 and 3, number 3 goes
            // in first and 2 is then put before it.
            kids.insert(kids.begin(), flat[i]);
        }
    // Roots are copied only after all children are in place, and in source order.
    for (size_t i = 0; i < flat.size(); i++)
        if (parents[i] == 0)
            scene.roots.push_back(flat[i]);
    return scene;
}

// Opening the chunk is the test; the file is closed at once and only the answer is kept.
bool hasFastChunk(const std::string& path)
{
    VfsFile* f = d3io_OpenFastChunk(path.c_str());
    if (f)
        vfs_fclose(f);
    return f != nullptr;
}

// Brings the model, the town universe, the command session, the clock and the offices back to a
// fixed starting state. It leaves the tables, the engine and the file system open, so it can run
// between two start files.
void resetModel()
{
    gm_ClearGebaeude();
    gm_ClearObjekte();
    gm_ClearSpieler();
    ls_BauplatzAnzahl = 0;
    ls_StadtPerson = nullptr;
    d3_SelectUniverse(0, 1);
    d3_ClearUniverse();
    cm_SetNoConnection();
    // Assigning a fresh table drops every hook set since the last reset.
    cm_Hook = cm_HookTable{};
    cm_ResetSessionState();
    cm_ClearSenderPersons();
    const int32_t none[3] = {-1, -1, -1};
    cm_SetPlaceholders(none);
    Jetzt = GameTime{};
    cm_Reset();
    init_Spiel = InitSpiel{};
    amt_Init();
    // The fixed seed gives each start file the same random sequence. It is set last, so that
    // nothing drawn during the reset can shift that sequence.
    rnd_Seed(39);
}

} // namespace


namespace {
// What has to last from dd_OpenWorld to dd_CloseWorld. There is one such world per process,
// because the engine, the model and the hooks behind it are global too.
struct World {
    bool open = false;
    // Held here because init_SetGfxPath is given a pointer into it, which has to stay valid while
    // the world is open.
    std::string gfxPath;
    // The savegame sections found when the world was opened, to be put back on closing.
    LsSection offices{}, scene{};
} s_world;
} // namespace

bool dd_OpenWorld(const std::string& outDir, std::string* error)
{
    // Opening twice closes the first world, so the sections saved below are the caller's and not
    // the ones installed here.
    if (s_world.open)
        dd_CloseWorld();
    World& w = s_world;
    // The memory table is opened once and left open: others in the process use it too.
    void* probe = m_alloc_debug(1, "dd:probe");
    // An allocation that succeeds shows that the table is already open. dd_CloseWorld accordingly
    // does not close it.
    if (probe)
        m_free(probe);
    else
        m_Init(48000);
    if (gm_Init((outDir + "/data/").c_str()) != GM_INIT_OK) {
        *error = "tables/buildings.txt:0: the generated tables do not load";
        return false;
    }
    // The braces zero every setting, so only those that need another value are listed.
    D3Settings s{};
    s.d3_screen_res_x = 640;
    s.d3_screen_res_y = 480;
    s.d3_screen_res_depth = 16;
    s.d3d_windowed = 1;
    s.d3_max_polys = 64000;
    s.d3_max_textures = 64;
    s.d3_max_mipmaps = 8;
    s.d3d_z_buffer_depth = 32;
    s.shadowSize = 32;
    s.d3_window_width = 640.0f;
    s.d3_window_height = 480.0f;
    s.d3_window_near_z = 4.0f;
    s.d3_window_far_z = 12000.0f;
    s.d3_window_viewdistance = 512.0f;
    if (d3_Init(&s, nullptr, nullptr) != 1) {
        *error = "scenes:0: the 3D engine does not start";
        // The tables were loaded before the engine, so they have to be released on this way out.
        // dd_CloseWorld would not do it, as open is still false.
        gm_Exit();
        return false;
    }
    d3_CreateCameras();
    d3mb_Install();
    vfs_init(outDir.c_str(), VFS_MODE_KEEPCASE);
    // The game's data folders: meshes below objects/, textures below textures/.
    d3_SetSceneDir("objects/");
    ts_SetTextureDir("textures/");
    w.gfxPath = outDir + "/";
    init_SetGfxPath(w.gfxPath.c_str());
    // Both sections must be saved before the install calls below, which replace them.
    w.offices = ls_Hooks.section[LS_SEC_AEMTER];
    w.scene = ls_Hooks.section[LS_SEC_SCENE];
    // The game's own offices and scene sections, as the program installs them.
    amt_InstallSaveSection();
    ls_InstallSceneSection();
    // Set only once every step has succeeded; after a failed opening dd_CloseWorld therefore does
    // nothing.
    w.open = true;
    dd_ResetWorld();
    return true;
}

// Does not check whether the world is open: callers may use it only between dd_OpenWorld and
// dd_CloseWorld.
void dd_ResetWorld()
{
    resetModel();
}

void dd_CloseWorld()
{
    World& w = s_world;
    // Makes a second call, or one after a failed opening, harmless.
    if (!w.open)
        return;
    ls_Hooks.section[LS_SEC_AEMTER] = w.offices;
    ls_Hooks.section[LS_SEC_SCENE] = w.scene;
    gm_ClearGebaeude();
    gm_ClearObjekte();
    gm_ClearSpieler();
    ls_StadtPerson = nullptr;
    // The path is withdrawn before the string it points into is destroyed with the old World
    // below.
    init_SetGfxPath(nullptr);
    vfs_exit(0);
    d3_Exit();
    d3mb_Remove();
    gm_Exit();
    // Clears open and the saved sections, so the next dd_OpenWorld starts afresh.
    w = World{};
}

// Works in three steps: groups and scenes are packed from their layouts, towns without a scene get
// their model's, and then the world is opened to make both start files of each town. The output
// folder must already hold the generated tables, the towns' .ini files and the meshes, because all
// of them are read back from there.
void dd_WriteStartFiles(const std::string& dataDir, const std::string& outDir)
{
    std::vector<std::string> towns;
    // Building groups: gebaeude/<NAME>.ogr from groups/<NAME>.layout (no floor).
    for (const std::string& name : layouts(dataDir, "groups")) {
        const SwScene group = readLayout(dataDir, "groups", name);
        if (group.withFloor)
            throw DdError("groups/" + name + ".layout:0: a group has no floor");
        dd_WriteFile(outDir, "gebaeude/" + name + ".ogr", scw_Group(group.roots, group.version));
    }
    const std::set<std::string> buildings = buildingNames(outDir);
    for (const std::string& name : layouts(dataDir, "scenes")) {
        checkBuildingGroups(dataDir, "scenes/" + name + ".layout", buildings);
        const auto bytes = scw_Scene(readLayout(dataDir, "scenes", name));
        dd_WriteFile(outDir, "scenes/" + name + ".ed3", bytes);
        // rfind with position 0 tests only the beginning. "stadt_" has six characters, so
        // "stadt_X" is the scene of town X; other scenes need no start files.
        if (name.rfind("stadt_", 0) != 0)
            continue;
        const std::string town = name.substr(6);
        if (!std::filesystem::exists(outDir + "/gamedata/cities/" + town + ".ini"))
            throw DdError("scenes/" + name + ".layout:0: no towns/" + town + ".ini for it");
        towns.push_back(town);
    }
    // A town made after a model town plays in the model's scene.
    for (const auto& [town, model] : dd_TownModels(dataDir)) {
        // A town with a layout of its own keeps it, even when it names a model.
        if (std::find(towns.begin(), towns.end(), town) != towns.end())
            continue;
        if (std::find(towns.begin(), towns.end(), model) == towns.end())
            throw DdError("towns/" + town + ".ini:0: its model " + model + " has no scenes/stadt_" + model + ".layout");
        // The scene is copied from the model's finished file, which the loop above has already
        // written.
        dd_WriteFile(outDir, "scenes/stadt_" + town + ".ed3", dd_ReadText(outDir, "scenes/stadt_" + model + ".ed3"));
        towns.push_back(town);
    }
    // Without towns the engine is not started, and the meshes get no fast-load chunks either.
    if (towns.empty())
        return;
    std::string error;
    if (!dd_OpenWorld(outDir, &error))
        throw DdError(error);
    // Every mesh gets its fast-load chunk now, so that the game never writes into the set.
    std::vector<std::string> meshes;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(outDir + "/objects", ec))
        if (e.path().extension() == ".bgf")
            meshes.push_back(e.path().stem().string());
    std::sort(meshes.begin(), meshes.end());
    for (const std::string& m : meshes) {
        const char* found = d3io_FindFile(m.c_str(), ".bgf");
        const std::string path = found ? found : "";
        // A mesh that already has its chunk is left alone, so only new meshes are converted when
        // the set is generated again.
        if (path.empty() || (!hasFastChunk(path) && !d3io_AddFLChunk(path.c_str(), d3io_IsStaticMesh(path.c_str())))) {
            // The world is closed before each throw from here on; otherwise its hooks and sections
            // would stay installed after the error.
            dd_CloseWorld();
            throw DdError("meshes/meshes.txt:0: mesh " + m + " does not convert");
        }
    }
    for (const std::string& town : towns)
        for (bool network : {false, true}) {
            // Each file starts from the same empty state, so its content does not depend on the
            // towns made before it.
            dd_ResetWorld();
            if (init_MakeStartFile(town.c_str(), network) != 0) {
                dd_CloseWorld();
                throw DdError("scenes/stadt_" + town + ".layout:0: the start file " + town +
                              (network ? ".NET" : ".CTY") + " could not be made");
            }
        }
    dd_CloseWorld();
}
