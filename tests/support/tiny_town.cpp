// Builder of a tiny town model.
#include "tests/support/tiny_town.h"

#include <cstdio>
#include <filesystem>

#include "base/error.h"
#include "base/memory.h"
#include "base/random.h"
#include "tests/support/proto_writer.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

// The text lives in one of eight buffers used in turn. It stays valid for the next seven calls and
// is overwritten by the eighth; calls that return an empty string use up a turn as well.
const char* tt_Text(int group, int index)
{
    static char buf[8][48];
    static int next = 0;
    char* b = buf[next++ & 7];
    switch (group) {
    case GM_TXT_GEBAEUDE: {
        // Each prototype has 14 texts: the first is the building's own name, the second is empty
        // and proper names follow. Index 577 is 41 * 14 + 3, which gives prototype 41 and n 3, so
        // the text is "Name 41-2"; n 4 is already past its two names.
        int prot = index / 14, n = index % 14;
        if (n == 0) {
            std::snprintf(b, 48, "Gebaeude %d", prot);
            return b;
        }
        // Twelve names fill the house's places 2 to 13 completely; the other prototypes stop after
        // two.
        int count = prot == PW_G_HAUS ? 12 : 2;
        if (n < 2 || n >= 2 + count)
            return "";
        std::snprintf(b, 48, "Name %d-%d", prot, n - 1);
        return b;
    }
    case GM_TXT_VORNAME_W:
        std::snprintf(b, 48, "Anna%d", index);
        return b;
    case GM_TXT_VORNAME_M:
        std::snprintf(b, 48, "Hans%d", index);
        return b;
    case GM_TXT_FAMILIE:
        std::snprintf(b, 48, "Familie%d", index);
        return b;
    default:
        return "";
    }
}

bool tt_OpenModel()
{
    return tt_OpenModel(ProtoFiles::standard());
}

// The static is set by the first call, and later calls return that same result. A failed opening
// is therefore remembered and not tried again.
bool tt_OpenOnce()
{
    static const bool opened = [] {
        if (!err_Flags())   // a bench's own start has opened it already
            err_Open([] {}, nullptr, nullptr, ERR_DEBUGGER);
        if (!tt_OpenModel(ProtoFiles::stocked()))
            return false;
        cm_SetNoConnection();
        cm_Reset();
        return true;
    }();
    return opened;
}

bool tt_OpenModel(const ProtoFiles& protos)
{
    MTotals totals;
    m_GetTotals(&totals);
    // A capacity of 0 is taken as a memory table not yet started; one that a fixture has already
    // opened is kept.
    if (totals.capacity == 0)
        m_Init(4096);
    std::string folder = pw_TempFolder("model");
    if (!protos.write(folder))
        return false;
    int r = gm_Init(folder.c_str());
    std::error_code ec;
    // The files are needed only while gm_Init runs, so the folder goes whether or not loading
    // worked. The result is already held in r.
    std::filesystem::remove_all(folder, ec);
    if (r != GM_INIT_OK)
        return false;
    // Every model hook is emptied here, so a test must install its own hooks after opening the
    // model, not before.
    gm_Hooks = GmHooks{};
    gm_Hooks.text = tt_Text;
    return true;
}

// Needs a model opened before, as it makes only instances and no prototypes. On failure the town
// may be partly filled, so its members count only when this returns true.
bool tt_Build(TinyTown* t, uint32_t seed)
{
    if (!gm_ProtsLoaded())
        return false;
    gm_ClearGebaeude();
    gm_ClearObjekte();
    gm_ClearSpieler();
    // The ids, the clock and the random numbers get fixed starts before the first record is made,
    // so that a town does not depend on those built earlier in the program.
    NaechsteId = 1;
    Jetzt = GameTime{3, 10, 0, 0};
    rnd_Seed(seed);
    *t = TinyTown{};
    // The order follows the references: the town person comes before the buildings it owns, and
    // the master comes last because he is given the smithy he works in.
    t->stadt = gm_NewSpieler(GM_KIND_STADT, -1, -1, 40, nullptr, 0, 0, 0);
    t->spieler = gm_NewSpieler(REMOTE_PLAYER, -1, -1, 25, nullptr, 51, 0, 0);
    t->rivale = gm_NewSpieler(PLAYER, -1, -1, 30, nullptr, 23, 0, 2);
    t->markt = gm_NewGebaeude(PW_G_MARKT, t->stadt);
    t->rathaus = gm_NewGebaeude(PW_G_RATHAUS, t->stadt);
    t->werkstatt = gm_NewGebaeude(PW_G_TISCHLER, t->spieler);
    t->wohnsitz = gm_NewGebaeude(PW_G_WOHNSITZ, t->spieler);
    t->schmiede = gm_NewGebaeude(PW_G_SCHMIEDE + 1, t->rivale);
    t->meister = gm_NewSpieler(MEISTER_NPC, -1, -1, 35, t->schmiede, 17, 0, 2);
    // 0xFFFF stands for no person. It has to be ruled out here, since the numbers index SpielerTab
    // below.
    if (t->stadt == 0xFFFF || t->spieler == 0xFFFF || t->rivale == 0xFFFF || t->meister == 0xFFFF ||
        !t->markt || !t->rathaus || !t->werkstatt || !t->wohnsitz || !t->schmiede)
        return false;
    gm_SetBesitzer(t->wohnsitz, t->spieler, t->spieler);
    gm_AddObjekt(SpielerTab[t->spieler].id, PW_GELD, 1000);
    gm_AddObjekt(SpielerTab[t->rivale].id, PW_GELD, 800);
    // A joinery without a storage object just gets no goods; that alone does not fail the build.
    if (ObjektInst* lager = gm_FindInBaum(gm_FirstObjekt(t->werkstatt), PW_LAGER)) {
        gm_AddObjekt(lager->id, PW_HOLZ, 10);
        gm_AddObjekt(lager->id, PW_BRETT, 4);
    }
    t->karren = gm_NewObjekt(t->werkstatt->id, PW_KARREN_KLEIN, 1);
    return t->karren != nullptr;
}
