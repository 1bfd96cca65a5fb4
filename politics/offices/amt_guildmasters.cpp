// Guild masters by wealth among the owners of the guild's buildings, the guild halls
// the town builds on a free plot, and the notices of offices taken and lost.
#include "politics/offices/amt_guildmasters.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "hud/io_text.h"
#include "politics/core/amt_commands.h"
#include "politics/core/amt_table.h"
#include "world/cm_events.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/lc_setup_hooks.h"
#include "world/init_city.h"

namespace {

// Keeps the guild-master offices filled. amt_CheckZunftmeister first empties seats whose master no
// longer qualifies, then runs the guilds in turn: candidates() gathers owners from the building
// table, richest() compares their wealth with the present master's, and a richer one takes the
// seat by command and is announced. Guilds with a hall need it standing and unlocked, and
// placeHall has the town build a missing one. The seats live in the shared table amt_Aemter, so
// the emptying commands are waited for before anyone is appointed.
constexpr int kSuspendType = 128, kBuildType = 13, kMaxCandidates = 16, kMaxPlots = 64;
// A building with this flag does not count for its guild, and a hall with it does not count as
// open.
constexpr uint8_t kLocked = 0x2;

// Ties an office to the building category that counts for it, the range of profession codes of its
// trade (both ends included) and the hall's category and prototype.
struct Guild {
    int office;
    int category;
    int codeMin, codeMax;
    int hallCategory;   // 0 none
    int hallProt;
};
// Example: office 30 counts buildings of category 14 and professions 34..39, and its hall has
// category 23 and prototype 56. Offices 28, 29 and 34 have no hall.
constexpr Guild kGuilds[] = {
    {28, 4, 1, 6, 0, 0},     {29, 16, 40, 45, 0, 0},  {30, 14, 34, 39, 23, 56}, {31, 18, 46, 51, 24, 59},
    {32, 20, 58, 63, 25, 62}, {33, 21, 64, 69, 26, 65}, {34, 7, 13, 18, 0, 0},
};

const Guild* guild(int office)
{
    for (const Guild& g : kGuilds)
        if (g.office == office)
            return &g;
    return nullptr;
}

Spieler* person(int32_t id)
{
    Spieler* s = id == -1 ? nullptr : gm_GetSpieler(id);
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

int category(const GebaeudeInst& g)
{
    // A building without a prototype gets -1, which matches no guild and no hall.
    const GebaeudeProt* p = gm_GebProt(g.prot);
    return p ? p->kategorie : -1;
}

bool suspended()
{
    HeSearch s{};
    const int32_t pairs[2] = {HE_KEY_TYPE, kSuspendType};
    return he_FindFirstIn(&s, 1, pairs) != nullptr;
}

// The first building of a category, null none.
const GebaeudeInst* firstOf(int cat)
{
    // With no building table loaded the loop does not run and the answer is null.
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot && category(lpGebaeudeINST[i]) == cat)
            return &lpGebaeudeINST[i];
    return nullptr;
}

bool inTrade(const Spieler* s, const Guild& g)
{
    return s->beruf >= g.codeMin && s->beruf <= g.codeMax;
}

// The candidates of the guilds given: owners in the trade, once each, at most 16;
// false when fewer than 3 buildings count or nobody qualifies.
bool candidates(const Guild* const* guilds, int n, bool skipTown, Spieler** out, int* count)
{
    // The town's person is looked up so that skipTown can leave out the buildings it owns.
    const Spieler* town = nullptr;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == GM_KIND_STADT) {
            town = &s;
            break;
        }
    // The count runs over all guilds passed in, so offices 28 and 29 reach the three buildings
    // together.
    int buildings = 0;
    *count = 0;
    for (int k = 0; k < n; ++k) {
        const Guild& g = *guilds[k];
        for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
            const GebaeudeInst& b = lpGebaeudeINST[i];
            if (!b.prot || category(b) != g.category || b.besitzer == GM_NO_SPIELER || (b.flags & kLocked))
                continue;
            Spieler* owner = gm_SpielerAt(b.besitzer);
            if (!owner || owner->index == GM_NO_SPIELER || (skipTown && owner == town))
                continue;
            // Counted before the trade test: a building whose owner follows another trade still
            // helps to reach three. Example: one tradesman with two buildings and a stranger with
            // one give 3 buildings and 1 candidate, which is enough.
            ++buildings;
            // A full list takes no more names, but the counting goes on.
            if (!inTrade(owner, g) || *count >= kMaxCandidates)
                continue;
            bool seen = false;
            // An owner with several buildings must appear once in the list.
            for (int c = 0; c < *count; ++c)
                seen = seen || out[c] == owner;
            if (!seen)
                out[(*count)++] = owner;
        }
    }
    return buildings >= 3 && *count > 0;
}

