// The scene view's place: the rights follow it a frame late and empty the contact
// table; leaving a place releases its carts.
#include <gtest/gtest.h>

#include "tests/townview/townview_wiring_fixture.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "world/gm_rechte.h"
#include "world/gm_spieler.h"
#include "world/hooks/sv_model_hooks.h"

namespace {

using SceneViewStep = WeatherTest;

TEST_F(SceneViewStep, RightsFollowThePlaceAFrameLateAndEmptyTheContacts)
{
    AktSpieler = town.spieler;
    sv_ClearLocation();
    D3SceneObject* room = spawn(D3_GROUP, "room");
    D3SceneObject* dummy = d3_SpawnObject(D3_POINT, "contact_LAGER");
    d3_AttachObject(room, dummy);
    ASSERT_EQ(RegisterStatusText("contact_LAGER", "Lager", 3), dummy);

    sv_CurBuilding = town.werkstatt;
    EXPECT_EQ(sv_LocationRights, 0) << "not before the frame's step";
    EXPECT_NE(sv_StatusObjects[0].object, nullptr);
    sv_Update(0x100);
    const int32_t rights = gm_GetRechte(town.spieler, town.werkstatt, nullptr, nullptr);
    ASSERT_NE(rights & 0xffff, 0) << "the player's own workshop";
    EXPECT_EQ(sv_LocationRights, uint16_t(rights));
    EXPECT_EQ(sv_StatusObjects[0].object, nullptr) << "a new place: the screen registers again";

    ASSERT_EQ(RegisterStatusText("contact_LAGER", "Lager", 3), dummy);
    sv_Update(0x100);
    EXPECT_EQ(sv_StatusObjects[0].object, dummy) << "the same place keeps its contacts";
    sv_MarkRightsDirty();
    sv_Update(0x100);
    EXPECT_EQ(sv_StatusObjects[0].object, nullptr) << "a recomputation asked for";
    sv_ClearLocation();
    sv_Update(0x100);
    EXPECT_EQ(sv_LocationRights, 0) << "in the town";
}

TEST_F(SceneViewStep, LeavingReleasesTheCartsOfTheSiteOrTheCartYard)
{
    ASSERT_EQ(sv_ModelHooks.leaveLocation, &sv_LeaveLocation) << "the program's install";
    ObjektInst* cart = town.karren;
    ASSERT_NE(cart, nullptr);
    GebaeudeInst* home = town.werkstatt;
    const uint8_t prot = home->prot;
    const struct {
        bool site, building, yard;
        bool released;
    } cases[] = {
        {true, false, false, true},     // the site shown: its carts
        {false, true, true, false},     // inside a building: none
        {false, false, true, true},     // in the town: the first building of prototype 68
        {false, false, false, false},   // no such building
    };
    for (const auto& c : cases) {
        sv_ClearLocation();
        sv_LocationBuilding = home;
        sv_LeavePending = 1;
        cart->flags |= 0x2;
        sv_CurSite = c.site ? home : nullptr;
        sv_CurBuilding = c.building ? town.schmiede : nullptr;
        home->prot = c.yard ? 68 : prot;
        sv_ModelHooks.leaveLocation();
        home->prot = prot;
        EXPECT_EQ(sv_LocationBuilding, nullptr);
        EXPECT_EQ((cart->flags & 0x2) == 0, c.released) << c.site << c.building << c.yard;
        EXPECT_EQ(sv_LeavePending == 0, c.released);
    }
    sv_ClearLocation();
}

}  // namespace
