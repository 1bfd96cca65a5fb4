// Rebuilding the floor's lighting under the render lock.
#pragma once

// The argument is ignored; nothing happens without a floor.
void d3fl_Refresh(int flag);
