// The .oam and .baf readers. Counts are checked against the bytes left
// before anything is allocated; a file that does not hold what it declares
// is refused whole.
#include "units/d3/d3_animfile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/memory.h"
#include "base/timebase.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_meshfile.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_stock.h"

namespace {

// Reads two animation formats from memory into heap structures: keyframes bound to one scene
// object, and streams of per-frame vertex offsets packed to one byte per axis. The public loaders
// at the end fetch the whole file, hand the bytes to a parser and free them afterwards, so results
// hold copies and never point into the file. The stream parser first collects all frames in
// temporary vectors through a cursor with a sticky error flag, and only then allocates and fills
// the result. Refusals return null, most of them with a message naming the path.
void report(const char* function, const char* what, const char* path)
{
    char msg[768];
    std::snprintf(msg, sizeof msg, "%s: %s (%s)", function, what, path ? path : "");
    err_Message(msg);
}

// ---- .oam

D3ObjAnim* readOam(const uint8_t* data, size_t size, D3SceneObject* o, int play, const char* path)
{
    const char* fn = "d3_LoadObjectAnim";
    // The size test comes first so that the four magic bytes are read only when they exist.
    if (size < 4 || by_GetU32(data) != D3_OAM_MAGIC) {
        report(fn, "not an object animation file, refused", path);
        return nullptr;
    }
    // The fixed header is 20 bytes, and this check also keeps size - 20 below from wrapping
    // around.
    if (size < 20) {
        report(fn, "file too short, refused", path);
        return nullptr;
    }
    const int32_t n = by_GetI32(data + 4);
    const int32_t flags = by_GetI32(data + 8);
    const int32_t k = by_GetI32(data + 12);
    const int32_t element = by_GetI32(data + 16);
    // The copy loop steps through the file by sizeof(D3ObjKey), so a file written with another key
    // size would be read out of step.
    if (element != int32_t(sizeof(D3ObjKey))) {
        report(fn, "key array of another element size, refused", path);
        return nullptr;
    }
    // The negative test must run before the cast, since a negative k would turn into a huge
    // unsigned count. The product is taken in 64 bits so it cannot wrap and slip past the
    // comparison.
    if (k < 0 || uint64_t(k) * sizeof(D3ObjKey) > size - 20) {
        report(fn, "key array beyond the end of the file, refused", path);
        return nullptr;
    }
    if (k != n) err_Message("d3_LoadObjectAnim: Wrong number of KeyFrames in saved array!");
    // Only keys that were read are used.
    const int32_t count = n < k ? n : k;
    // The last key takes its duration from the one before it, so two keys are the least that work.
    // A negative n also ends here, because count is the smaller of n and k.
    if (count < 2) {
        report(fn, "fewer than two keys, refused", path);
        return nullptr;
    }
    auto* a = static_cast<D3ObjAnim*>(m_alloc_debug(sizeof(D3ObjAnim), "d3_io:ObjAnim"));
    if (!a) return nullptr;
    a->keys = static_cast<D3ObjKey*>(m_alloc_debug(sizeof(D3ObjKey) * size_t(count), "d3_io:ObjAnimKeys"));
    if (!a->keys) {
        m_free(a);
        return nullptr;
    }
    const uint8_t* p = data + 20;
    for (int i = 0; i < count; i++, p += sizeof(D3ObjKey)) {
        D3ObjKey& key = a->keys[i];
        // The duration, then 21 words of floats and reserved words, each little-endian.
        key.duration = by_GetI32(p);
        // Word 0 of a key is the duration, so float w lands at byte 4 + 4 * w; the last one, w =
        // 20, fills bytes 84 to 87.
        auto* out = reinterpret_cast<uint8_t*>(&key);
        for (int w = 0; w < 21; w++) {
            const float f = by_GetF32(p + 4 + 4 * w);
            std::memcpy(out + 4 + 4 * w, &f, 4);
        }
        // The loop above also wrote the file's contents into the reserved words, so they are
        // cleared after it, not before.
        key.reserved0 = key.reserved1 = key.reserved2 = 0;
    }
    a->count = count;
    // The ended flag is stripped so that an animation saved after it had finished does not load as
    // already over.
    a->playFlags = flags & ~D3AF_ENDED;
    a->state = play ? D3OS_ACTIVE : 0;
    a->speed = 1.0f;
    a->carry = 0.0f;
    // The object's placement at load time is stored as the base, so the object must be positioned
    // before its animation is loaded.
    a->basePosition = o->position;
    a->baseRotation = o->rotation;
    // The last key has no successor to run towards and repeats the previous duration. This happens
    // before the scaling below, so both values are multiplied exactly once.
    a->keys[count - 1].duration = a->keys[count - 2].duration;
    for (int i = 0; i < count; i++) {
        // Durations are tripled in 64 bits and then clamped to 1..0x7fffffff: 40 becomes 120, 0
        // becomes 1, and 800000000 is held at the maximum instead of overflowing.
        int64_t d = int64_t(a->keys[i].duration) * 3;
        if (d < 1) d = 1;
        if (d > 0x7fffffff) d = 0x7fffffff;
        a->keys[i].duration = int32_t(d);
    }
    // Started last, once keys, scaled durations and base placement are all in place.
    d3_ObjAnimStart(a);
    return a;
}

// ---- .baf

struct Reader {
    D3ChunkReader r;
    // Set by any read past the end and never cleared, so callers can make several reads and test
    // it once afterwards.
    bool bad = false;

