// Taxes, rents, office incomes, the wealth trend, the faith law and the church
// service. Every change of money, relations and person values is sent as a command;
// the tax history and the round counters change alike on every machine.
#include "world/stat_tax.h"

#include <cstring>

#include "platform/bytes.h"
#include "base/random.h"
#include "world/hooks/pol_town_hooks.h"
#include "world/cm_delta.h"
#include "world/cm_hooks.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_leben.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

namespace {

// One row per tax kind, at kind - 1, with the oldest round first. The last column is the running
// round, which stat_GetSteuer adds to and stat_SteuerRunde shifts along.
int32_t s_history[STAT_STEUER_ARTEN][STAT_STEUER_RUNDEN];

// Result of the last search for the richest person, reused for the rest of the day by the wealth
// trend and the church service.
struct Reichster {
    bool known;
    int index;
    int32_t wealth;
    int32_t tag;
} s_reich;

// Counts the calls of sent() across all loops, so short loops also add up to a pause.
int s_sent;

// Without the hook every law stands at level 2.
int level(int type)
{
    return gm_Hooks.gesetzStufe ? gm_Hooks.gesetzStufe(type) : 2;
}

// After every 64 commands of a long loop the send ring gets a chance to drain.
void sent()
{
    if (++s_sent % 64 == 0 && cm_Hook.netPause)
        cm_Hook.netPause();
}

bool used(const Spieler& s)
{
    return s.index != GM_NO_SPIELER;
}

// A person whose age equals the growth value already counts as grown up.
bool minor(const Spieler& s)
{
    return float(s.alter) < s.wachstum;
}

// The offset is in bytes and is not checked; the copy avoids reading the record through a float
// pointer.
float f32At(const Spieler& s, int offset)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&s) + offset, 4);
    return v;
}

// A missing building or prototype gives 0, which matches none of the categories tested here.
int kategorieOf(const GebaeudeInst* g)
{
    const GebaeudeProt* p = g ? gm_GebProt(g->prot) : nullptr;
    return p ? p->kategorie : 0;
}

void digest(gm_DigestVisit visit, void* ctx)
{
    for (int k = 0; k < STAT_STEUER_ARTEN; ++k)
        visit(ctx, "steuerHistorie", k, "runden", s_history[k], int(sizeof s_history[k]));
}

struct Register {
    Register() { gm_AddDigestSection(digest); }
} s_register;

}  // namespace

void stat_ResetSteuer()
{
    std::memset(s_history, 0, sizeof s_history);
    // The cache must go too, or a new session starting on the same day number could take over the
    // old richest person.
    s_reich = Reichster{};
}

// Points into the live table, which the savegame also writes through; null for a series out of
// range.
int32_t* stat_TaxHistory(int series)
{
    return series >= 0 && series < STAT_STEUER_ARTEN ? s_history[series] : nullptr;
}

int32_t stat_TreasuryId()
{
    const ObjektInst* o = gm_GetKontorLager(1);
    return o ? o->id : -1;
}

