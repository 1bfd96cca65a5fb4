#include "tools/writers/anim_file_writer.h"
