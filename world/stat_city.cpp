// Town statistics as far as the model reads them, the sector grid's crime marks and the
// city indicator record that command 65 sets; both are hashed into the state digest.
#include "world/stat_city.h"

#include <cstring>

#include "base/bytes.h"
#include "base/random.h"
#include "politics/pol_command_hooks.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"

namespace {

CitySector s_sektor[STAT_SEKTOREN][STAT_SEKTOREN];
CityInfo s_info;

void digest(gm_DigestVisit visit, void* ctx)
{
    for (int x = 0; x < STAT_SEKTOREN; ++x)
        for (int y = 0; y < STAT_SEKTOREN; ++y) {
            uint8_t b[4];
            by_PutU16(b, s_sektor[x][y].nachbarMarken);
            by_PutU16(b + 2, s_sektor[x][y].marken);
            visit(ctx, "sektoren", x * 8 + y, "marken", b, 4);
        }
    visit(ctx, "stadtInfo", 0, "werte", s_info.werte, int(sizeof s_info.werte));
    const float stufen[3] = {s_info.zielStufe, s_info.stufe, s_info.rate};
    visit(ctx, "stadtInfo", 0, "stufen", stufen, int(sizeof stufen));
    visit(ctx, "stadtInfo", 0, "letzteStufe", &s_info.letzteStufe, int(sizeof s_info.letzteStufe));
}

struct Register {
    Register() { gm_AddDigestSection(digest); }
} s_register;

}  // namespace

int32_t stat_GetEinwohner()
{
    int32_t n = 0;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && (s.art == 0 || s.art == 1) && s.lebt)
            n++;
    return n;
}

void stat_ResetSektoren()
{
    std::memset(s_sektor, 0, sizeof s_sektor);
    std::memset(&s_info, 0, sizeof s_info);
}

const CitySector* stat_GetSektor(int x, int y)
{
    if (x < 0 || y < 0 || x >= STAT_SEKTOREN || y >= STAT_SEKTOREN)
        return nullptr;
    return &s_sektor[x][y];
}

int stat_AddCrimeToSektor(int32_t placeId, int crimeType, int* outX, int* outY)
{
    const int x = rnd_Int(8);
    const int y = rnd_Int(8);
    const GebaeudeInst* g = gm_GetGebaeude(placeId);
    if (!g || !g->hNode)
        return 0;
    // Without the town's super map every place maps off it: the fallback sector.
    const uint16_t w = uint16_t(pol_CommandHooks.crimeMarkWeight ? pol_CommandHooks.crimeMarkWeight(crimeType) : 0);
    s_sektor[x][y].marken = uint16_t(s_sektor[x][y].marken + w);
    for (int i = x > 0 ? x - 1 : 0; i <= (x < 7 ? x + 1 : 7); ++i)
        for (int j = y > 0 ? y - 1 : 0; j <= (y < 7 ? y + 1 : 7); ++j)
            s_sektor[i][j].nachbarMarken = uint16_t(s_sektor[i][j].nachbarMarken + w);
    if (outX)
        *outX = x;
    if (outY)
        *outY = y;
    return 1;
}

void stat_ExecCityStats(const uint8_t* p)
{
    for (int i = 0; i < 10; ++i)
        std::memcpy(&s_info.werte[i], p + 4 * i, 4);
    s_info.zielStufe = by_GetF32(p + 20);
    s_info.stufe = by_GetF32(p + 24);
    s_info.rate = by_GetF32(p + 40);
    s_info.letzteStufe.tag = by_GetI32(p + 44);
    s_info.letzteStufe.stunde = by_GetU16(p + 48);
    s_info.letzteStufe.minute = by_GetI32(p + 50);
    s_info.letzteStufe.sekunde = by_GetI32(p + 54);
}

const CityInfo& stat_CurrentCityInfo()
{
    return s_info;
}
