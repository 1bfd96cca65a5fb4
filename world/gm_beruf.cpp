// Profession lines and estate classes.
#include "world/gm_beruf.h"

#include <cstddef>

#include "base/random.h"
#include "world/hooks/he_model_hooks.h"
#include "world/cm_delta.h"
#include "world/gm_hooks.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

// Maps profession codes to lines, grades, buildings and talents, works out a person's effective
// attributes, and gives or cures the ailments packed into one 32-bit word. A code is first turned
// into a line by a run table, where a gap such as 82 gives 0, and the line then picks a row of
// kLinien. gm_SetBeruf writes straight into SpielerTab, while promotions and ailment changes go
// out as commands and leave the record as it is here. Ailment levels lower gm_GetAttribut, and
// that attribute decides how long the work towards the next grade takes.
int gm_GetBeruf(int code)
{
    struct Run {
        int first, last, line;
    };
    static const Run kRuns[] = {
        {1, 6, 11},   {7, 12, 9},   {13, 18, 7},  {19, 24, 6},  {25, 30, 8},  {31, 33, 16},
        {34, 39, 5},  {40, 45, 12}, {46, 51, 1},  {52, 57, 10}, {58, 63, 2},  {64, 69, 3},
        {70, 75, 4},  {76, 81, 13}, {83, 88, 14}, {89, 94, 15},
    };
    for (const Run& r : kRuns)
        if (code >= r.first && code <= r.last)
            return r.line;
    return 0;
}

int gm_GetBerufsStand(int code)
{
    int line = gm_GetBeruf(code);
    return (line >= 10 && line <= 14) ? 0 : 2;
}

int gm_StandOfBerufCode(int k)
{
    if ((k >= 1 && k <= 4) || (k >= 7 && k <= 12) || (k >= 15 && k <= 24))
        return 0;
    return 2;
}

namespace {

struct Linie {
    int top;            // the line's last code (grade 1)
    int kategorie;      // building category
    int werkstatt;      // workshop prototype
    int talent[2];
};

// Lines 1-15 (index = line).
const Linie kLinien[16] = {
    {0, 0, 0, {0, 0}},    {51, 18, 41, {1, 0}}, {63, 20, 47, {1, 0}}, {69, 21, 50, {1, 0}},
    {75, 22, 53, {1, 2}}, {39, 14, 33, {1, 0}}, {24, 8, 23, {0, 1}},  {18, 7, 20, {4, 1}},
    {30, 9, 26, {0, 3}},  {12, 5, 14, {0, 4}},  {57, 19, 44, {3, 2}}, {6, 4, 11, {2, 3}},
    {45, 16, 39, {3, 2}}, {81, 29, 72, {2, 0}}, {88, 0, 78, {1, 0}},  {94, 0, 81, {1, 0}},
};

// Fields 1-9: first bit, bit count, then the table's entries.
struct Feld {
    int shift, bits;
};
// The fields lie end to end: field 4 takes bits 12-13, field 5 starts at 14, and field 9 ends at
// bit 28. Each level count in kKrankheit equals two to the power of the field's bits; a larger
// count would let setFeld's mask cut a level.
const Feld kFelder[10] = {{0, 0}, {0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 3}, {17, 3}, {20, 3}, {23, 2}, {25, 4}};
const KrankheitInfo kKrankheit[10] = {
    {0, 0.0f, 1}, {1, 40.0f, 16}, {2, 15.0f, 16}, {3, 20.0f, 16}, {4, 10.0f, 4},
    {5, 0.0f, 8}, {6, 8.0f, 8},   {7, 5.0f, 8},   {8, 3.0f, 4},   {9, 12.0f, 16},
};

// Attribute penalties per level: field, factor, the attributes lowered.
struct Malus {
    int feld;
    float faktor;
    int attribut[2];
};
// Field 2 at its top level 15 takes 15 x 0.0333 = 0.5 from attributes 0 and 4. The -1 fills an
// unused second place and matches no valid attribute.
const Malus kMalus[] = {
    {2, 0.0333333343f, {0, 4}}, {3, 0.0333333343f, {1, 3}}, {4, 0.16666667f, {4, -1}},
    {6, 0.0555f, {2, -1}},      {7, 0.0555f, {0, 1}},       {9, 0.0333333343f, {2, 3}},
};

// Having the object is not enough: its byte 33 must be non-zero as well.
bool hatAktivesItem(const Spieler* s, int prot)
{
    for (const ObjektInst* o = gm_FirstObjekt(s); o; o = gm_NextObjekt(o))
        if (o->prot == prot && gm_GetU8(o, 33) != 0)
            return true;
    return false;
}

// The day is widened before it is multiplied, so large day numbers do not overflow 32 bits.
int64_t minuten(const GameTime& t)
{
    return (int64_t(t.tag) * 24 + t.stunde) * 60 + t.minute;
}

}  // namespace

