/*
 * Carries points and directions from an object through its chain of parents to the world and on to
 * the camera, and supplies the angle and vector arithmetic around that. Vectors are rows
 * multiplied from the left, so a matrix keeps its translation in row 3. Each object turns a point
 * about its pivot, then adds its position and offset. The point functions walk this chain step by
 * step, while d3_BuildWorldMatrix folds the same rule into one matrix. The camera step subtracts
 * the camera's place first and rotates afterwards.
 */
#include "units/d3/d3_transform.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_stock.h"

namespace {

inline D3Vector add(D3Vector a, D3Vector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3Vector sub(D3Vector a, D3Vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float dot(D3Vector a, D3Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3Vector cross(D3Vector a, D3Vector b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(D3Vector a) { return std::sqrt(dot(a, a)); }

// Uses the upper three rows and columns only, so a translation left in row 3 has no effect.
inline D3Vector rotate(D3Vector v, const D3Matrix& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

// One step of the transform rule: R(q + pivot) - pivot + position.
inline D3Vector place(const D3SceneObject* o, D3Vector q)
{
    return add(sub(rotate(add(q, o->pivot), o->matrix), o->pivot), o->position);
}

// Expects a point to which the object's own rotation and position have already been applied, so
// only its offset is added before the parents take over. d3_LocalToWorld does that first step
// itself.
D3Vector parentToWorld(const D3SceneObject* object, D3Vector p)
{
    D3Vector out = add(p, object->offset);
    for (const D3SceneObject* a = object->parent; a; a = a->parent)
        out = add(place(a, out), a->offset);
    return out;
}

// Starts with the object's own matrix, unlike parentToWorld. Pivots, positions and offsets do not
// matter to a direction.
D3Vector dirToWorld(const D3SceneObject* object, D3Vector d)
{
    for (const D3SceneObject* a = object; a; a = a->parent) d = rotate(d, a->matrix);
    return d;
}

}  // namespace

void d3_MatrixIdentity(D3Matrix* m)
{
    std::memset(m, 0, sizeof *m);
    m->m[0][0] = m->m[1][1] = m->m[2][2] = m->m[3][3] = 1.0f;
}

void d3_TransformPoint(const D3Vector* p, const D3Matrix* m, D3Vector* out)
{
    D3Vector r = rotate(*p, *m);
    *out = {r.x + m->m[3][0], r.y + m->m[3][1], r.z + m->m[3][2]};
}

void d3_RotateVector(const D3Vector* v, const D3Matrix* m, D3Vector* out) { *out = rotate(*v, *m); }

void d3_ParentToWorld(const D3SceneObject* object, const D3Vector* point, D3Vector* out)
{
    *out = parentToWorld(object, *point);
}

void d3_LocalToWorld(const D3SceneObject* object, const D3Vector* point, D3Vector* out)
{
    *out = parentToWorld(object, place(object, *point));
}

void d3_DirToWorld(const D3SceneObject* object, const D3Vector* dir, D3Vector* out)
{
    *out = dirToWorld(object, *dir);
}

void d3_ParentToCamera(const D3SceneObject* object, const D3SceneObject* camera,
                       const D3Vector* point, D3Vector* out)
{
    D3Vector w = parentToWorld(object, *point);
    // Objects flagged D3A_CAMSPACE skip this, their coordinates being taken as relative to the
    // camera already.
    if (camera && !(object->flagsA & D3A_CAMSPACE))
        w = rotate(sub(sub(w, camera->position), camera->offset), camera->matrix);
    *out = w;
}

void d3_DirToCamera(const D3SceneObject* object, const D3SceneObject* camera,
                    const D3Vector* dir, D3Vector* out)
{
    D3Vector w = dirToWorld(object, *dir);
    if (camera && !(object->flagsA & D3A_CAMSPACE)) w = rotate(w, camera->matrix);
    *out = w;
}

// Writes row 3 of the matrix of every object in the chain, so the objects are changed as well as
// the output. Working on a copy lets out be the same matrix as accumulated.
void d3_BuildWorldMatrix(D3SceneObject* object, int rotationOnly, const D3Matrix* accumulated,
                         D3Matrix* out)
{
    D3Matrix m = *accumulated;
    for (D3SceneObject* o = object; o; o = o->parent) {
        if (rotationOnly) {
            o->matrix.m[3][0] = o->matrix.m[3][1] = o->matrix.m[3][2] = 0.0f;
        } else {
            // Adding the pivot before the multiply and taking it off in the object's row 3 gives
            // the rotation about the pivot. Without rotation, pivot 2, position 10 and offset 1
            // take x = 3 to 5, then add 9 for 14, which is 3 + 10 + 1.
            m.m[3][0] += o->pivot.x;
            m.m[3][1] += o->pivot.y;
            m.m[3][2] += o->pivot.z;
            o->matrix.m[3][0] = o->position.x - o->pivot.x + o->offset.x;
            o->matrix.m[3][1] = o->position.y - o->pivot.y + o->offset.y;
            o->matrix.m[3][2] = o->position.z - o->pivot.z + o->offset.z;
        }
        d3_MatrixMultiply(&m, &o->matrix, &m);
    }
    *out = m;
}

void d3_GetRelativeMatrix(D3SceneObject* object, const D3SceneObject* camera, int rotationOnly,
                          D3Matrix* out)
{
    D3Matrix id;
    d3_MatrixIdentity(&id);
    D3Matrix w;
    d3_BuildWorldMatrix(object, rotationOnly, &id, &w);
    if (camera) {
        if (!rotationOnly) {
            // Must come before the multiply, because the camera's rotation turns about the
            // camera's own place.
            w.m[3][0] -= camera->position.x + camera->offset.x;
            w.m[3][1] -= camera->position.y + camera->offset.y;
            w.m[3][2] -= camera->position.z + camera->offset.z;
        }
        // Only the camera's rotation counts: its row 3 may hold a built translation.
        D3Matrix r = camera->matrix;
        r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
        d3_MatrixMultiply(&w, &r, &w);
    }
    *out = w;
}

// The rotation-only build sets row 3 to zero in the object and its parents. Code that needs those
// translations has to build the matrix again.
void d3_GetViewAngles(D3SceneObject* object, D3Vector* angles)
{
    D3Matrix m;
    d3_GetRelativeMatrix(object, (object->flagsA & D3A_CAMSPACE) ? nullptr : d3_ActiveCamera, 1, &m);
    d3_MatrixToEuler(&m, angles);
}

// Fills the instance's eight corners with the box transformed by m and returns the instance, or
// null when there are no vertices or no stock to take a still box from.
D3MeshInstance* d3_GetWorldBox(D3SceneObject* object, D3MeshInstance* instance, const D3Matrix* m)
{
    (void)object;
    if (!instance || instance->vertexCount <= 0) return nullptr;
    D3Vector c[8];
    if (instance->animated) {
        D3Vector lo = {1e10f, 1e10f, 1e10f}, hi = {-1e10f, -1e10f, -1e10f};
        for (const D3AnimSlot& s : instance->slots) {
            if (!s.stream || !s.stream->frames) continue;
            // The box covers both the current and the next frame of each slot; frame numbers
            // outside the stream are skipped.
            for (int f : {s.cur, s.next}) {
                if (f < 0 || f >= s.stream->frameCount) continue;
                const D3AnimFrame& fr = s.stream->frames[f];
                lo = {std::fmin(lo.x, fr.boxMin.x), std::fmin(lo.y, fr.boxMin.y), std::fmin(lo.z, fr.boxMin.z)};
                hi = {std::fmax(hi.x, fr.boxMax.x), std::fmax(hi.y, fr.boxMax.y), std::fmax(hi.z, fr.boxMax.z)};
            }
        }
        // The bits of i choose low or high for x, y and z: corner 5 is high x, low y, high z.
        for (int i = 0; i < 8; i++)
            c[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    } else {
        if (!instance->stock) return nullptr;
        std::memcpy(c, instance->stock->corners, sizeof c);
    }
    for (int i = 0; i < 8; i++) d3_TransformPoint(&c[i], m, &instance->corners[i]);
    return instance;
}

// Angles are in radians. With row vectors the turn about z comes first, then y, then x; a z of 90
// degrees takes (1, 0, 0) to (0, -1, 0). d3_MatrixToEuler relies on this layout.
void d3_EulerToMatrix(const D3Vector* angles, D3Matrix* out)
{
    float sa = std::sin(angles->x), ca = std::cos(angles->x);
    float sb = std::sin(angles->y), cb = std::cos(angles->y);
    float sc = std::sin(angles->z), cc = std::cos(angles->z);
    D3Matrix& m = *out;
    m.m[0][0] = cc * cb;
    m.m[0][1] = sa * sb * cc - sc * ca;
    m.m[0][2] = sb * cc * ca + sa * sc;
    m.m[0][3] = 0.0f;
    m.m[1][0] = sc * cb;
    m.m[1][1] = cc * ca + sa * sb * sc;
    m.m[1][2] = ca * sb * sc - sa * cc;
    m.m[1][3] = 0.0f;
    m.m[2][0] = -sb;
    m.m[2][1] = sa * cb;
    m.m[2][2] = cb * ca;
    m.m[2][3] = 0.0f;
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
    m.m[3][3] = 1.0f;
}

void d3_MatrixToEuler(const D3Matrix* m, D3Vector* angles)
{
    const float (&e)[4][4] = m->m;
    float s = std::sqrt(e[0][0] * e[0][0] + e[1][0] * e[1][0]);
    // s is the size of the cosine of y. Near 0, x and z turn about the same axis and cannot be
    // told apart, so the other branch puts the whole turn into x and sets z to 0.
    if (s > 1.9073486e-6f) {
        angles->x = std::atan2(e[2][1], e[2][2]);
        angles->y = std::atan2(-e[2][0], s);
        angles->z = std::atan2(e[1][0], e[0][0]);
    } else {
        angles->x = std::atan2(-e[1][2], e[1][1]);
        angles->y = std::atan2(-e[2][0], s);
        angles->z = 0.0f;
    }
}

// Builds a frame whose third row is the axis, with the angle choosing how the other two rows lie
// around it. For the z axis, angle 0 gives the identity and 90 degrees gives first rows (0, 1, 0)
// and (-1, 0, 0).
void d3_AxisRotation(const D3Vector* axis, float angle, D3Matrix* m)
{
    D3Vector n = *axis;
    d3_VecNormalize(&n);
    D3Vector u = {-std::sin(angle), std::cos(angle), 0.0f};
    // Removes the part of u along the axis to make the rows perpendicular. If u is parallel to the
    // axis nothing is left, so y and then z are tried instead.
    D3Vector r1 = sub(u, D3Vector{n.x * dot(u, n), n.y * dot(u, n), n.z * dot(u, n)});
    if (length(r1) < 1e-7f) r1 = sub(D3Vector{0, 1, 0}, D3Vector{n.x * n.y, n.y * n.y, n.z * n.y});
    if (length(r1) < 1e-7f) r1 = sub(D3Vector{0, 0, 1}, D3Vector{n.x * n.z, n.y * n.z, n.z * n.z});
    if (length(r1) < 1e-7f) {
        d3_MatrixIdentity(m);
        return;
    }
    d3_VecNormalize(&r1);
    D3Vector r0 = cross(r1, n);
    m->m[0][0] = r0.x, m->m[0][1] = r0.y, m->m[0][2] = r0.z, m->m[0][3] = 0.0f;
    m->m[1][0] = r1.x, m->m[1][1] = r1.y, m->m[1][2] = r1.z, m->m[1][3] = 0.0f;
    m->m[2][0] = n.x, m->m[2][1] = n.y, m->m[2][2] = n.z, m->m[2][3] = 0.0f;
    m->m[3][3] = 1.0f;
}

void d3_VecLerp(const D3Vector* a, const D3Vector* b, float t, D3Vector* out)
{
    *out = {a->x + (b->x - a->x) * t, a->y + (b->y - a->y) * t, a->z + (b->z - a->z) * t};
}

// Angle from a to b in the xz plane, with y ignored, between -2 pi and 0. From +z to +x it is
// -pi/2, from +x to +z it is -3 pi/2.
float d3_VecAngle(const D3Vector* a, const D3Vector* b)
{
    D3Vector u = {a->x, 0.0f, a->z}, v = {b->x, 0.0f, b->z};
    d3_VecNormalize(&u);
    d3_VecNormalize(&v);
    D3Vector nv = {-v.x, 0.0f, -v.z};
    // Equal and opposite directions are settled first, because there the sign of k is mere
    // rounding noise and could turn 0 into nearly -2 pi.
    if (d3_VecEqual(&u, &v, 1e-7f)) return 0.0f;
    if (d3_VecEqual(&u, &nv, 1e-7f)) return -D3_PI;
    float d = u.x * v.x + u.z * v.z;
    // Rounding can push the product of two unit vectors past 1.
    if (d > 1.0f) d = 1.0f;
    if (d < -1.0f) d = -1.0f;
    float k = v.x * u.z - u.x * v.z;
    if (k > 0.0f) return -std::acos(d);
    return std::acos(d) - D3_TWO_PI;
}

float d3_VecAngleWrapped(const D3Vector* a, const D3Vector* b)
{
    float r = d3_VecAngle(a, b);
    // Brings the result into -pi up to, but not including, pi: -3 pi/2 becomes pi/2.
    if (r < -D3_PI) r += D3_TWO_PI;
    return r;
}

void d3_AngleWrapNearest(const D3Vector* a, const D3Vector* b, D3Vector* outA, D3Vector* outB)
{
    const float* pa = &a->x;
    const float* pb = &b->x;
    float ra[3], rb[3];
    for (int i = 0; i < 3; i++) {
        float ob = std::fmod(pb[i], D3_TWO_PI);
        float oa = std::fmod(pa[i], D3_TWO_PI);
        float dist = std::fabs(oa - ob);
        // Moves a by a full turn when that brings it nearer to b. In degrees, 350 and 10 become
        // -10 and 10, so blending covers 20 degrees instead of 340.
        if (std::fabs(oa + D3_TWO_PI - ob) < dist)
            oa += D3_TWO_PI;
        else if (std::fabs(oa - D3_TWO_PI - ob) < dist)
            oa -= D3_TWO_PI;
        ra[i] = oa;
        rb[i] = ob;
    }
    *outA = {ra[0], ra[1], ra[2]};
    *outB = {rb[0], rb[1], rb[2]};
}

// Gives p0 at t = 0 and p1 at t = 1, with m0 and m1 as the slopes there. Halfway it is the mean of
// p0 and p1 plus an eighth of m0 - m1.
float d3_Hermite(float p0, float p1, float m0, float m1, float t)
{
    float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p0 + (3 * t2 - 2 * t3) * p1 + (t3 - 2 * t2 + t) * m0 +
           (t3 - t2) * m1;
}

// The tolerance applies to each axis separately and includes the limit, so the full distance may
// be larger.
int d3_VecEqual(const D3Vector* a, const D3Vector* b, float tolerance)
{
    return std::fabs(b->x - a->x) <= tolerance && std::fabs(b->y - a->y) <= tolerance &&
           std::fabs(b->z - a->z) <= tolerance;
}

void d3_VecNormalize(D3Vector* v)
{
    float l = length(*v);
    // A zero vector stays zero instead of being divided by 0. Callers that need a direction must
    // test for it.
    if (l == 0.0f) {
        *v = {0.0f, 0.0f, 0.0f};
        return;
    }
    *v = {v->x / l, v->y / l, v->z / l};
}

// The point order sets the side: (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, 1), and swapping the
// last two reverses it. Points on one line give a zero vector.
void d3_TriangleNormal(const D3Vector* p0, const D3Vector* p1, const D3Vector* p2, D3Vector* out)
{
    *out = cross(sub(*p1, *p0), sub(*p2, *p0));
    d3_VecNormalize(out);
}
