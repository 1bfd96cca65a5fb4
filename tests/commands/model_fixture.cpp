/*
 * Sets up the small town for the command suites and keeps the identifiers of the last complete
 * build, so that a build without an output pointer can still be read through cmf_Last.
 */
#include "tests/commands/model_fixture.h"

#include "tests/support/tiny_town.h"
#include "world/gm_records.h"

namespace {
CmdFixture s_last;
bool s_opened;
}  // namespace

bool cmf_Build(CmdFixture* out)
{
    // A failed open leaves s_opened false, so the next call tries again.
    if (!s_opened && !tt_OpenModel())
        return false;
    s_opened = true;
    TinyTown town;
    if (!tt_Build(&town, 7) || !town.werkstatt || !town.karren)
        return false;
    s_last.personA = SpielerTab[town.spieler].id;
    s_last.personB = SpielerTab[town.rivale].id;
    s_last.personC = SpielerTab[town.meister].id;
    s_last.building = town.werkstatt->id;
    s_last.object = town.karren->id;
    if (out)
        *out = s_last;
    return true;
}

void cmf_BuildForLockstep()
{
    cmf_Build(nullptr);
}

const CmdFixture& cmf_Last()
{
    return s_last;
}
