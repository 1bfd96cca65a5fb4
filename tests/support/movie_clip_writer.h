#include "tools/writers/movie_clip_writer.h"
