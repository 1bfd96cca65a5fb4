// The town's animals: spawning at house doors and named dummies, the small
// animals' and grazers' steps, the random points they wander to, and their
// going in winter, when too many live or when they grow old.
#include "characters/anm_animals.h"

#include <cstdio>
#include <cstring>

#include "base/memory.h"
#include "base/random.h"
#include "base/timebase.h"
#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "characters/ch_walk.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

// Keeps a table of the town's animals, each record tied to a character. Each call of
// anm_CreateAnimals may add one animal and then handles one record, moving s_cursor on, so an
// animal has its turn once in ANM_MAX calls. On its turn an idle animal gets new actions, and one
// marked for removal may be deleted. anm_Open must come first, since without the table nothing
// happens. s_count follows the records that hold a character and steers both spawning and removal.
int32_t anm_Details = 2;

namespace {

// One kind of animal: which character it uses, where it appears and how fast it walks.
struct AnimalType {
    const char* name;
    const char* character;      // none: never created
    const char* dummy;          // none: a house door
    float speed;
    bool grazer;
};

// Indexed by the record's type, so the order must match the ANM_ constants; the step code also
// relies on the grazers standing from ANM_COW on.
const AnimalType TYPES[8] = {
    {"DOG", "hund_HUND", nullptr, 1.0f, false},
    {"CAT", "katze_KATZE", nullptr, 1.0f, false},
    {"BIRD", nullptr, nullptr, 0.0f, false},
    {"COW", "kuh_KUH", "dummy_COW", 1.5f, true},
    {"SHEEP", "schaf_SCHAF", "dummy_SHEEP", 1.5f, true},
    {"CHICK", nullptr, nullptr, 0.0f, false},
    {"PIG", "schwein_SCHWEIN", "dummy_PIG", 1.0f, true},
    {"HORSE", "pferd_PFERD", "dummy_HORSE", 1.0f, true},
};

AnmAnimal* s_table;
int s_count;
int s_cursor;
uint32_t s_lastSpawn;
bool s_spawnedOnce;

// An object's position is relative to its parent, so it has to be converted before a character can
// be placed there.
D3Vector worldOf(const D3SceneObject* o)
{
    D3Vector w;
    d3_ParentToWorld(o, &o->position, &w);
    return w;
}

// A house door: a building with a 3D object, neither official nor a church. The
// building table is read by index, so a running building search is left alone.
bool houseDoor(D3Vector* out)
{
    if (!lpGebaeudeINST || !d3_CharacterNodeHooks.objectOf) return false;
    D3SceneObject* houses[GM_MAX_GEBAEUDE];
    int n = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!g->prot || !g->hNode || gm_IsAmtsgebaeude(g) || gm_IsKirche(g)) continue;
        D3SceneObject* o = d3_CharacterNodeHooks.objectOf(g->hNode);
        if (o && o->universe == &d3_Universes[0]) houses[n++] = o;
    }
    if (n == 0) return false;
    D3SceneObject* house = houses[rnd_Int(n)];
    // A house without a door dummy serves with its own position.
    D3SceneObject* door = d3_FindObject(house, D3M_GROUP | D3M_ONLY, nullptr, "dummy_TUER");
    *out = worldOf(door ? door : house);
    return true;
}

// Passed through the object walk as its user pointer; matches beyond the 32nd are left out of the
// draw.
struct Named {
    const char* name;
    D3SceneObject* found[32];
    int n;
};

bool namedDummy(const char* name, D3Vector* out)
{
    Named list{name, {}, 0};
    d3_ForEachObject(nullptr, nullptr, D3M_GROUP | D3M_ONLY | D3M_HIDDEN, [](D3SceneObject* o, void* user) -> int8_t {
        auto* l = static_cast<Named*>(user);
        if (l->n < 32 && std::strcmp(o->name, l->name) == 0) l->found[l->n++] = o;
        return 1;
    }, &list);
    if (list.n == 0) return false;
    *out = worldOf(list.found[rnd_Int(list.n)]);
    return true;
}

