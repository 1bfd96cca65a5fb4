// The savegame section of the town statistics: the city record and level, the city
// event state, the history, the tax history and the sectors' marks and values. The
// reader takes nothing until the whole section has been read.
#include <cstring>

#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"
#include "world/stat_city.h"
#include "world/stat_event.h"
#include "world/stat_tax.h"

namespace {

// Staging area for one whole section, so that load can drop a short read without having touched
// the live statistics. The event buffer has the full payload size although the file holds only the
// state bytes; load fills in the code. Sector n stands for cell (n / 8, n % 8), so 13 is (1, 5).
struct Section {
    CityInfo info;
    uint8_t event[STAT_CITY_EVENT_PAYLOAD];
    CityHistory history[STAT_HISTORY];
    int32_t tax[STAT_STEUER_ARTEN][STAT_STEUER_RUNDEN];
    CitySector sektor[64];
};

// The fields carry no marks in the file: order and widths here must match read() exactly, and the
// order differs from that of CityInfo.
int save(VfsFile* f)
{
    LsW w(f);
    const CityInfo& c = stat_CurrentCityInfo();
    for (int i = 0; i < 10; ++i) {
        // The bits are copied, not converted, because some of the ten values are integers stored
        // in a float.
        uint8_t b[4];
        std::memcpy(b, &c.werte[i], 4);
        w.i32(by_GetI32(b));
    }
    w.f32(c.rate);
    w.time(c.letzteStufe);
    w.f32(c.stufe);
    w.f32(c.zielStufe);
    CityEventState e;
    stat_GetCityEvent(&e);
    uint8_t ev[STAT_CITY_EVENT_PAYLOAD];
    stat_PutCityEvent(ev, e, 0);
    w.bytes(ev, STAT_CITY_EVENT_BYTES);
    const CityHistory* h = stat_GetHistory();
    for (int i = 0; i < STAT_HISTORY; ++i) {
        w.f32(h[i].arbeitslos);
        w.f32(h[i].gefahr);
        w.f32(h[i].obdachlos);
        w.f32(h[i].haupt);
        w.i32(h[i].stufe);
    }
    for (int k = 0; k < STAT_STEUER_ARTEN; ++k)
        for (int i = 0; i < STAT_STEUER_RUNDEN; ++i)
            w.i32(stat_TaxHistory(k)[i]);
    for (int n = 0; n < 64; ++n) {
        const CitySector* s = stat_GetSektor(n / 8, n % 8);
        w.u16(s->nachbarMarken);
        w.u16(s->marken);
        w.u8(s->gebaeude);
        w.i32(s->gebaeudeWert);
    }
    return w.ok ? 1 : 0;
}

// Errors are not checked on the way but once at the end through r.ok, so after a false result the
// contents of out must not be used.
bool read(VfsFile* f, Section* out)
{
    LsR r(f);
    for (int i = 0; i < 10; ++i) {
        const int32_t v = r.i32();
        std::memcpy(&out->info.werte[i], &v, 4);
    }
    out->info.rate = r.f32();
    out->info.letzteStufe = r.time();
    out->info.stufe = r.f32();
    out->info.zielStufe = r.f32();
    r.bytes(out->event, STAT_CITY_EVENT_BYTES);
    for (CityHistory& h : out->history) {
        h.arbeitslos = r.f32();
        h.gefahr = r.f32();
        h.obdachlos = r.f32();
        h.haupt = r.f32();
        h.stufe = r.i32();
    }
    for (auto& series : out->tax)
        for (int32_t& v : series)
            v = r.i32();
    for (CitySector& s : out->sektor) {
        // Danger, spread and activity are not in the file; this sets them to zero in the reused
        // static buffer.
        s = CitySector{};
        s.nachbarMarken = r.u16();
        s.marken = r.u16();
        s.gebaeude = r.u8();
        s.gebaeudeWert = r.i32();
    }
    return r.ok;
}

// Runs the same reader as load into its own buffer and applies nothing.
int check(VfsFile* f)
{
    static Section s;
    return read(f, &s) ? 1 : 0;
}

int load(VfsFile* f)
{
    static Section s;
    if (!read(f, &s)) {
        ls_Refuse("ls_LoadStadtStatistik", "the town statistics are cut short");
        return 0;
    }
    *stat_CityInfoAt() = s.info;
    // The set code makes stat_ExecCityEvent take the complete state, here directly and without
    // sending a command.
    by_PutU32(s.event + STAT_CITY_EVENT_BYTES, STAT_EV_SET);
    stat_ExecCityEvent(s.event);
    for (int i = 0; i < STAT_HISTORY; ++i)
        *stat_HistoryAt(i) = s.history[i];
    for (int k = 0; k < STAT_STEUER_ARTEN; ++k)
        std::memcpy(stat_TaxHistory(k), s.tax[k], sizeof s.tax[k]);
    for (int n = 0; n < 64; ++n)
        *stat_SektorAt(n / 8, n % 8) = s.sektor[n];
    return 1;
}

}  // namespace

void stat_OpenSave()
{
    ls_Hooks.section[LS_SEC_STATISTIK] = LsSection{save, load, check};
}
