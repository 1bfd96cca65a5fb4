#include "tools/writers/names_writer.h"
