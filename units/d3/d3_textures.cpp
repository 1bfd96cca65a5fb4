/*
 * Manages a fixed array of texture entries, where a reference count above 0 marks a slot as taken.
 * Entries showing the same picture form a group: one base is responsible for the device texture,
 * and variants with other keys or flags share its pointer and name the base by index. Loading only
 * fills in an entry; the device texture is made later by ts_EnsureTexture. Animation frames are
 * entries of their own, tied together by a set number. ts_Init has to run before any load, and the
 * scroll phases advance separately from the clock.
 */
#include "units/d3/d3_textures.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/bmp.h"
#include "platform/bytes.h"
#include "base/memory.h"
#include "base/random.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_stock.h"

TsTable ts_Table;

namespace {

TsTable& T = ts_Table;

// Phase change per clock unit for each scroll number. The list does not rise steadily: number 8 is
// slower than number 7.
constexpr float scrollRates[16] = {0.0f,         3.3333334e-05f, 6.666667e-05f, 1.0e-04f,
                                   1.3333333e-04f, 1.6666668e-04f, 2.3333333e-04f, 3.0e-04f,
                                   4.0e-05f,     5.0e-05f,     6.3333334e-04f, 8.0e-04f,
                                   9.6666667e-04f, 1.1666667e-03f, 1.4e-03f,     1.6666666e-03f};
// Clock units one animation frame stays, by speed: speed 1 holds a frame for 15 units, speed 10
// for 1. Index 0 holds 0 and must never be divided by.
constexpr uint32_t speedDivisors[11] = {0, 15, 13, 11, 9, 8, 7, 5, 3, 2, 1};

// The low key byte has to be 255 and the additive bit clear, so 0x000ff passes and 0x100ff does
// not. Slot choice, mirroring and variant making depend on this test.
inline bool plainOpaque(uint32_t key) { return (key & 0xff) == 255 && !(key & TS_ADDITIVE); }
inline bool used(const D3TextureEntry& e) { return e.refs > 0; }
// Spreads the second key byte over three colour bytes: key 0x80ff gives 0x808080.
inline int32_t greyColour(uint32_t key) { return int32_t(((key >> 8) & 0xff) * 0x010101u); }
// A size of 256 gives 65535. Size 0 gives 0, which ensureBase reads as having no picture to load.
inline int32_t sizeValue(uint32_t s) { return s ? int32_t(s * s - 1) : 0; }
// frameCount is filled in only when the last frame of a set has loaded, so a set still being
// loaded does not count as animated here.
inline bool animatedFrame0(const D3TextureEntry* e)
{
    return e->set != -1 && e->frameCount != 0 && e->frame == 0;
}

// First free entry: from the start for plain opaque keys, from the end for the others.
D3TextureEntry* freeEntry(uint32_t key)
{
    if (!T.entries) return nullptr;
    // ts_FindVariant scans in the same direction for the same kind of key, so change the two
    // together.
    if (plainOpaque(key)) {
        for (uint32_t i = 0; i < T.capacity; i++)
            if (!used(T.entries[i])) return &T.entries[i];
    } else {
        for (uint32_t i = T.capacity; i-- > 0;)
            if (!used(T.entries[i])) return &T.entries[i];
    }
    return nullptr;
}

void upper(char* dst, const char* src, size_t n)
{
    size_t i = 0;
    for (; src[i] && i + 1 < n; i++) dst[i] = char(std::toupper((unsigned char)src[i]));
    dst[i] = 0;
}

// Length of the name without its frame digits when it names an animation frame ("..._AN0"),
// else -1.
int frameStem(const char* name)
{
    // For "WATER_AN12" the digits start at 8, '_' is found at 5 and 'A' at 6, and 8 is returned.
    // The character between 'A' and the digits is not tested.
    int n = int(std::strlen(name));
    int d = n;
    while (d > 0 && std::isdigit((unsigned char)name[d - 1])) d--;
    if (d == n || d < 3) return -1;
    if (name[d - 3] != '_' || std::toupper((unsigned char)name[d - 2]) != 'A') return -1;
    return d;
}

// Variants point straight at their base, so one step is enough. A base, or a variant whose index
// is out of range, gives itself.
D3TextureEntry* baseOf(D3TextureEntry* e)
{
    if ((e->flags & TS_VARIANT) && e->base >= 0 && uint32_t(e->base) < T.capacity) return &T.entries[e->base];
    return e;
}

void fillName(D3TextureEntry* e, const char* name)
{
    std::strncpy(e->name, name, sizeof e->name - 1);
    e->name[sizeof e->name - 1] = 0;
}

// Declared early because it and ts_LoadTexture call each other: every frame loads the one after
// it.
void loadFrames(D3TextureEntry* e, uint32_t key, uint32_t loadFlags, uint8_t scroll);

// Makes the device texture of one base entry and shares it with its variants.
void ensureBase(D3TextureEntry* b)
{
    // An existing texture is kept, which makes repeated calls cheap. Names starting with '*'
    // belong to created textures that have no picture file.
    if (!b->texture && b->base != 0 && b->name[0] != '*') {
        if (const char* path = ts_MakePath(b->name)) {
            const bool keep = b->flags & TS_NOREDUCE;
            d3d_LoadEntryTexture(b, path, uint8_t(T.mips), keep);
            // A 256 picture with a reduction of 1 becomes 128. Large reductions can shift the size
            // to 0, so 1 is the floor.
            const uint32_t size = b->size >> (keep ? 0 : d3d_StateCache.textureReduction);
            b->deviceSize = int32_t(size ? size : 1);
        }
    }
    if ((b->flags & TS_VARIANT) || b->name[0] == '*') return;
    // Runs even when the texture already existed, so variants made before it was loaded receive
    // the pointer and sizes too.
    const int index = ts_Index(b);
    for (uint32_t i = 0; i < T.capacity; i++) {
        D3TextureEntry& v = T.entries[i];
        if (used(v) && (v.flags & TS_VARIANT) && v.base == index) {
            v.texture = b->texture;
            v.deviceSize = b->deviceSize;
            v.size = b->size;
        }
    }
}

// Leaves the slot free, since refs becomes 0. The set must be -1 because 0 is a valid set number.
// T.used is left to the caller.
void freeEntrySlot(D3TextureEntry* e)
{
    std::memset(e, 0, sizeof *e);
    e->set = -1;
}

// Drops one reference of one entry; at 0 the entry is freed.
void releaseOne(D3TextureEntry* e)
{
    if (!e || !used(*e)) return;
    if (--e->refs > 0) return;
    // When a base goes while variants remain, the first variant found takes over its role. With a
    // base at 3 and variants at 7 and 9, entry 7 loses its variant flag and takes the size value,
    // and 9 then points at 7. The shared texture lives on through the heir's own pointer.
    if (!(e->flags & TS_VARIANT)) {
        const int index = ts_Index(e);
        D3TextureEntry* heir = nullptr;
        for (uint32_t i = 0; i < T.capacity; i++) {
            D3TextureEntry& v = T.entries[i];
            if (&v == e || !used(v) || !(v.flags & TS_VARIANT) || v.base != index) continue;
            if (!heir) {
                heir = &v;
                heir->flags &= ~TS_VARIANT;
                heir->base = e->base;
            } else {
                v.base = ts_Index(heir);
            }
        }
        if (!heir && e->texture) d3d_ReleaseEntryTexture(e);
    }
    // Without this, ts_RevertVariant could hand back a slot that has been freed or given to
    // another texture.
    for (uint32_t i = 0; i < T.capacity; i++)
        if (T.entries[i].source == e) T.entries[i].source = nullptr;
    freeEntrySlot(e);
    T.used--;
}

}  // namespace

