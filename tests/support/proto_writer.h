#include "tools/writers/proto_writer.h"
