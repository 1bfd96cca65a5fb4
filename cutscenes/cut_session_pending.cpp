// Least form of the cutscene registration until the cutscene queue is built.
#include "cutscenes/cut_session.h"

void cut_Register() {}
