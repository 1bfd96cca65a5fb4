// The gate labels and the room's object names: which objects of the shown place
// they name and with which texts.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/texts.h"
#include "tests/support/tiny_town.h"
#include "tools/writers/proto_writer.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"

namespace {

// Builds the tiny town and uses its smithy, emptied of objects, as the shown place. The texts the
// labels are made of are replaced by known words, so the expected strings do not depend on the
// loaded text table.
class Labels : public ::testing::Test {
protected:
    TinyTown town;
    GebaeudeInst* b = nullptr;
    uint32_t keptRoot = 0;
    // The order must match names[] in SetUp, which is walked with the same index: first the two
    // closing words, then the object names, which lie at 2472 + 2 times the prototype.
    static constexpr int kTexts[] = {131, 132, 2472 + 2 * PW_WERKSTATT, 2472 + 2 * PW_WOHNRAUM,
                                     2472 + 2 * PW_KELLER, 2472 + 2 * PW_AMTSRAUM};
    const char* keptTexts[6] = {};
    const char* keptKind = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 11));
        b = town.schmiede;
        // The old root is kept for TearDown; with the root at 0, add() starts a new tree that
        // holds only what a test puts in.
        keptRoot = b->hObjekte;
        b->hObjekte = 0;    // a place of the test's own objects
        const char* names[] = {"Raum", "Platz", "Werkstatt", "Wohnraum", "Keller", "Amtsraum"};
        for (int i = 0; i < 6; ++i) {
            keptTexts[i] = txt_Text[kTexts[i]];
            txt_Text[kTexts[i]] = names[i];
        }
        keptKind = txt_Text[kindText()];
        txt_Text[kindText()] = "Schmiede";
        sv_ClearLocation();
    }
    void TearDown() override
    {
        // The text table outlives the test, so each pointer goes back. gm_Exit has to come last,
        // as b and its prototype are still used above it.
        for (int i = 0; i < 6; ++i)
            txt_Text[kTexts[i]] = keptTexts[i];
        txt_Text[kindText()] = keptKind;
        b->hObjekte = keptRoot;
        sv_ClearLocation();
        gm_Exit();
    }
    // The building kinds' names lie 14 entries apart from 1166 on, one block per building
    // prototype.
    int kindText() const { return 1166 + 14 * b->prot; }
    ObjektInst* add(int32_t parent, int prot) { return gm_NewObjekt(parent, prot, 1); }
    // A refused label becomes "(none)", so the tables can compare plain strings; out is read only
    // after sv_GateLabel returned true.
    static std::string label(const char* gate)
    {
        char out[128];
        return sv_GateLabel(gate, out, sizeof out) ? std::string(out) : std::string("(none)");
    }
};

TEST_F(Labels, GatesNameTheRoomOrSitePlaceTheyLeadTo)
{
    ObjektInst* werkstatt = add(b->id, PW_WERKSTATT);
    add(b->id, PW_KELLER);
    ObjektInst* wohnraum = add(werkstatt->id, PW_WOHNRAUM);     // rooms at any depth
    ASSERT_NE(wohnraum, nullptr);
    EXPECT_EQ(label("contact_gate_01_wohnraum"), "(none)") << "no place shown";
    sv_CurBuilding = b;
    const struct {
        const char* gate;
        const char* inBuilding;
        const char* inSite;
    } cases[] = {
        {"contact_gate_01_WOHNRAUM", "Wohnraum Raum", "(none)"},        // a room, ignoring case below
        {"contact_gate_01_wohnraum", "Wohnraum Raum", "(none)"},
        {"contact_gate_01_Keller", "(none)", "Keller Raum"},            // a site's place is kind 6
        {"contact_gate_01_", "(none)", "(none)"},                       // too short to hold a room
        {"contact_gate_01_STALL", "(none)", "(none)"},
    };
    // Each pass sets one of the two places and clears the other, because the same gate gets a
    // different answer in a building and in a site.
    for (const auto& c : cases) {
        sv_CurBuilding = b;
        sv_CurSite = nullptr;
        EXPECT_EQ(label(c.gate), c.inBuilding) << c.gate << " in a building";
        sv_CurBuilding = nullptr;
        sv_CurSite = b;
        EXPECT_EQ(label(c.gate), c.inSite) << c.gate << " in a site";
    }
    // Inside a site an unknown gate leads to the site's own place (prototype 253): the
    // shown room's name, else the building kind's, with text 132.
    add(werkstatt->id, PW_AMTSRAUM);
    // The Amtsraum was added only after the table, since with it in the tree the unknown gate
    // STALL gets a label in the site instead of "(none)".
    sv_CurSite = b;
    EXPECT_EQ(label("contact_gate_01_STALL"), "Schmiede Platz");
    // With a room shown, its name takes the place of the building kind's: "Werkstatt Platz" after
    // "Schmiede Platz".
    sv_CurRoom = werkstatt;
    EXPECT_EQ(label("contact_gate_01_STALL"), "Werkstatt Platz");
    EXPECT_EQ(label("contact_gate_01_KELLER"), "Keller Raum") << "a named place first";
    sv_CurSite = nullptr;
    sv_CurBuilding = b;
    EXPECT_EQ(label("contact_gate_01_STALL"), "(none)") << "a building has no such fallback";
}

TEST_F(Labels, RoomNamesTheObjectsBelowThenEveryRoomAtAnyDepth)
{
    ObjektInst* room = add(b->id, PW_WERKSTATT);
    ObjektInst* tisch = add(room->id, PW_TISCH);
    ObjektInst* bank = add(room->id, PW_WERKBANK);
    ObjektInst* keller = add(room->id, PW_KELLER);
    ObjektInst* deep = add(keller->id, PW_WOHNRAUM);
    ObjektInst* under = add(tisch->id, PW_HOLZ);        // below an object: not named
    ASSERT_TRUE(tisch && bank && keller && deep && under);
    const ObjektInst* list[SV_ROOM_LABELS];

    EXPECT_EQ(sv_RoomLabelObjects(list, SV_ROOM_LABELS), 0) << "nothing shown";
    sv_CurBuilding = b;
    sv_CurRoom = room;
    int n = sv_RoomLabelObjects(list, SV_ROOM_LABELS);
    ASSERT_EQ(n, 4);
    // Sets are compared because the order within each group is not fixed; only the border between
    // them, after the second entry, is.
    EXPECT_EQ((std::set<const ObjektInst*>{list[0], list[1]}), (std::set<const ObjektInst*>{tisch, bank}))
        << "first the room's own objects that are no rooms";
    EXPECT_EQ((std::set<const ObjektInst*>{list[2], list[3]}), (std::set<const ObjektInst*>{keller, deep}))
        << "then its rooms and places at any depth";

    // A site without a room: the objects below its place object, then every room of the site.
    sv_ClearLocation();
    // No room is set now. The table and the bench drop out, as they lie below the workshop and not
    // below the site's place object.
    sv_CurSite = b;
    ObjektInst* place = add(b->id, PW_AMTSRAUM);
    ObjektInst* stone = add(place->id, PW_STEIN);
    n = sv_RoomLabelObjects(list, SV_ROOM_LABELS);
    ASSERT_GE(n, 1);
    EXPECT_EQ(list[0], stone);
    // Everything after the stone must be the four rooms and places, the site's place object itself
    // among them.
    std::set<const ObjektInst*> rooms(list + 1, list + n);
    EXPECT_EQ(rooms, (std::set<const ObjektInst*>{room, keller, deep, place}));
    EXPECT_EQ(sv_RoomLabelObjects(list, 2), 2) << "never more than asked";
}

}  // namespace
