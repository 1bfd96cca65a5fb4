#include "platform/d3d8.h"
#include <gtest/gtest.h>
