// Scenario saves: the world opened on the generated set with the program's own install,
// a new game set up as the session does it, the scenario's steps through the real
// executors and the day's time steps, and the save written and read back by the
// savegame's own drivers.
#include "tools/demodata/dd_scenario.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "ai/ai_data_file_init.h"
#include "ai/ai_planning.h"
#include "app/new_player.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_install.h"
#include "app/spine_round.h"
#include "app/spine_session.h"
#include "app/options_slots.h"
#include "base/random.h"
#include "base/texts.h"
#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "events/types/ht_transport.h"
#include "events/types/ht_watch.h"
#include "politics/pol_save_sections.h"
#include "tools/demodata/dd_generate.h"
#include "tools/demodata/dd_source.h"
#include "tools/demodata/dd_startfiles.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/main_setup_hooks.h"
#include "world/init_city.h"
#include "world/init_newgame.h"
#include "world/init_stadt.h"
#include "world/main_savestate.h"
#include "world/stat_city.h"
#include "world/save/ls_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSysNewDay = 0, kSysSetTime = 3;
constexpr int kStartMoneyBase = 250;
constexpr int kCartKind = 29;

// What one scenario built so far.
struct Run {
    std::string name;           // the save's file and title
    int slot = -1;              // the load menu's slot
    bool started = false;       // the new game is set up
    int difficulty = 2;
    uint32_t seed = 1;
};

uint32_t s_seed = 1;

// ---- Lookups --------------------------------------------------------------------------

std::string hex(uint64_t v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

Spieler* player()
{
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && (s.art == REMOTE_PLAYER || s.art == RELATIVE_PLAYER) && s.lebt)
            return &s;
    return nullptr;
}

// The n-th computer person of the kind in table order (1 first).
Spieler* computerPerson(int art, int n)
{
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == art && s.lebt && --n == 0)
            return &s;
    return nullptr;
}

int countKind(int art)
{
    int n = 0;
    for (const Spieler& s : SpielerTab)
        n += s.index != GM_NO_SPIELER && s.art == art && s.lebt ? 1 : 0;
    return n;
}

// The computer persons by kind as a scenario names them: rivalN (kind 5, a computer
// dynasty), politicianN (2), councillorN (3), citizenN (4).
struct KindName {
    const char* prefix;
    int art;
};
const KindName kKinds[] = {{"rival", PLAYER}, {"politician", POLITICIAN_NPC}, {"councillor", AI_NPC}, {"citizen", NPC}};

// "player", "town" (the town's own person) or a computer person of a kind.
Spieler* who(const DdLine& l, size_t at)
{
    const char* const expected = "expected a person: player, town, rivalN, politicianN, councillorN or citizenN";
    if (l.words.size() <= at)
        l.fail(expected);
    const std::string& w = l.words[at];
    Spieler* s = nullptr;
    bool named = false;
    if (w == "player") {
        s = player();
        named = true;
    } else if (w == "town") {
        s = ls_StadtPerson;
        named = true;
    }
    for (const KindName& k : kKinds) {
        const std::string prefix = k.prefix;
        long n = 0;
        if (!named && w.rfind(prefix, 0) == 0 && dd_ParseLong(w.substr(prefix.size()), &n) && n > 0) {
            s = computerPerson(k.art, int(n));
            named = true;
        }
    }
    if (!named)
        l.fail("'" + w + "' is not player, town, rivalN, politicianN, councillorN or citizenN");
    if (!s)
        l.fail("there is no " + w + " in the game");
    return s;
}

// Computer persons (kinds 2 to 5) that hold a town-council or a guild office, and
// those that have chosen a method.
int officeHolders()
{
    int n = 0;
    for (const Spieler& s : SpielerTab)
        n += s.index != GM_NO_SPIELER && s.art >= POLITICIAN_NPC && s.art <= PLAYER &&
             (gm_GetU8(&s, AI_SP_AMT) != 0 || gm_GetU8(&s, AI_SP_ZUNFTAMT) != 0);
    return n;
}

