// The network transfer of a savegame: the sender cuts the file into 128-byte blocks
// sent as commands 8 and 9; every machine's executors collect them into the transfer
// buffer, from which the receivers load the short part of the savegame.
#include <chrono>
#include <cstring>
#include <thread>

#include "base/memory.h"
#include "base/vfs.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/save/ls_file.h"
#include "world/save/ls_hooks.h"
#include "world/save/ls_io.h"

int ls_ReceiveFromBuffer(uint8_t* buffer, size_t length);

namespace {

void pause(int ms)
{
    if (ls_Hooks.sleepMs)
        ls_Hooks.sleepMs(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// Sends in three stages that share one ok flag: announce the total, queue the blocks one by one,
// wait for the send list to empty. Each stage gives up as soon as cm_WaitStep reports 0.
int ls_SendGame(const char* path)
{
    VfsFile* f = path ? vfs_Tfopen(path, "rbn") : nullptr;
    if (!f)
        return 0;
    long length = -1;
    if (vfs_fseek(f, 0, SEEK_END) == 0)
        length = vfs_ftell(f);
    // A file of CM_LOADBUF_MAX bytes or more is refused here, before anything is announced to the
    // other machines.
    if (length < 0 || vfs_fseek(f, 0, SEEK_SET) != 0 || length >= CM_LOADBUF_MAX) {
        vfs_fclose(f);
        ls_Refuse("ls_SendGame", "cannot take the length of the file (%li)", length);
        return 0;
    }
    // Rounds up and adds at least one zero byte behind the file: 300 bytes give 384, and an exact
    // 256 also gives 384.
    int32_t total = static_cast<int32_t>((length / 128 + 1) * 128);
    uint8_t* buf = static_cast<uint8_t*>(m_alloc_debug(size_t(total), "ls_SendGame"));
    if (!buf) {
        vfs_fclose(f);
        return 0;
    }
    std::memset(buf, 0, size_t(total));
    if (length > 0 && vfs_fread(buf, 1, size_t(length), f) != length) {
        m_free(buf);
        vfs_fclose(f);
        ls_Refuse("ls_SendGame", "cannot read the file");
        return 0;
    }
    vfs_fclose(f);
    bool ok = false;
    for (;;) {
        if (cm_RequestLoadBuf(total) != -1) {
            ok = true;
            break;
        }
        if (!cm_WaitStep())
            break;
    }
    int taken = 0;
    for (int32_t offset = 0; ok && offset < total;) {
        // A result of -1 leaves offset alone, so the same block is tried again after the next
        // cm_WaitStep. Of the accepted blocks, the first and then each sixteenth after it is
        // followed by a 15 ms pause.
        if (cm_RequestLoadBufData(buf + offset) != -1) {
            if (taken % 16 == 0)
                pause(15);
            ++taken;
            offset += 128;
        }
        if (!cm_WaitStep())
            ok = false;
    }
    while (ok && cm_SendListLength() > 0)
        if (!cm_WaitStep())
            ok = false;
    m_free(buf);
    if (!ok)
        ls_Refuse("ls_SendGame", "the connection was lost during the transfer");
    return ok ? 1 : 0;
}

int ls_ReceiveGame()
{
    // Waits until the executors have announced a buffer and filled it; every exit from here on
    // frees the transfer buffer.
    for (;;) {
        int32_t length = 0, filled = 0;
        const uint8_t* buf = cm_GetLoadBuf(&length, &filled);
        if (buf && filled >= length)
            break;
        if (!cm_WaitStep()) {
            cm_FreeLoadBuf();
            ls_Refuse("ls_ReceiveGame", "the connection was lost during the transfer");
            return 0;
        }
    }
    ls_StadtPerson = nullptr;
    int32_t length = 0;
    uint8_t* buf = const_cast<uint8_t*>(cm_GetLoadBuf(&length, nullptr));
    int ok = ls_ReceiveFromBuffer(buf, size_t(length));
    cm_FreeLoadBuf();
    return ok;
}
