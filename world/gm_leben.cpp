// Life values of persons and the mean favour over a list.
#include "world/gm_leben.h"

#include <cstddef>

#include "world/cm_delta.h"
#include "world/gm_hooks.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

bool lebt(const Spieler* s)
{
    return s && s->index != GM_NO_SPIELER && s->lebt != 0;
}

constexpr int kUntot = 20;

// The alive byte cleared and the death event requested.
void sterben(const Spieler& s)
{
    uint8_t tot = 0;
    cm_DeltaBegin(&s, s.id);
    cm_DeltaSet(1, 1, offsetof(Spieler, lebt), &tot);
    cm_RequestSetValues();
    if (gm_Hooks.todesEvent)
        gm_Hooks.todesEvent(s.id);
}

} // namespace

float gm_AddLeben(int index, int32_t amount)
{
    if (index < 0 || index >= GM_MAX_SPIELER)
        return -1.0f;
    const Spieler& s = SpielerTab[index];
    if (!lebt(&s) || s.art == GM_KIND_STADT)
        return -1.0f;
    if (s.art == kUntot) {
        float v = s.endLeben + float(amount);
        if (v <= 0.0f) {
            sterben(s);
            return 0.0f;
        }
        cm_RequestAddFloat(s.id, offsetof(Spieler, endLeben), float(amount));
        return v;
    }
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
    cm_DeltaAdd(4, 1, offsetof(Spieler, lebenMod), &neu);
    cm_RequestApplyDelta();
    return v;
}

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

float gm_GetFavour(int a, int b, int)
{
    if (a == b)
        return 100.0f;
    if (a < 0 || b < 0 || a >= GM_MAX_SPIELER || b >= GM_MAX_SPIELER)
        return 50.0f;
    float f = (SpielerBeziehung[a][b] + 127) * 100.0f / 255.0f;
    return f < 0.0f ? 0.0f : (f > 100.0f ? 100.0f : f);
}

float gm_AverageFavour(int, int, const int32_t*)
{
    // The favour rules are not in the model yet: every list counts as neutral.
    return 0.5f;
}
