#include "tests/savegame/save_fixture.h"