int ts_Index(const D3TextureEntry* e)
{
    if (!e || !T.entries || e < T.entries || e >= T.entries + T.capacity) return -1;
    return int(e - T.entries);
}

void ts_Init(uint32_t capacity, uint32_t mips)
{
    if (T.entries) ts_Exit();
    // This also wipes the picture folder, so ts_SetTextureDir has to be called after ts_Init, not
    // before.
    std::memset(&T, 0, sizeof T);
    T.entries = static_cast<D3TextureEntry*>(
        m_alloc_debug(sizeof(D3TextureEntry) * (capacity ? capacity : 1), "d3_ts:InitTextures(tex)"));
    T.capacity = T.entries ? capacity : 0;
    for (uint32_t i = 0; i < T.capacity; i++) T.entries[i].set = -1;
    T.mips = mips;
    T.scrollClock = tb_Tick;
}

void ts_SetTextureDir(const char* path) { T.dir = vfs_FindDir(path, vfs_Root()); }

const char* ts_MakePath(const char* name)
{
    // One static buffer serves all calls. Use or copy the path before anything else asks for one,
    // as loadFrames does before it loads the next frame.
    static char out[VFS_NAME_MAX * 2];
    if (!name || !T.dir || name[0] == '*') return nullptr;
    char wanted[96];
    std::snprintf(wanted, sizeof wanted, "*%s.BMP", name);
    return vfs_GetRealPath(wanted, T.dir, vfs_Root(), out, sizeof out);
}

