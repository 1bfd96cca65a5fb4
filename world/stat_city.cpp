// Town statistics: the sector grid, the city indicator record with its level and
// history, the population averages, the resident capacity table and the town
// queries built on them. All of it is hashed into the state digest.
#include "world/stat_city.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/random.h"
#include "world/hooks/he_town_hooks.h"
#include "world/hooks/pol_command_hooks.h"
#include "world/hooks/pol_town_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/cm_hooks.h"
#include "world/cm_law.h"
#include "world/eval_price.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
#include "world/gm_hooks.h"
#include "world/gm_proto.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/stat_event.h"
#include "world/stat_tax.h"

namespace {

// Sectors are addressed [x][y]. The neighbour loops clamp to the literals 0 and 7, the digest keys
// use x * 8 + y and the fallback draws use 8, so all of them have to change together with
// STAT_SEKTOREN.
CitySector s_sektor[STAT_SEKTOREN][STAT_SEKTOREN];
// Slots 4, 7 and 8 of werte hold int32 bit patterns and must go through stat_InfoInt and
// stat_SetInfoInt. The other slots are plain floats.
CityInfo s_info;
CityHistory s_history[STAT_HISTORY];
// Five attribute averages, then five times the mean stand. Rebuilt whenever stat_ExecCityStats
// accepts a record.
uint8_t s_avg[6];
void (*s_dumpSink)(const char* line);



// A ratio over a zero divisor is 0, alike on every machine.
float ratio(float a, float b)
{
    return b != 0.0f ? a / b : 0.0f;
}

// The law level in force for a type, or 2 when no hook is installed.
int level(int type)
{
    return gm_Hooks.gesetzStufe ? gm_Hooks.gesetzStufe(type) : 2;
}

// The limits, divisor and factor of a crime type. The defaults are set a second time after a
// failed lookup because the hook may have written part of the row before refusing.
PolStraftatTyp typRow(int type)
{
    PolStraftatTyp t{0, 4, 1.0f, 1.0f};
    if (pol_TownHooks.straftatTyp && !pol_TownHooks.straftatTyp(type, &t))
        t = PolStraftatTyp{0, 4, 1.0f, 1.0f};
    return t;
}

// Buildings of these categories add neither danger nor activity to their sector. Category 0, the
// answer for a missing building or prototype, is not among them.
bool ausgenommen(int kategorie)
{
    return kategorie == 11 || kategorie == 12 || kategorie == 13 || kategorie == 16;
}

int kategorieOf(const GebaeudeInst* g)
{
    const GebaeudeProt* p = g ? gm_GebProt(g->prot) : nullptr;
    return p ? p->kategorie : 0;
}

// The sector of a building's model; 0 without one or off the map.
int sektorOf(const GebaeudeInst* g, int* x, int* y)
{
    float pos[3];
    if (!g || !g->hNode || !d3_ModelHooks.worldPosition || !d3_ModelHooks.worldPosition(g->hNode, pos))
        return 0;
    return stat_PosToSektor(pos, x, y);
}

void mark(int32_t placeId, int crimeType, int sign, int* outX, int* outY, int* done)
{
    // Both draws come before any check, so each call advances the random generator by the same two
    // steps whether or not the building or its model is found.
    int x = rnd_Int(8);
    int y = rnd_Int(8);
    *done = 0;
    const GebaeudeInst* g = gm_GetGebaeude(placeId);
    if (!g)
        return;
    // Without a model (the server, a client without the scene) or off the map: the
    // fallback sector, so every machine marks alike.
    int sx, sy;
    if (sektorOf(g, &sx, &sy)) {
        x = sx;
        y = sy;
    }
    const int32_t weight = pol_CommandHooks.crimeMarkWeight ? pol_CommandHooks.crimeMarkWeight(crimeType) : 0;
    // A negative sign wraps on purpose: weight 5 becomes 65531, and 12 + 65531 cut to 16 bits is
    // 7. Adding and removing therefore share one path.
    const uint16_t w = uint16_t(sign * weight);
    s_sektor[x][y].marken = uint16_t(s_sektor[x][y].marken + w);
    // The window is 3 by 3, cut off at the map edge, and includes the sector itself. nachbarMarken
    // is thus the marks of the sector plus those around it.
    for (int i = x > 0 ? x - 1 : 0; i <= (x < 7 ? x + 1 : 7); ++i)
        for (int j = y > 0 ? y - 1 : 0; j <= (y < 7 ? y + 1 : 7); ++j)
            s_sektor[i][j].nachbarMarken = uint16_t(s_sektor[i][j].nachbarMarken + w);
    if (outX)
        *outX = x;
    if (outY)
        *outY = y;
    *done = 1;
}

// Feeds the shared town state to the digest in a fixed order. Sector values are packed into byte
// buffers first, so padding inside CitySector never reaches the hash.
void digest(gm_DigestVisit visit, void* ctx)
{
    for (int x = 0; x < STAT_SEKTOREN; ++x)
        for (int y = 0; y < STAT_SEKTOREN; ++y) {
            const CitySector& s = s_sektor[x][y];
            uint8_t b[4];
            by_PutU16(b, s.nachbarMarken);
            by_PutU16(b + 2, s.marken);
            visit(ctx, "sektoren", x * 8 + y, "marken", b, 4);
            // Danger, spread and activity are the global client's working values.
            uint8_t v[5];
            v[0] = s.gebaeude;
            by_PutI32(v + 1, s.gebaeudeWert);
            visit(ctx, "sektoren", x * 8 + y, "werte", v, 5);
        }
    visit(ctx, "stadtInfo", 0, "werte", s_info.werte, int(sizeof s_info.werte));
    const float stufen[3] = {s_info.zielStufe, s_info.stufe, s_info.rate};
    visit(ctx, "stadtInfo", 0, "stufen", stufen, int(sizeof stufen));
    visit(ctx, "stadtInfo", 0, "letzteStufe", &s_info.letzteStufe, int(sizeof s_info.letzteStufe));
    for (int i = 0; i < STAT_HISTORY; ++i)
        visit(ctx, "stadtHistorie", i, "eintrag", &s_history[i], int(sizeof s_history[i]));
    visit(ctx, "stadtInfo", 0, "durchschnitt", s_avg, int(sizeof s_avg));
}

void updateLevelHook(int)
{
    stat_UpdateLevel();
}

// Constructing the static object registers the digest section during program start, without any
// call from stat_Open.
struct Register {
    Register() { gm_AddDigestSection(digest); }
} s_register;

}  // namespace

