// The town's disaster state and the executor body of its command.
#include "world/stat_event.h"

#include <cstring>

#include "base/bytes.h"
#include "world/gm_digest.h"

namespace {

CityEventState s_state = {-1, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0};

void read(const uint8_t* p, CityEventState* s)
{
    s->enabled = by_GetI32(p);
    s->count = by_GetI32(p + 4);
    s->tag = by_GetI32(p + 8);
    s->zuwachs = by_GetF32(p + 12);
    s->zufallFaktor = by_GetF32(p + 16);
    s->akku = by_GetF32(p + 20);
    s->schwelle = by_GetF32(p + 24);
    s->aktiv = by_GetI32(p + 28);
    s->letzte = by_GetI32(p + 32);
}

void digest(gm_DigestVisit visit, void* ctx)
{
    uint8_t b[STAT_CITY_EVENT_PAYLOAD];
    stat_PutCityEvent(b, s_state, 0);
    visit(ctx, "stadtEreignis", 0, "zustand", b, STAT_CITY_EVENT_BYTES);
}

struct Register {
    Register() { gm_AddDigestSection(digest); }
} s_register;

}  // namespace

void stat_GetCityEvent(CityEventState* out)
{
    if (out)
        *out = s_state;
}

void stat_ResetCityEvent()
{
    std::memset(&s_state, 0, sizeof s_state);
    s_state.enabled = -1;
}

int stat_ExecCityEvent(const uint8_t* p)
{
    switch (by_GetU32(p + STAT_CITY_EVENT_BYTES)) {
    case STAT_EV_INIT:
    case STAT_EV_SET:
        read(p, &s_state);
        return 1;
    case STAT_EV_ENBL:
        s_state.enabled = 1;
        return 1;
    case STAT_EV_DSBL:
        s_state.enabled = 0;
        return 1;
    default:
        return 0;
    }
}

void stat_PutCityEvent(uint8_t* out, const CityEventState& s, uint32_t code)
{
    by_PutI32(out, s.enabled);
    by_PutI32(out + 4, s.count);
    by_PutI32(out + 8, s.tag);
    by_PutF32(out + 12, s.zuwachs);
    by_PutF32(out + 16, s.zufallFaktor);
    by_PutF32(out + 20, s.akku);
    by_PutF32(out + 24, s.schwelle);
    by_PutI32(out + 28, s.aktiv);
    by_PutI32(out + 32, s.letzte);
    by_PutU32(out + STAT_CITY_EVENT_BYTES, code);
}
