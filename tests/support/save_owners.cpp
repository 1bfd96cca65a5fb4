// Stand-in owners of the savegame's foreign sections.
#include "tests/support/save_owners.h"

#include <cstring>
#include <memory>

#include "platform/bytes.h"
#include "base/vfs.h"
#include "world/hooks/gv_model_hooks.h"
#include "world/gm_records.h"
#include "world/save/ls_file.h"

namespace {

// svt_Install replaces this object, so a reference taken from svt() earlier is no longer valid
// afterwards.
std::unique_ptr<SvtOwners> s_owners;

// Bounds the length read from a file before memory is taken for it: 1048576 bytes pass, one more
// fails the section.
constexpr uint32_t kBlobMax = 1 << 20;

// Writes the length and then the bytes, so a blob of 3 bytes takes 7 in the file. An empty blob is
// its length alone and counts as success.
int writeBlob(VfsFile* f, const std::vector<uint8_t>& b)
{
    uint8_t n[4];
    by_PutU32(n, uint32_t(b.size()));
    if (vfs_fwrite(n, 1, 4, f) != 4)
        return 0;
    return b.empty() || vfs_fwrite(b.data(), 1, b.size(), f) == int(b.size()) ? 1 : 0;
}

// Reads into a local vector and hands it over only when complete, so a short or oversized section
// leaves the old blob in place. With out null the bytes are still read, which moves the file on to
// the next section during a check.
int readBlob(VfsFile* f, std::vector<uint8_t>* out)
{
    uint8_t n[4];
    if (!ls_ReadChecked(n, 1, 4, f))
        return 0;
    uint32_t len = by_GetU32(n);
    if (len > kBlobMax)
        return 0;
    std::vector<uint8_t> b(len);
    if (len && !ls_ReadChecked(b.data(), 1, len, f))
        return 0;
    if (out)
        *out = std::move(b);
    return 1;
}

// The section hooks are called without a section number, so the number is built into the function:
// each N gives a function of its own that knows its blob and counters.
template <int N> int saveSec(VfsFile* f)
{
    return svt().failSave[N] ? 0 : writeBlob(f, svt().blob[N]);
}
template <int N> int loadSec(VfsFile* f)
{
    // Counted before reading, so that a load that fails is still seen as having run.
    svt().loads[N]++;
    return readBlob(f, &svt().blob[N]);
}
template <int N> int checkSec(VfsFile* f)
{
    svt().checks[N]++;
    return readBlob(f, nullptr);
}

// Expands to one assignment per section number, from 0 to LS_SECTIONS - 1, each with its own three
// functions.
template <int... I> void installSections(std::integer_sequence<int, I...>)
{
    ((ls_Hooks.section[I] = LsSection{saveSec<I>, loadSec<I>, checkSec<I>}), ...);
}

// The slot is the distance from the start of the building table. It indexes friedhof, which has
// 256 entries, so the building must lie in that table below slot 256.
int slotOf(GebaeudeInst* g) { return int(g - lpGebaeudeINST); }

}  // namespace

// Made on first use, so it can be called before svt_Install, but anything filled in then is lost
// when svt_Install starts with a new object.
SvtOwners& svt()
{
    if (!s_owners)
        s_owners = std::make_unique<SvtOwners>();
    return *s_owners;
}

