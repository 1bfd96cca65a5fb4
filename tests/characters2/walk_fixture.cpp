/*
 * Puts walking persons on the floors of the tests, building on the character fixture. Setup adds
 * the walk streams first, because a person moves by the root travel of its stream: at 2 units a
 * frame the last of 30 frames lies 58 units along z. Tests then make persons, queue actions and
 * run frames until the actions are gone or a limit is reached.
 */
#include "tests/characters2/walk_fixture.h"

#include <cstdio>

#include "tests/support/anim_stream_builder.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_supermap.h"

void WalkTest::SetUp()
{
    CharTest::SetUp();
    walkStreams("MANN");
}

void WalkTest::walkStreams(const char* folder, float travel)
{
    for (const char* anim : {"bewegung/gehen", "bewegung/karren_ziehen"}) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%s", anim, folder);
        // Skips a stream that is already there, so a repeated call for a folder adds no second one
        // of the same name.
        if (d3_FindAnimStream(name)) continue;
        AsbDesc d;
        d.name = name;
        d.vertexCount = 8;
        d.frames = 30;
        d.root = [travel](int f) { return D3Vector{0.0f, 0.0f, travel * float(f)}; };
        D3AnimStream* s = asb_Build(d);
        s->continuousRoot = 1;
        d3_AppendAnimStream(s);
    }
}

ChCharacter* WalkTest::person(int id, D3Vector position)
{
    ChCharacter* c = make("mann_MANN", position);
    if (c) std::snprintf(c->body->name, sizeof c->body->name, "sp_%i", id);
    return c;
}

int WalkTest::walkUntilIdle(ChCharacter* c, int limit)
{
    int n = 0;
    while (c->actions && n < limit) {
        frames(1, 3);
        n++;
    }
    return n;
}

void WalkTest::cellOf(const ChCharacter* c, int* col, int* row)
{
    *col = *row = -1;
    d3sm_3D2SuperMap(c->universe->superMap, &c->body->position, col, row, nullptr);
}

std::vector<int32_t> WalkTest::classes(const D3SuperMap* map)
{
    std::vector<int32_t> out;
    for (int i = 0; i < map->size * map->size; i++) out.push_back(map->entries[i * D3SM_WORDS]);
    return out;
}
