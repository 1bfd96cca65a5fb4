// The game file on the server: its upload from the host in type-8 and type-9 records,
// its load into the server's model, its relay to every player and the wait for every
// player's first command.
#pragma once
#include <cstdint>

#include "world/cm_record.h"

struct VfsFile;

enum : uint32_t {
    SRV_LOAD_MAX = 64u << 20,       // longest game file taken
    SRV_PIECE = 128,
};
enum : uint8_t { SRV_FILE_NETWORK = 0x02, SRV_FILE_NOT_PASSED = 0x04 };
enum : int32_t { SRV_VERSION_FIRST = 65555, SRV_VERSION_LAST = 65624 };

extern uint8_t* srv_LoadBuf;
extern uint32_t srv_LoadLength;
extern uint32_t srv_LoadReceived;
extern int32_t srv_RelayPos[8];
// The flag byte of the last game file read (0 before).
extern uint8_t srv_LoadFlags;
// The person the file's own machine played (kind 6 in the file), -1 for none.
extern int32_t srv_FilePlayer;

// The savegame's readers as the server uses them: the header (version and flag byte
// out) and what follows it up to the offices, with the server's fix-up. 1 or 0 each.
// The savegame's own (ls_LoadHeader, ls_LoadModelPart) unless a suite sets others;
// null puts them back.
struct srv_GameReader {
    int (*header)(VfsFile* file, int32_t* version, uint8_t* flags);
    int (*body)(VfsFile* file, int32_t version);
};
void srv_SetGameReader(const srv_GameReader* reader);
// The header of the game file: its version and flag byte; 1 or 0.
int srv_ReadSavegameHeader(VfsFile* file, int32_t* version, uint8_t* flags);

// Records of the uploading connection (srv_ConnHook.upload): 0, or -1 to end the server.
int srv_Upload(int slot, cm_Command* record);
// Reads the uploaded file into the server's model; 1 when read, 0 otherwise.
int srv_LoadGameFromBuf();
// One pass of the relay: queues at most one record to each slot that needs the game;
// true when no slot needs it any more; -1 in *failed when a length record cannot be queued.
bool srv_RelayPass(int* failed);
// Frees the buffer; length and received 0, every relay position -1.
void srv_FreeLoadBuf();
