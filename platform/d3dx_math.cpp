// Matrix, vector and plane helpers (row-vector convention).
#include "platform/d3dx.h"

#include <cmath>

// Builds and combines 4x4 matrices, 3D vectors and planes for code that multiplies a row vector on
// the left of a matrix, so translation sits in row 3 and the left factor of a product acts first.
// Results go through the output pointer, which is also returned so that calls can be nested; a
// singular inverse and a line parallel to a plane return null instead. Most builders start from
// the identity and overwrite only the cells they need. Vectors and planes of zero length normalise
// to zeros, which keeps NaNs out of the functions built on them.
D8Matrix* dx_MatrixIdentity(D8Matrix* o) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) o->m[i][j] = i == j ? 1.0f : 0.0f;
    return o;
}

// The product is gathered in a local and copied at the end, so o may be the same matrix as a or b.
// dx_MatrixRotationYawPitchRoll depends on this.
D8Matrix* dx_MatrixMultiply(D8Matrix* o, const D8Matrix* a, const D8Matrix* b) {
    D8Matrix r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *o = r;
    return o;
}

// Row operations turn the left half of a 4x8 array into the identity, which leaves the inverse in
// the right half. The input is copied first, so o may be mm. A singular matrix returns null, sets
// the determinant to 0 and leaves o untouched.
D8Matrix* dx_MatrixInverse(D8Matrix* o, float* det, const D8Matrix* mm) {
    // Gauss-Jordan with partial pivoting, in double.
    double a[4][8];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            a[i][j] = mm->m[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    double d = 1.0;
    for (int c = 0; c < 4; c++) {
        int p = c;
        // Taking the largest remaining entry of the column as pivot limits rounding error and
        // avoids dividing by a zero that a row swap can move away.
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        if (std::fabs(a[p][c]) < 1e-30) {
            if (det) *det = 0.0f;
            return nullptr;
        }
        if (p != c) {
            for (int j = 0; j < 8; j++) std::swap(a[p][j], a[c][j]);
            // Each row swap flips the sign of the determinant; the pivots multiplied in below
            // supply its size.
            d = -d;
        }
        double piv = a[c][c];
        d *= piv;
        for (int j = 0; j < 8; j++) a[c][j] /= piv;
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed afterwards.
        for (int r = 0; r < 4; r++) {
            if (r == c) continue;
            double f = a[r][c];
            if (f == 0.0) continue;
            for (int j = 0; j < 8; j++) a[r][j] -= f * a[c][j];
        }
    }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) o->m[i][j] = (float)a[i][j + 4];
    if (det) *det = (float)d;
    return o;
}

D8Matrix* dx_MatrixTranspose(D8Matrix* o, const D8Matrix* m) {
    D8Matrix r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) r.m[i][j] = m->m[j][i];
    *o = r;
    return o;
}

D8Matrix* dx_MatrixTranslation(D8Matrix* o, float x, float y, float z) {
    dx_MatrixIdentity(o);
    o->m[3][0] = x;
    o->m[3][1] = y;
    o->m[3][2] = z;
    return o;
}

D8Matrix* dx_MatrixScaling(D8Matrix* o, float x, float y, float z) {
    dx_MatrixIdentity(o);
    o->m[0][0] = x;
    o->m[1][1] = y;
    o->m[2][2] = z;
    return o;
}

// A positive angle turns +y towards +z: at 90 degrees row 1 becomes (0, 0, 1), which is where the
// vector (0, 1, 0) lands.
D8Matrix* dx_MatrixRotationX(D8Matrix* o, float a) {
    float c = std::cos(a), s = std::sin(a);
    dx_MatrixIdentity(o);
    o->m[1][1] = c; o->m[1][2] = s;
    o->m[2][1] = -s; o->m[2][2] = c;
    return o;
}

D8Matrix* dx_MatrixRotationY(D8Matrix* o, float a) {
    float c = std::cos(a), s = std::sin(a);
    dx_MatrixIdentity(o);
    o->m[0][0] = c; o->m[0][2] = -s;
    o->m[2][0] = s; o->m[2][2] = c;
    return o;
}