// With no flags this is a pure calculation. Paying and recording are separate flags, and out is
// cleared even when the person is refused.
int stat_GetSteuer(int index, SteuerBescheid* out, int flags)
{
    SteuerBescheid b{};
    if (out)
        *out = b;
    if (index < 0 || index >= GM_MAX_SPIELER)
        return 0;
    Spieler& s = SpielerTab[index];
    if (!used(s) || s.lebt == 0 || minor(s))
        return 0;
    const int32_t einkommen = gm_GetI32(&s, SP_RUNDEN_EINKOMMEN);
    const int line = gm_GetBeruf(s.beruf);
    // The guild house only decides which kind and law apply to the income; the basis is the same
    // either way.
    const bool zunft = line && pol_TownHooks.hasZunfthaus && pol_TownHooks.hasZunfthaus(line);
    // Both halves are widened first, so their sum can't overflow 32 bits.
    const int64_t base4 = int64_t(gm_GetI32(&s, SP_STEUER4_BASIS)) + gm_GetI32(&s, SP_STEUER4_BASIS + 4);
    struct Rule {
        int art, gesetz;
        int64_t basis;
    } rules[4] = {{zunft ? 2 : 1, zunft ? 10 : 9, einkommen},
                  {5, 11, einkommen},
                  {3, 13, gm_GetI32(&s, SP_STEUER3_BASIS)},
                  {4, 12, base4}};
    const int32_t treasury = stat_TreasuryId();
    int slot = 0;
    for (const Rule& r : rules) {
        if (r.art == 3 && r.basis <= 0)
            continue;
        if (r.basis <= 0)
            continue;
        if (slot >= 6)
            break;
        const int satz = level(r.gesetz);
        // The law level is used as a percentage: level 10 on a basis of 5000 makes about 500.
        float amount = float(satz) * 0.01f * float(r.basis);
        if (amount < 0.0f)
            amount = 0.0f;
        // 2147483520 is the largest float below 2^31. From there on the amount is capped, since
        // converting a larger float to int32_t is undefined.
        const int32_t betrag = amount >= 2147483520.0f ? INT32_MAX : int32_t(amount);
        b.art[slot] = uint8_t(r.art);
        b.betrag[slot] = betrag;
        b.satz[slot] = satz;
        slot++;
        if (flags & STAT_STEUER_ZAHLEN) {
            // Kind 5 goes to receiver -1 instead of the treasury, so it is paid even when there is
            // no treasury.
            if (r.art == 5) {
                cm_RequestPay(-1, s.id, 0, betrag);
                sent();
            } else if (r.art == 3) {
                // Only kind 3 is held back when the person's money doesn't cover it; the other
                // kinds are requested without that test.
                if (treasury != -1 && eval_GetGeld(&s) >= betrag) {
                    cm_RequestPay(treasury, s.id, eval_CurrentMarket(), betrag);
                    sent();
                }
            } else if (treasury != -1) {
                cm_RequestPay(treasury, s.id, 0, betrag);
                sent();
            }
        }
        // The history takes the assessed amount whether or not a payment was requested.
        if (flags & STAT_STEUER_HISTORIE) {
            int32_t& h = s_history[r.art - 1][STAT_STEUER_RUNDEN - 1];
            h = int32_t(int64_t(h) + betrag);
            // The basis is used up only by the recording call, so previews leave it for the round
            // end.
            if (r.art == 3)
                gm_SetI32(&s, SP_STEUER3_BASIS, 0);
        }
    }
    if (out)
        *out = b;
    return 1;
}

void stat_SteuerRunde(int flags)
{
    for (auto& series : s_history) {
        // Every series moves one round to the left and opens an empty last column before the
        // persons add to it.
        std::memmove(series, series + 1, sizeof series - sizeof series[0]);
        series[STAT_STEUER_RUNDEN - 1] = 0;
    }
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        stat_GetSteuer(i, nullptr, flags);
        // Cleared only after stat_GetSteuer has used the income; the other way round every income
        // tax would be zero.
        gm_SetI32(&SpielerTab[i], SP_RUNDEN_EINKOMMEN, 0);
        gm_SetI32(&SpielerTab[i], SP_RUNDEN_ZAEHLER, 0);
    }
    // The faith round sends commands, so it goes with the paying flag and not with the record
    // keeping done alike on every machine.
    if (flags & STAT_STEUER_ZAHLEN)
        stat_GlaubensRunde();
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        // Prototype 0 marks an unused building slot.
        if (!g->prot)
            continue;
        gm_SetI32(g, GEB_RUNDE, 0);
        const int k = kategorieOf(g);
        if (k >= 11 && k <= 13)
            gm_SetI32(g, GEB_RUNDE2, 0);
    }
}

