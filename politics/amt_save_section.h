// The savegame's offices section, in the least form until the offices are built: the
// town's seats as 15-byte records (seat, holder, office type, term, flag, challenger)
// behind their count. What a load read is written back unchanged.
#pragma once
#include <cstdint>

struct VfsFile;

enum : int { AMT_SEATS = 42, AMT_SEAT_BYTES = 15, AMT_MAX_SEATS = 255 };

// Sets ls_Hooks.section[LS_SEC_AEMTER] and starts from a new town's empty seats.
void amt_InstallSaveSection();
void amt_RemoveSaveSection();
// A new town: 42 seats, each without holder or challenger.
void amt_ResetSeats();
int amt_SaveSeats(VfsFile* f);
// 0 on a cut or bad section; the seats held stay as they were.
int amt_LoadSeats(VfsFile* f);
int amt_CheckSeats(VfsFile* f);
int amt_SeatCount();
