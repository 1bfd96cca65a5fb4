// The hover of the 3D view: what the cursor text and symbol say of a building, a
// person, an object, a room gate, a door and a contact point, and that scrolling
// keeps the last text.
#include <gtest/gtest.h>

#include <string>

#include "base/texts.h"
#include "characters/d3_model_bind.h"
#include "hud/d2_gui_pending.h"
#include "hud/hud_hooks.h"
#include "hud/io_person.h"
#include "tests/d3/d3_fixture.h"
#include "tests/support/tiny_town.h"
#include "tools/writers/proto_writer.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d3/d3_engine.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/d3_model_hooks.h"

namespace {

// Hands scene objects to the hover step and reads what it leaves in sv_Hover and in the cursor's
// symbol. The tiny town supplies the records, bound() and figure() make scene nodes that stand for
// them, and kindName() and objectName() work out the expected words from the same text table.
// SetUp starts the engine, installs the model binding, empties hover, location and labels, and
// replaces three texts with short known ones. sv_Hover lives on between calls, so some checks
// depend on the hover before them.
class CursorText : public D3Test {
protected:
    TinyTown town;
    uint32_t keptRoot = 0;
    // The town must stand by the time D3Test::SetUp returns, because SetUp reads town.spieler
    // right after it.
    void beforeEngine() override
    {
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 9));
    }
    void afterEngine() override { gm_Exit(); }
    void SetUp() override
    {
        D3Test::SetUp();
        d3mb_Install();
        AktSpieler = town.spieler;
        // The word has bit 0x10 set, which lets objects be handled; one test clears that bit. A
        // lambda without captures fits the plain function pointer.
        hud_Hooks.flagWord = [] { return uint32_t(0x67fff); };
        d2_ObjectUnderMouse = d2_WindowUnderMouse = -1;
        d2_Gui = D2GuiState{};
        d2_Cursor.frame = 0;
        sv_Hover = SvHover{};
        sv_ClearLocation();
        sv_ClearObjectLabels();
        keptReady = txt_Ready;
        txt_Ready = 1;
        set(131, "- hinein");
        set(132, "- hinaus");
        set(16717, "%1N4 wartet");
    }
    void TearDown() override
    {
        // The table points into this fixture's strings, so the old pointers must return before the
        // fixture is destroyed.
        for (int id : {131, 132, 16717})
            txt_Text[id] = keptText(id);
        hud_Hooks.flagWord = nullptr;
        txt_Ready = keptReady;
        sv_ClearObjectLabels();
        sv_ClearLocation();
        // The bound nodes go while the model binding is still installed.
        d3_ClearUniverse();
        d3mb_Remove();
        D3Test::TearDown();
    }
    int keptReady = 0;
    std::string texts[3];
    const char* keptTexts[3] = {};
    // The text table holds bare pointers, so the string is kept in texts[]. Ids 131 and 132 have
    // slots 0 and 1 and any other id falls into slot 2, so a fourth id would overwrite the third.
    // A second call for the same id would lose the original pointer.
    void set(int id, const char* t)
    {
        const int i = id == 131 ? 0 : id == 132 ? 1 : 2;
        keptTexts[i] = txt_Text[id];
        texts[i] = t;
        txt_Text[id] = texts[i].c_str();
    }
    const char* keptText(int id) const { return keptTexts[id == 131 ? 0 : id == 132 ? 1 : 2]; }
    // A scene node bound to a building or an object (kind 2 / 1), with a mesh below it.
    D3SceneObject* bound(const char* name, int kind, int prot, int32_t id)
    {
        // The binding goes on the group but the mesh below it is returned, so a hover has to climb
        // to the parent to find it.
        D3SceneObject* g = d3test_Root(D3_GROUP, name);
        const uint32_t node = d3mb_Handle(g);
        // The kind sits in the top byte and the prototype below it: kind 2 with prototype 5 gives
        // 0x2000005. The record's id is set separately.
        d3_ModelHooks.setBinding(node, (kind << 24) | prot, uint8_t(kind));
        d3_ModelHooks.setBound(node, id);
        return d3test_Child(g, D3_MESH, "mesh");
    }
    // A person's figure needs no binding: the low part of the owner word holds his index and the
    // top byte is 3, so index 7 gives 0x3000007.
    D3SceneObject* figure(uint16_t index)
    {
        D3SceneObject* body = d3test_Root(D3_MESH, "figure");
        body->ownerWord2 = uint32_t(index) | 0x3000000u;
        return body;
    }
    // Kind names lie 14 entries apart: prototype 3 reads text 1166 + 42 = 1208. A missing text
    // counts as empty.
    static std::string kindName(const GebaeudeInst* b)
    {
        const char* t = txt_Text[1166 + 14 * b->prot];
        return t ? t : "";
    }
    // Object names lie 2 entries apart: prototype 10 reads text 2492.
    static std::string objectName(int prot)
    {
        const char* t = txt_Text[2472 + 2 * prot];
        return t ? t : "";
    }
    // Returns a copy, so a later hover cannot change it. If the hover step leaves the text alone,
    // this is the text from before.
    static std::string hover(D3SceneObject* o)
    {
        sv_HoverSceneObject(o);
        return sv_Hover.text;
    }
    int32_t rights(GebaeudeInst* b) const { return gm_GetRechte(town.spieler, b, nullptr, nullptr); }
    // The first building in use, with flag bit 0 clear, whose right to enter matches the argument.
    // Null if there is none, so callers must check.
    GebaeudeInst* buildingWhere(bool enter)
    {
        for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
            GebaeudeInst* b = &lpGebaeudeINST[i];
            if (b->prot && !(b->flags & 1) && ((rights(b) & 1) != 0) == enter)
                return b;
        }
        return nullptr;
    }
};

