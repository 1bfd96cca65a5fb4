// Sample banks in memory, the entry data budget and the play-handle pool.
#include "sound/sb_library.h"
#include "sound/snd_notice_hooks.h"

#include "platform/bytes.h"
#include "base/memory.h"
#include "base/random.h"
#include "sound/sfx_output.h"
#include "sound/snd_base.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The variations' own generator (the same formula as the general one): playing a
// sound must never move the simulation's generator, which lockstep shares.
uint32_t g_variationState = 1;

// A handle id keeps the slot number plus one in its low 12 bits. Stopping at 4094 leaves 0xFFF
// unused, so no real handle can equal kDummyId.
constexpr int kMaxHandles = 4094;
constexpr uint32_t kDummyId = 0xFFFFFFFFu;
// Bounds the entry count read from a bank header before it is used to size an allocation.
constexpr uint32_t kMaxEntries = 1u << 20;

// One slot of the play-handle pool. The slot keeps its sample from sb_Init to sb_Exit, while the
// entry, settings and generation change with each sound it is given.
struct HandleRec {
    SlSample* sample;
    SbEntry* entry;
    // The time of the last start, by which sb_AllocHandle picks the oldest idle slot; 0 puts a
    // slot ahead of those with later times.
    int32_t started;
    // Plays left, where 0 means endless. With a delay sb_Update counts it down; without one the
    // sample does the looping.
    int32_t loops;
    uint32_t fade_start;
    uint32_t flags;
    // Milliseconds of silence between two plays; 0 means no restarts by sb_Update.
    uint32_t delay;
    // When sb_Update first saw a delayed sound silent; 0 until then.
    uint32_t ended_at;
    int32_t variation;
    // The volume asked for, 0..127. Fades scale it on the sample but leave this value alone, so it
    // is also where a fade-in ends.
    int32_t volume;
    int32_t pan;
    SbCallback callback;
    uint32_t gen;  // changes each time the slot is handed out
};

SfxOutput* g_output = nullptr;
SbBank* g_banks = nullptr;
char g_folder[SB_PATH_LEN] = "";
int32_t g_budget = 0;
// Bytes charged against g_budget: each bank's header and table, image copies, and 12 plus the data
// size for each loaded entry. Each unload must subtract exactly what the load added.
int32_t g_used = 0;
HandleRec* g_pool = nullptr;
int g_pool_size = 0;
uint32_t g_fade_time = 3000;
bool g_global_fade = false;
uint32_t g_global_fade_time = 3000;
SlSample* g_preview = nullptr;

SbBank g_dummy_bank;
SbEntry g_dummy_entry;

// The cast matters because tolower is undefined for negative values other than EOF, which a plain
// char above 127 may be.
int lower(int c) { return std::tolower(static_cast<unsigned char>(c)); }

// Compares without regard to case over at most SB_NAME_LEN characters, so names that agree over
// that whole length count as equal.
bool sameName(const char* a, const char* b)
{
    for (int i = 0; i < SB_NAME_LEN; ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
        if (!a[i])
            return true;
    }
    return true;
}

std::string normalisedPath(const char* p)
{
    std::string s(p);
    for (char& c : s)
        c = c == '\\' ? '/' : static_cast<char>(lower(c));
    return s;
}

// Reads a bank from a file or a memory image.
struct Source {
    FILE* f = nullptr;
    const unsigned char* img = nullptr;
    int64_t size = 0;

    // Fails rather than reading short when the range leaves the source, so callers may pass
    // offsets taken straight from the bank data.
    bool read(int64_t off, void* dst, size_t n) const
    {
        if (off < 0 || off + static_cast<int64_t>(n) > size)
            return false;
        if (img) {
            std::memcpy(dst, img + off, n);
            return true;
        }
        return std::fseek(f, static_cast<long>(off), SEEK_SET) == 0 &&
               std::fread(dst, 1, n, f) == n;
    }
};

// Turns an id into its slot, or null when the slot has since been handed out again. Id 0x5003
// means slot index 2 at generation 5; once that slot moves to generation 6, the id no longer
// resolves.
HandleRec* resolve(SbHandle h)
{
    if (!g_output || !h || h.id == kDummyId)
        return nullptr;
    // A slot number of 0 wraps to the largest unsigned value here and fails the range check below.
    uint32_t idx = (h.id & 0xFFFu) - 1u;
    if (idx >= static_cast<uint32_t>(g_pool_size))
        return nullptr;
    HandleRec* r = &g_pool[idx];
    return r->gen == (h.id >> 12) ? r : nullptr;
}

SbHandle handleOf(HandleRec* r)
{
    SbHandle h;
    h.id = (r->gen << 12) | static_cast<uint32_t>(r - g_pool + 1);
    return h;
}

bool playing(const HandleRec* r)
{
    return r->sample && sfx_SampleStatus(r->sample) == SL_STATUS_PLAYING;
}

