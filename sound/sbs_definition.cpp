// The bank tool: one open definition, its text form, its compiled image and previews.
#include "sound/sbs_definition.h"

#include "platform/bytes.h"
#include "base/memory.h"
#include "base/random.h"
#include "platform/paths.h"
#include "sound/sb_library.h"
#include "sound/sfx_output.h"
#include "sound/snd_base.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Keeps an editable list of sound files and turns it into a bank image the sound library can load.
// Single samples and variation groups hang off the open definition as linked lists, filled by the
// edit calls or by sbs_Load. sbs_Compile measures the files again, builds the image and hands it
// to the library if that is open; sbs_WriteBin then saves that image, while sbs_WriteText saves
// the lists themselves. Edits do not touch an image already built, so compile again before writing
// it. Here total is the sum of the single samples' sizes and the groups' totals.
struct Definition {
    char name[SBS_NAME_LEN];
    uint32_t total;
    SbsSample* samples;
    SbsGroup* groups;
};

// Null while no definition is open; the edit calls then return -1.
Definition* g_def = nullptr;
int g_changes = 0;
// Cursors of the three First/Next walks. Each kind of walk has one cursor, so two walks of the
// same kind cannot overlap, but a group's samples can be walked inside a walk over the groups.
SbsSample* g_iter_sample = nullptr;
SbsGroup* g_iter_group = nullptr;
SbsSample* g_iter_var_sample = nullptr;
// The library's bank made from g_image. It may be null while g_image is set, when the image was
// compiled with the library closed.
SbBank* g_compiled = nullptr;
unsigned char* g_image = nullptr;
uint32_t g_image_size = 0;
// File bytes behind the preview sample, owned here and kept until the next preview or sbs_Close.
void* g_preview_data = nullptr;

// The strict comparison leaves room for the terminating zero, and null is refused, so callers need
// no null check of their own.
bool fitsName(const char* s) { return s && std::strlen(s) < SBS_NAME_LEN; }
bool fitsPath(const char* s) { return s && std::strlen(s) < SBS_PATH_LEN; }

// Cuts a long text to fit and still terminates it. With a null buffer or a length of 0 nothing is
// copied, so the walks can be used for their returned pointer alone.
void copyOut(const char* src, char* buffer, int len)
{
    if (buffer && len > 0)
        std::snprintf(buffer, static_cast<size_t>(len), "%s", src);
}

// Replaces only the first "%lang": "vo\%lang\hi.wav" with "de" becomes "vo\de\hi.wav". A null
// language removes the marker. Stored paths keep the marker, so one definition serves several
// languages.
std::string withLanguage(const char* path, const char* language)
{
    std::string p(path);
    size_t at = p.find("%lang");
    if (at != std::string::npos)
        p.replace(at, 5, language ? language : "");
    return p;
}

long fileSize(const std::string& path)
{
    FILE* f = snd_OpenFile(path.c_str(), "rb");
    if (!f)
        return -1;
    long n = snd_FileSize(f);
    std::fclose(f);
    return n;
}

