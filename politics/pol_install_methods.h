// The offices' part of the computer persons' office and guild methods.
#pragma once

// Fills am_OfficeHooks (applications and the open offices).
void pol_InstallMethods();
