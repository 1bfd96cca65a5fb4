/*
 * Keeps the town's seats as one block of raw bytes with a count and moves that block between
 * memory and the savegame. Loading and checking share one reader that fills temporaries, so the
 * held block is replaced only after the whole section was read. Installing starts from a new
 * town's seats and then registers the three adapters through which the savegame code reaches the
 * block.
 */
#include "politics/amt_save_section.h"

#include <vector>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/vfs.h"
#include "world/save/ls_hooks.h"

namespace {

std::vector<uint8_t> s_seats;   // AMT_SEAT_BYTES per seat
int s_count = 0;

// The office type of a new town's seat.
int seatType(int r)
{
    // Seats 0 and 1 share type 1, seats 4 and 5 type 4, seats 8 and 9 type 7. From seat 10 on the
    // type is the seat less 2, so seat 10 gives 8 and seat 41 gives 39.
    return r < 2 ? 1 : r == 2 ? 2 : r == 3 ? 3 : r < 6 ? 4 : r == 6 ? 5 : r == 7 ? 6 : r < 10 ? 7 : r - 2;
}

// Reads the section into out; false on a cut or out-of-range count.
bool readSeats(VfsFile* f, std::vector<uint8_t>* out, int* count)
{
    uint8_t head[4];
    if (!f || vfs_fread(head, 1, 4, f) != 4)
        return false;
    const int32_t n = by_GetI32(head);
    // The range is tested before the count sizes the buffer, so a damaged file can ask for at most
    // 255 * 15 = 3825 bytes.
    if (n < 0 || n > AMT_MAX_SEATS) {
        err_LogText("amt_LoadSeats(): bad seat count");
        return false;
    }
    out->assign(size_t(n) * AMT_SEAT_BYTES, 0);
    if (n > 0 && vfs_fread(out->data(), 1, int(out->size()), f) != int(out->size()))
        return false;
    *count = n;
    return true;
}

int save(VfsFile* f) { return amt_SaveSeats(f); }
int load(VfsFile* f) { return amt_LoadSeats(f); }
int check(VfsFile* f) { return amt_CheckSeats(f); }

} // namespace

void amt_ResetSeats()
{
    // The fields written per seat must add up to AMT_SEAT_BYTES (1 + 4 + 1 + 4 + 1 + 4 = 15),
    // because saving and loading size the block by it.
    ByteWriter w;
    for (int r = 0; r < AMT_SEATS; r++) {
        w.u8(uint8_t(r));
        w.i32(-1);
        w.u8(uint8_t(seatType(r)));
        w.i32(0);
        w.u8(0);
        w.i32(-1);
    }
    s_seats = w.b;
    s_count = AMT_SEATS;
}

int amt_SaveSeats(VfsFile* f)
{
    if (!f)
        return 0;
    // A block whose size does not fit its count would make the section unreadable, so a new town's
    // seats are written instead.
    if (s_seats.size() != size_t(s_count) * AMT_SEAT_BYTES)
        amt_ResetSeats();
    ByteWriter w;
    w.i32(s_count);
    w.b.insert(w.b.end(), s_seats.begin(), s_seats.end());
    return vfs_fwrite(w.b.data(), 1, int(w.b.size()), f) == int(w.b.size()) ? 1 : 0;
}

int amt_LoadSeats(VfsFile* f)
{
    std::vector<uint8_t> seats;
    int count = 0;
    if (!readSeats(f, &seats, &count))
        return 0;
    s_seats.swap(seats);
    s_count = count;
    return 1;
}

int amt_CheckSeats(VfsFile* f)
{
    std::vector<uint8_t> seats;
    int count = 0;
    return readSeats(f, &seats, &count) ? 1 : 0;
}

int amt_SeatCount()
{
    return s_count;
}

void amt_InstallSaveSection()
{
    amt_ResetSeats();
    ls_Hooks.section[LS_SEC_AEMTER] = LsSection{save, load, check};
}

void amt_RemoveSaveSection()
{
    ls_Hooks.section[LS_SEC_AEMTER] = LsSection{};
}
