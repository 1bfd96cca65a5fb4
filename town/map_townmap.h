// The town map opened from the scene view.
#pragma once

// The scene view's navigation step: opens the town map when it is asked for.
void map_OpenTownMap();
