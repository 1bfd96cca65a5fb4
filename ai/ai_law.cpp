// The law proposals of computer persons: a rule per row of the law table over the
// person's desires, attributes and profession line, the law values, the day and the
// town's treasury and pay.
#include "ai/ai_law.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ai/ai_hooks.h"
#include "ai/aip_hooks.h"
#include "base/random.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_favour.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/stat_city.h"

namespace {

// What every rule reads of the person and his row.
struct In {
    const Spieler* p;
    int L;
    // Each is (rise - 2) * value for one profile row: 9 for R, 10 for G and 11 for S. The rules
    // only compare them with each other, so their order decides, not their size.
    float R, G, S;
    int32_t min, max, cur;
};

float rise(const Spieler* p, int n)
{
    return p->profil[n][0];
}

float value(const Spieler* p, int n)
{
    return p->profil[n][2];
}

// Scales an attribute against the town average: the average is cut to a whole number, raised by
// one and divided by 252, then the difference is divided by 42. An average of 125.7 becomes 126
// and so 0.5; an attribute of 42.5 then gives 1.0.
float A(const Spieler* p, int n)
{
    const float avg = float(int(stat_GetDurchschnitt(n)) + 1);
    return (gm_GetAttribut(p, n) - avg * 0.003968254f) * 0.023809524f;
}

// Gathers the person's weights and the row's limits. It fails for a null person, the no-person
// index, a missing lawRow hook or a hook that refuses the row, and in stays untouched then.
bool read(const Spieler* p, int row, In* in)
{
    AipLawRow r{};
    if (!p || p->index == GM_NO_SPIELER || !aip_Hooks.lawRow || !aip_Hooks.lawRow(row, &r))
        return false;
    in->p = p;
    in->L = gm_GetBeruf(p->beruf);
    in->R = (rise(p, 9) - 2.0f) * value(p, 9);
    in->G = (rise(p, 10) - 2.0f) * value(p, 10);
    in->S = (rise(p, 11) - 2.0f) * value(p, 11);
    in->min = r.min;
    in->max = r.max;
    in->cur = r.cur;
    return true;
}

bool line(const In& in, std::initializer_list<int> lines)
{
    return std::find(lines.begin(), lines.end(), in.L) != lines.end();
}

int day()
{
    return Jetzt.tag;
}

// Sums the money in the children of the store that gm_GetKontorLager(1) returns; without that
// store the town counts as having 0.
int32_t treasury()
{
    ObjektInst* kasse = gm_GetKontorLager(1);
    return kasse ? gm_SumGeld(gm_FirstChild(kasse)) : 0;
}

// Without the hook the pay is 0, and row 15 then aims at 0 for any positive treasury.
int32_t pay()
{
    return aip_Hooks.sumPay ? aip_Hooks.sumPay() : 0;
}

float penalties(const Spieler* p)
{
    return ai_PolHooks.sumPenalties ? ai_PolHooks.sumPenalties(p->id) : 0.0f;
}

// Turns the town size into one of three fixed shares of a row's range, so the tax targets of rows
// 9 and 10 jump at 0.33 and 0.66 instead of growing smoothly.
float sizeFactor()
{
    const float size = gm_GetStadtGroesse();
    return size < 0.33f ? 0.22f : size < 0.66f ? 0.44f : 0.66f;
}

int propose(int32_t* out, int32_t v)
{
    *out = v;
    return 1;
}

// Two-valued rows: below the threshold a 0 becomes 1 when x holds; above it a 1
// becomes 0 when y holds.
int switchRule(const In& in, float m, float t, bool x, bool y, int32_t* out)
{
    if (m < t && in.cur == 0)
        return x ? propose(out, 1) : 0;
    if (m > t && in.cur == 1 && y)
        return propose(out, 0);
    // A measure equal to the threshold, or a current value other than 0 and 1, leads to no
    // proposal.
    return 0;
}

// The usual switch: x is R < S, y is G > R.
int usualSwitch(const In& in, float m, int32_t* out)
{
    return switchRule(in, m, 1.0f, in.R < in.S, in.G > in.R, out);
}

float factor(const In& in, float f, float g, std::initializer_list<int> lines)
{
    return line(in, lines) ? g : f;
}

// The upper bound is raised to min when a row has max below min, because std::clamp needs ordered
// bounds; such a row yields min.
int32_t clampRow(const In& in, int32_t v)
{
    return std::clamp(v, in.min, std::max(in.min, in.max));
}

// Weighs the person's penalties against attribute 4 plus a tolerance set by the profession line.
// Penalties of 6 with A = 1 and k = 4 give 6 / 5 = 1.2, which counts as too many but stays below
// the 1.4 that asks for 4 outright.
int row0(const In& in, int32_t* out)
{
    const float k = line(in, {11, 12}) ? 6.0f : line(in, {7, 9}) ? 2.0f : 4.0f;
    const float r = penalties(in.p) / (A(in.p, 4) + k);
    if (r > 1.0f) {
        // This test comes before the 1.4 test, so a person with S above R and a current value
        // below 2 goes up by a random step even at a high ratio.
        if (in.S > in.R && in.cur < 2)
            return propose(out, in.cur + 1 + rnd_Int(2));
        return r > 1.4f ? propose(out, 4) : 0;
    }
    if (in.R > in.G && in.cur >= 3)
        return propose(out, in.cur - 1 - rnd_Int(3));
    return 0;
}

int row1(const In& in, int32_t* out)
{
    const float k = line(in, {1, 2, 3, 9}) ? 3.0f : line(in, {11, 12}) ? 7.0f : 5.0f;
    // Youth raises the divisor and age lowers it: at 20 it gains 2, at 60 it loses 2, so the same
    // penalties weigh more on an old person.
    const float u = penalties(in.p) / (A(in.p, 4) + k + float(40 - int(in.p->alter)) * 0.1f);
    if (u > 1.0f && in.cur == 0)
        return u > 1.4f || in.R < in.S ? propose(out, 1) : 0;
    // When this fails the rule does not end; it goes on to the favour test below. The branch
    // above, by contrast, returns in either case once u is over 1 and the value is 0.
    if (u < 0.5f && in.cur == 1 && (in.G > in.R || in.p->officeType == 17))
        return propose(out, 0);
    // Without the hook, or with nobody in office type 17, there is no favour to weigh and the rule
    // ends without a proposal.
    const int32_t holder = aip_Hooks.holderOfType ? aip_Hooks.holderOfType(17) : -1;
    const Spieler* h = holder == -1 ? nullptr : gm_GetSpieler(holder);
    if (!h)
        return 0;
    // The favour is a percentage, weighed against fractions.
    const float f = gm_GetFavour(h->index, in.p->index, 1);
    if (in.cur == 1 && f > 0.75f)
        return propose(out, 0);
    if (in.cur == 0 && f < 0.25f)
        return propose(out, 1);
    return 0;
}

int row2(const In& in, int32_t* out)
{
    float fv;
    // The strength of faith is read from a byte offset in the record; memcpy does this without
    // breaking the alignment and aliasing rules for a float.
    std::memcpy(&fv, reinterpret_cast<const uint8_t*>(in.p) + SP_GLAUBENSSTAERKE, 4);
    const int faith = in.p->glaube;
    // The person's faith number serves directly as the law value. Where the other faith is in
    // force, a weak believer (below 0.4) asks for 2 and a firmer one for his own faith; from 2,
    // only a strength above 0.8 moves him to his own.
    if (faith == 0 && in.cur == 1)
        return propose(out, fv < 0.4f ? 2 : 0);
    if (faith == 1 && in.cur == 0)
        return propose(out, fv < 0.4f ? 2 : 1);
    if (in.cur == 2 && fv > 0.8f)
        return propose(out, faith);
    return 0;
}

int proposeDiffering(const In& in, int32_t a, int32_t* out)
{
    return a != in.cur ? propose(out, a) : 0;
}

int row5(const In& in, int32_t* out)
{
    // A lower rise gives a higher value: 2.5 gives 2.5, cut to 2, and 2.0 gives 5, capped at 4.
    // There is no lower bound, so a rise of 3.5 gives -2.
    int32_t a = std::min(int32_t((3.0f - rise(in.p, 3)) * 5.0f), 4);
    if (line(in, {8, 9}))
        a = std::min(a, 1);
    return proposeDiffering(in, a, out);
}

int row6(const In& in, int32_t* out)
{
    // The mirror of row 5: here the value grows with the rise, so 2.5 gives 2 and 3.0 gives the
    // cap of 4.
    return proposeDiffering(in, std::min(int32_t((rise(in.p, 3) - 2.0f) * 5.0f), 4), out);
}

int row7(const In& in, int32_t* out)
{
    int32_t a = std::min(int32_t((rise(in.p, 3) - 2.0f) * 5.0f), 4);
    // Unlike row 6 this row never asks for 0: a rise of 2.1 gives 0.5, cut to 0, and becomes 1.
    if (a <= 0)
        a = 1;
    return proposeDiffering(in, a, out);
}

// Looks for buildings with prototypes 75 to 77 and proposes nothing when there are none. A person
// of kind 5 wants 0 if he owns one and 1 if he does not; for other kinds the usual switch decides
// on attribute 2.
int row8(const In& in, int32_t* out)
{
    bool seen = false, owned = false;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        if (g.prot < 75 || g.prot > 77)
            continue;
        seen = true;
        owned = g.besitzer == in.p->index;
        // Other kinds need only know that such a building exists, so the first hit ends the
        // search. Kind 5 searches on until one is his own, so owned ends up true if any of them
        // is.
        if (in.p->art != 5 || owned)
            break;
    }
    if (!seen)
        return 0;
    if (in.p->art == 5) {
        if (owned && in.cur == 1)
            return propose(out, 0);
        if (!owned && in.cur == 0)
            return propose(out, 1);
        return 0;
    }
    return usualSwitch(in, A(in.p, 2) * (in.p->art == 3 ? 1.2f : 0.8f), out);
}