// Raised by gm_SetBeruf only for persons of the player kinds who have an extra record.
bool gm_BerufGeaendert;

int gm_GetGrad(int code)
{
    int line = gm_GetBeruf(code);
    if (line == 0 || line == 16)
        return 0;
    return kLinien[line].top - code + 1;
}

int gm_GetBerufCode(int line, int grad)
{
    if (line < 1 || line > 15 || grad < 1 || grad > 6)
        return 0;
    return kLinien[line].top - (grad - 1);
}

int gm_GetSpielerGrad(int index, int line)
{
    if (index < 0 || index >= GM_MAX_SPIELER || line < 1 || line > 16)
        return 0;
    const Spieler& s = SpielerTab[index];
    // The present code wins over the extra record, even if that holds another code for the same
    // line.
    if (gm_GetBeruf(s.beruf) == line)
        return s.beruf;
    if (s.art == REMOTE_PLAYER || s.art == RELATIVE_PLAYER)
        if (const SpielerExtra* x = gm_GetSpielerExtra(&s))
            return x->besterBeruf[line];
    return 0;
}

void gm_SetBeruf(int index, int code)
{
    if (index < 0 || index >= GM_MAX_SPIELER || code < 0 || code > 255)
        return;
    Spieler& s = SpielerTab[index];
    // Storing the same code again must not restart the working days, so it ends here.
    if (s.beruf == code)
        return;
    s.arbeitsTag = 0;
    if (s.art >= PLAYER && s.art <= RELATIVE_PLAYER)
        if (SpielerExtra* x = gm_GetSpielerExtra(&s)) {
            // The code being left is filed under its own line before s.beruf is overwritten;
            // afterwards it would be lost.
            int alt = gm_GetBeruf(s.beruf), neu = gm_GetBeruf(code);
            if (alt)
                x->besterBeruf[alt] = s.beruf;
            if (neu && (x->besterBeruf[neu] == 0 || code < x->besterBeruf[neu]))
                x->besterBeruf[neu] = static_cast<uint8_t>(code);
            gm_BerufGeaendert = true;
        }
    s.beruf = static_cast<uint8_t>(code);
}

int gm_BerufToGebaeude(int line)
{
    return line >= 1 && line <= 15 ? kLinien[line].kategorie : 0;
}

int gm_GetBerufsGebaeude(int code)
{
    return gm_BerufToGebaeude(gm_GetBeruf(code));
}

int gm_GetBerufOfGebaeude(int k)
{
    // The search stops at 13 because the last two lines are known by categories 31 and 32 instead.
    // Category 0 matches no line here and gives 0.
    for (int line = 1; line <= 13; line++)
        if (kLinien[line].kategorie == k)
            return line;
    return k == 31 ? 14 : k == 32 ? 15 : 0;
}

int gm_GetBerufOfAmt(int amt)
{
    static const int kAmt[18] = {0, 11, 7, 6, 8, 0, 0, 5, 12, 1, 10, 2, 3, 4, 13, 0, 14, 15};
    int pair = (amt + 1) / 2;   // 1-2 -> 1, 3-4 -> 2 ...
    return amt >= 1 && pair < 18 ? kAmt[pair] : 0;
}

int gm_GetBerufNummer(int code)
{
    int line = gm_GetBeruf(code);
    return line >= 1 && line <= 15 ? kLinien[line].werkstatt : 0;
}

int gm_GetBerufsTalente(int line, int* a, int* b)
{
    // A line out of range reads row 0, so both talents come back as 0 and the result is still 1.
    const Linie& l = kLinien[line >= 1 && line <= 15 ? line : 0];
    if (a)
        *a = l.talent[0];
    if (b)
        *b = l.talent[1];
    return 1;
}