int planners()
{
    int n = 0;
    for (const Spieler& s : SpielerTab)
        n += s.index != GM_NO_SPIELER && s.art >= POLITICIAN_NPC && s.art <= PLAYER && ai_PlanOf(&s).current != 0;
    return n;
}

int buildingProt(const DdLine& l, const std::string& name)
{
    const int prot = gm_GetGebaeudeProt(name.c_str());
    if (prot <= 0)
        l.fail("no building prototype " + name);
    return prot;
}

int goodsProt(const DdLine& l, const std::string& name)
{
    const int prot = gm_GetObjektProt(name.c_str());
    if (prot <= 0)
        l.fail("no object prototype " + name);
    return prot;
}

// A building of the prototype for a dynasty: the first that nobody or the town uses,
// else the first that a person of the set-up (no dynasty) runs.
GebaeudeInst* freeBuilding(int prot)
{
    GebaeudeInst* taken = nullptr;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        if (g.prot != prot)
            continue;
        const Spieler* user = gm_SpielerAt(g.nutzer);
        if (!user || user->art == GM_KIND_STADT)
            return &g;
        if (!taken && !gm_IsPlayerKind(user->art))
            taken = &g;
    }
    return taken;
}

GebaeudeInst* firstBuilding(int prot)
{
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot == prot)
            return &lpGebaeudeINST[i];
    return nullptr;
}

ObjektInst* findKind(ObjektInst* o, int kind)
{
    for (; o; o = gm_ObjektOfHandle(o->hNext)) {
        if (gm_ObjArt(o->prot) == kind)
            return o;
        if (ObjektInst* below = findKind(gm_ObjektOfHandle(o->hKind), kind))
            return below;
    }
    return nullptr;
}

// A cart standing in a building the person uses, and that building.
ObjektInst* cartOf(const Spieler* s, GebaeudeInst** at)
{
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || g.nutzer != s->index)
            continue;
        if (ObjektInst* cart = findKind(gm_FirstObjekt(&g), kCartKind)) {
            *at = &g;
            return cart;
        }
    }
    return nullptr;
}

// ---- Commands -------------------------------------------------------------------------

// Waits for the command; a refused one (or one never put) stops the scenario.
void run(const DdLine& l, int slot, const char* what)
{
    if (slot < 0 || !init_WaitSlot(slot) || cm_GetCmdState(slot) != CM_SUCCESS)
        l.fail(std::string(what) + ": the command was refused");
}

void sysSetTime(const DdLine& l, const GameTime& t)
{
    uint8_t data[124] = {};
    std::memcpy(data, &t, sizeof t);
    run(l, cm_RequestSysMessage(kSysSetTime, data), "the time");
}

// The time command of each half hour up to the time (of the current day), as the
// turn's clock and the rest of the day send them.
void stepTo(const DdLine& l, int hour, int minute)
{
    GameTime t = Jetzt;
    while (t.stunde * 60 + t.minute < hour * 60 + minute) {
        gm_AddTime(&t, 0, 30, 0);
        if (t.stunde * 60 + t.minute > hour * 60 + minute)
            gm_SetTime(&t, hour, minute, 0);
        run(l, cm_RequestSetTime(&t), "the time");
    }
}

// The tool draws no frames, so no figure moves: a cart's puller has done what he was
// told by the next step (a transport waits for its figure to stand still).
void cartFiguresDone()
{
    if (!lpObjekteINST)
        return;
    for (int i = 0; i < GM_MAX_OBJEKTE; ++i)
        if (const uint32_t h = lpObjekteINST[i].hFigur)
            if (ChCharacter* c = ch_FromHandle(h))
                ch_ClearActions(c);
}