D8Matrix* dx_MatrixRotationZ(D8Matrix* o, float a) {
    float c = std::cos(a), s = std::sin(a);
    dx_MatrixIdentity(o);
    o->m[0][0] = c; o->m[0][1] = s;
    o->m[1][0] = -s; o->m[1][1] = c;
    return o;
}

// The axis is normalised here, so its length doesn't matter, but it must not be zero: the terms
// that make this a rotation would vanish and leave cos a on the diagonal.
D8Matrix* dx_MatrixRotationAxis(D8Matrix* o, const D8Vec3* axis, float a) {
    D8Vec3 n;
    dx_Vec3Normalize(&n, axis);
    float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    dx_MatrixIdentity(o);
    o->m[0][0] = t * n.x * n.x + c;
    o->m[0][1] = t * n.x * n.y + s * n.z;
    o->m[0][2] = t * n.x * n.z - s * n.y;
    o->m[1][0] = t * n.x * n.y - s * n.z;
    o->m[1][1] = t * n.y * n.y + c;
    o->m[1][2] = t * n.y * n.z + s * n.x;
    o->m[2][0] = t * n.x * n.z + s * n.y;
    o->m[2][1] = t * n.y * n.z - s * n.x;
    o->m[2][2] = t * n.z * n.z + c;
    return o;
}

// Roll about z, then pitch about x, then yaw about y.
D8Matrix* dx_MatrixRotationYawPitchRoll(D8Matrix* o, float yaw, float pitch, float roll) {
    D8Matrix z, x, y;
    dx_MatrixRotationZ(&z, roll);
    dx_MatrixRotationX(&x, pitch);
    dx_MatrixRotationY(&y, yaw);
    // With row vectors the leftmost factor acts first, hence z, then x, then y. Swapping the
    // factors gives a different orientation.
    dx_MatrixMultiply(o, &z, &x);
    return dx_MatrixMultiply(o, o, &y);
}

// Depth zn maps to 0 and zf to 1 after the divide by w, and w receives the view-space z through
// m[2][3]. With zn = 1 and zf = 101, m[2][2] is 1.01 and m[3][2] is -1.01, so z = 101 gives 101 /
// 101 = 1. zn and zf must differ, and aspect must not be 0.
D8Matrix* dx_MatrixPerspectiveFovLH(D8Matrix* o, float fovy, float aspect, float zn, float zf) {
    float ys = 1.0f / std::tan(fovy * 0.5f);
    float xs = ys / aspect;
    for (auto& r : o->m)
        for (float& v : r) v = 0.0f;
    o->m[0][0] = xs;
    o->m[1][1] = ys;
    o->m[2][2] = zf / (zf - zn);
    o->m[2][3] = 1.0f;
    o->m[3][2] = -zn * zf / (zf - zn);
    return o;
}

D8Matrix* dx_MatrixOrthoLH(D8Matrix* o, float w, float h, float zn, float zf) {
    dx_MatrixIdentity(o);
    o->m[0][0] = 2.0f / w;
    o->m[1][1] = 2.0f / h;
    o->m[2][2] = 1.0f / (zf - zn);
    o->m[3][2] = zn / (zn - zf);
    return o;
}

// Maps l..r and b..t to -1..1 and zn..zf to 0..1. With l = 0 and r = 640 the scale is 2/640 and
// the offset -1, so x = 320 lands on 0. Passing b greater than t flips y, as for coordinates that
// grow downwards.
D8Matrix* dx_MatrixOrthoOffCenterLH(D8Matrix* o, float l, float r, float b, float t, float zn, float zf) {
    dx_MatrixIdentity(o);
    o->m[0][0] = 2.0f / (r - l);
    o->m[1][1] = 2.0f / (t - b);
    o->m[2][2] = 1.0f / (zf - zn);
    o->m[3][0] = (l + r) / (l - r);
    o->m[3][1] = (t + b) / (b - t);
    o->m[3][2] = zn / (zn - zf);
    return o;
}

