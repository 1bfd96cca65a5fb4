// The program's install carries the figures of persons and carts and their queued
// actions through a savegame: a town with a family, a worker and a cart saved with
// a walk under way comes back with every figure bound to its owner.
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "app/spine_install.h"
#include "characters/ch_character.h"
#include "tests/characters/char_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/tiny_town.h"
#include "world/gm_digest.h"
#include "world/gm_looks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_hooks.h"
#include "world/gm_spieler.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/init_city.h"
#include "world/save/ls_file.h"
#include "world/save/ls_hooks.h"
#include "tests/layers/hook_reset.h"

namespace {

// The fixture provides a town whose player has a relative and whose cart has a puller. Figures for
// the persons are made by the tests themselves through the helper.
class WiringSave : public CharTest {
protected:
    // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the
    // whole test.
    const HookReset hooks_;
    void SetUp() override
    {
        // The command layer first: it starts the allocator once per process.
        cmt_Open();
        CharTest::SetUp();
        ASSERT_TRUE(tt_OpenModel());
        main_InstallAll();
        if (!gm_Hooks.text)
            gm_Hooks.text = tt_Text;
        // These meshes are made and mounted before the town is built, because the cart is expected
        // to have its puller as soon as the town stands.
        for (const char* m : {"pferd_PFERD", "arbeiter_KARREN", "holzfaeller_KARREN", "handwerker_KARREN",
                              "ob_KARREN_klein", "ob_KARREN_mittel", "ob_KARREN_GROSS"})
            bodyMesh(m);
        remount();
        ASSERT_TRUE(tt_Build(&town, 1234));
        ls_Open();
        std::memset(CityTab, 0, sizeof CityTab);
        std::snprintf(CityTab[0].name, sizeof CityTab[0].name, "Teststadt");
        init_StadtIndex = 0;
        AktSpieler = town.spieler;
        // The relative is tied to the player by the player's identifier. The value 0xFFFF means
        // that no person was created.
        familie = gm_NewSpieler(RELATIVE_PLAYER, SpielerTab[town.spieler].id, -1, 8, nullptr, 0, 0, 1);
        ASSERT_NE(familie, 0xFFFF);
        cmt_TakeLog();
    }
    void TearDown() override
    {
        // Figures are deleted before the model is closed, while the persons and carts that hold
        // their handles still exist.
        ch_DeleteAll();
        gm_Exit();
        CharTest::TearDown();
    }
    // The person's figure in the town at a place, its mesh made first.
    uint32_t figure(uint16_t person, float x)
    {
        Spieler& s = SpielerTab[person];
        // EXPECT is used because ASSERT can't leave a function that returns a value. Without a
        // model the helper returns 0, which the caller's own check then reports.
        const SpielerModel* m = gm_ChooseSpielerModel(s.index);
        EXPECT_NE(m, nullptr);
        if (!m)
            return 0;
        bodyMesh(m->name);
        // Depth is twice the width, so each figure has a distinct place and swapped coordinates
        // would show: x = 20 gives z = 40.
        const float pos[3] = {x, 0, 2 * x};
        const float rot[3] = {0, 0.5f, 0};
        return gm_CreateChrFigur(&s, 0, pos, rot, 0, nullptr);
    }
    TinyTown town;
    uint16_t familie = 0xFFFF;
};

// Every shared value by table, record and field, so that a difference is named.
std::map<std::string, std::string> sharedValues()
{
    std::map<std::string, std::string> out;
    // Keys have the form table[record].field, for example "spieler[3].cutscene". The value is the
    // field's raw bytes, so no type needs to be known here.
    gm_DigestWalk(
        [](void* ctx, const char* table, int32_t record, const char* field, const void* bytes, int n) {
            (*static_cast<std::map<std::string, std::string>*>(ctx))[std::string(table) + "[" +
                                                                    std::to_string(record) + "]." + field] =
                std::string(static_cast<const char*>(bytes), size_t(n));
        },
        &out);
    return out;
}

// Fields that differ between two walks, table.field, record numbers left out.
std::set<std::string> differences(const std::map<std::string, std::string>& a,
                                  const std::map<std::string, std::string>& b)
{
    std::set<std::string> out;
    // Cuts the bracketed record number out: "spieler[3].cutscene" becomes "spieler.cutscene". The
    // same field differing in many records is then reported once.
    auto field = [](const std::string& key) { return key.substr(0, key.find('[')) + key.substr(key.find(']') + 1); };
    // This pass finds values that changed or vanished. The second one finds keys that exist only
    // in the later walk.
    for (const auto& [key, value] : a) {
        auto it = b.find(key);
        if (it == b.end() || it->second != value)
            out.insert(field(key));
    }
    for (const auto& [key, value] : b)
        if (!a.count(key))
            out.insert(field(key));
    return out;
}

// A figure's state is copied by value, because the character and its action chain are replaced by
// the load and pointers to them would not last.
struct Figure {
    uint32_t handle;
    std::string mesh, name;
    D3Vector position;
    int actions;
    int firstType;
};

// A handle without a character or body gives empty names, no actions and first type -1, so a lost
// figure shows up as a difference instead of a crash.
Figure describe(uint32_t handle)
{
    Figure f{handle, "", "", {0, 0, 0}, 0, -1};
    const ChCharacter* c = ch_FromHandle(handle);
    if (!c || !c->body)
        return f;
    f.mesh = c->typeName;
    f.name = c->body->name;
    f.position = c->body->position;
    for (const ChAction* a = c->actions; a; a = a->next)
        f.actions++;
    f.firstType = c->actions ? c->actions->type : -1;
    return f;
}

TEST_F(WiringSave, FiguresAndTheirWalksComeBackBoundToTheirOwners)
{
    const uint16_t persons[] = {town.spieler, familie, town.rivale, town.meister};
    float x = 10;
    // The step is added before the call, so the four persons stand at x = 20, 30, 40 and 50.
    for (uint16_t p : persons)
        ASSERT_NE(figure(p, x += 10), 0u) << "person " << p;
    ObjektInst* cart = town.karren;
    ASSERT_NE(uint32_t(cart->hFigur), 0u) << "the cart has a puller";
    // The master walks to a cell; the player plays, then walks.
    ChActionRequest walk;
    walk.type = CH_ACT_WALK;
    walk.x = 17;
    walk.y = 23;
    ch_ModelHooks.queueAction(SpielerTab[town.meister].hFigur, &walk);
    // The player gets two actions of different types, so the test can tell whether the chain comes
    // back in order. The master's single walk checks the target cell.
    ch_ModelHooks.queuePlayAnimation(SpielerTab[town.spieler].hFigur, "gestik/jubeln", 2, "jubel");
    ch_ModelHooks.queueAction(SpielerTab[town.spieler].hFigur, &walk);
    ch_ModelHooks.setVisible(SpielerTab[familie].hFigur, 0);

    std::vector<Figure> before;
    for (uint16_t p : persons)
        before.push_back(describe(SpielerTab[p].hFigur));
    // The cart's puller is added last, after the persons. The final loop relies on this order to
    // leave it out.
    before.push_back(describe(cart->hFigur));
    // The cart is found again by identifier after the load, since its old pointer belongs to the
    // replaced town.
    const int32_t cartId = cart->id;
    // The number of actions in use must be the same after the load. A higher count would mean old
    // chains were not released, a lower one that some were lost.
    const int used = ch_ActionsInUse();
    const auto shared = sharedValues();
    ASSERT_EQ(ls_SaveGame("saves/a.sav", "figuren", LS_FLAG_RUNNING), 1) << cmt_TakeLog() << takeLog();

    ASSERT_TRUE(tt_Build(&town, 99));   // another town in between
    ASSERT_EQ(ls_LoadGame("saves/a.sav", 1), 1) << cmt_TakeLog() << takeLog();
    // The model's own round trip leaves out a few values (cart loads, scene marks,
    // market rows, object lists rebuilt in slot order); the figures change nothing else.
    const std::set<std::string> notCarried = {"gebaeude.transport", "objekte.hKind", "objekte.hNext",
                                              "spieler.cutscene", "stadt.maerkte"};
    // The check runs one way: a listed field may differ but need not, while a difference in an
    // unlisted field fails and is named.
    for (const std::string& f : differences(shared, sharedValues()))
        EXPECT_TRUE(notCarried.count(f)) << "changed by the round trip: " << f;
    // The digest is taken after the first load, not before the save, because the fields allowed to
    // differ would already change it.
    const uint64_t loaded = gm_Digest();
    EXPECT_EQ(ch_ActionsInUse(), used);

    cart = gm_GetObjekt(cartId);
    ASSERT_NE(cart, nullptr);
    std::vector<Figure> after;
    for (uint16_t p : persons)
        after.push_back(describe(SpielerTab[p].hFigur));
    after.push_back(describe(cart->hFigur));
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE("figure " + std::to_string(i) + " " + before[i].name);
        // A missing figure ends the test here, before the comparisons below report the empty
        // description field by field.
        ASSERT_NE(ch_FromHandle(after[i].handle), nullptr) << "no figure after the load";
        EXPECT_EQ(after[i].handle, before[i].handle) << "the figure keeps its slot";
        EXPECT_EQ(after[i].mesh, before[i].mesh);
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_FLOAT_EQ(after[i].position.x, before[i].position.x);
        EXPECT_FLOAT_EQ(after[i].position.z, before[i].position.z);
        EXPECT_EQ(after[i].actions, before[i].actions);
        EXPECT_EQ(after[i].firstType, before[i].firstType);
    }
    const ChCharacter* master = ch_FromHandle(SpielerTab[town.meister].hFigur);
    ASSERT_TRUE(master && master->actions);
    EXPECT_EQ(master->actions->type, CH_ACT_WALK);
    // The walk's target cell is stored in the action's first two data values, x then y.
    EXPECT_EQ(master->actions->data[0], 17);
    EXPECT_EQ(master->actions->data[1], 23);
    const ChCharacter* player = ch_FromHandle(SpielerTab[town.spieler].hFigur);
    ASSERT_TRUE(player && player->actions && player->actions->next);
    EXPECT_EQ(player->actions->next->type, CH_ACT_WALK) << "the chain keeps its order";
    // The backward link has to be rebuilt along with the forward one, or unlinking an action later
    // would go wrong.
    EXPECT_EQ(player->actions->next->prev, player->actions);
    EXPECT_TRUE(ch_FromHandle(SpielerTab[familie].hFigur)->flags & CHF_HIDDEN) << "a hidden figure stays hidden";
    const ChCharacter* puller = ch_FromHandle(cart->hFigur);
    ASSERT_NE(puller, nullptr);
    EXPECT_NE(puller->transport, nullptr) << "the puller draws its cart again";
    EXPECT_NE(uint32_t(cart->hNode), 0u) << "the cart's mesh is bound to it";