void freeData(SbEntry* e)
{
    if (!e->data)
        return;
    g_used -= static_cast<int32_t>(e->data->total + 12);
    m_free(e->data);
    e->data = nullptr;
}

// A bank's entries form one array, so an address range check is enough to find the owner.
SbBank* bankOfEntry(const SbEntry* e)
{
    for (SbBank* b = g_banks; b; b = b->next)
        if (e >= b->entries && e < b->entries + b->count)
            return b;
    return nullptr;
}

// Compares addresses only and never reads through the argument, so it can be asked about a bank
// that was already unloaded.
bool inList(const SbBank* bank)
{
    for (SbBank* b = g_banks; b; b = b->next)
        if (b == bank)
            return true;
    return false;
}

// A slot keeps its entry after the sound ends, so the data stays pinned until the slot is reused
// or the bank is unloaded.
bool referred(const SbEntry* e)
{
    for (int i = 0; i < g_pool_size; ++i)
        if (g_pool[i].entry == e)
            return true;
    return false;
}

// The least recently used loaded entry that no handle refers to.
SbEntry* sb_ChooseEviction()
{
    SbEntry* best = nullptr;
    for (SbBank* b = g_banks; b; b = b->next)
        for (int i = 0; i < b->count; ++i) {
            SbEntry* e = &b->entries[i];
            if (!e->data || referred(e))
                continue;
            if (!best || e->last_used < best->last_used)
                best = e;
        }
    return best;
}

// Evicts until the need fits the budget, or returns -1 when each loaded entry left is held by a
// handle. Evicted entries stay in their bank and are read again by the next play.
int sb_MakeRoom(int64_t need)
{
    while (int64_t(g_budget) - g_used < need) {
        SbEntry* e = sb_ChooseEviction();
        if (!e)
            return -1;
        freeData(e);
    }
    return 0;
}

// Hands out the idle slot with the earliest start, or null when each one is playing or reserved. A
// handle that is not playing has no claim on its slot: the next allocation may take it and make
// the old id stale. Mark it with sb_MarkSample3D to hold it. The entry and callback are left for
// the caller to set.
HandleRec* sb_AllocHandle()
{
    HandleRec* best = nullptr;
    for (int i = 0; i < g_pool_size; ++i) {
        HandleRec* r = &g_pool[i];
        if (!r->sample || (r->flags & SB_RESERVED) || playing(r))
            continue;
        if (!best || r->started < best->started)
            best = r;
    }
    if (!best)
        return nullptr;
    // Reports the outgoing id, so it has to run before the generation changes below.
    if (best->gen != 0 && snd_NoticeHooks.recordFreed)
        snd_NoticeHooks.recordFreed(reinterpret_cast<void*>(static_cast<uintptr_t>(handleOf(best).id)));
    sfx_InitSample(best->sample);
    best->flags = 0;
    best->delay = 0;
    best->loops = 1;
    // The generation has 20 bits, the part of the id above the slot number. After 0xFFFFF it goes
    // to 1, as 0 stands for a slot without an earlier handle.
    best->gen = (best->gen + 1) & 0xFFFFFu;
    if (best->gen == 0)
        best->gen = 1;
    return best;
}

void applySettings(HandleRec* r)
{
    sfx_SetSampleVolume(r->sample, r->volume);
    sfx_SetSamplePan(r->sample, r->pan);
    sfx_SetSampleLoopCount(r->sample, r->loops);
}

// The stopped flag keeps sb_Update from treating the silence as a pause before the next repeat.
void endNow(HandleRec* r)
{
    if (r->sample)
        sfx_EndSample(r->sample);
    r->flags |= SB_STOPPED;
}

// Reads the header and entries of a bank; null when they do not fit the source.
SbBank* readBank(const Source& src, const char* path)
{
    unsigned char head[SB_HEADER_SIZE];
    if (!src.read(0, head, sizeof head))
        return nullptr;
    uint32_t n = by_GetU32(head + 308);
    // Computed in 64 bits, so a huge count cannot wrap and slip past the size check.
    int64_t table_end = SB_HEADER_SIZE + int64_t(SB_ENTRY_SIZE) * n;
    if (n > kMaxEntries || table_end > src.size)
        return nullptr;
    // The bank and its entries share one block, so a single m_free releases both. Fields not set
    // below, such as the image, the next link and the entries' data, are expected to be zero from
    // the allocator.
    size_t bytes = sizeof(SbBank) + sizeof(SbEntry) * n;
    SbBank* b = static_cast<SbBank*>(m_alloc_debug(bytes, "sb_LoadSampleBank"));
    if (!b)
        return nullptr;
    std::memcpy(b->name, head, SB_NAME_LEN);
    b->name[SB_NAME_LEN - 1] = 0;
    std::snprintf(b->path, sizeof b->path, "%s", path);
    b->count = static_cast<int32_t>(n);
    b->entries = reinterpret_cast<SbEntry*>(b + 1);
    b->file_size = src.size;
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char e[SB_ENTRY_SIZE];
        SbEntry* en = &b->entries[i];
        if (!src.read(SB_HEADER_SIZE + int64_t(SB_ENTRY_SIZE) * i, e, sizeof e)) {
            m_free(b);
            return nullptr;
        }
        en->offset = by_GetU32(e);
        std::memcpy(en->name, e + 4, SB_NAME_LEN);
        en->name[SB_NAME_LEN - 1] = 0;
        en->kind = e[54];
        // An entry must be of a known kind, start behind the table and have room for its 12-byte
        // header. One bad entry rejects the whole bank.
        if ((en->kind != 1 && en->kind != 2) || en->offset < table_end ||
            int64_t(en->offset) + 12 > src.size) {
            m_free(b);
            return nullptr;
        }
    }
    return b;
}