D3TextureEntry* ts_FindTexture(const char* name)
{
    if (!name || !T.entries) return nullptr;
    for (uint32_t i = 0; i < T.capacity; i++)
        if (used(T.entries[i]) && strncasecmp(T.entries[i].name, name, 63) == 0) return &T.entries[i];
    return nullptr;
}

// Returns an entry carrying one new reference, or null when the table is full or the picture is
// unreadable or not square. loadFlags packs environment in bit 0, two-sided in bit 1, speed in
// bits 2 to 5 and mirror in bit 6: 0x4d means environment, speed 3 and mirror. The high half of
// scroll is u, the low half v.
D3TextureEntry* ts_LoadTexture(const char* name, uint32_t key, uint32_t loadFlags, uint8_t scroll)
{
    if (!name || !T.entries) return nullptr;
    // TS_FRAMES is only an order to loadFrames. Left in the stored key, it would stop later
    // requests from matching the entry.
    const uint32_t stored = key & ~TS_FRAMES;
    const bool env = loadFlags & 0x01;
    const bool twoSided = loadFlags & 0x02;
    const uint8_t speed = uint8_t((loadFlags >> 2) & 0x0f);
    const bool mirror = (loadFlags & 0x40) && !plainOpaque(key);
    const uint8_t u = scroll >> 4, v = scroll & 0x0f;
    auto fillWanted = [&](D3TextureEntry* e) {
        e->key = stored;
        e->emissive = greyColour(stored);
        e->flags = uint8_t((e->flags & ~(TS_ENV | TS_TWOSIDED | TS_MIRROR)) | (env ? TS_ENV : 0) |
                           (twoSided ? TS_TWOSIDED : 0) | (mirror ? TS_MIRROR : 0));
        e->uScroll = u;
        e->vScroll = v;
        e->speed = speed;
    };

    if (D3TextureEntry* found = ts_FindTexture(name)) {
        // Starting at the first hit loses nothing: an exact name match also passes the search that
        // ignores case, so none can lie earlier.
        for (uint32_t i = uint32_t(ts_Index(found)); i < T.capacity; i++) {
            D3TextureEntry& e = T.entries[i];
            if (!used(e) || std::strncmp(e.name, name, 63) != 0 || e.key != stored) continue;
            if (bool(e.flags & TS_ENV) != env || bool(e.flags & TS_MIRROR) != mirror || e.vScroll != v ||
                e.uScroll != u || bool(e.flags & TS_TWOSIDED) != twoSided || e.speed != speed)
                continue;
            ts_IncRef(&e, 1);
            return &e;
        }
        D3TextureEntry* e = freeEntry(key);
        if (!e) return nullptr;
        freeEntrySlot(e);
        fillName(e, name);
        e->size = found->size;
        e->deviceSize = found->deviceSize;
        e->texture = found->texture;
        // Goes to the base even when the entry found is itself a variant, which keeps the links
        // one step deep.
        e->base = (found->flags & TS_VARIANT) ? found->base : ts_Index(found);
        fillWanted(e);
        // These two flags describe how the shared texture is made, so they come from the existing
        // entry and not from the request.
        e->flags |= TS_VARIANT | (found->flags & (TS_NM | TS_NOREDUCE));
        e->format = found->format;
        e->refs = 1;
        T.used++;
        loadFrames(e, key, loadFlags, scroll);
        return e;
    }

    // If no picture is found the size stays 0 and an entry is still made, but it never gets a
    // texture from a file. A picture that fails the checks returns before a slot is taken.
    uint32_t size = 0;
    if (const char* path = ts_MakePath(name)) {
        int w = 0, h = 0, bpp = 0;
        if (!bmp_GetInfo(path, &w, &h, &bpp)) return nullptr;
        if (w != h) return nullptr;
        size = uint32_t(w);
    }
    D3TextureEntry* e = freeEntry(key);
    if (!e) return nullptr;
    freeEntrySlot(e);
    fillName(e, name);
    e->size = size;
    e->deviceSize = int32_t(size);
    e->base = sizeValue(size);
    fillWanted(e);
    char up[64];
    upper(up, name, sizeof up);
    if (std::strstr(up, "_NM")) e->flags |= TS_NM;
    e->format = (e->flags & TS_NM) ? TS_DXT3 : TS_DXT1;
    if ((key & TS_ALPHATEST) || std::strstr(up, "_NS")) e->flags |= TS_NOREDUCE;
    e->refs = 1;
    T.used++;
    loadFrames(e, key, loadFlags, scroll);
    return e;
}