// What a frame of the turn runs of the events: the listed events' steps and the
// commands they put, until they put none (at most a bounded number of rounds).
void settle(const DdLine& l)
{
    for (int round = 0; round < 64; ++round) {
        cartFiguresDone();
        const int32_t before = cm_RequCount;
        he_RunListed();
        if (!init_WaitAll())
            l.fail("the events' commands never ended");
        if (cm_RequCount == before)
            return;
    }
}

// The turn's clock to the time of the current day: the frames' event steps, then the
// clock's time command, every clock step of the game's speed 160 (150 game seconds).
void playTo(const DdLine& l, int hour, int minute)
{
    constexpr int kClockStep = 150;
    GameTime t = Jetzt;
    while (t.stunde * 60 + t.minute < hour * 60 + minute) {
        settle(l);
        gm_AddTime(&t, 0, 0, kClockStep);
        if (t.stunde * 60 + t.minute > hour * 60 + minute)
            gm_SetTime(&t, hour, minute, 0);
        run(l, cm_RequestSetTime(&t), "the time");
    }
    settle(l);
}

// The turn's new day: its number and the day's seed (the game takes the wall clock's;
// a scenario its own seed, so that it is the same on every build).
void newDay(const DdLine& l, const Run& r)
{
    uint8_t data[124] = {};
    const int32_t words[2] = {Jetzt.tag, int32_t(r.seed + uint32_t(Jetzt.tag))};
    std::memcpy(data, words, sizeof words);
    run(l, cm_RequestSysMessage(kSysNewDay, data), "the new day");
}

// The events each round's turn starts (single player: the global work is here). What
// the game's own steps have refused is the game's way, as in a played round.
void roundEvents(const DdLine& l)
{
    cm_BeginBatch();
    he_StartSimPersonal();
    he_StartMarktSupervisor();
    he_StartEvent166();
    he_StartEvent115();
    cm_EndBatch();
    if (!init_WaitBatch())
        l.fail("the round's events never ended");
}

// ---- Steps ----------------------------------------------------------------------------

void needStarted(const DdLine& l, const Run& r)
{
    if (!r.started)
        l.fail("the new game is not set up yet (newgame first)");
}

void opSave(const DdLine& l, Run& r)
{
    l.only_keys({"slot"});
    if (l.words.size() != 2 || !r.name.empty())
        l.fail("expected once: save NAME slot=N");
    r.name = l.words[1];
    if (!init_IsPlainName(r.name.c_str()))
        l.fail("'" + r.name + "' is no plain file name");
    r.slot = int(l.key("slot", -1, 2, OPT_SLOTS - 1));
    if (r.slot < 0)
        l.fail("save needs slot= (2 to 15)");
}

// The session's new single game: the town's start file, the player's dynasty, the
// computer dynasties and businesses, the markets, six in the morning and the start money.
void opNewGame(const DdLine& l, Run& r)
{
    l.only_keys({"first", "family", "profession", "sex", "faith", "crest", "difficulty", "seed"});
    if (r.started || r.name.empty())
        l.fail("newgame comes once, after save");
    NewPlayerRecord& np = main_NewPlayer;
    np = NewPlayerRecord{};
    auto text = [&](const char* key, char* out, size_t n) {
        const auto k = l.keys.find(key);
        if (k == l.keys.end() || k->second.empty() || k->second.size() >= 16)
            l.fail(std::string("newgame needs ") + key + "= (1 to 15 characters)");
        std::snprintf(out, n, "%s", k->second.c_str());
    };
    text("first", np.firstName, sizeof np.firstName);
    text("family", np.familyName, sizeof np.familyName);
    np.profession = uint8_t(l.key("profession", -1, 1, 255));
    if (l.keys.find("profession") == l.keys.end())
        l.fail("newgame needs profession=");
    np.sex = uint8_t(l.key("sex", 0, 0, 1));
    np.faith = uint8_t(l.key("faith", 0, 0, 1));
    np.crest = int32_t(GM_WAPPEN_ERSTES + l.key("crest", 0, 0, GM_WAPPEN_LETZTES - GM_WAPPEN_ERSTES));
    np.age = 18;
    for (uint8_t& t : np.talents)
        t = 5;
    r.difficulty = int(l.key("difficulty", 2, 0, 4));
    main_Spine.difficulty = r.difficulty;
    r.seed = uint32_t(l.key("seed", 1, 0, 0x7fffffff));
    s_seed = r.seed;

    char path[96];
    std::snprintf(path, sizeof path, "gamedata/cities/%s.CTY", DD_TOWN);
    if (!ls_LoadGame(path, 2))
        l.fail(std::string("the town start file ") + path + " does not load");
    main_CreateDynasty();
    if (!player())
        l.fail("the player's dynasty was not created");
    init_Spiel = InitSpiel{};
    init_Spiel.gameMode = INIT_MODE_NEW;
    init_Spiel.menschen = 1;
    init_NewGame(0);
    init_LocalData();
    init_FillMarkt(0);
    sysSetTime(l, GameTime{0, 6, 0, 0});
    const int32_t amount = eval_Credits2Geld(kStartMoneyBase * (5 - r.difficulty), 0);
    run(l, cm_RequestPayChecked(player()->id, -1, 0, amount), "the start money");
    main_RundenBeginn();
    newDay(l, r);
    roundEvents(l);
    r.started = true;
}