// Loads an entry's data from its bank's file or image.
int loadEntry(SbBank* bank, SbEntry* e)
{
    Source src;
    if (bank->image) {
        src.img = bank->image;
        src.size = bank->file_size;
    } else {
        src.f = snd_OpenFile(bank->path, "rb");
        if (!src.f)
            return -1;
        src.size = snd_FileSize(src.f);
    }
    // Closes the file on each return path below; for an image bank there is no file and nothing
    // happens.
    struct Closer {
        FILE* f;
        ~Closer()
        {
            if (f)
                std::fclose(f);
        }
    } closer{src.f};

    unsigned char head[12];
    if (!src.read(e->offset, head, sizeof head))
        return -1;
    const int64_t body = int64_t(e->offset) + 12;
    uint32_t count = 1, total = 0;
    if (e->kind == 1) {
        total = by_GetU32(head + 4);
    } else {
        count = by_GetU32(head);
        total = by_GetU32(head + 8);
        // The total includes the item table at 12 bytes per member, so a larger count could not
        // fit. Dividing avoids the overflow that count * 12 could have.
        if (count > total / 12)
            return -1;
    }
    if (body + total > src.size)
        return -1;
    if (int64_t(g_budget) - g_used < int64_t(total) + 12)
        sb_MakeRoom(int64_t(total) + 12);  // the budget is soft: load anyway

    // The record, the item array and the raw bytes lie in one block; the items point into it, so
    // they live exactly as long as the data.
    size_t bytes = sizeof(SbData) + sizeof(SbItem) * count + total;
    SbData* d = static_cast<SbData*>(m_alloc_debug(bytes, "sb_LoadEntry"));
    if (!d)
        return -1;
    d->count = count;
    d->total = total;
    d->items = reinterpret_cast<SbItem*>(d + 1);
    unsigned char* raw = reinterpret_cast<unsigned char*>(d->items + count);
    if (total > 0 && !src.read(body, raw, total)) {
        m_free(d);
        return -1;
    }
    if (e->kind == 1) {
        d->items[0] = {static_cast<int32_t>(by_GetU32(head)), total, raw};
    } else {
        // The item table, then the members back to back.
        uint64_t at = uint64_t(12) * count;
        for (uint32_t i = 0; i < count; ++i) {
            const unsigned char* it = raw + 12 * i;
            uint32_t size = by_GetU32(it + 4);
            // With 3 members and a total of 100, the table takes 36 bytes. Members of 20 and 30
            // bytes start at 36 and 56, so the third starts at 86 and may have at most 14 bytes.
            if (at + size > total) {
                m_free(d);
                return -1;
            }
            d->items[i] = {static_cast<int32_t>(by_GetU32(it)), size, raw + at};
            at += size;
        }
    }
    e->data = d;
    g_used += static_cast<int32_t>(total + 12);
    e->last_used = snd_Now();
    return 0;
}

// Removes a bank whatever its reference count. The bank must be linked in g_banks, otherwise
// nothing is freed.
void unloadBank(SbBank* bank)
{
    SbBank** link = &g_banks;
    while (*link && *link != bank)
        link = &(*link)->next;
    if (!*link)
        return;
    *link = bank->next;
    // Samples are ended and handles detached before the data goes, so nothing plays from released
    // memory. Detached handles are skipped by sb_Update, so their callbacks do not run.
    for (int i = 0; i < g_pool_size; ++i) {
        HandleRec* r = &g_pool[i];
        if (r->entry && r->entry >= bank->entries && r->entry < bank->entries + bank->count) {
            if (r->sample)
                sfx_EndSample(r->sample);
            r->entry = nullptr;
        }
    }
    for (int i = 0; i < bank->count; ++i)
        freeData(&bank->entries[i]);
    g_used -= SB_HEADER_SIZE + SB_ENTRY_SIZE * bank->count;
    if (bank->image) {
        g_used -= static_cast<int32_t>(bank->file_size);
        m_free(bank->image);
    }
    if (snd_NoticeHooks.recordFreed)
        snd_NoticeHooks.recordFreed(bank);
    m_free(bank);
}

