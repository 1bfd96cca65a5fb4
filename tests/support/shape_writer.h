#include "tools/writers/shape_writer.h"
