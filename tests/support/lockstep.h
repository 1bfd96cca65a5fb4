// Lockstep harness: a server stand-in on the loopback address that answers
// the start handshake and relays records as the game server does, and runs
// that feed one game model the same command stream by loop-back or through
// TCP, so their state digests can be compared.
#pragma once
#include <cstdint>
#include <vector>

#include "world/cm_record.h"

// Server stand-in (polled, non-blocking, 127.0.0.1 on a free port).
enum { LKS_HANDSHAKE_OK = 0, LKS_HANDSHAKE_BAD_MARKER = 1, LKS_HANDSHAKE_SILENT = 2 };
bool lks_ServerOpen(int handshakeMode = LKS_HANDSHAKE_OK);
void lks_ServerClose();
int lks_ServerPort();
// Accepts, receives, answers and relays, sends; one non-blocking pass.
void lks_ServerPump();
// Records the stand-in has relayed.
int lks_ServerRelayed();
// Raw bytes queued to the client in a connection slot (forged or malformed records).
void lks_ServerSendRaw(int slot, const void* bytes, int n);
// A whole record queued to a client as the server would relay it: its first
// length bytes, sender byte and slot as given.
void lks_ServerSendRecord(int slot, const cm_Command& record);

// Connects the command layer to the stand-in and runs the start handshake;
// true when it succeeded. Every wait pumps the stand-in and advances the tick.
bool lks_Connect();
// One command step with the stand-in pumped between sending and receiving.
void lks_Step();

// Puts every record (retrying while the ring is busy) and steps until none
// is pending; the number of records that ended with failure.
int lks_RunStream(const std::vector<cm_Command>& stream);

// The state digest: the game model's digest mixed with the current time.
uint64_t lks_Digest();

// Full runs: the command layer opened fresh, setup() builds the model, then
// the stream runs by loop-back or through TCP; the final digest.
uint64_t lks_RunLoopBack(void (*setup)(), const std::vector<cm_Command>& stream);
uint64_t lks_RunTcp(void (*setup)(), const std::vector<cm_Command>& stream);
