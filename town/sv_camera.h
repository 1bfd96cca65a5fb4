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
// Called by every location screen when its loop ends: stops a flight, flies back to
// the stored view when the camera left it, forgets the clicked object.
void sv_RestoreCamera();
// A 50-tick camera move to the stored view.
void sv_FlyCameraBack();
