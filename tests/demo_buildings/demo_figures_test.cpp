// The figures' animations as the characters load them, one body of each type
// folder: every animation fits its body's vertices and moves the figure as its
// kind of motion does; the carters' carts of the three sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/base_io/log_capture.h"
#include "tests/d3frame/frame_scene.h"
#include "tools/demodata/dd_startfiles.h"
#include "units/d3/d3_animfile.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"

namespace fs = std::filesystem;

namespace {

const std::string kFigureSet = OST_DEMO_DATA;

// One body of each type folder.
const char* const kBodies[] = {"buerger_MANN",   "patrizier_MANN2",        "zigeunermeister_MANN3",
                               "wirt_DICKER",    "offizier_SOLDAT",        "priester_KUTTE",
                               "wissenschaftler_KUTTE2", "Nekromant_MEISTER", "magd_FRAU"};

// The extent of the body as a frame draws it (its rest positions moved by the
// frame's offsets): its height and how far it reaches along z.
struct Extent {
    float top = -INFINITY, bottom = INFINITY, reach = 0;
};

Extent extentOf(const D3StockMesh* body, const D3AnimFrame& f)
{
    Extent e;
    for (int v = 0; v < body->vertexCount; v++) {
        float p[3] = {0, 0, 0};
        if (f.quantised) {
            for (int a = 0; a < 3; a++)
                p[a] = float(f.quantised[v * 3 + a]) * f.step[a] + f.offset[a];
        } else if (f.floats) {
            std::memcpy(p, f.floats + v * 3, sizeof p);
        }
        for (int a = 0; a < 3; a++)
            p[a] += body->positions[v * 3 + a];
        e.top = std::max(e.top, p[1]);
        e.bottom = std::min(e.bottom, p[1]);
        e.reach = std::max(e.reach, std::fabs(p[2]));
    }
    return e;
}

// An animation and what its motion does to the figure between its first frame and
// any later one (walking and working swing the limbs forward, sitting lowers the
// figure, falling lays it down, bending lowers the head).
enum class Shows { Swing, Lower, LieDown, Rise, Still };
struct AnimCase {
    const char* anim;
    Shows shows;
};
const AnimCase kAnims[] = {
    {"bewegung/gehen", Shows::Swing},          {"stehen/stehen_newnoise", Shows::Still},
    {"bewegung/karren_ziehen", Shows::Swing},  {"arbeit/schmieden", Shows::Swing},
    {"arbeit/saegen", Shows::Swing},           {"sitzend/hinsetzen", Shows::Lower},
    {"sitzend/sitz_newnoise", Shows::Still},   {"sitzend/aufstehen", Shows::Rise},
    {"sitzend/sitzgespraech1", Shows::Still},  {"gestik/gespraech1", Shows::Swing},
    {"kampf/stechen", Shows::Swing},           {"kampf/todumfallen", Shows::LieDown},
    {"bewegung/zu_boden_sinken", Shows::LieDown}, {"spezial/runterbeug_such", Shows::Lower},
    {"bewegung/dreh_90_links", Shows::Still},
};

class DemoFigures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(kFigureSet + "data/A_Geb.dat")) << "the build's demo data set is missing: " << kFigureSet;
        logcap_Open();
        // A recording device, so that the bodies keep their positions for drawing.
        ASSERT_TRUE(frame_OpenDevice(640, 480, false));
        opened = true;
        std::string error;
        ASSERT_TRUE(dd_OpenWorld(kFigureSet, &error)) << error;
    }
    void TearDown() override
    {
        dd_CloseWorld();
        if (opened)
            frame_CloseDevice();
    }
    bool opened = false;
};

