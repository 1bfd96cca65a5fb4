// The install of the offices and laws that the client and the server share.
#pragma once

// Fills the command, town, set-up, person and unit hooks of the offices and laws,
// the offices section of the savegame, the digest's office and law sections and the
// cannons' record commands.
void pol_InstallCore();
