// Life values of persons and the mean favour over a list.
#include "world/gm_leben.h"

#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

bool lebt(const Spieler* s)
{
    return s && s->index != GM_NO_SPIELER && s->lebt != 0;
}

} // namespace

float gm_GetLebenBasis(const Spieler* s)
{
    if (!lebt(s))
        return -1.0f;
    float a = float(s->alter);
    if (a <= s->wachstum && s->wachstum > 0.0f)
        return s->startLeben + a * (s->endLeben - s->startLeben) / s->wachstum;
    return s->endLeben;
}

float gm_GetLeben(const Spieler* s)
{
    if (!lebt(s))
        return -1.0f;
    float v = gm_GetLebenBasis(s) + float(s->lebenMod);
    return v < 0.0f ? 0.0f : v;
}

float gm_GetLebenRatio(const Spieler* s)
{
    if (!lebt(s))
        return 0.0f;
    float basis = gm_GetLebenBasis(s);
    return basis > 0.0f ? gm_GetLeben(s) / basis : 0.0f;
}

float gm_AverageFavour(int, int, const int32_t*)
{
    // The favour rules are not in the model yet: every list counts as neutral.
    return 0.5f;
}
