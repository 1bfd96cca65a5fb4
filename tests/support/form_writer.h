#include "tools/writers/form_writer.h"
