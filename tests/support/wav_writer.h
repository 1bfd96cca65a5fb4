#include "tools/writers/wav_writer.h"