    int code() { return d3io_ReadChunkCode(&r); }
    // Looks at the next chunk code and puts the position back, which lets optional chunks be
    // tested without consuming them.
    int peek()
    {
        const size_t at = r.pos;
        const int c = code();
        r.pos = at;
        return c;
    }
    // The subtraction is unsigned and relies on pos never exceeding size; the failing reads
    // therefore move pos to size at most.
    bool has(size_t n) const { return r.size - r.pos >= n; }
    size_t left() const { return r.size - r.pos; }
    int32_t i32()
    {
        if (!has(4)) {
            bad = true;
            // Jumping to the end makes later reads fail too, instead of picking up leftover bytes
            // as values.
            r.pos = r.size;
            return 0;
        }
        const int32_t v = by_GetI32(r.data + r.pos);
        r.pos += 4;
        return v;
    }
    uint8_t u8()
    {
        if (!has(1)) {
            bad = true;
            return 0;
        }
        return r.data[r.pos++];
    }
    D3Vector vec()
    {
        if (!has(12)) {
            bad = true;
            r.pos = r.size;
            return {0.0f, 0.0f, 0.0f};
        }
        const uint8_t* p = r.data + r.pos;
        r.pos += 12;
        return {by_GetF32(p), by_GetF32(p + 4), by_GetF32(p + 8)};
    }
    // Copies at most n - 1 characters but consumes input up to the terminator, so an overlong name
    // is cut while the cursor stays in step. An empty string leaves out untouched, so the caller
    // passes a zeroed buffer.
    void text(char* out, size_t n)
    {
        size_t k = 0;
        while (has(1)) {
            const char c = char(r.data[r.pos++]);
            if (!c) return;
            if (k + 1 < n) out[k++] = c;
            out[k] = 0;
        }
        bad = true;     // no terminator before the end
    }
    bool skip(uint64_t n)
    {
        if (n > left()) {
            bad = true;
            r.pos = r.size;
            return false;
        }
        r.pos += size_t(n);
        return true;
    }
};

// One frame as read, before anything is made relative to frame 0. The points are x, y, z triples
// of all parts in a row, and poses holds two vectors for each of up to four dummies.
struct FrameRead {
    int32_t stamp = 0;
    std::vector<float> points;
    D3Vector root = {0, 0, 0}, rootRotation = {0, 0, 0};
    D3Vector poses[4][2] = {};
};

// The frame array holds the pointers to the quantised blocks, so those are freed before the array
// itself.
void freeFrames(D3AnimStream* s)
{
    if (!s) return;
    if (s->frames) {
        for (int i = 0; i < s->frameCount; i++) m_free(s->frames[i].quantised);
        m_free(s->frames);
    }
    m_free(s);
}

D3AnimStream* readBaf(const uint8_t* data, size_t size, const char* streamName, int continuousRoot, const char* path)
{
    const char* fn = "d3_LoadBinaryAnimStream";
    Reader in;
    in.r = {data, size, 0, 0};
    if (!in.skip(4) || in.code() != 48) return nullptr;     // not a stream: null, nothing said
    in.i32();
    int32_t n = 0, dummies = 0, parts = 1, fixedVertices = -1, loopStart = 0, loopEnd = -1;
    bool withVertices = true, withFaces = false, loopEndGiven = false;
    // Header chunks may come in any order, and a repeated one overrides the earlier value. The
    // first unknown code ends the loop and, being only peeked at, stays for the frame loop.
    for (bool header = true; header && !in.bad;) {
        switch (in.peek()) {
        case 1: {
            in.code();
            // The unsigned cast makes a negative version larger than the limit, so it is refused
            // as well.
            const uint32_t version = uint32_t(in.i32());
            if (version > D3_BAF_MAX_VERSION) return nullptr;
            break;
        }
        case 35: in.code(); n = in.i32(); break;
        case 51: in.code(); withVertices = in.u8() != 0; break;
        case 36: in.code(); withFaces = in.u8() != 0; break;
        case 55: in.code(); dummies = in.i32(); break;
        case 54: in.code(); parts = in.i32(); break;
        case 52: in.code(); fixedVertices = in.i32(); break;
        case 53: in.code(); in.i32(); break;
        case 41: in.code(); loopStart = in.i32(); break;
        case 42: in.code(); loopEnd = in.i32(); loopEndGiven = true; break;
        default: header = false; break;
        }
    }
    if (in.bad) {
        report(fn, "the file ends inside its header, refused", path);
        return nullptr;
    }
    // Durations come from the gap between neighbouring frames, and the last frame copies the one
    // before it, so one frame is not enough.
    if (n < 2) {
        report(fn, n < 1 ? "no frames, refused" : "a stream of one frame, refused", path);
        return nullptr;
    }
    if (parts < 0 || (withVertices && parts < 1) || dummies < 0) {
        report(fn, "negative counts, refused", path);
        return nullptr;
    }
    // Every frame holds at least its parts' vertex counts (5 bytes each) or one code.
    const uint64_t minimum = withVertices ? uint64_t(parts) * 5 : 1;
    // Bounds n before a vector of n frames is created. With 10 frames of 2 parts, at least 100
    // bytes must remain; a fixed count of 100 vertices would raise that to 12000.
    if (uint64_t(n) * minimum > in.left() || (fixedVertices > 0 && withVertices &&
                                               uint64_t(fixedVertices) * 12 * uint64_t(n) > in.left())) {
        report(fn, "frame or vertex counts beyond the data, refused", path);
        return nullptr;
    }
    // Only four dummies fit the stream; the rest are still parsed below so the cursor moves past
    // them.
    const int kept = dummies < 4 ? dummies : 4;
    char names[4][64] = {};
    std::vector<FrameRead> frames(static_cast<size_t>(n));
    // -1 means the count is not known yet and will be taken from the first frame.
    int32_t vertexCount = fixedVertices > 0 ? fixedVertices : (withVertices ? -1 : 0);
    for (int f = 0; f < n && !in.bad; f++) {
        FrameRead& fr = frames[size_t(f)];
        int32_t total = 0;
        for (int p = 0; p < parts && !in.bad; p++) {
            // A stamp may precede every part; the last one read counts for the frame, and a frame
            // without one keeps 0.
            if (in.peek() == 24) {
                in.code();
                fr.stamp = in.i32();
            }
            int32_t c = 0;
            if (withVertices) {
                if (in.code() != 25) {
                    report(fn, "a frame part without its vertex count, refused", path);
                    return nullptr;
                }
                c = in.i32();
                // Checked before the points are stored, so a false count cannot cause an insertion
                // larger than the remaining data accounts for.
                if (c < 0 || uint64_t(c) * 12 > in.left()) {
                    report(fn, "vertex count beyond the data, refused", path);
                    return nullptr;
                }
                total += c;
            }
            // Without vertices c is 0, so the chunk code is consumed but no points are read.
            if (in.peek() == 33) {
                in.code();
                for (int v = 0; v < c && !in.bad; v++) {
                    const D3Vector x = in.vec();
                    fr.points.insert(fr.points.end(), {x.x, x.y, x.z});
                }
                const int end = in.peek();
                if (end == 40) in.code();
                else err_Message("Expected EXP_DONE in d3_LoadBinaryAnimStream(): ReadVertices");
            } else if (withVertices) {
                // A part that gives a count but no vertex data is filled with zeros, which keeps
                // points at three floats per counted vertex.
                fr.points.insert(fr.points.end(), size_t(c) * 3, 0.0f);
            }
            if (withFaces && in.peek() == 26) {
                in.code();
                const int32_t faces = in.i32();
                if (faces < 0) {
                    report(fn, "negative face count, refused", path);
                    return nullptr;
                }
                if (in.peek() == 34) {
                    in.code();
                    // Face data is not kept; each face is passed over as 24 bytes.
                    in.skip(uint64_t(faces) * 24);
                }
                if (in.peek() == 40) in.code();
                else err_Message("Expected EXP_DONE in d3_LoadBinaryAnimStream(): ReadUVFaces");
            }
        }
        if (in.peek() == 49) {
            in.code();
            fr.root = in.vec();
            fr.rootRotation = in.vec();
        }
        for (int d = 0; d < dummies && !in.bad; d++) {
            char name[64] = {};
            if (in.peek() == 56) {
                in.code();
                in.text(name, sizeof name);
                // A name given again in a later frame replaces the earlier one.
                if (d < 4) std::memcpy(names[d], name, sizeof name);
            }
            if (in.peek() == 57) {
                in.code();
                const D3Vector x = in.vec();
                if (d < 4) fr.poses[d][0] = x;
            }
            if (in.peek() == 58) {
                in.code();
                const D3Vector x = in.vec();
                if (d < 4) fr.poses[d][1] = x;
            }
        }
        // Leaves before the vertex checks, so a cut-off file is reported as such and not as a
        // frame with too few vertices.
        if (in.bad) break;
        if (withVertices) {
            // The first frame settles the count when the header gave none. A later frame with more
            // vertices is kept and its surplus ignored, while one with fewer is refused, because
            // the finishing loops index vertexCount points in every frame.
            if (vertexCount < 0) {
                vertexCount = total;
            } else if (fixedVertices <= 0 && total != vertexCount) {
                err_Message("Inconsistent number of vertices in d3_LoadBinaryAnimStream()");
            }
            if (total < vertexCount) {
                report(fn, "a frame with fewer vertices than the stream, refused", path);
                return nullptr;
            }
        }
    }
    if (in.bad) {
        report(fn, "the file ends inside its frames, refused", path);
        return nullptr;
    }
    // This optional chunk carries two vectors that are read only to get past them.
    if (in.peek() == 50) {
        in.code();
        in.vec();
        in.vec();
    }
    if (in.code() != 47) err_Message("Expected EXP_EOCHUNK in d3_LoadBinaryAnimStream(): EndOfFrameLoop");
    if (vertexCount < 0) vertexCount = 0;

    // Finishing: loops, durations, roots relative to frame 0, offsets from frame 0's pose.
    if (!loopEndGiven) loopEnd = n - 1;
    // Swapped first, then clamped to 0..n - 1: with 10 frames, start 12 and end 3 become 3 and 12,
    // then 3 and 9.
    if (loopEnd < loopStart) std::swap(loopStart, loopEnd);
    loopStart = loopStart < 0 ? 0 : (loopStart > n - 1 ? n - 1 : loopStart);
    loopEnd = loopEnd < 0 ? 0 : (loopEnd > n - 1 ? n - 1 : loopEnd);

    auto* s = static_cast<D3AnimStream*>(
        m_alloc_debug(sizeof(D3AnimStream), "d3_io_b:d3_LoadBinaryAnimation(tp_veranimstream)"));
    if (!s) return nullptr;
    s->frames = static_cast<D3AnimFrame*>(m_alloc_debug(
        sizeof(D3AnimFrame) * size_t(n), "d3_io_b:d3_LoadBinaryAnimation(tp_veranimstream->framedata)"));
    if (!s->frames) {
        m_free(s);
        return nullptr;
    }
    std::snprintf(s->name, sizeof s->name, "%s", streamName ? streamName : "");
    s->frameCount = n;
    s->vertexCount = vertexCount;
    s->pointCount = kept;
    std::memcpy(s->points, names, sizeof s->points);
    s->loopStart = loopStart;
    s->loopEnd = loopEnd;
    s->continuousRoot = continuousRoot ? 1 : 0;
    const size_t vn = size_t(vertexCount);
    const FrameRead& f0 = frames[0];
    for (int f = 0; f < n; f++) {
        const FrameRead& fr = frames[size_t(f)];
        D3AnimFrame& out = s->frames[f];
        out.stamp = fr.stamp;
        // A frame lasts until the next stamp. Stamps 0, 10, 25 give 10 and 15, the last frame
        // repeats 15, and the tripling below makes them 30, 45, 45.
        const int32_t step = f + 1 < n ? frames[size_t(f) + 1].stamp - fr.stamp : 0;
        out.duration = step;
        out.rootPosition = f == 0 ? D3Vector{0, 0, 0}
                                  : D3Vector{fr.root.x - f0.root.x, fr.root.y - f0.root.y, fr.root.z - f0.root.z};
        out.rootRotation = f == 0 ? D3Vector{0, 0, 0}
                                  : D3Vector{fr.rootRotation.x - f0.rootRotation.x, fr.rootRotation.y - f0.rootRotation.y,
                                             fr.rootRotation.z - f0.rootRotation.z};
        for (int d = 0; d < kept; d++) {
            out.pointPoses[d][0] = fr.poses[d][0];
            out.pointPoses[d][1] = fr.poses[d][1];
        }
    }
    // Must come before the loop below, which scales each duration in place.
    s->frames[n - 1].duration = s->frames[n - 2].duration;
    bool failed = false;
    // One scratch buffer serves all frames, since every pass overwrites all of its entries.
    std::vector<float> off(vn * 3);
    for (int f = 0; f < n && !failed; f++) {
        const FrameRead& fr = frames[size_t(f)];
        D3AnimFrame& out = s->frames[f];
        const D3Vector r = out.rootPosition;
        for (size_t v = 0; v < vn; v++)
            for (int a = 0; a < 3; a++) {
                const size_t i = v * 3 + size_t(a);
                off[i] = f == 0 ? 0.0f : fr.points[i] - f0.points[i];
                // With a continuous root the root's travel since frame 0 is taken out of the
                // vertices. A vertex going from x = 2 to 7 while the root moves 4 keeps an offset
                // of 1.
                if (continuousRoot) off[i] -= a == 0 ? r.x : (a == 1 ? r.y : r.z);
            }
        if (continuousRoot)
            for (int d = 0; d < kept; d++) {
                // Dummy positions lose the same root travel, so they stay in line with the
                // vertices; the second vector of each pose is left as read.
                D3Vector& p = out.pointPoses[d][0];
                p = {p.x - r.x, p.y - r.y, p.z - r.z};
            }
        float lo[3] = {1e10f, 1e10f, 1e10f}, hi[3] = {-1e10f, -1e10f, -1e10f};
        for (size_t v = 0; v < vn; v++)
            for (int a = 0; a < 3; a++) {
                lo[a] = std::fmin(lo[a], off[v * 3 + size_t(a)]);
                hi[a] = std::fmax(hi[a], off[v * 3 + size_t(a)]);
            }
        for (int a = 0; a < 3; a++) {
            // Without vertices the bounds would still hold their starting values of plus and minus
            // 1e10.
            if (vn == 0) lo[a] = hi[a] = 0.0f;
            out.offset[a] = lo[a];
            // The factor is about 1/255, so a byte q stands for offset + q * step. With bounds -1
            // and 4, an offset of 1.5 gives 127.5, is stored as 127 and stands for about 1.49.
            out.step[a] = (hi[a] - lo[a]) * 0.003921569f;
        }
        int64_t d = int64_t(out.duration) * 3;
        out.duration = int32_t(d < 1 ? 1 : (d > 0x7fffffff ? 0x7fffffff : d));
        if (vn == 0) continue;
        out.quantised = static_cast<uint8_t*>(
            m_alloc_debug(vn * 3, "d3_io_b:d3_LoadBinaryAnimation(tp_veranimstream->framedata->wpoints)"));
        if (!out.quantised) {
            failed = true;
            break;
        }
        for (size_t v = 0; v < vn; v++)
            for (int a = 0; a < 3; a++) {
                const float range = hi[a] - lo[a];
                // An axis without extent quantises to 0 (no 0 / 0).
                float q = range > 0.0f ? (off[v * 3 + size_t(a)] - lo[a]) * 255.0f / range : 0.0f;
                // Written as a negated comparison so that NaN also becomes 0; converting NaN to an
                // integer type is undefined.
                if (!(q >= 0.0f)) q = 0.0f;
                if (q > 255.0f) q = 255.0f;
                out.quantised[v * 3 + size_t(a)] = uint8_t(q);
            }
    }
    if (failed) {
        freeFrames(s);
        return nullptr;
    }
    return s;
}

}  // namespace

