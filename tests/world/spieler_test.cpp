#include "tests/world/model_fixture.h"
