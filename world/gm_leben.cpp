// Life values of persons, yearly ageing and pregnancy, and the favour query.
#include "world/gm_leben.h"

#include <cstddef>
#include <cstring>

#include "platform/bytes.h"
#include "base/random.h"
#include "world/hooks/he_persons_hooks.h"
#include "world/hooks/pol_persons_hooks.h"
#include "world/hooks/scr_persons_hooks.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_hooks.h"
#include "world/gm_records.h"
#include "world/gm_removal.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"

namespace {

// Works out persons' life values from age, growth span, decay and modifier, and steps them through
// a year with illness, pregnancy and death. Queries read SpielerTab directly, while changes leave
// as command requests, so the code carries on with the value it has just computed instead of
// reading the record again. gm_AlterJahr drives the yearly path and calls gm_Schwangerschaft for a
// person who survives on the normal path. The favour query at the end adds up buildings, offices,
// relation and items and bounds the sum once, at the very end.
bool lebt(const Spieler* s)
{
    return s && s->index != GM_NO_SPIELER && s->lebt != 0;
}

// Gives -1 for a null building, prototype 0 or a missing prototype table, so a comparison with a
// real category simply fails and callers need no check of their own.
int kategorie(const GebaeudeInst* g)
{
    return g && g->prot && lpGebaeudePROT ? lpGebaeudePROT[g->prot].kategorie : -1;
}

uint32_t lebensFlags(const Spieler& s)
{
    return gm_GetU32(&s, offsetof(Spieler, officeFlags));
}

// The alive byte cleared and the death event requested.
int sterben(const Spieler& s)
{
    uint8_t tot = 0;
    cm_DeltaBegin(&s, s.id);
    cm_DeltaSet(1, 1, offsetof(Spieler, lebt), &tot);
    cm_RequestSetValues();
    if (gm_Hooks.todesEvent)
        gm_Hooks.todesEvent(s.id);
    // The count that gm_AlterJahr adds to its requests: the alive byte and the death event. It
    // stays 2 when no event hook is set.
    return 2;
}

// Selects the text of the notice. Schnell takes the general text even when the person has
// GM_LEBEN_DOMIZIL, because only Normal looks at that flag.
enum class Tod { Normal, Schnell, Untot };

// The notice to the human user of the dead person's workplace.
void todesNachricht(const Spieler& s, Tod wie)
{
    GebaeudeInst* arbeit = gm_Arbeitsplatz(&s);
    Spieler* nutzer = arbeit ? gm_SpielerAt(arbeit->nutzer) : nullptr;
    // Only a workplace used by one of the two human kinds leads to a notice. A dead person without
    // a workplace is passed over silently.
    if (!nutzer || (nutzer->art != REMOTE_PLAYER && nutzer->art != RELATIVE_PLAYER) || !he_PersonsHooks.notice)
        return;
    HePersonNotice n{};
    n.to = nutzer->id;
    n.from = -1;
    n.picture = 1546;
    if (wie == Tod::Untot) {
        n.textId = 16715;
        n.args[0] = s.id;
        n.args[1] = arbeit->id;
    } else if (wie == Tod::Normal && (lebensFlags(s) & GM_LEBEN_DOMIZIL)) {
        // First name, family name and age: the person and his age.
        n.textId = 16513;
        n.args[0] = s.id;
        n.args[1] = s.alter;
        n.extraLabel = "_NACHRICHTEN_DOMIZIL_05";
    } else {
        n.textId = 7249;
        // The building comes first here and the person second, the reverse of the undead text
        // above.
        n.args[0] = arbeit->id;
        n.args[1] = s.id;
    }
    n.argCount = 2;
    he_PersonsHooks.notice(&n);
}

// One step of the decay recurrence.
float verfallSchritt(float b, float e)
{
    // Falls by e less e/b: b 100 and e 2 give 0.02 + 98 = 98.02. The fall shrinks as b nears 1,
    // and at exactly 1 the value stands still, whatever e is.
    return e / b + (b - e);
}

void setF32(const Spieler& s, int offset, float v)
{
    // The first argument of cm_DeltaSet is the width in bytes and has to match the field at the
    // offset. Each of these three helpers opens and sends its own delta, so two calls are two
    // requests.
    cm_DeltaBegin(&s, s.id);
    cm_DeltaSet(4, 1, offset, &v);
    cm_RequestSetValues();
}

void setU8(const Spieler& s, int offset, uint8_t v)
{
    cm_DeltaBegin(&s, s.id);
    cm_DeltaSet(1, 1, offset, &v);
    cm_RequestSetValues();
}

void setU16(const Spieler& s, int offset, uint16_t v)
{
    cm_DeltaBegin(&s, s.id);
    cm_DeltaSet(2, 1, offset, &v);
    cm_RequestSetValues();
}

// Living children: child slots naming a person who is not a held dead record.
int lebendeKinder(const Spieler& s, bool* spielerKind)
{
    int n = 0;
    *spielerKind = false;
    for (int32_t c : s.kinder) {
        if (c == -1)
            continue;
        Spieler* k = gm_GetSpieler(c);
        // A slot that names no person counts as no child.
        if (!k || k->art == GM_KIND_TOT)
            continue;
        ++n;
        // Kind PLAYER counts here too, although istMensch leaves it out.
        if (k->art == PLAYER || k->art == REMOTE_PLAYER || k->art == RELATIVE_PLAYER)
            *spielerKind = true;
    }
    return n;
}

bool istMensch(const Spieler* s)
{
    return s && (s->art == REMOTE_PLAYER || s->art == RELATIVE_PLAYER);
}

// Steps of the command layer without the tick gate, until the slot has a result.
int warte(int slot)
{
    if (slot < 0)
        return CM_FAILURE;
    // Bounded as the market's waits are: a creation that never ends counts as failed.
    for (int i = 0; i < 100000; i++) {
        int st = cm_GetCmdState(slot);
        if (st != CM_PENDING)
            return st;
        // One round sends what is queued, lets the hook step, takes in what has arrived and
        // executes it. The slot's state can only change through such rounds, so it is tested again
        // at the top of the loop.
        cm_Send();
        if (cm_Hook.waitStep)
            cm_Hook.waitStep();
        cm_Receive();
        cm_ExecCommand();
    }
    return CM_FAILURE;
}

// The birth cutscene (type 7) of a human parent, as the cutscene queue reads it.
void geburtsCutscene(const Spieler& eltern, int32_t kind, const GameTime& zeit)
{
    // The buffer starts zeroed, and the by_Put calls write at byte offsets because the hour takes
    // only two bytes, which leaves minute and second at 30 and 34, off any four-byte boundary.
    uint8_t r[276] = {};
    r[8] = 7;
    by_PutI32(r + 12, -1);              // no master
    by_PutI32(r + 16, eltern.id);       // the word behind the type
    by_PutI32(r + 20, -1);
    by_PutI32(r + 24, zeit.tag);
    by_PutU16(r + 28, zeit.stunde);
    by_PutI32(r + 30, zeit.minute);
    by_PutI32(r + 34, zeit.sekunde);
    r[38] = 0xa0;
    r[48] = 2;
    by_PutI32(r + 52, eltern.id);
    by_PutI32(r + 56, kind);
    // Sixteen four-byte entries start at 52. The parent and the child take the first two, and the
    // other fourteen get -1 in place of the buffer's 0.
    for (int i = 2; i < 16; ++i)
        by_PutI32(r + 52 + 4 * i, -1);
    cm_RequestCreateCutscene(r);
}

} // namespace

