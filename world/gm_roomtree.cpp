// Room tree of a building prototype: depth, layout and the state of each room.
#include "world/gm_roomtree.h"

#include "world/hooks/he_command_hooks.h"
#include "world/hooks/he_persons_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

namespace {

// Works out which rooms can follow a given room in a building prototype and where they are placed,
// in one shared tree. gm_LayoutRoomTree has to run first: it collects the entries, has
// gm_GetRoomTreeDepth settle their depths, sorts them and assigns positions. State and event
// queries then take an index into the sorted entries, so the next layout makes earlier indices
// meaningless. gm_RoomTreeProgress does not use the tree and needs only an event.
GmRoomTree s_tree;

// Depth not yet worked out; the value below marks one being worked out, which is how circular
// requirements are caught.
constexpr uint16_t kOffen = 0xffff;
constexpr uint16_t kInArbeit = 0xfffe;

int eintragVon(uint16_t prot)
{
    for (int i = 0; i < s_tree.anzahl; ++i)
        if (s_tree.e[i].raum == prot)
            return i;
    return -1;
}

// A requirement outside the tree has depth 0 and so adds only one level.
int tiefeVon(uint16_t prot)
{
    const int i = prot ? eintragVon(prot) : -1;
    return i < 0 ? 0 : gm_GetRoomTreeDepth(i);
}

// Whether a room exists: below the room, or in the building's own list.
bool vorhanden(GebaeudeInst* g, ObjektInst* raum, uint16_t prot)
{
    if (raum && gm_FindInBaum(gm_FirstChild(raum), prot))
        return true;
    return gm_FindInListe(gm_ListOf(g), prot) != nullptr;
}

// The cast to 64 bits comes first because 30000 days already make 2592000000 seconds, more than a
// signed 32-bit number holds.
int64_t sekunden(const GameTime& t)
{
    return ((int64_t(t.tag) * 24 + t.stunde) * 60 + t.minute) * 60 + t.sekunde;
}

}  // namespace

GmRoomTree& gm_RoomTree()
{
    return s_tree;
}

// A room without requirements has depth 0, others lie one below their deepest requirement: if B
// needs A, and C needs A and B, the depths are 0, 1 and 2. The result is stored in the entry, so
// later calls only read it.
int gm_GetRoomTreeDepth(int i)
{
    if (i < 0 || i >= s_tree.anzahl)
        return 0;
    GmRoomEntry& e = s_tree.e[i];
    // The room was reached again through its own requirements; returning 0 ends the recursion.
    if (e.tiefe == kInArbeit)
        return 0;
    if (e.tiefe != kOffen)
        return e.tiefe;
    e.tiefe = kInArbeit;
    int d = 0;
    if (e.voraus[0]) {
        d = 1 + tiefeVon(e.voraus[0]);
        if (e.voraus[1]) {
            const int d2 = 1 + tiefeVon(e.voraus[1]);
            d = d2 > d ? d2 : d;
        }
    }
    e.tiefe = uint16_t(d);
    return d;
}