TEST_F(DemoFigures, EveryBodyPlaysTheAnimationsOfItsTypeFolder)
{
    const D3Vector at{0, 0, 0};
    for (const char* body : kBodies) {
        SCOPED_TRACE(body);
        D3SceneObject* figure = d3_CreateObject(nullptr, &at, nullptr, body);
        ASSERT_TRUE(figure && figure->draw);
        D3MeshInstance* drawn = &figure->draw->lod[0];
        const D3StockMesh* stock = d3io_FindStock(body);
        ASSERT_NE(stock, nullptr);
        const std::string name = body, folder = name.substr(name.rfind('_') + 1);
        for (const AnimCase& c : kAnims) {
            SCOPED_TRACE(c.anim);
            // As the characters name them: character/<folder>/<animation>_<folder>.baf.
            const std::string stream = std::string(c.anim) + "_" + folder;
            const D3AnimStream* s = d3_LoadAnimStream(("character/" + folder + "/" + stream + ".baf").c_str(),
                                                      stream.c_str(), 0);
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(s->vertexCount, stock->vertexCount) << "the animation fits the body";
            // The engine starts it on the body as the characters do.
            ASSERT_NE(d3_StartAnim(drawn, stream.c_str(), D3AF_STOP, 0, D3AS_ACTIVE), nullptr);
            d3_StopAnim(drawn, stream.c_str());
            ASSERT_GE(s->frameCount, 3);
            ASSERT_NE(stock->positions, nullptr) << "the body's rest positions";
            // The stream's first frame is the body at rest; the motion loops from the second.
            EXPECT_EQ(s->loopStart, 1);
            const Extent rest = extentOf(stock, s->frames[0]);
            const float restTop = rest.top, restReach = rest.reach;
            EXPECT_GT(restTop, 30.0f) << "a figure's height";
            const Extent first = extentOf(stock, s->frames[1]);
            const Extent last = extentOf(stock, s->frames[s->frameCount - 1]);
            Extent lowest = first, widest = first;
            for (int f = 2; f < s->frameCount; f++) {
                const Extent e = extentOf(stock, s->frames[f]);
                if (e.top < lowest.top)
                    lowest = e;
                if (e.reach > widest.reach)
                    widest = e;
            }
            const bool seated = std::strncmp(c.anim, "sitzend/", 8) == 0 && c.shows != Shows::Lower;
            if (!seated) {
                EXPECT_NEAR(first.bottom, 0.0f, 1.0f) << "the figure stands on the ground";
            }
            switch (c.shows) {
            case Shows::Swing:
                EXPECT_GT(widest.reach, restReach + 3.0f) << "a limb swings forward";
                break;
            case Shows::Lower:
                EXPECT_NEAR(first.top, restTop, 1.0f) << "from standing";
                EXPECT_LT(lowest.top, restTop - 3.0f) << "the figure goes down";
                break;
            case Shows::Rise:
                EXPECT_GT(last.top, first.top + 3.0f) << "the figure gets up";
                EXPECT_NEAR(last.top, restTop, 1.0f) << "to standing";
                break;
            case Shows::LieDown:
                EXPECT_LT(last.top, restTop * 0.4f) << "the figure lies on the ground at the end";
                EXPECT_GT(last.reach, restTop * 0.6f) << "laid out along the ground";
                break;
            case Shows::Still:
                EXPECT_NEAR(lowest.top, first.top, 2.0f) << "the figure keeps its height";
                break;
            }
        }
    }
}

TEST_F(DemoFigures, CartsOfTheThreeSizesLoadBehindTheirCarter)
{
    const D3Vector at{0, 0, 0};
    float length = 0;
    for (const char* cart : {"ob_KARREN_klein", "ob_KARREN_mittel", "ob_KARREN_GROSS"}) {
        SCOPED_TRACE(cart);
        D3SceneObject* o = d3_CreateObject(nullptr, &at, nullptr, cart);
        ASSERT_TRUE(o && o->draw);
        const D3StockMesh* s = d3io_FindStock(cart);
        ASSERT_NE(s, nullptr);
        float lo = INFINITY, hi = -INFINITY, top = -INFINITY;
        for (const D3Vector& c : s->corners) {
            lo = std::min(lo, c.z);
            hi = std::max(hi, c.z);
            top = std::max(top, c.y);
        }
        EXPECT_LE(hi, 0.0f) << "the cart stays behind the carter, who stands at its origin";
        EXPECT_GT(hi - lo, length) << "each size longer than the one before";
        EXPECT_LT(top, 33.0f) << "no higher than a figure";
        length = hi - lo;
    }
}

// The town choice's animated markers: their bobbing fits their meshes' vertices.
TEST_F(DemoFigures, AnimatedMeshesTakeTheirAnimations)
{
    const D3Vector at{0, 0, 0};
    const struct {
        const char* mesh;
        const char* anim;
    } cases[] = {{"sp_STADTPUNKT_K", "sonstiges\\STADTPUNKT_ANM_K.baf"}, {"sp_STADTTURM", "sonstiges\\wimpel_STADTTURM.baf"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mesh);
        D3SceneObject* o = d3_CreateObject(nullptr, &at, nullptr, c.mesh);
        ASSERT_TRUE(o && o->draw);
        const D3AnimStream* s = d3_LoadAnimStream(c.anim, c.anim, 0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->vertexCount, d3io_FindStock(c.mesh)->vertexCount);
        EXPECT_NE(d3_StartAnim(&o->draw->lod[0], c.anim, D3AF_STOP, 0, D3AS_ACTIVE), nullptr);
    }
}

}  // namespace
