/*
 * Turns in-memory scenes, object trees and floors into byte streams laid out as a chosen version
 * number demands. Each entry point that returns bytes fills one ByteWriter in file order and
 * returns its buffer, so the order of the write calls is the format itself. The version is handed
 * down to the helpers, where thresholds decide which fields appear. Objects go through record,
 * which writes a body and then recurses into children and later siblings. Counts and sizes are
 * written as given, so a caller can make them disagree with the data.
 */
#include "tools/writers/scene_writer.h"

#include "platform/bytes.h"

namespace {

void vec(ByteWriter& w, const float* v)
{
    for (int i = 0; i < 3; i++) w.f32(v[i]);
}

// Versions below 980156583 get nothing at all, not even a zero count, so events set on an object
// or scene silently vanish there.
void events(ByteWriter& w, const std::vector<std::pair<std::string, std::string>>& list, int32_t v)
{
    if (v < 980156583) return;
    w.i32(int32_t(list.size()));
    for (const auto& e : list) {
        w.text(e.first);
        w.text(e.second);
    }
}

// Number of light presets a version stores, shared by the scene header and the light bodies so
// that both agree. For example 980156583 gives 6 and 980156576 gives none.
int presets(int32_t v)
{
    if (v >= 980156602) return 7;
    if (v >= 980156581) return 6;
    if (v >= 980156577) return 4;
    return 0;
}

// Shared by meshes and by the types that have nothing else to store. The byte before the extra
// vectors tells whether they follow.
void groupPart(ByteWriter& w, const SwObject& o, int32_t v)
{
    vec(w, o.position);
    vec(w, o.rotation);
    w.u8(o.extras ? 1 : 0);
    if (o.extras) {
        vec(w, o.extra1);
        vec(w, o.extra2);
    }
    // All ten pairs go out without a count, 60 floats in total, even when they are left at zero.
    if (v >= 980156591)
        for (const auto& pair : o.pairs) {
            vec(w, pair[0]);
            vec(w, pair[1]);
        }
}

void body(ByteWriter& w, const SwObject& o, int32_t v)
{
    w.text(o.name);
    if (v >= 980156594) w.i32(o.ownerId);
    if (v >= 980156587) w.i32(o.ownerKind);
    w.i32(o.type);
    if (v >= 980156582) w.u8(o.hidden ? 1 : 0);
    // The type part by the type as the reader will see it.
    int t = o.type;
    // Only the layout choice is translated; the type written above stays as the caller stored it.
    // Below 980156582 a stored 2 takes the plain group layout, a stored 3 or 4 the mesh layout,
    // and a 9 becomes 2.
    if (v < 980156582) t = t == 2 ? 3 : (t == 3 || t == 4) ? 4 : t > 8 ? 2 : t;
    // A type outside 0 to 8 ends the body after the common fields; record still writes the child
    // and sibling flags behind it.
    if (t < 0 || t > 8) return;
    if (t == 0) {
        if (v >= 980156576) w.u8(o.extras ? 1 : 0);
        w.f32(o.radius);
        vec(w, o.position);
        vec(w, o.extra1);
        vec(w, o.extra2);
    } else if (t == 1 || t == 4) {
        w.u8(0);
        w.u8(1);
        if (v >= 980156429) w.u8(o.castsShadow ? 1 : 0);
        if (v >= 980156582) {
            // flagsC is spread over separate bytes: the low two bits together, then bits 2, 3 and
            // 4 one by one. 0x16 gives 2, 1, 0, 1 in the newest versions and only 2, 1 before
            // 980156596.
            w.u8(o.flagsC & 3);
            w.u8((o.flagsC >> 2) & 1);
            if (v >= 980156596) w.u8((o.flagsC >> 3) & 1);
            if (v >= 980156601) w.u8((o.flagsC >> 4) & 1);
        }
        w.i32(0);
        w.i32(int32_t(o.meshes.size()));
        // The count above is the full number of names in either case, but from here on just the
        // first name follows it.
        if (v >= 980156580) {
            if (!o.meshes.empty()) w.text(o.meshes[0]);
        } else {
            for (const std::string& m : o.meshes) w.text(m);
            if (v == 980156579) w.u8(0);
        }
        groupPart(w, o, v);
    } else if (t == 2 || t == 3) {
        groupPart(w, o, v);
    } else {
        const SwLightSlot& s = o.light;
        w.u8(1);
        if (v >= 980156584) {
            if (v >= 980156585) w.u8(0);
            w.f32(s.radius);
            w.f32(s.intensity);
            w.f32(s.falloff);
            vec(w, s.colour);
            // The current light takes its place and angles from the object, while the presets
            // below take theirs from the light slot.
            vec(w, o.position);
            vec(w, o.rotation);
            if (v >= 980156588) {
                w.f32(s.factor);
                w.i32(s.integer);
            }
            for (int i = 0; i < presets(v); i++) {
                // The preset's index is added to the radius so that a reader mixing up presets
                // shows it: a radius of 100 is stored as 100, 101, 102 and so on.
                w.f32(s.radius + float(i));
                w.f32(s.intensity);
                w.f32(s.falloff);
                vec(w, s.colour);
                vec(w, s.position);
                vec(w, s.rotation);
                if (v >= 980156588) {
                    w.f32(s.factor);
                    w.i32(s.integer);
                }
            }
        } else {
            w.f32(s.radius);
            w.f32(s.intensity);
            if (v >= 980156428) w.f32(s.falloff);
            vec(w, s.colour);
            vec(w, o.position);
            // The older light layout has no rotations, and its presets lack the factor and integer
            // too.
            if (v >= 980156577)
                for (int i = 0; i < presets(v); i++) {
                    w.f32(s.radius + float(i));
                    w.f32(s.intensity);
                    w.f32(s.falloff);
                    vec(w, s.colour);
                    vec(w, s.position);
                }
        }
    }
}

// A list of siblings: each record announces the next; its events follow the later ones.
void list(ByteWriter& w, const std::vector<SwObject>& objects, size_t at, int32_t v, bool chained);

// Writes one object, its subtree and, when chained, the siblings after it. Because the next
// sibling is written before this object's events, the event lists of a chain come out in reverse:
// for siblings A and B the order is A's body, B's whole record with its events, then A's events.
void record(ByteWriter& w, const std::vector<SwObject>& objects, size_t at, int32_t v, bool chained)
{
    const SwObject& o = objects[at];
    // An object that is not saved loses only its body; its children, siblings and events are still
    // written.
    w.u8(o.saved ? 1 : 0);
    if (o.saved) body(w, o, v);
    w.u8(o.children.empty() ? 0 : 1);
    if (!o.children.empty()) list(w, o.children, 0, v, true);
    // Roots and group members are passed unchained, so their next flag is 0 and the caller's loop
    // moves on to the following one.
    const bool next = chained && at + 1 < objects.size();
    w.u8(next ? 1 : 0);
    if (next) record(w, objects, at + 1, v, true);
    events(w, o.events, v);
}

void list(ByteWriter& w, const std::vector<SwObject>& objects, size_t at, int32_t v, bool chained)
{
    record(w, objects, at, v, chained);
}

void floorRecord(ByteWriter& w, const SwFloor& f, int32_t v)
{
    w.text(f.name);
    const int32_t n = f.n;
    // The maps are embedded only behind a name; with an empty name the reader must not expect the
    // sizes either.
    if (v >= 980156589 && !f.name.empty()) {
        w.i32(n);
        w.i32(n);
        // The height bytes go out as supplied, whatever element size is claimed here.
        w.i32(f.elementSize < 0 ? n : f.elementSize);
        w.bytes(f.heights.data(), f.heights.size());
        if (v >= 980156603) {
            w.i32(n);
            w.i32(4 * n);
            // A blank map of n rows by 4 * n bytes; n = 2 makes 16 zeros.
            for (int i = 0; i < 4 * n * n; i++) w.u8(0);
        }
    }
    if (v >= 980156586) {
        w.u8(f.regions ? 1 : 0);
        if (f.regions) {
            w.i32(f.regions);
            if (v >= 980156589) {
                w.i32(n);
                w.i32(n);
                // A water map shorter than n * n is filled up with zeros, so the stored size
                // holds.
                for (int i = 0; i < n * n; i++) w.u8(size_t(i) < f.water.size() ? f.water[size_t(i)] : 0);
            }
            for (int r = 0; r < f.regions; r++) {
                w.text(f.regionTexture);
                for (int i = 0; i < 7; i++) w.u8(0);
                if (v >= 980156598) w.f32(63.0f);
                w.f32(0.0f);
                w.f32(0.0f);
                for (int i = 0; i < 8; i++) w.f32(0.0f);
                if (v >= 980156601) w.i32(r);
            }
        }
    }
    w.text(f.textureName);
    if (v >= 980156589 && !f.textureName.empty()) {
        w.i32(n);
        w.i32(n);
        w.bytes(f.texture.data(), f.texture.size());
    }
    if (v <= 980156431)
        for (int i = 0; i < 5; i++) w.text("");
    const int layers = v >= 980156592 ? 8 : 6;
    // The number of slots is fixed by the version: missing layers become empty names, and those
    // beyond the sixth or eighth are dropped.
    for (int i = 0; i < layers; i++) w.text(i < int(f.layers.size()) ? f.layers[i] : std::string());
    w.f32(f.cell);
    w.f32(f.scale);
    if (v <= 980156431)
        for (int i = 0; i < 256; i++) w.text("");
    if (v >= 980156430) vec(w, f.origin);
}

}  // namespace