// One more computer dynasty of the profession.
void opRival(const DdLine& l, Run& r)
{
    needStarted(l, r);
    l.only_keys({"profession"});
    int beruf = int(l.key("profession", -1, 1, 255));
    if (beruf < 0 || l.words.size() != 1)
        l.fail("expected: rival profession=N");
    const int before = countKind(PLAYER);
    init_CreateGegner(1, 1, &beruf);
    if (countKind(PLAYER) != before + 1)
        l.fail("the computer dynasty was not created");
}

// The person becomes owner and user of a free building of the prototype; a business
// gets its start as the set-up gives one.
void opOwn(const DdLine& l, Run& r)
{
    needStarted(l, r);
    l.only_keys({});
    if (l.words.size() != 3)
        l.fail("expected: own player|rivalN BUILDING");
    Spieler* s = who(l, 1);
    GebaeudeInst* g = freeBuilding(buildingProt(l, l.words[2]));
    if (!g)
        l.fail("no building " + l.words[2] + " for a dynasty");
    run(l, cm_RequestSetBesitzer(g->id, s->id, s->id), "the owner");
    const int gruppe = gm_GetGebaeudeGruppe(g->prot);
    if (gruppe == 1 || gruppe == 4)
        init_SpielerBetrieb(g);
    if (!init_WaitAll())
        l.fail("the business start was refused");
}

// The person owns a free residence of the prototype and moves into it.
void opHome(const DdLine& l, Run& r)
{
    needStarted(l, r);
    l.only_keys({});
    if (l.words.size() != 3)
        l.fail("expected: home player|rivalN BUILDING");
    Spieler* s = who(l, 1);
    GebaeudeInst* g = freeBuilding(buildingProt(l, l.words[2]));
    if (!g)
        l.fail("no building " + l.words[2] + " for a dynasty");
    run(l, cm_RequestSetBesitzer(g->id, s->id, s->id), "the owner");
    run(l, cm_RequestSetWohnung(s->id, g->id), "the residence");
}

// Money from one person to another, as a checked payment: the payer must have it.
void opPay(const DdLine& l, Run& r)
{
    needStarted(l, r);
    l.only_keys({});
    if (l.words.size() != 4)
        l.fail("expected: pay FROM TO AMOUNT (persons player, rivalN or town)");
    const Spieler* from = who(l, 1);
    const Spieler* to = who(l, 2);
    run(l, cm_RequestPayChecked(to->id, from->id, 0, int32_t(l.number_at(3, 1, 0x7fffffff))), "the payment");
}