int gm_LayoutRoomTree(const GebaeudeInst* g, const ObjektInst* raum, int W, int H)
{
    s_tree.anzahl = 0;
    s_tree.ebenen = 0;
    if (!g || !g->prot || !raum || !lpGebaeudePROT || W <= 0)
        return 1;
    const GebaeudeProt& p = lpGebaeudePROT[g->prot];
    const int n = p.teileAnzahl < 64 ? p.teileAnzahl : 64;
    int start = -1;
    for (int i = 0; i < n && start < 0; ++i)
        if ((p.teile[i] & 0x7fff) == raum->prot)
            start = i;
    if (start < 0)
        return 1;
    // The rooms belonging to raum follow it in the list, up to an unusable number or a prototype
    // of kind 2 or 6.
    for (int i = start + 1; i < n; ++i) {
        const uint16_t prot = p.teile[i] & 0x7fff;
        if (prot == 0 || prot >= GM_MAX_OBJPROT)
            break;
        const int art = gm_ObjArt(prot);
        if (art == 2 || art == 6)
            break;
        GmRoomEntry& e = s_tree.e[s_tree.anzahl++];
        e = GmRoomEntry{prot, {p.bedingung[i][0], p.bedingung[i][1]}, kOffen, 0, 0, -1, -1, -1, -1, -1,
                        GM_RAUM_NEU};
    }
    if (s_tree.anzahl == 0)
        return 1;
    int tiefste = 0;
    for (int i = 0; i < s_tree.anzahl; ++i) {
        const int d = gm_GetRoomTreeDepth(i);
        tiefste = d > tiefste ? d : tiefste;
    }
    // Sort by depth, stable (exchange passes).
    for (bool getauscht = true; getauscht;) {
        getauscht = false;
        for (int i = 0; i + 1 < s_tree.anzahl; ++i)
            if (s_tree.e[i].tiefe > s_tree.e[i + 1].tiefe) {
                GmRoomEntry t = s_tree.e[i];
                s_tree.e[i] = s_tree.e[i + 1];
                s_tree.e[i + 1] = t;
                getauscht = true;
            }
    }
    s_tree.ebenen = tiefste + 1;
    // The loop runs one past the last level, so each level ends where the next starts: depths 0,
    // 0, 1, 2 give starts 0, 2, 3, 4.
    for (int l = 0, i = 0; l <= s_tree.ebenen; ++l) {
        while (i < s_tree.anzahl && s_tree.e[i].tiefe < l)
            ++i;
        s_tree.ebeneStart[l] = i;
    }
    const int N = s_tree.ebeneStart[1];
    // A tree whose rooms all wait for each other has no first level to stand on.
    if (N == 0) {
        s_tree.anzahl = 0;
        s_tree.ebenen = 0;
        return 1;
    }
    // The first level gets N equal slots: W 480 and N 3 give a gap of 80 and x of 56, 216 and 376.
    const int gap = W / (2 * N);
    for (int k = 0; k < N; ++k)
        s_tree.e[k].x = gap - 24 + 2 * gap * k;
    for (int l = 1; l < s_tree.ebenen; ++l) {
        const int a = s_tree.ebeneStart[l], b = s_tree.ebeneStart[l + 1];
        for (int i = a; i < b; ++i) {
            GmRoomEntry& e = s_tree.e[i];
            int sum = 0, c = 0;
            for (int j = 0; j < a; ++j)
                if (e.voraus[0] == s_tree.e[j].raum || (e.voraus[1] && e.voraus[1] == s_tree.e[j].raum)) {
                    sum += s_tree.e[j].x;
                    ++c;
                }
            e.x = c ? sum / c : 0;
        }
        // Sorting by x brings equal positions together, as the grouping below needs. It stays
        // within the level, so ebeneStart remains valid.
        for (bool getauscht = true; getauscht;) {
            getauscht = false;
            for (int i = a; i + 1 < b; ++i)
                if (s_tree.e[i].x > s_tree.e[i + 1].x) {
                    GmRoomEntry t = s_tree.e[i];
                    s_tree.e[i] = s_tree.e[i + 1];
                    s_tree.e[i + 1] = t;
                    getauscht = true;
                }
        }
        for (int i = a; i < b;) {
            int t = 1;
            while (i + t < b && s_tree.e[i + t].x == s_tree.e[i].x)
                ++t;
            if (t > 1) {
                // Rooms sharing one x are spread around it: W 480, N 3, level 1 and two rooms give
                // v 88 and offsets of -44 and 44. With t above 1 the divisor is not zero.
                const int v = ((W / N) >> (l - 1)) - 24 * t - 24;
                const int x = s_tree.e[i].x;
                for (int k = 0; k < t; ++k)
                    s_tree.e[i + k].x = x + k * v / (t - 1) - v / 2;
            }
            i += t;
        }
        for (int i = a; i < b; ++i)
            for (int j = i + 1; j < b; ++j) {
                const int d = s_tree.e[j].x - s_tree.e[i].x;
                if (d < 80 && d > -80) {
                    // Rounded up so that the pair ends at least 80 apart: a distance of 51 gives a
                    // push of 15 each and becomes 81.
                    const int schub = (80 - (d < 0 ? -d : d) + 1) / 2;
                    if (d >= 0) {
                        s_tree.e[i].x -= schub;
                        s_tree.e[j].x += schub;
                    } else {
                        s_tree.e[i].x += schub;
                        s_tree.e[j].x -= schub;
                    }
                }
            }
    }
    int lo = s_tree.e[0].x, hi = s_tree.e[0].x;
    for (int i = 1; i < s_tree.anzahl; ++i) {
        lo = s_tree.e[i].x < lo ? s_tree.e[i].x : lo;
        hi = s_tree.e[i].x > hi ? s_tree.e[i].x : hi;
    }
    if (lo - 24 < 0 || hi + 96 >= W) {
        // Shifts and scales the tree into W: lo -36, hi 444 and W 300 give a factor of 0.5 and x
        // from 12 to 252.
        const float f = float(W) / float(hi - lo + 120);
        for (int i = 0; i < s_tree.anzahl; ++i)
            s_tree.e[i].x = int(float(s_tree.e[i].x) * f - float(lo - 24) * f);
    }
    // Levels lie 96 apart unless H is too small: three levels with H 400 give y of 16, 112 and
    // 208.
    const int hoehe = s_tree.ebenen * 96 < H - 16 ? s_tree.ebenen * 96 : H - 16;
    for (int i = 0; i < s_tree.anzahl; ++i)
        s_tree.e[i].y = hoehe * s_tree.e[i].tiefe / s_tree.ebenen + 16;
    return 0;
}