// The camera axes go into the columns, which is the transpose and so the inverse of the camera's
// rotation; row 3 then moves the eye to the origin. For an eye at (0, 0, -5) looking at the
// origin, m[3][2] is 5, so the origin ends up 5 units ahead.
D8Matrix* dx_MatrixLookAtLH(D8Matrix* o, const D8Vec3* eye, const D8Vec3* at, const D8Vec3* up) {
    D8Vec3 z = {at->x - eye->x, at->y - eye->y, at->z - eye->z}, x, y;
    dx_Vec3Normalize(&z, &z);
    // up needs no unit length and need not be perpendicular to the view, but it must not be
    // parallel to it: the cross product would be zero, and x and y with it.
    dx_Vec3Cross(&x, up, &z);
    dx_Vec3Normalize(&x, &x);
    dx_Vec3Cross(&y, &z, &x);
    dx_MatrixIdentity(o);
    o->m[0][0] = x.x; o->m[1][0] = x.y; o->m[2][0] = x.z;
    o->m[0][1] = y.x; o->m[1][1] = y.y; o->m[2][1] = y.z;
    o->m[0][2] = z.x; o->m[1][2] = z.y; o->m[2][2] = z.z;
    o->m[3][0] = -dx_Vec3Dot(&x, eye);
    o->m[3][1] = -dx_Vec3Dot(&y, eye);
    o->m[3][2] = -dx_Vec3Dot(&z, eye);
    return o;
}

// The formula needs a unit normal, so the plane is normalised first. For the plane y = 2, stored
// as (0, 1, 0, -2), m[1][1] is -1 and m[3][1] is 4, which takes y = 5 to -1.
D8Matrix* dx_MatrixReflect(D8Matrix* o, const D8Plane* plane) {
    D8Plane p;
    dx_PlaneNormalize(&p, plane);
    float n[3] = {p.a, p.b, p.c};
    dx_MatrixIdentity(o);
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) o->m[i][j] = (i == j ? 1.0f : 0.0f) - 2.0f * n[i] * n[j];
        o->m[3][i] = -2.0f * p.d * n[i];
    }
    return o;
}

