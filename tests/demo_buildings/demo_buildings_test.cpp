// Every kind of building of the demo set: in the generated town or placeable on a
// building place of its size, its group loading with its door and named parts, the
// interiors the game enters with the contact points and things their rooms look up;
// the figures' animations and the carters' carts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/base_io/log_capture.h"
#include "tools/demodata/dd_startfiles.h"
#include "units/d3/d3_animfile.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_scenefile.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_transform.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/init_scene.h"
#include "world/init_stadt.h"
#include "world/rd_roads.h"
#include "world/save/ls_file.h"

namespace fs = std::filesystem;

namespace {

const std::string kBuildingSet = OST_DEMO_DATA;

// The building places and the prototypes that may stand on them.
struct PlotKind {
    const char* kind;
    std::vector<int> prototypes;
};
const PlotKind kPlots[] = {
    {"bk_BRUNNEN", {8, 9, 10}},
    {"bk_GEFAENGNIS", {17, 18, 19}},
    {"bk_HANDWERK", {11, 12, 13, 14, 15, 16, 23, 24, 25, 26, 27, 28, 41, 42, 43, 47, 48, 49, 50, 51, 52, 33, 34, 35,
                     72, 73, 74, 81, 82, 83, 78, 79, 80}},
    {"bk_KIRCHE_KL", {20}},
    {"bk_KIRCHE_GR", {22, 21}},
    {"bk_RATHAUS", {36, 37, 38}},
    {"bk_STADTWACHE", {44, 45, 46}},
    {"bk_WIRTSHAUS_GR", {53, 54, 55}},
    {"bk_WOHNSITZ_KL", {4, 5, 1, 2, 3}},
    {"bk_WOHNSITZ_GR", {6, 7}},
    {"bk_ZUNFTHAUS", {56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67}},
    {"bk_STATUEN", {84, 85, 86}},
    {"bk_DOMIZIL", {75, 76, 77}},
};

const char* plotOf(int prototype)
{
    for (const PlotKind& p : kPlots)
        if (std::find(p.prototypes.begin(), p.prototypes.end(), prototype) != p.prototypes.end())
            return p.kind;
    return nullptr;
}

// The scene objects the handlers register or search by name (points and meshes, the
// look-up's type mask), by the scene they are in.
struct SceneNames {
    const char* scene;              // scenes/<scene>.ed3
    std::vector<const char*> names;
};
const std::vector<const char*> kResidenceWork = {"contact_VERHANDELN", "contact_HANDWERKSKUNST", "contact_BEWEISBUCH",
                                                 "contact_SPIONAGE", "contact_MEISTERPRUEFUNG", "contact_SELBSTMORD"};
const SceneNames kScenes[] = {
    // Residence rooms.
    {"ob_WOHNRAUM", kResidenceWork},
    {"ob_ARBEITSZIMMER", {"contact_SABOTAGE", "contact_VERPRUEGELN", "contact_BEI_NACHT_UND_NEBEL", "contact_BESTECHUNG"}},
    {"ob_STUDIERZIMMER", {"contact_DROHBRIEF", "contact_PAMPHLET", "contact_RHETORIK"}},
    {"ob_WEINKELLER", {"contact_WEINSCHRANK"}},
    {"ob_FESTSAAL", {"contact_FESTGEBEN", "contact_KAMPF", "contact_ANSCHWAERZEN"}},
    {"ob_GEMACH", {"contact_GELIEBTE"}},
    {"ob_LABOR", {"contact_REZEPTBUCH", "contact_PRODUKTION_ALCHIMIST", "contact_ALCHIMISTENVERTRAG", "contact_LAGER"}},
    {"ob_KANONENTURM", {"contact_KANONE"}},
    {"ob_KABINETT", {"contact_VERGIFTEN", "contact_SPIONE_AUSSCHALTEN", "contact_SCHLEICHENDE_LAEHMUNG",
                     "contact_BEWEISE_FAELSCHEN"}},
    // Workshops.
    {"ob_SCHMIEDERAUM", {"contact_EINKAUF", "contact_PRODUKTION_SCHMIEDEN", "ob_MEISTERBRIEF", "ob_PERSONALBUCH",
                         "contact_LAGER", "contact_TRANSPORT"}},
    {"ob_TISCHLERRAUM", {"contact_EINKAUF", "contact_PRODUKTION_TISCHLER"}},
    {"ob_STEINMETZRAUM", {"contact_EINKAUF", "contact_PRODUKTION_STEINMETZ"}},
    {"ob_MISCHRAUM", {"contact_PRODUKTION_MISCHEN", "contact_SAMMELN"}},
    {"ob_PARFUMRAUM", {"contact_PRODUKTION_PARFUMERIE"}},
    {"ob_TEICHRAUM", {"ob_FLIEGENGLAS", "ob_TERRARIUM", "ob_TEICH"}},
    {"ob_BRAUEREI", {"contact_PRODUKTION_BRAUEN"}},
    {"ob_SCHNEIDERSTUBE", {"contact_PLAUSCH", "contact_PRODUKTION_SCHNEIDER", "contact_ROHSTOFFE_SUCHEN_SCHNEIDER"}},
    // The tavern: the dice, the regulars' table with its four seats, the dark corner.
    {"ob_SCHANKRAUM", {"contact_WUERFELSPIEL", "contact_STAMMTISCH", "ob_STAMMTISCH", "ob_DUNKLE_ECKE",
                       "dummy_STAMMTISCH_SITZ_1", "dummy_STAMMTISCH_SITZ_2", "dummy_STAMMTISCH_SITZ_3",
                       "dummy_STAMMTISCH_SITZ_4"}},
    // Offices and public buildings.
    {"ob_RATSSAAL", {"contact_TAGESORDNUNG", "contact_BEWERBEN"}},
    {"ob_AMTSSTUBE", {"contact_GEB_KAUFEN", "contact_AMT_INFO", "contact_BUERGERRECHT", "ob_GESETZBUCH_STEUERN",
                      "ob_GESETZBUCH_STRAFRECHT", "ob_GESETZBUCH_VERFASSUNG"}},
    {"ob_SCHATZKAMMER", {"ob_STADTKASSE"}},
    {"ob_ZUNFTSAAL", {"contact_ZUNFTLEVEL1", "contact_ZUNFTLEVEL2", "contact_ZUNFTLEVEL3"}},
    {"ob_ZUNFTSTUBE", {"contact_ZUNFTLEVEL2"}},
    {"ob_ZUNFTKAMMER", {"ob_ZUNFTKASSE"}},
    {"ob_KIRCHENSCHIFF", {"contact_PREDIGT", "ob_WEIHWASSERBECKEN", "ob_SPENDENKAESTCHEN", "contact_TOP5"}},
    {"ob_KIRCHENSCHIFF_GROSS", {"contact_PREDIGT", "ob_WEIHWASSERBECKEN", "ob_KIRCHE_BEICHTSTUHLRAUM"}},
    {"ob_ABLASSRAUM", {"contact_ABLASS"}},
    {"ob_BEICHTSTUHL", {"contact_BEICHTE"}},
    {"ob_SCHREIBSTUBE", {"contact_PRODUKTION_SCHREIBEN", "contact_LAGER", "contact_TRANSPORT", "ob_MEISTERBRIEF"}},
    {"ob_KERKERWACHE", {"ob_KERKERPLAN", "contact_BESTECHEN"}},
    {"ob_ZELLE", {"contact_BESTECHEN", "dummy_EINGANG_ZELLE"}},
    {"ob_KERKERGANG", {"dummy_EINGANG_ZELLE"}},
    {"ob_DIEBESRAUM", {"contact_EINBRUCH", "contact_GEBAEUDE_AUSSPIONIEREN", "contact_ANGRIFF",
                       "contact_TASCHENDIEBSTAHL", "ob_INFORMATIONSPERGAMENT"}},
    {"ob_DIEBESLAGER", {"contact_LAGER", "contact_TRANSPORT", "contact_AUSRUESTEN"}},
    {"ob_DIEBESSCHULE", {"ob_ZIELSCHEIBE", "contact_REGENERATION"}},
    {"ob_VERLIES", {"contact_ENTFUEHREN", "contact_LOESEGELD", "contact_AUSBRECHEN", "dummy_EINGANG_ZELLE"}},
    {"ob_LEERER_RAUM", {"contact_NACHT"}},
    {"ob_WACHSTUBE", {"contact_PATROL", "ob_WACHPLAN", "ob_ZOLLKASSE", "ob_ZOLLKASSE_MIT_GEHEIMFACH"}},
    {"ob_WACHLAGER", {"contact_LAGER", "contact_AUSRUESTEN", "contact_TRANSPORT"}},
    {"ob_WACHTRAINING", {"ob_ZIELSCHEIBE", "contact_REGENERATION"}},
    {"ob_GELDSTUBE", {"contact_GELDWECHSEL", "contact_KREDITE", "contact_MEISTERBRIEF", "contact_VERMOEGENSUEBERSICHT"}},
    // The trading office's map table with the camera place and the towns' markers.
    {"ob_KARTENRAUM", {"ob_KARTENTISCH", "dummy_Kartentisch_RECHTS_UNTEN", "dummy_LINDENFURT", "dummy_BIRKENAU",
                       "dummy_HOHENWALD", "contact_TRANSPORT", "contact_LAGER", "ob_MEISTERBRIEF"}},
    // Sites.
    {"gb_HOLZBETRIEB", {"contact_EINKAUF_HOLZ", "contact_PRODUKTION_HOLZ", "ob_AUSBAUPLAN", "ob_INFORMATIONEN"}},
    {"gb_STEINBRUCH", {"contact_EINKAUF_STEIN", "contact_SUCHEN_STEIN", "ob_AUSBAUPLAN", "ob_INFORMATIONEN"}},
    {"gb_BERGWERK", {"contact_EINKAUF_METALL", "contact_PRODUKTION_METALL", "contact_SUCHEN_ERZ", "ob_ABBAUSTELLE"}},
    {"gb_RAEUBERLAGER", {"contact_AUF_LAUER_LEGEN", "contact_ANGRIFF", "contact_SCHUTZGELD_ERPRESSEN",
                         "contact_RAUBUEBERFALL", "contact_GELAGE", "ob_STROHPUPPE", "ob_WAFFENSTAENDER"}},
    // The transport office: its carts, its store, the purchase abroad and the sale.
    {"gb_KONTOR", {"contact_TRANSPORT", "contact_LAGER", "FERNEINKAUF", "VERKAUF"}},
    {"gb_FRIEDHOF", {"contact_GRAB_MIETEN", "contact_LIEGEPLAN", "contact_GRAEBER_PFLEGEN", "ob_FRIEDHOFSKAPELLE",
                     "ob_GEHILFENHAUS", "ob_KRYPTA"}},
    {"gb_ZIGEUNERLAGER", {"contact_BETTELN", "contact_PRODUKTION_ZIGEUNER", "ob_ZIGEUNERZELT", "ob_BUEHNE",
                          "ob_WAHRSAGERIN"}},
    // Close-ups of objects opened from a site.
    {"ob_AUSBAUPLAN", {"UPGRADE"}},
    {"ob_MEISTERBRIEF", {"ob_MEISTERBRIEF", "ob_PERSONALBUCH"}},
    {"ob_WAFFENSTAENDER", {"ob_SOELDNERBUCH", "ub_STAENDER_WAFFEN"}},
    {"ob_ABBAUSTELLE", {"contact_ABBAU"}},
    {"ob_INFORMATIONEN", {"contact_INFORMATION"}},
    {"ob_FRIEDHOFSKAPELLE", {"contact_PRODUKTION_FRIEDHOFSKAPELLE", "ob_GEHILFENBUCH"}},
    {"ob_GEHILFENHAUS", {"contact_GEHILFEN_VERBESSERN", "contact_NEBEL_DES_GRAUENS"}},
    {"ob_KRYPTA", {"contact_SEANCE"}},
    {"ob_ZIGEUNERZELT", {"contact_BLUTRACHE", "contact_EHRERBIETUNG", "contact_FLUCH_WIRKEN"}},
    {"ob_BUEHNE", {"contact_THEATERSTUECK"}},
    {"ob_WAHRSAGERIN", {"contact_KARTENSPIEL"}},
};

// Where every scene, a figure and its visitors stand and where carters come in.
const char* const kPlaces[] = {"dummy_EINGANG", "dummy_TRANSPORTER", "dummy_TRANSPORTER_ENTRY", "dummy_STEHPLATZ_01"};

// The object prototypes whose close-up scenes the sites open, and the site prototypes.
const int kObjectScenes[] = {44, 45, 51, 55, 263, 517, 529, 539, 630, 639, 650};
const int kSites[] = {30, 31, 32, 39, 71, 72, 73, 74, 78, 79, 80};

class DemoBuildings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(kBuildingSet + "data/A_Geb.dat")) << "the build's demo data set is missing: " << kBuildingSet;
        logcap_Open();
        std::string error;
        ASSERT_TRUE(dd_OpenWorld(kBuildingSet, &error)) << error;
    }
    void TearDown() override
    {
        init_FreeScenes();
        dd_CloseWorld();
    }
    // The building prototypes of the tables, by number.
    static std::vector<int> buildingPrototypes()
    {
        std::vector<int> out;
        for (int n = 1; n < 256; n++)
            if (const GebaeudeProt* p = gm_GebProt(n); p && p->name[0])
                out.push_back(n);
        return out;
    }
    // The rooms (object kinds 2 and 6) a building prototype is made with.
    static std::vector<int> roomsOf(int prototype)
    {
        std::vector<int> out;
        const GebaeudeProt* p = gm_GebProt(prototype);
        for (int i = 0; p && i < p->teileAnzahl && i < 64; i++) {
            const int part = p->teile[i] & 0x7fff;
            const bool made = p->teile[i] != 0xFFFF && (p->teile[i] & 0x8000);
            if (made && part && (gm_ObjArt(part) == 2 || gm_ObjArt(part) == 6))
                out.push_back(part);
        }
        return out;
    }
    static std::string upper(std::string s)
    {
        for (char& c : s)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
};

