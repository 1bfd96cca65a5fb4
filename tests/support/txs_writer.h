#include "tools/writers/txs_writer.h"