// Takes a slot for a named entry with default settings, without loading or starting it. A null
// bank searches all banks.
HandleRec* newHandle(SbBank* bank, const char* name)
{
    SbEntry* e = sb_FindEntry(bank, name);
    if (!e)
        return nullptr;
    HandleRec* r = sb_AllocHandle();
    if (!r)
        return nullptr;
    r->entry = e;
    r->callback = nullptr;
    r->loops = 1;
    r->pan = 63;
    r->volume = 127;
    applySettings(r);
    return r;
}

// Starts a slot's entry from the beginning, loading its data first if it is not in memory. Returns
// 0, or nonzero when the entry is gone, cannot be loaded or is refused by the output.
int play(HandleRec* r, int fade_in, int delay)
{
    SbEntry* e = r->entry;
    if (!e)
        return -1;
    if (!e->data) {
        SbBank* b = bankOfEntry(e);
        if (!b)
            return -1;
        int rc = loadEntry(b, e);
        if (rc != 0)
            return rc;
    }
    const SbData* d = e->data;
    const SbItem* item;
    if (e->kind == 1) {
        item = &d->items[0];
    } else if (e->kind == 2) {
        // An empty group has to be turned away before the modulo below, which would divide by
        // zero.
        if (d->count == 0)
            return -1;
        // A random member is drawn anew for each start, so delayed repeats can vary. A draw of 10
        // in a group of 4 gives member 2.
        uint32_t m = (r->flags & SB_FIXED_VARIATION)
                         ? static_cast<uint32_t>(r->variation)
                         : static_cast<uint32_t>(sb_Draw()) % d->count;
        if (m >= d->count)
            return -1;
        item = &d->items[m];
    } else {
        return -1;
    }
    if (item->format != 1 && item->format != 2)
        return -1;
    if (sfx_SetNamedSampleFile(r->sample, item->format == 1 ? ".wav" : ".mp3", item->bytes,
                               item->size) != 0)
        return -1;
    uint32_t now = snd_Now();
    // Begins silent; sb_Update raises the volume from here, so the fade needs regular updates.
    if (fade_in) {
        r->fade_start = now;
        r->flags |= SB_FADE_IN;
        sfx_SetSampleVolume(r->sample, 0);
    } else {
        sfx_SetSampleVolume(r->sample, r->volume);
    }
    sfx_SetSamplePan(r->sample, r->pan);
    // Without a delay the sample loops by itself. With one it plays once per start and sb_Update
    // restarts it after the pause. Fixed variations ignore the delay.
    if ((r->flags & SB_FIXED_VARIATION) || delay == 0) {
        sfx_SetSampleLoopCount(r->sample, r->loops);
        r->delay = 0;
    } else {
        sfx_SetSampleLoopCount(r->sample, 1);
        r->ended_at = 0;
        r->delay = static_cast<uint32_t>(delay);
    }
    r->started = static_cast<int32_t>(now);
    e->last_used = now;
    // Left set from an earlier stop, this flag would make sb_Update take the sound as finished and
    // skip its repeats.
    r->flags &= ~SB_STOPPED;
    sfx_StartSample(r->sample);
    return 0;
}

// Takes a slot bound to one member of a variation group; plain entries are refused. Volume, pan
// and loops are left for the callers to set and apply.
HandleRec* variationHandle(SbBank* bank, const char* name, int member)
{
    SbEntry* e = sb_FindEntry(bank, name);
    if (!e || e->kind != 2)
        return nullptr;
    if (!bank)
        bank = bankOfEntry(e);
    // The member count is known only from the loaded data, so loading comes before the range check
    // and before a slot is used up.
    if (!e->data && (!bank || loadEntry(bank, e) != 0))
        return nullptr;
    if (member < 0 || static_cast<uint32_t>(member) >= e->data->count)
        return nullptr;
    HandleRec* r = sb_AllocHandle();
    if (!r)
        return nullptr;
    r->entry = e;
    r->callback = nullptr;
    r->flags |= SB_FIXED_VARIATION;
    r->variation = member;
    return r;
}

}  // namespace

// Returns 0..32767 from bits 16 to 30 of the state. From state 1 the next state is 2745024, which
// gives 41.
int sb_Draw()
{
    g_variationState = g_variationState * 214013u + 2531011u;
    return int((g_variationState >> 16) & 0x7FFF);
}

