// The purchase of a building as one command group, and the payloads of the
// payment, owner, home and event-update commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "world/hooks/he_command_hooks.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_money.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// One queued record as it waits in the execution list, with its attached data.
struct Sent {
    cm_Command r;
    std::vector<uint8_t> attached;
};

// Hands everything queued to the execution list and copies it out, in order,
// continuation records included; a command's attached data is read from the
// chain of its continuation records (length word, then the bytes).
std::vector<Sent> collect()
{
    // Executes nothing: the records are copied while they wait, and they stay in the execution
    // list. A test that goes on queueing has to run them off with cmt_Step first, or the next
    // collect would return them again.
    cm_Send();
    cm_Receive();
    std::vector<Sent> out;
    for (cm_Command* c = cm_ExecFirst(); c; c = cm_ExecNext(c))
        out.push_back({*c, {}});
    for (Sent& s : out) {
        std::vector<uint8_t> chain;
        // A record's link names the count of the continuation that follows it, and 0 ends the
        // chain. The search goes over the whole list, so continuations need not stand directly
        // behind their command.
        for (int32_t link = s.r.link; link;) {
            const Sent* next = nullptr;
            for (const Sent& c : out)
                if (c.r.type == CM_CONTINUATION && c.r.count == link)
                    next = &c;
            // A link without its record ends the chain, and the bytes gathered so far are used.
            if (!next)
                break;
            chain.insert(chain.end(), next->r.payload, next->r.payload + 128);
            link = next->r.link;
        }
        if (chain.size() >= 2) {
            // The length word has its low byte first and is capped by what arrived: two
            // continuations give 256 bytes, of which at most 254 can be data.
            size_t n = std::min<size_t>(chain[0] | (chain[1] << 8), chain.size() - 2);
            s.attached.assign(chain.begin() + 2, chain.begin() + 2 + n);
        }
    }
    return out;
}

std::vector<int> typesOf(const std::vector<Sent>& sent)
{
    std::vector<int> t;
    for (const Sent& s : sent)
        t.push_back(s.r.type);
    return t;
}

// Returns the first record of the type, or null. The pointer leads into the caller's vector and is
// valid as long as that vector is unchanged.
const Sent* find(const std::vector<Sent>& sent, int type)
{
    for (const Sent& s : sent)
        if (s.r.type == type)
            return &s;
    return nullptr;
}

// Offsets count from the start of the record, not of the payload; the label begins at 16 and ends
// at its zero byte.
std::string label(const cm_Command& r)
{
    return reinterpret_cast<const char*>(cm_Bytes(&r, 16));
}

// A time takes 14 bytes in a record: day 4, hour 2, minute 4, second 4. The three times of an
// event update therefore start at 20, 34 and 48, and the next field at 62.
GameTime timeAt(const cm_Command& r, int offset)
{
    return GameTime{cm_I32(&r, offset), cm_U16(&r, offset + 4), cm_I32(&r, offset + 6),
                    cm_I32(&r, offset + 10)};
}

bool sameTime(const GameTime& a, const GameTime& b)
{
    return a.tag == b.tag && a.stunde == b.stunde && a.minute == b.minute && a.sekunde == b.sekunde;
}

// The event module's side: one live event (handle 7) and the messages asked for.
constexpr uint32_t kEvent = 7;
HeUpdateFields g_event;
struct Message {
    int32_t to, building, person, amount;
    int text, category;
    std::string sound;
};
std::vector<Message> g_messages;

// Handles other than 7 give false and leave the output untouched; the purchase must then go on
// without an event update.
bool eventFields(uint32_t event, HeUpdateFields* out)
{
    if (event != kEvent)
        return false;
    *out = g_event;
    return true;
}

// Stands for the message box's own request: a no-op record marks its place.
int messageBox(int32_t to, int text, int32_t building, int32_t person, int32_t amount, int category,
               const char* sound)
{
    // The arguments are kept for checking, and the marker queued below shows as type 0 in the
    // list, which proves where in the group the message was asked for.
    g_messages.push_back({to, building, person, amount, text, category, sound});
    cm_Command marker;
    std::memset(&marker, 0, sizeof marker);
    marker.type = CM_NOP;
    return cm_PutCommand(&marker);
}