// Copies the bits instead of converting: a count of 1 is stored as the integer pattern 1, which
// would read as a tiny fraction if taken as a float.
int32_t stat_InfoInt(const CityInfo& info, int i)
{
    int32_t v;
    std::memcpy(&v, &info.werte[i], 4);
    return v;
}

void stat_SetInfoInt(CityInfo* info, int i, int32_t v)
{
    std::memcpy(&info->werte[i], &v, 4);
}

// Counts only the living of art 0 and 1. stat_CalcCityInfo does not ask lebt for its own resident
// count, so the two numbers can differ.
int32_t stat_GetEinwohner()
{
    int32_t n = 0;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && (s.art == 0 || s.art == 1) && s.lebt)
            n++;
    return n;
}

// Clears the city record along with the grid. With stufe back at 0, the next stat_SendCityStats
// seeds the level afresh instead of smoothing it.
void stat_ResetSektoren()
{
    std::memset(s_sektor, 0, sizeof s_sektor);
    std::memset(&s_info, 0, sizeof s_info);
}

void stat_Reset()
{
    stat_ResetSektoren();
    std::memset(s_history, 0, sizeof s_history);
    std::memset(s_avg, 0, sizeof s_avg);
    stat_ResetSteuer();
    stat_ResetCityEvent();
}

// Connects this module to the hooks through which the rest of the game reaches it. Until this has
// run, those hooks do not lead to the level update or the statistics request.
void stat_Open()
{
    cm_Hook.updateStatistics = updateLevelHook;
    gm_Hooks.sendCityStats = stat_SendCityStats;
    gm_Hooks.setAlter = [](Spieler* s, int age) { gm_SetAlter(s, age); };
    stat_OpenSave();
}