// The own town's market row with another stock and price: the row of the goods named,
// or the row at its place in the market's table (row=N, whatever goods it holds).
void opMarket(const DdLine& l, Run& r)
{
    needStarted(l, r);
    l.only_keys({"row", "stock", "price"});
    if (l.words.size() != 2 - (l.keys.count("row") ? 1 : 0) || !l.keys.count("stock") || !l.keys.count("price"))
        l.fail("expected: market GOODS|row=N stock=N price=N");
    const MarktZeile* row = nullptr;
    if (l.keys.count("row")) {
        const long at = l.key("row", 0, 0, GM_MARKT_ZEILEN - 1);
        row = Maerkte[0].zeile[at].ware ? &Maerkte[0].zeile[at] : nullptr;
        if (!row)
            l.fail("the market's row " + std::to_string(at) + " is empty");
    } else {
        row = gm_GetMarktRaum(0, goodsProt(l, l.words[1]));
        if (!row)
            l.fail("the market holds no row of " + l.words[1]);
    }
    MarktZeile changed = *row;
    changed.angebot = int32_t(l.key("stock", 0, 0, 1000000));
    changed.preis = float(l.key("price", 0, 1, 1000000));
    if (changed.angebot == row->angebot || changed.preis == row->preis)
        l.fail("the row's stock and price are that already");
    run(l, cm_RequestSetMarktRaum(&changed, 0), "the market row");
}

// The person's cart from the building it stands in to the first building of the
// prototype: a transport event on its way.
void opTransport(const DdLine& l, Run& r)
{
    needStarted(l, r);
    l.only_keys({"to"});
    if (l.words.size() != 2 || !l.keys.count("to"))
        l.fail("expected: transport player|rivalN to=BUILDING");
    Spieler* s = who(l, 1);
    GebaeudeInst* from = nullptr;
    ObjektInst* cart = cartOf(s, &from);
    if (!cart)
        l.fail(l.words[1] + " has no cart in a building of his");
    GebaeudeInst* goal = firstBuilding(buildingProt(l, l.keys.at("to")));
    if (!goal)
        l.fail("no building " + l.keys.at("to") + " in the town");
    HeRequest q;
    std::memset(&q, 0, sizeof q);
    q.type = HE_TRANSPORT;
    q.personId = s->id;
    q.value = -1;
    q.flags = HE_F_NETWORK;
    q.dueTime = Jetzt;
    for (int32_t& e : q.extra)
        e = -1;
    const int32_t words[] = {cart->id, from->id, goal->id};
    std::memcpy(q.data + TR_CART, &words[0], 4);
    std::memcpy(q.data + TR_START, &words[1], 4);
    std::memcpy(q.data + TR_GOAL, &words[2], 4);
    const int32_t none = -1;
    std::memcpy(q.data + TR_LINKED, &none, 4);
    uint8_t wire[HE_REQUEST_BYTES];
    he_PackRequest(&q, wire);
    run(l, cm_RequestCreateHE(wire), "the transport");
    if (!he_FindFirst(2, HE_KEY_TYPE, int32_t(HE_TRANSPORT), HE_KEY_PERSON, int32_t(s->index)))
        l.fail("the transport did not start");
}

// A new computer person of kind 2 to 4 (the set-up makes none of kind 4) with the
// profession-and-grade code, aged 30.
void opPerson(const DdLine& l, Run& r)
{
    needStarted(l, r);
    l.only_keys({"kind", "profession"});
    const int art = int(l.key("kind", -1, POLITICIAN_NPC, NPC));
    const int beruf = int(l.key("profession", 0, 0, 255));
    if (art < 0 || l.words.size() != 1)
        l.fail("expected: person kind=2..4 [profession=N]");
    const int before = countKind(art);
    run(l, cm_RequestCreateChr(art, -1, -1, 30, -1, beruf, 0, 2), "the person");
    if (countKind(art) != before + 1)
        l.fail("the person was not created");
}