TEST_F(CursorText, BuildingsNameKindAndNameAndTheLocationBuildingCanBeEntered)
{
    GebaeudeInst* b = town.schmiede;
    std::snprintf(b->name, sizeof b->name, "Zum Amboss");
    D3SceneObject* mesh = bound("gb_schmiede", 2, b->prot, b->id);
    EXPECT_EQ(hover(mesh), kindName(b) + " >Zum Amboss<") << "named from the bound group above the mesh";
    EXPECT_EQ(sv_Hover.building, b);
    EXPECT_EQ(sv_Hover.buildingRights, rights(b));
    // Without a name the text is the kind alone, with no empty brackets behind it.
    b->name[0] = 0;
    EXPECT_EQ(hover(mesh), kindName(b));
    // A building with flag bit 0 keeps the text of the hover before.
    b->flags |= 1;
    // A marker no hover would produce, so an untouched text can be told from a rewritten one.
    std::snprintf(sv_Hover.text, sizeof sv_Hover.text, "vorher");
    EXPECT_EQ(hover(mesh), "vorher");
    b->flags &= uint8_t(~1);

    GebaeudeInst* open = buildingWhere(true);
    ASSERT_NE(open, nullptr);
    D3SceneObject* openMesh = bound("gb_offen", 2, open->prot, open->id);
    hover(openMesh);
    EXPECT_EQ(d2_Cursor.frame, 0) << "flown to nothing yet";
    sv_LocationBuilding = open;
    hover(openMesh);
    EXPECT_EQ(d2_Cursor.frame, SV_CURSOR_USE) << "the building flown to, with bit 0";
    // Not while objects are not handled in this frame.
    hud_Hooks.flagWord = [] { return uint32_t(0x67fff & ~0x10u); };
    // The word is now 0x67fef, so this hover is passed over and sv_Hover keeps the building of the
    // one before.
    sv_HoverSceneObject(mesh);
    EXPECT_EQ(sv_Hover.building, open);
}