void svt_Install()
{
    s_owners = std::make_unique<SvtOwners>();
    // An id of -1 marks a free slot. Zeroed slots would otherwise count as requests with the id 0.
    for (LsCut& c : s_owners->cuts)
        c.id = -1;
    ls_Hooks = LsHooks{};
    installSections(std::make_integer_sequence<int, LS_SECTIONS>{});
    // The characters' planning keeps the model's own empty frame (its owner is the AI).
    ls_Hooks.section[LS_SEC_KI_PLAENE] = LsSection{};
    ls_Hooks.friedhof.save = [](VfsFile* f, GebaeudeInst* g) { return writeBlob(f, svt().friedhof[slotOf(g)]); };
    ls_Hooks.friedhof.load = [](VfsFile* f, GebaeudeInst* g) { return readBlob(f, &svt().friedhof[slotOf(g)]); };
    ls_Hooks.friedhof.check = [](VfsFile* f) { return readBlob(f, nullptr); };
    // Counting up before returning makes the first handle 1, so no handle given out is 0.
    gv_ModelHooks.allocFriedhof = [](GebaeudeInst*, int) -> uint32_t { return uint32_t(++svt().friedhofAllocs); };

    ls_Hooks.getEventSerial = [] { return svt().serial; };
    ls_Hooks.setEventSerial = [](int32_t s) { svt().serial = s; };
    ls_Hooks.getEvent = [](int slot, LsEvent* out) {
        if (!svt().eventUsed[slot])
            return false;
        *out = svt().events[slot];
        return true;
    };
    ls_Hooks.freeAllEvents = [] {
        // Only the used flags are cleared. The records stay in their tables, but the getters
        // refuse them until they are put again.
        std::memset(svt().eventUsed, 0, sizeof svt().eventUsed);
        std::memset(svt().notizUsed, 0, sizeof svt().notizUsed);
    };
    ls_Hooks.putEvent = [](int slot, const LsEvent* in) {
        svt().eventUsed[slot] = true;
        svt().events[slot] = *in;
        return true;
    };
    // An event's handle is its slot + 1, so that 0 can mean no event. An event with serial 7 in
    // slot 0 has the handle 1: this gives 7 for 1, and eventOfSerial gives 1 for 7.
    ls_Hooks.eventSerial = [](uint32_t h) -> int32_t {
        return h && h <= LS_EVENTS && svt().eventUsed[h - 1] ? svt().events[h - 1].serial : -1;
    };
    ls_Hooks.eventOfSerial = [](int32_t serial) -> uint32_t {
        for (int i = 0; i < LS_EVENTS; ++i)
            if (svt().eventUsed[i] && svt().events[i].serial == serial)
                return uint32_t(i) + 1;
        return 0;
    };
    ls_Hooks.getNotiz = [](int n, LsNotiz* out) {
        if (!svt().notizUsed[n])
            return false;
        *out = svt().notizen[n];
        return true;
    };
    ls_Hooks.putNotiz = [](int n, const LsNotiz* in) {
        svt().notizUsed[n] = true;
        svt().notizen[n] = *in;
    };
    // The slot is copied out even when it is free, so the result, not the record, tells whether
    // there is a request.
    ls_Hooks.getCut = [](int slot, LsCut* out) {
        *out = svt().cuts[slot];
        return out->id != -1;
    };
    ls_Hooks.clearCuts = [] {
        for (LsCut& c : svt().cuts)
            c.id = -1;
    };
    ls_Hooks.putCut = [](int slot, const LsCut* in) { svt().cuts[slot] = *in; };
    ls_Hooks.getHistorie = [](LsHistorie* out) { *out = svt().historie; };
    ls_Hooks.putHistorie = [](const LsHistorie* in) { svt().historie = *in; };
    ls_Hooks.getWetter = [](LsWetter* out) { *out = svt().wetter; };
    ls_Hooks.putWetter = [](const LsWetter* in) { svt().wetter = *in; };
    // Takes a handle, not a slot: h - 1 is the index, and 0 or a handle past the table finds
    // nothing.
    ls_Hooks.getCharakter = [](uint32_t h, LsCharakter* out) {
        if (!h || h > LS_CHARAKTERE || !svt().charUsed[h - 1])
            return false;
        *out = svt().chars[h - 1];
        return true;
    };
    ls_Hooks.deleteAllCharacters = [] { std::memset(svt().charUsed, 0, sizeof svt().charUsed); };
    // Stores the character under its own slot and writes the new handle into the person or object
    // that owns it, so a figure can be followed back through getCharakter.
    ls_Hooks.putCharakter = [](const LsCharakter* in, Spieler* person, ObjektInst* object) {
        svt().charUsed[in->slot] = true;
        svt().chars[in->slot] = *in;
        if (person)
            person->hFigur = svt_CharHandle(in->slot);
        if (object)
            object->hFigur = svt_CharHandle(in->slot);
        return true;
    };
    // An action of type 0 is an empty entry; it is copied out all the same.
    ls_Hooks.getAktion = [](int n, LsAktion* out) {
        *out = svt().aktionen[n];
        return out->typ != 0;
    };
    ls_Hooks.putAktion = [](int n, const LsAktion* in) { svt().aktionen[n] = *in; };
    ls_Hooks.freeScenes = [] {};
}

void svt_Remove()
{
    ls_Hooks = LsHooks{};
    gv_ModelHooks.allocFriedhof = nullptr;
}