std::vector<uint8_t> scw_Record(const SwObject& object, int32_t version)
{
    ByteWriter w;
    record(w, {object}, 0, version, false);
    return w.b;
}

std::vector<uint8_t> scw_Scene(const SwScene& s)
{
    const int32_t v = s.version;
    ByteWriter w;
    w.i32(v);
    // Below the oldest supported version the result is the bare version number.
    if (v < 980156427) return w.b;
    w.text(s.camera);
    w.f32(0.0f);
    vec(w, s.ambient);
    if (v >= 980156597) vec(w, s.second);
    if (v >= 980156595) {
        if (v >= 980156599) w.i32(s.sceneValue);
        w.u32(s.fogColour);
        w.f32(s.fogStart);
        w.f32(s.fogEnd);
    }
    if (v >= 980156578)
        for (int p = 0; p < presets(v); p++) {
            vec(w, s.presetsFromScene ? s.ambient : s.presetAmbient[p]);
            if (v >= 980156595) {
                if (v >= 980156597) {
                    // Each preset gets recognisable values: preset 3 has second colour (3, 3, 3)
                    // and fog colour 0x030303, and its six fog entries start at 0 to 5 and end at
                    // 10 to 15.
                    const float second[3] = {float(p), float(p), float(p)};
                    vec(w, s.presetsFromScene ? s.second : second);
                }
                for (int e = 0; e < 6; e++) {
                    w.u32(s.presetsFromScene ? s.fogColour : 0x010101u * uint32_t(p));
                    w.f32(s.presetsFromScene ? s.fogStart : float(e));
                    w.f32(s.presetsFromScene ? s.fogEnd : float(e + 10));
                }
            }
        }
    // An overridden count changes only this number; the loop still writes every root.
    w.i32(s.rootCount < 0 ? int32_t(s.roots.size()) : s.rootCount);
    for (size_t i = 0; i < s.roots.size(); i++) record(w, s.roots, i, v, false);
    w.u8(s.withFloor ? 1 : 0);
    if (s.withFloor) floorRecord(w, s.floor, v);
    events(w, s.events, v);
    return w.b;
}

std::vector<uint8_t> scw_Group(const std::vector<SwObject>& objects, int32_t version)
{
    ByteWriter w;
    w.i32(version);
    if (version >= 980156590) {
        w.i32(int32_t(objects.size()));
        for (size_t i = 0; i < objects.size(); i++) record(w, objects, i, version, false);
    } else if (!objects.empty()) {
        record(w, objects, 0, version, false);
    }
    return w.b;
}

// The pointer into children stays valid because each vector receives a single element and is not
// touched again. A depth of 3 gives level0, level1 and level2; 1 or less gives level0 alone.
SwObject scw_Chain(int depth)
{
    SwObject top;
    top.name = "level0";
    SwObject* at = &top;
    for (int i = 1; i < depth; i++) {
        at->children.push_back(SwObject{});
        at = &at->children.back();
        at->name = "level" + std::to_string(i);
    }
    return top;
}
