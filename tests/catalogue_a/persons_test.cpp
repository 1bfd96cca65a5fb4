// The person commands through the real executors: named players of this machine and
// of others, relations in all modes, clamped values, town residents and the heir.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/catalogue_a/catalogue_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "world/cm_exec.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"

namespace {

// Runs person commands against a small town and checks the people, relations and homes they leave
// behind. A test either calls a request function, waits on the returned slot and reads the result
// with created(), or fills a raw record by byte offset and runs it as an own or a foreign command.
// Where no slot is at hand, NaechsteId is read before the command, because the next person made
// gets that identifier. The checks then read the model directly, such as SpielerTab and the
// SpielerBeziehung tables, which are indexed by table position and not by identifier.
class CmdPersons : public ::testing::Test {
protected:
    // googletest makes a new fixture object for each test, so the town is rebuilt every time and
    // no test sees another's changes. If the build fails, the test body is not run.
    void SetUp() override { ASSERT_TRUE(cf_Build(&c)); }
    void TearDown() override { gm_Exit(); }
    Spieler* person(int32_t id) { return gm_GetSpieler(id); }
    // The result comes back as an untyped pointer, so its kind is checked before the cast; any
    // other kind, or no result, gives null.
    Spieler* created(int slot)
    {
        return cm_GetCmdResultKind(slot) == CM_RESULT_PERSON ? static_cast<Spieler*>(cm_GetCmdResult(slot))
                                                             : nullptr;
    }
    CfTown c;
};

// Carries the same numbers as the request in the first test, so both routes can be compared. The
// crest sits at 31, and the two names fill 16-byte fields at 37 and 53. strnlen stops at 16, so a
// name of 16 or more characters fills its field without a terminator, which the cutting test
// relies on.
cm_Command named(const char* first, const char* family)
{
    cm_Command r = cmt_Record(CM_CREATE_CHR_NAMED);
    cm_SetI32(&r, 20, -1);
    cm_SetI32(&r, 24, -1);
    cm_SetU16(&r, 28, 22);
    cm_SetI32(&r, 31, 1436);
    cm_SetU8(&r, 36, 1);
    std::memcpy(cm_Bytes(&r, 37), first, strnlen(first, 16));
    std::memcpy(cm_Bytes(&r, 53), family, strnlen(family, 16));
    return r;
}

TEST_F(CmdPersons, NamedPlayerIsKind6ForOwnCommandsAnd7ForForeignOnes)
{
    int slot = cm_RequestCreateChrNamed(-1, -1, 22, 0, 1436, 0, 1, "Anna", "Brenner");
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    Spieler* own = created(slot);
    ASSERT_NE(own, nullptr);
    // The same command makes a different kind of person depending on whose it is: REMOTE_PLAYER
    // for this machine's own, RELATIVE_PLAYER for the foreign record below.
    EXPECT_EQ(own->art, REMOTE_PLAYER);
    EXPECT_STREQ(own->vorname, "Anna");
    EXPECT_EQ(own->wappen, 1436);
    EXPECT_EQ(own->glaube, 1);
    if (SpielerExtra* x = gm_GetSpielerExtra(own)) {
        EXPECT_STREQ(own->name, "Brenner");
        EXPECT_EQ(std::strncmp(x->name, "Brenner", 16), 0);
        EXPECT_EQ(x->kameraZoom, -1.0f);
    }
    // Must be read before the command runs, since making the person moves the counter on.
    const int32_t before = NaechsteId;
    cf_RunForeign(named("Berta", "Vogt"));
    Spieler* foreign = gm_GetSpieler(before);
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(foreign->art, RELATIVE_PLAYER);
    EXPECT_STREQ(foreign->vorname, "Berta");
}

TEST_F(CmdPersons, UnterminatedNamesAreCutWithALogLine)
{
    cmt_TakeLog();
    const int32_t before = NaechsteId;
    // Both names have 17 characters, of which named() copies 16. The executor keeps 15 and puts
    // the terminator at index 15, so the stored first name ends in O. The command still succeeds;
    // the cut shows in the log.
    ASSERT_EQ(cmt_Run(named("ABCDEFGHIJKLMNOPQ", "RSTUVWXYZabcdefgh")), CM_SUCCESS);
    Spieler* s = gm_GetSpieler(before);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->vorname, strnlen(s->vorname, 16)), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(s->vorname[15], 0);
    const std::string log = cmt_TakeLog();
    EXPECT_NE(log.find("cm_ExCreateChrNamed(): unterminated first name"), std::string::npos) << log;
    EXPECT_NE(log.find("cm_ExCreateChrNamed(): unterminated family name"), std::string::npos) << log;
}

