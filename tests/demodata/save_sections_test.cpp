// The offices section the game and the generator share: what a load read is
// written back unchanged; a cut section or a bad count is refused and the seats stay.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bytes.h"
#include "base/vfs.h"
#include "politics/core/amt_table.h"

namespace {

std::vector<uint8_t> saved()
{
    std::vector<uint8_t> bytes(4 + 255 * AMT_SEAT_BYTES);
    VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "BWN");
    const int ok = amt_fio_SaveAemter(f);
    bytes.resize(size_t(vfs_ftell(f)));
    vfs_fclose(f);
    return ok ? bytes : std::vector<uint8_t>{};
}

int loaded(std::vector<uint8_t> bytes)
{
    if (bytes.empty())
        bytes.push_back(0);
    VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "BRN");
    const int ok = amt_fio_LoadAemter(f, AMT_VERSION_42);
    vfs_fclose(f);
    return ok;
}

TEST(SaveSections, OfficeSeatsRoundTripAndBadSectionsKeepThem)
{
    amt_Init();
    std::vector<uint8_t> seats = saved();
    ASSERT_EQ(seats.size(), size_t(4 + AMT_SEATS * AMT_SEAT_BYTES));
    EXPECT_EQ(by_GetI32(seats.data()), AMT_SEATS);
    seats[4 + 5 * AMT_SEAT_BYTES + 1] = 7;   // seat 5 gets a holder
    seats[4 + 5 * AMT_SEAT_BYTES + 10] = AMT_HELD;
    ASSERT_EQ(loaded(seats), 1);
    EXPECT_EQ(saved(), seats);

    std::vector<uint8_t> tooMany = seats;
    tooMany[0] = 0, tooMany[1] = 1;          // 256 seats
    for (const std::vector<uint8_t>& bad :
         {std::vector<uint8_t>(seats.begin(), seats.end() - 1), std::vector<uint8_t>(seats.begin(), seats.begin() + 3),
          tooMany}) {
        EXPECT_EQ(loaded(bad), 0) << bad.size() << " bytes";
        EXPECT_EQ(saved(), seats) << "the seats held stay";
    }
    amt_Init();
}

}  // namespace
