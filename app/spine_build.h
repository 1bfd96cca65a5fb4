// What the town map asks of the offices, filled from the offices' own functions.
#pragma once

void main_InstallBuildHooks();