// Rows 9 and 10: the tax rate drifts toward the town size's share of the range.
int taxRow(const In& in, int32_t e, bool poor, int spread, int32_t* out)
{
    if (poor)
        e += 1 + rnd_Int(3);
    // A gap of up to 3 either way is left alone, which keeps the rate from being proposed back and
    // forth around its target. With a current rate of 10, a target of 7 does nothing and a target
    // of 6 lowers it. Only the limit on the side moved toward is enforced.
    if (e < in.cur - 3)
        return propose(out, std::max(in.cur - 1 - rnd_Int(spread), in.min));
    if (e > in.cur + 3)
        return propose(out, std::min(in.cur + 1 + rnd_Int(spread), in.max));
    return 0;
}

int row9(const In& in, int32_t* out)
{
    if (day() < 4)
        return 0;
    // With a range of 0 to 20 and the factor 0.44 the target is 8.8, cut to 8; lines other than 1,
    // 2, 3 and 5 aim one lower, at 7.
    int32_t e = int32_t(float(in.min) + float(in.max - in.min) * sizeFactor());
    if (!line(in, {1, 2, 3, 5}))
        e -= 1;
    // The town counts as poor below three quarters of the pay, with the quarter cut to a whole
    // number first: a pay of 10 gives 2 * 3 = 6.
    return taxRow(in, e, treasury() < int32_t(float(pay()) * 0.25f) * 3, 3, out);
}