int gm_GetStadtGebaeudeOfBeruf(int code)
{
    if ((code >= 1 && code <= 6) || (code >= 40 && code <= 45))
        return 7;
    if (code >= 35 && code <= 39)
        return 2;
    if (code >= 46 && code <= 51)
        return 3;
    if (code >= 58 && code <= 63)
        return 4;
    if (code >= 64 && code <= 69)
        return 5;
    return 0;
}

int gm_GetFaehigkeitInfo(int field, KrankheitInfo* out)
{
    // An unknown field still fills out, with the empty entry 0; only the result tells the two
    // apart.
    bool ok = field >= 0 && field < 10;
    if (out)
        *out = kKrankheit[ok ? field : 0];
    return ok ? 1 : 0;
}

int gm_GetKrankheit(const Spieler* s, int field)
{
    if (!s || field < 1 || field > 9)
        return 0;
    // Shift, then mask: field 4 is (word >> 12) & 3.
    return int((s->krankheit >> kFelder[field].shift) & ((1u << kFelder[field].bits) - 1));
}

// The steps run in a fixed order: stored value / 252, bonuses, ailment penalties, office bonus,
// clamp, and last the reduction by the hook. Moving the clamp would change results at both ends.
float gm_GetAttribut(const Spieler* s, int n)
{
    if (!s || n < 0 || n > 4)
        return -1.0f;
    float v = float(s->attribut[n]) * 0.003968254f;
    const bool amulett = hatAktivesItem(s, 708);
    // Attribute 1 never gets the hook's bonus. An active object 708 halves that bonus, but also
    // softens the reduction at the end from 0.5 to 0.75.
    if (n != 1 && he_ModelHooks.attributBonus) {
        float bonus = he_ModelHooks.attributBonus(s->index, n);
        v += amulett ? bonus * 0.5f : bonus;
    }
    if (n == 3 && hatAktivesItem(s, 346))
        v += 1.0f / 6.0f;
    for (const Malus& m : kMalus)
        if (m.attribut[0] == n || m.attribut[1] == n)
            v -= float(gm_GetKrankheit(s, m.feld)) * m.faktor;
    if ((n == 4 && (s->officeFlags & (1u << 10))) || (n == 3 && (s->officeFlags & (1u << 9))) ||
        (n == 2 && (s->officeFlags & (1u << 11))))
        v += 0.5f;
    // Clamped before the reduction, so a raw 1.3 ends as 0.5 and not 0.65.
    v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    if (he_ModelHooks.nimmtTeil && he_ModelHooks.nimmtTeil(s->index, 155))
        v *= amulett ? 0.75f : 0.5f;
    return v;
}

// Cuts off the fraction; an invalid person or attribute gives -252.
int gm_GetAttribut252(const Spieler* s, int n)
{
    return int(gm_GetAttribut(s, n) * 252.0f);
}

float gm_CalcMischWert(float x, float y)
{
    // Equal values do not always give one half: 1 against 0 gives 1, 0 against 1 gives 0, but 0.5
    // against 0.5 gives 0.525.
    return (0.6f * (x - y * y) + 0.4f + 0.4f * (x * x - y) + 0.6f) * 0.5f;
}

float gm_CompareAttribut(const Spieler* a, const Spieler* b, int n)
{
    return gm_CalcMischWert(gm_GetAttribut(a, n), gm_GetAttribut(b, n));
}

