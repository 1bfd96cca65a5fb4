// The event, law and lobby suites' model and stand-ins.
#include "tests/catalogue_b/cb_fixture.h"

#include <cstring>

#include "platform/bytes.h"
#include "base/random.h"
#include "world/hooks/cut_command_hooks.h"
#include "world/hooks/he_command_hooks.h"
#include "world/hooks/pol_command_hooks.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "units/net/tcpstream.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_route.h"
#include "world/gm_spieler.h"
#include "world/stat_city.h"
#include "world/stat_event.h"

CbWorld cb;

namespace {

// ---- Action events ------------------------------------------------------------------
CbEvent* event(uint32_t h)
{
    // Handle 0, a handle past the array and an unused entry all give null. heApply and setText use
    // the result without a check, so they need the handle of a live event.
    return h >= 1 && h <= CB_EVENTS && cb.events[h - 1].used ? &cb.events[h - 1] : nullptr;
}

uint32_t heCreate(const uint8_t* request)
{
    // Takes the first unused entry, and returns 0 when all 64 are taken.
    for (int i = 0; i < CB_EVENTS; ++i)
        if (!cb.events[i].used) {
            CbEvent& e = cb.events[i];
            // Clears text, times and data left by an earlier event in this entry before the new
            // request goes in.
            e = CbEvent{};
            e.used = true;
            e.serial = cb.nextSerial++;
            std::memcpy(e.request, request, sizeof e.request);
            return uint32_t(i + 1);
        }
    return 0;
}

uint32_t heFindSerial(int32_t serial)
{
    for (int i = 0; i < CB_EVENTS; ++i)
        if (cb.events[i].used && cb.events[i].serial == serial)
            return uint32_t(i + 1);
    return 0;
}

void heApply(uint32_t h, const HeUpdateFields* f, int32_t state)
{
    CbEvent* e = event(h);
    e->times[0] = f->startTime;
    e->times[1] = f->runTime;
    e->times[2] = f->stepTime;
    e->state = state;
    std::memcpy(e->data, f->data, sizeof e->data);
}

int heWitnesses(int32_t offender, int32_t* out, int max)
{
    int n = 0;
    // Counts events of type 24 whose request names the offender at 12, and reports the person at
    // 8. The n < max test keeps the writes inside the caller's array, so the result is the number
    // written, not the number found.
    for (const CbEvent& e : cb.events)
        if (e.used && e.request[4] == 24 && by_GetI32(e.request + 12) == offender && n < max)
            out[n++] = by_GetI32(e.request + 8);
    return n;
}

// ---- Cutscenes and combat -----------------------------------------------------------
CbCut* cutOf(uint32_t h)
{
    return h >= 1 && h <= CB_CUTS && cb.cuts[h - 1].used ? &cb.cuts[h - 1] : nullptr;
}

uint32_t cutFind(int32_t id)
{
    for (int i = 0; i < CB_CUTS; ++i)
        if (cb.cuts[i].used && cb.cuts[i].id == id)
            return uint32_t(i + 1);
    return 0;
}

uint32_t cutAdd(const uint8_t* request)
{
    for (int i = 0; i < CB_CUTS; ++i)
        if (!cb.cuts[i].used) {
            CbCut& c = cb.cuts[i];
            c = CbCut{};
            c.used = true;
            // Unlike the event serial, this number is not moved on here; the setNextId hook does
            // that. Two cutscenes added without it share an identifier, and cutFind then returns
            // the first.
            c.id = cb.nextCutId;
            c.type = request[4];
            c.flag80 = (request[13] & 0x80) != 0;
            // Sixteen identifiers of four bytes from 20, the layout cb_CutRequest writes.
            for (int k = 0; k < 16; ++k)
                c.participant[k] = by_GetI32(request + 20 + 4 * k);
            return uint32_t(i + 1);
        }
    return 0;
}

bool cutParticipant(int32_t id, int32_t player, bool add)
{
    // An unknown identifier gives handle 0, which cutOf turns into null.
    CbCut* c = cutOf(cutFind(id));
    if (!c)
        return false;
    // One loop serves both directions: adding fills the first entry that is -1, removing puts -1
    // into the first entry holding the player. False means no room or no such player. Adding does
    // not look for the player first, so he can be entered twice.
    for (int32_t& p : c->participant)
        if (add ? p == -1 : p == player) {
            p = add ? player : -1;
            return true;
        }
    return false;
}

uint8_t* decisionOf(int32_t player)
{
    // Matches the identifier in the first four bytes of a block. A reset sets these to 0, so a
    // test has to write the player's identifier before his block can be found.
    for (auto& d : cb.decision)
        if (by_GetI32(d) == player)
            return d;
    return nullptr;
}

uint8_t* fighterEntry(uint8_t* decision, int32_t fighter)
{
    // Remembers the first free entry but searches on, since the fighter's own entry may come later
    // and must win. Null means all 16 are taken by others.
    uint8_t* free = nullptr;
    for (int i = 0; i < 16; ++i) {
        // The entries end exactly with the block: 156 + 16 * 44 = 860.
        uint8_t* e = decision + CB_ENTRIES_AT + 44 * i;
        if (by_GetI32(e) == fighter)
            return e;
        if (!free && by_GetI32(e) == -1)
            free = e;
    }
    return free;
}

// Handles come from fighterFind only (1..CB_FIGHTERS).
CbFighter* fighterOf(uint32_t h)
{
    // Handle 1 gives entry 0 and handle 4 gives entry 3. The modulo keeps even handle 0 inside the
    // array, at entry 3.
    return &cb.fighter[(h + CB_FIGHTERS - 1) % CB_FIGHTERS];
}

uint32_t fighterFind(int32_t id)
{
    for (int i = 0; i < CB_FIGHTERS; ++i)
        if (cb.fighter[i].id == id && id != -1)
            return uint32_t(i + 1);
    return 0;
}

// The three command tables are filled as locals and assigned whole, so no hook from an earlier
// suite stays in them; in sv_ModelHooks and cm_Hook just the named members change. The lambdas
// capture nothing and reach their state through cb.
void install()
{
    HeCommandHooks he{};
    he.create = heCreate;
    he.setNextSerial = [](int32_t s) { cb.nextSerial = s; };
    // Takes the length from the caller, so zero bytes inside the text are kept.
    he.setText = [](uint32_t h, const char* t, int n) { event(h)->text.assign(t, size_t(n)); };
    he.findSerial = heFindSerial;
    he.applyUpdate = heApply;
    he.witnesses = heWitnesses;
    he_CommandHooks = he;

    CutCommandHooks c{};
    c.add = cutAdd;
    c.find = cutFind;
    c.free = [](int32_t id) {
        // Only marks the entry unused; its fields remain until cutAdd clears them. An unknown
        // identifier does nothing.
        if (CbCut* x = cutOf(cutFind(id)))
            x->used = false;
    };
    c.addParticipant = [](int32_t id, int32_t p) { return cutParticipant(id, p, true); };
    c.removeParticipant = [](int32_t id, int32_t p) { return cutParticipant(id, p, false); };
    c.nextId = [] { return cb.nextCutId; };
    c.setNextId = [](int32_t id) { cb.nextCutId = id; };
    c.type = [](uint32_t h) { return int(cutOf(h)->type); };
    c.participant = [](uint32_t h, int n) { return cutOf(h)->participant[n]; };
    c.setFlag80 = [](uint32_t h, bool on) { cutOf(h)->flag80 = on; };
    c.setValue = [](uint32_t h, int32_t v) { cutOf(h)->value = v; };
    c.setMaster = [](uint32_t h, int32_t m) { cutOf(h)->master = m; };
    c.runningId = [] { return cb.running; };
    c.decision = decisionOf;
    c.clearSent = [](uint8_t* d) { d[4] = 0; };
    c.combatId = [] { return cb.combat; };
    c.fighterEntry = fighterEntry;
    c.fighter = fighterFind;
    c.fighterActive = [](uint32_t h) { return fighterOf(h)->active; };
    c.damage = [](uint32_t h, int32_t d, int32_t s) {
        // Life has no lower limit here, so a test sees the full damage even below 0.
        fighterOf(h)->life -= d;
        fighterOf(h)->state = s;
    };
    c.pose = [](uint32_t h, float p[3], float d[3], int32_t* v) {
        std::memcpy(p, fighterOf(h)->pos, 12);
        std::memcpy(d, fighterOf(h)->dir, 12);
        *v = fighterOf(h)->value;
        return true;
    };
    c.setPosition = [](uint32_t h, const float p[3]) { std::memcpy(fighterOf(h)->pos, p, 12); };
    c.setDirection = [](uint32_t h, const float d[3]) { std::memcpy(fighterOf(h)->dir, d, 12); };
    c.setValue2 = [](uint32_t h, int32_t v) { fighterOf(h)->value = v; };
    c.fighterValue = [](uint32_t h) { return fighterOf(h)->value; };
    c.action = [](int a, const uint8_t* block) {
        // The block starts with the fighter's identifier. An action for an unknown one is noted at
        // the first fighter, so it still shows up.
        if (uint32_t f = fighterFind(by_GetI32(block)))
            fighterOf(f)->actions.push_back(a);
        else
            cb.fighter[0].actions.push_back(a);
    };
    cut_CommandHooks = c;

    PolCommandHooks p{};
    p.findFreeStraftat = [] {
        // A crime entry counts as free while the number at 37 is 0, which is how a reset leaves
        // all of them.
        for (int i = 0; i < 512; ++i)
            if (by_GetI32(cb.crimes[i] + 37) == 0)
                return i;
        return -1;
    };
    p.straftat = [](int i) { return cb.crimes[i]; };
    p.crimeCounter = [] { return cb.crimeCounter; };
    p.setCrimeCounter = [](int32_t id) { cb.crimeCounter = id; };
    // The added 1 gives type 0 a weight other than 0.
    p.crimeMarkWeight = [](int type) { return int32_t(type + 1); };
    // Returns a free index, -1 when the table is full, or -2 when this holder already has this
    // crime. The loop does not stop at the first free entry, because the duplicate may come after
    // it.
    p.findBeweisSlot = [](int32_t holder, int32_t crime) {
        int free = -1;
        for (int i = 0; i < 2048; ++i) {
            if (cb.beweis[i][0] == holder && cb.beweis[i][1] == crime)
                return -2;
            if (free < 0 && cb.beweis[i][0] == -1)
                free = i;
        }
        return free;
    };
    p.beweis = [](int i) { return cb.beweis[i]; };
    p.addBeweis = [](int32_t crime, int32_t holder) {
        // Goes through the installed table because the lambda cannot see the local p. Both
        // negative answers, full and duplicate, end as false.
        int slot = pol_CommandHooks.findBeweisSlot(holder, crime);
        if (slot < 0)
            return false;
        cb.beweis[slot][0] = holder;
        cb.beweis[slot][1] = crime;
        return true;
    };
    p.execVerjaehrung = [](int32_t, int32_t force) { return force == 1 ? 0 : 2; };
    // A success returns the running call count, so results differ from call to call: 1, then 2
    // after a reset.
    p.execSetProzess = [](int32_t a, int32_t, int32_t, int32_t) { return a > 0 ? ++cb.calls : 0; };
    // The count goes up only if the first number is positive, as && skips the rest otherwise. The
    // two check hooks apply the same test without counting.
    auto exec = [](const uint8_t* b) { return by_GetI32(b) > 0 && ++cb.calls > 0; };
    p.checkBewerbung = [](const uint8_t* b) { return by_GetI32(b) > 0; };
    p.execBewerbung = exec;
    p.checkSetAmt = [](const uint8_t* b) { return by_GetI32(b) > 0; };
    p.execSetAmt = exec;
    p.execSetGesetz = exec;
    p.execSesselTausch = exec;
    // Graveyard sub-commands seed themselves from their block (payload 43) and draw.
    for (auto& g : p.gvExec)
        g = [](const uint8_t* b) {
            rnd_Seed(by_GetU32(b + 27));
            // Multiplying by 31 makes the order of the draws count: 2 then 3 gives 65, 3 then 2
            // gives 95.
            cb.drawn = cb.drawn * 31 + rnd_Int(1000);
            return 0;
        };
    p.execUmbettung = [](const uint8_t* b) { return by_GetI32(b) > 0 ? 0 : 1; };
    auto raise = [](const uint8_t* b) {
        // Draws without seeding, so the value depends on the generator's state at that moment. The
        // draw comes before the lookup and thus happens for a missing person too, who gives
        // 0xffff.
        cb.drawn = cb.drawn * 31 + rnd_Int(1000);
        const Spieler* s = gm_GetSpieler(by_GetI32(b + 8));
        return s ? s->index : uint16_t(0xffff);
    };
    p.execErweckung = raise;
    p.hireAlchemist = raise;
    p.isLabor = [](const Spieler* s) { return gm_GetLabor(gm_Arbeitsplatz(s)) != nullptr; };
    auto ahm = [](const uint8_t* payload, uint8_t* labor) {
        // Adds the payload's number at 8 to the laboratory's at 4. Six hooks share this, including
        // the removing ones, so a test learns that a hook ran with the right payload, not which
        // one it was.
        by_PutI32(labor + 4, by_GetI32(labor + 4) + by_GetI32(payload + 8));
        ++cb.calls;
        return true;
    };
    p.fireAlchemist = p.setSkill = p.setFortschritt = ahm;
    p.addZufriedenheit = p.addForschung = p.removeForschung = ahm;
    pol_CommandHooks = p;

    sv_ModelHooks.changePlayerHE = [](GebaeudeInst*, ObjektInst*, uint16_t, int32_t v, int32_t) {
        cb.changePlayerHe.push_back(v);
    };
    cm_Hook.notifyCrime = [](int32_t o, int32_t w) { cb.notified.push_back({o, w}); };
    cm_Hook.boundCutscene = [] { return cb.bound; };
}

// Unused events and cutscenes are skipped, but the others keep their array index, so machines that
// filled different entries compare as different. A new field in CbWorld is compared only once it
// is visited here.
void digest(gm_DigestVisit visit, void* ctx)
{
    for (int i = 0; i < CB_EVENTS; ++i) {
        const CbEvent& e = cb.events[i];
        if (!e.used)
            continue;
        visit(ctx, "cbEvents", i, "serial", &e.serial, 4);
        visit(ctx, "cbEvents", i, "request", e.request, 248);
        visit(ctx, "cbEvents", i, "text", e.text.data(), int(e.text.size()));
        visit(ctx, "cbEvents", i, "times", e.times, int(sizeof e.times));
        visit(ctx, "cbEvents", i, "state", &e.state, 4);
        visit(ctx, "cbEvents", i, "data", e.data, 160);
    }
    visit(ctx, "cbEvents", 0, "nextSerial", &cb.nextSerial, 4);
    for (int i = 0; i < CB_CUTS; ++i) {
        const CbCut& c = cb.cuts[i];
        if (!c.used)
            continue;
        // Copies the fields into plain numbers, so the padding between the struct's members does
        // not enter the digest.
        int32_t v[5] = {c.id, c.type, c.master, c.flag80, c.value};
        visit(ctx, "cbCuts", i, "fields", v, int(sizeof v));
        visit(ctx, "cbCuts", i, "participants", c.participant, int(sizeof c.participant));
    }
    visit(ctx, "cbCuts", 0, "nextId", &cb.nextCutId, 4);
    visit(ctx, "cbCuts", 0, "decisions", cb.decision, int(sizeof cb.decision));
    for (int i = 0; i < CB_FIGHTERS; ++i) {
        const CbFighter& f = cb.fighter[i];
        int32_t v[3] = {f.life, f.state, f.value};
        visit(ctx, "cbFighters", i, "fields", v, int(sizeof v));
        // The 24 bytes cover position and direction together, which needs dir to follow pos
        // directly in CbFighter.
        visit(ctx, "cbFighters", i, "pose", f.pos, 24);
        visit(ctx, "cbFighters", i, "actions", f.actions.data(), int(f.actions.size() * sizeof(int)));
    }
    visit(ctx, "cbLaw", 0, "crimes", cb.crimes, int(sizeof cb.crimes));
    visit(ctx, "cbLaw", 0, "counter", &cb.crimeCounter, 4);
    visit(ctx, "cbLaw", 0, "beweis", cb.beweis, int(sizeof cb.beweis));
    visit(ctx, "cbLaw", 0, "drawn", &cb.drawn, 4);
    visit(ctx, "cbLaw", 0, "calls", &cb.calls, 4);
}

void resetWorld()
{
    for (CbEvent& e : cb.events)
        e = CbEvent{};
    cb.nextSerial = 100;
    for (CbCut& c : cb.cuts)
        c = CbCut{};
    cb.nextCutId = 500;
    cb.running = -1;
    cb.bound = -1;
    std::memset(cb.decision, 0, sizeof cb.decision);
    // The zeroing above would make the entries look taken by fighter 0; -1 marks them free for
    // fighterEntry.
    for (auto& d : cb.decision)
        for (int i = 0; i < 16; ++i)
            by_PutI32(d + CB_ENTRIES_AT + 44 * i, -1);
    cb.combat = -1;
    // Identifier -1 marks the fighter as unused; a test fills in the ones it needs.
    for (CbFighter& f : cb.fighter)
        f = CbFighter{-1, false, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, {}};
    std::memset(cb.crimes, 0, sizeof cb.crimes);
    cb.crimeCounter = 1000;
    for (auto& b : cb.beweis)
        b[0] = b[1] = -1;
    cb.drawn = 0;
    cb.calls = 0;
    cb.notified.clear();
    cb.changePlayerHe.clear();
}

}  // namespace

