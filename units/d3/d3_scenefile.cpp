/*
 * Saves and loads whole scenes, object trees and groups in one versioned binary format. Writing
 * goes straight to the file; reading goes through Reader, whose failure flag turns later reads
 * into zeros, so callers test it where a value matters. readList builds the tree recursively
 * through readBody and the per-type readers, handing each object to a list or to the reader's
 * orphans as it is made, and after a failure the loaders dispose of the objects added. The order
 * of fields must match between each write function and its reader, which also branches on the
 * version for older layouts.
 */
#include "units/d3/d3_scenefile.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "base/error.h"
#include "base/memory.h"
#include "base/records.h"
#include "base/vfs.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_events.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_shadows.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"

const char d3_PlaceholderName[] = "#placeholder";

namespace {

// Versions lie in one range of 65536 numbers, 980156416 to 980221951, so a first number outside it
// means the data is not in this format. The decimal versions tested below lie in the same range:
// 980156602 is V_BASE + 186.
constexpr int32_t V_BASE = 0x3A6C0000;
constexpr int32_t V_LAST = 0x3A6CFFFF;
constexpr int MAX_REGIONS = 254;

void logLine(const char* what)
{
    char line[192];
    std::snprintf(line, sizeof line, "scene file: %s", what);
    err_LogLine(__FILE__, __LINE__, line, ERR_CH_D3);
}

// The reader's file with its failure state: the first short read or bad count marks it.
struct Reader {
    // Borrowed: the reader never closes it, the function that opened it does.
    VfsFile* f;
    int32_t version;
    // Once set, the read methods leave the file alone and give zeros, so a run of fields can be
    // read without a test after each. Test it before a value serves as a count, a size or an
    // index.
    bool bad;
    const char* why;
    std::vector<D3SceneObject*> orphans;    // root points: no list takes them

    bool orphan(const D3SceneObject* o) const
    {
        for (const D3SceneObject* x : orphans)
            if (x == o) return true;
        return false;
    }
    // Runs when the reader leaves scope, and from then on a pointer to a root point is dead. The
    // loaders therefore ask orphan() while the reader still lives and do not return such an
    // object.
    ~Reader()
    {
        for (D3SceneObject* o : orphans) d3_DisposeObject(o);
    }