// The x and z extent of a group's meshes in its own frame.
struct Footprint {
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    bool any = false;
};

Footprint footprint(D3SceneObject* group)
{
    Footprint f;
    D3Matrix identity;
    d3_MatrixIdentity(&identity);
    for (D3SceneObject* c = group->child; c; c = c->next) {
        if (c->type != D3_MESH || !c->draw)
            continue;
        D3MeshInstance* inst = d3_GetWorldBox(c, &c->draw->lod[0], &identity);
        if (!inst)
            continue;
        for (const D3Vector& corner : inst->corners) {
            const float xz[2] = {corner.x + c->position.x, corner.z + c->position.z};
            for (int k = 0; k < 2; k++) {
                f.lo[k] = std::min(f.lo[k], xz[k]);
                f.hi[k] = std::max(f.hi[k], xz[k]);
            }
        }
        f.any = true;
    }
    return f;
}

TEST_F(DemoBuildings, EveryKindStandsInTheTownOrOnABuildingPlaceOfItsSize)
{
    const std::vector<int> prototypes = buildingPrototypes();
    ASSERT_GE(prototypes.size(), 80u) << "every kind of building has a prototype";
    ASSERT_EQ(ls_LoadGame("gamedata/cities/Lindenfurt.CTY", 2), 1) << logcap_Take();
    std::set<int> inTown;
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++)
        if (lpGebaeudeINST[i].prot)
            inTown.insert(lpGebaeudeINST[i].prot);
    // The sites, the bathhouse, the circus and the gate have no kind of place: the town has them.
    for (int n : {30, 31, 32, 39, 40, 68, 69, 70, 71, 87})
        EXPECT_TRUE(inTown.count(n)) << gm_GebProt(n)->name << " stands in the town";
    int placeable = 0;
    for (int n : prototypes) {
        const std::string name = gm_GebProt(n)->name;
        SCOPED_TRACE(name);
        if (inTown.count(n))
            continue;
        const char* kind = plotOf(n);
        ASSERT_NE(kind, nullptr) << "neither in the town nor of a kind of building place";
        const BauplatzGroesse* size = rd_GetBKSize(kind);
        ASSERT_NE(size, nullptr) << "the town has no place of kind " << kind;
        D3SceneObject* g = d3_LoadGroup(("gebaeude/*gb_" + name + ".ogr").c_str(), nullptr, nullptr);
        ASSERT_NE(g, nullptr);
        const Footprint f = footprint(g);
        ASSERT_TRUE(f.any);
        // The place's plate covers the building (x and z; its y is the plate's).
        const float lo[2] = {size->min[0], size->min[2]}, hi[2] = {size->max[0], size->max[2]};
        for (int k = 0; k < 2; k++) {
            EXPECT_LE(lo[k], f.lo[k]) << kind << " axis " << k;
            EXPECT_GE(hi[k], f.hi[k]) << kind << " axis " << k;
        }
        placeable++;
    }
    EXPECT_GT(placeable, 50);
}