// Measures the path without filling in a language. A file that cannot be opened or is empty counts
// as 0, so a sample can be added before its file exists; sbs_UpdateSizes measures it later.
uint32_t sizeAsWritten(const char* path)
{
    long n = fileSize(path);
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

// Counts edits since the definition was created, loaded or last written as text. sbs_Load and
// sbs_UpdateSizes do not count.
void changed() { ++g_changes; }

SbsSample* newSample(const char* path, uint32_t size, const char* tag)
{
    // Neither next here nor the links and totals of groups and definitions are set after
    // allocation, so the lists depend on m_alloc_debug returning zeroed memory.
    SbsSample* s = static_cast<SbsSample*>(m_alloc_debug(sizeof(SbsSample), tag));
    if (!s)
        return nullptr;
    std::snprintf(s->path, sizeof s->path, "%s", path);
    s->size = size;
    return s;
}

// Walks the links rather than the nodes, so an empty list needs no special case. Adding at the end
// keeps the order of the text form and of the compiled entries.
void append(SbsSample** list, SbsSample* s)
{
    while (*list)
        list = &(*list)->next;
    *list = s;
}

SbsSample* findSample(SbsSample* list, const char* path)
{
    for (; list; list = list->next)
        if (std::strcmp(list->path, path) == 0)
            return list;
    return nullptr;
}

SbsGroup* findGroup(const char* name)
{
    if (!g_def || !name)
        return nullptr;
    for (SbsGroup* g = g_def->groups; g; g = g->next)
        if (std::strcmp(g->name, name) == 0)
            return g;
    return nullptr;
}

// Removes the samples of a list with the given path (null: all); returns the removed sizes.
int removeSamples(SbsSample** list, const char* path, uint32_t* removed)
{
    int n = 0;
    *removed = 0;
    // list points at the link that leads to the current sample. After a removal it stays put,
    // because that link already leads to the next sample.
    while (*list) {
        SbsSample* s = *list;
        if (!path || std::strcmp(s->path, path) == 0) {
            *list = s->next;
            *removed += s->size;
            // A cursor on the freed sample would dangle. Clearing it means that deleting the
            // current sample ends the walk: the next call returns null.
            if (g_iter_sample == s)
                g_iter_sample = nullptr;
            if (g_iter_var_sample == s)
                g_iter_var_sample = nullptr;
            m_free(s);
            ++n;
        } else {
            list = &s->next;
        }
    }
    return n;
}

// The caller must already have unlinked the group and taken its total off the definition's, since
// neither is done here.
void freeGroup(SbsGroup* g)
{
    uint32_t removed;
    removeSamples(&g->samples, nullptr, &removed);
    if (g_iter_group == g)
        g_iter_group = nullptr;
    m_free(g);
}

void dropImage()
{
    // The bank may have been unloaded through the library in the meantime, so the pointer is
    // checked against the loaded list before it is used.
    if (g_compiled && sb_IsBankLoaded(g_compiled))
        sb_UnloadSampleBank(g_compiled);
    g_compiled = nullptr;
    m_free(g_image);
    g_image = nullptr;
    g_image_size = 0;
}

// Reads one token of the text form; 1 read, 0 end of file, -1 a token too long.
int readToken(FILE* f, std::string* tok)
{
    tok->clear();
    int c;
    while ((c = std::fgetc(f)) != EOF && (c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
                                          c == '\v' || c == '\f'))
        ;
    if (c == EOF)
        return 0;
    while (c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' &&
           c != '\f') {
        // Checked before each character is added, so a token of exactly SBS_TOKEN_LEN characters
        // is still accepted.
        if (tok->size() >= SBS_TOKEN_LEN)
            return -1;
        // Blanks separate tokens, so a space inside a name is stored as '~': "big~door" reads back
        // as "big door". writeToken does the reverse.
        tok->push_back(c == '~' ? ' ' : static_cast<char>(c));
        c = std::fgetc(f);
    }
    return 1;
}

bool writeToken(FILE* f, const char* s)
{
    std::string t(s);
    for (char& c : t)
        if (c == ' ')
            c = '~';
    return std::fprintf(f, "%s\n", t.c_str()) > 0;
}

// Writes a file under a temporary name and renames it into place.
template <class Body>
int writeReplacing(const char* path, const char* mode, Body body)
{
    // The text goes to "x.tmp" and replaces "x" only once it is complete, so a failed write leaves
    // the earlier file as it was. Returns 0, or -1 on failure.
    if (!path)
        return -1;
    std::string real = path_Resolve(path);
    std::string tmp = real + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), mode);
    if (!f)
        return -1;
    bool ok = body(f);
    // The file is closed even after a failed write, and a failing close counts as an error because
    // buffered data may only reach the disk there.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), real.c_str()) != 0) {
        std::remove(tmp.c_str());
        return -1;
    }
    return 0;
}

}  // namespace

// Returns the values used in SbItem::format, or 0 for neither. The extension is matched anywhere
// in the path and only in all lower or all upper case, so "a.Wav" gives 0.
int sbs_FileFormat(const char* path)
{
    if (!path)
        return 0;
    if (std::strstr(path, ".wav") || std::strstr(path, ".WAV"))
        return 1;
    if (std::strstr(path, ".mp3") || std::strstr(path, ".MP3"))
        return 2;
    return 0;
}

