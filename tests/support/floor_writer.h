#include "tools/writers/floor_writer.h"
