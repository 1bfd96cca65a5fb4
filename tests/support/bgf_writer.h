#include "tools/writers/bgf_writer.h"