namespace {

// Loads an animation by recursion. With pictures X_AN0 to X_AN2, frame 0 loads 1 and 1 loads 2;
// the last one finds no successor, writes a frameCount of 3 into the whole set and only then
// advances T.nextSet. Until that moment each frame reads the same set number.
void loadFrames(D3TextureEntry* e, uint32_t key, uint32_t loadFlags, uint8_t scroll)
{
    const int stem = frameStem(e->name);
    if (stem < 0) return;
    const long parsed = std::strtol(e->name + stem, nullptr, 10);
    // number + 1 has to fit the 8-bit frameCount, so 254 is the highest frame.
    if (parsed > 254) return;
    const int number = int(parsed);
    // A later frame requested by itself stays a still picture with set -1; only the recursion
    // passes TS_FRAMES.
    if (number > 0 && !(key & TS_FRAMES)) return;
    const int set = T.nextSet;
    e->set = set;
    e->frame = uint8_t(number);
    char prefix[64];
    std::memcpy(prefix, e->name, size_t(stem));
    prefix[stem] = 0;

    bool more = false;
    if (const char* path = ts_MakePath(e->name)) {
        char folder[VFS_NAME_MAX * 2];
        std::snprintf(folder, sizeof folder, "%s", path);
        char* slash = std::strrchr(folder, '/');
        char next[VFS_NAME_MAX * 2 + 96];
        if (slash) {
            *slash = 0;
            std::snprintf(next, sizeof next, "%s/%s%d.bmp", folder, prefix, number + 1);
        } else {
            std::snprintf(next, sizeof next, "%s%d.bmp", prefix, number + 1);
        }
        more = vfs_Exists(next);
    }
    if (more) {
        char nextName[96];
        std::snprintf(nextName, sizeof nextName, "%s%d", prefix, number + 1);
        ts_LoadTexture(nextName, key | TS_FRAMES, loadFlags, scroll);
        return;
    }
    for (uint32_t i = 0; i < T.capacity; i++) {
        D3TextureEntry& f = T.entries[i];
        if (used(f) && f.set == set && std::strstr(f.name, prefix)) f.frameCount = uint8_t(number + 1);
    }
    T.nextSet++;
}

}  // namespace

void ts_EnsureTexture(D3TextureEntry* e)
{
    if (!e || !used(*e)) return;
    ensureBase(baseOf(e));
    // The other frames have pictures of their own, and ts_AnimateObjectTextures may switch to them
    // at any time.
    if (e->frameCount > 1 && e->frame == 0) {
        for (uint32_t i = 0; i < T.capacity; i++) {
            D3TextureEntry& f = T.entries[i];
            if (used(f) && f.set == e->set && f.frame > 0) ensureBase(baseOf(&f));
        }
    }
}