const CitySector* stat_GetSektor(int x, int y)
{
    return stat_SektorAt(x, y);
}

CitySector* stat_SektorAt(int x, int y)
{
    if (x < 0 || y < 0 || x >= STAT_SEKTOREN || y >= STAT_SEKTOREN)
        return nullptr;
    return &s_sektor[x][y];
}

// The outputs are written only on success, so a caller's values survive a result of 0.
int stat_GebaeudeSektor(const GebaeudeInst* g, int* outX, int* outY)
{
    int x = 0, y = 0;
    if (!sektorOf(g, &x, &y))
        return 0;
    if (outX)
        *outX = x;
    if (outY)
        *outY = y;
    return 1;
}

int stat_PosToSektor(const float pos[3], int* outX, int* outY)
{
    if (!pos || !d3_ModelHooks.cellAt || !d3_ModelHooks.superMapSize)
        return 0;
    // Cells per sector, rounded down. On a map of 100 cells with 8 sectors c is 12, so cells 96 to
    // 99 would give sector 8 and are refused by the range check below.
    const int c = d3_ModelHooks.superMapSize(0) / STAT_SEKTOREN;
    int cx, cy;
    if (c <= 0 || !d3_ModelHooks.cellAt(0, pos, &cx, &cy))
        return 0;
    const int x = cx / c, y = cy / c;
    if (x < 0 || y < 0 || x >= STAT_SEKTOREN || y >= STAT_SEKTOREN)
        return 0;
    if (outX)
        *outX = x;
    if (outY)
        *outY = y;
    return 1;
}

// Recounts buildings and their mean value per sector. The crime marks are left alone, since they
// are kept up step by step by mark and cannot be rebuilt here.
void stat_UpdateSektoren()
{
    float wert[STAT_SEKTOREN][STAT_SEKTOREN] = {};
    for (auto& row : s_sektor)
        for (CitySector& s : row)
            s.gebaeude = 0;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        int x, y;
        if (!g->prot || !sektorOf(g, &x, &y))
            continue;
        wert[x][y] += eval_GebaeudeWert(g, g->zustand);
        s_sektor[x][y].gebaeude++;
    }
    for (int x = 0; x < STAT_SEKTOREN; ++x)
        for (int y = 0; y < STAT_SEKTOREN; ++y) {
            CitySector& s = s_sektor[x][y];
            // The sum is cut to an integer before the division: 100.9 over 3 buildings gives 100 /
            // 3 = 33. An empty sector gets 0 instead of dividing by zero.
            s.gebaeudeWert = s.gebaeude ? int32_t(wert[x][y]) / s.gebaeude : 0;
        }
}

int stat_AddCrimeToSektor(int32_t placeId, int crimeType, int* outX, int* outY)
{
    int done;
    mark(placeId, crimeType, 1, outX, outY, &done);
    return done;
}

// The counterpart of stat_AddCrimeToSektor: takes the same weight off again. Returns 0 when the
// building does not exist.
int stat_CrimeToSektor(int32_t placeId, int crimeType)
{
    int done;
    mark(placeId, crimeType, -1, nullptr, nullptr, &done);
    return done;
}

int stat_RandomPointInSektor(int x, int y, float out[3])
{
    if (!d3_ModelHooks.superMapSize || !d3_ModelHooks.cellToWorld || !out)
        return 0;
    const int c = d3_ModelHooks.superMapSize(0) / STAT_SEKTOREN;
    if (c <= 0)
        return 0;
    // The first cell of the sector plus an offset from 0 to c - 1: with c = 12, sector 3 covers
    // cells 36 to 47.
    const int cx = x * c + rnd_Int(c);
    const int cy = y * c + rnd_Int(c);
    return d3_ModelHooks.cellToWorld(0, cx, cy, out) ? 1 : 0;
}

