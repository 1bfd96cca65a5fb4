// Delta, value-list and field commands against a small model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "tests/commands/model_fixture.h"
#include "tests/support/proto_writer.h"
#include "tests/support/command_layer.h"
#include "world/cm_delta.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Each test gets a newly opened command layer and a small model whose identifiers land in f.
class CmdDelta : public ::testing::Test {
protected:
    CmdFixture f{};
    void SetUp() override
    {
        cmt_Open();
        // A fatal assertion in SetUp keeps the test body from running, so the bodies can use the
        // records behind f without checking for null.
        ASSERT_TRUE(cmf_Build(&f));
    }
    Spieler* person(int32_t id) { return gm_GetSpieler(id); }
    int waitPut(int slot) { return cmt_Wait(slot); }
};

TEST_F(CmdDelta, SixteenBitDeltaWrapsAlikeEverywhere)
{
    // The delta is the new value minus the old one in 16 bits: 0x0001 - 0xFFFF gives 2. Adding 2
    // to 0xFFFF wraps to 1, so wrapping subtraction and wrapping addition cancel out.
    Spieler* a = person(f.personA);
    a->alter = 0xFFFF;
    Spieler copy = *a;
    copy.alter = 0x0001;
    cm_DeltaBegin(a, f.personA);
    uint16_t v = copy.alter;
    ASSERT_EQ(cm_DeltaAdd(2, 1, offsetof(Spieler, alter), &v), 0);
    EXPECT_EQ(waitPut(cm_RequestApplyDelta()), CM_SUCCESS);
    // Unary plus yields a temporary. The macro takes its arguments by reference, and a field of a
    // packed record cannot be bound to one.
    EXPECT_EQ(+a->alter, 1);
}

TEST_F(CmdDelta, DeltasComposeValuesDoNot)
{
    Spieler* a = person(f.personA);
    a->wirtschaft = 100;
    // This is the wanted new value, not the increment: cm_DeltaAdd works out the difference from
    // the record named in cm_DeltaBegin, here 105 - 100 = 5.
    int32_t plus5 = 105;
    int s1, s2;
    cm_DeltaBegin(a, f.personA);
    cm_DeltaAdd(4, 1, offsetof(Spieler, wirtschaft), &plus5);
    s1 = cm_RequestApplyDelta();
    // The second delta is built before the first has been waited for, so it is also measured
    // against 100 and carries 5. Applying both gives 100 + 5 + 5 = 110; had the first taken effect
    // already, the second would carry 0 and the result would be 105.
    cm_DeltaBegin(a, f.personA);
    cm_DeltaAdd(4, 1, offsetof(Spieler, wirtschaft), &plus5);
    s2 = cm_RequestApplyDelta();
    waitPut(s1);
    EXPECT_EQ(waitPut(s2), CM_SUCCESS);
    EXPECT_EQ(+a->wirtschaft, 110);
    int32_t seven = 7;
    // A set command carries the value itself, so sending it twice leaves 7, where two deltas would
    // have added up.
    for (int i = 0; i < 2; ++i) {
        cm_DeltaBegin(a, f.personA);
        cm_DeltaSet(4, 1, offsetof(Spieler, wirtschaft), &seven);
        EXPECT_EQ(waitPut(cm_RequestSetValues()), CM_SUCCESS);
    }
    EXPECT_EQ(+a->wirtschaft, 7);
}

TEST_F(CmdDelta, ListLimits)
{
    Spieler* a = person(f.personA);
    uint8_t bytes[118] = {};
    // One entry costs four header bytes plus its elements, and 118 bytes is all a list holds. A
    // refused entry returns 1 and leaves the earlier ones usable, which is why the request
    // afterwards still succeeds.
    cm_DeltaBegin(a, f.personA);
    EXPECT_EQ(cm_DeltaAddRaw(1, 114, 136, bytes), 0);      // 4 + 114 = 118 bytes
    EXPECT_EQ(cm_DeltaAddRaw(1, 1, 136, bytes), 1);
    EXPECT_EQ(cm_DeltaAddRaw(3, 1, 136, bytes), 1);        // sizes are 1, 2 or 4
    EXPECT_EQ(waitPut(cm_RequestApplyDelta()), CM_SUCCESS);
    cm_ListBegin(a);
    // The modulo keeps the index within 0 to 13, so the refusal below comes from the number of
    // entries and not from a bad index; repeated indexes are accepted. With one index byte and a
    // four byte float per entry, 23 entries take 115 bytes and a 24th would need 120.
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(cm_ListAdd(i % 14, 0.0f), 0);
    EXPECT_EQ(cm_ListAdd(0, 0.0f), 1);
}

