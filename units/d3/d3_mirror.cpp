#include "units/d3/d3_mirror.h"

D3Matrix d3_MirrorPositions;
D3Matrix d3_MirrorDirections;

void d3_DrawMirror(D3SceneObject* mirror) { (void)mirror; }
