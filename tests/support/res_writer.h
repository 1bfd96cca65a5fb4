#include "tools/writers/res_writer.h"
