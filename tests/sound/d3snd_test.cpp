// Positional sound against a small fake world: distance volume, pan, universes, water scan.
#include "sound/d3snd_source.h"
#include "sound/d3sndw_water.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/sound_bank_writer.h"
#include "tests/support/wav_writer.h"

#include <cmath>

namespace {

// Stands in for a scene object. The sound code gets its address as a D3SceneObject pointer, and
// the source slot is written back through kWorld, which is where the tests see an attach or
// detach.
struct FakeObject {
    D3sndVec pos;
    int universe;
    D3sndSource* source;
};

// kWorld reads these fields afresh on each call, so a test moves the listener or an object by
// plain assignment. By default the listener stands at the origin with its axis along +z, over flat
// ground at height 0.
struct FakeWorld {
    int current = 0;
    D3sndVec listener{0, 0, 0};
    D3sndVec axis{0, 0, 1};
    float terrain = 0;
    bool floor = true;
    // Kind of water at a point: 1 fast, 2 medium, 3 slow, 4 a splash place, 0 none. Only lambdas
    // without captures convert to this pointer.
    int (*water)(float x, float z) = nullptr;
    FakeObject objects[4];
};

// The lambdas of kWorld capture nothing, so they reach the state of the running test through this
// global.
FakeWorld g_fake;

FakeObject* fo(D3SceneObject* o) { return reinterpret_cast<FakeObject*>(o); }
D3SceneObject* obj(int i) { return reinterpret_cast<D3SceneObject*>(&g_fake.objects[i]); }

// The entries are matched to the members of D3sndWorld by position, so their order must follow
// that struct.
const D3sndWorld kWorld = {
    [] { return g_fake.current; },
    [](D3SceneObject* o) { return fo(o)->universe; },
    [](D3SceneObject* o, D3sndVec* p) {
        *p = fo(o)->pos;
        return true;
    },
    [](const char* name) { return std::string(name) == "well" ? obj(0) : nullptr; },
    [](D3SceneObject* o) { return fo(o)->source; },
    [](D3SceneObject* o, D3sndSource* s) { fo(o)->source = s; },
    [](D3sndVec* p, D3sndVec* a) {
        *p = g_fake.listener;
        *a = g_fake.axis;
        return true;
    },
    [] { return g_fake.floor; },
    [](const D3sndVec*) { return g_fake.terrain; },
    [](const D3sndVec* p) {
        // The map reaches 3000 to either side on x and z. Beyond it the answer is -1, distinct
        // from 0 for dry ground: x = 3001 gives -1, x = 3000 still asks the water function.
        if (std::fabs(p->x) > 3000 || std::fabs(p->z) > 3000)
            return -1;
        return g_fake.water ? g_fake.water(p->x, p->z) : 0;
    },
};

struct Positional : SoundTest {
    void SetUp() override
    {
        SoundTest::SetUp();
        // The global outlives each fixture; a fresh world drops moved objects and old source
        // pointers from the test before.
        g_fake = FakeWorld{};
        ASSERT_EQ(sb_Init(0, 16, 2, 16, 44100), 0);
        sb_SetPath(dir.string().c_str());
        auto loop = wav_Make(44100, 1, 44100, 1000);
        ASSERT_TRUE(wav_Write(path("p.sbf"),
                              bank_Make("p", {{"Brunnen_l", 1, {loop}},
                                              {"FliesstSchnell_l", 1, {loop}},
                                              {"FliesstMittel_l", 1, {loop}},
                                              {"FliesstLangsam_l", 1, {loop}},
                                              {"Platsch_s", 1, {loop}}})));
        ASSERT_NE(sb_LoadSampleBank("p.sbf", 0), nullptr);
        d3snd_SetWorld(&kWorld);
        ASSERT_EQ(d3snd_Init(8), 0);
        ASSERT_EQ(d3sndw_Init(48), 1);
        snd_AmbientActive = 1;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the water scan uses sources, and the sources hold handles of
        // the sample bank, so the bank goes last.
        d3sndw_Exit();
        d3snd_Exit();
        d3snd_SetWorld(nullptr);
        sb_Exit();
        SoundTest::TearDown();
    }
    D3sndSource* attach(float x, float z, float range = 1000)
    {
        // The position has to be in place before the attach, since the pan test reads the pan
        // straight afterwards without an update.
        g_fake.objects[0].pos = {x, 0, z};
        return d3snd_Attach(sb_GetSampleHandle(nullptr, "Brunnen_l"), obj(0), 127, range);
    }
};

}  // namespace

