// Picking objects and texture points in the active camera's view.
#include "units/d3/d3_pick.h"

#include <cmath>
#include <vector>

#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

namespace {

// Answers two questions about a screen point: which object's projected sphere covers it, and which
// texture coordinate shows there; the second can also be asked in reverse. Every entry point needs
// d3_ActiveCamera except the two sphere helpers, and projections take their scales and centre from
// d3_View. A query fills a record on the stack, hands it to d3_ForEachObject with a small
// callback, and reads the result out after the walk. The object query keeps the nearest candidate
// per type. The texture queries gather four extreme screen corners, each with its u, v and view
// position, and interpolate between them.
struct Candidate {
    D3SceneObject* object;
    float distance;
};

// best is indexed by object type, 0 to 8, so pickOne must reject other types before it touches the
// array. The offsets are the view centre minus the cursor; adding a projected position gives the
// distance from the cursor in pixels.
struct PickRecord {
    Candidate best[9];
    D3SceneObject* camera;
    int32_t filter;
    float offsetX, offsetY;
};

// With a horizontal scale of 500, a sphere at (1, 0, 10) of radius 0.5 has a screen radius of 500
// * 0.1 * 0.5 = 25 pixels and projects 50 right of the centre. A cursor 40 right of the centre at
// the same height gives dx = 10, so the sphere is hit with q = 100.
int8_t pickOne(D3SceneObject* o, void* user)
{
    auto* p = static_cast<PickRecord*>(user);
    if (p->filter != 0 && !(o->ownerState & p->filter)) return 1;
    if (o->type < 0 || o->type > 8) return 1;
    if (o->type == D3_MESH && !o->draw) return 1;
    // The culled bit counts only when the object's matrix belongs to this camera; a result left by
    // another camera's view must not hide it here.
    if (o->draw && (o->draw->outcode & D3O_CULLED) && o->draw->matrixCamera == p->camera) return 1;
    D3Vector c;
    float radius;
    if (!d3_GetObjectSphere(o, p->camera, &c, &radius)) return 1;
    // Behind the viewer there is no place on the screen.
    if (!(c.z > 0.0f)) return 1;
    const float w = 1.0f / c.z;
    const D3View& v = d3_View;
    const float screenRadius = v.horizontalScale * w * radius;
    const float dx = v.horizontalScale * w * c.x + p->offsetX;
    const float dy = v.verticalScale * w * c.y + p->offsetY;
    const float q = dx * dx + dy * dy;
    Candidate& best = p->best[o->type];
    // Distances are compared squared, and the root is taken only for a candidate that already
    // beats the best one of its type.
    if (q < best.distance && std::sqrt(q) < screenRadius) best = {o, q};
    return 1;
}

struct Corner {
    int32_t sx, sy;
    float u, v;
    D3Vector view;
};

inline D3Vector sub(const D3Vector& a, const D3Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float dot(const D3Vector& a, const D3Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3Vector cross(const D3Vector& a, const D3Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Shared by the whole walk, so the corners are extremes over every mesh visited, not per object.
// The caller must seed them before the walk starts.
struct TexturePick {
    const D3TextureEntry* texture;
    Corner corners[4];          // top-left, top-right, bottom-left, bottom-right
    bool found;
};

// A material matches through the stock's texture or through the instance's own texture in the same
// slot. The first match wins, so later materials with the same texture are not considered; -1
// means the mesh does not show it.
int materialOf(const D3MeshInstance* inst, const D3TextureEntry* t)
{
    const D3StockMesh* s = inst->stock;
    for (int m = 0; m < s->materialCount; m++) {
        if (s->textures && s->textures[m] == t) return m;
        if (inst->textures && inst->textures[m] == t) return m;
    }
    return -1;
}

void collectCorners(D3SceneObject* o, TexturePick* pick)
{
    D3MeshInstance* inst = o->chosen;
    if (!o->draw || !inst || !inst->stock) return;
    D3StockMesh* s = inst->stock;
    const int material = materialOf(inst, pick->texture);
    if (material < 0 || !s->faceUVs || !s->faceMaterials || s->faceCount <= 0) return;
    // The relative matrix must be current for the active camera before any vertex goes through it
    // below.
    d3_UpdateObjectMatrix(o, d3_ActiveCamera, 0);
    const D3Matrix& rel = o->draw->relative;
    // Positions in the instance's own space, and the index array that goes with them.
    std::vector<D3Vector> local;
    const uint16_t* indices = nullptr;
    int count = 0;
    // An animated mesh has to be measured in its present pose, so its vertices are blended into a
    // scratch buffer of 32 bytes each with the position in the first three floats. These follow
    // the expanded numbering and need expandedIndices; the stock positions go with the plain index
    // array.
    if (inst->animated && (s->flags & D3IO_ANIMATED) && s->expandedIndices && s->expandedCount > 0) {
        std::vector<uint8_t> buffer(size_t(s->expandedCount) * 32);
        d3_BlendAnimVertices(inst, s->vertexRepeat, buffer.data(), nullptr);
        count = s->expandedCount;
        local.resize(size_t(count));
        for (int i = 0; i < count; i++) {
            const float* f = reinterpret_cast<const float*>(buffer.data() + size_t(i) * 32);
            local[size_t(i)] = {f[0], f[1], f[2]};
        }
        indices = s->expandedIndices;
    } else if (s->positions && s->indices) {
        count = s->vertexCount;
        local.resize(size_t(count));
        for (int i = 0; i < count; i++) local[size_t(i)] = {s->positions[i * 3], s->positions[i * 3 + 1], s->positions[i * 3 + 2]};
        indices = s->indices;
    }
    if (!indices) return;
    const D3View& v = d3_View;
    for (int k = 0; k < s->faceCount; k++) {
        if (s->faceMaterials[k] != material) continue;
        for (int c = 0; c < 3; c++) {
            const int i = indices[k * 3 + c];
            if (i >= count) continue;
            D3Vector p;
            d3_TransformPoint(&local[size_t(i)], &rel, &p);
            // A vertex at or behind the viewer has no screen position, and dividing by its z would
            // mirror it or fail.
            if (!(p.z > 0.0f)) continue;
            const int32_t sx = int32_t(v.centreX + v.horizontalScale * p.x / p.z);
            const int32_t sy = int32_t(v.centreY + v.verticalScale * p.y / p.z);
            const Corner corner = {sx, sy, s->faceUVs[k * 6 + c * 2], s->faceUVs[k * 6 + c * 2 + 1], p};
            Corner* q = pick->corners;
            // The sums and differences of the screen coordinates rank the diagonals: the smallest
            // sx + sy is top-left, the largest sx - sy top-right. Of (100, 50) and (300, 50), the
            // first has the smaller sum (150 against 350) and the second the larger difference
            // (250 against 50). Ties keep the earlier vertex.
            if (sx + sy < q[0].sx + q[0].sy) q[0] = corner;
            if (sx - sy > q[1].sx - q[1].sy) q[1] = corner;
            if (sy - sx > q[2].sy - q[2].sx) q[2] = corner;
            if (sx + sy > q[3].sx + q[3].sy) q[3] = corner;
            pick->found = true;
        }
    }
}

int8_t textureOne(D3SceneObject* o, void* user)
{
    collectCorners(o, static_cast<TexturePick*>(user));
    return 1;
}

// X = P - alpha a - beta b on the plane of a and b, solved in the projection that
// drops the plane normal's largest axis, so that no component of a or b divides.
bool solve(const D3Vector& a, const D3Vector& b, const D3Vector& c, const D3Vector& n, float* alpha, float* beta)
{
    // c is P - X, so this solves c = alpha a + beta b by Cramer's rule on two axes. The
    // determinant equals the normal's dropped component, up to sign, so dropping the largest one
    // gives the biggest divisor. It is zero only when a and b span no plane.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int i = 0, j = 1;
    if (ax >= ay && ax >= az) {
        i = 1;
        j = 2;
    } else if (ay >= az) {
        i = 0;
        j = 2;
    }
    const float A[3] = {a.x, a.y, a.z}, B[3] = {b.x, b.y, b.z}, C[3] = {c.x, c.y, c.z};
    const float det = A[i] * B[j] - A[j] * B[i];
    if (!(std::fabs(det) > 0.0f)) return false;
    *alpha = (C[i] * B[j] - C[j] * B[i]) / det;
    *beta = (A[i] * C[j] - A[j] * C[i]) / det;
    return true;
}

// The ray through the cursor meets the triangle (p; p - a, p - b).
bool hit(const D3Vector& p, const D3Vector& a, const D3Vector& b, const D3Vector& ray, float* alpha, float* beta)
{
    // The ray starts at the camera, the origin of view space, so the plane is met at t = n.p /
    // n.ray. A tiny n.ray means the ray runs along the plane or the triangle has no area. Whether
    // alpha and beta lie inside the triangle is left to the caller.
    const D3Vector n = cross(a, b);
    const float nr = dot(n, ray);
    if (!(std::fabs(nr) > 1e-7f)) return false;
    const float t = dot(n, p) / nr;
    const D3Vector x = {ray.x * t, ray.y * t, ray.z * t};
    return solve(a, b, sub(p, x), n, alpha, beta);
}

}  // namespace

void d3_CornerSphere(const D3MeshInstance* inst, D3Vector* centre, float* radius)
{
    D3Vector c = {0, 0, 0};
    for (const D3Vector& p : inst->corners) {
        c.x += p.x / 8.0f;
        c.y += p.y / 8.0f;
        c.z += p.z / 8.0f;
    }
    float r = 0.0f;
    for (const D3Vector& p : inst->corners) {
        const D3Vector d = sub(p, c);
        r = std::fmax(r, std::sqrt(dot(d, d)));
    }
    *centre = c;
    *radius = r;
}

int d3_GetObjectSphere(D3SceneObject* o, D3SceneObject* camera, D3Vector* centre, float* radius)
{
    if (!o || (!centre && !radius)) return 0;
    // A point object has no mesh or box: its position goes from the parent's space to the
    // camera's, and its stored radius is used unscaled.
    if (o->type == D3_POINT) {
        D3Vector c;
        d3_ParentToCamera(o, camera, &o->position, &c);
        if (centre) *centre = c;
        if (radius) *radius = o->radius;
        return 1;
    }
    D3MeshInstance* inst = o->chosen;
    if (!o->draw || !inst || !inst->stock) return 0;
    // The box is built with the relative matrix, so the matrix is updated first and the corners
    // come out in the camera's space. A stock mesh may supply its own box function.
    d3_UpdateObjectMatrix(o, camera, 0);
    D3StockMesh* s = inst->stock;
    D3MeshInstance* boxed = s->worldBox ? s->worldBox(o, inst, &o->draw->relative)
                                        : d3_GetWorldBox(o, inst, &o->draw->relative);
    if (!boxed) return 0;
    D3Vector c;
    float r;
    d3_CornerSphere(inst, &c, &r);
    if (centre) *centre = c;
    if (radius) *radius = r;
    return 1;
}

D3SceneObject* d3_PickObject(int32_t x, int32_t y, uint32_t mask, int32_t ownerFilter)
{
    if (!d3_ActiveCamera) return nullptr;
    PickRecord p;
    for (Candidate& c : p.best) c = {nullptr, 1e10f};
    p.camera = d3_ActiveCamera;
    p.filter = ownerFilter;
    p.offsetX = d3_View.centreX - float(x);
    p.offsetY = d3_View.centreY - float(y);
    d3_ForEachObject(nullptr, nullptr, mask, pickOne, &p);
    D3SceneObject* best = nullptr;
    float distance = 1e10f;
    // Comparing the nine per-type winners gives the nearest object overall; on an equal distance
    // the lower type number stays.
    for (const Candidate& c : p.best)
        if (c.object && c.distance < distance) {
            best = c.object;
            distance = c.distance;
        }
    return best;
}

int d3_PickTexturePoint(int32_t x, int32_t y, D3SceneObject* root, D3TextureEntry* texture, float* u, float* v)
{
    if (!texture || !u || !v || !d3_ActiveCamera) return 0;
    TexturePick pick;
    pick.texture = texture;
    pick.found = false;
    const int32_t w = int32_t(d3_View.screenWidth), h = int32_t(d3_View.screenHeight);
    // Each corner is seeded at the opposite end of the screen, so a vertex within the screen can
    // replace it.
    pick.corners[0] = {w - 1, h - 1, 0, 0, {}};
    pick.corners[1] = {0, h - 1, 0, 0, {}};
    pick.corners[2] = {w - 1, 0, 0, 0, {}};
    pick.corners[3] = {0, 0, 0, 0, {}};
    if (root) {
        // Only the root's subtree: its following siblings stay out of the walk.
        D3SceneObject* next = root->next;
        root->next = nullptr;
        d3_ForEachObject(nullptr, root, D3M_MESH | D3M_ONLY, textureOne, &pick);
        // Put back straight after the walk, with no return in between; otherwise the root's
        // siblings would drop out of the object list.
        root->next = next;
    }
    else d3_ForEachObject(nullptr, nullptr, D3M_MESH, textureOne, &pick);
    if (!pick.found) return 0;
    Corner* q = pick.corners;
    // Coordinates are counted from the smallest u and v, so a tile running from 2 to 3 is treated
    // as 0 to 1. rv is also flipped: the smallest v gives 1.
    float minU = q[0].u, minV = q[0].v;
    for (const Corner& c : pick.corners) {
        minU = std::fmin(minU, c.u);
        minV = std::fmin(minV, c.v);
    }
    float ru[4], rv[4];
    for (int i = 0; i < 4; i++) {
        ru[i] = q[i].u - minU;
        rv[i] = 1.0f - (q[i].v - minV);
    }
    // The texture's corners are told apart by coordinates, not by screen place, so a turned or
    // mirrored face still works. For a full tile P is (ru 0, rv 1), Q is (1, 1) and R is (0, 0),
    // which leaves (1, 0) for S. If two roles fall on one corner there is no usable quad.
    int P = 0, Q = 0, R = 0;
    for (int i = 1; i < 4; i++) {
        if (std::fabs(rv[i]) - std::fabs(ru[i]) > std::fabs(rv[P]) - std::fabs(ru[P])) P = i;
        if (std::fabs(ru[i]) + std::fabs(rv[i]) > std::fabs(ru[Q]) + std::fabs(rv[Q])) Q = i;
        if (std::fabs(ru[i]) + std::fabs(rv[i]) < std::fabs(ru[R]) + std::fabs(rv[R])) R = i;
    }
    if (P == Q || P == R || Q == R) return 0;
    int S = 0;
    while (S == P || S == Q || S == R) S++;
    // The view ray through the cursor, in the engine's projection (x and y scaled alike).
    const D3Vector ray = {float(x) - d3_View.centreX, -(float(y) - d3_View.centreY), d3_View.horizontalScale};
    const D3Vector& p = q[P].view;
    const D3Vector& qq = q[Q].view;
    const D3Vector& r = q[R].view;
    const D3Vector& s = q[S].view;
    float alpha = 0.0f, beta = 0.0f;
    if (!hit(p, sub(p, qq), sub(p, r), ray, &alpha, &beta)) return 0;
    bool second = false;
    // P, Q and R cover half of the quad. A sum above 1 lies beyond the edge from Q to R, so the
    // other half is tried from S, with R and Q as its neighbours.
    if (alpha + beta > 1.0f) {
        second = true;
        if (!hit(s, sub(s, r), sub(s, qq), ray, &alpha, &beta)) return 0;
    }
    if (!(alpha >= 0.0f && alpha <= 1.0f && beta >= 0.0f && beta <= 1.0f)) return 0;
    const float uP = std::fabs(ru[P]), uQ = std::fabs(ru[Q]);
    const float vP = std::fabs(rv[P]), vR = std::fabs(rv[R]);
    // In the first triangle alpha runs from P to Q and beta from P to R. From S both run
    // backwards, hence the 1 - alpha and 1 - beta: on a full tile alpha 0.3 and beta 0.4 give u =
    // 0.7 and v = 0.6.
    if (!second) {
        *u = uP + alpha * (uQ - uP);
        *v = 1.0f - (vP + beta * (vR - vP));
    } else {
        *u = uP + (1.0f - alpha) * (uQ - uP);
        *v = 1.0f - (vP + (1.0f - beta) * (vR - vP));
    }
    return 1;
}

int d3_TexturePointToScreen(D3TextureEntry* texture, float u, float v, int32_t* x, int32_t* y)
{
    if (!texture || !x || !y || !d3_ActiveCamera) return 0;
    TexturePick pick;
    pick.texture = texture;
    pick.found = false;
    const int32_t w = int32_t(d3_View.screenWidth), h = int32_t(d3_View.screenHeight);
    pick.corners[0] = {w - 1, h - 1, 0, 0, {}};
    pick.corners[1] = {0, h - 1, 0, 0, {}};
    pick.corners[2] = {w - 1, 0, 0, 0, {}};
    pick.corners[3] = {0, 0, 0, 0, {}};
    d3_ForEachObject(nullptr, nullptr, D3M_MESH, textureOne, &pick);
    if (!pick.found) return 0;
    // The corner nearest each of the texture's corners (counted from the smallest u
    // and v, as the pick counts them), then the point between them.
    float minU = pick.corners[0].u, minV = pick.corners[0].v;
    for (const Corner& c : pick.corners) {
        minU = std::fmin(minU, c.u);
        minV = std::fmin(minV, c.v);
    }
    // Indexed by u end, then v end. Each entry takes the gathered corner with the smallest summed
    // u and v difference, so one corner may serve two entries.
    const Corner* at[2][2] = {};
    for (int cu = 0; cu < 2; cu++)
        for (int cv = 0; cv < 2; cv++) {
            float best = 1e9f;
            for (const Corner& c : pick.corners) {
                const float d = std::fabs(c.u - minU - float(cu)) + std::fabs(c.v - minV - float(cv));
                if (d < best) {
                    best = d;
                    at[cu][cv] = &c;
                }
            }
        }
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    // Interpolates along the top and bottom edges by u, then between them by v, in screen space
    // without perspective. A top edge from x 100 to 300 and a bottom one from 100 to 500 give 150
    // and 200 at u = 0.25, and 175 at v = 0.5.
    const float top = lerp(float(at[0][0]->sx), float(at[1][0]->sx), u), bottom = lerp(float(at[0][1]->sx), float(at[1][1]->sx), u);
    const float topY = lerp(float(at[0][0]->sy), float(at[1][0]->sy), u), bottomY = lerp(float(at[0][1]->sy), float(at[1][1]->sy), u);
    *x = int32_t(std::lround(lerp(top, bottom, v)));
    *y = int32_t(std::lround(lerp(topY, bottomY, v)));
    return 1;
}
