// The network saves of one machine, loaded and digested in this process.
#include "tests/netrun/netrun_check.h"

#include <cstring>
#include <vector>

#include "base/vfs.h"
#include "tests/support/command_layer.h"
#include "world/gm_digest.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/save/ls_file.h"

namespace {

// Loads one file's model part; false with the reason.
bool loadModel(const std::string& data, const std::string& file, std::string* why, int* minutes = nullptr)
{
    cmt_Open();
    // Model and file system are global to the process. Whatever an earlier load left is dropped
    // first, so two files can be loaded one after the other.
    gm_Exit();
    vfs_exit(0);
    vfs_init(data.c_str(), VFS_MODE_KEEPCASE);
    if (const int code = gm_Init((data + "data/").c_str()); code != GM_INIT_OK) {
        *why = "the prototypes of " + data + " do not load (" + std::to_string(code) + ")";
        return false;
    }
    VfsFile* f = vfs_Tfopen(("gamedata/network/" + file).c_str(), "rb");
    if (!f) {
        *why = file + " cannot be opened";
        return false;
    }
    SaveHeaderInfo h{};
    // The header comes first in the file and must be read first, since the model part is read from
    // where it ends.
    const bool ok = ls_LoadHeader(f, &h) && ls_LoadModelPart(f);
    vfs_fclose(f);
    if (!ok)
        *why = file + " does not load: " + cmt_TakeLog();
    // Written only after a full load, so a failed one leaves the caller's value alone. A clock of
    // 6:02 gives 362.
    if (ok && minutes)
        *minutes = int(h.zeit.stunde) * 60 + int(h.zeit.minute);
    return ok;
}

void close()
{
    gm_Exit();
    vfs_exit(0);
}

struct Value {
    std::string where;
    std::vector<uint8_t> bytes;
};

void collect(void* ctx, const char* table, int32_t record, const char* field, const void* bytes, int n)
{
    auto* out = static_cast<std::vector<Value>*>(ctx);
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    // The bytes are copied because the model they come from is torn down before the two walks are
    // compared.
    out->push_back({std::string(table) + " " + std::to_string(record) + " " + field, {b, b + n}});
}

}  // namespace

// Both files load into the same global model, so everything wanted from the .SAV is taken before
// the .SRV replaces it. Pass a fresh out: humans and players are added to, not reset.
bool nr_LoadDigests(const std::string& data, const std::string& name, NrDigests* out, std::string* why)
{
    bool ok = loadModel(data, name + ".SAV", why, &out->minutes);
    if (ok) {
        out->sav = gm_Digest();
        for (const Spieler& s : SpielerTab) {
            if (s.index == GM_NO_SPIELER || (s.art != 6 && s.art != 7))
                continue;
            ++out->humans;
            const int32_t crest = s.wappen;
            // strnlen stops at the field's size, so a name that fills its field without a
            // terminator is still read correctly.
            out->players.push_back({std::string(s.vorname, strnlen(s.vorname, sizeof s.vorname)),
                                    std::string(s.name, strnlen(s.name, sizeof s.name)), int(crest), int(s.beruf)});
        }
    }
    ok = ok && loadModel(data, name + ".SRV", why);
    if (ok)
        out->srv = gm_Digest();
    close();
    return ok;
}

std::string nr_FirstDifference(const std::string& dataA, const std::string& dataB, const std::string& file)
{
    std::vector<Value> a, b;
    std::string why;
    if (loadModel(dataA, file, &why))
        gm_DigestWalk(collect, &a);
    if (loadModel(dataB, file, &why))
        gm_DigestWalk(collect, &b);
    close();
    // Positions are compared as well as bytes: a record present on one side only shows up as two
    // different places at the same step.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i].where != b[i].where || a[i].bytes != b[i].bytes)
            return file + ": first difference at " + a[i].where + " / " + b[i].where;
    return a.size() == b.size() ? "" : file + ": the walks differ in length";
}