// One row holds the two relation values before the command, its arguments, and the values expected
// afterwards.
struct RelationCase {
    const char* what;
    int mode;
    int8_t rel, comp;       // before
    int32_t value;
    float factor;
    int level;
    int8_t relAfter, compAfter;
};

TEST_F(CmdPersons, RelationModes)
{
    // In mode 1 the companion gains half of the new relation if that is positive (10 + 20 = 30, so
    // 0 + 15), but all of it if negative (10 - 30 = -20, so 5 - 20 = -15). Mode 3 only scales the
    // companion: 40 * 0.5 = 20. Mode 4 takes no value; it pulls the relation towards a band set by
    // the level, so 80 falls to 68, -100 rises to -93 and 50 stays.
    const RelationCase cases[] = {
        {"mode 0 adds", 0, 10, 4, 25, 1, 0, 35, 4},
        {"mode 0 clamps", 0, 120, 0, 30, 1, 0, 127, 0},
        {"mode 1 adds half the new value", 1, 10, 0, 20, 1, 0, 30, 15},
        {"mode 1 negative adds it whole", 1, 10, 5, -30, 1, 0, -20, -15},
        {"mode 2 resets the companion", 2, 10, 50, 5, 1, 0, 15, 0},
        {"mode 3 scales the companion column", 3, 10, 40, 0, 0.5f, 0, 10, 20},
        {"mode 4 level 2 above", 4, 80, 3, 0, 1, 2, 68, 3},
        {"mode 4 level 2 below", 4, -100, 0, 0, 1, 2, -93, 0},
        {"mode 4 level 2 between", 4, 50, 0, 0, 1, 2, 50, 0},
        {"mode 4 level 9 as 4", 4, 41, 0, 0, 1, 9, 21, 0},
        {"mode 5 changes nothing", 5, 10, 3, 50, 1, 0, 10, 3},
    };
    // The tables are indexed by position, while the records below name the same two people by
    // identifier.
    const uint16_t a = c.t.spieler, b = c.t.rivale;
    for (const RelationCase& k : cases) {
        SpielerBeziehung[a][b] = k.rel;
        SpielerBeziehung2[a][b] = k.comp;
        cm_Command r = cmt_Record(CM_CHANGE_RELATION);
        cm_SetI32(&r, 16, c.spieler);
        cm_SetI32(&r, 20, c.rivale);
        cm_SetI32(&r, 24, k.value);
        cm_SetI32(&r, 28, k.mode);
        cm_SetF32(&r, 32, k.factor);
        cm_SetI32(&r, 36, k.level);
        // An unknown mode has to fail and also leave both tables as they were, which the next two
        // checks confirm.
        EXPECT_EQ(cmt_Run(r), k.mode <= 4 ? CM_SUCCESS : CM_FAILURE) << k.what;
        EXPECT_EQ(SpielerBeziehung[a][b], k.relAfter) << k.what;
        EXPECT_EQ(SpielerBeziehung2[a][b], k.compAfter) << k.what;
    }
    cm_Command r = cmt_Record(CM_CHANGE_RELATION);
    cm_SetI32(&r, 16, c.spieler);
    cm_SetI32(&r, 20, 987654);
    EXPECT_EQ(cmt_Run(r), CM_FAILURE) << "person b missing";
    SpielerBeziehung[a][a] = 120;
    // The record still names the missing person 987654, yet success is expected: unlike the run
    // before, mode 4 does not depend on a second person.
    cm_SetI32(&r, 28, 4);
    cm_SetI32(&r, 36, 4);
    EXPECT_EQ(cmt_Run(r), CM_SUCCESS);
    EXPECT_EQ(SpielerBeziehung[a][a], 120) << "mode 4 leaves a person's own entry";
}

