// The person suites' model and stand-ins.
#include "tests/persons/persons_fixture.h"

#include <cstdio>
#include <cstring>

#include "world/hooks/he_command_hooks.h"
#include "world/hooks/pol_persons_hooks.h"
#include "world/hooks/scr_persons_hooks.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "world/cm_queue.h"
#include "world/gm_avatar.h"
#include "world/gm_hooks.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_route.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"

PfWorld pf;

namespace {

ProtoFiles protos()
{
    ProtoFiles p = ProtoFiles::standard();
    for (int i = 0; i < 5; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "RAUM_%d", i);
        p.setObj(PF_RAUM0 + i, 4, name);
    }
    GebaeudeProt& g = p.setGeb(PF_G_BAUHOF, 7, "BAUHOF");
    // Reset so that the parts added next start at entry 0 with the main room, which puts the five
    // rooms at entries 1-5.
    g.teileAnzahl = 0;
    p.addPart(PF_G_BAUHOF, PW_AMTSRAUM);
    for (int i = 0; i < 5; ++i)
        p.addPart(PF_G_BAUHOF, PF_RAUM0 + i, false);
    // Rooms follow the main room: entries 1-5.
    g.bedingung[4][0] = PF_RAUM0;
    // Entry 4, which is room 3, depends on rooms 0 and 1; entry 5, which is room 4, depends on
    // room 3.
    g.bedingung[4][1] = PF_RAUM0 + 1;
    g.bedingung[5][0] = PF_RAUM0 + 3;
    p.setGeb(PF_G_BANK, 8, "BANK");
    p.geb[PW_G_TISCHLER].grundWert = 20;
    return p;
}

bool hasItem(const Spieler* s, int prot)
{
    for (auto& [p, id] : pf.items)
        if (p == prot && id == s->id)
            return true;
    return false;
}

// Only type 35 has events here. The result is the number written, which stops at max even when
// pf.credits holds more.
int eventsOfType(int type, uint32_t* out, int max)
{
    int n = 0;
    if (type == 35)
        for (uint32_t e : pf.credits)
            if (n < max)
                out[n++] = e;
    return n;
}

// Two ranges of event numbers share this function: 1-16 pick a credit's 160 bytes at ev - 1, and
// from 100 on come the entries of pf.events, which all share one start and run time. For other
// numbers the fields stay zero and the result is false.
bool updateFields(uint32_t ev, HeUpdateFields* f)
{
    std::memset(f, 0, sizeof *f);
    if (ev >= 1 && ev <= 16) {
        std::memcpy(f->data, pf.creditData[ev - 1], 160);
        return true;
    }
    if (ev >= 100 && ev < 100 + pf.events.size()) {
        f->startTime = pf.eventStart;
        f->runTime = pf.eventRun;
        return true;
    }
    return false;
}

// Counts from 100 to match updateFields, so the number returned here can be looked up there; 0
// means no such event.
uint32_t bauEvent(int, int32_t, int32_t, int prot)
{
    for (size_t i = 0; i < pf.events.size(); ++i)
        if (pf.events[i] == prot)
            return uint32_t(100 + i);
    return 0;
}

// Each hook table is reset before it is filled, so a hook set by one test, such as amtTyp, does
// not reach the next.
void install()
{
    pf = PfWorld{};
    he_PersonsHooks = HePersonsHooks{};
    he_PersonsHooks.notice = [](const HePersonNotice* n) { pf.notices.push_back(*n); };
    he_PersonsHooks.eventsOfType = eventsOfType;
    he_PersonsHooks.bauEvent = bauEvent;
    he_CommandHooks.updateFields = updateFields;
    pol_PersonsHooks = PolPersonsHooks{};
    scr_PersonsHooks = ScrPersonsHooks{};
    scr_PersonsHooks.hasItem = hasItem;
    scr_PersonsHooks.collectDebt = [](int32_t id, int, int32_t, int) {
        pf.collected.push_back(id);
        return pf.collectGives;
    };
    gm_Hooks.todesEvent = [](int32_t id) { pf.deaths.push_back(id); };
    gm_OpenAvatare();
    gm_ClearAvatare();
    rt_Open();
}

}  // namespace

bool pf_Build(TinyTown* t)
{
    cmt_Open();
    if (!tt_OpenModel(protos()))
        return false;
    std::memset(CityTab, 0, sizeof CityTab);
    std::snprintf(CityTab[0].name, 32, "Hafen");
    CityTab[0].waehrung = PW_GELD;
    init_StadtIndex = 0;
    gm_InitMaerkte();
    // Row 80 is filled only when the market has no wood yet, so that wood has a price of 10 in
    // either case.
    if (!gm_GetMarktRaum(0, PW_HOLZ)) {
        MarktZeile& z = Maerkte[0].zeile[80];
        std::memset(&z, 0, sizeof z);
        z.ware = PW_HOLZ;
        z.preis = 10.0f;
    }
    if (!tt_Build(t, 45))
        return false;
    install();
    return true;
}

// The local handle may be dropped, because the model itself lives in the global tables.
void pf_BuildForLockstep()
{
    TinyTown t;
    pf_Build(&t);
}

// A fixed number of steps, not a wait for an empty queue, which leaves room for commands that lead
// to further ones.
void pf_Settle()
{
    for (int i = 0; i < 64; ++i)
        cmt_Step();
}

// The life fields are overwritten after creation so that tests can work with known numbers: growth
// until 16, life from 20 to 80, a decay of 0.5 and no ailments. The reference points into
// SpielerTab and follows the slot, not the person.
Spieler& pf_Person(int art, int age, int gender)
{
    uint16_t i = gm_NewSpieler(art, -1, -1, age, nullptr, 0, 0, gender);
    Spieler& s = SpielerTab[i];
    s.geschlecht = uint8_t(gender);
    s.wachstum = 16.0f;
    s.startLeben = 20.0f;
    s.endLeben = 80.0f;
    s.lebenVerfall = 80.0f;
    s.verfall = 0.5f;
    s.lebenMod = 0;
    s.krankheit = 0;
    s.officeFlags = 0;
    s.wert124 = 0.0f;
    return s;
}

void pf_Geld(int32_t thing, int32_t amount)
{
    gm_AddObjekt(thing, PW_GELD, amount);
}

// A thing that holds no such object counts as 0, so callers need no separate check for a missing
// one.
int32_t pf_Menge(int32_t thing, int prot)
{
    ObjektInst* o = gm_FindInListe(gm_ListOfId(thing), prot);
    return o ? o->menge : 0;
}