TEST_F(Positional, VolumeFollowsDistanceWithinTheRange)
{
    // The listener is at the origin, so z is the distance. Half the range gives 79 and not 63, so
    // the fall-off is not linear, and a source at exactly 1000 already counts as out of range.
    struct Case {
        float distance;
        int volume;
        bool released;
    } cases[] = {{0, 127, false}, {500, 79, false}, {1000, 0, true}, {1500, 0, true}};
    for (const Case& c : cases) {
        D3sndSource* s = attach(0, c.distance);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(fo(obj(0))->source, s);
        d3snd_Play(s, 0, 0, 0);
        d3snd_UpdateAll();
        // Out of range only the handle is given back; the source stays attached to its object, as
        // the checks after the detach show.
        if (c.released) {
            EXPECT_FALSE(s->handle) << c.distance;
            EXPECT_EQ(sb_Count3DHandles(), 0);
        } else {
            EXPECT_EQ(sb_GetSampleVolume(s->handle), c.volume) << c.distance;
            EXPECT_TRUE(d3snd_IsPlaying(s));
        }
        // Detaching clears the link on both sides. Without it the next case's attach would return
        // null, because object 0 would still have a source.
        EXPECT_EQ(d3snd_Detach(s), obj(0));
        EXPECT_EQ(fo(obj(0))->source, nullptr);
        EXPECT_EQ(s->object, nullptr);
    }
    EXPECT_EQ(sb_Count3DHandles(), 0);
}

TEST_F(Positional, PanFollowsTheDirection)
{
    // Pan runs from 0 on the left through 63 in the middle to 126 here on the right. Sources ahead
    // and behind both give 63.
    struct Case {
        float x, z;
        int pan;
    } cases[] = {{300, 0, 126}, {-300, 0, 0}, {0, 300, 63}, {0, -300, 63}};
    for (const Case& c : cases) {
        D3sndSource* s = attach(c.x, c.z);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(sb_GetSamplePan(s->handle), c.pan) << c.x << "," << c.z;
        d3snd_Detach(s);
    }
    // Turning the listener to face +x puts a source at +z on its left.
    g_fake.axis = {1, 0, 0};
    D3sndSource* s = attach(0, 300);
    EXPECT_EQ(sb_GetSamplePan(s->handle), 0);
    EXPECT_EQ(attach(0, 100), nullptr);  // the object has a source already
}

TEST_F(Positional, AnotherUniverseStopsTheSourceAndAKeptOneResumes)
{
    D3sndSource* s = attach(0, 100);
    d3snd_Play(s, 0, 0, 0);
    EXPECT_TRUE(d3snd_IsPlaying(s));
    g_fake.objects[0].universe = 1;
    d3snd_UpdateAll();
    EXPECT_FALSE(s->handle);

    g_fake.objects[0].universe = 0;
    d3snd_UpdateAll();  // back in range: a new handle by the entry name
    ASSERT_TRUE(s->handle);
    // The play state outlives the lost handle: the source sounds again with no second d3snd_Play.
    EXPECT_TRUE(d3snd_IsPlaying(s));

    // With this set, leaving the universe halts the sound but keeps its handle, so the same handle
    // resumes later.
    d3snd_SetKeepPlaying(s, 1);
    SbHandle kept = s->handle;
    g_fake.objects[0].universe = 1;
    d3snd_UpdateAll();
    EXPECT_TRUE(s->handle == kept);
    EXPECT_FALSE(d3snd_IsPlaying(s));
    g_fake.objects[0].universe = 0;
    d3snd_UpdateAll();
    EXPECT_TRUE(s->handle == kept);
    EXPECT_TRUE(d3snd_IsPlaying(s));
    // Stopping all also detaches, even a source marked to be kept.
    d3snd_StopAll();
    EXPECT_EQ(fo(obj(0))->source, nullptr);
    EXPECT_EQ(sb_Count3DHandles(), 0);
}

TEST_F(Positional, OneShotPlaysOnlyInRange)
{
    g_fake.objects[1].pos = {0, 0, 500};
    SbHandle h = sb_GetSampleHandle(nullptr, "Platsch_s");
    EXPECT_EQ(d3snd_PlayAt(h, obj(1), 127, 1000), 1);
    EXPECT_TRUE(sb_IsSamplePlaying(h));
    EXPECT_EQ(sb_GetSampleVolume(h), 79);
    g_fake.objects[1].pos = {0, 0, 5000};
    SbHandle far = sb_GetSampleHandle(nullptr, "Platsch_s");
    EXPECT_EQ(d3snd_PlayAt(far, obj(1), 127, 1000), 0);
    EXPECT_FALSE(sb_IsSamplePlaying(far));
    EXPECT_EQ(d3snd_PlayAt(nullptr, obj(1), 127, 1000), 0);
    // The fake world knows just the name "well", which is object 0; for another name the lookup
    // yields null and nothing is attached.
    EXPECT_EQ(d3snd_AttachByName("Brunnen_l", "nowhere", 127, 100), nullptr);
    EXPECT_NE(d3snd_AttachByName("Brunnen_l", "well", 127, 100), nullptr);
}