TEST_F(CmdPersons, ActionPointsAbsenceAndAttributesAreClamped)
{
    Spieler* s = person(c.spieler);
    struct {
        int32_t start, change, after;
    } ap[] = {{45, 10, 50}, {3, -10, 0}, {20, 5, 25}};
    // Points stay within 0 to 50: 45 + 10 stops at 50, 3 - 10 stops at 0, and 20 + 5 passes
    // through as 25.
    for (auto& k : ap) {
        gm_SetI32(s, SP_AKTIONSPUNKTE, k.start);
        EXPECT_EQ(cmt_Wait(cm_RequestAddAP(c.spieler, k.change)), CM_SUCCESS);
        EXPECT_EQ(gm_GetI32(s, SP_AKTIONSPUNKTE), k.after) << k.start << " + " << k.change;
    }
    s->attribut[2] = 250;
    EXPECT_EQ(cmt_Wait(cm_RequestAddTalent(c.spieler, 2, 10)), CM_SUCCESS);
    // 250 + 10 would be 260; the attribute stops at 252, not at the 255 that the absence below
    // reaches.
    EXPECT_EQ(s->attribut[2], 252);
    EXPECT_EQ(cmt_Wait(cm_RequestAddTalent(c.spieler, 5, 1)), CM_FAILURE) << "index 5";
    EXPECT_EQ(cmt_Wait(cm_RequestAddTalent(c.spieler, -1, 1)), CM_FAILURE);
    s->abwesend = 250;
    EXPECT_EQ(cmt_Wait(cm_RequestAddAbwesenheit(c.spieler, 10, 0)), CM_SUCCESS);
    EXPECT_EQ(s->abwesend, 255);
    EXPECT_EQ(cmt_Wait(cm_RequestAddAbwesenheit(c.spieler, -1000, 0)), CM_SUCCESS);
    EXPECT_EQ(s->abwesend, 0);
    EXPECT_EQ(cmt_Wait(cm_RequestAddAP(424242, 1)), CM_FAILURE);
}

TEST_F(CmdPersons, TownResidentReusesAFreePersonAndMovesHimIntoAHome)
{
    // A free servant of kind 0 with the job's code.
    uint16_t idx = gm_NewSpieler(DUMMY_NPC, -1, -1, 30, nullptr, 12, 0, 0);
    Spieler* free = gm_SpielerAt(idx);
    ASSERT_NE(free, nullptr);
    free->geschlecht = 0;
    // Without work and home he counts as free, and the later checks on both handles can only pass
    // if the command filled them.
    free->hArbeit = 0;
    free->hWohnung = 0;
    const int32_t freeId = free->id;
    int slot = cm_RequestCreateNpc(c.t.werkstatt->id, NPC, 0, 12);
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    Spieler* s = created(slot);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->id, freeId) << "the free person took the job";
    EXPECT_EQ(s->art, NPC);
    EXPECT_EQ(gm_GebaeudeOfHandle(s->hArbeit), c.t.werkstatt);
    EXPECT_EQ(gm_GetU32(s, SP_OWNER_FLAGS) & GM_SP_ANGEHEUERT, 0u) << "the hired mark is cleared";
    GebaeudeInst* home = gm_GebaeudeOfHandle(s->hWohnung);
    // Either house is accepted, so the test does not depend on which one the search picks.
    ASSERT_TRUE(home == c.haus1 || home == c.haus2);
    EXPECT_EQ(gm_GetBewohner(home), 1);
    // The unary plus turns each field into a plain value, so the macro does not bind a reference
    // to the field itself.
    EXPECT_EQ(+s->plan[0], +c.t.werkstatt->wert57) << "a profession code takes the workplace's 32000 value";

    // Nobody free: a new resident of 18.
    const int32_t next = NaechsteId;
    // The same request as before, but the only free person was hired by the first one, so now
    // someone new has to be made.
    slot = cm_RequestCreateNpc(c.t.werkstatt->id, NPC, 0, 12);
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    s = created(slot);
    ASSERT_NE(s, nullptr);
    EXPECT_GE(s->id, next);
    EXPECT_EQ(s->alter, 18);
    // A missing workplace is refused by the request itself: it returns -1 instead of a slot, and
    // there is nothing to wait for.
    EXPECT_EQ(cm_RequestCreateNpc(-1, NPC, 0, 12), -1);
}

