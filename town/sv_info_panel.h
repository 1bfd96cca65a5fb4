// The scene view's info panel.
#pragma once

// Once a frame from the scene-view step: refreshes the info panel.
void sv_UpdateInfoPanel();
