// Hostile records of the event, law, route and lobby commands: refused with a log
// line, the state digest unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/bytes.h"
#include "tests/catalogue_b/cb_fixture.h"
#include "tests/support/command_layer.h"
#include "world/cm_events.h"
#include "world/cm_law.h"
#include "world/cm_queue.h"
#include "world/gm_proto.h"
#include "world/gm_digest.h"
#include "world/gm_records.h"

namespace {

// Runs a table of malformed records against a town in which their targets exist, so that each is
// refused for its one defect and not for a missing target. For each row the loop takes the model's
// digest, empties the log, executes the record, and then demands a failure, an equal digest and
// the row's fragment in the log. Records with slot -1 go straight to the executor as another
// machine's command, the others through cb_Run.
struct Row {
    const char* name;
    cm_Command record;
    std::vector<uint8_t> att;
    const char* log;
};

std::vector<uint8_t> bytes(int n, uint8_t v = 0x41)
{
    return std::vector<uint8_t>(size_t(n), v);
}

TEST(CmdCatalogueHostile, RefusedWithALogLineDigestUnchanged)
{
    TinyTown town;
    ASSERT_TRUE(cb_Build(&town));
    const int32_t spieler = SpielerTab[town.spieler].id;
    const int32_t cart = town.karren->id;
    // An event and a cutscene to aim at.
    ASSERT_EQ(cb_Run(cmt_Record(CM_CREATE_HE), cb_Request(40, spieler, 0)), CM_SUCCESS);
    cb.running = 8;
    // The player's decision record, running cutscene 8 and combat 31 match the values in the rows
    // below.
    by_PutI32(cb.decision[0], spieler);
    cb.combat = 31;

    std::vector<uint8_t> unterminated = cb_Request(17, spieler, 0);
    // The padding runs to byte 300 without a zero, so a search for the end of the text has to stop
    // at the attachment's size.
    unterminated.resize(300, 'x');
    std::vector<uint8_t> second = cb_Request(17, spieler, 0);
    second[88 + 68] = 0x10;     // box flag: a voice name follows the text
    const char one[] = "Titel";
    // The first text ends properly, so the refusal has to come from the search for the second one.
    second.insert(second.end(), one, one + sizeof one);
    second.resize(320, 'y');
    // The count is claimed in the record and is independent of the attachment. Three points need 3
    // * 64 = 192 bytes, so a claim of 3 with 64 bytes is a contradiction.
    auto route = [&](int32_t count) {
        cm_Command r = cmt_Record(CM_SET_ROUTE);
        cm_SetI32(&r, 16, cart);
        cm_SetI32(&r, 20, count);
        return r;
    };
    auto two = [](int type, int32_t a, int32_t b) {
        cm_Command r = cmt_Record(type);
        cm_SetI32(&r, 16, a);
        cm_SetI32(&r, 20, b);
        return r;
    };
    cm_Command action = cmt_Record(CM_CMB_ACTION);
    cm_SetI32(&action, 16, 31);
    cm_SetU8(&action, 20, 2);
    // Byte 25 is the second position value. Comparisons with NaN are false, so a distance test
    // alone would not notice it.
    cm_SetF32(&action, 25, std::numeric_limits<float>::quiet_NaN());
    cm_Command lobby = cmt_Record(CM_LOBBY);
    // Sender 3 is a player, and sub-command 0 carries the lobby settings.
    lobby.slot = -1;
    lobby.sender = 3;
    cm_SetI32(&lobby, 16, 0);
    cm_SetI32(&lobby, 20, 8);

    Row rows[] = {
        {"action request of 100 bytes", cmt_Record(CM_CREATE_HE), bytes(100), "attachment of bytes 100"},
        {"message without terminator", cmt_Record(CM_CREATE_HE), unterminated, "unterminated text"},
        {"second message text without terminator", cmt_Record(CM_CREATE_HE), second, "unterminated second text"},
        {"event update of 10 bytes", two(CM_SET_HE, cb.events[0].serial, 0), bytes(10), "attachment of bytes 10"},
        {"decision record of 500 bytes", two(CM_SEND_CUT_INFO, spieler, 8), bytes(500), "attachment of bytes 500"},
        {"cutscene request of 200 bytes", cmt_Record(CM_CREATE_CUTSCENE), bytes(200), "attachment of bytes 200"},
        {"cutscene request missing", cmt_Record(CM_ALLOC_CUTSCENE), {}, "attachment of bytes 0"},
        {"16 route points", route(16), bytes(15 * 64, 0), "point count 16"},
        {"negative point count", route(-1), {}, "point count -1"},
        {"3 route points in 64 bytes", route(3), bytes(64, 0), "attachment of bytes 64"},
        {"combat pose NaN", action, {}, "non-finite pose"},
        {"lobby settings from a player", lobby, {}, "only from the server"},
    };
    for (Row& row : rows) {
        const uint64_t before = gm_Digest();
        cmt_TakeLog();
        int state;
        // cb_Exec reports 0 for success, while cb_Run returns the command state. Both are brought
        // to the same form for the check.
        if (row.record.slot == -1)
            state = cb_Exec(row.record, false, row.att) == 0 ? CM_SUCCESS : CM_FAILURE;
        else
            state = cb_Run(row.record, row.att);
        EXPECT_EQ(state, CM_FAILURE) << row.name;
        EXPECT_EQ(gm_Digest(), before) << row.name << ": the model changed";
        // The log is kept in a variable so that a failing row can print what was logged instead.
        std::string log = cmt_TakeLog();
        EXPECT_NE(log.find(row.log), std::string::npos) << row.name << ": log was \"" << log << "\"";
    }
    gm_Exit();
}

}  // namespace