int row10(const In& in, int32_t* out)
{
    if (day() <= 9)
        return 0;
    bool any = false;
    for (int i = 0; i < GM_MAX_GEBAEUDE && !any; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        // Slots with prototype 0 are passed over before the prototype table is consulted.
        if (g.prot != 0) {
            const int k = lpGebaeudePROT[g.prot].kategorie;
            any = k >= 23 && k <= 26;
        }
    }
    if (!any)
        return 0;
    int32_t e = int32_t(float(in.min) + float(in.max - in.min) * sizeFactor());
    if (line(in, {1, 2, 3, 5}))
        e -= 1;
    // The product is formed in 64 bits, since three times a large pay could overflow 32.
    return taxRow(in, e, int64_t(treasury()) < int64_t(pay()) * 3, 2, out);
}

int row11(const In& in, int32_t* out)
{
    const float span = float(in.max - in.min), r3 = rise(in.p, 3);
    if (in.L == 7) {
        const int32_t b = clampRow(in, int32_t((r3 - 2.0f) * span + float(in.min)));
        return b > in.cur ? propose(out, b) : 0;
    }
    const int32_t b = clampRow(in, int32_t(span * (3.0f - r3) + float(in.min)));
    return b < in.cur ? propose(out, b) : 0;
}

// The value at fraction f of the row's range, cut to a whole number: 0.66 of 0 to 10 is 6.
int32_t share(const In& in, float f)
{
    return int32_t(float(in.max - in.min) * f + float(in.min));
}

