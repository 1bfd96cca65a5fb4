#include "tools/writers/gfxfile_writer.h"
