// Timed moves, camera moves and flights: refusals while a camera motion runs,
// the short turn, key durations of a flight, and the camera's frame step.
#include <cmath>

#include "tests/d3anim/anim_fixture.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_objects.h"
#include "units/d3_tools/d3t_motion.h"

namespace {

// The tests start a move or flight, which puts a key animation on the object: key 0 is the start
// pose and the later keys hold offsets from it. They then feed ticks to d3_AnimateObject by hand
// and read the pose. For the camera, d3t_UpdateCamera must follow to release a finished flight and
// clear the flight state. That state is global and admits one camera motion at a time, so TearDown
// ends it before the base class takes the engine down.
class Flights : public AnimTest {
protected:
    void TearDown() override
    {
        d3t_EndCameraMotion();
        AnimTest::TearDown();
    }
    // The point itself stays at the origin, so a pose seen in a flight must come from extra1 and
    // extra2. With stored false the flag stays clear, and a flight returns to its start pose for
    // this dummy.
    D3SceneObject* dummy(const char* name, D3Vector cameraAt, D3Vector angles, bool stored = true)
    {
        D3SceneObject* o = anim_Point(name, {0, 0, 0});
        if (stored) {
            o->flagsA |= D3A_EXTRAS;
            o->extra1 = cameraAt;
            o->extra2 = angles;
        }
        return o;
    }
    // Starts the object's clock at 0 and advances it one tick per call, so the count given is the
    // number of ticks played.
    void run(D3SceneObject* o, int ticks)
    {
        o->timeWord = 0;
        for (int t = 1; t <= ticks; t++) d3_AnimateObject(o, uint32_t(t));
    }
};

TEST_F(Flights, ACameraMoveDuringAFlightIsRefusedAnotherObjectStillMoves)
{
    dummy("cam1", {0, 100, 0}, {0.5f, 0, 0});
    ASSERT_EQ(d3t_StartCameraFlight(100, 1, "cam1"), 1);
    EXPECT_EQ(d3t_CameraFlight, 1);
    EXPECT_EQ(d3t_MoveObjectTo(d3_ActiveCamera, 1, 2, 3, 0, 0, 0, 10, 0), 0);
    EXPECT_EQ(d3t_StartCameraFlight(100, 1, "cam1"), 0) << "one camera motion at a time";
    D3SceneObject* cart = d3_SpawnObject(D3_MESH, "cart");
    d3_LinkObject(cart);
    EXPECT_EQ(d3t_MoveObjectTo(cart, 50, 0, 0, 0, 0, 0, 10, 0), 1);
    ASSERT_NE(cart->anim, nullptr);
    // Without D3AF_KEEP a move frees its animation at its end, as the next test sees; a camera
    // flight is kept until the frame step.
    EXPECT_EQ(cart->anim->playFlags & (D3AF_EASE | D3AF_STOP | D3AF_KEEP), D3AF_EASE | D3AF_STOP);
}

TEST_F(Flights, TheShortWayTurnsByAboutMinusPointEighteen)
{
    D3SceneObject* o = d3_SpawnObject(D3_MESH, "door");
    d3_LinkObject(o);
    d3_SetRotation3f(o, 0, 0.1f, 0);
    ASSERT_EQ(d3t_MoveObjectTo(o, 0, 0, 0, 0, 6.2f, 0, 5, 8), 1);
    ASSERT_NE(o->anim, nullptr);
    // Keys hold the turn from the start angle. Flag 8 adds a full turn to the start: 0.1 + 6.2832
    // = 6.3832, and 6.2 - 6.3832 = -0.1832.
    EXPECT_NEAR(o->anim->keys[1].rotation.y, 6.2f - (0.1f + 6.2831855f), 1e-4f);
    EXPECT_NEAR(o->anim->keys[1].rotation.y, -0.183f, 1e-3f);
    run(o, 100);
    EXPECT_EQ(o->anim, nullptr);
    // Adding up the keys would give 0.1 - 0.183 = -0.083, the same direction one turn lower; the
    // end sets the requested 6.2 itself.
    EXPECT_NEAR(o->rotation.y, 6.2f, 1e-4f);
    // Without the flag the long way round.
    d3_SetRotation3f(o, 0, 0.1f, 0);
    d3t_MoveObjectTo(o, 0, 0, 0, 0, 6.2f, 0, 5, 0);
    EXPECT_NEAR(o->anim->keys[1].rotation.y, 6.1f, 1e-4f);
}

TEST_F(Flights, AFlightSplitsItsDurationIntoEqualKeysAndEnds)
{
    dummy("a", {0, 50, 0}, {0.2f, 0, 0});
    dummy("b", {0, 0, 0}, {}, false);
    // Three names with one empty leave two stretches. 100 / 2 and 101 / 2 both give 50 in whole
    // numbers, so the odd unit is dropped.
    for (int total : {100, 101}) {
        // Needed on the second pass, where the first flight is still running and would make the
        // start return 0.
        d3t_EndCameraMotion();
        // The start fixes the offsets: the stored z of 0 seen from -256 gives the 256 in key 1.
        d3_SetPosition3f(d3_ActiveCamera, 0, 0, -256);
        ASSERT_EQ(d3t_StartCameraFlight(total, 3, "a", "", "b"), 1) << total;
        D3ObjAnim* a = d3_ActiveCamera->anim;
        ASSERT_EQ(a->count, 3) << "the empty name is skipped";
        EXPECT_EQ(a->keys[0].duration, 150) << total << ": 50 units of 3 ticks";
        EXPECT_EQ(a->keys[1].duration, 150);
        EXPECT_FLOAT_EQ(a->keys[1].position.y, 50.0f);
        EXPECT_FLOAT_EQ(a->keys[1].position.z, 256.0f) << "the stored camera position, from the camera's";
        EXPECT_FLOAT_EQ(a->keys[2].position.y, 0.0f) << "no stored vectors: back to the start pose";
        EXPECT_FLOAT_EQ(a->keys[2].rotation.x, 0.0f);
    }
    // Two stretches of 150 ticks make 300, so 400 ticks run well past the end.
    run(d3_ActiveCamera, 400);
    D3ObjAnim* a = d3_ActiveCamera->anim;
    ASSERT_NE(a, nullptr) << "kept after its end";
    EXPECT_TRUE(a->playFlags & D3AF_ENDED);
    EXPECT_NEAR(d3_ActiveCamera->position.z, -256.0f, 1e-3f);
    d3t_UpdateCamera();
    EXPECT_EQ(d3_ActiveCamera->anim, nullptr) << "the frame step frees an ended flight";
    EXPECT_EQ(d3t_CameraFlight, 0);
    EXPECT_EQ(d3t_FlightRecord, nullptr);
}

TEST_F(Flights, FlightsWithoutKeysAreRefused)
{
    dummy("a", {0, 50, 0}, {});
    EXPECT_EQ(d3t_StartCameraFlight(100, 2, "", ""), 0) << "no name at all";
    // One unknown name refuses the whole flight, whereas an empty name is passed over.
    EXPECT_EQ(d3t_StartCameraFlight(100, 2, "a", "missing"), 0) << "one name not found";
    EXPECT_EQ(d3t_CameraFlight, 0);
    D3SceneObject* o = d3_SpawnObject(D3_MESH, "bird");
    d3_LinkObject(o);
    // The same dummy 64 times, as the limit concerns the count and not the objects. The start pose
    // takes one key, so 63 objects fill all 64.
    std::vector<D3SceneObject*> list(64, d3_FindObject(nullptr, D3M_ALL, nullptr, "a"));
    EXPECT_EQ(d3t_StartObjectFlight(o, 100, 0, list.data()), 0);
    EXPECT_EQ(d3t_StartObjectFlight(o, 100, 64, list.data()), 0) << "64 keys hold 63 objects";
    EXPECT_EQ(o->anim, nullptr);
    d3_SetRotation3f(o, 0, 1.0f, 0);
    EXPECT_EQ(d3t_StartObjectFlight(o, 100, 63, list.data()), 1);
    ASSERT_NE(o->anim, nullptr);
    EXPECT_EQ(o->anim->count, 64);
    EXPECT_FLOAT_EQ(o->anim->keys[5].rotation.y, -1.0f) << "turns to angle 0 on the way";
    EXPECT_EQ(d3t_CameraFlight, 0) << "object flights leave the camera state alone";
}

TEST_F(Flights, AMoveToADummyAndAZeroDurationBothEnd)
{
    D3SceneObject* d = dummy("view", {10, 20, 30}, {0, 0.5f, 0});
    // A duration of 0 still starts a camera motion, which has to be played and released like a
    // longer one.
    ASSERT_EQ(d3t_MoveCameraToDummy(d, 0), 1);
    EXPECT_FLOAT_EQ(d3t_CameraTargetPosition.y, 20.0f);
    run(d3_ActiveCamera, 20);
    EXPECT_NEAR(d3_ActiveCamera->position.x, 10.0f, 1e-4f);
    EXPECT_NEAR(d3_ActiveCamera->rotation.y, 0.5f, 1e-4f);
    d3t_UpdateCamera();
    EXPECT_EQ(d3t_CameraFlight, 0);
}

TEST_F(Flights, FindObjectByNameIgnoresCaseAndHidesHiddenWithoutTheFlag)
{
    D3SceneObject* tower = d3_SpawnObject(D3_MESH, "Tower");
    d3_LinkObject(tower);
    D3SceneObject* g = d3_SpawnObject(D3_GROUP, "yard");
    d3_LinkObject(g);
    EXPECT_EQ(d3t_FindObjectByName("TOWER", 0), tower);
    // The group stands for what a plain search passes over; flag 2 on the next line includes it.
    EXPECT_EQ(d3t_FindObjectByName("yard", 0), nullptr);
    EXPECT_EQ(d3t_FindObjectByName("yard", 2), g);
    EXPECT_EQ(d3t_FindObjectByName("nothing", 2), nullptr);
}

}  // namespace
