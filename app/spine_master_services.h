// Fills what the masters ask of the combat and the item screens.
#pragma once

void main_InstallMasterServices();