// Rebuilds danger and spread from the crime records and sets activity to 0. The zeroing comes
// before the hook check, so without crime records all three are 0 and not left over from an
// earlier run.
void stat_CalcSektorGefahr()
{
    for (auto& row : s_sektor)
        for (CitySector& s : row)
            s.gefahr = s.streuung = s.aktivitaet = 0.0f;
    if (!pol_CommandHooks.straftat)
        return;
    for (int i = 0; i < GS_STRAFTATEN; ++i) {
        const uint8_t* rec = pol_CommandHooks.straftat(i);
        // Skips empty records: no pointer, a zero at offset 37 or -1 at offset 0.
        if (!rec || by_GetI32(rec + 37) == 0 || by_GetI32(rec) == -1)
            continue;
        const GebaeudeInst* g = gm_GetGebaeude(by_GetI32(rec + 33));
        int x, y;
        if (!g || !gm_GebProt(g->prot) || ausgenommen(kategorieOf(g)) || !sektorOf(g, &x, &y))
            continue;
        const int typ = rec[28];
        // The weight hook sees the whole record and is preferred. Otherwise the weight depends on
        // the type alone, as it does for the marks.
        const uint16_t gewicht = pol_TownHooks.straftatGewicht
                                     ? pol_TownHooks.straftatGewicht(rec)
                                     : uint16_t(pol_CommandHooks.crimeMarkWeight ? pol_CommandHooks.crimeMarkWeight(typ) : 0);
        const PolStraftatTyp t = typRow(typ);
        const float f = ratio(float(gewicht), t.teiler) * t.faktor;
        const float g2 = f * 0.5f;
        // The crime's own sector gets this half here and another half in the loop, so it ends with
        // the full f while each neighbour has half. With f = 2 the danger is 2 in the centre and 1
        // around it, and the spread is 2 in all of them.
        s_sektor[x][y].gefahr += g2;
        for (int a = x > 0 ? x - 1 : 0; a <= (x < 7 ? x + 1 : 7); ++a)
            for (int b = y > 0 ? y - 1 : 0; b <= (y < 7 ? y + 1 : 7); ++b) {
                s_sektor[a][b].streuung += f;
                s_sektor[a][b].gefahr += g2;
            }
    }
}

// Weighs how far the laws of types 9 to 15 sit above their lower limit; a law at the lower limit
// gives its full weight. The weights add up to 1 and the last term counts twice, so all laws at
// the lower limit give 1.1. With the default level and row every term is half its weight, which
// gives 0.55.
float stat_GesetzZufriedenheit()
{
    static const float kW[7] = {0.3f, 0.25f, 0.12f, 0.1f, 0.05f, 0.08f, 0.1f};
    float sum = 0.0f, last = 0.0f;
    for (int i = 0; i < 7; ++i) {
        const PolStraftatTyp t = typRow(9 + i);
        const float term = (1.0f - ratio(float(level(9 + i) - t.untere), float(t.obere - t.untere))) * kW[i];
        sum += term;
        last = term;
    }
    return sum + last;
}

// Levels 0 and 0 give 0.75 + 0.25 = 1, levels 4 and 1 give 0. A level above 1 for type 1 makes its
// part negative: 2 and 2 give 0.375 - 0.25 = 0.125.
float stat_GesetzFaktor()
{
    return float(4 - level(0)) * 0.25f * 0.75f + float(1 - level(1)) * 0.25f;
}

// A weighted mean of the levels of types 17 to 28, with weights that add up to 1, so equal levels
// of 2 give 2. The last two types weigh nothing but are still reported in levels, which may be
// null.
float stat_CrimeIndex(int levels[12])
{
    static const float kW[12] = {0.06f, 0.05f, 0.08f, 0.04f, 0.13f, 0.1f, 0.13f, 0.12f, 0.14f, 0.15f, 0.0f, 0.0f};
    float sum = 0.0f;
    for (int i = 0; i < 12; ++i) {
        const int l = level(17 + i);
        if (levels)
            levels[i] = l;
        sum += float(l) * kW[i];
    }
    return sum;
}

