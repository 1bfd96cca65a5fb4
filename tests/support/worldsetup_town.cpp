/*
 * Supplies the world set-up suites with a set of prototypes and a small start town made from them.
 * ws_Protos returns the prototype files as a value, and they must be loaded into the model before
 * ws_BuildTown runs, because the town's buildings are created by prototype number. ws_BuildTown
 * works on the global tables: it empties them, fills city 0, then adds the town person, humans,
 * rivals and buildings in that order, so each successful call replaces the town before it.
 */
#include "tests/support/worldsetup_town.h"

#include <cstdio>
#include <cstring>

#include "base/random.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/init_stadt.h"
#include "world/save/ls_file.h"

namespace {

// Fills one workshop prototype with two parts, one master code and two neighbouring worker codes
// with two places each. SCHMIEDE_1 with 18 and 3 gets master code 18 and worker codes 3 and 4.
// Codes are narrowed to a byte, so arbeiter must stay below 255.
void workshop(ProtoFiles& p, int n, int kategorie, const char* name, int meister, int arbeiter)
{
    GebaeudeProt& g = p.setGeb(n, kategorie, name);
    p.addPart(n, PW_WERKSTATT);
    p.addPart(n, PW_LAGER);
    g.lagerA = 3;
    g.lagerB = 2;
    g.meisterCode[0] = uint8_t(meister);
    g.arbeiterCode[0] = uint8_t(arbeiter);
    g.arbeiterCode[1] = uint8_t(arbeiter + 1);
    g.arbeiterPlaetze[0] = g.arbeiterPlaetze[1] = 2;
}

}  // namespace

ProtoFiles ws_Protos()
{
    ProtoFiles p = ProtoFiles::standard();
    p.setObj(WS_O_STADTLAGER, 4, "STADTLAGER");
    p.setObj(WS_O_KASSE, 4, "STADTKASSE");
    p.setObj(WS_O_WAFFE, 8, "SCHWERT");
    for (int n = 439; n <= 448; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "GUT_%d", n);
        p.setObj(n, 1, name);
    }
    p.setGeb(WS_G_HAUS_KL, 2, "HAUS_KL");
    p.addPart(WS_G_HAUS_KL, PW_WOHNRAUM);
    p.setGeb(WS_G_HAUS_GR, 2, "HAUS_GR");
    p.addPart(WS_G_HAUS_GR, PW_WOHNRAUM);
    // Only 68 and 69 are placed by ws_BuildTown; 70 exists as a prototype alone.
    for (int n : {68, 69, 70}) {
        char name[32];
        std::snprintf(name, sizeof name, "AMT_%d", n);
        p.setGeb(n, 0, name);
    }
    // Workshops of business categories; the first master slot holds a code of the line.
    workshop(p, PW_G_SCHMIEDE, 7, "SCHMIEDE_1", 18, 3);
    // Within a line the master code falls as the building number rises, here 18, 17, 16, while the
    // worker codes stay the same.
    workshop(p, PW_G_SCHMIEDE + 1, 7, "SCHMIEDE_2", 17, 3);
    workshop(p, PW_G_SCHMIEDE + 2, 7, "SCHMIEDE_3", 16, 3);
    workshop(p, PW_G_TISCHLER, 18, "TISCHLER_1", 51, 5);
    workshop(p, PW_G_TISCHLER + 1, 18, "TISCHLER_2", 50, 5);
    workshop(p, PW_G_TISCHLER + 2, 18, "TISCHLER_3", 49, 5);
    workshop(p, WS_G_WEBER, 8, "WEBER", 22, 7);
    workshop(p, 33, 14, "SCHNEIDER", 39, 9);
    workshop(p, 47, 20, "BRAUER", 63, 11);
    workshop(p, 50, 21, "BAECKER_1", 69, 13);
    workshop(p, 51, 21, "BAECKER_2", 68, 13);
    workshop(p, 53, 22, "WIRT", 75, 15);
    workshop(p, WS_G_KRAEMER, 4, "KRAEMER", 6, 17);
    workshop(p, WS_G_K17, 17, "KATEGORIE_17", 81, 19);
    workshop(p, WS_G_K19, 19, "KATEGORIE_19", 57, 21);
    workshop(p, WS_G_K5, 5, "KATEGORIE_5", 12, 1);
    workshop(p, WS_G_K9, 9, "KATEGORIE_9", 30, 2);
    workshop(p, WS_G_KIRCHE, 12, "KIRCHE", 88, 4);
    workshop(p, WS_G_ZUNFT, 13, "ZUNFT", 94, 6);
    workshop(p, WS_G_GERICHT, 16, "GERICHT", 45, 8);
    // Building 46 is not set up here, so it must come from the standard prototypes; it only gains
    // the cash object registered above.
    p.addPart(46, WS_O_KASSE);
    return p;
}