    // Saving the loaded game again gives the same figures.
    ASSERT_EQ(ls_SaveGame("saves/b.sav", "figuren", LS_FLAG_RUNNING), 1);
    ASSERT_EQ(ls_LoadGame("saves/b.sav", 1), 1) << cmt_TakeLog();
    EXPECT_EQ(gm_Digest(), loaded) << "a loaded game saved and loaded again is the same";
    // The bound stops one short because the last description is the puller's, which has no entry
    // among the persons.
    for (size_t i = 0; i + 1 < before.size(); ++i)
        EXPECT_EQ(describe(SpielerTab[persons[i]].hFigur).mesh, before[i].mesh);
}

TEST_F(WiringSave, AFigureWhoseMeshIsGoneTakesItsOwnersModel)
{
    // Making the figure also makes the mesh of its owner's model, so the replacement is available
    // when the load needs it.
    const uint32_t h = figure(town.meister, 5);
    ASSERT_NE(h, 0u);
    // The saved figure names a mesh no file and no stock holds.
    ChCharacter* c = ch_FromHandle(h);
    // Only the stored model name is overwritten; the figure in the running game keeps its body
    // until the load.
    std::snprintf(c->modelName, sizeof c->modelName, "%s", "verloren");
    // The expected name is copied before the load, so it doesn't depend on storage the load may
    // touch.
    const std::string model = gm_ChooseSpielerModel(SpielerTab[town.meister].index)->name;
    ASSERT_EQ(ls_SaveGame("saves/a.sav", "x", LS_FLAG_RUNNING), 1) << cmt_TakeLog();
    ASSERT_EQ(ls_LoadGame("saves/a.sav", 1), 1) << cmt_TakeLog();
    // The handle is read from the owner again, so this also shows that the replacement figure is
    // bound to its person.
    const ChCharacter* back = ch_FromHandle(SpielerTab[town.meister].hFigur);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back->typeName), model);
}

}  // namespace