float gm_AddLeben(int index, int32_t amount)
{
    if (index < 0 || index >= GM_MAX_SPIELER)
        return -1.0f;
    const Spieler& s = SpielerTab[index];
    if (!lebt(&s) || s.art == GM_KIND_STADT)
        return -1.0f;
    // An undead has neither growth nor modifier in this sum: the amount goes straight onto the end
    // life.
    if (s.art == GM_KIND_UNTOT) {
        float v = s.endLeben + float(amount);
        if (v <= 0.0f) {
            sterben(s);
            return 0.0f;
        }
        cm_RequestAddFloat(s.id, offsetof(Spieler, endLeben), float(amount));
        return v;
    }
    // With base 60, modifier -10 and amount -20 the life is 30 and the new modifier -30. The value
    // returned is this computed one, as the request need not have been executed yet.
    float v = gm_GetLebenBasis(&s) + float(s.lebenMod) + float(amount);
    if (v <= 0.0f) {
        sterben(s);
        return 0.0f;
    }
    // The modifier stays inside 32 bits however large the change.
    int64_t mod = int64_t(s.lebenMod) + amount;
    mod = mod > INT32_MAX ? INT32_MAX : mod < INT32_MIN ? INT32_MIN : mod;
    int32_t neu = int32_t(mod);
    cm_DeltaBegin(&s, s.id);
    // cm_DeltaAdd is handed the new total of the modifier, not the amount.
    cm_DeltaAdd(4, 1, offsetof(Spieler, lebenMod), &neu);
    cm_RequestApplyDelta();
    return v;
}