void ts_IncRef(D3TextureEntry* e, int allFrames)
{
    if (!e) return;
    // ts_ReleaseTexture on frame 0 drops a reference from every frame, so a matching extra
    // reference needs allFrames set.
    if (allFrames && animatedFrame0(e)) {
        for (uint32_t i = 0; i < T.capacity; i++)
            if (used(T.entries[i]) && T.entries[i].set == e->set) T.entries[i].refs++;
        return;
    }
    e->refs++;
}

void ts_ReleaseTexture(D3TextureEntry* e)
{
    if (!e || !used(*e)) return;
    // The other frames go first: releasing frame 0 may wipe the set number this loop compares
    // with.
    if (animatedFrame0(e)) {
        for (uint32_t i = 0; i < T.capacity; i++) {
            D3TextureEntry& f = T.entries[i];
            if (&f != e && used(f) && f.set == e->set && f.frame > 0) releaseOne(&f);
        }
    }
    releaseOne(e);
}

namespace {

// The copy starts with one reference of its own and leaves those of the source alone. It keeps the
// texture pointer, set and frame number of the source.
D3TextureEntry* copyVariant(D3TextureEntry* e, uint32_t key)
{
    D3TextureEntry* v = freeEntry(key);
    if (!v) return nullptr;
    *v = *e;
    v->key = key;
    v->emissive = greyColour(key);
    v->refs = 1;
    v->source = e;
    v->flags |= TS_VARIANT;
    v->base = (e->flags & TS_VARIANT) ? e->base : ts_Index(e);
    T.used++;
    return v;
}

}  // namespace

D3TextureEntry* ts_MakeVariant(D3TextureEntry* e, uint32_t key, int allFrames)
{
    if (!e || !used(*e)) return nullptr;
    D3TextureEntry* v = copyVariant(e, key);
    if (!v) return nullptr;
    if (allFrames && animatedFrame0(e)) {
        // The copies need their own set number, or ts_FindVariant could return a frame with the
        // old key.
        const int oldSet = e->set, newSet = T.nextSet++;
        v->set = newSet;
        for (uint32_t i = 0; i < T.capacity; i++) {
            D3TextureEntry& f = T.entries[i];
            // Copies made in this loop get the new set at once, so they are passed over when the
            // scan reaches their slots.
            if (&f == e || &f == v || !used(f) || f.set != oldSet || f.frame == 0) continue;
            if (D3TextureEntry* fv = copyVariant(&f, key)) fv->set = newSet;
        }
    }
    return v;
}

D3TextureEntry* ts_VariantFor(D3TextureEntry* e, uint32_t key, int allFrames)
{
    if (!e) return nullptr;
    // Only a change from plain opaque to another kind of key makes an entry. Otherwise e comes
    // back without an added reference, so compare pointers before deciding whether there is one to
    // release.
    if (!plainOpaque(e->key) || plainOpaque(key)) return e;
    return ts_MakeVariant(e, key, allFrames);
}

D3TextureEntry* ts_RevertVariant(D3TextureEntry* e, int allFrames)
{
    if (!e) return nullptr;
    D3TextureEntry* source = e->source;
    if (!source) return e;   // not a transparency variant: the caller keeps its reference
    e->source = nullptr;
    // Frame variants made along with this one are released too; entries of the set without a
    // source are left alone.
    if (allFrames && e->set != -1) {
        for (uint32_t i = 0; i < T.capacity; i++) {
            D3TextureEntry& f = T.entries[i];
            if (&f == e || !used(f) || f.set != e->set || !f.source) continue;
            f.source = nullptr;
            releaseOne(&f);
        }
    }
    releaseOne(e);
    // Making the variant never took a reference from the source, so it is returned without adding
    // one.
    return source;
}