// Replaces the object's animation. The old one is released and timeWord set before the name, type
// and file are checked, so a failed load does not bring the old animation back.
D3ObjAnim* d3_LoadObjectAnim(const char* name, D3SceneObject* object, int play)
{
    if (!object) return nullptr;
    d3_FreeObjectAnim(object);
    // The mask keeps the low 31 bits, so the stored time is never negative.
    object->timeWord = int32_t(tb_Tick.load() & 0x7fffffffu);
    if (!name || (object->type != D3_MESH && object->type != D3_CAMERA)) return nullptr;
    const char* found = d3io_FindFile(name, ".oam");
    if (!found) return nullptr;
    char path[512];
    std::snprintf(path, sizeof path, "%s", found);
    size_t size = 0;
    uint8_t* data = d3io_ReadWholeFile(path, &size, "d3_io:ObjAnimFile");
    if (!data) return nullptr;
    D3ObjAnim* a = readOam(data, size, object, play, path);
    m_free(data);
    // The object takes hold of the animation here; the returned pointer refers to that same block
    // and is not a second copy.
    if (a) object->anim = a;
    return a;
}

// Loads a stream without looking it up or adding it to the shared list, so the result is the
// caller's to keep or append.
D3AnimStream* d3_LoadBinaryAnimStream(const char* path, const char* streamName, int continuousRoot)
{
    if (!path) return nullptr;
    size_t size = 0;
    uint8_t* data = d3io_ReadWholeFile(path, &size, "d3_io_b:d3_LoadBinaryAnimation(file)");
    if (!data) return nullptr;
    D3AnimStream* s = readBaf(data, size, streamName, continuousRoot, path);
    m_free(data);
    return s;
}

D3AnimStream* d3_LoadAnimStream(const char* path, const char* streamName, int continuousRoot)
{
    // A stream already known by this name is returned as it is; path and continuousRoot then have
    // no effect.
    if (D3AnimStream* s = d3_FindAnimStream(streamName)) return s;
    if (!path) return nullptr;
    char full[512];
    // snprintf returns the length it needed, so a path that would have been cut is refused rather
    // than opened under a shortened name.
    if (std::snprintf(full, sizeof full, "animations/%s", path) >= int(sizeof full)) return nullptr;
    D3AnimStream* s = d3_LoadBinaryAnimStream(full, streamName, continuousRoot);
    // Only a successful load is appended, so a failed one is tried again on the next call.
    if (s) d3_AppendAnimStream(s);
    return s;
}