TEST_F(CmdPersons, ArmedServantsGetAWeaponAndLoseItWithAnotherKind)
{
    uint16_t idx = gm_NewSpieler(DUMMY_NPC, -1, -1, 30, nullptr, 0, 1, 0);
    Spieler* guard = gm_SpielerAt(idx);
    guard->wachstum = 1.0f;
    guard->geschlecht = 0;
    const int32_t id = guard->id;
    cm_Command r = cmt_Record(CM_CREATE_NPC);
    cm_SetI32(&r, 16, c.t.werkstatt->id);
    cm_SetI32(&r, 20, -1);
    cm_SetU8(&r, 24, NPC);
    // Names the servant directly, so the command takes this person instead of searching for a free
    // one.
    cm_SetI32(&r, 25, id);
    cm_SetU8(&r, 29, 1);
    ASSERT_EQ(cmt_Run(r), CM_SUCCESS);
    EXPECT_NE(gm_FindInListe(gm_ListOf(guard), CF_WAFFE), nullptr);
    // Clears the workplace the first run gave him, so the second run again starts with a servant
    // who has no job.
    guard->hArbeit = 0;
    cm_SetU8(&r, 29, 5);
    ASSERT_EQ(cmt_Run(r), CM_SUCCESS);
    EXPECT_EQ(gm_FindInListe(gm_ListOf(guard), CF_WAFFE), nullptr);
}

TEST_F(CmdPersons, HeirTakesOverThePlayersPlace)
{
    uint16_t h = gm_NewSpieler(NPC, c.spieler, -1, 19, nullptr, 0, 0, 1);
    Spieler* heir = gm_SpielerAt(h);
    std::memcpy(heir->vorname, "Erbin", 6);
    const int32_t heirId = heir->id;
    const uint16_t playerIndex = c.t.spieler;
    // Kept now because the command rewrites this table entry in place.
    const int nummer = SpielerTab[playerIndex].nummer;
    int slot = cm_RequestInheritSpieler(c.spieler, heirId);
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    Spieler* p = created(slot);
    // The player stays in the same table entry and only its content changes, so pointers and
    // indices to him remain valid. The heir's own entry keeps its identifier but is marked dead.
    ASSERT_EQ(p, &SpielerTab[playerIndex]);
    EXPECT_EQ(p->id, c.spieler) << "the player keeps his identifier";
    EXPECT_EQ(p->nummer, nummer);
    EXPECT_STREQ(p->vorname, "Erbin");
    EXPECT_EQ(SpielerTab[h].id, heirId);
    EXPECT_EQ(SpielerTab[h].art, GM_KIND_TOT);
    // Success alone does not prove that anyone inherited. A caller has to look at the result kind
    // as well.
    int failed = cm_RequestInheritSpieler(555555, heirId);
    EXPECT_EQ(cmt_Wait(failed), CM_SUCCESS) << "always passes";
    EXPECT_EQ(cm_GetCmdResultKind(failed), CM_RESULT_NONE) << "without a result when nobody took over";
}

}  // namespace