class BuyTest : public ::testing::Test {
protected:
    TinyTown t;
    void SetUp() override
    {
        cmt_Open();
        // The model is opened once for the whole process, but its result is asserted before each
        // test, so a failed opening fails them all and not just the first.
        static bool opened = tt_OpenModel();
        ASSERT_TRUE(opened);
        ASSERT_TRUE(tt_Build(&t, 11));
        // This town number has to come back in the byte at offset 28 of the payments.
        gm_Hooks.stadtNummer = [] { return 3; };
        he_CommandHooks = HeCommandHooks{};
        he_CommandHooks.updateFields = eventFields;
        he_CommandHooks.messageBoxQuickjump = messageBox;
        g_messages.clear();
        std::memset(&g_event, 0, sizeof g_event);
        g_event.serial = 4711;
        g_event.startTime = GameTime{2, 9, 15, 0};
        g_event.runTime = GameTime{3, 14, 0, 0};
        g_event.stepTime = GameTime{2, 23, 59, 30};
        std::strcpy(g_event.typeName, "HE_GEB_VERKAUFEN");
        // Steps of 7 give 1, 8, 15 and so on, wrapping at 256, so neighbouring bytes differ and a
        // shifted or cut copy fails the comparison.
        for (int i = 0; i < HE_DATA_BYTES; ++i)
            g_event.data[i] = static_cast<uint8_t>(i * 7 + 1);
        // One second before the full hour, so that adding a second must carry through minute and
        // hour.
        Jetzt = GameTime{3, 10, 59, 59};
    }
    void TearDown() override
    {
        // The hooks are global and would otherwise still point at this file's functions in later
        // tests.
        he_CommandHooks = HeCommandHooks{};
        gm_Hooks.stadtNummer = nullptr;
    }
    // The town names people by their index in SpielerTab, while commands carry ids; this turns one
    // into the other.
    int32_t id(uint16_t index) const { return SpielerTab[index].id; }
};