void cb_InstallFakes()
{
    resetWorld();
    install();
    rt_Open();
    stat_ResetSektoren();
    stat_ResetCityEvent();
    gm_AddDigestSection(digest);
}

bool cb_Build(TinyTown* town)
{
    cmt_Open();
    if (!tt_OpenModel() || !tt_Build(town, 77))
        return false;
    cb_InstallFakes();
    return true;
}

void cb_BuildForLockstep()
{
    TinyTown t;
    cb_Build(&t);
}

int cb_Run(const cm_Command& record, const std::vector<uint8_t>& attached)
{
    // The bytes are attached before the record is queued. If that is refused, the record is not
    // sent and the result is -1.
    if (!attached.empty() && !cm_AttachData(int(attached.size()), attached.data()))
        return -1;
    return cmt_Wait(cm_PutCommand(&record));
}

int cb_Exec(cm_Command r, bool own, const std::vector<uint8_t>& attached)
{
    // The record is a copy, so the caller's own keeps its slot and can be run again.
    r.slot = own ? 0 : -1;
    // Also called without bytes, so an attachment from an earlier call is not seen by this
    // executor.
    cm_SetAttachedData(attached.empty() ? nullptr : attached.data(), int(attached.size()));
    cm_CmdStatus* st = own ? cm_StatusEntry(0) : nullptr;
    if (st)
        cm_SetFailed(st);
    return cm_ExecTable[r.type](&r, st);
}