// Takes the part between the last backslash and the last dot: "snd\door.wav" gives "door". A path
// without a backslash, or without a dot after it, is refused, as is a name too long for an entry.
// With a null out it only checks the path.
int sbs_EntryName(const char* path, char* out, int len)
{
    if (!path)
        return -1;
    const char* slash = std::strrchr(path, '\\');
    const char* dot = std::strrchr(path, '.');
    if (!slash || !dot || dot < slash)
        return -1;
    size_t n = static_cast<size_t>(dot - slash - 1);
    if (n >= SBS_NAME_LEN)
        return -1;
    if (out && len > 0) {
        // Cuts the name to the buffer: with len 3, "door" becomes "do" and a terminating zero.
        size_t m = n < static_cast<size_t>(len - 1) ? n : static_cast<size_t>(len - 1);
        std::memcpy(out, slash + 1, m);
        out[m] = 0;
    }
    return 0;
}

uint32_t sbs_CompiledSize()
{
    if (!g_def)
        return 0;
    uint64_t n = SB_HEADER_SIZE;
    // 76 is the 64-byte entry plus the 12-byte header of its data block. A group costs the same
    // 76, and each of its members a 12-byte item record plus its data. One sample of 100 bytes and
    // a group with 50 and 30 give 324 + 176 + 76 + 62 + 42 = 680. This must match the layout
    // sbs_Compile writes, as it sizes the buffer.
    for (SbsSample* s = g_def->samples; s; s = s->next)
        n += 76 + s->size;
    for (SbsGroup* g = g_def->groups; g; g = g->next) {
        n += 76;
        for (SbsSample* s = g->samples; s; s = s->next)
            n += 12 + s->size;
    }
    // A sum that does not fit in 32 bits is returned as the largest value.
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

int sbs_CreateSB(const char* name)
{
    // The open definition is dropped before the new name is checked, so a refused name leaves none
    // open.
    sbs_Free();
    if (!fitsName(name))
        return -1;
    g_def = static_cast<Definition*>(m_alloc_debug(sizeof(Definition), "sbs:CreateSB"));
    if (!g_def)
        return -1;
    std::snprintf(g_def->name, sizeof g_def->name, "%s", name);
    return 0;
}

int sbs_SetName(const char* name)
{
    if (!g_def || !fitsName(name))
        return -1;
    std::snprintf(g_def->name, sizeof g_def->name, "%s", name);
    changed();
    return 0;
}

int sbs_GetName(char* buffer, int len)
{
    if (!g_def || !buffer)
        return -1;
    copyOut(g_def->name, buffer, len);
    return 0;
}

int sbs_AddSample(const char* path)
{
    // A path may appear only once among the single samples; the same path may still be used inside
    // a group.
    if (!g_def || !fitsPath(path) || findSample(g_def->samples, path))
        return -1;
    SbsSample* s = newSample(path, sizeAsWritten(path), "sbs_AddSample");
    if (!s)
        return -1;
    append(&g_def->samples, s);
    g_def->total += s->size;
    changed();
    return 0;
}

int sbs_RenameSample(const char* old_path, const char* new_path)
{
    if (!g_def || !old_path || !fitsPath(new_path))
        return -1;
    SbsSample* s = findSample(g_def->samples, old_path);
    if (!s)
        return -1;
    // Only the path changes. The stored size stays that of the old file until sbs_UpdateSizes
    // runs.
    std::snprintf(s->path, sizeof s->path, "%s", new_path);
    changed();
    return 0;
}

int sbs_DeleteSample(const char* path)
{
    if (!g_def)
        return -1;
    uint32_t removed;
    int n = removeSamples(&g_def->samples, path, &removed);
    // A null path removes every single sample and succeeds even on an empty list; a given path
    // that is not found is an error.
    if (n == 0 && path)
        return -1;
    g_def->total -= removed;
    changed();
    return 0;
}

int sbs_AddVar(const char* name)
{
    if (!g_def || !fitsName(name) || findGroup(name))
        return -1;
    SbsGroup* g = static_cast<SbsGroup*>(m_alloc_debug(sizeof(SbsGroup), "sbs_AddVar"));
    if (!g)
        return -1;
    std::snprintf(g->name, sizeof g->name, "%s", name);
    SbsGroup** link = &g_def->groups;
    while (*link)
        link = &(*link)->next;
    *link = g;
    changed();
    return 0;
}

int sbs_RenameVar(const char* old_name, const char* new_name)
{
    SbsGroup* g = findGroup(old_name);
    if (!g || !fitsName(new_name))
        return -1;
    std::snprintf(g->name, sizeof g->name, "%s", new_name);
    changed();
    return 0;
}

int sbs_DeleteVar(const char* name)
{
    if (!g_def)
        return -1;
    bool any = false;
    SbsGroup** link = &g_def->groups;
    while (*link) {
        SbsGroup* g = *link;
        if (!name || std::strcmp(g->name, name) == 0) {
            *link = g->next;
            // Done before freeGroup, which frees g along with its total.
            g_def->total -= g->total;
            freeGroup(g);
            any = true;
        } else {
            link = &g->next;
        }
    }
    if (!any && name)
        return -1;
    changed();
    return 0;
}

int sbs_AddVarSample(const char* group, const char* path)
{
    SbsGroup* g = findGroup(group);
    if (!g || !fitsPath(path) || findSample(g->samples, path))
        return -1;
    SbsSample* s = newSample(path, sizeAsWritten(path), "sbs_AddSampleToV");
    if (!s)
        return -1;
    append(&g->samples, s);
    // A member's size counts in both totals, so adding and deleting must change the two together.
    g->total += s->size;
    g_def->total += s->size;
    changed();
    return 0;
}

int sbs_RenameVarSample(const char* group, const char* old_path, const char* new_path)
{
    SbsGroup* g = findGroup(group);
    if (!g || !old_path || !fitsPath(new_path))
        return -1;
    SbsSample* s = findSample(g->samples, old_path);
    if (!s)
        return -1;
    std::snprintf(s->path, sizeof s->path, "%s", new_path);
    changed();
    return 0;
}

int sbs_DeleteVarSample(const char* group, const char* path)
{
    SbsGroup* g = findGroup(group);
    if (!g)
        return -1;
    uint32_t removed;
    int n = removeSamples(&g->samples, path, &removed);
    if (n == 0 && path)
        return -1;
    g->total -= removed;
    g_def->total -= removed;
    changed();
    return 0;
}

int sbs_CountSamples()
{
    if (!g_def)
        return -1;
    int n = 0;
    for (SbsSample* s = g_def->samples; s; s = s->next)
        ++n;
    return n;
}

int sbs_CountVars()
{
    if (!g_def)
        return -1;
    int n = 0;
    for (SbsGroup* g = g_def->groups; g; g = g->next)
        ++n;
    return n;
}

// A null group counts the members of all groups. An unknown name gives -1, which tells it apart
// from an existing empty group with 0.
int sbs_CountVarSamples(const char* group)
{
    if (!g_def)
        return -1;
    int n = 0;
    for (SbsGroup* g = g_def->groups; g; g = g->next) {
        if (group && std::strcmp(g->name, group) != 0)
            continue;
        for (SbsSample* s = g->samples; s; s = s->next)
            ++n;
        if (group)
            return n;
    }
    return group ? -1 : n;
}

SbsSample* sbs_FirstSample(char* buffer, int len)
{
    // Starts the walk over. At the end of the list, or with no definition open, null is returned
    // and the buffer is left untouched. The returned sample still belongs to the definition.
    g_iter_sample = g_def ? g_def->samples : nullptr;
    if (g_iter_sample)
        copyOut(g_iter_sample->path, buffer, len);
    return g_iter_sample;
}

SbsSample* sbs_NextSample(char* buffer, int len)
{
    g_iter_sample = g_iter_sample ? g_iter_sample->next : nullptr;
    if (g_iter_sample)
        copyOut(g_iter_sample->path, buffer, len);
    return g_iter_sample;
}

SbsGroup* sbs_FirstVar(char* buffer, int len)
{
    g_iter_group = g_def ? g_def->groups : nullptr;
    if (g_iter_group)
        copyOut(g_iter_group->name, buffer, len);
    return g_iter_group;
}

SbsGroup* sbs_NextVar(char* buffer, int len)
{
    g_iter_group = g_iter_group ? g_iter_group->next : nullptr;
    if (g_iter_group)
        copyOut(g_iter_group->name, buffer, len);
    return g_iter_group;
}

SbsSample* sbs_FirstVarSample(const char* group, char* buffer, int len)
{
    SbsGroup* g = findGroup(group);
    g_iter_var_sample = g ? g->samples : nullptr;
    if (g_iter_var_sample)
        copyOut(g_iter_var_sample->path, buffer, len);
    return g_iter_var_sample;
}

SbsSample* sbs_NextVarSample(char* buffer, int len)
{
    g_iter_var_sample = g_iter_var_sample ? g_iter_var_sample->next : nullptr;
    if (g_iter_var_sample)
        copyOut(g_iter_var_sample->path, buffer, len);
    return g_iter_var_sample;
}

int sbs_Load(const char* path, const char* language)
{
    // Does not replace an open definition; sbs_Free has to be called first.
    if (g_def || !path)
        return -1;
    FILE* f = snd_OpenFile(path, "r");
    if (!f)
        return -1;
    auto fail = [&] {
        std::fclose(f);
        return -1;
    };
    std::string tok;
    int rc = readToken(f, &tok);
    // The first token is the bank name. sbs_CreateSB also resets the change count, so a freshly
    // loaded definition has no changes.
    if (rc <= 0 || sbs_CreateSB(tok.c_str()) != 0)
        return fail();
    // Sizes are measured with the language filled in, while the path is stored with its marker. A
    // missing file counts as 0 and does not stop the load.
    auto sizeOf = [&](const std::string& p) {
        long n = fileSize(withLanguage(p.c_str(), language));
        return n > 0 ? static_cast<uint32_t>(n) : 0u;
    };
    // Single samples.
    for (;;) {
        if (readToken(f, &tok) <= 0)
            return fail();
        if (tok == "{EndOfSamples}")
            break;
        if (!fitsPath(tok.c_str()))
            return fail();
        SbsSample* s = newSample(tok.c_str(), sizeOf(tok), "sbs_Load");
        if (!s)
            return fail();
        append(&g_def->samples, s);
        g_def->total += s->size;
    }
    // Variation groups.
    for (;;) {
        // Each group is its name, its sample paths and {EndOfVariation}. Running out of file
        // before {EndOfSampleBank} is an error.
        if (readToken(f, &tok) <= 0)
            return fail();
        if (tok == "{EndOfSampleBank}")
            break;
        if (!fitsName(tok.c_str()) || findGroup(tok.c_str()))
            return fail();
        SbsGroup* g = static_cast<SbsGroup*>(m_alloc_debug(sizeof(SbsGroup), "sbs_Load"));
        if (!g)
            return fail();
        std::snprintf(g->name, sizeof g->name, "%s", tok.c_str());
        SbsGroup** link = &g_def->groups;
        while (*link)
            link = &(*link)->next;
        *link = g;
        for (;;) {
            if (readToken(f, &tok) <= 0)
                return fail();
            if (tok == "{EndOfVariation}")
                break;
            if (!fitsPath(tok.c_str()))
                return fail();
            SbsSample* s = newSample(tok.c_str(), sizeOf(tok), "sbs_Load");
            if (!s)
                return fail();
            append(&g->samples, s);
            g->total += s->size;
            g_def->total += s->size;
        }
    }
    std::fclose(f);
    return 0;
}

int sbs_UpdateSizes(const char* language)
{
    if (!g_def)
        return -1;
    // Totals are built up again from zero as the files are measured. Unlike adding or loading, a
    // missing or empty file is an error here, because the compiled image needs its data.
    g_def->total = 0;
    for (SbsSample* s = g_def->samples; s; s = s->next) {
        long n = fileSize(withLanguage(s->path, language));
        if (n <= 0)
            return -1;
        s->size = static_cast<uint32_t>(n);
        g_def->total += s->size;
    }
    for (SbsGroup* g = g_def->groups; g; g = g->next) {
        g->total = 0;
        for (SbsSample* s = g->samples; s; s = s->next) {
            long n = fileSize(withLanguage(s->path, language));
            if (n <= 0)
                return -1;
            s->size = static_cast<uint32_t>(n);
            g->total += s->size;
        }
        g_def->total += g->total;
    }
    return 0;
}

int sbs_Compile(const char* language)
{
    if (!g_def)
        return -1;
    // The old image goes first, so after a failed compile sbs_WriteBin has nothing to write and
    // returns -1.
    dropImage();
    // Must come before the size is computed: the buffer size, the offsets and the read lengths all
    // rest on these sizes.
    if (sbs_UpdateSizes(language) != 0)
        return -1;
    const uint32_t size = sbs_CompiledSize();
    unsigned char* img = static_cast<unsigned char*>(m_alloc_debug(size, "sbs_Compile"));
    if (!img)
        return -1;
    auto fail = [&] {
        m_free(img);
        return -1;
    };
    // Reads a sample's file into place; its size must not have changed since it was measured.
    auto readInto = [&](const SbsSample* s, unsigned char* dst) {
        FILE* f = snd_OpenFile(withLanguage(s->path, language).c_str(), "rb");
        if (!f)
            return false;
        bool ok = std::fread(dst, 1, s->size, f) == s->size;
        std::fclose(f);
        return ok;
    };
    uint32_t n = 0;
    for (SbsSample* s = g_def->samples; s; s = s->next)
        ++n;
    for (SbsGroup* g = g_def->groups; g; g = g->next)
        ++n;
    // Copied without its terminating zero, as are the entry names below; the zeroed buffer
    // supplies it.
    std::memcpy(img, g_def->name, std::strlen(g_def->name));
    // The entry count, singles and groups together. Name and path take 50 + 256 = 306 bytes, and
    // the next multiple of 4 is 308, as for count in SbBank.
    by_PutU32(img + 308, n);
    // Data blocks start after the entry table. With two entries the first lies at 324 + 128 = 452.
    uint32_t offset = SB_HEADER_SIZE + SB_ENTRY_SIZE * n;
    unsigned char* entry = img + SB_HEADER_SIZE;
    for (SbsSample* s = g_def->samples; s; s = s->next, entry += SB_ENTRY_SIZE) {
        char name[SBS_NAME_LEN];
        int format = sbs_FileFormat(s->path);
        if (sbs_EntryName(s->path, name, sizeof name) != 0 || format == 0)
            return fail();
        // Entry layout: block offset at 0, name at 4, kind at 54, right after the 50 name bytes.
        by_PutU32(entry, offset);
        std::memcpy(entry + 4, name, std::strlen(name));
        entry[54] = 1;
        // A single sample's block has a 12-byte header with the format at 0 and the size at 4,
        // then the file's bytes.
        by_PutU32(img + offset, static_cast<uint32_t>(format));
        by_PutU32(img + offset + 4, s->size);
        if (!readInto(s, img + offset + 12))
            return fail();
        offset += s->size + 12;
    }
    // entry carries on from the loop above, so groups follow the single samples in the table.
    for (SbsGroup* g = g_def->groups; g; g = g->next, entry += SB_ENTRY_SIZE) {
        uint32_t count = 0, sum = 0;
        for (SbsSample* s = g->samples; s; s = s->next) {
            ++count;
            sum += s->size;
        }
        by_PutU32(entry, offset);
        std::memcpy(entry + 4, g->name, std::strlen(g->name));
        entry[54] = 2;
        by_PutU32(img + offset, count);
        // The item records plus the data, without the 12-byte block header. Members of 50 and 30
        // bytes give 24 + 80 = 104.
        by_PutU32(img + offset + 8, 12 * count + sum);
        offset += 12;
        unsigned char* item = img + offset;
        // All item records come first and the members' data follows them in the same order, so
        // item and data advance separately.
        unsigned char* data = item + 12 * count;
        for (SbsSample* s = g->samples; s; s = s->next, item += 12) {
            int format = sbs_FileFormat(s->path);
            if (format == 0)
                return fail();
            by_PutU32(item, static_cast<uint32_t>(format));
            by_PutU32(item + 4, s->size);
            if (!readInto(s, data))
                return fail();
            data += s->size;
        }
        offset += 12 * count + sum;
    }
    // From here dropImage owns the buffer. It is kept even with the library closed, so the image
    // can still be written to a file, and it outlives sbs_Free.
    g_image = img;
    g_image_size = size;
    if (sb_IsOpen())
        g_compiled = sb_AddImageBank(img, size);
    return 0;
}

int sbs_WriteText(const char* path)
{
    if (!g_def)
        return -1;
    // Writes the stored paths with their language marker, in the order sbs_Load expects. Each
    // write stands before "&& ok", so it is carried out even after an earlier failure, and that
    // failure is still reported.
    int rc = writeReplacing(path, "w", [](FILE* f) {
        bool ok = writeToken(f, g_def->name);
        for (SbsSample* s = g_def->samples; s; s = s->next)
            ok = writeToken(f, s->path) && ok;
        ok = std::fputs("{EndOfSamples}\n", f) >= 0 && ok;
        for (SbsGroup* g = g_def->groups; g; g = g->next) {
            ok = writeToken(f, g->name) && ok;
            for (SbsSample* s = g->samples; s; s = s->next)
                ok = writeToken(f, s->path) && ok;
            ok = std::fputs("{EndOfVariation}\n", f) >= 0 && ok;
        }
        ok = std::fputs("{EndOfSampleBank}\n", f) >= 0 && ok;
        return ok;
    });
    // Only a successful write clears the count, so unsaved edits stay visible after an error.
    if (rc == 0)
        g_changes = 0;
    return rc;
}

int sbs_WriteBin(const char* path)
{
    // Writes the last compiled image, not the current lists.
    if (!g_image)
        return -1;
    return writeReplacing(path, "wb", [](FILE* f) {
        return std::fwrite(g_image, 1, g_image_size, f) == g_image_size;
    });
}

int sbs_PlaySample(const char* name, const char* language)
{
    if (!name)
        return -1;
    // A name without a dot is taken as a group and one with a dot as a sample's path, which need
    // not be in the definition.
    if (!std::strchr(name, '.')) {
        SbsGroup* g = findGroup(name);
        if (!g || !g->samples)
            return -1;
        int count = 0;
        for (SbsSample* s = g->samples; s; s = s->next)
            ++count;
        // The remainder gives a place in the list: a draw of 7 with 3 members picks 1, the second.
        // The empty group was refused above, so count is not 0.
        int pick = sb_Draw() % count;
        SbsSample* s = g->samples;
        while (pick-- > 0)
            s = s->next;
        return sbs_PlaySample(s->path, language);
    }
    SlSample* h = sb_PreviewSample();
    if (!h)
        return -1;
    // The handle was last given the old buffer, so it is reset before that buffer is freed.
    sfx_InitSample(h);
    m_free(g_preview_data);
    g_preview_data = nullptr;
    FILE* f = snd_OpenFile(withLanguage(name, language).c_str(), "rb");
    if (!f)
        return -1;
    long size = snd_FileSize(f);
    if (size <= 0) {
        std::fclose(f);
        return -1;
    }
    g_preview_data = m_alloc_debug(static_cast<size_t>(size), "sbs_PlaySample");
    bool ok = g_preview_data &&
              std::fread(g_preview_data, 1, static_cast<size_t>(size), f) ==
                  static_cast<size_t>(size);
    std::fclose(f);
    if (!ok ||
        sfx_SetNamedSampleFile(h, sbs_FileFormat(name) == 1 ? ".wav" : ".mp3", g_preview_data,
                               static_cast<uint32_t>(size)) != 0) {
        m_free(g_preview_data);
        g_preview_data = nullptr;
        return -1;
    }
    sfx_StartSample(h);
    return 0;
}

int sbs_IsPreviewPlaying()
{
    // The library is asked for its preview handle only while it is open, since that call allocates
    // the handle on first use.
    SlSample* h = sb_IsOpen() ? sb_PreviewSample() : nullptr;
    return h && sfx_SampleStatus(h) == SL_STATUS_PLAYING ? 1 : 0;
}

void sbs_StopPreview()
{
    if (SlSample* h = sb_IsOpen() ? sb_PreviewSample() : nullptr)
        sfx_StopSample(h);
}

void sbs_Free()
{
    if (g_def) {
        uint32_t removed;
        removeSamples(&g_def->samples, nullptr, &removed);
        while (g_def->groups) {
            SbsGroup* g = g_def->groups;
            // freeGroup does not unlink, so the list head moves on before the group is freed.
            g_def->groups = g->next;
            freeGroup(g);
        }
        m_free(g_def);
        g_def = nullptr;
    }
    // The compiled image and the preview are left alone; sbs_Close releases those.
    g_iter_sample = nullptr;
    g_iter_group = nullptr;
    g_iter_var_sample = nullptr;
    g_changes = 0;
}

int sbs_GetChangeCount() { return g_changes; }

uint32_t sbs_GetTotal() { return g_def ? g_def->total : 0; }

// No memory budget, 3 play handles, and 16-bit stereo output at 44100 Hz.
int sbs_Open() { return sb_Init(0, 3, 2, 16, 44100); }

void sbs_Close()
{
    sbs_Free();
    // Needs the library still open to unload the compiled bank, so it comes before sb_Exit.
    // Likewise the preview handle is released before the bytes it was given are freed.
    dropImage();
    sb_ReleasePreviewSample();
    m_free(g_preview_data);
    g_preview_data = nullptr;
    sb_Exit();
}
