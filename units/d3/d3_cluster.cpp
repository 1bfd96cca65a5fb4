/*
 * Sorts the mesh objects flagged for clustering into a tree of boxes over x and z, so that one box
 * test can reject many of them. d3_ClusterCreate collects the members through d3_ForEachObject and
 * build splits them; d3_ClusterCull then writes the frame number into classFrame of each member of
 * a rejected box. Node boxes are written at build time, so a member that moves later keeps its old
 * place in the tree until d3_ClusterAdd builds again. Links hold plain object pointers that
 * culling follows, so an object must be taken out before its record is freed.
 */
#include "units/d3/d3_cluster.h"

#include <cstring>

#include "base/memory.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

namespace {

MPool* nodePool;
MPool* linkPool;

// Zeroed, which gives a leaf with no members and null children; threshold, depth and mask stay 0
// in all nodes but the root.
D3Cluster* newNode()
{
    auto* n = static_cast<D3Cluster*>(m_PoolAlloc(&nodePool, sizeof(D3Cluster), 64));
    if (n) std::memset(n, 0, sizeof *n);
    return n;
}

bool appendMember(D3Cluster* n, D3SceneObject* o)
{
    auto* l = static_cast<D3ClusterLink*>(m_PoolAlloc(&linkPool, sizeof(D3ClusterLink), 128));
    if (!l) return false;
    l->object = o;
    l->next = nullptr;
    if (n->last)
        n->last->next = l;
    else
        n->first = l;
    n->last = l;
    n->count++;
    return true;
}

bool qualifies(const D3SceneObject* o)
{
    return o->draw && o->draw->lod[0].stock && (o->flagsD & D3D_CLUSTER);
}

bool isMember(const D3Cluster* n, const D3SceneObject* o)
{
    for (const D3ClusterLink* l = n->first; l; l = l->next)
        if (l->object == o) return true;
    return false;
}

struct Collect {
    D3Cluster* node;
};

// The membership test keeps an object from being linked twice when d3_ClusterAdd visits it again.
// The result 1 lets the traversal go on into the children.
int8_t collectOne(D3SceneObject* o, void* user)
{
    D3Cluster* n = static_cast<Collect*>(user)->node;
    if (qualifies(o) && !isMember(n, o)) appendMember(n, o);
    return 1;
}

// The member's world box into its draw data; an empty box when it has none.
void computeWorldBox(D3SceneObject* o)
{
    D3DrawData* d = o->draw;
    if (!(o->flagsC & D3C_WORLDOK)) {
        d3_GetRelativeMatrix(o, nullptr, 0, &d->world);
        o->flagsC |= D3C_WORLDOK;
    }
    // The box starts inside out, and stays so without an instance; build reads boxMin.x > boxMax.x
    // as "no box" and leaves the member out.
    d->boxMin = {1e10f, 1e10f, 1e10f};
    d->boxMax = {-1e10f, -1e10f, -1e10f};
    D3MeshInstance* inst = d3_GetWorldBox(o, &d->lod[0], &d->world);
    if (!inst) return;
    for (const D3Vector& c : inst->corners) {
        if (c.x < d->boxMin.x) d->boxMin.x = c.x;
        if (c.y < d->boxMin.y) d->boxMin.y = c.y;
        if (c.z < d->boxMin.z) d->boxMin.z = c.z;
        if (c.x > d->boxMax.x) d->boxMax.x = c.x;
        if (c.y > d->boxMax.y) d->boxMax.y = c.y;
        if (c.z > d->boxMax.z) d->boxMax.z = c.z;
    }
}

void freeChildren(D3Cluster* n)
{
    for (D3Cluster*& c : n->children) {
        d3_ClusterFree(c);
        c = nullptr;
    }
}

// Fits the node's box round its members, then shares them among up to four children and repeats on
// those. The limits are read from root because the children do not carry them.
void build(D3Cluster* n, int depth, const D3Cluster* root)
{
    if (n->count > 0) {
        n->boxMin = {1e10f, 1e10f, 1e10f};
        n->boxMax = {-1e10f, -1e10f, -1e10f};
        for (D3ClusterLink* l = n->first; l; l = l->next) {
            // A member whose mesh was freed (replaced by a missing one) has no box.
            D3DrawData* d = l->object->draw;
            if (!d) continue;
            // The world boxes are computed once, at the root; deeper levels hold the same objects
            // and reuse them.
            if (depth == 1) computeWorldBox(l->object);
            if (d->boxMin.x > d->boxMax.x) continue;
            // The node takes the members' full boxes, not the quarter it was cut from. A member
            // that reaches over a border is therefore inside the box of each child holding it, and
            // a rejected child can mark it without harm.
            if (d->boxMin.x < n->boxMin.x) n->boxMin.x = d->boxMin.x;
            if (d->boxMin.y < n->boxMin.y) n->boxMin.y = d->boxMin.y;
            if (d->boxMin.z < n->boxMin.z) n->boxMin.z = d->boxMin.z;
            if (d->boxMax.x > n->boxMax.x) n->boxMax.x = d->boxMax.x;
            if (d->boxMax.y > n->boxMax.y) n->boxMax.y = d->boxMax.y;
            if (d->boxMax.z > n->boxMax.z) n->boxMax.z = d->boxMax.z;
        }
    }
    if (depth >= root->depth || n->count <= root->threshold) return;
    const float hx = (n->boxMax.x - n->boxMin.x) * 0.5f, hz = (n->boxMax.z - n->boxMin.z) * 0.5f;
    const float x0 = n->boxMin.x, x1 = n->boxMax.x, z0 = n->boxMin.z, z1 = n->boxMax.z;
    // Each row is min x, max x, min z, max z. A box from x -100 to 300 has hx 200, so the quarters
    // meet at x 100.
    const float q[4][4] = {{x0, x0 + hx, z0, z0 + hz}, {x0 + hx, x1, z0, z0 + hz},
                           {x0 + hx, x1, z0 + hz, z1}, {x0, x0 + hx, z0 + hz, z1}};
    for (int i = 0; i < 4; i++) {
        D3Cluster* c = nullptr;
        for (D3ClusterLink* l = n->first; l; l = l->next) {
            const D3DrawData* d = l->object->draw;
            if (!d || d->boxMin.x > d->boxMax.x) continue;
            // Touching counts as overlap, so a member can go to several children: with the border
            // at x 100, one from 90 to 120 joins both sides.
            if (d->boxMin.x > q[i][1] || d->boxMax.x < q[i][0] || d->boxMin.z > q[i][3] || d->boxMax.z < q[i][2])
                continue;
            // A child is made when its first member turns up, so an empty quarter stays null.
            if (!c && !(c = newNode())) break;
            appendMember(c, l->object);
        }
        n->children[i] = c;
    }
    // Children with equal counts are dropped and the node stays a leaf. Five members that each
    // touch all four quarters give 5, 5, 5, 5 and the split would gain nothing; a single child is
    // dropped the same way.
    int same = -1;
    bool differ = false;
    for (D3Cluster* c : n->children) {
        if (!c) continue;
        if (same < 0)
            same = c->count;
        else if (c->count != same)
            differ = true;
    }
    if (!differ) {
        freeChildren(n);
        return;
    }
    for (D3Cluster* c : n->children)
        if (c) build(c, depth + 1, root);
}

// Takes o out of n and, where it was a member, out of n's children.
void removeFrom(D3Cluster* n, D3SceneObject* o)
{
    D3ClusterLink* prev = nullptr;
    D3ClusterLink* l = n->first;
    while (l && l->object != o) {
        prev = l;
        l = l->next;
    }
    // A child's members are a subset of its parent's, so a miss here ends the search for the whole
    // branch.
    if (!l) return;
    if (prev)
        prev->next = l->next;
    else
        n->first = l->next;
    if (n->last == l) n->last = prev;
    n->count--;
    m_PoolFree(&linkPool, l);
    for (D3Cluster*& c : n->children) {
        if (!c) continue;
        removeFrom(c, o);
        // An emptied child goes at once. The remaining boxes are not shrunk; they merely reject
        // less often.
        if (c->count == 0) {
            d3_ClusterFree(c);
            c = nullptr;
        }
    }
}

struct Removal {
    D3Cluster* root;
};

int8_t removeOne(D3SceneObject* o, void* user)
{
    removeFrom(static_cast<Removal*>(user)->root, o);
    o->flagsD &= ~D3D_CLUSTER;
    return 1;
}

}  // namespace