namespace {

TEST_F(CmdPersons, HeirOfALowerGradeTakesTheDeadPlayersCode)
{
    Spieler* player = person(c.spieler);
    SpielerExtra* x = gm_GetSpielerExtra(player);
    ASSERT_NE(x, nullptr);
    const int line = 3;
    player->beruf = uint8_t(gm_GetBerufCode(line, 2));
    x->besterBeruf[line] = uint8_t(gm_GetBerufCode(line, 2));
    struct {
        const char* what;
        int heirGrade;
        int beruf;          // the player's code afterwards
        int best;           // the line's best afterwards
    } cases[] = {
        {"lower grade", 4, gm_GetBerufCode(line, 2), gm_GetBerufCode(line, 2)},
        {"higher grade", 1, gm_GetBerufCode(line, 1), gm_GetBerufCode(line, 1)},
    };
    for (auto& k : cases) {
        ASSERT_NE(gm_GetBerufCode(line, k.heirGrade), 0);
        uint16_t h = gm_NewSpieler(NPC, -1, -1, 20, nullptr, gm_GetBerufCode(line, k.heirGrade), 0, 0);
        // Checked before h is used as an index into SpielerTab.
        ASSERT_NE(h, GM_NO_SPIELER);
        ASSERT_EQ(cmt_Wait(cm_RequestInheritSpieler(c.spieler, SpielerTab[h].id)), CM_SUCCESS) << k.what;
        EXPECT_EQ(player->beruf, k.beruf) << k.what;
        EXPECT_EQ(x->besterBeruf[line], k.best) << k.what;
    }
}

// Adds nothing to the fixture; googletest takes the suite name from the class, so these tests get
// their own name on the same town.
class HostileNumbers : public CmdPersons {};

// A foreign type-12 record whose crest is outside the eight is refused by every machine
// before it makes a person: kept, it would overflow at the next save.
TEST_F(HostileNumbers, ACrestOutsideTheEightIsRefusedByTheExecutor)
{
    // The two extremes of the type and the direct neighbours of the valid range, so a bound that
    // is off by one shows up.
    for (int32_t crest : {INT32_MIN, INT32_MAX, GM_WAPPEN_ERSTES - 1, GM_WAPPEN_LETZTES + 1}) {
        SCOPED_TRACE(crest);
        cm_Command r = named("Berta", "Vogt");
        cm_SetI32(&r, 31, crest);
        const int32_t next = NaechsteId;
        // Emptied in each round, because the message after << is only evaluated when a check
        // fails; a line from the last crest could otherwise satisfy this one.
        cmt_TakeLog();
        cf_RunForeign(r);
        EXPECT_EQ(gm_GetSpieler(next), nullptr) << "no person made";
        EXPECT_TRUE(cmt_LogHas("cm_ExCreateChrNamed(): crest")) << cmt_TakeLog();
    }
    cm_Command r = named("Berta", "Vogt");
    // The upper bound itself is valid, so the refusals above cannot come from a check that is too
    // strict at that end.
    cm_SetI32(&r, 31, GM_WAPPEN_LETZTES);
    const int32_t next = NaechsteId;
    cf_RunForeign(r);
    ASSERT_NE(gm_GetSpieler(next), nullptr);
    EXPECT_EQ(+gm_GetSpieler(next)->wappen, GM_WAPPEN_LETZTES);
}

class PeerNames : public CmdPersons {};

// Names from a type-12 record keep no lead of a text code, alike on every machine.
TEST_F(PeerNames, NamesFromCommandsLoseTheirTextCodes)
{
    // Each lead character (%, $ or {) is replaced by one question mark, so the length stays the
    // same and the letters after it survive: %i becomes ?i, and %% becomes two question marks.
    const struct {
        const char *first, *family, *firstStored, *familyStored;
    } cases[] = {
        {"Otto%i%i%i%i", "Vogt$W1", "Otto?i?i?i?i", "Vogt?W1"},
        {"{r1;3}", "%%", "?r1;3}", "??"},
        {"Anna", "Brenner", "Anna", "Brenner"},
    };
    // This c hides the fixture's town of the same name inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const int32_t next = NaechsteId;
        cmt_TakeLog();
        cf_RunForeign(named(c.first, c.family));
        Spieler* s = gm_GetSpieler(next);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->vorname, c.firstStored);
        if (gm_GetSpielerExtra(s)) {
            EXPECT_EQ(std::string(s->name, strnlen(s->name, 16)), c.familyStored);
        }
        // Compares the first name only, which is enough because in each row both names change or
        // neither does. A row that changes just the family name would need a different condition.
        EXPECT_EQ(cmt_LogHas("text code leads in a name"), std::strcmp(c.first, c.firstStored) != 0);
    }
}

}  // namespace
