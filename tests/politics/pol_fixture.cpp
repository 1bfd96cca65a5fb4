/*
 * Gives the politics tests a small live town and catches the message boxes that game code sends as
 * commands. SetUp builds the model, sets the clock to nine o'clock of day 1 and swaps the executor
 * of CM_CREATE_HE for one that records each box in s_boxes. Boxes() steps the command layer until
 * the queue is empty and hands the records over, so a test must call it after the action it
 * checks. TearDown puts the executor and the text tables back, because both are global and outlive
 * the test.
 */
#include "tests/politics/pol_fixture.h"

#include <cstring>
#include <map>

#include "base/texts.h"
#include "events/core/he_msgbox.h"
#include "hud/io_language.h"
#include "platform/bytes.h"
#include "politics/core/amt_table.h"
#include "politics/core/gs_tables.h"
#include "politics/pol_install.h"
#include "screens/notify/msg_notify.h"
#include "tests/support/command_layer.h"
#include "tests/support/tiny_town.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/save/ls_file.h"

namespace {

std::vector<PolBox> s_boxes;
cm_Executor s_createHe = nullptr;
std::map<int, std::string> s_texts;

int noteBox(cm_Command*, cm_CmdStatus*)
{
    int n = 0;
    const uint8_t* d = cm_AttachedData(&n);
    // A request shorter than the fixed head has no text behind it; it is refused with 1 and not
    // recorded.
    if (!d || n < HE_REQUEST_BYTES)
        return 1;
    PolBox b;
    b.receiver = by_GetI32(d + 8);
    b.category = by_GetI32(d + 88);
    b.flags = d[88 + HE_BOX_FLAGS_BYTE];
    b.building = by_GetI32(d + 92);
    b.contact = by_GetI32(d + 96);
    const char* text = reinterpret_cast<const char*>(d + HE_REQUEST_BYTES);
    b.text = text;
    // The voice name follows directly behind the text's terminating zero, and only the flag tells
    // that it is there.
    if (b.flags & HE_BOX_VOICE)
        b.voice = text + b.text.size() + 1;
    s_boxes.push_back(b);
    return 0;
}

}  // namespace

void pol_Text(int id, const char* text)
{
    s_texts[id] = text;
    // txt_Text keeps a bare pointer, so the string has to live in s_texts; a map leaves its other
    // entries in place when one is added.
    txt_Text[id] = s_texts[id].c_str();
    txt_Kind[id] = TXT_KIND_OTHER;
    if (txt_Count <= id)
        txt_Count = id + 1;
    txt_Ready = 1;
}

void pol_Open(int record, int applicants)
{
    amt_Aemter[record].state = AMT_OPEN;
    amt_Aemter[record].applicants = applicants;
}

void PolTest::SetUp()
{
    cmt_Open();
    ASSERT_TRUE(tt_OpenModel());
    gm_ClearSpieler();
    pol_Install();
    msg_Install();
    gs_ResetGesetze();
    gs_Init();
    amt_Init();
    Jetzt = GameTime{1, 9, 0, 0};
    ls_Version = LS_VERSION;
    AktSpieler = GM_NO_SPIELER;
    io_SetLanguage("german");
    // Kept before the swap, since TearDown needs the real executor back.
    s_createHe = cm_ExecTable[CM_CREATE_HE];
    cm_SetExecutor(CM_CREATE_HE, noteBox);
    s_boxes.clear();
    cmt_TakeLog();
}

void PolTest::TearDown()
{
    for (auto& t : s_texts)
        txt_Text[t.first] = nullptr;
    s_texts.clear();
    txt_Ready = 0;
    txt_Count = 0;
    AktSpieler = GM_NO_SPIELER;
    cm_SetExecutor(CM_CREATE_HE, s_createHe);
    gm_Exit();
}

Spieler* PolTest::Person(int kind, int officeType, int highestOffice)
{
    const uint16_t i = gm_NewSpieler(kind, -1, -1, 30, nullptr, 0, 0, 0);
    EXPECT_NE(i, GM_NO_SPIELER);
    Spieler* s = &SpielerTab[i];
    s->officeType = uint8_t(officeType);
    // A highest office of 0 means the same as the present one.
    s->highestOffice = uint8_t(highestOffice ? highestOffice : officeType);
    return s;
}

void PolTest::Local(const Spieler* s)
{
    AktSpieler = s ? s->index : uint16_t(GM_NO_SPIELER);
}

std::vector<PolBox> PolTest::Boxes()
{
    // At most 50 steps, so a queue that refills itself cannot hang the test.
    for (int i = 0; i < 50 && cm_SendListLength() > 0; ++i)
        cmt_Step();
    cmt_Step();
    std::vector<PolBox> b;
    b.swap(s_boxes);
    return b;
}
