/*
 * Drives the game's command queue synchronously, so a test gets a command's final state back from
 * one call. cmt_Open prepares memory and the error log once per process, then puts hooks, session,
 * clock and queues back to a known state on each call. cmt_Run queues a record and steps send,
 * receive and execute until its slot settles. The log is read incrementally through a remembered
 * file position.
 */
#include "tests/support/command_layer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "base/error.h"
#include "base/memory.h"
#include "platform/paths.h"
#include "units/net/tcpstream.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_time.h"

namespace {

bool s_open;
long s_seen;
std::string s_dir;

void onExit() {}

const std::string& logDir()
{
    if (s_dir.empty()) {
        // The process id keeps test programs running side by side out of each other's logs.
        s_dir = ::testing::TempDir() + "commands_" + std::to_string(getpid()) + "/";
        path_MakeDir(s_dir.c_str());
    }
    return s_dir;
}

}  // namespace

void cmt_Open()
{
    if (!s_open) {
        m_Init(48000);
        path_SetProgramDir(logDir().c_str());
        err_Open(onExit, nullptr, nullptr, ERR_FILES);
        s_open = true;
    }
    cm_SetNoConnection();
    cm_Hook = cm_HookTable{};
    cm_RunActionEvents = cm_RunStatistics = cm_RunCharacters = true;
    cm_ResetSessionState();
    cm_ClearSenderPersons();
    const int32_t none[3] = {-1, -1, -1};
    cm_SetPlaceholders(none);
    Jetzt = GameTime{};
    cm_Reset();
    // Discards earlier log text, so the next take holds only what follows this call.
    cmt_TakeLog();
}

std::string cmt_TakeLog()
{
    std::string text;
    FILE* f = std::fopen((logDir() + "_error.log").c_str(), "rb");
    if (!f)
        return text;
    std::fseek(f, 0, SEEK_END);
    long end = std::ftell(f);
    // A file shorter than the remembered position was started afresh, so reading begins at 0
    // again.
    if (end < s_seen)
        s_seen = 0;
    std::fseek(f, s_seen, SEEK_SET);
    text.resize(size_t(end - s_seen));
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    s_seen = end;
    return text;
}

bool cmt_LogHas(const char* text)
{
    // This consumes the log: a second call searches only newer text.
    return cmt_TakeLog().find(text) != std::string::npos;
}

cm_Command cmt_Record(int type)
{
    cm_Command r;
    std::memset(&r, 0, sizeof r);
    r.type = static_cast<uint8_t>(type);
    return r;
}

cm_Command cmt_Delta(int32_t thing, int offset, int32_t value)
{
    cm_Command r = cmt_Record(CM_APPLY_DELTA);
    cm_SetI32(&r, 16, thing);
    cm_SetU8(&r, 20, 1);
    cm_SetU8(&r, 21, 4);
    cm_SetU8(&r, 22, 1);
    cm_SetU16(&r, 23, static_cast<uint16_t>(offset));
    cm_SetI32(&r, 25, value);
    return r;
}

void cmt_Step()
{
    cm_Send();
    cm_Receive();
    cm_ExecCommand();
}

int cmt_Wait(int slot)
{
    if (slot < 0)
        return -1;
    // After 64 steps the loop gives up, and the caller gets CM_PENDING.
    for (int i = 0; i < 64 && cm_GetCmdState(slot) == CM_PENDING; ++i)
        cmt_Step();
    return cm_GetCmdState(slot);
}

int cmt_Run(const cm_Command& record)
{
    return cmt_Wait(cm_PutCommand(&record));
}