TEST_F(CmdDelta, ProfileWeightsClamp)
{
    Spieler* a = person(f.personA);
    // The entry index picks the row and column 2 holds the weight. Both starting values sit close
    // to a limit: 990 + 25 = 1015 is cut to 1000, and 10 - 25 = -15 is raised to 0.
    a->profil[0][2] = 990.0f;
    a->profil[1][2] = 10.0f;
    cm_ListBegin(a);
    cm_ListAdd(0, 25.0f);
    cm_ListAdd(1, -25.0f);
    cm_ListAdd(14, 5.0f);       // no such entry: ignored
    EXPECT_EQ(waitPut(cm_RequestAddAttributes()), CM_SUCCESS);
    EXPECT_EQ(+a->profil[0][2], 1000.0f);
    EXPECT_EQ(+a->profil[1][2], 0.0f);
    cm_ListBegin(a);
    // The record is written by hand because cm_ListBegin takes a Spieler pointer and so cannot
    // name a building. The target identifier sits at byte 16.
    cm_Command r = cmt_Record(CM_ADD_ATTRIBUTES);
    cm_SetI32(&r, 16, f.building);           // only persons qualify
    EXPECT_EQ(cmt_Run(r), CM_FAILURE);
}

TEST_F(CmdDelta, FlagsAndFloats)
{
    Spieler* a = person(f.personA);
    a->alter = 0x0002;
    // The bits in the last argument are cleared before the new ones are set: 0x0002 without 0x0003
    // is 0, then 0x0001 gives 1. The opposite order would end at 0.
    EXPECT_EQ(waitPut(cm_RequestSetFlags(f.personA, offsetof(Spieler, alter), 2, 0x0001, 0x0003)),
              CM_SUCCESS);
    EXPECT_EQ(+a->alter, 0x0001);
    // A width of 3 is not reported as an error: the command succeeds and the field keeps its
    // value.
    EXPECT_EQ(waitPut(cm_RequestSetFlags(f.personA, offsetof(Spieler, alter), 3, 0xff, 0)),
              CM_SUCCESS);
    EXPECT_EQ(+a->alter, 0x0001);
    // 1.5, 2.25 and their sum have exact binary forms, so an exact comparison is sound here.
    a->wert124 = 1.5f;
    EXPECT_EQ(waitPut(cm_RequestAddFloat(f.personA, offsetof(Spieler, wert124), 2.25f)), CM_SUCCESS);
    EXPECT_EQ(+a->wert124, 3.75f);
    EXPECT_EQ(waitPut(cm_RequestAddFloat(999999, 124, 1.0f)), CM_FAILURE);
}

// Sends one record inside a group of its own and returns the state of the closing bracket, which
// carries the outcome of the whole group.
int group(const cm_Command& member)
{
    cm_RequestGroupBegin("g");
    cm_PutCommand(&member);
    return cmt_Wait(cm_RequestGroupEnd("g"));
}

