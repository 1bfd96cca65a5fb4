// Upload, load and relay of the game file. The buffer is taken only for a length that
// a host can send (whole pieces, at most SRV_LOAD_MAX); pieces never pass it.
#include "server/srv_upload.h"

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/memory.h"
#include "base/vfs.h"
#include "server/srv_clock.h"
#include "server/srv_conn.h"
#include "server/srv_execute.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/save/ls_file.h"
#include "world/save/ls_hooks.h"

uint8_t* srv_LoadBuf;
uint32_t srv_LoadLength;
uint32_t srv_LoadReceived;
int32_t srv_RelayPos[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
uint8_t srv_LoadFlags;
int32_t srv_FilePlayer = -1;

namespace {

bool s_announced;       // a length record was taken

// The counters the file holds for the event, crime and cutscene owners are the
// server's own: taken over from the global blocks while the model part is read.
int readBody(VfsFile* f, int32_t)
{
    LsHooks kept = ls_Hooks;
    ls_Hooks.setEventSerial = [](int32_t v) { srv_NextEventId = v; };
    ls_Hooks.setCutId = [](int32_t v) { srv_NextCutsceneId = v; };
    ls_Hooks.setCrimeId = [](int32_t v) { srv_NextCrimeId = v; };
    int ok = ls_LoadModelPart(f);
    ls_Hooks = kept;
    if (ok)
        srv_GameTime = Jetzt;
    return ok;
}

constexpr srv_GameReader kSavegameReader{srv_ReadSavegameHeader, readBody};
srv_GameReader s_reader = kSavegameReader;

void logf(const char* format, long long a, long long b = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    err_Message(text);
}

cm_Command serverRecord(int type)
{
    cm_Command r = cm_Blank(type);
    r.sender = CM_SENDER_SERVER;
    r.slot = -1;
    return r;
}

}  // namespace

int srv_ReadSavegameHeader(VfsFile* f, int32_t* version, uint8_t* flags)
{
    // The client's header reader; without a picture to fill it reads the thumbnail
    // into a temporary buffer and drops it.
    SaveHeaderInfo info{};
    if (!ls_LoadHeader(f, &info))
        return 0;
    *version = info.version;
    *flags = info.flags;
    return 1;
}

void srv_SetGameReader(const srv_GameReader* reader)
{
    s_reader = reader ? *reader : kSavegameReader;
}

void srv_FreeLoadBuf()
{
    if (srv_LoadBuf)
        m_free(srv_LoadBuf);
    srv_LoadBuf = nullptr;
    srv_LoadLength = 0;
    srv_LoadReceived = 0;
    s_announced = false;
    for (int32_t& p : srv_RelayPos)
        p = -1;
}

int srv_Upload(int slot, cm_Command* r)
{
    srv_Connection* c = srv_Conn(slot);
    if (!c)
        return 0;
    if (r->type == CM_LOAD_BUF) {
        int32_t length = cm_I32(r, 16);
        if (length < 0 || uint32_t(length) > SRV_LOAD_MAX || length % SRV_PIECE != 0) {
            logf("srv_Upload(): game file length %lld refused (slot %lld)", length, slot);
            return 0;
        }
        srv_FreeLoadBuf();
        if (length > 0) {
            srv_LoadBuf = static_cast<uint8_t*>(m_alloc_debug(size_t(length), "srv_LoadBuf"));
            if (!srv_LoadBuf) {
                logf("srv_Upload(): no memory for a game file of %lld bytes", length);
                return -1;
            }
        }
        srv_LoadLength = uint32_t(length);
        s_announced = true;
    } else if (r->type == CM_LOAD_BUF_DATA) {
        if (!s_announced || srv_LoadReceived + SRV_PIECE > srv_LoadLength) {
            logf("srv_Upload(): piece beyond the announced length %lld dropped (slot %lld)",
                 srv_LoadLength, slot);
            return 0;
        }
        std::memcpy(srv_LoadBuf + srv_LoadReceived, cm_Bytes(r, 16), SRV_PIECE);
        srv_LoadReceived += SRV_PIECE;
    } else {
        return 0;
    }
    if (s_announced && srv_LoadReceived >= srv_LoadLength)
        c->flags &= ~uint32_t(SRV_GAME_SOURCE);
    return 0;
}

int srv_LoadGameFromBuf()
{
    srv_LoadFlags = 0;
    srv_FilePlayer = -1;
    // An empty file (a length record of 0) completes the upload but holds no game:
    // refused here, it is never passed on as a length record alone.
    if (srv_LoadLength == 0) {
        err_Message("srv_LoadGameFromBuf(): an empty game file cannot be read");
        return 0;
    }
    VfsFile* f = srv_LoadBuf ? vfs_MemOpen(srv_LoadBuf, srv_LoadLength, "rb") : nullptr;
    if (!f) {
        err_Message("srv_LoadGameFromBuf(): no game file to read");
        return 0;
    }
    int32_t version = 0;
    uint8_t flags = 0;
    if (!s_reader.header || !s_reader.header(f, &version, &flags)) {
        vfs_fclose(f);
        err_Message("srv_LoadGameFromBuf(): the game file's header cannot be read");
        return 0;
    }
    if (!(flags & SRV_FILE_NETWORK) || version < SRV_VERSION_FIRST || version > SRV_VERSION_LAST) {
        vfs_fclose(f);
        logf("srv_LoadGameFromBuf(): game file of version %lld, flags 0x%02llx refused", version, flags);
        return 0;
    }
    srv_LoadFlags = flags;
    if (!s_reader.body || !s_reader.body(f, version)) {
        vfs_fclose(f);
        err_Message("srv_LoadGameFromBuf(): the game file cannot be read");
        return 0;
    }
    vfs_fclose(f);
    // No person belongs to the server's machine: the saving machine's player is a human
    // of another machine here, as the server's own person commands make every player.
    // (Kind 5 is a computer dynasty's: his save answers and his acts would be refused.)
    for (Spieler& sp : SpielerTab)
        if (sp.index != 0xFFFF && sp.art == REMOTE_PLAYER) {
            sp.art = RELATIVE_PLAYER;
            if (srv_FilePlayer == -1)
                srv_FilePlayer = sp.id;
        }
    return 1;
}

bool srv_RelayPass(int* failed)
{
    bool done = true;
    for (int s = 0; s < SRV_SLOTS; ++s) {
        srv_Connection* c = srv_Conn(s);
        if (!(c->flags & SRV_NEEDS_GAME))
            continue;
        int32_t& pos = srv_RelayPos[s];
        if (pos == -1) {
            cm_Command r = serverRecord(CM_LOAD_BUF);
            cm_SetI32(&r, 16, int32_t(srv_LoadLength));
            if (srv_PutConnSCommand(s, &r) != 0) {
                *failed = -1;
                return false;
            }
            pos = 0;
        } else if (uint32_t(pos) < srv_LoadLength) {
            cm_Command r = serverRecord(CM_LOAD_BUF_DATA);
            std::memcpy(cm_Bytes(&r, 16), srv_LoadBuf + pos, SRV_PIECE);
            if (srv_PutConnSCommand(s, &r) == 0)
                pos += SRV_PIECE;
        } else {
            c->flags &= ~uint32_t(SRV_NEEDS_GAME);
            continue;
        }
        done = false;
    }
    return done;
}
