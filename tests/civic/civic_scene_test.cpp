// The den's rooms in a scene: the great sword of the main room shows above level 1.
// A program of its own: the engine fixture closes the message log the other suites read.
#include <gtest/gtest.h>

#include "tests/civic/civic_fixture.h"
#include "tests/d3/d3_fixture.h"
#include "town/lc_civic.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_types.h"
#include "world/gm_proto.h"

namespace {

// The model is built before the engine starts, so the engine's own blocks are counted alone.
class DenRoom : public D3Test {
protected:
    void beforeEngine() override { cv_Build(&c); }
    void afterEngine() override { gm_Exit(); }
    CivicTown c;
};

TEST_F(DenRoom, TheGreatSwordShowsOnlyAboveLevelOne)
{
    D3SceneObject* room = d3test_Root(D3_GROUP, "room");
    D3SceneObject* sword = d3test_Child(room, D3_POINT, "ub_GROSSSCHWERT");
    D3SceneObject* hilt = d3test_Child(sword, D3_POINT, "hilt");
    lc_ShowGreatSword(c.den);
    EXPECT_EQ(sword->type, D3_HIDDEN) << "level 1";
    EXPECT_EQ(hilt->type, D3_HIDDEN) << "with its subtree";
    lc_ShowGreatSword(c.den2);
    EXPECT_EQ(sword->type, D3_POINT) << "level 2";
    EXPECT_EQ(hilt->type, D3_POINT);
    d3_ClearUniverse();
}

}  // namespace