float gm_GetLebenBasis(const Spieler* s)
{
    if (!lebt(s))
        return -1.0f;
    float a = float(s->alter);
    // Life grows in a straight line up to the growth span: start 20, end 100, span 16 and age 8
    // give 20 + 8 * 80 / 16 = 60. The test for a span above 0 keeps the division from meeting
    // zero.
    if (a <= s->wachstum && s->wachstum > 0.0f)
        return s->startLeben + a * (s->endLeben - s->startLeben) / s->wachstum;
    return s->endLeben;
}

float gm_GetLeben(const Spieler* s)
{
    if (!lebt(s))
        return -1.0f;
    float v = gm_GetLebenBasis(s) + float(s->lebenMod);
    // Bounded at 0 so that a living person never returns the -1 that marks a dead or free record.
    return v < 0.0f ? 0.0f : v;
}

float gm_GetLebenRatio(const Spieler* s)
{
    if (!lebt(s))
        return 0.0f;
    // The ratio can exceed 1: base 50 with modifier 10 gives 1.2.
    float basis = gm_GetLebenBasis(s);
    return basis > 0.0f ? gm_GetLeben(s) / basis : 0.0f;
}

int gm_EstimateLebensende(const Spieler* s)
{
    if (!lebt(s))
        return -1;
    float b = s->endLeben;
    int n = 0;
    // The recurrence falls by a little less than e a year; a decay of 0 or less, or
    // one that no longer lowers the value, would never end.
    while (b > 1.0f && n < 10000) {
        float neu = verfallSchritt(b, s->verfall);
        if (!(neu < b))
            break;
        b = neu;
        ++n;
    }
    // End life 3 with decay 2 goes 3, 1.67, 0.87, which is two steps. At age 10 with a growth span
    // of 16 the result is 2 + 10 + 6 = 18. The life modifier does not enter the estimate.
    int rest = int(s->wachstum - float(s->alter));
    return n + s->alter + (rest > 0 ? rest : 0);
}

void gm_SetAlter(const Spieler* s, int age)
{
    // The upper bound is what the 16-bit age field can hold.
    if (!s || s->index == GM_NO_SPIELER || age < 0 || age > 0xffff)
        return;
    // The decay is replayed from lebenVerfall, not from the present end life, so the result does
    // not depend on the present age and the age can also be set back. A span of 16 and age 20 make
    // four steps.
    float d = s->lebenVerfall;
    for (int a = int(s->wachstum); a < age && d > 0.0f; ++a)
        d = verfallSchritt(d, s->verfall);
    if (float(age) <= s->wachstum)
        d = s->lebenVerfall;
    float neu = d;
    cm_DeltaBegin(s, s->id);
    cm_DeltaAdd(4, 1, offsetof(Spieler, endLeben), &neu);
    cm_RequestApplyDelta();
    setU16(*s, offsetof(Spieler, alter), uint16_t(age));
}

bool gm_IsMinderjaehrig(int index)
{
    if (index < 0 || index >= GM_MAX_SPIELER || SpielerTab[index].index == GM_NO_SPIELER)
        return false;
    // Strictly below: at an age equal to the growth span a person is no longer a minor, though
    // gm_AlterJahr still treats that year as growth.
    return float(SpielerTab[index].alter) < SpielerTab[index].wachstum;
}