// The richest candidate when strictly richer than the holder, else null.
Spieler* richest(Spieler** list, int n, const Spieler* holder)
{
    // The holder's wealth is the bar to beat, so equal wealth changes nothing. With no holder the
    // bar is 0, and a candidate without positive wealth is not chosen. Example: holder 500,
    // candidates 500, 700, 700: the first with 700 wins.
    int32_t best = holder ? gm_GetPersonWealth(holder->index) : 0;
    Spieler* winner = nullptr;
    for (int i = 0; i < n; ++i) {
        const int32_t w = gm_GetPersonWealth(list[i]->index);
        if (w > best) {
            best = w;
            winner = list[i];
        }
    }
    return winner;
}

// The holder of an office's record, searched from the end of the table.
int seatOf(int type)
{
    for (int r = AMT_SEATS - 1; r >= 0; --r)
        if (amt_Aemter[r].type == type)
            return r;
    return -1;
}

Spieler* holderOf(int type)
{
    const int r = seatOf(type);
    // Null stands both for a missing record and for a seat without a holder.
    return r < 0 ? nullptr : person(amt_Aemter[r].holder);
}

void give(int type, const Spieler* winner)
{
    const int r = seatOf(type);
    // A null winner empties the seat by sending -1. The command is not waited for.
    if (r >= 0)
        amt_RequestAmtAction(r, winner ? winner->id : -1, -1, AMT_HELD, AMT_MODE_ALWAYS);
}

void appoint(int type, Spieler** list, int n)
{
    // Fetched before the command goes out, since the former master must still be told of the loss.
    Spieler* holder = holderOf(type);
    Spieler* winner = richest(list, n, holder);
    if (!winner || winner == holder)
        return;
    give(type, winner);
    if (holder)
        amt_NotifyAmtVerloren(holder, type);
    amt_NotifyAmtErhalten(winner, type);
}

