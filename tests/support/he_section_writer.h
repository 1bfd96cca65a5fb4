#include "tools/writers/he_section_writer.h"
