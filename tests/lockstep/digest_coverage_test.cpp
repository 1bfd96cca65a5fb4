// The digest sees every shared field: the field lists cover each record byte for
// byte, every field patched on one side only is found and named by the divergence
// finder, the fields left out on purpose are listed with their reasons, and handles
// count as what they point at.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "base/random.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "world/cm_exec.h"
#include "world/cm_session.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// Tests the world digest from two directions: the first two tests read only the field descriptors,
// while the DigestPatch tests change live state in a town and compare what the digest and the
// snapshot saw before and after. Those changes go through expectNamed, which records one side,
// patches, records the other side, undoes the patch and compares the two. everyField derives its
// patches from the descriptors; the later tests hand theirs in. The patched state is global, so
// each patch needs an undo that restores it exactly, or the next comparison starts from a
// different world.
bool isPlainish(uint8_t how)
{
    // Object and building handles count as plain, so they need no entry in the list of exceptions;
    // every other kind does.
    return how == GM_DG_PLAIN || how == GM_DG_OBJEKT || how == GM_DG_GEBAEUDE;
}

TEST(DigestCoverage, FieldListsCoverEveryByteOnce)
{
    for (int w = 0; w < GM_DG_RECORDS; ++w) {
        const gm_DigestRecord& r = gm_DigestRecordOf(w);
        // One counter per byte of the record. Fields at offset 0 width 4 and offset 2 width 2
        // would leave bytes 2 and 3 at 2, and a gap between fields leaves 0; both fail, since each
        // byte must end at exactly 1. The bound check below keeps the index inside this vector.
        std::vector<int> hits(size_t(r.size), 0);
        for (int i = 0; i < r.count; ++i)
            for (int b = 0; b < r.fields[i].width; ++b)
                if (r.fields[i].offset + b < r.size)
                    ++hits[size_t(r.fields[i].offset + b)];
        for (int b = 0; b < r.size; ++b)
            EXPECT_EQ(hits[size_t(b)], 1) << r.table << " byte " << b;
    }
}

TEST(DigestCoverage, FieldsLeftOutOrChangedAreListedWithTheirReason)
{
    for (int w = 0; w < GM_DG_RECORDS; ++w) {
        const gm_DigestRecord& r = gm_DigestRecordOf(w);
        for (int i = 0; i < r.count; ++i) {
            if (isPlainish(r.fields[i].how))
                continue;
            bool listed = false;
            for (int n = 0; n < gm_DigestNormalisedCount; ++n) {
                const gm_DigestNormal& e = gm_DigestNormalised[n];
                // The reason's first character must be non-zero, so an entry with an empty reason
                // does not count as listed. The "or" keeps a match found earlier in the list.
                listed = listed || (std::strcmp(e.table, r.table) == 0 &&
                                    std::strcmp(e.field, r.fields[i].name) == 0 && e.reason[0]);
            }
            EXPECT_TRUE(listed) << r.table << "." << r.fields[i].name;
        }
    }
}

class DigestPatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The town must stand before the rest: the owner comes from its first player, and the new
        // buildings are given to that owner.
        players = lks_TownSetup();
        ASSERT_FALSE(players.empty());
        owner = gm_GetSpieler(players[0])->index;
        plantage = gm_NewGebaeude(30, owner);
        ASSERT_NE(gm_GetPflanzenKarte(plantage), nullptr);
        // Not asserted, unlike the plantation, so users of labor check it for null first.
        labor = gm_NewGebaeude(75, owner);
        // Runs until both are found, and a later match replaces an earlier one meanwhile: with
        // carts in slots 5 and 9 and the first wood in slot 12, karre ends at slot 9. Which one is
        // taken does not matter, just its prototype.
        for (int i = 0; i < GM_MAX_OBJEKTE && (!karre || !ware); ++i) {
            ObjektInst& o = lpObjekteINST[i];
            if (o.prot == PW_KARREN_KLEIN)
                karre = &o;
            else if (o.prot == PW_HOLZ)
                ware = &o;
        }
        ASSERT_TRUE(karre && ware);
        werkstatt = gm_FindGebaeude(2, GM_GFIND_PROT, PW_G_TISCHLER);
        ASSERT_NE(werkstatt, nullptr);
    }

    // Patches one side, compares with the other, restores.
    void expectNamed(const char* what, const std::function<void()>& patch, const std::function<void()>& undo,
                     const std::string& name, bool identifier = false)
    {
        std::vector<LksValue> a = lks_Snapshot();
        uint64_t da = gm_Digest();
        patch();
        std::vector<LksValue> b = lks_Snapshot();
        uint64_t db = gm_Digest();
        // Undone before anything is judged, as both snapshots and both digests are already taken;
        // a failed expectation therefore leaves no patch behind.
        undo();
        std::string d = lks_FindDivergence(a, b, "here", "there");
        // An empty name stands for a value left out on purpose: the digest must stay equal and the
        // finder must report nothing.
        if (name.empty()) {
            EXPECT_EQ(da, db) << what << ": left out, yet the digest saw it";
            EXPECT_EQ(d, "") << what;
        } else {
            // The digest must differ and the finder's text must begin with the name. rfind at
            // position 0 is a prefix test, and the colon stops a field name from matching a longer
            // one that starts the same way.
            EXPECT_NE(da, db) << what;
            // Another identifier is seen first where a handle points at the record.
            bool named = d.rfind(name + ":", 0) == 0 ||
                         (identifier && d.find(" field h") != std::string::npos);
            EXPECT_TRUE(named) << what << ": " << d;
        }
        // Proves that undo put everything back, so one case cannot colour the next.
        EXPECT_EQ(gm_Digest(), da) << what << ": not restored";
    }

    // Every field of one record: flipped bytes, or handles pointed elsewhere.
    void everyField(int which, void* rec, int32_t index, uint32_t otherObjekt, uint32_t otherGebaeude)
    {
        const gm_DigestRecord& r = gm_DigestRecordOf(which);
        uint8_t* p = static_cast<uint8_t*>(rec);
        for (int i = 0; i < r.count; ++i) {
            const gm_DigestField& f = r.fields[i];
            std::string name = std::string("table ") + r.table + " record " + std::to_string(index) + " field " +
                               f.name;
            std::string what = std::string(r.table) + "." + f.name;
            // Holds the whole field, so a field passed through here may be at most 2048 bytes
            // wide.
            uint8_t saved[2048];
            std::memcpy(saved, p + f.offset, f.width);
            // Copies back the full width, so the same undo serves whichever patch the switch
            // picks. It refers to locals of this loop pass, which is enough because expectNamed
            // runs it before returning.
            auto undo = [&] { std::memcpy(p + f.offset, saved, f.width); };
            // The default patch flips the lowest bit of the first byte, the smallest change the
            // digest has to notice.
            std::function<void()> patch = [&] { p[f.offset] ^= 0x01; };
            std::string expect = name;
            switch (f.how) {
            case GM_DG_LOCAL:
                expect = "";
                break;
            case GM_DG_OBJEKT:
                // A handle counts by its target, so it is pointed at another existing object
                // instead of having a bit flipped.
                patch = [&] { gm_SetU32(p, f.offset, otherObjekt); };
                break;
            case GM_DG_GEBAEUDE:
                patch = [&] { gm_SetU32(p, f.offset, otherGebaeude); };
                break;
            // Two demands on one byte: a remote player turned into a relative one must go unseen,
            // while the value 12 must be seen. The first call has already restored the byte when
            // the second patch runs.
            case GM_DG_ART:
                if (p[f.offset] == REMOTE_PLAYER)
                    expectNamed((what + " 6 to 7").c_str(), [&] { p[f.offset] = RELATIVE_PLAYER; }, undo, "");
                patch = [&] { p[f.offset] = 12; };
                break;
            case GM_DG_LABOR:
                // For the laboratory building the contents are patched, not the field, and the
                // difference must still carry the field's name. Flipping a bit twice restores it,
                // so patch and undo are the same. The continue skips the general patch below,
                // which other buildings get.
                if (rec == labor && gm_GetLabor(labor)) {
                    uint8_t* lab = gm_GetLabor(labor);
                    expectNamed((what + " laboratory").c_str(), [&] { lab[7] ^= 1; }, [&] { lab[7] ^= 1; }, name);
                    continue;
                }
                break;
            // On the cart, bit 0x02 must go unseen; the default patch then flips bit 0x01 of the
            // same byte, which must be seen.
            case GM_DG_KARREN_FLAGS:
                if (rec == karre)
                    expectNamed((what + " leave mark").c_str(), [&] { p[f.offset] ^= 0x02; }, undo, "");
                break;
            case GM_DG_PFLANZEN:
                if (rec == plantage) {
                    uint8_t* map = gm_GetPflanzenKarte(plantage);
                    expectNamed((what + " plant map").c_str(), [&] { map[1000] ^= 1; }, [&] { map[1000] ^= 1; },
                                name);
                    continue;
                }
                break;
            default:
                break;
            }
            // Handles take the id of what they point at, so a changed id may show up first in a
            // handle field. A player's id gets no such allowance and must be named itself.
            bool identifier = std::strcmp(f.name, "id") == 0 && which != GM_DG_SPIELER;
            expectNamed(what.c_str(), patch, undo, expect, identifier);
        }
    }

    std::vector<int32_t> players;
    uint16_t owner = GM_NO_SPIELER;
    // These point into the global instance tables and own nothing; subtracting the table's start
    // gives the record number.
    GebaeudeInst* plantage = nullptr;
    GebaeudeInst* labor = nullptr;
    GebaeudeInst* werkstatt = nullptr;
    ObjektInst* karre = nullptr;
    ObjektInst* ware = nullptr;
};