int row12(const In& in, int32_t* out)
{
    if (day() < 4)
        return 0;
    if (in.L == 8)
        return share(in, 0.33f) < in.cur ? propose(out, in.min + rnd_Int(3)) : 0;
    return in.cur < share(in, 0.66f) ? propose(out, in.max - rnd_Int(3)) : 0;
}

int row13(const In& in, int32_t* out)
{
    // The life end is divided by 700 and scales the inverted rise. A rise of 2.5 and a life end of
    // 350 give 0.25, so a range of 0 to 30 has the target 7. The clamp keeps the target inside the
    // range.
    const float b = std::clamp((3.0f - rise(in.p, 3)) * (in.p->endLeben * 0.0014285714f), 0.0f, 1.0f);
    const int32_t c = share(in, b);
    // Differences below 4 are let pass: with a target of 7, current values of 4 to 10 stay.
    return c - in.cur >= 4 || in.cur - c >= 4 ? propose(out, c) : 0;
}

int row14(const In& in, int32_t* out)
{
    if (day() < 4)
        return 0;
    if (in.L == 9)
        return in.cur < share(in, 0.55f) ? propose(out, in.max - rnd_Int(6)) : 0;
    return share(in, 0.45f) < in.cur ? propose(out, in.min + rnd_Int(6)) : 0;
}

int row15(const In& in, int32_t* out)
{
    if (day() < 4)
        return 0;
    const int64_t t = treasury(), w = pay();
    // The richer the town is in multiples of the pay, the lower the target: 4 below 3 times, 3 up
    // to 6, 2 up to 8, 1 up to 12 and 0 beyond. The larger limits must be tested first, since a
    // treasury over 12 times also passes the tests for 8 and 6.
    const int32_t c = t < 3 * w ? 4 : t > 12 * w ? 0 : t > 8 * w ? 1 : t > 6 * w ? 2 : 3;
    if (std::abs(in.cur - c) <= 1)
        return 0;
    // Moves one step at a time however far the target is. With a pay of 100 and a treasury of 700
    // the target is 2, so a current 4 becomes 3, and at 3 the test above stops it.
    return propose(out, clampRow(in, in.cur + (c > in.cur ? 1 : -1)));
}

int row16(const In& in, int32_t* out)
{
    float d = std::max(rise(in.p, 6) - 2.0f, rise(in.p, 7) - 2.0f);
    d *= in.L == 7 ? 0.8f : line(in, {11, 12}) ? 1.2f : 1.1f;
    return switchRule(in, d, 0.5f, in.S < in.R, in.S > in.R, out);
}

int row17(const In& in, int32_t* out)
{
    float d = rise(in.p, 10) - 2.0f;
    d *= line(in, {5, 6}) ? 1.5f : in.L == 7 ? 0.9f : 1.0f;
    return switchRule(in, d, 0.5f, in.S < in.R, in.S > in.R, out);
}