std::vector<uint8_t> cb_Request(int type, int32_t person, uint8_t flags)
{
    std::vector<uint8_t> req(248, 0);
    req[4] = uint8_t(type);
    by_PutI32(req.data() + 8, person);
    // heWitnesses reads the offender here; -1 stands for none until a test writes one.
    by_PutI32(req.data() + 12, -1);
    req[54] = flags;
    for (int i = 0; i < 8; ++i)
        by_PutI32(req.data() + 56 + 4 * i, -1);
    return req;
}

std::vector<uint8_t> cb_CutRequest(int type, int32_t first)
{
    std::vector<uint8_t> req(276, 0);
    req[4] = uint8_t(type);
    // Sets the bit that cutAdd reads into flag80.
    req[13] = 0x80;
    // The other 15 places are -1, which addParticipant treats as open.
    for (int i = 0; i < 16; ++i)
        by_PutI32(req.data() + 20 + 4 * i, i == 0 ? first : -1);
    return req;
}

bool cb_Net::open()
{
    // The steps run in this order, and a failed one skips the rest.
    up = lks_ServerOpen() && lks_Connect() && cm_IsNetworkGame();
    return up;
}

cb_Net::~cb_Net()
{
    // Runs even when open() failed halfway. The client side closes before the server, and the
    // command layer then leaves the network game, so the next test starts without a connection.
    nt_Close();
    lks_ServerClose();
    cm_SetNoConnection();
    cm_Reset();
}

int cb_CountEvents(int type)
{
    int n = 0;
    for (const CbEvent& e : cb.events)
        n += e.used && e.request[4] == type;
    return n;
}