// A computer person's town-council office (1 to 27) and guild office (28 to 34), set
// in his record; 0 takes an office away.
void opOffice(const DdLine& l, Run& r)
{
    needStarted(l, r);
    l.only_keys({"current", "guild"});
    if (l.words.size() != 2 || l.keys.empty())
        l.fail("expected: office PERSON [current=1..27] [guild=28..34]");
    Spieler* s = who(l, 1);
    if (s->art < POLITICIAN_NPC || s->art > PLAYER)
        l.fail(l.words[1] + " is no computer person");
    cm_DeltaBegin(s, s->id);
    if (l.keys.count("current")) {
        const uint8_t amt = uint8_t(l.key("current", 0, 0, 27));
        cm_DeltaAdd(1, 1, AI_SP_AMT, &amt);
    }
    if (l.keys.count("guild")) {
        const long g = l.key("guild", 0, 0, 34);
        if (g != 0 && g < 28)
            l.fail("a guild office is 28 to 34 (or 0)");
        const uint8_t zunft = uint8_t(g);
        cm_DeltaAdd(1, 1, AI_SP_ZUNFTAMT, &zunft);
    }
    run(l, cm_RequestApplyDelta(), "the offices");
}

// The turn's clock to H:MM of the current day.
void opTime(const DdLine& l, Run& r)
{
    needStarted(l, r);
    l.only_keys({});
    int hour = -1, minute = -1;
    if (l.words.size() != 2 || std::sscanf(l.words[1].c_str(), "%d:%d", &hour, &minute) != 2 || hour < 6 ||
        hour > 23 || minute < 0 || minute > 59)
        l.fail("expected: time H:MM (6:00 to 23:59)");
    if (hour * 60 + minute < Jetzt.stunde * 60 + Jetzt.minute)
        l.fail("the time is already past " + l.words[1]);
    playTo(l, hour, minute);
}

// The rest of the day, the round's end and the next morning's round start.
void opDay(const DdLine& l, Run& r)
{
    needStarted(l, r);
    l.only_keys({});
    if (l.words.size() != 1)
        l.fail("expected: day");
    stepTo(l, 23, 0);
    GameTime t = Jetzt;
    gm_AddTime(&t, 24, 0, 0);
    gm_SetTime(&t, 6, 0, 0);
    run(l, cm_RequestSetTime(&t), "the next morning");
    main_RoundEnd();
    ++main_Spine.roundNumber;
    main_RundenBeginn();
    sysSetTime(l, t);
    newDay(l, r);
    roundEvents(l);
}

// Checks of what the scenario promises: the day, the computer dynasties, at least so many
// transports under way (the computer masters' carts follow the set-up's draws, which a
// building more in the town changes); of a person the workshops he owns and his residence.
void opExpect(const DdLine& l, Run& r)
{
    needStarted(l, r);
    l.only_keys({"day", "rivals", "transports", "workshops", "home", "offices", "methods"});
    if (l.words.size() > 2 || l.keys.empty())
        l.fail("expected: expect [PERSON] day=|rivals=|transports=|offices=|methods=|workshops=|home=yes|no");
    // At least so many computer persons hold an office, or have chosen a method.
    if (l.keys.count("offices") && officeHolders() < l.key("offices", 0, 0, GM_MAX_SPIELER))
        l.fail("only " + std::to_string(officeHolders()) + " computer persons hold an office");
    if (l.keys.count("methods") && planners() < l.key("methods", 0, 0, GM_MAX_SPIELER))
        l.fail("only " + std::to_string(planners()) + " computer persons have chosen a method");
    if (l.keys.count("day") && Jetzt.tag != l.key("day", 0, 1, 100000) - 1)
        l.fail("the game is on day " + std::to_string(Jetzt.tag + 1));
    if (l.keys.count("rivals") && countKind(PLAYER) != l.key("rivals", 0, 0, 16))
        l.fail("the game has " + std::to_string(countKind(PLAYER)) + " computer dynasties");
    if (l.keys.count("transports")) {
        HeSearch search{};
        const int32_t pairs[2] = {HE_KEY_TYPE, HE_TRANSPORT};
        int n = 0;
        for (HeEvent* e = he_FindFirstIn(&search, 1, pairs); e; e = he_FindNextIn(&search))
            ++n;
        if (n < l.key("transports", 0, 0, 1000))
            l.fail("the game has only " + std::to_string(n) + " transports under way");
    }
    const bool personal = l.keys.count("workshops") || l.keys.count("home");
    if (personal != (l.words.size() == 2))
        l.fail("workshops= and home= belong to a person, and only they");
    if (!personal)
        return;
    Spieler* s = who(l, 1);
    if (l.keys.count("workshops")) {
        int n = 0;
        for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
            const GebaeudeInst& g = lpGebaeudeINST[i];
            const int gruppe = g.prot ? gm_GetGebaeudeGruppe(g.prot) : 0;
            n += g.besitzer == s->index && (gruppe == 1 || gruppe == 4) ? 1 : 0;
        }
        if (n != l.key("workshops", 0, 0, 1000))
            l.fail(l.words[1] + " owns " + std::to_string(n) + " workshops");
    }
    if (l.keys.count("home")) {
        const std::string& want = l.keys.at("home");
        if (want != "yes" && want != "no")
            l.fail("home= is yes or no");
        if ((gm_Wohnung(s) != nullptr) != (want == "yes"))
            l.fail(l.words[1] + (want == "yes" ? " has no residence" : " has a residence"));
    }
}

