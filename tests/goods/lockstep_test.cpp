// Lockstep of the goods commands: the same stream of payments, trades, production and
// market rows by loop-back and through TCP ends with equal digests.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tests/goods/goods_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "world/cm_exec.h"
#include "world/cm_goods.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_queue.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"

namespace {

// Offset of the identifier field the server fills, by type (0: the type creates nothing).
int identifierField(int type)
{
    switch (type) {
    case CM_PAY_CHECKED: case CM_PAY: return 24;
    case CM_SELL_OBJEKT: case CM_PRODUKTION: return 26;
    case CM_NEW_OBJEKT: return 53;
    case CM_NEW_INFO_OBJEKT: return 16;
    default: return 0;
    }
}

// The stand-in server relays without executing; the identifiers it would fill are
// taken from a loop-back run that notes the next identifier before each creating command.
std::vector<int32_t> s_seen;
cm_Executor s_inner[CM_TYPES];

int noting(cm_Command* r, cm_CmdStatus* st)
{
    s_seen.push_back(NaechsteId);
    return s_inner[r->type](r, st);
}

void setupNoting()
{
    gf_BuildForLockstep();
    for (int t = 0; t < CM_TYPES; t++)
        if (identifierField(t)) {
            s_inner[t] = cm_ExecTable[t];
            cm_SetExecutor(t, noting);
        }
}

void fillIdentifiers(std::vector<cm_Command>& stream)
{
    s_seen.clear();
    lks_RunLoopBack(setupNoting, stream);
    size_t k = 0;
    for (cm_Command& r : stream)
        if (int ofs = identifierField(r.type))
            cm_SetI32(&r, ofs, k < s_seen.size() ? s_seen[k++] : 0);
}

// Payments both ways, sales between stores, a cart's load and a building, production,
// row differences and whole rows, bookkeeping objects; the last command a payment.
std::vector<cm_Command> goodsStream(const TinyTown& t)
{
    const int32_t spieler = SpielerTab[t.spieler].id, rivale = SpielerTab[t.rivale].id;
    const int32_t store = gf_Store(t)->id, load = gf_Load(t)->id;
    const int32_t werkstatt = t.werkstatt->id, wohnsitz = t.wohnsitz->id;
    const int32_t theirs = gm_FindInBaum(gm_FirstObjekt(t.schmiede), PW_LAGER)->id;
    std::vector<cm_Command> s;
    auto put = [&s](int type, std::initializer_list<std::pair<int, int32_t>> i32,
                    std::initializer_list<std::pair<int, int32_t>> small = {}) {
        cm_Command r = cmt_Record(type);
        for (auto [ofs, v] : i32)
            cm_SetI32(&r, ofs, v);
        for (auto [ofs, v] : small) {
            if (ofs < 0)
                cm_SetU8(&r, -ofs, uint8_t(v));
            else
                cm_SetU16(&r, ofs, uint16_t(v));
        }
        s.push_back(r);
    };
    for (int i = 0; i < 12; i++) {
        put(CM_PAY, {{16, rivale}, {20, spieler}, {29, 5 + i}}, {{-28, 0}});
        put(CM_PAY_CHECKED, {{16, spieler}, {20, rivale}, {29, 40 + 3 * i}}, {{-28, 0}});
        put(CM_SELL_OBJEKT, {{16, theirs}, {20, store}, {31, 1 + i % 3}, {35, 4}}, {{24, PW_HOLZ}, {-30, 0}});
        put(CM_SELL_OBJEKT, {{16, load}, {20, theirs}, {31, 1}, {35, 2}}, {{24, PW_HOLZ}, {-30, 0}});
        put(CM_SELL_OBJEKT, {{16, store}, {20, load}, {31, 1}, {35, 3}}, {{24, PW_HOLZ}, {-30, 0}});
        put(CM_SELL_OBJEKT, {{16, wohnsitz}, {20, store}, {31, 1}, {35, 0}}, {{24, PW_HOLZ}, {-30, 0}});
        put(CM_PRODUKTION, {{16, store}, {22, 1 + i % 2}}, {{20, PW_BRETT}});
        cm_Command add = cmt_Record(CM_ADD_MARKTRAUM);
        cm_SetU16(&add, 17, PW_BRETT);
        cm_SetI32(&add, 19, i);
        cm_SetF32(&add, 43, 0.25f * float(i));
        s.push_back(add);
        if (i % 4 == 3) {
            cm_Command row = cmt_Record(CM_SET_MARKTRAUM);
            MarktZeile z = *gf_Row(PW_HOLZ);
            z.preis = 11.0f + float(i);
            z.zaehler20 = i;
            std::memcpy(cm_Bytes(&row, 17), &z, sizeof z);
            s.push_back(row);
            put(CM_NEW_INFO_OBJEKT, {{20, werkstatt}, {24, i}}, {{28, 0xFFFF}, {-30, 3}});
        }
    }
    put(CM_PAY, {{16, spieler}, {20, rivale}, {29, 77}}, {{-28, 0}});
    return s;
}

TEST(CmdGoodsLockstep, LoopBackAndTcpEndAlikeOneCommandLessDiffers)
{
    TinyTown town;
    ASSERT_TRUE(gf_Build(&town));
    std::vector<cm_Command> stream = goodsStream(town);
    fillIdentifiers(stream);
    uint64_t loop = lks_RunLoopBack(gf_BuildForLockstep, stream);
    uint64_t tcp = lks_RunTcp(gf_BuildForLockstep, stream);
    EXPECT_NE(tcp, 0u);
    EXPECT_GE(lks_ServerRelayed(), int(stream.size()));
    EXPECT_EQ(loop, tcp) << "loop-back and TCP ran the goods stream apart";
    std::vector<cm_Command> shorter(stream.begin(), stream.end() - 1);
    uint64_t less = lks_RunTcp(gf_BuildForLockstep, shorter);
    EXPECT_NE(less, 0u);
    EXPECT_NE(less, loop) << "the last payment left no trace";
    cm_SetNoConnection();
    gm_Exit();
}

}  // namespace