D3Cluster* d3_ClusterCreate(D3SceneObject* root, uint32_t mask, int threshold, int depth)
{
    D3Cluster* n = newNode();
    if (!n) return nullptr;
    n->mask = mask;
    n->threshold = threshold;
    n->depth = depth;
    Collect c = {n};
    // With a root object D3M_ONLY holds the walk to its subtree; without it the walk would run on
    // to the following siblings.
    d3_ForEachObject(nullptr, root, root ? (mask | D3M_ONLY) : mask, collectOne, &c);
    if (n->count == 0) {
        d3_ClusterFree(n);
        return nullptr;
    }
    build(n, 1, n);
    // Clears marks from earlier culling, so that no member starts out rejected.
    for (D3ClusterLink* l = n->first; l; l = l->next)
        if (l->object->draw) l->object->draw->classFrame = -1;
    return n;
}

void d3_ClusterAdd(D3SceneObject* object, D3Cluster* cluster)
{
    if (!cluster || !object) return;
    // build overwrites the child pointers or leaves them as they are, so old children must be gone
    // first or they would leak or stay out of date.
    freeChildren(cluster);
    Collect c = {cluster};
    d3_ForEachObject(nullptr, object, cluster->mask | D3M_ONLY, collectOne, &c);
    build(cluster, 1, cluster);
}