TEST_F(DigestPatch, EveryRecordFieldPatchedOnOneSideIsNamed)
{
    uint32_t hWare = gm_HandleOfObjekt(ware);
    uint32_t hKarre = gm_HandleOfObjekt(karre);
    uint32_t hPlantage = gm_HandleOfGebaeude(plantage);
    // Each object gets the other one's handle, so a patched object handle never points back at the
    // record it sits in.
    everyField(GM_DG_OBJEKTE, ware, int32_t(ware - lpObjekteINST), hKarre, hPlantage);
    everyField(GM_DG_OBJEKTE, karre, int32_t(karre - lpObjekteINST), hWare, hPlantage);
    everyField(GM_DG_GEBAEUDE_TAB, werkstatt, int32_t(werkstatt - lpGebaeudeINST), hWare, hPlantage);
    everyField(GM_DG_GEBAEUDE_TAB, plantage, int32_t(plantage - lpGebaeudeINST), hWare, hPlantage);
    if (labor)
        everyField(GM_DG_GEBAEUDE_TAB, labor, int32_t(labor - lpGebaeudeINST), hWare, hPlantage);
    Spieler* human = gm_GetSpieler(players[0]);
    everyField(GM_DG_SPIELER, human, human->index, hKarre, hPlantage);
    everyField(GM_DG_EXTRA, &SpielerExtraTab[1], 1, hWare, hPlantage);
    everyField(GM_DG_OBJPROT, &lpObjektePROT[PW_HOLZ], PW_HOLZ, hWare, hPlantage);
    everyField(GM_DG_GEBPROT, &lpGebaeudePROT[PW_G_TISCHLER], PW_G_TISCHLER, hWare, hPlantage);
}