// Returns false with the record untouched if the type has no character, no place is found or
// ch_New fails. The caller sets the creation time.
bool create(AnmAnimal& r, uint32_t type)
{
    const AnimalType& t = TYPES[type];
    if (!t.character) return false;
    D3Vector at;
    if (!(t.dummy ? namedDummy(t.dummy, &at) : houseDoor(&at))) return false;
    ChCharacter* c = ch_New(t.character, &at);
    if (!c) return false;
    c->speedFactor = t.speed;
    // Keeps only the CH_KIND_BIG part of the old kind; alive() later tests for the animal part.
    c->kind = CH_KIND_ANIMAL + (c->kind & CH_KIND_BIG);
    if (c->body) c->body->ownerState = 0;
    ch_QueueAction(c, CH_ACT_FADE, {1});
    r.character = c;
    r.type = type;
    r.remove = 0;
    // Walks are drawn around this place and not around the current one, so the animal doesn't
    // drift away over time.
    r.home = at;
    return true;
}

// Queues up to three walks, one behind the other; points that lie off the map are passed over.
void wander(ChCharacter* c, const D3Vector& home, const char* label)
{
    D3Vector points[3];
    const int n = anm_RandomPointsNear(&home, rnd_Int(3) + 1, points);
    D3SuperMap* map = d3_Universe->superMap;
    for (int i = 0; i < n && map; i++) {
        int col, row;
        if (!d3sm_3D2SuperMap(map, &points[i], &col, &row, nullptr)) continue;
        if (ChAction* a = ch_QueueAction(c, CH_ACT_WALK, {col, row, 0}))
            std::snprintf(a->label, sizeof a->label, "%s", label);
    }
}

void stepSmall(AnmAnimal& r)
{
    ChCharacter* c = r.character;
    if (c->actions) return;
    // Draws of 31 to 99 stay on the spot, about 69 in 100, and the rest wander. A dog that stays
    // barks about every second time.
    if (rnd_Int(100) > 30) {
        const char* anim = "bewegung/stehen";
        if (r.type == ANM_DOG && rnd_Int(100) <= 50) anim = "bewegung/bellen";
        ch_QueuePlayAnimation(c, anim, rnd_Int(3) + 1);
    } else {
        wander(c, r.home, "anm_UpdateCat");
    }
}

void stepGrazer(AnmAnimal& r)
{
    ChCharacter* c = r.character;
    if (c->actions) return;
    // Grazers stay more often than small animals, about 79 times in 100, and then stand or eat in
    // nearly equal parts.
    if (rnd_Int(100) > 20) {
        const char* anim = rnd_Int(100) > 50 ? "bewegung/stehen" : "bewegung/fressen";
        ch_QueuePlayAnimation(c, anim, rnd_Int(3) + 1);
    } else {
        wander(c, r.home, "anm_UpdateSheep");
    }
}

// Ageing: past 2100 ticks an animal goes when a draw of 0..1 falls below
// (age - 2100) / 21000, a chance that grows with its age to certainty.
bool grownOld(const AnmAnimal& r, uint32_t now)
{
    const uint32_t age = now - r.created;
    if (age <= uint32_t(ANM_OLD_TICKS)) return false;
    // At age 12600 this is 10500 / 21000, or 0.5; from 23100 on the animal is sure to go. The draw
    // is made only on the animal's own turn.
    const float chance = float(age - uint32_t(ANM_OLD_TICKS)) / 21000.0f;
    return rnd_Float() < chance;
}

bool outOfView(const ChCharacter* c)
{
    // A character without a body or without draw data counts as unseen.
    return !c->body || !c->body->draw || (c->body->draw->outcode & D3O_CULLED) || c->body->type == D3_HIDDEN;
}

// Whether the record's character is still in the table as that animal (a load or
// the game's end deletes every character; a new one may take the same memory).
bool alive(const AnmAnimal& r)
{
    const char* type = r.type < 8 ? TYPES[r.type].character : nullptr;
    for (int i = 0; i < CH_MAX_CHARACTERS; i++) {
        const ChCharacter* c = ch_Get(i);
        // Pointers are compared before anything is read, so a deleted character is never touched
        // through the record.
        if (c == r.character) return type && (c->kind & CH_KIND_ANIMAL) && std::strcmp(c->typeName, type) == 0;
    }
    return false;
}

// The record must hold a live character. Clearing it frees the slot, and the count has to go down
// with it.
void removeRecord(AnmAnimal& r)
{
    ch_Delete(r.character);
    r = AnmAnimal{};
    s_count--;
}

}  // namespace

int anm_Open()
{
    // A second call keeps the memory and only empties the table.
    if (!s_table) s_table = static_cast<AnmAnimal*>(m_alloc_debug(sizeof(AnmAnimal) * ANM_MAX, "anm:animals"));
    if (!s_table) return 0;
    std::memset(s_table, 0, sizeof(AnmAnimal) * ANM_MAX);
    s_count = 0;
    s_cursor = 0;
    s_lastSpawn = 0;
    s_spawnedOnce = false;
    return 1;
}