// Runs the purchase in eight situations and compares the types of the queued records in order. 5
// and 6 are the group's brackets, 0 the message marker, 15 the payment with cover and 16 the one
// without, 56 the owner, 57 the home, 29 the event update with its two continuations, and 25 the
// flags that lift the lock.
TEST_F(BuyTest, GroupHoldsTheRecordsOfEachCase)
{
    GebaeudeInst* frei = gm_NewGebaeude(PW_G_TISCHLER, GM_NO_SPIELER);
    GebaeudeInst* freiesHaus = gm_NewGebaeude(PW_G_WOHNSITZ2, GM_NO_SPIELER);
    ASSERT_TRUE(frei && freiesHaus);
    const int32_t stadt = id(t.stadt), spieler = id(t.spieler), rivale = id(t.rivale);
    const int K = CM_CONTINUATION;
    struct Case {
        const char* name;
        GebaeudeInst* geb;
        int32_t kaeufer;
        uint32_t event;
        int einziehen;
        int32_t empfaenger;     // receiver of the payment
        std::vector<int> types;
    } cases[] = {
        {"no owner pays the town with cover", frei, spieler, 0, 1, stadt, {5, 15, 56, 25, 6}},
        {"owner is told and paid without cover", t.werkstatt, rivale, 0, 1, spieler, {5, 0, 16, 56, 25, 6}},
        {"residence with move-in", t.wohnsitz, rivale, 0, 1, spieler, {5, 0, 16, 56, 57, 25, 6}},
        {"residence without move-in", t.wohnsitz, rivale, 0, 0, spieler, {5, 0, 16, 56, 25, 6}},
        {"ownerless residence with move-in", freiesHaus, rivale, 0, 1, stadt, {5, 15, 56, 57, 25, 6}},
        {"workshop ignores move-in", t.werkstatt, rivale, 0, 1, spieler, {5, 0, 16, 56, 25, 6}},
        {"sale event ends", frei, rivale, kEvent, 0, stadt, {5, 15, 56, 29, K, K, 25, 6}},
        {"unknown event sends no update", frei, rivale, 99, 0, stadt, {5, 15, 56, 25, 6}},
    };
    // Each case starts from the same owners: the groups run (owner changes included).
    GebaeudeInst* const buildings[] = {frei, freiesHaus, t.werkstatt, t.wohnsitz};
    // besitzer and nutzer are saved up front and put back before each case, because cases that
    // share a building would otherwise start with the buyer of the case before as owner.
    uint16_t owners[4][2];
    for (int i = 0; i < 4; i++) {
        owners[i][0] = buildings[i]->besitzer;
        owners[i][1] = buildings[i]->nutzer;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 4; i++) {
            buildings[i]->besitzer = owners[i][0];
            buildings[i]->nutzer = owners[i][1];
        }
        g_messages.clear();
        const int32_t preis = 1234, gebId = c.geb->id;
        int end = gm_BuyGebaeude(gebId, c.kaeufer, preis, c.event, c.einziehen);
        std::vector<Sent> sent = collect();
        ASSERT_EQ(typesOf(sent), c.types);
        // The returned slot is that of the closing bracket, so a caller can wait for the end of
        // the whole group with it.
        EXPECT_EQ(end, int32_t(sent.back().r.slot));
        EXPECT_EQ(label(sent.front().r), "buy_building");
        EXPECT_EQ(label(sent.back().r), "buy_building");

        // A marker in second place means a private owner was told, and then the payment is the one
        // without cover; for the town's buildings there is no message and the payment is checked.
        const Sent* pay = find(sent, c.types[1] == 0 ? CM_PAY : CM_PAY_CHECKED);
        ASSERT_TRUE(pay);
        EXPECT_EQ(cm_I32(&pay->r, 16), c.empfaenger);
        EXPECT_EQ(cm_I32(&pay->r, 20), c.kaeufer);
        EXPECT_EQ(cm_U8(&pay->r, 28), 3);
        EXPECT_EQ(cm_I32(&pay->r, 29), preis);

        // Used without a null check, since the comparison of the types above has already shown
        // that the record is there.
        const Sent* owner = find(sent, CM_SET_BESITZER);
        EXPECT_EQ(cm_I32(&owner->r, 16), gebId);
        EXPECT_EQ(cm_I32(&owner->r, 20), c.kaeufer);
        EXPECT_EQ(cm_I32(&owner->r, 24), c.kaeufer);
        // Present just in the two cases that move into a residence; the workshop case asks for it
        // too and gets none.
        if (const Sent* home = find(sent, CM_SET_WOHNUNG)) {
            EXPECT_EQ(cm_I32(&home->r, 16), gebId);
            EXPECT_EQ(cm_I32(&home->r, 20), c.kaeufer);
        }
        // The record names the field by its offset in the building, 90, and clears bit 2 of it,
        // the lock.
        const Sent* flags = find(sent, CM_SET_FLAGS);
        EXPECT_EQ(cm_I32(&flags->r, 16), gebId);
        EXPECT_EQ(cm_I32(&flags->r, 20), 90);
        EXPECT_EQ(cm_I32(&flags->r, 24), 2);
        EXPECT_EQ(cm_I32(&flags->r, 28), 0);
        EXPECT_EQ(cm_I32(&flags->r, 32), 2);

        if (c.types[1] == 0) {
            ASSERT_EQ(g_messages.size(), 1u);
            const Message& m = g_messages[0];
            EXPECT_EQ(m.to, c.empfaenger);
            EXPECT_EQ(m.text, 6118);
            EXPECT_EQ(m.building, gebId);
            EXPECT_EQ(m.person, c.kaeufer);
            EXPECT_EQ(m.amount, preis);
            EXPECT_EQ(m.category, 1535);
            EXPECT_EQ(m.sound, "_NACHRICHTEN_HS_30");
        } else {
            EXPECT_TRUE(g_messages.empty());
        }

        // Found in the one case whose event is known; handle 99 is asked for as well, but the hook
        // refuses it.
        if (const Sent* upd = find(sent, CM_SET_HE)) {
            // The event ends one second from now; its other fields travel unchanged.
            EXPECT_EQ(cm_I32(&upd->r, 16), 4711);
            EXPECT_TRUE(sameTime(timeAt(upd->r, 20), g_event.startTime));
            // 10:59:59 plus one second is 11:00:00 on the same day 3.
            EXPECT_TRUE(sameTime(timeAt(upd->r, 34), GameTime{3, 11, 0, 0}));
            EXPECT_TRUE(sameTime(timeAt(upd->r, 48), g_event.stepTime));
            EXPECT_EQ(static_cast<int8_t>(cm_U8(&upd->r, 62)), -1);
            ASSERT_EQ(upd->attached.size(), size_t(HE_DATA_BYTES));
            EXPECT_EQ(std::memcmp(upd->attached.data(), g_event.data, HE_DATA_BYTES), 0);
        }
        // Runs the group off before the next case, since collect left its records in the list.
        while (cm_ExecFirst())
            cmt_Step();
    }
}

// The group runs through the real execution step: the brackets pass, the lock is
// lifted; the commands without an executor yet fail on their own.
TEST_F(BuyTest, GroupRunsAndLiftsTheLock)
{
    // Bit 2 is the lock and bit 1 a neighbour that has to survive: 3 becomes 1.
    t.werkstatt->flags = 0x03;
    int end = gm_BuyGebaeude(t.werkstatt->id, id(t.rivale), 100, 0, 0);
    EXPECT_EQ(cmt_Wait(end), CM_SUCCESS);
    EXPECT_EQ(+t.werkstatt->flags, 0x01);
}