int row3(const In& in, int32_t* o)
{
    const float f = in.L == 7 ? 1.1f : factor(in, 1.0f, 0.9f, {11, 12});
    return usualSwitch(in, A(in.p, 4) * f, o);
}

int row4(const In& in, int32_t* o)
{
    return usualSwitch(in, A(in.p, 3) * 1.1f, o);
}

int row19(const In& in, int32_t* o)
{
    // The desires are reversed against the usual switch: R above S turns the row on and R below S
    // turns it off.
    return switchRule(in, A(in.p, 4) * 0.8f, 1.0f, in.R > in.S, in.R < in.S, o);
}

int row20(const In& in, int32_t* o)
{
    return usualSwitch(in, A(in.p, 3) * 1.1f, o);
}

int row22(const In& in, int32_t* o)
{
    return usualSwitch(in, A(in.p, 4) * factor(in, 0.9f, 1.1f, {11, 12}), o);
}

int row23(const In& in, int32_t* o)
{
    return usualSwitch(in, A(in.p, 2) * factor(in, 0.9f, 1.3f, {11}), o);
}

int row24(const In& in, int32_t* o)
{
    return usualSwitch(in, A(in.p, 2) * factor(in, 1.0f, 1.1f, {11, 12}), o);
}

int row25(const In& in, int32_t* o)
{
    return usualSwitch(in, A(in.p, 3) * factor(in, 0.9f, 1.3f, {12}), o);
}

int row26(const In& in, int32_t* o)
{
    return usualSwitch(in, A(in.p, 2) * factor(in, 0.9f, 1.3f, {11}), o);
}

int row27(const In& in, int32_t* o)
{
    return usualSwitch(in, A(in.p, 2) * factor(in, 0.9f, 1.4f, {13}), o);
}

int row28(const In& in, int32_t* o)
{
    return usualSwitch(in, A(in.p, 2) * factor(in, 0.9f, 1.4f, {14}), o);
}

// Binds a rule to its row at compile time. The rule runs only after read has succeeded, so rules
// may use in.p without a null test. The row comes from the template argument; the int passed to
// the public handlers is ignored.
template <int (*Rule)(const In&, int32_t*), int Row>
int handler(const Spieler* p, int32_t* out)
{
    In in{};
    if (!out || !read(p, Row, &in))
        return 0;
    return Rule(in, out);
}

}  // namespace