void anm_Close()
{
    m_free(s_table);
    s_table = nullptr;
    s_count = 0;
    s_cursor = 0;
}

const AnmAnimal* anm_Record(int i)
{
    return s_table && i >= 0 && i < ANM_MAX ? &s_table[i] : nullptr;
}

int anm_Count()
{
    return s_count;
}

const char* anm_TypeName(uint32_t type)
{
    return type < 8 ? TYPES[type].name : "";
}

void anm_CreateAnimals()
{
    if (!s_table) return;
    const int season = gm_GetJahreszeit(&Jetzt);
    ChUniverseScope town(0);
    // Target number by detail level: 0, 16 or 32 animals.
    const int m = anm_Details <= 0 ? 0 : (anm_Details == 1 ? 16 : 32);
    const uint32_t now = tb_Tick.load();
    // The first call needn't wait. The unsigned difference stays right when the tick counter wraps
    // round.
    if (!s_spawnedOnce || now - s_lastSpawn >= uint32_t(ANM_SPAWN_TICKS)) {
        s_spawnedOnce = true;
        // Noted before the draw, so an unsuccessful try also costs the full waiting time.
        s_lastSpawn = now;
        const int d = rnd_Int(2 * m);
        // Spawning gets rarer as the town fills. With m = 16, d is 0 to 31: an empty town needs 17
        // or more, 14 animals need 31, and with 15 none is added.
        if (s_count < d - m && season != 3) {
            AnmAnimal* free = nullptr;
            for (int i = 0; i < ANM_MAX && !free; i++)
                if (!s_table[i].character) free = &s_table[i];
            if (free) {
                free->created = now;
                // About 31 in 100 draws give a dog or cat, the others types 3 to 7. The bird is
                // never drawn, and a drawn CHICK fails in create() for want of a character.
                const uint32_t type = rnd_Int(100) <= 30 ? uint32_t(rnd_Int(2)) : uint32_t(rnd_Int(5) + 3);
                if (create(*free, type)) s_count++;
                else *free = AnmAnimal{};
            }
        }
    }
    AnmAnimal& r = s_table[s_cursor];
    // Must come before any use of r.character, which may point to a deleted character.
    if (r.character && !alive(r)) {
        // Deleted with all characters: the record is free again.
        r = AnmAnimal{};
        s_count--;
    }
    if (r.character) {
        if (r.type == ANM_DOG || r.type == ANM_CAT) stepSmall(r);
        else if (r.type >= ANM_COW) stepGrazer(r);
        // In season 3 the mark and the removal fall into the same call, even in plain view.
        if (season == 3) r.remove = 1;
        else if (!r.remove && grownOld(r, now)) r.remove = 1;
        // Outside season 3 a marked animal stays until it is out of view, unless there are more
        // than m, as after the detail level was lowered.
        if (r.remove && (outOfView(r.character) || season == 3 || s_count > m)) removeRecord(r);
    }
    s_cursor = (s_cursor + 1) % ANM_MAX;
}

// Fills out with n points, for which the caller must have room, and returns n, or 0 for bad
// arguments. Without a map every point is a copy of the given one.
int anm_RandomPointsNear(const D3Vector* point, int n, D3Vector* out)
{
    if (!point || !out || n < 1) return 0;
    const D3SuperMap* map = d3_Universe->superMap;
    for (int i = 0; i < n; i++) {
        out[i] = *point;
        if (!map || !map->entries) continue;
        int col, row;
        if (!d3sm_3D2SuperMap(map, point, &col, &row, nullptr)) {
            // A point off the map is replaced by the map's middle cell.
            col = row = map->size / 2;
        }
        const int size = map->size;
        // Each offset lies between -4 and 5 cells.
        int x = col + rnd_Int(10) - 4, y = row + rnd_Int(10) - 4;
        // Keeps the cell off the map's rim: column 1 with offset -4 gives -3 and becomes 2.
        x = x < 2 ? 2 : (x > size - 2 ? size - 2 : x);
        y = y < 2 ? 2 : (y > size - 2 ? size - 2 : y);
        int fx = x, fy = y;
        if (!ch_FindWalkableCell(map, point, point, x, y, &fx, &fy, 600, 0)) {
            // With no walkable cell found, the starting cell is taken.
            fx = col;
            fy = row;
        }
        d3sm_CellToWorld(map, fx, fy, &out[i]);
    }
    return n;
}
