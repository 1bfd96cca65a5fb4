#include "tools/writers/sound_bank_writer.h"