void stat_GlaubensRunde()
{
    // Runs on days 8, 12, 16 and so on, and does nothing between them.
    if (Jetzt.tag % 4 != 0)
        return;
    const int l = level(2);
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        Spieler& s = SpielerTab[i];
        if (!used(s) || !((s.art >= 1 && s.art <= 5) || s.art == 9))
            continue;
        const float staerke = f32At(s, SP_GLAUBENSSTAERKE);
        if (l == 2) {
            // The weaker the faith, the likelier the change: strength 0.1 converts in about half
            // the draws, strength 0.2 or more practically never. Children under 12 are skipped
            // before a number is drawn.
            if (s.alter < 12 || !(0.2f * rnd_Float() > staerke))
                continue;
            const uint8_t other = s.glaube ? 0 : 1;
            cm_DeltaBegin(&s, s.id);
            cm_DeltaAdd(1, 1, offsetof(Spieler, glaube), &other);
            cm_RequestApplyDelta();
            // The new faith gains between 0.25 and 0.75 on top of the remaining strength.
            cm_RequestAddFloat(s.id, SP_GLAUBENSSTAERKE, 0.25f + 0.5f * rnd_Float());
            sent();
        } else if (l == 0 || l == 1) {
            // At levels 0 and 1 the level itself is the prescribed faith; whoever holds it is left
            // alone.
            if (s.glaube == l || s.alter < 12)
                continue;
            // The act is his faith against the law's; the place his work building.
            if (pol_TownHooks.commitStraftat) {
                const GebaeudeInst* work = gm_Arbeitsplatz(&s);
                pol_TownHooks.commitStraftat(2, s.glaube, s.id, -1, work ? work->id : -1);
            }
            // Each round under the law wears the forbidden faith down, but the step stops once
            // strength is 0.1 or less.
            if (staerke > 0.1f)
                cm_RequestAddFloat(s.id, SP_GLAUBENSSTAERKE, -0.1f);
            sent();
        }
    }
}

void stat_CollectMiete()
{
    // A higher law level lowers the rent: level 0 takes 14 credits and level 2 takes 12, converted
    // at the current market.
    const int32_t rent = eval_Credits2Geld(14 - level(5), eval_CurrentMarket());
    const int32_t treasury = stat_TreasuryId();
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        Spieler& s = SpielerTab[i];
        const GebaeudeInst* home = gm_Wohnung(&s);
        if (!used(s) || s.art != 0 || s.lebt == 0 || !home)
            continue;
        const int32_t cash = eval_GetGeld(&s);
        // Debt costs an employed person 10 points of relation with the user of the work building.
        // Without work and partner, owing more than twice the rent costs life instead, and no rent
        // is asked: at rent 400 that begins at -801.
        if (cash < 0) {
            const GebaeudeInst* work = gm_Arbeitsplatz(&s);
            if (work) {
                if (work->nutzer < GM_MAX_SPIELER && used(SpielerTab[work->nutzer])) {
                    cm_RequestChangeRelation(SpielerTab[work->nutzer].id, s.id, -10, 0);
                    sent();
                }
            } else if (s.partner == -1 && -int64_t(cash) > 2 * int64_t(rent)) {
                gm_AddLeben(i, -5000);
                sent();
                continue;
            }
        }
        // The debt rules above hold for any home, while rent is due only in category 1.
        if (kategorieOf(home) == 1 && treasury != -1) {
            cm_RequestPayChecked(treasury, s.id, 0, rent);
            sent();
        }
    }
}

