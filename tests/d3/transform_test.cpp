/*
 * Checks the conversion of points, directions and angles between an object's own space, its
 * parent's, the world and a camera, and then the vector and matrix helpers on their own. The
 * object tests build small hierarchies through D3Test, set position, rotation, pivot and offset,
 * and compare the result with numbers worked by hand or with a second route to the same answer.
 * The helper tests are plain TESTs on values made in place, with edge cases such as a zero vector,
 * a gimbal angle and angles more than half a turn apart.
 */
#include <cmath>

#include "tests/d3/d3_fixture.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_transform.h"

namespace {

void expectNear(const D3Vector& a, const D3Vector& b, float tol = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

class D3Transform : public D3Test {};

}  // namespace

TEST_F(D3Transform, RootParentToWorldAddsOnlyTheOffset)
{
    D3SceneObject* o = d3test_Root(D3_MESH, "box");
    // Rotation and pivot are set only to show that they play no part: a point in the parent's
    // space of a root object gains the offset and nothing else, so 10 + 1 gives 11.
    d3_SetRotation3f(o, 0.4f, 1.0f, -0.2f);
    D3Vector pivot = {5, 6, 7}, off = {1, 2, 3}, p = {10, 20, 30}, out;
    o->pivot = pivot;
    d3_SetOffset(o, &off);
    d3_ParentToWorld(o, &p, &out);
    expectNear(out, {11, 22, 33});
}

// A chain of three objects with pivots, offsets and rotations: the point operations, the
// direction operations and the matrix builders must agree.
TEST_F(D3Transform, ChainPointsDirectionsAndMatricesAgree)
{
    D3SceneObject* a = d3test_Root(D3_GROUP, "a");
    D3SceneObject* b = d3test_Child(a, D3_GROUP, "b");
    D3SceneObject* c = d3test_Child(b, D3_MESH, "c");
    struct { D3SceneObject* o; D3Vector pos, rot, pivot, off; } setup[] = {
        {a, {100, 0, -50}, {0, 1.5707964f, 0}, {2, 0, 1}, {0, 3, 0}},
        {b, {0, 10, 5}, {0.3f, 0, 0.2f}, {0, 1, 0}, {1, 0, 0}},
        {c, {4, -2, 8}, {0, -0.7f, 1.1f}, {0.5f, 0.5f, 0}, {0, 0, 2}},
    };
    for (auto& s : setup) {
        d3_SetPosition(s.o, &s.pos);
        d3_SetRotation(s.o, &s.rot);
        s.o->pivot = s.pivot;
        d3_SetOffset(s.o, &s.off);
    }
    // By hand for the top object: R(q + pivot) - pivot + position + offset; a quarter turn
    // of yaw takes (3, 0, 1) to (-1, 0, 3).
    D3Vector q = {1, 0, 0}, w;
    d3_LocalToWorld(a, &q, &w);
    // From (-1, 0, 3) the pivot (2, 0, 1) comes off, leaving (-3, 0, 2); position (100, 0, -50)
    // and offset (0, 3, 0) then give (97, 3, -48).
    expectNear(w, {97, 3, -48});

    D3Matrix id, world;
    d3_MatrixIdentity(&id);
    // Building for c also fills the matrix of its parent b, which the row 3 checks below read, so
    // this call has to come before them.
    d3_BuildWorldMatrix(c, 0, &id, &world);
    for (D3Vector p : {D3Vector{0, 0, 0}, D3Vector{1, 2, 3}, D3Vector{-7, 0.5f, 4}}) {
        D3Vector viaChain, viaMatrix;
        d3_LocalToWorld(c, &p, &viaChain);
        d3_TransformPoint(&p, &world, &viaMatrix);
        expectNear(viaChain, viaMatrix);
        D3Vector dirChain, dirMatrix;
        // The same numbers serve as a direction here, so neither route may add a translation.
        d3_DirToWorld(c, &p, &dirChain);
        d3_RotateVector(&p, &world, &dirMatrix);
        expectNear(dirChain, dirMatrix);
    }
    // The build leaves position - pivot + offset in each matrix row 3.
    EXPECT_FLOAT_EQ(b->matrix.m[3][0], 0 - 0 + 1);
    // Position 10 less pivot 1 plus offset 0 leaves 9.
    EXPECT_FLOAT_EQ(b->matrix.m[3][1], 10 - 1 + 0);

    // Camera space: the relative matrix and the point operation agree.
    D3SceneObject* cam = d3test_Root(D3_CAMERA, "cam");
    d3_SetPosition3f(cam, 30, 40, -200);
    d3_SetRotation3f(cam, 0.2f, -0.5f, 0.05f);
    // A point in c's parent space goes through b's matrix after c's offset.
    D3Matrix rel;
    d3_GetRelativeMatrix(b, cam, 0, &rel);
    D3Vector p = {1, 2, 3}, viaCam, viaRel;
    // The offset of c is (0, 0, 2), so (1, 2, 3) becomes (1, 2, 5) before b's matrix applies.
    D3Vector shifted = {p.x + c->offset.x, p.y + c->offset.y, p.z + c->offset.z};
    d3_ParentToCamera(c, cam, &p, &viaCam);
    d3_TransformPoint(&shifted, &rel, &viaRel);
    expectNear(viaCam, viaRel);
    // A camera-space object ignores the camera.
    c->flagsA |= D3A_CAMSPACE;
    d3_ParentToCamera(c, cam, &p, &viaCam);
    d3_ParentToWorld(c, &p, &w);
    expectNear(viaCam, w);
}

TEST_F(D3Transform, ViewAnglesOfAnObjectUnderTheActiveCamera)
{
    D3SceneObject* o = d3test_Root(D3_MESH, "m");
    d3_SetRotation3f(o, 0.0f, 0.6f, 0.0f);
    d3_SetRotation3f(d3_ActiveCamera, 0.0f, 0.6f, 0.0f);
    D3Vector a;
    d3_GetViewAngles(o, &a);
    // The camera's yaw cancels the object's.
    EXPECT_NEAR(a.y, 0.0f, 1e-5f);
    // A camera-space object keeps its own angles.
    o->flagsA |= D3A_CAMSPACE;
    d3_GetViewAngles(o, &a);
    EXPECT_NEAR(a.y, 0.6f, 1e-5f);
}

TEST(D3VectorMath, EulerRoundTripAndGimbal)
{
    D3Matrix m;
    D3Vector out;
    // The middle angle stays inside a quarter turn either way; beyond that, another set of angles
    // describes the same rotation and the round trip need not return the input.
    for (D3Vector in : {D3Vector{0.3f, 0.2f, 0.1f}, D3Vector{-1.2f, 0.9f, 2.5f}, D3Vector{0, 0, 0}}) {
        d3_EulerToMatrix(&in, &m);
        d3_MatrixToEuler(&m, &out);
        expectNear(out, in);
    }
    // Pitch of a quarter turn: the second branch puts everything into x, z is 0.
    D3Vector g = {0.4f, 1.5707964f, 0.3f};
    d3_EulerToMatrix(&g, &m);
    d3_MatrixToEuler(&m, &out);
    EXPECT_FLOAT_EQ(out.z, 0.0f);
    D3Matrix back;
    // At the gimbal angle x and z turn about the same axis, so the angles cannot be compared with
    // the input. The matrix rebuilt from them is compared instead.
    d3_EulerToMatrix(&out, &back);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_NEAR(back.m[r][c], m.m[r][c], 1e-3f);
}

TEST(D3VectorMath, HorizontalAngles)
{
    // The first row differs only in y, which must not count. In the third row the plain angle is a
    // quarter turn less a full one, about -4.712, and wrapping adds the full turn back to give
    // 1.571. The second row shows that minus half a turn is left as it is.
    struct { D3Vector a, b; float angle, wrapped; } cases[] = {
        {{1, 5, 0}, {1, -3, 0}, 0.0f, 0.0f},
        {{1, 0, 0}, {-1, 0, 0}, -3.1415927f, -3.1415927f},
        {{1, 0, 0}, {0, 0, 1}, std::acos(0.0f) - 6.2831855f, 1.5707964f},
        {{0, 0, 1}, {1, 0, 0}, -1.5707964f, -1.5707964f},
        // Nearly parallel: no NaN from a rounded dot product.
        {{1, 0, 1e-4f}, {1, 0, 0}, -1e-4f, -1e-4f},
    };
    for (const auto& c : cases) {
        // EXPECT_NEAR fails on a NaN, so the nearly parallel row needs no check of its own.
        EXPECT_NEAR(d3_VecAngle(&c.a, &c.b), c.angle, 2e-4f);
        EXPECT_NEAR(d3_VecAngleWrapped(&c.a, &c.b), c.wrapped, 2e-4f);
    }
}

TEST(D3VectorMath, AngleWrapNearestTakesTheShortWay)
{
    // Only the first angle moves by a full turn, towards the second. From 0.1 to 6.2 is 6.1, more
    // than half a turn, so 0.1 becomes 6.383; from -0.2 to 2.0 is 2.2 and nothing changes. The row
    // with 13.0 shows that extra turns are removed first, leaving about 0.434.
    struct { float a, b, outA, outB; } cases[] = {
        {0.1f, 6.2f, 6.3831855f, 6.2f},
        {6.2f, 0.1f, 6.2f - 6.2831855f, 0.1f},
        {13.0f, 0.5f, std::fmod(13.0f, 6.2831855f), 0.5f},
        {-0.2f, 2.0f, -0.2f, 2.0f},
        {-3.0f, 3.0f, -3.0f + 6.2831855f, 3.0f},
    };
    for (const auto& c : cases) {
        D3Vector a = {c.a, c.a, c.a}, b = {c.b, c.b, c.b}, oa, ob;
        d3_AngleWrapNearest(&a, &b, &oa, &ob);
        EXPECT_NEAR(oa.x, c.outA, 1e-5f) << c.a << " " << c.b;
        EXPECT_NEAR(ob.z, c.outB, 1e-5f);
    }
}

TEST(D3VectorMath, SmallHelpers)
{
    D3Vector z = {0, 0, 0};
    // Length zero must leave the vector as it is instead of dividing by it.
    d3_VecNormalize(&z);
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 0.0f);
    D3Vector v = {3, 0, 4};
    d3_VecNormalize(&v);
    expectNear(v, {0.6f, 0, 0.8f});