// Takes the table index of a frame 0 entry and returns the entry of the same set with the wanted
// frame, or null if there is none.
D3TextureEntry* ts_FindVariant(int index, int frame)
{
    if (index < 0 || uint32_t(index) >= T.capacity) return nullptr;
    D3TextureEntry* e = &T.entries[index];
    if (frame == 0) return e;
    if (plainOpaque(e->key)) {
        for (uint32_t i = 0; i < T.capacity; i++) {
            D3TextureEntry& f = T.entries[i];
            if (used(f) && f.set == e->set && f.frame == frame) return &f;
        }
    } else {
        for (uint32_t i = T.capacity; i-- > 0;) {
            D3TextureEntry& f = T.entries[i];
            if (used(f) && f.set == e->set && f.frame == frame) return &f;
        }
    }
    return nullptr;
}

void ts_AnimateObjectTextures(D3SceneObject* o, uint32_t clock)
{
    if (!o || !o->draw) return;
    D3MeshInstance* inst = o->chosen ? o->chosen : &o->draw->lod[0];
    if (!inst->stock || !inst->textures) return;
    // The phase comes from the object's serial, which is the same on every run and machine.
    uint8_t bytes[4];
    by_PutU32(bytes, o->serial);
    const uint32_t phase = crc32_Compute(bytes, 4);
    const int m = inst->stock->materialCount;
    for (int i = 0; i < m; i++) {
        // The array has two halves: the second keeps the assigned entries, the first the ones
        // shown now. Counting from the kept frame 0 makes the result depend on the clock alone,
        // not on the frame shown before.
        D3TextureEntry* t = inst->textures[m + i];
        if (!t || !used(*t) || !animatedFrame0(t)) continue;
        if (t->speed < 1 || t->speed > 10) continue;
        // With speed 5, clock 100, a phase of 3 and four frames: 100 / 8 is 12, plus 3 is 15,
        // which leaves frame 3. A frame that cannot be found keeps the current picture.
        uint32_t frame = (clock / speedDivisors[t->speed] + phase) % t->frameCount;
        if (D3TextureEntry* f = ts_FindVariant(ts_Index(t), int(frame))) inst->textures[i] = f;
    }
}

// Packs the settings back into the two bytes ts_LoadTexture unpacks: u 3 and v 5 give scroll 0x35.
void ts_GetSelectBytes(const D3TextureEntry* e, uint8_t* loadFlags, uint8_t* scroll)
{
    if (!e) return;
    if (loadFlags)
        *loadFlags = uint8_t(((e->flags & TS_ENV) ? 0x01 : 0) | ((e->flags & TS_TWOSIDED) ? 0x02 : 0) |
                             ((e->speed & 0x0f) << 2) | ((e->flags & TS_MIRROR) ? 0x40 : 0));
    if (scroll) *scroll = uint8_t(((e->uScroll & 0x0f) << 4) | (e->vScroll & 0x0f));
}

D3TextureEntry* ts_CreateEntry(const char* name, int size, uint32_t format, uint32_t usage, uint32_t key,
                               int environment, uint8_t vScroll, int mipWish)
{
    D3TextureEntry* e = freeEntry(key);
    if (!e) return nullptr;
    freeEntrySlot(e);
    fillName(e, name ? name : "");
    e->size = uint32_t(size);
    e->deviceSize = size;
    e->base = sizeValue(uint32_t(size));
    e->key = key;
    e->emissive = greyColour(key);
    e->format = format;
    e->refs = 1;
    e->vScroll = vScroll;
    if (environment) e->flags |= TS_ENV;
    // With this flag ts_CreateRenderTexture passes 0 as the mip count instead of the table's
    // value.
    if (mipWish == 0) e->flags |= TS_NM;
    T.used++;
    ts_CreateRenderTexture(e, format, usage);
    return e;
}

void ts_CreateRenderTexture(D3TextureEntry* e, uint32_t format, uint32_t usage)
{
    if (!e) return;
    // Format and usage are remembered because ts_Recreate needs them to build the same texture
    // again.
    e->format = format;
    e->usage = usage;
    d3d_CreateEntryTexture(e, uint32_t(e->deviceSize), format, usage, uint8_t((e->flags & TS_NM) ? 0 : T.mips));
}

