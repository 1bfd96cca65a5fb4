// The town camera: its zoom (height above the ground and pitch follow it) and
// the stored view that leaving a location returns the camera to.
#pragma once

struct D3Vector;

// Zoom 0 (low and flat) to 1 (high and steep); only while the town universe is
// current. The camera's view becomes the stored view.
void sv_SetCameraZoom(float zoom);
float sv_GetCameraZoom();
// Height offset over the terrain and pitch for a zoom.
float sv_ZoomHeight(float zoom);
float sv_ZoomPitch(float zoom);
// The stored view (position and rotation).
void sv_GetStoredView(D3Vector* position, D3Vector* rotation);
