// TCP command stream to the game server: one command record per packet,
// framed by its own header (type byte, 16-bit little-endian length that
// counts the whole packet). Non-blocking; main thread only.
#pragma once
#include <cstdint>

enum {
    NT_HEADER_SIZE = 3,
    NT_MAX_PACKET = 145,   // wire size of a command record
    NT_MIN_PACKET = 4,
    NT_MAX_TYPE = 105,
    NT_RECV_BUFFER = 262144,
    NT_SEND_BUFFER = 131072,
};

// The connected socket, or -1.
extern int nt_Socket;
// Receive buffer of NT_MAX_PACKET bytes, set by the command layer, cleared
// here when a whole packet has arrived.
extern uint8_t* nt_RecvPacket;
// Packet being sent, set by the command layer, cleared here when all its
// bytes have gone.
extern uint8_t* nt_SendPacket;
// Set when an open connection is closed; cleared by nt_Connect.
extern int nt_Lost;

int nt_Connect(const char* host, int port);
// 0: no error (see nt_RecvPacket / nt_SendPacket); 1: no connection, or it
// has just been closed.
int nt_Recv();
int nt_Send();
void nt_Close();
const char* nt_LocalAddress();
// Logs the text of a socket error code on the error channel.
void nt_WinsockError(unsigned code);
// The error code (the numbers nt_WinsockError knows) of a system errno.
unsigned nt_ErrorCode(int err);