// Computes a fresh record from the people, buildings and crimes. It leaves s_info alone but
// overwrites the sectors' danger, spread and activity.
void stat_CalcCityInfo(CityInfo* out)
{
    if (!out)
        return;
    // Must run before the people are counted: it clears aktivitaet, which the next loop fills.
    stat_CalcSektorGefahr();
    int32_t r = 0, employed = 0, housed = 0;
    for (const Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER || (s.art != 0 && s.art != 1))
            continue;
        r++;
        // A person counts once for the workplace and once for the home, so adds at most 2 to the
        // activity. The scaling by 1 / (2 * residents) further down relies on this.
        const GebaeudeInst* places[2] = {gm_Arbeitsplatz(&s), gm_Wohnung(&s)};
        for (int k = 0; k < 2; ++k) {
            if (!places[k])
                continue;
            (k == 0 ? employed : housed)++;
            int x, y;
            if (!ausgenommen(kategorieOf(places[k])) && sektorOf(places[k], &x, &y))
                s_sektor[x][y].aktivitaet += 1.0f;
        }
    }
    int32_t s0 = 0, s1 = 0, s2 = 0, l1 = 0, h1 = 0, l3 = 0, h3 = 0;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        // Free slots, prototypes from 68 upwards and buildings without a user do not add to the
        // capacity.
        if (!g.prot || g.prot >= 68 || g.nutzer == GM_NO_SPIELER)
            continue;
        uint16_t row[4];
        gm_GetHausKapazitaet(g.prot, row);
        const GebaeudeProt* p = gm_GebProt(g.prot);
        s0 += row[0];
        s1 += row[1];
        s2 += row[2];
        if (row[1] && p) {
            l1 += p->stufe;
            h1 += p->maxStufe;
        }
        if (row[3] && p) {
            l3 += p->stufe;
            h3 += p->maxStufe;
        }
    }
    uint16_t eins[4];
    gm_GetHausKapazitaet(1, eins);
    // The capacity never falls below two houses of prototype 1, which keeps the occupancy below
    // from jumping in a nearly empty town.
    if (s0 < 2 * eins[0])
        s0 = 2 * eins[0];
    CityInfo c{};
    const float fr = float(r);
    stat_SetInfoInt(&c, 4, r);
    stat_SetInfoInt(&c, 7, s2);
    stat_SetInfoInt(&c, 8, s0);
    // Occupancy times a factor for the building levels times the sum of the second capacity
    // column. 30 residents on 60 places, both level ratios 0.5 and s1 = 40 give 0.5 * (0.25 + 0.5)
    // * 40 = 15.
    c.werte[5] = ratio(fr, float(s0)) * (ratio(float(l1), float(h1)) * ratio(float(l3), float(h3)) + 0.5f) * float(s1);
    c.werte[0] = stat_GesetzZufriedenheit();
    c.werte[3] = 1.0f - ratio(float(housed), fr);
    c.werte[1] = 1.0f - ratio(float(employed), fr);
    float d = 0.0f;
    for (int x = 0; x < STAT_SEKTOREN; ++x)
        for (int y = 0; y < STAT_SEKTOREN; ++y) {
            CitySector& s = s_sektor[x][y];
            // The floor keeps the division below defined where no crime spreads, and stops a very
            // small spread from inflating the danger share.
            if (s.streuung < 1.0f)
                s.streuung = 1.0f;
            // After scaling, the activity of all sectors together is at most 1, so d is a mean of
            // the danger shares weighted by where people live and work. Without residents ratio
            // gives 0.
            s.aktivitaet = s.aktivitaet * ratio(1.0f, 2.0f * fr);
            d += s.aktivitaet * s.gefahr / s.streuung;
        }
    c.werte[2] = (1.0f - (0.3f * stat_GesetzFaktor() + 0.7f * stat_CrimeIndex(nullptr))) * d;
    const float a = 1.0f - c.werte[3], b = 1.0f - c.werte[1], cc = c.werte[0], dd = 1.0f - c.werte[2];
    // The product term makes one bad value hurt the whole score: four values of 1 give (1 + 2) / 3
    // = 1, but a single 0 among them leaves only 0.75 / 3 = 0.25.
    c.werte[9] = ((a + b + cc + dd) * 0.25f + 2.0f * a * b * cc * dd) * 0.33333334f;
    // Level, rate and time are carried over, because stat_SendCityStats assigns the whole record
    // to s_info and would otherwise lose them.
    c.zielStufe = s_info.zielStufe;
    c.stufe = s_info.stufe;
    c.rate = s_info.rate;
    c.letzteStufe = s_info.letzteStufe;
    *out = c;
}