TEST_F(DemoBuildings, EveryGroupLoadsWithItsDoorMeshAndNamedParts)
{
    for (int n : buildingPrototypes()) {
        const GebaeudeProt* p = gm_GebProt(n);
        const std::string name = std::string("gb_") + p->name;
        SCOPED_TRACE(name);
        D3SceneObject* g = d3_LoadGroup(("gebaeude/*" + name + ".ogr").c_str(), nullptr, nullptr);
        ASSERT_NE(g, nullptr);
        EXPECT_STREQ(g->name, name.c_str());
        EXPECT_NE(d3_FindObject(g, D3M_ALL, nullptr, "dummy_TUER"), nullptr);
        EXPECT_TRUE(footprint(g).any) << "a mesh that loaded";
        // Visitors of a site come in at its entrance.
        if (std::find(std::begin(kSites), std::end(kSites), n) != std::end(kSites)) {
            EXPECT_NE(d3_FindObject(g, D3M_POINT, nullptr, "dummy_EINGANG"), nullptr);
        }
        // A domicile shows the add-ons it is built with, each named after its room.
        if (p->kategorie == 30)
            for (int room : roomsOf(n)) {
                const std::string roomName = gm_ObjProt(room)->name;
                if (roomName == "LABOR" || roomName == "KANONENTURM" || roomName == "KABINETT") {
                    const D3SceneObject* part = d3_FindObject(g, D3M_MESH, nullptr, roomName.c_str());
                    EXPECT_TRUE(part && part->draw) << roomName;
                }
            }
    }
    // The market's stalls by their goods, the pamphlet board and the bard's stand,
    // found as the market's contact look-up finds them.
    D3SceneObject* market = d3_LoadGroup("gebaeude/*gb_MARKTPLATZ.ogr", nullptr, nullptr);
    ASSERT_NE(market, nullptr);
    for (const char* stall : {"ob_MARKTSTAND_TISCHLER_SCHMIEDE", "ob_MARKTSTAND_STEINMETZ_WIRT",
                              "ob_MARKTSTAND_PARFUM_KRAEUTER", "ob_MARKTSTAND_ROHSTOFFE", "ob_MARKTSTAND_IMPORTEUR",
                              "ob_MARKTSTAND_KIRCHE", "ob_MARKTSTAND_OKKULT", "ob_SCHWARZES_BRETT", "ob_TRIBUENE"})
        EXPECT_NE(d3_FindObject(market, D3M_POINT | D3M_MESH, nullptr, stall), nullptr) << stall;
}