TEST_F(DigestPatch, EverySharedValueOutsideTheRecordsIsNamed)
{
    // Calls the command's handler straight from the table as slot 0, with no queue in between.
    auto run = [](cm_Command r) {
        r.slot = 0;
        cm_ExecTable[r.type](&r, nullptr);
    };
    struct Case {
        const char* name;
        std::function<void()> patch, undo;
    };
    int32_t keep[3];
    cm_GetPlaceholders(keep);
    int32_t other[3] = {keep[0], 77, keep[2]};
    // Tempo is changed by a command, so the patch must pick a value unlike the present one: from 4
    // it goes to 3, from anything else to 4.
    int speed = cm_GetGameSpeed();
    // Each name is both label and expected text. Undos that write a fixed -1 or clear the check
    // entries rely on the town starting in that state; expectNamed's last check fails if it does
    // not.
    Case cases[] = {
        {"table zaehler record 0 field naechsteId", [] { ++NaechsteId; }, [] { --NaechsteId; }},
        {"table zaehler record 0 field anzahlObjekte", [] { ++AnzahlObjekte; }, [] { --AnzahlObjekte; }},
        {"table zaehler record 0 field anzahlSpieler", [] { ++AnzahlSpieler; }, [] { --AnzahlSpieler; }},
        {"table zaehler record 0 field npcNummer", [] { ++NpcNummer; }, [] { --NpcNummer; }},
        {"table zaehler record 0 field anzahlMenschen", [] { ++AnzahlMenschen; }, [] { --AnzahlMenschen; }},
        {"table zeit record 0 field tag", [] { ++Jetzt.tag; }, [] { --Jetzt.tag; }},
        {"table zeit record 0 field stunde", [] { ++Jetzt.stunde; }, [] { --Jetzt.stunde; }},
        {"table zeit record 0 field minute", [] { ++Jetzt.minute; }, [] { --Jetzt.minute; }},
        {"table zeit record 0 field sekunde", [] { ++Jetzt.sekunde; }, [] { --Jetzt.sekunde; }},
        {"table platzhalter record 0 field gebaeude", [&] { cm_SetPlaceholders(other); },
         [&] { cm_SetPlaceholders(keep); }},
        {"table sitzung record 0 field missionSperre", [] { cm_MissionLock = 5; }, [] { cm_MissionLock = -1; }},
        {"table sitzung record 0 field tempo", [&] { run(lks_SysMessage(18, speed == 4 ? 3 : 4)); },
         [&] { run(lks_SysMessage(18, speed)); }},
        {"table sitzung record 0 field spielerZahl", [] { ++cm_PlayerCount; }, [] { --cm_PlayerCount; }},
        {"table sitzung record 0 field verlassen", [] { cm_LeftPlayerId = 3; }, [] { cm_LeftPlayerId = -1; }},
        {"table pruefung record 0 field person", [&] { run(lks_SysMessage(16, players[0], 9)); },
         [] { cm_ClearCheckEntries(); }},
        {"table hersteller record 0 field gebaeude", [] { HerstellerGebaeude[5] ^= 1; },
         [] { HerstellerGebaeude[5] ^= 1; }},
        {"table hersteller record 0 field kategorien", [] { KategorieHersteller[3] ^= 1; },
         [] { KategorieHersteller[3] ^= 1; }},
        {"table beziehung record 3 field zeile", [] { SpielerBeziehung[3][700] ^= 1; },
         [] { SpielerBeziehung[3][700] ^= 1; }},
        {"table beziehung2 record 700 field zeile", [] { SpielerBeziehung2[700][3] ^= 1; },
         [] { SpielerBeziehung2[700][3] ^= 1; }},
        {"table stadt record 0 field maerkte", [] { Maerkte[0].einwohner ^= 1; },
         [] { Maerkte[0].einwohner ^= 1; }},
    };
    for (const Case& c : cases)
        expectNamed(c.name, c.patch, c.undo, c.name);
}

