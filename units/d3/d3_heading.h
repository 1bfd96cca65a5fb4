// The heading of the view, for compasses and maps.
#pragma once

// The active camera's yaw (its y angle) in radians; 0 without a camera.
float d3_CameraHeading();