// Each interior loaded as the locations load it (the object scene of a room or
// object prototype, the building scene of a site), into a universe of its own.
TEST_F(DemoBuildings, InteriorsLoadWithTheContactPointsTheirHandlersLookUp)
{
    std::map<std::string, const SceneNames*> expected;
    for (const SceneNames& s : kScenes)
        expected[s.scene] = &s;
    // The scenes the game enters: every room a building is made with, the close-ups
    // opened from a site and the sites themselves.
    std::map<std::string, std::pair<int, bool>> entered;   // scene -> prototype, site
    for (int n : buildingPrototypes()) {
        for (int room : roomsOf(n))
            if (room != 253 && (room < 146 || room > 151) && room != 731)
                entered["ob_" + upper(gm_ObjProt(room)->name)] = {room, false};
        if (std::find(std::begin(kSites), std::end(kSites), n) != std::end(kSites)) {
            char location[40];
            init_GetLocationName(n, location, sizeof location);
            entered["gb_" + upper(location)] = {n, true};
        }
    }
    for (int prot : kObjectScenes)
        entered["ob_" + upper(gm_ObjProt(prot)->name)] = {prot, false};
    for (const auto& [name, what] : expected)
        EXPECT_TRUE(entered.count(name)) << name << " is entered by no building";
    ASSERT_GE(entered.size(), 50u);
    for (const auto& [scene, what] : entered) {
        SCOPED_TRACE(scene);
        const auto [prot, site] = what;
        int universe = -1;
        if (site) {
            init_LoadGebaeudeScene(prot);
            universe = init_GebaeudeSzene[gm_GebKategorie(prot)];
        } else {
            init_LoadObjektScene(prot);
            universe = init_ObjektSzene[prot];
        }
        ASSERT_GT(universe, 0) << "scenes/" << scene << ".ed3 loaded into a universe";
        ASSERT_TRUE(d3_ModelHooks.selectUniverse);
        const int before = d3_ModelHooks.selectUniverse(universe, 0);
        EXPECT_NE(d3_FindObject(nullptr, D3M_CAMERA, nullptr, "MegaCam"), nullptr);
        for (const char* place : kPlaces)
            EXPECT_NE(d3_FindObject(nullptr, D3M_POINT, nullptr, place), nullptr) << place;
        if (auto it = expected.find(scene); it != expected.end())
            for (const char* name : it->second->names) {
                const D3SceneObject* o = d3_FindObject(nullptr, D3M_POINT | D3M_MESH, nullptr, name);
                ASSERT_NE(o, nullptr) << name;
                if (std::string(name).rfind("dummy_", 0) != 0) {
                    EXPECT_TRUE(o->type == D3_MESH && o->draw) << name << " is a drawn mesh, to be clicked";
                }
            }
        d3_ModelHooks.selectUniverse(before, 0);
        init_FreeScenes();
    }
}

}  // namespace

// The farm's site scene has the field its master plants in: a floor layer named with
// "PFLANZBAR", as the farm master looks it up.
TEST_F(DemoBuildings, TheFarmsSiteHasAPlantableField)
{
    const int farm = gm_GetGebaeudeProt("HOLZBETRIEB");
    ASSERT_GT(farm, 0);
    init_LoadGebaeudeScene(farm);
    const int universe = init_GebaeudeSzene[gm_GebKategorie(farm)];
    ASSERT_GT(universe, 0);
    ASSERT_TRUE(d3_ModelHooks.floorView);
    D3FloorView floor{};
    ASSERT_TRUE(d3_ModelHooks.floorView(universe, &floor));
    int field = -1;
    for (int i = 0; i < 8; ++i)
        if (floor.layer[i] && std::string(floor.layer[i]).find("PFLANZBAR") != std::string::npos)
            field = i;
    ASSERT_GE(field, 0);
    int cells = 0;
    for (int i = 0; i < floor.size * floor.size; ++i)
        cells += (floor.texMap[i] & 0x7F) == field ? 1 : 0;
    EXPECT_GE(cells, 16) << "room for the four plantings of an hour";
    init_FreeScenes();
}