// Opens the output and builds the pool. Fails when already open, so sb_Exit must come before a
// second call. If a sample cannot be allocated the result is -1, yet the library stays open with
// the pool it has.
int sb_Init(int32_t budget, int handles, int channels, int bits, int rate)
{
    if (g_output || handles < 0 || handles > kMaxHandles)
        return -1;
    SfxOutput* out = nullptr;
    if (sfx_OpenDigOutput(&out, channels, bits, rate) != 0)
        return -1;
    // The extra byte keeps the request above zero when no handles are asked for. Slot fields not
    // set below, such as entry and flags, are expected to be zero from the allocator.
    g_pool = static_cast<HandleRec*>(
        m_alloc_debug(sizeof(HandleRec) * static_cast<size_t>(handles) + 1, "sb_Init"));
    if (!g_pool) {
        sfx_CloseDigOutput(out);
        return -1;
    }
    g_output = out;
    g_pool_size = handles;
    g_budget = budget ? budget : 2097100;
    g_used = 0;
    g_banks = nullptr;
    g_fade_time = 3000;
    g_global_fade = false;
    g_global_fade_time = 3000;
    int rc = 0;
    for (int i = 0; i < handles; ++i) {
        HandleRec* r = &g_pool[i];
        r->loops = 1;
        r->volume = 127;
        r->pan = 63;
        r->gen = 1;
        if (sfx_AllocSample(out, &r->sample) != 0)
            rc = -1;
    }
    g_variationState = static_cast<uint32_t>(std::time(nullptr));
    return rc;
}

// The order matters: banks go first, which ends their sounds, then the samples, and the output
// they were allocated from last.
void sb_Exit()
{
    if (!g_output)
        return;
    sb_UnloadAll();
    for (int i = 0; i < g_pool_size; ++i)
        if (g_pool[i].sample)
            sfx_ReleaseSample(g_pool[i].sample);
    sb_ReleasePreviewSample();
    m_free(g_pool);
    g_pool = nullptr;
    g_pool_size = 0;
    sfx_CloseDigOutput(g_output);
    g_output = nullptr;
}

int sb_IsOpen() { return g_output ? 1 : 0; }

void sb_SetPath(const char* folder)
{
    if (!folder)
        folder = "";
    size_t n = std::strlen(folder);
    // Leaves room for an added separator and the terminator. A folder that is too long is ignored
    // and the previous one stays.
    if (n + 2 > sizeof g_folder)
        return;
    std::memcpy(g_folder, folder, n + 1);
    if (n == 0 || (folder[n - 1] != '\\' && folder[n - 1] != '/')) {
        g_folder[n] = '\\';
        g_folder[n + 1] = 0;
    }
}

// Loads a bank file from the set folder, or counts one more reference when the same path is
// already loaded. Each successful load needs its own sb_UnloadSampleBank. Preload applies only to
// the first load.
SbBank* sb_LoadSampleBank(const char* name, int preload)
{
    if (!g_output)
        return &g_dummy_bank;
    if (!name)
        return nullptr;
    std::string path = std::string(g_folder) + name;
    if (path.size() >= SB_PATH_LEN)
        return nullptr;
    std::string norm = normalisedPath(path.c_str());
    for (SbBank* b = g_banks; b; b = b->next) {
        // Image banks have no path of their own, so they never match a file.
        if (!b->image && normalisedPath(b->path) == norm) {
            b->refs++;
            return b;
        }
    }
    Source src;
    src.f = snd_OpenFile(path.c_str(), "rb");
    if (!src.f)
        return nullptr;
    src.size = snd_FileSize(src.f);
    SbBank* b = readBank(src, path.c_str());
    std::fclose(src.f);
    if (!b)
        return nullptr;
    b->refs = 1;
    // Appended at the end, so in a search over all banks an earlier bank wins for a name that both
    // contain.
    SbBank** link = &g_banks;
    while (*link)
        link = &(*link)->next;
    *link = b;
    g_used += SB_HEADER_SIZE + SB_ENTRY_SIZE * b->count;
    // A failed preload is not reported; play tries the entry again when it is needed.
    if (preload)
        for (int i = 0; i < b->count; ++i)
            sb_LoadEntry(b, &b->entries[i]);
    return b;
}

// Drops one reference and unloads with the last. Returns 1 without an output, -1 for null or when
// nothing is charged, and 0 otherwise, even for a bank that is not in the list.
int sb_UnloadSampleBank(SbBank* bank)
{
    if (!g_output)
        return 1;
    if (g_used == 0 || !bank)
        return -1;
    if (!inList(bank))
        return 0;
    if (bank->refs-- <= 1)
        unloadBank(bank);
    return 0;
}

// Ignores reference counts, so bank pointers still held elsewhere become invalid.
void sb_UnloadAll()
{
    while (g_banks)
        unloadBank(g_banks);
}

SbBank* sb_FindSampleBank(const char* name)
{
    if (!g_output)
        return &g_dummy_bank;
    if (!name)
        return nullptr;
    for (SbBank* b = g_banks; b; b = b->next)
        if (sameName(b->name, name))
            return b;
    return nullptr;
}

