// Graveyards and laboratories through the program's install: a new graveyard gets its
// record with three old graves, both records come back whole from a savegame, the
// digest follows them, and a damaged graveyard record refuses the file and leaves the
// running game as it was.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/spine_install.h"
#include "base/vfs.h"
#include "platform/bytes.h"
#include "tests/characters/char_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gv_friedhof.h"
#include "world/init_city.h"
#include "world/save/ls_file.h"

namespace {

// A search for these four bytes takes the first match in the file, so the value has to be one that
// no earlier record contains.
constexpr int32_t kAlchemist = 0x5A5B5C5D;      // bytes found again in the file

// The fixture builds a town with a graveyard of the rival and a laboratory of the player. Its
// helpers give both records recognisable contents and read them back by building identifier,
// because a load replaces the buildings behind the two pointers.
class WiringGraveyard : public CharTest {
protected:
    void SetUp() override
    {
        // The command layer comes before the base fixture because it starts the allocator.
        cmt_Open();
        CharTest::SetUp();
        ProtoFiles protos = ProtoFiles::standard();
        // Prototypes 72 and 73 share category 29 and differ in size class, 1 against 2. The damage
        // test relies on this: turning a saved 73 into 72 leaves a graveyard building whose record
        // has the wrong size.
        protos.setGeb(72, 29, "FRIEDHOF_KLEIN", 1);
        protos.setGeb(73, 29, "FRIEDHOF", 2);
        protos.setGeb(75, 30, "ALCHEMIST", 1);
        ASSERT_TRUE(tt_OpenModel(protos));
        main_InstallAll();
        // The text hook is filled only if the install left it empty, so an installed one stays in
        // use.
        if (!gm_Hooks.text)
            gm_Hooks.text = tt_Text;
        ASSERT_TRUE(tt_Build(&town, 1234));
        std::memset(CityTab, 0, sizeof CityTab);
        std::snprintf(CityTab[0].name, sizeof CityTab[0].name, "Teststadt");
        init_StadtIndex = 0;
        AktSpieler = town.spieler;
        friedhof = gm_NewGebaeude(73, town.rivale);
        labor = gm_NewGebaeude(75, town.spieler);
        ASSERT_TRUE(friedhof && labor);
        // Messages from the set-up are dropped here, so a log printed by a test holds only its
        // own.
        cmt_TakeLog();
    }
    void TearDown() override
    {
        gm_Exit();
        CharTest::TearDown();
    }
    // A burial in a family grave of section 1 and a laboratory at work.
    void useThem()
    {
        // A new graveyard has only section 0 open, so section 1 is opened by hand before its
        // second grave is filled. That grave is a double one: its places start at 12 + 2 = 14, and
        // firstBody[1] is place 15 of the body table.
        GraveyardField* r = gv_Get(friedhof);
        ASSERT_NE(r, nullptr);
        r->sectionOpen[1] = 1;
        Grab& g = r->sections[1][1];
        g.ownerId = SpielerTab[town.spieler].id;
        g.familyMark = 5;
        g.leaseEnd = 40;
        g.care = 77;
        Toter& t = g.firstBody[1];
        // The first name doubles as a marker. The damage test searches the file for it and works
        // out the other offsets from there.
        t = Toter{4711, "Markierung", "Grabinger", {1, 2, 3, 4, 5}, 3, 2, 17, 1, 1600, 12};
        uint8_t* lab = gm_GetLabor(labor);
        ASSERT_NE(lab, nullptr);
        // The laboratory record is handled as 60 raw bytes. Offset 0 takes the marker, 4 a float,
        // 8 and 11 single bytes. From 12 on come pairs of an integer and a float, 8 bytes each, so
        // pair 2 lies at 28 and 32.
        gm_SetI32(lab, 0, kAlchemist);
        const float contentment = 0.25f, progress = 0.5f;
        std::memcpy(lab + 4, &contentment, 4);
        lab[8] = 100, lab[11] = 252;
        gm_SetI32(lab, 12 + 8 * 2, 3);
        std::memcpy(lab + 16 + 8 * 2, &progress, 4);
    }
    // Graveyards are compared in their serialised form because the record in memory holds pointers
    // into its own body table, which may differ after a load. The buffer starts at the largest
    // size and is cut to the length written.
    std::vector<uint8_t> savedGraveyard(int32_t id)
    {
        std::vector<uint8_t> out(GV_SAVE_MAX);
        out.resize(size_t(gv_Serialise(gm_GetGebaeude(id), out.data(), GV_SAVE_MAX)));
        return out;
    }
    // A building without a laboratory gives an empty vector, which can't equal the 60 bytes taken
    // before the save.
    std::vector<uint8_t> laborBytes(int32_t id)
    {
        const uint8_t* lab = gm_GetLabor(gm_GetGebaeude(id));
        return lab ? std::vector<uint8_t>(lab, lab + 60) : std::vector<uint8_t>();
    }
    TinyTown town;
    GebaeudeInst* friedhof = nullptr;
    GebaeudeInst* labor = nullptr;
};

// Reads through the file layer in blocks until a read returns nothing more. A file that can't be
// opened gives an empty string, so the marker search in the damage test then fails.
std::string inflated(const char* name)
{
    std::string out;
    VfsFile* f = vfs_Tfopen(name, "rb");
    if (!f)
        return out;
    char buf[65536];
    for (int n; (n = vfs_fread(buf, 1, sizeof buf, f)) > 0;)
        out.append(buf, size_t(n));
    vfs_fclose(f);
    return out;
}

// The close stands first in the last condition so that it also runs after a short write. Success
// needs both the full count and a clean close.
bool put(const char* name, const std::string& bytes)
{
    VfsFile* f = vfs_Tfopen(name, "wb");
    if (!f)
        return false;
    bool ok = vfs_fwrite(bytes.data(), 1, bytes.size(), f) == int(bytes.size());
    return vfs_fclose(f) == 0 && ok;
}

// The digest's values of the buildings' record words, by record.
std::map<int32_t, std::string> recordWords()
{
    std::map<int32_t, std::string> out;
    // The callback captures nothing and reaches the map through the context pointer. Values are
    // kept as raw bytes, so two walks compare exactly.
    gm_DigestWalk(
        [](void* ctx, const char* table, int32_t record, const char* field, const void* bytes, int n) {
            if (!std::strcmp(table, "gebaeude") && !std::strcmp(field, "ext101"))
                (*static_cast<std::map<int32_t, std::string>*>(ctx))[record] =
                    std::string(static_cast<const char*>(bytes), size_t(n));
        },
        &out);
    return out;
}

TEST_F(WiringGraveyard, ANewGraveyardHasItsRecordWithThreeOldGraves)
{
    const GraveyardField* r = gv_Get(friedhof);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sizeClass, 2);
    const int32_t id = friedhof->id;   // a packed field: compared through a copy
    EXPECT_EQ(r->buildingId, id);
    // Section 0 alone is open at the start; the others are laid out but closed.
    EXPECT_EQ(std::vector<int>(r->sectionOpen, r->sectionOpen + 4), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(r->sections[3], nullptr) << "size 2 has no section 3";
    ASSERT_NE(r->sections[2], nullptr);
    // Six doubles take two places each, so section 2 starts at place 12 + 12 = 24.
    EXPECT_EQ(r->sections[2]->firstBody, &r->bodies[12 + 6 * 2]) << "section 2 follows 12 singles and 6 doubles";
    for (int i = 0; i < 12; ++i) {
        const Grab& g = r->sections[0][i];
        SCOPED_TRACE("grave " + std::to_string(i));
        if (i < 3) {
            EXPECT_EQ(g.ownerId, g.firstBody->personId) << "an old grave is owned by its dead";
            EXPECT_EQ(g.familyMark, 0x7fff);
            // The plus sign promotes the value to int, so a failure prints a number rather than a
            // character.
            EXPECT_EQ(+g.care, 255);
            EXPECT_NE(g.firstBody->familyName[0], 0);
        } else {
            EXPECT_EQ(g.ownerId, -1);
            EXPECT_EQ(g.firstBody->personId, -1);
        }
    }
    // The old pointer is passed on purpose: the lookup has to answer null once the building is
    // freed.
    gm_FreeGebaeude(friedhof);
    EXPECT_EQ(gv_Get(friedhof), nullptr);
}

TEST_F(WiringGraveyard, BothRecordsComeBackFromASavegameAndTheDigestFollowsThem)
{
    useThem();
    // Identifiers are kept because building another town and loading both make the old pointers
    // useless.
    const int32_t fid = friedhof->id, lid = labor->id;
    const std::vector<uint8_t> grave = savedGraveyard(fid), lab = laborBytes(lid);
    // The 20 graves are 12 singles, 6 doubles and 2 in section 2. The 32 places are 12 + 12 + 8.
    ASSERT_EQ(grave.size(), size_t(GV_SAVE_HEAD + 32 * GV_SAVE_TOTER + 20 * GV_SAVE_GRAB));
    const auto words = recordWords();
    const uint64_t digest = gm_Digest();
    // The digest sees a change inside the graveyard record.
    gv_Get(friedhof)->sections[1][1].care = 78;
    EXPECT_NE(gm_Digest(), digest) << "a grave's care is shared state";
    // The care value goes back before the save; otherwise the loaded record would hold 78 and
    // differ from the copy taken above.
    gv_Get(friedhof)->sections[1][1].care = 77;

    ASSERT_EQ(ls_SaveGame("saves/g.sav", "friedhof", LS_FLAG_RUNNING), 1) << cmt_TakeLog();
    ASSERT_TRUE(tt_Build(&town, 99));   // another town in between
    // With the graveyard gone from the town in between, whatever is found after the load must come
    // from the file.
    ASSERT_EQ(gm_GetGebaeude(fid), nullptr);
    ASSERT_EQ(ls_LoadGame("saves/g.sav", 1), 1) << cmt_TakeLog();
    EXPECT_EQ(savedGraveyard(fid), grave);
    EXPECT_EQ(laborBytes(lid), lab);
    const GraveyardField* r = gv_Get(gm_GetGebaeude(fid));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sections[1][1].firstBody[1].personId, 4711);
    EXPECT_STREQ(r->sections[1][1].firstBody[1].firstName, "Markierung");
    EXPECT_EQ(r->sections[1][1].firstBody, &r->bodies[12 + 2]) << "body pointers rebuilt";
    EXPECT_EQ(recordWords(), words);

