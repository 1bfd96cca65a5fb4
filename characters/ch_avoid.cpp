// Avoiding other characters: neighbours, the ground class copies and the
// spot an idle character steps aside to.
#include "characters/ch_avoid.h"

#include <cmath>
#include <cstring>

#include "base/memory.h"
#include "base/random.h"
#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "characters/ch_walk.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_supermap.h"

namespace {

struct CoarseGrid {
    D3Vector origin;
    float cellSize;
};

CoarseGrid* s_grid;
// Ground classes as they were before any marking: the town's and the current interior's.
struct Copy {
    const D3SuperMap* map;
    int32_t* classes;
    int size;
};
Copy s_town, s_interior;
int s_lastUniverse = -1;

void copyInto(Copy& c, D3SuperMap* map)
{
    if (!map || !map->entries) return;
    const int n = map->size;
    if (c.size != n) {
        m_free(c.classes);
        c.classes = static_cast<int32_t*>(m_alloc_debug(sizeof(int32_t) * size_t(n) * size_t(n), "ch_map:Copy"));
        c.size = c.classes ? n : 0;
    }
    if (!c.classes) return;
    c.map = map;
    for (int i = 0; i < n * n; i++) c.classes[i] = map->entries[i * D3SM_WORDS];
}

void freeCopy(Copy& c)
{
    m_free(c.classes);
    c = Copy{};
}

bool walking(const ChCharacter* q)
{
    return q->actions && q->actions->type == CH_ACT_WALK;
}

int near(ChCharacter* c, ChCharacter** out, float d, bool idleOnly)
{
    if (!c || !c->body) return 0;
    int n = 0;
    for (int i = 0; i < CH_MAX_CHARACTERS && n < CH_NEAR_MAX; i++) {
        ChCharacter* q = ch_Get(i);
        if (!q || q == c || !q->body || q->universe != c->universe || q->building != c->building) continue;
        if (q->body->type == D3_HIDDEN || (q->flags & CHF_HIDDEN)) continue;
        if (idleOnly && walking(q)) continue;
        const D3Vector a = c->body->position, b = q->body->position;
        if (std::fabs(a.x - b.x) > d || std::fabs(a.y - b.y) > d || std::fabs(a.z - b.z) > d) continue;
        if (out) out[n] = q;
        n++;
    }
    return n;
}

}  // namespace

void ch_OpenAvoidance()
{
    if (!s_grid) s_grid = static_cast<CoarseGrid*>(m_alloc_debug(sizeof(CoarseGrid), "ch_map"));
    if (s_grid) s_grid->cellSize = 60.0f;
    s_lastUniverse = -1;
}

void ch_CloseAvoidance()
{
    m_free(s_grid);
    s_grid = nullptr;
    freeCopy(s_town);
    freeCopy(s_interior);
    s_lastUniverse = -1;
}

int ch_FindNear(ChCharacter* c, ChCharacter** out)
{
    return near(c, out, 300.0f, false);
}

int ch_FindNearIdle(ChCharacter* c, ChCharacter** out, float d)
{
    return near(c, out, d, true);
}

void ch_CopyCells(D3SuperMap* map)
{
    if (!map) return;
    if (map == d3_Universes[0].superMap) copyInto(s_town, map);
    else if (map == d3_Universe->superMap) copyInto(s_interior, map);
}

void ch_RefreshCopies()
{
    if (d3_CurrentUniverse == s_lastUniverse) return;
    s_lastUniverse = d3_CurrentUniverse;
    copyInto(s_town, d3_Universes[0].superMap);
    if (d3_CurrentUniverse != 0 && d3_Universe->superMap) copyInto(s_interior, d3_Universe->superMap);
}

void ch_ForgetCopies()
{
    s_town.map = s_interior.map = nullptr;
    s_lastUniverse = -1;
}

D3Vector ch_StepAsideSpot(ChCharacter* c)
{
    D3Vector out = c->body->position;
    D3SuperMap* map = ch_GetWalkGrid(c);
    int col, row;
    if (!map || !d3sm_3D2SuperMap(map, &c->body->position, &col, &row, nullptr)) return out;
    D3Vector own;
    if (d3sm_CellToWorld(map, col, row, &own)) out = own;
    const int n = map->size;
    int x = col + rnd_Int(10) - 4, y = row + rnd_Int(10) - 4;
    x = x < 2 ? 2 : (x > n - 2 ? n - 2 : x);
    y = y < 2 ? 2 : (y > n - 2 ? n - 2 : y);
    int fx, fy;
    D3Vector from;
    d3sm_CellToWorld(map, x, y, &from);
    if (ch_FindWalkableCell(map, &from, &from, x, y, &fx, &fy, 600, 0)) d3sm_CellToWorld(map, fx, fy, &out);
    return out;
}

void ch_StepAside(ChCharacter*) {}