// Sends the town's construction of the guild's hall on a drawn free plot.
void placeHall(const Guild& g)
{
    char kind[64] = "";
    uint32_t plots[kMaxPlots];
    int n = 0;
    // If a hook is missing or the prototype has no kind name, n stays 0 and the search ends in the
    // message below.
    if (lc_SetupHooks.gebaeudeKindName && lc_SetupHooks.collectFreeBauplaetze &&
        lc_SetupHooks.gebaeudeKindName(g.hallProt, kind))
        n = lc_SetupHooks.collectFreeBauplaetze(kind, plots, kMaxPlots);
    // Keeps the draw inside plots, whatever count the hook returns.
    n = n > kMaxPlots ? kMaxPlots : n;
    uint32_t plot = 0;
    if (n > 0) {
        plot = plots[rnd_Int(n)];
        // Handle 0 means no plot; if the draw hit one, the first usable plot of the list is taken
        // instead.
        for (int i = 0; !plot && i < n; ++i)
            plot = plots[i];
    }
    // Nothing is sent in this case. The hall is still missing at the next call of
    // amt_calc_zuenfte, which then tries again.
    if (!plot) {
        err_Message("amt_calc_zuenfte(): could not find a free place...");
        return;
    }
    const Spieler* town = nullptr;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == GM_KIND_STADT) {
            town = &s;
            break;
        }
    HeRequest r{};
    r.type = kBuildType;
    // Without a town person the request carries -1, here and in the first data word.
    r.personId = town ? town->id : -1;
    r.value = r.personId;
    r.dueTime = Jetzt;
    r.flags = 2;
    float at[3] = {0, 0, 0};
    if (lc_SetupHooks.objectWorld)
        lc_SetupHooks.objectWorld(plot, at);
    const float yaw = lc_SetupHooks.objectYaw ? lc_SetupHooks.objectYaw(plot) : 0.0f;
    const float angles[3] = {0.0f, yaw, 0.0f};
    const int32_t words[3] = {r.personId, g.hallProt, 0};
    char group[40] = "";
    gm_GebaeudeGroupName(g.hallProt, group);
    char pattern[320];
    std::snprintf(pattern, sizeof pattern, "%sgebaeude/*%s.ogr", init_GetGfxPath().c_str(), group);
    // Layout of the event data: bytes 0..11 hold the owner id, the prototype and 0, bytes 12..23
    // the position, bytes 24..35 the angles, and the file pattern starts at byte 36.
    std::memcpy(r.data, words, 12);
    std::memcpy(r.data + 12, at, 12);
    std::memcpy(r.data + 24, angles, 12);
    // What is left after 36 bytes, less one for the closing zero. A longer pattern is cut rather
    // than written past the data.
    const size_t room = HE_DATA_BYTES - 36 - 1;
    const size_t len = std::strlen(pattern) < room ? std::strlen(pattern) : room;
    std::memcpy(r.data + 36, pattern, len);
    r.data[36 + len] = 0;
    uint8_t bytes[HE_REQUEST_BYTES];
    he_PackRequest(&r, bytes);
    cm_RequestCreateHE(bytes);
}

void notify(const Spieler* s, int type, bool taken)
{
    // Persons of other kinds gain and lose their office without a notice.
    if (!s || (s->art != 5 && s->art != 6 && s->art != 7))
        return;
    // The office names stand in two blocks chosen by geschlecht. Example: type 30 is text 625 for
    // value 0 and 665 otherwise.
    const IoArg office = io_Id((s->geschlecht == 0 ? 595 : 635) + type);
    char text[HE_BOX_TEXT_MAX];
    if (taken)
        io_FormatText(text, sizeof text, 7193, {io_Person(s->index), io_Id(7195), office});
    else
        io_FormatText(text, sizeof text, 7201, {io_Person(s->index), office});
    const int32_t category = s->art == 6 ? 1533 : 1534;
    // All persons of kinds 6 and 7 get the box, the one concerned included.
    for (const Spieler& h : SpielerTab)
        if (h.index != GM_NO_SPIELER && (h.art == 6 || h.art == 7))
            he_MessageBox(h.id, -1, text, 0, category, "");
}

}  // namespace

void amt_NotifyAmtErhalten(const Spieler* s, int type)
{
    notify(s, type, true);
}

void amt_NotifyAmtVerloren(const Spieler* s, int type)
{
    notify(s, type, false);
}

void amt_calc_zuenfte(int type)
{
    const Guild* g = guild(type);
    // Offices without a hall stop here; they have functions of their own below.
    if (!g || !g->hallCategory)
        return;
    Spieler* list[kMaxCandidates];
    int n = 0;
    // Tested before the hall, so the town builds none for a guild with too few buildings or no
    // candidate.
    if (!candidates(&g, 1, false, list, &n))
        return;
    const GebaeudeInst* hall = firstOf(g->hallCategory);
    // The hall is only ordered here; a master is appointed in a later call, once it stands.
    if (!hall) {
        placeHall(*g);
        return;
    }
    // A locked hall blocks the appointment but leaves the present master in his seat.
    if (hall->flags & kLocked)
        return;
    appoint(type, list, n);
}

