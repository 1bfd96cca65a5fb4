#include "tools/writers/zip_writer.h"