struct Op {
    const char* word;
    void (*step)(const DdLine&, Run&);
};
// Every step a scenario line may take; a new kind of step is one function and one entry.
const Op kOps[] = {
    {"save", opSave},   {"newgame", opNewGame},     {"rival", opRival}, {"own", opOwn},
    {"home", opHome},   {"pay", opPay},             {"market", opMarket},       {"transport", opTransport},
    {"time", opTime},   {"day", opDay},             {"expect", opExpect},       {"person", opPerson},
    {"office", opOffice},
};

// ---- The world ------------------------------------------------------------------------

uint32_t fixedSeed()
{
    return s_seed;
}

// The program's install, with the set-up's presentation left out and a fixed seed.
void install()
{
    main_InstallAll();
    pol_InstallSaveSections();
    // The computer characters' start as the engine opens them: the scheduler and the
    // method file of the set; no plans of an earlier scenario.
    ai_Init();
    ai_ClearPlans();
    gm_Hooks.text = main_ModelText;
    MainSetupHooks& h = main_SetupHooks;
    h.setLoadingProgress = nullptr;
    h.showStartText = nullptr;
    h.pumpMessages = nullptr;
    h.preloadNetworkScene = nullptr;
    h.setLoadingBackdrop = nullptr;
    h.writePlayerNames = nullptr;
    h.fadeToBlack = nullptr;
    h.gameSceneShown = nullptr;
    h.newGameSeed = fixedSeed;
    main_Spine = SpineState{};
    main_Spine.modeByte = INIT_MODE_NEW;
    main_Spine.roundNumber = 1;
}

