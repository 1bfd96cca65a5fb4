/*
 * Puts the character layer on top of the animation fixture and drives it with a clock moved by
 * hand. The base fixture is set up before ch_Open and torn down after ch_Close. The builders store
 * meshes and streams under the names the characters look up, so ch_New and the idle code find
 * them.
 */
#include "tests/characters/char_fixture.h"

#include <cstdio>
#include <cstring>

#include "base/timebase.h"
#include "tests/support/anim_stream_builder.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_view.h"

void CharTest::SetUp()
{
    AnimTest::SetUp();
    tick_ = 1000;
    tb_Tick.store(tick_);
    ASSERT_EQ(ch_Open(), 1);
}

void CharTest::TearDown()
{
    ch_Close();
    // A walk grid may hang on any universe, not just the current one, so all are swept. The
    // pointers are cleared because flatGrid destroys whatever it finds there.
    d3_SelectUniverse(0, 1);
    for (D3Universe& u : d3_Universes) {
        d3sm_Destroy(u.superMap);
        u.superMap = nullptr;
    }
    ch_CurrentBuildingId = ch_CurrentRoomId = -1;
    tb_Tick.store(0);
    AnimTest::TearDown();
}

D3StockMesh* CharTest::bodyMesh(const char* name, D3Vector hand)
{
    // A mesh that exists is returned unchanged, so the hand of the first call stays.
    if (D3StockMesh* s = d3io_FindStock(name)) return s;
    D3StockMesh* s = anim_Box(name, {-10, 0, -5}, {10, 60, 5});
    std::snprintf(s->points[0].name, sizeof s->points[0].name, "%s", "d3_RightHand");
    s->points[0].position = hand;
    s->pointCount = 1;
    return s;
}

D3AnimStream* CharTest::stream(const std::string& anim, const std::string& folder, int frames, int stampStep,
                               int loopStart)
{
    const std::string name = anim + "_" + folder;
    AsbDesc d;
    d.name = name.c_str();
    d.vertexCount = 8;
    d.frames = frames;
    d.stampStep = stampStep;
    d.loopStart = loopStart;
    D3AnimStream* s = asb_Build(d);
    d3_AppendAnimStream(s);
    return s;
}

ChCharacter* CharTest::make(const char* type, D3Vector position)
{
    bodyMesh(type);
    return ch_New(type, &position);
}

void CharTest::frames(int n, int step)
{
    for (int i = 0; i < n; i++) {
        // The tick rises first, so the animation pass and ch_Update see the same new time.
        tick_ += uint32_t(step);
        tb_Tick.store(tick_);
        d3_Animate(D3M_ALL, 1, 1, 1);
        ch_Update();
    }
}

D3SuperMap* CharTest::flatGrid(int universe, int n, float step)
{
    D3Universe& u = d3_Universes[universe];
    d3sm_Destroy(u.superMap);
    D3SuperMap* map = d3sm_Create(nullptr, n, 2);
    map->originX = map->originY = map->originZ = 0.0f;
    map->stepX = map->stepZ = step;
    map->heightStep = 1.0f;
    std::memset(map->heights, 0, size_t(n) * size_t(n));
    std::memset(map->entries, 0, sizeof(int32_t) * D3SM_WORDS * size_t(n) * size_t(n));
    // Only the first word of each cell is set. With n = 4, the 4 inner cells get 1 and the other
    // 12 the border class.
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            map->entries[(r * n + c) * D3SM_WORDS] = (r == 0 || c == 0 || r == n - 1 || c == n - 1) ? D3SM_BORDER : 1;
    u.superMap = map;
    return map;
}