void amt_CalcZunftmeister34()
{
    // This guild has no hall, so the candidates alone decide.
    const Guild* g = guild(34);
    Spieler* list[kMaxCandidates];
    int n = 0;
    if (candidates(&g, 1, false, list, &n))
        appoint(34, list, n);
}

void amt_CalcZunftmeister28()
{
    // Offices 28 and 29 form one contest: candidates of both trades are compared by wealth, with
    // the town's buildings left out.
    const Guild* both[2] = {guild(28), guild(29)};
    Spieler* list[kMaxCandidates];
    int n = 0;
    if (!candidates(both, 2, true, list, &n))
        return;
    // One master is looked for across both seats, that of office 28 first.
    Spieler* holder = holderOf(28);
    if (!holder)
        holder = holderOf(29);
    Spieler* winner = richest(list, n, holder);
    if (!winner || winner == holder)
        return;
    // The winner's trade picks the seat: professions 1..6 take office 28, the others in the list,
    // 40..45, office 29.
    const int x = winner->beruf >= 1 && winner->beruf <= 6 ? 28 : 29;
    if (!holder) {
        give(x, winner);
        amt_NotifyAmtErhalten(winner, x);
        return;
    }
    // Codes within one trade differ by at most 5, those of the two trades by at least 34, so a
    // difference of 6 or more means the mastership changes trade. Example: 45 and 3 differ by 42,
    // 6 and 3 by 3.
    const int diff = int(holder->beruf) - int(winner->beruf);
    if (diff >= 6 || diff <= -6) {
        give(x, winner);
        // The seat of the other trade is emptied, so that the pair keeps a single master.
        give(x == 28 ? 29 : 28, nullptr);
        amt_NotifyAmtVerloren(holder, holder->guildOffice);
        amt_NotifyAmtErhalten(winner, x);
        return;
    }
    // Same trade, same office: both notices name the former master's office, read before the seat
    // is given away.
    amt_NotifyAmtVerloren(holder, holder->guildOffice);
    amt_NotifyAmtErhalten(winner, holder->guildOffice);
    give(x, winner);
}

void amt_CheckZunftmeister()
{
    Amt seats[7];
    const int n = amt_GetZunftAemter(1, 7, seats);
    for (int i = 0; i < n; ++i) {
        const Amt& a = seats[i];
        if (a.holder == -1)
            continue;
        const Spieler* h = person(a.holder);
        const Guild* g = guild(a.type);
        // A master stays if he lives, his own record names this office and his profession still
        // belongs to its trade. Owning a building of the guild is not asked here.
        if (h && h->lebt != 0 && h->guildOffice == a.type && g && inTrade(h, *g))
            continue;
        if (h)
            amt_NotifyAmtVerloren(h, a.type);
        // Waited for because the appointments below read the holder from amt_Aemter and must find
        // the seat empty.
        const int slot = amt_RequestAmtAction(a.number, -1, -1, AMT_CLOSED, AMT_MODE_ALWAYS);
        if (slot >= 0)
            cm_WaitSlot(slot, 1 << 20);
    }
    // A running event of type 128 stops just the guilds with halls; the other offices are still
    // worked out.
    if (!suspended())
        for (int type = 30; type <= 33; ++type)
            amt_calc_zuenfte(type);
    amt_CalcZunftmeister28();
    amt_CalcZunftmeister34();
}

bool amt_HasZunfthaus(int line)
{
    if (suspended())
        return false;
    const int cat = line == 1 ? 24 : line == 2 ? 25 : line == 3 ? 26 : line == 5 ? 23 : 0;
    // A line without a hall has category 0 and gives no. Of several halls the first in the table
    // decides.
    const GebaeudeInst* hall = cat ? firstOf(cat) : nullptr;
    return hall && !(hall->flags & kLocked);
}