int stat_PayAmtsEinkommen(int index, int pay, AmtsEinkommen* out)
{
    AmtsEinkommen e{};
    if (out)
        *out = e;
    if (index < 0 || index >= GM_MAX_SPIELER)
        return 0;
    Spieler& s = SpielerTab[index];
    e.amt1 = s.officeType;
    e.amt2 = s.guildOffice;
    const uint32_t f = s.officeFlags;
    // The first match wins, so 0x1000 together with 0x400 gives 38, not 36.
    e.titel = (f & 0x1000) ? 38 : (f & 0x2000) ? 39 : (f & 0x800) ? 37 : (f & 0x400) ? 36 : (f & 0x200) ? 35 : 0;
    if (!used(s) || s.art >= 10 || s.lebt == 0 || (s.officeType == 0 && s.guildOffice == 0 && !(f & 0xE00)))
        return 0;
    // Law level 0 pays 110 percent and level 4 pays 90; the level is clamped first because it
    // indexes this table.
    static const float kF[5] = {1.1f, 1.05f, 1.0f, 0.95f, 0.9f};
    int l = level(15);
    l = l < 0 ? 0 : (l > 4 ? 4 : l);
    // Type 0, a missing hook or an unknown type all give income 0. A base income of 10 at level 2
    // becomes 10 * 32 * 1.0 = 320.
    auto income = [&](int type, uint8_t* bonus) {
        PolAmtTyp t{0, 0};
        if (type == 0 || !pol_TownHooks.amtTyp || !pol_TownHooks.amtTyp(type, &t))
            t = PolAmtTyp{0, 0};
        if (bonus)
            *bonus = t.bonus;
        return int32_t(float(t.einkommen) * 32.0f * kF[l]);
    };
    uint8_t bonus = 0;
    e.einkommen1 = income(e.amt1, nullptr);
    e.einkommen2 = income(e.amt2, nullptr);
    e.einkommenTitel = income(e.titel, &bonus);
    if (out)
        *out = e;
    if (pay) {
        // The money comes from payer -1, yet without a treasury nothing is paid and the result is
        // 0.
        if (stat_TreasuryId() == -1)
            return 0;
        for (int32_t v : {e.einkommen1, e.einkommen2, e.einkommenTitel})
            if (v != 0) {
                cm_RequestPay(s.id, -1, 0, v);
                sent();
            }
        if (s.art == 3) {
            const int v = bonus;
            // With bonus 2 the factor is 2 to 5, so the extra is 12800 to 32000. It appears
            // neither in the record nor in the return value.
            cm_RequestPay(s.id, -1, 0, (rnd_Int(v + 2) + v) * 6400);
            cm_RequestAddAP(s.id, v);
            sent();
        }
    }
    return e.einkommen1 || e.einkommen2 || e.einkommenTitel ? 1 : 0;
}

void stat_PayAllAmtsEinkommen()
{
    for (int i = 0; i < GM_MAX_SPIELER; ++i)
        stat_PayAmtsEinkommen(i, 1, nullptr);
}

int stat_GetReichsterSpieler(int* index, int32_t* wealth)
{
    // The index is tested before it is used on the table. A new day, a freed record or a death
    // forces a new search; a mere change of wealth does not.
    const bool stale = !s_reich.known || s_reich.tag != Jetzt.tag || s_reich.index < 0 ||
                       !used(SpielerTab[s_reich.index]) || SpielerTab[s_reich.index].lebt == 0;
    if (stale) {
        // Wealth must exceed -100000 to count, and on a tie the lower index stays.
        s_reich = Reichster{true, -1, -100000, Jetzt.tag};
        for (int i = 0; i < GM_MAX_SPIELER; ++i) {
            const Spieler& s = SpielerTab[i];
            if (!used(s) || s.art >= 10 || s.lebt == 0)
                continue;
            const int32_t w = gm_GetPersonWealth(i);
            if (w > s_reich.wealth) {
                s_reich.wealth = w;
                s_reich.index = i;
            }
        }
        // Nobody found: the next call searches again, even on the same day.
        if (s_reich.index < 0)
            s_reich.known = false;
    }
    const bool found = s_reich.known && s_reich.index >= 0;
    if (index)
        *index = found ? s_reich.index : -1;
    // The fallback of 3200 gives callers a usable divisor when there is no richest person.
    if (wealth)
        *wealth = found ? s_reich.wealth : 3200;
    return found ? 1 : 0;
}

void stat_UpdateVermoegenTrend()
{
    int32_t r = 0;
    stat_GetReichsterSpieler(nullptr, &r);
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        Spieler& s = SpielerTab[i];
        if (!used(s) || s.art >= 10 || s.lebt == 0)
            continue;
        const int32_t w = gm_GetPersonWealth(i);
        int32_t h[4];
        for (int k = 0; k < 4; ++k)
            h[k] = gm_GetI32(&s, SP_VERMOEGEN + 4 * k);
        int n = 0;
        int64_t sum = 0;
        // h[0] is the oldest value and drops out. Zeros count as rounds without a value and don't
        // pull the average down.
        for (int k = 1; k < 4; ++k)
            if (h[k] != 0) {
                n++;
                sum += h[k];
            }
        const int32_t neu[4] = {h[1], h[2], h[3], w};
        // With wealth 200 and kept values 100, 0 and 150 the average is 450 / 3 = 150, so rr is
        // 0.75. If the richest has 400, q is 0.5 and the trend 0.625.
        const int64_t a = (int64_t(w) + sum) / (n + 1);
        float rr = w != 0 ? float(a) / float(w) : 0.0f;
        if (rr > 1.0f)
            rr = 1.0f;
        const float q = 1.0f - (r != 0 ? float(w) / float(r) : 0.0f);
        cm_DeltaBegin(&s, s.id);
        cm_DeltaAdd(4, 4, SP_VERMOEGEN, neu);
        cm_RequestApplyDelta();
        const float trend = (rr + q) * 0.5f;
        // The command adds to the stored float, so the difference to the old trend is sent.
        cm_RequestAddFloat(s.id, SP_VERMOEGEN_TREND, trend - f32At(s, SP_VERMOEGEN_TREND));
        cm_ListBegin(&s);
        cm_ListAdd(3, -0.05f * s.profil[3][2]);
        cm_RequestAddAttributes();
        sent();
    }
}

