// The world set-up suites' command layer and model (with the test log of cmt_Open).
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "tests/support/worldsetup_town.h"

bool ws_OpenModel()
{
    cmt_Open();
    return tt_OpenModel(ws_Protos());
}
