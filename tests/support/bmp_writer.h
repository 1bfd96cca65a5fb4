#include "tools/writers/bmp_writer.h"
