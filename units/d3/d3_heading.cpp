// The heading of the view: the active camera's yaw.
#include "units/d3/d3_heading.h"

#include "units/d3/d3_engine.h"

float d3_CameraHeading() { return d3_ActiveCamera ? d3_ActiveCamera->rotation.y : 0.0f; }