TEST_F(DigestPatch, TimeStepsHashTheGeneratorAsTheTimeCommandLeftIt)
{
    cm_Command t = lks_SetTime(Jetzt.tag + 1, 0, 0);
    cm_ExecTable[CM_SET_TIME](&t, nullptr);
    // Read before the extra draw below, which moves the generator on but must leave the digest
    // alone.
    uint32_t left = cm_GetTimeStepRandom();
    uint64_t d = gm_Digest();
    rnd_Draw();         // what presentation draws afterwards does not count
    EXPECT_EQ(gm_Digest(), d);
    EXPECT_NE(left, 0u);
}

TEST_F(DigestPatch, HandlesCountAsWhatTheyPointAt)
{
    // Takes a fresh snapshot on each call, so it sees handles changed in between. The cast to
    // int32_t turns a stored 0xFFFFFFFF into -1, and INT64_MIN for a missing field equals no
    // 32-bit value, so a misspelt name fails.
    auto valueOf = [](const char* table, int32_t record, const char* field) {
        for (const LksValue& v : lks_Snapshot())
            if (v.table == table && v.record == record && v.field == field)
                return int64_t(int32_t(v.value));
        return int64_t(INT64_MIN);
    };
    int32_t slot = int32_t(werkstatt - lpGebaeudeINST);
    // The workshop must hold at least one object, as the result is used without a check.
    int32_t first = gm_FirstObjekt(werkstatt)->id;
    EXPECT_EQ(valueOf("gebaeude", slot, "hObjekte"), first);
    Spieler* human = gm_GetSpieler(players[0]);
    EXPECT_EQ(valueOf("spieler", human->index, "hWohnung"),
              human->hWohnung ? gm_Wohnung(human)->id : -1);
    // A handle to a freed slot is told apart from none.
    uint32_t keep = werkstatt->hObjekte;
    werkstatt->hObjekte = GM_MAX_OBJEKTE;
    EXPECT_EQ(valueOf("gebaeude", slot, "hObjekte"), -2);
    werkstatt->hObjekte = 0;
    EXPECT_EQ(valueOf("gebaeude", slot, "hObjekte"), -1);
    werkstatt->hObjekte = keep;
}

// Modules built on the model add their shared state as sections of their own.
uint8_t s_markt[4];
void marktSection(gm_DigestVisit visit, void* ctx)
{
    // Table, record and field given here are what the finder prints, hence "table markt record 0
    // field preise" in the test below.
    visit(ctx, "markt", 0, "preise", s_markt, 4);
}

TEST_F(DigestPatch, SectionsOfOtherModulesAreWalkedAndNamed)
{
    // Registered before expectNamed starts, so that both snapshots contain the section and differ
    // just in the patched byte.
    ASSERT_EQ(gm_AddDigestSection(marktSection), 1);
    expectNamed("markt", [] { s_markt[2] = 9; }, [] { s_markt[2] = 0; }, "table markt record 0 field preise");
    // Once the section is removed, the same patch must go unnoticed.
    gm_RemoveDigestSection(marktSection);
    expectNamed("markt removed", [] { s_markt[2] = 9; }, [] { s_markt[2] = 0; }, "");
}

// A cart's route counts as what it holds once the routes module hashes it.
uint8_t s_route[8];
void routeOf(uint32_t route, gm_DigestVisit visit, void* ctx)
{
    // The route number becomes the record number, so route 3 is reported as record 3.
    visit(ctx, "route", int32_t(route), "stationen", s_route, 8);
}

TEST_F(DigestPatch, CartRoutesAsWhatTheyHold)
{
    gm_DigestRoute = routeOf;
    gm_SetU32(karre, OBJ_KARREN_ROUTE, 3);
    expectNamed("route", [] { s_route[5] = 1; }, [] { s_route[5] = 0; }, "table route record 3 field stationen");
    // With route 0 the cart holds none, so the same change to the stations must not reach the
    // digest.
    gm_SetU32(karre, OBJ_KARREN_ROUTE, 0);
    expectNamed("no route", [] { s_route[5] = 1; }, [] { s_route[5] = 0; }, "");
    // The hook is global and would otherwise stay set for the tests that follow.
    gm_DigestRoute = nullptr;
}

} // namespace
