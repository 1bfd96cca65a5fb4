// Tells positional sound how to read the engine: universes, object positions, the listener.
#pragma once

void d3_LinkSound();