// Writes 58 bytes: ten slots of 4 bytes, the rate at 40 and the time from 44 on.
// stat_ExecCityStats reads the same offsets, so both must change together.
void stat_PutCityStats(uint8_t* p, const CityInfo& c)
{
    for (int i = 0; i < 10; ++i)
        std::memcpy(p + 4 * i, &c.werte[i], 4);
    // Replaces slots 5 and 6 just written. The receiver finds the smoothed target and the current
    // level there, not the raw target from stat_CalcCityInfo.
    by_PutF32(p + 20, c.zielStufe);
    by_PutF32(p + 24, c.stufe);
    by_PutF32(p + 40, c.rate);
    by_PutI32(p + 44, c.letzteStufe.tag);
    by_PutU16(p + 48, c.letzteStufe.stunde);
    by_PutI32(p + 50, c.letzteStufe.minute);
    by_PutI32(p + 54, c.letzteStufe.sekunde);
}

void stat_SendCityStats()
{
    CityInfo c;
    stat_CalcCityInfo(&c);
    s_info = c;
    // A level of 0 means there is none yet: a raw target of 40 starts with target 40 and level 38.
    // Later calls move the target halfway, so 100 with a new value of 200 becomes 150.
    if (s_info.stufe == 0.0f) {
        s_info.zielStufe = c.werte[5];
        s_info.stufe = c.werte[5] * 0.95f;
    } else {
        s_info.zielStufe = s_info.zielStufe + (c.werte[5] - s_info.zielStufe) * 0.5f;
    }
    // Only the copy gets the new rate and time. s_info keeps its former ones until a record passes
    // stat_ExecCityStats.
    CityInfo sent = s_info;
    // The rate is level change per minute, in proportion to the gap: a gap of 2 gives about
    // 0.0015. It turns negative when the level lies above the target.
    sent.rate = float(double(sent.zielStufe - sent.stufe) * 0.0007336182331406322);
    sent.letzteStufe = Jetzt;
    uint8_t p[STAT_CITY_STATS_BYTES];
    stat_PutCityStats(p, sent);
    cm_RequestCityStats(p);
}

int stat_ExecCityStats(const uint8_t* p)
{
    // Slots 4, 7 and 8 are missing because they hold integers, whose bits may look like anything
    // as floats. 10 is the rate at offset 40.
    static const int kFloats[] = {0, 1, 2, 3, 5, 6, 9, 10};
    for (int i : kFloats)
        if (!std::isfinite(by_GetF32(p + 4 * i))) {
            err_Message("stat_ExecCityStats(): value that is not finite refused");
            return 0;
        }
    // All checks finish before the first write, so a refused record leaves s_info untouched. The
    // finite test has to come first, since a NaN would pass the comparisons with 0.
    GameTime t{by_GetI32(p + 44), by_GetU16(p + 48), by_GetI32(p + 50), by_GetI32(p + 54)};
    if (by_GetI32(p + 16) < 0 || by_GetI32(p + 28) < 0 || by_GetI32(p + 32) < 0 || by_GetF32(p + 20) < 0.0f ||
        by_GetF32(p + 24) < 0.0f || !gm_TimeValid(&t)) {
        err_Message("stat_ExecCityStats(): negative count or level or impossible time refused");
        return 0;
    }
    for (int i = 0; i < 10; ++i)
        std::memcpy(&s_info.werte[i], p + 4 * i, 4);
    s_info.zielStufe = by_GetF32(p + 20);
    s_info.stufe = by_GetF32(p + 24);
    s_info.rate = by_GetF32(p + 40);
    s_info.letzteStufe = t;

    int32_t n = 0, sum[6] = {};
    for (const Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER || s.art >= 10 || s.lebt == 0)
            continue;
        n++;
        for (int k = 0; k < 5; ++k)
            sum[k] += s.attribut[k];
        sum[5] += s.stand;
    }
    for (int k = 0; k < 5; ++k)
        s_avg[k] = uint8_t(n ? sum[k] / n : 0);
    // Multiplied before dividing to keep the fraction: a stand sum of 7 over 2 people gives 35 / 2
    // = 17, not 5 * 3 = 15.
    s_avg[5] = uint8_t(n ? 5 * sum[5] / n : 0);
    stat_CityReport();
    return 1;
}