    void fail(const char* what)
    {
        // Only the first reason is kept. Reads skipped after a failure call fail again with "the
        // file ends early", which would otherwise hide the real cause from the log.
        if (!bad) {
            bad = true;
            why = what;
        }
    }
    uint8_t byte()
    {
        uint8_t b = 0;
        if (bad || bio_ReadByte(f, &b) != 1) fail("the file ends early");
        return bad ? 0 : b;
    }
    int32_t i32()
    {
        int32_t v = 0;
        if (bad || bio_ReadInt(f, &v) != 4) fail("the file ends early");
        return bad ? 0 : v;
    }
    float f32()
    {
        float v = 0.0f;
        if (bad || bio_ReadFloat(f, &v) != 4) fail("the file ends early");
        return bad ? 0.0f : v;
    }
    void vec(float* v)
    {
        // Read into a temporary, so a failed read leaves the caller's vector as it was instead of
        // partly overwritten.
        float t[3] = {0.0f, 0.0f, 0.0f};
        if (bad || bio_ReadVector3(f, t) != 12) fail("the file ends early");
        if (!bad) std::memcpy(v, t, sizeof t);
    }
    void vec(D3Vector* v) { vec(&v->x); }
    void vec4(float* v)
    {
        float t[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (bad || bio_ReadVector4(f, t) != 16) fail("the file ends early");
        if (!bad) std::memcpy(v, t, sizeof t);
    }
    template <size_t N>
    void text(char (&dst)[N])
    {
        // dst is a valid, empty string after a failure too, so the later tests on its first
        // character stay meaningful.
        dst[0] = 0;
        if (bad || bio_ReadString(f, dst, N) < 0) {
            dst[0] = 0;
            fail("the file ends early");
        }
    }
    void skipText()
    {
        char scratch[256];
        text(scratch);
    }
    // An array of count elements of the given size; null (and the reader failed) when the
    // count or element size differs or the file cannot hold it.
    uint8_t* array(int32_t count, int32_t size, const char* tag)
    {
        // The stored dimensions must equal the expected ones before anything is allocated, so a
        // damaged count cannot set the size of the block. The caller owns the result and frees it
        // with m_free; when the data is short, the block is freed here.
        const int32_t c = i32(), s = i32();
        if (bad) return nullptr;
        if (c != count || s != size) {
            fail("an array of the floor has the wrong size");
            return nullptr;
        }
        const long bytes = long(c) * long(s);     // at most 256 x 1024
        auto* p = static_cast<uint8_t*>(m_alloc_debug(size_t(bytes > 0 ? bytes : 1), tag));
        if (!p) {
            fail("out of memory");
            return nullptr;
        }
        if (bytes > 0 && vfs_fread(p, 1, size_t(bytes), f) != int(bytes)) {
            m_free(p);
            fail("the file ends early");
            return nullptr;
        }
        return p;
    }
};

// Number of preset slots stored per light and per scene, by version: 980156590 falls in the second
// step and gives 6, while versions before 980156577 store none. Slots the file lacks must be
// filled by the caller.
int presetCount(int32_t v)
{
    if (v >= 980156602) return 7;
    if (v >= 980156581) return 6;
    if (v >= 980156577) return 4;
    return 0;
}

// A power of two has a single bit set, so n & (n - 1) clears it: 64 & 63 is 0, but 96 & 95 is 64.
// The lower bound must be at least 1, because 0 would pass the bit test.
bool powerOfTwo(int n, int lo, int hi) { return n >= lo && n <= hi && (n & (n - 1)) == 0; }

// ---- writing

void writeVec(VfsFile* f, const D3Vector& v) { bio_WriteVector3(f, &v.x); }

void writePairs(VfsFile* f, const D3SceneObject* o)
{
    for (const auto& p : o->pairs) {
        writeVec(f, p[0]);
        writeVec(f, p[1]);
    }
}

void writeGroupPart(VfsFile* f, const D3SceneObject* o)
{
    writeVec(f, o->position);
    writeVec(f, o->rotation);
    const bool extras = (o->flagsA & D3A_EXTRAS) != 0;
    // This byte tells readGroupPart whether two more vectors follow. It must agree with what is
    // written next, or each later field is read from the wrong place.
    bio_WriteByte(f, extras ? 1 : 0);
    if (extras) {
        writeVec(f, o->extra1);
        writeVec(f, o->extra2);
    }
    writePairs(f, o);
}

// The level-0 stock name with a final "_<digit>" removed.
void baseMeshName(const D3SceneObject* o, char* out, size_t size)
{
    out[0] = 0;
    const D3StockMesh* s = o->draw ? o->draw->lod[0].stock : nullptr;
    if (!s) return;
    std::snprintf(out, size, "%s", s->name);
    const size_t n = std::strlen(out);
    // "cart_0" becomes "cart", while "cart_12" stays, because the character before its last digit
    // is not an underscore. Without a level-0 mesh the result is empty, and attachMesh ignores an
    // empty name on loading.
    if (n >= 2 && out[n - 2] == '_' && out[n - 1] >= '0' && out[n - 1] <= '9') out[n - 2] = 0;
}

void writeBody(VfsFile* f, const D3SceneObject* o)
{
    const bool hidden = o->type == D3_HIDDEN;
    const char* name = o->name;
    // The leading '!' marks a hidden object in memory only. It is dropped here because the hidden
    // byte carries that state, and readBody puts the mark back.
    if (hidden && name[0] == '!') name++;
    bio_WriteString(f, name);
    bio_WriteInt(f, o->ownerId);
    bio_WriteInt(f, o->ownerKind);
    // A hidden object is stored under its real type, which also chooses the fields that follow.
    // Testing o->type below instead would write a hidden light or group with the mesh layout.
    const int type = hidden ? o->realType : o->type;
    bio_WriteInt(f, type);
    bio_WriteByte(f, hidden ? 1 : 0);
    if (type == D3_POINT) {
        bio_WriteByte(f, (o->flagsA & D3A_EXTRAS) ? 1 : 0);
        bio_WriteFloat(f, o->radius);
        writeVec(f, o->position);
        writeVec(f, o->extra1);
        writeVec(f, o->extra2);
    } else if (type == D3_MESH || type == D3_HIDDEN) {
        bio_WriteByte(f, (o->flagsA & D3A_CAMSPACE) ? 1 : 0);
        // A fixed byte, like the zero integer further down. readMeshPart reads both and drops
        // them, so they must stay to keep the fields after them in place.
        bio_WriteByte(f, 1);
        bio_WriteByte(f, o->flagsB & D3B_SHADOW);
        // The low two bits of flagsC share one byte and the next three get a byte each. A flagsC
        // of 0x0d is stored as 1, 1, 1, 0, and the reader puts the bits together again.
        bio_WriteByte(f, o->flagsC & 0x03);
        bio_WriteByte(f, (o->flagsC >> 2) & 1);
        bio_WriteByte(f, (o->flagsC >> 3) & 1);
        bio_WriteByte(f, (o->flagsC >> 4) & 1);
        bio_WriteInt(f, 0);
        const int levels = o->draw ? o->draw->levels : 0;
        // The count covers all levels but a single base name follows, and none at all when the
        // count is 0. The reader makes the same test on the count before it reads a name.
        bio_WriteInt(f, levels);
        if (levels) {
            char mesh[128];
            baseMeshName(o, mesh, sizeof mesh);
            bio_WriteString(f, mesh);
        }
        writeGroupPart(f, o);
    } else if (type == D3_GROUP || type == D3_CAMERA) {
        writeGroupPart(f, o);
    } else if (type >= D3_LIGHT && type <= D3_SHADOWLIGHT) {
        const D3LightInfo* l = o->light;
        bio_WriteByte(f, 1);
        bio_WriteByte(f, (o->flagsB & D3B_STORED) ? 1 : 0);
        bio_WriteFloat(f, o->extra2.x);
        bio_WriteFloat(f, o->extra2.y);
        bio_WriteFloat(f, o->extra2.z);
        writeVec(f, o->extra1);
        writeVec(f, o->position);
        writeVec(f, o->rotation);
        bio_WriteFloat(f, l ? l->flickerAmount : 0.0f);
        bio_WriteInt(f, l ? l->flickerPeriod : 0);
        for (int i = 0; i < 7; i++) {
            // All seven slots are written even for an object without light data, then as zeros,
            // because the reader takes the number of slots from the version and not from the file.
            D3LightPresetSlot s{};
            if (l) s = l->presets[i];
            bio_WriteFloat(f, s.radius);
            bio_WriteFloat(f, s.intensity);
            bio_WriteFloat(f, s.falloff);
            writeVec(f, s.colour);
            writeVec(f, s.position);
            writeVec(f, s.rotation);
            bio_WriteFloat(f, s.flickerAmount);
            bio_WriteInt(f, s.flickerPeriod);
        }
    } else {
        err_Message("Unknown Object-Type in wr_object()!");
    }
}

bool isSaved(const D3SceneObject* o) { return (o->flagsA & D3A_SAVED) != 0; }

const D3SceneObject* firstSaved(const D3SceneObject* o)
{
    while (o && !isSaved(o)) o = o->next;
    return o;
}

void writeFloor(VfsFile* f, const D3Floor* fl)
{
    bio_WriteString(f, fl->name);
    // Heights, the offsets array and the water map are stored only for a floor with a name, and
    // the reader makes the same test on the name. The size n is stored with them and also governs
    // the texture map further down.
    const int n = fl->size;
    if (fl->name[0]) {
        bio_WriteInt(f, n);
        bio_WriteArray(f, n, n, fl->heights);
        // This array holds four zero bytes per cell. readFloor checks its dimensions and then
        // frees it, so it only fills its place in the format.
        std::vector<uint8_t> zeros(size_t(n) * size_t(n) * 4, 0);
        bio_WriteArray(f, 4 * n, n, zeros.data());
    }
    const int regions = fl->name[0] ? fl->regionCount : 0;
    bio_WriteByte(f, fl->name[0] ? 1 : 0);
    if (fl->name[0]) {
        bio_WriteInt(f, regions);
        if (regions) {
            // With regions present a water map always follows, all zeros if the floor has none,
            // since the reader expects one whenever the region count is above 0.
            std::vector<uint8_t> water(size_t(n) * size_t(n), 0);
            if (fl->water) std::memcpy(water.data(), fl->water, water.size());
            bio_WriteArray(f, n, n, water.data());
            for (int i = 0; i < regions; i++) {
                const D3FloorWaterRegion& r = fl->regions[i];
                bio_WriteString(f, r.texture ? r.texture->name : "");
                bio_WriteByte(f, 0);
                // Four bits of the texture key, from bit 2 up. The reader shifts them back and
                // adds the environment bit: kind 3 with that bit set gives 3 * 4 + 1 = 13 for
                // ts_LoadTexture.
                bio_WriteByte(f, r.texture ? (r.texture->key >> 2) & 0x0f : 0);
                bio_WriteByte(f, r.texture ? (r.texture->flags & TS_ENV) : 0);
                bio_WriteByte(f, r.opacity);
                bio_WriteByte(f, r.emissive);
                bio_WriteByte(f, r.material & 1);
                bio_WriteByte(f, (r.material >> 1) & 1);
                bio_WriteFloat(f, r.alphaVariation);
                bio_WriteFloat(f, r.scroll[0]);
                bio_WriteFloat(f, r.scroll[1]);
                bio_WriteVector4(f, r.waveSpeed);
                bio_WriteVector4(f, r.waveAmplitude);
                bio_WriteInt(f, r.word);
            }
        }
    }
    bio_WriteString(f, fl->textureName);
    if (fl->textureName[0]) bio_WriteArray(f, n, n, fl->texture);
    for (const auto& layer : fl->layerNames) bio_WriteString(f, layer);
    // The reader takes these two numbers as cellSize and heightScale of the floor description, so
    // the axes come back from d3fl_Load and are not stored as full vectors.
    bio_WriteFloat(f, fl->xAxis.x);
    bio_WriteFloat(f, fl->yAxis.y);
    writeVec(f, fl->origin);
}

// ---- reading

void readGroupPart(Reader& r, D3SceneObject* o, D3Vector* pos, D3Vector* rot)
{
    // Position and rotation go to the caller's variables and not into the object, because readBody
    // applies them through the setters once the whole record has been read.
    r.vec(pos);
    r.vec(rot);
    if (r.byte()) {
        o->flagsA |= D3A_EXTRAS;
        r.vec(&o->extra1);
        r.vec(&o->extra2);
    } else {
        o->flagsA &= ~D3A_EXTRAS;
    }
    if (r.version >= 980156591)
        for (auto& p : o->pairs) {
            r.vec(&p[0]);
            r.vec(&p[1]);
        }
}

void attachMesh(D3SceneObject* o, D3MeshInstance* inst, const char* name)
{
    if (!name[0]) return;
    // A mesh that cannot be loaded leaves the object without it but does not fail the reader: the
    // name has been consumed, so the rest of the file can still be read.
    if (!d3io_LoadStockNoRef(name, nullptr)) return;
    d3io_AttachStockToObject(o, inst, name);
}

void readMeshPart(Reader& r, D3SceneObject* o, D3Vector* pos, D3Vector* rot)
{
    const int32_t v = r.version;
    if (r.byte()) o->flagsA |= D3A_CAMSPACE;
    else o->flagsA &= ~D3A_CAMSPACE;
    r.byte();
    if (v >= 980156429) {
        if (r.byte()) o->flagsB |= D3B_SHADOW;
        else o->flagsB &= ~D3B_SHADOW;
    }
    if (v >= 980156582) {
        // Up to version 980156600 bit 0 implies bit 1, so a stored 1 becomes 3. From 980156601 on
        // the two bits are taken as stored.
        uint8_t c = r.byte() & 0x03;
        if (v <= 980156600 && (c & 1)) c |= 0x02;
        o->flagsC = uint8_t((o->flagsC & ~0x03) | c);
        if (r.byte()) o->flagsC |= 0x04;
        // The version test must come first: && then skips r.byte() for files that lack this field.
        // Swapping the operands would consume a byte of the next field.
        if (v >= 980156596 && r.byte()) o->flagsC |= 0x08;
        if (v >= 980156601 && r.byte()) o->flagsC |= 0x10;
    }
    r.i32();
    const int32_t levels = r.i32();
    if (r.bad) return;
    // Checked before the loop below, which uses the level as an index into lod.
    if (levels < 0 || levels > 3) {
        r.fail("a mesh names more than three levels");
        return;
    }
    char name[128];
    // From this version one base name stands for all levels, and a null instance is passed to
    // attach it. Older files name each level separately, and each name goes to its own lod entry.
    if (v >= 980156580) {
        if (levels > 0) {
            r.text(name);
            if (!r.bad) attachMesh(o, nullptr, name);
        }
    } else {
        for (int i = 0; i < levels && !r.bad; i++) {
            r.text(name);
            if (r.bad) break;
            if (d3io_LoadStockNoRef(name, nullptr)) {
                if (!o->draw) d3_AddObjectDrawData(o);
                if (o->draw) d3io_AttachStockToObject(o, &o->draw->lod[i], name);
            }
        }
        // The shadow mesh has three sources. Before 980156579 its name is built from the level-0
        // mesh, "cart" giving "cart_s", and it is attached only if that .bgf file exists;
        // 980156579 itself stores a flag and a name; newer files store nothing here.
        if (v < 980156579) {
            const D3StockMesh* s0 = o->draw ? o->draw->lod[0].stock : nullptr;
            if (s0) {
                char shadow[128];
                std::snprintf(shadow, sizeof shadow, "%.100s_s", s0->name);
                if (d3io_FindFile(shadow, ".bgf")) attachMesh(o, &o->draw->shadow, shadow);
            }
        } else if (v == 980156579) {
            if (r.byte()) {
                r.text(name);
                if (!r.bad && o->draw) attachMesh(o, &o->draw->shadow, name);
            }
        }
    }
    readGroupPart(r, o, pos, rot);
}

void readSlot(Reader& r, D3LightPresetSlot& s, bool rotation, bool factor)
{
    s.radius = r.f32();
    s.intensity = r.f32();
    s.falloff = r.f32();
    r.vec(&s.colour);
    r.vec(&s.position);
    // Fields an older layout lacks are not read, and the slot keeps the value it already had.
    if (rotation) r.vec(&s.rotation);
    if (factor) {
        s.flickerAmount = r.f32();
        s.flickerPeriod = r.i32();
    }
}

void fillSlots(D3LightInfo* l, int read)
{
    if (read <= 0) return;
    // Slots missing from the file repeat the last one read: with 6 stored, slot 6 copies slot 5;
    // with 4 stored, slots 4 to 6 copy slot 3. Rotation and flicker are not copied. With nothing
    // read there is no last slot, hence the early return.
    const D3LightPresetSlot& last = l->presets[read - 1];
    for (int i = read; i < 7; i++) {
        D3LightPresetSlot& s = l->presets[i];
        s.radius = last.radius;
        s.intensity = last.intensity;
        s.falloff = last.falloff;
        s.colour = last.colour;
        s.position = last.position;
    }
}

void readLightPart(Reader& r, D3SceneObject* o, D3Vector* pos, D3Vector* rot)
{
    const int32_t v = r.version;
    // An object without light data reads into this throwaway, so the same number of bytes is
    // consumed and the next record still starts at the right place.
    D3LightInfo scratch{};
    D3LightInfo* l = o->light ? o->light : &scratch;
    const int slots = presetCount(v);
    r.byte();
    if (v >= 980156584) {
        if (v >= 980156585) {
            if (r.byte()) o->flagsB |= D3B_STORED;
            else o->flagsB &= ~D3B_STORED;
        }
        o->extra2.x = r.f32();
        o->extra2.y = r.f32();
        o->extra2.z = r.f32();
        r.vec(&o->extra1);
        r.vec(pos);
        r.vec(rot);
        if (v >= 980156588) {
            l->flickerAmount = r.f32();
            l->flickerPeriod = r.i32();
        }
        for (int i = 0; i < slots; i++) readSlot(r, l->presets[i], true, v >= 980156588);
        fillSlots(l, slots);
        return;
    }
    // Older layout: no rotation is stored, so rot keeps the value the caller put in. The third
    // factor exists from version 980156428 and counts as 1.0 before that.
    o->extra2.x = r.f32();
    o->extra2.y = r.f32();
    o->extra2.z = v >= 980156428 ? r.f32() : 1.0f;
    r.vec(&o->extra1);
    r.vec(pos);
    if (v >= 980156577) {
        for (int i = 0; i < slots; i++) readSlot(r, l->presets[i], false, false);
        fillSlots(l, slots);
    } else {
        // Before version 980156577 there are no preset slots in the file, so each preset is filled
        // from the light's own values just read.
        for (D3LightPresetSlot& s : l->presets) {
            s.radius = o->extra2.x;
            s.intensity = o->extra2.y;
            s.falloff = o->extra2.z;
            s.position = *pos;
            s.colour = o->extra1;
            s.rotation = o->extra2;
        }
    }
}

// Reads the saved part of a record into a new object; null with the reader failed.
D3SceneObject* readBody(Reader& r, D3SceneObject* parent)
{
    const int32_t v = r.version;
    char name[64];
    r.text(name);
    const int32_t ownerId = v >= 980156594 ? r.i32() : 0;
    const int32_t ownerKind = v >= 980156587 ? r.i32() : 0;
    int32_t type = r.i32();
    bool hidden = false;
    if (v >= 980156582) {
        hidden = r.byte() != 0;
    } else if (type == 2) {
        // Old type numbers are translated once, which is why the tests are chained: a stored 2
        // becomes 3 and must not then match the next test and become 4. Stored 3 and 4 both become
        // 4, and numbers above 8 become 2.
        type = 3;
    } else if (type == 3 || type == 4) {
        type = 4;
    } else if (type > 8) {
        type = 2;
    }
    if (r.bad) return nullptr;
    const bool unknown = type < 0 || type > 8;
    if (unknown) err_Message("Unkown Object-Type in rd_object()!");
    // The strlen(name) bytes moved from name + 1 include the terminator, so "!box" becomes "box"
    // with its end intact.
    if (name[0] == '!' && !hidden) std::memmove(name, name + 1, std::strlen(name));

    D3SceneObject* o = d3_SpawnObject(unknown ? D3_GROUP : type, name);
    if (!o) {
        r.fail("out of memory");
        return nullptr;
    }
    o->ownerId = ownerId;
    o->ownerKind = ownerKind;
    // Linked at once, so that a failure later disposes of it with its list.
    if (parent) d3_AttachObject(parent, o);
    else if (o->type == D3_POINT) r.orphans.push_back(o);
    else d3_LinkObject(o);

    // Start from the new object's own values, so a record without a rotation, such as a point,
    // keeps the one it was spawned with.
    D3Vector pos = o->position, rot = o->rotation;
    if (!unknown) {
        if (type == D3_POINT) {
            // Before version 980156576 a point has no flag byte and its two extra vectors count as
            // valid. They are read either way; the flag only decides whether D3A_EXTRAS is set.
            const bool extras = v < 980156576 ? true : r.byte() != 0;
            if (extras) o->flagsA |= D3A_EXTRAS;
            o->radius = r.f32();
            r.vec(&pos);
            r.vec(&o->extra1);
            r.vec(&o->extra2);
        } else if (type == D3_MESH || type == D3_HIDDEN) {
            readMeshPart(r, o, &pos, &rot);
        } else if (type == D3_GROUP || type == D3_CAMERA) {
            readGroupPart(r, o, &pos, &rot);
        } else {
            readLightPart(r, o, &pos, &rot);
        }
    }
    // The half-read object is returned, not disposed of, since a list or the orphans already hold
    // it. Callers must look at r.bad and not at the pointer.
    if (r.bad) return o;
    d3_SetRotation(o, &rot);
    d3_SetPosition(o, &pos);
    o->flagsA |= D3A_SAVED;
    if (hidden) {
        d3_ShowObject(o, 0);
        if (o->name[0] != '!') {
            char bang[64];
            // One mark, at most 62 characters and the terminator fill the 64 bytes exactly. The
            // copy is built in bang first because the source is the name being replaced.
            std::snprintf(bang, sizeof bang, "!%.62s", o->name);
            std::memcpy(o->name, bang, sizeof bang);
        }
    }
    return o;
}

void prepareTextures(D3SceneObject* o)
{
    if (!o->draw) return;
    for (int i = 0; i < o->draw->levels && i < 3; i++) {
        const D3MeshInstance& inst = o->draw->lod[i];
        if (!inst.textures || !inst.stock) continue;
        for (int m = 0; m < inst.stock->materialCount; m++)
            if (inst.textures[m]) ts_EnsureTexture(inst.textures[m]);
    }
}

void finishObject(Reader& r, D3SceneObject* o, bool prepare)
{
    if (r.version >= 980156583) {
        // Called even when o is null, for a dropped placeholder: its table is still in the file
        // and must be consumed before the next one can be read.
        if (!d3e_ReadObjectEvents(r.f, o)) r.fail("an object's events end early");
    }
    if (!o) return;
    // Points and objects with an ownerKind from 2 to 4 start at -1, the others at 0. The real type
    // is tested too, so that a hidden point is recognised.
    o->ownerState = (o->realType == D3_POINT || o->type == D3_POINT || (o->ownerKind >= 2 && o->ownerKind <= 4))
                        ? -1 : 0;
    if (prepare) prepareTextures(o);
}

// One sibling list: records chained by their has-next bytes, each with its subtree.
// Siblings are read in a loop; children one level deeper, at most D3SF_MAX_DEPTH.
D3SceneObject* readList(Reader& r, D3SceneObject* parent, bool prepare, int depth)
{
    // Bounds the recursion, since a damaged file could otherwise nest child lists until the stack
    // runs out.
    if (depth > D3SF_MAX_DEPTH) {
        r.fail("objects nested too deep");
        return nullptr;
    }
    D3SceneObject* first = nullptr;
    std::vector<D3SceneObject*> pending;    // records whose event tables follow their siblings
    for (;;) {
        if (r.version < D3SF_OLDEST) {
            r.fail("record too old");
            break;
        }
        const uint8_t saved = r.byte();
        if (r.bad) break;
        D3SceneObject* o = nullptr;
        bool placeholder = false;
        if (saved) {
            o = readBody(r, parent);
            if (r.bad) break;
        } else {
            o = d3_SpawnObject(D3_HIDDEN, d3_PlaceholderName);
            if (!o) {
                r.fail("out of memory");
                break;
            }
            o->flagsA &= ~D3A_SAVED;
            placeholder = true;
            if (parent) d3_AttachObject(parent, o);
            else d3_LinkObject(o);
        }
        if (!first) first = o;
        bool hasChild = r.byte() != 0;
        if (r.bad) break;
        if (hasChild) {
            // The child list is read completely, event tables included, before this record's
            // has-next byte. Its result is not needed, as the children have been attached to o.
            readList(r, o, prepare, depth + 1);
            if (r.bad) break;
        }
        const bool hasNext = r.byte() != 0;
        if (r.bad) break;
        if (placeholder && !hasChild && !hasNext) {
            if (first == o) first = nullptr;
            d3_DisposeObject(o);
            o = nullptr;
        } else if (placeholder) {
            // Keeps what it holds; hidden like an object stored hidden.
            o->realType = D3_GROUP;
        }
        // Pushed even when null, so that pending has one entry for each record and the tables
        // below stay matched to their objects.
        pending.push_back(o);
        if (!hasNext) break;
    }
    if (!r.bad)
        for (size_t i = pending.size(); i-- > 0 && !r.bad;) finishObject(r, pending[i], prepare);
    return first;
}

void disposeNewRoots(D3SceneObject* lastBefore)
{
    // Counts on new roots being linked at the end of the list: everything after the root that was
    // last before loading is new, and with no earlier root the whole list is. The next pointer is
    // taken before the object is disposed of.
    D3SceneObject* o = lastBefore ? lastBefore->next : d3_Head.next;
    while (o && o != &d3_Tail) {
        D3SceneObject* n = o->next;
        d3_DisposeObject(o);
        o = n;
    }
}

// Reads a floor record into a new floor; null when there is none or it is refused (the
// reader fails for a damaged record).
D3Floor* readFloor(Reader& r)
{
    const int32_t v = r.version;
    if (v < 980156425) {
        err_Message("Incompatible Floor-Versions... Sorry!");
        r.fail("floor too old");
        return nullptr;
    }
    D3FloorDesc d;
    // Zeroed, so names, maps and layers that an older version lacks stay empty.
    std::memset(&d, 0, sizeof d);
    uint8_t *heights = nullptr, *water = nullptr, *texture = nullptr;
    std::vector<D3FloorWaterRegion> regions;
    int n = 0;
    r.text(d.name);
    if (v >= 980156589 && d.name[0]) {
        n = r.i32();
        if (!r.bad && !powerOfTwo(n, 8, 256)) r.fail("the floor's size is not a power of two from 8 to 256");
        if (!r.bad) heights = r.array(n, n, "d3_int_io:FloorHeights");
        // Read only to check its dimensions and move past it, then freed at once.
        if (v >= 980156603 && !r.bad) m_free(r.array(n, 4 * n, "d3_int_io:FloorOffsets"));
    }
    if (v >= 980156586 && !r.bad && r.byte()) {
        const int32_t count = r.i32();
        if (!r.bad && (count < 0 || count > MAX_REGIONS)) r.fail("too many water regions");
        if (!r.bad && count > 0) {
            if (v >= 980156589 && n > 0) water = r.array(n, n, "d3_int_io:FloorWater");
            else if (v >= 980156589) r.fail("water map without a size");
            for (int i = 0; i < count && !r.bad; i++) {
                D3FloorWaterRegion w;
                std::memset(&w, 0, sizeof w);
                char tex[64];
                r.text(tex);
                r.byte();
                const uint8_t kind = r.byte(), env = r.byte();
                w.opacity = r.byte();
                w.emissive = r.byte();
                const uint8_t b0 = r.byte(), b1 = r.byte();
                w.material = uint8_t((b0 & 1) | ((b1 & 1) << 1));
                w.alphaVariation = v >= 980156598 ? r.f32() : 63.0f;
                w.scroll[0] = r.f32();
                w.scroll[1] = r.f32();
                r.vec4(w.waveSpeed);
                r.vec4(w.waveAmplitude);
                if (v < 980156588)
                    for (float& s : w.waveSpeed) s *= 0.33333334f;
                w.word = v >= 980156601 ? r.i32() : 0;
                // Leave before the texture is loaded. A region cut short then holds no texture,
                // and each loaded one is in regions, where the failure branch below can find and
                // release it.
                if (r.bad) break;
                if (tex[0]) {
                    w.texture = ts_LoadTexture(tex, 127, uint32_t((kind & 0x0f) * 4 + (env & 1)), 0);
                    if (w.texture) ts_EnsureTexture(w.texture);
                    w.frameTexture = w.texture;
                }
                regions.push_back(w);
            }
        }
    }
    if (!r.bad) r.text(d.textureName);
    if (!r.bad && v >= 980156589 && d.textureName[0]) {
        if (n > 0) texture = r.array(n, n, "d3_int_io:FloorTexture");
        else r.fail("texture map without a size");
    }
    if (v <= 980156431)
        for (int i = 0; i < 5 && !r.bad; i++) r.skipText();
    // Older files store six layer names, and the last two entries keep their empty strings.
    const int layers = v >= 980156592 ? 8 : 6;
    for (int i = 0; i < layers && !r.bad; i++) r.text(d.layerNames[i]);
    d.cellSize = r.f32();
    d.heightScale = r.f32();
    if (v <= 980156431)
        for (int i = 0; i < 256 && !r.bad; i++) r.skipText();
    D3Vector origin{};
    if (v >= 980156430) r.vec(&origin);
    D3Floor* floor = nullptr;
    if (!r.bad) {
        d.size = heights ? n : 0;
        d.heights = heights;
        d.water = water;
        d.texture = texture;
        // The description points into the local vector and buffers, so it must not be used after
        // this function returns.
        d.regionCount = int32_t(regions.size());
        d.regions = regions.empty() ? nullptr : regions.data();
        floor = d3fl_Load(&d);
        if (floor && v >= 980156430) floor->origin = origin;
        // A refused floor is logged but does not fail the reader: the record was read in full, so
        // the scene goes on loading without a new floor.
        if (!floor) logLine("the floor was refused");
    } else {
        // No floor was built to take these textures, so they are released here.
        for (const D3FloorWaterRegion& w : regions) ts_ReleaseTexture(w.texture);
    }
    m_free(heights);
    m_free(water);
    m_free(texture);
    return floor;
}

VfsFile* openFile(const char* path, const char* mode)
{
    if (!path) return nullptr;
    return vfs_Tfopen(path, mode);
}

}  // namespace

// ---- objects

void wr_object(VfsFile* f, D3SceneObject* object)
{
    // Writes the object with its subtree and, below the top level, its later siblings. An unsaved
    // object passed in directly gets a 0 byte and no body, but its saved children still follow;
    // unsaved children and siblings are left out with their subtrees.
    if (!f || !object) return;
    // Siblings are written in a loop; each object's event table follows the records of
    // the siblings after it, so the tables wait on a stack.
    std::vector<D3SceneObject*> pending;
    D3SceneObject* o = object;
    while (o) {
        const bool saved = isSaved(o);
        bio_WriteByte(f, saved ? 1 : 0);
        if (saved) writeBody(f, o);
        const D3SceneObject* child = firstSaved(o->child);
        bio_WriteByte(f, child ? 1 : 0);
        if (child) wr_object(f, const_cast<D3SceneObject*>(child));
        // Roots end their list here although they are chained, because d3_SaveScene calls this
        // once for each root. Following next would store the later roots again and break the
        // stored count.
        const D3SceneObject* next = (o->flagsA & D3A_ROOT) || !o->parent ? nullptr : firstSaved(o->next);
        bio_WriteByte(f, next ? 1 : 0);
        pending.push_back(o);
        o = const_cast<D3SceneObject*>(next);
    }
    for (size_t i = pending.size(); i-- > 0;) d3e_WriteEvents(f, pending[i]->events);
}

// The file must stand just after the version and, if there is one, the count. It reads one list
// and stays open. The result is the first object, or null on failure, for an empty list or when
// that object is a root point.
D3SceneObject* rd_object(VfsFile* f, D3SceneObject* parent, int32_t version, int prepareTextures)
{
    if (!f || version < D3SF_OLDEST) return nullptr;
    Reader r{f, version, false, nullptr, {}};
    D3SceneObject* lastChild = nullptr;
    // Remember the last child or root from before, so that a failure removes what this call added
    // and leaves the older objects in place.
    if (parent)
        for (lastChild = parent->child; lastChild && lastChild->next;) lastChild = lastChild->next;
    D3SceneObject* lastRoot = d3_Tail.prev == &d3_Head ? nullptr : d3_Tail.prev;
    D3SceneObject* first = readList(r, parent, prepareTextures != 0, 0);
    if (!r.bad) return r.orphan(first) ? nullptr : first;
    logLine(r.why);
    if (parent) {
        D3SceneObject* from = lastChild ? lastChild->next : parent->child;
        if (from) d3_DisposeObject(from);
    } else {
        disposeNewRoots(lastRoot);
    }
    return nullptr;
}

// ---- scenes

void d3_SaveScene(const char* path, VfsFile* file)
{
    // A file passed in is used from its current position and left open; one opened here from the
    // path is closed again at the end.
    VfsFile* f = file ? file : openFile(path, "BWN");
    if (!f) return;
    bio_WriteInt(f, D3SF_VERSION);
    bio_WriteString(f, d3_Work.megaCam ? d3_Work.megaCam->name : "");
    bio_WriteFloat(f, 0.0f);
    bio_WriteVector3(f, d3_Work.ambient);
    bio_WriteVector3(f, d3_Work.second);
    bio_WriteInt(f, d3_Universe->sceneValue);
    bio_WriteInt(f, int32_t(d3_Work.fogColour));
    bio_WriteFloat(f, d3_Work.fogStart);
    bio_WriteFloat(f, d3_Work.fogEnd);
    for (const D3LightPreset& p : d3_Work.presets) {
        bio_WriteVector3(f, p.ambient);
        bio_WriteVector3(f, p.second);
        for (const D3FogEntry& e : p.fog) {
            bio_WriteInt(f, int32_t(e.colour));
            bio_WriteFloat(f, e.start);
            bio_WriteFloat(f, e.end);
        }
    }
    int32_t count = 0;
    // Unsaved roots count too, as each gets a record of its own from wr_object. Count and loop
    // must walk the same list, or the loader would stop early or read into the floor record.
    for (D3SceneObject* o = d3_Head.next; o && o != &d3_Tail; o = o->next) count++;
    bio_WriteInt(f, count);
    for (D3SceneObject* o = d3_Head.next; o && o != &d3_Tail; o = o->next) wr_object(f, o);
    bio_WriteByte(f, d3_Work.floor ? 1 : 0);
    if (d3_Work.floor) writeFloor(f, d3_Work.floor);
    d3e_WriteEvents(f, d3_Universe->events);
    if (!file) vfs_fclose(f);
}

bool d3_LoadScene(const char* path, VfsFile* file, D3SceneProgress progress)
{
    VfsFile* f = file ? file : openFile(path, "BR");
    if (!f) return false;
    int32_t v = 0;
    if (bio_ReadInt(f, &v) != 4 || v < V_BASE + 1 || v > V_LAST) {
        if (!file) vfs_fclose(f);
        return false;
    }
    Reader r{f, v, false, nullptr, {}};
    // Held while the scene is half built. Each return below this line has to lower it again; the
    // returns above come before it is raised.
    d3_RenderLock++;
    D3SceneObject* lastRoot = d3_Tail.prev == &d3_Head ? nullptr : d3_Tail.prev;
    D3Floor* floor = nullptr;
    bool hadFloor = false;
    char camName[64] = "";
    // The light environment is overwritten while reading, so this copy is what the failure branch
    // restores it from.
    D3WorkState keep = d3_Work;
    const int32_t keptValue = d3_Universe->sceneValue;
    int32_t sceneValue = 0;
    D3EventTable eventsBefore{};
    bool hadEvents = false;

    if (v < D3SF_OLDEST) {
        err_Message("Scene too old... Sorry!");
    } else {
        r.text(camName);
        r.f32();
        r.vec(d3_Work.ambient);
        if (v >= 980156597) r.vec(d3_Work.second);
        if (v >= 980156595) {
            if (v >= 980156599) sceneValue = r.i32();
            const uint32_t colour = uint32_t(r.i32());
            const float start = r.f32(), end = r.f32();
            if (!r.bad) d3_SetFog(start, end, colour);
        }
        // Defaults first: presets the file does not store take the scene's ambient colour and a
        // zero second colour.
        for (D3LightPreset& p : d3_Work.presets) {
            std::memcpy(p.ambient, d3_Work.ambient, sizeof p.ambient);
            std::memset(p.second, 0, sizeof p.second);
        }
        if (v >= 980156578) {
            const int presets = presetCount(v);
            for (int i = 0; i < presets && !r.bad; i++) {
                D3LightPreset& p = d3_Work.presets[i];
                r.vec(p.ambient);
                if (v >= 980156595) {
                    if (v >= 980156597) r.vec(p.second);
                    for (D3FogEntry& e : p.fog) {
                        e.colour = uint32_t(r.i32());
                        e.start = r.f32();
                        e.end = r.f32();
                    }
                }
            }
        }
        const int32_t count = r.i32();
        // A count beyond the records the file holds ends at the file's end.
        if (!r.bad && count < 0) r.fail("a negative object count");
        for (int32_t i = 0; i < count && !r.bad; i++) {
            // Each counted record is a list of its own. Textures are not prepared object by object
            // here, as ts_ReloadAll runs once after everything has been read.
            readList(r, nullptr, false, 0);
            if (progress && !r.bad) progress(0, i, count);
        }
        if (!r.bad) {
            hadFloor = r.byte() != 0;
            if (!r.bad && hadFloor) floor = readFloor(r);
        }
        if (!r.bad && v >= 980156583) {
            if (d3_Universe->events) {
                eventsBefore = *d3_Universe->events;
                hadEvents = true;
            }
            if (!d3e_ReadSceneEvents(f)) r.fail("the scene's events end early");
        }
        if (!r.bad) {
            // The old MegaCam goes once the file is known to be whole.
            if (D3SceneObject* old = d3_Work.megaCam) {
                d3_Work.megaCam = nullptr;
                d3_DisposeObject(old);
            }
            if (camName[0])
                for (D3SceneObject* o = d3_Head.next; o && o != &d3_Tail; o = o->next) {
                    // The first camera root whose name matches, in any letter case, is used. If it
                    // has extras, extra1 and extra2 replace its position and rotation before it
                    // becomes active.
                    if (o->type != D3_CAMERA || strcasecmp(o->name, camName) != 0) continue;
                    if (o->flagsA & D3A_EXTRAS) {
                        d3_SetPosition(o, &o->extra1);
                        d3_SetRotation(o, &o->extra2);
                    }
                    d3_Work.megaCam = o;
                    d3_SetActiveCamera(o);
                    break;
                }
        }
    }
    if (!file) vfs_fclose(f);

    if (r.bad) {
        // Nothing of a damaged file stays: the objects read go again, the light
        // environment and the camera return to what they were.
        logLine(r.why);
        // The new floor is not yet in d3_Work, so this is its only owner; the old floor has not
        // been touched.
        d3fl_Free(floor);
        disposeNewRoots(lastRoot);
        std::memcpy(d3_Work.ambient, keep.ambient, sizeof keep.ambient);
        std::memcpy(d3_Work.second, keep.second, sizeof keep.second);
        std::memcpy(d3_Work.presets, keep.presets, sizeof keep.presets);
        d3_SetFog(keep.fogStart, keep.fogEnd, keep.fogColour);
        if (hadEvents && d3_Universe->events) {
            *d3_Universe->events = eventsBefore;
        } else if (!hadEvents) {
            d3e_FreeTable(d3_Universe->events);
            d3_Universe->events = nullptr;
        }
        if (!d3_ActiveCamera && d3_Work.megaCam) d3_SetActiveCamera(d3_Work.megaCam);
        d3_Universe->sceneValue = keptValue;
        d3_RenderLock--;
        return false;
    }

    if (v >= D3SF_OLDEST && v < 980156593 && floor) {
        // Files before 980156593 with a floor get a second directional light, a copy of the first
        // one marked D3B_STORED: "sun" gives "sunboden". At most 58 characters, the suffix and the
        // terminator fill the 64 bytes. The break also keeps the loop from reaching the copy,
        // which has the same type.
        for (D3SceneObject* o = d3_Head.next; o && o != &d3_Tail; o = o->next) {
            if (o->type != D3_DIRLIGHT) continue;
            if (D3SceneObject* c = d3_CloneObject(o)) {
                c->flagsB |= D3B_STORED;
                char name[64];
                std::snprintf(name, sizeof name, "%.58sboden", o->name);
                std::memcpy(c->name, name, sizeof name);
                d3_LinkObject(c);
            }
            break;
        }
    }
    if (floor) {
        // The old floor goes only once its replacement is ready. The shadow map is dropped with it
        // and cleared, so that no stale pointer stays behind.
        if (d3_Work.floor && d3_Work.floor != floor) d3fl_Free(d3_Work.floor);
        d3_Work.floor = floor;
        d3sm_Destroy(d3_ShadowMap);
        d3_ShadowMap = nullptr;
    } else if (!d3_Work.floor) {
        if (d3_ShadowMap) {
            d3sm_Build(d3_ShadowMap, nullptr);
        } else {
            d3_ShadowMap = d3sm_Create(nullptr, -d3s_MapSize, 1);
        }
    }
    // The walk-grid size: a power of two from 16 to 256.
    if (!powerOfTwo(sceneValue, 16, 256)) sceneValue = d3_Work.floor ? 128 : 64;
    d3_Universe->sceneValue = sceneValue;
    ts_ReloadAll(progress);
    d3_RenderLock--;
    if (path) std::snprintf(d3_Universe->sceneFile, sizeof d3_Universe->sceneFile, "%.127s", path);
    d3_Universe->loaded = 1;
    return true;
}

D3SceneObject* d3_LoadGroup(const char* path, VfsFile* file, D3SceneObject* parent)
{
    VfsFile* f = file ? file : openFile(path, "BR");
    if (!f) return nullptr;
    int32_t v = 0;
    D3SceneObject* result = nullptr;
    if (bio_ReadInt(f, &v) == 4 && v >= V_BASE && v <= V_LAST) {
        // Before version 980156590 a group is a single list without a count. Newer files store a
        // count and then that many lists.
        if (v < 980156590) {
            result = rd_object(f, parent, v, 1);
        } else {
            int32_t count = 0;
            if (bio_ReadInt(f, &count) != 4 || count < 0) {
                logLine("the group's object count is missing or negative");
            } else {
                D3SceneObject* lastChild = nullptr;
                if (parent)
                    for (lastChild = parent->child; lastChild && lastChild->next;) lastChild = lastChild->next;
                D3SceneObject* lastRoot = d3_Tail.prev == &d3_Head ? nullptr : d3_Tail.prev;
                bool bad = false;
                for (int32_t i = 0; i < count; i++) {
                    // A new reader for each list, so root points in it are disposed of at the end
                    // of each pass. The orphan test below must therefore run inside the loop.
                    Reader r{f, v, false, nullptr, {}};
                    D3SceneObject* o = readList(r, parent, true, 0);
                    if (r.bad) {
                        logLine(r.why);
                        bad = true;
                        break;
                    }
                    // The first object that outlives its reader is the result; later lists are
                    // loaded and linked but not returned.
                    if (!result && !r.orphan(o)) result = o;
                }
                // One bad list undoes the whole group, including lists already read, so result is
                // cleared before the objects it may point to are disposed of.
                if (bad) {
                    result = nullptr;
                    if (parent) {
                        D3SceneObject* from = lastChild ? lastChild->next : parent->child;
                        if (from) d3_DisposeObject(from);
                    } else {
                        disposeNewRoots(lastRoot);
                    }
                }
            }
        }
    }
    if (!file) vfs_fclose(f);
    return result;
}
