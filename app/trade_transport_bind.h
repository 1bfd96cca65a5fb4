// The transport screen's hook table bound to the town view and the scene.
#pragma once

void main_InstallTransportHooks();