int ai_GesetzVorschlag0(const Spieler* p, int, int32_t* out)
{
    return handler<row0, 0>(p, out);
}
int ai_GesetzVorschlag1(const Spieler* p, int, int32_t* out)
{
    return handler<row1, 1>(p, out);
}
int ai_GesetzVorschlag2(const Spieler* p, int, int32_t* out)
{
    return handler<row2, 2>(p, out);
}
int ai_GesetzVorschlag3(const Spieler* p, int, int32_t* out)
{
    return handler<row3, 3>(p, out);
}
int ai_GesetzVorschlag4(const Spieler* p, int, int32_t* out)
{
    return handler<row4, 4>(p, out);
}
int ai_GesetzVorschlag5(const Spieler* p, int, int32_t* out)
{
    return handler<row5, 5>(p, out);
}
int ai_GesetzVorschlag6(const Spieler* p, int, int32_t* out)
{
    return handler<row6, 6>(p, out);
}
int ai_GesetzVorschlag7(const Spieler* p, int, int32_t* out)
{
    return handler<row7, 7>(p, out);
}
int ai_GesetzVorschlag8(const Spieler* p, int, int32_t* out)
{
    return handler<row8, 8>(p, out);
}
int ai_GesetzVorschlag9(const Spieler* p, int, int32_t* out)
{
    return handler<row9, 9>(p, out);
}
int ai_GesetzVorschlag10(const Spieler* p, int, int32_t* out)
{
    return handler<row10, 10>(p, out);
}
int ai_GesetzVorschlag11(const Spieler* p, int, int32_t* out)
{
    return handler<row11, 11>(p, out);
}
int ai_GesetzVorschlag12(const Spieler* p, int, int32_t* out)
{
    return handler<row12, 12>(p, out);
}
int ai_GesetzVorschlag13(const Spieler* p, int, int32_t* out)
{
    return handler<row13, 13>(p, out);
}
int ai_GesetzVorschlag14(const Spieler* p, int, int32_t* out)
{
    return handler<row14, 14>(p, out);
}
int ai_GesetzVorschlag15(const Spieler* p, int, int32_t* out)
{
    return handler<row15, 15>(p, out);
}
int ai_GesetzVorschlag16(const Spieler* p, int, int32_t* out)
{
    return handler<row16, 16>(p, out);
}
int ai_GesetzVorschlag17(const Spieler* p, int, int32_t* out)
{
    return handler<row17, 17>(p, out);
}
int ai_GesetzVorschlag18(const Spieler* p, int, int32_t* out)
{
    // Shares the rule of row 17, but the current value and limits are read from row 18.
    return handler<row17, 18>(p, out);
}
int ai_GesetzVorschlag19(const Spieler* p, int, int32_t* out)
{
    return handler<row19, 19>(p, out);
}
int ai_GesetzVorschlag20(const Spieler* p, int, int32_t* out)
{
    return handler<row20, 20>(p, out);
}
int ai_GesetzVorschlag21(const Spieler* p, int, int32_t* out)
{
    // Shares the rule of row 20 with row 21's own values.
    return handler<row20, 21>(p, out);
}
int ai_GesetzVorschlag22(const Spieler* p, int, int32_t* out)
{
    return handler<row22, 22>(p, out);
}
int ai_GesetzVorschlag23(const Spieler* p, int, int32_t* out)
{
    return handler<row23, 23>(p, out);
}
int ai_GesetzVorschlag24(const Spieler* p, int, int32_t* out)
{
    return handler<row24, 24>(p, out);
}
int ai_GesetzVorschlag25(const Spieler* p, int, int32_t* out)
{
    return handler<row25, 25>(p, out);
}
int ai_GesetzVorschlag26(const Spieler* p, int, int32_t* out)
{
    return handler<row26, 26>(p, out);
}
int ai_GesetzVorschlag27(const Spieler* p, int, int32_t* out)
{
    return handler<row27, 27>(p, out);
}
int ai_GesetzVorschlag28(const Spieler* p, int, int32_t* out)
{
    return handler<row28, 28>(p, out);
}

// The position is the row number, so the order must match the handlers. If AI_LAW_ROWS grows
// without a new entry here, the last pointers are null and ai_ProposeLaw would call one.
const AiLawFn ai_LawHandlers[AI_LAW_ROWS] = {
    ai_GesetzVorschlag0,  ai_GesetzVorschlag1,  ai_GesetzVorschlag2,  ai_GesetzVorschlag3,
    ai_GesetzVorschlag4,  ai_GesetzVorschlag5,  ai_GesetzVorschlag6,  ai_GesetzVorschlag7,
    ai_GesetzVorschlag8,  ai_GesetzVorschlag9,  ai_GesetzVorschlag10, ai_GesetzVorschlag11,
    ai_GesetzVorschlag12, ai_GesetzVorschlag13, ai_GesetzVorschlag14, ai_GesetzVorschlag15,
    ai_GesetzVorschlag16, ai_GesetzVorschlag17, ai_GesetzVorschlag18, ai_GesetzVorschlag19,
    ai_GesetzVorschlag20, ai_GesetzVorschlag21, ai_GesetzVorschlag22, ai_GesetzVorschlag23,
    ai_GesetzVorschlag24, ai_GesetzVorschlag25, ai_GesetzVorschlag26, ai_GesetzVorschlag27,
    ai_GesetzVorschlag28,
};

int ai_ProposeLaw(const Spieler* person, int row, int32_t* out)
{
    // The row is checked before it indexes the table; a null person is turned away later, in read.
    if (row < 0 || row >= AI_LAW_ROWS || !out)
        return 0;
    return ai_LawHandlers[row](person, row, out);
}