    D3Vector p0 = {0, 0, 0}, p1 = {1, 0, 0}, p2 = {0, 0, 1}, n;
    // The normal is (p1 - p0) x (p2 - p0): x cross z gives minus y, so swapping two corners would
    // flip it.
    d3_TriangleNormal(&p0, &p1, &p2, &n);
    expectNear(n, {0, -1, 0});

    EXPECT_FLOAT_EQ(d3_Hermite(2, 5, 7, 9, 0), 2);
    EXPECT_FLOAT_EQ(d3_Hermite(2, 5, 7, 9, 1), 5);
    // With both tangents zero the curve is 3t² - 2t³, which at one half is 0.75 - 0.25.
    EXPECT_FLOAT_EQ(d3_Hermite(0, 1, 0, 0, 0.5f), 0.5f);

    D3Vector a = {1, 2, 3}, b = {1.1f, 2, 2.9f}, l;
    // The components differ by 0.1 at most, but the distance is about 0.141. Passing at 0.11
    // therefore means that each component is compared by itself.
    EXPECT_TRUE(d3_VecEqual(&a, &b, 0.11f));
    EXPECT_FALSE(d3_VecEqual(&a, &b, 0.05f));
    d3_VecLerp(&a, &b, 0.5f, &l);
    expectNear(l, {1.05f, 2, 2.95f});
}

TEST(D3VectorMath, AxisRotationIsOrthonormalAroundTheAxis)
{
    D3Matrix m;
    d3_MatrixIdentity(&m);
    m.m[3][0] = 7;
    // The axis is deliberately not of unit length; row 2 of the result must hold it normalized.
    D3Vector axis = {0, 2, 2};
    d3_AxisRotation(&axis, 0.7f, &m);
    const float k = 1.0f / std::sqrt(2.0f);
    expectNear({m.m[2][0], m.m[2][1], m.m[2][2]}, {0, k, k});
    for (int r = 0; r < 3; r++)
        for (int s = 0; s < 3; s++) {
            // Dot product of two rows: 1 for a row with itself, 0 for two different rows.
            float d = m.m[r][0] * m.m[s][0] + m.m[r][1] * m.m[s][1] + m.m[r][2] * m.m[s][2];
            EXPECT_NEAR(d, r == s ? 1.0f : 0.0f, 1e-5f);
        }
    EXPECT_FLOAT_EQ(m.m[3][0], 7);   // translation row kept
    EXPECT_FLOAT_EQ(m.m[3][3], 1);
}