std::vector<std::string> scenarioFiles(const std::string& dataDir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dataDir + "/scenarios", ec))
        if (e.path().extension() == ".txt")
            names.push_back("scenarios/" + e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A save loaded into a fresh program's model (the town table too, which the save does
// not fill whole), as a client loads it.
bool loadFresh(const std::string& save)
{
    std::memset(CityTab, 0, sizeof CityTab);
    init_StadtIndex = 0;
    install();
    he_Init();
    stat_Reset();
    return ls_LoadGame(save.c_str(), 1) != 0;
}

void writeOne(const std::string& dataDir, const std::string& outDir, const std::string& file)
{
    const std::vector<DdLine> lines = dd_ReadSource(dataDir, file);
    Run r;
    ch_DeleteAll();
    dd_ResetWorld();
    install();
    he_Init();
    for (const DdLine& l : lines) {
        const Op* op = nullptr;
        for (const Op& o : kOps)
            if (l.words.at(0) == o.word)
                op = &o;
        if (!op)
            l.fail("unknown step '" + l.words[0] + "'");
        if (l.words[0] != "save" && r.name.empty())
            l.fail("a scenario begins with: save NAME slot=N");
        op->step(l, r);
    }
    if (!r.started)
        throw DdError(file + ":0: no newgame: nothing to save");
    settle(lines.back());
    const std::string save = std::string(DD_SAVE_FOLDER) + "/" + r.name + ".SAV";
    std::error_code ec;
    fs::create_directories(outDir + "/" + DD_SAVE_FOLDER, ec);
    main_SaveSlot = r.slot;
    ls_LoadThumbnail("gamedata/cities/standard.scr");
    if (!ls_SaveGame(save.c_str(), r.name.c_str(), 1))
        throw DdError(file + ":0: the savegame " + save + " could not be written");
    // The digest is the loaded game's: the save does not carry every field of a
    // person (the day's action points, the wealth history), as a loading client
    // finds them.
    he_FreeAll();
    he_Exit();
    ch_DeleteAll();
    dd_ResetWorld();
    if (!loadFresh(save))
        throw DdError(file + ":0: the savegame " + save + " does not load again");
    dd_WriteFile(outDir, std::string(DD_SAVE_FOLDER) + "/" + r.name + DD_DIGEST_SUFFIX,
                 "state digest " + hex(gm_Digest()) + "\n");
    he_FreeAll();
    he_Exit();
    ch_DeleteAll();
}

}  // namespace

bool dd_LoadSave(const std::string& outDir, const std::string& save, std::string* error)
{
    if (!dd_OpenWorld(outDir, error))
        return false;
    txt_SetLanguage(DD_LANGUAGE);
    if (!txt_OpenDefinition((outDir + "/" + DD_TEXT_DEFINITION).c_str())) {
        *error = "texts/" DD_TEXT_DEFINITION ":0: the texts do not open";
        dd_CloseWorld();
        return false;
    }
    ch_DeleteAll();
    if (loadFresh(save))
        return true;
    *error = "the savegame " + save + " does not load";
    dd_CloseSave();
    return false;
}

void dd_CloseSave()
{
    he_FreeAll();
    he_Exit();
    ch_DeleteAll();
    txt_UnloadAll();
    dd_CloseWorld();
}

void dd_ReplaceSave(const std::string& outDir, const std::string& scenario, const std::string& file,
                    const std::string& name, std::string* error)
{
    if (error->empty()) {
        main_SaveSlot = 2;
        ls_LoadThumbnail("gamedata/cities/standard.scr");
        if (!ls_SaveGame(file.c_str(), name.c_str(), 1))
            *error = "the save " + file + " was not written";
    }
    dd_CloseSave();
    std::error_code ec;
    fs::remove(outDir + "/" + DD_SAVE_FOLDER + "/" + scenario + ".SAV", ec);
    fs::remove(outDir + "/" + DD_SAVE_FOLDER + "/" + scenario + DD_DIGEST_SUFFIX, ec);
}

void dd_WriteScenarios(const std::string& dataDir, const std::string& outDir)
{
    const std::vector<std::string> files = scenarioFiles(dataDir);
    if (files.empty())
        return;
    std::string error;
    if (!dd_OpenWorld(outDir, &error))
        throw DdError(error);
    txt_SetLanguage(DD_LANGUAGE);
    if (!txt_OpenDefinition((outDir + "/" + DD_TEXT_DEFINITION).c_str())) {
        dd_CloseWorld();
        throw DdError("texts/" DD_TEXT_DEFINITION ":0: the texts do not open");
    }
    try {
        for (const std::string& f : files)
            writeOne(dataDir, outDir, f);
    } catch (...) {
        he_FreeAll();
        he_Exit();
        ch_DeleteAll();
        txt_UnloadAll();
        dd_CloseWorld();
        throw;
    }
    txt_UnloadAll();
    dd_CloseWorld();
}
