// A tiny town with the program's install, a fresh cutscene queue and a command layer
// in loop-back; requests are built as the creators build them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "app/spine_install.h"
#include "cutscenes/cut_decisions.h"
#include "cutscenes/cut_queue.h"
#include "cutscenes/cut_roundend_hooks.h"
#include "cutscenes/cut_session.h"
#include "tests/layers/hook_reset.h"
#include "tests/support/command_layer.h"
#include "tests/support/tiny_town.h"
#include "tools/writers/proto_writer.h"
#include "world/cm_events.h"
#include "world/cm_queue.h"
#include "world/gm_hooks.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

class CutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(tt_OpenModel(protos()));
        main_InstallAll();
        if (!gm_Hooks.text)
            gm_Hooks.text = tt_Text;
        ASSERT_TRUE(tt_Build(&town, 11));
        cut_NextId = 1;
        cut_Register();
        player = SpielerTab[town.spieler].id;
        rival = SpielerTab[town.rivale].id;
        meister = SpielerTab[town.meister].id;
    }
    // The prototypes the model is opened with.
    virtual ProtoFiles protos() const { return ProtoFiles::standard(); }
    void TearDown() override
    {
        cut_Register();
        cut_Silent = false;
        gm_Exit();
    }
    // A request as a creator fills it: zeroed, then type, master, key and persons.
    static Cut request(int type, std::initializer_list<int32_t> persons, int32_t key = -1)
    {
        Cut c;
        std::memset(&c, 0, sizeof c);
        c.typ = uint8_t(type);
        c.master = -1;
        c.key = key;
        for (int32_t p : persons)
            c.teilnehmer[c.anzahl++] = p;
        return c;
    }
    // Command 39 run to its end: its state.
    static int create(const Cut& c)
    {
        return cmt_Wait(cm_RequestCreateCutscene(reinterpret_cast<const uint8_t*>(&c)));
    }
    // Runs a command built with two payload words.
    static int run2(int type, int32_t a, int32_t b)
    {
        cm_Command r = cmt_Record(type);
        cm_SetI32(&r, 16, a);
        cm_SetI32(&r, 20, b);
        return cmt_Run(r);
    }
    const HookReset hooks_;
    TinyTown town;
    int32_t player = -1, rival = -1, meister = -1;
};