const CityInfo& stat_CurrentCityInfo()
{
    return s_info;
}

CityInfo* stat_CityInfoAt()
{
    return &s_info;
}

// Moves the level along the rate for the minutes since letzteStufe. The rate stays fixed between
// records, so nothing here stops the level at the target.
void stat_UpdateLevel()
{
    const int m = gm_DiffMinutes(&s_info.letzteStufe, &Jetzt);
    if (m == 0) {
        s_info.letzteStufe = Jetzt;
        return;
    }
    // Works from 7:00 up to the end of hour 20. Returning here leaves letzteStufe as it was, so
    // the time since then still counts at the next update inside these hours.
    if (s_info.zielStufe == 0.0f || Jetzt.stunde < 7 || Jetzt.stunde > 20)
        return;
    s_info.stufe += float(m) * s_info.rate;
    // A falling level stops at a quarter of the target: 25 for a target of 100.
    if (s_info.stufe < 0.25f * s_info.zielStufe)
        s_info.stufe = 0.25f * s_info.zielStufe;
    s_info.letzteStufe = Jetzt;
}

// Drops the oldest entry and puts the current values last, the end from which stat_MakeCityReport
// averages. memmove is needed because the ranges overlap.
void stat_StoreHistory()
{
    std::memmove(s_history, s_history + 1, sizeof s_history - sizeof s_history[0]);
    CityHistory& h = s_history[STAT_HISTORY - 1];
    h.arbeitslos = s_info.werte[1];
    h.gefahr = s_info.werte[2];
    h.obdachlos = s_info.werte[3];
    h.haupt = s_info.werte[9];
    h.stufe = int32_t(s_info.stufe);
}

const CityHistory* stat_GetHistory()
{
    return s_history;
}

CityHistory* stat_HistoryAt(int i)
{
    return i >= 0 && i < STAT_HISTORY ? &s_history[i] : nullptr;
}

float stat_GetCityInfo(CityInfo* out)
{
    if (!out)
        return 0.0f;
    *out = s_info;
    // Slot 6 holds the level as of the last accepted record, while stufe has moved on with
    // stat_UpdateLevel, so the copy gets the live value.
    out->werte[6] = s_info.stufe;
    return s_info.werte[9];
}

// Serves the five attribute averages; any other index gives 126.
uint8_t stat_GetDurchschnitt(int i)
{
    return i >= 0 && i < 5 ? s_avg[i] : 126;
}

bool stat_MakeCityReport(StatReport* out)
{
    // Reports fall on days 8, 12, 16 and so on. On other days out is not touched.
    if (Jetzt.tag < 8 || Jetzt.tag % 4 != 0)
        return false;
    float u = 0.0f, g = 0.0f, h = 0.0f, m = 0.0f;
    for (int i = STAT_HISTORY - 4; i < STAT_HISTORY; ++i) {
        u += s_history[i].arbeitslos;
        g += s_history[i].gefahr;
        h += s_history[i].obdachlos;
        m += s_history[i].haupt;
    }
    u /= 4.0f;
    g /= 4.0f;
    h /= 4.0f;
    m /= 4.0f;
    const float w = stat_GesetzZufriedenheit();
    StatReport r{};
    r.texte[0] = h > 0.15f ? 7189 : 7185;
    r.texte[1] = u > 0.15f ? 7190 : 7186;
    r.texte[2] = w >= 0.0f ? 7187 : 7191;
    r.texte[3] = g > 0.15f ? 7192 : 7188;
    const float v4[4] = {h, u, w, g};
    int worst = 0;
    // The strict comparison lets the earlier entry win a tie, in the order h, u, w, g.
    for (int i = 1; i < 4; ++i)
        if (v4[i] > v4[worst])
            worst = i;
    const float v = v4[worst];
    if (v > 0.2f) {
        static const int kT[4] = {7157, 7163, 7169, 7175};
        // Steps of two because each problem is a pair of texts, and stat_CityReport shows problem
        // and problem + 1. If u leads with 0.35, problem is 7163 + 2 = 7165 and the box shows 7165
        // and 7166.
        r.problem = kT[worst] + (v < 0.3f ? 0 : v < 0.5f ? 2 : 4);
    }
    // A mean from 0.45 to 0.55 leaves haupt at 0, and stat_CityReport then sends no main box.
    if (m > 0.55f) {
        r.haupt = 7181;
        r.texte[4] = 7182;
    } else if (m < 0.45f) {
        r.haupt = 7183;
        r.texte[4] = 7184;
    }
    if (out)
        *out = r;
    return true;
}