TEST_F(BuyTest, UnknownBuildingOrBuyerSendsNothing)
{
    // Building and buyer must be known before the first record is queued. The length 0 of the send
    // list proves that a refused purchase leaves no opened group behind.
    struct Case {
        int32_t geb, kaeufer;
    } cases[] = {{999999, id(t.rivale)}, {t.werkstatt->id, 999999}, {t.werkstatt->id, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(gm_BuyGebaeude(c.geb, c.kaeufer, 10, kEvent, 1), -1);
        EXPECT_EQ(cm_SendListLength(), 0);
        EXPECT_TRUE(g_messages.empty());
    }
}

// Without the event module there is no message and no update.
TEST_F(BuyTest, WithoutEventModule)
{
    he_CommandHooks = HeCommandHooks{};
    gm_BuyGebaeude(t.werkstatt->id, id(t.rivale), 10, kEvent, 0);
    // With the hook set, this sale would carry a message marker and an update; both vanish, while
    // payment, owner and flags stay as they were.
    EXPECT_EQ(typesOf(collect()), (std::vector<int>{5, 16, 56, 25, 6}));
    EXPECT_EQ(cm_RequestSetHE(0, kEvent), -1);
}

// Every builder's payload at its record offsets and the wire length of its type.
TEST_F(BuyTest, BuilderPayloads)
{
    // The values are chosen to show width and sign: 200 fits a byte only when unsigned, 70000
    // needs more than 16 bits, and negative ids must arrive unchanged.
    cm_RequestPayChecked(-2, 17, 200, -5);
    cm_RequestPay(-1, 18, 1, 70000);
    cm_RequestSetBesitzer(21, 22, -1);
    cm_RequestSetWohnung(31, 32);
    cm_RequestSetHE(-2, kEvent);
    std::vector<Sent> s = collect();
    ASSERT_EQ(typesOf(s), (std::vector<int>{15, 16, 56, 57, 29, 7, 7}));
    // Most lengths end with the last field: 29 + 4 = 33 for the checked payment, 24 + 4 = 28 for
    // the owner, 63 + 32 = 95 for the event update. The plain payment goes out with 145 although
    // its checked fields also end at 33.
    const std::vector<int> lengths = {33, 145, 28, 24, 95, 145, 145};
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(int(s[i].r.length), lengths[i]) << "record " << i;

    // The home record stores the building first, though the builder takes the person first: the
    // arguments 31, 32 arrive as 32 at offset 16 and 31 at 20.
    struct Field {
        int record, offset, width;
        int32_t value;
    } fields[] = {
        {0, 16, 4, -2}, {0, 20, 4, 17}, {0, 24, 4, 0}, {0, 28, 1, 200}, {0, 29, 4, -5},
        {1, 16, 4, -1}, {1, 20, 4, 18}, {1, 24, 4, 0}, {1, 28, 1, 1},   {1, 29, 4, 70000},
        {2, 16, 4, 21}, {2, 20, 4, 22}, {2, 24, 4, -1},
        {3, 16, 4, 32}, {3, 20, 4, 31},
        {4, 16, 4, 4711}, {4, 20, 4, 2}, {4, 24, 2, 9}, {4, 26, 4, 15}, {4, 30, 4, 0},
        {4, 34, 4, 3}, {4, 38, 2, 14}, {4, 48, 4, 2}, {4, 52, 2, 23}, {4, 54, 4, 59},
        {4, 58, 4, 30}, {4, 62, 1, 0xFE},
    };
    for (const Field& f : fields) {
        const cm_Command& r = s[f.record].r;
        // Bytes are read without sign, so the -2 given to cm_RequestSetHE is expected as 0xFE at
        // offset 62.
        int32_t v = f.width == 1 ? cm_U8(&r, f.offset) : f.width == 2 ? cm_U16(&r, f.offset)
                                                                      : cm_I32(&r, f.offset);
        EXPECT_EQ(v, f.value) << "record " << f.record << " offset " << f.offset;
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(cm_Bytes(&s[4].r, 63)), "HE_GEB_VERKAUFEN");
    ASSERT_EQ(s[4].attached.size(), size_t(HE_DATA_BYTES));
    EXPECT_EQ(std::memcmp(s[4].attached.data(), g_event.data, HE_DATA_BYTES), 0);
    while (cm_ExecFirst())
        cmt_Step();
}

// A type name that fills its field is cut so that it ends inside the record.
TEST_F(BuyTest, LongTypeNameEndsInsideTheRecord)
{
    // Fills the field to its last byte, without a terminator. In the record the name has 32 bytes
    // from offset 63, so 31 letters and a zero byte remain.
    std::memset(g_event.typeName, 'X', sizeof g_event.typeName);
    cm_RequestSetHE(0, kEvent);
    std::vector<Sent> s = collect();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(cm_Bytes(&s[0].r, 63))), 31u);
    while (cm_ExecFirst())
        cmt_Step();
}

}  // namespace
