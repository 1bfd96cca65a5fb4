// The method table and the method file: registration, the file read over it,
// the writer's round trip and the refusals of a damaged file.
#include <cstring>

#include "ai/ai_data_file.h"
#include "ai/ai_data_file_init.h"
#include "tests/aidata/aidata_fixture.h"
#include "tests/base_io/log_capture.h"

namespace {

// Makes a file record with one short-term and at most one long-term effect. strncpy fills the rest
// of the name with zeros, but leaves no terminator if the name takes all 32 bytes.
AmFileRecord record(uint8_t id, const char* name, uint8_t d1, float c1, uint8_t l1 = AM_NO_DESIRE, float lc1 = 0)
{
    AmFileRecord r{};
    r.id = id;
    std::strncpy(r.name, name, AM_NAME_SIZE);
    // Unused effects need the explicit marker; left at zero they would name desire 0.
    for (int i = 0; i < AM_EFFECTS; i++)
        r.shortTerm[i] = r.longTerm[i] = AmEffect{AM_NO_DESIRE, 0.0f};
    r.shortTerm[0] = AmEffect{d1, c1};
    r.longTerm[0] = AmEffect{l1, lc1};
    return r;
}

// An id of 0 marks a slot as unregistered, so slot 0 is not counted even when it has a name.
int registeredCount()
{
    int n = 0;
    for (const AmMethod& m : am_Methods)
        n += m.id != 0;
    return n;
}

using MethodFile = AiDataTest;

TEST_F(MethodFile, RecordLayoutIsSeventyThreeBytes)
{
    AmFileRecord r = record(9, "Bestechung", 7, 150.0f, 9, -50.0f);
    r.shortTerm[3] = AmEffect{10, 2.5f};
    uint8_t b[AM_FILE_RECORD_SIZE];
    // Offsets: id at 0, name at 1 to 32, four short-term effects from 33 and four long-term ones
    // from 53, each a desire byte and a float, ending at 73. The fourth short-term effect is at 33
    // + 3 * 5 = 48, the fourth long-term one at 53 + 15 = 68.
    am_EncodeRecord(r, b);
    EXPECT_EQ(b[0], 9);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 1), "Bestechung");
    EXPECT_EQ(b[33], 7);
    float f;
    // The floats lie at unaligned offsets such as 34, so they are copied out rather than read in
    // place.
    std::memcpy(&f, b + 34, 4);
    EXPECT_EQ(f, 150.0f);
    EXPECT_EQ(b[48], 10);       // short-term effect 4
    EXPECT_EQ(b[53], 9);        // long-term effect 1
    std::memcpy(&f, b + 54, 4);
    EXPECT_EQ(f, -50.0f);
    EXPECT_EQ(b[68], AM_NO_DESIRE);
    AmFileRecord back{};
    am_DecodeRecord(b, &back);
    for (int i = 0; i < AM_EFFECTS; i++) {
        EXPECT_EQ(back.shortTerm[i].desire, r.shortTerm[i].desire) << i;
        EXPECT_EQ(back.shortTerm[i].change, r.shortTerm[i].change) << i;
    }
    EXPECT_EQ(back.longTerm[0].change, -50.0f);
}

TEST_F(MethodFile, RoundTripAppliesNamesAndEffectsOverTheRegistration)
{
    char full[AM_NAME_SIZE];
    std::memset(full, 'N', sizeof full);    // 32 characters, no NUL
    // Mixes valid ids (4 and 72, the highest) with ids that register nothing: 0, 73 just past the
    // table, and 80.
    AmFileRecord recs[] = {
        record(4, "Lernen", 8, 300.0f, 4, 100.0f),
        record(0, "Leer", 1, 1.0f),
        record(80, "Zu gross", 2, 2.0f),
        record(72, "", 1, 150.0f),
        record(73, "Auch zu gross", 2, 2.0f),
    };
    // Copied by size because the name has no terminator; reading must cut it to 31 characters.
    std::memcpy(recs[3].name, full, sizeof full);
    ASSERT_EQ(am_WriteMethodFile(AM_METHOD_FILE, recs, 5), 1);
    ASSERT_EQ(am_LoadMethods(), 1);

    const AmMethod& m4 = am_Methods[4];
    EXPECT_STREQ(m4.name, "Lernen");
    EXPECT_EQ(m4.flags, 0x1u);              // flags stay as registered
    EXPECT_EQ(m4.shortTerm[0].desire, 8);
    EXPECT_EQ(m4.shortTerm[0].change, 300.0f);
    // The short-term effects from the file are also taken into the applied ones.
    EXPECT_EQ(m4.applied[0].change, 300.0f);
    EXPECT_EQ(m4.longTerm[0].desire, 4);
    EXPECT_EQ(m4.shortTerm[1].desire, AM_NO_DESIRE);
    EXPECT_EQ(std::strlen(am_Methods[72].name), 31u);
    EXPECT_EQ(am_Methods[72].flags, 0x1c3u);
    EXPECT_EQ(am_Methods[0].id, 0);         // slot 0 stays empty (but named)
    EXPECT_STREQ(am_Methods[0].name, "Leer");
    // Methods the file leaves out stay registered without effects.
    EXPECT_STREQ(am_Methods[12].name, "Objekt Kaufen (Markt)");
    EXPECT_EQ(am_Methods[12].flags, 0xffu);
    EXPECT_EQ(am_Methods[12].shortTerm[0].desire, AM_NO_DESIRE);
    EXPECT_EQ(am_Methods[12].longTerm[3].change, 0.0f);
    // Ids 1 to 72 come from the registration; the records for 0, 73 and 80 add none.
    EXPECT_EQ(registeredCount(), 72);
}