void d3_ClusterRemove(D3SceneObject* object, D3Cluster* cluster)
{
    if (!cluster || !object) return;
    Removal r = {cluster};
    // Hidden objects are visited too, so one that was hidden after it was collected still loses
    // its link.
    d3_ForEachObject(nullptr, object, cluster->mask | D3M_HIDDEN | D3M_ONLY, removeOne, &r);
}

void d3_ClusterCull(D3Cluster* n, D3SceneObject* camera, uint32_t frame)
{
    if (!n || !camera) return;
    D3Vector c[8];
    for (int i = 0; i < 8; i++) {
        // The bits of i choose the corner: i = 5 takes max x, min y and max z. Corners are made
        // relative to the camera before its matrix turns them.
        const D3Vector p = {((i & 1) ? n->boxMax.x : n->boxMin.x) - camera->position.x,
                            ((i & 2) ? n->boxMax.y : n->boxMin.y) - camera->position.y,
                            ((i & 4) ? n->boxMax.z : n->boxMin.z) - camera->position.z};
        d3_RotateVector(&p, &camera->matrix, &c[i]);
    }
    const uint8_t code = d3_ClassifyBox(c, nullptr, nullptr);
    if (code & D3O_CULLED) {
        // Members keep their link while their mesh is replaced; one without draw data has nothing to mark.
        for (D3ClusterLink* l = n->first; l; l = l->next)
            if (D3DrawData* d = l->object->draw) d->classFrame = int32_t(frame);
    } else if (code & D3O_ALLPLANES) {
        // The children are tested only when the code has one of the plane bits; otherwise their
        // members are left unmarked.
        for (D3Cluster* child : n->children) d3_ClusterCull(child, camera, frame);
    }
}

void d3_ClusterFree(D3Cluster* n)
{
    if (!n) return;
    freeChildren(n);
    for (D3ClusterLink* l = n->first; l;) {
        D3ClusterLink* next = l->next;
        m_PoolFree(&linkPool, l);
        l = next;
    }
    m_PoolFree(&nodePool, n);
}