TEST_F(CursorText, PersonsByNameAWaitingEmployeeInABuildingViewAsksForOrders)
{
    Spieler& m = SpielerTab[town.meister];
    D3SceneObject* body = figure(m.index);
    char name[128];
    // Form 4 is also what the replaced text asks for with %1N4, so the waiting text must be this
    // name followed by " wartet".
    io_PersonName(m.index, 1, 4, name, sizeof name);
    EXPECT_EQ(hover(body), name);
    EXPECT_EQ(sv_Hover.person, &m);

    // Type 28 with state bit 0 and the right to order him, outside the town universe.
    GebaeudeInst* w = gm_Arbeitsplatz(&m);
    ASSERT_NE(w, nullptr);
    const uint16_t keptUser = w->nutzer;
    // Making the player the user of the workplace gives him the right to order the employee; the
    // old user, put back below, takes it away.
    w->nutzer = town.spieler;
    m.dienerArt = 28;
    m.status |= 1;
    EXPECT_EQ(hover(body), name) << "in the town universe";
    const int keptUniverse = d3_CurrentUniverse;
    // The index is set directly and no universe is selected, so the figure stays where it is and
    // only the kind of view changes.
    d3_CurrentUniverse = 2;
    EXPECT_EQ(hover(body), std::string(name) + " wartet");
    EXPECT_EQ(d2_Cursor.frame, SV_CURSOR_ORDERS);
    // From here one condition is taken away at a time, and the state bit returns before the right
    // is withdrawn, so each plain name has a single cause.
    m.status &= ~1u;
    EXPECT_EQ(hover(body), name) << "state bit 0 clear";
    m.status |= 1;
    w->nutzer = keptUser;
    EXPECT_EQ(hover(body), name) << "no right to order";
    d3_CurrentUniverse = keptUniverse;
}

TEST_F(CursorText, ObjectsRoomsToUseOthersToLookAt)
{
    ObjektInst* room = gm_NewObjekt(town.werkstatt->id, PW_WERKSTATT, 1);
    ObjektInst* table = gm_NewObjekt(town.werkstatt->id, PW_TISCH, 1);
    ASSERT_TRUE(room && table);
    EXPECT_EQ(hover(bound("ob_raum", 1, room->prot, room->id)), objectName(PW_WERKSTATT) + " - hinein");
    EXPECT_EQ(d2_Cursor.frame, SV_CURSOR_USE);
    EXPECT_EQ(sv_Hover.object, room);
    EXPECT_EQ(hover(bound("ob_tisch", 1, table->prot, table->id)), objectName(PW_TISCH));
    EXPECT_EQ(d2_Cursor.frame, SV_CURSOR_LOOK);
    // A node bound to a freed object stands for nothing.
    const int32_t gone = table->id;
    D3SceneObject* stale = bound("ob_weg", 1, PW_TISCH, gone);
    gm_DelObjekt(table);
    EXPECT_EQ(hover(stale), "");
    EXPECT_EQ(sv_Hover.object, nullptr);
}

