#include "tools/writers/save_writer.h"
