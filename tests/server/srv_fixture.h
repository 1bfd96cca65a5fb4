// The server suites' fixture: the connection table listening on 127.0.0.1 on a free
// port, a clock the suites set, and peers (plain loopback sockets) whose every wait is
// bounded and pumps the server between its tries.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/srv_conn.h"
#include "world/cm_record.h"

class SvwFile;

// The server's clock as the suites set it.
extern uint32_t g_srvNow;

// One pass of the server: accept, receive and dispatch, send. The result of
// srv_ProcessRequests.
int srvt_Pump();

class SrvPeer {
public:
    SrvPeer() = default;
    ~SrvPeer();
    SrvPeer(const SrvPeer&) = delete;
    SrvPeer& operator=(const SrvPeer&) = delete;
    // Connects to 127.0.0.1 on the port; true when connected.
    bool Connect(int port);
    void Close();
    // Sends all bytes (bounded).
    bool SendBytes(const void* bytes, int n);
    // Sends the record's first length bytes.
    bool Send(const cm_Command& record);
    // Pumps the server until a whole record came (its head's length), or the bound has
    // passed; false then.
    bool Receive(cm_Command* out);
    // Pumps a while and tells whether any byte came (nothing should).
    bool Silent();
    // Pumps until the server has closed the connection (end of stream without bytes).
    bool ClosedByServer();
    int fd = -1;
    // Whether the waits pump the server themselves (false while the server's own
    // thread runs it).
    bool pumps = true;
    // The socket's receive buffer in bytes when above 0 (set before connecting).
    int receiveBuffer = 0;
};

class SrvTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Connects the peer and pumps until the server has accepted it in a slot; the slot.
    int Accept(SrvPeer& peer);
    // Accepts, runs the handshake (type 3) and returns the answer.
    cm_Command Handshake(SrvPeer& peer, int* slot = nullptr);
    // Accepts the peer into a slot that plays the game (past the game start).
    int GameSlot(SrvPeer& peer);
    // Pumps until the server socket of the slot holds at least n unread bytes.
    bool WaitReadable(int slot, int n);
    int port = 0;
};

// A record of the type with its type's wire length in the head.
cm_Command srvt_Record(int type);
// A lobby record (type 95) of a sub-command.
cm_Command srvt_Lobby(int sub);
// Whether the error channel holds the text since the last take (the command layer's log).
bool srvt_LogHas(const char* text);

// The records queued to the slot, in order, taken off its outgoing list.
std::vector<cm_Command> srvt_Queued(int slot);
// A record as the slot's connection hands it in: its type's wire length, the slot as
// sender byte and the sender's status slot.
void srvt_Arrive(int slot, cm_Command record, int32_t statusSlot = 7);

// The hand-built file's stand-in offices (an empty blob) replaced by the seats of a new
// town as the client writes them: the server's install reads the real section.
void srvt_RealOffices(SvwFile* file);
