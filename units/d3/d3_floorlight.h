// The floor's lighting colours and its rebuild under the render lock.
#pragma once

// Ambient colour added to every floor vertex and the colour of lamp cells (0..255 a channel).
extern float d3fl_Ambient[3];
extern float d3fl_LampColour[3];

// The argument is ignored; nothing happens without a floor.
void d3fl_Refresh(int flag);