// Sends up to two boxes to each person of art 6: the main report with its five texts, and the
// problem pair without a main text of its own.
void stat_CityReport()
{
    StatReport r;
    if (!stat_MakeCityReport(&r) || !he_TownHooks.messageBox)
        return;
    for (const Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER || s.art != 6)
            continue;
        if (r.haupt)
            he_TownHooks.messageBox(s.id, r.haupt, r.texte, 5, 1528);
        if (r.problem) {
            const int ids[2] = {r.problem, r.problem + 1};
            he_TownHooks.messageBox(s.id, -1, ids, 2, 1528);
        }
    }
}

// Sum of levels over sum of highest levels for slots 1 to 32: two buildings at 1 of 4 and 3 of 4
// give 0.5. Returns 0 when none of them exists.
float gm_GetStadtGroesse()
{
    int32_t l = 0, h = 0;
    for (int i = 1; lpGebaeudeINST && i <= 32 && i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeProt* p = lpGebaeudeINST[i].prot ? gm_GebProt(lpGebaeudeINST[i].prot) : nullptr;
        if (!p)
            continue;
        l += p->stufe;
        h += p->maxStufe;
    }
    return h ? float(l) / float(h) : 0.0f;
}

// Picks a random building id from up to 16 candidates, or -1 if there are none. Candidates are not
// checked for duplicates, so a building collected twice has twice the chance.
int32_t gm_RandomStadtGebaeude(const Spieler* person)
{
    if (!person || person->index == GM_NO_SPIELER)
        return -1;
    int32_t cand[16];
    int n = 0;
    const GebaeudeInst* own[2] = {gm_Wohnung(person), gm_Arbeitsplatz(person)};
    // Home and workplace come first, but only with a model; the buildings found below are taken
    // without that test.
    for (const GebaeudeInst* g : own)
        if (g && g->hNode)
            cand[n++] = g->id;
    static const int kGruppen[4][5] = {
        {1, 2, 5, 7, 10}, {6, 4, 19, 22, 9}, {15, 23, 25, 26, 24}, {8, 14, 18, 20, 21}};
    // Each round draws one category and takes up to three of its buildings, each with a chance of
    // 3 in 4. The scan starts at slot 0, so low slots are favoured.
    for (int t = 0; t < 32 && n < 16; ++t) {
        const int row = rnd_Int(4);
        const int col = rnd_Int(5);
        const int kat = kGruppen[row][col];
        int added = 0;
        for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE && added < 3; ++i) {
            const GebaeudeInst& g = lpGebaeudeINST[i];
            if (!g.prot || kategorieOf(&g) != kat)
                continue;
            if (rnd_Int(4) < 3) {
                // The list can fill up in the middle of a scan. Choosing at once keeps the next
                // write inside cand.
                if (n == 16)
                    return cand[rnd_Int(16)];
                cand[n++] = g.id;
                added++;
            }
        }
    }
    if (n == 0)
        return -1;
    return cand[rnd_Int(n)];
}

void stat_SetDumpSink(void (*sink)(const char* line))
{
    s_dumpSink = sink;
}

void stat_Dump(int index)
{
    if (!s_dumpSink || index < 0 || index >= GM_MAX_SPIELER)
        return;
    const Spieler& s = SpielerTab[index];
    if (s.index == GM_NO_SPIELER)
        return;
    // The buffer lives on the stack, so the sink must copy the line if it wants to keep it after
    // returning.
    char line[128];
    std::snprintf(line, sizeof line, "%d;%d;%ld;%d;%ld;%ld", int(Jetzt.tag), index, long(s.id), int(s.art),
                  long(eval_GetGeld(&s)), long(gm_GetPersonWealth(index)));
    s_dumpSink(line);
}