TEST_F(Positional, WaterUnderTheListenerPlaysInTheMiddleAndFadesWithHeight)
{
    g_fake.water = [](float, float) { return 1; };
    d3sndw_Update();  // first sight of this universe: nothing yet
    EXPECT_FALSE(d3sndw_Source(0)->handle);
    d3sndw_Update();
    D3sndSource* w = d3sndw_Source(0);
    ASSERT_TRUE(w->handle);
    EXPECT_STREQ(sb_GetHandleEntryName(w->handle), "FliesstSchnell_l");
    EXPECT_EQ(sb_GetSampleVolume(w->handle), 70);
    EXPECT_EQ(sb_GetSamplePan(w->handle), 63);
    EXPECT_TRUE(sb_IsSamplePlaying(w->handle));
    EXPECT_FALSE(d3sndw_Source(1)->handle);

    // The ground is at 0, so this is 2000 above it: the volume drops to 0 but the handle stays.
    g_fake.listener.y = 2000;
    d3sndw_Update();
    EXPECT_EQ(sb_GetSampleVolume(w->handle), 0);
    g_fake.listener.y = -500;  // below the ground the factor stays at 1
    d3sndw_Update();
    EXPECT_EQ(sb_GetSampleVolume(w->handle), 70);

    snd_AmbientActive = 0;
    d3sndw_Update();
    EXPECT_FALSE(d3sndw_Source(0)->handle);
}

TEST_F(Positional, RiverToTheRightIsFoundByTheRays)
{
    // The listener at x = 0 is on dry ground, so the water has to be found by searching outwards.
    g_fake.water = [](float x, float) { return x > 180 ? 2 : 0; };
    d3sndw_Update();
    d3sndw_Update();
    D3sndSource* w = d3sndw_Source(0);
    ASSERT_TRUE(w->handle);
    EXPECT_STREQ(sb_GetHandleEntryName(w->handle), "FliesstMittel_l");
    EXPECT_EQ(sb_GetSampleVolume(w->handle), 67);  // found at ring 5 of 25
    EXPECT_EQ(sb_GetSamplePan(w->handle), 123);
    EXPECT_FALSE(d3sndw_Source(1)->handle);

    // Slow water to the left as well: the second source takes it.
    g_fake.water = [](float x, float) { return x > 180 ? 2 : x < -100 ? 3 : 0; };
    // One update is enough now, as this universe has been seen before. The first source keeps the
    // medium water.
    d3sndw_Update();
    D3sndSource* v = d3sndw_Source(1);
    ASSERT_TRUE(v->handle);
    EXPECT_STREQ(sb_GetHandleEntryName(v->handle), "FliesstLangsam_l");
    EXPECT_LT(sb_GetSamplePan(v->handle), 10);
    EXPECT_STREQ(sb_GetHandleEntryName(w->handle), "FliesstMittel_l");

    g_fake.water = nullptr;
    d3sndw_Update();
    EXPECT_FALSE(sb_IsSamplePlaying(w->handle));
    EXPECT_FALSE(sb_IsSamplePlaying(v->handle));
}

TEST_F(Positional, SplashPlacesPlayAtMostOncePerMinute)
{
    // A strip of splash places ahead of the listener, from z = 300 to 400.
    g_fake.water = [](float, float z) { return z > 300 && z < 400 ? 4 : 0; };
    d3sndw_Update();
    std::vector<uint32_t> splashes;
    bool was = false;
    for (int i = 0; i < 3000; ++i) {  // 390 s
        tb_Tick.fetch_add(10);
        d3sndw_Update();
        sb_Update();
        sl_Advance(130);
        // Only the change from silent to busy is recorded, so a splash that lasts over several
        // steps counts once.
        bool now = sb_CountBusyHandles() > 0;
        if (now && !was)
            splashes.push_back(snd_Now());
        was = now;
    }
    // Three splashes give two gaps to compare; with fewer than two the loop below would check
    // nothing.
    ASSERT_GE(splashes.size(), 3u);
    for (size_t i = 1; i < splashes.size(); ++i)
        EXPECT_GT(splashes[i] - splashes[i - 1], 60000u);
}