    // The second trip is measured against the first loaded state, which shows that saving a loaded
    // game loses nothing more.
    const uint64_t loaded = gm_Digest();
    ASSERT_EQ(ls_SaveGame("saves/h.sav", "friedhof", LS_FLAG_RUNNING), 1);
    ASSERT_EQ(ls_LoadGame("saves/h.sav", 1), 1) << cmt_TakeLog();
    EXPECT_EQ(gm_Digest(), loaded);
    EXPECT_EQ(savedGraveyard(fid), grave);
}

TEST_F(WiringGraveyard, ADamagedRecordRefusesTheFileAndKeepsTheGame)
{
    useThem();
    ASSERT_EQ(ls_SaveGame("saves/g.sav", "friedhof", LS_FLAG_RUNNING), 1) << cmt_TakeLog();
    const std::string whole = inflated("saves/g.sav");
    const int32_t id = friedhof->id;   // a packed field: compared through a copy
    // In a saved body the first name follows a 4-byte person identifier, hence the 4 taken off
    // when the head's offset is worked out.
    const size_t name = whole.find("Markierung");
    ASSERT_NE(name, std::string::npos);
    // The marked body is place 1 of grave 1 of section 1: place 12 + 2 + 1 of the table.
    const size_t head = name - 4 - size_t(15 * GV_SAVE_TOTER) - GV_SAVE_HEAD;
    // The record's head begins with the building's identifier, so this check confirms the offset
    // arithmetic before anything is patched.
    ASSERT_EQ(by_GetI32(reinterpret_cast<const uint8_t*>(whole.data()) + head), id);
    // The grave table follows the head and all 32 body places.
    const size_t graves = head + GV_SAVE_HEAD + 32 * GV_SAVE_TOTER;
    // The building record ahead of it: prototype byte, identifier, ... 88 bytes.
    const size_t building = head - 88;
    ASSERT_EQ(by_GetI32(reinterpret_cast<const uint8_t*>(whole.data()) + building + 1), id);
    std::string smaller = whole;
    // Only the prototype byte changes, from 73 to 72. The graveyard record stays intact at size
    // class 2 while its building now asks for 1.
    smaller[building] = 72;
    uint8_t alchemist[4];
    by_PutI32(alchemist, kAlchemist);
    const size_t lab = whole.find(std::string(reinterpret_cast<char*>(alchemist), 4));
    ASSERT_NE(lab, std::string::npos);
    // Each patch works on a fresh copy, so one case's damage never reaches the next.
    auto patched = [&](size_t at, int32_t v) {
        std::string s = whole;
        by_PutI32(reinterpret_cast<uint8_t*>(s.data()) + at, v);
        return s;
    };
    // The offsets pick the stage that must refuse. Head + 6 stops two bytes into the size class at
    // head + 4, name + 5 stops inside the first name, and lab + 10 leaves 10 of 60 bytes. Graves +
    // 13 and + 17 alter the first grave's place and section. Each log text is a part of the
    // expected message.
    struct Case {
        const char* what;
        std::string bytes;
        const char* log;
    } cases[] = {
        {"cut in the middle of a body", whole.substr(0, name + 5), "the graveyard record of building"},
        {"cut in the head", whole.substr(0, head + 6), "cut off in its head"},
        {"size class 7", patched(head + 4, 7), "has size class 7"},
        {"a grave naming another grave's places", patched(graves + 13, 5), "out of its layout"},
        {"a grave in the wrong section", patched(graves + 17, 2), "out of its layout"},
        {"laboratory cut", whole.substr(0, lab + 10), "laboratory record"},
        // Whole by itself, refused only against its building, after the check.
        {"a record of another size than its building", smaller, "size class 2 for a building of size class 1"},
    };
    // Taken once before the loop, so a change left by an earlier refusal still shows in later
    // cases.
    const uint64_t before = gm_Digest();
    const std::vector<uint8_t> grave = savedGraveyard(id);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(put("saves/bad.sav", c.bytes));
        // Both logs are emptied before the load, so the text found afterwards belongs to this
        // case. They are joined below because the message may be in either.
        cmt_TakeLog();
        takeLog();
        EXPECT_EQ(ls_LoadGame("saves/bad.sav", 1), 0);
        const std::string log = cmt_TakeLog() + takeLog();
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        EXPECT_EQ(gm_Digest(), before) << "the refused file changed the game";
        EXPECT_EQ(savedGraveyard(id), grave) << "the running graveyard is kept";
    }
}

}  // namespace
