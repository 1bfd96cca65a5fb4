// The loop stack: pushes, unwinds, the search for a loop, re-entry and overflow.
#include <string>
#include <vector>

#include "app/spine_pending.h"
#include "hud/hud_hooks.h"
#include "tests/spine/spine_fixture.h"
#include "tests/support/command_layer.h"
#include "town/lc_townview.h"

namespace {

class MasterLoop : public SpineTest {};

enum Op { CALL, UNWIND, FIND, DEPTH, PUSH_MANY, LEAVE };
// One step of a script. CALL, FIND and LEAVE use the loop; UNWIND, DEPTH and PUSH_MANY use the
// value alone.
struct Action {
    Op op;
    int loop;       // index of spt_Loop; -1 null, 100 the session loop, 101 the town view
    int value;      // expected result, unwind count, expected index or depth
};
struct Script {
    const char* name;
    std::vector<Action> actions;
    const char* log;    // expected in the error log, or null
};

// Turns a script's number into a loop identity. 100 and 101 give the identities of the real
// functions; the other numbers are places in the fixture's array, which has room for 0 to 255.
MasterLoopId loopOf(int i)
{
    if (i == -1)
        return nullptr;
    if (i == 100)
        return master_Loop(main_Session);
    if (i == 101)
        return master_Loop(lc_RunTownView);
    return spt_Loop(i);
}

TEST_F(MasterLoop, Scripts)
{
    // Each script starts on an empty stack; MASTER gives 1 to go on and 0 to leave. In the first
    // one loops 1 and 2 are pushed, the unwind of 1 makes loop 2 get 0 and brings the depth from 2
    // to 1, and loop 1 then gets 1 again. In the third, the call of loop 7 during the unwind gets
    // 0 without using up any of the count, so loop 2 still leaves after it.
    const Script scripts[] = {
        {"unwind by one: the top loop leaves, the one below goes on",
         {{CALL, 1, 1}, {CALL, 2, 1}, {CALL, 2, 1}, {UNWIND, 0, 1}, {CALL, 2, 0}, {DEPTH, 0, 1}, {CALL, 1, 1},
          {DEPTH, 0, 1}},
         nullptr},
        {"the session loop under the town view and three dialogs",
         {{CALL, 100, 1}, {CALL, 101, 1}, {CALL, 3, 1}, {CALL, 4, 1}, {CALL, 5, 1}, {FIND, 100, 1},
          {CALL, 5, 0}, {CALL, 4, 0}, {CALL, 3, 0}, {CALL, 101, 0}, {CALL, 100, 1}, {DEPTH, 0, 1}},
         nullptr},
        {"a loop started during an unwind leaves at once and is not pushed",
         {{CALL, 1, 1}, {CALL, 2, 1}, {CALL, 3, 1}, {UNWIND, 0, 2}, {CALL, 3, 0}, {CALL, 7, 0}, {DEPTH, 0, 2},
          {CALL, 2, 0}, {CALL, 1, 1}, {CALL, 7, 1}, {DEPTH, 0, 2}},
         nullptr},
        {"a null loop goes on, during an unwind too, and leaves the stack alone",
         {{CALL, 1, 1}, {CALL, -1, 1}, {UNWIND, 0, 1}, {CALL, -1, 1}, {DEPTH, 0, 1}, {CALL, 1, 0},
          {DEPTH, 0, 0}, {CALL, -1, 1}},
         nullptr},
        {"a loop lower in the stack calling again is refused",
         {{CALL, 1, 1}, {CALL, 2, 1}, {CALL, 1, 0}, {DEPTH, 0, 2}, {CALL, 2, 1}},
         "MASTER(): Function already registrated!"},
        {"the 128th loop is refused, the 127th is not",
         {{PUSH_MANY, 0, 126}, {CALL, 126, 1}, {DEPTH, 0, 127}, {CALL, 127, 0}, {DEPTH, 0, 127},
          {CALL, 126, 1}},
         "loop stack full"},
        {"a loop left by a break leaves the stack: the one below goes on",
         {{CALL, 1, 1}, {CALL, 2, 1}, {LEAVE, 2, 0}, {DEPTH, 0, 1}, {CALL, 1, 1}, {CALL, 2, 1}, {DEPTH, 0, 2}},
         nullptr},
        {"a loop left during an unwind that counted it: the unwind goes on below it",
         {{CALL, 1, 1}, {CALL, 2, 1}, {CALL, 3, 1}, {UNWIND, 0, 2}, {LEAVE, 3, 0}, {DEPTH, 0, 2}, {CALL, 2, 0},
          {CALL, 1, 1}},
         nullptr},
        {"leaving a loop that is not the top, or left already, changes nothing",
         {{CALL, 1, 1}, {CALL, 2, 1}, {LEAVE, 1, 0}, {LEAVE, 5, 0}, {DEPTH, 0, 2}, {UNWIND, 0, 1}, {CALL, 2, 0},
          {LEAVE, 2, 0}, {DEPTH, 0, 1}, {CALL, 1, 1}},
         nullptr},
        {"a loop absent from the stack is not found",
         {{CALL, 1, 1}, {FIND, 9, -1}, {CALL, 1, 1}, {DEPTH, 0, 1}},
         nullptr},
    };
    // LEAVE goes through hud_Hooks.leaveLoop, so the hooks have to be in place before the first
    // script.
    main_InstallHudHooks();
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        // The stack and the log are global. Both are emptied here, or loops and messages of one
        // script would be seen by the next.
        main_ResetFrameState();
        cmt_TakeLog();
        int n = 0;
        for (const Action& a : s.actions) {
            SCOPED_TRACE("action " + std::to_string(n++));
            switch (a.op) {
            case CALL:
                EXPECT_EQ(MASTER(loopOf(a.loop), 0), a.value);
                break;
            case UNWIND:
                // The count is written directly: it says how many loops, from the top down, are to
                // leave at their next call.
                main_Master.unwindCount = a.value;
                break;
            case FIND:
                EXPECT_EQ(main_FindLoop(loopOf(a.loop)), a.value);
                // Finding a loop also orders the unwind down to it. With five loops on the stack
                // and the session loop at index 1, the count becomes 5 - 1 = 4, so the four loops
                // above it get 0 and the session loop goes on. A loop that is not found gives -1,
                // and the count is not checked.
                if (a.value >= 0) {
                    EXPECT_EQ(main_Master.unwindCount, main_Master.depth - a.value);
                }
                break;
            case DEPTH:
                EXPECT_EQ(main_Master.depth, a.value);
                break;
            case LEAVE:
                ASSERT_NE(hud_Hooks.leaveLoop, nullptr);
                hud_Hooks.leaveLoop(loopOf(a.loop));
                break;
            // Pushes loops 0 to a.value - 1. With 126 the stack holds loops 0 to 125, loop 126
            // makes it 127 deep, and loop 127 is the one refused. A failed push ends the test, as
            // the depths after it would mean nothing.
            case PUSH_MANY:
                for (int i = 0; i < a.value; ++i)
                    ASSERT_EQ(MASTER(spt_Loop(i), 0), 1) << "push " << i;
                break;
            }
        }
        EXPECT_EQ(main_Master.unwindCount, 0) << "every unwind is used up";
        // The expected text may stand anywhere in the log. A script without one must leave no
        // MASTER() message, while other messages are allowed.
        const std::string log = cmt_TakeLog();
        if (s.log)
            EXPECT_NE(log.find(s.log), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("MASTER()"), std::string::npos) << log;
    }
}

}  // namespace
