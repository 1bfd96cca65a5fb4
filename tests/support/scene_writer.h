#include "tools/writers/scene_writer.h"