SbEntry* sb_FindEntry(SbBank* bank, const char* name)
{
    if (!g_output)
        return &g_dummy_entry;
    if (!name)
        return nullptr;
    if (bank && !inList(bank))
        return nullptr;
    // A given bank is searched alone, as the step then yields null; otherwise the walk covers the
    // list in order and the first match wins.
    for (SbBank* b = bank ? bank : g_banks; b; b = bank ? nullptr : b->next)
        for (int i = 0; i < b->count; ++i)
            if (sameName(b->entries[i].name, name))
                return &b->entries[i];
    return nullptr;
}

int sb_IsVariationGroup(SbBank* bank, const char* name)
{
    if (!g_output)
        return 1;
    SbEntry* e = sb_FindEntry(bank, name);
    return e && e->kind == 2 ? 1 : 0;
}

// Loads ahead of playing. An entry that is already loaded gives -1, since loading again would lose
// the first block.
int sb_LoadEntry(SbBank* bank, SbEntry* entry)
{
    if (!g_output)
        return 0;
    if (!bank || !entry || entry->data || !inList(bank) || entry < bank->entries ||
        entry >= bank->entries + bank->count)
        return -1;
    return loadEntry(bank, entry);
}

SbHandle sb_GetSampleHandle(SbBank* bank, const char* name)
{
    if (!g_output)
        return sb_DummyHandle();
    HandleRec* r = newHandle(bank, name);
    return r ? handleOf(r) : SbHandle{};
}

// Takes a slot, sets it up and starts it. Negative loops become 0, which is endless; pan or volume
// outside 0..127 falls back to 63 or 127. The handle is returned even when the start fails, so
// check sb_IsSamplePlaying if that matters.
SbHandle sb_GetSampleHandleEx(SbBank* bank, const char* name, int loops, int pan, int volume,
                              int fade_in, int delay)
{
    if (!g_output)
        return sb_DummyHandle();
    HandleRec* r = newHandle(bank, name);
    if (!r)
        return nullptr;
    r->loops = loops < 0 ? 0 : loops;
    r->pan = pan >= 0 && pan <= 127 ? pan : 63;
    r->volume = volume >= 0 && volume <= 127 ? volume : 127;
    applySettings(r);
    play(r, fade_in, delay);
    return handleOf(r);
}

SbHandle sb_GetSampleHandleVar(SbBank* bank, const char* name, int member, int loops, int pan,
                               int volume, int fade_in)
{
    if (!g_output)
        return sb_DummyHandle();
    HandleRec* r = variationHandle(bank, name, member);
    if (!r)
        return nullptr;
    r->loops = loops < 0 ? 0 : loops;
    r->pan = pan >= 0 && pan <= 127 ? pan : 63;
    r->volume = volume >= 0 && volume <= 127 ? volume : 127;
    applySettings(r);
    play(r, fade_in, 0);
    return handleOf(r);
}

SbHandle sb_PrepareVariation(SbBank* bank, const char* name, int member)
{
    if (!g_output)
        return sb_DummyHandle();
    HandleRec* r = variationHandle(bank, name, member);
    if (!r)
        return nullptr;
    r->loops = 1;
    r->pan = 63;
    r->volume = 127;
    applySettings(r);
    return handleOf(r);
}

int sb_PlaySampleHandle(SbHandle h, int fade_in, int delay)
{
    if (!g_output)
        return 0;
    HandleRec* r = resolve(h);
    if (!r)
        return -1;
    return play(r, fade_in, delay);
}

// With a fade the sound plays on until sb_Update has brought it down over g_fade_time; without one
// it ends at once.
void sb_StopSampleHandle(SbHandle h, int fade)
{
    HandleRec* r = resolve(h);
    if (!r)
        return;
    if (fade) {
        r->flags |= SB_FADE_OUT;
        r->fade_start = snd_Now();
    } else {
        endNow(r);
    }
}

// Gives the slot up for reuse: a start time of 0 makes it an early choice for sb_AllocHandle. The
// id still resolves until then, and the entry's data stays pinned.
void sb_FreeSampleHandle(SbHandle h)
{
    HandleRec* r = resolve(h);
    if (!r)
        return;
    sfx_StopSample(r->sample);
    r->started = 0;
    r->volume = 127;
    r->pan = 63;
}

// Without loaded data there is nothing to continue, so the sound starts from the beginning.
void sb_ResumeSampleHandle(SbHandle h)
{
    HandleRec* r = resolve(h);
    if (!r)
        return;
    if (!r->entry || !r->entry->data)
        play(r, 0, 0);
    else
        sfx_ResumeSample(r->sample);
}

// Answers 1 without an output, so a loop that waits for silence must check sb_IsOpen as well.
int sb_IsSamplePlaying(SbHandle h)
{
    if (!g_output)
        return 1;
    HandleRec* r = resolve(h);
    return r && playing(r) ? 1 : 0;
}