uint32_t gm_RoomTreeEvent(const GebaeudeInst* g, const ObjektInst* raum, int i)
{
    if (!g || i < 0 || i >= s_tree.anzahl || !he_PersonsHooks.bauEvent)
        return 0;
    const uint16_t prot = s_tree.e[i].raum;
    const bool art6 = gm_ObjArt(prot) == 6;
    return he_PersonsHooks.bauEvent(art6 ? 12 : 2, g->id, raum && !art6 ? raum->id : -1, prot);
}

uint8_t gm_RoomTreeState(GebaeudeInst* g, ObjektInst* raum, int i, bool (*grey)(int))
{
    if (!g || i < 0 || i >= s_tree.anzahl)
        return GM_RAUM_UNMOEGLICH;
    const GmRoomEntry& e = s_tree.e[i];
    const bool art6 = gm_ObjArt(e.raum) == 6;
    bool gebaut;
    // Kind 6 is looked up in the building's own list, other rooms below raum; for a raum of
    // prototype 253 both places count.
    if (art6)
        gebaut = gm_FindInListe(gm_ListOf(g), e.raum) != nullptr;
    else if (raum && raum->prot == 253)
        gebaut = gm_FindInListe(gm_ListOf(g), e.raum) != nullptr || gm_FindInBaum(gm_FirstChild(raum), e.raum);
    else
        gebaut = raum && gm_FindInBaum(gm_FirstChild(raum), e.raum);
    if (gebaut && art6)
        return gm_RoomTreeEvent(g, raum, i) ? GM_RAUM_IM_BAU : GM_RAUM_GEBAUT;
    if (gebaut)
        return GM_RAUM_GEBAUT;
    int j = 0;
    for (int k = 0; k < i; ++k) {
        const GmRoomEntry& v = s_tree.e[k];
        if (v.raum != e.voraus[0] && (!e.voraus[1] || v.raum != e.voraus[1]))
            continue;
        // Kind 6 asks the caller's grey function instead of the building; without one the
        // requirement counts as met.
        if (art6 ? !(grey && grey(k)) : vorhanden(g, raum, v.raum))
            ++j;
    }
    // The number met has to equal the number required, 0, 1 or 2. A requirement that is not in the
    // tree is not counted.
    const bool baubar = (j == 0 && !e.voraus[0]) || (j == 1 && !e.voraus[1]) || j == 2;
    if (!baubar)
        return GM_RAUM_UNMOEGLICH;
    if (!art6 && gm_RoomTreeEvent(g, raum, i))
        return GM_RAUM_IM_BAU;
    return GM_RAUM_BAUBAR;
}

float gm_RoomTreeProgress(uint32_t ev)
{
    HeUpdateFields f;
    if (!ev || !he_CommandHooks.updateFields || !he_CommandHooks.updateFields(ev, &f))
        return 0.0f;
    const int64_t start = sekunden(f.startTime);
    const int64_t span = sekunden(f.runTime) - start;
    // An end that is not after the start counts as finished, which also avoids a division by zero.
    if (span <= 0)
        return 1.0f;
    // Start 1000, end 1600 and now 1150 give 0.25; times outside the span are clamped to 0 or 1.
    const float v = float(double(sekunden(Jetzt) - start) / double(span));
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