float dx_Vec3Length(const D8Vec3* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }
float dx_Vec3Dot(const D8Vec3* a, const D8Vec3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

D8Vec3* dx_Vec3Cross(D8Vec3* o, const D8Vec3* a, const D8Vec3* b) {
    D8Vec3 r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *o = r;
    return o;
}

D8Vec3* dx_Vec3Normalize(D8Vec3* o, const D8Vec3* v) {
    float l = dx_Vec3Length(v);
    if (l == 0.0f) *o = {0, 0, 0};
    else *o = {v->x / l, v->y / l, v->z / l};
    return o;
}

D8Vec4* dx_Vec3Transform(D8Vec4* o, const D8Vec3* v, const D8Matrix* m) {
    D8Vec4 r;
    r.x = v->x * m->m[0][0] + v->y * m->m[1][0] + v->z * m->m[2][0] + m->m[3][0];
    r.y = v->x * m->m[0][1] + v->y * m->m[1][1] + v->z * m->m[2][1] + m->m[3][1];
    r.z = v->x * m->m[0][2] + v->y * m->m[1][2] + v->z * m->m[2][2] + m->m[3][2];
    r.w = v->x * m->m[0][3] + v->y * m->m[1][3] + v->z * m->m[2][3] + m->m[3][3];
    *o = r;
    return o;
}

// Divides by w to return from homogeneous coordinates, as a perspective matrix requires. When w is
// 0 the divisor becomes 1, so x, y and z come back undivided.
D8Vec3* dx_Vec3TransformCoord(D8Vec3* o, const D8Vec3* v, const D8Matrix* m) {
    D8Vec4 r;
    dx_Vec3Transform(&r, v, m);
    float w = r.w != 0.0f ? r.w : 1.0f;
    *o = {r.x / w, r.y / w, r.z / w};
    return o;
}

// Row 3 is left out, so translation has no effect on a direction. The result isn't normalised
// again, and scaling in m changes its length.
D8Vec3* dx_Vec3TransformNormal(D8Vec3* o, const D8Vec3* v, const D8Matrix* m) {
    D8Vec3 r = {v->x * m->m[0][0] + v->y * m->m[1][0] + v->z * m->m[2][0],
                v->x * m->m[0][1] + v->y * m->m[1][1] + v->z * m->m[2][1],
                v->x * m->m[0][2] + v->y * m->m[1][2] + v->z * m->m[2][2]};
    *o = r;
    return o;
}

D8Plane* dx_PlaneFromPointNormal(D8Plane* o, const D8Vec3* p, const D8Vec3* n) {
    *o = {n->x, n->y, n->z, -dx_Vec3Dot(p, n)};
    return o;
}

// The normal follows (p2 - p1) x (p3 - p1), so the order of the points picks the side it faces:
// (0,0,0), (1,0,0), (0,1,0) gives +z. Points on one line give an all-zero plane.
D8Plane* dx_PlaneFromPoints(D8Plane* o, const D8Vec3* p1, const D8Vec3* p2, const D8Vec3* p3) {
    D8Vec3 e1 = {p2->x - p1->x, p2->y - p1->y, p2->z - p1->z};
    D8Vec3 e2 = {p3->x - p1->x, p3->y - p1->y, p3->z - p1->z};
    D8Vec3 n;
    dx_Vec3Cross(&n, &e1, &e2);
    dx_Vec3Normalize(&n, &n);
    return dx_PlaneFromPointNormal(o, p1, &n);
}

D8Plane* dx_PlaneNormalize(D8Plane* o, const D8Plane* p) {
    float l = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
    if (l == 0.0f) *o = {0, 0, 0, 0};
    else *o = {p->a / l, p->b / l, p->c / l, p->d / l};
    return o;
}

// Multiplies the plane as a row vector by m exactly as passed. To carry a plane along with points
// transformed by M, pass the transpose of M's inverse.
D8Plane* dx_PlaneTransform(D8Plane* o, const D8Plane* p, const D8Matrix* m) {
    D8Plane r;
    r.a = p->a * m->m[0][0] + p->b * m->m[1][0] + p->c * m->m[2][0] + p->d * m->m[3][0];
    r.b = p->a * m->m[0][1] + p->b * m->m[1][1] + p->c * m->m[2][1] + p->d * m->m[3][1];
    r.c = p->a * m->m[0][2] + p->b * m->m[1][2] + p->c * m->m[2][2] + p->d * m->m[3][2];
    r.d = p->a * m->m[0][3] + p->b * m->m[1][3] + p->c * m->m[2][3] + p->d * m->m[3][3];
    *o = r;
    return o;
}

float dx_PlaneDotCoord(const D8Plane* p, const D8Vec3* v) { return p->a * v->x + p->b * v->y + p->c * v->z + p->d; }
float dx_PlaneDotNormal(const D8Plane* p, const D8Vec3* v) { return p->a * v->x + p->b * v->y + p->c * v->z; }

// Treats a and b as two points on an endless line, so the hit may lie outside the segment between
// them. With the plane y = 0, a.y = 4 and b.y = 2, den is -2 and t is 2, beyond b. The plane
// needn't be normalised, since its scale cancels in t. A parallel line returns null and leaves o
// unwritten.
D8Vec3* dx_PlaneIntersectLine(D8Vec3* o, const D8Plane* p, const D8Vec3* a, const D8Vec3* b) {
    D8Vec3 d = {b->x - a->x, b->y - a->y, b->z - a->z};
    float den = dx_PlaneDotNormal(p, &d);
    if (den == 0.0f) return nullptr;
    float t = -dx_PlaneDotCoord(p, a) / den;
    *o = {a->x + t * d.x, a->y + t * d.y, a->z + t * d.z};
    return o;
}