bool ws_BuildTown(const WsTownOptions& o)
{
    // Checked before anything is cleared, so a refused call leaves the present model as it was.
    if (!gm_ProtsLoaded())
        return false;
    gm_ClearGebaeude();
    gm_ClearObjekte();
    gm_ClearSpieler();
    // Ids, clock and random seed start from fixed values, so builds with equal options begin from
    // the same state.
    NaechsteId = 1;
    Jetzt = GameTime{0, 6, 0, 0};
    rnd_Seed(1);        // building names are drawn
    std::memset(CityTab, 0, sizeof CityTab);
    std::snprintf(CityTab[0].name, sizeof CityTab[0].name, "Teststadt");
    CityTab[0].maxPlayer = int8_t(o.maxPlayer);
    CityTab[0].waehrung = PW_GELD;
    init_StadtIndex = 0;
    gm_InitMaerkte();
    uint16_t stadt = gm_NewSpieler(GM_KIND_STADT, -1, -1, 18, nullptr, 0, 0, 1);
    if (stadt == GM_NO_SPIELER)
        return false;
    std::snprintf(SpielerTab[stadt].vorname, sizeof SpielerTab[stadt].vorname, "STADT");
    ls_StadtPerson = &SpielerTab[stadt];
    gm_AddObjekt(SpielerTab[stadt].id, PW_GELD, 200000000);
    // The four professions repeat: human 4 takes entry 0 again, 18 by default. Human 0 becomes the
    // local player.
    for (int i = 0; i < o.menschen; i++) {
        uint16_t h = gm_NewSpieler(REMOTE_PLAYER, -1, -1, 20, nullptr, o.menschBeruf[i & 3], 0, 0);
        if (h == GM_NO_SPIELER)
            return false;
        if (i == 0)
            AktSpieler = h;
    }
    for (int i = 0; i < o.politiker; i++)
        gm_NewSpieler(NPC, -1, -1, 30, nullptr, 0, 0, i & 1);
    auto geb = [](int prot) { return gm_NewGebaeude(prot, GM_NO_SPIELER) != nullptr; };
    // The chain stops at the first building that cannot be created, and the loops below then
    // create nothing more.
    bool ok = geb(46) && geb(PW_G_RATHAUS) && geb(WS_G_KIRCHE) && geb(WS_G_ZUNFT) && geb(WS_G_GERICHT) &&
              geb(PW_G_MARKT) && geb(68) && geb(69);
    // Each round adds one workshop of each of the 11 prototypes, so the default of 2 gives 22.
    for (int i = 0; i < o.werkstaetten; i++)
        for (int prot : {int(PW_G_SCHMIEDE), int(PW_G_TISCHLER), 33, 47, 50, 53, int(WS_G_KRAEMER), int(WS_G_K17), int(WS_G_K19), int(WS_G_K5),
                         int(WS_G_K9)})
            ok = ok && geb(prot);
    for (int i = 0; i < o.haeuserGross; i++)
        ok = ok && geb(WS_G_HAUS_GR);
    for (int i = 0; i < o.haeuserKlein; i++)
        ok = ok && geb(WS_G_HAUS_KL);
    init_Spiel = InitSpiel{};
    init_Spiel.menschen = o.menschen;
    init_Spiel.gameMode = INIT_MODE_NEW;
    return ok;
}
