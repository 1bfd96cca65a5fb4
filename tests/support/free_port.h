// A loopback port nobody holds at the moment of the call.
#pragma once

// SOCK_STREAM or SOCK_DGRAM; 0 when no socket could be bound.
int tp_FreeLoopbackPort(int type);