float gm_GetArbeitsFortschritt(int index, GameTime* end)
{
    if (index < 0 || index >= GM_MAX_SPIELER)
        return 0.0f;
    const Spieler& s = SpielerTab[index];
    int g = gm_GetGrad(s.beruf);
    // Grade 1 has nothing above it, and grade 6 and codes without a grade also report no progress.
    // The end time stays unwritten.
    if (g == 0 || g == 6)
        return 0.0f;
    int line = gm_GetBeruf(s.beruf);
    int a = line == 11 ? 2 : line == 12 || line == 10 ? 3 : line == 8 ? 0 : line == 9 ? 4 : 1;
    float e = gm_GetAttribut(&s, a);
    // The floor caps the time: grade 5 needs at most (5 x 16 + 72) / 1.25 = 121 hours.
    if (e < 0.25f)
        e = 0.25f;
    int h = int(float(g * 16 + 72) / (e + 1.0f));
    GameTime d{};
    d.tag = h / 24;
    int stunde = h % 24;
    // Moves the end out of the night: hour 22 becomes 8 on the next day, hour 1 becomes 7 on the
    // same day. The 121 hours above thus end at 5 days, 7 hours.
    if (stunde > 21) {
        d.tag += 1;
        stunde = stunde - 21 + 7;
    } else if (stunde < 7) {
        stunde += 6;
    }
    d.stunde = static_cast<uint16_t>(stunde);
    // Counts whole working days plus the present hour; minutes stay 0, so progress moves in hourly
    // steps.
    GameTime el{};
    el.tag = s.arbeitsTag;
    el.stunde = Jetzt.stunde;
    // Finished work returns before end is written, so the caller must not read it when the result
    // is 1. It also keeps the division below from a zero divisor.
    if (minuten(el) >= minuten(d))
        return 1.0f;
    if (end) {
        // The present hour cancels out, leaving needed time + today - days worked. With 5 days 7
        // hours needed, 2 days worked and today 40, the end is day 43, hour 7.
        int64_t hours = int64_t(d.tag) * 24 + d.stunde + (int64_t(Jetzt.tag) * 24 + Jetzt.stunde) -
                        (Jetzt.stunde + int64_t(s.arbeitsTag) * 24);
        end->tag = int32_t(hours / 24);
        end->stunde = static_cast<uint16_t>(hours % 24);
        end->minute = 0;
        end->sekunde = 0;
    }
    return float(minuten(el)) / float(minuten(d));
}

namespace {

bool inUse(const Spieler* s)
{
    // The address must be that of the table slot itself, so a copy of a record is refused.
    return s && s->index < GM_MAX_SPIELER && &SpielerTab[s->index] == s;
}

void setByte(const Spieler& s, int offset, uint8_t v)
{
    cm_DeltaBegin(&s, s.id);
    cm_DeltaSet(1, 1, offset, &v);
    cm_RequestSetValues();
}

// field is the byte offset of the office type to read, which lets both public forms share this
// code.
int amtStufe(int index, int stop, int field)
{
    if (index < 0 || index >= GM_MAX_SPIELER)
        return 0;
    const Spieler& s = SpielerTab[index];
    if (s.index == GM_NO_SPIELER || s.lebt == 0)
        return 0;
    int typ = gm_GetU8(&s, field);
    int r = 1;
    if (typ != 0) {
        int level = gm_Hooks.amtStufe ? gm_Hooks.amtStufe(typ) : 0;
        // Level 10 ends the search at once, as no father can exceed it.
        if (level == 10)
            return 11;
        r = level + 1;
    }
    // The father is asked with stop set, so the search goes back one generation only. A son
    // without office (1) whose father sits at level 4 gets 5; a dead father gives 0 and changes
    // nothing.
    if (!stop)
        if (const Spieler* v = gm_GetSpieler(s.vater)) {
            int fr = amtStufe(v->index, 1, field);
            if (fr >= r)
                r = fr;
        }
    return r;
}

uint32_t feldMaske(int field)
{
    return ((1u << kFelder[field].bits) - 1) << kFelder[field].shift;
}

// The ailment word with one field replaced, sent as a delta.
void setFeld(const Spieler& s, int field, int level)
{
    // Built from the word as it now stands, so the other fields keep their bits. The level is
    // masked to the field's width.
    uint32_t word = (s.krankheit & ~feldMaske(field)) | ((uint32_t(level) << kFelder[field].shift) & feldMaske(field));
    cm_DeltaBegin(&s, s.id);
    cm_DeltaAdd(4, 1, offsetof(Spieler, krankheit), &word);
    cm_RequestApplyDelta();
}

float lowerLife(const Spieler& s, int field, int level)
{
    // The loss is level x loss per level, cut to a whole number: field 2 at level 3 costs 45.
    // Field 5 costs nothing.
    return gm_AddLeben(s.index, -int32_t(float(level) * kKrankheit[field].verlust));
}

// The first field of the list from a random start, cyclically, whose level is free
// (0) or set; 0 when none.
int pickField(const Spieler& s, const int* fields, int n, bool frei)
{
    // With four fields and start 3 the order is 3, 0, 1, 2, so each field is tested once.
    int start = rnd_Int(n);
    for (int k = 0; k < n; k++) {
        int f = fields[(start + k) % n];
        if ((gm_GetKrankheit(&s, f) == 0) == frei)
            return f;
    }
    return 0;
}

int gain(const Spieler* s, const int (&fields)[4])
{
    if (!inUse(s))
        return 0;
    int f = pickField(*s, fields, 4, true);
    if (!f)
        return 0;
    // Draws from the lower half of the levels: 0-7 for field 2, only 0 or 1 for field 4. A 0 means
    // the person is spared.
    int level = rnd_Int(kKrankheit[f].stufen / 2);
    if (level == 0)
        return 0;
    setFeld(*s, f, level);
    lowerLife(*s, f, level);
    return f;
}

int cure(const Spieler* s, const int* fields, int n)
{
    if (!inUse(s))
        return 0;
    int f = pickField(*s, fields, n, false);
    // Clears the whole field whatever its level; life already lost is not given back here.
    if (f)
        setFeld(*s, f, 0);
    return f;
}

}  // namespace