TEST_F(CursorText, GatesDoorsAndContactPoints)
{
    GebaeudeInst* b = town.werkstatt;
    keptRoot = b->hObjekte;
    // With the list emptied, the room made next is the only one a gate can lead to. The old list
    // is put back at the end.
    b->hObjekte = 0;        // a place of the test's own rooms
    ObjektInst* wohn = gm_NewObjekt(b->id, PW_WOHNRAUM, 1);
    ASSERT_NE(wohn, nullptr);
    sv_CurBuilding = b;
    const int32_t gateRights = gm_GetRechte(town.spieler, b, wohn, nullptr);
    ASSERT_TRUE(gateRights & 1) << "the player's own joinery";

    D3SceneObject* room = d3test_Root(D3_GROUP, "room");
    // The part after "contact_gate_01_" names the room, and lower case still finds it. This gate
    // gets no status text, so its words can come only from the room.
    D3SceneObject* gate = d3test_Child(room, D3_POINT, "contact_gate_01_wohnraum");
    D3SceneObject* shortGate = d3test_Child(room, D3_POINT, "contact_gate_01_");
    D3SceneObject* nowhere = d3test_Child(room, D3_POINT, "contact_gate_01_STALL");
    D3SceneObject* contact = d3test_Child(room, D3_POINT, "contact_truhe");
    // The symbols 7, 8 and 9 differ, so each result shows which contact it came from.
    ASSERT_EQ(RegisterStatusText("contact_gate_01_", "Kurz", 7), shortGate);
    ASSERT_EQ(RegisterStatusText("contact_gate_01_STALL", "Stall", 8), nowhere);
    ASSERT_EQ(RegisterStatusText("contact_truhe", "Truhe", 9), contact);
    const struct {
        D3SceneObject* picked;
        std::string text;
        int symbol;
        ObjektInst* gateRoom;
    } cases[] = {
        {gate, objectName(PW_WOHNRAUM) + " - hinein", SV_CURSOR_USE, wohn},
        {shortGate, "Kurz", 7, nullptr},        // too short to hold a room: no gate
        {nowhere, "Stall", 8, nullptr},         // leads to no room: its contact text
        {contact, "Truhe", 9, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hover(c.picked), c.text) << c.picked->name;
        EXPECT_EQ(d2_Cursor.frame, c.symbol) << c.picked->name;
        EXPECT_EQ(sv_Hover.gateRoom, c.gateRoom) << c.picked->name;
    }
    // The gate has no text of its own to fall back on, so the hover comes out empty.
    sv_CurBuilding = nullptr;
    EXPECT_EQ(hover(gate), "") << "no place shown: no gate";

    // The door of a building, by the rights there.
    // Every kind of the tiny town lets the player in; the market is made one whose
    // rights the model asks elsewhere (none answers here).
    GebaeudeInst* open = town.rathaus;
    GebaeudeInst* shut = town.markt;
    // The prototype is handed out as const and belongs to the whole kind, so its category is
    // changed by cast and restored below.
    GebaeudeProt* marketKind = const_cast<GebaeudeProt*>(gm_GebProt(shut->prot));
    const uint8_t keptCategory = marketKind->kategorie;
    marketKind->kategorie = 29;
    ASSERT_TRUE(rights(open) & 1);
    ASSERT_FALSE(rights(shut) & 1);
    // The open door comes first and leaves the use symbol behind, so the 0 for the shut one shows
    // that the hover resets it.
    for (GebaeudeInst* d : {open, shut}) {
        std::snprintf(d->name, sizeof d->name, "Haus %d", d->id);
        // Bound by hand, since bound() would return a mesh below the group and here the door group
        // itself is hovered.
        D3SceneObject* door = d3test_Root(D3_GROUP, "tp_TUER");
        d3_ModelHooks.setBinding(d3mb_Handle(door), (2 << 24) | d->prot, 2);
        d3_ModelHooks.setBound(d3mb_Handle(door), d->id);
        const std::string named = kindName(d) + " >" + d->name + "<";
        EXPECT_EQ(hover(door), d == open ? named + " - hinein" : named);
        EXPECT_EQ(d2_Cursor.frame, d == open ? SV_CURSOR_USE : 0);
        d->name[0] = 0;
        EXPECT_EQ(hover(door), d == open ? kindName(d) + " - hinein" : kindName(d));
    }
    marketKind->kategorie = keptCategory;
    b->hObjekte = keptRoot;
}

TEST_F(CursorText, UnchangedWhileScrollingEmptiedOverNothing)
{
    D3SceneObject* contact = d3test_Child(d3test_Root(D3_GROUP, "room"), D3_POINT, "contact_truhe");
    ASSERT_EQ(RegisterStatusText("contact_truhe", "Truhe", 9), contact);
    hover(contact);
    ASSERT_STREQ(sv_Hover.text, "Truhe");
    // Symbols 1 to 8 mean that the view is scrolling. The update then drops the picked object but
    // leaves text and symbol alone.
    for (int symbol = 1; symbol <= 8; ++symbol) {
        d2_Cursor.frame = uint16_t(symbol);
        sv_UpdateCursorText();
        EXPECT_STREQ(sv_Hover.text, "Truhe") << symbol;
        EXPECT_EQ(sv_Hover.sceneObject, nullptr) << "nothing picked while scrolling";
        EXPECT_EQ(d2_Cursor.frame, symbol);
    }
    // Symbol 0 ends the scrolling, so the next update empties the text as usual.
    d2_Cursor.frame = 0;
    sv_UpdateCursorText();      // the mouse outside the view: nothing under it
    EXPECT_STREQ(sv_Hover.text, "");
    EXPECT_EQ(sv_Hover.object, nullptr);
    EXPECT_EQ(d2_Cursor.frame, 0);
}

}  // namespace