// Values out of range are ignored, not clamped. During a fade the next sb_Update scales the new
// volume again.
void sb_SetSampleVolume(SbHandle h, int volume)
{
    HandleRec* r = resolve(h);
    if (!r || volume < 0 || volume > 127 || volume == r->volume)
        return;
    r->volume = volume;
    sfx_SetSampleVolume(r->sample, volume);
}

void sb_SetSamplePan(SbHandle h, int pan)
{
    HandleRec* r = resolve(h);
    if (!r || pan < 0 || pan > 127 || pan == r->pan)
        return;
    r->pan = pan;
    sfx_SetSamplePan(r->sample, pan);
}

int sb_SetSampleLoopCount(SbHandle h, int loops)
{
    HandleRec* r = resolve(h);
    if (!r)
        return 0;
    r->loops = loops < 0 ? 0 : loops;
    sfx_SetSampleLoopCount(r->sample, r->loops);
    return 0;
}

// The callback runs once, from sb_Update, when the sound is over for good; repeats still to come
// hold it back.
void sb_SetSampleCallback(SbHandle h, SbCallback cb)
{
    if (HandleRec* r = resolve(h))
        r->callback = cb;
}

// Each start overwrites the delay with its own argument, so set this after starting the sound.
void sb_SetSampleDelay(SbHandle h, uint32_t ms)
{
    if (HandleRec* r = resolve(h))
        r->delay = ms;
}

// A marked slot is never handed out again until the mark is cleared, even while silent, so each
// mark needs its release.
void sb_MarkSample3D(SbHandle h, int on)
{
    if (HandleRec* r = resolve(h)) {
        if (on)
            r->flags |= SB_RESERVED;
        else
            r->flags &= ~SB_RESERVED;
    }
}

int sb_SetMasterVolume(int volume)
{
    if (!g_output)
        return -1;
    return sfx_SetMasterVolume(g_output, volume);
}

void sb_SetFadeTime(uint32_t ms) { g_fade_time = ms; }

// Ends all playing sounds at once for 0, otherwise stamps them with a common start and leaves the
// fade to sb_Update.
void sb_FadeOutAll(uint32_t ms)
{
    if (!g_output)
        return;
    uint32_t now = snd_Now();
    for (int i = 0; i < g_pool_size; ++i) {
        HandleRec* r = &g_pool[i];
        if (!r->entry || !playing(r))
            continue;
        if (ms == 0)
            endNow(r);
        else
            r->fade_start = now;
    }
    if (ms != 0) {
        g_global_fade_time = ms;
        g_global_fade = true;
    }
}

int sb_CountBusyHandles()
{
    int n = 0;
    for (int i = 0; i < g_pool_size; ++i) {
        const HandleRec* r = &g_pool[i];
        if (!r->entry)
            continue;
        // The exact opposite of the end test in sb_Update: a sound in the pause between repeats
        // counts as busy. Change both together.
        bool waiting = r->delay != 0 && r->loops != 1 &&
                       !(r->flags & (SB_FADE_OUT | SB_FIXED_VARIATION | SB_STOPPED));
        if (playing(r) || waiting || (r->flags & SB_RESERVED))
            ++n;
    }
    return n;
}

int sb_Count3DHandles()
{
    int n = 0;
    for (int i = 0; i < g_pool_size; ++i)
        n += (g_pool[i].flags & SB_RESERVED) != 0;
    return n;
}

// Drives fades, delayed repeats and end callbacks, so it has to be called regularly while the
// library is open.
void sb_Update()
{
    if (!g_output)
        return;
    const uint32_t now = snd_Now();
    // A global fade takes over the whole update: single fades, repeats and callbacks wait until an
    // update finds nothing playing.
    if (g_global_fade) {
        bool any = false;
        for (int i = 0; i < g_pool_size; ++i) {
            HandleRec* r = &g_pool[i];
            if (!r->entry || !playing(r))
                continue;
            any = true;
            uint32_t elapsed = now - r->fade_start;
            if (elapsed < g_global_fade_time) {
                double f = double(g_global_fade_time - elapsed) / g_global_fade_time;
                sfx_SetSampleVolume(r->sample, static_cast<int>(f * r->volume));
            } else {
                endNow(r);
            }
        }
        if (!any)
            g_global_fade = false;
        return;
    }
    // A fade time of 0 switches off everything below, callbacks and delayed repeats included.
    if (g_fade_time == 0)
        return;
    for (int i = 0; i < g_pool_size; ++i) {
        HandleRec* r = &g_pool[i];
        if (!r->entry)
            continue;
        // Keeps held sounds recent, so that once released they are not the first to lose their
        // slot or their data.
        if (r->flags & SB_RESERVED) {
            r->entry->last_used = now;
            r->started = static_cast<int32_t>(now);
        }
        bool on = playing(r);
        if (on && (r->flags & (SB_FADE_IN | SB_FADE_OUT))) {
            // Unsigned subtraction stays right when the millisecond clock wraps. With a fade time
            // of 3000 and 750 elapsed, a volume of 100 is set to 75 fading out and 25 fading in.
            uint32_t elapsed = now - r->fade_start;
            bool out = (r->flags & SB_FADE_OUT) != 0;
            if (elapsed < g_fade_time) {
                double f = out ? double(r->fade_start + g_fade_time - now) / g_fade_time
                               : double(elapsed) / g_fade_time;
                sfx_SetSampleVolume(r->sample, static_cast<int>(f * r->volume));
            } else {
                if (out) {
                    sfx_EndSample(r->sample);
                    r->flags |= SB_STOPPED;
                } else {
                    sfx_SetSampleVolume(r->sample, r->volume);
                }
                r->flags &= ~(SB_FADE_IN | SB_FADE_OUT);
                r->fade_start = 0;
            }
        } else if (!on) {
            // Three loops with a delay give three plays: the count drops to 2 and then 1 at the
            // restarts, and at 1 the next silence is the end. A count of 0 never gets there.
            bool over = r->delay == 0 || r->loops == 1 ||
                        (r->flags & (SB_FADE_OUT | SB_FIXED_VARIATION | SB_STOPPED));
            if (over) {
                if (SbCallback cb = r->callback) {
                    // Cleared before the call, so it fires once and the callback may install a new
                    // one on the same handle.
                    r->callback = nullptr;
                    cb(handleOf(r));
                }
            } else {
                if (r->ended_at == 0)
                    r->ended_at = now;
                if (r->ended_at + r->delay < now) {
                    if (r->loops != 0)
                        r->loops--;
                    play(r, 0, static_cast<int>(r->delay));
                }
            }
        }
    }
}