int gm_BefoerdereSpieler(const Spieler* s)
{
    if (!inUse(s) || s->index == GM_NO_SPIELER)
        return -1;
    const GebaeudeInst* w = gm_Arbeitsplatz(s);
    // Outside the two special workplaces the kind falls by one and stops at 0.
    int art = w && w->prot == 32 ? 12 : w && w->prot == 31 ? 11 : s->dienerArt > 0 ? s->dienerArt - 1 : 0;
    setByte(*s, offsetof(Spieler, dienerArt), uint8_t(art));
    // The working days go out as a second command, so that progress starts again from nothing.
    int32_t null = 0;
    cm_DeltaBegin(s, s->id);
    cm_DeltaSet(4, 1, offsetof(Spieler, arbeitsTag), &null);
    cm_RequestSetValues();
    return -1;
}

int gm_GetAmtStufe(int index, int stop)
{
    return amtStufe(index, stop, offsetof(Spieler, officeType));
}

int gm_GetAmtStufeMitPartner(int index, int stop)
{
    return amtStufe(index, stop, offsetof(Spieler, highestOffice));
}

int gm_PickNeueFaehigkeit(const Spieler* s, int* field, float* leben)
{
    // Cleared before the checks, so a failed draw leaves 0 there; leben is written only on
    // success.
    if (field)
        *field = 0;
    if (!inUse(s))
        return 0;
    // Field 1 is left out because gm_PestInfect alone gives it.
    static const int kAlle[8] = {2, 3, 4, 5, 6, 7, 8, 9};
    int f = pickField(*s, kAlle, 8, true);
    if (!f)
        return 0;
    // Uses the full range of levels, unlike gain, which stops at half.
    int level = rnd_Int(kKrankheit[f].stufen);
    if (level == 0)
        return 0;
    if (field)
        *field = f;
    setFeld(*s, f, level);
    float v = lowerLife(*s, f, level);
    if (leben)
        *leben = v;
    return 1;
}

float gm_PestInfect(const Spieler* s)
{
    // A person who already has field 1 set is left alone, so its level never rises here.
    if (!inUse(s) || gm_GetKrankheit(s, 1) != 0)
        return 0.0f;
    // Level 0 means no infection; level 15 costs 15 x 40 = 600 life.
    int level = rnd_Int(16);
    if (level == 0)
        return 0.0f;
    setFeld(*s, 1, level);
    return lowerLife(*s, 1, level);
}

int gm_GainFaehigkeitA(const Spieler* s)
{
    static const int kFields[4] = {2, 3, 4, 5};
    return gain(s, kFields);
}

int gm_GainFaehigkeitB(const Spieler* s)
{
    static const int kFields[4] = {5, 6, 7, 8};
    return gain(s, kFields);
}

int gm_MedicusHeilung(const Spieler* s)
{
    static const int kFields[8] = {2, 3, 4, 5, 6, 7, 8, 9};
    return cure(s, kFields, 8);
}

int gm_LoseFaehigkeitA(const Spieler* s)
{
    static const int kFields[4] = {2, 3, 4, 5};
    return cure(s, kFields, 4);
}

int gm_LoseFaehigkeitB(const Spieler* s)
{
    static const int kFields[4] = {6, 7, 8, 3};
    return cure(s, kFields, 4);
}