void ts_Recreate(D3TextureEntry* e)
{
    if (!e || !used(*e) || (e->flags & TS_VARIANT)) return;
    if (e->texture) d3d_ReleaseEntryTexture(e);
    // ensureBase loads only when the pointer is null, so it has to be cleared here.
    e->texture = nullptr;
    if (e->name[0] == '*')
        ts_CreateRenderTexture(e, e->format, e->usage);
    else
        ensureBase(e);
    ensureBase(e);   // hands the new texture to the variants
}

void ts_SetFormat(D3TextureEntry* e, uint32_t format)
{
    if (!e) return;
    // The texture is shared, so a request on a variant is carried out on its base.
    D3TextureEntry* b = baseOf(e);
    if (b->format == format) return;
    b->format = format;
    ts_Recreate(b);
}

// Makes the textures that are missing; existing ones stay. The callback gets the number finished
// before the current entry, so it runs from 0 to total - 1.
void ts_ReloadAll(TsProgress progress)
{
    int total = 0, done = 0;
    for (uint32_t i = 0; i < T.capacity; i++)
        if (used(T.entries[i]) && !(T.entries[i].flags & TS_VARIANT)) total++;
    for (uint32_t i = 0; i < T.capacity; i++) {
        D3TextureEntry& e = T.entries[i];
        if (!used(e) || (e.flags & TS_VARIANT)) continue;
        ts_EnsureTexture(&e);
        if (progress) progress(1, done, total);
        done++;
    }
}

// Ignores reference counts, so entry pointers held elsewhere no longer name a live texture.
// Textures are released through their bases only, which frees each shared one once. The array and
// picture folder stay ready for new loads.
void ts_ReleaseAll()
{
    for (uint32_t i = 0; i < T.capacity; i++) {
        D3TextureEntry& e = T.entries[i];
        if (used(e) && !(e.flags & TS_VARIANT) && e.texture) d3d_ReleaseEntryTexture(&e);
        freeEntrySlot(&e);
    }
    T.used = 0;
    T.nextSet = 0;
    T.scrollClock = tb_Tick;
}

void ts_Exit()
{
    ts_ReleaseAll();
    m_free(T.entries);
    T.entries = nullptr;
    T.capacity = 0;
    T.dir = nullptr;
}

void ts_UpdateScroll(uint32_t clock)
{
    if (clock == T.scrollClock) return;
    // The unsigned difference stays right when the clock wraps past its maximum.
    const float delta = float(clock - T.scrollClock);
    T.scrollClock = clock;
    for (int i = 1; i < 16; i++) {
        const float d = delta * scrollRates[i];
        for (int a : {0, 2}) {
            float& p = T.scroll[a][i];
            p += d;
            if (p > 1.0f) p -= std::floor(p);   // a long pause still leaves a phase in 0..1
        }
        for (int a : {1, 3}) {
            float& p = T.scroll[a][i];
            p -= d;
            // floor rounds down, so -0.25 becomes 0.75 and the backward phase stays continuous.
            if (p < 0.0f) p -= std::floor(p);
        }
    }
}

// The result climbs from the smaller value whatever the argument order: 10 and 0 in 4 steps give 3
// at step 1, from 2.5 rounded up. Zero steps give the smaller value.
int d3_LerpSteps(float a, float b, int steps, int step)
{
    const float lo = a < b ? a : b, hi = a < b ? b : a;
    if (steps == 0) return int(lo + 0.5f);
    return int(lo + float(step) * (hi - lo) / float(steps) + 0.5f);
}

int ts_MemSize(D3TextureEntry* e)
{
    if (!e || (e->flags & TS_COUNTED)) return 0;
    e->flags |= TS_COUNTED;
    if ((e->flags & TS_VARIANT) && e->base >= 0 && uint32_t(e->base) < ts_Table.capacity && ts_Table.entries)
        ts_Table.entries[e->base].flags |= TS_COUNTED;
    return int(sizeof(D3TextureEntry));
}