TEST_F(CmdDelta, GroupChecksGuardIdentifierAndSpouse)
{
    Spieler* a = person(f.personA);
    Spieler* b = person(f.personB);
    Spieler* c = person(f.personC);
    // The identifier may not change, not even by one, so the check fails the group before the
    // delta is applied.
    EXPECT_EQ(group(cmt_Delta(f.personA, offsetof(Spieler, id), 1)), CM_FAILURE);
    EXPECT_EQ(+a->id, f.personA);

    // b and c are married to each other while a is single, so a must not be able to take b as
    // partner.
    a->partner = -1;
    b->partner = f.personC;
    c->partner = f.personB;
    // cmt_Delta carries an increment. Starting from -1, adding personB + 1 lands exactly on
    // personB.
    EXPECT_EQ(group(cmt_Delta(f.personA, offsetof(Spieler, partner), f.personB + 1)), CM_FAILURE);
    EXPECT_EQ(+a->partner, -1);
    b->partner = -1;
    EXPECT_EQ(group(cmt_Delta(f.personA, offsetof(Spieler, partner), f.personB + 1)), CM_SUCCESS);
    EXPECT_EQ(+a->partner, f.personB);
    // The partner field of b already names a, so this completes the pair from the other side and
    // must pass like the case where b was free.
    a->partner = -1;
    b->partner = f.personA;
    EXPECT_EQ(group(cmt_Delta(f.personA, offsetof(Spieler, partner), f.personB + 1)), CM_SUCCESS);
    // Outside a group the check does not run.
    a->partner = -1;
    b->partner = f.personC;
    EXPECT_EQ(cmt_Run(cmt_Delta(f.personA, offsetof(Spieler, partner), f.personB + 1)), CM_SUCCESS);
}

TEST_F(CmdDelta, PlaceholderThing)
{
    // The identifier -2 stands for the person created last. Noting personA as created makes the
    // delta below reach that record, taking the field from 1 to 1 + 4 = 5.
    cm_NoteCreated(CM_RESULT_PERSON, f.personA);
    Spieler* a = person(f.personA);
    a->wirtschaft = 1;
    EXPECT_EQ(cmt_Run(cmt_Delta(-2, offsetof(Spieler, wirtschaft), 4)), CM_SUCCESS);
    EXPECT_EQ(+a->wirtschaft, 5);
}