int stat_GottesdienstEffekt(GebaeudeInst* church, GottesdienstErgebnis* io)
{
    if (!church || church->nutzer >= GM_MAX_SPIELER || !used(SpielerTab[church->nutzer]))
        return 0;
    const Spieler& o = SpielerTab[church->nutzer];
    const int l = level(2);
    // A production value of 40 gives 1.5, which scales every visitor's devotion below.
    const float g0 = float(eval_GetProduktionWert(church, 9, 0)) * 0.0125f + 1.0f;
    int32_t reich = 0;
    stat_GetReichsterSpieler(nullptr, &reich);
    const uint16_t priester = io ? io->priester : uint16_t(GM_NO_SPIELER);
    int32_t anzahl = 0, summe = 0;
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        const Spieler& p = SpielerTab[i];
        if (!used(p) || i == church->nutzer || !(p.art <= 5 || p.art == 9))
            continue;
        float g = float(gm_GetU8(&p, SP_ANDACHT)) * 0.25f * g0;
        // A visitor of another faith counts less: 0.8 when the law is at level 2, 0.7 when the
        // church user has the prescribed faith, otherwise 0.6.
        if (p.glaube != o.glaube)
            g *= l == 2 ? 0.8f : (o.glaube == l ? 0.7f : 0.6f);
        // The chance to give is half of g: 1.5 means 75 percent, and 2 or more means everyone
        // gives.
        if (!(2.0f * rnd_Float() <= g))
            continue;
        float t = reich != 0 ? float(gm_GetPersonWealth(i)) / float(reich) * 160.0f : 0.0f;
        // The negated test also turns a value that is not a number into 0.
        if (!(t > 0.0f))
            t = 0.0f;
        // The gift runs from 160 * g for the poor to 320 * g for the richest. With g 1.5 and half
        // the top wealth it is 1.5 * 240 = 360.
        const int32_t v = int32_t(g * (t + 160.0f));
        // The visitor pays to -1; the church side learns the total only through io.
        cm_RequestPay(-1, p.id, eval_CurrentMarket(), v);
        anzahl++;
        summe = int32_t(int64_t(summe) + v);
        const float st = f32At(p, SP_GLAUBENSSTAERKE);
        // Very weak and very firm believers stay as they are, which also keeps the step of 0.05
        // within 0 to 1.
        if (st > 0.05f && st < 0.95f)
            cm_RequestAddFloat(p.id, SP_GLAUBENSSTAERKE, p.glaube == o.glaube ? 0.05f : -0.05f);
        if (priester < GM_MAX_SPIELER && used(SpielerTab[priester]))
            cm_RequestChangeRelation(SpielerTab[priester].id, p.id,
                                     int32_t(gm_CompareAttribut(&o, &p, 4) * 10.0f + 1.0f), 1);
    }
    if (io) {
        io->anzahl = anzahl;
        io->summe = summe;
    }
    return 1;
}

void stat_TaxWindowLines(int32_t rounds[STAT_STEUER_RUNDEN], int32_t amounts[STAT_STEUER_RUNDEN])
{
    for (int i = 0; i < STAT_STEUER_RUNDEN; ++i) {
        // Entry i is labelled with day - 16 + i, so on day 20 the first line is 4; early in a game
        // the labels are negative. The amounts come from the series of kind 1 alone.
        rounds[i] = Jetzt.tag - 16 + i;
        amounts[i] = s_history[0][i];
    }
}