TEST_F(MethodFile, RegistrationClearsEffectsAndIgnoresIdsOutsideTheTable)
{
    AmMethod m{};
    m.id = 5;
    m.flags = 7;
    m.shortTerm[0] = AmEffect{3, 9.0f};
    // Registering keeps the id and flags but drops the effects passed in; those come from the
    // file.
    EXPECT_EQ(am_RegisterMethod(&m), 1);
    EXPECT_EQ(am_Methods[5].shortTerm[0].desire, AM_NO_DESIRE);
    EXPECT_EQ(am_Methods[5].flags, 7u);
    m.id = 73;
    // The result is 1 for an id outside 1..72 too, so only the count shows that nothing was
    // stored.
    EXPECT_EQ(am_RegisterMethod(&m), 1);
    m.id = 0;
    EXPECT_EQ(am_RegisterMethod(&m), 1);
    EXPECT_EQ(registeredCount(), 1);
}

TEST_F(MethodFile, MissingFileLeavesTheTableEmpty)
{
    // A missing file stops the load before the methods are registered, whereas a damaged one
    // leaves all 72 registered.
    EXPECT_EQ(am_LoadMethods(), 0);
    EXPECT_EQ(registeredCount(), 0);
    EXPECT_TRUE(logcap_Has("am_LoadMethods(): /gamedata/ai/ai_data_2.dfn: cannot be opened"));
    EXPECT_EQ(ai_Init(), 0);
    EXPECT_EQ(ai_EquipmentA[0], 0);
    EXPECT_TRUE(logcap_Has("ai_Init(): the method table could not be loaded"));
}

TEST_F(MethodFile, DamagedFilesKeepWhatWasRegisteredOrRead)
{
    std::vector<uint8_t> good;
    fx_U32(good, AM_FILE_MAGIC);
    fx_U32(good, 3);
    for (uint8_t id : {2, 3, 4}) {
        uint8_t b[AM_FILE_RECORD_SIZE];
        am_EncodeRecord(record(id, "X", 5, float(id)), b);
        fx_Bytes(good, b, sizeof b);
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int effectsRead;    // records applied before the failure
        const char* log;
    };
    std::vector<uint8_t> magic = good;
    // Changes the first byte only; count and records stay valid.
    magic[0] = 'x';
    const Case cases[] = {
        {"wrong magic", magic, 0, "wrong magic"},
        {"no count", std::vector<uint8_t>(good.begin(), good.begin() + 6), 0, "no record count"},
        {"cut in record 3", std::vector<uint8_t>(good.begin(), good.end() - 10), 2, "cut short at record 2 of 3"},
    };
    for (const Case& c : cases) {
        put(AM_METHOD_FILE, c.bytes);
        logcap_Take();
        // Each load registers the methods anew without effects, so nothing from the previous case
        // remains. Records read before the fault stay applied.
        EXPECT_EQ(am_LoadMethods(), 0) << c.name;
        EXPECT_EQ(registeredCount(), 72) << c.name;
        // With two records read, ids 2 and 3 give 0 and 1, both below 2, and have desire 5; id 4
        // has none.
        for (int id = 2; id <= 4; id++)
            EXPECT_EQ(am_Methods[id].shortTerm[0].desire, id - 2 < c.effectsRead ? 5 : AM_NO_DESIRE) << c.name << id;
        EXPECT_TRUE(logcap_Has(c.log)) << c.name;
    }
}

TEST_F(MethodFile, InitSetsTheSchedulerStartAndTheEquipmentLists)
{
    AmFileRecord r = record(1, "DummyUnversehrtheit", 1, 100.0f);
    ASSERT_EQ(am_WriteMethodFile(AM_METHOD_FILE, &r, 1), 1);
    // Values other than the defaults, so the zeros checked below must come from ai_Init.
    ai_Scheduler.cursor = 99;
    ai_Scheduler.carry = 0.5f;
    ASSERT_EQ(ai_Init(), 1);
    const AiSchedulerState st = ai_Scheduler;
    const int32_t cursor = st.cursor, day = st.last.tag, minute = st.last.minute;
    const int hour = st.last.stunde;
    const float carry = st.carry;
    EXPECT_EQ(cursor, 0);
    EXPECT_EQ(carry, 0.0f);
    EXPECT_EQ(day, 0);
    EXPECT_EQ(hour, 6);
    EXPECT_EQ(minute, 0);
    // Both lists end with a 0, which the comparison includes.
    const int32_t a[] = {342, 340, 344, 370, 366, 0}, b[] = {372, 374, 350, 352, 0};
    EXPECT_EQ(std::memcmp(ai_EquipmentA, a, sizeof a), 0);
    EXPECT_EQ(std::memcmp(ai_EquipmentB, b, sizeof b), 0);
}

}  // namespace