int gm_AlterJahr(const Spieler* sp)
{
    if (!sp || sp->index == GM_NO_SPIELER)
        return 0;
    const Spieler& s = *sp;
    int requests = 0;
    if (s.art == GM_KIND_TOT) {
        // A dead record is held until gm_CanRemoveSpieler agrees. Until then each year passes
        // without a request.
        if (gm_CanRemoveSpieler(s.index)) {
            cm_RequestKillSpieler(s.id, 1);
            ++requests;
        }
        return requests;
    }
    if (s.art == GM_KIND_UNTOT) {
        // The hook alone decides whether an undead ends this year. Without it he stays as he is.
        if (pol_PersonsHooks.updateUntoter && pol_PersonsHooks.updateUntoter(s.id)) {
            requests += sterben(s);
            todesNachricht(s, Tod::Untot);
        }
        return requests;
    }
    // Ailments: every packed value halved.
    if (s.krankheit != 0) {
        // Each pair is the first bit and the width of one packed value, and together they cover
        // bits 0 to 28. They are halved one by one because shifting the whole word would push a
        // bit of one value into its lower neighbour. A 5 becomes 2 and a 1 becomes 0, so an
        // ailment fades out.
        static const int kGruppen[9][2] = {{0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 3},
                                           {17, 3}, {20, 3}, {23, 2}, {25, 4}};
        uint32_t neu = 0;
        for (const auto& g : kGruppen) {
            uint32_t mask = (1u << g[1]) - 1;
            uint32_t v = (s.krankheit >> g[0]) & mask;
            neu |= (v >> 1) << g[0];
        }
        cm_RequestSetFlags(s.id, offsetof(Spieler, krankheit), 4, neu, 0xffffffffu);
        ++requests;
    }
    const uint32_t flags = lebensFlags(s);
    // This branch returns before the normal step, so a fast-ageing person neither gains a year of
    // age nor has a pregnancy step.
    if (flags & GM_LEBEN_SCHNELL) {
        float neu = s.endLeben - float(17 + rnd_Int(16));
        setF32(s, offsetof(Spieler, endLeben), neu);
        ++requests;
        if (neu <= 0.0f) {
            requests += sterben(s);
            todesNachricht(s, Tod::Schnell);
        }
        return requests;
    }
    float v;
    if (float(s.alter) <= s.wachstum) {
        v = gm_GetLebenBasis(&s);
    } else {
        float e = s.verfall;
        // The home slows the decay: a production value of 20 takes 0.75 off, so a decay of 2
        // becomes 1.25.
        if (GebaeudeInst* home = gm_Wohnung(&s))
            e -= 0.0375f * float(eval_GetProduktionWert(home, 8, 1));
        v = verfallSchritt(s.endLeben, e);
        setF32(s, offsetof(Spieler, endLeben), v);
        ++requests;
    }
    // Tests the computed v, since the end life requested above may not be in the record yet.
    if (v + float(s.lebenMod) > 0.0f) {
        // Runs before the new age is requested, so the age limit for conception is tested against
        // the old age. A birth executes commands while it waits.
        requests += gm_Schwangerschaft(&s);
        setU16(s, offsetof(Spieler, alter), uint16_t(s.alter + 1));
        return requests + 1;
    }
    // The recovery gives end life 100 and clears the modifier, and the age stays. Setting
    // GM_LEBEN_SCHNELL sends later years into the branch above, so this one is not reached again
    // while the flag stands. At a loss of 17 a year the 100 would run out in the sixth year.
    if ((flags & GM_LEBEN_ERHOLUNG) && !istMensch(&s)) {
        float hundert = 100.0f;
        int32_t null = 0;
        cm_DeltaBegin(&s, s.id);
        cm_DeltaSet(4, 1, offsetof(Spieler, endLeben), &hundert);
        cm_DeltaSet(4, 1, offsetof(Spieler, lebenMod), &null);
        cm_RequestSetValues();
        cm_RequestSetFlags(s.id, offsetof(Spieler, officeFlags), 4, GM_LEBEN_SCHNELL, 0);
        return requests + 2;
    }
    requests += sterben(s);
    todesNachricht(s, Tod::Normal);
    return requests;
}

