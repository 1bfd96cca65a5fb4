// Fills what the masters ask of the combat, the item screens and the farm's scene.
#pragma once

void main_InstallMasterServices();