// Patches from a peer that leave the record, touch a handle or run past the
// bytes that travelled are refused whole and change nothing.
TEST_F(CmdDelta, BadPatchesAreRefused)
{
    struct Case {
        const char* name;
        cm_Command record;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Fills in a flags record byte by byte: target at 16, offset at 20, width at 24, bits to set
    // at 28. With all bits set, a write that slipped through would be likely to show in the
    // record.
    auto flags = [](int32_t thing, int offset, int width) {
        cm_Command r = cmt_Record(CM_SET_FLAGS);
        cm_SetI32(&r, 16, thing);
        cm_SetI32(&r, 20, offset);
        cm_SetI32(&r, 24, width);
        cm_SetI32(&r, 28, -1);
        return r;
    };
    auto addFloat = [](int32_t thing, int offset, float v) {
        cm_Command r = cmt_Record(CM_ADD_FLOAT);
        cm_SetI32(&r, 16, thing);
        cm_SetI32(&r, 20, offset);
        cm_SetF32(&r, 24, v);
        return r;
    };
    // Byte 22 is the element count of the first entry, in the layout that deltaOf writes. The
    // record now claims far more data than it can carry.
    cm_Command longEntry = cmt_Delta(f.personA, 104, 1);
    cm_SetU8(&longEntry, 22, 40);       // 160 bytes of elements
    // Delta and set commands share one record layout, so changing the type is enough to turn one
    // into the other.
    cm_Command values = cmt_Delta(f.building, offsetof(GebaeudeInst, hObjekte), 1);
    values.type = CM_SET_VALUES;
    cm_Command attr = cmt_Record(CM_ADD_ATTRIBUTES);
    cm_SetI32(&attr, 16, f.personA);
    cm_SetU8(&attr, 20, 1);
    cm_SetF32(&attr, 22, nan);
    // The cases cover ranges that leave the record and fields that hold handles. The offset
    // hArbeit + 2 starts inside a handle: any overlap must be refused, not just an exact match of
    // the start.
    Case cases[] = {
        {"past the person", cmt_Delta(f.personA, 538, 1)},
        {"offset far out", cmt_Delta(f.personA, 60000, 1)},
        {"person workplace handle", cmt_Delta(f.personA, offsetof(Spieler, hArbeit) + 2, 1)},
        {"building object list", values},
        {"cart event", cmt_Delta(f.object, OBJ_EVENT, 1)},
        {"cart route", cmt_Delta(f.object, OBJ_KARREN_ROUTE, 1)},
        {"object sibling", cmt_Delta(f.object, offsetof(ObjektInst, hNext), 1)},
        {"elements past the record", longEntry},
        {"flags offset negative", flags(f.personA, -1, 4)},
        {"flags past the building", flags(f.building, 167, 4)},
        {"flags on the figure handle", flags(f.personA, offsetof(Spieler, hFigur), 1)},
        {"float past the object", addFloat(f.object, 64, 1.0f)},
        {"float not a number", addFloat(f.personA, 124, nan)},
        {"weight not a number", attr},
    };
    for (Case& c : cases) {
        // The digest watches the model as a whole, while the raw copies below compare three
        // records byte by byte, whatever the digest covers.
        uint64_t before = gm_Digest();
        Spieler a = *person(f.personA);
        GebaeudeInst g = *gm_GetGebaeude(f.building);
        ObjektInst o = *gm_GetObjekt(f.object);
        // A slot of -1 marks a record from a peer, which has no status entry here. The outcome
        // therefore has to be read from the model, the log and the queue.
        c.record.slot = -1;
        cm_EnqueueReceived(&c.record);
        cm_ExecCommand();
        EXPECT_EQ(gm_Digest(), before) << c.name;
        EXPECT_EQ(std::memcmp(&a, person(f.personA), sizeof a), 0) << c.name;
        EXPECT_EQ(std::memcmp(&g, gm_GetGebaeude(f.building), sizeof g), 0) << c.name;
        EXPECT_EQ(std::memcmp(&o, gm_GetObjekt(f.object), sizeof o), 0) << c.name;
        EXPECT_TRUE(cmt_LogHas("refused")) << c.name;
        // A refused record must still leave the queue, or it would stay in front of the commands
        // behind it.
        EXPECT_EQ(cm_ExecFirst(), nullptr) << c.name;
    }
}

// One entry of a delta record: size bytes at offset, one element.
struct Entry {
    int size, offset;
    uint32_t value;
};

// Builds a delta or set record by hand, so that a test can send entries in any order and at any
// offset. The target is at byte 16, the entry count at 20, and entries follow from 21: size,
// element count, 16-bit offset, value. For {2, 0, 0x7FFF} the value bytes are FF 7F and p moves
// from 21 to 27.
cm_Command deltaOf(int type, int32_t thing, std::initializer_list<Entry> entries)
{
    cm_Command r = cmt_Record(type);
    cm_SetI32(&r, 16, thing);
    cm_SetU8(&r, 20, static_cast<uint8_t>(entries.size()));
    int p = 21;
    for (const Entry& e : entries) {
        cm_SetU8(&r, p, static_cast<uint8_t>(e.size));
        cm_SetU8(&r, p + 1, 1);
        cm_SetU16(&r, p + 2, static_cast<uint16_t>(e.offset));
        // The value goes out low byte first and only e.size bytes of it are written; higher bytes
        // are dropped.
        for (int i = 0; i < e.size; ++i)
            cm_SetU8(&r, p + 4 + i, static_cast<uint8_t>(e.value >> (8 * i)));
        p += 4 + e.size;
    }
    return r;
}

// Table index, identifier, prototype, tree links and handles hold the tables
// together: no delta or field command writes them, whatever else it carries.
// A person index of 0x7FFF would send the next birth out of the relation
// matrix; a prototype of 0 frees a slot that is still linked; a prototype
// patched first would let the route handle of a cart through.
TEST_F(CmdDelta, StructuralFieldsAreNeverPatched)
{
    // The money object in the person's list serves as an ordinary object target. It is not a cart,
    // which the case with the route relies on.
    ObjektInst* geld = gm_FindInListe(gm_ListOf(person(f.personA)), PW_GELD);
    ASSERT_NE(geld, nullptr);
    int32_t coins = geld->id;
    // The offset at byte 20 is not written and is expected to be zero from cmt_Record, which is
    // where the person index lies.
    cm_Command flagsOnIndex = cmt_Record(CM_SET_FLAGS);
    cm_SetI32(&flagsOnIndex, 16, f.personA);
    cm_SetI32(&flagsOnIndex, 24, 2);
    cm_SetI32(&flagsOnIndex, 28, 0x7F00);
    cm_Command floatOnId = cmt_Record(CM_ADD_FLOAT);
    cm_SetI32(&floatOnId, 16, f.building);
    cm_SetI32(&floatOnId, 20, offsetof(GebaeudeInst, id));
    cm_SetF32(&floatOnId, 24, 1.0f);
    // Where a record has two entries, the first must not take effect when the second is refused,
    // so all entries have to be judged before any is written. One-byte entries such as owner + 3
    // show that touching part of a protected field is enough for refusal.
    struct Case {
        const char* name;
        cm_Command record;
    } cases[] = {
        {"person table index", deltaOf(CM_SET_VALUES, f.personA, {{2, 0, 0x7FFF}})},
        {"person identifier", deltaOf(CM_SET_VALUES, f.personA, {{1, 7, 1}})},
        {"person index after an ordinary entry",
         deltaOf(CM_APPLY_DELTA, f.personA, {{4, offsetof(Spieler, wirtschaft), 5}, {2, 0, 1}})},
        {"object prototype to 0", deltaOf(CM_SET_VALUES, coins, {{2, 0, 0}})},
        {"prototype first, then a route",
         deltaOf(CM_SET_VALUES, coins, {{2, 0, PW_KARREN_KLEIN}, {4, OBJ_KARREN_ROUTE, 0xDEAD}})},
        {"object identifier", deltaOf(CM_APPLY_DELTA, coins, {{4, offsetof(ObjektInst, id), 1}})},
        {"object parent", deltaOf(CM_APPLY_DELTA, coins, {{4, offsetof(ObjektInst, parent), 1}})},
        {"object root", deltaOf(CM_SET_VALUES, coins, {{1, offsetof(ObjektInst, owner) + 3, 1}})},
        {"building prototype", deltaOf(CM_SET_VALUES, f.building, {{1, 0, 0}})},
        {"building identifier", deltaOf(CM_APPLY_DELTA, f.building, {{2, 3, 1}})},
        {"building main room", deltaOf(CM_SET_VALUES, f.building, {{2, offsetof(GebaeudeInst, hauptraum), 9}})},
        {"flags on the person index", flagsOnIndex},
        {"float on a building identifier", floatOnId},
    };
    for (Case& c : cases) {
        uint64_t before = gm_Digest();
        Spieler a = *person(f.personA);
        GebaeudeInst g = *gm_GetGebaeude(f.building);
        ObjektInst o = *gm_GetObjekt(coins);
        // Drops earlier log text, so that the word looked for below comes from this case.
        cmt_TakeLog();
        // These records are run as local commands, so the refusal also shows up as a failed state.
        EXPECT_EQ(cmt_Run(c.record), CM_FAILURE) << c.name;
        EXPECT_EQ(gm_Digest(), before) << c.name;
        EXPECT_EQ(std::memcmp(&a, person(f.personA), sizeof a), 0) << c.name;
        EXPECT_EQ(std::memcmp(&g, gm_GetGebaeude(f.building), sizeof g), 0) << c.name;
        EXPECT_EQ(std::memcmp(&o, gm_GetObjekt(coins), sizeof o), 0) << c.name;
        EXPECT_TRUE(cmt_LogHas("refused")) << c.name;
    }
    // Ordinary fields of the same records still take patches.
    int32_t menge = geld->menge;
    EXPECT_EQ(cmt_Run(deltaOf(CM_APPLY_DELTA, coins, {{4, offsetof(ObjektInst, menge), 5}})), CM_SUCCESS);
    EXPECT_EQ(+geld->menge, menge + 5);
    EXPECT_EQ(cmt_Run(deltaOf(CM_SET_VALUES, f.building, {{1, offsetof(GebaeudeInst, zustand), 40}})),
              CM_SUCCESS);
    EXPECT_EQ(+gm_GetGebaeude(f.building)->zustand, 40);
    // A single byte at the start of the array reaches the first element only.
    EXPECT_EQ(cmt_Run(deltaOf(CM_SET_VALUES, f.personA, {{1, offsetof(Spieler, attribut), 77}})),
              CM_SUCCESS);
    EXPECT_EQ(+person(f.personA)->attribut[0], 77);
}

}  // namespace