int gm_Schwangerschaft(const Spieler* sp)
{
    if (!lebt(sp) || sp->art > INVISIBLE_NPC || sp->geschlecht != 1 ||
        (gm_GetU32(sp, SP_STATE_FLAGS) & GM_STATUS_KEINE_SCHWANGERSCHAFT))
        return 0;
    const Spieler& s = *sp;
    Spieler* partner = s.partner != -1 ? gm_GetSpieler(s.partner) : nullptr;
    // wert124 gathers the yearly increase requested at the end of this method, and above 1 the
    // birth is due.
    if (s.wert124 > 1.0f) {
        // Takes off the whole value and up to half a point more: 1.1 with a random 0.4 adds -1.3
        // and leaves -0.2, which delays the next birth. It happens even when there is no partner
        // and so no child.
        cm_RequestAddFloat(s.id, offsetof(Spieler, wert124), -0.5f * rnd_Float() - s.wert124);
        if (!partner)
            return 1;
        GameTime geburt = Jetzt;
        gm_AddTime(&geburt, 8, 0, 0);
        geburt.stunde = uint16_t(8 + rnd_Int(4));
        geburt.minute = 0;
        const Spieler* mensch = nullptr;
        GebaeudeInst* geb = nullptr;
        // A human parent is looked for in the partner first, then in the woman. His home is
        // preferred, with the other parent's as the fallback.
        if (istMensch(partner)) {
            mensch = partner;
            geb = gm_Wohnung(partner) ? gm_Wohnung(partner) : gm_Wohnung(&s);
        } else if (istMensch(&s)) {
            mensch = &s;
            geb = gm_Wohnung(&s) ? gm_Wohnung(&s) : gm_Wohnung(partner);
        } else {
            geb = gm_Wohnung(&s);
        }
        // A human parent whose first four child slots are empty passes on his own gender value; in
        // all other cases 2 is passed.
        int geschlecht = 2;
        if (mensch) {
            bool hatKind = false;
            for (int i = 0; i < 4; ++i)
                hatKind = hatKind || mensch->kinder[i] != -1;
            if (!hatKind)
                geschlecht = mensch->geschlecht;
        }
        // The id is kept because warte executes commands, which may change the tables. The parent
        // is looked up again by it before the cutscene.
        const int32_t menschId = mensch ? mensch->id : -1;
        int slot = cm_RequestCreateChr(GM_KIND_STADTKIND, partner->id, s.id, 0, geb ? geb->id : -1, 0, 0,
                                       geschlecht);
        if (warte(slot) != CM_SUCCESS)
            return 2;
        Spieler* kind = static_cast<Spieler*>(cm_GetCmdResult(slot));
        // Without a human parent the child keeps GM_KIND_STADTKIND and no cutscene is made. The 2
        // counts the reset of wert124 and the creation.
        if (!kind || menschId == -1)
            return 2;
        setU8(*kind, offsetof(Spieler, art), GM_KIND_KIND_NEU);
        if (const Spieler* m = gm_GetSpieler(menschId))
            geburtsCutscene(*m, kind->id, geburt);
        return 4;
    }
    if (!partner || partner->lebt == 0 || s.alter > 38)
        return 0;
    bool spielerKind = false;
    const int n = lebendeKinder(s, &spielerKind);
    // A child of a player kind, or four living children, ends further pregnancies. A human partner
    // is checked by his own child slots as well, with a limit of five.
    if (spielerKind || n == 4)
        return 0;
    if (istMensch(partner)) {
        bool seinSpielerKind = false;
        int m = lebendeKinder(*partner, &seinSpielerKind);
        if (seinSpielerKind || m >= 5)
            return 0;
    }
    static const float kChance[6] = {0.24f, 0.2222f, 0.125f, 0.05555f, 0.0f, 0.0f};
    // The chance falls with the living children: none and a random 0.5 give 1.5 * 0.24 = 0.36, so
    // three such years pass 1. From four children on it is 0.
    float zuwachs = (1.0f + rnd_Float()) * kChance[n > 5 ? 5 : n];
    if (zuwachs <= 0.0f)
        return 0;
    cm_RequestAddFloat(s.id, offsetof(Spieler, wert124), zuwachs);
    return 1;
}

int gm_IsEntbehrlich(const Spieler* s)
{
    if (!s || istMensch(s))
        return 0;
    for (const Spieler& h : SpielerTab) {
        if (h.index == GM_NO_SPIELER || &h == s || !istMensch(&h))
            continue;
        // Being partner or parent of any human keeps a person in the town.
        if (h.partner == s->id || h.vater == s->id || h.mutter == s->id)
            return 0;
        int gefuellt = 0;
        bool drin = false;
        for (int32_t c : h.kinder) {
            gefuellt += c != -1;
            drin = drin || c == s->id;
        }
        // A child is held only while its human parent has fewer than five filled slots, the
        // child's own included.
        if (drin && gefuellt < 5)
            return 0;
    }
    return 1;
}

int32_t gm_GetRelation(int a, int b)
{
    if (a == b)
        return 127;
    if (a < 0 || b < 0 || a >= GM_MAX_SPIELER || b >= GM_MAX_SPIELER)
        return 0;
    return SpielerBeziehung[a][b];
}