const char* sb_GetHandleEntryName(SbHandle h)
{
    HandleRec* r = resolve(h);
    return r && r->entry ? r->entry->name : nullptr;
}

// The volume asked for, not the level a fade has reached; -1 for a stale handle.
int sb_GetSampleVolume(SbHandle h)
{
    HandleRec* r = resolve(h);
    return r ? r->volume : -1;
}

int sb_GetSamplePan(SbHandle h)
{
    HandleRec* r = resolve(h);
    return r ? r->pan : -1;
}

uint32_t sb_GetHandleFlags(SbHandle h)
{
    HandleRec* r = resolve(h);
    return r ? r->flags : 0;
}

// Changes only the flag: setting it stops further repeats but lets the current play run out.
void sb_SetHandleStopped(SbHandle h, int on)
{
    if (HandleRec* r = resolve(h)) {
        if (on)
            r->flags |= SB_STOPPED;
        else
            r->flags &= ~SB_STOPPED;
    }
}

// The sample still belongs to the pool and will carry another sound once its slot is reused, so do
// not release or keep it.
SlSample* sb_GetHandleSample(SbHandle h)
{
    HandleRec* r = resolve(h);
    return r ? r->sample : nullptr;
}

// Tests as a valid handle, yet resolve rejects it, so calls made with it do nothing.
SbHandle sb_DummyHandle()
{
    SbHandle h;
    h.id = kDummyId;
    return h;
}

int32_t sb_MemoryUsed() { return g_used; }

int32_t sb_MemoryBudget() { return g_budget; }

// Adds a bank from memory with all entries loaded, or not at all. The image is copied, so the
// caller keeps its own.
SbBank* sb_AddImageBank(const unsigned char* image, uint32_t size)
{
    if (!g_output || !image)
        return nullptr;
    Source src;
    src.img = image;
    src.size = size;
    SbBank* b = readBank(src, "");
    if (!b)
        return nullptr;
    b->image = static_cast<unsigned char*>(m_alloc_debug(size + 1, "sb_LoadSampleBank"));
    if (!b->image) {
        m_free(b);
        return nullptr;
    }
    std::memcpy(b->image, image, size);
    // Linked before the entries load, because unloadBank frees only listed banks. At the front,
    // its names win over those of banks already loaded in a search over all banks.
    b->refs = 1;
    b->next = g_banks;
    g_banks = b;
    g_used += SB_HEADER_SIZE + SB_ENTRY_SIZE * b->count + static_cast<int32_t>(size);
    for (int i = 0; i < b->count; ++i) {
        if (loadEntry(b, &b->entries[i]) != 0) {
            unloadBank(b);
            return nullptr;
        }
    }
    return b;
}

bool sb_IsBankLoaded(const SbBank* bank) { return g_output && inList(bank); }

// A sample of its own outside the pool, allocated on first use and kept until released, so it
// takes no handle slot.
SlSample* sb_PreviewSample()
{
    if (!g_output)
        return nullptr;
    if (!g_preview && sfx_AllocSample(g_output, &g_preview) != 0)
        g_preview = nullptr;
    return g_preview;
}

void sb_ReleasePreviewSample()
{
    if (g_preview)
        sfx_ReleaseSample(g_preview);
    g_preview = nullptr;
}