float gm_GetFavour(int a, int b, int flag)
{
    if (a == b)
        return 100.0f;
    if (a < 0 || b < 0 || a >= GM_MAX_SPIELER || b >= GM_MAX_SPIELER)
        return 50.0f;
    const Spieler& A = SpielerTab[a];
    const Spieler& B = SpielerTab[b];
    // Yields 1 or 0 so that it can be multiplied with a weight. The items are always those of
    // person a, and without the hook he has none.
    auto item = [&](int prot) {
        return scr_PersonsHooks.hasItem && scr_PersonsHooks.hasItem(&A, prot) ? 1.0f : 0.0f;
    };
    float f = 0.0f;
    if (GebaeudeInst* home = gm_Wohnung(&A))
        f = float(eval_GetProduktionWert(home, 4, 1));
    int klasse = 0, stufe = 0;
    // An office of class 4 adds the production value of city building 1 on top of a's home.
    if (A.officeType && pol_PersonsHooks.amtTyp && pol_PersonsHooks.amtTyp(A.officeType, &klasse, &stufe) && klasse == 4) {
        if (GebaeudeInst* rathaus = gm_GetCityBuilding(1))
            f += float(eval_GetProduktionWert(rathaus, 4, 1));
    }
    if (A.guildOffice >= 30 && A.guildOffice <= 33 && lpGebaeudeINST) {
        // Guild offices 30 to 33 map to building categories 23 to 26, so office 31 looks for
        // category 24.
        const int kat = 23 + (A.guildOffice - 30);
        for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
            GebaeudeInst* g = &lpGebaeudeINST[i];
            if (kategorie(g) != kat)
                continue;
            if (!(g->flags & 1))
                f += float(eval_GetProduktionWert(g, 4, 1));
            // Only the first building of the category counts. If its flag bit 0 is set, nothing is
            // added and no other building is tried.
            break;
        }
    }
    // Shifts the relation into percent: -127 gives 0, 0 gives about 49.8 and 127 about 99.6.
    f += float(SpielerBeziehung[a][b] + 127) * 100.0f / 255.0f;
    int g = 0;
    if (lpGebaeudeINST)
        for (int i = 0; i < GM_MAX_GEBAEUDE && g <= 2; ++i) {
            const GebaeudeInst* geb = &lpGebaeudeINST[i];
            if (kategorie(geb) == 33 && geb->nutzer == a && lpGebaeudePROT[geb->prot].stufe > g)
                g = lpGebaeudePROT[geb->prot].stufe;
        }
    if (pol_PersonsHooks.gunstBonus)
        f += pol_PersonsHooks.gunstBonus(a, b, g, flag);
    if (B.officeType && pol_PersonsHooks.amtTyp && pol_PersonsHooks.amtTyp(B.officeType, &klasse, &stufe)) {
        // Which items of a count depends on the office level of b. At level 8 or 9 the three
        // together bring 7 + 7 + 15 = 29, and a level outside 1 to 9 brings nothing.
        if (stufe >= 1 && stufe <= 3)
            f += 10.0f * item(341) + 10.0f * item(349);
        else if (stufe >= 4 && stufe <= 7)
            f += 10.0f * item(343) + 8.0f * item(351);
        else if (stufe >= 8 && stufe <= 9)
            f += 7.0f * item(345) + 7.0f * item(357) + 15.0f * item(358);
    }
    if (item(694) != 0.0f) {
        if (B.officeType)
            f += 5.0f;
        if (lebensFlags(B) & 0x3e00u)
            f += 5.0f;
    }
    const GebaeudeInst* arbeit = gm_Arbeitsplatz(&B);
    // Item 363 helps only towards a person whose workplace a himself uses.
    if (arbeit && arbeit->prot && arbeit->nutzer == a)
        f += 7.0f * item(363);
    // Two of the packed ailment values that gm_AlterJahr halves. The first costs up to 21 points,
    // but only between different genders, and the second up to 9 towards anyone.
    const uint32_t v = (A.krankheit >> 14) & 7u, w = (A.krankheit >> 23) & 3u;
    if (A.geschlecht != B.geschlecht)
        f -= 3.0f * float(v);
    f -= 3.0f * float(w);
    return f < 0.0f ? 0.0f : (f > 100.0f ? 100.0f : f);
}

float gm_AverageFavour(int a, int count, const int32_t* ids)
{
    float sum = 0.0f;
    int n = 0;
    for (int i = 0; ids && i < count; ++i) {
        const Spieler* p = gm_GetSpieler(ids[i]);
        if (!p)
            continue;
        // Ids that name no person are left out of the divisor too: favours 40 and 80 with one
        // unknown id still give 0.6.
        sum += gm_GetFavour(a, p->index, 0) * 0.01f;
        ++n;
    }
    return n ? sum / float(n) : 0.5f;
}
